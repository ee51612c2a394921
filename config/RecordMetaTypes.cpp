#include "RecordMetaTypes.h"

#include "Fachbereich.h"
#include "Kvims.h"
#include "KvimsThema.h"
#include "KvplusThema.h"
#include "Thema.h"

#include <QtGlobal>

namespace RecordMetaTypes
{
  void registerAll()
  {
    qRegisterMetaType<Fachbereich>( "Fachbereich" );
    qRegisterMetaType<Kvims>( "Kvims" );
    qRegisterMetaType<Thema>( "Thema" );
    qRegisterMetaType<KvplusThema>( "KvplusThema" );
    qRegisterMetaType<KvimsThema>( "KvimsThema" );
  }
}

namespace
{
  // When the library is loaded, before any item data is compared with the names.
  void registerRecordsAtLoad()
  {
    RecordMetaTypes::registerAll();
  }
}
Q_CONSTRUCTOR_FUNCTION( registerRecordsAtLoad )
