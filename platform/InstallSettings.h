#ifndef INSTALLSETTINGS_H
#define INSTALLSETTINGS_H

#include <QMap>
#include <QString>

/**
 * The installation key of the theme browser on Linux: the INI file
 * "Morvane/KV4QGIS.ini" in the first directory of XDG_CONFIG_DIRS
 * (default /etc/xdg) that has one.
 *
 * \code
 * InstallPath=/opt/kv4qgis
 *
 * [Drives]
 * X:=//srv/geo
 *
 * [UncMounts]
 * 1\unc=//srv/geo
 * 1\path=/mnt/geo
 * size=1
 * \endcode
 */
class InstallSettings
{
  public:
    //! Reads the INI file; an instance without a file has no values.
    InstallSettings();

    //! Path of the INI file that was read; empty when none was found.
    QString filePath() const { return mFilePath; }

    QString installPath() const { return mInstallPath; }

    //! Drive letter in upper case without ":" to its UNC path.
    QMap<QString, QString> drives() const { return mDrives; }

    //! UNC prefix ("//server/share", lower case) to its local mount point.
    QMap<QString, QString> uncMounts() const { return mUncMounts; }

    //! The INI file's location below one configuration directory.
    static QString relativeFilePath();

  private:
    QString mFilePath;
    QString mInstallPath;
    QMap<QString, QString> mDrives;
    QMap<QString, QString> mUncMounts;
};

#endif // INSTALLSETTINGS_H
