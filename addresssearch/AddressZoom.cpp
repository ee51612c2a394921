#include "AddressZoom.h"

#include "qgscoordinatereferencesystem.h"
#include "qgscoordinatetransform.h"
#include "qgscoordinatetransformcontext.h"
#include "qgsexception.h"
#include "qgsmapcanvas.h"

#include <QDebug>

bool AddressZoom::transformBox( const QgsRectangle &box, int epsg, const QgsCoordinateReferenceSystem &destination,
                                const QgsCoordinateTransformContext &context, QgsRectangle &result )
{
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
    result = transform.transformBoundingBox( box );
  }
  catch ( QgsCsException &e )
  {
    qDebug() << "Adresssuche: Transformation nicht möglich:" << e.what();
    return false;
  }
  return result.isFinite();
}

bool AddressZoom::zoomCanvas( QgsMapCanvas *canvas, const QgsRectangle &box, int epsg )
{
  if ( !canvas )
    return false;
  QgsRectangle extent;
  if ( !transformBox( box, epsg, canvas->mapSettings().destinationCrs(), canvas->mapSettings().transformContext(), extent ) )
    return false;
  canvas->setExtent( extent );
  canvas->refresh();
  return true;
}
