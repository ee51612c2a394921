// Every operation of the configuration writer under faults: a full disk, a
// directory or file the user may not write, and a process killed in the
// middle of the write. Afterwards the file is byte for byte the old one or
// completely the new one, and a failure that the process lives to see is
// reported with the writer's message.
//
// Each write runs in a child process, so that limits, a changed user and a
// kill hit only it.

#include "AtomicFile.h"
#include "ChildProcessWrite.h"
#include "Config.h"
#include "ConfigTestSupport.h"
#include "MessageRecorder.h"
#include "TestWorkspace.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

#include <functional>

using namespace ConfigTestSupport;

namespace
{
  const QString sFailure = QStringLiteral( "Es ist ein Fehler beim Speichern von Informationen in der Konfigurationsdatei aufgetreten." );

  enum class Fault
  {
    None,
    DiskFull,
    ReadOnlyDirectory,
    ReadOnlyFile,
    ReadOnlyBoth,
  };

  //! The user section: many departments, so that a write takes long enough to be cut off.
  QByteArray configContent( int departmentCount )
  {
    QString departments = QStringLiteral( "<fachbereiche>" );
    for ( int i = 0; i < departmentCount; ++i )
      departments += QStringLiteral( "<fb name=\"Fachbereich %1\" export=\"False\"><StdDir>\\\\srv\\geo\\fb%1</StdDir>"
                                     "<permissions><group name=\"kvadmin\" read=\"true\" write=\"true\" rename=\"true\" delete=\"true\"/>"
                                     "</permissions></fb>" ).arg( i );
    departments += QStringLiteral( "</fachbereiche><tree><dirs><dir>\\\\srv\\geo</dir></dirs></tree>" );
    return configFile( userSection( "u", departments ) + groupsSection( { "kvadmin:%W" } ) );
  }

  Kvims testServer()
  {
    Kvims server;
    server.alias = QStringLiteral( "Karte" );
    server.name = QStringLiteral( "kvims.local" );
    return server;
  }

  //! One write of \a config, as each row makes it.
  bool write( Config &config, int op )
  {
    return config.WriteConfig( op, op == Config::RemoveFachbereich ? QStringLiteral( "Fachbereich 1" ) : QStringLiteral( "//srv/neu" ),
                               QVariant::fromValue( testServer() ) );
  }

  //! Runs one write of \a config in a child; \a prepare runs there first.
  ChildProcessWrite::Result writeInChild( Config &config, int op, const std::function<bool()> &prepare )
  {
    return ChildProcessWrite::run( prepare, [&config, op] { return write( config, op ); } );
  }

  //! The entries of the work directory other than the configuration itself.
  QStringList strayFiles( const TestWorkspace &workspace )
  {
    QStringList entries = QDir( workspace.workDir() ).entryList( QDir::Files | QDir::Hidden );
    entries.removeAll( QStringLiteral( "KVatArcGIS.cfg" ) );
    return entries;
  }

  void removeStrayFiles( const TestWorkspace &workspace )
  {
    for ( const QString &name : strayFiles( workspace ) )
      QFile::remove( QDir( workspace.workDir() ).filePath( name ) );
  }
}

class TestConfigWriteFaults : public QObject
{
    Q_OBJECT

  private slots:
    void faults_data();
    void faults();
    void killedWhileWriting_data();
    void killedWhileWriting();
    void atomicFileUnderFileSizeLimit_data();
    void atomicFileUnderFileSizeLimit();

  private:
    void addOperationRows();
};

void TestConfigWriteFaults::addOperationRows()
{
  QTest::addColumn<int>( "op" );
  QTest::addColumn<int>( "fault" );
  const QList<QPair<const char *, int>> operations {
    { "WriteFachbereiche", Config::WriteFachbereiche },
    { "AddDir", Config::AddDir },
    { "RemoveFachbereich", Config::RemoveFachbereich },
    { "AddKvims", Config::AddKvims },
  };
  const QList<QPair<const char *, Fault>> faults {
    { "disk full", Fault::DiskFull },
    { "read-only directory", Fault::ReadOnlyDirectory },
    { "read-only file", Fault::ReadOnlyFile },
    { "read-only directory and file", Fault::ReadOnlyBoth },
  };
  for ( const auto &operation : operations )
  {
    for ( const auto &fault : faults )
      QTest::newRow( qPrintable( QStringLiteral( "%1, %2" ).arg( QLatin1String( operation.first ), QLatin1String( fault.first ) ) ) )
          << operation.second << static_cast<int>( fault.second );
  }
}

void TestConfigWriteFaults::faults_data()
{
  addOperationRows();
}

void TestConfigWriteFaults::faults()
{
  QFETCH( int, op );
  QFETCH( int, fault );

  TestWorkspace workspace;
  MessageRecorder parentMessages;
  const QByteArray original = configContent( 50 );
  const auto config = readConfig( workspace, original, QStringLiteral( "u" ) );
  QCOMPARE( parentMessages.count(), 0 );
  QVERIFY( config->userSectionComplete );

  // The size of the new file, to let a full disk take the write half-way.
  const ChildProcessWrite::Result unhindered = writeInChild( *config, op, [] { return true; } );
  QVERIFY( unhindered.exited && unhindered.written );
  const QByteArray written = fileContent( workspace.configPath() );
  QVERIFY( written != original );
  workspace.writeConfig( original );

  const Fault kind = static_cast<Fault>( fault );
  const bool dirWritable = kind != Fault::ReadOnlyDirectory && kind != Fault::ReadOnlyBoth;
  const bool fileWritable = kind != Fault::ReadOnlyFile && kind != Fault::ReadOnlyBoth;
  // Readable and passable for everyone; writable as the row says.
  QFile::setPermissions( workspace.rootPath(), QFile::Permissions( 0x7755 ) );
  QFile::setPermissions( workspace.workDir(), dirWritable ? QFile::Permissions( 0x7777 ) : QFile::Permissions( 0x5555 ) );
  QFile::setPermissions( workspace.configPath(), fileWritable ? QFile::Permissions( 0x6666 ) : QFile::Permissions( 0x4444 ) );

  const qint64 limit = written.size() / 2;
  const ChildProcessWrite::Result result = writeInChild( *config, op, [kind, limit] {
    return kind == Fault::DiskFull ? ChildProcessWrite::limitFileSize( limit ) : ChildProcessWrite::becomeNobody();
  } );
  QFile::setPermissions( workspace.workDir(), QFile::Permissions( 0x7755 ) );

  QVERIFY( result.exited );
  QVERIFY( !result.written );
  QCOMPARE( result.messages, QStringList { sFailure } );
  QCOMPARE( fileContent( workspace.configPath() ), original );
  QCOMPARE( strayFiles( workspace ), QStringList() );
}

void TestConfigWriteFaults::killedWhileWriting_data()
{
  QTest::addColumn<int>( "op" );
  QTest::newRow( "WriteFachbereiche" ) << static_cast<int>( Config::WriteFachbereiche );
  QTest::newRow( "AddDir" ) << static_cast<int>( Config::AddDir );
  QTest::newRow( "RemoveFachbereich" ) << static_cast<int>( Config::RemoveFachbereich );
  QTest::newRow( "AddKvims" ) << static_cast<int>( Config::AddKvims );
}

void TestConfigWriteFaults::killedWhileWriting()
{
  QFETCH( int, op );

  TestWorkspace workspace;
  MessageRecorder parentMessages;
  const QByteArray original = configContent( 1000 );
  const auto config = readConfig( workspace, original, QStringLiteral( "u" ) );
  QVERIFY( config->userSectionComplete );

  QElapsedTimer timer;
  timer.start();
  const ChildProcessWrite::Result unhindered = writeInChild( *config, op, [] { return true; } );
  const qint64 writeMicroseconds = timer.nsecsElapsed() / 1000;
  QVERIFY( unhindered.exited && unhindered.written );
  const QByteArray written = fileContent( workspace.configPath() );
  QVERIFY( written != original );

  // Kills spread over the whole call, from reading the file to after it is
  // done, and half of them over its last fifth, where the file is written.
  int old = 0;
  int complete = 0;
  QRandomGenerator random( 4711 + op );
  for ( int i = 0; i < 8; ++i )
  {
    const quint32 from = i % 2 == 0 ? 0 : static_cast<quint32>( writeMicroseconds * 8 / 10 );
    const quint32 to = static_cast<quint32>( writeMicroseconds * 11 / 10 + 1 );
    workspace.writeConfig( original );
    removeStrayFiles( workspace );
    ChildProcessWrite::killAfter( [&config, op] { write( *config, op ); }, random.bounded( from, to ) );

    const QByteArray after = fileContent( workspace.configPath() );
    QVERIFY2( after == original || after == written,
              qPrintable( QStringLiteral( "kill %1: %2 of %3 bytes" ).arg( i ).arg( after.size() ).arg( written.size() ) ) );
    ( after == original ? old : complete ) += 1;
  }
  qDebug() << "old file" << old << "new file" << complete << "write" << writeMicroseconds << "us";
  removeStrayFiles( workspace );
}

void TestConfigWriteFaults::atomicFileUnderFileSizeLimit_data()
{
  QTest::addColumn<int>( "size" );
  QTest::addColumn<int>( "limit" );

  // Below and above the size a file device buffers before it writes.
  QTest::newRow( "small file, limit half-way" ) << 10000 << 5000;
  QTest::newRow( "large file, limit half-way" ) << 100000 << 50000;
  QTest::newRow( "limit one byte short" ) << 20000 << 19999;
  QTest::newRow( "limit exactly reached" ) << 20000 << 20000;
}

void TestConfigWriteFaults::atomicFileUnderFileSizeLimit()
{
  QFETCH( int, size );
  QFETCH( int, limit );

  QTemporaryDir dir;
  const QString path = dir.filePath( QStringLiteral( "datei" ) );
  const QByteArray old = "alter Inhalt";
  QFile file( path );
  QVERIFY( file.open( QIODevice::WriteOnly ) && file.write( old ) == old.size() );
  file.close();

  const ChildProcessWrite::Result result = ChildProcessWrite::run( [limit] { return ChildProcessWrite::limitFileSize( limit ); },
                                                                   [&path, size] { return AtomicFile::replace( path, QByteArray( size, 'x' ) ); } );
  QVERIFY( result.exited );
  const bool fits = size <= limit;
  QCOMPARE( result.written, fits );
  QCOMPARE( fileContent( path ), fits ? QByteArray( size, 'x' ) : old );
  QCOMPARE( QDir( dir.path() ).entryList( QDir::Files | QDir::Hidden ), QStringList { "datei" } );
}

QTEST_GUILESS_MAIN( TestConfigWriteFaults )
#include "TestConfigWriteFaults.moc"
