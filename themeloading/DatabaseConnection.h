#ifndef DATABASECONNECTION_H
#define DATABASECONNECTION_H

#include <QString>

/**
 * The parts of a theme file's connection text
 * user "/" password "@" host [ "," port ] "/" database.
 */
class DatabaseConnection
{
  public:
    QString user;
    //! In clear, as the theme file holds it; never logged.
    QString password;
    QString host;
    QString port;
    QString database;

    //! Default ports when the connection text names none.
    static const QString POSTGRES_PORT;
    static const QString ORACLE_PORT;

    /**
     * Splits \a connection. The password ends at the last "@" before the
     * host, so it may itself contain "/" and "@". A host equal to this
     * computer's name (in any letter case) becomes "localhost".
     */
    static DatabaseConnection parse( const QString &connection, const QString &defaultPort );
};

#endif // DATABASECONNECTION_H
