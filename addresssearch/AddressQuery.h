#ifndef ADDRESSQUERY_H
#define ADDRESSQUERY_H

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>

struct pg_conn;
struct pg_result;

/**
 * One statement of the address search on an open "QPSQL" connection, sent
 * through the connection's libpq handle in a single round trip with its
 * values bound as parameters. The driver's own prepared queries cost three
 * round trips (PREPARE, EXECUTE, DEALLOCATE), and the address search opens a
 * connection for every search, so nothing can be prepared once and reused.
 *
 * All rows are read before exec() returns; next() and value() then walk them
 * as a forward-only QSqlQuery would.
 */
class AddressQuery
{
  public:
    explicit AddressQuery( const QSqlDatabase &db );
    ~AddressQuery();

    AddressQuery( const AddressQuery & ) = delete;
    AddressQuery &operator=( const AddressQuery & ) = delete;

    /**
     * Runs \a sql, in which each "?" stands for the next of \a values (sent
     * as text, a null QVariant as SQL NULL). False when the connection is not
     * open or the statement fails; lastError() then tells why.
     */
    bool exec( const QString &sql, const QVariantList &values = QVariantList() );

    //! Moves to the next row; false after the last.
    bool next();

    /**
     * The value of \a column in the current row as text (as the driver would
     * read it, convert with toDouble(), toLongLong(), ...); a null QVariant
     * for SQL NULL.
     */
    QVariant value( int column ) const;

    int size() const;
    QString lastError() const { return mError; }

    /**
     * \a sql with its "?" numbered as libpq wants them ($1, $2, ...). Our
     * statements are fixed texts, so a "?" is always a placeholder.
     */
    static QByteArray numberedPlaceholders( const QString &sql );

  private:
    struct ResultDeleter
    {
      void operator()( pg_result *result ) const;
    };

    pg_conn *mConnection = nullptr;
    std::unique_ptr<pg_result, ResultDeleter> mResult;
    int mRow = -1;
    QString mError;
};

#endif // ADDRESSQUERY_H
