#ifndef TESTQGISINTERFACE_H
#define TESTQGISINTERFACE_H

#include "QgisInterfaceStub.h"

#include <QPointer>

#include <memory>

class QMainWindow;
class QMenu;
class QToolBar;
class QgsLayerTreeModel;

/**
 * The QGIS interface the tests hand to plugins and docks.
 *
 * Backed by a real main window with one toolbar and a menu bar, a real map
 * canvas, and a real layer tree view on QgsProject::instance() that a bridge
 * keeps in step with the canvas. As in QGIS, the canvas takes the project's
 * CRS, and each change of the canvas's extent hands the canvas's map units
 * per pixel, DPI and scale to the layer tree model (its legend map view
 * data). Plugin menus are top-level menus of the menu bar titled with the
 * menu name. Layers added through addRasterLayer() and
 * addVectorLayer() are real and go into the project. Every call is recorded
 * (calls()); functions without real behaviour return null, false or empty.
 *
 * Needs a QgsApplication (QgisTestApp).
 */
class TestQgisInterface : public QgisInterfaceStub
{
    Q_OBJECT

  public:
    TestQgisInterface();
    ~TestQgisInterface() override;

    TestQgisInterface( const TestQgisInterface & ) = delete;
    TestQgisInterface &operator=( const TestQgisInterface & ) = delete;

    //! The main window (as mainWindow(), typed).
    QMainWindow *testMainWindow() const;

    //! The toolbar that addToolBarIcon() fills.
    QToolBar *toolBar() const { return mToolBar; }

    //! The plugin menu titled \a name in the menu bar; null when there is none.
    QMenu *pluginMenuNamed( const QString &name ) const;

    //! The layer tree model shown by layerTreeView().
    QgsLayerTreeModel *layerTreeModel() const { return mLayerTreeModel; }

    QWidget *mainWindow() override;
    QgsMapCanvas *mapCanvas() override;
    QList<QgsMapCanvas *> mapCanvases() override;
    QgsLayerTreeView *layerTreeView() override;
    QgsLayerTreeMapCanvasBridge *layerTreeCanvasBridge() override;
    QgsLayerTreeRegistryBridge::InsertionPoint layerTreeInsertionPoint() override;
    QgsMapLayer *activeLayer() override;
    bool setActiveLayer( QgsMapLayer *layer ) override;
    QToolBar *pluginToolBar() override;
    int addToolBarIcon( QAction *action ) override;
    void removeToolBarIcon( QAction *action ) override;
    void addPluginToMenu( const QString &name, QAction *action ) override;
    void removePluginMenu( const QString &name, QAction *action ) override;
    void addDockWidget( Qt::DockWidgetArea area, QDockWidget *dockwidget ) override;
    void removeDockWidget( QDockWidget *dockwidget ) override;
    QgsVectorLayer *addVectorLayer( const QString &vectorLayerPath, const QString &baseName, const QString &providerKey ) override;
    QgsRasterLayer *addRasterLayer( const QString &rasterLayerPath, const QString &baseName = QString() ) override;
    QgsRasterLayer *addRasterLayer( const QString &url, const QString &layerName, const QString &providerKey ) override;

  private:
    QgsRasterLayer *addRaster( const QString &source, const QString &name, const QString &providerKey );

    std::unique_ptr<QMainWindow> mMainWindow;
    QToolBar *mToolBar = nullptr;
    QgsMapCanvas *mCanvas = nullptr;
    QgsLayerTreeView *mLayerTreeView = nullptr;
    QgsLayerTreeModel *mLayerTreeModel = nullptr;
    QgsLayerTreeMapCanvasBridge *mCanvasBridge = nullptr;
};

#endif // TESTQGISINTERFACE_H
