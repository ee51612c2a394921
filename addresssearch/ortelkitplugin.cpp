// The exports through which QGIS finds, describes, creates and deletes the
// address search plugin (QGIS's native plugin interface, qgisplugin.h).

#include "ortelkit.h"

#include <qgis.h>
#include <qgisinterface.h>

#include <new>

// The strings are defined once and live as long as the library, because name(), description(),
// category(), version() and icon() give QGIS their addresses rather than copies.
const QString sName = QObject::tr( "Adresssuche" );
const QString sDescription = QObject::tr( "Suche von Adressen" );
const QString sCategory = QObject::tr( "Erweiterungen" );
const QString sPluginVersion = QObject::tr( "Version 0.3" );
const QString sPluginIcon = QStringLiteral( ":/ortelkit/dwAdresssuche.png" );

QGISEXTERN QgisPlugin *classFactory( QgisInterface *qgisInterfacePointer )
{
  // A failed allocation becomes a null plugin, so no std::bad_alloc leaves the exported function;
  // other exceptions from the constructor are not caught here.
  try
  {
    return new ortelkit( qgisInterfacePointer );
  }
  catch ( const std::bad_alloc & )
  {
    return nullptr;
  }
}

QGISEXTERN const QString *name()
{
  return &sName;
}

QGISEXTERN const QString *description()
{
  return &sDescription;
}

QGISEXTERN const QString *category()
{
  return &sCategory;
}

QGISEXTERN const QString *version()
{
  return &sPluginVersion;
}

QGISEXTERN const QString *icon()
{
  return &sPluginIcon;
}

QGISEXTERN int type()
{
  return QgisPlugin::UI;
}

QGISEXTERN void unload( QgisPlugin *pluginPointer )
{
  // Deletes the object that classFactory created with new.
  delete pluginPointer;
}
