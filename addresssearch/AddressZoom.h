#ifndef ADDRESSZOOM_H
#define ADDRESSZOOM_H

#include "qgspointxy.h"
#include "qgsrectangle.h"

class QgsCoordinateReferenceSystem;
class QgsCoordinateTransformContext;
class QgsMapCanvas;

/**
 * Zooms the map canvas to a box given in the coordinate system of an
 * address back end. The box is transformed at zoom time into the canvas's
 * current coordinate system; a box that cannot be transformed is not zoomed to.
 */
class AddressZoom
{
  public:
    /**
     * \a box, in EPSG \a epsg, as a bounding box in \a destination. An unknown
     * EPSG code (0) passes the box unchanged. False when the transform fails.
     */
    static bool transformBox( const QgsRectangle &box, int epsg, const QgsCoordinateReferenceSystem &destination,
                              const QgsCoordinateTransformContext &context, QgsRectangle &result );

    /**
     * The box around \a point, in EPSG \a epsg, that reaches \a metres to each side.
     *
     * In a projected system the box is \a point ± \a metres converted into the
     * system's map units: ± \a metres in a metric system, ± \a metres / 0.3048
     * in one in feet. The projection's scale factor is not applied, so on the
     * ground each side is only about that far. An EPSG code of no known system
     * (0 included) counts as metres.
     *
     * In a geographic system \a metres are walked on the system's ellipsoid
     * (WGS84 when QGIS does not know it) from \a point to the north, east,
     * south and west; the box, in degrees, takes in the four points reached.
     */
    static QgsRectangle groundBox( const QgsPointXY &point, int epsg, double metres );

    //! Sets \a box (EPSG \a epsg) as the extent of \a canvas and refreshes it; false when skipped.
    static bool zoomCanvas( QgsMapCanvas *canvas, const QgsRectangle &box, int epsg );
};

#endif // ADDRESSZOOM_H
