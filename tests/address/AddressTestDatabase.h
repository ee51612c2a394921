#ifndef ADDRESSTESTDATABASE_H
#define ADDRESSTESTDATABASE_H

#include "AddressDatabase.h"
#include "PgTestDatabase.h"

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

    bool isValid() const { return mValid; }
    QString errorText() const { return mDatabase.error(); }
    QString name() const { return mDatabase.name(); }

    //! Connection data of the database, as the settings page would hold it.
    AddressDbSettings settings() const;

    //! Runs \a sql (one or more statements) in the database.
    bool exec( const QString &sql );

  private:
    PgTestDatabase mDatabase;
    bool mValid = false;
};

#endif // ADDRESSTESTDATABASE_H
