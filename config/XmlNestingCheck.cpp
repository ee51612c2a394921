/*
 * Streams the document once, counting open elements, and keeps the error text and position when
 * parsing fails or nesting passes the limit.
 */
#include "XmlNestingCheck.h"

#include <QXmlStreamReader>

XmlNestingCheck::XmlNestingCheck( int maxDepth )
  : mMaxDepth( maxDepth )
{
}

bool XmlNestingCheck::check( const QByteArray &content )
{
  mErrorString.clear();
  mLineNumber = 0;
  mColumnNumber = 0;

  QXmlStreamReader reader( content );
  int depth = 0;
  while ( !reader.atEnd() )
  {
    reader.readNext();
    // With maxDepth 2, a third nested start element makes depth 3; the raised error makes atEnd
    // true and ends the loop.
    if ( reader.isStartElement() && ++depth > mMaxDepth )
      reader.raiseError( QStringLiteral( "Elemente sind tiefer als %1 Ebenen verschachtelt" ).arg( mMaxDepth ) );
    else if ( reader.isEndElement() )
      --depth;
  }
  if ( !reader.hasError() )
    return true;
  mErrorString = reader.errorString();
  mLineNumber = reader.lineNumber();
  mColumnNumber = reader.columnNumber();
  return false;
}
