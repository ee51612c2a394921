#ifndef ADDRESSMETATYPES_H
#define ADDRESSMETATYPES_H

#include "HausNr.h"
#include "Ort.h"
#include "StrasseZEV.h"

#include <QVariant>

namespace AddressMetaTypes
{
  //! Registers "Ort", "StrasseZEV" and "HausNr" by name; repeated calls do nothing.
  void registerTypes();

  /**
   * The record of type T in \a data; false (and \a record unchanged) when the
   * data is null or holds something else, as for the index -1 of a cleared combo.
   */
  template<typename T>
  bool recordFrom( const QVariant &data, T &record )
  {
    registerTypes();
    if ( data.isNull() || !data.canConvert<T>() )
      return false;
    record = data.value<T>();
    return true;
  }
}

#endif // ADDRESSMETATYPES_H
