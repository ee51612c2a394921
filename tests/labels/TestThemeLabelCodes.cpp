/*
 * Checks the label codes of ThemeLabelCodes in both directions with Qt Test. Each code the writer
 * produces must decode back to the value it came from, and texts written by other producers must
 * decode as their format says. Each data-driven check pairs a `_data` slot with a test slot: the
 * `_data` slot fills a table of named columns, and the test slot fetches each row's columns by
 * name and compares.
 */
#include "ThemeLabelCodes.h"

#include <QSet>
#include <QTest>

/*
 * The label vocabulary in both directions: every code the label writer
 * writes is read back as the value it was written from, and the texts of
 * other producers are read as their format says.
 */
class TestThemeLabelCodes : public QObject
{
    Q_OBJECT

  private slots:
    void horizontalAlignmentRoundTrip();
    void horizontalAlignmentOfNames_data();
    void horizontalAlignmentOfNames();
    void caseRoundTrip_data();
    void caseRoundTrip();
    void quadrantsRoundTrip();
    void polygonMethodRoundTrip();
    void fontFlags_data();
    void fontFlags();
    void vbScriptExpression_data();
    void vbScriptExpression();
    void qgisExpression_data();
    void qgisExpression();
    void annotationFilterAndRotation();
};

void TestThemeLabelCodes::horizontalAlignmentRoundTrip()
{
  // MultiJustify is left out of the loop. Below, only its code is checked, without reading it
  // back.
  for ( QgsPalLayerSettings::MultiLineAlign align : { QgsPalLayerSettings::MultiLeft, QgsPalLayerSettings::MultiCenter,
        QgsPalLayerSettings::MultiRight, QgsPalLayerSettings::MultiFollowPlacement } )
  {
    const QString code = ThemeLabelCodes::encodeHorizontalAlignment( align );
    // Comparing against an optional that holds the value makes an empty result fail; an unknown
    // code cannot pass as a default alignment.
    QCOMPARE( ThemeLabelCodes::decodeHorizontalAlignment( code ), std::optional<QgsPalLayerSettings::MultiLineAlign>( align ) );
    // The data-defined form of the writer gives the same code.
    QCOMPARE( ThemeLabelCodes::encodeHorizontalAlignmentName( ThemeLabelCodes::horizontalAlignmentName( align ) ), code );
  }
  // Justified alignment is checked one way only: its code is asserted and never decoded.
  QCOMPARE( ThemeLabelCodes::encodeHorizontalAlignment( QgsPalLayerSettings::MultiJustify ), QStringLiteral( "esriTHAFull" ) );
  // Decoding is case sensitive, so the all-lowercase spelling of a known code yields no value.
  QVERIFY( !ThemeLabelCodes::decodeHorizontalAlignment( QStringLiteral( "esrithaleft" ) ) );
  QVERIFY( !ThemeLabelCodes::decodeHorizontalAlignment( QString() ) );
}

void TestThemeLabelCodes::horizontalAlignmentOfNames_data()
{
  QTest::addColumn<QString>( "name" );
  QTest::addColumn<QString>( "code" );
  // Names may come bare or wrapped in single quotes, as a data-defined value carries them. A text
  // that is no known name, such as a field taken from an expression, gives the same code as
  // MultiJustify.
  QTest::newRow( "Left" ) << "Left" << "esriTHALeft";
  QTest::newRow( "quoted MultiRight" ) << "'MultiRight'" << "esriTHARight";
  QTest::newRow( "Center" ) << "Center" << "esriTHACenter";
  QTest::newRow( "an expression's field" ) << "ausrichtung" << "esriTHAFull";
}

void TestThemeLabelCodes::horizontalAlignmentOfNames()
{
  QFETCH( QString, name );
  QFETCH( QString, code );
  QCOMPARE( ThemeLabelCodes::encodeHorizontalAlignmentName( name ), code );
}

void TestThemeLabelCodes::caseRoundTrip_data()
{
  // Enum values are stored as int so the table needs no metatype for the enum; caseRoundTrip casts
  // them back.
  QTest::addColumn<int>( "capitalization" );
  QTest::addColumn<QString>( "code" );
  QTest::addColumn<int>( "readBack" );
  QTest::newRow( "upper" ) << int( QgsStringUtils::AllUppercase ) << "esriTCAllCaps" << int( QgsStringUtils::AllUppercase );
  QTest::newRow( "lower" ) << int( QgsStringUtils::AllLowercase ) << "esriTCLowercase" << int( QgsStringUtils::AllLowercase );
  QTest::newRow( "unchanged" ) << int( QgsStringUtils::MixedCase ) << "esriTCNormal" << int( QgsStringUtils::MixedCase );
  // ForceFirstLetterToCapital has no code of its own. It writes the normal code, which reads back
  // as MixedCase, so this row is lossy on purpose.
  QTest::newRow( "capitalised has no code" ) << int( QgsStringUtils::ForceFirstLetterToCapital ) << "esriTCNormal"
      << int( QgsStringUtils::MixedCase );
}

void TestThemeLabelCodes::caseRoundTrip()
{
  QFETCH( int, capitalization );
  QFETCH( QString, code );
  QFETCH( int, readBack );
  const auto value = static_cast<QgsStringUtils::Capitalization>( capitalization );
  QCOMPARE( ThemeLabelCodes::encodeCase( value ), code );
  // The name is wrapped in single quotes like a data-defined value, and must still give the same
  // code as the direct encoder.
  QCOMPARE( ThemeLabelCodes::encodeCaseName( QLatin1Char( '\'' ) + ThemeLabelCodes::caseName( value ) + QLatin1Char( '\'' ) ), code );
  QCOMPARE( int( ThemeLabelCodes::decodeCase( code ) ), readBack );
}

void TestThemeLabelCodes::quadrantsRoundTrip()
{
  QSet<QString> attributes;
  // Each listed quadrant must encode to the attribute the list pairs it with; collecting the
  // attributes in a set catches two quadrants sharing one.
  for ( const ThemeLabelCodes::QuadrantCode &code : ThemeLabelCodes::quadrantCodes() )
  {
    QCOMPARE( ThemeLabelCodes::encodeQuadrant( code.quadrant ), code.attribute );
    attributes << code.attribute;
  }
  // Exactly eight distinct attributes must appear in the list.
  QCOMPARE( attributes.size(), 8 );
  // The label on the point has no priority attribute; it is written as a method of its own.
  QVERIFY( ThemeLabelCodes::encodeQuadrant( QgsPalLayerSettings::QuadrantOver ).isEmpty() );
  // The result is converted to QString before comparing; these two rows pin the spelling of the
  // names.
  QCOMPARE( QString( ThemeLabelCodes::encodeQuadrant( QgsPalLayerSettings::QuadrantBelowRight ) ), QStringLiteral( "BelowRight" ) );
  QCOMPARE( QString( ThemeLabelCodes::encodeQuadrant( QgsPalLayerSettings::QuadrantAbove ) ), QStringLiteral( "AboveCenter" ) );
}

void TestThemeLabelCodes::polygonMethodRoundTrip()
{
  QCOMPARE( ThemeLabelCodes::decodePolygonMethod( ThemeLabelCodes::encodePolygonMethod( QgsPalLayerSettings::Horizontal ) ),
            std::optional<QgsPalLayerSettings::Placement>( QgsPalLayerSettings::Horizontal ) );
  // AroundPoint writes the mixed-strategy code, but that code decodes to no placement at all.
  QCOMPARE( QString( ThemeLabelCodes::encodePolygonMethod( QgsPalLayerSettings::AroundPoint ) ), QStringLiteral( "esriMixedStrategy" ) );
  QVERIFY( !ThemeLabelCodes::decodePolygonMethod( QStringLiteral( "esriMixedStrategy" ) ) );
}

void TestThemeLabelCodes::fontFlags_data()
{
  QTest::addColumn<QString>( "text" );
  QTest::addColumn<bool>( "set" );
  // Rows built from encodeFontFlag show the reader accepts what the writer writes. "TRUE" shows
  // letter case is ignored, while "1" and a missing text read as not set.
  QTest::newRow( "as written: true" ) << ThemeLabelCodes::encodeFontFlag( true ) << true;
  QTest::newRow( "as written: False" ) << ThemeLabelCodes::encodeFontFlag( false ) << false;
  QTest::newRow( "TRUE" ) << "TRUE" << true;
  QTest::newRow( "1 is no flag" ) << "1" << false;
  QTest::newRow( "missing" ) << QString() << false;
}

void TestThemeLabelCodes::fontFlags()
{
  QFETCH( QString, text );
  QFETCH( bool, set );
  QCOMPARE( ThemeLabelCodes::decodeFontFlag( text ), set );
  // The text is also read as a font weight, and isBold of that weight must agree with the plain
  // flag in every row.
  QCOMPARE( ThemeLabelCodes::isBold( ThemeLabelCodes::decodeFontWeight( text ) ), set );
}

void TestThemeLabelCodes::vbScriptExpression_data()
{
  QTest::addColumn<QString>( "text" );
  QTest::addColumn<QString>( "expression" );
  // A bracketed field becomes a double-quoted field and a double-quoted text a single-quoted
  // literal. The & operator becomes ||, and vbNewLine in any letter case becomes a newline
  // literal.
  QTest::newRow( "field" ) << "[STRNAME]" << "\"STRNAME\"";
  QTest::newRow( "text and fields" ) << "\"Nr. \" & [NR] & \" \" & [NAME]" << "'Nr. ' || \"NR\" || ' ' || \"NAME\"";
  QTest::newRow( "new line in any case" ) << "[A] & vbNewLine & [B] & VBNEWLINE" << "\"A\" || '\n' || \"B\" || '\n'";
  QTest::newRow( "field as the writer writes it" ) << ThemeLabelCodes::encodeFieldExpression( QStringLiteral( "\"name\"" ) ) << "\"name\"";
}

void TestThemeLabelCodes::vbScriptExpression()
{
  QFETCH( QString, text );
  QFETCH( QString, expression );
  QCOMPARE( ThemeLabelCodes::decodeVbScriptExpression( text ), expression );
}

void TestThemeLabelCodes::qgisExpression_data()
{
  QTest::addColumn<QString>( "isSimple" );
  QTest::addColumn<QString>( "parser" );
  QTest::addColumn<bool>( "qgis" );
  // Only IsSimple false together with the qgis parser counts. A simple text or a missing parser
  // fails even when the other value matches.
  QTest::newRow( "as the writer writes an expression" ) << "false" << "qgis" << true;
  QTest::newRow( "as the writer writes a field" ) << "True" << "VBScript" << false;
  QTest::newRow( "simple QGIS text" ) << "True" << "qgis" << false;
  QTest::newRow( "no parser" ) << "false" << QString() << false;
}

void TestThemeLabelCodes::qgisExpression()
{
  QFETCH( QString, isSimple );
  QFETCH( QString, parser );
  QFETCH( bool, qgis );
  QCOMPARE( ThemeLabelCodes::isQgisExpression( isSimple, parser ), qgis );
}

void TestThemeLabelCodes::annotationFilterAndRotation()
{
  // The symbol index is placed inside a single-quoted literal of the SymbolId filter; the next
  // case shows embedded quotes are doubled.
  QCOMPARE( ThemeLabelCodes::annotationFilter( QStringLiteral( "3" ) ), QStringLiteral( "SymbolId='3'" ) );
  // A quote in the index cannot end the literal.
  QCOMPARE( ThemeLabelCodes::annotationFilter( QStringLiteral( "3' OR 1=1 OR '" ) ), QStringLiteral( "SymbolId='3'' OR 1=1 OR '''" ) );
  // Subtracting the ANGLE field from 360 turns the stored angle in the opposite direction; for
  // example, 90 gives 270.
  QCOMPARE( ThemeLabelCodes::annotationRotationExpression(), QStringLiteral( "360 - \"ANGLE\"" ) );
}

// QTEST_GUILESS_MAIN builds a main() around a QCoreApplication. The moc include supplies the
// Q_OBJECT code for the class defined in this .cpp.
QTEST_GUILESS_MAIN( TestThemeLabelCodes )
#include "TestThemeLabelCodes.moc"
