#include "EmptyEntrySave.h"

#include "KV4QGisGui.h"

std::optional<KvplusThema> EmptyEntrySave::save( KV4QGisGui &dock, const QString &path )
{
  KvplusThema empty;
  empty.hasFile = false;
  empty.isLayer = false;
  // The save routine sets hasFile only when the file was written.
  const KvplusThema saved = dock.saveTheme( empty, false, path );
  if ( !saved.hasFile )
    return std::nullopt;
  return saved;
}
