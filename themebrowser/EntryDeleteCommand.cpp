/*
 * Deletes tree entries together with their theme files, and departments together with their files
 * and their configuration entry. The file changes are gathered in a FileTransaction and committed
 * before the tree changes. A later failure, either saving a folder's empty theme or writing the
 * configuration, calls rollback on that transaction and restores the tree or the department list.
 * run picks the path by the item's kind and the department's rights.
 */
#include "EntryDeleteCommand.h"

#include "EmptyEntrySave.h"
#include "FileTransaction.h"
#include "KV4QGisGui.h"
#include "RowNumbering.h"
#include "ThemeDefinitionFile.h"
#include "ThemeTreeBuilder.h"
#include "TreeItems.h"
#include "UserMessage.h"
#include "WaitCursor.h"

#include <QSignalBlocker>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <algorithm>

EntryDeleteCommand::EntryDeleteCommand( KV4QGisGui &dock )
  : mDock( dock )
{
}

void EntryDeleteCommand::run()
{
  QTreeWidgetItem *item = TreeItems::selectedItem( mDock.treeWidget );
  // A department needs canDelete on its own record, while folders and themes need canWrite on the
  // department found above them. Any other kind, or no selection, does nothing.
  switch ( TreeItems::kindOf( item ) )
  {
    case TreeItems::Kind::Department:
      if ( item->data( 0, Qt::UserRole ).value<Fachbereich>().canDelete )
        deleteDepartment();
      return;
    case TreeItems::Kind::Folder:
    case TreeItems::Kind::Theme:
    {
      const std::optional<Fachbereich> department = KV4QGisGui::departmentOfItem( item );
      if ( department && department->canWrite )
        deleteEntry( item );
      return;
    }
    case TreeItems::Kind::None:
    case TreeItems::Kind::Other:
      return;
  }
}

void EntryDeleteCommand::deleteEntry( QTreeWidgetItem *item )
{
  QTreeWidgetItem *parent = item->parent();
  if ( !parent )
    return;
  // The index is taken before anything changes, because it is used three times: to take the item
  // out, to pick the next selection, and to put the item back on failure.
  const int index = parent->indexOfChild( item );

  const QSignalBlocker blocker( mDock.treeWidget );
  const WaitCursor waitCursor;
  try
  {
    QList<KvplusThema> themes;
    TreeItems::collectThemes( item, themes );
    FileTransaction transaction;
    // The path that remove returns is handed to EmptyEntrySave below if the parent folder is left
    // without entries.
    const QString lastPath = ThemeDefinitionFile::remove( TreeItems::pointers( themes ), &transaction );

    // The remaining entries take their places in the tree as positions.
    RowNumbering numbering;
    numbering.numberRow( parent, item );
    if ( !numbering.writePositions( transaction ) || !transaction.commit() )
      return;

    const QIcon parentIcon = parent->icon( 0 );
    const QVariant parentData = parent->data( 0, Qt::UserRole );
    QTreeWidgetItem *taken = parent->takeChild( index );
    // The selection moves to the entry that took the deleted one's place, else to its previous
    // sibling, else to the parent: deleting B from A, B, C selects C, and deleting C selects B.
    if ( index < parent->childCount() )
      TreeItems::selectOnly( parent->child( index ) );
    else if ( index > 0 )
      TreeItems::selectOnly( parent->child( index - 1 ) );
    else
      TreeItems::selectOnly( parent );

    // The numbering is applied only after the take, once the committed files already carry the new
    // positions.
    numbering.apply();

    // A folder without entries is an empty theme again, written where the last deleted theme was.
    if ( parent->childCount() == 0 && TreeItems::kindOf( parent ) == TreeItems::Kind::Folder )
    {
      parent->setIcon( 0, mDock.icons.value( ThemeTreeBuilder::IconNoLayers ) );
      const std::optional<KvplusThema> saved = EmptyEntrySave::save( mDock, lastPath );
      if ( !saved )
      {
        // The committed file changes are handed back to the transaction to roll back, and the
        // item, the parent's icon and data, and the selection are put back.
        transaction.rollback();
        parent->insertChild( index, taken );
        parent->setIcon( 0, parentIcon );
        parent->setData( 0, Qt::UserRole, parentData );
        TreeItems::selectOnly( taken );
        return;
      }
      TreeItems::setTheme( parent, *saved );
    }
    // The item is deleted only now, because the failure path above needs it to reinsert.
    delete taken;
  }
  catch ( ... )
  {
    // The cursor and the tree's signals come back with the scope.
  }
}

void EntryDeleteCommand::deleteDepartment()
{
  const QList<QTreeWidgetItem *> selection = mDock.treeWidget->selectedItems();
  // This works only on exactly one selected department item below the root, and it rechecks
  // canDelete because it is also reached through the dock without going through run.
  if ( selection.size() != 1 )
    return;
  QTreeWidgetItem *item = selection.first();
  if ( !item->parent() || TreeItems::kindOf( item ) != TreeItems::Kind::Department )
    return;
  const Fachbereich department = item->data( 0, Qt::UserRole ).value<Fachbereich>();
  if ( !department.canDelete )
    return;

  const QString question = QStringLiteral( "Soll wirklich der Fachbereich '" ) + department.name
                           + QStringLiteral( "' und alle darin enthaltenen Themen gelöscht werden?\r\n Dieser Vorgang kann nicht rückgängig gemacht werden." );
  if ( UserMessage::question( &mDock, QStringLiteral( "Fachbereich löschen" ), question, QMessageBox::No ) != QMessageBox::Yes )
    return;

  const WaitCursor waitCursor;
  QList<KvplusThema> themes;
  TreeItems::collectThemes( item, themes );
  FileTransaction transaction;
  ThemeDefinitionFile::deleteThemeFiles( TreeItems::pointers( themes ), &transaction );
  if ( !transaction.commit() )
    return;

  // Out of the list in memory first: a later write of the departments would bring it back.
  Config &config = mDock.config;
  const QList<Fachbereich> departmentsBefore = config.fachbereiche;
  // Every department with the same name is removed; the copy kept above restores the list if the
  // configuration cannot be written.
  config.fachbereiche.erase( std::remove_if( config.fachbereiche.begin(), config.fachbereiche.end(),
                                             [&department]( const Fachbereich & other ) { return other.name == department.name; } ),
                             config.fachbereiche.end() );
  if ( !config.WriteConfig( Config::RemoveFachbereich, department.name, QVariant() ) )
  {
    transaction.rollback();
    config.fachbereiche = departmentsBefore;
    return;
  }

  const QSignalBlocker blocker( mDock.treeWidget );
  // The tree's signals stay blocked while the item is deleted.
  delete item;
}
