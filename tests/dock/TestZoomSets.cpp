// Zoom sets: the zoom file reader on plain bytes, reading a zoom file into
// the canvas's coordinate system, the dock's zoom button (one extent zooms at
// once, several open the list dock) and the list dock itself.

#include "CanvasSize.h"
#include "KV4QGisGui.h"
#include "MessageRecorder.h"
#include "Platform.h"
#include "PluginWindows.h"
#include "QgisTestApp.h"
#include "TestQgisInterface.h"
#include "TestWorkspace.h"
#include "ThemeLoader.h"
#include "ZoomFileReader.h"
#include "ZoomMappe.h"
#include "ZoomMappeGUI.h"

#include <QFile>
#include <QListWidget>
#include <QMainWindow>
#include <QPointer>
#include <QtTest>

#include <qgsmapcanvas.h>
#include <qgsproject.h>
#include <qgsvectorlayer.h>

#include <memory>

namespace
{
  using Extents = QMap<QString, QgsRectangle>;

  // Splices the raw bytes into a Record element with no escaping or checks, so tests can feed
  // corners such as "1,5", "inf" or "abc" straight to the reader. The name becomes the element's
  // leading text, and the corners become attributes of LowerLeft and UpperRight.
  QByteArray record( const QByteArray &name, const QByteArray &xMin, const QByteArray &yMin, const QByteArray &xMax, const QByteArray &yMax )
  {
    return "<Record>" + name + "<LowerLeft Xmin=\"" + xMin + "\" Ymin=\"" + yMin + "\"/><UpperRight Xmax=\"" + xMax + "\" Ymax=\"" + yMax + "\"/></Record>";
  }

  // Wraps records in a Zoommappe root with an EPSG attribute. Passing an empty epsg still writes
  // EPSG="", which the data rows use for a file without a usable CRS.
  QByteArray zoomFile( const QByteArray &records, const QByteArray &epsg = "25832" )
  {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Zoommappe EPSG=\"" + epsg + "\">\n" + records + "\n</Zoommappe>\n";
  }

  // Four decimals are enough to read a failure message; only the QVERIFY2 texts use this.
  QString rectText( const QgsRectangle &rect )
  {
    return rect.toString( 4 );
  }

  // Each of the four edges is checked on its own against the same absolute tolerance, so a shifted
  // rectangle fails even when its size is right.
  bool near( const QgsRectangle &a, const QgsRectangle &b, double tolerance )
  {
    return qgsDoubleNear( a.xMinimum(), b.xMinimum(), tolerance ) && qgsDoubleNear( a.yMinimum(), b.yMinimum(), tolerance )
           && qgsDoubleNear( a.xMaximum(), b.xMaximum(), tolerance ) && qgsDoubleNear( a.yMaximum(), b.yMaximum(), tolerance );
  }

  // Keys are compared first, so a missing or extra name fails before any rectangle is checked.
  // QMap keys come sorted, so file order plays no part. A failing QCOMPARE or QVERIFY2 returns
  // only from this helper; the calling test goes on but is already marked failed.
  void compareExtents( const Extents &actual, const Extents &expected, double tolerance )
  {
    QCOMPARE( actual.keys(), expected.keys() );
    for ( auto it = expected.constBegin(); it != expected.constEnd(); ++it )
      QVERIFY2( near( actual.value( it.key() ), it.value(), tolerance ),
                qPrintable( it.key() + QStringLiteral( ": " ) + rectText( actual.value( it.key() ) ) + QStringLiteral( " statt " ) + rectText( it.value() ) ) );
  }

  //! The canvas shows \a extent: centred on it and taking it in.
  bool canvasShows( const QgsMapCanvas *canvas, const QgsRectangle &extent, double tolerance )
  {
    // The canvas keeps its own aspect ratio, so the shown extent can be larger than the target in
    // one direction.
    const QgsRectangle shown = canvas->extent();
    // Centres must match, both sides must be at least as large, and one side must fit exactly. For
    // example, the 2000 by 3000 Altstadt extent on a wide canvas matches in height, while the
    // shown width exceeds 2000.
    return qgsDoubleNear( shown.center().x(), extent.center().x(), tolerance )
           && qgsDoubleNear( shown.center().y(), extent.center().y(), tolerance )
           && shown.width() >= extent.width() - tolerance && shown.height() >= extent.height() - tolerance
           && ( qgsDoubleNear( shown.width(), extent.width(), tolerance ) || qgsDoubleNear( shown.height(), extent.height(), tolerance ) );
  }

  // Wiesbrück in EPSG:25832 and in EPSG:4326 (lon/lat).
  const QgsRectangle sAltstadt( 480000, 5600000, 482000, 5603000 );
  // Compared with a tolerance of 1e-3 degrees wherever a test expects the EPSG:25832 Altstadt
  // extent transformed to lon/lat.
  const QgsRectangle sAltstadtWgs84( 8.7177, 50.5516, 8.7458, 50.5786 );
}

// QtTest runs the private slots: initTestCase once, then init and cleanup around every test
// function. Each foo_data slot supplies rows for foo.
class TestZoomSets : public QObject
{
    Q_OBJECT

  private slots:
    // One interface and its canvas serve the whole run. The canvas is given a size while hidden,
    // so zooming produces a real extent.
    void initTestCase();
    // Every test gets a fresh workspace and message recorder. The canvas is reset to EPSG:25832,
    // so a test that switches the CRS does not leak into the next one.
    void init();
    // The list docks that tests parent to the main window are removed here. The shared project is
    // cleared, so the memory layer added in extentsInTheCanvasCrs does not carry over.
    void cleanup();

    void readerOnBytes_data();
    void readerOnBytes();
    void extentsInTheCanvasCrs_data();
    void extentsInTheCanvasCrs();
    void unreadableFilesAreReported_data();
    void unreadableFilesAreReported();
    void oneExtentZoomsAtOnce();
    void severalExtentsOpenTheListDock();
    void listDockForm();
    void listDockFiltersAndZooms();
    void listDockFollowsTheCanvasCrs();
    void listDockIsDeletedOnCloseAndAtUnload();

  private:
    // An empty authid yields an invalid CRS, which is the "canvas without CRS" case.
    void setCanvasCrs( const QString &authid );
    // The file goes into the workspace's zoom folder. The path is returned even if opening fails,
    // so such a failure shows up later as a missing file rather than here.
    QString writeZoomFile( const QString &name, const QByteArray &content );
    // Writes one zoom element per name and path under the user, and puts the current platform user
    // into group "leser". Names and paths are escaped, so quotes or ampersands cannot break the
    // attributes. The config is written before the dock is constructed, and the tests then expect
    // cboZooms to offer these names.
    std::unique_ptr<KV4QGisGui> dockWithZoomSets( const QMap<QString, QString> &zooms );
    // Finds the list docks still alive as children of the test main window. Deleted docks drop out
    // of the result.
    QList<ZoomMappeGUI *> listDocks() const;

    std::unique_ptr<TestQgisInterface> mIface;
    std::unique_ptr<TestWorkspace> mWorkspace;
    // Collects the messages shown to the user. Successful paths expect none, and a failed load
    // expects exactly one.
    std::unique_ptr<MessageRecorder> mMessages;
};

void TestZoomSets::initTestCase()
{
  mIface = std::make_unique<TestQgisInterface>();
  ThemeLoader::setInterface( mIface.get(), QStringLiteral( "1.0" ) );
  QVERIFY( resizeHiddenCanvas( mIface->mapCanvas() ) );
}

void TestZoomSets::init()
{
  mWorkspace = std::make_unique<TestWorkspace>();
  mWorkspace->createInstallation();
  mWorkspace->setUserKey( QStringLiteral( "Arbeitsplatz7" ) );
  mMessages = std::make_unique<MessageRecorder>();
  setCanvasCrs( QStringLiteral( "EPSG:25832" ) );
}

void TestZoomSets::cleanup()
{
  PluginWindows::deleteAll();
  QgsProject::instance()->clear();
  mMessages.reset();
  mWorkspace.reset();
}

void TestZoomSets::setCanvasCrs( const QString &authid )
{
  mIface->mapCanvas()->setDestinationCrs( authid.isEmpty() ? QgsCoordinateReferenceSystem() : QgsCoordinateReferenceSystem( authid ) );
}

QString TestZoomSets::writeZoomFile( const QString &name, const QByteArray &content )
{
  const QString path = mWorkspace->path( QStringLiteral( "zoom/" ) + name );
  QFile file( path );
  if ( file.open( QIODevice::WriteOnly ) )
    file.write( content );
  return path;
}

std::unique_ptr<KV4QGisGui> TestZoomSets::dockWithZoomSets( const QMap<QString, QString> &zooms )
{
  QString text = QStringLiteral( "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<configuration>\n<user name=\"arbeitsplatz7\">\n<zooms>\n" );
  for ( auto it = zooms.constBegin(); it != zooms.constEnd(); ++it )
    text += QStringLiteral( "<zoom name=\"%1\" path=\"%2\"/>\n" ).arg( it.key().toHtmlEscaped(), it.value().toHtmlEscaped() );
  text += QStringLiteral( "</zooms>\n</user>\n<groups><group name=\"leser\"><user>%1</user></group></groups>\n</configuration>\n" )
          .arg( Platform::userName() );
  mWorkspace->writeConfig( text.toUtf8() );
  return std::make_unique<KV4QGisGui>( nullptr, Qt::WindowFlags() );
}

QList<ZoomMappeGUI *> TestZoomSets::listDocks() const
{
  return mIface->testMainWindow()->findChildren<ZoomMappeGUI *>();
}

// The epsg column is 0 when the attribute is absent or not a number. Records are compared as
// formatted text, and skipped counts records that were found but whose corners could not be read.
void TestZoomSets::readerOnBytes_data()
{
  QTest::addColumn<QByteArray>( "content" );
  QTest::addColumn<bool>( "wellFormed" );
  QTest::addColumn<int>( "epsg" );
  QTest::addColumn<QStringList>( "records" );
  QTest::addColumn<int>( "skipped" );

  QTest::newRow( "one record" ) << zoomFile( record( "Altstadt", "480000", "5600000", "482000", "5603000" ) ) << true << 25832
                                << QStringList { "Altstadt 480000,5600000 : 482000,5603000" } << 0;
  // The nested Record inside Gruppe is still found, in document order after Nordstadt.
  QTest::newRow( "several, in document order at any depth" )
      << zoomFile( record( "Nordstadt", "1", "2", "3", "4" ) + "<Gruppe>" + record( "Altstadt", "5.5", "6", "7", "8.25" ) + "</Gruppe>" )
      << true << 25832 << QStringList { "Nordstadt 1,2 : 3,4", "Altstadt 5.5,6 : 7,8.25" } << 0;
  // The name is all text inside the record, including text of child elements, trimmed at both
  // ends: "   Am <b>Markt</b>\n " becomes "Am Markt".
  QTest::newRow( "names trimmed, all text of the record" )
      << zoomFile( "<Record>\n   Am <b>Markt</b>\n <LowerLeft Xmin=\"1\" Ymin=\"2\"/><UpperRight Xmax=\"3\" Ymax=\"4\"/>\t</Record>" )
      << true << 25832 << QStringList { "Am Markt 1,2 : 3,4" } << 0;
  // Six records are skipped: the comma decimal, the missing UpperRight, the missing Ymin, "abc",
  // "inf" and "nan". Exponent notation is accepted, so "-1e3" reads as -1000.
  QTest::newRow( "records whose corners cannot be read are skipped" )
      << zoomFile( record( "Komma", "1,5", "2", "3", "4" ) + record( "gut", "1", "2", "3", "4" )
                   + "<Record>ohne Ecke<LowerLeft Xmin=\"1\" Ymin=\"2\"/></Record>"
                   + "<Record>ohne Wert<LowerLeft Xmin=\"1\"/><UpperRight Xmax=\"3\" Ymax=\"4\"/></Record>"
                   + record( "Text", "abc", "2", "3", "4" ) + record( "unendlich", "1", "2", "inf", "4" ) + record( "nan", "nan", "2", "3", "4" )
                   + record( "auch gut", "-1e3", "2", "3", "4" ) )
      << true << 25832 << QStringList { "gut 1,2 : 3,4", "auch gut -1000,2 : 3,4" } << 6;
  // Element names are case-sensitive. The lowercase record is ignored and not counted, while the
  // Record with lowercase corners is found but skipped, giving 1.
  QTest::newRow( "element names exactly" )
      << zoomFile( "<record>klein<LowerLeft Xmin=\"1\" Ymin=\"2\"/><UpperRight Xmax=\"3\" Ymax=\"4\"/></record>"
                   "<Record>Ecken klein<lowerleft Xmin=\"1\" Ymin=\"2\"/><upperright Xmax=\"3\" Ymax=\"4\"/></Record>" )
      << true << 25832 << QStringList() << 1;
  // Without an EPSG attribute, epsg reads 0 and the records are still read.
  QTest::newRow( "no EPSG" ) << QByteArray( "<Zoommappe>" + record( "A", "1", "2", "3", "4" ) + "</Zoommappe>" ) << true << 0
                             << QStringList { "A 1,2 : 3,4" } << 0;
  QTest::newRow( "EPSG not a number" ) << zoomFile( record( "A", "1", "2", "3", "4" ), "EPSG:25832" ) << true << 0
                                       << QStringList { "A 1,2 : 3,4" } << 0;
  QTest::newRow( "no records" ) << zoomFile( QByteArray() ) << true << 25832 << QStringList() << 0;
  // With the root left unclosed, read fails and no record is kept, even though the Record itself
  // is complete.
  QTest::newRow( "not well-formed" ) << QByteArray( "<Zoommappe EPSG=\"25832\">" + record( "A", "1", "2", "3", "4" ) ) << false << 0
                                     << QStringList() << 0;
  QTest::newRow( "empty" ) << QByteArray() << false << 0 << QStringList() << 0;
}

void TestZoomSets::readerOnBytes()
{
  QFETCH( QByteArray, content );
  QFETCH( bool, wellFormed );
  QFETCH( int, epsg );
  QFETCH( QStringList, records );
  QFETCH( int, skipped );

  ZoomFileReader reader;
  // errorString is empty exactly when read succeeds; the next line checks that pairing.
  QCOMPARE( reader.read( content ), wellFormed );
  QCOMPARE( reader.errorString().isEmpty(), wellFormed );
  QCOMPARE( reader.epsg(), epsg );
  QStringList read;
  for ( const ZoomFileReader::Record &entry : reader.records() )
  {
    const QgsRectangle &e = entry.extent;
    // Twelve significant digits in 'g' format print 5600000 without an exponent and 8.25 exactly,
    // so the strings in the data rows match.
    read << QStringLiteral( "%1 %2,%3 : %4,%5" ).arg( entry.name ).arg( e.xMinimum(), 0, 'g', 12 ).arg( e.yMinimum(), 0, 'g', 12 )
         .arg( e.xMaximum(), 0, 'g', 12 ).arg( e.yMaximum(), 0, 'g', 12 );
  }
  QCOMPARE( read, records );
  QCOMPARE( reader.skippedRecords(), skipped );
}

void TestZoomSets::extentsInTheCanvasCrs_data()
{
  QTest::addColumn<QByteArray>( "content" );
  QTest::addColumn<QString>( "canvasCrs" );
  QTest::addColumn<Extents>( "expected" );
  QTest::addColumn<double>( "tolerance" );

  const QByteArray altstadt = record( "Altstadt", "480000", "5600000", "482000", "5603000" );
  QTest::newRow( "canvas in the file's CRS" ) << zoomFile( altstadt ) << "EPSG:25832" << Extents { { "Altstadt", sAltstadt } } << 1e-6;
  QTest::newRow( "canvas in another CRS" ) << zoomFile( altstadt ) << "EPSG:4326" << Extents { { "Altstadt", sAltstadtWgs84 } } << 1e-3;
  // With no canvas CRS, extents stay in the file's coordinates.
  QTest::newRow( "canvas without CRS" ) << zoomFile( altstadt ) << "" << Extents { { "Altstadt", sAltstadt } } << 1e-6;
  // A file without an EPSG gives no source CRS, so nothing is transformed even though the canvas
  // is in EPSG:4326.
  QTest::newRow( "file without CRS" ) << zoomFile( altstadt, "" ) << "EPSG:4326" << Extents { { "Altstadt", sAltstadt } } << 1e-6;
  // The second Zentrum (10,10 to 20,20) replaces the first. The map is ordered by name, so
  // Altstadt precedes Zentrum whatever the file order.
  QTest::newRow( "a repeated name keeps the later extent, names by name" )
      << zoomFile( record( "Zentrum", "1", "1", "2", "2" ) + altstadt + record( "Zentrum", "10", "10", "20", "20" ) )
      << "EPSG:25832" << Extents { { "Altstadt", sAltstadt }, { "Zentrum", QgsRectangle( 10, 10, 20, 20 ) } } << 1e-6;
  // The unreadable record is dropped silently, the message count stays 0, and Altstadt is still
  // transformed.
  QTest::newRow( "a bad record costs only itself" )
      << zoomFile( record( "kaputt", "x", "1", "2", "2" ) + altstadt ) << "EPSG:4326" << Extents { { "Altstadt", sAltstadtWgs84 } } << 1e-3;
}

void TestZoomSets::extentsInTheCanvasCrs()
{
  QFETCH( QByteArray, content );
  QFETCH( QString, canvasCrs );
  QFETCH( Extents, expected );
  QFETCH( double, tolerance );

  // Adding the first layer to the project may change the canvas CRS, so the CRS is set both before
  // and after it.
  setCanvasCrs( canvasCrs );
  // An active layer in another CRS must not matter: the canvas decides.
  QgsVectorLayer *layer = new QgsVectorLayer( QStringLiteral( "Point?crs=EPSG:3857" ), QStringLiteral( "p" ), QStringLiteral( "memory" ) );
  QgsProject::instance()->addMapLayer( layer );
  mIface->setActiveLayer( layer );
  setCanvasCrs( canvasCrs );

  const QString path = writeZoomFile( QStringLiteral( "z.xml" ), content );
  ZoomMappe zoomSet( QStringLiteral( "Test" ), path );
  QVERIFY( zoomSet.loaded );
  compareExtents( zoomSet.extents, expected, tolerance );
  // targetCrs follows the canvas. For the canvas without CRS, an empty authid matches the empty
  // data value.
  QCOMPARE( zoomSet.targetCrs.authid(), canvasCrs );
  QCOMPARE( mMessages->count(), 0 );
}

void TestZoomSets::unreadableFilesAreReported_data()
{
  QTest::addColumn<QByteArray>( "content" );
  QTest::addColumn<bool>( "exists" );

  QTest::newRow( "missing" ) << QByteArray() << false;
  QTest::newRow( "not well-formed" ) << QByteArray( "<Zoommappe EPSG=\"25832\"><Record>" ) << true;
}

void TestZoomSets::unreadableFilesAreReported()
{
  QFETCH( QByteArray, content );
  QFETCH( bool, exists );

  // For the "missing" row nothing is written, so the path points to a file that does not exist.
  const QString path = exists ? writeZoomFile( QStringLiteral( "kaputt.xml" ), content ) : mWorkspace->path( QStringLiteral( "zoom/fehlt.xml" ) );
  std::unique_ptr<KV4QGisGui> dock = dockWithZoomSets( { { QStringLiteral( "Kaputt" ), path } } );
  const QgsRectangle before = mIface->mapCanvas()->extent();
  dock->btnShowZoom->click();

  QCOMPARE( mMessages->count(), 1 );
  QCOMPARE( mMessages->last().title, QStringLiteral( "Kartavia" ) );
  if ( exists )
    QVERIFY2( mMessages->last().text.startsWith( ZoomMappe::unreadableFileMessage( path, QString() ) ), qPrintable( mMessages->last().text ) );
  else
    QCOMPARE( mMessages->last().text, ZoomMappe::missingFileMessage( path ) );
  // A failed load must neither move the canvas nor open a list dock.
  QCOMPARE( mIface->mapCanvas()->extent(), before );
  QVERIFY( listDocks().isEmpty() );
}

void TestZoomSets::oneExtentZoomsAtOnce()
{
  const QString path = writeZoomFile( QStringLiteral( "altstadt.xml" ), zoomFile( record( "Altstadt", "480000", "5600000", "482000", "5603000" ) ) );
  std::unique_ptr<KV4QGisGui> dock = dockWithZoomSets( { { QStringLiteral( "Altstadt" ), path } } );
  QCOMPARE( dock->cboZooms->currentText(), QStringLiteral( "Altstadt" ) );

  // The canvas switches to lon/lat after the dock exists. The click must still land on the
  // transformed extent, which canvasShows checks because of the aspect ratio.
  setCanvasCrs( QStringLiteral( "EPSG:4326" ) );
  dock->btnShowZoom->click();
  QVERIFY2( canvasShows( mIface->mapCanvas(), sAltstadtWgs84, 1e-3 ), qPrintable( rectText( mIface->mapCanvas()->extent() ) ) );
  QVERIFY( listDocks().isEmpty() );
  QCOMPARE( mMessages->count(), 0 );
}

void TestZoomSets::severalExtentsOpenTheListDock()
{
  const QString path = writeZoomFile( QStringLiteral( "stadtteile.xml" ),
                                      zoomFile( record( "Nordstadt", "1", "2", "3", "4" ) + record( "Altstadt", "480000", "5600000", "482000", "5603000" ) ) );
  std::unique_ptr<KV4QGisGui> dock = dockWithZoomSets( { { QStringLiteral( "Stadtteile" ), path } } );
  const QgsRectangle before = mIface->mapCanvas()->extent();
  dock->btnShowZoom->click();

  // Two extents open a list dock instead of zooming: one dock, parented to the main window, docked
  // on the right and shown.
  const QList<ZoomMappeGUI *> docks = listDocks();
  QCOMPARE( docks.size(), 1 );
  ZoomMappeGUI *list = docks.first();
  QCOMPARE( list->parent(), mIface->mainWindow() );
  QCOMPARE( mIface->testMainWindow()->dockWidgetArea( list ), Qt::RightDockWidgetArea );
  QVERIFY( !list->isHidden() );
  QCOMPARE( list->windowTitle(), QStringLiteral( "Betrachtungsraum'Stadtteile' anzeigen" ) );
  QCOMPARE( list->lvExtends->count(), 2 );
  // Items come in name order, so Altstadt is first although the file lists Nordstadt first.
  QCOMPARE( list->lvExtends->item( 0 )->text(), QStringLiteral( "Altstadt" ) );
  QCOMPARE( list->lvExtends->item( 1 )->text(), QStringLiteral( "Nordstadt" ) );
  // Each item carries its extent in Qt::UserRole. With the canvas in EPSG:25832 this is the file's
  // rectangle unchanged.
  QCOMPARE( list->lvExtends->item( 0 )->data( Qt::UserRole ).value<QgsRectangle>(), sAltstadt );
  // Opening the list leaves the canvas where it was.
  QCOMPARE( mIface->mapCanvas()->extent(), before );

  // Every press opens a new list; the first stays.
  dock->btnShowZoom->click();
  QCOMPARE( listDocks().size(), 2 );
  QVERIFY( listDocks().contains( list ) );
  QCOMPARE( mMessages->count(), 0 );
}

void TestZoomSets::listDockForm()
{
  // The list is built on the stack with no parent and no extents, only to check the fixed form
  // properties.
  ZoomMappeGUI list( nullptr, Qt::WindowFlags(), QStringLiteral( "Leer" ), Extents() );
  QCOMPARE( list.objectName(), QStringLiteral( "dwZoomMappe" ) );
  QCOMPARE( list.minimumSize(), QSize( 216, 265 ) );
  QCOMPARE( list.label->text(), QStringLiteral( "Suchbegriff eingeben: *" ) );
  QCOMPARE( list.label_2->text(), QStringLiteral( "* Groß-/Kleinschreibung beachten" ) );
  QCOMPARE( list.tbSuche->maximumHeight(), 25 );
  QCOMPARE( list.pbAnzeigen->text(), QStringLiteral( "Anzeigen" ) );
  QCOMPARE( list.pbSchliessen->text(), QStringLiteral( "Schliessen" ) );
  QCOMPARE( list.features(), QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable );
  QCOMPARE( list.allowedAreas(), Qt::AllDockWidgetAreas );
  QCOMPARE( list.windowTitle(), QStringLiteral( "Betrachtungsraum'Leer' anzeigen" ) );
  // Needed so that closing the dock frees it, as listDockIsDeletedOnCloseAndAtUnload relies on.
  QVERIFY( list.testAttribute( Qt::WA_DeleteOnClose ) );
}

void TestZoomSets::listDockFiltersAndZooms()
{
  // nord and klein belong to names differing only in case, so a case-insensitive filter would show
  // up here.
  const QgsRectangle nord( 480000, 5610000, 481000, 5611000 );
  const QgsRectangle klein( 490000, 5620000, 491000, 5621000 );
  ZoomMappeGUI *list = new ZoomMappeGUI( mIface->mainWindow(), Qt::WindowFlags(), QStringLiteral( "Stadtteile" ),
                                         Extents { { "Altstadt", sAltstadt }, { "Nordstadt", nord }, { "nordstadt", klein } },
                                         QgsCoordinateReferenceSystem( QStringLiteral( "EPSG:25832" ) ) );
  QCOMPARE( list->lvExtends->count(), 3 );

  // The filter is case-sensitive. "Nord" keeps only Nordstadt, "stadt" matches all three, and
  // clearing the text restores all three.
  list->tbSuche->setPlainText( QStringLiteral( "Nord" ) );
  QCOMPARE( list->lvExtends->count(), 1 );
  QCOMPARE( list->lvExtends->item( 0 )->text(), QStringLiteral( "Nordstadt" ) );
  list->tbSuche->setPlainText( QStringLiteral( "stadt" ) );
  QCOMPARE( list->lvExtends->count(), 3 );
  list->tbSuche->clear();
  QCOMPARE( list->lvExtends->count(), 3 );

  // "Anzeigen" with nothing selected does nothing.
  const QgsRectangle before = mIface->mapCanvas()->extent();
  list->pbAnzeigen->click();
  QCOMPARE( mIface->mapCanvas()->extent(), before );

  // The signal is emitted directly instead of simulating a mouse. In name order, "Nordstadt" sorts
  // before "nordstadt", so item 1 is nord.
  emit list->lvExtends->itemDoubleClicked( list->lvExtends->item( 1 ) );
  QVERIFY2( canvasShows( mIface->mapCanvas(), nord, 1.0 ), qPrintable( rectText( mIface->mapCanvas()->extent() ) ) );

  // Selecting Altstadt, the first item, makes "Anzeigen" zoom to it. The 1.0 tolerance is in
  // metres.
  list->lvExtends->item( 0 )->setSelected( true );
  list->pbAnzeigen->click();
  QVERIFY2( canvasShows( mIface->mapCanvas(), sAltstadt, 1.0 ), qPrintable( rectText( mIface->mapCanvas()->extent() ) ) );
}

void TestZoomSets::listDockFollowsTheCanvasCrs()
{
  // The list is told its extents are in EPSG:25832.
  ZoomMappeGUI *list = new ZoomMappeGUI( mIface->mainWindow(), Qt::WindowFlags(), QStringLiteral( "Stadtteile" ),
                                         Extents { { "Altstadt", sAltstadt }, { "Nordstadt", QgsRectangle( 1, 2, 3, 4 ) } },
                                         QgsCoordinateReferenceSystem( QStringLiteral( "EPSG:25832" ) ) );
  // The project takes another CRS after the list was made, as with the first layer of an empty project.
  setCanvasCrs( QStringLiteral( "EPSG:4326" ) );
  // The extent is transformed into the canvas CRS at zoom time, not when the list was made;
  // otherwise the canvas would land on metre values in a degree system.
  list->ZoomTo( list->lvExtends->item( 0 ) );
  QVERIFY2( canvasShows( mIface->mapCanvas(), sAltstadtWgs84, 1e-3 ), qPrintable( rectText( mIface->mapCanvas()->extent() ) ) );
}

void TestZoomSets::listDockIsDeletedOnCloseAndAtUnload()
{
  // QPointer turns null once the dock is deleted, which lets the test watch both deletions.
  QPointer<ZoomMappeGUI> closed = new ZoomMappeGUI( mIface->mainWindow(), Qt::WindowFlags(), QStringLiteral( "A" ), Extents() );
  QPointer<ZoomMappeGUI> open = new ZoomMappeGUI( mIface->mainWindow(), Qt::WindowFlags(), QStringLiteral( "B" ), Extents() );
  closed->pbSchliessen->click();
  // With WA_DeleteOnClose, closing defers the deletion, so QTRY_VERIFY processes events until the
  // pointer clears.
  QTRY_VERIFY( !closed );
  QVERIFY( open );
  // Only the still-open dock is counted; the closed one has left the tracked windows.
  QCOMPARE( PluginWindows::count(), 1 );

  // deleteAll removes the dock at once, so no waiting is needed before checking the pointer.
  PluginWindows::deleteAll();
  QVERIFY( !open );
  QVERIFY( listDocks().isEmpty() );
}

KV_QGIS_TEST_MAIN( TestZoomSets )
#include "TestZoomSets.moc"
