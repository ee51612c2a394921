/*
 * Checks how SymbolReader turns symbol elements of the theme XML into QGIS symbol layers, symbols,
 * halos, colour ramps and rotation properties. Each test builds a small XML snippet, moves a
 * QXmlStreamReader onto a start tag with moveToStart, calls one static SymbolReader method and
 * inspects what comes back, holding the result in a unique_ptr. Data-driven tests pair snippets
 * with expected colours, millimetre sizes and Qt pen or brush styles. A MessageRecorder made in
 * init() collects user messages, and cleanup() fails any test that left one behind unless the test
 * cleared it. Debug logging of the symbology category is captured separately through a temporary
 * message handler.
 */
#include "MessageRecorder.h"
#include "ModuleState.h"
#include "SymbolReader.h"
#include "SymbologyTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <qgscolorramp.h>
#include <qgseffectstack.h>
#include <qgsfillsymbol.h>
#include <qgsfillsymbollayer.h>
#include <qgsgloweffect.h>
#include <qgslinesymbol.h>
#include <qgslinesymbollayer.h>
#include <qgsmarkersymbol.h>
#include <qgsmarkersymbollayer.h>

/*
 * Symbol elements as the theme writer and other producers put them into the
 * theme XML, read back into QGIS symbol layers and symbols.
 */
class TestSymbolReader : public QObject
{
    Q_OBJECT

  private slots:
    // Qt Test runs init() before and cleanup() after each test function, and again for every data
    // row of a data-driven test.
    void init();
    void cleanup();

    // Each *_data slot fills the table that its test reads with QFETCH, and Qt Test runs that test
    // once per row.
    void colorFromInt_data();
    void colorFromInt();
    void convertSize_data();
    void convertSize();

    void markerLayer_data();
    void markerLayer();
    void markerCharacter_data();
    void markerCharacter();
    void markerReaderStopsAtEnclosingEnd();
    void missingFontIsLoggedOnce();
    void svgPathFoundBySearchPath();

    void lineLayer_data();
    void lineLayer();
    void dashPatternFromTemplate();
    void markerLineIntervalFromTemplate_data();
    void markerLineIntervalFromTemplate();

    void fillLayer_data();
    void fillLayer();
    void brushStyles_data();
    void brushStyles();
    void patternFillsTakeTheirSubSymbols();
    void pointPatternWithoutMarkerLeavesNextLayer();
    void borderLineComesBackBelowItsFill_data();
    void borderLineComesBackBelowItsFill();

    void halo();
    void multiPartRampWarnsOnce();

    void layerOrder_data();
    void layerOrder();
    void colourLock_data();
    void colourLock();
    void switchedOffClass_data();
    void switchedOffClass();
    void haloGoesToFirstLayer();
    void haloWithoutFillLeavesTheNextLayer();
    void unknownSymbolizerGivesNoSymbol();
    void classSymbolStopsAtSectionEnds_data();
    void classSymbolStopsAtSectionEnds();

    void rotation_data();
    void rotation();
    void parseErrorIsReported();

  private:
    // Recorder for user messages; init() replaces it before each test, and cleanup() checks it is
    // empty and then releases it.
    std::unique_ptr<MessageRecorder> mMessages;
};

namespace
{
  // Positions a reader on the first SLayer of snippet and dispatches on kind: "marker" and "line"
  // go to their own readers and anything else goes to the fill reader. Returns nullptr when no
  // SLayer start tag is found. multi is passed through unchanged; markerReaderStopsAtEnclosingEnd
  // shows that with multi false a marker layer ends at an enclosing end tag.
  QgsSymbolLayer *readLayer( const QString &kind, const QString &snippet, bool multi = true )
  {
    QXmlStreamReader xml( snippet );
    if ( !moveToStart( xml, QStringLiteral( "SLayer" ) ) )
      return nullptr;
    if ( kind == QLatin1String( "marker" ) )
      return SymbolReader::readMarkerLayer( xml, multi );
    if ( kind == QLatin1String( "line" ) )
      return SymbolReader::readLineLayer( xml, multi );
    // The fill reader hands outline layers back in this list for the caller to place. Tests using
    // this helper inspect only the fill layer, so the outlines are deleted here.
    QList<QgsSymbolLayer *> outlines;
    QgsSymbolLayer *layer = SymbolReader::readFillLayer( xml, multi, outlines );
    qDeleteAll( outlines );
    return layer;
  }

  //! Reads the first ClassSymbol of \a snippet, starting on its start tag.
  QgsSymbol *readSymbol( const QString &symbolizer, const QString &snippet, QMap<QString, QString> *properties = nullptr )
  {
    QXmlStreamReader xml( snippet );
    // Leaves the reader on the ClassSymbol start tag, the position readClassSymbol gets after the
    // classification reader. When properties is given, it receives the ClassSymbol attributes that
    // the reader stores, such as Andere.
    moveToStart( xml, QStringLiteral( "ClassSymbol" ) );
    return SymbolReader::readClassSymbol( symbolizer, xml, properties );
  }

  // Wraps layers in a ClassSymbol with an empty Name and an SType of the given type. "Multi" makes
  // the reader reverse the layer order and "Single" keeps it, as layerOrder shows.
  QString classSymbol( const QString &layers, const QString &type = QStringLiteral( "Multi" ) )
  {
    return QStringLiteral( "<ClassSymbol><Name/><SType Name=\"%1\" SLayerCount=\"3\"/>%2</ClassSymbol>" ).arg( type, layers );
  }

  // Messages of the symbology logging category, gathered by collectSymbologyLog while
  // missingFontIsLoggedOnce has it installed. The list is cleared before use.
  QStringList sSymbologyLog;

  // Keeps only messages whose category name is exactly the symbology one and drops all others, so
  // the test sees just the reader's log lines.
  void collectSymbologyLog( QtMsgType, const QMessageLogContext &context, const QString &message )
  {
    if ( qstrcmp( context.category, "kartavia.symbology" ) == 0 )
      sSymbologyLog << message;
  }

  // A simple fill SLayer, visible and with an unlocked colour, whose colour is the given packed
  // integer: 255 gives red and 16777215 gives white.
  QString simpleFillLayer( int packed )
  {
    return QStringLiteral( "<SLayer FillTyp=\"Simple\" LColLock=\"False\" LVisible=\"True\"><Allgemein Color=\"%1\"/><Spezifisch/></SLayer>" )
           .arg( packed );
  }
}

void TestSymbolReader::init()
{
  // A fresh recorder for each test, so messages from one test never count against another.
  mMessages.reset( new MessageRecorder );
}

void TestSymbolReader::cleanup()
{
  // Fails the current test if any user message was recorded, listing their texts joined by '|'. A
  // test that expects a message must clear the recorder itself, as parseErrorIsReported does.
  QVERIFY2( mMessages->count() == 0, qPrintable( mMessages->texts().join( QLatin1Char( '|' ) ) ) );
  mMessages.reset();
}

// Packed colours keep red in the lowest byte, then green, then blue. 65280 = 255 × 256 is green
// and 16711680 = 255 × 65536 is blue. The mixed row packs 10, 20, 30 as 30 × 65536 + 20 × 256 + 10
// = 1971210.
void TestSymbolReader::colorFromInt_data()
{
  QTest::addColumn<int>( "packed" );
  QTest::addColumn<QColor>( "expected" );
  QTest::newRow( "red" ) << 255 << QColor( 255, 0, 0 );
  QTest::newRow( "green" ) << 65280 << QColor( 0, 255, 0 );
  QTest::newRow( "blue" ) << 16711680 << QColor( 0, 0, 255 );
  QTest::newRow( "mixed" ) << ( 30 * 65536 + 20 * 256 + 10 ) << QColor( 10, 20, 30 );
}

void TestSymbolReader::colorFromInt()
{
  QFETCH( int, packed );
  QFETCH( QColor, expected );
  const QColor color = SymbolReader::colorFromInt( packed );
  QCOMPARE( color, expected );
  // The packed value carries no alpha, so the colour must come back fully opaque.
  QCOMPARE( color.alpha(), 255 );
}

// Expected sizes are the point value times 25.4 / 72 mm, rounded to one decimal. For example 10 ×
// 0.3528 = 3.528 → 3.5, 8.5 × 0.3528 = 2.999 → 3.0 and 1 × 0.3528 → 0.4.
void TestSymbolReader::convertSize_data()
{
  QTest::addColumn<double>( "points" );
  QTest::addColumn<double>( "expected" );
  QTest::newRow( "10 pt" ) << 10.0 << 3.5;
  QTest::newRow( "8 pt" ) << 8.0 << 2.8;
  QTest::newRow( "8.5 pt" ) << 8.5 << 3.0;
  QTest::newRow( "1 pt" ) << 1.0 << 0.4;
}

void TestSymbolReader::convertSize()
{
  QFETCH( double, points );
  QFETCH( double, expected );
  // A fuzzy compare, because the result is a computed double; none of the expected values is zero.
  QVERIFY( qFuzzyCompare( SymbolReader::convertSize( points ), expected ) );
}

// Each row gives an SLayer and the values expected back. Angles come back as 360 minus the written
// angle (90 → 270, 0 → 360). Sizes and offsets go from points to millimetres, and the Y offset
// changes sign: XOffset 2 and YOffset 2 give (0.7, -0.7).
void TestSymbolReader::markerLayer_data()
{
  QTest::addColumn<QString>( "snippet" );
  QTest::addColumn<QString>( "layerType" );
  QTest::addColumn<QColor>( "color" );
  QTest::addColumn<double>( "angle" );
  QTest::addColumn<double>( "size" );
  QTest::addColumn<QPointF>( "offset" );
  QTest::addColumn<int>( "shape" );
  QTest::addColumn<QColor>( "stroke" );
  QTest::addColumn<double>( "strokeWidth" );

  // Fully transparent black, the stroke colour expected when no outline is read.
  const QColor noStroke( 0, 0, 0, 0 );
  QTest::newRow( "simple square with outline" )
      << "<SLayer MarkerTyp=\"Simple\"><Allgemein Angle=\"90\" RGBColor=\"255\" Size=\"10\" XOffset=\"2\" YOffset=\"2\"/>"
      "<Spezifisch Style=\"1\" Outline=\"True\" OutlineRGBColor=\"65280\" OutlineSize=\"1\"/></SLayer>"
      << "SimpleMarker" << QColor( 255, 0, 0 ) << 270.0 << 3.5 << QPointF( 0.7, -0.7 )
      << int( QgsSimpleMarkerSymbolLayerBase::Square ) << QColor( 0, 255, 0 ) << 0.4;
  // An outline colour of 0 is black and still counts as an outline; OutlineSize 2 gives 0.7 mm.
  QTest::newRow( "black outline is drawn" )
      << "<SLayer MarkerTyp=\"Simple\"><Allgemein Angle=\"0\" RGBColor=\"255\" Size=\"8\"/>"
      "<Spezifisch Style=\"2\" Outline=\"True\" OutlineRGBColor=\"0\" OutlineSize=\"2\"/></SLayer>"
      << "SimpleMarker" << QColor( 255, 0, 0 ) << 360.0 << 2.8 << QPointF( 0, 0 )
      << int( QgsSimpleMarkerSymbolLayerBase::Cross ) << QColor( 0, 0, 0 ) << 0.7;
  // Only the exact value True switches the outline on. A strokeWidth of -1 tells markerLayer to
  // skip the width check.
  QTest::newRow( "outline in lower case is no outline" )
      << "<SLayer MarkerTyp=\"Simple\"><Allgemein RGBColor=\"255\" Size=\"8\"/>"
      "<Spezifisch Style=\"3\" Outline=\"true\" OutlineRGBColor=\"65280\"/></SLayer>"
      << "SimpleMarker" << QColor( 255, 0, 0 ) << 360.0 << 2.8 << QPointF( 0, 0 )
      << int( QgsSimpleMarkerSymbolLayerBase::Cross2 ) << noStroke << -1.0;
  // Transparency 0 gives alpha 0, and a comma is accepted as the decimal separator: 8,5 pt → 3.0
  // mm and 45,5° → 360 − 45.5 = 314.5.
  QTest::newRow( "transparent diamond, decimal comma" )
      << "<SLayer MarkerTyp=\"Simple\"><Allgemein RGBColor=\"255\" Transparency=\"0\" Size=\"8,5\" Angle=\"45,5\"/>"
      "<Spezifisch Style=\"4\"/></SLayer>"
      << "SimpleMarker" << QColor( 255, 0, 0, 0 ) << 314.5 << 3.0 << QPointF( 0, 0 )
      << int( QgsSimpleMarkerSymbolLayerBase::Diamond ) << noStroke << -1.0;
  // Transparency is used directly as alpha (128 → 128). A Style outside 1 to 4 falls back to a
  // circle.
  QTest::newRow( "half transparent, unknown style is a circle" )
      << "<SLayer MarkerTyp=\"Simple\"><Allgemein RGBColor=\"65280\" Transparency=\"128\" Size=\"8\"/>"
      "<Spezifisch Style=\"5\"/></SLayer>"
      << "SimpleMarker" << QColor( 0, 255, 0, 128 ) << 360.0 << 2.8 << QPointF( 0, 0 )
      << int( QgsSimpleMarkerSymbolLayerBase::Circle ) << noStroke << -1.0;
  // inf and nan are read as if the attribute were absent: the angle becomes 0 (→ 360), and the
  // size and offset become 0.
  QTest::newRow( "angle and size that are no finite numbers: as missing" )
      << "<SLayer MarkerTyp=\"Simple\"><Allgemein Angle=\"inf\" RGBColor=\"255\" Size=\"nan\" XOffset=\"-inf\"/><Spezifisch/></SLayer>"
      << "SimpleMarker" << QColor( 255, 0, 0 ) << 360.0 << 0.0 << QPointF( 0, 0 )
      << int( QgsSimpleMarkerSymbolLayerBase::Circle ) << noStroke << -1.0;
  // A colour that does not parse as an integer leaves an invalid QColor; markerLayer detects this
  // through isValid.
  QTest::newRow( "colour no integer stays unset" )
      << "<SLayer MarkerTyp=\"Simple\"><Allgemein RGBColor=\"rot\" Size=\"8\"/><Spezifisch/></SLayer>"
      << "SimpleMarker" << QColor() << 360.0 << 2.8 << QPointF( 0, 0 )
      << int( QgsSimpleMarkerSymbolLayerBase::Circle ) << noStroke << -1.0;
  // Without MarkerTyp the layer is read as a simple marker.
  QTest::newRow( "empty type is simple" )
      << "<SLayer><Allgemein RGBColor=\"255\" Size=\"8\"/><Spezifisch/></SLayer>"
      << "SimpleMarker" << QColor( 255, 0, 0 ) << 360.0 << 2.8 << QPointF( 0, 0 )
      << int( QgsSimpleMarkerSymbolLayerBase::Circle ) << noStroke << -1.0;
  // An Allgemein that follows Spezifisch is ignored, so colour and size stay those of the first
  // one.
  QTest::newRow( "Allgemein after Spezifisch changes nothing" )
      << "<SLayer MarkerTyp=\"Simple\"><Allgemein RGBColor=\"255\" Size=\"8\"/><Spezifisch/><Allgemein RGBColor=\"65280\" Size=\"20\"/></SLayer>"
      << "SimpleMarker" << QColor( 255, 0, 0 ) << 360.0 << 2.8 << QPointF( 0, 0 )
      << int( QgsSimpleMarkerSymbolLayerBase::Circle ) << noStroke << -1.0;
  // Without Spezifisch the reader returns a red circle of size 2 with angle 0 and a grey (35, 35,
  // 35) stroke, whatever Allgemein says. markerLayer skips its unit checks for this row.
  QTest::newRow( "no Spezifisch gives the red fallback circle" )
      << "<SLayer MarkerTyp=\"Simple\"><Allgemein RGBColor=\"65280\" Size=\"8\"/></SLayer>"
      << "SimpleMarker" << QColor( 255, 0, 0 ) << 0.0 << 2.0 << QPointF( 0, 0 )
      << int( QgsSimpleMarkerSymbolLayerBase::Circle ) << QColor( 35, 35, 35 ) << -1.0;
  // A Character layer becomes a FontMarker. Shape -1 and an invalid stroke mark the simple-marker
  // checks as not applicable.
  QTest::newRow( "character" )
      << "<SLayer MarkerTyp=\"Character\"><Allgemein RGBColor=\"16711680\" Size=\"10\" Angle=\"10\"/>"
      "<Spezifisch FontName=\"DejaVu Sans\" Index=\"66\"/></SLayer>"
      << "FontMarker" << QColor( 0, 0, 255 ) << 350.0 << 3.5 << QPointF( 0, 0 ) << -1 << QColor() << -1.0;
  // An Svg layer with an empty Path still becomes an SvgMarker with the converted size.
  QTest::newRow( "svg" )
      << "<SLayer MarkerTyp=\"Svg\"><Allgemein RGBColor=\"255\" Size=\"10\"/><Spezifisch Path=\"\"/></SLayer>"
      << "SvgMarker" << QColor( 255, 0, 0 ) << 360.0 << 3.5 << QPointF( 0, 0 ) << -1 << QColor() << -1.0;
}

void TestSymbolReader::markerLayer()
{
  QFETCH( QString, snippet );
  QFETCH( QString, layerType );
  QFETCH( QColor, color );
  QFETCH( double, angle );
  QFETCH( double, size );
  QFETCH( QPointF, offset );
  QFETCH( int, shape );
  QFETCH( QColor, stroke );
  QFETCH( double, strokeWidth );

  // Read with multi true, the mode used for layers inside a ClassSymbol.
  std::unique_ptr<QgsSymbolLayer> layer( readLayer( QStringLiteral( "marker" ), snippet ) );
  QVERIFY( layer );
  QCOMPARE( layer->layerType(), layerType );
  QgsMarkerSymbolLayer *marker = static_cast<QgsMarkerSymbolLayer *>( layer.get() );
  QCOMPARE( marker->angle(), angle );
  QVERIFY( qFuzzyCompare( marker->size(), size ) );
  QCOMPARE( marker->offset(), offset );
  // A simple marker's color() is its stroke for shapes without fill.
  if ( layerType == QLatin1String( "FontMarker" ) )
  {
    QCOMPARE( marker->color(), color );
  }
  else
  {
    // rgba() alone cannot tell an invalid colour from a valid one, so validity is compared as
    // well, for the "colour no integer" row.
    QCOMPARE( marker->fillColor().rgba(), color.rgba() );
    QCOMPARE( marker->fillColor().isValid(), color.isValid() );
  }
  if ( QgsSimpleMarkerSymbolLayer *simple = dynamic_cast<QgsSimpleMarkerSymbolLayer *>( marker ) )
  {
    QCOMPARE( int( simple->shape() ), shape );
    QCOMPARE( simple->strokeColor().rgba(), stroke.rgba() );
    // Every simple-marker row, the fallback included, expects a bevel join.
    QCOMPARE( simple->penJoinStyle(), Qt::BevelJoin );
    if ( strokeWidth >= 0 )
      QVERIFY( qFuzzyCompare( simple->strokeWidth(), strokeWidth ) );
  }
  // The fallback circle is not expected to carry millimetre units, so only the other rows check
  // them.
  if ( QTest::currentDataTag() != QLatin1String( "no Spezifisch gives the red fallback circle" ) )
  {
    QCOMPARE( marker->sizeUnit(), QgsUnitTypes::RenderMillimeters );
    QCOMPARE( marker->offsetUnit(), QgsUnitTypes::RenderMillimeters );
  }
}

// Index is a decimal code point. A missing Index gives 65, "A", and 9679 is U+25CF. 128512 is
// U+1F600, above U+FFFF, so the expected string is the two-unit surrogate pair that fromUcs4
// builds.
void TestSymbolReader::markerCharacter_data()
{
  QTest::addColumn<QString>( "index" );
  QTest::addColumn<QString>( "character" );
  QTest::newRow( "missing" ) << QString() << QStringLiteral( "A" );
  QTest::newRow( "65" ) << QStringLiteral( "65" ) << QStringLiteral( "A" );
  QTest::newRow( "black circle" ) << QStringLiteral( "9679" ) << QString( QChar( 0x25CF ) );
  const uint smiley = 0x1F600;
  QTest::newRow( "above U+FFFF" ) << QStringLiteral( "128512" ) << QString::fromUcs4( &smiley, 1 );
}

void TestSymbolReader::markerCharacter()
{
  QFETCH( QString, index );
  QFETCH( QString, character );
  // A null index leaves the Index attribute out entirely, so the "missing" row tests the default
  // character.
  const QString indexAttribute = index.isNull() ? QString() : QStringLiteral( " Index=\"%1\"" ).arg( index );
  std::unique_ptr<QgsSymbolLayer> layer( readLayer( QStringLiteral( "marker" ),
                                         QStringLiteral( "<SLayer MarkerTyp=\"Character\"><Allgemein Size=\"8\"/>"
                                             "<Spezifisch FontName=\"Kein Font Vorhanden\"%1/></SLayer>" ).arg( indexAttribute ) ) );
  QgsFontMarkerSymbolLayer *font = dynamic_cast<QgsFontMarkerSymbolLayer *>( layer.get() );
  QVERIFY( font );
  QCOMPARE( font->character(), character );
  // The family is kept as written even though no such font is installed.
  QCOMPARE( font->fontFamily(), QStringLiteral( "Kein Font Vorhanden" ) );
}

void TestSymbolReader::markerReaderStopsAtEnclosingEnd()
{
  // Not multi: the end of the MarkerSymbol ends the layer, and the reader stays on it.
  const QString snippet = QStringLiteral( "<SLayer MarkerTyp=\"Simple\"><Allgemein RGBColor=\"65280\" Size=\"8\"/>"
                                          "<MarkerSymbol></MarkerSymbol><Spezifisch Style=\"1\"/></SLayer>" );
  QXmlStreamReader xml( snippet );
  QVERIFY( moveToStart( xml, QStringLiteral( "SLayer" ) ) );
  // Called directly rather than through readLayer, so the reader position after the call can be
  // checked.
  std::unique_ptr<QgsSymbolLayer> layer( SymbolReader::readMarkerLayer( xml, false ) );
  QVERIFY( xml.isEndElement() );
  QCOMPARE( xml.name().toString(), QStringLiteral( "MarkerSymbol" ) );
  // No Spezifisch was met: the fallback circle.
  QCOMPARE( static_cast<QgsSimpleMarkerSymbolLayer *>( layer.get() )->color(), QColor( 255, 0, 0 ) );
  // The fallback size 2 is used as it is, not the 2.8 mm that Size 8 would convert to.
  QCOMPARE( static_cast<QgsSimpleMarkerSymbolLayer *>( layer.get() )->size(), 2.0 );
}

// Reads a Character layer three times: with a missing family, then an installed one, then the
// missing one again. Exactly one log line about the missing font is expected, so a family that has
// already been reported is not reported again.
void TestSymbolReader::missingFontIsLoggedOnce()
{
  const QStringList installed = QFontDatabase().families();
  // The middle read needs an installed family, and the check below needs a name that is surely
  // absent from the font database.
  QVERIFY( !installed.isEmpty() );
  const QString missing = QStringLiteral( "Kartavia Fehlende Schrift" );
  QVERIFY( !installed.contains( missing, Qt::CaseInsensitive ) );
  const QString snippet = QStringLiteral( "<SLayer MarkerTyp=\"Character\"><Allgemein Size=\"8\"/><Spezifisch FontName=\"%1\" Index=\"66\"/></SLayer>" );

  // Enables debug output of the symbology category so that the reader's message reaches
  // collectSymbologyLog.
  QLoggingCategory::setFilterRules( QStringLiteral( "kartavia.symbology.debug=true" ) );
  sSymbologyLog.clear();
  const QtMessageHandler previous = qInstallMessageHandler( collectSymbologyLog );
  for ( const QString &family : { missing, installed.first(), missing } )
  {
    std::unique_ptr<QgsSymbolLayer> layer( readLayer( QStringLiteral( "marker" ), snippet.arg( family ) ) );
    // Qt substitutes the font when drawing; the layer keeps the stored name.
    QCOMPARE( static_cast<QgsFontMarkerSymbolLayer *>( layer.get() )->fontFamily(), family );
  }
  // Restores the previous handler and clears the filter rules before the checks, so later tests
  // log as before.
  qInstallMessageHandler( previous );
  QLoggingCategory::setFilterRules( QString() );

  const QStringList missingFonts = sSymbologyLog.filter( QStringLiteral( "Schriftart nicht vorhanden" ) );
  QCOMPARE( missingFonts.size(), 1 );
  QVERIFY( missingFonts.first().contains( missing ) );
}

// Covers three ways an SVG Path is resolved. An existing absolute path is kept. A path from
// another machine is found by its file name in the SVG search paths, here a folder under the QGIS
// settings directory. A path written with backslashes and in a different letter case is matched to
// the file on disk.
void TestSymbolReader::svgPathFoundBySearchPath()
{
  const QString dir = QgsApplication::qgisSettingsDirPath() + QStringLiteral( "svg/kartavia" );
  QVERIFY( QDir().mkpath( dir ) );
  QFile svg( dir + QStringLiteral( "/pegel.svg" ) );
  QVERIFY( svg.open( QIODevice::WriteOnly ) );
  // A minimal SVG document, so the file is a readable image.
  svg.write( "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><circle cx=\"5\" cy=\"5\" r=\"4\"/></svg>" );
  svg.close();

  std::unique_ptr<QgsSymbolLayer> existing( readLayer( QStringLiteral( "marker" ),
      QStringLiteral( "<SLayer MarkerTyp=\"Svg\"><Allgemein Size=\"8\"/><Spezifisch Path=\"%1\"/></SLayer>" ).arg( svg.fileName() ) ) );
  QCOMPARE( static_cast<QgsSvgMarkerSymbolLayer *>( existing.get() )->path(), svg.fileName() );

  std::unique_ptr<QgsSymbolLayer> moved( readLayer( QStringLiteral( "marker" ),
                                         QStringLiteral( "<SLayer MarkerTyp=\"Svg\"><Allgemein Size=\"8\"/>"
                                             "<Spezifisch Path=\"C:\\Programme\\KVplus\\Symbole\\pegel.svg\"/></SLayer>" ) ) );
  // Compared as canonical paths, because the found file may be reached through a different but
  // equivalent path.
  QCOMPARE( QFileInfo( static_cast<QgsSvgMarkerSymbolLayer *>( moved.get() )->path() ).canonicalFilePath(),
            QFileInfo( svg.fileName() ).canonicalFilePath() );

  // Outside the SVG search paths, written with backslashes and in another letter case: found through the stored-path rules.
  QTemporaryDir symbols;
  QVERIFY( QDir( symbols.path() ).mkpath( QStringLiteral( "Symbole" ) ) );
  const QString localFile = symbols.path() + QStringLiteral( "/Symbole/Brunnen.svg" );
  QVERIFY( QFile::copy( svg.fileName(), localFile ) );
  // The stored path differs from the real file in letter case (SYMBOLE, brunnen) and uses
  // backslashes. The reader is expected to return the path as it exists on disk.
  QString stored = symbols.path() + QStringLiteral( "/SYMBOLE/brunnen.svg" );
  stored.replace( QLatin1Char( '/' ), QLatin1Char( '\\' ) );
  std::unique_ptr<QgsSymbolLayer> local( readLayer( QStringLiteral( "marker" ),
                                         QStringLiteral( "<SLayer MarkerTyp=\"Svg\"><Allgemein Size=\"8\"/><Spezifisch Path=\"%1\"/></SLayer>" ).arg( stored ) ) );
  QCOMPARE( static_cast<QgsSvgMarkerSymbolLayer *>( local.get() )->path(), localFile );
}

// Width and the SLayer's Offset go from points to millimetres (2 → 0.7, 1 → 0.4, 4 → 1.4). Style 0
// to 4 selects solid, dash, dot, dash-dot and dash-dot-dot, and anything else gives solid.
// Cartographic lines also map Cap 0/1/2 to flat/round/square and Join 0/1/2 to miter/round/bevel.
void TestSymbolReader::lineLayer_data()
{
  QTest::addColumn<QString>( "snippet" );
  QTest::addColumn<QString>( "layerType" );
  QTest::addColumn<QColor>( "color" );
  QTest::addColumn<double>( "width" );
  QTest::addColumn<double>( "offset" );
  QTest::addColumn<int>( "penStyle" );
  QTest::addColumn<int>( "cap" );
  QTest::addColumn<int>( "join" );

  // The defaults come from a freshly built QGIS layer, so rows that expect untouched cap and join
  // follow the library's own defaults.
  const int defaultCap = int( QgsSimpleLineSymbolLayer().penCapStyle() );
  const int defaultJoin = int( QgsSimpleLineSymbolLayer().penJoinStyle() );
  const QString simple = QStringLiteral( "<SLayer LineTyp=\"Simple\"><Allgemein Color=\"255\" Width=\"2\"/><Spezifisch Style=\"%1\"/></SLayer>" );
  QTest::newRow( "solid" ) << simple.arg( 0 ) << "SimpleLine" << QColor( 255, 0, 0 ) << 0.7 << 0.0 << int( Qt::SolidLine ) << defaultCap << defaultJoin;
  QTest::newRow( "dash" ) << simple.arg( 1 ) << "SimpleLine" << QColor( 255, 0, 0 ) << 0.7 << 0.0 << int( Qt::DashLine ) << defaultCap << defaultJoin;
  QTest::newRow( "dot" ) << simple.arg( 2 ) << "SimpleLine" << QColor( 255, 0, 0 ) << 0.7 << 0.0 << int( Qt::DotLine ) << defaultCap << defaultJoin;
  QTest::newRow( "dash dot" ) << simple.arg( 3 ) << "SimpleLine" << QColor( 255, 0, 0 ) << 0.7 << 0.0 << int( Qt::DashDotLine ) << defaultCap << defaultJoin;
  QTest::newRow( "dash dot dot" ) << simple.arg( 4 ) << "SimpleLine" << QColor( 255, 0, 0 ) << 0.7 << 0.0 << int( Qt::DashDotDotLine ) << defaultCap << defaultJoin;
  QTest::newRow( "other style" ) << simple.arg( 9 ) << "SimpleLine" << QColor( 255, 0, 0 ) << 0.7 << 0.0 << int( Qt::SolidLine ) << defaultCap << defaultJoin;
  QTest::newRow( "style no integer" ) << simple.arg( "x" ) << "SimpleLine" << QColor( 255, 0, 0 ) << 0.7 << 0.0 << int( Qt::SolidLine ) << defaultCap << defaultJoin;
  QTest::newRow( "transparent" )
      << "<SLayer LineTyp=\"Simple\"><Allgemein Color=\"255\" Transparency=\"0\" Width=\"1\"/><Spezifisch Style=\"0\"/></SLayer>"
      << "SimpleLine" << QColor( 255, 0, 0, 0 ) << 0.4 << 0.0 << int( Qt::SolidLine ) << defaultCap << defaultJoin;

  const QString cartographic = QStringLiteral( "<SLayer LineTyp=\"Cartographic\" Offset=\"4\"><Allgemein Color=\"255\" Width=\"2\"/>"
                               "<Spezifisch Style=\"1\" Cap=\"%1\" Join=\"%2\"/></SLayer>" );
  QTest::newRow( "round cap, miter join" ) << cartographic.arg( 1 ).arg( 0 ) << "SimpleLine" << QColor( 255, 0, 0 ) << 0.7 << 1.4
      << int( Qt::DashLine ) << int( Qt::RoundCap ) << int( Qt::MiterJoin );
  QTest::newRow( "flat cap, round join" ) << cartographic.arg( 0 ).arg( 1 ) << "SimpleLine" << QColor( 255, 0, 0 ) << 0.7 << 1.4
      << int( Qt::DashLine ) << int( Qt::FlatCap ) << int( Qt::RoundJoin );
  QTest::newRow( "square cap, bevel join" ) << cartographic.arg( 2 ).arg( 2 ) << "SimpleLine" << QColor( 255, 0, 0 ) << 0.7 << 1.4
      << int( Qt::DashLine ) << int( Qt::SquareCap ) << int( Qt::BevelJoin );
  // A Cap and Join that are not integers give a square cap and a bevel join, not the layer
  // defaults.
  QTest::newRow( "cap and join no integer" ) << cartographic.arg( "x" ).arg( "" ) << "SimpleLine" << QColor( 255, 0, 0 ) << 0.7 << 1.4
      << int( Qt::DashLine ) << int( Qt::SquareCap ) << int( Qt::BevelJoin );
  // With the HashLine subtype, the outer colour and width are used, while Cap, Join, Offset and
  // the nested line are not applied: the result is a solid line with the default cap and join.
  QTest::newRow( "hash line keeps default cap and join" )
      << "<SLayer LineTyp=\"Cartographic\" LineUTyp=\"HashLine\" Offset=\"0\"><Allgemein Color=\"255\" Width=\"2\"/>"
      "<Spezifisch Style=\"0\" Cap=\"1\" Join=\"1\"><HashLine><Name/><SType Name=\"Multi\"/>"
      "<SLayer LineTyp=\"Simple\"><Allgemein Color=\"65280\" Width=\"9\"/><Spezifisch Style=\"2\"/></SLayer></HashLine></Spezifisch></SLayer>"
      << "SimpleLine" << QColor( 255, 0, 0 ) << 0.7 << 0.0 << int( Qt::SolidLine ) << defaultCap << defaultJoin;
  // A Picture line is not converted; the reader returns a grey (35, 35, 35) line of width 0.26
  // instead.
  QTest::newRow( "picture gives the grey fallback" )
      << "<SLayer LineTyp=\"Picture\"><Allgemein Color=\"255\" Width=\"2\"/><Spezifisch/></SLayer>"
      << "SimpleLine" << QColor( 35, 35, 35 ) << 0.26 << 0.0 << int( Qt::SolidLine ) << defaultCap << defaultJoin;
  // The MarkerLine subtype becomes a marker line whose sub-symbol is read from LineMarker. The
  // remaining columns are unused, because lineLayer checks marker lines separately.
  QTest::newRow( "marker line" )
      << "<SLayer LineTyp=\"Cartographic\" LineUTyp=\"MarkerLine\" Offset=\"4\"><Allgemein Color=\"255\" Width=\"2\"/>"
      "<Spezifisch Style=\"0\"><LineMarker><Name/><SType Name=\"Multi\" SLayerCount=\"1\"/>"
      "<SLayer MarkerTyp=\"Simple\"><Allgemein RGBColor=\"65280\" Size=\"10\"/><Spezifisch Style=\"1\"/></SLayer>"
      "</LineMarker></Spezifisch></SLayer>"
      << "MarkerLine" << QColor() << 0.0 << 0.0 << -1 << -1 << -1;
}

void TestSymbolReader::lineLayer()
{
  QFETCH( QString, snippet );
  QFETCH( QString, layerType );
  QFETCH( QColor, color );
  QFETCH( double, width );
  QFETCH( double, offset );
  QFETCH( int, penStyle );
  QFETCH( int, cap );
  QFETCH( int, join );

  std::unique_ptr<QgsSymbolLayer> layer( readLayer( QStringLiteral( "line" ), snippet ) );
  QVERIFY( layer );
  QCOMPARE( layer->layerType(), layerType );
  // Marker lines are checked here and the test returns, since the simple-line columns do not apply
  // to them.
  if ( QgsMarkerLineSymbolLayer *markerLine = dynamic_cast<QgsMarkerLineSymbolLayer *>( layer.get() ) )
  {
    // Without a Template the interval is 3.0, and markers turn with the line.
    QCOMPARE( markerLine->interval(), 3.0 );
    QVERIFY( markerLine->rotateSymbols() );
    QgsSymbol *marker = markerLine->subSymbol();
    QVERIFY( marker );
    QCOMPARE( marker->symbolLayerCount(), 1 );
    QCOMPARE( marker->symbolLayer( 0 )->color(), QColor( 0, 255, 0 ) );
    QCOMPARE( static_cast<QgsSimpleMarkerSymbolLayer *>( marker->symbolLayer( 0 ) )->shape(), QgsSimpleMarkerSymbolLayerBase::Square );
    return;
  }
  QgsSimpleLineSymbolLayer *line = static_cast<QgsSimpleLineSymbolLayer *>( layer.get() );
  QCOMPARE( line->color().rgba(), color.rgba() );
  QVERIFY( qFuzzyCompare( line->width(), width ) );
  // 1 is added to both sides because qFuzzyCompare does not work when a value is 0, as the offset
  // is in most rows.
  QVERIFY( qFuzzyCompare( 1 + line->offset(), 1 + offset ) );
  QCOMPARE( int( line->penStyle() ), penStyle );
  QCOMPARE( int( line->penCapStyle() ), cap );
  QCOMPARE( int( line->penJoinStyle() ), join );
}

// The Template's PatternElt marks and gaps become a custom dash vector in written order, with
// Interval 1. From (6, 3), (1, 3) and a mark "x" that does not parse, only the gap 2 of the last
// element is kept, giving 6, 3, 1, 3, 2.
void TestSymbolReader::dashPatternFromTemplate()
{
  std::unique_ptr<QgsSymbolLayer> layer( readLayer( QStringLiteral( "line" ),
                                         QStringLiteral( "<SLayer LineTyp=\"Cartographic\" LineUTyp=\"\" Offset=\"0\"><Allgemein Color=\"0\" Width=\"1\"/>"
                                             "<Spezifisch Cap=\"0\" Join=\"0\"><Template PatternElts=\"3\" Interval=\"1\"><Geometry/>"
                                             "<PatternElt Index=\"0\" Mark=\"6\" Gap=\"3\"/><PatternElt Index=\"1\" Mark=\"1\" Gap=\"3\"/>"
                                             "<PatternElt Index=\"2\" Mark=\"x\" Gap=\"2\"/></Template></Spezifisch></SLayer>" ) ) );
  QgsSimpleLineSymbolLayer *line = dynamic_cast<QgsSimpleLineSymbolLayer *>( layer.get() );
  QVERIFY( line );
  QVERIFY( line->useCustomDashPattern() );
  QCOMPARE( line->customDashVector(), QVector<qreal>() << 6 << 3 << 1 << 3 << 2 );
  QCOMPARE( line->customDashPatternUnit(), QgsUnitTypes::RenderMillimeters );
}

// The expected interval is the pattern length in points (mark plus gap of every element, times
// Interval), divided by the number of elements with a mark above 0, then converted to millimetres.
// A pattern that yields nothing keeps the default 3.0.
void TestSymbolReader::markerLineIntervalFromTemplate_data()
{
  QTest::addColumn<QString>( "spezifisch" );
  QTest::addColumn<double>( "interval" );

  const QString lineMarker = QStringLiteral( "<LineMarker><Name/><SType Name=\"Multi\"/><SLayer MarkerTyp=\"Simple\"><Allgemein Size=\"4\"/>"
                             "<Spezifisch/></SLayer></LineMarker>" );
  // Builds a Template; a null interval leaves the Interval attribute out.
  auto pattern = []( const QString & interval, const QString & elements )
  {
    return QStringLiteral( "<Template%1><Geometry/>%2</Template>" )
           .arg( interval.isNull() ? QString() : QStringLiteral( " Interval=\"%1\"" ).arg( interval ), elements );
  };
  auto element = []( const char *mark, const char *gap )
  {
    return QStringLiteral( "<PatternElt Mark=\"%1\" Gap=\"%2\"/>" ).arg( QLatin1String( mark ), QLatin1String( gap ) );
  };

  QTest::newRow( "no Template" ) << lineMarker << 3.0;
  // 22.7 points.
  QTest::newRow( "one mark, as written" ) << pattern( QStringLiteral( "1" ), element( "1", "21.7" ) ) + lineMarker << 8.0;
  // The cartographic line is replaced by the marker line before the Template: 2 points.
  QTest::newRow( "after the LineMarker, no Interval" ) << lineMarker + pattern( QString(), element( "1", "1" ) ) << 0.7;
  // (2 + 6) x 2 = 16 points.
  QTest::newRow( "Interval as factor" ) << pattern( QStringLiteral( "2" ), element( "2", "6" ) ) + lineMarker << 5.6;
  // 1,5 × (2 + 6) = 12 points → 4.2 mm.
  QTest::newRow( "decimal comma" ) << pattern( QStringLiteral( "1,5" ), element( "2", "6" ) ) + lineMarker << 4.2;
  // 20 points shared by two marks.
  QTest::newRow( "two marks share the pattern" ) << pattern( QStringLiteral( "1" ), element( "1", "9" ) + element( "1", "9" ) ) + lineMarker << 3.5;
  // Both elements count towards the length, 0 + 5 + 2 + 3 = 10 points, but only the second places
  // a marker, so 10 points → 3.5.
  QTest::newRow( "a mark of 0 places no marker" ) << pattern( QStringLiteral( "1" ), element( "0", "5" ) + element( "2", "3" ) ) + lineMarker << 3.5;
  // A mark that does not parse counts as 0: 4 + 2 + 4 = 10 points for one marker → 3.5.
  QTest::newRow( "a mark that is no number" ) << pattern( QStringLiteral( "1" ), element( "x", "4" ) + element( "2", "4" ) ) + lineMarker << 3.5;
  QTest::newRow( "empty pattern" ) << pattern( QStringLiteral( "1" ), QString() ) + lineMarker << 3.0;
  // Interval 0 makes the length 0, so the default 3.0 stays.
  QTest::newRow( "Interval 0" ) << pattern( QStringLiteral( "0" ), element( "1", "9" ) ) + lineMarker << 3.0;
}

void TestSymbolReader::markerLineIntervalFromTemplate()
{
  QFETCH( QString, spezifisch );
  QFETCH( double, interval );

  std::unique_ptr<QgsSymbolLayer> layer( readLayer( QStringLiteral( "line" ),
                                         QStringLiteral( "<SLayer LineTyp=\"Cartographic\" LineUTyp=\"MarkerLine\"><Allgemein Color=\"0\" Width=\"1\"/>"
                                             "<Spezifisch Style=\"0\">%1</Spezifisch></SLayer>" ).arg( spezifisch ) ) );
  QgsMarkerLineSymbolLayer *markerLine = dynamic_cast<QgsMarkerLineSymbolLayer *>( layer.get() );
  QVERIFY( markerLine );
  // The tolerance of 0.05 covers rounding of the converted length; on failure the message shows
  // the value that was read.
  QVERIFY2( qgsDoubleNear( markerLine->interval(), interval, 0.05 ), qPrintable( QString::number( markerLine->interval() ) ) );
  QCOMPARE( markerLine->intervalUnit(), QgsUnitTypes::RenderMillimeters );
  QVERIFY( markerLine->rotateSymbols() );
  QVERIFY( markerLine->subSymbol() );
  QCOMPARE( mMessages->count(), 0 );
}

// A gradient with a colour ramp is read as a simple fill in its Allgemein colour, with
// Transparency ignored. Picture and SVG fills are replaced by a blue fallback fill.
void TestSymbolReader::fillLayer_data()
{
  QTest::addColumn<QString>( "snippet" );
  QTest::addColumn<QString>( "layerType" );
  QTest::addColumn<QColor>( "color" );

  QTest::newRow( "simple" ) << "<SLayer FillTyp=\"Simple\"><Allgemein Color=\"255\"/><Spezifisch Style=\"0\"/></SLayer>"
                            << "SimpleFill" << QColor( 255, 0, 0 );
  QTest::newRow( "simple transparent" ) << "<SLayer FillTyp=\"Simple\"><Allgemein Color=\"255\" Transparency=\"0\"/><Spezifisch/></SLayer>"
                                        << "SimpleFill" << QColor( 255, 0, 0, 0 );
  QTest::newRow( "gradient with ramp" )
      << "<SLayer FillTyp=\"Gradient\"><Allgemein Color=\"65280\" Transparency=\"0\"/><ColorRamp><RType Name=\"Single\"/><RPart PartTyp=\"Random\">"
      "<Spezifisch StartHue=\"10\"/></RPart></ColorRamp><Spezifisch Style=\"0\"/></SLayer>"
      << "SimpleFill" << QColor( 0, 255, 0 );
  QTest::newRow( "picture gives the blue fallback" ) << "<SLayer FillTyp=\"Picture\"><Allgemein Color=\"255\"/><Spezifisch/></SLayer>"
      << "SimpleFill" << QColor( 0, 0, 255 );
  QTest::newRow( "svg gives the blue fallback" ) << "<SLayer FillTyp=\"SVG\"><Allgemein Color=\"255\"/><Spezifisch/></SLayer>"
      << "SimpleFill" << QColor( 0, 0, 255 );
}

void TestSymbolReader::fillLayer()
{
  QFETCH( QString, snippet );
  QFETCH( QString, layerType );
  QFETCH( QColor, color );
  std::unique_ptr<QgsSymbolLayer> layer( readLayer( QStringLiteral( "fill" ), snippet ) );
  QCOMPARE( layer->layerType(), layerType );
  QCOMPARE( layer->color().rgba(), color.rgba() );
  QgsSimpleFillSymbolLayer *fill = static_cast<QgsSimpleFillSymbolLayer *>( layer.get() );
  // Every row, the fallbacks included, is expected to be solid, with bevel joins and a stroke
  // width of 0.26.
  QCOMPARE( fill->brushStyle(), Qt::SolidPattern );
  QCOMPARE( fill->penJoinStyle(), Qt::BevelJoin );
  QCOMPARE( fill->strokeWidth(), 0.26 );
  // Only the fallback fills carry a visible grey stroke; the others get a fully transparent one.
  if ( QString( QTest::currentDataTag() ).endsWith( QLatin1String( "fallback" ) ) )
    QCOMPARE( fill->strokeColor(), QColor( 35, 35, 35 ) );
  else
    QCOMPARE( fill->strokeColor().alpha(), 0 );
}

// Style 0 is solid, 1 is no brush, and 2 to 7 are the Qt hatch patterns in Qt's own order. 8 and a
// non-integer fall back to solid.
void TestSymbolReader::brushStyles_data()
{
  QTest::addColumn<QString>( "style" );
  QTest::addColumn<int>( "brush" );
  QTest::newRow( "0" ) << "0" << int( Qt::SolidPattern );
  QTest::newRow( "1" ) << "1" << int( Qt::NoBrush );
  QTest::newRow( "2" ) << "2" << int( Qt::HorPattern );
  QTest::newRow( "3" ) << "3" << int( Qt::VerPattern );
  QTest::newRow( "4" ) << "4" << int( Qt::FDiagPattern );
  QTest::newRow( "5" ) << "5" << int( Qt::BDiagPattern );
  QTest::newRow( "6" ) << "6" << int( Qt::CrossPattern );
  QTest::newRow( "7" ) << "7" << int( Qt::DiagCrossPattern );
  QTest::newRow( "8" ) << "8" << int( Qt::SolidPattern );
  QTest::newRow( "no integer" ) << "x" << int( Qt::SolidPattern );
}

void TestSymbolReader::brushStyles()
{
  QFETCH( QString, style );
  QFETCH( int, brush );
  std::unique_ptr<QgsSymbolLayer> layer( readLayer( QStringLiteral( "fill" ),
                                         QStringLiteral( "<SLayer FillTyp=\"Simple\"><Allgemein Color=\"0\"/><Spezifisch Style=\"%1\"/></SLayer>" ).arg( style ) ) );
  QCOMPARE( int( static_cast<QgsSimpleFillSymbolLayer *>( layer.get() )->brushStyle() ), brush );
}

// Point pattern separations and offsets go from points to millimetres, with the Y offset negated
// as for markers: 10 → 3.5, 20 → 7.1, 4 → 1.4 and 2 → -0.7. The nested MarkerSymbol becomes the
// sub-symbol.
void TestSymbolReader::patternFillsTakeTheirSubSymbols()
{
  std::unique_ptr<QgsSymbolLayer> points( readLayer( QStringLiteral( "fill" ),
                                          QStringLiteral( "<SLayer FillTyp=\"Marker\"><Allgemein Color=\"255\" Transparency=\"0\"/>"
                                              "<Spezifisch XSeparation=\"10\" YSeparation=\"20\" XOffset=\"4\" YOffset=\"2\"><MarkerSymbol><Name/>"
                                              "<SType Name=\"Multi\"/><SLayer MarkerTyp=\"Simple\"><Allgemein RGBColor=\"65280\" Size=\"4\"/>"
                                              "<Spezifisch Style=\"1\"/></SLayer></MarkerSymbol></Spezifisch></SLayer>" ) ) );
  QgsPointPatternFillSymbolLayer *pointFill = dynamic_cast<QgsPointPatternFillSymbolLayer *>( points.get() );
  QVERIFY( pointFill );
  QCOMPARE( pointFill->distanceX(), 3.5 );
  QCOMPARE( pointFill->distanceY(), 7.1 );
  QCOMPARE( pointFill->displacementX(), 1.4 );
  QCOMPARE( pointFill->displacementY(), -0.7 );
  QCOMPARE( pointFill->distanceXUnit(), QgsUnitTypes::RenderMillimeters );
  QCOMPARE( pointFill->subSymbol()->symbolLayer( 0 )->color(), QColor( 0, 255, 0 ) );

  // Line pattern fills keep the angle as written (45). They convert Separation and Offset (10 →
  // 3.5, 2 → 0.7, with no change of sign) and take the nested LineSymbol as their sub-symbol.
  std::unique_ptr<QgsSymbolLayer> lines( readLayer( QStringLiteral( "fill" ),
                                         QStringLiteral( "<SLayer FillTyp=\"Line\"><Allgemein Color=\"255\" Transparency=\"0\"/>"
                                             "<Spezifisch Angle=\"45\" Separation=\"10\" Offset=\"2\"><LineSymbol><Name/><SType Name=\"Multi\"/>"
                                             "<SLayer LineTyp=\"Simple\"><Allgemein Color=\"16711680\" Width=\"1\"/><Spezifisch Style=\"2\"/></SLayer>"
                                             "</LineSymbol></Spezifisch></SLayer>" ) ) );
  QgsLinePatternFillSymbolLayer *lineFill = dynamic_cast<QgsLinePatternFillSymbolLayer *>( lines.get() );
  QVERIFY( lineFill );
  QCOMPARE( lineFill->lineAngle(), 45.0 );
  QCOMPARE( lineFill->distance(), 3.5 );
  QCOMPARE( lineFill->offset(), 0.7 );
  // Transparency is read for simple fills only.
  QCOMPARE( lineFill->color().alpha(), 255 );
  QgsSymbolLayer *subLine = lineFill->subSymbol()->symbolLayer( 0 );
  QCOMPARE( subLine->color(), QColor( 0, 0, 255 ) );
  // Style 2 of the nested line comes through as a dotted pen.
  QCOMPARE( static_cast<QgsSimpleLineSymbolLayer *>( subLine )->penStyle(), Qt::DotLine );

  // An angle that is no finite number is read as none: the hatching keeps QGIS's angle.
  std::unique_ptr<QgsSymbolLayer> noAngle( readLayer( QStringLiteral( "fill" ),
      QStringLiteral( "<SLayer FillTyp=\"Line\"><Allgemein Color=\"255\"/><Spezifisch Angle=\"nan\" Separation=\"10\"/></SLayer>" ) ) );
  QgsLinePatternFillSymbolLayer *noAngleFill = dynamic_cast<QgsLinePatternFillSymbolLayer *>( noAngle.get() );
  QVERIFY( noAngleFill );
  QCOMPARE( noAngleFill->lineAngle(), QgsLinePatternFillSymbolLayer().lineAngle() );
}

void TestSymbolReader::pointPatternWithoutMarkerLeavesNextLayer()
{
  // The writer leaves Spezifisch empty for a point pattern without marker.
  std::unique_ptr<QgsSymbol> symbol( readSymbol( QStringLiteral( "PolygonSymbolizer" ),
                                     classSymbol( QStringLiteral( "<SLayer FillTyp=\"Marker\"><Allgemein Color=\"0\"/><Spezifisch/></SLayer>" )
                                         + simpleFillLayer( 255 ) ) ) );
  QVERIFY( symbol );
  // Both layers are read, so the empty Spezifisch does not swallow the following SLayer. The Multi
  // order puts the later simple fill first.
  QCOMPARE( symbol->symbolLayerCount(), 2 );
  QCOMPARE( symbol->symbolLayer( 0 )->layerType(), QStringLiteral( "SimpleFill" ) );
  QCOMPARE( symbol->symbolLayer( 1 )->layerType(), QStringLiteral( "PointPatternFill" ) );
}

void TestSymbolReader::borderLineComesBackBelowItsFill_data()
{
  QTest::addColumn<QString>( "layers" );
  QTest::addColumn<QStringList>( "expected" );

  // A border-line SLayer as the writer gives a simple line inside a fill symbol: a clear fill and its OutLine.
  const QString borderLine = QStringLiteral( "<SLayer FillTyp=\"Simple\" LColLock=\"False\" LVisible=\"True\" Index=\"0\">"
                             "<Allgemein Color=\"16711680\" Transparency=\"0\">"
                             "<OutLine><Name/><SType Name=\"Multi\" SLayerCount=\"1\"/><SLayer LineTyp=\"Simple\" Offset=\"0.0\" Index=\"0\">"
                             "<Allgemein Width=\"2\" Color=\"16711680\"/><Spezifisch Style=\"1\" Cap=\"0\" Join=\"0\"/></SLayer></OutLine>"
                             "</Allgemein><Spezifisch Style=\"0\"/></SLayer>" );
  // Multi reversal puts the later red fill first. The clear border-line fill is replaced by its
  // blue line, which ends up above the fill.
  QTest::newRow( "simple fill below a simple line" ) << borderLine + simpleFillLayer( 255 )
      << QStringList { "SimpleFill #ffff0000", "SimpleLine #ff0000ff" };
  QTest::newRow( "simple line alone" ) << borderLine << QStringList { "SimpleLine #ff0000ff" };
  // A fill with its outline, as other producers write a bordered fill: the border is drawn on the fill.
  const QString borderedFill = QStringLiteral( "<SLayer FillTyp=\"Simple\" Index=\"0\"><Allgemein Color=\"%1\">"
                               "<OutLine><Name/><SType Name=\"Multi\" SLayerCount=\"2\"/><SLayer LineTyp=\"Simple\"><Allgemein Width=\"2\" Color=\"%2\"/>"
                               "<Spezifisch Style=\"1\"/></SLayer><SLayer LineTyp=\"Simple\"><Allgemein Width=\"1\" Color=\"%3\"/>"
                               "<Spezifisch Style=\"1\"/></SLayer></OutLine></Allgemein><Spezifisch Style=\"0\"/></SLayer>" );
  // The fill stays, and its two outline lines follow it in written order.
  QTest::newRow( "a fill with its outline: the outline's layers above it" )
      << borderedFill.arg( 65280 ).arg( 255 ).arg( 16711680 )
      << QStringList { "SimpleFill #ff00ff00", "SimpleLine #ff0000ff", "SimpleLine #ffff0000" };
  // The two fills are reversed as Multi layers (16776960 packs to cyan, #00ffff), and each is
  // followed by its own outline lines.
  QTest::newRow( "two fills with outlines: each outline on its own fill" )
      << borderedFill.arg( 65280 ).arg( 255 ).arg( 255 ) + borderedFill.arg( 16776960 ).arg( 16711680 ).arg( 16711680 )
      << QStringList { "SimpleFill #ff00ffff", "SimpleLine #ff0000ff", "SimpleLine #ff0000ff",
                       "SimpleFill #ff00ff00", "SimpleLine #ffff0000", "SimpleLine #ffff0000" };
  // The writer gives no SLayer for an outline of a line class it does not know.
  QTest::newRow( "outline without layer: the clear fill stays" )
      << QStringLiteral( "<SLayer FillTyp=\"Simple\" Index=\"0\"><Allgemein Color=\"16711680\" Transparency=\"0\">"
                         "<OutLine><Name/><SType Name=\"Multi\" SLayerCount=\"1\"/></OutLine></Allgemein><Spezifisch Style=\"0\"/></SLayer>" )
      << QStringList { "SimpleFill #000000ff" };
  // A clear fill without an OutLine is kept as an ordinary layer.
  QTest::newRow( "a clear fill of its own stays" )
      << QStringLiteral( "<SLayer FillTyp=\"Simple\" Index=\"0\"><Allgemein Color=\"16711680\" Transparency=\"0\"/><Spezifisch Style=\"0\"/></SLayer>" )
      << QStringList { "SimpleFill #000000ff" };
}

void TestSymbolReader::borderLineComesBackBelowItsFill()
{
  QFETCH( QString, layers );
  QFETCH( QStringList, expected );
  std::unique_ptr<QgsSymbol> symbol( readSymbol( QStringLiteral( "PolygonSymbolizer" ), classSymbol( layers ) ) );
  QVERIFY( symbol );
  QStringList found;
  // Each layer is listed as its type and ARGB colour, so order, type and transparency are checked
  // at once.
  for ( int i = 0; i < symbol->symbolLayerCount(); ++i )
    found << symbol->symbolLayer( i )->layerType() + QLatin1Char( ' ' ) + symbol->symbolLayer( i )->color().name( QColor::HexArgb );
  QCOMPARE( found, expected );
  // When the last layer is a line, its Style 1 must have come through as a dash.
  if ( QgsSimpleLineSymbolLayer *line = dynamic_cast<QgsSimpleLineSymbolLayer *>( symbol->symbolLayer( symbol->symbolLayerCount() - 1 ) ) )
    QCOMPARE( line->penStyle(), Qt::DashLine );
}

void TestSymbolReader::halo()
{
  // The After element follows the Halo, so the test can check that the reader stops on the Halo
  // end tag and not beyond it.
  QXmlStreamReader xml( QStringLiteral( "<Halo Style=\"esriMSHalo\" Size=\"2\">%1</Halo><After/>" ).arg( simpleFillLayer( 16777215 ) ) );
  QVERIFY( moveToStart( xml, QStringLiteral( "Halo" ) ) );
  std::unique_ptr<QgsOuterGlowEffect> glow( SymbolReader::readHalo( xml ) );
  // Size 2 points becomes a spread of 0.7 mm, and the glow takes the nested fill's colour, white,
  // at full opacity.
  QCOMPARE( glow->spread(), 0.7 );
  QCOMPARE( glow->spreadUnit(), QgsUnitTypes::RenderMillimeters );
  QCOMPARE( glow->color(), QColor( 255, 255, 255 ) );
  QCOMPARE( glow->opacity(), 1.0 );
  QVERIFY( xml.isEndElement() && xml.name() == QLatin1String( "Halo" ) );
}

// A Multi ramp with two parts gives one warning and only the first part, a limited random ramp
// with hues 20 to 40. The MinSaturation value "x" does not parse, so satMin comes back as 100;
// count is 10 and valMax 240.
void TestSymbolReader::multiPartRampWarnsOnce()
{
  // A recorder of its own collects the warning for the checks below.
  MessageRecorder messages;
  QXmlStreamReader xml( QStringLiteral( "<ColorRamp><RType Name=\"Multi\"/><RPart PartTyp=\"Random\">"
                                        "<Spezifisch StartHue=\"20\" EndHue=\"40\" MinSaturation=\"x\"/></RPart>"
                                        "<RPart PartTyp=\"Algorithmic\"><Spezifisch/></RPart></ColorRamp>" ) );
  QVERIFY( moveToStart( xml, QStringLiteral( "ColorRamp" ) ) );
  std::unique_ptr<QgsColorRamp> ramp( SymbolReader::readColorRamp( xml ) );
  QCOMPARE( messages.count(), 1 );
  QCOMPARE( messages.last().kind, UserMessage::Warning );
  QCOMPARE( messages.last().title, QStringLiteral( "Kartavia" ) );
  QCOMPARE( messages.last().text, QStringLiteral( "QGis unterstützt keinen Multipart-ColorRamp. Es wird lediglich der erste Teil verwendet." ) );
  QgsLimitedRandomColorRamp *random = dynamic_cast<QgsLimitedRandomColorRamp *>( ramp.get() );
  QVERIFY( random );
  QCOMPARE( random->count(), 10 );
  QCOMPARE( random->hueMin(), 20 );
  QCOMPARE( random->hueMax(), 40 );
  QCOMPARE( random->satMin(), 100 );
  QCOMPARE( random->valMax(), 240 );
}

// Three lines are written red, green, blue. A Multi symbol reverses them, while a Single symbol
// keeps their order.
void TestSymbolReader::layerOrder_data()
{
  QTest::addColumn<QString>( "type" );
  QTest::addColumn<QStringList>( "colors" );
  QTest::newRow( "multi reverses" ) << "Multi" << ( QStringList() << "#0000ff" << "#00ff00" << "#ff0000" );
  QTest::newRow( "single keeps order" ) << "Single" << ( QStringList() << "#ff0000" << "#00ff00" << "#0000ff" );
}

void TestSymbolReader::layerOrder()
{
  QFETCH( QString, type );
  QFETCH( QStringList, colors );
  const QString layer = QStringLiteral( "<SLayer LineTyp=\"Simple\"><Allgemein Color=\"%1\" Width=\"1\"/><Spezifisch Style=\"0\"/></SLayer>" );
  std::unique_ptr<QgsSymbol> symbol( readSymbol( QStringLiteral( "LineSymbolizer" ),
                                     classSymbol( layer.arg( 255 ) + layer.arg( 65280 ) + layer.arg( 16711680 ), type ) ) );
  QVERIFY( symbol );
  // A LineSymbolizer yields a line symbol.
  QCOMPARE( symbol->type(), Qgis::SymbolType::Line );
  QStringList actual;
  for ( int i = 0; i < symbol->symbolLayerCount(); ++i )
    actual << symbol->symbolLayer( i )->color().name();
  QCOMPARE( actual, colors );
}

// Only LColLock exactly "True" locks the colour. LVisible "False" disables the layer, and a
// missing LVisible leaves it enabled.
void TestSymbolReader::colourLock_data()
{
  QTest::addColumn<QString>( "lock" );
  QTest::addColumn<bool>( "locked" );
  QTest::addColumn<QString>( "visibility" );
  QTest::addColumn<bool>( "enabled" );
  QTest::newRow( "True" ) << "True" << true << " LVisible=\"True\"" << true;
  QTest::newRow( "true" ) << "true" << false << " LVisible=\"True\"" << true;
  QTest::newRow( "False" ) << "False" << false << " LVisible=\"True\"" << true;
  QTest::newRow( "hidden layer" ) << "False" << false << " LVisible=\"False\"" << false;
  QTest::newRow( "no LVisible" ) << "False" << false << "" << true;
}

void TestSymbolReader::colourLock()
{
  QFETCH( QString, lock );
  QFETCH( bool, locked );
  QFETCH( QString, visibility );
  QFETCH( bool, enabled );
  std::unique_ptr<QgsSymbol> symbol( readSymbol( QStringLiteral( "PointSymbolizer" ),
                                     classSymbol( QStringLiteral( "<SLayer MarkerTyp=\"Simple\" LColLock=\"%1\"%2>"
                                         "<Allgemein Size=\"8\"/><Spezifisch/></SLayer>" ).arg( lock, visibility ) ) ) );
  QCOMPARE( symbol->symbolLayer( 0 )->isLocked(), locked );
  QCOMPARE( symbol->symbolLayer( 0 )->enabled(), enabled );
}

// Andere values of "False", "false" or empty are all stored as "false" in the properties map;
// "True" or no Andere attribute are not.
void TestSymbolReader::switchedOffClass_data()
{
  QTest::addColumn<QString>( "attribute" );
  QTest::addColumn<bool>( "switchedOff" );
  QTest::newRow( "False" ) << " Andere=\"False\"" << true;
  QTest::newRow( "false" ) << " Andere=\"false\"" << true;
  QTest::newRow( "empty" ) << " Andere=\"\"" << true;
  QTest::newRow( "True" ) << " Andere=\"True\"" << false;
  QTest::newRow( "none" ) << "" << false;
}

void TestSymbolReader::switchedOffClass()
{
  QFETCH( QString, attribute );
  QFETCH( bool, switchedOff );
  const QString snippet = QStringLiteral( "<Classification><ClassSymbol%1><Name/><SType Name=\"Multi\"/>"
                                          "<SLayer MarkerTyp=\"Simple\"><Allgemein Size=\"8\"/><Spezifisch/></SLayer></ClassSymbol></Classification>" )
                          .arg( attribute );
  // Starting on the ClassSymbol start tag, as after the classification reader.
  QMap<QString, QString> onStart;
  std::unique_ptr<QgsSymbol> first( readSymbol( QStringLiteral( "PointSymbolizer" ), snippet, &onStart ) );
  QVERIFY( first );
  QCOMPARE( onStart.value( QStringLiteral( "Andere" ) ) == QLatin1String( "false" ), switchedOff );

  // Starting before it, as for every later class.
  QXmlStreamReader xml( snippet );
  QVERIFY( moveToStart( xml, QStringLiteral( "Classification" ) ) );
  QMap<QString, QString> before;
  std::unique_ptr<QgsSymbol> second( SymbolReader::readClassSymbol( QStringLiteral( "PointSymbolizer" ), xml, &before ) );
  QVERIFY( second );
  // The stored properties are the same from both starting points.
  QCOMPARE( before.value( QStringLiteral( "Andere" ) ) == QLatin1String( "false" ), switchedOff );
}

// A Halo written after a marker ends up on layer 0 as an enabled effect stack. The stack holds an
// outer glow with the halo fill's red and a spread of 0.7, drawn in Render mode. A Halo written
// before any layer is not applied to layer 0.
void TestSymbolReader::haloGoesToFirstLayer()
{
  const QString marker = QStringLiteral( "<SLayer MarkerTyp=\"Simple\"><Allgemein Size=\"8\"/><Spezifisch/></SLayer>" );
  const QString halo = QStringLiteral( "<Halo Style=\"esriMSHalo\" Size=\"2\">%1</Halo>" ).arg( simpleFillLayer( 255 ) );

  std::unique_ptr<QgsSymbol> before( readSymbol( QStringLiteral( "PointSymbolizer" ), classSymbol( halo + marker ) ) );
  QVERIFY( before );
  QVERIFY( !before->symbolLayer( 0 )->paintEffect() || !before->symbolLayer( 0 )->paintEffect()->enabled() );

  std::unique_ptr<QgsSymbol> after( readSymbol( QStringLiteral( "PointSymbolizer" ), classSymbol( marker + halo ) ) );
  QgsEffectStack *stack = dynamic_cast<QgsEffectStack *>( after->symbolLayer( 0 )->paintEffect() );
  QVERIFY( stack );
  QVERIFY( stack->enabled() );
  bool found = false;
  for ( int i = 0; i < stack->count(); ++i )
  {
    if ( QgsOuterGlowEffect *glow = dynamic_cast<QgsOuterGlowEffect *>( stack->effect( i ) ) )
    {
      found = true;
      QCOMPARE( glow->color(), QColor( 255, 0, 0 ) );
      QCOMPARE( glow->spread(), 0.7 );
      QCOMPARE( glow->drawMode(), QgsPaintEffect::Render );
    }
  }
  QVERIFY( found );
}

// A Halo with no fill SLayer inside must not take the following marker as its fill. Both markers
// stay, in written order because the symbol is Single, and layer 0 still gets a paint effect.
void TestSymbolReader::haloWithoutFillLeavesTheNextLayer()
{
  const QString marker = QStringLiteral( "<SLayer MarkerTyp=\"Simple\"><Allgemein RGBColor=\"%1\" Size=\"8\"/><Spezifisch/></SLayer>" );
  std::unique_ptr<QgsSymbol> symbol( readSymbol( QStringLiteral( "PointSymbolizer" ),
                                     classSymbol( marker.arg( 255 ) + QStringLiteral( "<Halo Style=\"esriMSHalo\" Size=\"2\"/>" ) + marker.arg( 65280 ),
                                         QStringLiteral( "Single" ) ) ) );
  QVERIFY( symbol );
  QCOMPARE( symbol->symbolLayerCount(), 2 );
  QCOMPARE( symbol->symbolLayer( 1 )->color(), QColor( 0, 255, 0 ) );
  QVERIFY( symbol->symbolLayer( 0 )->paintEffect() );
}

// A TextSymbolizer gives no symbol, yet the reader still moves through the whole ClassSymbol,
// OutLine included, and stops on its end tag. The next read therefore starts with the following
// ClassSymbol.
void TestSymbolReader::unknownSymbolizerGivesNoSymbol()
{
  const QString snippet = classSymbol( QStringLiteral( "<SLayer FillTyp=\"Simple\"><Allgemein Color=\"0\"><OutLine><Name/>"
                                       "<SType Name=\"Multi\"/></OutLine></Allgemein><Spezifisch/></SLayer>" ) )
                          + QStringLiteral( "<ClassSymbol><Name>zwei</Name></ClassSymbol>" );
  QXmlStreamReader xml( QStringLiteral( "<Classification>%1</Classification>" ).arg( snippet ) );
  QVERIFY( moveToStart( xml, QStringLiteral( "ClassSymbol" ) ) );
  QVERIFY( !SymbolReader::readClassSymbol( QStringLiteral( "TextSymbolizer" ), xml, nullptr ) );
  QVERIFY( xml.isEndElement() && xml.name() == QLatin1String( "ClassSymbol" ) );
  // A ClassSymbol without SLayer gives no symbol either.
  QVERIFY( !SymbolReader::readClassSymbol( QStringLiteral( "PointSymbolizer" ), xml, nullptr ) );
}

// Each row ends the current layer's classification early, either with an empty Classification or
// with none at all. Another NamedLayer follows, whose ClassSymbol must not be consumed.
void TestSymbolReader::classSymbolStopsAtSectionEnds_data()
{
  QTest::addColumn<QString>( "snippet" );
  QTest::addColumn<QString>( "start" );
  const QString nextLayer = QStringLiteral( "<NamedLayer><GIS><ArcGIS><Classification><ClassSymbol><SType Name=\"Multi\"/>"
                            "<SLayer MarkerTyp=\"Simple\"><Allgemein Size=\"8\"/><Spezifisch/></SLayer></ClassSymbol>"
                            "</Classification></ArcGIS></GIS></NamedLayer>" );
  QTest::newRow( "empty classification" )
      << "<NamedLayer><GIS><ArcGIS><Classification/></ArcGIS></GIS></NamedLayer>" + nextLayer << "Classification";
  QTest::newRow( "no classification" )
      << "<NamedLayer><GIS><ArcGIS><Display/></ArcGIS></GIS></NamedLayer>" + nextLayer << "Display";
}

void TestSymbolReader::classSymbolStopsAtSectionEnds()
{
  QFETCH( QString, snippet );
  QFETCH( QString, start );
  QXmlStreamReader xml( QStringLiteral( "<LayerGroup>%1</LayerGroup>" ).arg( snippet ) );
  QVERIFY( moveToStart( xml, start ) );
  // Three calls in a row check that repeated reads past the section end keep returning nothing and
  // do not move into the next layer.
  for ( int i = 0; i < 3; ++i )
    QVERIFY( !SymbolReader::readClassSymbol( QStringLiteral( "PointSymbolizer" ), xml, nullptr ) );
  // The next layer's class symbol is still ahead.
  QVERIFY( moveToStart( xml, QStringLiteral( "ClassSymbol" ) ) );
}

// An arithmetic rotation becomes "90 - field", and a geographic one the quoted field alone;
// quoting keeps a name with a space, such as "richtung grad", usable. A Rotation that is not the
// element right after the class symbol, or that lies outside the Classification, gives an inactive
// property.
void TestSymbolReader::rotation_data()
{
  QTest::addColumn<QString>( "snippet" );
  QTest::addColumn<QString>( "expression" );
  QTest::newRow( "arithmetic" ) << "<ClassSymbol/><Rotation Field=\"winkel\" Type=\"esriRotateSymbolArithmetic\"/>"
                                << "90 - \"winkel\"";
  QTest::newRow( "geographic" ) << "<ClassSymbol/><Rotation Field=\"richtung grad\" Type=\"esriRotateSymbolGeographic\"/>"
                                << "\"richtung grad\"";
  QTest::newRow( "not first" ) << "<ClassSymbol/><Other/><Rotation Field=\"winkel\"/>" << QString();
  QTest::newRow( "after the classification" ) << "<ClassSymbol/></Classification><Rotation Field=\"winkel\"/><Classification>"
      << QString();
}

void TestSymbolReader::rotation()
{
  QFETCH( QString, snippet );
  QFETCH( QString, expression );
  QXmlStreamReader xml( QStringLiteral( "<Root><Classification>%1</Classification></Root>" ).arg( snippet ) );
  QVERIFY( moveToStart( xml, QStringLiteral( "ClassSymbol" ) ) );
  xml.readNext(); // on the ClassSymbol end tag, as after the last class symbol
  const QgsProperty property = SymbolReader::readRotation( xml );
  // An empty expected expression means the property must be inactive.
  QCOMPARE( property.isActive(), !expression.isEmpty() );
  if ( !expression.isEmpty() )
    QCOMPARE( property.expressionString(), expression );
}

// An SLayer left open makes the XML malformed. The first layer is kept, the broken one becomes the
// fallback circle, and a single critical message reports the parse error with its position.
void TestSymbolReader::parseErrorIsReported()
{
  QXmlStreamReader xml( QStringLiteral( "<ClassSymbol><SType Name=\"Multi\"/><SLayer MarkerTyp=\"Simple\"><Allgemein Size=\"8\"/>"
                                        "<Spezifisch/></SLayer><SLayer></ClassSymbol>" ) );
  QVERIFY( moveToStart( xml, QStringLiteral( "ClassSymbol" ) ) );
  std::unique_ptr<QgsSymbol> symbol( SymbolReader::readClassSymbol( QStringLiteral( "PointSymbolizer" ), xml, nullptr ) );
  // The layer read before the error stays; the broken one is the fallback circle.
  QVERIFY( symbol );
  QCOMPARE( symbol->symbolLayerCount(), 2 );
  QCOMPARE( mMessages->count(), 1 );
  QCOMPARE( mMessages->last().kind, UserMessage::Critical );
  QCOMPARE( mMessages->last().title, QStringLiteral( "Kartavia" ) );
  QVERIFY( mMessages->last().text.startsWith( QLatin1String( "Parse-Fehler: " ) ) );
  QVERIFY( mMessages->last().text.endsWith( QLatin1String( " in Datei xml in Zeile 1, Zeichen 126.\n" ) ) );
  // Cleared so that cleanup, which rejects any recorded message, passes.
  mMessages->clear();
}

KV_QGIS_TEST_MAIN( TestSymbolReader )
#include "TestSymbolReader.moc"
