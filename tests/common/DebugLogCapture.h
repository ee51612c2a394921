#ifndef DEBUGLOGCAPTURE_H
#define DEBUGLOGCAPTURE_H

#include <QString>
#include <QStringList>

/**
 * Records the Qt debug log (every message type) while it lives; the
 * messages still reach the handler installed before.
 */
class DebugLogCapture
{
  public:
    DebugLogCapture();
    ~DebugLogCapture();

    DebugLogCapture( const DebugLogCapture & ) = delete;
    DebugLogCapture &operator=( const DebugLogCapture & ) = delete;

    //! The messages so far, one a line.
    QString text() const;

    //! The messages so far that contain \a part.
    QStringList linesContaining( const QString &part ) const;
};

#endif // DEBUGLOGCAPTURE_H
