// The tree's reader of theme XML files, with the theme SLD beside it.
// Input: the theme XML, the separator, the theme SLD.

#include "FuzzSupport.h"

#include "ThemeFileReader.h"

#include "ThemeLayer.h"
#include "ThemeSource.h"

#include <QDir>

namespace
{
  //! The records belong to whoever placed the themes in the tree; here, to no one.
  void release( QList<KvplusThema> &themes )
  {
    for ( KvplusThema &theme : themes )
    {
      for ( ThemeLayer *layer : qAsConst( theme.layers ) )
      {
        if ( layer )
          delete layer->source;
        delete layer;
      }
    }
    themes.clear();
  }
}

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
  FuzzSupport::initialize( FuzzSupport::Application::Core );
  static const QString sXmlPath = QDir( FuzzSupport::scratchDirectory() ).filePath( QStringLiteral( "th_0101202612000000.xml" ) );
  static const QString sSldPath = QDir( FuzzSupport::scratchDirectory() ).filePath( QStringLiteral( "th_0101202612000000.sld" ) );

  const QList<QByteArray> parts = FuzzSupport::split( FuzzSupport::bytes( data, size ), KV_FUZZ_SEPARATOR, 2 );
  FuzzSupport::writeFile( sXmlPath, parts.at( 0 ) );
  FuzzSupport::writeFile( sSldPath, parts.at( 1 ) );

  ThemeFileReader reader;
  QList<KvplusThema> themes;
  reader.readThemeFile( sXmlPath, themes );
  release( themes );
  return 0;
}
