/*
 * Chooses and prepares the context menu of the dock's tree from the selected row. menuFor maps a
 * row to one of the dock's menus by its level and kind, show opens that menu at the click, and the
 * two enable methods set the actions from the rights of the department record found for the
 * selected row.
 */
#include "TreeMenus.h"

#include "KV4QGisGui.h"
#include "TreeItems.h"

#include <QAction>
#include <QMenu>

TreeMenus::TreeMenus( KV4QGisGui &dock )
  : mDock( dock )
{
}

QMenu *TreeMenus::menuFor( const QTreeWidgetItem *item ) const
{
  if ( !item )
    return nullptr;
  // Any top-level row gets the top menu, whatever it carries.
  if ( !item->parent() )
    return mDock.menuTop;
  switch ( TreeItems::kindOf( item ) )
  {
    case TreeItems::Kind::Theme:
    case TreeItems::Kind::Folder:
      return mDock.menuEintrag;
    case TreeItems::Kind::Department:
      return mDock.menuFachbereich;
    case TreeItems::Kind::None:
    case TreeItems::Kind::Other:
      break;
  }
  return nullptr;
}

void TreeMenus::show( const QPoint &point )
{
  QMenu *menu = menuFor( TreeItems::selectedItem( mDock.treeWidget ) );
  if ( !menu )
    return;
  if ( menu == mDock.menuTop && mDock.actFachbereichAnlegen )
  {
    // Departments are created in the configuration, not from the dock.
    mDock.actFachbereichAnlegen->setEnabled( false );
  }
  // The point comes in the coordinates of the tree's viewport.
  menu->exec( mDock.treeWidget->viewport()->mapToGlobal( point ) );
}

void TreeMenus::enableDepartmentMenu()
{
  const QTreeWidgetItem *item = TreeItems::selectedItem( mDock.treeWidget );
  const bool isDepartment = TreeItems::kindOf( item ) == TreeItems::Kind::Department;
  // Without a selected department a default record is used, so the actions take its rights.
  const Fachbereich department = isDepartment ? item->data( 0, Qt::UserRole ).value<Fachbereich>() : Fachbereich();
  mDock.actNeuerUntereintrag->setEnabled( department.canWrite );
  mDock.actFachbereichUmbenennen->setEnabled( department.canRename );
  mDock.actFachbereichLoeschen->setEnabled( department.canDelete );
}

void TreeMenus::enableEntryMenu()
{
  const QTreeWidgetItem *item = TreeItems::selectedItem( mDock.treeWidget );
  const std::optional<Fachbereich> department = KV4QGisGui::departmentOfItem( item );
  // Without a department at or above the row, all three actions are off.
  const bool canWrite = department && department->canWrite;
  // A theme with layers takes no entries below it.
  const bool takesEntries = TreeItems::kindOf( item ) != TreeItems::Kind::Theme || !TreeItems::themeOf( item ).isLayer;
  mDock.actNeuerUntereintrag->setEnabled( canWrite && takesEntries );
  mDock.actEintragUmbenennen->setEnabled( canWrite );
  mDock.actEintragLoeschen->setEnabled( canWrite );
}
