#ifndef SLDRASTERREADER_H
#define SLDRASTERREADER_H

#include <QColor>
#include <QString>

class QXmlStreamReader;
class ThemeLayer;

/**
 * Reads the rules of a raster layer in the theme SLD: its scale range and
 * its renderer, a multiband colour renderer from a ChannelSelection, a
 * paletted renderer from a ColorMap, or a single-band pseudo-colour renderer
 * from a sequence of filtered rules (a raster classification). Image sources
 * with a transparent colour or no-data value also get it.
 */
class SldRasterReader
{
  public:
    /**
     * Reads one Rule from its start tag; a raster classification reads all
     * remaining rules of the FeatureTypeStyle. Leaves the reader on the end
     * tag of the Rule (or of the FeatureTypeStyle or UserStyle).
     */
    static void readRule( QXmlStreamReader &sld, ThemeLayer &layer );

    /**
     * Reads a ChannelSelection into the band numbers (1 = first band); a
     * channel that is not given keeps the band it has.
     */
    static void readChannelSelection( QXmlStreamReader &sld, int &red, int &green, int &blue );

    /**
     * Reads a ColorMap (pairs of Value colour and Threshold class index) into
     * a paletted renderer on band 1: the classes of the raster's colour table
     * that the map names get its colours, the others become transparent; a
     * raster without colour table gets one class per pair.
     */
    static void readColorMap( QXmlStreamReader &sld, ThemeLayer &layer );

    /**
     * Reads the rules of a raster classification from the Filter start tag of
     * the first (whose Title was \a title) to the end of the FeatureTypeStyle
     * into a single-band pseudo-colour renderer on band 1; the else rule and
     * every rule after it add nothing.
     */
    static void readRasterClassification( QXmlStreamReader &sld, ThemeLayer &layer, QString title );

    //! The colour of a RasterSymbolizer: its Value, with an Opacity (0 to 255) as alpha.
    static QColor readRasterColor( QXmlStreamReader &sld );
};

#endif // SLDRASTERREADER_H
