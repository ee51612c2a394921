/*
 * Turns a directory chosen by an administrator into a single stored form and adds it to the
 * configuration. run() asks through chooseDirectory() and hands the path to addDirectory(), which
 * checks the rights and the directory, derives the stored form with storedForm(), refuses
 * duplicates, writes the configuration and reloads the dock's tree.
 */
#include "ThemeDirectoryCommand.h"

#include "Config.h"
#include "KV4QGisGui.h"
#include "ModuleState.h"
#include "Platform.h"
#include "UserMessage.h"

#include <QDebug>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTreeView>

namespace
{
  const QString sUnknownComputer = QStringLiteral( "FALSE!" );

  //! "X:" and the rest of a path that begins with a drive letter; false for any other path.
  bool splitDrive( const QString &path, QString &drive, QString &rest )
  {
    // Example: "C:\Daten" gives "C:" and "\Daten"; a UNC path or "/mnt/x" does not match.
    static const QRegularExpression drivePattern( QStringLiteral( "^([A-Za-z]:)(.*)$" ) );
    const QRegularExpressionMatch match = drivePattern.match( path );
    if ( !match.hasMatch() )
      return false;
    drive = match.captured( 1 );
    rest = match.captured( 2 );
    return true;
  }

  //! The UNC prefix of \a drive: its share, else the administrative share of this computer; empty when unknown.
  QString drivePrefix( const QString &drive )
  {
    // Only shares found by resolveNetworkDrive() are cached; the administrative-share fallback is
    // built again on each call.
    if ( sDriveUncCache.contains( drive ) )
      return sDriveUncCache.value( drive );
    const QString unc = resolveNetworkDrive( drive );
    if ( !unc.isEmpty() )
    {
      sDriveUncCache.insert( drive, unc );
      return unc;
    }
    const QString computer = Config::getComputerName();
    if ( computer == sUnknownComputer )
      return QString();
    // Example: computer PC7 and drive "d:" give "\\PC7\d$".
    return QStringLiteral( "\\\\" ) + computer + QLatin1Char( '\\' ) + drive.left( 1 ) + QLatin1Char( '$' );
  }

  //! "\" -> "/", lower case, no closing "/": the form of the configuration's directory list.
  QString normalised( QString path )
  {
    path.replace( QLatin1Char( '\\' ), QLatin1Char( '/' ) );
    // Trailing slashes are removed except the one after a drive colon, so "//Srv/Themen/" becomes
    // "//srv/themen" while "c:/" stays.
    while ( path.size() > 1 && path.endsWith( QLatin1Char( '/' ) ) && !path.endsWith( QLatin1String( ":/" ) ) )
      path.chop( 1 );
    return path.toLower();
  }
}

ThemeDirectoryCommand::ThemeDirectoryCommand( KV4QGisGui &dock )
  : mDock( dock )
{
}

QString ThemeDirectoryCommand::storedForm( const QString &chosenPath )
{
  QString stored;
  QString drive;
  QString rest;
  if ( splitDrive( chosenPath, drive, rest ) )
  {
    const QString prefix = drivePrefix( drive );
    if ( prefix.isEmpty() )
      return QString();
    stored = normalised( prefix + rest );
  }
  else if ( chosenPath.startsWith( QLatin1Char( '/' ) ) && !chosenPath.startsWith( QLatin1String( "//" ) ) )
  {
    // A path that begins with a single slash is a local mount point, and Platform::networkPath()
    // gives its share path; UNC and other paths are only normalised.
    stored = normalised( Platform::networkPath( chosenPath ) );
  }
  else
  {
    stored = normalised( chosenPath );
  }
  // The share of a computer whose name could not be read reaches nothing.
  const QString unknownShare = QStringLiteral( "//" ) + sUnknownComputer.toLower();
  // This check runs after every branch, so a result that names the unknown-computer share is
  // refused however it was produced.
  if ( stored == unknownShare || stored.startsWith( unknownShare + QLatin1Char( '/' ) ) )
    return QString();
  return stored;
}

QString ThemeDirectoryCommand::chooseDirectory()
{
  QFileDialog dialog( nullptr, QString(), QString(), QString() );
  // The Qt dialog is used because findChild() below finds its QTreeView only in a non-native
  // dialog.
  dialog.setOption( QFileDialog::DontUseNativeDialog, true );
  dialog.setFileMode( QFileDialog::Directory );
  dialog.setOption( QFileDialog::ShowDirsOnly, true );
  dialog.setViewMode( QFileDialog::Detail );
  dialog.setLabelText( QFileDialog::LookIn, QStringLiteral( "Wählen Sie ein Verzeichnis mit Fachbereichsinformationen aus." ) );
  if ( QTreeView *view = dialog.findChild<QTreeView *>() )
  {
    view->setRootIsDecorated( true );
    view->setItemsExpandable( true );
  }
  if ( dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty() )
    return QString();
  return dialog.selectedFiles().first();
}

void ThemeDirectoryCommand::run()
{
  if ( !mDock.config.isKvAdmin )
    return;
  // The tree's signals stay blocked while the dialog is open and the directory is added, including
  // the reload, and are released when run() returns.
  const QSignalBlocker blocker( mDock.treeWidget );
  const QString chosen = chooseDirectory();
  if ( !chosen.isEmpty() )
    addDirectory( chosen );
}

bool ThemeDirectoryCommand::addDirectory( const QString &chosenPath )
{
  if ( !mDock.config.isKvAdmin )
    return false;
  qDebug() << chosenPath;
  if ( chosenPath.isEmpty() || !QFileInfo( chosenPath ).isDir() )
    return false;

  const QString directory = storedForm( chosenPath );
  if ( directory.isEmpty() )
  {
    UserMessage::information( nullptr, messageTitle(),
                              QStringLiteral( "Der Rechnername kann nicht ausgelesen werden. Das Verzeichnis wurde nicht hinzugefügt." ) );
    return false;
  }
  Config &config = mDock.config;
  // Duplicates are found on the stored form, so two spellings of the same directory are added only
  // once.
  if ( config.dirs.contains( directory ) )
    return false;

  // The directory is appended before writing and removed again if WriteConfig() fails, so a failed
  // write leaves the list as it was.
  config.dirs.append( directory );
  if ( !config.WriteConfig( Config::AddDir, directory, QVariant() ) )
  {
    config.dirs.removeLast();
    return false;
  }
  // The tree is rebuilt only after a successful write.
  mDock.reloadLocalTree();
  return true;
}
