/*
 * Turns QGIS line, marker and fill symbols into the symbol elements of the theme XML. Each element
 * holds a name and an SType head with the layer count, followed by one SLayer per supported symbol
 * layer, topmost layer first. The three symbol writers dispatch each layer by its dynamic type to
 * the SLayer writers. Those writers call back into the symbol writers for nested symbols: the
 * marker of a marker line, the outline of a fill, and the sub-symbol of a pattern fill. Lengths
 * are converted to points at gSaveReferenceScale, and angles and vertical offsets are flipped to
 * the readers' conventions. Every writer catches its own failure, reports it in a message box and
 * returns what it has built.
 */
#include "SymbolWriter.h"

#include "ModuleState.h"
#include "SaveState.h"
#include "ThemeFormat.h"
#include "ThemeSymbolCodes.h"
#include "ThemeXml.h"
#include "UserMessage.h"

#include <QPair>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <memory>

#include <qgsfillsymbol.h>
#include <qgsfillsymbollayer.h>
#include <qgslinesymbol.h>
#include <qgslinesymbollayer.h>
#include <qgsmarkersymbol.h>
#include <qgsmarkersymbollayer.h>

namespace
{
  namespace Tag = ThemeSymbolCodes::Tag;
  namespace Attr = ThemeSymbolCodes::Attr;
  namespace Value = ThemeSymbolCodes::Value;
  using ThemeSymbolCodes::formatLength;

  // Prefix of each failure message; the name of the failing writer and layer type is appended to
  // it.
  const QString SAVE_ERROR = QStringLiteral( "Fehler beim Speichern der Themendefinition: " );

  // Shows the message box and returns, so the caller keeps its partly built element.
  void reportFailure( const QString &writer )
  {
    UserMessage::critical( nullptr, messageTitle(), SAVE_ERROR + writer );
  }

  void set( QDomDocument &doc, QDomElement &element, const QString &name, const QString &value )
  {
    ThemeXml::setAttribute( doc, element, name, value );
  }

  //! A length of the symbol elements: points at the layer's reference scale, one decimal.
  QString length( QgsUnitTypes::RenderUnit unit, double value )
  {
    // Reads gSaveReferenceScale, which the renderer writer sets per vector layer before any symbol
    // is written.
    return formatLength( ThemeXml::toPoints( unit, value, gSaveReferenceScale ) );
  }

  //! Angles are written clockwise from north as the readers take 360 minus the value.
  QString markerAngle( double angle )
  {
    // Example: 30 gives fmod(330, 360) = 330 and 0 gives 0. For 400, fmod(-40, 360) = -40, and the
    // correction below turns it into 320, so the result lies in [0, 360).
    double written = std::fmod( 360.0 - angle, 360.0 );
    if ( written < 0 )
      written += 360.0;
    return formatLength( written );
  }

  /**
   * The colour \a attribute and, for a colour that is not opaque, its alpha
   * as Transparency (the readers take Transparency as the alpha, 0 = clear).
   */
  void setColor( QDomDocument &doc, QDomElement &element, const QString &attribute, const QColor &color )
  {
    set( doc, element, attribute, QString::number( ThemeXml::colorToInt( color ) ) );
    // Opaque colours get no Transparency attribute. A colour with alpha 128 gets Transparency
    // "128".
    if ( color.alpha() < 255 )
      set( doc, element, Attr::Transparency, QString::number( color.alpha() ) );
  }

  //! SLayer with the attributes every form ends with.
  void setLayerFlags( QDomDocument &doc, QDomElement &sLayer, const QgsSymbolLayer *layer, int index )
  {
    set( doc, sLayer, Attr::LColLock, ThemeFormat::formatBool( layer->isLocked() ) );
    // The readers switch a layer off for "False".
    set( doc, sLayer, Attr::LVisible, ThemeFormat::formatBool( layer->enabled() ) );
    set( doc, sLayer, Attr::Index, QString::number( index ) );
  }

  //! A dash length as the readers take it: unconverted, in millimetres.
  double dashLengthForReader( double value, QgsUnitTypes::RenderUnit unit )
  {
    // Millimetre values pass through unchanged. Any other unit goes to points at the reference
    // scale and is then divided by POINTS_PER_MILLIMETRE, so the reader still sees millimetres.
    if ( unit == QgsUnitTypes::RenderMillimeters )
      return value;
    return ThemeXml::toPoints( unit, value, gSaveReferenceScale ) / ThemeSymbolCodes::POINTS_PER_MILLIMETRE;
  }

  //! A mark and the gap after it, as written.
  using PatternElement = QPair<QString, QString>;

  //! A Template of Interval 1 with one PatternElt per mark and gap.
  QDomElement patternTemplate( QDomDocument &doc, const QVector<PatternElement> &elements )
  {
    // The Template holds PatternElts (the element count), Interval 1, an empty Geometry, and
    // PatternElt children indexed from 0 in the given order.
    QDomElement pattern = doc.createElement( Tag::Template );
    set( doc, pattern, Attr::PatternElts, QString::number( elements.size() ) );
    set( doc, pattern, Attr::Interval, QStringLiteral( "1" ) );
    pattern.appendChild( doc.createElement( Tag::Geometry ) );
    for ( int k = 0; k < elements.size(); ++k )
    {
      QDomElement element = doc.createElement( Tag::PatternElt );
      set( doc, element, Attr::Index, QString::number( k ) );
      set( doc, element, Attr::Mark, elements.at( k ).first );
      set( doc, element, Attr::Gap, elements.at( k ).second );
      pattern.appendChild( element );
    }
    return pattern;
  }

  //! The dash pattern of a cartographic line: one PatternElt per complete mark and gap.
  QDomElement dashTemplate( QDomDocument &doc, const QgsSimpleLineSymbolLayer *layer )
  {
    // The vector alternates dash and gap lengths in customDashPatternUnit.
    const QVector<qreal> dashes = layer->customDashVector();
    const QgsUnitTypes::RenderUnit unit = layer->customDashPatternUnit();
    QVector<PatternElement> elements;
    // Steps over pairs, so an odd trailing entry is dropped: [3, 1, 0.5] writes the single element
    // (3, 1).
    for ( int k = 0; k + 1 < dashes.size(); k += 2 )
    {
      // Written with up to six significant digits, not the one decimal of formatLength.
      elements.append( { QString::number( dashLengthForReader( dashes.at( k ), unit ), 'g', 6 ),
                         QString::number( dashLengthForReader( dashes.at( k + 1 ), unit ), 'g', 6 ) } );
    }
    return patternTemplate( doc, elements );
  }

  /**
   * The spacing of a marker line as a pattern of one mark: mark and gap add
   * up to the interval in points, unlike the millimetres of dash patterns.
   */
  QDomElement markerTemplate( QDomDocument &doc, const QgsMarkerLineSymbolLayer *layer )
  {
    // The interval of a marker line in points at the reference scale.
    const double points = ThemeXml::toPoints( layer->intervalUnit(), layer->interval(), gSaveReferenceScale );
    // In tenths of a point, as written, so that mark and gap add up exactly.
    const double interval = std::max( 0.0, std::round( points * 10.0 ) / 10.0 );
    // The mark is at most one point, so the gap never goes negative. An interval of 3.1 gives mark
    // 1 and gap 2.1; an interval of 0.4 gives mark 0.4 and gap 0.
    const double mark = std::min( 1.0, interval );
    return patternTemplate( doc, { { formatLength( mark ), formatLength( interval - mark ) } } );
  }

  //! Offset, caps, joins and dash patterns are read only from cartographic lines.
  bool needsCartographic( const QgsSimpleLineSymbolLayer *layer )
  {
    // A solid line with square caps, bevel joins and no offset stays simple. Any custom dash
    // pattern, offset, other cap or other join makes it cartographic.
    return layer->useCustomDashPattern() || !qgsDoubleNear( layer->offset(), 0.0 ) || layer->penCapStyle() != Qt::SquareCap
           || layer->penJoinStyle() != Qt::BevelJoin;
  }

  // Gradient and centroid fills share the gradient type. Any fill not listed, the simple fill
  // included, is written as simple.
  QString fillType( const QgsFillSymbolLayer *layer )
  {
    if ( dynamic_cast<const QgsGradientFillSymbolLayer *>( layer ) || dynamic_cast<const QgsCentroidFillSymbolLayer *>( layer ) )
      return Value::FillGradient;
    if ( dynamic_cast<const QgsLinePatternFillSymbolLayer *>( layer ) )
      return Value::FillLine;
    if ( dynamic_cast<const QgsSVGFillSymbolLayer *>( layer ) )
      return Value::FillSvg;
    if ( dynamic_cast<const QgsPointPatternFillSymbolLayer *>( layer ) )
      return Value::FillMarker;
    return Value::FillSimple;
  }

  //! The stroke of a simple fill as the line symbol of its OutLine; null when it draws nothing.
  std::unique_ptr<QgsLineSymbol> strokeOf( const QgsSimpleFillSymbolLayer *fill )
  {
    // No OutLine is written for a stroke-less or fully clear border. The returned symbol owns the
    // new line layer, which copies colour, width, pen style, width unit and join of the fill's
    // stroke.
    if ( fill->strokeStyle() == Qt::NoPen || fill->strokeColor().alpha() == 0 )
      return nullptr;
    QgsSimpleLineSymbolLayer *line = new QgsSimpleLineSymbolLayer( fill->strokeColor(), fill->strokeWidth(), fill->strokeStyle() );
    line->setWidthUnit( fill->strokeWidthUnit() );
    line->setPenJoinStyle( fill->penJoinStyle() );
    return std::make_unique<QgsLineSymbol>( QgsSymbolLayerList() << line );
  }

  // Writes the type-specific attributes and nested symbols into the Spezifisch element. Any other
  // fill type leaves it empty.
  void writeFillSpecific( QDomDocument &doc, QDomElement &specific, const QgsFillSymbolLayer *layer )
  {
    if ( const QgsSimpleFillSymbolLayer *simple = dynamic_cast<const QgsSimpleFillSymbolLayer *>( layer ) )
    {
      set( doc, specific, Attr::Style, QString::number( ThemeSymbolCodes::encodeBrushStyle( simple->brushStyle() ) ) );
    }
    else if ( dynamic_cast<const QgsGradientFillSymbolLayer *>( layer ) )
    {
      set( doc, specific, Attr::Style, QStringLiteral( "0" ) );
    }
    else if ( dynamic_cast<const QgsCentroidFillSymbolLayer *>( layer ) )
    {
      set( doc, specific, Attr::Style, QStringLiteral( "2" ) );
    }
    else if ( const QgsLinePatternFillSymbolLayer *linePattern = dynamic_cast<const QgsLinePatternFillSymbolLayer *>( layer ) )
    {
      set( doc, specific, Attr::Angle, formatLength( linePattern->lineAngle() ) );
      set( doc, specific, Attr::Separation, length( linePattern->distanceUnit(), linePattern->distance() ) );
      set( doc, specific, Attr::SeparationUnit, ThemeXml::unitName( linePattern->distanceUnit() ) );
      set( doc, specific, Attr::Offset, length( linePattern->offsetUnit(), linePattern->offset() ) );
      set( doc, specific, Attr::OffsetUnit, ThemeXml::unitName( linePattern->offsetUnit() ) );
      // The pattern's line sub-symbol is nested with an empty name. A sub-symbol that is not a
      // line symbol writes nothing here.
      QgsSymbol *sub = const_cast<QgsLinePatternFillSymbolLayer *>( linePattern )->subSymbol();
      if ( const QgsLineSymbol *line = dynamic_cast<const QgsLineSymbol *>( sub ) )
        specific.appendChild( SymbolWriter::WriteXML_Line( doc, Tag::LineSymbol, QString(), line ) );
    }
    else if ( const QgsPointPatternFillSymbolLayer *pointPattern = dynamic_cast<const QgsPointPatternFillSymbolLayer *>( layer ) )
    {
      QgsSymbol *sub = const_cast<QgsPointPatternFillSymbolLayer *>( pointPattern )->subSymbol();
      const QgsMarkerSymbol *marker = dynamic_cast<const QgsMarkerSymbol *>( sub );
      // Without a marker sub-symbol, none of the separations or offsets are written, only the
      // empty Spezifisch.
      if ( !marker )
        return;
      set( doc, specific, Attr::YSeparation, length( pointPattern->distanceYUnit(), pointPattern->distanceY() ) );
      set( doc, specific, Attr::YSeparationUnit, ThemeXml::unitName( pointPattern->distanceYUnit() ) );
      set( doc, specific, Attr::XSeparation, length( pointPattern->distanceXUnit(), pointPattern->distanceX() ) );
      set( doc, specific, Attr::XSeparationUnit, ThemeXml::unitName( pointPattern->distanceXUnit() ) );
      // The readers negate the vertical displacement.
      set( doc, specific, Attr::YOffset, length( pointPattern->displacementYUnit(), -pointPattern->displacementY() ) );
      set( doc, specific, Attr::YOffsetUnit, ThemeXml::unitName( pointPattern->displacementYUnit() ) );
      set( doc, specific, Attr::XOffset, length( pointPattern->displacementXUnit(), pointPattern->displacementX() ) );
      set( doc, specific, Attr::XOffsetUnit, ThemeXml::unitName( pointPattern->displacementXUnit() ) );
      specific.appendChild( SymbolWriter::WriteXML_Point( doc, Tag::MarkerSymbol, QString(), marker ) );
    }
  }

  //! Allgemein of the three marker forms.
  QDomElement markerGeneral( QDomDocument &doc, const QgsMarkerSymbolLayer *layer )
  {
    // Shared by the simple, character and SVG markers. The angle goes through markerAngle, and the
    // colour carries Transparency when it is not opaque.
    QDomElement general = doc.createElement( Tag::Allgemein );
    set( doc, general, Attr::Angle, markerAngle( layer->angle() ) );
    setColor( doc, general, Attr::RGBColor, layer->color() );
    set( doc, general, Attr::Size, length( layer->sizeUnit(), layer->size() ) );
    set( doc, general, Attr::SizeUnit, ThemeXml::unitName( layer->sizeUnit() ) );
    set( doc, general, Attr::XOffset, length( layer->offsetUnit(), layer->offset().x() ) );
    // The readers negate the vertical offset.
    set( doc, general, Attr::YOffset, length( layer->offsetUnit(), -layer->offset().y() ) );
    set( doc, general, Attr::OffsetUnit, ThemeXml::unitName( layer->offsetUnit() ) );
    return general;
  }

  // The caller appends its own Spezifisch to the returned SLayer, after Allgemein.
  QDomElement markerSLayer( QDomDocument &doc, const QString &markerType, const QgsMarkerSymbolLayer *layer, int index )
  {
    QDomElement sLayer = doc.createElement( Tag::SLayer );
    set( doc, sLayer, Attr::MarkerTyp, markerType );
    setLayerFlags( doc, sLayer, layer, index );
    sLayer.appendChild( markerGeneral( doc, layer ) );
    return sLayer;
  }

  //! The head of a symbol element and its SLayer elements, topmost layer first.
  template<typename LayerWriter>
  QDomElement writeSymbol( QDomDocument &doc, const QString &tag, const QString &name, const QgsSymbol *symbol, LayerWriter writeLayer )
  {
    // The Name element is written even for an empty name. A null symbol yields just this head.
    QDomElement element = doc.createElement( tag );
    element.appendChild( ThemeXml::createTextElement( doc, ThemeFormat::Tag::Name, name ) );
    if ( !symbol )
      return element;
    // SLayerCount is the symbol's full layer count, including layers the dispatch below skips.
    const int count = symbol->symbolLayerCount();
    QDomElement type = doc.createElement( Tag::SType );
    set( doc, type, Attr::Name, Value::Multi );
    set( doc, type, Attr::SLayerCount, QString::number( count ) );
    element.appendChild( type );
    // Walks from the last QGIS layer down, and index = count - 1 - i. With three layers, i = 2, 1,
    // 0 gives indices 0, 1, 2, so the topmost layer is written first with index 0.
    for ( int i = count - 1; i >= 0; --i )
    {
      const QgsSymbolLayer *layer = const_cast<QgsSymbol *>( symbol )->symbolLayer( i );
      if ( !layer )
        continue;
      // Unsupported layer types come back as a null element and are left out.
      const QDomElement sLayer = writeLayer( layer, count - 1 - i );
      if ( !sLayer.isNull() )
        element.appendChild( sLayer );
    }
    return element;
  }
}

QDomElement SymbolWriter::WriteXML_Line( QDomDocument doc, const QString &tag, const QString &name, const QgsLineSymbol *symbol )
{
  // Stays null if writeSymbol throws, so a failed symbol returns a null element rather than a
  // partial one.
  QDomElement element;
  try
  {
    // Simple lines and marker lines go to their own overloads; every other line layer type is
    // skipped.
    element = writeSymbol( doc, tag, name, symbol, [&doc]( const QgsSymbolLayer * layer, int index )
    {
      if ( const QgsSimpleLineSymbolLayer *simple = dynamic_cast<const QgsSimpleLineSymbolLayer *>( layer ) )
        return WriteXML_SLayerLine( doc, simple, index );
      if ( const QgsMarkerLineSymbolLayer *markerLine = dynamic_cast<const QgsMarkerLineSymbolLayer *>( layer ) )
        return WriteXML_SLayerLine( doc, markerLine, index );
      return QDomElement();
    } );
  }
  catch ( ... )
  {
    reportFailure( QStringLiteral( "WriteXML_Line" ) );
  }
  return element;
}

QDomElement SymbolWriter::WriteXML_Point( QDomDocument doc, const QString &tag, const QString &name, const QgsMarkerSymbol *symbol )
{
  QDomElement element;
  try
  {
    // Only simple, font and SVG markers are written; other marker layer types are skipped.
    element = writeSymbol( doc, tag, name, symbol, [&doc]( const QgsSymbolLayer * layer, int index )
    {
      if ( const QgsSimpleMarkerSymbolLayer *simple = dynamic_cast<const QgsSimpleMarkerSymbolLayer *>( layer ) )
        return WriteXML_SLayerPoint( doc, simple, index );
      if ( const QgsFontMarkerSymbolLayer *font = dynamic_cast<const QgsFontMarkerSymbolLayer *>( layer ) )
        return WriteXML_SLayerPoint( doc, font, index );
      if ( const QgsSvgMarkerSymbolLayer *svg = dynamic_cast<const QgsSvgMarkerSymbolLayer *>( layer ) )
        return WriteXML_SLayerPoint( doc, svg, index );
      return QDomElement();
    } );
  }
  catch ( ... )
  {
    reportFailure( QStringLiteral( "WriteXML_Point" ) );
  }
  return element;
}

QDomElement SymbolWriter::WriteXML_Polygon( QDomDocument doc, const QString &tag, const QString &name, const QgsFillSymbol *symbol )
{
  QDomElement element;
  try
  {
    // Line layers inside a fill symbol become a clear fill carrying the line as its OutLine; other
    // fill layers get their own SLayer.
    element = writeSymbol( doc, tag, name, symbol, [&doc]( const QgsSymbolLayer * layer, int index )
    {
      if ( const QgsLineSymbolLayer *line = dynamic_cast<const QgsLineSymbolLayer *>( layer ) )
        return WriteXML_SLayerBorderLine( doc, line, index );
      if ( const QgsFillSymbolLayer *fill = dynamic_cast<const QgsFillSymbolLayer *>( layer ) )
        return WriteXML_SLayerPolygon( doc, fill, index );
      return QDomElement();
    } );
  }
  catch ( ... )
  {
    reportFailure( QStringLiteral( "WriteXML_Polygon" ) );
  }
  return element;
}

QDomElement SymbolWriter::WriteXML_SLayerLine( QDomDocument doc, const QgsSimpleLineSymbolLayer *layer, int index )
{
  // Created before the null test, so a null layer still returns an SLayer, with no attributes.
  QDomElement sLayer = doc.createElement( Tag::SLayer );
  if ( !layer )
    return sLayer;
  try
  {
    // LineUTyp is present, and empty, only on cartographic lines.
    const bool cartographic = needsCartographic( layer );
    set( doc, sLayer, Attr::LineTyp, cartographic ? Value::LineCartographic : Value::LineSimple );
    if ( cartographic )
      set( doc, sLayer, Attr::LineUTyp, QString() );
    set( doc, sLayer, Attr::Offset, length( layer->offsetUnit(), layer->offset() ) );
    set( doc, sLayer, Attr::OffsetUnit, ThemeXml::unitName( layer->offsetUnit() ) );
    // Flags follow the type and offset attributes on the SLayer.
    setLayerFlags( doc, sLayer, layer, index );

    QDomElement general = doc.createElement( Tag::Allgemein );
    set( doc, general, Attr::Width, length( layer->widthUnit(), layer->width() ) );
    set( doc, general, Attr::WidthUnit, ThemeXml::unitName( layer->widthUnit() ) );
    // Must run before the NoPen check below, whose FullyTransparent then overrides any
    // Transparency derived from the colour's alpha.
    setColor( doc, general, Attr::Color, layer->color() );
    // A line without pen draws nothing: written as a clear colour.
    if ( layer->penStyle() == Qt::NoPen )
      set( doc, general, Attr::Transparency, Value::FullyTransparent );
    sLayer.appendChild( general );

    QDomElement specific = doc.createElement( Tag::Spezifisch );
    // A custom dash pattern replaces the Style code with a Template. Cap and Join are written in
    // either case.
    if ( layer->useCustomDashPattern() )
      specific.appendChild( dashTemplate( doc, layer ) );
    else
      set( doc, specific, Attr::Style, QString::number( ThemeSymbolCodes::encodePenStyle( layer->penStyle() ) ) );
    set( doc, specific, Attr::Cap, QString::number( ThemeSymbolCodes::encodeCapStyle( layer->penCapStyle() ) ) );
    set( doc, specific, Attr::Join, QString::number( ThemeSymbolCodes::encodeJoinStyle( layer->penJoinStyle() ) ) );
    sLayer.appendChild( specific );
  }
  catch ( ... )
  {
    reportFailure( QStringLiteral( "WriteXML_SLayerLine:QgsSimpleLineSymbolLayer" ) );
  }
  return sLayer;
}

QDomElement SymbolWriter::WriteXML_SLayerLine( QDomDocument doc, const QgsMarkerLineSymbolLayer *layer, int index )
{
  // A null layer returns an empty SLayer, as in the other SLayer writers.
  QDomElement sLayer = doc.createElement( Tag::SLayer );
  if ( !layer )
    return sLayer;
  try
  {
    set( doc, sLayer, Attr::LineTyp, Value::LineCartographic );
    set( doc, sLayer, Attr::LineUTyp, Value::LineMarkerLine );
    set( doc, sLayer, Attr::Offset, length( layer->offsetUnit(), layer->offset() ) );
    // A marker line is cartographic with the marker-line subtype, whatever its other settings.
    setLayerFlags( doc, sLayer, layer, index );

    QDomElement general = doc.createElement( Tag::Allgemein );
    set( doc, general, Attr::Width, length( layer->widthUnit(), layer->width() ) );
    set( doc, general, Attr::WidthUnit, ThemeXml::unitName( layer->widthUnit() ) );
    setColor( doc, general, Attr::Color, layer->color() );
    sLayer.appendChild( general );

    QDomElement specific = doc.createElement( Tag::Spezifisch );
    set( doc, specific, Attr::Style, QStringLiteral( "0" ) );
    // The spacing Template comes first, then the nested marker symbol as LineMarker when the
    // sub-symbol is a marker symbol.
    specific.appendChild( markerTemplate( doc, layer ) );
    QgsSymbol *sub = const_cast<QgsMarkerLineSymbolLayer *>( layer )->subSymbol();
    if ( const QgsMarkerSymbol *marker = dynamic_cast<const QgsMarkerSymbol *>( sub ) )
      specific.appendChild( WriteXML_Point( doc, Tag::LineMarker, QString(), marker ) );
    sLayer.appendChild( specific );
  }
  catch ( ... )
  {
    reportFailure( QStringLiteral( "WriteXML_SLayerLine:QgsMarkerLineSymbolLayer" ) );
  }
  return sLayer;
}

QDomElement SymbolWriter::WriteXML_SLayerPoint( QDomDocument doc, const QgsSimpleMarkerSymbolLayer *layer, int index )
{
  QDomElement sLayer = doc.createElement( Tag::SLayer );
  if ( !layer )
    return sLayer;
  try
  {
    // Replaces the placeholder SLayer created above with the fully headed one.
    sLayer = markerSLayer( doc, Value::MarkerSimple, layer, index );
    QDomElement specific = doc.createElement( Tag::Spezifisch );
    set( doc, specific, Attr::Style, QString::number( ThemeSymbolCodes::encodeMarkerShape( layer->shape() ) ) );
    // An outline is written only when the stroke is both coloured and drawn. Its colour and size
    // are written only then.
    const bool outline = layer->strokeColor().alpha() != 0 && layer->strokeStyle() != Qt::NoPen;
    set( doc, specific, Attr::Outline, ThemeFormat::formatBool( outline ) );
    if ( outline )
    {
      set( doc, specific, Attr::OutlineRGBColor, QString::number( ThemeXml::colorToInt( layer->strokeColor() ) ) );
      set( doc, specific, Attr::OutlineSize, length( layer->strokeWidthUnit(), layer->strokeWidth() ) );
      set( doc, specific, Attr::OutlineSizeUnit, ThemeXml::unitName( layer->strokeWidthUnit() ) );
    }
    sLayer.appendChild( specific );
  }
  catch ( ... )
  {
    reportFailure( QStringLiteral( "WriteXML_SLayerPoint:QgsSimpleMarkerSymbolLayer" ) );
  }
  return sLayer;
}

QDomElement SymbolWriter::WriteXML_SLayerPoint( QDomDocument doc, const QgsFontMarkerSymbolLayer *layer, int index )
{
  QDomElement sLayer = doc.createElement( Tag::SLayer );
  if ( !layer )
    return sLayer;
  try
  {
    sLayer = markerSLayer( doc, Value::MarkerCharacter, layer, index );
    QDomElement specific = doc.createElement( Tag::Spezifisch );
    set( doc, specific, Attr::FontName, layer->fontFamily() );
    // Only the first code point is written as Index. An empty character leaves Index out.
    const QVector<uint> codes = layer->character().toUcs4();
    if ( !codes.isEmpty() )
      set( doc, specific, Attr::Index, QString::number( codes.first() ) );
    sLayer.appendChild( specific );
  }
  catch ( ... )
  {
    reportFailure( QStringLiteral( "WriteXML_SLayerPoint:QgsFontMarkerSymbolLayer" ) );
  }
  return sLayer;
}

QDomElement SymbolWriter::WriteXML_SLayerPoint( QDomDocument doc, const QgsSvgMarkerSymbolLayer *layer, int index )
{
  QDomElement sLayer = doc.createElement( Tag::SLayer );
  if ( !layer )
    return sLayer;
  try
  {
    sLayer = markerSLayer( doc, Value::MarkerSvg, layer, index );
    QDomElement specific = doc.createElement( Tag::Spezifisch );
    set( doc, specific, Attr::Path, layer->path() );
    sLayer.appendChild( specific );
  }
  catch ( ... )
  {
    reportFailure( QStringLiteral( "WriteXML_SLayerPoint:QgsSvgMarkerSymbolLayer" ) );
  }
  return sLayer;
}

QDomElement SymbolWriter::WriteXML_SLayerBorderLine( QDomDocument doc, const QgsLineSymbolLayer *layer, int index )
{
  // Any line layer of a fill symbol ends up here, marker lines included. The OutLine below
  // dispatches it again by type.
  QDomElement sLayer = doc.createElement( Tag::SLayer );
  if ( !layer )
    return sLayer;
  try
  {
    set( doc, sLayer, Attr::FillTyp, Value::FillSimple );
    setLayerFlags( doc, sLayer, layer, index );

    QDomElement general = doc.createElement( Tag::Allgemein );
    set( doc, general, Attr::Color, QString::number( ThemeXml::colorToInt( layer->color() ) ) );
    // The fill that carries the border is clear; the line is its OutLine.
    set( doc, general, Attr::Transparency, Value::FullyTransparent );
    // The temporary symbol owns the clone and frees it at the end of this scope, leaving the
    // caller's layer untouched.
    const QgsLineSymbol outline( QgsSymbolLayerList() << layer->clone() );
    general.appendChild( WriteXML_Line( doc, Tag::OutLine, QString(), &outline ) );
    sLayer.appendChild( general );

    QDomElement specific = doc.createElement( Tag::Spezifisch );
    set( doc, specific, Attr::Style, QStringLiteral( "0" ) );
    sLayer.appendChild( specific );
  }
  catch ( ... )
  {
    reportFailure( QStringLiteral( "WriteXML_SLayerBorderLine:QgsLineSymbolLayer" ) );
  }
  return sLayer;
}

QDomElement SymbolWriter::WriteXML_SLayerPolygon( QDomDocument doc, const QgsFillSymbolLayer *layer, int index )
{
  // Serves every fill layer type, not only simple fills.
  QDomElement sLayer = doc.createElement( Tag::SLayer );
  if ( !layer )
    return sLayer;
  try
  {
    set( doc, sLayer, Attr::FillTyp, fillType( layer ) );
    setLayerFlags( doc, sLayer, layer, index );

    QDomElement general = doc.createElement( Tag::Allgemein );
    // The fill colour plus, when not opaque, its alpha as Transparency.
    setColor( doc, general, Attr::Color, layer->color() );
    if ( const QgsSimpleFillSymbolLayer *simple = dynamic_cast<const QgsSimpleFillSymbolLayer *>( layer ) )
    {
      // Only simple fills carry an OutLine, and only when strokeOf finds a visible stroke.
      if ( const std::unique_ptr<QgsLineSymbol> stroke = strokeOf( simple ) )
        general.appendChild( WriteXML_Line( doc, Tag::OutLine, QString(), stroke.get() ) );
    }
    sLayer.appendChild( general );

    QDomElement specific = doc.createElement( Tag::Spezifisch );
    // Style, pattern spacing and nested sub-symbols depend on the fill type.
    writeFillSpecific( doc, specific, layer );
    sLayer.appendChild( specific );
  }
  catch ( ... )
  {
    reportFailure( QStringLiteral( "WriteXML_SLayerPolygon:QgsSimpleFillSymbolLayer" ) );
  }
  return sLayer;
}
