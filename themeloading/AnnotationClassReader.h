#ifndef ANNOTATIONCLASSREADER_H
#define ANNOTATIONCLASSREADER_H

class QXmlStreamReader;
class ThemeLayer;

/**
 * Turns the annotation classes ("annoclasses") of a "generic:text" layer of
 * the theme XML into rule-based labeling of its vector layer: one rule per
 * class, keyed on the class's symbol id, labelling the field "TEXTSTRING"
 * rotated by "ANGLE" with the class's text symbol.
 */
class AnnotationClassReader
{
  public:
    /**
     * Reads on from \a xml's position in the layer's part of the theme XML
     * to the end of the annotation classes, or to the end of the layer when
     * it has none. The annotations' reference scale goes into \a layer and
     * the module's scale settings.
     */
    static void readAnnotationClasses( QXmlStreamReader &xml, ThemeLayer &layer );
};

#endif // ANNOTATIONCLASSREADER_H
