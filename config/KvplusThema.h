#ifndef KVPLUSTHEMA_H
#define KVPLUSTHEMA_H

#include "Thema.h"

#include <QList>
#include <QMetaType>
#include <QSharedPointer>

class ThemeLayer;
class ThemeRecords;

//! A local theme: the theme record with its layers, shared by all copies.
class KvplusThema : public Thema
{
  public:
    QList<ThemeLayer *> layers;

    /**
     * Owner of the layer and source records read from the theme file, shared
     * by all copies; null when whoever made the layers keeps them.
     */
    QSharedPointer<ThemeRecords> records;
};

Q_DECLARE_METATYPE( KvplusThema )

#endif // KVPLUSTHEMA_H
