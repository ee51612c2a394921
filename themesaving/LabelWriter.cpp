/*
 * Builds the label children of a theme's AutoLabelClass from QGIS label settings: the Text
 * element, the TextSymbol element and the placement elements of one geometry kind.
 * WriteXML_TextSymbol first collects the active data-defined properties, which yields both the DD
 * elements and a map of static values by property name. The general, halo and formatted writers
 * then consult that map through valueOr and flagValue before falling back to the settings' own
 * values, and the DD element is appended last. Lengths are converted to points at the module's
 * gSaveReferenceScale. Each public writer catches any exception, shows a message and returns the
 * element as far as it was built.
 */
#include "LabelWriter.h"

#include "ModuleState.h"
#include "SaveState.h"
#include "SymbolWriter.h"
#include "ThemeFormat.h"
#include "ThemeLabelCodes.h"
#include "ThemeSymbolCodes.h"
#include "ThemeXml.h"
#include "UserMessage.h"

#include <QFont>
#include <QMap>

#include <array>
#include <memory>

#include <qgsexpression.h>
#include <qgsfillsymbol.h>
#include <qgsfillsymbollayer.h>
#include <qgspallabeling.h>
#include <qgsproperty.h>
#include <qgspropertycollection.h>
#include <qgssymbollayerutils.h>
#include <qgstextbuffersettings.h>
#include <qgstextformat.h>

namespace
{
  namespace Tag = ThemeLabelCodes::Tag;
  namespace Attr = ThemeLabelCodes::Attr;
  namespace Value = ThemeLabelCodes::Value;
  using ThemeFormat::formatBool;

  // Prefix of every error message; the failing writer's name and a detail line are appended to it.
  const QString SAVE_ERROR = QStringLiteral( "Fehler beim Speichern der Themendefinition: " );

  // Up to six significant digits: 12.5 gives "12.5", 1234567 gives "1.23457e+06".
  QString number( double value )
  {
    return QString::number( value, 'g', 6 );
  }

  // Removes every single quote, so a value such as 'Arial' is written as Arial.
  QString withoutQuotes( QString text )
  {
    return text.remove( QLatin1Char( '\'' ) );
  }

  /**
   * The active data-defined properties of the settings as DD elements, and
   * the values of the static ones by property name (they replace the
   * settings' own values in Allgemein, Halo and Formatted).
   *
   * Every property is written as an expression, which every reader of the
   * vocabulary evaluates alike: a field as its quoted column, a static value
   * as its quoted literal.
   */
  //! The distance the loader gives a scaled layer's line labels; LineOffset carries it.
  bool isLoadersGroundDistance( int key, const QgsProperty &property )
  {
    // Only an expression-based LabelDistance whose text ThemeLabelCodes recognises as the ground
    // distance matches; dataDefinedProperties then writes no DD element for it.
    return key == QgsPalLayerSettings::LabelDistance && property.propertyType() == QgsProperty::ExpressionBasedProperty
           && ThemeLabelCodes::isGroundDistance( property.expressionString() );
  }

  // Walks every property defined for label settings, not only the set ones, and fills staticValues
  // as a side effect; the callers must run this before general, halo and formatted, which read
  // that map.
  QDomElement dataDefinedProperties( QDomDocument &doc, const QgsPalLayerSettings &settings, QMap<QString, QString> &staticValues )
  {
    QDomElement element = doc.createElement( Tag::DataDefinedProperties );
    const QgsPropertyCollection &properties = settings.dataDefinedProperties();
    const QgsPropertiesDefinition &definitions = QgsPalLayerSettings::propertyDefinitions();
    for ( auto it = definitions.constBegin(); it != definitions.constEnd(); ++it )
    {
      const QgsProperty property = properties.property( it.key() );
      // Inactive properties and the loader's ground distance produce neither a DD element nor a
      // static value.
      if ( !property.isActive() || isLoadersGroundDistance( it.key(), property ) )
        continue;
      QString text;
      switch ( property.propertyType() )
      {
        case QgsProperty::ExpressionBasedProperty:
          text = property.expressionString();
          break;
        case QgsProperty::FieldBasedProperty:
          text = QgsExpression::quotedColumnRef( property.field() );
          break;
        case QgsProperty::StaticProperty:
          text = QgsExpression::quotedValue( property.staticValue() );
          // The static value is also recorded as plain text under the definition's name, e.g. a
          // static size of 12.0 is stored as "Size" → "12".
          staticValues.insert( it.value().name(), property.staticValue().toString() );
          break;
        // This continue leaves the switch and moves to the next property, so an invalid property
        // writes no DD element.
        case QgsProperty::InvalidProperty:
          continue;
      }
      // Every DD element carries the property name and UseExpression set to true, whatever the
      // property's kind.
      QDomElement dd = ThemeXml::createTextElement( doc, Tag::DD, text ).toElement();
      ThemeXml::setAttribute( doc, dd, Attr::Name, it.value().name() );
      ThemeXml::setAttribute( doc, dd, Attr::UseExpression, ThemeFormat::Value::BoolTrue );
      element.appendChild( dd );
    }
    return element;
  }

  //! The static value of property \a name when there is one, else \a fallback.
  QString valueOr( const QMap<QString, QString> &staticValues, const QString &name, const QString &fallback )
  {
    // A static value present in the map wins even when it is empty.
    return staticValues.value( name, fallback );
  }

  //! A font flag: its static data-defined value ("1" or "true") when there is one, else \a fallback.
  bool flagValue( const QMap<QString, QString> &staticValues, const QString &name, bool fallback )
  {
    // No static value for the flag: the font's own flag decides.
    if ( !staticValues.contains( name ) )
      return fallback;
    const QString value = staticValues.value( name );
    // Only "1" or "true" in any case count as set: "TRUE" gives true, "0" or "yes" give false.
    return value == QLatin1String( "1" ) || value.compare( QLatin1String( "true" ), Qt::CaseInsensitive ) == 0;
  }

  //! The text size in points, the unit in which the readers set it.
  double sizeInPoints( const QgsTextFormat &format )
  {
    // Points pass through unchanged, millimetres go through ThemeSymbolCodes, and any other unit
    // through ThemeXml::toPoints at the save reference scale.
    switch ( format.sizeUnit() )
    {
      case QgsUnitTypes::RenderPoints:
        return format.size();
      case QgsUnitTypes::RenderMillimeters:
        return ThemeSymbolCodes::pointsFromMillimetres( format.size() );
      default:
        return ThemeXml::toPoints( format.sizeUnit(), format.size(), gSaveReferenceScale );
    }
  }

  QColor colorOfText( const QString &text )
  {
    // Quotes are stripped first so a quoted static colour decodes too; text that decodes to no
    // valid colour is written as black.
    const QColor color = QgsSymbolLayerUtils::decodeColor( withoutQuotes( text ) );
    return color.isValid() ? color : QColor( 0, 0, 0 );
  }

  // Writes the Allgemein element; each attribute takes the matching static value when one exists,
  // else the value from the text format or settings.
  QDomElement general( QDomDocument &doc, const QgsPalLayerSettings &settings, const QMap<QString, QString> &staticValues )
  {
    const QgsTextFormat format = settings.format();
    const QFont font = format.font();
    QDomElement element = doc.createElement( Tag::Allgemein );
    auto set = [&doc, &element]( const QString & name, const QString & value )
    {
      ThemeXml::setAttribute( doc, element, name, value );
    };
    set( Attr::Size, valueOr( staticValues, QStringLiteral( "Size" ), number( sizeInPoints( format ) ) ) );
    set( Attr::RGBColor, QString::number( ThemeXml::colorToInt( colorOfText( valueOr( staticValues, QStringLiteral( "Color" ), format.color().name() ) ) ) ) );
    set( Attr::Angle, valueOr( staticValues, QStringLiteral( "LabelRotation" ), number( settings.angleOffset ) ) );
    // The format's opacity runs from 0 to 1 and is turned into a percentage; transparency is its
    // complement, e.g. opacity 0.8 gives "80" and Transparency 20.
    bool ok = false;
    // A static FontOpacity is taken as a percentage already; when it does not parse as a number,
    // Transparency is written as 0.
    const double opacity = valueOr( staticValues, QStringLiteral( "FontOpacity" ), number( format.opacity() * 100.0 ) ).toDouble( &ok );
    set( Attr::Transparency, number( ok ? 100.0 - opacity : 0.0 ) );

    // A static offset "[2,3]" gives X 2 and Y 3, a single value "5" gives 5 for both, and no
    // static offset uses the settings' xOffset and yOffset.
    const QString offset = staticValues.value( QStringLiteral( "OffsetXY" ) );
    if ( offset.isEmpty() )
    {
      set( Attr::XOffset, number( settings.xOffset ) );
      set( Attr::YOffset, number( settings.yOffset ) );
    }
    else
    {
      const QStringList parts = offset.startsWith( QLatin1Char( '[' ) ) ? QString( offset ).remove( QLatin1Char( '[' ) ).remove( QLatin1Char( ']' ) ).split( QLatin1Char( ',' ) )
                                : QStringList { offset, offset };
      // A bracketed offset that does not split into exactly two parts writes no offset attributes
      // at all.
      if ( parts.size() == 2 )
      {
        set( Attr::XOffset, parts.at( 0 ) );
        set( Attr::YOffset, parts.at( 1 ) );
      }
    }

    // isNull, not isEmpty: only a missing key falls back to the settings' multiline alignment,
    // while a present value, even an empty one, is encoded by name.
    const QString alignment = staticValues.value( QStringLiteral( "MultiLineAlignment" ) );
    set( Attr::HorizontalAlignment, alignment.isNull() ? ThemeLabelCodes::encodeHorizontalAlignment( settings.multilineAlign )
         : ThemeLabelCodes::encodeHorizontalAlignmentName( alignment ) );
    set( Attr::VerticalAlignment, Value::VerticalAlignmentBottom );
    set( Attr::Font, withoutQuotes( valueOr( staticValues, QStringLiteral( "Family" ), font.family() ) ) );
    set( Attr::Bold, ThemeLabelCodes::encodeFontFlag( flagValue( staticValues, QStringLiteral( "Bold" ), ThemeLabelCodes::isBold( font.weight() ) ) ) );
    set( Attr::Italic, ThemeLabelCodes::encodeFontFlag( flagValue( staticValues, QStringLiteral( "Italic" ), font.style() != QFont::StyleNormal ) ) );
    set( Attr::Underline, ThemeLabelCodes::encodeFontFlag( flagValue( staticValues, QStringLiteral( "Underline" ), font.underline() ) ) );
    set( Attr::Strikethrough, ThemeLabelCodes::encodeFontFlag( flagValue( staticValues, QStringLiteral( "Strikeout" ), font.strikeOut() ) ) );
    // Vertical alignment is always written as bottom, whatever the settings say.
    return element;
  }

  //! A halo: its size and one fill SLayer of its colour.
  QDomElement halo( QDomDocument &doc, const QgsTextBufferSettings &buffer, const QMap<QString, QString> &staticValues )
  {
    // The halo always carries an empty Name and the fixed halo style.
    QDomElement element = doc.createElement( Tag::Halo );
    ThemeXml::setAttribute( doc, element, Attr::Name, QString() );
    ThemeXml::setAttribute( doc, element, Attr::Style, Value::HaloStyle );
    const bool onTheGround = ThemeXml::isMapUnit( buffer.sizeUnit() );
    // The unit text defaults to "MapUnit" for a buffer sized in map units and "MM" otherwise; a
    // static BufferUnit overrides it.
    const QString unitText = withoutQuotes( valueOr( staticValues, QStringLiteral( "BufferUnit" ),
                                            onTheGround ? QStringLiteral( "MapUnit" ) : QStringLiteral( "MM" ) ) );
    // A static buffer size that is not a number converts to 0.
    const double size = valueOr( staticValues, QStringLiteral( "BufferSize" ), number( buffer.size() ) ).toDouble();
    // "MM" gives millimetres; any other unit text keeps the buffer's own map unit when it has one,
    // else plain map units, e.g. a 1 mm buffer with a static "MapUnit" is read as 1 map unit.
    const QgsUnitTypes::RenderUnit unit = unitText == QLatin1String( "MM" ) ? QgsUnitTypes::RenderMillimeters
                                          : onTheGround ? buffer.sizeUnit() : QgsUnitTypes::RenderMapUnits;
    ThemeXml::setAttribute( doc, element, Attr::Size, ThemeSymbolCodes::formatLength( ThemeXml::toPoints( unit, size, gSaveReferenceScale ) ) );

    const QColor color = colorOfText( valueOr( staticValues, QStringLiteral( "BufferColor" ), buffer.color().name() ) );
    // A simple fill of the halo colour, written through the polygon symbol-layer writer.
    QgsSimpleFillSymbolLayer fill( color );
    // The halo is its fill colour only.
    fill.setStrokeStyle( Qt::NoPen );
    element.appendChild( SymbolWriter::WriteXML_SLayerPolygon( doc, &fill, -1 ) );
    return element;
  }

  // Writes the Formatted element: character and word spacing, case and a position that is always
  // normal.
  QDomElement formatted( QDomDocument &doc, const QgsTextFormat &format, const QMap<QString, QString> &staticValues )
  {
    const QFont font = format.font();
    QDomElement element = doc.createElement( Tag::Formatted );
    ThemeXml::setAttribute( doc, element, Attr::CharacterSpacing, withoutQuotes( valueOr( staticValues, QStringLiteral( "FontLetterSpacing" ), number( font.letterSpacing() ) ) ) );
    ThemeXml::setAttribute( doc, element, Attr::WordSpacing, withoutQuotes( valueOr( staticValues, QStringLiteral( "FontWordSpacing" ), number( font.wordSpacing() ) ) ) );
    // As for alignment, only a missing FontCase key falls back to the format's capitalization.
    const QString caseValue = staticValues.value( QStringLiteral( "FontCase" ) );
    ThemeXml::setAttribute( doc, element, Attr::Case, caseValue.isNull() ? ThemeLabelCodes::encodeCase( format.capitalization() )
                            : ThemeLabelCodes::encodeCaseName( caseValue ) );
    ThemeXml::setAttribute( doc, element, Attr::Position, Value::PositionNormal );
    return element;
  }

  // Only the generic point type counts as a point.
  bool isPoint( const QString &semanticType )
  {
    return semanticType == ThemeFormat::Value::GenericPoint;
  }

  /**
   * Around the point, every position is allowed, in QGIS's order of
   * preference: the readers take one allowed position as a fixed place over
   * the point and several as placement around it.
   */
  const std::array<QgsPalLayerSettings::QuadrantPosition, 8> &aroundPointPreference()
  {
    // Built once and shared by every call.
    static const std::array<QgsPalLayerSettings::QuadrantPosition, 8> sOrder
    {
      QgsPalLayerSettings::QuadrantAboveRight, QgsPalLayerSettings::QuadrantAboveLeft, QgsPalLayerSettings::QuadrantBelowRight,
      QgsPalLayerSettings::QuadrantBelowLeft, QgsPalLayerSettings::QuadrantAbove, QgsPalLayerSettings::QuadrantBelow,
      QgsPalLayerSettings::QuadrantRight, QgsPalLayerSettings::QuadrantLeft
    };
    return sOrder;
  }

  QDomElement pointPlacement( QDomDocument &doc, const QgsPalLayerSettings &settings )
  {
    QDomElement element = doc.createElement( Tag::Placement );
    auto set = [&doc, &element]( const QString & name, const QString & value )
    {
      ThemeXml::setAttribute( doc, element, name, value );
    };
    // A rotation by expression is carried by its DD element; the readers take RotationAngles as a number.
    const QgsProperty rotation = settings.dataDefinedProperties().property( ThemeLabelCodes::ROTATION_PROPERTY );
    // The branches are tried in order: a field-based rotation only counts for AroundPoint
    // placement; OverPoint then splits on whether the quadrant is the centre.
    const bool aroundPoint = settings.placement == QgsPalLayerSettings::AroundPoint;
    // A field-based rotation gives the rotation-field method with geographic rotation and the
    // field's name; an expression rotation falls to the branches below.
    if ( rotation.isActive() && rotation.propertyType() == QgsProperty::FieldBasedProperty && aroundPoint )
    {
      set( Attr::Method, Value::RotationFieldMethod );
      set( Attr::RotationType, Value::RotateLabelGeographic );
      set( Attr::PerpendicularToAngle, ThemeFormat::Value::BoolFalse );
      set( Attr::RotationField, rotation.field() );
    }
    else if ( settings.placement == QgsPalLayerSettings::OverPoint && settings.quadOffset == QgsPalLayerSettings::QuadrantOver )
    {
      set( Attr::Method, Value::OnTopPoint );
    }
    else if ( settings.placement == QgsPalLayerSettings::OverPoint )
    {
      set( Attr::Method, Value::AroundPoint );
      // Exactly one quadrant attribute is "1", the one matching quadOffset, and the others "0",
      // which the readers take as a fixed place.
      for ( const ThemeLabelCodes::QuadrantCode &code : ThemeLabelCodes::quadrantCodes() )
        set( code.attribute, code.quadrant == settings.quadOffset ? QStringLiteral( "1" ) : QStringLiteral( "0" ) );
    }
    else
    {
      set( Attr::Method, Value::AroundPoint );
      // Placements other than AroundPoint get the method only and no quadrant attributes.
      if ( aroundPoint )
      {
        const auto &order = aroundPointPreference();
        // Ranks start at 1: QuadrantAboveRight gets "1" and QuadrantLeft "8".
        for ( size_t rank = 0; rank < order.size(); ++rank )
          set( ThemeLabelCodes::encodeQuadrant( order[rank] ), QString::number( rank + 1 ) );
      }
    }
    return element;
  }

  /**
   * The label distance as the readers take LineOffset: metres on the
   * ground, at the layer's reference scale, or at the canvas scale when the
   * layer has none (a renderer of a kind that is not written).
   */
  QString lineOffset( const QgsPalLayerSettings &settings )
  {
    // A distance in map units is already on the ground and is written unchanged.
    if ( ThemeXml::isMapUnit( settings.distUnits ) )
      return number( settings.dist );
    // Other units go to points at that scale and then to metres at the same scale.
    const double scale = ThemeXml::scaleOrCanvasScale( gSaveReferenceScale );
    const double points = ThemeXml::toPoints( settings.distUnits, settings.dist, scale );
    return number( ThemeSymbolCodes::metresFromPoints( points, scale ) );
  }

  // Returns the LinePosition element followed by an empty LinePlacement element, in document
  // order.
  QList<QDomElement> linePlacement( QDomDocument &doc, const QgsPalLayerSettings &settings )
  {
    QDomElement position = doc.createElement( Tag::LinePosition );
    auto set = [&doc, &position]( const QString & name, bool value )
    {
      ThemeXml::setAttribute( doc, position, name, formatBool( value ) );
    };
    const QgsLabeling::LinePlacementFlags flags = settings.lineSettings().placementFlags();
    // Each line flag known to ThemeLabelCodes becomes one boolean attribute.
    for ( const ThemeLabelCodes::LineFlagCode &code : ThemeLabelCodes::lineFlagCodes() )
      set( code.attribute, flags.testFlag( code.flag ) );
    // Each placement code is true only for the one matching settings.placement, so at most one of
    // them is true.
    for ( const ThemeLabelCodes::LinePlacementCode &code : ThemeLabelCodes::linePlacementCodes() )
      set( code.attribute, settings.placement == code.placement );
    set( Attr::Left, false );
    set( Attr::Perpendicular, true );
    set( Attr::Right, false );
    // A label below the line gets no LineOffset attribute.
    if ( !flags.testFlag( QgsLabeling::BelowLine ) )
      ThemeXml::setAttribute( doc, position, Attr::LineOffset, lineOffset( settings ) );
    // The LinePlacement element is always empty.
    return { position, doc.createElement( Tag::LinePlacement ) };
  }

  QDomElement polygonPlacement( QDomDocument &doc, const QgsPalLayerSettings &settings )
  {
    QDomElement element = doc.createElement( Tag::PolygonPlacement );
    // centroidInside maps directly to PlaceOnlyInsidePolygon.
    ThemeXml::setAttribute( doc, element, Attr::PlaceOnlyInsidePolygon, formatBool( settings.centroidInside ) );
    ThemeXml::setAttribute( doc, element, Attr::Method, ThemeLabelCodes::encodePolygonMethod( settings.placement ) );
    return element;
  }
}

// labelsEnabled does not change the result; the element is the same whether or not labels are on.
QDomElement LabelWriter::WriteXML_LabelText( QDomDocument doc, const QgsPalLayerSettings &settings, bool labelsEnabled )
{
  // Expressions keep their own form also while labels are switched off.
  Q_UNUSED( labelsEnabled )
  QDomElement text = doc.createElement( Tag::Text );
  try
  {
    // An expression is written verbatim with the "qgis" parser and IsSimple false; a plain field
    // is encoded by ThemeLabelCodes with the VBScript parser and IsSimple true.
    if ( settings.isExpression )
    {
      ThemeXml::setAttribute( doc, text, Attr::IsSimple, Value::IsSimpleFalse );
      text.appendChild( ThemeXml::createTextElement( doc, Tag::Expression, settings.fieldName ) );
      text.appendChild( ThemeXml::createTextElement( doc, Tag::Parser, Value::ParserQgis ) );
    }
    else
    {
      ThemeXml::setAttribute( doc, text, Attr::IsSimple, ThemeFormat::Value::BoolTrue );
      text.appendChild( ThemeXml::createTextElement( doc, Tag::Expression, ThemeLabelCodes::encodeFieldExpression( settings.fieldName ) ) );
      text.appendChild( ThemeXml::createTextElement( doc, Tag::Parser, Value::ParserVBScript ) );
    }
  }
  catch ( ... )
  {
    // After an exception the Text element is still returned, holding whatever was added before the
    // failure.
    UserMessage::critical( nullptr, messageTitle(), SAVE_ERROR + QStringLiteral( "WriteXML_LabelText\nBeschriftungsmerkmale(Text) konnten nicht geschrieben werden." ) );
  }
  return text;
}

QDomElement LabelWriter::WriteXML_TextSymbol( QDomDocument doc, const QgsPalLayerSettings &settings )
{
  QDomElement textSymbol = doc.createElement( Tag::TextSymbol );
  try
  {
    // The DD element is built first because its static values feed the other children, but it is
    // appended last so it ends the TextSymbol.
    QMap<QString, QString> staticValues;
    const QDomElement properties = dataDefinedProperties( doc, settings, staticValues );
    textSymbol.appendChild( general( doc, settings, staticValues ) );
    const QgsTextBufferSettings buffer = settings.format().buffer();
    // The halo is written when the static BufferDraw is "1" or "true", or, with none, when the
    // buffer is enabled; a static "0" suppresses it even for an enabled buffer.
    if ( valueOr( staticValues, QStringLiteral( "BufferDraw" ), buffer.enabled() ? QStringLiteral( "1" ) : QStringLiteral( "0" ) ) == QLatin1String( "1" )
         || valueOr( staticValues, QStringLiteral( "BufferDraw" ), QString() ) == QLatin1String( "true" ) )
      textSymbol.appendChild( halo( doc, buffer, staticValues ) );
    textSymbol.appendChild( formatted( doc, settings.format(), staticValues ) );
    textSymbol.appendChild( properties );
  }
  catch ( ... )
  {
    // After an exception the TextSymbol element is returned with the children added so far.
    UserMessage::critical( nullptr, messageTitle(), SAVE_ERROR + QStringLiteral( "WriteXML_TextSymbol\nBeschriftungsmerkmale(TextSymbol) konnten nicht geschrieben werden." ) );
  }
  return textSymbol;
}

// Point and polygon give one element, line gives two, and any other semantic type gives an empty
// list.
QList<QDomElement> LabelWriter::WriteXML_Placement( QDomDocument doc, const QgsPalLayerSettings &settings, const QString &semanticType )
{
  if ( isPoint( semanticType ) )
    return { pointPlacement( doc, settings ) };
  if ( semanticType == ThemeFormat::Value::GenericLine )
    return linePlacement( doc, settings );
  if ( semanticType == ThemeFormat::Value::GenericPolygon )
    return { polygonPlacement( doc, settings ) };
  return {};
}
