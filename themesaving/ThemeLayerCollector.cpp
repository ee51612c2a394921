/*
 * Builds a theme's layer records from the layer tree selection. readSelection accepts either one
 * group, whose layers are all taken, or layer nodes only. collectThemeLayers then turns each layer
 * into a ThemeLayer whose kind, CRS, source and fields come from collectLayerInfo,
 * readRasterImageInfo and fieldInfos. Records are held by RecordPointer until three things are
 * done: every layer has been checked, the user has accepted leaving out unsupported layers, and
 * database credentials have been completed. Only then are the theme's layers replaced, and the
 * records and their sources are handed to a fresh ThemeRecords.
 */
#include "ThemeLayerCollector.h"

#include "DatabaseSource.h"
#include "ImageSource.h"
#include "KvplusThema.h"
#include "ModuleState.h"
#include "ProviderKeys.h"
#include "ProviderSourceParser.h"
#include "ThemeFormat.h"
#include "ThemeLayer.h"
#include "ThemeRecords.h"
#include "ThemeSource.h"
#include "UserMessage.h"
#include "WmsSource.h"

#include <QDebug>

#include <qgisinterface.h>
#include <qgsdatasourceuri.h>
#include <qgseditorwidgetsetup.h>
#include <qgslayertree.h>
#include <qgslayertreegroup.h>
#include <qgslayertreelayer.h>
#include <qgslayertreeview.h>
#include <qgsrasterdataprovider.h>
#include <qgsrasterlayer.h>
#include <qgsvectordataprovider.h>
#include <qgsvectorlayer.h>

#include <memory>
#include <vector>

namespace
{
  // Message titles and the two kind names that ThemeLayerEntry::kind can hold; kindOf returns an
  // empty string for any other layer type, which marks the layer as unsupported.
  const QString SAVE_ERROR_TITLE = QStringLiteral( "Fehler beim Speichern der Themendefinition" );
  const QString INVALID_LAYERS_TITLE = QStringLiteral( "Fehlerhafte(r) Layer" );
  const QString FEATURE_LAYER = QStringLiteral( "FeatureLayer" );
  const QString RASTER_LAYER = QStringLiteral( "RasterLayer" );

  //! A layer record that owns its source until it joins a theme.
  struct RecordDeleter
  {
    // Frees the record's source together with the record while it is still held here; the null
    // check only guards reading the source, since deleting a null record does nothing.
    void operator()( ThemeLayer *layer ) const
    {
      if ( layer )
        delete layer->source;
      delete layer;
    }
  };
  using RecordPointer = std::unique_ptr<ThemeLayer, RecordDeleter>;

  // A record that passed every check, kept aside until all selected layers are read, so nothing
  // joins the theme if the user declines or a connection cannot be completed.
  struct Candidate
  {
    RecordPointer record;
    // Set when collectLayerInfo returned 1 for this layer.
    bool isWms = false;
    //! The provider's source text that the record was read from.
    QString sourceText;
  };

  void tellNoSelection()
  {
    UserMessage::information( nullptr, SAVE_ERROR_TITLE, QStringLiteral( "In der Arbeitskarte wurde keine Auswahl getroffen." ) );
  }

  void tellBadCombination()
  {
    UserMessage::information( nullptr, SAVE_ERROR_TITLE,
                              QStringLiteral( "Die ausgewählte Layerkombination kann nicht gespeichert werden. "
                                              "Es dürfen entweder nur eine Gruppe oder ein bis mehrere Layer ausgewählt sein." ) );
  }

  /**
   * Lists \a unsupported; with other layers to save asks whether to save
   * them alone. True when the user says Yes.
   */
  bool confirmValidLayersOnly( const QStringList &unsupported, bool anyValid )
  {
    QString text = QStringLiteral( "Die Datenquelleninformationen der/des ausgewählten Layer(s) sind ungültig, bzw. werden noch nicht unterstützt." );
    for ( const QString &name : unsupported )
      text += QStringLiteral( "\r\n" ) + name;
    // With no valid layer there is nothing to offer, so the list is only shown and the caller
    // stops.
    if ( !anyValid )
    {
      UserMessage::information( nullptr, INVALID_LAYERS_TITLE, text );
      return false;
    }
    text += QStringLiteral( "\r\n\r\n" ) + QStringLiteral( "Möchten Sie die gültigen Layer der getroffenen Auswahl trotzdem als Thema speichern ?" );
    // No is the default button, so pressing Enter declines saving the valid layers.
    return UserMessage::question( nullptr, INVALID_LAYERS_TITLE, text, QMessageBox::No ) == QMessageBox::Yes;
  }

  // Only vector and raster layers can be saved; every other layer type gets an empty kind.
  QString kindOf( const QgsMapLayer *layer )
  {
    switch ( layer->type() )
    {
      case QgsMapLayerType::VectorLayer:
        return FEATURE_LAYER;
      case QgsMapLayerType::RasterLayer:
        return RASTER_LAYER;
      default:
        return QString();
    }
  }

  //! The source text that the source parser reads: stored logins are not expanded.
  QString sourceTextOf( const QgsMapLayer *layer )
  {
    const QgsDataProvider *provider = layer->dataProvider();
    return provider ? provider->dataSourceUri( false ) : QString();
  }

  /**
   * Completes the database connections of \a candidates in order, which may
   * ask the user; false at the first that cannot be stored (the user has
   * been told).
   */
  bool completeConnections( const std::vector<Candidate> &candidates )
  {
    // Stops at the first failure, so the connections after it are neither completed nor asked for.
    for ( const Candidate &candidate : candidates )
    {
      ThemeSource *source = candidate.record->source;
      // The cast relies on isDatabase marking a source that is a DatabaseSource.
      if ( source->isDatabase
           && !ProviderSourceParser::completeConnection( *static_cast<DatabaseSource *>( source ), candidate.sourceText ) )
        return false;
    }
    return true;
  }

  bool hasKind( const ThemeSource *source )
  {
    // A source with none of these flags is treated as one the theme cannot hold, and its layer is
    // listed as unsupported.
    return source && ( source->isShape || source->isGdb || source->isDatabase || source->isImage || source->isWms );
  }

  // Geometryless and unknown geometry types get an empty semantic type.
  QString semanticTypeOf( QgsWkbTypes::GeometryType geometryType )
  {
    switch ( geometryType )
    {
      case QgsWkbTypes::PointGeometry:
        return ThemeFormat::Value::GenericPoint;
      case QgsWkbTypes::LineGeometry:
        return ThemeFormat::Value::GenericLine;
      case QgsWkbTypes::PolygonGeometry:
        return ThemeFormat::Value::GenericPolygon;
      default:
        return QString();
    }
  }

  QString crsTextOf( const QgsMapLayer *layer, const QgsDataProvider *provider )
  {
    // The provider's CRS wins over the layer's; a valid provider CRS EPSG:25832 gives the text
    // "EPSG:25832".
    if ( provider && provider->crs().isValid() )
      return provider->crs().authid();
    // A valid layer CRS, a missing provider or any provider other than Postgres and Oracle returns
    // the layer's authid, which is empty for an invalid CRS.
    if ( layer->crs().isValid() || !provider
         || ( provider->name() != ProviderKeys::Postgres && provider->name() != ProviderKeys::Oracle ) )
      return layer->crs().authid();
    // A table that cannot be reached has a CRS only where this session met its SRID before;
    // its URI names the SRID itself (the loader puts the stored EPSG code there).
    const QString srid = provider->uri().srid();
    // An SRID of "31467" gives "EPSG:31467"; a URI without an SRID leaves the CRS empty.
    return srid.isEmpty() ? QString() : QStringLiteral( "EPSG:" ) + srid;
  }

  // Bits per sample of a band's data type; Byte and every type not listed count as 8.
  int colorDepthOf( Qgis::DataType type )
  {
    switch ( type )
    {
      case Qgis::DataType::UInt16:
      case Qgis::DataType::Int16:
        return 16;
      case Qgis::DataType::UInt32:
      case Qgis::DataType::Int32:
      case Qgis::DataType::Float32:
        return 32;
      case Qgis::DataType::Float64:
        return 64;
      default:
        return 8;
    }
  }
}

ThemeLayerCollector::ThemeLayerCollector( QgisInterface *iface )
  : mInterface( iface )
{
}

bool ThemeLayerCollector::readSelection( Selection &selection ) const
{
  // Passing true drops nodes whose ancestor is also selected, so a selected group together with
  // some of its own layers counts as the group alone.
  const QList<QgsLayerTreeNode *> nodes = mInterface->layerTreeView()->selectedNodes( true );
  if ( nodes.isEmpty() )
  {
    tellNoSelection();
    return false;
  }

  QgsLayerTreeGroup *group = nullptr;
  // A group is accepted only as the sole selected node: a second group, a group after layers, or a
  // layer after a group is refused; nodes of other kinds are ignored.
  for ( QgsLayerTreeNode *node : nodes )
  {
    if ( QgsLayerTree::isGroup( node ) )
    {
      if ( group || !selection.layerNodes.isEmpty() )
      {
        tellBadCombination();
        return false;
      }
      group = QgsLayerTree::toGroup( node );
    }
    else if ( QgsLayerTree::isLayer( node ) )
    {
      if ( group )
      {
        tellBadCombination();
        return false;
      }
      selection.layerNodes.append( QgsLayerTree::toLayer( node ) );
    }
  }

  if ( group )
  {
    selection.isGroup = true;
    selection.groupTitle = group->name();
    // findLayers() also gathers the layers of nested subgroups, in tree order; an empty group
    // falls through to the no-selection message below.
    selection.layerNodes = group->findLayers();
  }
  if ( selection.layerNodes.isEmpty() )
  {
    tellNoSelection();
    return false;
  }
  return true;
}

bool ThemeLayerCollector::collectThemeLayers( KvplusThema &theme )
{
  // Without an interface or tree view nothing is shown; the caller only gets false.
  if ( !mInterface || !mInterface->layerTreeView() )
    return false;

  try
  {
    Selection selection;
    if ( !readSelection( selection ) )
      return false;

    std::vector<Candidate> candidates;
    QStringList unsupported;
    for ( QgsLayerTreeLayer *node : qAsConst( selection.layerNodes ) )
    {
      QgsMapLayer *mapLayer = node->layer();
      // A node whose layer is not loaded is skipped silently rather than listed as unsupported.
      if ( !mapLayer )
        continue;
      const ThemeLayerEntry entry { mapLayer, kindOf( mapLayer ) };
      if ( entry.kind.isEmpty() )
      {
        unsupported.append( mapLayer->name() );
        continue;
      }

      RecordPointer record( new ThemeLayer() );
      record->title = mapLayer->name();
      record->active = true;
      // Visibility is the node's own check box, regardless of whether its parent groups are
      // checked.
      record->visible = node->itemVisibilityChecked();
      record->extent = mapLayer->extent();
      // collectLayerInfo leaves a source even after a failure, so hasKind below sees the parsed
      // source or the plain one put in its place.
      const bool isWms = collectLayerInfo( record.get(), entry ) == 1;
      if ( !hasKind( record->source ) )
      {
        unsupported.append( mapLayer->name() );
        continue;
      }
      // Only vector layers carry attribute fields; a raster record keeps an empty map, and the
      // theme XML then gets no Table for it.
      if ( const QgsVectorLayer *vectorLayer = qobject_cast<const QgsVectorLayer *>( mapLayer ) )
        record->fields = fieldInfos( vectorLayer );
      record->mapLayer = mapLayer;
      // The unexpanded source text is kept so that completeConnections can later complete the
      // database connection from it.
      candidates.push_back( Candidate { std::move( record ), isWms, sourceTextOf( mapLayer ) } );
    }

    // Unsupported layers are reported even when the others are fine; declining, or having no valid
    // layer, stops before any credentials are asked for.
    if ( !unsupported.isEmpty() && !confirmValidLayersOnly( unsupported, !candidates.empty() ) )
      return false;
    // Reached only when no layer was unsupported, that is when every selected node lacked a loaded
    // layer.
    if ( candidates.empty() )
    {
      tellNoSelection();
      return false;
    }
    // Credentials are asked for only now, and only for the layers that are saved.
    if ( !completeConnections( candidates ) )
      return false;

    // The old records may still be shared by other copies of the theme; they
    // keep their own owner, and the new records get one of their own.
    theme.layers.clear();
    theme.records = QSharedPointer<ThemeRecords>::create();
    theme.isGroup = selection.isGroup;
    theme.groupTitle = selection.groupTitle;
    int index = 0;
    for ( Candidate &candidate : candidates )
    {
      // Ids follow the selection order starting at 1, so the first saved layer gets layerId(1).
      candidate.record->name = ThemeFormat::layerId( ++index );
      // As before: the last layer decides whether the theme counts as a WMS theme.
      theme.isWms = candidate.isWms;
      // The record leaves RecordPointer here, and its source moves into a unique_ptr of its own,
      // so ThemeRecords owns the record and the source separately and the deleter frees neither
      // any more.
      ThemeLayer *layer = candidate.record.release();
      std::unique_ptr<ThemeSource> source( layer->source );
      theme.layers.append( theme.records->add( std::unique_ptr<ThemeLayer>( layer ) ) );
      if ( source )
        theme.records->add( std::move( source ) );
    }
    return true;
  }
  catch ( ... )
  {
    // Any exception ends the collection with a message; records still in candidates are freed with
    // their sources by RecordPointer.
    UserMessage::critical( nullptr, messageTitle(), QStringLiteral( "Fehler beim Lesen der GIS-Spezifikationen" ) );
    return false;
  }
}

int ThemeLayerCollector::collectLayerInfo( ThemeLayer *layer, const ThemeLayerEntry &entry )
{
  int result = 0;
  try
  {
    if ( QgsVectorLayer *vectorLayer = qobject_cast<QgsVectorLayer *>( entry.layer ) )
    {
      layer->semanticType = semanticTypeOf( vectorLayer->geometryType() );
      layer->crs = crsTextOf( vectorLayer, vectorLayer->dataProvider() );
      // The provider key, the unexpanded source text and the subset string go to the parser
      // together.
      if ( const QgsVectorDataProvider *provider = vectorLayer->dataProvider() )
        layer->source = ProviderSourceParser::readVectorSource( provider->name(), sourceTextOf( vectorLayer ), provider->subsetString() );
    }
    else if ( QgsRasterLayer *rasterLayer = qobject_cast<QgsRasterLayer *>( entry.layer ) )
    {
      layer->crs = crsTextOf( rasterLayer, rasterLayer->dataProvider() );
      layer->source = ProviderSourceParser::parseRasterSource( rasterLayer->dataProvider() );
      if ( layer->source->isWms )
      {
        // A WMS source keeps the layer title as its TOC path, and no image details are read for
        // it.
        static_cast<WmsSource *>( layer->source )->tocPath = rasterLayer->title();
        qDebug() << "WMS-Version:" << rasterLayer->customProperty( QStringLiteral( "WMS-Version" ) ).toString()
                 << "Titel:" << rasterLayer->customProperty( QStringLiteral( "Titel" ) ).toString();
        result = 1;
      }
      else
      {
        layer->semanticType = ThemeFormat::Value::GenericRaster;
        readRasterImageInfo( layer, rasterLayer );
      }
    }
  }
  catch ( ... )
  {
    // After an exception the layer counts as non-WMS and keeps whatever source had been set before
    // the failure.
    UserMessage::critical( nullptr, messageTitle(),
                           QStringLiteral( "Fehler beim Lesen der Quelleninformationen für Layer " ) + entry.layer->name() );
    result = 0;
  }
  // Guarantees the caller a source to test; the caller's hasKind decides whether it can be saved.
  if ( !layer->source )
    layer->source = new ThemeSource();
  return result;
}

void ThemeLayerCollector::readRasterImageInfo( ThemeLayer *layer, QgsRasterLayer *rasterLayer )
{
  // Only image sources take these details; WMS and other raster sources return unchanged.
  if ( !layer->source || !layer->source->isImage || !rasterLayer )
    return;
  QgsRasterDataProvider *provider = rasterLayer->dataProvider();
  if ( !provider || provider->bandCount() < 1 )
    return;

  // Bands count from 1.
  ImageSource *image = static_cast<ImageSource *>( layer->source );
  // A Float32 band gives 32, a UInt16 band 16.
  image->colorDepth = colorDepthOf( provider->dataType( 1 ) );
  // The source no-data value of the first band becomes the transparent colour text; user-defined
  // no-data ranges are only logged, so such a raster is written without a transparent colour.
  if ( provider->sourceHasNoDataValue( 1 ) )
    image->transparentColor = ThemeFormat::formatScale( provider->sourceNoDataValue( 1 ) );
  else
    qDebug() << "Benutzerdefinierte NoData-Bereiche:" << provider->userNoDataValues( 1 ).size();
}

// Keyed by field name, so the fields come out in name order rather than layer order.
QMap<QString, FieldInfo> ThemeLayerCollector::fieldInfos( const QgsVectorLayer *layer )
{
  QMap<QString, FieldInfo> infos;
  const QgsFields fields = layer->fields();
  for ( int i = 0; i < fields.count(); ++i )
  {
    const QgsField field = fields.at( i );
    FieldInfo info;
    info.alias = layer->attributeAlias( i );
    if ( info.alias.isEmpty() )
      info.alias = field.name();
    // A field counts as visible unless its editor widget is "Hidden"; hidden fields are still
    // listed.
    info.visible = layer->editorWidgetSetup( i ).type() != QLatin1String( "Hidden" );
    info.type = fieldTypeName( field.type() );
    infos.insert( field.name(), info );
  }
  return infos;
}

// Integer and double types are numbers, date and time types are dates, and Qt geometry types are
// spatial; every other type is written as a string.
QString ThemeLayerCollector::fieldTypeName( QVariant::Type type )
{
  switch ( type )
  {
    case QVariant::Int:
    case QVariant::UInt:
    case QVariant::LongLong:
    case QVariant::Double:
      return ThemeFormat::Value::FieldNumber;
    case QVariant::Date:
    case QVariant::Time:
    case QVariant::DateTime:
      return ThemeFormat::Value::FieldDate;
    case QVariant::Rect:
    case QVariant::RectF:
    case QVariant::Line:
    case QVariant::LineF:
    case QVariant::Point:
    case QVariant::PointF:
    case QVariant::Polygon:
      return ThemeFormat::Value::FieldSpatial;
    default:
      return ThemeFormat::Value::FieldString;
  }
}
