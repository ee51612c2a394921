/*
 * Runs code in a forked child and brings its outcome back through a pipe. The child runs the
 * preparation, then the write under a MessageRecorder, and writes a short report. The parent reads
 * the pipe until the child's end closes, then reaps the child with waitpid and turns the report
 * and exit status into a Result. The remaining functions are for use inside a child: two cap file
 * sizes or drop root, and killAfter stops a child mid-write.
 */
#include "ChildProcessWrite.h"

#include "MessageRecorder.h"

#include <QByteArray>
#include <QList>

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
  // The report of the child: "1" or "0" for the write's result, then each
  // message text after a record separator. Anything else: no write ran.
  constexpr char sSeparator = '\x1e';

  // The MessageRecorder is created only after a successful preparation, so messages shown during
  // the preparation are not reported.
  QByteArray childReport( const std::function<bool()> &prepare, const std::function<bool()> &write )
  {
    if ( !prepare() )
      return QByteArray( "prepare failed" );
    MessageRecorder messages;
    QByteArray report( write() ? "1" : "0" );
    for ( const QString &text : messages.texts() )
      report += sSeparator + text.toUtf8();
    return report;
  }

  // Reads until read() returns 0 at end of file or -1 on error; end of file comes only once every
  // write end of the pipe is closed.
  QByteArray readAll( int fd )
  {
    QByteArray bytes;
    char buffer[4096];
    ssize_t n = 0;
    while ( ( n = read( fd, buffer, sizeof( buffer ) ) ) > 0 )
      bytes.append( buffer, static_cast<int>( n ) );
    return bytes;
  }

  ChildProcessWrite::Result resultOf( const QByteArray &report, int status )
  {
    ChildProcessWrite::Result result;
    // "prepare failed", the empty report of a crashed child, or any other report not starting with
    // 0 or 1 counts as not exited.
    const bool reported = report.startsWith( '0' ) || report.startsWith( '1' );
    result.exited = WIFEXITED( status ) && WEXITSTATUS( status ) == 0 && reported;
    result.written = report.startsWith( '1' );
    // Part 0 holds the digit; each later part is one message text.
    const QList<QByteArray> parts = report.split( sSeparator );
    for ( int i = 1; i < parts.size(); ++i )
      result.messages << QString::fromUtf8( parts.at( i ) );
    return result;
  }
}

ChildProcessWrite::Result ChildProcessWrite::run( const std::function<bool()> &prepare, const std::function<bool()> &write )
{
  int fds[2];
  if ( pipe( fds ) != 0 )
    return Result();
  const pid_t pid = fork();
  if ( pid < 0 )
  {
    close( fds[0] );
    close( fds[1] );
    return Result();
  }
  if ( pid == 0 )
  {
    close( fds[0] );
    const QByteArray report = childReport( prepare, write );
    // _exit ends the child without running the exit handlers and static destructors it inherited
    // from the parent.
    const ssize_t ignored = ::write( fds[1], report.constData(), static_cast<size_t>( report.size() ) );
    Q_UNUSED( ignored )
    _exit( 0 );
  }
  // The parent closes its own write end; otherwise readAll would never see end of file.
  close( fds[1] );
  const QByteArray report = readAll( fds[0] );
  close( fds[0] );
  int status = 0;
  if ( waitpid( pid, &status, 0 ) != pid )
    return Result();
  return resultOf( report, status );
}

void ChildProcessWrite::killAfter( const std::function<void()> &write, unsigned microseconds )
{
  const pid_t pid = fork();
  if ( pid == 0 )
  {
    write();
    _exit( 0 );
  }
  if ( pid < 0 )
    return;
  // The child stays unreaped until waitpid, so even if it has already ended, its pid cannot pass
  // to another process before the kill.
  usleep( static_cast<useconds_t>( microseconds ) );
  kill( pid, SIGKILL );
  waitpid( pid, nullptr, 0 );
}

bool ChildProcessWrite::limitFileSize( qint64 bytes )
{
  // Without this, going past the limit would raise SIGXFSZ and end the process instead of making
  // the write fail.
  signal( SIGXFSZ, SIG_IGN );
  // The soft and hard limits are both set, so the process cannot raise the limit again.
  const struct rlimit fileSize { static_cast<rlim_t>( bytes ), static_cast<rlim_t>( bytes ) };
  return setrlimit( RLIMIT_FSIZE, &fileSize ) == 0;
}

bool ChildProcessWrite::becomeNobody()
{
  if ( geteuid() != 0 )
    return true;
  const gid_t nogroup = 65534;
  // The groups and the group id are changed while still root, because setgroups and setgid are
  // refused once setuid has dropped the user id; the final geteuid check confirms the switch.
  return setgroups( 1, &nogroup ) == 0 && setgid( 65534 ) == 0 && setuid( 65534 ) == 0 && geteuid() == 65534;
}
