// The metadata that a save carries over from the theme XML it replaces.
// Input: the theme XML.

#include "FuzzSupport.h"

#include "ThemeDefinitionFile.h"

#include <QDir>
#include <QDomDocument>

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
  FuzzSupport::initialize( FuzzSupport::Application::Core );
  static const QString sXmlPath = QDir( FuzzSupport::scratchDirectory() ).filePath( QStringLiteral( "th_0101202612000000.xml" ) );
  FuzzSupport::writeFile( sXmlPath, FuzzSupport::bytes( data, size ) );
  const QSharedPointer<QDomDocument> metadata = ThemeDefinitionFile::readMetadataNode( sXmlPath );
  // The carried element is written into the new file as it stands.
  if ( metadata )
    metadata->toByteArray( 4 );
  return 0;
}
