// Replies of the KVIMS address service made to break its readers: each gives
// a clean result or the reader's error, quickly and in bounded memory.

#include "KvimsAddressService.h"
#include "PeakMemory.h"
#include "QuickSearch.h"

#include <QElapsedTimer>
#include <QtTest>

namespace
{
  // Builds an XML reply whose antwort root holds copies of element until the body reaches at least
  // totalBytes. It grows by whole chunks of 4096 copies, so it overshoots by less than one chunk
  // and the element count is always a multiple of 4096.
  QByteArray repeatedElements( const QByteArray &element, qint64 totalBytes )
  {
    const QByteArray many = element.repeated( 4096 );
    QByteArray body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<antwort>";
    // Reserving the final size up front keeps the loop from reallocating and copying a growing 50
    // MiB buffer, which would add to the test's own time and memory.
    body.reserve( static_cast<int>( totalBytes + many.size() ) );
    while ( body.size() < totalBytes )
      body += many;
    return body + "</antwort>";
  }

  // Each entity lol1 to lol9 expands to ten copies of the one before, so &lol9; inside element
  // would stand for 10^9 copies of "lol". A reader has to refuse it rather than expand it.
  QByteArray billionLaughs( const QByteArray &element )
  {
    QByteArray dtd = "<?xml version=\"1.0\"?>\n<!DOCTYPE antwort [\n<!ENTITY lol0 \"lol\">\n";
    for ( int i = 1; i <= 9; ++i )
    {
      dtd += "<!ENTITY lol" + QByteArray::number( i ) + " \"";
      for ( int j = 0; j < 10; ++j )
        dtd += "&lol" + QByteArray::number( i - 1 ) + ";";
      dtd += "\">\n";
    }
    return dtd + "]>\n<antwort>" + element + "</antwort>";
  }

  //! The number of entries each reader returns for \a body, and whether all succeeded.
  struct Counts
  {
    int adressen = 0;
    bool truncated = false;
    int orte = 0;
    int strassen = 0;
    int hausnummern = 0;
    // Starts true and is and-ed with every reader that runs, so one failing reader makes the whole
    // row fail.
    bool ok = true;
  };

  void dropMessage( QtMsgType, const QMessageLogContext &, const QString & )
  {
  }

  //! Every reader once; their debug lines (one per end tag) are dropped, it is the reading that is measured.
  Counts readAll( const QByteArray &body, const QString &readers )
  {
    // A reader runs when readers is "all" or its own name. A reader that does not run leaves its
    // list empty, so its count stays 0.
    const auto runs = [&readers]( const char *reader ) { return readers == QLatin1String( "all" ) || readers == QLatin1String( reader ); };
    // The previous handler is put back at the end so the test's own qDebug line about time and
    // memory still appears.
    const QtMessageHandler previous = qInstallMessageHandler( dropMessage );
    Counts counts;
    QList<KvimsAdresse> adressen;
    if ( runs( "adressen" ) )
      counts.ok = KvimsAddressService::readAdressen( body, adressen, &counts.truncated ) && counts.ok;
    counts.adressen = adressen.size();
    QList<Ort> orte;
    if ( runs( "orte" ) )
      counts.ok = KvimsAddressService::readOrte( body, true, orte ) && counts.ok;
    counts.orte = orte.size();
    QList<StrasseZEV> strassen;
    if ( runs( "strassen" ) )
      counts.ok = KvimsAddressService::readStrassen( body, strassen ) && counts.ok;
    counts.strassen = strassen.size();
    QList<HausNr> hausnummern;
    if ( runs( "hausnummern" ) )
      counts.ok = KvimsAddressService::readHausnummern( body, hausnummern ) && counts.ok;
    counts.hausnummern = hausnummern.size();
    qInstallMessageHandler( previous );
    return counts;
  }
}

class TestReplyHostileInputs : public QObject
{
    Q_OBJECT

  private slots:
    void replies_data();
    void replies();
    void addressListIsCapped_data();
    void addressListIsCapped();
};

void TestReplyHostileInputs::replies_data()
{
  QTest::addColumn<QByteArray>( "body" );
  QTest::addColumn<QString>( "readers" ); // "all", or the one reader the reply is meant for
  QTest::addColumn<bool>( "ok" );
  QTest::addColumn<int>( "adressen" );
  QTest::addColumn<int>( "orte" );
  QTest::addColumn<int>( "strassen" );
  QTest::addColumn<int>( "hausnummern" );
  QTest::addColumn<int>( "peakMiB" ); // the most the readers may take beyond the reply itself

  const QByteArray ort = "<ort id=\"1\" plz=\"12345\" xmin=\"1\" xmax=\"2\" ymin=\"3\" ymax=\"4\">Adorf</ort>";
  // Expects whole chunks of 4096: the number that fit into 50 MiB, plus one, since
  // repeatedElements adds chunks until the body reaches that size.
  const int orte = static_cast<int>( ( 50 * 1024 * 1024 ) / ort.size() / 4096 + 1 ) * 4096;
  QTest::newRow( "50 MB of places" ) << repeatedElements( ort, 50 * 1024 * 1024 ) << "orte" << true << 0 << orte << 0 << 0 << 600;
  // The address reader caps its list, so 50 MB of addresses still yields only QuickSearch::MaxHits
  // entries.
  QTest::newRow( "50 MB of addresses" ) << repeatedElements( "<adr x=\"1\" y=\"2\">12345 Adorf, Weg 1</adr>", 50 * 1024 * 1024 )
                                        << "adressen" << true << QuickSearch::MaxHits << 0 << 0 << 0 << 400;
  QTest::newRow( "50 MB in one street name" ) << QByteArray( "<antwort><strasse id=\"1\">" + QByteArray( 50 * 1024 * 1024, 'a' ) + "</strasse></antwort>" )
                                              << "strassen" << true << 0 << 0 << 1 << 0 << 600;
  // All readers run over the deep nesting, and only the hausnummern reader finds the single hausnr
  // at the bottom.
  QTest::newRow( "100,000 nested elements" ) << QByteArray( QByteArray( "<x>" ).repeated( 100000 ) + "<hausnr id=\"1\">5</hausnr>"
                                                + QByteArray( "</x>" ).repeated( 100000 ) )
                                             << "all" << true << 0 << 0 << 0 << 1 << 200;
  // Expansion has to fail: ok is false and no reader returns an entry.
  QTest::newRow( "entity expansion" ) << billionLaughs( "<ort id=\"1\">&lol9;</ort>" ) << "all" << false << 0 << 0 << 0 << 0 << 200;
  // Decoded as UTF-8: bytes that are not become replacement characters.
  QTest::newRow( "Latin-1 bytes" ) << QByteArray( "<antwort><ort id=\"1\">M\xfcnchen</ort></antwort>" ) << "all" << true << 0 << 1 << 0 << 0 << 50;
  // The first hausnr is complete and counted. The reply then ends inside the second, so the read
  // fails.
  QTest::newRow( "cut off" ) << QByteArray( "<antwort><hausnr id=\"1\">5</hausnr><hausnr id=\"2\">6" ) << "all" << false << 0 << 0 << 0 << 1 << 50;
}

void TestReplyHostileInputs::replies()
{
  QFETCH( QByteArray, body );
  QFETCH( QString, readers );
  QFETCH( bool, ok );
  QFETCH( int, adressen );
  QFETCH( int, orte );
  QFETCH( int, strassen );
  QFETCH( int, hausnummern );
  QFETCH( int, peakMiB );

  // The current size is taken before the peak is reset, so growth counts only what reading adds to
  // the memory already holding the reply.
  const qint64 before = PeakMemory::currentMiB();
  QVERIFY( PeakMemory::reset() );
  QElapsedTimer timer;
  timer.start();
  const Counts counts = readAll( body, readers );
  const qint64 elapsed = timer.elapsed();
  const qint64 growth = PeakMemory::peakMiB() - before;
  qDebug() << body.size() / 1024 << "KiB read in" << elapsed << "ms, peak growth" << growth << "MiB";

  QCOMPARE( counts.ok, ok );
  QCOMPARE( counts.adressen, adressen );
  QCOMPARE( counts.orte, orte );
  QCOMPARE( counts.strassen, strassen );
  QCOMPARE( counts.hausnummern, hausnummern );
  QVERIFY2( elapsed < 60000, qPrintable( QStringLiteral( "%1 ms" ).arg( elapsed ) ) );
  QVERIFY2( growth < peakMiB, qPrintable( QStringLiteral( "%1 MiB" ).arg( growth ) ) );
}

// Checks the boundary of the cap on listed addresses: 500 pass whole, while 501 and more are cut
// to 500 and flagged.
void TestReplyHostileInputs::addressListIsCapped_data()
{
  QTest::addColumn<int>( "count" );
  QTest::addColumn<int>( "listed" );
  QTest::addColumn<bool>( "truncated" );

  QTest::newRow( "499" ) << 499 << 499 << false;
  QTest::newRow( "500" ) << 500 << 500 << false;
  QTest::newRow( "501" ) << 501 << 500 << true;
  QTest::newRow( "10,000" ) << 10000 << 500 << true;
}

void TestReplyHostileInputs::addressListIsCapped()
{
  QFETCH( int, count );
  QFETCH( int, listed );
  QFETCH( bool, truncated );

  // Each adr carries its index in x and in its text, so the last kept entry shows where the cut
  // fell.
  QByteArray body = "<r><adresse EPSG=\"25832\">";
  for ( int i = 0; i < count; ++i )
    body += "<adr x=\"" + QByteArray::number( i ) + "\" y=\"2\">Weg " + QByteArray::number( i ) + "</adr>";
  // An error after the cut is not looked at any more.
  body += "</adresse><kaputt";

  QList<KvimsAdresse> adressen;
  bool wasTruncated = false;
  const bool ok = KvimsAddressService::readAdressen( body, adressen, &wasTruncated );
  QCOMPARE( adressen.size(), listed );
  QCOMPARE( wasTruncated, truncated );
  // Without a cut, the trailing broken tag is reached and the read fails. With a cut it is never
  // read and the result is true, so ok equals truncated.
  QCOMPARE( ok, truncated );
  QCOMPARE( adressen.last().text, QStringLiteral( "Weg %1" ).arg( listed - 1 ) );
  // The EPSG code comes from the enclosing adresse element and is carried onto each entry.
  QCOMPARE( adressen.last().epsg, 25832 );
}

QTEST_GUILESS_MAIN( TestReplyHostileInputs )
#include "TestReplyHostileInputs.moc"
