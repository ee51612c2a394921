// What the user of the address search waits for, connection included: the
// dock is driven offscreen (a click on "Suche nach", the search tab opened,
// a place or a street chosen) and each action is timed from the click until
// its buttons or lists are there. The floor is what psql or "pgbench -C"
// pays for the same work: a new libpq connection with the same credentials,
// method and options, the same statements with the same values bound, all
// rows read, the connection closed.
//
// The sample is fixed by the seed (addresses drawn with a repeatable table
// sample, choices drawn with a seeded generator), and every sample is timed
// by both sides, in alternating order, so that a busy machine shifts both.
//
//   bench_addresssearch --database NAME [--samples N] [--seed S]
//
// The connection comes from KV_TEST_PGHOST, KV_TEST_PGPORT, KV_TEST_PGUSER
// and KV_TEST_PGPASSWORD.

#include "AddressDatabase.h"
#include "AddressMetaTypes.h"
#include "MessageRecorder.h"
#include "QgisTestApp.h"
#include "QuickSearch.h"
#include "TestQgisInterface.h"
#include "TestWorkspace.h"
#include "ortelkitGui.h"

#include <QComboBox>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QSqlError>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextStream>

#include <qgsproject.h>

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

namespace
{
  QTextStream &out()
  {
    // Created on first use and shared by every report line; the UTF-8 codec makes the umlauts in
    // the German labels come out as UTF-8 bytes.
    static QTextStream stream( stdout );
    stream.setCodec( "UTF-8" );
    return stream;
  }

  //! The dock writes every found geometry to the debug log; here it goes nowhere.
  void dropDebugLines( QtMsgType type, const QMessageLogContext &, const QString &message )
  {
    // Only debug messages are dropped; warnings, critical and fatal messages still reach stderr,
    // so a qFatal's text is still printed.
    if ( type != QtDebugMsg )
      std::fprintf( stderr, "%s\n", qPrintable( message ) );
  }

  // The list is taken by value, so sorting leaves the caller's list untouched. An empty list gives
  // 0.
  double percentile( QList<double> values, double p )
  {
    if ( values.isEmpty() )
      return 0.0;
    std::sort( values.begin(), values.end() );
    // Nearest rank by rounding: for 20 values and p = 0.95, 0.95 × 19 + 0.5 = 18.55 truncates to
    // index 18, the 19th smallest; for 4 values the median is index 2, the upper middle one.
    const int index = std::min<int>( values.size() - 1, static_cast<int>( p * ( values.size() - 1 ) + 0.5 ) );
    return values.at( index );
  }

  double elapsedMs( const std::function<void()> &work )
  {
    QElapsedTimer timer;
    timer.start();
    work();
    // Nanoseconds give fractional milliseconds, e.g. 1 234 567 ns becomes 1.234567 ms.
    return timer.nsecsElapsed() / 1.0e6;
  }

  //! One statement with its values, as the dock sends it.
  struct Statement
  {
    QString sql;
    QVariantList values;
  };

  /**
   * The floor: libpq as psql and pgbench use it. Each call to run() opens a
   * connection with the dock's parameters, runs the statements (each one
   * round trip, values bound) and reads every value.
   */
  class Floor
  {
    public:
      explicit Floor( const AddressDbSettings &settings )
      {
        // The seven values are in the same order as the keywords in connect(). The port goes
        // through portNumber, and the statement timeout is passed as the server option "-c
        // statement_timeout=…", both taken from AddressDatabase's constants.
        mValues = { settings.host.toUtf8(), QByteArray::number( AddressDatabase::portNumber( settings.port ) ),
                    settings.database.toUtf8(), settings.user.toUtf8(), settings.password.toUtf8(),
                    QByteArray::number( AddressDatabase::ConnectTimeoutSeconds ),
                    QByteArrayLiteral( "-c statement_timeout=" ) + QByteArray::number( AddressDatabase::StatementTimeoutMilliseconds ) };
      }

      PGconn *connect() const
      {
        // Null-terminated, as PQconnectdbParams requires; values has eight slots, so its eighth
        // stays null and the two arrays end together. The value pointers point into mValues and
        // stay valid while this Floor exists.
        static const char *const keywords[] = { "host", "port", "dbname", "user", "password", "connect_timeout", "options", nullptr };
        const char *values[8] = {};
        for ( int i = 0; i < mValues.size(); ++i )
          values[i] = mValues.at( i ).constData();
        // expand_dbname 0: the database name is used as a name and not parsed as a connection
        // string.
        PGconn *connection = PQconnectdbParams( keywords, values, 0 );
        // Any failure to connect ends the whole benchmark with libpq's message, since qFatal does
        // not return.
        if ( PQstatus( connection ) != CONNECTION_OK )
          qFatal( "psql floor: %s", PQerrorMessage( connection ) );
        return connection;
      }

      //! Runs one statement; \a rows gets the values of each row.
      static void exec( PGconn *connection, const Statement &statement, QList<QByteArrayList> *rows = nullptr )
      {
        // The UTF-8 texts are all built first and kept alive here, so the pointers in parameters
        // stay valid until PQexecParams has sent them.
        QList<QByteArray> texts;
        QVector<const char *> parameters;
        for ( const QVariant &value : statement.values )
          texts << value.toString().toUtf8();
        for ( const QByteArray &text : texts )
          parameters << text.constData();
        QByteArray sql;
        int number = 0;
        // Each '?' placeholder becomes $1, $2, … in order of appearance, e.g. "where a = ? and b =
        // ?" becomes "where a = $1 and b = $2"; every other character is copied through toLatin1.
        for ( const QChar c : statement.sql )
          sql += c == QLatin1Char( '?' ) ? '$' + QByteArray::number( ++number ) : QByteArray( 1, c.toLatin1() );
        // Null parameter types let the server infer each type; all values go as text and results
        // come back as text (format 0).
        PGresult *result = PQexecParams( connection, sql.constData(), parameters.size(), nullptr, parameters.constData(), nullptr, nullptr, 0 );
        // Only a row-returning result is accepted; a statement that returns no rows at all also
        // stops the run.
        if ( PQresultStatus( result ) != PGRES_TUPLES_OK )
          qFatal( "psql floor: %s", PQresultErrorMessage( result ) );
        // Every value is read, as psql reads them to print them.
        for ( int row = 0; row < PQntuples( result ); ++row )
        {
          QByteArrayList values;
          for ( int column = 0; column < PQnfields( result ); ++column )
            values << QByteArray( PQgetvalue( result, row, column ), PQgetlength( result, row, column ) );
          if ( rows )
            *rows << values;
        }
        PQclear( result );
      }

    private:
      QByteArrayList mValues;
  };

  //! The id (column 1) of the first row whose columns \a first to \a first + 3 are all set: the list's first item.
  QString firstCompleteId( const QList<QByteArrayList> &rows, int idColumn, int first, int count )
  {
    // With the street call (idColumn 1, first 2, count 4), columns 2 to 5 must all be non-empty.
    // Because libpq gives an empty string for NULL, both NULL and empty text count as missing. A
    // null QString means no row qualified, which callers test with isNull.
    for ( const QByteArrayList &row : rows )
    {
      bool complete = true;
      for ( int column = first; column < first + count; ++column )
        complete = complete && !row.at( column ).isEmpty();
      if ( complete )
        return QString::fromUtf8( row.at( idColumn ) );
    }
    return QString();
  }

  //! The streets of a place and the house numbers of its first street, as choosing the place loads them.
  void floorPlaceChosen( PGconn *connection, const QString &placeId )
  {
    QList<QByteArrayList> streets;
    Floor::exec( connection, { AddressDatabase::streetsSql(), { placeId } }, &streets );
    // If no street is complete, only the street query is paid for.
    const QString streetId = firstCompleteId( streets, 1, 2, 4 );
    if ( !streetId.isNull() )
      Floor::exec( connection, { AddressDatabase::houseNumbersSql(), { streetId } } );
  }

  // ours and floor hold one time in milliseconds per recorded sample; rows sums the rows shown and
  // is divided by the sample count in the report.
  struct Times
  {
    QList<double> ours;
    QList<double> floor;
    int rows = 0;
  };

  template<typename T> T *child( QWidget &dock, const char *name )
  {
    // A widget renamed in the form stops the run at once, instead of timing clicks on a null
    // pointer.
    T *widget = dock.findChild<T *>( QString::fromLatin1( name ) );
    if ( !widget )
      qFatal( "widget %s is missing", name );
    return widget;
  }

  // The first column of each row as text; a NULL value becomes an empty string.
  QStringList column( PGconn *connection, const QString &sql )
  {
    QList<QByteArrayList> rows;
    Floor::exec( connection, { sql, {} }, &rows );
    QStringList values;
    for ( const QByteArrayList &row : qAsConst( rows ) )
      values << QString::fromUtf8( row.value( 0 ) );
    return values;
  }
}

int main( int argc, char **argv )
{
  QgisTestApp qgis( argc, argv );
  // Installed after QgisTestApp exists, so the handler applies to everything the dock logs during
  // the run.
  qInstallMessageHandler( dropDebugLines );
  QCommandLineParser parser;
  parser.addHelpOption();
  parser.addOption( { QStringLiteral( "database" ), QStringLiteral( "Name der Adressdatenbank" ), QStringLiteral( "name" ) } );
  parser.addOption( { QStringLiteral( "samples" ), QStringLiteral( "Messungen je Art (100)" ), QStringLiteral( "n" ), QStringLiteral( "100" ) } );
  parser.addOption( { QStringLiteral( "seed" ), QStringLiteral( "Startwert der Auswahl (1)" ), QStringLiteral( "s" ), QStringLiteral( "1" ) } );
  parser.process( QCoreApplication::arguments() );

  AddressDbSettings settings;
  settings.host = qEnvironmentVariable( "KV_TEST_PGHOST" );
  settings.port = qEnvironmentVariable( "KV_TEST_PGPORT" );
  settings.user = qEnvironmentVariable( "KV_TEST_PGUSER" );
  settings.password = qEnvironmentVariable( "KV_TEST_PGPASSWORD" );
  settings.database = parser.value( QStringLiteral( "database" ) );
  // Port, user and password may be empty; only host and database are required, and exit code 2
  // marks their absence.
  if ( settings.host.isEmpty() || settings.database.isEmpty() )
  {
    out() << "KV_TEST_PG* und --database sind nötig" << Qt::endl;
    return 2;
  }
  // A missing or non-numeric count gives toInt 0, raised to 1; a non-numeric seed gives 0.
  const int samples = std::max( 1, parser.value( QStringLiteral( "samples" ) ).toInt() );
  const quint32 seed = parser.value( QStringLiteral( "seed" ) ).toUInt();
  QRandomGenerator random( seed );
  const Floor floor( settings );

  // The fixed sample: searches as users type them.
  QStringList streetTexts;
  QStringList postcodeTexts;
  QStringList placeTexts;
  QString houses;
  {
    // One connection serves only to draw the sample and is closed before any timing.
    PGconn *connection = floor.connect();
    houses = column( connection, QStringLiteral( "select count(*) from aenderungen" ) ).value( 0 );
    // A Bernoulli sample of 0.2 percent with repeatable(seed) returns the same rows for the same
    // seed and table, and order by adr_id fixes their order, so random.bounded picks the same
    // texts on each run.
    const QString sample = QStringLiteral( " from aenderungen tablesample bernoulli (0.2) repeatable (%1) order by adr_id" ).arg( seed );
    // coalesce keeps a missing zusatz from turning the whole concatenation into NULL, since ||
    // with NULL yields NULL.
    streetTexts = column( connection, QStringLiteral( "select strasse || ' ' || hausnr || coalesce(zusatz, '')" ) + sample );
    postcodeTexts = column( connection, QStringLiteral( "select plz || ' ' || hausnr" ) + sample );
    placeTexts = column( connection, QStringLiteral( "select ort from idxgebo order by ort_id" ) );
    PQfinish( connection );
  }
  // random.bounded cannot pick from an empty list, so an empty sample ends the run with exit code
  // 1.
  if ( streetTexts.isEmpty() || postcodeTexts.isEmpty() || placeTexts.isEmpty() )
  {
    out() << "Die Datenbank ist leer" << Qt::endl;
    return 1;
  }

  // The dock as QGIS shows it, on the local database.
  TestWorkspace workspace;
  workspace.createInstallation();
  workspace.setUserKey( QStringLiteral( "bench" ) );
  // A configuration for user bench with a group kvadmin whose only member is a different user.
  workspace.writeConfig( "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<configuration>\n<user name=\"bench\">\n</user>\n"
                         "<groups><group name=\"kvadmin\"><user name=\"niemand\"/></group></groups>\n</configuration>\n" );
  // Collects the messages the dock shows; they are listed after the report.
  MessageRecorder messages;
  TestQgisInterface iface;
  ortelkitGui dock( iface.mainWindow(), Qt::WindowFlags() );
  // Set right after construction, before any interaction.
  dock.iface = &iface;
  // Shown, so that lists and buttons are laid out and painted as in QGIS.
  dock.show();
  // The local database is chosen and its fields hold the same settings as the floor, so both sides
  // connect with identical credentials.
  child<QRadioButton>( dock, "rbLokal" )->setChecked( true );
  child<QLineEdit>( dock, "tbServer" )->setText( settings.host );
  child<QLineEdit>( dock, "tbPort" )->setText( settings.port );
  child<QLineEdit>( dock, "tbDatenbank" )->setText( settings.database );
  child<QLineEdit>( dock, "tbBenutzer" )->setText( settings.user );
  child<QLineEdit>( dock, "tbPasswort" )->setText( settings.password );
  QLineEdit *searchText = child<QLineEdit>( dock, "tbSuche" );
  QPushButton *searchButton = child<QPushButton>( dock, "btnSuche" );
  QStackedWidget *resultStack = child<QStackedWidget>( dock, "verticalStackedWidget" );
  QTabWidget *tabs = child<QTabWidget>( dock, "tcSuche_2" );
  QComboBox *places = child<QComboBox>( dock, "cbOrt_2" );
  QComboBox *streets = child<QComboBox>( dock, "cbStrasse_2" );
  QComboBox *houseNumbers = child<QComboBox>( dock, "cbHausnr" );

  // Lets the show and layout events finish before the first click is timed.
  QCoreApplication::processEvents();
  const QStringList kinds { QStringLiteral( "Straße + Hausnr." ), QStringLiteral( "PLZ + Hausnr." ), QStringLiteral( "Ort" ),
                            QStringLiteral( "Ortsliste" ), QStringLiteral( "Ort gewählt" ), QStringLiteral( "Straße gewählt" ) };
  // operator[] creates an empty Times on first use, so a kind never measured still prints, with
  // zero times.
  std::map<QString, Times> times;

  // One search or cascade step by both sides; returns the rows the dock shows.
  const auto measureSearch = [&]( const QString &kind, const QString &text, bool oursFirst, bool record )
  {
    // Built before the timing, from the same text, so the floor runs this exact SQL with these
    // values.
    const QuickSearchStatement statement = QuickSearch::statement( QuickSearch::tokenize( QuickSearch::normalize( text ) ) );
    double ours = 0;
    double reference = 0;
    const auto runOurs = [&] {
      // The text is set outside the timer; the timing covers the click and the events it queues.
      searchText->setText( text );
      ours = elapsedMs( [&] {
        searchButton->click();
        QCoreApplication::processEvents();
      } );
    };
    const auto runFloor = [&] {
      reference = elapsedMs( [&] {
        PGconn *connection = floor.connect();
        Floor::exec( connection, { statement.sql, statement.values } );
        PQfinish( connection );
      } );
    };
    // The comma operator runs both in order; oursFirst only decides which side goes first.
    oursFirst ? ( runOurs(), runFloor() ) : ( runFloor(), runOurs() );
    if ( record )
    {
      times[kind].ours << ours;
      times[kind].floor << reference;
      QWidget *page = resultStack->currentWidget();
      // The buttons on the visible result page count as the rows the dock shows; no page counts as
      // 0.
      times[kind].rows += page ? page->findChildren<QAbstractButton *>().size() : 0;
    }
  };

  const auto measureCascade = [&]( const QString &kind, const std::function<void()> &action, const std::function<void( PGconn * )> &floorWork,
                                   QComboBox *filled, bool oursFirst, bool record )
  {
    double ours = 0;
    double reference = 0;
    const auto runOurs = [&] {
      ours = elapsedMs( [&] {
        action();
        QCoreApplication::processEvents();
      } );
    };
    const auto runFloor = [&] {
      reference = elapsedMs( [&] {
        PGconn *connection = floor.connect();
        floorWork( connection );
        PQfinish( connection );
      } );
    };
    oursFirst ? ( runOurs(), runFloor() ) : ( runFloor(), runOurs() );
    if ( record )
    {
      times[kind].ours << ours;
      times[kind].floor << reference;
      // The rows are the items of the list the action filled.
      times[kind].rows += filled->count();
    }
  };

  // The item's data is tried as an Ort, then as a StrasseZEV; a place id is numeric and turned
  // into text, a street id is already text, and anything else gives an empty id.
  const auto recordOf = [&]( QComboBox *box, int index ) -> QString {
    const QVariant data = box->itemData( index );
    Ort ort;
    if ( AddressMetaTypes::recordFrom( data, ort ) )
      return QString::number( ort.id );
    StrasseZEV strasse;
    if ( AddressMetaTypes::recordFrom( data, strasse ) )
      return strasse.id;
    return QString();
  };

  const auto otherIndex = [&]( QComboBox *box ) {
    // With fewer than two items there is no other index, and with exactly one the loop below would
    // never end.
    if ( box->count() < 2 )
      return -1;
    int index = box->currentIndex();
    // An index different from the current one, because setting the same index emits no change and
    // nothing would load.
    while ( index == box->currentIndex() )
      index = static_cast<int>( random.bounded( static_cast<quint32>( box->count() ) ) );
    return index;
  };

  const auto round = [&]( int sample, bool record ) {
    // Each sample flips which side runs first, and the kinds within a round alternate too: on even
    // samples the street search is timed ours first, the postcode search floor first.
    const bool oursFirst = sample % 2 == 0;
    measureSearch( kinds[0], streetTexts.at( random.bounded( streetTexts.size() ) ), oursFirst, record );
    measureSearch( kinds[1], postcodeTexts.at( random.bounded( postcodeTexts.size() ) ), !oursFirst, record );
    measureSearch( kinds[2], placeTexts.at( random.bounded( placeTexts.size() ) ), oursFirst, record );

    // Back to the first tab, so switching to the second is a real change the dock reacts to.
    tabs->setCurrentIndex( 0 );
    measureCascade( kinds[3], [&] { tabs->setCurrentIndex( 1 ); },
                    [&]( PGconn *connection ) {
                      QList<QByteArrayList> rows;
                      // The floor for the place list: places by name, the first complete place
                      // (columns 3 to 6, id in column 1), then its streets and its first street's
                      // house numbers.
                      Floor::exec( connection, { AddressDatabase::placesSql( false ), {} }, &rows );
                      const QString placeId = firstCompleteId( rows, 1, 3, 4 );
                      if ( !placeId.isNull() )
                        floorPlaceChosen( connection, placeId );
                    },
                    places, !oursFirst, record );

    const int place = otherIndex( places );
    if ( place >= 0 )
    {
      const QString placeId = recordOf( places, place );
      measureCascade( kinds[4], [&] { places->setCurrentIndex( place ); },
                      [&]( PGconn *connection ) { floorPlaceChosen( connection, placeId ); }, streets, oursFirst, record );
    }
    // Chosen from the street list as the previous step left it.
    const int street = otherIndex( streets );
    if ( street >= 0 )
    {
      const QString streetId = recordOf( streets, street );
      measureCascade( kinds[5], [&] { streets->setCurrentIndex( street ); },
                      [&]( PGconn *connection ) { Floor::exec( connection, { AddressDatabase::houseNumbersSql(), { streetId } } ); },
                      houseNumbers, !oursFirst, record );
    }
  };

  // Five unrecorded warm-up rounds; they also advance the generator, so the recorded picks follow
  // on from them.
  for ( int sample = 0; sample < 5; ++sample )
    round( sample, false );
  for ( int sample = 0; sample < samples; ++sample )
    round( sample, true );

  // The search alone on an open connection, against the same statement on an open libpq connection.
  Times openTimes;
  // Indexed by sample % 3: 0 street, 1 postcode, 2 place, matching kinds[0] to kinds[2].
  Times openByKind[3];
  {
    AddressDbSettings openSettings = settings;
    // A separately named connection, so the dock's own connection is left as it is.
    QSqlDatabase db = QSqlDatabase::addDatabase( QStringLiteral( "QPSQL" ), QStringLiteral( "bench-open" ) );
    db.setConnectOptions( AddressDatabase::connectOptions() );
    db.setHostName( settings.host );
    db.setPort( AddressDatabase::portNumber( settings.port ) );
    db.setDatabaseName( settings.database );
    db.setUserName( settings.user );
    db.setPassword( settings.password );
    if ( !db.open() )
      qFatal( "no connection: %s", qPrintable( db.lastError().text() ) );
    PGconn *connection = floor.connect();
    // The first 15 samples are warm-up (five per kind); e.g. samples 100 gives 315 iterations, of
    // which 300 are recorded, 100 per kind.
    for ( int sample = 0; sample < samples * 3 + 15; ++sample )
    {
      const QStringList &texts = sample % 3 == 0 ? streetTexts : sample % 3 == 1 ? postcodeTexts : placeTexts;
      const QString text = texts.at( random.bounded( texts.size() ) );
      const QuickSearchStatement statement = QuickSearch::statement( QuickSearch::tokenize( QuickSearch::normalize( text ) ) );
      double ours = 0;
      double reference = 0;
      QList<QuickSearchHit> hits;
      const auto runOurs = [&] {
        ours = elapsedMs( [&] {
          bool truncated = false;
          AddressDatabase::quickSearch( db, statement, hits, &truncated );
        } );
      };
      const auto runFloor = [&] { reference = elapsedMs( [&] { Floor::exec( connection, { statement.sql, statement.values } ); } ); };
      // Since 2 and 3 share no factor, each kind gets both orders: sample 15 is a street search
      // with ours first, sample 18 a street search with the floor first.
      sample % 2 ? ( runOurs(), runFloor() ) : ( runFloor(), runOurs() );
      if ( sample >= 15 )
      {
        for ( Times *t : { &openTimes, &openByKind[sample % 3] } )
        {
          t->ours << ours;
          t->floor << reference;
          t->rows += hits.size();
        }
      }
    }
    PQfinish( connection );
    db.close();
  }

  // Opening alone: the driver's connection (with its set-up statements) against libpq's.
  Times connectTimes;
  {
    // The connection registered above under "bench-open", reused closed; false keeps database()
    // from opening it.
    QSqlDatabase db = QSqlDatabase::database( QStringLiteral( "bench-open" ), false );
    for ( int sample = 0; sample < samples; ++sample )
    {
      double ours = 0;
      double reference = 0;
      // Each sample pays for a full open, including the driver's set-up statements, and a close.
      const auto runOurs = [&] { ours = elapsedMs( [&] { db.open(); db.close(); } ); };
      const auto runFloor = [&] { reference = elapsedMs( [&] { PQfinish( floor.connect() ); } ); };
      sample % 2 ? ( runOurs(), runFloor() ) : ( runFloor(), runOurs() );
      connectTimes.ours << ours;
      connectTimes.floor << reference;
    }
  }

  out() << "Adressen: " << houses << ", Messungen je Art: " << samples << ", Startwert: " << seed << Qt::endl;
  out() << "Zeiten in ms vom Klick bis zu den Ergebnissen, Verbindung eingeschlossen; Boden: libpq wie psql/pgbench -C" << Qt::endl;
  const auto header = [] {
    // A negative width aligns left (the kind column), a positive width aligns right.
    out() << QStringLiteral( "%1 %2 %3 %4 %5 %6 %7 %8" )
               .arg( QStringLiteral( "Art" ), -22 )
               .arg( QStringLiteral( "Zeilen" ), 7 )
               .arg( QStringLiteral( "wir med" ), 9 )
               .arg( QStringLiteral( "wir p95" ), 9 )
               .arg( QStringLiteral( "Boden med" ), 9 )
               .arg( QStringLiteral( "Boden p95" ), 9 )
               .arg( QStringLiteral( "x med" ), 6 )
               .arg( QStringLiteral( "x p95" ), 6 )
           << Qt::endl;
  };
  const auto line = [&]( const QString &kind, const Times &t ) {
    const double ourMedian = percentile( t.ours, 0.5 );
    const double ourP95 = percentile( t.ours, 0.95 );
    const double floorMedian = percentile( t.floor, 0.5 );
    const double floorP95 = percentile( t.floor, 0.95 );
    // 0 when the floor's p95 is 0, instead of dividing by zero.
    const double ratioP95 = floorP95 > 0 ? ourP95 / floorP95 : 0;
    out() << QStringLiteral( "%1 %2 %3 %4 %5 %6 %7 %8" )
               .arg( kind, -22 )
               .arg( t.ours.isEmpty() ? 0.0 : double( t.rows ) / t.ours.size(), 7, 'f', 1 )
               .arg( ourMedian, 9, 'f', 2 )
               .arg( ourP95, 9, 'f', 2 )
               .arg( floorMedian, 9, 'f', 2 )
               .arg( floorP95, 9, 'f', 2 )
               .arg( floorMedian > 0 ? ourMedian / floorMedian : 0, 6, 'f', 2 )
               .arg( ratioP95, 6, 'f', 2 )
           << Qt::endl;
    return ratioP95;
  };

  header();
  bool withinTarget = true;
  for ( const QString &kind : kinds )
    withinTarget = line( kind, times[kind] ) <= 1.2 && withinTarget;
  out() << Qt::endl << QStringLiteral( "Suche auf offener Verbindung (ohne Öffnen und Schließen):" ) << Qt::endl;
  header();
  for ( int kind = 0; kind < 3; ++kind )
    line( kinds[kind], openByKind[kind] );
  line( QStringLiteral( "alle" ), openTimes );
  // The open-connection target holds only when the p95 over all three kinds is below 20 ms.
  const bool openWithinTarget = percentile( openTimes.ours, 0.95 ) < 20.0;
  out() << Qt::endl << QStringLiteral( "Verbindung allein (Öffnen und Schließen):" ) << Qt::endl;
  header();
  line( QStringLiteral( "Verbindung" ), connectTimes );
  out() << Qt::endl
        << ( withinTarget ? "Ziel erreicht" : "Ziel verfehlt" ) << ": jede Art p95 <= 1,2 x Boden" << Qt::endl
        << ( openWithinTarget ? "Ziel erreicht" : "Ziel verfehlt" ) << ": Suche auf offener Verbindung p95 < 20 ms" << Qt::endl;
  if ( messages.count() )
    out() << "Meldungen: " << messages.texts().join( QStringLiteral( " | " ) ) << Qt::endl;
  // Removes the layers the dock added to the project instance before main returns and its locals
  // are destroyed. The exit code is 0 whether or not the targets were met.
  QgsProject::instance()->removeAllMapLayers();
  return 0;
}
