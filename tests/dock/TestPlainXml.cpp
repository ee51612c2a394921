/*
 * Checks fast plain-text passes over XML against QXmlStreamReader, which serves as the reference.
 * PlainXmlScanner::scan must accept exactly the listed documents, and anything it accepts must
 * parse without error. SldSemanticTypeScan::scan must give each layer id the same semantic type
 * that a pull-parser walk finds. ThemeXmlReduction::reduce must shrink a theme XML while the
 * reader's view stays the same, except that the GIS section may be emptied. The helpers
 * parserError, pullParserSemanticType, readerView and withoutSectionContent build those
 * references, and damagedDocuments repeats the same checks on thousands of randomly damaged
 * copies.
 */
#include "PlainXmlScanner.h"
#include "SldSemanticTypeScan.h"
#include "ThemeFormat.h"
#include "ThemeXmlReduction.h"

#include <QXmlStreamReader>
#include <QtTest>

namespace
{
  // Prepended to most rows so that only the part after it varies; rows built without it test other
  // prologues.
  const QByteArray sDeclaration( "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" );

  //! Receives nothing; only the check counts.
  class CheckOnly : public PlainXmlScanner::Handler
  {
    public:
      bool text( PlainXmlScanner::Span, bool ) override { return true; }
      bool startTag( const PlainXmlScanner::Tag & ) override { return true; }
      bool endTag( const PlainXmlScanner::Tag & ) override { return true; }
  };

  //! The error QXmlStreamReader meets reading \a data to its end as the theme readers do; "" without one.
  QString parserError( const QByteArray &data )
  {
    QXmlStreamReader reader;
    ThemeFormat::setReaderData( reader, data );
    // The whole document must be read, because faults near the end, such as an unclosed root or a
    // second root, only show once the reader reaches them.
    while ( !reader.atEnd() )
      reader.readNext();
    return reader.hasError() ? reader.errorString() : QString();
  }

  /**
   * The semantic type of \a layerId as the tree's pull-parser scan finds it:
   * the previous start element decides whether a Name names a layer.
   */
  QString pullParserSemanticType( const QByteArray &sld, const QString &layerId )
  {
    QXmlStreamReader reader;
    ThemeFormat::setReaderData( reader, sld );
    // Lowercased local name of the last start element. It is replaced at every start element, so a
    // Name counts as a layer id only when no other start element comes between it and NamedLayer.
    QString previous;
    QString currentId;
    bool hasId = false;
    while ( !reader.atEnd() )
    {
      if ( reader.readNext() != QXmlStreamReader::StartElement )
        continue;
      // Local name without its prefix, lowercased, so sld:NAME and Name both match.
      const QString name = reader.name().toString().toLower();
      const bool afterNamedLayer = previous == QLatin1String( "namedlayer" );
      previous = name;
      if ( afterNamedLayer && name == QLatin1String( "name" ) )
      {
        // readElementText keeps surrounding spaces. A later Name right after another NamedLayer
        // replaces the id, so an identifier belongs to the nearest preceding layer name.
        currentId = reader.readElementText();
        hasId = true;
      }
      else if ( hasId && currentId == layerId && name == QLatin1String( "semantictypeidentifier" ) )
      {
        // Returns on the first identifier under the wanted id, so later ones under the same id,
        // even in another layer, are ignored. An identifier before any layer name is skipped
        // because hasId is still false.
        return reader.readElementText();
      }
    }
    return QString();
  }

  /**
   * What the tree's reader can see of a theme XML: start elements with their
   * attributes, end elements, and each element's text where it has no child
   * elements.
   */
  QStringList readerView( const QByteArray &data )
  {
    QStringList view;
    QXmlStreamReader reader;
    ThemeFormat::setReaderData( reader, data );
    // Characters collected since the latest start element. A leaf's text is reported only if no
    // child element started in between.
    QString text;
    bool leaf = false;
    while ( !reader.atEnd() )
    {
      switch ( reader.readNext() )
      {
        case QXmlStreamReader::StartElement:
        {
          // Qualified names are used, so a changed prefix shows as a difference. Attributes follow
          // in document order, with values already unescaped by the reader.
          QString start = QStringLiteral( "<" ) + reader.qualifiedName().toString();
          for ( const QXmlStreamAttribute &attribute : reader.attributes() )
            start += QLatin1Char( ' ' ) + attribute.qualifiedName().toString() + QStringLiteral( "=" ) + attribute.value().toString();
          view << start;
          text.clear();
          // Set on every start and cleared on every end. After a child closes, the parent is no
          // longer a leaf, and its mixed or whitespace text is dropped from the view.
          leaf = true;
          break;
        }
        case QXmlStreamReader::Characters:
          text += reader.text().toString();
          break;
        case QXmlStreamReader::EndElement:
          // For the fixture's whitespace-only Title this yields the start entry, a text entry
          // holding its two spaces, and the end entry. An empty element gives the text prefix
          // alone.
          if ( leaf )
            view << QStringLiteral( "text " ) + text;
          view << QStringLiteral( "</" ) + reader.qualifiedName().toString();
          leaf = false;
          break;
        default:
          break;
      }
    }
    // The error string is always appended, empty without an error, so two views only match when
    // both documents read cleanly or fail the same way.
    view << reader.errorString();
    return view;
  }

  //! \a view with the elements named \a section emptied.
  QStringList withoutSectionContent( const QStringList &view, const QString &section )
  {
    QStringList result;
    // Nesting depth inside the section; zero means outside. Entries must equal the bare start tag
    // exactly, so a section start carrying attributes is not matched.
    int depth = 0;
    for ( const QString &entry : view )
    {
      if ( depth > 0 )
      {
        // Nested sections of the same name raise the depth, so only the outermost end tag closes
        // the skip and is kept.
        if ( entry == QStringLiteral( "<" ) + section )
          ++depth;
        else if ( entry == QStringLiteral( "</" ) + section && --depth == 0 )
          result << entry;
        continue;
      }
      result << entry;
      if ( entry == QStringLiteral( "<" ) + section )
      {
        depth = 1;
        // Gives the same entries the reader shows for an empty element. For the fixture,
        // everything from <ArcGIS to </ArcGIS between <GIS and </GIS is replaced by one empty text
        // entry.
        result << QStringLiteral( "text " );
      }
    }
    return result;
  }

  // Fixture theme XML with a layer holding a whitespace-only Title, an Extent with attributes, an
  // escaped less-than, backslashes in a value and in text, and a GIS section whose Name inside
  // ClassSymbol is not a layer id.
  const QByteArray sThemeXml(
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<LayerGroup Name=\"Pegel\" TreePath=\"Umwelt\\Pegel\" Position=\"1\" Layer=\"True\" Version=\"3.22-Bia\xC5\x82owie\xC5\xBC" "a\">\n"
    "    <NamedLayer>\n"
    "        <Name>L001</Name>\n"
    "        <Title>  </Title>\n"
    "        <Extent EPSG=\"25832\">\n"
    "            <LowerLeft Xmin=\"1.5\" Ymin=\"2\"/>\n"
    "        </Extent>\n"
    "        <Source>\n"
    "            <Definition>a &lt; b</Definition>\n"
    "            <Shape><Dir>\\\\srv\\geo</Dir><File>p.shp</File></Shape>\n"
    "        </Source>\n"
    "        <GIS>\n"
    "            <ArcGIS><Display ScaleSymbols=\"True\"/>\n"
    "                <ClassSymbol><Name>A</Name></ClassSymbol>\n"
    "            </ArcGIS>\n"
    "        </GIS>\n"
    "    </NamedLayer>\n"
    "</LayerGroup>\n" );
}

// QtTest runs each slot ending in _data to supply rows for the slot of the same name without the
// suffix, and runs that slot once per row.
class TestPlainXml : public QObject
{
    Q_OBJECT

  private slots:
    void plainPartOnly_data();
    void plainPartOnly();
    void sldAnswers_data();
    void sldAnswers();
    void answersLeftToTheParser_data();
    void answersLeftToTheParser();
    void reductionKeepsWhatTheReaderSees_data();
    void reductionKeepsWhatTheReaderSees();
    void damagedDocuments();
};

// Rows fall in three groups: plain documents the scan must accept, faults the parser also reports,
// and well-formed constructs such as comments, DOCTYPE or another encoding that the scan must
// still refuse.
void TestPlainXml::plainPartOnly_data()
{
  QTest::addColumn<QByteArray>( "document" );
  QTest::addColumn<bool>( "accepted" );

  const QByteArray d = sDeclaration;
  QTest::newRow( "theme file" ) << sThemeXml << true;
  QTest::newRow( "declared prefixes" ) << d + "<a xmlns=\"u\" xmlns:ogc=\"o\"><ogc:b ogc:c=\"1\"/><d xmlns=\"\"/></a>" << true;
  QTest::newRow( "prefix declared on the element" ) << d + "<a><o:b xmlns:o=\"o\" o:c='2'>x</o:b></a>" << true;
  QTest::newRow( "references" ) << d + "<a b=\"&quot;&#65;&#x42;\">&lt;&gt;&amp;&apos;&#x10FFFD;</a>" << true;
  QTest::newRow( "other characters" ) << d + "<a b=\"\xC3\xA4\">\xE2\x82\xAC \xF0\x9F\x98\x80 ]] > \r\n\t</a>" << true;
  QTest::newRow( "no encoding, standalone" ) << QByteArray( "<?xml version='1.0' standalone='yes' ?><a/>" ) << true;
  QTest::newRow( "byte-order mark" ) << QByteArray( "\xEF\xBB\xBF" ) + d + "<a/>" << true;
  QTest::newRow( "spaces in tags" ) << d + "<a  b = \"1\"\n\tc='2' ></a >\n\n" << true;

  // Faults the parser reports.
  QTest::newRow( "undeclared prefix" ) << d + "<a><o:b/></a>" << false;
  QTest::newRow( "undeclared attribute prefix" ) << d + "<a o:b=\"1\"/>" << false;
  QTest::newRow( "prefix out of scope" ) << d + "<a><b xmlns:o=\"o\"/><o:c/></a>" << false;
  QTest::newRow( "mismatched end tag" ) << d + "<a><b></a></b>" << false;
  QTest::newRow( "end tag of another case" ) << d + "<a></A>" << false;
  QTest::newRow( "unclosed root" ) << d + "<a><b/>" << false;
  QTest::newRow( "second root" ) << d + "<a/><b/>" << false;
  QTest::newRow( "text after the root" ) << d + "<a/>x" << false;
  QTest::newRow( "repeated attribute" ) << d + "<a b=\"1\" b=\"2\"/>" << false;
  QTest::newRow( "attributes without space" ) << d + "<a b=\"1\"c=\"2\"/>" << false;
  QTest::newRow( "unquoted value" ) << d + "<a b=1/>" << false;
  QTest::newRow( "less-than in a value" ) << d + "<a b=\"<\"/>" << false;
  QTest::newRow( "unknown entity" ) << d + "<a>&auml;</a>" << false;
  QTest::newRow( "reference to a control character" ) << d + "<a>&#1;</a>" << false;
  QTest::newRow( "ampersand alone" ) << d + "<a>a & b</a>" << false;
  QTest::newRow( "cdata end in text" ) << d + "<a>]]></a>" << false;
  QTest::newRow( "control character" ) << d + QByteArray( "<a>\x01</a>" ) << false;
  QTest::newRow( "broken UTF-8" ) << d + "<a>\xC3(</a>" << false;
  QTest::newRow( "overlong UTF-8" ) << d + "<a>\xC0\xAF</a>" << false;
  QTest::newRow( "encoded surrogate" ) << d + "<a>\xED\xA0\x80</a>" << false;
  QTest::newRow( "empty prefix declaration" ) << d + "<a xmlns:o=\"\"/>" << false;
  QTest::newRow( "name with two colons" ) << d + "<a:b:c xmlns:a=\"a\"/>" << false;
  QTest::newRow( "slash inside a tag" ) << d + "<a / >" << false;
  // No root element at all; neither this nor the next row may be accepted.
  QTest::newRow( "empty document" ) << QByteArray() << false;
  QTest::newRow( "declaration only" ) << d << false;

  // Well-formed, but left to the parser.
  QTest::newRow( "comment" ) << d + "<a><!-- x --></a>" << false;
  QTest::newRow( "cdata" ) << d + "<a><![CDATA[x]]></a>" << false;
  QTest::newRow( "processing instruction" ) << d + "<a><?p x?></a>" << false;
  QTest::newRow( "doctype" ) << d + "<!DOCTYPE a><a/>" << false;
  QTest::newRow( "other encoding" ) << QByteArray( "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>" ) << false;
  QTest::newRow( "no declaration" ) << QByteArray( "<a/>" ) << false;
  // Even the predeclared xml prefix is refused.
  QTest::newRow( "xml prefix" ) << d + "<a xml:lang=\"de\"/>" << false;
  QTest::newRow( "name with other letters" ) << d + "<a\xC3\xA4/>" << false;
  // Refused although well-formed: both attributes have local name b but lie in different
  // namespaces.
  QTest::newRow( "equal local names" ) << d + "<a xmlns:o=\"o\" o:b=\"1\" b=\"2\"/>" << false;
}

void TestPlainXml::plainPartOnly()
{
  QFETCH( QByteArray, document );
  QFETCH( bool, accepted );

  // The handler accepts every callback, so only the scan's own checking decides the result.
  CheckOnly handler;
  const bool scanned = PlainXmlScanner::scan( document, handler );
  // Must match in both directions: accepting a listed fault and refusing a listed plain document
  // both fail the row.
  QCOMPARE( scanned, accepted );
  // Whatever the pass accepts, the parser reads without an error.
  if ( scanned )
    QCOMPARE( parserError( document ), QString() );
}

// Each row lists ids to look up, including ones no layer has, so that missing answers are compared
// as well.
void TestPlainXml::sldAnswers_data()
{
  QTest::addColumn<QByteArray>( "sld" );
  QTest::addColumn<QStringList>( "layerIds" );

  const QByteArray d = sDeclaration;
  // Two layers with one identifier each, where L003 has none; the ogc Filter part must not disturb
  // the scan.
  QTest::newRow( "writer's layout" )
    << d + "<StyledLayerDescriptor version=\"1.0.0\" xmlns=\"http://www.opengis.net/sld\" xmlns:ogc=\"http://www.opengis.net/ogc\">\n"
           "    <NamedLayer xmlns=\"\">\n        <Name>L001</Name>\n        <UserStyle><Title></Title><FeatureTypeStyle><Name></Name>\n"
           "            <SemanticTypeIdentifier>generic:point</SemanticTypeIdentifier>\n"
           "            <Rule><ogc:Filter><ogc:PropertyIsEqualTo><ogc:Literal>A</ogc:Literal></ogc:PropertyIsEqualTo></ogc:Filter></Rule>\n"
           "        </FeatureTypeStyle></UserStyle>\n    </NamedLayer>\n"
           "    <NamedLayer xmlns=\"\"><Name>L002</Name><UserStyle><FeatureTypeStyle>"
           "<SemanticTypeIdentifier>generic:line</SemanticTypeIdentifier></FeatureTypeStyle></UserStyle></NamedLayer>\n"
           "</StyledLayerDescriptor>\n"
    << QStringList { QStringLiteral( "L001" ), QStringLiteral( "L002" ), QStringLiteral( "L003" ) };
  // Element names match regardless of case and prefix, but ids do not: Ebene finds the answer,
  // while ebene finds none in either reader.
  QTest::newRow( "prefixed names in other cases" )
    << d + "<sld:StyledLayerDescriptor xmlns:sld=\"http://www.opengis.net/sld\"><sld:namedlayer><sld:NAME>Ebene</sld:NAME>"
           "<sld:semantictypeidentifier>generic:polygon</sld:semantictypeidentifier></sld:namedlayer></sld:StyledLayerDescriptor>"
    << QStringList { QStringLiteral( "Ebene" ), QStringLiteral( "ebene" ) };
  // L1 has two identifiers and there is a second L1 layer; only generic:point counts.
  QTest::newRow( "first answer of an id counts" )
    << d + "<S><NamedLayer><Name>L1</Name><SemanticTypeIdentifier>generic:point</SemanticTypeIdentifier>"
           "<SemanticTypeIdentifier>generic:line</SemanticTypeIdentifier></NamedLayer>"
           "<NamedLayer><Name>L1</Name><SemanticTypeIdentifier>generic:text</SemanticTypeIdentifier></NamedLayer></S>"
    << QStringList { QStringLiteral( "L1" ) };
  // Description sits between NamedLayer and Name, so L1 is no id and its identifier has no owner;
  // L2 is still found.
  QTest::newRow( "name not directly after the layer" )
    << d + "<S><NamedLayer><Description/><Name>L1</Name><SemanticTypeIdentifier>generic:point</SemanticTypeIdentifier></NamedLayer>"
           "<NamedLayer><Name>L2</Name><SemanticTypeIdentifier>generic:line</SemanticTypeIdentifier></NamedLayer></S>"
    << QStringList { QStringLiteral( "L1" ), QStringLiteral( "L2" ) };
  // Spaces around an identifier are kept, and an empty identifier element gives L2 an empty
  // answer.
  QTest::newRow( "empty and spaced texts" )
    << d + "<S><NamedLayer><Name/><SemanticTypeIdentifier> generic:point </SemanticTypeIdentifier></NamedLayer>"
           "<NamedLayer><Name>L2</Name><SemanticTypeIdentifier/></NamedLayer><NamedLayer><Name>\xC3\x84</Name>"
           "<SemanticTypeIdentifier>generic:line</SemanticTypeIdentifier></NamedLayer></S>"
    << QStringList { QString(), QStringLiteral( "L2" ), QStringLiteral( "\u00c4" ) };
  // The identifier before the first Name belongs to no layer, so neither L1 nor the null id gets
  // it.
  QTest::newRow( "answer before any name" )
    << d + "<S><SemanticTypeIdentifier>generic:point</SemanticTypeIdentifier><NamedLayer><Name>L1</Name></NamedLayer></S>"
    << QStringList { QStringLiteral( "L1" ), QString() };
}

void TestPlainXml::sldAnswers()
{
  QFETCH( QByteArray, sld );
  QFETCH( QStringList, layerIds );

  QHash<QString, QString> semanticTypes;
  // The scan must succeed on each of these rows; rows it refuses are in answersLeftToTheParser.
  QVERIFY( SldSemanticTypeScan::scan( sld, semanticTypes ) );
  // QHash::value gives an empty string for a missing id, which matches the empty result of the
  // pull parser.
  for ( const QString &layerId : layerIds )
    QCOMPARE( semanticTypes.value( layerId ), pullParserSemanticType( sld, layerId ) );
}

// The SLD scan must refuse each row. A fault after the last answer is among them, so the scan
// cannot stop once it has found every answer.
void TestPlainXml::answersLeftToTheParser_data()
{
  QTest::addColumn<QByteArray>( "sld" );

  const QByteArray d = sDeclaration;
  QTest::newRow( "reference in a layer id" ) << d + "<S><NamedLayer><Name>A&amp;B</Name></NamedLayer></S>";
  QTest::newRow( "carriage return in an answer" )
    << d + "<S><NamedLayer><Name>L1</Name><SemanticTypeIdentifier>generic:point\r\n</SemanticTypeIdentifier></NamedLayer></S>";
  QTest::newRow( "element in a layer id" ) << d + "<S><NamedLayer><Name>L<b/>1</Name></NamedLayer></S>";
  QTest::newRow( "fault after the last answer" )
    << d + "<S><NamedLayer><Name>L1</Name><SemanticTypeIdentifier>generic:point</SemanticTypeIdentifier></NamedLayer><Rule></S>";
}

void TestPlainXml::answersLeftToTheParser()
{
  QFETCH( QByteArray, sld );
  QHash<QString, QString> semanticTypes;
  QVERIFY( !SldSemanticTypeScan::scan( sld, semanticTypes ) );
}

// Each row says whether the GIS section is expected to be emptied. Putting a NamedLayer inside it,
// putting a MapUrl before the Name with a Layer element inside GIS, or nesting GIS one level
// deeper each keeps it whole.
void TestPlainXml::reductionKeepsWhatTheReaderSees_data()
{
  QTest::addColumn<QByteArray>( "themeXml" );
  QTest::addColumn<bool>( "sectionLeftOut" );

  QTest::newRow( "theme file" ) << sThemeXml << true;
  // QByteArray::replace changes every occurrence; each pattern used here appears once in the
  // fixture.
  QByteArray layerInSection = sThemeXml;
  layerInSection.replace( "<ArcGIS>", "<ArcGIS><NamedLayer><Name>L009</Name></NamedLayer>" );
  QTest::newRow( "layer inside the style section" ) << layerInSection << false;
  QByteArray afterMapUrl = sThemeXml;
  afterMapUrl.replace( "<Name>L001</Name>", "<MapUrl>http://wms</MapUrl><Name>L001</Name>" );
  afterMapUrl.replace( "<ArcGIS>", "<ArcGIS><Layer Name=\"a\"/>" );
  QTest::newRow( "style section after a map URL" ) << afterMapUrl << false;
  QByteArray deeper = sThemeXml;
  deeper.replace( "<GIS>", "<Table><GIS>" ).replace( "</GIS>", "</GIS></Table>" );
  QTest::newRow( "style section deeper down" ) << deeper << false;
  QByteArray elementInText = sThemeXml;
  // Title gains a child, so its whitespace text leaves the view, yet the section may still be
  // emptied.
  elementInText.replace( "<Title>  </Title>", "<Title>\n  <b/>\n</Title>" );
  QTest::newRow( "element in place of a text" ) << elementInText << true;
}

void TestPlainXml::reductionKeepsWhatTheReaderSees()
{
  QFETCH( QByteArray, themeXml );
  QFETCH( bool, sectionLeftOut );

  QByteArray reduced;
  QVERIFY( ThemeXmlReduction::reduce( themeXml, reduced ) );
  // Reduction must remove something in every row, even where GIS stays. Text of elements with
  // children is outside the view, so it may differ without failing the comparison.
  QVERIFY( reduced.size() < themeXml.size() );
  QCOMPARE( parserError( reduced ), QString() );

  const QStringList original = readerView( themeXml );
  const QStringList expected = sectionLeftOut ? withoutSectionContent( original, QStringLiteral( "GIS" ) ) : original;
  QCOMPARE( readerView( reduced ), expected );
}

void TestPlainXml::damagedDocuments()
{
  // Small random damage to a theme XML and an SLD: whatever the pass still
  // accepts, the parser reads without error and sees as before.
  const QByteArray sld = sDeclaration
                         + "<StyledLayerDescriptor xmlns=\"http://www.opengis.net/sld\" xmlns:ogc=\"http://www.opengis.net/ogc\">\n"
                           "  <NamedLayer xmlns=\"\"><Name>L001</Name><UserStyle><FeatureTypeStyle>\n"
                           "    <SemanticTypeIdentifier>generic:point</SemanticTypeIdentifier>\n"
                           "    <Rule><ogc:Filter><ogc:PropertyIsEqualTo><ogc:Literal>A &amp; B</ogc:Literal></ogc:PropertyIsEqualTo></ogc:Filter></Rule>\n"
                           "  </FeatureTypeStyle></UserStyle></NamedLayer>\n"
                           "  <NamedLayer xmlns=\"\"><Name>L002</Name><UserStyle><FeatureTypeStyle>"
                           "<SemanticTypeIdentifier>generic:line</SemanticTypeIdentifier></FeatureTypeStyle></UserStyle></NamedLayer>\n"
                           "</StyledLayerDescriptor>\n";
  // Replacement pieces: markup characters, parts of references, comments and CDATA ends, line
  // breaks, two single bytes above ASCII, a NUL, a reference to code point zero, a prefix and
  // whole tags.
  const QByteArray pieces[] = { "<", ">", "/", "&", ";", ":", "\"", "'", "=", "!", "?", "-", "]]", " ", "\r", "\n", "x",
                                "\xC3", "\x80", QByteArray( 1, '\0' ), "&#0;", "o:", "</a>", "<b>" };
  // A fixed seed makes every run damage the documents the same way, so a failure can be replayed.
  QRandomGenerator random( 4711 );
  int accepted = 0;
  for ( int round = 0; round < 3000; ++round )
  {
    // Odd rounds damage the SLD and even rounds the theme XML.
    const bool isSld = round % 2;
    QByteArray document = isSld ? sld : sThemeXml;
    // One to three damages, each chosen at random: replace one byte with a piece, remove 1 to 8
    // bytes, or insert a copy of 0 to 11 bytes taken from elsewhere in the document.
    const int damages = 1 + random.bounded( 3 );
    for ( int i = 0; i < damages; ++i )
    {
      const int at = random.bounded( document.size() );
      switch ( random.bounded( 3 ) )
      {
        case 0:
          document.replace( at, 1, pieces[random.bounded( int( sizeof( pieces ) / sizeof( pieces[0] ) ) )] );
          break;
        case 1:
          document.remove( at, 1 + random.bounded( 8 ) );
          break;
        default:
          document.insert( at, document.mid( random.bounded( document.size() ), random.bounded( 12 ) ) );
          break;
      }
    }

    CheckOnly handler;
    // Refused documents prove nothing here; only what the scan accepts must agree with the parser.
    if ( !PlainXmlScanner::scan( document, handler ) )
      continue;
    ++accepted;
    // The damaged document itself is the failure message, so it can be reproduced.
    QVERIFY2( parserError( document ).isEmpty(), document.constData() );
    if ( isSld )
    {
      QHash<QString, QString> semanticTypes;
      // The SLD scan may refuse what the plain scan accepted; only answers it does give must
      // match.
      if ( !SldSemanticTypeScan::scan( document, semanticTypes ) )
        continue;
      for ( const QString &layerId : { QStringLiteral( "L001" ), QStringLiteral( "L002" ) } )
        QCOMPARE( semanticTypes.value( layerId ), pullParserSemanticType( document, layerId ) );
    }
    else
    {
      QByteArray reduced;
      // Reduction must succeed on any theme XML the plain scan accepts.
      QVERIFY( ThemeXmlReduction::reduce( document, reduced ) );
      const QStringList original = readerView( document );
      const QStringList view = readerView( reduced );
      // Either view is allowed, because damage can turn the GIS section into one that is kept
      // whole.
      QVERIFY2( view == original || view == withoutSectionContent( original, QStringLiteral( "GIS" ) ), document.constData() );
    }
  }
  // Some damage leaves a document the pass reads.
  QVERIFY( accepted > 100 );
}

QTEST_MAIN( TestPlainXml )
#include "TestPlainXml.moc"
