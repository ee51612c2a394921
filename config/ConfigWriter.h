#ifndef CONFIGWRITER_H
#define CONFIGWRITER_H

#include <QDomDocument>
#include <QDomElement>
#include <QString>
#include <QVariant>

class Config;

/**
 * Writes one section of the current user back into the configuration file.
 *
 * The whole new document is built first and then replaces the file
 * atomically; a file that cannot be read, is not well-formed or has no
 * section for the user is left byte for byte as it is. Every failure is
 * shown and gives false.
 */
class ConfigWriter
{
  public:
    explicit ConfigWriter( Config &config );

    //! Runs the operation \a op (Config::WriteOperation); true when the file was written.
    bool write( int op, const QString &value, const QVariant &data );

    //! The message shown when a change cannot be saved.
    static QString failureMessage();

  private:
    bool readDocument( QDomDocument &doc );
    QDomElement findUserSection( const QDomDocument &doc ) const;
    bool saveDocument( const QDomDocument &doc );

    //! The first "dirs" of a "tree" of the section; created when there is none.
    static QDomElement directoryList( QDomElement &section );

    bool writeFachbereiche( QDomElement &section );
    bool addDir( QDomElement &section, const QString &dir );
    bool removeFachbereich( QDomElement &section, const QString &name );
    bool addKvims( QDomElement &section, const QVariant &data );

    static void fail( const QString &message );

    Config &mConfig;
};

#endif // CONFIGWRITER_H
