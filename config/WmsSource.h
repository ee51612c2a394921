#ifndef WMSSOURCE_H
#define WMSSOURCE_H

#include "ThemeSource.h"

//! A WMS service.
class WmsSource : public ThemeSource
{
  public:
    WmsSource() { isWms = true; }

    //! The WMS layer names, comma-separated.
    QString layers;
    QString url = QStringLiteral( "" );
    QString crs;
    QString format = QStringLiteral( "image/" );
    QString title;
    QString tocPath;
    QString user = QStringLiteral( "" );
    //! Held in clear as the theme file holds it; never logged.
    QString password = QStringLiteral( "" );
};

#endif // WMSSOURCE_H
