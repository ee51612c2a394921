// Drives one plugin object the way QGIS does: classFactory, initGui, any
// number of triggers, the plugin's unload (at unticking and again at exit),
// then the exported unload. Built once per plugin; the expected texts come
// from the build (KV_PLUGIN_ACTION_TEXT, KV_PLUGIN_ICON, KV_PLUGIN_DOCK).

#include "MessageRecorder.h"
#include "QgisTestApp.h"
#include "TestQgisInterface.h"
#include "TestWorkspace.h"

#include <qgis.h>
#include <qgisplugin.h>

#include <QAction>
#include <QDockWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QToolBar>
#include <QtTest>

#include <memory>

#ifdef KV_ORTELKIT
#include "ortelkitGui.h"
#endif

// The plugin's own exports, linked into this test.
QGISEXTERN QgisPlugin *classFactory( QgisInterface *qgisInterfacePointer );
QGISEXTERN void unload( QgisPlugin *pluginPointer );

namespace
{
  // Texts fixed by the build for the plugin under test. pluginAction() finds the action by exact
  // text match with actionText, so an action whose text differs from KV_PLUGIN_ACTION_TEXT counts
  // as no action at all.
  const QString actionText = QStringLiteral( KV_PLUGIN_ACTION_TEXT );
  const QString iconPath = QStringLiteral( KV_PLUGIN_ICON );
  // docks() keeps only dock widgets whose objectName equals this value, so other docks in the main
  // window are ignored.
  const QString dockName = QStringLiteral( KV_PLUGIN_DOCK );
  // The title the tests pass to pluginMenuNamed; the ampersand is Qt's mnemonic marker and must
  // match the plugin's menu title exactly.
  const QString menuName = QStringLiteral( "&Morvane" );

  //! The plugin object deleted through the export, as QGIS would.
  struct PluginDeleter
  {
    // The deleter calls the exported unload rather than delete, so every reset of mPlugin ends the
    // object as QGIS does. The plugin's own unload() method is a separate step that tests call
    // themselves.
    void operator()( QgisPlugin *plugin ) const { unload( plugin ); }
  };
  using PluginPointer = std::unique_ptr<QgisPlugin, PluginDeleter>;
}

class TestPluginObject : public QObject
{
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void initGuiAddsTheAction();
    void everyTriggerOpensANewDock();
    void closingADockDeletesOnlyThatOne();
    void unloadRemovesTheActionAndKeepsTheDocks();
    void unloadBeforeInitGuiDoesNothing();
    void deletingThePluginDeletesItsAction();

  private:
    QAction *pluginAction() const;
    QList<QDockWidget *> docks() const;
    void trigger();

    std::unique_ptr<TestWorkspace> mWorkspace;
    std::unique_ptr<MessageRecorder> mMessages;
    std::unique_ptr<TestQgisInterface> mIface;
    // Declared last, so it is destroyed first and the plugin goes away while the interface it was
    // handed still exists.
    PluginPointer mPlugin;
};

// Runs before each test function, so every test starts with a fresh installation, recorder,
// interface and plugin object, and initGui not yet called.
void TestPluginObject::init()
{
  // The docks read the configuration: give them a private installation and
  // record whatever they report.
  mWorkspace = std::make_unique<TestWorkspace>();
  mWorkspace->createInstallation();
  mMessages = std::make_unique<MessageRecorder>();
  mIface = std::make_unique<TestQgisInterface>();
  mPlugin.reset( classFactory( mIface.get() ) );
  QVERIFY( mPlugin );
}

void TestPluginObject::cleanup()
{
  // Reset in reverse order of creation: the plugin passes through the exported unload while the
  // interface and the recorder are still alive.
  mPlugin.reset();
  mIface.reset();
  mMessages.reset();
  mWorkspace.reset();
}

QAction *TestPluginObject::pluginAction() const
{
  // Only the toolbar is searched, and the first action with the expected text wins. Null means
  // initGui has not run yet, or unload has already removed the action.
  const QList<QAction *> actions = mIface->toolBar()->actions();
  for ( QAction *action : actions )
  {
    if ( action->text() == actionText )
      return action;
  }
  return nullptr;
}

QList<QDockWidget *> TestPluginObject::docks() const
{
  QList<QDockWidget *> result;
  // findChildren searches every descendant of the test main window, not only docks that were added
  // through addDockWidget.
  const QList<QDockWidget *> all = mIface->testMainWindow()->findChildren<QDockWidget *>();
  for ( QDockWidget *dock : all )
  {
    if ( dock->objectName() == dockName )
      result << dock;
  }
  return result;
}

void TestPluginObject::trigger()
{
  // A failing QVERIFY here returns from trigger() only, so the calling test goes on and fails on
  // its own later checks.
  QAction *action = pluginAction();
  QVERIFY( action );
  action->trigger();
}

void TestPluginObject::initGuiAddsTheAction()
{
  // The object QGIS looks at as a QObject: no action before initGui.
  QVERIFY( dynamic_cast<QObject *>( mPlugin.get() ) );
  QVERIFY( !pluginAction() );

  mPlugin->initGui();

  QAction *action = pluginAction();
  QVERIFY( action );
  QVERIFY( !action->icon().isNull() );
  // Checks that the icon really renders at toolbar size, not just that some icon object is set.
  QVERIFY( !action->icon().pixmap( 24, 24 ).isNull() );
  QCOMPARE( action->whatsThis(), QStringLiteral( "Replace this with a short description of what the plugin does" ) );
  // The plugin object must be the action's parent; deletingThePluginDeletesItsAction relies on
  // this.
  QCOMPARE( action->parent(), dynamic_cast<QObject *>( mPlugin.get() ) );

  QMenu *menu = mIface->pluginMenuNamed( menuName );
  QVERIFY( menu );
  // The menu must hold exactly this one action and nothing else.
  QCOMPARE( menu->actions(), QList<QAction *> { action } );

  // The icon is the one the plugin announces to QGIS.
  QCOMPARE( action->icon().pixmap( 32, 32 ).toImage(), QIcon( iconPath ).pixmap( 32, 32 ).toImage() );
}

void TestPluginObject::everyTriggerOpensANewDock()
{
  mPlugin->initGui();
  trigger();
  trigger();

  const QList<QDockWidget *> opened = docks();
  QCOMPARE( opened.size(), 2 );
  QVERIFY( opened.at( 0 ) != opened.at( 1 ) );
  for ( QDockWidget *dock : opened )
  {
    QCOMPARE( dock->parentWidget(), mIface->testMainWindow() );
    QCOMPARE( mIface->testMainWindow()->dockWidgetArea( dock ), Qt::LeftDockWidgetArea );
    QVERIFY( dock->isVisibleTo( mIface->testMainWindow() ) );
    // closingADockDeletesOnlyThatOne relies on this attribute to see a closed dock disappear.
    QVERIFY( dock->testAttribute( Qt::WA_DeleteOnClose ) );
#ifdef KV_ORTELKIT
    // The address search zooms through the interface it is handed.
    QCOMPARE( qobject_cast<ortelkitGui *>( dock )->iface, mIface.get() );
#endif
  }
  // Each trigger must reach the interface's addDockWidget exactly once: two triggers give two
  // recorded calls.
  QCOMPARE( mIface->callsNamed( QStringLiteral( "addDockWidget" ) ).size(), 2 );
}

void TestPluginObject::closingADockDeletesOnlyThatOne()
{
  mPlugin->initGui();
  trigger();
  trigger();
  QCOMPARE( docks().size(), 2 );

  // A QPointer clears itself when its dock is destroyed, so the test can observe the deletion
  // without touching freed memory.
  QPointer<QDockWidget> closed = docks().at( 0 );
  QPointer<QDockWidget> kept = docks().at( 1 );
  QVERIFY( closed->close() );
  // Delete-on-close deletes later, not at once, so QTRY_VERIFY keeps the event loop running until
  // the pointer clears or the timeout passes.
  QTRY_VERIFY( !closed );
  QVERIFY( kept );
  QVERIFY( kept->isVisibleTo( mIface->testMainWindow() ) );
  QCOMPARE( docks(), QList<QDockWidget *> { kept.data() } );
}

void TestPluginObject::unloadRemovesTheActionAndKeepsTheDocks()
{
  mPlugin->initGui();
  trigger();
  QPointer<QDockWidget> dock = docks().value( 0 );
  QVERIFY( dock );
  // Held as a QPointer so that its deletion by unload() shows up as null.
  QPointer<QAction> action = pluginAction();

  mPlugin->unload();
  QVERIFY( !action );
  QVERIFY( !pluginAction() );
  QVERIFY( !mIface->pluginMenuNamed( menuName ) );
  QVERIFY( dock );
  QVERIFY( dock->isVisibleTo( mIface->testMainWindow() ) );
  QCOMPARE( mIface->callsNamed( QStringLiteral( "removePluginMenu" ) ).size(), 1 );
  QCOMPARE( mIface->callsNamed( QStringLiteral( "removeToolBarIcon" ) ).size(), 1 );

  // QGIS calls unload again at exit.
  mPlugin->unload();
  // The counts stay at one: a second unload must not remove the menu or the toolbar icon again.
  QCOMPARE( mIface->callsNamed( QStringLiteral( "removePluginMenu" ) ).size(), 1 );
  QCOMPARE( mIface->callsNamed( QStringLiteral( "removeToolBarIcon" ) ).size(), 1 );

  // The docks outlive the plugin object, too.
  mPlugin.reset();
  QVERIFY( dock );
  QVERIFY( dock->isVisibleTo( mIface->testMainWindow() ) );
}

void TestPluginObject::unloadBeforeInitGuiDoesNothing()
{
  // Before initGui there is nothing to remove, so neither removal call may reach the interface.
  mPlugin->unload();
  QVERIFY( mIface->callsNamed( QStringLiteral( "removePluginMenu" ) ).isEmpty() );
  QVERIFY( mIface->callsNamed( QStringLiteral( "removeToolBarIcon" ) ).isEmpty() );
}

void TestPluginObject::deletingThePluginDeletesItsAction()
{
  mPlugin->initGui();
  QPointer<QAction> action = pluginAction();
  QVERIFY( action );
  // The reset runs only the exported unload, never the plugin's own unload(), so the action can
  // disappear only through its parent, the plugin object.
  mPlugin.reset();
  QVERIFY( !action );
  QVERIFY( !pluginAction() );
}

KV_QGIS_TEST_MAIN( TestPluginObject )
#include "TestPluginObject.moc"
