// Opening themes from the dock: double-click, the key commands and reload.

#include "KV4QGisGui.h"
#include "Kvims.h"
#include "KvimsLayer.h"
#include "KvimsThema.h"
#include "KvplusThema.h"
#include "LoaderTestSupport.h"
#include "MessageRecorder.h"
#include "OpeningTestSupport.h"
#include "Platform.h"
#include "QgisTestApp.h"
#include "TestQgisInterface.h"
#include "TestWorkspace.h"
#include "ThemeFixture.h"
#include "ThemeLayer.h"
#include "ThemeLoader.h"
#include "WmsSource.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeWidgetItem>
#include <QUrl>
#include <QtTest>

#include <memory>

#include <qgsmaplayer.h>
#include <qgsproject.h>

using TreeKeyCommand = KV4QGisGui::TreeKeyCommand;
// Lets TreeKeyCommand be a QTest data column; initTestCase also registers it at run time.
Q_DECLARE_METATYPE( TreeKeyCommand )

namespace
{
  // One point feature, turned into punkte.shp once for the whole run.
  const QByteArray POINTS_GEOJSON = R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"name":"Mühle"},"geometry":{"type":"Point","coordinates":[500010,5700010]}}]})";

  //! The item at \a path below \a parent ("Umwelt/Wasser/Pegel"); null when there is none.
  QTreeWidgetItem *itemAt( QTreeWidgetItem *parent, const QString &path )
  {
    // Walks one tree level per '/' segment and takes the first child whose text matches. Once a
    // segment has no match, current stays null, because the loop guard checks it.
    QTreeWidgetItem *current = parent;
    for ( const QString &text : path.split( QLatin1Char( '/' ) ) )
    {
      QTreeWidgetItem *next = nullptr;
      for ( int i = 0; current && i < current->childCount() && !next; ++i )
      {
        if ( current->child( i )->text( 0 ) == text )
          next = current->child( i );
      }
      current = next;
    }
    return current;
  }

  QStringList topLevelTexts( const QTreeWidget *tree )
  {
    QStringList texts;
    for ( int i = 0; i < tree->topLevelItemCount(); ++i )
      texts << tree->topLevelItem( i )->text( 0 );
    return texts;
  }

  //! Writes a theme named after the last part of \a treePath; false when it could not be written.
  bool writeTheme( const QString &directory, const QString &fileName, const QString &treePath, const QString &position,
                   const QList<ThemeFixture::Layer> &layers = {} )
  {
    // Trace: "Umwelt\\Wasser\\Pegel" gives the name "Pegel". The theme counts as a layer theme
    // only when layers are given.
    ThemeFixture::Theme theme;
    theme.name = treePath.section( QLatin1Char( '\\' ), -1 );
    theme.treePathText = treePath;
    theme.positionText = position;
    theme.isLayer = !layers.isEmpty();
    theme.layers = layers;
    // ThemeFixture::write returns a non-empty string on success.
    return !ThemeFixture::write( directory, fileName, theme ).isEmpty();
  }

  // Builds one group's rights for a department; delete is always false.
  QString permissions( const QString &group, bool write, bool rename )
  {
    return QStringLiteral( "<permissions><group name=\"%1\" read=\"true\" write=\"%2\" rename=\"%3\" delete=\"false\"/></permissions>" )
           .arg( group, write ? QStringLiteral( "true" ) : QStringLiteral( "false" ), rename ? QStringLiteral( "true" ) : QStringLiteral( "false" ) );
  }
}

//! Records the URLs the desktop service is asked to open.
class UrlRecorder : public QObject
{
    Q_OBJECT

  public:
    QList<QUrl> urls;

  public slots:
    // QDesktopServices calls this slot by name, so it must stay a slot called "open".
    void open( const QUrl &url ) { urls << url; }
};

// Tests the dock's tree: double-clicks, key commands, opening theme files and reloading the local
// part, against a temporary workspace and a local WMS stub.
class TestOpening : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void doubleClick_data();
    void doubleClick();
    void doubleClickSharesLayerRecordsWithTheItem();
    void doubleClickKvimsTheme_data();
    void doubleClickKvimsTheme();

    void keyCommands_data();
    void keyCommands();
    void commandKeysAreConsumedOthersReachTheTree();
    void openThemeFiles_data();
    void openThemeFiles();
    void convertDepartmentTreeDoesNothingVisible();

    void reloadRebuildsLocalPartOnly();
    void reloadBlocksTreeSignals();
    void reloadShowsDirectoryAddedInMemory();
    void reloadReadsNestedDirectoryOnce();

  private:
    void writeConfiguration( bool admin );
    QString themeDir() const { return mWorkspace->rootPath() + QStringLiteral( "/Themen" ); }
    // Paths start below top-level item 0, the local root; server items follow it.
    QTreeWidgetItem *localItem( const QString &path ) const { return itemAt( mDock->treeWidget->topLevelItem( 0 ), path ); }
    //! A KVIMS theme item with one WMS layer of the stub, below \a parent (top level when null).
    QTreeWidgetItem *addKvimsTheme( QTreeWidgetItem *parent, const QString &name );
    // Calls the dock's event filter directly and returns whether the dock consumed the key.
    bool sendKey( int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier );

    // Holds the shapefile that all themes of the run refer to.
    QTemporaryDir mData;
    std::unique_ptr<TestQgisInterface> mIface;
    std::unique_ptr<WmsStub> mWms;
    std::unique_ptr<TestWorkspace> mWorkspace;
    std::unique_ptr<MessageRecorder> mMessages;
    // Built by writeConfiguration, so each test must write a configuration before using it.
    std::unique_ptr<KV4QGisGui> mDock;
    // The records of the KVIMS theme items.
    std::vector<std::unique_ptr<WmsSource>> mWmsSources;
    // KvimsThema values stored in tree items hold raw pointers to these records, so the records
    // must outlive the dock's items.
    std::vector<std::unique_ptr<KvimsLayer>> mKvimsLayers;
};

void TestOpening::initTestCase()
{
  qRegisterMetaType<TreeKeyCommand>();
  QVERIFY( mData.isValid() );
  // The shapefile is written once; init only writes theme XML files pointing at it.
  QVERIFY( OpeningTest::writeShapeFile( mData.filePath( QStringLiteral( "punkte.shp" ) ), POINTS_GEOJSON ) );
  mIface = std::make_unique<TestQgisInterface>();
  ThemeLoader::setInterface( mIface.get(), QStringLiteral( "1.0" ) );
  mWms = std::make_unique<WmsStub>();
  QVERIFY( mWms->isListening() );
}

void TestOpening::cleanupTestCase()
{
  // The loader drops its pointer before the interface it points to is destroyed.
  ThemeLoader::setInterface( nullptr, QString() );
  mIface.reset();
}

void TestOpening::init()
{
  QgsProject::instance()->clear();
  // Calls from earlier tests are cleared so call counts start at zero here.
  mIface->clearCalls();
  mWorkspace = std::make_unique<TestWorkspace>();
  mMessages = std::make_unique<MessageRecorder>();
  mWorkspace->createInstallation();
  mWorkspace->setUserKey( QStringLiteral( "Arbeitsplatz7" ) );

  ThemeFixture::Layer points = ThemeFixture::shapeLayer( QStringLiteral( "generic:point" ) );
  points.dir = mData.path();
  points.title = QStringLiteral( "Messstellen" );

  const QString umwelt = themeDir() + QStringLiteral( "/Umwelt" );
  // Umwelt holds the theme Pegel with the points layer and the empty entry Neu.
  QVERIFY( writeTheme( umwelt, QStringLiteral( "th_1.xml" ), QStringLiteral( "Umwelt\\Wasser\\Pegel" ), QStringLiteral( "1\\1" ), { points } ) );
  QVERIFY( writeTheme( umwelt, QStringLiteral( "th_2.xml" ), QStringLiteral( "Umwelt\\Neu" ), QStringLiteral( "2" ) ) );
  // A copy differing only in the file name, which does not exist, so Planung/Plan fails to load
  // its layer.
  ThemeFixture::Layer missing = points;
  missing.file = QStringLiteral( "fehlt.shp" );
  QVERIFY( writeTheme( themeDir() + QStringLiteral( "/Planung" ), QStringLiteral( "th_3.xml" ), QStringLiteral( "Planung\\Plan" ), QStringLiteral( "1" ), { missing } ) );
}

void TestOpening::cleanup()
{
  // The dock goes first, because its items point into the KVIMS records cleared below and it was
  // built on this workspace.
  mDock.reset();
  mMessages.reset();
  mWorkspace.reset();
  mKvimsLayers.clear();
  mWmsSources.clear();
  QgsProject::instance()->clear();
}

// Umwelt has rename but no write right, Planung has neither, and Verkehr has write but no rename.
// Only Umwelt and Planung are listed as tree directories. With admin the current user joins
// kvadmin. The KVIMS host lies under the reserved .invalid domain. The dock is built last so it
// reads this file.
void TestOpening::writeConfiguration( bool admin )
{
  const QString user = Platform::userName();
  QString config = QStringLiteral( "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<configuration>\n<user name=\"arbeitsplatz7\">\n<fachbereiche>\n" );
  config += QStringLiteral( "<fb name=\"Umwelt\"><StdDir>%1</StdDir>%2</fb>\n" ).arg( themeDir() + QStringLiteral( "/Umwelt" ), permissions( QStringLiteral( "leser" ), false, true ) );
  config += QStringLiteral( "<fb name=\"Planung\"><StdDir>%1</StdDir>%2</fb>\n" ).arg( themeDir() + QStringLiteral( "/Planung" ), permissions( QStringLiteral( "leser" ), false, false ) );
  config += QStringLiteral( "<fb name=\"Verkehr\"><StdDir>%1</StdDir>%2</fb>\n" ).arg( themeDir() + QStringLiteral( "/Verkehr" ), permissions( QStringLiteral( "leser" ), true, false ) );
  config += QStringLiteral( "</fachbereiche>\n<tree><dirs><dir>%1</dir><dir>%2</dir></dirs></tree>\n" )
            .arg( themeDir() + QStringLiteral( "/Umwelt" ), themeDir() + QStringLiteral( "/Planung" ) );
  config += QStringLiteral( "<kvims alias=\"Stadtplan\" name=\"kvims.invalid\" user=\"gast\" pwd=\"gast\"/>\n" );
  config += QStringLiteral( "</user>\n<groups>\n<group name=\"leser\"><user>%1</user></group>\n" ).arg( user );
  config += QStringLiteral( "<group name=\"kvadmin\"><user>%1</user></group>\n" ).arg( admin ? user : QStringLiteral( "jemand-anderes" ) );
  config += QStringLiteral( "</groups>\n</configuration>\n" );
  mWorkspace->writeConfig( config.toUtf8() );
  mDock = std::make_unique<KV4QGisGui>( nullptr, Qt::WindowFlags() );
}

QTreeWidgetItem *TestOpening::addKvimsTheme( QTreeWidgetItem *parent, const QString &name )
{
  mWmsSources.push_back( std::make_unique<WmsSource>() );
  WmsSource *source = mWmsSources.back().get();
  source->url = mWms->url();
  source->layers = QStringLiteral( "a" );
  source->crs = QStringLiteral( "EPSG:25832" );
  source->format = QStringLiteral( "image/png" );
  mKvimsLayers.push_back( std::make_unique<KvimsLayer>() );
  KvimsLayer *layer = mKvimsLayers.back().get();
  layer->source = source;

  KvimsThema theme;
  theme.name = name;
  theme.isWms = true;
  theme.layers << layer;
  QTreeWidgetItem *item = new QTreeWidgetItem( QStringList( name ) );
  // The theme is stored by value; its layer pointer stays valid through mKvimsLayers.
  item->setData( 0, Qt::UserRole, QVariant::fromValue( theme ) );
  if ( parent )
    parent->addChild( item );
  else
    mDock->treeWidget->addTopLevelItem( item );
  return item;
}

bool TestOpening::sendKey( int key, Qt::KeyboardModifiers modifiers )
{
  QKeyEvent event( QEvent::KeyPress, key, modifiers );
  return mDock->eventFilter( mDock->treeWidget, &event );
}

// Each row gives an item path, the names of layers expected in the project, and the expected
// message count.
void TestOpening::doubleClick_data()
{
  QTest::addColumn<QString>( "path" );
  QTest::addColumn<QStringList>( "layers" );
  QTest::addColumn<int>( "messages" );

  QTest::newRow( "theme" ) << "Umwelt/Wasser/Pegel" << QStringList { "Messstellen" } << 0;
  // Items with children only expand and collapse.
  QTest::newRow( "folder with children" ) << "Umwelt/Wasser" << QStringList() << 0;
  QTest::newRow( "department with children" ) << "Umwelt" << QStringList() << 0;
  QTest::newRow( "department without themes" ) << "Verkehr" << QStringList() << 0;
  QTest::newRow( "new empty entry" ) << "Umwelt/Neu" << QStringList() << 0;
  // The loader reports the layer it cannot open and keeps it unavailable; the cursor is restored all the same.
  QTest::newRow( "theme with a missing file" ) << "Planung/Plan" << QStringList { "Messstellen" } << 1;
}

void TestOpening::doubleClick()
{
  QFETCH( QString, path );
  QFETCH( QStringList, layers );
  QFETCH( int, messages );
  writeConfiguration( false );
  QTreeWidgetItem *item = localItem( path );
  QVERIFY( item );

  // The signal is emitted directly, as a real double-click would.
  emit mDock->treeWidget->itemDoubleClicked( item, 0 );

  QStringList names;
  for ( const QgsMapLayer *layer : QgsProject::instance()->mapLayers() )
    names << layer->name();
  QCOMPARE( names, layers );
  QVERIFY2( mMessages->count() == messages, qPrintable( mMessages->texts().join( '\n' ) ) );
  QVERIFY( !QApplication::overrideCursor() );
}

// The item's stored theme copy must see the map layer the loader set, because its layers are
// records shared with the loader.
void TestOpening::doubleClickSharesLayerRecordsWithTheItem()
{
  writeConfiguration( false );
  QTreeWidgetItem *item = localItem( QStringLiteral( "Umwelt/Wasser/Pegel" ) );
  QVERIFY( item );
  mDock->on_treeItem_dblClicked( item, 0 );
  const KvplusThema theme = item->data( 0, Qt::UserRole ).value<KvplusThema>();
  QCOMPARE( theme.layers.size(), 1 );
  QVERIFY( theme.layers.first()->mapLayer );
  QCOMPARE( theme.layers.first()->mapLayer->name(), QStringLiteral( "Messstellen" ) );
}

// Only themes below a server item, directly or through a department, load their WMS; under the
// local root or at top level nothing is added.
void TestOpening::doubleClickKvimsTheme_data()
{
  QTest::addColumn<QString>( "placement" );
  QTest::addColumn<int>( "wmsLayers" );

  QTest::newRow( "below the server's department" ) << "server/department" << 1;
  QTest::newRow( "directly below the server" ) << "server" << 1;
  QTest::newRow( "below the local root" ) << "local" << 0;
  QTest::newRow( "top level without server" ) << "top" << 0;
}

void TestOpening::doubleClickKvimsTheme()
{
  QFETCH( QString, placement );
  QFETCH( int, wmsLayers );
  writeConfiguration( false );
  // value( 0 ) gives null when there is no server item, which the check below catches.
  QTreeWidgetItem *server = mDock->serverItems.value( 0 );
  QVERIFY( server );
  QTreeWidgetItem *parent = nullptr;
  if ( placement == QLatin1String( "server/department" ) )
    parent = new QTreeWidgetItem( server, QStringList( QStringLiteral( "Stadtkarten" ) ) );
  else if ( placement == QLatin1String( "server" ) )
    parent = server;
  else if ( placement == QLatin1String( "local" ) )
    parent = mDock->treeWidget->topLevelItem( 0 );
  QTreeWidgetItem *item = addKvimsTheme( parent, QStringLiteral( "Stadtplan farbig" ) );

  mDock->on_treeItem_dblClicked( item, 0 );

  const QList<QgisInterfaceStub::Call> calls = mIface->callsNamed( QStringLiteral( "addRasterLayer" ) );
  QCOMPARE( calls.size(), wmsLayers );
  if ( wmsLayers )
  {
    // The raster layer is expected to be named after the theme.
    QVERIFY( calls.first().arguments.contains( QStringLiteral( "Stadtplan farbig" ) ) );
    QCOMPARE( QgsProject::instance()->mapLayers().size(), 1 );
  }
  QVERIFY2( mMessages->count() == 0, qPrintable( mMessages->texts().join( '\n' ) ) );
  QVERIFY( !QApplication::overrideCursor() );
}

// Each row gives the admin flag, the selected item, a key and modifiers, and the command
// treeKeyCommand must choose.
void TestOpening::keyCommands_data()
{
  QTest::addColumn<bool>( "admin" );
  QTest::addColumn<QString>( "selected" );
  QTest::addColumn<int>( "key" );
  QTest::addColumn<int>( "modifiers" );
  QTest::addColumn<TreeKeyCommand>( "command" );

  const int none = Qt::NoModifier;
  const int ctrl = Qt::ControlModifier;
  const int ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
  QTest::newRow( "Ctrl+B" ) << false << "Umwelt/Wasser/Pegel" << int( Qt::Key_B ) << ctrl << TreeKeyCommand::OpenThemeFiles;
  // Shift does not matter for Ctrl+B.
  QTest::newRow( "Ctrl+Shift+B" ) << false << "Umwelt/Wasser/Pegel" << int( Qt::Key_B ) << ctrlShift << TreeKeyCommand::OpenThemeFiles;
  QTest::newRow( "Ctrl+B on a department" ) << false << "Umwelt" << int( Qt::Key_B ) << ctrl << TreeKeyCommand::OpenThemeFiles;
  QTest::newRow( "B alone" ) << false << "Umwelt/Wasser/Pegel" << int( Qt::Key_B ) << none << TreeKeyCommand::PassOn;
  QTest::newRow( "Ctrl+E" ) << false << "" << int( Qt::Key_E ) << ctrl << TreeKeyCommand::ConvertDepartmentTree;
  QTest::newRow( "F5" ) << false << "" << int( Qt::Key_F5 ) << none << TreeKeyCommand::Reload;
  QTest::newRow( "Ctrl+F5" ) << false << "Umwelt" << int( Qt::Key_F5 ) << ctrl << TreeKeyCommand::Reload;

  // Rename: administrators, with the rename or write right of the department above.
  QTest::newRow( "F2 admin, rename right" ) << true << "Umwelt/Wasser/Pegel" << int( Qt::Key_F2 ) << none << TreeKeyCommand::Rename;
  QTest::newRow( "F2 admin, write right" ) << true << "Verkehr" << int( Qt::Key_F2 ) << none << TreeKeyCommand::Rename;
  QTest::newRow( "F2 admin, no right" ) << true << "Planung/Plan" << int( Qt::Key_F2 ) << none << TreeKeyCommand::Swallow;
  // An empty selection means no item at all.
  QTest::newRow( "F2 admin, no department" ) << true << "" << int( Qt::Key_F2 ) << none << TreeKeyCommand::Swallow;
  QTest::newRow( "F2 user, rename right" ) << false << "Umwelt/Wasser/Pegel" << int( Qt::Key_F2 ) << none << TreeKeyCommand::Swallow;
  // Delete: administrators whatever the right; the delete command checks it.
  QTest::newRow( "Delete admin" ) << true << "Planung/Plan" << int( Qt::Key_Delete ) << none << TreeKeyCommand::Delete;
  QTest::newRow( "Delete user" ) << false << "Umwelt/Wasser/Pegel" << int( Qt::Key_Delete ) << none << TreeKeyCommand::Swallow;

  QTest::newRow( "Down" ) << true << "Umwelt" << int( Qt::Key_Down ) << none << TreeKeyCommand::PassOn;
  QTest::newRow( "Ctrl+Up" ) << true << "Umwelt" << int( Qt::Key_Up ) << ctrl << TreeKeyCommand::PassOn;
  QTest::newRow( "Tab" ) << false << "Umwelt" << int( Qt::Key_Tab ) << none << TreeKeyCommand::PassOn;
  QTest::newRow( "Return" ) << false << "Umwelt" << int( Qt::Key_Return ) << none << TreeKeyCommand::PassOn;
  QTest::newRow( "letter" ) << false << "Umwelt" << int( Qt::Key_P ) << none << TreeKeyCommand::PassOn;
}

void TestOpening::keyCommands()
{
  QFETCH( bool, admin );
  QFETCH( QString, selected );
  QFETCH( int, key );
  QFETCH( int, modifiers );
  QFETCH( TreeKeyCommand, command );
  writeConfiguration( admin );
  // An empty selection is passed as a null item.
  QTreeWidgetItem *item = selected.isEmpty() ? nullptr : localItem( selected );
  QVERIFY( selected.isEmpty() || item );

  const QKeyEvent event( QEvent::KeyPress, key, Qt::KeyboardModifiers( modifiers ) );
  // treeKeyCommand only decides on a command; nothing is executed here.
  QCOMPARE( mDock->treeKeyCommand( event, item ), command );
}

// Command keys must be consumed by the filter, and navigation keys must pass through and still
// move the current item.
void TestOpening::commandKeysAreConsumedOthersReachTheTree()
{
  writeConfiguration( true );
  QTreeWidget *tree = mDock->treeWidget;
  mDock->show();
  // Expanding makes Umwelt's first child the item below it.
  tree->expandAll();
  QTreeWidgetItem *umwelt = localItem( QStringLiteral( "Umwelt" ) );
  tree->setCurrentItem( umwelt );

  QVERIFY( sendKey( Qt::Key_F2 ) );
  QVERIFY( sendKey( Qt::Key_Delete ) );
  QVERIFY( sendKey( Qt::Key_B, Qt::ControlModifier ) );
  QVERIFY( !sendKey( Qt::Key_Down ) );
  QVERIFY( !sendKey( Qt::Key_Return ) );

  // Through the event filter into the tree: navigation still moves the current item.
  QTest::keyClick( tree, Qt::Key_Down );
  QCOMPARE( tree->currentItem(), tree->itemBelow( umwelt ) );
  QTest::keyClick( tree, Qt::Key_Up );
  QCOMPARE( tree->currentItem(), umwelt );
  QCOMPARE( mMessages->count(), 0 );
}

// Ctrl+B must open the selected theme's XML and then its SLD, skip a missing SLD, and open nothing
// for a folder or an empty selection.
void TestOpening::openThemeFiles_data()
{
  QTest::addColumn<QString>( "selected" );
  QTest::addColumn<bool>( "removeSld" );
  QTest::addColumn<QString>( "moveTo" ); // a directory below Umwelt that the theme files are moved to first
  QTest::addColumn<QStringList>( "files" );

  QTest::newRow( "theme" ) << "Umwelt/Wasser/Pegel" << false << "" << QStringList { "Umwelt/th_1.xml", "Umwelt/th_1.sld" };
  QTest::newRow( "theme without its SLD" ) << "Umwelt/Wasser/Pegel" << true << "" << QStringList { "Umwelt/th_1.xml" };
  // A directory named like a theme XML must not be opened as a file.
  QTest::newRow( "theme in a directory named like a theme XML" ) << "Umwelt/Wasser/Pegel" << false << "alt.xml"
      << QStringList { "Umwelt/alt.xml/th_1.xml", "Umwelt/alt.xml/th_1.sld" };
  QTest::newRow( "folder" ) << "Umwelt/Wasser" << false << "" << QStringList();
  QTest::newRow( "nothing selected" ) << "" << false << "" << QStringList();
}

void TestOpening::openThemeFiles()
{
  QFETCH( QString, selected );
  QFETCH( bool, removeSld );
  QFETCH( QString, moveTo );
  QFETCH( QStringList, files );
  // The files are moved before the dock is built, so the tree is read from the new place.
  if ( !moveTo.isEmpty() )
  {
    const QDir umwelt( themeDir() + QStringLiteral( "/Umwelt" ) );
    QVERIFY( umwelt.mkpath( moveTo ) );
    for ( const QString &name : { QStringLiteral( "th_1.xml" ), QStringLiteral( "th_1.sld" ) } )
      QVERIFY( QFile::rename( umwelt.filePath( name ), umwelt.filePath( moveTo + QLatin1Char( '/' ) + name ) ) );
  }
  writeConfiguration( false );
  // The SLD is removed only after the dock is built, so its absence shows at command time.
  if ( removeSld )
    QVERIFY( QFile::remove( themeDir() + QStringLiteral( "/Umwelt/th_1.sld" ) ) );
  if ( !selected.isEmpty() )
    localItem( selected )->setSelected( true );
  UrlRecorder recorder;
  // File URLs go to the recorder instead of being opened, until the handler is unset below.
  QDesktopServices::setUrlHandler( QStringLiteral( "file" ), &recorder, "open" );

  QVERIFY( sendKey( Qt::Key_B, Qt::ControlModifier ) );
  QDesktopServices::unsetUrlHandler( QStringLiteral( "file" ) );

  QList<QUrl> expected;
  for ( const QString &file : files )
    expected << QUrl::fromLocalFile( themeDir() + QLatin1Char( '/' ) + file );
  QCOMPARE( recorder.urls, expected );
  QCOMPARE( mMessages->count(), 0 );
}

void TestOpening::convertDepartmentTreeDoesNothingVisible()
{
  writeConfiguration( true );
  // With an empty third argument the conversion returns false, and Ctrl+E is still consumed
  // without any message.
  QVERIFY( !mDock->convertDepartmentTreeToXml( mDock->config.cfgPath, mDock->config.userKey, QString() ) );
  QVERIFY( sendKey( Qt::Key_E, Qt::ControlModifier ) );
  QCOMPARE( mMessages->count(), 0 );
}

// A reload must add the new theme Boden and keep the top-level order and the same server item
// object. The local root keeps three departments.
void TestOpening::reloadRebuildsLocalPartOnly()
{
  writeConfiguration( false );
  const QStringList before = topLevelTexts( mDock->treeWidget );
  QTreeWidgetItem *server = mDock->serverItems.value( 0 );
  QVERIFY( writeTheme( themeDir() + QStringLiteral( "/Umwelt" ), QStringLiteral( "th_4.xml" ), QStringLiteral( "Umwelt\\Boden" ), QStringLiteral( "3" ) ) );

  // sendKey only shows that F5 is consumed; the reload is then called directly.
  QVERIFY( sendKey( Qt::Key_F5 ) );
  mDock->reloadLocalTree();

  QCOMPARE( topLevelTexts( mDock->treeWidget ), before );
  QCOMPARE( mDock->treeWidget->topLevelItem( 1 ), server );
  QVERIFY( localItem( QStringLiteral( "Umwelt/Boden" ) ) );
  QVERIFY( localItem( QStringLiteral( "Umwelt/Wasser/Pegel" ) ) );
  QVERIFY( localItem( QStringLiteral( "Verkehr" ) ) );
  QCOMPARE( mDock->treeWidget->topLevelItem( 0 )->childCount(), 3 );
  QCOMPARE( mMessages->count(), 0 );
}

// Reloading must emit no selection, current-item or item-changed signals, and must unblock signals
// afterwards.
void TestOpening::reloadBlocksTreeSignals()
{
  writeConfiguration( true );
  QTreeWidget *tree = mDock->treeWidget;
  tree->setCurrentItem( localItem( QStringLiteral( "Umwelt/Wasser/Pegel" ) ) );
  QSignalSpy selectionChanged( tree, SIGNAL( itemSelectionChanged() ) );
  QSignalSpy currentChanged( tree, SIGNAL( currentItemChanged( QTreeWidgetItem *, QTreeWidgetItem * ) ) );
  QSignalSpy itemChanged( tree, SIGNAL( itemChanged( QTreeWidgetItem *, int ) ) );

  mDock->reloadLocalTree();

  QCOMPARE( selectionChanged.count(), 0 );
  QCOMPARE( currentChanged.count(), 0 );
  QCOMPARE( itemChanged.count(), 0 );
  QVERIFY( !tree->signalsBlocked() );
}

// Verkehr is not a configured tree directory, so Strassen appears only after the directory is
// added to the in-memory configuration.
void TestOpening::reloadShowsDirectoryAddedInMemory()
{
  writeConfiguration( false );
  QVERIFY( writeTheme( themeDir() + QStringLiteral( "/Verkehr" ), QStringLiteral( "th_5.xml" ), QStringLiteral( "Verkehr\\Strassen" ), QStringLiteral( "1" ) ) );
  QVERIFY( !localItem( QStringLiteral( "Verkehr/Strassen" ) ) );

  mDock->config.dirs << themeDir() + QStringLiteral( "/Verkehr" );
  mDock->reloadLocalTree();

  QVERIFY( localItem( QStringLiteral( "Verkehr/Strassen" ) ) );
}

// A directory nested in a configured one and listed again must not produce its theme twice.
void TestOpening::reloadReadsNestedDirectoryOnce()
{
  writeConfiguration( false );
  QVERIFY( writeTheme( themeDir() + QStringLiteral( "/Umwelt/Unter" ), QStringLiteral( "th_6.xml" ), QStringLiteral( "Umwelt\\Tief" ), QStringLiteral( "4" ) ) );
  // Lies inside the configured directory Umwelt; in the form the configuration holds its directories.
  mDock->config.dirs << ( themeDir() + QStringLiteral( "/Umwelt/Unter" ) ).toLower();

  mDock->reloadLocalTree();

  QTreeWidgetItem *umwelt = localItem( QStringLiteral( "Umwelt" ) );
  QVERIFY( umwelt );
  QStringList texts;
  for ( int i = 0; i < umwelt->childCount(); ++i )
    texts << umwelt->child( i )->text( 0 );
  QCOMPARE( texts.count( QStringLiteral( "Tief" ) ), 1 );
  QCOMPARE( mMessages->count(), 0 );
}

KV_QGIS_TEST_MAIN( TestOpening )
#include "TestOpening.moc"
