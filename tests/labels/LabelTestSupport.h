#ifndef LABELTESTSUPPORT_H
#define LABELTESTSUPPORT_H

#include <QString>
#include <QVariantMap>

class QXmlStreamReader;
class QgsPalLayerSettings;
class QgsVectorLayer;

namespace LabelTest
{
  /**
   * A memory layer in EPSG:25832 of \a geometry ("Point", "LineString",
   * "Polygon") with the fields NAME, TYP, WINKEL and those of annotations
   * (TEXTSTRING, ANGLE, SymbolId). Not in the project; the caller owns it.
   */
  QgsVectorLayer *memoryLayer( const QString &geometry = QStringLiteral( "Point" ) );

  //! Moves \a xml to the first start tag named \a element; false when there is none.
  bool moveToStart( QXmlStreamReader &xml, const QString &element );

  /**
   * What a test compares of one label class: "field", "isExpression",
   * "font", "bold", "italic", "underline", "strikeOut", "size", "color",
   * "letterSpacing", "wordSpacing", "align", "buffer" (size and unit, or
   * "aus"), "bufferColor", "shadow" (angle, distance, unit, opacity, or
   * "aus"), "shadowColor", "placement", "quadrant", "lineFlags", "dist",
   * "centroidInside", "drawLabels", "displayAll", "scale" (zoomed in and
   * zoomed out, or "aus"), "dd" (the active data-defined properties as
   * name=expression or name:field or name=value, sorted).
   */
  QVariantMap describe( const QgsPalLayerSettings &settings );

  /**
   * The layer's labeling: "kind" ("simple", "rule-based" or "keine"),
   * "enabled", "rules" (for rule-based labeling: each child rule as
   * "filter|description|zoomed in|zoomed out"), and describe() of the
   * simple labeling's settings or of the first rule's, as "first.<key>".
   */
  QVariantMap describe( const QgsVectorLayer &layer );

  //! Each entry of \a expected compared with the same key of \a actual; the differences, or empty.
  QString differences( const QVariantMap &expected, const QVariantMap &actual );
}

#endif // LABELTESTSUPPORT_H
