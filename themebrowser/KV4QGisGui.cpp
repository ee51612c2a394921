#include "KV4QGisGui.h"

#include "KvplusThema.h"
#include "RecordMetaTypes.h"
#include "ThemeTreeBuilder.h"

#include <QAction>
#include <QDebug>
#include <QKeySequence>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QSignalBlocker>
#include <QTreeWidgetItem>

namespace
{
  const QString sEditTemplatesDepartment = QStringLiteral( "editiervorlagen" );

  //! Icon key and file below ":/kv4qgis/images/".
  struct IconEntry
  {
    int key;
    const char *file;
  };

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
}

KV4QGisGui::KV4QGisGui( QWidget *parent, Qt::WindowFlags flags )
  : QDockWidget( parent, flags )
{
  RecordMetaTypes::registerAll();
  setObjectName( QStringLiteral( "KV4QGisGui" ) );
  setupUi( this );

  treeWidget->installEventFilter( this );
  fillIcons();

  {
    const QSignalBlocker blocker( treeWidget );
    treeWidget->insertTopLevelItem( 0, createLocalRoot() );
  }

  connect( treeWidget, SIGNAL( itemDoubleClicked( QTreeWidgetItem *, int ) ), this, SLOT( on_treeItem_dblClicked( QTreeWidgetItem *, int ) ) );
  connect( treeWidget, SIGNAL( itemChanged( QTreeWidgetItem *, int ) ), this, SLOT( onTreeWidget_itemChanged( QTreeWidgetItem *, int ) ) );

  networkManager = new QNetworkAccessManager( this );
  connect( networkManager, SIGNAL( finished( QNetworkReply * ) ), this, SLOT( finishedSlot( QNetworkReply * ) ) );

  addServerItems();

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
  kvimsConnectDialog = nullptr;
}

KV4QGisGui::~KV4QGisGui() = default;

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
    if ( !server )
      continue;
    QTreeWidgetItem *item = new QTreeWidgetItem( QStringList( server->alias ) );
    item->setIcon( 0, icons.value( ThemeTreeBuilder::IconServer ) );
    item->setData( 0, Qt::UserRole, QVariant::fromValue( *server ) );
    treeWidget->addTopLevelItem( item );
    serverItems.append( item );
  }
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

  connect( menuFachbereich, SIGNAL( aboutToShow() ), this, SLOT( contextMenuFB_Opening() ) );
  connect( menuEintrag, SIGNAL( aboutToShow() ), this, SLOT( contextMenuEintrag_Opening() ) );

  treeWidget->setContextMenuPolicy( Qt::CustomContextMenu );
  connect( treeWidget, SIGNAL( customContextMenuRequested( const QPoint & ) ), this, SLOT( onCustomContextMenu( QPoint ) ) );
}

void KV4QGisGui::fillZoomSets()
{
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
  ThemeTreeBuilder( config, icons ).loadDepartmentDirectory( directory, rootItem );
}

int KV4QGisGui::themeIconKind( const KvplusThema &theme )
{
  return ThemeTreeBuilder::themeIconKind( theme );
}

bool KV4QGisGui::eventFilter( QObject *watched, QEvent *event )
{
  return QDockWidget::eventFilter( watched, event );
}

void KV4QGisGui::pbAddDir_clicked( bool checked )
{
  Q_UNUSED( checked )
}

void KV4QGisGui::pbAddKVIMS_clicked( bool checked )
{
  Q_UNUSED( checked )
}

void KV4QGisGui::btnShowZoom_clicked( bool checked )
{
  Q_UNUSED( checked )
}

void KV4QGisGui::KVIMSConnect()
{
}

void KV4QGisGui::on_treeItem_dblClicked( QTreeWidgetItem *twiThema, int i )
{
  Q_UNUSED( twiThema )
  Q_UNUSED( i )
}

void KV4QGisGui::finishedSlot( QNetworkReply *reply )
{
  Q_UNUSED( reply )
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
  Q_UNUSED( point )
}

void KV4QGisGui::RenameSlot()
{
}

void KV4QGisGui::DeleteSlot()
{
}

void KV4QGisGui::EintragNeuSlot()
{
}

void KV4QGisGui::FachbereichDlgSlot()
{
}

void KV4QGisGui::ThemaSpeichernSlot()
{
}

void KV4QGisGui::onTreeWidget_itemChanged( QTreeWidgetItem *item, int column )
{
  Q_UNUSED( item )
  Q_UNUSED( column )
}

void KV4QGisGui::contextMenuFB_Opening()
{
}

void KV4QGisGui::contextMenuEintrag_Opening()
{
}
