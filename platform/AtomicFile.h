#ifndef ATOMICFILE_H
#define ATOMICFILE_H

#include <QByteArray>
#include <QString>

/**
 * Replaces a shared file as a whole: the new content goes to a temporary
 * file beside it, which takes the file's place only when every byte was
 * written; otherwise the old file stays as it was.
 *
 * Unlike a plain QSaveFile it also catches a write cut short when the
 * temporary file is flushed at commit (a full disk or a file size limit),
 * which QSaveFile 5.15 commits as if it had succeeded.
 */
class AtomicFile
{
  public:
    /**
     * Writes \a content as the file \a path.
     * \returns false when the file could not be replaced; \a errorString
     * (when given) then says why, and the old file is unchanged.
     */
    static bool replace( const QString &path, const QByteArray &content, QString *errorString = nullptr );
};

#endif // ATOMICFILE_H
