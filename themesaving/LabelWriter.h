#ifndef LABELWRITER_H
#define LABELWRITER_H

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QString>

class QgsPalLayerSettings;

/**
 * Writes the label settings of one label class as the children of its
 * AutoLabelClass in the theme XML, the mirror of the label readers: Text
 * (the field or expression shown), TextSymbol (font, colour, size, halo,
 * spacing, case and the data-defined overrides) and the placement elements
 * of the layer's geometry kind. The settings are only read.
 */
class LabelWriter
{
  public:
    /**
     * The Text element: the expression as QGIS writes it ("qgis" parser)
     * when the settings label an expression, else the field in brackets.
     */
    static QDomElement WriteXML_LabelText( QDomDocument doc, const QgsPalLayerSettings &settings, bool labelsEnabled );

    //! The TextSymbol element.
    static QDomElement WriteXML_TextSymbol( QDomDocument doc, const QgsPalLayerSettings &settings );

    /**
     * The placement elements for \a semanticType ("generic:point",
     * "generic:line", "generic:polygon"), in document order; none for any
     * other type.
     */
    static QList<QDomElement> WriteXML_Placement( QDomDocument doc, const QgsPalLayerSettings &settings, const QString &semanticType );
};

#endif // LABELWRITER_H
