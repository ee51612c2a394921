/*
 * Builds the SLD symbolizer of one point, line or polygon class from its QGIS symbol. It reads
 * only the first symbol layer, or for polygons the first simple fill layer. It writes colours as
 * SLD hex and lengths as points at gSaveReferenceScale, so the renderer writer must set that scale
 * for the current layer before any of these calls. Each public writer creates its symbolizer
 * element before its try block, so a thrown exception still returns the part built so far, after a
 * message box. Every opacity parameter is written as the fixed value OPAQUE.
 */
#include "SldSymbolizerWriter.h"

#include "ModuleState.h"
#include "SaveState.h"
#include "ThemeFormat.h"
#include "ThemeSymbolCodes.h"
#include "ThemeXml.h"
#include "UserMessage.h"

#include <qgsfillsymbol.h>
#include <qgsfillsymbollayer.h>
#include <qgslinesymbol.h>
#include <qgslinesymbollayer.h>
#include <qgsmarkersymbol.h>
#include <qgsmarkersymbollayer.h>

namespace
{
  // Prefix of each failure message; the failing writer's name is appended to it.
  const QString SAVE_ERROR = QStringLiteral( "Fehler beim Speichern der Themendefinition: " );
  // Written for every fill-, stroke- and symbol opacity, whatever the alpha of the symbol's
  // colours.
  const QString OPAQUE = QStringLiteral( "1.0" );

  namespace Sld = ThemeFormat::Sld;

  // Property name written into the Geometry of each LineSymbolizer.
  const QLatin1String CENTER_LINE( "center-line" );

  // Shows a critical message box with no parent window. The caller then carries on and returns its
  // partial element.
  void reportFailure( const QString &writer )
  {
    UserMessage::critical( nullptr, messageTitle(), SAVE_ERROR + writer );
  }

  //! A width or size: points at the layer's reference scale, one decimal.
  QString length( QgsUnitTypes::RenderUnit unit, double value )
  {
    // Depends on gSaveReferenceScale, so a stale value from the previous layer would give wrong
    // sizes.
    return ThemeSymbolCodes::formatLength( ThemeXml::toPoints( unit, value, gSaveReferenceScale ) );
  }

  QString colorName( const QColor &color )
  {
    return ThemeFormat::colorToSldHex( color );
  }

  void appendCss( QDomDocument &doc, QDomElement &parent, const QString &name, const QString &value )
  {
    parent.appendChild( ThemeXml::createCssParameter( doc, name, value ) );
  }

  // Writes colour, width and opacity, and stroke-dasharray only when sldDashArray returns a
  // non-null string for the pen style; a null result leaves the parameter out.
  QDomElement lineStroke( QDomDocument &doc, const QgsSimpleLineSymbolLayer *line )
  {
    QDomElement stroke = doc.createElement( Sld::Stroke );
    appendCss( doc, stroke, QStringLiteral( "stroke" ), colorName( line->color() ) );
    appendCss( doc, stroke, QStringLiteral( "stroke-width" ), length( line->widthUnit(), line->width() ) );
    appendCss( doc, stroke, QStringLiteral( "stroke-opacity" ), OPAQUE );
    const QString dashArray = ThemeSymbolCodes::sldDashArray( line->penStyle() );
    if ( !dashArray.isNull() )
      appendCss( doc, stroke, QStringLiteral( "stroke-dasharray" ), dashArray );
    return stroke;
  }

  // A null layer gives an empty Mark. A simple marker gets the well-known name of its shape and a
  // stroke. Any other marker layer falls back to a stroke-less "circle". Every non-null layer gets
  // a fill in its own colour.
  QDomElement mark( QDomDocument &doc, const QgsMarkerSymbolLayer *layer )
  {
    QDomElement element = doc.createElement( Sld::Mark );
    if ( !layer )
      return element;
    if ( const QgsSimpleMarkerSymbolLayer *simple = dynamic_cast<const QgsSimpleMarkerSymbolLayer *>( layer ) )
    {
      element.appendChild( ThemeXml::createTextElement( doc, Sld::WellKnownName, ThemeSymbolCodes::sldWellKnownName( simple->shape() ) ) );
      QDomElement stroke = doc.createElement( Sld::Stroke );
      appendCss( doc, stroke, QStringLiteral( "stroke" ), colorName( simple->strokeColor() ) );
      appendCss( doc, stroke, QStringLiteral( "stroke-width" ), length( simple->strokeWidthUnit(), simple->strokeWidth() ) );
      element.appendChild( stroke );
    }
    else
    {
      element.appendChild( ThemeXml::createTextElement( doc, Sld::WellKnownName, QStringLiteral( "circle" ) ) );
    }
    QDomElement fill = doc.createElement( Sld::Fill );
    appendCss( doc, fill, QStringLiteral( "fill" ), colorName( layer->color() ) );
    element.appendChild( fill );
    return element;
  }

  // A Geometry element wrapping an ogc PropertyName that holds the given name.
  QDomElement geometryWithPropertyName( QDomDocument &doc, const QString &propertyName )
  {
    QDomElement geometry = doc.createElement( Sld::Geometry );
    geometry.appendChild( ThemeXml::createTextElement( doc, Sld::OgcPropertyName, propertyName ) );
    return geometry;
  }

  // Returns null for a null symbol or one without layers, so callers only need to test the result.
  const QgsSymbolLayer *firstLayer( const QgsSymbol *symbol )
  {
    if ( !symbol || symbol->symbolLayerCount() == 0 )
      return nullptr;
    return const_cast<QgsSymbol *>( symbol )->symbolLayer( 0 );
  }
}

// The center-line geometry is written in every case. A Stroke follows only when the first layer is
// a simple line, so a marker-line symbol or a null symbol yields the geometry alone.
QDomElement SldSymbolizerWriter::WriteSLD_Line( QDomDocument doc, const QgsLineSymbol *symbol )
{
  QDomElement symbolizer = doc.createElement( Sld::LineSymbolizer );
  try
  {
    symbolizer.appendChild( geometryWithPropertyName( doc, CENTER_LINE ) );
    if ( const QgsSimpleLineSymbolLayer *line = dynamic_cast<const QgsSimpleLineSymbolLayer *>( firstLayer( symbol ) ) )
      symbolizer.appendChild( lineStroke( doc, line ) );
  }
  catch ( ... )
  {
    reportFailure( QStringLiteral( "WriteSLD_Line" ) );
  }
  return symbolizer;
}

// Appends the Geometry before testing the symbol, so a null symbol gives a PointSymbolizer with an
// empty Geometry and nothing else.
QDomElement SldSymbolizerWriter::WriteSLD_Point( QDomDocument doc, const QgsMarkerSymbol *symbol )
{
  QDomElement symbolizer = doc.createElement( Sld::PointSymbolizer );
  try
  {
    symbolizer.appendChild( doc.createElement( Sld::Geometry ) );
    if ( !symbol )
      return symbolizer;
    symbolizer.appendChild( mark( doc, dynamic_cast<const QgsMarkerSymbolLayer *>( firstLayer( symbol ) ) ) );
    symbolizer.appendChild( ThemeXml::createTextElement( doc, Sld::Opacity, OPAQUE ) );
    // Size comes from the whole marker symbol, not from its first layer, converted to points like
    // every other length here.
    symbolizer.appendChild( ThemeXml::createTextElement( doc, Sld::Size, length( symbol->outputUnit(), symbol->size() ) ) );
    // The angle is written as it stands. The theme XML instead stores 360 minus the angle.
    symbolizer.appendChild( ThemeXml::createTextElement( doc, Sld::Rotation, ThemeSymbolCodes::formatLength( symbol->angle() ) ) );
  }
  catch ( ... )
  {
    reportFailure( QStringLiteral( "WriteSLD_Point" ) );
  }
  return symbolizer;
}

// Walks the layers until the first simple fill. Gradient, pattern and other fills are skipped, and
// a symbol without a simple fill gets only its Geometry.
QDomElement SldSymbolizerWriter::WriteSLD_Polygon( QDomDocument doc, const QgsFillSymbol *symbol )
{
  QDomElement symbolizer = doc.createElement( Sld::PolygonSymbolizer );
  try
  {
    symbolizer.appendChild( doc.createElement( Sld::Geometry ) );
    const int count = symbol ? symbol->symbolLayerCount() : 0;
    for ( int i = 0; i < count; ++i )
    {
      const QgsSimpleFillSymbolLayer *simple = dynamic_cast<const QgsSimpleFillSymbolLayer *>( const_cast<QgsFillSymbol *>( symbol )->symbolLayer( i ) );
      if ( !simple )
        continue;
      QDomElement fill = doc.createElement( Sld::Fill );
      appendCss( doc, fill, QStringLiteral( "fill" ), colorName( simple->color() ) );
      appendCss( doc, fill, QStringLiteral( "fill-opacity" ), OPAQUE );
      symbolizer.appendChild( fill );
      QDomElement stroke = doc.createElement( Sld::Stroke );
      appendCss( doc, stroke, QStringLiteral( "stroke" ), colorName( simple->strokeColor() ) );
      appendCss( doc, stroke, QStringLiteral( "stroke-width" ), length( simple->strokeWidthUnit(), simple->strokeWidth() ) );
      appendCss( doc, stroke, QStringLiteral( "stroke-opacity" ), OPAQUE );
      symbolizer.appendChild( stroke );
      // Only the first simple fill contributes; any later layers are ignored.
      break;
    }
  }
  catch ( ... )
  {
    reportFailure( QStringLiteral( "WriteSLD_Polygon" ) );
  }
  return symbolizer;
}
