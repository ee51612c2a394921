#ifndef THEMELOADER_H
#define THEMELOADER_H

#include <QString>

class QgisInterface;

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
};

#endif // THEMELOADER_H
