#ifndef LAYERHEADER_H
#define LAYERHEADER_H

#include <QString>

//! What both layer kinds share.
class LayerHeader
{
  public:
    virtual ~LayerHeader() = default;

    /**
     * The layer's key: for a local layer its id ("L001", "L002", ...) that pairs
     * its entries in the theme XML and the theme SLD; for a KVIMS layer the
     * server's layer name.
     */
    QString name;
    QString title;
    //! The layer type given by the KVIMS server.
    QString type;
    bool visible = true;
};

#endif // LAYERHEADER_H
