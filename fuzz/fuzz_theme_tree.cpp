// The tree's reader of theme XML files, with the theme SLD beside it.
// Input: the theme XML, the separator, the theme SLD.

#include "FuzzSupport.h"

#include "ThemeFileReader.h"
#include "ThemeFormat.h"

#include <QDir>

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
  FuzzSupport::initialize( FuzzSupport::Application::Core );
  static const QString sXmlPath = QDir( FuzzSupport::scratchDirectory() ).filePath( QStringLiteral( "th_0101202612000000.xml" ) );
  static const QString sSldPath = ThemeFormat::sldPathFor( sXmlPath );

  const QList<QByteArray> parts = FuzzSupport::split( FuzzSupport::bytes( data, size ), KV_FUZZ_SEPARATOR, 2 );
  FuzzSupport::writeFile( sXmlPath, parts.at( 0 ) );
  FuzzSupport::writeFile( sSldPath, parts.at( 1 ) );

  ThemeFileReader reader;
  QList<KvplusThema> themes;
  // The themes own their layer and source records.
  reader.readThemeFile( sXmlPath, themes );
  return 0;
}
