/*
 * Checks TestQgisInterface, the QGIS interface the tests run against. Most tests build their own
 * instance, drive it through QgisInterface calls, and then check two things. The first is the
 * effect on its main window, tool bar, plugin menus, docks, layer tree view, map canvas and the
 * shared QgsProject. The second is its call log, read through calls() and callsNamed() as names
 * with their arguments turned into strings. Because the project is shared, cleanup() clears it
 * after every test. One test checks that the settings and user database lie under the temporary
 * directory.
 */
#include "QgisTestApp.h"
#include "TestQgisInterface.h"

#include <qgslayertree.h>
#include <qgslayertreemodel.h>
#include <qgslayertreeview.h>
#include <qgsmapcanvas.h>
#include <qgsproject.h>
#include <qgsvectorlayer.h>

#include <QAction>
#include <QDockWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QSignalSpy>
#include <QToolBar>

class TestQgisInterfaceDouble : public QObject
{
    Q_OBJECT

  private slots:
    void cleanup();
    void runsInPrivateProfile();
    void toolBarIconsComeAndGo();
    void pluginMenuIsSharedAndGoesWithItsLastAction();
    void dockGoesToTheRequestedArea();
    void layerTreeViewShowsProjectLayers();
    void canvasFollowsProjectCrsAndLegendFollowsCanvas();
    void activeLayerMustBeInTheTree();
    void addLayersCreatesRealLayers();
    void unimplementedFunctionsAreRecordedAndEmpty();

  private:
    static QgsVectorLayer *memoryLayer( const QString &name );
};

// A point layer in EPSG:25832 that is not added to the project; whoever adds or holds it owns it.
QgsVectorLayer *TestQgisInterfaceDouble::memoryLayer( const QString &name )
{
  return new QgsVectorLayer( QStringLiteral( "Point?crs=EPSG:25832" ), name, QStringLiteral( "memory" ) );
}

void TestQgisInterfaceDouble::cleanup()
{
  // Clearing the project deletes the layers the tests added to it, so none reaches the next test.
  QgsProject::instance()->clear();
}

void TestQgisInterfaceDouble::runsInPrivateProfile()
{
  // Each path lies under the system temporary directory, so a test run neither reads nor changes
  // the user's own QGIS profile.
  QVERIFY( QgsApplication::qgisSettingsDirPath().startsWith( QDir::tempPath() ) );
  QVERIFY( QgsApplication::qgisUserDatabaseFilePath().startsWith( QDir::tempPath() ) );
  QSettings settings;
  QVERIFY( settings.fileName().startsWith( QDir::tempPath() ) );
}

void TestQgisInterfaceDouble::toolBarIconsComeAndGo()
{
  TestQgisInterface iface;
  // The action has no parent and lives on the stack; its text is what the call log records as the
  // argument.
  QAction action( QStringLiteral( "Kartavia" ), nullptr );

  iface.addToolBarIcon( &action );
  QVERIFY( iface.toolBar()->actions().contains( &action ) );
  // The plugin tool bar and the main tool bar are one and the same object.
  QCOMPARE( iface.pluginToolBar(), iface.toolBar() );

  iface.removeToolBarIcon( &action );
  QVERIFY( !iface.toolBar()->actions().contains( &action ) );

  const QList<TestQgisInterface::Call> calls = iface.callsNamed( QStringLiteral( "addToolBarIcon" ) );
  QCOMPARE( calls.size(), 1 );
  QCOMPARE( calls.first().arguments, QStringList { QStringLiteral( "Kartavia" ) } );
}

void TestQgisInterfaceDouble::pluginMenuIsSharedAndGoesWithItsLastAction()
{
  TestQgisInterface iface;
  QAction first( QStringLiteral( "Kartavia" ), nullptr );
  QAction second( QStringLiteral( "Adresssuche" ), nullptr );
  const QString menuName = QStringLiteral( "&Morvane" );

  iface.addPluginToMenu( menuName, &first );
  iface.addPluginToMenu( menuName, &second );
  QMenu *menu = iface.pluginMenuNamed( menuName );
  QVERIFY( menu );
  QCOMPARE( menu->actions(), ( QList<QAction *> { &first, &second } ) );
  int menusNamed = 0;
  // Counts the menu bar entries carrying the menu name; the second add reuses the first menu, so
  // the count is one.
  for ( QAction *entry : iface.testMainWindow()->menuBar()->actions() )
    menusNamed += entry->text() == menuName ? 1 : 0;
  QCOMPARE( menusNamed, 1 );

  iface.removePluginMenu( menuName, &first );
  // While one action is left, the menu is still the very object found before.
  QCOMPARE( iface.pluginMenuNamed( menuName ), menu );
  QCOMPARE( menu->actions(), QList<QAction *> { &second } );

  iface.removePluginMenu( menuName, &second );
  // Removing the last action takes the whole menu away, so the lookup returns null.
  QVERIFY( !iface.pluginMenuNamed( menuName ) );

  const QList<TestQgisInterface::Call> calls = iface.callsNamed( QStringLiteral( "removePluginMenu" ) );
  QCOMPARE( calls.size(), 2 );
  // The second logged call names the menu first and then the action's text.
  QCOMPARE( calls.at( 1 ).arguments, ( QStringList { menuName, QStringLiteral( "Adresssuche" ) } ) );
}

void TestQgisInterfaceDouble::dockGoesToTheRequestedArea()
{
  TestQgisInterface iface;
  QDockWidget *dock = new QDockWidget( iface.mainWindow() );
  dock->setObjectName( QStringLiteral( "KV4QGisGui" ) );

  iface.addDockWidget( Qt::LeftDockWidgetArea, dock );
  QCOMPARE( iface.testMainWindow()->dockWidgetArea( dock ), Qt::LeftDockWidgetArea );
  // The area is logged as its integer value; Qt::LeftDockWidgetArea is 1, so the argument is "1".
  QCOMPARE( iface.callsNamed( QStringLiteral( "addDockWidget" ) ).first().arguments,
            ( QStringList { QString::number( Qt::LeftDockWidgetArea ), QStringLiteral( "KV4QGisGui" ) } ) );

  iface.removeDockWidget( dock );
  QCOMPARE( iface.testMainWindow()->dockWidgetArea( dock ), Qt::NoDockWidgetArea );
  // The dock is parented to the main window, and after its removal it is deleted here by hand.
  delete dock;
}

void TestQgisInterfaceDouble::layerTreeViewShowsProjectLayers()
{
  TestQgisInterface iface;
  QgsVectorLayer *layer = memoryLayer( QStringLiteral( "Flurstücke" ) );
  QgsProject::instance()->addMapLayer( layer );

  QgsLayerTreeView *view = iface.layerTreeView();
  QCOMPARE( view->layerTreeModel(), iface.layerTreeModel() );
  QCOMPARE( view->model()->rowCount(), 1 );
  const QModelIndex index = view->model()->index( 0, 0 );
  QCOMPARE( index.data().toString(), QStringLiteral( "Flurstücke" ) );
  QgsLayerTreeNode *node = view->index2node( index );
  QVERIFY( QgsLayerTree::isLayer( node ) );
  QCOMPARE( QgsLayerTree::toLayer( node )->layer(), layer );
  QCOMPARE( iface.mapCanvas()->layers().size(), 0 ); // the bridge updates the canvas deferred
  // QTRY_COMPARE processes events and retries until the canvas lists the layer or the default
  // timeout runs out.
  QTRY_COMPARE( iface.mapCanvas()->layers(), QList<QgsMapLayer *> { layer } );
}

void TestQgisInterfaceDouble::canvasFollowsProjectCrsAndLegendFollowsCanvas()
{
  TestQgisInterface iface;
  QgsProject::instance()->setCrs( QgsCoordinateReferenceSystem( QStringLiteral( "EPSG:25832" ) ) );
  // The project CRS reaches the canvas at once, so this check does not wait.
  QCOMPARE( iface.mapCanvas()->mapSettings().destinationCrs().authid(), QStringLiteral( "EPSG:25832" ) );

  iface.mapCanvas()->setExtent( QgsRectangle( 480000, 5600000, 484000, 5604000 ) );
  double mapUnitsPerPixel = 0;
  int dpi = 0;
  double scale = 0;
  // The legend model must report the canvas's map units per pixel, its output DPI rounded to an
  // int, and its scale.
  iface.layerTreeModel()->legendMapViewData( &mapUnitsPerPixel, &dpi, &scale );
  QCOMPARE( mapUnitsPerPixel, iface.mapCanvas()->mapUnitsPerPixel() );
  QCOMPARE( dpi, qRound( iface.mapCanvas()->mapSettings().outputDpi() ) );
  QCOMPARE( scale, iface.mapCanvas()->scale() );
}

void TestQgisInterfaceDouble::activeLayerMustBeInTheTree()
{
  TestQgisInterface iface;
  QgsVectorLayer *inTree = memoryLayer( QStringLiteral( "im Baum" ) );
  QgsProject::instance()->addMapLayer( inTree );
  // This layer is never added to the project, so the unique_ptr owns it.
  std::unique_ptr<QgsVectorLayer> outside( memoryLayer( QStringLiteral( "außerhalb" ) ) );
  QSignalSpy changed( &iface, &QgisInterface::currentLayerChanged );

  QVERIFY( !iface.activeLayer() );
  // A layer outside the layer tree and a null layer are both refused. Only the accepted call below
  // emits currentLayerChanged, so the spy sees one signal.
  QVERIFY( !iface.setActiveLayer( outside.get() ) );
  QVERIFY( !iface.setActiveLayer( nullptr ) );
  QVERIFY( iface.setActiveLayer( inTree ) );
  QCOMPARE( iface.activeLayer(), inTree );
  QCOMPARE( changed.size(), 1 );
  QCOMPARE( iface.callsNamed( QStringLiteral( "setActiveLayer" ) ).last().arguments, QStringList { QStringLiteral( "im Baum" ) } );
}

void TestQgisInterfaceDouble::addLayersCreatesRealLayers()
{
  TestQgisInterface iface;
  QgsVectorLayer *vector = iface.addVectorLayer( QStringLiteral( "LineString?crs=EPSG:4326" ), QStringLiteral( "Gewässer" ),
                           QStringLiteral( "memory" ) );
  QVERIFY( vector );
  QVERIFY( vector->isValid() );
  QCOMPARE( QgsProject::instance()->mapLayer( vector->id() ), vector );
  QVERIFY( QgsProject::instance()->layerTreeRoot()->findLayer( vector->id() ) );

  // A source that cannot be opened returns null, which leaves the project with only the first
  // layer.
  QVERIFY( !iface.addVectorLayer( QStringLiteral( "/gibt/es/nicht.shp" ), QStringLiteral( "fehlt" ), QStringLiteral( "ogr" ) ) );
  QVERIFY( !iface.addRasterLayer( QStringLiteral( "/gibt/es/nicht.tif" ) ) );
  QCOMPARE( QgsProject::instance()->count(), 1 );
}

void TestQgisInterfaceDouble::unimplementedFunctionsAreRecordedAndEmpty()
{
  TestQgisInterface iface;
  QVERIFY( !iface.messageBar() );
  QVERIFY( !iface.actionZoomIn() );
  // Functions the double does not implement return null or false but are still logged, in the
  // order they were called.
  QVERIFY( !iface.newProject( true ) );
  iface.openMessageLog();

  QStringList names;
  for ( const TestQgisInterface::Call &call : iface.calls() )
    names << call.name;
  QCOMPARE( names, ( QStringList { QStringLiteral( "messageBar" ), QStringLiteral( "actionZoomIn" ),
                                   QStringLiteral( "newProject" ), QStringLiteral( "openMessageLog" ) } ) );
  // The bool argument is logged as the text "true".
  QCOMPARE( iface.calls().at( 2 ).arguments, QStringList { QStringLiteral( "true" ) } );
  iface.clearCalls();
  QVERIFY( iface.calls().isEmpty() );
}

KV_QGIS_TEST_MAIN( TestQgisInterfaceDouble )
#include "TestQgisInterfaceDouble.moc"
