/*
 * Drives the address-search dock as a user would: widgets are found by object name, fields are
 * typed, tabs and combos switched and buttons clicked, against the fixture database or a local
 * KVIMS reply server. init gives each test a fresh workspace, message recorder and QGIS interface,
 * and makeDock writes the configuration before building the dock, because the dock reads its
 * settings while it is constructed. Messages the dock would show in boxes are captured by the
 * recorder and compared by kind, title and text. The fixture database is made by the first test
 * that needs it and kept for the later ones.
 */
#include "AddressResultButton.h"
#include "AddressTestDatabase.h"
#include "CanvasSize.h"
#include "KvimsStubServer.h"
#include "MessageRecorder.h"
#include "QgisTestApp.h"
#include "TestQgisInterface.h"
#include "TestWorkspace.h"
#include "QuickSearch.h"
#include "ortelkitGui.h"

#include "qgscoordinatetransform.h"
#include "qgsdistancearea.h"
#include "qgsmapcanvas.h"
#include "qgsmaprenderersequentialjob.h"
#include "qgsproject.h"
#include "qgsvectorlayer.h"

#include <QClipboard>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QSqlDatabase>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBox>
#include <QtTest>

#include <optional>

//! The address-search dock: settings page, cascade, quick search and service, as the user drives them.
class TestAddressDock : public QObject
{
    Q_OBJECT

  private slots:
    void init();
    void cleanup();
    void formObjectNames();
    void settingsDefaults();
    void settingsFromConfiguration_data();
    void settingsFromConfiguration();
    void connectionTest();
    void cascade();
    void cascadeLeavesNoConnectionOpen();
    void keysLoadPlacesByPostcode_data();
    void keysLoadPlacesByPostcode();
    void zoomToPlace();
    void houseNumberShownAndCopied();
    void houseNumberInTheDatabaseSrid();
    void quickSearchPages();
    void resultButtonMeasuresAsCommandLink_data();
    void resultButtonMeasuresAsCommandLink();
    void quickSearchFailures();
    void threeAddressesOneFeature();
    void showFailureReported();
    void twoDocksShareTheConnection();
    void passwordNeverLogged();
    void serviceConnectionTest_data();
    void serviceConnectionTest();
    void serviceCascade();
    void serviceQuickSearch();
    void addressLandsInEveryMap_data();
    void addressLandsInEveryMap();
    void unusableAddressKeepsTheMarker_data();
    void unusableAddressKeepsTheMarker();
    void serviceOnlyLatestReplyCounts();
    void serviceTruncatedReply();
    void serviceQuickSearchCapped();

  private:
    // Builds a dock after writing a configuration whose user element holds adressen, e.g. an
    // adressen element with server settings.
    std::unique_ptr<ortelkitGui> makeDock( const QByteArray &adressen = QByteArray() );
    void typeDatabaseSettings( ortelkitGui &dock, const AddressDbSettings &settings );
    //! Types \a text into the quick search and starts it.
    void quickSearch( ortelkitGui &dock, const QString &text );
    // Looks a widget up by object name; a missing one logs its name and gives nullptr.
    template<typename T> T *child( ortelkitGui &dock, const char *name )
    {
      T *widget = dock.findChild<T *>( QString::fromLatin1( name ) );
      if ( !widget )
        qWarning() << "Widget fehlt:" << name;
      return widget;
    }
    // Item texts in list order, so whole combo contents compare in one QCOMPARE.
    QStringList comboTexts( QComboBox *combo );
    // The result list lives on the stacked widget's current page; a new search may replace that
    // page.
    QWidget *resultPage( ortelkitGui &dock );
    QList<QCommandLinkButton *> resultButtons( ortelkitGui &dock );
    // Makes the fixture database on first use and says whether it is usable.
    bool requireDatabase();

    // The first three members are made per test in init and destroyed in cleanup.
    std::unique_ptr<TestWorkspace> mWorkspace;
    std::unique_ptr<MessageRecorder> mMessages;
    std::unique_ptr<TestQgisInterface> mIface;
    // Made lazily by requireDatabase and kept across tests, unlike the members above.
    std::unique_ptr<AddressTestDatabase> mDatabase;
};

void TestAddressDock::init()
{
  mWorkspace = std::make_unique<TestWorkspace>();
  // The installation and the user key come before any dock; the key matches the user element that
  // makeDock writes.
  mWorkspace->createInstallation();
  mWorkspace->setUserKey( QStringLiteral( "adresstest" ) );
  mMessages = std::make_unique<MessageRecorder>();
  mIface = std::make_unique<TestQgisInterface>();
}

void TestAddressDock::cleanup()
{
  // Layers are removed while the interface that shows them still exists; the rest go in reverse
  // order of creation.
  QgsProject::instance()->removeAllMapLayers();
  mIface.reset();
  mMessages.reset();
  mWorkspace.reset();
}

std::unique_ptr<ortelkitGui> TestAddressDock::makeDock( const QByteArray &adressen )
{
  // The user name equals the key set in init, and the only group lists another user, so the test
  // user is in no group.
  QByteArray config = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<configuration>\n<user name=\"adresstest\">\n";
  config += adressen;
  config += "</user>\n<groups><group name=\"kvadmin\"><user name=\"niemand\"/></group></groups>\n</configuration>\n";
  mWorkspace->writeConfig( config );
  // The configuration file is written before construction because the dock reads it then.
  auto dock = std::make_unique<ortelkitGui>( mIface->mainWindow(), Qt::WindowFlags() );
  dock->iface = mIface.get();
  // Messages raised while building the dock are dropped, so each count starts at zero.
  mMessages->clear();
  return dock;
}

void TestAddressDock::typeDatabaseSettings( ortelkitGui &dock, const AddressDbSettings &settings )
{
  child<QLineEdit>( dock, "tbServer" )->setText( settings.host );
  child<QLineEdit>( dock, "tbPort" )->setText( settings.port );
  child<QLineEdit>( dock, "tbDatenbank" )->setText( settings.database );
  child<QLineEdit>( dock, "tbBenutzer" )->setText( settings.user );
  child<QLineEdit>( dock, "tbPasswort" )->setText( settings.password );
}

void TestAddressDock::quickSearch( ortelkitGui &dock, const QString &text )
{
  child<QLineEdit>( dock, "tbSuche" )->setText( text );
  child<QPushButton>( dock, "btnSuche" )->click();
}

QStringList TestAddressDock::comboTexts( QComboBox *combo )
{
  QStringList texts;
  for ( int i = 0; i < combo->count(); ++i )
    texts << combo->itemText( i );
  return texts;
}

QWidget *TestAddressDock::resultPage( ortelkitGui &dock )
{
  return child<QStackedWidget>( dock, "verticalStackedWidget" )->currentWidget();
}

QList<QCommandLinkButton *> TestAddressDock::resultButtons( ortelkitGui &dock )
{
  QWidget *page = resultPage( dock );
  // No page counts as no buttons.
  return page ? page->findChildren<QCommandLinkButton *>() : QList<QCommandLinkButton *>();
}

bool TestAddressDock::requireDatabase()
{
  // A failed creation stays stored, so every later test reports the same error text.
  if ( !mDatabase )
    mDatabase = std::make_unique<AddressTestDatabase>();
  return mDatabase->isValid();
}

// Runs the cluster check, then fails with the fixture's error text if the fixture could not be
// built.
#define REQUIRE_FIXTURE() \
  REQUIRE_PG_TEST_DATABASE(); \
  QVERIFY2( requireDatabase(), qPrintable( mDatabase->errorText() ) )

void TestAddressDock::formObjectNames()
{
  auto dock = makeDock();
  QCOMPARE( dock->objectName(), QStringLiteral( "ortelkitGuiBase" ) );
  QCOMPARE( dock->windowTitle(), QStringLiteral( "Adresssuche" ) );
  // The object names the dock must keep, since every test here finds its widgets by them.
  const char *names[] = { "dockWidgetContents", "toolBoxAdresssuche", "toolBoxEinstellungenPage1", "verticalWidget_3",
                          "rbLokal", "tbServer", "tbPort", "tbDatenbank", "tbBenutzer", "tbPasswort", "rbKVIMS",
                          "tbKVIMSService", "btnTestConnection", "page", "widget_4", "tcSuche_2", "tpSchnellsuche_2",
                          "tbSuche", "btnSuche", "scrollAreaErgebnisse", "scrollAreaWidgetContents",
                          "verticalStackedWidget", "verticalStackedWidgetPage1", "tpSuche_2", "widget_2", "cbOrt_2",
                          "btnSucheOrt_2", "widget_3", "cbStrasse_2", "btnSucheStrasse_2", "widget", "cbHausnr",
                          "btnSucheHausnr", "label_9", "label_10", "label_11" };
  for ( const char *name : names )
    QVERIFY2( dock->findChild<QWidget *>( QString::fromLatin1( name ) ), name );
  QCOMPARE( child<QToolBox>( *dock, "toolBoxAdresssuche" )->itemText( 0 ), QStringLiteral( "Einstellungen" ) );
  QCOMPARE( child<QToolBox>( *dock, "toolBoxAdresssuche" )->itemText( 1 ), QStringLiteral( "Suche" ) );
  QCOMPARE( child<QTabWidget>( *dock, "tcSuche_2" )->tabText( 1 ), QStringLiteral( "erweiterte Suche" ) );
  QCOMPARE( child<QLabel>( *dock, "label_10" )->text(), QStringLiteral( "Straße:" ) );
  QCOMPARE( child<QLineEdit>( *dock, "tbPasswort" )->echoMode(), QLineEdit::Password );
  QCOMPARE( child<QPushButton>( *dock, "btnTestConnection" )->text(), QStringLiteral( "Verbindung testen" ) );
}

void TestAddressDock::settingsDefaults()
{
  auto dock = makeDock();
  QCOMPARE( child<QLineEdit>( *dock, "tbServer" )->text(), QStringLiteral( "127.0.0.1" ) );
  QCOMPARE( child<QLineEdit>( *dock, "tbPort" )->text(), QStringLiteral( "5432" ) );
  QCOMPARE( child<QLineEdit>( *dock, "tbBenutzer" )->text(), QStringLiteral( "postgres" ) );
  QVERIFY( child<QLineEdit>( *dock, "tbDatenbank" )->text().isEmpty() );
  QVERIFY( child<QLineEdit>( *dock, "tbPasswort" )->text().isEmpty() );
  QVERIFY( child<QLineEdit>( *dock, "tbKVIMSService" )->text().isEmpty() );
  QVERIFY( child<QRadioButton>( *dock, "rbLokal" )->isChecked() );
  // No result page, or a page without buttons, both count as an empty result list.
  QVERIFY( !resultPage( *dock ) || resultButtons( *dock ).isEmpty() );
}

void TestAddressDock::settingsFromConfiguration_data()
{
  QTest::addColumn<QByteArray>( "element" );
  QTest::addColumn<bool>( "kvims" );
  // Element name and value are compared without case, and only "true" in any case turns the
  // service on; e.g. "ja" does not.
  QTest::newRow( "upper-case value" ) << QByteArray( "<useKvims>TRUE</useKvims>" ) << true;
  QTest::newRow( "upper-case name" ) << QByteArray( "<USEKVIMS>True</USEKVIMS>" ) << true;
  QTest::newRow( "false" ) << QByteArray( "<useKvims>false</useKvims>" ) << false;
  QTest::newRow( "other text" ) << QByteArray( "<useKvims>ja</useKvims>" ) << false;
}

void TestAddressDock::settingsFromConfiguration()
{
  QFETCH( QByteArray, element );
  // Each setting element spells its name differently, e.g. Server and PORT, which checks that the
  // lookup ignores case.
  auto dock = makeDock( "<adressen><Server>db.example</Server><PORT>6543</PORT><database>adressen</database>"
                        "<user>leser</user><password>geheim</password><service>http://kvims/cgi-bin/a.exe</service>"
                        + element + "</adressen>" );
  QCOMPARE( child<QLineEdit>( *dock, "tbServer" )->text(), QStringLiteral( "db.example" ) );
  QCOMPARE( child<QLineEdit>( *dock, "tbPort" )->text(), QStringLiteral( "6543" ) );
  QCOMPARE( child<QLineEdit>( *dock, "tbDatenbank" )->text(), QStringLiteral( "adressen" ) );
  QCOMPARE( child<QLineEdit>( *dock, "tbBenutzer" )->text(), QStringLiteral( "leser" ) );
  QCOMPARE( child<QLineEdit>( *dock, "tbPasswort" )->text(), QStringLiteral( "geheim" ) );
  QCOMPARE( child<QLineEdit>( *dock, "tbKVIMSService" )->text(), QStringLiteral( "http://kvims/cgi-bin/a.exe" ) );
  QTEST( child<QRadioButton>( *dock, "rbKVIMS" )->isChecked(), "kvims" );
}

void TestAddressDock::connectionTest()
{
  REQUIRE_FIXTURE();
  auto dock = makeDock();
  AddressDbSettings settings = mDatabase->settings();
  typeDatabaseSettings( *dock, settings );
  child<QPushButton>( *dock, "btnTestConnection" )->click();
  // A successful test shows one information box and switches to the search page's first tab.
  QCOMPARE( mMessages->count(), 1 );
  QCOMPARE( mMessages->last().kind, UserMessage::Information );
  QCOMPARE( mMessages->last().title, QStringLiteral( "Adresssuche" ) );
  QCOMPARE( mMessages->last().text, QStringLiteral( "Verbindung erfolgreich!" ) );
  QCOMPARE( child<QToolBox>( *dock, "toolBoxAdresssuche" )->currentIndex(), 1 );
  QCOMPARE( child<QTabWidget>( *dock, "tcSuche_2" )->currentIndex(), 0 );

  // Without a new test the connection of the same name is reused, whatever the server says.
  child<QLineEdit>( *dock, "tbServer" )->setText( QStringLiteral( "192.0.2.1" ) );
  // connectDatabase(false) reuses the named connection, so the unreachable host is not noticed.
  QVERIFY( dock->connectDatabase( false ) );

  // The test builds the connection afresh from what is typed now.
  child<QLineEdit>( *dock, "tbServer" )->setText( settings.host );
  child<QLineEdit>( *dock, "tbPasswort" )->setText( QStringLiteral( "falsch" ) );
  // Clicking the test button drops the named connection and opens it afresh from the typed values,
  // so the wrong password now fails.
  child<QPushButton>( *dock, "btnTestConnection" )->click();
  QCOMPARE( mMessages->last().text, QStringLiteral( "Verbindungsfehler!" ) );

  child<QLineEdit>( *dock, "tbPasswort" )->setText( settings.password );
  child<QPushButton>( *dock, "btnTestConnection" )->click();
  QCOMPARE( mMessages->last().text, QStringLiteral( "Verbindung erfolgreich!" ) );
}

void TestAddressDock::cascade()
{
  REQUIRE_FIXTURE();
  auto dock = makeDock();
  typeDatabaseSettings( *dock, mDatabase->settings() );
  QTabWidget *tabs = child<QTabWidget>( *dock, "tcSuche_2" );
  // Showing the second tab loads the places; the first place loads its streets, and the first
  // street its house numbers.
  tabs->setCurrentIndex( 1 );

  QCOMPARE( comboTexts( child<QComboBox>( *dock, "cbOrt_2" ) ), QStringList( { "Adorf", "Bstadt", "Cdorf" } ) );
  QCOMPARE( comboTexts( child<QComboBox>( *dock, "cbStrasse_2" ) ),
            QStringList( { "Amselweg", QStringLiteral( "Hauptstraße" ) } ) );
  // Amselweg's two house numbers with coordinates; the one without x is left out.
  QCOMPARE( comboTexts( child<QComboBox>( *dock, "cbHausnr" ) ), QStringList( { "1", "2" } ) );

  // Choosing another place loads its streets and their first street's house numbers.
  child<QComboBox>( *dock, "cbOrt_2" )->setCurrentIndex( 1 );
  QCOMPARE( comboTexts( child<QComboBox>( *dock, "cbStrasse_2" ) ), QStringList( { QStringLiteral( "Bahnhofstraße" ) } ) );
  // The list stays empty for Bstadt's only street.
  QVERIFY( comboTexts( child<QComboBox>( *dock, "cbHausnr" ) ).isEmpty() );

  // Every change to the tab reloads the list.
  tabs->setCurrentIndex( 0 );
  tabs->setCurrentIndex( 1 );
  QCOMPARE( child<QComboBox>( *dock, "cbOrt_2" )->count(), 3 );
  // None of these loads raised a message.
  QCOMPARE( mMessages->count(), 0 );
}

void TestAddressDock::cascadeLeavesNoConnectionOpen()
{
  // The lists loaded by a first item share the connection of the load
  // above them; the outermost load closes it.
  REQUIRE_FIXTURE();
  auto dock = makeDock();
  typeDatabaseSettings( *dock, mDatabase->settings() );
  child<QTabWidget>( *dock, "tcSuche_2" )->setCurrentIndex( 1 );
  QCOMPARE( child<QComboBox>( *dock, "cbHausnr" )->count(), 2 );
  // Asked without opening it, the named connection must be closed after the load.
  QVERIFY( !QSqlDatabase::database( mDatabase->name(), false ).isOpen() );

  child<QComboBox>( *dock, "cbOrt_2" )->setCurrentIndex( 1 );
  QCOMPARE( child<QComboBox>( *dock, "cbStrasse_2" )->count(), 1 );
  QVERIFY( !QSqlDatabase::database( mDatabase->name(), false ).isOpen() );

  quickSearch( *dock, QStringLiteral( "adorf" ) );
  // "adorf" matches three addresses, as in the back-end test.
  QCOMPARE( resultButtons( *dock ).size(), 3 );
  QVERIFY( !QSqlDatabase::database( mDatabase->name(), false ).isOpen() );
  QCOMPARE( mMessages->count(), 0 );
}

void TestAddressDock::keysLoadPlacesByPostcode_data()
{
  QTest::addColumn<int>( "key" );
  QTest::newRow( "digit" ) << int( Qt::Key_3 );
  QTest::newRow( "letter" ) << int( Qt::Key_B );
}

void TestAddressDock::keysLoadPlacesByPostcode()
{
  QFETCH( int, key );
  REQUIRE_FIXTURE();
  auto dock = makeDock();
  typeDatabaseSettings( *dock, mDatabase->settings() );
  child<QTabWidget>( *dock, "tcSuche_2" )->setCurrentIndex( 1 );
  QComboBox *orte = child<QComboBox>( *dock, "cbOrt_2" );
  QCOMPARE( orte->itemText( 0 ), QStringLiteral( "Adorf" ) );

  // A single digit or letter key switches the list to postcode texts sorted by postcode.
  QTest::keyClick( orte, static_cast<Qt::Key>( key ) );
  QCOMPARE( comboTexts( orte ), QStringList( { "01234, Cdorf", "12345, Adorf", "23456, Bstadt" } ) );
  orte->setCurrentIndex( 2 );
  // Further keys are consumed and change nothing.
  QTest::keyClick( orte, Qt::Key_B );
  QTest::keyClick( orte, Qt::Key_Down );
  // The key handler keeps the chosen index and swallows Down as well.
  QCOMPARE( orte->currentIndex(), 2 );
  QCOMPARE( orte->count(), 3 );
}

void TestAddressDock::zoomToPlace()
{
  REQUIRE_FIXTURE();
  auto dock = makeDock();
  typeDatabaseSettings( *dock, mDatabase->settings() );
  QgsMapCanvas *canvas = mIface->mapCanvas();
  QVERIFY( resizeHiddenCanvas( canvas ) );
  child<QTabWidget>( *dock, "tcSuche_2" )->setCurrentIndex( 1 );
  // The canvas system may change after the lists were loaded: the zoom uses the current one.
  const QgsCoordinateReferenceSystem mercator( QStringLiteral( "EPSG:3857" ) );
  // The canvas system changes after the lists were loaded, so the zoom must read the current one.
  canvas->setDestinationCrs( mercator );

  child<QCommandLinkButton>( *dock, "btnSucheOrt_2" )->click();
  const QgsCoordinateTransform transform( QgsCoordinateReferenceSystem( QStringLiteral( "EPSG:4647" ) ), mercator,
                                          QgsProject::instance()->transformContext() );
  // Adorf's box from the fixture, in EPSG 4647, transformed independently for comparison with the
  // canvas centre to within 1 cm.
  const QgsRectangle expected = transform.transformBoundingBox( QgsRectangle( 32500000, 5600000, 32501000, 5601000 ) );
  QVERIFY( qAbs( canvas->extent().center().x() - expected.center().x() ) < 0.01 );
  QVERIFY( qAbs( canvas->extent().center().y() - expected.center().y() ) < 0.01 );
  // The extent either holds the box or is at least as wide.
  QVERIFY( canvas->extent().contains( expected ) || canvas->extent().width() >= expected.width() - 0.01 );

  child<QCommandLinkButton>( *dock, "btnSucheStrasse_2" )->click();
  // Amselweg's box from the fixture, used the same way.
  const QgsRectangle street = transform.transformBoundingBox( QgsRectangle( 32500500, 5600500, 32500700, 5600600 ) );
  QVERIFY( qAbs( canvas->extent().center().x() - street.center().x() ) < 0.01 );
  QVERIFY( qAbs( canvas->extent().center().y() - street.center().y() ) < 0.01 );
}

void TestAddressDock::houseNumberShownAndCopied()
{
  REQUIRE_FIXTURE();
  auto dock = makeDock();
  typeDatabaseSettings( *dock, mDatabase->settings() );
  child<QTabWidget>( *dock, "tcSuche_2" )->setCurrentIndex( 1 );
  // Showing the chosen house number puts one point in a result layer and copies the number's key
  // to the clipboard.
  child<QCommandLinkButton>( *dock, "btnSucheHausnr" )->click();

  QVERIFY( dock->resultLayer() );
  QCOMPARE( dock->resultLayer()->featureCount(), 1 );
  QCOMPARE( dock->resultLayer()->crs().authid(), QStringLiteral( "EPSG:4647" ) );
  QgsFeature feature;
  QVERIFY( dock->resultLayer()->getFeatures().nextFeature( feature ) );
  // House number 1's coordinates and key as stored in the fixture.
  QCOMPARE( feature.geometry().asPoint(), QgsPointXY( 32500000.0, 5600000.5 ) );
  QCOMPARE( QApplication::clipboard()->text(), QStringLiteral( "DEST471100000000" ) );
  QCOMPARE( mMessages->count(), 0 );
}

void TestAddressDock::houseNumberInTheDatabaseSrid()
{
  REQUIRE_FIXTURE();
  // The same rows in EPSG 25832: the same zone without the zone number in front of the easting.
  AddressTestDatabase other;
  // The copy is converted by subtracting 32,000,000 from each easting, e.g. 32500000 becomes
  // 500000, and storing it as EPSG 25832.
  QVERIFY2( other.isValid(), qPrintable( other.errorText() ) );
  QVERIFY2( other.exec( QStringLiteral( "ALTER TABLE aenderungen ALTER COLUMN geo TYPE geometry(Point, 25832) "
                                        "USING ST_SetSRID(ST_MakePoint(rw - 32000000, hw), 25832);"
                                        "UPDATE idxgebh SET x = x - 32000000;" ) ),
            qPrintable( other.errorText() ) );

  auto dock = makeDock();
  QgsMapCanvas *canvas = mIface->mapCanvas();
  QVERIFY( resizeHiddenCanvas( canvas ) );
  canvas->setDestinationCrs( QgsCoordinateReferenceSystem( QStringLiteral( "EPSG:4647" ) ) );
  // The dock still names the first database, whose SRID is 4647.
  typeDatabaseSettings( *dock, mDatabase->settings() );
  QTabWidget *tabs = child<QTabWidget>( *dock, "tcSuche_2" );
  tabs->setCurrentIndex( 1 );
  child<QCommandLinkButton>( *dock, "btnSucheHausnr" )->click();
  QCOMPARE( dock->resultLayer()->crs().authid(), QStringLiteral( "EPSG:4647" ) );

  // Another database name makes a new connection that reads its own SRID.
  child<QLineEdit>( *dock, "tbDatenbank" )->setText( other.name() );
  // Switching the tab away and back reloads the lists from the renamed database.
  tabs->setCurrentIndex( 0 );
  tabs->setCurrentIndex( 1 );
  QCOMPARE( child<QComboBox>( *dock, "cbHausnr" )->currentText(), QStringLiteral( "1" ) );
  child<QCommandLinkButton>( *dock, "btnSucheHausnr" )->click();

  QgsFeature feature;
  QVERIFY( dock->resultLayer()->getFeatures().nextFeature( feature ) );
  QCOMPARE( dock->resultLayer()->featureCount(), 1 );
  // Point and canvas centre come out in EPSG 4647 coordinates, back at the fixture's original
  // 32500000, 5600000.5 to within 1 cm.
  QVERIFY( qAbs( feature.geometry().asPoint().x() - 32500000.0 ) < 0.01 );
  QVERIFY( qAbs( feature.geometry().asPoint().y() - 5600000.5 ) < 0.01 );
  QVERIFY( qAbs( canvas->extent().center().x() - 32500000.0 ) < 0.01 );
  QVERIFY( qAbs( canvas->extent().center().y() - 5600000.5 ) < 0.01 );
  QCOMPARE( mMessages->count(), 0 );
  dock.reset();
}

void TestAddressDock::resultButtonMeasuresAsCommandLink_data()
{
  QTest::addColumn<QString>( "change" );
  QTest::newRow( "nothing" ) << QString();
  QTest::newRow( "longer text" ) << QStringLiteral( "text" );
  QTest::newRow( "larger font" ) << QStringLiteral( "font" );
  QTest::newRow( "description" ) << QStringLiteral( "description" );
  QTest::newRow( "icon size" ) << QStringLiteral( "iconSize" );
}

void TestAddressDock::resultButtonMeasuresAsCommandLink()
{
  // The result button reuses a measured hint once; a change after the first
  // question must never give the old size.
  QFETCH( QString, change );
  const QString text = QStringLiteral( "12345 Musterstadt  OT Nord, Hauptstr 5 a" );
  QWidget page;
  QCommandLinkButton plain( text, &page );
  AddressResultButton ours( text, &page );
  // The class name shows that the subclass declares no meta-object of its own.
  QCOMPARE( ours.metaObject()->className(), "QCommandLinkButton" );
  // Asked as a layout asks, through QWidget.
  const QWidget &plainWidget = plain;
  const QWidget &oursWidget = ours;
  // Before any change, both buttons must give the same hint.
  QCOMPARE( oursWidget.sizeHint(), plainWidget.sizeHint() );

  // Both buttons get the same change, so a hint kept from before it would differ from the plain
  // button's fresh one.
  for ( QCommandLinkButton *button : { static_cast<QCommandLinkButton *>( &plain ), static_cast<QCommandLinkButton *>( &ours ) } )
  {
    if ( change == QLatin1String( "text" ) )
      button->setText( text + QStringLiteral( " - und eine viel längere Zeile dahinter" ) );
    else if ( change == QLatin1String( "font" ) )
    {
      QFont font = button->font();
      font.setPointSizeF( font.pointSizeF() * 2 );
      button->setFont( font );
    }
    else if ( change == QLatin1String( "description" ) )
      button->setDescription( QStringLiteral( "Zweite Zeile" ) );
    else if ( change == QLatin1String( "iconSize" ) )
      button->setIconSize( QSize( 48, 48 ) );
  }
  QCOMPARE( oursWidget.minimumSizeHint(), plainWidget.minimumSizeHint() );
  QCOMPARE( oursWidget.sizeHint(), plainWidget.sizeHint() );
  // The height for a width of 300 must match too, as a layout asks it for wrapped text.
  QCOMPARE( oursWidget.heightForWidth( 300 ), plainWidget.heightForWidth( 300 ) );
}

void TestAddressDock::quickSearchPages()
{
  REQUIRE_FIXTURE();
  auto dock = makeDock();
  typeDatabaseSettings( *dock, mDatabase->settings() );

  quickSearch( *dock, QStringLiteral( "Hauptstraße 5a" ) );
  QList<QCommandLinkButton *> buttons = resultButtons( *dock );
  QCOMPARE( buttons.size(), 1 );
  QCOMPARE( buttons.first()->text(), QStringLiteral( "12345 Adorf  OT Nord, Hauptstraße 5 a" ) );
  // The QPointer turns null when the page is deleted, which proves the page is replaced rather
  // than reused.
  QPointer<QWidget> firstPage = resultPage( *dock );

  buttons.first()->click();
  QVERIFY( dock->resultLayer() );
  QgsFeature feature;
  QVERIFY( dock->resultLayer()->getFeatures().nextFeature( feature ) );
  // The hit's point, as in the back-end test.
  QCOMPARE( feature.geometry().asPoint(), QgsPointXY( 32500150, 5600150 ) );

  // A search without hits replaces the page with the notice alone.
  quickSearch( *dock, QStringLiteral( "nirgendwo" ) );
  // The earlier page is gone.
  QVERIFY( !firstPage );
  QVERIFY( resultButtons( *dock ).isEmpty() );
  const QList<QLabel *> labels = resultPage( *dock )->findChildren<QLabel *>();
  QCOMPARE( labels.size(), 1 );
  QCOMPARE( labels.first()->text(), QStringLiteral( "Es wurden keine Adressen gefunden." ) );

  // An empty text and "ot" alone change nothing.
  QWidget *page = resultPage( *dock );
  quickSearch( *dock, QString() );
  quickSearch( *dock, QStringLiteral( "ot" ) );
  // Searches that produce no statement keep the old page.
  QCOMPARE( resultPage( *dock ), page );

  // A long list is cut and says so.
  quickSearch( *dock, QStringLiteral( "langer weg" ) );
  // The list stops at 500 buttons, and a single label below mentions the count.
  QCOMPARE( resultButtons( *dock ).size(), 500 );
  QCOMPARE( resultPage( *dock )->findChildren<QLabel *>().size(), 1 );
  QVERIFY( resultPage( *dock )->findChildren<QLabel *>().first()->text().contains( QStringLiteral( "500" ) ) );
  QCOMPARE( mMessages->count(), 0 );
}

void TestAddressDock::quickSearchFailures()
{
  REQUIRE_FIXTURE();
  auto dock = makeDock();
  typeDatabaseSettings( *dock, mDatabase->settings() );
  QPushButton *search = child<QPushButton>( *dock, "btnSuche" );
  quickSearch( *dock, QStringLiteral( "adorf" ) );
  QCOMPARE( resultButtons( *dock ).size(), 3 );

  // An invalid pattern is reported and the old list goes.
  quickSearch( *dock, QStringLiteral( "(" ) );
  QCOMPARE( mMessages->count(), 1 );
  QCOMPARE( mMessages->last().kind, UserMessage::Critical );
  QCOMPARE( mMessages->last().text, QStringLiteral( "Fehler bei der Schnellsuche\r\n" ) );
  // The failed search also clears the three buttons shown before it.
  QVERIFY( resultButtons( *dock ).isEmpty() );

  // So is a database that cannot be reached.
  quickSearch( *dock, QStringLiteral( "adorf" ) );
  QCOMPARE( resultButtons( *dock ).size(), 3 );
  // A database name that does not exist gives a new connection that fails to open.
  child<QLineEdit>( *dock, "tbDatenbank" )->setText( mDatabase->name() + QStringLiteral( "_fehlt" ) );
  search->click();
  QCOMPARE( mMessages->count(), 2 );
  QCOMPARE( mMessages->last().text, QStringLiteral( "Fehler bei der Schnellsuche\r\n" ) );
  QVERIFY( resultButtons( *dock ).isEmpty() );
  dock.reset();
  // The failed connection for the missing name stays registered after the dock goes, so it is
  // removed here.
  AddressDatabase::removeConnection( mDatabase->name() + QStringLiteral( "_fehlt" ) );
}

namespace
{
  // Collects every log line while collectLog is installed as the handler.
  QStringList sLogLines;
  void collectLog( QtMsgType, const QMessageLogContext &, const QString &message )
  {
    sLogLines << message;
  }
}

void TestAddressDock::passwordNeverLogged()
{
  REQUIRE_FIXTURE();
  auto dock = makeDock();
  AddressDbSettings settings = mDatabase->settings();
  // A distinct wrong password, so any log line holding it can be found by plain text search.
  settings.password = QStringLiteral( "Kennwort-4711-falsch" );
  typeDatabaseSettings( *dock, settings );
  sLogLines.clear();
  // Both connection tests and both place loads are logged into sLogLines; the previous handler is
  // restored afterwards.
  const QtMessageHandler previous = qInstallMessageHandler( collectLog );
  child<QPushButton>( *dock, "btnTestConnection" )->click();
  dock->fillOrte( false );
  child<QLineEdit>( *dock, "tbPasswort" )->setText( mDatabase->settings().password );
  child<QPushButton>( *dock, "btnTestConnection" )->click();
  dock->fillOrte( false );
  qInstallMessageHandler( previous );
  // Wrong password first, then the right one.
  QCOMPARE( mMessages->texts(), QStringList( { "Verbindungsfehler!", "Verbindung erfolgreich!" } ) );
  // Something must have been logged, or the loop below would check nothing.
  QVERIFY( !sLogLines.isEmpty() );
  for ( const QString &line : qAsConst( sLogLines ) )
  {
    QVERIFY2( !line.contains( settings.password ), qPrintable( line ) );
    QVERIFY2( !line.contains( mDatabase->settings().password ), qPrintable( line ) );
  }
}

void TestAddressDock::threeAddressesOneFeature()
{
  REQUIRE_FIXTURE();
  auto dock = makeDock();
  typeDatabaseSettings( *dock, mDatabase->settings() );
  quickSearch( *dock, QStringLiteral( "adorf" ) );
  const QList<QCommandLinkButton *> buttons = resultButtons( *dock );
  QCOMPARE( buttons.size(), 3 );
  // Each click replaces the point instead of adding one.
  for ( QCommandLinkButton *button : buttons )
    button->click();
  const QList<QgsMapLayer *> layers = QgsProject::instance()->mapLayersByName( QStringLiteral( "Adresssuche" ) );
  QCOMPARE( layers.size(), 1 );
  QgsVectorLayer *layer = qobject_cast<QgsVectorLayer *>( layers.first() );
  QCOMPARE( layer->featureCount(), 1 );
  QgsFeature feature;
  QVERIFY( layer->getFeatures().nextFeature( feature ) );
  // The third hit, DEST0000A001 in the back-end test's order, is the point that remains.
  QCOMPARE( feature.geometry().asWkt( 3 ), QStringLiteral( "Point (32500150 5600150)" ) );

  // After the user removed the layer, the next address makes a new one.
  QgsProject::instance()->removeMapLayer( layer );
  // The dock notices that its layer is gone and adds a new one.
  buttons.first()->click();
  QCOMPARE( QgsProject::instance()->mapLayersByName( QStringLiteral( "Adresssuche" ) ).size(), 1 );
  QCOMPARE( mMessages->count(), 0 );
}

void TestAddressDock::showFailureReported()
{
  REQUIRE_FIXTURE();
  auto dock = makeDock();
  typeDatabaseSettings( *dock, mDatabase->settings() );
  quickSearch( *dock, QStringLiteral( "adorf" ) );
  const QList<QCommandLinkButton *> buttons = resultButtons( *dock );
  QCOMPARE( buttons.size(), 3 );
  buttons.at( 0 )->click();
  QgsVectorLayer *layer = dock->resultLayer();
  QVERIFY( layer );
  QgsFeature before;
  QVERIFY( layer->getFeatures().nextFeature( before ) );

  // A read-only layer makes showing the second hit fail.
  layer->setReadOnly( true );
  buttons.at( 1 )->click();
  QCOMPARE( mMessages->count(), 1 );
  QCOMPARE( mMessages->last().kind, UserMessage::Critical );
  QCOMPARE( mMessages->last().title, QStringLiteral( "Adresssuche" ) );
  QCOMPARE( mMessages->last().text, QStringLiteral( "Fehler beim Anzeigen der Adresse\r\n" ) );
  QCOMPARE( layer->featureCount(), 1 );
  QgsFeature after;
  QVERIFY( layer->getFeatures().nextFeature( after ) );
  // The first point is left unchanged by the failure.
  QCOMPARE( after.geometry().asPoint(), before.geometry().asPoint() );
}

void TestAddressDock::twoDocksShareTheConnection()
{
  REQUIRE_FIXTURE();
  auto first = makeDock();
  typeDatabaseSettings( *first, mDatabase->settings() );
  child<QLineEdit>( *first, "tbSuche" )->setText( QStringLiteral( "Hauptstraße 5a" ) );
  child<QPushButton>( *first, "btnSuche" )->click();
  QCOMPARE( resultButtons( *first ).size(), 1 );
  resultButtons( *first ).first()->click();

  // The second dock reads the configuration itself and keeps its own page.
  auto second = makeDock();
  // The second dock starts from the configuration defaults, not from what the first dock has
  // typed.
  QCOMPARE( child<QLineEdit>( *second, "tbServer" )->text(), QStringLiteral( "127.0.0.1" ) );
  AddressDbSettings stale = mDatabase->settings();
  stale.password = QStringLiteral( "falsch" );
  typeDatabaseSettings( *second, stale );
  // Typing in one dock leaves the other's fields alone.
  QCOMPARE( child<QLineEdit>( *first, "tbPasswort" )->text(), mDatabase->settings().password );

  // Its test drops the shared connection of the typed name, though it never
  // used it, so it tests what is typed there.
  child<QPushButton>( *second, "btnTestConnection" )->click();
  // The test rebuilds the shared connection from the wrong password, so it fails although the
  // first dock's connection worked.
  QCOMPARE( mMessages->texts(), QStringList { "Verbindungsfehler!" } );
  child<QLineEdit>( *second, "tbPasswort" )->setText( mDatabase->settings().password );
  child<QPushButton>( *second, "btnTestConnection" )->click();
  QCOMPARE( mMessages->texts(), QStringList( { "Verbindungsfehler!", "Verbindung erfolgreich!" } ) );

  // Without a test the connection of the same name is shared, whatever the page says.
  child<QLineEdit>( *second, "tbPasswort" )->setText( stale.password );
  child<QLineEdit>( *second, "tbSuche" )->setText( QStringLiteral( "adorf" ) );
  child<QPushButton>( *second, "btnSuche" )->click();
  // The search reuses the connection the second test opened and ignores the wrong password now
  // typed.
  QCOMPARE( resultButtons( *second ).size(), 3 );
  QCOMPARE( resultButtons( *first ).size(), 1 );
  resultButtons( *second ).last()->click();

  // Each dock has its own layer with its own point.
  QVERIFY( first->resultLayer() && second->resultLayer() );
  QVERIFY( first->resultLayer() != second->resultLayer() );
  QCOMPARE( QgsProject::instance()->mapLayersByName( QStringLiteral( "Adresssuche" ) ).size(), 2 );
  QgsFeature feature;
  QVERIFY( first->resultLayer()->getFeatures().nextFeature( feature ) );
  QCOMPARE( feature.geometry().asPoint(), QgsPointXY( 32500150, 5600150 ) );
  QCOMPARE( first->resultLayer()->featureCount(), 1 );
  QCOMPARE( second->resultLayer()->featureCount(), 1 );
  // Only the two connection-test boxes were shown.
  QCOMPARE( mMessages->count(), 2 );
}

void TestAddressDock::serviceConnectionTest_data()
{
  QTest::addColumn<int>( "status" );
  QTest::addColumn<bool>( "refused" );
  QTest::addColumn<QStringList>( "texts" );
  QTest::newRow( "reached" ) << 200 << false << QStringList { "Verbindung erfolgreich!" };
  // An HTTP error gives two messages: the service error first, then the connection error.
  QTest::newRow( "HTTP 500" ) << 500 << false
                              << QStringList { "Dienst wurde nicht erreicht.\r\nFehlercode: 401", "Verbindungsfehler!" };
  // The reply server is destroyed before the click, so nothing listens at the port.
  QTest::newRow( "refused" ) << 200 << true
                             << QStringList { "Dienst wurde nicht erreicht.\r\nFehlercode: 1", "Verbindungsfehler!" };
}

void TestAddressDock::serviceConnectionTest()
{
  QFETCH( int, status );
  QFETCH( bool, refused );
  QFETCH( QStringList, texts );

  auto stub = std::make_unique<KvimsStubServer>();
  // The connection test sends an empty request parameter, which reaches the reply registered under
  // the empty key.
  stub->setReply( QString(), status, "<ok/>" );
  const QString service = stub->serviceUrl();
  if ( refused )
    stub.reset();

  auto dock = makeDock();
  child<QRadioButton>( *dock, "rbKVIMS" )->setChecked( true );
  child<QLineEdit>( *dock, "tbKVIMSService" )->setText( service );
  child<QPushButton>( *dock, "btnTestConnection" )->click();
  QVERIFY( QTest::qWaitFor( [&] { return mMessages->count() >= texts.size(); }, 5000 ) );
  QCOMPARE( mMessages->texts(), texts );
  // Only success switches to the search page, index 1; on failure the settings page stays.
  QCOMPARE( child<QToolBox>( *dock, "toolBoxAdresssuche" )->currentIndex(), texts.size() == 1 ? 1 : 0 );
  if ( stub )
    QCOMPARE( stub->targets(), QStringList { "/cgi-bin/kvims.exe?request=" } );
}

void TestAddressDock::serviceCascade()
{
  KvimsStubServer stub;
  stub.setReply( QStringLiteral( "GetOrte" ), 200,
                 "<orte><ort id=\"7\" plz=\"12345\" xmin=\"32500000\" xmax=\"32501000\" ymin=\"5600000\" ymax=\"5601000\">"
                 "Adorf</ort><ort id=\"8\" plz=\"23456\" xmin=\"1\" xmax=\"2\" ymin=\"3\" ymax=\"4\">Bstadt</ort></orte>" );
  // The street name is sent as UTF-8 and must arrive as Hauptstraße.
  stub.setReply( QStringLiteral( "GetStrassen" ), 200,
                 "<s><strasse id=\"S 7\" xmin=\"32500100\" xmax=\"32500200\" ymin=\"5600100\" ymax=\"5600200\">"
                 "Hauptstra\xc3\x9f" "e</strasse></s>" );
  stub.setReply( QStringLiteral( "GetHausnr" ), 200,
                 "<h><hausnr id=\"K1\" xmin=\"32500100\" xmax=\"32500120\" ymin=\"5600100\" ymax=\"5600140\">1</hausnr></h>" );

  auto dock = makeDock();
  child<QRadioButton>( *dock, "rbKVIMS" )->setChecked( true );
  child<QLineEdit>( *dock, "tbKVIMSService" )->setText( stub.serviceUrl() );
  child<QTabWidget>( *dock, "tcSuche_2" )->setCurrentIndex( 1 );

  // The cascade runs asynchronously: places, then the first place's streets, then that street's
  // house numbers.
  QVERIFY( QTest::qWaitFor( [&] { return child<QComboBox>( *dock, "cbHausnr" )->count() == 1; }, 5000 ) );
  // Ids from each reply go back as the next request's id parameter, percent-encoded: the space in
  // "S 7" becomes %20.
  QCOMPARE( stub.targets(), QStringList( { "/cgi-bin/kvims.exe?request=GetOrte&text=",
                                           "/cgi-bin/kvims.exe?request=GetStrassen&id=7",
                                           "/cgi-bin/kvims.exe?request=GetHausnr&id=S%207" } ) );
  QCOMPARE( comboTexts( child<QComboBox>( *dock, "cbOrt_2" ) ), QStringList( { "Adorf", "Bstadt" } ) );
  QCOMPARE( comboTexts( child<QComboBox>( *dock, "cbStrasse_2" ) ), QStringList( { QStringLiteral( "Hauptstraße" ) } ) );

  child<QCommandLinkButton>( *dock, "btnSucheHausnr" )->click();
  QgsFeature feature;
  QVERIFY( dock->resultLayer() );
  QVERIFY( dock->resultLayer()->getFeatures().nextFeature( feature ) );
  // The marker sits at the centre of the house number's box: (32500100+32500120)/2 and
  // (5600100+5600140)/2.
  QCOMPARE( feature.geometry().asPoint(), QgsPointXY( 32500110, 5600120 ) );
  // In service mode the clipboard gets the id sent by the service.
  QCOMPARE( QApplication::clipboard()->text(), QStringLiteral( "K1" ) );
  QCOMPARE( mMessages->count(), 0 );
}

void TestAddressDock::serviceQuickSearch()
{
  KvimsStubServer stub;
  // The comma in x="500100,5" is read as a decimal separator, giving 500100.5.
  stub.setReply( QStringLiteral( "GetAdressen" ), 200,
                 "<r><adresse EPSG=\"25832\"><adr x=\"500100,5\" y=\"5600200\">12345 Adorf, Weg 1</adr>"
                 "<adr x=\"500300\" y=\"5600400\">12345 Adorf, Weg 2</adr></adresse></r>" );
  auto dock = makeDock();
  QgsMapCanvas *canvas = mIface->mapCanvas();
  QVERIFY( resizeHiddenCanvas( canvas ) );
  canvas->setDestinationCrs( QgsCoordinateReferenceSystem( QStringLiteral( "EPSG:4647" ) ) );
  child<QRadioButton>( *dock, "rbKVIMS" )->setChecked( true );
  child<QLineEdit>( *dock, "tbKVIMSService" )->setText( stub.serviceUrl() );
  quickSearch( *dock, QStringLiteral( "Weg 1" ) );

  QVERIFY( QTest::qWaitFor( [&] { return resultButtons( *dock ).size() == 2; }, 5000 ) );
  QCOMPARE( stub.targets().size(), 1 );
  QVERIFY( stub.targets().first().startsWith( QStringLiteral( "/cgi-bin/kvims.exe?request=GetAdressen&text=" ) ) );
  // Once decoded, the text parameter is the typed text unchanged.
  QCOMPARE( QUrlQuery( stub.targets().first().section( '?', 1 ) ).queryItemValue( "text", QUrl::FullyDecoded ),
            QStringLiteral( "Weg 1" ) );
  QCOMPARE( resultButtons( *dock ).first()->text(), QStringLiteral( "12345 Adorf, Weg 1" ) );

  // The service's EPSG 25832 point is drawn and zoomed to in the canvas system.
  resultButtons( *dock ).first()->click();
  QgsFeature feature;
  QVERIFY( dock->resultLayer() );
  // The layer keeps the reply's EPSG 25832 coordinates.
  QCOMPARE( dock->resultLayer()->crs().authid(), QStringLiteral( "EPSG:25832" ) );
  QVERIFY( dock->resultLayer()->getFeatures().nextFeature( feature ) );
  QCOMPARE( feature.geometry().asWkt( 3 ), QStringLiteral( "Point (500100.5 5600200)" ) );
  // The canvas in EPSG 4647 centres on the same point with the zone number 32 in front: 500100.5
  // becomes 32500100.5.
  QVERIFY( qAbs( canvas->extent().center().x() - 32500100.5 ) < 0.01 );
  QVERIFY( qAbs( canvas->extent().center().y() - 5600200 ) < 0.01 );
  QCOMPARE( mMessages->count(), 0 );
}

namespace
{
  //! The address of every row, in EPSG 4326; the projected replies give it to the millimetre.
  const QgsPointXY sAddress( 9.011524, 51.479063 );

  //! Metres on the ground between \a point (in \a crs) and sAddress.
  double metresFromAddress( const QgsPointXY &point, const QgsCoordinateReferenceSystem &crs )
  {
    const QgsCoordinateReferenceSystem wgs84( QStringLiteral( "EPSG:4326" ) );
    const QgsPointXY degrees = QgsCoordinateTransform( crs, wgs84, QgsProject::instance() ).transform( point );
    QgsDistanceArea distance;
    distance.setSourceCrs( wgs84, QgsProject::instance()->transformContext() );
    // EPSG:7030 is the WGS 84 ellipsoid, so the result is in metres on the ground.
    distance.setEllipsoid( QStringLiteral( "EPSG:7030" ) );
    return distance.measureLine( degrees, sAddress );
  }

  //! The centre of what \a layer draws on a white canvas as \a canvas shows it, in map coordinates; empty when nothing is drawn.
  std::optional<QgsPointXY> drawnCentre( const QgsMapCanvas *canvas, QgsVectorLayer *layer )
  {
    // The canvas's own settings keep its extent, size and system, so the image matches what it
    // shows.
    QgsMapSettings settings = canvas->mapSettings();
    settings.setLayers( { layer } );
    settings.setBackgroundColor( Qt::white );
    QgsMapRendererSequentialJob job( settings );
    job.start();
    job.waitForFinished();
    const QImage image = job.renderedImage();
    QRect drawn;
    // Grows the bounding rectangle of every pixel that is not white.
    for ( int y = 0; y < image.height(); ++y )
    {
      for ( int x = 0; x < image.width(); ++x )
      {
        if ( image.pixel( x, y ) != qRgb( 255, 255, 255 ) )
          drawn |= QRect( x, y, 1, 1 );
      }
    }
    // Nothing drawn means the marker lies outside the view.
    if ( drawn.isEmpty() )
      return std::nullopt;
    // The house marker is symmetric about its centre.
    return settings.mapToPixel().toMapCoordinates( drawn.left() + drawn.width() / 2.0, drawn.top() + drawn.height() / 2.0 );
  }
}

void TestAddressDock::addressLandsInEveryMap_data()
{
  QTest::addColumn<QByteArray>( "reply" );
  QTest::addColumn<QString>( "mapCrs" );

  // One address, as the service may send it: in 4647 when the reply names no EPSG code.
  const QList<QPair<const char *, QByteArray>> replies = {
    { "no EPSG", "<adr x=\"32500800.279\" y=\"5703100.760\">Adresse</adr>" },
    { "25832", "<adresse EPSG=\"25832\"><adr x=\"500800.279\" y=\"5703100.760\">Adresse</adr></adresse>" },
    { "4647", "<adresse EPSG=\"4647\"><adr x=\"32500800.279\" y=\"5703100.760\">Adresse</adr></adresse>" },
    { "4326", "<adresse EPSG=\"4326\"><adr x=\"9.011524\" y=\"51.479063\">Adresse</adr></adresse>" },
  };
  // Four reply forms crossed with five map systems give twenty rows, e.g. "25832 in EPSG:3857".
  const QStringList maps = { "EPSG:25832", "EPSG:31467", "EPSG:4647", "EPSG:4326", "EPSG:3857" };
  for ( const auto &reply : replies )
  {
    for ( const QString &map : maps )
      QTest::addRow( "%s in %s", reply.first, qPrintable( map ) ) << reply.second << map;
  }
}

void TestAddressDock::addressLandsInEveryMap()
{
  QFETCH( QByteArray, reply );
  QFETCH( QString, mapCrs );

  // After the address, the same one in EPSG 25832 as the street view to compare with.
  KvimsStubServer stub;
  // The second address is the EPSG 25832 reference, whose zoom scale the first one must match.
  stub.setReply( QStringLiteral( "GetAdressen" ), 200,
                 "<r>" + reply + "<adresse EPSG=\"25832\"><adr x=\"500800.279\" y=\"5703100.760\">Bezug</adr></adresse></r>" );
  auto dock = makeDock();
  // The canvas takes its size, and so its scale, from the shown window, as in QGIS.
  QgsMapCanvas *canvas = mIface->mapCanvas();
  // Showing the window gives the canvas a real size, and with it a real scale.
  mIface->testMainWindow()->show();
  QVERIFY( QTest::qWaitForWindowExposed( mIface->testMainWindow() ) );
  QSplitter *splitter = qobject_cast<QSplitter *>( canvas->parentWidget() );
  QVERIFY( splitter );
  // The splitter sizes fix the canvas width, so the scale range checked below holds.
  splitter->setSizes( { 200, 800 } );
  const QgsCoordinateReferenceSystem map( mapCrs );
  canvas->setDestinationCrs( map );
  child<QRadioButton>( *dock, "rbKVIMS" )->setChecked( true );
  child<QLineEdit>( *dock, "tbKVIMSService" )->setText( stub.serviceUrl() );
  quickSearch( *dock, QStringLiteral( "Adresse" ) );
  QVERIFY( QTest::qWaitFor( [&] { return resultButtons( *dock ).size() == 2; }, 5000 ) );

  double scales[2] = { 0, 0 };
  for ( int i = 0; i < 2; ++i )
  {
    resultButtons( *dock ).at( i )->click();
    QgsVectorLayer *layer = dock->resultLayer();
    QVERIFY( layer );
    QCOMPARE( layer->featureCount(), 1 );
    QgsFeature feature;
    QVERIFY( layer->getFeatures().nextFeature( feature ) );
    const double marker = metresFromAddress( feature.geometry().asPoint(), layer->crs() );
    QVERIFY2( marker < 0.5, qPrintable( QStringLiteral( "Punkt %1 m neben der Adresse" ).arg( marker ) ) );
    const double centre = metresFromAddress( canvas->extent().center(), map );
    QVERIFY2( centre < 0.5, qPrintable( QStringLiteral( "Kartenmitte %1 m neben der Adresse" ).arg( centre ) ) );
    const std::optional<QgsPointXY> drawn = drawnCentre( canvas, layer );
    QVERIFY( drawn );
    // Drawn to the pixel: two pixels' ground size more.
    const double pixel = canvas->scale() * 0.0254 / canvas->mapSettings().outputDpi();
    const double shown = metresFromAddress( *drawn, map );
    QVERIFY2( shown < 0.5 + 2 * pixel, qPrintable( QStringLiteral( "Symbol %1 m neben der Adresse" ).arg( shown ) ) );
    scales[i] = canvas->scale();
  }
  // The zoom lands between 1:200 and 1:1000, and both forms of the address give scales within 2
  // percent of each other.
  QVERIFY2( scales[0] > 200 && scales[0] < 1000, qPrintable( QString::number( scales[0] ) ) );
  QVERIFY2( qAbs( scales[0] / scales[1] - 1 ) < 0.02,
            qPrintable( QStringLiteral( "1:%1 statt 1:%2" ).arg( scales[0] ).arg( scales[1] ) ) );
  QCOMPARE( mMessages->count(), 0 );
}

void TestAddressDock::unusableAddressKeepsTheMarker_data()
{
  QTest::addColumn<QByteArray>( "reply" );

  // Each row gives a coordinate that cannot be a place: not a number, infinite, or outside the
  // range of degrees.
  QTest::newRow( "x not a number" ) << QByteArray( "<adresse EPSG=\"4326\"><adr x=\"nan\" y=\"51.479063\">Adresse</adr></adresse>" );
  QTest::newRow( "x infinite" ) << QByteArray( "<adresse EPSG=\"4326\"><adr x=\"inf\" y=\"51.479063\">Adresse</adr></adresse>" );
  QTest::newRow( "y infinite" ) << QByteArray( "<adresse EPSG=\"4326\"><adr x=\"9.011524\" y=\"-inf\">Adresse</adr></adresse>" );
  QTest::newRow( "latitude 95" ) << QByteArray( "<adresse EPSG=\"4326\"><adr x=\"9.011524\" y=\"95\">Adresse</adr></adresse>" );
  QTest::newRow( "longitude 200" ) << QByteArray( "<adresse EPSG=\"4326\"><adr x=\"200\" y=\"51.479063\">Adresse</adr></adresse>" );
  QTest::newRow( "metres, x not a number" )
      << QByteArray( "<adresse EPSG=\"25832\"><adr x=\"nan\" y=\"5703100.760\">Adresse</adr></adresse>" );
}

void TestAddressDock::unusableAddressKeepsTheMarker()
{
  QFETCH( QByteArray, reply );

  // A good address first, then the row's one.
  KvimsStubServer stub;
  // The good address comes first, so there is a marker and an extent to keep.
  stub.setReply( QStringLiteral( "GetAdressen" ), 200,
                 "<r><adresse EPSG=\"4326\"><adr x=\"9.011524\" y=\"51.479063\">Gut</adr></adresse>" + reply + "</r>" );
  auto dock = makeDock();
  QgsMapCanvas *canvas = mIface->mapCanvas();
  child<QRadioButton>( *dock, "rbKVIMS" )->setChecked( true );
  child<QLineEdit>( *dock, "tbKVIMSService" )->setText( stub.serviceUrl() );
  quickSearch( *dock, QStringLiteral( "Adresse" ) );
  QVERIFY( QTest::qWaitFor( [&] { return resultButtons( *dock ).size() == 2; }, 5000 ) );

  resultButtons( *dock ).at( 0 )->click();
  QgsVectorLayer *layer = dock->resultLayer();
  QVERIFY( layer );
  QCOMPARE( mMessages->count(), 0 );
  const QgsRectangle extent = canvas->extent();

  resultButtons( *dock ).at( 1 )->click();
  QCOMPARE( mMessages->count(), 1 );
  QCOMPARE( mMessages->last().kind, UserMessage::Critical );
  QCOMPARE( mMessages->last().title, QStringLiteral( "Adresssuche" ) );
  QCOMPARE( mMessages->last().text, QStringLiteral( "Fehler beim Anzeigen der Adresse\r\n" ) );
  // After the failed click the same layer remains, out of edit mode, with the first point and the
  // same extent.
  QCOMPARE( dock->resultLayer(), layer );
  QVERIFY( !layer->isEditable() );
  QCOMPARE( layer->featureCount(), 1 );
  QgsFeature feature;
  QVERIFY( layer->getFeatures().nextFeature( feature ) );
  QCOMPARE( feature.geometry().asPoint(), QgsPointXY( 9.011524, 51.479063 ) );
  QCOMPARE( canvas->extent(), extent );
}

void TestAddressDock::serviceOnlyLatestReplyCounts()
{
  KvimsStubServer stub;
  KvimsStubServer::Reply held;
  held.body = "<s><strasse id=\"alt\">Alte Strasse</strasse></s>";
  // The first street request is parked until releaseHeld.
  held.hold = true;
  stub.setReply( QStringLiteral( "GetStrassen" ), held );
  stub.setReply( QStringLiteral( "GetHausnr" ), 200, "<h/>" );

  auto dock = makeDock();
  child<QRadioButton>( *dock, "rbKVIMS" )->setChecked( true );
  child<QLineEdit>( *dock, "tbKVIMSService" )->setText( stub.serviceUrl() );
  dock->fillStrassen( 1 );
  // Waits until the held request has reached the server, so the second request surely comes after
  // it.
  QVERIFY( stub.waitForRequests( 1 ) );

  // The next GetStrassen request gets an immediate and different answer.
  stub.setReply( QStringLiteral( "GetStrassen" ), 200, "<s><strasse id=\"neu\">Neue Strasse</strasse></s>" );
  dock->fillStrassen( 2 );
  QComboBox *strassen = child<QComboBox>( *dock, "cbStrasse_2" );
  QVERIFY( QTest::qWaitFor( [&] { return strassen->count() == 1; }, 5000 ) );
  stub.releaseHeld();
  // After the late first reply is sent, the event loop runs long enough to process it; the newer
  // list must remain.
  QTest::qWait( 200 );
  QCOMPARE( comboTexts( strassen ), QStringList { "Neue Strasse" } );
  QCOMPARE( mMessages->count(), 0 );
}

void TestAddressDock::serviceTruncatedReply()
{
  KvimsStubServer stub;
  // The body breaks off inside the second element.
  stub.setReply( QStringLiteral( "GetOrte" ), 200, "<orte><ort id=\"1\" plz=\"1\">Adorf</ort><ort id=\"2\" pl" );
  stub.setReply( QStringLiteral( "GetStrassen" ), 200, "<s/>" );
  auto dock = makeDock();
  child<QRadioButton>( *dock, "rbKVIMS" )->setChecked( true );
  child<QLineEdit>( *dock, "tbKVIMSService" )->setText( stub.serviceUrl() );
  dock->fillOrte( false );
  QVERIFY( QTest::qWaitFor( [&] { return mMessages->count() == 1; }, 5000 ) );
  QCOMPARE( mMessages->last().kind, UserMessage::Critical );
  QCOMPARE( mMessages->last().text, QStringLiteral( "Parse-Fehler bei Abrufen der Orte vom KVIMS" ) );
  // The place read before the parse error stays in the list.
  QCOMPARE( comboTexts( child<QComboBox>( *dock, "cbOrt_2" ) ), QStringList { "Adorf" } );
}

void TestAddressDock::serviceQuickSearchCapped()
{
  // The service path lists as many addresses as the database path, with the same line below.
  QByteArray body = "<r><adresse EPSG=\"25832\">";
  // 600 addresses, more than the cap, all at the same point.
  for ( int i = 0; i < 600; ++i )
    body += "<adr x=\"1\" y=\"2\">Weg " + QByteArray::number( i ) + "</adr>";
  body += "</adresse></r>";
  KvimsStubServer stub;
  stub.setReply( QStringLiteral( "GetAdressen" ), 200, body );
  auto dock = makeDock();
  child<QRadioButton>( *dock, "rbKVIMS" )->setChecked( true );
  child<QLineEdit>( *dock, "tbKVIMSService" )->setText( stub.serviceUrl() );
  quickSearch( *dock, QStringLiteral( "Weg" ) );

  QVERIFY( QTest::qWaitFor( [&] { return !resultButtons( *dock ).isEmpty(); }, 5000 ) );
  const QList<QCommandLinkButton *> buttons = resultButtons( *dock );
  QCOMPARE( buttons.size(), QuickSearch::MaxHits );
  // Hits beyond the cap are dropped from the end: the last button is number 499, the 500th.
  QCOMPARE( buttons.last()->text(), QStringLiteral( "Weg 499" ) );
  const QList<QLabel *> labels = resultPage( *dock )->findChildren<QLabel *>();
  QCOMPARE( labels.size(), 1 );
  QCOMPARE( labels.first()->text(), QuickSearch::truncatedNote() );
  QCOMPARE( mMessages->count(), 0 );
}

KV_QGIS_TEST_MAIN( TestAddressDock )
#include "test_address_dock.moc"
