/*
 * Runs ThemeTreeBuilder and ThemeFileReader over theme files written into a scratch workspace,
 * then checks the tree items, records and messages they produce. Each test writes one or more
 * th_*.xml files through ThemeFixture into mThemeDir. It then calls build() or the builder
 * directly and inspects mRoot with outline, collectThemeItems and themeOf. init() gives every test
 * a fresh workspace, message recorder, configuration with four departments and root item, and
 * cleanup() releases them, so only the icon table made in initTestCase carries across tests.
 * Messages are checked through the recorder's count and texts, and the configuration's department
 * and theme file lists are read back to see what the builder recorded.
 */
#include "Config.h"
#include "DatabaseSource.h"
#include "GdbSource.h"
#include "ImageCatalogSource.h"
#include "ImageSource.h"
#include "KvplusThema.h"
#include "MessageRecorder.h"
#include "RecordMetaTypes.h"
#include "ShapeSource.h"
#include "TestWorkspace.h"
#include "ThemeFileReader.h"
#include "ThemeFixture.h"
#include "ThemeLayer.h"
#include "ThemeTreeBuilder.h"
#include "WmsSource.h"

#include <QFile>
#include <QPixmap>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QtTest>

#include <memory>
#include <unistd.h>

using Layer = ThemeFixture::Layer;

namespace
{
  //! "Umwelt[Wasser[Pegel[Messstellen]],B]": children in brackets, leaves bare.
  QString outline( const QTreeWidgetItem *item )
  {
    // Each child adds its text, followed by its own outline in brackets when it has children. An
    // item without children gives an empty string, so the root's own text never appears.
    QStringList children;
    for ( int i = 0; i < item->childCount(); ++i )
    {
      const QTreeWidgetItem *child = item->child( i );
      children << ( child->childCount() ? child->text( 0 ) + QLatin1Char( '[' ) + outline( child ) + QLatin1Char( ']' ) : child->text( 0 ) );
    }
    return children.join( QLatin1Char( ',' ) );
  }

  // Walks depth first, parent before children, so the list follows the tree's display order. An
  // item is taken only when its first column's user role holds a KvplusThema, which leaves out
  // department items holding a Fachbereich and folder items holding an int.
  void collectThemeItems( QTreeWidgetItem *item, QList<QTreeWidgetItem *> &items )
  {
    if ( item->data( 0, Qt::UserRole ).userType() == qMetaTypeId<KvplusThema>() )
      items << item;
    for ( int i = 0; i < item->childCount(); ++i )
      collectThemeItems( item->child( i ), items );
  }

  // Reads the record back by value; an item whose data holds another type yields a default
  // KvplusThema.
  KvplusThema themeOf( const QTreeWidgetItem *item )
  {
    return item->data( 0, Qt::UserRole ).value<KvplusThema>();
  }

  // Builds a department as if it came from the configuration. Its directory is the lower-cased
  // name under a fixed root, so "Umwelt" gets a directory ending in /umwelt.
  Fachbereich department( const QString &name, bool canRead )
  {
    Fachbereich result;
    result.name = name;
    result.stdDir = QStringLiteral( "//srv/geo/" ) + name.toLower();
    result.canRead = canRead;
    result.fromConfiguration = true;
    return result;
  }

  // A null position sets omitPosition and an empty one does not, which is how the "missing
  // position" and "empty position" rows differ.
  ThemeFixture::Theme theme( const QString &treePath, const QString &position, const QList<Layer> &layers = QList<Layer>() )
  {
    ThemeFixture::Theme result;
    result.treePathText = treePath;
    result.positionText = position;
    result.omitPosition = position.isNull();
    result.layers = layers;
    return result;
  }

  // Maps a code from the iconKinds table to a fixture layer. Point, text and any become shape
  // layers, line a geodatabase layer and polygon a database layer, each with the given semantic
  // type; image and imgcat take no type. Any other code, wms included, falls through to a WMS
  // layer with two layer names, the first of them null.
  Layer layerOfCode( const QString &code )
  {
    if ( code == QLatin1String( "point" ) )
      return ThemeFixture::shapeLayer( QStringLiteral( "generic:point" ) );
    if ( code == QLatin1String( "line" ) )
      return ThemeFixture::gdbLayer( QStringLiteral( "generic:line" ) );
    if ( code == QLatin1String( "polygon" ) )
      return ThemeFixture::databaseLayer( QStringLiteral( "generic:polygon" ) );
    if ( code == QLatin1String( "text" ) )
      return ThemeFixture::shapeLayer( QStringLiteral( "generic:text" ) );
    if ( code == QLatin1String( "any" ) )
      return ThemeFixture::shapeLayer( QStringLiteral( "generic:any" ) );
    if ( code == QLatin1String( "image" ) )
      return ThemeFixture::imageLayer();
    if ( code == QLatin1String( "imgcat" ) )
      return ThemeFixture::imageCatalogLayer();
    return ThemeFixture::wmsLayer( QStringLiteral( "http://wms.example/cgi-bin/mapserv" ), { QString(), QStringLiteral( "a" ) } );
  }
}

// Each test slot runs between init() and cleanup(); the private helpers write into and build from
// mThemeDir.
class TestThemeTree : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void treePathAndPosition_data();
    void treePathAndPosition();
    void themesOrderedByPosition();
    void foldersAndThemesInterleaved();
    void sameTreeInEitherReadingOrder_data();
    void sameTreeInEitherReadingOrder();
    void equalPositionsKeepNameOrder();
    void letterCaseOfFoldersAndDepartments();
    void departments();
    void iconKinds_data();
    void iconKinds();
    void missingSldReportedPerDataLayer();
    void sldParseErrorAfterFirstLayer();
    void sourceBeforeNameGivesNoSemanticType();
    void wmsLayerWithCredentials();
    void sourceRecords();
    void parseErrorKeepsCompleteThemes();
    void extentWithDecimalComma();
    void collectThemeFiles();
    void unreadableFileIsReported();
    void declaredEncodings_data();
    void declaredEncodings();
    void treeSignalsBlockedWhileBuilding();
    void missingDirectoryOrRoot();
    void layerInsideStyleSection();
    void elementInPlaceOfTextReportedWhereItStands();

  private:
    QString writeTheme( const QString &fileName, const ThemeFixture::Theme &theme );
    void build();

    // One icon per icon kind, filled once in initTestCase and compared by cache key in iconKinds.
    QHash<int, QIcon> mIcons;
    // Scratch directory tree holding every theme file a test writes.
    std::unique_ptr<TestWorkspace> mWorkspace;
    std::unique_ptr<MessageRecorder> mMessages;
    std::unique_ptr<Config> mConfig;
    // Root item the builder fills; owning it here deletes the whole built tree in cleanup.
    std::unique_ptr<QTreeWidgetItem> mRoot;
    // Directory of the theme files, with no trailing slash.
    QString mThemeDir;
};

void TestThemeTree::initTestCase()
{
  // Runs once before all tests, ahead of any use of KvplusThema or Fachbereich in a QVariant.
  RecordMetaTypes::registerAll();
  // Every kind expected in iconKinds_data (1, 2, 5 to 9, 11 and 12) is among these keys.
  const QList<int> keys { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 16 };
  for ( int key : keys )
  {
    // Each key gets its own hue, key times 20, so every QIcon has its own cache key. Kind 16 gives
    // a hue of 320, still inside the range of 0 to 359.
    QPixmap pixmap( 4, 4 );
    pixmap.fill( QColor::fromHsv( key * 20, 255, 255 ) );
    mIcons.insert( key, QIcon( pixmap ) );
  }
}

void TestThemeTree::init()
{
  // Fresh objects per test, so the messages, departments and files of one test never reach the
  // next.
  mWorkspace = std::make_unique<TestWorkspace>();
  mMessages = std::make_unique<MessageRecorder>();
  mConfig = std::make_unique<Config>();
  // Four configured departments, three of them readable. Geheim is not readable, and the
  // departments test expects its themes to stay out of the tree.
  mConfig->fachbereiche = { department( QStringLiteral( "abwasser" ), true ), department( QStringLiteral( "Umwelt" ), true ),
                            department( QStringLiteral( "Verkehr" ), true ), department( QStringLiteral( "Geheim" ), false ) };
  mConfig->themeFiles.clear();
  mMessages->clear();
  // A detached item; the builder adds department items directly under it.
  mRoot = std::make_unique<QTreeWidgetItem>( QStringList( QStringLiteral( "root" ) ) );
  // Asking for a file inside themen and chopping "/.keep" (six characters) leaves the directory
  // path with no trailing slash. The expected paths below add "/" to it themselves.
  mThemeDir = mWorkspace->path( QStringLiteral( "themen/.keep" ) ).chopped( 6 );
}

void TestThemeTree::cleanup()
{
  // Released in reverse order of creation, the workspace last.
  mRoot.reset();
  mConfig.reset();
  mMessages.reset();
  mWorkspace.reset();
}

// Uses qFatal rather than QVERIFY, because QVERIFY returns from the function and can only be used
// where the function returns void. The returned path lets tests rewrite the file afterwards.
QString TestThemeTree::writeTheme( const QString &fileName, const ThemeFixture::Theme &theme )
{
  const QString path = ThemeFixture::write( mThemeDir, fileName, theme );
  if ( path.isEmpty() )
    qFatal( "cannot write %s", qPrintable( fileName ) );
  return path;
}

void TestThemeTree::build()
{
  // A new builder per call, working on the shared configuration and icon table. It may add to
  // mConfig's department and theme file lists, which tests read back.
  ThemeTreeBuilder builder( *mConfig, mIcons );
  builder.loadDepartmentDirectory( mThemeDir, mRoot.get() );
}

void TestThemeTree::treePathAndPosition_data()
{
  // Each row gives a tree path and position text with the expected outline, folder positions and
  // own position. For "folders", "2\5\1" splits into folder positions {2, 5} and the theme's own
  // position 1. Folders are built only as far as the folder positions reach: with "4\1" only
  // Wasser gets a folder, and with no folder positions the theme sits directly under its
  // department.
  QTest::addColumn<QString>( "treePath" );
  QTest::addColumn<QString>( "position" );
  QTest::addColumn<QString>( "expectedOutline" );
  QTest::addColumn<QVector<int>>( "expectedPositions" );
  QTest::addColumn<int>( "expectedPosition" );

  const QString messstellen = QStringLiteral( "Umwelt\\Wasser\\Pegel\\Messstellen" );
  QTest::newRow( "folders" ) << messstellen << "2\\5\\1" << "Umwelt[Wasser[Pegel[Messstellen]]]" << QVector<int> { 2, 5 } << 1;
  // A trailing backslash adds nothing: the result matches "folders".
  QTest::newRow( "trailing backslash" ) << messstellen << "2\\5\\1\\" << "Umwelt[Wasser[Pegel[Messstellen]]]" << QVector<int> { 2, 5 } << 1;
  // Non-numeric parts count as 0 but still produce folders.
  QTest::newRow( "no numbers" ) << messstellen << "x\\y\\z" << "Umwelt[Wasser[Pegel[Messstellen]]]" << QVector<int> { 0, 0 } << 0;
  QTest::newRow( "fewer positions than folders" ) << messstellen << "4\\1" << "Umwelt[Wasser[Messstellen]]" << QVector<int> { 4 } << 1;
  QTest::newRow( "empty position" ) << messstellen << "" << "Umwelt[Messstellen]" << QVector<int>() << 0;
  QTest::newRow( "missing position" ) << messstellen << QString() << "Umwelt[Messstellen]" << QVector<int>() << 0;
  // A lone backslash gives no folder positions and an own position of 0, the same as an empty
  // position.
  QTest::newRow( "backslash only" ) << messstellen << "\\" << "Umwelt[Messstellen]" << QVector<int>() << 0;
  // A single number is the theme's own position and makes no folders.
  QTest::newRow( "department only" ) << "Umwelt\\Messstellen" << "3" << "Umwelt[Messstellen]" << QVector<int>() << 3;
  // The last part is the name, even when it is empty.
  QTest::newRow( "tree path with trailing backslash" ) << "Umwelt\\Wasser\\" << "3\\1" << "Umwelt[Wasser[]]" << QVector<int> { 3 } << 1;
}

void TestThemeTree::treePathAndPosition()
{
  QFETCH( QString, treePath );
  QFETCH( QString, position );
  QFETCH( QString, expectedOutline );
  QFETCH( QVector<int>, expectedPositions );
  QFETCH( int, expectedPosition );

  // Only one file is written, so exactly one theme item and no message are expected.
  writeTheme( QStringLiteral( "th_1.xml" ), theme( treePath, position ) );
  build();

  QCOMPARE( outline( mRoot.get() ), expectedOutline );
  QList<QTreeWidgetItem *> items;
  collectThemeItems( mRoot.get(), items );
  QCOMPARE( items.size(), 1 );
  const KvplusThema record = themeOf( items.first() );
  // The first part of the tree path names the department.
  QCOMPARE( record.fachbereich, QStringLiteral( "Umwelt" ) );
  QCOMPARE( record.positions, expectedPositions );
  QCOMPARE( record.position, expectedPosition );
  // The record lists every folder of the tree path even when fewer were built. For
  // Umwelt\Wasser\Pegel\Messstellen the middle sections give Wasser\Pegel, and for the row with an
  // empty name they give Wasser.
  QCOMPARE( record.folders.toList().join( QLatin1Char( '\\' ) ), treePath.section( QLatin1Char( '\\' ), 1, -2 ) );
  QCOMPARE( mMessages->count(), 0 );
}

void TestThemeTree::themesOrderedByPosition()
{
  // The files are read as th_1, th_2, th_3, but the themes are placed by their own positions 3, 1
  // and 2, giving Eins, Zwei, Drei.
  writeTheme( QStringLiteral( "th_1.xml" ), theme( QStringLiteral( "Umwelt\\Wasser\\Drei" ), QStringLiteral( "7\\3" ) ) );
  writeTheme( QStringLiteral( "th_2.xml" ), theme( QStringLiteral( "Umwelt\\Wasser\\Eins" ), QStringLiteral( "7\\1" ) ) );
  writeTheme( QStringLiteral( "th_3.xml" ), theme( QStringLiteral( "Umwelt\\Wasser\\Zwei" ), QStringLiteral( "7\\2" ) ) );
  build();
  QCOMPARE( outline( mRoot.get() ), QStringLiteral( "Umwelt[Wasser[Eins,Zwei,Drei]]" ) );
  // A folder carries its position.
  QCOMPARE( mRoot->child( 0 )->child( 0 )->data( 0, Qt::UserRole ), QVariant( 7 ) );
}

void TestThemeTree::foldersAndThemesInterleaved()
{
  // Folders and themes under Umwelt are ordered together by their first position: B 0, D 0, F 1, A
  // 2, G 3, E 5. With the same position 0, theme B stays ahead of folder D.
  writeTheme( QStringLiteral( "th_1.xml" ), theme( QStringLiteral( "Umwelt\\F\\X" ), QStringLiteral( "1\\0" ) ) );
  writeTheme( QStringLiteral( "th_2.xml" ), theme( QStringLiteral( "Umwelt\\A" ), QStringLiteral( "2" ) ) );
  writeTheme( QStringLiteral( "th_3.xml" ), theme( QStringLiteral( "Umwelt\\B" ), QStringLiteral( "0" ) ) );
  writeTheme( QStringLiteral( "th_4.xml" ), theme( QStringLiteral( "Umwelt\\G\\Y" ), QStringLiteral( "3\\0" ) ) );
  writeTheme( QStringLiteral( "th_5.xml" ), theme( QStringLiteral( "Umwelt\\E" ), QStringLiteral( "5" ) ) );
  writeTheme( QStringLiteral( "th_6.xml" ), theme( QStringLiteral( "Umwelt\\D\\Z" ), QStringLiteral( "0\\0" ) ) );
  build();
  QCOMPARE( outline( mRoot.get() ), QStringLiteral( "Umwelt[B,D[Z],F[X],A,G[Y],E]" ) );
}

void TestThemeTree::sameTreeInEitherReadingOrder_data()
{
  QTest::addColumn<QStringList>( "themes" ); // "TreePath=Position"
  QTest::addColumn<QString>( "expectedOutline" );

  // Rows cover ties at position 0, gaps between positions, folders and themes alternating, and
  // folders nested inside a folder, where the second position orders W's contents: Q 0, R 1, P 2,
  // S 3.
  QTest::newRow( "an empty theme made a folder, before a theme" )
      << QStringList { "Umwelt\\A\\neuer Untereintrag=0\\0", "Umwelt\\B=1" } << "Umwelt[A[neuer Untereintrag],B]";
  QTest::newRow( "a folder after themes with gaps" )
      << QStringList { "Umwelt\\Luft=0", "Umwelt\\Brunnen=5", "Umwelt\\Leer=6", "Umwelt\\Wasser\\Pegel=7\\0" }
      << "Umwelt[Luft,Brunnen,Leer,Wasser[Pegel]]";
  QTest::newRow( "folders and themes alternating" )
      << QStringList { "Umwelt\\F\\X=1\\0", "Umwelt\\A=2", "Umwelt\\B=0", "Umwelt\\G\\Y=3\\0", "Umwelt\\E=5", "Umwelt\\D\\Z=4\\0" }
      << "Umwelt[B,F[X],A,G[Y],D[Z],E]";
  QTest::newRow( "folders inside a folder" )
      << QStringList { "Umwelt\\W\\P\\X=1\\2\\0", "Umwelt\\W\\Q=1\\0", "Umwelt\\W\\R\\Y=1\\1\\0", "Umwelt\\W\\S=1\\3", "Umwelt\\T=0" }
      << "Umwelt[T,W[Q,R[Y],P[X],S]]";
}

void TestThemeTree::sameTreeInEitherReadingOrder()
{
  QFETCH( QStringList, themes );
  QFETCH( QString, expectedOutline );

  // Files are read in name order: the same themes once under names in the opposite order.
  for ( const bool backwards : { false, true } )
  {
    // Each pass writes into its own directory, so the two passes never share files.
    const QString directory = mWorkspace->path( backwards ? QStringLiteral( "rueckwaerts/.keep" ) : QStringLiteral( "vorwaerts/.keep" ) ).chopped( 6 );
    for ( int i = 0; i < themes.size(); ++i )
    {
      // The backwards pass takes entries from the end while file names still count up, so th_1
      // holds the last entry and the reading order is reversed.
      const QString &entry = themes.at( backwards ? themes.size() - 1 - i : i );
      QVERIFY( !ThemeFixture::write( directory, QStringLiteral( "th_%1.xml" ).arg( i + 1 ),
                                     theme( entry.section( QLatin1Char( '=' ), 0, 0 ), entry.section( QLatin1Char( '=' ), 1 ) ) ).isEmpty() );
    }
    // A local root per pass keeps the two trees apart and leaves mRoot untouched.
    QTreeWidgetItem root( QStringList( QStringLiteral( "root" ) ) );
    ThemeTreeBuilder( *mConfig, mIcons ).loadDepartmentDirectory( directory, &root );
    // On failure the message names the pass and shows the tree that was actually built.
    QVERIFY2( outline( &root ) == expectedOutline, qPrintable( ( backwards ? QStringLiteral( "backwards: " ) : QStringLiteral( "forwards: " ) ) + outline( &root ) ) );
  }
  QCOMPARE( mMessages->count(), 0 );
}

void TestThemeTree::equalPositionsKeepNameOrder()
{
  // Files are read in name order without regard to case, as on the Windows file system.
  writeTheme( QStringLiteral( "th_B.xml" ), theme( QStringLiteral( "Umwelt\\Zwei" ), QStringLiteral( "1" ) ) );
  // In byte order th_B and th_C would sort before th_a. The expected Eins, Zwei, Drei follows a,
  // B, C.
  writeTheme( QStringLiteral( "th_a.xml" ), theme( QStringLiteral( "Umwelt\\Eins" ), QStringLiteral( "1" ) ) );
  writeTheme( QStringLiteral( "th_C.xml" ), theme( QStringLiteral( "Umwelt\\Drei" ), QStringLiteral( "1" ) ) );
  build();
  QCOMPARE( outline( mRoot.get() ), QStringLiteral( "Umwelt[Eins,Zwei,Drei]" ) );
}

void TestThemeTree::letterCaseOfFoldersAndDepartments()
{
  // The department matches regardless of case, so UMWELT joins the Umwelt item. The folders Wasser
  // and wasser stay apart, ordered by their positions 1 and 2.
  writeTheme( QStringLiteral( "th_1.xml" ), theme( QStringLiteral( "Umwelt\\Wasser\\T1" ), QStringLiteral( "1\\1" ) ) );
  writeTheme( QStringLiteral( "th_2.xml" ), theme( QStringLiteral( "UMWELT\\wasser\\T2" ), QStringLiteral( "2\\1" ) ) );
  build();
  QCOMPARE( outline( mRoot.get() ), QStringLiteral( "Umwelt[Wasser[T1],wasser[T2]]" ) );
}

void TestThemeTree::departments()
{
  // A department item the dock made from the configuration is used as it is.
  QTreeWidgetItem *verkehr = new QTreeWidgetItem( mRoot.get(), QStringList( QStringLiteral( "Verkehr" ) ) );
  // The item carries the third configured department, Verkehr, as its data.
  verkehr->setData( 0, Qt::UserRole, QVariant::fromValue( mConfig->fachbereiche.at( 2 ) ) );

  // Six themes over five departments: three readable configured ones, the unreadable Geheim, and
  // the unknown Fremd twice.
  writeTheme( QStringLiteral( "th_1.xml" ), theme( QStringLiteral( "Verkehr\\Strassen" ), QStringLiteral( "1" ) ) );
  writeTheme( QStringLiteral( "th_2.xml" ), theme( QStringLiteral( "Umwelt\\Wasser" ), QStringLiteral( "1" ) ) );
  writeTheme( QStringLiteral( "th_3.xml" ), theme( QStringLiteral( "abwasser\\Kanal" ), QStringLiteral( "1" ) ) );
  writeTheme( QStringLiteral( "th_4.xml" ), theme( QStringLiteral( "Geheim\\Akte" ), QStringLiteral( "1" ) ) );
  writeTheme( QStringLiteral( "th_5.xml" ), theme( QStringLiteral( "Fremd\\Irgendwas" ), QStringLiteral( "1" ) ) );
  writeTheme( QStringLiteral( "th_6.xml" ), theme( QStringLiteral( "Fremd\\Nochwas" ), QStringLiteral( "2" ) ) );
  build();

  // Only readable configured departments get items. The existing Verkehr item is reused rather
  // than duplicated, and the new abwasser item holds its configured record with its directory.
  QCOMPARE( outline( mRoot.get() ), QStringLiteral( "abwasser[Kanal],Umwelt[Wasser],Verkehr[Strassen]" ) );
  QCOMPARE( mRoot->child( 2 ), verkehr );
  QCOMPARE( mRoot->child( 0 )->data( 0, Qt::UserRole ).value<Fachbereich>().stdDir, QStringLiteral( "//srv/geo/abwasser" ) );

  // The unknown department is remembered once, without rights, and never as read from the configuration.
  QCOMPARE( mConfig->fachbereiche.size(), 5 );
  const Fachbereich fremd = mConfig->fachbereiche.last();
  QCOMPARE( fremd.name, QStringLiteral( "Fremd" ) );
  // Its directory field holds the name of the first file that named it, th_5.xml rather than
  // th_6.xml.
  QCOMPARE( fremd.stdDir, QStringLiteral( "th_5.xml" ) );
  QVERIFY( !fremd.canRead );
  QVERIFY( !fremd.fromConfiguration );
  QVERIFY( fremd.permissions.isEmpty() );
  // Every file read is listed, including those whose themes got no item.
  QCOMPARE( mConfig->themeFiles.size(), 6 );
  QCOMPARE( mMessages->count(), 0 );
}

void TestThemeTree::iconKinds_data()
{
  // Rows pair the layer codes of one theme with the expected icon kind. One layer, or two of the
  // same kind, keeps that layer's kind, and two differing kinds give 1. The exception is point
  // followed by wms, which gives 9, while wms followed by point gives 1, so order counts. A layer
  // with an unknown semantic type gives 2, as no layers do, and yields to a line layer next to it.
  QTest::addColumn<QString>( "layers" );
  QTest::addColumn<int>( "kind" );
  QTest::newRow( "no layers" ) << "" << 2;
  QTest::newRow( "point" ) << "point" << 5;
  QTest::newRow( "line" ) << "line" << 6;
  QTest::newRow( "polygon" ) << "polygon" << 7;
  QTest::newRow( "text" ) << "text" << 11;
  QTest::newRow( "image" ) << "image" << 8;
  QTest::newRow( "image catalogue" ) << "imgcat" << 12;
  QTest::newRow( "wms" ) << "wms" << 9;
  QTest::newRow( "point and point" ) << "point,point" << 5;
  QTest::newRow( "point and line" ) << "point,line" << 1;
  QTest::newRow( "point and wms" ) << "point,wms" << 9;
  QTest::newRow( "wms and point" ) << "wms,point" << 1;
  QTest::newRow( "catalogue and image" ) << "imgcat,image" << 1;
  QTest::newRow( "other semantic type" ) << "any" << 2;
  QTest::newRow( "other semantic type and line" ) << "any,line" << 6;
}

void TestThemeTree::iconKinds()
{
  QFETCH( QString, layers );
  QFETCH( int, kind );
  QList<Layer> layerList;
  // Empty layer text gives an empty list, since SkipEmptyParts drops the single empty part.
  for ( const QString &code : layers.split( QLatin1Char( ',' ), Qt::SkipEmptyParts ) )
    layerList << layerOfCode( code );
  writeTheme( QStringLiteral( "th_1.xml" ), theme( QStringLiteral( "Umwelt\\Thema" ), QStringLiteral( "1" ), layerList ) );
  build();

  QList<QTreeWidgetItem *> items;
  collectThemeItems( mRoot.get(), items );
  QCOMPARE( items.size(), 1 );
  const KvplusThema record = themeOf( items.first() );
  QCOMPARE( record.layers.size(), layerList.size() );
  // The kind is computed from the record alone, and the item's icon must be the very icon stored
  // under that kind.
  QCOMPARE( ThemeTreeBuilder::themeIconKind( record ), kind );
  // The icons made in initTestCase all have different cache keys, so an equal key shows the item's
  // icon came from mIcons under this kind.
  QCOMPARE( items.first()->icon( 0 ).cacheKey(), mIcons.value( kind ).cacheKey() );
  QCOMPARE( mMessages->count(), 0 );
}

void TestThemeTree::missingSldReportedPerDataLayer()
{
  // Three layers with the WMS layer in the middle. With writeSld false, reading th_1.sld fails, as
  // the expected message text shows.
  ThemeFixture::Theme noSld = theme( QStringLiteral( "Umwelt\\Thema" ), QStringLiteral( "1" ),
                                     { layerOfCode( QStringLiteral( "point" ) ), layerOfCode( QStringLiteral( "wms" ) ), layerOfCode( QStringLiteral( "line" ) ) } );
  noSld.writeSld = false;
  const QString xmlPath = writeTheme( QStringLiteral( "th_1.xml" ), noSld );
  build();

  QList<QTreeWidgetItem *> items;
  collectThemeItems( mRoot.get(), items );
  QCOMPARE( items.size(), 1 );
  // The result is the kind of a lone WMS layer, 9.
  QCOMPARE( ThemeTreeBuilder::themeIconKind( themeOf( items.first() ) ), 9 );
  // Two messages for three layers, one for each of the point and line layers.
  QCOMPARE( mMessages->count(), 2 );
  const QString expectedStart = QStringLiteral( "Fehler beim Lesen der Datei " ) + mThemeDir + QStringLiteral( "/th_1.sld: " );
  for ( const MessageRecorder::Message &message : mMessages->messages() )
  {
    QCOMPARE( message.kind, UserMessage::Critical );
    QCOMPARE( message.title, QStringLiteral( "Kartavia" ) );
    QVERIFY2( message.text.startsWith( expectedStart ), qPrintable( message.text ) );
  }
  for ( const ThemeLayer *layer : themeOf( items.first() ).layers )
    QVERIFY( layer->semanticType.isEmpty() );
  Q_UNUSED( xmlPath )
}

void TestThemeTree::sldParseErrorAfterFirstLayer()
{
  const ThemeFixture::Theme twoLayers = theme( QStringLiteral( "Umwelt\\Thema" ), QStringLiteral( "1" ),
                                               { layerOfCode( QStringLiteral( "point" ) ), layerOfCode( QStringLiteral( "line" ) ) } );
  writeTheme( QStringLiteral( "th_1.xml" ), twoLayers );
  // The SLD is rebuilt from the same theme and broken in the second layer's Name, whose closing
  // tag no longer matches.
  QString sld = ThemeFixture::themeSld( twoLayers );
  sld.replace( QStringLiteral( "<Name>L002</Name>" ), QStringLiteral( "<Name>L002</Nam>" ) );
  QVERIFY( ThemeFixture::writeFile( mThemeDir + QStringLiteral( "/th_1.sld" ), sld.toUtf8() ) );
  build();

  QList<QTreeWidgetItem *> items;
  collectThemeItems( mRoot.get(), items );
  QCOMPARE( items.size(), 1 );
  const KvplusThema record = themeOf( items.first() );
  // Reading stops at the error, so the first layer keeps the type read before it and the second
  // gets none. The icon then follows the point layer alone, kind 5.
  QCOMPARE( record.layers.at( 0 )->semanticType, QStringLiteral( "generic:point" ) );
  QCOMPARE( record.layers.at( 1 )->semanticType, QString() );
  QCOMPARE( ThemeTreeBuilder::themeIconKind( record ), 5 );
  QCOMPARE( mMessages->count(), 1 );
  // The single message is a parse error naming the .sld file and a line.
  QVERIFY2( mMessages->last().text.startsWith( QStringLiteral( "Parse-Fehler: " ) ), qPrintable( mMessages->last().text ) );
  QVERIFY( mMessages->last().text.contains( QStringLiteral( " in Datei " ) + mThemeDir + QStringLiteral( "/th_1.sld in Zeile " ) ) );
}

void TestThemeTree::sourceBeforeNameGivesNoSemanticType()
{
  // The semantic type is looked up when Source is read, by the layer id read so far.
  const ThemeFixture::Theme pointTheme = theme( QStringLiteral( "Umwelt\\Thema" ), QStringLiteral( "1" ), { layerOfCode( QStringLiteral( "point" ) ) } );
  const QString path = writeTheme( QStringLiteral( "th_1.xml" ), pointTheme );
  // The theme file is rewritten from the fixture's XML with its single Name element moved to just
  // after the end of Source, so Source is met first.
  QString xml = ThemeFixture::themeXml( pointTheme );
  const QString name = QStringLiteral( "<Name>L001</Name>" );
  const QString sourceEnd = QStringLiteral( "</Source>" );
  QCOMPARE( xml.count( name ), 1 );
  xml.remove( name );
  QVERIFY( xml.contains( sourceEnd ) );
  // indexOf finds the first </Source>, and adding its length inserts Name directly after it.
  xml.insert( xml.indexOf( sourceEnd ) + sourceEnd.size(), name );
  QVERIFY( ThemeFixture::writeFile( path, xml.toUtf8() ) );
  build();

  QList<QTreeWidgetItem *> items;
  collectThemeItems( mRoot.get(), items );
  QCOMPARE( items.size(), 1 );
  const KvplusThema record = themeOf( items.first() );
  QCOMPARE( record.layers.size(), 1 );
  // The name is still read, only too late for the semantic type lookup.
  QCOMPARE( record.layers.first()->name, QStringLiteral( "L001" ) );
  QVERIFY( record.layers.first()->source && record.layers.first()->source->isShape );
  QCOMPARE( record.layers.first()->semanticType, QString() );
  // No semantic type gives kind 2, the same as a theme without layers.
  QCOMPARE( ThemeTreeBuilder::themeIconKind( record ), 2 );
  QCOMPARE( mMessages->count(), 0 );
}

void TestThemeTree::wmsLayerWithCredentials()
{
  // The URL has blanks around it, and the password holds characters that must be escaped in XML.
  // Both must come back exact, the URL trimmed.
  Layer wms = ThemeFixture::wmsLayer( QStringLiteral( "  https://wms.example/dienst?map=karte  " ), { QString(), QStringLiteral( "a" ), QStringLiteral( "b" ) },
                                      QStringLiteral( "meier" ), QStringLiteral( "g&heim\"1" ) );
  wms.tocPaths = QStringList { QStringLiteral( "Karte" ) };
  wms.srs = QStringLiteral( "EPSG:25832" );
  wms.title = QStringLiteral( "Karte" );
  writeTheme( QStringLiteral( "th_1.xml" ), theme( QStringLiteral( "Umwelt\\Luftbild" ), QStringLiteral( "1" ), { wms } ) );
  build();

  QList<QTreeWidgetItem *> items;
  collectThemeItems( mRoot.get(), items );
  QCOMPARE( items.size(), 1 );
  const KvplusThema record = themeOf( items.first() );
  QVERIFY( record.isWms );
  QCOMPARE( record.layers.size(), 1 );
  const ThemeLayer *layer = record.layers.first();
  QVERIFY( layer->source && layer->source->isWms );
  const WmsSource *source = static_cast<const WmsSource *>( layer->source );
  QCOMPARE( source->url, QStringLiteral( "https://wms.example/dienst?map=karte" ) );
  QCOMPARE( source->user, QStringLiteral( "meier" ) );
  QCOMPARE( source->password, QStringLiteral( "g&heim\"1" ) );
  // Layer names and toc paths come back as comma-joined strings, empty entries included.
  QCOMPARE( source->layers, QStringLiteral( ",,a,b" ) );
  QCOMPARE( source->tocPath, QStringLiteral( ",Karte,," ) );
  QCOMPARE( source->crs, QStringLiteral( "EPSG:25832" ) );
  // No format is set in this test; image/png is the value the record holds.
  QCOMPARE( source->format, QStringLiteral( "image/png" ) );
  QCOMPARE( source->title, QStringLiteral( "Karte" ) );
  // The title goes to the WMS source, not to the layer.
  QVERIFY( layer->title.isEmpty() );
  QCOMPARE( mMessages->count(), 0 );
}

void TestThemeTree::sourceRecords()
{
  Layer shape = ThemeFixture::shapeLayer( QStringLiteral( "generic:polygon" ), QStringLiteral( "flaechen.shp" ) );
  // Blanks around the definition are trimmed on reading.
  shape.definition = QStringLiteral( "  \"art\" = 'Wald'  " );
  shape.title = QStringLiteral( "Flächen" );
  shape.visible = false;
  shape.fields = { { QStringLiteral( "art" ), QStringLiteral( "Art" ), QStringLiteral( "String" ), true },
                   { QStringLiteral( "intern" ), QStringLiteral( "intern" ), QStringLiteral( "Number" ), false } };
  // A relationship is passed over with everything inside it.
  shape.extraXml = QStringLiteral( "<relationship><Name>falsch</Name><Title>falsch</Title></relationship>" );

  // The table text holds two comma-separated names; the record is checked for one entry per table.
  Layer database = ThemeFixture::databaseLayer( QStringLiteral( "generic:line" ), QStringLiteral( "public.a,public.b" ) );
  Layer gdb = ThemeFixture::gdbLayer( QStringLiteral( "generic:line" ), QStringLiteral( "strassen" ) );
  gdb.dataSetName = QStringLiteral( "verkehr" );
  Layer image = ThemeFixture::imageLayer();
  image.colorDepth = QStringLiteral( "24" );
  image.transparentColor = QStringLiteral( "255" );
  Layer catalog = ThemeFixture::imageCatalogLayer();
  // A layer with NoSource as its kind, checked below to still get a source object.
  Layer empty;
  empty.kind = Layer::NoSource;
  Layer sourceFirst = ThemeFixture::shapeLayer( QStringLiteral( "generic:point" ) );
  sourceFirst.sourceBeforeName = true;

  // Seven layers in this order; the record's layer indexes 0 to 6 below follow it.
  ThemeFixture::Theme all = theme( QStringLiteral( "Umwelt\\Alles" ), QStringLiteral( "1" ), { shape, database, gdb, image, catalog, empty, sourceFirst } );
  all.isGroup = true;
  all.groupTitle = QStringLiteral( "Gruppe 1" );
  all.name = QStringLiteral( "Anderer Name" );
  writeTheme( QStringLiteral( "th_1.xml" ), all );
  build();

  QList<QTreeWidgetItem *> items;
  collectThemeItems( mRoot.get(), items );
  QCOMPARE( items.size(), 1 );
  const KvplusThema record = themeOf( items.first() );
  // The record's name is the last part of the tree path, Alles, not the name element set to
  // "Anderer Name".
  QCOMPARE( record.name, QStringLiteral( "Alles" ) );
  QCOMPARE( record.filePath, mThemeDir + QStringLiteral( "/th_1.xml" ) );
  QVERIFY( record.isLayer );
  QVERIFY( !record.isWms );
  QVERIFY( record.isGroup );
  QCOMPARE( record.groupTitle, QStringLiteral( "Gruppe 1" ) );
  QCOMPARE( record.layers.size(), 7 );

  const ThemeLayer *shapeLayer = record.layers.at( 0 );
  QCOMPARE( shapeLayer->name, QStringLiteral( "L001" ) );
  QCOMPARE( shapeLayer->title, QStringLiteral( "Flächen" ) );
  // active is not set in this test and reads as true.
  QVERIFY( shapeLayer->active );
  QVERIFY( !shapeLayer->visible );
  // Neither crs nor extent is set in this test; these are the values the record holds.
  QCOMPARE( shapeLayer->crs, QStringLiteral( "25832" ) );
  QCOMPARE( shapeLayer->extent, QgsRectangle( 100, 200, 300, 400 ) );
  QCOMPARE( shapeLayer->semanticType, QStringLiteral( "generic:polygon" ) );
  QVERIFY( shapeLayer->source->isShape );
  QCOMPARE( shapeLayer->source->dir, QStringLiteral( "//srv/geo/shapes" ) );
  QCOMPARE( shapeLayer->source->file, QStringLiteral( "flaechen.shp" ) );
  QCOMPARE( shapeLayer->source->definition, QStringLiteral( "\"art\" = 'Wald'" ) );
  QCOMPARE( shapeLayer->fields.size(), 2 );
  QCOMPARE( shapeLayer->fields.value( QStringLiteral( "art" ) ).alias, QStringLiteral( "Art" ) );
  QVERIFY( shapeLayer->fields.value( QStringLiteral( "art" ) ).visible );
  QVERIFY( !shapeLayer->fields.value( QStringLiteral( "intern" ) ).visible );
  // The file's field type is not read.
  QCOMPARE( shapeLayer->fields.value( QStringLiteral( "intern" ) ).type, QStringLiteral( "String" ) );

  QVERIFY( record.layers.at( 1 )->source->isDatabase );
  const DatabaseSource *db = static_cast<const DatabaseSource *>( record.layers.at( 1 )->source );
  QCOMPARE( db->dbms, QStringLiteral( "Postgis" ) );
  QCOMPARE( db->connection, QStringLiteral( "geo/geheim@dbhost,5432/geodaten" ) );
  // The comma-separated table text becomes one entry per table.
  QCOMPARE( db->tables, QVector<QString>( { QStringLiteral( "public.a" ), QStringLiteral( "public.b" ) } ) );
  QCOMPARE( db->geometry, QStringLiteral( "geom" ) );
  QCOMPARE( db->sql, QStringLiteral( "select * from public.a,public.b" ) );
  QCOMPARE( db->oidFields, QStringLiteral( "gid" ) );

  QVERIFY( record.layers.at( 2 )->source->isGdb );
  const GdbSource *gdbSource = static_cast<const GdbSource *>( record.layers.at( 2 )->source );
  QCOMPARE( gdbSource->dir, QStringLiteral( "//srv/geo/gdb" ) );
  QCOMPARE( gdbSource->file, QStringLiteral( "daten.gdb" ) );
  QCOMPARE( gdbSource->itemName, QStringLiteral( "strassen" ) );
  QCOMPARE( gdbSource->itemType, QStringLiteral( "Feature-Class in File-Geodatabase" ) );
  QCOMPARE( gdbSource->dataSetName, QStringLiteral( "verkehr" ) );

  const ThemeSource *imageSource = record.layers.at( 3 )->source;
  QVERIFY( imageSource->isImage && !imageSource->isImageCatalog );
  // Colour depth is read as a number from the text "24".
  QCOMPARE( static_cast<const ImageSource *>( imageSource )->colorDepth, 24 );
  QCOMPARE( static_cast<const ImageSource *>( imageSource )->transparentColor, QStringLiteral( "255" ) );

  const ThemeSource *catalogSource = record.layers.at( 4 )->source;
  // A catalogue also counts as an image, so isImage alone cannot tell the two apart;
  // isImageCatalog must be checked as well.
  QVERIFY( catalogSource->isImageCatalog && catalogSource->isImage );
  QCOMPARE( catalogSource->file, QStringLiteral( "katalog.dbf" ) );
  QCOMPARE( static_cast<const ImageCatalogSource *>( catalogSource )->catalogField, QStringLiteral( "location" ) );
  QCOMPARE( static_cast<const ImageCatalogSource *>( catalogSource )->colorDepth, 8 );

  const ThemeSource *emptySource = record.layers.at( 5 )->source;
  // A layer written without a source still gets a source object, with none of the kind flags set.
  QVERIFY( emptySource );
  QVERIFY( !emptySource->isShape && !emptySource->isImage && !emptySource->isDatabase && !emptySource->isGdb && !emptySource->isWms );

  // Source before Name: the layer id is not known yet when the SLD is asked.
  QCOMPARE( record.layers.at( 6 )->name, QStringLiteral( "L007" ) );
  QVERIFY( record.layers.at( 6 )->semanticType.isEmpty() );
  QCOMPARE( mMessages->count(), 0 );
}

void TestThemeTree::parseErrorKeepsCompleteThemes()
{
  // Two layers per theme, so the broken file fails after one complete layer.
  const QList<Layer> layers { layerOfCode( QStringLiteral( "point" ) ), layerOfCode( QStringLiteral( "line" ) ) };
  writeTheme( QStringLiteral( "th_1.xml" ), theme( QStringLiteral( "Umwelt\\Erstes" ), QStringLiteral( "1" ), layers ) );
  const QString brokenPath = writeTheme( QStringLiteral( "th_2.xml" ), theme( QStringLiteral( "Umwelt\\Kaputt" ), QStringLiteral( "2" ), layers ) );
  writeTheme( QStringLiteral( "th_3.xml" ), theme( QStringLiteral( "Umwelt\\Drittes" ), QStringLiteral( "3" ), layers ) );
  const QString trailingPath = writeTheme( QStringLiteral( "th_4.xml" ), theme( QStringLiteral( "Umwelt\\Viertes" ), QStringLiteral( "4" ), layers ) );

  // Break the second file after its first layer.
  QStringList lines = ThemeFixture::themeXml( theme( QStringLiteral( "Umwelt\\Kaputt" ), QStringLiteral( "2" ), layers ) ).split( QLatin1Char( '\n' ) );
  // Zero-based index in the line list of the first layer's closing tag.
  const int firstLayerEnd = lines.indexOf( QStringLiteral( "    </NamedLayer>" ) );
  QVERIFY( firstLayerEnd > 0 );
  // The attribute value lacks quotes, which is not well-formed XML, so reading fails on this line.
  lines.insert( firstLayerEnd + 1, QStringLiteral( "    <Kaputt a=b/>" ) );
  QVERIFY( ThemeFixture::writeFile( brokenPath, lines.join( QLatin1Char( '\n' ) ).toUtf8() ) );
  // The fourth file's theme is complete before the error.
  QFile trailing( trailingPath );
  QVERIFY( trailing.open( QIODevice::Append ) );
  trailing.write( "<Nachspann/>\n" );
  trailing.close();

  build();
  // Kaputt is dropped whole even though its first layer was read. Viertes stays because its theme
  // ended before the trailing element.
  QCOMPARE( outline( mRoot.get() ), QStringLiteral( "Umwelt[Erstes,Drittes,Viertes]" ) );
  QCOMPARE( mMessages->count(), 2 );
  const QRegularExpression expected( QStringLiteral( "^Parse-Fehler: .+ in Datei %1 in Zeile %2, Zeichen \\d+\\.\\n$" )
                                     .arg( QRegularExpression::escape( brokenPath ) ).arg( firstLayerEnd + 2 ) );
  QVERIFY2( expected.match( mMessages->messages().at( 0 ).text ).hasMatch(), qPrintable( mMessages->messages().at( 0 ).text ) );
  QCOMPARE( mMessages->messages().at( 0 ).title, QStringLiteral( "Kartavia" ) );
  // The second message concerns the element after the fourth file's theme.
  QVERIFY( mMessages->messages().at( 1 ).text.contains( QStringLiteral( " in Datei " ) + trailingPath + QStringLiteral( " in Zeile " ) ) );
  // Files that could be opened are listed, broken or not.
  QCOMPARE( mConfig->themeFiles.size(), 4 );
}

void TestThemeTree::extentWithDecimalComma()
{
  Layer comma = layerOfCode( QStringLiteral( "point" ) );
  comma.xmin = QStringLiteral( "1,5" );
  comma.ymin = QStringLiteral( "2.5" );
  comma.xmax = QStringLiteral( "3,5" );
  comma.ymax = QStringLiteral( "4.5" );
  writeTheme( QStringLiteral( "th_1.xml" ), theme( QStringLiteral( "Umwelt\\Komma" ), QStringLiteral( "1" ), { comma } ) );
  build();

  QList<QTreeWidgetItem *> items;
  collectThemeItems( mRoot.get(), items );
  QCOMPARE( items.size(), 1 );
  const QgsRectangle extent = themeOf( items.first() ).layers.first()->extent;
  QCOMPARE( extent.xMinimum(), 0.0 );
  QCOMPARE( extent.yMinimum(), 2.5 );
  QCOMPARE( extent.xMaximum(), 0.0 );
  QCOMPARE( extent.yMaximum(), 4.5 );
}

void TestThemeTree::collectThemeFiles()
{
  // The same content goes into every name, so only a file's name and place decide whether it is
  // collected.
  const QByteArray content = ThemeFixture::themeXmlBytes( theme( QStringLiteral( "Umwelt\\T" ), QStringLiteral( "1" ) ) );
  const QStringList names { QStringLiteral( "TH_1.XML" ), QStringLiteral( "th_1.xml.bak" ), QStringLiteral( "x_th_1.xml" ),
                            QStringLiteral( "sub/th_2.xml" ), QStringLiteral( ".versteckt/th_3.xml" ),
                            QStringLiteral( "Sub2/tiefer/th_4.xml" ), QStringLiteral( "a.txt" ) };
  for ( const QString &name : names )
    QVERIFY( ThemeFixture::writeFile( mThemeDir + QLatin1Char( '/' ) + name, content ) );
  // A link back up must not make the scan endless nor read files twice.
  QVERIFY( QFile::link( mThemeDir, mThemeDir + QStringLiteral( "/sub/zurueck" ) ) );

  QStringList files;
  ThemeTreeBuilder::collectThemeFiles( QDir( mThemeDir ), &files );
  // Only names starting th_ and ending .xml in any letter case are taken. Other prefixes, other
  // suffixes and the hidden directory are skipped. Files in subdirectories, sub before Sub2, come
  // before the top directory's own file, and each appears once despite the link.
  const QStringList expected { mThemeDir + QStringLiteral( "/sub/th_2.xml" ), mThemeDir + QStringLiteral( "/Sub2/tiefer/th_4.xml" ),
                               mThemeDir + QStringLiteral( "/TH_1.XML" ) };
  QCOMPARE( files, expected );
}

void TestThemeTree::unreadableFileIsReported()
{
  const QString missing = mThemeDir + QStringLiteral( "/th_fehlt.xml" );
  QList<KvplusThema> themes;
  ThemeFileReader reader;
  // A missing file makes readThemeFile return false with no themes and one message carrying the
  // system's error text.
  QVERIFY( !reader.readThemeFile( missing, themes ) );
  QVERIFY( themes.isEmpty() );
  QCOMPARE( mMessages->count(), 1 );
  QCOMPARE( mMessages->last().text, QStringLiteral( "Fehler beim Lesen der Datei " ) + missing + QStringLiteral( ": No such file or directory" ) );
  mMessages->clear();

  // The superuser is not stopped by file permissions, so the locked file would be read.
  if ( geteuid() == 0 )
    QSKIP( "root reads every file" );
  writeTheme( QStringLiteral( "th_1.xml" ), theme( QStringLiteral( "Umwelt\\Lesbar" ), QStringLiteral( "1" ) ) );
  const QString locked = writeTheme( QStringLiteral( "th_2.xml" ), theme( QStringLiteral( "Umwelt\\Gesperrt" ), QStringLiteral( "2" ) ) );
  // Empty permissions make the file unreadable even for its owner.
  QVERIFY( QFile::setPermissions( locked, QFileDevice::Permissions() ) );
  build();
  // Restored before any check, because a failing check returns at once and would leave the file
  // locked.
  QFile::setPermissions( locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner );

  QCOMPARE( outline( mRoot.get() ), QStringLiteral( "Umwelt[Lesbar]" ) );
  QCOMPARE( mMessages->count(), 1 );
  QVERIFY2( mMessages->last().text.startsWith( QStringLiteral( "Fehler beim Lesen der Datei " ) + locked + QStringLiteral( ": " ) ),
            qPrintable( mMessages->last().text ) );
  // Unlike a file with a parse error, a file that cannot be opened is not listed.
  QCOMPARE( mConfig->themeFiles, QStringList( mThemeDir + QStringLiteral( "/th_1.xml" ) ) );
}

void TestThemeTree::declaredEncodings_data()
{
  // Each row names the encoding the file declares; the last is a name Qt does not know.
  QTest::addColumn<QString>( "encoding" );
  QTest::newRow( "utf-8" ) << "UTF-8";
  QTest::newRow( "windows-1252" ) << "windows-1252";
  QTest::newRow( "latin-1" ) << "ISO-8859-1";
  QTest::newRow( "unknown to Qt" ) << "x-kartavia-ansi";
}

void TestThemeTree::declaredEncodings()
{
  QFETCH( QString, encoding );
  // Umlauts in folder and theme names must come out unchanged whatever encoding is declared.
  ThemeFixture::Theme umlauts = theme( QStringLiteral( "Umwelt\\Gewässer\\Flüsse" ), QStringLiteral( "1\\1" ) );
  umlauts.encoding = encoding;
  writeTheme( QStringLiteral( "th_1.xml" ), umlauts );
  build();
  QCOMPARE( outline( mRoot.get() ), QStringLiteral( "Umwelt[Gewässer[Flüsse]]" ) );
  QCOMPARE( mMessages->count(), 0 );
}

void TestThemeTree::treeSignalsBlockedWhileBuilding()
{
  writeTheme( QStringLiteral( "th_1.xml" ), theme( QStringLiteral( "Umwelt\\Wasser\\Pegel" ), QStringLiteral( "1\\1" ) ) );
  QTreeWidget tree;
  QTreeWidgetItem *root = new QTreeWidgetItem( QStringList( QStringLiteral( "root" ) ) );
  tree.addTopLevelItem( root );
  // Counts itemChanged while the builder adds and fills items under a root that belongs to a real
  // tree.
  QSignalSpy changed( &tree, &QTreeWidget::itemChanged );
  ThemeTreeBuilder( *mConfig, mIcons ).loadDepartmentDirectory( mThemeDir, root );
  QCOMPARE( outline( root ), QStringLiteral( "Umwelt[Wasser[Pegel]]" ) );
  // No change signal reached the spy, and the tree's signals are on again after building.
  QCOMPARE( changed.count(), 0 );
  QVERIFY( !tree.signalsBlocked() );
}

void TestThemeTree::missingDirectoryOrRoot()
{
  writeTheme( QStringLiteral( "th_1.xml" ), theme( QStringLiteral( "Umwelt\\Pegel" ), QStringLiteral( "1" ) ) );
  ThemeTreeBuilder builder( *mConfig, mIcons );
  // A directory that does not exist, an empty path and a null root each leave the tree, the theme
  // file list and the messages as they were.
  builder.loadDepartmentDirectory( mThemeDir + QStringLiteral( "/gibtsnicht" ), mRoot.get() );
  builder.loadDepartmentDirectory( QString(), mRoot.get() );
  builder.loadDepartmentDirectory( mThemeDir, nullptr );
  QCOMPARE( mRoot->childCount(), 0 );
  QVERIFY( mConfig->themeFiles.isEmpty() );
  QCOMPARE( mMessages->count(), 0 );
  // A null parent gives a null item.
  QVERIFY( !builder.findOrCreateFolderItem( nullptr, Thema(), 0 ) );
}

void TestThemeTree::layerInsideStyleSection()
{
  // The reading passes over the style sections, but acts on a layer it meets there.
  Layer point = layerOfCode( QStringLiteral( "point" ) );
  // A second NamedLayer is placed inside the first layer's style section.
  point.arcGisXml = QStringLiteral( "<Display/><NamedLayer><Name>L009</Name><Source><Shape><Dir>d</Dir><File>f.shp</File></Shape></Source></NamedLayer>" );
  writeTheme( QStringLiteral( "th_1.xml" ), theme( QStringLiteral( "Umwelt\\Thema" ), QStringLiteral( "1" ), { point } ) );
  build();

  QList<QTreeWidgetItem *> items;
  collectThemeItems( mRoot.get(), items );
  QCOMPARE( items.size(), 1 );
  const KvplusThema record = themeOf( items.first() );
  // The nested layer is added after L001 as a layer of its own.
  QCOMPARE( record.layers.size(), 2 );
  QCOMPARE( record.layers.at( 0 )->name, QStringLiteral( "L001" ) );
  QCOMPARE( record.layers.at( 1 )->name, QStringLiteral( "L009" ) );
  QVERIFY( record.layers.at( 1 )->source && record.layers.at( 1 )->source->isShape );
  QCOMPARE( record.layers.at( 1 )->source->file, QStringLiteral( "f.shp" ) );
  QCOMPARE( mMessages->count(), 0 );
}

void TestThemeTree::elementInPlaceOfTextReportedWhereItStands()
{
  // Without SLD the first layer's lookup is reported; the second layer's title then fails.
  ThemeFixture::Theme noSld = theme( QStringLiteral( "Umwelt\\Thema" ), QStringLiteral( "1" ),
                                     { layerOfCode( QStringLiteral( "point" ) ), layerOfCode( QStringLiteral( "line" ) ) } );
  noSld.writeSld = false;
  // Only the second layer gets a title, which is replaced with an element below.
  noSld.layers[1].title = QStringLiteral( "Titel" );
  const QString path = writeTheme( QStringLiteral( "th_1.xml" ), noSld );
  QString xml = ThemeFixture::themeXml( noSld );
  // The title's text becomes an element on a line of its own.
  xml.replace( QStringLiteral( "<Title>Titel</Title>" ), QStringLiteral( "<Title>\n        <b/>\n        </Title>" ) );
  QVERIFY( ThemeFixture::writeFile( path, xml.toUtf8() ) );
  const int elementLine = xml.left( xml.indexOf( QStringLiteral( "<b/>" ) ) ).count( QLatin1Char( '\n' ) ) + 1;
  build();

  // The theme is dropped and no department item is made, so the outline is empty.
  QCOMPARE( outline( mRoot.get() ), QString() );
  QCOMPARE( mMessages->count(), 2 );
  // First comes the failed SLD lookup for the first layer, then the parse error.
  QVERIFY2( mMessages->messages().at( 0 ).text.startsWith( QStringLiteral( "Fehler beim Lesen der Datei " ) + mThemeDir + QStringLiteral( "/th_1.sld: " ) ),
            qPrintable( mMessages->messages().at( 0 ).text ) );
  const QRegularExpression expected( QStringLiteral( "^Parse-Fehler: .+ in Datei %1 in Zeile %2, Zeichen \\d+\\.\\n$" )
                                     .arg( QRegularExpression::escape( path ) ).arg( elementLine ) );
  QVERIFY2( expected.match( mMessages->messages().at( 1 ).text ).hasMatch(), qPrintable( mMessages->messages().at( 1 ).text ) );
}

QTEST_MAIN( TestThemeTree )
#include "TestThemeTree.moc"
