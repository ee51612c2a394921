#ifndef THEMEXML_H
#define THEMEXML_H

#include "FileTransaction.h"

#include <QByteArray>
#include <QDomDocument>
#include <QDomNode>
#include <QString>

#include <qgsunittypes.h>

#include <optional>

class KvplusThema;
class QColor;
class ThemeLayer;

/**
 * Writes a theme as a theme definition (theme XML and theme SLD), and the
 * small helpers that every writer of the theme vocabulary shares.
 */
namespace ThemeXml
{
  //! A theme definition as it is written: the theme XML and, when the theme has one, the theme SLD.
  struct ThemeFileBytes
  {
    QByteArray xml;
    std::optional<QByteArray> sld;
  };

  /**
   * The bytes of \a theme's theme XML and, when at least one layer is not a
   * WMS layer, of its theme SLD; none when they cannot be made. The layer
   * and source records are not changed.
   */
  std::optional<ThemeFileBytes> serializeTheme( const KvplusThema &theme );

  /**
   * Adds the theme XML \a xmlPath (a local path) and, when \a bytes has
   * one, the theme SLD beside it to \a transaction, each replaced or made
   * new; \a failure is shown when one of them cannot be written. Without a
   * theme SLD an existing one is left as it is.
   */
  void replaceThemeFiles( const QString &xmlPath, const ThemeFileBytes &bytes, FileTransaction &transaction,
                          const FileTransaction::Failure &failure );

  /**
   * Writes \a theme as the theme XML at its filePath and, when at least one
   * layer is not a WMS layer, the theme SLD beside it. Both files are
   * replaced as a whole or not at all. The layer and source records are not
   * changed. Returns false when a file could not be written; the message is
   * left to the caller.
   */
  bool writeTheme( const KvplusThema &theme );

  /**
   * Writes the styling of \a layer: fills its ArcGIS element \a arcGis of
   * \a themeDoc and appends the layer's rules to \a featureTypeStyle of
   * \a sldDoc.
   */
  void writeRenderer( QDomDocument themeDoc, QDomDocument sldDoc, ThemeLayer *layer, QDomNode &arcGis,
                      QDomNode &featureTypeStyle );

  //! Sets the attribute \a name of the element \a node to \a value, replacing one of the same name.
  void setAttribute( QDomDocument doc, QDomNode node, const QString &name, const QString &value );

  /**
   * A new element \a tag of \a doc with one text child \a text (also when it
   * is empty). Characters that XML 1.0 does not allow are dropped.
   */
  QDomNode createTextElement( QDomDocument doc, const QString &tag, const QString &text );

  //! A new SLD element "CssParameter" with the attribute "name" = \a name and the text \a value.
  QDomNode createCssParameter( QDomDocument doc, const QString &name, const QString &value );

  //! The theme XML colour number: blue × 65536 + green × 256 + red.
  int colorToInt( const QColor &color );

  //! "MM", "MapUnit" (also for metres in map units), "Pixel", or "" for any other unit.
  QString unitName( QgsUnitTypes::RenderUnit unit );

  //! True for lengths on the ground: QGIS's map units and metres in map units.
  bool isMapUnit( QgsUnitTypes::RenderUnit unit );

  /**
   * \a scale when it is positive, else the current scale of the map canvas;
   * 0 when there is neither.
   */
  double scaleOrCanvasScale( double scale );

  /**
   * \a value in \a unit as points, the size unit of the theme vocabulary.
   * Millimetres become points (72 / 25.4 per millimetre); metres in map
   * units, and map units of a canvas in metres, become points at \a scale,
   * or at the canvas scale when \a scale is not positive. Plain map units
   * of a canvas that is not in metres, and any length without a scale, are
   * returned unchanged, as is a value in any other unit.
   */
  double toPoints( QgsUnitTypes::RenderUnit unit, double value, double scale );

  //! Removes every attribute of the element \a element.
  void removeAllAttributes( QDomNode element );

  //! \a text without the characters that XML 1.0 does not allow.
  QString xmlSafeText( const QString &text );
}

#endif // THEMEXML_H
