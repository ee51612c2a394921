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
     * The box reaching \a metres on the ground to each side of \a point, in
     * EPSG \a epsg: in degrees for a geographic system, else in its own units
     * (an unknown EPSG code counts as metres).
     */
    static QgsRectangle groundBox( const QgsPointXY &point, int epsg, double metres );

    //! Sets \a box (EPSG \a epsg) as the extent of \a canvas and refreshes it; false when skipped.
    static bool zoomCanvas( QgsMapCanvas *canvas, const QgsRectangle &box, int epsg );
};

#endif // ADDRESSZOOM_H
