/*
 * Makes a PostgreSQL test database and, on request, fills it by running the schema, fixture and
 * index scripts from the source tree, in that order. Script paths are resolved against the
 * directory in KV_TEST_SOURCE_DIR. settings() gives connection data that combine the cluster's
 * host, port, user and password with this database's name.
 */
#include "AddressTestDatabase.h"

#include <QDir>

namespace
{
  QString sourceFile( const QString &relative )
  {
    // An unset variable gives an empty directory path, so the script path is then taken relative
    // to the working directory.
    return QDir( qEnvironmentVariable( "KV_TEST_SOURCE_DIR" ) ).filePath( relative );
  }
}

AddressTestDatabase::AddressTestDatabase( bool withRows )
  : mDatabase( QStringLiteral( "kvaddr_" ), false )
{
  // A database that could not be made, or a request without rows, ends here; mValid then says only
  // whether the database itself exists.
  if ( !mDatabase.isValid() || !withRows )
  {
    mValid = mDatabase.isValid();
    return;
  }
  // The && chain stops at the first failing script, so indexes are built only on a loaded schema
  // with rows, and mValid is false if any step failed.
  mValid = mDatabase.executeScriptFile( sourceFile( QStringLiteral( "scripts/address-db-schema.sql" ) ) )
           && mDatabase.executeScriptFile( sourceFile( QStringLiteral( "tests/address/address-fixture.sql" ) ) )
           && mDatabase.executeScriptFile( sourceFile( QStringLiteral( "scripts/address-db-indexes.sql" ) ) );
}

AddressTestDatabase::~AddressTestDatabase()
{
  // The address search's own connection goes before the database is dropped.
  AddressDatabase::removeConnection( mDatabase.name() );
}

AddressDbSettings AddressTestDatabase::settings() const
{
  AddressDbSettings settings;
  // Only the database name belongs to this object; everything else is the shared cluster's.
  settings.host = PgTestDatabase::host();
  settings.port = PgTestDatabase::port();
  settings.database = mDatabase.name();
  settings.user = PgTestDatabase::user();
  settings.password = PgTestDatabase::password();
  return settings;
}

bool AddressTestDatabase::exec( const QString &sql )
{
  return mDatabase.executeScript( sql );
}
