#include "KV4QGis.h"

#include "KV4QGisGui.h"
#include "PluginWindows.h"
#include "RecordMetaTypes.h"
#include "ThemeLoader.h"

#include <qgisinterface.h>

#include <QAction>
#include <QIcon>

KV4QGis::KV4QGis( QgisInterface *iface )
  : QObject()
  , QgisPlugin( sName, sDescription, sCategory, sPluginVersion, QgisPlugin::UI )
  , iface( iface )
{
  // Tree items carry the records as item data: the names must be known
  // before the first dock compares variant types.
  RecordMetaTypes::registerAll();
  ThemeLoader::setInterface( iface, sPluginVersion );
}

KV4QGis::~KV4QGis() = default;

void KV4QGis::initGui()
{
  action = new QAction( QIcon( QStringLiteral( ":/kv4qgis/kv4qgis.png" ) ), tr( "Kartavia" ), this );
  action->setWhatsThis( tr( "Replace this with a short description of what the plugin does" ) );
  connect( action, SIGNAL( triggered() ), this, SLOT( run() ) );
  iface->addToolBarIcon( action );
  iface->addPluginToMenu( tr( "&Morvane" ), action );
}

void KV4QGis::run()
{
  KV4QGisGui *dock = new KV4QGisGui( iface->mainWindow(), Qt::WindowFlags() );
  dock->setAttribute( Qt::WA_DeleteOnClose );
  iface->addDockWidget( Qt::LeftDockWidgetArea, dock );
  dock->show();
}

void KV4QGis::unload()
{
  // QGIS calls this when the plugin is unticked and again at exit.
  PluginWindows::deleteAll();
  if ( !action )
    return;
  iface->removePluginMenu( tr( "&Morvane" ), action );
  iface->removeToolBarIcon( action );
  delete action;
  action = nullptr;
}

void KV4QGis::help()
{
}
