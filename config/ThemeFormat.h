#ifndef THEMEFORMAT_H
#define THEMEFORMAT_H

#include <QColor>
#include <QLatin1String>
#include <QString>
#include <QVector>

class QXmlStreamReader;

class QDateTime;
class QXmlStreamReader;

/**
 * The theme definition: a theme XML file ("th_....xml") and the theme SLD
 * beside it. Element and attribute names, fixed values, the file naming and
 * the number and colour formats, shared by every reader and writer.
 *
 * Names are case-sensitive as written; the readers of the tree and of the
 * sections compare element names without regard to case. The symbol, label
 * and SLD symbolizer elements nested inside the names below are left to
 * their own readers and writers.
 */
namespace ThemeFormat
{
  //! Element names of the theme XML.
  namespace Tag
  {
    // Root and layers
    inline constexpr QLatin1String LayerGroup( "LayerGroup" );
    inline constexpr QLatin1String NamedLayer( "NamedLayer" );
    //! The metadata element that a save takes over from the file it replaces (any case).
    inline constexpr QLatin1String MdMetadata( "md_metadata" );
    inline constexpr QLatin1String GmdMdMetadata( "gmd:md_metadata" );

    // NamedLayer of a data layer, in this order
    inline constexpr QLatin1String Name( "Name" );
    inline constexpr QLatin1String Title( "Title" );
    inline constexpr QLatin1String Active( "Active" );
    inline constexpr QLatin1String Visible( "Visible" );
    inline constexpr QLatin1String Extent( "Extent" );
    inline constexpr QLatin1String LowerLeft( "LowerLeft" );
    inline constexpr QLatin1String UpperRight( "UpperRight" );
    inline constexpr QLatin1String Source( "Source" );
    inline constexpr QLatin1String SelectionProperties( "SelectionProperties" );
    inline constexpr QLatin1String Table( "Table" );
    inline constexpr QLatin1String Fields( "Fields" );
    inline constexpr QLatin1String Field( "Field" );
    inline constexpr QLatin1String GIS( "GIS" );
    inline constexpr QLatin1String ArcView3( "ArcView3" );
    inline constexpr QLatin1String ArcGIS( "ArcGIS" );
    inline constexpr QLatin1String Geomedia( "Geomedia" );

    // Source: the definition query and the source kinds
    inline constexpr QLatin1String Definition( "Definition" );
    inline constexpr QLatin1String Shape( "Shape" );
    inline constexpr QLatin1String PGdbFClass( "PGdbFClass" );
    inline constexpr QLatin1String Database( "Database" );
    inline constexpr QLatin1String Image( "Image" );
    inline constexpr QLatin1String Dir( "Dir" );
    inline constexpr QLatin1String File( "File" );
    inline constexpr QLatin1String ItemName( "ItemName" );
    inline constexpr QLatin1String ItemType( "ItemType" );
    inline constexpr QLatin1String DataSetName( "DataSetName" );
    inline constexpr QLatin1String FeatureType( "FeatureType" );
    //! Child of Database: "Postgis" or "Oracle".
    inline constexpr QLatin1String Type( "Type" );
    inline constexpr QLatin1String Connection( "Connection" );
    inline constexpr QLatin1String Tables( "Tables" );
    inline constexpr QLatin1String Geometry( "Geometry" );
    inline constexpr QLatin1String SQL( "SQL" );
    inline constexpr QLatin1String OIDFields( "OIDFields" );
    inline constexpr QLatin1String ColorDepth( "ColorDepth" );
    inline constexpr QLatin1String TransparentColor( "TransparentColor" );

    // Written by other producers only; the readers know them (lower case as compared)
    inline constexpr QLatin1String ImgCat( "imgcat" );
    inline constexpr QLatin1String Catalog( "catalog" );
    inline constexpr QLatin1String CatalogField( "field" );
    inline constexpr QLatin1String Relationship( "relationship" );

    // NamedLayer of a WMS layer, in this order (then Title)
    inline constexpr QLatin1String MapUrl( "MapUrl" );
    inline constexpr QLatin1String SRS( "SRS" );
    inline constexpr QLatin1String Format( "Format" );
    inline constexpr QLatin1String Layers( "Layers" );
    inline constexpr QLatin1String Layer( "Layer" );

    // ArcGIS, in this order
    inline constexpr QLatin1String Display( "Display" );
    inline constexpr QLatin1String Transparency( "Transparency" );
    inline constexpr QLatin1String AutoLabel( "AutoLabel" );
    inline constexpr QLatin1String AutoLabelClass( "AutoLabelClass" );
    inline constexpr QLatin1String Text( "Text" );
    inline constexpr QLatin1String TextSymbol( "TextSymbol" );
    inline constexpr QLatin1String Classification( "Classification" );
    inline constexpr QLatin1String LegendType( "LegendType" );
    inline constexpr QLatin1String ClassType( "ClassType" );
    inline constexpr QLatin1String CountClasses( "CountClasses" );
    inline constexpr QLatin1String ClassSymbol( "ClassSymbol" );
  }

  //! Attribute names of the theme XML.
  namespace Attr
  {
    // LayerGroup
    inline constexpr QLatin1String Language( "Language" );
    inline constexpr QLatin1String GisName( "GIS_Name" );
    inline constexpr QLatin1String Version( "Version" );
    inline constexpr QLatin1String KVPlus( "KVPlus" );
    inline constexpr QLatin1String Name( "Name" );
    inline constexpr QLatin1String Fachbereich( "Fachbereich" );
    inline constexpr QLatin1String TreePath( "TreePath" );
    inline constexpr QLatin1String Position( "Position" );
    inline constexpr QLatin1String Layer( "Layer" );
    inline constexpr QLatin1String Group( "Group" );
    inline constexpr QLatin1String GroupTitle( "GroupTitle" );
    inline constexpr QLatin1String Date( "Date" );
    //! On NamedLayer of a WMS layer; other producers also put it on LayerGroup.
    inline constexpr QLatin1String WMS( "WMS" );

    // Extent and its corners
    inline constexpr QLatin1String EPSG( "EPSG" );
    inline constexpr QLatin1String Xmin( "Xmin" );
    inline constexpr QLatin1String Ymin( "Ymin" );
    inline constexpr QLatin1String Xmax( "Xmax" );
    inline constexpr QLatin1String Ymax( "Ymax" );

    // Database and Connection
    inline constexpr QLatin1String DirectConnect( "DirectConnect" );
    inline constexpr QLatin1String Authentication( "Authentication" );
    //! Connection's Version, written empty.
    inline constexpr QLatin1String ConnectionVersion( "Version" );

    // Field (also Name)
    inline constexpr QLatin1String Visible( "Visible" );
    inline constexpr QLatin1String Type( "Type" );
    inline constexpr QLatin1String Alias( "Alias" );

    // MapUrl, Layers, Layer (also Name)
    inline constexpr QLatin1String User( "User" );
    inline constexpr QLatin1String Password( "Password" );
    inline constexpr QLatin1String ListAllLayers( "ListAllLayers" );
    inline constexpr QLatin1String TOCPath( "TOCPath" );

    // Display
    inline constexpr QLatin1String ScaleSymbols( "ScaleSymbols" );
    inline constexpr QLatin1String ReferenceScale( "ReferenceScale" );

    // AutoLabel and AutoLabelClass (also Name)
    inline constexpr QLatin1String DisplayLabels( "DisplayLabels" );
    inline constexpr QLatin1String WhereClause( "WhereClause" );
    inline constexpr QLatin1String Display( "Display" );
    inline constexpr QLatin1String MinScale( "MinScale" );
    inline constexpr QLatin1String MaxScale( "MaxScale" );

    //! On a ClassSymbol of a category that is switched off ("False").
    inline constexpr QLatin1String Andere( "Andere" );
  }

  //! Element and attribute names of the theme SLD.
  namespace Sld
  {
    inline constexpr QLatin1String StyledLayerDescriptor( "StyledLayerDescriptor" );
    inline constexpr QLatin1String NamedLayer( "NamedLayer" );
    inline constexpr QLatin1String Name( "Name" );
    inline constexpr QLatin1String UserStyle( "UserStyle" );
    inline constexpr QLatin1String Title( "Title" );
    inline constexpr QLatin1String FeatureTypeStyle( "FeatureTypeStyle" );
    inline constexpr QLatin1String SemanticTypeIdentifier( "SemanticTypeIdentifier" );
    inline constexpr QLatin1String Rule( "Rule" );
    inline constexpr QLatin1String MinScaleDenominator( "MinScaleDenominator" );
    inline constexpr QLatin1String MaxScaleDenominator( "MaxScaleDenominator" );
    inline constexpr QLatin1String PointSymbolizer( "PointSymbolizer" );
    inline constexpr QLatin1String LineSymbolizer( "LineSymbolizer" );
    inline constexpr QLatin1String PolygonSymbolizer( "PolygonSymbolizer" );
    inline constexpr QLatin1String RasterSymbolizer( "RasterSymbolizer" );
    inline constexpr QLatin1String ElseFilter( "ElseFilter" );

    /*
     * Filter elements: the local name, which the readers compare, and the name
     * with the "ogc:" prefix, which the writers write.
     */
    inline constexpr QLatin1String Filter( "Filter" );
    inline constexpr QLatin1String OgcFilter( "ogc:Filter" );
    inline constexpr QLatin1String And( "And" );
    inline constexpr QLatin1String OgcAnd( "ogc:And" );
    inline constexpr QLatin1String Or( "Or" );
    inline constexpr QLatin1String OgcOr( "ogc:Or" );
    inline constexpr QLatin1String PropertyIsEqualTo( "PropertyIsEqualTo" );
    inline constexpr QLatin1String OgcPropertyIsEqualTo( "ogc:PropertyIsEqualTo" );
    //! Read from other producers only.
    inline constexpr QLatin1String PropertyIsGreaterThan( "PropertyIsGreaterThan" );
    inline constexpr QLatin1String PropertyIsGreaterThanOrEqualTo( "PropertyIsGreaterThanOrEqualTo" );
    inline constexpr QLatin1String OgcPropertyIsGreaterThanOrEqualTo( "ogc:PropertyIsGreaterThanOrEqualTo" );
    inline constexpr QLatin1String PropertyIsLessThanOrEqualTo( "PropertyIsLessThanOrEqualTo" );
    inline constexpr QLatin1String OgcPropertyIsLessThanOrEqualTo( "ogc:PropertyIsLessThanOrEqualTo" );
    inline constexpr QLatin1String PropertyName( "PropertyName" );
    inline constexpr QLatin1String OgcPropertyName( "ogc:PropertyName" );
    inline constexpr QLatin1String Literal( "Literal" );
    inline constexpr QLatin1String OgcLiteral( "ogc:Literal" );

    // Inside the symbolizers
    inline constexpr QLatin1String Geometry( "Geometry" );
    inline constexpr QLatin1String Stroke( "Stroke" );
    inline constexpr QLatin1String Fill( "Fill" );
    inline constexpr QLatin1String Mark( "Mark" );
    inline constexpr QLatin1String WellKnownName( "WellKnownName" );
    inline constexpr QLatin1String Opacity( "Opacity" );
    inline constexpr QLatin1String Size( "Size" );
    inline constexpr QLatin1String Rotation( "Rotation" );
    inline constexpr QLatin1String CssParameter( "CssParameter" );
    //! The attribute of CssParameter that holds the property ("stroke", "fill-opacity").
    inline constexpr QLatin1String AttrCssName( "name" );
    inline constexpr QLatin1String ChannelSelection( "ChannelSelection" );
    inline constexpr QLatin1String RedChannel( "RedChannel" );
    inline constexpr QLatin1String GreenChannel( "GreenChannel" );
    inline constexpr QLatin1String BlueChannel( "BlueChannel" );
    inline constexpr QLatin1String SourceChannelName( "SourceChannelName" );
    inline constexpr QLatin1String ColorMap( "ColorMap" );
    inline constexpr QLatin1String Categorize( "Categorize" );
    inline constexpr QLatin1String LookupValue( "LookupValue" );
    inline constexpr QLatin1String Value( "Value" );
    inline constexpr QLatin1String Threshold( "Threshold" );

    // Attributes of the root and of NamedLayer
    inline constexpr QLatin1String AttrVersion( "version" );
    inline constexpr QLatin1String AttrXmlns( "xmlns" );
    inline constexpr QLatin1String AttrXmlnsOgc( "xmlns:ogc" );
    inline constexpr QLatin1String AttrXmlnsXlink( "xmlns:xlink" );

    inline constexpr QLatin1String VersionValue( "1.0.0" );
    inline constexpr QLatin1String SldNamespace( "http://www.opengis.net/sld" );
    inline constexpr QLatin1String OgcNamespace( "http://www.opengis.net/ogc" );
    inline constexpr QLatin1String XlinkNamespace( "http://www.w3.org/1999/xlink" );
    //! Text of LookupValue in a ColorMap.
    inline constexpr QLatin1String LookupValueRasterdata( "Rasterdata" );
  }

  //! Fixed values.
  namespace Value
  {
    inline constexpr QLatin1String BoolTrue( "True" );
    inline constexpr QLatin1String BoolFalse( "False" );
    //! The WMS flag of a NamedLayer.
    inline constexpr QLatin1String WmsTrue( "true" );
    //! ListAllLayers of Layers.
    inline constexpr QLatin1String ListAllLayersFalse( "false" );
    inline constexpr QLatin1String LanguageDE( "DE" );
    inline constexpr QLatin1String GisNameQgis( "QGIS" );
    //! Qt date-time format of the root's Date.
    inline constexpr QLatin1String DateFormat( "d/M/yyyy h:m:ss ap" );

    inline constexpr QLatin1String DbmsPostgis( "Postgis" );
    inline constexpr QLatin1String DbmsOracle( "Oracle" );
    inline constexpr QLatin1String AuthenticationDbms( "DBMS" );

    inline constexpr QLatin1String FieldNumber( "Number" );
    inline constexpr QLatin1String FieldString( "String" );
    inline constexpr QLatin1String FieldDate( "Date" );
    inline constexpr QLatin1String FieldSpatial( "Spatial" );
    //! Name and alias of the closing geometry field of a non-database vector layer.
    inline constexpr QLatin1String ShapeField( "Shape" );

    inline constexpr QLatin1String SimpleRenderer( "SimpleRenderer" );
    inline constexpr QLatin1String UniqueValueRenderer( "UniqueValueRenderer" );
    inline constexpr QLatin1String ClassBreaksRenderer( "ClassBreaksRenderer" );
    inline constexpr QLatin1String EqualInterval( "EqualInterval" );
    inline constexpr QLatin1String Quantile( "Quantile" );
    inline constexpr QLatin1String NaturalBreaks( "NaturalBreaks" );
    inline constexpr QLatin1String StandardDeviation( "StandardDeviation" );
    inline constexpr QLatin1String DefinedInterval( "DefinedInterval" );
    inline constexpr QLatin1String Manuell( "Manuell" );
    //! Name of the one label class of simple labeling.
    inline constexpr QLatin1String StandardLabelClass( "Standard" );

    inline constexpr QLatin1String GenericPoint( "generic:point" );
    inline constexpr QLatin1String GenericLine( "generic:line" );
    inline constexpr QLatin1String GenericPolygon( "generic:polygon" );
    inline constexpr QLatin1String GenericRaster( "generic:raster" );
    //! Written by other producers only.
    inline constexpr QLatin1String GenericText( "generic:text" );
  }

  // Files

  inline constexpr QLatin1String ThemeFilePrefix( "th_" );
  inline constexpr QLatin1String ThemeXmlSuffix( ".xml" );
  inline constexpr QLatin1String ThemeSldSuffix( ".sld" );

  /**
   * The deepest nesting of elements that a theme file is parsed into a
   * document tree with (which recurses once per level); writers produce
   * some twenty levels, metadata included.
   */
  inline constexpr int MaxNesting = 256;

  //! Separator of TreePath and Position.
  inline constexpr QLatin1Char PathSeparator( '\\' );

  //! True when \a fileName, lower-cased, begins with "th_" and ends with ".xml".
  bool isThemeXmlFileName( const QString &fileName );

  /**
   * The theme SLD path of \a themeXmlPath, the one rule of every reader and
   * writer: the file name's own suffix ".xml", in any case, becomes ".sld";
   * directory names stay as they are. A name without that suffix gets ".sld"
   * added, so that a theme SLD never takes the place of its theme XML.
   */
  QString sldPathFor( const QString &themeXmlPath );

  /**
   * Hands the bytes \a data of a theme file to \a reader, so that the encoding
   * its declaration names is honoured; an encoding Qt does not know (files
   * rewritten in the platform's 8-bit encoding) is read as windows-1252.
   */
  void setReaderData( QXmlStreamReader &reader, const QByteArray &data );

  //! "th_" + day, month, year, hour, minute, second without leading zeros + ".xml".
  QString themeXmlFileName( const QDateTime &firstSaving );

  //! The id of the layer at \a oneBasedIndex: "L" and at least three digits (L001, L1000).
  QString layerId( int oneBasedIndex );

  // TreePath and Position

  //! Department, folders and theme name as TreePath joins them (Umwelt\Wasser\Pegel\Messstellen).
  QString joinTreePath( const QString &fachbereich, const QVector<QString> &folders, const QString &name );

  //! Each folder position followed by a backslash, then the own position (2\5\1).
  QString joinPosition( const QVector<int> &positions, int position );

  //! The parts of a TreePath: the department first, the theme name last.
  struct TreePathParts
  {
    //! False when the path has fewer than two parts; the other fields are then empty.
    bool valid = false;
    QString fachbereich;
    QVector<QString> folders;
    QString name;
  };

  //! Splits \a treePath at backslashes, keeping empty parts.
  TreePathParts splitTreePath( const QString &treePath );

  /**
   * Splits \a positionText at backslashes: the last part is the own position,
   * or the second-last when the text ends with a backslash; the parts before
   * it are the folder positions. Text that is no number counts 0; an empty
   * text gives position 0 and no folder positions.
   */
  void splitPosition( const QString &positionText, QVector<int> &positions, int &position );

  // Numbers

  //! Extent coordinates: fixed-point with a decimal point, as many digits as read back the same double.
  QString formatCoordinate( double value );

  //! ReferenceScale and Transparency: rounded to a whole number; "0" for a value that is not finite.
  QString formatWhole( double value );

  //! Scale denominators and range bounds: at most six significant digits (25000, 0.5, 1.23457e+06).
  QString formatScale( double value );

  //! "True" or "False".
  QString formatBool( bool value );

  //! True when \a text, lower-cased, is "true".
  bool isTrue( const QString &text );

  //! A real number that may be written with a decimal comma, as the style readers accept it.
  double parseReal( QString text, bool *ok = nullptr );

  //! True when the current element of \a reader is named \a name, in any letter case.
  bool isNamed( const QXmlStreamReader &reader, QLatin1String name );

  /**
   * The parse error text of every theme file reader: the reader's error,
   * \a fileName, line and column.
   */
  QString parseErrorText( const QXmlStreamReader &reader, const QString &fileName );

  // Colours

  //! Blue × 65536 + green × 256 + red; alpha is not kept.
  int colorToInt( const QColor &color );

  //! The colour of a theme XML colour number (opaque).
  QColor colorFromInt( int value );

  //! "#" and six lower-case hexadecimal digits red, green, blue.
  QString colorToSldHex( const QColor &color );

  //! The colour of an SLD "#rrggbb" text; invalid when it is none.
  QColor colorFromSldHex( const QString &text );
}

#endif // THEMEFORMAT_H
