#ifndef KVIMSTHEMA_H
#define KVIMSTHEMA_H

#include "Thema.h"

#include <QList>
#include <QMetaType>

class KvimsLayer;

//! A theme of a KVIMS server with its WMS layers, shared by all copies.
class KvimsThema : public Thema
{
  public:
    QList<KvimsLayer *> layers;
};

Q_DECLARE_METATYPE( KvimsThema )

#endif // KVIMSTHEMA_H
