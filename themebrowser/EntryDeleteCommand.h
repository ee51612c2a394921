#ifndef ENTRYDELETECOMMAND_H
#define ENTRYDELETECOMMAND_H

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
    void deleteEntry( QTreeWidgetItem *item );

    KV4QGisGui &mDock;
};

#endif // ENTRYDELETECOMMAND_H
