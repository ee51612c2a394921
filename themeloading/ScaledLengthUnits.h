#ifndef SCALEDLENGTHUNITS_H
#define SCALEDLENGTHUNITS_H

class QgsCoordinateReferenceSystem;
class QgsMapLayer;

/**
 * The unit of the lengths of scaled symbols and labels in the map they are
 * drawn in.
 *
 * The readers build such lengths in metres on the ground
 * (QgsUnitTypes::RenderMetersInMapUnits), which QGIS draws right in a map of
 * any CRS. The layer tree of QGIS 3.22 draws its legend icons without the
 * map's CRS, though, and takes such metres for degrees: in a map in metres
 * every scaled symbol's icon would be a dot. Where the map is in metres, a
 * metre on the ground is a map unit, so there the lengths are handed to
 * QGIS as map units: the map looks the same and the legend is right. In a
 * map in degrees they stay metres.
 */
namespace ScaledLengthUnits
{
  /**
   * Turns the lengths of \a layer's symbols, halos and labels that are in
   * metres on the ground into map units when \a mapCrs is in metres;
   * otherwise leaves them. Other layers than vector layers are passed over.
   */
  void fitToMap( QgsMapLayer *layer, const QgsCoordinateReferenceSystem &mapCrs );
}

#endif // SCALEDLENGTHUNITS_H
