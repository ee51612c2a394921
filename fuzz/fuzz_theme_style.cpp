// The style step: a theme XML and its theme SLD applied to memory layers, as
// when a theme is opened. Input: the theme XML, the separator, the theme SLD.
//
// The layer records are L001 (points), L002 (lines), L003 (polygons) and
// L004 (points from a geodatabase, whose categories become rules).

#include "FuzzSupport.h"

#include "ModuleState.h"
#include "ThemeStyleReader.h"

#include "GdbSource.h"
#include "KvplusThema.h"
#include "ShapeSource.h"
#include "ThemeFormat.h"
#include "ThemeLayer.h"

#include <QDir>

#include <qgsactionmanager.h>
#include <qgssinglesymbolrenderer.h>
#include <qgssymbol.h>
#include <qgsvectorlayer.h>

#include <memory>
#include <vector>

namespace
{
  // Owns the four memory layers, their sources and their records; theme.layers holds raw pointers
  // to the records, so these vectors must outlive it.
  struct Fixture
  {
    std::vector<std::unique_ptr<QgsVectorLayer>> mapLayers;
    std::vector<std::unique_ptr<ThemeSource>> sources;
    std::vector<std::unique_ptr<ThemeLayer>> layers;
    KvplusThema theme;
  };

  Fixture &fixture()
  {
    // Built on the first run and never freed, so every later run reuses the same layers instead of
    // making new ones.
    static Fixture *sFixture = nullptr;
    if ( sFixture )
      return *sFixture;
    sFixture = new Fixture;
    // Each entry gives a layer name, a memory-provider URI of geometry, CRS and fields, and the
    // source kind.
    const struct
    {
      const char *id;
      const char *uri;
      bool gdb;
    } kinds[] =
    {
      { "L001", "Point?crs=EPSG:25832&field=NAME:string&field=ART:string&field=TYP:integer&field=WINKEL:double", false },
      { "L002", "LineString?crs=EPSG:25832&field=NAME:string&field=ART:string&field=TYP:integer", false },
      { "L003", "Polygon?crs=EPSG:25832&field=NAME:string&field=ART:string&field=FLAECHE:double", false },
      { "L004", "Point?crs=EPSG:25832&field=ART:string&field=TYP:string", true },
    };
    for ( const auto &kind : kinds )
    {
      sFixture->mapLayers.emplace_back( new QgsVectorLayer( QString::fromLatin1( kind.uri ), QString::fromLatin1( kind.id ),
                                        QStringLiteral( "memory" ) ) );
      sFixture->sources.emplace_back( kind.gdb ? static_cast<ThemeSource *>( new GdbSource ) : new ShapeSource );
      auto layer = std::make_unique<ThemeLayer>();
      layer->name = QString::fromLatin1( kind.id );
      layer->source = sFixture->sources.back().get();
      // The raw pointer is taken before the move; moving a unique_ptr leaves the object in place,
      // so the pointer stays valid.
      sFixture->theme.layers << layer.get();
      sFixture->layers.push_back( std::move( layer ) );
    }
    return *sFixture;
  }

  //! Everything the readers set goes back to how the loader makes a layer.
  void reset( Fixture &f )
  {
    // Index i matches across mapLayers and layers because both are filled in the same loop, one
    // entry per kind.
    for ( size_t i = 0; i < f.layers.size(); ++i )
    {
      ThemeLayer &record = *f.layers[i];
      QgsVectorLayer *layer = f.mapLayers[i].get();
      record.mapLayer = layer;
      record.semanticType.clear();
      record.scaleSymbols = false;
      record.referenceScale = 1.0;
      // A fresh single-symbol renderer replaces whatever the last input set, so one input's style
      // does not carry into the next.
      layer->setRenderer( new QgsSingleSymbolRenderer( QgsSymbol::defaultSymbol( layer->geometryType() ) ) );
      layer->setOpacity( 1.0 );
      layer->setMapTipTemplate( QString() );
      layer->actions()->clearActions();
      layer->setLabeling( nullptr );
      layer->setLabelsEnabled( false );
      layer->setScaleBasedVisibility( false );
      layer->setMinimumScale( 0 );
      layer->setMaximumScale( 0 );
    }
  }
}

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
  // The Qgis application must exist before a memory-provider QgsVectorLayer can be made.
  FuzzSupport::initialize( FuzzSupport::Application::Qgis );
  static const QString sXmlPath = QDir( FuzzSupport::scratchDirectory() ).filePath( QStringLiteral( "th_0101202612000000.xml" ) );
  // The SLD path is derived from the XML path by the theme format's own rule.
  static const QString sSldPath = ThemeFormat::sldPathFor( sXmlPath );

  const QList<QByteArray> parts = FuzzSupport::split( FuzzSupport::bytes( data, size ), KV_FUZZ_SEPARATOR, 2 );
  // Both files are rewritten on every run, replacing the previous input's, before the reader opens
  // them.
  FuzzSupport::writeFile( sXmlPath, parts.at( 0 ) );
  FuzzSupport::writeFile( sSldPath, parts.at( 1 ) );

  Fixture &f = fixture();
  reset( f );
  f.theme.filePath = sXmlPath;
  // The copy shares the record pointers, so changes the reader makes to the records reach the
  // fixture; reset undoes them on the next run.
  KvplusThema theme = f.theme;
  ThemeStyleReader::applyThemeStyle( theme );
  return 0;
}
