/*
 * Converts between stored paths and local ones through a map from lower-case UNC prefix to mount
 * point. toLocal() turns backslashes into "/", swaps the longest matching UNC prefix for its mount
 * point and, when that path does not exist, walks it component by component without regard to
 * case. toUnc() goes the other way by finding the deepest mount point that holds a local path.
 * mountedShares() builds such a map from the cifs/smb3 lines of the process's mountinfo.
 */
#include "StoredPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace
{
  QString withForwardSlashes( QString path )
  {
    path.replace( QLatin1Char( '\\' ), QLatin1Char( '/' ) );
    return path;
  }

  //! mountinfo escapes blanks and a few other characters as octal "\ooo".
  QString unescapeMountField( const QString &field )
  {
    QString result;
    for ( int i = 0; i < field.size(); ++i )
    {
      // An escape needs three characters after the backslash: "my\040share" gives "my share"; a
      // backslash not followed by three octal digits is kept as written.
      if ( field.at( i ) == QLatin1Char( '\\' ) && i + 3 < field.size() )
      {
        bool ok = false;
        const int code = field.mid( i + 1, 3 ).toInt( &ok, 8 );
        if ( ok )
        {
          result += QChar( code );
          i += 3;
          continue;
        }
      }
      result += field.at( i );
    }
    return result;
  }
}

StoredPath::StoredPath( const QMap<QString, QString> &uncMounts )
  : mUncMounts( uncMounts )
{
}

QString StoredPath::toLocal( const QString &storedPath ) const
{
  if ( storedPath.isEmpty() )
    return storedPath;

  const QString path = replaceUncPrefix( withForwardSlashes( storedPath ) );
  // An existing path skips the directory listings of the case-insensitive walk.
  if ( QFileInfo::exists( path ) )
    return path;
  return matchCaseInsensitive( path );
}

QString StoredPath::toUnc( const QString &localPath ) const
{
  if ( localPath.isEmpty() )
    return QString();
  const QString path = QDir::cleanPath( withForwardSlashes( localPath ) );
  QString bestPrefix;
  QString bestMountPoint;
  for ( auto it = mUncMounts.constBegin(); it != mUncMounts.constEnd(); ++it )
  {
    const QString mountPoint = QDir::cleanPath( it.value() );
    // "/mnt/geo" counts for "/mnt/geo" and "/mnt/geo/a" but not for "/mnt/geodata"; a mount point
    // "/" already ends in "/" and is used as it is.
    const bool below = path == mountPoint
                       || path.startsWith( mountPoint.endsWith( QLatin1Char( '/' ) ) ? mountPoint : mountPoint + QLatin1Char( '/' ) );
    if ( below && ( bestMountPoint.isNull() || mountPoint.size() > bestMountPoint.size() ) )
    {
      bestPrefix = it.key();
      bestMountPoint = mountPoint;
    }
  }
  if ( bestMountPoint.isNull() )
    return QString();
  // With prefix "//srv/geo" and mount point "/mnt/geo", "/mnt/geo/a" leaves "/a" and gives
  // "//srv/geo/a"; with mount point "/", "/x" leaves "x", so the slash is added.
  const QString rest = path.mid( bestMountPoint.size() );
  if ( rest.isEmpty() || rest.startsWith( QLatin1Char( '/' ) ) )
    return bestPrefix + rest;
  return bestPrefix + QLatin1Char( '/' ) + rest;
}

QString StoredPath::replaceUncPrefix( const QString &path ) const
{
  if ( !path.startsWith( QLatin1String( "//" ) ) )
    return path;

  // The longest matching prefix wins ("//srv/geo/sub" before "//srv/geo").
  const QString lowered = path.toLower();
  QString bestPrefix;
  for ( auto it = mUncMounts.constBegin(); it != mUncMounts.constEnd(); ++it )
  {
    const QString &prefix = it.key();
    // Only whole components match: "//srv/geodata" does not match the prefix "//srv/geo".
    const bool matches = lowered == prefix || lowered.startsWith( prefix + QLatin1Char( '/' ) );
    if ( matches && prefix.size() > bestPrefix.size() )
      bestPrefix = prefix;
  }
  if ( bestPrefix.isEmpty() )
    return path;

  QString mountPoint = mUncMounts.value( bestPrefix );
  while ( mountPoint.size() > 1 && mountPoint.endsWith( QLatin1Char( '/' ) ) )
    mountPoint.chop( 1 );
  // Only the prefix was compared lower-cased; the rest keeps its stored case for the walk.
  return mountPoint + path.mid( bestPrefix.size() );
}

QString StoredPath::matchCaseInsensitive( const QString &path )
{
  const bool absolute = path.startsWith( QLatin1Char( '/' ) );
  const QStringList parts = path.split( QLatin1Char( '/' ), Qt::SkipEmptyParts );

  QString current = absolute ? QStringLiteral( "/" ) : QString();
  bool stillMatching = true;
  for ( const QString &part : parts )
  {
    QString next = part;
    // "." and ".." are kept as written. Once a component matches nothing, later ones are appended
    // unchecked, since their directory cannot be listed.
    if ( stillMatching && part != QLatin1String( "." ) && part != QLatin1String( ".." ) )
    {
      const QDir dir( current.isEmpty() ? QStringLiteral( "." ) : current );
      if ( !QFileInfo::exists( dir.filePath( part ) ) )
      {
        // Sorted, so that two names differing only in case resolve the same way every time.
        const QStringList entries = dir.entryList( QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name );
        stillMatching = false;
        for ( const QString &entry : entries )
        {
          if ( entry.compare( part, Qt::CaseInsensitive ) == 0 )
          {
            next = entry;
            stillMatching = true;
            break;
          }
        }
      }
    }
    // Joining avoids a double slash after the root "/".
    if ( current.isEmpty() || current.endsWith( QLatin1Char( '/' ) ) )
      current += next;
    else
      current += QLatin1Char( '/' ) + next;
  }
  if ( path.endsWith( QLatin1Char( '/' ) ) && !current.endsWith( QLatin1Char( '/' ) ) )
    current += QLatin1Char( '/' );
  return current;
}

QMap<QString, QString> StoredPath::parseMountInfo( const QString &mountInfo )
{
  // Fields: id parent major:minor root mountpoint options [optional...] - fstype source superoptions
  QMap<QString, QString> shares;
  const QStringList lines = mountInfo.split( QLatin1Char( '\n' ), Qt::SkipEmptyParts );
  for ( const QString &line : lines )
  {
    const QStringList fields = line.split( QLatin1Char( ' ' ), Qt::SkipEmptyParts );
    const int separator = fields.indexOf( QStringLiteral( "-" ) );
    // Lines with too few fields before "-", or without a filesystem type and source after it, are
    // skipped.
    if ( separator < 5 || separator + 2 >= fields.size() )
      continue;
    const QString fsType = fields.at( separator + 1 );
    if ( fsType != QLatin1String( "cifs" ) && fsType != QLatin1String( "smb3" ) )
      continue;
    const QString root = unescapeMountField( fields.at( 3 ) );
    const QString mountPoint = unescapeMountField( fields.at( 4 ) );
    QString source = withForwardSlashes( unescapeMountField( fields.at( separator + 2 ) ) );
    while ( source.endsWith( QLatin1Char( '/' ) ) )
      source.chop( 1 );
    // A mount of a sub-directory of the share has that directory as its root.
    if ( root != QLatin1String( "/" ) && !root.isEmpty() )
      source += root;
    // Keys are lower-cased to match the stored form; a later line with the same source replaces
    // the earlier one.
    shares.insert( source.toLower(), mountPoint );
  }
  return shares;
}

QMap<QString, QString> StoredPath::mountedShares()
{
  QFile file( QStringLiteral( "/proc/self/mountinfo" ) );
  // When mountinfo cannot be read, no share is found and only configured mounts apply.
  if ( !file.open( QIODevice::ReadOnly ) )
    return QMap<QString, QString>();
  return parseMountInfo( QString::fromUtf8( file.readAll() ) );
}
