#ifndef MAPPIXELS_H
#define MAPPIXELS_H

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>

#include <functional>
#include <memory>

#include <qgscoordinatereferencesystem.h>
#include <qgsmapsettings.h>
#include <qgspointxy.h>

class QgsGeometry;
class QgsMapLayer;
class QgsVectorLayer;

/**
 * Maps drawn by QGIS for tests that judge a style by what it draws: layers
 * alone on white, at a given scale in a given CRS, and their pixels counted.
 */
namespace MapPixels
{
  struct View
  {
    //! The centre of the map, in EPSG:25832.
    QgsPointXY centre;
    double scale = 1000;
    QgsCoordinateReferenceSystem crs { QStringLiteral( "EPSG:25832" ) };
    QSize size { 400, 300 };
    double dpi = 96;
  };

  /**
   * The settings of a map of \a layers on white in \a view, with the
   * expression variables the map canvas sets. The extent is chosen so that
   * the map's scale, as QGIS reckons it for the CRS, is the view's scale.
   */
  QgsMapSettings mapSettings( const QList<QgsMapLayer *> &layers, const View &view );

  //! \a layers drawn as mapSettings() gives them.
  QImage render( const QList<QgsMapLayer *> &layers, const View &view );

  //! The number of pixels of \a image that \a accept.
  int count( const QImage &image, const std::function<bool( QRgb )> &accept );

  //! Pixels within \a tolerance of \a colour in each channel.
  int countNear( const QImage &image, const QColor &colour, int tolerance = 60 );

  //! The smallest rectangle holding every pixel within \a tolerance of \a colour; null when there is none.
  QRect boundsNear( const QImage &image, const QColor &colour, int tolerance = 60 );

  //! Pixels darker than mid grey.
  int countDark( const QImage &image );

  //! True when \a actual is within \a relative of \a expected, or within \a absolute pixels.
  bool similar( int expected, int actual, double relative = 0.05, int absolute = 3 );

  /**
   * A memory layer of \a definition ("Point?crs=EPSG:25832&field=NAME:string")
   * with one feature per geometry, its first field set to \a firstField when given.
   */
  std::unique_ptr<QgsVectorLayer> memoryLayer( const QString &definition, const QList<QgsGeometry> &geometries,
      const QString &firstField = QString() );

  //! Four squares of \a side metres that touch each other, around \a centre: borders between neighbours show best.
  QList<QgsGeometry> touchingSquares( const QgsPointXY &centre, double side = 30 );
}

#endif // MAPPIXELS_H
