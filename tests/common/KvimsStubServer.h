#ifndef KVIMSSTUBSERVER_H
#define KVIMSSTUBSERVER_H

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>

class QTcpSocket;

/**
 * A small HTTP stand-in for the KVIMS services on 127.0.0.1 (any free port):
 * the address service, the departments request and the WMS behind them.
 * Answers GET requests by their "request" value (key and value compared
 * without regard to case) with a fixed status and body; records the request
 * targets as they arrived.
 */
class KvimsStubServer : public QObject
{
    Q_OBJECT

  public:
    struct Reply
    {
      int status = 200;
      QByteArray body;
      QByteArray contentType = "text/xml; charset=utf-8";
      //! Held back until releaseHeld().
      bool hold = false;
      //! When not negative: only this many bytes of the body are sent before the connection closes.
      int cutAfter = -1;
    };

    explicit KvimsStubServer( QObject *parent = nullptr );

    bool isListening() const { return mServer.isListening(); }
    quint16 port() const { return mServer.serverPort(); }

    //! "127.0.0.1:<port>", the server as a KVIMS server record names it.
    QString hostAndPort() const;

    //! "http://127.0.0.1:<port>/cgi-bin/kvims.exe", the service address to type.
    QString serviceUrl() const;

    //! The reply to requests whose "request" value is \a request ("" for the test request).
    void setReply( const QString &request, const Reply &reply );
    void setReply( const QString &request, int status, const QByteArray &body );

    //! Request targets ("/path?query") in arrival order.
    QStringList targets() const { return mTargets; }
    void clearTargets() { mTargets.clear(); }

    //! Sends the replies held back so far.
    void releaseHeld();

    //! Waits until \a count requests have arrived; false after \a timeoutMs.
    bool waitForRequests( int count, int timeoutMs = 5000 );

  private slots:
    void acceptConnection();

  private:
    void readRequest( QTcpSocket *socket );
    Reply replyFor( const QString &target ) const;
    static void send( QTcpSocket *socket, const Reply &reply );

    QTcpServer mServer;
    QMap<QString, Reply> mReplies;
    QStringList mTargets;
    QList<QPair<QPointer<QTcpSocket>, Reply>> mHeld;
};

#endif // KVIMSSTUBSERVER_H
