#ifndef SLDSEMANTICTYPESCAN_H
#define SLDSEMANTICTYPESCAN_H

#include <QByteArray>
#include <QHash>
#include <QString>

/**
 * Finds the semantic type of every layer of a theme SLD in one quick pass
 * over its bytes (PlainXmlScanner), with the answers the tree's pull-parser
 * scan gives: a Name element directly after a NamedLayer start names the
 * layer, and the first SemanticTypeIdentifier text that follows while a
 * layer is named is that layer's answer (local element names compared
 * without regard to case).
 *
 * The pass gives up on a document outside the plain part of XML, and on an
 * answer whose text has a reference, a line end with a carriage return or an
 * element inside; the caller then scans with QXmlStreamReader. A document it
 * answers has no parse error, so none is lost.
 *
 * The theme SLD is read for every theme of the tree; a full pull parser
 * costs several times this pass for a document that is then thrown away.
 */
class SldSemanticTypeScan
{
  public:
    /**
     * Fills \a semanticTypes with each layer id and its first semantic type
     * in \a data. \returns false when the pass gives up; \a semanticTypes is
     * then to be ignored.
     */
    static bool scan( const QByteArray &data, QHash<QString, QString> &semanticTypes );
};

#endif // SLDSEMANTICTYPESCAN_H
