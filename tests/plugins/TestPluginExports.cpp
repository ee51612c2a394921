// Loads the built plugin libraries the way QGIS does (QLibrary, the native
// plugin typedefs of qgisplugin.h) and checks what QGIS reads from them.

#include <qgisplugin.h>

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QLibrary>
#include <QMetaType>
#include <QPixmap>
#include <QProcess>
#include <QtTest>

namespace
{
  // The paths of the built libraries are macros that the build defines as string literals.
  const QString kv4qgisPath = QStringLiteral( KV4QGIS_LIBRARY );
  const QString ortelkitPath = QStringLiteral( ORTELKIT_LIBRARY );

  // Compared character for character with the text returned by kv4qgis's description export, so
  // any change to that text needs the same change here.
  const QString kartaviaDescription = QStringLiteral(
                                        "Der Kartavia ermöglicht es, zentral gehaltene Geodaten mit Hilfe von GIS-Desktop-Systemen "
                                        "an allen Arbeitsplätzen innerhalb eines Netzwerks einheitlich nutzen zu können.\n\n"
                                        "Die Sichten auf die Daten werden dabei nach fachlichen Kriterien organisiert und den "
                                        "entsprechenden Anwenderkreisen zur Verfügung gestellt.Die Navigation im Fachdatenangebot "
                                        "erfolgt über einen Explorer.\n\n"
                                        "Per Mausklick werden die Geodaten mit den gewünschten Signaturen und Legenden dargestellt. "
                                        "Dies betrifft nicht nur alle verfügbaren Daten innerhalb eines Netzwerkes, sondern auch "
                                        "externe Geodaten bzw. -dienste. Damit können Daten, die durch Web-Services, z.B. der "
                                        "Landesvermessung bereitgestellt werden, in die tägliche Arbeit mit dem GIS einfließen und "
                                        "in Kombination mit den lokalen Daten verwendet werden." );

  //! Loads the library once and keeps it loaded: QGIS never unloads a plugin.
  QLibrary *loadedLibrary( const QString &path )
  {
    // The QLibrary objects are never deleted, so a library loaded once stays loaded for the rest
    // of the run, including the resources it registered.
    static QHash<QString, QLibrary *> libraries;
    QLibrary *library = libraries.value( path );
    if ( !library )
    {
      library = new QLibrary( path );
      libraries.insert( path, library );
    }
    // A failed load is only warned about and tried again on the next call; callers check isLoaded
    // or the resolved pointers.
    if ( !library->isLoaded() && !library->load() )
      qWarning() << library->errorString();
    return library;
  }

  // Function is a plain function type such as name_t. The result is null when the library failed
  // to load or does not have the symbol, because QLibrary::resolve then returns null.
  template <typename Function>
  Function *resolved( const QString &path, const char *symbol )
  {
    return reinterpret_cast<Function *>( loadedLibrary( path )->resolve( symbol ) );
  }
}

class TestPluginExports : public QObject
{
    Q_OBJECT

  private slots:
    // Declared first because Qt Test runs the slots in declaration order; every later test keeps
    // the libraries loaded through loadedLibrary.
    void resourcesComeAndGoWithTheLibrary_data();
    void resourcesComeAndGoWithTheLibrary();
    void librariesLoad_data();
    void librariesLoad();
    void metadata_data();
    void metadata();
    void onlyTheExportsAreVisible_data();
    void onlyTheExportsAreVisible();
    void unloadIgnoresNull_data();
    void unloadIgnoresNull();
    void pluginIconLoads_data();
    void pluginIconLoads();
    void resourcesExist_data();
    void resourcesExist();
    void houseMarkerIsTheDrawing();
    void classFactoryBuildsThePluginObject_data();
    void classFactoryBuildsThePluginObject();

  private:
    // Adds the "path" column with one row for each library, for the tests that need nothing more.
    void addLibraryRows();
};

void TestPluginExports::addLibraryRows()
{
  QTest::addColumn<QString>( "path" );
  QTest::newRow( "kv4qgis" ) << kv4qgisPath;
  QTest::newRow( "ortelkit" ) << ortelkitPath;
}

void TestPluginExports::resourcesComeAndGoWithTheLibrary_data()
{
  QTest::addColumn<QString>( "path" );
  QTest::addColumn<QString>( "resource" );
  QTest::newRow( "kv4qgis" ) << kv4qgisPath << ":/kv4qgis/kv4qgis.png";
  QTest::newRow( "ortelkit" ) << ortelkitPath << ":/ortelkit/dwAdresssuche.png";
}

void TestPluginExports::resourcesComeAndGoWithTheLibrary()
{
  QFETCH( QString, path );
  QFETCH( QString, resource );

  // Runs before any test keeps the library loaded (and before a plugin
  // object registered anything with Qt), so the library really goes away.
  QVERIFY( !QFile::exists( resource ) );
  // A QLibrary of its own rather than the cached one, so unload can really release the library.
  // The resources exist only between load and unload.
  QLibrary library( path );
  QVERIFY2( library.load(), qPrintable( library.errorString() ) );
  QVERIFY( QFile::exists( resource ) );
  QVERIFY( library.unload() );
  QVERIFY( !QFile::exists( resource ) );
}

void TestPluginExports::librariesLoad_data()
{
  addLibraryRows();
}

void TestPluginExports::librariesLoad()
{
  QFETCH( QString, path );
  QLibrary *library = loadedLibrary( path );
  QVERIFY2( library->isLoaded(), qPrintable( library->errorString() ) );
  // These are the eight symbols QGIS resolves from a native plugin; a missing one makes QVERIFY2
  // fail with the symbol's name.
  for ( const char *symbol : { "classFactory", "name", "description", "category", "version", "icon", "type", "unload" } )
    QVERIFY2( library->resolve( symbol ), symbol );
}

void TestPluginExports::metadata_data()
{
  QTest::addColumn<QString>( "path" );
  QTest::addColumn<QString>( "name" );
  QTest::addColumn<QString>( "description" );
  QTest::addColumn<QString>( "category" );
  QTest::addColumn<QString>( "version" );
  QTest::addColumn<QString>( "icon" );

  QTest::newRow( "kv4qgis" ) << kv4qgisPath << "Kartavia" << kartaviaDescription << "Erweiterungen" << "1.1"
                             << ":/kv4qgis/kv4qgis.png";
  QTest::newRow( "ortelkit" ) << ortelkitPath << "Adresssuche" << "Suche von Adressen" << "Erweiterungen"
                              << "Version 0.3" << ":/ortelkit/dwAdresssuche.png";
}

void TestPluginExports::metadata()
{
  QFETCH( QString, path );
  QFETCH( QString, name );
  QFETCH( QString, description );
  QFETCH( QString, category );
  QFETCH( QString, version );
  QFETCH( QString, icon );

  // The typedefs come from qgisplugin.h. Each text function returns a pointer to a QString, which
  // is dereferenced below.
  name_t *nameFunction = resolved<name_t>( path, "name" );
  description_t *descriptionFunction = resolved<description_t>( path, "description" );
  category_t *categoryFunction = resolved<category_t>( path, "category" );
  version_t *versionFunction = resolved<version_t>( path, "version" );
  icon_t *iconFunction = resolved<icon_t>( path, "icon" );
  type_t *typeFunction = resolved<type_t>( path, "type" );
  QVERIFY( nameFunction && descriptionFunction && categoryFunction && versionFunction && iconFunction && typeFunction );

  QCOMPARE( *nameFunction(), name );
  QCOMPARE( *descriptionFunction(), description );
  QCOMPARE( *categoryFunction(), category );
  QCOMPARE( *versionFunction(), version );
  QCOMPARE( *iconFunction(), icon );
  // Checked against the literal 1 as well as the enum, so the exported value stays the one QGIS
  // expects.
  QCOMPARE( typeFunction(), 1 );
  QCOMPARE( typeFunction(), static_cast<int>( QgisPlugin::UI ) );

  // QGIS keeps the pointers it reads: they must stay the same texts.
  QCOMPARE( nameFunction(), nameFunction() );
}

void TestPluginExports::onlyTheExportsAreVisible_data()
{
  addLibraryRows();
}

// Reads the library's dynamic symbol table with the system nm tool, so the tool must be on PATH.
void TestPluginExports::onlyTheExportsAreVisible()
{
  QFETCH( QString, path );
  QProcess nm;
  nm.start( QStringLiteral( "nm" ), { QStringLiteral( "-D" ), QStringLiteral( "--defined-only" ), path } );
  // Waits up to 30 seconds; a timeout fails the test with this message.
  QVERIFY2( nm.waitForFinished( 30000 ), "nm did not run" );
  QCOMPARE( nm.exitCode(), 0 );

  QStringList functions;
  const QStringList lines = QString::fromLocal8Bit( nm.readAllStandardOutput() ).split( QLatin1Char( '\n' ), Qt::SkipEmptyParts );
  for ( const QString &line : lines )
  {
    const QStringList fields = line.split( QLatin1Char( ' ' ), Qt::SkipEmptyParts );
    // A line with a defined symbol has three fields: value, type and name; any other line is
    // skipped.
    if ( fields.size() != 3 )
      continue;
    // The linker's own markers of the data segment are always there.
    if ( fields.at( 2 ).startsWith( QLatin1Char( '_' ) ) && fields.at( 2 ).endsWith( QLatin1String( "start" ) ) )
      continue;
    // The remaining linker markers of the data segment end in no "start".
    if ( fields.at( 2 ) == QLatin1String( "_edata" ) || fields.at( 2 ) == QLatin1String( "_end" ) )
      continue;
    functions << fields.at( 2 );
  }
  // Sorted so the comparison does not depend on the order nm prints. Any exported symbol besides
  // the eight fails the test.
  functions.sort();
  const QStringList expected { QStringLiteral( "category" ), QStringLiteral( "classFactory" ), QStringLiteral( "description" ),
                               QStringLiteral( "icon" ), QStringLiteral( "name" ), QStringLiteral( "type" ),
                               QStringLiteral( "unload" ), QStringLiteral( "version" ) };
  QCOMPARE( functions, expected );
}

void TestPluginExports::unloadIgnoresNull_data()
{
  addLibraryRows();
}

// Passes only if calling unload with a null plugin neither crashes nor fails.
void TestPluginExports::unloadIgnoresNull()
{
  QFETCH( QString, path );
  unload_t *unloadFunction = resolved<unload_t>( path, "unload" );
  QVERIFY( unloadFunction );
  unloadFunction( nullptr );
}

void TestPluginExports::pluginIconLoads_data()
{
  addLibraryRows();
}

// The icon export returns a resource path, which only resolves while the library is loaded.
void TestPluginExports::pluginIconLoads()
{
  QFETCH( QString, path );
  icon_t *iconFunction = resolved<icon_t>( path, "icon" );
  QVERIFY( iconFunction );
  const QPixmap pixmap( *iconFunction() );
  QVERIFY( !pixmap.isNull() );
  // The icon must be at least 32 pixels wide and must still give a pixmap when asked for 24 by 24
  // through QIcon.
  QVERIFY( pixmap.width() >= 32 );
  QVERIFY( !QIcon( *iconFunction() ).pixmap( 24, 24 ).isNull() );
}

void TestPluginExports::resourcesExist_data()
{
  QTest::addColumn<QString>( "path" );
  QTest::addColumn<QString>( "resource" );

  const QStringList kv4qgisResources {
    QStringLiteral( ":/kv4qgis/kv4qgis.png" ),
    QStringLiteral( ":/kv4qgis/images/kv_folder.ico" ),
    QStringLiteral( ":/kv4qgis/images/kv_tree_map.ico" ),
    QStringLiteral( ":/kv4qgis/images/kv_tree_nomap.ico" ),
    QStringLiteral( ":/kv4qgis/images/kv_fachbereiche.ico" ),
    QStringLiteral( ":/kv4qgis/images/netfol.ico" ),
    QStringLiteral( ":/kv4qgis/images/kv_tree_layer_point5.ico" ),
    QStringLiteral( ":/kv4qgis/images/kv_tree_layer_line5.ico" ),
    QStringLiteral( ":/kv4qgis/images/kv_tree_layer_polygon5.ico" ),
    QStringLiteral( ":/kv4qgis/images/kv_tree_raster.ico" ),
    QStringLiteral( ":/kv4qgis/images/kv_tree_raster_web.ico" ),
    QStringLiteral( ":/kv4qgis/images/kv_tree_text.ico" ),
    QStringLiteral( ":/kv4qgis/images/CreateCatalog.png" ),
    QStringLiteral( ":/kv4qgis/images/_kv_folderEditMask_.png" ),
    QStringLiteral( ":/images/_kv_fachbereich.ico" ),
    QStringLiteral( ":/images/_kv_MapCollection.ico" ),
    QStringLiteral( ":/images/images/_kv_view.ico" ),
  };
  // The resource path is part of each row name, so every row is named uniquely.
  for ( const QString &resource : kv4qgisResources )
    QTest::newRow( qPrintable( QStringLiteral( "kv4qgis %1" ).arg( resource ) ) ) << kv4qgisPath << resource;

  const QStringList ortelkitResources {
    QStringLiteral( ":/ortelkit/dwAdresssuche.png" ),
    QStringLiteral( ":/ortelkit/kv_show.ico" ),
  };
  for ( const QString &resource : ortelkitResources )
    QTest::newRow( qPrintable( QStringLiteral( "ortelkit %1" ).arg( resource ) ) ) << ortelkitPath << resource;
}

void TestPluginExports::resourcesExist()
{
  QFETCH( QString, path );
  QFETCH( QString, resource );
  // The cached library keeps its resources registered, unlike the one in
  // resourcesComeAndGoWithTheLibrary.
  QVERIFY( loadedLibrary( path )->isLoaded() );
  QVERIFY2( QFile::exists( resource ), qPrintable( resource ) );

  // An icon file that Qt cannot read would show as an empty icon; the
  // content must be of the format its name says.
  QCOMPARE( QString::fromLatin1( QImageReader::imageFormat( resource ) ), QFileInfo( resource ).suffix() );
  QImageReader reader( resource );
  const QImage image = reader.read();
  QVERIFY2( !image.isNull(), qPrintable( reader.errorString() ) );
  // Each image must be at least 16 pixels wide and square.
  QVERIFY( image.width() >= 16 );
  QCOMPARE( image.width(), image.height() );
}

void TestPluginExports::houseMarkerIsTheDrawing()
{
  QVERIFY( loadedLibrary( ortelkitPath )->isLoaded() );
  // The SVG is only present while the ortelkit library is loaded, which the check above ensures.
  QFile marker( QStringLiteral( ":/ortelkit/haus.svg" ) );
  QVERIFY( marker.open( QIODevice::ReadOnly ) );
  const QByteArray svg = marker.readAll();
  QVERIFY( svg.contains( "<svg" ) );
  QVERIFY( svg.contains( "viewBox=\"0 0 580 580\"" ) );
}

void TestPluginExports::classFactoryBuildsThePluginObject_data()
{
  QTest::addColumn<QString>( "path" );
  QTest::addColumn<QString>( "name" );
  QTest::addColumn<QString>( "version" );
  QTest::newRow( "kv4qgis" ) << kv4qgisPath << "Kartavia" << "1.1";
  QTest::newRow( "ortelkit" ) << ortelkitPath << "Adresssuche" << "Version 0.3";
}

void TestPluginExports::classFactoryBuildsThePluginObject()
{
  QFETCH( QString, path );
  QFETCH( QString, name );
  QFETCH( QString, version );

  // create_t is the classFactory type of qgisplugin.h; here it is called with a null interface.
  create_t *create = resolved<create_t>( path, "classFactory" );
  unload_t *unloadFunction = resolved<unload_t>( path, "unload" );
  QVERIFY( create && unloadFunction );

  // Without initGui the plugin object does not touch the interface.
  QgisPlugin *plugin = create( nullptr );
  QVERIFY( plugin );
  QCOMPARE( plugin->name(), name );
  QCOMPARE( plugin->version(), version );
  QCOMPARE( plugin->category(), QStringLiteral( "Erweiterungen" ) );
  QCOMPARE( plugin->type(), QgisPlugin::UI );

  // QGIS looks at the plugin object as a QObject.
  QVERIFY( dynamic_cast<QObject *>( plugin ) );

  // The record types are known by name once the plugin exists.
  for ( const char *record : { "Fachbereich", "Kvims", "Thema", "KvplusThema", "KvimsThema" } )
    QVERIFY2( QMetaType::type( record ) != QMetaType::UnknownType, record );

  // The plugin object goes back to the library's own unload, so it is released by the code that
  // built it.
  unloadFunction( plugin );
}

// QTEST_MAIN starts a full application, which QPixmap and QIcon in the icon tests need.
QTEST_MAIN( TestPluginExports )
#include "TestPluginExports.moc"
