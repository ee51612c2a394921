/*
 * Finds the installation INI file in the first configuration directory that has it and copies its
 * install path, drive letters and UNC mounts into members. The constructor does all the reading;
 * when no directory holds the file, every value stays empty.
 */
#include "InstallSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSettings>

namespace
{
  QStringList configDirectories()
  {
    const QString dirs = QProcessEnvironment::systemEnvironment().value( QStringLiteral( "XDG_CONFIG_DIRS" ) );
    QStringList result;
    // Entries are colon-separated as in XDG_CONFIG_DIRS; empty ones ("a::b") are skipped, and with
    // none left the default directory is used.
    for ( const QString &dir : dirs.split( QLatin1Char( ':' ), Qt::SkipEmptyParts ) )
      result << dir;
    if ( result.isEmpty() )
      result << QStringLiteral( "/etc/xdg" );
    return result;
  }

  // Gives keys the form StoredPath compares against: "\\SRV\Geo\" becomes "//srv/geo".
  QString normalisedUnc( QString unc )
  {
    unc.replace( QLatin1Char( '\\' ), QLatin1Char( '/' ) );
    while ( unc.endsWith( QLatin1Char( '/' ) ) )
      unc.chop( 1 );
    return unc.toLower();
  }
}

QString InstallSettings::relativeFilePath()
{
  return QStringLiteral( "Morvane/KV4QGIS.ini" );
}

InstallSettings::InstallSettings()
{
  for ( const QString &dir : configDirectories() )
  {
    const QString candidate = QDir( dir ).filePath( relativeFilePath() );
    if ( QFileInfo( candidate ).isFile() )
    {
      mFilePath = candidate;
      break;
    }
  }
  if ( mFilePath.isEmpty() )
    return;

  QSettings ini( mFilePath, QSettings::IniFormat );
  mInstallPath = ini.value( QStringLiteral( "InstallPath" ) ).toString();

  ini.beginGroup( QStringLiteral( "Drives" ) );
  for ( const QString &key : ini.childKeys() )
  {
    // "x:" and "X" both become "X", so such keys share one entry and only one value survives.
    QString letter = key.toUpper();
    letter.remove( QLatin1Char( ':' ) );
    mDrives.insert( letter, ini.value( key ).toString() );
  }
  ini.endGroup();

  const int count = ini.beginReadArray( QStringLiteral( "UncMounts" ) );
  for ( int i = 0; i < count; ++i )
  {
    ini.setArrayIndex( i );
    const QString unc = normalisedUnc( ini.value( QStringLiteral( "unc" ) ).toString() );
    const QString path = ini.value( QStringLiteral( "path" ) ).toString();
    // An entry missing either its share or its mount point is dropped.
    if ( !unc.isEmpty() && !path.isEmpty() )
      mUncMounts.insert( unc, path );
  }
  ini.endArray();
}
