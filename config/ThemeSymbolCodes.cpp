/*
 * Translates between QGIS symbol settings and the numeric and textual codes of the theme files.
 * Each encode function maps a QGIS value to the code written, and its decode partner maps a read
 * code back, falling to a fixed default for anything outside its table. The length helpers convert
 * between millimetres, points and ground metres with the factors defined below, and the legend and
 * class-type mappings compare against ThemeFormat's names. Rotation encoding parses an angle
 * expression into a field and a rotation type, which decodeRotation turns back into an equivalent
 * expression. None of the functions keep state.
 */
#include "ThemeSymbolCodes.h"

#include "ThemeFormat.h"

#include <qgsclassificationcustom.h>
#include <qgsclassificationequalinterval.h>
#include <qgsclassificationstandarddeviation.h>
#include <qgsexpression.h>
#include <qgsexpressionnodeimpl.h>

namespace
{
  // Local aliases of the QGIS renderer type names, compared and returned by the legend-type
  // mappings.
  const QLatin1String SINGLE_SYMBOL = ThemeSymbolCodes::RendererType::SingleSymbol;
  const QLatin1String CATEGORIZED_SYMBOL = ThemeSymbolCodes::RendererType::Categorized;
  const QLatin1String GRADUATED_SYMBOL = ThemeSymbolCodes::RendererType::Graduated;

  // Classification method ids of QGIS without a public constant.
  const QLatin1String METHOD_QUANTILE( "Quantile" );
  // Both ids are matched by exact text in encodeClassType and returned by decodeClassType.
  const QLatin1String METHOD_JENKS( "Jenks" );

  // Reader's factors: a point is 0.35277 mm; a metre 2835 points.
  const double TENTHS_OF_MM_PER_POINT = 3.5277;
  const double POINTS_PER_METRE_READ = 2835.0;
  // Writer's factor: inches per metre times points per inch.
  const double POINTS_PER_METRE_WRITTEN = 39.37 * 72.0;

  //! QGIS's angle (clockwise from north) of the arithmetic zero, east.
  const double ARITHMETIC_ZERO = 90.0;

  //! The field a column reference names; empty for any other node.
  QString columnOf( const QgsExpressionNode *node )
  {
    // Returns a null string for a null node or any node other than a column reference, so callers
    // test the result with isEmpty.
    if ( !node || node->nodeType() != QgsExpressionNode::ntColumnRef )
      return QString();
    return static_cast<const QgsExpressionNodeColumnRef *>( node )->name();
  }

  bool isArithmeticZero( const QgsExpressionNode *node )
  {
    // Accepts only a literal whose value converts to a number within qgsDoubleNear's tolerance of
    // 90; a field or a computed value never counts.
    if ( !node || node->nodeType() != QgsExpressionNode::ntLiteral )
      return false;
    bool ok = false;
    const double value = static_cast<const QgsExpressionNodeLiteral *>( node )->value().toDouble( &ok );
    return ok && qgsDoubleNear( value, ARITHMETIC_ZERO );
  }

  // Pairs a render unit with the name written for it; encodeUnit scans UNIT_NAMES in order.
  struct UnitName
  {
    QgsUnitTypes::RenderUnit unit;
    QLatin1String name;
  };

  /**
   * Unit names written beside sizes. Lengths on the ground, in QGIS's
   * metres in map units or its plain map units, carry the same name.
   */
  const UnitName UNIT_NAMES[] =
  {
    { QgsUnitTypes::RenderMillimeters, QLatin1String( "MM" ) },
    { QgsUnitTypes::RenderMetersInMapUnits, QLatin1String( "MapUnit" ) },
    { QgsUnitTypes::RenderMapUnits, QLatin1String( "MapUnit" ) },
    { QgsUnitTypes::RenderPixels, QLatin1String( "Pixel" ) },
  };
}

namespace ThemeSymbolCodes
{
  // Circle and every shape without a case fall to 0, which decodeMarkerShape reads back as circle,
  // so only circle and the four listed shapes survive a round trip.
  int encodeMarkerShape( QgsSimpleMarkerSymbolLayerBase::Shape shape )
  {
    switch ( shape )
    {
      case QgsSimpleMarkerSymbolLayerBase::Square:
        return 1;
      case QgsSimpleMarkerSymbolLayerBase::Cross:
        return 2;
      case QgsSimpleMarkerSymbolLayerBase::Cross2:
        return 3;
      case QgsSimpleMarkerSymbolLayerBase::Diamond:
        return 4;
      default:
        return 0;
    }
  }

  // Code 0 and any unknown or negative code give circle.
  QgsSimpleMarkerSymbolLayerBase::Shape decodeMarkerShape( int code )
  {
    switch ( code )
    {
      case 1:
        return QgsSimpleMarkerSymbolLayerBase::Square;
      case 2:
        return QgsSimpleMarkerSymbolLayerBase::Cross;
      case 3:
        return QgsSimpleMarkerSymbolLayerBase::Cross2;
      case 4:
        return QgsSimpleMarkerSymbolLayerBase::Diamond;
      default:
        return QgsSimpleMarkerSymbolLayerBase::Circle;
    }
  }

  // Solid and any style outside the table, such as no pen or custom dashes, are written as 0,
  // which reads back as solid.
  int encodePenStyle( Qt::PenStyle style )
  {
    switch ( style )
    {
      case Qt::DashLine:
        return 1;
      case Qt::DotLine:
        return 2;
      case Qt::DashDotLine:
        return 3;
      case Qt::DashDotDotLine:
        return 4;
      default:
        return 0;
    }
  }

  Qt::PenStyle decodePenStyle( int code )
  {
    switch ( code )
    {
      case 1:
        return Qt::DashLine;
      case 2:
        return Qt::DotLine;
      case 3:
        return Qt::DashDotLine;
      case 4:
        return Qt::DashDotDotLine;
      default:
        return Qt::SolidLine;
    }
  }

  // Flat cap and any other value give 0; decodeCapStyle maps 0 back to flat.
  int encodeCapStyle( Qt::PenCapStyle style )
  {
    switch ( style )
    {
      case Qt::RoundCap:
        return 1;
      case Qt::SquareCap:
        return 2;
      default:
        return 0;
    }
  }

  // Only 0 and 1 are tested, so 2 and every other code, including the -1 passed for a text that is
  // no integer, give square.
  Qt::PenCapStyle decodeCapStyle( int code )
  {
    switch ( code )
    {
      case 0:
        return Qt::FlatCap;
      case 1:
        return Qt::RoundCap;
      default:
        return Qt::SquareCap;
    }
  }

  // Miter and any other join give 0, which reads back as miter.
  int encodeJoinStyle( Qt::PenJoinStyle style )
  {
    switch ( style )
    {
      case Qt::RoundJoin:
        return 1;
      case Qt::BevelJoin:
        return 2;
      default:
        return 0;
    }
  }

  // As with caps, 2 and any unlisted code, including -1, give bevel.
  Qt::PenJoinStyle decodeJoinStyle( int code )
  {
    switch ( code )
    {
      case 0:
        return Qt::MiterJoin;
      case 1:
        return Qt::RoundJoin;
      default:
        return Qt::BevelJoin;
    }
  }

  // Solid shares code 0 with every style that has no case, such as the dense patterns and
  // gradients, so a 0 alone does not tell which was meant; hasBrushCode settles that.
  int encodeBrushStyle( Qt::BrushStyle style )
  {
    switch ( style )
    {
      case Qt::NoBrush:
        return 1;
      case Qt::HorPattern:
        return 2;
      case Qt::VerPattern:
        return 3;
      case Qt::FDiagPattern:
        return 4;
      case Qt::BDiagPattern:
        return 5;
      case Qt::CrossPattern:
        return 6;
      case Qt::DiagCrossPattern:
        return 7;
      default:
        return 0;
    }
  }

  // Code 0 and any code outside 1 to 7 give solid.
  Qt::BrushStyle decodeBrushStyle( int code )
  {
    switch ( code )
    {
      case 1:
        return Qt::NoBrush;
      case 2:
        return Qt::HorPattern;
      case 3:
        return Qt::VerPattern;
      case 4:
        return Qt::FDiagPattern;
      case 5:
        return Qt::BDiagPattern;
      case 6:
        return Qt::CrossPattern;
      case 7:
        return Qt::DiagCrossPattern;
      default:
        return Qt::SolidPattern;
    }
  }

  bool hasBrushCode( Qt::BrushStyle style )
  {
    // Solid is tested separately because its code is 0, the same value encodeBrushStyle returns
    // for unlisted styles.
    return style == Qt::SolidPattern || encodeBrushStyle( style ) != 0;
  }

  // Returns the first matching row; metres in map units and plain map units both give MapUnit, so
  // the written name cannot tell them apart. Units without a row return a null string.
  QString encodeUnit( QgsUnitTypes::RenderUnit unit )
  {
    for ( const UnitName &row : UNIT_NAMES )
    {
      if ( row.unit == unit )
        return row.name;
    }
    return QString();
  }

  double pointsFromMillimetres( double millimetres )
  {
    // Example: 10 mm times 72 / 25.4 gives about 28.35 points.
    return millimetres * POINTS_PER_MILLIMETRE;
  }

  double millimetresFromPoints( double points )
  {
    // Multiplies by tenths of a millimetre per point, rounds to a whole tenth and divides by ten.
    // Example: 10 points give 35.277, rounded to 35, hence 3.5 mm.
    return qRound( points * TENTHS_OF_MM_PER_POINT ) / 10.0;
  }

  double pointsFromMetres( double metres, double scale )
  {
    // Example: 1 metre at 1:1000 gives 1 × 2834.64 / 1000 = 2.83464 points.
    return metres * POINTS_PER_METRE_WRITTEN / scale;
  }

  double metresFromPoints( double points, double scale )
  {
    // Example: 3 points at 1:1000 give 1000 × 3 / 2835, about 1.058 metres.
    return scale * points / POINTS_PER_METRE_READ;
  }

  QString formatLength( double value )
  {
    // Example: 3.0 gives "3.0" and 12.34 gives "12.3".
    return QString::number( value, 'f', 1 );
  }

  QString encodeLegendType( const QString &rendererType )
  {
    // Comparisons are exact and case-sensitive; rule-based and any other renderer type give a null
    // string.
    if ( rendererType == SINGLE_SYMBOL )
      return ThemeFormat::Value::SimpleRenderer;
    if ( rendererType == CATEGORIZED_SYMBOL )
      return ThemeFormat::Value::UniqueValueRenderer;
    if ( rendererType == GRADUATED_SYMBOL )
      return ThemeFormat::Value::ClassBreaksRenderer;
    return QString();
  }

  QString decodeLegendType( const QString &legendType )
  {
    // The inverse of encodeLegendType; unknown legend types give a null string.
    if ( legendType == ThemeFormat::Value::SimpleRenderer )
      return SINGLE_SYMBOL;
    if ( legendType == ThemeFormat::Value::UniqueValueRenderer )
      return CATEGORIZED_SYMBOL;
    if ( legendType == ThemeFormat::Value::ClassBreaksRenderer )
      return GRADUATED_SYMBOL;
    return QString();
  }

  QString encodeClassType( const QString &methodId )
  {
    // Any method id not listed, including an empty one, maps to Manuell.
    if ( methodId == QgsClassificationEqualInterval::METHOD_ID )
      return ThemeFormat::Value::EqualInterval;
    if ( methodId == METHOD_QUANTILE )
      return ThemeFormat::Value::Quantile;
    if ( methodId == METHOD_JENKS )
      return ThemeFormat::Value::NaturalBreaks;
    if ( methodId == QgsClassificationStandardDeviation::METHOD_ID )
      return ThemeFormat::Value::StandardDeviation;
    if ( methodId == QgsClassificationCustom::METHOD_ID )
      return ThemeFormat::Value::DefinedInterval;
    return ThemeFormat::Value::Manuell;
  }

  QString decodeClassType( const QString &classType )
  {
    // Manuell has no case, so it and any unknown text give a null string; a class type written as
    // Manuell does not come back as the method id it was encoded from.
    if ( classType == ThemeFormat::Value::EqualInterval )
      return QgsClassificationEqualInterval::METHOD_ID;
    if ( classType == ThemeFormat::Value::Quantile )
      return METHOD_QUANTILE;
    if ( classType == ThemeFormat::Value::NaturalBreaks )
      return METHOD_JENKS;
    if ( classType == ThemeFormat::Value::StandardDeviation )
      return QgsClassificationStandardDeviation::METHOD_ID;
    if ( classType == ThemeFormat::Value::DefinedInterval )
      return QgsClassificationCustom::METHOD_ID;
    return QString();
  }

  QString sldWellKnownName( QgsSimpleMarkerSymbolLayerBase::Shape shape )
  {
    // Diamond has no case here and, like every other unlisted shape, is named circle.
    switch ( shape )
    {
      case QgsSimpleMarkerSymbolLayerBase::Square:
        return QStringLiteral( "square" );
      case QgsSimpleMarkerSymbolLayerBase::Cross:
        return QStringLiteral( "cross" );
      case QgsSimpleMarkerSymbolLayerBase::Cross2:
        return QStringLiteral( "x" );
      default:
        return QStringLiteral( "circle" );
    }
  }

  QString sldDashArray( Qt::PenStyle style )
  {
    // The dash lengths are fixed texts. Solid, no pen and custom dashes return an empty but
    // non-null string, while styles beyond the switch return a null string, so callers can tell
    // the two apart with isNull.
    switch ( style )
    {
      case Qt::DashLine:
        return QStringLiteral( "18 6" );
      case Qt::DotLine:
        return QStringLiteral( "3 3" );
      case Qt::DashDotLine:
        return QStringLiteral( "9 6 3 6" );
      case Qt::DashDotDotLine:
        return QStringLiteral( "13 3 3 3 3 3" );
      case Qt::SolidLine:
      case Qt::NoPen:
      case Qt::CustomDashLine:
        return QStringLiteral( "" );
      default:
        return QString();
    }
  }

  std::optional<FieldRotation> encodeRotation( const QgsProperty &angle )
  {
    // An inactive property or a static value carries no field, so it gives nothing.
    if ( !angle.isActive() )
      return std::nullopt;
    if ( angle.propertyType() == QgsProperty::FieldBasedProperty )
    {
      // A field-based angle with an empty field name gives nothing rather than an empty Rotation.
      if ( angle.field().isEmpty() )
        return std::nullopt;
      return FieldRotation { angle.field(), Value::RotateGeographic };
    }
    if ( angle.propertyType() != QgsProperty::ExpressionBasedProperty )
      return std::nullopt;

    // The expression is parsed so that only two shapes are accepted: a bare column reference and
    // the binary 90 minus column. Example: "heading" gives {heading, geographic}; 90 - "heading"
    // gives {heading, arithmetic}; "heading" + 0 gives nothing.
    const QgsExpression expression( angle.expressionString() );
    if ( expression.hasParserError() )
      return std::nullopt;
    const QgsExpressionNode *root = expression.rootNode();
    const QString field = columnOf( root );
    if ( !field.isEmpty() )
      return FieldRotation { field, Value::RotateGeographic };
    // The left operand must be the literal 90 and the right a column, so "heading" - 90 is
    // rejected.
    if ( root && root->nodeType() == QgsExpressionNode::ntBinaryOperator )
    {
      const QgsExpressionNodeBinaryOperator *difference = static_cast<const QgsExpressionNodeBinaryOperator *>( root );
      const QString subtracted = columnOf( difference->opRight() );
      if ( difference->op() == QgsExpressionNodeBinaryOperator::boMinus && isArithmeticZero( difference->opLeft() ) && !subtracted.isEmpty() )
        return FieldRotation { subtracted, Value::RotateArithmetic };
    }
    return std::nullopt;
  }

  QString decodeRotation( const QString &field, const QString &type )
  {
    // quotedColumnRef wraps the field in double quotes and escapes any inside, so names with
    // spaces still parse.
    const QString column = QgsExpression::quotedColumnRef( field );
    // Any type other than arithmetic, including an empty one, gives the plain column. Example:
    // field ANGLE with the arithmetic type gives 90 - "ANGLE", which encodeRotation parses back to
    // the same field and type.
    if ( type == Value::RotateArithmetic )
      return QStringLiteral( "%1 - %2" ).arg( ARITHMETIC_ZERO ).arg( column );
    return column;
  }
}
