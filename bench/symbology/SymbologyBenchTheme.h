#ifndef SYMBOLOGYBENCHTHEME_H
#define SYMBOLOGYBENCHTHEME_H

#include <QString>

#include <vector>

class QgsVectorLayer;

/**
 * The theme of the symbology benchmarks: 50 vector layers with 30 classes
 * each (categorized and graduated; points, lines and polygons; symbols of
 * three layers each), as theme XML and theme SLD texts, and the memory
 * layers they are applied to.
 */
namespace SymbologyBenchTheme
{
  const int LAYER_COUNT = 50;
  const int CLASS_COUNT = 30;

  enum class Kind
  {
    Point,
    Line,
    Polygon
  };

  Kind kindOf( int layer );
  bool isGraduated( int layer );
  //! The layer id of the layer at zero-based \a layer (L001 ...).
  QString layerId( int layer );
  //! The semantic type of the layer at zero-based \a layer ("generic:point" ...).
  QString semanticType( int layer );
  //! The theme XML and theme SLD of all layers.
  void generateTheme( QString &xml, QString &sld );
  //! Writes the theme XML at \a xmlPath and the theme SLD beside it; false when a file could not be written.
  bool writeThemeFiles( const QString &xmlPath );
  //! A memory layer of the geometry of \a layer with the fields art and wert; the caller owns it.
  QgsVectorLayer *createMapLayer( int layer );

  //! The median of \a times.
  double median( std::vector<double> times );
}

#endif // SYMBOLOGYBENCHTHEME_H
