#ifndef ADDRESSRESULTLAYER_H
#define ADDRESSRESULTLAYER_H

#include <QPointer>
#include <QString>

#include "qgspointxy.h"
#include "qgsvectorlayer.h"

class AdressenBasis;
class QgsMarkerSymbol;
class QgsProject;

/**
 * The memory layer "Adresssuche" that shows the last address of one dock as
 * a single point with the house marker. The layer belongs to the project;
 * when it is removed from there, the next address makes a new one.
 */
class AddressResultLayer
{
  public:
    //! \a markerPath: the SVG of the marker; empty for the built-in simple marker.
    explicit AddressResultLayer( const QString &markerPath );

    /**
     * The house marker: "Ressources/haus.svg" in the theme browser's
     * installation directory when that file exists, else the compiled-in
     * ":/ortelkit/haus.svg", else empty.
     */
    static QString markerSvgPath();

    //! The marker symbol for \a svgPath; a simple house-like marker when the path is empty or missing.
    static QgsMarkerSymbol *createMarkerSymbol( const QString &svgPath );

    //! The layer, or null before the first address and after it was removed.
    QgsVectorLayer *layer() const;

    QString markerPath() const { return mMarkerPath; }

    /**
     * Replaces the point of the layer by \a address (in the layer's coordinate
     * system), making the layer in \a project first if needed. \a point is the
     * address's point in its own coordinate system. A point that is not finite,
     * or in a geographic system beyond ±180° of longitude or ±90° of latitude,
     * is refused before the layer is made or edited. A failure rolls the edit back.
     */
    bool show( const AdressenBasis &address, QgsProject *project, QgsPointXY *point, QString *error = nullptr );

  private:
    QgsVectorLayer *createLayer( int epsg, QgsProject *project );

    QString mMarkerPath;
    QPointer<QgsVectorLayer> mLayer;
};

#endif // ADDRESSRESULTLAYER_H
