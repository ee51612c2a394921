#ifndef LAYERFACTORY_H
#define LAYERFACTORY_H

#include <QString>

#include <qgsdatasourceuri.h>

class QgsMapLayer;
class ThemeSource;
class DatabaseSource;
class GdbSource;
class WmsSource;
class ThemeLayer;

/**
 * Makes the QGIS layer of one theme layer from its data source, one
 * function per kind of source. Stored paths are opened through
 * Platform::localPath(); the records are not changed.
 */
namespace LayerFactory
{
  //! A layer just made, with its source as messages may show it.
  struct MadeLayer
  {
    //! The new layer, owned by the caller; null when none could be made.
    QgsMapLayer *layer = nullptr;
    //! The layer's source without any password.
    QString shownSource;
  };

  //! The local path of a file-based source: dir + "/" + file.
  QString sourceFilePath( const ThemeSource &source );

  //! A shape file with its ".cpg" code page and definition query.
  MadeLayer makeShapeLayer( const ThemeSource &source, const QString &name );

  //! A raster image.
  MadeLayer makeImageLayer( const ThemeSource &source, const QString &name );

  //! A table of PostGIS or Oracle; no layer for another DBMS.
  MadeLayer makeDatabaseLayer( const DatabaseSource &source, const ThemeLayer &layer );

  //! A feature class of a file geodatabase.
  MadeLayer makeGdbLayer( const GdbSource &source, const QString &name );

  //! A WMS layer of a theme, with the service's user and password if any.
  MadeLayer makeWmsLayer( const WmsSource &source );

  //! The data-source URI of a database source, for the layer's geometry type and SRID.
  QgsDataSourceUri databaseUri( const DatabaseSource &source, const ThemeLayer &layer );

  /**
   * The URI of a WMS source: one "layers" and one empty "styles" per
   * non-empty entry of the layer list; user and password only when
   * \a withCredentials is set and the source has a user.
   */
  QgsDataSourceUri wmsUri( const WmsSource &source, bool withCredentials );

  //! The encoded URI of a WMS layer without its password, for messages.
  QString shownWmsUri( const QgsDataSourceUri &uri );

  //! The connection of a database URI without its password, for messages.
  QString shownDatabaseUri( const QgsDataSourceUri &uri );

  /**
   * The name of a theme's WMS layer: the source's title; for a single
   * service layer its entry in the table-of-contents path.
   */
  QString wmsLayerName( const WmsSource &source );

  //! The non-empty entries of a comma-separated WMS layer list.
  QStringList wmsLayerList( const QString &layers );
}

#endif // LAYERFACTORY_H
