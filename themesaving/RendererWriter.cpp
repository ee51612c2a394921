#include "RendererWriter.h"

#include "ThemeFormat.h"
#include "ThemeLayer.h"
#include "ThemeSource.h"
#include "ThemeXml.h"

#include <qgsrasterlayer.h>
#include <qgsrasterrenderer.h>
#include <qgsvectorlayer.h>

using namespace ThemeFormat;

namespace
{
  double layerOpacity( const QgsMapLayer *mapLayer )
  {
    if ( const QgsRasterLayer *raster = qobject_cast<const QgsRasterLayer *>( mapLayer ) )
      return raster->renderer() ? raster->renderer()->opacity() : 1.0;
    return mapLayer->opacity();
  }
}

void RendererWriter::write( QDomDocument themeDoc, QDomDocument sldDoc, ThemeLayer *layer, QDomNode &arcGis,
                            QDomNode &featureTypeStyle )
{
  Q_UNUSED( sldDoc )
  Q_UNUSED( featureTypeStyle )
  if ( !layer || !layer->mapLayer )
    return;
  const QgsMapLayer *mapLayer = layer->mapLayer;

  const QString definition = layer->source ? layer->source->definition : QString();
  arcGis.appendChild( ThemeXml::createTextElement( themeDoc, Tag::Definition, definition ) );

  QDomElement display = themeDoc.createElement( Tag::Display );
  ThemeXml::setAttribute( themeDoc, display, Attr::ScaleSymbols, Value::BoolTrue );
  display.appendChild(
    ThemeXml::createTextElement( themeDoc, Tag::Transparency, formatWhole( ( 1.0 - layerOpacity( mapLayer ) ) * 100.0 ) ) );
  ThemeXml::setAttribute( themeDoc, display, Attr::ReferenceScale, formatWhole( 0.0 ) );

  QDomElement autoLabel = themeDoc.createElement( Tag::AutoLabel );
  if ( qobject_cast<const QgsVectorLayer *>( mapLayer ) )
    ThemeXml::setAttribute( themeDoc, autoLabel, Attr::DisplayLabels, Value::BoolFalse );

  arcGis.appendChild( display );
  arcGis.appendChild( autoLabel );
  arcGis.appendChild( themeDoc.createElement( Tag::Classification ) );
}
