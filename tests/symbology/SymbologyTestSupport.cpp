/*
 * Advances a QXmlStreamReader from wherever it stands to the occurrence-th matching start tag,
 * counting from zero, and returns false at the document's end.
 */
#include "SymbologyTestSupport.h"

#include "ModuleState.h"

#include <QTest>

bool moveToStart( QXmlStreamReader &xml, const QString &element, int occurrence )
{
  int seen = 0;
  while ( !xml.atEnd() )
  {
    xml.readNext();
    if ( xml.isStartElement() && xml.name() == element && seen++ == occurrence )
      return true;
  }
  return false;
}
