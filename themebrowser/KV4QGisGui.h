#ifndef KV4QGISGUI_H
#define KV4QGISGUI_H

#include "Config.h"
#include "KVIMSConnectGUI.h"
#include "ui_KV4QGisGuiBase.h"

#include <QDockWidget>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QVector>

#include <optional>

class KvplusThema;
class QAction;
class QKeyEvent;
class QMenu;
class QNetworkAccessManager;
class QNetworkReply;
class QTreeWidgetItem;

/**
 * The theme browser's dock: the departments and themes the user may read as
 * a tree, the KVIMS servers below it, the zoom sets, and for members of the
 * administrator group the editing commands.
 *
 * The configuration is read once, when the dock is built; the local part of
 * the tree is built from the theme files of the configured directories.
 */
class KV4QGisGui : public QDockWidget, public Ui_KV4QGisGuiBase
{
    Q_OBJECT

  public:
    KV4QGisGui( QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags() );
    ~KV4QGisGui() override;

    bool eventFilter( QObject *watched, QEvent *event ) override;

    //! What a key pressed on the tree does.
    enum class TreeKeyCommand
    {
      PassOn, //!< not a command key: the tree handles it (navigation, Enter, typing)
      Swallow, //!< a command key that does nothing here (no right, not an administrator)
      OpenThemeFiles, //!< Ctrl+B
      ConvertDepartmentTree, //!< Ctrl+E
      Rename, //!< F2
      Delete, //!< Delete
      Reload, //!< F5
      SaveTheme, //!< Ctrl+S
    };

    //! The command of \a event with \a selected as the tree's first selected item (may be null).
    TreeKeyCommand treeKeyCommand( const QKeyEvent &event, const QTreeWidgetItem *selected ) const;

    //! Rebuilds the local root from the configuration in memory; the server items stay.
    void reloadLocalTree();

    /**
     * Starts the department-tree converter for the configuration file \a configPath
     * and \a userKey. The converter is a Windows component; elsewhere it is not
     * available. Always false.
     */
    bool convertDepartmentTreeToXml( QString configPath, QString userKey, QString unused );

    //! The department record of the nearest item at or above \a item that carries one.
    static std::optional<Fachbereich> departmentOfItem( const QTreeWidgetItem *item );

    /**
     * Writes the single selected entry as a theme definition, from the map
     * selection when \a fromMapSelection is set, else without layers, into
     * \a theme's file, else \a path, else a new file of the department
     * (ThemeSaveCommand). Returns the record as built.
     */
    KvplusThema saveTheme( KvplusThema theme, bool fromMapSelection, QString path );

    //! Sets \a theme's filePath to a new, free theme XML name in \a dir.
    static void newThemeFileName( const QString &dir, KvplusThema &theme );

    //! The indexes of \a item and its ancestors in their parents, \a count of them, top first.
    static QVector<int> positionPath( const QTreeWidgetItem *item, int count );

    //! Reads the theme files at or below \a directory and places their themes below \a rootItem.
    void loadDepartmentDirectory( const QString &directory, QTreeWidgetItem *rootItem );

    //! The icon key for \a theme from the kinds of its layers.
    static int themeIconKind( const KvplusThema &theme );

    /**
     * Appends a new entry below the selected item and writes its empty theme
     * definition at \a path (a new file when empty); with \a makeFolder the
     * selected item becomes a folder.
     */
    void createSubEntry( bool makeFolder, const QString &path );

    //! Deletes the selected department with its theme files, after asking.
    void deleteDepartment();

    //! Appends a copy of every theme at or below \a item to \a themes, depth first.
    static void collectThemes( QTreeWidgetItem *item, QList<KvplusThema> &themes );

    //! The number of ancestors of \a item; -1 for none.
    static int itemDepth( const QTreeWidgetItem *item );

    //! Deletes the theme XML and SLD of each of \a themes.
    static void deleteThemeFiles( const QList<KvplusThema *> &themes );

    //! The configuration of the current user, read when the dock was built.
    Config config;

    //! The KVIMS connect dialog while it is open; there is one at a time, and it goes with the dock.
    QPointer<KVIMSConnectGUI> kvimsConnectDialog;

    // The editing actions; null unless the user is in the administrator group.
    QAction *actFachbereichAnlegen = nullptr;
    QAction *actNeuerUntereintrag = nullptr;
    QAction *actFachbereichUmbenennen = nullptr;
    QAction *actFachbereichLoeschen = nullptr;
    QAction *actEintragUmbenennen = nullptr;
    QAction *actThemaSpeichern = nullptr;
    QAction *actEintragLoeschen = nullptr;

    //! The tree's icons by key.
    QHash<int, QIcon> icons;

    //! Carries the KVIMS departments requests.
    QNetworkAccessManager *networkManager = nullptr;
    //! The replies of those requests, in request order.
    QList<QNetworkReply *> pendingReplies;
    //! The top-level item of each configured KVIMS server; the n-th request belongs to the n-th item.
    QList<QTreeWidgetItem *> serverItems;

    /**
     * Sends the departments request of \a server and appends its reply to
     * pendingReplies (null when the server's name is no server address, so
     * that the list stays in step with serverItems).
     */
    void requestDepartments( const Kvims &server );

    //! The index of \a reply in pendingReplies (the last one); -1 when it is not there.
    int indexOfPendingReply( QNetworkReply *reply ) const;

    // Context menus of top-level items, departments and entries; null unless the user is in the administrator group.
    QMenu *menuTop = nullptr;
    QMenu *menuFachbereich = nullptr;
    QMenu *menuEintrag = nullptr;

    //! The text a tree item had before an edit began.
    QString sItemTextBeforeEdit;

  public slots:
    void pbAddDir_clicked( bool checked );
    void pbAddKVIMS_clicked( bool checked );
    void btnShowZoom_clicked( bool checked );
    void KVIMSConnect();
    void on_treeItem_dblClicked( QTreeWidgetItem *twiThema, int i );
    void finishedSlot( QNetworkReply *reply );

  private slots:
    void on_buttonBox_accepted();
    void on_buttonBox_rejected();
    void on_buttonBox_helpRequested();
    void onCustomContextMenu( QPoint point );
    void RenameSlot();
    void DeleteSlot();
    void EintragNeuSlot();
    void FachbereichDlgSlot();
    void ThemaSpeichernSlot();
    void onTreeWidget_itemChanged( QTreeWidgetItem *item, int column );
    void contextMenuFB_Opening();
    void contextMenuEintrag_Opening();

  private:
    bool handleTreeKey( const QKeyEvent &event );
    void openThemeFiles( const QTreeWidgetItem *item );
    void fillIcons();
    QTreeWidgetItem *createLocalRoot();
    void addServerItems();
    //! Appends a top-level item for \a server to the tree and to serverItems and asks for its departments.
    void addServerItem( const Kvims &server );
    void createEditingCommands();
    void fillZoomSets();
};

#endif // KV4QGISGUI_H
