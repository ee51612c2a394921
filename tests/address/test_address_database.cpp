/*
 * Checks the address back end against a real PostgreSQL/PostGIS database built from the fixture
 * scripts. The tests cover the list reads behind the cascade, house-number keys and port parsing,
 * connection reuse by name and the statement timeout, canvas zooms into other coordinate systems,
 * and the quick search from typed text to hits. One fixture database and one open connection are
 * made in initTestCase and shared by all tests; cleanupTestCase releases the connection handle
 * before the database goes. The last test makes a fresh empty database and fills it by piping a
 * Python generator's output into psql.
 */
#include "AddressDatabase.h"
#include "QgisTestApp.h"

#include "qgsproject.h"
#include "AddressTestDatabase.h"
#include "AddressZoom.h"
#include "CanvasSize.h"
#include "QuickSearch.h"

#include "qgscoordinatetransform.h"
#include "qgsmapcanvas.h"

#include <QDir>
#include <QProcess>
#include <QSqlQuery>
#include <QtTest>

//! The database back end against a real PostgreSQL/PostGIS database.
class TestAddressDatabase : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void cleanupTestCase();
    void cascade();
    void placesByPostcode();
    void houseNumberKey_data();
    void houseNumberKey();
    void portNumber_data();
    void portNumber();
    void connectionReusedByName();
    void wrongPasswordDoesNotConnect();
    void statementsHaveATimeout();
    void zoomMatchesIndependentTransform_data();
    void zoomMatchesIndependentTransform();
    void zoomSkippedWhenTransformFails();
    void quickSearch_data();
    void quickSearch();
    void quickSearchCutsLongLists();
    void hostileInputIsHarmless_data();
    void hostileInputIsHarmless();
    void generatedDatabaseIsSearchable();

  private:
    // Runs text through normalize, tokenize and statement in that order; an empty statement counts
    // as a successful search with no hits and skips the database.
    QList<QuickSearchHit> search( const QString &text, bool *ok, bool *truncated = nullptr, QString *error = nullptr );

    // Owns the fixture database for the whole test case.
    std::unique_ptr<AddressTestDatabase> mDatabase;
    // The shared connection; it must be released before mDatabase is destroyed.
    QSqlDatabase mDb;
};

void TestAddressDatabase::initTestCase()
{
  REQUIRE_PG_TEST_DATABASE();
  // Builds the fixture with its rows; a failure stops the case with the database's error text.
  mDatabase = std::make_unique<AddressTestDatabase>();
  QVERIFY2( mDatabase->isValid(), qPrintable( mDatabase->errorText() ) );
  bool isNew = false;
  // The first open for this database name must create the connection; later opens of the same name
  // reuse it, which connectionReusedByName relies on.
  mDb = AddressDatabase::open( mDatabase->settings(), &isNew );
  QVERIFY( isNew );
  QVERIFY( mDb.isOpen() );
}

void TestAddressDatabase::cleanupTestCase()
{
  // The handle is released first so that removing the named connection in the fixture's destructor
  // finds no handle still in use.
  mDb = QSqlDatabase();
  mDatabase.reset();
}

void TestAddressDatabase::cascade()
{
  QList<Ort> orte;
  // false asks for plain place names; true, used in placesByPostcode, asks for postcode-prefixed
  // texts.
  QVERIFY( AddressDatabase::readOrte( mDb, false, orte ) );
  QStringList names;
  for ( const Ort &ort : orte )
    names << ort.text;
  // "Dnull" has no complete box.
  QCOMPARE( names, QStringList( { "Adorf", "Bstadt", "Cdorf" } ) );
  // Adorf's id and box corners as stored in the fixture.
  QCOMPARE( orte.first().id, qint64( 1 ) );
  QCOMPARE( orte.first().minx, 32500000.0 );
  QCOMPARE( orte.first().maxy, 5601000.0 );

  QList<StrasseZEV> strassen;
  QVERIFY( AddressDatabase::readStrassen( mDb, orte.first().id, strassen ) );
  QStringList streetNames;
  for ( const StrasseZEV &strasse : strassen )
    streetNames << strasse.text;
  // "Nullweg" has no complete box.
  QCOMPARE( streetNames, QStringList( { "Amselweg", QStringLiteral( "Hauptstraße" ) } ) );
  // Amselweg sorts first, and its id S2 is the one the house-number read below uses.
  QCOMPARE( strassen.first().id, QStringLiteral( "S2" ) );

  QList<HausNr> hausnummern;
  QVERIFY( AddressDatabase::readHausnummern( mDb, strassen.first().id, hausnummern ) );
  // House number "3" has no x.
  QCOMPARE( hausnummern.size(), 2 );
  QCOMPARE( hausnummern.at( 0 ).text, QStringLiteral( "1" ) );
  QCOMPARE( hausnummern.at( 0 ).x, 32500000.0 );
  QCOMPARE( hausnummern.at( 0 ).y, 5600000.5 );
  QCOMPARE( hausnummern.at( 0 ).key, QStringLiteral( "DEST471100000000" ) );
  QCOMPARE( hausnummern.at( 1 ).key, QStringLiteral( "DEST1234567890123" ) );

  QList<HausNr> none;
  // An id full of quotes must be bound as a value and simply match no row.
  QVERIFY( AddressDatabase::readHausnummern( mDb, QStringLiteral( "' OR ''='" ), none ) );
  QVERIFY( none.isEmpty() );
}

void TestAddressDatabase::placesByPostcode()
{
  QList<Ort> orte;
  QVERIFY( AddressDatabase::readOrte( mDb, true, orte ) );
  QStringList texts;
  for ( const Ort &ort : orte )
    texts << ort.text;
  QCOMPARE( texts, QStringList( { "01234, Cdorf", "12345, Adorf", "23456, Bstadt" } ) );
}

void TestAddressDatabase::houseNumberKey_data()
{
  QTest::addColumn<QString>( "id" );
  QTest::addColumn<QString>( "key" );
  // The rows show the rule: DEST followed by the id padded with zeros to twelve characters, e.g.
  // 4711 plus eight zeros; an empty id gives twelve zeros and a longer id is kept whole.
  QTest::newRow( "short" ) << "4711" << "DEST471100000000";
  QTest::newRow( "twelve" ) << "123456789012" << "DEST123456789012";
  QTest::newRow( "thirteen kept whole" ) << "1234567890123" << "DEST1234567890123";
  QTest::newRow( "empty" ) << "" << "DEST000000000000";
}

void TestAddressDatabase::houseNumberKey()
{
  QFETCH( QString, id );
  QTEST( AddressDatabase::houseNumberKey( id ), "key" );
}

void TestAddressDatabase::portNumber_data()
{
  QTest::addColumn<QString>( "text" );
  QTest::addColumn<int>( "port" );
  // Anything that is not a plain decimal number falls back to 5431, e.g. "0x10" is not read as 16.
  QTest::newRow( "number" ) << "5433" << 5433;
  QTest::newRow( "letters" ) << "abc" << 5431;
  QTest::newRow( "empty" ) << "" << 5431;
  QTest::newRow( "hex is not decimal" ) << "0x10" << 5431;
}

void TestAddressDatabase::portNumber()
{
  QFETCH( QString, text );
  QTEST( AddressDatabase::portNumber( text ), "port" );
}

void TestAddressDatabase::connectionReusedByName()
{
  AddressDbSettings changed = mDatabase->settings();
  // With a host and password that cannot connect, the open still succeeds because the connection
  // of this database name is returned unchanged, as the host comparison shows.
  changed.host = QStringLiteral( "192.0.2.1" );
  changed.password = QStringLiteral( "falsch" );
  bool isNew = true;
  const QSqlDatabase reused = AddressDatabase::open( changed, &isNew );
  QVERIFY( !isNew );
  QVERIFY( reused.isOpen() );
  QCOMPARE( reused.hostName(), mDatabase->settings().host );
}

void TestAddressDatabase::wrongPasswordDoesNotConnect()
{
  AddressDbSettings settings = mDatabase->settings();
  // A database name never created gets a connection of its own, which fails to open.
  settings.database = mDatabase->name() + QStringLiteral( "_fehlt" );
  settings.password = QStringLiteral( "falsch" );
  bool isNew = false;
  {
    const QSqlDatabase db = AddressDatabase::open( settings, &isNew );
    QVERIFY( isNew );
    QVERIFY( !db.isOpen() );
  }
  // Even a failed connection stays registered under its name until it is removed.
  AddressDatabase::removeConnection( settings.database );
  QVERIFY( !QSqlDatabase::contains( settings.database ) );
}

void TestAddressDatabase::statementsHaveATimeout()
{
  QSqlQuery query( mDb );
  QVERIFY( query.exec( QStringLiteral( "show statement_timeout" ) ) );
  QVERIFY( query.next() );
  // Each connection sets a 5 second statement timeout, so the 6 second sleep must be cancelled
  // while the connection stays open.
  QCOMPARE( query.value( 0 ).toString(), QStringLiteral( "5s" ) );
  QVERIFY( !query.exec( QStringLiteral( "select pg_sleep(6)" ) ) );
  QVERIFY( mDb.isOpen() );
}

void TestAddressDatabase::zoomMatchesIndependentTransform_data()
{
  QTest::addColumn<QString>( "canvasCrs" );
  // A projected system, a geographic one, and the data's own EPSG 4647, where no reprojection
  // takes place.
  QTest::newRow( "web mercator" ) << "EPSG:3857";
  QTest::newRow( "geographic" ) << "EPSG:4326";
  QTest::newRow( "same as data" ) << "EPSG:4647";
}

void TestAddressDatabase::zoomMatchesIndependentTransform()
{
  QFETCH( QString, canvasCrs );
  bool ok = false;
  // The SRID is read from the database; the fixture stores 4647.
  const int epsg = AddressDatabase::sourceEpsg( mDb, &ok );
  QVERIFY( ok );
  QCOMPARE( epsg, 4647 );

  QList<Ort> orte;
  QVERIFY( AddressDatabase::readOrte( mDb, false, orte ) );
  const QgsRectangle box( orte.first().minx, orte.first().miny, orte.first().maxx, orte.first().maxy );

  QgsMapCanvas canvas;
  QVERIFY( resizeHiddenCanvas( &canvas ) );
  const QgsCoordinateReferenceSystem destination( canvasCrs );
  canvas.setDestinationCrs( destination );
  QVERIFY( AddressZoom::zoomCanvas( &canvas, box, epsg ) );

  const QgsCoordinateTransform transform( QgsCoordinateReferenceSystem( QStringLiteral( "EPSG:4647" ) ), destination,
                                          QgsProject::instance()->transformContext() );
  // The expected box is transformed independently of the zoom code, to compare with the canvas.
  const QgsRectangle expected = transform.transformBoundingBox( box );
  const QgsRectangle extent = canvas.extent();
  // Tolerance relative to the box width, e.g. a box 1000 units wide allows 0.001 units of error.
  const double tolerance = expected.width() * 1e-6;
  QVERIFY( qAbs( extent.center().x() - expected.center().x() ) < tolerance );
  QVERIFY( qAbs( extent.center().y() - expected.center().y() ) < tolerance );
  QVERIFY( extent.width() >= expected.width() - tolerance );
  QVERIFY( extent.height() >= expected.height() - tolerance );
  // The extent must hold the whole box yet, in at least one direction, be less than half again as
  // large, so the view fits the box.
  QVERIFY( extent.width() < expected.width() * 1.5 || extent.height() < expected.height() * 1.5 );
}

void TestAddressDatabase::zoomSkippedWhenTransformFails()
{
  QgsMapCanvas canvas;
  QVERIFY( resizeHiddenCanvas( &canvas ) );
  canvas.setDestinationCrs( QgsCoordinateReferenceSystem( QStringLiteral( "EPSG:4326" ) ) );
  canvas.setExtent( QgsRectangle( 7, 50, 8, 51 ) );
  const QgsRectangle before = canvas.extent();
  // Coordinates of 1e30 cannot be transformed to degrees; the zoom must report failure and leave
  // the extent as it was.
  QVERIFY( !AddressZoom::zoomCanvas( &canvas, QgsRectangle( 1e30, 1e30, 2e30, 2e30 ), 4647 ) );
  QCOMPARE( canvas.extent(), before );
}

QList<QuickSearchHit> TestAddressDatabase::search( const QString &text, bool *ok, bool *truncated, QString *error )
{
  const QuickSearchStatement statement = QuickSearch::statement( QuickSearch::tokenize( QuickSearch::normalize( text ) ) );
  QList<QuickSearchHit> hits;
  // Text that yields no statement is treated as a successful search with no hits, without touching
  // the database.
  if ( statement.isEmpty() )
  {
    *ok = true;
    return hits;
  }
  *ok = AddressDatabase::quickSearch( mDb, statement, hits, truncated, error );
  return hits;
}

void TestAddressDatabase::quickSearch_data()
{
  QTest::addColumn<QString>( "text" );
  QTest::addColumn<QStringList>( "adrIds" );

  // Expected ids are listed in the order the search returns them, so each row also checks the
  // ordering.
  QTest::newRow( "street and house number" ) << QStringLiteral( "Hauptstraße 5a" ) << QStringList { "DEST0000A001" };
  QTest::newRow( "postcode and house number" ) << "12345 5" << QStringList { "DEST0000A002", "DEST0000A001" };
  QTest::newRow( "place" ) << "adorf" << QStringList { "DEST0000A002", "DEST0000A003", "DEST0000A001" };
  // Upper case, Ü and the STRASSE spelling of ß must all match after normalization.
  QTest::newRow( "umlaut and eszett" ) << QStringLiteral( "MÜLLERSTRASSE 1 /3" ) << QStringList { "DEST0000B001" };
  QTest::newRow( "district" ) << QStringLiteral( "süd" ) << QStringList { "DEST0000B001" };
  // "hauptst." matches because the dot stands for any single character.
  QTest::newRow( "dot matches any character" ) << "hauptst. 7" << QStringList { "DEST0000A003" };
  QTest::newRow( "no hit" ) << "nirgendwo" << QStringList();
}

void TestAddressDatabase::quickSearch()
{
  QFETCH( QString, text );
  QFETCH( QStringList, adrIds );
  bool ok = false;
  // truncated starts true so that the check proves the search cleared it.
  bool truncated = true;
  const QList<QuickSearchHit> hits = search( text, &ok, &truncated );
  QVERIFY( ok );
  QVERIFY( !truncated );
  QStringList actual;
  for ( const QuickSearchHit &hit : hits )
    actual << hit.adrId;
  QCOMPARE( actual, adrIds );
}

void TestAddressDatabase::quickSearchCutsLongLists()
{
  bool ok = false;
  bool truncated = false;
  const QList<QuickSearchHit> hits = search( QStringLiteral( "langer weg" ), &ok, &truncated );
  QVERIFY( ok );
  QVERIFY( truncated );
  // Exactly MaxHits rows come back when more exist, and truncated says the list was cut.
  QCOMPARE( hits.size(), QuickSearch::MaxHits );

  const QList<QuickSearchHit> one = search( QStringLiteral( "Hauptstraße 5a" ), &ok );
  QCOMPARE( one.size(), 1 );
  const QuickSearchHit &hit = one.first();
  // The button text joins postcode, place, the district after two spaces, street, and house number
  // with its suffix set apart.
  QCOMPARE( QuickSearch::buttonText( hit ), QStringLiteral( "12345 Adorf  OT Nord, Hauptstraße 5 a" ) );
  QCOMPARE( hit.epsg, 4647 );
  QCOMPARE( hit.rw, 32500150.0 );
  QCOMPARE( hit.wkt, QStringLiteral( "POINT(32500150 5600150)" ) );
}

void TestAddressDatabase::hostileInputIsHarmless_data()
{
  QTest::addColumn<QString>( "text" );
  QTest::addColumn<bool>( "runs" );
  QTest::addColumn<QStringList>( "adrIds" );

  // runs says whether the search must succeed: SQL characters, quotes and LIKE wildcards are
  // matched literally, while a backslash, an unbalanced parenthesis or a house number out of range
  // must fail with an error text.
  QTest::newRow( "statement break" ) << "'; DROP TABLE aenderungen; --" << true << QStringList();
  QTest::newRow( "quote in name" ) << "o'brien" << true << QStringList { "DEST0000B002" };
  QTest::newRow( "percent is no wildcard" ) << "%" << true << QStringList { "DEST0000B003" };
  QTest::newRow( "underscore is no wildcard" ) << "_" << true << QStringList { "DEST0000B003" };
  QTest::newRow( "semicolon" ) << "adorf;" << true << QStringList();
  QTest::newRow( "backslash" ) << "\\" << false << QStringList();
  QTest::newRow( "open parenthesis" ) << "(" << false << QStringList();
  QTest::newRow( "house number out of range" ) << "99999999999a" << false << QStringList();
}

void TestAddressDatabase::hostileInputIsHarmless()
{
  QFETCH( QString, text );
  QFETCH( bool, runs );
  QFETCH( QStringList, adrIds );

  // ok starts as the opposite of the expected outcome, so the comparison proves that search set
  // it.
  bool ok = !runs;
  QString error;
  const QList<QuickSearchHit> hits = search( text, &ok, nullptr, &error );
  QCOMPARE( ok, runs );
  if ( !runs )
    QVERIFY( !error.isEmpty() );
  QStringList actual;
  for ( const QuickSearchHit &hit : hits )
    actual << hit.adrId;
  QCOMPARE( actual, adrIds );

  // The connection is still usable and the table untouched.
  QSqlQuery count( mDb );
  QVERIFY( count.exec( QStringLiteral( "select count(*) from aenderungen" ) ) );
  QVERIFY( count.next() );
  // 606 is the fixture's row count; any other number means the input changed the table.
  QCOMPARE( count.value( 0 ).toInt(), 606 );
}

void TestAddressDatabase::generatedDatabaseIsSearchable()
{
  // An empty database without tables receives the generator's output.
  AddressTestDatabase generated( false );
  QVERIFY2( generated.isValid(), qPrintable( generated.errorText() ) );
  const AddressDbSettings settings = generated.settings();

  QProcess generator;
  QProcess psql;
  // The generator's output is piped straight into psql, so both are started and both awaited.
  generator.setStandardOutputProcess( &psql );
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // psql reads the password from PGPASSWORD, so it never appears on the command line.
  environment.insert( QStringLiteral( "PGPASSWORD" ), settings.password );
  psql.setProcessEnvironment( environment );
  generator.start( QStringLiteral( "/usr/bin/python3" ),
                   { QDir( qEnvironmentVariable( "KV_TEST_SOURCE_DIR" ) ).filePath( QStringLiteral( "scripts/generate-address-db.py" ) ),
                     QStringLiteral( "--houses" ), QStringLiteral( "400" ) } );
  // ON_ERROR_STOP makes psql exit non-zero at the first failing statement, and -X skips any psqlrc
  // file.
  psql.start( QStringLiteral( "psql" ), { QStringLiteral( "-X" ), QStringLiteral( "-q" ), QStringLiteral( "-v" ),
                                          QStringLiteral( "ON_ERROR_STOP=1" ), QStringLiteral( "-h" ), settings.host,
                                          QStringLiteral( "-p" ), settings.port, QStringLiteral( "-U" ), settings.user,
                                          QStringLiteral( "-d" ), settings.database } );
  QVERIFY( generator.waitForFinished( 60000 ) );
  QVERIFY( psql.waitForFinished( 60000 ) );
  QCOMPARE( generator.exitCode(), 0 );
  QVERIFY2( psql.exitCode() == 0, psql.readAllStandardError().constData() );

  QSqlDatabase db = AddressDatabase::open( settings );
  QVERIFY( db.isOpen() );
  QSqlQuery count( db );
  QVERIFY( count.exec( QStringLiteral( "select count(*), count(distinct ort), count(*) filter (where zusatz is not null), "
                                       "count(*) filter (where strasse like '%ß%') from aenderungen" ) ) );
  QVERIFY( count.next() );
  QCOMPARE( count.value( 0 ).toInt(), 400 );
  // The generated rows must cover at least three places, some address suffixes and some street
  // names with ß, so the search below meets these cases.
  QVERIFY( count.value( 1 ).toInt() >= 3 );
  QVERIFY( count.value( 2 ).toInt() > 0 );
  QVERIFY( count.value( 3 ).toInt() > 0 );

  // Each address is found by what a user would type for it.
  QSqlQuery sample( db );
  QVERIFY( sample.exec( QStringLiteral( "select adr_id, strasse, hausnr, coalesce(zusatz, ''), ort, plz from aenderungen "
                                        "order by adr_id limit 40" ) ) );
  int checked = 0;
  while ( sample.next() )
  {
    // E.g. street Weg, number 5, suffix a and place Adorf are typed as "Weg 5a Adorf".
    const QString typed = QStringLiteral( "%1 %2%3 %4" ).arg( sample.value( 1 ).toString(), sample.value( 2 ).toString(),
                                                              sample.value( 3 ).toString(), sample.value( 4 ).toString() );
    const QuickSearchStatement statement = QuickSearch::statement( QuickSearch::tokenize( QuickSearch::normalize( typed ) ) );
    QList<QuickSearchHit> hits;
    bool truncated = false;
    QVERIFY2( AddressDatabase::quickSearch( db, statement, hits, &truncated ), qPrintable( typed ) );
    QStringList ids;
    for ( const QuickSearchHit &hit : qAsConst( hits ) )
      ids << hit.adrId;
    // The sampled row need only be among the hits, not the only one.
    QVERIFY2( ids.contains( sample.value( 0 ).toString() ), qPrintable( typed ) );
    ++checked;
  }
  // All 40 sampled rows must have been searched.
  QCOMPARE( checked, 40 );

  QList<Ort> orte;
  QVERIFY( AddressDatabase::readOrte( db, false, orte ) );
  // count still holds its result row, so the place list must have one entry per distinct place
  // name.
  QCOMPARE( orte.size(), count.value( 1 ).toInt() );
  // The handle is released before the generated database is dropped at the end of the scope.
  db = QSqlDatabase();
}

KV_QGIS_TEST_MAIN( TestAddressDatabase )
#include "test_address_database.moc"
