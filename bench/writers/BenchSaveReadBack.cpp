/*
 * Benchmark of the save's read-back.
 *
 * The symbology benchmark's theme (50 vector layers with 30 classes each,
 * symbols of three layers) is loaded onto memory layers through the style
 * step, each layer with a shape source and its attribute fields. Then, in
 * alternating runs, the theme is serialized by the theme writer (theme XML
 * and theme SLD, as a save writes them) and those bytes are read back with
 * the tree's reader, as a save does before it replaces any file.
 *
 * Usage: bench_save_readback [runs]   (default 21; the medians count)
 */

#include "KvplusThema.h"
#include "ShapeSource.h"
#include "SymbologyBenchTheme.h"
#include "ThemeFileReader.h"
#include "ThemeLayer.h"
#include "ThemeStyleReader.h"
#include "ThemeXml.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <qgsapplication.h>
#include <qgsvectorlayer.h>

using namespace SymbologyBenchTheme;

int main( int argc, char **argv )
{
  qputenv( "QT_QPA_PLATFORM", "offscreen" );
  QTemporaryDir profile;
  QgsApplication app( argc, argv, true, profile.path() );
  QgsApplication::initQgis();
  QLoggingCategory::setFilterRules( QStringLiteral( "kartavia.*.debug=false\ndefault.debug=false" ) );
  const int runs = argc > 1 ? std::max( 1, QString::fromLocal8Bit( argv[1] ).toInt() ) : 21;

  // The theme, loaded through the style step.
  QTemporaryDir dir;
  const QString xmlPath = dir.filePath( QStringLiteral( "th_1112026101010.xml" ) );
  if ( !writeThemeFiles( xmlPath ) )
  {
    std::fprintf( stderr, "theme files could not be written\n" );
    return 1;
  }
  std::vector<std::unique_ptr<QgsVectorLayer>> mapLayers;
  std::vector<std::unique_ptr<ThemeLayer>> layers;
  std::vector<std::unique_ptr<ShapeSource>> sources;
  KvplusThema theme;
  theme.filePath = xmlPath;
  theme.name = QStringLiteral( "Messnetz" );
  theme.fachbereich = QStringLiteral( "Umwelt" );
  theme.folders = { QStringLiteral( "Luft" ) };
  theme.positions = { 3 };
  theme.position = 1;
  theme.isLayer = true;
  for ( int i = 0; i < LAYER_COUNT; ++i )
  {
    mapLayers.emplace_back( createMapLayer( i ) );
    sources.emplace_back( new ShapeSource );
    sources.back()->dir = QStringLiteral( "//srv/geo/umwelt/luft" );
    sources.back()->file = layerId( i ) + QStringLiteral( ".shp" );
    layers.emplace_back( new ThemeLayer );
    ThemeLayer &layer = *layers.back();
    layer.name = layerId( i );
    layer.title = QStringLiteral( "Messnetz %1" ).arg( i + 1 );
    layer.mapLayer = mapLayers.back().get();
    layer.semanticType = semanticType( i );
    layer.crs = QStringLiteral( "EPSG:25832" );
    layer.source = sources.back().get();
    layer.fields.insert( QStringLiteral( "art" ), FieldInfo() );
    layer.fields.insert( QStringLiteral( "wert" ), FieldInfo() );
    theme.layers << &layer;
  }
  ThemeStyleReader::applyThemeStyle( theme );

  std::vector<double> serializeTimes;
  std::vector<double> readBackTimes;
  qint64 xmlBytes = 0;
  qint64 sldBytes = 0;
  for ( int run = 0; run < runs; ++run )
  {
    QElapsedTimer timer;
    timer.start();
    const std::optional<ThemeXml::ThemeFileBytes> bytes = ThemeXml::serializeTheme( theme );
    serializeTimes.push_back( timer.nsecsElapsed() / 1e6 );
    if ( !bytes || !bytes->sld )
    {
      std::fprintf( stderr, "theme not serialized\n" );
      return 1;
    }
    xmlBytes = bytes->xml.size();
    sldBytes = bytes->sld->size();

    timer.restart();
    QList<KvplusThema> themes;
    QString parseError;
    ThemeFileReader reader;
    const bool read = reader.readThemeBytes( xmlPath, bytes->xml, bytes->sld, themes, parseError );
    readBackTimes.push_back( timer.nsecsElapsed() / 1e6 );
    if ( !read || themes.size() != 1 || themes.first().layers.size() != LAYER_COUNT
         || themes.first().layers.first()->semanticType != semanticType( 0 ) )
    {
      std::fprintf( stderr, "theme not read back: %s\n", qPrintable( parseError ) );
      return 1;
    }
  }

  const double serialize = median( serializeTimes );
  const double readBack = median( readBackTimes );
  std::printf( "theme: %d layers, %d classes each (theme XML %lld KiB, theme SLD %lld KiB)\n", LAYER_COUNT, CLASS_COUNT,
               static_cast<long long>( xmlBytes / 1024 ), static_cast<long long>( sldBytes / 1024 ) );
  std::printf( "serialize (theme XML + SLD): %.2f ms (median of %d)\n", serialize, runs );
  std::printf( "read back (tree's reader):   %.2f ms (median of %d)\n", readBack, runs );
  std::printf( "ratio read back / serialize: %.2f (target < 1.00)\n", readBack / serialize );

  theme.layers.clear();
  layers.clear();
  sources.clear();
  mapLayers.clear();
  QgsApplication::exitQgis();
  return 0;
}
