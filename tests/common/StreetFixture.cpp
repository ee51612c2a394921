/*
 * Builds the parts of the street tests: theme XML for a line layer with red labels, its SLD rule
 * and an 800 m named line, plus measures that turn a rendered map into numbers. arcGisXml() fills
 * its display, label and line parts from fixed text, and the label colour comes from
 * ThemeFormat::colorToInt().
 */
#include "StreetFixture.h"

#include "ThemeFormat.h"

#include <qgscoordinatetransform.h>
#include <qgsgeometry.h>
#include <qgsproject.h>
#include <qgsvectorlayer.h>

QString StreetFixture::arcGisXml( bool scaled, const QString &lineOffset )
{
  const QString display = QStringLiteral( "<Display ScaleSymbols=\"%1\" ReferenceScale=\"%2\"><Transparency>0</Transparency></Display>" )
                          .arg( scaled ? QStringLiteral( "True" ) : QStringLiteral( "False" ) )
                          .arg( scaled ? REFERENCE_SCALE : 0 );
  const QString labels = QStringLiteral(
                           "<AutoLabel DisplayLabels=\"True\"><AutoLabelClass Name=\"Standard\" WhereClause=\"\" Display=\"True\" MinScale=\"0\" "
                           "MaxScale=\"0\"><Text IsSimple=\"True\"><Expression>[NAME]</Expression><Parser>VBScript</Parser></Text>"
                           "<TextSymbol><Allgemein Size=\"14\" RGBColor=\"%1\" Font=\"DejaVu Sans\"/><Formatted CharacterSpacing=\"0\" "
                           "WordSpacing=\"0\" Case=\"esriTCNormal\"/><DataDefinedProperties/></TextSymbol>"
                           "<LinePosition Above=\"True\" Below=\"False\" OnTop=\"False\" InLine=\"True\" Parallel=\"True\" "
                           "ProduceCurvedLabels=\"False\" Horizontal=\"False\" Left=\"False\" Perpendicular=\"True\" Right=\"False\" "
                           "LineOffset=\"%2\"/><LinePlacement/></AutoLabelClass></AutoLabel>" )
                         .arg( ThemeFormat::colorToInt( LABEL_RED ) ).arg( lineOffset );
  const QString line = QStringLiteral(
                         "<Classification><LegendType>SimpleRenderer</LegendType><ClassSymbol><Name/><SType Name=\"Multi\" SLayerCount=\"1\"/>"
                         "<SLayer LineTyp=\"Simple\" Offset=\"0.0\" Index=\"0\"><Allgemein Width=\"1\" Color=\"0\"/>"
                         "<Spezifisch Style=\"0\" Cap=\"0\" Join=\"0\"/></SLayer></ClassSymbol></Classification>" );
  return display + labels + line;
}

QString StreetFixture::lineRule()
{
  return QStringLiteral( "<Rule><Name/><MinScaleDenominator>0</MinScaleDenominator><MaxScaleDenominator>0</MaxScaleDenominator>"
                         "<LineSymbolizer><Geometry/></LineSymbolizer></Rule>" );
}

std::unique_ptr<QgsVectorLayer> StreetFixture::layer( const QgsPointXY &centre )
{
  // At 1:1000 a 400 pixel map at 96 dpi is about 106 m wide, so the 800 m line crosses the whole
  // map.
  const QgsGeometry street = QgsGeometry::fromPolylineXY( { QgsPointXY( centre.x() - 400, centre.y() ), QgsPointXY( centre.x() + 400, centre.y() ) } );
  return MapPixels::memoryLayer( QStringLiteral( "LineString?crs=EPSG:25832&field=NAME:string" ), { street }, QStringLiteral( "HAUPTSTRASSE" ) );
}

int StreetFixture::labelBottom( const QImage &image )
{
  // A tolerance of 80 also takes in pixels such as (190, 60, 50), whose channels differ from pure
  // red by 65, 60 and 50.
  const QRect bounds = MapPixels::boundsNear( image, LABEL_RED, 80 );
  // bottom() is the last row inside the rectangle: top plus height minus one.
  return bounds.isNull() ? -1 : bounds.bottom();
}

double StreetFixture::groundPixels( double metres, const MapPixels::View &view )
{
  // A map without layers is enough, because only its map units per pixel are used.
  const QgsMapSettings settings = MapPixels::mapSettings( {}, view );
  const QgsCoordinateTransform toMap( QgsCoordinateReferenceSystem( QStringLiteral( "EPSG:25832" ) ), view.crs, QgsProject::instance() );
  const QgsPointXY from = toMap.transform( view.centre );
  const QgsPointXY to = toMap.transform( QgsPointXY( view.centre.x() + metres, view.centre.y() ) );
  // The distance in map units divided by the map units per pixel: in EPSG:25832 at 1:1000 a pixel
  // is about 0.265 m, so 10 m give about 37.8 pixels.
  return from.distance( to ) / settings.mapUnitsPerPixel();
}
