// Generates N theme definitions (three data layers each, with SLDs, spread
// over departments and folders) and times, in one run, the tree build of the
// theme browser and the whole construction of its dock (configuration, form,
// icons, tree and items) against a plain QXmlStreamReader pass over the same
// files. The passes alternate with the work they are compared with, and
// medians count. Then the dock is opened and closed ten times, and the
// resident memory after each opening shows whether anything stays behind.
//
// Usage: bench_themetree [count] [repeats]

#include "Config.h"
#include "KV4QGisGui.h"
#include "Platform.h"
#include "RecordMetaTypes.h"
#include "TestWorkspace.h"
#include "ThemeFixture.h"
#include "ThemeFormat.h"
#include "ThemeTreeBuilder.h"
#include "UserMessage.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTreeWidget>
#include <QXmlStreamReader>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cstdio>

namespace
{
  // Theme i goes to department i % 12, folder (i / 12) % 8 and subfolder (i / 96) % 4. After 384
  // themes the combinations repeat.
  const int sDepartments = 12;
  const int sFoldersPerDepartment = 8;
  const int sSubfolders = 4;

  //! Prints boxes instead of showing them.
  class PrintingHandler : public UserMessage::Handler
  {
    public:
      // Every box is counted, but only the first five since the last reset of count go to stderr.
      // Returning the default button lets the calling code continue as though the user had
      // accepted it.
      QMessageBox::StandardButton show( UserMessage::Kind, QWidget *, const QString &title, const QString &text,
                                        QMessageBox::StandardButtons, QMessageBox::StandardButton defaultButton ) override
      {
        ++count;
        if ( count <= 5 )
          std::fprintf( stderr, "[%s] %s\n", qPrintable( title ), qPrintable( text ) );
        return defaultButton;
      }
      int count = 0;
  };

  //! CPU time of the process in nanoseconds; steadier than the wall clock on a busy machine.
  qint64 cpuNanoseconds()
  {
    timespec now {};
    clock_gettime( CLOCK_PROCESS_CPUTIME_ID, &now );
    // The cast to qint64 comes before the multiplication, so the product of the seconds cannot
    // overflow a 32-bit time_t. CLOCK_PROCESS_CPUTIME_ID sums the time of all threads of the
    // process.
    return qint64( now.tv_sec ) * 1000000000 + now.tv_nsec;
  }

  // The values are sorted with no averaging, so an even count takes the upper middle value; for
  // example, four values yield sorted index 2.
  qint64 median( QVector<qint64> values )
  {
    std::sort( values.begin(), values.end() );
    return values.at( values.size() / 2 );
  }

  // ru_maxrss is the highest resident size so far, in kilobytes on Linux. Because it never
  // decreases, it shows growth and never release.
  long peakRssKb()
  {
    rusage usage {};
    getrusage( RUSAGE_SELF, &usage );
    return usage.ru_maxrss;
  }

  //! The resident memory now, from /proc/self/statm.
  long currentRssKb()
  {
    QFile statm( QStringLiteral( "/proc/self/statm" ) );
    if ( !statm.open( QIODevice::ReadOnly ) )
      return 0;
    const QList<QByteArray> fields = statm.readAll().split( ' ' );
    // The second field of statm is the resident size in pages. Multiplying by the page size over
    // 1024 gives kB, so a 4096-byte page counts 4. The function yields 0 when the file cannot be
    // opened or has fewer than two fields.
    return fields.size() > 1 ? fields.at( 1 ).toLong() * ( sysconf( _SC_PAGESIZE ) / 1024 ) : 0;
  }

  QString departmentName( int index )
  {
    // The index is padded to two digits, so 4 gives Fachbereich04; generate lowercases this for
    // the directory name.
    return QStringLiteral( "Fachbereich%1" ).arg( index, 2, 10, QLatin1Char( '0' ) );
  }

  //! The configuration of a user who may read every department, with \a themeDir as theme directory.
  QByteArray configuration( const QString &themeDir )
  {
    QString config = QStringLiteral( "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<configuration>\n<user name=\"bench\">\n<fachbereiche>\n" );
    // Every department gets the same theme directory as its StdDir and grants read only, to the
    // group leser.
    for ( int i = 0; i < sDepartments; ++i )
      config += QStringLiteral( "<fb name=\"%1\"><StdDir>%2</StdDir><permissions><group name=\"leser\" read=\"true\" write=\"false\" "
                                "rename=\"false\" delete=\"false\"/></permissions></fb>\n" )
                  .arg( departmentName( i ), themeDir );
    config += QStringLiteral( "</fachbereiche>\n<tree><dirs><dir>%1</dir></dirs></tree>\n</user>\n<groups>\n" ).arg( themeDir );
    config += QStringLiteral( "<group name=\"leser\"><user>%1</user></group>\n" ).arg( Platform::userName() );
    // The current user is put into both groups, leser and kvadmin.
    config += QStringLiteral( "<group name=\"kvadmin\"><user>%1</user></group>\n</groups>\n</configuration>\n" ).arg( Platform::userName() );
    return config.toUtf8();
  }

  // Every layer of every theme shares these two classes, A and B, and the two rules below, which
  // filter on art equal to A or B.
  const QString sArcGis = QStringLiteral(
    "<Definition></Definition>\n"
    "<Display ScaleSymbols=\"True\" ReferenceScale=\"0\"><Transparency>0</Transparency></Display>\n"
    "<AutoLabel DisplayLabels=\"False\"/>\n"
    "<Classification><LegendType>UniqueValueRenderer</LegendType>\n"
    "<ClassSymbol><Name>A</Name><Symbol><Color>255</Color><Size>2</Size></Symbol></ClassSymbol>\n"
    "<ClassSymbol><Name>B</Name><Symbol><Color>65280</Color><Size>2</Size></Symbol></ClassSymbol>\n"
    "</Classification>" );

  const QString sRules = QStringLiteral(
    "<Rule><Name></Name><Title>A</Title><MinScaleDenominator>0</MinScaleDenominator><MaxScaleDenominator>0</MaxScaleDenominator>"
    "<ogc:Filter><ogc:PropertyIsEqualTo><ogc:PropertyName>art</ogc:PropertyName><ogc:Literal>A</ogc:Literal></ogc:PropertyIsEqualTo></ogc:Filter>"
    "<PointSymbolizer><Graphic><Mark><WellKnownName>circle</WellKnownName><Fill><CssParameter name=\"fill\">#ff0000</CssParameter></Fill></Mark><Size>6</Size></Graphic></PointSymbolizer></Rule>\n"
    "<Rule><Name></Name><Title>B</Title><MinScaleDenominator>0</MinScaleDenominator><MaxScaleDenominator>0</MaxScaleDenominator>"
    "<ogc:Filter><ogc:PropertyIsEqualTo><ogc:PropertyName>art</ogc:PropertyName><ogc:Literal>B</ogc:Literal></ogc:PropertyIsEqualTo></ogc:Filter>"
    "<PointSymbolizer><Graphic><Mark><WellKnownName>circle</WellKnownName><Fill><CssParameter name=\"fill\">#00ff00</CssParameter></Fill></Mark><Size>6</Size></Graphic></PointSymbolizer></Rule>" );

  ThemeFixture::Layer withStyle( ThemeFixture::Layer layer )
  {
    // The layer is taken by value and returned with its style and fields replaced; the art field
    // is the one the rules' filters compare.
    layer.arcGisXml = sArcGis;
    layer.sldRulesXml = sRules;
    layer.fields = { { QStringLiteral( "art" ), QStringLiteral( "Art" ), QStringLiteral( "String" ), true },
                     { QStringLiteral( "name" ), QStringLiteral( "Name" ), QStringLiteral( "String" ), true },
                     { QStringLiteral( "Shape" ), QStringLiteral( "Shape" ), QStringLiteral( "Spatial" ), true } };
    return layer;
  }

  //! Writes the themes; returns every theme XML and SLD path.
  QStringList generate( const QString &root, int count )
  {
    QStringList files;
    for ( int i = 0; i < count; ++i )
    {
      const int department = i % sDepartments;
      const int folder = ( i / sDepartments ) % sFoldersPerDepartment;
      // With i = 100, this gives department 4, folder 0 and subfolder 1, in the directory
      // fachbereich04/teil0.
      const int subfolder = ( i / ( sDepartments * sFoldersPerDepartment ) ) % sSubfolders;
      ThemeFixture::Theme theme;
      theme.name = QStringLiteral( "Thema %1" ).arg( i );
      theme.fachbereich = departmentName( department );
      theme.folders = { QStringLiteral( "Ordner %1" ).arg( folder ), QStringLiteral( "Unterordner %1" ).arg( subfolder ) };
      theme.positions = { folder, subfolder };
      // Multiplying by 7919 and reducing modulo 1000 scatters the positions out of creation order;
      // i = 100 gives 900.
      theme.position = ( i * 7919 ) % 1000;
      theme.layers = { withStyle( ThemeFixture::shapeLayer( QStringLiteral( "generic:point" ) ) ),
                       withStyle( ThemeFixture::databaseLayer( QStringLiteral( "generic:line" ) ) ),
                       withStyle( ThemeFixture::gdbLayer( QStringLiteral( "generic:polygon" ) ) ) };
      const QString directory = root + QLatin1Char( '/' ) + departmentName( department ).toLower() + QStringLiteral( "/teil%1" ).arg( folder );
      const QString path = ThemeFixture::write( directory, QStringLiteral( "th_%1.xml" ).arg( i ), theme );
      // ThemeFixture::write signals failure with an empty path, and qFatal then ends the program.
      if ( path.isEmpty() )
        qFatal( "cannot write theme %d", i );
      // Each theme adds two entries, its XML and its SLD, so files holds 2·count paths.
      files << path << ThemeFormat::sldPathFor( path );
    }
    return files;
  }
}

namespace
{
  //! Reads every token of every file; returns the number of start elements.
  qint64 plainPass( const QStringList &files )
  {
    qint64 elements = 0;
    for ( const QString &path : files )
    {
      QFile file( path );
      // Files that cannot be opened are skipped without being counted.
      if ( !file.open( QIODevice::ReadOnly ) )
        continue;
      QXmlStreamReader reader( &file );
      while ( !reader.atEnd() )
      {
        if ( reader.readNext() == QXmlStreamReader::StartElement )
          ++elements;
      }
    }
    return elements;
  }

  int countItems( const QTreeWidgetItem *item )
  {
    // Starts at 1, so the item itself is included; a root with two leaf children gives 3.
    int result = 1;
    for ( int i = 0; i < item->childCount(); ++i )
      result += countItems( item->child( i ) );
    return result;
  }
}

int main( int argc, char **argv )
{
  qputenv( "QT_QPA_PLATFORM", "offscreen" );
  QApplication app( argc, argv );
  RecordMetaTypes::registerAll();
  PrintingHandler messages;
  UserMessage::setHandler( &messages );

  // count is not clamped, so a non-numeric argument gives 0 themes, whereas repeats is held to at
  // least 1.
  const int count = argc > 1 ? QString::fromLocal8Bit( argv[1] ).toInt() : 10000;
  const int repeats = std::max( 1, argc > 2 ? QString::fromLocal8Bit( argv[2] ).toInt() : 5 );

  QTemporaryDir dir;
  QElapsedTimer timer;
  timer.start();
  const QStringList files = generate( dir.path(), count );
  qint64 bytes = 0;
  for ( const QString &file : files )
    bytes += QFileInfo( file ).size();
  std::printf( "generated %d themes (%d files, %.1f MB) in %.2f s\n", count, int( files.size() ), bytes / 1048576.0, timer.elapsed() / 1000.0 );

  QHash<int, QIcon> icons;
  for ( int key : { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 16 } )
  {
    QPixmap pixmap( 16, 16 );
    // Each key gets a plain 16×16 pixmap whose hue is key·20, so key 16 has hue 320. The builder
    // receives this table.
    pixmap.fill( QColor::fromHsv( key * 20, 255, 255 ) );
    icons.insert( key, QIcon( pixmap ) );
  }

  // This first pass is untimed. It also means rssBefore includes the memory of generating the
  // files and of one reader pass.
  plainPass( files ); // warms the file cache for all
  const long rssBefore = peakRssKb();

  QVector<qint64> plainWall, plainCpu, buildWall, buildCpu;
  int items = 0;
  qint64 elements = 0;
  const auto timePlainPass = [&] {
    timer.restart();
    const qint64 cpu = cpuNanoseconds();
    // elements is overwritten on every run; every run reads the same files, so the count printed
    // at the end is that of the last run.
    elements = plainPass( files );
    plainCpu << cpuNanoseconds() - cpu;
    plainWall << timer.nsecsElapsed();
  };
  const auto timeTreeBuild = [&] {
    Config config;
    // The departments that Config brings are replaced by the twelve generated ones, all readable,
    // and the only directory is the temporary root. This makes the build depend on nothing but the
    // generated files.
    config.fachbereiche.clear();
    config.dirs = QStringList( dir.path() );
    for ( int i = 0; i < sDepartments; ++i )
    {
      Fachbereich department;
      department.name = departmentName( i );
      department.canRead = true;
      department.fromConfiguration = true;
      config.fachbereiche << department;
    }
    messages.count = 0;

    // The widget is created before the timer starts, so only filling and inserting the tree are
    // measured.
    QTreeWidget tree;
    timer.restart();
    const qint64 cpu = cpuNanoseconds();
    {
      // As the dock does it: filled first, then put into the tree.
      QTreeWidgetItem *root = new QTreeWidgetItem( QStringList( QStringLiteral( "root" ) ) );
      ThemeTreeBuilder( config, icons ).loadDepartmentDirectory( dir.path(), root );
      tree.insertTopLevelItem( 0, root );
    }
    buildCpu << cpuNanoseconds() - cpu;
    buildWall << timer.nsecsElapsed();
    // Counted after the timing, including the root item. This relies on the tree having a
    // top-level item.
    items = countItems( tree.topLevelItem( 0 ) );
    if ( messages.count )
      std::printf( "messages during the build: %d\n", messages.count );
  };

  // Even runs time the plain pass first and odd runs the tree build first, so neither always runs
  // in the same position.
  for ( int run = 0; run < repeats; ++run )
  {
    // Alternating, so that a busy machine slows both alike.
    if ( run % 2 == 0 )
    {
      timePlainPass();
      timeTreeBuild();
    }
    else
    {
      timeTreeBuild();
      timePlainPass();
    }
    std::printf( "run %d: plain pass %.1f ms (cpu %.1f ms), tree build %.1f ms (cpu %.1f ms)\n", run + 1, plainWall.last() / 1e6,
                 plainCpu.last() / 1e6, buildWall.last() / 1e6, buildCpu.last() / 1e6 );
  }

  std::printf( "files: %d, start elements: %lld, tree items: %d\n", int( files.size() ), elements, items );
  std::printf( "median plain pass: %.1f ms wall, %.1f ms cpu\n", median( plainWall ) / 1e6, median( plainCpu ) / 1e6 );
  std::printf( "median tree build: %.1f ms wall, %.1f ms cpu\n", median( buildWall ) / 1e6, median( buildCpu ) / 1e6 );
  std::printf( "ratio tree build / plain pass: %.2f wall, %.2f cpu (target <= 0.8)\n", double( median( buildWall ) ) / median( plainWall ),
               double( median( buildCpu ) ) / median( plainCpu ) );
  std::printf( "peak memory after the tree builds: %ld kB (before them: %ld kB)\n", peakRssKb(), rssBefore );

  // The dock as QGIS opens it: configuration, form, icons, tree and items.
  TestWorkspace workspace;
  workspace.createInstallation();
  // The key bench matches the user name in the written configuration.
  workspace.setUserKey( QStringLiteral( "bench" ) );
  workspace.writeConfig( configuration( dir.path() ) );
  QVector<qint64> dockPlainWall, dockWall;
  const auto timeDock = [&] {
    timer.restart();
    KV4QGisGui *dock = new KV4QGisGui( nullptr, Qt::WindowFlags() );
    // Only the construction is timed; counting and deletion fall outside the measurement. The tree
    // of the dock must have a top-level item.
    dockWall << timer.nsecsElapsed();
    items = countItems( dock->treeWidget->topLevelItem( 0 ) );
    delete dock;
  };
  const auto timeDockPlain = [&] {
    timer.restart();
    plainPass( files );
    dockPlainWall << timer.nsecsElapsed();
  };
  for ( int run = 0; run < repeats; ++run )
  {
    if ( run % 2 == 0 )
    {
      timeDockPlain();
      timeDock();
    }
    else
    {
      timeDock();
      timeDockPlain();
    }
  }
  QVector<qint64> configWall;
  // Config alone is timed after the dock runs rather than interleaved with them. Its median is
  // reported as the configuration share of a construction.
  for ( int run = 0; run < repeats; ++run )
  {
    timer.restart();
    const Config config;
    configWall << timer.nsecsElapsed();
  }
  std::printf( "dock: %d items; median construction %.1f ms (of which reading the configuration %.1f ms), median plain pass %.1f ms\n",
               items, median( dockWall ) / 1e6, median( configWall ) / 1e6, median( dockPlainWall ) / 1e6 );
  std::printf( "ratio dock construction / plain pass: %.2f wall (target <= 0.9)\n", double( median( dockWall ) ) / median( dockPlainWall ) );

  // Ten openings and closings: what the tenth leaves must be what the first left.
  QVector<long> resident;
  for ( int opening = 0; opening < 10; ++opening )
  {
    KV4QGisGui *dock = new KV4QGisGui( nullptr, Qt::WindowFlags() );
    // Sampled while the dock still exists, right after each opening.
    resident << currentRssKb();
    delete dock;
  }
  std::printf( "resident memory with the dock open, openings 1 to 10 (kB):" );
  for ( const long kb : qAsConst( resident ) )
    std::printf( " %ld", kb );
  std::printf( "\npeak memory over all: %ld kB; tenth opening / first: %.3f (target within 5 %%)\n", peakRssKb(),
               double( resident.last() ) / resident.first() );
  // The handler is unset before messages, a local of main, is destroyed at the return, so
  // UserMessage does not keep a pointer to it.
  UserMessage::setHandler( nullptr );
  return 0;
}
