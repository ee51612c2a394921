#ifndef XMLNESTINGCHECK_H
#define XMLNESTINGCHECK_H

#include <QByteArray>
#include <QString>

/**
 * Reads a whole XML document once, before it is handed to a reader that
 * builds a tree of it or queries it: the query engine and the document tree
 * recurse once per level and build texts that grow with the depth, so a
 * document nested far deeper than any real one is refused here, as is one
 * that is not well-formed or whose bytes do not match its declared encoding.
 */
class XmlNestingCheck
{
  public:
    //! \param maxDepth the deepest element allowed; the document element is level 1
    explicit XmlNestingCheck( int maxDepth );

    //! True when \a content is well-formed and nests at most maxDepth levels.
    bool check( const QByteArray &content );

    //! The parser's error text, or the nesting error; empty after a successful check.
    QString errorString() const { return mErrorString; }
    qint64 lineNumber() const { return mLineNumber; }
    qint64 columnNumber() const { return mColumnNumber; }

  private:
    int mMaxDepth = 0;
    QString mErrorString;
    qint64 mLineNumber = 0;
    qint64 mColumnNumber = 0;
};

#endif // XMLNESTINGCHECK_H
