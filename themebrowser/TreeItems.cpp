/*
 * Tells the kind of a tree row by the type of the value it carries in column 0 under Qt::UserRole,
 * and offers the selection, record and subtree helpers that the editing commands share. themeItems
 * walks a subtree recursively, and collectThemes copies the records it finds.
 */
#include "TreeItems.h"

#include <QTreeWidget>
#include <QTreeWidgetItem>

namespace
{
  QVariant dataOf( const QTreeWidgetItem *item )
  {
    return item ? item->data( 0, Qt::UserRole ) : QVariant();
  }
}

TreeItems::Kind TreeItems::kindOf( const QTreeWidgetItem *item )
{
  const QVariant data = dataOf( item );
  // An invalid or null value, as on the local root, is Kind::None; any type not listed below is
  // Kind::Other.
  if ( !data.isValid() || data.isNull() )
    return Kind::None;
  if ( data.userType() == qMetaTypeId<Fachbereich>() )
    return Kind::Department;
  if ( data.userType() == qMetaTypeId<KvplusThema>() )
    return Kind::Theme;
  if ( data.userType() == QMetaType::Int )
    return Kind::Folder;
  return Kind::Other;
}

QTreeWidgetItem *TreeItems::selectedItem( const QTreeWidget *tree )
{
  const QList<QTreeWidgetItem *> selection = tree->selectedItems();
  return selection.isEmpty() ? nullptr : selection.first();
}

void TreeItems::selectOnly( QTreeWidgetItem *item )
{
  QTreeWidget *tree = item ? item->treeWidget() : nullptr;
  if ( !tree )
    return;
  tree->clearSelection();
  tree->setCurrentItem( item );
  item->setSelected( true );
}

KvplusThema TreeItems::themeOf( const QTreeWidgetItem *item )
{
  return dataOf( item ).value<KvplusThema>();
}

void TreeItems::setTheme( QTreeWidgetItem *item, const KvplusThema &theme )
{
  item->setData( 0, Qt::UserRole, QVariant::fromValue( theme ) );
}

QList<QTreeWidgetItem *> TreeItems::themeItems( QTreeWidgetItem *item )
{
  QList<QTreeWidgetItem *> items;
  // A row without data is neither collected nor descended into, so its whole subtree is skipped.
  if ( !item || kindOf( item ) == Kind::None )
    return items;
  if ( kindOf( item ) == Kind::Theme )
    items << item;
  for ( int i = 0; i < item->childCount(); ++i )
    items << themeItems( item->child( i ) );
  return items;
}

void TreeItems::collectThemes( QTreeWidgetItem *item, QList<KvplusThema> &themes )
{
  const QList<QTreeWidgetItem *> items = themeItems( item );
  for ( const QTreeWidgetItem *themeItem : items )
    themes << themeOf( themeItem );
}

QList<KvplusThema *> TreeItems::pointers( QList<KvplusThema> &themes )
{
  QList<KvplusThema *> result;
  // The pointers point into themes itself and hold only while that list is neither changed nor
  // destroyed.
  for ( KvplusThema &theme : themes )
    result << &theme;
  return result;
}

int TreeItems::itemDepth( const QTreeWidgetItem *item )
{
  if ( !item )
    return -1;
  // A top-level item has depth 0, its children 1, and so on.
  int depth = 0;
  for ( const QTreeWidgetItem *parent = item->parent(); parent; parent = parent->parent() )
    ++depth;
  return depth;
}

QString TreeItems::nameRefusal( const QString &name )
{
  // A name of only spaces counts as empty, so "  " is refused.
  if ( name.trimmed().isEmpty() )
    return QStringLiteral( "Der Name darf nicht leer sein." );
  if ( name.contains( QLatin1Char( '\\' ) ) )
    return QStringLiteral( "Der Name darf keinen umgekehrten Schrägstrich (\\) enthalten." );
  return QString();
}
