// The configuration reader over a whole file, and the writer over the same
// file. Input: the user key (KVPLUSUSER), the separator, the file's bytes.

#include "FuzzSupport.h"

#include "Config.h"

#include <QDir>
#include <QFile>

namespace
{
  QString sConfigPath;

  //! The installation INI and the WorkDir.lnk link, once.
  void createInstallation()
  {
    const QDir root( FuzzSupport::scratchDirectory() );
    root.mkpath( QStringLiteral( "xdg/Morvane" ) );
    root.mkpath( QStringLiteral( "install" ) );
    root.mkpath( QStringLiteral( "work" ) );
    FuzzSupport::writeFile( root.filePath( QStringLiteral( "xdg/Morvane/KV4QGIS.ini" ) ),
                            "InstallPath=" + QFile::encodeName( root.filePath( QStringLiteral( "install" ) ) ) + "\n" );
    QFile::link( root.filePath( QStringLiteral( "work" ) ), root.filePath( QStringLiteral( "install/WorkDir.lnk" ) ) );
    qputenv( "XDG_CONFIG_DIRS", QFile::encodeName( root.filePath( QStringLiteral( "xdg" ) ) ) );
    sConfigPath = root.filePath( QStringLiteral( "work/KVatArcGIS.cfg" ) );
  }
}

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
  FuzzSupport::initialize( FuzzSupport::Application::Core );
  if ( sConfigPath.isEmpty() )
    createInstallation();

  const QList<QByteArray> parts = FuzzSupport::split( FuzzSupport::bytes( data, size ), KV_FUZZ_SEPARATOR, 2 );
  // An environment variable ends at the first zero byte.
  QByteArray key = parts.at( 0 );
  const int zero = key.indexOf( '\0' );
  if ( zero >= 0 )
    key.truncate( zero );
  qputenv( "KVPLUSUSER", key );
  FuzzSupport::writeFile( sConfigPath, parts.at( 1 ) );

  Config config;
  // The writer parses the file into a tree: every other input one of its operations.
  const int operation = static_cast<int>( size % 8 );
  if ( operation < 4 )
  {
    Kvims server;
    server.alias = QStringLiteral( "Karte" );
    config.WriteConfig( operation, QStringLiteral( "//srv/neu" ), QVariant::fromValue( server ) );
  }
  return 0;
}
