/*
 * Maps between theme DBMS names and provider keys: ofDbms matches case-insensitively and gives ""
 * for unknown names, while dbmsOf gives Postgis for every key but oracle.
 */
#include "ProviderKeys.h"

#include "ThemeFormat.h"

QString ProviderKeys::ofDbms( const QString &dbms )
{
  if ( dbms.compare( ThemeFormat::Value::DbmsPostgis, Qt::CaseInsensitive ) == 0 )
    return Postgres;
  if ( dbms.compare( ThemeFormat::Value::DbmsOracle, Qt::CaseInsensitive ) == 0 )
    return Oracle;
  return QString();
}

QString ProviderKeys::dbmsOf( const QString &providerKey )
{
  return providerKey == Oracle ? ThemeFormat::Value::DbmsOracle : ThemeFormat::Value::DbmsPostgis;
}
