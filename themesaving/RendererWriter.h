#ifndef RENDERERWRITER_H
#define RENDERERWRITER_H

#include <QDomDocument>
#include <QDomNode>

class ThemeLayer;

/**
 * Writes the styling of one layer in the theme vocabulary: the ArcGIS
 * element of the theme XML (definition query, display settings, label
 * classes, classification) and the layer's rules in the theme SLD.
 */
class RendererWriter
{
  public:
    /**
     * Fills \a arcGis of \a themeDoc from the QGIS layer behind \a layer and
     * appends its rules to \a featureTypeStyle of \a sldDoc. A record without
     * a QGIS layer leaves both untouched.
     */
    static void write( QDomDocument themeDoc, QDomDocument sldDoc, ThemeLayer *layer, QDomNode &arcGis,
                       QDomNode &featureTypeStyle );
};

#endif // RENDERERWRITER_H
