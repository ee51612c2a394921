#ifndef PGTESTDATABASE_H
#define PGTESTDATABASE_H

#include <QString>

/**
 * A database of its own on the throwaway cluster named by the KV_TEST_PG*
 * variables; dropped, with its open connections, when the object dies.
 */
class PgTestDatabase
{
  public:
    /**
     * Creates a database whose name starts with \a namePrefix; with
     * \a withPostgis the PostGIS extension is installed in it.
     */
    explicit PgTestDatabase( const QString &namePrefix = QStringLiteral( "kvloader_" ), bool withPostgis = true );
    ~PgTestDatabase();

    PgTestDatabase( const PgTestDatabase & ) = delete;
    PgTestDatabase &operator=( const PgTestDatabase & ) = delete;

    //! The KV_TEST_PG* variables name a server.
    static bool configured();

    //! True in CI, where a missing database is a failure and not a skip.
    static bool inCi();

    bool isValid() const { return mValid; }
    QString error() const { return mError; }
    QString name() const { return mName; }

    //! Runs statements separated by ";\n" one by one; false with error() set on failure.
    bool execute( const QString &statements );

    //! Runs \a sql (one or more statements) as one script; false with error() set on failure.
    bool executeScript( const QString &sql );

    //! Runs the script in the file at \a path.
    bool executeScriptFile( const QString &path );

    //! The theme file's connection text: user/password@host,port/database.
    QString connectionText() const;

    static QString host();
    static QString port();
    static QString user();
    static QString password();

  private:
    QString mName;
    QString mConnectionName;
    QString mError;
    bool mValid = false;
};

/**
 * Needs the database cluster: fails in CI when it is not configured, else
 * skips the test.
 */
#define REQUIRE_PG_TEST_DATABASE() \
  do \
  { \
    if ( !PgTestDatabase::configured() ) \
    { \
      if ( PgTestDatabase::inCi() ) \
        QFAIL( "KV_TEST_PGHOST/PORT/USER/PASSWORD fehlen" ); \
      QSKIP( "KV_TEST_PG* nicht gesetzt" ); \
    } \
  } while ( false )

#endif // PGTESTDATABASE_H
