#ifndef PLAINXMLSCANNER_H
#define PLAINXMLSCANNER_H

#include <QByteArray>
#include <QLatin1String>

/**
 * A quick pass over the bytes of an XML document in the plain part of XML
 * that the theme writer and the usual producers write, checked completely:
 * a declaration with version 1.0 and UTF-8 or no encoding (after an optional
 * UTF-8 byte-order mark); ASCII names with at most one colon and declared
 * namespace prefixes; quoted attribute values, each name once; text and
 * values of valid UTF-8 with the predefined entities and character
 * references; one root element, every tag closed by its own end tag.
 *
 * A document the pass accepts is one that QXmlStreamReader (namespace
 * processing on, as the readers use it) reads to its end without an error.
 * Anything else - comments, CDATA, a DOCTYPE, processing instructions, other
 * encodings, control characters, any fault - makes the pass give up, and the
 * caller reads the document with QXmlStreamReader. The pass does not build
 * tokens: it hands the runs of text and the tags to a handler.
 */
class PlainXmlScanner
{
  public:
    //! A run of bytes of the document.
    struct Span
    {
      const char *data = nullptr;
      int size = 0;

      bool operator==( Span other ) const;
      bool equals( QLatin1String text ) const;
      //! Compares ASCII letters without regard to case, as the readers compare element names.
      bool equalsIgnoringCase( QLatin1String name ) const;
      bool isOnlySpace() const;
    };

    struct Tag
    {
      //! The whole tag from '<' to '>'.
      Span bytes;
      //! The name as written, with its prefix.
      Span name;
      //! The name without its prefix.
      Span localName;
      //! An empty-element tag ("<a/>"), which is its own end.
      bool empty = false;
    };

    //! Receives the parts of the document in order; a false result ends the pass unsuccessfully.
    class Handler
    {
      public:
        virtual ~Handler();
        /**
         * The text between two tags, or before the root's tag or after its
         * end (white space there). \a plain is false when the text has a
         * reference or a carriage return, which a parser changes.
         */
        virtual bool text( Span run, bool plain ) = 0;
        virtual bool startTag( const Tag &tag ) = 0;
        virtual bool endTag( const Tag &tag ) = 0;
    };

    /**
     * Passes over \a data and hands its parts to \a handler.
     * \returns false when the document is outside the plain part of XML or
     * the handler stopped; what the handler received is then to be ignored.
     */
    static bool scan( const QByteArray &data, Handler &handler );
};

#endif // PLAINXMLSCANNER_H
