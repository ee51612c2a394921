// The readers of the KVIMS address service's replies, each over the same body.

#include "FuzzSupport.h"

#include "KvimsAddressService.h"
#include "QuickSearch.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
  FuzzSupport::initialize( FuzzSupport::Application::Core );
  const QByteArray body = FuzzSupport::bytes( data, size );

  QList<KvimsAdresse> adressen;
  bool truncated = false;
  KvimsAddressService::readAdressen( body, adressen, &truncated );
  // The list is as long as the database search's, never longer.
  if ( adressen.size() > QuickSearch::MaxHits || ( truncated && adressen.size() != QuickSearch::MaxHits ) )
    std::abort();

  QList<Ort> orte;
  KvimsAddressService::readOrte( body, size % 2 == 0, orte );
  QList<StrasseZEV> strassen;
  KvimsAddressService::readStrassen( body, strassen );
  QList<HausNr> hausnummern;
  KvimsAddressService::readHausnummern( body, hausnummern );
  return 0;
}
