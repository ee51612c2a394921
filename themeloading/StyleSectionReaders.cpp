#include "StyleSectionReaders.h"

#include "SldRuleReader.h"
#include "ThemeStyleReader.h"

#include <QtGlobal>

// Label and annotation classes are not converted yet; their sections are passed over.

void StyleSectionReaders::readLabelClasses( QXmlStreamReader &xml, ThemeLayer &layer )
{
  Q_UNUSED( xml )
  Q_UNUSED( layer )
}

void StyleSectionReaders::readAnnotationClasses( QXmlStreamReader &xml, ThemeLayer &layer )
{
  Q_UNUSED( xml )
  Q_UNUSED( layer )
}

void StyleSectionReaders::readClassification( QXmlStreamReader &xml, ThemeLayer &layer )
{
  ThemeStyleReader::readClassification( xml, layer );
}

void StyleSectionReaders::readSldRules( QXmlStreamReader &sld, QXmlStreamReader &xml, ThemeLayer &layer )
{
  SldRuleReader::readRules( sld, xml, layer );
}

// Raster rules are not converted yet: the layer keeps the renderer its provider gave it.
void StyleSectionReaders::readRasterRule( QXmlStreamReader &sld, ThemeLayer &layer )
{
  Q_UNUSED( sld )
  Q_UNUSED( layer )
}
