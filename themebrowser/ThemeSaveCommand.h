#ifndef THEMESAVECOMMAND_H
#define THEMESAVECOMMAND_H

#include "Fachbereich.h"
#include "KvplusThema.h"

#include <QHash>
#include <QIcon>
#include <QString>
#include <QVector>

#include <optional>

class Config;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

/**
 * The dock's "Thema speichern": writes the layers selected in QGIS, or an
 * empty theme for a new tree entry, as a theme definition in the standard
 * directory of the entry's department, and keeps the record on the entry.
 */
class ThemeSaveCommand
{
  public:
    /**
     * \param config the dock's configuration (departments and their standard directories)
     * \param icons the dock's icon table
     * \param dialogParent parent of the overwrite question
     */
    ThemeSaveCommand( const Config &config, const QHash<int, QIcon> &icons, QWidget *dialogParent );

    /**
     * Saves the map selection onto the first selected entry of \a tree when
     * it is a theme entry of a department the user may write to. Returns the
     * entry when a save was tried, else null.
     */
    QTreeWidgetItem *saveSelectedEntry( QTreeWidget *tree );

    /**
     * Writes \a theme's entry \a entry (null: nothing is written) as a theme
     * definition: from the map selection when \a fromMapSelection is set,
     * else without layers. The file is \a theme's own when it has one, else
     * \a path, else a new name in the department's standard directory.
     * The files are read back with the tree's reader before they replace
     * anything; unless they read back as one theme nothing is written. They
     * are written together with the positions of the rows from the entry's
     * up to the department's, numbered as the tree shows them, or nothing is.
     * On success the entry carries the record that the tree's reader makes
     * from the written files, and that record is returned. Otherwise returns
     * the record as far as built, without hasFile. \a written (optional)
     * tells whether it was written.
     */
    KvplusThema saveTheme( QTreeWidgetItem *entry, const KvplusThema &theme, bool fromMapSelection, const QString &path,
                           bool *written = nullptr );

    /**
     * Sets \a theme's filePath to a new theme XML in \a dir, named after the
     * current time; while that name or its theme SLD is taken, one second later.
     */
    static void newThemeFileName( const QString &dir, KvplusThema &theme );

    //! The department record of the nearest item at or above \a item that carries one.
    static std::optional<Fachbereich> departmentOfItem( const QTreeWidgetItem *item );

    /**
     * \a count indexes, the last one of \a item in its parent, the one
     * before of the parent in its parent, and so on up to a top-level item;
     * entries not reached stay 0.
     */
    static QVector<int> positionPath( const QTreeWidgetItem *item, int count );

  private:
    //! Name, department, folders and positions of \a entry in the tree.
    static void placeEntry( KvplusThema &record, const QTreeWidgetItem *entry );
    //! The existing standard directory of \a fachbereich; "" (after the message) when there is none.
    QString standardDirectory( const QString &fachbereich ) const;
    static bool hasStorableNames( const KvplusThema &record );
    void showOnEntry( QTreeWidgetItem *entry, const KvplusThema &record, bool fromMapSelection ) const;

    const Config &mConfig;
    const QHash<int, QIcon> &mIcons;
    QWidget *mDialogParent = nullptr;
};

#endif // THEMESAVECOMMAND_H
