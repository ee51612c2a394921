#include "ThemeStyleReader.h"

#include "ClassificationReader.h"
#include "LabelClassReader.h"
#include "ModuleState.h"
#include "Platform.h"
#include "StyleSectionReaders.h"
#include "ThemeFormat.h"
#include "UserMessage.h"

#include "KvplusThema.h"
#include "ThemeLayer.h"

#include <QDebug>
#include <QFile>
#include <QXmlStreamReader>

#include <qgsrenderer.h>
#include <qgsvectorlayer.h>

namespace
{
  namespace Tag = ThemeFormat::Tag;
  namespace Sld = ThemeFormat::Sld;
  namespace Value = ThemeFormat::Value;
  using ThemeFormat::isNamed;

  StyleSectionReaders sBuiltInReaders;
  StyleSectionReaders *sReaders = &sBuiltInReaders;

  bool isFeatureType( const QString &semanticType )
  {
    return semanticType == Value::GenericPoint || semanticType == Value::GenericLine || semanticType == Value::GenericPolygon;
  }

  bool isLayerSectionEnd( const QXmlStreamReader &xml )
  {
    const QStringRef name = xml.name();
    return name == Tag::ArcGIS || name == Tag::GIS || name == Tag::NamedLayer;
  }

  /**
   * One step of the theme XML reader: false when it is at its end or has
   * failed (the failure is shown once).
   */
  bool nextXmlToken( QXmlStreamReader &xml, const QString &xmlPath )
  {
    if ( xml.atEnd() )
      return false;
    xml.readNext();
    if ( xml.hasError() )
    {
      ThemeStyleReader::showParseError( xml, xmlPath );
      return false;
    }
    if ( xml.isStartElement() )
      qDebug() << xml.name().toString().toLower();
    return !xml.atEnd();
  }

  /**
   * The text of the element \a reader stands on. A parse error inside it is
   * shown here: the reader is then at its end, and the loops that stop there
   * would not report it.
   */
  QString elementText( QXmlStreamReader &reader, const QString &path )
  {
    const QString text = reader.readElementText();
    if ( reader.hasError() )
      ThemeStyleReader::showParseError( reader, path );
    return text;
  }

  //! Moves the theme XML reader to the "Name" of the named layer \a layerName.
  void moveToLayer( QXmlStreamReader &xml, const QString &xmlPath, const QString &layerName )
  {
    bool afterNamedLayer = xml.isStartElement() && isNamed( xml, Tag::NamedLayer );
    while ( nextXmlToken( xml, xmlPath ) )
    {
      if ( !xml.isStartElement() )
        continue;
      if ( afterNamedLayer && isNamed( xml, Tag::Name ) && elementText( xml, xmlPath ) == layerName )
        return;
      afterNamedLayer = isNamed( xml, Tag::NamedLayer );
    }
  }

  /*
   * The section scans look at the token the reader stands on before they
   * advance: a reader called before may have stopped on a section's start
   * tag or on the end of the layer, and stepping over it would lose the
   * section or run into the next layer.
   */
  bool hasCurrentToken( const QXmlStreamReader &xml )
  {
    return !xml.atEnd() && !xml.hasError();
  }

  //! The display and label sections before the classification, then the classification.
  void readFeatureSections( QXmlStreamReader &xml, const QString &xmlPath, ThemeLayer &layer )
  {
    for ( bool more = hasCurrentToken( xml ); more; more = nextXmlToken( xml, xmlPath ) )
    {
      if ( xml.isStartElement() )
      {
        if ( isNamed( xml, Tag::AutoLabel ) )
        {
          sReaders->readLabelClasses( xml, layer );
          // A label section left open ends at the classification or the layer's end, still to be seen here.
          if ( xml.isStartElement() && xml.name() == Tag::Classification )
            break;
          if ( xml.isEndElement() && isLayerSectionEnd( xml ) )
            break;
        }
        else if ( isNamed( xml, Tag::Display ) )
          ThemeStyleReader::readDisplay( xml, layer );
        else if ( isNamed( xml, Tag::Classification ) )
          break;
      }
      else if ( xml.isEndElement() )
      {
        if ( isNamed( xml, Tag::Classification ) || isLayerSectionEnd( xml ) )
          break;
      }
    }
    sReaders->readClassification( xml, layer );
  }

  //! Map tips, hot links and a display section after the classification.
  void readTrailingSections( QXmlStreamReader &xml, const QString &xmlPath, ThemeLayer &layer )
  {
    for ( bool more = hasCurrentToken( xml ); more; more = nextXmlToken( xml, xmlPath ) )
    {
      if ( xml.isStartElement() )
      {
        if ( isNamed( xml, QLatin1String( "maptips" ) ) )
          ThemeStyleReader::readMapTips( xml, layer );
        else if ( isNamed( xml, QLatin1String( "hotlink" ) ) )
          ThemeStyleReader::readHotlink( xml, layer );
        else if ( isNamed( xml, Tag::Display ) )
          ThemeStyleReader::readDisplay( xml, layer );
      }
      else if ( xml.isEndElement() && isLayerSectionEnd( xml ) )
      {
        return;
      }
    }
  }

  ThemeLayer *layerNamed( const KvplusThema &theme, const QString &name )
  {
    for ( ThemeLayer *layer : theme.layers )
    {
      if ( layer && layer->name == name )
        return layer;
    }
    return nullptr;
  }

  bool openForReading( QFile &file, const QString &shownPath )
  {
    if ( file.open( QIODevice::ReadOnly ) )
      return true;
    UserMessage::critical( nullptr, messageTitle(),
                           QStringLiteral( "Fehler beim Öffnen der Datei " ) + shownPath + QStringLiteral( ": " ) + file.errorString() );
    return false;
  }

  /**
   * A layer that gives its sizes at a reference scale draws them through its
   * renderer's reference scale: at that size there, larger when zoomed in,
   * smaller when zoomed out, whatever the map's CRS. Set on the renderer the
   * layer ends with, once every section is read, whatever their order; its
   * label distances on the ground keep their length under that scale.
   */
  void applyReferenceScales( const KvplusThema &theme )
  {
    for ( const ThemeLayer *layer : theme.layers )
    {
      QgsVectorLayer *vectorLayer = layer ? qobject_cast<QgsVectorLayer *>( layer->mapLayer.data() ) : nullptr;
      if ( !vectorLayer || !vectorLayer->renderer() || !layer->scaleSymbols || !isReferenceScaled( layer->referenceScale ) )
        continue;
      vectorLayer->renderer()->setReferenceScale( layer->referenceScale );
      LabelClassReader::keepDistancesOnTheGround( *vectorLayer, layer->referenceScale );
    }
  }

  void readBothFiles( KvplusThema &theme, QXmlStreamReader &sld, const QString &sldPath, QXmlStreamReader &xml, const QString &xmlPath )
  {
    QString previousStart;
    ThemeLayer *current = nullptr;

    while ( !sld.atEnd() )
    {
      sld.readNext();
      if ( sld.hasError() )
      {
        ThemeStyleReader::showParseError( sld, sldPath );
        break;
      }

      if ( sld.isStartElement() )
      {
        const QStringRef name = sld.name();
        const bool hasMapLayer = current && current->mapLayer;
        if ( !current && previousStart == Sld::NamedLayer && isNamed( sld, Sld::Name ) )
        {
          const QString layerName = elementText( sld, sldPath );
          if ( sld.hasError() )
            break;
          current = layerNamed( theme, layerName );
          if ( current && current->mapLayer )
            moveToLayer( xml, xmlPath, layerName );
        }
        else if ( name == Sld::SemanticTypeIdentifier && hasMapLayer )
        {
          current->semanticType = elementText( sld, sldPath );
          if ( sld.hasError() )
            break;
          if ( isFeatureType( current->semanticType ) )
            readFeatureSections( xml, xmlPath, *current );
          else if ( current->semanticType == Value::GenericText )
            sReaders->readAnnotationClasses( xml, *current );
        }
        else if ( name == Sld::Rule && hasMapLayer )
        {
          if ( isFeatureType( current->semanticType ) )
            sReaders->readSldRules( sld, xml, *current );
          else if ( current->semanticType == Value::GenericRaster )
            sReaders->readRasterRule( sld, *current );
        }
        previousStart = sld.name().toString();
      }
      else if ( sld.isEndElement() && isNamed( sld, Sld::NamedLayer ) )
      {
        if ( current )
          readTrailingSections( xml, xmlPath, *current );
        current = nullptr;
      }
    }
  }
}

namespace ThemeStyleReader
{
  StyleSectionReaders *setSectionReaders( StyleSectionReaders *readers )
  {
    StyleSectionReaders *previous = sReaders == &sBuiltInReaders ? nullptr : sReaders;
    sReaders = readers ? readers : &sBuiltInReaders;
    return previous;
  }

  void readClassification( QXmlStreamReader &xml, ThemeLayer &layer )
  {
    ClassificationReader::readClassification( xml, layer );
  }

  void showParseError( const QXmlStreamReader &reader, const QString &fileName )
  {
    UserMessage::critical( nullptr, messageTitle(), ThemeFormat::parseErrorText( reader, fileName ) );
  }

  void showXmlParseError( const QXmlStreamReader &xml )
  {
    showParseError( xml, QStringLiteral( "xml" ) );
  }

  void applyThemeStyle( KvplusThema &theme )
  {
    if ( theme.layers.isEmpty() )
      return;

    const QString xmlPath = theme.filePath;
    QFile xmlFile( Platform::localPath( xmlPath ) );
    if ( !openForReading( xmlFile, xmlPath ) )
      return;
    const QString sldPath = ThemeFormat::sldPathFor( xmlPath );
    QFile sldFile( Platform::localPath( sldPath ) );
    if ( !openForReading( sldFile, sldPath ) )
      return;

    // The bytes, not a text stream: the reader honours the encoding of the declaration.
    QXmlStreamReader xml;
    ThemeFormat::setReaderData( xml, xmlFile.readAll() );
    QXmlStreamReader sld;
    ThemeFormat::setReaderData( sld, sldFile.readAll() );
    try
    {
      readBothFiles( theme, sld, sldPath, xml, xmlPath );
    }
    catch ( ... )
    {
      UserMessage::critical( nullptr, messageTitle(), QStringLiteral( "Es ist ein Fehler beim Lesen der Darstellungsinformationen aufgetreten." ) );
    }
    applyReferenceScales( theme );
  }
}
