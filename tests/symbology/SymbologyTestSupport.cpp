#include "SymbologyTestSupport.h"

#include "ModuleState.h"

#include <QTest>

int runQgisTest( int argc, char **argv, QObject *test )
{
  QTemporaryDir profile;
  qputenv( "QT_QPA_PLATFORM", "offscreen" );
  QgsApplication app( argc, argv, true, profile.path() );
  QgsApplication::initQgis();
  const int result = QTest::qExec( test, argc, argv );
  QgsApplication::exitQgis();
  return result;
}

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

void resetScaleState()
{
  gScaleSymbols = false;
  gReferenceScale = 1.0;
}
