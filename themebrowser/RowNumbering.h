#ifndef ROWNUMBERING_H
#define ROWNUMBERING_H

#include "KvplusThema.h"

#include <QHash>
#include <QList>
#include <QPair>

class FileTransaction;
class QTreeWidgetItem;

/**
 * Numbers rows of the dock's tree: the entries of a row take their places
 * 0, 1, ... as positions, in the theme files as in the tree, so that a
 * reload shows the rows as the dock shows them. Stored positions may have
 * gaps (files of other programs), so an entry written with its index, or
 * entries moved up by one, could otherwise change places on a reload.
 *
 * A row's place is a theme's own position for a theme in the row, and the
 * folder's level in the positions of the themes below a folder.
 */
class RowNumbering
{
  public:
    /**
     * Numbers the children of \a parent in tree order, \a leftOut (a child
     * that is going, may be null) not counted.
     */
    void numberRow( QTreeWidgetItem *parent, const QTreeWidgetItem *leftOut = nullptr );

    /**
     * Numbers every row from the one of \a entry up to the department's:
     * the entry is written with the indexes of itself and its folders. Its
     * own record is left to the caller.
     */
    void numberRowsUpFrom( QTreeWidgetItem *entry );

    /**
     * Adds the Position of each theme whose place changes to \a transaction.
     * False when a theme file cannot be changed (after the message).
     */
    bool writePositions( FileTransaction &transaction );

    //! Gives the theme items their new records and the folders of the numbered rows their places.
    void apply() const;

  private:
    //! The record of \a themeItem as numbered so far.
    KvplusThema numberedRecord( const QTreeWidgetItem *themeItem ) const;
    void keepChanged( QTreeWidgetItem *themeItem, const KvplusThema &record );

    //! Theme items whose places change, in the order met, and their records.
    QList<QPair<QTreeWidgetItem *, KvplusThema>> mChanged;
    QHash<const QTreeWidgetItem *, int> mChangedIndex;
    //! The theme that is written otherwise: its record is not changed here.
    const QTreeWidgetItem *mWrittenElsewhere = nullptr;
    //! Folders of the numbered rows and their places.
    QList<QPair<QTreeWidgetItem *, int>> mFolders;
};

#endif // ROWNUMBERING_H
