/*
 * Builds and sends the departments request to a KVIMS server and reads its reply into the server's
 * tree item. The address check gates both the URL and the request, so a malformed server name
 * never reaches the network. Replies are always released, and reading errors are logged without
 * the URL or password and shown to the user once.
 */
#include "KvimsDepartmentsClient.h"

#include "Kvims.h"
#include "KvimsDepartmentsReader.h"
#include "ModuleState.h"
#include "UserMessage.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTreeWidgetItem>
#include <QUrlQuery>

namespace
{
  const QString sDepartmentsPath = QStringLiteral( "/cgi-bin/morvaneumn.exe" );

  //! Encoded here so that "+", "%" and the like reach the server as typed.
  QString queryValue( const QString &value )
  {
    return QString::fromLatin1( QUrl::toPercentEncoding( value ) );
  }
}

bool KvimsDepartmentsClient::isServerAddress( const QString &server )
{
  // A host name, an IPv4 address or an IPv6 address in brackets, then an optional port.
  static const QRegularExpression sForm( QStringLiteral( "^(?:\\[[0-9A-Fa-f:.]+\\]|[\\w.-]+)(?::(\\d{1,5}))?$" ),
                                         QRegularExpression::UseUnicodePropertiesOption );
  const QRegularExpressionMatch match = sForm.match( server );
  if ( !match.hasMatch() )
    return false;
  if ( !match.captured( 1 ).isEmpty() )
  {
    // Example: "kvims:8080" passes, while "kvims:0" and "kvims:70000" match the pattern but are
    // refused here.
    const int port = match.captured( 1 ).toInt();
    if ( port < 1 || port > 65535 )
      return false;
  }
  // The strict parse acts as a second check, for example on bracketed IPv6 text that matches the
  // pattern but is no valid address.
  QUrl url;
  url.setScheme( QStringLiteral( "http" ) );
  url.setAuthority( server, QUrl::StrictMode );
  return url.isValid() && !url.host().isEmpty();
}

QUrl KvimsDepartmentsClient::departmentsUrl( const Kvims &server )
{
  // The same check as isServerAddress, so an empty URL here means the name was refused.
  if ( !isServerAddress( server.name ) )
    return QUrl();
  QUrl url;
  url.setScheme( QStringLiteral( "http" ) );
  url.setAuthority( server.name, QUrl::StrictMode );
  url.setPath( sDepartmentsPath );
  QUrlQuery query;
  query.addQueryItem( QStringLiteral( "request" ), QStringLiteral( "getfachbereiche" ) );
  // Example: the user "a+b" is added as "a%2Bb".
  query.addQueryItem( QStringLiteral( "user" ), queryValue( server.user ) );
  query.addQueryItem( QStringLiteral( "pwd" ), queryValue( server.pwd ) );
  url.setQuery( query );
  return url;
}

QNetworkReply *KvimsDepartmentsClient::requestDepartments( QNetworkAccessManager &manager, const Kvims &server )
{
  const QUrl url = departmentsUrl( server );
  // Only the alias and name are logged, never the URL, which holds the password.
  if ( url.isEmpty() )
  {
    qDebug() << "KVIMS-Server ohne gültige Adresse (Rechner[:Port]):" << server.alias << server.name;
    return nullptr;
  }
  qDebug() << "KVIMS-Fachbereiche angefragt:" << server.alias << server.name;
  return manager.get( QNetworkRequest( url ) );
}

QString KvimsDepartmentsClient::parseErrorMessage()
{
  return QStringLiteral( "Parse-Fehler bei GetFachbereiche" );
}

void KvimsDepartmentsClient::readReply( QNetworkReply *reply, QTreeWidgetItem *serverItem, const QHash<int, QIcon> &icons )
{
  if ( !reply )
    return;
  // Scheduled before any early return, so every path below still releases the reply.
  reply->deleteLater();
  if ( reply->error() != QNetworkReply::NoError )
  {
    // The error text repeats the URL with the password: only the code is logged.
    qDebug() << "KVIMS-Fachbereiche: Netzwerkfehler" << reply->error();
    return;
  }
  // Checked after the network error, so a failed request without a server item is logged only as a
  // network error.
  if ( !serverItem )
  {
    qDebug() << "KVIMS-Fachbereiche: Antwort gehört zu keinem Server";
    return;
  }

  // Any exception thrown while reading is turned into one generic message, so none leaves the slot
  // that handles the finished reply.
  try
  {
    const QByteArray body = reply->readAll();
    KvimsDepartmentsReader reader( icons );
    // A parse failure keeps the items read before the error and reports the reader's position only
    // to the debug log.
    if ( !reader.read( body, serverItem ) )
    {
      qDebug() << "KVIMS-Fachbereiche:" << serverItem->text( 0 ) << reader.errorString();
      UserMessage::critical( nullptr, messageTitle(), parseErrorMessage() );
    }
  }
  catch ( ... )
  {
    UserMessage::critical( nullptr, messageTitle(), QStringLiteral( "Es ist ein Fehler beim Laden des KVIMS-Fachbereiches aufgetreten." ) );
  }
}
