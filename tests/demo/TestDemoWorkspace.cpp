// The demo workspace script: the themes it writes are read by the tree's
// reader and point at data that exist; a second run changes nothing, lost
// files come back, edited themes stay until --reset, and database settings
// replace only the address-search section of an existing configuration.

#include "KvplusThema.h"
#include "MessageRecorder.h"
#include "Platform.h"
#include "ThemeFileReader.h"
#include "ThemeFormat.h"
#include "ThemeLayer.h"
#include "ThemeSource.h"
#include "ZoomFileReader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace
{
  // True only when CI holds exactly "true". Any other value, or no value at all, counts as a local
  // run, and initTestCase uses this to choose between failing and skipping.
  bool inCi()
  {
    return qEnvironmentVariable( "CI" ) == QLatin1String( "true" );
  }

  //! Path relative to the workspace to the hash of the file's bytes.
  using Snapshot = QMap<QString, QByteArray>;

  // Hex SHA-1 of the file's bytes. A file that cannot be opened gives an empty array, so in
  // comparisons it matches a key that is missing from a Snapshot, because QMap::value also returns
  // an empty array.
  QByteArray hashOf( const QString &path )
  {
    QFile file( path );
    if ( !file.open( QIODevice::ReadOnly ) )
      return QByteArray();
    return QCryptographicHash::hash( file.readAll(), QCryptographicHash::Sha1 ).toHex();
  }

  // An empty array when the file cannot be opened. Callers notice the failure only through what
  // they then do with the empty content.
  QByteArray contentOf( const QString &path )
  {
    QFile file( path );
    return file.open( QIODevice::ReadOnly ) ? file.readAll() : QByteArray();
  }

  // Truncates before writing, so shorter content leaves no tail of the old file. It succeeds only
  // if every byte was written.
  bool writeContent( const QString &path, const QByteArray &content )
  {
    QFile file( path );
    return file.open( QIODevice::WriteOnly | QIODevice::Truncate ) && file.write( content ) == content.size();
  }
}

// All slots share the one workspace in mDir, which initTestCase creates once. QtTest runs the
// slots in declaration order, so each slot starts from the state earlier ones left; for example,
// the database test rewrites work/KVatArcGIS.cfg before the zoom test reads it.
class TestDemoWorkspace : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void themesPointAtTheirData();
    void secondRunChangesNothing();
    void lostFilesComeBackEditedThemesStayUntilReset();
    void databaseSettingsReplaceOnlyTheAddressSection();
    void zoomSetsNameReadableZoomFiles();

  private:
    bool createWorkspace( const QStringList &options = QStringList(),
                          const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment() );
    QStringList themeFiles() const;
    Snapshot snapshot() const;
    // Resolves a workspace-relative path such as "daten/planung.gdb" against mDir.
    QString path( const QString &relative ) const { return QDir( mDir.path() ).filePath( relative ); }

    // Removed together with the test object. It holds the whole generated workspace for every
    // slot.
    QTemporaryDir mDir;
    // The merged output of the last script run, used as the failure message whenever a run does
    // not succeed.
    QString mOutput;
};

// Both tools must be on PATH. A missing tool fails the run on CI but only skips it locally, and a
// QSKIP in initTestCase skips every test of the class.
void TestDemoWorkspace::initTestCase()
{
  for ( const QString &program : { QStringLiteral( "ogr2ogr" ), QStringLiteral( "gdal_translate" ) } )
  {
    if ( QStandardPaths::findExecutable( program ).isEmpty() )
    {
      if ( inCi() )
        QFAIL( qPrintable( program + QStringLiteral( " fehlt (scripts/install-packages.sh)" ) ) );
      QSKIP( qPrintable( program + QStringLiteral( " fehlt" ) ) );
    }
  }
  QVERIFY( mDir.isValid() );
  // This first run builds the workspace that all later slots inspect and rerun on.
  QVERIFY2( createWorkspace(), qPrintable( mOutput ) );
}

bool TestDemoWorkspace::createWorkspace( const QStringList &options, const QProcessEnvironment &environment )
{
  QProcess process;
  // Unless the caller sets KV_DEMO_PGHOST, every KV_DEMO_PG* variable is removed, so database
  // settings from the calling shell cannot reach the script. For example, an environment holding
  // only KV_DEMO_PGUSER loses it. Once a host is given, all variables pass through unchanged.
  QProcessEnvironment cleaned = environment;
  if ( !environment.contains( QStringLiteral( "KV_DEMO_PGHOST" ) ) )
  {
    for ( const QString &key : environment.keys() )
    {
      if ( key.startsWith( QLatin1String( "KV_DEMO_PG" ) ) )
        cleaned.remove( key );
    }
  }
  process.setProcessEnvironment( cleaned );
  // With merged channels, a single readAll collects stdout and stderr in the order they were
  // written.
  process.setProcessChannelMode( QProcess::MergedChannels );
  // The options come before the target directory, for example bash create-demo-workspace.sh
  // --reset <mDir>.
  process.start( QStringLiteral( "bash" ), QStringList { QStringLiteral( KV_SCRIPTS_DIR "/create-demo-workspace.sh" ) }
                 + options + QStringList { mDir.path() } );
  // Waits at most 60 s. A run counts as a success only if it finished, exited normally and
  // returned code 0, so a timeout or a crash returns false.
  const bool finished = process.waitForFinished( 60000 );
  mOutput = QString::fromLocal8Bit( process.readAll() );
  return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QStringList TestDemoWorkspace::themeFiles() const
{
  QStringList result;
  // Collects only files named th_*.xml, in any subdirectory of themen. The result is sorted so
  // that picking a theme by index in the edit test is stable from run to run.
  QDirIterator it( QDir( mDir.path() ).filePath( QStringLiteral( "themen" ) ), { QStringLiteral( "th_*.xml" ) }, QDir::Files,
                   QDirIterator::Subdirectories );
  while ( it.hasNext() )
    result << it.next();
  result.sort();
  return result;
}

// Covers themen, daten and work only. Keys are paths relative to the workspace, so they match
// base.relativeFilePath of any file looked up later.
Snapshot TestDemoWorkspace::snapshot() const
{
  Snapshot result;
  const QDir base( mDir.path() );
  for ( const QString &top : { QStringLiteral( "themen" ), QStringLiteral( "daten" ), QStringLiteral( "work" ) } )
  {
    QDirIterator it( base.filePath( top ), QDir::Files, QDirIterator::Subdirectories );
    while ( it.hasNext() )
    {
      const QString file = it.next();
      result.insert( base.relativeFilePath( file ), hashOf( file ) );
    }
  }
  return result;
}

void TestDemoWorkspace::themesPointAtTheirData()
{
  // Records every message raised while the themes are read. The list must stay empty, so a file
  // that is read but produces a warning still fails.
  MessageRecorder messages;
  ThemeFileReader reader;
  QList<KvplusThema> themes;
  // Each call appends the themes of one file to the shared list.
  for ( const QString &file : themeFiles() )
    QVERIFY( reader.readThemeFile( file, themes ) );
  QCOMPARE( messages.texts(), QStringList() );

  QStringList names;
  QSet<QString> departments;
  for ( const KvplusThema &theme : qAsConst( themes ) )
  {
    names << theme.name;
    departments << theme.fachbereich;
    QVERIFY2( !theme.layers.isEmpty(), qPrintable( theme.name ) );
    for ( const ThemeLayer *layer : theme.layers )
    {
      const QString where = theme.name + QStringLiteral( ": " ) + layer->title;
      QVERIFY2( layer->source, qPrintable( where ) );
      const ThemeSource &source = *layer->source;
      QVERIFY2( source.isShape || source.isGdb || source.isImage, qPrintable( where ) );
      // The data path is dir and file joined with '/' and passed through Platform::localPath
      // before the existence check.
      const QString data = Platform::localPath( source.dir + QLatin1Char( '/' ) + source.file );
      QVERIFY2( QFileInfo::exists( data ), qPrintable( where + QStringLiteral( " ohne Daten: " ) + data ) );
      QCOMPARE( layer->crs, QStringLiteral( "25832" ) );
      QVERIFY2( !layer->extent.isEmpty(), qPrintable( where ) );
      // An image or an image catalogue counts as raster and must be typed generic:raster. Every
      // other layer must be exactly generic:point, generic:line or generic:polygon.
      const bool raster = source.isImage || source.isImageCatalog;
      if ( raster )
        QCOMPARE( layer->semanticType, QStringLiteral( "generic:raster" ) );
      else
        QVERIFY2( QRegularExpression( QStringLiteral( "^generic:(point|line|polygon)$" ) ).match( layer->semanticType ).hasMatch(),
                  qPrintable( where + QStringLiteral( ": " ) + layer->semanticType ) );
      if ( source.isImageCatalog )
      {
        // The catalogue's images, relative to its index.
        QVERIFY( QFileInfo::exists( QFileInfo( data ).dir().filePath( QStringLiteral( "kachel_1.tif" ) ) ) );
      }
    }
  }
  // Departments are collected into a set, so repeats collapse and exactly these two must remain.
  QCOMPARE( departments, ( QSet<QString> { QStringLiteral( "Umwelt" ), QStringLiteral( "Planung" ) } ) );
  QStringList expected { QStringLiteral( "Baugebiete nach GRZ" ), QStringLiteral( "Biotoptypen" ), QStringLiteral( "Brunnen" ),
                         QStringLiteral( "Gewässer" ), QStringLiteral( "Höhenmodell" ), QStringLiteral( "Luftbilder" ),
                         QStringLiteral( "Straßen" ) };
  // A theme with rule-based labels and a classified raster.
  expected << QStringLiteral( "Brunnentiefen" ) << QStringLiteral( "Höhenstufen" );
  // Only where ogr2ogr writes File Geodatabases.
  if ( QFileInfo::exists( path( QStringLiteral( "daten/planung.gdb" ) ) ) )
    expected << QStringLiteral( "Bebauungspläne" );
  // Both lists are sorted, so the comparison ignores the order in which themes came out of the
  // files. The expected count is nine, or ten when the geodatabase exists.
  expected.sort();
  names.sort();
  QCOMPARE( names, expected );
}

// Compares the hashes of every file in themen, daten and work before and after a rerun. Requiring
// more than 20 files keeps a nearly empty workspace from passing trivially.
void TestDemoWorkspace::secondRunChangesNothing()
{
  const Snapshot before = snapshot();
  QVERIFY( before.size() > 20 );
  QVERIFY2( createWorkspace(), qPrintable( mOutput ) );
  QCOMPARE( snapshot(), before );
}

// Removes the first theme XML, its SLD and one shapefile, and renames the second theme as an edit
// would. A plain rerun must then restore the exact generated bytes of the lost theme and SLD while
// keeping the edit. Only --reset brings the edited theme back.
void TestDemoWorkspace::lostFilesComeBackEditedThemesStayUntilReset()
{
  const Snapshot generated = snapshot();
  const QStringList themes = themeFiles();
  QVERIFY( themes.size() >= 2 );
  const QString lost = themes.at( 0 );
  const QString edited = themes.at( 1 );
  const QString lostSld = ThemeFormat::sldPathFor( lost );
  const QString lostData = path( QStringLiteral( "daten/shape/brunnen.shp" ) );

  QVERIFY( QFile::remove( lost ) );
  QVERIFY( QFile::remove( lostSld ) );
  QVERIFY( QFile::remove( lostData ) );
  // A theme renamed in the theme browser.
  const QByteArray renamed = contentOf( edited ).replace( "Name=\"", "Name=\"Neu " );
  QVERIFY( writeContent( edited, renamed ) );

  QVERIFY2( createWorkspace(), qPrintable( mOutput ) );
  const QDir base( mDir.path() );
  QCOMPARE( hashOf( lost ), generated.value( base.relativeFilePath( lost ) ) );
  QCOMPARE( hashOf( lostSld ), generated.value( base.relativeFilePath( lostSld ) ) );
  // The shapefile only has to come back non-empty. Unlike the theme files, its bytes are not
  // compared with the first run.
  QVERIFY( QFileInfo( lostData ).size() > 0 );
  QCOMPARE( contentOf( edited ), renamed );

  QVERIFY2( createWorkspace( { QStringLiteral( "--reset" ) } ), qPrintable( mOutput ) );
  QCOMPARE( hashOf( edited ), generated.value( base.relativeFilePath( edited ) ) );
}

void TestDemoWorkspace::databaseSettingsReplaceOnlyTheAddressSection()
{
  const QString config = path( QStringLiteral( "work/KVatArcGIS.cfg" ) );
  // The match is greedy and crosses newlines, so it spans from the first <adressen> to the last
  // </adressen>.
  const QRegularExpression section( QStringLiteral( "<adressen>.*</adressen>" ), QRegularExpression::DotMatchesEverythingOption );
  const QString before = QString::fromUtf8( contentOf( config ) );
  QVERIFY( section.match( before ).hasMatch() );

  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert( QStringLiteral( "KV_DEMO_PGHOST" ), QStringLiteral( "db.example" ) );
  environment.insert( QStringLiteral( "KV_DEMO_PGPORT" ), QStringLiteral( "6543" ) );
  environment.insert( QStringLiteral( "KV_DEMO_PGDATABASE" ), QStringLiteral( "demo" ) );
  environment.insert( QStringLiteral( "KV_DEMO_PGUSER" ), QStringLiteral( "kv" ) );
  // The password holds <, & and a double quote. The check below expects < and & escaped as
  // entities, while the quote stays literal inside the element text.
  environment.insert( QStringLiteral( "KV_DEMO_PGPASSWORD" ), QStringLiteral( "a<b&\"c" ) );
  QVERIFY2( createWorkspace( {}, environment ), qPrintable( mOutput ) );

  const QString after = QString::fromUtf8( contentOf( config ) );
  const QString addresses = section.match( after ).captured( 0 );
  QVERIFY( addresses.contains( QLatin1String( "<server>db.example</server>" ) ) );
  QVERIFY( addresses.contains( QLatin1String( "<port>6543</port>" ) ) );
  QVERIFY( addresses.contains( QLatin1String( "<database>demo</database>" ) ) );
  QVERIFY( addresses.contains( QLatin1String( "<user>kv</user>" ) ) );
  QVERIFY( addresses.contains( QLatin1String( "<password>a&lt;b&amp;\"c</password>" ) ) );
  // When a database is given, useKvims must be false.
  QVERIFY( addresses.contains( QLatin1String( "<useKvims>false</useKvims>" ) ) );
  // Removes the section from both texts and compares the rest, which shows that nothing outside it
  // changed, down to whitespace.
  QCOMPARE( QString( after ).remove( section ), QString( before ).remove( section ) );
}

void TestDemoWorkspace::zoomSetsNameReadableZoomFiles()
{
  QDomDocument configuration;
  QVERIFY( configuration.setContent( contentOf( path( QStringLiteral( "work/KVatArcGIS.cfg" ) ) ) ) );
  // Reads every <zoom> element anywhere in the configuration through its path attribute, taken
  // exactly as it stands.
  const QDomNodeList zooms = configuration.elementsByTagName( QStringLiteral( "zoom" ) );
  QMap<QString, int> extents;
  for ( int i = 0; i < zooms.size(); ++i )
  {
    const QDomElement zoom = zooms.at( i ).toElement();
    ZoomFileReader reader;
    // The file named by the path must parse; if it does not, the reader's error text becomes the
    // failure message.
    QVERIFY2( reader.read( contentOf( zoom.attribute( QStringLiteral( "path" ) ) ) ), qPrintable( reader.errorString() ) );
    QCOMPARE( reader.epsg(), 25832 );
    QCOMPARE( reader.skippedRecords(), 0 );
    // Maps each zoom set's name to its record count. A repeated name would keep only the last
    // count, because QMap::insert replaces an existing value.
    extents.insert( zoom.attribute( QStringLiteral( "name" ) ), reader.records().size() );
  }
  // One zoom set zooms at once, the other opens the list.
  QCOMPARE( extents, ( QMap<QString, int> { { QStringLiteral( "Wiesbrück" ), 1 }, { QStringLiteral( "Stadtteile" ), 4 } } ) );
}

// Uses a core application without a GUI: the test only runs a script and reads files.
QTEST_GUILESS_MAIN( TestDemoWorkspace )
#include "TestDemoWorkspace.moc"
