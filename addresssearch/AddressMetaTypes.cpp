/*
 * Registers the three address record types with Qt's meta-type system once per process.
 */
#include "AddressMetaTypes.h"

void AddressMetaTypes::registerTypes()
{
  static const bool sRegistered = []
  {
    qRegisterMetaType<Ort>( "Ort" );
    qRegisterMetaType<StrasseZEV>( "StrasseZEV" );
    qRegisterMetaType<HausNr>( "HausNr" );
    return true;
  }();
  Q_UNUSED( sRegistered )
}
