#ifndef LOADERTESTSUPPORT_H
#define LOADERTESTSUPPORT_H

#include "PgTestDatabase.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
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

  //! The names of the layers in the project's layer tree, in tree order.
  QStringList treeLayerNames();
}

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
