// The KVIMS stub as a process of its own for the end-to-end test: serves the
// demo departments reply and its WMS on 127.0.0.1, prints "127.0.0.1:<port>"
// and runs until it is ended or its standard input closes.

#include "KvimsFixture.h"
#include "KvimsStubServer.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <unistd.h>

int main( int argc, char **argv )
{
  // A GUI application for the PNG of GetMap; no window is shown.
  qputenv( "QT_QPA_PLATFORM", "offscreen" );
  QGuiApplication app( argc, argv );
  KvimsStubServer stub;
  if ( !stub.isListening() )
    return 1;
  KvimsFixture::serveDemo( stub );

  QSocketNotifier input( STDIN_FILENO, QSocketNotifier::Read );
  QObject::connect( &input, &QSocketNotifier::activated, &app, [&input] {
    char buffer[256];
    if ( ::read( STDIN_FILENO, buffer, sizeof( buffer ) ) <= 0 )
    {
      input.setEnabled( false );
      QCoreApplication::quit();
    }
  } );

  QTextStream( stdout ) << stub.hostAndPort() << Qt::endl;
  return app.exec();
}
