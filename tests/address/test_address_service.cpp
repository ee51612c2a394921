/*
 * Exercises the static helpers of KvimsAddressService without a real service. Request addresses
 * are checked twice: once as text against expected queries, and once by sending them with
 * QNetworkAccessManager to a local KvimsStubServer and reading back what it received. The XML
 * readers get small bodies with upper-case names, decimal commas, unconvertible numbers and
 * cut-off replies, and their entries are compared field by field. Each *_data function fills the
 * table that the test of the same name reads row by row through QFETCH or QTEST.
 */
#include "KvimsAddressService.h"
#include "KvimsStubServer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtTest>

// Registers the Request enum with the meta-type system, which QTest::addColumn and QFETCH need in
// order to store it in a data row.
Q_DECLARE_METATYPE( KvimsAddressService::Request )

//! The request addresses of the KVIMS address service and the readers of its replies.
class TestAddressService : public QObject
{
    Q_OBJECT

  private slots:
    void requestUrl_data();
    void requestUrl();
    void requestReachesService_data();
    void requestReachesService();
    void readAdressen_data();
    void readAdressen();
    void readOrte();
    void readStrassenAndHausnummern();
    void truncatedReplyKeepsEarlierEntries_data();
    void truncatedReplyKeepsEarlierEntries();
    void numbers_data();
    void numbers();
};

namespace
{
  // Base address for requestUrl; requestUrl() below expects the query to be appended to it
  // unchanged.
  const QString sService = QStringLiteral( "http://kvims/cgi-bin/kvims.exe" );
}

void TestAddressService::requestUrl_data()
{
  QTest::addColumn<KvimsAddressService::Request>( "request" );
  QTest::addColumn<QString>( "argument" );
  QTest::addColumn<QString>( "query" );

  // The Test request carries no argument name at all, only the request parameter with an empty
  // value.
  QTest::newRow( "test" ) << KvimsAddressService::Test << "" << "?request=";
  // In the quick search every byte of the argument's UTF-8 form is percent-encoded, letters and
  // digits included, so the five characters of the argument become five %XX groups.
  QTest::newRow( "quick search" ) << KvimsAddressService::Adressen << "Weg 1"
                                  << "?request=GetAdressen&text=%57%65%67%20%31";
  // A non-ASCII letter is written as its two UTF-8 bytes, so it takes two %XX groups.
  QTest::newRow( "quick search umlaut" ) << KvimsAddressService::Adressen << QStringLiteral( "Straße" )
                                         << "?request=GetAdressen&text=%53%74%72%61%C3%9F%65";
  // &, =, # and % are encoded too, so they cannot end the parameter, start a new one or begin a
  // fragment.
  QTest::newRow( "quick search separators" ) << KvimsAddressService::Adressen << "a&b=c#%"
                                             << "?request=GetAdressen&text=%61%26%62%3D%63%23%25";
  // An empty argument still yields "text=" with nothing after it.
  QTest::newRow( "places" ) << KvimsAddressService::Orte << "" << "?request=GetOrte&text=";
  QTest::newRow( "streets" ) << KvimsAddressService::Strassen << "42" << "?request=GetStrassen&id=42";
  // For ids, letters and digits stay as they are, while the space, & and = are encoded.
  QTest::newRow( "house numbers" ) << KvimsAddressService::Hausnummern << "S 1&x=2"
                                   << "?request=GetHausnr&id=S%201%26x%3D2";
}

void TestAddressService::requestUrl()
{
  QFETCH( KvimsAddressService::Request, request );
  QFETCH( QString, argument );
  QFETCH( QString, query );
  QCOMPARE( KvimsAddressService::requestUrl( request, sService, argument ), sService + query );
}

void TestAddressService::requestReachesService_data()
{
  QTest::addColumn<KvimsAddressService::Request>( "request" );
  QTest::addColumn<QString>( "argument" );
  // requestValue is the key the stub's reply is registered under; an empty argumentName means the
  // request carries no argument.
  QTest::addColumn<QString>( "requestValue" );
  QTest::addColumn<QString>( "argumentName" );

  QTest::newRow( "test" ) << KvimsAddressService::Test << "" << "" << "";
  // The umlaut and the ampersand check that the argument survives the round trip; an unencoded &
  // would split it into a third query item.
  QTest::newRow( "quick search" ) << KvimsAddressService::Adressen << QStringLiteral( "Hauptstraße 5a & co" )
                                  << "GetAdressen" << "text";
  QTest::newRow( "places" ) << KvimsAddressService::Orte << "" << "GetOrte" << "text";
  QTest::newRow( "streets" ) << KvimsAddressService::Strassen << "42" << "GetStrassen" << "id";
  QTest::newRow( "house numbers" ) << KvimsAddressService::Hausnummern << "S 1&x=2" << "GetHausnr" << "id";
}

void TestAddressService::requestReachesService()
{
  QFETCH( KvimsAddressService::Request, request );
  QFETCH( QString, argument );
  QFETCH( QString, requestValue );
  QFETCH( QString, argumentName );

  KvimsStubServer stub;
  QVERIFY( stub.isListening() );
  // The stub answers only the request name set here; any other request gets 404, which would fail
  // the NoError check.
  stub.setReply( requestValue, 200, "<antwort/>" );

  QNetworkAccessManager manager;
  const QString urlText = KvimsAddressService::requestUrl( request, stub.serviceUrl(), argument );
  // TolerantMode takes the already-encoded text as given.
  QNetworkReply *reply = manager.get( QNetworkRequest( QUrl( urlText, QUrl::TolerantMode ) ) );
  // Spins the event loop for up to five seconds, since the stub only answers while events are
  // processed.
  QVERIFY( QTest::qWaitFor( [reply] { return reply->isFinished(); }, 5000 ) );
  QCOMPARE( reply->error(), QNetworkReply::NoError );
  reply->deleteLater();

  // Exactly one request must reach the stub.
  QCOMPARE( stub.targets().size(), 1 );
  const QString target = stub.targets().first();
  QVERIFY2( target.startsWith( QStringLiteral( "/cgi-bin/kvims.exe?request=" ) ), qPrintable( target ) );
  // The query is parsed from the raw target after the first '?', leaving the path out.
  const QUrlQuery query( target.mid( target.indexOf( '?' ) + 1 ) );
  QCOMPARE( query.queryItemValue( QStringLiteral( "request" ) ), requestValue );
  if ( !argumentName.isEmpty() )
  {
    // Two items, the request and the argument; a character of the argument that split the query
    // would add more.
    QCOMPARE( query.queryItems().size(), 2 );
    // FullyDecoded turns the %XX groups back into characters, so the original argument can be
    // compared directly.
    QCOMPARE( query.queryItemValue( argumentName, QUrl::FullyDecoded ), argument );
  }
}

void TestAddressService::readAdressen_data()
{
  QTest::addColumn<QByteArray>( "body" );
  // Each expected entry is one address flattened into this form, so that whole lists can be
  // compared at once.
  QTest::addColumn<QStringList>( "entries" ); // text|x|y|epsg

  // x with a decimal comma and y with a point both read as numbers; the EPSG code of the preceding
  // adresse element applies.
  QTest::newRow( "decimal comma" ) << QByteArray( "<r><adresse EPSG=\"25832\"/><adr x=\"3,5\" y=\"2.25\">A 1</adr></r>" )
                                   << QStringList { "A 1|3.5|2.25|25832" };
  // An adr read before any adresse element gets 4647; the adresse element sets the code for the
  // adr elements after it.
  QTest::newRow( "adr before adresse" ) << QByteArray( "<r><adr x=\"1\" y=\"2\">A</adr><adresse EPSG=\"25832\"/>"
                                                       "<adr x=\"3\" y=\"4\">B</adr></r>" )
                                        << QStringList { "A|1|2|4647", "B|3|4|25832" };
  // An adresse element without EPSG leaves the code at 4647.
  QTest::newRow( "missing EPSG" ) << QByteArray( "<r><adresse/><adr x=\"1\" y=\"2\">A</adr></r>" )
                                  << QStringList { "A|1|2|4647" };
  // Element names match in any case, and the UTF-8 bytes of the body become the umlaut and the ß.
  QTest::newRow( "upper-case names" ) << QByteArray( "<R><ADRESSE EPSG=\"31467\"><Adr x=\"1\" y=\"2\">"
                                                     "M\xc3\xbcllerstra\xc3\x9f" "e 1</Adr></ADRESSE></R>" )
                                      << QStringList { QStringLiteral( "Müllerstraße 1|1|2|31467" ) };
  // Attribute names are matched by case: X is not x, so x stays 0.
  QTest::newRow( "upper-case attribute not read" ) << QByteArray( "<r><adr X=\"7\" y=\"2\">A</adr></r>" )
                                                   << QStringList { "A|0|2|4647" };
  // A reply without adr elements is still read successfully, giving an empty list.
  QTest::newRow( "no addresses" ) << QByteArray( "<r><adresse EPSG=\"4647\"/></r>" ) << QStringList();
}

void TestAddressService::readAdressen()
{
  QFETCH( QByteArray, body );
  QFETCH( QStringList, entries );
  QList<KvimsAdresse> adressen;
  QVERIFY( KvimsAddressService::readAdressen( body, adressen ) );
  QStringList actual;
  for ( const KvimsAdresse &adresse : adressen )
    actual << QStringLiteral( "%1|%2|%3|%4" ).arg( adresse.text ).arg( adresse.x ).arg( adresse.y ).arg( adresse.epsg );
  QCOMPARE( actual, entries );
}

void TestAddressService::readOrte()
{
  // Both the upper-case ORT and the ort nested inside gruppe are found; the second one's id and
  // xmin do not convert.
  const QByteArray body = "<orte><ORT id=\"12\" plz=\"12345\" xmin=\"1,5\" xmax=\"2\" ymin=\"3\" ymax=\"4\">Adorf</ORT>"
                          "<gruppe><ort id=\"x\" plz=\"23456\" xmin=\"a\" xmax=\"6\" ymin=\"7\" ymax=\"8\">"
                          "B\xc3\xb6rde</ort></gruppe></orte>";
  QList<Ort> byName;
  QVERIFY( KvimsAddressService::readOrte( body, false, byName ) );
  QCOMPARE( byName.size(), 2 );
  QCOMPARE( byName.at( 0 ).text, QStringLiteral( "Adorf" ) );
  QCOMPARE( byName.at( 0 ).id, qint64( 12 ) );
  QCOMPARE( byName.at( 0 ).minx, 1.5 );
  QCOMPARE( byName.at( 0 ).maxx, 2.0 );
  QCOMPARE( byName.at( 0 ).miny, 3.0 );
  QCOMPARE( byName.at( 0 ).maxy, 4.0 );
  // Numbers that do not convert count as 0.
  QCOMPARE( byName.at( 1 ).id, qint64( 0 ) );
  QCOMPARE( byName.at( 1 ).minx, 0.0 );
  QCOMPARE( byName.at( 1 ).text, QStringLiteral( "Börde" ) );

  QList<Ort> byPlz;
  // With the postal-code flag set, each text becomes "plz, name".
  QVERIFY( KvimsAddressService::readOrte( body, true, byPlz ) );
  QCOMPARE( byPlz.at( 0 ).text, QStringLiteral( "12345, Adorf" ) );
  QCOMPARE( byPlz.at( 1 ).text, QStringLiteral( "23456, Börde" ) );
}

void TestAddressService::readStrassenAndHausnummern()
{
  QList<StrasseZEV> strassen;
  // The street id stays text, and ymax accepts a decimal comma.
  QVERIFY( KvimsAddressService::readStrassen(
    "<s><Strasse id=\"0815-A\" xmin=\"1\" xmax=\"2\" ymin=\"3\" ymax=\"4,25\">Am Markt</Strasse></s>", strassen ) );
  QCOMPARE( strassen.size(), 1 );
  QCOMPARE( strassen.at( 0 ).id, QStringLiteral( "0815-A" ) );
  QCOMPARE( strassen.at( 0 ).text, QStringLiteral( "Am Markt" ) );
  QCOMPARE( strassen.at( 0 ).maxy, 4.25 );

  QList<HausNr> hausnummern;
  QVERIFY( KvimsAddressService::readHausnummern(
    "<h><hausnr id=\"K-1\" xmin=\"10\" xmax=\"20\" ymin=\"30\" ymax=\"50\">5a</hausnr></h>", hausnummern ) );
  QCOMPARE( hausnummern.size(), 1 );
  // A house number's point is the middle of its box: x = (10 + 20) / 2 = 15 and y = (30 + 50) / 2
  // = 40.
  QCOMPARE( hausnummern.at( 0 ).x, 15.0 );
  QCOMPARE( hausnummern.at( 0 ).y, 40.0 );
  QCOMPARE( hausnummern.at( 0 ).key, QStringLiteral( "K-1" ) );
  QCOMPARE( hausnummern.at( 0 ).text, QStringLiteral( "5a" ) );
}

void TestAddressService::truncatedReplyKeepsEarlierEntries_data()
{
  QTest::addColumn<KvimsAddressService::Request>( "request" );
  QTest::addColumn<QByteArray>( "body" );

  // Each body breaks off inside its second entry, after one complete entry.
  QTest::newRow( "addresses" ) << KvimsAddressService::Adressen
                               << QByteArray( "<r><adr x=\"1\" y=\"2\">A</adr><adr x=\"3\" y=\"4\">B" );
  QTest::newRow( "places" ) << KvimsAddressService::Orte
                            << QByteArray( "<r><ort id=\"1\" plz=\"1\">A</ort><ort id=\"2\" plz=\"2\" xmi" );
  QTest::newRow( "streets" ) << KvimsAddressService::Strassen << QByteArray( "<r><strasse id=\"1\">A</strasse><strasse id=\"2\">B" );
  QTest::newRow( "house numbers" ) << KvimsAddressService::Hausnummern << QByteArray( "<r><hausnr id=\"1\">1</hausnr><hausnr" );
}

void TestAddressService::truncatedReplyKeepsEarlierEntries()
{
  QFETCH( KvimsAddressService::Request, request );
  QFETCH( QByteArray, body );

  int count = 0;
  bool ok = true;
  // The reader is chosen by the row's request; the Test request has no reader and no row here.
  switch ( request )
  {
    case KvimsAddressService::Adressen:
    {
      QList<KvimsAdresse> entries;
      ok = KvimsAddressService::readAdressen( body, entries );
      count = entries.size();
      break;
    }
    case KvimsAddressService::Orte:
    {
      QList<Ort> entries;
      ok = KvimsAddressService::readOrte( body, false, entries );
      count = entries.size();
      break;
    }
    case KvimsAddressService::Strassen:
    {
      QList<StrasseZEV> entries;
      ok = KvimsAddressService::readStrassen( body, entries );
      count = entries.size();
      break;
    }
    case KvimsAddressService::Hausnummern:
    {
      QList<HausNr> entries;
      ok = KvimsAddressService::readHausnummern( body, entries );
      count = entries.size();
      break;
    }
    case KvimsAddressService::Test:
      break;
  }
  // A cut-off reply makes the reader return false, yet the one complete entry before the break
  // stays in the list.
  QVERIFY( !ok );
  QCOMPARE( count, 1 );
  // Each request has an error text for a reply that could not be read.
  QVERIFY( !KvimsAddressService::parseErrorText( request ).isEmpty() );
}

void TestAddressService::numbers_data()
{
  QTest::addColumn<QString>( "text" );
  QTest::addColumn<double>( "value" );
  QTest::addColumn<bool>( "ok" );

  // Both a point and a comma are taken as the decimal separator.
  QTest::newRow( "point" ) << "32500000.5" << 32500000.5 << true;
  QTest::newRow( "comma" ) << "32500000,5" << 32500000.5 << true;
  // Text that does not convert gives 0 and ok false.
  QTest::newRow( "empty" ) << "" << 0.0 << false;
  QTest::newRow( "text" ) << "abc" << 0.0 << false;
  // A number containing both a point and a comma is refused as a whole rather than read with
  // thousands separators.
  QTest::newRow( "thousands separators" ) << "1.000,5" << 0.0 << false;
  // Passed on, so that showing the address refuses it with a message instead of drawing it at 0.
  QTest::newRow( "not a number" ) << "nan" << qQNaN() << true;
  // -inf is passed on with ok true, like nan.
  QTest::newRow( "infinite" ) << "-inf" << -qInf() << true;
}

void TestAddressService::numbers()
{
  QFETCH( QString, text );
  bool ok = false;
  // QTEST compares the result with the row's value column; it counts two NaNs as equal, so the nan
  // row can expect qQNaN().
  QTEST( KvimsAddressService::number( text, &ok ), "value" );
  QTEST( ok, "ok" );
}

QTEST_GUILESS_MAIN( TestAddressService )
#include "test_address_service.moc"
