/*
 * Changes a vector layer's lengths in metres on the ground into map units when the map CRS is in
 * metres. It walks the renderer's symbols with their symbol layers, sub-symbols and glow effects,
 * then the labeling settings of each sub-provider. inMapUnits is the one conversion rule: only
 * RenderMetersInMapUnits changes, and every other unit passes through as it is.
 */
#include "ScaledLengthUnits.h"

#include <qgscoordinatereferencesystem.h>
#include <qgseffectstack.h>
#include <qgsgloweffect.h>
#include <qgspallabeling.h>
#include <qgsrendercontext.h>
#include <qgsrenderer.h>
#include <qgssymbol.h>
#include <qgssymbollayer.h>
#include <qgstextformat.h>
#include <qgsvectorlayer.h>
#include <qgsvectorlayerlabeling.h>

#include <memory>

namespace
{
  constexpr QgsUnitTypes::RenderUnit METRES = QgsUnitTypes::RenderMetersInMapUnits;
  constexpr QgsUnitTypes::RenderUnit MAP_UNITS = QgsUnitTypes::RenderMapUnits;

  QgsUnitTypes::RenderUnit inMapUnits( QgsUnitTypes::RenderUnit unit )
  {
    return unit == METRES ? MAP_UNITS : unit;
  }

  // Recurses through effect stacks, since a stack can hold further stacks. A null effect, or one
  // that is neither a glow nor a stack, is left alone.
  void fitGlows( QgsPaintEffect *effect )
  {
    if ( QgsGlowEffect *glow = dynamic_cast<QgsGlowEffect *>( effect ) )
    {
      glow->setSpreadUnit( inMapUnits( glow->spreadUnit() ) );
      return;
    }
    if ( QgsEffectStack *stack = dynamic_cast<QgsEffectStack *>( effect ) )
    {
      for ( int i = 0; i < stack->count(); ++i )
        fitGlows( stack->effect( i ) );
    }
  }

  // Sub-symbols, such as the marker of a marker line, are handled by recursion, so nested symbols
  // at any depth change too. Output units other than metres are not touched.
  void fitSymbol( QgsSymbol *symbol )
  {
    if ( !symbol )
      return;
    for ( int i = 0; i < symbol->symbolLayerCount(); ++i )
    {
      QgsSymbolLayer *layer = symbol->symbolLayer( i );
      if ( layer->outputUnit() == METRES )
        layer->setOutputUnit( MAP_UNITS );
      fitGlows( layer->paintEffect() );
      fitSymbol( layer->subSymbol() );
    }
  }

  void fitRenderer( QgsVectorLayer *layer )
  {
    QgsFeatureRenderer *renderer = layer->renderer();
    if ( !renderer )
      return;
    // A default render context is enough to list the symbols, and fitSymbol changes the symbols it
    // is handed directly.
    QgsRenderContext context;
    const QgsSymbolList symbols = renderer->symbols( context );
    for ( QgsSymbol *symbol : symbols )
      fitSymbol( symbol );
  }

  //! False when \a settings have no length in metres.
  bool fitLabelSettings( QgsPalLayerSettings &settings )
  {
    const QgsTextFormat before = settings.format();
    // Settings without any length in metres are neither changed nor written back.
    if ( settings.distUnits != METRES && before.sizeUnit() != METRES && before.buffer().sizeUnit() != METRES
         && before.shadow().offsetUnit() != METRES )
      return false;
    // Each unit goes through inMapUnits on its own, so a size in points keeps its unit even when
    // the buffer size is in metres.
    settings.distUnits = inMapUnits( settings.distUnits );
    QgsTextFormat format = settings.format();
    format.setSizeUnit( inMapUnits( format.sizeUnit() ) );
    QgsTextBufferSettings buffer = format.buffer();
    buffer.setSizeUnit( inMapUnits( buffer.sizeUnit() ) );
    format.setBuffer( buffer );
    QgsTextShadowSettings shadow = format.shadow();
    shadow.setOffsetUnit( inMapUnits( shadow.offsetUnit() ) );
    format.setShadow( shadow );
    settings.setFormat( format );
    return true;
  }

  void fitLabeling( QgsVectorLayer *layer )
  {
    QgsAbstractVectorLayerLabeling *labeling = layer->labeling();
    if ( !labeling )
      return;
    const QStringList providers = labeling->subProviders();
    for ( const QString &provider : providers )
    {
      // The settings are copied into a new object because setSettings takes ownership of the
      // pointer. release() hands the copy over only when something changed; otherwise unique_ptr
      // deletes it.
      std::unique_ptr<QgsPalLayerSettings> settings = std::make_unique<QgsPalLayerSettings>( labeling->settings( provider ) );
      if ( fitLabelSettings( *settings ) )
        labeling->setSettings( settings.release(), provider );
    }
  }
}

void ScaledLengthUnits::fitToMap( QgsMapLayer *layer, const QgsCoordinateReferenceSystem &mapCrs )
{
  QgsVectorLayer *vectorLayer = qobject_cast<QgsVectorLayer *>( layer );
  // In a map whose units are not metres, such as degrees, the lengths stay in metres. Non-vector
  // layers are skipped.
  if ( !vectorLayer || mapCrs.mapUnits() != QgsUnitTypes::DistanceMeters )
    return;
  fitRenderer( vectorLayer );
  fitLabeling( vectorLayer );
}
