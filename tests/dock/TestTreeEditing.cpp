/*
 * Tests the editing commands of the theme tree dock KV4QGisGui: its context menus, renaming,
 * deleting and adding entries, and the failures of each. It checks the results in the tree, in the
 * theme XML files and in the configuration. Each test row writes a rights configuration into a
 * fresh EditWorkspace and opens a dock on it. It then selects an item by a slash path and calls a
 * slot by name through the meta-object system. Afterwards it compares the tree's outline, the
 * messages caught by MessageRecorder, each theme file's root attributes and a hash of the whole
 * workspace. A second dock built in outlineAfterRestart reads everything again, which shows
 * whether a change reached the disk.
 */
#include "EditTestSupport.h"
#include "KV4QGisGui.h"
#include "KvplusThema.h"
#include "MessageRecorder.h"
#include "ThemeDefinitionFile.h"
#include "ThemeFixture.h"
#include "TreeItems.h"

#include <QAction>
#include <QDomDocument>
#include <QApplication>
#include <QMenu>
#include <QRegularExpression>
#include <QTimer>
#include <QTreeWidgetItem>
#include <QtTest>

#include <memory>

using namespace EditTestSupport;

namespace
{
  // The tree as EditTestSupport::outline writes it: each item's text, then its children in
  // brackets, with siblings separated by commas; the local root itself does not appear, only its
  // departments.
  const QString sInitialOutline = QStringLiteral( "Umwelt[Wasser[Pegel,Brunnen],Luft,Leer],Planung[Verkehr[Strassen]]" );

  // Entry n holds the root attributes of th_n.xml as "Name|Fachbereich|TreePath|Position". The
  // Position has one number per level below the department, so Pegel at 0\0 lies in the row-0
  // folder Wasser at row 0. Only the first four entries belong to Umwelt.
  const QStringList sInitialFiles = {
    QStringLiteral( "Pegel|Umwelt|Umwelt\\Wasser\\Pegel|0\\0" ),
    QStringLiteral( "Brunnen|Umwelt|Umwelt\\Wasser\\Brunnen|0\\1" ),
    QStringLiteral( "Luft|Umwelt|Umwelt\\Luft|1" ),
    QStringLiteral( "Leer|Umwelt|Umwelt\\Leer|2" ),
    QStringLiteral( "Strassen|Planung|Planung\\Verkehr\\Strassen|0\\0" ),
  };

  // The critical message expected in the rows where the configuration file cannot be written.
  const QString sConfigFailure = QStringLiteral( "Es ist ein Fehler beim Speichern von Informationen in der Konfigurationsdatei aufgetreten." );

  // Turns "Umwelt/Wasser/Pegel" into the item texts to walk down from the local root; an empty
  // text gives an empty list.
  QStringList path( const QString &text )
  {
    return text.split( QLatin1Char( '/' ), Qt::SkipEmptyParts );
  }

  /**
   * The expected root attributes of the five theme files: the initial ones
   * with the changes \a changes ("2=Name|Fachbereich|TreePath|Position", or
   * "2=-" for a deleted theme).
   */
  QStringList filesWith( const QStringList &changes )
  {
    // Changes are applied in order, so a later change for the same number wins; the deleteEntries
    // and newEntries tests rely on this when they pass the arrangement followed by the changes.
    QStringList files = sInitialFiles;
    for ( const QString &change : changes )
    {
      // The number is 1-based, so "2=-" replaces index 1; a number outside 1 to 5 would index past
      // the list.
      const int number = change.section( QLatin1Char( '=' ), 0, 0 ).toInt();
      // Everything after the first '=' is kept, and "-" matches what files() reports for a missing
      // file.
      files[number - 1] = change.section( QLatin1Char( '=' ), 1 );
    }
    return files;
  }
}

// In QtTest each private slot is a test, and a slot named with _data supplies its rows; init and
// cleanup run around each row, so each row gets its own workspace and dock.
class TestTreeEditing : public QObject
{
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void contextMenus_data();
    void contextMenus();
    void rename_data();
    void rename();
    void renamedThemeKeepsItsMetadata();
    void onlyTheEditedItemIsRenamed();
    void deleteEntries_data();
    void deleteEntries();
    void newEntries_data();
    void newEntries();
    void lastThemeOfAFolderLeavesAnEmptyTheme_data();
    void lastThemeOfAFolderLeavesAnEmptyTheme();
    void failuresChangeNothing_data();
    void failuresChangeNothing();
    void createDepartmentDoesNothing();
    void collectThemesAndDepth();

  private:
    // Replaces any earlier dock. The dock reads the configuration when it is built, so writeConfig
    // and any root-attribute changes must come before this call.
    KV4QGisGui &openDock();
    // Returns null when no item matches the path, and in that case leaves nothing selected.
    QTreeWidgetItem *select( const QString &itemPath );
    // The dock's single top-level item, under which the departments hang.
    QTreeWidgetItem *localRoot() const { return mDock->treeWidget->topLevelItem( 0 ); }
    // One string per theme 1 to 5: its root attributes, "sld only" when only the SLD file is left,
    // or "-" when neither file exists.
    QStringList files() const;
    //! The bytes of the theme XML files th_1 to th_5 ("" for a missing one).
    QList<QByteArray> themeXmlContents() const;
    //! The theme XML files of Umwelt that are not in the catalogue.
    QStringList newThemeFiles() const;
    //! The outline of a new dock, which reads the configuration and the theme files again.
    QString outlineAfterRestart();
    // Opens the item for editing through RenameSlot and then sets its text the way a confirmed
    // editor would, which is what makes the dock react.
    void renameTo( const QString &itemPath, const QString &newName );
    /**
     * The items at or below \a department whose places differ from those
     * their records or files hold: a theme's position and folder positions,
     * a folder's data, and each theme file's Position.
     */
    QStringList placesOutOfStep( QTreeWidgetItem *department ) const;

    // Declared before the dock, and cleanup releases the dock first, so the dock never outlives
    // the workspace it was opened on.
    std::unique_ptr<EditWorkspace> mWorkspace;
    std::unique_ptr<MessageRecorder> mMessages;
    std::unique_ptr<KV4QGisGui> mDock;
};

// A new workspace and recorder for each row, so files changed by one row are never seen by the
// next.
void TestTreeEditing::init()
{
  mWorkspace = std::make_unique<EditWorkspace>();
  mMessages = std::make_unique<MessageRecorder>();
}

void TestTreeEditing::cleanup()
{
  // The dock goes first, then the recorder of its messages, then the workspace.
  mDock.reset();
  mMessages.reset();
  // Some rows make the workspace read-only and may stop at a failed check before restoring it, so
  // owner write permission is restored here before the workspace is released.
  if ( mWorkspace )
    makeWritableByOwner( mWorkspace->rootPath() );
  mWorkspace.reset();
}

KV4QGisGui &TestTreeEditing::openDock()
{
  mDock = std::make_unique<KV4QGisGui>( nullptr, Qt::WindowFlags() );
  return *mDock;
}

QTreeWidgetItem *TestTreeEditing::select( const QString &itemPath )
{
  // itemAt walks the path from the local root and may return null.
  QTreeWidgetItem *item = itemAt( localRoot(), path( itemPath ) );
  // Clearing first keeps the selection to a single item, which the delete and new-entry tests
  // compare exactly.
  mDock->treeWidget->clearSelection();
  if ( item )
  {
    // The slots run without a mouse click, so both the current item, which rename reads back
    // through currentItem(), and the selection are set here.
    mDock->treeWidget->setCurrentItem( item );
    item->setSelected( true );
  }
  return item;
}

QStringList TestTreeEditing::files() const
{
  QStringList result;
  // The workspace holds five themes, numbered 1 to 5 as in sInitialFiles.
  for ( int number = 1; number <= 5; ++number )
  {
    const bool xml = QFileInfo::exists( mWorkspace->themeXml( number ) );
    const bool sld = QFileInfo::exists( mWorkspace->themeSld( number ) );
    // For example, a deleted theme whose SLD was also removed gives "-", while one whose XML alone
    // is gone gives "sld only".
    result << ( xml ? rootAttributes( mWorkspace->themeXml( number ) ) : sld ? QStringLiteral( "sld only" ) : QStringLiteral( "-" ) );
  }
  return result;
}

QList<QByteArray> TestTreeEditing::themeXmlContents() const
{
  QList<QByteArray> result;
  for ( int number = 1; number <= 5; ++number )
  {
    QFile file( mWorkspace->themeXml( number ) );
    // An unreadable or missing file counts as empty bytes, so a deleted file compares unequal to
    // its earlier content.
    result << ( file.open( QIODevice::ReadOnly ) ? file.readAll() : QByteArray() );
  }
  return result;
}

QStringList TestTreeEditing::newThemeFiles() const
{
  QStringList result;
  // The theme directory of the Umwelt department, where themes 1 to 4 live.
  const QDir umwelt( mWorkspace->themeDir() + QStringLiteral( "/umwelt" ) );
  // Hidden files are listed as well, so a dot-named file left there is also reported.
  const QStringList names = umwelt.entryList( { QStringLiteral( "*.xml" ) }, QDir::Files | QDir::Hidden );
  for ( const QString &name : names )
  {
    // th_1.xml to th_4.xml already belong to Umwelt; any other XML name there, such as th_6.xml,
    // counts as a new theme file.
    if ( !QRegularExpression( QStringLiteral( "^th_[1-4]\\.xml$" ) ).match( name ).hasMatch() )
      result << umwelt.filePath( name );
  }
  return result;
}

QString TestTreeEditing::outlineAfterRestart()
{
  // A second dock, independent of mDock, that reads the workspace from scratch and is destroyed on
  // return.
  KV4QGisGui restarted( nullptr, Qt::WindowFlags() );
  return outline( restarted.treeWidget->topLevelItem( 0 ) );
}

void TestTreeEditing::renameTo( const QString &itemPath, const QString &newName )
{
  QTreeWidgetItem *item = select( itemPath );
  QVERIFY( item );
  // RenameSlot must run by name on the current item and must leave it editable; otherwise the
  // following setText would not count as an edit.
  QVERIFY( QMetaObject::invokeMethod( mDock.get(), "RenameSlot" ) );
  QVERIFY( item->flags().testFlag( Qt::ItemIsEditable ) );
  // What the editor does when the user confirms a text.
  item->setText( 0, newName );
}

// For each theme item, its place in the tree becomes the folder rows above it plus its own row.
// This place must equal both the positions held in the item's record and the Position stored in
// its file. Each direct folder child of the department must also hold its own row in its UserRole
// data.
QStringList TestTreeEditing::placesOutOfStep( QTreeWidgetItem *department ) const
{
  QStringList result;
  const QList<QTreeWidgetItem *> items = TreeItems::themeItems( department );
  for ( const QTreeWidgetItem *item : items )
  {
    const KvplusThema theme = TreeItems::themeOf( item );
    QStringList places;
    // itemDepth is 0 for the local root and 1 for a department, so depth minus 2 is the number of
    // folder levels between the department and the theme. For Pegel at depth 3, one level is asked
    // for, and Wasser's row 0 plus Pegel's row 0 gives the place 0\0.
    for ( int position : KV4QGisGui::positionPath( item->parent(), TreeItems::itemDepth( item ) - 2 ) )
      places << QString::number( position );
    // indexOfChild takes a non-const item, hence the cast; the row is the theme's own position in
    // its parent.
    places << QString::number( item->parent()->indexOfChild( const_cast<QTreeWidgetItem *>( item ) ) );
    QStringList recorded;
    for ( int position : theme.positions )
      recorded << QString::number( position );
    recorded << QString::number( theme.position );
    // Sections from index 3 onward of "Name|Fachbereich|TreePath|Position" leave just the
    // Position.
    const QString stored = rootAttributes( theme.filePath ).section( QLatin1Char( '|' ), 3 );
    // A mismatch is reported with all three forms side by side, so a failing comparison shows
    // which of tree, record or file is out of step.
    if ( recorded != places || stored != places.join( QLatin1Char( '\\' ) ) )
      result << item->text( 0 ) + QStringLiteral( ": " ) + places.join( QLatin1Char( '\\' ) ) + QStringLiteral( " in the tree, " )
             + recorded.join( QLatin1Char( '\\' ) ) + QStringLiteral( " in the record, " ) + stored + QStringLiteral( " in the file" );
  }
  // Only direct children of the department are checked; a folder's data must equal its row, for
  // example 0 for Wasser in the initial tree.
  for ( int i = 0; i < department->childCount(); ++i )
  {
    const QTreeWidgetItem *child = department->child( i );
    if ( TreeItems::kindOf( child ) == TreeItems::Kind::Folder && child->data( 0, Qt::UserRole ).toInt() != i )
      result << child->text( 0 ) + QStringLiteral( ": folder at %1 holds %2" ).arg( i ).arg( child->data( 0, Qt::UserRole ).toInt() );
  }
  return result;
}

void TestTreeEditing::contextMenus_data()
{
  QTest::addColumn<QString>( "itemPath" );
  // Letters taken from the row names: w for write, n for rename, d for delete.
  QTest::addColumn<QString>( "rights" );
  QTest::addColumn<QString>( "menu" ); // top, department, entry or none
  QTest::addColumn<QString>( "enabled" ); // the enabled actions of the menu, by their texts' first words

  // The local root gets the top menu, but none of its actions is enabled.
  QTest::newRow( "local root" ) << "" << "wnd" << "top" << "";
  // "Neuer" stands for the full action text "Neuer Untereintrag", which the test method expands.
  QTest::newRow( "department, write only" ) << "Umwelt" << "w" << "department" << "Neuer";
  QTest::newRow( "department, rename and delete" ) << "Umwelt" << "nd" << "department" << "Fachbereich umbenennen,Fachbereich löschen";
  // Planung is treated as read-only in every row: even with all three letters it offers no enabled
  // action.
  QTest::newRow( "department, read only" ) << "Planung" << "wnd" << "department" << "";
  QTest::newRow( "folder, write" ) << "Umwelt/Wasser" << "w" << "entry" << "Neuer,Eintrag umbenennen,Eintrag löschen,Thema speichern";
  // Without write right a folder keeps only the save action, even though rename and delete rights
  // are given.
  QTest::newRow( "folder, rename and delete only" ) << "Umwelt/Wasser" << "nd" << "entry" << "Thema speichern";
  // A theme that has layers cannot take a sub-entry, while the empty theme Leer can, and
  // newEntries shows that it then becomes a folder.
  QTest::newRow( "theme with layers" ) << "Umwelt/Luft" << "w" << "entry" << "Eintrag umbenennen,Eintrag löschen,Thema speichern";
  QTest::newRow( "theme without layers" ) << "Umwelt/Leer" << "w" << "entry" << "Neuer,Eintrag umbenennen,Eintrag löschen,Thema speichern";
  QTest::newRow( "theme of a read-only department" ) << "Planung/Verkehr/Strassen" << "wnd" << "entry" << "Thema speichern";
}

void TestTreeEditing::contextMenus()
{
  QFETCH( QString, itemPath );
  QFETCH( QString, rights );
  QFETCH( QString, menu );
  QFETCH( QString, enabled );

  mWorkspace->writeConfig( rights );
  KV4QGisGui &dock = openDock();
  // An empty path means the local root, which is taken directly and so needs its current item and
  // selection set here instead of by select().
  QTreeWidgetItem *item = itemPath.isEmpty() ? localRoot() : select( itemPath );
  QVERIFY( item );
  if ( itemPath.isEmpty() )
  {
    dock.treeWidget->setCurrentItem( item );
    item->setSelected( true );
  }

  // The menu runs modally: it is looked at and closed from inside its loop.
  QMenu *shown = nullptr;
  QStringList enabledTexts;
  // The menu's exec blocks inside invokeMethod, so this zero timer first fires within the menu's
  // own event loop. If no menu opens, the call returns before the timer runs, and shown is still
  // null at the comparison, which is what the "none" kind expects.
  QTimer::singleShot( 0, [&]()
  {
    shown = qobject_cast<QMenu *>( QApplication::activePopupWidget() );
    if ( !shown )
      return;
    const QList<QAction *> actions = shown->actions();
    for ( const QAction *action : actions )
    {
      // Separators and disabled actions are skipped, and the menu's order is kept, so the expected
      // texts must be listed in menu order.
      if ( !action->isSeparator() && action->isEnabled() )
        enabledTexts << action->text();
    }
    // Closing the popup ends its event loop, so the invoked slot can return.
    shown->close();
  } );
  // The slot receives the item's centre in the tree's viewport coordinates, as a right click there
  // would give it.
  QVERIFY( QMetaObject::invokeMethod( &dock, "onCustomContextMenu", Q_ARG( QPoint, dock.treeWidget->visualItemRect( item ).center() ) ) );

  // Each menu kind names the dock's own menu object, so the comparison checks which menu was
  // shown, not only its texts.
  const QMap<QString, QMenu *> menus { { "top", dock.menuTop }, { "department", dock.menuFachbereich }, { "entry", dock.menuEintrag }, { "none", nullptr } };
  QCOMPARE( shown, menus.value( menu ) );
  QStringList expected;
  for ( const QString &text : enabled.split( QLatin1Char( ',' ), Qt::SkipEmptyParts ) )
    expected << ( text == QLatin1String( "Neuer" ) ? QStringLiteral( "Neuer Untereintrag" ) : text );
  QCOMPARE( enabledTexts, expected );
}

void TestTreeEditing::rename_data()
{
  QTest::addColumn<QString>( "itemPath" );
  QTest::addColumn<QString>( "rights" );
  QTest::addColumn<QString>( "newName" );
  QTest::addColumn<QString>( "message" ); // the information shown; empty for none
  // Each change names a theme file as in filesWith; an empty list requires the whole workspace
  // hash to stay the same.
  QTest::addColumn<QStringList>( "changes" ); // changed files, see filesWith(); none: not one byte changes
  QTest::addColumn<QString>( "outline" ); // after a restart; empty: as before

  const QString noThemeRight = QStringLiteral( "Sie verfügen nicht über ausreichende Berechtigungen, dieses Thema umzubenennen!" );
  const QString noFolderRight = QStringLiteral( "Sie verfügen nicht über ausreichende Berechtigungen, diesen Eintrag umzubenennen!" );
  const QString noDepartmentRight = QStringLiteral( "Sie verfügen nicht über ausreichende Berechtigungen, diesen Fachbereich umzubenennen!" );
  const QString backslash = QStringLiteral( "Der Name darf keinen umgekehrten Schrägstrich (\\) enthalten." );
  const QString empty = QStringLiteral( "Der Name darf nicht leer sein." );

  // Renaming a theme rewrites only its own file: the name and the last part of its TreePath
  // change, while the Position stays.
  QTest::newRow( "theme" ) << "Umwelt/Wasser/Pegel" << "w" << "Messstellen" << ""
                           << QStringList { "1=Messstellen|Umwelt|Umwelt\\Wasser\\Messstellen|0\\0" }
                           << "Umwelt[Wasser[Messstellen,Brunnen],Luft,Leer],Planung[Verkehr[Strassen]]";
  // The same text is no change: nothing is written and no message appears.
  QTest::newRow( "theme, same text" ) << "Umwelt/Wasser/Pegel" << "w" << "Pegel" << "" << QStringList() << "";
  QTest::newRow( "theme, rename right only" ) << "Umwelt/Wasser/Pegel" << "nd" << "Messstellen" << noThemeRight << QStringList() << "";
  QTest::newRow( "theme of a read-only department" ) << "Planung/Verkehr/Strassen" << "wnd" << "Wege" << noThemeRight << QStringList() << "";
  QTest::newRow( "theme, backslash" ) << "Umwelt/Wasser/Pegel" << "w" << "Mess\\stellen" << backslash << QStringList() << "";
  QTest::newRow( "theme, empty" ) << "Umwelt/Wasser/Pegel" << "w" << "" << empty << QStringList() << "";
  // A name of blanks only is rejected like an empty one.
  QTest::newRow( "theme, blanks only" ) << "Umwelt/Wasser/Pegel" << "w" << "   " << empty << QStringList() << "";
  // Renaming a folder rewrites the TreePath of each theme under it, and their Positions stay as
  // they were.
  QTest::newRow( "folder" ) << "Umwelt/Wasser" << "w" << "Flüsse" << ""
                            << QStringList { "1=Pegel|Umwelt|Umwelt\\Flüsse\\Pegel|0\\0", "2=Brunnen|Umwelt|Umwelt\\Flüsse\\Brunnen|0\\1" }
                            << "Umwelt[Flüsse[Pegel,Brunnen],Luft,Leer],Planung[Verkehr[Strassen]]";
  QTest::newRow( "folder, rename right only" ) << "Umwelt/Wasser" << "n" << "Flüsse" << noFolderRight << QStringList() << "";
  QTest::newRow( "folder, backslash" ) << "Umwelt/Wasser" << "w" << "A\\B" << backslash << QStringList() << "";
  // Renaming a department needs the n right and rewrites all four Umwelt files, both their
  // Fachbereich field and the first part of their TreePath.
  QTest::newRow( "department" ) << "Umwelt" << "n" << "Natur" << ""
                                << QStringList { "1=Pegel|Natur|Natur\\Wasser\\Pegel|0\\0", "2=Brunnen|Natur|Natur\\Wasser\\Brunnen|0\\1",
                                                 "3=Luft|Natur|Natur\\Luft|1", "4=Leer|Natur|Natur\\Leer|2" }
                                << "Natur[Wasser[Pegel,Brunnen],Luft,Leer],Planung[Verkehr[Strassen]]";
  // A change of letter case alone is accepted and not taken for a clash with the department's own
  // name.
  QTest::newRow( "department, other case" ) << "Umwelt" << "n" << "UMWELT" << ""
                                            << QStringList { "1=Pegel|UMWELT|UMWELT\\Wasser\\Pegel|0\\0", "2=Brunnen|UMWELT|UMWELT\\Wasser\\Brunnen|0\\1",
                                                             "3=Luft|UMWELT|UMWELT\\Luft|1", "4=Leer|UMWELT|UMWELT\\Leer|2" }
                                            << "UMWELT[Wasser[Pegel,Brunnen],Luft,Leer],Planung[Verkehr[Strassen]]";
  QTest::newRow( "department, write right only" ) << "Umwelt" << "wd" << "Natur" << noDepartmentRight << QStringList() << "";
  // Names are compared without regard to case: "planung" is refused, and the message names the
  // existing 'Planung'.
  QTest::newRow( "department, name taken" ) << "Umwelt" << "n" << "planung"
                                            << "Es gibt bereits einen Fachbereich mit dem Namen 'Planung'." << QStringList() << "";
  QTest::newRow( "department, backslash" ) << "Umwelt" << "n" << "Um\\welt" << backslash << QStringList() << "";
}

void TestTreeEditing::rename()
{
  QFETCH( QString, itemPath );
  QFETCH( QString, rights );
  QFETCH( QString, newName );
  QFETCH( QString, message );
  QFETCH( QStringList, changes );
  QFETCH( QString, outline );

  mWorkspace->writeConfig( rights );
  KV4QGisGui &dock = openDock();
  // The text the item had before the rename, taken from the last part of the path.
  const QString oldName = path( itemPath ).last();
  const QByteArray before = treeHash( mWorkspace->rootPath() );

  renameTo( itemPath, newName );

  QTreeWidgetItem *item = dock.treeWidget->currentItem();
  // An unchanged text is no change of the item: the flag then stays until the next edit.
  QCOMPARE( item->flags().testFlag( Qt::ItemIsEditable ), newName == oldName );
  if ( message.isEmpty() )
  {
    QCOMPARE( mMessages->texts(), QStringList() );
  }
  else
  {
    // A refusal shows exactly one information message with the fixed title.
    QCOMPARE( mMessages->count(), 1 );
    QCOMPARE( mMessages->last().kind, UserMessage::Information );
    QCOMPARE( mMessages->last().title, QStringLiteral( "Kartavia" ) );
    QCOMPARE( mMessages->last().text, message );
  }

  if ( changes.isEmpty() )
  {
    // A refused rename changes no byte, restores the item's old text and leaves the tree as a
    // restart reads it.
    QCOMPARE( treeHash( mWorkspace->rootPath() ), before );
    QCOMPARE( item->text( 0 ), oldName );
    QCOMPARE( outlineAfterRestart(), sInitialOutline );
    return;
  }
  QCOMPARE( item->text( 0 ), newName );
  // The dock keeps the accepted name as the text before the next edit.
  QCOMPARE( dock.sItemTextBeforeEdit, newName );
  QCOMPARE( files(), filesWith( changes ) );
  QCOMPARE( outlineAfterRestart(), outline );
  // No side files are left behind: three themes with an SLD and the empty one.
  QCOMPARE( QDir( mWorkspace->themeDir() + QStringLiteral( "/umwelt" ) ).entryList( QDir::Files | QDir::Hidden ).size(), 7 );
  // A department rename also reaches the configuration and the Fachbereich value stored in the
  // item.
  if ( itemPath == QLatin1String( "Umwelt" ) )
  {
    const QString config = QString::fromUtf8( mWorkspace->configContent() );
    QVERIFY( config.contains( QStringLiteral( "name=\"%1\"" ).arg( newName ) ) );
    QVERIFY( !config.contains( QStringLiteral( "name=\"Umwelt\"" ) ) );
    QCOMPARE( item->data( 0, Qt::UserRole ).value<Fachbereich>().name, newName );
  }
}

// Renaming rewrites the theme file but must keep its metadata content and its UTF-8 XML
// declaration; Luft keeps Position 1.
void TestTreeEditing::renamedThemeKeepsItsMetadata()
{
  mWorkspace->writeConfig( QStringLiteral( "w" ) );
  openDock();
  renameTo( QStringLiteral( "Umwelt/Luft" ), QStringLiteral( "Luftgüte" ) );

  QCOMPARE( rootAttributes( mWorkspace->themeXml( 3 ) ), QStringLiteral( "Luftgüte|Umwelt|Umwelt\\Luftgüte|1" ) );
  const QSharedPointer<QDomDocument> metadata = ThemeDefinitionFile::readMetadataNode( mWorkspace->themeXml( 3 ) );
  QVERIFY( metadata );
  QVERIFY( metadata->toString().contains( QStringLiteral( "Luftgüte – Messnetz" ) ) );
  QFile file( mWorkspace->themeXml( 3 ) );
  QVERIFY( file.open( QIODevice::ReadOnly ) );
  QVERIFY( file.readLine().startsWith( "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" ) );
}

void TestTreeEditing::onlyTheEditedItemIsRenamed()
{
  mWorkspace->writeConfig( QStringLiteral( "w" ) );
  KV4QGisGui &dock = openDock();
  const QByteArray before = treeHash( mWorkspace->rootPath() );

  // A change the program makes to an item that is not being edited is no rename.
  QTreeWidgetItem *brunnen = itemAt( localRoot(), path( QStringLiteral( "Umwelt/Wasser/Brunnen" ) ) );
  // Changing the text from code, without RenameSlot, must not write anything.
  brunnen->setText( 0, QStringLiteral( "Quelle" ) );
  QCOMPARE( treeHash( mWorkspace->rootPath() ), before );

  // The local root is kept nowhere a new name could go.
  dock.treeWidget->setCurrentItem( localRoot() );
  // RenameSlot on the local root must not make it editable.
  QVERIFY( QMetaObject::invokeMethod( &dock, "RenameSlot" ) );
  QVERIFY( !localRoot()->flags().testFlag( Qt::ItemIsEditable ) );

  // An edit given up leaves its item editable, but nothing but the rename command opens an editor.
  QVERIFY( select( QStringLiteral( "Umwelt/Wasser/Pegel" ) ) );
  QVERIFY( QMetaObject::invokeMethod( &dock, "RenameSlot" ) );
  QCOMPARE( dock.treeWidget->editTriggers(), QAbstractItemView::NoEditTriggers );
  QCOMPARE( treeHash( mWorkspace->rootPath() ), before );
  QVERIFY( mMessages->texts().isEmpty() );
}

void TestTreeEditing::deleteEntries_data()
{
  QTest::addColumn<QString>( "itemPath" );
  // Written into the files before the dock opens, so the dock reads these positions.
  QTest::addColumn<QStringList>( "arrangement" ); // the root attributes some files start with, as in changes
  QTest::addColumn<QString>( "rights" );
  QTest::addColumn<bool>( "answerYes" ); // to the department question
  QTest::addColumn<bool>( "asked" );
  // Each change names a theme file as in filesWith; an empty list requires the whole workspace
  // hash to stay the same.
  QTest::addColumn<QStringList>( "changes" ); // none: not one byte changes; files not named keep every byte
  QTest::addColumn<QString>( "outline" ); // of the dock, and after a restart
  QTest::addColumn<QString>( "selected" ); // the item selected afterwards

  // Positions with gaps, as files of other programs have them: Luft 0, Brunnen 5, Leer 6, Wasser[Pegel] 7 ...
  const QStringList gapsFolderLast = { "1=Pegel|Umwelt|Umwelt\\Wasser\\Pegel|7\\0", "2=Brunnen|Umwelt|Umwelt\\Brunnen|5",
                                       "3=Luft|Umwelt|Umwelt\\Luft|0", "4=Leer|Umwelt|Umwelt\\Leer|6" };
  // ... and Brunnen 0, Wasser[Pegel] 5, Luft 6, Leer 7.
  const QStringList gapsFolderSecond = { "1=Pegel|Umwelt|Umwelt\\Wasser\\Pegel|5\\0", "2=Brunnen|Umwelt|Umwelt\\Brunnen|0",
                                         "3=Luft|Umwelt|Umwelt\\Luft|6", "4=Leer|Umwelt|Umwelt\\Leer|7" };

  // Deleting Brunnen removes only its file; Pegel keeps 0\0, and the selection moves to Pegel.
  QTest::newRow( "last theme of a folder's two" ) << "Umwelt/Wasser/Brunnen" << QStringList() << "w" << false << false << QStringList { "2=-" }
                                                  << "Umwelt[Wasser[Pegel],Luft,Leer],Planung[Verkehr[Strassen]]" << "Pegel";
  // Once Pegel is gone, Brunnen moves up to 0\0 and becomes the selected item.
  QTest::newRow( "first theme: the next moves up" ) << "Umwelt/Wasser/Pegel" << QStringList() << "w" << false << false
                                                    << QStringList { "1=-", "2=Brunnen|Umwelt|Umwelt\\Wasser\\Brunnen|0\\0" }
                                                    << "Umwelt[Wasser[Brunnen],Luft,Leer],Planung[Verkehr[Strassen]]" << "Brunnen";
  // Deleting a folder removes the files of all its themes, and Luft and Leer move up to rows 0 and
  // 1.
  QTest::newRow( "folder with its themes" ) << "Umwelt/Wasser" << QStringList() << "w" << false << false
                                            << QStringList { "1=-", "2=-", "3=Luft|Umwelt|Umwelt\\Luft|0", "4=Leer|Umwelt|Umwelt\\Leer|1" }
                                            << "Umwelt[Luft,Leer],Planung[Verkehr[Strassen]]" << "Luft";
  // Leer moves from row 2 to 1, and the Wasser themes keep their positions.
  QTest::newRow( "theme between a folder and a theme" ) << "Umwelt/Luft" << QStringList() << "w" << false << false
                                                        << QStringList { "3=-", "4=Leer|Umwelt|Umwelt\\Leer|1" }
                                                        << "Umwelt[Wasser[Pegel,Brunnen],Leer],Planung[Verkehr[Strassen]]" << "Leer";
  // After Leer goes, the rows are renumbered as shown: Luft stays 0 and is not rewritten, Brunnen
  // goes from 5 to 1, and Wasser goes from 7 to 2, which changes Pegel to 2\0.
  QTest::newRow( "gaps: the third of four, a folder after it" ) << "Umwelt/Leer" << gapsFolderLast << "w" << false << false
      << QStringList { "4=-", "2=Brunnen|Umwelt|Umwelt\\Brunnen|1", "1=Pegel|Umwelt|Umwelt\\Wasser\\Pegel|2\\0" }
      << "Umwelt[Luft,Brunnen,Wasser[Pegel]],Planung[Verkehr[Strassen]]" << "Wasser";
  // From Brunnen 0, Wasser 5, Luft 6, Leer 7, deleting Luft gives Wasser 1 (Pegel 1\0) and Leer 2,
  // while Brunnen stays at 0 untouched.
  QTest::newRow( "gaps: the third of four, a folder before it" ) << "Umwelt/Luft" << gapsFolderSecond << "w" << false << false
      << QStringList { "3=-", "1=Pegel|Umwelt|Umwelt\\Wasser\\Pegel|1\\0", "4=Leer|Umwelt|Umwelt\\Leer|2" }
      << "Umwelt[Brunnen,Wasser[Pegel],Leer],Planung[Verkehr[Strassen]]" << "Leer";
  // Removing the folder leaves Brunnen at 0 and renumbers Luft and Leer to 1 and 2.
  QTest::newRow( "gaps: the folder" ) << "Umwelt/Wasser" << gapsFolderSecond << "w" << false << false
                                      << QStringList { "1=-", "3=Luft|Umwelt|Umwelt\\Luft|1", "4=Leer|Umwelt|Umwelt\\Leer|2" }
                                      << "Umwelt[Brunnen,Luft,Leer],Planung[Verkehr[Strassen]]" << "Luft";
  QTest::newRow( "theme, rename and delete right only" ) << "Umwelt/Wasser/Pegel" << QStringList() << "nd" << false << false << QStringList() << sInitialOutline << "Pegel";
  QTest::newRow( "theme of a read-only department" ) << "Planung/Verkehr/Strassen" << QStringList() << "wnd" << false << false << QStringList() << sInitialOutline << "Strassen";
  // Only a department delete asks a question; with Yes all four Umwelt files go, and no selected
  // item is checked.
  QTest::newRow( "department, yes" ) << "Umwelt" << QStringList() << "d" << true << true << QStringList { "1=-", "2=-", "3=-", "4=-" }
                                     << "Planung[Verkehr[Strassen]]" << "";
  // Answering No changes nothing, and Umwelt stays selected.
  QTest::newRow( "department, no" ) << "Umwelt" << QStringList() << "d" << false << true << QStringList() << sInitialOutline << "Umwelt";
  // Without the d right, no question is asked and nothing changes.
  QTest::newRow( "department, write and rename right only" ) << "Umwelt" << QStringList() << "wn" << true << false << QStringList() << sInitialOutline << "Umwelt";
  QTest::newRow( "read-only department" ) << "Planung" << QStringList() << "wnd" << true << false << QStringList() << sInitialOutline << "Planung";
}

void TestTreeEditing::deleteEntries()
{
  QFETCH( QString, itemPath );
  QFETCH( QStringList, arrangement );
  QFETCH( QString, rights );
  QFETCH( bool, answerYes );
  QFETCH( bool, asked );
  QFETCH( QStringList, changes );
  QFETCH( QString, outline );
  QFETCH( QString, selected );

  // Each entry "n=attributes" rewrites the root attributes of th_n.xml before the dock reads them.
  for ( const QString &attributes : qAsConst( arrangement ) )
    QVERIFY( setRootAttributes( mWorkspace->themeXml( attributes.section( QLatin1Char( '=' ), 0, 0 ).toInt() ), attributes.section( QLatin1Char( '=' ), 1 ) ) );
  mWorkspace->writeConfig( rights );
  KV4QGisGui &dock = openDock();
  const QByteArray before = treeHash( mWorkspace->rootPath() );
  const QList<QByteArray> contentsBefore = themeXmlContents();
  QVERIFY( select( itemPath ) );
  // The answer is queued before the slot runs and is only used when the dock asks its question.
  mMessages->enqueueAnswer( answerYes ? QMessageBox::Yes : QMessageBox::No );

  QVERIFY( QMetaObject::invokeMethod( &dock, "DeleteSlot" ) );

  if ( asked )
  {
    QCOMPARE( mMessages->count(), 1 );
    QCOMPARE( mMessages->last().kind, UserMessage::Question );
    QCOMPARE( mMessages->last().title, QStringLiteral( "Fachbereich löschen" ) );
    QCOMPARE( mMessages->last().text, QStringLiteral( "Soll wirklich der Fachbereich 'Umwelt' und alle darin enthaltenen Themen gelöscht werden?\r\n"
                                                      " Dieser Vorgang kann nicht rückgängig gemacht werden." ) );
    // No is the default button, so a hasty confirmation keeps the department.
    QCOMPARE( mMessages->last().defaultButton, QMessageBox::No );
  }
  else
  {
    QCOMPARE( mMessages->texts(), QStringList() );
  }
  QCOMPARE( EditTestSupport::outline( localRoot() ), outline );
  if ( !selected.isEmpty() )
  {
    QCOMPARE( dock.treeWidget->selectedItems().size(), 1 );
    QCOMPARE( dock.treeWidget->selectedItems().first()->text( 0 ), selected );
  }
  if ( changes.isEmpty() )
  {
    QCOMPARE( treeHash( mWorkspace->rootPath() ), before );
    return;
  }
  // The arrangement comes first and the changes override it, so a "4=-" after an arranged file 4
  // expects the file gone.
  QCOMPARE( files(), filesWith( arrangement + changes ) );
  const QList<QByteArray> contentsAfter = themeXmlContents();
  // Every file not named in the changes must keep each byte, so the dock rewrites only files whose
  // data really changes. The numbers are single digits, so "^1=" cannot match another number.
  for ( int number = 1; number <= contentsAfter.size(); ++number )
  {
    if ( !changes.filter( QRegularExpression( QStringLiteral( "^%1=" ).arg( number ) ) ).isEmpty() )
      continue;
    QVERIFY2( contentsAfter.at( number - 1 ) == contentsBefore.at( number - 1 ), qPrintable( QStringLiteral( "th_%1.xml rewritten" ).arg( number ) ) );
  }
  QCOMPARE( outlineAfterRestart(), outline );
  if ( itemPath == QLatin1String( "Umwelt" ) )
  {
    // After a department delete, neither the configuration file nor the dock's configuration knows
    // Umwelt any more.
    QVERIFY( !QString::fromUtf8( mWorkspace->configContent() ).contains( QStringLiteral( "Umwelt" ) ) );
    QCOMPARE( dock.config.indexOfFachbereich( QStringLiteral( "Umwelt" ) ), -1 );
  }
}

void TestTreeEditing::newEntries_data()
{
  QTest::addColumn<QString>( "itemPath" );
  // Written into the files before the dock opens, so the dock reads these positions.
  QTest::addColumn<QStringList>( "arrangement" ); // the root attributes some files start with, as in changes
  QTest::addColumn<QString>( "rights" );
  QTest::addColumn<QString>( "newName" ); // typed into the new entry's editor
  QTest::addColumn<QString>( "written" ); // root attributes of the new entry's file; empty: nothing changes
  QTest::addColumn<bool>( "intoEmptyTheme" ); // written into th_4.xml, the empty theme's file
  QTest::addColumn<QStringList>( "changes" ); // the other files whose positions change; files not named keep every byte
  QTest::addColumn<QString>( "outline" ); // of Umwelt after a restart

  // Umwelt has three rows, so the new entry gets Position 3.
  QTest::newRow( "below a department" ) << "Umwelt" << QStringList() << "w" << "Bodenproben" << "Bodenproben|Umwelt|Umwelt\\Bodenproben|3" << false
                                        << QStringList() << "Wasser[Pegel,Brunnen],Luft,Leer,Bodenproben";
  QTest::newRow( "below a folder" ) << "Umwelt/Wasser" << QStringList() << "w" << "Bodenproben" << "Bodenproben|Umwelt|Umwelt\\Wasser\\Bodenproben|0\\2" << false
                                    << QStringList() << "Wasser[Pegel,Brunnen,Bodenproben],Luft,Leer";
  // The empty theme Leer turns into a folder, and its file th_4.xml is reused for the new entry at
  // 2\0, so no new file appears.
  QTest::newRow( "below an empty theme: it becomes a folder" ) << "Umwelt/Leer" << QStringList() << "w" << "Bodenproben"
                                                               << "Bodenproben|Umwelt|Umwelt\\Leer\\Bodenproben|2\\0" << true
                                                               << QStringList() << "Wasser[Pegel,Brunnen],Luft,Leer[Bodenproben]";
  // Confirming the default text unchanged still writes the entry under that name.
  QTest::newRow( "name kept" ) << "Umwelt" << QStringList() << "w" << "neuer Untereintrag" << "neuer Untereintrag|Umwelt|Umwelt\\neuer Untereintrag|3" << false
                               << QStringList() << "Wasser[Pegel,Brunnen],Luft,Leer,neuer Untereintrag";
  // Positions with gaps, as files of other programs have them: the rows are numbered as the dock shows them.
  QTest::newRow( "below a department, in a row with gaps" )
      << "Umwelt" << QStringList { "1=Pegel|Umwelt|Umwelt\\Wasser\\Pegel|7\\0", "2=Brunnen|Umwelt|Umwelt\\Wasser\\Brunnen|7\\1",
                                   "3=Luft|Umwelt|Umwelt\\Luft|0", "4=Leer|Umwelt|Umwelt\\Leer|6" }
      << "w" << "Bodenproben" << "Bodenproben|Umwelt|Umwelt\\Bodenproben|3" << false
      << QStringList { "1=Pegel|Umwelt|Umwelt\\Wasser\\Pegel|2\\0", "2=Brunnen|Umwelt|Umwelt\\Wasser\\Brunnen|2\\1", "4=Leer|Umwelt|Umwelt\\Leer|1" }
      << "Luft,Leer,Wasser[Pegel,Brunnen],Bodenproben";
  // Inside Wasser, Pegel 2 and Brunnen 5 become rows 0 and 1, so the new entry is 2\2. The
  // department row is renumbered as in the row above.
  QTest::newRow( "below a folder, in rows with gaps" )
      << "Umwelt/Wasser" << QStringList { "1=Pegel|Umwelt|Umwelt\\Wasser\\Pegel|7\\2", "2=Brunnen|Umwelt|Umwelt\\Wasser\\Brunnen|7\\5",
                                          "3=Luft|Umwelt|Umwelt\\Luft|0", "4=Leer|Umwelt|Umwelt\\Leer|6" }
      << "w" << "Bodenproben" << "Bodenproben|Umwelt|Umwelt\\Wasser\\Bodenproben|2\\2" << false
      << QStringList { "1=Pegel|Umwelt|Umwelt\\Wasser\\Pegel|2\\0", "2=Brunnen|Umwelt|Umwelt\\Wasser\\Brunnen|2\\1", "4=Leer|Umwelt|Umwelt\\Leer|1" }
      << "Luft,Leer,Wasser[Pegel,Brunnen,Bodenproben]";
  // Leer is already first and the other rows are consecutive, so only th_4.xml changes and the new
  // entry is 0\0.
  QTest::newRow( "below an empty theme first in its row" )
      << "Umwelt/Leer" << QStringList { "1=Pegel|Umwelt|Umwelt\\Wasser\\Pegel|2\\0", "2=Brunnen|Umwelt|Umwelt\\Wasser\\Brunnen|2\\1",
                                        "3=Luft|Umwelt|Umwelt\\Luft|1", "4=Leer|Umwelt|Umwelt\\Leer|0" }
      << "w" << "Bodenproben" << "Bodenproben|Umwelt|Umwelt\\Leer\\Bodenproben|0\\0" << true
      << QStringList() << "Leer[Bodenproben],Luft,Wasser[Pegel,Brunnen]";
  // Rows with an empty written value expect no entry, no file change and no message.
  QTest::newRow( "below a theme with layers" ) << "Umwelt/Luft" << QStringList() << "w" << "" << "" << false << QStringList() << "";
  QTest::newRow( "rename and delete right only" ) << "Umwelt" << QStringList() << "nd" << "" << "" << false << QStringList() << "";
  QTest::newRow( "read-only department" ) << "Planung/Verkehr" << QStringList() << "wnd" << "" << "" << false << QStringList() << "";
}

void TestTreeEditing::newEntries()
{
  QFETCH( QString, itemPath );
  QFETCH( QStringList, arrangement );
  QFETCH( QString, rights );
  QFETCH( QString, newName );
  QFETCH( QString, written );
  QFETCH( bool, intoEmptyTheme );
  QFETCH( QStringList, changes );
  QFETCH( QString, outline );

  for ( const QString &attributes : qAsConst( arrangement ) )
    QVERIFY( setRootAttributes( mWorkspace->themeXml( attributes.section( QLatin1Char( '=' ), 0, 0 ).toInt() ), attributes.section( QLatin1Char( '=' ), 1 ) ) );
  mWorkspace->writeConfig( rights );
  KV4QGisGui &dock = openDock();
  const QByteArray before = treeHash( mWorkspace->rootPath() );
  const QList<QByteArray> contentsBefore = themeXmlContents();
  QTreeWidgetItem *parent = select( itemPath );
  QVERIFY( parent );
  // The new entry must be appended after the existing children, so the count before the slot is
  // kept.
  const int childCount = parent->childCount();

  QVERIFY( QMetaObject::invokeMethod( &dock, "EintragNeuSlot" ) );

  // When nothing may be created, the parent gains no child, no byte changes and no message is
  // shown.
  if ( written.isEmpty() )
  {
    QCOMPARE( parent->childCount(), childCount );
    QCOMPARE( treeHash( mWorkspace->rootPath() ), before );
    QVERIFY( mMessages->texts().isEmpty() );
    return;
  }
  QCOMPARE( parent->childCount(), childCount + 1 );
  // The new entry is the last child, carries the default text, is the only selected item and is
  // open for editing.
  QTreeWidgetItem *entry = parent->child( childCount );
  QCOMPARE( entry->text( 0 ), QStringLiteral( "neuer Untereintrag" ) );
  QCOMPARE( dock.treeWidget->selectedItems(), QList<QTreeWidgetItem *>( { entry } ) );
  QVERIFY( entry->flags().testFlag( Qt::ItemIsEditable ) );
  // Index 2 of the dock's icons is the theme icon, and index 0 is the folder icon used below for a
  // parent that turned into a folder.
  QCOMPARE( entry->icon( 0 ).cacheKey(), dock.icons.value( 2 ).cacheKey() );
  QCOMPARE( TreeItems::kindOf( entry ), TreeItems::Kind::Theme );
  if ( intoEmptyTheme )
  {
    QCOMPARE( TreeItems::kindOf( parent ), TreeItems::Kind::Folder );
    QCOMPARE( parent->icon( 0 ).cacheKey(), dock.icons.value( 0 ).cacheKey() );
  }

  // The files are checked only after this confirmed text, which is when the entry is saved.
  entry->setText( 0, newName );

  QVERIFY( mMessages->texts().isEmpty() );
  const QStringList added = newThemeFiles();
  // Outside the empty-theme case exactly one new XML file appears in Umwelt's directory, and the
  // entry's record must point at it.
  QCOMPARE( added.size(), intoEmptyTheme ? 0 : 1 );
  const QString file = intoEmptyTheme ? mWorkspace->themeXml( 4 ) : added.first();
  QCOMPARE( TreeItems::themeOf( entry ).filePath, file );
  QCOMPARE( rootAttributes( file ), written );
  QCOMPARE( entry->text( 0 ), newName );
  // Tree, records and files must agree on every place in Umwelt after the addition.
  QCOMPARE( placesOutOfStep( itemAt( localRoot(), { QStringLiteral( "Umwelt" ) } ) ), QStringList() );
  QStringList expectedFiles = filesWith( arrangement + changes );
  // th_4.xml now holds the new entry's attributes instead of Leer's.
  if ( intoEmptyTheme )
    expectedFiles[3] = written;
  QCOMPARE( files(), expectedFiles );
  const QList<QByteArray> contentsAfter = themeXmlContents();
  for ( int number = 1; number <= contentsAfter.size(); ++number )
  {
    // th_4.xml in the empty-theme case and the renumbered files are the only ones allowed to
    // differ.
    if ( ( intoEmptyTheme && number == 4 ) || !changes.filter( QRegularExpression( QStringLiteral( "^%1=" ).arg( number ) ) ).isEmpty() )
      continue;
    QVERIFY2( contentsAfter.at( number - 1 ) == contentsBefore.at( number - 1 ), qPrintable( QStringLiteral( "th_%1.xml rewritten" ).arg( number ) ) );
  }
  KV4QGisGui restarted( nullptr, Qt::WindowFlags() );
  // Only Umwelt is compared, since Planung is never touched by these rows.
  QCOMPARE( EditTestSupport::outline( itemAt( restarted.treeWidget->topLevelItem( 0 ), { QStringLiteral( "Umwelt" ) } ) ), outline );
}

void TestTreeEditing::lastThemeOfAFolderLeavesAnEmptyTheme_data()
{
  QTest::addColumn<bool>( "diskFull" );
  QTest::newRow( "written" ) << false;
  QTest::newRow( "disk full: nothing is deleted" ) << true;
}

void TestTreeEditing::lastThemeOfAFolderLeavesAnEmptyTheme()
{
  QFETCH( bool, diskFull );

  mWorkspace->writeConfig( QStringLiteral( "w" ) );
  KV4QGisGui &dock = openDock();
  // Deleting Brunnen first leaves Pegel as the folder's only theme; deleting Pegel next empties
  // the folder.
  QVERIFY( select( QStringLiteral( "Umwelt/Wasser/Brunnen" ) ) );
  QVERIFY( QMetaObject::invokeMethod( &dock, "DeleteSlot" ) );
  QVERIFY( select( QStringLiteral( "Umwelt/Wasser/Pegel" ) ) );
  const QByteArray before = treeHash( mWorkspace->rootPath() );
  {
    // The size limit is scoped to the second delete, so it is lifted again before the checks.
    std::unique_ptr<FileSizeLimit> limit;
    if ( diskFull )
      limit = std::make_unique<FileSizeLimit>( 64 );
    QVERIFY( QMetaObject::invokeMethod( &dock, "DeleteSlot" ) );
  }

  QTreeWidgetItem *wasser = itemAt( localRoot(), { QStringLiteral( "Umwelt" ), QStringLiteral( "Wasser" ) } );
  if ( diskFull )
  {
    // When the write fails, the delete is not carried out at all: the files, the tree and the
    // folder kind stay as they were, and a critical message is shown.
    QCOMPARE( treeHash( mWorkspace->rootPath() ), before );
    QCOMPARE( EditTestSupport::outline( localRoot() ), QStringLiteral( "Umwelt[Wasser[Pegel],Luft,Leer],Planung[Verkehr[Strassen]]" ) );
    QCOMPARE( TreeItems::kindOf( wasser ), TreeItems::Kind::Folder );
    QCOMPARE( mMessages->last().kind, UserMessage::Critical );
    return;
  }
  QVERIFY( mMessages->texts().isEmpty() );
  // The folder is an empty theme again, written where its last theme was.
  QCOMPARE( TreeItems::kindOf( wasser ), TreeItems::Kind::Theme );
  QCOMPARE( wasser->icon( 0 ).cacheKey(), dock.icons.value( 2 ).cacheKey() );
  QCOMPARE( files(), filesWith( { "1=Wasser|Umwelt|Umwelt\\Wasser|0", "2=-" } ) );
  QVERIFY( !QFileInfo::exists( mWorkspace->themeSld( 1 ) ) );
  QCOMPARE( outlineAfterRestart(), QStringLiteral( "Umwelt[Wasser,Luft,Leer],Planung[Verkehr[Strassen]]" ) );
}

void TestTreeEditing::failuresChangeNothing_data()
{
  QTest::addColumn<QString>( "command" ); // rename, delete, new
  QTest::addColumn<QString>( "itemPath" );
  // The failure strings are matched in the test method to set up the workspace.
  QTest::addColumn<QString>( "failure" ); // read-only, disk full, config read-only, broken file
  QTest::addColumn<QString>( "title" );
  // The expected text is only a prefix of the message shown.
  QTest::addColumn<QString>( "message" ); // %1: the theme directory of Umwelt

  const QString kartavia = QStringLiteral( "Kartavia" );
  const QString deleting = QStringLiteral( "Fehler beim Löschen der Themendefinition" );
  QTest::newRow( "rename theme, read-only" ) << "rename" << "Umwelt/Wasser/Pegel" << "read-only" << kartavia
                                             << "Datei: %1/th_1.xml\r\nFehler beim Ändern des Eintrags";
  QTest::newRow( "rename theme, disk full" ) << "rename" << "Umwelt/Wasser/Pegel" << "disk full" << kartavia
                                             << "Datei: %1/th_1.xml\r\nFehler beim Ändern des Eintrags";
  QTest::newRow( "rename folder, read-only" ) << "rename" << "Umwelt/Wasser" << "read-only" << kartavia
                                              << "Datei: %1/th_1.xml\r\nFehler beim Ändern des Eintrags";
  // th_2.xml is broken after the dock has read it, so the rename stops at the second file.
  // th_1.xml must not keep a change either.
  QTest::newRow( "rename folder, second file broken" ) << "rename" << "Umwelt/Wasser" << "broken file" << kartavia
                                                       << "Datei: %1/th_2.xml\r\nFehler beim Ändern des Eintrags\r\nParse-Fehler";
  QTest::newRow( "rename department, read-only" ) << "rename" << "Umwelt" << "read-only" << kartavia
                                                  << "Datei: %1/th_1.xml\r\nFehler beim Ändern des Fachbereichnamens";
  QTest::newRow( "rename department, disk full" ) << "rename" << "Umwelt" << "disk full" << kartavia
                                                  << "Datei: %1/th_1.xml\r\nFehler beim Ändern des Fachbereichnamens";
  QTest::newRow( "rename department, configuration read-only" ) << "rename" << "Umwelt" << "config read-only" << kartavia << sConfigFailure;
  QTest::newRow( "delete theme, read-only" ) << "delete" << "Umwelt/Wasser/Pegel" << "read-only" << deleting << "Datei: %1/th_1.xml";
  // The delete fails when writing Brunnen's new position, and Pegel's file must survive as well.
  QTest::newRow( "delete theme, disk full for the positions" ) << "delete" << "Umwelt/Wasser/Pegel" << "disk full" << kartavia
                                                                << "Datei: %1/th_2.xml\r\nFehler beim Ändern der Positionen";
  QTest::newRow( "delete folder, read-only" ) << "delete" << "Umwelt/Wasser" << "read-only" << deleting << "Datei: %1/th_1.xml";
  QTest::newRow( "delete department, read-only" ) << "delete" << "Umwelt" << "read-only" << kartavia
                                                  << "Datei: %1/th_1.xml\r\nFehler beim Löschen der Themendefinition";
  QTest::newRow( "delete department, configuration read-only" ) << "delete" << "Umwelt" << "config read-only" << kartavia << sConfigFailure;
  // Only the prefix up to "th_" is checked, since the name of the new file is not fixed.
  QTest::newRow( "new entry, read-only" ) << "new" << "Umwelt" << "read-only" << kartavia
                                          << "Fehler beim Speichern der Themendefinition:\r\n%1/th_";
  QTest::newRow( "new entry below an empty theme, disk full" ) << "new" << "Umwelt/Leer" << "disk full" << kartavia
                                                               << "Fehler beim Speichern der Themendefinition:\r\n%1/th_4.xml";
  // The row fails even though the directory is writable: the metadata of Leer cannot be carried
  // into the new entry's file.
  QTest::newRow( "new entry below an empty theme, its metadata cannot be carried over" ) << "new" << "Umwelt/Leer" << "foreign metadata" << kartavia
      << "Fehler beim Speichern der Themendefinition:\r\n%1/th_4.xml";
  QTest::newRow( "new entry in a row with gaps, a file of the row read-only" ) << "new" << "Umwelt" << "gaps, one file read-only" << kartavia
      << "Datei: %1/th_4.xml\r\nFehler beim Ändern der Positionen";
}

void TestTreeEditing::failuresChangeNothing()
{
  QFETCH( QString, command );
  QFETCH( QString, itemPath );
  QFETCH( QString, failure );
  QFETCH( QString, title );
  QFETCH( QString, message );

  // This row arranges Luft at 4 and Leer at 7 and makes th_4.xml read-only, so the renumbering to
  // 1 and 2 for a new row fails on Leer's file.
  const bool oneFileReadOnly = failure == QLatin1String( "gaps, one file read-only" );
  if ( oneFileReadOnly )
  {
    // Numbering the row as the dock shows it changes Luft and Leer.
    QVERIFY( setRootAttributes( mWorkspace->themeXml( 3 ), QStringLiteral( "Luft|Umwelt|Umwelt\\Luft|4" ) ) );
    QVERIFY( setRootAttributes( mWorkspace->themeXml( 4 ), QStringLiteral( "Leer|Umwelt|Umwelt\\Leer|7" ) ) );
  }
  mWorkspace->writeConfig( QStringLiteral( "wnd" ) );
  KV4QGisGui &dock = openDock();
  // Written after the dock has read the tree, so the dock still shows Brunnen while its file can
  // no longer be parsed.
  if ( failure == QLatin1String( "broken file" ) )
    QVERIFY( ThemeFixture::writeFile( mWorkspace->themeXml( 2 ), "<LayerGroup Name=\"Brunnen\"><NamedLayer>" ) );
  if ( failure == QLatin1String( "foreign metadata" ) )
  {
    // Another program gave the empty theme metadata that names layer groups in the tree's own words.
    ThemeFixture::Theme leer;
    // Leer's TreePath and Position as in sInitialFiles, so only the metadata differs from the
    // initial file.
    leer.treePathText = QStringLiteral( "Umwelt\\Leer" );
    leer.positionText = QStringLiteral( "2" );
    leer.isLayer = false;
    leer.metadataXml = QStringLiteral( "<md_metadata><inhalt><LayerGroup Name=\"Boden\"/><LayerGroup Name=\"Wasser\"/></inhalt></md_metadata>" );
    QVERIFY( ThemeFixture::writeFile( mWorkspace->themeXml( 4 ), ThemeFixture::themeXmlBytes( leer ) ) );
  }
  // The workspace is made readable by all so the checks still work while running as nobody below.
  makeReadableByAll( mWorkspace->rootPath() );
  // In these rows Umwelt's directory is writable, so the failure comes from the configuration, the
  // broken or foreign content, or the single read-only file.
  if ( failure == QLatin1String( "config read-only" ) || failure == QLatin1String( "broken file" )
       || failure == QLatin1String( "foreign metadata" ) || oneFileReadOnly )
    makeWritableByAll( mWorkspace->themeDir() + QStringLiteral( "/umwelt" ) );
  if ( oneFileReadOnly )
    QFile::setPermissions( mWorkspace->themeXml( 4 ), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther );
  const QByteArray before = treeHash( mWorkspace->rootPath() );
  QVERIFY( select( itemPath ) );
  // Answers the department delete question with Yes, so the delete goes ahead and meets the
  // failure.
  mMessages->enqueueAnswer( QMessageBox::Yes );

  {
    // A disk-full row runs under the size limit, and every other row runs as nobody. Both end with
    // this scope, before the checks.
    std::unique_ptr<AsNobody> nobody;
    std::unique_ptr<FileSizeLimit> limit;
    if ( failure == QLatin1String( "disk full" ) )
      limit = std::make_unique<FileSizeLimit>( 64 );
    else
      nobody = std::make_unique<AsNobody>();
    if ( command == QLatin1String( "rename" ) )
      renameTo( itemPath, QStringLiteral( "Neu" ) );
    else if ( command == QLatin1String( "new" ) )
      QVERIFY( QMetaObject::invokeMethod( &dock, "EintragNeuSlot" ) );
    else
      QVERIFY( QMetaObject::invokeMethod( &dock, "DeleteSlot" ) );
  }

  // Every failure must leave the workspace byte for byte as it was and the tree as at the start.
  QCOMPARE( treeHash( mWorkspace->rootPath() ), before );
  QCOMPARE( EditTestSupport::outline( localRoot() ), sInitialOutline );
  const QList<MessageRecorder::Message> messages = mMessages->messages();
  QVERIFY( !messages.isEmpty() );
  const MessageRecorder::Message shown = messages.last();
  QCOMPARE( shown.kind, UserMessage::Critical );
  QCOMPARE( shown.title, title );
  // %1 is filled with Umwelt's theme directory before the prefix comparison, and the full text is
  // printed when it fails.
  QVERIFY2( shown.text.startsWith( message.arg( mWorkspace->themeDir() + QStringLiteral( "/umwelt" ) ) ), qPrintable( shown.text ) );
  // A failed department rename or delete keeps Umwelt in the dock's configuration.
  if ( itemPath == QLatin1String( "Umwelt" ) )
    QVERIFY( dock.config.indexOfFachbereich( QStringLiteral( "Umwelt" ) ) >= 0 );
  // Owner write permission is restored before the restarted dock reads the workspace.
  makeWritableByOwner( mWorkspace->rootPath() );
  QString outlineRead = sInitialOutline;
  // A restart cannot read the broken th_2.xml, so Brunnen is missing then. With the foreign
  // metadata, Leer is missing from the restarted tree.
  if ( failure == QLatin1String( "broken file" ) )
    outlineRead = QStringLiteral( "Umwelt[Wasser[Pegel],Luft,Leer],Planung[Verkehr[Strassen]]" );
  else if ( failure == QLatin1String( "foreign metadata" ) )
    outlineRead = QStringLiteral( "Umwelt[Wasser[Pegel,Brunnen],Luft],Planung[Verkehr[Strassen]]" );
  QCOMPARE( outlineAfterRestart(), outlineRead );
}

void TestTreeEditing::createDepartmentDoesNothing()
{
  mWorkspace->writeConfig( QStringLiteral( "wnd" ) );
  KV4QGisGui &dock = openDock();
  const QByteArray before = treeHash( mWorkspace->rootPath() );
  dock.treeWidget->setCurrentItem( localRoot() );
  // Creating a department does nothing, even with all rights: no file changes, the tree stays and
  // no message appears.
  dock.actFachbereichAnlegen->trigger();
  QCOMPARE( treeHash( mWorkspace->rootPath() ), before );
  QCOMPARE( EditTestSupport::outline( localRoot() ), sInitialOutline );
  QVERIFY( mMessages->texts().isEmpty() );
}

void TestTreeEditing::collectThemesAndDepth()
{
  mWorkspace->writeConfig( QStringLiteral( "w" ) );
  openDock();
  QList<KvplusThema> themes;
  // Themes are collected in tree order, with the folder's themes before the department's own rows.
  KV4QGisGui::collectThemes( itemAt( localRoot(), { QStringLiteral( "Umwelt" ) } ), themes );
  QStringList names;
  for ( const KvplusThema &theme : qAsConst( themes ) )
    names << theme.name;
  QCOMPARE( names, QStringList( { "Pegel", "Brunnen", "Luft", "Leer" } ) );

  // The local root carries no record: the walk ends there.
  themes.clear();
  KV4QGisGui::collectThemes( localRoot(), themes );
  QVERIFY( themes.isEmpty() );

  // Depth is -1 for null, 0 for the local root and 1 for a department, and each folder adds one,
  // which gives 3 for Pegel.
  QCOMPARE( KV4QGisGui::itemDepth( nullptr ), -1 );
  QCOMPARE( KV4QGisGui::itemDepth( localRoot() ), 0 );
  QCOMPARE( KV4QGisGui::itemDepth( itemAt( localRoot(), { QStringLiteral( "Umwelt" ) } ) ), 1 );
  QCOMPARE( KV4QGisGui::itemDepth( itemAt( localRoot(), path( QStringLiteral( "Umwelt/Wasser/Pegel" ) ) ) ), 3 );
}

QTEST_MAIN( TestTreeEditing )
#include "TestTreeEditing.moc"
