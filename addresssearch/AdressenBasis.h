#ifndef ADRESSENBASIS_H
#define ADRESSENBASIS_H

#include <QObject>
#include <QString>

#include "qgsgeometry.h"

#include <optional>

/**
 * An address to be shown on the map. A QObject so that the dock's signal
 * mapper can carry it from a result button to the display slot; it has its
 * own meta-object so that qobject_cast tells it apart from other objects.
 */
class AdressenBasis : public QObject
{
    Q_OBJECT

  public:
    AdressenBasis() = default;
    ~AdressenBasis() override;

    double x = 0.0;
    double y = 0.0;
    //! The address key ("adr_id" or the house-number key); empty for service results.
    QString label;
    //! EPSG code of x, y and geometry.
    int epsg = 4647;
    //! Set only for database quick-search results, from the row's WKT.
    std::optional<QgsGeometry> geometry;
};

#endif // ADRESSENBASIS_H
