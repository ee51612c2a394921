#ifndef THEMELOADER_H
#define THEMELOADER_H

#include <QString>

class QgisInterface;
class QgsRectangle;
class KvplusThema;
class KvimsThema;
class Kvims;

/**
 * Turns themes into QGIS layers.
 */
class ThemeLoader
{
  public:
    /**
     * Keeps the host interface and the plugin's version text for the loader,
     * the zoom functions, the dock and the theme writer. Called once by the
     * plugin object before anything else of the loader runs.
     */
    static void setInterface( QgisInterface *iface, QString version );

    /**
     * Makes a layer for every layer record of \a theme, adds the valid ones
     * to the project, styles them from the theme XML and theme SLD, places
     * them in the layer tree (under a group for a group theme) and refreshes
     * the canvas. Sets ThemeLayer::mapLayer of each record (null when its
     * layer could not be made). Invalid layers are reported, not added.
     */
    static void loadTheme( KvplusThema &theme );

    /**
     * Adds the first layer of a KVIMS theme as one WMS layer through the
     * host interface, named like the theme. The server record is not used:
     * the service needs no credentials.
     */
    static void loadKvimsTheme( Kvims &server, KvimsThema &theme );

    //! Sets the canvas to \a extent (in the canvas's CRS) and refreshes it.
    static void zoomToExtent( const QgsRectangle &extent );
};

#endif // THEMELOADER_H
