/*
 * Tests how a directory chosen in the dock becomes the form stored in the configuration, and what
 * adding one does to the tree, the configuration file and later starts. Each test row gets a fresh
 * edit workspace and message recorder. Drive X: and one UNC mount are written into the install
 * settings, and the drive cache is cleared. storedForm checks the path conversion alone.
 * addDirectory runs ThemeDirectoryCommand against a real KV4QGisGui, optionally as an unprivileged
 * user, then compares tree outlines, the written dir element and a restarted dock.
 * slotAsksForTheDirectory answers the modal file dialog that the add button opens from a timer.
 */
#include "EditTestSupport.h"
#include "KV4QGisGui.h"
#include "MessageRecorder.h"
#include "ModuleState.h"
#include "Platform.h"
#include "ThemeDirectoryCommand.h"
#include "ThemeFixture.h"

#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace EditTestSupport;

namespace
{
  // The [Drives] section maps X: to //srv/geo. The [UncMounts] section holds one entry whose local
  // path %1 is filled with sharePath() in init, so folders below the workspace's Freigabe
  // directory count as lying on //srv/freigabe.
  const QString sDriveIni = QStringLiteral( "[Drives]\nX:=//srv/geo\n\n[UncMounts]\n1\\unc=//srv/freigabe\n1\\path=%1\nsize=1\n" );

  // Builds a single theme Boden at position 3 under Umwelt\Boden; every directory written by
  // themeDirectory carries it, which is why an added directory appends Boden to the Umwelt
  // outline.
  ThemeFixture::Theme boden()
  {
    ThemeFixture::Theme theme;
    theme.treePathText = QStringLiteral( "Umwelt\\Boden" );
    theme.positionText = QStringLiteral( "3" );
    theme.name = QStringLiteral( "Boden" );
    return theme;
  }
}

class TestThemeDirectory : public QObject
{
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void storedForm_data();
    void storedForm();
    void onlyNetworkDrivesAreCached();
    void addDirectory_data();
    void addDirectory();
    void slotAsksForTheDirectory_data();
    void slotAsksForTheDirectory();

  private:
    //! A directory with one theme of Umwelt, below the workspace.
    QString themeDirectory( const QString &relative );
    // Local mount point of the share; it must match the %1 substituted into sDriveIni.
    QString sharePath() const { return mWorkspace->rootPath() + QStringLiteral( "/Freigabe" ); }

    // Recreated in init for every test row and released in cleanup, so no row sees another's
    // files.
    std::unique_ptr<EditWorkspace> mWorkspace;
    std::unique_ptr<MessageRecorder> mMessages;
};

void TestThemeDirectory::init()
{
  mWorkspace = std::make_unique<EditWorkspace>();
  mMessages = std::make_unique<MessageRecorder>();
  // Written before any dock or storedForm call of the row, so the drive and mount tables are in
  // place when paths are converted.
  mWorkspace->workspace().writeInstallSettings( mWorkspace->workspace().installDir(), sDriveIni.arg( sharePath() ) );
  // Emptied so the cache holds only what the current row resolves; onlyNetworkDrivesAreCached
  // compares the exact key list.
  sDriveUncCache.clear();
}

void TestThemeDirectory::cleanup()
{
  mMessages.reset();
  // Restores write rights before removal, so deleting the workspace does not depend on the
  // permissions a row left behind.
  if ( mWorkspace )
    makeWritableByOwner( mWorkspace->rootPath() );
  mWorkspace.reset();
}

QString TestThemeDirectory::themeDirectory( const QString &relative )
{
  const QString directory = mWorkspace->rootPath() + QLatin1Char( '/' ) + relative;
  // The theme file goes into an umwelt subfolder, but the returned path is the directory itself,
  // which is what gets added.
  ThemeFixture::write( directory + QStringLiteral( "/umwelt" ), QStringLiteral( "th_7.xml" ), boden() );
  return directory;
}

void TestThemeDirectory::storedForm_data()
{
  QTest::addColumn<QString>( "chosen" ); // %S: the share's mount point, %R: the workspace
  QTest::addColumn<QString>( "expected" ); // %H: this computer's name, %r: the workspace in lower case

  // X: is mapped, so it becomes //srv/geo, and the rest is lowercased with forward slashes:
  // X:\Daten\Themen gives //srv/geo/daten/themen.
  QTest::newRow( "mapped drive" ) << "X:\\Daten\\Themen" << "//srv/geo/daten/themen";
  QTest::newRow( "mapped drive, lower case, slashes" ) << "x:/Daten/" << "//srv/geo/daten";
  // An unmapped local drive is expressed through this computer's administrative share, the drive
  // letter becoming c$.
  QTest::newRow( "local drive: its administrative share" ) << "C:\\Themen\\Umwelt" << "//%H/c$/themen/umwelt";
  QTest::newRow( "drive root" ) << "D:\\" << "//%H/d$";
  QTest::newRow( "UNC path" ) << "\\\\SRV\\Geo\\Themen" << "//srv/geo/themen";
  QTest::newRow( "UNC path with slashes" ) << "//Srv/Geo/Themen/" << "//srv/geo/themen";
  // Recognised through the [UncMounts] entry, so the mount point prefix is replaced by
  // //srv/freigabe.
  QTest::newRow( "on a mounted share" ) << "%S/Themen/Wasser" << "//srv/freigabe/themen/wasser";
  // A local folder on no share keeps its absolute path, only lowercased.
  QTest::newRow( "local directory" ) << "%R/Themen/Umwelt" << "%r/themen/umwelt";
  QTest::newRow( "relative" ) << "Themen\\Wasser" << "themen/wasser";
  // An empty result means no stored form exists for this path.
  QTest::newRow( "share of an unknown computer" ) << "\\\\FALSE!\\C$\\Themen" << "";
}

void TestThemeDirectory::storedForm()
{
  QFETCH( QString, chosen );
  QFETCH( QString, expected );

  // Creates the folder on the share so that the mounted-share row names an existing directory.
  QDir().mkpath( sharePath() + QStringLiteral( "/Themen/Wasser" ) );
  chosen.replace( QLatin1String( "%S" ), sharePath() ).replace( QLatin1String( "%R" ), mWorkspace->rootPath() );
  // The computer name is lowercased because every expected form is all lower case.
  expected.replace( QLatin1String( "%H" ), Platform::computerName().toLower() ).replace( QLatin1String( "%r" ), mWorkspace->rootPath().toLower() );
  QCOMPARE( ThemeDirectoryCommand::storedForm( chosen ), expected );
}

void TestThemeDirectory::onlyNetworkDrivesAreCached()
{
  QCOMPARE( ThemeDirectoryCommand::storedForm( QStringLiteral( "X:\\a" ) ), QStringLiteral( "//srv/geo/a" ) );
  QCOMPARE( ThemeDirectoryCommand::storedForm( QStringLiteral( "C:\\a" ) ), QStringLiteral( "//%1/c$/a" ).arg( Platform::computerName().toLower() ) );
  // Only X:, the mapped drive, was cached; C: went to its administrative share without a cache
  // entry.
  QCOMPARE( sDriveUncCache.keys(), QStringList { QStringLiteral( "X:" ) } );

  // A drive the loader resolved before is taken from the cache.
  sDriveUncCache.insert( QStringLiteral( "Y:" ), QStringLiteral( "\\\\Cache\\Y" ) );
  // Y: is in no drive table, so //cache/y/themen can only come from the inserted entry, converted
  // to slashes and lower case.
  QCOMPARE( ThemeDirectoryCommand::storedForm( QStringLiteral( "Y:\\Themen" ) ), QStringLiteral( "//cache/y/themen" ) );
}

void TestThemeDirectory::addDirectory_data()
{
  QTest::addColumn<QString>( "chosen" ); // %R: the workspace, %S: the share's mount point, %T: the configured theme directory
  QTest::addColumn<bool>( "admin" );
  QTest::addColumn<QString>( "failure" ); // "config read-only" or empty
  QTest::addColumn<QString>( "stored" ); // the dir element written; empty: nothing is written
  QTest::addColumn<QString>( "outline" ); // of Umwelt after the reload

  // Boden comes last because the added directory's theme joins the themes that the configured
  // directory already gives.
  const QString withBoden = QStringLiteral( "Wasser[Pegel,Brunnen],Luft,Leer,Boden" );
  const QString initial = QStringLiteral( "Wasser[Pegel,Brunnen],Luft,Leer" );
  // The stored element uses lowercase backslash form, unlike storedForm's slash form.
  QTest::newRow( "local directory" ) << "%R/Weitere" << true << "" << "%r\\weitere" << withBoden;
  QTest::newRow( "directory on a share" ) << "%S/Themen" << true << "" << "\\\\srv\\freigabe\\themen" << withBoden;
  // Already listed, so addDirectory returns false and nothing is written; the closing separator
  // does not hide the duplicate.
  QTest::newRow( "listed already, closing separator" ) << "%T/" << true << "" << "" << initial;
  // A subdirectory of a listed directory is still written as its own entry, yet the outline stays
  // unchanged.
  QTest::newRow( "inside a listed directory" ) << "%T/umwelt" << true << "" << "%t\\umwelt" << initial;
  QTest::newRow( "not a directory" ) << "%R/Fehlt" << true << "" << "" << initial;
  QTest::newRow( "not an administrator" ) << "%R/Weitere" << false << "" << "" << initial;
  QTest::newRow( "configuration read-only" ) << "%R/Weitere" << true << "config read-only" << "" << initial;
}

void TestThemeDirectory::addDirectory()
{
  QFETCH( QString, chosen );
  QFETCH( bool, admin );
  QFETCH( QString, failure );
  QFETCH( QString, stored );
  QFETCH( QString, outline );

  // Both candidate directories exist in every row; only the chosen one may be added.
  themeDirectory( QStringLiteral( "Weitere" ) );
  themeDirectory( QStringLiteral( "Freigabe/Themen" ) );
  mWorkspace->writeConfig( QStringLiteral( "w" ), admin );
  const QString root = mWorkspace->rootPath();
  chosen.replace( QLatin1String( "%R" ), root ).replace( QLatin1String( "%S" ), sharePath() ).replace( QLatin1String( "%T" ), mWorkspace->themeDir() );
  QString storedText = stored;
  // Expands the placeholders in lower case, then turns every slash into a backslash, e.g. root
  // /tmp/W makes %r\weitere into \tmp\w\weitere.
  storedText.replace( QLatin1String( "%r" ), root.toLower() ).replace( QLatin1String( "%t" ), mWorkspace->themeDir().toLower() );
  storedText.replace( QLatin1Char( '/' ), QLatin1Char( '\\' ) );

  KV4QGisGui dock( nullptr, Qt::WindowFlags() );
  // Snapshot of the directory list the dock loaded at construction, compared after the call.
  const QStringList dirsBefore = dock.config.dirs;
  // For the read-only row the tree is opened for reading before the call runs as another user, so
  // the configuration can be read but not written.
  if ( !failure.isEmpty() )
    makeReadableByAll( root );
  // Hash of the whole workspace; rows that write nothing must leave it identical.
  const QByteArray before = treeHash( root );
  bool added = false;
  {
    // AsNobody is scoped to this block only, so the checks below run as the test user again.
    std::unique_ptr<AsNobody> nobody;
    if ( !failure.isEmpty() )
      nobody = std::make_unique<AsNobody>();
    added = ThemeDirectoryCommand( dock ).addDirectory( chosen );
  }

  // The command reports success exactly in the rows that expect a dir element.
  QCOMPARE( added, !stored.isEmpty() );
  // Checked on the same dock right after the call, so the tree must have been reloaded in place.
  QCOMPARE( EditTestSupport::outline( itemAt( dock.treeWidget->topLevelItem( 0 ), { QStringLiteral( "Umwelt" ) } ) ), outline );
  if ( stored.isEmpty() )
  {
    QCOMPARE( treeHash( root ), before );
    QCOMPARE( dock.config.dirs, dirsBefore );
    // Only the read-only row reports a message; refused or invalid choices stay silent.
    QCOMPARE( mMessages->count(), failure.isEmpty() ? 0 : 1 );
    return;
  }
  // On failure the whole configuration content is printed.
  QVERIFY2( QString::fromUtf8( mWorkspace->configContent() ).contains( QStringLiteral( "<dir>%1</dir>" ).arg( storedText ) ),
            mWorkspace->configContent().constData() );
  QCOMPARE( dock.config.dirs.size(), dirsBefore.size() + 1 );
  // A second dock reads the configuration anew; the same outline shows the directory was
  // persisted.
  KV4QGisGui restarted( nullptr, Qt::WindowFlags() );
  QCOMPARE( EditTestSupport::outline( itemAt( restarted.treeWidget->topLevelItem( 0 ), { QStringLiteral( "Umwelt" ) } ) ), outline );
  QVERIFY( mMessages->texts().isEmpty() );
}

void TestThemeDirectory::slotAsksForTheDirectory_data()
{
  QTest::addColumn<bool>( "accept" );
  QTest::newRow( "chosen" ) << true;
  QTest::newRow( "cancelled" ) << false;
}

void TestThemeDirectory::slotAsksForTheDirectory()
{
  QFETCH( bool, accept );

  const QString weitere = themeDirectory( QStringLiteral( "Weitere" ) );
  mWorkspace->writeConfig( QStringLiteral( "w" ) );
  KV4QGisGui dock( nullptr, Qt::WindowFlags() );
  const QByteArray before = treeHash( mWorkspace->rootPath() );

  QString lookIn;
  bool signalsBlocked = false;
  // click() blocks inside the dialog's modal loop, so this callback runs from timers in that loop
  // and records what is visible while the dialog is open.
  std::function<void()> answer = [&]()
  {
    QFileDialog *dialog = qobject_cast<QFileDialog *>( QApplication::activeModalWidget() );
    if ( !dialog )
    {
      // The dialog is not shown yet; try again in 20 ms.
      QTimer::singleShot( 20, answer );
      return;
    }
    lookIn = dialog->labelText( QFileDialog::LookIn );
    signalsBlocked = dock.treeWidget->signalsBlocked();
    if ( !accept )
    {
      dialog->reject();
      return;
    }
    dialog->setDirectory( mWorkspace->rootPath() );
    dialog->selectFile( weitere );
    // Invoked through the meta-object system so the dialog accepts the selected file as if
    // confirmed.
    QMetaObject::invokeMethod( dialog, "accept" );
  };
  // Queued before the click so it fires inside the modal loop the click starts.
  QTimer::singleShot( 0, answer );
  dock.pbAddDir->click();

  QCOMPARE( lookIn, QStringLiteral( "Wählen Sie ein Verzeichnis mit Fachbereichsinformationen aus." ) );
  // The tree's signals are blocked while the dialog is open and unblocked again afterwards, for
  // both accept and cancel.
  QVERIFY( signalsBlocked );
  QVERIFY( !dock.treeWidget->signalsBlocked() );
  if ( !accept )
  {
    // Cancelling must leave every file of the workspace untouched.
    QCOMPARE( treeHash( mWorkspace->rootPath() ), before );
    return;
  }
  // The added directory is listed in lower case.
  QVERIFY( dock.config.dirs.contains( weitere.toLower() ) );
  QVERIFY( itemAt( dock.treeWidget->topLevelItem( 0 ), { QStringLiteral( "Umwelt" ), QStringLiteral( "Boden" ) } ) );
}

QTEST_MAIN( TestThemeDirectory )
#include "TestThemeDirectory.moc"
