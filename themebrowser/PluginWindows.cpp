/*
 * Keeps a process-wide list of guarded window pointers. Entries for deleted windows turn null and
 * are dropped before tracking or counting. deleteAll empties the list before deleting, so each
 * window is deleted once.
 */
#include "PluginWindows.h"

#include <QList>
#include <QPointer>
#include <QWidget>

namespace
{
  QList<QPointer<QWidget>> &windows()
  {
    static QList<QPointer<QWidget>> sWindows;
    return sWindows;
  }

  void forgetDeleted()
  {
    windows().removeAll( QPointer<QWidget>() );
  }
}

namespace PluginWindows
{
  void track( QWidget *window )
  {
    forgetDeleted();
    if ( window )
      windows().append( QPointer<QWidget>( window ) );
  }

  void deleteAll()
  {
    const QList<QPointer<QWidget>> open = windows();
    windows().clear();
    for ( const QPointer<QWidget> &window : open )
      delete window.data();
  }

  int count()
  {
    forgetDeleted();
    return windows().size();
  }
}
