#ifndef THEMELABELCODES_H
#define THEMELABELCODES_H

#include <QLatin1String>
#include <QString>

#include <array>
#include <optional>

#include <qgslabeling.h>
#include <qgspallabeling.h>
#include <qgsstringutils.h>

/**
 * The label vocabulary of the theme XML: element and attribute names of the
 * label classes (Text, TextSymbol, the placement elements) and of the
 * annotation classes, and every code table in both directions, encode (QGIS
 * to the file) beside decode (file to QGIS), so that a code written is the
 * code read back.
 *
 * The symbol layer of a halo is a symbol element; its names are the symbol
 * vocabulary's.
 */
namespace ThemeLabelCodes
{
  //! Element names of the label elements.
  namespace Tag
  {
    // Children of an AutoLabelClass, in this order
    inline constexpr QLatin1String Text( "Text" );
    inline constexpr QLatin1String TextSymbol( "TextSymbol" );
    inline constexpr QLatin1String Placement( "Placement" );
    inline constexpr QLatin1String LinePosition( "LinePosition" );
    inline constexpr QLatin1String LinePlacement( "LinePlacement" );
    inline constexpr QLatin1String PolygonPlacement( "PolygonPlacement" );

    // Children of Text
    inline constexpr QLatin1String Expression( "Expression" );
    inline constexpr QLatin1String Parser( "Parser" );

    // Children of TextSymbol, in this order
    inline constexpr QLatin1String Allgemein( "Allgemein" );
    inline constexpr QLatin1String Halo( "Halo" );
    inline constexpr QLatin1String Formatted( "Formatted" );
    inline constexpr QLatin1String DataDefinedProperties( "DataDefinedProperties" );
    inline constexpr QLatin1String DD( "DD" );
    //! Written by other producers only.
    inline constexpr QLatin1String Shadow( "Shadow" );

    //! The annotation classes of a "generic:text" layer; written by other producers only.
    inline constexpr QLatin1String AnnoClasses( "annoclasses" );
  }

  //! Attribute names of the label elements.
  namespace Attr
  {
    // Text
    inline constexpr QLatin1String IsSimple( "IsSimple" );

    // Allgemein
    inline constexpr QLatin1String Size( "Size" );
    inline constexpr QLatin1String RGBColor( "RGBColor" );
    inline constexpr QLatin1String Angle( "Angle" );
    inline constexpr QLatin1String Transparency( "Transparency" );
    inline constexpr QLatin1String XOffset( "XOffset" );
    inline constexpr QLatin1String YOffset( "YOffset" );
    inline constexpr QLatin1String HorizontalAlignment( "HorizontalAlignment" );
    inline constexpr QLatin1String VerticalAlignment( "VerticalAlignment" );
    inline constexpr QLatin1String Font( "Font" );
    inline constexpr QLatin1String Bold( "Bold" );
    inline constexpr QLatin1String Italic( "Italic" );
    inline constexpr QLatin1String Underline( "Underline" );
    inline constexpr QLatin1String Strikethrough( "Strikethrough" );

    // Halo (also Size), DD and the annotation classes' textsymbol
    inline constexpr QLatin1String Name( "Name" );
    inline constexpr QLatin1String Style( "Style" );

    // Formatted
    inline constexpr QLatin1String CharacterSpacing( "CharacterSpacing" );
    inline constexpr QLatin1String WordSpacing( "WordSpacing" );
    inline constexpr QLatin1String Case( "Case" );
    inline constexpr QLatin1String Position( "Position" );

    // DD (also Name)
    inline constexpr QLatin1String UseExpression( "useExpression" );

    // Placement (the quadrant attributes are in quadrantCodes())
    inline constexpr QLatin1String Method( "Method" );
    inline constexpr QLatin1String RotationAngles( "RotationAngles" );
    inline constexpr QLatin1String RotationType( "RotationType" );
    inline constexpr QLatin1String PerpendicularToAngle( "PerpendicularToAngle" );
    inline constexpr QLatin1String RotationField( "RotationField" );

    // LinePosition (the flag and mode attributes are in lineFlagCodes() and linePlacementCodes())
    inline constexpr QLatin1String Left( "Left" );
    inline constexpr QLatin1String Perpendicular( "Perpendicular" );
    inline constexpr QLatin1String Right( "Right" );
    inline constexpr QLatin1String LineOffset( "LineOffset" );

    // PolygonPlacement (also Method)
    inline constexpr QLatin1String PlaceOnlyInsidePolygon( "PlaceOnlyInsidePolygon" );

    // annoclasses and their textsymbol (also Name)
    inline constexpr QLatin1String ReferenceScale( "ReferenceScale" );
    inline constexpr QLatin1String Index( "Index" );
  }

  //! Fixed values of the label elements.
  namespace Value
  {
    //! IsSimple of a label text in QGIS's own expression syntax.
    inline constexpr QLatin1String IsSimpleFalse( "false" );
    inline constexpr QLatin1String ParserVBScript( "VBScript" );
    inline constexpr QLatin1String ParserQgis( "qgis" );

    inline constexpr QLatin1String VerticalAlignmentBottom( "esriTVABottom" );
    inline constexpr QLatin1String PositionNormal( "esriTPNormal" );
    inline constexpr QLatin1String HaloStyle( "esriMSHalo" );

    // Method of Placement (point layers)
    inline constexpr QLatin1String AroundPoint( "esriAroundPoint" );
    inline constexpr QLatin1String OnTopPoint( "esriOnTopPoint" );
    inline constexpr QLatin1String RotationFieldMethod( "esriRotationField" );
    inline constexpr QLatin1String SpecifiedAngles( "esriSpecifiedAngles" );
    inline constexpr QLatin1String RotateLabelGeographic( "esriRotateLabelGeographic" );
    //! Separator of the angles of RotationAngles.
    inline constexpr QLatin1Char AngleSeparator( '|' );

    // Method of PolygonPlacement
    inline constexpr QLatin1String AlwaysHorizontal( "esriAlwaysHorizontal" );
    inline constexpr QLatin1String MixedStrategy( "esriMixedStrategy" );

    //! Fields an annotation layer's table offers: the text, its rotation and the class's symbol id.
    inline constexpr QLatin1String AnnotationTextField( "TEXTSTRING" );
    inline constexpr QLatin1String AnnotationAngleField( "ANGLE" );
    inline constexpr QLatin1String AnnotationSymbolIdField( "SymbolId" );
  }

  /**
   * The data-defined property that rotates a label. QGIS 3.22 draws labels
   * rotated by LabelRotation only (Rotation is kept for old projects).
   */
  inline constexpr QgsPalLayerSettings::Property ROTATION_PROPERTY = QgsPalLayerSettings::LabelRotation;

  // Label text

  /**
   * The QGIS expression of a label text written for the VBScript parser:
   * double quotes become single quotes, a bracketed field a double-quoted
   * field reference, "&" the concatenation "||", and vbNewLine (any case) a
   * quoted line feed.
   */
  QString decodeVbScriptExpression( const QString &text );

  //! The label text of the field \a fieldName: its name without double quotes in brackets.
  QString encodeFieldExpression( const QString &fieldName );

  //! True when Text's IsSimple and Parser say that the expression is in QGIS's own syntax.
  bool isQgisExpression( const QString &isSimple, const QString &parser );

  // Multi-line alignment: HorizontalAlignment of Allgemein

  //! "esriTHALeft", "esriTHACenter", "esriTHARight"; "esriTHAFull" for follow placement and justified.
  QString encodeHorizontalAlignment( QgsPalLayerSettings::MultiLineAlign align );

  /**
   * The code of an alignment named as QGIS names it ("MultiLeft" or "Left",
   * "MultiCenter" or "Center", "MultiRight" or "Right"; single quotes
   * ignored); "esriTHAFull" for any other name. For data-defined values.
   */
  QString encodeHorizontalAlignmentName( const QString &name );

  //! QGIS's name of an alignment: "MultiLeft", "MultiCenter", "MultiRight" or "MultiFollowPlacement".
  QString horizontalAlignmentName( QgsPalLayerSettings::MultiLineAlign align );

  //! The alignment of a code (exact); none for any other text.
  std::optional<QgsPalLayerSettings::MultiLineAlign> decodeHorizontalAlignment( const QString &code );

  // Capitalisation: Case of Formatted

  //! "esriTCAllCaps", "esriTCLowercase"; "esriTCNormal" for any other capitalisation.
  QString encodeCase( QgsStringUtils::Capitalization capitalization );

  /**
   * The code of a capitalisation named as the data-defined value names it
   * ("Upper", "Lower"; single quotes ignored); "esriTCNormal" for any other.
   */
  QString encodeCaseName( const QString &name );

  //! The data-defined name of a capitalisation: "Upper", "Lower", "Capitalize" or "NoChange".
  QString caseName( QgsStringUtils::Capitalization capitalization );

  //! The capitalisation of a code; mixed case (no change) for any other text.
  QgsStringUtils::Capitalization decodeCase( const QString &code );

  // Font flags: Bold, Italic, Underline, Strikethrough of Allgemein

  //! "true" (lower case) or "False", as the font flags are written.
  QString encodeFontFlag( bool set );

  //! True for "true" in any letter case.
  bool decodeFontFlag( const QString &text );

  //! The Qt font weight of Bold: 75 when set, else 50.
  int decodeFontWeight( const QString &bold );

  //! True when the font weight is above Qt's medium weight (57).
  bool isBold( int weight );

  // Point placement: the quadrant attributes of Placement

  //! One quadrant attribute and the label quadrant it stands for.
  struct QuadrantCode
  {
    QLatin1String attribute;
    QgsPalLayerSettings::QuadrantPosition quadrant;
  };

  /**
   * The eight quadrant attributes in reading order (AboveCenter, AboveLeft,
   * AboveRight, CenterLeft, CenterRight, BelowLeft, BelowCenter, BelowRight).
   */
  const std::array<QuadrantCode, 8> &quadrantCodes();

  //! The attribute of \a quadrant; empty for the quadrant over the point, which has none.
  QLatin1String encodeQuadrant( QgsPalLayerSettings::QuadrantPosition quadrant );

  // Line placement: LinePosition

  //! One LinePosition attribute and the line placement flag it stands for.
  struct LineFlagCode
  {
    QLatin1String attribute;
    QgsLabeling::LinePlacementFlag flag;
  };

  //! Above, Below, OnTop and InLine: above line, below line, on line and map orientation.
  const std::array<LineFlagCode, 4> &lineFlagCodes();

  //! One LinePosition attribute and the placement mode it stands for.
  struct LinePlacementCode
  {
    QLatin1String attribute;
    QgsPalLayerSettings::Placement placement;
  };

  //! Parallel, ProduceCurvedLabels and Horizontal: line, curved and horizontal, in reading order.
  const std::array<LinePlacementCode, 3> &linePlacementCodes();

  // Polygon placement: Method of PolygonPlacement

  //! "esriAlwaysHorizontal" for horizontal placement, else "esriMixedStrategy".
  QLatin1String encodePolygonMethod( QgsPalLayerSettings::Placement placement );

  //! Horizontal for "esriAlwaysHorizontal" (exact); none for any other method.
  std::optional<QgsPalLayerSettings::Placement> decodePolygonMethod( const QString &method );

  // Line offset: LineOffset of LinePosition, metres on the ground

  /**
   * The data-defined label distance that keeps \a metres on the ground on a
   * layer drawn at the reference scale 1:\a referenceScale. QGIS scales
   * every label length by the reference scale over the map scale, metres
   * too; the map scale over the reference scale undoes that at every scale,
   * in any CRS. The file carries the metres as LineOffset only.
   */
  QString encodeGroundDistance( double metres, double referenceScale );

  //! True when \a expression is a label distance made by encodeGroundDistance().
  bool isGroundDistance( const QString &expression );

  // Annotation classes

  //! The filter of the annotation class with the symbol id \a index: SymbolId = '<index>'.
  QString annotationFilter( const QString &index );

  //! The label rotation of an annotation: its ANGLE runs counter-clockwise, QGIS's clockwise.
  QString annotationRotationExpression();
}

#endif // THEMELABELCODES_H
