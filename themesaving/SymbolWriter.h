#ifndef SYMBOLWRITER_H
#define SYMBOLWRITER_H

#include <QDomDocument>
#include <QDomElement>
#include <QString>

class QgsFillSymbol;
class QgsFillSymbolLayer;
class QgsFontMarkerSymbolLayer;
class QgsLineSymbol;
class QgsLineSymbolLayer;
class QgsMarkerLineSymbolLayer;
class QgsMarkerSymbol;
class QgsSimpleLineSymbolLayer;
class QgsSimpleMarkerSymbolLayer;
class QgsSvgMarkerSymbolLayer;

/**
 * Writes QGIS symbols as symbol elements of the theme XML, the mirror of
 * SymbolReader: a head (Name, SType) and one SLayer per symbol layer, listed
 * from the topmost QGIS layer down, each with its Allgemein and Spezifisch
 * part. Nested symbols (outlines, the marker of a marker line, the line of a
 * line pattern, the marker of a point pattern) are written by the same
 * functions.
 *
 * Lengths are written in points at the reference scale of the layer being
 * saved (gSaveReferenceScale); every value is written so that SymbolReader
 * builds the same symbol layer again, within what the format carries.
 *
 * Each writer reports its own failure in a message box and returns the
 * element as far as it was built. The symbols are only read. A null symbol
 * or layer gives an element without content.
 */
class SymbolWriter
{
  public:
    //! The symbol element \a tag named \a name of a line symbol.
    static QDomElement WriteXML_Line( QDomDocument doc, const QString &tag, const QString &name, const QgsLineSymbol *symbol );

    //! The symbol element \a tag named \a name of a marker symbol.
    static QDomElement WriteXML_Point( QDomDocument doc, const QString &tag, const QString &name, const QgsMarkerSymbol *symbol );

    //! The symbol element \a tag named \a name of a fill symbol.
    static QDomElement WriteXML_Polygon( QDomDocument doc, const QString &tag, const QString &name, const QgsFillSymbol *symbol );

    /**
     * A simple line SLayer; "Cartographic" when the line needs what only a
     * cartographic line carries (offset, cap, join, a custom dash pattern).
     */
    static QDomElement WriteXML_SLayerLine( QDomDocument doc, const QgsSimpleLineSymbolLayer *layer, int index );

    //! A marker line SLayer with its marker symbol.
    static QDomElement WriteXML_SLayerLine( QDomDocument doc, const QgsMarkerLineSymbolLayer *layer, int index );

    static QDomElement WriteXML_SLayerPoint( QDomDocument doc, const QgsSimpleMarkerSymbolLayer *layer, int index );
    static QDomElement WriteXML_SLayerPoint( QDomDocument doc, const QgsFontMarkerSymbolLayer *layer, int index );
    static QDomElement WriteXML_SLayerPoint( QDomDocument doc, const QgsSvgMarkerSymbolLayer *layer, int index );

    //! A line layer inside a fill symbol: a transparent fill with the line as its OutLine.
    static QDomElement WriteXML_SLayerBorderLine( QDomDocument doc, const QgsLineSymbolLayer *layer, int index );

    //! A fill SLayer; a simple fill's stroke becomes its OutLine.
    static QDomElement WriteXML_SLayerPolygon( QDomDocument doc, const QgsFillSymbolLayer *layer, int index );
};

#endif // SYMBOLWRITER_H
