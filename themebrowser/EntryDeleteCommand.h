#ifndef ENTRYDELETECOMMAND_H
#define ENTRYDELETECOMMAND_H

#include "KvplusThema.h"

#include <QList>

class KV4QGisGui;
class QTreeWidgetItem;

/**
 * Deleting in the dock's tree: a folder or theme with the theme files at
 * and below it, a department (after a question) with its theme files and
 * its entry in the configuration.
 *
 * The files, the configuration and the tree change together or not at all:
 * when a file cannot be deleted or rewritten, or the configuration cannot
 * be written, everything stays as it was and the failure is shown.
 */
class EntryDeleteCommand
{
  public:
    explicit EntryDeleteCommand( KV4QGisGui &dock );

    //! "Löschen" on the selected item, by the department's rights.
    void run();

    //! Deletes the selected department after asking.
    void deleteDepartment();

  private:
    //! A theme item and its record with the position it gets.
    struct Renumbered
    {
      QTreeWidgetItem *item = nullptr;
      KvplusThema theme;
    };

    void deleteEntry( QTreeWidgetItem *item );

    /**
     * The themes below the children of \a parent, but the one at \a deletedIndex,
     * whose positions change when those children are numbered 0, 1, ... in tree
     * order: a child's own position, or a folder's level in the positions of the
     * themes below it. Themes that have their position already are left out.
     */
    static QList<Renumbered> renumberedSiblings( QTreeWidgetItem *parent, int deletedIndex );

    KV4QGisGui &mDock;
};

#endif // ENTRYDELETECOMMAND_H
