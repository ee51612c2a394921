// A theme whose symbols are sized at a reference scale, drawn by QGIS: the
// markers cover the same ground in a map in metres and in a map in degrees.

#include "KvplusThema.h"
#include "MessageRecorder.h"
#include "SymbologyTestSupport.h"
#include "ThemeFixture.h"
#include "ThemeLayer.h"
#include "ThemeStyleReader.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>

#include <qgscoordinatetransform.h>
#include <qgsfeature.h>
#include <qgsgeometry.h>
#include <qgsmaprenderersequentialjob.h>
#include <qgsmapsettings.h>
#include <qgsproject.h>
#include <qgsvectordataprovider.h>
#include <qgsvectorlayer.h>

namespace
{
  const QSize IMAGE_SIZE( 320, 240 );
  constexpr double DPI = 96;
  const QgsPointXY WELL( 481850, 5602050 );
  constexpr double REFERENCE_SCALE = 2500;
  //! 8.5 points at 1:2500: 7.5 m on the ground.
  constexpr double MARKER_METRES = REFERENCE_SCALE * 8.5 / 2835.0;

  //! A black circle of 8.5 points at 1:2500, as the theme writer writes it.
  const QString SCALED_WELLS = QStringLiteral( "<Display ScaleSymbols=\"True\" ReferenceScale=\"2500\"><Transparency>0</Transparency></Display>"
                               "<AutoLabel DisplayLabels=\"False\"/><Classification><LegendType>SimpleRenderer</LegendType>"
                               "<ClassSymbol><Name/><SType Name=\"Multi\" SLayerCount=\"1\"/>"
                               "<SLayer MarkerTyp=\"Simple\" LColLock=\"False\" LVisible=\"True\" Index=\"0\">"
                               "<Allgemein Angle=\"0.0\" RGBColor=\"0\" Size=\"8.5\" SizeUnit=\"MapUnit\" XOffset=\"0.0\" YOffset=\"0.0\" OffsetUnit=\"MapUnit\"/>"
                               "<Spezifisch Style=\"0\" Outline=\"False\"/></SLayer></ClassSymbol></Classification>" );

  const QString POINT_RULE = QStringLiteral( "<Rule><Name/><MinScaleDenominator>0</MinScaleDenominator><MaxScaleDenominator>0</MaxScaleDenominator>"
                             "<PointSymbolizer><Geometry/></PointSymbolizer></Rule>" );

  bool isDark( QRgb pixel )
  {
    return qGray( pixel ) < 128;
  }

  //! Width and height of the box around the dark pixels.
  QSize darkBox( const QImage &image )
  {
    int left = image.width();
    int right = -1;
    int top = image.height();
    int bottom = -1;
    for ( int y = 0; y < image.height(); ++y )
    {
      for ( int x = 0; x < image.width(); ++x )
      {
        if ( !isDark( image.pixel( x, y ) ) )
          continue;
        left = std::min( left, x );
        right = std::max( right, x );
        top = std::min( top, y );
        bottom = std::max( bottom, y );
      }
    }
    return right < 0 ? QSize() : QSize( right - left + 1, bottom - top + 1 );
  }
}

class TestSymbolRendering : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void cleanupTestCase();
    void scaledMarkersCoverTheSameGround_data();
    void scaledMarkersCoverTheSameGround();

  private:
    //! The map of \a crs that shows the ground around the well at \a scale (as a map in metres would).
    QgsMapSettings mapAround( const QgsCoordinateReferenceSystem &crs, double scale ) const;
    QImage render( const QgsMapSettings &settings ) const;

    std::unique_ptr<QgsVectorLayer> mWells;
};

void TestSymbolRendering::initTestCase()
{
  mWells = std::make_unique<QgsVectorLayer>( QStringLiteral( "Point?crs=EPSG:25832" ), QStringLiteral( "Brunnen" ), QStringLiteral( "memory" ) );
  QgsFeature feature( mWells->fields() );
  feature.setGeometry( QgsGeometry::fromPointXY( WELL ) );
  QVERIFY( mWells->dataProvider()->addFeature( feature ) );
  mWells->updateExtents();

  QTemporaryDir dir;
  QVERIFY( dir.isValid() );
  ThemeFixture::Theme theme;
  ThemeFixture::Layer layer = ThemeFixture::shapeLayer( QStringLiteral( "generic:point" ), QStringLiteral( "brunnen.shp" ) );
  layer.id = QStringLiteral( "L001" );
  layer.arcGisXml = SCALED_WELLS;
  layer.sldRulesXml = POINT_RULE;
  theme.layers << layer;
  const QString xmlPath = ThemeFixture::write( dir.path(), QStringLiteral( "th_1012202612000.xml" ), theme );
  QVERIFY( !xmlPath.isEmpty() );

  MessageRecorder messages;
  ThemeLayer record;
  record.name = layer.id;
  record.mapLayer = mWells.get();
  KvplusThema styled;
  styled.filePath = xmlPath;
  styled.layers << &record;
  ThemeStyleReader::applyThemeStyle( styled );
  QCOMPARE( messages.texts(), QStringList() );
  QVERIFY( record.scaleSymbols );
  QCOMPARE( record.referenceScale, REFERENCE_SCALE );
}

void TestSymbolRendering::cleanupTestCase()
{
  mWells.reset();
  resetScaleState();
}

QgsMapSettings TestSymbolRendering::mapAround( const QgsCoordinateReferenceSystem &crs, double scale ) const
{
  const QgsCoordinateReferenceSystem metric( QStringLiteral( "EPSG:25832" ) );
  const double halfWidth = scale * IMAGE_SIZE.width() / DPI * 0.0254 / 2;
  const double halfHeight = scale * IMAGE_SIZE.height() / DPI * 0.0254 / 2;
  QgsRectangle ground( WELL.x() - halfWidth, WELL.y() - halfHeight, WELL.x() + halfWidth, WELL.y() + halfHeight );
  if ( crs != metric )
    ground = QgsCoordinateTransform( metric, crs, QgsProject::instance() ).transformBoundingBox( ground );

  QgsMapSettings settings;
  settings.setLayers( { mWells.get() } );
  settings.setDestinationCrs( crs );
  settings.setOutputSize( IMAGE_SIZE );
  settings.setOutputDpi( DPI );
  settings.setBackgroundColor( Qt::white );
  settings.setExtent( ground );
  return settings;
}

QImage TestSymbolRendering::render( const QgsMapSettings &settings ) const
{
  QgsMapRendererSequentialJob job( settings );
  job.start();
  job.waitForFinished();
  return job.renderedImage();
}

void TestSymbolRendering::scaledMarkersCoverTheSameGround_data()
{
  QTest::addColumn<double>( "scale" );
  QTest::addColumn<double>( "pixels" );
  QTest::addColumn<double>( "tolerance" );

  const double metresPerPixel = 0.0254 / DPI;
  // Zoomed in, the markers keep their 7.5 m on the ground.
  QTest::newRow( "1:1000" ) << 1000.0 << MARKER_METRES / ( 1000 * metresPerPixel ) << 1.0;
  QTest::newRow( "1:2500" ) << 2500.0 << MARKER_METRES / ( 2500 * metresPerPixel ) << 1.0;
  // Zoomed out, they keep the size they have at the reference scale, at the scale QGIS
  // gives the map: for a map in degrees QGIS reckons some 30 % less than on the ground.
  QTest::newRow( "1:10000" ) << 10000.0 << MARKER_METRES / ( 2500 * metresPerPixel ) << 4.0;
}

void TestSymbolRendering::scaledMarkersCoverTheSameGround()
{
  QFETCH( double, scale );
  QFETCH( double, pixels );
  QFETCH( double, tolerance );

  const QSize metric = darkBox( render( mapAround( QgsCoordinateReferenceSystem( QStringLiteral( "EPSG:25832" ) ), scale ) ) );
  const QSize degrees = darkBox( render( mapAround( QgsCoordinateReferenceSystem( QStringLiteral( "EPSG:4326" ) ), scale ) ) );
  const QString sizes = QStringLiteral( "Marker %1 Pixel in Metern, %2 Pixel in Grad, erwartet %3" )
                        .arg( metric.width() ).arg( degrees.width() ).arg( pixels );
  QVERIFY2( std::abs( metric.width() - pixels ) <= 1.0, qPrintable( sizes ) );
  QVERIFY2( std::abs( degrees.width() - metric.width() ) <= tolerance, qPrintable( sizes ) );
  QVERIFY2( std::abs( degrees.height() - degrees.width() ) <= 1, qPrintable( sizes ) );
}

KV_QGIS_TEST_MAIN( TestSymbolRendering )
#include "TestSymbolRendering.moc"
