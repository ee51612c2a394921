#ifndef THEMEXMLREDUCTION_H
#define THEMEXMLREDUCTION_H

#include <QByteArray>

/**
 * A copy of a theme XML without what the tree's reader passes over unread,
 * so that the pull parser has less to read:
 *
 * - the content of each style section ("GIS") of a layer (a child of a
 *   NamedLayer of the root LayerGroup), unless a LayerGroup, NamedLayer or
 *   MapUrl element lies inside it, on which the reader acts, or a MapUrl
 *   came before it, whose source reading could still go on there;
 * - white space between tags that is no element's whole text: before a
 *   start tag, or after an end tag or an empty-element tag.
 *
 * The copy is made only for a document that PlainXmlScanner checks
 * completely, so the parts left out have no parse error to report; the
 * reader sees the same elements, attributes and element texts in the same
 * order. Line and column numbers differ: the reader reads the original
 * again where it meets an error in the copy.
 */
class ThemeXmlReduction
{
  public:
    /**
     * Makes \a reduced from \a data. \returns false when \a data is outside
     * the plain part of XML; \a reduced is then to be ignored.
     */
    static bool reduce( const QByteArray &data, QByteArray &reduced );
};

#endif // THEMEXMLREDUCTION_H
