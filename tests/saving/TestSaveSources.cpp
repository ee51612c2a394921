// The source parser: QGIS provider source texts back into theme data-source
// records, the credential dialog and what reaches the debug log.

#include "MessageRecorder.h"
#include "QgisTestApp.h"
#include "SavingTestSupport.h"

#include "CredentialDialog.h"
#include "DatabaseSource.h"
#include "GdbSource.h"
#include "ImageSource.h"
#include "ProviderSourceParser.h"
#include "ThemeSave.h"
#include "WmsSource.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHostInfo>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

#include <qgsapplication.h>
#include <qgsauthmanager.h>
#include <qgsauthconfig.h>

#include <memory>

namespace
{
  const QString POSTGRES_TABLE = QStringLiteral(
      "dbname='geo' host=localhost port=5432 user='kv' sslmode=disable key='gid' srid=25832 type=Polygon "
      "checkPrimaryKeyUnicity='1' table=\"Kataster\".\"FlurStuecke\" (Geom) sql=" );

  QString hostName()
  {
    return QHostInfo::localHostName();
  }

  QString kindOf( const ThemeSource *source )
  {
    if ( source->isShape )
      return QStringLiteral( "shape" );
    if ( source->isGdb )
      return QStringLiteral( "gdb" );
    if ( source->isDatabase )
      return QStringLiteral( "database" );
    if ( source->isImage )
      return QStringLiteral( "image" );
    if ( source->isWms )
      return QStringLiteral( "wms" );
    return QStringLiteral( "none" );
  }
}

class TestSaveSources : public QObject
{
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void splitOutsideQuotes_data();
    void splitOutsideQuotes();
    void databaseSources_data();
    void databaseSources();
    void credentialsThatTheConnectionTextCannotCarryAreRefused_data();
    void credentialsThatTheConnectionTextCannotCarryAreRefused();
    void storedAuthenticationIsTakenOnlyWhenConfirmed_data();
    void storedAuthenticationIsTakenOnlyWhenConfirmed();
    void fileAndServiceSources_data();
    void fileAndServiceSources();
    void wmsLayerListKeepsItsOrder();
    void credentialDialog();
    void passwordsStayOutOfTheDebugLog();

  private:
    std::unique_ptr<MessageRecorder> mMessages;
    std::unique_ptr<CredentialAnswers> mCredentials;
};

void TestSaveSources::init()
{
  mMessages = std::make_unique<MessageRecorder>();
  mCredentials = std::make_unique<CredentialAnswers>();
}

void TestSaveSources::cleanup()
{
  mCredentials.reset();
  mMessages.reset();
}

void TestSaveSources::splitOutsideQuotes_data()
{
  QTest::addColumn<QString>( "text" );
  QTest::addColumn<QStringList>( "tokens" );
  QTest::newRow( "quoted blank" ) << QStringLiteral( "a \"b c\" d" ) << QStringList { "a", "\"b c\"", "d" };
  QTest::newRow( "empty" ) << QString() << QStringList();
  QTest::newRow( "trailing blank" ) << QStringLiteral( "a b " ) << QStringList { "a", "b" };
  QTest::newRow( "two blanks" ) << QStringLiteral( "a  b" ) << QStringList { "a", "", "b" };
  QTest::newRow( "leading blank" ) << QStringLiteral( " a" ) << QStringList { "", "a" };
  QTest::newRow( "schema and table" ) << QStringLiteral( "table=\"My Schema\".\"T\" (geom)" )
                                      << QStringList { "table=\"My Schema\".\"T\"", "(geom)" };
}

void TestSaveSources::splitOutsideQuotes()
{
  QFETCH( QString, text );
  QFETCH( QStringList, tokens );
  QCOMPARE( ThemeSave::splitOutsideQuotes( text, QLatin1Char( '"' ) ), tokens );
}

void TestSaveSources::databaseSources_data()
{
  QTest::addColumn<QString>( "provider" );
  QTest::addColumn<QString>( "source" );
  QTest::addColumn<int>( "dialog" ); // 0 not asked, 1 accepted (kv2/geheim), 2 accepted empty user, 3 cancelled
  QTest::addColumn<QString>( "dbms" );
  QTest::addColumn<QString>( "connection" );
  QTest::addColumn<QStringList>( "tables" );
  QTest::addColumn<QString>( "sql" );
  QTest::addColumn<QString>( "geometry" );
  QTest::addColumn<QString>( "key" );
  QTest::addColumn<QString>( "definition" );

  const QString selectFlurstuecke = QStringLiteral( "select * from \"Kataster\".\"FlurStuecke\"" );
  QTest::newRow( "table without password asks" )
      << "postgres" << POSTGRES_TABLE << 1 << "Postgis" << QStringLiteral( "kv2/geheim@%1,5432/geo" ).arg( hostName() )
      << QStringList { "Kataster.FlurStuecke" } << selectFlurstuecke << "Geom" << "gid" << "";
  QTest::newRow( "accepted empty user" )
      << "postgres" << POSTGRES_TABLE << 2 << "Postgis" << QStringLiteral( "/pw@%1,5432/geo" ).arg( hostName() )
      << QStringList { "Kataster.FlurStuecke" } << selectFlurstuecke << "Geom" << "gid" << "";
  QTest::newRow( "cancelled keeps the text's user" )
      << "postgres" << POSTGRES_TABLE << 3 << "Postgis" << QStringLiteral( "kv/@%1,5432/geo" ).arg( hostName() )
      << QStringList { "Kataster.FlurStuecke" } << selectFlurstuecke << "Geom" << "gid" << "";
  QTest::newRow( "password with blank and quote" )
      << "postgres" << QStringLiteral( "dbname='geo' host=db7 port=5433 user='kv' password='ge heim\\'s' table=\"public\".\"strassen\" (geom) sql=" )
      << 0 << "Postgis" << "kv/ge heim's@db7,5433/geo" << QStringList { "public.strassen" }
      << "select * from \"public\".\"strassen\"" << "geom" << "" << "";
  QTest::newRow( "subquery" )
      << "postgres"
      << QStringLiteral( "dbname='geo' host=127.0.0.1 port=5432 user='kv' password='pw' key='Gid' "
                         "table=\"(select * from \\\"Kataster\\\".\\\"FlurStuecke\\\" where \\\"Art\\\" = 'Wald')\" (Geom) sql=" )
      << 0 << "Postgis" << QStringLiteral( "kv/pw@%1,5432/geo" ).arg( hostName() ) << QStringList()
      << "select * from \"Kataster\".\"FlurStuecke\" where \"Art\" = 'Wald'" << "Geom" << "Gid" << "";
  QTest::newRow( "definition query with sql= inside" )
      << "postgres"
      << QStringLiteral( "dbname='geo' host=LOCALHOST port=5432 user='kv' password='pw' table=\"public\".\"a\" (geom) sql=\"name\" = 'sql=1'" )
      << 0 << "Postgis" << QStringLiteral( "kv/pw@%1,5432/geo" ).arg( hostName() ) << QStringList { "public.a" }
      << "select * from \"public\".\"a\"" << "geom" << "" << "\"name\" = 'sql=1'";
  QTest::newRow( "other loopback address stays" )
      << "postgres" << QStringLiteral( "dbname='geo' host=127.0.0.2 port=5432 user='kv' password='pw' table=\"public\".\"a\" (geom)" )
      << 0 << "Postgis" << "kv/pw@127.0.0.2,5432/geo" << QStringList { "public.a" } << "select * from \"public\".\"a\""
      << "geom" << "" << "";
  QTest::newRow( "oracle" )
      << "oracle" << QStringLiteral( "dbname='ORCL' host=ora port=1521 user='KV' password='pw' table=\"GEO\".\"FLURSTUECKE\" (GEOM)" )
      << 0 << "Oracle" << "KV/pw@ora,1521/ORCL" << QStringList { "GEO.FLURSTUECKE" }
      << "select * from \"GEO\".\"FLURSTUECKE\"" << "GEOM" << "" << "";
}

void TestSaveSources::databaseSources()
{
  QFETCH( QString, provider );
  QFETCH( QString, source );
  QFETCH( int, dialog );
  for ( int pass = 0; pass < 2; ++pass )
  {
    if ( dialog == 1 )
      mCredentials->enqueueAccepted( QStringLiteral( "kv2" ), QStringLiteral( "geheim" ) );
    else if ( dialog == 2 )
      mCredentials->enqueueAccepted( QString(), QStringLiteral( "pw" ) );
  }

  std::unique_ptr<ThemeSource> record( ProviderSourceParser::vectorSource( provider, source, QString() ) );
  QCOMPARE( mCredentials->count(), dialog == 0 ? 0 : 1 );
  QCOMPARE( mMessages->count(), 0 );
  QVERIFY( record->isDatabase );
  const DatabaseSource *database = static_cast<const DatabaseSource *>( record.get() );
  QTEST( database->dbms, "dbms" );
  QTEST( database->connection, "connection" );
  QTEST( QStringList( database->tables.toList() ), "tables" );
  QTEST( database->sql, "sql" );
  QTEST( database->geometry, "geometry" );
  QTEST( database->oidFields, "key" );
  QTEST( database->definition, "definition" );

  // In two steps: reading asks nothing, completing the connection asks as above.
  std::unique_ptr<ThemeSource> read( ProviderSourceParser::readVectorSource( provider, source, QString() ) );
  QCOMPARE( mCredentials->count(), dialog == 0 ? 0 : 1 );
  QVERIFY( read->isDatabase );
  DatabaseSource *readDatabase = static_cast<DatabaseSource *>( read.get() );
  QCOMPARE( readDatabase->connection, QString() );
  QCOMPARE( readDatabase->sql, database->sql );
  QCOMPARE( readDatabase->tables, database->tables );
  QCOMPARE( readDatabase->geometry, database->geometry );
  QVERIFY( ProviderSourceParser::completeConnection( *readDatabase, source ) );
  QCOMPARE( mCredentials->count(), dialog == 0 ? 0 : 2 );
  QCOMPARE( readDatabase->connection, database->connection );
  QCOMPARE( mMessages->count(), 0 );
}

void TestSaveSources::credentialsThatTheConnectionTextCannotCarryAreRefused_data()
{
  QTest::addColumn<QString>( "user" );
  QTest::addColumn<QString>( "password" );
  QTest::addColumn<bool>( "refused" );
  QTest::newRow( "at in password" ) << "kv" << "p@ss" << true;
  QTest::newRow( "slash in user" ) << "kv/x" << "pw" << true;
  QTest::newRow( "slash in password" ) << "kv" << "p/w" << false;
  QTest::newRow( "at in user" ) << "kv@amt" << "pw" << false;
}

void TestSaveSources::credentialsThatTheConnectionTextCannotCarryAreRefused()
{
  QFETCH( QString, user );
  QFETCH( QString, password );
  QFETCH( bool, refused );
  mCredentials->enqueueAccepted( user, password );
  const QString source = QStringLiteral( "dbname='geo' host=db7 port=5432 table=\"public\".\"a\" (geom)" );
  std::unique_ptr<ThemeSource> record( ProviderSourceParser::vectorSource( QStringLiteral( "postgres" ), source, QString() ) );
  QCOMPARE( record->isDatabase, !refused );
  QCOMPARE( mMessages->count(), refused ? 1 : 0 );
  if ( refused )
  {
    QCOMPARE( mMessages->last().kind, UserMessage::Critical );
    QVERIFY( !mMessages->last().text.contains( password ) );
  }
  else
  {
    QCOMPARE( static_cast<const DatabaseSource *>( record.get() )->connection, user + '/' + password + QStringLiteral( "@db7,5432/geo" ) );
  }

  // Completing a connection that was read first says the same.
  mCredentials->enqueueAccepted( user, password );
  std::unique_ptr<ThemeSource> read( ProviderSourceParser::readVectorSource( QStringLiteral( "postgres" ), source, QString() ) );
  DatabaseSource *database = static_cast<DatabaseSource *>( read.get() );
  QCOMPARE( ProviderSourceParser::completeConnection( *database, source ), !refused );
  QCOMPARE( mMessages->count(), refused ? 2 : 0 );
  QCOMPARE( database->connection.isEmpty(), refused );
}

void TestSaveSources::storedAuthenticationIsTakenOnlyWhenConfirmed_data()
{
  QTest::addColumn<bool>( "confirmed" );
  QTest::addColumn<QString>( "connection" );
  QTest::addColumn<int>( "dialogs" );
  QTest::newRow( "yes" ) << true << "gespeichert/aus dem Tresor@db7,5432/geo" << 0;
  QTest::newRow( "no asks for credentials" ) << false << "getippt/pw@db7,5432/geo" << 1;
}

void TestSaveSources::storedAuthenticationIsTakenOnlyWhenConfirmed()
{
  QFETCH( bool, confirmed );
  QgsAuthManager *authManager = QgsApplication::authManager();
  QVERIFY( authManager->setMasterPassword( QStringLiteral( "master" ), true ) );
  QgsAuthMethodConfig config( QStringLiteral( "Basic" ) );
  config.setName( QStringLiteral( "Geodaten" ) );
  config.setConfig( QStringLiteral( "username" ), QStringLiteral( "gespeichert" ) );
  config.setConfig( QStringLiteral( "password" ), QStringLiteral( "aus dem Tresor" ) );
  QVERIFY( authManager->storeAuthenticationConfig( config ) );

  mMessages->enqueueAnswer( confirmed ? QMessageBox::Yes : QMessageBox::No );
  mCredentials->enqueueAccepted( QStringLiteral( "getippt" ), QStringLiteral( "pw" ) );
  const QString source = QStringLiteral( "dbname='geo' host=db7 port=5432 authcfg=%1 table=\"public\".\"a\" (geom)" ).arg( config.id() );
  // Reading the source alone does not ask about the stored login.
  QVERIFY( std::unique_ptr<ThemeSource>( ProviderSourceParser::readVectorSource( QStringLiteral( "postgres" ), source, QString() ) )->isDatabase );
  QCOMPARE( mMessages->count(), 0 );
  std::unique_ptr<ThemeSource> record( ProviderSourceParser::vectorSource( QStringLiteral( "postgres" ), source, QString() ) );

  QCOMPARE( mMessages->count(), 1 );
  QCOMPARE( mMessages->last().kind, UserMessage::Question );
  QCOMPARE( mMessages->last().defaultButton, QMessageBox::No );
  QVERIFY( mMessages->last().text.contains( QStringLiteral( "Klartext" ) ) );
  QCOMPARE( mCredentials->count(), QTest::currentDataTag() == QLatin1String( "yes" ) ? 0 : 1 );
  QVERIFY( record->isDatabase );
  QTEST( static_cast<const DatabaseSource *>( record.get() )->connection, "connection" );
  authManager->removeAuthenticationConfig( config.id() );
}

void TestSaveSources::fileAndServiceSources_data()
{
  QTest::addColumn<QString>( "provider" );
  QTest::addColumn<bool>( "raster" );
  QTest::addColumn<QString>( "source" );
  QTest::addColumn<QString>( "kind" );
  QTest::addColumn<QString>( "dir" );
  QTest::addColumn<QString>( "file" );
  QTest::addColumn<QString>( "itemName" );

  QTest::newRow( "shape in capitals" ) << "ogr" << false << "/daten/umwelt/../planung/Punkte.SHP" << "shape" << "/daten/planung" << "Punkte.SHP" << "";
  QTest::newRow( "file name also in the directory" ) << "ogr" << false << "/daten/a.shp/a.shp" << "shape" << "/daten/a.shp" << "a.shp" << "";
  QTest::newRow( "geodatabase layer" ) << "ogr" << false << "/daten/planung.gdb|layername=strassen" << "gdb" << "/daten" << "planung.gdb" << "strassen";
  QTest::newRow( "geodatabase by layer id" ) << "ogr" << false << "/daten/planung.gdb|layerid=2" << "gdb" << "/daten" << "planung.gdb" << "";
  QTest::newRow( "personal geodatabase" ) << "ogr" << false << "/daten/alt.MDB|layername=flur" << "gdb" << "/daten" << "alt.MDB" << "flur";
  QTest::newRow( "geopackage" ) << "ogr" << false << "/daten/a.gpkg|layername=a" << "none" << "" << "" << "";
  QTest::newRow( "shape in a zip" ) << "ogr" << false << "/vsizip//daten/a.zip/a.shp" << "none" << "" << "" << "";
  QTest::newRow( "memory" ) << "memory" << false << "Point?crs=EPSG:25832" << "none" << "" << "" << "";
  QTest::newRow( "delimited text" ) << "delimitedtext" << false << "file:///daten/a.csv?xField=x&yField=y" << "none" << "" << "" << "";
  QTest::newRow( "wfs" ) << "WFS" << false << "url='http://127.0.0.1/wfs' typename='a'" << "none" << "" << "" << "";
  QTest::newRow( "service connection" ) << "postgres" << false << "service='geodaten' table=\"public\".\"a\" (geom)" << "none" << "" << "" << "";
  QTest::newRow( "geopackage raster" ) << "gdal" << true << "GPKG:/daten/a.gpkg:kacheln" << "none" << "" << "" << "";
  QTest::newRow( "missing image" ) << "gdal" << true << "/daten/nicht-da.tif" << "none" << "" << "" << "";
  QTest::newRow( "xyz tiles" ) << "wms" << true << "type=xyz&url=https://127.0.0.1/%7Bz%7D/%7Bx%7D/%7By%7D.png&zmax=19" << "none" << "" << "" << "";
  QTest::newRow( "wmts" ) << "wms" << true << "crs=EPSG:25832&format=image/png&layers=a&styles=default&tileMatrixSet=m&url=http://127.0.0.1/wmts" << "none" << "" << "" << "";
}

void TestSaveSources::fileAndServiceSources()
{
  QFETCH( QString, provider );
  QFETCH( bool, raster );
  QFETCH( QString, source );
  std::unique_ptr<ThemeSource> record( raster ? ProviderSourceParser::rasterSource( provider, source, QString() )
                                       : ProviderSourceParser::vectorSource( provider, source, QStringLiteral( "\"a\" > 1" ) ) );
  QTEST( kindOf( record.get() ), "kind" );
  QTEST( record->dir, "dir" );
  QTEST( record->file, "file" );
  if ( record->isGdb )
  {
    const GdbSource *gdb = static_cast<const GdbSource *>( record.get() );
    QTEST( gdb->itemName, "itemName" );
    QCOMPARE( gdb->itemType, gdb->itemName.isEmpty() ? QString() : QStringLiteral( "Feature-Class in File-Geodatabase" ) );
  }
  if ( record->isShape || record->isGdb )
    QCOMPARE( record->definition, QStringLiteral( "\"a\" > 1" ) );
  QCOMPARE( mCredentials->count(), 0 );
}

void TestSaveSources::wmsLayerListKeepsItsOrder()
{
  const QString source = QStringLiteral( "contextualWMSLegend=0&crs=EPSG:25832&dpiMode=7&format=image/png&layers=b&layers=a&styles=&styles="
                                         "&url=http://127.0.0.1:8080/wms?map%3D/srv/karte.map&username=u&password=geheim" );
  std::unique_ptr<ThemeSource> record( ProviderSourceParser::rasterSource( QStringLiteral( "wms" ), source, QString() ) );
  QVERIFY( record->isWms );
  const WmsSource *wms = static_cast<const WmsSource *>( record.get() );
  QCOMPARE( wms->layers, QStringLiteral( ",b,a" ) );
  QCOMPARE( wms->crs, QStringLiteral( "EPSG:25832" ) );
  QCOMPARE( wms->format, QStringLiteral( "image/png" ) );
  QCOMPARE( wms->url, QStringLiteral( "http://127.0.0.1:8080/wms?map=/srv/karte.map" ) );
  // The service's credentials are not taken into a theme.
  QCOMPARE( wms->user, QString() );
  QCOMPARE( wms->password, QString() );

  QTemporaryDir dir;
  const QString image = dir.filePath( QStringLiteral( "Luftbild.tif" ) );
  QVERIFY( SaveTest::writeGeoTiff( image, QStringLiteral( "Byte" ), QString() ) );
  std::unique_ptr<ThemeSource> imageRecord( ProviderSourceParser::rasterSource( QStringLiteral( "gdal" ), image, QString() ) );
  QVERIFY( imageRecord->isImage );
  QCOMPARE( imageRecord->dir, QFileInfo( dir.path() ).absoluteFilePath() );
  QCOMPARE( imageRecord->file, QStringLiteral( "Luftbild.tif" ) );
}

void TestSaveSources::credentialDialog()
{
  CredentialDialog dialog;
  QCOMPARE( dialog.parentWidget(), nullptr );
  QCOMPARE( dialog.windowTitle(), QString() );
  QFormLayout *layout = dialog.formLayout();
  QCOMPARE( layout->objectName(), QStringLiteral( "formLayout" ) );
  QCOMPARE( layout->spacing(), 6 );
  QCOMPARE( layout->contentsMargins(), QMargins( 11, 11, 11, 11 ) );
  QCOMPARE( layout->rowCount(), 4 );
  QCOMPARE( qobject_cast<QLabel *>( layout->itemAt( 0, QFormLayout::SpanningRole )->widget() )->text(),
            QStringLiteral( "Bitte geben Sie die Verbindungsdaten zur Datenbank ein:" ) );
  QCOMPARE( qobject_cast<QLabel *>( layout->itemAt( 1, QFormLayout::LabelRole )->widget() )->text(), QStringLiteral( "Benutzername:" ) );
  QCOMPARE( qobject_cast<QLabel *>( layout->itemAt( 2, QFormLayout::LabelRole )->widget() )->text(), QStringLiteral( "Passwort:" ) );
  QCOMPARE( dialog.userEdit()->text(), QString() );
  QCOMPARE( dialog.passwordEdit()->echoMode(), QLineEdit::Password );
  QCOMPARE( layout->itemAt( 3, QFormLayout::SpanningRole )->widget(), dialog.buttonBox() );
  QCOMPARE( dialog.buttonBox()->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel );
  QCOMPARE( dialog.buttonBox()->orientation(), Qt::Horizontal );

  dialog.userEdit()->setText( QStringLiteral( "kv" ) );
  dialog.passwordEdit()->setText( QStringLiteral( "geheim" ) );
  dialog.buttonBox()->button( QDialogButtonBox::Ok )->click();
  QCOMPARE( dialog.result(), int( QDialog::Accepted ) );
  QCOMPARE( dialog.userName(), QStringLiteral( "kv" ) );
  QCOMPARE( dialog.password(), QStringLiteral( "geheim" ) );
  dialog.buttonBox()->button( QDialogButtonBox::Cancel )->click();
  QCOMPARE( dialog.result(), int( QDialog::Rejected ) );
}

void TestSaveSources::passwordsStayOutOfTheDebugLog()
{
  mCredentials->enqueueAccepted( QStringLiteral( "kv" ), QStringLiteral( "Getippt-42" ) );
  DebugLogCapture log;
  std::unique_ptr<ThemeSource> withPassword( ProviderSourceParser::vectorSource(
      QStringLiteral( "postgres" ), QStringLiteral( "dbname='geo' host=db7 user='kv' password='Im-Text-17' table=\"public\".\"a\" (geom) sql=\"b\" = 1" ), QString() ) );
  std::unique_ptr<ThemeSource> typed( ProviderSourceParser::vectorSource( QStringLiteral( "postgres" ), POSTGRES_TABLE, QString() ) );
  std::unique_ptr<ThemeSource> wms( ProviderSourceParser::rasterSource(
      QStringLiteral( "wms" ), QStringLiteral( "crs=EPSG:25832&format=image/png&layers=a&styles=&url=http://wmsnutzer:Url-Geheim-5@127.0.0.1/wms&username=u&password=Wms-Geheim-9" ), QString() ) );
  const QString text = log.text();
  QVERIFY( static_cast<const DatabaseSource *>( withPassword.get() )->connection.contains( QStringLiteral( "Im-Text-17" ) ) );
  QVERIFY( static_cast<const DatabaseSource *>( typed.get() )->connection.contains( QStringLiteral( "Getippt-42" ) ) );
  for ( const char *secret : { "Im-Text-17", "Getippt-42", "Wms-Geheim-9", "Url-Geheim-5" } )
    QVERIFY2( !text.contains( QLatin1String( secret ) ), secret );
  // What is logged: the definition query, the connection and the tokens, the WMS parts.
  QVERIFY( text.contains( QStringLiteral( "\\\"b\\\" = 1" ) ) || text.contains( QStringLiteral( "\"b\" = 1" ) ) );
  QVERIFY( text.contains( QStringLiteral( "dbname='geo'" ) ) );
  QVERIFY( text.contains( QStringLiteral( "layers=a" ) ) );
}

KV_QGIS_TEST_MAIN( TestSaveSources )
#include "TestSaveSources.moc"
