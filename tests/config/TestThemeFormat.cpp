/*
 * Unit tests for ThemeFormat's static helpers, which name theme XML and SLD files, build and split
 * backslash-separated tree paths and positions, and write and read numbers, booleans and colours
 * as text. Table-driven slots feed in file names, paths and position strings with their expected
 * results. The other slots check fixed examples, including edge cases such as infinite values,
 * empty position strings and uppercase suffixes. Each slot stands alone and shares no state with
 * the others.
 */
#include "ThemeFormat.h"

#include <QDateTime>
#include <QtTest>

#include <limits>

class TestThemeFormat : public QObject
{
    Q_OBJECT

  private slots:
    void themeFileNames_data();
    void themeFileNames();
    void sldPath_data();
    void sldPath();
    void themeXmlNameAndLayerId();
    void splitPosition_data();
    void splitPosition();
    void joinAndSplitTreePath();
    void numbers();
    void colours();
};

void TestThemeFormat::themeFileNames_data()
{
  QTest::addColumn<QString>( "fileName" );
  QTest::addColumn<bool>( "isTheme" );
  // A name counts only when it starts with th_ and ends with .xml in any letter case, so a
  // trailing .bak, a leading prefix or an .sld suffix are all rejected.
  QTest::newRow( "plain" ) << "th_1612202613509.xml" << true;
  QTest::newRow( "capitals" ) << "TH_1.XML" << true;
  QTest::newRow( "backup" ) << "th_1.xml.bak" << false;
  QTest::newRow( "prefixed" ) << "x_th_1.xml" << false;
  QTest::newRow( "sld" ) << "th_1.sld" << false;
}

void TestThemeFormat::themeFileNames()
{
  QFETCH( QString, fileName );
  QFETCH( bool, isTheme );
  QCOMPARE( ThemeFormat::isThemeXmlFileName( fileName ), isTheme );
}

void TestThemeFormat::sldPath_data()
{
  QTest::addColumn<QString>( "xmlPath" );
  QTest::addColumn<QString>( "sldPath" );
  QTest::newRow( "plain" ) << "/srv/Umwelt/th_1.xml" << "/srv/Umwelt/th_1.sld";
  QTest::newRow( "suffix in capitals" ) << "/srv/Umwelt/th_1.XML" << "/srv/Umwelt/th_1.sld";
  // Only the file name's own suffix: directories stay as they are.
  QTest::newRow( "directory named like a theme XML" ) << "/srv/Karten.xml/th_1.xml" << "/srv/Karten.xml/th_1.sld";
  QTest::newRow( "directory with .xml inside" ) << "/srv/a.xml.d/th_1.xml" << "/srv/a.xml.d/th_1.sld";
  // Backslash separators and the uppercase directory are kept as they are, and only the mixed-case
  // suffix at the end is replaced.
  QTest::newRow( "stored UNC path" ) << "\\\\srv\\x.XML\\th_1.Xml" << "\\\\srv\\x.XML\\th_1.sld";
  QTest::newRow( ".xml inside the file name" ) << "/srv/th_1.xml.xml" << "/srv/th_1.xml.sld";
  // Without the suffix the SLD is never the theme XML itself.
  QTest::newRow( "no suffix" ) << "/srv/th_1" << "/srv/th_1.sld";
  // An SLD name has no .xml suffix to replace, so .sld is appended, which gives a doubled suffix.
  QTest::newRow( "an SLD's name" ) << "/srv/th_1.sld" << "/srv/th_1.sld.sld";
}

void TestThemeFormat::sldPath()
{
  QFETCH( QString, xmlPath );
  QFETCH( QString, sldPath );
  QCOMPARE( ThemeFormat::sldPathFor( xmlPath ), sldPath );
}

void TestThemeFormat::themeXmlNameAndLayerId()
{
  // The name is built from unpadded fields. 7 March 2026 at 09:05:04 gives day 7, month 3, year
  // 2026, hour 9, minute 5 and second 4, which is th_732026954.xml.
  QCOMPARE( ThemeFormat::themeXmlFileName( QDateTime( QDate( 2026, 3, 7 ), QTime( 9, 5, 4 ) ) ), QStringLiteral( "th_732026954.xml" ) );
  // Layer ids pad the number to at least three digits, and 1000 shows that wider numbers are
  // written in full, not cut.
  QCOMPARE( ThemeFormat::layerId( 12 ), QStringLiteral( "L012" ) );
  QCOMPARE( ThemeFormat::layerId( 1000 ), QStringLiteral( "L1000" ) );
}

void TestThemeFormat::splitPosition_data()
{
  QTest::addColumn<QString>( "text" );
  QTest::addColumn<QVector<int>>( "positions" );
  QTest::addColumn<int>( "position" );
  QTest::newRow( "folders" ) << "2\\5\\1" << QVector<int> { 2, 5 } << 1;
  // The last non-empty segment is the entry's own position and the segments before it are its
  // folder positions. A trailing backslash adds no segment.
  QTest::newRow( "trailing backslash" ) << "2\\5\\1\\" << QVector<int> { 2, 5 } << 1;
  QTest::newRow( "own only" ) << "7" << QVector<int>() << 7;
  // Segments that are not numbers become 0 instead of being dropped, so a, 5 and x give folders 0
  // and 5 and own position 0.
  QTest::newRow( "no numbers" ) << "a\\5\\x" << QVector<int> { 0, 5 } << 0;
  QTest::newRow( "empty" ) << "" << QVector<int>() << 0;
  QTest::newRow( "backslash only" ) << "\\" << QVector<int>() << 0;
}

void TestThemeFormat::splitPosition()
{
  QFETCH( QString, text );
  QFETCH( QVector<int>, positions );
  QFETCH( int, position );
  // Both outputs start filled with 99, so the test proves that splitPosition replaces them
  // completely and clears the vector when there are no folder positions.
  QVector<int> actualPositions { 99 };
  int actualPosition = 99;
  ThemeFormat::splitPosition( text, actualPositions, actualPosition );
  QCOMPARE( actualPositions, positions );
  QCOMPARE( actualPosition, position );
}

void TestThemeFormat::joinAndSplitTreePath()
{
  const QString path = ThemeFormat::joinTreePath( QStringLiteral( "Umwelt" ), { QStringLiteral( "Wasser" ), QStringLiteral( "Pegel" ) }, QStringLiteral( "Messstellen" ) );
  QCOMPARE( path, QStringLiteral( "Umwelt\\Wasser\\Pegel\\Messstellen" ) );
  // joinPosition is the reverse of splitPosition: folder positions come first and the own position
  // last, and with no folders only the own position is written.
  QCOMPARE( ThemeFormat::joinPosition( { 2, 5 }, 1 ), QStringLiteral( "2\\5\\1" ) );
  QCOMPARE( ThemeFormat::joinPosition( {}, 4 ), QStringLiteral( "4" ) );

  const ThemeFormat::TreePathParts parts = ThemeFormat::splitTreePath( path );
  QVERIFY( parts.valid );
  QCOMPARE( parts.fachbereich, QStringLiteral( "Umwelt" ) );
  QCOMPARE( parts.folders, QVector<QString>( { QStringLiteral( "Wasser" ), QStringLiteral( "Pegel" ) } ) );
  QCOMPARE( parts.name, QStringLiteral( "Messstellen" ) );
  // A path with a single segment lacks either the fachbereich or the name, so splitTreePath marks
  // it invalid.
  QVERIFY( !ThemeFormat::splitTreePath( QStringLiteral( "Messstellen" ) ).valid );
}

void TestThemeFormat::numbers()
{
  QCOMPARE( ThemeFormat::formatCoordinate( 3456789.123 ), QStringLiteral( "3456789.123" ) );
  QCOMPARE( ThemeFormat::formatCoordinate( -0.5 ), QStringLiteral( "-0.5" ) );
  QCOMPARE( ThemeFormat::formatCoordinate( 5600000 ), QStringLiteral( "5600000" ) );
  // 0.1 + 0.2 is not exactly 0.3 as a double, and the text must parse back to that same value, so
  // coordinates are written with enough digits to read back exactly.
  QCOMPARE( ThemeFormat::formatCoordinate( 0.1 + 0.2 ).toDouble(), 0.1 + 0.2 );
  // formatWhole rounds to the nearest whole number, so 2499.6 becomes 2500.
  QCOMPARE( ThemeFormat::formatWhole( 2499.6 ), QStringLiteral( "2500" ) );
  // Values that no 64-bit integer holds are still written whole, or as none.
  QCOMPARE( ThemeFormat::formatWhole( std::numeric_limits<double>::infinity() ), QStringLiteral( "0" ) );
  QCOMPARE( ThemeFormat::formatWhole( std::numeric_limits<double>::quiet_NaN() ), QStringLiteral( "0" ) );
  QCOMPARE( ThemeFormat::formatWhole( 1e20 ), QStringLiteral( "100000000000000000000" ) );
  // -1e19 lies below the smallest 64-bit integer, yet it is written as a sign followed by its full
  // twenty digits.
  QCOMPARE( ThemeFormat::formatWhole( -1e19 ), QStringLiteral( "-10000000000000000000" ) );
  QCOMPARE( ThemeFormat::formatScale( 25000 ), QStringLiteral( "25000" ) );
  QCOMPARE( ThemeFormat::formatScale( 0.5 ), QStringLiteral( "0.5" ) );
  // formatScale follows the six-significant-digit %g style. 1234.5678 keeps six digits as 1234.57,
  // and from 1e6 upward or below 1e-4 it switches to exponent form with a signed two-digit
  // exponent.
  QCOMPARE( ThemeFormat::formatScale( 1234.5678 ), QStringLiteral( "1234.57" ) );
  QCOMPARE( ThemeFormat::formatScale( 1000000 ), QStringLiteral( "1e+06" ) );
  QCOMPARE( ThemeFormat::formatScale( 1234567.891 ), QStringLiteral( "1.23457e+06" ) );
  QCOMPARE( ThemeFormat::formatScale( 0.00005 ), QStringLiteral( "5e-05" ) );
  // Booleans are written capitalised, and isTrue accepts the word in any letter case but not the
  // digit 1.
  QCOMPARE( ThemeFormat::formatBool( true ), QStringLiteral( "True" ) );
  QVERIFY( ThemeFormat::isTrue( QStringLiteral( "TRUE" ) ) );
  QVERIFY( !ThemeFormat::isTrue( QStringLiteral( "1" ) ) );

  bool ok = false;
  // parseReal accepts a comma as the decimal separator, so 1,5 reads as 1.5, and it sets ok to
  // false for text that is not a number.
  QCOMPARE( ThemeFormat::parseReal( QStringLiteral( "1,5" ), &ok ), 1.5 );
  QVERIFY( ok );
  ThemeFormat::parseReal( QStringLiteral( "abc" ), &ok );
  QVERIFY( !ok );
}

void TestThemeFormat::colours()
{
  const QColor colour( 10, 20, 30 );
  // colorToInt packs red into the lowest byte and blue into the highest, so (10, 20, 30) gives 10
  // + 20·256 + 30·65536 = 1971210.
  QCOMPARE( ThemeFormat::colorToInt( colour ), 30 * 65536 + 20 * 256 + 10 );
  QCOMPARE( ThemeFormat::colorFromInt( 30 * 65536 + 20 * 256 + 10 ), colour );
  // SLD hex is written in lowercase with a leading #, and it is read back in any letter case. A
  // colour name such as red is not accepted and yields an invalid QColor.
  QCOMPARE( ThemeFormat::colorToSldHex( QColor( 255, 171, 0 ) ), QStringLiteral( "#ffab00" ) );
  QCOMPARE( ThemeFormat::colorFromSldHex( QStringLiteral( "#FFAB00" ) ), QColor( 255, 171, 0 ) );
  QVERIFY( !ThemeFormat::colorFromSldHex( QStringLiteral( "red" ) ).isValid() );
}

QTEST_GUILESS_MAIN( TestThemeFormat )
#include "TestThemeFormat.moc"
