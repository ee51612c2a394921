// The theme writer killed at random points while it replaces a theme XML and
// its theme SLD, and run against a theme XML that may not be written:
// afterwards each file is byte for byte the old one or completely the new
// one, never cut short. (A full disk and a read-only directory are the
// saving tests' own.)

#include "ChildProcessWrite.h"
#include "MessageRecorder.h"
#include "QgisTestApp.h"
#include "SavingTestSupport.h"

#include "ThemeXml.h"

#include "KvplusThema.h"
#include "ShapeSource.h"
#include "ThemeLayer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <qgsproject.h>
#include <qgsvectorlayer.h>

#include <memory>

namespace
{
  //! A theme of \a layerCount polygon layers from shape files, titled \a title.
  KvplusThema themeOf( const QString &path, const QString &title, int layerCount, QgsVectorLayer *mapLayer )
  {
    // Builds the theme by value but allocates each layer and its source with new, so the caller
    // must hand the result to release(). The map layer is only pointed to and stays owned by the
    // project.
    KvplusThema theme;
    theme.filePath = path;
    theme.name = title;
    theme.fachbereich = QStringLiteral( "Umwelt" );
    theme.position = 1;
    theme.isLayer = true;
    for ( int i = 0; i < layerCount; ++i )
    {
      ShapeSource *source = new ShapeSource();
      source->dir = QStringLiteral( "/daten/umwelt" );
      source->file = QStringLiteral( "flaechen%1.shp" ).arg( i );
      ThemeLayer *layer = new ThemeLayer();
      // The name is i + 1 padded with zeros to at least three decimal digits: i = 0 gives L001 and
      // i = 399 gives L400.
      layer->name = QStringLiteral( "L%1" ).arg( i + 1, 3, 10, QLatin1Char( '0' ) );
      layer->title = title + QString::number( i );
      layer->semanticType = QStringLiteral( "generic:polygon" );
      layer->source = source;
      layer->mapLayer = mapLayer;
      theme.layers << layer;
    }
    return theme;
  }

  // Deletes each layer's source before the layer it is reached through. Clearing the list
  // afterwards means a second call finds nothing to delete.
  void release( KvplusThema &theme )
  {
    for ( ThemeLayer *layer : qAsConst( theme.layers ) )
    {
      delete layer->source;
      delete layer;
    }
    theme.layers.clear();
  }

  //! The theme XML written completely: it parses, and names the new theme.
  bool isCompleteNewThemeXml( const QByteArray &content, const QString &name )
  {
    QDomDocument document;
    // A file cut short fails setContent(), and an intact old file carries the old title, so only a
    // complete new file passes.
    return document.setContent( content ) && document.documentElement().attribute( QStringLiteral( "Name" ) ) == name;
  }
}

class TestThemeWriteFaults : public QObject
{
    Q_OBJECT

  private slots:
    void init();
    void cleanup();
    void killedWhileWriting();
    void readOnlyThemeFile_data();
    void readOnlyThemeFile();

  private:
    std::unique_ptr<QTemporaryDir> mDir;
    QgsVectorLayer *mMapLayer = nullptr;
};

void TestThemeWriteFaults::init()
{
  // init() runs before each test function and each data row, so every run starts in a fresh, empty
  // directory.
  mDir = std::make_unique<QTemporaryDir>();
  mMapLayer = new QgsVectorLayer( QStringLiteral( "Polygon?crs=EPSG:25832&field=Art:string" ), QStringLiteral( "Flächen" ),
                                  QStringLiteral( "memory" ) );
  QgsProject::instance()->addMapLayer( mMapLayer );
}

void TestThemeWriteFaults::cleanup()
{
  // Removing the layers deletes the one added in init(), so the pointer is nulled at once; the
  // directory goes last, with whatever the run left in it.
  QgsProject::instance()->removeAllMapLayers();
  mMapLayer = nullptr;
  mDir.reset();
}

void TestThemeWriteFaults::killedWhileWriting()
{
  const QString xmlPath = mDir->filePath( QStringLiteral( "th_1.xml" ) );
  const QString sldPath = mDir->filePath( QStringLiteral( "th_1.sld" ) );
  // The themes differ in title and layer count, 300 against 400, so the new XML and SLD differ
  // from the old ones and a write lasts long enough for kills to land inside it.
  KvplusThema oldTheme = themeOf( xmlPath, QStringLiteral( "Alt" ), 300, mMapLayer );
  KvplusThema newTheme = themeOf( xmlPath, QStringLiteral( "Neu" ), 400, mMapLayer );
  QVERIFY( ThemeXml::writeTheme( oldTheme ) );
  const QByteArray oldXml = SaveTest::fileBytes( xmlPath );
  const QByteArray oldSld = SaveTest::fileBytes( sldPath );

  QElapsedTimer timer;
  timer.start();
  // A complete write in a child, timed from here, so the measured time includes starting the
  // child. It also yields the complete new SLD that every killed write is compared with.
  const ChildProcessWrite::Result unhindered = ChildProcessWrite::run( [] { return true; }, [&newTheme] { return ThemeXml::writeTheme( newTheme ); } );
  QVERIFY( unhindered.exited && unhindered.written );
  const qint64 writeMicroseconds = timer.nsecsElapsed() / 1000;
  const QByteArray newSld = SaveTest::fileBytes( sldPath );
  QVERIFY( newSld != oldSld );
  QVERIFY( isCompleteNewThemeXml( SaveTest::fileBytes( xmlPath ), QStringLiteral( "Neu" ) ) );

  // A fixed seed repeats the same delays on each run, though where a kill lands in the write still
  // depends on timing.
  QRandomGenerator random( 815 );
  int bothOld = 0;
  int bothNew = 0;
  for ( int i = 0; i < 16; ++i )
  {
    QVERIFY( SaveTest::writeFileBytes( xmlPath, oldXml ) );
    QVERIFY( SaveTest::writeFileBytes( sldPath, oldSld ) );
    // The delay is drawn from zero up to 110% of the measured write time, and the +1 keeps the
    // bound above zero. With 5000 measured, the bound is 5501 and the delays run from 0 to 5500,
    // so some kills come after the write has finished.
    ChildProcessWrite::killAfter( [&newTheme] { ThemeXml::writeTheme( newTheme ); },
                                  random.bounded( static_cast<quint32>( writeMicroseconds * 11 / 10 + 1 ) ) );

    const QByteArray xml = SaveTest::fileBytes( xmlPath );
    const QByteArray sld = SaveTest::fileBytes( sldPath );
    const bool xmlOld = xml == oldXml;
    const bool sldOld = sld == oldSld;
    QVERIFY2( xmlOld || isCompleteNewThemeXml( xml, QStringLiteral( "Neu" ) ),
              qPrintable( QStringLiteral( "kill %1: theme XML of %2 bytes" ).arg( i ).arg( xml.size() ) ) );
    QVERIFY2( sldOld || sld == newSld, qPrintable( QStringLiteral( "kill %1: theme SLD of %2 bytes" ).arg( i ).arg( sld.size() ) ) );
    // A kill between the two files may leave one old and one new; the checks above allow that, so
    // the counts are only logged.
    bothOld += xmlOld && sldOld;
    bothNew += !xmlOld && !sldOld;
    // Whatever the kill left, no temporary file takes a theme's name.
    for ( const QString &name : QDir( mDir->path() ).entryList( QDir::Files ) )
      QVERIFY2( name == QLatin1String( "th_1.xml" ) || name == QLatin1String( "th_1.sld" ) || !name.endsWith( QLatin1String( ".xml" ) ),
                qPrintable( name ) );
  }
  qDebug() << "both old" << bothOld << "both new" << bothNew << "write" << writeMicroseconds << "us";
  release( oldTheme );
  release( newTheme );
}

void TestThemeWriteFaults::readOnlyThemeFile_data()
{
  QTest::addColumn<bool>( "xmlWritable" );
  QTest::addColumn<bool>( "sldWritable" );
  QTest::newRow( "theme XML read-only" ) << false << true;
  QTest::newRow( "theme SLD read-only" ) << true << false;
}

void TestThemeWriteFaults::readOnlyThemeFile()
{
  QFETCH( bool, xmlWritable );
  QFETCH( bool, sldWritable );

  // The directory takes new files; the user may only not write the one file.
  QVERIFY( QFile::setPermissions( mDir->path(), QFile::Permissions( 0x7777 ) ) );
  const QString xmlPath = mDir->filePath( QStringLiteral( "th_1.xml" ) );
  const QString sldPath = mDir->filePath( QStringLiteral( "th_1.sld" ) );
  KvplusThema oldTheme = themeOf( xmlPath, QStringLiteral( "Alt" ), 2, mMapLayer );
  KvplusThema newTheme = themeOf( xmlPath, QStringLiteral( "Neu" ), 2, mMapLayer );
  // The old theme is written while both files can still be written; only after that is one of them
  // made read-only.
  QVERIFY( ThemeXml::writeTheme( oldTheme ) );
  // In Qt's permission flags, 0x6666 is read and write and 0x4444 is read only, each for owner,
  // user, group and others; the directory's 0x7777 adds execute to read and write.
  QVERIFY( QFile::setPermissions( xmlPath, xmlWritable ? QFile::Permissions( 0x6666 ) : QFile::Permissions( 0x4444 ) ) );
  QVERIFY( QFile::setPermissions( sldPath, sldWritable ? QFile::Permissions( 0x6666 ) : QFile::Permissions( 0x4444 ) ) );
  // Comparing this snapshot after the failing write catches a changed file as well as one added or
  // removed, such as a temporary file left behind.
  const QMap<QString, QByteArray> before = SaveTest::directorySnapshot( mDir->path() );

  // The child runs becomeNobody as its setup step before writing. It must exit normally yet report
  // the write as failed.
  const ChildProcessWrite::Result result = ChildProcessWrite::run( ChildProcessWrite::becomeNobody, [&newTheme] { return ThemeXml::writeTheme( newTheme ); } );
  QVERIFY( result.exited );
  QVERIFY( !result.written );
  QCOMPARE( SaveTest::directorySnapshot( mDir->path() ), before );
  release( oldTheme );
  release( newTheme );
}

KV_QGIS_TEST_MAIN( TestThemeWriteFaults )
#include "TestThemeWriteFaults.moc"
