#ifndef SYMBOLREADER_H
#define SYMBOLREADER_H

#include <QColor>
#include <QList>
#include <QMap>
#include <QString>

#include <qgsproperty.h>

class QXmlStreamReader;
class QgsColorRamp;
class QgsOuterGlowEffect;
class QgsSymbol;
class QgsSymbolLayer;

/**
 * Turns the symbol elements of a theme XML into QGIS symbols and symbol
 * layers: marker, line and fill layers, halos, colour ramps, the rotation
 * of a classification and whole class symbols.
 *
 * Sizes in the theme XML are points; they become millimetres. A layer that
 * gives its sizes at a reference scale draws them at that scale through its
 * renderer's reference scale, which the style application sets.
 *
 * Every reader is a pull-parser loop that examines the current token before
 * it advances and stops on its own end tag, so that the caller continues
 * right after the element that was read.
 */
class SymbolReader
{
  public:
    //! The packed colour blue * 65536 + green * 256 + red, opaque.
    static QColor colorFromInt( int packed );

    //! A size or offset in points as millimetres with one decimal, the unit the readers build symbols in.
    static double convertSize( double points );

    /**
     * Reads one marker SLayer (reader on its start tag) into a simple, font
     * or SVG marker layer; never null. \a multi is true inside a symbol
     * whose SType is "Multi".
     */
    static QgsSymbolLayer *readMarkerLayer( QXmlStreamReader &xml, bool multi );

    //! Reads one line SLayer (reader on its start tag); never null.
    static QgsSymbolLayer *readLineLayer( QXmlStreamReader &xml, bool multi );

    /**
     * Reads one fill SLayer (reader on its start tag); never null. The line
     * layers of its OutLine are appended to \a outlineLayers (caller owns them).
     */
    static QgsSymbolLayer *readFillLayer( QXmlStreamReader &xml, bool multi, QList<QgsSymbolLayer *> &outlineLayers );

    //! Reads a Halo element (reader on its start tag) into an outer glow.
    static QgsOuterGlowEffect *readHalo( QXmlStreamReader &xml );

    //! Reads a ColorRamp element (reader on its start tag); never null.
    static QgsColorRamp *readColorRamp( QXmlStreamReader &xml );

    /**
     * Reads the Rotation element that follows the class symbols of a
     * classification into a data-defined angle; an inactive property when
     * the next element is no Rotation.
     */
    static QgsProperty readRotation( QXmlStreamReader &xml );

    /**
     * Builds one symbol from the symbol element the reader stands in (or on,
     * for a ClassSymbol start tag). \a symbolizerName ("PointSymbolizer",
     * "LineSymbolizer", "PolygonSymbolizer") decides the kind of symbol.
     * \a classProperties, when given, receives "Andere" = "false" for a class
     * that is switched off. Returns null when no layer was read; the caller
     * owns the symbol.
     */
    static QgsSymbol *readClassSymbol( const QString &symbolizerName, QXmlStreamReader &xml,
                                       QMap<QString, QString> *classProperties );

    //! A local path for the SVG file \a storedPath of a theme file.
    static QString resolveSvgPath( const QString &storedPath );

    /**
     * True when the reader stands on the end tag of a layer's classification
     * (any letter case) or of its ArcGIS, GIS or NamedLayer element: no
     * classification or class-symbol reader goes past it.
     */
    static bool isAtSectionEnd( const QXmlStreamReader &xml );
};

#endif // SYMBOLREADER_H
