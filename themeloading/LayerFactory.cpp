/*
 * Makes new QGIS layers from theme sources, each into a MadeLayer that holds the layer and a
 * source text for messages. Shape and geodatabase sources open through OGR with an optional subset
 * string, and images open through GDAL. Database and WMS layers get URIs built by databaseUri and
 * wmsUri. The layer receives the full URI, while the shown source comes from a copy with the
 * password removed.
 */
#include "LayerFactory.h"

#include "DatabaseConnection.h"

#include "DatabaseSource.h"
#include "GdbSource.h"
#include "Platform.h"
#include "ProviderKeys.h"
#include "ThemeLayer.h"
#include "ThemeSource.h"
#include "WmsSource.h"

#include <QDebug>
#include <QFile>
#include <QRegularExpression>

#include <qgsproviderregistry.h>
#include <qgsrasterlayer.h>
#include <qgsvectordataprovider.h>
#include <qgsvectorlayer.h>

namespace
{
  QString replaceExtension( QString fileName, const QString &from, const QString &to )
  {
    // Replaces every occurrence anywhere in the name, ignoring case; for example, "roads.SHP"
    // becomes "roads.cpg".
    return fileName.replace( from, to, Qt::CaseInsensitive );
  }

  //! The first line of a shape file's ".cpg" file; "" when there is none.
  QString codePageOf( const ThemeSource &source )
  {
    // Only dir and file are filled, the two fields that sourceFilePath reads.
    ThemeSource cpgSource;
    cpgSource.dir = source.dir;
    cpgSource.file = replaceExtension( source.file, QStringLiteral( ".shp" ), QStringLiteral( ".cpg" ) );
    QFile cpg( LayerFactory::sourceFilePath( cpgSource ) );
    if ( !cpg.exists() || !cpg.open( QIODevice::ReadOnly | QIODevice::Text ) )
      return QString();
    // Trimmed so that the line break does not reach setEncoding.
    return QString::fromLatin1( cpg.readLine() ).trimmed();
  }

  void applyDefinition( QgsVectorLayer *layer, const QString &definition )
  {
    // An empty definition, or a layer without a provider, leaves the layer unfiltered.
    if ( !definition.isEmpty() && layer->dataProvider() )
      layer->setSubsetString( definition );
  }

  QgsWkbTypes::Type wkbTypeOf( const QString &semanticType )
  {
    // Text features are stored as points.
    if ( semanticType == QLatin1String( "generic:point" ) || semanticType == QLatin1String( "generic:text" ) )
      return QgsWkbTypes::Point;
    if ( semanticType == QLatin1String( "generic:line" ) )
      return QgsWkbTypes::LineString;
    if ( semanticType == QLatin1String( "generic:polygon" ) )
      return QgsWkbTypes::Polygon;
    return QgsWkbTypes::Unknown;
  }

  /**
   * The SRID of a stored CRS text. Other producers write the EPSG code with
   * "EPSG:" before it; any other text goes to the provider as it stands.
   */
  QString sridOf( const QString &crs )
  {
    // Compiled once; anchored, so "EPSG:4326" gives "4326", while any text that is not exactly
    // this form goes through unchanged.
    static const QRegularExpression epsgCode( QRegularExpression::anchoredPattern( QStringLiteral( "EPSG:([0-9]+)" ) ) );
    const QRegularExpressionMatch match = epsgCode.match( crs );
    return match.hasMatch() ? match.captured( 1 ) : crs;
  }
}

namespace LayerFactory
{
  QString sourceFilePath( const ThemeSource &source )
  {
    return Platform::localPath( source.dir + QLatin1Char( '/' ) + source.file );
  }

  MadeLayer makeShapeLayer( const ThemeSource &source, const QString &name )
  {
    MadeLayer made;
    made.shownSource = sourceFilePath( source );
    // The layer is made even when the file cannot be opened; its validity is not checked here.
    QgsVectorLayer *layer = new QgsVectorLayer( made.shownSource, name, ProviderKeys::Ogr );
    made.layer = layer;

    try
    {
      const QString codePage = codePageOf( source );
      // Without a ".cpg" file the provider keeps its default encoding.
      if ( !codePage.isEmpty() && layer->dataProvider() )
        layer->dataProvider()->setEncoding( codePage );
    }
    catch ( ... )
    {
      qDebug() << "Fehler in Zeile 363";
    }

    applyDefinition( layer, source.definition );
    return made;
  }

  MadeLayer makeImageLayer( const ThemeSource &source, const QString &name )
  {
    MadeLayer made;
    made.shownSource = sourceFilePath( source );
    made.layer = new QgsRasterLayer( made.shownSource, name, ProviderKeys::Gdal );
    qDebug() << ( made.layer->isValid() ? "isValid" : "not valid" );
    return made;
  }

  QgsDataSourceUri databaseUri( const DatabaseSource &source, const ThemeLayer &layer )
  {
    // Oracle is recognised by its provider key; any other DBMS is handled the PostgreSQL way, with
    // that default port.
    const bool oracle = ProviderKeys::ofDbms( source.dbms ) == ProviderKeys::Oracle;
    const DatabaseConnection connection = DatabaseConnection::parse(
        source.connection, oracle ? DatabaseConnection::ORACLE_PORT : DatabaseConnection::POSTGRES_PORT );

    QgsDataSourceUri uri;
    uri.setConnection( connection.host, connection.port, connection.database, connection.user, connection.password,
                       QgsDataSourceUri::SslPrefer, QString() );

    QString schema;
    QString table = source.tables.isEmpty() ? QString() : source.tables.first();
    if ( oracle )
    {
      // An Oracle name such as "GEO.ROADS" is split at its first dot into schema GEO and table
      // ROADS; a name without a dot, or one that starts with a dot, stays whole with an empty
      // schema.
      const int dot = table.indexOf( QLatin1Char( '.' ) );
      if ( dot > 0 )
      {
        schema = table.left( dot );
        table = table.mid( dot + 1 );
      }
    }
    else
    {
      // Other databases read the source's SQL as a subquery in parentheses; the table list is not
      // used then.
      table = QLatin1Char( '(' ) + source.sql + QLatin1Char( ')' );
    }

    uri.setDataSource( schema, table, source.geometry, source.definition, source.oidFields );
    const QgsWkbTypes::Type wkbType = wkbTypeOf( layer.semanticType );
    // An unknown semantic type leaves the geometry type for the provider to find.
    if ( wkbType != QgsWkbTypes::Unknown )
      uri.setWkbType( wkbType );
    uri.setSrid( sridOf( layer.crs ) );
    return uri;
  }

  QString shownDatabaseUri( const QgsDataSourceUri &uri )
  {
    QgsDataSourceUri shown( uri );
    shown.setPassword( QString() );
    // The password is already cleared, and uri(false) also leaves out the authentication
    // configuration.
    return shown.uri( false );
  }

  MadeLayer makeDatabaseLayer( const DatabaseSource &source, const ThemeLayer &layer )
  {
    MadeLayer made;
    const QString providerKey = ProviderKeys::ofDbms( source.dbms );
    // An unknown DBMS gives no layer and an empty shown source.
    if ( providerKey.isEmpty() )
      return made;

    const QgsDataSourceUri uri = databaseUri( source, layer );
    made.shownSource = shownDatabaseUri( uri );
    made.layer = new QgsVectorLayer( uri.uri( true ), layer.title, providerKey );
    return made;
  }

  MadeLayer makeGdbLayer( const GdbSource &source, const QString &name )
  {
    MadeLayer made;
    QVariantMap parts;
    parts.insert( QStringLiteral( "path" ), sourceFilePath( source ) );
    parts.insert( QStringLiteral( "layerName" ), source.itemName );
    // encodeUri joins the path and layer name into one OGR source, used both to open the layer and
    // in messages.
    made.shownSource = QgsProviderRegistry::instance()->encodeUri( ProviderKeys::Ogr, parts );
    QgsVectorLayer *layer = new QgsVectorLayer( made.shownSource, name, ProviderKeys::Ogr );
    made.layer = layer;
    applyDefinition( layer, source.definition );
    return made;
  }

  QStringList wmsLayerList( const QString &layers )
  {
    // For example, "a,,b" gives a and b.
    return layers.split( QLatin1Char( ',' ), Qt::SkipEmptyParts );
  }

  QgsDataSourceUri wmsUri( const WmsSource &source, bool withCredentials )
  {
    const QStringList layers = wmsLayerList( source.layers );
    QgsDataSourceUri uri;
    uri.setParam( QStringLiteral( "crs" ), source.crs );
    uri.setParam( QStringLiteral( "format" ), source.format );
    uri.setParam( QStringLiteral( "layers" ), layers );
    // One empty style per layer, so two layers give two empty strings and "styles" matches
    // "layers" entry for entry.
    uri.setParam( QStringLiteral( "styles" ), QVector<QString>( layers.size() ).toList() );
    uri.setParam( QStringLiteral( "url" ), source.url );
    if ( withCredentials && !source.user.isEmpty() )
    {
      uri.setParam( QStringLiteral( "username" ), source.user );
      uri.setParam( QStringLiteral( "password" ), source.password );
    }
    return uri;
  }

  QString shownWmsUri( const QgsDataSourceUri &uri )
  {
    QgsDataSourceUri shown( uri );
    shown.removeParam( QStringLiteral( "password" ) );
    return QString::fromUtf8( shown.encodedUri() );
  }

  QString wmsLayerName( const WmsSource &source )
  {
    // For example, a tocPath of ",Roads,Base" with one service layer gives "Roads"; with several
    // layers or no entries, the title is used.
    if ( wmsLayerList( source.layers ).size() == 1 )
    {
      // The table-of-contents path begins with a comma; the first entry names the layer.
      const QStringList tocEntries = source.tocPath.split( QLatin1Char( ',' ), Qt::SkipEmptyParts );
      if ( !tocEntries.isEmpty() )
        return tocEntries.first();
    }
    return source.title;
  }

  MadeLayer makeWmsLayer( const WmsSource &source )
  {
    qDebug() << "WMS-Layer:" << source.layers;
    MadeLayer made;
    const QgsDataSourceUri uri = wmsUri( source, true );
    made.shownSource = shownWmsUri( uri );
    // Opened with the credentials; only the shown source leaves the password out.
    made.layer = new QgsRasterLayer( QString::fromUtf8( uri.encodedUri() ), wmsLayerName( source ), ProviderKeys::Wms );
    return made;
  }
}
