/*
 * Helpers for the label tests. One builds a memory layer with the fields the readers look up, and
 * another moves an XML stream reader to a start tag. describe() turns QGIS labeling into a flat
 * map of short strings: yes and no as "ja" and "nein", most numbers to six significant digits,
 * units and most enum values by name. A test can then state only the keys it cares about, and
 * differences() lists each one that does not match. describe() of a layer reuses describe() of the
 * label settings for the simple labeling or the first rule, prefixing each key with "first.".
 */
#include "LabelTestSupport.h"

#include <QStringList>
#include <QXmlStreamReader>

#include <qgspallabeling.h>
#include <qgsproperty.h>
#include <qgsrulebasedlabeling.h>
#include <qgsvectorlayer.h>
#include <qgsvectorlayerlabeling.h>

namespace
{
  QString number( double value )
  {
    // Gives six significant digits in the shortest form: 2.5 gives "2.5", 5000 gives "5000",
    // 0.123456789 gives "0.123457" and 1e7 gives "1e+07".
    return QString::number( value, 'g', 6 );
  }

  // Only four units get a name; every other unit reads "andere".
  QString unitName( QgsUnitTypes::RenderUnit unit )
  {
    switch ( unit )
    {
      case QgsUnitTypes::RenderMillimeters:
        return QStringLiteral( "mm" );
      case QgsUnitTypes::RenderMapUnits:
        return QStringLiteral( "MapUnit" );
      case QgsUnitTypes::RenderMetersInMapUnits:
        return QStringLiteral( "m" );
      case QgsUnitTypes::RenderPoints:
        return QStringLiteral( "pt" );
      default:
        return QStringLiteral( "andere" );
    }
  }

  QString placementName( QgsPalLayerSettings::Placement placement )
  {
    switch ( placement )
    {
      case QgsPalLayerSettings::AroundPoint:
        return QStringLiteral( "AroundPoint" );
      case QgsPalLayerSettings::OverPoint:
        return QStringLiteral( "OverPoint" );
      case QgsPalLayerSettings::Line:
        return QStringLiteral( "Line" );
      case QgsPalLayerSettings::Curved:
        return QStringLiteral( "Curved" );
      case QgsPalLayerSettings::Horizontal:
        return QStringLiteral( "Horizontal" );
      default:
        return QStringLiteral( "andere" );
    }
  }

  QString quadrantName( QgsPalLayerSettings::QuadrantPosition quadrant )
  {
    // The list is indexed by the quadrant's integer value, so it must follow the declaration order
    // of QgsPalLayerSettings::QuadrantPosition. QStringList::value() gives an empty string for an
    // index outside the list.
    static const QStringList sNames { "AboveLeft", "Above", "AboveRight", "Left", "Over", "Right", "BelowLeft", "Below", "BelowRight" };
    return sNames.value( static_cast<int>( quadrant ) );
  }

  QString lineFlagNames( QgsLabeling::LinePlacementFlags flags )
  {
    QStringList names;
    // The flags come out in this fixed order, whatever order they were set in: AboveLine plus
    // MapOrientation gives "AboveLine|MapOrientation", and no flag gives an empty string.
    if ( flags & QgsLabeling::OnLine )
      names << QStringLiteral( "OnLine" );
    if ( flags & QgsLabeling::AboveLine )
      names << QStringLiteral( "AboveLine" );
    if ( flags & QgsLabeling::BelowLine )
      names << QStringLiteral( "BelowLine" );
    if ( flags & QgsLabeling::MapOrientation )
      names << QStringLiteral( "MapOrientation" );
    return names.join( QLatin1Char( '|' ) );
  }

  QString dataDefined( const QgsPalLayerSettings &settings )
  {
    QStringList entries;
    const QgsPropertyCollection &properties = settings.dataDefinedProperties();
    const QgsPropertiesDefinition &definitions = QgsPalLayerSettings::propertyDefinitions();
    for ( auto it = definitions.constBegin(); it != definitions.constEnd(); ++it )
    {
      // Only active properties count, so one that is set but switched off is left out.
      if ( !properties.isActive( it.key() ) )
        continue;
      const QgsProperty property = properties.property( it.key() );
      // An expression is written as name=expression and a field as name:field. Any other kind,
      // such as a static value, is written as name#value.
      switch ( property.propertyType() )
      {
        case QgsProperty::ExpressionBasedProperty:
          entries << it.value().name() + QStringLiteral( "=" ) + property.expressionString();
          break;
        case QgsProperty::FieldBasedProperty:
          entries << it.value().name() + QStringLiteral( ":" ) + property.field();
          break;
        default:
          entries << it.value().name() + QStringLiteral( "#" ) + property.staticValue().toString();
          break;
      }
    }
    // Sorting removes the order of the definitions: Size, Color and LabelRotation come out as
    // Color, LabelRotation, Size.
    entries.sort();
    return entries.join( QLatin1Char( ';' ) );
  }

  QString ruleText( const QgsRuleBasedLabeling::Rule *rule )
  {
    // Gives the filter, the description, and then the maximum before the minimum scale, that is
    // the zoomed-in limit before the zoomed-out one.
    return QStringList { rule->filterExpression(), rule->description(), number( rule->maximumScale() ), number( rule->minimumScale() ) }
           .join( QLatin1Char( '|' ) );
  }

  void addPrefixed( QVariantMap &target, const QVariantMap &source, const QString &prefix )
  {
    // A key already in the target is overwritten.
    for ( auto it = source.constBegin(); it != source.constEnd(); ++it )
      target.insert( prefix + it.key(), it.value() );
  }
}

namespace LabelTest
{
  QgsVectorLayer *memoryLayer( const QString &geometry )
  {
    // The fields are declared in the provider URI. The layer is not added to the project, so the
    // caller must own it or hand it on.
    return new QgsVectorLayer( geometry + QStringLiteral( "?crs=EPSG:25832&field=NAME:string&field=TYP:string&field=WINKEL:double"
                               "&field=TEXTSTRING:string&field=ANGLE:double&field=SymbolId:integer" ),
                               QStringLiteral( "Beschriftung" ), QStringLiteral( "memory" ) );
  }

  bool moveToStart( QXmlStreamReader &xml, const QString &element )
  {
    while ( !xml.atEnd() )
    {
      // readNext() comes first, so a start tag the reader already sits on is skipped and the next
      // one of that name is found. The name must match in case. atEnd() also turns true after an
      // XML error, which ends the search with false.
      xml.readNext();
      if ( xml.isStartElement() && xml.name() == element )
        return true;
    }
    return false;
  }

  QVariantMap describe( const QgsPalLayerSettings &settings )
  {
    const QgsTextFormat format = settings.format();
    const QFont font = format.font();
    const QgsTextBufferSettings buffer = format.buffer();
    const QgsTextShadowSettings shadow = format.shadow();
    QVariantMap result;
    result.insert( QStringLiteral( "field" ), settings.fieldName );
    result.insert( QStringLiteral( "isExpression" ), settings.isExpression ? "ja" : "nein" );
    result.insert( QStringLiteral( "font" ), font.family() );
    // Any weight above Medium counts as bold, so DemiBold and heavier read "ja".
    result.insert( QStringLiteral( "bold" ), font.weight() > QFont::Medium ? "ja" : "nein" );
    result.insert( QStringLiteral( "italic" ), font.italic() ? "ja" : "nein" );
    result.insert( QStringLiteral( "underline" ), font.underline() ? "ja" : "nein" );
    result.insert( QStringLiteral( "strikeOut" ), font.strikeOut() ? "ja" : "nein" );
    result.insert( QStringLiteral( "size" ), number( format.size() ) + QLatin1Char( ' ' ) + unitName( format.sizeUnit() ) );
    result.insert( QStringLiteral( "color" ), format.color().name() );
    result.insert( QStringLiteral( "letterSpacing" ), number( font.letterSpacing() ) );
    result.insert( QStringLiteral( "wordSpacing" ), number( font.wordSpacing() ) );
    // The alignment is kept as the enum's integer, and the test expectations write it the same
    // way.
    result.insert( QStringLiteral( "align" ), QString::number( settings.multilineAlign ) );
    result.insert( QStringLiteral( "buffer" ), buffer.enabled() ? number( buffer.size() ) + QLatin1Char( ' ' ) + unitName( buffer.sizeUnit() )
                   : QStringLiteral( "aus" ) );
    result.insert( QStringLiteral( "bufferColor" ), buffer.color().name() );
    // A switched-off shadow or buffer reads only "aus"; the colour keys are filled whether it is
    // on or off.
    result.insert( QStringLiteral( "shadow" ), shadow.enabled()
                   ? QStringLiteral( "%1° %2 %3 %4" ).arg( shadow.offsetAngle() ).arg( number( shadow.offsetDistance() ),
                       unitName( shadow.offsetUnit() ), number( shadow.opacity() ) )
                   : QStringLiteral( "aus" ) );
    result.insert( QStringLiteral( "shadowColor" ), shadow.color().name() );
    result.insert( QStringLiteral( "placement" ), placementName( settings.placement ) );
    result.insert( QStringLiteral( "quadrant" ), quadrantName( settings.quadOffset ) );
    result.insert( QStringLiteral( "angle" ), number( settings.angleOffset ) );
    result.insert( QStringLiteral( "lineFlags" ), lineFlagNames( settings.lineSettings().placementFlags() ) );
    result.insert( QStringLiteral( "dist" ), number( settings.dist ) + QLatin1Char( ' ' ) + unitName( settings.distUnits ) );
    result.insert( QStringLiteral( "centroidInside" ), settings.centroidInside ? "ja" : "nein" );
    result.insert( QStringLiteral( "drawLabels" ), settings.drawLabels ? "ja" : "nein" );
    result.insert( QStringLiteral( "displayAll" ), settings.displayAll ? "ja" : "nein" );
    // With scale visibility on, the zoomed-in limit comes first, so 0 and 5000 give "0-5000".
    result.insert( QStringLiteral( "scale" ), settings.scaleVisibility
                   ? number( settings.maximumScale ) + QLatin1Char( '-' ) + number( settings.minimumScale )
                   : QStringLiteral( "aus" ) );
    result.insert( QStringLiteral( "dd" ), dataDefined( settings ) );
    return result;
  }

  QVariantMap describe( const QgsVectorLayer &layer )
  {
    QVariantMap result;
    const QgsAbstractVectorLayerLabeling *labeling = layer.labeling();
    // Without labeling the kind is "keine", and "enabled" is the only other key.
    result.insert( QStringLiteral( "kind" ), labeling ? labeling->type() : QStringLiteral( "keine" ) );
    result.insert( QStringLiteral( "enabled" ), layer.labelsEnabled() ? "ja" : "nein" );
    if ( const QgsVectorLayerSimpleLabeling *simple = dynamic_cast<const QgsVectorLayerSimpleLabeling *>( labeling ) )
    {
      addPrefixed( result, describe( simple->settings() ), QStringLiteral( "first." ) );
    }
    else if ( const QgsRuleBasedLabeling *rules = dynamic_cast<const QgsRuleBasedLabeling *>( labeling ) )
    {
      QStringList texts;
      // Only direct children of the root rule are listed, one per line.
      const QgsRuleBasedLabeling::RuleList children = rules->rootRule()->children();
      for ( const QgsRuleBasedLabeling::Rule *rule : children )
        texts << ruleText( rule );
      result.insert( QStringLiteral( "rules" ), texts.join( QLatin1Char( '\n' ) ) );
      // The first rule may have no settings of its own; then no "first." keys appear.
      if ( !children.isEmpty() && children.first()->settings() )
        addPrefixed( result, describe( *children.first()->settings() ), QStringLiteral( "first." ) );
    }
    return result;
  }

  QString differences( const QVariantMap &expected, const QVariantMap &actual )
  {
    QStringList result;
    // Only the keys of expected are checked, and keys found only in actual are ignored. Values
    // compare as strings. Expecting kind simple against rule-based gives "kind: rule-based,
    // erwartet simple".
    for ( auto it = expected.constBegin(); it != expected.constEnd(); ++it )
    {
      if ( !actual.contains( it.key() ) )
        result << QStringLiteral( "%1: fehlt, erwartet %2" ).arg( it.key(), it.value().toString() );
      else if ( actual.value( it.key() ).toString() != it.value().toString() )
        result << QStringLiteral( "%1: %2, erwartet %3" ).arg( it.key(), actual.value( it.key() ).toString(), it.value().toString() );
    }
    return result.join( QLatin1Char( '\n' ) );
  }
}
