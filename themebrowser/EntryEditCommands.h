#ifndef ENTRYEDITCOMMANDS_H
#define ENTRYEDITCOMMANDS_H

#include <QString>

class KV4QGisGui;
class QTreeWidgetItem;

/**
 * New entries and renaming in the dock's tree: a new entry below a
 * department, folder or empty theme, and giving departments, folders and
 * themes a new name in place, in the tree, the theme files and (for a
 * department) the configuration.
 *
 * Every command checks the department's rights itself. A rename that is
 * refused or cannot be written puts the old text back and changes no file.
 */
class EntryEditCommands
{
  public:
    explicit EntryEditCommands( KV4QGisGui &dock );

    //! "Neuer Untereintrag" on the selected item.
    void newEntry();

    /**
     * Appends a new entry below the selected item and writes its empty theme
     * definition at \a path (a new file when empty); with \a makeFolder the
     * selected item becomes a folder. The entry's name is then edited.
     */
    void createSubEntry( bool makeFolder, const QString &path );

    //! Opens the editor on the selected department, folder or theme.
    void startRename();

    //! The user's text \a item now has (\a column 0): carries the new name into the files.
    void commitEdit( QTreeWidgetItem *item, int column );

  private:
    bool renameTheme( QTreeWidgetItem *item, const QString &newName );
    bool renameFolder( QTreeWidgetItem *item, const QString &newName );
    bool renameDepartment( QTreeWidgetItem *item, const QString &newName );

    //! Shows \a refusal (when there is one) and tells whether there was one.
    static bool refused( const QString &refusal );
    bool canWriteAt( const QTreeWidgetItem *item ) const;
    void endEdit( QTreeWidgetItem *item );

    KV4QGisGui &mDock;
};

#endif // ENTRYEDITCOMMANDS_H
