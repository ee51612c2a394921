/*
 * Refuses a server text that is no server address with a critical message and no change. Otherwise
 * it appends a copy to the configuration's servers and then writes the addition to the
 * configuration file.
 */
#include "KvimsServerCommand.h"

#include "Config.h"
#include "Kvims.h"
#include "KvimsDepartmentsClient.h"
#include "ModuleState.h"
#include "UserMessage.h"

#include <QVariant>

bool KvimsServerCommand::addServer( Config &config, const Kvims &server )
{
  if ( !KvimsDepartmentsClient::isServerAddress( server.name ) )
  {
    UserMessage::critical( nullptr, messageTitle(), invalidServerMessage( server.name ) );
    return false;
  }
  // The copy is appended before the write, so the server stays in memory whatever the write does.
  config.servers.append( new Kvims( server ) );
  config.WriteConfig( Config::AddKvims, QString(), QVariant::fromValue( server ) );
  return true;
}

QString KvimsServerCommand::invalidServerMessage( const QString &server )
{
  return QStringLiteral( "Der KVIMS-Server „%1“ wurde nicht eingebunden: Geben Sie einen Rechnernamen oder eine "
                         "IP-Adresse an, bei Bedarf mit Port (Rechner:Port)." ).arg( server );
}
