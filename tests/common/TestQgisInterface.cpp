/*
 * Gives plugin tests a QGIS desktop of their own: a main window with a plugin toolbar and a menu
 * bar, a layer tree view over the project's root tree, and a map canvas fed from that tree by a
 * bridge. Each QgisInterface method here first records its call through recordCall(), with its
 * arguments turned to text by callArgumentText(). It then works on these widgets and on
 * QgsProject::instance(). testMainWindow() and pluginMenuNamed() reach the same widgets without
 * recording, so a test's own checks stay out of the recorded calls.
 */
#include "TestQgisInterface.h"

#include <qgslayertree.h>
#include <qgslayertreemapcanvasbridge.h>
#include <qgslayertreemodel.h>
#include <qgslayertreeview.h>
#include <qgsmapcanvas.h>
#include <qgsproject.h>
#include <qgsrasterlayer.h>
#include <qgsvectorlayer.h>

#include <QAction>
#include <QDockWidget>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QToolBar>

#include <cmath>

TestQgisInterface::TestQgisInterface()
  : mMainWindow( std::make_unique<QMainWindow>() )
{
  mMainWindow->setObjectName( QStringLiteral( "QgisApp" ) );
  mMainWindow->resize( 1000, 700 );

  mToolBar = mMainWindow->addToolBar( QStringLiteral( "Plugins" ) );
  mToolBar->setObjectName( QStringLiteral( "mPluginToolBar" ) );

  // Canvas and layer tree share the central widget so that the dock areas
  // hold only what the code under test puts there.
  QSplitter *splitter = new QSplitter( mMainWindow.get() );
  mLayerTreeView = new QgsLayerTreeView( splitter );
  mLayerTreeView->setObjectName( QStringLiteral( "theLayerTreeView" ) );
  // The model works on the project's root tree itself, so layers put in that tree show up in the
  // view; the flags allow reordering, renaming, visibility changes and legends shown as a tree.
  mLayerTreeModel = new QgsLayerTreeModel( QgsProject::instance()->layerTreeRoot(), mLayerTreeView );
  mLayerTreeModel->setFlag( QgsLayerTreeModel::AllowNodeReorder );
  mLayerTreeModel->setFlag( QgsLayerTreeModel::AllowNodeRename );
  mLayerTreeModel->setFlag( QgsLayerTreeModel::AllowNodeChangeVisibility );
  mLayerTreeModel->setFlag( QgsLayerTreeModel::ShowLegendAsTree );
  mLayerTreeView->setModel( mLayerTreeModel );

  mCanvas = new QgsMapCanvas( splitter );
  mCanvas->setObjectName( QStringLiteral( "theMapCanvas" ) );
  // The bridge sets the canvas's layers from the tree as the tree changes.
  mCanvasBridge = new QgsLayerTreeMapCanvasBridge( QgsProject::instance()->layerTreeRoot(), mCanvas, mMainWindow.get() );

  splitter->addWidget( mLayerTreeView );
  splitter->addWidget( mCanvas );
  mMainWindow->setCentralWidget( splitter );

  // Changes of the view's current layer are passed on as the interface's own signal.
  connect( mLayerTreeView, &QgsLayerTreeView::currentLayerChanged, this, &QgisInterface::currentLayerChanged );
  // As in QGIS: the canvas follows the project's CRS, and the legend learns
  // the canvas's scale whenever the canvas's extent changes.
  connect( QgsProject::instance(), &QgsProject::crsChanged, mCanvas, [this] { mCanvas->setDestinationCrs( QgsProject::instance()->crs() ); } );
  connect( mCanvas, &QgsMapCanvas::extentsChanged, mLayerTreeModel, [this]
  {
    // The dpi is rounded to a whole number, so 95.6 becomes 96.
    mLayerTreeModel->setLegendMapViewData( mCanvas->mapUnitsPerPixel(),
                                           static_cast<int>( std::round( mCanvas->mapSettings().outputDpi() ) ), mCanvas->scale() );
  } );
}

TestQgisInterface::~TestQgisInterface()
{
  // The bridge and the view watch the project's tree; they go before the window.
  delete mCanvasBridge;
  // The window then deletes the splitter with the view, model and canvas, and also the toolbar and
  // the menus.
  mMainWindow.reset();
}

QMainWindow *TestQgisInterface::testMainWindow() const
{
  return mMainWindow.get();
}

QMenu *TestQgisInterface::pluginMenuNamed( const QString &name ) const
{
  // Only the top-level menus of the menu bar are searched, by exact title; the first match wins.
  const QList<QAction *> actions = mMainWindow->menuBar()->actions();
  for ( QAction *action : actions )
  {
    if ( action->menu() && action->menu()->title() == name )
      return action->menu();
  }
  return nullptr;
}

QWidget *TestQgisInterface::mainWindow()
{
  recordCall( QStringLiteral( "mainWindow" ), {} );
  return mMainWindow.get();
}

QgsMapCanvas *TestQgisInterface::mapCanvas()
{
  recordCall( QStringLiteral( "mapCanvas" ), {} );
  return mCanvas;
}

QList<QgsMapCanvas *> TestQgisInterface::mapCanvases()
{
  recordCall( QStringLiteral( "mapCanvases" ), {} );
  // Always a list holding the one canvas.
  return { mCanvas };
}

QgsLayerTreeView *TestQgisInterface::layerTreeView()
{
  recordCall( QStringLiteral( "layerTreeView" ), {} );
  return mLayerTreeView;
}

QgsLayerTreeMapCanvasBridge *TestQgisInterface::layerTreeCanvasBridge()
{
  recordCall( QStringLiteral( "layerTreeCanvasBridge" ), {} );
  return mCanvasBridge;
}

QgsLayerTreeRegistryBridge::InsertionPoint TestQgisInterface::layerTreeInsertionPoint()
{
  recordCall( QStringLiteral( "layerTreeInsertionPoint" ), {} );
  // Index 0 of the root, so layers placed at this point go to the top of the tree.
  return QgsLayerTreeRegistryBridge::InsertionPoint( QgsProject::instance()->layerTreeRoot(), 0 );
}

QgsMapLayer *TestQgisInterface::activeLayer()
{
  recordCall( QStringLiteral( "activeLayer" ), {} );
  // Null when the view has no current layer.
  return mLayerTreeView->currentLayer();
}

bool TestQgisInterface::setActiveLayer( QgsMapLayer *layer )
{
  recordCall( QStringLiteral( "setActiveLayer" ), { callArgumentText( layer ) } );
  // As in QGIS: only a layer of the layer tree can become the active one.
  if ( !layer || !QgsProject::instance()->layerTreeRoot()->findLayer( layer->id() ) )
    return false;
  mLayerTreeView->setCurrentLayer( layer );
  return true;
}

QToolBar *TestQgisInterface::pluginToolBar()
{
  recordCall( QStringLiteral( "pluginToolBar" ), {} );
  return mToolBar;
}

int TestQgisInterface::addToolBarIcon( QAction *action )
{
  recordCall( QStringLiteral( "addToolBarIcon" ), { callArgumentText( action ) } );
  mToolBar->addAction( action );
  // The action is added at the end of the toolbar, and 0 is returned in every case.
  return 0;
}

void TestQgisInterface::removeToolBarIcon( QAction *action )
{
  recordCall( QStringLiteral( "removeToolBarIcon" ), { callArgumentText( action ) } );
  // The action is only taken off the toolbar, not deleted.
  mToolBar->removeAction( action );
}

void TestQgisInterface::addPluginToMenu( const QString &name, QAction *action )
{
  recordCall( QStringLiteral( "addPluginToMenu" ), { callArgumentText( name ), callArgumentText( action ) } );
  QMenu *menu = pluginMenuNamed( name );
  if ( !menu )
    menu = mMainWindow->menuBar()->addMenu( name );
  menu->addAction( action );
}

void TestQgisInterface::removePluginMenu( const QString &name, QAction *action )
{
  recordCall( QStringLiteral( "removePluginMenu" ), { callArgumentText( name ), callArgumentText( action ) } );
  QMenu *menu = pluginMenuNamed( name );
  if ( !menu )
    return;
  menu->removeAction( action );
  // As in QGIS: a plugin menu goes with its last entry.
  if ( menu->actions().isEmpty() )
  {
    // The menu's action leaves the bar before the menu is deleted; the plugin action that was
    // removed is not deleted.
    mMainWindow->menuBar()->removeAction( menu->menuAction() );
    delete menu;
  }
}

void TestQgisInterface::addDockWidget( Qt::DockWidgetArea area, QDockWidget *dockwidget )
{
  recordCall( QStringLiteral( "addDockWidget" ), { callArgumentText( area ), callArgumentText( dockwidget ) } );
  // QMainWindow places the dock widget in its layout, in the given area.
  mMainWindow->addDockWidget( area, dockwidget );
}

void TestQgisInterface::removeDockWidget( QDockWidget *dockwidget )
{
  recordCall( QStringLiteral( "removeDockWidget" ), { callArgumentText( dockwidget ) } );
  // QMainWindow hides the dock widget and takes it out of the layout, but does not delete it.
  mMainWindow->removeDockWidget( dockwidget );
}

QgsVectorLayer *TestQgisInterface::addVectorLayer( const QString &vectorLayerPath, const QString &baseName, const QString &providerKey )
{
  recordCall( QStringLiteral( "addVectorLayer" ),
  { callArgumentText( vectorLayerPath ), callArgumentText( baseName ), callArgumentText( providerKey ) } );
  // The unique_ptr frees an invalid layer on the early return; release() hands a valid one to the
  // project.
  auto layer = std::make_unique<QgsVectorLayer>( vectorLayerPath, baseName, providerKey );
  // As in QGIS: an invalid layer is not added and null is returned.
  if ( !layer->isValid() )
    return nullptr;
  // addMapLayer() returns the layer it took, or null, and qobject_cast keeps a null as null.
  return qobject_cast<QgsVectorLayer *>( QgsProject::instance()->addMapLayer( layer.release() ) );
}

QgsRasterLayer *TestQgisInterface::addRasterLayer( const QString &rasterLayerPath, const QString &baseName )
{
  recordCall( QStringLiteral( "addRasterLayer" ), { callArgumentText( rasterLayerPath ), callArgumentText( baseName ) } );
  // As in QGIS: without a name the layer is named after its file.
  const QString name = baseName.isEmpty() ? QFileInfo( rasterLayerPath ).completeBaseName() : baseName;
  return addRaster( rasterLayerPath, name, QStringLiteral( "gdal" ) );
}

QgsRasterLayer *TestQgisInterface::addRasterLayer( const QString &url, const QString &layerName, const QString &providerKey )
{
  recordCall( QStringLiteral( "addRasterLayer" ),
  { callArgumentText( url ), callArgumentText( layerName ), callArgumentText( providerKey ) } );
  // The name is passed on unchanged here, even when it is empty.
  return addRaster( url, layerName, providerKey );
}

QgsRasterLayer *TestQgisInterface::addRaster( const QString &source, const QString &name, const QString &providerKey )
{
  // Shared by both overloads and not recorded, so each public call shows up once among the
  // recorded calls.
  auto layer = std::make_unique<QgsRasterLayer>( source, name, providerKey );
  if ( !layer->isValid() )
    return nullptr;
  return qobject_cast<QgsRasterLayer *>( QgsProject::instance()->addMapLayer( layer.release() ) );
}
