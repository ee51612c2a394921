/*
 * Opens or reuses the named QPSQL connection and reads the place, street and house-number lists
 * and the quick-search hits through AddressQuery. Each reader runs one statement through runQuery,
 * which logs a failure and passes its text on. It then walks every row with next(), skips rows
 * whose coordinate columns are SQL NULL, and appends one record per row. The readers take the
 * QSqlDatabase that open() returns, and AddressQuery reaches the libpq handle behind it.
 */
#include "AddressDatabase.h"

#include "AddressQuery.h"

#include <QDebug>
#include <QSqlError>
#include <QVariant>

namespace
{
  const QString sDriver = QStringLiteral( "QPSQL" );

  // Runs sql with values bound. On failure the error goes to the debug log and, when error is
  // given, into *error, so callers only need to test the returned bool.
  bool runQuery( AddressQuery &query, const QString &sql, const QVariantList &values, QString *error )
  {
    if ( query.exec( sql, values ) )
      return true;
    qDebug() << "Adressdatenbank:" << query.lastError();
    if ( error )
      *error = query.lastError();
    return false;
  }

  bool anyNull( const AddressQuery &query, std::initializer_list<int> columns )
  {
    for ( const int column : columns )
    {
      if ( query.value( column ).isNull() )
        return true;
    }
    return false;
  }

  //! Reads the extent minx, miny, maxx, maxy from the four columns from \a first on.
  template <class Record>
  void readExtent( const AddressQuery &query, int first, Record &record )
  {
    record.minx = query.value( first ).toDouble();
    record.miny = query.value( first + 1 ).toDouble();
    record.maxx = query.value( first + 2 ).toDouble();
    record.maxy = query.value( first + 3 ).toDouble();
  }
}

int AddressDatabase::portNumber( const QString &text )
{
  bool ok = false;
  // Base 10, so "017" reads as 17 and not as octal. An empty or non-numeric text falls back to the
  // default port.
  const int port = text.toInt( &ok, 10 );
  return ok ? port : 5431;
}

QString AddressDatabase::connectOptions()
{
  // The driver hands these to libpq as they stand; ";" separates them.
  return QStringLiteral( "connect_timeout=%1;options='-c statement_timeout=%2'" )
    .arg( ConnectTimeoutSeconds )
    .arg( StatementTimeoutMilliseconds );
}

QString AddressDatabase::placesSql( bool byPlz )
{
  // The order matches the labels that readOrte builds. By postcode the labels read "plz, ort", so
  // sorting by plz and then ort keeps the list in label order.
  return byPlz ? QStringLiteral( "Select ort, ort_id, plz, minx, miny, maxx, maxy from idxgebo order by plz, ort" )
         : QStringLiteral( "Select ort, ort_id, plz, minx, miny, maxx, maxy from idxgebo order by ort, plz" );
}

QString AddressDatabase::streetsSql()
{
  return QStringLiteral( "Select str_name, str_id, minx, miny, maxx, maxy from idxgebs where ort_id = ? order by str_name" );
}

QString AddressDatabase::houseNumbersSql()
{
  return QStringLiteral( "Select hnr, x, y, id from idxgebh where str_id = ? order by hnr" );
}

QSqlDatabase AddressDatabase::open( const AddressDbSettings &settings, bool *isNew )
{
  const QString name = settings.database;
  // The connection is keyed only by the database name. Settings that differ only in host or user
  // still get the existing connection, and database(name, true) reopens it if it is closed.
  if ( QSqlDatabase::contains( name ) )
  {
    if ( isNew )
      *isNew = false;
    return QSqlDatabase::database( name, true );
  }

  if ( isNew )
    *isNew = true;
  // addDatabase registers the connection before open() is tried. After a failed open it stays
  // registered, so later calls reuse these settings and only retry the open; removeConnection()
  // lets new settings take effect.
  QSqlDatabase db = QSqlDatabase::addDatabase( sDriver, name );
  db.setConnectOptions( connectOptions() );
  db.setHostName( settings.host );
  db.setPort( portNumber( settings.port ) );
  db.setDatabaseName( settings.database );
  db.setUserName( settings.user );
  db.setPassword( settings.password );
  // A failed open is only logged, and the unopened handle is still returned; callers test
  // isOpen().
  if ( !db.open() )
    qDebug() << "Adressdatenbank: keine Verbindung zu" << settings.host << db.port() << settings.database
             << settings.user << db.lastError().text();
  return db;
}

void AddressDatabase::removeConnection( const QString &name )
{
  if ( QSqlDatabase::contains( name ) )
    QSqlDatabase::removeDatabase( name );
}

int AddressDatabase::sourceEpsg( const QSqlDatabase &db, bool *ok )
{
  AddressQuery query( db );
  // The error text is dropped (nullptr), so callers learn of failure only through ok. A table
  // without rows gives 0 with ok true.
  const bool ran = runQuery( query, QStringLiteral( "select st_srid(geo) as epsg from aenderungen limit 1" ), {}, nullptr );
  if ( ok )
    *ok = ran;
  if ( ran && query.next() )
    return query.value( 0 ).toInt();
  return 0;
}

bool AddressDatabase::readOrte( const QSqlDatabase &db, bool byPlz, QList<Ort> &orte, QString *error )
{
  AddressQuery query( db );
  if ( !runQuery( query, placesSql( byPlz ), {}, error ) )
    return false;
  while ( query.next() )
  {
    // Columns 3 to 6 are minx, miny, maxx and maxy. A row missing any of them is left out rather
    // than given a box of zeros.
    if ( anyNull( query, { 3, 4, 5, 6 } ) )
      continue;
    const QString ort = query.value( 0 ).toString();
    // By postcode the label becomes plz, ", ", ort; a row with plz "12345" and ort "A" shows as
    // "12345, A".
    Ort record( byPlz ? query.value( 2 ).toString() + QStringLiteral( ", " ) + ort : ort );
    record.id = query.value( 1 ).toLongLong();
    readExtent( query, 3, record );
    orte << record;
  }
  return true;
}

bool AddressDatabase::readStrassen( const QSqlDatabase &db, qint64 placeId, QList<StrasseZEV> &strassen, QString *error )
{
  AddressQuery query( db );
  if ( !runQuery( query, streetsSql(), { QVariant( placeId ) }, error ) )
    return false;
  while ( query.next() )
  {
    if ( anyNull( query, { 2, 3, 4, 5 } ) )
      continue;
    StrasseZEV record( query.value( 0 ).toString() );
    // The street id stays text and is what readHausnummern binds as its streetId.
    record.id = query.value( 1 ).toString();
    readExtent( query, 2, record );
    strassen << record;
  }
  return true;
}

bool AddressDatabase::readHausnummern( const QSqlDatabase &db, const QString &streetId, QList<HausNr> &hausnummern,
                                       QString *error )
{
  AddressQuery query( db );
  if ( !runQuery( query, houseNumbersSql(), { QVariant( streetId ) }, error ) )
    return false;
  while ( query.next() )
  {
    // Only x and y are required; the id in column 3 may be null and still yields a key.
    if ( anyNull( query, { 1, 2 } ) )
      continue;
    HausNr record( query.value( 0 ).toString() );
    record.x = query.value( 1 ).toDouble();
    record.y = query.value( 2 ).toDouble();
    record.key = houseNumberKey( query.value( 3 ).toString() );
    hausnummern << record;
  }
  return true;
}

QString AddressDatabase::houseNumberKey( const QString &id )
{
  // leftJustified pads on the right without truncating. The id "123" becomes "123000000000", so
  // the key is "DEST123000000000"; an id of 14 characters is kept whole.
  return QStringLiteral( "DEST" ) + id.leftJustified( 12, QLatin1Char( '0' ) );
}

bool AddressDatabase::quickSearch( const QSqlDatabase &db, const QuickSearchStatement &statement,
                                   QList<QuickSearchHit> &hits, bool *truncated, QString *error )
{
  if ( truncated )
    *truncated = false;
  AddressQuery query( db );
  if ( !runQuery( query, statement.sql, statement.values, error ) )
    return false;
  while ( query.next() )
  {
    // The limit is checked before a row is read, so truncated turns true only when a row beyond
    // MaxHits exists. Exactly MaxHits rows leave it false.
    if ( hits.size() == QuickSearch::MaxHits )
    {
      if ( truncated )
        *truncated = true;
      break;
    }
    QuickSearchHit hit;
    // Columns 0 to 11 are read by position, so statement.sql must select them in this order.
    hit.adrId = query.value( 0 ).toString();
    hit.strasse = query.value( 1 ).toString();
    hit.hausnr = query.value( 2 ).toString();
    hit.zusatz = query.value( 3 ).toString();
    hit.plz = query.value( 4 ).toString();
    hit.ort = query.value( 5 ).toString();
    hit.ortZusatz = query.value( 6 ).toString();
    hit.ortsteil = query.value( 7 ).toString();
    hit.rw = query.value( 8 ).toDouble();
    hit.hw = query.value( 9 ).toDouble();
    hit.epsg = query.value( 10 ).toInt();
    hit.wkt = query.value( 11 ).toString();
    hits << hit;
  }
  return true;
}
