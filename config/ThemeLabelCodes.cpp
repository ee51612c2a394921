/*
 * Translates QGIS labeling settings to and from the text codes of the theme's label definitions,
 * and converts label expressions between a syntax with bracketed field names and QGIS expression
 * syntax. Most properties have an encoder and a decoder. Two encoders go through a plain name
 * (horizontalAlignmentName, caseName), so a name found as text, possibly wrapped in single quotes,
 * encodes the same way as the enum value. The lookup tables are function-local statics, built on
 * first call and then shared. A ground distance is written as metres scaled by the map scale over
 * the reference scale, and isGroundDistance recognises that form again.
 */
#include "ThemeLabelCodes.h"

#include <QFont>
#include <QLocale>
#include <QRegularExpression>

#include <qgsexpression.h>

namespace
{
  namespace Value = ThemeLabelCodes::Value;

  // HA_FULL is the fallback for any alignment without its own code, and it is read back as
  // MultiFollowPlacement, so a justified alignment comes back as follow-placement.
  const QLatin1String HA_LEFT( "esriTHALeft" );
  const QLatin1String HA_CENTER( "esriTHACenter" );
  const QLatin1String HA_RIGHT( "esriTHARight" );
  const QLatin1String HA_FULL( "esriTHAFull" );

  // Only the all-caps and lowercase codes decode to their own capitalisation; every other code
  // reads back as MixedCase.
  const QLatin1String CASE_ALL_CAPS( "esriTCAllCaps" );
  const QLatin1String CASE_LOWERCASE( "esriTCLowercase" );
  const QLatin1String CASE_NORMAL( "esriTCNormal" );

  // Removes every single quote, not only the outer pair, so "'Left'" becomes "Left"; the parameter
  // is taken by value so the copy can be changed.
  QString withoutSingleQuotes( QString text )
  {
    return text.remove( QLatin1Char( '\'' ) );
  }
}

namespace ThemeLabelCodes
{
  // Order matters: double quotes become single quotes before brackets become double quotes, or the
  // new field quotes would be turned too. Example: [NAME] & " m" becomes "NAME" || ' m'; vbNewLine
  // in any letter case becomes the quoted literal '\n'.
  QString decodeVbScriptExpression( const QString &text )
  {
    static const QRegularExpression sNewLine( QStringLiteral( "vbnewline" ), QRegularExpression::CaseInsensitiveOption );
    QString result = text;
    result.replace( QLatin1Char( '"' ), QLatin1Char( '\'' ) );
    result.replace( QLatin1Char( '[' ), QLatin1Char( '"' ) );
    result.replace( QLatin1Char( ']' ), QLatin1Char( '"' ) );
    result.replace( QLatin1String( "&" ), QLatin1String( "||" ) );
    result.replace( sNewLine, QStringLiteral( "'\n'" ) );
    return result;
  }

  // Double quotes are removed first, so "NAME" (with its quotes) gives [NAME].
  QString encodeFieldExpression( const QString &fieldName )
  {
    QString name = fieldName;
    name.remove( QLatin1Char( '"' ) );
    return QLatin1Char( '[' ) + name + QLatin1Char( ']' );
  }

  // Both must hold, case-insensitively: IsSimple is the false value, and the parser, trimmed, is
  // the QGIS value.
  bool isQgisExpression( const QString &isSimple, const QString &parser )
  {
    return isSimple.compare( Value::IsSimpleFalse, Qt::CaseInsensitive ) == 0
           && parser.trimmed().compare( Value::ParserQgis, Qt::CaseInsensitive ) == 0;
  }

  // The return after the switch also gives a value for any enum value outside the listed cases.
  QString encodeHorizontalAlignment( QgsPalLayerSettings::MultiLineAlign align )
  {
    switch ( align )
    {
      case QgsPalLayerSettings::MultiLeft:
        return HA_LEFT;
      case QgsPalLayerSettings::MultiCenter:
        return HA_CENTER;
      case QgsPalLayerSettings::MultiRight:
        return HA_RIGHT;
      case QgsPalLayerSettings::MultiFollowPlacement:
      case QgsPalLayerSettings::MultiJustify:
        break;
    }
    return HA_FULL;
  }

  // Accepts both the enum spelling and the short one; anything else, MultiFollowPlacement and
  // MultiJustify included, gives HA_FULL.
  QString encodeHorizontalAlignmentName( const QString &name )
  {
    const QString bare = withoutSingleQuotes( name );
    if ( bare == QLatin1String( "MultiLeft" ) || bare == QLatin1String( "Left" ) )
      return HA_LEFT;
    if ( bare == QLatin1String( "MultiRight" ) || bare == QLatin1String( "Right" ) )
      return HA_RIGHT;
    if ( bare == QLatin1String( "MultiCenter" ) || bare == QLatin1String( "Center" ) )
      return HA_CENTER;
    return HA_FULL;
  }

  // These names are the ones encodeHorizontalAlignmentName accepts, so encoding the name of an
  // alignment gives the same code as encoding the alignment.
  QString horizontalAlignmentName( QgsPalLayerSettings::MultiLineAlign align )
  {
    switch ( align )
    {
      case QgsPalLayerSettings::MultiLeft:
        return QStringLiteral( "MultiLeft" );
      case QgsPalLayerSettings::MultiCenter:
        return QStringLiteral( "MultiCenter" );
      case QgsPalLayerSettings::MultiRight:
        return QStringLiteral( "MultiRight" );
      case QgsPalLayerSettings::MultiFollowPlacement:
      case QgsPalLayerSettings::MultiJustify:
        break;
    }
    return QStringLiteral( "MultiFollowPlacement" );
  }

  // An unknown code gives no value, so the caller can keep whatever alignment it already has.
  std::optional<QgsPalLayerSettings::MultiLineAlign> decodeHorizontalAlignment( const QString &code )
  {
    if ( code == HA_LEFT )
      return QgsPalLayerSettings::MultiLeft;
    if ( code == HA_CENTER )
      return QgsPalLayerSettings::MultiCenter;
    if ( code == HA_RIGHT )
      return QgsPalLayerSettings::MultiRight;
    if ( code == HA_FULL )
      return QgsPalLayerSettings::MultiFollowPlacement;
    return std::nullopt;
  }

  // Going through caseName keeps this path and the name path in agreement; Capitalize and NoChange
  // both end as esriTCNormal.
  QString encodeCase( QgsStringUtils::Capitalization capitalization )
  {
    return encodeCaseName( caseName( capitalization ) );
  }

  QString encodeCaseName( const QString &name )
  {
    const QString bare = withoutSingleQuotes( name );
    if ( bare == QLatin1String( "Upper" ) )
      return CASE_ALL_CAPS;
    if ( bare == QLatin1String( "Lower" ) )
      return CASE_LOWERCASE;
    return CASE_NORMAL;
  }

  QString caseName( QgsStringUtils::Capitalization capitalization )
  {
    switch ( capitalization )
    {
      case QgsStringUtils::AllUppercase:
        return QStringLiteral( "Upper" );
      case QgsStringUtils::AllLowercase:
        return QStringLiteral( "Lower" );
      case QgsStringUtils::ForceFirstLetterToCapital:
        return QStringLiteral( "Capitalize" );
      case QgsStringUtils::MixedCase:
      case QgsStringUtils::TitleCase:
      case QgsStringUtils::UpperCamelCase:
        break;
    }
    return QStringLiteral( "NoChange" );
  }

  // Unlike the alignment decoder, an unknown code still yields a value, MixedCase.
  QgsStringUtils::Capitalization decodeCase( const QString &code )
  {
    if ( code == CASE_ALL_CAPS )
      return QgsStringUtils::AllUppercase;
    if ( code == CASE_LOWERCASE )
      return QgsStringUtils::AllLowercase;
    return QgsStringUtils::MixedCase;
  }

  // True is written in lower case and false capitalised; decodeFontFlag compares without regard to
  // case, so both read back.
  QString encodeFontFlag( bool set )
  {
    return set ? QStringLiteral( "true" ) : QStringLiteral( "False" );
  }

  bool decodeFontFlag( const QString &text )
  {
    return text.compare( QLatin1String( "true" ), Qt::CaseInsensitive ) == 0;
  }

  // Yields only Bold or Normal; any text other than "true" in some case gives Normal.
  int decodeFontWeight( const QString &bold )
  {
    return decodeFontFlag( bold ) ? QFont::Bold : QFont::Normal;
  }

  // DemiBold and heavier weights count as bold; Medium itself does not.
  bool isBold( int weight )
  {
    return weight > QFont::Medium;
  }

  const std::array<QuadrantCode, 8> &quadrantCodes()
  {
    // The centre quadrant, QuadrantOver, has no entry here.
    static const std::array<QuadrantCode, 8> sCodes
    {
      {
        { QLatin1String( "AboveCenter" ), QgsPalLayerSettings::QuadrantAbove },
        { QLatin1String( "AboveLeft" ), QgsPalLayerSettings::QuadrantAboveLeft },
        { QLatin1String( "AboveRight" ), QgsPalLayerSettings::QuadrantAboveRight },
        { QLatin1String( "CenterLeft" ), QgsPalLayerSettings::QuadrantLeft },
        { QLatin1String( "CenterRight" ), QgsPalLayerSettings::QuadrantRight },
        { QLatin1String( "BelowLeft" ), QgsPalLayerSettings::QuadrantBelowLeft },
        { QLatin1String( "BelowCenter" ), QgsPalLayerSettings::QuadrantBelow },
        { QLatin1String( "BelowRight" ), QgsPalLayerSettings::QuadrantBelowRight },
      }
    };
    return sCodes;
  }

  // Linear search over the eight entries; a quadrant without an entry, such as QuadrantOver,
  // yields an empty QLatin1String.
  QLatin1String encodeQuadrant( QgsPalLayerSettings::QuadrantPosition quadrant )
  {
    for ( const QuadrantCode &code : quadrantCodes() )
    {
      if ( code.quadrant == quadrant )
        return code.attribute;
    }
    return QLatin1String();
  }

  const std::array<LineFlagCode, 4> &lineFlagCodes()
  {
    // "InLine" is paired with MapOrientation.
    static const std::array<LineFlagCode, 4> sCodes
    {
      {
        { QLatin1String( "Above" ), QgsLabeling::AboveLine },
        { QLatin1String( "Below" ), QgsLabeling::BelowLine },
        { QLatin1String( "OnTop" ), QgsLabeling::OnLine },
        { QLatin1String( "InLine" ), QgsLabeling::MapOrientation },
      }
    };
    return sCodes;
  }

  const std::array<LinePlacementCode, 3> &linePlacementCodes()
  {
    static const std::array<LinePlacementCode, 3> sCodes
    {
      {
        { QLatin1String( "Parallel" ), QgsPalLayerSettings::Line },
        { QLatin1String( "ProduceCurvedLabels" ), QgsPalLayerSettings::Curved },
        { QLatin1String( "Horizontal" ), QgsPalLayerSettings::Horizontal },
      }
    };
    return sCodes;
  }

  QLatin1String encodePolygonMethod( QgsPalLayerSettings::Placement placement )
  {
    // Only Horizontal is written as AlwaysHorizontal; every other placement becomes MixedStrategy.
    return placement == QgsPalLayerSettings::Horizontal ? Value::AlwaysHorizontal : Value::MixedStrategy;
  }

  // MixedStrategy and any unknown method give no value, so the caller keeps its placement.
  std::optional<QgsPalLayerSettings::Placement> decodePolygonMethod( const QString &method )
  {
    if ( method == Value::AlwaysHorizontal )
      return QgsPalLayerSettings::Horizontal;
    return std::nullopt;
  }

  QString encodeGroundDistance( double metres, double referenceScale )
  {
    // Both numbers use the shortest form that reads back as the same double: 5 metres at reference
    // scale 25000 gives "5 * @map_scale / 25000", which at map scale 50000 evaluates to 10.
    return QStringLiteral( "%1 * @map_scale / %2" )
           .arg( QString::number( metres, 'g', QLocale::FloatingPointShortest ),
                 QString::number( referenceScale, 'g', QLocale::FloatingPointShortest ) );
  }

  bool isGroundDistance( const QString &expression )
  {
    static const QRegularExpression sGroundDistance( QStringLiteral( "^(\\S+) \\* @map_scale / (\\S+)$" ) );
    const QRegularExpressionMatch match = sGroundDistance.match( expression );
    if ( !match.hasMatch() )
      return false;
    bool metresOk = false;
    bool scaleOk = false;
    match.captured( 1 ).toDouble( &metresOk );
    match.captured( 2 ).toDouble( &scaleOk );
    return metresOk && scaleOk;
  }

  QString annotationFilter( const QString &index )
  {
    // The index is written as a quoted string literal, so "3" becomes '3'.
    return Value::AnnotationSymbolIdField + QLatin1Char( '=' ) + QgsExpression::quotedValue( index );
  }

  QString annotationRotationExpression()
  {
    // The angle field is written as a quoted column reference; subtracting it from 360 turns the
    // angle to the opposite direction of rotation.
    return QStringLiteral( "360 - %1" ).arg( QgsExpression::quotedColumnRef( Value::AnnotationAngleField ) );
  }
}
