/*
 * Builds the local part of the dock's tree from the theme XML files below a department directory.
 * loadDepartmentDirectory resolves the stored path, collects the files depth first by name and
 * reads them all into one list of theme records before placing any. Each record is then placed in
 * three steps: departmentItem finds or adds the department row below the root and attaches its
 * configuration record, findOrCreateFolderItem walks or adds one folder row per level, and the
 * theme row goes in last. Folder rows carry their position as an integer and theme rows their
 * record, and insertIndex orders both by those numbers. The shared Config gains the files read and
 * any department known only from theme files.
 */
#include "ThemeTreeBuilder.h"

#include "Config.h"
#include "ModuleState.h"
#include "Platform.h"
#include "ThemeFileReader.h"
#include "ThemeFormat.h"
#include "ThemeLayer.h"
#include "ThemeSource.h"
#include "UserMessage.h"

#include <QFileInfo>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QTreeWidgetItem>

namespace
{
  //! The own position of a theme record held by \a data; false when it holds none.
  bool themePosition( const QVariant &data, int &position )
  {
    // Either record type carries its own position; any other value has none.
    if ( data.userType() == qMetaTypeId<KvplusThema>() )
    {
      position = static_cast<const KvplusThema *>( data.constData() )->position;
      return true;
    }
    if ( data.userType() == qMetaTypeId<Thema>() )
    {
      position = static_cast<const Thema *>( data.constData() )->position;
      return true;
    }
    return false;
  }

  //! The position of a child of a row: a theme's own position, or a folder's; false for other children.
  bool childPosition( const QVariant &data, int &position )
  {
    if ( themePosition( data, position ) )
      return true;
    // A folder row stores its position as a plain integer, so an Int is taken as a folder's
    // position; a department record or an empty value is neither and is passed over.
    if ( data.userType() != QMetaType::Int )
      return false;
    position = data.toInt();
    return true;
  }

  /**
   * Where an entry at \a position goes among the children of \a parent,
   * themes and folders alike: before the first child with a greater
   * position, so equal positions keep the reading order.
   */
  int insertIndex( const QTreeWidgetItem *parent, int position )
  {
    // Children without a position are passed over, so they never decide the place. Example:
    // children at 1, 3, 3, 5 and a new entry at 3: the first greater one is 5 at index 3, so the
    // new entry lands after both 3s; with no greater child it goes to the end.
    for ( int i = 0; i < parent->childCount(); ++i )
    {
      int childPos = 0;
      if ( childPosition( parent->child( i )->data( 0, Qt::UserRole ), childPos ) && childPos > position )
        return i;
    }
    return parent->childCount();
  }

  int layerIconKind( const ThemeLayer &layer )
  {
    // Only called for a layer whose source the caller has checked is not null. Image catalogs are
    // tested before plain images, and a vector source gets its icon from the layer's semantic
    // type; any other case returns -1, which the caller passes over.
    const ThemeSource &source = *layer.source;
    if ( source.isImageCatalog )
      return ThemeTreeBuilder::IconImageCatalog;
    if ( source.isImage )
      return ThemeTreeBuilder::IconRaster;
    if ( source.isDatabase || source.isShape || source.isGdb )
    {
      if ( layer.semanticType == ThemeFormat::Value::GenericPoint )
        return ThemeTreeBuilder::IconPoint;
      if ( layer.semanticType == ThemeFormat::Value::GenericLine )
        return ThemeTreeBuilder::IconLine;
      if ( layer.semanticType == ThemeFormat::Value::GenericPolygon )
        return ThemeTreeBuilder::IconPolygon;
      if ( layer.semanticType == ThemeFormat::Value::GenericText )
        return ThemeTreeBuilder::IconText;
    }
    return -1;
  }
}

ThemeTreeBuilder::ThemeTreeBuilder( Config &config, const QHash<int, QIcon> &icons )
  : mConfig( config )
  , mIcons( icons )
{
}

void ThemeTreeBuilder::loadDepartmentDirectory( const QString &directory, QTreeWidgetItem *rootItem )
{
  if ( !rootItem )
    return;
  // Blocks the tree's signals while rows are added, so receivers connected to the tree are not
  // called for each row.
  const QSignalBlocker blocker( rootItem->treeWidget() );
  try
  {
    const QString localDirectory = Platform::storedPathResolver().toLocal( directory );
    // An empty local path, or one that is no directory, leaves the tree unchanged.
    if ( localDirectory.isEmpty() || !QFileInfo( localDirectory ).isDir() )
      return;

    QStringList files;
    collectThemeFiles( QDir( localDirectory ), &files );

    QList<KvplusThema> themes;
    ThemeFileReader reader;
    // All files are read before any row is placed; each file the reader accepts is recorded in the
    // configuration, and themes collects the records of all files.
    for ( const QString &file : qAsConst( files ) )
    {
      if ( reader.readThemeFile( file, themes ) )
        mConfig.themeFiles.append( file );
    }

    for ( const KvplusThema &theme : qAsConst( themes ) )
    {
      // A theme that throws while being placed is passed over, so the others still appear; a
      // failure outside this loop ends the load with the message below.
      try
      {
        placeTheme( rootItem, theme );
      }
      catch ( ... )
      {
      }
    }
  }
  catch ( ... )
  {
    UserMessage::critical( nullptr, messageTitle(), QStringLiteral( "Es ist ein Fehler beim Laden der Themen aufgetreten" ) );
  }
}

void ThemeTreeBuilder::collectThemeFiles( QDir dir, QStringList *files )
{
  QSet<QString> visitedDirs;
  collectThemeFiles( dir, files, visitedDirs );
}

void ThemeTreeBuilder::collectThemeFiles( QDir dir, QStringList *files, QSet<QString> &visitedDirs )
{
  // A link back to a directory above must not make the scan endless.
  const QString canonical = dir.canonicalPath();
  // An empty canonical path, as for a directory that does not exist, is skipped as well.
  if ( canonical.isEmpty() || visitedDirs.contains( canonical ) )
    return;
  visitedDirs.insert( canonical );

  // Sorted as the Windows file system lists them, so that equal positions keep one order.
  const QFileInfoList entries = dir.entryInfoList( QDir::AllEntries | QDir::NoDotAndDotDot,
                                                    QDir::Name | QDir::IgnoreCase );
  // Directories and files are sorted together, so a subdirectory's files come in at its place in
  // the name order, not after the directory's own files.
  for ( const QFileInfo &entry : entries )
  {
    if ( entry.isDir() )
      collectThemeFiles( QDir( entry.absoluteFilePath() ), files, visitedDirs );
    else if ( ThemeFormat::isThemeXmlFileName( entry.fileName() ) )
      files->append( entry.absoluteFilePath() );
  }
}

QTreeWidgetItem *ThemeTreeBuilder::newItem( const QString &text, int iconKind ) const
{
  QTreeWidgetItem *item = new QTreeWidgetItem( QStringList( text ) );
  // A key missing from the icon table gives an empty icon.
  item->setIcon( 0, mIcons.value( iconKind ) );
  return item;
}

QTreeWidgetItem *ThemeTreeBuilder::departmentItem( QTreeWidgetItem *rootItem, const KvplusThema &theme )
{
  QTreeWidgetItem *item = nullptr;
  // Department rows are kept in case-insensitive name order: a new row goes before the first one
  // whose name compares greater, else at the end. Example: rows "Bau" and "Umwelt" and a theme of
  // "Kataster": "Umwelt" is the first greater, so the new row takes index 1. A row of the same
  // name, in any case, is reused.
  int insertAt = rootItem->childCount();
  for ( int i = 0; i < rootItem->childCount(); ++i )
  {
    const int comparison = rootItem->child( i )->text( 0 ).compare( theme.fachbereich, Qt::CaseInsensitive );
    if ( comparison == 0 )
    {
      item = rootItem->child( i );
      break;
    }
    if ( comparison > 0 && insertAt == rootItem->childCount() )
      insertAt = i;
  }
  if ( !item )
  {
    item = newItem( theme.fachbereich, IconFolder );
    rootItem->insertChild( insertAt, item );
  }

  // A row without a record is given one once; later themes of the same department reuse it as it
  // is.
  if ( !item->data( 0, Qt::UserRole ).isValid() )
  {
    Fachbereich department;
    const int index = mConfig.indexOfFachbereich( item->text( 0 ) );
    if ( index >= 0 )
    {
      department = mConfig.fachbereiche.at( index );
    }
    else
    {
      // Known only from theme files: no rights, so never shown, and never written to the configuration.
      department.name = item->text( 0 );
      department.stdDir = QFileInfo( theme.filePath ).fileName();
      mConfig.fachbereiche.append( department );
    }
    item->setData( 0, Qt::UserRole, QVariant::fromValue( department ) );
    if ( !department.canRead )
    {
      // Deleting the row removes it from the tree again, and the null result makes placeTheme drop
      // the theme; the next theme of that department makes a new row, finds the record now in the
      // configuration and is removed the same way.
      delete item;
      return nullptr;
    }
  }
  return item;
}

void ThemeTreeBuilder::placeTheme( QTreeWidgetItem *rootItem, const KvplusThema &theme )
{
  QTreeWidgetItem *parent = departmentItem( rootItem, theme );
  if ( !parent )
    return;

  // Only levels with both a folder name and a position are walked; extra names or positions are
  // passed over. A folder that cannot be found or made drops the theme.
  for ( int level = 0; level < theme.folders.size() && level < theme.positions.size(); ++level )
  {
    parent = findOrCreateFolderItem( parent, theme, level );
    if ( !parent )
      return;
  }

  QTreeWidgetItem *item = newItem( theme.name, themeIconKind( theme ) );
  // The row keeps the whole record, which TreeItems reads back from it.
  item->setData( 0, Qt::UserRole, QVariant::fromValue( theme ) );
  parent->insertChild( insertIndex( parent, theme.position ), item );
}

QTreeWidgetItem *ThemeTreeBuilder::findOrCreateFolderItem( QTreeWidgetItem *parent, Thema theme, int level )
{
  if ( !parent )
    return nullptr;
  try
  {
    // Any child with exactly this text, compared case-sensitively, is reused, so a folder made for
    // one theme serves every theme naming it at this level, and the position of the theme that
    // made it stays.
    const QString &folderName = theme.folders.at( level );
    for ( int i = 0; i < parent->childCount(); ++i )
    {
      if ( parent->child( i )->text( 0 ) == folderName )
        return parent->child( i );
    }

    const int folderPosition = theme.positions.at( level );
    QTreeWidgetItem *folder = newItem( folderName, IconFolder );
    // The integer is what marks the row as a folder for TreeItems::kindOf and what orders it among
    // its siblings.
    folder->setData( 0, Qt::UserRole, folderPosition );
    // Among themes as among folders: the tree does not depend on which file was read first.
    parent->insertChild( insertIndex( parent, folderPosition ), folder );
    return folder;
  }
  catch ( ... )
  {
    UserMessage::critical( nullptr, messageTitle(), QStringLiteral( "Es ist ein Fehler beim Füllen des Baumes aufgetreten" ) );
  }
  return nullptr;
}

int ThemeTreeBuilder::themeIconKind( const KvplusThema &theme )
{
  // IconNoLayers stays when no layer gives a kind. A WMS layer sets IconWms without the mixed
  // check; other kinds are compared with the one found so far. Example: point, point gives
  // IconPoint; point, line gives IconMixedLayers at the line; a layer without source is passed
  // over.
  int result = IconNoLayers;
  for ( const ThemeLayer *layer : theme.layers )
  {
    if ( !layer || !layer->source )
      continue;
    if ( layer->source->isWms )
    {
      result = IconWms;
      continue;
    }
    const int kind = layerIconKind( *layer );
    if ( kind < 0 )
      continue;
    if ( result > IconNoLayers && result != kind )
      return IconMixedLayers;
    result = kind;
  }
  return result;
}
