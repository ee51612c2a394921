// The exports through which QGIS finds, describes, creates and deletes the
// Kartavia plugin (QGIS's native plugin interface, qgisplugin.h).

#include "KV4QGis.h"

#include <qgis.h>
#include <qgisinterface.h>

#include <new>

// The exports below hand out pointers to these file-level objects, so the objects must live as
// long as the library stays loaded.
const QString sName = QObject::tr( "Kartavia" );
const QString sDescription = QObject::tr(
                               "Der Kartavia ermöglicht es, zentral gehaltene Geodaten mit Hilfe von GIS-Desktop-Systemen "
                               "an allen Arbeitsplätzen innerhalb eines Netzwerks einheitlich nutzen zu können.\n\n"
                               "Die Sichten auf die Daten werden dabei nach fachlichen Kriterien organisiert und den "
                               "entsprechenden Anwenderkreisen zur Verfügung gestellt.Die Navigation im Fachdatenangebot "
                               "erfolgt über einen Explorer.\n\n"
                               "Per Mausklick werden die Geodaten mit den gewünschten Signaturen und Legenden dargestellt. "
                               "Dies betrifft nicht nur alle verfügbaren Daten innerhalb eines Netzwerkes, sondern auch "
                               "externe Geodaten bzw. -dienste. Damit können Daten, die durch Web-Services, z.B. der "
                               "Landesvermessung bereitgestellt werden, in die tägliche Arbeit mit dem GIS einfließen und "
                               "in Kombination mit den lokalen Daten verwendet werden." );
const QString sCategory = QObject::tr( "Erweiterungen" );
const QString sPluginVersion = QObject::tr( "1.1" );
// A Qt resource path, so the icon has to be compiled into the plugin's resources.
const QString sPluginIcon = QStringLiteral( ":/kv4qgis/kv4qgis.png" );

// Only an allocation failure is caught, and QGIS then receives null. Any other exception from the
// KV4QGis constructor passes through.
QGISEXTERN QgisPlugin *classFactory( QgisInterface *qgisInterfacePointer )
{
  try
  {
    return new KV4QGis( qgisInterfacePointer );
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
  // UI marks a plugin that works through the QgisInterface's user interface.
  return QgisPlugin::UI;
}

QGISEXTERN void unload( QgisPlugin *pluginPointer )
{
  // Pairs with classFactory: the object created there is deleted here, inside the same library.
  delete pluginPointer;
}
