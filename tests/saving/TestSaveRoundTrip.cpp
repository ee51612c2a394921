// Round trip of every source kind: a layer of a real provider is collected
// from the layer tree, written as a theme, read back by the dock's tree
// reader and loaded again by the theme loader, and must come back the same.
// Saved through the dock, the entry keeps the record that its files give
// (the stored forms, written out here) and loads from it at once.

#include "LoaderTestSupport.h"
#include "MessageRecorder.h"
#include "PgTestDatabase.h"
#include "Platform.h"
#include "QgisTestApp.h"
#include "SavingTestSupport.h"
#include "TestQgisInterface.h"
#include "TestWorkspace.h"

#include "DatabaseSource.h"
#include "GdbSource.h"
#include "ImageSource.h"
#include "KV4QGisGui.h"
#include "KvplusThema.h"
#include "SaveState.h"
#include "ShapeSource.h"
#include "ThemeLayer.h"
#include "ThemeLoader.h"
#include "ThemeSave.h"
#include "ThemeSource.h"
#include "ThemeXml.h"
#include "WmsSource.h"

#include <QAbstractNetworkCache>
#include <QAction>
#include <QDomDocument>
#include <QHostInfo>
#include <QTemporaryDir>
#include <QTreeWidgetItem>
#include <QtTest>

#include <qgsdatasourceuri.h>
#include <qgseditorwidgetsetup.h>
#include <qgsfeature.h>
#include <qgsfeatureiterator.h>
#include <qgslayertree.h>
#include <qgslayertreeview.h>
#include <qgsnetworkaccessmanager.h>
#include <qgsproject.h>
#include <qgsproviderregistry.h>
#include <qgsrasterlayer.h>
#include <qgsvectorlayer.h>

#include <memory>

namespace
{
  // Source kinds the tests run through. addSourceKindRows gives the first seven to both test
  // functions, while PostgisUnavailable appears only among the rows of
  // savedEntryKeepsTheRecordOfItsFiles.
  enum class Kind
  {
    // Written with UTF-8 as its encoding and, unlike ShapeLatin1, given a subset string, so one
    // row checks that a filter survives and the other that an empty one stays empty.
    ShapeUtf8,
    ShapeLatin1,
    GeoTiff,
    FileGdb,
    PostgisTable,
    PostgisSubquery,
    Wms,
    PostgisUnavailable, //!< nothing listens at its port: an invalid layer that still has its provider
  };

  // Used three ways: as the subquery layer's table inside parentheses, as the sql that
  // storedRecord expects, and as the table that compareLoadedSource expects back. Of the three
  // rows that preparePostgis inserts, rows 1 and 3 have Art 'Wald'.
  const QString SUBQUERY = QStringLiteral( "select * from \"Kataster\".\"FlurStuecke\" where \"Art\" = 'Wald'" );

  // Only these two kinds need the test database. PostgisUnavailable points at a port where nothing
  // listens, so its rows run without REQUIRE_PG_TEST_DATABASE.
  bool isPostgis( Kind kind )
  {
    return kind == Kind::PostgisTable || kind == Kind::PostgisSubquery;
  }

  //! One department "Umwelt" with its standard directory \a themeDir, writable for this user, an administrator.
  void writeConfiguration( TestWorkspace &workspace, const QString &themeDir )
  {
    // The running user goes into both groups, so the write, rename and delete rights that
    // "schreiber" has on "Umwelt" apply to this test's own account.
    const QString user = Platform::userName();
    QString config = QStringLiteral( "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<configuration>\n<user name=\"arbeitsplatz7\">\n" );
    config += QStringLiteral( "<fachbereiche><fb name=\"Umwelt\"><StdDir>%1</StdDir><permissions>"
                              "<group name=\"schreiber\" read=\"true\" write=\"true\" rename=\"true\" delete=\"true\"/>"
                              "</permissions></fb></fachbereiche>\n" )
              .arg( themeDir );
    // The same directory is both the department's standard directory and the only directory of the
    // tree, so the dock shows "Umwelt" with its theme files there.
    config += QStringLiteral( "<tree><dirs><dir>%1</dir></dirs></tree>\n</user>\n" ).arg( themeDir );
    config += QStringLiteral( "<groups><group name=\"schreiber\"><user>%1</user></group>"
                              "<group name=\"kvadmin\"><user>%1</user></group></groups>\n</configuration>\n" )
              .arg( user );
    workspace.writeConfig( config.toUtf8() );
  }

  // params returns every repeated value, so "layers=a&layers=b" gives [a, b]. Sorting makes the
  // comparison ignore the order in which the source lists them.
  QStringList wmsLayers( const QString &source )
  {
    QgsDataSourceUri uri;
    uri.setEncodedUri( source );
    QStringList layers = uri.params( QStringLiteral( "layers" ) );
    std::sort( layers.begin(), layers.end() );
    return layers;
  }

  //! Backslashes for the separators, as theme files store directories.
  QString storedDirectory( const QString &dir )
  {
    return QString( dir ).replace( QLatin1Char( '/' ), QLatin1Char( '\\' ) );
  }

  /**
   * What the theme XML \a path stores in the forms that differ from QGIS's:
   * the EPSG code, directories, the geometry column, field types and the
   * WMS layer list, in the order of the file.
   */
  QStringList storedForms( const QString &path )
  {
    // Collected in pre-order so the expected lists in the data function can be written in file
    // order.
    QStringList forms;
    const QDomDocument doc = SaveTest::readDocument( path );
    // A non-recursive walk: element advances to its first child, or else to the next sibling of
    // itself or of its nearest ancestor that has one.
    for ( QDomElement element = doc.documentElement(); !element.isNull(); )
    {
      const QString tag = element.tagName();
      // Only the EPSG attribute of Extent is kept, e.g. "EPSG=25832"; the extent values themselves
      // are compared through the record instead.
      if ( tag == QLatin1String( "Extent" ) )
        forms << QStringLiteral( "EPSG=" ) + element.attribute( QStringLiteral( "EPSG" ) );
      else if ( tag == QLatin1String( "Dir" ) || tag == QLatin1String( "Geometry" ) || tag == QLatin1String( "SRS" ) )
        forms << tag + QLatin1Char( '=' ) + element.text();
      else if ( tag == QLatin1String( "Field" ) )
        forms << QStringLiteral( "Field %1 Type=%2" ).arg( element.attribute( QStringLiteral( "Name" ) ), element.attribute( QStringLiteral( "Type" ) ) );
      else if ( tag == QLatin1String( "Layer" ) && element.parentNode().nodeName() == QLatin1String( "Layers" ) )
        forms << QStringLiteral( "Layer=" ) + element.attribute( QStringLiteral( "Name" ) );

      // The next element in the order of the file.
      QDomElement next = element.firstChildElement();
      // Climbing stops when up reaches the document element's parent, the document node, whose
      // toElement() is null. next then stays null and the outer loop ends.
      for ( QDomElement up = element; next.isNull() && !up.isNull(); up = up.parentNode().toElement() )
        next = up.nextSiblingElement();
      element = next;
    }
    return forms;
  }

  // Shorthand for the expected fields of storedRecord: alias and visibility are the only parts
  // set.
  FieldInfo field( const QString &alias, bool visible = true )
  {
    FieldInfo info;
    info.alias = alias;
    info.visible = visible;
    return info;
  }

  // Reads every feature the provider returns, so a subset string already restricts the list.
  // Sorting makes two providers that return features in a different order compare equal.
  QStringList attributeValues( QgsVectorLayer *layer, const QString &field )
  {
    QStringList values;
    QgsFeature feature;
    QgsFeatureIterator it = layer->getFeatures();
    while ( it.nextFeature( feature ) )
      values << feature.attribute( field ).toString();
    values.sort();
    return values;
  }
}

// Saves a selected layer of each source kind and checks that reading and loading it give back the
// same source. It does so once through ThemeSave and ThemeXml directly and once through the dock's
// "Thema speichern" action and double-click.
class TestSaveRoundTrip : public QObject
{
    Q_OBJECT

  private slots:
    // Runs once, before any row, so the loader and the saving code share one interface for the
    // whole test case.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void sourcesComeBack_data();
    void sourcesComeBack();
    void savedEntryKeepsTheRecordOfItsFiles_data();
    void savedEntryKeepsTheRecordOfItsFiles();

  private:
    // Seven rows, without PostgisUnavailable, because sourcesComeBack requires the original layer
    // to be valid.
    void addSourceKindRows();
    // Returns a new layer owned by the caller, or nullptr if its data file cannot be written.
    // Files are created in mData only when absent, so later rows reuse them.
    QgsMapLayer *makeLayer( Kind kind );
    //! The record that the files of a theme saved from \a original give back; made in mExpected.
    KvplusThema storedRecord( Kind kind, const QgsMapLayer *original );
    //! A layer of \a kind in the project and the layer tree, selected there, with an alias and a hidden field.
    QgsMapLayer *addSelectedLayer( Kind kind );
    // Creates the database and its table once per test case; later calls only report whether it is
    // valid.
    bool preparePostgis();
    // Compares the source by its decoded parts rather than as raw strings, because the loaded
    // source may list the same parts in another form.
    void compareLoadedSource( QgsMapLayer *original, QgsMapLayer *loaded, Kind kind );
    void compareVectorLayers( QgsVectorLayer *original, QgsVectorLayer *loaded, Kind kind );

    // Lives for the whole test case; mMessages and mCredentials below are recreated for every row
    // by init.
    std::unique_ptr<TestQgisInterface> mIface;
    std::unique_ptr<MessageRecorder> mMessages;
    std::unique_ptr<CredentialAnswers> mCredentials;
    std::unique_ptr<PgTestDatabase> mDatabase;
    // Created on the first WMS row and kept until cleanupTestCase, so its url is the same in every
    // row that uses it.
    std::unique_ptr<WmsStub> mWms;
    // Holds the generated data files and, in sourcesComeBack, the themen directory of written
    // theme files.
    QTemporaryDir mData;
    // The three records own ThemeLayer objects built with new; cleanup passes each to
    // SaveTest::deleteRecords and resets it.
    KvplusThema mCollected;
    KvplusThema mRead;
    KvplusThema mExpected;
};

void TestSaveRoundTrip::initTestCase()
{
  mIface = std::make_unique<TestQgisInterface>();
  ThemeLoader::setInterface( mIface.get(), QStringLiteral( "1.1" ) );
  // Cleared again in cleanupTestCase before mIface is destroyed, so the global never points at a
  // deleted interface.
  gSaveInterface = mIface.get();
}

void TestSaveRoundTrip::cleanupTestCase()
{
  gSaveInterface = nullptr;
  // The project is cleared first, so its layers are removed while the database and the WMS stub
  // they connect to still exist.
  QgsProject::instance()->clear();
  mDatabase.reset();
  mWms.reset();
  mIface.reset();
}

void TestSaveRoundTrip::init()
{
  // Keeps a WMS response cached during an earlier row from answering a request of this one.
  if ( QAbstractNetworkCache *cache = QgsNetworkAccessManager::instance()->cache() )
    cache->clear();
  // Each row starts from an empty project and layer tree, so the one layer that addSelectedLayer
  // adds is the only one to collect; sourcesComeBack checks for exactly one.
  QgsProject::instance()->clear();
  mMessages = std::make_unique<MessageRecorder>();
  // Fresh counters per row: sourcesComeBack expects no credential request and both tests expect a
  // known number of messages.
  mCredentials = std::make_unique<CredentialAnswers>();
}

void TestSaveRoundTrip::cleanup()
{
  // Layers leave the project before the records that refer to them are deleted.
  QgsProject::instance()->clear();
  SaveTest::deleteRecords( mCollected );
  SaveTest::deleteRecords( mRead );
  SaveTest::deleteRecords( mExpected );
  mCollected = KvplusThema();
  mRead = KvplusThema();
  mExpected = KvplusThema();
  mCredentials.reset();
  mMessages.reset();
}

bool TestSaveRoundTrip::preparePostgis()
{
  // A failed creation leaves mDatabase set, so later calls return false at once without a second
  // attempt.
  if ( mDatabase )
    return mDatabase->isValid();
  mDatabase = std::make_unique<PgTestDatabase>( QStringLiteral( "kvsave_" ) );
  if ( !mDatabase->isValid() )
  {
    qWarning() << mDatabase->error();
    return false;
  }
  // With its columns Gid, Art and Intern, addSelectedLayer aliases Art and hides Intern, matching
  // the fields storedRecord expects for both PostGIS kinds. The geometry column Geom is not one of
  // the layer's fields.
  return mDatabase->execute( QStringLiteral(
                               "CREATE SCHEMA \"Kataster\";\n"
                               "CREATE TABLE \"Kataster\".\"FlurStuecke\" (\"Gid\" integer PRIMARY KEY, \"Art\" text, \"Intern\" text, "
                               "\"Geom\" geometry(Polygon, 25832));\n"
                               "INSERT INTO \"Kataster\".\"FlurStuecke\" VALUES "
                               "(1, 'Wald', 'x', ST_GeomFromText('POLYGON((480000 5600000, 480100 5600000, 480100 5600050, 480000 5600000))', 25832)), "
                               "(2, 'Wiese', 'y', ST_GeomFromText('POLYGON((480200 5600100, 480300 5600100, 480300 5600180, 480200 5600100))', 25832)), "
                               "(3, 'Wald', 'z', ST_GeomFromText('POLYGON((480050 5600200, 480150 5600200, 480150 5600270, 480050 5600200))', 25832))" ) );
}

QgsMapLayer *TestSaveRoundTrip::makeLayer( Kind kind )
{
  // The names contain umlauts so that the shape-file rows show whether each encoding decodes them
  // correctly; compareVectorLayers looks for "Mühlbrunnen".
  const QByteArray points = SaveTest::pointCollection( { { QPointF( 480010.5, 5600020.25 ), QStringLiteral( "Marktbrunnen" ) },
    { QPointF( 480110, 5600090 ), QStringLiteral( "Mühlbrunnen" ) }, { QPointF( 480150, 5600010 ), QStringLiteral( "Brunnen Ölmühle" ) } } );
  switch ( kind )
  {
    case Kind::ShapeUtf8:
    case Kind::ShapeLatin1:
    {
      const bool utf8 = kind == Kind::ShapeUtf8;
      const QString path = mData.filePath( utf8 ? QStringLiteral( "utf8/Brunnen.shp" ) : QStringLiteral( "latin1/Brunnen.shp" ) );
      // Both test functions ask for the same file, so the exists check writes it only on the first
      // request.
      if ( !QFileInfo::exists( path ) && !SaveTest::writeShapefile( path, points, utf8 ? QStringLiteral( "UTF-8" ) : QStringLiteral( "ISO-8859-1" ) ) )
        return nullptr;
      QgsVectorLayer *layer = new QgsVectorLayer( path, QStringLiteral( "Brunnen" ), QStringLiteral( "ogr" ) );
      if ( utf8 )
        layer->setSubsetString( QStringLiteral( "\"nummer\" > 1" ) );
      return layer;
    }
    case Kind::GeoTiff:
    {
      const QString path = mData.filePath( QStringLiteral( "Höhen.tif" ) );
      // UInt16 and "0" reappear in storedRecord as colorDepth 16 and transparentColor "0".
      if ( !QFileInfo::exists( path ) && !SaveTest::writeGeoTiff( path, QStringLiteral( "UInt16" ), QStringLiteral( "0" ) ) )
        return nullptr;
      return new QgsRasterLayer( path, QStringLiteral( "Höhenmodell" ), QStringLiteral( "gdal" ) );
    }
    case Kind::FileGdb:
    {
      const QString path = mData.filePath( QStringLiteral( "planung.gdb" ) );
      if ( !QFileInfo::exists( path ) && !SaveTest::writeFileGdb( path, QStringLiteral( "brunnen" ), points ) )
        return nullptr;
      // The layername part picks the feature class, which storedRecord expects as itemName
      // "brunnen".
      return new QgsVectorLayer( path + QStringLiteral( "|layername=brunnen" ), QStringLiteral( "Brunnen" ), QStringLiteral( "ogr" ) );
    }
    case Kind::PostgisTable:
    case Kind::PostgisSubquery:
    {
      QgsDataSourceUri uri;
      uri.setConnection( PgTestDatabase::host(), PgTestDatabase::port(), mDatabase->name(), PgTestDatabase::user(), PgTestDatabase::password() );
      if ( kind == Kind::PostgisTable )
        uri.setDataSource( QStringLiteral( "Kataster" ), QStringLiteral( "FlurStuecke" ), QStringLiteral( "Geom" ), QString(), QStringLiteral( "Gid" ) );
      else
        uri.setDataSource( QString(), QLatin1Char( '(' ) + SUBQUERY + QLatin1Char( ')' ), QStringLiteral( "Geom" ), QString(), QStringLiteral( "Gid" ) );
      // The srid and the type are given in the uri, and compareLoadedSource compares srid() of
      // both sources.
      uri.setSrid( QStringLiteral( "25832" ) );
      uri.setWkbType( QgsWkbTypes::Polygon );
      return new QgsVectorLayer( uri.uri( false ), QStringLiteral( "Flurstücke" ), QStringLiteral( "postgres" ) );
    }
    case Kind::PostgisUnavailable:
    {
      QgsDataSourceUri uri;
      // The user, port and database name here reappear in the connection string that storedRecord
      // expects for this kind.
      uri.setConnection( QStringLiteral( "127.0.0.1" ), QStringLiteral( "1" ), QStringLiteral( "geo" ), QStringLiteral( "kv" ), QStringLiteral( "geheim" ) );
      uri.setDataSource( QStringLiteral( "Kataster" ), QStringLiteral( "FlurStuecke" ), QStringLiteral( "Geom" ), QString(), QStringLiteral( "Gid" ) );
      uri.setSrid( QStringLiteral( "25832" ) );
      uri.setWkbType( QgsWkbTypes::Polygon );
      return new QgsVectorLayer( uri.uri( false ), QStringLiteral( "Flurstücke" ), QStringLiteral( "postgres" ) );
    }
    case Kind::Wms:
      if ( !mWms )
        mWms = std::make_unique<WmsStub>();
      // Two layers with empty styles. compareLoadedSource compares only layers, format, crs and
      // url, so the styles may come back in another form.
      return new QgsRasterLayer( QStringLiteral( "crs=EPSG:25832&format=image/png&layers=a&layers=b&styles=&styles=&url=" ) + mWms->url(),
                                 QStringLiteral( "Stadtkarte" ), QStringLiteral( "wms" ) );
  }
  return nullptr;
}

QgsMapLayer *TestSaveRoundTrip::addSelectedLayer( Kind kind )
{
  QgsMapLayer *layer = makeLayer( kind );
  if ( !layer )
    return nullptr;
  // false keeps the project from placing the layer in the tree itself; the next line adds it to
  // the root exactly once.
  QgsProject::instance()->addMapLayer( layer, false );
  QgsProject::instance()->layerTreeRoot()->addLayer( layer );
  QgsVectorLayer *vector = qobject_cast<QgsVectorLayer *>( layer );
  // Raster and WMS layers, and vector layers with a single field, get neither the alias nor the
  // hidden field.
  if ( vector && vector->fields().count() > 1 )
  {
    // Resolves the second field's name back to an index; the alias then appears as the display
    // name that compareVectorLayers compares.
    const int aliased = vector->fields().indexOf( vector->fields().at( 1 ).name() );
    vector->setFieldAlias( aliased, QStringLiteral( "Bezeichnung (Ä)" ) );
    // The last field gets the "Hidden" widget. In a shape file with two fields this is the aliased
    // field too, as storedRecord's entry for nummer shows.
    vector->setEditorWidgetSetup( vector->fields().count() - 1, QgsEditorWidgetSetup( QStringLiteral( "Hidden" ), QVariantMap() ) );
  }
  // The layer is left as the only selected node, per the doc comment on addSelectedLayer.
  SaveTest::selectNodes( mIface->layerTreeView(), { QgsProject::instance()->layerTreeRoot()->findLayer( layer ) } );
  return layer;
}

void TestSaveRoundTrip::addSourceKindRows()
{
  QTest::addColumn<int>( "kind" );
  QTest::newRow( "shape file, UTF-8" ) << int( Kind::ShapeUtf8 );
  QTest::newRow( "shape file, ISO-8859-1" ) << int( Kind::ShapeLatin1 );
  QTest::newRow( "GeoTIFF" ) << int( Kind::GeoTiff );
  QTest::newRow( "File Geodatabase" ) << int( Kind::FileGdb );
  QTest::newRow( "PostGIS table" ) << int( Kind::PostgisTable );
  QTest::newRow( "PostGIS subquery" ) << int( Kind::PostgisSubquery );
  QTest::newRow( "WMS" ) << int( Kind::Wms );
}

void TestSaveRoundTrip::sourcesComeBack_data()
{
  addSourceKindRows();
}

void TestSaveRoundTrip::sourcesComeBack()
{
  QFETCH( int, kind );
  const Kind sourceKind = Kind( kind );
  if ( isPostgis( sourceKind ) )
  {
    // PostGIS rows are skipped when no test database is configured; a configured but unusable one
    // fails the row.
    REQUIRE_PG_TEST_DATABASE();
    QVERIFY( preparePostgis() );
  }

  QgsMapLayer *original = addSelectedLayer( sourceKind );
  QVERIFY( original );
  // The source is printed so that a layer that fails to open shows which path or connection was
  // used.
  QVERIFY2( original->isValid(), qPrintable( original->source() ) );

  // Captures the log from here on; the last check of the row searches it for the database
  // password.
  DebugLogCapture log;
  // One file per kind number, e.g. Kind::GeoTiff, the third value, writes "themen/th_2.xml".
  mCollected.filePath = mData.filePath( QStringLiteral( "themen/th_%1.xml" ).arg( kind ) );
  QVERIFY( QDir().mkpath( QFileInfo( mCollected.filePath ).absolutePath() ) );
  mCollected.name = QStringLiteral( "Thema" );
  mCollected.fachbereich = QStringLiteral( "Umwelt" );
  mCollected.isLayer = true;
  QVERIFY( ThemeSave::collectThemeLayers( mCollected ) );
  // Collecting must take the connection data from the layer itself, without asking for
  // credentials.
  QCOMPARE( mCredentials->count(), 0 );
  QVERIFY( ThemeXml::writeTheme( mCollected ) );

  // Read back from the file alone, so every value compared below has passed through the XML.
  mRead = SaveTest::readTheme( mCollected.filePath );
  QCOMPARE( mRead.layers.size(), 1 );
  const ThemeLayer *collected = mCollected.layers.first();
  const ThemeLayer *read = mRead.layers.first();
  // A WMS layer has no extent or fields of its own (see storedRecord), so these checks apply only
  // to the other kinds.
  if ( sourceKind != Kind::Wms )
  {
    QVERIFY( read->extent == original->extent() );
    QCOMPARE( QStringLiteral( "EPSG:" ) + read->crs, original->crs().authid() );
    QCOMPARE( read->semanticType, collected->semanticType );
    // For a vector layer the file also stores the geometry column as a Spatial field, e.g. Shape
    // for a shape file, so reading gives one field more than collecting.
    QCOMPARE( read->fields.size(), collected->fields.size() + ( qobject_cast<QgsVectorLayer *>( original ) ? 1 : 0 ) );
  }

  ThemeLoader::loadTheme( mRead );
  QVERIFY2( mMessages->count() == 0, qPrintable( mMessages->texts().join( '\n' ) ) );
  QgsMapLayer *loaded = read->mapLayer;
  QVERIFY( loaded );
  // The loader must build a new layer from the record, not find the original in the project.
  QVERIFY( loaded != original );
  QVERIFY( loaded->isValid() );
  QCOMPARE( loaded->providerType(), original->providerType() );
  QCOMPARE( loaded->crs().authid(), original->crs().authid() );
  QCOMPARE( loaded->extent(), original->extent() );
  compareLoadedSource( original, loaded, sourceKind );
  // A QCOMPARE inside the helper returns only from the helper, so the row stops here instead of
  // running further checks on a failed source.
  if ( QTest::currentTestFailed() )
    return;

  if ( QgsVectorLayer *vector = qobject_cast<QgsVectorLayer *>( original ) )
    compareVectorLayers( vector, qobject_cast<QgsVectorLayer *>( loaded ), sourceKind );

  // mDatabase lives for the whole test case, so once it exists every later row, PostGIS or not,
  // checks its log as well.
  if ( mDatabase && mDatabase->isValid() )
    QVERIFY( !log.text().contains( PgTestDatabase::password() ) );
}

KvplusThema TestSaveRoundTrip::storedRecord( Kind kind, const QgsMapLayer *original )
{
  // The values in their stored forms, as the tree reader gives them: the EPSG code alone, directories
  // with "/", every field type "String" (the reader takes no field types).
  mExpected = KvplusThema();
  mExpected.name = original->name();
  mExpected.fachbereich = QStringLiteral( "Umwelt" );
  mExpected.isLayer = true;
  ThemeLayer *layer = new ThemeLayer;
  mExpected.layers << layer;

  if ( kind == Kind::Wms )
  {
    // A WMS layer has no id, title or extent of its own; an empty first entry of the list carries the title.
    mExpected.isWms = true;
    WmsSource *wms = new WmsSource;
    // The empty first entry appears in the file as the "Layer=" line that the WMS row of the data
    // function expects.
    wms->layers = QStringLiteral( ",,a,b" );
    wms->url = mWms->url();
    wms->crs = QStringLiteral( "EPSG:25832" );
    wms->format = QStringLiteral( "image/png" );
    wms->title = QStringLiteral( "Stadtkarte" );
    wms->tocPath = QStringLiteral( ",Stadtkarte,," );
    layer->source = wms;
    return mExpected;
  }

  layer->name = QStringLiteral( "L001" );
  layer->title = original->name();
  layer->active = true;
  layer->extent = original->extent();
  // The EPSG code alone; sourcesComeBack adds "EPSG:" before comparing it with the layer's authid.
  layer->crs = QStringLiteral( "25832" );
  switch ( kind )
  {
    case Kind::ShapeUtf8:
    case Kind::ShapeLatin1:
    {
      layer->semanticType = QStringLiteral( "generic:point" );
      // Shape is the geometry column that the reader adds; nummer carries both the alias and the
      // hidden flag given by addSelectedLayer.
      layer->fields = { { QStringLiteral( "Shape" ), field( QStringLiteral( "Shape" ) ) }, { QStringLiteral( "name" ), field( QStringLiteral( "name" ) ) },
        { QStringLiteral( "nummer" ), field( QStringLiteral( "Bezeichnung (Ä)" ), false ) } };
      ShapeSource *shape = new ShapeSource;
      shape->dir = mData.filePath( kind == Kind::ShapeUtf8 ? QStringLiteral( "utf8" ) : QStringLiteral( "latin1" ) );
      shape->file = QStringLiteral( "Brunnen.shp" );
      // The subset string that makeLayer sets on the UTF-8 layer only.
      shape->definition = kind == Kind::ShapeUtf8 ? QStringLiteral( "\"nummer\" > 1" ) : QString();
      layer->source = shape;
      break;
    }
    case Kind::GeoTiff:
    {
      layer->semanticType = QStringLiteral( "generic:raster" );
      ImageSource *image = new ImageSource;
      image->dir = mData.path();
      image->file = QStringLiteral( "Höhen.tif" );
      image->colorDepth = 16;
      image->transparentColor = QStringLiteral( "0" );
      layer->source = image;
      break;
    }
    case Kind::FileGdb:
    {
      layer->semanticType = QStringLiteral( "generic:point" );
      // Here the second field, name, gets the alias and the last field, nummer, is hidden, so the
      // two fall on different fields.
      layer->fields = { { QStringLiteral( "OBJECTID" ), field( QStringLiteral( "OBJECTID" ) ) }, { QStringLiteral( "Shape" ), field( QStringLiteral( "Shape" ) ) },
        { QStringLiteral( "name" ), field( QStringLiteral( "Bezeichnung (Ä)" ) ) }, { QStringLiteral( "nummer" ), field( QStringLiteral( "nummer" ), false ) } };
      GdbSource *gdb = new GdbSource;
      gdb->dir = mData.path();
      gdb->file = QStringLiteral( "planung.gdb" );
      gdb->itemName = QStringLiteral( "brunnen" );
      gdb->itemType = QStringLiteral( "Feature-Class in File-Geodatabase" );
      layer->source = gdb;
      break;
    }
    case Kind::PostgisTable:
    case Kind::PostgisSubquery:
    {
      layer->semanticType = QStringLiteral( "generic:polygon" );
      layer->fields = { { QStringLiteral( "Art" ), field( QStringLiteral( "Bezeichnung (Ä)" ) ) }, { QStringLiteral( "Geom" ), field( QStringLiteral( "Geom" ) ) },
        { QStringLiteral( "Gid" ), field( QStringLiteral( "Gid" ) ) }, { QStringLiteral( "Intern" ), field( QStringLiteral( "Intern" ), false ) } };
      DatabaseSource *database = new DatabaseSource;
      database->dbms = QStringLiteral( "Postgis" );
      // The local host is stored under the computer's own name.
      database->connection = QStringLiteral( "%1/%2@%3,%4/%5" )
                             .arg( PgTestDatabase::user(), PgTestDatabase::password(), QHostInfo::localHostName(), PgTestDatabase::port(), mDatabase->name() );
      database->geometry = QStringLiteral( "Geom" );
      database->oidFields = QStringLiteral( "Gid" );
      // One table name for the table kind, and an empty one for the subquery, whose query is held
      // in sql instead.
      database->tables = { kind == Kind::PostgisTable ? QStringLiteral( "Kataster.FlurStuecke" ) : QString() };
      database->sql = kind == Kind::PostgisTable ? QStringLiteral( "select * from \"Kataster\".\"FlurStuecke\"" ) : SUBQUERY;
      layer->source = database;
      break;
    }
    // No semantic type or fields are set, and the extent is whatever the invalid layer reports.
    case Kind::PostgisUnavailable:
    {
      // Without its table QGIS knows no geometry type, extent or fields of the layer.
      DatabaseSource *database = new DatabaseSource;
      database->dbms = QStringLiteral( "Postgis" );
      database->connection = QStringLiteral( "kv/geheim@%1,1/geo" ).arg( QHostInfo::localHostName() );
      database->geometry = QStringLiteral( "Geom" );
      database->oidFields = QStringLiteral( "Gid" );
      database->tables = { QStringLiteral( "Kataster.FlurStuecke" ) };
      database->sql = QStringLiteral( "select * from \"Kataster\".\"FlurStuecke\"" );
      layer->source = database;
      break;
    }
    // Never reached: the WMS record is returned before the switch.
    case Kind::Wms:
      break;
  }
  return mExpected;
}

void TestSaveRoundTrip::savedEntryKeepsTheRecordOfItsFiles_data()
{
  QTest::addColumn<int>( "kind" );
  QTest::addColumn<QStringList>( "stored" );

  const QString utf8 = QStringLiteral( "Dir=" ) + storedDirectory( mData.filePath( QStringLiteral( "utf8" ) ) );
  const QString latin1 = QStringLiteral( "Dir=" ) + storedDirectory( mData.filePath( QStringLiteral( "latin1" ) ) );
  const QString data = QStringLiteral( "Dir=" ) + storedDirectory( mData.path() );
  // The order in the file, with the geometry field last; it differs from the order of the fields
  // in storedRecord.
  const QStringList shapeFields { "Field name Type=String", "Field nummer Type=Number", "Field Shape Type=Spatial" };
  const QStringList tableFields { "Field Art Type=String", "Field Gid Type=Number", "Field Intern Type=String", "Field Geom Type=Spatial" };
  QTest::newRow( "shape file, UTF-8" ) << int( Kind::ShapeUtf8 ) << QStringList { "EPSG=25832", utf8 } + shapeFields;
  QTest::newRow( "shape file, ISO-8859-1" ) << int( Kind::ShapeLatin1 ) << QStringList { "EPSG=25832", latin1 } + shapeFields;
  QTest::newRow( "GeoTIFF" ) << int( Kind::GeoTiff ) << QStringList { "EPSG=25832", data };
  QTest::newRow( "File Geodatabase" ) << int( Kind::FileGdb )
                                      << QStringList { "EPSG=25832", data, "Field OBJECTID Type=Number", "Field name Type=String",
                                                       "Field nummer Type=Number", "Field Shape Type=Spatial" };
  QTest::newRow( "PostGIS table" ) << int( Kind::PostgisTable ) << QStringList { "EPSG=25832", "Geometry=Geom" } + tableFields;
  QTest::newRow( "PostGIS subquery" ) << int( Kind::PostgisSubquery ) << QStringList { "EPSG=25832", "Geometry=Geom" } + tableFields;
  // A WMS file stores its system under SRS with the "EPSG:" prefix, and its layer list starts with
  // the empty entry.
  QTest::newRow( "WMS" ) << int( Kind::Wms ) << QStringList { "SRS=EPSG:25832", "Layer=", "Layer=a", "Layer=b" };
  // Without its table no fields can be stored, so only the EPSG code and the geometry column
  // remain.
  QTest::newRow( "PostGIS, nothing listens" ) << int( Kind::PostgisUnavailable ) << QStringList { "EPSG=25832", "Geometry=Geom" };
}

void TestSaveRoundTrip::savedEntryKeepsTheRecordOfItsFiles()
{
  QFETCH( int, kind );
  QFETCH( QStringList, stored );
  const Kind sourceKind = Kind( kind );
  if ( isPostgis( sourceKind ) )
  {
    REQUIRE_PG_TEST_DATABASE();
    QVERIFY( preparePostgis() );
  }
  // Each row gets its own installation, so the themes of one row never appear in the tree of
  // another.
  TestWorkspace workspace;
  workspace.createInstallation();
  workspace.setUserKey( QStringLiteral( "Arbeitsplatz7" ) );
  const QString themeDir = workspace.rootPath() + QStringLiteral( "/Themen/Umwelt" );
  QVERIFY( QDir().mkpath( themeDir ) );
  // The configuration is written before the dock is built below, so the dock's tree is built from
  // it.
  writeConfiguration( workspace, themeDir );

  QgsMapLayer *original = addSelectedLayer( sourceKind );
  QVERIFY( original );
  // The unavailable layer must still be saved, from the data its provider keeps.
  QCOMPARE( original->isValid(), sourceKind != Kind::PostgisUnavailable );

  // "Thema speichern" onto a fresh entry of the department.
  KV4QGisGui dock( nullptr, Qt::WindowFlags() );
  // The department is looked for under the first top-level item of the tree.
  QTreeWidgetItem *umwelt = SaveTest::childNamed( dock.treeWidget->topLevelItem( 0 ), QStringLiteral( "Umwelt" ) );
  QVERIFY( umwelt );
  QTreeWidgetItem *entry = SaveTest::newEntry( umwelt );
  dock.treeWidget->clearSelection();
  // The new entry is the only selected item, so the save action writes onto it.
  entry->setSelected( true );
  dock.actThemaSpeichern->trigger();
  QVERIFY2( mMessages->count() == 0, qPrintable( mMessages->texts().join( '\n' ) ) );

  // The entry holds the stored forms of its files, field by field.
  const KvplusThema kept = entry->data( 0, Qt::UserRole ).value<KvplusThema>();
  QVERIFY( kept.hasFile );
  QCOMPARE( QFileInfo( kept.filePath ).absolutePath(), themeDir );
  QCOMPARE( storedForms( kept.filePath ), stored );
  KvplusThema expected = storedRecord( sourceKind, original );
  // The file name is chosen by the save, so it is taken from the entry rather than predicted.
  expected.filePath = kept.filePath;
  // Compares field by field and lists each difference in the failure message.
  const QStringList differences = SaveTest::recordDifferences( expected, kept );
  QVERIFY2( differences.isEmpty(), qPrintable( differences.join( '\n' ) ) );

  // A double-click in the same dock loads the kept record.
  dock.on_treeItem_dblClicked( entry, 0 );
  QgsMapLayer *loaded = kept.layers.first()->mapLayer;
  QVERIFY( loaded );
  QVERIFY( loaded != original );
  QCOMPARE( loaded->providerType(), original->providerType() );
  if ( !original->isValid() )
  {
    // Unavailable again, and said so.
    QVERIFY( !loaded->isValid() );
    // Exactly one message is expected for the unreachable database.
    QCOMPARE( mMessages->count(), 1 );
    return;
  }
  QVERIFY2( mMessages->count() == 0, qPrintable( mMessages->texts().join( '\n' ) ) );
  QVERIFY( loaded->isValid() );
  QCOMPARE( loaded->crs().authid(), original->crs().authid() );
  compareLoadedSource( original, loaded, sourceKind );
}

void TestSaveRoundTrip::compareLoadedSource( QgsMapLayer *original, QgsMapLayer *loaded, Kind kind )
{
  const QString provider = original->providerType();
  // For files only the decoded path and layer name are compared, so the same file written in
  // another form still matches.
  if ( provider == QLatin1String( "ogr" ) || provider == QLatin1String( "gdal" ) )
  {
    const QVariantMap originalParts = QgsProviderRegistry::instance()->decodeUri( provider, original->source() );
    const QVariantMap loadedParts = QgsProviderRegistry::instance()->decodeUri( provider, loaded->source() );
    QCOMPARE( loadedParts.value( QStringLiteral( "path" ) ).toString(), originalParts.value( QStringLiteral( "path" ) ).toString() );
    QCOMPARE( loadedParts.value( QStringLiteral( "layerName" ) ).toString(), originalParts.value( QStringLiteral( "layerName" ) ).toString() );
  }
  else if ( provider == QLatin1String( "postgres" ) )
  {
    const QgsDataSourceUri originalUri( original->source() );
    const QgsDataSourceUri loadedUri( loaded->source() );
    // The host is not compared: the file stores the local host under the computer's name (see
    // storedRecord). The password is not compared either.
    QCOMPARE( loadedUri.database(), originalUri.database() );
    QCOMPARE( loadedUri.port(), originalUri.port() );
    QCOMPARE( loadedUri.username(), originalUri.username() );
    QCOMPARE( loadedUri.keyColumn(), originalUri.keyColumn() );
    QCOMPARE( loadedUri.geometryColumn(), originalUri.geometryColumn() );
    QCOMPARE( loadedUri.srid(), originalUri.srid() );
    const QString sql = kind == Kind::PostgisTable ? QStringLiteral( "select * from \"Kataster\".\"FlurStuecke\"" ) : SUBQUERY;
    // Both kinds come back as a query, e.g. the table row as its "select * from ..." in
    // parentheses.
    QCOMPARE( loadedUri.table(), QLatin1Char( '(' ) + sql + QLatin1Char( ')' ) );
  }
  else
  {
    QgsDataSourceUri originalUri;
    originalUri.setEncodedUri( original->source() );
    QgsDataSourceUri loadedUri;
    loadedUri.setEncodedUri( loaded->source() );
    // The layer lists are compared sorted; see wmsLayers.
    QCOMPARE( wmsLayers( loaded->source() ), wmsLayers( original->source() ) );
    QCOMPARE( loadedUri.param( QStringLiteral( "format" ) ), originalUri.param( QStringLiteral( "format" ) ) );
    QCOMPARE( loadedUri.param( QStringLiteral( "crs" ) ), originalUri.param( QStringLiteral( "crs" ) ) );
    QCOMPARE( loadedUri.param( QStringLiteral( "url" ) ), originalUri.param( QStringLiteral( "url" ) ) );
  }
}

void TestSaveRoundTrip::compareVectorLayers( QgsVectorLayer *original, QgsVectorLayer *loaded, Kind kind )
{
  // Null when the loaded layer is not a vector layer, which fails the row here.
  QVERIFY( loaded );
  QCOMPARE( loaded->fields().names(), original->fields().names() );
  // The names were just compared equal, so index i refers to the same field in both layers.
  for ( int i = 0; i < original->fields().count(); ++i )
  {
    QCOMPARE( loaded->attributeDisplayName( i ), original->attributeDisplayName( i ) );
    // Only whether a field is hidden is compared, not the rest of its editor setup.
    QCOMPARE( loaded->editorWidgetSetup( i ).type() == QLatin1String( "Hidden" ),
              original->editorWidgetSetup( i ).type() == QLatin1String( "Hidden" ) );
  }
  QCOMPARE( loaded->subsetString(), original->subsetString() );
  QCOMPARE( loaded->featureCount(), original->featureCount() );
  QCOMPARE( loaded->wkbType(), original->wkbType() );
  // The second field, the one addSelectedLayer gave the alias.
  const QString textField = original->fields().at( 1 ).name();
  QCOMPARE( attributeValues( loaded, textField ), attributeValues( original, textField ) );
  if ( kind == Kind::ShapeUtf8 || kind == Kind::ShapeLatin1 )
    QVERIFY( attributeValues( loaded, QStringLiteral( "name" ) ).contains( QStringLiteral( "Mühlbrunnen" ) ) );
}

// Entry point of the test executable, running every private slot of the class.
KV_QGIS_TEST_MAIN( TestSaveRoundTrip )
#include "TestSaveRoundTrip.moc"
