#include "RecordMetaTypes.h"

#include "Fachbereich.h"
#include "Kvims.h"
#include "KvimsThema.h"
#include "KvplusThema.h"
#include "Thema.h"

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
