#ifndef THEMETREEBUILDER_H
#define THEMETREEBUILDER_H

#include "KvplusThema.h"
#include "Thema.h"

#include <QDir>
#include <QHash>
#include <QIcon>
#include <QSet>
#include <QString>
#include <QStringList>

class Config;
class QTreeWidgetItem;

/**
 * Fills the local part of the dock's tree from theme directories: every
 * theme XML at or below a directory becomes an item below its department
 * and folders, in the order of its stored positions.
 *
 * Departments are looked up in the configuration; themes of departments the
 * user may not read are not shown. The files read are added to the
 * configuration's themeFiles.
 */
class ThemeTreeBuilder
{
  public:
    //! Icon keys of the dock's icon table that the tree uses.
    enum IconKind
    {
      IconFolder = 0,
      IconMixedLayers = 1,
      IconNoLayers = 2,
      IconRoot = 3,
      IconServer = 4,
      IconPoint = 5,
      IconLine = 6,
      IconPolygon = 7,
      IconRaster = 8,
      IconWms = 9,
      IconText = 11,
      IconImageCatalog = 12,
      IconEditTemplates = 16,
    };

    ThemeTreeBuilder( Config &config, const QHash<int, QIcon> &icons );

    /**
     * Reads the theme files at or below \a directory (a path as the
     * configuration stores it) and places their themes below \a rootItem.
     */
    void loadDepartmentDirectory( const QString &directory, QTreeWidgetItem *rootItem );

    //! Appends the absolute paths of the theme XML files at or below \a dir, depth first, by name.
    static void collectThemeFiles( QDir dir, QStringList *files );

    //! The folder item of \a theme's folder at \a level below \a parent, found or made; null without parent.
    QTreeWidgetItem *findOrCreateFolderItem( QTreeWidgetItem *parent, Thema theme, int level );

    //! The icon key for \a theme from the kinds of its layers.
    static int themeIconKind( const KvplusThema &theme );

  private:
    static void collectThemeFiles( QDir dir, QStringList *files, QSet<QString> &visitedDirs );
    void placeTheme( QTreeWidgetItem *rootItem, const KvplusThema &theme );
    QTreeWidgetItem *departmentItem( QTreeWidgetItem *rootItem, const KvplusThema &theme );
    QTreeWidgetItem *newItem( const QString &text, int iconKind ) const;

    Config &mConfig;
    const QHash<int, QIcon> &mIcons;
};

#endif // THEMETREEBUILDER_H
