/*
 * Tests how stored network paths are turned into local paths and back, and how the installation
 * settings supply drive letters and mount points. StoredPath is tested directly with hand-built
 * maps from UNC prefix to local directory, and indirectly through Platform, which builds its
 * mounts from the settings that TestWorkspace writes. A single temporary tree, made once in
 * initTestCase, holds files whose on-disk case differs from the paths the rows ask for. Data rows
 * write that tree as %R, and each test replaces it with the real location after fetching the row.
 */
#include "InstallSettings.h"
#include "Platform.h"
#include "StoredPath.h"
#include "TestWorkspace.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace
{
  // Creates the parent directories first, because QFile::open does not create them, then writes
  // one byte so the file exists with content.
  void touch( const QString &path )
  {
    QDir().mkpath( QFileInfo( path ).absolutePath() );
    QFile file( path );
    if ( file.open( QIODevice::WriteOnly ) )
      file.write( "x" );
  }

  // Settings template whose %1 becomes the local directory of the first mount. The tests expect
  // the drive key k to come back as K, the mount key //SRV/Geo/ to come back as //srv/geo, and the
  // second mount, whose path is empty, to be left out of uncMounts.
  const QString sInstallIni = QStringLiteral(
                                "[Drives]\n"
                                "X:=//srv/geo\n"
                                "k=//srv/k\n"
                                "\n"
                                "[UncMounts]\n"
                                "1\\unc=//SRV/Geo/\n"
                                "1\\path=%1\n"
                                "2\\unc=//srv/leer\n"
                                "2\\path=\n"
                                "size=2\n" );
}

class TestPlatform : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void toLocal_data();
    void toLocal();
    void parseMountInfo();
    void installSettings();
    void noInstallSettings();
    void uncPathOfDrive_data();
    void uncPathOfDrive();
    void localPathUsesConfiguredMounts();
    void toUnc_data();
    void toUnc();
    void networkPathUsesConfiguredMounts();
    void shortcuts_data();
    void shortcuts();
    void namesComeFromTheSystem();

  private:
    // Shared by every test of the run; QTemporaryDir removes it when the test object is destroyed.
    QTemporaryDir mTree;
};

// Runs once before the first test; later tests only read these files or add links and files beside
// them.
void TestPlatform::initTestCase()
{
  QVERIFY( mTree.isValid() );
  touch( mTree.filePath( "mnt/geo/Themen/Wasser/th_1.xml" ) );
  touch( mTree.filePath( "mnt/sub/Daten.shp" ) );
  touch( mTree.filePath( "local/Projekt/Karte.TIF" ) );
}

void TestPlatform::toLocal_data()
{
  QTest::addColumn<QString>( "stored" );
  QTest::addColumn<QString>( "expected" ); // %R: the temporary tree

  // The stored case is ignored, but the result takes the case found on disk, for example
  // themen/wasser becomes Themen/Wasser.
  QTest::newRow( "exact" ) << "//srv/geo/Themen/Wasser/th_1.xml" << "%R/mnt/geo/Themen/Wasser/th_1.xml";
  QTest::newRow( "stored in lower case" ) << "//srv/geo/themen/wasser/th_1.xml" << "%R/mnt/geo/Themen/Wasser/th_1.xml";
  QTest::newRow( "backslashes, server in capitals" ) << "\\\\SRV\\Geo\\THEMEN\\wasser" << "%R/mnt/geo/Themen/Wasser";
  QTest::newRow( "share itself" ) << "//srv/geo" << "%R/mnt/geo";
  // Both //srv/geo and //srv/geo/sub match here; the longer prefix wins, so the rest sub/daten.shp
  // is not resolved under mnt/geo.
  QTest::newRow( "longest prefix wins" ) << "//srv/geo/sub/daten.shp" << "%R/mnt/sub/Daten.shp";
  // //srv/geo must not match //srv/geosub, because a prefix only counts when a separator follows
  // it; x does not exist and stays as written.
  QTest::newRow( "prefix ends at a separator" ) << "//srv/geosub/x" << "%R/mnt/sub/x";
  // The mount directory ends in a slash, yet the result has no doubled separator.
  QTest::newRow( "mount point with trailing slash" ) << "//srv/trail/themen" << "%R/mnt/geo/Themen";
  // Parts that exist get their disk case (Themen); from the first missing part on, the path is
  // kept as written.
  QTest::newRow( "missing part kept as written" ) << "//srv/geo/themen/Fehlt/Neu.XML" << "%R/mnt/geo/Themen/Fehlt/Neu.XML";
  // A path outside every mount is still corrected to the case on disk.
  QTest::newRow( "local path, mixed case" ) << "%R/local/projekt/karte.tif" << "%R/local/Projekt/Karte.TIF";
  QTest::newRow( "trailing separator kept" ) << "%R/LOCAL/projekt/" << "%R/local/Projekt/";
  QTest::newRow( "empty" ) << "" << "";
}

void TestPlatform::toLocal()
{
  QFETCH( QString, stored );
  QFETCH( QString, expected );

  // Keys are lower-case UNC prefixes and values are local directories, with two prefixes leading
  // to the same directory.
  QMap<QString, QString> mounts;
  mounts.insert( QStringLiteral( "//srv/geo" ), mTree.filePath( "mnt/geo" ) );
  mounts.insert( QStringLiteral( "//srv/geo/sub" ), mTree.filePath( "mnt/sub" ) );
  mounts.insert( QStringLiteral( "//srv/geosub" ), mTree.filePath( "mnt/sub" ) );
  mounts.insert( QStringLiteral( "//srv/trail" ), mTree.filePath( "mnt/geo" ) + '/' );
  const StoredPath resolver( mounts );

  // Done after QFETCH, so the rows stay independent of where the temporary tree was created.
  stored.replace( QLatin1String( "%R" ), mTree.path() );
  expected.replace( QLatin1String( "%R" ), mTree.path() );
  QCOMPARE( resolver.toLocal( stored ), expected );
}

void TestPlatform::parseMountInfo()
{
  // Text in the layout of /proc/self/mountinfo, where the source and file system type follow the
  // lone "-" field. Only the cifs and smb3 lines are expected in the result. Octal \040 escapes
  // become spaces, a root other than / is appended to the share, backslashes become slashes, keys
  // are lower case without a trailing slash, and a line with two optional fields still parses.
  const QString mountInfo = QStringLiteral(
                              "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                              "36 22 0:32 / /mnt/geo rw,relatime shared:5 - cifs //srv/Geo rw,vers=3.0\n"
                              "37 22 0:33 /Sub\\040Dir /mnt/my\\040share rw,relatime - cifs //srv/Daten\\040X/ rw\n"
                              "38 22 0:34 / /mnt/smb rw - smb3 \\\\srv\\smb rw\n"
                              "39 22 0:35 / /mnt/nfs rw - nfs srv:/export rw\n"
                              "40 22 0:36 / /mnt/opt rw shared:7 master:2 - cifs //srv/opt rw\n"
                              "broken line\n" );
  // The ext4 and nfs lines and the broken line leave no entry.
  QMap<QString, QString> expected;
  expected.insert( QStringLiteral( "//srv/geo" ), QStringLiteral( "/mnt/geo" ) );
  expected.insert( QStringLiteral( "//srv/daten x/sub dir" ), QStringLiteral( "/mnt/my share" ) );
  expected.insert( QStringLiteral( "//srv/smb" ), QStringLiteral( "/mnt/smb" ) );
  expected.insert( QStringLiteral( "//srv/opt" ), QStringLiteral( "/mnt/opt" ) );
  QCOMPARE( StoredPath::parseMountInfo( mountInfo ), expected );
}

// XDG_CONFIG_DIRS lists an empty directory before the real one, so the lookup must go on past a
// directory that lacks the file.
void TestPlatform::installSettings()
{
  TestWorkspace workspace;
  const QString empty = workspace.path( QStringLiteral( "empty-xdg/" ) );
  QDir().mkpath( empty );
  workspace.writeInstallSettings( QStringLiteral( "/opt/kv4qgis" ), sInstallIni.arg( QStringLiteral( "/mnt/geo" ) ) );
  // The first directory that has the file counts.
  qputenv( "XDG_CONFIG_DIRS", QFile::encodeName( empty + ':' + workspace.xdgConfigDir() ) );

  // Built only after the environment variable is set.
  const InstallSettings settings;
  QCOMPARE( settings.filePath(), QDir( workspace.xdgConfigDir() ).filePath( "Morvane/KV4QGIS.ini" ) );
  QCOMPARE( settings.installPath(), QStringLiteral( "/opt/kv4qgis" ) );
  QMap<QString, QString> drives;
  // The drive key is written as lower-case k in the ini and is expected back as upper-case K.
  drives.insert( QStringLiteral( "X" ), QStringLiteral( "//srv/geo" ) );
  drives.insert( QStringLiteral( "K" ), QStringLiteral( "//srv/k" ) );
  QCOMPARE( settings.drives(), drives );
  QMap<QString, QString> mounts;
  // Only the first mount survives: its key is normalised, and the second entry has an empty path.
  mounts.insert( QStringLiteral( "//srv/geo" ), QStringLiteral( "/mnt/geo" ) );
  QCOMPARE( settings.uncMounts(), mounts );
  // Both registry views give the same install path here.
  QCOMPARE( Platform::installPath( Platform::RegistryView::View64 ), QStringLiteral( "/opt/kv4qgis" ) );
  QCOMPARE( Platform::installPath( Platform::RegistryView::View32 ), QStringLiteral( "/opt/kv4qgis" ) );
}

// A workspace is created but no settings are written, so every lookup is expected to come back
// empty.
void TestPlatform::noInstallSettings()
{
  TestWorkspace workspace;
  const InstallSettings settings;
  QVERIFY( settings.filePath().isEmpty() );
  QVERIFY( settings.installPath().isEmpty() );
  QVERIFY( settings.drives().isEmpty() );
  QVERIFY( Platform::installPath( Platform::RegistryView::View64 ).isEmpty() );
  QVERIFY( Platform::uncPathOfDrive( QStringLiteral( "X" ) ).isEmpty() );
}

void TestPlatform::uncPathOfDrive_data()
{
  QTest::addColumn<QString>( "drive" );
  QTest::addColumn<QString>( "unc" );

  // A colon, lower case and surrounding blanks are all accepted for one letter; two letters or
  // none give an empty result.
  QTest::newRow( "letter" ) << "X" << "//srv/geo";
  QTest::newRow( "lower case with colon" ) << "x:" << "//srv/geo";
  QTest::newRow( "blanks" ) << " k: " << "//srv/k";
  QTest::newRow( "not mapped" ) << "Y" << "";
  QTest::newRow( "two letters" ) << "XK" << "";
  QTest::newRow( "empty" ) << "" << "";
}

void TestPlatform::uncPathOfDrive()
{
  QFETCH( QString, drive );
  QFETCH( QString, unc );

  // Each row gets its own workspace with the settings written again.
  TestWorkspace workspace;
  workspace.writeInstallSettings( QStringLiteral( "/opt/kv4qgis" ), sInstallIni.arg( QStringLiteral( "/mnt/geo" ) ) );
  QCOMPARE( Platform::uncPathOfDrive( drive ), unc );
}

void TestPlatform::localPathUsesConfiguredMounts()
{
  TestWorkspace workspace;
  workspace.writeInstallSettings( QStringLiteral( "/opt/kv4qgis" ), sInstallIni.arg( mTree.filePath( "mnt/geo" ) ) );
  QCOMPARE( Platform::localPath( QStringLiteral( "\\\\srv\\geo\\themen\\wasser\\TH_1.xml" ) ), mTree.filePath( "mnt/geo/Themen/Wasser/th_1.xml" ) );
  QCOMPARE( Platform::storedPathResolver().toLocal( QStringLiteral( "//Srv/Geo/Themen" ) ), mTree.filePath( "mnt/geo/Themen" ) );
}

void TestPlatform::toUnc_data()
{
  QTest::addColumn<QString>( "local" ); // %R: the temporary tree
  QTest::addColumn<QString>( "expected" );

  // Only the mount prefix is replaced; the case of the rest is kept as given.
  QTest::newRow( "below a mount, case kept" ) << "%R/mnt/geo/Themen/Wasser" << "//srv/geo/Themen/Wasser";
  QTest::newRow( "the mount point itself" ) << "%R/mnt/geo" << "//srv/geo";
  // Unlike toLocal, the closing separator is dropped.
  QTest::newRow( "closing separator" ) << "%R/mnt/geo/Themen/" << "//srv/geo/Themen";
  // mnt/geo/sub lies inside mnt/geo; the deeper mount point wins and gives //srv/geo-sub.
  QTest::newRow( "deepest mount point wins" ) << "%R/mnt/geo/sub/x" << "//srv/geo-sub/x";
  // mnt/geology starts with the text mnt/geo but is not below it, so no mount matches and the
  // result is empty.
  QTest::newRow( "mount point ends at a separator" ) << "%R/mnt/geology/x" << "";
  QTest::newRow( "mount point given with a closing separator" ) << "%R/mnt/trail/a" << "//srv/trail/a";
  QTest::newRow( "not on a share" ) << "%R/local/Projekt" << "";
  QTest::newRow( "empty" ) << "" << "";
}

void TestPlatform::toUnc()
{
  QFETCH( QString, local );
  QFETCH( QString, expected );

  // These mounts differ from toLocal: one mount point lies inside another.
  QMap<QString, QString> mounts;
  mounts.insert( QStringLiteral( "//srv/geo" ), mTree.filePath( "mnt/geo" ) );
  mounts.insert( QStringLiteral( "//srv/geo-sub" ), mTree.filePath( "mnt/geo/sub" ) );
  mounts.insert( QStringLiteral( "//srv/trail" ), mTree.filePath( "mnt/trail" ) + '/' );
  local.replace( QLatin1String( "%R" ), mTree.path() );
  QCOMPARE( StoredPath( mounts ).toUnc( local ), expected );
}

// Unlike toUnc, a path on no share comes back unchanged instead of empty.
void TestPlatform::networkPathUsesConfiguredMounts()
{
  TestWorkspace workspace;
  workspace.writeInstallSettings( QStringLiteral( "/opt/kv4qgis" ), sInstallIni.arg( mTree.filePath( "mnt/geo" ) ) );
  QCOMPARE( Platform::networkPath( mTree.filePath( "mnt/geo/Themen" ) ), QStringLiteral( "//srv/geo/Themen" ) );
  // Reached through a link to the share.
  QVERIFY( QFile::link( mTree.filePath( "mnt/geo/Themen" ), workspace.path( "themen-link" ) ) );
  QCOMPARE( Platform::networkPath( workspace.path( "themen-link" ) ), QStringLiteral( "//srv/geo/Themen" ) );
  QCOMPARE( Platform::networkPath( mTree.filePath( "local/Projekt" ) ), mTree.filePath( "local/Projekt" ) );
}

void TestPlatform::shortcuts_data()
{
  QTest::addColumn<QString>( "kind" );
  QTest::addColumn<bool>( "isShortcut" );
  QTest::addColumn<QString>( "target" ); // %R: the temporary tree

  // The relative link's target is expected as an absolute path, resolved against the link's own
  // directory.
  QTest::newRow( "absolute link" ) << "absolute" << true << "%R/local/Projekt";
  QTest::newRow( "relative link" ) << "relative" << true << "%R/local/Projekt";
  // A link whose target does not exist still counts as a shortcut and still reports that target.
  QTest::newRow( "link to nothing" ) << "dangling" << true << "%R/local/weg";
  QTest::newRow( "plain file" ) << "file" << false << "";
  QTest::newRow( "missing" ) << "missing" << false << "";
}

void TestPlatform::shortcuts()
{
  QFETCH( QString, kind );
  QFETCH( bool, isShortcut );
  QFETCH( QString, target );

  // The names end in .lnk, but on this platform the shortcuts are symbolic links.
  const QString path = mTree.filePath( "local/WorkDir-" + kind + ".lnk" );
  // The kind "missing" creates nothing at this path.
  if ( kind == QLatin1String( "absolute" ) )
    QVERIFY( QFile::link( mTree.filePath( "local/Projekt" ), path ) );
  else if ( kind == QLatin1String( "relative" ) )
    QVERIFY( QFile::link( QStringLiteral( "Projekt" ), path ) );
  else if ( kind == QLatin1String( "dangling" ) )
    QVERIFY( QFile::link( mTree.filePath( "local/weg" ), path ) );
  else if ( kind == QLatin1String( "file" ) )
    touch( path );

  target.replace( QLatin1String( "%R" ), mTree.path() );
  QCOMPARE( Platform::isShortcut( path ), isShortcut );
  QCOMPARE( Platform::shortcutTarget( path ), target );
}

// The user name must not come from USER or LOGNAME. The variables are restored before QCOMPARE,
// because a failing QCOMPARE returns at once and would leave them changed for later tests.
void TestPlatform::namesComeFromTheSystem()
{
  const QString user = Platform::userName();
  QVERIFY( !user.isEmpty() );
  const QByteArray oldUser = qgetenv( "USER" );
  const QByteArray oldLogName = qgetenv( "LOGNAME" );
  qputenv( "USER", "jemand-anderes" );
  qputenv( "LOGNAME", "jemand-anderes" );
  const QString underOtherEnvironment = Platform::userName();
  qputenv( "USER", oldUser );
  qputenv( "LOGNAME", oldLogName );
  QCOMPARE( underOtherEnvironment, user );

  const QString computer = Platform::computerName();
  QVERIFY( !computer.isEmpty() );
  // The computer name is the bare host name without a domain part.
  QVERIFY( !computer.contains( '.' ) );
}

// Starts a QCoreApplication, since none of these tests need a GUI.
QTEST_GUILESS_MAIN( TestPlatform )
#include "TestPlatform.moc"
