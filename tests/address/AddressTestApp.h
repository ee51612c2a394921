#ifndef ADDRESSTESTAPP_H
#define ADDRESSTESTAPP_H

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "qgsapplication.h"
#include "qgsproject.h"

/**
 * A test main() with a real QgsApplication whose profile and settings live in
 * a private temporary directory, so that parallel tests share nothing.
 */
#define ADDRESS_QGIS_TEST_MAIN( TestObject ) \
  int main( int argc, char **argv ) \
  { \
    QTemporaryDir profileDir; \
    QCoreApplication::setOrganizationName( QStringLiteral( "KartaviaTest" ) ); \
    QCoreApplication::setApplicationName( QStringLiteral( #TestObject ) ); \
    QSettings::setDefaultFormat( QSettings::IniFormat ); \
    QSettings::setPath( QSettings::IniFormat, QSettings::UserScope, profileDir.path() ); \
    int result = 0; \
    { \
      QgsApplication app( argc, argv, true, profileDir.path() ); \
      QgsApplication::initQgis(); \
      { \
        TestObject tc; \
        QTEST_SET_MAIN_SOURCE_PATH \
        result = QTest::qExec( &tc, argc, argv ); \
      } \
      QgsProject::instance()->clear(); \
      QgsApplication::exitQgis(); \
    } \
    return result; \
  }

#endif // ADDRESSTESTAPP_H
