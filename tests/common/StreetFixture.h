#ifndef STREETFIXTURE_H
#define STREETFIXTURE_H

#include "MapPixels.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <memory>

#include <qgspointxy.h>

class QgsVectorLayer;

/**
 * A street with its name above it, as the theme writer writes one: a black
 * line of one point and red labels of 14 points, LineOffset metres above
 * the line on the ground; sizes at the reference scale 1:2500 when scaled.
 * Tests judge where the label stands by its red pixels.
 */
namespace StreetFixture
{
  inline const QColor LABEL_RED( 255, 0, 0 );
  inline constexpr double REFERENCE_SCALE = 2500;

  //! The children of the layer's ArcGIS element.
  QString arcGisXml( bool scaled, const QString &lineOffset );

  //! The layer's SLD rule.
  QString lineRule();

  //! A line of 800 m from west to east through \a centre (EPSG:25832), named "HAUPTSTRASSE", which has no descenders.
  std::unique_ptr<QgsVectorLayer> layer( const QgsPointXY &centre );

  //! The lowest row of the label's red pixels; -1 when nothing red is drawn.
  int labelBottom( const QImage &image );

  /**
   * \a metres on the ground in pixels of the map of \a view, measured
   * eastwards from its centre: in a map in degrees QGIS gives a length in
   * metres as the degrees of that many metres eastwards, in every direction.
   */
  double groundPixels( double metres, const MapPixels::View &view );
}

#endif // STREETFIXTURE_H
