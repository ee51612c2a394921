/*
 * Generates theme XML and theme SLD text from the plain Theme and Layer structs, then encodes them
 * and writes them to disk. A small line builder emits elements indented four spaces per open
 * level. Helpers write each layer's source block by kind, WMS layers in their own layout, and data
 * layers with extent, fields and GIS blocks. themeXml() and themeSld() derive default layer ids
 * from the same index in theme.layers, so the two files name the layers alike, and the SLD skips
 * WMS layers. write() encodes the XML in its declared encoding and writes the SLD beside it only
 * when some layer is not WMS.
 */
#include "ThemeFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFile>
#include <QTextCodec>

namespace
{
  //! Builds indented XML text line by line.
  class Lines
  {
    public:
      // The depth grows after the opening tag is added, so the tag sits at its parent's
      // indentation and its children one level deeper.
      void open( const QString &tag, const QString &attributes = QString() )
      {
        add( QLatin1Char( '<' ) + tag + attributes + QLatin1Char( '>' ) );
        ++mDepth;
      }
      void close( const QString &tag )
      {
        // The depth drops before the closing tag is added so that it lines up with its opening
        // tag; open and close calls must pair up, or every later line is shifted.
        --mDepth;
        add( QStringLiteral( "</" ) + tag + QLatin1Char( '>' ) );
      }
      void text( const QString &tag, const QString &value, const QString &attributes = QString() )
      {
        // Only the value is escaped here; attributes must arrive already escaped, as attr()
        // produces them.
        add( QLatin1Char( '<' ) + tag + attributes + QLatin1Char( '>' ) + ThemeFixture::escaped( value ) + QStringLiteral( "</" )
             + tag + QLatin1Char( '>' ) );
      }
      void empty( const QString &tag, const QString &attributes = QString() )
      {
        add( QLatin1Char( '<' ) + tag + attributes + QStringLiteral( "/>" ) );
      }
      void raw( const QString &xml )
      {
        // An empty snippet adds nothing, not even a blank line; a multi-line snippet is indented
        // only on its first line, because add() prefixes once.
        if ( !xml.isEmpty() )
          add( xml );
      }
      void add( const QString &line )
      {
        // For example, depth 2 prefixes eight spaces.
        mText += QString( mDepth * 4, QLatin1Char( ' ' ) ) + line + QLatin1Char( '\n' );
      }
      QString result() const { return mText; }

    private:
      QString mText;
      int mDepth = 0;
  };

  QString attr( const QString &name, const QString &value )
  {
    // The leading space lets attributes be concatenated straight after a tag name: attr("EPSG",
    // "25832") gives ` EPSG="25832"`.
    return QLatin1Char( ' ' ) + name + QStringLiteral( "=\"" ) + ThemeFixture::escaped( value ) + QLatin1Char( '"' );
  }

  QString layerIdOf( const ThemeFixture::Layer &layer, int index )
  {
    if ( !layer.id.isEmpty() )
      return layer.id;
    // The index is zero-based, so the number is one-based and padded to at least three digits:
    // index 0 gives "L001" and index 11 gives "L012".
    return QStringLiteral( "L%1" ).arg( index + 1, 3, 10, QLatin1Char( '0' ) );
  }

  QString declaration( const QString &encoding )
  {
    // The encoding name is inserted as it stands, so the declaration still names an encoding that
    // themeXmlBytes() cannot find and replaces with its fallback.
    return QStringLiteral( "<?xml version=\"1.0\" encoding=\"%1\"?>\n" ).arg( encoding );
  }

  void writeSource( Lines &lines, const ThemeFixture::Layer &layer )
  {
    using Layer = ThemeFixture::Layer;
    // NoSource yields a self-closing Source element with no Definition at all.
    if ( layer.kind == Layer::NoSource )
    {
      lines.empty( QStringLiteral( "Source" ) );
      return;
    }
    lines.open( QStringLiteral( "Source" ) );
    lines.text( QStringLiteral( "Definition" ), layer.definition );
    switch ( layer.kind )
    {
      case Layer::Shape:
        lines.open( QStringLiteral( "Shape" ) );
        lines.text( QStringLiteral( "Dir" ), layer.dir );
        lines.text( QStringLiteral( "File" ), layer.file );
        lines.close( QStringLiteral( "Shape" ) );
        break;
      case Layer::Gdb:
        lines.open( QStringLiteral( "PGdbFClass" ) );
        lines.text( QStringLiteral( "Dir" ), layer.dir );
        lines.text( QStringLiteral( "File" ), layer.file );
        lines.text( QStringLiteral( "ItemName" ), layer.itemName );
        lines.text( QStringLiteral( "ItemType" ), layer.itemType );
        lines.text( QStringLiteral( "DataSetName" ), layer.dataSetName );
        lines.text( QStringLiteral( "FeatureType" ), layer.featureType );
        lines.close( QStringLiteral( "PGdbFClass" ) );
        break;
      case Layer::Database:
        // DirectConnect is always written as "True" for database sources.
        lines.open( QStringLiteral( "Database" ), attr( QStringLiteral( "DirectConnect" ), QStringLiteral( "True" ) ) );
        lines.text( QStringLiteral( "Type" ), layer.dbms );
        // Connection carries a fixed Authentication attribute and an empty Version attribute.
        lines.text( QStringLiteral( "Connection" ), layer.connection,
                    attr( QStringLiteral( "Authentication" ), QStringLiteral( "DBMS" ) ) + attr( QStringLiteral( "Version" ), QString() ) );
        lines.text( QStringLiteral( "Tables" ), layer.tables );
        lines.text( QStringLiteral( "Geometry" ), layer.geometry );
        lines.text( QStringLiteral( "SQL" ), layer.sql );
        lines.text( QStringLiteral( "OIDFields" ), layer.oidFields );
        lines.close( QStringLiteral( "Database" ) );
        break;
      case Layer::Image:
        lines.open( QStringLiteral( "Image" ) );
        lines.text( QStringLiteral( "Dir" ), layer.dir );
        lines.text( QStringLiteral( "File" ), layer.file );
        lines.text( QStringLiteral( "ColorDepth" ), layer.colorDepth );
        // TransparentColor is left out entirely when empty, whereas the other fields are written
        // even when empty.
        if ( !layer.transparentColor.isEmpty() )
          lines.text( QStringLiteral( "TransparentColor" ), layer.transparentColor );
        lines.close( QStringLiteral( "Image" ) );
        break;
      case Layer::ImageCatalog:
        lines.open( QStringLiteral( "imgcat" ) );
        lines.text( QStringLiteral( "Dir" ), layer.dir );
        // The catalogue file goes into a "catalog" element rather than "File", and the field name
        // into "field".
        lines.text( QStringLiteral( "catalog" ), layer.file );
        lines.text( QStringLiteral( "field" ), layer.catalogField );
        lines.text( QStringLiteral( "ColorDepth" ), layer.colorDepth );
        lines.close( QStringLiteral( "imgcat" ) );
        break;
      // themeXml() routes WMS layers to writeWmsLayer(), so here they would get only the
      // Definition; NoSource has already returned above.
      case Layer::Wms:
      case Layer::NoSource:
        break;
    }
    lines.close( QStringLiteral( "Source" ) );
  }

  void writeWmsLayer( Lines &lines, const ThemeFixture::Layer &layer )
  {
    lines.open( QStringLiteral( "NamedLayer" ), attr( QStringLiteral( "WMS" ), QStringLiteral( "true" ) ) );
    QString credentials;
    // The password is written only together with a user; a password without a user is dropped.
    if ( !layer.user.isEmpty() )
      credentials = attr( QStringLiteral( "User" ), layer.user ) + attr( QStringLiteral( "Password" ), layer.password );
    lines.text( QStringLiteral( "MapUrl" ), layer.url, credentials );
    lines.text( QStringLiteral( "SRS" ), layer.srs );
    lines.text( QStringLiteral( "Format" ), layer.format );
    lines.text( QStringLiteral( "Title" ), layer.title );
    lines.open( QStringLiteral( "Layers" ), attr( QStringLiteral( "ListAllLayers" ), QStringLiteral( "false" ) ) );
    for ( int i = 0; i < layer.wmsLayers.size(); ++i )
    {
      QString attributes = attr( QStringLiteral( "Name" ), layer.wmsLayers.at( i ) );
      // When tocPaths is shorter than wmsLayers, the later Layer elements get no TOCPath, and
      // surplus tocPaths entries are ignored.
      if ( i < layer.tocPaths.size() )
        attributes += attr( QStringLiteral( "TOCPath" ), layer.tocPaths.at( i ) );
      lines.empty( QStringLiteral( "Layer" ), attributes );
    }
    lines.close( QStringLiteral( "Layers" ) );
    lines.raw( layer.extraXml );
    lines.close( QStringLiteral( "NamedLayer" ) );
  }

  void writeDataLayer( Lines &lines, const ThemeFixture::Layer &layer, int index )
  {
    lines.open( QStringLiteral( "NamedLayer" ) );
    // This flag and the test below pick one of two positions, so Source is written exactly once.
    if ( layer.sourceBeforeName )
      writeSource( lines, layer );
    // The same id rule as in themeSld() is used, so a layer's Name matches between the theme XML
    // and the SLD.
    lines.text( QStringLiteral( "Name" ), layerIdOf( layer, index ) );
    lines.text( QStringLiteral( "Title" ), layer.title );
    lines.text( QStringLiteral( "Active" ), layer.active ? QStringLiteral( "True" ) : QStringLiteral( "False" ) );
    lines.text( QStringLiteral( "Visible" ), layer.visible ? QStringLiteral( "True" ) : QStringLiteral( "False" ) );
    lines.open( QStringLiteral( "Extent" ), attr( QStringLiteral( "EPSG" ), layer.epsg ) );
    lines.empty( QStringLiteral( "LowerLeft" ), attr( QStringLiteral( "Xmin" ), layer.xmin ) + attr( QStringLiteral( "Ymin" ), layer.ymin ) );
    lines.empty( QStringLiteral( "UpperRight" ), attr( QStringLiteral( "Xmax" ), layer.xmax ) + attr( QStringLiteral( "Ymax" ), layer.ymax ) );
    lines.close( QStringLiteral( "Extent" ) );
    if ( !layer.sourceBeforeName )
      writeSource( lines, layer );
    lines.empty( QStringLiteral( "SelectionProperties" ) );
    // Without fields the whole Table block is left out.
    if ( !layer.fields.isEmpty() )
    {
      lines.open( QStringLiteral( "Table" ) );
      lines.open( QStringLiteral( "Fields" ) );
      for ( const ThemeFixture::Field &field : layer.fields )
      {
        lines.empty( QStringLiteral( "Field" ), attr( QStringLiteral( "Name" ), field.name )
                     + attr( QStringLiteral( "Visible" ), field.visible ? QStringLiteral( "True" ) : QStringLiteral( "False" ) )
                     + attr( QStringLiteral( "Type" ), field.type ) + attr( QStringLiteral( "Alias" ), field.alias ) );
      }
      lines.close( QStringLiteral( "Fields" ) );
      lines.close( QStringLiteral( "Table" ) );
    }
    // Extra XML lands after SelectionProperties and Table and before GIS.
    lines.raw( layer.extraXml );
    lines.open( QStringLiteral( "GIS" ) );
    lines.text( QStringLiteral( "ArcView3" ), QString() );
    // Without raw ArcGIS XML the element is written self-closing.
    if ( layer.arcGisXml.isEmpty() )
    {
      lines.empty( QStringLiteral( "ArcGIS" ) );
    }
    else
    {
      lines.open( QStringLiteral( "ArcGIS" ) );
      lines.raw( layer.arcGisXml );
      lines.close( QStringLiteral( "ArcGIS" ) );
    }
    lines.text( QStringLiteral( "Geomedia" ), QString() );
    lines.close( QStringLiteral( "GIS" ) );
    lines.close( QStringLiteral( "NamedLayer" ) );
  }

  QString joined( const ThemeFixture::Theme &theme, bool treePath )
  {
    // With treePath the result joins fachbereich, each folder and the theme name with backslashes,
    // e.g. "Umwelt", {"A"}, "Thema" gives "Umwelt\A\Thema".
    QString result = treePath ? theme.fachbereich + QLatin1Char( '\\' ) : QString();
    if ( treePath )
    {
      for ( const QString &folder : theme.folders )
        result += folder + QLatin1Char( '\\' );
      return result + theme.name;
    }
    // Without treePath the positions come first and then the position, e.g. {1, 4} and 2 give
    // "1\4\2"; with no positions the result is just "2".
    for ( int position : theme.positions )
      result += QString::number( position ) + QLatin1Char( '\\' );
    return result + QString::number( theme.position );
  }
}

ThemeFixture::Layer ThemeFixture::shapeLayer( const QString &semanticType, const QString &file )
{
  Layer layer;
  layer.kind = Layer::Shape;
  layer.semanticType = semanticType;
  layer.dir = QStringLiteral( "\\\\srv\\geo\\shapes" );
  layer.file = file;
  layer.title = file;
  return layer;
}

ThemeFixture::Layer ThemeFixture::gdbLayer( const QString &semanticType, const QString &itemName )
{
  Layer layer;
  layer.kind = Layer::Gdb;
  layer.semanticType = semanticType;
  layer.dir = QStringLiteral( "\\\\srv\\geo\\gdb" );
  layer.file = QStringLiteral( "daten.gdb" );
  layer.itemName = itemName;
  layer.title = itemName;
  return layer;
}

ThemeFixture::Layer ThemeFixture::databaseLayer( const QString &semanticType, const QString &table )
{
  Layer layer;
  layer.kind = Layer::Database;
  layer.semanticType = semanticType;
  layer.connection = QStringLiteral( "geo/geheim@dbhost,5432/geodaten" );
  layer.tables = table;
  layer.sql = QStringLiteral( "select * from " ) + table;
  layer.title = table;
  return layer;
}

ThemeFixture::Layer ThemeFixture::imageLayer( const QString &file )
{
  Layer layer;
  layer.kind = Layer::Image;
  layer.semanticType = QStringLiteral( "generic:raster" );
  layer.dir = QStringLiteral( "\\\\srv\\geo\\raster" );
  layer.file = file;
  layer.title = file;
  return layer;
}

ThemeFixture::Layer ThemeFixture::imageCatalogLayer( const QString &file )
{
  Layer layer = imageLayer( file );
  layer.kind = Layer::ImageCatalog;
  layer.catalogField = QStringLiteral( "location" );
  return layer;
}

ThemeFixture::Layer ThemeFixture::wmsLayer( const QString &url, const QStringList &layers, const QString &user,
                                            const QString &password )
{
  Layer layer;
  layer.kind = Layer::Wms;
  layer.url = url;
  layer.wmsLayers = layers;
  layer.user = user;
  layer.password = password;
  layer.title = QStringLiteral( "Karte" );
  return layer;
}

QString ThemeFixture::escaped( const QString &text )
{
  // toHtmlEscaped() covers &, <, > and the double quote, which is enough for both text and
  // double-quoted attributes.
  QString result = text.toHtmlEscaped();
  // A literal newline inside an attribute would be normalised to a space by an XML parser; the
  // character reference keeps it.
  result.replace( QLatin1String( "\n" ), QLatin1String( "&#10;" ) );
  return result;
}

bool ThemeFixture::hasSld( const Theme &theme )
{
  for ( const Layer &layer : theme.layers )
  {
    // This returns at the first non-WMS layer; an empty layer list gives false.
    if ( layer.kind != Layer::Wms )
      return true;
  }
  return false;
}

QString ThemeFixture::themeXml( const Theme &theme )
{
  // Override texts are used whenever they are non-null, so an empty but non-null treePathText
  // writes an empty TreePath.
  QString attributes = attr( QStringLiteral( "Language" ), QStringLiteral( "DE" ) ) + attr( QStringLiteral( "GIS_Name" ), QStringLiteral( "QGIS" ) )
                       + attr( QStringLiteral( "Version" ), QStringLiteral( "3.22.16-Białowieża" ) ) + attr( QStringLiteral( "KVPlus" ), QStringLiteral( "1.1" ) )
                       + attr( QStringLiteral( "Name" ), theme.name ) + attr( QStringLiteral( "Fachbereich" ), theme.fachbereich )
                       + attr( QStringLiteral( "TreePath" ), theme.treePathText.isNull() ? joined( theme, true ) : theme.treePathText );
  if ( !theme.omitPosition )
    attributes += attr( QStringLiteral( "Position" ), theme.positionText.isNull() ? joined( theme, false ) : theme.positionText );
  attributes += attr( QStringLiteral( "Layer" ), theme.isLayer ? QStringLiteral( "True" ) : QStringLiteral( "False" ) );
  attributes += attr( QStringLiteral( "Group" ), theme.isGroup ? QStringLiteral( "True" ) : QStringLiteral( "False" ) );
  // GroupTitle is written only for groups, even when groupTitle is set.
  if ( theme.isGroup )
    attributes += attr( QStringLiteral( "GroupTitle" ), theme.groupTitle );
  if ( !theme.rootWms.isNull() )
    attributes += attr( QStringLiteral( "WMS" ), theme.rootWms );
  attributes += attr( QStringLiteral( "Date" ), QStringLiteral( "16/12/2026 1:5:09 pm" ) );

  Lines lines;
  // LayerGroup is self-closing only when there are neither layers nor metadata.
  if ( theme.layers.isEmpty() && theme.metadataXml.isEmpty() )
  {
    lines.empty( QStringLiteral( "LayerGroup" ), attributes );
  }
  else
  {
    lines.open( QStringLiteral( "LayerGroup" ), attributes );
    lines.raw( theme.metadataXml );
    for ( int i = 0; i < theme.layers.size(); ++i )
    {
      // The index counts WMS layers too, so with a WMS layer at 0 and a shape layer at 1 the shape
      // layer's default id is "L002".
      if ( theme.layers.at( i ).kind == Layer::Wms )
        writeWmsLayer( lines, theme.layers.at( i ) );
      else
        writeDataLayer( lines, theme.layers.at( i ), i );
    }
    lines.close( QStringLiteral( "LayerGroup" ) );
  }
  return declaration( theme.encoding ) + lines.result();
}

QString ThemeFixture::themeSld( const Theme &theme )
{
  Lines lines;
  lines.open( QStringLiteral( "StyledLayerDescriptor" ),
              attr( QStringLiteral( "version" ), QStringLiteral( "1.0.0" ) ) + attr( QStringLiteral( "xmlns" ), QStringLiteral( "http://www.opengis.net/sld" ) )
              + attr( QStringLiteral( "xmlns:ogc" ), QStringLiteral( "http://www.opengis.net/ogc" ) )
              + attr( QStringLiteral( "xmlns:xlink" ), QStringLiteral( "http://www.w3.org/1999/xlink" ) ) );
  // The loop uses the same indices as themeXml(), so skipping WMS layers keeps the default ids
  // aligned.
  for ( int i = 0; i < theme.layers.size(); ++i )
  {
    const Layer &layer = theme.layers.at( i );
    if ( layer.kind == Layer::Wms )
      continue;
    // The empty xmlns attribute is written on each NamedLayer.
    lines.open( QStringLiteral( "NamedLayer" ), attr( QStringLiteral( "xmlns" ), QString() ) );
    lines.text( QStringLiteral( "Name" ), layerIdOf( layer, i ) );
    lines.open( QStringLiteral( "UserStyle" ) );
    lines.text( QStringLiteral( "Title" ), QString() );
    lines.open( QStringLiteral( "FeatureTypeStyle" ) );
    lines.text( QStringLiteral( "Name" ), QString() );
    lines.text( QStringLiteral( "SemanticTypeIdentifier" ), layer.semanticType );
    lines.raw( layer.sldRulesXml );
    lines.close( QStringLiteral( "FeatureTypeStyle" ) );
    lines.close( QStringLiteral( "UserStyle" ) );
    lines.close( QStringLiteral( "NamedLayer" ) );
  }
  lines.close( QStringLiteral( "StyledLayerDescriptor" ) );
  return declaration( QStringLiteral( "UTF-8" ) ) + lines.result();
}

QByteArray ThemeFixture::themeXmlBytes( const Theme &theme )
{
  const QString text = themeXml( theme );
  // codecForName returns null for names Qt does not know; the fallback changes only the bytes, not
  // the declaration written by themeXml().
  QTextCodec *codec = QTextCodec::codecForName( theme.encoding.toLatin1() );
  if ( !codec )
    codec = QTextCodec::codecForName( "windows-1252" );
  return codec->fromUnicode( text );
}

bool ThemeFixture::writeFile( const QString &path, const QByteArray &content )
{
  QDir().mkpath( QFileInfo( path ).absolutePath() );
  QFile file( path );
  if ( !file.open( QIODevice::WriteOnly | QIODevice::Truncate ) )
    return false;
  // A short write counts as a failure.
  return file.write( content ) == content.size();
}

QString ThemeFixture::write( const QString &directory, const QString &fileName, const Theme &theme )
{
  const QString xmlPath = QDir( directory ).filePath( fileName );
  // The XML is written first, so if the SLD write below fails, the XML remains on disk while an
  // empty string is returned.
  if ( !writeFile( xmlPath, themeXmlBytes( theme ) ) )
    return QString();
  if ( theme.writeSld && hasSld( theme ) )
  {
    // The file name's own suffix ".xml" becomes ".sld".
    QString sldPath = xmlPath;
    // The comparison ignores case, so "TH_A.XML" becomes "TH_A.sld", while other suffixes are
    // kept: "th_a.txt" becomes "th_a.txt.sld".
    if ( sldPath.endsWith( QLatin1String( ".xml" ), Qt::CaseInsensitive ) )
      sldPath.chop( 4 );
    sldPath += QLatin1String( ".sld" );
    // The SLD is always UTF-8, matching the declaration that themeSld() writes.
    if ( !writeFile( sldPath, themeSld( theme ).toUtf8() ) )
      return QString();
  }
  return xmlPath;
}
