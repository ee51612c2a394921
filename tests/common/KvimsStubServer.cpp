/*
 * A minimal HTTP server on localhost for tests. Each connection's bytes are collected in a socket
 * property until the header ends. The request target is then recorded, and the reply registered
 * for its request parameter is sent, or held until releaseHeld when the reply asks for that. Every
 * response closes the connection.
 */
#include "KvimsStubServer.h"

#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>

KvimsStubServer::KvimsStubServer( QObject *parent )
  : QObject( parent )
{
  connect( &mServer, &QTcpServer::newConnection, this, &KvimsStubServer::acceptConnection );
  // Port 0 lets the system choose a free port.
  mServer.listen( QHostAddress::LocalHost, 0 );
}

QString KvimsStubServer::hostAndPort() const
{
  return QStringLiteral( "127.0.0.1:%1" ).arg( port() );
}

QString KvimsStubServer::serviceUrl() const
{
  return QStringLiteral( "http://127.0.0.1:%1/cgi-bin/kvims.exe" ).arg( port() );
}

void KvimsStubServer::setReply( const QString &request, const Reply &reply )
{
  mReplies.insert( request, reply );
}

void KvimsStubServer::setReply( const QString &request, int status, const QByteArray &body )
{
  Reply reply;
  reply.status = status;
  reply.body = body;
  setReply( request, reply );
}

void KvimsStubServer::releaseHeld()
{
  // The list is copied and cleared before sending, so each held reply goes out once.
  const auto held = mHeld;
  mHeld.clear();
  for ( const auto &entry : held )
  {
    // A socket whose client disconnected has been deleted, and its QPointer is null.
    if ( entry.first )
      send( entry.first, entry.second );
  }
}

bool KvimsStubServer::waitForRequests( int count, int timeoutMs )
{
  return QTest::qWaitFor( [this, count] { return mTargets.size() >= count; }, timeoutMs );
}

void KvimsStubServer::acceptConnection()
{
  while ( QTcpSocket *socket = mServer.nextPendingConnection() )
  {
    connect( socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest( socket ); } );
    connect( socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater );
  }
}

void KvimsStubServer::readRequest( QTcpSocket *socket )
{
  // Only the first complete header is answered; any later data is ignored.
  if ( socket->property( "answered" ).toBool() )
    return;
  QByteArray buffer = socket->property( "buffer" ).toByteArray() + socket->readAll();
  socket->setProperty( "buffer", buffer );
  if ( !buffer.contains( "\r\n\r\n" ) )
    return;
  socket->setProperty( "answered", true );

  // The target is the second word of the request line, as in "GET <target> HTTP/1.1".
  const QList<QByteArray> requestLine = buffer.left( buffer.indexOf( "\r\n" ) ).split( ' ' );
  const QString target = requestLine.size() > 1 ? QString::fromLatin1( requestLine.at( 1 ) ) : QString();
  mTargets << target;

  const Reply reply = replyFor( target );
  if ( reply.hold )
    mHeld.append( qMakePair( QPointer<QTcpSocket>( socket ), reply ) );
  else
    send( socket, reply );
}

KvimsStubServer::Reply KvimsStubServer::replyFor( const QString &target ) const
{
  const int queryStart = target.indexOf( QLatin1Char( '?' ) );
  const QUrlQuery query( queryStart >= 0 ? target.mid( queryStart + 1 ) : QString() );
  QString request;
  // The parameter name matches in any case, and the first match wins.
  for ( const auto &item : query.queryItems( QUrl::FullyDecoded ) )
  {
    if ( item.first.compare( QLatin1String( "request" ), Qt::CaseInsensitive ) == 0 )
    {
      request = item.second;
      break;
    }
  }
  // An exact key is tried first, then one differing only in case; otherwise the answer is a 404
  // with an empty body.
  if ( mReplies.contains( request ) )
    return mReplies.value( request );
  for ( auto it = mReplies.constBegin(); it != mReplies.constEnd(); ++it )
  {
    if ( it.key().compare( request, Qt::CaseInsensitive ) == 0 )
      return it.value();
  }
  Reply notFound;
  notFound.status = 404;
  return notFound;
}

void KvimsStubServer::send( QTcpSocket *socket, const Reply &reply )
{
  const QByteArray reason = reply.status == 200 ? "OK" : reply.status == 404 ? "Not Found" : "Error";
  QByteArray response = "HTTP/1.1 " + QByteArray::number( reply.status ) + ' ' + reason + "\r\n";
  response += "Content-Type: " + reply.contentType + "\r\n";
  // Content-Length always states the full body, even when cutAfter sends less, so the client sees
  // the connection close before the announced end.
  response += "Content-Length: " + QByteArray::number( reply.body.size() ) + "\r\n";
  response += "Connection: close\r\n\r\n";
  response += reply.cutAfter >= 0 ? reply.body.left( reply.cutAfter ) : reply.body;
  socket->write( response );
  socket->disconnectFromHost();
}
