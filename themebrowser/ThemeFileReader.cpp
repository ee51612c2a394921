#include "ThemeFileReader.h"

#include "DatabaseSource.h"
#include "GdbSource.h"
#include "ImageCatalogSource.h"
#include "ImageSource.h"
#include "ModuleState.h"
#include "ShapeSource.h"
#include "ThemeFormat.h"
#include "ThemeLayer.h"
#include "UserMessage.h"
#include "WmsSource.h"

#include <QFile>
#include <QXmlStreamReader>

#include <memory>

using namespace ThemeFormat;

namespace
{
  QString attribute( const QXmlStreamReader &reader, QLatin1String name )
  {
    return reader.attributes().value( name ).toString();
  }

  QString openErrorText( const QString &path, const QFile &file )
  {
    return QStringLiteral( "Fehler beim Lesen der Datei " ) + path + QStringLiteral( ": " ) + file.errorString();
  }

  ThemeSource *plainSource()
  {
    return new ThemeSource();
  }
}

bool ThemeFileReader::readThemeFile( const QString &path, QList<KvplusThema> &themes )
{
  QFile file( path );
  if ( !file.open( QIODevice::ReadOnly ) )
  {
    UserMessage::critical( nullptr, messageTitle(), openErrorText( path, file ) );
    return false;
  }
  const QByteArray data = file.readAll();
  file.close();

  // A theme's SLD is read once for all its layers; a new theme reads it afresh.
  mSldPath.clear();

  QXmlStreamReader reader;
  setReaderData( reader, data );

  KvplusThema current;
  bool hasCurrent = false;
  bool wmsSwitch = false;
  while ( !reader.atEnd() )
  {
    reader.readNext();
    if ( reader.isStartElement() )
    {
      if ( isNamed( reader, Tag::LayerGroup ) )
      {
        current = KvplusThema();
        hasCurrent = true;
        wmsSwitch = false;
        current.filePath = path;
        current.name = attribute( reader, Attr::Name );
        const TreePathParts treePath = splitTreePath( attribute( reader, Attr::TreePath ) );
        if ( treePath.valid )
        {
          current.fachbereich = treePath.fachbereich;
          current.name = treePath.name;
          current.folders = treePath.folders;
          splitPosition( attribute( reader, Attr::Position ), current.positions, current.position );
        }
        current.isLayer = isTrue( attribute( reader, Attr::Layer ) );
        if ( current.isLayer )
        {
          current.isWms = isTrue( attribute( reader, Attr::WMS ) );
          wmsSwitch = current.isWms;
        }
        current.isGroup = isTrue( attribute( reader, Attr::Group ) );
        if ( current.isGroup )
          current.groupTitle = attribute( reader, Attr::GroupTitle );
      }
      else if ( hasCurrent && isNamed( reader, Tag::NamedLayer ) )
      {
        wmsSwitch = isTrue( attribute( reader, Attr::WMS ) );
        current.isWms = wmsSwitch;
        if ( !wmsSwitch )
          current.layers.append( readNamedLayer( reader, path ) );
      }
      else if ( hasCurrent && wmsSwitch && isNamed( reader, Tag::MapUrl ) )
      {
        ThemeLayer *layer = new ThemeLayer();
        layer->source = readLayerSource( reader );
        current.layers.append( layer );
      }
    }
    else if ( reader.isEndElement() && hasCurrent && isNamed( reader, Tag::LayerGroup ) )
    {
      themes.append( current );
      current = KvplusThema();
      hasCurrent = false;
    }
  }

  if ( reader.hasError() )
  {
    UserMessage::critical( nullptr, messageTitle(), ThemeFormat::parseErrorText( reader, path ) );
    // The unfinished theme is dropped, and with it its records.
    for ( ThemeLayer *layer : qAsConst( current.layers ) )
    {
      if ( layer )
        delete layer->source;
      delete layer;
    }
  }
  return true;
}

ThemeLayer *ThemeFileReader::readNamedLayer( QXmlStreamReader &reader, const QString &themeXmlPath )
{
  ThemeLayer *layer = new ThemeLayer();
  try
  {
    while ( !reader.atEnd() )
    {
      reader.readNext();
      if ( reader.isEndElement() && isNamed( reader, Tag::NamedLayer ) )
        break;
      if ( !reader.isStartElement() )
        continue;
      // The styles below GIS are the loader's.
      if ( isNamed( reader, Tag::GIS ) )
        break;

      bool ok = false;
      if ( isNamed( reader, Tag::Extent ) )
      {
        layer->crs = attribute( reader, Attr::EPSG );
      }
      else if ( isNamed( reader, Tag::LowerLeft ) )
      {
        const double x = attribute( reader, Attr::Xmin ).toDouble( &ok );
        if ( ok )
          layer->extent.setXMinimum( x );
        const double y = attribute( reader, Attr::Ymin ).toDouble( &ok );
        if ( ok )
          layer->extent.setYMinimum( y );
      }
      else if ( isNamed( reader, Tag::UpperRight ) )
      {
        const double x = attribute( reader, Attr::Xmax ).toDouble( &ok );
        if ( ok )
          layer->extent.setXMaximum( x );
        const double y = attribute( reader, Attr::Ymax ).toDouble( &ok );
        if ( ok )
          layer->extent.setYMaximum( y );
      }
      else if ( isNamed( reader, Tag::Name ) )
      {
        layer->name = reader.readElementText();
      }
      else if ( isNamed( reader, Tag::Source ) )
      {
        layer->semanticType = readSldSemanticType( sldPathFor( themeXmlPath ), layer->name );
        layer->source = readLayerSource( reader );
      }
      else if ( isNamed( reader, Tag::Relationship ) )
      {
        skipRelationship( reader );
      }
      else if ( isNamed( reader, Tag::Title ) )
      {
        layer->title = reader.readElementText();
      }
      else if ( isNamed( reader, Tag::Active ) )
      {
        layer->active = isTrue( reader.readElementText() );
      }
      else if ( isNamed( reader, Tag::Visible ) )
      {
        layer->visible = isTrue( reader.readElementText() );
      }
      else if ( isNamed( reader, Tag::Field ) )
      {
        FieldInfo field;
        field.alias = attribute( reader, Attr::Alias );
        field.visible = isTrue( attribute( reader, Attr::Visible ) );
        layer->fields.insert( attribute( reader, Attr::Name ), field );
      }
    }
  }
  catch ( ... )
  {
  }
  return layer;
}

ThemeSource *ThemeFileReader::readLayerSource( QXmlStreamReader &reader )
{
  std::unique_ptr<ThemeSource> current;
  QString definition;

  if ( isNamed( reader, Tag::MapUrl ) )
  {
    auto wms = std::make_unique<WmsSource>();
    wms->user = attribute( reader, Attr::User );
    wms->password = attribute( reader, Attr::Password );
    wms->url = reader.readElementText().trimmed();
    current = std::move( wms );
  }

  while ( !reader.atEnd() )
  {
    reader.readNext();
    if ( reader.isEndElement() )
    {
      if ( isNamed( reader, Tag::Source ) )
      {
        if ( !current )
          return plainSource();
        current->definition = definition.trimmed();
        return current.release();
      }
      if ( isNamed( reader, Tag::NamedLayer ) || isNamed( reader, Tag::LayerGroup ) )
        return current.release();
      continue;
    }
    if ( !reader.isStartElement() )
      continue;

    ThemeSource *source = current.get();
    if ( isNamed( reader, Tag::Image ) )
      current = std::make_unique<ImageSource>();
    else if ( isNamed( reader, Tag::ImgCat ) )
      current = std::make_unique<ImageCatalogSource>();
    else if ( isNamed( reader, Tag::Shape ) )
      current = std::make_unique<ShapeSource>();
    else if ( isNamed( reader, Tag::Database ) )
      current = std::make_unique<DatabaseSource>();
    else if ( isNamed( reader, Tag::PGdbFClass ) )
      current = std::make_unique<GdbSource>();
    else if ( isNamed( reader, Tag::Definition ) )
      definition = reader.readElementText();
    else if ( !source )
      continue;
    else if ( isNamed( reader, Tag::Dir ) )
      source->dir = reader.readElementText().replace( QLatin1Char( '\\' ), QLatin1Char( '/' ) );
    else if ( isNamed( reader, Tag::File ) || isNamed( reader, Tag::Catalog ) )
      source->file = reader.readElementText();
    else if ( source->isImage && isNamed( reader, Tag::ColorDepth ) )
    {
      bool ok = false;
      const int depth = reader.readElementText().toInt( &ok );
      if ( ok )
        static_cast<ImageSource *>( source )->colorDepth = depth;
    }
    else if ( source->isImage && !source->isImageCatalog && isNamed( reader, Tag::TransparentColor ) )
      static_cast<ImageSource *>( source )->transparentColor = reader.readElementText();
    else if ( source->isImageCatalog && isNamed( reader, Tag::CatalogField ) )
      static_cast<ImageCatalogSource *>( source )->catalogField = reader.readElementText();
    else if ( source->isDatabase )
    {
      DatabaseSource *database = static_cast<DatabaseSource *>( source );
      if ( isNamed( reader, Tag::Type ) )
        database->dbms = reader.readElementText();
      else if ( isNamed( reader, Tag::Connection ) )
        database->connection = reader.readElementText();
      else if ( isNamed( reader, Tag::Geometry ) )
        database->geometry = reader.readElementText();
      else if ( isNamed( reader, Tag::Tables ) )
        database->tables = reader.readElementText().split( QLatin1Char( ',' ) ).toVector();
      else if ( isNamed( reader, Tag::SQL ) )
        database->sql = reader.readElementText();
      else if ( isNamed( reader, Tag::OIDFields ) )
        database->oidFields = reader.readElementText();
    }
    else if ( source->isGdb )
    {
      GdbSource *gdb = static_cast<GdbSource *>( source );
      if ( isNamed( reader, Tag::ItemName ) )
        gdb->itemName = reader.readElementText();
      else if ( isNamed( reader, Tag::ItemType ) )
        gdb->itemType = reader.readElementText();
      else if ( isNamed( reader, Tag::DataSetName ) )
        gdb->dataSetName = reader.readElementText();
    }
    else if ( source->isWms )
    {
      WmsSource *wms = static_cast<WmsSource *>( source );
      if ( isNamed( reader, Tag::SRS ) )
        wms->crs = reader.readElementText();
      else if ( isNamed( reader, Tag::Title ) )
        wms->title = reader.readElementText();
      else if ( isNamed( reader, Tag::Format ) )
        wms->format = reader.readElementText();
      else if ( isNamed( reader, Tag::Layer ) )
      {
        wms->layers += QLatin1Char( ',' ) + attribute( reader, Attr::Name );
        wms->tocPath += QLatin1Char( ',' ) + attribute( reader, Attr::TOCPath );
      }
    }
  }
  // A parse error or the end of the document.
  return plainSource();
}

void ThemeFileReader::skipRelationship( QXmlStreamReader &reader )
{
  reader.skipCurrentElement();
}

QString ThemeFileReader::readSldSemanticType( const QString &sldPath, const QString &layerId )
{
  try
  {
    if ( sldPath != mSldPath )
      loadSld( sldPath );
    const auto found = mSemanticTypes.constFind( layerId );
    if ( found != mSemanticTypes.constEnd() )
      return found.value();
    if ( !mSldError.isEmpty() )
      UserMessage::critical( nullptr, messageTitle(), mSldError );
  }
  catch ( ... )
  {
    UserMessage::critical( nullptr, messageTitle(), QStringLiteral( "Es ist ein Fehler beim Laden der SLD aufgetreten" ) );
  }
  return QString();
}

void ThemeFileReader::loadSld( const QString &sldPath )
{
  mSldPath = sldPath;
  mSemanticTypes.clear();
  mSldError.clear();

  QFile file( sldPath );
  if ( !file.open( QIODevice::ReadOnly ) )
  {
    mSldError = openErrorText( sldPath, file );
    return;
  }
  QXmlStreamReader reader;
  setReaderData( reader, file.readAll() );

  bool previousWasNamedLayer = false;
  QString currentLayerId;
  bool hasLayerId = false;
  while ( !reader.atEnd() )
  {
    reader.readNext();
    if ( !reader.isStartElement() )
      continue;
    // A text cut short by a parse error is no value.
    if ( previousWasNamedLayer && isNamed( reader, Sld::Name ) )
    {
      currentLayerId = reader.readElementText();
      hasLayerId = !reader.hasError();
    }
    else if ( hasLayerId && isNamed( reader, Sld::SemanticTypeIdentifier ) )
    {
      const QString semanticType = reader.readElementText();
      if ( !reader.hasError() && !mSemanticTypes.contains( currentLayerId ) )
        mSemanticTypes.insert( currentLayerId, semanticType );
    }
    previousWasNamedLayer = isNamed( reader, Sld::NamedLayer );
  }
  if ( reader.hasError() )
    mSldError = ThemeFormat::parseErrorText( reader, sldPath );
}
