/*
 * Runs the theme browser dock. Its tree's first top-level item is the local root, built from the
 * configured departments and directories, followed by one top-level item per KVIMS server whose
 * departments arrive by network reply. Key presses on the tree are filtered and mapped to
 * commands. The context menus and slots hand the work to short-lived command objects for editing,
 * deleting, saving and menus, which act on the dock's config, icons, tree and sItemTextBeforeEdit.
 * Server items and pending replies are kept in two parallel lists, so a finished reply finds its
 * server item by position.
 */
#include "KV4QGisGui.h"

#include "EntryDeleteCommand.h"
#include "EntryEditCommands.h"
#include "KvimsDepartmentsClient.h"
#include "KvimsServerCommand.h"
#include "KvimsThema.h"
#include "KvplusThema.h"
#include "ModuleState.h"
#include "Platform.h"
#include "RecordMetaTypes.h"
#include "ThemeDefinitionFile.h"
#include "ThemeDirectoryCommand.h"
#include "ThemeFormat.h"
#include "ThemeLoader.h"
#include "ThemeSaveCommand.h"
#include "ThemeTreeBuilder.h"
#include "TreeItems.h"
#include "TreeMenus.h"
#include "UserMessage.h"
#include "WaitCursor.h"
#include "ZoomMappe.h"

#include <QAction>
#include <QDebug>
#include <QDesktopServices>
#include <QFileInfo>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QSignalBlocker>
#include <QTreeWidgetItem>
#include <QUrl>

namespace
{
  // This name is compared exactly against department names to pick the edit-template icon.
  const QString sEditTemplatesDepartment = QStringLiteral( "editiervorlagen" );

  //! Icon key and file below ":/kv4qgis/images/".
  struct IconEntry
  {
    int key;
    const char *file;
  };

  // fillIcons reads this table into the icons map once per dock; a key missing here yields a null
  // icon from icons.value.
  const IconEntry sIconFiles[] =
  {
    { ThemeTreeBuilder::IconFolder, "kv_folder.ico" },
    { ThemeTreeBuilder::IconMixedLayers, "kv_tree_map.ico" },
    { ThemeTreeBuilder::IconNoLayers, "kv_tree_nomap.ico" },
    { ThemeTreeBuilder::IconRoot, "kv_fachbereiche.ico" },
    { ThemeTreeBuilder::IconServer, "netfol.ico" },
    { ThemeTreeBuilder::IconPoint, "kv_tree_layer_point5.ico" },
    { ThemeTreeBuilder::IconLine, "kv_tree_layer_line5.ico" },
    { ThemeTreeBuilder::IconPolygon, "kv_tree_layer_polygon5.ico" },
    { ThemeTreeBuilder::IconRaster, "kv_tree_raster.ico" },
    { ThemeTreeBuilder::IconWms, "kv_tree_raster_web.ico" },
    { ThemeTreeBuilder::IconText, "kv_tree_text.ico" },
    { ThemeTreeBuilder::IconImageCatalog, "CreateCatalog.png" },
    { ThemeTreeBuilder::IconEditTemplates, "_kv_folderEditMask_.png" },
  };

  template <typename Record>
  bool carries( const QVariant &data )
  {
    // This is true only when the variant holds exactly Record, not some other type.
    return data.userType() == qMetaTypeId<Record>();
  }

  //! The server record of the top-level item above \a item; none without a parent.
  std::optional<Kvims> serverAbove( const QTreeWidgetItem *item )
  {
    // Starting at the parent makes a top-level item yield none. The walk ends at the top-level
    // ancestor, which yields a record only if it carries a Kvims, as server items do.
    const QTreeWidgetItem *top = item->parent();
    if ( !top )
      return std::nullopt;
    while ( top->parent() )
      top = top->parent();
    const QVariant data = top->data( 0, Qt::UserRole );
    if ( !carries<Kvims>( data ) )
      return std::nullopt;
    return data.value<Kvims>();
  }

  void openInDesktop( const QString &path )
  {
    // A file that cannot be opened is only logged.
    if ( !QDesktopServices::openUrl( QUrl::fromLocalFile( path ) ) )
      qDebug() << "Datei nicht geöffnet:" << path;
  }
}

KV4QGisGui::KV4QGisGui( QWidget *parent, Qt::WindowFlags flags )
  : QDockWidget( parent, flags )
{
  // The types are registered here as well as in the plugin, before setupUi and before any item
  // carries a record.
  RecordMetaTypes::registerAll();
  // The form names the dock "KV4QGisGuiBase".
  setupUi( this );

  // The filter sees the tree's key presses and shortcut overrides before the tree does.
  treeWidget->installEventFilter( this );
  // The icons come first because createLocalRoot and addServerItems set them on the items they
  // create.
  fillIcons();

  {
    const QSignalBlocker blocker( treeWidget );
    treeWidget->insertTopLevelItem( 0, createLocalRoot() );
  }

  connect( treeWidget, SIGNAL( itemDoubleClicked( QTreeWidgetItem *, int ) ), this, SLOT( on_treeItem_dblClicked( QTreeWidgetItem *, int ) ) );
  connect( treeWidget, SIGNAL( itemChanged( QTreeWidgetItem *, int ) ), this, SLOT( onTreeWidget_itemChanged( QTreeWidgetItem *, int ) ) );

  // The manager must exist before addServerItems, whose requests go out through it; its finished
  // signal feeds finishedSlot.
  networkManager = new QNetworkAccessManager( this );
  connect( networkManager, SIGNAL( finished( QNetworkReply * ) ), this, SLOT( finishedSlot( QNetworkReply * ) ) );

  addServerItems();

  // Only admins get the context menus and their actions; everyone else loses the two add buttons.
  if ( config.isKvAdmin )
  {
    createEditingCommands();
  }
  else
  {
    pbAddDir->hide();
    pbAddKVIMS->hide();
  }

  fillZoomSets();
  // The pointer is reset here; pbAddKVIMS_clicked creates the dialog on first use.
  kvimsConnectDialog = nullptr;
}

KV4QGisGui::~KV4QGisGui()
{
  // The dialog has no parent; it goes with the dock that opened it.
  delete kvimsConnectDialog.data();
}

void KV4QGisGui::fillIcons()
{
  for ( const IconEntry &entry : sIconFiles )
    icons.insert( entry.key, QIcon( QStringLiteral( ":/kv4qgis/images/" ) + QLatin1String( entry.file ) ) );
}

QTreeWidgetItem *KV4QGisGui::createLocalRoot()
{
  // Filled before it enters the tree, so that the view does not follow every insertion.
  QTreeWidgetItem *root = new QTreeWidgetItem( QStringList( config.rootText ) );
  root->setIcon( 0, icons.value( ThemeTreeBuilder::IconRoot ) );

  // Only readable departments appear, in configuration order, each carrying its Fachbereich record
  // as item data.
  for ( const Fachbereich &department : qAsConst( config.fachbereiche ) )
  {
    if ( !department.canRead )
      continue;
    QTreeWidgetItem *item = new QTreeWidgetItem( root, QStringList( department.name ) );
    item->setData( 0, Qt::UserRole, QVariant::fromValue( department ) );
    const bool isEditTemplates = department.name == sEditTemplatesDepartment;
    item->setIcon( 0, icons.value( isEditTemplates ? ThemeTreeBuilder::IconEditTemplates : ThemeTreeBuilder::IconFolder ) );
  }

  const QStringList directories = config.dirs;
  for ( const QString &directory : directories )
  {
    // A directory that Config::isInSubdirectory places under another configured directory is not
    // loaded on its own.
    if ( !Config::isInSubdirectory( directory, directories ) )
      loadDepartmentDirectory( directory, root );
  }
  return root;
}

void KV4QGisGui::addServerItems()
{
  const QSignalBlocker blocker( treeWidget );
  for ( const Kvims *server : qAsConst( config.servers ) )
  {
    // Null entries in the server list are skipped.
    if ( server )
      addServerItem( *server );
  }
}

void KV4QGisGui::addServerItem( const Kvims &server )
{
  QTreeWidgetItem *item = new QTreeWidgetItem( QStringList( server.alias ) );
  item->setIcon( 0, icons.value( ThemeTreeBuilder::IconServer ) );
  item->setData( 0, Qt::UserRole, QVariant::fromValue( server ) );
  treeWidget->addTopLevelItem( item );
  // serverItems and pendingReplies grow together, one entry each per call, so the same index names
  // a server's item and its reply.
  serverItems.append( item );
  requestDepartments( server );
}

void KV4QGisGui::requestDepartments( const Kvims &server )
{
  pendingReplies.append( KvimsDepartmentsClient::requestDepartments( *networkManager, server ) );
}

int KV4QGisGui::indexOfPendingReply( QNetworkReply *reply ) const
{
  // The last match is taken; a null reply finds nothing.
  return reply ? pendingReplies.lastIndexOf( reply ) : -1;
}

void KV4QGisGui::createEditingCommands()
{
  connect( pbAddDir, SIGNAL( clicked( bool ) ), this, SLOT( pbAddDir_clicked( bool ) ) );
  connect( pbAddKVIMS, SIGNAL( clicked( bool ) ), this, SLOT( pbAddKVIMS_clicked( bool ) ) );

  // Shortcuts from keys: the German key names parse to nothing in other locales.
  const QKeySequence newKey( Qt::CTRL | Qt::Key_N );
  const QKeySequence renameKey( Qt::Key_F2 );
  const QKeySequence deleteKey( QKeySequence::Delete );
  const QKeySequence saveKey( Qt::CTRL | Qt::Key_S );

  menuTop = new QMenu( treeWidget );
  // The same shortcuts (Ctrl+N, F2, Delete) sit on actions in several menus, and
  // actNeuerUntereintrag itself is shared by the department menu and the entry menu.
  actFachbereichAnlegen = menuTop->addAction( QStringLiteral( "Fachbereich anlegen" ), this, SLOT( FachbereichDlgSlot() ), newKey );

  menuFachbereich = new QMenu( treeWidget );
  actNeuerUntereintrag = menuFachbereich->addAction( QStringLiteral( "Neuer Untereintrag" ), this, SLOT( EintragNeuSlot() ), newKey );
  menuFachbereich->addSeparator();
  actFachbereichUmbenennen = menuFachbereich->addAction( QStringLiteral( "Fachbereich umbenennen" ), this, SLOT( RenameSlot() ), renameKey );
  actFachbereichLoeschen = menuFachbereich->addAction( QStringLiteral( "Fachbereich löschen" ), this, SLOT( DeleteSlot() ), deleteKey );

  menuEintrag = new QMenu( treeWidget );
  menuEintrag->addAction( actNeuerUntereintrag );
  menuEintrag->addSeparator();
  actEintragUmbenennen = menuEintrag->addAction( QStringLiteral( "Eintrag umbenennen" ), this, SLOT( RenameSlot() ), renameKey );
  actEintragLoeschen = menuEintrag->addAction( QStringLiteral( "Eintrag löschen" ), this, SLOT( DeleteSlot() ), deleteKey );
  menuEintrag->addSeparator();
  actThemaSpeichern = menuEintrag->addAction( QStringLiteral( "Thema speichern" ), this, SLOT( ThemaSpeichernSlot() ), saveKey );

  // Before each menu shows, TreeMenus adjusts its actions for the selected item.
  connect( menuFachbereich, SIGNAL( aboutToShow() ), this, SLOT( contextMenuFB_Opening() ) );
  connect( menuEintrag, SIGNAL( aboutToShow() ), this, SLOT( contextMenuEintrag_Opening() ) );

  treeWidget->setContextMenuPolicy( Qt::CustomContextMenu );
  connect( treeWidget, SIGNAL( customContextMenuRequested( const QPoint & ) ), this, SLOT( onCustomContextMenu( QPoint ) ) );
}

void KV4QGisGui::fillZoomSets()
{
  // Without zoom sets, the show button is never connected.
  if ( config.zooms.isEmpty() )
    return;
  for ( auto it = config.zooms.constBegin(); it != config.zooms.constEnd(); ++it )
  {
    qDebug() << it.key() << "||" << it.value();
    cboZooms->addItem( it.key() );
  }
  connect( btnShowZoom, SIGNAL( clicked( bool ) ), this, SLOT( btnShowZoom_clicked( bool ) ) );
}

void KV4QGisGui::loadDepartmentDirectory( const QString &directory, QTreeWidgetItem *rootItem )
{
  // A new builder is made for each call and works on the dock's config and icons.
  ThemeTreeBuilder( config, icons ).loadDepartmentDirectory( directory, rootItem );
}

int KV4QGisGui::themeIconKind( const KvplusThema &theme )
{
  return ThemeTreeBuilder::themeIconKind( theme );
}

bool KV4QGisGui::eventFilter( QObject *watched, QEvent *event )
{
  // Accepting the override makes Qt deliver Ctrl+S to the tree as a key press instead of firing a
  // shortcut; the press then reaches handleTreeKey.
  if ( watched == treeWidget && event->type() == QEvent::ShortcutOverride )
  {
    // Ctrl+S on the tree saves the theme, not the QGIS project.
    const QList<QTreeWidgetItem *> selection = treeWidget->selectedItems();
    // Only the first selected item counts.
    const QTreeWidgetItem *selected = selection.isEmpty() ? nullptr : selection.first();
    if ( treeKeyCommand( *static_cast<QKeyEvent *>( event ), selected ) == TreeKeyCommand::SaveTheme )
    {
      event->accept();
      return true;
    }
  }
  if ( watched == treeWidget && event->type() == QEvent::KeyPress )
    return handleTreeKey( *static_cast<QKeyEvent *>( event ) );
  return QDockWidget::eventFilter( watched, event );
}

// The override check and the key press both use this method, so they agree on the command. Ctrl+B,
// Ctrl+E and Ctrl+S are checked before the plain keys, and Ctrl+S means a save only while
// actThemaSpeichern is non-null, which createEditingCommands makes it.
KV4QGisGui::TreeKeyCommand KV4QGisGui::treeKeyCommand( const QKeyEvent &event, const QTreeWidgetItem *selected ) const
{
  const bool ctrl = event.modifiers().testFlag( Qt::ControlModifier );
  if ( ctrl && event.key() == Qt::Key_B )
    return TreeKeyCommand::OpenThemeFiles;
  if ( ctrl && event.key() == Qt::Key_E )
    return TreeKeyCommand::ConvertDepartmentTree;
  if ( ctrl && event.key() == Qt::Key_S )
    return actThemaSpeichern ? TreeKeyCommand::SaveTheme : TreeKeyCommand::PassOn;
  switch ( event.key() )
  {
    case Qt::Key_F2:
    {
      // Kept from the tree's own editor also when it does nothing: renaming goes through the rights.
      if ( !config.isKvAdmin )
        return TreeKeyCommand::Swallow;
      const std::optional<Fachbereich> department = departmentOfItem( selected );
      // F2 renames if the department above has either right; otherwise the key is swallowed, so
      // the tree opens no editor.
      return department && ( department->canRename || department->canWrite ) ? TreeKeyCommand::Rename : TreeKeyCommand::Swallow;
    }
    case Qt::Key_Delete:
      // The delete command checks the department's rights itself.
      return config.isKvAdmin ? TreeKeyCommand::Delete : TreeKeyCommand::Swallow;
    case Qt::Key_F5:
      // F5 rebuilds the local root for every user.
      return TreeKeyCommand::Reload;
    default:
      return TreeKeyCommand::PassOn;
  }
}

bool KV4QGisGui::handleTreeKey( const QKeyEvent &event )
{
  const QList<QTreeWidgetItem *> selection = treeWidget->selectedItems();
  const QTreeWidgetItem *selected = selection.isEmpty() ? nullptr : selection.first();
  // Every command except PassOn returns true, so the tree never handles the key itself, swallowed
  // keys included.
  switch ( treeKeyCommand( event, selected ) )
  {
    case TreeKeyCommand::PassOn:
      return false;
    case TreeKeyCommand::Swallow:
      break;
    case TreeKeyCommand::OpenThemeFiles:
      openThemeFiles( selected );
      break;
    case TreeKeyCommand::ConvertDepartmentTree:
      // The converter here only logs and returns false.
      convertDepartmentTreeToXml( config.cfgPath, config.userKey, QString() );
      break;
    case TreeKeyCommand::Rename:
      RenameSlot();
      break;
    case TreeKeyCommand::Delete:
      DeleteSlot();
      break;
    case TreeKeyCommand::Reload:
      reloadLocalTree();
      break;
    case TreeKeyCommand::SaveTheme:
      ThemaSpeichernSlot();
      break;
  }
  return true;
}

void KV4QGisGui::openThemeFiles( const QTreeWidgetItem *item )
{
  if ( !item )
    return;
  const QVariant data = item->data( 0, Qt::UserRole );
  if ( !carries<KvplusThema>( data ) )
    return;
  // Platform::localPath maps the stored path. An empty result opens nothing, and the SLD beside
  // the file opens only if it exists.
  const QString xmlPath = Platform::localPath( data.value<KvplusThema>().filePath );
  if ( xmlPath.isEmpty() )
    return;
  openInDesktop( xmlPath );
  const QString sldPath = ThemeFormat::sldPathFor( xmlPath );
  if ( QFileInfo::exists( sldPath ) )
    openInDesktop( sldPath );
}

std::optional<Fachbereich> KV4QGisGui::departmentOfItem( const QTreeWidgetItem *item )
{
  return ThemeSaveCommand::departmentOfItem( item );
}

KvplusThema KV4QGisGui::saveTheme( KvplusThema theme, bool fromMapSelection, QString path )
{
  const QList<QTreeWidgetItem *> selection = treeWidget->selectedItems();
  // The save command gets an entry only when exactly one item is selected.
  QTreeWidgetItem *entry = selection.size() == 1 ? selection.first() : nullptr;
  return ThemeSaveCommand( config, icons, this ).saveTheme( entry, theme, fromMapSelection, path );
}

void KV4QGisGui::newThemeFileName( const QString &dir, KvplusThema &theme )
{
  ThemeSaveCommand::newThemeFileName( dir, theme );
}

QVector<int> KV4QGisGui::positionPath( const QTreeWidgetItem *item, int count )
{
  return ThemeSaveCommand::positionPath( item, count );
}

void KV4QGisGui::reloadLocalTree()
{
  const QSignalBlocker blocker( treeWidget );
  // The local root is top-level item 0, inserted first in the constructor, and the server items
  // follow it, so they stay in place through the reload.
  delete treeWidget->takeTopLevelItem( 0 );
  treeWidget->insertTopLevelItem( 0, createLocalRoot() );
}

bool KV4QGisGui::convertDepartmentTreeToXml( QString configPath, QString userKey, QString unused )
{
  Q_UNUSED( unused )
  // The converter is a COM component of the Windows installation ("Ramulo.FB2XML").
  qDebug() << "Der Fachbereichsbaum-Konverter \"Ramulo.FB2XML\" ist auf diesem System nicht verfügbar:"
           << configPath << userKey;
  return false;
}

void KV4QGisGui::pbAddDir_clicked( bool checked )
{
  Q_UNUSED( checked )
  ThemeDirectoryCommand( *this ).run();
}

void KV4QGisGui::pbAddKVIMS_clicked( bool checked )
{
  Q_UNUSED( checked )
  // One dialog at a time: its button adds the server typed into it.
  if ( !kvimsConnectDialog )
  {
    // While the dialog exists, a further click only brings it to the front, so one button
    // connection serves it.
    kvimsConnectDialog = new KVIMSConnectGUI( nullptr, Qt::WindowFlags() );
    connect( kvimsConnectDialog->okButton, SIGNAL( clicked( bool ) ), this, SLOT( KVIMSConnect() ) );
  }
  kvimsConnectDialog->show();
  kvimsConnectDialog->raise();
  kvimsConnectDialog->activateWindow();
}

void KV4QGisGui::btnShowZoom_clicked( bool checked )
{
  Q_UNUSED( checked )
  const QString name = cboZooms->currentText();
  if ( name.isEmpty() )
    return;
  ZoomMappe zoomSet( name, config.zooms.value( name ) );
}

void KV4QGisGui::KVIMSConnect()
{
  if ( !kvimsConnectDialog )
    return;
  const QSignalBlocker blocker( treeWidget );
  const Kvims server = kvimsConnectDialog->server();
  // Only a server that addServer accepts gets a tree item and a departments request; the dialog
  // then closes.
  if ( !KvimsServerCommand::addServer( config, server ) )
  {
    // Refused: the dialog stays with what was typed, ready for the corrected server.
    kvimsConnectDialog->tbServer->setFocus();
    return;
  }
  addServerItem( server );
  kvimsConnectDialog->accept();
}

void KV4QGisGui::on_treeItem_dblClicked( QTreeWidgetItem *twiThema, int i )
{
  Q_UNUSED( i )
  // Items with children only expand and collapse.
  if ( !twiThema || twiThema->childCount() > 0 )
    return;
  // Items without item data have nothing to load.
  const QVariant data = twiThema->data( 0, Qt::UserRole );
  if ( !data.isValid() )
    return;

  try
  {
    WaitCursor waitCursor;
    // Local themes load directly. KVIMS themes also need the server record of the top-level item
    // above them, and nothing loads without one.
    if ( carries<KvplusThema>( data ) )
    {
      // The copy shares the layer records, so the item sees the map layers the loader sets.
      KvplusThema theme = data.value<KvplusThema>();
      ThemeLoader::loadTheme( theme );
    }
    else if ( carries<KvimsThema>( data ) )
    {
      KvimsThema theme = data.value<KvimsThema>();
      std::optional<Kvims> server = serverAbove( twiThema );
      if ( server )
        ThemeLoader::loadKvimsTheme( *server, theme );
    }
  }
  catch ( ... )
  {
    // Any exception while loading ends in this one message; the wait cursor lives inside the try,
    // so it is gone by then.
    UserMessage::critical( nullptr, messageTitle(), QStringLiteral( "Es ist ein Fehler beim Laden der Themen aufgetreten" ) );
  }
}

void KV4QGisGui::finishedSlot( QNetworkReply *reply )
{
  try
  {
    const int index = indexOfPendingReply( reply );
    // The entry is set to null rather than removed, so later indexes stay aligned with
    // serverItems: with replies r0, r1 and r2, if r1 finishes first, r2 is still found at 2 and
    // matched to serverItems[2].
    if ( index >= 0 )
      pendingReplies[index] = nullptr;
    QTreeWidgetItem *serverItem = index >= 0 ? serverItems.value( index ) : nullptr;
    // A server item taken out of the tree in the meantime gets nothing.
    if ( serverItem && treeWidget->indexOfTopLevelItem( serverItem ) < 0 )
      serverItem = nullptr;
    const QSignalBlocker blocker( treeWidget );
    // readReply is called also for an unknown reply, or for a server item no longer in the tree,
    // and then gets a null item.
    KvimsDepartmentsClient::readReply( reply, serverItem, icons );
  }
  catch ( ... )
  {
    UserMessage::critical( nullptr, messageTitle(), QStringLiteral( "Es ist ein Fehler beim Laden der KVIMS-Fachbereiche aufgetreten." ) );
  }
}

void KV4QGisGui::on_buttonBox_accepted()
{
}

void KV4QGisGui::on_buttonBox_rejected()
{
}

void KV4QGisGui::on_buttonBox_helpRequested()
{
}

void KV4QGisGui::onCustomContextMenu( QPoint point )
{
  // Each slot makes a fresh command object on the dock; none keeps state between calls beyond what
  // it writes into the dock.
  TreeMenus( *this ).show( point );
}

void KV4QGisGui::RenameSlot()
{
  EntryEditCommands( *this ).startRename();
}

void KV4QGisGui::DeleteSlot()
{
  EntryDeleteCommand( *this ).run();
}

void KV4QGisGui::EintragNeuSlot()
{
  EntryEditCommands( *this ).newEntry();
}

void KV4QGisGui::FachbereichDlgSlot()
{
  // Departments are created in the configuration file; the dock offers no way to.
}

void KV4QGisGui::createSubEntry( bool makeFolder, const QString &path )
{
  EntryEditCommands( *this ).createSubEntry( makeFolder, path );
}

void KV4QGisGui::deleteDepartment()
{
  EntryDeleteCommand( *this ).deleteDepartment();
}

void KV4QGisGui::collectThemes( QTreeWidgetItem *item, QList<KvplusThema> &themes )
{
  TreeItems::collectThemes( item, themes );
}

int KV4QGisGui::itemDepth( const QTreeWidgetItem *item )
{
  return TreeItems::itemDepth( item );
}

void KV4QGisGui::deleteThemeFiles( const QList<KvplusThema *> &themes )
{
  ThemeDefinitionFile::deleteThemeFiles( themes );
}

void KV4QGisGui::ThemaSpeichernSlot()
{
  // After a save, the saved item's text becomes the reference text for a later rename.
  if ( const QTreeWidgetItem *item = ThemeSaveCommand( config, icons, this ).saveSelectedEntry( treeWidget ) )
    sItemTextBeforeEdit = item->text( 0 );
}

void KV4QGisGui::onTreeWidget_itemChanged( QTreeWidgetItem *item, int column )
{
  // Every itemChanged of the tree lands here; commitEdit ignores items that no rename made
  // editable.
  EntryEditCommands( *this ).commitEdit( item, column );
}

void KV4QGisGui::contextMenuFB_Opening()
{
  TreeMenus( *this ).enableDepartmentMenu();
}

void KV4QGisGui::contextMenuEintrag_Opening()
{
  TreeMenus( *this ).enableEntryMenu();
}
