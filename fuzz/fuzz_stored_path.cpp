// The stored-path resolver: a mount table and a stored path as theme files and
// the configuration give it. Input: the mountinfo text, the separator, the path.
//
// The resolver looks at the file system; the mounts of the input are joined
// by one share that points into a small tree of this process.

#include "FuzzSupport.h"

#include "StoredPath.h"

#include <QDir>

#include <cstdlib>

namespace
{
  QString sTree;

  void createTree()
  {
    const QDir root( FuzzSupport::scratchDirectory() );
    root.mkpath( QStringLiteral( "share/Geo/Umwelt/Wasser" ) );
    root.mkpath( QStringLiteral( "share/geo/planung" ) );
    FuzzSupport::writeFile( root.filePath( QStringLiteral( "share/Geo/Umwelt/th_1.xml" ) ), QByteArray() );
    sTree = root.filePath( QStringLiteral( "share" ) );
  }
}

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
  FuzzSupport::initialize( FuzzSupport::Application::Core );
  if ( sTree.isEmpty() )
    createTree();

  const QList<QByteArray> parts = FuzzSupport::split( FuzzSupport::bytes( data, size ), KV_FUZZ_SEPARATOR, 2 );
  QMap<QString, QString> mounts = StoredPath::parseMountInfo( QString::fromUtf8( parts.at( 0 ) ) );
  mounts.insert( QStringLiteral( "//srv/daten" ), sTree );

  const QString stored = QString::fromUtf8( parts.at( 1 ) );
  const QString local = StoredPath( mounts ).toLocal( stored );
  // A stored path always gives a path, and its backslashes never survive
  // (a mount point may have its own).
  bool mountHasBackslash = false;
  for ( const QString &mountPoint : qAsConst( mounts ) )
    mountHasBackslash = mountHasBackslash || mountPoint.contains( QLatin1Char( '\\' ) );
  if ( stored.isEmpty() != local.isEmpty() || ( !mountHasBackslash && local.contains( QLatin1Char( '\\' ) ) ) )
    std::abort();
  return 0;
}
