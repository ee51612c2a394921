#ifndef CLASSIFICATIONREADER_H
#define CLASSIFICATIONREADER_H

#include <QString>

class QXmlStreamReader;
class QgsClassificationMethod;
class ThemeLayer;

/**
 * Reads the head of a layer's classification in the theme XML and gives the
 * vector layer an empty renderer of the right kind (single symbol,
 * categorized or graduated); the classes follow from the SLD rules.
 */
class ClassificationReader
{
  public:
    /**
     * Reads from the start of the classification section. Leaves the reader
     * on the first ClassSymbol start tag, or on the end tag of the
     * classification (or of the layer's ArcGIS, GIS or NamedLayer element)
     * when there is none; it never reads past those ends.
     */
    static void readClassification( QXmlStreamReader &xml, ThemeLayer &layer );

    /**
     * The QGIS classification method for a ClassType text ("DefinedInterval",
     * "NaturalBreaks", "EqualInterval", "Quantile", "StandardDeviation");
     * null for any other text. The caller owns it.
     */
    static QgsClassificationMethod *methodForClassType( const QString &classType );
};

#endif // CLASSIFICATIONREADER_H
