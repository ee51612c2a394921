#ifndef LOADERTESTSUPPORT_H
#define LOADERTESTSUPPORT_H

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QThread>

class QTcpServer;
class QTcpSocket;

namespace LoaderTest
{
  //! Runs a GDAL/OGR command line tool; false (with its output in \a log) on failure.
  bool runTool( const QString &program, const QStringList &arguments, QString *log = nullptr );

  //! Writes \a content to \a path (directories are created).
  bool writeFile( const QString &path, const QByteArray &content );

  //! True when the tests run in CI, where a missing database is a failure.
  bool inCi();
}

/**
 * A database of its own on the test cluster (KV_TEST_PG*), with PostGIS;
 * dropped, with its open connections, when the object dies.
 */
class PgTestDatabase
{
  public:
    PgTestDatabase();
    ~PgTestDatabase();

    PgTestDatabase( const PgTestDatabase & ) = delete;
    PgTestDatabase &operator=( const PgTestDatabase & ) = delete;

    //! The KV_TEST_PG* variables are set.
    static bool configured();

    bool isValid() const { return mValid; }
    QString error() const { return mError; }
    QString name() const { return mName; }

    //! Runs statements separated by ";\n"; false with error() set on failure.
    bool execute( const QString &statements );

    //! The theme file's connection text: user/password@host,port/database.
    QString connectionText() const;

    QString host() const;
    QString port() const;
    QString user() const;
    QString password() const;

  private:
    QString mName;
    QString mConnectionName;
    QString mError;
    bool mValid = false;
};

/**
 * A tiny WMS 1.3.0 on 127.0.0.1 (any free port), served from a thread of its
 * own: GetCapabilities lists the layers "a" and "b", GetMap returns a PNG.
 * With credentials set it answers 401 to requests without them.
 */
class WmsStub
{
  public:
    WmsStub();
    ~WmsStub();

    WmsStub( const WmsStub & ) = delete;
    WmsStub &operator=( const WmsStub & ) = delete;

    //! Requires HTTP basic authentication with these credentials.
    void requireCredentials( const QString &user, const QString &password );

    bool isListening() const { return mPort != 0; }
    QString url() const;

    //! The request targets received so far ("/wms?SERVICE=WMS&...").
    QStringList requests() const;
    //! The decoded "user:password" of the requests that carried credentials.
    QStringList credentials() const;

  private:
    void answer( QTcpSocket *socket, const QByteArray &request );
    QByteArray capabilities() const;

    QThread mThread;
    QObject *mContext = nullptr;
    QTcpServer *mServer = nullptr;
    quint16 mPort = 0;
    mutable QMutex mMutex;
    QStringList mRequests;
    QStringList mCredentials;
    QByteArray mRequiredAuth;
};

#endif // LOADERTESTSUPPORT_H
