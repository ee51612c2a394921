/*
 * Splits a connection text by finding its separators one after another, taking each part from what
 * the previous step left over. For example, "u/pw@x/y@dbhost,5433/gis" gives user "u", password
 * "pw@x/y", host "dbhost", port "5433" and database "gis".
 */
#include "DatabaseConnection.h"

#include <QHostInfo>

const QString DatabaseConnection::POSTGRES_PORT = QStringLiteral( "5432" );
const QString DatabaseConnection::ORACLE_PORT = QStringLiteral( "1521" );

DatabaseConnection DatabaseConnection::parse( const QString &connection, const QString &defaultPort )
{
  DatabaseConnection result;

  // Without any "/", the whole text is the user, every other part stays empty, and the port gets
  // the default.
  const int userEnd = connection.indexOf( QLatin1Char( '/' ) );
  result.user = userEnd < 0 ? connection : connection.left( userEnd );
  const QString afterUser = userEnd < 0 ? QString() : connection.mid( userEnd + 1 );

  // Host and database contain no "@"; the password may.
  const int at = afterUser.lastIndexOf( QLatin1Char( '@' ) );
  result.password = at < 0 ? afterUser : afterUser.left( at );
  const QString afterPassword = at < 0 ? QString() : afterUser.mid( at + 1 );

  const int slash = afterPassword.indexOf( QLatin1Char( '/' ) );
  const QString hostAndPort = slash < 0 ? afterPassword : afterPassword.left( slash );
  result.database = slash < 0 ? QString() : afterPassword.mid( slash + 1 );

  // Without a comma, the whole piece is the host and defaultPort is used.
  const int comma = hostAndPort.indexOf( QLatin1Char( ',' ) );
  if ( comma >= 0 )
  {
    result.host = hostAndPort.left( comma );
    result.port = hostAndPort.mid( comma + 1 );
  }
  else
  {
    result.host = hostAndPort;
    result.port = defaultPort;
  }

  // An empty host is left as it is.
  if ( !result.host.isEmpty() && result.host.compare( QHostInfo::localHostName(), Qt::CaseInsensitive ) == 0 )
    result.host = QStringLiteral( "localhost" );

  return result;
}
