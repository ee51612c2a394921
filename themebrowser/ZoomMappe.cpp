/*
 * Reads a zoom file into a map from name to extent and then shows it. The constructor calls
 * readZoomFile, which checks and reads the file, parses it with ZoomFileReader, and transforms
 * each record's extent from the file's EPSG system into the canvas's when both are valid and
 * differ. Records whose extents cannot be transformed are skipped. With no extents nothing is
 * shown, with one the canvas zooms straight to it, and with more a ZoomMappeGUI dock lists them
 * together with the coordinate system they are in.
 */
#include "ZoomMappe.h"

#include "ModuleState.h"
#include "Platform.h"
#include "ThemeLoader.h"
#include "UserMessage.h"
#include "ZoomFileReader.h"
#include "ZoomMappeGUI.h"

#include <qgisinterface.h>
#include <qgscoordinatetransform.h>
#include <qgsexception.h>
#include <qgsmapcanvas.h>
#include <qgsproject.h>

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace
{
  // Gives an invalid default system when there is no interface or no canvas, and that alone turns
  // transformation off in readZoomFile.
  QgsCoordinateReferenceSystem canvasCrs()
  {
    if ( !gQgisInterface || !gQgisInterface->mapCanvas() )
      return QgsCoordinateReferenceSystem();
    return gQgisInterface->mapCanvas()->mapSettings().destinationCrs();
  }

  //! \a extent transformed; none when it cannot be.
  std::optional<QgsRectangle> transformed( const QgsCoordinateTransform &transformation, const QgsRectangle &extent )
  {
    try
    {
      // A non-finite box counts as a failure just like a QgsCsException, so callers see a single
      // outcome for both: nullopt.
      const QgsRectangle result = transformation.transformBoundingBox( extent );
      if ( result.isFinite() )
        return result;
    }
    catch ( QgsCsException & )
    {
    }
    return std::nullopt;
  }
}

ZoomMappe::ZoomMappe( const QString &name, const QString &path )
  : name( name )
{
  // The branches below depend only on extents, not on loaded. Every failure returns before
  // anything is inserted, so a failed read leaves extents empty and nothing is shown.
  loaded = readZoomFile( path );
  if ( extents.isEmpty() )
    return;
  if ( extents.size() == 1 )
  {
    // A single extent needs no choice, so no dock is built.
    ThemeLoader::zoomToExtent( extents.first() );
    return;
  }
  QWidget *mainWindow = gQgisInterface ? gQgisInterface->mainWindow() : nullptr;
  // The dock keeps its own copy of the extents. It gets targetCrs when the canvas had a valid one,
  // otherwise fileCrs, which may itself be invalid; in that case the extents are used as they are
  // when zooming.
  listDock = new ZoomMappeGUI( mainWindow, Qt::WindowFlags(), name, extents, targetCrs.isValid() ? targetCrs : fileCrs );
  listDock->show();
}

QString ZoomMappe::missingFileMessage( const QString &path )
{
  return QStringLiteral( "Kann Zoommappendatei " ) + path + QStringLiteral( " nicht finden!" );
}

QString ZoomMappe::unreadableFileMessage( const QString &path, const QString &errorText )
{
  return QStringLiteral( "Kann Zoommappendatei " ) + path + QStringLiteral( " nicht öffnen!" ) + QStringLiteral( "\r\n " ) + errorText;
}

bool ZoomMappe::readZoomFile( const QString &path )
{
  const QString localPath = Platform::localPath( path );
  // An empty path is rejected before the local path is checked. Both cases show the path as
  // configured, not the local one.
  if ( path.isEmpty() || !QFileInfo( localPath ).isFile() )
  {
    UserMessage::critical( nullptr, messageTitle(), missingFileMessage( path ) );
    return false;
  }

  QFile file( localPath );
  if ( !file.open( QIODevice::ReadOnly ) )
  {
    UserMessage::critical( nullptr, messageTitle(), unreadableFileMessage( path, file.errorString() ) );
    return false;
  }
  const QByteArray content = file.readAll();
  // readAll can stop short on an I/O error, so error() is checked afterwards to keep a partial
  // file from being parsed.
  if ( file.error() != QFileDevice::NoError )
  {
    UserMessage::critical( nullptr, messageTitle(), unreadableFileMessage( path, file.errorString() ) );
    return false;
  }
  ZoomFileReader reader;
  if ( !reader.read( content ) )
  {
    UserMessage::critical( nullptr, messageTitle(), unreadableFileMessage( path, reader.errorString() ) );
    return false;
  }

  targetCrs = canvasCrs();
  qDebug() << "Zoommappe Ziel-KBS:" << targetCrs.authid() << targetCrs.isValid();
  // An EPSG code of zero or less means the file names no system, which leaves fileCrs invalid.
  fileCrs = reader.epsg() > 0 ? QgsCoordinateReferenceSystem::fromEpsgId( reader.epsg() ) : QgsCoordinateReferenceSystem();
  qDebug() << "Zoommappe Datei-KBS:" << fileCrs.authid() << fileCrs.isValid();

  // Transformation runs only when both systems are valid and differ. If they are equal, or either
  // is invalid, the extents are kept as the file gives them.
  const bool transform = fileCrs.isValid() && targetCrs.isValid() && fileCrs != targetCrs;
  const QgsCoordinateTransform transformation = transform
      ? QgsCoordinateTransform( fileCrs, targetCrs, QgsProject::instance()->transformContext() )
      : QgsCoordinateTransform();
  const QList<ZoomFileReader::Record> records = reader.records();
  for ( const ZoomFileReader::Record &record : records )
  {
    // Without transformation the record's extent is wrapped as it is, so only a failed
    // transformation leads to the skip below.
    const std::optional<QgsRectangle> extent = transform ? transformed( transformation, record.extent ) : record.extent;
    if ( !extent )
    {
      qDebug() << "Zoommappe: Betrachtungsraum nicht umrechenbar, übergangen:" << record.name;
      continue;
    }
    // A repeated name keeps the later extent.
    extents.insert( record.name, *extent );
  }
  // Returns true even when every record was skipped; extents then stays empty and the constructor
  // shows nothing.
  return true;
}
