// The elements the writers produce, against small expected documents: the
// SLD symbolizers (which no reader reads back), the symbol element forms
// that decide what the readers build, and a layer whose styling fails
// half-way.

#include "MessageRecorder.h"
#include "QgisTestApp.h"
#include "StyleRoundTrip.h"
#include "TestQgisInterface.h"

#include "SaveState.h"
#include "SldSymbolizerWriter.h"
#include "SymbolWriter.h"

#include <QDomDocument>
#include <QTest>

#include <functional>
#include <memory>
#include <stdexcept>

#include <qgsfillsymbol.h>
#include <qgsfillsymbollayer.h>
#include <qgslinesymbol.h>
#include <qgslinesymbollayer.h>
#include <qgsmapcanvas.h>
#include <qgsmarkersymbol.h>
#include <qgsmarkersymbollayer.h>
#include <qgspallabeling.h>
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
    static QDomDocument sDoc;
    sDoc.setContent( QStringLiteral( "<r xmlns:ogc=\"http://www.opengis.net/ogc\">%1</r>" ).arg( xml ) );
    return sDoc.documentElement().firstChildElement();
  }

  QgsSimpleMarkerSymbolLayer *marker( QgsSimpleMarkerSymbolLayerBase::Shape shape, const QColor &fill = QColor( 255, 0, 0 ) )
  {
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
    return new QgsSimpleFillSymbolLayer( color, Qt::SolidPattern, QColor( 0, 0, 0 ), Qt::SolidLine, 0.5 );
  }

  QDomElement writePoint( QDomDocument doc, const QgsSymbol *symbol )
  {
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

  const QString POINT_MARK = QStringLiteral( "<PointSymbolizer><Geometry/><Mark><WellKnownName>%1</WellKnownName>"
                             "<Stroke><CssParameter name=\"stroke\">#000000</CssParameter><CssParameter name=\"stroke-width\">1.4</CssParameter></Stroke>"
                             "<Fill><CssParameter name=\"fill\">%2</CssParameter></Fill></Mark>"
                             "<Opacity>1.0</Opacity><Size>8.5</Size><Rotation>0.0</Rotation></PointSymbolizer>" );
  const QString LINE_STROKE = QStringLiteral( "<LineSymbolizer><Geometry><ogc:PropertyName>center-line</ogc:PropertyName></Geometry>"
                              "<Stroke><CssParameter name=\"stroke\">#0000ff</CssParameter><CssParameter name=\"stroke-width\">2.8</CssParameter>"
                              "<CssParameter name=\"stroke-opacity\">1.0</CssParameter><CssParameter name=\"stroke-dasharray\">%1</CssParameter></Stroke></LineSymbolizer>" );
  const QString POLYGON_FILL = QStringLiteral( "<PolygonSymbolizer><Geometry/><Fill><CssParameter name=\"fill\">%1</CssParameter>"
                               "<CssParameter name=\"fill-opacity\">1.0</CssParameter></Fill><Stroke><CssParameter name=\"stroke\">#000000</CssParameter>"
                               "<CssParameter name=\"stroke-width\">1.4</CssParameter><CssParameter name=\"stroke-opacity\">1.0</CssParameter></Stroke></PolygonSymbolizer>" );

  //! A labeling whose settings cannot be read.
  class FailingLabeling : public QgsAbstractVectorLayerLabeling
  {
    public:
      QString type() const override { return QStringLiteral( "simple" ); }
      QgsAbstractVectorLayerLabeling *clone() const override { return new FailingLabeling; }
      QDomElement save( QDomDocument &doc, const QgsReadWriteContext & ) const override { return doc.createElement( QStringLiteral( "labeling" ) ); }
      QgsPalLayerSettings settings( const QString & = QString() ) const override { throw std::runtime_error( "settings" ); }
      void setSettings( QgsPalLayerSettings *settings, const QString & = QString() ) override { delete settings; }
      bool requiresAdvancedEffects() const override { return false; }
  };
}

Q_DECLARE_METATYPE( SymbolFactory )
Q_DECLARE_METATYPE( ElementWriter )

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
    void halfWayFailureKeepsFilesInStep();
    void nullSymbolsGiveEmptyElements();

  private:
    std::unique_ptr<TestQgisInterface> mIface;
};

void TestWriterElements::initTestCase()
{
  mIface = std::make_unique<TestQgisInterface>();
  mIface->mapCanvas()->setDestinationCrs( QgsCoordinateReferenceSystem( QStringLiteral( "EPSG:25832" ) ) );
  gSaveInterface = mIface.get();
  gSaveReferenceScale = 1000;
  gSaveScaleSymbols = false;
}

void TestWriterElements::cleanupTestCase()
{
  gSaveInterface = nullptr;
}

void TestWriterElements::sldSymbolizers_data()
{
  QTest::addColumn<SymbolFactory>( "symbol" );
  QTest::addColumn<ElementWriter>( "writer" );
  QTest::addColumn<QString>( "expected" );

  auto markers = []( QgsSymbolLayerList layers ) { return SymbolFactory( [layers] { QgsSymbolLayerList copies; for ( QgsSymbolLayer *l : layers ) copies << l->clone(); return new QgsMarkerSymbol( copies ); } ); };
  auto lines = []( QgsSymbolLayerList layers ) { return SymbolFactory( [layers] { QgsSymbolLayerList copies; for ( QgsSymbolLayer *l : layers ) copies << l->clone(); return new QgsLineSymbol( copies ); } ); };
  auto fills = []( QgsSymbolLayerList layers ) { return SymbolFactory( [layers] { QgsSymbolLayerList copies; for ( QgsSymbolLayer *l : layers ) copies << l->clone(); return new QgsFillSymbol( copies ); } ); };

  QgsSimpleMarkerSymbolLayer *square = marker( QgsSimpleMarkerSymbolLayerBase::Square );
  square->setAngle( 0 );
  QgsSimpleMarkerSymbolLayer *cross = marker( QgsSimpleMarkerSymbolLayerBase::Cross );
  cross->setAngle( 0 );
  QgsSimpleMarkerSymbolLayer *cross2 = marker( QgsSimpleMarkerSymbolLayerBase::Cross2 );
  cross2->setAngle( 0 );
  QgsSimpleMarkerSymbolLayer *triangle = marker( QgsSimpleMarkerSymbolLayerBase::Triangle, QColor( 255, 0, 0, 128 ) );
  triangle->setAngle( 0 );
  QgsSvgMarkerSymbolLayer *svg = new QgsSvgMarkerSymbolLayer( QStringLiteral( "/nicht/da.svg" ), 3.0, 0 );
  svg->setFillColor( QColor( 0, 255, 0 ) );

  QTest::newRow( "Quadrat" ) << markers( { square } ) << ElementWriter( writePoint ) << POINT_MARK.arg( QStringLiteral( "square" ), QStringLiteral( "#ff0000" ) );
  // A shape of lines only has its stroke colour as its colour.
  QTest::newRow( "Kreuz" ) << markers( { cross } ) << ElementWriter( writePoint ) << POINT_MARK.arg( QStringLiteral( "cross" ), QStringLiteral( "#000000" ) );
  QTest::newRow( "Kreuz2" ) << markers( { cross2 } ) << ElementWriter( writePoint ) << POINT_MARK.arg( QStringLiteral( "x" ), QStringLiteral( "#000000" ) );
  QTest::newRow( "Dreieck halbtransparent" ) << markers( { triangle } ) << ElementWriter( writePoint ) << POINT_MARK.arg( QStringLiteral( "circle" ), QStringLiteral( "#ff0000" ) );
  QTest::newRow( "SVG" ) << markers( { svg } ) << ElementWriter( writePoint )
                         << QStringLiteral( "<PointSymbolizer><Geometry/><Mark><WellKnownName>circle</WellKnownName><Fill><CssParameter name=\"fill\">#00ff00</CssParameter></Fill></Mark>"
                                            "<Opacity>1.0</Opacity><Size>8.5</Size><Rotation>0.0</Rotation></PointSymbolizer>" );
  QTest::newRow( "gestrichelt" ) << lines( { line( Qt::DashLine ) } ) << ElementWriter( writeLine ) << LINE_STROKE.arg( QStringLiteral( "18 6" ) );
  QTest::newRow( "gepunktet" ) << lines( { line( Qt::DotLine ) } ) << ElementWriter( writeLine ) << LINE_STROKE.arg( QStringLiteral( "3 3" ) );
  QTest::newRow( "Strich-Punkt" ) << lines( { line( Qt::DashDotLine ) } ) << ElementWriter( writeLine ) << LINE_STROKE.arg( QStringLiteral( "9 6 3 6" ) );
  QTest::newRow( "Strich-Punkt-Punkt" ) << lines( { line( Qt::DashDotDotLine ) } ) << ElementWriter( writeLine ) << LINE_STROKE.arg( QStringLiteral( "13 3 3 3 3 3" ) );
  QTest::newRow( "durchgezogen" ) << lines( { line( Qt::SolidLine ) } ) << ElementWriter( writeLine ) << LINE_STROKE.arg( QString() );
  QgsMarkerLineSymbolLayer *markerLine = new QgsMarkerLineSymbolLayer();
  QTest::newRow( "Markerlinie unten" ) << lines( { markerLine, line( Qt::DashLine ) } ) << ElementWriter( writeLine )
                                       << QStringLiteral( "<LineSymbolizer><Geometry><ogc:PropertyName>center-line</ogc:PropertyName></Geometry></LineSymbolizer>" );
  QTest::newRow( "einfache Füllung" ) << fills( { fill( QColor( 1, 2, 3, 100 ) ) } ) << ElementWriter( writePolygon ) << POLYGON_FILL.arg( QStringLiteral( "#010203" ) );
  QTest::newRow( "Verlauf unter einfacher Füllung" ) << fills( { new QgsGradientFillSymbolLayer(), fill( QColor( 255, 255, 0 ) ), fill( QColor( 0, 0, 0 ) ) } )
      << ElementWriter( writePolygon ) << POLYGON_FILL.arg( QStringLiteral( "#ffff00" ) );
  QTest::newRow( "nur Linienmuster" ) << fills( { new QgsLinePatternFillSymbolLayer() } ) << ElementWriter( writePolygon )
                                      << QStringLiteral( "<PolygonSymbolizer><Geometry/></PolygonSymbolizer>" );
}

void TestWriterElements::sldSymbolizers()
{
  QFETCH( SymbolFactory, symbol );
  QFETCH( ElementWriter, writer );
  QFETCH( QString, expected );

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

  QTest::newRow( "Fläche: Füllstil und Umriss als OutLine; Punktmuster mit umgekehrtem y" ) << SymbolFactory( []
  {
    QgsSimpleFillSymbolLayer *simple = fill( QColor( 255, 255, 255 ) );
    simple->setBrushStyle( Qt::DiagCrossPattern );
    QgsPointPatternFillSymbolLayer *pattern = new QgsPointPatternFillSymbolLayer();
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

  const std::unique_ptr<QgsSymbol> written( symbol() );
  QDomDocument doc;
  const QStringList differences = StyleRoundTrip::domDifferences( parsed( expected ), writer( doc, written.get() ) );
  QVERIFY2( differences.isEmpty(), qPrintable( differences.join( '\n' ) ) );
}

void TestWriterElements::halfWayFailureKeepsFilesInStep()
{
  QgsVectorLayer layer( QStringLiteral( "Point?crs=EPSG:25832&field=art:string" ), QStringLiteral( "Stil" ), QStringLiteral( "memory" ) );
  layer.setRenderer( new QgsSingleSymbolRenderer( new QgsMarkerSymbol( QgsSymbolLayerList() << marker( QgsSimpleMarkerSymbolLayerBase::Square ) ) ) );
  layer.setLabeling( new FailingLabeling );

  MessageRecorder messages;
  QDomDocument themeDoc;
  QDomDocument sldDoc;
  StyleRoundTrip::writeDocuments( &layer, themeDoc, sldDoc );

  QCOMPARE( messages.texts(), QStringList { QStringLiteral( "Fehler beim Speichern der Themendefinition." ) } );
  // Neither the class symbols nor the rules: the files still pair their classes.
  QCOMPARE( themeDoc.elementsByTagName( QStringLiteral( "ClassSymbol" ) ).count(), 0 );
  QCOMPARE( sldDoc.elementsByTagName( QStringLiteral( "Rule" ) ).count(), 0 );
  QCOMPARE( themeDoc.elementsByTagName( QStringLiteral( "Definition" ) ).count(), 1 );
}

void TestWriterElements::nullSymbolsGiveEmptyElements()
{
  MessageRecorder messages;
  QDomDocument doc;
  QCOMPARE( SymbolWriter::WriteXML_Point( doc, QStringLiteral( "ClassSymbol" ), QStringLiteral( "leer" ), nullptr ).childNodes().count(), 1 );
  QCOMPARE( SymbolWriter::WriteXML_SLayerPolygon( doc, nullptr, 0 ).childNodes().count(), 0 );
  QCOMPARE( SldSymbolizerWriter::WriteSLD_Point( doc, nullptr ).childNodes().count(), 1 );
  QCOMPARE( SldSymbolizerWriter::WriteSLD_Polygon( doc, nullptr ).childNodes().count(), 1 );
  QCOMPARE( messages.count(), 0 );
}

KV_QGIS_TEST_MAIN( TestWriterElements )
#include "TestWriterElements.moc"
