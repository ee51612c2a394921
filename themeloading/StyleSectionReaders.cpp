/*
 * Each virtual function of the default StyleSectionReaders passes its reader or readers and the
 * layer unchanged to one converter's static reader. A subclass installed in its place can
 * therefore take over any one section, while the default leaves every stream exactly where that
 * converter stopped.
 */
#include "StyleSectionReaders.h"

#include "AnnotationClassReader.h"
#include "LabelClassReader.h"
#include "SldRasterReader.h"
#include "SldRuleReader.h"
#include "ThemeStyleReader.h"

void StyleSectionReaders::readLabelClasses( QXmlStreamReader &xml, ThemeLayer &layer )
{
  LabelClassReader::readLabelClasses( xml, layer );
}

void StyleSectionReaders::readAnnotationClasses( QXmlStreamReader &xml, ThemeLayer &layer )
{
  AnnotationClassReader::readAnnotationClasses( xml, layer );
}

void StyleSectionReaders::readClassification( QXmlStreamReader &xml, ThemeLayer &layer )
{
  ThemeStyleReader::readClassification( xml, layer );
}

void StyleSectionReaders::readSldRules( QXmlStreamReader &sld, QXmlStreamReader &xml, ThemeLayer &layer )
{
  SldRuleReader::readRules( sld, xml, layer );
}

void StyleSectionReaders::readRasterRule( QXmlStreamReader &sld, ThemeLayer &layer )
{
  SldRasterReader::readRule( sld, layer );
}
