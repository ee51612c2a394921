#ifndef THEMESYMBOLCODES_H
#define THEMESYMBOLCODES_H

#include <QLatin1String>
#include <QString>
#include <Qt>

#include <optional>

#include <qgsmarkersymbollayer.h>
#include <qgsproperty.h>
#include <qgsunittypes.h>

/**
 * The symbol vocabulary of the theme XML and the theme SLD: element and
 * attribute names of the symbol elements, and every code table in both
 * directions, encode (QGIS to the file) beside decode (file to QGIS), so that
 * a code written is the code read back.
 *
 * The decoders map every code outside a table to the table's fallback row,
 * as the readers of theme files from other producers need it.
 */
namespace ThemeSymbolCodes
{
  //! Element names of the symbol elements of the theme XML.
  namespace Tag
  {
    inline constexpr QLatin1String SType( "SType" );
    inline constexpr QLatin1String SLayer( "SLayer" );
    inline constexpr QLatin1String Allgemein( "Allgemein" );
    inline constexpr QLatin1String Spezifisch( "Spezifisch" );
    inline constexpr QLatin1String Halo( "Halo" );
    //! Nested symbols, by where they stand.
    inline constexpr QLatin1String OutLine( "OutLine" );
    inline constexpr QLatin1String LineMarker( "LineMarker" );
    inline constexpr QLatin1String LineSymbol( "LineSymbol" );
    inline constexpr QLatin1String MarkerSymbol( "MarkerSymbol" );
    //! Written by other producers only.
    inline constexpr QLatin1String HashLine( "HashLine" );
    inline constexpr QLatin1String DekoMarker( "DekoMarker" );
    inline constexpr QLatin1String Template( "Template" );
    inline constexpr QLatin1String Geometry( "Geometry" );
    inline constexpr QLatin1String PatternElt( "PatternElt" );
    //! Written by other producers only.
    inline constexpr QLatin1String ColorRamp( "ColorRamp" );
    inline constexpr QLatin1String RType( "RType" );
    inline constexpr QLatin1String RPart( "RPart" );
    inline constexpr QLatin1String Rotation( "Rotation" );
  }

  //! Attribute names of the symbol elements.
  namespace Attr
  {
    // SType
    inline constexpr QLatin1String Name( "Name" );
    inline constexpr QLatin1String SLayerCount( "SLayerCount" );
    // SLayer
    inline constexpr QLatin1String MarkerTyp( "MarkerTyp" );
    inline constexpr QLatin1String LineTyp( "LineTyp" );
    inline constexpr QLatin1String LineUTyp( "LineUTyp" );
    inline constexpr QLatin1String FillTyp( "FillTyp" );
    inline constexpr QLatin1String LColLock( "LColLock" );
    inline constexpr QLatin1String LVisible( "LVisible" );
    inline constexpr QLatin1String Index( "Index" );
    // Allgemein
    inline constexpr QLatin1String Angle( "Angle" );
    inline constexpr QLatin1String RGBColor( "RGBColor" );
    inline constexpr QLatin1String Color( "Color" );
    inline constexpr QLatin1String Transparency( "Transparency" );
    inline constexpr QLatin1String Size( "Size" );
    inline constexpr QLatin1String SizeUnit( "SizeUnit" );
    inline constexpr QLatin1String Width( "Width" );
    inline constexpr QLatin1String WidthUnit( "WidthUnit" );
    inline constexpr QLatin1String XOffset( "XOffset" );
    inline constexpr QLatin1String YOffset( "YOffset" );
    inline constexpr QLatin1String XOffsetUnit( "XOffsetUnit" );
    inline constexpr QLatin1String YOffsetUnit( "YOffsetUnit" );
    inline constexpr QLatin1String Offset( "Offset" );
    inline constexpr QLatin1String OffsetUnit( "OffsetUnit" );
    // Spezifisch
    inline constexpr QLatin1String Style( "Style" );
    inline constexpr QLatin1String Cap( "Cap" );
    inline constexpr QLatin1String Join( "Join" );
    inline constexpr QLatin1String Outline( "Outline" );
    inline constexpr QLatin1String OutlineRGBColor( "OutlineRGBColor" );
    inline constexpr QLatin1String OutlineSize( "OutlineSize" );
    inline constexpr QLatin1String OutlineSizeUnit( "OutlineSizeUnit" );
    inline constexpr QLatin1String FontName( "FontName" );
    inline constexpr QLatin1String Path( "Path" );
    inline constexpr QLatin1String Separation( "Separation" );
    inline constexpr QLatin1String SeparationUnit( "SeparationUnit" );
    inline constexpr QLatin1String XSeparation( "XSeparation" );
    inline constexpr QLatin1String YSeparation( "YSeparation" );
    inline constexpr QLatin1String XSeparationUnit( "XSeparationUnit" );
    inline constexpr QLatin1String YSeparationUnit( "YSeparationUnit" );
    // Template and PatternElt
    inline constexpr QLatin1String PatternElts( "PatternElts" );
    inline constexpr QLatin1String Interval( "Interval" );
    inline constexpr QLatin1String Mark( "Mark" );
    inline constexpr QLatin1String Gap( "Gap" );
    // Rotation
    inline constexpr QLatin1String RotationField( "Field" );
    inline constexpr QLatin1String RotationType( "Type" );
  }

  //! Fixed values of the symbol elements.
  namespace Value
  {
    //! SType's Name: the layers are listed from the topmost QGIS layer down.
    inline constexpr QLatin1String Multi( "Multi" );
    inline constexpr QLatin1String MarkerSimple( "Simple" );
    inline constexpr QLatin1String MarkerCharacter( "Character" );
    inline constexpr QLatin1String MarkerSvg( "Svg" );
    inline constexpr QLatin1String LineSimple( "Simple" );
    inline constexpr QLatin1String LineCartographic( "Cartographic" );
    //! LineUTyp of a marker line.
    inline constexpr QLatin1String LineMarkerLine( "MarkerLine" );
    inline constexpr QLatin1String FillSimple( "Simple" );
    inline constexpr QLatin1String FillGradient( "Gradient" );
    inline constexpr QLatin1String FillLine( "Line" );
    inline constexpr QLatin1String FillMarker( "Marker" );
    inline constexpr QLatin1String FillSvg( "SVG" );
    //! Style of a Halo.
    inline constexpr QLatin1String HaloStyle( "esriMSHalo" );
    //! Transparency written beside a colour that is fully transparent.
    inline constexpr QLatin1String FullyTransparent( "0" );
    //! Type of a Rotation: angles counter-clockwise from east.
    inline constexpr QLatin1String RotateArithmetic( "esriRotateSymbolArithmetic" );
    //! Type of a Rotation: angles clockwise from north, as QGIS counts them.
    inline constexpr QLatin1String RotateGeographic( "esriRotateSymbolGeographic" );
  }

  // Simple marker shapes: Style of a simple marker's Spezifisch.

  //! 1 square, 2 cross, 3 cross2, 4 diamond, 0 any other shape.
  int encodeMarkerShape( QgsSimpleMarkerSymbolLayerBase::Shape shape );
  //! The shape of a Style code; circle for any other code.
  QgsSimpleMarkerSymbolLayerBase::Shape decodeMarkerShape( int code );

  // Pen styles: Style of a line's Spezifisch.

  //! 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot; 0 for any other style.
  int encodePenStyle( Qt::PenStyle style );
  //! The pen style of a Style code; solid for any other code.
  Qt::PenStyle decodePenStyle( int code );

  // Caps and joins: Cap and Join of a cartographic line's Spezifisch.

  //! 0 flat, 1 round, 2 square.
  int encodeCapStyle( Qt::PenCapStyle style );
  //! The cap of a Cap code; square for any other code (pass -1 for a text that is no integer).
  Qt::PenCapStyle decodeCapStyle( int code );
  //! 0 miter, 1 round, 2 bevel.
  int encodeJoinStyle( Qt::PenJoinStyle style );
  //! The join of a Join code; bevel for any other code (pass -1 for a text that is no integer).
  Qt::PenJoinStyle decodeJoinStyle( int code );

  // Brush styles: Style of a simple fill's Spezifisch.

  /**
   * 0 solid, 1 none, 2 horizontal, 3 vertical, 4 forward diagonal,
   * 5 backward diagonal, 6 cross, 7 diagonal cross; 0 for any style the
   * table has no code for (the dense patterns and gradients).
   */
  int encodeBrushStyle( Qt::BrushStyle style );
  //! The brush style of a Style code; solid for any other code.
  Qt::BrushStyle decodeBrushStyle( int code );
  //! True when \a style has a code of its own in the brush table.
  bool hasBrushCode( Qt::BrushStyle style );

  // Units and their factors.

  /**
   * "MM", "MapUnit" (metres on the ground and QGIS's plain map units),
   * "Pixel", or "" for any other unit (written beside sizes, not read).
   */
  QString encodeUnit( QgsUnitTypes::RenderUnit unit );

  //! Points per millimetre: 72 / 25.4.
  inline constexpr double POINTS_PER_MILLIMETRE = 72.0 / 25.4;

  //! A length in millimetres as points.
  double pointsFromMillimetres( double millimetres );
  //! Points as millimetres, rounded to a tenth of a millimetre as the readers build symbols.
  double millimetresFromPoints( double points );
  //! A length in metres on the ground as points on paper at the scale 1:\a scale.
  double pointsFromMetres( double metres, double scale );
  //! Points on paper as metres on the ground at the reference scale 1:\a scale.
  double metresFromPoints( double points, double scale );

  //! Lengths and angles of the symbol elements: fixed notation with one decimal.
  QString formatLength( double value );

  // Renderer kinds and the classification's LegendType.

  //! QGIS renderer type names (QgsFeatureRenderer::type()).
  namespace RendererType
  {
    inline constexpr QLatin1String SingleSymbol( "singleSymbol" );
    inline constexpr QLatin1String Categorized( "categorizedSymbol" );
    inline constexpr QLatin1String Graduated( "graduatedSymbol" );
    inline constexpr QLatin1String RuleBased( "RuleRenderer" );
  }

  //! "SimpleRenderer", "UniqueValueRenderer", "ClassBreaksRenderer" for the QGIS renderer type; "" for others.
  QString encodeLegendType( const QString &rendererType );
  //! The QGIS renderer type ("singleSymbol", "categorizedSymbol", "graduatedSymbol") of a LegendType; "" for others.
  QString decodeLegendType( const QString &legendType );

  // Graduated classification modes and ClassType.

  /**
   * The ClassType of a QGIS classification method id: "EqualInterval",
   * "Quantile", "NaturalBreaks", "StandardDeviation", "DefinedInterval"
   * (custom classes), "Manuell" for every other method.
   */
  QString encodeClassType( const QString &methodId );
  //! The QGIS classification method id of a ClassType; "" for "Manuell" and any other text.
  QString decodeClassType( const QString &classType );

  // SLD symbolizers (written only; the readers take no more than their names).

  //! WellKnownName of a simple marker: "square", "cross", "x", "circle" for every other shape.
  QString sldWellKnownName( QgsSimpleMarkerSymbolLayerBase::Shape shape );
  /**
   * The "stroke-dasharray" of a pen style, or a null string when none is
   * written; solid, no pen and custom dashes give an empty text.
   */
  QString sldDashArray( Qt::PenStyle style );

  // Marker angles bound to a field: the Rotation after a classification's class symbols.

  //! Field and Type of a Rotation.
  struct FieldRotation
  {
    QString field;
    QString type;
  };

  /**
   * The Rotation that binds \a angle again when it is read back: a field, or
   * an expression that is a column reference (geographic) or 90 minus one
   * (arithmetic). Nothing for an inactive angle or any other expression.
   */
  std::optional<FieldRotation> encodeRotation( const QgsProperty &angle );
  //! The angle expression of a Rotation: the quoted field, or 90 minus it for arithmetic angles.
  QString decodeRotation( const QString &field, const QString &type );
}

#endif // THEMESYMBOLCODES_H
