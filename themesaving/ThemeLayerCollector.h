#ifndef THEMELAYERCOLLECTOR_H
#define THEMELAYERCOLLECTOR_H

#include "FieldInfo.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

class KvplusThema;
class QgisInterface;
class QgsLayerTreeLayer;
class QgsMapLayer;
class QgsRasterLayer;
class QgsVectorLayer;
class ThemeLayer;

//! One selected layer that can be saved, with its kind: "FeatureLayer" or "RasterLayer".
struct ThemeLayerEntry
{
  QgsMapLayer *layer = nullptr;
  QString kind;
};

/**
 * Turns what is selected in the QGIS layer tree (one group, or one or more
 * layers) into the layer records of a theme: ids, titles, extents,
 * geometry kinds, CRS, data sources and attribute fields.
 *
 * Layers whose data source a theme cannot hold are listed in a question
 * before the others are taken; the credentials of database layers are asked
 * for after that question, and only for the layers that are saved. The
 * layer tree view's selection is only read, never changed.
 */
class ThemeLayerCollector
{
  public:
    //! Works on the layer tree view of \a iface (not owned; may be null).
    explicit ThemeLayerCollector( QgisInterface *iface );

    /**
     * Fills the group flag and title, the WMS flag and the layers of
     * \a theme from the selection. False when nothing is to be written
     * (the user has been told or has declined, or a database layer's
     * credentials cannot be stored); the layers are then left as they were.
     */
    bool collectThemeLayers( KvplusThema &theme );

    /**
     * Fills the semantic type, CRS and data source of \a layer from the
     * layer of \a entry. Returns 1 for a WMS layer, else 0. The layer
     * always ends with a source record. Asks nothing: a database source is
     * left without its connection (ProviderSourceParser::completeConnection()).
     */
    static int collectLayerInfo( ThemeLayer *layer, const ThemeLayerEntry &entry );

    //! Colour depth and transparent colour of an image source from the first band.
    static void readRasterImageInfo( ThemeLayer *layer, QgsRasterLayer *rasterLayer );

    //! The attribute fields of \a layer by name, with alias, visibility and type.
    static QMap<QString, FieldInfo> fieldInfos( const QgsVectorLayer *layer );

    //! "Number", "String", "Date" or "Spatial" for a field's value type.
    static QString fieldTypeName( QVariant::Type type );

  private:
    struct Selection
    {
      bool isGroup = false;
      QString groupTitle;
      QList<QgsLayerTreeLayer *> layerNodes;
    };

    bool readSelection( Selection &selection ) const;

    QgisInterface *mInterface = nullptr;
};

#endif // THEMELAYERCOLLECTOR_H
