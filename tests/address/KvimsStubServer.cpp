/*
 * Serves canned HTTP replies on a local port that the system chooses, for tests of the KVIMS
 * client. Each connection is buffered until its header is complete, the request target is
 * recorded, and the reply registered for the target's request query value is sent; 404 is sent
 * when none is registered. Replies marked hold are parked with a guarded socket pointer until
 * releaseHeld sends them, which lets a test decide the order in which answers arrive.
 * waitForRequests runs the event loop until enough targets have been recorded.
 */
#include "KvimsStubServer.h"

#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>

KvimsStubServer::KvimsStubServer( QObject *parent )
  : QObject( parent )
{
  connect( &mServer, &QTcpServer::newConnection, this, &KvimsStubServer::acceptConnection );
  // Port 0 lets the system pick a free port, so tests running in parallel do not collide;
  // serviceUrl reads the port back.
  mServer.listen( QHostAddress::LocalHost, 0 );
}

QString KvimsStubServer::serviceUrl() const
{
  return QStringLiteral( "http://127.0.0.1:%1/cgi-bin/kvims.exe" ).arg( port() );
}

void KvimsStubServer::setReply( const QString &request, const Reply &reply )
{
  // Keyed by the request parameter; a later call for the same key replaces the earlier reply,
  // which only affects requests read afterwards.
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
  // The list is copied and emptied before sending, so entries added during the loop stay for a
  // later release and none is sent twice.
  const auto held = mHeld;
  mHeld.clear();
  for ( const auto &entry : held )
  {
    // The QPointer is null once the socket has been deleted after the client disconnected, and
    // that reply is then dropped.
    if ( entry.first )
      send( entry.first, entry.second );
  }
}

bool KvimsStubServer::waitForRequests( int count, int timeoutMs )
{
  // Counts every request read, held or answered; e.g. count 1 is met as soon as the first complete
  // header has arrived.
  return QTest::qWaitFor( [this, count] { return mTargets.size() >= count; }, timeoutMs );
}

void KvimsStubServer::acceptConnection()
{
  while ( QTcpSocket *socket = mServer.nextPendingConnection() )
  {
    // A request may arrive in several chunks, so readRequest runs for every readyRead of the
    // socket.
    connect( socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest( socket ); } );
    // Sockets from nextPendingConnection are children of the server and are freed once the
    // connection closes from either side.
    connect( socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater );
  }
}

void KvimsStubServer::readRequest( QTcpSocket *socket )
{
  // Only the first complete request on a connection is answered; any later bytes are ignored.
  if ( socket->property( "answered" ).toBool() )
    return;
  // Partial data is kept in a dynamic property of the socket, so no map from socket to buffer is
  // needed.
  QByteArray buffer = socket->property( "buffer" ).toByteArray() + socket->readAll();
  socket->setProperty( "buffer", buffer );
  // A blank line ends the HTTP header; a request body is never read.
  if ( !buffer.contains( "\r\n\r\n" ) )
    return;
  socket->setProperty( "answered", true );

  // E.g. "GET /cgi-bin/kvims.exe?request=GetOrte&text= HTTP/1.1" splits at spaces, and item 1 is
  // the target with path and query.
  const QList<QByteArray> requestLine = buffer.left( buffer.indexOf( "\r\n" ) ).split( ' ' );
  const QString target = requestLine.size() > 1 ? QString::fromLatin1( requestLine.at( 1 ) ) : QString();
  // The target is recorded still percent-encoded, which is the form the tests compare.
  mTargets << target;

  const int queryStart = target.indexOf( QLatin1Char( '?' ) );
  const QUrlQuery query( queryStart >= 0 ? target.mid( queryStart + 1 ) : QString() );
  // A target without a request parameter gives an empty string, which matches a reply registered
  // under an empty key.
  const QString request = query.queryItemValue( QStringLiteral( "request" ) );
  Reply reply;
  if ( mReplies.contains( request ) )
    reply = mReplies.value( request );
  else
    reply.status = 404;

  // A held reply leaves the connection open with nothing written until releaseHeld.
  if ( reply.hold )
    mHeld.append( qMakePair( QPointer<QTcpSocket>( socket ), reply ) );
  else
    send( socket, reply );
}

void KvimsStubServer::send( QTcpSocket *socket, const Reply &reply )
{
  // Only 200 and 404 get their usual reason phrase; every other status reads Error.
  const QByteArray reason = reply.status == 200 ? "OK" : reply.status == 404 ? "Not Found" : "Error";
  QByteArray response = "HTTP/1.1 " + QByteArray::number( reply.status ) + ' ' + reason + "\r\n";
  response += "Content-Type: text/xml; charset=utf-8\r\n";
  response += "Content-Length: " + QByteArray::number( reply.body.size() ) + "\r\n";
  // Content-Length and Connection: close tell the client where the body ends, and the server then
  // closes its side.
  response += "Connection: close\r\n\r\n";
  response += reply.body;
  socket->write( response );
  socket->disconnectFromHost();
}
