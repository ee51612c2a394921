/*
 * Shows one address as the only feature of a memory point layer in the project. show() builds the
 * geometry from the address's WKT or from its x and y and checks the point. It then finds or
 * recreates the layer, transforms the geometry into the layer's CRS and replaces all features in
 * one edit. The marker is an SVG found by markerSvgPath(), or a simple pentagon when there is
 * none.
 */
#include "AddressResultLayer.h"

#include "AdressenBasis.h"
#include "Platform.h"

#include "qgscoordinatetransform.h"
#include "qgsexception.h"
#include "qgsfeature.h"
#include "qgsmarkersymbol.h"
#include "qgsmarkersymbollayer.h"
#include "qgsproject.h"
#include "qgssinglesymbolrenderer.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace
{
  const QString sLayerName = QStringLiteral( "Adresssuche" );
  const QString sCompiledMarker = QStringLiteral( ":/ortelkit/haus.svg" );

  /**
   * Whether \a point can be a place in \a crs: finite, and in a geographic
   * system within ±180° of longitude and ±90° of latitude.
   */
  bool isPlaceIn( const QgsPointXY &point, const QgsCoordinateReferenceSystem &crs )
  {
    // NaN or infinity is never a place. A projected or invalid system accepts any finite value.
    if ( !std::isfinite( point.x() ) || !std::isfinite( point.y() ) )
      return false;
    if ( crs.isValid() && crs.isGeographic() )
      return std::fabs( point.x() ) <= 180.0 && std::fabs( point.y() ) <= 90.0;
    return true;
  }
}

AddressResultLayer::AddressResultLayer( const QString &markerPath )
  : mMarkerPath( markerPath )
{
}

QString AddressResultLayer::markerSvgPath()
{
  // An installed marker file takes precedence over the compiled-in resource. An empty result makes
  // createMarkerSymbol() fall back to the simple marker.
  const QString installPath = Platform::installPath( Platform::RegistryView::View32 );
  if ( !installPath.isEmpty() )
  {
    const QString installed = QDir( installPath ).filePath( QStringLiteral( "Ressources/haus.svg" ) );
    if ( QFileInfo( installed ).isFile() )
      return installed;
  }
  if ( QFileInfo::exists( sCompiledMarker ) )
    return sCompiledMarker;
  return QString();
}

QgsMarkerSymbol *AddressResultLayer::createMarkerSymbol( const QString &svgPath )
{
  QgsSymbolLayer *symbolLayer = nullptr;
  if ( !svgPath.isEmpty() && QFileInfo::exists( svgPath ) )
  {
    // Same size and scale method as the fallback, so both markers take the same space on the map.
    symbolLayer = new QgsSvgMarkerSymbolLayer( svgPath, 4.0, 0, Qgis::ScaleMethod::ScaleDiameter );
  }
  else
  {
    // Without the marker file: a blue pentagon with a red outline, the house's colours.
    symbolLayer = new QgsSimpleMarkerSymbolLayer( QgsSimpleMarkerSymbolLayerBase::Pentagon, 4.0, 0,
                                                  Qgis::ScaleMethod::ScaleDiameter, QColor( 0, 0, 255 ),
                                                  QColor( 255, 0, 0 ) );
  }
  QgsSymbolLayerList layers;
  layers << symbolLayer;
  return new QgsMarkerSymbol( layers );
}

QgsVectorLayer *AddressResultLayer::layer() const
{
  return mLayer.data();
}

QgsVectorLayer *AddressResultLayer::createLayer( int epsg, QgsProject *project )
{
  QgsVectorLayer::LayerOptions options;
  // The unique_ptr frees an invalid layer. On success, release() hands ownership to the project,
  // which takeOwnership true accepts.
  auto layer = std::make_unique<QgsVectorLayer>( QStringLiteral( "Point" ), sLayerName, QStringLiteral( "memory" ), options );
  if ( !layer->isValid() )
    return nullptr;
  // The layer's CRS is the EPSG of the address that creates it. Later addresses in another system
  // are transformed into it further down.
  layer->setCrs( QgsCoordinateReferenceSystem::fromEpsgId( epsg ), false );
  // If the layer already has a single-symbol renderer, only its symbol is replaced; otherwise a
  // new renderer is set.
  if ( QgsSingleSymbolRenderer *renderer = dynamic_cast<QgsSingleSymbolRenderer *>( layer->renderer() ) )
    renderer->setSymbol( createMarkerSymbol( mMarkerPath ) );
  else
    layer->setRenderer( new QgsSingleSymbolRenderer( createMarkerSymbol( mMarkerPath ) ) );
  return qobject_cast<QgsVectorLayer *>( project->addMapLayer( layer.release(), true, true ) );
}

bool AddressResultLayer::show( const AdressenBasis &address, QgsProject *project, QgsPointXY *point, QString *error )
{
  auto fail = [error]( const QString &text )
  {
    qDebug() << "Adresssuche:" << text;
    if ( error )
      *error = text;
    return false;
  };

  if ( !project )
    return fail( QStringLiteral( "kein Projekt" ) );

  const QgsCoordinateReferenceSystem addressCrs = QgsCoordinateReferenceSystem::fromEpsgId( address.epsg );
  QgsGeometry geometry;
  if ( address.geometry )
  {
    // A WKT geometry from the quick search is used as it is, without the rounding applied to
    // projected x and y below.
    geometry = *address.geometry;
  }
  else if ( addressCrs.isGeographic() )
  {
    // In degrees the third decimal is some tens of metres: the point keeps every digit.
    geometry = QgsGeometry::fromPointXY( QgsPointXY( address.x, address.y ) );
    qDebug() << "Wkt " << geometry.asWkt();
  }
  else
  {
    // In a projected system x and y are written with three decimals, so 3500000.12345 becomes
    // "3500000.123".
    const QString wkt = QStringLiteral( "POINT(%1 %2)" ).arg( address.x, 0, 'f', 3 ).arg( address.y, 0, 'f', 3 );
    qDebug() << "Wkt " << wkt;
    geometry = QgsGeometry::fromWkt( wkt );
  }
  if ( geometry.isNull() )
    return fail( QStringLiteral( "keine Geometrie" ) );

  // The checked and reported point is the raw x and y when there is no WKT, not the rounded text.
  QgsPointXY shown = address.geometry ? geometry.asPoint() : QgsPointXY( address.x, address.y );
  qDebug() << ( address.geometry ? "Geom is valid" : "Geom is null" ) << "X=" << QString::number( shown.x(), 'g', 6 )
           << "Y=" << QString::number( shown.y(), 'g', 6 );
  // Refused before the layer is made or edited: the last good point stays on the map.
  if ( !isPlaceIn( shown, addressCrs ) )
    return fail( QStringLiteral( "ungültige Koordinaten" ) );
  if ( point )
    *point = shown;

  // Checking the project catches a layer that was taken out of the project but still exists; the
  // QPointer alone catches only its deletion.
  if ( mLayer && !project->mapLayer( mLayer->id() ) )
    mLayer.clear();
  if ( !mLayer )
  {
    mLayer = createLayer( address.epsg, project );
    if ( !mLayer )
      return fail( QStringLiteral( "Layer kann nicht angelegt werden" ) );
  }

  // The geometry is transformed only when both systems are known and differ; an invalid EPSG
  // leaves the coordinates as they are.
  if ( addressCrs.isValid() && mLayer->crs().isValid() && addressCrs != mLayer->crs() )
  {
    try
    {
      geometry.transform( QgsCoordinateTransform( addressCrs, mLayer->crs(), project->transformContext() ) );
    }
    catch ( QgsCsException &e )
    {
      return fail( QStringLiteral( "Transformation nicht möglich: %1" ).arg( e.what() ) );
    }
  }

  // If the layer was already in edit mode, commitChanges(false) and rollBack(false) keep it there.
  // An edit session opened here is closed again.
  const bool wasEditing = mLayer->isEditable();
  if ( !wasEditing && !mLayer->startEditing() )
    return fail( QStringLiteral( "Layer kann nicht bearbeitet werden" ) );

  QgsFeature feature( mLayer->fields() );
  feature.setGeometry( geometry );
  // All old features are deleted first, so a successful show leaves exactly the new point in the
  // layer.
  bool ok = mLayer->deleteFeatures( mLayer->allFeatureIds() );
  ok = ok && mLayer->addFeature( feature );
  ok = ok && mLayer->commitChanges( !wasEditing );
  if ( !ok )
  {
    // The error text is taken before the rollback and then reported through fail().
    const QString text = mLayer->commitErrors().join( QLatin1Char( ' ' ) );
    mLayer->rollBack( !wasEditing );
    return fail( QStringLiteral( "Punkt kann nicht gespeichert werden %1" ).arg( text ) );
  }
  return true;
}
