#include "FileTransaction.h"

#include "UserMessage.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
  QByteArray encoded( const QString &path )
  {
    return QFile::encodeName( path );
  }

  //! Replaces \a to by \a from in one step, as POSIX rename does.
  bool renameOver( const QString &from, const QString &to )
  {
    return ::rename( encoded( from ).constData(), encoded( to ).constData() ) == 0;
  }

  QString systemError()
  {
    return QString::fromLocal8Bit( std::strerror( errno ) );
  }

  bool removeFile( const QString &path )
  {
    return ::unlink( encoded( path ).constData() ) == 0;
  }

  /**
   * The process's umask, read without setting it: setting it, even for a
   * moment, would apply to the files other threads create meanwhile.
   */
  mode_t currentUmask()
  {
    QFile status( QStringLiteral( "/proc/self/status" ) );
    if ( status.open( QIODevice::ReadOnly ) )
    {
      for ( QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine() )
      {
        if ( !line.startsWith( "Umask:" ) )
          continue;
        bool ok = false;
        const uint mask = line.mid( 6 ).trimmed().toUInt( &ok, 8 );
        if ( ok )
          return static_cast<mode_t>( mask & 0777 );
        break;
      }
    }
    // The usual umask: files readable for all, writable for their owner.
    return S_IWGRP | S_IWOTH;
  }

  //! The mode of a file made new by open(): readable and writable as the umask allows.
  mode_t newFileMode()
  {
    return 0666 & ~currentUmask();
  }

  /**
   * The mode that gives the file replacing \a old the rights of \a old. The
   * replacing file belongs to the current user, so its owner may do what the
   * current user may do with \a old.
   */
  mode_t replacingFileMode( const QFileInfo &old )
  {
    const std::pair<QFile::Permissions, mode_t> bits[] =
    {
      { QFile::ReadOwner | QFile::ReadUser, S_IRUSR },
      { QFile::WriteOwner | QFile::WriteUser, S_IWUSR },
      { QFile::ExeOwner | QFile::ExeUser, S_IXUSR },
      { QFile::ReadGroup, S_IRGRP },
      { QFile::WriteGroup, S_IWGRP },
      { QFile::ExeGroup, S_IXGRP },
      { QFile::ReadOther, S_IROTH },
      { QFile::WriteOther, S_IWOTH },
      { QFile::ExeOther, S_IXOTH },
    };
    const QFile::Permissions rights = old.permissions();
    mode_t mode = 0;
    for ( const auto &bit : bits )
    {
      if ( rights & bit.first )
        mode |= bit.second;
    }
    return mode;
  }
}

FileTransaction::~FileTransaction()
{
  if ( !mCommitted )
  {
    discardStaged();
    return;
  }
  for ( const Change &change : qAsConst( mChanges ) )
  {
    if ( !change.backupPath.isEmpty() && !QFile::remove( change.backupPath ) )
      qDebug() << "Alte Fassung nicht gelöscht:" << change.backupPath;
  }
}

void FileTransaction::replace( const QString &path, const QByteArray &content, const Failure &failure )
{
  Change change;
  change.path = path;
  change.content = content;
  change.failure = failure;
  mChanges.append( change );
}

void FileTransaction::create( const QString &path, const QByteArray &content, const Failure &failure )
{
  replace( path, content, failure );
  mChanges.last().isCreation = true;
}

void FileTransaction::remove( const QString &path, const Failure &failure )
{
  Change change;
  change.path = path;
  change.isRemoval = true;
  change.failure = failure;
  mChanges.append( change );
}

QString FileTransaction::sideFileName( const QString &path, const QString &tag )
{
  const QFileInfo info( path );
  for ( ;; )
  {
    const QString candidate = info.dir().filePath( QStringLiteral( ".%1.%2-%3" )
                              .arg( info.fileName(), tag )
                              .arg( QRandomGenerator::global()->generate(), 8, 16, QLatin1Char( '0' ) ) );
    if ( !QFileInfo::exists( candidate ) && !QFileInfo( candidate ).isSymLink() )
      return candidate;
  }
}

bool FileTransaction::commit()
{
  for ( Change &change : mChanges )
  {
    if ( !stage( change ) )
    {
      const Failure failure = change.failure;
      discardStaged();
      report( failure );
      return false;
    }
  }
  for ( Change &change : mChanges )
  {
    if ( !place( change ) )
    {
      // Everything is put back before the box: QGIS may be closed while it is open.
      const Failure failure = change.failure;
      undo();
      discardStaged();
      report( failure );
      return false;
    }
  }
  mCommitted = true;
  return true;
}

bool FileTransaction::stage( Change &change )
{
  const QFileInfo target( change.path );
  if ( change.isRemoval )
  {
    // Moving the file aside needs the right to change its directory.
    const bool exists = target.exists() || target.isSymLink();
    if ( exists && ::access( encoded( target.absolutePath() ).constData(), W_OK | X_OK ) != 0 )
    {
      logFailure( change, systemError() );
      return false;
    }
    return true;
  }
  if ( change.isCreation )
  {
    if ( target.exists() || target.isSymLink() )
    {
      logFailure( change, QStringLiteral( "schon vorhanden" ) );
      return false;
    }
  }
  else if ( !target.isFile() )
  {
    logFailure( change, QStringLiteral( "nicht vorhanden" ) );
    return false;
  }
  // Renaming over a file needs only the directory's right; a file the user may not write stays.
  else if ( ::access( encoded( change.path ).constData(), W_OK ) != 0 )
  {
    logFailure( change, systemError() );
    return false;
  }

  QTemporaryFile staged( QFileInfo( sideFileName( change.path, QStringLiteral( "neu" ) ) ).filePath() + QStringLiteral( "XXXXXX" ) );
  staged.setAutoRemove( false );
  if ( !staged.open() )
  {
    logFailure( change, staged.errorString() );
    return false;
  }
  change.stagedPath = staged.fileName();
  const bool written = staged.write( change.content ) == change.content.size() && staged.flush()
                       && ::fsync( staged.handle() ) == 0;
  const QString error = written ? QString() : staged.errorString();
  staged.close();
  if ( !written || staged.error() != QFileDevice::NoError )
  {
    logFailure( change, error.isEmpty() ? staged.errorString() : error );
    return false;
  }
  // The new file keeps the old one's access rights; a file made new gets those of any new file
  // (the staged file is the owner's alone, which colleagues on the share could not read).
  const mode_t mode = change.isCreation ? newFileMode() : replacingFileMode( target );
  if ( ::chmod( encoded( change.stagedPath ).constData(), mode ) != 0 )
  {
    logFailure( change, systemError() );
    return false;
  }
  return true;
}

bool FileTransaction::place( Change &change )
{
  const QFileInfo target( change.path );
  if ( change.isRemoval && !target.exists() && !target.isSymLink() )
    return true;

  if ( change.isCreation )
  {
    if ( target.exists() || target.isSymLink() )
    {
      logFailure( change, QStringLiteral( "schon vorhanden" ) );
      return false;
    }
    return moveStagedIntoPlace( change );
  }

  change.backupPath = sideFileName( change.path, QStringLiteral( "alt" ) );
  if ( change.isRemoval )
  {
    if ( !renameOver( change.path, change.backupPath ) )
    {
      const QString error = systemError();
      change.backupPath.clear();
      logFailure( change, error );
      return false;
    }
    change.moved = true;
    change.placed = true;
    return true;
  }

  // A second name keeps the old content reachable while the new one replaces it in one step.
  if ( ::link( encoded( change.path ).constData(), encoded( change.backupPath ).constData() ) != 0 )
  {
    if ( !renameOver( change.path, change.backupPath ) )
    {
      const QString error = systemError();
      change.backupPath.clear();
      logFailure( change, error );
      return false;
    }
    change.moved = true;
  }
  return moveStagedIntoPlace( change );
}

bool FileTransaction::moveStagedIntoPlace( Change &change )
{
  if ( !renameOver( change.stagedPath, change.path ) )
  {
    logFailure( change, systemError() );
    return false;
  }
  change.stagedPath.clear();
  change.placed = true;
  return true;
}

void FileTransaction::undo()
{
  for ( int i = mChanges.size() - 1; i >= 0; --i )
  {
    Change &change = mChanges[i];
    if ( change.isCreation && change.placed )
    {
      // A new file that stays keeps placed set: the report names it.
      if ( removeFile( change.path ) )
      {
        change.placed = false;
      }
      else
      {
        const QString error = systemError();
        qDebug() << "Neue Datei nicht entfernt:" << change.path << error;
      }
      continue;
    }
    if ( change.backupPath.isEmpty() )
      continue;
    if ( change.placed || change.moved )
    {
      if ( !renameOver( change.backupPath, change.path ) )
      {
        // The old content stays under its hidden name, which the report names.
        qDebug() << "Alte Fassung nicht zurückgelegt:" << change.backupPath << systemError();
        continue;
      }
    }
    else
    {
      QFile::remove( change.backupPath );
    }
    change.backupPath.clear();
    change.placed = false;
    change.moved = false;
  }
}

void FileTransaction::discardStaged()
{
  for ( Change &change : mChanges )
  {
    if ( !change.stagedPath.isEmpty() )
      QFile::remove( change.stagedPath );
    change.stagedPath.clear();
  }
}

void FileTransaction::rollback()
{
  if ( !mCommitted )
    return;
  undo();
  mCommitted = false;
  for ( const Change &change : qAsConst( mChanges ) )
  {
    if ( isLeftOver( change ) )
    {
      report( change.failure );
      return;
    }
  }
}

bool FileTransaction::isLeftOver( const Change &change )
{
  // Only a change that could not be put back still has its old file aside, or its new file in place.
  return !change.backupPath.isEmpty() || ( change.isCreation && change.placed );
}

void FileTransaction::report( const Failure &failure ) const
{
  QString notPutBack;
  for ( const Change &change : mChanges )
  {
    if ( isLeftOver( change ) )
      notPutBack += notPutBackText( change );
  }
  // A file left changed is always told, also where the caller tells the failure itself.
  if ( failure.title.isEmpty() && notPutBack.isEmpty() )
    return;
  const QString text = failure.text.isEmpty() ? notPutBack.trimmed() : failure.text + notPutBack;
  UserMessage::critical( nullptr, failure.title, text );
}

QString FileTransaction::notPutBackText( const Change &change )
{
  const QString file = QStringLiteral( "\r\n\r\nDatei: " ) + change.path + QStringLiteral( "\r\n" );
  if ( change.isCreation )
    return file + QStringLiteral( "Die neue Datei konnte nicht wieder entfernt werden." );
  return file + QStringLiteral( "Die alte Fassung der Datei konnte nicht wiederhergestellt werden, sie liegt jetzt unter:\r\n" )
         + change.backupPath;
}

void FileTransaction::logFailure( const Change &change, const QString &reason )
{
  qDebug() << "Themendatei nicht geändert:" << change.path << reason;
}
