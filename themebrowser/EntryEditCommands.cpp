/*
 * Creates new entries and renames departments, folders and themes in the dock's tree. startRename
 * or createSubEntry opens a rename: it remembers the old text in the dock's sItemTextBeforeEdit
 * and makes the item editable. The tree's itemChanged then reaches commitEdit, which dispatches by
 * kind and writes the files through a FileTransaction, plus the configuration for a department. It
 * then either keeps the new text or puts the old one back, and endEdit clears the editable flag
 * again.
 */
#include "EntryEditCommands.h"

#include "EmptyEntrySave.h"
#include "FileTransaction.h"
#include "KV4QGisGui.h"
#include "ModuleState.h"
#include "ThemeDefinitionFile.h"
#include "ThemeTreeBuilder.h"
#include "TreeItems.h"
#include "UserMessage.h"
#include "WaitCursor.h"

#include <QDebug>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QTreeWidgetItem>

namespace
{
  // This text is shown on every new entry and remembered as its text before editing, so keeping it
  // unchanged renames nothing.
  const QString sNewEntryText = QStringLiteral( "neuer Untereintrag" );

  void information( const QString &text )
  {
    UserMessage::information( nullptr, messageTitle(), text );
  }
}

EntryEditCommands::EntryEditCommands( KV4QGisGui &dock )
  : mDock( dock )
{
}

bool EntryEditCommands::canWriteAt( const QTreeWidgetItem *item ) const
{
  const std::optional<Fachbereich> department = KV4QGisGui::departmentOfItem( item );
  // Items with no department above them, or whose department lacks canWrite, are refused.
  return department && department->canWrite;
}

bool EntryEditCommands::refused( const QString &refusal )
{
  if ( refusal.isEmpty() )
    return false;
  information( refusal );
  return true;
}

void EntryEditCommands::newEntry()
{
  QTreeWidgetItem *item = TreeItems::selectedItem( mDock.treeWidget );
  if ( !canWriteAt( item ) )
    return;
  // Only an item without entries can turn into a folder for the new one.
  const bool hasNoEntries = item->childCount() == 0;
  switch ( TreeItems::kindOf( item ) )
  {
    case TreeItems::Kind::Theme:
    {
      const KvplusThema theme = TreeItems::themeOf( item );
      // Layer items get no entries below them.
      if ( theme.isLayer )
        return;
      // The new entry takes over the empty theme's file only when the theme becomes its folder;
      // a theme that has entries below it already keeps its own file.
      createSubEntry( hasNoEntries, hasNoEntries ? theme.filePath : QString() );
      return;
    }
    case TreeItems::Kind::Department:
      createSubEntry( false, QString() );
      return;
    case TreeItems::Kind::Folder:
      createSubEntry( hasNoEntries, QString() );
      return;
    case TreeItems::Kind::None:
    case TreeItems::Kind::Other:
      return;
  }
}

void EntryEditCommands::createSubEntry( bool makeFolder, const QString &path )
{
  QTreeWidgetItem *parent = TreeItems::selectedItem( mDock.treeWidget );
  if ( !canWriteAt( parent ) )
    return;

  QTreeWidgetItem *entry = nullptr;
  {
    const QSignalBlocker blocker( mDock.treeWidget );
    const QIcon parentIcon = parent->icon( 0 );
    const QVariant parentData = parent->data( 0, Qt::UserRole );

    // The entry goes into the tree before saving and is selected alone, because the dock's save
    // routine writes for the single selected item.
    entry = new QTreeWidgetItem( parent, QStringList( sNewEntryText ) );
    entry->setIcon( 0, mDock.icons.value( ThemeTreeBuilder::IconNoLayers ) );
    TreeItems::selectOnly( entry );
    if ( makeFolder )
    {
      parent->setIcon( 0, mDock.icons.value( ThemeTreeBuilder::IconFolder ) );
      // The parent's data becomes an integer, one less than its depth, in place of the record it
      // carried; the old icon and data are kept above so they can be restored.
      parent->setData( 0, Qt::UserRole, TreeItems::itemDepth( parent ) - 1 );
    }

    const std::optional<KvplusThema> saved = EmptyEntrySave::save( mDock, path );
    // If nothing was written, the entry goes away and the parent gets its icon, data and selection
    // back.
    if ( !saved )
    {
      delete entry;
      parent->setIcon( 0, parentIcon );
      parent->setData( 0, Qt::UserRole, parentData );
      TreeItems::selectOnly( parent );
      return;
    }
    TreeItems::setTheme( entry, *saved );
  }

  // commitEdit compares the edited text with this one; the editable flag set next lets commitEdit
  // accept the item.
  mDock.sItemTextBeforeEdit = sNewEntryText;
  {
    const QSignalBlocker blocker( mDock.treeWidget );
    entry->setFlags( entry->flags() | Qt::ItemIsEditable );
  }
  mDock.treeWidget->setEditTriggers( QAbstractItemView::NoEditTriggers );
  mDock.treeWidget->editItem( entry, 0 );
}

void EntryEditCommands::startRename()
{
  QTreeWidgetItem *item = TreeItems::selectedItem( mDock.treeWidget );
  switch ( TreeItems::kindOf( item ) )
  {
    case TreeItems::Kind::Department:
    case TreeItems::Kind::Folder:
    case TreeItems::Kind::Theme:
      break;
    case TreeItems::Kind::None:
    case TreeItems::Kind::Other:
      // The local root and the KVIMS entries are not kept anywhere a new name could go.
      return;
  }
  // This is the old text, read back by commitEdit and by renameDepartment to find the department.
  mDock.sItemTextBeforeEdit = item->text( 0 );
  {
    const QSignalBlocker blocker( mDock.treeWidget );
    item->setFlags( item->flags() | Qt::ItemIsEditable );
  }
  // Only this command opens editors: a flag left by a cancelled edit opens none.
  mDock.treeWidget->setEditTriggers( QAbstractItemView::NoEditTriggers );
  mDock.treeWidget->editItem( item, 0 );
}

void EntryEditCommands::commitEdit( QTreeWidgetItem *item, int column )
{
  // Only the item that a rename opened: other changes are the program's own.
  if ( !item || column != 0 || !item->flags().testFlag( Qt::ItemIsEditable ) )
    return;
  const QString oldName = mDock.sItemTextBeforeEdit;
  const QString newName = item->text( 0 );
  // The same text: the item changed otherwise (its flags), or the user kept the name.
  if ( newName == oldName )
    return;

  // The tree stays blocked for the whole rename, so the setText and setTheme calls below do not
  // re-enter this method through itemChanged.
  const QSignalBlocker blocker( mDock.treeWidget );
  const WaitCursor waitCursor;
  bool renamed = false;
  try
  {
    switch ( TreeItems::kindOf( item ) )
    {
      case TreeItems::Kind::Theme:
        renamed = renameTheme( item, newName );
        break;
      case TreeItems::Kind::Department:
        renamed = renameDepartment( item, newName );
        break;
      case TreeItems::Kind::Folder:
        renamed = renameFolder( item, newName );
        break;
      case TreeItems::Kind::None:
      case TreeItems::Kind::Other:
        break;
    }
  }
  catch ( ... )
  {
    UserMessage::critical( nullptr, messageTitle(), QStringLiteral( "Fehler beim Umbenennen des Eintrags" ) );
    renamed = false;
  }

  // On success the new name becomes the reference for a further rename; any failure or refusal
  // writes the old text back.
  if ( renamed )
    mDock.sItemTextBeforeEdit = newName;
  else
    item->setText( 0, oldName );
  endEdit( item );
}

void EntryEditCommands::endEdit( QTreeWidgetItem *item )
{
  const QSignalBlocker blocker( mDock.treeWidget );
  // Once the flag is gone, commitEdit ignores later itemChanged signals for this item until a new
  // rename sets it again.
  item->setFlags( item->flags() & ~Qt::ItemIsEditable );
}

bool EntryEditCommands::renameTheme( QTreeWidgetItem *item, const QString &newName )
{
  qDebug() << "Thema umbenennen";
  if ( !canWriteAt( item ) )
  {
    information( QStringLiteral( "Sie verfügen nicht über ausreichende Berechtigungen, dieses Thema umzubenennen!" ) );
    return false;
  }
  if ( refused( TreeItems::nameRefusal( newName ) ) )
    return false;

  KvplusThema theme = TreeItems::themeOf( item );
  FileTransaction transaction;
  // A rename that leaves nothing to write counts as a failure, so the old text comes back.
  if ( !ThemeDefinitionFile::renameEntry( &theme, newName, -1, &transaction ) || transaction.isEmpty() )
    return false;
  return transaction.commit();
}

bool EntryEditCommands::renameFolder( QTreeWidgetItem *item, const QString &newName )
{
  qDebug() << "Eintrag umbenennen";
  if ( !canWriteAt( item ) )
  {
    information( QStringLiteral( "Sie verfügen nicht über ausreichende Berechtigungen, diesen Eintrag umzubenennen!" ) );
    return false;
  }
  if ( refused( TreeItems::nameRefusal( newName ) ) )
    return false;

  QList<KvplusThema> themes;
  TreeItems::collectThemes( item, themes );
  // Each theme at and below the folder is renamed with the folder's depth as its level, where
  // renameTheme passes -1. The first failure returns before commit.
  const int level = TreeItems::itemDepth( item );
  FileTransaction transaction;
  for ( KvplusThema &theme : themes )
  {
    if ( !ThemeDefinitionFile::renameEntry( &theme, newName, level, &transaction ) )
      return false;
  }
  // A folder is only kept by the tree paths of its themes.
  return !transaction.isEmpty() && transaction.commit();
}

bool EntryEditCommands::renameDepartment( QTreeWidgetItem *item, const QString &newName )
{
  qDebug() << "Fachbereich umbenennen";
  Config &config = mDock.config;
  const QString oldName = mDock.sItemTextBeforeEdit;
  // The department is found by its old name, the text the item had before the edit; an unknown
  // name fails.
  const int index = config.indexOfFachbereich( oldName );
  if ( index < 0 )
    return false;
  Fachbereich department = config.fachbereiche.at( index );
  qDebug() << "FB GEFUNDEN zum umbenennen";
  qDebug() << department.name;
  qDebug() << ( department.canRename ? "true" : "false" );
  if ( !department.canRename )
  {
    information( QStringLiteral( "Sie verfügen nicht über ausreichende Berechtigungen, diesen Fachbereich umzubenennen!" ) );
    return false;
  }
  if ( refused( TreeItems::nameRefusal( newName ) ) )
    return false;
  for ( int i = 0; i < config.fachbereiche.size(); ++i )
  {
    // The tree shows departments whose names differ only in case as one.
    if ( i != index && config.fachbereiche.at( i ).name.compare( newName, Qt::CaseInsensitive ) == 0 )
    {
      information( QStringLiteral( "Es gibt bereits einen Fachbereich mit dem Namen '%1'." ).arg( config.fachbereiche.at( i ).name ) );
      return false;
    }
  }

  // The theme files first: a department whose themes still name the old one would lose them.
  const QList<QTreeWidgetItem *> themeItems = TreeItems::themeItems( item );
  QList<KvplusThema> themes;
  for ( const QTreeWidgetItem *themeItem : themeItems )
    themes << TreeItems::themeOf( themeItem );
  FileTransaction transaction;
  // Rename and commit share one condition, so a failed rename never reaches commit.
  if ( !ThemeDefinitionFile::renameDepartment( TreeItems::pointers( themes ), newName, &transaction ) || !transaction.commit() )
    return false;

  department.name = newName;
  config.fachbereiche[index] = department;
  // The configuration is written only after the files are committed. On failure the transaction is
  // rolled back and the old name is restored in memory, while the item stays as it was.
  if ( !config.WriteConfig( Config::WriteFachbereiche, QString(), QVariant() ) )
  {
    transaction.rollback();
    config.fachbereiche[index].name = oldName;
    return false;
  }

  item->setData( 0, Qt::UserRole, QVariant::fromValue( department ) );
  // themes.at(i) was read from themeItems.at(i), in the same order, so each item gets back its own
  // record as it was handed to the renaming.
  for ( int i = 0; i < themeItems.size(); ++i )
    TreeItems::setTheme( themeItems.at( i ), themes.at( i ) );
  return true;
}
