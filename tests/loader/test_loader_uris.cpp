// Connection texts, database and WMS URIs as the loader builds them.

#include "LoaderTestSupport.h"
#include "QgisTestApp.h"
#include "ThemeRecords.h"

#include "DatabaseConnection.h"
#include "DatabaseSource.h"
#include "LayerFactory.h"
#include "ProviderKeys.h"
#include "WmsSource.h"

#include <QHostInfo>
#include <QTest>

// Data-driven Qt tests of how the loader builds connections and URIs. They cover how
// DatabaseConnection::parse splits a connection text, and the database URI and SRID that
// LayerFactory::databaseUri makes for each DBMS. They also check the WMS URI, whether credentials
// are hidden in the text shown to users, and the WMS layer name.
class TestLoaderUris : public QObject
{
    Q_OBJECT

  private slots:
    void connectionParts_data();
    void connectionParts();
    void databaseUri_data();
    void databaseUri();
    void sridOfTheStoredCrs_data();
    void sridOfTheStoredCrs();
    void wmsUriHasOnePairPerLayer_data();
    void wmsUriHasOnePairPerLayer();
    void wmsPasswordSurvivesAndIsHidden();
    void wmsLayerName_data();
    void wmsLayerName();
};

// Each row gives a connection text and the default port to pass in, then the five parts parse is
// expected to return.
void TestLoaderUris::connectionParts_data()
{
  QTest::addColumn<QString>( "text" );
  QTest::addColumn<QString>( "defaultPort" );
  QTest::addColumn<QString>( "user" );
  QTest::addColumn<QString>( "password" );
  QTest::addColumn<QString>( "host" );
  QTest::addColumn<QString>( "port" );
  QTest::addColumn<QString>( "database" );

  const QString pg = DatabaseConnection::POSTGRES_PORT;
  const QString ora = DatabaseConnection::ORACLE_PORT;
  // Trace: "kv/geheim@dbserver,5433/geodaten" gives user kv, password geheim, host dbserver, port
  // 5433 and database geodaten; an explicit port wins over the default.
  QTest::newRow( "full" ) << "kv/geheim@dbserver,5433/geodaten" << pg << "kv" << "geheim" << "dbserver" << "5433" << "geodaten";
  QTest::newRow( "no password" ) << "kv/@dbserver,5433/geodaten" << pg << "kv" << "" << "dbserver" << "5433" << "geodaten";
  // Without ",port" the default passed in is used: 5432 with POSTGRES_PORT here and 1521 with
  // ORACLE_PORT in the next row.
  QTest::newRow( "no port, PostGIS" ) << "kv/geheim@dbserver/geodaten" << pg << "kv" << "geheim" << "dbserver" << "5432" << "geodaten";
  QTest::newRow( "no port, Oracle" ) << "kv/geheim@dbserver/ORCL" << ora << "kv" << "geheim" << "dbserver" << "1521" << "ORCL";
  // The machine's own host name is expected to come back as "localhost"; upper-casing it checks
  // that the comparison ignores case.
  QTest::newRow( "own host name in capitals" ) << QStringLiteral( "kv/geheim@%1,5432/geo" ).arg( QHostInfo::localHostName().toUpper() )
                                              << pg << "kv" << "geheim" << "localhost" << "5432" << "geo";
  // The password holds '@' and '/', so the user must end at the first '/' and the host must start
  // after the last '@': "a@b/c" stays whole.
  QTest::newRow( "password with @ and /" ) << "kv/a@b/c@dbserver,5433/geo" << pg << "kv" << "a@b/c" << "dbserver" << "5433" << "geo";
  // '&' and a blank in the password pass through parse unchanged.
  QTest::newRow( "password with & and blank" ) << "kv/a&b c@dbserver/geo" << pg << "kv" << "a&b c" << "dbserver" << "5432" << "geo";
}

// QTEST compares each parsed field with the column of the same name in the current row.
void TestLoaderUris::connectionParts()
{
  QFETCH( QString, text );
  QFETCH( QString, defaultPort );
  const DatabaseConnection connection = DatabaseConnection::parse( text, defaultPort );
  QTEST( connection.user, "user" );
  QTEST( connection.password, "password" );
  QTEST( connection.host, "host" );
  QTEST( connection.port, "port" );
  QTEST( connection.database, "database" );
}

// The provider column checks ProviderKeys::ofDbms. The expected table, schema and geometry type
// show how each DBMS and semantic type is mapped.
void TestLoaderUris::databaseUri_data()
{
  QTest::addColumn<QString>( "dbms" );
  QTest::addColumn<QString>( "table" );
  QTest::addColumn<QString>( "semanticType" );
  QTest::addColumn<QString>( "provider" );
  QTest::addColumn<QString>( "expectedPort" );
  QTest::addColumn<QString>( "expectedSchema" );
  QTest::addColumn<QString>( "expectedTable" );
  QTest::addColumn<int>( "expectedWkbType" );

  // For PostGIS the table entry is ignored: the table becomes the source SQL in parentheses and
  // the schema stays empty.
  QTest::newRow( "PostGIS subquery" ) << "Postgis" << "public.orte" << "generic:point" << "postgres" << "5432" << ""
                                      << "(select * from public.orte)" << int( QgsWkbTypes::Point );
  // "POSTGIS" in capitals gives the same result, so the DBMS name is matched without regard to
  // case; "generic:polygon" gives Polygon.
  QTest::newRow( "PostGIS in capitals" ) << "POSTGIS" << "x" << "generic:polygon" << "postgres" << "5432" << ""
                                         << "(select * from public.orte)" << int( QgsWkbTypes::Polygon );
  // For Oracle, "S.T" is split at the dot into schema S and table T, and "generic:line" gives
  // LineString.
  QTest::newRow( "Oracle S.T" ) << "Oracle" << "S.T" << "generic:line" << "oracle" << "1521" << "S" << "T"
                                << int( QgsWkbTypes::LineString );
  // A leading dot is not split: ".T" stays the table and the schema stays empty. "generic:text"
  // maps to Point.
  QTest::newRow( "Oracle .T" ) << "oracle" << ".T" << "generic:text" << "oracle" << "1521" << "" << ".T" << int( QgsWkbTypes::Point );
  // A raster semantic type leaves the geometry type Unknown.
  QTest::newRow( "Oracle raster type" ) << "Oracle" << "T" << "generic:raster" << "oracle" << "1521" << "" << "T"
                                        << int( QgsWkbTypes::Unknown );
  // An unknown DBMS has no provider key but is still built like PostGIS, with port 5432 and the
  // subquery.
  QTest::newRow( "other DBMS" ) << "SQLServer" << "T" << "generic:point" << "" << "5432" << "" << "(select * from public.orte)"
                                << int( QgsWkbTypes::Point );
}

// One source with fixed connection values runs against every row. Only host-independent fields
// differ per DBMS.
void TestLoaderUris::databaseUri()
{
  QFETCH( QString, dbms );
  QFETCH( QString, table );
  QFETCH( QString, semanticType );

  DatabaseSource source;
  source.dbms = dbms;
  // The '&' in the password checks that it reaches uri.password() unescaped.
  source.connection = QStringLiteral( "kv/geh&im@dbserver/geo" );
  // A second table is listed, yet every expected value derives from the first entry only.
  source.tables = { table, QStringLiteral( "second" ) };
  source.geometry = QStringLiteral( "geom" );
  source.sql = QStringLiteral( "select * from public.orte" );
  source.oidFields = QStringLiteral( "id" );
  // The definition ends up as the URI's SQL filter, while source.sql becomes the PostGIS subquery
  // table.
  source.definition = QStringLiteral( "\"art\" = 'Kirche'" );
  ThemeLayer layer;
  layer.semanticType = semanticType;
  layer.crs = QStringLiteral( "25832" );

  QTEST( ProviderKeys::ofDbms( dbms ), "provider" );
  const QgsDataSourceUri uri = LayerFactory::databaseUri( source, layer );
  QCOMPARE( uri.host(), QStringLiteral( "dbserver" ) );
  QTEST( uri.port(), "expectedPort" );
  QCOMPARE( uri.database(), QStringLiteral( "geo" ) );
  QCOMPARE( uri.username(), QStringLiteral( "kv" ) );
  QCOMPARE( uri.password(), QStringLiteral( "geh&im" ) );
  // Every row expects SslPrefer, whatever the DBMS.
  QCOMPARE( uri.sslMode(), QgsDataSourceUri::SslPrefer );
  QTEST( uri.schema(), "expectedSchema" );
  QTEST( uri.table(), "expectedTable" );
  QCOMPARE( uri.geometryColumn(), QStringLiteral( "geom" ) );
  QCOMPARE( uri.sql(), source.definition );
  QCOMPARE( uri.keyColumn(), QStringLiteral( "id" ) );
  // The SRID is taken from the layer's crs, not from the source.
  QCOMPARE( uri.srid(), QStringLiteral( "25832" ) );
  QTEST( int( uri.wkbType() ), "expectedWkbType" );

  // What messages show carries no password.
  const QString shown = LayerFactory::shownDatabaseUri( uri );
  QVERIFY( shown.contains( QLatin1String( "dbserver" ) ) );
  QVERIFY( !shown.contains( QLatin1String( "geh&im" ) ) );
}

// Only "EPSG:" followed by digits is reduced to the bare number; every other text is expected back
// unchanged.
void TestLoaderUris::sridOfTheStoredCrs_data()
{
  QTest::addColumn<QString>( "crs" );
  QTest::addColumn<QString>( "srid" );

  QTest::newRow( "code" ) << "25832" << "25832";
  // Trace: "EPSG:4647" loses its prefix and gives "4647".
  QTest::newRow( "EPSG: and code" ) << "EPSG:4647" << "4647";
  // Texts that are no EPSG code stay as they are; the provider refuses them, and the layer is reported.
  QTest::newRow( "EPSG: and no number" ) << "EPSG:abc" << "EPSG:abc";
  QTest::newRow( "EPSG: alone" ) << "EPSG:" << "EPSG:";
  // A sign is not accepted as part of the code, so "-4647" keeps its prefix.
  QTest::newRow( "EPSG: and a signed number" ) << "EPSG:-4647" << "EPSG:-4647";
  // The prefix match is case-sensitive: "epsg:" is not stripped.
  QTest::newRow( "prefix in small letters" ) << "epsg:4647" << "epsg:4647";
  QTest::newRow( "other authority" ) << "ESRI:102100" << "ESRI:102100";
}

// Each row runs for both Postgis and Oracle, so both branches of databaseUri must give the same
// SRID.
void TestLoaderUris::sridOfTheStoredCrs()
{
  QFETCH( QString, crs );

  for ( const QString &dbms : { QStringLiteral( "Postgis" ), QStringLiteral( "Oracle" ) } )
  {
    DatabaseSource source;
    source.dbms = dbms;
    source.connection = QStringLiteral( "kv/geheim@dbserver/geo" );
    source.tables = { QStringLiteral( "GEO.ORTE" ) };
    source.sql = QStringLiteral( "select * from orte" );
    ThemeLayer layer;
    layer.semanticType = QStringLiteral( "generic:point" );
    layer.crs = crs;

    QTEST( LayerFactory::databaseUri( source, layer ).srid(), "srid" );
  }
}

// Layers are stored as comma-separated text; the URI must get one "layers" parameter per non-empty
// entry.
void TestLoaderUris::wmsUriHasOnePairPerLayer_data()
{
  QTest::addColumn<QString>( "layers" );
  QTest::addColumn<QStringList>( "expected" );

  QTest::newRow( "as saved: leading comma" ) << ",a,b" << QStringList { "a", "b" };
  QTest::newRow( "one layer" ) << "strassen" << QStringList { "strassen" };
  // "a,,c," drops both the empty middle entry and the trailing one.
  QTest::newRow( "empty entries" ) << "a,,c," << QStringList { "a", "c" };
}

void TestLoaderUris::wmsUriHasOnePairPerLayer()
{
  QFETCH( QString, layers );
  QFETCH( QStringList, expected );

  WmsSource source;
  source.layers = layers;
  source.crs = QStringLiteral( "EPSG:25832" );
  source.format = QStringLiteral( "image/png" );
  // The URL holds '&' and '=' to check that it survives the encode and parse round trip intact.
  source.url = QStringLiteral( "http://karten.example/wms?map=x&y=1" );

  // No user is set, so even with credentials requested no username parameter may appear.
  for ( bool withCredentials : { true, false } )
  {
    QgsDataSourceUri parsed;
    // The URI is encoded and parsed again so the check sees what a provider reading the encoded
    // string would see.
    parsed.setEncodedUri( LayerFactory::wmsUri( source, withCredentials ).encodedUri() );
    QCOMPARE( parsed.params( QStringLiteral( "layers" ) ), expected );
    // QVector<QString>( n ).toList() is n empty strings, so exactly one empty style is expected
    // per layer.
    QCOMPARE( parsed.params( QStringLiteral( "styles" ) ), QVector<QString>( expected.size() ).toList() );
    QCOMPARE( parsed.param( QStringLiteral( "crs" ) ), source.crs );
    QCOMPARE( parsed.param( QStringLiteral( "format" ) ), source.format );
    QCOMPARE( parsed.param( QStringLiteral( "url" ) ), source.url );
    QVERIFY( !parsed.hasParam( QStringLiteral( "username" ) ) );
  }
}

// A password with '&', '=' and '@' must survive encoding. It must also be absent from the shown
// form, both as it is and percent-encoded.
void TestLoaderUris::wmsPasswordSurvivesAndIsHidden()
{
  WmsSource source;
  source.layers = QStringLiteral( ",a" );
  source.url = QStringLiteral( "http://karten.example/wms" );
  source.user = QStringLiteral( "kv" );
  source.password = QStringLiteral( "p&ss=1@x" );

  const QgsDataSourceUri uri = LayerFactory::wmsUri( source, true );
  QgsDataSourceUri parsed;
  parsed.setEncodedUri( uri.encodedUri() );
  QCOMPARE( parsed.param( QStringLiteral( "username" ) ), QStringLiteral( "kv" ) );
  QCOMPARE( parsed.param( QStringLiteral( "password" ) ), source.password );
  QCOMPARE( parsed.params( QStringLiteral( "layers" ) ), QStringList { "a" } );

  const QString shown = LayerFactory::shownWmsUri( uri );
  QVERIFY( shown.contains( QLatin1String( "username=kv" ) ) );
  QVERIFY( !shown.contains( QLatin1String( "password" ) ) );
  QVERIFY( !shown.contains( QLatin1String( "p&ss" ) ) );
  // "%26" is the percent-encoded '&', so the password may not slip through in encoded form either.
  QVERIFY( !shown.contains( QLatin1String( "p%26ss" ) ) );

  // A KVIMS theme's URI never carries credentials.
  QgsDataSourceUri kvims;
  kvims.setEncodedUri( LayerFactory::wmsUri( source, false ).encodedUri() );
  QVERIFY( !kvims.hasParam( QStringLiteral( "password" ) ) );
}

// A single-layer source is named after the last non-empty entry of its table-of-contents path;
// otherwise the title is used.
void TestLoaderUris::wmsLayerName_data()
{
  QTest::addColumn<QString>( "layers" );
  QTest::addColumn<QString>( "tocPath" );
  QTest::addColumn<QString>( "expected" );

  // ",Strassen," with a trailing comma and ",Strassen" without it both give "Strassen".
  QTest::newRow( "one layer, as saved" ) << ",a" << ",Strassen," << "Strassen";
  QTest::newRow( "one layer, one entry" ) << ",a" << ",Strassen" << "Strassen";
  // With two layers the path is ignored and the title "Titel" is used.
  QTest::newRow( "two layers" ) << ",a,b" << ",Strassen,," << "Titel";
  QTest::newRow( "no table of contents" ) << "a" << "" << "Titel";
}

void TestLoaderUris::wmsLayerName()
{
  QFETCH( QString, layers );
  QFETCH( QString, tocPath );
  WmsSource source;
  source.title = QStringLiteral( "Titel" );
  source.layers = layers;
  source.tocPath = tocPath;
  QTEST( LayerFactory::wmsLayerName( source ), "expected" );
}

KV_QGIS_TEST_MAIN( TestLoaderUris )
#include "test_loader_uris.moc"
