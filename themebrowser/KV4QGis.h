#ifndef KV4QGIS_H
#define KV4QGIS_H

#include <QObject>
#include <QString>

#include <qgisplugin.h>

class QAction;
class QgisInterface;

/*
 * The plugin's metadata, built when the library is loaded (kv4qgisplugin.cpp).
 * The exports hand QGIS their addresses.
 */
extern const QString sName;
extern const QString sDescription;
extern const QString sCategory;
extern const QString sPluginVersion;
extern const QString sPluginIcon;

/**
 * The Kartavia plugin object: one action "Kartavia" in the QGIS toolbar and
 * in the plugin menu "&Morvane"; every trigger opens a new theme browser dock.
 */
class KV4QGis : public QObject, public QgisPlugin
{
    Q_OBJECT

  public:
    //! Keeps \a iface and hands it, with the version text, to the theme loader.
    explicit KV4QGis( QgisInterface *iface );
    ~KV4QGis() override;

  public slots:
    //! Creates the action and puts it into the toolbar and the plugin menu.
    void initGui() override;

    //! Opens a new dock in the left dock area of the QGIS main window.
    void run();

    /**
     * Takes the action out of the plugin menu and the toolbar and deletes it.
     * Open docks stay; the KVIMS connect dialogs and zoom-set lists are
     * deleted. Calling it again does nothing.
     */
    void unload() override;

    //! There is no help.
    void help();

  private:
    QgisInterface *iface = nullptr;
    QAction *action = nullptr;
};

#endif // KV4QGIS_H
