#ifndef ZOOMMAPPE_H
#define ZOOMMAPPE_H

#include <QMap>
#include <QPointer>
#include <QString>

#include <qgscoordinatereferencesystem.h>
#include <qgsrectangle.h>

class ZoomMappeGUI;

/**
 * A zoom set ("Zoommappe") at work: the constructor reads the zoom file and
 * either zooms the map canvas to its only extent or opens a ZoomMappeGUI
 * with its extents in the right dock area.
 *
 * The extents are given in the canvas's coordinate system; the file's are
 * transformed when the two differ. Lives only while the dock's zoom button
 * is handled.
 */
class ZoomMappe
{
  public:
    //! Reads the file \a path (as the configuration stores it) of the zoom set \a name and shows it.
    ZoomMappe( const QString &name, const QString &path );

    /**
     * Reads the zoom file at \a path into the extents. A missing or unreadable
     * file is reported.
     * \returns true when the file was read
     */
    bool readZoomFile( const QString &path );

    //! The message for a zoom file that does not exist.
    static QString missingFileMessage( const QString &path );
    //! The message for a zoom file that cannot be opened or read; \a errorText says why.
    static QString unreadableFileMessage( const QString &path, const QString &errorText );

    QString name;
    QgsCoordinateReferenceSystem fileCrs;
    //! The canvas's coordinate system; invalid without a canvas.
    QgsCoordinateReferenceSystem targetCrs;
    QPointer<ZoomMappeGUI> listDock;
    bool loaded = false;
    //! Name to extent in the target coordinate system (or the file's without one), by name.
    QMap<QString, QgsRectangle> extents;
};

#endif // ZOOMMAPPE_H
