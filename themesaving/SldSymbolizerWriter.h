#ifndef SLDSYMBOLIZERWRITER_H
#define SLDSYMBOLIZERWRITER_H

#include <QDomDocument>
#include <QDomElement>

class QgsFillSymbol;
class QgsLineSymbol;
class QgsMarkerSymbol;

/**
 * Writes the symbolizer of one class of a vector renderer for its rule in
 * the theme SLD: the first suitable symbol layer in SLD 1.0 terms (marks,
 * strokes, fills and CSS parameters). The readers of the theme SLD take only
 * the symbolizer's name; the symbol itself is read from the theme XML.
 *
 * Each writer reports its own failure in a message box and returns the
 * symbolizer as far as it was built. A null symbol gives a symbolizer with
 * its geometry only.
 */
class SldSymbolizerWriter
{
  public:
    //! A PointSymbolizer of the first layer of \a symbol.
    static QDomElement WriteSLD_Point( QDomDocument doc, const QgsMarkerSymbol *symbol );

    //! A LineSymbolizer; a Stroke only when the first layer is a simple line.
    static QDomElement WriteSLD_Line( QDomDocument doc, const QgsLineSymbol *symbol );

    //! A PolygonSymbolizer of the first simple fill layer of \a symbol.
    static QDomElement WriteSLD_Polygon( QDomDocument doc, const QgsFillSymbol *symbol );
};

#endif // SLDSYMBOLIZERWRITER_H
