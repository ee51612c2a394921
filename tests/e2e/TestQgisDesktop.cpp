// Starts the real QGIS desktop under Xvfb with both plugins enabled against a
// fresh demo workspace, lets qgis_desktop_checks.py check them from inside
// QGIS and asserts on its findings, on a clean exit and on bounded time.
// The workspace's address database lives in the cluster of KV_TEST_PG*, or
// in a cluster of the test's own when they are not given.

#include "PgTestDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

#include <signal.h>

namespace
{
  // Bounds the whole QGIS run including its checks; when it expires, runQgis ends the process
  // group and qgisExitsCleanly reports the timeout. The other two are the default limit for
  // runScript and the limit for starting a cluster of the test's own.
  constexpr int QGIS_TIMEOUT_MS = 150000;
  constexpr int SCRIPT_TIMEOUT_MS = 30000;
  constexpr int CLUSTER_TIMEOUT_MS = 90000;
}

// initTestCase does all the work once: it prepares the database, workspace and profile, starts the
// stub and runs QGIS. The test slots then only assert on the stored outcome (mTimedOut,
// mExitStatus, mExitCode, mResult), so they depend on initTestCase having filled it.
class TestQgisDesktop : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void qgisExitsCleanly();
    void findingsAreComplete();
    void checks_data();
    void checks();

  private:
    // Runs the named script from KV_SCRIPTS_DIR with bash and merged output. Returns true only if
    // it finished within the limit with a normal exit and code 0; output receives what it printed
    // either way.
    bool runScript( const QString &script, const QStringList &arguments, QString &output,
                    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
                    int timeoutMs = SCRIPT_TIMEOUT_MS );
    void prepareAddressDatabase();
    void startKvimsStub();
    void runQgis();
    void stopProcessGroup( QProcess &process );

    // Temporary directory that holds the workspace, the QGIS profile, the findings, the log and
    // any cluster of the test's own.
    QString mDir;
    QString mWorkspace;
    QString mResultPath;
    QString mLogPath;
    //! KV_DEMO_PG* for the workspace scripts, empty without a database.
    QProcessEnvironment mDemoEnvironment = QProcessEnvironment::systemEnvironment();
    //! "1" when the address database is ready, else why not.
    QString mAddresses;
    // Empty until prepareAddressDatabase has a cluster to use. Without an own cluster,
    // cleanupTestCase drops just this database.
    QString mAddressDatabase;
    // Set when the test started its own cluster under mDir; cleanupTestCase then stops the whole
    // cluster instead of dropping the database.
    QString mOwnCluster;
    //! The KVIMS stub process and the server ("127.0.0.1:<port>") it serves.
    QProcess mKvimsStub;
    QString mKvimsServer;
    // True from the directory's creation until runQgis sees a clean run; cleanup sets it again for
    // any failed test function.
    bool mKeepDir = false;
    bool mTimedOut = false;
    QProcess::ExitStatus mExitStatus = QProcess::NormalExit;
    int mExitCode = -1;
    QJsonObject mResult;
};

// A missing program skips the test locally but fails it in CI.
void TestQgisDesktop::initTestCase()
{
  for ( const QString &program : { QStringLiteral( "qgis" ), QStringLiteral( "xvfb-run" ), QStringLiteral( "setsid" ) } )
  {
    if ( QStandardPaths::findExecutable( program ).isEmpty() )
    {
      if ( PgTestDatabase::inCi() )
        QFAIL( qPrintable( program + QStringLiteral( " fehlt (scripts/install-packages.sh)" ) ) );
      QSKIP( qPrintable( program + QStringLiteral( " fehlt" ) ) );
    }
  }

  // Lower-case name: the configuration reader lowers theme directories.
  mDir = QDir::temp().filePath( QStringLiteral( "kv-e2e-%1-%2" )
                                .arg( QCoreApplication::applicationPid() )
                                .arg( QRandomGenerator::global()->generate(), 0, 36 ) );
  // The directory name carries the process id and a random 32-bit number written in base 36, so
  // parallel runs do not collide.
  QVERIFY( QDir().mkpath( mDir ) );
  mKeepDir = true; // until QGIS has run as it should
  mWorkspace = QDir( mDir ).filePath( QStringLiteral( "demo" ) );
  mResultPath = QDir( mDir ).filePath( QStringLiteral( "findings.json" ) );
  mLogPath = QDir( mDir ).filePath( QStringLiteral( "qgis.log" ) );

  // A QFAIL inside the helper returns only from the helper, so this check is what stops
  // initTestCase.
  prepareAddressDatabase();
  if ( QTest::currentTestFailed() )
    return;

  QString output;
  // The workspace script gets the KV_DEMO_PG* environment so it can reach the address database;
  // the profile script gets the default environment.
  QVERIFY2( runScript( QStringLiteral( "create-demo-workspace.sh" ), { mWorkspace }, output, mDemoEnvironment ), qPrintable( output ) );
  QVERIFY2( runScript( QStringLiteral( "create-qgis-profile.sh" ),
  { QDir( mDir ).filePath( QStringLiteral( "qgis" ) ), QStringLiteral( KV_E2E_KV4QGIS ), QStringLiteral( KV_E2E_ORTELKIT ) },
  output ), qPrintable( output ) );

  // The stub must run before QGIS, because runQgis hands its address on as KV_E2E_KVIMS.
  startKvimsStub();
  runQgis();
}

void TestQgisDesktop::startKvimsStub()
{
  mKvimsStub.start( QStringLiteral( KV_E2E_KVIMS_STUB ), QStringList() );
  QVERIFY2( mKvimsStub.waitForStarted(), qPrintable( mKvimsStub.errorString() ) );
  QVERIFY( QTest::qWaitFor( [this] { return mKvimsStub.canReadLine(); }, 10000 ) );
  mKvimsServer = QString::fromUtf8( mKvimsStub.readLine() ).trimmed();
  QVERIFY2( mKvimsServer.startsWith( QLatin1String( "127.0.0.1:" ) ), qPrintable( mKvimsServer ) );
}

void TestQgisDesktop::cleanup()
{
  if ( QTest::currentTestFailed() )
    mKeepDir = true;
}

void TestQgisDesktop::cleanupTestCase()
{
  // The stub ends when its input closes.
  mKvimsStub.closeWriteChannel();
  // Gives the stub 5 s to notice its closed input before killing it.
  if ( mKvimsStub.state() != QProcess::NotRunning && !mKvimsStub.waitForFinished( 5000 ) )
    mKvimsStub.kill();
  QString output;
  // An own cluster is stopped as a whole and takes the database with it; in a shared cluster only
  // the test's database is dropped.
  if ( !mOwnCluster.isEmpty() )
    runScript( QStringLiteral( "pg-cluster.sh" ), { QStringLiteral( "stop" ), mOwnCluster }, output );
  else if ( !mAddressDatabase.isEmpty() )
    runScript( QStringLiteral( "create-demo-addresses.sh" ), { QStringLiteral( "--drop" ), mAddressDatabase }, output, mDemoEnvironment );
  // mDir stays empty when initTestCase skipped before creating it.
  if ( mDir.isEmpty() )
    return;
  if ( mKeepDir )
    qInfo( "Protokoll und Befunde bleiben in %s", qPrintable( mDir ) );
  else
    QDir( mDir ).removeRecursively();
}

bool TestQgisDesktop::runScript( const QString &script, const QStringList &arguments, QString &output,
                                 const QProcessEnvironment &environment, int timeoutMs )
{
  QProcess process;
  process.setProcessEnvironment( environment );
  process.setProcessChannelMode( QProcess::MergedChannels );
  process.start( QStringLiteral( "bash" ), QStringList { QStringLiteral( KV_SCRIPTS_DIR "/" ) + script } + arguments );
  const bool finished = process.waitForFinished( timeoutMs );
  // Killing on timeout keeps the script from outliving the QProcess; readAll still returns what it
  // printed so far.
  if ( !finished )
    process.kill();
  output = QString::fromLocal8Bit( process.readAll() );
  return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Leaves mAddresses as "1" when the database is ready, or else as the reason it is not. QGIS
// receives this as KV_E2E_ADDRESSES. Only a cluster that fails to start in CI fails the test.
void TestQgisDesktop::prepareAddressDatabase()
{
  if ( !QFile::exists( QStringLiteral( KV_SCRIPTS_DIR "/generate-address-db.py" ) ) )
  {
    mAddresses = QStringLiteral( "scripts/generate-address-db.py fehlt" );
    return;
  }

  QString output;
  QString host = PgTestDatabase::host();
  QString port = PgTestDatabase::port();
  QString user = PgTestDatabase::user();
  QString password = PgTestDatabase::password();
  // An empty host means KV_TEST_PG* were not given, so a cluster is started under mDir/pg.
  if ( host.isEmpty() )
  {
    const QString cluster = QDir( mDir ).filePath( QStringLiteral( "pg" ) );
    if ( !runScript( QStringLiteral( "pg-cluster.sh" ), { QStringLiteral( "start" ), cluster }, output,
                     QProcessEnvironment::systemEnvironment(), CLUSTER_TIMEOUT_MS ) )
    {
      // Stops whatever part of the cluster did start; the outcome of the stop is ignored.
      runScript( QStringLiteral( "pg-cluster.sh" ), { QStringLiteral( "stop" ), cluster }, output );
      if ( PgTestDatabase::inCi() )
        QFAIL( qPrintable( QStringLiteral( "PostgreSQL-Cluster startet nicht: " ) + output ) );
      mAddresses = QStringLiteral( "kein PostgreSQL (KV_TEST_PG* fehlen, pg-cluster.sh: %1)" ).arg( output.trimmed() );
      return;
    }
    // Set before the env file is read, so cleanupTestCase stops the cluster even if reading fails.
    mOwnCluster = cluster;
    QFile env( QDir( cluster ).filePath( QStringLiteral( "env" ) ) );
    QVERIFY( env.open( QIODevice::ReadOnly | QIODevice::Text ) );
    QMap<QString, QString> values;
    // Each line, such as "export KV_TEST_PGPASSWORD=a=b", loses its export prefix and splits at
    // the first '=', giving the key KV_TEST_PGPASSWORD and the value "a=b".
    for ( const QString &line : QString::fromUtf8( env.readAll() ).split( QLatin1Char( '\n' ), Qt::SkipEmptyParts ) )
    {
      const QString assignment = line.trimmed().remove( QRegularExpression( QStringLiteral( "^export\\s+" ) ) );
      values.insert( assignment.section( QLatin1Char( '=' ), 0, 0 ), assignment.section( QLatin1Char( '=' ), 1 ) );
    }
    host = values.value( QStringLiteral( "KV_TEST_PGHOST" ) );
    port = values.value( QStringLiteral( "KV_TEST_PGPORT" ) );
    user = values.value( QStringLiteral( "KV_TEST_PGUSER" ) );
    password = values.value( QStringLiteral( "KV_TEST_PGPASSWORD" ) );
  }

  // A database of its own: other tests share the cluster of KV_TEST_PG*.
  mAddressDatabase = QStringLiteral( "kv_e2e_%1" ).arg( QFileInfo( mDir ).fileName().mid( 7 ).replace( QLatin1Char( '-' ), QLatin1Char( '_' ) ) );
  // mid(7) drops "kv-e2e-" and dashes become underscores, so the directory "kv-e2e-4242-abc" gives
  // the database "kv_e2e_4242_abc". An empty port or user falls back to 5432 or postgres.
  mDemoEnvironment.insert( QStringLiteral( "KV_DEMO_PGHOST" ), host );
  mDemoEnvironment.insert( QStringLiteral( "KV_DEMO_PGPORT" ), port.isEmpty() ? QStringLiteral( "5432" ) : port );
  mDemoEnvironment.insert( QStringLiteral( "KV_DEMO_PGUSER" ), user.isEmpty() ? QStringLiteral( "postgres" ) : user );
  mDemoEnvironment.insert( QStringLiteral( "KV_DEMO_PGPASSWORD" ), password );
  mDemoEnvironment.insert( QStringLiteral( "KV_DEMO_PGDATABASE" ), mAddressDatabase );
  QVERIFY2( runScript( QStringLiteral( "create-demo-addresses.sh" ), { mAddressDatabase }, output, mDemoEnvironment ),
            qPrintable( output ) );
  // Reached only after create-demo-addresses.sh succeeded.
  mAddresses = QStringLiteral( "1" );
}

void TestQgisDesktop::runQgis()
{
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Removed so that QGIS uses the X server that xvfb-run provides rather than any platform set in
  // the test's environment.
  environment.remove( QStringLiteral( "QT_QPA_PLATFORM" ) );
  // The demo configuration is keyed by computer and user name.
  environment.remove( QStringLiteral( "KVPLUSUSER" ) );
  environment.insert( QStringLiteral( "XDG_CONFIG_DIRS" ), QDir( mWorkspace ).filePath( QStringLiteral( "xdg" ) ) );
  environment.insert( QStringLiteral( "KV_E2E_WORKSPACE" ), mWorkspace );
  environment.insert( QStringLiteral( "KV_E2E_RESULT" ), mResultPath );
  environment.insert( QStringLiteral( "KV_E2E_SOURCES" ), QStringLiteral( KV_E2E_SOURCES ) );
  environment.insert( QStringLiteral( "KV_E2E_ADDRESSES" ), mAddresses );
  environment.insert( QStringLiteral( "KV_E2E_KVIMS" ), mKvimsServer );

  QProcess qgis;
  qgis.setProcessEnvironment( environment );
  qgis.setProcessChannelMode( QProcess::MergedChannels );
  qgis.setStandardOutputFile( mLogPath );
  // -a lets xvfb-run pick a free display; -s passes the screen geometry to the X server.
  QStringList arguments { QStringLiteral( "xvfb-run" ), QStringLiteral( "-a" ), QStringLiteral( "-s" ),
                          QStringLiteral( "-screen 0 1280x1024x24" ) };
  const QString preload = QStringLiteral( KV_E2E_PRELOAD );
  // Going through env applies LD_PRELOAD to qgis only, not to xvfb-run or its X server.
  if ( !preload.isEmpty() )
    arguments << QStringLiteral( "env" ) << QStringLiteral( "LD_PRELOAD=" ) + preload;
  // --code makes QGIS run the checks script once it has started; that script writes mResultPath.
  arguments << QStringLiteral( "qgis" ) << QStringLiteral( "--profiles-path" ) << QDir( mDir ).filePath( QStringLiteral( "qgis" ) )
            << QStringLiteral( "--nologo" ) << QStringLiteral( "--noversioncheck" )
            << QStringLiteral( "--code" ) << QStringLiteral( KV_E2E_CHECKS );
  // A session of its own, so that a hang can be ended with Xvfb and all.
  qgis.start( QStringLiteral( "setsid" ), arguments );
  QVERIFY2( qgis.waitForStarted(), qPrintable( qgis.errorString() ) );

  // A hang past the limit is ended through the whole process group, which also ends the X server.
  if ( !qgis.waitForFinished( QGIS_TIMEOUT_MS ) )
  {
    mTimedOut = true;
    stopProcessGroup( qgis );
  }
  // After a forced stop these usually read as a crash, but qgisExitsCleanly reports the timeout
  // first.
  mExitStatus = qgis.exitStatus();
  mExitCode = qgis.exitCode();

  // A missing or unreadable findings file leaves mResult empty, which findingsAreComplete reports.
  QFile result( mResultPath );
  if ( result.open( QIODevice::ReadOnly ) )
    mResult = QJsonDocument::fromJson( result.readAll() ).object();
  mKeepDir = mTimedOut || mExitStatus != QProcess::NormalExit || mExitCode != 0
             || !mResult.value( QStringLiteral( "complete" ) ).toBool();
}

// A negative pid signals the whole process group of that id. setsid made it the group of the
// process started here. SIGTERM comes first with 5 s to end, then SIGKILL with another 5 s.
void TestQgisDesktop::stopProcessGroup( QProcess &process )
{
  const pid_t group = static_cast<pid_t>( process.processId() );
  // processId() is 0 when the process is not running, and signalling group 0 would hit the test's
  // own group.
  if ( group <= 0 )
    return;
  ::kill( -group, SIGTERM );
  if ( !process.waitForFinished( 5000 ) )
  {
    ::kill( -group, SIGKILL );
    process.waitForFinished( 5000 );
  }
}

void TestQgisDesktop::qgisExitsCleanly()
{
  // The checks run from the most specific cause to the least, so a timeout or signal is not
  // reported as a plain non-zero code.
  QVERIFY2( !mTimedOut, qPrintable( QStringLiteral( "QGIS hat sich nach %1 s nicht beendet; Protokoll: %2" )
                                    .arg( QGIS_TIMEOUT_MS / 1000 ).arg( mLogPath ) ) );
  QVERIFY2( mExitStatus == QProcess::NormalExit, qPrintable( QStringLiteral( "QGIS ist abgestürzt; Protokoll: " ) + mLogPath ) );
  // xvfb-run hands on QGIS's status, 128 + n for the signal n.
  QVERIFY2( mExitCode <= 128, qPrintable( QStringLiteral( "QGIS ist mit Signal %1 abgestürzt; Protokoll: %2" )
                                          .arg( mExitCode - 128 ).arg( mLogPath ) ) );
  QVERIFY2( mExitCode == 0, qPrintable( QStringLiteral( "QGIS endete mit %1; Protokoll: %2" ).arg( mExitCode ).arg( mLogPath ) ) );
}

void TestQgisDesktop::findingsAreComplete()
{
  // An empty object means the file was missing, unreadable or not a JSON object.
  QVERIFY2( !mResult.isEmpty(), qPrintable( QStringLiteral( "keine Befunde in " ) + mResultPath ) );
  QVERIFY2( mResult.value( QStringLiteral( "complete" ) ).toBool(),
            qPrintable( mResult.value( QStringLiteral( "error" ) ).toString() ) );
  QVERIFY( !mResult.value( QStringLiteral( "checks" ) ).toArray().isEmpty() );
  // The findings must come from a QGIS 3.22 series.
  QVERIFY( mResult.value( QStringLiteral( "qgisVersion" ) ).toString().startsWith( QLatin1String( "3.22" ) ) );
}

// One row per check, named by the check. With no checks, a single failing row makes checks() fail
// instead of running no rows at all.
void TestQgisDesktop::checks_data()
{
  QTest::addColumn<bool>( "passed" );
  QTest::addColumn<bool>( "skipped" );
  QTest::addColumn<QString>( "message" );
  const QJsonArray checks = mResult.value( QStringLiteral( "checks" ) ).toArray();
  if ( checks.isEmpty() )
    QTest::newRow( "keine Befunde" ) << false << false << QStringLiteral( "QGIS hat keine Prüfung ausgeführt" );
  for ( const QJsonValue &value : checks )
  {
    const QJsonObject check = value.toObject();
    QTest::newRow( qPrintable( check.value( QStringLiteral( "name" ) ).toString() ) )
        << check.value( QStringLiteral( "passed" ) ).toBool() << check.value( QStringLiteral( "skipped" ) ).toBool()
        << check.value( QStringLiteral( "message" ) ).toString();
  }
}

void TestQgisDesktop::checks()
{
  QFETCH( bool, passed );
  QFETCH( bool, skipped );
  QFETCH( QString, message );
  // A check of a feature that is not built yet says so.
  if ( skipped )
    QSKIP( qPrintable( message ) );
  QVERIFY2( passed, qPrintable( message ) );
}

QTEST_GUILESS_MAIN( TestQgisDesktop )
#include "TestQgisDesktop.moc"
