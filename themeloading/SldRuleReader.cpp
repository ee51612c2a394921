/*
 * Reads the rules of a vector layer's FeatureTypeStyle and fills the renderer the layer already
 * has: categories for a categorized renderer, ranges for a graduated one, the symbol for a
 * single-symbol one. readFilter flattens each Filter into a key map and FilterTerms of its
 * equalities. Equalities go under FieldName/Literal, and bounds inside an And go under the L- and
 * U-prefixed keys. RuleState carries these from rule to rule. Symbols are read from the second
 * reader xml by SymbolReader, once for each symbolizer met in sld. At the end, grouped categories,
 * or any categorized layer of a gdb source, become a rule-based renderer.
 */
#include "SldRuleReader.h"

#include "ModuleState.h"
#include "SymbolReader.h"
#include "SymbologyLog.h"
#include "ThemeFormat.h"
#include "ThemeStyleReader.h"
#include "ThemeLayer.h"
#include "ThemeSource.h"
#include "UserMessage.h"

#include <QXmlStreamReader>

#include <memory>
#include <stdexcept>

#include <qgscategorizedsymbolrenderer.h>
#include <qgsexpression.h>
#include <qgsgraduatedsymbolrenderer.h>
#include <qgsmarkersymbol.h>
#include <qgsrendercontext.h>
#include <qgsrulebasedrenderer.h>
#include <qgssinglesymbolrenderer.h>
#include <qgsvectorlayer.h>

namespace
{
  namespace Sld = ThemeFormat::Sld;

  const QString KEY_FIELD = QStringLiteral( "FieldName" );
  const QString KEY_LITERAL = QStringLiteral( "Literal" );
  const QString KEY_LOWER_FIELD = QStringLiteral( "LFieldName" );
  const QString KEY_LOWER_LITERAL = QStringLiteral( "LLiteral" );
  const QString KEY_UPPER_FIELD = QStringLiteral( "UFieldName" );
  const QString KEY_UPPER_LITERAL = QStringLiteral( "ULiteral" );

  void showParseError( const QXmlStreamReader &sld )
  {
    ThemeStyleReader::showParseError( sld, QStringLiteral( "sld" ) );
  }

  //! Reads the next token; false when the reader failed (the error is reported).
  bool readToken( QXmlStreamReader &sld )
  {
    sld.readNext();
    if ( !sld.hasError() )
      return true;
    showParseError( sld );
    return false;
  }

  //! The text of the current element; a reader error on the way is reported.
  QString elementText( QXmlStreamReader &sld )
  {
    const QString text = sld.readElementText();
    if ( sld.hasError() )
      showParseError( sld );
    return text;
  }

  /**
   * The text of the next \a element; empty when the end tag of \a element or
   * of \a enclosing comes first.
   */
  QString readTextOf( QXmlStreamReader &sld, QLatin1String element, const QString &enclosing )
  {
    while ( !sld.atEnd() )
    {
      if ( !readToken( sld ) )
        continue;
      if ( sld.isStartElement() && sld.name() == element )
        return elementText( sld );
      if ( sld.isEndElement() && ( sld.name() == element || sld.name() == enclosing ) )
        return QString();
    }
    return QString();
  }

  //! Field and literal of the comparison whose start tag the reader is on, in any order.
  QPair<QString, QString> readComparison( QXmlStreamReader &sld )
  {
    const QString comparison = sld.name().toString();
    QPair<QString, QString> result;
    while ( !sld.atEnd() )
    {
      if ( !readToken( sld ) )
        continue;
      if ( sld.isStartElement() )
      {
        if ( sld.name() == Sld::PropertyName )
          result.first = elementText( sld );
        else if ( sld.name() == Sld::Literal )
          result.second = elementText( sld );
      }
      else if ( sld.isEndElement() && sld.name() == comparison )
      {
        break;
      }
    }
    return result;
  }

  // Literal "A" and then "B" with ";" give "A;B".
  void appendJoined( QMap<QString, QString> &map, const QString &key, const QString &value, const QString &separator )
  {
    if ( map.contains( key ) )
      map[key] += separator + value;
    else
      map.insert( key, value );
  }

  bool isSymbolizer( const QStringRef &name )
  {
    return name == Sld::PolygonSymbolizer || name == Sld::LineSymbolizer
           || name == Sld::PointSymbolizer;
  }

  // Anything that is neither a polygon nor a line symbolizer gives a point geometry.
  QgsWkbTypes::GeometryType geometryOfSymbolizer( const QString &symbolizer )
  {
    if ( symbolizer == Sld::PolygonSymbolizer )
      return QgsWkbTypes::PolygonGeometry;
    if ( symbolizer == Sld::LineSymbolizer )
      return QgsWkbTypes::LineGeometry;
    return QgsWkbTypes::PointGeometry;
  }

  //! What readRules keeps from one rule to the next.
  struct RuleState
  {
    QString title;
    QString classValue;
    QString classField;
    // Sticky: once any rule had grouped terms, the whole renderer is converted at the end.
    bool grouped = false;
    QMap<QString, QString> filter;
    SldRuleReader::FilterTerms terms;
    //! The grouped comparisons of each category added, in order.
    QList<SldRuleReader::FilterTerms> categoryTerms;
    // The first category added clears the renderer's existing categories, so the SLD replaces them
    // rather than extending them.
    bool firstCategory = true;
  };

  //! The class field and value of a filter just read, for a categorized renderer.
  void takeCategoryFromFilter( RuleState &state, QgsCategorizedSymbolRenderer *categorized, bool elseFilter )
  {
    // For an ElseFilter without any field the class attribute stays as before. For any other
    // filter it is set even to "" when the filter had neither FieldName nor LFieldName.
    if ( state.filter.contains( KEY_FIELD ) )
      state.classField = state.filter.value( KEY_FIELD );
    else if ( state.filter.contains( KEY_LOWER_FIELD ) || !elseFilter )
      state.classField = state.filter.value( KEY_LOWER_FIELD );
    if ( !state.classField.isEmpty() || !elseFilter )
      categorized->setClassAttribute( state.classField );

    // Literal wins over LLiteral; neither gives "". An Or of A and B gives the class value "A;B".
    if ( state.filter.contains( KEY_LITERAL ) )
      state.classValue = state.filter.value( KEY_LITERAL );
    else
      state.classValue = state.filter.value( KEY_LOWER_LITERAL );
    state.grouped = state.grouped || state.terms.isGrouped();
  }

  void addCategory( RuleState &state, QgsCategorizedSymbolRenderer *categorized, QgsSymbol *symbol,
                    const QMap<QString, QString> &classProperties )
  {
    if ( !symbol )
      return;
    if ( state.firstCategory )
    {
      categorized->deleteAllCategories();
      categorized->setSourceSymbol( symbol->clone() );
      state.firstCategory = false;
      state.categoryTerms.clear();
    }
    // A class property Andere equal to "false", in any case, adds the category switched off; a
    // missing property leaves it drawn.
    const bool render = classProperties.value( ThemeFormat::Attr::Andere ).toLower() != QLatin1String( "false" );
    categorized->addCategory( QgsRendererCategory( state.classValue, symbol, state.title, render ) );
    state.categoryTerms.append( state.terms );
  }

  // Bounds that do not parse stay 0. An And of GreaterThanOrEqual 10 and LessThanOrEqual 20 gives
  // the range 10 to 20.
  void addRange( RuleState &state, QgsGraduatedSymbolRenderer *graduated, QgsSymbol *symbol, const QString &symbolizer )
  {
    // A class whose symbol could not be read still takes its place.
    if ( !symbol )
      symbol = QgsSymbol::defaultSymbol( geometryOfSymbolizer( symbolizer ) );
    double lower = 0;
    double upper = 0;
    bool ok = false;
    const double lowerValue = ThemeFormat::parseReal( state.filter.value( KEY_LOWER_LITERAL ), &ok );
    if ( ok )
      lower = lowerValue;
    const double upperValue = ThemeFormat::parseReal( state.filter.value( KEY_UPPER_LITERAL ), &ok );
    if ( ok )
      upper = upperValue;
    if ( state.filter.contains( KEY_LOWER_FIELD ) )
      graduated->setClassAttribute( state.filter.value( KEY_LOWER_FIELD ) );
    graduated->addClass( QgsRendererRange( lower, upper, symbol, state.title ) );
  }

  void applySymbol( RuleState &state, QgsVectorLayer *vectorLayer, QgsSymbol *symbol, const QString &symbolizer,
                    const QMap<QString, QString> &classProperties )
  {
    // The renderer already on the layer decides how the symbol is used. With any other renderer
    // type nothing takes the symbol, so it is deleted; a single-symbol renderer keeps its symbol
    // when none was read.
    QgsFeatureRenderer *renderer = vectorLayer->renderer();
    if ( QgsCategorizedSymbolRenderer *categorized = dynamic_cast<QgsCategorizedSymbolRenderer *>( renderer ) )
      addCategory( state, categorized, symbol, classProperties );
    else if ( QgsGraduatedSymbolRenderer *graduated = dynamic_cast<QgsGraduatedSymbolRenderer *>( renderer ) )
      addRange( state, graduated, symbol, symbolizer );
    else if ( QgsSingleSymbolRenderer *single = dynamic_cast<QgsSingleSymbolRenderer *>( renderer ) )
    {
      if ( symbol )
        single->setSymbol( symbol );
    }
    else
      delete symbol;
  }

  // Runs once after all classes are read, so every marker symbol of every category or range gets
  // the same data-defined angle.
  void applyRotation( QgsVectorLayer *vectorLayer, const QgsProperty &rotation )
  {
    if ( !vectorLayer || !vectorLayer->renderer() )
      return;
    QgsRenderContext context;
    const QgsSymbolList symbols = vectorLayer->renderer()->symbols( context );
    for ( QgsSymbol *symbol : symbols )
    {
      if ( symbol && symbol->type() == Qgis::SymbolType::Marker )
        static_cast<QgsMarkerSymbol *>( symbol )->setDataDefinedAngle( rotation );
    }
  }

  //! Grouped categories become rules whose expressions test all their values or fields.
  void convertToRules( const RuleState &state, QgsVectorLayer *vectorLayer, QgsCategorizedSymbolRenderer *categorized )
  {
    try
    {
      std::unique_ptr<QgsRuleBasedRenderer> rules( QgsRuleBasedRenderer::convertFromRenderer( categorized, vectorLayer ) );
      if ( !rules )
        throw std::runtime_error( "no rule-based renderer" );
      const QgsRuleBasedRenderer::RuleList children = rules->rootRule()->children();
      // Rules are matched to categoryTerms by position. When the counts differ, no expression or
      // active state is changed, but the converted renderer still replaces the categorized one.
      const bool aligned = children.size() == state.categoryTerms.size();
      for ( int i = 0; i < children.size(); ++i )
      {
        QgsRuleBasedRenderer::Rule *rule = children.at( i );
        qCDebug( lcSymbology ) << rule->filterExpression();
        if ( !aligned )
          continue;
        // Only grouped categories get a new expression; the others keep the filter that the
        // conversion generated.
        if ( state.categoryTerms.at( i ).isGrouped() )
          rule->setFilterExpression( state.categoryTerms.at( i ).expression() );
        // QGIS's conversion does not keep switched-off categories off.
        rule->setActive( categorized->categories().at( i ).renderState() );
      }
      vectorLayer->setRenderer( rules.release() );
      qCDebug( lcSymbology ).noquote() << vectorLayer->renderer()->dump();
    }
    catch ( ... )
    {
      UserMessage::critical( nullptr, messageTitle(),
                             QStringLiteral( "Der gruppierte Einzelwertrenderer konnte nicht in regelbeasierten Renderer umgewandelt werden." ) );
    }
  }
}

// An Or of (KL, A) and (KL, B) gives "KL" = 'A' OR "KL" = 'B'. When both parts exist they are
// joined as (or-part) OR (and-part), and no equalities give "".
QString SldRuleReader::FilterTerms::expression() const
{
  auto joined = []( const QList<QPair<QString, QString>> &equalities, const QString &op )
  {
    QStringList parts;
    for ( const auto &equality : equalities )
      parts << QStringLiteral( "%1 = %2" ).arg( QgsExpression::quotedColumnRef( equality.first ),
                                               QgsExpression::quotedValue( equality.second ) );
    return parts.join( op );
  };
  const QString orPart = joined( orEqualities, QStringLiteral( " OR " ) );
  const QString andPart = joined( andEqualities, QStringLiteral( " AND " ) );
  if ( orPart.isEmpty() )
    return andPart;
  if ( andPart.isEmpty() )
    return orPart;
  return QStringLiteral( "(%1) OR (%2)" ).arg( orPart, andPart );
}

QString SldRuleReader::readPropertyName( QXmlStreamReader &sld )
{
  // The enclosing element is the one the reader stands on, normally the comparison.
  return readTextOf( sld, Sld::PropertyName, sld.name().toString() );
}

QString SldRuleReader::readLiteral( QXmlStreamReader &sld )
{
  return readTextOf( sld, Sld::Literal, sld.name().toString() );
}

void SldRuleReader::readFilter( QXmlStreamReader &sld, QMap<QString, QString> &map )
{
  // The equalities are collected here and then dropped; only the map reaches the caller.
  FilterTerms terms;
  readFilter( sld, map, terms );
}

void SldRuleReader::readFilter( QXmlStreamReader &sld, QMap<QString, QString> &map, FilterTerms &terms )
{
  // Also serves an ElseFilter that holds comparisons.
  const QString filterElement = sld.name().toString();
  // inAnd and inOr are never reset within one call.
  bool inAnd = false;
  bool inOr = false;
  while ( !sld.atEnd() )
  {
    if ( !readToken( sld ) )
      continue;
    if ( sld.isStartElement() )
    {
      const QStringRef name = sld.name();
      if ( name == Sld::And )
      {
        inAnd = true;
      }
      else if ( name == Sld::Or )
      {
        inOr = true;
      }
      else if ( name == Sld::PropertyIsEqualTo && !inAnd )
      {
        const QPair<QString, QString> comparison = readComparison( sld );
        // Outside an Or, the first equality fills FieldName and Literal and returns on the
        // comparison's end tag, leaving the Filter's end tag to the caller's loop.
        if ( !inOr )
        {
          map.insert( KEY_FIELD, comparison.first );
          map.insert( KEY_LITERAL, comparison.second );
          return;
        }
        if ( !map.contains( KEY_FIELD ) )
          map.insert( KEY_FIELD, comparison.first );
        appendJoined( map, KEY_LITERAL, comparison.second, QStringLiteral( ";" ) );
        terms.orEqualities.append( comparison );
      }
      else if ( inAnd && ( name == Sld::PropertyIsEqualTo || name == Sld::PropertyIsGreaterThan || name == Sld::PropertyIsGreaterThanOrEqualTo ) )
      {
        const bool equality = name == Sld::PropertyIsEqualTo;
        const QPair<QString, QString> comparison = readComparison( sld );
        // Inside an And, equal and greater comparisons append with "|": A=1 and B=2 give
        // LFieldName "A|B" and LLiteral "1|2". Only equalities enter the terms.
        appendJoined( map, KEY_LOWER_FIELD, comparison.first, QStringLiteral( "|" ) );
        appendJoined( map, KEY_LOWER_LITERAL, comparison.second, QStringLiteral( "|" ) );
        if ( equality )
          terms.andEqualities.append( comparison );
      }
      else if ( inAnd && name == Sld::PropertyIsLessThanOrEqualTo )
      {
        const QPair<QString, QString> comparison = readComparison( sld );
        // A later less-than-or-equal replaces the upper bound of an earlier one.
        map.insert( KEY_UPPER_FIELD, comparison.first );
        map.insert( KEY_UPPER_LITERAL, comparison.second );
      }
    }
    else if ( sld.isEndElement() )
    {
      const QStringRef name = sld.name();
      // Reading ends at the end tag of the Filter, of an Or, or of the element the read started
      // on.
      if ( name == Sld::Filter || name == Sld::Or || name == filterElement )
        return;
    }
  }
}

// Title, filter and terms stay in state until the next rule replaces them, so each symbolizer uses
// the latest Title and Filter read before it.
void SldRuleReader::readRules( QXmlStreamReader &sld, QXmlStreamReader &xml, ThemeLayer &layer )
{
  RuleState state;
  QgsMapLayer *mapLayer = layer.mapLayer.data();
  QgsVectorLayer *vectorLayer = qobject_cast<QgsVectorLayer *>( mapLayer );
  try
  {
    while ( !sld.atEnd() )
    {
      if ( !readToken( sld ) )
        continue;
      if ( sld.isEndElement() && sld.name() == Sld::FeatureTypeStyle )
      {
        applyRotation( vectorLayer, SymbolReader::readRotation( xml ) );
        break;
      }
      if ( !sld.isStartElement() )
        continue;

      const QStringRef name = sld.name();
      if ( name == Sld::MinScaleDenominator || name == Sld::MaxScaleDenominator )
      {
        const bool isMin = name == Sld::MinScaleDenominator;
        bool ok = false;
        const double value = ThemeFormat::parseReal( elementText( sld ), &ok );
        if ( ok && mapLayer )
        {
          // SLD's smallest denominator is QGIS's maximum (most zoomed-in) scale.
          if ( isMin )
            mapLayer->setMaximumScale( value );
          else
            mapLayer->setMinimumScale( value );
          if ( value > 0 )
            mapLayer->setScaleBasedVisibility( true );
        }
      }
      else if ( name == Sld::Title )
      {
        state.title = elementText( sld );
      }
      else if ( name == Sld::Filter || name == Sld::ElseFilter )
      {
        const bool elseFilter = name == Sld::ElseFilter;
        // Map and terms are reset for each filter, while title, classValue and grouped carry over.
        state.filter.clear();
        state.terms = FilterTerms();
        readFilter( sld, state.filter, state.terms );
        QgsCategorizedSymbolRenderer *categorized = vectorLayer ? dynamic_cast<QgsCategorizedSymbolRenderer *>( vectorLayer->renderer() ) : nullptr;
        if ( categorized )
          takeCategoryFromFilter( state, categorized, elseFilter );
        // An ElseFilter that carries comparisons keeps the class value that takeCategoryFromFilter
        // gave it.
        if ( elseFilter && !state.filter.contains( KEY_LITERAL ) && !state.filter.contains( KEY_LOWER_LITERAL ) )
          state.classValue.clear(); // the category of all other values
      }
      else if ( isSymbolizer( name ) && vectorLayer )
      {
        const QString symbolizer = name.toString();
        QMap<QString, QString> classProperties;
        QgsSymbol *symbol = SymbolReader::readClassSymbol( symbolizer, xml, &classProperties );
        applySymbol( state, vectorLayer, symbol, symbolizer, classProperties );
      }
    }

    QgsCategorizedSymbolRenderer *categorized = vectorLayer ? dynamic_cast<QgsCategorizedSymbolRenderer *>( vectorLayer->renderer() ) : nullptr;
    // A categorized layer of a gdb source is converted even when no category was grouped.
    const bool gdb = layer.source && layer.source->isGdb;
    if ( categorized && ( state.grouped || gdb ) )
      convertToRules( state, vectorLayer, categorized );
  }
  catch ( ... )
  {
    UserMessage::critical( nullptr, messageTitle(), QStringLiteral( "Es ist ein Fehler beim Lesen der sld aufgetreten." ) );
  }
}
