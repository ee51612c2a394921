#ifndef STOREDPATH_H
#define STOREDPATH_H

#include <QMap>
#include <QString>

/**
 * Turns stored paths into local ones.
 *
 * The configuration stores theme directories lower-cased with "/" and often
 * as UNC paths ("//srv/geo/themen"); theme files store directories with
 * backslashes. On this system a UNC share is reached through its mount point,
 * and names keep the case they were created with.
 */
class StoredPath
{
  public:
    /**
     * \param uncMounts UNC prefix ("//server/share", lower case) to mount point
     */
    explicit StoredPath( const QMap<QString, QString> &uncMounts = QMap<QString, QString>() );

    /**
     * The local form of \a storedPath: backslashes become "/", a known UNC
     * prefix becomes its mount point, and where the exact path does not exist
     * each component is matched without regard to case. Components that match
     * nothing are kept as written.
     */
    QString toLocal( const QString &storedPath ) const;

    /**
     * The UNC form ("//server/share/rest") of the local \a localPath when it
     * lies at or below a known mount point (the deepest one wins); empty
     * otherwise. The reverse of toLocal() for paths on shares.
     */
    QString toUnc( const QString &localPath ) const;

    //! The cifs/smb3 mounts of this process: UNC prefix to mount point.
    static QMap<QString, QString> mountedShares();

    //! Parses the text of a mountinfo file (see proc(5)).
    static QMap<QString, QString> parseMountInfo( const QString &mountInfo );

  private:
    QString replaceUncPrefix( const QString &path ) const;
    static QString matchCaseInsensitive( const QString &path );

    QMap<QString, QString> mUncMounts;
};

#endif // STOREDPATH_H
