#ifndef THEMEDIRECTORYCOMMAND_H
#define THEMEDIRECTORYCOMMAND_H

#include <QString>

class KV4QGisGui;

/**
 * Adds a directory of theme definitions to the configuration (members of
 * the administrator group only) and rebuilds the local tree.
 *
 * The directory is stored in the form every workstation can reach: a drive
 * letter becomes the UNC path of its share (or the drive's administrative
 * share "\\computer\X$"), a path on a mounted share becomes its UNC path;
 * then "\" becomes "/" and all is lower case, the form in which the
 * configuration holds its directories, so a directory is never listed twice.
 */
class ThemeDirectoryCommand
{
  public:
    explicit ThemeDirectoryCommand( KV4QGisGui &dock );

    //! Asks for a directory and adds it.
    void run();

    //! Adds the chosen directory \a chosenPath; true when it was added and written.
    bool addDirectory( const QString &chosenPath );

    /**
     * The stored form of \a chosenPath; empty when it cannot be had (the
     * computer name of an administrative share is unknown).
     */
    static QString storedForm( const QString &chosenPath );

    //! The directory chooser; empty when cancelled.
    static QString chooseDirectory();

  private:
    KV4QGisGui &mDock;
};

#endif // THEMEDIRECTORYCOMMAND_H
