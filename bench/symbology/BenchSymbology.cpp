/*
 * Benchmark of the symbology readers.
 *
 * A theme of 50 vector layers with 30 classes each (categorized and
 * graduated, points, lines and polygons, symbols of several layers) is
 * generated as theme XML and theme SLD and its styles are loaded through the
 * classification, rule and symbol readers. The converted layers are then
 * exported with QGIS's own SLD export, and the same layers are styled again
 * from that SLD with QGIS's SLD import. Both times include parsing.
 *
 * Usage: bench_symbology [runs]   (default 5; the best run of each counts)
 */

#include "ClassificationReader.h"
#include "SymbologyBenchTheme.h"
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
#include <cstdio>
#include <memory>
#include <vector>

#include <qgsapplication.h>
#include <qgsrenderer.h>
#include <qgsvectorlayer.h>

namespace
{
  using namespace SymbologyBenchTheme;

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

  double best( const std::vector<double> &times )
  {
    return *std::min_element( times.begin(), times.end() );
  }
}

int main( int argc, char **argv )
{
  qputenv( "QT_QPA_PLATFORM", "offscreen" );
  QTemporaryDir profile;
  QgsApplication app( argc, argv, true, profile.path() );
  QgsApplication::initQgis();
  QLoggingCategory::setFilterRules( QStringLiteral( "kartavia.*.debug=false" ) );
  const int runs = argc > 1 ? std::max( 1, QString::fromLocal8Bit( argv[1] ).toInt() ) : 5;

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

  std::vector<double> readerTimes;
  for ( int run = 0; run < runs; ++run )
  {
    QElapsedTimer timer;
    timer.start();
    styleTheme( xmlText, sldText, layers );
    readerTimes.push_back( timer.nsecsElapsed() / 1e6 );
  }

  // The equivalent SLD, as QGIS writes it for the converted layers.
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

  std::vector<std::unique_ptr<QgsVectorLayer>> sldLayers;
  for ( int i = 0; i < LAYER_COUNT; ++i )
    sldLayers.emplace_back( createMapLayer( i ) );
  std::vector<double> sldTimes;
  for ( int run = 0; run < runs; ++run )
  {
    QElapsedTimer timer;
    timer.start();
    for ( int i = 0; i < LAYER_COUNT; ++i )
    {
      QDomDocument doc;
      doc.setContent( exported.at( i ), true );
      const QDomElement namedLayer = doc.documentElement().firstChildElement( QStringLiteral( "NamedLayer" ) );
      QString error;
      sldLayers[i]->readSld( namedLayer, error );
    }
    sldTimes.push_back( timer.nsecsElapsed() / 1e6 );
  }

  int imported = 0;
  for ( const auto &sldLayer : sldLayers )
    imported += sldLayer->renderer() ? sldLayer->renderer()->legendSymbolItems().size() : 0;

  const double readers = best( readerTimes );
  const double qgisSld = best( sldTimes );
  std::printf( "theme: %d layers, %d classes converted (XML %lld KiB, SLD %lld KiB)\n", LAYER_COUNT, classes,
               static_cast<long long>( xmlText.toUtf8().size() / 1024 ), static_cast<long long>( sldText.toUtf8().size() / 1024 ) );
  std::printf( "QGIS import of the exported SLD: %d classes\n", imported );
  std::printf( "symbology readers (theme XML + SLD): %.1f ms (best of %d)\n", readers, runs );
  std::printf( "QGIS readSld (exported SLD):         %.1f ms (best of %d)\n", qgisSld, runs );
  std::printf( "ratio readers / QGIS: %.2f\n", readers / qgisSld );

  sldLayers.clear();
  layers.clear();
  mapLayers.clear();
  QgsApplication::exitQgis();
  return 0;
}
