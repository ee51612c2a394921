// A styled selection of several layers written as a theme definition (theme
// XML and theme SLD files) and styled again from those files: every layer
// gets back its own renderer, classes and labels.

#include "MessageRecorder.h"
#include "QgisTestApp.h"
#include "StyleRoundTrip.h"
#include "TestQgisInterface.h"

#include "KvplusThema.h"
#include "SaveState.h"
#include "ThemeFormat.h"
#include "ThemeLayer.h"
#include "ThemeStyleReader.h"
#include "ThemeXml.h"

#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

#include <qgscategorizedsymbolrenderer.h>
#include <qgsfillsymbol.h>
#include <qgsfillsymbollayer.h>
#include <qgsgraduatedsymbolrenderer.h>
#include <qgslinesymbol.h>
#include <qgslinesymbollayer.h>
#include <qgsmapcanvas.h>
#include <qgsmarkersymbol.h>
#include <qgsmarkersymbollayer.h>
#include <qgspallabeling.h>
#include <qgsrulebasedrenderer.h>
#include <qgssinglesymbolrenderer.h>
#include <qgstextformat.h>
#include <qgsvectorlayer.h>
#include <qgsvectorlayerlabeling.h>

namespace
{
  QgsVectorLayer *memoryLayer( const QString &geometry, const QString &name )
  {
    // The caller owns the returned layer. It is an in-memory layer in EPSG:25832, the same CRS as
    // the canvas. Its two fields, art (text) and wert (number), are the fields the renderers and
    // the labels below refer to. The geometry is a memory-provider type such as "Point".
    return new QgsVectorLayer( geometry + QStringLiteral( "?crs=EPSG:25832&field=art:string&field=wert:double" ), name, QStringLiteral( "memory" ) );
  }

  QgsMarkerSymbol *marker( const QColor &color )
  {
    // This is a circle of size 2.0 with angle 0, area scaling, the given fill and a black stroke.
    // The caller takes ownership, and the category it is handed to keeps it.
    return new QgsMarkerSymbol( QgsSymbolLayerList() << new QgsSimpleMarkerSymbolLayer( QgsSimpleMarkerSymbolLayerBase::Circle, 2.0, 0,
                                Qgis::ScaleMethod::ScaleArea, color, QColor( 0, 0, 0 ) ) );
  }

  QgsLineSymbol *line( const QColor &color, double width )
  {
    return new QgsLineSymbol( QgsSymbolLayerList() << new QgsSimpleLineSymbolLayer( color, width ) );
  }

  // Styles the point layer with three categories on art and with labels on art. The labels are the
  // only ones in the round trip, and the test checks them field by field at the end.
  void styleCategorized( QgsVectorLayer *layer )
  {
    QgsCategoryList categories;
    categories << QgsRendererCategory( QStringLiteral( "Wald" ), marker( QColor( 34, 120, 50 ) ), QStringLiteral( "Wald" ) );
    // The fourth argument false switches rendering of "Wiese" off, so the round trip must also
    // keep a disabled category.
    categories << QgsRendererCategory( QStringLiteral( "Wiese" ), marker( QColor( 170, 215, 110 ) ), QStringLiteral( "Wiese" ), false );
    // A category with an empty value and an empty label, so the written classes include one with
    // no value.
    categories << QgsRendererCategory( QString(), marker( QColor( 128, 128, 128 ) ), QString() );
    layer->setRenderer( new QgsCategorizedSymbolRenderer( QStringLiteral( "art" ), categories ) );

    QgsPalLayerSettings settings;
    settings.fieldName = QStringLiteral( "art" );
    // Over-point placement with the below quadrant. After reading back, both must appear unchanged
    // in the target's label settings.
    settings.placement = QgsPalLayerSettings::OverPoint;
    settings.quadOffset = QgsPalLayerSettings::QuadrantBelow;
    QgsTextFormat format;
    format.setFont( QFont( QStringLiteral( "DejaVu Sans" ) ) );
    format.setSize( 9 );
    format.setColor( QColor( 0, 0, 128 ) );
    settings.setFormat( format );
    layer->setLabeling( new QgsVectorLayerSimpleLabeling( settings ) );
    layer->setLabelsEnabled( true );
  }

  // Three ranges on wert: 0–0.3, 0.3–0.6 and 0.6–1. Each range has a wider line than the one
  // before (0.5, 1.0, 1.5). The layer opacity of 0.5 is compared after reading back.
  void styleGraduated( QgsVectorLayer *layer )
  {
    QgsRangeList ranges;
    ranges << QgsRendererRange( 0, 0.3, line( QColor( 255, 235, 180 ), 0.5 ), QStringLiteral( "bis 0,3" ) );
    ranges << QgsRendererRange( 0.3, 0.6, line( QColor( 250, 170, 90 ), 1.0 ), QStringLiteral( "0,3 bis 0,6" ) );
    ranges << QgsRendererRange( 0.6, 1, line( QColor( 210, 70, 40 ), 1.5 ), QStringLiteral( "über 0,6" ) );
    layer->setRenderer( new QgsGraduatedSymbolRenderer( QStringLiteral( "wert" ), ranges ) );
    layer->setOpacity( 0.5 );
  }

  void styleSingle( QgsVectorLayer *layer )
  {
    // A diagonal hatch brush with a black solid outline of width 0.5, so the fill pattern and the
    // outline both have to survive the files.
    QgsSimpleFillSymbolLayer *fill = new QgsSimpleFillSymbolLayer( QColor( 90, 160, 220 ), Qt::BDiagPattern, QColor( 0, 0, 0 ), Qt::SolidLine, 0.5 );
    layer->setRenderer( new QgsSingleSymbolRenderer( new QgsFillSymbol( QgsSymbolLayerList() << fill ) ) );
    // Scale-based visibility between 1:50000 and 1:1000. This is the only layer that switches it
    // on, so it is the only one whose minimum scale is really compared.
    layer->setScaleBasedVisibility( true );
    layer->setMinimumScale( 50000 );
    layer->setMaximumScale( 1000 );
  }
}

class TestThemeFileRoundTrip : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void cleanupTestCase();
    void styledSelectionComesBack();

  private:
    std::unique_ptr<TestQgisInterface> mIface;
    // Holds the theme XML and the SLD file next to it. QTemporaryDir removes the directory when
    // the test object is destroyed.
    QTemporaryDir mDir;
};

void TestThemeFileRoundTrip::initTestCase()
{
  // If the temporary directory cannot be created, no file path in the test is usable, so the whole
  // case stops here.
  QVERIFY( mDir.isValid() );
  mIface = std::make_unique<TestQgisInterface>();
  mIface->mapCanvas()->setDestinationCrs( QgsCoordinateReferenceSystem( QStringLiteral( "EPSG:25832" ) ) );
  // The code under test sees the interface through the global gSaveInterface. It must be set
  // before ThemeXml::writeTheme runs.
  gSaveInterface = mIface.get();
}

void TestThemeFileRoundTrip::cleanupTestCase()
{
  // The global is cleared before the interface is destroyed, so it never points at a deleted
  // object.
  gSaveInterface = nullptr;
  mIface.reset();
}

void TestThemeFileRoundTrip::styledSelectionComesBack()
{
  // Pairs a geometry type with the function that styles it. Entry i becomes the layer with id
  // ThemeFormat::layerId(i + 1).
  struct Entry
  {
    QString geometry;
    void ( *style )( QgsVectorLayer * );
  };
  const std::vector<Entry> entries
  {
    { QStringLiteral( "Point" ), styleCategorized },
    { QStringLiteral( "LineString" ), styleGraduated },
    { QStringLiteral( "Polygon" ), styleSingle },
  };

  // theme.layers holds raw pointers into written, and written holds raw pointers into sources.
  // Both vectors must therefore outlive every use of theme.
  std::vector<std::unique_ptr<QgsVectorLayer>> sources;
  std::vector<std::unique_ptr<ThemeLayer>> written;
  KvplusThema theme;
  theme.name = QStringLiteral( "Gestaltet" );
  theme.fachbereich = QStringLiteral( "Umwelt" );
  theme.filePath = mDir.filePath( QStringLiteral( "th_1612202617300.xml" ) );
  for ( size_t i = 0; i < entries.size(); ++i )
  {
    sources.emplace_back( memoryLayer( entries[i].geometry, QStringLiteral( "Layer %1" ).arg( i + 1 ) ) );
    entries[i].style( sources.back().get() );
    written.emplace_back( new ThemeLayer );
    // Layer ids are numbered from 1. The read side reuses the same name, which is how each target
    // is paired with what was written for it.
    written.back()->name = ThemeFormat::layerId( int( i ) + 1 );
    written.back()->title = sources.back()->name();
    written.back()->mapLayer = sources.back().get();
    // The semantic type is derived from the source layer, so each layer is written with its own
    // geometry kind.
    written.back()->semanticType = StyleRoundTrip::semanticTypeOf( sources.back().get() );
    theme.layers << written.back().get();
  }

  MessageRecorder messages;
  QVERIFY( ThemeXml::writeTheme( theme ) );
  // Writing the theme must also produce the SLD file at the path ThemeFormat::sldPathFor derives
  // from the theme path.
  QVERIFY( QFile::exists( ThemeFormat::sldPathFor( theme.filePath ) ) );

  // The targets are fresh, unstyled layers of the same geometry. The loaded theme has only the
  // file path and layer names, with no title and no semantic type. Everything the targets end up
  // with must therefore come from the files.
  std::vector<std::unique_ptr<QgsVectorLayer>> targets;
  std::vector<std::unique_ptr<ThemeLayer>> read;
  KvplusThema loaded;
  loaded.filePath = theme.filePath;
  for ( size_t i = 0; i < entries.size(); ++i )
  {
    targets.emplace_back( memoryLayer( entries[i].geometry, QStringLiteral( "Ziel %1" ).arg( i + 1 ) ) );
    read.emplace_back( new ThemeLayer );
    read.back()->name = written[i]->name;
    read.back()->mapLayer = targets.back().get();
    loaded.layers << read.back().get();
  }
  ThemeStyleReader::applyThemeStyle( loaded );
  QVERIFY2( messages.count() == 0, qPrintable( messages.texts().join( '\n' ) ) );

  for ( size_t i = 0; i < entries.size(); ++i )
  {
    // rendererDifferences lists each mismatch between the two renderers. The source layer's name
    // prefixes the failure text so the failing layer can be told apart.
    const QStringList differences = StyleRoundTrip::rendererDifferences( sources[i]->renderer(), targets[i]->renderer() );
    QVERIFY2( differences.isEmpty(), qPrintable( sources[i]->name() + QStringLiteral( ": " ) + differences.join( '\n' ) ) );
    QCOMPARE( targets[i]->opacity(), sources[i]->opacity() );
    QCOMPARE( targets[i]->hasScaleBasedVisibility(), sources[i]->hasScaleBasedVisibility() );
    // When the source has no scale-based visibility, the target is compared with itself. Only the
    // polygon layer's 1:50000 is therefore really checked.
    QCOMPARE( targets[i]->minimumScale(), sources[i]->hasScaleBasedVisibility() ? sources[i]->minimumScale() : targets[i]->minimumScale() );
  }

  // The labels of the first layer.
  QVERIFY( targets[0]->labeling() );
  QVERIFY( targets[0]->labelsEnabled() );
  const QgsPalLayerSettings labels = targets[0]->labeling()->settings();
  // The field name comes back quoted, as "\"art\"", while the source set the bare art.
  QCOMPARE( labels.fieldName, QStringLiteral( "\"art\"" ) );
  QCOMPARE( labels.placement, QgsPalLayerSettings::OverPoint );
  QCOMPARE( labels.quadOffset, QgsPalLayerSettings::QuadrantBelow );
  QCOMPARE( labels.format().color(), QColor( 0, 0, 128 ) );
  // The size is compared as a double, so the 9 set in styleCategorized must come back as exactly
  // 9.0.
  QCOMPARE( labels.format().size(), 9.0 );
  // The line layer had no labeling, so reading must not create any for its target.
  QVERIFY( !targets[1]->labeling() );
}

KV_QGIS_TEST_MAIN( TestThemeFileRoundTrip )
#include "TestThemeFileRoundTrip.moc"
