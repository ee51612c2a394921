#include "ThemeLoader.h"

#include "LayerFactory.h"
#include "ModuleState.h"
#include "MosaicBuilder.h"
#include "ProviderKeys.h"
#include "ThemeStyleReader.h"
#include "WaitCursor.h"

#include "DatabaseSource.h"
#include "GdbSource.h"
#include "ImageCatalogSource.h"
#include "KvimsLayer.h"
#include "KvimsThema.h"
#include "KvplusThema.h"
#include "ThemeLayer.h"
#include "UserMessage.h"
#include "WmsSource.h"

#include <QDebug>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

#include <qgisinterface.h>
#include <qgseditorwidgetsetup.h>
#include <qgslayertree.h>
#include <qgslayertreegroup.h>
#include <qgslayertreelayer.h>
#include <qgslayertreemapcanvasbridge.h>
#include <qgslayertreemodel.h>
#include <qgslayertreeview.h>
#include <qgsmapcanvas.h>
#include <qgsproject.h>
#include <qgsrasterlayer.h>
#include <qgsvectorlayer.h>

namespace
{

  QString wmsFailureText( const QString &shownUri )
  {
    return QStringLiteral( "Es ist ein Fehler beim Anzeigen des WMS aufgetreten: \r\n%1\r\n%2" ).arg( shownUri, ProviderKeys::Wms );
  }

  void reportInvalidLayer( const ThemeLayer &record, const LayerFactory::MadeLayer &made )
  {
    if ( record.source->isWms )
    {
      UserMessage::critical( nullptr, messageTitle(), wmsFailureText( made.shownSource ) );
      return;
    }
    UserMessage::critical( nullptr, messageTitle(),
                           QStringLiteral( "Der Layer „%1“ konnte nicht geladen werden.\r\nQuelle: %2" )
                             .arg( made.layer->name(), made.shownSource ) );
  }

  /**
   * Adds the layer to the project and records it. A layer whose source cannot
   * be opened is reported and kept as well: QGIS shows it as unavailable, and
   * the user can repair its source.
   */
  void takeLayer( ThemeLayer &record, const LayerFactory::MadeLayer &made )
  {
    if ( !made.layer )
      return;
    if ( !made.layer->isValid() )
      reportInvalidLayer( record, made );
    QgsProject::instance()->addMapLayers( QList<QgsMapLayer *>() << made.layer, false, true );
    record.mapLayer = made.layer;
  }

  //! The records whose layer could not be opened, with their layers; their records hold no layer meanwhile.
  QList<QPair<ThemeLayer *, QPointer<QgsMapLayer>>> withdrawUnavailableLayers( const KvplusThema &theme )
  {
    QList<QPair<ThemeLayer *, QPointer<QgsMapLayer>>> unavailable;
    for ( ThemeLayer *record : theme.layers )
    {
      if ( !record || !record->mapLayer || record->mapLayer->isValid() )
        continue;
      unavailable.append( qMakePair( record, record->mapLayer ) );
      record->mapLayer = nullptr;
    }
    return unavailable;
  }

  //! Mosaics listed in a catalogue are shown as layers of their own, also in a group named after it.
  void addNestedMosaics( const QStringList &mosaics, const QString &groupName )
  {
    if ( mosaics.isEmpty() )
      return;
    if ( !gQgisInterface )
    {
      qDebug() << "Keine QGIS-Schnittstelle für" << mosaics;
      return;
    }
    QgsLayerTreeGroup *group = nullptr;
    for ( const QString &path : mosaics )
    {
      QgsRasterLayer *layer = gQgisInterface->addRasterLayer( path, QFileInfo( path ).fileName() );
      if ( !layer )
        continue;
      if ( !group )
        group = QgsProject::instance()->layerTreeRoot()->addGroup( groupName );
      group->addLayer( layer );
    }
  }

  void makeCatalogLayer( ThemeLayer &record, const ImageCatalogSource &source, const QString &themePath )
  {
    MosaicBuilder builder( source );
    if ( builder.needsBuild() )
    {
      builder.readIndex();
      addNestedMosaics( builder.nestedMosaics(), record.title );
      if ( !builder.images().isEmpty() && !builder.build() )
      {
        UserMessage::critical( nullptr, messageTitle(),
                               QStringLiteral( "Es ist ein Fehler beim Ausführen von gdalbuildvrt aufgetreten: \r\n%1\r\n%2" )
                                 .arg( themePath, builder.errorMessage() ) );
      }
    }
    if ( !QFileInfo::exists( builder.mosaicPath() ) )
      return;

    LayerFactory::MadeLayer made;
    made.shownSource = builder.mosaicPath();
    made.layer = new QgsRasterLayer( made.shownSource, record.title, ProviderKeys::Gdal );
    takeLayer( record, made );
  }

  void makeLayer( ThemeLayer &record, const QString &themePath )
  {
    const ThemeSource &source = *record.source;
    if ( source.isImageCatalog )
    {
      try
      {
        makeCatalogLayer( record, static_cast<const ImageCatalogSource &>( source ), themePath );
      }
      catch ( ... )
      {
        UserMessage::critical( nullptr, messageTitle(), QStringLiteral( "Es ist ein Fehler beim Ausführen von gdalbuildvrt aufgetreten: \r\n%1" ).arg( themePath ) );
      }
      return;
    }

    try
    {
      LayerFactory::MadeLayer made;
      if ( source.isImage )
        made = LayerFactory::makeImageLayer( source, record.title );
      else if ( source.isDatabase )
        made = LayerFactory::makeDatabaseLayer( static_cast<const DatabaseSource &>( source ), record );
      else if ( source.isShape )
        made = LayerFactory::makeShapeLayer( source, record.title );
      else if ( source.isGdb )
        made = LayerFactory::makeGdbLayer( static_cast<const GdbSource &>( source ), record.title );
      else if ( source.isWms )
        made = LayerFactory::makeWmsLayer( static_cast<const WmsSource &>( source ) );
      takeLayer( record, made );
    }
    catch ( ... )
    {
      UserMessage::critical( nullptr, messageTitle(), QStringLiteral( "Es ist ein Fehler beim Anzeigen des Themas aufgetreten: \r\n%1" ).arg( themePath ) );
    }
  }

  void applyFields( ThemeLayer &record )
  {
    QgsVectorLayer *layer = qobject_cast<QgsVectorLayer *>( record.mapLayer.data() );
    if ( !layer )
      return;
    for ( auto it = record.fields.constBegin(); it != record.fields.constEnd(); ++it )
    {
      const int index = layer->fields().lookupField( it.key() );
      if ( index < 0 )
        continue;
      layer->setFieldAlias( index, it.value().alias );
      if ( !it.value().visible )
        layer->setEditorWidgetSetup( index, QgsEditorWidgetSetup( QStringLiteral( "Hidden" ), QVariantMap() ) );
    }
  }

  bool hasStyledLayer( const KvplusThema &theme )
  {
    for ( const ThemeLayer *record : theme.layers )
    {
      if ( record && record->source && !record->source->isWms )
        return true;
    }
    return false;
  }

  //! In a group in theme order; without one the last layer ends on top.
  void placeLayers( const KvplusThema &theme )
  {
    QgsLayerTree *root = QgsProject::instance()->layerTreeRoot();
    QgsLayerTreeGroup *group = theme.isGroup ? root->insertGroup( 0, theme.groupTitle ) : nullptr;
    for ( const ThemeLayer *record : theme.layers )
    {
      if ( !record || !record->mapLayer )
        continue;
      QgsLayerTreeLayer *node = group ? group->addLayer( record->mapLayer ) : root->insertLayer( 0, record->mapLayer );
      if ( node )
        node->setItemVisibilityChecked( record->visible );
    }
  }

  //! QGIS's canvas bridge sets up the map for the first spatial layers in the layer tree; tables do not count.
  bool layerTreeHasNoSpatialLayers()
  {
    const QList<QgsLayerTreeLayer *> nodes = QgsProject::instance()->layerTreeRoot()->findLayers();
    return std::none_of( nodes.cbegin(), nodes.cend(), []( const QgsLayerTreeLayer * node )
    {
      return node->layer() && node->layer()->isSpatial();
    } );
  }

  /**
   * For the first layers QGIS sets the project's CRS and zooms to them only
   * after the load has returned; meanwhile it hands the layer tree model the
   * canvas's scale in the old CRS. So the map is set up for them here, as
   * QGIS's canvas bridge does it.
   */
  void setUpMapForFirstLayers( bool firstLayers )
  {
    QgsLayerTreeMapCanvasBridge *bridge = gQgisInterface ? gQgisInterface->layerTreeCanvasBridge() : nullptr;
    if ( firstLayers && bridge )
      bridge->setCanvasLayers();
  }

  /**
   * The legend draws symbols in map units at the scale the layer tree model
   * was last given, and QGIS works out the size of a legend's icons only when
   * the legend is made: the legends of the new layers are made again at the
   * canvas's scale.
   */
  void fitLegendsToCanvas( const KvplusThema &theme )
  {
    if ( !gQgisInterface )
      return;
    QgsMapCanvas *canvas = gQgisInterface->mapCanvas();
    QgsLayerTreeView *view = gQgisInterface->layerTreeView();
    QgsLayerTreeModel *model = view ? view->layerTreeModel() : nullptr;
    if ( !canvas || !model )
      return;
    model->setLegendMapViewData( canvas->mapUnitsPerPixel(), static_cast<int>( std::round( canvas->mapSettings().outputDpi() ) ),
                                 canvas->scale() );
    QgsLayerTree *root = QgsProject::instance()->layerTreeRoot();
    for ( const ThemeLayer *record : theme.layers )
    {
      QgsLayerTreeLayer *node = record && record->mapLayer ? root->findLayer( record->mapLayer ) : nullptr;
      if ( node )
        model->refreshLayerLegend( node );
    }
  }
}

void ThemeLoader::setInterface( QgisInterface *iface, QString version )
{
  gQgisInterface = iface;
  sPluginVersionCopy = version;
}

void ThemeLoader::loadTheme( KvplusThema &theme )
{
  if ( theme.layers.isEmpty() )
    return;

  WaitCursor waitCursor;
  const bool firstLayers = layerTreeHasNoSpatialLayers();
  // Only layers made by this load are styled and placed.
  for ( ThemeLayer *record : qAsConst( theme.layers ) )
  {
    if ( record )
      record->mapLayer = nullptr;
  }

  for ( int i = theme.layers.size() - 1; i >= 0; --i )
  {
    ThemeLayer *record = theme.layers.at( i );
    if ( !record || !record->source )
      continue;
    makeLayer( *record, theme.filePath );
    if ( record->mapLayer && !record->fields.isEmpty() )
      applyFields( *record );
  }

  // A layer that is not available has no fields or bands to style.
  const QList<QPair<ThemeLayer *, QPointer<QgsMapLayer>>> unavailable = withdrawUnavailableLayers( theme );
  if ( hasStyledLayer( theme ) )
    ThemeStyleReader::applyThemeStyle( theme );
  for ( const auto &entry : unavailable )
    entry.first->mapLayer = entry.second;

  qDebug() << "Anzahl Layer:" << theme.layers.size();
  placeLayers( theme );
  setUpMapForFirstLayers( firstLayers );
  fitLegendsToCanvas( theme );

  if ( gQgisInterface && gQgisInterface->mapCanvas() )
    gQgisInterface->mapCanvas()->refresh();
}

void ThemeLoader::loadKvimsTheme( Kvims &server, KvimsThema &theme )
{
  Q_UNUSED( server )
  if ( theme.layers.isEmpty() || !theme.layers.first() )
    return;
  const WmsSource *source = theme.layers.first()->source;
  if ( !source || !source->isWms )
    return;

  WaitCursor waitCursor;
  try
  {
    const QgsDataSourceUri uri = LayerFactory::wmsUri( *source, false );
    if ( !gQgisInterface )
    {
      qDebug() << "Keine QGIS-Schnittstelle für den WMS" << theme.name;
      return;
    }
    QgsRasterLayer *layer = gQgisInterface->addRasterLayer( QString::fromUtf8( uri.encodedUri() ), theme.name, ProviderKeys::Wms );
    if ( !layer || !layer->isValid() )
      UserMessage::critical( nullptr, messageTitle(), wmsFailureText( LayerFactory::shownWmsUri( uri ) ) );
  }
  catch ( ... )
  {
    UserMessage::critical( nullptr, messageTitle(), QStringLiteral( "Es ist ein Fehler beim Anzeigen des WMS aufgetreten: \r\n%1" ).arg( theme.name ) );
  }
}

void ThemeLoader::zoomToExtent( const QgsRectangle &extent )
{
  if ( !gQgisInterface || !gQgisInterface->mapCanvas() )
    return;
  QgsMapCanvas *canvas = gQgisInterface->mapCanvas();
  canvas->setExtent( extent, false );
  canvas->refresh();
}
