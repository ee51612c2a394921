/*
 * Numbers tree rows by collecting changed copies of theme records and folder places, touching
 * neither files nor tree until writePositions() and apply() run. numberRow() may run for several
 * rows, and each row starts from the records numbered so far, so a theme below several numbered
 * folders gathers all its levels in one record.
 */
#include "RowNumbering.h"

#include "ThemeDefinitionFile.h"
#include "TreeItems.h"

#include <QTreeWidgetItem>

void RowNumbering::numberRow( QTreeWidgetItem *parent, const QTreeWidgetItem *leftOut )
{
  // The place counts only the children that stay: with leftOut the second of three children, the
  // third child gets place 1.
  int place = 0;
  for ( int childIndex = 0; childIndex < parent->childCount(); ++childIndex )
  {
    QTreeWidgetItem *child = parent->child( childIndex );
    if ( child == leftOut )
      continue;
    if ( TreeItems::kindOf( child ) == TreeItems::Kind::Folder )
      mFolders.append( { child, place } );
    // The child's own level in the positions of the themes below it (department children are level 0).
    const int level = TreeItems::itemDepth( child ) - 2;
    const QList<QTreeWidgetItem *> themeItems = TreeItems::themeItems( child );
    for ( QTreeWidgetItem *themeItem : themeItems )
    {
      if ( themeItem == mWrittenElsewhere )
        continue;
      KvplusThema record = numberedRecord( themeItem );
      int *position = nullptr;
      // A theme directly in the row takes the place as its own position; a theme further down
      // takes it at this row's level of its positions, and a level outside that list is left
      // alone.
      if ( themeItem == child )
        position = &record.position;
      else if ( level >= 0 && level < record.positions.size() )
        position = &record.positions[level];
      // Only a real change is kept, so themes already in place are not rewritten.
      if ( position && *position != place )
      {
        *position = place;
        keepChanged( themeItem, record );
      }
    }
    ++place;
  }
}

void RowNumbering::numberRowsUpFrom( QTreeWidgetItem *entry )
{
  // For an entry at depth 3, the loop numbers its parent's row, then the department's children,
  // and stops at the department, which is at depth 1.
  mWrittenElsewhere = entry;
  // Up to the department's row; the departments themselves are no row of positions.
  for ( QTreeWidgetItem *item = entry; item && TreeItems::itemDepth( item ) >= 2; item = item->parent() )
    numberRow( item->parent() );
}

bool RowNumbering::writePositions( FileTransaction &transaction )
{
  QList<KvplusThema *> records;
  for ( QPair<QTreeWidgetItem *, KvplusThema> &changed : mChanged )
    records << &changed.second;
  return ThemeDefinitionFile::writePositions( records, &transaction );
}

void RowNumbering::apply() const
{
  for ( const QPair<QTreeWidgetItem *, KvplusThema> &changed : mChanged )
    TreeItems::setTheme( changed.first, changed.second );
  for ( const QPair<QTreeWidgetItem *, int> &folder : mFolders )
    folder.first->setData( 0, Qt::UserRole, folder.second );
}

KvplusThema RowNumbering::numberedRecord( const QTreeWidgetItem *themeItem ) const
{
  const auto found = mChangedIndex.constFind( themeItem );
  return found != mChangedIndex.constEnd() ? mChanged.at( found.value() ).second : TreeItems::themeOf( themeItem );
}

void RowNumbering::keepChanged( QTreeWidgetItem *themeItem, const KvplusThema &record )
{
  const auto found = mChangedIndex.constFind( themeItem );
  if ( found != mChangedIndex.constEnd() )
  {
    mChanged[found.value()].second = record;
    return;
  }
  mChangedIndex.insert( themeItem, mChanged.size() );
  mChanged.append( { themeItem, record } );
}
