#ifndef OPENINGTESTSUPPORT_H
#define OPENINGTESTSUPPORT_H

#include <QByteArray>
#include <QString>

namespace OpeningTest
{
  //! Writes the shape file \a shpPath in \a crs from a GeoJSON text with ogr2ogr; false on failure.
  bool writeShapeFile( const QString &shpPath, const QByteArray &geojson, const QString &crs = QStringLiteral( "EPSG:25832" ) );
}

#endif // OPENINGTESTSUPPORT_H
