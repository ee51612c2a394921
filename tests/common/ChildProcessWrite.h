#ifndef CHILDPROCESSWRITE_H
#define CHILDPROCESSWRITE_H

#include <QStringList>

#include <functional>

/**
 * Runs a write in a forked child process, so that a file size limit, a
 * changed user or a kill hit only the child and the test process goes on.
 */
class ChildProcessWrite
{
  public:
    //! What the child reported back.
    struct Result
    {
      //! The child ran its preparation and its write and ended normally.
      bool exited = false;
      //! What the write returned.
      bool written = false;
      //! The texts of the message boxes the write showed.
      QStringList messages;
    };

    /**
     * Runs \a prepare in a child, then, when it succeeded, \a write with the
     * message boxes recorded; returns what the child reported.
     */
    static Result run( const std::function<bool()> &prepare, const std::function<bool()> &write );

    //! Starts \a write in a child and kills it after \a microseconds.
    static void killAfter( const std::function<void()> &write, unsigned microseconds );

    /**
     * Lets files grow to \a bytes only; SIGXFSZ is ignored, so a write beyond
     * fails with EFBIG, as on a full disk. For a child's preparation.
     */
    static bool limitFileSize( qint64 bytes );

    /**
     * Drops every right of root for good: the process becomes the user
     * "nobody". True when it did or did not run as root. For a child's preparation.
     */
    static bool becomeNobody();
};

#endif // CHILDPROCESSWRITE_H
