#include "EmptyEntrySave.h"

#include "KV4QGisGui.h"

#include <QDebug>

std::optional<KvplusThema> EmptyEntrySave::save( KV4QGisGui &dock, const QString &path )
{
  // Waits for the dock's save routine (KV4QGisGui::saveTheme): until then
  // nothing is written, and the commands leave the tree as it was.
  Q_UNUSED( dock )
  qDebug() << "Leere Themendefinition nicht geschrieben:" << path;
  return std::nullopt;
}
