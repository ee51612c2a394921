/*
 * Keeps captured messages in a mutex-guarded list at file scope, shared by every instance. The
 * constructor clears the list and installs a handler that appends each message and forwards it to
 * the previous handler; the destructor puts that handler back.
 */
#include "DebugLogCapture.h"

#include <QMutex>
#include <QtGlobal>

namespace
{
  QMutex sLogMutex;
  QStringList sLog;
  QtMessageHandler sPreviousHandler = nullptr;

  void captureMessage( QtMsgType type, const QMessageLogContext &context, const QString &message )
  {
    {
      QMutexLocker locker( &sLogMutex );
      sLog << message;
    }
    if ( sPreviousHandler )
      sPreviousHandler( type, context, message );
  }
}

DebugLogCapture::DebugLogCapture()
{
  QMutexLocker locker( &sLogMutex );
  sLog.clear();
  sPreviousHandler = qInstallMessageHandler( captureMessage );
}

DebugLogCapture::~DebugLogCapture()
{
  qInstallMessageHandler( sPreviousHandler );
}

QString DebugLogCapture::text() const
{
  QMutexLocker locker( &sLogMutex );
  return sLog.join( QLatin1Char( '\n' ) );
}

QStringList DebugLogCapture::linesContaining( const QString &part ) const
{
  QMutexLocker locker( &sLogMutex );
  return sLog.filter( part );
}
