#ifndef SYMBOLOGYTESTSUPPORT_H
#define SYMBOLOGYTESTSUPPORT_H

#include <QString>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <qgsapplication.h>

//! Runs a QtTest class inside an offscreen QgsApplication with a private profile.
int runQgisTest( int argc, char **argv, QObject *test );

/**
 * Moves \a xml to the \a occurrence-th start tag named \a element
 * (0 = the first); false when there is none.
 */
bool moveToStart( QXmlStreamReader &xml, const QString &element, int occurrence = 0 );

//! Resets the module's scale settings to their initial values.
void resetScaleState();

#define KV_QGIS_TEST_MAIN( TestClass ) \
  int main( int argc, char **argv ) \
  { \
    TestClass test; \
    return runQgisTest( argc, argv, &test ); \
  }

#endif // SYMBOLOGYTESTSUPPORT_H
