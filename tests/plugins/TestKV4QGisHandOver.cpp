// The Kartavia plugin object hands the QGIS interface and its version text to
// the theme loader's module state, where the loader, the zoom functions and
// the theme writer find them.

#include "ModuleState.h"
#include "QgisTestApp.h"
#include "TestQgisInterface.h"

#include <qgis.h>
#include <qgisplugin.h>

#include <QMetaType>
#include <QtTest>

QGISEXTERN QgisPlugin *classFactory( QgisInterface *qgisInterfacePointer );
QGISEXTERN void unload( QgisPlugin *pluginPointer );

class TestKV4QGisHandOver : public QObject
{
    Q_OBJECT

  private slots:
    void classFactoryHandsOverInterfaceAndVersion();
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

KV_QGIS_TEST_MAIN( TestKV4QGisHandOver )
#include "TestKV4QGisHandOver.moc"
