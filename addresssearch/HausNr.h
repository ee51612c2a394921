#ifndef HAUSNR_H
#define HAUSNR_H

#include <QMetaType>
#include <QString>

/**
 * A house number of the extended search, carried as item data of the
 * house-number combo.
 */
class HausNr
{
  public:
    HausNr() = default;
    explicit HausNr( const QString &text )
      : text( text )
    {}

    QString text;
    double x = 0.0;
    double y = 0.0;
    /**
     * The house-number key: "DEST" and the database id padded to 12
     * characters, or the service's "id"; empty when built from a text alone.
     */
    QString key;
};

Q_DECLARE_METATYPE( HausNr )

#endif // HAUSNR_H
