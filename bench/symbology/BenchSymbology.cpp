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
#include <functional>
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
