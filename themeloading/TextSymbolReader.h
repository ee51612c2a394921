#ifndef TEXTSYMBOLREADER_H
#define TEXTSYMBOLREADER_H

class QXmlStreamReader;
class QgsPalLayerSettings;

/**
 * Reads one TextSymbol element of the theme XML (a label class's text
 * style, or an annotation class) into label settings: font, size, colour,
 * spacing and multi-line alignment, halo, shadow and the data-defined
 * overrides.
 *
 * Sizes of halo and shadow are points; they become millimetres. A layer
 * with a reference scale draws them, and the text, at that scale through its
 * renderer's reference scale.
 */
class TextSymbolReader
{
  public:
    /**
     * Reads from the TextSymbol start tag \a xml stands on. The settings get
     * the text format and the data-defined properties read (the latter
     * replace those they had) when the element ends.
     *
     * Leaves the reader on the TextSymbol end tag; on a "Classification"
     * start tag (nothing is applied), or on the end tag of an enclosing
     * label class, annotation section or layer when the TextSymbol is not
     * closed (what was read is applied). A caller looks at that token before
     * it reads on.
     */
    static void readTextSymbol( QXmlStreamReader &xml, QgsPalLayerSettings &settings );

    //! True when \a xml stands on the end tag of a text symbol (any letter case).
    static bool isAtEnd( const QXmlStreamReader &xml );
};

#endif // TEXTSYMBOLREADER_H
