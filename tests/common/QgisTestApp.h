#ifndef QGISTESTAPP_H
#define QGISTESTAPP_H

#include <QString>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <qgsapplication.h>

/**
 * A real QgsApplication for a test process: offscreen (unless the platform
 * is chosen already), the QGIS prefix set so that the provider plugins load,
 * initQgis() done, with the QGIS profile, QSettings and
 * qgis.db in a private temporary directory so that parallel test processes
 * never share settings. The destructor clears the project and calls
 * exitQgis().
 *
 * Use KV_QGIS_TEST_MAIN( TestClass ) in place of QTEST_MAIN.
 */
class QgisTestApp
{
  public:
    QgisTestApp( int &argc, char **argv );
    ~QgisTestApp();

    QgisTestApp( const QgisTestApp & ) = delete;
    QgisTestApp &operator=( const QgisTestApp & ) = delete;

    //! The private directory that holds the profile and the settings.
    QString profilePath() const { return mProfileDir.path(); }

  private:
    QTemporaryDir mProfileDir;
    std::unique_ptr<QgsApplication> mApp;
};

//! A test main() with a QgisTestApp; the test object dies before QGIS exits.
#define KV_QGIS_TEST_MAIN( TestObject ) \
  int main( int argc, char **argv ) \
  { \
    QgisTestApp qgisTestApp( argc, argv ); \
    int result = 0; \
    { \
      TestObject tc; \
      QTEST_SET_MAIN_SOURCE_PATH \
      result = QTest::qExec( &tc, argc, argv ); \
    } \
    return result; \
  }

#endif // QGISTESTAPP_H
