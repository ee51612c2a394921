/*
 * Reads the head of a layer's classification section and gives the vector layer an empty renderer.
 * readClassification steps through the elements. LegendType picks a single-symbol or categorized
 * renderer, ClassType is kept, and CountClasses swaps in a graduated renderer whose method comes
 * from the kept ClassType through methodForClassType. The renderer reaches the layer only at the
 * first ClassSymbol start tag; reaching the section end first, or an exception, discards it.
 */
#include "ClassificationReader.h"

#include "ModuleState.h"
#include "SymbolReader.h"
#include "SymbologyLog.h"
#include "ThemeFormat.h"
#include "ThemeStyleReader.h"
#include "ThemeSymbolCodes.h"
#include "ThemeLayer.h"
#include "UserMessage.h"

#include <QXmlStreamReader>

#include <memory>

#include <qgsapplication.h>
#include <qgscategorizedsymbolrenderer.h>
#include <qgsclassificationcustom.h>
#include <qgsclassificationequalinterval.h>
#include <qgsclassificationmethodregistry.h>
#include <qgsclassificationstandarddeviation.h>
#include <qgsgraduatedsymbolrenderer.h>
#include <qgssinglesymbolrenderer.h>
#include <qgssymbol.h>
#include <qgsvectorlayer.h>

namespace
{
  namespace Tag = ThemeFormat::Tag;
  namespace Value = ThemeFormat::Value;

  //! The trimmed text of the current element; a reader error on the way is reported.
  QString elementText( QXmlStreamReader &xml )
  {
    // readElementText moves the reader to the element's end tag. After an error the text read so
    // far is still returned.
    const QString text = xml.readElementText().trimmed();
    if ( xml.hasError() )
      ThemeStyleReader::showXmlParseError( xml );
    return text;
  }

  QgsWkbTypes::GeometryType geometryOfSemanticType( const QString &semanticType )
  {
    // Any other semantic type, including an empty one, gets a point symbol.
    if ( semanticType == Value::GenericLine )
      return QgsWkbTypes::LineGeometry;
    if ( semanticType == Value::GenericPolygon )
      return QgsWkbTypes::PolygonGeometry;
    return QgsWkbTypes::PointGeometry;
  }

  QgsFeatureRenderer *rendererForLegendType( const QString &legendType, const ThemeLayer &layer )
  {
    const QString rendererType = ThemeSymbolCodes::decodeLegendType( legendType );
    // Both renderers start with no field and no classes. Any other legend type gives null, which
    // clears the renderer chosen so far.
    if ( rendererType == ThemeSymbolCodes::RendererType::SingleSymbol )
      return new QgsSingleSymbolRenderer( QgsSymbol::defaultSymbol( geometryOfSemanticType( layer.semanticType ) ) );
    if ( rendererType == ThemeSymbolCodes::RendererType::Categorized )
      return new QgsCategorizedSymbolRenderer( QString(), QgsCategoryList() );
    return nullptr;
  }
}

QgsClassificationMethod *ClassificationReader::methodForClassType( const QString &classType )
{
  const QString id = ThemeSymbolCodes::decodeClassType( classType );
  // An empty id means the ClassType text is not one of the known codes.
  if ( id.isEmpty() )
    return nullptr;
  QgsClassificationMethod *method = QgsApplication::classificationMethodRegistry()->method( id );
  // The registry falls back to another method for an unknown id.
  if ( method && method->id() != id )
  {
    // The fallback object belongs to the caller, so it is deleted here rather than leaked.
    delete method;
    return nullptr;
  }
  return method;
}

void ClassificationReader::readClassification( QXmlStreamReader &xml, ThemeLayer &layer )
{
  if ( !layer.mapLayer )
    return;
  // Null for a non-vector layer. The section is still read to its end so the reader stays in step,
  // but no renderer is set.
  QgsVectorLayer *vectorLayer = qobject_cast<QgsVectorLayer *>( layer.mapLayer.data() );

  std::unique_ptr<QgsFeatureRenderer> renderer;
  QString classType;
  try
  {
    // Called at the end of a layer's section when it has no classification.
    if ( SymbolReader::isAtSectionEnd( xml ) )
      return;
    while ( !xml.atEnd() )
    {
      xml.readNext();
      if ( xml.hasError() )
      {
        ThemeStyleReader::showXmlParseError( xml );
        // The loop carries on after a parse error. atEnd turns true once reading has been aborted,
        // and that ends the loop.
        continue;
      }
      if ( SymbolReader::isAtSectionEnd( xml ) )
        return;
      if ( !xml.isStartElement() )
        continue;

      const QStringRef name = xml.name();
      if ( name == Tag::LegendType )
      {
        const QString legendType = elementText( xml );
        if ( vectorLayer )
          renderer.reset( rendererForLegendType( legendType, layer ) );
      }
      else if ( name == Tag::ClassType )
      {
        classType = elementText( xml );
      }
      else if ( name == Tag::CountClasses )
      {
        bool ok = false;
        // Only a readable count matters, not its value. For example,
        // <CountClasses>5</CountClasses> gives a graduated renderer, while unreadable text keeps
        // the earlier one. ClassType must come before this element to choose the method.
        elementText( xml ).toInt( &ok );
        if ( ok )
        {
          QgsGraduatedSymbolRenderer *graduated = new QgsGraduatedSymbolRenderer( QString(), QgsRangeList() );
          // setClassificationMethod takes ownership of the method. With null, the renderer keeps
          // its default method.
          if ( QgsClassificationMethod *method = methodForClassType( classType ) )
            graduated->setClassificationMethod( method );
          renderer.reset( graduated );
        }
      }
      else if ( name == Tag::ClassSymbol )
      {
        // release passes ownership of the renderer to the layer.
        if ( vectorLayer && renderer )
          vectorLayer->setRenderer( renderer.release() );
        return;
      }
    }
  }
  catch ( ... )
  {
    UserMessage::critical( nullptr, messageTitle(), QStringLiteral( "Es ist ein Fehler beim Lesen der sld aufgetreten." ) );
  }
}
