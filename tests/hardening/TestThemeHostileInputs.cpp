// Theme files made to break the tree's reader and the style step: each gives
// a clear message or a clean result, quickly and in bounded memory.

#include "MessageRecorder.h"
#include "PeakMemory.h"
#include "QgisTestApp.h"

#include "ModuleState.h"
#include "SymbolReader.h"
#include "ThemeDefinitionFile.h"
#include "ThemeFileReader.h"
#include "ThemeStyleReader.h"
#include "ZoomFileReader.h"

#include "KvplusThema.h"
#include "ShapeSource.h"
#include "ThemeLayer.h"

#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <qgsmarkersymbol.h>
#include <qgsmarkersymbollayer.h>
#include <qgsproject.h>
#include <qgssinglesymbolrenderer.h>
#include <qgsvectorlayer.h>

#include <cmath>
#include <limits>
#include <memory>

namespace
{
  // A shape source shared by themeXml and the 200 MB test, so every layer written here has the
  // same Source section.
  const QByteArray sSource = "<Source><Definition></Definition><Shape><Dir>x</Dir><File>y.shp</File></Shape></Source>";

  // Wraps inner in levels copies of open and close. For example, nested( "<x>", "</x>", 2, "a" )
  // gives "<x><x>a</x></x>".
  QByteArray nested( const QByteArray &open, const QByteArray &close, int levels, const QByteArray &inner = QByteArray() )
  {
    return open.repeated( levels ) + inner + close.repeated( levels );
  }

  //! One point layer L001 whose ArcGIS section is \a arcGis.
  QByteArray themeXml( const QByteArray &arcGis, const QByteArray &name = "L001", const QByteArray &beforeLayer = QByteArray() )
  {
    // beforeLayer goes between the LayerGroup start tag and the layer, which is where the metadata
    // rows put their md_metadata.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<LayerGroup Name=\"Test\" TreePath=\"Umwelt\\Test\" Position=\"1\" Layer=\"True\">\n" + beforeLayer +
           "<NamedLayer><Name>" + name + "</Name><Title>T</Title>" + sSource +
           "<GIS><ArcView3/><ArcGIS>" + arcGis + "</ArcGIS><Geomedia/></GIS></NamedLayer>\n</LayerGroup>\n";
  }

  // Builds the theme's SLD with one NamedLayer, matched by name. semanticType, rules and name are
  // pasted in unescaped, so markup in any of them makes a parse error.
  QByteArray themeSld( const QByteArray &semanticType = "generic:point", const QByteArray &rules = "<Rule><Title>R</Title><PointSymbolizer/></Rule>",
                       const QByteArray &name = "L001" )
  {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<StyledLayerDescriptor version=\"1.0.0\" xmlns=\"http://www.opengis.net/sld\">\n"
           "<NamedLayer><Name>" + name + "</Name><UserStyle><FeatureTypeStyle><SemanticTypeIdentifier>" + semanticType +
           "</SemanticTypeIdentifier>" + rules + "</FeatureTypeStyle></UserStyle></NamedLayer>\n</StyledLayerDescriptor>\n";
  }

  QByteArray classification( const QByteArray &classSymbol )
  {
    // A SimpleRenderer classification, so the style step sets one symbol for the whole layer.
    return "<Classification><LegendType>SimpleRenderer</LegendType><ClassSymbol>" + classSymbol + "</ClassSymbol></Classification>";
  }

  QByteArray simpleMarker( const QByteArray &size )
  {
    // size is written to both Size and XOffset, so sizesOutOfRange can check that both go through
    // the same conversion.
    return "<SLayer MarkerTyp=\"Simple\"><Allgemein RGBColor=\"255\" Size=\"" + size + "\" XOffset=\"" + size +
           "\"/><Spezifisch Style=\"1\"/></SLayer>";
  }

  //! Entities that each expand to ten of the one before: 10^9 "lol" at the end.
  QByteArray billionLaughsDtd( const QByteArray &root )
  {
    // root has to match the root element of the document that the DTD is put in front of.
    QByteArray dtd = "<!DOCTYPE " + root + " [\n<!ENTITY lol0 \"lol\">\n";
    for ( int i = 1; i <= 9; ++i )
    {
      dtd += "<!ENTITY lol" + QByteArray::number( i ) + " \"";
      for ( int j = 0; j < 10; ++j )
        dtd += "&lol" + QByteArray::number( i - 1 ) + ";";
      dtd += "\">\n";
    }
    return dtd + "]>\n";
  }

  bool writeFile( const QString &path, const QByteArray &content )
  {
    QFile file( path );
    // Returns false when the file cannot be opened or when fewer bytes than content were written.
    return file.open( QIODevice::WriteOnly | QIODevice::Truncate ) && file.write( content ) == content.size();
  }

  //! The theme of \a xmlPath with its one shape layer "L001" shown as \a mapLayer, as the loader leaves it before the style step.
  struct StyledLayer
  {
    // The layer points to this struct's source, and the theme points to its layer. mapLayer is
    // only pointed to; the project it was added to owns it.
    StyledLayer( const QString &xmlPath, QgsVectorLayer *mapLayer )
    {
      layer.name = QStringLiteral( "L001" );
      layer.source = &source;
      layer.mapLayer = mapLayer;
      theme.filePath = xmlPath;
      theme.layers << &layer;
    }
    // Copying is deleted because a copy's pointers would still point into the original's members.
    StyledLayer( const StyledLayer & ) = delete;
    StyledLayer &operator=( const StyledLayer & ) = delete;

    // Declared before the layer and the theme, which hold pointers to it.
    ShapeSource source;
    ThemeLayer layer;
    KvplusThema theme;
  };

  //! Checks that \a text begins as \a pattern does; "*" in the pattern stands for any text.
  bool matchesPattern( const QString &text, const QString &pattern )
  {
    // Pieces are looked for in order, each after the end of the one before. Only the first has to
    // sit at position 0, and text after the last piece is allowed. For example, "Parse-Fehler: bad
    // in Datei f in Zeile 3" matches "Parse-Fehler: * in Datei f": "Parse-Fehler: " is at 0 and "
    // in Datei f" is found after it.
    const QStringList pieces = pattern.split( QLatin1Char( '*' ) );
    int from = 0;
    for ( int i = 0; i < pieces.size(); ++i )
    {
      const int at = text.indexOf( pieces.at( i ), from );
      if ( at < 0 || ( i == 0 && at != 0 ) )
        return false;
      from = at + pieces.at( i ).size();
    }
    return true;
  }
}

class TestThemeHostileInputs : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void treeReader_data();
    void treeReader();
    void treeReaderOf200MegabyteFile();

    void styleStep_data();
    void styleStep();
    void sizesOutOfRange_data();
    void sizesOutOfRange();

    void metadataOfAReplacedTheme_data();
    void metadataOfAReplacedTheme();
    void zoomFile_data();
    void zoomFile();

  private:
    QString writeTheme( const QByteArray &xml, const QByteArray &sld );

    // Made new for each test function in init and dropped in cleanup, so the files and messages of
    // one row never reach the next.
    std::unique_ptr<QTemporaryDir> mDir;
    std::unique_ptr<MessageRecorder> mMessages;
};

void TestThemeHostileInputs::initTestCase()
{
  // Every measuring test relies on PeakMemory::reset, so a failing reset stops the whole test case
  // here.
  QVERIFY( PeakMemory::reset() );
}

void TestThemeHostileInputs::init()
{
  mDir = std::make_unique<QTemporaryDir>();
  mMessages = std::make_unique<MessageRecorder>();
}

void TestThemeHostileInputs::cleanup()
{
  // The recorder is dropped first, then the temporary directory with its files. Clearing the
  // project removes the memory layers the style tests added.
  mMessages.reset();
  mDir.reset();
  QgsProject::instance()->clear();
}

QString TestThemeHostileInputs::writeTheme( const QByteArray &xml, const QByteArray &sld )
{
  // The XML and the SLD share one base name in the same directory, and the expected messages name
  // the SLD by this path as %S. An empty result means a write failed.
  const QString xmlPath = mDir->filePath( QStringLiteral( "th_0101202612000000.xml" ) );
  if ( !writeFile( xmlPath, xml ) || !writeFile( mDir->filePath( QStringLiteral( "th_0101202612000000.sld" ) ), sld ) )
    return QString();
  return xmlPath;
}

void TestThemeHostileInputs::treeReader_data()
{
  QTest::addColumn<QByteArray>( "xml" );
  QTest::addColumn<QByteArray>( "sld" );
  QTest::addColumn<int>( "themes" );
  QTest::addColumn<QString>( "message" ); // "" none; "%X" the theme XML; "*" any text

  // Deep nesting inside the ArcGIS section: the theme is read and no message is given.
  QTest::newRow( "100,000 nested elements in a layer" ) << themeXml( nested( "<x>", "</x>", 100000 ) ) << themeSld() << 1 << QString();
  QTest::newRow( "100,000 nested elements before the layers" ) << themeXml( QByteArray(), "L001", nested( "<md_metadata>", "</md_metadata>", 100000 ) )
      << themeSld() << 1 << QString();
  // Layer groups nested 100,000 deep still give one theme and no message.
  QTest::newRow( "100,000 nested layer groups" ) << nested( "<LayerGroup Name=\"x\">", "</LayerGroup>", 100000 ) << themeSld() << 1 << QString();
  // Expansion in the theme XML gives no theme and one parse error naming the XML file.
  QTest::newRow( "entity expansion in the theme XML" )
      << QByteArray( "<?xml version=\"1.0\"?>\n" + billionLaughsDtd( "LayerGroup" ) + "<LayerGroup Name=\"&lol9;\"></LayerGroup>" )
      << themeSld() << 0 << QStringLiteral( "Parse-Fehler: * in Datei %X in Zeile *" );
  // Expansion in the SLD: the theme from the XML is still found, and one parse error names the
  // SLD.
  QTest::newRow( "entity expansion in the tree's theme SLD" ) << themeXml( QByteArray() )
      << QByteArray( "<?xml version=\"1.0\"?>\n" + billionLaughsDtd( "StyledLayerDescriptor" )
                     + "<StyledLayerDescriptor><NamedLayer><Name>L001</Name><SemanticTypeIdentifier>&lol9;</SemanticTypeIdentifier>"
                       "</NamedLayer></StyledLayerDescriptor>" )
      << 1 << QStringLiteral( "Parse-Fehler: * in Datei %S in Zeile *" );
  // The byte \xfc is not valid UTF-8, so the layer name makes the theme XML fail with an encoding
  // error.
  QTest::newRow( "Latin-1 bytes declared as UTF-8" ) << themeXml( QByteArray(), "L\xfc" ) << themeSld() << 0
      << QStringLiteral( "Parse-Fehler: Encountered incorrectly encoded content. in Datei %X in Zeile *" );
  // With a windows-1252 declaration the byte is accepted. The SLD here holds the layer name as
  // UTF-8 bytes and no rules, and the row expects one theme and no message.
  QTest::newRow( "Latin-1 bytes declared as windows-1252" )
      << themeXml( QByteArray(), "L\xfc" ).replace( "UTF-8", "windows-1252" ) << themeSld( "generic:point", QByteArray(), "L\xc3\xbc" ) << 1 << QString();
}

void TestThemeHostileInputs::treeReader()
{
  QFETCH( QByteArray, xml );
  QFETCH( QByteArray, sld );
  QFETCH( int, themes );
  QFETCH( QString, message );

  const QString xmlPath = writeTheme( xml, sld );
  QVERIFY( !xmlPath.isEmpty() );
  // Current memory is taken before the reset, so the peak growth counts only what reading the file
  // adds.
  const qint64 before = PeakMemory::currentMiB();
  QVERIFY( PeakMemory::reset() );
  QElapsedTimer timer;
  timer.start();
  ThemeFileReader reader;
  QList<KvplusThema> found;
  // readThemeFile returns true for every row here, broken files included. A bad file shows up as
  // fewer themes and a message.
  QVERIFY( reader.readThemeFile( xmlPath, found ) );
  const qint64 elapsed = timer.elapsed();
  QVERIFY2( elapsed < 10000, qPrintable( QStringLiteral( "%1 ms" ).arg( elapsed ) ) );
  QVERIFY2( PeakMemory::peakMiB() - before < 300, qPrintable( QStringLiteral( "%1 MiB" ).arg( PeakMemory::peakMiB() - before ) ) );

  QCOMPARE( found.size(), themes );
  if ( message.isEmpty() )
  {
    QCOMPARE( mMessages->texts(), QStringList() );
    return;
  }
  // Exactly one message is expected. The placeholders are swapped for the real paths before the
  // pattern is matched.
  QCOMPARE( mMessages->count(), 1 );
  message.replace( QLatin1String( "%X" ), xmlPath ).replace( QLatin1String( "%S" ), mDir->filePath( QStringLiteral( "th_0101202612000000.sld" ) ) );
  QVERIFY2( matchesPattern( mMessages->last().text, message ), qPrintable( mMessages->last().text ) );
}

void TestThemeHostileInputs::treeReaderOf200MegabyteFile()
{
  // Made here, never stored: a theme whose metadata fills 200 MB before its one layer.
  const QString xmlPath = mDir->filePath( QStringLiteral( "th_0101202612000000.xml" ) );
  {
    // Opened inside a block, so the file is closed with all its bytes written before it is
    // measured and read.
    QFile file( xmlPath );
    QVERIFY( file.open( QIODevice::WriteOnly ) );
    file.write( "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<LayerGroup Name=\"Gross\" TreePath=\"Umwelt\\Gross\" Position=\"1\" Layer=\"True\">\n<md_metadata xmlns:gmd=\"http://www.isotc211.org/2005/gmd\" xmlns:gco=\"http://www.isotc211.org/2005/gco\">\n" );
    // Chunks of 16,384 keyword elements, their text holding multi-byte UTF-8, are appended until
    // the file passes 200 MiB.
    const QByteArray chunk = QByteArray( "<gmd:keyword><gco:CharacterString>Gew\xc3\xa4sser</gco:CharacterString></gmd:keyword>\n" ).repeated( 16384 );
    while ( file.size() < 200 * 1024 * 1024 )
      QVERIFY( file.write( chunk ) == chunk.size() );
    // The only layer comes after all the metadata, so the reader has to get through the whole file
    // to find it.
    file.write( "</md_metadata>\n<NamedLayer><Name>L001</Name>" + sSource + "</NamedLayer>\n</LayerGroup>\n" );
  }
  QVERIFY( writeFile( mDir->filePath( QStringLiteral( "th_0101202612000000.sld" ) ), themeSld() ) );
  const qint64 fileMiB = QFileInfo( xmlPath ).size() / ( 1024 * 1024 );

  const qint64 before = PeakMemory::currentMiB();
  QVERIFY( PeakMemory::reset() );
  QElapsedTimer timer;
  timer.start();
  ThemeFileReader reader;
  QList<KvplusThema> found;
  QVERIFY( reader.readThemeFile( xmlPath, found ) );
  const qint64 elapsed = timer.elapsed();
  const qint64 growth = PeakMemory::peakMiB() - before;
  qDebug() << fileMiB << "MiB read in" << elapsed << "ms, peak growth" << growth << "MiB";
  // Removed at once rather than left for cleanup, so 200 MB do not stay on disk while the checks
  // run.
  QFile::remove( xmlPath );

  QCOMPARE( mMessages->texts(), QStringList() );
  QCOMPARE( found.size(), 1 );
  QCOMPARE( found.first().layers.size(), 1 );
  // The semantic type comes from the SLD, which shows the SLD was still matched to the layer after
  // the large XML was read.
  QCOMPARE( found.first().layers.first()->semanticType, QStringLiteral( "generic:point" ) );
  QCOMPARE( mMessages->texts(), QStringList() );
  QVERIFY2( elapsed < 120000, qPrintable( QStringLiteral( "%1 ms" ).arg( elapsed ) ) );
  // The file's bytes, their decoded text (two bytes a character) and what the parser needs besides.
  QVERIFY2( growth < 4 * fileMiB, qPrintable( QStringLiteral( "%1 MiB" ).arg( growth ) ) );
}

void TestThemeHostileInputs::styleStep_data()
{
  QTest::addColumn<QByteArray>( "xml" );
  QTest::addColumn<QByteArray>( "sld" );
  QTest::addColumn<QString>( "message" ); // "" none, and the symbol is read; "%X" the theme XML, "%S" the theme SLD; "*" any text

  // Holds no placeholder, so it is matched as written. The nesting limit it names is 32 levels.
  const QByteArray tooDeep = "Parse-Fehler: Symbole sind tiefer als 32 Ebenen verschachtelt in Datei xml in Zeile *";
  const QByteArray hashLine = "<SLayer LineTyp=\"Hash\"><HashLine>";
  const QByteArray hashLineEnd = "</HashLine></SLayer>";
  const QByteArray lineLeaf = "<SLayer LineTyp=\"Simple\"><Allgemein Color=\"1\" Width=\"1\"/><Spezifisch/></SLayer>";
  const QByteArray lineMarker = "<SLayer LineTyp=\"Marker\"><LineMarker>" + simpleMarker( "2" ) + "</LineMarker></SLayer>";
  // One halo level: a marker, then a halo whose fill layer's OutLine holds the next level. haloEnd
  // closes that level.
  const QByteArray halo = "<SLayer MarkerTyp=\"Simple\"><Allgemein Size=\"2\"/><Spezifisch/></SLayer><Halo Size=\"1\"><SLayer FillTyp=\"Simple\"><OutLine>";
  const QByteArray haloEnd = "</OutLine><Spezifisch/></SLayer></Halo>";

  // Four hash lines around a simple line stay within the 32-level limit, so the symbol is read.
  QTest::newRow( "line symbols nested as deep as writers go" )
      << themeXml( classification( nested( hashLine, hashLineEnd, 4, lineLeaf ) ) )
      << themeSld( "generic:line", "<Rule><Title>R</Title><LineSymbolizer/></Rule>" ) << QString();
  // 5,000 hash lines pass the limit, giving one too-deep message.
  QTest::newRow( "line symbols nested 5,000 levels" )
      << themeXml( classification( nested( hashLine, hashLineEnd, 5000, lineLeaf ) ) )
      << themeSld( "generic:line", "<Rule><Title>R</Title><LineSymbolizer/></Rule>" ) << QString( tooDeep );
  // A line marker's symbol is a marker, whose reader does not descend: nothing nests.
  QTest::newRow( "line markers nested 5,000 levels" )
      << themeXml( classification( nested( "<SLayer LineTyp=\"Marker\"><LineMarker>", "</LineMarker></SLayer>", 5000, lineMarker ) ) )
      << themeSld( "generic:line", "<Rule><Title>R</Title><LineSymbolizer/></Rule>" ) << QString();
  // Each halo's outline nests the next fill, so 5,000 halos also pass the limit.
  QTest::newRow( "halos nested 5,000 levels" )
      << themeXml( classification( nested( halo, haloEnd, 5000 ) ) ) << themeSld() << QString( tooDeep );
  // Unknown elements after the marker, 100,000 deep, neither stop the symbol from being read nor
  // give a message.
  QTest::newRow( "100,000 nested elements in a class symbol" )
      << themeXml( classification( simpleMarker( "2" ) + nested( "<x>", "</x>", 100000 ) ) ) << themeSld() << QString();
  QTest::newRow( "100,000 nested elements in the SLD rule" )
      << themeXml( classification( simpleMarker( "2" ) ) )
      << themeSld( "generic:point", "<Rule><Title>R</Title>" + nested( "<x>", "</x>", 100000 ) + "<PointSymbolizer/></Rule>" )
      << QString();
  // Markup inside a Name or a type text is a parse error, reported with the file it was found in:
  // the XML here, and the SLD in the next two rows.
  QTest::newRow( "parse error inside the layer's Name" )
      << themeXml( classification( simpleMarker( "2" ) ), "L001<x>" ) << themeSld()
      << QStringLiteral( "Parse-Fehler: * in Datei %X in Zeile *" );
  QTest::newRow( "parse error inside the SLD's Name" )
      << themeXml( classification( simpleMarker( "2" ) ) ) << themeSld( "generic:point", "<Rule/>", "L001<x>" )
      << QStringLiteral( "Parse-Fehler: * in Datei %S in Zeile *" );
  QTest::newRow( "parse error inside SemanticTypeIdentifier" )
      << themeXml( classification( simpleMarker( "2" ) ) ) << themeSld( "generic:point<x>" )
      << QStringLiteral( "Parse-Fehler: * in Datei %S in Zeile *" );
  // The DTD takes the place of themeSld's XML declaration line, and the rule title is replaced by
  // &lol9;. The message is matched literally, with "sld" as the file.
  QTest::newRow( "entity expansion in the theme SLD" )
      << themeXml( classification( simpleMarker( "2" ) ) )
      << QByteArray( "<?xml version=\"1.0\"?>\n" + billionLaughsDtd( "StyledLayerDescriptor" ) + themeSld().mid( themeSld().indexOf( '\n' ) + 1 ).replace( "<Title>R", "<Title>&lol9;" ) )
      << QStringLiteral( "Parse-Fehler: Entity expands to more characters than the entity expansion limit. in Datei sld in Zeile *" );
  QTest::newRow( "Latin-1 bytes declared as UTF-8" )
      << themeXml( classification( simpleMarker( "2" ) + "<x>\xfc</x>" ) ) << themeSld()
      << QStringLiteral( "Parse-Fehler: Encountered incorrectly encoded content. in Datei %X in Zeile *" );
}

void TestThemeHostileInputs::styleStep()
{
  QFETCH( QByteArray, xml );
  QFETCH( QByteArray, sld );
  QFETCH( QString, message );

  const QString xmlPath = writeTheme( xml, sld );
  QVERIFY( !xmlPath.isEmpty() );
  // Line rows get a LineString memory layer and all other rows a point layer, chosen by whether
  // the SLD holds a LineSymbolizer.
  const bool lines = sld.contains( "LineSymbolizer" );
  QgsVectorLayer *mapLayer = new QgsVectorLayer( lines ? QStringLiteral( "LineString?crs=EPSG:25832" ) : QStringLiteral( "Point?crs=EPSG:25832" ),
                                                 QStringLiteral( "v" ), QStringLiteral( "memory" ) );
  // The project takes the layer, and cleanup clears the project and the layer with it.
  QgsProject::instance()->addMapLayer( mapLayer );
  StyledLayer styled( xmlPath, mapLayer );

  const qint64 before = PeakMemory::currentMiB();
  QVERIFY( PeakMemory::reset() );
  QElapsedTimer timer;
  timer.start();
  ThemeStyleReader::applyThemeStyle( styled.theme );
  const qint64 elapsed = timer.elapsed();
  QVERIFY2( elapsed < 10000, qPrintable( QStringLiteral( "%1 ms" ).arg( elapsed ) ) );
  QVERIFY2( PeakMemory::peakMiB() - before < 300, qPrintable( QStringLiteral( "%1 MiB" ).arg( PeakMemory::peakMiB() - before ) ) );

  if ( message.isEmpty() )
  {
    QCOMPARE( mMessages->texts(), QStringList() );
    // On success, the style step leaves a single-symbol renderer with at least one symbol layer.
    const QgsSingleSymbolRenderer *renderer = dynamic_cast<const QgsSingleSymbolRenderer *>( mapLayer->renderer() );
    QVERIFY( renderer && renderer->symbol() );
    QVERIFY( renderer->symbol()->symbolLayerCount() >= 1 );
    return;
  }
  QCOMPARE( mMessages->count(), 1 );
  // The message's title is checked as well as its text.
  QCOMPARE( mMessages->last().title, QStringLiteral( "Kartavia" ) );
  message.replace( QLatin1String( "%X" ), xmlPath ).replace( QLatin1String( "%S" ), mDir->filePath( QStringLiteral( "th_0101202612000000.sld" ) ) );
  QVERIFY2( matchesPattern( mMessages->last().text, message ), qPrintable( mMessages->last().text ) );
}

void TestThemeHostileInputs::sizesOutOfRange_data()
{
  QTest::addColumn<QByteArray>( "size" );
  QTest::addColumn<double>( "millimetres" );

  // 100,000 points is the largest size kept; larger ones are clamped to it.
  QTest::newRow( "ordinary" ) << QByteArray( "10" ) << 3.5;
  QTest::newRow( "largest kept" ) << QByteArray( "100000" ) << 35277.0;
  // 10 points gives 3.5 mm and 100,000 gives 35277 mm. Any larger value, 1e308 and the decimal
  // comma form included, gives the same 35277, a negative one gives its negative, and inf and nan
  // give 0.
  QTest::newRow( "1e10" ) << QByteArray( "1e10" ) << 35277.0;
  QTest::newRow( "-1e10" ) << QByteArray( "-1e10" ) << -35277.0;
  QTest::newRow( "1e308" ) << QByteArray( "1e308" ) << 35277.0;
  QTest::newRow( "decimal comma" ) << QByteArray( "1,5e10" ) << 35277.0;
  QTest::newRow( "inf" ) << QByteArray( "inf" ) << 0.0;
  QTest::newRow( "nan" ) << QByteArray( "nan" ) << 0.0;
}

void TestThemeHostileInputs::sizesOutOfRange()
{
  QFETCH( QByteArray, size );
  QFETCH( double, millimetres );

  // The out-of-range size goes through the same XML, SLD and style step as an ordinary theme.
  const QString xmlPath = writeTheme( themeXml( classification( simpleMarker( size ) ) ), themeSld() );
  QgsVectorLayer *mapLayer = new QgsVectorLayer( QStringLiteral( "Point?crs=EPSG:25832" ), QStringLiteral( "v" ), QStringLiteral( "memory" ) );
  QgsProject::instance()->addMapLayer( mapLayer );
  StyledLayer styled( xmlPath, mapLayer );
  ThemeStyleReader::applyThemeStyle( styled.theme );

  QgsSingleSymbolRenderer *renderer = dynamic_cast<QgsSingleSymbolRenderer *>( mapLayer->renderer() );
  // A simple marker gives exactly one symbol layer.
  QVERIFY( renderer && renderer->symbol() && renderer->symbol()->symbolLayerCount() == 1 );
  const QgsSimpleMarkerSymbolLayer *marker = dynamic_cast<const QgsSimpleMarkerSymbolLayer *>( renderer->symbol()->symbolLayer( 0 ) );
  QVERIFY( marker );
  QCOMPARE( marker->size(), millimetres );
  // XOffset got the same value as Size, so the offset's x has to equal the size.
  QCOMPARE( marker->offset().x(), millimetres );
  // convertSize is also called directly: infinity gives 0, and 10 gives 3.5, matching the ordinary
  // row.
  QCOMPARE( SymbolReader::convertSize( size == "inf" ? std::numeric_limits<double>::infinity() : 10.0 ), size == "inf" ? 0.0 : 3.5 );
  // Out-of-range sizes are clamped without a message.
  QCOMPARE( mMessages->texts(), QStringList() );
}

void TestThemeHostileInputs::metadataOfAReplacedTheme_data()
{
  QTest::addColumn<QByteArray>( "metadata" );
  QTest::addColumn<bool>( "carried" );

  // Read into a document tree, which recurses once per level.
  const QByteArray keyword = "<keyword>Pegel</keyword>";
  // Ordinary and 200-level metadata are carried, while 100,000 levels give a null document.
  QTest::newRow( "ordinary" ) << QByteArray( "<md_metadata>" + keyword + "</md_metadata>" ) << true;
  QTest::newRow( "200 levels" ) << QByteArray( "<md_metadata>" + nested( "<x>", "</x>", 200, keyword ) + "</md_metadata>" ) << true;
  QTest::newRow( "100,000 levels" ) << QByteArray( "<md_metadata>" + nested( "<x>", "</x>", 100000, keyword ) + "</md_metadata>" ) << false;
}

void TestThemeHostileInputs::metadataOfAReplacedTheme()
{
  QFETCH( QByteArray, metadata );
  QFETCH( bool, carried );

  const QString xmlPath = writeTheme( themeXml( QByteArray(), "L001", metadata ), themeSld() );
  // A null pointer means the metadata is not carried. Otherwise the document's root is
  // md_metadata.
  const QSharedPointer<QDomDocument> document = ThemeDefinitionFile::readMetadataNode( xmlPath );
  QCOMPARE( !document.isNull(), carried );
  if ( carried )
    QCOMPARE( document->documentElement().tagName(), QStringLiteral( "md_metadata" ) );
}

void TestThemeHostileInputs::zoomFile_data()
{
  QTest::addColumn<QByteArray>( "content" );
  QTest::addColumn<int>( "records" );
  QTest::addColumn<QString>( "error" ); // "*" any text

  // Not const, because the entity row edits it in place, so that row has to come after the rows
  // that use the plain record.
  QByteArray record = "<Record>Altstadt<LowerLeft Xmin=\"1\" Ymin=\"2\"/><UpperRight Xmax=\"3\" Ymax=\"4\"/></Record>";
  QTest::newRow( "ordinary" ) << QByteArray( "<Zoommappe EPSG=\"25832\">" + record + "</Zoommappe>" ) << 1 << QString();
  // With Zoommappe at depth 1, 61 levels of x put the Record at depth 63 and its LowerLeft at 64,
  // the most allowed.
  QTest::newRow( "64 levels" ) << QByteArray( "<Zoommappe EPSG=\"25832\">" + nested( "<x>", "</x>", 61, record ) + "</Zoommappe>" ) << 1 << QString();
  QTest::newRow( "100,000 levels" ) << QByteArray( "<Zoommappe EPSG=\"25832\">" + nested( "<x>", "</x>", 100000, record ) + "</Zoommappe>" )
                                    << 0 << QStringLiteral( "Elemente sind tiefer als 64 Ebenen verschachtelt in Zeile 1, Zeichen *" );
  // Expansion in the record text makes the read fail, and no record is kept.
  QTest::newRow( "entity expansion" ) << QByteArray( "<?xml version=\"1.0\"?>\n" + billionLaughsDtd( "Zoommappe" ) + "<Zoommappe>" + record.replace( "Altstadt", "&lol9;" ) + "</Zoommappe>" )
                                      << 0 << QStringLiteral( "* in Zeile *" );
}

void TestThemeHostileInputs::zoomFile()
{
  QFETCH( QByteArray, content );
  QFETCH( int, records );
  QFETCH( QString, error );

  QElapsedTimer timer;
  timer.start();
  ZoomFileReader reader;
  // read returns true exactly when the row expects no error.
  QCOMPARE( reader.read( content ), error.isEmpty() );
  QVERIFY( timer.elapsed() < 5000 );
  // A failed read leaves no records.
  QCOMPARE( reader.records().size(), records );
  if ( !error.isEmpty() )
    QVERIFY2( matchesPattern( reader.errorString(), error ), qPrintable( reader.errorString() ) );
}

KV_QGIS_TEST_MAIN( TestThemeHostileInputs )
#include "TestThemeHostileInputs.moc"
