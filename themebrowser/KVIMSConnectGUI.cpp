/*
 * Builds the "KVIMS einbinden" dialog and returns the server fields exactly as typed.
 */
#include "KVIMSConnectGUI.h"

#include "PluginWindows.h"

KVIMSConnectGUI::KVIMSConnectGUI( QWidget *parent, Qt::WindowFlags flags )
  : QDialog( parent, flags )
{
  setupUi( this );
  // Closing deletes the dialog, so the dock's guarded pointer to it turns null.
  setAttribute( Qt::WA_DeleteOnClose );
  PluginWindows::track( this );
}

KVIMSConnectGUI::~KVIMSConnectGUI() = default;

Kvims KVIMSConnectGUI::server() const
{
  Kvims server;
  server.alias = tbAlias->text();
  server.name = tbServer->text();
  server.user = tbBenutzer->text();
  server.pwd = tbPasswort->text();
  return server;
}
