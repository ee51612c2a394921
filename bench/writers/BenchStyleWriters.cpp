/*
 * Benchmark of the style writers.
 *
 * The symbology benchmark's theme (50 vector layers with 30 classes each,
 * symbols of three layers) is loaded onto memory layers through the style
 * step. Their styles are then written, in alternating runs, once with the
 * style writers (theme XML and theme SLD of all layers, serialized) and once
 * with QGIS's own SLD export of the same layers (serialized as well).
 *
 * Usage: bench_writers [runs]   (default 11; the medians count)
 */

#include "KvplusThema.h"
#include "RendererWriter.h"
#include "SymbologyBenchTheme.h"
#include "ThemeFormat.h"
#include "ThemeLayer.h"
#include "ThemeStyleReader.h"

#include <QDomDocument>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <qgsapplication.h>
#include <qgsrenderer.h>
#include <qgsvectorlayer.h>

using namespace SymbologyBenchTheme;

namespace
{
  QDomElement appendText( QDomDocument &doc, QDomElement parent, const QString &tag, const QString &text )
  {
    QDomElement element = doc.createElement( tag );
    element.appendChild( doc.createTextNode( text ) );
    parent.appendChild( element );
    return element;
  }

  //! The styles of all layers with the style writers: theme XML and theme SLD, serialized.
  qint64 writeWithStyleWriters( const std::vector<std::unique_ptr<ThemeLayer>> &layers )
  {
    using namespace ThemeFormat;
    QDomDocument themeDoc;
    QDomDocument sldDoc;
    QDomElement group = themeDoc.createElement( Tag::LayerGroup );
    themeDoc.appendChild( group );
    QDomElement root = sldDoc.createElement( Sld::StyledLayerDescriptor );
    sldDoc.appendChild( root );
    for ( const auto &layer : layers )
    {
      QDomElement namedLayer = themeDoc.createElement( Tag::NamedLayer );
      group.appendChild( namedLayer );
      appendText( themeDoc, namedLayer, Tag::Name, layer->name );
      QDomElement gis = themeDoc.createElement( Tag::GIS );
      namedLayer.appendChild( gis );
      QDomNode arcGis = themeDoc.createElement( Tag::ArcGIS );

      QDomElement sldLayer = sldDoc.createElement( Sld::NamedLayer );
      root.appendChild( sldLayer );
      appendText( sldDoc, sldLayer, Sld::Name, layer->name );
      QDomElement userStyle = sldDoc.createElement( Sld::UserStyle );
      sldLayer.appendChild( userStyle );
      QDomNode featureTypeStyle = sldDoc.createElement( Sld::FeatureTypeStyle );
      appendText( sldDoc, featureTypeStyle.toElement(), Sld::SemanticTypeIdentifier, layer->semanticType );

      RendererWriter::write( themeDoc, sldDoc, layer.get(), arcGis, featureTypeStyle );
      gis.appendChild( arcGis );
      userStyle.appendChild( featureTypeStyle );
    }
    return themeDoc.toByteArray( 4 ).size() + sldDoc.toByteArray( 4 ).size();
  }

  //! The same layers with QGIS's SLD export, serialized.
  qint64 writeWithQgisExport( const std::vector<std::unique_ptr<QgsVectorLayer>> &mapLayers )
  {
    qint64 bytes = 0;
    for ( const auto &mapLayer : mapLayers )
    {
      QDomDocument doc;
      QString error;
      mapLayer->exportSldStyle( doc, error );
      bytes += doc.toByteArray( 4 ).size();
    }
    return bytes;
  }
}

int main( int argc, char **argv )
{
  qputenv( "QT_QPA_PLATFORM", "offscreen" );
  QTemporaryDir profile;
  QgsApplication app( argc, argv, true, profile.path() );
  QgsApplication::initQgis();
  QLoggingCategory::setFilterRules( QStringLiteral( "kartavia.*.debug=false\ndefault.debug=false" ) );
  const int runs = argc > 1 ? std::max( 1, QString::fromLocal8Bit( argv[1] ).toInt() ) : 11;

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
  KvplusThema theme;
  theme.filePath = xmlPath;
  for ( int i = 0; i < LAYER_COUNT; ++i )
  {
    mapLayers.emplace_back( createMapLayer( i ) );
    layers.emplace_back( new ThemeLayer );
    layers.back()->name = layerId( i );
    layers.back()->mapLayer = mapLayers.back().get();
    theme.layers << layers.back().get();
  }
  ThemeStyleReader::applyThemeStyle( theme );
  int classes = 0;
  for ( const auto &mapLayer : mapLayers )
    classes += mapLayer->renderer() ? mapLayer->renderer()->legendSymbolItems().size() : 0;

  std::vector<double> writerTimes;
  std::vector<double> qgisTimes;
  qint64 writerBytes = 0;
  qint64 qgisBytes = 0;
  for ( int run = 0; run < runs; ++run )
  {
    QElapsedTimer timer;
    timer.start();
    writerBytes = writeWithStyleWriters( layers );
    writerTimes.push_back( timer.nsecsElapsed() / 1e6 );

    timer.restart();
    qgisBytes = writeWithQgisExport( mapLayers );
    qgisTimes.push_back( timer.nsecsElapsed() / 1e6 );
  }

  const double writers = median( writerTimes );
  const double qgis = median( qgisTimes );
  std::printf( "theme: %d layers, %d classes (written: theme XML + SLD %lld KiB; QGIS SLD %lld KiB)\n", LAYER_COUNT, classes,
               static_cast<long long>( writerBytes / 1024 ), static_cast<long long>( qgisBytes / 1024 ) );
  std::printf( "style writers (theme XML + SLD): %.1f ms (median of %d)\n", writers, runs );
  std::printf( "QGIS exportSldStyle:             %.1f ms (median of %d)\n", qgis, runs );
  std::printf( "ratio writers / QGIS: %.2f (target <= 1.00)\n", writers / qgis );

  theme.layers.clear();
  layers.clear();
  mapLayers.clear();
  QgsApplication::exitQgis();
  return 0;
}
