#ifndef RENDERERWRITER_H
#define RENDERERWRITER_H

#include <QDomDocument>
#include <QDomNode>

class ThemeLayer;

/**
 * Writes the styling of one layer in the theme vocabulary: the ArcGIS
 * element of the theme XML (definition query, display settings, label
 * classes, classification with its class symbols) and the layer's rules in
 * the theme SLD (scale range, filter and symbolizer per class; channels,
 * palette or colour classes of a raster).
 *
 * The n-th class symbol of the theme XML and the n-th rule of the theme SLD
 * describe the same class; a layer whose styling fails half-way gets neither
 * its classes nor its rules, so the two files stay in step.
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
