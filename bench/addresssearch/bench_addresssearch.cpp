// Times quick searches through the address search's query path against the
// same statements run by psql on the same database.
//
//   bench_addresssearch --database NAME [--searches N] [--seed S]
//
// The connection comes from KV_TEST_PGHOST, KV_TEST_PGPORT, KV_TEST_PGUSER
// and KV_TEST_PGPASSWORD.

#include "AddressDatabase.h"
#include "QuickSearch.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

#include <algorithm>

namespace
{
  struct Search
  {
    QString kind;
    QString text;
    QuickSearchStatement statement;
    double ourMs = 0.0;
    double psqlMs = 0.0;
    int rows = 0;
  };

  QTextStream &out()
  {
    static QTextStream stream( stdout );
    return stream;
  }

  //! The statement with its values written in as literals, for psql.
  QString literalStatement( const QuickSearchStatement &statement )
  {
    QString sql;
    int value = 0;
    for ( const QChar c : statement.sql )
    {
      if ( c == QLatin1Char( '?' ) && value < statement.values.size() )
      {
        QString text = statement.values.at( value++ ).toString();
        text.replace( QLatin1Char( '\'' ), QStringLiteral( "''" ) );
        sql += QLatin1Char( '\'' ) + text + QLatin1Char( '\'' );
      }
      else
      {
        sql += c;
      }
    }
    return sql;
  }

  QStringList column( const QSqlDatabase &db, const QString &sql )
  {
    QStringList values;
    QSqlQuery query( db );
    if ( !query.exec( sql ) )
      out() << "Abfrage fehlgeschlagen: " << query.lastError().text() << Qt::endl;
    while ( query.next() )
      values << query.value( 0 ).toString();
    return values;
  }

  double percentile( QList<double> values, double p )
  {
    if ( values.isEmpty() )
      return 0.0;
    std::sort( values.begin(), values.end() );
    const int index = std::min<int>( values.size() - 1, static_cast<int>( p * ( values.size() - 1 ) + 0.5 ) );
    return values.at( index );
  }

  //! Runs \a searches through psql in one session; false when psql fails.
  bool timeWithPsql( QList<Search> &searches, const QString &database, bool record )
  {
    QString script = QStringLiteral( "\\timing on\n\\o /dev/null\n" );
    for ( const Search &search : searches )
      script += literalStatement( search.statement ) + QStringLiteral( ";\n" );

    QProcess psql;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert( QStringLiteral( "PGPASSWORD" ), qEnvironmentVariable( "KV_TEST_PGPASSWORD" ) );
    psql.setProcessEnvironment( environment );
    psql.start( QStringLiteral( "psql" ),
                { QStringLiteral( "-X" ), QStringLiteral( "-q" ), QStringLiteral( "-v" ), QStringLiteral( "ON_ERROR_STOP=1" ),
                  QStringLiteral( "-h" ), qEnvironmentVariable( "KV_TEST_PGHOST" ), QStringLiteral( "-p" ),
                  qEnvironmentVariable( "KV_TEST_PGPORT" ), QStringLiteral( "-U" ), qEnvironmentVariable( "KV_TEST_PGUSER" ),
                  QStringLiteral( "-d" ), database } );
    if ( !psql.waitForStarted() )
      return false;
    psql.write( script.toUtf8() );
    psql.closeWriteChannel();
    psql.waitForFinished( -1 );
    if ( psql.exitCode() != 0 )
    {
      out() << "psql: " << QString::fromUtf8( psql.readAllStandardError() ) << Qt::endl;
      return false;
    }
    static const QRegularExpression sTime( QStringLiteral( "^Time: ([0-9.]+) ms" ), QRegularExpression::MultilineOption );
    QRegularExpressionMatchIterator it = sTime.globalMatch( QString::fromUtf8( psql.readAllStandardOutput() ) );
    int index = 0;
    while ( it.hasNext() && index < searches.size() )
    {
      const double ms = it.next().captured( 1 ).toDouble();
      if ( record )
        searches[index].psqlMs = ms;
      ++index;
    }
    return index == searches.size();
  }

  void timeOurPath( QList<Search> &searches, const QSqlDatabase &db, bool record )
  {
    for ( Search &search : searches )
    {
      QElapsedTimer timer;
      timer.start();
      // What the dock does per search, from the typed text to the rows read.
      const QuickSearchStatement statement = QuickSearch::statement( QuickSearch::tokenize( QuickSearch::normalize( search.text ) ) );
      QList<QuickSearchHit> hits;
      bool truncated = false;
      if ( !AddressDatabase::quickSearch( db, statement, hits, &truncated ) )
        out() << "Suche fehlgeschlagen: " << search.text << Qt::endl;
      const double ms = timer.nsecsElapsed() / 1.0e6;
      if ( record )
      {
        search.ourMs = ms;
        search.rows = hits.size();
      }
    }
  }
}

int main( int argc, char **argv )
{
  QCoreApplication app( argc, argv );
  QCommandLineParser parser;
  parser.addHelpOption();
  parser.addOption( { QStringLiteral( "database" ), QStringLiteral( "Name der Adressdatenbank" ), QStringLiteral( "name" ) } );
  parser.addOption( { QStringLiteral( "searches" ), QStringLiteral( "Suchen je Art (200)" ), QStringLiteral( "n" ), QStringLiteral( "200" ) } );
  parser.addOption( { QStringLiteral( "seed" ), QStringLiteral( "Startwert der Auswahl (1)" ), QStringLiteral( "s" ), QStringLiteral( "1" ) } );
  parser.process( app );

  AddressDbSettings settings;
  settings.host = qEnvironmentVariable( "KV_TEST_PGHOST" );
  settings.port = qEnvironmentVariable( "KV_TEST_PGPORT" );
  settings.user = qEnvironmentVariable( "KV_TEST_PGUSER" );
  settings.password = qEnvironmentVariable( "KV_TEST_PGPASSWORD" );
  settings.database = parser.value( QStringLiteral( "database" ) );
  if ( settings.host.isEmpty() || settings.database.isEmpty() )
  {
    out() << "KV_TEST_PG* und --database sind nötig" << Qt::endl;
    return 2;
  }
  const int perKind = parser.value( QStringLiteral( "searches" ) ).toInt();
  QRandomGenerator random( parser.value( QStringLiteral( "seed" ) ).toUInt() );

  QSqlDatabase db = AddressDatabase::open( settings );
  if ( !db.isOpen() )
  {
    out() << "Keine Verbindung: " << db.lastError().text() << Qt::endl;
    return 1;
  }
  const QString houses = column( db, QStringLiteral( "select count(*) from aenderungen" ) ).value( 0 );

  // Searches as users type them: a street with a house number, a postcode
  // with a house number, a place name.
  const QStringList streets = column( db, QStringLiteral( "select strasse || ' ' || hausnr from aenderungen tablesample system (1) limit 20000" ) );
  const QStringList postcodes = column( db, QStringLiteral( "select plz || ' ' || hausnr from aenderungen tablesample system (1) limit 20000" ) );
  const QStringList places = column( db, QStringLiteral( "select ort from idxgebo" ) );
  if ( streets.isEmpty() || postcodes.isEmpty() || places.isEmpty() )
  {
    out() << "Die Datenbank ist leer" << Qt::endl;
    return 1;
  }
  QList<Search> searches;
  const QList<QPair<QString, QStringList>> kinds { { QStringLiteral( "Straße + Hausnr." ), streets },
                                                  { QStringLiteral( "PLZ + Hausnr." ), postcodes },
                                                  { QStringLiteral( "Ort" ), places } };
  for ( int i = 0; i < perKind; ++i )
  {
    for ( const auto &kind : kinds )
    {
      Search search;
      search.kind = kind.first;
      search.text = kind.second.at( random.bounded( kind.second.size() ) );
      search.statement = QuickSearch::statement( QuickSearch::tokenize( QuickSearch::normalize( search.text ) ) );
      searches << search;
    }
  }

  // One unmeasured round each to warm the caches, then the measured rounds.
  if ( !timeWithPsql( searches, settings.database, false ) )
    return 1;
  timeOurPath( searches, db, false );
  timeOurPath( searches, db, true );
  if ( !timeWithPsql( searches, settings.database, true ) )
    return 1;

  QElapsedTimer connectTimer;
  QList<double> connectMs;
  for ( int i = 0; i < 20; ++i )
  {
    db.close();
    connectTimer.start();
    db.open();
    connectMs << connectTimer.nsecsElapsed() / 1.0e6;
  }

  out() << "Adressen: " << houses << ", Suchen je Art: " << perKind << Qt::endl;
  out() << QStringLiteral( "%1 %2 %3 %4 %5 %6 %7 %8" )
             .arg( QStringLiteral( "Art" ), -18 )
             .arg( QStringLiteral( "Zeilen" ), 7 )
             .arg( QStringLiteral( "wir med" ), 9 )
             .arg( QStringLiteral( "wir p95" ), 9 )
             .arg( QStringLiteral( "psql med" ), 9 )
             .arg( QStringLiteral( "psql p95" ), 9 )
             .arg( QStringLiteral( "x med" ), 6 )
             .arg( QStringLiteral( "x p95" ), 6 )
         << Qt::endl;
  bool withinTarget = true;
  for ( const auto &kind : kinds )
  {
    QList<double> ours;
    QList<double> theirs;
    double rows = 0;
    for ( const Search &search : searches )
    {
      if ( search.kind != kind.first )
        continue;
      ours << search.ourMs;
      theirs << search.psqlMs;
      rows += search.rows;
    }
    const double ourMedian = percentile( ours, 0.5 );
    const double ourP95 = percentile( ours, 0.95 );
    const double psqlMedian = percentile( theirs, 0.5 );
    const double psqlP95 = percentile( theirs, 0.95 );
    const double ratioMedian = psqlMedian > 0 ? ourMedian / psqlMedian : 0;
    const double ratioP95 = psqlP95 > 0 ? ourP95 / psqlP95 : 0;
    withinTarget = withinTarget && ourP95 < 50.0 && ratioP95 <= 1.2;
    out() << QStringLiteral( "%1 %2 %3 %4 %5 %6 %7 %8" )
               .arg( kind.first, -18 )
               .arg( rows / ours.size(), 7, 'f', 1 )
               .arg( ourMedian, 9, 'f', 2 )
               .arg( ourP95, 9, 'f', 2 )
               .arg( psqlMedian, 9, 'f', 2 )
               .arg( psqlP95, 9, 'f', 2 )
               .arg( ratioMedian, 6, 'f', 2 )
               .arg( ratioP95, 6, 'f', 2 )
           << Qt::endl;
  }
  out() << QStringLiteral( "Verbindungsaufbau (nicht in den Suchzeiten): Median %1 ms" )
             .arg( percentile( connectMs, 0.5 ), 0, 'f', 2 )
         << Qt::endl;
  out() << ( withinTarget ? QStringLiteral( "Ziel erreicht (p95 < 50 ms, höchstens 1,2 x psql)" )
                          : QStringLiteral( "Ziel verfehlt (p95 < 50 ms, höchstens 1,2 x psql)" ) )
        << Qt::endl;
  return 0;
}
