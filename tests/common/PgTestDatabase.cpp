/*
 * Gives each test a PostgreSQL database of its own on the server that the KV_TEST_PG* variables
 * name. Creating and dropping the database go through short-lived connections to the maintenance
 * database "postgres". A named Qt SQL connection to the new database serves execute() and the
 * script methods. Errors are kept in mError, and isValid() turns true only once the database is
 * open and, when asked for, PostGIS is installed.
 */
#include "PgTestDatabase.h"

#include <QDebug>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace
{
  QSqlDatabase openDatabase( const QString &connectionName, const QString &database )
  {
    QSqlDatabase db = QSqlDatabase::addDatabase( QStringLiteral( "QPSQL" ), connectionName );
    db.setHostName( PgTestDatabase::host() );
    db.setPort( PgTestDatabase::port().toInt() );
    db.setUserName( PgTestDatabase::user() );
    db.setPassword( PgTestDatabase::password() );
    db.setDatabaseName( database );
    db.open();
    return db;
  }

  //! Runs one statement on a short-lived connection to the maintenance database.
  QString runOnMaintenance( const QString &statement )
  {
    const QString connectionName = QUuid::createUuid().toString();
    QString error;
    {
      // The handle lives in its own scope so that it is gone before removeDatabase(), which
      // expects no handle of the connection to remain.
      QSqlDatabase db = openDatabase( connectionName, QStringLiteral( "postgres" ) );
      if ( !db.isOpen() )
        error = db.lastError().text();
      else
      {
        QSqlQuery query( db );
        if ( !query.exec( statement ) )
          error = query.lastError().text();
      }
      db.close();
    }
    QSqlDatabase::removeDatabase( connectionName );
    // Empty on success, else the error text of the connection or of the statement.
    return error;
  }
}

bool PgTestDatabase::configured()
{
  // The password needs only to be set, so an empty one counts; host, port and user must be
  // non-empty.
  return !host().isEmpty() && !port().isEmpty() && !user().isEmpty()
         && qEnvironmentVariableIsSet( "KV_TEST_PGPASSWORD" );
}

bool PgTestDatabase::inCi()
{
  return qEnvironmentVariable( "CI" ) == QLatin1String( "true" );
}

PgTestDatabase::PgTestDatabase( const QString &namePrefix, bool withPostgis )
{
  if ( !configured() )
  {
    mError = QStringLiteral( "KV_TEST_PG* nicht gesetzt" );
    return;
  }
  // The prefix plus the first 16 of the UUID's 32 hex digits.
  mName = namePrefix + QUuid::createUuid().toString( QUuid::Id128 ).left( 16 );
  mError = runOnMaintenance( QStringLiteral( "CREATE DATABASE %1" ).arg( mName ) );
  if ( !mError.isEmpty() )
  {
    // Cleared so that the destructor does not try to drop a database that was never made.
    mName.clear();
    return;
  }

  mConnectionName = QUuid::createUuid().toString();
  QSqlDatabase db = openDatabase( mConnectionName, mName );
  if ( !db.isOpen() )
  {
    mError = db.lastError().text();
    return;
  }
  // Without PostGIS a successful open is enough; with it, a failed CREATE EXTENSION leaves the
  // object invalid with error() set.
  mValid = !withPostgis || execute( QStringLiteral( "CREATE EXTENSION postgis" ) );
}

PgTestDatabase::~PgTestDatabase()
{
  if ( !mConnectionName.isEmpty() )
  {
    QSqlDatabase::database( mConnectionName, false ).close();
    QSqlDatabase::removeDatabase( mConnectionName );
  }
  if ( !mName.isEmpty() )
  {
    // QGIS and the code under test keep their own connections open: force them out.
    const QString error = runOnMaintenance( QStringLiteral( "DROP DATABASE IF EXISTS %1 WITH (FORCE)" ).arg( mName ) );
    if ( !error.isEmpty() )
      qWarning() << "DROP DATABASE" << mName << error;
  }
}

bool PgTestDatabase::execute( const QString &statements )
{
  QSqlQuery query( QSqlDatabase::database( mConnectionName, false ) );
  // Split only where a semicolon is followed by a newline; the first failing statement stops the
  // loop, and the statements before it stay applied.
  for ( const QString &statement : statements.split( QStringLiteral( ";\n" ), Qt::SkipEmptyParts ) )
  {
    if ( statement.trimmed().isEmpty() )
      continue;
    if ( !query.exec( statement ) )
    {
      mError = query.lastError().text();
      return false;
    }
  }
  return true;
}

bool PgTestDatabase::executeScript( const QString &sql )
{
  QSqlQuery query( QSqlDatabase::database( mConnectionName, false ) );
  // The whole text goes to one exec() without splitting, so a semicolon at a line end inside a
  // function body does not cut it.
  if ( !query.exec( sql ) )
  {
    mError = query.lastError().text();
    return false;
  }
  return true;
}

bool PgTestDatabase::executeScriptFile( const QString &path )
{
  QFile file( path );
  if ( !file.open( QIODevice::ReadOnly ) )
  {
    mError = QStringLiteral( "%1: %2" ).arg( path, file.errorString() );
    return false;
  }
  return executeScript( QString::fromUtf8( file.readAll() ) );
}

QString PgTestDatabase::host() { return qEnvironmentVariable( "KV_TEST_PGHOST" ); }
QString PgTestDatabase::port() { return qEnvironmentVariable( "KV_TEST_PGPORT" ); }
QString PgTestDatabase::user() { return qEnvironmentVariable( "KV_TEST_PGUSER" ); }
QString PgTestDatabase::password() { return qEnvironmentVariable( "KV_TEST_PGPASSWORD" ); }

QString PgTestDatabase::connectionText() const
{
  // With user u, password p, host h, port 5432 and database d this gives "u/p@h,5432/d".
  return QStringLiteral( "%1/%2@%3,%4/%5" ).arg( user(), password(), host(), port(), mName );
}
