// The theme document writer: theme XML and theme SLD per source kind against
// hand-written documents, the root, the file format, and failed writes that
// leave both files as they were.

#include "ChildProcessWrite.h"
#include "QgisTestApp.h"
#include "SavingTestSupport.h"

#include "DatabaseSource.h"
#include "GdbSource.h"
#include "ImageSource.h"
#include "KvplusThema.h"
#include "ModuleState.h"
#include "ShapeSource.h"
#include "ThemeLayer.h"
#include "ThemeXml.h"
#include "WmsSource.h"

#include <QColor>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <qgis.h>
#include <qgsvectorlayer.h>

#include <memory>
#include <sys/stat.h>

namespace
{
  // Each value picks one fixture in layerOf. DatabaseTable and DatabaseSubquery, Image and
  // ImageWithoutNoData, and NoKind and UserCrs each share a case and differ in a single field, so
  // each pair checks exactly that difference in the written document.
  enum class Kind
  {
    Shape,
    Gdb,
    DatabaseTable,
    DatabaseSubquery,
    Image,
    ImageWithoutNoData,
    NoKind,
    Wms,
    UserCrs,
  };

  //! One layer of each kind, as the collector would leave it.
  ThemeLayer *layerOf( Kind kind, QgsMapLayer *pointLayer, QgsMapLayer *polygonLayer )
  {
    // Every kind starts from these values. The fractional corners 480000.125 and 5600100.5 must
    // come back unchanged in the Extent element of the head template in documentPerKind_data.
    ThemeLayer *layer = new ThemeLayer();
    layer->name = QStringLiteral( "L001" );
    layer->active = true;
    layer->visible = true;
    layer->crs = QStringLiteral( "EPSG:25832" );
    layer->extent = QgsRectangle( 480000.125, 5600000, 480200, 5600100.5 );
    switch ( kind )
    {
      case Kind::Shape:
      {
        ShapeSource *source = new ShapeSource();
        source->dir = QStringLiteral( "/daten/umwelt" );
        source->file = QStringLiteral( "brunnen.shp" );
        // The quotes and the greater-than sign test escaping: the expected document carries this
        // definition as "tiefe" &gt; 10, both under Source and under ArcGIS.
        source->definition = QStringLiteral( "\"tiefe\" > 10" );
        layer->source = source;
        layer->title = QStringLiteral( "Brunnen" );
        // Only the shape fixture is invisible, and the shape row expects it as Visible False.
        layer->visible = false;
        layer->semanticType = QStringLiteral( "generic:point" );
        // The fields are inserted as tiefe and then Name, yet the expected Fields element lists
        // Name, then tiefe, then a Spatial field named Shape. Each FieldInfo gives the alias, the
        // Visible flag and the Type, in that order.
        layer->fields.insert( QStringLiteral( "tiefe" ), FieldInfo { QStringLiteral( "Tiefe (m)" ), false, QStringLiteral( "Number" ) } );
        layer->fields.insert( QStringLiteral( "Name" ), FieldInfo { QStringLiteral( "Name" ), true, QStringLiteral( "String" ) } );
        // The point layer's opacity of 0.75 from initTestCase is expected as Transparency 25. The
        // polygon layer keeps its default opacity and is expected as Transparency 0.
        layer->mapLayer = pointLayer;
        break;
      }
      case Kind::Gdb:
      {
        // No map layer is set here, so the expected document has no Table element and only the
        // empty GIS_WITHOUT_LAYER. The image and sourceless kinds are expected the same way.
        GdbSource *source = new GdbSource();
        source->dir = QStringLiteral( "/daten" );
        source->file = QStringLiteral( "planung.gdb" );
        source->itemName = QStringLiteral( "strassen" );
        source->itemType = QStringLiteral( "Feature-Class in File-Geodatabase" );
        layer->source = source;
        layer->title = QStringLiteral( "Straßen" );
        layer->semanticType = QStringLiteral( "generic:line" );
        break;
      }
      case Kind::DatabaseTable:
      case Kind::DatabaseSubquery:
      {
        DatabaseSource *source = new DatabaseSource();
        source->dbms = QStringLiteral( "Postgis" );
        source->connection = QStringLiteral( "kv/geheim@srv,5432/geo" );
        source->geometry = QStringLiteral( "Geom" );
        source->oidFields = QStringLiteral( "Gid" );
        // Only the table kind fills tables; the subquery row expects an empty Tables element next
        // to its longer SQL.
        if ( kind == Kind::DatabaseTable )
        {
          source->tables = { QStringLiteral( "Kataster.FlurStuecke" ) };
          source->sql = QStringLiteral( "select * from \"Kataster\".\"FlurStuecke\"" );
        }
        else
        {
          source->sql = QStringLiteral( "select * from \"Kataster\".\"FlurStuecke\" where \"Art\" = 'Wald'" );
        }
        layer->source = source;
        layer->title = QStringLiteral( "Flurstücke" );
        layer->semanticType = QStringLiteral( "generic:polygon" );
        layer->fields.insert( QStringLiteral( "Art" ), FieldInfo { QStringLiteral( "Nutzungsart" ), true, QStringLiteral( "String" ) } );
        // The source's geometry column Geom is what the expected Fields element adds as the
        // Spatial field after Art.
        layer->mapLayer = polygonLayer;
        break;
      }
      case Kind::Image:
      case Kind::ImageWithoutNoData:
      {
        ImageSource *source = new ImageSource();
        source->dir = QStringLiteral( "/daten/bilder" );
        source->file = QStringLiteral( "luftbild.tif" );
        source->colorDepth = 16;
        // Only Image sets the transparent colour, so the ImageWithoutNoData row expects an Image
        // element with no TransparentColor child.
        if ( kind == Kind::Image )
          source->transparentColor = QStringLiteral( "0" );
        layer->source = source;
        layer->title = QStringLiteral( "Luftbild" );
        layer->semanticType = QStringLiteral( "generic:raster" );
        break;
      }
      case Kind::NoKind:
      case Kind::UserCrs:
        // A plain ThemeSource is expected as an empty Source element, and with no semantic type
        // set the SLD's SemanticTypeIdentifier stays empty.
        layer->source = new ThemeSource();
        layer->title = QStringLiteral( "Ohne" );
        if ( kind == Kind::UserCrs )
          layer->crs = QStringLiteral( "USER:100001" );
        break;
      case Kind::Wms:
      {
        WmsSource *source = new WmsSource();
        source->url = QStringLiteral( "http://127.0.0.1:8080/wms" );
        source->crs = QStringLiteral( "EPSG:25832" );
        source->format = QStringLiteral( "image/png" );
        // The wms row pairs these names in order with the title's slash-separated parts. The empty
        // name gets TOCPath Karte, a gets Straßen, and b gets no TOCPath.
        source->layers = QStringLiteral( ",a,b" );
        source->user = QStringLiteral( "u" );
        // The ampersand must come out escaped as p&amp;w in the Password attribute.
        source->password = QStringLiteral( "p&w" );
        layer->source = source;
        layer->title = QStringLiteral( "Karte/Straßen" );
        break;
      }
    }
    return layer;
  }

  // Turns an expected text into its root element. Malformed text only logs a warning and yields a
  // null element, so the mistake shows up in the warning and in the comparison that follows.
  QDomElement parsedElement( const QString &xml )
  {
    QDomDocument document;
    if ( !document.setContent( xml ) )
      qWarning() << "Erwartetes Dokument kaputt:" << xml;
    return document.documentElement();
  }

  // The root test derives its expectations from these values. TreePath joins fachbereich, the
  // folders and the name with backslashes (Umwelt\Wasser\Pegel\Messstellen), and Position joins
  // the positions and then position (2\5\1).
  KvplusThema themeAt( const QString &path )
  {
    KvplusThema theme;
    theme.filePath = path;
    theme.name = QStringLiteral( "Messstellen" );
    theme.fachbereich = QStringLiteral( "Umwelt" );
    theme.folders = { QStringLiteral( "Wasser" ), QStringLiteral( "Pegel" ) };
    theme.positions = { 2, 5 };
    theme.position = 1;
    theme.isLayer = true;
    return theme;
  }

  // This is the GIS element expected for layers without a map layer: the geodatabase, image and
  // sourceless rows.
  const char *GIS_WITHOUT_LAYER = "<GIS><ArcView3/><ArcGIS/><Geomedia/></GIS>";
}

class TestSaveWriter : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void documentPerKind_data();
    void documentPerKind();
    void root();
    void fileFormat();
    void recordsStayAsTheyWere();
    void sldBesideTheThemeXml();
    void themesWithoutSld_data();
    void themesWithoutSld();
    void textsAreValidXml();
    void extentsReadBackExactly();
    void failedWriteLeavesBothFiles_data();
    void failedWriteLeavesBothFiles();
    void helpers();

  private:
    // Resolves a name inside the current test function's temporary directory, which init replaces
    // for every function.
    QString path( const QString &name ) const { return mDir->filePath( name ); }

    std::unique_ptr<QTemporaryDir> mDir;
    // These memory layers are shared by all test functions; initTestCase creates them and
    // cleanupTestCase deletes them.
    QgsVectorLayer *mPointLayer = nullptr;
    QgsVectorLayer *mPolygonLayer = nullptr;
    // Each theme a test writes is added here so that cleanup can pass its records to
    // SaveTest::deleteRecords.
    QList<KvplusThema> mThemes;
};

void TestSaveWriter::initTestCase()
{
  // This is the value expected in the root's KVPlus attribute.
  sPluginVersionCopy = QStringLiteral( "1.1" );
  mPointLayer = new QgsVectorLayer( QStringLiteral( "Point?crs=EPSG:25832&field=Name:string" ), QStringLiteral( "p" ), QStringLiteral( "memory" ) );
  // An opacity of 0.75 is expected as Transparency 25, that is (1 - 0.75) * 100.
  mPointLayer->setOpacity( 0.75 );
  mPolygonLayer = new QgsVectorLayer( QStringLiteral( "Polygon?crs=EPSG:25832&field=Art:string" ), QStringLiteral( "f" ), QStringLiteral( "memory" ) );
}

void TestSaveWriter::cleanupTestCase()
{
  delete mPointLayer;
  delete mPolygonLayer;
}

void TestSaveWriter::init()
{
  mDir = std::make_unique<QTemporaryDir>();
}

void TestSaveWriter::cleanup()
{
  // The records of every theme written in this function are released before the directory goes.
  for ( KvplusThema &theme : mThemes )
    SaveTest::deleteRecords( theme );
  mThemes.clear();
  // QTemporaryDir removes its directory with all written files when it is destroyed.
  mDir.reset();
}

void TestSaveWriter::documentPerKind_data()
{
  QTest::addColumn<int>( "kind" );
  QTest::addColumn<QString>( "xml" );
  QTest::addColumn<QString>( "sld" );

  // %1 is the title, %2 the Visible value and %3 the code written as the Extent's EPSG attribute.
  // The corners are the extent set in layerOf.
  const QString head = QStringLiteral( "<Name>L001</Name><Title>%1</Title><Active>True</Active><Visible>%2</Visible>"
                                       "<Extent EPSG=\"%3\"><LowerLeft Xmin=\"480000.125\" Ymin=\"5600000\"/>"
                                       "<UpperRight Xmax=\"480200\" Ymax=\"5600100.5\"/></Extent>" );
  // %1 is the semantic type. Every row that writes an SLD expects exactly this NamedLayer, with
  // empty Title and Name elements.
  const QString sld = QStringLiteral( "<NamedLayer xmlns=\"\"><Name>L001</Name><UserStyle><Title/><FeatureTypeStyle><Name/>"
                                      "<SemanticTypeIdentifier>%1</SemanticTypeIdentifier></FeatureTypeStyle></UserStyle></NamedLayer>" );

  QTest::newRow( "shape" ) << int( Kind::Shape )
                           << "<NamedLayer>" + head.arg( "Brunnen", "False", "25832" )
                           + "<Source><Definition>\"tiefe\" &gt; 10</Definition><Shape><Dir>\\daten\\umwelt</Dir><File>brunnen.shp</File></Shape></Source>"
                             "<SelectionProperties/><Table><Fields>"
                             "<Field Name=\"Name\" Visible=\"True\" Type=\"String\" Alias=\"Name\"/>"
                             "<Field Name=\"tiefe\" Visible=\"False\" Type=\"Number\" Alias=\"Tiefe (m)\"/>"
                             "<Field Name=\"Shape\" Visible=\"True\" Type=\"Spatial\" Alias=\"Shape\"/>"
                             "</Fields></Table>"
                             "<GIS><ArcView3/><ArcGIS><Definition>\"tiefe\" &gt; 10</Definition>"
                             "<Display ScaleSymbols=\"False\" ReferenceScale=\"*\"><Transparency>25</Transparency></Display></ArcGIS><Geomedia/></GIS>"
                             "</NamedLayer>"
                           << sld.arg( "generic:point" );
  QTest::newRow( "geodatabase" ) << int( Kind::Gdb )
                                 << "<NamedLayer>" + head.arg( "Straßen", "True", "25832" )
                                 + "<Source><Definition/><PGdbFClass><Dir>\\daten</Dir><File>planung.gdb</File><ItemName>strassen</ItemName>"
                                   "<ItemType>Feature-Class in File-Geodatabase</ItemType><DataSetName/><FeatureType/></PGdbFClass></Source>"
                                   "<SelectionProperties/>" + GIS_WITHOUT_LAYER + "</NamedLayer>"
                                 << sld.arg( "generic:line" );
  const QString database = QStringLiteral( "<Source><Definition/><Database DirectConnect=\"True\"><Type>Postgis</Type>"
                                           "<Connection Authentication=\"DBMS\" Version=\"\">kv/geheim@srv,5432/geo</Connection>"
                                           "<Tables>%1</Tables><Geometry>Geom</Geometry><SQL>%2</SQL><OIDFields>Gid</OIDFields></Database></Source>"
                                           "<SelectionProperties/><Table><Fields>"
                                           "<Field Name=\"Art\" Visible=\"True\" Type=\"String\" Alias=\"Nutzungsart\"/>"
                                           "<Field Name=\"Geom\" Visible=\"True\" Type=\"Spatial\" Alias=\"Geom\"/></Fields></Table>"
                                           "<GIS><ArcView3/><ArcGIS><Definition/><Display ScaleSymbols=\"False\" ReferenceScale=\"*\">"
                                           "<Transparency>0</Transparency></Display></ArcGIS><Geomedia/></GIS>" );
  QTest::newRow( "database table" ) << int( Kind::DatabaseTable )
                                    << "<NamedLayer>" + head.arg( "Flurstücke", "True", "25832" )
                                    + database.arg( "Kataster.FlurStuecke", "select * from \"Kataster\".\"FlurStuecke\"" ) + "</NamedLayer>"
                                    << sld.arg( "generic:polygon" );
  QTest::newRow( "database subquery" ) << int( Kind::DatabaseSubquery )
                                       << "<NamedLayer>" + head.arg( "Flurstücke", "True", "25832" )
                                       + database.arg( "", "select * from \"Kataster\".\"FlurStuecke\" where \"Art\" = 'Wald'" ) + "</NamedLayer>"
                                       << sld.arg( "generic:polygon" );
  QTest::newRow( "image" ) << int( Kind::Image )
                           << "<NamedLayer>" + head.arg( "Luftbild", "True", "25832" )
                           + "<Source><Definition/><Image><Dir>\\daten\\bilder</Dir><File>luftbild.tif</File><ColorDepth>16</ColorDepth>"
                             "<TransparentColor>0</TransparentColor></Image></Source><SelectionProperties/>" + GIS_WITHOUT_LAYER + "</NamedLayer>"
                           << sld.arg( "generic:raster" );
  QTest::newRow( "image without no-data" ) << int( Kind::ImageWithoutNoData )
                                           << "<NamedLayer>" + head.arg( "Luftbild", "True", "25832" )
                                           + "<Source><Definition/><Image><Dir>\\daten\\bilder</Dir><File>luftbild.tif</File><ColorDepth>16</ColorDepth>"
                                             "</Image></Source><SelectionProperties/>" + GIS_WITHOUT_LAYER + "</NamedLayer>"
                                           << sld.arg( "generic:raster" );
  QTest::newRow( "source of no kind" ) << int( Kind::NoKind )
                                       << "<NamedLayer>" + head.arg( "Ohne", "True", "25832" ) + "<Source/><SelectionProperties/>" + GIS_WITHOUT_LAYER + "</NamedLayer>"
                                       << sld.arg( "" );
  QTest::newRow( "crs of another authority" ) << int( Kind::UserCrs )
                                              << "<NamedLayer>" + head.arg( "Ohne", "True", "" ) + "<Source/><SelectionProperties/>" + GIS_WITHOUT_LAYER + "</NamedLayer>"
                                              << sld.arg( "" );
  // The WMS layer is expected in its own form, with a WMS attribute and no Extent or GIS element.
  // The empty SLD column means no SLD file may be written.
  QTest::newRow( "wms" ) << int( Kind::Wms )
                         << "<NamedLayer WMS=\"true\"><MapUrl User=\"u\" Password=\"p&amp;w\">http://127.0.0.1:8080/wms</MapUrl><SRS>EPSG:25832</SRS>"
                            "<Format>image/png</Format><Title>Karte/Straßen</Title><Layers ListAllLayers=\"false\">"
                            "<Layer Name=\"\" TOCPath=\"Karte\"/><Layer Name=\"a\" TOCPath=\"Straßen\"/><Layer Name=\"b\"/></Layers></NamedLayer>"
                         << QString();
}

void TestSaveWriter::documentPerKind()
{
  QFETCH( int, kind );
  QFETCH( QString, xml );
  QFETCH( QString, sld );
  KvplusThema theme = themeAt( path( QStringLiteral( "th_1.xml" ) ) );
  theme.layers << layerOf( Kind( kind ), mPointLayer, mPolygonLayer );
  mThemes << theme;
  QVERIFY( ThemeXml::writeTheme( theme ) );

  QDomDocument written = SaveTest::readDocument( theme.filePath );
  // The written document passes through SaveTest::dropStyleParts before the comparison, so the
  // expected texts leave those parts out.
  SaveTest::dropStyleParts( written );
  const QDomElement namedLayer = written.documentElement().firstChildElement( QStringLiteral( "NamedLayer" ) );
  // domDifference yields an empty string when both elements agree.
  QCOMPARE( SaveTest::domDifference( parsedElement( xml ), namedLayer ), QString() );
  // The theme has one layer, so no second element may follow the NamedLayer.
  QVERIFY( namedLayer.nextSiblingElement().isNull() );

  const QString sldPath = path( QStringLiteral( "th_1.sld" ) );
  // The SLD file must exist exactly when the row expects SLD content, so the wms row also proves
  // that none was written.
  QCOMPARE( QFileInfo::exists( sldPath ), !sld.isEmpty() );
  if ( sld.isEmpty() )
    return;
  QDomDocument writtenSld = SaveTest::readDocument( sldPath );
  SaveTest::dropStyleParts( writtenSld );
  // Only the SLD root's first child is compared, and it must be the only one.
  QCOMPARE( SaveTest::domDifference( parsedElement( sld ), writtenSld.documentElement().firstChildElement() ), QString() );
  QVERIFY( writtenSld.documentElement().firstChildElement().nextSiblingElement().isNull() );
}

void TestSaveWriter::root()
{
  KvplusThema theme = themeAt( path( QStringLiteral( "th_1.xml" ) ) );
  // This is a group theme with metadata and two layers, an image and a WMS layer.
  theme.isGroup = true;
  theme.groupTitle = QStringLiteral( "Gewässer & Pegel" );
  theme.metadata.reset( new QDomDocument );
  theme.metadata->setContent( QStringLiteral( "<gmd:MD_Metadata xmlns:gmd=\"http://www.isotc211.org/2005/gmd\"><gmd:fileIdentifier>42</gmd:fileIdentifier></gmd:MD_Metadata>" ) );
  theme.layers << layerOf( Kind::Image, mPointLayer, mPolygonLayer ) << layerOf( Kind::Wms, mPointLayer, mPolygonLayer );
  theme.layers.last()->name = QStringLiteral( "L002" );
  mThemes << theme;
  QVERIFY( ThemeXml::writeTheme( theme ) );

  const QDomDocument written = SaveTest::readDocument( theme.filePath );
  const QDomElement root = written.documentElement();
  // The values given as * vary between runs and are checked on their own below. The ampersand in
  // the group title must be written escaped.
  const QString expected = QStringLiteral( "<LayerGroup Language=\"DE\" GIS_Name=\"QGIS\" Version=\"*\" KVPlus=\"1.1\" Name=\"Messstellen\" "
                                           "Fachbereich=\"Umwelt\" TreePath=\"Umwelt\\Wasser\\Pegel\\Messstellen\" Position=\"2\\5\\1\" "
                                           "Layer=\"True\" Group=\"True\" GroupTitle=\"Gewässer &amp; Pegel\" Date=\"*\"/>" );
  // A clone without children compares only the root's name and attributes, not the layers below
  // it.
  QDomElement shallow = root.cloneNode( false ).toElement();
  QCOMPARE( SaveTest::domDifference( parsedElement( expected ), shallow ), QString() );
  QCOMPARE( root.attribute( QStringLiteral( "Version" ) ), Qgis::version() );
  // The Date attribute must be one- or two-digit numbers separated by slashes with a four-digit
  // year, then a time whose seconds have two digits, then a lower-case am or pm.
  QVERIFY2( QRegularExpression( QStringLiteral( "^\\d{1,2}/\\d{1,2}/\\d{4} \\d{1,2}:\\d{1,2}:\\d{2} (am|pm)$" ) )
            .match( root.attribute( QStringLiteral( "Date" ) ) ).hasMatch(), qPrintable( root.attribute( QStringLiteral( "Date" ) ) ) );

  // The metadata first, then the layers in theme order.
  QStringList children;
  for ( QDomElement child = root.firstChildElement(); !child.isNull(); child = child.nextSiblingElement() )
    children << child.tagName();
  QCOMPARE( children, QStringList( { "gmd:MD_Metadata", "NamedLayer", "NamedLayer" } ) );
  QCOMPARE( root.firstChildElement().text(), QStringLiteral( "42" ) );
  // The last child is the WMS layer, so the layers keep theme order.
  QCOMPARE( root.lastChildElement().attribute( QStringLiteral( "WMS" ) ), QStringLiteral( "true" ) );

  // Without a group there is no GroupTitle.
  KvplusThema plain = themeAt( path( QStringLiteral( "th_2.xml" ) ) );
  // With no folders and no positions the paths shrink: TreePath becomes Umwelt\Messstellen and
  // Position just 3.
  plain.positions.clear();
  plain.folders.clear();
  plain.position = 3;
  QVERIFY( ThemeXml::writeTheme( plain ) );
  const QDomElement plainRoot = SaveTest::readDocument( plain.filePath ).documentElement();
  // themeAt does not set isGroup, and this theme is expected with Group False and no GroupTitle.
  QVERIFY( !plainRoot.hasAttribute( QStringLiteral( "GroupTitle" ) ) );
  QCOMPARE( plainRoot.attribute( QStringLiteral( "Group" ) ), QStringLiteral( "False" ) );
  QCOMPARE( plainRoot.attribute( QStringLiteral( "TreePath" ) ), QStringLiteral( "Umwelt\\Messstellen" ) );
  QCOMPARE( plainRoot.attribute( QStringLiteral( "Position" ) ), QStringLiteral( "3" ) );
}

void TestSaveWriter::fileFormat()
{
  KvplusThema theme = themeAt( path( QStringLiteral( "th_1.xml" ) ) );
  theme.layers << layerOf( Kind::Shape, mPointLayer, mPolygonLayer );
  mThemes << theme;
  QVERIFY( ThemeXml::writeTheme( theme ) );
  // Both files share one layout. Each has a single UTF-8 declaration on its own line and LF line
  // ends only. Each level indents four spaces, so NamedLayer sits one level deep and its Name two.
  for ( const QString &name : { QStringLiteral( "th_1.xml" ), QStringLiteral( "th_1.sld" ) } )
  {
    const QByteArray bytes = SaveTest::fileBytes( path( name ) );
    QVERIFY2( bytes.startsWith( "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" ), bytes.left( 60 ).constData() );
    QCOMPARE( bytes.count( "<?xml" ), 1 );
    QVERIFY( !bytes.contains( '\r' ) );
    QVERIFY( bytes.contains( "\n    <NamedLayer" ) );
    QVERIFY( bytes.contains( "\n        <Name>L001</Name>\n" ) );
  }
  QVERIFY( SaveTest::fileBytes( path( QStringLiteral( "th_1.xml" ) ) ).contains( "<Title>Brunnen</Title>" ) );
  // A layer title in UTF-8, no byte-order mark.
  theme.layers.first()->title = QStringLiteral( "Brücke" );
  QVERIFY( ThemeXml::writeTheme( theme ) );
  // The ü is expected as its two UTF-8 bytes C3 BC. The declaration check above already rules out
  // a byte-order mark before the root.
  QVERIFY( SaveTest::fileBytes( path( QStringLiteral( "th_1.xml" ) ) ).contains( "<Title>Br\xc3\xbc" "cke</Title>" ) );
  const QByteArray sld = SaveTest::fileBytes( path( QStringLiteral( "th_1.sld" ) ) );
  // The SLD root must declare the SLD, OGC and XLink namespaces and version 1.0.0.
  QVERIFY( sld.contains( "xmlns=\"http://www.opengis.net/sld\"" ) );
  QVERIFY( sld.contains( "xmlns:ogc=\"http://www.opengis.net/ogc\"" ) );
  QVERIFY( sld.contains( "xmlns:xlink=\"http://www.w3.org/1999/xlink\"" ) );
  QVERIFY( sld.contains( "version=\"1.0.0\"" ) );
}

void TestSaveWriter::recordsStayAsTheyWere()
{
  KvplusThema theme = themeAt( path( QStringLiteral( "th_1.xml" ) ) );
  theme.layers << layerOf( Kind::Shape, mPointLayer, mPolygonLayer );
  mThemes << theme;
  QVERIFY( ThemeXml::writeTheme( theme ) );
  // Writing leaves the record untouched. The crs stays EPSG:25832 although the file holds only
  // 25832, and the directory keeps its slashes although the file has backslashes.
  QCOMPARE( theme.layers.first()->crs, QStringLiteral( "EPSG:25832" ) );
  QCOMPARE( theme.layers.first()->source->dir, QStringLiteral( "/daten/umwelt" ) );
  // Written again, the files say the same.
  const QByteArray first = SaveTest::fileBytes( theme.filePath );
  QVERIFY( ThemeXml::writeTheme( theme ) );
  QDomDocument again = SaveTest::readDocument( theme.filePath );
  QDomDocument before;
  QVERIFY( before.setContent( first ) );
  // Only the Date may differ between the two writes, so it is masked with * in the first document
  // before comparing.
  before.documentElement().setAttribute( QStringLiteral( "Date" ), QStringLiteral( "*" ) );
  QCOMPARE( SaveTest::domDifference( before.documentElement(), again.documentElement() ), QString() );
}

void TestSaveWriter::sldBesideTheThemeXml()
{
  // Directories named x.xml and x.sld, together with a theme file whose suffix is upper case, test
  // how the SLD path is derived from the XML path.
  QVERIFY( QDir().mkpath( path( QStringLiteral( "x.xml" ) ) ) );
  QVERIFY( QDir().mkpath( path( QStringLiteral( "x.sld" ) ) ) );
  KvplusThema theme = themeAt( path( QStringLiteral( "x.xml/th_1.XML" ) ) );
  theme.layers << layerOf( Kind::Gdb, mPointLayer, mPolygonLayer );
  mThemes << theme;
  QVERIFY( ThemeXml::writeTheme( theme ) );
  // The upper-case XML suffix still counts, so the SLD becomes th_1.sld beside the theme file.
  QVERIFY( QFileInfo::exists( path( QStringLiteral( "x.xml/th_1.XML" ) ) ) );
  // Only the file name's suffix changes: the directory named like a theme XML stays.
  QVERIFY( QFileInfo::exists( path( QStringLiteral( "x.xml/th_1.sld" ) ) ) );
  QVERIFY( QDir( path( QStringLiteral( "x.sld" ) ) ).isEmpty() );
}

void TestSaveWriter::themesWithoutSld_data()
{
  QTest::addColumn<bool>( "withWmsLayer" );
  // A theme whose layers are all WMS and a theme with no layers both need no SLD.
  QTest::newRow( "only wms layers" ) << true;
  QTest::newRow( "no layers" ) << false;
}

void TestSaveWriter::themesWithoutSld()
{
  QFETCH( bool, withWmsLayer );
  // A stale SLD is written first. It must survive byte for byte, so the writer neither overwrites
  // nor deletes an SLD it has nothing to put into.
  const QByteArray oldSld( "<StyledLayerDescriptor>vom letzten Mal</StyledLayerDescriptor>" );
  QVERIFY( SaveTest::writeFileBytes( path( QStringLiteral( "th_1.sld" ) ), oldSld ) );
  KvplusThema theme = themeAt( path( QStringLiteral( "th_1.xml" ) ) );
  if ( withWmsLayer )
    theme.layers << layerOf( Kind::Wms, mPointLayer, mPolygonLayer );
  mThemes << theme;
  QVERIFY( ThemeXml::writeTheme( theme ) );
  QCOMPARE( SaveTest::fileBytes( path( QStringLiteral( "th_1.sld" ) ) ), oldSld );
  const QDomElement root = SaveTest::readDocument( theme.filePath ).documentElement();
  QCOMPARE( root.tagName(), QStringLiteral( "LayerGroup" ) );
  // The XML itself is still written, with a LayerGroup root and one NamedLayer per layer.
  QCOMPARE( root.elementsByTagName( QStringLiteral( "NamedLayer" ) ).count(), withWmsLayer ? 1 : 0 );
}

void TestSaveWriter::textsAreValidXml()
{
  KvplusThema theme = themeAt( path( QStringLiteral( "th_1.xml" ) ) );
  // Control characters are not allowed in XML 1.0. The \x01 in the name and the \x0b in the title
  // must be gone on reading back, and the \x02 in a field name must not break parsing.
  theme.name = QStringLiteral( "Mess\x01stellen" );
  theme.layers << layerOf( Kind::Shape, mPointLayer, mPolygonLayer );
  // The surrogate pair \xd83d\xdca7 forms one character outside the basic plane and has to survive
  // intact beside the dropped \x0b.
  theme.layers.first()->title = QStringLiteral( "Brun\x0bnen \xd83d\xdca7" );
  theme.layers.first()->fields.insert( QStringLiteral( "a\x02" ), FieldInfo() );
  mThemes << theme;
  QVERIFY( ThemeXml::writeTheme( theme ) );
  const QDomDocument written = SaveTest::readDocument( theme.filePath );
  QVERIFY( !written.isNull() );
  QCOMPARE( written.documentElement().attribute( QStringLiteral( "Name" ) ), QStringLiteral( "Messstellen" ) );
  QCOMPARE( written.elementsByTagName( QStringLiteral( "Title" ) ).at( 0 ).toElement().text(), QStringLiteral( "Brunnen \xd83d\xdca7" ) );
  // The SLD written beside it must parse as well.
  QVERIFY( !SaveTest::readDocument( path( QStringLiteral( "th_1.sld" ) ) ).isNull() );
}

void TestSaveWriter::extentsReadBackExactly()
{
  KvplusThema theme = themeAt( path( QStringLiteral( "th_1.xml" ) ) );
  theme.layers << layerOf( Kind::Gdb, mPointLayer, mPolygonLayer );
  // The long decimals and the sum 1e-7 + 5600100 give doubles whose decimal form needs many
  // digits. The exact == below demands that the writer put out enough digits for each coordinate
  // to parse back to the identical double.
  const QgsRectangle extent( 480000.123456789, 5600000.987654321, 480200.1, 1e-7 + 5600100 );
  theme.layers.first()->extent = extent;
  mThemes << theme;
  QVERIFY( ThemeXml::writeTheme( theme ) );
  KvplusThema read = SaveTest::readTheme( theme.filePath );
  // The theme read back has records of its own, so cleanup releases them as well.
  mThemes << read;
  QCOMPARE( read.layers.size(), 1 );
  QVERIFY( read.layers.first()->extent == extent );
}

void TestSaveWriter::failedWriteLeavesBothFiles_data()
{
  QTest::addColumn<int>( "failure" );
  // The write fails in three ways: no write right on the theme directory, a file-size limit below
  // either new file, or a limit between the two new files' sizes.
  QTest::newRow( "read-only directory" ) << 0;
  QTest::newRow( "disk full before the first file" ) << 1;
  QTest::newRow( "disk full between the two files" ) << 2;
}

void TestSaveWriter::failedWriteLeavesBothFiles()
{
  QFETCH( int, failure );
  // Readable for the user the child may become.
  QVERIFY( QFile::setPermissions( mDir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                  | QFileDevice::ReadOther | QFileDevice::ExeOther | QFileDevice::ReadGroup | QFileDevice::ExeGroup ) );
  const QString themeDir = path( QStringLiteral( "themen" ) );
  QVERIFY( QDir().mkpath( themeDir ) );
  KvplusThema theme = themeAt( themeDir + QStringLiteral( "/th_1.xml" ) );
  theme.layers << layerOf( Kind::Shape, mPointLayer, mPolygonLayer );
  mThemes << theme;

  // The sizes of the new files, written elsewhere first.
  KvplusThema scratch = theme;
  scratch.filePath = path( QStringLiteral( "th_9.xml" ) );
  QVERIFY( ThemeXml::writeTheme( scratch ) );
  const qint64 newXmlSize = QFileInfo( scratch.filePath ).size();
  const qint64 newSldSize = QFileInfo( path( QStringLiteral( "th_9.sld" ) ) ).size();
  // The SLD must be more than 100 bytes smaller than the XML, so that the limit halfway between
  // them lies over 50 bytes above the SLD and over 50 below the XML. For example, an SLD of 1000
  // and an XML of 3000 bytes give a limit of 2000.
  QVERIFY( newSldSize + 100 < newXmlSize );

  // Old versions of both files are written first. The snapshot taken next, mapping names to bytes,
  // must be the same after the failed write.
  QVERIFY( SaveTest::writeFileBytes( theme.filePath, QByteArray( "<LayerGroup Name=\"alt\"/>" ) ) );
  QVERIFY( SaveTest::writeFileBytes( themeDir + QStringLiteral( "/th_1.sld" ), QByteArray( "<StyledLayerDescriptor/>" ) ) );
  const QMap<QString, QByteArray> before = SaveTest::directorySnapshot( themeDir );

  qint64 limit = 0;
  if ( failure == 1 )
    limit = 64;
  else if ( failure == 2 )
    limit = ( newSldSize + newXmlSize ) / 2;
  // For the read-only row, the theme directory keeps only read and search rights, for owner, group
  // and others alike.
  if ( failure == 0 )
    QVERIFY( QFile::setPermissions( themeDir, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                    | QFileDevice::ExeOther | QFileDevice::ReadGroup | QFileDevice::ExeGroup ) );

  // The first lambda prepares the child, becoming another user for row 0 and limiting the file
  // size otherwise. The second lambda does the write. result.exited and result.written report how
  // the child ended and what writeTheme returned.
  const ChildProcessWrite::Result result = ChildProcessWrite::run(
  [failure, limit] {
    return failure == 0 ? ChildProcessWrite::becomeNobody() : ChildProcessWrite::limitFileSize( limit );
  },
  [theme] { return ThemeXml::writeTheme( theme ); } );

  // Write rights come back before any check can end the function, so cleanup can still remove the
  // directory.
  QFile::setPermissions( themeDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner );
  QVERIFY( result.exited );
  QVERIFY( !result.written );
  // Both old files, and no new file, must be left exactly as before.
  QCOMPARE( SaveTest::directorySnapshot( themeDir ), before );
}

void TestSaveWriter::helpers()
{
  // colorToInt packs red into the lowest byte and blue into the third. Red 255 gives 255, and blue
  // 255 gives 255 * 65536 = 16711680.
  QCOMPARE( ThemeXml::colorToInt( QColor( 255, 0, 0 ) ), 255 );
  QCOMPARE( ThemeXml::colorToInt( QColor( 0, 0, 255 ) ), 16711680 );
  // Points and inches have no unit name and yield an empty string.
  QCOMPARE( ThemeXml::unitName( QgsUnitTypes::RenderPoints ), QString() );
  QCOMPARE( ThemeXml::unitName( QgsUnitTypes::RenderInches ), QString() );
  QCOMPARE( ThemeXml::unitName( QgsUnitTypes::RenderMillimeters ), QStringLiteral( "MM" ) );
  QCOMPARE( ThemeXml::unitName( QgsUnitTypes::RenderMapUnits ), QStringLiteral( "MapUnit" ) );
  QCOMPARE( ThemeXml::unitName( QgsUnitTypes::RenderPixels ), QStringLiteral( "Pixel" ) );
  // Without an interface there is no canvas scale: map units stay as they are.
  QCOMPARE( ThemeXml::toPoints( QgsUnitTypes::RenderMapUnits, 2.0, 0.0 ), 2.0 );

  QDomDocument document;
  QDomElement element = document.createElement( QStringLiteral( "SLayer" ) );
  element.setAttribute( QStringLiteral( "a" ), 1 );
  element.setAttribute( QStringLiteral( "b" ), 2 );
  element.setAttribute( QStringLiteral( "c" ), 3 );
  ThemeXml::removeAllAttributes( element );
  QCOMPARE( element.attributes().count(), 0 );

  // Even an empty text gets a text node as its child.
  const QDomNode empty = ThemeXml::createTextElement( document, QStringLiteral( "Title" ), QString() );
  QCOMPARE( empty.childNodes().count(), 1 );
  QVERIFY( empty.firstChild().isText() );
  // A CssParameter carries its name as the name attribute and its value as text.
  const QDomNode css = ThemeXml::createCssParameter( document, QStringLiteral( "fill" ), QStringLiteral( "#ff0000" ) );
  QCOMPARE( css.toElement().attribute( QStringLiteral( "name" ) ), QStringLiteral( "fill" ) );
  QCOMPARE( css.toElement().text(), QStringLiteral( "#ff0000" ) );
}

KV_QGIS_TEST_MAIN( TestSaveWriter )
#include "TestSaveWriter.moc"
