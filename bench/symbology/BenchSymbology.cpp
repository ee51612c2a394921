/*
 * Benchmark of the symbology readers.
 *
 * A theme of 50 vector layers with 30 classes each (categorized and
 * graduated, points, lines and polygons, symbols of several layers) is
 * generated as theme XML and theme SLD and its styles are loaded through the
 * classification, rule and symbol readers. The converted layers are then
 * exported with QGIS's own SLD export, and the same layers are styled again
 * from that SLD with QGIS's SLD import: once as a whole (parsing the SLD into
 * a DOM and converting it) and once its conversion step alone (readSld on
 * documents parsed beforehand). Our path always includes parsing: its pull
 * readers convert as they read.
 *
 * The three are timed in turn within each run, in an order that rotates from
 * run to run, so that a busy machine slows all of them alike; medians count.
 *
 * Usage: bench_symbology [runs]   (default 15)
 */

#include "ClassificationReader.h"
#include "ModuleState.h"
#include "SldRuleReader.h"
#include "ThemeLayer.h"

#include <QDomDocument>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTextStream>
#include <QXmlStreamReader>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <memory>
#include <vector>

#include <qgsapplication.h>
#include <qgsrenderer.h>
#include <qgsvectorlayer.h>

namespace
{
  const int LAYER_COUNT = 50;
  const int CLASS_COUNT = 30;

  enum class Kind
  {
    Point,
    Line,
    Polygon
  };

  Kind kindOf( int layer )
  {
    return static_cast<Kind>( layer % 3 );
  }

  bool isGraduated( int layer )
  {
    return layer % 2 == 1;
  }

  QString layerId( int layer )
  {
    return QStringLiteral( "L%1" ).arg( layer + 1, 3, 10, QLatin1Char( '0' ) );
  }

  int packed( int layer, int cls, int salt )
  {
    return ( ( layer * 37 + cls * 11 + salt * 101 ) % 256 ) * 65536 + ( ( cls * 53 + salt * 17 ) % 256 ) * 256 + ( layer * 7 + salt * 29 ) % 256;
  }

  QString markerLayers( int layer, int cls )
  {
    return QStringLiteral( "<SLayer MarkerTyp=\"Character\" LColLock=\"False\" LVisible=\"True\" Index=\"0\">"
                           "<Allgemein Angle=\"0.0\" RGBColor=\"%1\" Size=\"6.0\" SizeUnit=\"MM\" XOffset=\"0.0\" YOffset=\"0.0\" OffsetUnit=\"MM\"/>"
                           "<Spezifisch FontName=\"DejaVu Sans\" Index=\"%3\"/></SLayer>"
                           "<SLayer MarkerTyp=\"Simple\" LColLock=\"False\" LVisible=\"True\" Index=\"1\">"
                           "<Allgemein Angle=\"15.0\" RGBColor=\"%2\" Size=\"10.0\" SizeUnit=\"MM\" XOffset=\"1.0\" YOffset=\"-1.0\" OffsetUnit=\"MM\"/>"
                           "<Spezifisch Style=\"%4\" Outline=\"True\" OutlineRGBColor=\"0\" OutlineSize=\"1.0\" OutlineSizeUnit=\"MM\"/></SLayer>" )
           .arg( packed( layer, cls, 1 ) ).arg( packed( layer, cls, 2 ) ).arg( 65 + cls % 26 ).arg( cls % 5 );
  }

  QString lineLayers( int layer, int cls )
  {
    return QStringLiteral( "<SLayer LineTyp=\"Cartographic\" LineUTyp=\"MarkerLine\" Offset=\"0.0\" LColLock=\"False\" LVisible=\"True\" Index=\"0\">"
                           "<Allgemein Width=\"1.0\" WidthUnit=\"MM\" Color=\"%1\"/><Spezifisch Style=\"0\"><LineMarker><Name/>"
                           "<SType Name=\"Multi\" SLayerCount=\"1\"/><SLayer MarkerTyp=\"Simple\" LColLock=\"False\" LVisible=\"True\" Index=\"0\">"
                           "<Allgemein Angle=\"0.0\" RGBColor=\"%1\" Size=\"5.0\" SizeUnit=\"MM\" XOffset=\"0.0\" YOffset=\"0.0\" OffsetUnit=\"MM\"/>"
                           "<Spezifisch Style=\"4\" Outline=\"False\"/></SLayer></LineMarker></Spezifisch></SLayer>"
                           "<SLayer LineTyp=\"Cartographic\" LineUTyp=\"\" Offset=\"0.0\" OffsetUnit=\"MM\" LColLock=\"False\" LVisible=\"True\" Index=\"1\">"
                           "<Allgemein Width=\"1.5\" WidthUnit=\"MM\" Color=\"%2\"/><Spezifisch Cap=\"1\" Join=\"1\">"
                           "<Template PatternElts=\"2\" Interval=\"1\"><Geometry/><PatternElt Index=\"0\" Mark=\"5\" Gap=\"2\"/>"
                           "<PatternElt Index=\"1\" Mark=\"1\" Gap=\"2\"/></Template></Spezifisch></SLayer>"
                           "<SLayer LineTyp=\"Simple\" Offset=\"0.0\" OffsetUnit=\"MM\" LColLock=\"False\" LVisible=\"True\" Index=\"2\">"
                           "<Allgemein Width=\"3.0\" WidthUnit=\"MM\" Color=\"%3\"/><Spezifisch Style=\"%4\" Cap=\"2\" Join=\"2\"/></SLayer>" )
           .arg( packed( layer, cls, 3 ) ).arg( packed( layer, cls, 4 ) ).arg( packed( layer, cls, 5 ) ).arg( cls % 5 );
  }

  QString fillLayers( int layer, int cls )
  {
    return QStringLiteral( "<SLayer FillTyp=\"Simple\" LColLock=\"False\" LVisible=\"True\" Index=\"0\">"
                           "<Allgemein Color=\"%1\" Transparency=\"0\"><OutLine><Name/><SType Name=\"Multi\" SLayerCount=\"1\"/>"
                           "<SLayer LineTyp=\"Simple\" Offset=\"0.0\" OffsetUnit=\"MM\" LColLock=\"False\" LVisible=\"True\" Index=\"0\">"
                           "<Allgemein Width=\"1.0\" WidthUnit=\"MM\" Color=\"%1\"/><Spezifisch Style=\"0\" Cap=\"0\" Join=\"2\"/></SLayer>"
                           "</OutLine></Allgemein><Spezifisch Style=\"0\"/></SLayer>"
                           "<SLayer FillTyp=\"Line\" LColLock=\"False\" LVisible=\"True\" Index=\"1\"><Allgemein Color=\"%2\"/>"
                           "<Spezifisch Angle=\"45.0\" Separation=\"8.0\" SeparationUnit=\"MM\" Offset=\"0.0\" OffsetUnit=\"MM\"><LineSymbol><Name/>"
                           "<SType Name=\"Multi\" SLayerCount=\"1\"/><SLayer LineTyp=\"Simple\" Offset=\"0.0\" OffsetUnit=\"MM\" LColLock=\"False\" "
                           "LVisible=\"True\" Index=\"0\"><Allgemein Width=\"0.7\" WidthUnit=\"MM\" Color=\"%2\"/><Spezifisch Style=\"0\" Cap=\"2\" Join=\"2\"/>"
                           "</SLayer></LineSymbol></Spezifisch></SLayer>"
                           "<SLayer FillTyp=\"Simple\" LColLock=\"False\" LVisible=\"True\" Index=\"2\"><Allgemein Color=\"%3\"/><Spezifisch/></SLayer>" )
           .arg( packed( layer, cls, 6 ) ).arg( packed( layer, cls, 7 ) ).arg( packed( layer, cls, 8 ) );
  }

  QString symbolizerName( Kind kind )
  {
    switch ( kind )
    {
      case Kind::Point:
        return QStringLiteral( "PointSymbolizer" );
      case Kind::Line:
        return QStringLiteral( "LineSymbolizer" );
      case Kind::Polygon:
        break;
    }
    return QStringLiteral( "PolygonSymbolizer" );
  }

  QString semanticType( Kind kind )
  {
    switch ( kind )
    {
      case Kind::Point:
        return QStringLiteral( "generic:point" );
      case Kind::Line:
        return QStringLiteral( "generic:line" );
      case Kind::Polygon:
        break;
    }
    return QStringLiteral( "generic:polygon" );
  }

  QString filterOf( int layer, int cls )
  {
    const QString comparison = QStringLiteral( "<ogc:%1><ogc:PropertyName>%2</ogc:PropertyName><ogc:Literal>%3</ogc:Literal></ogc:%1>" );
    if ( isGraduated( layer ) )
      return QStringLiteral( "<ogc:Filter><ogc:And>%1%2</ogc:And></ogc:Filter>" )
             .arg( comparison.arg( QStringLiteral( "PropertyIsGreaterThanOrEqualTo" ), QStringLiteral( "wert" ), QString::number( cls * 10 ) ),
                   comparison.arg( QStringLiteral( "PropertyIsLessThanOrEqualTo" ), QStringLiteral( "wert" ), QString::number( cls * 10 + 10 ) ) );
    return QStringLiteral( "<ogc:Filter>%1</ogc:Filter>" )
           .arg( comparison.arg( QStringLiteral( "PropertyIsEqualTo" ), QStringLiteral( "art" ), QStringLiteral( "Art %1" ).arg( cls ) ) );
  }

  void generateTheme( QString &xml, QString &sld )
  {
    QTextStream x( &xml );
    QTextStream s( &sld );
    x << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<LayerGroup Language=\"DE\" GIS_Name=\"QGIS\" Name=\"Bench\">";
    s << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<StyledLayerDescriptor version=\"1.0.0\" "
      "xmlns=\"http://www.opengis.net/sld\" xmlns:ogc=\"http://www.opengis.net/ogc\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">";
    for ( int layer = 0; layer < LAYER_COUNT; ++layer )
    {
      const Kind kind = kindOf( layer );
      x << "<NamedLayer><Name>" << layerId( layer ) << "</Name><Title>Layer " << layer << "</Title><GIS><ArcView3/><ArcGIS><Definition/>"
        << "<Display ScaleSymbols=\"True\" ReferenceScale=\"0\"><Transparency>0</Transparency></Display><AutoLabel DisplayLabels=\"False\"/>"
        << "<Classification>";
      if ( isGraduated( layer ) )
        x << "<LegendType>ClassBreaksRenderer</LegendType><ClassType>DefinedInterval</ClassType><CountClasses>" << CLASS_COUNT << "</CountClasses>";
      else
        x << "<LegendType>UniqueValueRenderer</LegendType>";
      s << "<NamedLayer xmlns=\"\"><Name>" << layerId( layer ) << "</Name><UserStyle><Title/><FeatureTypeStyle><Name/>"
        << "<SemanticTypeIdentifier>" << semanticType( kind ) << "</SemanticTypeIdentifier>";
      for ( int cls = 0; cls < CLASS_COUNT; ++cls )
      {
        const QString label = QStringLiteral( "Klasse %1" ).arg( cls );
        const QString layers = kind == Kind::Point ? markerLayers( layer, cls ) : kind == Kind::Line ? lineLayers( layer, cls ) : fillLayers( layer, cls );
        x << "<ClassSymbol><Name>" << label << "</Name><SType Name=\"Multi\" SLayerCount=\"3\"/>" << layers << "</ClassSymbol>";
        s << "<Rule><Name/><Title>" << label << "</Title><MinScaleDenominator>0</MinScaleDenominator><MaxScaleDenominator>0</MaxScaleDenominator>"
          << filterOf( layer, cls ) << "<" << symbolizerName( kind ) << "><Geometry/></" << symbolizerName( kind ) << "></Rule>";
      }
      x << "</Classification></ArcGIS><Geomedia/></GIS></NamedLayer>";
      s << "</FeatureTypeStyle></UserStyle></NamedLayer>";
    }
    x << "</LayerGroup>\n";
    s << "</StyledLayerDescriptor>\n";
  }

  bool isEnd( const QXmlStreamReader &reader, const char *name )
  {
    return reader.isEndElement() && reader.name() == QLatin1String( name );
  }

  //! Pairs the named layers of both files and hands each section to its reader.
  void styleTheme( const QString &xmlText, const QString &sldText, const std::vector<std::unique_ptr<ThemeLayer>> &layers )
  {
    QXmlStreamReader xml( xmlText );
    QXmlStreamReader sld( sldText );
    ThemeLayer *current = nullptr;
    while ( !sld.atEnd() )
    {
      sld.readNext();
      if ( sld.isStartElement() && sld.name() == QLatin1String( "Name" ) && !current )
      {
        const QString name = sld.readElementText();
        for ( const auto &layer : layers )
        {
          if ( layer->name == name )
            current = layer.get();
        }
        while ( !xml.atEnd() )
        {
          xml.readNext();
          if ( xml.isStartElement() && xml.name() == QLatin1String( "Name" ) && xml.readElementText() == name )
            break;
        }
      }
      else if ( sld.isStartElement() && sld.name() == QLatin1String( "SemanticTypeIdentifier" ) && current )
      {
        current->semanticType = sld.readElementText();
        while ( !xml.atEnd() )
        {
          xml.readNext();
          if ( xml.isStartElement() && xml.name() == QLatin1String( "Classification" ) )
            break;
          if ( isEnd( xml, "ArcGIS" ) || isEnd( xml, "GIS" ) || isEnd( xml, "NamedLayer" ) )
            break;
        }
        ClassificationReader::readClassification( xml, *current );
      }
      else if ( sld.isStartElement() && sld.name() == QLatin1String( "Rule" ) && current )
      {
        SldRuleReader::readRules( sld, xml, *current );
      }
      else if ( isEnd( sld, "NamedLayer" ) )
      {
        current = nullptr;
      }
    }
  }

  QgsVectorLayer *createMapLayer( int layer )
  {
    const Kind kind = kindOf( layer );
    const QString geometry = kind == Kind::Point ? QStringLiteral( "Point" ) : kind == Kind::Line ? QStringLiteral( "LineString" ) : QStringLiteral( "Polygon" );
    return new QgsVectorLayer( QStringLiteral( "%1?crs=EPSG:25832&field=art:string&field=wert:double" ).arg( geometry ), layerId( layer ),
                               QStringLiteral( "memory" ) );
  }

  double median( std::vector<double> times )
  {
    std::sort( times.begin(), times.end() );
    return times.at( times.size() / 2 );
  }

  double elapsedMs( const std::function<void()> &work )
  {
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
  }
}

int main( int argc, char **argv )
{
  qputenv( "QT_QPA_PLATFORM", "offscreen" );
  QTemporaryDir profile;
  QgsApplication app( argc, argv, true, profile.path() );
  QgsApplication::initQgis();
  QLoggingCategory::setFilterRules( QStringLiteral( "kartavia.*.debug=false" ) );
  const int runs = argc > 1 ? std::max( 1, QString::fromLocal8Bit( argv[1] ).toInt() ) : 15;

  QString xmlText;
  QString sldText;
  generateTheme( xmlText, sldText );

  std::vector<std::unique_ptr<QgsVectorLayer>> mapLayers;
  std::vector<std::unique_ptr<ThemeLayer>> layers;
  for ( int i = 0; i < LAYER_COUNT; ++i )
  {
    mapLayers.emplace_back( createMapLayer( i ) );
    layers.emplace_back( new ThemeLayer );
    layers.back()->name = layerId( i );
    layers.back()->mapLayer = mapLayers.back().get();
  }

  // Once unmeasured: the converted layers give the equivalent SLD, as QGIS writes it.
  styleTheme( xmlText, sldText, layers );
  QStringList exported;
  int classes = 0;
  for ( const auto &mapLayer : mapLayers )
  {
    QDomDocument doc;
    QString error;
    mapLayer->exportSldStyle( doc, error );
    exported << doc.toString();
    classes += mapLayer->renderer()->legendSymbolItems().size();
  }
  qint64 exportedBytes = 0;
  for ( const QString &text : qAsConst( exported ) )
    exportedBytes += text.toUtf8().size();

  std::vector<std::unique_ptr<QgsVectorLayer>> sldLayers;
  for ( int i = 0; i < LAYER_COUNT; ++i )
    sldLayers.emplace_back( createMapLayer( i ) );

  // For QGIS's conversion alone: the documents parsed once, before any timing.
  std::vector<QDomDocument> parsed( LAYER_COUNT );
  for ( int i = 0; i < LAYER_COUNT; ++i )
    parsed[i].setContent( exported.at( i ), true );

  const auto ours = [&] { styleTheme( xmlText, sldText, layers ); };
  const auto qgisWhole = [&] {
    for ( int i = 0; i < LAYER_COUNT; ++i )
    {
      QDomDocument doc;
      doc.setContent( exported.at( i ), true );
      const QDomElement namedLayer = doc.documentElement().firstChildElement( QStringLiteral( "NamedLayer" ) );
      QString error;
      sldLayers[i]->readSld( namedLayer, error );
    }
  };
  const auto qgisConversion = [&] {
    for ( int i = 0; i < LAYER_COUNT; ++i )
    {
      const QDomElement namedLayer = parsed[i].documentElement().firstChildElement( QStringLiteral( "NamedLayer" ) );
      QString error;
      sldLayers[i]->readSld( namedLayer, error );
    }
  };
  const std::function<void()> work[3] = { ours, qgisWhole, qgisConversion };

  std::vector<double> times[3];
  for ( int run = -1; run < runs; ++run )
  {
    for ( int step = 0; step < 3; ++step )
    {
      const int which = ( step + std::max( run, 0 ) ) % 3;
      const double ms = elapsedMs( work[which] );
      // The first round warms the caches of all three.
      if ( run >= 0 )
        times[which].push_back( ms );
    }
  }

  int imported = 0;
  for ( const auto &sldLayer : sldLayers )
    imported += sldLayer->renderer() ? sldLayer->renderer()->legendSymbolItems().size() : 0;

  const double readers = median( times[0] );
  const double qgisSld = median( times[1] );
  const double qgisConverting = median( times[2] );
  std::printf( "theme: %d layers, %d classes converted (XML %lld KiB, SLD %lld KiB; QGIS's SLD %lld KiB)\n", LAYER_COUNT, classes,
               static_cast<long long>( xmlText.toUtf8().size() / 1024 ), static_cast<long long>( sldText.toUtf8().size() / 1024 ),
               static_cast<long long>( exportedBytes / 1024 ) );
  std::printf( "QGIS import of the exported SLD: %d classes\n", imported );
  std::printf( "medians of %d runs, the three in turn:\n", runs );
  std::printf( "  symbology readers (theme XML + SLD, parsing included): %.1f ms\n", readers );
  std::printf( "  QGIS SLD import (DOM of the exported SLD + readSld):   %.1f ms\n", qgisSld );
  std::printf( "  QGIS conversion alone (readSld, documents parsed):     %.1f ms\n", qgisConverting );
  std::printf( "ratio readers / QGIS import:           %.2f\n", readers / qgisSld );
  std::printf( "ratio readers / QGIS conversion alone: %.2f (target <= 1.0)\n", readers / qgisConverting );

  sldLayers.clear();
  layers.clear();
  mapLayers.clear();
  QgsApplication::exitQgis();
  return 0;
}
