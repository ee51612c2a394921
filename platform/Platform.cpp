/*
 * Serves the Platform functions on Linux. The install path and drive letters come from
 * InstallSettings, shortcuts are symbolic links, and names come from the user database and the
 * host name. Path conversion goes through a StoredPath built from the mounted cifs/smb3 shares
 * merged with the configured UNC mounts. Each call builds a new InstallSettings, so the INI file
 * is read again every time.
 */
#include "Platform.h"
#include "InstallSettings.h"
#include "StoredPath.h"

#include <QFileInfo>

#include <pwd.h>
#include <unistd.h>

namespace Platform
{
  QString installPath( RegistryView view )
  {
    // Both registry views read the same file here.
    Q_UNUSED( view )
    return InstallSettings().installPath();
  }

  bool isShortcut( const QString &path )
  {
    return QFileInfo( path ).isSymLink();
  }

  QString shortcutTarget( const QString &path )
  {
    const QFileInfo info( path );
    return info.isSymLink() ? info.symLinkTarget() : QString();
  }

  QString userName()
  {
    const struct passwd *entry = getpwuid( geteuid() );
    if ( !entry || !entry->pw_name )
      return QString();
    return QString::fromLocal8Bit( entry->pw_name );
  }

  QString computerName()
  {
    char buffer[512] = {};
    // One byte less than the zeroed buffer is passed, so a truncated host name still ends in a
    // null byte.
    if ( gethostname( buffer, sizeof( buffer ) - 1 ) != 0 )
      return QString();
    QString name = QString::fromLatin1( buffer );
    // Only the part before the first dot is kept: "ws12.lan" gives "ws12".
    const int dot = name.indexOf( QLatin1Char( '.' ) );
    if ( dot >= 0 )
      name.truncate( dot );
    return name;
  }

  QString uncPathOfDrive( const QString &driveLetter )
  {
    QString letter = driveLetter.trimmed().toUpper();
    letter.remove( QLatin1Char( ':' ) );
    // " x: " becomes "X"; any other length, such as "XY", gives an empty result.
    if ( letter.size() != 1 )
      return QString();
    return InstallSettings().drives().value( letter );
  }

  StoredPath storedPathResolver()
  {
    QMap<QString, QString> mounts = StoredPath::mountedShares();
    // Entries of the INI file take precedence over what is mounted.
    const QMap<QString, QString> configured = InstallSettings().uncMounts();
    for ( auto it = configured.constBegin(); it != configured.constEnd(); ++it )
      mounts.insert( it.key(), it.value() );
    return StoredPath( mounts );
  }

  QString networkPath( const QString &localPath )
  {
    const StoredPath resolver = storedPathResolver();
    QString unc = resolver.toUnc( localPath );
    if ( unc.isEmpty() )
    {
      // A path reached through a link to the share.
      const QString canonical = QFileInfo( localPath ).canonicalFilePath();
      if ( !canonical.isEmpty() )
        unc = resolver.toUnc( canonical );
    }
    return unc.isEmpty() ? localPath : unc;
  }

  QString localPath( const QString &storedPath )
  {
    return storedPathResolver().toLocal( storedPath );
  }
}
