#ifndef ORT_H
#define ORT_H

#include <QMetaType>
#include <QString>

/**
 * A place of the extended search, carried as item data of the place combo.
 * The box is in the coordinate system of the back end that listed it.
 */
class Ort
{
  public:
    Ort() = default;
    explicit Ort( const QString &text )
      : text( text )
    {}

    //! "plz, ort" when the list is ordered by postcode, else the place name.
    QString text;
    qint64 id = 0;
    double minx = 0.0;
    double miny = 0.0;
    double maxx = 0.0;
    double maxy = 0.0;
};

Q_DECLARE_METATYPE( Ort )

#endif // ORT_H
