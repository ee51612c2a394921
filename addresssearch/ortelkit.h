#ifndef ORTELKIT_H
#define ORTELKIT_H

#include <QObject>
#include <QString>

#include <qgisplugin.h>

class QAction;
class QgisInterface;

/*
 * The plugin's metadata, built when the library is loaded (ortelkitplugin.cpp).
 * The exports hand QGIS their addresses.
 */
extern const QString sName;
extern const QString sDescription;
extern const QString sCategory;
extern const QString sPluginVersion;
extern const QString sPluginIcon;

/**
 * The address search plugin object: one action "Adresssuche" in the QGIS
 * toolbar and in the plugin menu "&Morvane"; every trigger opens a new
 * address search dock.
 */
class ortelkit : public QObject, public QgisPlugin
{
    Q_OBJECT

  public:
    explicit ortelkit( QgisInterface *iface );
    ~ortelkit() override;

  public slots:
    //! Creates the action and puts it into the toolbar and the plugin menu.
    void initGui() override;

    //! Opens a new dock in the left dock area of the QGIS main window.
    void run();

    /**
     * Takes the action out of the plugin menu and the toolbar and deletes it.
     * Open docks stay. Calling it again does nothing.
     */
    void unload() override;

  private:
    QgisInterface *iface = nullptr;
    QAction *action = nullptr;
};

#endif // ORTELKIT_H
