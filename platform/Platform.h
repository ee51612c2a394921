#ifndef PLATFORM_H
#define PLATFORM_H

#include <QString>

#include "StoredPath.h"

/**
 * What the plugins take from the operating system: the installation key,
 * the "WorkDir.lnk" shortcut, user and computer names and mapped drives.
 *
 * On Windows these are the registry, shell shortcuts and the Win32 calls.
 * On Linux the installation key is the INI file of InstallSettings, a
 * shortcut is a symbolic link, and drive letters come from that INI file.
 */
namespace Platform
{
  //! The two views of the registry; both read the same INI file on Linux.
  enum class RegistryView
  {
    View64, //!< the theme browser's view
    View32, //!< the address search's view
  };

  /**
   * The value "InstallPath" of the installation key
   * HKEY_LOCAL_MACHINE\SOFTWARE\Morvane\KV4QGIS; empty when it is not set.
   */
  QString installPath( RegistryView view );

  //! True when \a path is a shortcut (a symbolic link on Linux).
  bool isShortcut( const QString &path );

  //! The target of the shortcut \a path; empty when it is none.
  QString shortcutTarget( const QString &path );

  /**
   * The logon name of the current user, from the system's user database.
   * Never from an environment variable: group membership must not be chosen
   * by the environment. Empty when it cannot be had.
   */
  QString userName();

  //! The short name of this computer; empty when it cannot be had.
  QString computerName();

  /**
   * The UNC path ("//server/share") that the drive \a driveLetter
   * (a letter, with or without ":") is mapped to; empty when it is not mapped.
   */
  QString uncPathOfDrive( const QString &driveLetter );

  /**
   * Turns a path as the configuration and theme files store it (lower case,
   * backslashes, UNC) into a path that can be opened here. The stored text
   * itself never changes; every stored path is opened through this function.
   */
  QString localPath( const QString &storedPath );

  /**
   * The form in which a directory chosen on this computer is stored for
   * every workstation: a path on a mounted share (cifs/smb3, or an entry of
   * the installation's [UncMounts]) becomes its UNC path ("//server/share/
   * rest"); any other path is returned as it is.
   */
  QString networkPath( const QString &localPath );

  /**
   * A resolver with the current mounts, for turning many stored paths in one
   * go (localPath() reads the mounts on every call).
   */
  StoredPath storedPathResolver();
}

#endif // PLATFORM_H
