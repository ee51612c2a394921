/*
 * Tests how a theme's SLD rules, together with the matching theme-XML classification, give a QGIS
 * memory layer its renderer. Each case builds both documents from the string helpers in the
 * anonymous namespace. styleTheme then walks the SLD with one QXmlStreamReader and moves a second
 * one through the theme XML in step. Each SLD NamedLayer advances to the next XML NamedLayer, its
 * SemanticTypeIdentifier triggers ClassificationReader::readClassification, and each Rule goes to
 * SldRuleReader::readRules. Layers come from createLayer with four known features and are owned by
 * the fixture until cleanup, which also fails the test if the MessageRecorder holds any message.
 */
#include "ClassificationReader.h"
#include "GdbSource.h"
#include "KvplusThema.h"
#include "MessageRecorder.h"
#include "ModuleState.h"
#include "SldRuleReader.h"
#include "SymbologyTestSupport.h"
#include "ThemeLayer.h"
#include "ThemeStyleReader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <qgscategorizedsymbolrenderer.h>
#include <qgsclassificationmethod.h>
#include <qgsexpressioncontext.h>
#include <qgsfeature.h>
#include <qgsfeaturerequest.h>
#include <qgsgeometry.h>
#include <qgsgraduatedsymbolrenderer.h>
#include <qgsmarkersymbol.h>
#include <qgsrasterlayer.h>
#include <qgsrendercontext.h>
#include <qgsrulebasedrenderer.h>
#include <qgssinglesymbolrenderer.h>
#include <qgsvectordataprovider.h>
#include <qgsvectorlayer.h>

/*
 * The rules of the theme SLD paired with the class symbols of the theme XML,
 * on memory layers with real fields and features.
 */
class TestSldRuleReader : public QObject
{
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void filter_data();
    void filter();
    void textReadersStayInTheirElement();

    void classification_data();
    void classification();
    void rasterLayerGetsNoRenderer();

    void categories();
    void switchedOffCategories();
    void elseFilter_data();
    void elseFilter();
    void groupedCategoriesBecomeRules_data();
    void groupedCategoriesBecomeRules();
    void geodatabaseLayerAlwaysGetsRules();
    void graduatedRanges();
    void singleSymbol();
    void scaleRange_data();
    void scaleRange();
    void rotation_data();
    void rotation();
    void referenceScaleOfTheLayer();
    void eachLayerKeepsItsOwnRenderer_data();
    void eachLayerKeepsItsOwnRenderer();
    void parseErrorInTheSldIsReported();

  private:
    //! A layer record for a new memory layer with the fields art, typ and flaeche.
    ThemeLayer *createLayer( const QString &name, const QString &geometry = QStringLiteral( "Point" ) );
    // qobject_cast yields null when the record's map layer is not a vector layer, for example a
    // raster layer.
    QgsVectorLayer *vectorLayer( ThemeLayer *layer ) const { return qobject_cast<QgsVectorLayer *>( layer->mapLayer.data() ); }

    // The fixture owns every map layer, record and source it creates. cleanup clears the records
    // and sources before the map layers they point to.
    std::vector<std::unique_ptr<QgsVectorLayer>> mMapLayers;
    std::vector<std::unique_ptr<ThemeLayer>> mLayers;
    std::vector<std::unique_ptr<ThemeSource>> mSources;
    // Collects the messages a test produces. init replaces it for each test function, and cleanup
    // fails on any message left over.
    std::unique_ptr<MessageRecorder> mMessages;
};

namespace
{
  // Every SLD snippet needs this namespace declaration so that its ogc: prefixes parse.
  const QString OGC = QStringLiteral( "xmlns:ogc=\"http://www.opengis.net/ogc\"" );

  // Builds a binary comparison: %1 is the field, %2 the literal and %3 the element. The element is
  // equality unless another, such as PropertyIsGreaterThanOrEqualTo, is given.
  QString equality( const QString &field, const QString &value, const QString &comparison = QStringLiteral( "PropertyIsEqualTo" ) )
  {
    return QStringLiteral( "<ogc:%3><ogc:PropertyName>%1</ogc:PropertyName><ogc:Literal>%2</ogc:Literal></ogc:%3>" )
           .arg( field, value, comparison );
  }

  QString ogcFilter( const QString &content )
  {
    return QStringLiteral( "<ogc:Filter>%1</ogc:Filter>" ).arg( content );
  }

  // Builds an SLD Rule with the filter element after the two scale denominators, which default to
  // 0, followed by a symbolizer holding an empty Geometry.
  QString rule( const QString &title, const QString &filterElement, const QString &symbolizer = QStringLiteral( "PointSymbolizer" ),
                const QString &minScale = QStringLiteral( "0" ), const QString &maxScale = QStringLiteral( "0" ) )
  {
    return QStringLiteral( "<Rule><Name/><Title>%1</Title><MinScaleDenominator>%3</MinScaleDenominator>"
                           "<MaxScaleDenominator>%4</MaxScaleDenominator>%2<%5><Geometry/></%5></Rule>" )
           .arg( title, filterElement, minScale, maxScale, symbolizer );
  }

  // One named SLD layer, with all rules inside a single FeatureTypeStyle after the semantic type.
  QString sldLayer( const QString &name, const QString &rules, const QString &semanticType = QStringLiteral( "generic:point" ) )
  {
    return QStringLiteral( "<NamedLayer xmlns=\"\"><Name>%1</Name><UserStyle><Title/><FeatureTypeStyle><Name/>"
                           "<SemanticTypeIdentifier>%3</SemanticTypeIdentifier>%2</FeatureTypeStyle></UserStyle></NamedLayer>" )
           .arg( name, rules, semanticType );
  }

  QString sld( const QString &layers )
  {
    return QStringLiteral( "<StyledLayerDescriptor version=\"1.0.0\" %1>%2</StyledLayerDescriptor>" ).arg( OGC, layers );
  }

  // One theme-XML class symbol: a single simple marker layer of size 8. Its colour is packed as in
  // ThemeXml::colorToInt, so 255 is red, 65280 green and 16711680 blue. extra goes into the
  // ClassSymbol start tag, as with Andere="False".
  QString markerClass( int packed, const QString &extra = QString() )
  {
    return QStringLiteral( "<ClassSymbol%2><Name>k</Name><SType Name=\"Multi\" SLayerCount=\"1\"/>"
                           "<SLayer MarkerTyp=\"Simple\" LColLock=\"False\" LVisible=\"True\" Index=\"0\">"
                           "<Allgemein Angle=\"0.0\" RGBColor=\"%1\" Size=\"8.0\"/><Spezifisch Style=\"0\" Outline=\"False\"/></SLayer></ClassSymbol>" )
           .arg( packed ).arg( extra );
  }

  // One theme-XML layer whose Display section always scales symbols. The reference scale defaults
  // to 0, and the classification sits after AutoLabel inside ArcGIS.
  QString xmlLayer( const QString &name, const QString &classification, const QString &referenceScale = QStringLiteral( "0" ) )
  {
    return QStringLiteral( "<NamedLayer><Name>%1</Name><Title>t</Title><GIS><ArcView3/><ArcGIS><Definition/>"
                           "<Display ScaleSymbols=\"True\" ReferenceScale=\"%3\"><Transparency>0</Transparency></Display>"
                           "<AutoLabel DisplayLabels=\"False\"/>%2</ArcGIS><Geomedia/></GIS></NamedLayer>" )
           .arg( name, classification, referenceScale );
  }

  QString categorized( const QString &classSymbols )
  {
    return QStringLiteral( "<Classification><LegendType>UniqueValueRenderer</LegendType>%1</Classification>" ).arg( classSymbols );
  }

  QString themeXml( const QString &layers )
  {
    return QStringLiteral( "<LayerGroup Name=\"Test\">%1</LayerGroup>" ).arg( layers );
  }

  bool isEnd( const QXmlStreamReader &reader, const char *name )
  {
    return reader.isEndElement() && reader.name() == QLatin1String( name );
  }

  /*
   * Styles the layers as the style application does: per SLD named layer the
   * XML reader is moved to the layer's classification, the classification is
   * read, then the rules; at the end of the named layer the XML reader is
   * moved to the end of the layer's section.
   */
  void styleTheme( const QString &xmlText, const QString &sldText, const QList<ThemeLayer *> &layers )
  {
    QXmlStreamReader xml( xmlText );
    QXmlStreamReader sldReader( sldText );
    // Starting before the first layer makes the first SLD NamedLayer select layers.at(0). The list
    // must hold the records in the SLD's layer order, at least one per named layer.
    int index = -1;
    while ( !sldReader.atEnd() )
    {
      sldReader.readNext();
      if ( sldReader.isStartElement() && sldReader.name() == QLatin1String( "NamedLayer" ) )
      {
        // Pairing: the XML reader moves on to the layer's own NamedLayer.
        ++index;
        // The search starts where the previous layer's section ended, so the n-th SLD layer meets
        // the n-th XML layer; the names are never compared.
        moveToStart( xml, QStringLiteral( "NamedLayer" ) );
      }
      else if ( sldReader.isStartElement() && sldReader.name() == QLatin1String( "SemanticTypeIdentifier" ) )
      {
        // Looks for the layer's Classification in any letter case. When there is none, it stops at
        // the end of ArcGIS, GIS or NamedLayer, so the reader never runs into the next layer.
        while ( !xml.atEnd() )
        {
          xml.readNext();
          if ( xml.isStartElement() && xml.name().compare( QLatin1String( "classification" ), Qt::CaseInsensitive ) == 0 )
            break;
          if ( isEnd( xml, "ArcGIS" ) || isEnd( xml, "GIS" ) || isEnd( xml, "NamedLayer" ) )
            break;
        }
        // This is called even when no classification was found, with the reader then on an end
        // tag; eachLayerKeepsItsOwnRenderer covers that case.
        ClassificationReader::readClassification( xml, *layers.at( index ) );
      }
      else if ( sldReader.isStartElement() && sldReader.name() == QLatin1String( "Rule" ) )
      {
        // Each Rule start is handed over with both readers, because the rules are paired with the
        // class symbols that the XML reader has left unread.
        SldRuleReader::readRules( sldReader, xml, *layers.at( index ) );
      }
      else if ( isEnd( sldReader, "NamedLayer" ) )
      {
        // At the end of the SLD layer, the XML reader skips whatever its classification left
        // unread, up to the first end of ArcGIS, GIS or NamedLayer. The next search therefore
        // starts beyond this layer's classes.
        while ( !xml.atEnd() && !( isEnd( xml, "ArcGIS" ) || isEnd( xml, "GIS" ) || isEnd( xml, "NamedLayer" ) ) )
          xml.readNext();
      }
    }
  }

  //! The features of \a layer for which \a expression is true, as "art/typ".
  QStringList matching( QgsVectorLayer *layer, const QString &expression )
  {
    // Preparing against the layer's fields lets the field names in a rule's filter resolve.
    QgsExpression filterExpression( expression );
    QgsExpressionContext context;
    context.setFields( layer->fields() );
    filterExpression.prepare( &context );
    QStringList result;
    QgsFeatureIterator it = layer->getFeatures();
    QgsFeature feature;
    while ( it.nextFeature( feature ) )
    {
      context.setFeature( feature );
      // For example, with the rows of createLayer, "art" = 'A' yields A/1 and A/2.
      if ( filterExpression.evaluate( &context ).toBool() )
        result << QStringLiteral( "%1/%2" ).arg( feature.attribute( QStringLiteral( "art" ) ).toString(),
                                              feature.attribute( QStringLiteral( "typ" ) ).toString() );
    }
    return result;
  }
}

void TestSldRuleReader::init()
{
  mMessages.reset( new MessageRecorder );
}

void TestSldRuleReader::cleanup()
{
  // Any message left over, such as an unexpected parse error, fails the test, and the texts are
  // shown joined by |.
  QVERIFY2( mMessages->count() == 0, qPrintable( mMessages->texts().join( QLatin1Char( '|' ) ) ) );
  mMessages.reset();
  mLayers.clear();
  mSources.clear();
  mMapLayers.clear();
}

ThemeLayer *TestSldRuleReader::createLayer( const QString &name, const QString &geometry )
{
  mMapLayers.emplace_back( new QgsVectorLayer( QStringLiteral( "%1?crs=EPSG:25832&field=art:string&field=typ:integer&field=flaeche:double" ).arg( geometry ),
                           name, QStringLiteral( "memory" ) ) );
  QgsVectorLayer *vector = mMapLayers.back().get();
  // The four features are A/1/10, A/2/50.5, B/2/100.5 and C/2/150, in that order; matching and the
  // range tests rely on these values.
  const QList<QVariantList> rows = { { "A", 1, 10.0 }, { "A", 2, 50.5 }, { "B", 2, 100.5 }, { "C", 2, 150.0 } };
  QgsFeatureList features;
  double x = 0;
  for ( const QVariantList &row : rows )
  {
    QgsFeature feature( vector->fields() );
    feature.setAttributes( QgsAttributes( row.toVector() ) );
    feature.setGeometry( QgsGeometry::fromPointXY( QgsPointXY( x++, 0 ) ) );
    features << feature;
  }
  // Adding through the provider keeps the layer free of pending edits.
  vector->dataProvider()->addFeatures( features );

  mLayers.emplace_back( new ThemeLayer );
  ThemeLayer *layer = mLayers.back().get();
  layer->name = name;
  layer->mapLayer = vector;
  // Only Point gives generic:point; every other geometry name gives generic:polygon.
  layer->semanticType = geometry == QLatin1String( "Point" ) ? QStringLiteral( "generic:point" ) : QStringLiteral( "generic:polygon" );
  return layer;
}

void TestSldRuleReader::filter_data()
{
  QTest::addColumn<QString>( "content" );
  QTest::addColumn<QStringList>( "entries" );
  // The entries list the map in key order, as QMap iterates. A single comparison gives FieldName
  // and Literal.
  QTest::newRow( "equality" ) << equality( "art", "A" ) << QStringList { "FieldName=art", "Literal=A" };
  // An Or over one field joins its literals with a semicolon under the same two keys.
  QTest::newRow( "or" ) << "<ogc:Or>" + equality( "art", "A" ) + equality( "art", "B" ) + "</ogc:Or>"
                        << QStringList { "FieldName=art", "Literal=A;B" };
  // An And of equalities gives L-prefixed keys, with field names and literals joined by | in
  // filter order.
  QTest::newRow( "and of equalities" ) << "<ogc:And>" + equality( "art", "A" ) + equality( "typ", "2" ) + "</ogc:And>"
                                       << QStringList { "LFieldName=art|typ", "LLiteral=A|2" };
  // A range gives L keys for the lower bound and U keys for the upper, and the comma decimal 100,5
  // is kept as text.
  QTest::newRow( "range" ) << "<ogc:And>" + equality( "flaeche", "0", "PropertyIsGreaterThanOrEqualTo" )
                           + equality( "flaeche", "100,5", "PropertyIsLessThanOrEqualTo" ) + "</ogc:And>"
                           << QStringList { "LFieldName=flaeche", "LLiteral=0", "UFieldName=flaeche", "ULiteral=100,5" };
  // A lone strict greater-than inside And still counts as a lower bound.
  QTest::newRow( "greater than" ) << "<ogc:And>" + equality( "flaeche", "5", "PropertyIsGreaterThan" ) + "</ogc:And>"
                                  << QStringList { "LFieldName=flaeche", "LLiteral=5" };
  // The order of literal and property name inside the comparison does not matter.
  QTest::newRow( "literal before name" )
      << "<ogc:PropertyIsEqualTo><ogc:Literal>A</ogc:Literal><ogc:PropertyName>art</ogc:PropertyName></ogc:PropertyIsEqualTo>"
      << QStringList { "FieldName=art", "Literal=A" };
  // A comparison of any other kind leaves the map empty.
  QTest::newRow( "other comparison" ) << "<ogc:PropertyIsNull><ogc:PropertyName>art</ogc:PropertyName></ogc:PropertyIsNull>"
                                      << QStringList();
}

void TestSldRuleReader::filter()
{
  QFETCH( QString, content );
  QFETCH( QStringList, entries );
  // The filter under test comes first, and a second complete filter follows inside Next.
  QXmlStreamReader reader( QStringLiteral( "<Rule %1>%2<Next>%3</Next></Rule>" ).arg( OGC, ogcFilter( content ), ogcFilter( equality( "x", "y" ) ) ) );
  // readFilter is called with the reader on the Filter start tag.
  QVERIFY( moveToStart( reader, QStringLiteral( "Filter" ) ) );
  QMap<QString, QString> map;
  SldRuleReader::readFilter( reader, map );
  QStringList actual;
  for ( auto it = map.constBegin(); it != map.constEnd(); ++it )
    actual << it.key() + '=' + it.value();
  QCOMPARE( actual, entries );
  // The reader never reaches the next filter.
  QVERIFY( moveToStart( reader, QStringLiteral( "Next" ) ) );
}

void TestSldRuleReader::textReadersStayInTheirElement()
{
  QXmlStreamReader reader( QStringLiteral( "<R %1><ogc:PropertyIsNull><ogc:PropertyName>art</ogc:PropertyName></ogc:PropertyIsNull>"
                                           "<ogc:Literal>fremd</ogc:Literal></R>" ).arg( OGC ) );
  QVERIFY( moveToStart( reader, QStringLiteral( "PropertyIsNull" ) ) );
  // Started at the comparison, readPropertyName finds the PropertyName inside it.
  QCOMPARE( SldRuleReader::readPropertyName( reader ), QStringLiteral( "art" ) );
  QVERIFY( moveToStart( reader, QStringLiteral( "PropertyIsNull" ) ) == false );

  QXmlStreamReader second( QStringLiteral( "<R %1><ogc:PropertyIsNull><ogc:PropertyName>art</ogc:PropertyName></ogc:PropertyIsNull>"
                                           "<ogc:Literal>fremd</ogc:Literal></R>" ).arg( OGC ) );
  QVERIFY( moveToStart( second, QStringLiteral( "PropertyIsNull" ) ) );
  // readLiteral finds no Literal inside PropertyIsNull and returns an empty string rather than the
  // Literal fremd that follows. It leaves the reader on the comparison's end tag.
  QCOMPARE( SldRuleReader::readLiteral( second ), QString() );
  QVERIFY( isEnd( second, "PropertyIsNull" ) );
}

void TestSldRuleReader::classification_data()
{
  QTest::addColumn<QString>( "content" );
  QTest::addColumn<QString>( "rendererType" );
  QTest::addColumn<QString>( "methodId" );
  // Each LegendType maps to a renderer type: SimpleRenderer to singleSymbol, UniqueValueRenderer
  // to categorizedSymbol and ClassBreaksRenderer to graduatedSymbol.
  QTest::newRow( "simple" ) << "<LegendType>SimpleRenderer</LegendType>" << "singleSymbol" << QString();
  // Spaces around the legend type are ignored.
  QTest::newRow( "unique values" ) << "<LegendType> UniqueValueRenderer </LegendType>" << "categorizedSymbol" << QString();
  QTest::newRow( "quantile" ) << "<LegendType>ClassBreaksRenderer</LegendType><ClassType>Quantile</ClassType><CountClasses>5</CountClasses>"
                              << "graduatedSymbol" << "Quantile";
  // The class types map to method ids: NaturalBreaks to Jenks, StandardDeviation to StdDev and
  // DefinedInterval to Custom, while Quantile and EqualInterval keep their names.
  QTest::newRow( "natural breaks" ) << "<LegendType>ClassBreaksRenderer</LegendType><ClassType>NaturalBreaks</ClassType><CountClasses>5</CountClasses>"
                                    << "graduatedSymbol" << "Jenks";
  QTest::newRow( "equal interval" ) << "<LegendType>ClassBreaksRenderer</LegendType><ClassType>EqualInterval</ClassType><CountClasses>5</CountClasses>"
                                    << "graduatedSymbol" << "EqualInterval";
  QTest::newRow( "standard deviation" ) << "<LegendType>ClassBreaksRenderer</LegendType><ClassType>StandardDeviation</ClassType><CountClasses>5</CountClasses>"
                                        << "graduatedSymbol" << "StdDev";
  QTest::newRow( "defined interval" ) << "<LegendType>ClassBreaksRenderer</LegendType><ClassType>DefinedInterval</ClassType><CountClasses>5</CountClasses>"
                                      << "graduatedSymbol" << "Custom";
  // A class count that is not an integer leaves the earlier rule-based renderer in place, as does
  // an empty classification.
  QTest::newRow( "count no integer" ) << "<LegendType>ClassBreaksRenderer</LegendType><ClassType>Quantile</ClassType><CountClasses>fünf</CountClasses>"
                                      << "RuleRenderer" << QString();
  QTest::newRow( "rule-based layer, empty" ) << QString() << "RuleRenderer" << QString();
}

void TestSldRuleReader::classification()
{
  QFETCH( QString, content );
  QFETCH( QString, rendererType );
  QFETCH( QString, methodId );
  ThemeLayer *layer = createLayer( QStringLiteral( "L001" ) );
  // A renderer of another kind shows whether a new one was set.
  vectorLayer( layer )->setRenderer( new QgsRuleBasedRenderer( QgsSymbol::defaultSymbol( QgsWkbTypes::PointGeometry ) ) );

  // A class symbol follows the classification's own elements, and the reader has to stop there.
  QXmlStreamReader xml( themeXml( xmlLayer( "L001", "<Classification>" + content + markerClass( 255 ) + "</Classification>" ) ) );
  QVERIFY( moveToStart( xml, QStringLiteral( "Classification" ) ) );
  ClassificationReader::readClassification( xml, *layer );
  // Reading ends on the first ClassSymbol start tag, leaving the class symbols for the rules.
  QVERIFY( xml.isStartElement() && xml.name() == QLatin1String( "ClassSymbol" ) );

  QgsFeatureRenderer *renderer = vectorLayer( layer )->renderer();
  QCOMPARE( renderer->type(), rendererType );
  // A single-symbol renderer must already hold a marker symbol.
  if ( QgsSingleSymbolRenderer *single = dynamic_cast<QgsSingleSymbolRenderer *>( renderer ) )
    QCOMPARE( single->symbol()->type(), Qgis::SymbolType::Marker );
  if ( QgsGraduatedSymbolRenderer *graduated = dynamic_cast<QgsGraduatedSymbolRenderer *>( renderer ) )
  {
    // A graduated renderer starts without ranges and with the method from ClassType;
    // graduatedRanges shows the ranges coming from the SLD rules.
    QVERIFY( graduated->ranges().isEmpty() );
    QCOMPARE( graduated->classificationMethod()->id(), methodId );
  }
}

void TestSldRuleReader::rasterLayerGetsNoRenderer()
{
  // A raster layer must keep its renderer even under a unique-value classification, while the
  // reader still stops on the first ClassSymbol.
  QgsRasterLayer raster;
  ThemeLayer layer;
  layer.name = QStringLiteral( "L001" );
  layer.mapLayer = &raster;
  QgsRasterRenderer *before = raster.renderer();
  QXmlStreamReader xml( themeXml( xmlLayer( "L001", QStringLiteral( "<Classification><LegendType>UniqueValueRenderer</LegendType><ClassType>Quantile</ClassType>"
                                  "<CountClasses>5</CountClasses>%1</Classification>" ).arg( markerClass( 255 ) ) ) ) );
  QVERIFY( moveToStart( xml, QStringLiteral( "Classification" ) ) );
  ClassificationReader::readClassification( xml, layer );
  QVERIFY( xml.isStartElement() && xml.name() == QLatin1String( "ClassSymbol" ) );
  QCOMPARE( raster.renderer(), before );
}

void TestSldRuleReader::categories()
{
  ThemeLayer *layer = createLayer( QStringLiteral( "L001" ) );
  // Rules pair with class symbols by position. The first rule's filter value and title go with the
  // first class symbol, which is red, and the second rule's with the green one.
  styleTheme( themeXml( xmlLayer( "L001", categorized( markerClass( 255 ) + markerClass( 65280 ) ) ) ),
              sld( sldLayer( "L001", rule( "Acker", ogcFilter( equality( "art", "A" ) ) ) + rule( "Bach", ogcFilter( equality( "art", "B" ) ) ) ) ),
              { layer } );
  QgsCategorizedSymbolRenderer *renderer = dynamic_cast<QgsCategorizedSymbolRenderer *>( vectorLayer( layer )->renderer() );
  QVERIFY( renderer );
  // The class attribute is taken from the filters' PropertyName.
  QCOMPARE( renderer->classAttribute(), QStringLiteral( "art" ) );
  QCOMPARE( renderer->categories().size(), 2 );
  QCOMPARE( renderer->categories().at( 0 ).value().toString(), QStringLiteral( "A" ) );
  QCOMPARE( renderer->categories().at( 0 ).label(), QStringLiteral( "Acker" ) );
  QCOMPARE( renderer->categories().at( 0 ).symbol()->color(), QColor( 255, 0, 0 ) );
  QCOMPARE( renderer->categories().at( 1 ).value().toString(), QStringLiteral( "B" ) );
  QCOMPARE( renderer->categories().at( 1 ).label(), QStringLiteral( "Bach" ) );
  QCOMPARE( renderer->categories().at( 1 ).symbol()->color(), QColor( 0, 255, 0 ) );
  // The renderer's source symbol has the first class's colour.
  QCOMPARE( renderer->sourceSymbol()->color(), QColor( 255, 0, 0 ) );
}

void TestSldRuleReader::switchedOffCategories()
{
  ThemeLayer *layer = createLayer( QStringLiteral( "L001" ) );
  // Andere="False" on the first and third class symbols switches off just those two categories.
  styleTheme( themeXml( xmlLayer( "L001", categorized( markerClass( 255, " Andere=\"False\"" ) + markerClass( 65280 )
                                  + markerClass( 16711680, " Andere=\"False\"" ) ) ) ),
              sld( sldLayer( "L001", rule( "Acker", ogcFilter( equality( "art", "A" ) ) ) + rule( "Bach", ogcFilter( equality( "art", "B" ) ) )
                             + rule( "Cent", ogcFilter( equality( "art", "C" ) ) ) ) ),
              { layer } );
  QgsCategorizedSymbolRenderer *renderer = dynamic_cast<QgsCategorizedSymbolRenderer *>( vectorLayer( layer )->renderer() );
  QVERIFY( renderer );
  QCOMPARE( renderer->categories().size(), 3 );
  QVERIFY( !renderer->categories().at( 0 ).renderState() );
  QVERIFY( renderer->categories().at( 1 ).renderState() );
  QVERIFY( !renderer->categories().at( 2 ).renderState() );
}

void TestSldRuleReader::elseFilter_data()
{
  QTest::addColumn<QString>( "elseFilter" );
  QTest::addColumn<QString>( "title" );
  QTest::addColumn<QString>( "value" );
  QTest::addColumn<bool>( "drawsOtherValues" );
  // An ElseFilter holding a value gives a category for that value with an empty label, and that
  // category draws no other values.
  QTest::newRow( "value without label" ) << "<ElseFilter>" + equality( "art", "C" ) + "</ElseFilter>" << "" << "C" << false;
  // An ElseFilter with an empty literal is the catch-all. Its category value is empty, and it
  // draws every value that has no category of its own.
  QTest::newRow( "catch-all as written" ) << "<ElseFilter>" + equality( "art", "" ) + "</ElseFilter>" << "" << "" << true;
  // An empty ElseFilter is a catch-all too, labelled with the rule's title.
  QTest::newRow( "empty else filter" ) << "<ElseFilter/>" << "Sonstige" << "" << true;
}

void TestSldRuleReader::elseFilter()
{
  QFETCH( QString, elseFilter );
  QFETCH( QString, title );
  QFETCH( QString, value );
  QFETCH( bool, drawsOtherValues );
  ThemeLayer *layer = createLayer( QStringLiteral( "L001" ) );
  // The else rule comes second, so its category takes the second class symbol, the green one.
  styleTheme( themeXml( xmlLayer( "L001", categorized( markerClass( 255 ) + markerClass( 65280 ) ) ) ),
              sld( sldLayer( "L001", rule( "Acker", ogcFilter( equality( "art", "A" ) ) ) + rule( title, elseFilter ) ) ),
              { layer } );
  QgsCategorizedSymbolRenderer *renderer = dynamic_cast<QgsCategorizedSymbolRenderer *>( vectorLayer( layer )->renderer() );
  QVERIFY( renderer );
  QCOMPARE( renderer->classAttribute(), QStringLiteral( "art" ) );
  QCOMPARE( renderer->categories().size(), 2 );
  QCOMPARE( renderer->categories().at( 1 ).value().toString(), value );
  QCOMPARE( renderer->categories().at( 1 ).label(), title );

  // Only the catch-all draws a value that has no category of its own.
  QgsFeature other( vectorLayer( layer )->fields() );
  // The feature has art B, which has no category when only A and the else rule exist.
  other.setAttributes( QgsAttributes() << QStringLiteral( "B" ) << 2 << 100.5 );
  QgsRenderContext context;
  // The renderer has to be started with the layer's fields before symbolForFeature is asked, and
  // stopped afterwards.
  renderer->startRender( context, vectorLayer( layer )->fields() );
  QgsSymbol *symbol = renderer->symbolForFeature( other, context );
  QCOMPARE( symbol != nullptr, drawsOtherValues );
  if ( symbol )
    QCOMPARE( symbol->color(), QColor( 0, 255, 0 ) );
  renderer->stopRender( context );
}

void TestSldRuleReader::groupedCategoriesBecomeRules_data()
{
  QTest::addColumn<QString>( "firstFilter" );
  QTest::addColumn<bool>( "ruleBased" );
  QTest::addColumn<QStringList>( "firstMatches" );
  // An Or over values of one field, or an And over two fields, cannot be one category, so the
  // layer gets a rule-based renderer. A literal that merely contains a semicolon keeps the
  // categorized renderer.
  QTest::newRow( "or of values" ) << ogcFilter( "<ogc:Or>" + equality( "art", "A" ) + equality( "art", "B" ) + "</ogc:Or>" )
                                  << true << QStringList { "A/1", "A/2", "B/2" };
  QTest::newRow( "and of fields" ) << ogcFilter( "<ogc:And>" + equality( "art", "A" ) + equality( "typ", "2" ) + "</ogc:And>" )
                                   << true << QStringList { "A/2" };
  QTest::newRow( "semicolon in one value" ) << ogcFilter( equality( "art", "A;B" ) ) << false << QStringList();
}

void TestSldRuleReader::groupedCategoriesBecomeRules()
{
  QFETCH( QString, firstFilter );
  QFETCH( bool, ruleBased );
  QFETCH( QStringList, firstMatches );
  ThemeLayer *layer = createLayer( QStringLiteral( "L001" ) );
  // An edit that is still pending when the style is applied.
  QgsVectorLayer *vector = vectorLayer( layer );
  // Feature 1, the A/1 row with flaeche 10, gets 99 in the edit buffer only; the checks at the end
  // show that styling committed nothing.
  QVERIFY( vector->startEditing() );
  QVERIFY( vector->changeAttributeValue( 1, vector->fields().indexOf( QStringLiteral( "flaeche" ) ), 99.0 ) );
  styleTheme( themeXml( xmlLayer( "L001", categorized( markerClass( 255, " Andere=\"False\"" ) + markerClass( 65280 ) ) ) ),
              sld( sldLayer( "L001", rule( "Gruppe", firstFilter ) + rule( "Cent", ogcFilter( equality( "art", "C" ) ) ) ) ),
              { layer } );
  QgsRuleBasedRenderer *rules = dynamic_cast<QgsRuleBasedRenderer *>( vector->renderer() );
  QCOMPARE( rules != nullptr, ruleBased );
  if ( !rules )
  {
    QCOMPARE( vector->renderer()->type(), QStringLiteral( "categorizedSymbol" ) );
    return;
  }
  const QgsRuleBasedRenderer::RuleList children = rules->rootRule()->children();
  QCOMPARE( children.size(), 2 );
  // Evaluated on the features, the first rule's expression selects the grouped values. The rule is
  // inactive because its class symbol has Andere="False".
  QCOMPARE( matching( vector, children.at( 0 )->filterExpression() ), firstMatches );
  QCOMPARE( children.at( 0 )->label(), QStringLiteral( "Gruppe" ) );
  QVERIFY( !children.at( 0 )->active() );
  // The second rule covers art C only and stays active.
  QCOMPARE( matching( vector, children.at( 1 )->filterExpression() ), QStringList { "C/2" } );
  QVERIFY( children.at( 1 )->active() );
  // Nothing was committed to the data source.
  QVERIFY( vector->isEditable() );
  QVERIFY( vector->isModified() );
  QgsFeature stored;
  QVERIFY( vector->dataProvider()->getFeatures( QgsFeatureRequest( 1 ) ).nextFeature( stored ) );
  // The provider still holds 10.0 for feature 1, so the 99 stayed in the buffer; rollBack then
  // drops it.
  QCOMPARE( stored.attribute( QStringLiteral( "flaeche" ) ).toDouble(), 10.0 );
  vector->rollBack();
}

void TestSldRuleReader::geodatabaseLayerAlwaysGetsRules()
{
  ThemeLayer *layer = createLayer( QStringLiteral( "L001" ) );
  // A GdbSource on the record makes the reader build rules, even though each filter is a plain
  // equality that gives categories elsewhere.
  mSources.emplace_back( new GdbSource );
  layer->source = mSources.back().get();
  styleTheme( themeXml( xmlLayer( "L001", categorized( markerClass( 255 ) + markerClass( 65280 ) ) ) ),
              sld( sldLayer( "L001", rule( "Acker", ogcFilter( equality( "art", "A" ) ) ) + rule( "Bach", ogcFilter( equality( "art", "B" ) ) ) ) ),
              { layer } );
  QgsRuleBasedRenderer *rules = dynamic_cast<QgsRuleBasedRenderer *>( vectorLayer( layer )->renderer() );
  QVERIFY( rules );
  QCOMPARE( rules->rootRule()->children().size(), 2 );
  // The second rule selects exactly the B feature.
  QCOMPARE( matching( vectorLayer( layer ), rules->rootRule()->children().at( 1 )->filterExpression() ), QStringList { "B/2" } );
}

void TestSldRuleReader::graduatedRanges()
{
  ThemeLayer *layer = createLayer( QStringLiteral( "L001" ), QStringLiteral( "Polygon" ) );
  // A fill class symbol takes its colour from Color. The middle class below has no symbol layers
  // at all.
  const QString fillClass = QStringLiteral( "<ClassSymbol><Name/><SType Name=\"Multi\"/><SLayer FillTyp=\"Simple\"><Allgemein Color=\"%1\"/>"
                            "<Spezifisch Style=\"0\"/></SLayer></ClassSymbol>" );
  const QString classification = QStringLiteral( "<Classification><LegendType>ClassBreaksRenderer</LegendType><ClassType>Manuell</ClassType>"
                                 "<CountClasses>3</CountClasses>%1%2%3</Classification>" )
                                 .arg( fillClass.arg( 255 ), QStringLiteral( "<ClassSymbol><Name/></ClassSymbol>" ), fillClass.arg( 16711680 ) );
  auto range = []( const QString & lower, const QString & upper )
  {
    return ogcFilter( "<ogc:And>" + equality( "flaeche", lower, "PropertyIsGreaterThanOrEqualTo" )
                   + equality( "flaeche", upper, "PropertyIsLessThanOrEqualTo" ) + "</ogc:And>" );
  };
  // Each rule's bounds come from a greater-or-equal and a less-or-equal comparison on flaeche.
  // They are written with a comma decimal such as 100,5 or in exponent form as 1e+06.
  styleTheme( themeXml( xmlLayer( "L001", classification ) ),
              sld( sldLayer( "L001", rule( "klein", range( "0", "100,5" ), "PolygonSymbolizer" )
                             + rule( "mittel", range( "100,5", "120" ), "PolygonSymbolizer" )
                             + rule( "groß", range( "120", "1e+06" ), "PolygonSymbolizer" ), "generic:polygon" ) ),
              { layer } );
  QgsGraduatedSymbolRenderer *renderer = dynamic_cast<QgsGraduatedSymbolRenderer *>( vectorLayer( layer )->renderer() );
  QVERIFY( renderer );
  QCOMPARE( renderer->classAttribute(), QStringLiteral( "flaeche" ) );
  const QgsRangeList ranges = renderer->ranges();
  QCOMPARE( ranges.size(), 3 );
  QCOMPARE( ranges.at( 0 ).lowerValue(), 0.0 );
  // The comma decimal 100,5 arrives as 100.5, and 1e+06 arrives as one million.
  QCOMPARE( ranges.at( 0 ).upperValue(), 100.5 );
  QCOMPARE( ranges.at( 0 ).label(), QStringLiteral( "klein" ) );
  QCOMPARE( ranges.at( 0 ).symbol()->color(), QColor( 255, 0, 0 ) );
  // The class without a readable symbol keeps its place with a default symbol.
  QCOMPARE( ranges.at( 1 ).label(), QStringLiteral( "mittel" ) );
  QCOMPARE( ranges.at( 1 ).lowerValue(), 100.5 );
  QVERIFY( ranges.at( 1 ).symbol() );
  QCOMPARE( ranges.at( 2 ).label(), QStringLiteral( "groß" ) );
  QCOMPARE( ranges.at( 2 ).upperValue(), 1e6 );
  QCOMPARE( ranges.at( 2 ).symbol()->color(), QColor( 0, 0, 255 ) );
}

void TestSldRuleReader::singleSymbol()
{
  ThemeLayer *layer = createLayer( QStringLiteral( "L001" ) );
  // A rule without a filter plus a simple classification give a single-symbol renderer in the
  // class symbol's green.
  styleTheme( themeXml( xmlLayer( "L001", "<Classification><LegendType>SimpleRenderer</LegendType>" + markerClass( 65280 ) + "</Classification>" ) ),
              sld( sldLayer( "L001", "<Rule><Name/><MinScaleDenominator>0</MinScaleDenominator><MaxScaleDenominator>0</MaxScaleDenominator>"
                             "<PointSymbolizer/></Rule>" ) ),
              { layer } );
  QgsSingleSymbolRenderer *renderer = dynamic_cast<QgsSingleSymbolRenderer *>( vectorLayer( layer )->renderer() );
  QVERIFY( renderer );
  QCOMPARE( renderer->symbol()->color(), QColor( 0, 255, 0 ) );
}

void TestSldRuleReader::scaleRange_data()
{
  QTest::addColumn<QString>( "minimum" );
  QTest::addColumn<QString>( "maximum" );
  QTest::addColumn<double>( "maximumScale" );
  QTest::addColumn<double>( "minimumScale" );
  QTest::addColumn<bool>( "scaleBased" );
  // MinScaleDenominator becomes the layer's maximum scale and MaxScaleDenominator its minimum
  // scale, so 1000 and 25000 switch on scale-based visibility.
  QTest::newRow( "range" ) << "1000" << "25000" << 1000.0 << 25000.0 << true;
  // Both denominators at 0 mean no range and no scale-based visibility.
  QTest::newRow( "no range" ) << "0" << "0" << 0.0 << 0.0 << false;
  // -1 stands for the layer's own values before styling, which scaleRange reads in first.
  QTest::newRow( "unreadable keeps the layer's values" ) << "x" << "" << -1.0 << -1.0 << false;
}

void TestSldRuleReader::scaleRange()
{
  QFETCH( QString, minimum );
  QFETCH( QString, maximum );
  QFETCH( double, maximumScale );
  QFETCH( double, minimumScale );
  QFETCH( bool, scaleBased );
  ThemeLayer *layer = createLayer( QStringLiteral( "L001" ) );
  // The -1 placeholders become the new layer's own scales, which unreadable denominators must
  // leave as they are.
  if ( maximumScale < 0 )
    maximumScale = vectorLayer( layer )->maximumScale();
  if ( minimumScale < 0 )
    minimumScale = vectorLayer( layer )->minimumScale();
  styleTheme( themeXml( xmlLayer( "L001", categorized( markerClass( 255 ) ) ) ),
              sld( sldLayer( "L001", rule( "Acker", ogcFilter( equality( "art", "A" ) ), "PointSymbolizer", minimum, maximum ) ) ),
              { layer } );
  QCOMPARE( vectorLayer( layer )->maximumScale(), maximumScale );
  QCOMPARE( vectorLayer( layer )->minimumScale(), minimumScale );
  QCOMPARE( vectorLayer( layer )->hasScaleBasedVisibility(), scaleBased );
}

void TestSldRuleReader::rotation_data()
{
  QTest::addColumn<QString>( "afterClasses" );
  QTest::addColumn<QString>( "expression" );
  // A Rotation element after the class symbols gives every symbol a data-defined angle. Arithmetic
  // rotation becomes 90 minus the field, and geographic rotation uses the field as it is.
  QTest::newRow( "arithmetic" ) << "<Rotation Field=\"winkel\" Type=\"esriRotateSymbolArithmetic\"/>" << "90 - \"winkel\"";
  QTest::newRow( "geographic" ) << "<Rotation Field=\"winkel\" Type=\"esriRotateSymbolGeographic\"/>" << "\"winkel\"";
  // Without the element, the angle stays inactive.
  QTest::newRow( "none" ) << QString() << QString();
}

void TestSldRuleReader::rotation()
{
  QFETCH( QString, afterClasses );
  QFETCH( QString, expression );
  ThemeLayer *layer = createLayer( QStringLiteral( "L001" ) );
  styleTheme( themeXml( xmlLayer( "L001", categorized( markerClass( 255 ) + markerClass( 65280 ) + afterClasses ) ) ),
              sld( sldLayer( "L001", rule( "Acker", ogcFilter( equality( "art", "A" ) ) ) + rule( "Bach", ogcFilter( equality( "art", "B" ) ) ) ) ),
              { layer } );
  QgsRenderContext context;
  // Both class symbols are checked, so the rotation must reach each one.
  const QgsSymbolList symbols = vectorLayer( layer )->renderer()->symbols( context );
  QCOMPARE( symbols.size(), 2 );
  for ( QgsSymbol *symbol : symbols )
  {
    const QgsProperty angle = static_cast<QgsMarkerSymbol *>( symbol )->dataDefinedAngle();
    QCOMPARE( angle.isActive(), !expression.isEmpty() );
    if ( !expression.isEmpty() )
      QCOMPARE( angle.expressionString(), expression );
  }
}

void TestSldRuleReader::referenceScaleOfTheLayer()
{
  // Through the style step, which reads each layer's display section and sets the reference scale at the end.
  ThemeLayer *scaled = createLayer( QStringLiteral( "L001" ) );
  ThemeLayer *plain = createLayer( QStringLiteral( "L002" ) );
  QTemporaryDir dir;
  // applyThemeStyle is given only the XML path, and the SLD is written beside it with the same
  // base name and the suffix .sld.
  const QString xmlPath = dir.filePath( QStringLiteral( "th_1012202612000.xml" ) );
  QFile xmlFile( xmlPath );
  QFile sldFile( dir.filePath( QStringLiteral( "th_1012202612000.sld" ) ) );
  QVERIFY( xmlFile.open( QIODevice::WriteOnly ) && sldFile.open( QIODevice::WriteOnly ) );
  // Only L001 has a reference scale, 10000, while L002 keeps the default 0, although both display
  // sections set ScaleSymbols True.
  xmlFile.write( themeXml( xmlLayer( "L001", categorized( markerClass( 255 ) ), QStringLiteral( "10000" ) )
                           + xmlLayer( "L002", categorized( markerClass( 255 ) ) ) ).toUtf8() );
  sldFile.write( sld( sldLayer( "L001", rule( "Acker", ogcFilter( equality( "art", "A" ) ) ) )
                      + sldLayer( "L002", rule( "Acker", ogcFilter( equality( "art", "A" ) ) ) ) ).toUtf8() );
  xmlFile.close();
  sldFile.close();
  KvplusThema theme;
  theme.filePath = xmlPath;
  theme.layers << scaled << plain;
  ThemeStyleReader::applyThemeStyle( theme );

  QVERIFY( scaled->scaleSymbols );
  QCOMPARE( scaled->referenceScale, 10000.0 );
  // With a reference scale of 0 the layer does not scale its symbols, whatever ScaleSymbols says.
  QVERIFY( !plain->scaleSymbols );
  QgsCategorizedSymbolRenderer *scaledRenderer = dynamic_cast<QgsCategorizedSymbolRenderer *>( vectorLayer( scaled )->renderer() );
  QgsCategorizedSymbolRenderer *plainRenderer = dynamic_cast<QgsCategorizedSymbolRenderer *>( vectorLayer( plain )->renderer() );
  QVERIFY( scaledRenderer && plainRenderer );
  QCOMPARE( scaledRenderer->categories().size(), 1 );
  QCOMPARE( plainRenderer->categories().size(), 1 );
  // Each layer keeps its own: the scaled layer draws its sizes through its renderer's reference scale.
  QCOMPARE( scaledRenderer->referenceScale(), 10000.0 );
  QVERIFY( plainRenderer->referenceScale() <= 0 );
  // Both symbols are on paper.
  for ( const QgsCategorizedSymbolRenderer *renderer : { scaledRenderer, plainRenderer } )
  {
    QgsSymbol *symbol = renderer->categories().at( 0 ).symbol();
    QCOMPARE( symbol->outputUnit(), QgsUnitTypes::RenderMillimeters );
    // The class symbol's Size 8.0 arrives as 2.8 millimetres with a default map unit scale, on
    // both layers.
    QCOMPARE( static_cast<QgsMarkerSymbol *>( symbol )->size(), 2.8 );
    QVERIFY( symbol->mapUnitScale() == QgsMapUnitScale() );
  }
}

void TestSldRuleReader::eachLayerKeepsItsOwnRenderer_data()
{
  QTest::addColumn<QString>( "firstClassification" );
  // These are the three ways a rule-based layer's classification can look, and in every one the
  // second layer must still get its own two categories.
  QTest::newRow( "empty classification" ) << "<Classification/>";
  QTest::newRow( "empty classification with end tag" ) << "<Classification></Classification>";
  QTest::newRow( "no classification" ) << QString();
}

void TestSldRuleReader::eachLayerKeepsItsOwnRenderer()
{
  QFETCH( QString, firstClassification );
  // The first layer is rule-based: the writer leaves its classification empty and writes no rules.
  ThemeLayer *first = createLayer( QStringLiteral( "L001" ) );
  vectorLayer( first )->setRenderer( new QgsRuleBasedRenderer( QgsSymbol::defaultSymbol( QgsWkbTypes::PointGeometry ) ) );
  ThemeLayer *second = createLayer( QStringLiteral( "L002" ) );

  styleTheme( themeXml( xmlLayer( "L001", firstClassification )
                        + xmlLayer( "L002", categorized( markerClass( 255 ) + markerClass( 65280 ) ) ) ),
              sld( sldLayer( "L001", QString() )
                   + sldLayer( "L002", rule( "Acker", ogcFilter( equality( "art", "A" ) ) ) + rule( "Bach", ogcFilter( equality( "art", "B" ) ) ) ) ),
              { first, second } );

  // The first layer must not take the second layer's classification, because styleTheme's search
  // for it stops inside the first layer's section.
  QCOMPARE( vectorLayer( first )->renderer()->type(), QStringLiteral( "RuleRenderer" ) );
  QgsCategorizedSymbolRenderer *renderer = dynamic_cast<QgsCategorizedSymbolRenderer *>( vectorLayer( second )->renderer() );
  QVERIFY( renderer );
  QCOMPARE( renderer->categories().size(), 2 );
  QCOMPARE( renderer->categories().at( 0 ).symbol()->color(), QColor( 255, 0, 0 ) );
  QCOMPARE( renderer->categories().at( 1 ).symbol()->color(), QColor( 0, 255, 0 ) );
}

void TestSldRuleReader::parseErrorInTheSldIsReported()
{
  ThemeLayer *layer = createLayer( QStringLiteral( "L001" ) );
  // The second rule's Title is closed by the Rule end tag, which makes the SLD malformed.
  styleTheme( themeXml( xmlLayer( "L001", categorized( markerClass( 255 ) + markerClass( 65280 ) ) ) ),
              sld( sldLayer( "L001", rule( "Acker", ogcFilter( equality( "art", "A" ) ) ) + "<Rule><Title>kaputt</Rule>" ) ),
              { layer } );
  QCOMPARE( mMessages->count(), 1 );
  // The message gives the place of the error in the SLD, whose whole text is on one line.
  QVERIFY( mMessages->last().text.contains( QLatin1String( " in Datei sld in Zeile 1, Zeichen " ) ) );
  // The message is cleared so that cleanup, which fails on any message, passes.
  mMessages->clear();
  // The class read before the error stays.
  QgsCategorizedSymbolRenderer *renderer = dynamic_cast<QgsCategorizedSymbolRenderer *>( vectorLayer( layer )->renderer() );
  QVERIFY( renderer );
  QCOMPARE( renderer->categories().size(), 1 );
}

KV_QGIS_TEST_MAIN( TestSldRuleReader )
#include "TestSldRuleReader.moc"
