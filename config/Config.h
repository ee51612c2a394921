#ifndef CONFIG_H
#define CONFIG_H

#include "Fachbereich.h"
#include "Kvims.h"

#include <QDomDocument>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class QFile;
class QXmlStreamReader;

/**
 * The configuration of one dock, read from "KVatArcGIS.cfg" when it is
 * constructed: the user's departments with their rights, theme directories,
 * KVIMS servers, zoom sets and address-search settings.
 *
 * The file is found through the installation's "InstallPath" and the
 * "WorkDir.lnk" shortcut in it. Problems are shown as message boxes; the
 * object never fails. A user for whom no group could be read (no file, no
 * section, no groups) becomes the only member of "kvadmin"; never when the
 * file was there but could not be read or parsed.
 */
class Config
{
  public:
    //! The operations of WriteConfig().
    enum WriteOperation
    {
      WriteFachbereiche = 0,
      AddDir = 1,
      RemoveFachbereich = 2,
      AddKvims = 3,
    };

    /**
     * The deepest nesting of elements a configuration file may have; real
     * files have fewer than ten levels. Deeper files are refused unread.
     */
    static constexpr int MaxNesting = 64;

    Config();
    ~Config();

    Config( const Config & ) = delete;
    Config &operator=( const Config & ) = delete;

    //! Locates and reads the file; called once by the constructor.
    void ReadConfig();

    /**
     * Writes one section of the current user back to the file.
     *
     * The new document is built completely and then replaces the file
     * atomically; on any failure the file keeps its content, a message is
     * shown and the result is false. WriteFachbereiche writes only departments
     * read from the file and is refused unless the user's section was read
     * completely.
     * \param op one of WriteOperation
     * \param value the directory (AddDir) or department name (RemoveFachbereich)
     * \param data the new server as a Kvims (AddKvims)
     * \returns true when the file was written
     */
    bool WriteConfig( int op, const QString &value = QString(), const QVariant &data = QVariant() );

    //! The computer's name; "FALSE!" when it cannot be had.
    static QString getComputerName();

    //! The logon name of the current user.
    static QString getUserName();

    //! True when some entry of \a dirs is shorter than \a path and \a path begins with it followed by "/".
    static bool isInSubdirectory( const QString &path, const QStringList &dirs );

    //! Index of the first department named exactly \a name; -1 when there is none.
    int indexOfFachbereich( const QString &name ) const;

    //! The address-search setting \a key, looked up without regard to case; "" when missing.
    QString serverSetting( const QString &key ) const;

    QString rootText;
    QStringList dirs;
    //! Owned by the configuration, also those the dock adds; deleted with it.
    QList<Kvims *> servers;
    QList<Fachbereich> fachbereiche;
    QStringList themeFiles;
    QMap<QString, QString> settings;
    QMap<QString, QStringList> groups;
    QMap<QString, QString> zooms;
    QString userKey;
    bool isKvAdmin = false;
    QString cfgPath;
    bool cfgReadOnly = false;

    /**
     * True when the user's section was read to its end without a parse error;
     * only then may the department list be written back.
     */
    bool userSectionComplete = false;

  private:
    friend class ConfigWriter;

    //! Finds the file through the installation and selects the user's section and the groups.
    void locateConfigFile();
    void readSelections( const QByteArray &content );
    void readUserSection( const QString &selection );
    void readGroupsSection( const QString &selection );

    //! Fallback, administrator flag and effective department rights.
    void computeRights();

    /**
     * Shows the parse error of \a reader for the section reader \a readerName
     * and marks the reading as failed.
     */
    void reportParseError( const QXmlStreamReader &reader, const QString &readerName );

    void ReadUser( QXmlStreamReader &reader );
    void ReadFachbereiche( QXmlStreamReader &reader );
    void ReadTree( QXmlStreamReader &reader );
    void ReadAdresssuche( QXmlStreamReader &reader );
    void ReadALBInfo( QXmlStreamReader &reader );
    void ReadRasterKataloge( QXmlStreamReader &reader );
    void ReadAdministration( QXmlStreamReader &reader );
    void ReadZooms( QXmlStreamReader &reader );
    void ReadGroups( QXmlStreamReader &reader );
    void ReadGroup( QXmlStreamReader &reader );

    std::unique_ptr<QFile> writeFile;
    QDomDocument writeDoc;

    /**
     * Reading ended with an error (unreadable or malformed file, failed query,
     * parse error): then no one becomes administrator by default.
     */
    bool mReadFailed = false;
};

#endif // CONFIG_H
