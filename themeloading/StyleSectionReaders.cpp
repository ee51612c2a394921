#include "StyleSectionReaders.h"

#include <QtGlobal>

// The label, classification and rule converters are called from here.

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
  Q_UNUSED( xml )
  Q_UNUSED( layer )
}

void StyleSectionReaders::readSldRules( QXmlStreamReader &sld, QXmlStreamReader &xml, ThemeLayer &layer )
{
  Q_UNUSED( sld )
  Q_UNUSED( xml )
  Q_UNUSED( layer )
}

void StyleSectionReaders::readRasterRule( QXmlStreamReader &sld, ThemeLayer &layer )
{
  Q_UNUSED( sld )
  Q_UNUSED( layer )
}
