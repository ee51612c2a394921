#include "QgisTestApp.h"

#include <qgsapplication.h>
#include <qgsproject.h>

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

QgisTestApp::QgisTestApp( int &argc, char **argv )
  : mProfileDir( QDir::temp().filePath( QStringLiteral( "kv-qgis-test-XXXXXX" ) ) )
{
  if ( qEnvironmentVariableIsEmpty( "QT_QPA_PLATFORM" ) )
    qputenv( "QT_QPA_PLATFORM", "offscreen" );

  // QgsSettings and plain QSettings both end up below the private directory.
  const QString settingsPath = QDir( mProfileDir.path() ).filePath( QStringLiteral( "settings" ) );
  QDir().mkpath( settingsPath );
  QSettings::setPath( QSettings::IniFormat, QSettings::UserScope, settingsPath );
  QSettings::setPath( QSettings::NativeFormat, QSettings::UserScope, settingsPath );
  QCoreApplication::setOrganizationName( QStringLiteral( "QGIS" ) );
  QCoreApplication::setOrganizationDomain( QStringLiteral( "qgis.org" ) );
  QCoreApplication::setApplicationName( QStringLiteral( "QGIS3" ) );

  const QString profile = QDir( mProfileDir.path() ).filePath( QStringLiteral( "profile" ) );
  QDir().mkpath( profile );
  mApp = std::make_unique<QgsApplication>( argc, argv, true, profile, QStringLiteral( "desktop" ) );
  // The provider plugins (postgres, wms, ...) are found below the prefix; a QGIS_PREFIX_PATH given from outside wins.
  if ( qEnvironmentVariableIsEmpty( "QGIS_PREFIX_PATH" ) )
    QgsApplication::setPrefixPath( QStringLiteral( "/usr" ), true );
  QgsApplication::initQgis();
}

QgisTestApp::~QgisTestApp()
{
  // Layers must go while the providers are still there.
  QgsProject::instance()->clear();
  QgsApplication::exitQgis();
  mApp.reset();
}
