/*
 * Writes a theme as two XML documents, first in memory and then to disk. serializeTheme builds the
 * theme XML, rooted at a LayerGroup with the theme's name, tree path, flags and save date, and
 * alongside it an SLD document. For each layer it adds either a WMS NamedLayer or a data
 * NamedLayer with extent, source, fields and renderer, whose style goes into the SLD.
 * replaceThemeFiles queues both byte arrays in a FileTransaction, and writeTheme commits it. The
 * helpers write every attribute and text through xmlSafeText, and convert symbol lengths to points
 * for the renderer writers.
 */
#include "ThemeXml.h"

#include "DatabaseSource.h"
#include "GdbSource.h"
#include "ImageSource.h"
#include "KvplusThema.h"
#include "ModuleState.h"
#include "Platform.h"
#include "RendererWriter.h"
#include "SaveState.h"
#include "ThemeFormat.h"
#include "ThemeLayer.h"
#include "ThemeSource.h"
#include "ThemeSymbolCodes.h"
#include "WmsSource.h"

#include <QColor>
#include <QDateTime>
#include <QDebug>
#include <QDomElement>
#include <QDomNamedNodeMap>
#include <QFileInfo>
#include <QLocale>
#include <QTextStream>

#include <qgis.h>
#include <qgisinterface.h>
#include <qgsmapcanvas.h>
#include <qgsvectorlayer.h>

#include <cmath>
#include <optional>

using namespace ThemeFormat;

namespace
{
  QDomDocument newDocument()
  {
    QDomDocument document;
    // Replaced on saving by the declaration of the stream's encoding.
    document.appendChild( document.createProcessingInstruction( QStringLiteral( "xml" ),
                                                                QStringLiteral( "version='1.0' encoding='UTF-8'" ) ) );
    return document;
  }

  void appendText( QDomDocument &document, QDomNode parent, const QString &tag, const QString &text )
  {
    parent.appendChild( ThemeXml::createTextElement( document, tag, text ) );
  }

  QDomElement rootElement( QDomDocument &document, const KvplusThema &theme )
  {
    QDomElement root = document.createElement( Tag::LayerGroup );
    ThemeXml::setAttribute( document, root, Attr::Language, Value::LanguageDE );
    ThemeXml::setAttribute( document, root, Attr::GisName, Value::GisNameQgis );
    ThemeXml::setAttribute( document, root, Attr::Version, Qgis::version() );
    ThemeXml::setAttribute( document, root, Attr::KVPlus, sPluginVersionCopy );
    ThemeXml::setAttribute( document, root, Attr::Name, theme.name );
    ThemeXml::setAttribute( document, root, Attr::Fachbereich, theme.fachbereich );
    ThemeXml::setAttribute( document, root, Attr::TreePath, joinTreePath( theme.fachbereich, theme.folders, theme.name ) );
    ThemeXml::setAttribute( document, root, Attr::Position, joinPosition( theme.positions, theme.position ) );
    ThemeXml::setAttribute( document, root, Attr::Layer, formatBool( theme.isLayer ) );
    ThemeXml::setAttribute( document, root, Attr::Group, formatBool( theme.isGroup ) );
    // GroupTitle is written only for a group theme, while Group itself is always written.
    if ( theme.isGroup )
      ThemeXml::setAttribute( document, root, Attr::GroupTitle, theme.groupTitle );
    // The save time is formatted through the system locale with the format's date pattern.
    ThemeXml::setAttribute( document, root, Attr::Date,
                            QLocale::system().toString( QDateTime::currentDateTime(), QString( Value::DateFormat ) ) );
    return root;
  }

  // WMS layers go only into the theme XML and never into the SLD, so a theme of WMS layers alone
  // produces no SLD bytes.
  QDomElement wmsNamedLayer( QDomDocument &document, const ThemeLayer &layer, const WmsSource &source )
  {
    QDomElement namedLayer = document.createElement( Tag::NamedLayer );
    ThemeXml::setAttribute( document, namedLayer, Attr::WMS, Value::WmsTrue );

    QDomNode mapUrl = ThemeXml::createTextElement( document, Tag::MapUrl, source.url );
    // User and password are written only when a user is set; a password without a user is dropped.
    if ( !source.user.isEmpty() )
    {
      ThemeXml::setAttribute( document, mapUrl, Attr::User, source.user );
      ThemeXml::setAttribute( document, mapUrl, Attr::Password, source.password );
    }
    namedLayer.appendChild( mapUrl );
    appendText( document, namedLayer, Tag::SRS, source.crs );
    appendText( document, namedLayer, Tag::Format, source.format );
    appendText( document, namedLayer, Tag::Title, layer.title );

    QDomElement layers = document.createElement( Tag::Layers );
    ThemeXml::setAttribute( document, layers, Attr::ListAllLayers, Value::ListAllLayersFalse );
    // Layer names pair by position with the slash-separated parts of the layer title: layers "a,b"
    // with title "X/Y" give a the TOCPath X and b the TOCPath Y, and names beyond the title's
    // parts get no TOCPath.
    const QStringList names = source.layers.split( QLatin1Char( ',' ) );
    const QStringList tocPaths = layer.title.split( QLatin1Char( '/' ) );
    for ( int i = 0; i < names.size(); ++i )
    {
      QDomElement entry = document.createElement( Tag::Layer );
      ThemeXml::setAttribute( document, entry, Attr::Name, names.at( i ) );
      if ( i < tocPaths.size() )
        ThemeXml::setAttribute( document, entry, Attr::TOCPath, tocPaths.at( i ) );
      layers.appendChild( entry );
    }
    namedLayer.appendChild( layers );
    return namedLayer;
  }

  //! The EPSG attribute: the CRS text without its "EPSG:" prefix; "" for a CRS of another authority.
  QString epsgCode( const QString &crs )
  {
    // "EPSG:25832" gives "25832".
    const QLatin1String prefix( "EPSG:" );
    return crs.startsWith( prefix ) ? QString( crs ).remove( prefix ) : QString();
  }

  QDomElement extentElement( QDomDocument &document, const ThemeLayer &layer )
  {
    QDomElement extent = document.createElement( Tag::Extent );
    ThemeXml::setAttribute( document, extent, Attr::EPSG, epsgCode( layer.crs ) );
    QDomElement lowerLeft = document.createElement( Tag::LowerLeft );
    ThemeXml::setAttribute( document, lowerLeft, Attr::Xmin, formatCoordinate( layer.extent.xMinimum() ) );
    ThemeXml::setAttribute( document, lowerLeft, Attr::Ymin, formatCoordinate( layer.extent.yMinimum() ) );
    QDomElement upperRight = document.createElement( Tag::UpperRight );
    ThemeXml::setAttribute( document, upperRight, Attr::Xmax, formatCoordinate( layer.extent.xMaximum() ) );
    ThemeXml::setAttribute( document, upperRight, Attr::Ymax, formatCoordinate( layer.extent.yMaximum() ) );
    extent.appendChild( lowerLeft );
    extent.appendChild( upperRight );
    return extent;
  }

  //! A source directory as theme files store it, with backslashes.
  QString storedDirectory( QString directory )
  {
    // "C:/data/roads" is stored as "C:\data\roads".
    return directory.replace( QLatin1Char( '/' ), PathSeparator );
  }

  QDomElement sourceKindElement( QDomDocument &document, const ThemeSource &source )
  {
    // Flags are tested in the order shape, gdb, database; anything else is read as an ImageSource,
    // so only a source of one of the four kinds may be passed, which sourceElement checks.
    if ( source.isShape )
    {
      QDomElement shape = document.createElement( Tag::Shape );
      appendText( document, shape, Tag::Dir, storedDirectory( source.dir ) );
      appendText( document, shape, Tag::File, source.file );
      return shape;
    }
    if ( source.isGdb )
    {
      const GdbSource &gdbSource = static_cast<const GdbSource &>( source );
      QDomElement gdb = document.createElement( Tag::PGdbFClass );
      appendText( document, gdb, Tag::Dir, storedDirectory( gdbSource.dir ) );
      appendText( document, gdb, Tag::File, gdbSource.file );
      appendText( document, gdb, Tag::ItemName, gdbSource.itemName );
      appendText( document, gdb, Tag::ItemType, gdbSource.itemType );
      appendText( document, gdb, Tag::DataSetName, gdbSource.dataSetName );
      appendText( document, gdb, Tag::FeatureType, gdbSource.featureType );
      return gdb;
    }
    if ( source.isDatabase )
    {
      const DatabaseSource &databaseSource = static_cast<const DatabaseSource &>( source );
      QDomElement database = document.createElement( Tag::Database );
      // Database sources are always written as direct connections with DBMS authentication and an
      // empty connection version.
      ThemeXml::setAttribute( document, database, Attr::DirectConnect, Value::BoolTrue );
      appendText( document, database, Tag::Type, databaseSource.dbms );
      QDomNode connection = ThemeXml::createTextElement( document, Tag::Connection, databaseSource.connection );
      ThemeXml::setAttribute( document, connection, Attr::Authentication, Value::AuthenticationDbms );
      ThemeXml::setAttribute( document, connection, Attr::ConnectionVersion, QString() );
      database.appendChild( connection );
      // Tables are joined with commas in the order toList() gives.
      appendText( document, database, Tag::Tables, QStringList( databaseSource.tables.toList() ).join( QLatin1Char( ',' ) ) );
      appendText( document, database, Tag::Geometry, databaseSource.geometry );
      appendText( document, database, Tag::SQL, databaseSource.sql );
      appendText( document, database, Tag::OIDFields, databaseSource.oidFields );
      return database;
    }
    const ImageSource &imageSource = static_cast<const ImageSource &>( source );
    QDomElement image = document.createElement( Tag::Image );
    appendText( document, image, Tag::Dir, storedDirectory( imageSource.dir ) );
    appendText( document, image, Tag::File, imageSource.file );
    appendText( document, image, Tag::ColorDepth, QString::number( imageSource.colorDepth ) );
    // TransparentColor is left out when readRasterImageInfo found no source no-data value.
    if ( !imageSource.transparentColor.isEmpty() )
      appendText( document, image, Tag::TransparentColor, imageSource.transparentColor );
    return image;
  }

  //! Source with the definition query and the element of its kind; empty for a source of no kind.
  QDomElement sourceElement( QDomDocument &document, const ThemeSource *source )
  {
    QDomElement element = document.createElement( Tag::Source );
    // A WMS source or a source of no kind still gives an empty Source element, so the NamedLayer
    // always has one.
    if ( !source || !( source->isShape || source->isGdb || source->isDatabase || source->isImage ) )
      return element;
    appendText( document, element, Tag::Definition, source->definition );
    element.appendChild( sourceKindElement( document, *source ) );
    return element;
  }

  QDomElement fieldElement( QDomDocument &document, const QString &name, const FieldInfo &info )
  {
    QDomElement field = document.createElement( Tag::Field );
    ThemeXml::setAttribute( document, field, Attr::Name, name );
    ThemeXml::setAttribute( document, field, Attr::Visible, formatBool( info.visible ) );
    ThemeXml::setAttribute( document, field, Attr::Type, info.type );
    ThemeXml::setAttribute( document, field, Attr::Alias, info.alias );
    return field;
  }

  //! The attribute fields by name, then for a vector layer its geometry as a last field.
  QDomElement tableElement( QDomDocument &document, const ThemeLayer &layer )
  {
    QDomElement fields = document.createElement( Tag::Fields );
    // Fields are written in the map's key order, which is by field name.
    for ( auto it = layer.fields.constBegin(); it != layer.fields.constEnd(); ++it )
      fields.appendChild( fieldElement( document, it.key(), it.value() ) );

    // A record whose map layer is not a vector layer, or whose mapLayer is null, gets no geometry
    // field.
    if ( qobject_cast<const QgsVectorLayer *>( layer.mapLayer.data() ) )
    {
      FieldInfo geometry;
      geometry.visible = true;
      geometry.type = Value::FieldSpatial;
      // Non-database sources use the format's shape field name; a database source names its own
      // geometry column, so a column "geom" is written as field "geom" with alias "geom".
      QString name = Value::ShapeField;
      if ( layer.source && layer.source->isDatabase )
        name = static_cast<const DatabaseSource *>( layer.source )->geometry;
      geometry.alias = name;
      fields.appendChild( fieldElement( document, name, geometry ) );
    }

    QDomElement table = document.createElement( Tag::Table );
    table.appendChild( fields );
    return table;
  }

  void appendDataLayer( QDomDocument &themeDoc, QDomDocument &sldDoc, ThemeLayer *layer )
  {
    // Each data layer is built in both documents at once, under the same Name. writeRenderer fills
    // the ArcGIS node of the theme XML and the FeatureTypeStyle of the SLD. Both NamedLayers are
    // appended to their roots only at the end.
    QDomElement namedLayer = themeDoc.createElement( Tag::NamedLayer );
    QDomElement sldLayer = sldDoc.createElement( Sld::NamedLayer );
    ThemeXml::setAttribute( sldDoc, sldLayer, Sld::AttrXmlns, QString() );

    appendText( themeDoc, namedLayer, Tag::Name, layer->name );
    appendText( sldDoc, sldLayer, Sld::Name, layer->name );
    appendText( themeDoc, namedLayer, Tag::Title, layer->title );
    appendText( themeDoc, namedLayer, Tag::Active, formatBool( layer->active ) );
    appendText( themeDoc, namedLayer, Tag::Visible, formatBool( layer->visible ) );
    namedLayer.appendChild( extentElement( themeDoc, *layer ) );
    namedLayer.appendChild( sourceElement( themeDoc, layer->source ) );
    namedLayer.appendChild( themeDoc.createElement( Tag::SelectionProperties ) );
    // Layers without fields, such as rasters, get no Table element.
    if ( !layer->fields.isEmpty() )
      namedLayer.appendChild( tableElement( themeDoc, *layer ) );

    QDomElement userStyle = sldDoc.createElement( Sld::UserStyle );
    appendText( sldDoc, userStyle, Sld::Title, QString() );
    QDomNode featureTypeStyle = sldDoc.createElement( Sld::FeatureTypeStyle );
    appendText( sldDoc, featureTypeStyle, Sld::Name, QString() );
    appendText( sldDoc, featureTypeStyle, Sld::SemanticTypeIdentifier, layer->semanticType );

    QDomElement gis = themeDoc.createElement( Tag::GIS );
    // ArcView3 and Geomedia stay empty; only ArcGIS carries the renderer.
    appendText( themeDoc, gis, Tag::ArcView3, QString() );
    QDomNode arcGis = themeDoc.createElement( Tag::ArcGIS );
    ThemeXml::writeRenderer( themeDoc, sldDoc, layer, arcGis, featureTypeStyle );
    gis.appendChild( arcGis );
    appendText( themeDoc, gis, Tag::Geomedia, QString() );
    namedLayer.appendChild( gis );

    userStyle.appendChild( featureTypeStyle );
    sldLayer.appendChild( userStyle );
    themeDoc.documentElement().appendChild( namedLayer );
    sldDoc.documentElement().appendChild( sldLayer );
  }

  //! UTF-8 without byte-order mark, one declaration, indentation 4.
  QByteArray serialized( const QDomDocument &document )
  {
    QByteArray bytes;
    QTextStream stream( &bytes, QIODevice::WriteOnly );
    stream.setCodec( "UTF-8" );
    // Without a byte-order mark the bytes begin directly with the declaration that the stream's
    // codec produces.
    stream.setGenerateByteOrderMark( false );
    document.save( stream, 4, QDomNode::EncodingFromTextStream );
    stream.flush();
    return bytes;
  }
}

std::optional<ThemeXml::ThemeFileBytes> ThemeXml::serializeTheme( const KvplusThema &theme )
{
  try
  {
    QDomDocument themeDoc = newDocument();
    QDomDocument sldDoc = newDocument();

    QDomElement root = rootElement( themeDoc, theme );
    themeDoc.appendChild( root );
    // Stored metadata is deep-copied into the theme document as the root's first child, ahead of
    // every layer.
    if ( theme.metadata && !theme.metadata->documentElement().isNull() )
      root.appendChild( themeDoc.importNode( theme.metadata->documentElement(), true ) );

    QDomElement sldRoot = sldDoc.createElement( Sld::StyledLayerDescriptor );
    setAttribute( sldDoc, sldRoot, Sld::AttrVersion, Sld::VersionValue );
    setAttribute( sldDoc, sldRoot, Sld::AttrXmlns, Sld::SldNamespace );
    setAttribute( sldDoc, sldRoot, Sld::AttrXmlnsOgc, Sld::OgcNamespace );
    setAttribute( sldDoc, sldRoot, Sld::AttrXmlnsXlink, Sld::XlinkNamespace );
    sldDoc.appendChild( sldRoot );

    // Null records are skipped; the layers keep the order of theme.layers in both documents.
    for ( ThemeLayer *layer : theme.layers )
    {
      if ( !layer )
        continue;
      if ( layer->source && layer->source->isWms )
        root.appendChild( wmsNamedLayer( themeDoc, *layer, *static_cast<const WmsSource *>( layer->source ) ) );
      else
        appendDataLayer( themeDoc, sldDoc, layer );
    }

    ThemeFileBytes bytes;
    bytes.xml = serialized( themeDoc );
    // An SLD root without children means there was no data layer; no SLD bytes are then produced,
    // and replaceThemeFiles leaves any existing SLD file untouched.
    if ( sldRoot.hasChildNodes() )
      bytes.sld = serialized( sldDoc );
    return bytes;
  }
  catch ( ... )
  {
    // Any exception gives nullopt, with the theme's path logged; nothing has been handed to a
    // transaction at this point.
    qDebug() << "Fehler beim Schreiben der Themendefinition" << theme.filePath;
    return std::nullopt;
  }
}

void ThemeXml::replaceThemeFiles( const QString &xmlPath, const ThemeFileBytes &bytes, FileTransaction &transaction,
                                  const FileTransaction::Failure &failure )
{
  // Chooses replace or create for each path by whether the file exists now; both go through the
  // caller's transaction.
  const auto replaceOrCreate = [&transaction, &failure]( const QString &path, const QByteArray &content )
  {
    if ( QFileInfo::exists( path ) )
      transaction.replace( path, content, failure );
    else
      transaction.create( path, content, failure );
  };
  replaceOrCreate( xmlPath, bytes.xml );
  // The SLD path is derived from the XML path by sldPathFor and is touched only when SLD bytes
  // exist.
  if ( bytes.sld )
    replaceOrCreate( sldPathFor( xmlPath ), *bytes.sld );
}

bool ThemeXml::writeTheme( const KvplusThema &theme )
{
  const std::optional<ThemeFileBytes> bytes = serializeTheme( theme );
  if ( !bytes )
    return false;
  FileTransaction transaction;
  // No title: the caller tells the user.
  replaceThemeFiles( Platform::localPath( theme.filePath ), *bytes, transaction, FileTransaction::Failure() );
  // The result is the commit's own result.
  return transaction.commit();
}

void ThemeXml::writeRenderer( QDomDocument themeDoc, QDomDocument sldDoc, ThemeLayer *layer, QDomNode &arcGis,
                              QDomNode &featureTypeStyle )
{
  RendererWriter::write( themeDoc, sldDoc, layer, arcGis, featureTypeStyle );
}

// doc is unused; a node that is not an element is left unchanged, which lets callers pass the
// QDomNode returned by createTextElement.
void ThemeXml::setAttribute( QDomDocument doc, QDomNode node, const QString &name, const QString &value )
{
  Q_UNUSED( doc )
  QDomElement element = node.toElement();
  if ( !element.isNull() )
    element.setAttribute( name, xmlSafeText( value ) );
}

QDomNode ThemeXml::createTextElement( QDomDocument doc, const QString &tag, const QString &text )
{
  QDomElement element = doc.createElement( tag );
  element.appendChild( doc.createTextNode( xmlSafeText( text ) ) );
  return element;
}

// The parameter name is set as given; only the value text is made XML-safe.
QDomNode ThemeXml::createCssParameter( QDomDocument doc, const QString &name, const QString &value )
{
  QDomElement element = doc.createElement( ThemeFormat::Sld::CssParameter );
  element.setAttribute( ThemeFormat::Sld::AttrCssName, name );
  element.appendChild( doc.createTextNode( xmlSafeText( value ) ) );
  return element;
}

int ThemeXml::colorToInt( const QColor &color )
{
  return ThemeFormat::colorToInt( color );
}

QString ThemeXml::unitName( QgsUnitTypes::RenderUnit unit )
{
  return ThemeSymbolCodes::encodeUnit( unit );
}

// Both units whose on-screen size depends on the map scale count as map units.
bool ThemeXml::isMapUnit( QgsUnitTypes::RenderUnit unit )
{
  return unit == QgsUnitTypes::RenderMapUnits || unit == QgsUnitTypes::RenderMetersInMapUnits;
}

// A positive finite scale is kept; otherwise the canvas's current scale is used, and 0 when
// neither is usable, which toPoints takes as no conversion.
double ThemeXml::scaleOrCanvasScale( double scale )
{
  if ( scale > 0.0 && std::isfinite( scale ) )
    return scale;
  const QgsMapCanvas *canvas = gSaveInterface ? gSaveInterface->mapCanvas() : nullptr;
  const double canvasScale = canvas ? canvas->scale() : 0.0;
  return canvasScale > 0.0 && std::isfinite( canvasScale ) ? canvasScale : 0.0;
}

// Millimetres convert without a scale; plain map units convert only on a canvas in metres, and
// metres-in-map-units always do; any other unit returns the value unchanged.
double ThemeXml::toPoints( QgsUnitTypes::RenderUnit unit, double value, double scale )
{
  if ( unit == QgsUnitTypes::RenderMillimeters )
    return ThemeSymbolCodes::pointsFromMillimetres( value );
  if ( unit == QgsUnitTypes::RenderMapUnits )
  {
    // Plain map units are metres only on a canvas in metres.
    const QgsMapCanvas *canvas = gSaveInterface ? gSaveInterface->mapCanvas() : nullptr;
    if ( !canvas || canvas->mapUnits() != QgsUnitTypes::DistanceMeters )
      return value;
  }
  else if ( unit != QgsUnitTypes::RenderMetersInMapUnits )
  {
    return value;
  }
  scale = scaleOrCanvasScale( scale );
  // Without a usable scale the value in metres is returned unconverted.
  if ( scale <= 0.0 )
    return value;
  return ThemeSymbolCodes::pointsFromMetres( value, scale );
}

void ThemeXml::removeAllAttributes( QDomNode element )
{
  const QDomNamedNodeMap attributes = element.attributes();
  // Names are gathered first because removing attributes while walking the live named node map
  // would shift its indices.
  QStringList names;
  for ( int i = 0; i < attributes.count(); ++i )
    names << attributes.item( i ).nodeName();
  QDomElement asElement = element.toElement();
  for ( const QString &name : qAsConst( names ) )
    asElement.removeAttribute( name );
}

QString ThemeXml::xmlSafeText( const QString &text )
{
  // XML 1.0: tab, line feed, carriage return, U+0020-U+D7FF, U+E000-U+FFFD and
  // the planes above (as valid surrogate pairs).
  QString safe;
  safe.reserve( text.size() );
  for ( int i = 0; i < text.size(); ++i )
  {
    const QChar c = text.at( i );
    const ushort u = c.unicode();
    // A high surrogate is kept only together with a following low surrogate; a lone surrogate of
    // either kind falls outside both ranges below and is dropped.
    if ( c.isHighSurrogate() && i + 1 < text.size() && text.at( i + 1 ).isLowSurrogate() )
    {
      safe += c;
      safe += text.at( ++i );
      continue;
    }
    if ( u == 0x9 || u == 0xA || u == 0xD || ( u >= 0x20 && u <= 0xD7FF ) || ( u >= 0xE000 && u <= 0xFFFD ) )
      safe += c;
  }
  return safe;
}
