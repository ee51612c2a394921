// The maintenance writes of theme files (department and entry renamed,
// positions written, themes removed) under faults: a full disk, a directory
// or file the user may not write, and a process killed at random points.
// Afterwards every file is byte for byte the old one or completely the new
// one (or, when removed, gone), and a failure the process lives to see is
// reported with the command's message. Old files that cannot be put back
// are named to the user in one box, shown once everything else is put back.
//
// Each change runs in a child process, so that limits, a changed user and a
// kill hit only it. A share that drops away in the middle of a commit is
// played by this program's own rename(), a file whose access rights cannot
// be set or that cannot be removed by its own chmod() and unlink().

#include "ChildProcessWrite.h"
#include "FileTransaction.h"
#include "MessageRecorder.h"
#include "ThemeDefinitionFile.h"
#include "ThemeFixture.h"
#include "ThemeXml.h"

#include "KvplusThema.h"

#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstdio>
#include <memory>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
  enum class Fault
  {
    DiskFull,
    ReadOnlyDirectory,
    ReadOnlyFile,
  };

  QByteArray fileBytes( const QString &path )
  {
    QFile file( path );
    return file.open( QIODevice::ReadOnly ) ? file.readAll() : QByteArray();
  }

  QMap<QString, QByteArray> filesOf( const QString &directory, QDir::Filters filters )
  {
    QMap<QString, QByteArray> files;
    for ( const QString &name : QDir( directory ).entryList( filters ) )
      files.insert( name, fileBytes( QDir( directory ).filePath( name ) ) );
    return files;
  }

  //! The theme files of \a directory (hidden side files left by a kill are not theme files).
  QMap<QString, QByteArray> themeFiles( const QString &directory )
  {
    return filesOf( directory, QDir::Files );
  }

  //! Every file of \a directory, the hidden side files included.
  QMap<QString, QByteArray> allFiles( const QString &directory )
  {
    return filesOf( directory, QDir::Files | QDir::Hidden );
  }

  //! The failure box of a transaction: the failure, then each file not put back with the file that holds its old content.
  struct FailureBox
  {
    QString failure;
    QStringList files;
    QStringList oldContents;
  };

  FailureBox failureBoxOf( const QString &text )
  {
    const QString fileStart = QStringLiteral( "\r\n\r\nDatei: " );
    const QString notPutBack = QStringLiteral( "\r\nDie alte Fassung der Datei konnte nicht wiederhergestellt werden, sie liegt jetzt unter:\r\n" );
    const QStringList parts = text.split( fileStart );
    FailureBox box;
    box.failure = parts.first();
    for ( int i = 1; i < parts.size(); ++i )
    {
      box.files << parts.at( i ).section( notPutBack, 0, 0 );
      box.oldContents << parts.at( i ).section( notPutBack, 1 );
    }
    return box;
  }

  /**
   * While it lives, the share of the theme files drops away as soon as a
   * rename touches \a fileName: that rename and every later one fail.
   */
  class ShareDrop
  {
    public:
      explicit ShareDrop( const QString &fileName )
      {
        sDropsAt = QFile::encodeName( QLatin1Char( '/' ) + fileName );
        sDropped = false;
      }
      ~ShareDrop()
      {
        sDropsAt.clear();
        sDropped = false;
      }

      ShareDrop( const ShareDrop & ) = delete;
      ShareDrop &operator=( const ShareDrop & ) = delete;

      //! Whether \a from may be renamed to \a to now.
      static bool allows( const char *from, const char *to )
      {
        if ( !sDropsAt.isEmpty() && ( QByteArray( from ).endsWith( sDropsAt ) || QByteArray( to ).endsWith( sDropsAt ) ) )
          sDropped = true;
        return !sDropped;
      }

    private:
      static QByteArray sDropsAt;
      static bool sDropped;
  };

  QByteArray ShareDrop::sDropsAt;
  bool ShareDrop::sDropped = false;

  /**
   * While it lives, \a call fails for the file \a fileName, under its own
   * name and under the hidden names beside it, such as its staged content.
   */
  class RefusedCall
  {
    public:
      enum Call
      {
        None,
        Chmod,
        Unlink,
      };

      RefusedCall( Call call, const QString &fileName )
      {
        sCall = call;
        sFileName = QFile::encodeName( fileName );
      }
      ~RefusedCall()
      {
        sCall = None;
        sFileName.clear();
      }

      RefusedCall( const RefusedCall & ) = delete;
      RefusedCall &operator=( const RefusedCall & ) = delete;

      static bool refuses( Call call, const char *path )
      {
        if ( call != sCall || sFileName.isEmpty() )
          return false;
        const QByteArray name = QByteArray( path ).mid( QByteArray( path ).lastIndexOf( '/' ) + 1 );
        return name == sFileName || name.startsWith( '.' + sFileName + '.' );
      }

    private:
      static Call sCall;
      static QByteArray sFileName;
  };

  RefusedCall::Call RefusedCall::sCall = RefusedCall::None;
  QByteArray RefusedCall::sFileName;

  //! Records, with each box, every file of a directory as it is while the box is open.
  class FilesAtBox : public MessageRecorder
  {
    public:
      explicit FilesAtBox( const QString &directory )
        : mDirectory( directory )
      {}

      QList<QMap<QString, QByteArray>> filesAtBoxes;

      QMessageBox::StandardButton show( UserMessage::Kind kind, QWidget *parent, const QString &title, const QString &text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton ) override
      {
        filesAtBoxes << allFiles( mDirectory );
        return MessageRecorder::show( kind, parent, title, text, buttons, defaultButton );
      }

    private:
      QString mDirectory;
  };
}

// The C library's rename, unless a share has dropped away.
extern "C" int rename( const char *from, const char *to ) noexcept
{
  using Rename = int ( * )( const char *, const char * );
  static const Rename libraryRename = reinterpret_cast<Rename>( dlsym( RTLD_NEXT, "rename" ) );
  if ( !ShareDrop::allows( from, to ) )
  {
    errno = EIO;
    return -1;
  }
  return libraryRename( from, to );
}

// The C library's chmod, unless it is refused for the file.
extern "C" int chmod( const char *path, mode_t mode ) noexcept
{
  using Chmod = int ( * )( const char *, mode_t );
  static const Chmod libraryChmod = reinterpret_cast<Chmod>( dlsym( RTLD_NEXT, "chmod" ) );
  if ( RefusedCall::refuses( RefusedCall::Chmod, path ) )
  {
    errno = EPERM;
    return -1;
  }
  return libraryChmod( path, mode );
}

// The C library's unlink, unless it is refused for the file.
extern "C" int unlink( const char *path ) noexcept
{
  using Unlink = int ( * )( const char * );
  static const Unlink libraryUnlink = reinterpret_cast<Unlink>( dlsym( RTLD_NEXT, "unlink" ) );
  if ( RefusedCall::refuses( RefusedCall::Unlink, path ) )
  {
    errno = EACCES;
    return -1;
  }
  return libraryUnlink( path );
}

class TestMaintenanceWriteFaults : public QObject
{
    Q_OBJECT

  private slots:
    void init();
    void cleanup();
    void faults_data();
    void faults();
    void killedWhileWriting_data();
    void killedWhileWriting();
    void oldFileNotPutBack_data();
    void oldFileNotPutBack();
    void oldFilesNotPutBackAfterAFailedCommit_data();
    void oldFilesNotPutBackAfterAFailedCommit();
    void newFilesNotMadeOrNotRemoved_data();
    void newFilesNotMadeOrNotRemoved();
    void replacedFilesNotGivenTheirRights_data();
    void replacedFilesNotGivenTheirRights();
    void replacedFilesKeepTheirMode_data();
    void replacedFilesKeepTheirMode();

  private:
    //! Writes the two themes of every row; \a metadataSize pads the second one.
    void writeThemes( int metadataSize );
    //! The maintenance write of \a operation on the two themes.
    bool change( const QString &operation );
    //! The save of the first theme over its files, the second theme's row numbered anew with it.
    bool saveOverFirstTheme();
    //! The failure box of \a operation for the theme XML \a path.
    QString failureText( const QString &operation, const QString &path ) const;

    std::unique_ptr<QTemporaryDir> mDir;
    std::unique_ptr<MessageRecorder> mMessages;
    QString mThemeDir;
    KvplusThema mFirst;
    KvplusThema mSecond;
};

void TestMaintenanceWriteFaults::init()
{
  mDir = std::make_unique<QTemporaryDir>();
  mMessages = std::make_unique<MessageRecorder>();
  QFile::setPermissions( mDir->path(), QFile::Permissions( 0x7755 ) );
  mThemeDir = mDir->filePath( QStringLiteral( "themen" ) );
  QVERIFY( QDir().mkpath( mThemeDir ) );
}

void TestMaintenanceWriteFaults::cleanup()
{
  QFile::setPermissions( mThemeDir, QFile::Permissions( 0x7755 ) );
  mMessages.reset();
  mDir.reset();
}

void TestMaintenanceWriteFaults::writeThemes( int metadataSize )
{
  ThemeFixture::Theme theme;
  theme.treePathText = QStringLiteral( "Umwelt\\Wasser\\Pegel" );
  theme.positionText = QStringLiteral( "2\\5" );
  theme.layers = { ThemeFixture::shapeLayer( QStringLiteral( "generic:point" ) ) };
  ThemeFixture::Theme large = theme;
  large.metadataXml = QStringLiteral( "<md_metadata>%1</md_metadata>" ).arg( QString( metadataSize, QLatin1Char( 'x' ) ) );
  mFirst = KvplusThema();
  mFirst.filePath = ThemeFixture::write( mThemeDir, QStringLiteral( "th_1.xml" ), theme );
  mFirst.positions = { 2 };
  mFirst.position = 5;
  mSecond = KvplusThema();
  mSecond.filePath = ThemeFixture::write( mThemeDir, QStringLiteral( "th_2.xml" ), large );
  mSecond.positions = { 3 };
  mSecond.position = 1;
}

bool TestMaintenanceWriteFaults::change( const QString &operation )
{
  if ( operation == QLatin1String( "save" ) )
    return saveOverFirstTheme();
  if ( operation == QLatin1String( "renameDepartment" ) )
    return ThemeDefinitionFile::renameDepartment( { &mFirst, &mSecond }, QStringLiteral( "Natur" ) );
  if ( operation == QLatin1String( "renameEntry" ) )
    return ThemeDefinitionFile::renameEntry( &mSecond, QStringLiteral( "Messstellen" ), -1 );
  if ( operation == QLatin1String( "writePositions" ) )
    return ThemeDefinitionFile::writePositions( { &mFirst, &mSecond } );
  ThemeDefinitionFile::remove( { &mFirst, &mSecond } );
  return !QFileInfo::exists( mFirst.filePath ) && !QFileInfo::exists( mSecond.filePath );
}

bool TestMaintenanceWriteFaults::saveOverFirstTheme()
{
  ThemeXml::ThemeFileBytes bytes;
  bytes.xml = QByteArray( "<LayerGroup Name=\"Messstellen\"/>" );
  bytes.sld = QByteArray( "<StyledLayerDescriptor/>" );
  FileTransaction transaction;
  ThemeXml::replaceThemeFiles( mFirst.filePath, bytes, transaction,
  { QStringLiteral( "Kartavia" ), QStringLiteral( "Fehler beim Speichern der Themendefinition:\r\n" ) + mFirst.filePath } );
  return ThemeDefinitionFile::writePositions( { &mSecond }, &transaction ) && transaction.commit();
}

QString TestMaintenanceWriteFaults::failureText( const QString &operation, const QString &path ) const
{
  QString sentence;
  if ( operation == QLatin1String( "renameDepartment" ) )
    sentence = QStringLiteral( "Fehler beim Ändern des Fachbereichnamens" );
  else
    return QString();
  return QStringLiteral( "Datei: %1\r\n%2" ).arg( path, sentence );
}

void TestMaintenanceWriteFaults::faults_data()
{
  QTest::addColumn<QString>( "operation" );
  QTest::addColumn<int>( "fault" );

  for ( const char *operation : { "renameDepartment", "renameEntry", "writePositions" } )
  {
    QTest::newRow( qPrintable( QStringLiteral( "%1, disk full" ).arg( QLatin1String( operation ) ) ) ) << operation << int( Fault::DiskFull );
    QTest::newRow( qPrintable( QStringLiteral( "%1, read-only directory" ).arg( QLatin1String( operation ) ) ) ) << operation << int( Fault::ReadOnlyDirectory );
    QTest::newRow( qPrintable( QStringLiteral( "%1, read-only file" ).arg( QLatin1String( operation ) ) ) ) << operation << int( Fault::ReadOnlyFile );
  }
  // Removing moves files aside: it needs no space, only the directory.
  QTest::newRow( "remove, read-only directory" ) << "remove" << int( Fault::ReadOnlyDirectory );
}

void TestMaintenanceWriteFaults::faults()
{
  QFETCH( QString, operation );
  QFETCH( int, fault );

  // The second theme is larger than the limit of a full disk, the first fits.
  writeThemes( 40000 );
  const Fault kind = static_cast<Fault>( fault );
  if ( kind == Fault::ReadOnlyDirectory )
    QVERIFY( QFile::setPermissions( mThemeDir, QFile::Permissions( 0x5555 ) ) );
  else
    QVERIFY( QFile::setPermissions( mThemeDir, QFile::Permissions( 0x7777 ) ) );
  for ( const QString &name : QDir( mThemeDir ).entryList( QDir::Files ) )
    QVERIFY( QFile::setPermissions( QDir( mThemeDir ).filePath( name ),
                                    kind == Fault::ReadOnlyFile ? QFile::Permissions( 0x4444 ) : QFile::Permissions( 0x6666 ) ) );
  const QMap<QString, QByteArray> before = themeFiles( mThemeDir );
  const qint64 limit = QFileInfo( mFirst.filePath ).size() + 4096;
  QVERIFY( limit < QFileInfo( mSecond.filePath ).size() );

  const ChildProcessWrite::Result result = ChildProcessWrite::run( [kind, limit] {
    return kind == Fault::DiskFull ? ChildProcessWrite::limitFileSize( limit ) : ChildProcessWrite::becomeNobody();
  }, [this, &operation] { return change( operation ); } );
  QFile::setPermissions( mThemeDir, QFile::Permissions( 0x7755 ) );

  QVERIFY( result.exited );
  QVERIFY( !result.written );
  QCOMPARE( themeFiles( mThemeDir ), before );
  // One box, naming the file that could not be changed.
  QCOMPARE( result.messages.size(), 1 );
  const QString expected = failureText( operation, mFirst.filePath );
  if ( !expected.isEmpty() && kind != Fault::DiskFull )
    QCOMPARE( result.messages.first(), expected );
  QVERIFY2( result.messages.first().startsWith( QStringLiteral( "Datei: " ) ), qPrintable( result.messages.first() ) );
}

void TestMaintenanceWriteFaults::killedWhileWriting_data()
{
  QTest::addColumn<QString>( "operation" );
  QTest::newRow( "renameDepartment" ) << "renameDepartment";
  QTest::newRow( "renameEntry" ) << "renameEntry";
  QTest::newRow( "writePositions" ) << "writePositions";
  QTest::newRow( "remove" ) << "remove";
}

void TestMaintenanceWriteFaults::killedWhileWriting()
{
  QFETCH( QString, operation );

  writeThemes( 800000 );
  const QMap<QString, QByteArray> before = themeFiles( mThemeDir );
  QElapsedTimer timer;
  timer.start();
  QVERIFY( ChildProcessWrite::run( [] { return true; }, [this, &operation] { return change( operation ); } ).written );
  const qint64 writeMicroseconds = timer.nsecsElapsed() / 1000;
  const QMap<QString, QByteArray> after = themeFiles( mThemeDir );
  QVERIFY( after != before );

  QRandomGenerator random( 3141 );
  for ( int i = 0; i < 8; ++i )
  {
    // Back to the old files, and no side files of an earlier kill.
    QDir( mThemeDir ).removeRecursively();
    QVERIFY( QDir().mkpath( mThemeDir ) );
    writeThemes( 800000 );
    QCOMPARE( themeFiles( mThemeDir ), before );

    ChildProcessWrite::killAfter( [this, &operation] { change( operation ); },
                                  random.bounded( static_cast<quint32>( writeMicroseconds * 11 / 10 + 1 ) ) );

    const QMap<QString, QByteArray> now = themeFiles( mThemeDir );
    for ( auto it = before.constBegin(); it != before.constEnd(); ++it )
    {
      const bool old = now.value( it.key() ) == it.value();
      const bool renewed = after.contains( it.key() ) ? now.value( it.key() ) == after.value( it.key() ) : !now.contains( it.key() );
      QVERIFY2( old || renewed, qPrintable( QStringLiteral( "kill %1: %2 has %3 bytes" ).arg( i ).arg( it.key() ).arg( now.value( it.key() ).size() ) ) );
    }
    QCOMPARE( now.size() <= before.size(), true );
  }
}

void TestMaintenanceWriteFaults::oldFileNotPutBack_data()
{
  QTest::addColumn<QString>( "operation" );
  QTest::addColumn<QString>( "sentence" ); // what the operation's box says after the file's name
  QTest::addColumn<QStringList>( "changed" );
  QTest::newRow( "renameDepartment" ) << "renameDepartment" << "\r\nFehler beim Ändern des Fachbereichnamens"
                                      << QStringList { "th_1.xml", "th_2.xml" };
  QTest::newRow( "remove" ) << "remove" << "" << QStringList { "th_1.sld", "th_1.xml", "th_2.sld", "th_2.xml" };
}

void TestMaintenanceWriteFaults::oldFileNotPutBack()
{
  QFETCH( QString, operation );
  QFETCH( QString, sentence );
  QFETCH( QStringList, changed );

  writeThemes( 100 );
  const QMap<QString, QByteArray> before = themeFiles( mThemeDir );
  // The directory and its files belong to the user who changes them, who can take the write right away.
  if ( geteuid() == 0 )
  {
    QVERIFY( ::chown( QFile::encodeName( mThemeDir ).constData(), 65534, 65534 ) == 0 );
    for ( const QString &name : before.keys() )
      QVERIFY( ::chown( QFile::encodeName( QDir( mThemeDir ).filePath( name ) ).constData(), 65534, 65534 ) == 0 );
  }

  const ChildProcessWrite::Result result = ChildProcessWrite::run( [] { return ChildProcessWrite::becomeNobody(); }, [this, &operation]
  {
    FileTransaction transaction;
    if ( operation == QLatin1String( "remove" ) )
      ThemeDefinitionFile::remove( { &mFirst, &mSecond }, &transaction );
    else if ( !ThemeDefinitionFile::renameDepartment( { &mFirst, &mSecond }, QStringLiteral( "Natur" ), &transaction ) )
      return false;
    if ( !transaction.commit() )
      return false;
    // A later step fails, and meanwhile the directory may no longer be changed.
    if ( !QFile::setPermissions( mThemeDir, QFile::Permissions( 0x5555 ) ) )
      return false;
    transaction.rollback();
    return true;
  } );
  QFile::setPermissions( mThemeDir, QFile::Permissions( 0x7755 ) );

  QVERIFY( result.exited );
  QVERIFY( result.written );
  // One box: the failure of the first file, then each file with the hidden file that holds its old content.
  QCOMPARE( result.messages.size(), 1 );
  const FailureBox box = failureBoxOf( result.messages.first() );
  QCOMPARE( box.failure, QStringLiteral( "Datei: " ) + mFirst.filePath + sentence );
  QStringList named;
  for ( int i = 0; i < box.files.size(); ++i )
  {
    const QString path = box.files.at( i );
    const QFileInfo backup( box.oldContents.at( i ) );
    QCOMPARE( backup.absolutePath(), QFileInfo( path ).absolutePath() );
    QVERIFY2( backup.fileName().startsWith( QLatin1Char( '.' ) ), qPrintable( backup.fileName() ) );
    QCOMPARE( fileBytes( backup.filePath() ), before.value( QFileInfo( path ).fileName() ) );
    named << QFileInfo( path ).fileName();
  }
  named.sort();
  QCOMPARE( named, changed );
}

void TestMaintenanceWriteFaults::oldFilesNotPutBackAfterAFailedCommit_data()
{
  QTest::addColumn<QString>( "operation" );
  QTest::addColumn<QString>( "droppedAt" ); // the file whose change finds the share gone
  QTest::addColumn<QString>( "title" );
  QTest::addColumn<QString>( "sentence" );
  QTest::addColumn<QStringList>( "notPutBack" );
  QTest::newRow( "renameDepartment" ) << "renameDepartment" << "th_3.xml" << "Kartavia" << "\r\nFehler beim Ändern des Fachbereichnamens"
                                      << QStringList { "th_1.xml", "th_2.xml" };
  QTest::newRow( "remove" ) << "remove" << "th_2.xml" << "Fehler beim Löschen der Themendefinition" << ""
                            << QStringList { "th_1.sld", "th_1.xml" };
}

void TestMaintenanceWriteFaults::oldFilesNotPutBackAfterAFailedCommit()
{
  QFETCH( QString, operation );
  QFETCH( QString, droppedAt );
  QFETCH( QString, sentence );
  QFETCH( QStringList, notPutBack );

  writeThemes( 100 );
  KvplusThema third;
  ThemeFixture::Theme theme;
  theme.treePathText = QStringLiteral( "Umwelt\\Pegel" );
  theme.layers = { ThemeFixture::shapeLayer( QStringLiteral( "generic:line" ) ) };
  third.filePath = ThemeFixture::write( mThemeDir, QStringLiteral( "th_3.xml" ), theme );
  const QMap<QString, QByteArray> before = themeFiles( mThemeDir );

  FilesAtBox messages( mThemeDir );
  {
    const ShareDrop drop( droppedAt );
    FileTransaction transaction;
    if ( operation == QLatin1String( "remove" ) )
      ThemeDefinitionFile::remove( { &mFirst, &mSecond, &third }, &transaction );
    else
      QVERIFY( ThemeDefinitionFile::renameDepartment( { &mFirst, &mSecond, &third }, QStringLiteral( "Natur" ), &transaction ) );
    QVERIFY( !transaction.commit() );
  }
  const QMap<QString, QByteArray> after = allFiles( mThemeDir );

  // One box, and only when all the rest is put back: QGIS may be closed while it is open.
  QCOMPARE( messages.count(), 1 );
  QCOMPARE( messages.filesAtBoxes.first(), after );
  QTEST( messages.last().title, "title" );
  const FailureBox box = failureBoxOf( messages.last().text );
  QCOMPARE( box.failure, QStringLiteral( "Datei: " ) + QDir( mThemeDir ).filePath( droppedAt ) + sentence );
  QStringList named;
  QStringList backups;
  for ( int i = 0; i < box.files.size(); ++i )
  {
    const QString name = QFileInfo( box.files.at( i ) ).fileName();
    QCOMPARE( QFileInfo( box.files.at( i ) ).absolutePath(), mThemeDir );
    const QFileInfo backup( box.oldContents.at( i ) );
    QCOMPARE( backup.absolutePath(), mThemeDir );
    QCOMPARE( after.value( backup.fileName() ), before.value( name ) );
    named << name;
    backups << backup.fileName();
  }
  named.sort();
  QCOMPARE( named, notPutBack );
  // Every other file is as it was, and the only side files left are the named ones.
  QStringList sideFiles;
  for ( auto it = after.constBegin(); it != after.constEnd(); ++it )
  {
    if ( it.key().startsWith( QLatin1Char( '.' ) ) )
      sideFiles << it.key();
    else if ( !notPutBack.contains( it.key() ) )
      QCOMPARE( it.value(), before.value( it.key() ) );
  }
  backups.sort();
  QCOMPARE( sideFiles, backups );
}

void TestMaintenanceWriteFaults::newFilesNotMadeOrNotRemoved_data()
{
  QTest::addColumn<int>( "refused" );
  QTest::addColumn<QString>( "refusedFor" );
  QTest::addColumn<QString>( "droppedAt" ); // the file whose change finds the share gone, or none
  QTest::addColumn<bool>( "committed" ); // the commit succeeds, then a later step fails
  QTest::addColumn<QString>( "failure" ); // the box's failure; %1 is the theme directory
  QTest::addColumn<QStringList>( "notRemoved" );

  const QString saveFailure = QStringLiteral( "Fehler beim Speichern der Themendefinition:\r\n%1/th_3.xml" );
  const QString positionsFailure = QStringLiteral( "Datei: %1/th_1.xml\r\nFehler beim Ändern der Positionen" );
  QTest::newRow( "rights of the new theme XML not set" ) << int( RefusedCall::Chmod ) << "th_3.xml" << "" << false << saveFailure << QStringList();
  QTest::newRow( "rights of the new theme SLD not set" ) << int( RefusedCall::Chmod ) << "th_3.sld" << "" << false << saveFailure << QStringList();
  QTest::newRow( "new theme XML not removed after a failed commit" ) << int( RefusedCall::Unlink ) << "th_3.xml" << "th_1.xml" << false
      << positionsFailure << QStringList { "th_3.xml" };
  QTest::newRow( "new theme SLD not removed after a failed commit" ) << int( RefusedCall::Unlink ) << "th_3.sld" << "th_1.xml" << false
      << positionsFailure << QStringList { "th_3.sld" };
  QTest::newRow( "new theme XML not removed after a later step failed" ) << int( RefusedCall::Unlink ) << "th_3.xml" << "" << true
      << saveFailure << QStringList { "th_3.xml" };
}

void TestMaintenanceWriteFaults::newFilesNotMadeOrNotRemoved()
{
  QFETCH( int, refused );
  QFETCH( QString, refusedFor );
  QFETCH( QString, droppedAt );
  QFETCH( bool, committed );
  QFETCH( QString, failure );
  QFETCH( QStringList, notRemoved );

  // A new theme beside two others whose rows are numbered anew, as the save of a new entry makes it.
  writeThemes( 100 );
  const QMap<QString, QByteArray> before = allFiles( mThemeDir );
  const QString newXml = QDir( mThemeDir ).filePath( QStringLiteral( "th_3.xml" ) );
  ThemeXml::ThemeFileBytes bytes;
  bytes.xml = QByteArray( "<LayerGroup Name=\"Messstellen\"/>" );
  bytes.sld = QByteArray( "<StyledLayerDescriptor/>" );
  const QMap<QString, QByteArray> newFiles { { QStringLiteral( "th_3.xml" ), bytes.xml }, { QStringLiteral( "th_3.sld" ), *bytes.sld } };
  mFirst.position = 6;
  mSecond.position = 2;

  // A umask other than the usual one: a new file left in place has the rights it gives.
  const mode_t previousUmask = ::umask( 027 );
  const auto restoreUmask = qScopeGuard( [previousUmask] { ::umask( previousUmask ); } );
  FilesAtBox messages( mThemeDir );
  {
    const RefusedCall refusal( RefusedCall::Call( refused ), refusedFor );
    std::unique_ptr<ShareDrop> drop;
    if ( !droppedAt.isEmpty() )
      drop = std::make_unique<ShareDrop>( droppedAt );
    FileTransaction transaction;
    ThemeXml::replaceThemeFiles( newXml, bytes, transaction,
    { QStringLiteral( "Kartavia" ), QStringLiteral( "Fehler beim Speichern der Themendefinition:\r\n" ) + newXml } );
    QVERIFY( ThemeDefinitionFile::writePositions( { &mFirst, &mSecond }, &transaction ) );
    QCOMPARE( transaction.commit(), committed );
    if ( committed )
      transaction.rollback();
  }
  const QMap<QString, QByteArray> after = allFiles( mThemeDir );

  // One box, shown when all the rest is put back: the failure, then each new file that stays.
  QString expected = failure.arg( mThemeDir );
  for ( const QString &name : qAsConst( notRemoved ) )
    expected += QStringLiteral( "\r\n\r\nDatei: %1\r\nDie neue Datei konnte nicht wieder entfernt werden." ).arg( QDir( mThemeDir ).filePath( name ) );
  QCOMPARE( messages.count(), 1 );
  QCOMPARE( messages.last().title, QStringLiteral( "Kartavia" ) );
  QCOMPARE( messages.last().text, expected );
  QCOMPARE( messages.filesAtBoxes.first(), after );

  // Every other file is as it was, and no side file is left.
  QMap<QString, QByteArray> left = before;
  for ( const QString &name : qAsConst( notRemoved ) )
  {
    left.insert( name, newFiles.value( name ) );
    struct stat status;
    QCOMPARE( ::stat( QFile::encodeName( QDir( mThemeDir ).filePath( name ) ).constData(), &status ), 0 );
    QCOMPARE( status.st_mode & 0777, mode_t( 0640 ) );
  }
  QCOMPARE( after, left );
}

void TestMaintenanceWriteFaults::replacedFilesNotGivenTheirRights_data()
{
  QTest::addColumn<QString>( "operation" );
  QTest::addColumn<QString>( "refusedFor" );
  QTest::addColumn<QString>( "failure" ); // the box's text; %1 is the theme directory

  const QString saveFailure = QStringLiteral( "Fehler beim Speichern der Themendefinition:\r\n%1/th_1.xml" );
  QTest::newRow( "save, rights of the replaced theme XML not set" ) << "save" << "th_1.xml" << saveFailure;
  QTest::newRow( "save, rights of the replaced theme SLD not set" ) << "save" << "th_1.sld" << saveFailure;
  QTest::newRow( "save, rights of a renumbered theme XML not set" ) << "save" << "th_2.xml"
      << "Datei: %1/th_2.xml\r\nFehler beim Ändern der Positionen";
  QTest::newRow( "renameDepartment, rights of the second theme XML not set" ) << "renameDepartment" << "th_2.xml"
      << "Datei: %1/th_2.xml\r\nFehler beim Ändern des Fachbereichnamens";
  QTest::newRow( "renameEntry, rights of the theme XML not set" ) << "renameEntry" << "th_2.xml"
      << "Datei: %1/th_2.xml\r\nFehler beim Ändern des Eintrags";
  QTest::newRow( "writePositions, rights of the first theme XML not set" ) << "writePositions" << "th_1.xml"
      << "Datei: %1/th_1.xml\r\nFehler beim Ändern der Positionen";
}

void TestMaintenanceWriteFaults::replacedFilesNotGivenTheirRights()
{
  QFETCH( QString, operation );
  QFETCH( QString, refusedFor );
  QFETCH( QString, failure );

  writeThemes( 100 );
  mFirst.position = 6;
  mSecond.position = 2;
  const QMap<QString, QByteArray> before = allFiles( mThemeDir );
  FilesAtBox messages( mThemeDir );
  {
    const RefusedCall refusal( RefusedCall::Chmod, refusedFor );
    QVERIFY( !change( operation ) );
  }
  const QMap<QString, QByteArray> after = allFiles( mThemeDir );

  // One box, shown when all the rest is put back: no file changed, none left beside them.
  QCOMPARE( messages.count(), 1 );
  QCOMPARE( messages.last().title, QStringLiteral( "Kartavia" ) );
  QCOMPARE( messages.last().text, failure.arg( mThemeDir ) );
  QCOMPARE( messages.filesAtBoxes.first(), after );
  QCOMPARE( after, before );
}

void TestMaintenanceWriteFaults::replacedFilesKeepTheirMode_data()
{
  QTest::addColumn<QString>( "operation" );
  QTest::addColumn<int>( "mode" );
  QTest::addColumn<QStringList>( "replaced" );
  QTest::newRow( "save, 0640" ) << "save" << 0640 << QStringList { "th_1.sld", "th_1.xml", "th_2.xml" };
  QTest::newRow( "save, 0604" ) << "save" << 0604 << QStringList { "th_1.sld", "th_1.xml", "th_2.xml" };
  QTest::newRow( "renameDepartment, 0640" ) << "renameDepartment" << 0640 << QStringList { "th_1.xml", "th_2.xml" };
  QTest::newRow( "renameEntry, 0604" ) << "renameEntry" << 0604 << QStringList { "th_2.xml" };
  QTest::newRow( "writePositions, 0664" ) << "writePositions" << 0664 << QStringList { "th_1.xml", "th_2.xml" };
}

void TestMaintenanceWriteFaults::replacedFilesKeepTheirMode()
{
  QFETCH( QString, operation );
  QFETCH( int, mode );
  QFETCH( QStringList, replaced );

  writeThemes( 100 );
  mFirst.position = 6;
  mSecond.position = 2;
  for ( const QString &name : QDir( mThemeDir ).entryList( QDir::Files ) )
    QCOMPARE( ::chmod( QFile::encodeName( QDir( mThemeDir ).filePath( name ) ).constData(), mode_t( mode ) ), 0 );
  const QMap<QString, QByteArray> before = allFiles( mThemeDir );

  // A umask that leaves a file made new to its owner alone: a replaced file keeps its own rights.
  const mode_t previousUmask = ::umask( 077 );
  const auto restoreUmask = qScopeGuard( [previousUmask] { ::umask( previousUmask ); } );
  QVERIFY( change( operation ) );
  QCOMPARE( mMessages->count(), 0 );

  const QMap<QString, QByteArray> after = allFiles( mThemeDir );
  QStringList changed;
  for ( auto it = after.constBegin(); it != after.constEnd(); ++it )
  {
    if ( before.value( it.key() ) != it.value() )
      changed << it.key();
    struct stat status;
    QCOMPARE( ::stat( QFile::encodeName( QDir( mThemeDir ).filePath( it.key() ) ).constData(), &status ), 0 );
    QCOMPARE( status.st_mode & 0777, mode_t( mode ) );
  }
  QCOMPARE( changed, replaced );
}

QTEST_MAIN( TestMaintenanceWriteFaults )
#include "TestMaintenanceWriteFaults.moc"
