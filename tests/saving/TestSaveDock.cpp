// "Thema speichern" in the dock: rights, the overwrite question, the file
// name, the entry's name, place and record, and the refusals.

#include "MessageRecorder.h"
#include "PgTestDatabase.h"
#include "Platform.h"
#include "QgisTestApp.h"
#include "SavingTestSupport.h"
#include "TestQgisInterface.h"
#include "TestWorkspace.h"
#include "ThemeFixture.h"

#include "DatabaseSource.h"
#include "KV4QGisGui.h"
#include "KvplusThema.h"
#include "SaveState.h"
#include "ThemeFormat.h"
#include "ThemeLayer.h"
#include "ThemeLoader.h"
#include "ThemeSource.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScopeGuard>
#include <QTreeWidgetItem>
#include <QXmlStreamReader>
#include <QtTest>

#include <qgsapplication.h>
#include <qgsauthconfig.h>
#include <qgsauthmanager.h>
#include <qgsdatasourceuri.h>
#include <qgslayertree.h>
#include <qgslayertreeview.h>
#include <qgsproject.h>
#include <qgsvectorlayer.h>

#include <memory>

namespace
{
  // Drives the dock's save-theme action end to end with Qt Test and checks what it asks, what it
  // writes and what it refuses. Before each test, init builds a fresh workspace. It holds a
  // one-point shapefile, theme files for Pegel (under Umwelt\Wasser) and Akte (under Lesen), a
  // standard directory named like a theme XML, and a configuration whose departments differ in
  // write right and standard directory. A test selects an entry in a dock's tree and layers in the
  // QGIS layer tree, queues answers for the dock's questions, and triggers the action. It then
  // compares the recorded messages, the entry's text and stored record, and the theme files on
  // disk. The QGIS interface lives for the whole run, while the workspace, the recorder and the
  // project's layers are made anew for each test.
  const QString SAVE_ERROR_TITLE = QStringLiteral( "Fehler beim Speichern der Themendefinition" );
  // The text a fresh entry from SaveTest::newEntry carries; the dock keeps it as the name when the
  // selection offers none, as with two loose layers.
  const QString NEW_ENTRY = QStringLiteral( "neuer Untereintrag" );

  // Gives group "leser" read, rename and delete, and write only when the flag is set. The
  // configuration puts the current user into "leser", so this flag alone decides whether a
  // department may be saved to: permissions(false) for Lesen yields write="false".
  QString permissions( bool write )
  {
    return QStringLiteral( "<permissions><group name=\"leser\" read=\"true\" write=\"%1\" rename=\"true\" delete=\"true\"/></permissions>" )
           .arg( write ? QStringLiteral( "true" ) : QStringLiteral( "false" ) );
  }

  // The dock keeps each entry's theme record in column 0 under Qt::UserRole; an item holding no
  // KvplusThema yields a default-constructed one, as QVariant::value does on a type mismatch.
  KvplusThema recordOf( const QTreeWidgetItem *item )
  {
    return item->data( 0, Qt::UserRole ).value<KvplusThema>();
  }

  // Matches every file starting with "th_", so a theme XML and its SLD both count. This is why a
  // save with layers adds two to the size; init's Pegel pair alone gives {"th_1.sld", "th_1.xml"}.
  QStringList themeFiles( const QString &dir )
  {
    return QDir( dir ).entryList( { QStringLiteral( "th_*" ) }, QDir::Files, QDir::Name );
  }

  //! The texts of the children of \a item, joined by commas.
  QString childTexts( const QTreeWidgetItem *item )
  {
    // A null item gives an empty string, because the loop condition checks the pointer before
    // childCount is called.
    QStringList texts;
    for ( int i = 0; item && i < item->childCount(); ++i )
      texts << item->child( i )->text( 0 );
    return texts.join( QLatin1Char( ',' ) );
  }

  //! The parse error of \a bytes read with namespaces; "" when there is none.
  QString namespaceError( const QByteArray &bytes )
  {
    // QXmlStreamReader resolves namespaces by default, so a prefix that no enclosing element
    // declares ends the read with an error. Reading to the end thus shows whether a saved file
    // kept the declarations its metadata needs.
    QXmlStreamReader reader( bytes );
    while ( !reader.atEnd() )
      reader.readNext();
    return reader.hasError() ? reader.errorString() : QString();
  }

  //! Pegel of the saving fixture, with \a metadataXml as its metadata element.
  ThemeFixture::Theme pegelTheme( const QString &metadataXml )
  {
    ThemeFixture::Theme pegel;
    // Position holds one number per level below the department: "0\0" puts Wasser at 0 under
    // Umwelt and Pegel at 0 under Wasser.
    pegel.treePathText = QStringLiteral( "Umwelt\\Wasser\\Pegel" );
    pegel.positionText = QStringLiteral( "0\\0" );
    pegel.metadataXml = metadataXml;
    pegel.layers = { ThemeFixture::shapeLayer( QStringLiteral( "generic:point" ) ) };
    return pegel;
  }
}

// QtTest runs the private slots in declaration order, calling init before and cleanup after each
// test function and each data row.
class TestSaveDock : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void saveCommandOnTheTree();
    void withoutWriteRightNothingIsSaved();
    void overwritingAskedFirst_data();
    void overwritingAskedFirst();
    void freshEntryTakesItsNameFromTheSelection_data();
    void freshEntryTakesItsNameFromTheSelection();
    void savedThemeIsListedAndLoadsAgain_data();
    void savedThemeIsListedAndLoadsAgain();
    void departmentWithoutStandardDirectory_data();
    void departmentWithoutStandardDirectory();
    void namesWithBackslashAreRefused();
    void unsupportedLayersAnsweredNo();
    void unsupportedLayersAskedBeforeCredentials_data();
    void unsupportedLayersAskedBeforeCredentials();
    void failedWriteLeavesTheEntry();
    void isoMetadataSurvivesSavingOver();
    void themeThatDoesNotReadBackReplacesNothing();
    void rowWithGapsNumberedOnSaving_data();
    void rowWithGapsNumberedOnSaving();
    void fileNamesNeverRepeat();
    void positionsAndDepartments();

  private:
    void writeConfiguration();
    // Every theme directory lies below the workspace's Themen, which the configuration names as
    // the tree's only directory.
    QString themeDir() const { return mWorkspace->rootPath() + QStringLiteral( "/Themen" ); }
    QString umweltDir() const { return themeDir() + QStringLiteral( "/Umwelt" ); }
    //! A standard directory named like a theme XML.
    QString kartenDir() const { return themeDir() + QStringLiteral( "/Karten.xml" ); }
    // Each call opens a new ogr layer on the same one-point shapefile, so two layers with equal
    // source can be told apart by pointer.
    QgsVectorLayer *addShape( const QString &name, QgsLayerTreeGroup *parent = nullptr );
    // The database is made on the first call only and kept across tests. A later call returns the
    // stored validity without retrying, so one failed creation fails every later PostGIS test.
    bool preparePostgis();
    void selectInQgis( const QList<QgsLayerTreeNode *> &nodes ) { SaveTest::selectNodes( mIface->layerTreeView(), nodes ); }
    // Walks from the dock's first top-level item through children with the given texts; an empty
    // path returns that top-level item, and the tests treat a null result as not listed.
    QTreeWidgetItem *item( KV4QGisGui &dock, const QStringList &path );
    // The save action works on the tree's selection, so clearing it first leaves exactly one
    // selected entry.
    void select( KV4QGisGui &dock, QTreeWidgetItem *entry );

    // Lives from initTestCase to cleanupTestCase, because ThemeLoader holds a raw pointer to it.
    std::unique_ptr<TestQgisInterface> mIface;
    std::unique_ptr<TestWorkspace> mWorkspace;
    std::unique_ptr<MessageRecorder> mMessages;
    // Created lazily by preparePostgis and kept for the rest of the run, unlike the workspace and
    // recorder, which init replaces for every test.
    std::unique_ptr<PgTestDatabase> mDatabase;
    // Set anew in init, since each test's workspace has its own root path.
    QString mShapePath;
};

void TestSaveDock::initTestCase()
{
  mIface = std::make_unique<TestQgisInterface>();
  // Every dock and theme read in the run goes through this interface, so it must be set before the
  // first dock is built.
  ThemeLoader::setInterface( mIface.get(), QStringLiteral( "1.1" ) );
}

void TestSaveDock::cleanupTestCase()
{
  // Clears the project's layers before the interface and the database they may use are released;
  // the global gSaveInterface is reset as well, so nothing keeps the interface's pointer.
  QgsProject::instance()->clear();
  ThemeLoader::setInterface( nullptr, QString() );
  gSaveInterface = nullptr;
  mDatabase.reset();
  mIface.reset();
}

void TestSaveDock::init()
{
  // Layers left by the previous test would otherwise still be findable in the layer tree and could
  // be selected or saved again.
  QgsProject::instance()->clear();
  mWorkspace = std::make_unique<TestWorkspace>();
  mMessages = std::make_unique<MessageRecorder>();
  mWorkspace->createInstallation();
  // The configuration written below keys its user element to this workplace.
  mWorkspace->setUserKey( QStringLiteral( "Arbeitsplatz7" ) );
  mShapePath = mWorkspace->path( QStringLiteral( "Daten/brunnen.shp" ) );
  // One feature, so comparing feature counts after reloading proves the reloaded layer reads the
  // same data.
  QVERIFY( SaveTest::writeShapefile( mShapePath, SaveTest::pointCollection( { { QPointF( 480010, 5600020 ), QStringLiteral( "Marktbrunnen" ) } } ) ) );

  // The ISO metadata with fileIdentifier 7 lets overwritingAskedFirst prove that saving over Pegel
  // keeps its metadata element.
  const ThemeFixture::Theme pegel = pegelTheme( QStringLiteral( "<gmd:MD_Metadata xmlns:gmd=\"http://www.isotc211.org/2005/gmd\">"
                                                                 "<gmd:fileIdentifier>7</gmd:fileIdentifier></gmd:MD_Metadata>" ) );
  // ThemeFixture::write returns the written path, empty when writing failed.
  QVERIFY( !ThemeFixture::write( umweltDir(), QStringLiteral( "th_1.xml" ), pegel ).isEmpty() );
  ThemeFixture::Theme akte;
  akte.treePathText = QStringLiteral( "Lesen\\Akte" );
  akte.positionText = QStringLiteral( "0" );
  // Akte is not a layer theme; it only gives the read-only Lesen department an existing entry to
  // try saving over.
  akte.isLayer = false;
  QVERIFY( !ThemeFixture::write( themeDir() + QStringLiteral( "/Lesen" ), QStringLiteral( "th_2.xml" ), akte ).isEmpty() );
  // A directory named like a theme XML: the dock must treat it as a directory to save into and
  // read from, never as a theme file.
  QVERIFY( QDir().mkpath( kartenDir() ) );
  // Written last, because it names the directories made above.
  writeConfiguration();
}

void TestSaveDock::cleanup()
{
  // Dropping the layers before the workspace is deleted keeps any layer from pointing into the
  // removed directory.
  QgsProject::instance()->clear();
  mMessages.reset();
  mWorkspace.reset();
}

// Four departments, each for one case: Umwelt is writable with an existing directory, and Lesen is
// readable only. Planung is writable, but its directory "fehlt" is never created. Karten's
// directory is the one named Karten.xml. The current user is in both groups, leser and kvadmin.
void TestSaveDock::writeConfiguration()
{
  const QString user = Platform::userName();
  QString config = QStringLiteral( "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<configuration>\n<user name=\"arbeitsplatz7\">\n<fachbereiche>\n" );
  config += QStringLiteral( "<fb name=\"Umwelt\"><StdDir>%1</StdDir>%2</fb>\n" ).arg( umweltDir(), permissions( true ) );
  config += QStringLiteral( "<fb name=\"Lesen\"><StdDir>%1</StdDir>%2</fb>\n" ).arg( themeDir() + QStringLiteral( "/Lesen" ), permissions( false ) );
  config += QStringLiteral( "<fb name=\"Planung\"><StdDir>%1</StdDir>%2</fb>\n" ).arg( themeDir() + QStringLiteral( "/fehlt" ), permissions( true ) );
  config += QStringLiteral( "<fb name=\"Karten\"><StdDir>%1</StdDir>%2</fb>\n" ).arg( kartenDir(), permissions( true ) );
  config += QStringLiteral( "</fachbereiche>\n<tree><dirs><dir>%1</dir></dirs></tree>\n" ).arg( themeDir() );
  config += QStringLiteral( "</user>\n<groups>\n<group name=\"leser\"><user>%1</user></group>\n" ).arg( user );
  config += QStringLiteral( "<group name=\"kvadmin\"><user>%1</user></group>\n" ).arg( user );
  config += QStringLiteral( "</groups>\n</configuration>\n" );
  mWorkspace->writeConfig( config.toUtf8() );
}

QgsVectorLayer *TestSaveDock::addShape( const QString &name, QgsLayerTreeGroup *parent )
{
  QgsVectorLayer *layer = new QgsVectorLayer( mShapePath, name, QStringLiteral( "ogr" ) );
  // Added without a legend entry and then inserted into the wanted group, so the layer shows up in
  // the layer tree exactly once, under parent or the root.
  QgsProject::instance()->addMapLayer( layer, false );
  ( parent ? parent : QgsProject::instance()->layerTreeRoot() )->addLayer( layer );
  return layer;
}

bool TestSaveDock::preparePostgis()
{
  // A second call reuses the database and its table rather than creating the table again.
  if ( mDatabase )
    return mDatabase->isValid();
  mDatabase = std::make_unique<PgTestDatabase>( QStringLiteral( "kvsavedock_" ) );
  if ( !mDatabase->isValid() )
  {
    qWarning() << mDatabase->error();
    return false;
  }
  // One row, so the database layer is valid and has a feature to show.
  return mDatabase->execute( QStringLiteral(
                               "CREATE TABLE flurstuecke (gid integer PRIMARY KEY, geom geometry(Point, 25832));\n"
                               "INSERT INTO flurstuecke VALUES (1, ST_GeomFromText('POINT(480000 5600000)', 25832))" ) );
}

QTreeWidgetItem *TestSaveDock::item( KV4QGisGui &dock, const QStringList &path )
{
  // Top-level item 0 is the user's root; departments are its children.
  QTreeWidgetItem *current = dock.treeWidget->topLevelItem( 0 );
  for ( const QString &text : path )
    current = SaveTest::childNamed( current, text );
  return current;
}

void TestSaveDock::select( KV4QGisGui &dock, QTreeWidgetItem *entry )
{
  dock.treeWidget->clearSelection();
  entry->setSelected( true );
}

// The action's text and Ctrl+S shortcut, the shortcut reaching the tree, and a save by keystroke
// onto a fresh Umwelt entry with one layer selected.
void TestSaveDock::saveCommandOnTheTree()
{
  KV4QGisGui dock( nullptr, Qt::WindowFlags() );
  QVERIFY( dock.actThemaSpeichern );
  QCOMPARE( dock.actThemaSpeichern->text(), QStringLiteral( "Thema speichern" ) );
  QCOMPARE( dock.actThemaSpeichern->shortcut(), QKeySequence( Qt::CTRL | Qt::Key_S ) );

  // Ctrl+S on the tree is the dock's and not the application's shortcut.
  QKeyEvent shortcutOverride( QEvent::ShortcutOverride, Qt::Key_S, Qt::ControlModifier );
  // A QEvent starts out accepted, so it is marked ignored first; acceptance after sending then
  // proves that the tree claimed Ctrl+S.
  shortcutOverride.ignore();
  QApplication::sendEvent( dock.treeWidget, &shortcutOverride );
  QVERIFY( shortcutOverride.isAccepted() );

  QTreeWidgetItem *entry = SaveTest::newEntry( item( dock, { "Umwelt" } ) );
  select( dock, entry );
  selectInQgis( { QgsProject::instance()->layerTreeRoot()->findLayer( addShape( QStringLiteral( "Brunnen" ) ) ) } );
  // The keystroke must reach the action through the tree, with no message box. It renames the
  // entry after the layer and also updates sItemTextBeforeEdit, so a later rename check sees
  // "Brunnen" as the current name.
  QTest::keyClick( dock.treeWidget, Qt::Key_S, Qt::ControlModifier );
  QVERIFY2( mMessages->count() == 0, qPrintable( mMessages->texts().join( '\n' ) ) );
  QCOMPARE( entry->text( 0 ), QStringLiteral( "Brunnen" ) );
  QCOMPARE( dock.sItemTextBeforeEdit, QStringLiteral( "Brunnen" ) );
  // Umwelt held th_1.xml and th_1.sld before; the new theme XML and its SLD make four.
  QCOMPARE( themeFiles( umweltDir() ).size(), 4 );
}

// Lesen grants no write right, so the dock only informs: the entry keeps its name and every byte
// under Lesen stays as it was.
void TestSaveDock::withoutWriteRightNothingIsSaved()
{
  KV4QGisGui dock( nullptr, Qt::WindowFlags() );
  QTreeWidgetItem *akte = item( dock, { "Lesen", "Akte" } );
  QVERIFY( akte );
  const QMap<QString, QByteArray> before = SaveTest::directorySnapshot( themeDir() + QStringLiteral( "/Lesen" ) );
  select( dock, akte );
  selectInQgis( { QgsProject::instance()->layerTreeRoot()->findLayer( addShape( QStringLiteral( "Brunnen" ) ) ) } );
  dock.actThemaSpeichern->trigger();
  QCOMPARE( mMessages->count(), 1 );
  QCOMPARE( mMessages->last().kind, UserMessage::Information );
  QCOMPARE( mMessages->last().title, QStringLiteral( "Kartavia" ) );
  QCOMPARE( mMessages->last().text, QStringLiteral( "Sie verfügen nicht über ausreichende Berechtigungen, dieses Thema zu speichern!" ) );
  QCOMPARE( akte->text( 0 ), QStringLiteral( "Akte" ) );
  QCOMPARE( SaveTest::directorySnapshot( themeDir() + QStringLiteral( "/Lesen" ) ), before );
}

void TestSaveDock::overwritingAskedFirst_data()
{
  // Both answers to the overwrite question run as separate rows, each with a fresh dock and
  // workspace.
  QTest::addColumn<bool>( "confirmed" );
  QTest::newRow( "no" ) << false;
  QTest::newRow( "yes" ) << true;
}

// Pegel already has a theme file, so saving a QGIS group over it must ask first, with No as the
// default button.
void TestSaveDock::overwritingAskedFirst()
{
  QFETCH( bool, confirmed );
  KV4QGisGui dock( nullptr, Qt::WindowFlags() );
  QTreeWidgetItem *pegel = item( dock, { "Umwelt", "Wasser", "Pegel" } );
  QVERIFY( pegel );
  const KvplusThema old = recordOf( pegel );
  const QByteArray before = SaveTest::fileBytes( old.filePath );
  select( dock, pegel );
  QgsLayerTreeGroup *group = QgsProject::instance()->layerTreeRoot()->addGroup( QStringLiteral( "Gewässer" ) );
  addShape( QStringLiteral( "Bäche" ), group );
  addShape( QStringLiteral( "Teiche" ), group );
  selectInQgis( { group } );
  // The recorder answers the next question from this queue, so the answer must be queued before
  // the action is triggered.
  mMessages->enqueueAnswer( confirmed ? QMessageBox::Yes : QMessageBox::No );

  dock.actThemaSpeichern->trigger();
  QCOMPARE( mMessages->count(), 1 );
  QCOMPARE( mMessages->last().kind, UserMessage::Question );
  QCOMPARE( mMessages->last().title, QStringLiteral( "Thema speichern" ) );
  QCOMPARE( mMessages->last().text, QStringLiteral( "Der Eintrag ist schon belegt. Wollen Sie die vorhandene Themendefinition ersetzen?" ) );
  QCOMPARE( mMessages->last().defaultButton, QMessageBox::No );
  // Checked for both answers: saving over Pegel reuses its th_1 names and writes no further file.
  QCOMPARE( themeFiles( umweltDir() ), QStringList( { "th_1.sld", "th_1.xml" } ) );
  QCOMPARE( pegel->text( 0 ), QStringLiteral( "Pegel" ) );
  if ( !confirmed )
  {
    QCOMPARE( SaveTest::fileBytes( old.filePath ), before );
    QCOMPARE( recordOf( pegel ).layers, old.layers );
    return;
  }

  // After Yes the record keeps Pegel's file path and becomes a group theme with the group's two
  // layers.
  const KvplusThema saved = recordOf( pegel );
  QCOMPARE( saved.filePath, old.filePath );
  QVERIFY( saved.hasFile );
  QVERIFY( saved.isGroup );
  QCOMPARE( saved.layers.size(), 2 );
  const QDomElement root = SaveTest::readDocument( saved.filePath ).documentElement();
  // The tree path stays Pegel's, while GroupTitle comes from the QGIS group. The metadata element
  // from init survives as the root's first child with its identifier 7, and each of the two layers
  // gets its own NamedLayer.
  QCOMPARE( root.attribute( QStringLiteral( "TreePath" ) ), QStringLiteral( "Umwelt\\Wasser\\Pegel" ) );
  QCOMPARE( root.attribute( QStringLiteral( "GroupTitle" ) ), QStringLiteral( "Gewässer" ) );
  QCOMPARE( root.firstChildElement().tagName(), QStringLiteral( "gmd:MD_Metadata" ) );
  QCOMPARE( root.firstChildElement().text(), QStringLiteral( "7" ) );
  QCOMPARE( root.elementsByTagName( QStringLiteral( "NamedLayer" ) ).count(), 2 );
}

// Per row, which QGIS selection is saved and the name the fresh entry must take: a single layer's
// name, a group's title, or for two loose layers the unchanged NEW_ENTRY.
void TestSaveDock::freshEntryTakesItsNameFromTheSelection_data()
{
  QTest::addColumn<QString>( "selection" );
  QTest::addColumn<QString>( "name" );
  QTest::newRow( "one layer" ) << "layer" << "Brunnen";
  QTest::newRow( "a group" ) << "group" << "Quellen und Brunnen";
  QTest::newRow( "two layers" ) << "layers" << NEW_ENTRY;
}

// A fresh entry under Umwelt\Wasser gets an empty theme file first, and the save onto it then asks
// nothing.
void TestSaveDock::freshEntryTakesItsNameFromTheSelection()
{
  QFETCH( QString, selection );
  QFETCH( QString, name );
  KV4QGisGui dock( nullptr, Qt::WindowFlags() );
  QTreeWidgetItem *wasser = item( dock, { "Umwelt", "Wasser" } );
  QTreeWidgetItem *entry = SaveTest::newEntry( wasser );
  select( dock, entry );

  // A new entry is written at once, empty.
  KvplusThema empty;
  empty.hasFile = false;
  const KvplusThema written = dock.saveTheme( empty, false, QString() );
  QVERIFY( written.hasFile );
  QVERIFY( written.layers.isEmpty() );
  // The file lies directly in Umwelt's standard directory, although the entry sits one level down
  // under Wasser; the tree place is kept in the file, not in directories.
  QCOMPARE( QFileInfo( written.filePath ).absolutePath(), QFileInfo( umweltDir() ).absoluteFilePath() );
  QVERIFY( ThemeFormat::isThemeXmlFileName( QFileInfo( written.filePath ).fileName() ) );
  QVERIFY( QFileInfo::exists( written.filePath ) );
  QCOMPARE( recordOf( entry ).filePath, written.filePath );
  QCOMPARE( entry->text( 0 ), NEW_ENTRY );

  QgsLayerTreeGroup *root = QgsProject::instance()->layerTreeRoot();
  if ( selection == QLatin1String( "group" ) )
  {
    QgsLayerTreeGroup *group = root->addGroup( QStringLiteral( "Quellen und Brunnen" ) );
    addShape( QStringLiteral( "Brunnen" ), group );
    addShape( QStringLiteral( "Quellen" ), group );
    selectInQgis( { group } );
  }
  else
  {
    QList<QgsLayerTreeNode *> nodes { root->findLayer( addShape( QStringLiteral( "Brunnen" ) ) ) };
    if ( selection == QLatin1String( "layers" ) )
      nodes << root->findLayer( addShape( QStringLiteral( "Quellen" ) ) );
    selectInQgis( nodes );
  }

  // Saving onto it asks nothing and keeps its file.
  dock.actThemaSpeichern->trigger();
  QVERIFY2( mMessages->count() == 0, qPrintable( mMessages->texts().join( '\n' ) ) );
  QCOMPARE( entry->text( 0 ), name );
  const KvplusThema saved = recordOf( entry );
  QCOMPARE( saved.filePath, written.filePath );
  QCOMPARE( saved.name, name );
  // Worked numbers: the entry sits under Wasser (position 0 in Umwelt) after Pegel (position 0 in
  // Wasser). This gives folders {"Wasser"}, positions {0}, position 1, and the Position attribute
  // "0\1".
  QCOMPARE( saved.folders, QVector<QString>( { "Wasser" } ) );
  QCOMPARE( saved.positions, QVector<int>( { 0 } ) );
  QCOMPARE( saved.position, 1 );
  // The entry's icon must be the one the dock's icon map holds for the saved record's kind; cache
  // keys compare the pixmaps' identity.
  QCOMPARE( entry->icon( 0 ).cacheKey(), dock.icons.value( KV4QGisGui::themeIconKind( saved ) ).cacheKey() );
  const QDomElement fileRoot = SaveTest::readDocument( saved.filePath ).documentElement();
  QCOMPARE( fileRoot.attribute( QStringLiteral( "TreePath" ) ), QStringLiteral( "Umwelt\\Wasser\\" ) + name );
  QCOMPARE( fileRoot.attribute( QStringLiteral( "Position" ) ), QStringLiteral( "0\\1" ) );
  QCOMPARE( fileRoot.attribute( QStringLiteral( "Layer" ) ), QStringLiteral( "True" ) );

  // Saving onto it a second time asks first; No leaves file and entry as they are.
  const QByteArray before = SaveTest::fileBytes( saved.filePath );
  mMessages->enqueueAnswer( QMessageBox::No );
  dock.actThemaSpeichern->trigger();
  QCOMPARE( mMessages->count(), 1 );
  QCOMPARE( mMessages->last().kind, UserMessage::Question );
  QCOMPARE( mMessages->last().title, QStringLiteral( "Thema speichern" ) );
  QCOMPARE( SaveTest::fileBytes( saved.filePath ), before );
  QCOMPARE( recordOf( entry ).layers, saved.layers );
}

void TestSaveDock::savedThemeIsListedAndLoadsAgain_data()
{
  QTest::addColumn<QString>( "department" );
  QTest::newRow( "standard directory" ) << "Umwelt";
  // Karten's standard directory is named Karten.xml, so this row proves that the file goes into
  // that directory and that a new dock lists it from there.
  QTest::newRow( "standard directory named like a theme XML" ) << "Karten";
}

void TestSaveDock::savedThemeIsListedAndLoadsAgain()
{
  QFETCH( QString, department );
  // Snapshot of the th_ files before saving, so the delete at the end can be checked against it.
  const QString directory = department == QLatin1String( "Karten" ) ? kartenDir() : umweltDir();
  const QStringList before = themeFiles( directory );
  KV4QGisGui dock( nullptr, Qt::WindowFlags() );
  QTreeWidgetItem *entry = SaveTest::newEntry( item( dock, { department } ) );
  select( dock, entry );
  QgsVectorLayer *brunnen = addShape( QStringLiteral( "Brunnen" ) );
  selectInQgis( { QgsProject::instance()->layerTreeRoot()->findLayer( brunnen ) } );
  dock.actThemaSpeichern->trigger();
  QVERIFY2( mMessages->count() == 0, qPrintable( mMessages->texts().join( '\n' ) ) );
  const QString xmlPath = recordOf( entry ).filePath;
  QCOMPARE( QFileInfo( xmlPath ).absolutePath(), QFileInfo( directory ).absoluteFilePath() );
  // The theme SLD beside its theme XML.
  QCOMPARE( themeFiles( directory ).size(), before.size() + 2 );
  QVERIFY( QFileInfo::exists( ThemeFormat::sldPathFor( xmlPath ) ) );

  // A second dock reads the directories again, so the entry found here comes from the saved file
  // and not from the first dock's memory.
  KV4QGisGui newDock( nullptr, Qt::WindowFlags() );
  QTreeWidgetItem *listed = item( newDock, { department, "Brunnen" } );
  QVERIFY( listed );
  KvplusThema theme = recordOf( listed );
  QCOMPARE( theme.layers.size(), 1 );
  QVERIFY( theme.layers.first()->source->isShape );
  // The test expects the saved layer to read back as a shape source with semantic type
  // generic:point.
  QCOMPARE( theme.layers.first()->semanticType, QStringLiteral( "generic:point" ) );
  // Double-clicking loads the theme into QGIS; the loaded layer must be a new object on the same
  // source with the same name and feature count.
  newDock.on_treeItem_dblClicked( listed, 0 );
  QVERIFY2( mMessages->count() == 0, qPrintable( mMessages->texts().join( '\n' ) ) );
  QgsVectorLayer *loaded = qobject_cast<QgsVectorLayer *>( theme.layers.first()->mapLayer.data() );
  QVERIFY( loaded && loaded != brunnen );
  QCOMPARE( loaded->source(), brunnen->source() );
  QCOMPARE( loaded->name(), QStringLiteral( "Brunnen" ) );
  QCOMPARE( loaded->featureCount(), brunnen->featureCount() );

  // Deleting the entry takes both files.
  select( newDock, listed );
  // DeleteSlot is reached through the meta-object by its name, as a connected signal would reach
  // it.
  QVERIFY( QMetaObject::invokeMethod( &newDock, "DeleteSlot" ) );
  QVERIFY2( mMessages->count() == 0, qPrintable( mMessages->texts().join( '\n' ) ) );
  QCOMPARE( themeFiles( directory ), before );
}

void TestSaveDock::departmentWithoutStandardDirectory_data()
{
  QTest::addColumn<QString>( "department" );
  QTest::newRow( "directory missing on disk" ) << "Planung";
  QTest::newRow( "department not configured" ) << "Fremd";
}

// Saving into a department that lacks a usable standard directory: one whose directory is missing
// on disk, or one that the configuration does not list.
void TestSaveDock::departmentWithoutStandardDirectory()
{
  QFETCH( QString, department );
  KV4QGisGui dock( nullptr, Qt::WindowFlags() );
  QTreeWidgetItem *departmentItem = item( dock, { department } );
  // Fremd is not in the configuration, so the dock lists no item for it and the test makes one.
  if ( !departmentItem )
  {
    // A department that only a theme file names: not in the configuration's list.
    Fachbereich foreign;
    foreign.name = department;
    // Full rights, so the refusal can come only from the missing standard directory and not from a
    // rights check.
    foreign.canRead = foreign.canWrite = true;
    departmentItem = new QTreeWidgetItem( dock.treeWidget->topLevelItem( 0 ), QStringList( department ) );
    departmentItem->setData( 0, Qt::UserRole, QVariant::fromValue( foreign ) );
  }
  QTreeWidgetItem *entry = SaveTest::newEntry( departmentItem );
  select( dock, entry );
  selectInQgis( { QgsProject::instance()->layerTreeRoot()->findLayer( addShape( QStringLiteral( "Brunnen" ) ) ) } );
  const QMap<QString, QByteArray> before = SaveTest::directorySnapshot( umweltDir() );

  // One critical message naming the department. The entry keeps its name and stays without a file,
  // Umwelt is untouched, and the missing directory is not created either.
  dock.actThemaSpeichern->trigger();
  QCOMPARE( mMessages->count(), 1 );
  QCOMPARE( mMessages->last().kind, UserMessage::Critical );
  QCOMPARE( mMessages->last().title, SAVE_ERROR_TITLE );
  QCOMPARE( mMessages->last().text, QStringLiteral( "Für den Fachbereich %1 wurde kein gültiges Standardverzeichnis eingetragen. "
                                                    "Das Thema konnte nicht gespeichert werden" ).arg( department ) );
  QCOMPARE( entry->text( 0 ), NEW_ENTRY );
  QVERIFY( !recordOf( entry ).hasFile );
  QCOMPARE( SaveTest::directorySnapshot( umweltDir() ), before );
  QVERIFY( !QFileInfo::exists( themeDir() + QStringLiteral( "/fehlt" ) ) );
}

// A backslash separates the levels of a TreePath, so a name containing one is refused, whether it
// is typed into the entry or taken from a group title.
void TestSaveDock::namesWithBackslashAreRefused()
{
  KV4QGisGui dock( nullptr, Qt::WindowFlags() );
  QTreeWidgetItem *entry = SaveTest::newEntry( item( dock, { "Umwelt" } ) );
  entry->setText( 0, QStringLiteral( "Pegel\\alt" ) );
  select( dock, entry );
  selectInQgis( { QgsProject::instance()->layerTreeRoot()->findLayer( addShape( QStringLiteral( "Brunnen" ) ) ) } );
  // Taken once and compared after both refused saves, since neither may write anything.
  const QMap<QString, QByteArray> before = SaveTest::directorySnapshot( umweltDir() );
  dock.actThemaSpeichern->trigger();
  QCOMPARE( mMessages->count(), 1 );
  QCOMPARE( mMessages->last().kind, UserMessage::Critical );
  QVERIFY( mMessages->last().text.contains( QStringLiteral( "Pegel\\alt" ) ) );
  QCOMPARE( SaveTest::directorySnapshot( umweltDir() ), before );

  // A group title with a backslash would become the fresh entry's name.
  mMessages->clear();
  entry->setText( 0, NEW_ENTRY );
  QgsLayerTreeGroup *group = QgsProject::instance()->layerTreeRoot()->addGroup( QStringLiteral( "Nord\\Süd" ) );
  addShape( QStringLiteral( "Brunnen" ), group );
  selectInQgis( { group } );
  dock.actThemaSpeichern->trigger();
  QCOMPARE( mMessages->count(), 1 );
  QVERIFY( mMessages->last().text.contains( QStringLiteral( "Nord\\Süd" ) ) );
  QCOMPARE( entry->text( 0 ), NEW_ENTRY );
  QCOMPARE( SaveTest::directorySnapshot( umweltDir() ), before );
}

// Saving over Pegel with a layer the theme format cannot take: two questions, and No to the second
// leaves everything as it was.
void TestSaveDock::unsupportedLayersAnsweredNo()
{
  KV4QGisGui dock( nullptr, Qt::WindowFlags() );
  QTreeWidgetItem *pegel = item( dock, { "Umwelt", "Wasser", "Pegel" } );
  const KvplusThema old = recordOf( pegel );
  select( dock, pegel );
  QgsVectorLayer *sketch = new QgsVectorLayer( QStringLiteral( "Point?crs=EPSG:25832" ), QStringLiteral( "Skizze" ), QStringLiteral( "memory" ) );
  // Added with a legend entry, so findLayer can find it in the layer tree.
  QgsProject::instance()->addMapLayer( sketch );
  QgsLayerTreeGroup *root = QgsProject::instance()->layerTreeRoot();
  selectInQgis( { root->findLayer( addShape( QStringLiteral( "Brunnen" ) ) ), root->findLayer( sketch ) } );
  const QMap<QString, QByteArray> before = SaveTest::directorySnapshot( umweltDir() );
  // The answers are used in the order the questions come: Yes to the overwrite question, then No
  // to the question about unsupported layers, which the last title confirms.
  mMessages->enqueueAnswer( QMessageBox::Yes );
  mMessages->enqueueAnswer( QMessageBox::No );

  dock.actThemaSpeichern->trigger();
  QCOMPARE( mMessages->count(), 2 );
  QCOMPARE( mMessages->last().title, QStringLiteral( "Fehlerhafte(r) Layer" ) );
  // The unsupported memory layer is named on a line of its own between CRLFs.
  QVERIFY( mMessages->last().text.contains( QStringLiteral( "\r\nSkizze\r\n" ) ) );
  QCOMPARE( SaveTest::directorySnapshot( umweltDir() ), before );
  QCOMPARE( recordOf( pegel ).layers, old.layers );
  QCOMPARE( pegel->text( 0 ), QStringLiteral( "Pegel" ) );
}

void TestSaveDock::unsupportedLayersAskedBeforeCredentials_data()
{
  QTest::addColumn<bool>( "storedLogin" );
  QTest::addColumn<QList<int>>( "answers" );
  QTest::addColumn<QString>( "typedPassword" );
  QTest::addColumn<QStringList>( "boxes" );
  // Each number is how many message boxes appeared before that credential dialog: {1} means one
  // dialog right after the first box.
  QTest::addColumn<QList<int>>( "credentialDialogs" ); // per dialog: the boxes shown before it
  QTest::addColumn<bool>( "saved" );

  const QString invalid = QStringLiteral( "Fehlerhafte(r) Layer" );
  const QString kartavia = QStringLiteral( "Kartavia" );
  const int yes = QMessageBox::Yes;
  const int no = QMessageBox::No;
  // The rows cover No, which asks no credentials, and Yes with a typed password. In the third row
  // the typed password contains '@', the character that ends the login in the saved connection
  // (see the startsWith check), and the save ends with a second box and no file. The last two rows
  // use a stored login, where a second Yes answers the question about taking it and no credential
  // dialog opens.
  QTest::newRow( "no: no credentials asked" )
      << false << QList<int> { no } << QString() << QStringList { invalid } << QList<int>() << false;
  QTest::newRow( "yes: credentials asked afterwards" )
      << false << QList<int> { yes } << "geheim" << QStringList { invalid } << QList<int> { 1 } << true;
  QTest::newRow( "yes, credentials that cannot be stored" )
      << false << QList<int> { yes } << "ge@heim" << QStringList { invalid, kartavia } << QList<int> { 1 } << false;
  QTest::newRow( "stored login, no" )
      << true << QList<int> { no } << QString() << QStringList { invalid } << QList<int>() << false;
  QTest::newRow( "stored login, yes: taking it asked afterwards" )
      << true << QList<int> { yes, yes } << QString() << QStringList { invalid, kartavia } << QList<int>() << true;
}

// Whatever the path to the server's password, the dock must ask about unsupported layers before it
// asks for any credentials.
void TestSaveDock::unsupportedLayersAskedBeforeCredentials()
{
  QFETCH( bool, storedLogin );
  QFETCH( QList<int>, answers );
  QFETCH( QString, typedPassword );
  QFETCH( QStringList, boxes );
  QFETCH( bool, saved );
  REQUIRE_PG_TEST_DATABASE();
  QVERIFY( preparePostgis() );

  // A database layer whose source holds no password: the server's password
  // comes from the environment, or from a stored login.
  QgsDataSourceUri uri;
  QString configId;
  // Runs on every exit from the test, including a failed QVERIFY, so neither the environment
  // password nor the stored login reaches the next row or test.
  const auto forgetPasswords = qScopeGuard( [&configId] {
    qunsetenv( "PGPASSWORD" );
    if ( !configId.isEmpty() )
      QgsApplication::authManager()->removeAuthenticationConfig( configId );
  } );
  if ( storedLogin )
  {
    QgsAuthManager *authManager = QgsApplication::authManager();
    // The authentication manager needs a master password before it can store a configuration.
    QVERIFY( authManager->setMasterPassword( QStringLiteral( "master" ), true ) );
    QgsAuthMethodConfig config( QStringLiteral( "Basic" ) );
    config.setName( QStringLiteral( "Kataster" ) );
    config.setConfig( QStringLiteral( "username" ), PgTestDatabase::user() );
    config.setConfig( QStringLiteral( "password" ), PgTestDatabase::password() );
    QVERIFY( authManager->storeAuthenticationConfig( config ) );
    configId = config.id();
    // User and password stay empty in the URI; only the authentication config id tells QGIS how to
    // log in.
    uri.setConnection( PgTestDatabase::host(), PgTestDatabase::port(), mDatabase->name(), QString(), QString(),
                       QgsDataSourceUri::SslPrefer, configId );
  }
  else
  {
    // The user goes into the URI but the password does not, so the layer becomes valid only
    // through PGPASSWORD and its source holds no password for the dock to copy.
    qputenv( "PGPASSWORD", PgTestDatabase::password().toUtf8() );
    uri.setConnection( PgTestDatabase::host(), PgTestDatabase::port(), mDatabase->name(), PgTestDatabase::user(), QString() );
  }
  uri.setDataSource( QStringLiteral( "public" ), QStringLiteral( "flurstuecke" ), QStringLiteral( "geom" ), QString(), QStringLiteral( "gid" ) );
  QgsVectorLayer *database = new QgsVectorLayer( uri.uri( false ), QStringLiteral( "Flurstücke" ), QStringLiteral( "postgres" ) );
  QgsProject::instance()->addMapLayer( database );
  QVERIFY2( database->isValid(), qPrintable( database->source() ) );
  QgsVectorLayer *sketch = new QgsVectorLayer( QStringLiteral( "Point?crs=EPSG:25832" ), QStringLiteral( "Skizze" ), QStringLiteral( "memory" ) );
  QgsProject::instance()->addMapLayer( sketch );
  QgsLayerTreeGroup *root = QgsProject::instance()->layerTreeRoot();
  QgsMapLayer *shape = addShape( QStringLiteral( "Brunnen" ) );

  KV4QGisGui dock( nullptr, Qt::WindowFlags() );
  QTreeWidgetItem *entry = SaveTest::newEntry( item( dock, { "Umwelt" } ) );
  select( dock, entry );
  // Three layers: a shape layer, the database layer, and the unsupported memory layer.
  selectInQgis( { root->findLayer( shape ), root->findLayer( database ), root->findLayer( sketch ) } );
  const QMap<QString, QByteArray> before = SaveTest::directorySnapshot( umweltDir() );
  for ( int answer : answers )
    mMessages->enqueueAnswer( QMessageBox::StandardButton( answer ) );
  // Accepts the next credential dialog with user "getippt" and the row's typed password, and
  // records how many message boxes came before each dialog.
  CredentialAnswers credentials( mMessages.get() );
  credentials.enqueueAccepted( QStringLiteral( "getippt" ), typedPassword );

  dock.actThemaSpeichern->trigger();
  QStringList titles;
  for ( const MessageRecorder::Message &message : mMessages->messages() )
    titles << message.title;
  // Checks both the number and the order of message boxes against the row.
  QCOMPARE( titles, boxes );
  // The question names the unsupported layer only; the database layer is one of those to save.
  QCOMPARE( mMessages->messages().first().kind, UserMessage::Question );
  QVERIFY( mMessages->messages().first().text.contains( QStringLiteral( "\r\nSkizze\r\n" ) ) );
  QVERIFY( !mMessages->messages().first().text.contains( QStringLiteral( "Flurstücke" ) ) );
  // QTEST compares against the row's credentialDialogs column.
  QTEST( credentials.boxesBefore(), "credentialDialogs" );

  if ( !saved )
  {
    QCOMPARE( SaveTest::directorySnapshot( umweltDir() ), before );
    QCOMPARE( entry->text( 0 ), NEW_ENTRY );
    QVERIFY( !recordOf( entry ).hasFile );
    return;
  }
  const KvplusThema record = recordOf( entry );
  QVERIFY( record.hasFile );
  // The memory layer is left out, so the record and the written file hold two layers: the shape
  // layer and the database layer, in that order.
  QCOMPARE( record.layers.size(), 2 );
  KvplusThema written = SaveTest::readTheme( record.filePath );
  QCOMPARE( written.layers.size(), 2 );
  const ThemeSource *source = written.layers.at( 1 )->source;
  QVERIFY( source && source->isDatabase );
  // With a stored login the saved connection carries the login's user and password; otherwise it
  // carries what was typed into the dialog. Either way the login comes before '@'.
  const QString login = storedLogin ? PgTestDatabase::user() + QLatin1Char( '/' ) + PgTestDatabase::password()
                                    : QStringLiteral( "getippt/" ) + typedPassword;
  QVERIFY( static_cast<const DatabaseSource *>( source )->connection.startsWith( login + QLatin1Char( '@' ) ) );
  // Removes any stored records that the saved theme brought, so later tests start without them.
  SaveTest::deleteRecords( written );
}

void TestSaveDock::failedWriteLeavesTheEntry()
{
  KV4QGisGui dock( nullptr, Qt::WindowFlags() );
  QTreeWidgetItem *entry = SaveTest::newEntry( item( dock, { "Umwelt" } ) );
  // The entry's file lies in a directory that has gone.
  KvplusThema gone;
  gone.filePath = mWorkspace->rootPath() + QStringLiteral( "/weg/th_5.xml" );
  entry->setData( 0, Qt::UserRole, QVariant::fromValue( gone ) );
  select( dock, entry );
  selectInQgis( { QgsProject::instance()->layerTreeRoot()->findLayer( addShape( QStringLiteral( "Brunnen" ) ) ) } );

  dock.actThemaSpeichern->trigger();
  QCOMPARE( mMessages->count(), 1 );
  QCOMPARE( mMessages->last().kind, UserMessage::Critical );
  // The failure is reported and nothing about the entry changes: name, file path and its still
  // empty layers.
  QVERIFY( mMessages->last().text.startsWith( SAVE_ERROR_TITLE ) );
  QCOMPARE( entry->text( 0 ), NEW_ENTRY );
  QCOMPARE( recordOf( entry ).filePath, gone.filePath );
  QVERIFY( recordOf( entry ).layers.isEmpty() );
  // Ends the dock's busy cursor even on failure; a cursor left set would show that the override
  // was not restored.
  QVERIFY( !QApplication::overrideCursor() );
}

void TestSaveDock::isoMetadataSurvivesSavingOver()
{
  // A metadata tool's ISO metadata, its namespaces declared on the root.
  const QString gmd = QStringLiteral( "http://www.isotc211.org/2005/gmd" );
  const QString gco = QStringLiteral( "http://www.isotc211.org/2005/gco" );
  ThemeFixture::Theme messnetz;
  messnetz.treePathText = QStringLiteral( "Umwelt\\Messnetz" );
  messnetz.positionText = QStringLiteral( "1" );
  messnetz.metadataXml = QStringLiteral( "<gmd:MD_Metadata><gmd:fileIdentifier><gco:CharacterString>Luftgüte – Messnetz</gco:CharacterString>"
                                         "</gmd:fileIdentifier><gmd:dateStamp><gco:Date>2021-03-01</gco:Date></gmd:dateStamp></gmd:MD_Metadata>" );
  messnetz.layers = { ThemeFixture::shapeLayer( QStringLiteral( "generic:point" ) ) };
  // The fixture writes the metadata without declarations; the replace below declares gmd and gco
  // on the LayerGroup start tag, as a separate metadata editor would.
  QByteArray bytes = ThemeFixture::themeXmlBytes( messnetz );
  bytes.replace( "<LayerGroup ", QStringLiteral( "<LayerGroup xmlns:gmd=\"%1\" xmlns:gco=\"%2\" " ).arg( gmd, gco ).toUtf8() );
  const QString xmlPath = umweltDir() + QStringLiteral( "/th_3.xml" );
  QVERIFY( ThemeFixture::writeFile( xmlPath, bytes ) );
  QVERIFY( ThemeFixture::writeFile( ThemeFormat::sldPathFor( xmlPath ), ThemeFixture::themeSld( messnetz ).toUtf8() ) );
  QgsLayerTreeGroup *root = QgsProject::instance()->layerTreeRoot();
  QgsVectorLayer *brunnen = addShape( QStringLiteral( "Brunnen" ) );

  // Two rounds, each with a new dock reading the file: the second round saves over the file that
  // the first round wrote, so the declarations must survive in what the dock itself produced.
  for ( int save = 1; save <= 2; ++save )
  {
    KV4QGisGui dock( nullptr, Qt::WindowFlags() );
    QTreeWidgetItem *entry = item( dock, { "Umwelt", "Messnetz" } );
    QVERIFY2( entry, qPrintable( QStringLiteral( "save %1: not listed" ).arg( save ) ) );
    QCOMPARE( recordOf( entry ).layers.size(), 1 );
    select( dock, entry );
    selectInQgis( { root->findLayer( brunnen ) } );
    mMessages->clear();
    // Messnetz already has a file, so each round must answer the overwrite question.
    mMessages->enqueueAnswer( QMessageBox::Yes );
    dock.actThemaSpeichern->trigger();
    QCOMPARE( mMessages->count(), 1 );
    QCOMPARE( mMessages->last().kind, UserMessage::Question );
    QCOMPARE( recordOf( entry ).filePath, xmlPath );

    const QByteArray written = SaveTest::fileBytes( xmlPath );
    // Reading with namespaces fails on any prefix left undeclared, so an empty error proves the
    // declarations were carried along.
    QCOMPARE( namespaceError( written ), QString() );
    QDomDocument document;
    QVERIFY( document.setContent( written, true ) );
    const QDomElement metadata = document.documentElement().firstChildElement();
    QCOMPARE( metadata.namespaceURI(), gmd );
    QCOMPARE( metadata.localName(), QStringLiteral( "MD_Metadata" ) );
    // Checks the namespace URI and not only the prefix, with the non-ASCII identifier text kept.
    const QDomElement identifier = metadata.firstChildElement().firstChildElement();
    QCOMPARE( identifier.namespaceURI(), gco );
    QCOMPARE( identifier.text(), QStringLiteral( "Luftgüte – Messnetz" ) );
    QCOMPARE( metadata.lastChildElement().firstChildElement().text(), QStringLiteral( "2021-03-01" ) );
  }
  // After two saves, a third dock must still list Messnetz with its single layer.
  KV4QGisGui reloaded( nullptr, Qt::WindowFlags() );
  QTreeWidgetItem *listed = item( reloaded, { "Umwelt", "Messnetz" } );
  QVERIFY( listed );
  QCOMPARE( recordOf( listed ).layers.size(), 1 );
}

void TestSaveDock::themeThatDoesNotReadBackReplacesNothing()
{
  KV4QGisGui dock( nullptr, Qt::WindowFlags() );
  QTreeWidgetItem *pegel = item( dock, { "Umwelt", "Wasser", "Pegel" } );
  QVERIFY( pegel );
  const KvplusThema old = recordOf( pegel );
  // Since the dock read it, another program has given the theme metadata that names layer groups in
  // the tree's own words: carried over, they would make the theme file two themes.
  QVERIFY( ThemeFixture::writeFile( old.filePath, ThemeFixture::themeXmlBytes( pegelTheme(
                                      QStringLiteral( "<gmd:MD_Metadata xmlns:gmd=\"http://www.isotc211.org/2005/gmd\"><gmd:contentInfo>"
                                                      "<LayerGroup Name=\"Pegel\"/><LayerGroup Name=\"Messstellen\"/>"
                                                      "</gmd:contentInfo></gmd:MD_Metadata>" ) ) ) ) );
  const QMap<QString, QByteArray> before = SaveTest::directorySnapshot( umweltDir() );
  select( dock, pegel );
  selectInQgis( { QgsProject::instance()->layerTreeRoot()->findLayer( addShape( QStringLiteral( "Brunnen" ) ) ) } );
  mMessages->enqueueAnswer( QMessageBox::Yes );

  dock.actThemaSpeichern->trigger();
  // First the overwrite question, then the critical message naming the file. The directory, the
  // entry's name and its record stay as the rewritten file left them, and the busy cursor is gone.
  QCOMPARE( mMessages->count(), 2 );
  QCOMPARE( mMessages->last().kind, UserMessage::Critical );
  QCOMPARE( mMessages->last().title, QStringLiteral( "Kartavia" ) );
  QCOMPARE( mMessages->last().text, QStringLiteral( "Fehler beim Speichern der Themendefinition:\r\n" ) + old.filePath );
  QCOMPARE( SaveTest::directorySnapshot( umweltDir() ), before );
  QCOMPARE( pegel->text( 0 ), QStringLiteral( "Pegel" ) );
  QCOMPARE( recordOf( pegel ).filePath, old.filePath );
  QCOMPARE( recordOf( pegel ).layers, old.layers );
  QVERIFY( !QApplication::overrideCursor() );
}

void TestSaveDock::rowWithGapsNumberedOnSaving_data()
{
  QTest::addColumn<QString>( "entry" ); // saved onto: a theme of the row, or a fresh entry at its end
  QTest::addColumn<QString>( "row" ); // Umwelt's entries afterwards, in the dock and after a restart

  // Rows for saving over Boden, which keeps the three names, and for saving onto a fresh entry
  // after them, which adds Brunnen.
  QTest::newRow( "saved over the last theme" ) << "Boden" << "Wasser,Luft,Boden";
  QTest::newRow( "a fresh entry at the end" ) << NEW_ENTRY << "Wasser,Luft,Boden,Brunnen";
}

// Another program left gaps in Umwelt's positions; any save among these entries renumbers them in
// tree order, on disk too.
void TestSaveDock::rowWithGapsNumberedOnSaving()
{
  QFETCH( QString, entry );
  QFETCH( QString, row );

  // Written by another program: Wasser 0, Luft 5, Boden 6.
  ThemeFixture::Theme luft;
  luft.treePathText = QStringLiteral( "Umwelt\\Luft" );
  luft.positionText = QStringLiteral( "5" );
  luft.layers = { ThemeFixture::shapeLayer( QStringLiteral( "generic:point" ) ) };
  // A copy of Luft that differs only in path and position, so Boden has the same single layer.
  ThemeFixture::Theme boden = luft;
  boden.treePathText = QStringLiteral( "Umwelt\\Boden" );
  boden.positionText = QStringLiteral( "6" );
  const QString luftPath = ThemeFixture::write( umweltDir(), QStringLiteral( "th_3.xml" ), luft );
  const QString bodenPath = ThemeFixture::write( umweltDir(), QStringLiteral( "th_4.xml" ), boden );
  const QByteArray pegelBefore = SaveTest::fileBytes( umweltDir() + QStringLiteral( "/th_1.xml" ) );

  KV4QGisGui dock( nullptr, Qt::WindowFlags() );
  QTreeWidgetItem *umwelt = item( dock, { "Umwelt" } );
  QCOMPARE( childTexts( umwelt ), QStringLiteral( "Wasser,Luft,Boden" ) );
  // Only saving over Boden meets an existing file and asks the overwrite question.
  QTreeWidgetItem *target = entry == NEW_ENTRY ? SaveTest::newEntry( umwelt ) : SaveTest::childNamed( umwelt, entry );
  select( dock, target );
  selectInQgis( { QgsProject::instance()->layerTreeRoot()->findLayer( addShape( QStringLiteral( "Brunnen" ) ) ) } );
  if ( entry != NEW_ENTRY )
    mMessages->enqueueAnswer( QMessageBox::Yes );
  dock.actThemaSpeichern->trigger();
  QCOMPARE( mMessages->count(), entry == NEW_ENTRY ? 0 : 1 );

  QCOMPARE( childTexts( umwelt ), row );
  const QStringList texts = row.split( QLatin1Char( ',' ) );
  // Index 0 is the folder Wasser, whose place is written in Pegel's file and must not change, so
  // checking starts at 1. Worked numbers: Luft 5 becomes 1, Boden 6 becomes 2, and a new Brunnen
  // gets 3.
  for ( int index = 1; index < texts.size(); ++index )
  {
    const KvplusThema record = recordOf( umwelt->child( index ) );
    QCOMPARE( record.position, index );
    QCOMPARE( SaveTest::readDocument( record.filePath ).documentElement().attribute( QStringLiteral( "Position" ) ), QString::number( index ) );
  }
  // Wasser keeps its place, and its theme file every byte.
  QCOMPARE( SaveTest::fileBytes( umweltDir() + QStringLiteral( "/th_1.xml" ) ), pegelBefore );
  // Renumbering rewrites Luft and Boden in their own files rather than moving them to new ones.
  QVERIFY( recordOf( SaveTest::childNamed( umwelt, QStringLiteral( "Luft" ) ) ).filePath == luftPath );
  QVERIFY( recordOf( SaveTest::childNamed( umwelt, QStringLiteral( "Boden" ) ) ).filePath == bodenPath );

  // A new dock must read the same order back from the files.
  KV4QGisGui restarted( nullptr, Qt::WindowFlags() );
  QCOMPARE( childTexts( item( restarted, { "Umwelt" } ) ), row );
}

void TestSaveDock::fileNamesNeverRepeat()
{
  KvplusThema first;
  // newThemeFileName fills only the record's filePath; nothing is written until the test writes
  // it.
  KV4QGisGui::newThemeFileName( umweltDir(), first );
  QVERIFY( SaveTest::writeFileBytes( first.filePath, "<LayerGroup/>" ) );
  KvplusThema second;
  KV4QGisGui::newThemeFileName( umweltDir(), second );
  QVERIFY( second.filePath != first.filePath );
  QVERIFY( !QFileInfo::exists( second.filePath ) );
  // A theme SLD alone takes the name as well.
  QVERIFY( SaveTest::writeFileBytes( ThemeFormat::sldPathFor( second.filePath ), "<StyledLayerDescriptor/>" ) );
  KvplusThema third;
  KV4QGisGui::newThemeFileName( umweltDir(), third );
  QVERIFY( third.filePath != second.filePath && third.filePath != first.filePath );

  // Two saves of new entries in a row write two files.
  KV4QGisGui dock( nullptr, Qt::WindowFlags() );
  const QStringList before = themeFiles( umweltDir() );
  // Each empty save in a row writes one theme XML and no SLD, so two saves add two files; a
  // repeated name would leave one.
  for ( int i = 0; i < 2; ++i )
  {
    QTreeWidgetItem *entry = SaveTest::newEntry( item( dock, { "Umwelt" } ) );
    select( dock, entry );
    KvplusThema empty;
    empty.hasFile = false;
    QVERIFY( dock.saveTheme( empty, false, QString() ).hasFile );
  }
  QCOMPARE( themeFiles( umweltDir() ).size(), before.size() + 2 );
}

void TestSaveDock::positionsAndDepartments()
{
  // Umwelt\Wasser\Pegel\Messstellen with Wasser at 2, Pegel at 5 and the entry at 1.
  QTreeWidgetItem root( QStringList( QStringLiteral( "Arbeitsplatz7" ) ) );
  QTreeWidgetItem *umwelt = new QTreeWidgetItem( &root, QStringList( QStringLiteral( "Umwelt" ) ) );
  Fachbereich department;
  department.name = QStringLiteral( "Umwelt" );
  department.canWrite = true;
  umwelt->setData( 0, Qt::UserRole, QVariant::fromValue( department ) );
  QTreeWidgetItem *wasser = nullptr;
  // Three Wasser items; the last, kept here, is child 2 of Umwelt. Likewise the last of six Pegel
  // items is child 5 of that Wasser.
  for ( int i = 0; i < 3; ++i )
    wasser = new QTreeWidgetItem( umwelt, QStringList( QStringLiteral( "Wasser" ) ) );
  QTreeWidgetItem *pegel = nullptr;
  for ( int i = 0; i < 6; ++i )
    pegel = new QTreeWidgetItem( wasser, QStringList( QStringLiteral( "Pegel" ) ) );
  new QTreeWidgetItem( pegel, QStringList( QStringLiteral( "Davor" ) ) );
  QTreeWidgetItem *messstellen = new QTreeWidgetItem( pegel, QStringList( QStringLiteral( "Messstellen" ) ) );

  // positionPath gives the last n child indexes on the way up from the item. With 2 that is {2,
  // 5}; with 4 it starts with Umwelt's index 0 and one more 0, giving {0, 0, 2, 5}. Messstellen
  // with 1 gives {1}, and 0 gives an empty path.
  QCOMPARE( KV4QGisGui::positionPath( pegel, 2 ), QVector<int>( { 2, 5 } ) );
  QCOMPARE( KV4QGisGui::positionPath( pegel, 4 ), QVector<int>( { 0, 0, 2, 5 } ) );
  QCOMPARE( KV4QGisGui::positionPath( messstellen, 1 ), QVector<int>( { 1 } ) );
  QCOMPARE( KV4QGisGui::positionPath( pegel, 0 ), QVector<int>() );
  // departmentOfItem walks upward to the first item holding a Fachbereich, which may be the item
  // itself. Above the departments and for null there is none.
  QCOMPARE( KV4QGisGui::departmentOfItem( messstellen )->name, QStringLiteral( "Umwelt" ) );
  QCOMPARE( KV4QGisGui::departmentOfItem( umwelt )->name, QStringLiteral( "Umwelt" ) );
  QVERIFY( !KV4QGisGui::departmentOfItem( &root ) );
  QVERIFY( !KV4QGisGui::departmentOfItem( nullptr ) );
}

KV_QGIS_TEST_MAIN( TestSaveDock )
#include "TestSaveDock.moc"
