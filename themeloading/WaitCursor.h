#ifndef WAITCURSOR_H
#define WAITCURSOR_H

#include <QApplication>
#include <QCursor>

/**
 * Shows the wait cursor while it lives; restores the cursor on every way
 * out of the scope, also when an exception leaves it.
 */
class WaitCursor
{
  public:
    WaitCursor() { QApplication::setOverrideCursor( QCursor( Qt::WaitCursor ) ); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }

    WaitCursor( const WaitCursor & ) = delete;
    WaitCursor &operator=( const WaitCursor & ) = delete;
};

#endif // WAITCURSOR_H
