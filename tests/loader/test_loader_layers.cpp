// Layers from real data sources: shape files, file geodatabases, images,
// PostGIS, Oracle (URI only), image catalogues; fields and the layer tree.

#include "LoaderTestSupport.h"
#include "QgisTestApp.h"
#include "TestQgisInterface.h"
#include "MessageRecorder.h"
#include "TestWorkspace.h"
#include "ThemeRecords.h"

#include "DatabaseSource.h"
#include "GdbSource.h"
#include "ImageCatalogSource.h"
#include "ImageSource.h"
#include "ModuleState.h"
#include "MosaicBuilder.h"
#include "ShapeSource.h"
#include "ThemeLoader.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <qgsfeatureiterator.h>
#include <qgslayertree.h>
#include <qgsmapcanvas.h>
#include <qgsproject.h>
#include <qgsrasterlayer.h>
#include <qgsvectorlayer.h>

#include <memory>

namespace
{
  // Three points with non-ASCII names. initTestCase turns them into a shapefile and a geodatabase
  // feature class, and the tests compare the names read back. Two points share one "art" value,
  // which the definition filters select on.
  const QByteArray ORTE_GEOJSON =
    "{\"type\":\"FeatureCollection\",\"features\":[\n"
    "{\"type\":\"Feature\",\"properties\":{\"id\":1,\"name\":\"Mühlenstraße\",\"art\":\"Kirche\",\"url\":\"https://example.org/1\"},\"geometry\":{\"type\":\"Point\",\"coordinates\":[500000,5700000]}},\n"
    "{\"type\":\"Feature\",\"properties\":{\"id\":2,\"name\":\"Großer Platz\",\"art\":\"Kirche\",\"url\":\"https://example.org/2\"},\"geometry\":{\"type\":\"Point\",\"coordinates\":[500100,5700100]}},\n"
    "{\"type\":\"Feature\",\"properties\":{\"id\":3,\"name\":\"Äußere Gasse\",\"art\":\"Schule\",\"url\":\"https://example.org/3\"},\"geometry\":{\"type\":\"Point\",\"coordinates\":[500200,5700200]}}\n"
    "]}";

  //! A stored directory: backslashes and another letter case than on disk.
  QString storedForm( const QString &dir )
  {
    // For example, "/tmp/x/Daten" becomes "\tmp\x\DATEN", so the loader must find the directory
    // despite backslashes and a different letter case.
    QString stored = dir;
    stored.replace( QStringLiteral( "/Daten" ), QStringLiteral( "/DATEN" ) );
    stored.replace( QLatin1Char( '/' ), QLatin1Char( '\\' ) );
    return stored;
  }

  // Returns a raw object to pass to ThemeRecords::add, which takes ownership of it.
  template <class Source>
  Source *fileSource( const QString &dir, const QString &file, const QString &definition = QString() )
  {
    Source *source = new Source;
    source->dir = dir;
    source->file = file;
    source->definition = definition;
    return source;
  }

  // Lists every layer registered in the project, including layers not in the layer tree, sorted so
  // the comparison does not depend on map order.
  QStringList projectLayerNames()
  {
    QStringList names;
    for ( QgsMapLayer *layer : QgsProject::instance()->mapLayers() )
      names << layer->name();
    names.sort();
    return names;
  }

  // Makes a 4x4 single-band GeoTIFF that is 40 units wide starting at easting x. Images made at
  // 500000, 500040 and 500080 lie side by side and span 120.
  bool makeImage( const QString &path, int x )
  {
    QDir().mkpath( QFileInfo( path ).absolutePath() );
    return LoaderTest::runTool( QStringLiteral( "gdal_create" ),
                                { "-of", "GTiff", "-outsize", "4", "4", "-bands", "1", "-burn", "7", "-a_srs", "EPSG:25832",
                                  "-a_ullr", QString::number( x ), "5700040", QString::number( x + 40 ), "5700000", path } );
  }
}

class TestLoaderLayers : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fileSources_data();
    void fileSources();
    void fieldAliasesAndHiddenFields();
    void invalidLayerIsReportedAndOthersLoad();
    void unavailableLayerIsNotStyled();
    void layerTreeOrder_data();
    void layerTreeOrder();
    void postgisSubquery();
    void databasePasswordIsNotShown_data();
    void databasePasswordIsNotShown();
    void canvasIsRefreshedOnlyWhenThemeHasLayers();
    void catalogueEntryPaths_data();
    void catalogueEntryPaths();
    void catalogueMosaicIsBuiltOnceAndRebuiltWhenIndexChanges();
    void failingMosaicBuildLeavesNoFile();
    void mosaicBuildIsKilledAfterTimeout();

  private:
    // All shared test data lives under "Daten", the path segment storedForm rewrites.
    QString dataDir() const { return mData.filePath( QStringLiteral( "Daten" ) ); }
    void writeCatalogue( const QString &dir, const QByteArray &extraEntries = QByteArray() );
    QString installWrapper( const QByteArray &script );

    QTemporaryDir mData;
    std::unique_ptr<TestQgisInterface> mIface;
    std::unique_ptr<MessageRecorder> mMessages;
    // PATH as it was at start. installWrapper prepends to this value, and cleanup restores it
    // after each test.
    QByteArray mOldPath;
};

void TestLoaderLayers::initTestCase()
{
  QVERIFY( mData.isValid() );
  const QString geojson = mData.filePath( QStringLiteral( "orte.geojson" ) );
  QVERIFY( LoaderTest::writeFile( geojson, ORTE_GEOJSON ) );
  QDir().mkpath( dataDir() );
  // The ENCODING layer option makes ogr2ogr write a .cpg file, checked next, so the loader must
  // read the non-ASCII names through that code page.
  QVERIFY( LoaderTest::runTool( QStringLiteral( "ogr2ogr" ), { "-f", "ESRI Shapefile", "-lco", "ENCODING=CP1252", "-a_srs", "EPSG:25832",
                                                                dataDir() + "/Orte.shp", geojson } ) );
  QVERIFY( QFile::exists( dataDir() + "/Orte.cpg" ) );
  // The feature class is named orte_fc, the itemName the geodatabase rows use.
  QVERIFY( LoaderTest::runTool( QStringLiteral( "ogr2ogr" ), { "-f", "OpenFileGDB", "-a_srs", "EPSG:25832", "-nln", "orte_fc",
                                                                dataDir() + "/Geo.gdb", geojson } ) );
  QVERIFY( makeImage( dataDir() + "/Luftbild.tif", 500000 ) );
  mOldPath = qgetenv( "PATH" );
  mIface.reset( new TestQgisInterface );
  // The interface is set once and stays in place for all tests.
  ThemeLoader::setInterface( mIface.get(), QStringLiteral( "1.1" ) );
}

void TestLoaderLayers::init()
{
  // Each test starts with an empty project and a fresh message recorder.
  QgsProject::instance()->clear();
  mMessages.reset( new MessageRecorder );
}

void TestLoaderLayers::cleanup()
{
  mMessages.reset();
  QgsProject::instance()->clear();
  // Restoring PATH keeps a wrapper installed by one test from serving the next.
  qputenv( "PATH", mOldPath );
}

void TestLoaderLayers::fileSources_data()
{
  QTest::addColumn<QString>( "kind" );
  QTest::addColumn<QString>( "file" );
  QTest::addColumn<QString>( "definition" );
  QTest::addColumn<int>( "featureCount" );
  QTest::addColumn<QString>( "firstName" );

  // Some file names differ in case from the files on disk ("orte.SHP", "luftbild.tif"), so the
  // loader must match them without regard to case. The "Schule" filter keeps one of the three
  // points, and featureCount -1 marks the raster row.
  QTest::newRow( "shape with code page" ) << "shape" << "orte.SHP" << "" << 3 << "Mühlenstraße";
  QTest::newRow( "shape with definition" ) << "shape" << "Orte.shp" << "\"art\" = 'Schule'" << 1 << "Äußere Gasse";
  QTest::newRow( "geodatabase feature class" ) << "gdb" << "Geo.gdb" << "" << 3 << "Mühlenstraße";
  QTest::newRow( "geodatabase with definition" ) << "gdb" << "Geo.gdb" << "\"art\" = 'Kirche'" << 2 << "Mühlenstraße";
  QTest::newRow( "image" ) << "image" << "luftbild.tif" << "" << -1 << "";
}

void TestLoaderLayers::fileSources()
{
  QFETCH( QString, kind );
  QFETCH( QString, file );
  QFETCH( QString, definition );
  QFETCH( int, featureCount );
  QFETCH( QString, firstName );

  ThemeRecords records;
  const QString dir = storedForm( dataDir() );
  ThemeLayer *layer = nullptr;
  if ( kind == QLatin1String( "shape" ) )
    layer = records.add( fileSource<ShapeSource>( dir, file, definition ), QStringLiteral( "Orte" ) );
  else if ( kind == QLatin1String( "image" ) )
    layer = records.add( fileSource<ImageSource>( dir, file ), QStringLiteral( "Luftbild" ) );
  else
  {
    GdbSource *source = fileSource<GdbSource>( dir, file, definition );
    source->itemName = QStringLiteral( "orte_fc" );
    layer = records.add( source, QStringLiteral( "Orte" ) );
  }

  // A clean load means no messages and a valid layer named after the record title. The layer must
  // also be registered in the project and be the only entry in the layer tree.
  ThemeLoader::loadTheme( records.theme() );

  QVERIFY2( mMessages->count() == 0, qPrintable( mMessages->texts().join( '\n' ) ) );
  QVERIFY( layer->mapLayer );
  QVERIFY( layer->mapLayer->isValid() );
  QCOMPARE( layer->mapLayer->name(), layer->title );
  QCOMPARE( QgsProject::instance()->mapLayer( layer->mapLayer->id() ), layer->mapLayer.data() );
  QCOMPARE( LoaderTest::treeLayerNames(), QStringList { layer->title } );

  if ( featureCount < 0 )
  {
    QVERIFY( qobject_cast<QgsRasterLayer *>( layer->mapLayer ) );
    return;
  }
  QgsVectorLayer *vectorLayer = qobject_cast<QgsVectorLayer *>( layer->mapLayer );
  QVERIFY( vectorLayer );
  QCOMPARE( vectorLayer->featureCount(), featureCount );
  QgsFeature feature;
  // Ordering by id makes the first feature id 1, or id 3 when the filter keeps only the school.
  QVERIFY( vectorLayer->getFeatures( QgsFeatureRequest().addOrderBy( QStringLiteral( "id" ) ) ).nextFeature( feature ) );
  QCOMPARE( feature.attribute( QStringLiteral( "name" ) ).toString(), firstName );
}

void TestLoaderLayers::fieldAliasesAndHiddenFields()
{
  ThemeRecords records;
  ThemeLayer *layer = records.add( fileSource<ShapeSource>( dataDir(), QStringLiteral( "Orte.shp" ) ), QStringLiteral( "Orte" ) );
  // "name" gets an alias, "url" an alias and is hidden, and "fehlt" names a field the layer does
  // not have.
  FieldInfo name;
  name.alias = QStringLiteral( "Ortsname" );
  FieldInfo url;
  url.alias = QStringLiteral( "Verweis" );
  url.visible = false;
  FieldInfo missing;
  missing.alias = QStringLiteral( "Gibt es nicht" );
  missing.visible = false;
  layer->fields.insert( QStringLiteral( "name" ), name );
  layer->fields.insert( QStringLiteral( "url" ), url );
  layer->fields.insert( QStringLiteral( "fehlt" ), missing );

  ThemeLoader::loadTheme( records.theme() );

  QgsVectorLayer *vectorLayer = qobject_cast<QgsVectorLayer *>( layer->mapLayer );
  QVERIFY( vectorLayer );
  const QgsFields fields = vectorLayer->fields();
  QCOMPARE( vectorLayer->attributeAlias( fields.lookupField( "name" ) ), QStringLiteral( "Ortsname" ) );
  QCOMPARE( vectorLayer->attributeAlias( fields.lookupField( "url" ) ), QStringLiteral( "Verweis" ) );
  QCOMPARE( vectorLayer->editorWidgetSetup( fields.lookupField( "url" ) ).type(), QStringLiteral( "Hidden" ) );
  QVERIFY( vectorLayer->editorWidgetSetup( fields.lookupField( "name" ) ).type() != QLatin1String( "Hidden" ) );
  // "art" has no field record, so its alias stays empty.
  QCOMPARE( vectorLayer->attributeAlias( fields.lookupField( "art" ) ), QString() );
  // The missing field "fehlt" is passed over without any message.
  QCOMPARE( mMessages->count(), 0 );
}

void TestLoaderLayers::invalidLayerIsReportedAndOthersLoad()
{
  ThemeRecords records;
  // Three records: a shapefile that does not exist, a good image, and a .dbf file given as an
  // image.
  ThemeLayer *missing = records.add( fileSource<ShapeSource>( dataDir(), QStringLiteral( "Fehlt.shp" ) ), QStringLiteral( "Verschwunden" ) );
  ThemeLayer *image = records.add( fileSource<ImageSource>( dataDir(), QStringLiteral( "Luftbild.tif" ) ), QStringLiteral( "Luftbild" ) );
  ThemeLayer *badImage = records.add( fileSource<ImageSource>( dataDir(), QStringLiteral( "Orte.dbf" ) ), QStringLiteral( "Kein Bild" ) );
  // A layer from an earlier load must not come back.
  missing->mapLayer = new QgsVectorLayer( QStringLiteral( "Point" ), QStringLiteral( "alt" ), QStringLiteral( "memory" ) );
  // The layer is added without a tree node, so it appears in projectLayerNames but not in
  // treeLayerNames.
  QgsProject::instance()->addMapLayer( missing->mapLayer, false );

  ThemeLoader::loadTheme( records.theme() );

  // One message for each of the two bad records, each naming the record's title and file.
  QCOMPARE( mMessages->count(), 2 );
  const QString all = mMessages->texts().join( '\n' );
  QVERIFY2( all.contains( QLatin1String( "Verschwunden" ) ) && all.contains( QLatin1String( "Fehlt.shp" ) ), qPrintable( all ) );
  QVERIFY2( all.contains( QLatin1String( "Kein Bild" ) ) && all.contains( QLatin1String( "Orte.dbf" ) ), qPrintable( all ) );
  // The last message is critical and carries the fixed application title.
  QCOMPARE( mMessages->last().kind, UserMessage::Critical );
  QCOMPARE( mMessages->last().title, QStringLiteral( "Kartavia" ) );
  // Unavailable layers stay in the project, so that their source can be repaired.
  QVERIFY( missing->mapLayer && !missing->mapLayer->isValid() );
  QVERIFY( badImage->mapLayer && !badImage->mapLayer->isValid() );
  QVERIFY( image->mapLayer && image->mapLayer->isValid() );
  // The old "alt" layer is not reused: it stays registered in the project but not in the tree, and
  // the record now points to a new, invalid layer.
  QCOMPARE( LoaderTest::treeLayerNames(), ( QStringList { "Kein Bild", "Luftbild", "Verschwunden" } ) );
  QCOMPARE( projectLayerNames(), ( QStringList { "Kein Bild", "Luftbild", "Verschwunden", "alt" } ) );
  // No override cursor may remain once loading has ended, even after failures.
  QVERIFY( !QApplication::overrideCursor() );
}

void TestLoaderLayers::unavailableLayerIsNotStyled()
{
  ThemeRecords records;
  ThemeLayer *missing = records.add( fileSource<ShapeSource>( dataDir(), QStringLiteral( "Fehlt.shp" ) ), QStringLiteral( "Verschwunden" ),
                                     QStringLiteral( "L001" ) );
  ThemeLayer *present = records.add( fileSource<ShapeSource>( dataDir(), QStringLiteral( "Orte.shp" ) ), QStringLiteral( "Orte" ),
                                     QStringLiteral( "L002" ) );
  // Builds the theme XML of one layer, with transparency 40 and one label class on [name].
  const auto xmlLayer = []( const QByteArray & id )
  {
    return "<NamedLayer><Name>" + id + "</Name><GIS><ArcGIS><Display ScaleSymbols=\"True\" ReferenceScale=\"0\">"
           "<Transparency>40</Transparency></Display><AutoLabel DisplayLabels=\"True\"><AutoLabelClass Name=\"Standard\" "
           "WhereClause=\"\" Display=\"True\" MinScale=\"0\" MaxScale=\"0\"><Text IsSimple=\"True\"><Expression>[name]</Expression>"
           "</Text></AutoLabelClass></AutoLabel></ArcGIS></GIS></NamedLayer>";
  };
  // Builds the SLD of one layer, carrying the semantic type generic:point.
  const auto sldLayer = []( const QByteArray & id )
  {
    return "<NamedLayer><Name>" + id + "</Name><UserStyle><FeatureTypeStyle><SemanticTypeIdentifier>generic:point"
           "</SemanticTypeIdentifier></FeatureTypeStyle></UserStyle></NamedLayer>";
  };
  records.setThemeFiles( "<LayerGroup Name=\"Test\">" + xmlLayer( "L001" ) + xmlLayer( "L002" ) + "</LayerGroup>",
                         "<StyledLayerDescriptor version=\"1.0.0\">" + sldLayer( "L001" ) + sldLayer( "L002" ) + "</StyledLayerDescriptor>" );

  ThemeLoader::loadTheme( records.theme() );

  // Only the missing layer is reported; styling the present one raises no message.
  QCOMPARE( mMessages->count(), 1 );
  QgsVectorLayer *unavailable = qobject_cast<QgsVectorLayer *>( missing->mapLayer );
  QVERIFY( unavailable && !unavailable->isValid() );
  // The unavailable layer keeps opacity 1 and no labeling, and its record gets no semantic type.
  QCOMPARE( unavailable->opacity(), 1.0 );
  QVERIFY( !unavailable->labeling() );
  QVERIFY( missing->semanticType.isEmpty() );
  QgsVectorLayer *styled = qobject_cast<QgsVectorLayer *>( present->mapLayer );
  QVERIFY( styled && styled->isValid() );
  // Transparency 40 becomes opacity 1 - 40/100 = 0.6.
  QCOMPARE( styled->opacity(), 0.6 );
  QVERIFY( styled->labeling() && styled->labelsEnabled() );
}

void TestLoaderLayers::layerTreeOrder_data()
{
  QTest::addColumn<bool>( "isGroup" );
  QTest::addColumn<QStringList>( "expected" );

  // Without a group, the last record ends up on top, above the memory layer added earlier. With a
  // group, the theme order is kept inside it.
  QTest::newRow( "no group: last record on top" ) << false << QStringList { "C", "B", "A", "Vorhanden" };
  QTest::newRow( "group: theme order" ) << true << QStringList { "A", "B", "C", "Vorhanden" };
}

void TestLoaderLayers::layerTreeOrder()
{
  QFETCH( bool, isGroup );
  QFETCH( QStringList, expected );

  QgsVectorLayer *existing = new QgsVectorLayer( QStringLiteral( "Point" ), QStringLiteral( "Vorhanden" ), QStringLiteral( "memory" ) );
  QgsProject::instance()->addMapLayer( existing );

  ThemeRecords records;
  for ( const char *title : { "A", "B", "C" } )
    records.add( fileSource<ShapeSource>( dataDir(), QStringLiteral( "Orte.shp" ) ), title );
  // The second record is set invisible to check its tree checkbox.
  records.theme().layers.at( 1 )->visible = false;
  records.theme().isGroup = isGroup;
  records.theme().groupTitle = QStringLiteral( "Gruppe" );

  ThemeLoader::loadTheme( records.theme() );

  QCOMPARE( LoaderTest::treeLayerNames(), expected );
  QgsLayerTree *root = QgsProject::instance()->layerTreeRoot();
  if ( isGroup )
  {
    // The group is the root's first child, so it sits above the existing layer.
    QVERIFY( QgsLayerTree::isGroup( root->children().at( 0 ) ) );
    QCOMPARE( QgsLayerTree::toGroup( root->children().at( 0 ) )->name(), QStringLiteral( "Gruppe" ) );
  }
  QgsLayerTreeLayer *hidden = root->findLayer( records.theme().layers.at( 1 )->mapLayer );
  QVERIFY( hidden );
  QVERIFY( !hidden->itemVisibilityChecked() );
  QVERIFY( root->findLayer( records.theme().layers.at( 0 )->mapLayer )->itemVisibilityChecked() );
}

void TestLoaderLayers::postgisSubquery()
{
  // This test needs a configured PostgreSQL test database.
  REQUIRE_PG_TEST_DATABASE();
  PgTestDatabase db;
  QVERIFY2( db.isValid(), qPrintable( db.error() ) );
  // Row 200 falls outside the subquery's "id < 100", and the definition keeps only "Kirche", so
  // two of the four rows remain (ids 1 and 2).
  QVERIFY2( db.execute( QStringLiteral(
                          "CREATE TABLE public.orte (id integer PRIMARY KEY, name text, art text, url text, geom geometry(Point, 25832));\n"
                          "INSERT INTO public.orte VALUES (1, 'Mühlenstraße', 'Kirche', 'https://example.org/1', ST_SetSRID(ST_MakePoint(500000, 5700000), 25832));\n"
                          "INSERT INTO public.orte VALUES (2, 'Großer Platz', 'Kirche', 'https://example.org/2', ST_SetSRID(ST_MakePoint(500100, 5700100), 25832));\n"
                          "INSERT INTO public.orte VALUES (3, 'Äußere Gasse', 'Schule', 'https://example.org/3', ST_SetSRID(ST_MakePoint(500200, 5700200), 25832));\n"
                          "INSERT INTO public.orte VALUES (200, 'Weit weg', 'Kirche', NULL, ST_SetSRID(ST_MakePoint(500300, 5700300), 25832))" ) ),
            qPrintable( db.error() ) );

  ThemeRecords records;
  DatabaseSource *source = new DatabaseSource;
  source->dbms = QStringLiteral( "Postgis" );
  source->connection = db.connectionText();
  source->tables = { QStringLiteral( "public.orte" ) };
  source->geometry = QStringLiteral( "geom" );
  source->sql = QStringLiteral( "select id, name, art, url, geom from public.orte where id < 100" );
  // The key column of the query layer.
  source->oidFields = QStringLiteral( "id" );
  source->definition = QStringLiteral( "\"art\" = 'Kirche'" );
  ThemeLayer *layer = records.add( source, QStringLiteral( "Kirchen" ) );
  layer->semanticType = QStringLiteral( "generic:point" );
  layer->crs = QStringLiteral( "25832" );
  FieldInfo name;
  name.alias = QStringLiteral( "Ortsname" );
  FieldInfo url;
  url.visible = false;
  layer->fields.insert( QStringLiteral( "name" ), name );
  layer->fields.insert( QStringLiteral( "url" ), url );

  ThemeLoader::loadTheme( records.theme() );

  QVERIFY2( mMessages->count() == 0, qPrintable( mMessages->texts().join( '\n' ) ) );
  QgsVectorLayer *vectorLayer = qobject_cast<QgsVectorLayer *>( layer->mapLayer );
  QVERIFY( vectorLayer );
  QVERIFY( vectorLayer->isValid() );
  QCOMPARE( vectorLayer->providerType(), QStringLiteral( "postgres" ) );
  QCOMPARE( vectorLayer->featureCount(), 2 );
  QCOMPARE( vectorLayer->crs().authid(), QStringLiteral( "EPSG:25832" ) );
  QCOMPARE( vectorLayer->wkbType(), QgsWkbTypes::Point );
  const QgsFields fields = vectorLayer->fields();
  QCOMPARE( vectorLayer->attributeAlias( fields.lookupField( "name" ) ), QStringLiteral( "Ortsname" ) );
  QCOMPARE( vectorLayer->editorWidgetSetup( fields.lookupField( "url" ) ).type(), QStringLiteral( "Hidden" ) );
  // The password may appear in the source only when the URI itself yields a password, not anywhere
  // else in the text.
  QVERIFY( !vectorLayer->source().contains( db.password() ) || !QgsDataSourceUri( vectorLayer->source() ).password().isEmpty() );
  QCOMPARE( LoaderTest::treeLayerNames(), QStringList { "Kirchen" } );

  // The database is dropped with QGIS's connections still open.
  QgsProject::instance()->clear();
}

void TestLoaderLayers::databasePasswordIsNotShown_data()
{
  QTest::addColumn<QString>( "dbms" );
  QTest::addColumn<bool>( "needsDatabase" );

  // Both rows are expected to fail with exactly one message, which must not reveal the password.
  QTest::newRow( "PostGIS, wrong password" ) << "Postgis" << true;
  QTest::newRow( "Oracle, no provider here" ) << "Oracle" << false;
}

void TestLoaderLayers::databasePasswordIsNotShown()
{
  QFETCH( QString, dbms );
  QFETCH( bool, needsDatabase );
  if ( needsDatabase )
    REQUIRE_PG_TEST_DATABASE();

  const QString password = QStringLiteral( "falsch&geh@im" );
  ThemeRecords records;
  DatabaseSource *source = new DatabaseSource;
  source->dbms = dbms;
  // The connection text has the form user/password@host,port/database. The password itself
  // contains "&" and "@".
  source->connection = needsDatabase ? QStringLiteral( "%1/%2@%3,%4/postgres" )
                                         .arg( qEnvironmentVariable( "KV_TEST_PGUSER" ), password,
                                               qEnvironmentVariable( "KV_TEST_PGHOST" ), qEnvironmentVariable( "KV_TEST_PGPORT" ) )
                                     : QStringLiteral( "kv/%1@127.0.0.1,1/ORCL" ).arg( password );
  source->tables = { QStringLiteral( "GEO.ORTE" ) };
  source->geometry = QStringLiteral( "geom" );
  source->sql = QStringLiteral( "select * from orte" );
  source->oidFields = QStringLiteral( "id" );
  ThemeLayer *layer = records.add( source, QStringLiteral( "Geschützt" ) );
  layer->semanticType = QStringLiteral( "generic:point" );
  layer->crs = QStringLiteral( "25832" );

  ThemeLoader::loadTheme( records.theme() );

  QCOMPARE( mMessages->count(), 1 );
  const QString text = mMessages->last().text;
  QVERIFY2( text.contains( QStringLiteral( "Geschützt" ) ), qPrintable( text ) );
  // Neither part of the password may appear in the message.
  QVERIFY2( !text.contains( QLatin1String( "geh@im" ) ) && !text.contains( QLatin1String( "falsch" ) ), qPrintable( text ) );
  // The unavailable layer is kept for the user to repair.
  QVERIFY( layer->mapLayer && !layer->mapLayer->isValid() );
  // The failed layer is the only layer in the project.
  QCOMPARE( QgsProject::instance()->mapLayers().size(), 1 );
  QCOMPARE( LoaderTest::treeLayerNames(), QStringList { "Geschützt" } );
}

void TestLoaderLayers::writeCatalogue( const QString &dir, const QByteArray &extraEntries )
{
  // k1 by absolute path, k2 relative to the catalogue, k3 on drive X:, which is mapped to a share.
  QVERIFY( makeImage( dir + "/bilder/k1.tif", 500000 ) );
  QVERIFY( makeImage( dir + "/bilder/k2.tif", 500040 ) );
  QVERIFY( makeImage( mData.filePath( "share/luftbilder/k3.tif" ), 500080 ) );
  // The CSV holds the image paths in column IMAGE. Entry 4 starts with "-", and callers may add
  // rows through extraEntries.
  const QByteArray csv = "NR,IMAGE\n1," + ( dir + "/bilder/k1.tif" ).toUtf8() + "\n2,bilder/k2.tif\n3,X:\\luftbilder\\k3.tif\n4,-k4.tif\n" + extraEntries;
  QVERIFY( LoaderTest::writeFile( dir + "/katalog.csv", csv ) );
  // ogr2ogr turns the CSV into the .dbf index. The CSV is then deleted, so the index is the only
  // catalogue file left.
  QVERIFY( LoaderTest::runTool( QStringLiteral( "ogr2ogr" ), { "-f", "ESRI Shapefile", dir + "/Katalog.dbf", dir + "/katalog.csv" } ) );
  QFile::remove( dir + "/katalog.csv" );
  QVERIFY( QFile::exists( dir + "/Katalog.dbf" ) );
}

QString TestLoaderLayers::installWrapper( const QByteArray &script )
{
  // Each call gets a new directory named by the current time, so one test's wrapper is not found
  // by another.
  const QString bin = mData.filePath( QStringLiteral( "bin-%1" ).arg( QDateTime::currentMSecsSinceEpoch() ) );
  // Naming the script gdalbuildvrt lets it shadow the real tool once its directory is first on
  // PATH.
  const QString path = bin + QStringLiteral( "/gdalbuildvrt" );
  if ( !LoaderTest::writeFile( path, "#!/bin/sh\n" + script ) )
    return QString();
  QFile::setPermissions( path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner );
  // The directory is prepended to the PATH saved at startup, not to the current PATH, so repeated
  // calls do not stack wrappers.
  qputenv( "PATH", QFile::encodeName( bin ) + ':' + mOldPath );
  return path;
}

void TestLoaderLayers::canvasIsRefreshedOnlyWhenThemeHasLayers()
{
  QgsMapCanvas *canvas = mIface->mapCanvas();
  canvas->resize( 400, 400 );
  canvas->setExtent( QgsRectangle( 500000, 5700000, 501000, 5701000 ) );
  QSignalSpy rendered( canvas, &QgsMapCanvas::mapCanvasRefreshed );
  // Refreshes that are due (the resize, earlier loads) finish first.
  for ( int i = 0; i < 10 && rendered.wait( 700 ); ++i )
    rendered.clear();

  // A theme without layer records changes nothing.
  ThemeRecords empty;
  ThemeLoader::loadTheme( empty.theme() );
  // No render within 300 ms means the empty theme caused no refresh.
  QVERIFY( !rendered.wait( 300 ) );
  QVERIFY( QgsProject::instance()->mapLayers().isEmpty() );
  QVERIFY( QgsProject::instance()->layerTreeRoot()->children().isEmpty() );

  ThemeRecords records;
  records.add( fileSource<ShapeSource>( dataDir(), QStringLiteral( "Orte.shp" ) ), QStringLiteral( "Orte" ) );
  ThemeLoader::loadTheme( records.theme() );
  // The refresh may already have happened during loadTheme, so the count is checked before
  // waiting.
  QVERIFY( rendered.count() > 0 || rendered.wait( 5000 ) );
  QCOMPARE( LoaderTest::treeLayerNames(), QStringList { "Orte" } );
}

void TestLoaderLayers::catalogueEntryPaths_data()
{
  QTest::addColumn<QString>( "entry" );
  QTest::addColumn<QString>( "expected" );
  QTest::addColumn<QString>( "cachedDrive" );

  // Only a drive letter listed under [Drives] is replaced by its share and cached; for example,
  // "X:\luftbilder\k3.tif" becomes "//srv/geo\luftbilder\k3.tif". Unlisted drives, UNC and
  // relative paths, a digit before a colon, and a colon further in are all kept as they are.
  QTest::newRow( "mapped drive" ) << "X:\\luftbilder\\k3.tif" << "//srv/geo\\luftbilder\\k3.tif" << "X:";
  QTest::newRow( "unmapped drive keeps its letter" ) << "Y:\\bilder\\k1.tif" << "Y:\\bilder\\k1.tif" << "";
  QTest::newRow( "UNC" ) << "\\\\srv\\geo\\k1.tif" << "\\\\srv\\geo\\k1.tif" << "";
  QTest::newRow( "relative" ) << "bilder\\k2.tif" << "bilder\\k2.tif" << "";
  QTest::newRow( "digit and colon" ) << "1:\\k.tif" << "1:\\k.tif" << "";
  QTest::newRow( "colon later" ) << "bilder:k.tif" << "bilder:k.tif" << "";
}

void TestLoaderLayers::catalogueEntryPaths()
{
  QFETCH( QString, entry );
  QFETCH( QString, cachedDrive );
  TestWorkspace workspace;
  workspace.writeInstallSettings( workspace.installDir(), QStringLiteral( "[Drives]\nX:=//srv/geo\n" ) );
  // The drive cache is shared between calls, so it is cleared before each row to make its keys
  // reflect this row only.
  sDriveUncCache.clear();

  // QTEST compares the result with the row's "expected" column.
  QTEST( MosaicBuilder::entryPath( entry ), "expected" );
  QCOMPARE( sDriveUncCache.keys(), cachedDrive.isEmpty() ? QStringList() : QStringList { cachedDrive } );
  sDriveUncCache.clear();
}

void TestLoaderLayers::catalogueMosaicIsBuiltOnceAndRebuiltWhenIndexChanges()
{
  TestWorkspace workspace;
  // [UncMounts] maps //srv/geo to the local "share" directory, so "X:\luftbilder\k3.tif" reaches
  // the k3 image writeCatalogue made there.
  workspace.writeInstallSettings( workspace.installDir(),
                                  QStringLiteral( "[Drives]\nX:=//srv/geo\n\n[UncMounts]\n1\\unc=//srv/geo\n1\\path=%1\nsize=1\n" )
                                    .arg( mData.filePath( "share" ) ) );
  sDriveUncCache.clear();

  // An entry that is a mosaic itself is shown as a layer of its own.
  const QString dir = mData.filePath( QStringLiteral( "Katalog" ) );
  QVERIFY( makeImage( dir + "/teil/t1.tif", 600000 ) );
  // Teil.vrt is built with the real tool before the wrapper is installed, so the wrapper's log
  // counts only the loader's builds.
  QVERIFY( LoaderTest::runTool( QStringLiteral( "gdalbuildvrt" ), { dir + "/teil/Teil.vrt", dir + "/teil/t1.tif" } ) );
  writeCatalogue( dir, "5,teil/Teil.vrt\n" );
  const QString runLog = mData.filePath( QStringLiteral( "runs.log" ) );
  // The wrapper appends its arguments to the log, one line per run, and then runs the real tool.
  QVERIFY( !installWrapper( "echo \"$@\" >> '" + QFile::encodeName( runLog ) + "'\nexec /usr/bin/gdalbuildvrt \"$@\"\n" ).isEmpty() );
  // Counts the lines in the log, which is the number of builds; returns 0 while the log does not
  // exist.
  auto runs = [&runLog] {
    QFile log( runLog );
    return log.open( QIODevice::ReadOnly ) ? log.readAll().count( '\n' ) : 0;
  };

  ThemeRecords records;
  ImageCatalogSource *source = fileSource<ImageCatalogSource>( dir, QStringLiteral( "Katalog.dbf" ) );
  ThemeLayer *layer = records.add( source, QStringLiteral( "Luftbildmosaik" ) );
  const QString mosaic = dir + QStringLiteral( "/Katalog.vrt" );

  // First load builds the mosaic from the three images; "-k4.tif" is refused.
  ThemeLoader::loadTheme( records.theme() );
  {
    QFile log( runLog );
    QVERIFY( log.open( QIODevice::ReadOnly ) );
    const QByteArray arguments = log.readAll();
    // The build overwrites an output beginning with "Katalog." in the catalogue directory and
    // reads its images from a file list.
    QVERIFY( arguments.startsWith( "-overwrite " + QFile::encodeName( dir ) + "/Katalog." ) );
    QVERIFY( arguments.contains( " -input_file_list " ) );
  }
  QVERIFY2( mMessages->count() == 0, qPrintable( mMessages->texts().join( '\n' ) ) );
  QCOMPARE( runs(), 1 );
  QVERIFY( QFile::exists( mosaic ) );
  QVERIFY( layer->mapLayer && layer->mapLayer->isValid() );
  QCOMPARE( layer->mapLayer->name(), QStringLiteral( "Luftbildmosaik" ) );
  // The three images span 500000 to 500120, so the width is 120. The Teil image at 600000 is not
  // part of this mosaic.
  QCOMPARE( layer->mapLayer->extent().width(), 120.0 );
  QCOMPARE( sDriveUncCache.value( QStringLiteral( "X:" ) ), QStringLiteral( "//srv/geo" ) );
  QFile vrt( mosaic );
  QVERIFY( vrt.open( QIODevice::ReadOnly ) );
  const QByteArray vrtText = vrt.readAll();
  vrt.close();
  QVERIFY( vrtText.contains( "k3.tif" ) && !vrtText.contains( "k4.tif" ) && !vrtText.contains( "Teil.vrt" ) );
  // The mosaic is added once through addRasterLayer.
  QCOMPARE( mIface->callsNamed( QStringLiteral( "addRasterLayer" ) ).size(), 1 );
  // The catalogue becomes a group named after the record. It holds the sub-mosaic entry as a layer
  // named after its file.
  QgsLayerTreeGroup *group = QgsProject::instance()->layerTreeRoot()->findGroup( QStringLiteral( "Luftbildmosaik" ) );
  QVERIFY( group );
  QCOMPARE( group->findLayers().size(), 1 );
  QCOMPARE( group->findLayers().at( 0 )->name(), QStringLiteral( "Teil.vrt" ) );
  // Only Katalog.vrt is left, so nothing else the build wrote remains in the directory.
  QCOMPARE( QDir( dir ).entryList( { "*.vrt" }, QDir::Files ), QStringList { "Katalog.vrt" } );

  // Second load: the mosaic is newer than its index.
  ThemeLoader::loadTheme( records.theme() );
  // No new run, because an up-to-date mosaic is reused.
  QCOMPARE( runs(), 1 );
  QVERIFY( layer->mapLayer && layer->mapLayer->isValid() );

  // A changed index rebuilds it.
  QFile index( dir + QStringLiteral( "/Katalog.dbf" ) );
  QVERIFY( index.open( QIODevice::ReadWrite ) );
  // Setting the index time one minute ahead makes it newer than the mosaic without waiting.
  QVERIFY( index.setFileTime( QDateTime::currentDateTime().addSecs( 60 ), QFileDevice::FileModificationTime ) );
  index.close();
  ThemeLoader::loadTheme( records.theme() );
  // The changed index caused exactly one more build.
  QCOMPARE( runs(), 2 );
  QCOMPARE( mMessages->count(), 0 );
  QVERIFY( layer->mapLayer && layer->mapLayer->isValid() );
}

void TestLoaderLayers::failingMosaicBuildLeavesNoFile()
{
  const QString dir = mData.filePath( QStringLiteral( "KatalogKaputt" ) );
  writeCatalogue( dir );
  // Writes half a file where it was told to, then fails.
  QVERIFY( !installWrapper( "echo '<VRTDataset' > \"$2\"\necho 'ERROR 1: kaputt' >&2\nexit 1\n" ).isEmpty() );

  ThemeRecords records;
  ThemeLayer *layer = records.add( fileSource<ImageCatalogSource>( dir, QStringLiteral( "Katalog.dbf" ) ), QStringLiteral( "Mosaik" ) );
  records.add( fileSource<ImageSource>( dataDir(), QStringLiteral( "Luftbild.tif" ) ), QStringLiteral( "Luftbild" ) );

  ThemeLoader::loadTheme( records.theme() );

  // Only the failed catalogue is reported; the plain image still loads.
  QCOMPARE( mMessages->count(), 1 );
  const QString text = mMessages->last().text;
  // The message starts with the fixed text, CRLF and the theme file path, and also carries the
  // tool's stderr.
  QVERIFY2( text.startsWith( QStringLiteral( "Es ist ein Fehler beim Ausführen von gdalbuildvrt aufgetreten: \r\n" ) + records.theme().filePath ),
            qPrintable( text ) );
  QVERIFY2( text.contains( QLatin1String( "kaputt" ) ), qPrintable( text ) );
  // The half-written file is removed.
  QCOMPARE( QDir( dir ).entryList( { "*.vrt" }, QDir::Files ), QStringList() );
  // The failed catalogue gets no map layer, so only the image appears in the tree.
  QVERIFY( !layer->mapLayer );
  QCOMPARE( LoaderTest::treeLayerNames(), QStringList { "Luftbild" } );
}

void TestLoaderLayers::mosaicBuildIsKilledAfterTimeout()
{
  const QString dir = mData.filePath( QStringLiteral( "KatalogLangsam" ) );
  writeCatalogue( dir );
  // The wrapper writes a partial file and then sleeps 30 s.
  QVERIFY( !installWrapper( "echo '<VRTDataset' > \"$2\"\nexec sleep 30\n" ).isEmpty() );

  ImageCatalogSource source;
  source.dir = dir;
  source.file = QStringLiteral( "Katalog.dbf" );
  MosaicBuilder builder( source, 300 );
  // No mosaic exists yet, so a build is needed. readIndex keeps three of the four entries and
  // drops entry 4.
  QVERIFY( builder.needsBuild() );
  builder.readIndex();
  QCOMPARE( builder.images().size(), 3 );

  QElapsedTimer timer;
  timer.start();
  // build() must fail, and must return well before the 30 s sleep ends (in under 10 s), with 300
  // passed to the builder.
  QVERIFY( !builder.build() );
  QVERIFY( timer.elapsed() < 10000 );
  QVERIFY2( builder.errorMessage().contains( QStringLiteral( "abgebrochen" ) ), qPrintable( builder.errorMessage() ) );
  // The partial file the wrapper wrote is removed after the abort.
  QCOMPARE( QDir( dir ).entryList( { "*.vrt" }, QDir::Files ), QStringList() );
}

KV_QGIS_TEST_MAIN( TestLoaderLayers )
#include "test_loader_layers.moc"
