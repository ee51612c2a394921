#ifndef ADDRESSTESTDATABASE_H
#define ADDRESSTESTDATABASE_H

#include "AddressDatabase.h"

#include <QSqlDatabase>
#include <QString>

/**
 * A database of its own in the throwaway cluster named by the KV_TEST_PG*
 * variables, with the address tables, their indexes and the test rows.
 * Dropped again when the object goes.
 */
class AddressTestDatabase
{
  public:
    //! \a withRows false: an empty database without tables.
    explicit AddressTestDatabase( bool withRows = true );
    ~AddressTestDatabase();

    AddressTestDatabase( const AddressTestDatabase & ) = delete;
    AddressTestDatabase &operator=( const AddressTestDatabase & ) = delete;

    //! True when the KV_TEST_PG* variables name a server.
    static bool configured();

    bool isValid() const { return mValid; }
    QString errorText() const { return mError; }
    QString name() const { return mName; }

    //! Connection data of the database, as the settings page would hold it.
    AddressDbSettings settings() const;

    //! Runs \a sql (one or more statements) in the database.
    bool exec( const QString &sql );

  private:
    bool execFile( const QString &path );

    QString mName;
    QString mAdminConnection;
    QString mSetupConnection;
    bool mValid = false;
    QString mError;
};

/**
 * Needs the database cluster: fails in CI when it is not configured, else
 * skips the test.
 */
#define REQUIRE_ADDRESS_DATABASE() \
  do \
  { \
    if ( !AddressTestDatabase::configured() ) \
    { \
      if ( qgetenv( "CI" ) == "true" ) \
        QFAIL( "KV_TEST_PGHOST/PORT/USER/PASSWORD fehlen" ); \
      QSKIP( "KV_TEST_PG* nicht gesetzt" ); \
    } \
  } while ( false )

#endif // ADDRESSTESTDATABASE_H
