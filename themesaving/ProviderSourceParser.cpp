/*
 * Turns a QGIS provider's source text into the theme's ThemeSource record. Vector sources of the
 * OGR provider become shape or geodatabase records, PostgreSQL and Oracle sources become
 * DatabaseSource records, GDAL rasters become image records and WMS sources WmsSource records.
 * Every unsupported, virtual or failing case returns a plain default ThemeSource instead of null,
 * and the caller owns the returned record. A database record is then given its connection text,
 * with credentials taken from the source text, a stored authentication configuration or the
 * credential prompt. Exceptions are caught at each public entry and reported to the user.
 */
#include "ProviderSourceParser.h"

#include "CredentialPrompt.h"
#include "DatabaseSource.h"
#include "GdbSource.h"
#include "ImageSource.h"
#include "ModuleState.h"
#include "ProviderKeys.h"
#include "ShapeSource.h"
#include "UserMessage.h"
#include "WmsSource.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHostInfo>
#include <QUrl>
#include <QUrlQuery>

#include <qgsdatasourceuri.h>
#include <qgsexpression.h>
#include <qgsproviderregistry.h>
#include <qgsrasterdataprovider.h>
#include <qgsvectordataprovider.h>

#include <memory>

namespace
{
  // Item type written for a geodatabase record that names a layer.
  const QString GDB_ITEM_TYPE = QStringLiteral( "Feature-Class in File-Geodatabase" );
  // Shown in place of a WMS password in the debug log.
  const QString HIDDEN_VALUE = QStringLiteral( "***" );

  void tellVectorFailure()
  {
    UserMessage::critical( nullptr, messageTitle(), QStringLiteral( "Fehler beim Lesen der Vektor-Datenquelle." ) );
  }

  //! Directory and file name of a file source; the directory is absolute and without a trailing separator.
  void setFilePlace( ThemeSource &source, const QString &path )
  {
    // The path is cleaned first, e.g. "/data/a/../roads.shp" gives dir "/data" and file
    // "roads.shp".
    const QFileInfo info( QDir::cleanPath( path ) );
    source.dir = info.absolutePath();
    source.file = info.fileName();
  }

  bool hasSuffix( const QString &path, const char *suffix )
  {
    // The comparison ignores case, so "ROADS.SHP" matches ".shp".
    return QDir::cleanPath( path ).endsWith( QLatin1String( suffix ), Qt::CaseInsensitive );
  }

  //! A source text that names a file inside an archive or other virtual file system.
  bool isVirtualPath( const QVariantMap &parts )
  {
    // Either a decoded vsiPrefix or a path beginning with "/vsi" marks the source as virtual.
    return !parts.value( QStringLiteral( "vsiPrefix" ) ).toString().isEmpty()
           || parts.value( QStringLiteral( "path" ) ).toString().startsWith( QLatin1String( "/vsi" ) );
  }

  //! This computer's host name in place of a loopback host, so that the theme works on other computers.
  QString sharedHost( const QString &host )
  {
    if ( host.compare( QLatin1String( "localhost" ), Qt::CaseInsensitive ) == 0 || host == QLatin1String( "127.0.0.1" ) )
      return QHostInfo::localHostName();
    return host;
  }

  void logDatabaseSource( const QgsDataSourceUri &uri )
  {
    // The copy has its password cleared, so the logged connection text holds no password.
    QgsDataSourceUri shown( uri );
    shown.setPassword( QString() );
    qDebug() << "Definitionsabfrage:" << uri.sql();
    qDebug() << "Verbindung:" << shown.connectionInfo( false );
    // The unexpanded URI is split at spaces outside double quotes, one log line per token.
    const QStringList tokens = ProviderSourceParser::splitOutsideQuotes( shown.uri( false ), QLatin1Char( '"' ) );
    for ( const QString &token : tokens )
      qDebug() << "Token:" << token;
  }

  /**
   * \a uri with the credentials of its stored authentication configuration,
   * when the user agrees to have them written into the theme file in clear.
   */
  QgsDataSourceUri withStoredCredentials( const QgsDataSourceUri &uri )
  {
    const QString text = QStringLiteral( "Die Datenbankverbindung verwendet die gespeicherte Anmeldung „%1“.\r\n"
                                         "Benutzername und Passwort werden im Klartext in der Themendefinition gespeichert.\r\n\r\n"
                                         "Möchten Sie die Anmeldedaten übernehmen?" )
                         .arg( uri.authConfigId() );
    // Any answer but Yes drops the configuration id, so fillConnection then has only the
    // credentials written in the source text and asks for the missing ones.
    if ( UserMessage::question( nullptr, messageTitle(), text ) != QMessageBox::Yes )
    {
      QgsDataSourceUri without( uri );
      without.setAuthConfigId( QString() );
      return without;
    }
    // uri( true ) expands the authentication configuration into user name and password, and the
    // expanded text is parsed again.
    return QgsDataSourceUri( uri.uri( true ) );
  }

  //! The table of a plain table source as SQL: each identifier quoted as the source text quotes it.
  QString selectFromTable( const QString &schema, const QString &table )
  {
    // Each identifier is double-quoted, e.g. schema public and table roads give select * from
    // "public"."roads".
    QString from = QgsExpression::quotedColumnRef( table );
    if ( !schema.isEmpty() )
      from = QgsExpression::quotedColumnRef( schema ) + QLatin1Char( '.' ) + from;
    return QStringLiteral( "select * from " ) + from;
  }

  //! The connection text can carry neither: "/" ends the user, "@" the password.
  bool canBeStored( const QString &user, const QString &password )
  {
    return !user.contains( QLatin1Char( '/' ) ) && !password.contains( QLatin1Char( '@' ) );
  }

  QString shownWmsPart( const QString &key, const QString &value )
  {
    // The password is hidden and the URL loses any password in its user info; every other pair is
    // shown as it stands.
    if ( key == QLatin1String( "password" ) )
      return key + QLatin1Char( '=' ) + HIDDEN_VALUE;
    if ( key == QLatin1String( "url" ) )
      return key + QLatin1Char( '=' ) + QUrl( value ).toString( QUrl::RemovePassword );
    return key + QLatin1Char( '=' ) + value;
  }
}

ThemeSource *ProviderSourceParser::parseVectorSource( QgsVectorDataProvider *provider )
{
  // A null provider yields an empty record rather than null.
  if ( !provider )
    return new ThemeSource();
  // The source text is taken without expanding an authentication configuration; fillConnection
  // deals with that later.
  return vectorSource( provider->name(), provider->dataSourceUri( false ), provider->subsetString() );
}

ThemeSource *ProviderSourceParser::parseRasterSource( QgsRasterDataProvider *provider )
{
  if ( !provider )
    return new ThemeSource();
  return rasterSource( provider->name(), provider->dataSourceUri( false ), provider->subsetString() );
}

ThemeSource *ProviderSourceParser::vectorSource( const QString &providerKey, const QString &source, const QString &subset )
{
  // Held in a unique_ptr so that a database record whose connection cannot be completed is
  // destroyed and replaced by an empty record.
  std::unique_ptr<ThemeSource> record( readVectorSource( providerKey, source, subset ) );
  // The cast takes any record with isDatabase set to be a DatabaseSource.
  if ( record->isDatabase && !completeConnection( static_cast<DatabaseSource &>( *record ), source ) )
    return new ThemeSource();
  return record.release();
}

ThemeSource *ProviderSourceParser::readVectorSource( const QString &providerKey, const QString &source, const QString &subset )
{
  try
  {
    // Providers other than OGR, PostgreSQL and Oracle fall through to the empty record.
    if ( providerKey == ProviderKeys::Ogr )
      return ogrSource( source, subset );
    if ( providerKey == ProviderKeys::Postgres || providerKey == ProviderKeys::Oracle )
      return databaseSource( providerKey, source );
  }
  catch ( ... )
  {
    tellVectorFailure();
  }
  return new ThemeSource();
}

ThemeSource *ProviderSourceParser::rasterSource( const QString &providerKey, const QString &source, const QString &subset )
{
  try
  {
    if ( providerKey == ProviderKeys::Gdal )
      return gdalSource( source, subset );
    if ( providerKey == ProviderKeys::Wms )
      return wmsSource( source );
  }
  catch ( ... )
  {
    UserMessage::critical( nullptr, messageTitle(), QStringLiteral( "Fehler beim Lesen der Raster-Datenquelle." ) );
  }
  return new ThemeSource();
}

ThemeSource *ProviderSourceParser::ogrSource( const QString &source, const QString &subset )
{
  const QVariantMap parts = QgsProviderRegistry::instance()->decodeUri( ProviderKeys::Ogr, source );
  const QString path = parts.value( QStringLiteral( "path" ) ).toString();
  qDebug() << "Definitionsabfrage:" << subset;
  // Files inside archives or other virtual file systems are not written.
  if ( isVirtualPath( parts ) )
    return new ThemeSource();

  if ( hasSuffix( path, ".shp" ) )
  {
    auto shape = std::make_unique<ShapeSource>();
    shape->definition = subset;
    setFilePlace( *shape, path );
    return shape.release();
  }
  // Both .gdb and .mdb become geodatabase records; item name and type are set only when the source
  // names a layer.
  if ( hasSuffix( path, ".gdb" ) || hasSuffix( path, ".mdb" ) )
  {
    auto gdb = std::make_unique<GdbSource>();
    gdb->definition = subset;
    setFilePlace( *gdb, path );
    const QString layerName = parts.value( QStringLiteral( "layerName" ) ).toString();
    if ( !layerName.isEmpty() )
    {
      gdb->itemName = layerName;
      gdb->itemType = GDB_ITEM_TYPE;
    }
    return gdb.release();
  }
  // Any other file type gives an empty record.
  return new ThemeSource();
}

ThemeSource *ProviderSourceParser::databaseSource( const QString &providerKey, const QString &source )
{
  // The source is logged even when a service name then makes it unusable.
  const QgsDataSourceUri uri( source );
  logDatabaseSource( uri );
  // A service file's connection lives only on this computer.
  if ( !uri.service().isEmpty() )
    return new ThemeSource();

  auto database = std::make_unique<DatabaseSource>();
  database->dbms = ProviderKeys::dbmsOf( providerKey );
  database->definition = uri.sql();
  database->geometry = uri.geometryColumn();
  database->oidFields = uri.keyColumn();

  const QString table = uri.table();
  // A table text wrapped in parentheses is a subquery: "(select a from b)" gives sql "select a
  // from b" and no table entry.
  if ( table.startsWith( QLatin1Char( '(' ) ) && table.endsWith( QLatin1Char( ')' ) ) )
  {
    database->sql = table.mid( 1, table.size() - 2 );
  }
  else
  {
    const QString schema = uri.schema();
    // The table list holds the unquoted name, e.g. public.roads, while sql quotes each part.
    database->tables.append( schema.isEmpty() ? table : schema + QLatin1Char( '.' ) + table );
    database->sql = selectFromTable( schema, table );
  }
  return database.release();
}

bool ProviderSourceParser::completeConnection( DatabaseSource &database, const QString &source )
{
  try
  {
    // Any exception while completing the connection is reported and counts as failure.
    return fillConnection( database, source );
  }
  catch ( ... )
  {
    tellVectorFailure();
  }
  return false;
}

bool ProviderSourceParser::fillConnection( DatabaseSource &database, const QString &source )
{
  QgsDataSourceUri uri( source );
  // A stored authentication configuration is resolved first, and only when the user agrees.
  if ( !uri.authConfigId().isEmpty() )
    uri = withStoredCredentials( uri );

  QString user = uri.username();
  QString password = uri.password();
  // The prompt appears when either credential is missing; on cancel the values found so far,
  // possibly empty, are kept and the connection is still built.
  if ( user.isEmpty() || password.isEmpty() )
  {
    const CredentialPrompt::Answer answer = CredentialPrompt::ask();
    if ( answer.accepted )
    {
      user = answer.userName;
      password = answer.password;
    }
  }
  if ( !canBeStored( user, password ) )
  {
    UserMessage::critical( nullptr, messageTitle(),
                           QStringLiteral( "Die Verbindung zur Datenbank %1 kann nicht in der Themendefinition gespeichert werden: "
                                           "Ein Benutzername darf keinen „/“ und ein Passwort kein „@“ enthalten." )
                             .arg( uri.database() ) );
    return false;
  }

  // E.g. user u, password p, host localhost, port 5432 and database geo give "u/p@" followed by
  // this computer's host name and ",5432/geo".
  database.connection = user + QLatin1Char( '/' ) + password + QLatin1Char( '@' ) + sharedHost( uri.host() )
                        + QLatin1Char( ',' ) + uri.port() + QLatin1Char( '/' ) + uri.database();
  return true;
}

ThemeSource *ProviderSourceParser::gdalSource( const QString &source, const QString &subset )
{
  const QVariantMap parts = QgsProviderRegistry::instance()->decodeUri( ProviderKeys::Gdal, source );
  const QString path = parts.value( QStringLiteral( "path" ) ).toString();
  // Sub-datasets, archives and connection texts name no image file that the loader could open.
  if ( isVirtualPath( parts ) || !parts.value( QStringLiteral( "layerName" ) ).toString().isEmpty()
       || !QFileInfo::exists( path ) )
    return new ThemeSource();

  auto image = std::make_unique<ImageSource>();
  image->definition = subset;
  setFilePlace( *image, path );
  return image.release();
}

ThemeSource *ProviderSourceParser::wmsSource( const QString &source )
{
  // Read as QgsDataSourceUri::setEncodedUri() reads it, but keeping the order of the layers.
  QUrlQuery query;
  // The source text is read as a URL query of key=value pairs joined by "&".
  query.setQuery( source );
  auto wms = std::make_unique<WmsSource>();
  bool tiled = false;
  const QList<QPair<QString, QString>> items = query.queryItems();
  for ( const QPair<QString, QString> &item : items )
  {
    const QString &key = item.first;
    // Each value is percent-decoded before use and before logging.
    const QString value = QUrl::fromPercentEncoding( item.second.toUtf8() );
    qDebug() << "WMS:" << shownWmsPart( key, value );
    if ( key == QLatin1String( "crs" ) )
      wms->crs = value;
    else if ( key == QLatin1String( "format" ) )
      wms->format = value;
    else if ( key == QLatin1String( "layers" ) )
      wms->layers += QLatin1Char( ',' ) + value;
    else if ( key == QLatin1String( "url" ) )
      wms->url = value;
    else if ( ( key == QLatin1String( "type" ) && value == QLatin1String( "xyz" ) ) || key == QLatin1String( "tileMatrixSet" ) )
      tiled = true;
  }
  // Tile services (XYZ, WMTS) have no layer list that a theme could name.
  if ( tiled || wms->url.isEmpty() || wms->layers.isEmpty() )
    return new ThemeSource();
  return wms.release();
}

// Splits at spaces outside quote characters; the quotes stay in the tokens, e.g. a space inside "a
// b" does not split.
QStringList ProviderSourceParser::splitOutsideQuotes( const QString &text, QChar quote )
{
  QStringList tokens;
  if ( text.isEmpty() )
    return tokens;
  QString current;
  bool insideQuotes = false;
  for ( const QChar c : text )
  {
    if ( c == QLatin1Char( ' ' ) && !insideQuotes )
    {
      // A leading or doubled space outside quotes appends an empty token.
      tokens.append( current );
      current.clear();
      continue;
    }
    current += c;
    if ( c == quote )
      insideQuotes = !insideQuotes;
  }
  // A trailing piece is kept only when it is not empty, so a final space adds no extra token.
  if ( !current.isEmpty() )
    tokens.append( current );
  return tokens;
}
