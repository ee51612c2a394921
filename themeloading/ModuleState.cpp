/*
 * Defines the library-wide globals and small helpers: the message box title, the two
 * reference-scale range checks against MAX_REFERENCE_SCALE, and a lookup of the network share
 * behind a drive letter through Platform.
 */
#include "ModuleState.h"

#include "Platform.h"

#include <QDebug>

#include <cmath>

QgisInterface *gQgisInterface = nullptr;
QString sPluginVersionCopy;
QMap<QString, QString> sDriveUncCache;

QString messageTitle()
{
  return QStringLiteral( "Kartavia" );
}

bool isReferenceScaled( double referenceScale )
{
  // For example, 1 gives false and 5000 gives true; NaN gives false because every comparison with
  // NaN fails.
  return referenceScale > 1.0 && referenceScale <= MAX_REFERENCE_SCALE;
}

bool isReadableReferenceScale( double value )
{
  // Unlike isReferenceScaled, 0 and negative values pass.
  return std::isfinite( value ) && value <= MAX_REFERENCE_SCALE;
}

QString resolveNetworkDrive( const QString &driveName )
{
  const QString unc = Platform::uncPathOfDrive( driveName );
  if ( unc.isEmpty() )
  {
    qDebug() << "Device not connected.";
    return QString();
  }
  qDebug().noquote() << QStringLiteral( "Connection name: " ) + unc;
  return unc;
}
