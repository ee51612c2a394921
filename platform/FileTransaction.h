#ifndef FILETRANSACTION_H
#define FILETRANSACTION_H

#include <QByteArray>
#include <QList>
#include <QString>

/**
 * Changes several shared files (theme files) together: all of them or none.
 *
 * New contents are first written completely to temporary files beside their
 * targets (this is where a full disk or a missing right shows); only then are
 * the old files moved aside and the new ones renamed into place, which needs
 * no space. A failure at any step puts every file back as it was and then
 * shows one box: the message given with the file that failed. The old files
 * are deleted when a committed transaction ends, unless it was rolled back.
 * An old file that cannot be put back stays under its hidden name, which the
 * box names beside the file; a new file that cannot be removed again is
 * named in the box as well.
 *
 * Paths are local paths (see Platform::localPath). Removed and replaced
 * files stay reachable under hidden names beside them (".<name>.alt-...")
 * until the transaction ends; such names are never taken for theme files.
 */
class FileTransaction
{
  public:
    /**
     * The box shown when a change of one file cannot be made. Without a
     * title it is not shown (the caller tells the user), unless files could
     * not be put back.
     */
    struct Failure
    {
      QString title;
      QString text;
    };

    FileTransaction() = default;
    ~FileTransaction();

    FileTransaction( const FileTransaction & ) = delete;
    FileTransaction &operator=( const FileTransaction & ) = delete;

    //! Replaces \a path (which must exist) with \a content at commit.
    void replace( const QString &path, const QByteArray &content, const Failure &failure );

    //! Makes the new file \a path (which must not exist) with \a content at commit.
    void create( const QString &path, const QByteArray &content, const Failure &failure );

    //! Deletes \a path at commit; a file that does not exist is passed over.
    void remove( const QString &path, const Failure &failure );

    //! True when nothing is to be changed.
    bool isEmpty() const { return mChanges.isEmpty(); }

    /**
     * Makes all changes; on a failure nothing is changed, then the failure of
     * the file concerned is shown and the result is false.
     */
    bool commit();

    /**
     * Puts back what a successful commit changed, for a later step that
     * failed. No message, unless files cannot be put back (old files
     * restored, new ones removed): then one box with the failure of the
     * first of them, naming them all.
     */
    void rollback();

  private:
    struct Change
    {
      QString path;
      bool isRemoval = false;
      bool isCreation = false;
      QByteArray content;
      Failure failure;
      QString stagedPath; //!< the new content, until it is renamed into place
      QString backupPath; //!< the old file, moved aside
      bool moved = false; //!< the old file is at backupPath
      bool placed = false; //!< the new content is at path
    };

    bool stage( Change &change );
    bool place( Change &change );
    //! Renames the staged new content to the file's path.
    bool moveStagedIntoPlace( Change &change );
    void undo();
    void discardStaged();
    static void logFailure( const Change &change, const QString &reason );
    //! Shows \a failure, with every file that could not be put back.
    void report( const Failure &failure ) const;
    //! Whether \a change was not put back by undo(): its old file is still aside, or its new file still there.
    static bool isLeftOver( const Change &change );
    //! The file of \a change, and the hidden name that still holds its old content or that it is new.
    static QString notPutBackText( const Change &change );

    //! A free name in the directory of \a path, hidden and not taken for a theme file.
    static QString sideFileName( const QString &path, const QString &tag );

    QList<Change> mChanges;
    bool mCommitted = false;
};

#endif // FILETRANSACTION_H
