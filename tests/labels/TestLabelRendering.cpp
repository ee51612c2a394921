// Labels read from a theme XML, drawn by QGIS: a class's labels appear at
// scales inside its range only, and only for the features its filter takes.

#include "LabelClassReader.h"
#include "LabelTestSupport.h"
#include "MessageRecorder.h"
#include "QgisTestApp.h"
#include "ThemeLayer.h"

#include <QImage>
#include <QTest>
#include <QXmlStreamReader>

#include <memory>

#include <qgsfeature.h>
#include <qgsgeometry.h>
#include <qgsmaprenderersequentialjob.h>
#include <qgsmapsettings.h>
#include <qgsnullsymbolrenderer.h>
#include <qgsvectordataprovider.h>
#include <qgsvectorlayer.h>

namespace
{
  constexpr int IMAGE_SIZE = 200;
  constexpr double DPI = 96;
  const QgsPointXY LABELLED_POINT( 480000, 5600000 );

  //! Big red labels of the field NAME in one class; \a where empty gives simple labeling.
  QString redLabels( const QString &where, const QString &minScale, const QString &maxScale )
  {
    // The where clause is escaped because it lands inside an XML attribute, so quotes or
    // ampersands in a filter keep the document well formed.
    return QStringLiteral( "<AutoLabel DisplayLabels=\"True\"><AutoLabelClass Name=\"Gross\" WhereClause=\"%1\" Display=\"True\" "
                           "MinScale=\"%2\" MaxScale=\"%3\"><Text IsSimple=\"True\"><Expression>[NAME]</Expression>"
                           "<Parser>VBScript</Parser></Text><TextSymbol><Allgemein Size=\"28\" RGBColor=\"255\" Font=\"DejaVu Sans\" "
                           "Bold=\"true\"/></TextSymbol></AutoLabelClass></AutoLabel>" )
           .arg( where.toHtmlEscaped(), minScale, maxScale );
  }

  bool isRed( QRgb pixel )
  {
    // The thresholds let antialiased edge pixels blended toward the white background fall out, so
    // only strongly red, mostly opaque pixels count.
    return qRed( pixel ) > 200 && qGreen( pixel ) < 80 && qBlue( pixel ) < 80 && qAlpha( pixel ) > 200;
  }

  // Scans every pixel with no early exit, because the test compares the full count against a
  // threshold.
  int redPixels( const QImage &image )
  {
    int count = 0;
    for ( int y = 0; y < image.height(); ++y )
    {
      for ( int x = 0; x < image.width(); ++x )
        count += isRed( image.pixel( x, y ) ) ? 1 : 0;
    }
    return count;
  }
}

class TestLabelRendering : public QObject
{
    Q_OBJECT

  private slots:
    void labelsOnlyInsideTheClassRange_data();
    void labelsOnlyInsideTheClassRange();
};

void TestLabelRendering::labelsOnlyInsideTheClassRange_data()
{
  QTest::addColumn<QString>( "labels" );
  QTest::addColumn<double>( "scale" );
  QTest::addColumn<bool>( "drawn" );

  // As the theme writer writes a class shown between 1:500 and 1:5000.
  const QString rule = redLabels( QStringLiteral( "TYP = 'A'" ), QStringLiteral( "5000" ), QStringLiteral( "500" ) );
  QTest::newRow( "rule inside its range" ) << rule << 1000.0 << true;
  QTest::newRow( "rule zoomed out beyond its range" ) << rule << 20000.0 << false;
  QTest::newRow( "rule zoomed in beyond its range" ) << rule << 200.0 << false;
  // The only feature has TYP A, so this row passes only if the lowercase value matches nothing.
  QTest::newRow( "rule whose filter takes no feature" )
      << redLabels( QStringLiteral( "TYP = 'a'" ), QStringLiteral( "5000" ), QStringLiteral( "500" ) ) << 1000.0 << false;
  // With an empty where clause and MaxScale 0, only the zoomed-out bound is exercised by the rows
  // below.
  const QString simple = redLabels( QString(), QStringLiteral( "5000" ), QStringLiteral( "0" ) );
  QTest::newRow( "simple labeling inside its range" ) << simple << 1000.0 << true;
  QTest::newRow( "simple labeling beyond its range" ) << simple << 20000.0 << false;
}

void TestLabelRendering::labelsOnlyInsideTheClassRange()
{
  QFETCH( QString, labels );
  QFETCH( double, scale );
  QFETCH( bool, drawn );

  // Created first so that it catches messages raised anywhere in the test, including while reading
  // the label classes.
  MessageRecorder messages;
  std::unique_ptr<QgsVectorLayer> layer( LabelTest::memoryLayer() );
  QgsFeature feature( layer->fields() );
  feature.setAttribute( QStringLiteral( "NAME" ), QStringLiteral( "XXXX" ) );
  feature.setAttribute( QStringLiteral( "TYP" ), QStringLiteral( "A" ) );
  feature.setGeometry( QgsGeometry::fromPointXY( LABELLED_POINT ) );
  // The extent is updated afterwards so that the layer's extent covers the added point.
  QVERIFY( layer->dataProvider()->addFeature( feature ) );
  layer->updateExtents();
  // Only the labels are drawn.
  layer->setRenderer( new QgsNullSymbolRenderer() );

  ThemeLayer record;
  record.mapLayer = layer.get();
  QXmlStreamReader xml( labels );
  // The reader is handed the stream already positioned on the AutoLabel start element.
  QVERIFY( LabelTest::moveToStart( xml, QStringLiteral( "AutoLabel" ) ) );
  LabelClassReader::readLabelClasses( xml, record );
  // Any message from the reader fails the row before anything is rendered.
  QCOMPARE( messages.texts(), QStringList() );

  QgsMapSettings settings;
  settings.setLayers( { layer.get() } );
  settings.setDestinationCrs( layer->crs() );
  settings.setOutputSize( QSize( IMAGE_SIZE, IMAGE_SIZE ) );
  settings.setOutputDpi( DPI );
  settings.setBackgroundColor( Qt::white );
  // Output width in inches times 0.0254 gives metres on screen, and times the scale gives ground
  // units, halved around the point; for 1:1000 that is 1000 * 200 / 96 * 0.0254 / 2 ≈ 26.46.
  const double halfWidth = scale * IMAGE_SIZE / DPI * 0.0254 / 2;
  settings.setExtent( QgsRectangle( LABELLED_POINT.x() - halfWidth, LABELLED_POINT.y() - halfWidth,
                                    LABELLED_POINT.x() + halfWidth, LABELLED_POINT.y() + halfWidth ) );
  // Guards the scale derivation: if the map settings compute a scale more than 1% off, the range
  // cases would test the wrong scale, and the message shows the scale actually used.
  QVERIFY2( qAbs( settings.scale() - scale ) < scale * 0.01, qPrintable( QString::number( settings.scale() ) ) );

  QgsMapRendererSequentialJob job( settings );
  job.start();
  // The rendered image is only complete once the job has finished.
  job.waitForFinished();
  const QImage image = job.renderedImage();

  const int red = redPixels( image );
  // A drawn label must leave more than 100 red pixels of the 40000 in the image, while a
  // suppressed one must leave none at all.
  QVERIFY2( drawn ? red > 100 : red == 0, qPrintable( QStringLiteral( "%1 rote Pixel" ).arg( red ) ) );
}

KV_QGIS_TEST_MAIN( TestLabelRendering )
#include "TestLabelRendering.moc"
