#ifndef ZOOMMAPPEGUI_H
#define ZOOMMAPPEGUI_H

#include "ui_ZoomMappeGUI.h"

#include <QDockWidget>
#include <QMap>
#include <QString>

#include <optional>

#include <qgscoordinatereferencesystem.h>
#include <qgsrectangle.h>

class QListWidgetItem;

/**
 * The list of a zoom set's extents in the right dock area of the QGIS main
 * window: the names, filtered by a search text (case-sensitive); a double
 * click or "Anzeigen" zooms the map canvas to the chosen extent.
 *
 * Deleted when it is closed, and when the plugin is unloaded.
 */
class ZoomMappeGUI : public QDockWidget, public Ui::dwZoomMappe
{
    Q_OBJECT

  public:
    /**
     * Builds the list of \a extents of the zoom set \a name and adds the dock
     * to the QGIS main window. \a extentCrs is the coordinate system of the
     * extents; when the canvas shows another one by the time of a zoom, the
     * extent is transformed. Invalid: the extents are used as they are.
     */
    ZoomMappeGUI( QWidget *parent, Qt::WindowFlags flags, const QString &name, const QMap<QString, QgsRectangle> &extents,
                  const QgsCoordinateReferenceSystem &extentCrs = QgsCoordinateReferenceSystem() );
    ~ZoomMappeGUI() override;

    //! The extents by name, fixed when the dock was made.
    QMap<QString, QgsRectangle> extents;
    QgsCoordinateReferenceSystem extentCrs;

  public slots:
    //! Zooms the canvas to the extent of \a item.
    void ZoomTo( QListWidgetItem *item );
    //! Shows the names that contain the search text.
    void onTextChanged();
    void onpbSchliessenClicked( bool checked = false );
    //! Zooms to the first selected extent, if any.
    void onpbAnzeigenClicked( bool checked = false );

  private:
    void addExtentItem( const QString &name, const QgsRectangle &extent );
    //! \a extent in the canvas's coordinate system; none when it cannot be transformed.
    std::optional<QgsRectangle> inCanvasCrs( const QgsRectangle &extent ) const;
};

#endif // ZOOMMAPPEGUI_H
