// A classified theme double-clicked in the dock, from the files to the renderers
// of real layers and their legend icons.

#include "DebugLogCapture.h"
#include "KV4QGisGui.h"
#include "KvplusThema.h"
#include "MessageRecorder.h"
#include "OpeningTestSupport.h"
#include "Platform.h"
#include "QgisTestApp.h"
#include "TestQgisInterface.h"
#include "TestWorkspace.h"
#include "ThemeFixture.h"
#include "ThemeFormat.h"
#include "ThemeLayer.h"
#include "ThemeLoader.h"

#include <QImage>
#include <QPixmap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeWidgetItem>
#include <QtTest>

#include <memory>

#include <qgscategorizedsymbolrenderer.h>
#include <qgsgraduatedsymbolrenderer.h>
#include <qgslayertree.h>
#include <qgslayertreemodel.h>
#include <qgslayertreemodellegendnode.h>
#include <qgsmapcanvas.h>
#include <qgsproject.h>
#include <qgssinglesymbolrenderer.h>
#include <qgssymbol.h>
#include <qgsvectorlayer.h>

namespace
{
  // Builds the coordinate array of a closed square ring 10 units wide whose lower-left corner is
  // (x, y). The first corner is repeated at the end to close the ring, so square(500000, 5700000)
  // spans x 500000 to 500010 and y 5700000 to 5700010.
  QByteArray square( double x, double y )
  {
    return QStringLiteral( "[[[%1,%2],[%3,%2],[%3,%4],[%1,%4],[%1,%2]]]" ).arg( x ).arg( y ).arg( x + 10 ).arg( y + 10 ).toUtf8();
  }

  // Builds one GeoJSON polygon feature whose art and flaeche attributes are what the category and
  // range rules filter on. All parcels share y 5700000 and x is the left edge, so the 20-unit
  // steps in initTestCase keep the 10-unit squares apart.
  QByteArray parcel( const char *art, double flaeche, double x )
  {
    return QByteArray( "{\"type\":\"Feature\",\"properties\":{\"art\":\"" ) + art + "\",\"flaeche\":" + QByteArray::number( flaeche )
           + "},\"geometry\":{\"type\":\"Polygon\",\"coordinates\":" + square( x, 5700000 ) + "}}";
  }

  // Display and label part put in front of every parcel layer's Classification. Symbols are not
  // scaled here, unlike SCALED_DISPLAY.
  const QString ARCGIS_HEAD = QStringLiteral( "<Display ScaleSymbols=\"False\" ReferenceScale=\"0\"><Transparency>0</Transparency></Display>"
                              "<AutoLabel DisplayLabels=\"False\"/>" );

  // Builds one simple fill class whose colour is written through ThemeFormat::colorToInt, so
  // renderer checks compare symbol colours against the QColor passed in here.
  QString fillClass( const QColor &color )
  {
    return QStringLiteral( "<ClassSymbol><Name/><SType Name=\"Multi\" SLayerCount=\"1\"/><SLayer FillTyp=\"Simple\" LColLock=\"False\" LVisible=\"True\" Index=\"0\">"
                           "<Allgemein Color=\"%1\"/><Spezifisch Style=\"0\"/></SLayer></ClassSymbol>" ).arg( ThemeFormat::colorToInt( color ) );
  }

  // Wraps a property name and a literal in an OGC comparison element named comparisonName. The
  // value goes in unescaped, so it must be plain text.
  QString comparison( const QString &comparisonName, const QString &field, const QString &value )
  {
    return QStringLiteral( "<ogc:%1><ogc:PropertyName>%2</ogc:PropertyName><ogc:Literal>%3</ogc:Literal></ogc:%1>" )
           .arg( comparisonName, field, value );
  }

  // Builds a rule with both scale denominators 0 and an empty polygon symbolizer. An empty
  // filterContent leaves out the ogc:Filter element entirely, which the single-symbol layer of
  // classifiedTheme relies on.
  QString rule( const QString &title, const QString &filterContent )
  {
    const QString filter = filterContent.isEmpty() ? QString() : QStringLiteral( "<ogc:Filter>%1</ogc:Filter>" ).arg( filterContent );
    return QStringLiteral( "<Rule><Name/><Title>%1</Title><MinScaleDenominator>0</MinScaleDenominator>"
                           "<MaxScaleDenominator>0</MaxScaleDenominator>%2<PolygonSymbolizer><Geometry/></PolygonSymbolizer></Rule>" )
           .arg( title, filter );
  }

  // Matches art equal to value under the title "Art <value>"; classifiedTheme expects that title
  // back as the category label, e.g. "Art B".
  QString categoryRule( const QString &value )
  {
    return rule( QStringLiteral( "Art " ) + value, comparison( QStringLiteral( "PropertyIsEqualTo" ), QStringLiteral( "art" ), value ) );
  }

  // Matches lower <= flaeche <= upper with both comparisons inside ogc:And. Neighbouring ranges
  // share a bound, as with 0–100 and 100–200.
  QString rangeRule( const QString &title, const QString &lower, const QString &upper )
  {
    return rule( title, QStringLiteral( "<ogc:And>" ) + comparison( QStringLiteral( "PropertyIsGreaterThanOrEqualTo" ), QStringLiteral( "flaeche" ), lower )
                 + comparison( QStringLiteral( "PropertyIsLessThanOrEqualTo" ), QStringLiteral( "flaeche" ), upper ) + QStringLiteral( "</ogc:And>" ) );
  }

  // qobject_cast yields null both for a null map layer and for a layer that is not a vector layer,
  // so callers must check the pointer.
  QgsVectorLayer *vectorLayerOf( const ThemeLayer *layer )
  {
    return qobject_cast<QgsVectorLayer *>( layer->mapLayer.data() );
  }

  // Counts pixels with nonzero alpha, used as the area a symbol covers in its legend icon. A fully
  // transparent image gives 0.
  int paintedPixels( const QImage &image )
  {
    int painted = 0;
    for ( int y = 0; y < image.height(); ++y )
    {
      for ( int x = 0; x < image.width(); ++x )
        painted += qAlpha( image.pixel( x, y ) ) > 0 ? 1 : 0;
    }
    return painted;
  }

  // Point feature without attributes, for the point layers brunnen.shp and pegel.shp.
  QByteArray well( double x, double y )
  {
    return QStringLiteral( "{\"type\":\"Feature\",\"properties\":{},\"geometry\":{\"type\":\"Point\",\"coordinates\":[%1,%2]}}" )
           .arg( x ).arg( y ).toUtf8();
  }

  // Two-point line feature without attributes, for baeche.shp.
  QByteArray stream( double x1, double y1, double x2, double y2 )
  {
    return QStringLiteral( "{\"type\":\"Feature\",\"properties\":{},\"geometry\":{\"type\":\"LineString\",\"coordinates\":[[%1,%2],[%3,%4]]}}" )
           .arg( x1 ).arg( y1 ).arg( x2 ).arg( y2 ).toUtf8();
  }

  //! Symbol sizes at 1:10000.
  const QString SCALED_DISPLAY = QStringLiteral( "<Display ScaleSymbols=\"True\" ReferenceScale=\"10000\"><Transparency>0</Transparency></Display>" );

  // Single-symbol marker class 10 mm in size with a 2 mm outline. Its legend icon must stay small
  // despite the scaled display.
  const QString WELL_CLASS = QStringLiteral( "<Classification><LegendType>SimpleRenderer</LegendType><ClassSymbol><Name/><SType Name=\"Multi\" SLayerCount=\"1\"/>"
                             "<SLayer MarkerTyp=\"Simple\" LColLock=\"False\" LVisible=\"True\" Index=\"0\">"
                             "<Allgemein Angle=\"0.0\" RGBColor=\"14446110\" Size=\"10.0\" SizeUnit=\"MM\" XOffset=\"0.0\" YOffset=\"0.0\" OffsetUnit=\"MM\"/>"
                             "<Spezifisch Style=\"0\" Outline=\"True\" OutlineRGBColor=\"16777215\" OutlineSize=\"2.0\" OutlineSizeUnit=\"MM\"/>"
                             "</SLayer></ClassSymbol></Classification>" );

  // Single-symbol line class 3 mm wide, the second layer checked in the legend icon test.
  const QString STREAM_CLASS = QStringLiteral( "<Classification><LegendType>SimpleRenderer</LegendType><ClassSymbol><Name/><SType Name=\"Multi\" SLayerCount=\"1\"/>"
                               "<SLayer LineTyp=\"Simple\" Offset=\"0.0\" OffsetUnit=\"MM\" LColLock=\"False\" LVisible=\"True\" Index=\"0\">"
                               "<Allgemein Width=\"3.0\" WidthUnit=\"MM\" Color=\"7895160\"/><Spezifisch Style=\"0\" Cap=\"1\" Join=\"1\"/>"
                               "</SLayer></ClassSymbol></Classification>" );

  // Builds a rule without title or filter holding an empty symbolizer element of the given name,
  // e.g. PointSymbolizer or LineSymbolizer.
  QString singleRule( const QString &symbolizer )
  {
    return QStringLiteral( "<Rule><Name/><MinScaleDenominator>0</MinScaleDenominator><MaxScaleDenominator>0</MaxScaleDenominator>"
                           "<%1><Geometry/></%1></Rule>" ).arg( symbolizer );
  }
}

// Each test writes a theme file into the workspace, opens it through the dock and inspects the
// resulting QGIS layers. The data files are written once per run, while the workspace, message
// recorder and dock are rebuilt for every test.
class TestOpeningStyle : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void classifiedTheme();
    void layerWithoutClassificationLeavesTheNextOne_data();
    void layerWithoutClassificationLeavesTheNextOne();
    void scaledSymbolsHaveLegendIconsOfTheirSize_data();
    void scaledSymbolsHaveLegendIconsOfTheirSize();

  private:
    // Builds a shape layer over flaechen.shp in mData with the given title, ArcGIS part and SLD
    // rules; all three parcel tests share this one file.
    ThemeFixture::Layer parcelLayer( const QString &title, const QString &arcGisXml, const QString &rules ) const;
    //! Writes \a theme, builds a dock over it and double-clicks the theme; the item's record afterwards.
    KvplusThema openTheme( const ThemeFixture::Theme &theme, const std::function<void( QString & )> &editXml = nullptr );

    // Holds every shape and CSV file for the whole run.
    QTemporaryDir mData;
    // Registered with ThemeLoader in initTestCase and unregistered in cleanupTestCase before it is
    // destroyed.
    std::unique_ptr<TestQgisInterface> mIface;
    std::unique_ptr<TestWorkspace> mWorkspace;
    // Each test fails with the recorded texts if this recorder holds any message after opening.
    std::unique_ptr<MessageRecorder> mMessages;
    // Created by openTheme. In cleanup it is reset before the recorder and workspace.
    std::unique_ptr<KV4QGisGui> mDock;
};

void TestOpeningStyle::initTestCase()
{
  QVERIFY( mData.isValid() );
  // The three parcel areas 50, 110 and 500 fall one into each range of classifiedTheme: 0–100,
  // 100–200 and 200–1000.
  const QByteArray geojson = "{\"type\":\"FeatureCollection\",\"features\":[" + parcel( "A", 50, 500000 ) + ","
                             + parcel( "B", 110, 500020 ) + "," + parcel( "C", 500, 500040 ) + "]}";
  QVERIFY( OpeningTest::writeShapeFile( mData.filePath( QStringLiteral( "flaechen.shp" ) ), geojson ) );
  QVERIFY( OpeningTest::writeShapeFile( mData.filePath( QStringLiteral( "brunnen.shp" ) ),
                                        "{\"type\":\"FeatureCollection\",\"features\":[" + well( 481000, 5601300 ) + ","
                                        + well( 482800, 5603100 ) + "]}" ) );
  QVERIFY( OpeningTest::writeShapeFile( mData.filePath( QStringLiteral( "baeche.shp" ) ),
                                        "{\"type\":\"FeatureCollection\",\"features\":["
                                        + stream( 480500, 5601000, 483500, 5603500 ) + "]}" ) );
  // A table without geometry, used as the layer added before the theme in one row of the legend
  // test.
  QFile table( mData.filePath( QStringLiteral( "messwerte.csv" ) ) );
  QVERIFY( table.open( QIODevice::WriteOnly ) && table.write( "nr,pegel\n1,2.5\n2,3.1\n" ) > 0 );
  table.close();
  // Gauges in WGS 84 beside the wells and streams.
  QVERIFY( OpeningTest::writeShapeFile( mData.filePath( QStringLiteral( "pegel.shp" ) ),
                                        "{\"type\":\"FeatureCollection\",\"features\":[" + well( 8.74, 50.56 ) + ","
                                        + well( 8.76, 50.575 ) + "]}", QStringLiteral( "EPSG:4326" ) ) );
  // The interface is handed to ThemeLoader with version text "1.0" before any test opens a theme.
  mIface = std::make_unique<TestQgisInterface>();
  ThemeLoader::setInterface( mIface.get(), QStringLiteral( "1.0" ) );
}

void TestOpeningStyle::cleanupTestCase()
{
  // The loader's interface is cleared before the interface object is destroyed.
  ThemeLoader::setInterface( nullptr, QString() );
  mIface.reset();
}

void TestOpeningStyle::init()
{
  // The project is cleared so layer counts start from zero; classifiedTheme expects exactly three
  // map layers.
  QgsProject::instance()->clear();
  mWorkspace = std::make_unique<TestWorkspace>();
  mMessages = std::make_unique<MessageRecorder>();
  mWorkspace->createInstallation();
  mWorkspace->setUserKey( QStringLiteral( "Arbeitsplatz7" ) );
}

void TestOpeningStyle::cleanup()
{
  mDock.reset();
  mMessages.reset();
  mWorkspace.reset();
  // Clearing the project last removes the layers the test opened, plus any layer added through the
  // interface.
  QgsProject::instance()->clear();
}

ThemeFixture::Layer TestOpeningStyle::parcelLayer( const QString &title, const QString &arcGisXml, const QString &rules ) const
{
  ThemeFixture::Layer layer = ThemeFixture::shapeLayer( QStringLiteral( "generic:polygon" ), QStringLiteral( "flaechen.shp" ) );
  // The fixture is given only a file name; dir points it at the files written in initTestCase.
  layer.dir = mData.path();
  layer.title = title;
  layer.arcGisXml = arcGisXml;
  layer.sldRulesXml = rules;
  return layer;
}

// Returns a default KvplusThema if the theme file cannot be written or the tree has no theme item.
// The tests then fail on the layer count instead of crashing.
KvplusThema TestOpeningStyle::openTheme( const ThemeFixture::Theme &theme, const std::function<void( QString & )> &editXml )
{
  const QString dir = mWorkspace->rootPath() + QStringLiteral( "/Themen" );
  // The theme is written as th_1.xml into Themen under the workspace root, which the configuration
  // below names as the department directory.
  const QString xmlPath = ThemeFixture::write( dir, QStringLiteral( "th_1.xml" ), theme );
  if ( xmlPath.isEmpty() )
    return KvplusThema();
  // When editXml is given, the edited text from themeXml overwrites the file that write produced.
  if ( editXml )
  {
    QString text = ThemeFixture::themeXml( theme );
    editXml( text );
    ThemeFixture::writeFile( xmlPath, text.toUtf8() );
  }
  const QString user = Platform::userName();
  // The current platform user is put into the group leser, which may only read the department
  // Umwelt. That department's StdDir and tree directory are the theme directory.
  const QString config = QStringLiteral( "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<configuration>\n<user name=\"arbeitsplatz7\">\n<fachbereiche>\n"
                                         "<fb name=\"Umwelt\"><StdDir>%1</StdDir><permissions><group name=\"leser\" read=\"true\" write=\"false\" rename=\"false\" delete=\"false\"/></permissions></fb>\n"
                                         "</fachbereiche>\n<tree><dirs><dir>%1</dir></dirs></tree>\n</user>\n"
                                         "<groups>\n<group name=\"leser\"><user>%2</user></group>\n<group name=\"kvadmin\"><user>niemand</user></group>\n</groups>\n</configuration>\n" )
                         .arg( dir, user );
  mWorkspace->writeConfig( config.toUtf8() );
  // The dock is built only after both the theme file and the configuration are on disk, and its
  // tree is read right afterwards.
  mDock = std::make_unique<KV4QGisGui>( nullptr, Qt::WindowFlags() );

  QTreeWidgetItem *department = mDock->treeWidget->topLevelItem( 0 )->child( 0 );
  // The theme is expected as the first child of the first department. A missing department or
  // theme item gives a default record.
  QTreeWidgetItem *item = department && department->childCount() ? department->child( 0 ) : nullptr;
  if ( !item )
    return KvplusThema();
  // The signal is emitted directly, as a double-click would, and the record is then read from the
  // item's UserRole data.
  emit mDock->treeWidget->itemDoubleClicked( item, 0 );
  return item->data( 0, Qt::UserRole ).value<KvplusThema>();
}

void TestOpeningStyle::classifiedTheme()
{
  ThemeFixture::Theme theme;
  theme.name = QStringLiteral( "Nutzung" );
  theme.treePathText = QStringLiteral( "Umwelt\\Nutzung" );
  theme.positionText = QStringLiteral( "1" );
  // All three layers read the same parcel file, each with a different legend type: unique values,
  // class breaks and simple.
  theme.layers << parcelLayer( QStringLiteral( "Nutzungsart" ),
                               ARCGIS_HEAD + QStringLiteral( "<Classification><LegendType>UniqueValueRenderer</LegendType>%1%2%3</Classification>" )
                               .arg( fillClass( Qt::red ), fillClass( Qt::green ), fillClass( Qt::blue ) ),
                               categoryRule( "A" ) + categoryRule( "B" ) + categoryRule( "C" ) )
               << parcelLayer( QStringLiteral( "Flächengröße" ),
                               ARCGIS_HEAD + QStringLiteral( "<Classification><LegendType>ClassBreaksRenderer</LegendType><ClassType>Manuell</ClassType>"
                                   "<CountClasses>3</CountClasses>%1%2%3</Classification>" )
                               .arg( fillClass( Qt::yellow ), fillClass( Qt::cyan ), fillClass( Qt::magenta ) ),
                               rangeRule( "klein", "0", "100" ) + rangeRule( "mittel", "100", "200" ) + rangeRule( "groß", "200", "1000" ) )
               << parcelLayer( QStringLiteral( "Flächen" ),
                               ARCGIS_HEAD + QStringLiteral( "<Classification><LegendType>SimpleRenderer</LegendType>%1</Classification>" )
                               .arg( fillClass( QColor( 10, 20, 30 ) ) ),
                               rule( QString(), QString() ) );

  const KvplusThema opened = openTheme( theme );

  // Any recorded message fails the test and prints its texts.
  QVERIFY2( mMessages->count() == 0, qPrintable( mMessages->texts().join( '\n' ) ) );
  QCOMPARE( opened.layers.size(), 3 );
  QgsVectorLayer *categorizedLayer = vectorLayerOf( opened.layers.at( 0 ) );
  QgsVectorLayer *graduatedLayer = vectorLayerOf( opened.layers.at( 1 ) );
  QgsVectorLayer *singleLayer = vectorLayerOf( opened.layers.at( 2 ) );
  QVERIFY( categorizedLayer && graduatedLayer && singleLayer );
  // Exactly three project layers: opening adds nothing besides the theme's layers.
  QCOMPARE( QgsProject::instance()->mapLayers().size(), 3 );
  QVERIFY( categorizedLayer->isValid() );

  QgsCategorizedSymbolRenderer *categorized = dynamic_cast<QgsCategorizedSymbolRenderer *>( categorizedLayer->renderer() );
  QVERIFY( categorized );
  QCOMPARE( categorized->classAttribute(), QStringLiteral( "art" ) );
  QCOMPARE( categorized->categories().size(), 3 );
  // Categories keep the class order, so index 1 is value B, and its label comes from the rule
  // title.
  QCOMPARE( categorized->categories().at( 1 ).value().toString(), QStringLiteral( "B" ) );
  QCOMPARE( categorized->categories().at( 1 ).label(), QStringLiteral( "Art B" ) );
  QCOMPARE( categorized->categories().at( 0 ).symbol()->color(), QColor( Qt::red ) );
  QCOMPARE( categorized->categories().at( 2 ).symbol()->color(), QColor( Qt::blue ) );

  QgsGraduatedSymbolRenderer *graduated = dynamic_cast<QgsGraduatedSymbolRenderer *>( graduatedLayer->renderer() );
  QVERIFY( graduated );
  QCOMPARE( graduated->classAttribute(), QStringLiteral( "flaeche" ) );
  QCOMPARE( graduated->ranges().size(), 3 );
  // The last range's upper bound is the 1000 from the rangeRule literal.
  QCOMPARE( graduated->ranges().at( 2 ).upperValue(), 1000.0 );
  QCOMPARE( graduated->ranges().at( 1 ).symbol()->color(), QColor( Qt::cyan ) );

  QgsSingleSymbolRenderer *single = dynamic_cast<QgsSingleSymbolRenderer *>( singleLayer->renderer() );
  QVERIFY( single );
  QCOMPARE( single->symbol()->color(), QColor( 10, 20, 30 ) );
  // Opening must not leave an override cursor set.
  QVERIFY( !QApplication::overrideCursor() );
}

void TestOpeningStyle::layerWithoutClassificationLeavesTheNextOne_data()
{
  QTest::addColumn<QString>( "firstClassification" );
  QTest::addColumn<bool>( "withoutGis" );

  // Each row removes the first layer's classification in a different way; the second layer must
  // still get its own two categories.
  QTest::newRow( "empty classification" ) << "<Classification/>" << false;
  QTest::newRow( "empty classification with end tag" ) << "<Classification></Classification>" << false;
  QTest::newRow( "no classification" ) << QString() << false;
  // Other producers may leave out the GIS section: the scans then stop on the end of the named layer.
  QTest::newRow( "no GIS section" ) << QString() << true;
}

void TestOpeningStyle::layerWithoutClassificationLeavesTheNextOne()
{
  QFETCH( QString, firstClassification );
  QFETCH( bool, withoutGis );
  ThemeFixture::Theme theme;
  theme.name = QStringLiteral( "Zwei" );
  theme.treePathText = QStringLiteral( "Umwelt\\Zwei" );
  theme.positionText = QStringLiteral( "1" );
  // The first layer has no rules, only the display part plus the row's classification text.
  theme.layers << parcelLayer( QStringLiteral( "Ohne" ), ARCGIS_HEAD + firstClassification, QString() )
               << parcelLayer( QStringLiteral( "Arten" ),
                               ARCGIS_HEAD + QStringLiteral( "<Classification><LegendType>UniqueValueRenderer</LegendType>%1%2</Classification>" )
                               .arg( fillClass( Qt::red ), fillClass( Qt::green ) ),
                               categoryRule( "A" ) + categoryRule( "B" ) );
  std::function<void( QString & )> removeFirstGis;
  if ( withoutGis )
  {
    // Non-greedy with dots matching newlines, so the first <GIS> element in the text is removed
    // even across lines, stopping at its own end tag.
    removeFirstGis = []( QString & xml )
    {
      const QRegularExpression gis( QStringLiteral( "<GIS>.*?</GIS>" ), QRegularExpression::DotMatchesEverythingOption );
      const QRegularExpressionMatch match = gis.match( xml );
      if ( match.hasMatch() )
        xml.remove( match.capturedStart(), match.capturedLength() );
    };
  }

  const KvplusThema opened = openTheme( theme, removeFirstGis );

  QVERIFY2( mMessages->count() == 0, qPrintable( mMessages->texts().join( '\n' ) ) );
  QCOMPARE( opened.layers.size(), 2 );
  QgsVectorLayer *first = vectorLayerOf( opened.layers.at( 0 ) );
  QgsVectorLayer *second = vectorLayerOf( opened.layers.at( 1 ) );
  QVERIFY( first && second );
  // The first layer keeps the renderer its layer was made with.
  QCOMPARE( first->renderer()->type(), QStringLiteral( "singleSymbol" ) );
  // The second layer's categories must come from its own classes in order, red then green, not
  // shifted by the first layer.
  QgsCategorizedSymbolRenderer *categorized = dynamic_cast<QgsCategorizedSymbolRenderer *>( second->renderer() );
  QVERIFY( categorized );
  QCOMPARE( categorized->categories().size(), 2 );
  QCOMPARE( categorized->categories().at( 0 ).symbol()->color(), QColor( Qt::red ) );
  QCOMPARE( categorized->categories().at( 1 ).symbol()->color(), QColor( Qt::green ) );
}

void TestOpeningStyle::scaledSymbolsHaveLegendIconsOfTheirSize_data()
{
  QTest::addColumn<QString>( "addedByQgisBefore" ); // the file of a layer that QGIS added to the empty project
  QTest::addColumn<QString>( "mapCrs" );

  // Each row gives the file added through the interface before the theme, if any, and the map CRS
  // the canvas must end up with.
  QTest::newRow( "empty project" ) << QString() << QStringLiteral( "EPSG:25832" );
  QTest::newRow( "after a layer QGIS added to an empty project" ) << QStringLiteral( "baeche.shp" ) << QStringLiteral( "EPSG:25832" );
  // QGIS sets up the map for the first layers with geometry, also after a table.
  QTest::newRow( "after a table without geometry QGIS added to an empty project" ) << QStringLiteral( "messwerte.csv" )
      << QStringLiteral( "EPSG:25832" );
  QTest::newRow( "after a layer in WGS 84 QGIS added to an empty project" ) << QStringLiteral( "pegel.shp" ) << QStringLiteral( "EPSG:4326" );
}

void TestOpeningStyle::scaledSymbolsHaveLegendIconsOfTheirSize()
{
  QFETCH( QString, addedByQgisBefore );
  QFETCH( QString, mapCrs );
  // A new QGIS project starts in EPSG:4326 and takes the CRS of the first layer added;
  // QGIS sees the empty project once the event loop has run.
  QgsProject::instance()->setCrs( QgsCoordinateReferenceSystem( QStringLiteral( "EPSG:4326" ) ) );
  QCoreApplication::processEvents();
  if ( !addedByQgisBefore.isEmpty() )
  {
    // The layer is added through the interface as QGIS would add it, and the wait lets the project
    // and canvas react before the theme opens.
    QVERIFY( mIface->addVectorLayer( mData.filePath( addedByQgisBefore ), QStringLiteral( "vorher (QGIS)" ), QStringLiteral( "ogr" ) ) );
    QTest::qWait( 300 );
  }
  ThemeFixture::Theme theme;
  theme.name = QStringLiteral( "Wasser" );
  theme.treePathText = QStringLiteral( "Umwelt\\Wasser" );
  theme.positionText = QStringLiteral( "1" );
  ThemeFixture::Layer wells = ThemeFixture::shapeLayer( QStringLiteral( "generic:point" ), QStringLiteral( "brunnen.shp" ) );
  wells.title = QStringLiteral( "Brunnen" );
  wells.arcGisXml = SCALED_DISPLAY + WELL_CLASS;
  wells.sldRulesXml = singleRule( QStringLiteral( "PointSymbolizer" ) );
  ThemeFixture::Layer streams = ThemeFixture::shapeLayer( QStringLiteral( "generic:line" ), QStringLiteral( "baeche.shp" ) );
  streams.title = QStringLiteral( "Bäche" );
  streams.arcGisXml = SCALED_DISPLAY + STREAM_CLASS;
  streams.sldRulesXml = singleRule( QStringLiteral( "LineSymbolizer" ) );
  // Both layers point at the files written in initTestCase.
  for ( ThemeFixture::Layer *layer : { &wells, &streams } )
    layer->dir = mData.path();
  theme.layers << wells << streams;

  // Capture starts before opening, so QPen warnings from opening and from the later icon drawing
  // are both caught.
  const DebugLogCapture log;
  const KvplusThema opened = openTheme( theme );
  // QGIS sets the canvas layers and computes legend icon sizes when the event loop runs.
  QTest::qWait( 300 );

  QVERIFY2( mMessages->count() == 0, qPrintable( mMessages->texts().join( '\n' ) ) );
  QCOMPARE( opened.layers.size(), 2 );
  const QgsMapCanvas *canvas = mIface->mapCanvas();
  // The map keeps EPSG:25832 unless the WGS 84 gauges were added first; then it stays in
  // EPSG:4326.
  QCOMPARE( canvas->mapSettings().destinationCrs().authid(), mapCrs );
  for ( const ThemeLayer *record : opened.layers )
  {
    QgsLayerTreeLayer *node = QgsProject::instance()->layerTreeRoot()->findLayer( record->mapLayer );
    QVERIFY( node );
    const QList<QgsLayerTreeModelLegendNode *> legendNodes = mIface->layerTreeModel()->layerLegendNodes( node, false );
    // A single-symbol renderer gives exactly one legend node per layer.
    QCOMPARE( legendNodes.size(), 1 );
    const QgsSymbolLegendNode *symbolNode = qobject_cast<QgsSymbolLegendNode *>( legendNodes.first() );
    QVERIFY( symbolNode );
    // A 10 mm well or a 3 mm stream: an icon of about 20 pixels, in a map of any CRS.
    const QSize iconSize = symbolNode->iconSize();
    // An icon larger than 32 pixels on either side means the symbol size was taken in map units,
    // not at its display size.
    QVERIFY2( iconSize.width() <= 32 && iconSize.height() <= 32,
              qPrintable( QStringLiteral( "%1: Symbol %2 × %3 Pixel" ).arg( record->title ).arg( iconSize.width() ).arg( iconSize.height() ) ) );
    // The icon as the layer tree view draws it: the symbol fills it, not a dot in its middle.
    const QImage icon = legendNodes.first()->data( Qt::DecorationRole ).value<QPixmap>().toImage();
    // The drawn pixmap must have the size the legend node reports.
    QCOMPARE( icon.size(), iconSize );
    // At least 60 painted pixels: in a 20 × 20 icon of 400 pixels that is 15 percent, more than a
    // dot in the middle would cover.
    QVERIFY2( paintedPixels( icon ) >= 60, qPrintable( QStringLiteral( "%1: %2 Pixel gemalt" ).arg( record->title ).arg( paintedPixels( icon ) ) ) );
  }
  const QStringList penWarnings = log.linesContaining( QStringLiteral( "QPen::" ) );
  QVERIFY2( penWarnings.isEmpty(), qPrintable( penWarnings.join( '\n' ) ) );
  double mapUnitsPerPixel = 0;
  int dpi = 0;
  double scale = 0;
  // The model fills the three output values with the map view it uses for legend sizes.
  mIface->layerTreeModel()->legendMapViewData( &mapUnitsPerPixel, &dpi, &scale );
  // The tolerance is a thousandth of the canvas scale; at 1:10000 the legend scale must lie within
  // 10 of it.
  QVERIFY2( qgsDoubleNear( scale, canvas->scale(), canvas->scale() / 1000 ),
            qPrintable( QStringLiteral( "Legende bei 1:%1, Karte bei 1:%2" ).arg( scale ).arg( canvas->scale() ) ) );
}

KV_QGIS_TEST_MAIN( TestOpeningStyle )
#include "TestOpeningStyle.moc"
