/*
 * Writes one layer's styling into two parallel XML documents. The theme document gets the
 * data-source definition, the display settings, the label classes and a classification with a
 * class symbol per class. The SLD document gets one Rule per class, each with its scale range,
 * filter and symbolizer. write() builds everything into a detached LayerStyle and detached Display
 * and AutoLabel elements through buildLayerStyle(), which dispatches on raster or vector layer and
 * then on renderer type; only after building has not thrown does it append them to the caller's
 * nodes. For vector layers the module-wide gSaveReferenceScale and gSaveScaleSymbols are reset and
 * then set from the renderer before any class symbol is written.
 */
#include "RendererWriter.h"

#include "LabelWriter.h"
#include "ModuleState.h"
#include "SaveState.h"
#include "SldSymbolizerWriter.h"
#include "SymbolWriter.h"
#include "ThemeFormat.h"
#include "ThemeLayer.h"
#include "ThemeSource.h"
#include "ThemeSymbolCodes.h"
#include "ThemeXml.h"
#include "UserMessage.h"

#include <QDebug>
#include <QLocale>

#include <qgisinterface.h>
#include <qgscategorizedsymbolrenderer.h>
#include <qgsclassificationmethod.h>
#include <qgscolorrampshader.h>
#include <qgsfillsymbol.h>
#include <qgsgraduatedsymbolrenderer.h>
#include <qgslinesymbol.h>
#include <qgsmapcanvas.h>
#include <qgsmarkersymbol.h>
#include <qgsmultibandcolorrenderer.h>
#include <qgspalettedrasterrenderer.h>
#include <qgsrasterdataprovider.h>
#include <qgsrasterlayer.h>
#include <qgsrasterrenderer.h>
#include <qgsrastershader.h>
#include <qgsrastertransparency.h>
#include <qgsrendercontext.h>
#include <qgsrulebasedlabeling.h>
#include <qgsrulebasedrenderer.h>
#include <qgssinglebandpseudocolorrenderer.h>
#include <qgssinglesymbolrenderer.h>
#include <qgsvectorlayer.h>
#include <qgsvectorlayerlabeling.h>

#include <cmath>
#include <optional>

using namespace ThemeFormat;

namespace
{
  namespace RendererType = ThemeSymbolCodes::RendererType;

  // Shown in a critical message by write() when building a layer's style throws; the caller's
  // nodes then receive nothing beyond the Definition.
  const QString SAVE_ERROR = QStringLiteral( "Fehler beim Speichern der Themendefinition." );
  //! The property a raster classification's filters compare, as the colour map names its lookup.
  const QString RASTER_PROPERTY = Sld::LookupValueRasterdata;

  //! A range bound that reads back as the same number.
  QString formatBound( double value )
  {
    // FloatingPointShortest gives the fewest digits that parse back to the same double, so 0.1 is
    // written as 0.1 and 12.5 as 12.5, and a bound read back compares equal to the range value.
    return QString::number( value, 'g', QLocale::FloatingPointShortest );
  }

  QDomElement textElement( QDomDocument &doc, const QString &tag, const QString &text )
  {
    // Converts the node returned by ThemeXml::createTextElement to an element so that it can be
    // appended and given children; used for both the theme and the SLD document.
    return ThemeXml::createTextElement( doc, tag, text ).toElement();
  }

  //! The layer's scale range as the SLD rules carry it (most zoomed-in first).
  struct ScaleRange
  {
    // "0" for both denominators stands for no scale limit; it stays when the layer has no
    // scale-based visibility.
    QString minDenominator = QStringLiteral( "0" );
    QString maxDenominator = QStringLiteral( "0" );
  };

  ScaleRange scaleRangeOf( const QgsMapLayer *mapLayer )
  {
    ScaleRange range;
    if ( mapLayer->hasScaleBasedVisibility() )
    {
      // QGIS's maximum scale is the most zoomed-in limit, so it becomes the minimum denominator:
      // visible from 1:1000 (maximum) to 1:50000 (minimum) gives MinScaleDenominator
      // formatScale(1000) and MaxScaleDenominator formatScale(50000).
      range.minDenominator = formatScale( mapLayer->maximumScale() );
      range.maxDenominator = formatScale( mapLayer->minimumScale() );
    }
    return range;
  }

  //! A Rule with its empty Name, the class's Title and the scale range.
  QDomElement newRule( QDomDocument &doc, const ScaleRange &range, const QString &title )
  {
    // Children are appended in the order Name, Title, MinScaleDenominator, MaxScaleDenominator;
    // callers add the filter and symbolizer after them.
    QDomElement rule = doc.createElement( Sld::Rule );
    rule.appendChild( textElement( doc, Sld::Name, QString() ) );
    // Also an empty title: the readers keep the previous rule's title where a rule has none.
    rule.appendChild( textElement( doc, Sld::Title, title ) );
    rule.appendChild( textElement( doc, Sld::MinScaleDenominator, range.minDenominator ) );
    rule.appendChild( textElement( doc, Sld::MaxScaleDenominator, range.maxDenominator ) );
    return rule;
  }

  //! A Rule with its empty Name and the scale range, without Title.
  QDomElement newUntitledRule( QDomDocument &doc, const ScaleRange &range )
  {
    // Same as newRule() without Title; the raster writers append their Title after the
    // denominators, so there it comes last among these children.
    QDomElement rule = doc.createElement( Sld::Rule );
    rule.appendChild( textElement( doc, Sld::Name, QString() ) );
    rule.appendChild( textElement( doc, Sld::MinScaleDenominator, range.minDenominator ) );
    rule.appendChild( textElement( doc, Sld::MaxScaleDenominator, range.maxDenominator ) );
    return rule;
  }

  QDomElement comparison( QDomDocument &doc, const QString &tag, const QString &field, const QString &literal )
  {
    // A comparison whose PropertyName is the field and whose Literal is the given text; numbers
    // arrive here already formatted as text.
    QDomElement element = doc.createElement( tag );
    element.appendChild( textElement( doc, Sld::OgcPropertyName, field ) );
    element.appendChild( textElement( doc, Sld::OgcLiteral, literal ) );
    return element;
  }

  QDomElement rangeFilter( QDomDocument &doc, const QString &field, double lower, double upper )
  {
    // Both comparisons are inclusive, so with ranges 0–10 and 10–20 a value of exactly 10 matches
    // both rules; bounds pass through formatBound so they read back unchanged.
    QDomElement filter = doc.createElement( Sld::OgcFilter );
    QDomElement both = doc.createElement( Sld::OgcAnd );
    both.appendChild( comparison( doc, Sld::OgcPropertyIsGreaterThanOrEqualTo, field, formatBound( lower ) ) );
    both.appendChild( comparison( doc, Sld::OgcPropertyIsLessThanOrEqualTo, field, formatBound( upper ) ) );
    filter.appendChild( both );
    return filter;
  }

  bool isEmptyValue( const QVariant &value )
  {
    // A null variant and one whose string form is empty both count as the category of all other
    // values.
    return value.isNull() || value.toString().isEmpty();
  }

  /**
   * The filter of a category: an ElseFilter for the category of all other
   * values (an empty value), an Or of equalities for merged values.
   */
  QDomElement categoryFilter( QDomDocument &doc, const QString &field, const QgsRendererCategory &category )
  {
    const QVariant value = category.value();
    // Merged categories hold their values as a variant list; each value becomes one equality under
    // an Or, so ["A","B"] gives Or(=A, =B).
    if ( value.type() == QVariant::List )
    {
      const QVariantList values = value.toList();
      QDomElement filter = doc.createElement( Sld::OgcFilter );
      QDomElement any = doc.createElement( Sld::OgcOr );
      for ( const QVariant &each : values )
        any.appendChild( comparison( doc, Sld::OgcPropertyIsEqualTo, field, each.toString() ) );
      // For a one-element list the lone comparison is moved out of the Or (appendChild re-parents
      // it) and the Or itself is dropped.
      filter.appendChild( values.size() == 1 ? any.firstChildElement() : any );
      return filter;
    }
    // A single value: an empty one gives an ElseFilter that still carries an equality with an
    // empty literal; the value 5 gives a Filter with PropertyIsEqualTo(field, "5").
    QDomElement filter = doc.createElement( isEmptyValue( value ) ? QString( Sld::ElseFilter ) : QString( Sld::OgcFilter ) );
    filter.appendChild( comparison( doc, Sld::OgcPropertyIsEqualTo, field, value.toString() ) );
    return filter;
  }

  //! What one layer's styling appends, built apart so that a failure appends nothing.
  struct LayerStyle
  {
    // The theme's Classification element, kept detached until write() appends it.
    QDomElement classification;
    // SLD Rules in class order, appended to the FeatureTypeStyle by write() only after building
    // succeeded.
    QList<QDomElement> rules;
  };

  //! Symbolizer and class symbol of one class, by the layer's geometry.
  class ClassWriter
  {
    public:
      // Copies of a QDomDocument share one document, so the copies held here build into the
      // caller's documents.
      ClassWriter( QDomDocument themeDoc, QDomDocument sldDoc, QgsWkbTypes::GeometryType geometry )
        : mThemeDoc( themeDoc ), mSldDoc( sldDoc ), mGeometry( geometry )
      {}

      bool writesSymbols() const
      {
        // Only point, line and polygon layers get symbols; a layer of any other geometry still
        // gets its rules, but without symbolizers.
        return mGeometry == QgsWkbTypes::PointGeometry || mGeometry == QgsWkbTypes::LineGeometry || mGeometry == QgsWkbTypes::PolygonGeometry;
      }

      QDomElement symbolizer( const QgsSymbol *symbol ) const
      {
        switch ( mGeometry )
        {
          case QgsWkbTypes::PointGeometry:
            // Each branch casts to the symbol class matching the layer's geometry before handing
            // the symbol to the SLD writer.
            return SldSymbolizerWriter::WriteSLD_Point( mSldDoc, dynamic_cast<const QgsMarkerSymbol *>( symbol ) );
          case QgsWkbTypes::LineGeometry:
            return SldSymbolizerWriter::WriteSLD_Line( mSldDoc, dynamic_cast<const QgsLineSymbol *>( symbol ) );
          case QgsWkbTypes::PolygonGeometry:
            return SldSymbolizerWriter::WriteSLD_Polygon( mSldDoc, dynamic_cast<const QgsFillSymbol *>( symbol ) );
          default:
            return QDomElement();
        }
      }

      QDomElement classSymbol( const QString &name, const QgsSymbol *symbol ) const
      {
        switch ( mGeometry )
        {
          case QgsWkbTypes::PointGeometry:
            // The class symbol goes into the theme document under the ClassSymbol tag with the
            // class name, which is empty for a single-symbol layer.
            return SymbolWriter::WriteXML_Point( mThemeDoc, Tag::ClassSymbol, name, dynamic_cast<const QgsMarkerSymbol *>( symbol ) );
          case QgsWkbTypes::LineGeometry:
            return SymbolWriter::WriteXML_Line( mThemeDoc, Tag::ClassSymbol, name, dynamic_cast<const QgsLineSymbol *>( symbol ) );
          case QgsWkbTypes::PolygonGeometry:
            return SymbolWriter::WriteXML_Polygon( mThemeDoc, Tag::ClassSymbol, name, dynamic_cast<const QgsFillSymbol *>( symbol ) );
          default:
            return QDomElement();
        }
      }

      //! Appends the symbolizer to \a rule and the class symbol to \a style's classification.
      void writeClass( LayerStyle &style, QDomElement &rule, const QString &name, const QgsSymbol *symbol, bool switchedOff = false ) const
      {
        // The rule is appended even when no symbols are written, so the SLD keeps one rule per
        // class; the classification then gets no class symbol for it.
        if ( writesSymbols() )
        {
          rule.appendChild( symbolizer( symbol ) );
          QDomElement element = classSymbol( name, symbol );
          // A category switched off in the legend is marked by setting Andere to false on its
          // class symbol.
          if ( switchedOff )
            ThemeXml::setAttribute( mThemeDoc, element, Attr::Andere, Value::BoolFalse );
          style.classification.appendChild( element );
        }
        style.rules.append( rule );
      }

    private:
      QDomDocument mThemeDoc;
      QDomDocument mSldDoc;
      QgsWkbTypes::GeometryType mGeometry;
  };

  double canvasScale()
  {
    // Zero when there is no interface or canvas, or when the canvas scale is NaN or infinite, so
    // callers see 0 as no scale.
    const QgsMapCanvas *canvas = gSaveInterface ? gSaveInterface->mapCanvas() : nullptr;
    const double scale = canvas ? canvas->scale() : 0.0;
    return std::isfinite( scale ) ? scale : 0.0;
  }

  /**
   * The symbol whose units and map-unit scale stand for the whole renderer:
   * its own symbol or source symbol, else its first class's symbol.
   */
  const QgsSymbol *representativeSymbol( const QgsFeatureRenderer *renderer )
  {
    // Checked in the order single, categorized, graduated, rule-based; any other renderer, or an
    // empty categorized or graduated renderer without a source symbol, gives null.
    if ( const QgsSingleSymbolRenderer *single = dynamic_cast<const QgsSingleSymbolRenderer *>( renderer ) )
      return single->symbol();
    if ( const QgsCategorizedSymbolRenderer *categorized = dynamic_cast<const QgsCategorizedSymbolRenderer *>( renderer ) )
    {
      if ( categorized->sourceSymbol() )
        return categorized->sourceSymbol();
      return categorized->categories().isEmpty() ? nullptr : categorized->categories().first().symbol();
    }
    if ( const QgsGraduatedSymbolRenderer *graduated = dynamic_cast<const QgsGraduatedSymbolRenderer *>( renderer ) )
    {
      if ( graduated->sourceSymbol() )
        return graduated->sourceSymbol();
      return graduated->ranges().isEmpty() ? nullptr : graduated->ranges().first().symbol();
    }
    if ( const QgsRuleBasedRenderer *rules = dynamic_cast<const QgsRuleBasedRenderer *>( renderer ) )
      return const_cast<QgsRuleBasedRenderer *>( rules )->rootRule()->symbol();
    return nullptr;
  }

  /**
   * Sets the reference scale and the scaled flag of the layer being written.
   * A renderer with a reference scale gives its sizes at that scale. Else
   * symbols in map units are given at the minimum scale of their map-unit
   * scale (a scale denominator), or at the canvas scale: drawn at that
   * reference scale they keep the size they have on the ground.
   */
  void setReferenceScale( const QgsFeatureRenderer *renderer, const QgsSymbol *symbol )
  {
    // A renderer-wide reference scale wins outright and flags symbols as scaled whatever their
    // units.
    if ( isReferenceScaled( renderer->referenceScale() ) )
    {
      gSaveReferenceScale = renderer->referenceScale();
      gSaveScaleSymbols = true;
      return;
    }
    double reference = 0.0;
    // A map-unit scale beyond any map scale counts as none.
    if ( symbol && symbol->mapUnitScale().minScale > 0 && isReadableReferenceScale( symbol->mapUnitScale().minScale ) )
      reference = symbol->mapUnitScale().minScale;
    // No usable map-unit minimum (zero, negative or under 1) falls back to the canvas scale: a
    // map-unit minimum of 5000 is kept, while one of 0 with the canvas at 1:25000 gives 25000.
    if ( std::abs( reference ) < 1.0 )
      reference = canvasScale();
    gSaveReferenceScale = reference;
    // Scaled only for a map-unit symbol with a usable reference; a millimetre symbol gets false,
    // though its reference, e.g. 25000, is still stored and later written to Display.
    gSaveScaleSymbols = symbol && ThemeXml::isMapUnit( symbol->outputUnit() ) && isReferenceScaled( reference );
  }

  void writeSingle( LayerStyle &style, QDomDocument &themeDoc, QDomDocument &sldDoc, const ClassWriter &classes,
                    const QgsSingleSymbolRenderer *renderer, const ScaleRange &range )
  {
    // The LegendType is the first child of the classification; the single class has an empty name
    // and its rule has no Title.
    style.classification.appendChild( textElement( themeDoc, Tag::LegendType, ThemeSymbolCodes::encodeLegendType( renderer->type() ) ) );
    QDomElement rule = newUntitledRule( sldDoc, range );
    classes.writeClass( style, rule, QString(), renderer->symbol() );
  }

  void writeCategorized( LayerStyle &style, QDomDocument &themeDoc, QDomDocument &sldDoc, const ClassWriter &classes,
                         const QgsCategorizedSymbolRenderer *renderer, const ScaleRange &range )
  {
    style.classification.appendChild( textElement( themeDoc, Tag::LegendType, ThemeSymbolCodes::encodeLegendType( renderer->type() ) ) );
    const QgsCategoryList categories = renderer->categories();
    // One titled rule and, for point, line and polygon layers, one class symbol per category in
    // the renderer's order, so the nth SLD rule and the nth ClassSymbol describe the same class.
    for ( const QgsRendererCategory &category : categories )
    {
      QDomElement rule = newRule( sldDoc, range, category.label() );
      rule.appendChild( categoryFilter( sldDoc, renderer->classAttribute(), category ) );
      // renderState false means the category is unchecked in the legend; it is still written,
      // flagged as switched off.
      classes.writeClass( style, rule, category.label(), category.symbol(), !category.renderState() );
    }
  }

  void writeGraduated( LayerStyle &style, QDomDocument &themeDoc, QDomDocument &sldDoc, const ClassWriter &classes,
                       const QgsGraduatedSymbolRenderer *renderer, const ScaleRange &scaleRange )
  {
    style.classification.appendChild( textElement( themeDoc, Tag::LegendType, ThemeSymbolCodes::encodeLegendType( renderer->type() ) ) );
    const QgsClassificationMethod *method = renderer->classificationMethod();
    // ClassType comes from the classification method's id, or an empty id when the renderer has no
    // method; CountClasses, the number of ranges, is written before the classes themselves.
    style.classification.appendChild( textElement( themeDoc, Tag::ClassType, ThemeSymbolCodes::encodeClassType( method ? method->id() : QString() ) ) );
    const QgsRangeList ranges = renderer->ranges();
    style.classification.appendChild( textElement( themeDoc, Tag::CountClasses, QString::number( ranges.size() ) ) );
    for ( const QgsRendererRange &range : ranges )
    {
      QDomElement rule = newRule( sldDoc, scaleRange, range.label() );
      // Each range's filter uses its lower and upper value, both inclusive (see rangeFilter).
      rule.appendChild( rangeFilter( sldDoc, renderer->classAttribute(), range.lowerValue(), range.upperValue() ) );
      classes.writeClass( style, rule, range.label(), range.symbol() );
    }
  }

  /**
   * A Rotation after the class symbols, where the readers bind it to every
   * marker symbol: only when each marker symbol turns with the same plain
   * field. An angle of another expression has no form in the vocabulary.
   */
  void writeRotation( LayerStyle &style, QDomDocument &themeDoc, const QgsFeatureRenderer *renderer )
  {
    QgsRenderContext context;
    // symbols() takes a render context and is not const, hence the cast; a default context is
    // enough to list the symbols.
    const QgsSymbolList symbols = const_cast<QgsFeatureRenderer *>( renderer )->symbols( context );
    std::optional<ThemeSymbolCodes::FieldRotation> rotation;
    for ( const QgsSymbol *symbol : symbols )
    {
      const QgsMarkerSymbol *marker = dynamic_cast<const QgsMarkerSymbol *>( symbol );
      if ( !marker )
        continue;
      const std::optional<ThemeSymbolCodes::FieldRotation> own = ThemeSymbolCodes::encodeRotation( marker->dataDefinedAngle() );
      // A marker without a field rotation, or with a field or type differing from the earlier
      // markers, ends the function without any Rotation; two markers both turned by field angle
      // give one Rotation for angle, a third turned by heading gives none.
      if ( !own || ( rotation && ( own->field != rotation->field || own->type != rotation->type ) ) )
        return;
      rotation = own;
    }
    // A renderer without any marker symbol also gets no Rotation.
    if ( !rotation )
      return;
    QDomElement element = themeDoc.createElement( ThemeSymbolCodes::Tag::Rotation );
    ThemeXml::setAttribute( themeDoc, element, ThemeSymbolCodes::Attr::RotationField, rotation->field );
    ThemeXml::setAttribute( themeDoc, element, ThemeSymbolCodes::Attr::RotationType, rotation->type );
    style.classification.appendChild( element );
  }

  //! The classes of a rule-based renderer have no form in the theme vocabulary; they are only logged.
  void logRules( const QgsRuleBasedRenderer *renderer )
  {
    // Only the root's direct children are visited; each filter is logged, and the loop stops after
    // the first one containing AND or OR (in any case, with blanks around it). Nothing is written
    // to either document.
    const QgsRuleBasedRenderer::RuleList children = const_cast<QgsRuleBasedRenderer *>( renderer )->rootRule()->children();
    for ( const QgsRuleBasedRenderer::Rule *rule : children )
    {
      const QString filter = rule->filterExpression();
      qDebug() << filter;
      if ( filter.contains( QLatin1String( " AND " ), Qt::CaseInsensitive ) || filter.contains( QLatin1String( " OR " ), Qt::CaseInsensitive ) )
        break;
    }
  }

  // Rasters

  QDomElement channel( QDomDocument &doc, const QString &tag, int band )
  {
    QDomElement element = doc.createElement( tag );
    // The SourceChannelName is the band number as text, so band 3 gives "3".
    element.appendChild( textElement( doc, Sld::SourceChannelName, QString::number( band ) ) );
    return element;
  }

  QDomElement channelSelection( QDomDocument &doc, const QgsMultiBandColorRenderer *renderer )
  {
    // Unset colour bands are left out, so a renderer with only red and green set gives a selection
    // of two channels.
    QDomElement selection = doc.createElement( Sld::ChannelSelection );
    // Bands count from 1; an unset band is -1.
    if ( renderer->redBand() > 0 )
      selection.appendChild( channel( doc, Sld::RedChannel, renderer->redBand() ) );
    if ( renderer->greenBand() > 0 )
      selection.appendChild( channel( doc, Sld::GreenChannel, renderer->greenBand() ) );
    if ( renderer->blueBand() > 0 )
      selection.appendChild( channel( doc, Sld::BlueChannel, renderer->blueBand() ) );
    return selection;
  }

  bool isTransparentValue( const QgsRasterRenderer *renderer, double value )
  {
    // No transparency object means no value is transparent.
    const QgsRasterTransparency *transparency = renderer->rasterTransparency();
    if ( !transparency )
      return false;
    const QList<QgsRasterTransparency::TransparentSingleValuePixel> ranges = transparency->transparentSingleValuePixelList();
    for ( const QgsRasterTransparency::TransparentSingleValuePixel &range : ranges )
    {
      // Both ends are inclusive: a pixel range from 0 to 0 makes exactly the value 0 transparent.
      if ( range.min <= value && value <= range.max )
        return true;
    }
    return false;
  }

  //! The palette's classes, less the no-data value of its band and the transparent values.
  QDomElement colorMap( QDomDocument &doc, const QgsRasterLayer *raster, const QgsPalettedRasterRenderer *renderer )
  {
    QDomElement map = doc.createElement( Sld::ColorMap );
    QDomElement categorize = doc.createElement( Sld::Categorize );
    categorize.appendChild( textElement( doc, Sld::LookupValue, Sld::LookupValueRasterdata ) );
    const int band = renderer->band();
    QgsRasterDataProvider *provider = const_cast<QgsRasterLayer *>( raster )->dataProvider();
    // The no-data value is skipped only when the source has one and the layer uses it; otherwise
    // noData is never compared.
    const bool hasNoData = provider && provider->sourceHasNoDataValue( band ) && provider->useSourceNoDataValue( band );
    const double noData = hasNoData ? provider->sourceNoDataValue( band ) : 0.0;
    const QgsPalettedRasterRenderer::ClassData classes = renderer->classes();
    for ( const QgsPalettedRasterRenderer::Class &paletteClass : classes )
    {
      // qgsDoubleNear compares with a small tolerance, so a class value of 255.0 matches a no-data
      // value of 255.
      if ( hasNoData && qgsDoubleNear( paletteClass.value, noData ) )
        continue;
      if ( isTransparentValue( renderer, paletteClass.value ) )
        continue;
      // Each kept class gives a Value (its colour) followed by its Threshold (the class value in
      // shortest form); classes 1 red and 2 green with no-data 2 give just red's Value and the
      // Threshold 1.
      categorize.appendChild( textElement( doc, Sld::Value, colorToSldHex( paletteClass.color ) ) );
      categorize.appendChild( textElement( doc, Sld::Threshold, QString::number( paletteClass.value, 'g', QLocale::FloatingPointShortest ) ) );
    }
    map.appendChild( categorize );
    return map;
  }

  /**
   * A pseudo-colour renderer as a raster classification: one rule per colour
   * class with its label as Title, its value as lower bound of the filter
   * and its colour (alpha as Opacity) in the symbolizer.
   */
  void writeRasterClassification( LayerStyle &style, QDomDocument &doc, const QgsSingleBandPseudoColorRenderer *renderer, const ScaleRange &range )
  {
    const QgsRasterShader *shader = renderer->shader();
    // Only a colour-ramp shader has colour classes; any other shader function, or no shader,
    // writes no rules.
    const QgsColorRampShader *ramp = shader ? dynamic_cast<const QgsColorRampShader *>( shader->rasterShaderFunction() ) : nullptr;
    if ( !ramp )
      return;
    const QList<QgsColorRampShader::ColorRampItem> items = ramp->colorRampItemList();
    for ( int i = 0; i < items.size(); ++i )
    {
      const QgsColorRampShader::ColorRampItem &item = items.at( i );
      QDomElement rule = newUntitledRule( doc, range );
      rule.appendChild( textElement( doc, Sld::Title, item.label ) );
      // A class runs from its own value to the next item's value, and the last has both bounds at
      // its own value: items 0, 10 and 20 give the ranges 0–10, 10–20 and 20–20.
      const double upper = i + 1 < items.size() ? items.at( i + 1 ).value : item.value;
      rule.appendChild( rangeFilter( doc, RASTER_PROPERTY, item.value, upper ) );
      QDomElement symbolizer = doc.createElement( Sld::RasterSymbolizer );
      symbolizer.appendChild( textElement( doc, Sld::Value, colorToSldHex( item.color ) ) );
      // Opacity is the colour's alpha as an integer from 0 to 255, not a fraction.
      symbolizer.appendChild( textElement( doc, Sld::Opacity, QString::number( item.color.alpha() ) ) );
      rule.appendChild( symbolizer );
      style.rules.append( rule );
    }
  }

  void writeRaster( LayerStyle &style, QDomDocument &sldDoc, const QgsRasterLayer *raster, const ScaleRange &range )
  {
    const QgsRasterRenderer *renderer = raster->renderer();
    if ( !renderer )
      return;
    qDebug() << renderer->type();
    // A pseudo-colour renderer writes one rule per colour class and returns; other renderers write
    // at most one rule.
    if ( const QgsSingleBandPseudoColorRenderer *pseudo = dynamic_cast<const QgsSingleBandPseudoColorRenderer *>( renderer ) )
    {
      writeRasterClassification( style, sldDoc, pseudo, range );
      return;
    }
    QDomElement content;
    if ( const QgsMultiBandColorRenderer *multi = dynamic_cast<const QgsMultiBandColorRenderer *>( renderer ) )
      content = channelSelection( sldDoc, multi );
    else if ( const QgsPalettedRasterRenderer *paletted = dynamic_cast<const QgsPalettedRasterRenderer *>( renderer ) )
      content = colorMap( sldDoc, raster, paletted );
    // Renderer types other than multi-band colour and paletted give no content and so no rule.
    if ( content.isNull() )
      return;
    QDomElement rule = newUntitledRule( sldDoc, range );
    rule.appendChild( textElement( sldDoc, Sld::Title, QString() ) );
    // The symbolizer is made as an empty text element and then receives the channel selection or
    // colour map.
    QDomElement symbolizer = textElement( sldDoc, Sld::RasterSymbolizer, QString() );
    symbolizer.appendChild( content );
    rule.appendChild( symbolizer );
    style.rules.append( rule );
  }

  // Labels

  void appendLabelClass( QDomDocument &doc, QDomElement &autoLabel, const QgsPalLayerSettings &settings, bool labelsEnabled,
                         const QString &semanticType, bool withPlacement )
  {
    // Appends to the last AutoLabelClass already in autoLabel, so newLabelClass() must be appended
    // before each call.
    QDomElement labelClass = autoLabel.lastChildElement( Tag::AutoLabelClass );
    labelClass.appendChild( LabelWriter::WriteXML_LabelText( doc, settings, labelsEnabled ) );
    labelClass.appendChild( LabelWriter::WriteXML_TextSymbol( doc, settings ) );
    if ( withPlacement )
    {
      // Placement may come as several elements; each is appended after the label text and the text
      // symbol.
      const QList<QDomElement> placement = LabelWriter::WriteXML_Placement( doc, settings, semanticType );
      for ( const QDomElement &element : placement )
        labelClass.appendChild( element );
    }
  }

  QDomElement newLabelClass( QDomDocument &doc, const QString &name, const QString &whereClause, bool display,
                             const QString &minScale, const QString &maxScale )
  {
    QDomElement labelClass = doc.createElement( Tag::AutoLabelClass );
    // Name, where clause, display flag and scale limits are stored as attributes, not child
    // elements.
    ThemeXml::setAttribute( doc, labelClass, Attr::Name, name );
    ThemeXml::setAttribute( doc, labelClass, Attr::WhereClause, whereClause );
    ThemeXml::setAttribute( doc, labelClass, Attr::Display, formatBool( display ) );
    ThemeXml::setAttribute( doc, labelClass, Attr::MinScale, minScale );
    ThemeXml::setAttribute( doc, labelClass, Attr::MaxScale, maxScale );
    return labelClass;
  }

  /**
   * The WhereClause of a label rule. A rule for all features says so: the
   * readers take a class without where clause as simple labeling and stop.
   */
  QString whereClauseOf( const QgsRuleBasedLabeling::Rule *rule )
  {
    const QString filter = rule->filterExpression().trimmed();
    // A blank filter gives TRUE; a non-blank one is returned untrimmed, as the rule holds it.
    return filter.isEmpty() ? QStringLiteral( "TRUE" ) : rule->filterExpression();
  }

  void writeLabels( QDomDocument &doc, QDomElement &autoLabel, const QgsVectorLayer *layer, const QString &semanticType )
  {
    const QgsAbstractVectorLayerLabeling *labeling = layer->labeling();
    const bool enabled = layer->labelsEnabled();
    const QString kind = labeling ? labeling->type() : QString();
    const bool known = kind == QLatin1String( "rule-based" ) || kind == QLatin1String( "simple" );
    // DisplayLabels is true only when labels are on and the labeling is rule-based or simple; any
    // other labeling writes only this attribute and no classes.
    ThemeXml::setAttribute( doc, autoLabel, Attr::DisplayLabels, formatBool( enabled && known ) );
    if ( kind == QLatin1String( "rule-based" ) )
    {
      const QgsRuleBasedLabeling *rules = static_cast<const QgsRuleBasedLabeling *>( labeling );
      QgsRuleBasedLabeling::Rule *root = const_cast<QgsRuleBasedLabeling *>( rules )->rootRule();
      qDebug() << QStringLiteral( "Root Rule [%1] " ).arg( root->ruleKey() );
      const QgsRuleBasedLabeling::RuleList children = root->children();
      // One label class per direct child of the root rule; nested rules are not visited. The class
      // takes its scale limits from the rule and its display flag from whether the rule is active.
      for ( const QgsRuleBasedLabeling::Rule *rule : children )
      {
        autoLabel.appendChild( newLabelClass( doc, rule->description(), whereClauseOf( rule ), rule->active(),
                                              formatScale( rule->minimumScale() ), formatScale( rule->maximumScale() ) ) );
        qDebug() << QStringLiteral( "Rule [%1]" ).arg( rule->ruleKey() );
        // A rule without settings of its own labels with the defaults.
        const QgsPalLayerSettings settings = rule->settings() ? *rule->settings() : QgsPalLayerSettings();
        appendLabelClass( doc, autoLabel, settings, enabled, semanticType, true );
      }
    }
    else if ( kind == QLatin1String( "simple" ) )
    {
      // Simple labeling becomes one standard class without a where clause and without scale limits
      // ("0" and "0").
      autoLabel.appendChild( newLabelClass( doc, Value::StandardLabelClass, QString(), true, QStringLiteral( "0" ), QStringLiteral( "0" ) ) );
      // The readers take the placement of the one class too.
      appendLabelClass( doc, autoLabel, labeling->settings(), enabled, semanticType, true );
    }
  }

  double layerOpacity( const QgsMapLayer *mapLayer )
  {
    // A raster layer's opacity lives on its renderer; without a renderer it counts as fully
    // opaque.
    if ( const QgsRasterLayer *raster = qobject_cast<const QgsRasterLayer *>( mapLayer ) )
      return raster->renderer() ? raster->renderer()->opacity() : 1.0;
    return mapLayer->opacity();
  }

  /**
   * Builds the layer's classes and rules into \a style and its display and
   * labels into \a display and \a autoLabel. Throws on a failure.
   */
  void buildLayerStyle( QDomDocument &themeDoc, QDomDocument &sldDoc, const ThemeLayer &layer, LayerStyle &style,
                        QDomElement &display, QDomElement &autoLabel )
  {
    const QgsMapLayer *mapLayer = layer.mapLayer.data();
    const ScaleRange range = scaleRangeOf( mapLayer );
    double reference = 0.0;
    // These defaults hold for rasters and for vector renderers of other types: no reference scale,
    // and symbols flagged as scaled.
    bool scaled = true;

    if ( const QgsRasterLayer *raster = qobject_cast<const QgsRasterLayer *>( mapLayer ) )
    {
      writeRaster( style, sldDoc, raster, range );
    }
    else if ( const QgsVectorLayer *vector = qobject_cast<const QgsVectorLayer *>( mapLayer ) )
    {
      // Nothing of the previous layer carries over.
      gSaveReferenceScale = 0.0;
      gSaveScaleSymbols = false;
      const QgsFeatureRenderer *renderer = vector->renderer();
      const QString type = renderer ? renderer->type() : QString();
      // The class writer fixes the layer's geometry for all its classes.
      const ClassWriter classes( themeDoc, sldDoc, vector->geometryType() );
      if ( type == RendererType::SingleSymbol || type == RendererType::Categorized || type == RendererType::Graduated
           || type == RendererType::RuleBased )
      {
        // The reference scale is settled before any class symbol is written; the results are kept
        // locally for the Display attributes.
        setReferenceScale( renderer, representativeSymbol( renderer ) );
        reference = gSaveReferenceScale;
        scaled = gSaveScaleSymbols;
      }
      if ( type == RendererType::SingleSymbol )
        writeSingle( style, themeDoc, sldDoc, classes, static_cast<const QgsSingleSymbolRenderer *>( renderer ), range );
      else if ( type == RendererType::Categorized )
        writeCategorized( style, themeDoc, sldDoc, classes, static_cast<const QgsCategorizedSymbolRenderer *>( renderer ), range );
      else if ( type == RendererType::Graduated )
        writeGraduated( style, themeDoc, sldDoc, classes, static_cast<const QgsGraduatedSymbolRenderer *>( renderer ), range );
      else if ( type == RendererType::RuleBased )
        logRules( static_cast<const QgsRuleBasedRenderer *>( renderer ) );
      // A Rotation is only considered once at least one class symbol was written, which rules out
      // rule-based renderers and layers without point, line or polygon geometry.
      if ( !style.classification.lastChildElement( Tag::ClassSymbol ).isNull() )
        writeRotation( style, themeDoc, renderer );
      writeLabels( themeDoc, autoLabel, vector, layer.semanticType );
    }

    // Transparency is the opacity's complement as a whole percentage: opacity 0.75 gives
    // formatWhole(25).
    display.appendChild( ThemeXml::createTextElement( themeDoc, Tag::Transparency, formatWhole( ( 1.0 - layerOpacity( mapLayer ) ) * 100.0 ) ) );
    // Symbols not in map units are written unscaled, so that they are read back in paper units.
    ThemeXml::setAttribute( themeDoc, display, Attr::ScaleSymbols, formatBool( scaled ) );
    // A scale the readers would refuse is written as none.
    ThemeXml::setAttribute( themeDoc, display, Attr::ReferenceScale, formatWhole( isReadableReferenceScale( reference ) ? reference : 0.0 ) );
  }
}

void RendererWriter::write( QDomDocument themeDoc, QDomDocument sldDoc, ThemeLayer *layer, QDomNode &arcGis,
                            QDomNode &featureTypeStyle )
{
  // Nothing is written for a missing layer or for a layer whose map layer is gone.
  if ( !layer || !layer->mapLayer )
    return;

  // The Definition comes first and is written even when building the style fails later; a layer
  // without a source gets an empty one.
  const QString definition = layer->source ? layer->source->definition : QString();
  arcGis.appendChild( ThemeXml::createTextElement( themeDoc, Tag::Definition, definition ) );

  LayerStyle style;
  // Classification, Display and AutoLabel are created detached, so a throw inside buildLayerStyle
  // leaves the caller's nodes without them.
  style.classification = themeDoc.createElement( Tag::Classification );
  QDomElement display = themeDoc.createElement( Tag::Display );
  QDomElement autoLabel = themeDoc.createElement( Tag::AutoLabel );
  try
  {
    buildLayerStyle( themeDoc, sldDoc, *layer, style, display, autoLabel );
  }
  catch ( ... )
  {
    // Neither classes nor rules: the two files stay in step.
    UserMessage::critical( nullptr, messageTitle(), SAVE_ERROR );
    return;
  }

  // Rules go to the SLD's FeatureTypeStyle in class order; after the Definition, arcGis then gets
  // Display, AutoLabel and Classification, in this order.
  for ( const QDomElement &rule : qAsConst( style.rules ) )
    featureTypeStyle.appendChild( rule );
  arcGis.appendChild( display );
  arcGis.appendChild( autoLabel );
  arcGis.appendChild( style.classification );
}
