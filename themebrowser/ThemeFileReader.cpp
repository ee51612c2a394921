/*
 * Turns theme XML bytes into KvplusThema records. readThemeFile and readThemeBytes first try a
 * reduced copy from ThemeXmlReduction and fall back to the bytes as they stand, both going through
 * readThemes. readThemes walks the document with one stream reader: a theme opens at a LayerGroup
 * start and is kept only at its end, and NamedLayer and MapUrl starts hand the same reader to
 * readNamedLayer or readLayerSource, which consume tokens up to their own end. Each layer's Source
 * asks readSldSemanticType, whose SLD state lives in members across calls: openSld resets it for a
 * new path and scanSldFor continues from where the last lookup stopped.
 */
#include "ThemeFileReader.h"

#include "DatabaseSource.h"
#include "ElementNameTable.h"
#include "GdbSource.h"
#include "ImageCatalogSource.h"
#include "ImageSource.h"
#include "ModuleState.h"
#include "ShapeSource.h"
#include "SldSemanticTypeScan.h"
#include "ThemeFormat.h"
#include "ThemeLayer.h"
#include "ThemeRecords.h"
#include "ThemeXmlReduction.h"
#include "UserMessage.h"
#include "WmsSource.h"

#include <QFile>

using namespace ThemeFormat;

namespace
{
  //! The elements the tree reads, in the order of elementNames().
  enum Element
  {
    // The values index elementNames(), so both lists must keep the same order; a new element needs
    // an entry in each at the same place.
    LayerGroup,
    NamedLayer,
    MapUrl,
    GIS,
    Extent,
    LowerLeft,
    UpperRight,
    Name,
    Source,
    Relationship,
    Title,
    Active,
    Visible,
    //! "Field" of a layer, and "field" of an image catalogue.
    Field,
    Image,
    ImgCat,
    Shape,
    Database,
    PGdbFClass,
    Definition,
    Dir,
    File,
    Catalog,
    ColorDepth,
    TransparentColor,
    Type,
    Connection,
    Geometry,
    Tables,
    SQL,
    OIDFields,
    ItemName,
    ItemType,
    DataSetName,
    SRS,
    Format,
    Layer,
  };

  const ElementNameTable &elementNames()
  {
    // Built on first use and shared by every reader, because the table does not change.
    static const ElementNameTable sNames {
      Tag::LayerGroup, Tag::NamedLayer, Tag::MapUrl, Tag::GIS, Tag::Extent, Tag::LowerLeft, Tag::UpperRight, Tag::Name,
      Tag::Source, Tag::Relationship, Tag::Title, Tag::Active, Tag::Visible, Tag::Field, Tag::Image, Tag::ImgCat,
      Tag::Shape, Tag::Database, Tag::PGdbFClass, Tag::Definition, Tag::Dir, Tag::File, Tag::Catalog, Tag::ColorDepth,
      Tag::TransparentColor, Tag::Type, Tag::Connection, Tag::Geometry, Tag::Tables, Tag::SQL, Tag::OIDFields,
      Tag::ItemName, Tag::ItemType, Tag::DataSetName, Tag::SRS, Tag::Format, Tag::Layer };
    return sNames;
  }

  //! The element the reader stands on, its name compared once without regard to case; -1 for others.
  int elementOf( const QXmlStreamReader &reader )
  {
    // The switch statements compare this index with Element values; -1 matches no case and falls
    // to default.
    return elementNames().indexOf( reader.name() );
  }

  // Indexes the table in sldElementOf, in the same order.
  enum SldElement
  {
    SldNamedLayer,
    SldName,
    SldSemanticTypeIdentifier,
  };

  int sldElementOf( const QXmlStreamReader &reader )
  {
    static const ElementNameTable sNames { Sld::NamedLayer, Sld::Name, Sld::SemanticTypeIdentifier };
    return sNames.indexOf( reader.name() );
  }

  // Only the word "true" in any case counts, so "TRUE" gives true while "1" or an empty attribute
  // gives false.
  bool isTrueValue( QStringRef text )
  {
    return text.compare( QLatin1String( "true" ), Qt::CaseInsensitive ) == 0;
  }

  // The text is shown to the user as it stands, followed by the device's own error description.
  QString openErrorText( const QString &path, const QFile &file )
  {
    return QStringLiteral( "Fehler beim Lesen der Datei " ) + path + QStringLiteral( ": " ) + file.errorString();
  }

  //! The whole file at \a path; false with \a error set when it cannot be opened.
  bool readWholeFile( const QString &path, QByteArray &data, QString &error )
  {
    // The file closes when this object leaves scope, so the bytes are already in data on return.
    QFile file( path );
    // Read at once into the array: no buffer of the device in between.
    if ( !file.open( QIODevice::ReadOnly | QIODevice::Unbuffered ) )
    {
      error = openErrorText( path, file );
      return false;
    }
    data = file.readAll();
    return true;
  }

  // Fills the theme from the LayerGroup start tag's attributes; the caller has already reset the
  // theme and wmsSwitch.
  void readLayerGroup( const QXmlStreamReader &reader, const QString &path, KvplusThema &theme, bool &wmsSwitch )
  {
    const QXmlStreamAttributes attributes = reader.attributes();
    theme.filePath = path;
    theme.name = attributes.value( Attr::Name ).toString();
    // A valid tree path supersedes the plain name attribute, and only then are department, folders
    // and position taken.
    const TreePathParts treePath = splitTreePath( attributes.value( Attr::TreePath ).toString() );
    if ( treePath.valid )
    {
      theme.fachbereich = treePath.fachbereich;
      theme.name = treePath.name;
      theme.folders = treePath.folders;
      splitPosition( attributes.value( Attr::Position ).toString(), theme.positions, theme.position );
    }
    // wmsSwitch is set here only for a layer theme; otherwise it keeps the false the caller gave
    // it.
    theme.isLayer = isTrueValue( attributes.value( Attr::Layer ) );
    if ( theme.isLayer )
    {
      theme.isWms = isTrueValue( attributes.value( Attr::WMS ) );
      wmsSwitch = theme.isWms;
    }
    theme.isGroup = isTrueValue( attributes.value( Attr::Group ) );
    if ( theme.isGroup )
      theme.groupTitle = attributes.value( Attr::GroupTitle ).toString();
  }

  //! Sets \a coordinate from \a text when it is a number with a decimal point.
  template<typename Setter>
  void setCoordinate( QStringRef text, QgsRectangle &extent, Setter setter )
  {
    bool ok = false;
    const double value = text.toDouble( &ok );
    if ( ok )
      ( extent.*setter )( value );
  }
}

ThemeFileReader::ThemeFileReader() = default;

ThemeFileReader::~ThemeFileReader() = default;

// Returns false only when the file cannot be opened; a parse error is shown and the themes
// completed before it are still appended.
bool ThemeFileReader::readThemeFile( const QString &path, QList<KvplusThema> &themes )
{
  QByteArray data;
  QString openError;
  if ( !readWholeFile( path, data, openError ) )
  {
    UserMessage::critical( nullptr, messageTitle(), openError );
    return false;
  }

  QString parseError;
  QByteArray reduced;
  // When reduction does not apply, control falls through to the plain read below with data still
  // intact.
  if ( ThemeXmlReduction::reduce( data, reduced ) )
  {
    // A large file is not held twice while the copy is read.
    data = QByteArray();
    QList<KvplusThema> found;
    if ( readThemes( reduced, path, found, parseError ) )
    {
      themes += found;
      return true;
    }
    reduced = QByteArray();
    // The checked file fails only where the reading met an element instead of a text.
    // Read as it stands, for the line and column of the message; the SLD messages were shown.
    if ( !readWholeFile( path, data, openError ) )
    {
      UserMessage::critical( nullptr, messageTitle(), openError );
      return false;
    }
    // The SLD lookups of the first pass have already shown their messages, so the second pass over
    // the same layers stays silent.
    mShowSldMessages = false;
  }

  QList<KvplusThema> found;
  // Themes found before a parse error are appended all the same, because each one was closed by
  // its own LayerGroup end.
  const bool complete = readThemes( data, path, found, parseError );
  mShowSldMessages = true;
  themes += found;
  if ( !complete )
    UserMessage::critical( nullptr, messageTitle(), parseError );
  // True even after a parse error, because the message has already been shown.
  return true;
}

// Quiet counterpart of readThemeFile: SLD messages are suppressed and the parse error is returned
// instead of shown.
bool ThemeFileReader::readThemeBytes( const QString &path, const QByteArray &xml, const std::optional<QByteArray> &sld,
                                      QList<KvplusThema> &themes, QString &parseError )
{
  mGivenSld = sld;
  // openSld uses the given bytes only when the path it is asked for equals this one, which is the
  // path readNamedLayer derives from the same XML path.
  mGivenSldPath = sld ? sldPathFor( path ) : QString();
  mShowSldMessages = false;
  QList<KvplusThema> found;
  QByteArray reduced;
  // The && skips readThemes on the reduced copy when reduction does not apply; a failure in either
  // step leads to the full read below.
  bool complete = ThemeXmlReduction::reduce( xml, reduced ) && readThemes( reduced, path, found, parseError );
  if ( !complete )
  {
    // As readThemeFile(): the document as it stands decides.
    found.clear();
    complete = readThemes( xml, path, found, parseError );
  }
  mShowSldMessages = true;
  mGivenSld.reset();
  mGivenSldPath.clear();
  themes += found;
  return complete;
}

// Clearing mSldPath makes the first Source of this document call openSld, even when an earlier
// document used the same SLD path.
bool ThemeFileReader::readThemes( const QByteArray &data, const QString &path, QList<KvplusThema> &themes, QString &parseError )
{
  // A theme's SLD is read once for all its layers; a new theme reads it afresh.
  mSldPath.clear();

  QXmlStreamReader reader;
  // setReaderData (from ThemeFormat) prepares the reader on the bytes.
  setReaderData( reader, data );

  // The theme being read owns its records: dropped, it takes them along.
  KvplusThema current;
  bool hasCurrent = false;
  bool wmsSwitch = false;
  while ( !reader.atEnd() )
  {
    const QXmlStreamReader::TokenType token = reader.readNext();
    if ( token == QXmlStreamReader::StartElement )
    {
      switch ( elementOf( reader ) )
      {
        case LayerGroup:
          // A second LayerGroup start without an end drops the theme being read, records included.
          current = KvplusThema();
          current.records = QSharedPointer<ThemeRecords>::create();
          hasCurrent = true;
          wmsSwitch = false;
          readLayerGroup( reader, path, current, wmsSwitch );
          break;
        case NamedLayer:
          if ( !hasCurrent )
            break;
          // The WMS attribute of each NamedLayer overrides the LayerGroup's value; for a WMS layer
          // the MapUrl elements that follow become its layers instead.
          wmsSwitch = isTrueValue( reader.attributes().value( Attr::WMS ) );
          current.isWms = wmsSwitch;
          if ( !wmsSwitch )
            current.layers.append( readNamedLayer( reader, path, *current.records ) );
          break;
        case MapUrl:
          if ( hasCurrent && wmsSwitch )
          {
            // The layer is added even when no source was found, so each MapUrl yields one entry in
            // current.layers.
            ThemeLayer *layer = current.records->add( std::make_unique<ThemeLayer>() );
            if ( std::unique_ptr<ThemeSource> source = readLayerSource( reader ) )
              layer->source = current.records->add( std::move( source ) );
            current.layers.append( layer );
          }
          break;
        default:
          break;
      }
    }
    else if ( token == QXmlStreamReader::EndElement && hasCurrent && reader.name().size() == Tag::LayerGroup.size()
              && elementOf( reader ) == LayerGroup )
    {
      // The size check is a cheap filter before the table lookup for the many other end tags.
      themes.append( current );
      current = KvplusThema();
      hasCurrent = false;
    }
  }

  // The SLD's reader and data go with the file.
  mSld.clear();
  mSemanticTypes.clear();
  mSldPath.clear();

  // An unfinished document with no error ends here as a success, but a theme left open is not
  // appended.
  if ( !reader.hasError() )
    return true;
  parseError = ThemeFormat::parseErrorText( reader, path );
  return false;
}

// Reads up to the NamedLayer end or the first GIS start; the layer is in records before any child
// is read, so an exception still returns it.
ThemeLayer *ThemeFileReader::readNamedLayer( QXmlStreamReader &reader, const QString &themeXmlPath, ThemeRecords &records )
{
  ThemeLayer *layer = records.add( std::make_unique<ThemeLayer>() );
  try
  {
    while ( !reader.atEnd() )
    {
      const QXmlStreamReader::TokenType token = reader.readNext();
      // A NamedLayer end stops the loop, so a following sibling's elements are never taken for
      // this layer.
      if ( token == QXmlStreamReader::EndElement && reader.name().size() == Tag::NamedLayer.size() && elementOf( reader ) == NamedLayer )
        break;
      if ( token != QXmlStreamReader::StartElement )
        continue;

      switch ( elementOf( reader ) )
      {
        case GIS:
          // The styles below GIS are the loader's; the outer loop passes over them.
          return layer;
        case Extent:
          layer->crs = reader.attributes().value( Attr::EPSG ).toString();
          break;
        case LowerLeft:
        {
          const QXmlStreamAttributes attributes = reader.attributes();
          setCoordinate( attributes.value( Attr::Xmin ), layer->extent, &QgsRectangle::setXMinimum );
          setCoordinate( attributes.value( Attr::Ymin ), layer->extent, &QgsRectangle::setYMinimum );
          break;
        }
        case UpperRight:
        {
          const QXmlStreamAttributes attributes = reader.attributes();
          setCoordinate( attributes.value( Attr::Xmax ), layer->extent, &QgsRectangle::setXMaximum );
          setCoordinate( attributes.value( Attr::Ymax ), layer->extent, &QgsRectangle::setYMaximum );
          break;
        }
        case Name:
          layer->name = reader.readElementText();
          break;
        case Source:
          // The SLD path is derived only when the XML path changes, so one document's many layers
          // reuse it.
          if ( themeXmlPath != mSldOfXmlPath )
          {
            mSldOfXmlPath = themeXmlPath;
            mSldPathOfXml = sldPathFor( themeXmlPath );
          }
          layer->semanticType = readSldSemanticType( mSldPathOfXml, layer->name );
          // A second Source replaces the first; both stay with the theme's records.
          layer->source = records.add( readLayerSource( reader ) );
          break;
        case Relationship:
          skipRelationship( reader );
          break;
        case Title:
          layer->title = reader.readElementText();
          break;
        case Active:
          layer->active = isTrue( reader.readElementText() );
          break;
        case Visible:
          layer->visible = isTrue( reader.readElementText() );
          break;
        case Field:
        {
          const QXmlStreamAttributes attributes = reader.attributes();
          FieldInfo field;
          field.alias = attributes.value( Attr::Alias ).toString();
          field.visible = isTrueValue( attributes.value( Attr::Visible ) );
          // A second Field with the same name replaces the first in the layer's field map.
          layer->fields.insert( attributes.value( Attr::Name ).toString(), field );
          break;
        }
        default:
          break;
      }
    }
  }
  catch ( ... )
  {
  }
  // After a parse error the loop ends early and the layer comes back partly filled.
  return layer;
}

// Returns at the Source end, and at a NamedLayer or LayerGroup end for the MapUrl form, which has
// no enclosing Source; at a Source end with no kind found it returns a base ThemeSource.
std::unique_ptr<ThemeSource> ThemeFileReader::readLayerSource( QXmlStreamReader &reader )
{
  std::unique_ptr<ThemeSource> current;
  QString definition;

  // readElementText moves the reader past MapUrl's end, so the loop then reads the sibling SRS,
  // Title, Format and Layer elements.
  if ( elementOf( reader ) == MapUrl )
  {
    auto wms = std::make_unique<WmsSource>();
    const QXmlStreamAttributes attributes = reader.attributes();
    wms->user = attributes.value( Attr::User ).toString();
    wms->password = attributes.value( Attr::Password ).toString();
    wms->url = reader.readElementText().trimmed();
    current = std::move( wms );
  }

  // Non-start tokens other than the listed ends are skipped; text is read only through
  // readElementText.
  while ( !reader.atEnd() )
  {
    const QXmlStreamReader::TokenType token = reader.readNext();
    if ( token == QXmlStreamReader::EndElement )
    {
      const int element = elementOf( reader );
      if ( element == Source )
      {
        // The definition text is trimmed and stored only here, at the Source end; it is set on
        // whichever kind of source is current at that point.
        if ( !current )
          return std::make_unique<ThemeSource>();
        current->definition = definition.trimmed();
        return current;
      }
      // Reached for the MapUrl form; current may then be null only when no MapUrl was read and no
      // kind element appeared.
      if ( element == NamedLayer || element == LayerGroup )
        return current;
      continue;
    }
    if ( token != QXmlStreamReader::StartElement )
      continue;

    const int element = elementOf( reader );
    // Taken before the switch: a kind element replaces current and drops any fields read for an
    // earlier kind.
    ThemeSource *source = current.get();
    switch ( element )
    {
      case Image:
        // The continue skips the field checks, so the new source receives only the elements after
        // this one.
        current = std::make_unique<ImageSource>();
        continue;
      case ImgCat:
        current = std::make_unique<ImageCatalogSource>();
        continue;
      case Shape:
        current = std::make_unique<ShapeSource>();
        continue;
      case Database:
        current = std::make_unique<DatabaseSource>();
        continue;
      case PGdbFClass:
        current = std::make_unique<GdbSource>();
        continue;
      case Definition:
        // Held aside because the source kind may still change before the Source end.
        definition = reader.readElementText();
        continue;
      default:
        break;
    }
    if ( !source )
      continue;

    // Backslashes become forward slashes, so a directory "a\b" is stored as "a/b".
    if ( element == Dir )
      source->dir = reader.readElementText().replace( QLatin1Char( '\\' ), QLatin1Char( '/' ) );
    else if ( element == File || element == Catalog )
      source->file = reader.readElementText();
    else if ( source->isImage && element == ColorDepth )
    {
      // Text that is not an integer leaves the colour depth unchanged.
      bool ok = false;
      const int depth = reader.readElementText().toInt( &ok );
      if ( ok )
        static_cast<ImageSource *>( source )->colorDepth = depth;
    }
    else if ( source->isImage && !source->isImageCatalog && element == TransparentColor )
      static_cast<ImageSource *>( source )->transparentColor = reader.readElementText();
    else if ( source->isImageCatalog && element == Field )
      static_cast<ImageCatalogSource *>( source )->catalogField = reader.readElementText();
    else if ( source->isDatabase )
    {
      // The flag selects the cast; the Tables text "t1,t2" becomes {"t1", "t2"}.
      DatabaseSource *database = static_cast<DatabaseSource *>( source );
      if ( element == Type )
        database->dbms = reader.readElementText();
      else if ( element == Connection )
        database->connection = reader.readElementText();
      else if ( element == Geometry )
        database->geometry = reader.readElementText();
      else if ( element == Tables )
        database->tables = reader.readElementText().split( QLatin1Char( ',' ) ).toVector();
      else if ( element == SQL )
        database->sql = reader.readElementText();
      else if ( element == OIDFields )
        database->oidFields = reader.readElementText();
    }
    else if ( source->isGdb )
    {
      GdbSource *gdb = static_cast<GdbSource *>( source );
      if ( element == ItemName )
        gdb->itemName = reader.readElementText();
      else if ( element == ItemType )
        gdb->itemType = reader.readElementText();
      else if ( element == DataSetName )
        gdb->dataSetName = reader.readElementText();
    }
    else if ( source->isWms )
    {
      WmsSource *wms = static_cast<WmsSource *>( source );
      if ( element == SRS )
        wms->crs = reader.readElementText();
      else if ( element == Title )
        wms->title = reader.readElementText();
      else if ( element == Format )
        wms->format = reader.readElementText();
      else if ( element == Layer )
      {
        // Each Layer adds a leading comma, so the names "a" then "b" give ",a,b", and tocPath
        // grows the same way.
        const QXmlStreamAttributes attributes = reader.attributes();
        wms->layers += QLatin1Char( ',' ) + attributes.value( Attr::Name ).toString();
        wms->tocPath += QLatin1Char( ',' ) + attributes.value( Attr::TOCPath ).toString();
      }
    }
  }
  // A parse error or the end of the document.
  return std::make_unique<ThemeSource>();
}

// Everything inside the relationship element is passed over unread.
void ThemeFileReader::skipRelationship( QXmlStreamReader &reader )
{
  reader.skipCurrentElement();
}

// Exceptions from the SLD reading are caught here, so a layer keeps an empty semantic type instead
// of stopping the theme.
QString ThemeFileReader::readSldSemanticType( const QString &sldPath, const QString &layerId )
{
  try
  {
    // Switching paths drops every cached answer; readThemes clears mSldPath first so each document
    // opens its SLD afresh.
    if ( sldPath != mSldPath )
      openSld( sldPath );
    const auto found = mSemanticTypes.constFind( layerId );
    if ( found != mSemanticTypes.constEnd() )
      return found.value();
    QString semanticType;
    if ( scanSldFor( layerId, semanticType ) )
      return semanticType;
    // An unknown layer in an SLD without errors stays silent, because mSldError is empty in that
    // case.
    if ( !mSldError.isEmpty() && mShowSldMessages )
      UserMessage::critical( nullptr, messageTitle(), mSldError );
  }
  catch ( ... )
  {
    if ( mShowSldMessages )
      UserMessage::critical( nullptr, messageTitle(), QStringLiteral( "Es ist ein Fehler beim Laden der SLD aufgetreten" ) );
  }
  return QString();
}

// Any earlier reader state is discarded before the bytes are loaded.
void ThemeFileReader::openSld( const QString &sldPath )
{
  mSldPath = sldPath;
  mSemanticTypes.clear();
  mSldError.clear();
  mSldLayerId.clear();
  mSldHasLayerId = false;
  mSldAfterNamedLayer = false;
  mSld.clear();
  // Left true when opening fails or the quick pass answers everything, so scanSldFor then reads
  // nothing and returns false.
  mSldAtEnd = true;

  QByteArray data;
  // The given bytes stand in for the file only at the exact path readThemeBytes recorded.
  if ( mGivenSld && sldPath == mGivenSldPath )
    data = *mGivenSld;
  else if ( !readWholeFile( sldPath, data, mSldError ) )
    return;
  // A plain document is answered whole by the quick pass; it has no parse error to report.
  if ( SldSemanticTypeScan::scan( data, mSemanticTypes ) )
    return;
  // A partly filled map from a failed quick pass is dropped, so all answers come from the lazy
  // scan.
  mSemanticTypes.clear();
  setReaderData( mSld, data );
  mSldAtEnd = false;
}

// Each answer it passes on the way goes into mSemanticTypes, so a later lookup for an earlier
// layer is found in the hash.
bool ThemeFileReader::scanSldFor( const QString &layerId, QString &semanticType )
{
  while ( !mSldAtEnd )
  {
    if ( mSld.atEnd() )
    {
      mSldAtEnd = true;
      if ( mSld.hasError() )
        mSldError = ThemeFormat::parseErrorText( mSld, mSldPath );
      break;
    }
    if ( mSld.readNext() != QXmlStreamReader::StartElement )
      continue;

    // A Name directly after a NamedLayer start names the layer whose semantic type follows.
    const int element = sldElementOf( mSld );
    // Only the start element directly after NamedLayer can name the layer:
    // <NamedLayer><Name>L1</Name> sets L1, but a Name further down does not.
    const bool afterNamedLayer = mSldAfterNamedLayer;
    mSldAfterNamedLayer = element == SldNamedLayer;
    // A text cut short by a parse error is no value; the loop reports the error.
    if ( afterNamedLayer && element == SldName )
    {
      mSldLayerId = mSld.readElementText();
      mSldHasLayerId = !mSld.hasError();
    }
    else if ( mSldHasLayerId && element == SldSemanticTypeIdentifier )
    {
      const QString text = mSld.readElementText();
      // The first identifier stays for a layer id; a later one with the same id is read and
      // ignored.
      if ( mSld.hasError() || mSemanticTypes.contains( mSldLayerId ) )
        continue;
      mSemanticTypes.insert( mSldLayerId, text );
      // Stops right after the requested answer; the next lookup resumes from this point.
      if ( mSldLayerId == layerId )
      {
        semanticType = text;
        return true;
      }
    }
  }
  return false;
}
