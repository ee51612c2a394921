#ifndef TESTWORKSPACE_H
#define TESTWORKSPACE_H

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

/**
 * A temporary installation as the plugins look for it: the installation INI
 * under a private XDG_CONFIG_DIRS, an installation directory with the
 * "WorkDir.lnk" link and a work directory for "KVatArcGIS.cfg".
 *
 * Sets XDG_CONFIG_DIRS (and KVPLUSUSER when asked) while it lives and
 * restores them afterwards.
 */
class TestWorkspace
{
  public:
    TestWorkspace();
    ~TestWorkspace();

    TestWorkspace( const TestWorkspace & ) = delete;
    TestWorkspace &operator=( const TestWorkspace & ) = delete;

    bool isValid() const { return mDir.isValid(); }

    QString rootPath() const { return mDir.path(); }
    QString xdgConfigDir() const;
    QString installDir() const;
    QString workDir() const;
    QString shortcutPath() const;
    QString configPath() const;

    //! Writes the installation INI; \a extraIni is appended as it stands.
    void writeInstallSettings( const QString &installPath, const QString &extraIni = QString() );

    //! The default installation: INI, install directory and WorkDir.lnk.
    void createInstallation();

    //! Writes "KVatArcGIS.cfg" into the work directory.
    void writeConfig( const QByteArray &content );

    //! Sets or (with a null string) unsets KVPLUSUSER for the workspace's life.
    void setUserKey( const QString &key );

    //! A file path below the workspace; directories are created.
    QString path( const QString &relative ) const;

  private:
    QTemporaryDir mDir;
    QByteArray mOldXdgConfigDirs;
    bool mHadXdgConfigDirs = false;
    QByteArray mOldUserKey;
    bool mHadUserKey = false;
};

#endif // TESTWORKSPACE_H
