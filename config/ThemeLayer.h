#ifndef THEMELAYER_H
#define THEMELAYER_H

#include "FieldInfo.h"
#include "LayerHeader.h"

#include <QMap>
#include <QPointer>
#include <QString>

#include <qgsmaplayer.h>
#include <qgsrectangle.h>

class ThemeSource;

//! A layer of a local theme; made on the heap and shared by all copies of its theme.
class ThemeLayer : public LayerHeader
{
  public:
    bool active = false;
    QgsRectangle extent;
    //! The layer's data source; shared with every copy of the theme.
    ThemeSource *source = nullptr;
    //! The QGIS layer made for the record, or the one it was collected from.
    QPointer<QgsMapLayer> mapLayer;
    //! "generic:point", "generic:line", "generic:polygon", "generic:raster" (also "generic:text", "generic:any").
    QString semanticType;
    //! EPSG code without "EPSG:" as theme files give it; with the prefix when collected from the map.
    QString crs = QStringLiteral( "" );
    //! Attribute fields by name.
    QMap<QString, FieldInfo> fields;
    bool scaleSymbols = false;
    double referenceScale = 1.0;
};

#endif // THEMELAYER_H
