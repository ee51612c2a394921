#ifndef STRASSEZEV_H
#define STRASSEZEV_H

#include <QMetaType>
#include <QString>

/**
 * A street of the extended search, carried as item data of the street combo.
 */
class StrasseZEV
{
  public:
    StrasseZEV() = default;
    explicit StrasseZEV( const QString &text )
      : text( text )
    {}

    QString text;
    //! The street id as text ("str_id" of the database, "id" of the service).
    QString id;
    double minx = 0.0;
    double miny = 0.0;
    double maxx = 0.0;
    double maxy = 0.0;
};

Q_DECLARE_METATYPE( StrasseZEV )

#endif // STRASSEZEV_H
