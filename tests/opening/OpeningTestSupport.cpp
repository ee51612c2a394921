/*
 * Writes shapefiles for the opening tests by converting a GeoJSON text with ogr2ogr.
 */
#include "OpeningTestSupport.h"

#include "LoaderTestSupport.h"

#include <QFile>

namespace OpeningTest
{
  bool writeShapeFile( const QString &shpPath, const QByteArray &geojson, const QString &crs )
  {
    const QString source = shpPath + QStringLiteral( ".geojson" );
    const bool written = LoaderTest::writeFile( source, geojson )
                         && LoaderTest::runTool( QStringLiteral( "ogr2ogr" ), { "-f", "ESRI Shapefile", "-a_srs", crs, shpPath, source } );
    // The temporary GeoJSON is removed whether or not the conversion succeeded.
    QFile::remove( source );
    return written;
  }
}
