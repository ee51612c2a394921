/*
 * Turns address boxes and points into map extents and applies them to the canvas. groundBox()
 * builds a box around a point in the address's EPSG, and transformBox() carries a box into another
 * CRS. zoomCanvas() uses transformBox() with the canvas's own CRS and transform context before it
 * sets the extent.
 */
#include "AddressZoom.h"

#include "qgscoordinatereferencesystem.h"
#include "qgscoordinatetransform.h"
#include "qgscoordinatetransformcontext.h"
#include "qgsdistancearea.h"
#include "qgsexception.h"
#include "qgsmapcanvas.h"
#include "qgsunittypes.h"

#include <QDebug>

bool AddressZoom::transformBox( const QgsRectangle &box, int epsg, const QgsCoordinateReferenceSystem &destination,
                                const QgsCoordinateTransformContext &context, QgsRectangle &result )
{
  // An EPSG of 0 or below gives an invalid CRS, and the box then passes unchanged.
  const QgsCoordinateReferenceSystem source = epsg > 0 ? QgsCoordinateReferenceSystem::fromEpsgId( epsg )
                                                       : QgsCoordinateReferenceSystem();
  if ( !source.isValid() || !destination.isValid() || source == destination )
  {
    result = box;
    return true;
  }
  try
  {
    const QgsCoordinateTransform transform( source, destination, context );
    // transformBoundingBox follows the box edges, so the result encloses the transformed shape,
    // not just its two corners.
    result = transform.transformBoundingBox( box );
  }
  catch ( QgsCsException &e )
  {
    qDebug() << "Adresssuche: Transformation nicht möglich:" << e.what();
    return false;
  }
  // A transform that yields infinities or NaN counts as a failure.
  return result.isFinite();
}

QgsRectangle AddressZoom::groundBox( const QgsPointXY &point, int epsg, double metres )
{
  const QgsCoordinateReferenceSystem crs = epsg > 0 ? QgsCoordinateReferenceSystem::fromEpsgId( epsg )
                                                    : QgsCoordinateReferenceSystem();
  if ( crs.isValid() && crs.isGeographic() )
  {
    // A degree of longitude shrinks towards the poles: walk the distance on the ellipsoid.
    QgsDistanceArea distance;
    distance.setSourceCrs( crs, QgsCoordinateTransformContext() );
    if ( !distance.setEllipsoid( crs.ellipsoidAcronym() ) )
      distance.setEllipsoid( QStringLiteral( "WGS84" ) );
    QgsRectangle box( point, point );
    // Azimuths are in radians clockwise from north: 0 is north, π/2 east, π south and 3π/2 west.
    for ( const double azimuth : { 0.0, M_PI_2, M_PI, M_PI + M_PI_2 } )
    {
      QgsPointXY reached;
      distance.measureLineProjected( point, metres, azimuth, &reached );
      box.combineExtentWith( reached );
    }
    return box;
  }
  // For example, 100 m in a system in feet gives half ≈ 328.08 map units; in a metric system half
  // stays 100.
  const double half = crs.isValid()
                      ? metres * QgsUnitTypes::fromUnitToUnitFactor( QgsUnitTypes::DistanceMeters, crs.mapUnits() )
                      : metres;
  return QgsRectangle( point.x() - half, point.y() - half, point.x() + half, point.y() + half );
}

bool AddressZoom::zoomCanvas( QgsMapCanvas *canvas, const QgsRectangle &box, int epsg )
{
  if ( !canvas || !box.isFinite() )
    return false;
  QgsRectangle extent;
  if ( !transformBox( box, epsg, canvas->mapSettings().destinationCrs(), canvas->mapSettings().transformContext(), extent ) )
    return false;
  // The canvas may widen the box to fit its aspect ratio.
  canvas->setExtent( extent );
  canvas->refresh();
  return true;
}
