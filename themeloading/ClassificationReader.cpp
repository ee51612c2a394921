#include "ClassificationReader.h"

#include "SymbolReader.h"
#include "SymbologyLog.h"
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
  const QString TITLE = QStringLiteral( "Kartavia" );

  void showParseError( const QXmlStreamReader &xml )
  {
    UserMessage::critical( nullptr, TITLE,
                           QStringLiteral( "Parse-Fehler: %1 in Datei xml in Zeile %2, Zeichen %3.\n" )
                           .arg( xml.errorString() ).arg( xml.lineNumber() ).arg( xml.columnNumber() ) );
  }

  //! The trimmed text of the current element; a reader error on the way is reported.
  QString elementText( QXmlStreamReader &xml )
  {
    const QString text = xml.readElementText().trimmed();
    if ( xml.hasError() )
      showParseError( xml );
    return text;
  }

  QgsWkbTypes::GeometryType geometryOfSemanticType( const QString &semanticType )
  {
    if ( semanticType == QLatin1String( "generic:line" ) )
      return QgsWkbTypes::LineGeometry;
    if ( semanticType == QLatin1String( "generic:polygon" ) )
      return QgsWkbTypes::PolygonGeometry;
    return QgsWkbTypes::PointGeometry;
  }

  QgsFeatureRenderer *rendererForLegendType( const QString &legendType, const ThemeLayer &layer )
  {
    if ( legendType == QLatin1String( "SimpleRenderer" ) )
      return new QgsSingleSymbolRenderer( QgsSymbol::defaultSymbol( geometryOfSemanticType( layer.semanticType ) ) );
    if ( legendType == QLatin1String( "UniqueValueRenderer" ) )
      return new QgsCategorizedSymbolRenderer( QString(), QgsCategoryList() );
    return nullptr;
  }
}

QgsClassificationMethod *ClassificationReader::methodForClassType( const QString &classType )
{
  QString id;
  if ( classType == QLatin1String( "DefinedInterval" ) )
    id = QgsClassificationCustom::METHOD_ID;
  else if ( classType == QLatin1String( "NaturalBreaks" ) )
    id = QStringLiteral( "Jenks" );
  else if ( classType == QLatin1String( "EqualInterval" ) )
    id = QgsClassificationEqualInterval::METHOD_ID;
  else if ( classType == QLatin1String( "Quantile" ) )
    id = QStringLiteral( "Quantile" );
  else if ( classType == QLatin1String( "StandardDeviation" ) )
    id = QgsClassificationStandardDeviation::METHOD_ID;
  else
    return nullptr;
  QgsClassificationMethod *method = QgsApplication::classificationMethodRegistry()->method( id );
  // The registry falls back to another method for an unknown id.
  if ( method && method->id() != id )
  {
    delete method;
    return nullptr;
  }
  return method;
}

void ClassificationReader::readClassification( QXmlStreamReader &xml, ThemeLayer &layer )
{
  if ( !layer.mapLayer )
    return;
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
        showParseError( xml );
        continue;
      }
      if ( SymbolReader::isAtSectionEnd( xml ) )
        return;
      if ( !xml.isStartElement() )
        continue;

      const QStringRef name = xml.name();
      if ( name == QLatin1String( "LegendType" ) )
      {
        const QString legendType = elementText( xml );
        if ( vectorLayer )
          renderer.reset( rendererForLegendType( legendType, layer ) );
      }
      else if ( name == QLatin1String( "ClassType" ) )
      {
        classType = elementText( xml );
      }
      else if ( name == QLatin1String( "CountClasses" ) )
      {
        bool ok = false;
        elementText( xml ).toInt( &ok );
        if ( ok )
        {
          QgsGraduatedSymbolRenderer *graduated = new QgsGraduatedSymbolRenderer( QString(), QgsRangeList() );
          if ( QgsClassificationMethod *method = methodForClassType( classType ) )
            graduated->setClassificationMethod( method );
          renderer.reset( graduated );
        }
      }
      else if ( name == QLatin1String( "ClassSymbol" ) )
      {
        if ( vectorLayer && renderer )
          vectorLayer->setRenderer( renderer.release() );
        return;
      }
    }
  }
  catch ( ... )
  {
    UserMessage::critical( nullptr, TITLE, QStringLiteral( "Es ist ein Fehler beim Lesen der sld aufgetreten." ) );
  }
}
