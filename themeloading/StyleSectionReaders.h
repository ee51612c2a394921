#ifndef STYLESECTIONREADERS_H
#define STYLESECTIONREADERS_H

class QXmlStreamReader;
class ThemeLayer;

/**
 * The converters that the style application hands a layer's sections to:
 * labels and annotation classes, classification and class symbols of the
 * theme XML, the rules of the theme SLD. Each gets the reader(s) by
 * reference and leaves them where it stopped.
 *
 * The functions of this class call the converters; a test may install a
 * subclass with ThemeStyleReader::setSectionReaders().
 */
class StyleSectionReaders
{
  public:
    virtual ~StyleSectionReaders() = default;

    //! At an "AutoLabel" start element of the theme XML.
    virtual void readLabelClasses( QXmlStreamReader &xml, ThemeLayer &layer );

    //! For a "generic:text" layer, at the theme XML's current position.
    virtual void readAnnotationClasses( QXmlStreamReader &xml, ThemeLayer &layer );

    //! At the start of the layer's classification in the theme XML.
    virtual void readClassification( QXmlStreamReader &xml, ThemeLayer &layer );

    //! At the first "Rule" of a point, line or polygon layer in the theme SLD.
    virtual void readSldRules( QXmlStreamReader &sld, QXmlStreamReader &xml, ThemeLayer &layer );

    //! At a "Rule" of a raster layer in the theme SLD.
    virtual void readRasterRule( QXmlStreamReader &sld, ThemeLayer &layer );
};

#endif // STYLESECTIONREADERS_H
