#ifndef OPENINGTESTSUPPORT_H
#define OPENINGTESTSUPPORT_H

#include <QByteArray>
#include <QString>

namespace OpeningTest
{
  //! Writes the shape file \a shpPath (EPSG:25832) from a GeoJSON text with ogr2ogr; false on failure.
  bool writeShapeFile( const QString &shpPath, const QByteArray &geojson );
}

#endif // OPENINGTESTSUPPORT_H
