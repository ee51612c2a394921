// Themes drawn by QGIS, pixel against pixel with the QGIS symbols they stand
// for: sizes given at a reference scale, labels that scale with them, and
// borders drawn on their fills.

#include "KvplusThema.h"
#include "MapPixels.h"
#include "MessageRecorder.h"
#include "QgisTestApp.h"
#include "ThemeFixture.h"
#include "ThemeLayer.h"
#include "ThemeStyleReader.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <qgsfeature.h>
#include <qgsfillsymbol.h>
#include <qgsfillsymbollayer.h>
#include <qgsgeometry.h>
#include <qgsmarkersymbol.h>
#include <qgsmarkersymbollayer.h>
#include <qgspallabeling.h>
#include <qgsrenderer.h>
#include <qgssinglesymbolrenderer.h>
#include <qgstextformat.h>
#include <qgsvectordataprovider.h>
#include <qgsvectorlayer.h>
#include <qgsvectorlayerlabeling.h>

namespace
{
  const QgsPointXY WELL( 481850, 5602050 );
  constexpr double REFERENCE_SCALE = 2500;

  const QColor TEXT_RED( 255, 0, 0 );
  const QColor HALO_YELLOW( 255, 255, 0 );
  const QColor BORDER_GREY( 60, 60, 60 );
  const QColor PARCEL_GREEN( 170, 220, 170 );
  const QColor BORDER_RED( 230, 0, 0 );
  const QColor HATCH_BLUE( 0, 0, 255 );

  int packed( const QColor &color )
  {
    return color.blue() * 65536 + color.green() * 256 + color.red();
  }

  QString display( bool scaled )
  {
    return QStringLiteral( "<Display ScaleSymbols=\"%1\" ReferenceScale=\"%2\"><Transparency>0</Transparency></Display>" )
           .arg( scaled ? QStringLiteral( "True" ) : QStringLiteral( "False" ) )
           .arg( scaled ? REFERENCE_SCALE : 0 );
  }

  QString classSymbol( const QString &type, const QString &layers )
  {
    return QStringLiteral( "<Classification><LegendType>SimpleRenderer</LegendType><ClassSymbol><Name/>"
                           "<SType Name=\"%1\" SLayerCount=\"1\"/>%2</ClassSymbol></Classification>" ).arg( type, layers );
  }

  //! A black circle of 8.5 points, as the theme writer writes it.
  QString wellLayer( const QString &visible = QStringLiteral( "True" ) )
  {
    return QStringLiteral( "<SLayer MarkerTyp=\"Simple\" LColLock=\"False\" LVisible=\"%1\" Index=\"0\">"
                           "<Allgemein Angle=\"0.0\" RGBColor=\"0\" Size=\"8.5\" XOffset=\"0.0\" YOffset=\"0.0\"/>"
                           "<Spezifisch Style=\"0\" Outline=\"False\"/></SLayer>" ).arg( visible );
  }

  //! Red labels of 14 points with a yellow halo of 5.7 points (2 mm).
  const QString NAME_LABELS = QStringLiteral( "<AutoLabel DisplayLabels=\"True\"><AutoLabelClass Name=\"Standard\" WhereClause=\"\" "
                              "Display=\"True\" MinScale=\"0\" MaxScale=\"0\"><Text IsSimple=\"True\"><Expression>[NAME]</Expression>"
                              "<Parser>VBScript</Parser></Text><TextSymbol><Allgemein Size=\"14\" RGBColor=\"%1\" Font=\"DejaVu Sans\"/>"
                              "<Halo Name=\"\" Style=\"esriMSHalo\" Size=\"5.7\"><SLayer FillTyp=\"Simple\" LColLock=\"False\" "
                              "LVisible=\"True\" Index=\"-1\"><Allgemein Color=\"%2\" Transparency=\"255\"/><Spezifisch Style=\"0\"/>"
                              "</SLayer></Halo><Formatted CharacterSpacing=\"0\" WordSpacing=\"0\" Case=\"esriTCNormal\"/>"
                              "<DataDefinedProperties/></TextSymbol></AutoLabelClass></AutoLabel>" )
                              .arg( packed( TEXT_RED ) ).arg( packed( HALO_YELLOW ) );

  QString rule( const QString &symbolizer )
  {
    return QStringLiteral( "<Rule><Name/><MinScaleDenominator>0</MinScaleDenominator><MaxScaleDenominator>0</MaxScaleDenominator>"
                           "<%1><Geometry/></%1></Rule>" ).arg( symbolizer );
  }

  /**
   * A fill SLayer of \a fill (brush code \a style) as producers write a
   * bordered fill: its OutLine, a simple line of \a widthPoints, inside its
   * Allgemein.
   */
  QString borderedFill( const QColor &fill, int style, const QColor &border, double widthPoints )
  {
    return QStringLiteral( "<SLayer FillTyp=\"Simple\" LColLock=\"False\" LVisible=\"True\" Index=\"0\"><Allgemein Color=\"%1\">"
                           "<OutLine><Name/><SType Name=\"Multi\" SLayerCount=\"1\"/><SLayer LineTyp=\"Simple\" Offset=\"0.0\" Index=\"0\">"
                           "<Allgemein Width=\"%2\" Color=\"%3\"/><Spezifisch Style=\"0\" Cap=\"0\" Join=\"0\"/></SLayer></OutLine>"
                           "</Allgemein><Spezifisch Style=\"%4\"/></SLayer>" )
           .arg( packed( fill ) ).arg( widthPoints ).arg( packed( border ) ).arg( style );
  }

  QgsSimpleFillSymbolLayer *qgisFill( const QColor &fill, Qt::BrushStyle style, const QColor &border, double widthMm )
  {
    QgsSimpleFillSymbolLayer *layer = new QgsSimpleFillSymbolLayer( fill, style, border, Qt::SolidLine, widthMm, Qt::BevelJoin );
    layer->setStrokeWidthUnit( QgsUnitTypes::RenderMillimeters );
    return layer;
  }
}

class TestSymbolRendering : public QObject
{
    Q_OBJECT

  private slots:
    void init();
    void cleanup();
    void sizesAtAReferenceScale_data();
    void sizesAtAReferenceScale();
    void labelsScaleWithTheirSymbols_data();
    void labelsScaleWithTheirSymbols();
    void bordersDrawnOnTheirFill_data();
    void bordersDrawnOnTheirFill();

  private:
    //! Styles \a layer with a one-layer theme of \a arcGisXml and \a rulesXml; the layer record as read.
    ThemeLayer styled( QgsVectorLayer *layer, const QString &semanticType, const QString &arcGisXml, const QString &rulesXml );

    std::unique_ptr<MessageRecorder> mMessages;
};

void TestSymbolRendering::init()
{
  mMessages = std::make_unique<MessageRecorder>();
}

void TestSymbolRendering::cleanup()
{
  QVERIFY2( mMessages->count() == 0, qPrintable( mMessages->texts().join( '\n' ) ) );
}

ThemeLayer TestSymbolRendering::styled( QgsVectorLayer *layer, const QString &semanticType, const QString &arcGisXml,
                                        const QString &rulesXml )
{
  QTemporaryDir dir;
  ThemeFixture::Theme theme;
  ThemeFixture::Layer fixture = ThemeFixture::shapeLayer( semanticType, QStringLiteral( "daten.shp" ) );
  fixture.id = QStringLiteral( "L001" );
  fixture.arcGisXml = arcGisXml;
  fixture.sldRulesXml = rulesXml;
  theme.layers << fixture;
  const QString xmlPath = ThemeFixture::write( dir.path(), QStringLiteral( "th_1012202612000.xml" ), theme );

  ThemeLayer record;
  record.name = fixture.id;
  record.mapLayer = layer;
  KvplusThema styledTheme;
  styledTheme.filePath = xmlPath;
  styledTheme.layers << &record;
  ThemeStyleReader::applyThemeStyle( styledTheme );
  record.mapLayer = nullptr;
  return record;
}

void TestSymbolRendering::sizesAtAReferenceScale_data()
{
  QTest::addColumn<QString>( "crs" );
  QTest::addColumn<double>( "scale" );
  for ( const char *crs : { "EPSG:25832", "EPSG:4326", "EPSG:3857" } )
  {
    for ( double scale : { 1000.0, 2500.0, 10000.0 } )
      QTest::addRow( "%s 1:%d", crs, int( scale ) ) << QString::fromLatin1( crs ) << scale;
  }
}

void TestSymbolRendering::sizesAtAReferenceScale()
{
  QFETCH( QString, crs );
  QFETCH( double, scale );
  const QList<QgsGeometry> wells { QgsGeometry::fromPointXY( WELL ), QgsGeometry::fromPointXY( QgsPointXY( WELL.x() + 40, WELL.y() - 20 ) ) };

  std::unique_ptr<QgsVectorLayer> loaded = MapPixels::memoryLayer( QStringLiteral( "Point?crs=EPSG:25832" ), wells );
  const ThemeLayer record = styled( loaded.get(), QStringLiteral( "generic:point" ),
                                    display( true ) + QStringLiteral( "<AutoLabel DisplayLabels=\"False\"/>" )
                                    + classSymbol( QStringLiteral( "Multi" ), wellLayer() ), rule( QStringLiteral( "PointSymbolizer" ) ) );
  QVERIFY( record.scaleSymbols );
  QCOMPARE( loaded->renderer()->referenceScale(), REFERENCE_SCALE );

  // The QGIS symbol the theme stands for: 8.5 points are 3 mm, at 1:2500.
  std::unique_ptr<QgsVectorLayer> byHand = MapPixels::memoryLayer( QStringLiteral( "Point?crs=EPSG:25832" ), wells );
  QgsSimpleMarkerSymbolLayer *circle = new QgsSimpleMarkerSymbolLayer( QgsSimpleMarkerSymbolLayerBase::Circle, 3.0, 0, Qgis::ScaleMethod::ScaleArea,
      Qt::black, QColor( 0, 0, 0, 0 ) );
  QgsSingleSymbolRenderer *renderer = new QgsSingleSymbolRenderer( new QgsMarkerSymbol( QgsSymbolLayerList() << circle ) );
  renderer->setReferenceScale( REFERENCE_SCALE );
  byHand->setRenderer( renderer );

  MapPixels::View view;
  view.centre = WELL;
  view.scale = scale;
  view.crs = QgsCoordinateReferenceSystem( crs );
  const int expected = MapPixels::countDark( MapPixels::render( { byHand.get() }, view ) );
  const int actual = MapPixels::countDark( MapPixels::render( { loaded.get() }, view ) );
  QVERIFY2( expected > 0, qPrintable( QStringLiteral( "QGIS zeichnet nichts" ) ) );
  QVERIFY2( MapPixels::similar( expected, actual ),
            qPrintable( QStringLiteral( "Thema %1 dunkle Pixel, QGIS-Symbol %2" ).arg( actual ).arg( expected ) ) );
}

void TestSymbolRendering::labelsScaleWithTheirSymbols_data()
{
  QTest::addColumn<QString>( "crs" );
  QTest::addColumn<double>( "scale" );
  QTest::newRow( "1:500" ) << QStringLiteral( "EPSG:25832" ) << 500.0;
  QTest::newRow( "1:2500" ) << QStringLiteral( "EPSG:25832" ) << 2500.0;
  QTest::newRow( "1:5000" ) << QStringLiteral( "EPSG:25832" ) << 5000.0;
  QTest::newRow( "1:1000 in degrees" ) << QStringLiteral( "EPSG:4326" ) << 1000.0;
}

void TestSymbolRendering::labelsScaleWithTheirSymbols()
{
  QFETCH( QString, crs );
  QFETCH( double, scale );
  const QList<QgsGeometry> point { QgsGeometry::fromPointXY( WELL ) };
  const QString definition = QStringLiteral( "Point?crs=EPSG:25832&field=NAME:string" );
  const QString name = QStringLiteral( "B 7" );

  std::unique_ptr<QgsVectorLayer> loaded = MapPixels::memoryLayer( definition, point, name );
  styled( loaded.get(), QStringLiteral( "generic:point" ),
          display( true ) + NAME_LABELS + classSymbol( QStringLiteral( "Multi" ), wellLayer( QStringLiteral( "False" ) ) ),
          rule( QStringLiteral( "PointSymbolizer" ) ) );
  QVERIFY( loaded->labelsEnabled() );

  std::unique_ptr<QgsVectorLayer> byHand = MapPixels::memoryLayer( definition, point, name );
  QgsSimpleMarkerSymbolLayer *hidden = new QgsSimpleMarkerSymbolLayer();
  hidden->setEnabled( false );
  QgsSingleSymbolRenderer *renderer = new QgsSingleSymbolRenderer( new QgsMarkerSymbol( QgsSymbolLayerList() << hidden ) );
  renderer->setReferenceScale( REFERENCE_SCALE );
  byHand->setRenderer( renderer );
  QgsPalLayerSettings settings = loaded->labeling()->settings();
  QgsTextFormat format;
  QFont font( QStringLiteral( "DejaVu Sans" ) );
  format.setFont( font );
  format.setSize( 14 );
  format.setSizeUnit( QgsUnitTypes::RenderPoints );
  format.setColor( TEXT_RED );
  QgsTextBufferSettings buffer;
  buffer.setEnabled( true );
  buffer.setSize( 2.0 );
  buffer.setSizeUnit( QgsUnitTypes::RenderMillimeters );
  buffer.setColor( HALO_YELLOW );
  format.setBuffer( buffer );
  settings.setFormat( format );
  byHand->setLabeling( new QgsVectorLayerSimpleLabeling( settings ) );
  byHand->setLabelsEnabled( true );

  MapPixels::View view;
  view.centre = WELL;
  view.scale = scale;
  view.crs = QgsCoordinateReferenceSystem( crs );
  const QImage expected = MapPixels::render( { byHand.get() }, view );
  const QImage actual = MapPixels::render( { loaded.get() }, view );
  const int expectedText = MapPixels::countNear( expected, TEXT_RED, 80 );
  const int expectedHalo = MapPixels::countNear( expected, HALO_YELLOW, 80 );
  const int actualText = MapPixels::countNear( actual, TEXT_RED, 80 );
  const int actualHalo = MapPixels::countNear( actual, HALO_YELLOW, 80 );
  const QString counts = QStringLiteral( "Text %1 Pixel, Halo %2 Pixel; QGIS: Text %3, Halo %4" )
                         .arg( actualText ).arg( actualHalo ).arg( expectedText ).arg( expectedHalo );
  QVERIFY2( expectedText > 20 && expectedHalo > 20, qPrintable( counts ) );
  QVERIFY2( MapPixels::similar( expectedText, actualText, 0.1 ), qPrintable( counts ) );
  QVERIFY2( MapPixels::similar( expectedHalo, actualHalo, 0.1 ), qPrintable( counts ) );
}

void TestSymbolRendering::bordersDrawnOnTheirFill_data()
{
  QTest::addColumn<QString>( "symbolXml" );
  QTest::addColumn<bool>( "twoFills" ); // the QGIS symbol: the green fill alone, or below the hatch

  // 2.27 points are 0.8 mm, 1.13 points 0.4 mm.
  QTest::newRow( "a producer's fill with its OutLine" )
      << classSymbol( QStringLiteral( "Multi" ), borderedFill( PARCEL_GREEN, 0, BORDER_GREY, 2.27 ) ) << false;
  QTest::newRow( "the same, not Multi" )
      << classSymbol( QStringLiteral( "Single" ), borderedFill( PARCEL_GREEN, 0, BORDER_GREY, 2.27 ) ) << false;
  // Multi lists the top layer first: a hatch with a thin red border above a green fill with a grey one.
  QTest::newRow( "Multi: two fills, each with its OutLine" )
      << classSymbol( QStringLiteral( "Multi" ), borderedFill( HATCH_BLUE, 5, BORDER_RED, 1.13 )
                      + borderedFill( PARCEL_GREEN, 0, BORDER_GREY, 2.27 ) ) << true;
  QTest::newRow( "not Multi: two fills, each with its OutLine" )
      << classSymbol( QStringLiteral( "Single" ), borderedFill( PARCEL_GREEN, 0, BORDER_GREY, 2.27 )
                      + borderedFill( HATCH_BLUE, 5, BORDER_RED, 1.13 ) ) << true;
}

void TestSymbolRendering::bordersDrawnOnTheirFill()
{
  QFETCH( QString, symbolXml );
  QFETCH( bool, twoFills );

  std::unique_ptr<QgsVectorLayer> byHand = MapPixels::memoryLayer( QStringLiteral( "Polygon?crs=EPSG:25832" ), MapPixels::touchingSquares( WELL ) );
  QgsSymbolLayerList qgisLayers { qgisFill( PARCEL_GREEN, Qt::SolidPattern, BORDER_GREY, 0.8 ) };
  if ( twoFills )
    qgisLayers << qgisFill( HATCH_BLUE, Qt::BDiagPattern, BORDER_RED, 0.4 );
  byHand->setRenderer( new QgsSingleSymbolRenderer( new QgsFillSymbol( qgisLayers ) ) );
  std::unique_ptr<QgsVectorLayer> loaded = MapPixels::memoryLayer( QStringLiteral( "Polygon?crs=EPSG:25832" ), MapPixels::touchingSquares( WELL ) );
  styled( loaded.get(), QStringLiteral( "generic:polygon" ), display( false ) + QStringLiteral( "<AutoLabel DisplayLabels=\"False\"/>" ) + symbolXml,
          rule( QStringLiteral( "PolygonSymbolizer" ) ) );

  MapPixels::View view;
  view.centre = WELL;
  view.scale = 1000;
  const QImage expected = MapPixels::render( { byHand.get() }, view );
  const QImage actual = MapPixels::render( { loaded.get() }, view );
  for ( const QColor &colour : { BORDER_GREY, BORDER_RED, PARCEL_GREEN } )
  {
    const int inQgis = MapPixels::countNear( expected, colour, 30 );
    const int inTheme = MapPixels::countNear( actual, colour, 30 );
    QVERIFY2( MapPixels::similar( inQgis, inTheme, 0.03 ),
              qPrintable( QStringLiteral( "%1: Thema %2 Pixel, QGIS-Symbol %3" ).arg( colour.name() ).arg( inTheme ).arg( inQgis ) ) );
  }
}

KV_QGIS_TEST_MAIN( TestSymbolRendering )
#include "TestSymbolRendering.moc"
