/*
 * Builds a GDAL virtual mosaic beside an image catalogue's .dbf index by running gdalbuildvrt on
 * the images that the index's IMAGE field lists. The constructor fixes the index and mosaic paths,
 * and needsBuild compares their modification times. readIndex fills the image and nested-mosaic
 * lists, and build runs the program on whatever mImages holds at that moment, so readIndex has to
 * run first. build writes into a temporary target beside the mosaic and only renames it over the
 * mosaic on success; on failure the text is left in mError.
 */
#include "MosaicBuilder.h"

#include "ImageCatalogSource.h"
#include "ModuleState.h"
#include "Platform.h"

#include <QDateTime>
#include <QDir>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>
#include <QTextStream>

#include <qgsfeature.h>
#include <qgsfeatureiterator.h>
#include <qgsvectordataprovider.h>
#include <qgsvectorlayer.h>

#include <cstdio>

namespace
{
  const QString PROGRAM = QStringLiteral( "gdalbuildvrt" );
  const QString IMAGE_FIELD = QStringLiteral( "IMAGE" );

  // Only the first two characters decide: "K:" followed by anything, or by nothing, counts. A UNC
  // path such as "\\server" or a relative path does not.
  bool startsWithDriveLetter( const QString &entry )
  {
    return entry.size() >= 2 && entry.at( 0 ).isLetter() && entry.at( 1 ) == QLatin1Char( ':' );
  }

  // Looks in the shared sDriveUncCache first, so a drive that resolved once is not asked again. An
  // empty resolution is not cached: that drive is tried again for its next entry and meanwhile
  // stays as written.
  QString driveReplacement( const QString &drive )
  {
    if ( sDriveUncCache.contains( drive ) )
      return sDriveUncCache.value( drive );
    const QString unc = resolveNetworkDrive( drive );
    if ( unc.isEmpty() )
      return drive;
    sDriveUncCache.insert( drive, unc );
    return unc;
  }
}

// The name gets ".vrt" for every ".dbf" in it, in any case: "Luft.DBF" gives "Luft.vrt". A name
// without ".dbf", such as "luft.shp", becomes "luft.shp.vrt".
MosaicBuilder::MosaicBuilder( const ImageCatalogSource &source, int timeoutMs )
  : mTimeoutMs( timeoutMs )
{
  mIndexPath = Platform::localPath( source.dir + QLatin1Char( '/' ) + source.file );
  const QFileInfo index( mIndexPath );
  QString mosaicName = index.fileName();
  mosaicName.replace( QStringLiteral( ".dbf" ), QStringLiteral( ".vrt" ), Qt::CaseInsensitive );
  if ( mosaicName == index.fileName() )
    mosaicName += QStringLiteral( ".vrt" );
  mMosaicPath = index.dir().filePath( mosaicName );
}

bool MosaicBuilder::needsBuild() const
{
  const QFileInfo mosaic( mMosaicPath );
  const QFileInfo index( mIndexPath );
  qDebug() << "Mosaik:" << mosaic.lastModified() << "Index:" << index.lastModified();
  // A mosaic with the same time as the index counts as current; only one that is strictly older is
  // rebuilt.
  return !mosaic.exists() || mosaic.lastModified() < index.lastModified();
}

// Only the first two characters are replaced: "K:\bilder\a.tif" becomes the share's UNC root plus
// "\bilder\a.tif". Without a resolvable share the entry comes back unchanged.
QString MosaicBuilder::entryPath( const QString &entry )
{
  if ( !startsWithDriveLetter( entry ) )
    return entry;
  const QString drive = entry.left( 2 );
  return driveReplacement( drive ) + entry.mid( 2 );
}

void MosaicBuilder::readIndex()
{
  // Both lists are emptied first, so a read that fails later leaves them empty rather than holding
  // a previous read.
  mImages.clear();
  mNestedMosaics.clear();

  const QString indexName = QFileInfo( mIndexPath ).completeBaseName();
  QgsVectorLayer index( mIndexPath, indexName, QStringLiteral( "ogr" ) );
  if ( !index.isValid() || !index.dataProvider() )
  {
    qDebug() << "Bildkatalog nicht lesbar:" << mIndexPath;
    return;
  }
  const int field = index.fields().lookupField( IMAGE_FIELD );
  if ( field < 0 )
  {
    qDebug() << "Bildkatalog ohne Feld IMAGE:" << mIndexPath;
    return;
  }

  QgsFeatureIterator features = index.getFeatures();
  QgsFeature feature;
  while ( features.nextFeature( feature ) )
  {
    const QString entry = feature.attribute( field ).toString().trimmed();
    if ( entry.isEmpty() )
      continue;
    // Entries starting with "-" are logged and passed over, like blank ones.
    if ( entry.startsWith( QLatin1Char( '-' ) ) )
    {
      qDebug() << "Eintrag im Bildkatalog übergangen:" << entry;
      continue;
    }
    // A drive-lettered entry whose drive stayed unresolved is left alone rather than joined onto
    // the catalogue folder. Backslashes are turned into slashes only for the relative-path test.
    QString stored = entryPath( entry );
    // Relative entries are relative to the catalogue.
    if ( !startsWithDriveLetter( stored ) && QDir::isRelativePath( QString( stored ).replace( QLatin1Char( '\\' ), QLatin1Char( '/' ) ) ) )
      stored = QFileInfo( mIndexPath ).absolutePath() + QLatin1Char( '/' ) + stored;
    const QString path = Platform::localPath( stored );
    // Entries ending in ".vrt", in any case, are kept out of the file list, so a mosaic is never
    // fed into the mosaic being built.
    if ( path.endsWith( QLatin1String( ".vrt" ), Qt::CaseInsensitive ) )
      mNestedMosaics << path;
    else
      mImages << path;
  }
}

bool MosaicBuilder::build()
{
  mError.clear();
  const QFileInfo mosaic( mMosaicPath );

  // The list file is removed when build returns, on every path.
  QTemporaryFile fileList;
  if ( !fileList.open() )
  {
    mError = QStringLiteral( "Die Liste der Bilder konnte nicht angelegt werden." );
    return false;
  }
  {
    QTextStream out( &fileList );
    out.setCodec( "UTF-8" );
    for ( const QString &image : qAsConst( mImages ) )
      out << image << '\n';
  }
  fileList.flush();

  // Beside the index, so that paths relative to the mosaic stay right after the rename.
  QTemporaryFile target( mosaic.dir().filePath( mosaic.completeBaseName() + QStringLiteral( ".XXXXXX.vrt" ) ) );
  if ( !target.open() )
  {
    mError = QStringLiteral( "%1 kann nicht geschrieben werden: %2" ).arg( mosaic.dir().path(), target.errorString() );
    return false;
  }
  // Only the name is kept. The file is closed so that gdalbuildvrt can write it with -overwrite,
  // but the QTemporaryFile object still removes it on return unless auto-remove is switched off.
  const QString targetPath = target.fileName();
  target.close();

  const QStringList arguments { QStringLiteral( "-overwrite" ), targetPath,
                                QStringLiteral( "-input_file_list" ), fileList.fileName() };
  qDebug() << PROGRAM << arguments;

  QProcess process;
  process.start( PROGRAM, arguments, QIODevice::ReadWrite );
  // mTimeoutMs bounds the start and, separately, the run, so the whole wait can reach about twice
  // it, plus one more wait after a kill.
  if ( !process.waitForStarted( mTimeoutMs ) )
  {
    qDebug() << "Failed to start";
    mError = QStringLiteral( "%1 konnte nicht gestartet werden: %2" ).arg( PROGRAM, process.errorString() );
    return false;
  }
  if ( !process.waitForFinished( mTimeoutMs ) )
  {
    process.kill();
    process.waitForFinished( mTimeoutMs );
    // The limit is shown in seconds: 30000 ms gives "30".
    mError = QStringLiteral( "%1 wurde nach %2 Sekunden abgebrochen." ).arg( PROGRAM ).arg( mTimeoutMs / 1000.0 );
    return false;
  }
  const QString output = QString::fromLocal8Bit( process.readAllStandardOutput() );
  const QString errors = QString::fromLocal8Bit( process.readAllStandardError() ).trimmed();
  qDebug() << output;

  // An empty target also counts as failure, even with exit code 0, and the message then ends with
  // the program's trimmed standard error.
  if ( process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 || !QFileInfo( targetPath ).size() )
  {
    mError = QStringLiteral( "%1 endete mit Code %2. %3" ).arg( PROGRAM ).arg( process.exitCode() ).arg( errors );
    return false;
  }

  // rename() replaces the old mosaic in one step.
  if ( std::rename( QFile::encodeName( targetPath ).constData(), QFile::encodeName( mMosaicPath ).constData() ) != 0 )
  {
    mError = QStringLiteral( "%1 konnte nicht ersetzt werden." ).arg( mMosaicPath );
    return false;
  }
  // The file now lives under the mosaic's name, so the temporary object must not remove its old
  // name when it is destroyed.
  target.setAutoRemove( false );
  return true;
}
