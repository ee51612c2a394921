/*
 * Runs one statement through the libpq handle that the QPSQL driver exposes. It turns "?" into $n,
 * sends the values as text parameters and keeps the whole result, so next() and value() can walk
 * it. The result is owned by a unique_ptr that frees it with PQclear, and each exec() drops the
 * previous result first.
 */
#include "AddressQuery.h"

#include <QSqlDriver>
#include <QVector>

#include <libpq-fe.h>

namespace
{
  //! The libpq connection behind \a db; null when it is not an open "QPSQL" connection.
  PGconn *libpqConnection( const QSqlDatabase &db )
  {
    if ( !db.isOpen() || !db.driver() )
      return nullptr;
    const QVariant handle = db.driver()->handle();
    // Checking the handle's type name makes any other driver yield null instead of a wrong cast.
    if ( !handle.isValid() || qstrcmp( handle.typeName(), "PGconn*" ) != 0 )
      return nullptr;
    return *static_cast<PGconn *const *>( handle.constData() );
  }
}

void AddressQuery::ResultDeleter::operator()( pg_result *result ) const
{
  PQclear( result );
}

AddressQuery::AddressQuery( const QSqlDatabase &db )
  : mConnection( libpqConnection( db ) )
{
}

AddressQuery::~AddressQuery() = default;

QByteArray AddressQuery::numberedPlaceholders( const QString &sql )
{
  const QByteArray text = sql.toUtf8();
  QByteArray result;
  result.reserve( text.size() + 16 );
  int number = 0;
  for ( const char c : text )
  {
    // Placeholders are numbered in order of appearance: "a = ? and b = ?" becomes "a = $1 and b =
    // $2".
    if ( c == '?' )
      result += '$' + QByteArray::number( ++number );
    else
      result += c;
  }
  return result;
}

bool AddressQuery::exec( const QString &sql, const QVariantList &values )
{
  mResult.reset();
  mRow = -1;
  mError.clear();
  if ( !mConnection )
  {
    mError = QStringLiteral( "keine offene Verbindung" );
    return false;
  }

  // The texts must outlive PQexecParams; the driver set the client encoding to UTF-8.
  QVector<QByteArray> texts;
  QVector<const char *> parameters;
  texts.reserve( values.size() );
  parameters.reserve( values.size() );
  for ( const QVariant &value : values )
  {
    if ( value.isNull() )
    {
      parameters << nullptr;
      continue;
    }
    texts << value.toString().toUtf8();
    parameters << texts.last().constData();
  }

  const QByteArray statement = numberedPlaceholders( sql );
  // Null parameter types let the server infer them, and the final 0 asks for text results, which
  // value() reads as UTF-8.
  mResult.reset( PQexecParams( mConnection, statement.constData(), parameters.size(), nullptr, parameters.constData(),
                               nullptr, nullptr, 0 ) );
  // A null result, as when memory or the connection is lost, counts as a fatal error, and the
  // message then comes from the connection.
  const ExecStatusType status = mResult ? PQresultStatus( mResult.get() ) : PGRES_FATAL_ERROR;
  if ( status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK )
    return true;

  mError = QString::fromUtf8( mResult ? PQresultErrorMessage( mResult.get() ) : PQerrorMessage( mConnection ) ).trimmed();
  mResult.reset();
  return false;
}

bool AddressQuery::next()
{
  // mRow starts at -1, so the first next() moves to row 0. With no rows it returns false at once.
  if ( !mResult || mRow + 1 >= PQntuples( mResult.get() ) )
    return false;
  ++mRow;
  return true;
}

QVariant AddressQuery::value( int column ) const
{
  if ( !mResult || mRow < 0 || column < 0 || column >= PQnfields( mResult.get() ) )
    return QVariant();
  if ( PQgetisnull( mResult.get(), mRow, column ) )
    return QVariant();
  return QString::fromUtf8( PQgetvalue( mResult.get(), mRow, column ), PQgetlength( mResult.get(), mRow, column ) );
}

int AddressQuery::size() const
{
  // Gives -1 before any exec() and after a failed one, because a failure resets mResult.
  return mResult ? PQntuples( mResult.get() ) : -1;
}
