#ifndef LABELSECTIONXML_H
#define LABELSECTIONXML_H

#include <QString>

#include <optional>

class QXmlStreamAttributes;
class QXmlStreamReader;

/**
 * Steps and values shared by the label readers of the theme XML: they
 * advance before they look at a token, report a reader error as the section
 * readers do, and never read past the end of the layer's section.
 */
class LabelSectionXml
{
  public:
    /**
     * Advances \a xml; false at the end of the document or on a reader error,
     * which is shown as a parse error of the theme XML.
     */
    static bool next( QXmlStreamReader &xml );

    //! The text of the current element; a reader error on the way is shown.
    static QString elementText( QXmlStreamReader &xml );

    //! True on the end tag of the layer's ArcGIS, GIS or NamedLayer element.
    static bool isAtLayerEnd( const QXmlStreamReader &xml );

    /**
     * True on the end tag of a label class, of the label or annotation
     * section (any letter case), or of the layer's section.
     */
    static bool isAtLabelSectionEnd( const QXmlStreamReader &xml );

    //! True on the start tag of a classification (exact): the labels of a layer stand before it.
    static bool isAtClassification( const QXmlStreamReader &xml );

    //! A real-valued attribute, a decimal comma counting as a point; none when it is no finite number.
    static std::optional<double> real( const QXmlStreamAttributes &attributes, const QString &name );

    //! A whole-number attribute; none when it is no whole number.
    static std::optional<int> whole( const QXmlStreamAttributes &attributes, const QString &name );
};

#endif // LABELSECTIONXML_H
