#ifndef DATABASESOURCE_H
#define DATABASESOURCE_H

#include "ThemeSource.h"

#include <QVector>

//! A table of a PostgreSQL/PostGIS or Oracle database.
class DatabaseSource : public ThemeSource
{
  public:
    DatabaseSource() { isDatabase = true; }

    //! "Postgis" or "Oracle".
    QString dbms;
    //! User, password, host, port and database in one text; the password is never logged.
    QString connection;
    QVector<QString> tables;
    QString geometry;
    QString sql;
    //! The key column(s).
    QString oidFields;
};

#endif // DATABASESOURCE_H
