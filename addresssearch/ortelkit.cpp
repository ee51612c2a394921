/*
 * The plugin object QGIS creates: the constructor registers the record types, initGui adds one
 * action to the toolbar and the plugin menu, each trigger runs run(), which opens a new address
 * search dock, and unload takes the action away again.
 */
#include "ortelkit.h"

#include "RecordMetaTypes.h"
#include "ortelkitGui.h"

#include <qgisinterface.h>

#include <QAction>
#include <QIcon>

ortelkit::ortelkit( QgisInterface *iface )
  : QObject()
  , QgisPlugin( sName, sDescription, sCategory, sPluginVersion, QgisPlugin::UI )
  , iface( iface )
{
  // The configuration library compares variants by the record type names.
  RecordMetaTypes::registerAll();
}

ortelkit::~ortelkit() = default;

void ortelkit::initGui()
{
  action = new QAction( QIcon( QStringLiteral( ":/ortelkit/dwAdresssuche.png" ) ), tr( "Adresssuche" ), this );
  action->setWhatsThis( tr( "Replace this with a short description of what the plugin does" ) );
  connect( action, SIGNAL( triggered() ), this, SLOT( run() ) );
  iface->addToolBarIcon( action );
  iface->addPluginToMenu( tr( "&Morvane" ), action );
}

void ortelkit::run()
{
  // Each call makes a new dock; WA_DeleteOnClose frees it when it is closed.
  ortelkitGui *dock = new ortelkitGui( iface->mainWindow(), Qt::WindowFlags() );
  dock->setAttribute( Qt::WA_DeleteOnClose );
  iface->addDockWidget( Qt::LeftDockWidgetArea, dock );
  // Set after construction, so the dock's constructor cannot use iface and mapCanvas() gives null
  // until here.
  dock->iface = iface;
  dock->show();
}

void ortelkit::unload()
{
  // QGIS calls this when the plugin is unticked and again at exit.
  if ( !action )
    return;
  iface->removePluginMenu( tr( "&Morvane" ), action );
  iface->removeToolBarIcon( action );
  delete action;
  // Null makes a second call return early.
  action = nullptr;
}
