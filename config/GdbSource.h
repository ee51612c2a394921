#ifndef GDBSOURCE_H
#define GDBSOURCE_H

#include "ThemeSource.h"

//! A feature class of a geodatabase (dir and file of the head).
class GdbSource : public ThemeSource
{
  public:
    GdbSource() { isGdb = true; }

    QString dataSetName;
    //! The feature class, the layer name inside the geodatabase.
    QString itemName;
    QString itemType;
    QString featureType;
};

#endif // GDBSOURCE_H
