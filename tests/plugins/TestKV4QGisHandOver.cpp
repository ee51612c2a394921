// The Kartavia plugin object hands the QGIS interface and its version text to
// the theme loader's module state, where the loader, the zoom functions and
// the theme writer find them.

#include "KVIMSConnectGUI.h"
#include "ModuleState.h"
#include "QgisTestApp.h"
#include "TestQgisInterface.h"
#include "TestWorkspace.h"
#include "ZoomMappeGUI.h"

#include <qgis.h>
#include <qgisplugin.h>

#include <QMetaType>
#include <QPointer>
#include <QtTest>

QGISEXTERN QgisPlugin *classFactory( QgisInterface *qgisInterfacePointer );
QGISEXTERN void unload( QgisPlugin *pluginPointer );

class TestKV4QGisHandOver : public QObject
{
    Q_OBJECT

  private slots:
    void classFactoryHandsOverInterfaceAndVersion();
    void resolveNetworkDrive_data();
    void resolveNetworkDrive();
    void unloadDeletesZoomListsAndKvimsDialogs();
};

void TestKV4QGisHandOver::classFactoryHandsOverInterfaceAndVersion()
{
  QVERIFY( !gQgisInterface );
  QVERIFY( sPluginVersionCopy.isEmpty() );

  TestQgisInterface iface;
  QgisPlugin *plugin = classFactory( &iface );
  QVERIFY( plugin );
  QCOMPARE( gQgisInterface, static_cast<QgisInterface *>( &iface ) );
  QCOMPARE( sPluginVersionCopy, QStringLiteral( "1.1" ) );
  for ( const char *record : { "Fachbereich", "Kvims", "Thema", "KvplusThema", "KvimsThema" } )
    QVERIFY2( QMetaType::type( record ) != QMetaType::UnknownType, record );

  // Deleting the plugin object leaves the state alone: open docks still use it.
  unload( plugin );
  QCOMPARE( gQgisInterface, static_cast<QgisInterface *>( &iface ) );
}

void TestKV4QGisHandOver::resolveNetworkDrive_data()
{
  QTest::addColumn<QString>( "drives" ); // the [Drives] entries of the installation settings
  QTest::addColumn<QString>( "drive" );
  QTest::addColumn<QString>( "unc" );
  QTest::addColumn<QString>( "debugLine" );

  const QString mapped = QStringLiteral( "[Drives]\nX:=//srv/geo\n" );
  QTest::newRow( "mapped" ) << mapped << "X:" << "//srv/geo" << "Connection name: //srv/geo";
  QTest::newRow( "mapped, lower case" ) << mapped << "x:" << "//srv/geo" << "Connection name: //srv/geo";
  QTest::newRow( "not mapped" ) << mapped << "Y:" << "" << "Device not connected.";
  QTest::newRow( "no drives at all" ) << "" << "X:" << "" << "Device not connected.";
  QTest::newRow( "no drive letter" ) << mapped << "" << "" << "Device not connected.";
}

void TestKV4QGisHandOver::resolveNetworkDrive()
{
  QFETCH( QString, drives );
  QFETCH( QString, drive );
  QFETCH( QString, unc );
  QFETCH( QString, debugLine );

  TestWorkspace workspace;
  workspace.writeInstallSettings( workspace.installDir(), drives );
  sDriveUncCache.clear();

  QTest::ignoreMessage( QtDebugMsg, qPrintable( debugLine ) );
  QCOMPARE( ::resolveNetworkDrive( drive ), unc );
  // The callers keep the cache.
  QVERIFY( sDriveUncCache.isEmpty() );
}

void TestKV4QGisHandOver::unloadDeletesZoomListsAndKvimsDialogs()
{
  TestQgisInterface iface;
  QgisPlugin *plugin = classFactory( &iface );
  plugin->initGui();
  // Their code goes with the plugin; none may outlive it.
  QPointer<ZoomMappeGUI> zoomList = new ZoomMappeGUI( iface.mainWindow(), Qt::WindowFlags(), QStringLiteral( "Stadtteile" ),
                                                       QMap<QString, QgsRectangle>() );
  QPointer<KVIMSConnectGUI> dialog = new KVIMSConnectGUI();
  dialog->show();
  QCOMPARE( zoomList->parent(), iface.mainWindow() );

  plugin->unload();
  QVERIFY( !zoomList );
  QVERIFY( !dialog );
  unload( plugin );
}

KV_QGIS_TEST_MAIN( TestKV4QGisHandOver )
#include "TestKV4QGisHandOver.moc"
