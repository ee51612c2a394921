// The layer and source records that the tree reads belong to their themes:
// a tree built and destroyed again leaves no record behind, also for themes
// the reader drops on the way. Every allocation of this test program through
// operator new is counted, so a record that loses its owner shows up as a
// count that does not come back.

#include "Config.h"
#include "KvplusThema.h"
#include "MessageRecorder.h"
#include "RecordMetaTypes.h"
#include "TestWorkspace.h"
#include "ThemeFixture.h"
#include "ThemeLayer.h"
#include "ThemeRecords.h"
#include "ThemeSource.h"
#include "ThemeTreeBuilder.h"

#include <QPixmap>
#include <QTreeWidgetItem>
#include <QtTest>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
  // Net number of allocations made through the global operator new that are not yet freed; atomic
  // because Qt may allocate from other threads.
  std::atomic<long long> sLiveAllocations { 0 };
}

void *operator new( std::size_t size )
{
  // Asking malloc for at least one byte gives a zero-size new a non-null pointer instead of
  // throwing.
  void *memory = std::malloc( size ? size : 1 );
  if ( !memory )
    throw std::bad_alloc();
  // Counted only after a successful allocation; the default array forms of new and delete go
  // through these functions and are counted too.
  ++sLiveAllocations;
  return memory;
}

void operator delete( void *memory ) noexcept
{
  // Deleting null is allowed and must not lower the count.
  if ( !memory )
    return;
  --sLiveAllocations;
  std::free( memory );
}

void operator delete( void *memory, std::size_t ) noexcept
{
  // The sized form forwards here so both forms of delete lower the same counter.
  operator delete( memory );
}

namespace
{
  using Layer = ThemeFixture::Layer;

  // The generic:point semantic type is what recordsLiveAsLongAsACopy finds again on the first
  // layer.
  Layer shapeLayer()
  {
    return ThemeFixture::shapeLayer( QStringLiteral( "generic:point" ) );
  }

  ThemeFixture::Theme theme( const QString &department, const QString &name, int position, const QList<Layer> &layers )
  {
    ThemeFixture::Theme result;
    result.fachbereich = department;
    result.name = name;
    result.position = position;
    result.layers = layers;
    return result;
  }

  //! The theme XML of \a theme without its declaration, to be put inside another.
  QString withoutDeclaration( const ThemeFixture::Theme &theme )
  {
    const QString xml = ThemeFixture::themeXml( theme );
    // Keeps everything after the first ?>, so the result can be inserted into another theme's XML.
    return xml.mid( xml.indexOf( QLatin1String( "?>" ) ) + 2 );
  }

  int countThemeItems( const QTreeWidgetItem *item )
  {
    // Counts, recursively, the items whose UserRole data holds a KvplusThema.
    int result = item->data( 0, Qt::UserRole ).userType() == qMetaTypeId<KvplusThema>() ? 1 : 0;
    for ( int i = 0; i < item->childCount(); ++i )
      result += countThemeItems( item->child( i ) );
    return result;
  }

  KvplusThema firstTheme( const QTreeWidgetItem *item )
  {
    // Depth-first search; a child result counts as found when its filePath is not empty, and a
    // default KvplusThema is returned when no item holds one.
    if ( item->data( 0, Qt::UserRole ).userType() == qMetaTypeId<KvplusThema>() )
      return item->data( 0, Qt::UserRole ).value<KvplusThema>();
    for ( int i = 0; i < item->childCount(); ++i )
    {
      const KvplusThema theme = firstTheme( item->child( i ) );
      if ( !theme.filePath.isEmpty() )
        return theme;
    }
    return KvplusThema();
  }
}

class TestThemeRecords : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();
    void cleanup();
    void recordsGoWithTheTree_data();
    void recordsGoWithTheTree();
    void recordsLiveAsLongAsACopy();

  private:
    //! Builds the tree of the theme directory and destroys it again; returns the theme items it had.
    int buildAndDestroy( QString *messages = nullptr );

    QHash<int, QIcon> mIcons;
    std::unique_ptr<TestWorkspace> mWorkspace;
    QString mThemeDir;
};

void TestThemeRecords::initTestCase()
{
  RecordMetaTypes::registerAll();
  // The same red 4×4 icon goes under each key; they are made once here, before any counted build.
  for ( int key : { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 16 } )
  {
    QPixmap pixmap( 4, 4 );
    pixmap.fill( Qt::red );
    mIcons.insert( key, QIcon( pixmap ) );
  }
}

void TestThemeRecords::init()
{
  mWorkspace = std::make_unique<TestWorkspace>();
  // Takes the path of themen/.keep and chops off /.keep, leaving the themen directory without a
  // closing separator.
  mThemeDir = mWorkspace->path( QStringLiteral( "themen/.keep" ) ).chopped( 6 );
}

void TestThemeRecords::cleanup()
{
  mWorkspace.reset();
}

int TestThemeRecords::buildAndDestroy( QString *messages )
{
  MessageRecorder recorder;
  Config config;
  Fachbereich umwelt;
  umwelt.name = QStringLiteral( "Umwelt" );
  umwelt.canRead = true;
  umwelt.fromConfiguration = true;
  // Geheim is a copy of Umwelt that differs only in name and in being unreadable, so its themes
  // are dropped by the reader.
  Fachbereich geheim = umwelt;
  geheim.name = QStringLiteral( "Geheim" );
  geheim.canRead = false;
  config.fachbereiche = { umwelt, geheim };

  // The root owns all tree items; its destruction on return must release every theme and the
  // records they hold.
  std::unique_ptr<QTreeWidgetItem> root = std::make_unique<QTreeWidgetItem>( QStringList( QStringLiteral( "root" ) ) );
  ThemeTreeBuilder( config, mIcons ).loadDepartmentDirectory( mThemeDir, root.get() );
  // All recorded messages joined with |, so the caller can search them as one text.
  if ( messages )
    *messages = recorder.texts().join( QLatin1Char( '|' ) );
  // Counted while the tree still exists; root is destroyed right after.
  return countThemeItems( root.get() );
}

void TestThemeRecords::recordsGoWithTheTree_data()
{
  QTest::addColumn<QString>( "variant" );
  QTest::addColumn<int>( "shown" );
  QTest::newRow( "themes of a readable department" ) << "readable" << 2;
  // Only Umwelt's theme is shown; Geheim's theme is read and dropped.
  QTest::newRow( "theme of a department the user may not read" ) << "unreadable" << 1;
  QTest::newRow( "LayerGroup starting inside another" ) << "nested" << 1;
  QTest::newRow( "NamedLayer with a second Source" ) << "secondSource" << 1;
  // A parse error cuts the theme off, so no theme item remains.
  QTest::newRow( "theme cut off by a parse error" ) << "broken" << 0;
}

void TestThemeRecords::recordsGoWithTheTree()
{
  QFETCH( QString, variant );
  QFETCH( int, shown );

  const ThemeFixture::Theme first = theme( QStringLiteral( "Umwelt" ), QStringLiteral( "Erstes" ), 1, { shapeLayer(), shapeLayer() } );
  if ( variant == QLatin1String( "readable" ) )
  {
    ThemeFixture::write( mThemeDir, QStringLiteral( "th_1.xml" ), first );
    ThemeFixture::write( mThemeDir, QStringLiteral( "th_2.xml" ), theme( QStringLiteral( "Umwelt" ), QStringLiteral( "Zweites" ), 2, { shapeLayer() } ) );
  }
  else if ( variant == QLatin1String( "unreadable" ) )
  {
    ThemeFixture::write( mThemeDir, QStringLiteral( "th_1.xml" ), first );
    ThemeFixture::write( mThemeDir, QStringLiteral( "th_2.xml" ), theme( QStringLiteral( "Geheim" ), QStringLiteral( "Verborgen" ), 1, { shapeLayer(), shapeLayer() } ) );
  }
  else if ( variant == QLatin1String( "nested" ) )
  {
    // The outer theme has read its layers when the inner one starts; only the inner one is complete.
    const QString path = ThemeFixture::write( mThemeDir, QStringLiteral( "th_1.xml" ), first );
    QString xml = ThemeFixture::themeXml( first );
    const QString inner = withoutDeclaration( theme( QStringLiteral( "Umwelt" ), QStringLiteral( "Innen" ), 2, { shapeLayer() } ) );
    // Inserted before the outer theme's last </LayerGroup>, so the inner theme starts after the
    // outer has read its layers.
    xml.insert( xml.lastIndexOf( QLatin1String( "</LayerGroup>" ) ), inner );
    QVERIFY( ThemeFixture::writeFile( path, xml.toUtf8() ) );
  }
  else if ( variant == QLatin1String( "secondSource" ) )
  {
    Layer twice = shapeLayer();
    // A second Source element inside the same NamedLayer.
    twice.extraXml = QStringLiteral( "<Source><Image><Dir>\\\\srv\\bilder</Dir><File>luftbild.tif</File></Image></Source>" );
    ThemeFixture::write( mThemeDir, QStringLiteral( "th_1.xml" ), theme( QStringLiteral( "Umwelt" ), QStringLiteral( "Zweimal" ), 1, { twice } ) );
  }
  else if ( variant == QLatin1String( "broken" ) )
  {
    const QString path = ThemeFixture::write( mThemeDir, QStringLiteral( "th_1.xml" ), first );
    QString xml = ThemeFixture::themeXml( first );
    // An attribute value without quotes makes the XML malformed at this point.
    xml.insert( xml.lastIndexOf( QLatin1String( "</LayerGroup>" ) ), QStringLiteral( "<Kaputt a=b/>" ) );
    QVERIFY( ThemeFixture::writeFile( path, xml.toUtf8() ) );
  }

  // The first build fills Qt's caches; the second must give everything back.
  QString messages;
  QCOMPARE( buildAndDestroy( &messages ), shown );
  // Only the broken variant may report a parse error.
  QCOMPARE( messages.contains( QLatin1String( "Parse-Fehler" ) ), variant == QLatin1String( "broken" ) );
  const long long before = sLiveAllocations;
  QCOMPARE( buildAndDestroy(), shown );
  // Zero difference means every allocation made by the second build was freed when its tree was
  // destroyed.
  QCOMPARE( sLiveAllocations - before, 0LL );
}

void TestThemeRecords::recordsLiveAsLongAsACopy()
{
  Layer twice = shapeLayer();
  twice.extraXml = QStringLiteral( "<Source><Image><Dir>\\\\srv\\bilder</Dir><File>luftbild.tif</File></Image></Source>" );
  ThemeFixture::write( mThemeDir, QStringLiteral( "th_1.xml" ), theme( QStringLiteral( "Umwelt" ), QStringLiteral( "Zweimal" ), 1, { twice, shapeLayer() } ) );

  MessageRecorder recorder;
  Config config;
  Fachbereich umwelt;
  umwelt.name = QStringLiteral( "Umwelt" );
  umwelt.canRead = true;
  // Only Umwelt is configured; its theme is the one firstTheme finds.
  config.fachbereiche = { umwelt };
  auto root = std::make_unique<QTreeWidgetItem>( QStringList( QStringLiteral( "root" ) ) );
  ThemeTreeBuilder( config, mIcons ).loadDepartmentDirectory( mThemeDir, root.get() );

  // A copy taken from the tree (as the loader gets one) keeps the records after the tree is gone.
  const KvplusThema copy = firstTheme( root.get() );
  // Destroys the tree and with it every copy held in item data, leaving copy as a holder of the
  // records.
  root.reset();
  QVERIFY( copy.records );
  QCOMPARE( copy.layers.size(), 2 );
  QCOMPARE( copy.records->layerCount(), 2 );
  // Both sources of the first layer are owned; the second one is the layer's.
  QCOMPARE( copy.records->sourceCount(), 3 );
  // The first layer's current source is the image source from extraXml, while the second layer
  // keeps its shape source.
  QVERIFY( copy.layers.at( 0 )->source && copy.layers.at( 0 )->source->isImage );
  QVERIFY( copy.layers.at( 1 )->source && copy.layers.at( 1 )->source->isShape );
  QCOMPARE( copy.layers.at( 0 )->semanticType, QStringLiteral( "generic:point" ) );
}

QTEST_MAIN( TestThemeRecords )
#include "TestThemeRecords.moc"
