// Pairing of the theme XML with the theme SLD, and the display, map-tip and
// hot-link sections.

#include "LoaderTestSupport.h"
#include "MessageRecorder.h"
#include "QgisTestApp.h"
#include "ThemeRecords.h"

#include "ShapeSource.h"
#include "StyleSectionReaders.h"
#include "ThemeFormat.h"
#include "ThemeStyleReader.h"

#include <QTemporaryDir>
#include <QTextCodec>
#include <QTest>
#include <QXmlStreamReader>

#include <qgsactionmanager.h>
#include <qgsexpressioncontextutils.h>
#include <qgsproject.h>
#include <qgsrasterlayer.h>
#include <qgsvectorlayer.h>

#include <memory>

namespace
{
  //! Records which converter was called for which layer.
  class RecordingReaders : public StyleSectionReaders
  {
    public:
      // Ordered log of "kind:layerName" entries, one per reader call; init empties it before each
      // test and the tests compare the whole list, so both the set of calls and their order are
      // checked.
      QStringList calls;

      void readLabelClasses( QXmlStreamReader &, ThemeLayer &layer ) override { calls << "labels:" + layer.name; }
      void readAnnotationClasses( QXmlStreamReader &, ThemeLayer &layer ) override { calls << "annotation:" + layer.name; }
      // A "(Ende)" suffix marks a call made with a theme XML reader that is already at its end;
      // differentOrderLosesLaterXmlSections uses it to tell that no ArcGIS section was left to
      // read for that layer.
      void readClassification( QXmlStreamReader &xml, ThemeLayer &layer ) override
      {
        calls << "classification:" + layer.name + ( xml.atEnd() ? QStringLiteral( "(Ende)" ) : QString() );
      }
      void readSldRules( QXmlStreamReader &, QXmlStreamReader &, ThemeLayer &layer ) override { calls << "rules:" + layer.name; }
      void readRasterRule( QXmlStreamReader &, ThemeLayer &layer ) override { calls << "raster:" + layer.name; }
  };

  // Builds a point memory layer in EPSG:25832 with the string fields NAME, URL and ORT, and
  // registers it with the project instance, so the project clear() in init and cleanup removes it
  // between tests and rows.
  QgsVectorLayer *memoryLayer( const QString &name )
  {
    QgsVectorLayer *layer = new QgsVectorLayer( QStringLiteral( "Point?crs=EPSG:25832&field=NAME:string&field=URL:string&field=ORT:string" ),
                                                name, QStringLiteral( "memory" ) );
    QgsProject::instance()->addMapLayer( layer );
    return layer;
  }

  // Unsaved feature with fixed values; the expected texts in mapTips_data and hotlink_data
  // ("Mühle", "Nord" and the example URL) come from these attributes.
  QgsFeature featureOf( QgsVectorLayer *layer )
  {
    QgsFeature feature( layer->fields() );
    feature.setAttribute( QStringLiteral( "NAME" ), QStringLiteral( "Mühle" ) );
    feature.setAttribute( QStringLiteral( "URL" ), QStringLiteral( "https://example.org/muehle?a=1&b=2" ) );
    feature.setAttribute( QStringLiteral( "ORT" ), QStringLiteral( "Nord" ) );
    return feature;
  }

  // Expands every [% … %] part of text against featureOf's feature, with global, project and layer
  // scopes; for example "[%NAME%] <br> [%ORT%]" becomes "Mühle <br> Nord", and text outside the
  // brackets is kept as it is.
  QString evaluated( const QString &text, QgsVectorLayer *layer )
  {
    QgsExpressionContext context( QgsExpressionContextUtils::globalProjectLayerScopes( layer ) );
    context.setFeature( featureOf( layer ) );
    return QgsExpression::replaceExpressionText( text, &context );
  }

  //! The ArcGIS section of one layer of the theme XML.
  QByteArray xmlLayer( const QByteArray &id, const QByteArray &beforeClassification, const QByteArray &afterClassification = QByteArray() )
  {
    // The first insert lands before Classification and the second after it, inside ArcGIS; tests
    // put Display and AutoLabel before it and maptips and hotlink after it, and the layer id in
    // Name is what is matched against the SLD.
    return "<NamedLayer><Name>" + id + "</Name><Title>T</Title><Active>True</Active><Visible>True</Visible>"
           "<Source><Definition></Definition><Shape><Dir>x</Dir><File>y.shp</File></Shape></Source>"
           "<SelectionProperties/><GIS><ArcView3></ArcView3><ArcGIS><Definition></Definition>"
           + beforeClassification + "<Classification><LegendType>SimpleRenderer</LegendType></Classification>"
           + afterClassification + "</ArcGIS><Geomedia></Geomedia></GIS></NamedLayer>\n";
  }

  QByteArray sldLayer( const QByteArray &id, const QByteArray &semanticType )
  {
    // xmlns="" removes the default SLD namespace declared on the root, so Name, UserStyle and
    // SemanticTypeIdentifier inside are unqualified elements; the semantic type placed here is
    // what the tests later expect in ThemeLayer::semanticType.
    return "<NamedLayer xmlns=\"\"><Name>" + id + "</Name><UserStyle><Title></Title><FeatureTypeStyle><Name></Name>"
           "<SemanticTypeIdentifier>" + semanticType + "</SemanticTypeIdentifier>"
           "<Rule><Name></Name><MinScaleDenominator>0</MinScaleDenominator><MaxScaleDenominator>0</MaxScaleDenominator></Rule>"
           "</FeatureTypeStyle></UserStyle></NamedLayer>\n";
  }

  QByteArray themeXml( const QByteArray &layers )
  {
    // declaredEncodingOfThemeXml rewrites the exact text encoding="UTF-8" in this declaration, so
    // that spelling has to stay.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<LayerGroup Name=\"Test\" Layer=\"True\">\n" + layers + "</LayerGroup>\n";
  }

  QByteArray themeSld( const QByteArray &layers )
  {
    // Root with the SLD and OGC namespaces around the NamedLayer blocks from sldLayer.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<StyledLayerDescriptor version=\"1.0.0\" "
           "xmlns=\"http://www.opengis.net/sld\" xmlns:ogc=\"http://www.opengis.net/ogc\">\n"
           + layers + "</StyledLayerDescriptor>\n";
  }

  QByteArray displaySection( const QByteArray &transparency )
  {
    // Transparency is a percentage: "20" makes the map layer's opacity 0.8 and "50" makes it 0.5,
    // as pairingHandsEachSectionToItsLayer checks; ScaleSymbols and ReferenceScale become the
    // record's scaleSymbols and referenceScale.
    return "<Display ScaleSymbols=\"True\" ReferenceScale=\"5000\"><Transparency>" + transparency + "</Transparency></Display>";
  }

  //! A reader standing on the first start element named \a name.
  bool moveTo( QXmlStreamReader &xml, const QString &name )
  {
    // Reads forward token by token and stops on the first matching start element, which is the
    // position the read* functions under test are given; false means the document ended first, and
    // the callers turn that into a QVERIFY failure.
    while ( !xml.atEnd() )
    {
      xml.readNext();
      if ( xml.isStartElement() && xml.name() == name )
        return true;
    }
    return false;
  }
}

// Drives ThemeStyleReader through ThemeRecords fixtures: the whole theme apply with XML and SLD
// pairing and error messages, then readDisplay, readMapTips and readHotlink one section at a time
// on hand-made streams.
class TestLoaderStyle : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pairingHandsEachSectionToItsLayer();
    void unmatchedSldLayerIsSkipped();
    void differentOrderLosesLaterXmlSections();
    void recordWithoutMapLayerGetsNoStyle();
    void missingOrBrokenFiles_data();
    void missingOrBrokenFiles();

    void declaredEncodingOfThemeXml_data();
    void declaredEncodingOfThemeXml();
    void display_data();
    void display();
    void mapTips_data();
    void mapTips();
    void hotlink_data();
    void hotlink();

  private:
    //! A layer of \a kind ("vector": memory, "raster": the test image in the project); null for others.
    QgsMapLayer *layerOfKind( const QString &kind );

    // Lives for the whole test case and holds the GeoTIFF written in initTestCase, which
    // layerOfKind opens for each "raster" row.
    QTemporaryDir mData;
    QString mImagePath;
    // Installed once as ThemeStyleReader's section readers, so the label, annotation,
    // classification, rule and raster calls of every test end up in its calls list instead of a
    // real conversion.
    RecordingReaders mReaders;
    // Made new in init for every test and row, so count(), texts() and last() only see the
    // messages of the current test.
    std::unique_ptr<MessageRecorder> mMessages;
};

QgsMapLayer *TestLoaderStyle::layerOfKind( const QString &kind )
{
  if ( kind == QLatin1String( "vector" ) )
    return memoryLayer( QStringLiteral( "v" ) );
  // Every kind other than "vector" and "raster" gives null; the "none" rows use this to test
  // records without a map layer.
  if ( kind != QLatin1String( "raster" ) )
    return nullptr;
  // Opens the 2x2 GeoTIFF from initTestCase through GDAL; layers with the names "v" or "r" can
  // repeat across rows because init clears the project each time.
  QgsRasterLayer *raster = new QgsRasterLayer( mImagePath, QStringLiteral( "r" ), QStringLiteral( "gdal" ) );
  QgsProject::instance()->addMapLayer( raster );
  return raster;
}

void TestLoaderStyle::initTestCase()
{
  // gdal_create writes a one-band 2x2 GTiff in EPSG:25832 spanning 0..2 in both axes; if the tool
  // fails, QVERIFY stops the whole test case before any test runs.
  mImagePath = mData.filePath( QStringLiteral( "bild.tif" ) );
  QVERIFY( LoaderTest::runTool( QStringLiteral( "gdal_create" ),
                                { "-of", "GTiff", "-outsize", "2", "2", "-bands", "1", "-a_srs", "EPSG:25832", "-a_ullr", "0", "2", "2", "0", mImagePath } ) );
  // Hands out the address of the member mReaders, which stays valid for as long as this test
  // object lives.
  ThemeStyleReader::setSectionReaders( &mReaders );
}

void TestLoaderStyle::init()
{
  // Layers added by an earlier test or row are dropped here, so opacity and action checks only see
  // layers made in the current one.
  QgsProject::instance()->clear();
  mReaders.calls.clear();
  mMessages.reset( new MessageRecorder );
}

void TestLoaderStyle::cleanup()
{
  mMessages.reset();
  QgsProject::instance()->clear();
}

// L001 carries a display section, AutoLabel, map tips and a hot link, L002 only a display section,
// and L003 nothing; the expected calls show that the SLD semantic type picks the readers: point
// gives labels, classification and rules, raster gives only the raster rule, and text gives only
// annotation.
void TestLoaderStyle::pairingHandsEachSectionToItsLayer()
{
  ThemeRecords records;
  ThemeLayer *points = records.add( new ShapeSource, QStringLiteral( "Punkte" ), QStringLiteral( "L001" ) );
  ThemeLayer *raster = records.add( new ShapeSource, QStringLiteral( "Bild" ), QStringLiteral( "L002" ) );
  ThemeLayer *text = records.add( new ShapeSource, QStringLiteral( "Text" ), QStringLiteral( "L003" ) );
  points->mapLayer = memoryLayer( points->title );
  // The raster record also gets a vector memory layer, so readRasterRule being called for L002
  // depends on "generic:raster" in the SLD and not on the class of the map layer.
  raster->mapLayer = memoryLayer( raster->title );
  text->mapLayer = memoryLayer( text->title );
  records.setThemeFiles( themeXml( xmlLayer( "L001", displaySection( "20" ) + "<AutoLabel DisplayLabels=\"True\"/>",
                                             "<maptips><Expression>[NAME]</Expression></maptips>"
                                             "<hotlink><HotlinkField>URL</HotlinkField></hotlink>" )
                                   + xmlLayer( "L002", displaySection( "50" ) ) + xmlLayer( "L003", QByteArray() ) ),
                         themeSld( sldLayer( "L001", "generic:point" ) + sldLayer( "L002", "generic:raster" )
                                   + sldLayer( "L003", "generic:text" ) ) );

  ThemeStyleReader::applyThemeStyle( records.theme() );

  QVERIFY2( mMessages->count() == 0, qPrintable( mMessages->texts().join( '\n' ) ) );
  QCOMPARE( mReaders.calls, ( QStringList { "labels:L001", "classification:L001", "rules:L001", "raster:L002", "annotation:L003" } ) );
  QCOMPARE( points->semanticType, QStringLiteral( "generic:point" ) );
  QCOMPARE( raster->semanticType, QStringLiteral( "generic:raster" ) );
  QCOMPARE( text->semanticType, QStringLiteral( "generic:text" ) );
  QCOMPARE( points->mapLayer->opacity(), 0.8 );
  QVERIFY( points->scaleSymbols );
  QCOMPARE( points->referenceScale, 5000.0 );
  QgsVectorLayer *pointLayer = qobject_cast<QgsVectorLayer *>( points->mapLayer );
  // The ArcView field reference [NAME] becomes the expression form [%NAME%].
  QCOMPARE( pointLayer->mapTipTemplate(), QStringLiteral( "[%NAME%]" ) );
  // The hot link section adds exactly one action shown for features.
  QCOMPARE( pointLayer->actions()->actions( QStringLiteral( "Feature" ) ).size(), 1 );
  // A raster layer's display section is read at the end of its named layer.
  QCOMPARE( raster->mapLayer->opacity(), 0.5 );
}

// The SLD holds L009, which no record has; it must be passed over with no reader call and no
// message, and L002 after it is still paired, with opacity 0.7 from transparency 30 and its own
// semantic type.
void TestLoaderStyle::unmatchedSldLayerIsSkipped()
{
  ThemeRecords records;
  ThemeLayer *first = records.add( new ShapeSource, QStringLiteral( "Eins" ), QStringLiteral( "L001" ) );
  ThemeLayer *second = records.add( new ShapeSource, QStringLiteral( "Zwei" ), QStringLiteral( "L002" ) );
  first->mapLayer = memoryLayer( first->title );
  second->mapLayer = memoryLayer( second->title );
  records.setThemeFiles( themeXml( xmlLayer( "L001", displaySection( "10" ) ) + xmlLayer( "L002", displaySection( "30" ) ) ),
                         themeSld( sldLayer( "L001", "generic:point" ) + sldLayer( "L009", "generic:line" )
                                   + sldLayer( "L002", "generic:polygon" ) ) );

  ThemeStyleReader::applyThemeStyle( records.theme() );

  QCOMPARE( mReaders.calls, ( QStringList { "classification:L001", "rules:L001", "classification:L002", "rules:L002" } ) );
  QCOMPARE( first->mapLayer->opacity(), 0.9 );
  QCOMPARE( second->mapLayer->opacity(), 0.7 );
  QCOMPARE( second->semanticType, QStringLiteral( "generic:polygon" ) );
  QCOMPARE( mMessages->count(), 0 );
}

// The XML lists L002 before L001 while the SLD lists L001 first; reading L001 moves the XML stream
// past L002, so L002's classification gets a stream at its end and its opacity stays at the
// default 1.0, while its SLD semantic type and rules are still applied.
void TestLoaderStyle::differentOrderLosesLaterXmlSections()
{
  ThemeRecords records;
  ThemeLayer *first = records.add( new ShapeSource, QStringLiteral( "Eins" ), QStringLiteral( "L001" ) );
  ThemeLayer *second = records.add( new ShapeSource, QStringLiteral( "Zwei" ), QStringLiteral( "L002" ) );
  first->mapLayer = memoryLayer( first->title );
  second->mapLayer = memoryLayer( second->title );
  records.setThemeFiles( themeXml( xmlLayer( "L002", displaySection( "30" ) ) + xmlLayer( "L001", displaySection( "10" ) ) ),
                         themeSld( sldLayer( "L001", "generic:point" ) + sldLayer( "L002", "generic:line" ) ) );

  ThemeStyleReader::applyThemeStyle( records.theme() );

  // L002 stands before L001 in the theme XML: once passed, its sections are gone; its SLD rules are still read.
  QCOMPARE( mReaders.calls, ( QStringList { "classification:L001", "rules:L001", "classification:L002(Ende)", "rules:L002" } ) );
  QCOMPARE( first->mapLayer->opacity(), 0.9 );
  QCOMPARE( second->mapLayer->opacity(), 1.0 );
  QCOMPARE( second->semanticType, QStringLiteral( "generic:line" ) );
}

// L001 has no map layer: no reader is called for it and its semanticType stays empty, and its hot
// link must not add an action to L002's layer, which only gets opacity 0.6 from transparency 40.
void TestLoaderStyle::recordWithoutMapLayerGetsNoStyle()
{
  ThemeRecords records;
  ThemeLayer *without = records.add( new ShapeSource, QStringLiteral( "Ohne" ), QStringLiteral( "L001" ) );
  ThemeLayer *with = records.add( new ShapeSource, QStringLiteral( "Mit" ), QStringLiteral( "L002" ) );
  with->mapLayer = memoryLayer( with->title );
  records.setThemeFiles( themeXml( xmlLayer( "L001", displaySection( "10" ), "<hotlink><HotlinkField>URL</HotlinkField></hotlink>" )
                                   + xmlLayer( "L002", displaySection( "40" ) ) ),
                         themeSld( sldLayer( "L001", "generic:point" ) + sldLayer( "L002", "generic:point" ) ) );

  ThemeStyleReader::applyThemeStyle( records.theme() );

  QCOMPARE( without->semanticType, QString() );
  QCOMPARE( mReaders.calls, ( QStringList { "classification:L002", "rules:L002" } ) );
  QCOMPARE( with->mapLayer->opacity(), 0.6 );
  QCOMPARE( qobject_cast<QgsVectorLayer *>( with->mapLayer )->actions()->actions().size(), 0 );
  QCOMPARE( mMessages->count(), 0 );
}

// Row data: sld is the file content, writeSld false deletes the file before the apply, and
// expectedStart is the start of the one message that is expected.
void TestLoaderStyle::missingOrBrokenFiles_data()
{
  QTest::addColumn<QByteArray>( "sld" );
  QTest::addColumn<bool>( "writeSld" );
  QTest::addColumn<QString>( "expectedStart" );

  QTest::newRow( "no theme SLD" ) << QByteArray() << false << "Fehler beim Öffnen der Datei ";
  QTest::newRow( "broken theme SLD" ) << QByteArray( "<StyledLayerDescriptor><NamedLayer><Name>L001</Name></Oops>" ) << true
                                      << "Parse-Fehler: ";
}

void TestLoaderStyle::missingOrBrokenFiles()
{
  QFETCH( QByteArray, sld );
  QFETCH( bool, writeSld );
  QFETCH( QString, expectedStart );

  ThemeRecords records;
  ThemeLayer *layer = records.add( new ShapeSource, QStringLiteral( "Eins" ), QStringLiteral( "L001" ) );
  layer->mapLayer = memoryLayer( layer->title );
  records.setThemeFiles( themeXml( xmlLayer( "L001", displaySection( "10" ) ) ), sld );
  // The SLD path is derived from the theme file path; QVERIFY on remove requires setThemeFiles to
  // have written that file even for the empty content of the first row.
  const QString sldPath = ThemeFormat::sldPathFor( records.theme().filePath );
  if ( !writeSld )
    QVERIFY( QFile::remove( sldPath ) );

  ThemeStyleReader::applyThemeStyle( records.theme() );

  // Either failure gives exactly one message with this title, naming the SLD path, and no section
  // is applied: the opacity stays 1.0 although the XML says transparency 10.
  QCOMPARE( mMessages->count(), 1 );
  QCOMPARE( mMessages->last().title, QStringLiteral( "Kartavia" ) );
  const QString text = mMessages->last().text;
  QVERIFY2( text.startsWith( expectedStart ) && text.contains( sldPath ), qPrintable( text ) );
  QCOMPARE( layer->mapLayer->opacity(), 1.0 );
}

// The third row uses a name Qt has no codec for; the expectation is that the reader then decodes
// the bytes as windows-1252.
void TestLoaderStyle::declaredEncodingOfThemeXml_data()
{
  QTest::addColumn<QString>( "encoding" );
  QTest::newRow( "UTF-8" ) << "UTF-8";
  QTest::newRow( "windows-1252" ) << "windows-1252";
  QTest::newRow( "unknown to Qt: read as windows-1252" ) << "x-kartavia-ansi";
}

void TestLoaderStyle::declaredEncodingOfThemeXml()
{
  // A theme XML rewritten in the platform's 8-bit encoding names it in its declaration.
  QFETCH( QString, encoding );
  ThemeRecords records;
  ThemeLayer *layer = records.add( new ShapeSource, QStringLiteral( "Eins" ), QStringLiteral( "L001" ) );
  QgsVectorLayer *vectorLayer = memoryLayer( layer->title );
  layer->mapLayer = vectorLayer;
  QString xml = QString::fromUtf8( themeXml( xmlLayer( "L001", displaySection( "20" ),
                                                       "<maptips><Expression>\"Größe: \" &amp; [NAME]</Expression></maptips>" ) ) );
  // Only the declared name changes; the encoding the bytes are written in is chosen on the next
  // line.
  xml.replace( QStringLiteral( "encoding=\"UTF-8\"" ), QStringLiteral( "encoding=\"%1\"" ).arg( encoding ) );
  // The two non-UTF-8 rows both encode with windows-1252, so "ö" and "ß" become single bytes that
  // decode correctly only if the reader honours the declaration or falls back to windows-1252.
  QTextCodec *codec = QTextCodec::codecForName( encoding == QLatin1String( "UTF-8" ) ? "UTF-8" : "windows-1252" );
  QVERIFY( codec );
  records.setThemeFiles( codec->fromUnicode( xml ), themeSld( sldLayer( "L001", "generic:point" ) ) );

  ThemeStyleReader::applyThemeStyle( records.theme() );

  QVERIFY2( mMessages->count() == 0, qPrintable( mMessages->texts().join( '\n' ) ) );
  QCOMPARE( vectorLayer->opacity(), 0.8 );
  // The quotes and the & are removed while the spaces around them stay: "\"Größe: \" & [NAME]"
  // keeps the space inside the quotes plus the one before [NAME], giving three spaces before
  // [%NAME%].
  QCOMPARE( vectorLayer->mapTipTemplate(), QStringLiteral( "Größe:   [%NAME%]" ) );
}

void TestLoaderStyle::display_data()
{
  // The rows show that ScaleSymbols is matched without regard to case, that a comma is taken as
  // the decimal separator, and that a missing or non-numeric value leaves the record's earlier
  // value in place.
  QTest::addColumn<QByteArray>( "element" );
  QTest::addColumn<QString>( "layerKind" );
  QTest::addColumn<bool>( "expectedScaleSymbols" );
  QTest::addColumn<double>( "expectedReferenceScale" );
  QTest::addColumn<double>( "expectedOpacity" );

  // The record starts with scaleSymbols false and reference scale 2500.
  QTest::newRow( "TRUE and decimal comma" ) << QByteArray( "<Display ScaleSymbols=\"TRUE\" ReferenceScale=\"5000,5\"/>" ) << "vector" << true << 5000.5 << 1.0;
  // With ReferenceScale 1 or 0, scaleSymbols is expected to be false even though ScaleSymbols is
  // True, while the value itself is still stored.
  QTest::newRow( "reference scale 1: not scaled" ) << QByteArray( "<Display ScaleSymbols=\"True\" ReferenceScale=\"1\"/>" ) << "vector" << false << 1.0 << 1.0;
  QTest::newRow( "reference scale 0: not scaled" ) << QByteArray( "<Display ScaleSymbols=\"True\" ReferenceScale=\"0\"/>" ) << "vector" << false << 0.0 << 1.0;
  QTest::newRow( "missing reference scale keeps it" ) << QByteArray( "<Display ScaleSymbols=\"true\"/>" ) << "vector" << true << 2500.0 << 1.0;
  QTest::newRow( "no number keeps it" ) << QByteArray( "<Display ScaleSymbols=\"yes\" ReferenceScale=\"gross\"/>" ) << "vector" << false << 2500.0 << 1.0;
  // Opacity is 1 minus transparency / 100: 25 gives 0.75, 100 gives 0.0, and "12,5" gives 0.875.
  QTest::newRow( "transparency 25" ) << QByteArray( "<Display><Transparency>25</Transparency></Display>" ) << "vector" << false << 2500.0 << 0.75;
  QTest::newRow( "transparency 100" ) << QByteArray( "<Display><Transparency>100</Transparency></Display>" ) << "vector" << false << 2500.0 << 0.0;
  QTest::newRow( "transparency 12,5" ) << QByteArray( "<Display><Transparency>12,5</Transparency></Display>" ) << "vector" << false << 2500.0 << 0.875;
  QTest::newRow( "transparency no number" ) << QByteArray( "<Display><Transparency>viel</Transparency></Display>" ) << "vector" << false << 2500.0 << 1.0;
  // readDisplay leaves a raster layer's opacity alone; in the full apply,
  // pairingHandsEachSectionToItsLayer shows a raster record's display being read at the end of its
  // named layer instead.
  QTest::newRow( "raster keeps its opacity" ) << QByteArray( "<Display><Transparency>25</Transparency></Display>" ) << "raster" << false << 2500.0 << 1.0;
  // Without a map layer the scale values are still stored; the -1.0 opacity is never compared,
  // because display only checks opacity when a map layer exists.
  QTest::newRow( "no map layer" ) << QByteArray( "<Display ScaleSymbols=\"True\" ReferenceScale=\"7000\"><Transparency>25</Transparency></Display>" )
                                  << "none" << true << 7000.0 << -1.0;
}

void TestLoaderStyle::display()
{
  QFETCH( QByteArray, element );
  QFETCH( QString, layerKind );

  ThemeLayer layer;
  layer.referenceScale = 2500;
  layer.mapLayer = layerOfKind( layerKind );

  // The <After/> element behind the section catches a reader that consumes more than its own
  // element.
  QXmlStreamReader xml( "<ArcGIS>" + element + "<After/></ArcGIS>" );
  QVERIFY( moveTo( xml, QStringLiteral( "Display" ) ) );
  ThemeStyleReader::readDisplay( xml, layer );

  // readDisplay must leave the stream on the Display end element, not past it, so the caller can
  // go on with the next sibling.
  QVERIFY( xml.isEndElement() && xml.name() == QLatin1String( "Display" ) );
  QTEST( layer.scaleSymbols, "expectedScaleSymbols" );
  QTEST( layer.referenceScale, "expectedReferenceScale" );
  QFETCH( double, expectedOpacity );
  if ( layer.mapLayer )
    QCOMPARE( layer.mapLayer->opacity(), expectedOpacity );
  QCOMPARE( mMessages->count(), 0 );
}

void TestLoaderStyle::mapTips_data()
{
  QTest::addColumn<QString>( "expression" );
  QTest::addColumn<QString>( "expectedTemplate" );
  QTest::addColumn<QString>( "expectedText" );

  // From these rows: [F] becomes [%F%], quoted literals lose their quotes, each & is dropped, and
  // &vbNewLine& becomes <br>; for example "\" - \"" between two & keeps one space on each side of
  // the literal's own spaces, giving three spaces around "-".
  QTest::newRow( "field" ) << "[NAME]" << "[%NAME%]" << "Mühle";
  QTest::newRow( "literal and fields" ) << "\"Ort: \" & [ORT] & \" - \" & [NAME]" << "Ort:   [%ORT%]   -   [%NAME%]" << "Ort:   Nord   -   Mühle";
  QTest::newRow( "line break" ) << "[NAME] &vbNewLine& [ORT]" << "[%NAME%] <br> [%ORT%]" << "Mühle <br> Nord";
}

void TestLoaderStyle::mapTips()
{
  QFETCH( QString, expression );
  QgsVectorLayer *layer = memoryLayer( QStringLiteral( "v" ) );
  ThemeLayer record;
  record.mapLayer = layer;

  // toHtmlEscaped turns & and " into entities so the expression is valid XML text; the XML reader
  // turns them back, so readMapTips sees the expression as written in the row.
  QString escaped = expression.toHtmlEscaped();
  QXmlStreamReader xml( QStringLiteral( "<ArcGIS><maptips><Expression>%1</Expression></maptips><After/></ArcGIS>" ).arg( escaped ) );
  QVERIFY( moveTo( xml, QStringLiteral( "maptips" ) ) );
  ThemeStyleReader::readMapTips( xml, record );

  QVERIFY( xml.isEndElement() && xml.name() == QLatin1String( "maptips" ) );
  QTEST( layer->mapTipTemplate(), "expectedTemplate" );
  QTEST( evaluated( layer->mapTipTemplate(), layer ), "expectedText" );
}

void TestLoaderStyle::hotlink_data()
{
  QTest::addColumn<QByteArray>( "element" );
  QTest::addColumn<QString>( "layerKind" );
  QTest::addColumn<QString>( "expectedCommand" );
  QTest::addColumn<QString>( "expectedUrl" );

  // The field name from HotlinkField ends up quoted inside the command, so evaluating "[% \"URL\"
  // %]" gives the feature's URL, with the & in its query string unchanged.
  QTest::newRow( "field URL" ) << QByteArray( "<hotlink><Expression>[URL]</Expression><HotlinkField>URL</HotlinkField><HotlinkType>0</HotlinkType></hotlink>" )
                               << "vector" << "[% \"URL\" %]" << "https://example.org/muehle?a=1&b=2";
  // Nothing to evaluate: the command stays as it is.
  QTest::newRow( "no field" ) << QByteArray( "<hotlink><Expression>[URL]</Expression></hotlink>" ) << "vector" << "[%  %]" << "[%  %]";
  // For a raster layer or no layer, only the stream position and the absence of messages are
  // checked, since vectorLayer is null and the test returns early.
  QTest::newRow( "raster layer" ) << QByteArray( "<hotlink><HotlinkField>URL</HotlinkField></hotlink>" ) << "raster" << "" << "";
  QTest::newRow( "no map layer" ) << QByteArray( "<hotlink><HotlinkField>URL</HotlinkField></hotlink>" ) << "none" << "" << "";
}

void TestLoaderStyle::hotlink()
{
  QFETCH( QByteArray, element );
  QFETCH( QString, layerKind );
  QFETCH( QString, expectedCommand );

  ThemeLayer record;
  record.mapLayer = layerOfKind( layerKind );
  // Null for the raster and "none" rows; the early return below depends on this.
  QgsVectorLayer *vectorLayer = qobject_cast<QgsVectorLayer *>( record.mapLayer.data() );

  QXmlStreamReader xml( "<ArcGIS>" + element + "<After/></ArcGIS>" );
  QVERIFY( moveTo( xml, QStringLiteral( "hotlink" ) ) );
  ThemeStyleReader::readHotlink( xml, record );

  // As in display, the reader must stop on the section's own end element.
  QVERIFY( xml.isEndElement() && xml.name() == QLatin1String( "hotlink" ) );
  QCOMPARE( mMessages->count(), 0 );
  if ( !vectorLayer )
    return;

  // The hot link must give one action for features and one for the canvas, and the feature one
  // must be the layer's default, so a click on a feature opens the URL.
  const QList<QgsAction> featureActions = vectorLayer->actions()->actions( QStringLiteral( "Feature" ) );
  QCOMPARE( featureActions.size(), 1 );
  const QgsAction action = featureActions.first();
  QCOMPARE( vectorLayer->actions()->actions( QStringLiteral( "Canvas" ) ).size(), 1 );
  QCOMPARE( vectorLayer->actions()->defaultAction( QStringLiteral( "Feature" ) ).id(), action.id() );
  QCOMPARE( action.type(), QgsAction::OpenUrl );
  QCOMPARE( action.name(), QStringLiteral( "Link im Webbrowser öffnen" ) );
  // capture() must be true for this OpenUrl action.
  QVERIFY( action.capture() );
  QCOMPARE( action.command(), expectedCommand );
  // Evaluation uses featureOf's values, so the command must refer to the URL field by name for the
  // example URL to come out.
  QTEST( evaluated( action.command(), vectorLayer ), "expectedUrl" );
}

KV_QGIS_TEST_MAIN( TestLoaderStyle )
#include "test_loader_style.moc"
