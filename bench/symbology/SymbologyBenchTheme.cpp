/*
 * Builds the benchmark theme in two parallel texts: a theme XML whose classes carry the symbol
 * layers, and a theme SLD whose rules carry the titles and filters. Each zero-based layer index
 * picks its geometry kind and its classification kind, and every piece of generated text is
 * derived from that index and the class number. As a result, both texts and the memory layers can
 * be regenerated identically at any time. generateTheme emits the layers in the same order and
 * under the same Name in both texts, so a reader can pair each SLD NamedLayer with its XML
 * counterpart. createMapLayer gives each index a memory layer that has the fields the filters
 * refer to.
 */
#include "SymbologyBenchTheme.h"

#include "ThemeFormat.h"

#include <QFile>
#include <QTextStream>

#include <algorithm>

#include <qgsvectorlayer.h>

namespace SymbologyBenchTheme
{
  // The kinds cycle with the index: 0 is Point, 1 is Line and 2 is Polygon, then the cycle
  // repeats.
  Kind kindOf( int layer )
  {
    return static_cast<Kind>( layer % 3 );
  }

  // Odd indices are graduated and even ones categorized, so layers 0 to 5 cover all six
  // combinations of kind and classification.
  bool isGraduated( int layer )
  {
    return layer % 2 == 1;
  }

  // The number is one-based and zero-padded to three digits, so 0 gives L001 and 49 gives L050.
  QString layerId( int layer )
  {
    return QStringLiteral( "L%1" ).arg( layer + 1, 3, 10, QLatin1Char( '0' ) );
  }

  // Puts three values, each reduced modulo 256, into one integer as its high, middle and low byte.
  // For example, (0, 0, 1) gives 101·65536 + 17·256 + 29 = 6623517. The salt gives each colour
  // slot of a class its own value.
  int packed( int layer, int cls, int salt )
  {
    return ( ( layer * 37 + cls * 11 + salt * 101 ) % 256 ) * 65536 + ( ( cls * 53 + salt * 17 ) % 256 ) * 256 + ( layer * 7 + salt * 29 ) % 256;
  }

  QString markerLayers( int layer, int cls )
  {
    // Each .arg fills the lowest-numbered remaining placeholder, %1 to %4 in order. The character
    // Index runs from 65 to 90 as cls cycles through 26 values, and the marker Style runs from 0
    // to 4.
    return QStringLiteral( "<SLayer MarkerTyp=\"Character\" LColLock=\"False\" LVisible=\"True\" Index=\"0\">"
                           "<Allgemein Angle=\"0.0\" RGBColor=\"%1\" Size=\"6.0\" SizeUnit=\"MM\" XOffset=\"0.0\" YOffset=\"0.0\" OffsetUnit=\"MM\"/>"
                           "<Spezifisch FontName=\"DejaVu Sans\" Index=\"%3\"/></SLayer>"
                           "<SLayer MarkerTyp=\"Simple\" LColLock=\"False\" LVisible=\"True\" Index=\"1\">"
                           "<Allgemein Angle=\"15.0\" RGBColor=\"%2\" Size=\"10.0\" SizeUnit=\"MM\" XOffset=\"1.0\" YOffset=\"-1.0\" OffsetUnit=\"MM\"/>"
                           "<Spezifisch Style=\"%4\" Outline=\"True\" OutlineRGBColor=\"0\" OutlineSize=\"1.0\" OutlineSizeUnit=\"MM\"/></SLayer>" )
           .arg( packed( layer, cls, 1 ) ).arg( packed( layer, cls, 2 ) ).arg( 65 + cls % 26 ).arg( cls % 5 );
  }

  QString lineLayers( int layer, int cls )
  {
    // %1 occurs twice, and one .arg fills both, so the marker on the line takes the colour of the
    // line it decorates.
    return QStringLiteral( "<SLayer LineTyp=\"Cartographic\" LineUTyp=\"MarkerLine\" Offset=\"0.0\" LColLock=\"False\" LVisible=\"True\" Index=\"0\">"
                           "<Allgemein Width=\"1.0\" WidthUnit=\"MM\" Color=\"%1\"/><Spezifisch Style=\"0\"><LineMarker><Name/>"
                           "<SType Name=\"Multi\" SLayerCount=\"1\"/><SLayer MarkerTyp=\"Simple\" LColLock=\"False\" LVisible=\"True\" Index=\"0\">"
                           "<Allgemein Angle=\"0.0\" RGBColor=\"%1\" Size=\"5.0\" SizeUnit=\"MM\" XOffset=\"0.0\" YOffset=\"0.0\" OffsetUnit=\"MM\"/>"
                           "<Spezifisch Style=\"4\" Outline=\"False\"/></SLayer></LineMarker></Spezifisch></SLayer>"
                           "<SLayer LineTyp=\"Cartographic\" LineUTyp=\"\" Offset=\"0.0\" OffsetUnit=\"MM\" LColLock=\"False\" LVisible=\"True\" Index=\"1\">"
                           "<Allgemein Width=\"1.5\" WidthUnit=\"MM\" Color=\"%2\"/><Spezifisch Cap=\"1\" Join=\"1\">"
                           "<Template PatternElts=\"2\" Interval=\"1\"><Geometry/><PatternElt Index=\"0\" Mark=\"5\" Gap=\"2\"/>"
                           "<PatternElt Index=\"1\" Mark=\"1\" Gap=\"2\"/></Template></Spezifisch></SLayer>"
                           "<SLayer LineTyp=\"Simple\" Offset=\"0.0\" OffsetUnit=\"MM\" LColLock=\"False\" LVisible=\"True\" Index=\"2\">"
                           "<Allgemein Width=\"3.0\" WidthUnit=\"MM\" Color=\"%3\"/><Spezifisch Style=\"%4\" Cap=\"2\" Join=\"2\"/></SLayer>" )
           .arg( packed( layer, cls, 3 ) ).arg( packed( layer, cls, 4 ) ).arg( packed( layer, cls, 5 ) ).arg( cls % 5 );
  }

  QString fillLayers( int layer, int cls )
  {
    // The outline of the first fill and the line symbol of the hatch fill repeat %1 and %2, so
    // each of them shares its colour with the fill it belongs to.
    return QStringLiteral( "<SLayer FillTyp=\"Simple\" LColLock=\"False\" LVisible=\"True\" Index=\"0\">"
                           "<Allgemein Color=\"%1\" Transparency=\"0\"><OutLine><Name/><SType Name=\"Multi\" SLayerCount=\"1\"/>"
                           "<SLayer LineTyp=\"Simple\" Offset=\"0.0\" OffsetUnit=\"MM\" LColLock=\"False\" LVisible=\"True\" Index=\"0\">"
                           "<Allgemein Width=\"1.0\" WidthUnit=\"MM\" Color=\"%1\"/><Spezifisch Style=\"0\" Cap=\"0\" Join=\"2\"/></SLayer>"
                           "</OutLine></Allgemein><Spezifisch Style=\"0\"/></SLayer>"
                           "<SLayer FillTyp=\"Line\" LColLock=\"False\" LVisible=\"True\" Index=\"1\"><Allgemein Color=\"%2\"/>"
                           "<Spezifisch Angle=\"45.0\" Separation=\"8.0\" SeparationUnit=\"MM\" Offset=\"0.0\" OffsetUnit=\"MM\"><LineSymbol><Name/>"
                           "<SType Name=\"Multi\" SLayerCount=\"1\"/><SLayer LineTyp=\"Simple\" Offset=\"0.0\" OffsetUnit=\"MM\" LColLock=\"False\" "
                           "LVisible=\"True\" Index=\"0\"><Allgemein Width=\"0.7\" WidthUnit=\"MM\" Color=\"%2\"/><Spezifisch Style=\"0\" Cap=\"2\" Join=\"2\"/>"
                           "</SLayer></LineSymbol></Spezifisch></SLayer>"
                           "<SLayer FillTyp=\"Simple\" LColLock=\"False\" LVisible=\"True\" Index=\"2\"><Allgemein Color=\"%3\"/><Spezifisch/></SLayer>" )
           .arg( packed( layer, cls, 6 ) ).arg( packed( layer, cls, 7 ) ).arg( packed( layer, cls, 8 ) );
  }

  QString symbolizerName( Kind kind )
  {
    switch ( kind )
    {
      case Kind::Point:
        return QStringLiteral( "PointSymbolizer" );
      case Kind::Line:
        return QStringLiteral( "LineSymbolizer" );
      case Kind::Polygon:
        // Polygon breaks out to the return after the switch, so any value outside the three listed
        // ones also yields the polygon symbolizer, and every path returns.
        break;
    }
    return QStringLiteral( "PolygonSymbolizer" );
  }

  QString semanticType( Kind kind )
  {
    switch ( kind )
    {
      case Kind::Point:
        return QStringLiteral( "generic:point" );
      case Kind::Line:
        return QStringLiteral( "generic:line" );
      case Kind::Polygon:
        // As in symbolizerName, the fall-through return also covers values that are not
        // enumerators.
        break;
    }
    return QStringLiteral( "generic:polygon" );
  }

  QString filterOf( int layer, int cls )
  {
    // %1 occurs in both the opening and the closing tag, and the three-argument arg fills all the
    // placeholders in a single pass.
    const QString comparison = QStringLiteral( "<ogc:%1><ogc:PropertyName>%2</ogc:PropertyName><ogc:Literal>%3</ogc:Literal></ogc:%1>" );
    // A graduated class cls keeps wert between cls·10 and cls·10+10, both bounds inclusive; class
    // 2, for example, gives 20 to 30.
    if ( isGraduated( layer ) )
      return QStringLiteral( "<ogc:Filter><ogc:And>%1%2</ogc:And></ogc:Filter>" )
             .arg( comparison.arg( QStringLiteral( "PropertyIsGreaterThanOrEqualTo" ), QStringLiteral( "wert" ), QString::number( cls * 10 ) ),
                   comparison.arg( QStringLiteral( "PropertyIsLessThanOrEqualTo" ), QStringLiteral( "wert" ), QString::number( cls * 10 + 10 ) ) );
    // A categorized class cls matches art equal to "Art cls", for example "Art 7".
    return QStringLiteral( "<ogc:Filter>%1</ogc:Filter>" )
           .arg( comparison.arg( QStringLiteral( "PropertyIsEqualTo" ), QStringLiteral( "art" ), QStringLiteral( "Art %1" ).arg( cls ) ) );
  }

  void generateTheme( QString &xml, QString &sld )
  {
    QTextStream x( &xml );
    QTextStream s( &sld );
    x << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<LayerGroup Language=\"DE\" GIS_Name=\"QGIS\" Name=\"Bench\">";
    s << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<StyledLayerDescriptor version=\"1.0.0\" "
      "xmlns=\"http://www.opengis.net/sld\" xmlns:ogc=\"http://www.opengis.net/ogc\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">";
    for ( int layer = 0; layer < LAYER_COUNT; ++layer )
    {
      const Kind kind = kindOf( layer );
      x << "<NamedLayer><Name>" << layerId( layer ) << "</Name><Title>Layer " << layer << "</Title><GIS><ArcView3/><ArcGIS><Definition/>"
        << "<Display ScaleSymbols=\"True\" ReferenceScale=\"0\"><Transparency>0</Transparency></Display><AutoLabel DisplayLabels=\"False\"/>"
        << "<Classification>";
      if ( isGraduated( layer ) )
        x << "<LegendType>ClassBreaksRenderer</LegendType><ClassType>DefinedInterval</ClassType><CountClasses>" << CLASS_COUNT << "</CountClasses>";
      else
        x << "<LegendType>UniqueValueRenderer</LegendType>";
      // xmlns="" removes the default SLD namespace for this NamedLayer and everything inside it,
      // while the ogc prefix declared on the root stays bound.
      s << "<NamedLayer xmlns=\"\"><Name>" << layerId( layer ) << "</Name><UserStyle><Title/><FeatureTypeStyle><Name/>"
        << "<SemanticTypeIdentifier>" << semanticType( kind ) << "</SemanticTypeIdentifier>";
      for ( int cls = 0; cls < CLASS_COUNT; ++cls )
      {
        const QString label = QStringLiteral( "Klasse %1" ).arg( cls );
        // Per class, the XML ClassSymbol and the SLD Rule share the label "Klasse n". The SLD
        // symbolizer holds only an empty Geometry, so the symbol itself exists only in the XML.
        const QString layers = kind == Kind::Point ? markerLayers( layer, cls ) : kind == Kind::Line ? lineLayers( layer, cls ) : fillLayers( layer, cls );
        x << "<ClassSymbol><Name>" << label << "</Name><SType Name=\"Multi\" SLayerCount=\"3\"/>" << layers << "</ClassSymbol>";
        s << "<Rule><Name/><Title>" << label << "</Title><MinScaleDenominator>0</MinScaleDenominator><MaxScaleDenominator>0</MaxScaleDenominator>"
          << filterOf( layer, cls ) << "<" << symbolizerName( kind ) << "><Geometry/></" << symbolizerName( kind ) << "></Rule>";
      }
      x << "</Classification></ArcGIS><Geomedia/></GIS></NamedLayer>";
      s << "</FeatureTypeStyle></UserStyle></NamedLayer>";
    }
    x << "</LayerGroup>\n";
    s << "</StyledLayerDescriptor>\n";
  }

  QgsVectorLayer *createMapLayer( int layer )
  {
    const Kind kind = kindOf( layer );
    const QString geometry = kind == Kind::Point ? QStringLiteral( "Point" ) : kind == Kind::Line ? QStringLiteral( "LineString" ) : QStringLiteral( "Polygon" );
    // The memory provider URI sets the geometry, the CRS and the fields art (string) and wert
    // (double), which are the two properties the filters compare. The caller must delete the
    // returned layer.
    return new QgsVectorLayer( QStringLiteral( "%1?crs=EPSG:25832&field=art:string&field=wert:double" ).arg( geometry ), layerId( layer ),
                               QStringLiteral( "memory" ) );
  }

  QString semanticType( int layer )
  {
    return semanticType( kindOf( layer ) );
  }

  bool writeThemeFiles( const QString &xmlPath )
  {
    QString xml;
    QString sld;
    generateTheme( xml, sld );
    const auto write = []( const QString & path, const QString & text )
    {
      QFile file( path );
      // A write is counted as failed when open fails or when write returns -1.
      return file.open( QIODevice::WriteOnly ) && file.write( text.toUtf8() ) >= 0;
    };
    // Because && short-circuits, the SLD is not written if writing the XML fails. Its path is the
    // one ThemeFormat::sldPathFor derives from xmlPath.
    return write( xmlPath, xml ) && write( ThemeFormat::sldPathFor( xmlPath ), sld );
  }

  // The vector is taken by value, so the sort leaves the caller's vector untouched. An odd size
  // takes the middle value, so {3,1,2} gives 2; an even size averages the two middle values, so
  // {4,1,3,2} gives 2.5.
  double median( std::vector<double> times )
  {
    std::sort( times.begin(), times.end() );
    const size_t middle = times.size() / 2;
    return times.size() % 2 ? times[middle] : ( times[middle - 1] + times[middle] ) / 2.0;
  }
}
