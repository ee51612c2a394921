#ifndef LABELCLASSREADER_H
#define LABELCLASSREADER_H

class QgsVectorLayer;
class QXmlStreamReader;
class ThemeLayer;

/**
 * Turns the AutoLabel section of a point, line or polygon layer of the
 * theme XML into the labeling of its vector layer: one class without a
 * where clause gives simple labeling, classes with where clauses give
 * rule-based labeling, each rule with the class's filter and scale range.
 */
class LabelClassReader
{
  public:
    /**
     * Reads from the AutoLabel start tag \a xml stands on. Sets the module's
     * scale settings from \a layer first, so that the text symbols are read
     * with this layer's sizes.
     *
     * Leaves the reader on the AutoLabel end tag, or, when the section is
     * not closed, on the Classification start tag or the end tag of the
     * layer's section that ended it; a caller looks at that token before it
     * reads on.
     */
    static void readLabelClasses( QXmlStreamReader &xml, ThemeLayer &layer );

    /**
     * The scale range of a label class from its MinScale and MaxScale:
     * MinScale is the most zoomed-out denominator and MaxScale the most
     * zoomed-in one; when both are set the smaller is taken as the zoomed-in
     * limit, whichever attribute holds it. 0 means no limit.
     */
    static void scaleRange( double minScale, double maxScale, double &zoomedOut, double &zoomedIn );

    /**
     * Keeps the label distances of \a layer that are metres on the ground (a
     * LineOffset) at that length on a layer whose renderer draws at
     * \a referenceScale: QGIS scales every label length by the reference
     * scale, metres too, so that they would grow with the square of the
     * zoom. A distance the labeling gives by its own data-defined value is
     * left as it is.
     */
    static void keepDistancesOnTheGround( QgsVectorLayer &layer, double referenceScale );
};

#endif // LABELCLASSREADER_H
