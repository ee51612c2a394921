/*
 * Helpers for the loader tests: running command-line tools, writing files, listing the layer tree,
 * and WmsStub, a minimal HTTP server that answers WMS requests. WmsStub owns a worker thread and a
 * context object in that thread, and the server, its sockets and their slots all live there. The
 * test thread reads the recorded requests and credentials and sets the required credentials,
 * always under mMutex. Each socket gathers bytes until the blank line that ends the headers. Then
 * answer() records the request, picks a reply from the authorization and the REQUEST parameter,
 * writes it and closes the connection.
 */
#include "LoaderTestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMutexLocker>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include <qgslayertree.h>
#include <qgsproject.h>


namespace LoaderTest
{
  bool runTool( const QString &program, const QStringList &arguments, QString *log )
  {
    QProcess process;
    // Merged channels send stderr into the same output, so the log and the warning also hold the
    // tool's error messages.
    process.setProcessChannelMode( QProcess::MergedChannels );
    process.start( program, arguments );
    // Both waits must succeed: a tool that fails to start within 30 s, or runs past 60 s, counts
    // as failed. readAll still collects whatever it printed.
    const bool finished = process.waitForStarted( 30000 ) && process.waitForFinished( 60000 );
    const QString output = QString::fromLocal8Bit( process.readAll() );
    if ( log )
      *log = output;
    // Success needs a normal exit with code 0; a crash or a non-zero code fails even when the
    // process finished.
    const bool ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if ( !ok )
      qWarning() << program << arguments << output;
    return ok;
  }

  bool writeFile( const QString &path, const QByteArray &content )
  {
    // Parent directories are created first. The result of mkpath is ignored, so a failure shows up
    // as the open failing.
    QDir().mkpath( QFileInfo( path ).absolutePath() );
    QFile file( path );
    if ( !file.open( QIODevice::WriteOnly | QIODevice::Truncate ) )
      return false;
    // A short write counts as failure.
    return file.write( content ) == content.size();
  }

  QStringList treeLayerNames()
  {
    QStringList names;
    // findLayers also descends into groups, so layers inside a group are listed too.
    for ( QgsLayerTreeLayer *node : QgsProject::instance()->layerTreeRoot()->findLayers() )
      names << node->name();
    return names;
  }
}

// ---------------------------------------------------------------------------

WmsStub::WmsStub()
{
  // The context is moved to the worker thread before the thread starts, so the lambda queued on
  // it, and the server it creates, belong to that thread.
  mContext = new QObject;
  mContext->moveToThread( &mThread );
  mThread.start();
  // BlockingQueuedConnection makes the constructor wait for the lambda, so mPort is set before
  // isListening() or url() can be called; it stays 0 if listen fails.
  QMetaObject::invokeMethod( mContext, [this] {
    mServer = new QTcpServer;
    // Port 0 lets the system choose a free port.
    if ( !mServer->listen( QHostAddress::LocalHost, 0 ) )
      return;
    mPort = mServer->serverPort();
    // Each slot's context object lives in the worker thread, so the slots run there and not in the
    // test thread.
    QObject::connect( mServer, &QTcpServer::newConnection, mServer, [this] {
      // Several connections may be pending for one signal, so all of them are taken.
      while ( QTcpSocket *socket = mServer->nextPendingConnection() )
      {
        QObject::connect( socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater );
        QObject::connect( socket, &QTcpSocket::readyRead, socket, [this, socket] {
          // Bytes of an incomplete header block are kept in the socket's dynamic "buffer" property
          // between readyRead calls.
          QByteArray buffer = socket->property( "buffer" ).toByteArray() + socket->readAll();
          // For "GET /wms?x HTTP/1.1\r\nHost: h\r\n\r\n", end is the index of the blank line.
          // Anything after it stays in the buffer, and at most one request is answered per
          // readyRead.
          const int end = buffer.indexOf( "\r\n\r\n" );
          if ( end < 0 )
          {
            socket->setProperty( "buffer", buffer );
            return;
          }
          socket->setProperty( "buffer", buffer.mid( end + 4 ) );
          answer( socket, buffer.left( end ) );
        } );
      }
    } );
  }, Qt::BlockingQueuedConnection );
}

WmsStub::~WmsStub()
{
  // The server is deleted in the thread that created it, and only then is the thread stopped.
  QMetaObject::invokeMethod( mContext, [this] {
    delete mServer;
    mServer = nullptr;
  }, Qt::BlockingQueuedConnection );
  mThread.quit();
  mThread.wait();
  // The context is deleted only after wait(), once its thread has stopped running.
  delete mContext;
}

void WmsStub::requireCredentials( const QString &user, const QString &password )
{
  QMutexLocker locker( &mMutex );
  // Stored as raw "user:password" bytes, which answer() compares with the decoded basic-auth
  // header.
  mRequiredAuth = ( user + QLatin1Char( ':' ) + password ).toUtf8();
}

QString WmsStub::url() const
{
  return QStringLiteral( "http://127.0.0.1:%1/wms" ).arg( mPort );
}

QStringList WmsStub::requests() const
{
  QMutexLocker locker( &mMutex );
  return mRequests;
}

QStringList WmsStub::credentials() const
{
  QMutexLocker locker( &mMutex );
  return mCredentials;
}

QByteArray WmsStub::capabilities() const
{
  // The stub's own URL is written into each OnlineResource, so GetMap and the other requests come
  // back to this stub.
  const QByteArray base = url().toUtf8();
  QByteArray layers;
  for ( const char *name : { "a", "b" } )
  {
    layers += QByteArray( "<Layer queryable=\"0\"><Name>" ) + name + "</Name><Title>Ebene " + name
              + "</Title><CRS>EPSG:25832</CRS>"
                "<EX_GeographicBoundingBox><westBoundLongitude>6</westBoundLongitude><eastBoundLongitude>12</eastBoundLongitude>"
                "<southBoundLatitude>47</southBoundLatitude><northBoundLatitude>55</northBoundLatitude></EX_GeographicBoundingBox>"
                "<BoundingBox CRS=\"EPSG:25832\" minx=\"280000\" miny=\"5200000\" maxx=\"920000\" maxy=\"6100000\"/></Layer>";
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<WMS_Capabilities version=\"1.3.0\" xmlns=\"http://www.opengis.net/wms\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">"
         "<Service><Name>WMS</Name><Title>Stub</Title><OnlineResource xlink:href=\""
         + base + "\"/></Service><Capability><Request>"
                  "<GetCapabilities><Format>text/xml</Format><DCPType><HTTP><Get><OnlineResource xlink:href=\""
         + base + "?\"/></Get></HTTP></DCPType></GetCapabilities>"
                  "<GetMap><Format>image/png</Format><DCPType><HTTP><Get><OnlineResource xlink:href=\""
         + base + "?\"/></Get></HTTP></DCPType></GetMap></Request>"
                  "<Exception><Format>XML</Format></Exception>"
                  "<Layer><Title>Stub</Title><CRS>EPSG:25832</CRS>"
         + layers + "</Layer></Capability></WMS_Capabilities>";
}

void WmsStub::answer( QTcpSocket *socket, const QByteArray &request )
{
  const QList<QByteArray> lines = request.split( '\n' );
  // The request line "GET <target> HTTP/1.1" is split on spaces; value(1) is the target, or empty
  // if the line has none.
  const QList<QByteArray> requestLine = lines.value( 0 ).trimmed().split( ' ' );
  const QByteArray target = requestLine.value( 1 );
  QByteArray auth;
  for ( const QByteArray &line : lines )
  {
    // The header name is matched in any letter case. mid(21) skips the 21 characters of
    // "authorization: basic ", and the rest is base64-decoded.
    if ( line.toLower().startsWith( "authorization: basic " ) )
      auth = QByteArray::fromBase64( line.mid( 21 ).trimmed() );
  }

  QByteArray required;
  {
    // Requests are recorded and the required credentials read under the same mutex the test
    // thread's accessors use.
    QMutexLocker locker( &mMutex );
    mRequests << QString::fromUtf8( target );
    if ( !auth.isEmpty() )
      mCredentials << QString::fromUtf8( auth );
    required = mRequiredAuth;
  }

  QByteArray status = "200 OK";
  QByteArray contentType = "text/xml";
  QByteArray body;
  QByteArray extraHeaders;
  // The decoded query is upper-cased, so "request=GetMap" matches "REQUEST=GETMAP".
  const QString query = QUrlQuery( QUrl::fromEncoded( target ) ).query( QUrl::FullyDecoded ).toUpper();
  // Authentication is checked before anything else. With no credentials required, any request
  // passes, with or without credentials.
  if ( !required.isEmpty() && auth != required )
  {
    status = "401 Unauthorized";
    extraHeaders = "WWW-Authenticate: Basic realm=\"stub\"\r\n";
    body = "Unauthorized";
    contentType = "text/plain";
  }
  else if ( query.contains( QLatin1String( "REQUEST=GETCAPABILITIES" ) ) )
  {
    body = capabilities();
  }
  else if ( query.contains( QLatin1String( "REQUEST=GETMAP" ) ) )
  {
    // Every GetMap gets the same 16x16 red PNG, whatever size or layers were requested.
    QImage image( 16, 16, QImage::Format_ARGB32 );
    image.fill( Qt::red );
    QBuffer buffer( &body );
    buffer.open( QIODevice::WriteOnly );
    image.save( &buffer, "PNG" );
    contentType = "image/png";
  }
  else
  {
    status = "404 Not Found";
    contentType = "text/plain";
    body = "Not found";
  }

  // Content-Length and "Connection: close" let the client read the whole body. The socket is then
  // closed, and its disconnected signal deletes it.
  socket->write( "HTTP/1.1 " + status + "\r\nContent-Type: " + contentType + "\r\nContent-Length: "
                 + QByteArray::number( body.size() ) + "\r\n" + extraHeaders + "Connection: close\r\n\r\n" + body );
  socket->flush();
  socket->disconnectFromHost();
}
