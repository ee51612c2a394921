// The label classes, text symbols and annotation classes of the theme XML as
// QGIS labeling of a vector layer.

#include "AnnotationClassReader.h"
#include "LabelClassReader.h"
#include "LabelTestSupport.h"
#include "MessageRecorder.h"
#include "ModuleState.h"
#include "QgisTestApp.h"
#include "ShapeSource.h"
#include "TextSymbolReader.h"
#include "ThemeLayer.h"
#include "ThemeStyleReader.h"

#include "KvplusThema.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <memory>

#include <qgspallabeling.h>
#include <qgsproject.h>
#include <qgsrulebasedlabeling.h>
#include <qgscategorizedsymbolrenderer.h>
#include <qgsvectorlayer.h>
#include <qgsvectorlayerlabeling.h>

namespace
{
  //! A label class as the theme writer writes it, with \a content inside.
  QString labelClass( const QString &name, const QString &where, const QString &minScale, const QString &maxScale,
                      const QString &content, const QString &display = QStringLiteral( "True" ) )
  {
    // Name and where clause are escaped because they go into attributes, so a quote or & reaches
    // the reader as written once the XML is decoded. All six values are substituted in one arg()
    // call, so a % sign inside a value is not taken as a marker.
    return QStringLiteral( "<AutoLabelClass Name=\"%1\" WhereClause=\"%2\" Display=\"%3\" MinScale=\"%4\" MaxScale=\"%5\">%6</AutoLabelClass>" )
           .arg( name.toHtmlEscaped(), where.toHtmlEscaped(), display, minScale, maxScale, content );
  }

  QString fieldText( const QString &field )
  {
    // The bracketed field with the VBScript parser is the simple form. The expectations show it
    // read as the quoted field "NAME".
    return QStringLiteral( "<Text IsSimple=\"True\"><Expression>[%1]</Expression><Parser>VBScript</Parser></Text>" ).arg( field );
  }

  QString textSymbolXml( const QString &general, const QString &more = QString() )
  {
    // The general attributes go into Allgemein, and more, such as a halo, sits between Allgemein
    // and Formatted; the spacings are zero and the data-defined properties empty.
    return QStringLiteral( "<TextSymbol><Allgemein %1/>%2<Formatted CharacterSpacing=\"0\" WordSpacing=\"0\" Case=\"esriTCNormal\"/>"
                           "<DataDefinedProperties/></TextSymbol>" ).arg( general, more );
  }

  // A nine-point bold, centred text. Its RGBColor 255 is expected as #ff0000 and its centring as
  // alignment 1.
  const QString RED_TEXT = textSymbolXml( QStringLiteral( "Size=\"9\" RGBColor=\"255\" Font=\"DejaVu Sans\" Bold=\"true\" "
                                       "HorizontalAlignment=\"esriTHACenter\"" ) );

  QString autoLabel( const QString &displayLabels, const QString &classes )
  {
    return QStringLiteral( "<AutoLabel DisplayLabels=\"%1\">%2</AutoLabel>" ).arg( displayLabels, classes );
  }

  //! A halo of \a size points in the colour \a packed, as the theme writer writes it.
  QString halo( const QString &size, int packed = 16777215 )
  {
    // The halo carries its own Allgemein colour inside SLayer, and packed becomes that colour, so
    // 65535 is expected as #ffff00.
    return QStringLiteral( "<Halo Name=\"\" Style=\"esriMSHalo\" Size=\"%1\"><SLayer FillTyp=\"Simple\" LColLock=\"False\" "
                           "LVisible=\"True\" Index=\"-1\"><Allgemein Color=\"%2\" Transparency=\"255\"/><Spezifisch Style=\"0\"/>"
                           "</SLayer></Halo>" ).arg( size ).arg( packed );
  }

  QVariantMap expect( std::initializer_list<std::pair<const char *, QString>> entries )
  {
    QVariantMap result;
    for ( const auto &entry : entries )
      result.insert( QString::fromLatin1( entry.first ), entry.second );
    return result;
  }

  // A unique-value classification placed after the labels; the theme tests expect it to become a
  // categorized renderer.
  const QByteArray CATEGORIZED = "<Classification><LegendType>UniqueValueRenderer</LegendType><ClassSymbol><Name>k</Name></ClassSymbol>"
                                 "</Classification>";

  //! Named layers of a theme XML and a theme SLD around their sections.
  QByteArray xmlLayer( const QByteArray &id, const QByteArray &arcGis, const QByteArray &besideArcGis = QByteArray() )
  {
    // The id must match the ThemeLayer's name. The ArcGIS content follows its empty Definition,
    // and the rest goes after the GIS element.
    return "<NamedLayer><Name>" + id + "</Name><Title>T</Title><Source><Definition></Definition></Source>"
           "<GIS><ArcView3></ArcView3><ArcGIS><Definition></Definition>" + arcGis + "</ArcGIS><Geomedia></Geomedia></GIS>"
           + besideArcGis + "</NamedLayer>\n";
  }

  QByteArray sldLayer( const QByteArray &id, const QByteArray &semanticType )
  {
    return "<NamedLayer xmlns=\"\"><Name>" + id + "</Name><UserStyle><Title></Title><FeatureTypeStyle><Name></Name>"
           "<SemanticTypeIdentifier>" + semanticType + "</SemanticTypeIdentifier></FeatureTypeStyle></UserStyle></NamedLayer>\n";
  }
}

class TestLabelReaders : public QObject
{
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void labelClasses_data();
    void labelClasses();
    void labelsNeedAVectorLayer();
    void textSymbol_data();
    void textSymbol();
    void textSymbolStopsAtItsLabelClass();

    void annotationClasses();
    void annotationClassesUseTheirOwnLayersScale();

    void themeWithLabelsAndClassification();
    void annotationLayerWithoutClassesLeavesTheNextLayer();

  private:
    //! \a autoLabelXml read into a new layer of \a geometry.
    QgsVectorLayer *readLabels( const QString &autoLabelXml, const QString &geometry = QStringLiteral( "Point" ) );
    ThemeLayer *record( QgsMapLayer *layer, const QString &name = QString() );
    //! The theme XML path of a theme whose files hold \a xmlLayers and \a sldLayers.
    QString writeTheme( const QByteArray &xmlLayers, const QByteArray &sldLayers );

    // One directory serves the whole test object. writeTheme() reuses the same two file names and
    // truncates them, so each test overwrites the previous theme.
    QTemporaryDir mDir;
    //! The token the label reader of readLabels() stopped on.
    QString mStoppedAt;
    // Owns the layers that are never handed to the project; the layers the project holds are
    // deleted by QgsProject::clear() in cleanup().
    std::vector<std::unique_ptr<QgsMapLayer>> mMapLayers;
    // Each record's source points into mSources, so the records are cleared before the sources.
    std::vector<std::unique_ptr<ThemeLayer>> mRecords;
    std::vector<std::unique_ptr<ThemeSource>> mSources;
    // Created afresh in init(); cleanup() fails the test if any message was recorded.
    std::unique_ptr<MessageRecorder> mMessages;
};

void TestLabelReaders::init()
{
  mMessages = std::make_unique<MessageRecorder>();
}

void TestLabelReaders::cleanup()
{
  // Any message the readers reported fails the test unless the test cleared it. Next go the
  // project's layers, then the records, before the layers and sources those records point to.
  QVERIFY2( mMessages->count() == 0, qPrintable( mMessages->texts().join( '\n' ) ) );
  mMessages.reset();
  QgsProject::instance()->clear();
  mRecords.clear();
  mMapLayers.clear();
  mSources.clear();
}

ThemeLayer *TestLabelReaders::record( QgsMapLayer *layer, const QString &name )
{
  mRecords.emplace_back( new ThemeLayer );
  mRecords.back()->mapLayer = layer;
  mRecords.back()->name = name;
  mSources.emplace_back( new ShapeSource );
  mRecords.back()->source = mSources.back().get();
  return mRecords.back().get();
}

QgsVectorLayer *TestLabelReaders::readLabels( const QString &autoLabelXml, const QString &geometry )
{
  QgsVectorLayer *layer = LabelTest::memoryLayer( geometry );
  mMapLayers.emplace_back( layer );
  ThemeLayer *layerRecord = record( layer );
  // The XML is wrapped in ArcGIS with an empty Classification after it, as in a theme file, so the
  // reader meets a following element it must leave unread.
  QXmlStreamReader xml( QStringLiteral( "<ArcGIS>" ) + autoLabelXml + QStringLiteral( "<Classification/></ArcGIS>" ) );
  if ( !LabelTest::moveToStart( xml, QStringLiteral( "AutoLabel" ) ) )
    return layer;
  LabelClassReader::readLabelClasses( xml, *layerRecord );
  // Records the token type and element name, for example "EndElement AutoLabel".
  mStoppedAt = xml.tokenString() + QLatin1Char( ' ' ) + xml.name().toString();
  return layer;
}

QString TestLabelReaders::writeTheme( const QByteArray &xmlLayers, const QByteArray &sldLayers )
{
  const QString xmlPath = mDir.filePath( QStringLiteral( "th_1612202612000.xml" ) );
  QFile xml( xmlPath );
  QFile sld( mDir.filePath( QStringLiteral( "th_1612202612000.sld" ) ) );
  // Both files are opened before either is written; if one cannot be opened, the empty path makes
  // the caller's check fail.
  if ( !xml.open( QIODevice::WriteOnly | QIODevice::Truncate ) || !sld.open( QIODevice::WriteOnly | QIODevice::Truncate ) )
    return QString();
  xml.write( "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<LayerGroup Name=\"Test\">\n" + xmlLayers + "</LayerGroup>\n" );
  sld.write( "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<StyledLayerDescriptor version=\"1.0.0\">\n" + sldLayers
             + "</StyledLayerDescriptor>\n" );
  // The QFile objects close when the function returns, so both files are complete before the
  // reader opens them.
  return xmlPath;
}

void TestLabelReaders::labelClasses_data()
{
  QTest::addColumn<QString>( "geometry" );
  QTest::addColumn<QString>( "xml" );
  QTest::addColumn<QVariantMap>( "expected" );

  const QString point = QStringLiteral( "Point" );
  // MinScale and MaxScale of 0 mean no limit, so the first row expects scale visibility to be off.
  const QString standard = labelClass( QStringLiteral( "Standard" ), QString(), "0", "0", fieldText( "NAME" ) + RED_TEXT );

  // Once the first class has no where clause, the later ones are ignored. The field comes out
  // quoted as an expression, and the red centred text gives #ff0000 and alignment 1.
  QTest::newRow( "one class without where clause: simple labeling, later classes ignored" )
      << point << autoLabel( "True", standard + labelClass( "Wald", "TYP = 'Wald'", "0", "0", fieldText( "TYP" ) ) )
      << expect( { { "kind", "simple" }, { "enabled", "ja" }, { "first.field", "\"NAME\"" }, { "first.isExpression", "ja" },
    { "first.font", "DejaVu Sans" }, { "first.bold", "ja" }, { "first.size", "9 pt" }, { "first.color", "#ff0000" },
    { "first.align", "1" }, { "first.displayAll", "ja" }, { "first.drawLabels", "ja" }, { "first.scale", "aus" } } );
  QTest::newRow( "simple labeling switched off keeps its class" )
      << point << autoLabel( "False", standard )
      << expect( { { "kind", "simple" }, { "enabled", "nein" }, { "first.field", "\"NAME\"" } } );
  QTest::newRow( "a class that is not displayed draws no labels" )
      << point << autoLabel( "True", labelClass( "Standard", QString(), "0", "0", fieldText( "NAME" ), "False" ) )
      << expect( { { "kind", "simple" }, { "enabled", "ja" }, { "first.drawLabels", "nein" } } );
  // MinScale 5000 is the zoomed-out limit, and describe() writes the zoomed-in limit first, hence
  // "0-5000".
  QTest::newRow( "simple class with a zoomed-out limit" )
      << point << autoLabel( "True", labelClass( "Standard", QString(), "5000", "0", fieldText( "NAME" ) ) )
      << expect( { { "kind", "simple" }, { "first.scale", "0-5000" } } );

  // MinScale is the zoomed-out limit as the writer writes it; files from elsewhere may swap them.
  QTest::newRow( "classes with where clauses: rule-based labeling with their scale ranges" )
      << point << autoLabel( "True", labelClass( "Wald", "TYP = 'Wald'", "25000", "500", fieldText( "NAME" ) + RED_TEXT )
                             + labelClass( "Wiese", "\"TYP\" = 'Wiese'", "500", "25000", fieldText( "TYP" ) )
                             + labelClass( "Ried", "TYP = 'Ried'", "2500,9", "0", fieldText( "TYP" ) )
                             + labelClass( "See", "TYP = 'See'", "0", "1000", fieldText( "TYP" ) ) )
      << expect( { { "kind", "rule-based" }, { "enabled", "ja" },
    { "rules", "TYP = 'Wald'|wald|500|25000\n\"TYP\" = 'Wiese'|wiese|500|25000\nTYP = 'Ried'|ried|0|2500\nTYP = 'See'|see|1000|0" },
    { "first.field", "\"NAME\"" }, { "first.color", "#ff0000" }, { "first.displayAll", "ja" } } );
  // Switching the display off keeps the rule and turns only "enabled" to nein.
  QTest::newRow( "rule-based labels switched off keep their classes" )
      << point << autoLabel( "False", labelClass( "Wald", "TYP = 'Wald'", "0", "0", fieldText( "NAME" ) ) )
      << expect( { { "kind", "rule-based" }, { "enabled", "nein" }, { "rules", "TYP = 'Wald'|wald|0|0" } } );
  // An AutoLabel without any class leaves the layer with no labeling.
  QTest::newRow( "no class: no labeling" ) << point << autoLabel( "True", QString() ) << expect( { { "kind", "keine" } } );

  // An expression with the qgis parser is taken as written.
  QTest::newRow( "expression in QGIS syntax is used unchanged" )
      << point << autoLabel( "True", labelClass( "Standard", QString(), "0", "0",
                             "<Text IsSimple=\"false\"><Expression>\"NAME\" || ' [' || upper(\"TYP\") || ']'</Expression>"
                             "<Parser>qgis</Parser></Text>" ) )
      << expect( { { "first.field", "\"NAME\" || ' [' || upper(\"TYP\") || ']'" }, { "first.isExpression", "ja" } } );
  // The &amp; is read as &, and the VBScript is rewritten: the double-quoted literal becomes
  // single-quoted, [NAME] becomes "NAME", & becomes || and vbNewLine becomes a quoted line break.
  QTest::newRow( "VBScript expression" )
      << point << autoLabel( "True", labelClass( "Standard", QString(), "0", "0",
                             "<Text IsSimple=\"false\"><Expression>\"Nr. \" &amp; [NAME] &amp; vbNewLine &amp; [TYP]</Expression>"
                             "<Parser>VBScript</Parser></Text>" ) )
      << expect( { { "first.field", "'Nr. ' || \"NAME\" || '\n' || \"TYP\"" }, { "first.isExpression", "ja" } } );

  const auto pointPlacement = [&standard]( const QString &attributes )
  {
    return autoLabel( "True", labelClass( "Standard", QString(), "0", "0", fieldText( "NAME" ) + QStringLiteral( "<Placement %1/>" ).arg( attributes ) ) );
  };
  // With exactly one position set, the label goes over the point in that quadrant.
  QTest::newRow( "one position around the point: over the point in that quadrant" )
      << point << pointPlacement( "Method=\"esriAroundPoint\" AboveCenter=\"0\" AboveLeft=\"0\" AboveRight=\"0\" BelowCenter=\"0\" "
                                  "BelowLeft=\"0\" BelowRight=\"1\" CenterLeft=\"0\" CenterRight=\"0\"" )
      << expect( { { "first.placement", "OverPoint" }, { "first.quadrant", "BelowRight" } } );
  QTest::newRow( "several positions: around the point, the last first priority in reading order" )
      << point << pointPlacement( "Method=\"esriAroundPoint\" BelowRight=\"1\" AboveLeft=\"1\"" )
      << expect( { { "first.placement", "AroundPoint" }, { "first.quadrant", "BelowRight" } } );
  // AboveRight is the only position with priority 1, and the expectation takes it as the quadrant.
  QTest::newRow( "priorities of other producers: around the point" )
      << point << pointPlacement( "Method=\"esriAroundPoint\" AboveCenter=\"2\" AboveLeft=\"2\" AboveRight=\"1\" BelowCenter=\"3\" "
                                  "BelowLeft=\"3\" BelowRight=\"2\" CenterLeft=\"3\" CenterRight=\"2\"" )
      << expect( { { "first.placement", "AroundPoint" }, { "first.quadrant", "AboveRight" } } );
  // On top of the point gives OverPoint in the Over quadrant.
  QTest::newRow( "on top of the point" )
      << point << pointPlacement( "Method=\"esriOnTopPoint\"" )
      << expect( { { "first.placement", "OverPoint" }, { "first.quadrant", "Over" } } );
  // The rotation field becomes a field-based data-defined LabelRotation.
  QTest::newRow( "rotation field" )
      << point << pointPlacement( "Method=\"esriRotationField\" RotationType=\"esriRotateLabelGeographic\" RotationField=\"WINKEL\"" )
      << expect( { { "first.dd", "LabelRotation:WINKEL" } } );
  // The leading empty entry of the angle list is skipped, and the first angle, 30, becomes the
  // offset.
  QTest::newRow( "specified angles" )
      << point << pointPlacement( "Method=\"esriSpecifiedAngles\" RotationAngles=\"|30|60\"" )
      << expect( { { "first.placement", "OverPoint" }, { "first.quadrant", "AboveRight" }, { "first.angle", "30" } } );

  // Above and Below take true in any case. The expected flags add MapOrientation,
  // ProduceCurvedLabels gives the curved placement, and the decimal comma makes 2,5 into 2.5
  // metres on the ground.
  QTest::newRow( "line position: curved, above and below added to the flags, offset in metres on the ground" )
      << QStringLiteral( "LineString" )
      << autoLabel( "True", labelClass( "Standard", QString(), "0", "0", fieldText( "NAME" )
                                        + "<LinePosition Above=\"True\" Below=\"true\" OnTop=\"False\" InLine=\"False\" Parallel=\"False\" "
                                        "ProduceCurvedLabels=\"True\" Horizontal=\"False\" Left=\"False\" Perpendicular=\"True\" "
                                        "Right=\"False\" LineOffset=\"2,5\"/><LinePlacement/>" ) )
      << expect( { { "first.placement", "Curved" }, { "first.lineFlags", "AboveLine|BelowLine|MapOrientation" },
    { "first.dist", "2.5 m" } } );
  // A number that is not finite is read as if the attribute were missing.
  QTest::newRow( "line offset that is no finite number: none" )
      << QStringLiteral( "LineString" )
      << autoLabel( "True", labelClass( "Standard", QString(), "0", "0", fieldText( "NAME" )
                                        + "<LinePosition Parallel=\"True\" LineOffset=\"inf\"/><LinePlacement/>" ) )
      << expect( { { "first.placement", "Line" }, { "first.dist", "0 mm" } } );
  // Like inf, nan leaves the default distance of 0 mm.
  QTest::newRow( "line offset nan: none" )
      << QStringLiteral( "LineString" )
      << autoLabel( "True", labelClass( "Standard", QString(), "0", "0", fieldText( "NAME" )
                                        + "<LinePosition Parallel=\"True\" LineOffset=\"nan\"/><LinePlacement/>" ) )
      << expect( { { "first.dist", "0 mm" } } );
  // Unlike an empty entry, a non-finite first angle is not skipped: the angle becomes 0, not the
  // 30 that follows.
  QTest::newRow( "specified angle that is no finite number: 0" )
      << point << pointPlacement( "Method=\"esriSpecifiedAngles\" RotationAngles=\"-inf|30\"" )
      << expect( { { "first.placement", "OverPoint" }, { "first.angle", "0" } } );
  QTest::newRow( "polygon: always horizontal, only inside" )
      << QStringLiteral( "Polygon" )
      << autoLabel( "True", labelClass( "Standard", QString(), "0", "0", fieldText( "NAME" )
                                        + "<PolygonPlacement PlaceOnlyInsidePolygon=\"True\" Method=\"esriAlwaysHorizontal\"/>" ) )
      << expect( { { "first.placement", "Horizontal" }, { "first.centroidInside", "ja" } } );
  // The placement lies outside any class, so the point layer keeps the default AroundPoint.
  QTest::newRow( "placement before the first class has no effect" )
      << point << autoLabel( "True", "<Placement Method=\"esriOnTopPoint\"/>" + standard )
      << expect( { { "first.placement", "AroundPoint" } } );
}

void TestLabelReaders::labelClasses()
{
  QFETCH( QString, geometry );
  QFETCH( QString, xml );
  QFETCH( QVariantMap, expected );

  QgsVectorLayer *layer = readLabels( xml, geometry );

  // The reader ends on its own end tag.
  QCOMPARE( mStoppedAt, QStringLiteral( "EndElement AutoLabel" ) );
  // Only the keys the row names are compared; the rest of the description goes unchecked.
  const QString differences = LabelTest::differences( expected, LabelTest::describe( *layer ) );
  QVERIFY2( differences.isEmpty(), qPrintable( differences ) );
}

void TestLabelReaders::labelsNeedAVectorLayer()
{
  // A record without a map layer, so there is nothing to put labeling on.
  ThemeLayer *withoutLayer = record( nullptr );
  QXmlStreamReader xml( autoLabel( "True", labelClass( "Standard", QString(), "0", "0", fieldText( "NAME" ) ) ) );
  QVERIFY( LabelTest::moveToStart( xml, QStringLiteral( "AutoLabel" ) ) );
  LabelClassReader::readLabelClasses( xml, *withoutLayer );
  // Nothing is read.
  QVERIFY( xml.isStartElement() );
}

void TestLabelReaders::textSymbol_data()
{
  QTest::addColumn<QString>( "xml" );
  QTest::addColumn<QVariantMap>( "expected" );

  // The decimal comma gives 10.5 and Bold "TRUE" counts in any case. RGBColor 16711680 is expected
  // as #0000ff, and right alignment as 2.
  QTest::newRow( "font, size with a decimal comma, colour, flags and alignment" )
      << textSymbolXml( "Size=\"10,5\" RGBColor=\"16711680\" Font=\"DejaVu Serif\" Bold=\"TRUE\" Italic=\"true\" "
                            "Underline=\"true\" Strikethrough=\"False\" HorizontalAlignment=\"esriTHARight\"" )
      << expect( { { "font", "DejaVu Serif" }, { "size", "10.5 pt" }, { "color", "#0000ff" }, { "bold", "ja" }, { "italic", "ja" },
    { "underline", "ja" }, { "strikeOut", "nein" }, { "align", "2" } } );
  // An unknown alignment and a missing colour keep what the settings held before: the #123456 set
  // in textSymbol() and the default alignment, 3.
  QTest::newRow( "without colour and alignment the settings keep theirs" )
      << textSymbolXml( "Size=\"8\" HorizontalAlignment=\"links\"" )
      << expect( { { "color", "#123456" }, { "align", "3" }, { "bold", "nein" } } );
  QTest::newRow( "spacings as reals" )
      << "<TextSymbol><Formatted CharacterSpacing=\"1,5\" WordSpacing=\"2\"/></TextSymbol>"
      << expect( { { "letterSpacing", "1.5" }, { "wordSpacing", "2" } } );
  // Transparency 25 is expected as opacity 0.75, with the angle and distance taken from the X and
  // Y offsets.
  QTest::newRow( "shadow: angle from the offsets, distance and opacity" )
      << "<TextSymbol><Shadow RGBColor=\"8421504\" XOffset=\"1\" YOffset=\"2\" Transparency=\"25\"/></TextSymbol>"
      << expect( { { "shadow", "26° 0.8 mm 0.75" }, { "shadowColor", "#808080" } } );
  QTest::newRow( "shadow straight below and left" )
      << "<TextSymbol><Shadow RGBColor=\"0\" XOffset=\"-1\" YOffset=\"0\"/></TextSymbol>"
      << expect( { { "shadow", "270° 0.4 mm 1" } } );
  QTest::newRow( "shadow without offset" )
      << "<TextSymbol><Shadow RGBColor=\"0\" XOffset=\"0\" YOffset=\"0\"/></TextSymbol>"
      << expect( { { "shadow", "0° 0 mm 1" } } );
  // Without RGBColor the shadow stays off even though offsets are given.
  QTest::newRow( "shadow without colour stays off" )
      << "<TextSymbol><Shadow XOffset=\"1\" YOffset=\"2\"/></TextSymbol>"
      << expect( { { "shadow", "aus" } } );
  // The halo's own Allgemein is no text setting.
  QTest::newRow( "halo in millimetres" )
      << textSymbolXml( "Size=\"9\" Bold=\"true\"", halo( "2", 65535 ) )
      << expect( { { "buffer", "0.7 mm" }, { "bufferColor", "#ffff00" }, { "bold", "ja" }, { "size", "9 pt" } } );
  // An empty halo size leaves the buffer off.
  QTest::newRow( "halo without size changes nothing" )
      << textSymbolXml( "Size=\"9\" Bold=\"true\"", halo( QString() ) )
      << expect( { { "buffer", "aus" }, { "bold", "ja" } } );
  // Numbers that are not finite are read as if they were missing.
  QTest::newRow( "size, spacings and halo that are no finite numbers" )
      << "<TextSymbol><Allgemein Size=\"inf\" Bold=\"true\"/><Halo Name=\"\" Style=\"esriMSHalo\" Size=\"nan\"/>"
      "<Formatted CharacterSpacing=\"nan\" WordSpacing=\"-inf\"/></TextSymbol>"
      << expect( { { "size", "10 pt" }, { "buffer", "aus" }, { "letterSpacing", "0" }, { "wordSpacing", "0" }, { "bold", "ja" } } );
  // One non-finite offset drops both. The expected 135° and 1 mm are the values the shadow
  // settings held before.
  QTest::newRow( "shadow whose offset is no finite number keeps its offset" )
      << "<TextSymbol><Shadow RGBColor=\"0\" XOffset=\"inf\" YOffset=\"2\"/></TextSymbol>"
      << expect( { { "shadow", "135° 1 mm 1" } } );
  // Rotation is renamed LabelRotation, while the empty Bold and the unknown name add nothing.
  // useExpression TRUE makes Size an expression; the others become fields.
  QTest::newRow( "data-defined: expression, field, deprecated rotation, unknown name" )
      << "<TextSymbol><DataDefinedProperties><DD Name=\"Size\" useExpression=\"TRUE\">\"groesse\" * 2</DD>"
      "<DD Name=\"Color\">FARBE</DD><DD Name=\"Rotation\">WINKEL</DD><DD Name=\"Bold\"></DD><DD Name=\"Gibtsnicht\">x</DD>"
      "</DataDefinedProperties></TextSymbol>"
      << expect( { { "dd", "Color:FARBE;LabelRotation:WINKEL;Size=\"groesse\" * 2" } } );
}

void TestLabelReaders::textSymbol()
{
  QFETCH( QString, xml );
  QFETCH( QVariantMap, expected );

  QgsPalLayerSettings settings;
  QgsTextFormat format = settings.format();
  // No row sets this colour, so the rows without RGBColor show whether the reader left it alone.
  format.setColor( QColor( 0x12, 0x34, 0x56 ) );
  settings.setFormat( format );
  QgsPropertyCollection before;
  before.setProperty( QgsPalLayerSettings::Italic, QgsProperty::fromField( QStringLiteral( "KURSIV" ) ) );
  settings.setDataDefinedProperties( before );
  QXmlStreamReader reader( xml );
  QVERIFY( LabelTest::moveToStart( reader, QStringLiteral( "TextSymbol" ) ) );

  TextSymbolReader::readTextSymbol( reader, settings );

  QVERIFY( TextSymbolReader::isAtEnd( reader ) );
  QVariantMap withDd = expected;
  if ( !withDd.contains( QStringLiteral( "dd" ) ) )
    withDd.insert( QStringLiteral( "dd" ), QString() ); // the properties of the text symbol replace those before
  const QString differences = LabelTest::differences( withDd, LabelTest::describe( settings ) );
  QVERIFY2( differences.isEmpty(), qPrintable( differences ) );
}

void TestLabelReaders::textSymbolStopsAtItsLabelClass()
{
  // Other producers write the element in lower case.
  QXmlStreamReader xml( QStringLiteral( "<AutoLabel DisplayLabels=\"True\"><AutoLabelClass Name=\"A\" WhereClause=\"\" Display=\"True\">"
                                        "<textsymbol><Allgemein Size=\"12\" RGBColor=\"255\"/></textsymbol></AutoLabelClass>"
                                        "<AutoLabelClass Name=\"B\"><TextSymbol><Allgemein Size=\"14\"/>" ) );
  QVERIFY( LabelTest::moveToStart( xml, QStringLiteral( "textsymbol" ) ) );
  QgsPalLayerSettings settings;
  TextSymbolReader::readTextSymbol( xml, settings );
  QVERIFY( TextSymbolReader::isAtEnd( xml ) );
  // The size of 12 shows that reading stopped at the first symbol's end, before the second class's
  // 14.
  QCOMPARE( settings.format().size(), 12.0 );

  // A document that ends inside a text symbol is reported; what was read is applied.
  QVERIFY( LabelTest::moveToStart( xml, QStringLiteral( "TextSymbol" ) ) );
  TextSymbolReader::readTextSymbol( xml, settings );
  // The same settings are reused, so the first symbol's red survives while the size becomes 14.
  QCOMPARE( settings.format().size(), 14.0 );
  QCOMPARE( settings.format().color().name(), QStringLiteral( "#ff0000" ) );
  QCOMPARE( mMessages->count(), 1 );
  // The one expected message is cleared so that cleanup() does not fail.
  mMessages->clear();
}

void TestLabelReaders::annotationClasses()
{
  QgsVectorLayer *layer = LabelTest::memoryLayer();
  mMapLayers.emplace_back( layer );
  ThemeLayer *layerRecord = record( layer );
  // The reader must reset this opacity; the layer is expected at 1.0 afterwards.
  layer->setOpacity( 0.4 );
  QXmlStreamReader xml( QStringLiteral( "<NamedLayer><Name>L001</Name><annoclasses ReferenceScale=\"2500\">"
                                        "<textsymbol Name=\"Strassen\" Index=\"3\"><Allgemein Size=\"8\" RGBColor=\"255\" Font=\"DejaVu Sans\"/></textsymbol>"
                                        "<textsymbol Name=\"Gewaesser\" Index=\"7\"><Allgemein Size=\"10\" RGBColor=\"16711680\"/>%1</textsymbol>"
                                        "</annoclasses></NamedLayer>" ).arg( halo( "1" ) ) );
  QVERIFY( LabelTest::moveToStart( xml, QStringLiteral( "Name" ) ) );
  // Reading the text consumes Name up to its end tag, so the next element the reader meets is
  // annoclasses.
  xml.readElementText();

  AnnotationClassReader::readAnnotationClasses( xml, *layerRecord );

  const QVariantMap described = LabelTest::describe( *layer );
  // Each class becomes a rule that filters SymbolId on its Index and is described by its
  // lower-case name. Every rule labels TEXTSTRING rotated by 360 - "ANGLE", and the first class,
  // which has no halo, has no buffer.
  const QString differences = LabelTest::differences(
                                expect( { { "kind", "rule-based" }, { "enabled", "ja" }, { "rules", "SymbolId='3'|strassen|0|0\nSymbolId='7'|gewaesser|0|0" },
                                  { "first.field", "TEXTSTRING" }, { "first.dd", "LabelRotation=360 - \"ANGLE\"" }, { "first.color", "#ff0000" },
                                  { "first.size", "8 pt" }, { "first.drawLabels", "ja" }, { "first.buffer", "aus" } } ),
                                described );
  QVERIFY2( differences.isEmpty(), qPrintable( differences ) );

  // Each class keeps its own text symbol; what it does not set comes from the class before.
  const QgsRuleBasedLabeling *rules = dynamic_cast<const QgsRuleBasedLabeling *>( layer->labeling() );
  // The second rule keeps its own colour and size and takes the font from the first; its one-point
  // halo is expected as 0.4 mm.
  const QVariantMap second = LabelTest::describe( *rules->rootRule()->children().at( 1 )->settings() );
  const QString secondDifferences = LabelTest::differences(
                                      expect( { { "color", "#0000ff" }, { "size", "10 pt" }, { "font", "DejaVu Sans" },
                                        { "buffer", "0.4 mm" }, { "dd", "LabelRotation=360 - \"ANGLE\"" } } ), second );
  QVERIFY2( secondDifferences.isEmpty(), qPrintable( secondDifferences ) );

  // ReferenceScale 2500 turns on symbol scaling in the layer record and is stored there.
  QVERIFY( layerRecord->scaleSymbols );
  QCOMPARE( layerRecord->referenceScale, 2500.0 );
  QCOMPARE( layer->opacity(), 1.0 );
  // The reader ends on the annoclasses end tag, leaving the NamedLayer end for its caller.
  QVERIFY( xml.isEndElement() && xml.name() == QLatin1String( "annoclasses" ) );
}

void TestLabelReaders::annotationClassesUseTheirOwnLayersScale()
{
  // This layer names no reference scale.
  QgsVectorLayer *layer = LabelTest::memoryLayer();
  mMapLayers.emplace_back( layer );
  ThemeLayer *layerRecord = record( layer );
  QXmlStreamReader xml( QStringLiteral( "<NamedLayer><Name>L001</Name><annoclasses>"
                                        "<textsymbol Name=\"A\" Index=\"1\"><Allgemein Size=\"8\"/>%1</textsymbol></annoclasses></NamedLayer>" )
                        .arg( halo( "2" ) ) );
  // This time the reader starts on the annoclasses start tag itself.
  QVERIFY( LabelTest::moveToStart( xml, QStringLiteral( "annoclasses" ) ) );

  AnnotationClassReader::readAnnotationClasses( xml, *layerRecord );

  // Without a reference scale, the two-point halo is still expected as 0.7 mm, as in the text
  // symbol rows.
  const QString differences = LabelTest::differences( expect( { { "kind", "rule-based" }, { "first.buffer", "0.7 mm" } } ),
                              LabelTest::describe( *layer ) );
  QVERIFY2( differences.isEmpty(), qPrintable( differences ) );
}

void TestLabelReaders::themeWithLabelsAndClassification()
{
  QgsVectorLayer *points = LabelTest::memoryLayer();
  QgsVectorLayer *lines = LabelTest::memoryLayer( QStringLiteral( "LineString" ) );
  // The project owns these layers, so they are kept out of mMapLayers.
  QgsProject::instance()->addMapLayers( { points, lines } );
  ThemeLayer *pointRecord = record( points, QStringLiteral( "L001" ) );
  ThemeLayer *lineRecord = record( lines, QStringLiteral( "L002" ) );
  // Only the point layer has a Display, with ScaleSymbols on and a reference scale of 5000.
  const QByteArray display = "<Display ScaleSymbols=\"True\" ReferenceScale=\"5000\"><Transparency>0</Transparency></Display>";
  const QString pointLabels = autoLabel( "True", labelClass( "Wald", "TYP = 'Wald'", "25000", "500", fieldText( "NAME" )
                                         + textSymbolXml( "Size=\"9\" RGBColor=\"255\"", halo( "2" ) ) ) );
  const QString lineLabels = autoLabel( "True", labelClass( "Standard", QString(), "0", "0", fieldText( "NAME" ) + textSymbolXml( "Size=\"7\"", halo( "2" ) ) ) );
  KvplusThema theme;
  theme.layers << pointRecord << lineRecord;
  // The record names L001 and L002 tie each record to its NamedLayer in both files.
  theme.filePath = writeTheme( xmlLayer( "L001", display + pointLabels.toUtf8() + CATEGORIZED )
                               + xmlLayer( "L002", lineLabels.toUtf8() + CATEGORIZED ),
                               sldLayer( "L001", "generic:point" ) + sldLayer( "L002", "generic:line" ) );
  QVERIFY( !theme.filePath.isEmpty() );

  ThemeStyleReader::applyThemeStyle( theme );

  const QString pointDifferences = LabelTest::differences(
                                     expect( { { "kind", "rule-based" }, { "rules", "TYP = 'Wald'|wald|500|25000" }, { "first.buffer", "0.7 mm" } } ),
                                     LabelTest::describe( *points ) );
  QVERIFY2( pointDifferences.isEmpty(), qPrintable( pointDifferences ) );
  const QString lineDifferences = LabelTest::differences( expect( { { "kind", "simple" }, { "first.buffer", "0.7 mm" } } ),
                                  LabelTest::describe( *lines ) );
  QVERIFY2( lineDifferences.isEmpty(), qPrintable( lineDifferences ) );
  // Both halos are on paper; the scaled layer draws its labels and symbols at its reference scale.
  QCOMPARE( points->renderer()->referenceScale(), 5000.0 );
  // The line layer has no Display, so its renderer keeps an unset reference scale.
  QVERIFY( lines->renderer()->referenceScale() <= 0 );
  // The classification after the labels is still read.
  QVERIFY( dynamic_cast<QgsCategorizedSymbolRenderer *>( points->renderer() ) );
  QVERIFY( dynamic_cast<QgsCategorizedSymbolRenderer *>( lines->renderer() ) );
}

void TestLabelReaders::annotationLayerWithoutClassesLeavesTheNextLayer()
{
  QgsVectorLayer *text = LabelTest::memoryLayer();
  QgsVectorLayer *points = LabelTest::memoryLayer();
  QgsProject::instance()->addMapLayers( { text, points } );
  ThemeLayer *textRecord = record( text, QStringLiteral( "L001" ) );
  ThemeLayer *pointRecord = record( points, QStringLiteral( "L002" ) );
  KvplusThema theme;
  theme.layers << textRecord << pointRecord;
  // The text layer has a Display but no annoclasses. Reading must still go on to L002 and apply
  // its labels and transparency.
  theme.filePath = writeTheme( xmlLayer( "L001", "<Display ScaleSymbols=\"True\" ReferenceScale=\"0\"/>" )
                               + xmlLayer( "L002", "<Display ScaleSymbols=\"True\" ReferenceScale=\"0\"><Transparency>25</Transparency></Display>"
                                           + autoLabel( "True", labelClass( "Standard", QString(), "0", "0", fieldText( "NAME" ) ) ).toUtf8() ),
                               sldLayer( "L001", "generic:text" ) + sldLayer( "L002", "generic:point" ) );

  ThemeStyleReader::applyThemeStyle( theme );

  // The text layer, having no classes, gets no labeling at all.
  QVERIFY( !text->labeling() );
  QCOMPARE( LabelTest::describe( *points ).value( QStringLiteral( "kind" ) ).toString(), QStringLiteral( "simple" ) );
  // L002's Transparency of 25 is expected as opacity 0.75.
  QCOMPARE( points->opacity(), 0.75 );
}

KV_QGIS_TEST_MAIN( TestLabelReaders )
#include "TestLabelReaders.moc"
