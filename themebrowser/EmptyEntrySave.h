#ifndef EMPTYENTRYSAVE_H
#define EMPTYENTRYSAVE_H

#include "KvplusThema.h"

#include <QString>

#include <optional>

class KV4QGisGui;

/**
 * Writes an empty theme definition for the entry selected in the dock's
 * tree, through the dock's save routine: a new entry, and a folder that has
 * lost its last entry.
 */
namespace EmptyEntrySave
{
  /**
   * Saves the selected entry of \a dock without layers at \a path (under a
   * new name in its department's directory when \a path is empty). The
   * record written; none when nothing was written.
   */
  std::optional<KvplusThema> save( KV4QGisGui &dock, const QString &path );
}

#endif // EMPTYENTRYSAVE_H
