#ifndef KVIMSLAYER_H
#define KVIMSLAYER_H

#include "LayerHeader.h"

class WmsSource;

//! A layer of a KVIMS theme; made on the heap.
class KvimsLayer : public LayerHeader
{
  public:
    //! The WMS service of the layer.
    WmsSource *source = nullptr;
};

#endif // KVIMSLAYER_H
