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

namespace
{
  const QString sLayerName = QStringLiteral( "Adresssuche" );
  const QString sCompiledMarker = QStringLiteral( ":/ortelkit/haus.svg" );
}

AddressResultLayer::AddressResultLayer( const QString &markerPath )
  : mMarkerPath( markerPath )
{
}

QString AddressResultLayer::markerSvgPath()
{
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
  auto layer = std::make_unique<QgsVectorLayer>( QStringLiteral( "Point" ), sLayerName, QStringLiteral( "memory" ), options );
  if ( !layer->isValid() )
    return nullptr;
  layer->setCrs( QgsCoordinateReferenceSystem::fromEpsgId( epsg ), false );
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
  if ( mLayer && !project->mapLayer( mLayer->id() ) )
    mLayer.clear();
  if ( !mLayer )
  {
    mLayer = createLayer( address.epsg, project );
    if ( !mLayer )
      return fail( QStringLiteral( "Layer kann nicht angelegt werden" ) );
  }

  const QgsCoordinateReferenceSystem addressCrs = QgsCoordinateReferenceSystem::fromEpsgId( address.epsg );
  QgsGeometry geometry;
  if ( address.geometry )
  {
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
    const QString wkt = QStringLiteral( "POINT(%1 %2)" ).arg( address.x, 0, 'f', 3 ).arg( address.y, 0, 'f', 3 );
    qDebug() << "Wkt " << wkt;
    geometry = QgsGeometry::fromWkt( wkt );
  }
  if ( geometry.isNull() )
    return fail( QStringLiteral( "keine Geometrie" ) );

  QgsPointXY shown = address.geometry ? geometry.asPoint() : QgsPointXY( address.x, address.y );
  qDebug() << ( address.geometry ? "Geom is valid" : "Geom is null" ) << "X=" << QString::number( shown.x(), 'g', 6 )
           << "Y=" << QString::number( shown.y(), 'g', 6 );
  if ( point )
    *point = shown;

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

  const bool wasEditing = mLayer->isEditable();
  if ( !wasEditing && !mLayer->startEditing() )
    return fail( QStringLiteral( "Layer kann nicht bearbeitet werden" ) );

  QgsFeature feature( mLayer->fields() );
  feature.setGeometry( geometry );
  bool ok = mLayer->deleteFeatures( mLayer->allFeatureIds() );
  ok = ok && mLayer->addFeature( feature );
  ok = ok && mLayer->commitChanges( !wasEditing );
  if ( !ok )
  {
    const QString text = mLayer->commitErrors().join( QLatin1Char( ' ' ) );
    mLayer->rollBack( !wasEditing );
    return fail( QStringLiteral( "Punkt kann nicht gespeichert werden %1" ).arg( text ) );
  }
  return true;
}
