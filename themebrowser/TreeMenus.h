#ifndef TREEMENUS_H
#define TREEMENUS_H

#include <QPoint>

class KV4QGisGui;
class QMenu;
class QTreeWidgetItem;

/**
 * The context menus of the dock's tree: which menu an item gets, and which
 * of its commands the department's rights allow.
 */
class TreeMenus
{
  public:
    explicit TreeMenus( KV4QGisGui &dock );

    //! The menu for \a item: top-level items, departments, entries; null for any other item.
    QMenu *menuFor( const QTreeWidgetItem *item ) const;

    //! Shows the menu of the selected item at \a point of the tree's viewport.
    void show( const QPoint &point );

    //! Before the department menu shows: new entry by write, rename by rename, delete by delete right.
    void enableDepartmentMenu();

    //! Before the entry menu shows: new entry, rename and delete by the department's write right.
    void enableEntryMenu();

  private:
    KV4QGisGui &mDock;
};

#endif // TREEMENUS_H
