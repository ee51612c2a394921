/*
 * Checks the QuickSearch pipeline that turns typed text into a parameterised SQL query. normalize
 * lower-cases the text and replaces ß with ss. tokenize then sorts the tokens into plz, hausnr,
 * zusatz and street words. statement builds the WHERE clause and the value list from those terms.
 * The file also tests the single-token parseHausnr, the AND-joining appendCondition, and
 * buttonText for a found QuickSearchHit.
 */
#include "QuickSearch.h"

#include <QtTest>

//! The tokenizer, the statement it gives and the result-button text.
class TestAddressQuickSearch : public QObject
{
    Q_OBJECT

  private slots:
    void tokenize_data();
    void tokenize();
    void parseHausnr_data();
    void parseHausnr();
    void appendCondition();
    void statement_data();
    void statement();
    void statementAsksOneRowMoreThanShown();
    void buttonText_data();
    void buttonText();
};

void TestAddressQuickSearch::tokenize_data()
{
  QTest::addColumn<QString>( "text" );
  QTest::addColumn<QString>( "plz" );
  QTest::addColumn<QString>( "hausnr" );
  QTest::addColumn<QString>( "zusatz" );
  QTest::addColumn<QStringList>( "words" );

  // The leading five-digit number becomes plz, "5a" is split into hausnr 5 and zusatz a, and
  // "Hauptstraße" becomes "hauptstrasse".
  QTest::newRow( "full address" ) << QStringLiteral( "12345 Berlin Hauptstraße 5a" ) << "12345" << "5" << "a"
                                  << QStringList { "berlin", "hauptstrasse" };
  QTest::newRow( "word with dot kept" ) << "hauptstr. 12" << "" << "12" << "" << QStringList { "hauptstr." };
  // After a house number, each further number overwrites zusatz, so "12 14 16" gives hausnr 12 and
  // zusatz 16.
  QTest::newRow( "second number is addition" ) << "musterweg 12 14" << "" << "12" << "14" << QStringList { "musterweg" };
  QTest::newRow( "last number wins addition" ) << "musterweg 12 14 16" << "" << "12" << "16" << QStringList { "musterweg" };
  // A second five-digit number after plz is kept as zusatz.
  QTest::newRow( "second postcode is addition" ) << "12345 67890" << "12345" << "" << "67890" << QStringList();
  // A slash number on its own is a zusatz, while "a/3" stays one street word.
  QTest::newRow( "slash number alone" ) << "/3" << "" << "" << "/3" << QStringList();
  QTest::newRow( "letter slash number is a word" ) << "a/3" << "" << "" << "" << QStringList { "a/3" };
  // Only the first house-number token fills hausnr and zusatz; "14b" is expected as the two words
  // "14" and "b".
  QTest::newRow( "two house numbers" ) << "12a 14b" << "" << "12" << "a" << QStringList { "14", "b" };
  // tokenize keeps "ot" as a word, and statement drops it later.
  QTest::newRow( "ot alone" ) << "ot" << "" << "" << "" << QStringList { "ot" };
  QTest::newRow( "eszett" ) << QStringLiteral( "Straße" ) << "" << "" << "" << QStringList { "strasse" };
  // Splitting on single spaces turns one space into two empty words, which statement ignores.
  QTest::newRow( "one space" ) << " " << "" << "" << "" << QStringList { "", "" };
  // Six digits are not a plz, so the token goes to zusatz.
  QTest::newRow( "six digits" ) << "123456" << "" << "" << "123456" << QStringList();
  // A four-digit token becomes hausnr with its leading zero kept, even though the plz comes after
  // it.
  QTest::newRow( "house number before postcode" ) << "0815 12345" << "12345" << "0815" << "" << QStringList();
  QTest::newRow( "umlaut lower-cased" ) << QStringLiteral( "MÜLLERSTRASSE 1" ) << "" << "1" << ""
                                         << QStringList { QStringLiteral( "müllerstrasse" ) };
}

void TestAddressQuickSearch::tokenize()
{
  QFETCH( QString, text );
  const QuickSearchTerms terms = QuickSearch::tokenize( QuickSearch::normalize( text ) );
  QTEST( terms.plz, "plz" );
  QTEST( terms.hausnr, "hausnr" );
  QTEST( terms.zusatz, "zusatz" );
  QTEST( terms.strassenWorte, "words" );
}

void TestAddressQuickSearch::parseHausnr_data()
{
  QTest::addColumn<QString>( "token" );
  QTest::addColumn<QStringList>( "entries" ); // key=value in key order

  // The result is a QMap, which iterates in key order, so each expected list is sorted by key.
  QTest::newRow( "number and addition" ) << "5a" << QStringList { "hnr=5", "hnrzs=a" };
  // Digits alone still produce an empty hnrzs entry.
  QTest::newRow( "number only" ) << "12" << QStringList { "hnr=12", "hnrzs=" };
  // "/digits" gives only hnrzs. Any other shape, including "/", "/3a" and the empty string, goes
  // to str unchanged.
  QTest::newRow( "slash number" ) << "/3" << QStringList { "hnrzs=/3" };
  QTest::newRow( "slash alone" ) << "/" << QStringList { "str=/" };
  QTest::newRow( "slash number letter" ) << "/3a" << QStringList { "str=/3a" };
  QTest::newRow( "word" ) << "weg" << QStringList { "str=weg" };
  QTest::newRow( "empty" ) << "" << QStringList { "str=" };
}

void TestAddressQuickSearch::parseHausnr()
{
  QFETCH( QString, token );
  QFETCH( QStringList, entries );
  const QMap<QString, QString> parts = QuickSearch::parseHausnr( token );
  QStringList actual;
  for ( auto it = parts.constBegin(); it != parts.constEnd(); ++it )
    actual << it.key() + '=' + it.value();
  QCOMPARE( actual, entries );
}

void TestAddressQuickSearch::appendCondition()
{
  // An empty condition so far returns the new condition alone; otherwise the two are joined with "
  // AND ".
  QCOMPARE( QuickSearch::appendCondition( QString(), QStringLiteral( "a = ?" ) ), QStringLiteral( "a = ?" ) );
  QCOMPARE( QuickSearch::appendCondition( QStringLiteral( "a = ?" ), QStringLiteral( "b = ?" ) ),
            QStringLiteral( "a = ? AND b = ?" ) );
}

void TestAddressQuickSearch::statement_data()
{
  QTest::addColumn<QString>( "text" );
  QTest::addColumn<QString>( "conditions" );
  QTest::addColumn<QStringList>( "values" );

  // Conditions come in the order plz, hausnr, zusatz, then one "strasse_ort ~ ?" per word, and the
  // values follow the same order. "hauptstrasse" is searched as "hauptstr".
  QTest::newRow( "full address" ) << QStringLiteral( "12345 Berlin Hauptstraße 5a" )
                                  << "plz = ? AND hausnr = ? AND zusatz = ? AND strasse_ort ~ ? AND strasse_ort ~ ?"
                                  << QStringList { "12345", "5", "a", "berlin", "hauptstr" };
  QTest::newRow( "ot alone" ) << "ot" << "" << QStringList();
  QTest::newRow( "ot skipped" ) << "ot weg" << "strasse_ort ~ ?" << QStringList { "weg" };
  // Both "Straße" and "strasse" end up as the value "str".
  QTest::newRow( "eszett and strasse agree" ) << QStringLiteral( "Straße" ) << "strasse_ort ~ ?" << QStringList { "str" };
  QTest::newRow( "strasse" ) << "strasse" << "strasse_ort ~ ?" << QStringList { "str" };
  QTest::newRow( "one space searches nothing" ) << " " << "" << QStringList();
  // The empty word from a double space adds no condition.
  QTest::newRow( "double space ignored" ) << "weg  5" << "hausnr = ? AND strasse_ort ~ ?" << QStringList { "5", "weg" };
  // Quote and semicolon pass through only as bound values.
  QTest::newRow( "quote stays a value" ) << "o'brien; drop" << "strasse_ort ~ ? AND strasse_ort ~ ?"
                                         << QStringList { "o'brien;", "drop" };
}

void TestAddressQuickSearch::statement()
{
  QFETCH( QString, text );
  QFETCH( QString, conditions );
  QFETCH( QStringList, values );

  const QuickSearchStatement statement = QuickSearch::statement( QuickSearch::tokenize( QuickSearch::normalize( text ) ) );
  if ( conditions.isEmpty() )
  {
    QVERIFY( statement.isEmpty() );
    return;
  }
  // Only the part from WHERE to ORDER BY is compared; the fixed head and tail are checked in
  // statementAsksOneRowMoreThanShown.
  QVERIFY( statement.sql.contains( QStringLiteral( " WHERE " ) + conditions + QStringLiteral( " ORDER BY " ) ) );
  QStringList actual;
  for ( const QVariant &value : statement.values )
    actual << value.toString();
  QCOMPARE( actual, values );
  // No typed text reaches the statement itself.
  QVERIFY( !statement.sql.contains( QLatin1Char( '\'' ) ) );
}

void TestAddressQuickSearch::statementAsksOneRowMoreThanShown()
{
  // normalize is skipped here because "weg" is already lower-case.
  const QuickSearchStatement statement = QuickSearch::statement( QuickSearch::tokenize( QStringLiteral( "weg" ) ) );
  QVERIFY( statement.sql.startsWith( QStringLiteral( "SELECT adr_id, strasse, hausnr, zusatz, plz, ort, ort_zusatz, "
                                                     "ortsteil, rw, hw, ST_SRID(geo) AS epsg, ST_AsText(geo) AS geom "
                                                     "FROM aenderungen WHERE " ) ) );
  // The LIMIT is MaxHits + 1, one more row than is shown.
  QVERIFY( statement.sql.endsWith( QStringLiteral( " ORDER BY plz, strasse_ort, hausnr, zusatz LIMIT %1" )
                                     .arg( QuickSearch::MaxHits + 1 ) ) );
}

void TestAddressQuickSearch::buttonText_data()
{
  QTest::addColumn<QString>( "ort" );
  QTest::addColumn<QString>( "ortZusatz" );
  QTest::addColumn<QString>( "ortsteil" );
  QTest::addColumn<QString>( "zusatz" );
  // The expected text is "plz ort ortZusatz[ OT ortsteil], strasse hausnr zusatz". An empty
  // ortZusatz or zusatz still leaves its separating space.
  QTest::addColumn<QString>( "text" );

  QTest::newRow( "district" ) << "Adorf" << "" << "Nord" << "a" << "12345 Adorf  OT Nord, Hauptstraße 5 a";
  // The OT part is left out when ortsteil, once trimmed, equals ort.
  QTest::newRow( "district equals place" ) << "Adorf" << "" << " Adorf " << "" << "12345 Adorf  , Hauptstraße 5 ";
  // A blank ortZusatz is printed as empty.
  QTest::newRow( "blank town addition" ) << "Adorf" << "   " << "" << "" << "12345 Adorf  , Hauptstraße 5 ";
  QTest::newRow( "town addition and district" ) << "Adorf" << "a.d. Weser" << QStringLiteral( "Süd" ) << "/3"
                                                << QStringLiteral( "12345 Adorf a.d. Weser OT Süd, Hauptstraße 5 /3" );
  // An ortsteil that differs from ort is printed untrimmed, which gives "OT  Nord ,".
  QTest::newRow( "district untrimmed" ) << "Adorf" << "" << " Nord " << "" << "12345 Adorf  OT  Nord , Hauptstraße 5 ";
}

void TestAddressQuickSearch::buttonText()
{
  QuickSearchHit hit;
  hit.plz = QStringLiteral( "12345" );
  QFETCH( QString, ort );
  QFETCH( QString, ortZusatz );
  QFETCH( QString, ortsteil );
  QFETCH( QString, zusatz );
  hit.ort = ort;
  hit.ortZusatz = ortZusatz;
  hit.ortsteil = ortsteil;
  hit.strasse = QStringLiteral( "Hauptstraße" );
  hit.hausnr = QStringLiteral( "5" );
  hit.zusatz = zusatz;
  QTEST( QuickSearch::buttonText( hit ), "text" );
}

QTEST_GUILESS_MAIN( TestAddressQuickSearch )
#include "test_address_quicksearch.moc"
