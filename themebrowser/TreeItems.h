#ifndef TREEITEMS_H
#define TREEITEMS_H

#include "Fachbereich.h"
#include "KvplusThema.h"

#include <QList>

#include <optional>

class QTreeWidget;
class QTreeWidgetItem;

/**
 * What the items of the dock's tree are, told by the record they carry as
 * data (column 0, Qt::UserRole), and the walks the editing commands share.
 */
namespace TreeItems
{
  enum class Kind
  {
    None, //!< no data: the local root
    Department, //!< a Fachbereich
    Folder, //!< an integer: the folder's position
    Theme, //!< a KvplusThema
    Other, //!< KVIMS servers and their entries
  };

  Kind kindOf( const QTreeWidgetItem *item );

  //! The first selected item of \a tree; null when nothing is selected.
  QTreeWidgetItem *selectedItem( const QTreeWidget *tree );

  //! Makes \a item the only selected item and the current one.
  void selectOnly( QTreeWidgetItem *item );

  KvplusThema themeOf( const QTreeWidgetItem *item );
  void setTheme( QTreeWidgetItem *item, const KvplusThema &theme );

  /**
   * The items at or below \a item that carry a theme, depth first (the item,
   * then each child with its subtree). An item without data ends the walk
   * there.
   */
  QList<QTreeWidgetItem *> themeItems( QTreeWidgetItem *item );

  //! Appends a copy of the theme of each of themeItems( \a item ) to \a themes.
  void collectThemes( QTreeWidgetItem *item, QList<KvplusThema> &themes );

  //! Pointers to the records of \a themes, as the theme file operations take them.
  QList<KvplusThema *> pointers( QList<KvplusThema> &themes );

  //! The number of ancestors of \a item; -1 for none.
  int itemDepth( const QTreeWidgetItem *item );

  /**
   * A theme name the tree and the theme files can hold: not empty and
   * without "\" (the separator of tree paths). Otherwise the reason, else "".
   */
  QString nameRefusal( const QString &name );
}

#endif // TREEITEMS_H
