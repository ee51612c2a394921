// Themes drawn by QGIS, pixel against pixel with the QGIS symbols they stand
// for: sizes given at a reference scale, labels that scale with them, label
// distances that stay on the ground, annotations, and borders drawn on their
// fills.

#include "MapPixels.h"
#include "MessageRecorder.h"
#include "QgisTestApp.h"
#include "StreetFixture.h"
#include "ThemeFormat.h"
#include "ThemeLayer.h"
#include "ThemeStyling.h"

#include <QImage>
#include <QMap>
#include <QTest>

#include <cmath>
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
  // Styles in-memory layers from theme XML fragments through ThemeStyling::styleLayer and checks
  // each against a twin layer whose QGIS symbol or labelling is built by hand. Both layers are
  // rendered through MapPixels with the same View, and the test compares dark pixels, pixels near
  // a colour, or the height of the text's bounds. Every View is centred on WELL, and every feature
  // sits at or next to it. Before each row, init makes a fresh MessageRecorder, and cleanup fails
  // the row if anything was recorded, so a styling run that only warns still fails. Data functions
  // cross CRS and scale, so the same sizes are checked in metres, degrees and Web Mercator.
  const QgsPointXY WELL( 481850, 5602050 );
  // Sizes in display() and annotationClasses() hold at this scale. A symbol scaled to it draws
  // twice as large at 1:1250 and half as large at 1:5000.
  constexpr double REFERENCE_SCALE = 2500;

  // Each colour is written into the theme XML through ThemeFormat::colorToInt and also looked for
  // in the rendered images. Changing one therefore changes both sides of a comparison.
  const QColor TEXT_RED( 255, 0, 0 );
  const QColor HALO_YELLOW( 255, 255, 0 );
  const QColor BORDER_GREY( 60, 60, 60 );
  const QColor PARCEL_GREEN( 170, 220, 170 );
  const QColor BORDER_RED( 230, 0, 0 );
  const QColor HATCH_BLUE( 0, 0, 255 );

  // For example, display(true) writes ScaleSymbols="True" ReferenceScale="2500". display(false)
  // writes "False" and "0", so an unscaled theme still carries the attribute.
  QString display( bool scaled )
  {
    return QStringLiteral( "<Display ScaleSymbols=\"%1\" ReferenceScale=\"%2\"><Transparency>0</Transparency></Display>" )
           .arg( scaled ? QStringLiteral( "True" ) : QStringLiteral( "False" ) )
           .arg( scaled ? REFERENCE_SCALE : 0 );
  }

  // The type goes into SType Name (Multi or Single in these tests), and the layers string follows
  // it as the class's SLayers.
  QString classSymbol( const QString &type, const QString &layers )
  {
    return QStringLiteral( "<Classification><LegendType>SimpleRenderer</LegendType><ClassSymbol><Name/>"
                           "<SType Name=\"%1\" SLayerCount=\"1\"/>%2</ClassSymbol></Classification>" ).arg( type, layers );
  }

  //! A black circle of 8.5 points, as the theme writer writes it.
  QString wellLayer( const QString &visible = QStringLiteral( "True" ) )
  {
    // The visible argument goes into LVisible. wellLayer("False") keeps the circle in the theme
    // but hides it, which labelsScaleWithTheirSymbols uses to count label pixels alone.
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
                              .arg( ThemeFormat::colorToInt( TEXT_RED ) ).arg( ThemeFormat::colorToInt( HALO_YELLOW ) );

  //! Annotation classes of one class, red text of 14 points, at the reference scale \a referenceScale (no attribute when null).
  QString annotationClasses( const QString &referenceScale = QString::number( REFERENCE_SCALE ) )
  {
    // isNull decides the case. annotationClasses(QString()) leaves the attribute out, and the
    // default writes ReferenceScale="2500".
    const QString scale = referenceScale.isNull() ? QString() : QStringLiteral( " ReferenceScale=\"%1\"" ).arg( referenceScale );
    // The textsymbol's Index "1" is the value annotationLayer writes into the feature's SymbolId.
    return QStringLiteral( "<annoclasses%1><textsymbol Name=\"Strassennamen\" Index=\"1\"><Allgemein Size=\"14\" RGBColor=\"%2\" "
                           "Font=\"DejaVu Sans\"/></textsymbol></annoclasses>" ).arg( scale ).arg( ThemeFormat::colorToInt( TEXT_RED ) );
  }

  //! A display section that speaks only of transparency.
  const QString SILENT_DISPLAY = QStringLiteral( "<Display><Transparency>0</Transparency></Display>" );

  //! A point layer of annotations: one text "B 7" of the annotation class 1, its point symbol not drawn.
  std::unique_ptr<QgsVectorLayer> annotationLayer()
  {
    // The fields are TEXTSTRING, ANGLE and SymbolId, at indices 0, 1 and 2. The attribute map
    // below addresses them by those indices.
    std::unique_ptr<QgsVectorLayer> layer = MapPixels::memoryLayer(
        QStringLiteral( "Point?crs=EPSG:25832&field=TEXTSTRING:string&field=ANGLE:double&field=SymbolId:string" ),
        { QgsGeometry::fromPointXY( WELL ) }, QStringLiteral( "B 7" ) );
    // Index 1 (ANGLE) gets 0 and index 2 (SymbolId) gets "1". Reordering the fields in the
    // definition would write these into the wrong columns.
    QgsAttributeMap angleAndClass;
    angleAndClass.insert( 1, 0.0 );
    angleAndClass.insert( 2, QStringLiteral( "1" ) );
    QgsChangedAttributesMap changes;
    // The layer holds one feature, so the first id from allFeatureIds is the only one to change.
    changes.insert( *layer->allFeatureIds().constBegin(), angleAndClass );
    // The change goes through the data provider directly, so no edit session on the layer is
    // needed.
    layer->dataProvider()->changeAttributeValues( changes );
    // A disabled marker layer keeps a renderer to set a reference scale on, while drawing nothing
    // at the point. Only text pixels are then counted.
    QgsSimpleMarkerSymbolLayer *hidden = new QgsSimpleMarkerSymbolLayer();
    hidden->setEnabled( false );
    layer->setRenderer( new QgsSingleSymbolRenderer( new QgsMarkerSymbol( QgsSymbolLayerList() << hidden ) ) );
    return layer;
  }

  // Both scale denominators are 0, and the named symbolizer holds an empty Geometry element. The
  // result is passed as styleLayer's last argument.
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
    // The arguments fill %1 to %4 in this order: fill colour, width in points, border colour,
    // brush style. For example, borderedFill(PARCEL_GREEN, 0, BORDER_GREY, 2.27) writes
    // Width="2.27" inside OutLine and Style="0" in Spezifisch.
    return QStringLiteral( "<SLayer FillTyp=\"Simple\" LColLock=\"False\" LVisible=\"True\" Index=\"0\"><Allgemein Color=\"%1\">"
                           "<OutLine><Name/><SType Name=\"Multi\" SLayerCount=\"1\"/><SLayer LineTyp=\"Simple\" Offset=\"0.0\" Index=\"0\">"
                           "<Allgemein Width=\"%2\" Color=\"%3\"/><Spezifisch Style=\"0\" Cap=\"0\" Join=\"0\"/></SLayer></OutLine>"
                           "</Allgemein><Spezifisch Style=\"%4\"/></SLayer>" )
           .arg( ThemeFormat::colorToInt( fill ) ).arg( widthPoints ).arg( ThemeFormat::colorToInt( border ) ).arg( style );
  }

  // Builds the QGIS counterpart of one borderedFill, with a solid stroke and a width given in
  // millimetres. The returned layer is handed to a QgsFillSymbol through its layer list.
  QgsSimpleFillSymbolLayer *qgisFill( const QColor &fill, Qt::BrushStyle style, const QColor &border, double widthMm )
  {
    QgsSimpleFillSymbolLayer *layer = new QgsSimpleFillSymbolLayer( fill, style, border, Qt::SolidLine, widthMm, Qt::BevelJoin );
    // Setting the unit explicitly makes the 0.8 and 0.4 compare as millimetres against the theme's
    // 2.27 and 1.13 points.
    layer->setStrokeWidthUnit( QgsUnitTypes::RenderMillimeters );
    return layer;
  }
}

// QtTest runs a slot with a _data partner once per row of that partner, calling init before and
// cleanup after each row.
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
    void lineLabelsKeepTheirOffsetOnTheGround_data();
    void lineLabelsKeepTheirOffsetOnTheGround();
    void annotationsKeepTheirReferenceScale_data();
    void annotationsKeepTheirReferenceScale();
    void referenceScalesThatAreNoScales_data();
    void referenceScalesThatAreNoScales();
    void bordersDrawnOnTheirFill_data();
    void bordersDrawnOnTheirFill();

  private:
    //! The lowest row of the street's label, with its sizes scaled or not and the label \a lineOffset metres above it.
    int streetLabelBottom( bool scaled, const QString &lineOffset, const MapPixels::View &view );

    // Recreated in init for every row, so messages from one row never fail another.
    std::unique_ptr<MessageRecorder> mMessages;
};

void TestSymbolRendering::init()
{
  mMessages = std::make_unique<MessageRecorder>();
}

void TestSymbolRendering::cleanup()
{
  // Fails the row with every recorded text joined by newlines, even when all the pixel checks
  // passed.
  QVERIFY2( mMessages->count() == 0, qPrintable( mMessages->texts().join( '\n' ) ) );
}

void TestSymbolRendering::sizesAtAReferenceScale_data()
{
  QTest::addColumn<QString>( "crs" );
  QTest::addColumn<double>( "scale" );
  // Three CRS at three scales give nine rows, named like "EPSG:4326 1:2500".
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
  // Two wells about 45 m apart (40 m east, 20 m south), so two circles are counted instead of one.
  const QList<QgsGeometry> wells { QgsGeometry::fromPointXY( WELL ), QgsGeometry::fromPointXY( QgsPointXY( WELL.x() + 40, WELL.y() - 20 ) ) };

  std::unique_ptr<QgsVectorLayer> loaded = MapPixels::memoryLayer( QStringLiteral( "Point?crs=EPSG:25832" ), wells );
  // Labels are switched off, so only the circles darken pixels.
  const ThemeLayer record = ThemeStyling::styleLayer( loaded.get(), QStringLiteral( "generic:point" ),
                                    display( true ) + QStringLiteral( "<AutoLabel DisplayLabels=\"False\"/>" )
                                    + classSymbol( QStringLiteral( "Multi" ), wellLayer() ), rule( QStringLiteral( "PointSymbolizer" ) ) );
  // styleLayer must both report scaling and hand display(true)'s 2500 to the renderer.
  QVERIFY( record.scaleSymbols );
  QCOMPARE( loaded->renderer()->referenceScale(), REFERENCE_SCALE );

  // The QGIS symbol the theme stands for: 8.5 points are 3 mm, at 1:2500.
  std::unique_ptr<QgsVectorLayer> byHand = MapPixels::memoryLayer( QStringLiteral( "Point?crs=EPSG:25832" ), wells );
  // 8.5 points × 25.4 / 72 ≈ 3.0 mm. The transparent stroke colour keeps an outline from adding
  // dark pixels.
  QgsSimpleMarkerSymbolLayer *circle = new QgsSimpleMarkerSymbolLayer( QgsSimpleMarkerSymbolLayerBase::Circle, 3.0, 0, Qgis::ScaleMethod::ScaleArea,
      Qt::black, QColor( 0, 0, 0, 0 ) );
  QgsSingleSymbolRenderer *renderer = new QgsSingleSymbolRenderer( new QgsMarkerSymbol( QgsSymbolLayerList() << circle ) );
  // With the same reference scale, the circle grows and shrinks with the view as the theme's
  // should: 2.5 times its size at 1:1000, a quarter at 1:10000.
  renderer->setReferenceScale( REFERENCE_SCALE );
  byHand->setRenderer( renderer );

  MapPixels::View view;
  view.centre = WELL;
  view.scale = scale;
  // The view CRS can differ from the layers' EPSG:25832, so rendering reprojects them. The
  // reference scale must then hold in degrees and in Web Mercator too.
  view.crs = QgsCoordinateReferenceSystem( crs );
  const int expected = MapPixels::countDark( MapPixels::render( { byHand.get() }, view ) );
  const int actual = MapPixels::countDark( MapPixels::render( { loaded.get() }, view ) );
  // A blank by-hand render would make the similarity check meaningless, so that case fails first.
  QVERIFY2( expected > 0, qPrintable( QStringLiteral( "QGIS zeichnet nichts" ) ) );
  QVERIFY2( MapPixels::similar( expected, actual ),
            qPrintable( QStringLiteral( "Thema %1 dunkle Pixel, QGIS-Symbol %2" ).arg( actual ).arg( expected ) ) );
}

void TestSymbolRendering::labelsScaleWithTheirSymbols_data()
{
  QTest::addColumn<QString>( "crs" );
  QTest::addColumn<double>( "scale" );
  // 1:2500 is the reference scale itself, where scaled and unscaled sizes agree. The other rows
  // lie below and above it.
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
  // The circle stays in the theme but is hidden, so only label pixels are counted.
  ThemeStyling::styleLayer( loaded.get(), QStringLiteral( "generic:point" ),
          display( true ) + NAME_LABELS + classSymbol( QStringLiteral( "Multi" ), wellLayer( QStringLiteral( "False" ) ) ),
          rule( QStringLiteral( "PointSymbolizer" ) ) );
  QVERIFY( loaded->labelsEnabled() );

  std::unique_ptr<QgsVectorLayer> byHand = MapPixels::memoryLayer( definition, point, name );
  QgsSimpleMarkerSymbolLayer *hidden = new QgsSimpleMarkerSymbolLayer();
  hidden->setEnabled( false );
  QgsSingleSymbolRenderer *renderer = new QgsSingleSymbolRenderer( new QgsMarkerSymbol( QgsSymbolLayerList() << hidden ) );
  // The 14-point text is sized against 1:2500 through this renderer, just as the theme's labels
  // are.
  renderer->setReferenceScale( REFERENCE_SCALE );
  byHand->setRenderer( renderer );
  // The by-hand settings start from the loaded layer's own settings, so field and placement come
  // from the theme. Only the text format is rebuilt by hand.
  QgsPalLayerSettings settings = loaded->labeling()->settings();
  QgsTextFormat format;
  QFont font( QStringLiteral( "DejaVu Sans" ) );
  format.setFont( font );
  format.setSize( 14 );
  format.setSizeUnit( QgsUnitTypes::RenderPoints );
  format.setColor( TEXT_RED );
  QgsTextBufferSettings buffer;
  buffer.setEnabled( true );
  // 2 mm is NAME_LABELS's halo of 5.7 points: 5.7 × 25.4 / 72 ≈ 2.01.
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
  // Text and halo are counted separately, so a halo drawn too wide cannot make up for text drawn
  // too small.
  const int expectedText = MapPixels::countNear( expected, TEXT_RED, 80 );
  const int expectedHalo = MapPixels::countNear( expected, HALO_YELLOW, 80 );
  const int actualText = MapPixels::countNear( actual, TEXT_RED, 80 );
  const int actualHalo = MapPixels::countNear( actual, HALO_YELLOW, 80 );
  const QString counts = QStringLiteral( "Text %1 Pixel, Halo %2 Pixel; QGIS: Text %3, Halo %4" )
                         .arg( actualText ).arg( actualHalo ).arg( expectedText ).arg( expectedHalo );
  // More than 20 pixels of each shows that the by-hand label was drawn before it is compared, with
  // tolerance 0.1.
  QVERIFY2( expectedText > 20 && expectedHalo > 20, qPrintable( counts ) );
  QVERIFY2( MapPixels::similar( expectedText, actualText, 0.1 ), qPrintable( counts ) );
  QVERIFY2( MapPixels::similar( expectedHalo, actualHalo, 0.1 ), qPrintable( counts ) );
}

// Builds and styles a fresh street layer on every call, so the two offsets compared in a row never
// share a layer. It returns StreetFixture::labelBottom of the render.
int TestSymbolRendering::streetLabelBottom( bool scaled, const QString &lineOffset, const MapPixels::View &view )
{
  std::unique_ptr<QgsVectorLayer> street = StreetFixture::layer( WELL );
  ThemeStyling::styleLayer( street.get(), QStringLiteral( "generic:line" ), StreetFixture::arcGisXml( scaled, lineOffset ), StreetFixture::lineRule() );
  return StreetFixture::labelBottom( MapPixels::render( { street.get() }, view ) );
}

void TestSymbolRendering::lineLabelsKeepTheirOffsetOnTheGround_data()
{
  QTest::addColumn<QString>( "crs" );
  QTest::addColumn<double>( "scale" );
  QTest::newRow( "1:1000" ) << QStringLiteral( "EPSG:25832" ) << 1000.0;
  QTest::newRow( "1:5000" ) << QStringLiteral( "EPSG:25832" ) << 5000.0;
  QTest::newRow( "1:1000 in degrees" ) << QStringLiteral( "EPSG:4326" ) << 1000.0;
}

void TestSymbolRendering::lineLabelsKeepTheirOffsetOnTheGround()
{
  QFETCH( QString, crs );
  QFETCH( double, scale );
  MapPixels::View view;
  view.centre = WELL;
  view.scale = scale;
  view.crs = QgsCoordinateReferenceSystem( crs );

  // A LineOffset of 10 m moves the label 10 m on the ground away from where an offset of 0 puts
  // it, whatever size its text has at this scale.
  const double expected = StreetFixture::groundPixels( 10, view );
  QMap<bool, int> shifts;
  for ( bool scaled : { true, false } )
  {
    // Both calls use the same scaling and view and differ only in the offset.
    const int onTheLine = streetLabelBottom( scaled, QStringLiteral( "0" ), view );
    const int offset = streetLabelBottom( scaled, QStringLiteral( "10" ), view );
    QVERIFY2( onTheLine > 0 && offset > 0, qPrintable( QStringLiteral( "keine Beschriftung gezeichnet" ) ) );
    // Image rows grow downward, so the bottom at offset 0 minus the bottom at offset 10 is how far
    // the label moved up.
    shifts[scaled] = onTheLine - offset;
    // Two pixels of tolerance allow for rounding of the label's bottom row.
    QVERIFY2( std::abs( shifts[scaled] - expected ) <= 2,
              qPrintable( QStringLiteral( "%1: Abstand %2 Pixel, 10 m sind %3 Pixel" )
                          .arg( scaled ? QStringLiteral( "skaliert" ) : QStringLiteral( "nicht skaliert" ) ).arg( shifts[scaled] ).arg( expected ) ) );
  }
  // Scaled and unscaled text must also move by the same amount, so the ground offset does not
  // follow the reference scale.
  QVERIFY( std::abs( shifts[true] - shifts[false] ) <= 2 );
}

void TestSymbolRendering::annotationsKeepTheirReferenceScale_data()
{
  QTest::addColumn<QString>( "arcGisXml" );
  // Every row keeps the classes' ReferenceScale of 2500, while the display section says nothing,
  // "not scaled" or 10000. Each row must still read 2500 from the classes.
  QTest::newRow( "no display section" ) << annotationClasses();
  QTest::newRow( "display section before the classes" ) << display( false ) + annotationClasses();
  QTest::newRow( "display section after the classes, silent on scaling" ) << annotationClasses() + SILENT_DISPLAY;
  // The annotation classes speak of the annotations, the display section of the layer's symbols.
  QTest::newRow( "display section after the classes, not scaled" ) << annotationClasses() + display( false );
  QTest::newRow( "display section after the classes, another reference scale" )
      << annotationClasses() + QStringLiteral( "<Display ScaleSymbols=\"True\" ReferenceScale=\"10000\"><Transparency>0</Transparency></Display>" );
}

void TestSymbolRendering::annotationsKeepTheirReferenceScale()
{
  QFETCH( QString, arcGisXml );
  std::unique_ptr<QgsVectorLayer> loaded = annotationLayer();
  // A text layer gets no rule, so a null string is passed.
  const ThemeLayer record = ThemeStyling::styleLayer( loaded.get(), QStringLiteral( "generic:text" ), arcGisXml, QString() );
  QVERIFY( record.scaleSymbols );
  QCOMPARE( record.referenceScale, REFERENCE_SCALE );

  // QGIS's own: the text of 14 points at 1:2500.
  std::unique_ptr<QgsVectorLayer> byHand = annotationLayer();
  // annotationLayer gives a single-symbol renderer, so the reference scale can be set on it
  // directly.
  byHand->renderer()->setReferenceScale( REFERENCE_SCALE );
  QgsPalLayerSettings settings;
  settings.fieldName = QStringLiteral( "TEXTSTRING" );
  QgsTextFormat format;
  format.setFont( QFont( QStringLiteral( "DejaVu Sans" ) ) );
  format.setSize( 14 );
  format.setSizeUnit( QgsUnitTypes::RenderPoints );
  format.setColor( TEXT_RED );
  settings.setFormat( format );
  byHand->setLabeling( new QgsVectorLayerSimpleLabeling( settings ) );
  byHand->setLabelsEnabled( true );

  // 1:1250 and 1:5000 lie on either side of 2500, so the text should render at twice and at half
  // its height at 1:2500.
  for ( double scale : { 1250.0, 5000.0 } )
  {
    MapPixels::View view;
    view.centre = WELL;
    view.scale = scale;
    // The height of the box around the red pixels measures the text size, independent of how
    // densely the glyphs fill it.
    const int expected = MapPixels::boundsNear( MapPixels::render( { byHand.get() }, view ), TEXT_RED, 80 ).height();
    const int actual = MapPixels::boundsNear( MapPixels::render( { loaded.get() }, view ), TEXT_RED, 80 ).height();
    QVERIFY2( expected > 5 && std::abs( expected - actual ) <= 2,
              qPrintable( QStringLiteral( "1:%1: Text %2 Pixel hoch, QGIS %3" ).arg( scale ).arg( actual ).arg( expected ) ) );
  }
}

void TestSymbolRendering::referenceScalesThatAreNoScales_data()
{
  QTest::addColumn<QString>( "referenceScale" );
  QTest::addColumn<bool>( "annotations" );
  // Four values in two places give eight rows. In each row the value must be read as if no
  // reference scale were given.
  for ( const char *value : { "inf", "1e300", "nan", "-2500" } )
  {
    QTest::addRow( "display section, %s", value ) << QString::fromLatin1( value ) << false;
    QTest::addRow( "annotation classes, %s", value ) << QString::fromLatin1( value ) << true;
  }
}

void TestSymbolRendering::referenceScalesThatAreNoScales()
{
  QFETCH( QString, referenceScale );
  QFETCH( bool, annotations );
  const QList<QgsGeometry> wells { QgsGeometry::fromPointXY( WELL ), QgsGeometry::fromPointXY( QgsPointXY( WELL.x() + 40, WELL.y() - 20 ) ) };

  // Read as if the file gave no reference scale: the same theme without one.
  std::unique_ptr<QgsVectorLayer> loaded;
  // The baseline is the same theme without a reference scale: the attribute is left out for
  // annotations, and the display section gets display(false).
  std::unique_ptr<QgsVectorLayer> unscaled;
  if ( annotations )
  {
    loaded = annotationLayer();
    ThemeStyling::styleLayer( loaded.get(), QStringLiteral( "generic:text" ), annotationClasses( referenceScale ), QString() );
    unscaled = annotationLayer();
    ThemeStyling::styleLayer( unscaled.get(), QStringLiteral( "generic:text" ), annotationClasses( QString() ), QString() );
  }
  else
  {
    const QString symbol = classSymbol( QStringLiteral( "Multi" ), wellLayer() );
    loaded = MapPixels::memoryLayer( QStringLiteral( "Point?crs=EPSG:25832" ), wells );
    // This Display element is self-closing and has no Transparency, unlike display(), and still
    // claims ScaleSymbols="True".
    const ThemeLayer record = ThemeStyling::styleLayer( loaded.get(), QStringLiteral( "generic:point" ),
                                      QStringLiteral( "<Display ScaleSymbols=\"True\" ReferenceScale=\"%1\"/>" ).arg( referenceScale ) + symbol,
                                      rule( QStringLiteral( "PointSymbolizer" ) ) );
    // Scaling must be turned off entirely, not only stripped of its value.
    QVERIFY( !record.scaleSymbols );
    unscaled = MapPixels::memoryLayer( QStringLiteral( "Point?crs=EPSG:25832" ), wells );
    ThemeStyling::styleLayer( unscaled.get(), QStringLiteral( "generic:point" ), display( false ) + symbol,
                              rule( QStringLiteral( "PointSymbolizer" ) ) );
  }
  QVERIFY( loaded->renderer() );
  // The renderer must end with no positive reference scale.
  QVERIFY( loaded->renderer()->referenceScale() <= 0 );

  for ( double scale : { 1000.0, 2500.0 } )
  {
    MapPixels::View view;
    view.centre = WELL;
    view.scale = scale;
    // Annotations are counted by their red text, the point theme by its black circles.
    const QColor colour = annotations ? TEXT_RED : QColor( Qt::black );
    const int expected = MapPixels::countNear( MapPixels::render( { unscaled.get() }, view ), colour, 80 );
    const int actual = MapPixels::countNear( MapPixels::render( { loaded.get() }, view ), colour, 80 );
    // More than 20 pixels shows that the baseline drew something before the two are compared.
    QVERIFY2( expected > 20 && MapPixels::similar( expected, actual ),
              qPrintable( QStringLiteral( "1:%1: %2 Pixel, ohne Referenzmaßstab %3" ).arg( scale ).arg( actual ).arg( expected ) ) );
  }
}

void TestSymbolRendering::bordersDrawnOnTheirFill_data()
{
  QTest::addColumn<QString>( "symbolXml" );
  QTest::addColumn<bool>( "twoFills" ); // the QGIS symbol: the green fill alone, or below the hatch

  // 2.27 points are 0.8 mm, 1.13 points 0.4 mm.
  QTest::newRow( "a producer's fill with its OutLine" )
      << classSymbol( QStringLiteral( "Multi" ), borderedFill( PARCEL_GREEN, 0, BORDER_GREY, 2.27 ) ) << false;
  // Single must read the same OutLine as Multi and draw the same border.
  QTest::newRow( "the same, not Multi" )
      << classSymbol( QStringLiteral( "Single" ), borderedFill( PARCEL_GREEN, 0, BORDER_GREY, 2.27 ) ) << false;
  // Multi lists the top layer first: a hatch with a thin red border above a green fill with a grey one.
  QTest::newRow( "Multi: two fills, each with its OutLine" )
      << classSymbol( QStringLiteral( "Multi" ), borderedFill( HATCH_BLUE, 5, BORDER_RED, 1.13 )
                      + borderedFill( PARCEL_GREEN, 0, BORDER_GREY, 2.27 ) ) << true;
  // Here the green fill is listed first, yet the row expects green below the hatch just as the
  // Multi row does. Without Multi, the layers are read in the order listed.
  QTest::newRow( "not Multi: two fills, each with its OutLine" )
      << classSymbol( QStringLiteral( "Single" ), borderedFill( PARCEL_GREEN, 0, BORDER_GREY, 2.27 )
                      + borderedFill( HATCH_BLUE, 5, BORDER_RED, 1.13 ) ) << true;
}

void TestSymbolRendering::bordersDrawnOnTheirFill()
{
  QFETCH( QString, symbolXml );
  QFETCH( bool, twoFills );

  // Both layers get the same touchingSquares polygons, so only their symbols differ.
  std::unique_ptr<QgsVectorLayer> byHand = MapPixels::memoryLayer( QStringLiteral( "Polygon?crs=EPSG:25832" ), MapPixels::touchingSquares( WELL ) );
  // QGIS draws the first symbol layer at the bottom, so green comes first and the hatch, when
  // added, lies above it.
  QgsSymbolLayerList qgisLayers { qgisFill( PARCEL_GREEN, Qt::SolidPattern, BORDER_GREY, 0.8 ) };
  if ( twoFills )
    qgisLayers << qgisFill( HATCH_BLUE, Qt::BDiagPattern, BORDER_RED, 0.4 );
  byHand->setRenderer( new QgsSingleSymbolRenderer( new QgsFillSymbol( qgisLayers ) ) );
  std::unique_ptr<QgsVectorLayer> loaded = MapPixels::memoryLayer( QStringLiteral( "Polygon?crs=EPSG:25832" ), MapPixels::touchingSquares( WELL ) );
  ThemeStyling::styleLayer( loaded.get(), QStringLiteral( "generic:polygon" ), display( false ) + QStringLiteral( "<AutoLabel DisplayLabels=\"False\"/>" ) + symbolXml,
          rule( QStringLiteral( "PolygonSymbolizer" ) ) );

  MapPixels::View view;
  view.centre = WELL;
  // No reference scale is set, so the border widths stay the same on paper whatever the view
  // scale.
  view.scale = 1000;
  const QImage expected = MapPixels::render( { byHand.get() }, view );
  const QImage actual = MapPixels::render( { loaded.get() }, view );
  // The blue hatch itself is not counted. Its red border, the grey border and the green fill are
  // each compared with tolerance 30 and similarity 0.03.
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
