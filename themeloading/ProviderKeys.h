#ifndef PROVIDERKEYS_H
#define PROVIDERKEYS_H

#include <QString>

/**
 * The QGIS data providers that theme layers are made with, shared by the
 * loader (source record -> layer) and the saver's source parser (layer ->
 * source record), with the theme vocabulary's DBMS names in both directions.
 */
namespace ProviderKeys
{
  inline const QString Ogr = QStringLiteral( "ogr" );
  inline const QString Gdal = QStringLiteral( "gdal" );
  inline const QString Postgres = QStringLiteral( "postgres" );
  inline const QString Oracle = QStringLiteral( "oracle" );
  inline const QString Wms = QStringLiteral( "wms" );

  //! "postgres" for "Postgis", "oracle" for "Oracle" (any case), else "".
  QString ofDbms( const QString &dbms );

  //! "Oracle" for the oracle provider, "Postgis" for any other (the database form of a theme).
  QString dbmsOf( const QString &providerKey );
}

#endif // PROVIDERKEYS_H
