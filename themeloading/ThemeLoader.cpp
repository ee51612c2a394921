#include "ThemeLoader.h"

#include "ModuleState.h"

void ThemeLoader::setInterface( QgisInterface *iface, QString version )
{
  gQgisInterface = iface;
  sPluginVersionCopy = version;
}
