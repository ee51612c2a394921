/*
 * Sets up a fuzz process once: a handler that keeps only fatal messages, a box handler that
 * answers with defaults, the offscreen platform and the chosen application object. The scratch
 * directory is made on first use and removed at a normal exit, and the Qgis setup places its
 * private profile there. The other helpers turn raw input into bytes, split it into file parts and
 * write those parts, aborting when a write fails.
 */
#include "FuzzSupport.h"

#include "UserMessage.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <qgsapplication.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
  // Everything but fatal messages is dropped; a fatal one is printed and aborts, so the process
  // still ends as a crash.
  void dropMessages( QtMsgType type, const QMessageLogContext &, const QString &message )
  {
    if ( type == QtFatalMsg )
    {
      std::fprintf( stderr, "%s\n", qPrintable( message ) );
      std::abort();
    }
  }

  //! Answers every box with its default button; nothing is shown.
  class SilentMessages : public UserMessage::Handler
  {
    public:
      QMessageBox::StandardButton show( UserMessage::Kind, QWidget *, const QString &, const QString &,
                                        QMessageBox::StandardButtons, QMessageBox::StandardButton defaultButton ) override
      {
        return defaultButton;
      }
  };

  // Qt keeps references to argc and argv, so both live in static storage for the whole process.
  int sArgc = 1;
  char sArgv0[] = "fuzz";
  char *sArgv[] = { sArgv0, nullptr };

  QTemporaryDir *sScratch = nullptr;
}

namespace FuzzSupport
{
  void initialize( Application application )
  {
    static bool sDone = false;
    if ( sDone )
      return;
    sDone = true;

    qInstallMessageHandler( dropMessages );
    // Set before any application object is made, because the platform and the locale are read when
    // it starts.
    qputenv( "QT_QPA_PLATFORM", "offscreen" );
    qputenv( "LC_ALL", "C.UTF-8" );
    static SilentMessages sMessages;
    UserMessage::setHandler( &sMessages );

    // Lives as long as the process; the fuzzer never returns from its loop.
    if ( application == Application::Core )
    {
      new QCoreApplication( sArgc, sArgv );
      return;
    }
    if ( application == Application::Widgets )
    {
      new QApplication( sArgc, sArgv );
      return;
    }

    // The profile and both QSettings paths point into the scratch directory, so no run reads or
    // writes the user's own settings.
    const QString profile = QDir( scratchDirectory() ).filePath( QStringLiteral( "profile" ) );
    QDir().mkpath( profile );
    QSettings::setPath( QSettings::IniFormat, QSettings::UserScope, profile );
    QSettings::setPath( QSettings::NativeFormat, QSettings::UserScope, profile );
    new QgsApplication( sArgc, sArgv, true, profile, QStringLiteral( "desktop" ) );
    if ( qEnvironmentVariableIsEmpty( "QGIS_PREFIX_PATH" ) )
      QgsApplication::setPrefixPath( QStringLiteral( "/usr" ), true );
    QgsApplication::initQgis();
  }

  QString scratchDirectory()
  {
    if ( !sScratch )
    {
      // Where /dev/shm exists, the scratch files stay in memory.
      const QString base = QDir( QStringLiteral( "/dev/shm" ) ).exists() ? QStringLiteral( "/dev/shm" ) : QDir::tempPath();
      sScratch = new QTemporaryDir( QDir( base ).filePath( QStringLiteral( "kv-fuzz-XXXXXX" ) ) );
      if ( !sScratch->isValid() )
      {
        std::fprintf( stderr, "no scratch directory\n" );
        std::abort();
      }
      // Removed at a normal exit; a crash leaves it for inspection.
      std::atexit( [] { delete sScratch; sScratch = nullptr; } );
    }
    return sScratch->path();
  }

  QByteArray bytes( const uint8_t *data, size_t size )
  {
    return QByteArray( reinterpret_cast<const char *>( data ), static_cast<int>( size ) );
  }

  // With separator "|", "a|b|c" and maxParts 2 give "a" and "b|c"; "a" and maxParts 3 give "a", ""
  // and ""; maxParts 1 skips the loop and returns the whole input.
  QList<QByteArray> split( const QByteArray &input, const QByteArray &separator, int maxParts )
  {
    QList<QByteArray> parts;
    int from = 0;
    while ( parts.size() < maxParts - 1 )
    {
      const int at = input.indexOf( separator, from );
      if ( at < 0 )
        break;
      parts << input.mid( from, at - from );
      from = at + separator.size();
    }
    parts << input.mid( from );
    while ( parts.size() < maxParts )
      parts << QByteArray();
    return parts;
  }

  void writeFile( const QString &path, const QByteArray &content )
  {
    QFile file( path );
    // A short write also counts as a failure, so a target never reads a file that holds only part
    // of its input.
    if ( !file.open( QIODevice::WriteOnly | QIODevice::Truncate ) || file.write( content ) != content.size() )
    {
      std::fprintf( stderr, "cannot write %s\n", qPrintable( path ) );
      std::abort();
    }
  }
}
