/*
 * Reads this process's resident memory from /proc/self/status and restarts its peak through
 * /proc/self/clear_refs, so a test can reset, do some work and compare the peak with the current
 * size. Both figures are kB fields divided down to MiB. A file or field that cannot be read gives
 * -1 kB, which truncates to 0 MiB.
 */
#include "PeakMemory.h"

#include <QFile>
#include <QRegularExpression>

namespace
{
  // Matches a line such as "VmHWM:   123456 kB" anywhere in the file, since the pattern is
  // anchored per line, and returns 123456.
  qint64 statusKiB( const char *field )
  {
    QFile status( QStringLiteral( "/proc/self/status" ) );
    if ( !status.open( QIODevice::ReadOnly ) )
      return -1;
    const QRegularExpression line( QStringLiteral( "^%1:\\s*(\\d+) kB" ).arg( QLatin1String( field ) ),
                                   QRegularExpression::MultilineOption );
    const QRegularExpressionMatch match = line.match( QString::fromLatin1( status.readAll() ) );
    return match.hasMatch() ? match.captured( 1 ).toLongLong() : -1;
  }
}

bool PeakMemory::reset()
{
  // "5" resets the peak resident size (see proc(5), clear_refs).
  QFile clearRefs( QStringLiteral( "/proc/self/clear_refs" ) );
  return clearRefs.open( QIODevice::WriteOnly ) && clearRefs.write( "5" ) == 1;
}

qint64 PeakMemory::peakMiB()
{
  return statusKiB( "VmHWM" ) / 1024;
}

qint64 PeakMemory::currentMiB()
{
  return statusKiB( "VmRSS" ) / 1024;
}
