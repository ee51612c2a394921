#ifndef STYLEROUNDTRIP_H
#define STYLEROUNDTRIP_H

#include <QDomDocument>
#include <QString>
#include <QStringList>

#include <optional>

class QgsFeatureRenderer;
class QgsMapLayer;
class QgsSymbol;
class QgsSymbolLayer;
class ThemeLayer;

/**
 * Round trips of layer styles through the theme vocabulary: the writers
 * fill a theme XML and a theme SLD of one layer, the style step reads them
 * back onto another layer.
 */
namespace StyleRoundTrip
{
  //! "generic:point", "generic:line", "generic:polygon" or "generic:raster" for \a layer.
  QString semanticTypeOf( const QgsMapLayer *layer );

  /**
   * The theme XML and theme SLD of one layer L001 whose styling the
   * renderer writer takes from \a source.
   */
  void writeDocuments( QgsMapLayer *source, QDomDocument &themeDoc, QDomDocument &sldDoc );

  /**
   * Writes the style of \a source as a theme XML and SLD into \a directory
   * and applies them to \a target with the style step, through a layer
   * record that \a record receives (its scale settings as read).
   * False when the files could not be written.
   */
  bool apply( QgsMapLayer *source, QgsMapLayer *target, const QString &directory, ThemeLayer &record );

  /**
   * The differences between two symbols as the format carries them:
   * symbol layers in order (a simple fill's stroke comes back as a line
   * directly above the fill; the clear fill that carries a fill symbol's
   * line layer is left out), their classes, colours with alpha, sizes and widths within
   * 1 %, angles, offsets, dash patterns, pen and brush styles, SVG paths,
   * font characters and nested symbols. Units: plain map units and metres
   * in map units count as one (they draw the same in a map in metres).
   * Empty when they agree.
   */
  QStringList symbolDifferences( const QgsSymbol *expected, const QgsSymbol *actual, const QString &where );

  /**
   * The differences between two renderers: kind, class attribute, classes
   * (value, bounds, label, on/off, order, symbol), the graduated mode and
   * the reference scale. Where \a expected has no reference scale and
   * \a actual has one, lengths on the ground are compared on paper at it:
   * the format gives such a renderer's sizes at its reference scale.
   */
  QStringList rendererDifferences( const QgsFeatureRenderer *expected, const QgsFeatureRenderer *actual );

  /**
   * A GeoTIFF of \a bands byte bands of 4 x 4 pixels with the values 0 to 3
   * at \a path, each band with the no-data value \a noData when given.
   * Returns the path, or "" when it could not be made.
   */
  QString createRaster( const QString &path, int bands, std::optional<double> noData );

  //! Differences between two DOM trees: names, attributes (any order), texts, children in order.
  QStringList domDifferences( const QDomElement &expected, const QDomElement &actual, const QString &where = QString() );
}

#endif // STYLEROUNDTRIP_H
