#include "AddressTestDatabase.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>

namespace
{
  QString env( const char *name )
  {
    return qEnvironmentVariable( name );
  }

  QSqlDatabase connectTo( const QString &connection, const QString &database )
  {
    QSqlDatabase db = QSqlDatabase::addDatabase( QStringLiteral( "QPSQL" ), connection );
    db.setHostName( env( "KV_TEST_PGHOST" ) );
    db.setPort( env( "KV_TEST_PGPORT" ).toInt() );
    db.setUserName( env( "KV_TEST_PGUSER" ) );
    db.setPassword( env( "KV_TEST_PGPASSWORD" ) );
    db.setDatabaseName( database );
    db.open();
    return db;
  }

  QString sourceFile( const QString &relative )
  {
    return QDir( env( "KV_TEST_SOURCE_DIR" ) ).filePath( relative );
  }
}

bool AddressTestDatabase::configured()
{
  return !env( "KV_TEST_PGHOST" ).isEmpty() && !env( "KV_TEST_PGPORT" ).isEmpty()
         && !env( "KV_TEST_PGUSER" ).isEmpty() && qEnvironmentVariableIsSet( "KV_TEST_PGPASSWORD" );
}

AddressTestDatabase::AddressTestDatabase( bool withRows )
{
  static QAtomicInt sCounter;
  mName = QStringLiteral( "kvaddr_%1_%2_%3" )
            .arg( QCoreApplication::applicationPid() )
            .arg( sCounter.fetchAndAddOrdered( 1 ) )
            .arg( QRandomGenerator::global()->bounded( 1000000 ) );
  mAdminConnection = mName + QStringLiteral( "_admin" );
  mSetupConnection = mName + QStringLiteral( "_setup" );
  if ( !configured() )
  {
    mError = QStringLiteral( "KV_TEST_PG* nicht gesetzt" );
    return;
  }

  {
    QSqlDatabase admin = connectTo( mAdminConnection, QStringLiteral( "postgres" ) );
    if ( !admin.isOpen() )
    {
      mError = admin.lastError().text();
      return;
    }
    QSqlQuery create( admin );
    if ( !create.exec( QStringLiteral( "CREATE DATABASE %1" ).arg( mName ) ) )
    {
      mError = create.lastError().text();
      return;
    }
  }
  {
    QSqlDatabase setup = connectTo( mSetupConnection, mName );
    if ( !setup.isOpen() )
    {
      mError = setup.lastError().text();
      return;
    }
  }
  if ( !withRows )
  {
    mValid = true;
    return;
  }
  mValid = execFile( sourceFile( QStringLiteral( "scripts/address-db-schema.sql" ) ) )
           && execFile( sourceFile( QStringLiteral( "tests/address/address-fixture.sql" ) ) )
           && execFile( sourceFile( QStringLiteral( "scripts/address-db-indexes.sql" ) ) );
}

AddressTestDatabase::~AddressTestDatabase()
{
  AddressDatabase::removeConnection( mName );
  if ( QSqlDatabase::contains( mSetupConnection ) )
  {
    QSqlDatabase::database( mSetupConnection, false ).close();
    QSqlDatabase::removeDatabase( mSetupConnection );
  }
  if ( QSqlDatabase::contains( mAdminConnection ) )
  {
    {
      QSqlDatabase admin = QSqlDatabase::database( mAdminConnection );
      QSqlQuery drop( admin );
      drop.exec( QStringLiteral( "DROP DATABASE IF EXISTS %1 WITH (FORCE)" ).arg( mName ) );
      admin.close();
    }
    QSqlDatabase::removeDatabase( mAdminConnection );
  }
}

AddressDbSettings AddressTestDatabase::settings() const
{
  AddressDbSettings settings;
  settings.host = env( "KV_TEST_PGHOST" );
  settings.port = env( "KV_TEST_PGPORT" );
  settings.database = mName;
  settings.user = env( "KV_TEST_PGUSER" );
  settings.password = env( "KV_TEST_PGPASSWORD" );
  return settings;
}

bool AddressTestDatabase::exec( const QString &sql )
{
  QSqlQuery query( QSqlDatabase::database( mSetupConnection ) );
  if ( !query.exec( sql ) )
  {
    mError = query.lastError().text();
    return false;
  }
  return true;
}

bool AddressTestDatabase::execFile( const QString &path )
{
  QFile file( path );
  if ( !file.open( QIODevice::ReadOnly ) )
  {
    mError = QStringLiteral( "%1: %2" ).arg( path, file.errorString() );
    return false;
  }
  return exec( QString::fromUtf8( file.readAll() ) );
}
