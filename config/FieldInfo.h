#ifndef FIELDINFO_H
#define FIELDINFO_H

#include <QString>

//! One attribute field of a theme layer.
class FieldInfo
{
  public:
    QString alias;
    //! A hidden field gets the "Hidden" editor widget when loaded.
    bool visible = true;
    //! "String", "Number", "Date" or "Spatial".
    QString type = QStringLiteral( "String" );
};

#endif // FIELDINFO_H
