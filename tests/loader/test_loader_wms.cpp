// WMS layers of local and KVIMS themes against a WMS on 127.0.0.1, and the
// zoom to an extent.

#include "CanvasSize.h"
#include "LoaderTestSupport.h"
#include "MessageRecorder.h"
#include "QgisTestApp.h"
#include "TestQgisInterface.h"
#include "ThemeRecords.h"

#include "Kvims.h"
#include "KvimsLayer.h"
#include "KvimsThema.h"
#include "ShapeSource.h"
#include "ThemeLoader.h"
#include "WmsSource.h"

#include <QAbstractNetworkCache>
#include <QApplication>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <qgslayertree.h>
#include <qgsmapcanvas.h>
#include <qgsnetworkaccessmanager.h>
#include <qgsproject.h>
#include <qgsrasterlayer.h>
#include <qgsvectorlayer.h>

#include <memory>

namespace
{
  // Returns a new heap WmsSource with fixed crs, format, title and tocPath. Callers hand it to
  // ThemeRecords::add and never delete it here. The tocPath ",Stadtkarte," names single-layer
  // themes; the title "Grundkarte" names multi-layer ones.
  WmsSource *wmsSource( const QString &url, const QString &layers )
  {
    WmsSource *source = new WmsSource;
    source->url = url;
    source->layers = layers;
    source->crs = QStringLiteral( "EPSG:25832" );
    source->format = QStringLiteral( "image/png" );
    source->title = QStringLiteral( "Grundkarte" );
    source->tocPath = QStringLiteral( ",Stadtkarte," );
    return source;
  }

  //! An address where nothing listens.
  QString deadUrl()
  {
    // Port 0 lets the system pick a free port; the server closes when it goes out of scope,
    // leaving a URL where nothing listens.
    QTcpServer server;
    server.listen( QHostAddress::LocalHost, 0 );
    return QStringLiteral( "http://127.0.0.1:%1/wms" ).arg( server.serverPort() );
  }
}

// Loads WMS layers through ThemeLoader against a local WmsStub and checks the layers, layer tree,
// messages and requests this produces.
class TestLoaderWms : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void themeWmsLayer_data();
    void themeWmsLayer();
    void wrongWmsPasswordIsReportedWithoutIt();
    void firstLayerWmsDoesNotPreventStyling();
    void kvimsTheme();
    void kvimsThemeWithoutWmsAddsNothing();
    void unreachableKvimsThemeIsReported();
    void zoomToExtentSetsAndRefreshesTheCanvas();

  private:
    // Created once in initTestCase and kept for the whole run, so its recorded calls pile up
    // across tests; tests compare against a count taken before.
    std::unique_ptr<TestQgisInterface> mIface;
    // Recreated in init so message counts start at zero in each test.
    std::unique_ptr<MessageRecorder> mMessages;
};

// ThemeLoader gets the interface once, before any test loads a theme.
void TestLoaderWms::initTestCase()
{
  mIface.reset( new TestQgisInterface );
  ThemeLoader::setInterface( mIface.get(), QStringLiteral( "1.1" ) );
}

void TestLoaderWms::init()
{
  // A stub may get the port of an earlier one; its capabilities must not come from the cache.
  if ( QAbstractNetworkCache *cache = QgsNetworkAccessManager::instance()->cache() )
    cache->clear();
  // Clearing the project lets the tests assert exact layer counts.
  QgsProject::instance()->clear();
  mMessages.reset( new MessageRecorder );
}

void TestLoaderWms::cleanup()
{
  // The recorder goes before the project is cleared.
  mMessages.reset();
  QgsProject::instance()->clear();
}

// Rows vary the layer list and credentials; the expected name follows the single-layer/title rule
// of wmsSource.
void TestLoaderWms::themeWmsLayer_data()
{
  QTest::addColumn<QString>( "layers" );
  QTest::addColumn<QString>( "user" );
  QTest::addColumn<QString>( "password" );
  QTest::addColumn<QString>( "expectedName" );

  QTest::newRow( "one layer, named from the table of contents" ) << ",a" << "" << "" << "Stadtkarte";
  QTest::newRow( "two layers, named by the title" ) << ",a,b" << "" << "" << "Grundkarte";
  QTest::newRow( "password with & and @" ) << ",a" << "kv" << "p&ss@1=x" << "Stadtkarte";
}

void TestLoaderWms::themeWmsLayer()
{
  QFETCH( QString, layers );
  QFETCH( QString, user );
  QFETCH( QString, password );
  QFETCH( QString, expectedName );

  WmsStub stub;
  QVERIFY( stub.isListening() );
  // The stub refuses requests without these credentials only when a user is given.
  if ( !user.isEmpty() )
    stub.requireCredentials( user, password );

  ThemeRecords records;
  WmsSource *source = wmsSource( stub.url(), layers );
  source->user = user;
  source->password = password;
  // The returned record is where the loader stores the map layer it creates.
  ThemeLayer *layer = records.add( source, QString() );

  ThemeLoader::loadTheme( records.theme() );

  // On failure the recorded message texts are printed.
  QVERIFY2( mMessages->count() == 0, qPrintable( mMessages->texts().join( '\n' ) ) );
  QgsRasterLayer *rasterLayer = qobject_cast<QgsRasterLayer *>( layer->mapLayer );
  QVERIFY( rasterLayer );
  QVERIFY( rasterLayer->isValid() );
  QCOMPARE( rasterLayer->providerType(), QStringLiteral( "wms" ) );
  QCOMPARE( rasterLayer->name(), expectedName );
  QCOMPARE( LoaderTest::treeLayerNames(), QStringList { expectedName } );
  // A GetCapabilities request shows that the provider actually reached the stub.
  QVERIFY( stub.requests().join( ' ' ).contains( QLatin1String( "GetCapabilities" ), Qt::CaseInsensitive ) );
  if ( !user.isEmpty() )
    QVERIFY( stub.credentials().contains( user + ':' + password ) );
}

// A refused password must yield one message that names the host and ends with the provider key. It
// must not contain the password or the word "password".
void TestLoaderWms::wrongWmsPasswordIsReportedWithoutIt()
{
  WmsStub stub;
  stub.requireCredentials( QStringLiteral( "kv" ), QStringLiteral( "richtig" ) );

  ThemeRecords records;
  WmsSource *source = wmsSource( stub.url(), QStringLiteral( ",a" ) );
  source->user = QStringLiteral( "kv" );
  source->password = QStringLiteral( "falsch&geh@im" );
  ThemeLayer *layer = records.add( source, QString() );

  ThemeLoader::loadTheme( records.theme() );

  QCOMPARE( mMessages->count(), 1 );
  const QString text = mMessages->last().text;
  QVERIFY2( text.startsWith( QStringLiteral( "Es ist ein Fehler beim Anzeigen des WMS aufgetreten: \r\n" ) ), qPrintable( text ) );
  QVERIFY2( text.endsWith( QStringLiteral( "\r\nwms" ) ), qPrintable( text ) );
  QVERIFY2( text.contains( QLatin1String( "127.0.0.1" ) ), qPrintable( text ) );
  QVERIFY2( !text.contains( QLatin1String( "falsch" ) ) && !text.contains( QLatin1String( "password" ) ), qPrintable( text ) );
  QCOMPARE( mMessages->last().title, QStringLiteral( "Kartavia" ) );
  // The layer stays, so that its source can be repaired in QGIS.
  QVERIFY( layer->mapLayer && !layer->mapLayer->isValid() );
  QCOMPARE( QgsProject::instance()->mapLayers().size(), 1 );
  QCOMPARE( LoaderTest::treeLayerNames().size(), 1 );
}

// A WMS layer placed before a vector layer in the theme must not stop the later layer from being
// styled from the theme files.
void TestLoaderWms::firstLayerWmsDoesNotPreventStyling()
{
  WmsStub stub;
  QTemporaryDir data;
  const QString geojson = data.filePath( QStringLiteral( "p.geojson" ) );
  QVERIFY( LoaderTest::writeFile( geojson, "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\",\"properties\":{\"id\":1},"
                                           "\"geometry\":{\"type\":\"Point\",\"coordinates\":[1,2]}}]}" ) );
  // ogr2ogr converts the one-point GeoJSON into the shapefile the theme refers to; the test fails
  // if the tool cannot run.
  QVERIFY( LoaderTest::runTool( QStringLiteral( "ogr2ogr" ), { "-f", "ESRI Shapefile", data.filePath( "p.shp" ), geojson } ) );

  ThemeRecords records;
  records.add( wmsSource( stub.url(), QStringLiteral( ",a" ) ), QString() );
  ShapeSource *shape = new ShapeSource;
  shape->dir = data.path();
  shape->file = QStringLiteral( "p.shp" );
  ThemeLayer *points = records.add( shape, QStringLiteral( "Punkte" ), QStringLiteral( "L002" ) );
  // The theme XML lists the WMS layer first and then L002 with transparency 40; the SLD gives L002
  // its semantic type.
  records.setThemeFiles(
    "<LayerGroup Name=\"T\"><NamedLayer WMS=\"true\"><MapUrl/></NamedLayer>"
    "<NamedLayer><Name>L002</Name><GIS><ArcGIS><Display ScaleSymbols=\"True\" ReferenceScale=\"0\"><Transparency>40</Transparency></Display>"
    "</ArcGIS></GIS></NamedLayer></LayerGroup>",
    "<StyledLayerDescriptor><NamedLayer><Name>L002</Name><UserStyle><FeatureTypeStyle><Name/>"
    "<SemanticTypeIdentifier>generic:point</SemanticTypeIdentifier></FeatureTypeStyle></UserStyle></NamedLayer></StyledLayerDescriptor>" );

  ThemeLoader::loadTheme( records.theme() );

  QVERIFY2( mMessages->count() == 0, qPrintable( mMessages->texts().join( '\n' ) ) );
  QVERIFY( points->mapLayer );
  // Transparency 40 is expected as opacity 0.6, that is 1 - 40/100.
  QCOMPARE( points->mapLayer->opacity(), 0.6 );
  QCOMPARE( points->semanticType, QStringLiteral( "generic:point" ) );
  QVERIFY( !points->scaleSymbols );
}

// A KVIMS theme with two WMS layer names must produce a single raster layer through the interface,
// named after the theme. Its URI must list both layers, and the server's credentials must neither
// appear in the URI nor reach the stub.
void TestLoaderWms::kvimsTheme()
{
  WmsStub stub;
  KvimsLayer layer;
  WmsSource source;
  source.url = stub.url();
  source.layers = QStringLiteral( "a,b" );
  source.crs = QStringLiteral( "EPSG:25832" );
  source.format = QStringLiteral( "image/png" );
  layer.source = &source;
  KvimsThema theme;
  theme.name = QStringLiteral( "Bebauungspläne" );
  theme.layers << &layer;
  Kvims server;
  server.user = QStringLiteral( "kv" );
  server.pwd = QStringLiteral( "geheim" );

  // The interface keeps calls from earlier tests, so only the increase is checked.
  const int callsBefore = mIface->callsNamed( QStringLiteral( "addRasterLayer" ) ).size();
  ThemeLoader::loadKvimsTheme( server, theme );

  QVERIFY2( mMessages->count() == 0, qPrintable( mMessages->texts().join( '\n' ) ) );
  const QList<QgisInterfaceStub::Call> calls = mIface->callsNamed( QStringLiteral( "addRasterLayer" ) );
  QCOMPARE( calls.size(), callsBefore + 1 );
  const QList<QgsMapLayer *> layers = QgsProject::instance()->mapLayersByName( theme.name );
  QCOMPARE( layers.size(), 1 );
  QVERIFY( layers.first()->isValid() );
  QCOMPARE( layers.first()->providerType(), QStringLiteral( "wms" ) );
  QgsDataSourceUri uri;
  uri.setEncodedUri( layers.first()->source() );
  QCOMPARE( uri.params( QStringLiteral( "layers" ) ), ( QStringList { "a", "b" } ) );
  // One empty style per layer name.
  QCOMPARE( uri.params( QStringLiteral( "styles" ) ), ( QStringList { "", "" } ) );
  QCOMPARE( uri.param( QStringLiteral( "crs" ) ), QStringLiteral( "EPSG:25832" ) );
  QVERIFY( !uri.hasParam( QStringLiteral( "password" ) ) );
  QVERIFY( stub.credentials().isEmpty() );
}

// A theme without layers and a theme whose layer has no source must cause no interface call, no
// message and no layer.
void TestLoaderWms::kvimsThemeWithoutWmsAddsNothing()
{
  Kvims server;
  KvimsThema empty;
  empty.name = QStringLiteral( "Leer" );
  KvimsLayer layerWithoutSource;
  KvimsThema withoutSource;
  withoutSource.layers << &layerWithoutSource;

  const int callsBefore = mIface->calls().size();
  ThemeLoader::loadKvimsTheme( server, empty );
  ThemeLoader::loadKvimsTheme( server, withoutSource );

  QCOMPARE( mIface->calls().size(), callsBefore );
  QCOMPARE( mMessages->count(), 0 );
  QVERIFY( QgsProject::instance()->mapLayers().isEmpty() );
}

// An unreachable KVIMS WMS must give one message showing the URI with "layers=a" and no layer. The
// override cursor must be restored afterwards.
void TestLoaderWms::unreachableKvimsThemeIsReported()
{
  KvimsLayer layer;
  WmsSource source;
  source.url = deadUrl();
  source.layers = QStringLiteral( "a" );
  source.crs = QStringLiteral( "EPSG:25832" );
  source.format = QStringLiteral( "image/png" );
  layer.source = &source;
  KvimsThema theme;
  theme.name = QStringLiteral( "Weg" );
  theme.layers << &layer;
  Kvims server;

  ThemeLoader::loadKvimsTheme( server, theme );

  QCOMPARE( mMessages->count(), 1 );
  const QString text = mMessages->last().text;
  QVERIFY2( text.startsWith( QStringLiteral( "Es ist ein Fehler beim Anzeigen des WMS aufgetreten: \r\n" ) ), qPrintable( text ) );
  QVERIFY2( text.contains( QLatin1String( "layers=a" ) ) && text.endsWith( QLatin1String( "\r\nwms" ) ), qPrintable( text ) );
  QVERIFY( QgsProject::instance()->mapLayers().isEmpty() );
  QVERIFY( QApplication::overrideCursor() == nullptr );
}

// zoomToExtent must centre the canvas on the extent, keep its CRS and trigger a refresh.
void TestLoaderWms::zoomToExtentSetsAndRefreshesTheCanvas()
{
  QgsMapCanvas *canvas = mIface->mapCanvas();
  // A hidden canvas needs a size, or it has no meaningful extent to compare.
  QVERIFY( resizeHiddenCanvas( canvas ) );
  canvas->setDestinationCrs( QgsCoordinateReferenceSystem( QStringLiteral( "EPSG:25832" ) ) );
  QgsVectorLayer *layer = new QgsVectorLayer( QStringLiteral( "Point?crs=EPSG:25832" ), QStringLiteral( "p" ), QStringLiteral( "memory" ) );
  QgsProject::instance()->addMapLayer( layer );
  // The short wait lets the canvas process the added layer before the spy starts.
  QTest::qWait( 50 );

  QSignalSpy rendered( canvas, &QgsMapCanvas::mapCanvasRefreshed );
  const QgsRectangle extent( 500000, 5700000, 501000, 5701000 );
  ThemeLoader::zoomToExtent( extent );

  QVERIFY( qgsDoubleNear( canvas->extent().center().x(), extent.center().x(), 1.0 ) );
  QVERIFY( qgsDoubleNear( canvas->extent().center().y(), extent.center().y(), 1.0 ) );
  // The canvas may widen the extent to fit its aspect ratio, so it must either contain the extent
  // or match its width within one unit.
  QVERIFY( canvas->extent().contains( extent ) || qgsDoubleNear( canvas->extent().width(), extent.width(), 1.0 ) );
  QCOMPARE( canvas->mapSettings().destinationCrs().authid(), QStringLiteral( "EPSG:25832" ) );
  // The refresh may already have happened; otherwise the test waits up to five seconds for it.
  QVERIFY( rendered.count() > 0 || rendered.wait( 5000 ) );
  QCOMPARE( QgsProject::instance()->mapLayers().size(), 1 );
}

KV_QGIS_TEST_MAIN( TestLoaderWms )
#include "test_loader_wms.moc"
