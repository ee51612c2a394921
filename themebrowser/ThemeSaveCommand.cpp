#include "ThemeSaveCommand.h"

#include "Config.h"
#include "FileTransaction.h"
#include "ModuleState.h"
#include "Platform.h"
#include "RowNumbering.h"
#include "SaveState.h"
#include "ThemeDefinitionFile.h"
#include "ThemeFileReader.h"
#include "ThemeFormat.h"
#include "ThemeLayer.h"
#include "ThemeSave.h"
#include "ThemeTreeBuilder.h"
#include "ThemeXml.h"
#include "UserMessage.h"
#include "WaitCursor.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QTreeWidgetItem>

namespace
{
  const QString SAVE_ERROR_TITLE = QStringLiteral( "Fehler beim Speichern der Themendefinition" );
  //! The text of an entry just made in the tree.
  const QString NEW_ENTRY_TEXT = QStringLiteral( "neuer Untereintrag" );

  template <typename Record>
  bool carries( const QVariant &data )
  {
    return data.userType() == qMetaTypeId<Record>();
  }

  //! A theme that a save would replace: one saved from the map, or any with layers.
  bool holdsLayers( const KvplusThema &theme )
  {
    return theme.hasFile && ( theme.isLayer || !theme.layers.isEmpty() );
  }

  //! The name the map selection gives a fresh entry: the group's, or the one layer's title.
  QString nameFromSelection( const KvplusThema &record )
  {
    if ( record.name != NEW_ENTRY_TEXT )
      return record.name;
    if ( record.isGroup )
      return record.groupTitle;
    if ( record.layers.size() == 1 && record.layers.first() )
      return record.layers.first()->title;
    return record.name;
  }

  /**
   * The record that the tree's reader makes from \a bytes as the theme files
   * at \a localPath; none unless they read back as one theme.
   */
  std::optional<KvplusThema> readBack( const QString &localPath, const ThemeXml::ThemeFileBytes &bytes )
  {
    QList<KvplusThema> themes;
    QString parseError;
    ThemeFileReader reader;
    if ( !reader.readThemeBytes( localPath, bytes.xml, bytes.sld, themes, parseError ) || themes.size() != 1 )
    {
      qDebug() << "Themendefinition nicht wieder lesbar:" << localPath << themes.size() << parseError;
      return std::nullopt;
    }
    return themes.first();
  }
}

ThemeSaveCommand::ThemeSaveCommand( const Config &config, const QHash<int, QIcon> &icons, QWidget *dialogParent )
  : mConfig( config )
  , mIcons( icons )
  , mDialogParent( dialogParent )
{
}

QTreeWidgetItem *ThemeSaveCommand::saveSelectedEntry( QTreeWidget *tree )
{
  const QList<QTreeWidgetItem *> selection = tree->selectedItems();
  if ( selection.isEmpty() )
    return nullptr;
  QTreeWidgetItem *item = selection.first();
  const QVariant data = item->data( 0, Qt::UserRole );
  if ( !carries<KvplusThema>( data ) || item->childCount() > 0 )
    return nullptr;
  const std::optional<Fachbereich> department = departmentOfItem( item );
  if ( !department )
    return nullptr;
  if ( !department->canWrite )
  {
    UserMessage::information( nullptr, messageTitle(),
                              QStringLiteral( "Sie verfügen nicht über ausreichende Berechtigungen, dieses Thema zu speichern!" ) );
    return nullptr;
  }

  const QSignalBlocker blocker( tree );
  saveTheme( selection.size() == 1 ? item : nullptr, data.value<KvplusThema>(), true, QString() );
  return item;
}

KvplusThema ThemeSaveCommand::saveTheme( QTreeWidgetItem *entry, const KvplusThema &theme, bool fromMapSelection,
                                         const QString &path, bool *written )
{
  if ( written )
    *written = false;
  const WaitCursor waitCursor;
  KvplusThema record;
  record.hasFile = false;

  bool overwriteConfirmed = false;
  if ( holdsLayers( theme ) )
  {
    if ( UserMessage::question( mDialogParent, QStringLiteral( "Thema speichern" ),
                                QStringLiteral( "Der Eintrag ist schon belegt. Wollen Sie die vorhandene Themendefinition ersetzen?" ) )
         != QMessageBox::Yes )
      return record;
    overwriteConfirmed = true;
  }

  record.filePath = path;
  record.isLayer = fromMapSelection;
  if ( !entry )
    return record;
  // Every way into a save (the slot, new entries, emptied folders) needs the department's write right.
  const std::optional<Fachbereich> department = departmentOfItem( entry );
  if ( !department || !department->canWrite )
    return record;
  placeEntry( record, entry );
  if ( theme.hasFile )
    record.filePath = theme.filePath;
  if ( !hasStorableNames( record ) )
    return record;

  const QString directory = standardDirectory( record.fachbereich );
  if ( directory.isEmpty() )
    return record;
  if ( !overwriteConfirmed && record.filePath.isEmpty() )
    newThemeFileName( directory, record );
  // A replaced file's metadata lives on in its successor.
  record.metadata = ThemeDefinitionFile::readMetadataNode( record.filePath );

  if ( fromMapSelection )
  {
    gSaveInterface = gQgisInterface;
    if ( !ThemeSave::collectThemeLayers( record ) )
      return record;
    record.name = nameFromSelection( record );
    if ( !hasStorableNames( record ) )
      return record;
  }

  record.hasFile = true;
  const QString localPath = Platform::localPath( record.filePath );
  const QString failureText = QStringLiteral( "Fehler beim Speichern der Themendefinition:\r\n" ) + localPath;
  // The entry keeps the theme as its files hold it, the record a reload of
  // the tree gives: the collected record holds some values in other forms
  // (the CRS with "EPSG:", field types, ...), and the loader expects the stored ones.
  // Files the tree cannot read back would lose the theme, so they replace nothing.
  const std::optional<ThemeXml::ThemeFileBytes> bytes = ThemeXml::serializeTheme( record );
  const std::optional<KvplusThema> saved = bytes ? readBack( localPath, *bytes ) : std::nullopt;
  if ( !saved )
  {
    record.hasFile = false;
    UserMessage::critical( nullptr, messageTitle(), failureText );
    return record;
  }

  // The entry is written with its index and those of its folders; its rows are numbered the same way.
  RowNumbering numbering;
  numbering.numberRowsUpFrom( entry );
  FileTransaction transaction;
  ThemeXml::replaceThemeFiles( localPath, *bytes, transaction, { messageTitle(), failureText } );
  if ( !numbering.writePositions( transaction ) || !transaction.commit() )
  {
    record.hasFile = false;
    return record;
  }

  showOnEntry( entry, *saved, fromMapSelection );
  {
    const QSignalBlocker blocker( entry->treeWidget() );
    numbering.apply();
  }
  if ( written )
    *written = true;
  return *saved;
}

void ThemeSaveCommand::placeEntry( KvplusThema &record, const QTreeWidgetItem *entry )
{
  const QTreeWidgetItem *parent = entry->parent();
  record.position = parent ? qMax( 0, parent->indexOfChild( const_cast<QTreeWidgetItem *>( entry ) ) ) : 0;

  // The top-level item first, then the department, the folders and the entry.
  QStringList texts;
  for ( const QTreeWidgetItem *item = entry; item; item = item->parent() )
    texts.prepend( item->text( 0 ) );
  const int count = texts.size();
  record.name = texts.last();
  record.fachbereich = count >= 2 ? texts.at( 1 ) : QString();
  record.folders.clear();
  for ( int i = 2; i < count - 1; ++i )
    record.folders.append( texts.at( i ) );
  record.positions = positionPath( parent, count - 3 );
}

bool ThemeSaveCommand::hasStorableNames( const KvplusThema &record )
{
  // The tree path separates its parts with backslashes.
  QStringList names = QStringList( record.folders.toList() );
  names << record.fachbereich << record.name;
  for ( const QString &name : qAsConst( names ) )
  {
    if ( !name.contains( ThemeFormat::PathSeparator ) )
      continue;
    UserMessage::critical( nullptr, SAVE_ERROR_TITLE,
                           QStringLiteral( "Der Name „%1“ enthält einen umgekehrten Schrägstrich („\\“). "
                                           "Das Thema konnte nicht gespeichert werden" )
                             .arg( name ) );
    return false;
  }
  return true;
}

QString ThemeSaveCommand::standardDirectory( const QString &fachbereich ) const
{
  const int index = mConfig.indexOfFachbereich( fachbereich );
  const QString stored = index >= 0 ? mConfig.fachbereiche.at( index ).stdDir : QString();
  const QString local = stored.isEmpty() ? QString() : Platform::localPath( stored );
  if ( local.isEmpty() || !QFileInfo( local ).isDir() )
  {
    UserMessage::critical( nullptr, SAVE_ERROR_TITLE,
                           QStringLiteral( "Für den Fachbereich " ) + fachbereich
                             + QStringLiteral( " wurde kein gültiges Standardverzeichnis eingetragen. Das Thema konnte nicht gespeichert werden" ) );
    return QString();
  }
  return local;
}

void ThemeSaveCommand::showOnEntry( QTreeWidgetItem *entry, const KvplusThema &record, bool fromMapSelection ) const
{
  const QSignalBlocker blocker( entry->treeWidget() );
  if ( fromMapSelection )
  {
    entry->setIcon( 0, mIcons.value( ThemeTreeBuilder::themeIconKind( record ) ) );
    entry->setText( 0, record.name );
  }
  entry->setData( 0, Qt::UserRole, QVariant::fromValue( record ) );
}

void ThemeSaveCommand::newThemeFileName( const QString &dir, KvplusThema &theme )
{
  QDateTime time = QDateTime::currentDateTime();
  QString path = dir + QLatin1Char( '/' ) + ThemeFormat::themeXmlFileName( time );
  // The name holds whole seconds only, and runs the numbers together.
  while ( QFileInfo::exists( path ) || QFileInfo::exists( ThemeFormat::sldPathFor( path ) ) )
  {
    time = time.addSecs( 1 );
    path = dir + QLatin1Char( '/' ) + ThemeFormat::themeXmlFileName( time );
  }
  theme.filePath = path;
}

std::optional<Fachbereich> ThemeSaveCommand::departmentOfItem( const QTreeWidgetItem *item )
{
  for ( const QTreeWidgetItem *current = item; current; current = current->parent() )
  {
    const QVariant data = current->data( 0, Qt::UserRole );
    if ( carries<Fachbereich>( data ) )
      return data.value<Fachbereich>();
  }
  return std::nullopt;
}

QVector<int> ThemeSaveCommand::positionPath( const QTreeWidgetItem *item, int count )
{
  QVector<int> positions( qMax( count, 0 ), 0 );
  const QTreeWidgetItem *current = item;
  for ( int i = positions.size() - 1; i >= 0 && current && current->parent(); --i )
  {
    positions[i] = current->parent()->indexOfChild( const_cast<QTreeWidgetItem *>( current ) );
    current = current->parent();
  }
  return positions;
}
