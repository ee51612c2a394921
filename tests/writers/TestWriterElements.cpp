// The elements the writers produce, against small expected documents: the
// SLD symbolizers (which no reader reads back), the symbol element forms
// that decide what the readers build, and a layer whose styling fails
// half-way.

#include "CanvasSize.h"
#include "MessageRecorder.h"
#include "QgisTestApp.h"
#include "StyleRoundTrip.h"
#include "TestQgisInterface.h"

#include "LabelWriter.h"
#include "SaveState.h"
#include "SldSymbolizerWriter.h"
#include "SymbolWriter.h"
#include "ThemeSymbolCodes.h"

#include <QDomDocument>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>

#include <qgsfillsymbol.h>
#include <qgsfillsymbollayer.h>
#include <qgslinesymbol.h>
#include <qgslinesymbollayer.h>
#include <qgsmapcanvas.h>
#include <qgsmultibandcolorrenderer.h>
#include <qgspalettedrasterrenderer.h>
#include <qgsrasterdataprovider.h>
#include <qgsrasterlayer.h>
#include <qgsrastershader.h>
#include <qgsrastertransparency.h>
#include <qgssinglebandpseudocolorrenderer.h>
#include <qgstextbuffersettings.h>
#include <qgstextformat.h>
#include <qgsmarkersymbol.h>
#include <qgsmarkersymbollayer.h>
#include <qgspallabeling.h>
#include <qgsnullsymbolrenderer.h>
#include <qgssinglesymbolrenderer.h>
#include <qgsvectorlayer.h>
#include <qgsvectorlayerlabeling.h>

namespace
{
  using SymbolFactory = std::function<QgsSymbol *()>;
  using ElementWriter = std::function<QDomElement( QDomDocument, const QgsSymbol * )>;

  //! The first element of \a xml, parsed with the ogc prefix declared.
  QDomElement parsed( const QString &xml )
  {
    // Every call replaces the content of one static document. The wrapper root declares the ogc
    // namespace so that prefixed names in the expected snippets parse. Only the first top-level
    // element is returned, which is why callers with several expected elements wrap them in an
    // extra <r>.
    static QDomDocument sDoc;
    sDoc.setContent( QStringLiteral( "<r xmlns:ogc=\"http://www.opengis.net/ogc\">%1</r>" ).arg( xml ) );
    return sDoc.documentElement().firstChildElement();
  }

  QgsSimpleMarkerSymbolLayer *marker( QgsSimpleMarkerSymbolLayerBase::Shape shape, const QColor &fill = QColor( 255, 0, 0 ) )
  {
    // Size 3.0 mm, angle 30, stroke 0.5 mm. In the expected documents these appear in points: 3.0
    // mm × 72 / 25.4 ≈ 8.5 and 0.5 mm ≈ 1.4. The angle appears as 360 − 30 = 330 in the theme XML.
    QgsSimpleMarkerSymbolLayer *layer = new QgsSimpleMarkerSymbolLayer( shape, 3.0, 30.0, Qgis::ScaleMethod::ScaleArea, fill, QColor( 0, 0, 0 ) );
    layer->setStrokeWidth( 0.5 );
    return layer;
  }

  QgsSimpleLineSymbolLayer *line( Qt::PenStyle style )
  {
    return new QgsSimpleLineSymbolLayer( QColor( 0, 0, 255 ), 1.0, style );
  }

  QgsSimpleFillSymbolLayer *fill( const QColor &color )
  {
    // A solid fill with a black outline of 0.5 mm, which appears as stroke-width 1.4 in
    // POLYGON_FILL and in the OutLine of the symbol rows.
    return new QgsSimpleFillSymbolLayer( color, Qt::SolidPattern, QColor( 0, 0, 0 ), Qt::SolidLine, 0.5 );
  }

  QDomElement writePoint( QDomDocument doc, const QgsSymbol *symbol )
  {
    // These adapters give the typed writers the one ElementWriter signature, so a single
    // data-driven test drives all of them. The static_cast relies on the factory in the same row
    // building the matching symbol type.
    return SldSymbolizerWriter::WriteSLD_Point( doc, static_cast<const QgsMarkerSymbol *>( symbol ) );
  }
  QDomElement writeLine( QDomDocument doc, const QgsSymbol *symbol )
  {
    return SldSymbolizerWriter::WriteSLD_Line( doc, static_cast<const QgsLineSymbol *>( symbol ) );
  }
  QDomElement writePolygon( QDomDocument doc, const QgsSymbol *symbol )
  {
    return SldSymbolizerWriter::WriteSLD_Polygon( doc, static_cast<const QgsFillSymbol *>( symbol ) );
  }

  QDomElement writeXmlPoint( QDomDocument doc, const QgsSymbol *symbol )
  {
    // Element name ClassSymbol and symbol name K, which is why every expected symbol element
    // starts with <ClassSymbol><Name>K</Name>.
    return SymbolWriter::WriteXML_Point( doc, QStringLiteral( "ClassSymbol" ), QStringLiteral( "K" ), static_cast<const QgsMarkerSymbol *>( symbol ) );
  }
  QDomElement writeXmlLine( QDomDocument doc, const QgsSymbol *symbol )
  {
    return SymbolWriter::WriteXML_Line( doc, QStringLiteral( "ClassSymbol" ), QStringLiteral( "K" ), static_cast<const QgsLineSymbol *>( symbol ) );
  }
  QDomElement writeXmlPolygon( QDomDocument doc, const QgsSymbol *symbol )
  {
    return SymbolWriter::WriteXML_Polygon( doc, QStringLiteral( "ClassSymbol" ), QStringLiteral( "K" ), static_cast<const QgsFillSymbol *>( symbol ) );
  }

  // %1 is the well-known name and %2 the fill colour. Stroke width 1.4 and size 8.5 are marker()'s
  // 0.5 mm and 3.0 mm in points. Rotation 0.0 holds because the rows reset the marker angle to 0.
  const QString POINT_MARK = QStringLiteral( "<PointSymbolizer><Geometry/><Mark><WellKnownName>%1</WellKnownName>"
                             "<Stroke><CssParameter name=\"stroke\">#000000</CssParameter><CssParameter name=\"stroke-width\">1.4</CssParameter></Stroke>"
                             "<Fill><CssParameter name=\"fill\">%2</CssParameter></Fill></Mark>"
                             "<Opacity>1.0</Opacity><Size>8.5</Size><Rotation>0.0</Rotation></PointSymbolizer>" );
  // %1 is the dash array. The rows fill it from the pen style, and the solid-line row leaves it
  // empty. The geometry names the property center-line.
  const QString LINE_STROKE = QStringLiteral( "<LineSymbolizer><Geometry><ogc:PropertyName>center-line</ogc:PropertyName></Geometry>"
                              "<Stroke><CssParameter name=\"stroke\">#0000ff</CssParameter><CssParameter name=\"stroke-width\">2.8</CssParameter>"
                              "<CssParameter name=\"stroke-opacity\">1.0</CssParameter><CssParameter name=\"stroke-dasharray\">%1</CssParameter></Stroke></LineSymbolizer>" );
  // %1 is the fill colour. Fill and stroke opacity are expected as 1.0 even for the row whose
  // colour has alpha 100.
  const QString POLYGON_FILL = QStringLiteral( "<PolygonSymbolizer><Geometry/><Fill><CssParameter name=\"fill\">%1</CssParameter>"
                               "<CssParameter name=\"fill-opacity\">1.0</CssParameter></Fill><Stroke><CssParameter name=\"stroke\">#000000</CssParameter>"
                               "<CssParameter name=\"stroke-width\">1.4</CssParameter><CssParameter name=\"stroke-opacity\">1.0</CssParameter></Stroke></PolygonSymbolizer>" );

  //! A labeling whose settings cannot be read.
  class FailingLabeling : public QgsAbstractVectorLayerLabeling
  {
    public:
      QString type() const override { return QStringLiteral( "simple" ); }
      // Clones are FailingLabeling too, so a copy the writer might take still throws.
      QgsAbstractVectorLayerLabeling *clone() const override { return new FailingLabeling; }
      QDomElement save( QDomDocument &doc, const QgsReadWriteContext & ) const override { return doc.createElement( QStringLiteral( "labeling" ) ); }
      // Any attempt to read the label settings throws. A layer using this labeling aborts writing
      // part way, which is the case halfWayFailureKeepsFilesInStep checks.
      QgsPalLayerSettings settings( const QString & = QString() ) const override { throw std::runtime_error( "settings" ); }
      // Takes ownership of the passed settings and discards them.
      void setSettings( QgsPalLayerSettings *settings, const QString & = QString() ) override { delete settings; }
      bool requiresAdvancedEffects() const override { return false; }
  };
}

namespace
{
  using LabelWriterCall = std::function<QList<QDomElement>( QDomDocument )>;
  using RasterStyle = std::function<void( QgsRasterLayer * )>;

  QgsPalLayerSettings labelSettings()
  {
    // The base label settings for the label rows. The expected ALLGEMEIN records weight 63 as
    // Bold="true", the 10-point size as Size="10", red as RGBColor="255", and opacity 0.25 as
    // Transparency="75".
    QgsPalLayerSettings settings;
    settings.fieldName = QStringLiteral( "name" );
    QgsTextFormat format;
    QFont font( QStringLiteral( "DejaVu Sans" ) );
    font.setWeight( 63 );
    format.setFont( font );
    format.setSize( 10 );
    format.setSizeUnit( QgsUnitTypes::RenderPoints );
    format.setColor( QColor( 255, 0, 0 ) );
    format.setOpacity( 0.25 );
    settings.setFormat( format );
    return settings;
  }

  LabelWriterCall text( const QgsPalLayerSettings &settings, bool enabled )
  {
    // Settings and flag are captured by value, so each row keeps its own copy even though the
    // caller changes its local settings after adding the row.
    return [settings, enabled]( QDomDocument doc ) { return QList<QDomElement> { LabelWriter::WriteXML_LabelText( doc, settings, enabled ) }; };
  }

  LabelWriterCall textSymbol( const QgsPalLayerSettings &settings )
  {
    return [settings]( QDomDocument doc ) { return QList<QDomElement> { LabelWriter::WriteXML_TextSymbol( doc, settings ) }; };
  }

  LabelWriterCall placement( const QgsPalLayerSettings &settings, const QString &semanticType )
  {
    // Unlike the other two, this writer returns a list. The line rows expect two elements
    // (LinePosition and LinePlacement), and the raster row expects none.
    return [settings, semanticType]( QDomDocument doc ) { return LabelWriter::WriteXML_Placement( doc, settings, semanticType ); };
  }

  const QString ALLGEMEIN = QStringLiteral( "<Allgemein Size=\"10\" RGBColor=\"255\" Angle=\"0\" Transparency=\"75\" XOffset=\"0\" YOffset=\"0\" "
                            "HorizontalAlignment=\"esriTHAFull\" VerticalAlignment=\"esriTVABottom\" Font=\"DejaVu Sans\" Bold=\"true\" "
                            "Italic=\"False\" Underline=\"False\" Strikethrough=\"False\"/>" );
  const QString FORMATTED = QStringLiteral( "<Formatted CharacterSpacing=\"0\" WordSpacing=\"0\" Case=\"esriTCNormal\" Position=\"esriTPNormal\"/>" );
}

// Declares the std::function aliases as metatypes so they can be used as QTest data columns.
Q_DECLARE_METATYPE( SymbolFactory )
Q_DECLARE_METATYPE( ElementWriter )
Q_DECLARE_METATYPE( LabelWriterCall )
Q_DECLARE_METATYPE( RasterStyle )

class TestWriterElements : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void cleanupTestCase();

    void sldSymbolizers_data();
    void sldSymbolizers();
    void symbolElements_data();
    void symbolElements();
    void labelElements_data();
    void labelElements();
    void rasterRules_data();
    void rasterRules();
    void codeTablesReadBackWhatIsWritten();
    void referenceScaleIsPerLayer();
    void lineOffsetAtTheLayersScale_data();
    void lineOffsetAtTheLayersScale();
    void halfWayFailureKeepsFilesInStep();
    void nullSymbolsGiveEmptyElements();

  private:
    std::unique_ptr<TestQgisInterface> mIface;
    QTemporaryDir mDir;
};

void TestWriterElements::initTestCase()
{
  mIface = std::make_unique<TestQgisInterface>();
  mIface->mapCanvas()->setDestinationCrs( QgsCoordinateReferenceSystem( QStringLiteral( "EPSG:25832" ) ) );
  gSaveInterface = mIface.get();
  // A baseline for the two save globals. Tests that change them set them back to 1000 and false at
  // their end, so later tests start from the same state.
  gSaveReferenceScale = 1000;
  gSaveScaleSymbols = false;
}

void TestWriterElements::cleanupTestCase()
{
  // Only the global is cleared. mIface is destroyed with the test object, after this pointer can
  // no longer be read.
  gSaveInterface = nullptr;
}

void TestWriterElements::sldSymbolizers_data()
{
  QTest::addColumn<SymbolFactory>( "symbol" );
  QTest::addColumn<ElementWriter>( "writer" );
  QTest::addColumn<QString>( "expected" );

  // Each factory clones the captured layers on every call, so each run of the row builds a fresh
  // symbol that owns its own copies.
  auto markers = []( QgsSymbolLayerList layers ) { return SymbolFactory( [layers] { QgsSymbolLayerList copies; for ( QgsSymbolLayer *l : layers ) copies << l->clone(); return new QgsMarkerSymbol( copies ); } ); };
  auto lines = []( QgsSymbolLayerList layers ) { return SymbolFactory( [layers] { QgsSymbolLayerList copies; for ( QgsSymbolLayer *l : layers ) copies << l->clone(); return new QgsLineSymbol( copies ); } ); };
  auto fills = []( QgsSymbolLayerList layers ) { return SymbolFactory( [layers] { QgsSymbolLayerList copies; for ( QgsSymbolLayer *l : layers ) copies << l->clone(); return new QgsFillSymbol( copies ); } ); };

  // The angle is reset from marker()'s 30 to 0, so POINT_MARK's Rotation 0.0 applies to these
  // rows.
  QgsSimpleMarkerSymbolLayer *square = marker( QgsSimpleMarkerSymbolLayerBase::Square );
  square->setAngle( 0 );
  QgsSimpleMarkerSymbolLayer *cross = marker( QgsSimpleMarkerSymbolLayerBase::Cross );
  cross->setAngle( 0 );
  QgsSimpleMarkerSymbolLayer *cross2 = marker( QgsSimpleMarkerSymbolLayerBase::Cross2 );
  cross2->setAngle( 0 );
  // Fill alpha 128. The expected point symbolizer writes the triangle as a circle, with fill
  // #ff0000 without the alpha and opacity 1.0.
  QgsSimpleMarkerSymbolLayer *triangle = marker( QgsSimpleMarkerSymbolLayerBase::Triangle, QColor( 255, 0, 0, 128 ) );
  triangle->setAngle( 0 );
  // The SVG path does not exist. The expected output is still a circle mark with only the fill
  // colour #00ff00, no Stroke, and size 8.5 from 3.0 mm.
  QgsSvgMarkerSymbolLayer *svg = new QgsSvgMarkerSymbolLayer( QStringLiteral( "/nicht/da.svg" ), 3.0, 0 );
  svg->setFillColor( QColor( 0, 255, 0 ) );

  QTest::newRow( "Quadrat" ) << markers( { square } ) << ElementWriter( writePoint ) << POINT_MARK.arg( QStringLiteral( "square" ), QStringLiteral( "#ff0000" ) );
  // A shape of lines only has its stroke colour as its colour.
  QTest::newRow( "Kreuz" ) << markers( { cross } ) << ElementWriter( writePoint ) << POINT_MARK.arg( QStringLiteral( "cross" ), QStringLiteral( "#000000" ) );
  // Cross2 is expected with the well-known name x, Cross with cross.
  QTest::newRow( "Kreuz2" ) << markers( { cross2 } ) << ElementWriter( writePoint ) << POINT_MARK.arg( QStringLiteral( "x" ), QStringLiteral( "#000000" ) );
  QTest::newRow( "Dreieck halbtransparent" ) << markers( { triangle } ) << ElementWriter( writePoint ) << POINT_MARK.arg( QStringLiteral( "circle" ), QStringLiteral( "#ff0000" ) );
  QTest::newRow( "SVG" ) << markers( { svg } ) << ElementWriter( writePoint )
                         << QStringLiteral( "<PointSymbolizer><Geometry/><Mark><WellKnownName>circle</WellKnownName><Fill><CssParameter name=\"fill\">#00ff00</CssParameter></Fill></Mark>"
                                            "<Opacity>1.0</Opacity><Size>8.5</Size><Rotation>0.0</Rotation></PointSymbolizer>" );
  // Each Qt pen style has its own expected dash array at this 1 mm width. A solid line fills the
  // stroke-dasharray parameter with an empty value.
  QTest::newRow( "gestrichelt" ) << lines( { line( Qt::DashLine ) } ) << ElementWriter( writeLine ) << LINE_STROKE.arg( QStringLiteral( "18 6" ) );
  QTest::newRow( "gepunktet" ) << lines( { line( Qt::DotLine ) } ) << ElementWriter( writeLine ) << LINE_STROKE.arg( QStringLiteral( "3 3" ) );
  QTest::newRow( "Strich-Punkt" ) << lines( { line( Qt::DashDotLine ) } ) << ElementWriter( writeLine ) << LINE_STROKE.arg( QStringLiteral( "9 6 3 6" ) );
  QTest::newRow( "Strich-Punkt-Punkt" ) << lines( { line( Qt::DashDotDotLine ) } ) << ElementWriter( writeLine ) << LINE_STROKE.arg( QStringLiteral( "13 3 3 3 3 3" ) );
  QTest::newRow( "durchgezogen" ) << lines( { line( Qt::SolidLine ) } ) << ElementWriter( writeLine ) << LINE_STROKE.arg( QString() );
  QgsMarkerLineSymbolLayer *markerLine = new QgsMarkerLineSymbolLayer();
  // With the marker line as the first layer, the expected symbolizer has only the geometry and no
  // Stroke, even though a dashed simple line follows it.
  QTest::newRow( "Markerlinie unten" ) << lines( { markerLine, line( Qt::DashLine ) } ) << ElementWriter( writeLine )
                                       << QStringLiteral( "<LineSymbolizer><Geometry><ogc:PropertyName>center-line</ogc:PropertyName></Geometry></LineSymbolizer>" );
  // The colour has alpha 100, yet the expected fill is #010203 with fill-opacity 1.0.
  QTest::newRow( "einfache Füllung" ) << fills( { fill( QColor( 1, 2, 3, 100 ) ) } ) << ElementWriter( writePolygon ) << POLYGON_FILL.arg( QStringLiteral( "#010203" ) );
  // A gradient, then yellow, then black. The expected fill is yellow, the first simple fill, not
  // the gradient in front of it and not the black after it.
  QTest::newRow( "Verlauf unter einfacher Füllung" ) << fills( { new QgsGradientFillSymbolLayer(), fill( QColor( 255, 255, 0 ) ), fill( QColor( 0, 0, 0 ) ) } )
      << ElementWriter( writePolygon ) << POLYGON_FILL.arg( QStringLiteral( "#ffff00" ) );
  // A line pattern fill alone gives a symbolizer with only its Geometry element.
  QTest::newRow( "nur Linienmuster" ) << fills( { new QgsLinePatternFillSymbolLayer() } ) << ElementWriter( writePolygon )
                                      << QStringLiteral( "<PolygonSymbolizer><Geometry/></PolygonSymbolizer>" );
}

void TestWriterElements::sldSymbolizers()
{
  QFETCH( SymbolFactory, symbol );
  QFETCH( ElementWriter, writer );
  QFETCH( QString, expected );

  // The symbol is built fresh for this run and owned here. The writer gets an empty document, and
  // its element is compared node by node with the parsed expectation.
  const std::unique_ptr<QgsSymbol> written( symbol() );
  QDomDocument doc;
  const QStringList differences = StyleRoundTrip::domDifferences( parsed( expected ), writer( doc, written.get() ) );
  QVERIFY2( differences.isEmpty(), qPrintable( differences.join( '\n' ) ) );
}

void TestWriterElements::symbolElements_data()
{
  QTest::addColumn<SymbolFactory>( "symbol" );
  QTest::addColumn<ElementWriter>( "writer" );
  QTest::addColumn<QString>( "expected" );

  // Offset (1, 2) mm is expected as XOffset 2.8 and YOffset −5.7. Both are converted to points,
  // and the y sign is flipped. The angle 30 becomes 330 and the diamond becomes Style 4.
  QTest::newRow( "Marker: Winkel als 360 minus Winkel, y-Versatz umgekehrt, Umriss" ) << SymbolFactory( []
  {
    QgsSimpleMarkerSymbolLayer *layer = marker( QgsSimpleMarkerSymbolLayerBase::Diamond );
    layer->setOffset( QPointF( 1.0, 2.0 ) );
    return new QgsMarkerSymbol( QgsSymbolLayerList() << layer );
  } ) << ElementWriter( writeXmlPoint )
      << QStringLiteral( "<ClassSymbol><Name>K</Name><SType Name=\"Multi\" SLayerCount=\"1\"/>"
                         "<SLayer MarkerTyp=\"Simple\" LColLock=\"False\" LVisible=\"True\" Index=\"0\">"
                         "<Allgemein Angle=\"330.0\" RGBColor=\"255\" Size=\"8.5\" SizeUnit=\"MM\" XOffset=\"2.8\" YOffset=\"-5.7\" OffsetUnit=\"MM\"/>"
                         "<Spezifisch Style=\"4\" Outline=\"True\" OutlineRGBColor=\"0\" OutlineSize=\"1.4\" OutlineSizeUnit=\"MM\"/></SLayer></ClassSymbol>" );

  QTest::newRow( "Schriftmarker ohne Zeichen: kein Index; ausgeschaltet" ) << SymbolFactory( []
  {
    // No character and a fully transparent colour. The expected Spezifisch has a FontName but no
    // Index attribute. The disabled layer gives LVisible="False".
    QgsFontMarkerSymbolLayer *layer = new QgsFontMarkerSymbolLayer( QStringLiteral( "DejaVu Sans" ), QString(), 3.0, QColor( 0, 0, 0, 0 ), 0 );
    layer->setEnabled( false );
    return new QgsMarkerSymbol( QgsSymbolLayerList() << layer );
  } ) << ElementWriter( writeXmlPoint )
      << QStringLiteral( "<ClassSymbol><Name>K</Name><SType Name=\"Multi\" SLayerCount=\"1\"/>"
                         "<SLayer MarkerTyp=\"Character\" LColLock=\"False\" LVisible=\"False\" Index=\"0\">"
                         "<Allgemein Angle=\"0.0\" RGBColor=\"0\" Transparency=\"0\" Size=\"8.5\" SizeUnit=\"MM\" XOffset=\"0.0\" YOffset=\"0.0\" OffsetUnit=\"MM\"/>"
                         "<Spezifisch FontName=\"DejaVu Sans\"/></SLayer></ClassSymbol>" );

  QTest::newRow( "Linien: eigenes Muster kartografisch, ohne Stift durchsichtig" ) << SymbolFactory( []
  {
    // In the expected element the SLayer indices run opposite to the QGIS layer order. The last
    // layer, the NoPen line, is Index 0 and is written Simple with Transparency 0. The custom-dash
    // layer is Index 1 and becomes Cartographic. Only the pair 5/2 of {5, 2, 1} is expected in its
    // Template. Its round cap gives Cap="1", while line()'s default cap gives Cap="2".
    QgsSimpleLineSymbolLayer *dashed = line( Qt::SolidLine );
    dashed->setUseCustomDashPattern( true );
    dashed->setCustomDashVector( { 5, 2, 1 } );
    dashed->setPenCapStyle( Qt::RoundCap );
    return new QgsLineSymbol( QgsSymbolLayerList() << dashed << line( Qt::NoPen ) );
  } ) << ElementWriter( writeXmlLine )
      << QStringLiteral( "<ClassSymbol><Name>K</Name><SType Name=\"Multi\" SLayerCount=\"2\"/>"
                         "<SLayer LineTyp=\"Simple\" Offset=\"0.0\" OffsetUnit=\"MM\" LColLock=\"False\" LVisible=\"True\" Index=\"0\">"
                         "<Allgemein Width=\"2.8\" WidthUnit=\"MM\" Color=\"16711680\" Transparency=\"0\"/><Spezifisch Style=\"0\" Cap=\"2\" Join=\"2\"/></SLayer>"
                         "<SLayer LineTyp=\"Cartographic\" LineUTyp=\"\" Offset=\"0.0\" OffsetUnit=\"MM\" LColLock=\"False\" LVisible=\"True\" Index=\"1\">"
                         "<Allgemein Width=\"2.8\" WidthUnit=\"MM\" Color=\"16711680\"/><Spezifisch Cap=\"1\" Join=\"2\">"
                         "<Template PatternElts=\"1\" Interval=\"1\"><Geometry/><PatternElt Index=\"0\" Mark=\"5\" Gap=\"2\"/></Template>"
                         "</Spezifisch></SLayer></ClassSymbol>" );

  QTest::newRow( "Markerlinie: Abstand als Template in Punkten" ) << SymbolFactory( []
  {
    // An interval of 8 mm is 8 × 72 / 25.4 ≈ 22.7 points. It is expected split into Mark 1.0 and
    // Gap 21.7, so mark plus gap equal the interval. The sub-marker's square becomes Style 1
    // inside LineMarker, and its 3 mm size gives Width 8.5.
    QgsMarkerLineSymbolLayer *markerLine = new QgsMarkerLineSymbolLayer( true, 8.0 );
    markerLine->setSubSymbol( new QgsMarkerSymbol( QgsSymbolLayerList() << marker( QgsSimpleMarkerSymbolLayerBase::Square ) ) );
    return new QgsLineSymbol( QgsSymbolLayerList() << markerLine );
  } ) << ElementWriter( writeXmlLine )
      << QStringLiteral( "<ClassSymbol><Name>K</Name><SType Name=\"Multi\" SLayerCount=\"1\"/>"
                         "<SLayer LineTyp=\"Cartographic\" LineUTyp=\"MarkerLine\" Offset=\"0.0\" LColLock=\"False\" LVisible=\"True\" Index=\"0\">"
                         "<Allgemein Width=\"8.5\" WidthUnit=\"MM\" Color=\"255\"/><Spezifisch Style=\"0\">"
                         // 8 mm: 22.7 points.
                         "<Template PatternElts=\"1\" Interval=\"1\"><Geometry/><PatternElt Index=\"0\" Mark=\"1.0\" Gap=\"21.7\"/></Template>"
                         "<LineMarker><Name></Name><SType Name=\"Multi\" SLayerCount=\"1\"/>"
                         "<SLayer MarkerTyp=\"Simple\" LColLock=\"False\" LVisible=\"True\" Index=\"0\">"
                         "<Allgemein Angle=\"330.0\" RGBColor=\"255\" Size=\"8.5\" SizeUnit=\"MM\" XOffset=\"0.0\" YOffset=\"0.0\" OffsetUnit=\"MM\"/>"
                         "<Spezifisch Style=\"1\" Outline=\"True\" OutlineRGBColor=\"0\" OutlineSize=\"1.4\" OutlineSizeUnit=\"MM\"/></SLayer></LineMarker>"
                         "</Spezifisch></SLayer></ClassSymbol>" );

  QTest::newRow( "Fläche: Füllstil und Umriss als OutLine; Punktmuster mit umgekehrtem y" ) << SymbolFactory( []
  {
    // The layer order is again reversed: the point pattern is Index 0 and the simple fill Index 1.
    // The simple fill's outline is expected as a nested OutLine symbol of width 1.4. Its diagonal
    // cross brush is expected as Style 7, and white as Color 16777215.
    QgsSimpleFillSymbolLayer *simple = fill( QColor( 255, 255, 255 ) );
    simple->setBrushStyle( Qt::DiagCrossPattern );
    QgsPointPatternFillSymbolLayer *pattern = new QgsPointPatternFillSymbolLayer();
    // Distances of 2 mm give separations of 5.7 points. Displacement Y 1 gives YOffset −2.8 with
    // the sign flipped. The font marker's character A is written as Index 65, its character code.
    pattern->setDistanceX( 2 );
    pattern->setDistanceY( 2 );
    pattern->setDisplacementX( 0 );
    pattern->setDisplacementY( 1 );
    pattern->setSubSymbol( new QgsMarkerSymbol( QgsSymbolLayerList() << new QgsFontMarkerSymbolLayer( QStringLiteral( "DejaVu Sans" ), QStringLiteral( "A" ), 2.0, QColor( 0, 0, 0 ), 0 ) ) );
    return new QgsFillSymbol( QgsSymbolLayerList() << simple << pattern );
  } ) << ElementWriter( writeXmlPolygon )
      << QStringLiteral( "<ClassSymbol><Name>K</Name><SType Name=\"Multi\" SLayerCount=\"2\"/>"
                         "<SLayer FillTyp=\"Marker\" LColLock=\"False\" LVisible=\"True\" Index=\"0\"><Allgemein Color=\"0\"/>"
                         "<Spezifisch YSeparation=\"5.7\" YSeparationUnit=\"MM\" XSeparation=\"5.7\" XSeparationUnit=\"MM\" YOffset=\"-2.8\" YOffsetUnit=\"MM\" XOffset=\"0.0\" XOffsetUnit=\"MM\">"
                         "<MarkerSymbol><Name></Name><SType Name=\"Multi\" SLayerCount=\"1\"/>"
                         "<SLayer MarkerTyp=\"Character\" LColLock=\"False\" LVisible=\"True\" Index=\"0\">"
                         "<Allgemein Angle=\"0.0\" RGBColor=\"0\" Size=\"5.7\" SizeUnit=\"MM\" XOffset=\"0.0\" YOffset=\"0.0\" OffsetUnit=\"MM\"/>"
                         "<Spezifisch FontName=\"DejaVu Sans\" Index=\"65\"/></SLayer></MarkerSymbol></Spezifisch></SLayer>"
                         "<SLayer FillTyp=\"Simple\" LColLock=\"False\" LVisible=\"True\" Index=\"1\"><Allgemein Color=\"16777215\">"
                         "<OutLine><Name></Name><SType Name=\"Multi\" SLayerCount=\"1\"/>"
                         "<SLayer LineTyp=\"Simple\" Offset=\"0.0\" OffsetUnit=\"MM\" LColLock=\"False\" LVisible=\"True\" Index=\"0\">"
                         "<Allgemein Width=\"1.4\" WidthUnit=\"MM\" Color=\"0\"/><Spezifisch Style=\"0\" Cap=\"2\" Join=\"2\"/></SLayer></OutLine>"
                         "</Allgemein><Spezifisch Style=\"7\"/></SLayer></ClassSymbol>" );
}

void TestWriterElements::symbolElements()
{
  QFETCH( SymbolFactory, symbol );
  QFETCH( ElementWriter, writer );
  QFETCH( QString, expected );

  // Runs the same way as sldSymbolizers, but over the theme XML writers.
  const std::unique_ptr<QgsSymbol> written( symbol() );
  QDomDocument doc;
  const QStringList differences = StyleRoundTrip::domDifferences( parsed( expected ), writer( doc, written.get() ) );
  QVERIFY2( differences.isEmpty(), qPrintable( differences.join( '\n' ) ) );
}

void TestWriterElements::labelElements_data()
{
  QTest::addColumn<LabelWriterCall>( "writer" );
  QTest::addColumn<QString>( "expected" );

  QgsPalLayerSettings field = labelSettings();
  // A quoted single field is expected as the bracketed name [strname] with IsSimple "True" and the
  // VBScript parser.
  field.fieldName = QStringLiteral( "\"strname\"" );
  QTest::newRow( "Feld" ) << text( field, true )
                          << QStringLiteral( "<Text IsSimple=\"True\"><Expression>[strname]</Expression><Parser>VBScript</Parser></Text>" );
  QgsPalLayerSettings expression = labelSettings();
  // An expression is written verbatim with the qgis parser and IsSimple "false". The
  // disabled-labels row expects the same element, so the enabled flag does not change it.
  expression.fieldName = QStringLiteral( "\"name\" || ' (' || \"nr\" || ')'" );
  expression.isExpression = true;
  const QString expressionText = QStringLiteral( "<Text IsSimple=\"false\"><Expression>\"name\" || ' (' || \"nr\" || ')'</Expression><Parser>qgis</Parser></Text>" );
  QTest::newRow( "Ausdruck" ) << text( expression, true ) << expressionText;
  QTest::newRow( "Ausdruck, Beschriftung ausgeschaltet" ) << text( expression, false ) << expressionText;

  // Without a buffer or data-defined properties, the text symbol is ALLGEMEIN then FORMATTED,
  // followed by an empty DataDefinedProperties element.
  QTest::newRow( "Textsymbol halbfett, durchscheinend" ) << textSymbol( labelSettings() )
      << QStringLiteral( "<TextSymbol>%1%2<DataDefinedProperties/></TextSymbol>" ).arg( ALLGEMEIN, FORMATTED );

  QgsPalLayerSettings buffered = labelSettings();
  QgsTextFormat format = buffered.format();
  QgsTextBufferSettings buffer;
  buffer.setEnabled( true );
  // A buffer of 1 mm is expected as a Halo of Size 2.8 points. The halo sits between Allgemein and
  // Formatted and holds a white fill SLayer with Index −1.
  buffer.setSize( 1.0 );
  buffer.setSizeUnit( QgsUnitTypes::RenderMillimeters );
  buffer.setColor( QColor( 255, 255, 255 ) );
  format.setBuffer( buffer );
  buffered.setFormat( format );
  QTest::newRow( "Textsymbol mit Freistellung" ) << textSymbol( buffered )
      << QStringLiteral( "<TextSymbol>%1<Halo Name=\"\" Style=\"esriMSHalo\" Size=\"2.8\"><SLayer FillTyp=\"Simple\" LColLock=\"False\" LVisible=\"True\" Index=\"-1\">"
                         "<Allgemein Color=\"16777215\"/><Spezifisch Style=\"0\"/></SLayer></Halo>%2<DataDefinedProperties/></TextSymbol>" ).arg( ALLGEMEIN, FORMATTED );

  QgsPalLayerSettings dataDefined = labelSettings();
  QgsPropertyCollection properties;
  // Three kinds of property all come out as expressions with useExpression "True": the expression
  // itself, the field as "farbe" in double quotes, and the fixed value as the quoted literal
  // 'DejaVu Serif'. The fixed family also replaces the Font attribute of Allgemein.
  properties.setProperty( QgsPalLayerSettings::Size, QgsProperty::fromExpression( QStringLiteral( "\"groesse\" * 2" ) ) );
  properties.setProperty( QgsPalLayerSettings::Color, QgsProperty::fromField( QStringLiteral( "farbe" ) ) );
  properties.setProperty( QgsPalLayerSettings::Family, QgsProperty::fromValue( QStringLiteral( "DejaVu Serif" ) ) );
  dataDefined.setDataDefinedProperties( properties );
  QTest::newRow( "datendefiniert: Ausdruck, Feld, fester Wert" ) << textSymbol( dataDefined )
      << QStringLiteral( "<TextSymbol>%1%2<DataDefinedProperties>"
                         "<DD Name=\"Size\" useExpression=\"True\">\"groesse\" * 2</DD>"
                         "<DD Name=\"Color\" useExpression=\"True\">\"farbe\"</DD>"
                         "<DD Name=\"Family\" useExpression=\"True\">'DejaVu Serif'</DD>"
                         "</DataDefinedProperties></TextSymbol>" ).arg( QString( ALLGEMEIN ).replace( QLatin1String( "Font=\"DejaVu Sans\"" ), QLatin1String( "Font=\"DejaVu Serif\"" ) ), FORMATTED );

  // One allowed position is a fixed place, several are a choice around the point.
  QgsPalLayerSettings fixed = labelSettings();
  fixed.placement = QgsPalLayerSettings::OverPoint;
  // Over the point with a single quadrant: around-point placement where only BelowRight has
  // priority 1 and every other position is 0.
  fixed.quadOffset = QgsPalLayerSettings::QuadrantBelowRight;
  QTest::newRow( "Punkt fest unten rechts" ) << placement( fixed, QStringLiteral( "generic:point" ) )
      << QStringLiteral( "<Placement Method=\"esriAroundPoint\" AboveCenter=\"0\" AboveLeft=\"0\" AboveRight=\"0\" BelowCenter=\"0\" "
                         "BelowLeft=\"0\" BelowRight=\"1\" CenterLeft=\"0\" CenterRight=\"0\"/>" );
  // The centre quadrant turns the method into esriOnTopPoint with no position attributes.
  fixed.quadOffset = QgsPalLayerSettings::QuadrantOver;
  QTest::newRow( "Punkt über dem Punkt" ) << placement( fixed, QStringLiteral( "generic:point" ) )
                                          << QStringLiteral( "<Placement Method=\"esriOnTopPoint\"/>" );
  // The default settings give all eight positions, with priorities 1 to 8 in the listed order.
  QTest::newRow( "Punkt um den Punkt" ) << placement( labelSettings(), QStringLiteral( "generic:point" ) )
      << QStringLiteral( "<Placement Method=\"esriAroundPoint\" AboveRight=\"1\" AboveLeft=\"2\" BelowRight=\"3\" BelowLeft=\"4\" "
                         "AboveCenter=\"5\" BelowCenter=\"6\" CenterRight=\"7\" CenterLeft=\"8\"/>" );
  QgsPalLayerSettings rotated = labelSettings();
  QgsPropertyCollection rotation;
  // A rotation bound to a field switches the method to esriRotationField and names the field.
  rotation.setProperty( QgsPalLayerSettings::LabelRotation, QgsProperty::fromField( QStringLiteral( "winkel" ) ) );
  rotated.setDataDefinedProperties( rotation );
  QTest::newRow( "Punkt gedreht nach Feld" ) << placement( rotated, QStringLiteral( "generic:point" ) )
      << QStringLiteral( "<Placement Method=\"esriRotationField\" RotationType=\"esriRotateLabelGeographic\" PerpendicularToAngle=\"False\" RotationField=\"winkel\"/>" );

  QgsPalLayerSettings curved = labelSettings();
  curved.placement = QgsPalLayerSettings::Curved;
  curved.lineSettings().setPlacementFlags( QgsLabeling::OnLine );
  // A distance of 5 map units is expected unchanged as LineOffset="5" on a curved label on the
  // line.
  curved.dist = 5;
  curved.distUnits = QgsUnitTypes::RenderMapUnits;
  QTest::newRow( "Linie gekrümmt auf der Linie" ) << placement( curved, QStringLiteral( "generic:line" ) )
      << QStringLiteral( "<LinePosition Above=\"False\" Below=\"False\" OnTop=\"True\" InLine=\"False\" Parallel=\"False\" ProduceCurvedLabels=\"True\" "
                         "Horizontal=\"False\" Left=\"False\" Perpendicular=\"True\" Right=\"False\" LineOffset=\"5\"/><LinePlacement/>" );
  // Copied from curved, so it keeps the distance of 5 map units. Below-the-line placement is still
  // expected without any LineOffset attribute.
  QgsPalLayerSettings below = curved;
  below.placement = QgsPalLayerSettings::Line;
  below.lineSettings().setPlacementFlags( QgsLabeling::BelowLine | QgsLabeling::MapOrientation );
  QTest::newRow( "Linie parallel darunter: kein Versatz" ) << placement( below, QStringLiteral( "generic:line" ) )
      << QStringLiteral( "<LinePosition Above=\"False\" Below=\"True\" OnTop=\"False\" InLine=\"True\" Parallel=\"True\" ProduceCurvedLabels=\"False\" "
                         "Horizontal=\"False\" Left=\"False\" Perpendicular=\"True\" Right=\"False\"/><LinePlacement/>" );
  QgsPalLayerSettings horizontal = labelSettings();
  horizontal.placement = QgsPalLayerSettings::Horizontal;
  // Horizontal with centroidInside gives PlaceOnlyInsidePolygon True and always-horizontal
  // placement.
  horizontal.centroidInside = true;
  QTest::newRow( "Fläche waagrecht innen" ) << placement( horizontal, QStringLiteral( "generic:polygon" ) )
      << QStringLiteral( "<PolygonPlacement PlaceOnlyInsidePolygon=\"True\" Method=\"esriAlwaysHorizontal\"/>" );
  // For a raster semantic type the placement writer returns no elements, so the expected list is
  // empty.
  QTest::newRow( "Raster: keine Platzierung" ) << placement( horizontal, QStringLiteral( "generic:raster" ) ) << QString();
}

void TestWriterElements::labelElements()
{
  QFETCH( LabelWriterCall, writer );
  QFETCH( QString, expected );

  // Any message from a label writer fails the row, not only a wrong element.
  MessageRecorder messages;
  QDomDocument doc;
  // The written elements are gathered under an <r> element, and the expectation is wrapped the
  // same way, because parsed returns only the first top-level element.
  QDomElement written = doc.createElement( QStringLiteral( "r" ) );
  for ( const QDomElement &element : writer( doc ) )
    written.appendChild( element );
  QDomElement wanted = parsed( QStringLiteral( "<r>%1</r>" ).arg( expected ) );
  const QStringList differences = StyleRoundTrip::domDifferences( wanted, written );
  QVERIFY2( differences.isEmpty(), qPrintable( differences.join( '\n' ) ) );
  QCOMPARE( messages.count(), 0 );
}

void TestWriterElements::rasterRules_data()
{
  QTest::addColumn<int>( "bands" );
  QTest::addColumn<double>( "noData" );
  QTest::addColumn<RasterStyle>( "style" );
  QTest::addColumn<QString>( "expected" );

  // A rule with both scale denominators 0 and an empty title. %1 is the raster symbolizer content.
  const QString rule = QStringLiteral( "<Rule><Name/><MinScaleDenominator>0</MinScaleDenominator><MaxScaleDenominator>0</MaxScaleDenominator>"
                                       "<Title/><RasterSymbolizer>%1</RasterSymbolizer></Rule>" );
  const QString colorMap = QStringLiteral( "<ColorMap><Categorize><LookupValue>Rasterdata</LookupValue>%1</Categorize></ColorMap>" );
  const QString entry = QStringLiteral( "<Value>%1</Value><Threshold>%2</Threshold>" );
  // One Value/Threshold pair for each palette class, 0 to 3, in class order.
  const QString allFour = entry.arg( QStringLiteral( "#ff0000" ), QStringLiteral( "0" ) ) + entry.arg( QStringLiteral( "#00ff00" ), QStringLiteral( "1" ) )
                          + entry.arg( QStringLiteral( "#0000ff" ), QStringLiteral( "2" ) ) + entry.arg( QStringLiteral( "#ffffff" ), QStringLiteral( "3" ) );
  const RasterStyle paletted = []( QgsRasterLayer * layer )
  {
    QgsPalettedRasterRenderer::ClassData classes;
    classes << QgsPalettedRasterRenderer::Class( 0, QColor( 255, 0, 0 ) ) << QgsPalettedRasterRenderer::Class( 1, QColor( 0, 255, 0 ) )
            << QgsPalettedRasterRenderer::Class( 2, QColor( 0, 0, 255 ) ) << QgsPalettedRasterRenderer::Class( 3, QColor( 255, 255, 255 ) );
    layer->setRenderer( new QgsPalettedRasterRenderer( layer->dataProvider(), 1, classes ) );
  };
  // NaN stands for "no nodata value". rasterRules turns it into std::nullopt before creating the
  // raster.
  const double none = std::numeric_limits<double>::quiet_NaN();
  QTest::newRow( "Palette ohne Nodata" ) << 1 << none << paletted << rule.arg( colorMap.arg( allFour ) );
  // Nodata 0 matches class 0, so the red entry for threshold 0 is expected to be missing. Nodata 9
  // matches no class, so all four entries stay.
  QTest::newRow( "Palette, Nodata 0 des Bandes" ) << 1 << 0.0 << paletted
      << rule.arg( colorMap.arg( QString( allFour ).remove( entry.arg( QStringLiteral( "#ff0000" ), QStringLiteral( "0" ) ) ) ) );
  QTest::newRow( "Palette, Nodata 9 des Bandes" ) << 1 << 9.0 << paletted << rule.arg( colorMap.arg( allFour ) );
  QTest::newRow( "Palette mit durchsichtigem Bereich 2 bis 3" ) << 1 << none << RasterStyle( [paletted]( QgsRasterLayer * layer )
  {
    paletted( layer );
    QgsRasterTransparency *transparency = new QgsRasterTransparency();
    QgsRasterTransparency::TransparentSingleValuePixel range;
    range.min = 2;
    range.max = 3;
    // The values 2 to 3 are made fully transparent, so only the classes 0 and 1 are expected in
    // the colour map.
    range.percentTransparent = 100;
    transparency->setTransparentSingleValuePixelList( { range } );
    layer->renderer()->setRasterTransparency( transparency );
  } ) << rule.arg( colorMap.arg( entry.arg( QStringLiteral( "#ff0000" ), QStringLiteral( "0" ) ) + entry.arg( QStringLiteral( "#00ff00" ), QStringLiteral( "1" ) ) ) );
  QTest::newRow( "Mehrkanal ohne blauen Kanal" ) << 3 << none << RasterStyle( []( QgsRasterLayer * layer )
  {
    // Blue band −1 means no blue channel. The expected ChannelSelection has red from band 3 and
    // green from band 2 only.
    layer->setRenderer( new QgsMultiBandColorRenderer( layer->dataProvider(), 3, 2, -1 ) );
  } ) << rule.arg( QStringLiteral( "<ChannelSelection><RedChannel><SourceChannelName>3</SourceChannelName></RedChannel>"
                                   "<GreenChannel><SourceChannelName>2</SourceChannelName></GreenChannel></ChannelSelection>" ) );
  // Each ramp item becomes its own rule whose filter runs from its value to the next item's value.
  // For example, "mittel" at 10 with the next item at 20 gives 10 ≤ Rasterdata ≤ 20. The last item
  // has no successor, so it gives 20 to 20. Opacity comes from the item's alpha: 128 for the grey
  // item, 255 for the others.
  QTest::newRow( "Pseudofarben als Rasterklassifikation" ) << 1 << none << RasterStyle( []( QgsRasterLayer * layer )
  {
    QgsColorRampShader *ramp = new QgsColorRampShader( 0, 20 );
    ramp->setColorRampItemList( { QgsColorRampShader::ColorRampItem( 0, QColor( 0, 0, 0 ), QStringLiteral( "tief" ) ),
                                  QgsColorRampShader::ColorRampItem( 10, QColor( 128, 128, 128, 128 ), QStringLiteral( "mittel" ) ),
                                  QgsColorRampShader::ColorRampItem( 20, QColor( 255, 255, 255 ), QStringLiteral( "hoch" ) ) } );
    QgsRasterShader *shader = new QgsRasterShader( 0, 20 );
    shader->setRasterShaderFunction( ramp );
    layer->setRenderer( new QgsSingleBandPseudoColorRenderer( layer->dataProvider(), 1, shader ) );
  } ) << [] {
    const QString classRule = QStringLiteral( "<Rule><Name/><MinScaleDenominator>0</MinScaleDenominator><MaxScaleDenominator>0</MaxScaleDenominator>"
                              "<Title>%1</Title><ogc:Filter><ogc:And><ogc:PropertyIsGreaterThanOrEqualTo><ogc:PropertyName>Rasterdata</ogc:PropertyName>"
                              "<ogc:Literal>%2</ogc:Literal></ogc:PropertyIsGreaterThanOrEqualTo><ogc:PropertyIsLessThanOrEqualTo>"
                              "<ogc:PropertyName>Rasterdata</ogc:PropertyName><ogc:Literal>%3</ogc:Literal></ogc:PropertyIsLessThanOrEqualTo></ogc:And></ogc:Filter>"
                              "<RasterSymbolizer><Value>%4</Value><Opacity>%5</Opacity></RasterSymbolizer></Rule>" );
    return classRule.arg( QStringLiteral( "tief" ), QStringLiteral( "0" ), QStringLiteral( "10" ), QStringLiteral( "#000000" ), QStringLiteral( "255" ) )
           + classRule.arg( QStringLiteral( "mittel" ), QStringLiteral( "10" ), QStringLiteral( "20" ), QStringLiteral( "#808080" ), QStringLiteral( "128" ) )
           + classRule.arg( QStringLiteral( "hoch" ), QStringLiteral( "20" ), QStringLiteral( "20" ), QStringLiteral( "#ffffff" ), QStringLiteral( "255" ) );
  }();
}

void TestWriterElements::rasterRules()
{
  QFETCH( int, bands );
  QFETCH( double, noData );
  QFETCH( RasterStyle, style );
  QFETCH( QString, expected );

  // The raster file is named after the data tag, so every row writes its own file in the temporary
  // directory.
  const QString path = StyleRoundTrip::createRaster( mDir.filePath( QStringLiteral( "%1.tif" ).arg( QTest::currentDataTag() ) ), bands,
                                     std::isnan( noData ) ? std::nullopt : std::optional<double>( noData ) );
  QVERIFY( !path.isEmpty() );
  QgsRasterLayer layer( path, QStringLiteral( "Raster" ), QStringLiteral( "gdal" ) );
  QVERIFY( layer.isValid() );
  style( &layer );

  MessageRecorder messages;
  QDomDocument themeDoc;
  QDomDocument sldDoc;
  // Writes the theme XML and the SLD for the layer into the two documents. Any message fails the
  // row.
  StyleRoundTrip::writeDocuments( &layer, themeDoc, sldDoc );
  QCOMPARE( messages.count(), 0 );

  QDomElement written = sldDoc.createElement( QStringLiteral( "r" ) );
  const QDomNodeList rules = sldDoc.elementsByTagName( QStringLiteral( "Rule" ) );
  // Walking backwards and inserting each clone before the first child keeps the rules in document
  // order. Because they are clones, sldDoc itself stays unchanged.
  for ( int i = rules.count() - 1; i >= 0; --i )
    written.insertBefore( rules.at( i ).cloneNode(), written.firstChild() );
  const QStringList differences = StyleRoundTrip::domDifferences( parsed( QStringLiteral( "<r>%1</r>" ).arg( expected ) ), written );
  QVERIFY2( differences.isEmpty(), qPrintable( differences.join( '\n' ) ) );

  // A raster has no classes, no labels and no reference scale.
  const QDomElement display = themeDoc.elementsByTagName( QStringLiteral( "Display" ) ).at( 0 ).toElement();
  // ReferenceScale is expected as 0 even though initTestCase set gSaveReferenceScale to 1000.
  QCOMPARE( display.attribute( QStringLiteral( "ReferenceScale" ) ), QStringLiteral( "0" ) );
  QCOMPARE( display.firstChildElement( QStringLiteral( "Transparency" ) ).text(), QStringLiteral( "0" ) );
  QVERIFY( themeDoc.elementsByTagName( QStringLiteral( "Classification" ) ).at( 0 ).childNodes().isEmpty() );
}

void TestWriterElements::codeTablesReadBackWhatIsWritten()
{
  using namespace ThemeSymbolCodes;
  // Each table is checked by encoding and then decoding. The loop relies on the shape values from
  // Square to AsteriskFill being consecutive integers. A shape without a code of its own may come
  // back as Circle, but never as any other shape.
  for ( int shape = QgsSimpleMarkerSymbolLayerBase::Square; shape <= QgsSimpleMarkerSymbolLayerBase::AsteriskFill; ++shape )
  {
    const auto written = static_cast<QgsSimpleMarkerSymbolLayerBase::Shape>( shape );
    const auto read = decodeMarkerShape( encodeMarkerShape( written ) );
    QVERIFY( read == written || read == QgsSimpleMarkerSymbolLayerBase::Circle );
  }
  for ( int style = Qt::NoPen; style <= Qt::CustomDashLine; ++style )
  {
    const auto written = static_cast<Qt::PenStyle>( style );
    const auto read = decodePenStyle( encodePenStyle( written ) );
    // A pen style without a code may come back only as SolidLine.
    QVERIFY( read == written || read == Qt::SolidLine );
  }
  for ( Qt::PenCapStyle cap : { Qt::FlatCap, Qt::RoundCap, Qt::SquareCap } )
    QCOMPARE( decodeCapStyle( encodeCapStyle( cap ) ), cap );
  for ( Qt::PenJoinStyle join : { Qt::MiterJoin, Qt::RoundJoin, Qt::BevelJoin } )
    QCOMPARE( decodeJoinStyle( encodeJoinStyle( join ) ), join );
  for ( int style = Qt::NoBrush; style <= Qt::DiagCrossPattern; ++style )
  {
    const auto written = static_cast<Qt::BrushStyle>( style );
    // A brush style must survive exactly when hasBrushCode says it has a code; any other style
    // must come back as SolidPattern.
    QCOMPARE( decodeBrushStyle( encodeBrushStyle( written ) ), hasBrushCode( written ) ? written : Qt::SolidPattern );
  }
  for ( const QString &type : { QStringLiteral( "singleSymbol" ), QStringLiteral( "categorizedSymbol" ), QStringLiteral( "graduatedSymbol" ) } )
    QCOMPARE( decodeLegendType( encodeLegendType( type ) ), type );
  for ( const QString &id : { QStringLiteral( "EqualInterval" ), QStringLiteral( "Quantile" ), QStringLiteral( "Jenks" ), QStringLiteral( "StdDev" ), QStringLiteral( "Custom" ) } )
    QCOMPARE( decodeClassType( encodeClassType( id ) ), id );
  // A class type outside the five round-tripped ones is written as Manuell, and Manuell reads back
  // as an empty string.
  QCOMPARE( encodeClassType( QStringLiteral( "Pretty" ) ), QStringLiteral( "Manuell" ) );
  QCOMPARE( decodeClassType( QStringLiteral( "Manuell" ) ), QString() );
  // Sizes: a tenth of a millimetre survives points and back.
  for ( int tenths = 1; tenths <= 200; ++tenths )
    QCOMPARE( millimetresFromPoints( formatLength( pointsFromMillimetres( tenths / 10.0 ) ).toDouble() ), tenths / 10.0 );
}

void TestWriterElements::referenceScaleIsPerLayer()
{
  // Writes one layer and returns its Display attributes ScaleSymbols and ReferenceScale as a
  // two-item list.
  auto display = []( QgsVectorLayer & layer )
  {
    QDomDocument themeDoc;
    QDomDocument sldDoc;
    StyleRoundTrip::writeDocuments( &layer, themeDoc, sldDoc );
    const QDomElement element = themeDoc.elementsByTagName( QStringLiteral( "Display" ) ).at( 0 ).toElement();
    return QStringList { element.attribute( QStringLiteral( "ScaleSymbols" ) ), element.attribute( QStringLiteral( "ReferenceScale" ) ) };
  };
  // A hidden canvas of known size showing a 1000 m square gives a definite canvas scale. It is
  // rounded to a whole number to match the written attribute.
  QVERIFY( resizeHiddenCanvas( mIface->mapCanvas() ) );
  mIface->mapCanvas()->setExtent( QgsRectangle( 500000, 5700000, 501000, 5701000 ) );
  const QString canvasScale = QString::number( qRound64( mIface->mapCanvas()->scale() ) );

  // Symbols in map units are given at the minimum scale of their map-unit scale.
  QgsVectorLayer scaled( QStringLiteral( "Point?crs=EPSG:25832" ), QStringLiteral( "a" ), QStringLiteral( "memory" ) );
  QgsMarkerSymbol *symbol = new QgsMarkerSymbol( QgsSymbolLayerList() << marker( QgsSimpleMarkerSymbolLayerBase::Square ) );
  symbol->setOutputUnit( QgsUnitTypes::RenderMapUnits );
  // In QgsMapUnitScale( 2500, 0 ) the minimum scale is 2500, which is the reference scale expected
  // below.
  symbol->setMapUnitScale( QgsMapUnitScale( 2500, 0 ) );
  scaled.setRenderer( new QgsSingleSymbolRenderer( symbol ) );
  QCOMPARE( display( scaled ), QStringList( { QStringLiteral( "True" ), QStringLiteral( "2500" ) } ) );

  // Symbols in paper units are not scaled; their reference is the canvas scale.
  QgsVectorLayer paper( QStringLiteral( "Point?crs=EPSG:25832" ), QStringLiteral( "b" ), QStringLiteral( "memory" ) );
  paper.setRenderer( new QgsSingleSymbolRenderer( new QgsMarkerSymbol( QgsSymbolLayerList() << marker( QgsSimpleMarkerSymbolLayerBase::Square ) ) ) );
  QCOMPARE( display( paper ), QStringList( { QStringLiteral( "False" ), canvasScale } ) );

  // A renderer of no written kind takes nothing over from the layer before.
  QVERIFY( display( scaled ).last() == QLatin1String( "2500" ) );
  QgsVectorLayer other( QStringLiteral( "Point?crs=EPSG:25832" ), QStringLiteral( "c" ), QStringLiteral( "memory" ) );
  other.setRenderer( new QgsNullSymbolRenderer() );
  QCOMPARE( display( other ), QStringList( { QStringLiteral( "True" ), QStringLiteral( "0" ) } ) );
  // After the null-renderer layer the globals hold 0 and false, even though its Display says
  // ScaleSymbols "True". They are reset to 1000 for later tests.
  QCOMPARE( gSaveReferenceScale, 0.0 );
  QVERIFY( !gSaveScaleSymbols );
  gSaveReferenceScale = 1000;
}

void TestWriterElements::lineOffsetAtTheLayersScale_data()
{
  QTest::addColumn<QString>( "renderer" );
  QTest::addColumn<double>( "scale" ); // the scale the distance is given at; 0: the canvas scale

  QTest::newRow( "single symbol in millimetres" ) << "paper" << 0.0;
  QTest::newRow( "single symbol in map units at 1:2500" ) << "map units" << 2500.0;
  // No reference scale is written for such a renderer; the distance still is one on the map.
  QTest::newRow( "null symbol renderer" ) << "null" << 0.0;
}

void TestWriterElements::lineOffsetAtTheLayersScale()
{
  QFETCH( QString, renderer );
  QFETCH( double, scale );
  QVERIFY( resizeHiddenCanvas( mIface->mapCanvas() ) );
  mIface->mapCanvas()->setExtent( QgsRectangle( 500000, 5700000, 501000, 5701000 ) );
  // A row scale of 0 means the canvas scale. It can only be read after the canvas has been sized
  // and its extent set.
  if ( scale == 0.0 )
    scale = mIface->mapCanvas()->scale();
  QVERIFY( scale > 0.0 );

  QgsVectorLayer layer( QStringLiteral( "LineString?crs=EPSG:25832&field=name:string" ), QStringLiteral( "Straßen" ), QStringLiteral( "memory" ) );
  if ( renderer == QLatin1String( "null" ) )
  {
    layer.setRenderer( new QgsNullSymbolRenderer() );
  }
  else
  {
    QgsLineSymbol *symbol = new QgsLineSymbol( QgsSymbolLayerList() << line( Qt::SolidLine ) );
    if ( renderer == QLatin1String( "map units" ) )
    {
      symbol->setOutputUnit( QgsUnitTypes::RenderMapUnits );
      // The map-unit scale's minimum is the row's scale, so that scale becomes the layer's
      // reference scale.
      symbol->setMapUnitScale( QgsMapUnitScale( scale, 0 ) );
    }
    layer.setRenderer( new QgsSingleSymbolRenderer( symbol ) );
  }
  QgsPalLayerSettings settings = labelSettings();
  settings.placement = QgsPalLayerSettings::Line;
  settings.lineSettings().setPlacementFlags( QgsLabeling::AboveLine | QgsLabeling::MapOrientation );
  // A label distance of 2 mm on paper. The written LineOffset must convert it to map units at the
  // layer's reference scale.
  settings.dist = 2;
  settings.distUnits = QgsUnitTypes::RenderMillimeters;
  layer.setLabeling( new QgsVectorLayerSimpleLabeling( settings ) );
  layer.setLabelsEnabled( true );

  MessageRecorder messages;
  QDomDocument themeDoc;
  QDomDocument sldDoc;
  StyleRoundTrip::writeDocuments( &layer, themeDoc, sldDoc );
  QCOMPARE( messages.count(), 0 );

  // The readers take LineOffset in map units: 2 mm on paper are 0.002 × the scale on the ground.
  const QDomElement position = themeDoc.elementsByTagName( QStringLiteral( "LinePosition" ) ).at( 0 ).toElement();
  bool isNumber = false;
  const double offset = position.attribute( QStringLiteral( "LineOffset" ) ).toDouble( &isNumber );
  QVERIFY( isNumber );
  // The tolerance is 0.1 % of the expected value. At 1:2500, for example, 0.002 × 2500 = 5 map
  // units must be met within 0.005.
  QVERIFY2( std::abs( offset - 0.002 * scale ) < 0.001 * scale * 0.002,
            qPrintable( QStringLiteral( "LineOffset %1 at 1:%2" ).arg( offset ).arg( scale ) ) );
  // Writing changes the save globals, so they are set back to the baseline from initTestCase.
  gSaveReferenceScale = 1000;
  gSaveScaleSymbols = false;
}

void TestWriterElements::halfWayFailureKeepsFilesInStep()
{
  QgsVectorLayer layer( QStringLiteral( "Point?crs=EPSG:25832&field=art:string" ), QStringLiteral( "Stil" ), QStringLiteral( "memory" ) );
  layer.setRenderer( new QgsSingleSymbolRenderer( new QgsMarkerSymbol( QgsSymbolLayerList() << marker( QgsSimpleMarkerSymbolLayerBase::Square ) ) ) );
  // The labeling throws when its settings are read, so writing fails after the renderer has been
  // handled.
  layer.setLabeling( new FailingLabeling );

  MessageRecorder messages;
  QDomDocument themeDoc;
  QDomDocument sldDoc;
  StyleRoundTrip::writeDocuments( &layer, themeDoc, sldDoc );

  // Exactly one message, the generic save error, and no other.
  QCOMPARE( messages.texts(), QStringList { QStringLiteral( "Fehler beim Speichern der Themendefinition." ) } );
  // Neither the class symbols nor the rules: the files still pair their classes.
  QCOMPARE( themeDoc.elementsByTagName( QStringLiteral( "ClassSymbol" ) ).count(), 0 );
  QCOMPARE( sldDoc.elementsByTagName( QStringLiteral( "Rule" ) ).count(), 0 );
  // The theme document still has its single Definition element, even though the failed layer left
  // out both the classes and the rules.
  QCOMPARE( themeDoc.elementsByTagName( QStringLiteral( "Definition" ) ).count(), 1 );
}

void TestWriterElements::nullSymbolsGiveEmptyElements()
{
  MessageRecorder messages;
  QDomDocument doc;
  // A null marker symbol still gives a ClassSymbol element with exactly one child node, and no
  // message.
  QCOMPARE( SymbolWriter::WriteXML_Point( doc, QStringLiteral( "ClassSymbol" ), QStringLiteral( "leer" ), nullptr ).childNodes().count(), 1 );
  // A null fill symbol gives an SLayer element with no children at all. The SLD point and polygon
  // writers each give an element with one child.
  QCOMPARE( SymbolWriter::WriteXML_SLayerPolygon( doc, nullptr, 0 ).childNodes().count(), 0 );
  QCOMPARE( SldSymbolizerWriter::WriteSLD_Point( doc, nullptr ).childNodes().count(), 1 );
  QCOMPARE( SldSymbolizerWriter::WriteSLD_Polygon( doc, nullptr ).childNodes().count(), 1 );
  QCOMPARE( messages.count(), 0 );
}

KV_QGIS_TEST_MAIN( TestWriterElements )
#include "TestWriterElements.moc"
