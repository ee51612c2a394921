/*
 * Checks that AddressResultLayer shows an address record as a single point in a memory layer of
 * the QGIS project, and that AddressZoom::groundBox builds a zoom box 50 m on the ground. Most
 * tests create an AddressResultLayer, call show with an AdressenBasis record, and then look at the
 * layer through the project singleton. The cleanup slot removes every layer after each test, so
 * each later test begins with an empty project. The marker tests use a TestWorkspace to control
 * where markerSvgPath finds the house SVG, and they check that createMarkerSymbol falls back to a
 * simple marker.
 */
#include "AddressResultLayer.h"
#include "AddressZoom.h"
#include "QgisTestApp.h"

#include "qgsproject.h"
#include "AdressenBasis.h"
#include "TestWorkspace.h"

#include "qgsdistancearea.h"
#include "qgsmarkersymbol.h"
#include "qgsmarkersymbollayer.h"
#include "qgssinglesymbolrenderer.h"

#include <QDir>
#include <QFile>
#include <QtTest>

//! The memory layer "Adresssuche" and its house marker.
class TestAddressLayer : public QObject
{
    Q_OBJECT

  private slots:
    // QtTest calls cleanup after every test function, so the next test's onlyLayer and
    // project-count checks never see layers left by an earlier test.
    void cleanup();
    void threeAddressesLeaveOnePoint();
    void geometryIsPreferred();
    void degreesKeepEveryDigit();
    void removedLayerIsMadeAgain();
    void laterAddressInOtherCrsIsTransformed();
    void failureLeavesLayerAsItWas();
    void pointOutsideItsSystemMakesNoLayer_data();
    void pointOutsideItsSystemMakesNoLayer();
    void markerFromInstallation();
    void compiledMarkerWithoutInstallation();
    void markerFallsBackToSimpleSymbol();
    void zoomBoxIsFiftyMetresOnTheGround_data();
    void zoomBoxIsFiftyMetresOnTheGround();

  private:
    // Returns the "Adresssuche" layer only when it is the project's one and only layer, and null
    // otherwise. A duplicate layer of that name fails the check, and so does any stray extra
    // layer.
    static QgsVectorLayer *onlyLayer();
};

namespace
{
  // The record is allocated on the heap, and each caller takes ownership in a unique_ptr. The
  // default epsg is 4647, the same value a freshly built AdressenBasis holds.
  AdressenBasis *address( double x, double y, int epsg = 4647 )
  {
    AdressenBasis *a = new AdressenBasis();
    a->x = x;
    a->y = y;
    a->epsg = epsg;
    return a;
  }

  //! The SVG marker that is the only symbol layer of \a layer's single symbol; null if it is not so.
  const QgsSvgMarkerSymbolLayer *onlySvgMarker( QgsVectorLayer *layer )
  {
    // Returns null for any renderer that is not a single-symbol renderer, and for a symbol that
    // has more or fewer than one layer.
    const QgsSingleSymbolRenderer *renderer = dynamic_cast<QgsSingleSymbolRenderer *>( layer->renderer() );
    if ( !renderer || renderer->symbol()->symbolLayerCount() != 1 )
      return nullptr;
    // This cast is also null when the single layer is not an SVG marker, so callers need only one
    // null check.
    return dynamic_cast<QgsSvgMarkerSymbolLayer *>( renderer->symbol()->symbolLayer( 0 ) );
  }
}

void TestAddressLayer::cleanup()
{
  QgsProject::instance()->removeAllMapLayers();
}

QgsVectorLayer *TestAddressLayer::onlyLayer()
{
  const QList<QgsMapLayer *> layers = QgsProject::instance()->mapLayersByName( QStringLiteral( "Adresssuche" ) );
  if ( layers.size() != 1 || QgsProject::instance()->count() != 1 )
    return nullptr;
  return qobject_cast<QgsVectorLayer *>( layers.first() );
}

void TestAddressLayer::threeAddressesLeaveOnePoint()
{
  AddressResultLayer result { QString() };
  // The third point is shown last, so it is the only one left in the layer. The shown point must
  // equal the input exactly, but the stored point is compared as three-decimal WKT: 32500000.12345
  // prints as 32500000.123 and 5600000.5 prints unchanged.
  const QList<QPointF> points { { 32500000.1, 5600000.2 }, { 32500100.0, 5600100.0 }, { 32500000.12345, 5600000.5 } };
  for ( const QPointF &p : points )
  {
    std::unique_ptr<AdressenBasis> a( address( p.x(), p.y() ) );
    QgsPointXY shown;
    QVERIFY( result.show( *a, QgsProject::instance(), &shown ) );
    QCOMPARE( shown, QgsPointXY( p.x(), p.y() ) );
  }

  QgsVectorLayer *layer = onlyLayer();
  QVERIFY( layer );
  // The layer the result object holds must be the same object that is registered in the project.
  QCOMPARE( layer, result.layer() );
  QCOMPARE( layer->providerType(), QStringLiteral( "memory" ) );
  QCOMPARE( layer->crs().authid(), QStringLiteral( "EPSG:4647" ) );
  // show must not leave an edit session open after it writes the feature.
  QVERIFY( !layer->isEditable() );
  // Each show replaces the previous feature, so after three calls the count is still 1.
  QCOMPARE( layer->featureCount(), 1 );
  QgsFeature feature;
  QVERIFY( layer->getFeatures().nextFeature( feature ) );
  // Written with three decimals.
  QCOMPARE( feature.geometry().asWkt( 3 ), QStringLiteral( "Point (32500000.123 5600000.5)" ) );
}

void TestAddressLayer::geometryIsPreferred()
{
  AddressResultLayer result { QString() };
  std::unique_ptr<AdressenBasis> a( address( 1, 2 ) );
  // Once a geometry is set, the record's x and y (1, 2) are ignored, both for the returned point
  // and for the stored feature.
  a->geometry = QgsGeometry::fromWkt( QStringLiteral( "POINT(32500150 5600150)" ) );
  QgsPointXY shown;
  QVERIFY( result.show( *a, QgsProject::instance(), &shown ) );
  QCOMPARE( shown, QgsPointXY( 32500150, 5600150 ) );
  QgsFeature feature;
  QVERIFY( result.layer()->getFeatures().nextFeature( feature ) );
  QCOMPARE( feature.geometry().asPoint(), QgsPointXY( 32500150, 5600150 ) );
}

void TestAddressLayer::degreesKeepEveryDigit()
{
  // Three decimals of a degree would move the point by some tens of metres.
  AddressResultLayer result { QString() };
  // A six-decimal point in EPSG 4326 must come back exactly. The new layer takes its CRS from the
  // first record it is made for.
  std::unique_ptr<AdressenBasis> a( address( 9.011524, 51.479063, 4326 ) );
  QgsPointXY shown;
  QVERIFY( result.show( *a, QgsProject::instance(), &shown ) );
  QCOMPARE( shown, QgsPointXY( 9.011524, 51.479063 ) );
  QCOMPARE( result.layer()->crs().authid(), QStringLiteral( "EPSG:4326" ) );
  QgsFeature feature;
  QVERIFY( result.layer()->getFeatures().nextFeature( feature ) );
  QCOMPARE( feature.geometry().asPoint(), QgsPointXY( 9.011524, 51.479063 ) );
}

void TestAddressLayer::removedLayerIsMadeAgain()
{
  AddressResultLayer result { QString() };
  std::unique_ptr<AdressenBasis> a( address( 32500000, 5600000 ) );
  QVERIFY( result.show( *a, QgsProject::instance(), nullptr ) );
  // After the layer is removed from the project, result.layer() must return null rather than a
  // dangling pointer.
  QgsProject::instance()->removeMapLayer( result.layer()->id() );
  QVERIFY( !result.layer() );

  // The second show must build a new layer with the same single-symbol styling as the first.
  QVERIFY( result.show( *a, QgsProject::instance(), nullptr ) );
  QgsVectorLayer *layer = onlyLayer();
  QVERIFY( layer );
  QCOMPARE( layer->featureCount(), 1 );
  const QgsSingleSymbolRenderer *renderer = dynamic_cast<QgsSingleSymbolRenderer *>( layer->renderer() );
  QVERIFY( renderer );
  QCOMPARE( renderer->symbol()->symbolLayerCount(), 1 );
}

void TestAddressLayer::laterAddressInOtherCrsIsTransformed()
{
  AddressResultLayer result { QString() };
  std::unique_ptr<AdressenBasis> first( address( 32500000, 5600000 ) );
  // The first record fixes the layer's CRS at EPSG:4647, and later records do not change it.
  QVERIFY( result.show( *first, QgsProject::instance(), nullptr ) );

  // EPSG 25832 is the same zone without the zone number in front of the easting.
  std::unique_ptr<AdressenBasis> second( address( 500100, 5600200, 25832 ) );
  QgsPointXY shown;
  QVERIFY( result.show( *second, QgsProject::instance(), &shown ) );
  // The returned point stays in the record's own system, while the stored feature is transformed:
  // 500100 in EPSG 25832 becomes about 32500100 in the layer.
  QCOMPARE( shown, QgsPointXY( 500100, 5600200 ) );
  QCOMPARE( result.layer()->crs().authid(), QStringLiteral( "EPSG:4647" ) );
  QgsFeature feature;
  QVERIFY( result.layer()->getFeatures().nextFeature( feature ) );
  QVERIFY( qAbs( feature.geometry().asPoint().x() - 32500100 ) < 0.01 );
  QVERIFY( qAbs( feature.geometry().asPoint().y() - 5600200 ) < 0.01 );
  // The transformed point replaces the earlier one and is not added beside it.
  QCOMPARE( result.layer()->featureCount(), 1 );
}

void TestAddressLayer::failureLeavesLayerAsItWas()
{
  AddressResultLayer result { QString() };
  std::unique_ptr<AdressenBasis> first( address( 32500000, 5600000 ) );
  QVERIFY( result.show( *first, QgsProject::instance(), nullptr ) );
  // With the layer read-only, show is expected to fail. It must report a non-empty error, leave no
  // edit session open, and keep the old feature unchanged.
  result.layer()->setReadOnly( true );

  std::unique_ptr<AdressenBasis> second( address( 32500100, 5600100 ) );
  QString error;
  QVERIFY( !result.show( *second, QgsProject::instance(), nullptr, &error ) );
  QVERIFY( !error.isEmpty() );
  QVERIFY( !result.layer()->isEditable() );
  QCOMPARE( result.layer()->featureCount(), 1 );
  QgsFeature feature;
  QVERIFY( result.layer()->getFeatures().nextFeature( feature ) );
  QCOMPARE( feature.geometry().asPoint(), QgsPointXY( 32500000, 5600000 ) );

  // A point that cannot be brought into the layer's system is refused the same way.
  result.layer()->setReadOnly( false );
  // Read-only was switched off just before this, so only the impossible transformation of 1e30
  // into EPSG:4647 can make this call fail.
  std::unique_ptr<AdressenBasis> far( address( 1e30, 1e30, 25832 ) );
  QVERIFY( !result.show( *far, QgsProject::instance(), nullptr ) );
  QVERIFY( !result.layer()->isEditable() );
  QCOMPARE( result.layer()->featureCount(), 1 );
}

void TestAddressLayer::pointOutsideItsSystemMakesNoLayer_data()
{
  QTest::addColumn<int>( "epsg" );
  QTest::addColumn<QgsPointXY>( "point" );
  QTest::addColumn<bool>( "asGeometry" ); // the point as the record's geometry, as the database search gives it
  // accepted decides both the return value of show and whether an error text is expected.
  QTest::addColumn<bool>( "accepted" );

  // Exactly -180 and 90 are accepted, so the degree limits include their end points.
  QTest::newRow( "degrees at the pole and the date line" ) << 4326 << QgsPointXY( -180, 90 ) << false << true;
  QTest::newRow( "latitude beyond the pole" ) << 4326 << QgsPointXY( 9, -90.5 ) << false << false;
  QTest::newRow( "longitude beyond the date line" ) << 4326 << QgsPointXY( 180.5, 51 ) << false << false;
  QTest::newRow( "degrees not a number" ) << 4326 << QgsPointXY( qQNaN(), 51 ) << false << false;
  // Coordinates in a metre system are not checked against degree ranges.
  QTest::newRow( "metres are not held to degrees" ) << 4647 << QgsPointXY( 32500000, 5600000 ) << false << true;
  QTest::newRow( "metres infinite" ) << 4647 << QgsPointXY( 32500000, -qInf() ) << false << false;
  // A NaN in the geometry is refused, even though the record's own x and y are finite.
  QTest::newRow( "geometry not a number" ) << 4647 << QgsPointXY( qQNaN(), 5600000 ) << true << false;
  QTest::newRow( "geometry beyond the pole" ) << 4326 << QgsPointXY( 9, 95 ) << true << false;
}

void TestAddressLayer::pointOutsideItsSystemMakesNoLayer()
{
  QFETCH( int, epsg );
  QFETCH( QgsPointXY, point );
  QFETCH( bool, asGeometry );
  QFETCH( bool, accepted );

  // With a geometry, the record's own coordinates are good ones: the geometry counts.
  std::unique_ptr<AdressenBasis> a( asGeometry ? address( 1, 2, epsg ) : address( point.x(), point.y(), epsg ) );
  if ( asGeometry )
    a->geometry = QgsGeometry::fromPointXY( point );
  AddressResultLayer result { QString() };
  QString error;
  QCOMPARE( result.show( *a, QgsProject::instance(), nullptr, &error ), accepted );
  // An error text is expected exactly when show fails.
  QCOMPARE( error.isEmpty(), accepted );
  if ( !accepted )
  {
    QVERIFY( !result.layer() );
    // A refused first record must leave no layer behind, either in the result object or in the
    // project.
    QCOMPARE( QgsProject::instance()->count(), 0 );
    return;
  }
  QgsFeature feature;
  QVERIFY( result.layer()->getFeatures().nextFeature( feature ) );
  // An accepted point is stored without any change.
  QCOMPARE( feature.geometry().asPoint(), point );
}

void TestAddressLayer::markerFromInstallation()
{
  TestWorkspace workspace;
  workspace.createInstallation();
  // No file yet: the installed marker is not used.
  QVERIFY( AddressResultLayer::markerSvgPath() != QDir( workspace.installDir() ).filePath( "Ressources/haus.svg" ) );

  const QString svg = workspace.path( QStringLiteral( "install/Ressources/haus.svg" ) );
  QFile file( svg );
  QVERIFY( file.open( QIODevice::WriteOnly ) );
  file.write( "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 580 580\"><rect width=\"580\" height=\"580\" fill=\"blue\"/></svg>" );
  file.close();
  // Once the file exists, the installed copy is the one chosen.
  QCOMPARE( AddressResultLayer::markerSvgPath(), QDir( workspace.installDir() ).filePath( "Ressources/haus.svg" ) );

  AddressResultLayer result( AddressResultLayer::markerSvgPath() );
  std::unique_ptr<AdressenBasis> a( address( 32500000, 5600000 ) );
  QVERIFY( result.show( *a, QgsProject::instance(), nullptr ) );
  const QgsSvgMarkerSymbolLayer *marker = onlySvgMarker( result.layer() );
  QVERIFY( marker );
  QCOMPARE( marker->path(), svg );
  // The SVG marker is expected with size 4.0.
  QCOMPARE( marker->size(), 4.0 );
}

void TestAddressLayer::compiledMarkerWithoutInstallation()
{
  TestWorkspace workspace;
  // A workspace without an installation makes markerSvgPath return the compiled-in resource path.
  QCOMPARE( AddressResultLayer::markerSvgPath(), QStringLiteral( ":/ortelkit/haus.svg" ) );

  AddressResultLayer result( AddressResultLayer::markerSvgPath() );
  std::unique_ptr<AdressenBasis> a( address( 32500000, 5600000 ) );
  QVERIFY( result.show( *a, QgsProject::instance(), nullptr ) );
  const QgsSvgMarkerSymbolLayer *marker = onlySvgMarker( result.layer() );
  QVERIFY( marker );
  QCOMPARE( marker->path(), QStringLiteral( ":/ortelkit/haus.svg" ) );
}

void TestAddressLayer::markerFallsBackToSimpleSymbol()
{
  // The caller owns the returned symbol. A path to a missing file, like an empty path, gives one
  // simple marker layer instead of an SVG marker.
  std::unique_ptr<QgsMarkerSymbol> missing( AddressResultLayer::createMarkerSymbol( QStringLiteral( "/nicht/da/haus.svg" ) ) );
  QCOMPARE( missing->symbolLayerCount(), 1 );
  QVERIFY( dynamic_cast<QgsSimpleMarkerSymbolLayer *>( missing->symbolLayer( 0 ) ) );

  std::unique_ptr<QgsMarkerSymbol> none( AddressResultLayer::createMarkerSymbol( QString() ) );
  QVERIFY( dynamic_cast<QgsSimpleMarkerSymbolLayer *>( none->symbolLayer( 0 ) ) );
}

void TestAddressLayer::zoomBoxIsFiftyMetresOnTheGround_data()
{
  QTest::addColumn<int>( "epsg" );
  QTest::addColumn<QgsPointXY>( "point" );
  // When unchanged is true, the box is simply x and y ± 50 in the system's own units.
  QTest::addColumn<bool>( "unchanged" ); // x and y ± 50, as metric addresses always had

  QTest::newRow( "metres" ) << 25832 << QgsPointXY( 500800.279, 5703100.760 ) << true;
  QTest::newRow( "metres with the zone in front" ) << 4647 << QgsPointXY( 32500800.279, 5703100.760 ) << true;
  // With EPSG 0 there is no system to measure in, so the test returns after the plain ±50
  // comparison.
  QTest::newRow( "no EPSG code" ) << 0 << QgsPointXY( 32500800.279, 5703100.760 ) << true;
  // Degree and US-feet systems need a box of a different size in their own units; only the ground
  // distance below checks them.
  QTest::newRow( "degrees" ) << 4326 << QgsPointXY( 9.011524, 51.479063 ) << false;
  QTest::newRow( "degrees far north" ) << 4258 << QgsPointXY( 25.0, 70.0 ) << false;
  QTest::newRow( "US survey feet" ) << 2263 << QgsPointXY( 988000, 210000 ) << false;
}

void TestAddressLayer::zoomBoxIsFiftyMetresOnTheGround()
{
  QFETCH( int, epsg );
  QFETCH( QgsPointXY, point );
  QFETCH( bool, unchanged );

  const QgsRectangle box = AddressZoom::groundBox( point, epsg, 50.0 );
  if ( unchanged )
    QCOMPARE( box, QgsRectangle( point.x() - 50.0, point.y() - 50.0, point.x() + 50.0, point.y() + 50.0 ) );
  if ( epsg == 0 )
    return;

  // Each side 50 m from the point, measured on the system's ellipsoid.
  const QgsCoordinateReferenceSystem crs = QgsCoordinateReferenceSystem::fromEpsgId( epsg );
  QgsDistanceArea distance;
  distance.setSourceCrs( crs, QgsProject::instance()->transformContext() );
  // The test requires the system's ellipsoid to be set, so that measureLine gives ellipsoidal
  // metres.
  QVERIFY( distance.setEllipsoid( crs.ellipsoidAcronym() ) );
  // Each of the four test points moves one coordinate to a box edge, so each measurement is one
  // half-side of the box.
  const QList<QgsPointXY> sides = { { box.xMinimum(), point.y() }, { box.xMaximum(), point.y() },
                                    { point.x(), box.yMinimum() }, { point.x(), box.yMaximum() } };
  for ( const QgsPointXY &side : sides )
  {
    const double metres = distance.measureLine( point, side );
    // Each half-side must be 50 m to within 5 cm.
    QVERIFY2( qAbs( metres - 50.0 ) < 0.05, qPrintable( QStringLiteral( "%1 m bis %2" ).arg( metres ).arg( side.toString() ) ) );
  }
}

KV_QGIS_TEST_MAIN( TestAddressLayer )
#include "test_address_layer.moc"
