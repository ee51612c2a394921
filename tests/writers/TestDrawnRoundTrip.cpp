// Styles saved as a theme and loaded again, judged by what QGIS draws: pixel
// against pixel with the QGIS symbols they were saved from.

#include "MapPixels.h"
#include "MessageRecorder.h"
#include "QgisTestApp.h"
#include "SaveState.h"
#include "StreetFixture.h"
#include "StyleRoundTrip.h"
#include "TestQgisInterface.h"
#include "ThemeLayer.h"
#include "ThemeStyling.h"

#include <QDomDocument>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

#include <qgsfeature.h>
#include <qgsfillsymbol.h>
#include <qgsfillsymbollayer.h>
#include <qgsgeometry.h>
#include <qgslinesymbol.h>
#include <qgslinesymbollayer.h>
#include <qgsmapcanvas.h>
#include <qgsmarkersymbol.h>
#include <qgsmarkersymbollayer.h>
#include <qgsproject.h>
#include <qgssinglesymbolrenderer.h>
#include <qgsvectordataprovider.h>
#include <qgsvectorlayer.h>

namespace
{
  // The centre of the 1 km square that init shows on the canvas (500000 to 501000, 5700000 to
  // 5701000 in EPSG:25832), so every feature built around it lies in the map the writers see;
  // coordinates are metres.
  const QgsPointXY CENTRE( 500500, 5700500 );
  // Black is counted with a wider tolerance in compareDrawn, since thin black lines are drawn
  // partly in greys.
  const QColor BORDER( 0, 0, 0 );
  // Fill colour of the parcels; its pixel count before and after the round trip is compared in
  // bordersOnTheirFill.
  const QColor FILL( 170, 220, 170 );
  // Stroke of the upper, hatched fill in form 2 of bordersOnTheirFill; it is counted only in that
  // form, the only one that draws it.
  const QColor SECOND_BORDER( 230, 0, 0 );
  // Brush colour of that upper fill, drawn as backward diagonal hatching over the first fill.
  const QColor HATCH( 0, 0, 255 );

  // Source and target layers are both built here, so they share the CRS EPSG:25832 and the one
  // string field NAME that the label expression [NAME] of SCALED_THEME reads; only the geometry
  // part of the URI changes, e.g. "Point" or "Polygon".
  std::unique_ptr<QgsVectorLayer> memoryLayer( const QString &geometry, const QList<QgsGeometry> &geometries )
  {
    return MapPixels::memoryLayer( geometry + QStringLiteral( "?crs=EPSG:25832&field=NAME:string" ), geometries, QStringLiteral( "Messstelle 4" ) );
  }

  // Called once for the source and once for the target, so both layers hold the same geometries
  // and their drawings can be compared pixel for pixel.
  QList<QgsGeometry> touchingParcels()
  {
    return MapPixels::touchingSquares( CENTRE );
  }

  // Two points: the centre and one 60 m east and 30 m south of it, about 67 m apart, so two
  // circles of 30 m do not touch.
  QList<QgsGeometry> points()
  {
    return { QgsGeometry::fromPointXY( CENTRE ), QgsGeometry::fromPointXY( QgsPointXY( CENTRE.x() + 60, CENTRE.y() - 30 ) ) };
  }

  // One straight line of about 310 m, from 150 m west and 40 m south of CENTRE to 150 m east and
  // 40 m north, so it passes through the centre.
  QList<QgsGeometry> streams()
  {
    return { QgsGeometry::fromPolylineXY( { QgsPointXY( CENTRE.x() - 150, CENTRE.y() - 40 ), QgsPointXY( CENTRE.x() + 150, CENTRE.y() + 40 ) } ) };
  }

  // A fill whose own pen draws the border as a solid line of the given width; the format gives
  // such a stroke back as a separate line layer directly above the fill, and bordersOnTheirFill
  // checks that it still draws the same.
  QgsSimpleFillSymbolLayer *fillWithStroke( const QColor &fill, Qt::BrushStyle style, const QColor &stroke, double width )
  {
    return new QgsSimpleFillSymbolLayer( fill, style, stroke, Qt::SolidLine, width );
  }

  // Brush only: a fully transparent stroke colour and NoPen keep the fill layer from drawing any
  // border, so in form 1 the border comes from the separate line layer alone.
  QgsSimpleFillSymbolLayer *fillAlone( const QColor &fill )
  {
    return new QgsSimpleFillSymbolLayer( fill, Qt::SolidPattern, QColor( 0, 0, 0, 0 ), Qt::NoPen );
  }

  //! A black circle of 8.5 points and red labels of 10 points with a yellow halo of 5.7 points, all at 1:2500.
  const QString SCALED_THEME = QStringLiteral(
                                 "<Display ScaleSymbols=\"True\" ReferenceScale=\"2500\"><Transparency>0</Transparency></Display>"
                                 "<AutoLabel DisplayLabels=\"True\"><AutoLabelClass Name=\"Standard\" WhereClause=\"\" Display=\"True\" MinScale=\"0\" "
                                 "MaxScale=\"0\"><Text IsSimple=\"True\"><Expression>[NAME]</Expression><Parser>VBScript</Parser></Text>"
                                 "<TextSymbol><Allgemein Size=\"10\" RGBColor=\"255\" Font=\"DejaVu Sans\"/><Halo Name=\"\" Style=\"esriMSHalo\" "
                                 "Size=\"5.7\"><SLayer FillTyp=\"Simple\" LColLock=\"False\" LVisible=\"True\" Index=\"-1\"><Allgemein Color=\"65535\" "
                                 "Transparency=\"255\"/><Spezifisch Style=\"0\"/></SLayer></Halo><Formatted CharacterSpacing=\"0\" WordSpacing=\"0\" "
                                 "Case=\"esriTCNormal\"/><DataDefinedProperties/></TextSymbol></AutoLabelClass></AutoLabel>"
                                 "<Classification><LegendType>SimpleRenderer</LegendType><ClassSymbol><Name/><SType Name=\"Multi\" SLayerCount=\"1\"/>"
                                 "<SLayer MarkerTyp=\"Simple\" LColLock=\"False\" LVisible=\"True\" Index=\"0\"><Allgemein Angle=\"0.0\" RGBColor=\"0\" "
                                 "Size=\"8.5\" XOffset=\"0.0\" YOffset=\"0.0\"/><Spezifisch Style=\"0\" Outline=\"False\"/></SLayer></ClassSymbol>"
                                 "</Classification>" );

  // SLD rules for the point layer: one rule without scale limits (both denominators 0) and an
  // empty PointSymbolizer, passed to ThemeStyling::styleLayer next to the theme XML.
  const QString POINT_RULE = QStringLiteral( "<Rule><Name/><MinScaleDenominator>0</MinScaleDenominator><MaxScaleDenominator>0</MaxScaleDenominator>"
                             "<PointSymbolizer><Geometry/></PointSymbolizer></Rule>" );

  //! The attribute \a attribute of the first element \a tag of \a doc inside an element \a ancestor.
  QString attributeOf( const QDomDocument &doc, const QString &ancestor, const QString &tag, const QString &attribute )
  {
    // Elements come in document order, so the first element of the tag that lies anywhere below
    // the ancestor wins; e.g. with ancestor ClassSymbol and tag Allgemein the marker's Allgemein
    // is found, although the TextSymbol and the Halo's SLayer carry one too.
    const QDomNodeList elements = doc.elementsByTagName( tag );
    for ( int i = 0; i < elements.size(); ++i )
    {
      const QDomElement element = elements.at( i ).toElement();
      // Walks every ancestor up to the document, not only the parent: an Allgemein sits in an
      // SLayer, which sits in the ClassSymbol.
      for ( QDomNode up = element.parentNode(); !up.isNull(); up = up.parentNode() )
      {
        // With an empty ancestor the first element found matches at once, since every element has
        // at least the document as parent; a missing attribute gives "(fehlt)" so a failing
        // QCOMPARE shows a readable value.
        if ( ancestor.isEmpty() || up.nodeName() == ancestor )
          return element.attribute( attribute, QStringLiteral( "(fehlt)" ) );
      }
    }
    // Reached only when no element of the tag lies below the ancestor; the text names the tag so a
    // failing comparison says what was not written.
    return QStringLiteral( "(kein %1)" ).arg( tag );
  }

  //! The pixels of \a source and \a target drawn alone in \a view, near each of \a colours.
  QString compareDrawn( QgsVectorLayer *source, QgsVectorLayer *target, const MapPixels::View &view, const QList<QColor> &colours,
                        double relative = 0.03 )
  {
    // Each layer is drawn alone in the same view, so a difference in the counts comes from the
    // styles and not from one layer covering the other.
    const QImage expected = MapPixels::render( { source }, view );
    const QImage actual = MapPixels::render( { target }, view );
    QStringList differences;
    for ( const QColor &colour : colours )
    {
      // Thin black lines are drawn in greys.
      const int tolerance = colour == QColor( Qt::black ) ? 110 : 30;
      const int before = MapPixels::countNear( expected, colour, tolerance );
      const int after = MapPixels::countNear( actual, colour, tolerance );
      // A colour missing from the original drawing counts as a difference, so a colour cannot pass
      // just because neither image contains it; otherwise the counts must agree within the
      // relative tolerance, 3 % unless given.
      if ( before == 0 || !MapPixels::similar( before, after, relative ) )
        differences << QStringLiteral( "%1: vor dem Speichern %2 Pixel, danach %3" ).arg( colour.name() ).arg( before ).arg( after );
    }
    // One line per colour that failed; empty when all agree, which the callers test with isEmpty.
    return differences.join( '\n' );
  }
}

// Each test builds a styled source layer, saves its style as theme XML and SLD, loads it onto a
// second layer and compares what QGIS draws or what the writer wrote; the _data slots supply the
// rows.
class TestDrawnRoundTrip : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void bordersOnTheirFill_data();
    void bordersOnTheirFill();
    void mapUnitSymbols_data();
    void mapUnitSymbols();
    void scaledThemeSavedUnchanged_data();
    void scaledThemeSavedUnchanged();
    void lineLabelOffsetSavedUnchanged_data();
    void lineLabelOffsetSavedUnchanged();
    void referenceScalesThatAreNoScalesSaved_data();
    void referenceScalesThatAreNoScalesSaved();

  private:
    /**
     * The theme XML written for \a loaded after \a crs was made the project's and the canvas's CRS and the
     * canvas zoomed to 1:10000, as a user may do before saving.
     */
    QDomDocument savedFromMap( QgsVectorLayer *loaded, const QgsCoordinateReferenceSystem &crs );

    //! Saves the style of \a source and loads it onto a new layer with the same features.
    std::unique_ptr<QgsVectorLayer> savedAndLoaded( QgsVectorLayer *source, const QString &geometry, const QList<QgsGeometry> &features,
        ThemeLayer &record );

    // Created once per run and published through gSaveInterface; its map canvas is the map whose
    // CRS and scale the tests set before saving.
    std::unique_ptr<TestQgisInterface> mIface;
    // Renewed in init, so each data row writes its theme files into a directory of its own.
    std::unique_ptr<QTemporaryDir> mDir;
    // Renewed in init for each row; cleanup fails the row when it holds any message.
    std::unique_ptr<MessageRecorder> mMessages;
};

void TestDrawnRoundTrip::initTestCase()
{
  mIface = std::make_unique<TestQgisInterface>();
  // Set once the interface exists, before any test saves.
  gSaveInterface = mIface.get();
}

void TestDrawnRoundTrip::cleanupTestCase()
{
  // Cleared before the interface is destroyed, so the global never points at a deleted object.
  gSaveInterface = nullptr;
  mIface.reset();
}

void TestDrawnRoundTrip::init()
{
  mDir = std::make_unique<QTemporaryDir>();
  mMessages = std::make_unique<MessageRecorder>();
  // Puts the canvas back into metres and onto the 1 km square around CENTRE for each row, undoing
  // the CRS and scale that savedFromMap and mapUnitSymbols change; the project CRS is reset by
  // those tests themselves.
  mIface->mapCanvas()->setDestinationCrs( QgsCoordinateReferenceSystem( QStringLiteral( "EPSG:25832" ) ) );
  mIface->mapCanvas()->setExtent( QgsRectangle( 500000, 5700000, 501000, 5701000 ) );
}

void TestDrawnRoundTrip::cleanup()
{
  // Runs after every row, also after a failed one, and lists the recorded texts when there are
  // any.
  QVERIFY2( mMessages->count() == 0, qPrintable( mMessages->texts().join( '\n' ) ) );
}

std::unique_ptr<QgsVectorLayer> TestDrawnRoundTrip::savedAndLoaded( QgsVectorLayer *source, const QString &geometry,
    const QList<QgsGeometry> &features, ThemeLayer &record )
{
  // The target gets the same geometry kind and features as the source, so only the style differs
  // between them.
  std::unique_ptr<QgsVectorLayer> target = memoryLayer( geometry, features );
  // Null when the files could not be written; callers QVERIFY the pointer before drawing.
  if ( !StyleRoundTrip::apply( source, target.get(), mDir->path(), record ) )
    return nullptr;
  return target;
}

QDomDocument TestDrawnRoundTrip::savedFromMap( QgsVectorLayer *loaded, const QgsCoordinateReferenceSystem &crs )
{
  // Project CRS, canvas CRS and a zoom to 1:10000 all change before the writer runs, so the
  // callers can check that the written sizes and reference scale are still those of the loaded
  // theme and were not derived from this map.
  QgsProject::instance()->setCrs( crs );
  mIface->mapCanvas()->setDestinationCrs( crs );
  mIface->mapCanvas()->zoomScale( 10000 );
  QDomDocument themeDoc;
  QDomDocument sldDoc;
  // Only the theme XML is checked by the callers; the SLD written next to it is dropped.
  StyleRoundTrip::writeDocuments( loaded, themeDoc, sldDoc );
  return themeDoc;
}

void TestDrawnRoundTrip::bordersOnTheirFill_data()
{
  // 0: a simple fill with its own stroke; 1: a stroke-less fill under a line layer; any other
  // value: two stroked fills, the upper one hatched.
  QTest::addColumn<int>( "form" );
  QTest::newRow( "a simple fill with its stroke" ) << 0;
  QTest::newRow( "a fill below a line layer" ) << 1;
  QTest::newRow( "two fills, each with its stroke" ) << 2;
}

void TestDrawnRoundTrip::bordersOnTheirFill()
{
  QFETCH( int, form );
  QgsSymbolLayerList layers;
  switch ( form )
  {
    case 0:
      // Black border 0.8 wide on the pale green fill.
      layers << fillWithStroke( FILL, Qt::SolidPattern, BORDER, 0.8 );
      break;
    case 1:
      layers << fillAlone( FILL ) << new QgsSimpleLineSymbolLayer( BORDER, 0.8 );
      break;
    default:
      // The upper fill's red stroke is 0.4 wide, half the lower one, and its blue hatching lets
      // the lower fill show through.
      layers << fillWithStroke( FILL, Qt::SolidPattern, BORDER, 0.8 ) << fillWithStroke( HATCH, Qt::BDiagPattern, SECOND_BORDER, 0.4 );
      break;
  }
  std::unique_ptr<QgsVectorLayer> source = memoryLayer( QStringLiteral( "Polygon" ), touchingParcels() );
  // The symbol takes the symbol layers, the renderer takes the symbol and the layer takes the
  // renderer.
  source->setRenderer( new QgsSingleSymbolRenderer( new QgsFillSymbol( layers ) ) );

  ThemeLayer record;
  std::unique_ptr<QgsVectorLayer> target = savedAndLoaded( source.get(), QStringLiteral( "Polygon" ), touchingParcels(), record );
  QVERIFY( target );

  // Only the centre is set; scale and CRS stay as MapPixels::View gives them.
  MapPixels::View view;
  view.centre = CENTRE;
  QList<QColor> colours { BORDER, FILL };
  // Only form 2 draws red, and a colour absent from the original image would fail compareDrawn.
  if ( form == 2 )
    colours << SECOND_BORDER;
  const QString differences = compareDrawn( source.get(), target.get(), view, colours );
  QVERIFY2( differences.isEmpty(), qPrintable( differences ) );
}

void TestDrawnRoundTrip::mapUnitSymbols_data()
{
  QTest::addColumn<QString>( "geometry" );
  QTest::addColumn<double>( "scale" );
  // Four rows, e.g. "Point 1:5000" and "LineString 1:20000": each geometry drawn at the reference
  // scale and at four times it.
  for ( const char *geometry : { "Point", "LineString" } )
  {
    for ( double scale : { 5000.0, 20000.0 } )
      QTest::addRow( "%s 1:%d", geometry, int( scale ) ) << QString::fromLatin1( geometry ) << scale;
  }
}

void TestDrawnRoundTrip::mapUnitSymbols()
{
  QFETCH( QString, geometry );
  QFETCH( double, scale );
  // A user's own symbols in map units: a circle of 30 m, a line of 8 m.
  QgsSymbol *symbol = nullptr;
  QList<QgsGeometry> features;
  // A 30 m circle is 6 mm on paper at 1:5000 and 1.5 mm at 1:20000; the reloaded symbol must
  // shrink the same way, so its sizes have to stay tied to the ground.
  if ( geometry == QLatin1String( "Point" ) )
  {
    QgsSimpleMarkerSymbolLayer *circle = new QgsSimpleMarkerSymbolLayer( QgsSimpleMarkerSymbolLayerBase::Circle, 30 );
    circle->setColor( BORDER );
    // No outline, so the circle's pixels are only the black fill that compareDrawn counts.
    circle->setStrokeStyle( Qt::NoPen );
    symbol = new QgsMarkerSymbol( QgsSymbolLayerList() << circle );
    features = points();
  }
  else
  {
    symbol = new QgsLineSymbol( QgsSymbolLayerList() << new QgsSimpleLineSymbolLayer( BORDER, 8 ) );
    features = streams();
  }
  // Applies to every layer of the symbol: sizes and widths are now in map units, metres in this
  // CRS.
  symbol->setOutputUnit( QgsUnitTypes::RenderMapUnits );
  std::unique_ptr<QgsVectorLayer> source = memoryLayer( geometry, features );
  // The renderer takes ownership of the raw symbol pointer.
  source->setRenderer( new QgsSingleSymbolRenderer( symbol ) );

  // Saved at the canvas scale, which becomes the reference scale.
  mIface->mapCanvas()->zoomScale( 5000 );
  ThemeLayer record;
  std::unique_ptr<QgsVectorLayer> target = savedAndLoaded( source.get(), geometry, features, record );
  QVERIFY( target );
  // Map-unit symbols must be written as scaled symbols, with the canvas scale at the save as the
  // reference scale, checked against what the canvas reports within 1 rather than against the
  // requested 5000.
  QVERIFY( record.scaleSymbols );
  QVERIFY( qgsDoubleNear( record.referenceScale, mIface->mapCanvas()->scale(), 1 ) );

  MapPixels::View view;
  view.centre = CENTRE;
  view.scale = scale;
  // Only black is counted, as both symbols are black; 5 % allows for the edges of small marks at
  // 1:20000.
  const QString differences = compareDrawn( source.get(), target.get(), view, { BORDER }, 0.05 );
  QVERIFY2( differences.isEmpty(), qPrintable( differences ) );
}

void TestDrawnRoundTrip::scaledThemeSavedUnchanged_data()
{
  // The CRS the project and canvas have when the style is saved; the theme itself was loaded into
  // a map in metres.
  QTest::addColumn<QString>( "crsAtTheSave" );
  QTest::newRow( "map in metres" ) << QStringLiteral( "EPSG:25832" );
  QTest::newRow( "switched to degrees after the load" ) << QStringLiteral( "EPSG:4326" );
  QTest::newRow( "switched to Web Mercator after the load" ) << QStringLiteral( "EPSG:3857" );
}

void TestDrawnRoundTrip::scaledThemeSavedUnchanged()
{
  QFETCH( QString, crsAtTheSave );
  std::unique_ptr<QgsVectorLayer> loaded = memoryLayer( QStringLiteral( "Point" ), points() );
  // Loads SCALED_THEME with its SLD rule onto the layer, giving scaled symbols and labels at
  // 1:2500.
  ThemeStyling::styleLayer( loaded.get(), QStringLiteral( "generic:point" ), SCALED_THEME, POINT_RULE );
  QVERIFY( loaded->labelsEnabled() );

  const QgsCoordinateReferenceSystem crs( crsAtTheSave );
  const QDomDocument themeDoc = savedFromMap( loaded.get(), crs );
  // The saved theme must repeat what was loaded: scaled symbols at 1:2500, a marker of 8.5, a
  // label of 10 and a halo of 5.7, whatever the CRS and the 1:10000 the canvas had at the save.
  QCOMPARE( attributeOf( themeDoc, QString(), QStringLiteral( "Display" ), QStringLiteral( "ScaleSymbols" ) ), QStringLiteral( "True" ) );
  QCOMPARE( attributeOf( themeDoc, QString(), QStringLiteral( "Display" ), QStringLiteral( "ReferenceScale" ) ), QStringLiteral( "2500" ) );
  QCOMPARE( attributeOf( themeDoc, QStringLiteral( "ClassSymbol" ), QStringLiteral( "Allgemein" ), QStringLiteral( "Size" ) ), QStringLiteral( "8.5" ) );
  QCOMPARE( attributeOf( themeDoc, QStringLiteral( "TextSymbol" ), QStringLiteral( "Allgemein" ), QStringLiteral( "Size" ) ), QStringLiteral( "10" ) );
  QCOMPARE( attributeOf( themeDoc, QString(), QStringLiteral( "Halo" ), QStringLiteral( "Size" ) ), QStringLiteral( "5.7" ) );

  // Loaded again, it draws as the theme did, in the map it was saved from.
  ThemeLayer record;
  // The reload comes from a further save by apply, made with the canvas still in this row's CRS at
  // 1:10000.
  std::unique_ptr<QgsVectorLayer> reloaded = savedAndLoaded( loaded.get(), QStringLiteral( "Point" ), points(), record );
  QVERIFY( reloaded );
  for ( double scale : { 1000.0, 5000.0 } )
  {
    MapPixels::View view;
    view.centre = CENTRE;
    view.scale = scale;
    view.crs = crs;
    // Black marker, red text and yellow halo; 10 % allows for the edges of the text at both
    // scales.
    const QString differences = compareDrawn( loaded.get(), reloaded.get(), view, { BORDER, QColor( 255, 0, 0 ), QColor( 255, 255, 0 ) }, 0.1 );
    QVERIFY2( differences.isEmpty(), qPrintable( QStringLiteral( "1:%1\n" ).arg( scale ) + differences ) );
  }
  // savedFromMap changed the project CRS and init resets only the canvas, so the project is set
  // back to metres for later rows.
  QgsProject::instance()->setCrs( QgsCoordinateReferenceSystem( QStringLiteral( "EPSG:25832" ) ) );
}

void TestDrawnRoundTrip::lineLabelOffsetSavedUnchanged_data()
{
  QTest::addColumn<QString>( "crsAtTheSave" );
  QTest::newRow( "map in metres" ) << QStringLiteral( "EPSG:25832" );
  QTest::newRow( "switched to degrees after the load" ) << QStringLiteral( "EPSG:4326" );
}

void TestDrawnRoundTrip::lineLabelOffsetSavedUnchanged()
{
  QFETCH( QString, crsAtTheSave );
  std::unique_ptr<QgsVectorLayer> loaded = StreetFixture::layer( CENTRE );
  // Styles a street layer from a theme whose label offset the LinePosition check below expects as
  // 10.
  ThemeStyling::styleLayer( loaded.get(), QStringLiteral( "generic:line" ), StreetFixture::arcGisXml( true, QStringLiteral( "10" ) ), StreetFixture::lineRule() );
  QVERIFY( loaded->labelsEnabled() );
  const QgsCoordinateReferenceSystem crs( crsAtTheSave );
  const QDomDocument themeDoc = savedFromMap( loaded.get(), crs );
  // Offset and reference scale must be written as loaded, not converted for the degrees map or the
  // 1:10000 canvas.
  QCOMPARE( attributeOf( themeDoc, QString(), QStringLiteral( "LinePosition" ), QStringLiteral( "LineOffset" ) ), QStringLiteral( "10" ) );
  QCOMPARE( attributeOf( themeDoc, QString(), QStringLiteral( "Display" ), QStringLiteral( "ReferenceScale" ) ), QStringLiteral( "2500" ) );

  // Loaded again, the label stands where it stood.
  std::unique_ptr<QgsVectorLayer> reloaded = StreetFixture::layer( CENTRE );
  ThemeLayer record;
  // apply is called directly because the target comes from StreetFixture, not from memoryLayer.
  QVERIFY( StyleRoundTrip::apply( loaded.get(), reloaded.get(), mDir->path(), record ) );
  for ( double scale : { 1000.0, 5000.0 } )
  {
    MapPixels::View view;
    view.centre = CENTRE;
    view.scale = scale;
    view.crs = crs;
    const int before = StreetFixture::labelBottom( MapPixels::render( { loaded.get() }, view ) );
    const int after = StreetFixture::labelBottom( MapPixels::render( { reloaded.get() }, view ) );
    // before > 0 demands that a label was found at all; the bottom rows may differ by one pixel.
    QVERIFY2( before > 0 && std::abs( before - after ) <= 1,
              qPrintable( QStringLiteral( "1:%1: Beschriftung endet in Zeile %2, vor dem Speichern in Zeile %3" ).arg( scale ).arg( after ).arg( before ) ) );
  }
  // Set back to metres for the same reason as in scaledThemeSavedUnchanged.
  QgsProject::instance()->setCrs( QgsCoordinateReferenceSystem( QStringLiteral( "EPSG:25832" ) ) );
}

void TestDrawnRoundTrip::referenceScalesThatAreNoScalesSaved_data()
{
  QTest::addColumn<QString>( "referenceScale" );
  // Values that parse in some way but are no usable scale: infinite, finite but far too large, not
  // a number, and negative.
  for ( const char *value : { "inf", "1e300", "nan", "-2500" } )
    QTest::newRow( value ) << QString::fromLatin1( value );
}

void TestDrawnRoundTrip::referenceScalesThatAreNoScalesSaved()
{
  QFETCH( QString, referenceScale );
  std::unique_ptr<QgsVectorLayer> loaded = memoryLayer( QStringLiteral( "Point" ), points() );
  // Only the ReferenceScale attribute of SCALED_THEME changes; ScaleSymbols stays True in the
  // loaded text.
  const QString theme = QString( SCALED_THEME ).replace( QStringLiteral( "ReferenceScale=\"2500\"" ),
                        QStringLiteral( "ReferenceScale=\"%1\"" ).arg( referenceScale ) );
  ThemeStyling::styleLayer( loaded.get(), QStringLiteral( "generic:point" ), theme, POINT_RULE );

  // Loaded unscaled, it is saved unscaled, with a reference scale the readers take.
  QDomDocument themeDoc;
  QDomDocument sldDoc;
  StyleRoundTrip::writeDocuments( loaded.get(), themeDoc, sldDoc );
  // A theme with such a value loads unscaled, so ScaleSymbols must be written False.
  QCOMPARE( attributeOf( themeDoc, QString(), QStringLiteral( "Display" ), QStringLiteral( "ScaleSymbols" ) ), QStringLiteral( "False" ) );
  const QString written = attributeOf( themeDoc, QString(), QStringLiteral( "Display" ), QStringLiteral( "ReferenceScale" ) );
  bool isNumber = false;
  const double value = written.toDouble( &isNumber );
  // The written value must parse as a finite number from 0 to 1e9; e.g. 1e300 must not be copied
  // through although it is finite.
  QVERIFY2( isNumber && std::isfinite( value ) && value >= 0 && value <= 1e9, qPrintable( written ) );

  ThemeLayer record;
  std::unique_ptr<QgsVectorLayer> reloaded = savedAndLoaded( loaded.get(), QStringLiteral( "Point" ), points(), record );
  QVERIFY( reloaded );
  // Reloaded from the further save, the layer must still be unscaled.
  QVERIFY( !record.scaleSymbols );
  MapPixels::View view;
  view.centre = CENTRE;
  view.scale = 1000;
  // Drawn at 1:1000 only, as unscaled symbols keep their paper size at any scale.
  const QString differences = compareDrawn( loaded.get(), reloaded.get(), view, { BORDER, QColor( 255, 0, 0 ) }, 0.1 );
  QVERIFY2( differences.isEmpty(), qPrintable( differences ) );
}

KV_QGIS_TEST_MAIN( TestDrawnRoundTrip )
#include "TestDrawnRoundTrip.moc"
