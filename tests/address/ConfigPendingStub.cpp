// Stand-in for the configuration reader while config/Config.cpp does not
// define it yet; tests/address/CMakeLists.txt adds this file only then.
#include "Config.h"

QString Config::serverSetting( const QString &key ) const
{
  return settings.value( key.toLower(), QString() );
}
