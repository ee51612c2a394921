#ifndef ADDRESSDATABASE_H
#define ADDRESSDATABASE_H

#include "HausNr.h"
#include "Ort.h"
#include "QuickSearch.h"
#include "StrasseZEV.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

//! The connection data of the settings page.
struct AddressDbSettings
{
  QString host;
  //! As typed; see AddressDatabase::portNumber().
  QString port;
  //! Also the name of the connection.
  QString database;
  QString user;
  QString password;
};

/**
 * The address database back end ("QPSQL"): the connection, named after the
 * database and shared by every dock of the process, and the queries of the
 * extended and the quick search. Every query reads its rows completely
 * before it returns, so that filling one list may start the next query.
 * Every value reaches the database as a bound parameter.
 */
class AddressDatabase
{
  public:
    static constexpr int ConnectTimeoutSeconds = 5;
    static constexpr int StatementTimeoutMilliseconds = 5000;

    //! The connect options of every connection: connect and statement timeouts.
    static QString connectOptions();

    //! The statements of the three lists; "?" marks the bound place or street id.
    static QString placesSql( bool byPlz );
    static QString streetsSql();
    static QString houseNumbersSql();

    //! The port text as a decimal number; 5431 when it is not one.
    static int portNumber( const QString &text );

    /**
     * The connection named \a settings.database, opened if it is closed.
     * An existing connection of that name is reused as it was made, whatever
     * the other settings say; else a new one is made from \a settings.
     * \a isNew tells which happened. Check isOpen() on the result.
     */
    static QSqlDatabase open( const AddressDbSettings &settings, bool *isNew = nullptr );

    //! Forgets the connection \a name, so that the next open() makes it afresh.
    static void removeConnection( const QString &name );

    /**
     * The SRID of "aenderungen"."geo"; 0 when the table has no row.
     * \a ok is false when the query does not run.
     */
    static int sourceEpsg( const QSqlDatabase &db, bool *ok = nullptr );

    //! The places, by name or by postcode; rows without a complete box are skipped.
    static bool readOrte( const QSqlDatabase &db, bool byPlz, QList<Ort> &orte, QString *error = nullptr );

    //! The streets of the place \a placeId, by name; rows without a complete box are skipped.
    static bool readStrassen( const QSqlDatabase &db, qint64 placeId, QList<StrasseZEV> &strassen,
                              QString *error = nullptr );

    //! The house numbers of the street \a streetId; rows without x or y are skipped.
    static bool readHausnummern( const QSqlDatabase &db, const QString &streetId, QList<HausNr> &hausnummern,
                                 QString *error = nullptr );

    //! "DEST" and \a id padded on the right with "0" to 12 characters (a longer id stays whole).
    static QString houseNumberKey( const QString &id );

    /**
     * Runs the quick search \a statement; at most QuickSearch::MaxHits rows,
     * \a truncated tells whether there were more.
     */
    static bool quickSearch( const QSqlDatabase &db, const QuickSearchStatement &statement,
                             QList<QuickSearchHit> &hits, bool *truncated, QString *error = nullptr );
};

#endif // ADDRESSDATABASE_H
