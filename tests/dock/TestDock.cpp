/*
 * Builds KV4QGisGui docks against a fresh TestWorkspace for each test and checks their fixed form,
 * the administrator and user variants, the department tree, zoom sets, two docks side by side and
 * a run without configuration. init writes two themes, one in Themen/Umwelt and one directly in
 * Themen. Each test calls writeConfiguration with its options before constructing a dock, because
 * the dock's tree and lists are checked right after construction. The MessageRecorder counts
 * messages raised during a test, and cleanup drops it along with the workspace.
 */
#include "KV4QGisGui.h"
#include "KvplusThema.h"
#include "MessageRecorder.h"
#include "Platform.h"
#include "TestWorkspace.h"
#include "ThemeFixture.h"

#include <QAction>
#include <QMenu>
#include <QTreeWidgetItem>
#include <QtTest>

#include <memory>

namespace
{
  // admin puts the current user into kvadmin, and zooms adds two zoom sets to the user's section.
  struct ConfigOptions
  {
    bool admin = false;
    bool zooms = false;
  };

  // A read-only permission block for one group, in which write, rename and delete are always
  // false.
  QString permissions( const QString &group )
  {
    return QStringLiteral( "<permissions><group name=\"%1\" read=\"true\" write=\"false\" rename=\"false\" delete=\"false\"/></permissions>" ).arg( group );
  }
}

class TestDock : public QObject
{
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void form();
    void administratorView();
    void userView();
    void treeOfConfiguredDepartments();
    void zoomSets();
    void withoutZoomSets();
    void twoDocks();
    void withoutConfiguration();

  private:
    void writeConfiguration( const ConfigOptions &options );
    QString themeDir() const { return mWorkspace->rootPath() + QStringLiteral( "/Themen" ); }

    std::unique_ptr<TestWorkspace> mWorkspace;
    std::unique_ptr<MessageRecorder> mMessages;
};

void TestDock::init()
{
  mWorkspace = std::make_unique<TestWorkspace>();
  mMessages = std::make_unique<MessageRecorder>();
  mWorkspace->createInstallation();
  mWorkspace->setUserKey( QStringLiteral( "Arbeitsplatz7" ) );

  ThemeFixture::Theme pegel;
  pegel.treePathText = QStringLiteral( "Umwelt\\Wasser\\Pegel" );
  pegel.positionText = QStringLiteral( "1\\1" );
  pegel.layers = { ThemeFixture::shapeLayer( QStringLiteral( "generic:point" ) ) };
  // ThemeFixture::write must return something non-empty. Pegel lies in the nested Umwelt directory
  // and has one point layer.
  QVERIFY( !ThemeFixture::write( themeDir() + QStringLiteral( "/Umwelt" ), QStringLiteral( "th_1.xml" ), pegel ).isEmpty() );
  ThemeFixture::Theme akte;
  akte.treePathText = QStringLiteral( "Geheim\\Akte" );
  akte.positionText = QStringLiteral( "1" );
  // Akte lies directly in Themen and has no layers. Its department, Geheim, is granted only to a
  // group the user is not in.
  QVERIFY( !ThemeFixture::write( themeDir(), QStringLiteral( "th_2.xml" ), akte ).isEmpty() );
}

// Runs after each test, so the next init starts with a new workspace and no recorded messages.
void TestDock::cleanup()
{
  mMessages.reset();
  mWorkspace.reset();
}

void TestDock::writeConfiguration( const ConfigOptions &options )
{
  const QString user = Platform::userName();
  // The directories as the configuration stores them; the nested one must not be read twice.
  QString config = QStringLiteral( "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<configuration>\n<user name=\"arbeitsplatz7\">\n<fachbereiche>\n" );
  config += QStringLiteral( "<fb name=\"Umwelt\"><StdDir>%1</StdDir>%2</fb>\n" ).arg( themeDir() + QStringLiteral( "/Umwelt" ), permissions( QStringLiteral( "leser" ) ) );
  // Geheim grants only the group andere, and the user is not a member, so it cannot be read.
  config += QStringLiteral( "<fb name=\"Geheim\"><StdDir>%1</StdDir>%2</fb>\n" ).arg( themeDir(), permissions( QStringLiteral( "andere" ) ) );
  // Two departments whose names differ only in letter case; the tree test expects both as separate
  // items.
  config += QStringLiteral( "<fb name=\"editiervorlagen\"><StdDir>%1</StdDir>%2</fb>\n" ).arg( themeDir(), permissions( QStringLiteral( "leser" ) ) );
  config += QStringLiteral( "<fb name=\"Editiervorlagen\"><StdDir>%1</StdDir>%2</fb>\n" ).arg( themeDir(), permissions( QStringLiteral( "leser" ) ) );
  config += QStringLiteral( "</fachbereiche>\n<tree><dirs><dir>%1</dir><dir>%2</dir></dirs></tree>\n" )
              .arg( themeDir() + QStringLiteral( "/Umwelt" ), themeDir() );
  // The server's host uses the reserved .invalid domain, so no name lookup for it can resolve.
  config += QStringLiteral( "<kvims alias=\"Stadtplan\" name=\"kvims.invalid\" user=\"gast\" pwd=\"gast\"/>\n" );
  if ( options.zooms )
    config += QStringLiteral( "<zooms><zoom name=\"Nord\" path=\"/z/nord.xml\"/><zoom name=\"Altstadt\" path=\"/z/alt.xml\"/></zooms>\n" );
  config += QStringLiteral( "</user>\n<groups>\n<group name=\"leser\"><user>%1</user></group>\n" ).arg( user );
  // Without admin, kvadmin still exists but holds a name other than the current user's.
  config += QStringLiteral( "<group name=\"kvadmin\"><user>%1</user></group>\n" ).arg( options.admin ? user : QStringLiteral( "jemand-anderes" ) );
  config += QStringLiteral( "</groups>\n</configuration>\n" );
  mWorkspace->writeConfig( config.toUtf8() );
}

void TestDock::form()
{
  writeConfiguration( ConfigOptions() );
  KV4QGisGui dock( nullptr, Qt::WindowFlags() );
  QCOMPARE( dock.objectName(), QStringLiteral( "KV4QGisGuiBase" ) );
  QCOMPARE( dock.windowTitle(), QStringLiteral( "Kartavia" ) );
  QCOMPARE( dock.toolTip(), QStringLiteral( "Doppelklicken Sie ein Thema, um es anzuzeigen." ) );
  QCOMPARE( dock.features(), QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable );
  QCOMPARE( dock.allowedAreas(), Qt::AllDockWidgetAreas );
  QCOMPARE( dock.tabWidget->currentIndex(), 0 );
  QCOMPARE( dock.tabWidget->tabText( 0 ), QStringLiteral( "Organisation" ) );
  QCOMPARE( dock.tabWidget->tabText( 1 ), QStringLiteral( "Betrachtungsräume" ) );
  QCOMPARE( dock.pbAddDir->toolTip(), QStringLiteral( "Verzeichnis mit Fachbereichsinformationen hinzufügen" ) );
  QCOMPARE( dock.btnShowZoom->statusTip(), QStringLiteral( "Karte auf Betrachtungsraum einstellen" ) );
  QCOMPARE( dock.pbAddKVIMS->size(), QSize( 25, 25 ) );
  QCOMPARE( dock.treeWidget->columnCount(), 1 );
  QVERIFY( dock.treeWidget->isHeaderHidden() );
  // The dock keeps 13 icons, looked up by number in the tree test.
  QCOMPARE( dock.icons.keys().size(), 13 );
  // The tree takes the height below the fixed tab widget.
  QCOMPARE( dock.verticalLayout->indexOf( dock.treeWidget ), 1 );
  QCOMPARE( dock.tabWidget->maximumHeight(), 80 );
  // kvimsConnectDialog starts out null.
  QVERIFY( dock.kvimsConnectDialog == nullptr );
}

void TestDock::administratorView()
{
  ConfigOptions options;
  options.admin = true;
  writeConfiguration( options );
  KV4QGisGui dock( nullptr, Qt::WindowFlags() );
  QVERIFY( dock.config.isKvAdmin );
  QVERIFY( !dock.pbAddDir->isHidden() );
  QVERIFY( !dock.pbAddKVIMS->isHidden() );
  QCOMPARE( dock.treeWidget->contextMenuPolicy(), Qt::CustomContextMenu );

  QVERIFY( dock.menuTop && dock.menuFachbereich && dock.menuEintrag );
  QCOMPARE( dock.menuTop->parent(), dock.treeWidget );
  QCOMPARE( dock.menuTop->actions(), QList<QAction *>( { dock.actFachbereichAnlegen } ) );
  const QList<QAction *> departmentActions = dock.menuFachbereich->actions();
  // The department menu holds new sub-entry, a separator, rename and delete, in that order.
  QCOMPARE( departmentActions.size(), 4 );
  QCOMPARE( departmentActions.at( 0 ), dock.actNeuerUntereintrag );
  QVERIFY( departmentActions.at( 1 )->isSeparator() );
  QCOMPARE( departmentActions.at( 2 ), dock.actFachbereichUmbenennen );
  QCOMPARE( departmentActions.at( 3 ), dock.actFachbereichLoeschen );
  const QList<QAction *> entryActions = dock.menuEintrag->actions();
  // The entry menu holds six actions; only those at positions 0, 2, 3 and 5 are checked by
  // identity.
  QCOMPARE( entryActions.size(), 6 );
  QCOMPARE( entryActions.at( 0 ), dock.actNeuerUntereintrag );
  QCOMPARE( entryActions.at( 2 ), dock.actEintragUmbenennen );
  QCOMPARE( entryActions.at( 3 ), dock.actEintragLoeschen );
  QCOMPARE( entryActions.at( 5 ), dock.actThemaSpeichern );

  QCOMPARE( dock.actFachbereichAnlegen->text(), QStringLiteral( "Fachbereich anlegen" ) );
  QCOMPARE( dock.actFachbereichLoeschen->text(), QStringLiteral( "Fachbereich löschen" ) );
  QCOMPARE( dock.actEintragLoeschen->text(), QStringLiteral( "Eintrag löschen" ) );
  QCOMPARE( dock.actNeuerUntereintrag->shortcut(), QKeySequence( Qt::CTRL | Qt::Key_N ) );
  QCOMPARE( dock.actEintragUmbenennen->shortcut(), QKeySequence( Qt::Key_F2 ) );
  QCOMPARE( dock.actFachbereichLoeschen->shortcut(), QKeySequence( QKeySequence::Delete ) );
  QCOMPARE( dock.actThemaSpeichern->shortcut(), QKeySequence( Qt::CTRL | Qt::Key_S ) );
}

void TestDock::userView()
{
  writeConfiguration( ConfigOptions() );
  KV4QGisGui dock( nullptr, Qt::WindowFlags() );
  QVERIFY( !dock.config.isKvAdmin );
  QVERIFY( dock.pbAddDir->isHidden() );
  QVERIFY( dock.pbAddKVIMS->isHidden() );
  QCOMPARE( dock.treeWidget->contextMenuPolicy(), Qt::DefaultContextMenu );
  // A user who is not an administrator gets neither menus nor edit actions. The pointers stay null
  // and the dock owns no QMenu at all.
  QVERIFY( !dock.menuTop && !dock.menuFachbereich && !dock.menuEintrag );
  QVERIFY( !dock.actFachbereichAnlegen && !dock.actNeuerUntereintrag && !dock.actThemaSpeichern );
  QVERIFY( dock.findChildren<QMenu *>().isEmpty() );
}

void TestDock::treeOfConfiguredDepartments()
{
  writeConfiguration( ConfigOptions() );
  KV4QGisGui dock( nullptr, Qt::WindowFlags() );
  QCOMPARE( dock.treeWidget->topLevelItemCount(), 2 );

  QTreeWidgetItem *root = dock.treeWidget->topLevelItem( 0 );
  QCOMPARE( root->text( 0 ), QStringLiteral( "Arbeitsplatz7" ) );
  // Icons are compared by cacheKey, which requires the very icon from dock.icons, not just one
  // that looks the same.
  QCOMPARE( root->icon( 0 ).cacheKey(), dock.icons.value( 3 ).cacheKey() );
  // Geheim is listed but not readable: no item, and its theme is not shown.
  QCOMPARE( root->childCount(), 3 );
  QCOMPARE( root->child( 0 )->text( 0 ), QStringLiteral( "Umwelt" ) );
  QCOMPARE( root->child( 1 )->text( 0 ), QStringLiteral( "editiervorlagen" ) );
  QCOMPARE( root->child( 2 )->text( 0 ), QStringLiteral( "Editiervorlagen" ) );
  QCOMPARE( root->child( 0 )->icon( 0 ).cacheKey(), dock.icons.value( 0 ).cacheKey() );
  // The lower-case editiervorlagen gets icon 16 while the capitalised one gets the ordinary
  // department icon 0, so the name is compared with its case.
  QCOMPARE( root->child( 1 )->icon( 0 ).cacheKey(), dock.icons.value( 16 ).cacheKey() );
  QCOMPARE( root->child( 2 )->icon( 0 ).cacheKey(), dock.icons.value( 0 ).cacheKey() );
  QCOMPARE( root->child( 0 )->data( 0, Qt::UserRole ).value<Fachbereich>().name, QStringLiteral( "Umwelt" ) );

  // The nested directory is read once only.
  QTreeWidgetItem *umwelt = root->child( 0 );
  QCOMPARE( umwelt->childCount(), 1 );
  QCOMPARE( umwelt->child( 0 )->text( 0 ), QStringLiteral( "Wasser" ) );
  QCOMPARE( umwelt->child( 0 )->childCount(), 1 );
  QTreeWidgetItem *pegel = umwelt->child( 0 )->child( 0 );
  QCOMPARE( pegel->text( 0 ), QStringLiteral( "Pegel" ) );
  QCOMPARE( pegel->icon( 0 ).cacheKey(), dock.icons.value( 5 ).cacheKey() );
  QVERIFY( pegel->data( 0, Qt::UserRole ).canConvert<KvplusThema>() );
  // Both theme files are counted exactly once, although the tree reads both Themen and
  // Themen/Umwelt, which lies inside it.
  QCOMPARE( dock.config.themeFiles.size(), 2 );

  QTreeWidgetItem *server = dock.treeWidget->topLevelItem( 1 );
  QCOMPARE( server->text( 0 ), QStringLiteral( "Stadtplan" ) );
  QCOMPARE( server->icon( 0 ).cacheKey(), dock.icons.value( 4 ).cacheKey() );
  QCOMPARE( server->data( 0, Qt::UserRole ).value<Kvims>().name, QStringLiteral( "kvims.invalid" ) );
  QCOMPARE( dock.serverItems, QList<QTreeWidgetItem *>( { server } ) );
  // The configured server has one reply pending, and building the tree raised no messages.
  QCOMPARE( dock.pendingReplies.size(), 1 );
  QCOMPARE( mMessages->count(), 0 );
}

void TestDock::zoomSets()
{
  ConfigOptions options;
  options.zooms = true;
  writeConfiguration( options );
  KV4QGisGui dock( nullptr, Qt::WindowFlags() );
  // Listed sorted by name, so Altstadt comes before Nord although the configuration names Nord
  // first. Item 0 carries no item data.
  QCOMPARE( dock.cboZooms->count(), 2 );
  QCOMPARE( dock.cboZooms->itemText( 0 ), QStringLiteral( "Altstadt" ) );
  QCOMPARE( dock.cboZooms->itemText( 1 ), QStringLiteral( "Nord" ) );
  QVERIFY( !dock.cboZooms->itemData( 0 ).isValid() );
}

void TestDock::withoutZoomSets()
{
  writeConfiguration( ConfigOptions() );
  KV4QGisGui dock( nullptr, Qt::WindowFlags() );
  QCOMPARE( dock.cboZooms->count(), 0 );
  // With no zoom sets, clicking the show button must not raise any message.
  dock.btnShowZoom->click();
  QCOMPARE( mMessages->count(), 0 );
}

// Two docks built from one configuration must each produce the full tree and theme list. For
// example, Wasser in the second dock still has one child rather than Pegel twice.
void TestDock::twoDocks()
{
  writeConfiguration( ConfigOptions() );
  KV4QGisGui first( nullptr, Qt::WindowFlags() );
  KV4QGisGui second( nullptr, Qt::WindowFlags() );
  QCOMPARE( first.treeWidget->topLevelItem( 0 )->childCount(), 3 );
  QCOMPARE( second.treeWidget->topLevelItem( 0 )->childCount(), 3 );
  QCOMPARE( second.treeWidget->topLevelItem( 0 )->child( 0 )->child( 0 )->childCount(), 1 );
  QCOMPARE( first.config.themeFiles.size(), 2 );
  QCOMPARE( second.config.themeFiles.size(), 2 );
}

void TestDock::withoutConfiguration()
{
  // No configuration file: the configuration reports it, and a dock is built all the same.
  KV4QGisGui dock( nullptr, Qt::WindowFlags() );
  QVERIFY( mMessages->count() >= 1 );
  QCOMPARE( dock.treeWidget->topLevelItemCount(), 1 );
  QCOMPARE( dock.treeWidget->topLevelItem( 0 )->childCount(), 0 );
}

// Uses a full application object, because the docks are widgets.
QTEST_MAIN( TestDock )
#include "TestDock.moc"
