/*
 * Builds a throwaway installation tree inside a QTemporaryDir and points XDG_CONFIG_DIRS at its
 * "xdg" folder for as long as the object lives. The constructor records whether XDG_CONFIG_DIRS
 * and KVPLUSUSER were set, and their values, before it changes anything. The destructor puts back
 * exactly that state and unsets variables that were absent before. createInstallation() writes the
 * INI under "xdg", creates the install and work directories and links the shortcut to the work
 * directory. writeConfig() and path() add further files below the same root.
 */
#include "TestWorkspace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TestWorkspace::TestWorkspace()
{
  // Both presence and value are kept because an unset variable and an empty one differ; the
  // destructor restores whichever of the two held.
  mHadXdgConfigDirs = qEnvironmentVariableIsSet( "XDG_CONFIG_DIRS" );
  mOldXdgConfigDirs = qgetenv( "XDG_CONFIG_DIRS" );
  mHadUserKey = qEnvironmentVariableIsSet( "KVPLUSUSER" );
  mOldUserKey = qgetenv( "KVPLUSUSER" );
  // The directory is created before it is exported, so a settings lookup through XDG_CONFIG_DIRS
  // finds an existing path.
  QDir().mkpath( xdgConfigDir() );
  qputenv( "XDG_CONFIG_DIRS", QFile::encodeName( xdgConfigDir() ) );
}

TestWorkspace::~TestWorkspace()
{
  if ( mHadXdgConfigDirs )
    qputenv( "XDG_CONFIG_DIRS", mOldXdgConfigDirs );
  else
    qunsetenv( "XDG_CONFIG_DIRS" );
  if ( mHadUserKey )
    qputenv( "KVPLUSUSER", mOldUserKey );
  else
    qunsetenv( "KVPLUSUSER" );
}

QString TestWorkspace::xdgConfigDir() const
{
  return mDir.filePath( QStringLiteral( "xdg" ) );
}

QString TestWorkspace::installDir() const
{
  return mDir.filePath( QStringLiteral( "install" ) );
}

QString TestWorkspace::workDir() const
{
  return mDir.filePath( QStringLiteral( "work" ) );
}

QString TestWorkspace::shortcutPath() const
{
  return QDir( installDir() ).filePath( QStringLiteral( "WorkDir.lnk" ) );
}

QString TestWorkspace::configPath() const
{
  return QDir( workDir() ).filePath( QStringLiteral( "KVatArcGIS.cfg" ) );
}

void TestWorkspace::writeInstallSettings( const QString &installPath, const QString &extraIni )
{
  const QString iniDir = QDir( xdgConfigDir() ).filePath( QStringLiteral( "Morvane" ) );
  QDir().mkpath( iniDir );
  QFile ini( QDir( iniDir ).filePath( QStringLiteral( "KV4QGIS.ini" ) ) );
  if ( !ini.open( QIODevice::WriteOnly | QIODevice::Truncate ) )
    return;
  ini.write( "[General]\nInstallPath=" + installPath.toUtf8() + "\n" );
  if ( !extraIni.isEmpty() )
    ini.write( "\n" + extraIni.toUtf8() + "\n" );
}

void TestWorkspace::createInstallation()
{
  QDir().mkpath( installDir() );
  QDir().mkpath( workDir() );
  writeInstallSettings( installDir() );
  QFile::remove( shortcutPath() );
  // QFile::link does not replace an existing file, so any old link is removed first; the target is
  // the work directory, which the line above ensures exists.
  QFile::link( workDir(), shortcutPath() );
}

void TestWorkspace::writeConfig( const QByteArray &content )
{
  QDir().mkpath( workDir() );
  QFile file( configPath() );
  if ( file.open( QIODevice::WriteOnly | QIODevice::Truncate ) )
    file.write( content );
}

void TestWorkspace::setUserKey( const QString &key )
{
  // Only a null string unsets the variable; an empty non-null string sets KVPLUSUSER to an empty
  // value.
  if ( key.isNull() )
    qunsetenv( "KVPLUSUSER" );
  else
    qputenv( "KVPLUSUSER", key.toUtf8() );
}

QString TestWorkspace::path( const QString &relative ) const
{
  const QString result = mDir.filePath( relative );
  // Only the parent directory is created, not the result itself, so the caller can still create it
  // as a file; for example "a/b.txt" creates "<root>/a".
  QDir().mkpath( QFileInfo( result ).absolutePath() );
  return result;
}
