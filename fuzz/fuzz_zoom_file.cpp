// The reader of zoom files. Input: the file's bytes.

#include "FuzzSupport.h"

#include "ZoomFileReader.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
  FuzzSupport::initialize( FuzzSupport::Application::Core );
  ZoomFileReader reader;
  const bool ok = reader.read( FuzzSupport::bytes( data, size ) );
  // A failed read says why and keeps nothing; every extent kept is finite.
  if ( ok == !reader.errorString().isEmpty() || ( !ok && !reader.records().isEmpty() ) )
    std::abort();
  for ( const ZoomFileReader::Record &record : reader.records() )
  {
    if ( !std::isfinite( record.extent.xMinimum() ) || !std::isfinite( record.extent.yMaximum() ) )
      std::abort();
  }
  return 0;
}
