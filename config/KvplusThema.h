#ifndef KVPLUSTHEMA_H
#define KVPLUSTHEMA_H

#include "Thema.h"

#include <QList>
#include <QMetaType>

class ThemeLayer;

//! A local theme: the theme record with its layers, shared by all copies.
class KvplusThema : public Thema
{
  public:
    QList<ThemeLayer *> layers;
};

Q_DECLARE_METATYPE( KvplusThema )

#endif // KVPLUSTHEMA_H
