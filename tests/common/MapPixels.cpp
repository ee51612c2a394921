/*
 * Draws layers with QGIS at a chosen scale and counts the pixels of the image. mapSettings()
 * measures a trial extent for the scale QGIS reckons, then rescales it to the view's scale.
 * render() runs a sequential job on those settings and waits for it. The counters pass each pixel
 * to a predicate, and memoryLayer() and touchingSquares() make the layers to draw.
 */
#include "MapPixels.h"

#include <cmath>
#include <cstdlib>

#include <qgscoordinatetransform.h>
#include <qgsfeature.h>
#include <qgsexpressioncontextutils.h>
#include <qgsgeometry.h>
#include <qgsvectordataprovider.h>
#include <qgsvectorlayer.h>
#include <qgsmaprenderersequentialjob.h>
#include <qgsmapsettings.h>
#include <qgsproject.h>

namespace
{
  QgsMapSettings settingsFor( const QList<QgsMapLayer *> &layers, const MapPixels::View &view, const QgsRectangle &extent )
  {
    QgsMapSettings settings;
    settings.setLayers( layers );
    settings.setDestinationCrs( view.crs );
    settings.setOutputSize( view.size );
    settings.setOutputDpi( view.dpi );
    settings.setBackgroundColor( Qt::white );
    settings.setFlag( Qgis::MapSettingsFlag::Antialiasing, true );
    settings.setExtent( extent );
    // The variables the map canvas gives the maps it draws, @map_scale among them.
    QgsExpressionContext context;
    // Built after setExtent() because mapSettingsScope() reads the settings as they stand,
    // @map_scale included.
    context << QgsExpressionContextUtils::globalScope() << QgsExpressionContextUtils::projectScope( QgsProject::instance() )
            << QgsExpressionContextUtils::mapSettingsScope( settings );
    settings.setExpressionContext( context );
    return settings;
  }

  bool isNear( QRgb pixel, const QColor &colour, int tolerance )
  {
    // Red, green and blue are compared one by one and alpha is ignored: with tolerance 60, (200,
    // 40, 30) is near (255, 0, 0).
    return std::abs( qRed( pixel ) - colour.red() ) <= tolerance && std::abs( qGreen( pixel ) - colour.green() ) <= tolerance
           && std::abs( qBlue( pixel ) - colour.blue() ) <= tolerance;
  }

  QgsRectangle around( const QgsPointXY &centre, double halfWidth, double halfHeight )
  {
    return QgsRectangle( centre.x() - halfWidth, centre.y() - halfHeight, centre.x() + halfWidth, centre.y() + halfHeight );
  }
}

QgsMapSettings MapPixels::mapSettings( const QList<QgsMapLayer *> &layers, const View &view )
{
  const QgsCoordinateReferenceSystem metric( QStringLiteral( "EPSG:25832" ) );
  const QgsPointXY centre = view.crs == metric ? view.centre
                            : QgsCoordinateTransform( metric, view.crs, QgsProject::instance() ).transform( view.centre );
  // A first extent of about the right size, then scaled to the scale QGIS reckons for it.
  QgsRectangle extent = around( view.centre, 100, 75 );
  // The trial extent of 200 by 150 metres is taken into the view's CRS as its bounding box.
  if ( view.crs != metric )
    extent = QgsCoordinateTransform( metric, view.crs, QgsProject::instance() ).transformBoundingBox( extent );
  const double reckoned = settingsFor( layers, view, extent ).scale();
  // Scale grows with the extent at a fixed output size: 200 m on 400 pixels at 96 dpi reckons
  // about 1:1890, so for 1:1000 the factor 0.529 shrinks the half width from 100 m to about 53 m.
  const double factor = view.scale / reckoned;
  extent = around( centre, extent.width() / 2 * factor, extent.height() / 2 * factor );
  // Built again so that the scale and @map_scale belong to the final extent.
  return settingsFor( layers, view, extent );
}

QImage MapPixels::render( const QList<QgsMapLayer *> &layers, const View &view )
{
  QgsMapRendererSequentialJob job( mapSettings( layers, view ) );
  job.start();
  job.waitForFinished();
  return job.renderedImage();
}

int MapPixels::count( const QImage &image, const std::function<bool( QRgb )> &accept )
{
  int found = 0;
  for ( int y = 0; y < image.height(); ++y )
  {
    for ( int x = 0; x < image.width(); ++x )
      found += accept( image.pixel( x, y ) ) ? 1 : 0;
  }
  return found;
}

int MapPixels::countNear( const QImage &image, const QColor &colour, int tolerance )
{
  return count( image, [&colour, tolerance]( QRgb pixel ) { return isNear( pixel, colour, tolerance ); } );
}

QRect MapPixels::boundsNear( const QImage &image, const QColor &colour, int tolerance )
{
  QRect bounds;
  for ( int y = 0; y < image.height(); ++y )
  {
    for ( int x = 0; x < image.width(); ++x )
    {
      if ( isNear( image.pixel( x, y ), colour, tolerance ) )
        bounds |= QRect( x, y, 1, 1 );
    }
  }
  return bounds;
}

int MapPixels::countDark( const QImage &image )
{
  return count( image, []( QRgb pixel ) { return qGray( pixel ) < 128; } );
}

bool MapPixels::similar( int expected, int actual, double relative, int absolute )
{
  const int difference = std::abs( expected - actual );
  // For expected 1000 the relative bound allows 50, so 1040 passes; for expected 0 only the
  // absolute bound of 3 applies.
  return difference <= absolute || difference <= relative * std::abs( expected );
}

std::unique_ptr<QgsVectorLayer> MapPixels::memoryLayer( const QString &definition, const QList<QgsGeometry> &geometries,
    const QString &firstField )
{
  auto layer = std::make_unique<QgsVectorLayer>( definition, QStringLiteral( "Test" ), QStringLiteral( "memory" ) );
  for ( const QgsGeometry &geometry : geometries )
  {
    QgsFeature feature( layer->fields() );
    feature.setGeometry( geometry );
    // Attribute 0 is set by index, so a given firstField needs a definition with at least one
    // field.
    if ( !firstField.isNull() )
      feature.setAttribute( 0, firstField );
    // Added straight to the provider, outside an edit session; updateExtents() then widens the
    // layer's extent to take them in.
    layer->dataProvider()->addFeature( feature );
  }
  layer->updateExtents();
  return layer;
}

QList<QgsGeometry> MapPixels::touchingSquares( const QgsPointXY &centre, double side )
{
  QList<QgsGeometry> squares;
  // Columns and rows -1 and 0 put the shared corner on the centre: centre (0, 0) with side 30
  // covers -30 to 30 on both axes.
  for ( int column = -1; column <= 0; ++column )
  {
    for ( int row = -1; row <= 0; ++row )
    {
      const double x = centre.x() + column * side;
      const double y = centre.y() + row * side;
      squares << QgsGeometry::fromRect( QgsRectangle( x, y, x + side, y + side ) );
    }
  }
  return squares;
}
