/*
 * Reads the installation's configuration file for the current user and turns it into settings,
 * Fachbereiche, directories, servers, zooms, groups and rights. The constructor sets default
 * server settings, builds the user key, calls ReadConfig and then computeRights. ReadConfig finds
 * the file through the installation path and a shortcut, reads its bytes, rejects broken or too
 * deeply nested XML, and runs two XQuery selections: the user's section and the shared groups
 * section. Each selection is then streamed through QXmlStreamReader into the ReadUser and
 * ReadGroups handlers. Any failure sets mReadFailed, which blocks the default administrator group.
 * WriteConfig hands all writing to ConfigWriter.
 */
#include "Config.h"
#include "ConfigWriter.h"
#include "RecordMetaTypes.h"
#include "XmlNestingCheck.h"

#include "InstallSettings.h"
#include "Platform.h"
#include "UserMessage.h"

#include <QAbstractMessageHandler>
#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlItem>
#include <QXmlQuery>
#include <QXmlStreamReader>

namespace
{
  // Title of every message box shown by this file.
  const QString sTitle = QStringLiteral( "Kartavia" );
  // Membership in this group sets isKvAdmin; when the file yields no groups and nothing failed,
  // the current user is put into it by default.
  const QString sAdminGroup = QStringLiteral( "kvadmin" );
  const QString sReadErrorMessage = QStringLiteral( "Es ist ein Fehler beim Lesen der Konfigurationsdatei aufgetreten." );

  //! The user's section: letters A to Z of the name compare without case, the first match wins.
  const QString sUserQuery = QStringLiteral(
                               "(doc($cfgFile)//configuration/user"
                               "[translate(@name, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz') = $userKey])[1]" );
  // Groups are shared by all users, so this query does not use the $userKey that runQuery binds.
  const QString sGroupsQuery = QStringLiteral( "doc($cfgFile)//configuration/groups" );

  //! Sends the query engine's diagnostics to the debug log instead of stderr.
  class QueryMessageLog : public QAbstractMessageHandler
  {
    protected:
      // Logs the message type, text, line and column; the identifier URL is dropped.
      void handleMessage( QtMsgType type, const QString &description, const QUrl &identifier,
                          const QSourceLocation &sourceLocation ) override
      {
        Q_UNUSED( identifier )
        qDebug() << "XQuery" << type << description << sourceLocation.line() << sourceLocation.column();
      }
  };

  /**
   * Runs \a queryText over \a content; every query gets its own device over the
   * bytes, so that no query finds a device already read to its end.
   * \returns false when the query is invalid or fails (e.g. a malformed file)
   */
  bool runQuery( const QByteArray &content, const QString &queryText, const QString &userKey, QString &result )
  {
    // QBuffer needs a non-const array, so the const content is copied into a local one that lives
    // until the query has been evaluated.
    QByteArray bytes( content );
    QBuffer device( &bytes );
    if ( !device.open( QIODevice::ReadOnly ) )
      return false;

    // The log and the device are declared before the query, so they are destroyed after it and
    // stay valid while it evaluates.
    QueryMessageLog messageLog;
    QXmlQuery query;
    query.setMessageHandler( &messageLog );
    query.bindVariable( QStringLiteral( "cfgFile" ), &device );
    // The user query compares this value with a name lowered from A to Z, so callers pass the key
    // already lowered.
    query.bindVariable( QStringLiteral( "userKey" ), QXmlItem( QVariant( userKey ) ) );
    query.setQuery( queryText );
    if ( !query.isValid() )
      return false;
    // evaluateTo serializes the selected nodes into result as XML text; it returns false when
    // evaluation fails.
    return query.evaluateTo( &result );
  }

  // Case is ignored: "TRUE" gives true, while "1", "yes" or an empty value give false.
  bool isTrue( const QString &value )
  {
    return value.toLower() == QLatin1String( "true" );
  }

  // Stored form of a directory: "\\Srv\Geo\Luft" becomes "//srv/geo/luft", so spellings that
  // differ only in slashes or case compare equal.
  QString storedDirectory( QString path )
  {
    path.replace( QLatin1Char( '\\' ), QLatin1Char( '/' ) );
    return path.toLower();
  }

  // Element names are compared without case throughout, so <FB> and <fb> are read alike.
  QString lowerName( const QXmlStreamReader &reader )
  {
    return reader.name().toString().toLower();
  }

  //! Reads past a section whose content is not used, up to its end tag \a endTag; false on broken XML.
  bool skipSection( QXmlStreamReader &reader, QLatin1String endTag )
  {
    // The loop also ends, returning true, when the document ends without the end tag.
    while ( !reader.atEnd() )
    {
      reader.readNext();
      if ( reader.hasError() )
        return false;
      if ( reader.isEndElement() && lowerName( reader ) == endTag )
        return true;
      if ( reader.isStartElement() )
        qDebug() << reader.name();
    }
    return true;
  }
}

Config::Config()
{
  // The record types are registered before anything is read into them.
  RecordMetaTypes::registerAll();

  // Defaults, overwritten by same-named keys in the user's adressen section, whose tag names are
  // stored lowercased.
  settings.insert( QStringLiteral( "server" ), QStringLiteral( "127.0.0.1" ) );
  settings.insert( QStringLiteral( "port" ), QStringLiteral( "5432" ) );
  settings.insert( QStringLiteral( "database" ), QString() );
  settings.insert( QStringLiteral( "user" ), QStringLiteral( "postgres" ) );
  settings.insert( QStringLiteral( "password" ), QString() );
  settings.insert( QStringLiteral( "usekvims" ), QStringLiteral( "false" ) );
  settings.insert( QStringLiteral( "service" ), QString() );

  // A non-empty KVPLUSUSER wins over the computer and user name.
  const QString envUser = qEnvironmentVariable( "KVPLUSUSER" );
  qDebug() << "KVPLUSUSER=" << envUser;

  const QString computerName = getComputerName();
  const QString winUser = getUserName();
  qDebug() << "WinUser=" << winUser;

  QString key;
  // "FALSE!" is the marker getComputerName returns when the platform gives no computer name.
  if ( !envUser.isEmpty() )
  {
    key = envUser;
  }
  else if ( computerName == QLatin1String( "FALSE!" ) )
  {
    UserMessage::critical( nullptr, sTitle,
                           QStringLiteral( "Der Rechnername kann nicht ausgelesen werden. \r\n\r\n"
                                           "Um diesen Fehler zu umgehen, legen Sie bitte eine Umgebungsvariable 'KVPLUSUSER' an, "
                                           "die als Wert den entsprechenden Eintrag aus der Konfigurationsdatei enthält." ) );
    // Returns without reading the file or computing any rights.
    return;
  }
  else
  {
    // A computer "PC01" and user "Meier" give "PC01_Meier"; readSelections lowers it to
    // "pc01_meier" for the query.
    key = computerName + QLatin1Char( '_' ) + winUser;
  }

  userKey = key;
  rootText = key;

  // Rights are computed only after the file has filled groups and Fachbereiche.
  ReadConfig();
  qDebug() << "cfgReadOnly=" << cfgReadOnly;

  computeRights();
}

Config::~Config()
{
  // The servers read from the file and those the dock added belong to the configuration.
  qDeleteAll( servers );
  // The destructor deletes every server in the list, including each Kvims that ReadUser allocated.
  servers.clear();
}

QString Config::getComputerName()
{
  const QString name = Platform::computerName();
  // An empty name is mapped to the marker the constructor checks for.
  return name.isEmpty() ? QStringLiteral( "FALSE!" ) : name;
}

QString Config::getUserName()
{
  return Platform::userName();
}

// Only proper subdirectories match: dir "//srv/geo" matches "//srv/geo/luft" but neither
// "//srv/geo" itself nor "//srv/geodata"; the comparison is case-sensitive, so both sides should
// be in stored form.
bool Config::isInSubdirectory( const QString &path, const QStringList &dirs )
{
  for ( const QString &dir : dirs )
  {
    if ( dir.size() < path.size() && path.startsWith( dir + QLatin1Char( '/' ) ) )
      return true;
  }
  return false;
}

// The first Fachbereich with exactly this name wins; -1 when none has it.
int Config::indexOfFachbereich( const QString &name ) const
{
  for ( int i = 0; i < fachbereiche.size(); ++i )
  {
    if ( fachbereiche.at( i ).name == name )
      return i;
  }
  return -1;
}

QString Config::serverSetting( const QString &key ) const
{
  // Keys are stored lowercased, so "Server" and "server" find the same value; an unknown key gives
  // an empty string.
  return settings.value( key.toLower(), QString() );
}

void Config::computeRights()
{
  const QString winUser = getUserName();
  // Same default as at the end of ReadGroups; it also covers a file with no groups section or no
  // section for this user.
  if ( groups.isEmpty() && !mReadFailed && !winUser.isEmpty() )
  {
    qDebug() << "isEmpty";
    groups.insert( sAdminGroup, QStringList() << winUser );
  }
  qDebug() << "dictGroups=";
  for ( auto it = groups.constBegin(); it != groups.constEnd(); ++it )
  {
    qDebug() << it.key();
    for ( const QString &member : it.value() )
      qDebug() << member;
  }

  // An empty user name is never a member, whatever the file lists.
  const auto isMember = [&winUser]( const QStringList &members ) {
    return !winUser.isEmpty() && members.contains( winUser );
  };

  // Group membership is an exact, case-sensitive match on the user name.
  isKvAdmin = groups.contains( sAdminGroup ) && isMember( groups.value( sAdminGroup ) );

  QStringList userGroups;
  for ( auto it = groups.constBegin(); it != groups.constEnd(); ++it )
  {
    if ( isMember( it.value() ) )
      userGroups << it.key();
  }
  qDebug() << "WinUserGroups=";
  for ( const QString &group : userGroups )
    qDebug() << group;

  // Rights are only raised here, never cleared: one group granting "write" is enough, and a right
  // missing from a group's map counts as false.
  for ( Fachbereich &fb : fachbereiche )
  {
    for ( const GroupRights &group : fb.permissions )
    {
      if ( !userGroups.contains( group.name ) )
        continue;
      fb.canRead = fb.canRead || group.rights.value( QStringLiteral( "read" ), false );
      fb.canWrite = fb.canWrite || group.rights.value( QStringLiteral( "write" ), false );
      fb.canRename = fb.canRename || group.rights.value( QStringLiteral( "rename" ), false );
      fb.canDelete = fb.canDelete || group.rights.value( QStringLiteral( "delete" ), false );
    }
    qDebug() << "Fachbereich=" << fb.name << ( fb.canRead ? "true" : "false" );
  }
}

void Config::ReadConfig()
{
  locateConfigFile();
  // locateConfigFile has already reported why no path was found.
  if ( cfgPath.isEmpty() )
    return;

  // A missing file does not set mReadFailed, so computeRights still adds the current user to the
  // default administrator group.
  if ( !QFileInfo::exists( cfgPath ) )
  {
    UserMessage::critical( nullptr, sTitle, QStringLiteral( "Kann Konfigurationsdatei " ) + cfgPath + QStringLiteral( " nicht finden!" ) );
    return;
  }

  qDebug() << cfgPath;
  QFile file( cfgPath );
  QByteArray content;
  // Text mode turns CRLF into LF before the queries see the bytes.
  bool readOk = file.open( QIODevice::ReadOnly | QIODevice::Text );
  if ( readOk )
  {
    content = file.readAll();
    // readAll reports no error itself, so the device's error state is checked afterwards.
    readOk = file.error() == QFileDevice::NoError;
  }
  if ( !readOk )
  {
    // A failed read blocks the default administrator group in computeRights.
    mReadFailed = true;
    UserMessage::critical( nullptr, sTitle,
                           QStringLiteral( "Kann Konfigurationsdatei " ) + cfgPath + QStringLiteral( " nicht öffnen!" )
                           + QStringLiteral( "\r\n " ) + file.errorString() );
    return;
  }
  file.close();

  readSelections( content );
}

void Config::locateConfigFile()
{
  QString installPath;
  bool registryFound = false;
  // Any exception while looking up the installation counts as not found.
  try
  {
    // On Linux the registry key is the installation INI file.
    registryFound = !InstallSettings().filePath().isEmpty();
    installPath = Platform::installPath( Platform::RegistryView::View64 );
  }
  catch ( ... )
  {
    registryFound = false;
  }

  QString shortcutPath;
  if ( registryFound )
  {
    qDebug() << "InstallPath" << installPath;
    // cleanPath collapses the doubled slash: "C:/KV" gives "C:/KV/WorkDir.lnk".
    shortcutPath = QDir::cleanPath( installPath + QStringLiteral( "//WorkDir.lnk" ) );
    qDebug() << shortcutPath;
  }
  else
  {
    UserMessage::critical( nullptr, sTitle,
                           QStringLiteral( "Es ist ein Fehler beim Lesen der Registry aufgetreten:\r\nKV für QGIS wurde nicht gefunden." ) );
  }

  // When no installation was found, shortcutPath is empty and this check shows a second message.
  const QFileInfo shortcut( shortcutPath );
  // A link whose target is gone still exists as a shortcut.
  if ( shortcutPath.isEmpty() || ( !shortcut.exists() && !shortcut.isSymLink() ) )
  {
    UserMessage::critical( nullptr, sTitle, QStringLiteral( "Kann Verknüpfung zur Konfigurationsdatei nicht finden:" ) + shortcutPath );
    return;
  }
  if ( !Platform::isShortcut( shortcutPath ) )
  {
    UserMessage::critical( nullptr, sTitle, QStringLiteral( "Fehler beim Lesen der Verknüpfung zur Konfigurationsdatei:" ) + shortcutPath );
    return;
  }

  // The configuration file is always KVatArcGIS.cfg in the directory the shortcut points to.
  cfgPath = QDir::cleanPath( Platform::shortcutTarget( shortcutPath ) ) + QDir::separator() + QStringLiteral( "KVatArcGIS.cfg" );
}

void Config::readSelections( const QByteArray &content )
{
  qDebug() << "userKey" << userKey;

  // The query engine reads a broken file as empty without saying why, and
  // its cost grows with the square of the nesting: both are refused first.
  XmlNestingCheck check( MaxNesting );
  // MaxNesting bounds the depth accepted before any query runs.
  if ( !check.check( content ) )
  {
    mReadFailed = true;
    UserMessage::critical( nullptr, sTitle,
                           QStringLiteral( "Parse-Fehler: %1 in Datei %2 in Zeile %3, Zeichen %4.\n" )
                           .arg( check.errorString(), cfgPath )
                           .arg( check.lineNumber() )
                           .arg( check.columnNumber() ) );
    return;
  }

  QString userSelection;
  // A failed query reads nothing at all, and mReadFailed keeps computeRights from granting the
  // default group.
  if ( !runQuery( content, sUserQuery, userKey.toLower(), userSelection ) )
  {
    // Nothing is read, and no one becomes administrator by default.
    qDebug() << "user query failed";
    mReadFailed = true;
    return;
  }
  // The serialiser writes a line feed even for an empty result.
  if ( userSelection.trimmed().isEmpty() )
    return;

  // The user section is read before the groups, and both before computeRights.
  readUserSection( userSelection );

  QString groupsSelection;
  if ( !runQuery( content, sGroupsQuery, userKey.toLower(), groupsSelection ) )
  {
    qDebug() << "groups query failed";
    mReadFailed = true;
    return;
  }
  // An empty groups selection leaves groups as they were.
  if ( !groupsSelection.trimmed().isEmpty() )
    readGroupsSection( groupsSelection );
}

void Config::readUserSection( const QString &selection )
{
  try
  {
    QXmlStreamReader reader( selection );
    // Each ReadUser call stops at </user>, at an error, or at the end; atEnd also turns true after
    // a parse error, so the loop cannot spin.
    while ( !reader.atEnd() )
      ReadUser( reader );
    // Only a section read to its end without an error may be written back as a whole.
    userSectionComplete = !mReadFailed;
  }
  catch ( ... )
  {
    // Any exception marks the read as failed and the user section as incomplete, so it is not
    // written back whole.
    mReadFailed = true;
    userSectionComplete = false;
    UserMessage::critical( nullptr, sTitle, sReadErrorMessage );
  }
}

void Config::readGroupsSection( const QString &selection )
{
  try
  {
    // Groups read from the file replace all earlier ones.
    groups.clear();
    QXmlStreamReader reader( selection );
    while ( !reader.atEnd() )
    {
      ReadGroups( reader );
      if ( groups.isEmpty() )
        qDebug() << "ReadConfig_isEmpty";
    }
  }
  catch ( ... )
  {
    mReadFailed = true;
    UserMessage::critical( nullptr, sTitle, sReadErrorMessage );
  }
}

// Line and column refer to the serialized query result being streamed, not to the configuration
// file itself.
void Config::reportParseError( const QXmlStreamReader &reader, const QString &readerName )
{
  mReadFailed = true;
  UserMessage::critical( nullptr, sTitle,
                         QStringLiteral( "Parse-Fehler-%1: %2 in Konfigurationsdatei in Zeile %3, Zeichen %4.\n" )
                         .arg( readerName, reader.errorString() )
                         .arg( reader.lineNumber() )
                         .arg( reader.columnNumber() ) );
}

// Dispatches each child element of the user section to its reader; elements with other names are
// passed over, and their children are met by this same loop.
void Config::ReadUser( QXmlStreamReader &reader )
{
  while ( !reader.atEnd() )
  {
    reader.readNext();
    if ( reader.hasError() )
    {
      reportParseError( reader, QStringLiteral( "ReadUser" ) );
      return;
    }

    if ( reader.isEndElement() && lowerName( reader ) == QLatin1String( "user" ) )
      return;
    if ( !reader.isStartElement() )
      continue;

    const QString name = lowerName( reader );
    if ( name == QLatin1String( "fachbereiche" ) )
    {
      // Each ReadFachbereiche call returns after one named fb, so the loop repeats until
      // </fachbereiche> or an error.
      while ( !reader.atEnd() )
      {
        ReadFachbereiche( reader );
        if ( reader.hasError() || ( reader.isEndElement() && lowerName( reader ) == QLatin1String( "fachbereiche" ) ) )
          break;
      }
    }
    else if ( name == QLatin1String( "tree" ) )
    {
      ReadTree( reader );
    }
    else if ( name == QLatin1String( "kvims" ) )
    {
      const QXmlStreamAttributes attributes = reader.attributes();
      // Each kvims element adds a server owned by this configuration; the destructor deletes it.
      Kvims *server = new Kvims;
      server->alias = attributes.value( QStringLiteral( "alias" ) ).toString();
      server->name = attributes.value( QStringLiteral( "name" ) ).toString();
      server->user = attributes.value( QStringLiteral( "user" ) ).toString();
      server->pwd = attributes.value( QStringLiteral( "pwd" ) ).toString();
      servers.append( server );
      // The password is left out of the log.
      qDebug() << "kvims" << server->alias << server->name << server->user;
    }
    else if ( name == QLatin1String( "adressen" ) )
    {
      ReadAdresssuche( reader );
    }
    else if ( name == QLatin1String( "albinfo" ) )
    {
      ReadALBInfo( reader );
    }
    else if ( name == QLatin1String( "rasterdaten" ) )
    {
      ReadRasterKataloge( reader );
    }
    else if ( name == QLatin1String( "administration" ) )
    {
      ReadAdministration( reader );
    }
    else if ( name == QLatin1String( "zooms" ) )
    {
      ReadZooms( reader );
    }

    // The section readers have reported their own errors.
    if ( reader.hasError() )
      return;
  }
}

// Reads Fachbereich elements until one with a name is complete; an fb without a name is discarded
// at its end tag and reading goes on with the next one in the same call.
void Config::ReadFachbereiche( QXmlStreamReader &reader )
{
  Fachbereich fb;
  bool hasName = false;
  bool inPermissions = false;

  while ( !reader.atEnd() )
  {
    reader.readNext();
    if ( reader.hasError() )
    {
      reportParseError( reader, QStringLiteral( "ReadFachbereiche" ) );
      return;
    }

    // The name is taken for both start and end elements, since both are matched below.
    const QString name = lowerName( reader );
    if ( reader.isStartElement() )
    {
      if ( name == QLatin1String( "fb" ) )
      {
        // Each fb starts from a fresh Fachbereich, so values from a discarded one do not carry
        // over.
        fb = Fachbereich();
        fb.fromConfiguration = true;
        inPermissions = false;
        const QXmlStreamAttributes attributes = reader.attributes();
        fb.name = attributes.value( QStringLiteral( "name" ) ).toString();
        hasName = !fb.name.isEmpty();
        fb.exportFlag = isTrue( attributes.value( QStringLiteral( "export" ) ).toString() );
      }
      else if ( name == QLatin1String( "stddir" ) )
      {
        const QString text = reader.readElementText();
        if ( reader.hasError() )
        {
          reportParseError( reader, QStringLiteral( "ReadFachbereiche" ) );
          return;
        }
        fb.stdDir = storedDirectory( text );
      }
      else if ( name == QLatin1String( "permissions" ) )
      {
        inPermissions = true;
      }
      else if ( name == QLatin1String( "group" ) && inPermissions )
      {
        const QXmlStreamAttributes attributes = reader.attributes();
        GroupRights group( attributes.value( QStringLiteral( "name" ) ).toString() );
        // Each of the four rights is stored; a missing attribute gives false.
        for ( const QString &right : { QStringLiteral( "read" ), QStringLiteral( "write" ), QStringLiteral( "rename" ), QStringLiteral( "delete" ) } )
          group.rights.insert( right, isTrue( attributes.value( right ).toString() ) );
        fb.permissions.append( group );
      }
    }
    else if ( reader.isEndElement() )
    {
      if ( name == QLatin1String( "permissions" ) )
      {
        inPermissions = false;
      }
      else if ( name == QLatin1String( "fb" ) )
      {
        if ( hasName )
        {
          // An fb without permissions gets the administrator group, with every right its
          // GroupRights starts with set to true.
          if ( fb.permissions.isEmpty() )
          {
            GroupRights admin( sAdminGroup );
            for ( auto it = admin.rights.begin(); it != admin.rights.end(); ++it )
              it.value() = true;
            fb.permissions.append( admin );
          }
          fachbereiche.append( fb );
          // Returning after one Fachbereich lets ReadUser call again for the next.
          return;
        }
        fb = Fachbereich();
        hasName = false;
      }
      else if ( name == QLatin1String( "fachbereiche" ) )
      {
        return;
      }
    }
  }
}

// Directories are de-duplicated after normalizing: "\\Srv\Geo" and "//srv/geo" give a single
// entry.
void Config::ReadTree( QXmlStreamReader &reader )
{
  while ( !reader.atEnd() )
  {
    reader.readNext();
    if ( reader.hasError() )
    {
      reportParseError( reader, QStringLiteral( "ReadTree" ) );
      return;
    }

    if ( reader.isEndElement() && lowerName( reader ) == QLatin1String( "tree" ) )
      return;
    if ( reader.isStartElement() && lowerName( reader ) == QLatin1String( "dir" ) )
    {
      const QString text = reader.readElementText();
      if ( reader.hasError() )
      {
        reportParseError( reader, QStringLiteral( "ReadTree" ) );
        return;
      }
      const QString dir = storedDirectory( text );
      if ( !dirs.contains( dir ) )
        dirs.append( dir );
    }
  }
}

// Each child element becomes a setting keyed by its lowercased tag: <Server>db01</Server> sets
// "server" to "db01"; a child that holds elements makes readElementText fail and is reported.
void Config::ReadAdresssuche( QXmlStreamReader &reader )
{
  while ( !reader.atEnd() )
  {
    reader.readNext();
    if ( reader.hasError() )
    {
      reportParseError( reader, QStringLiteral( "ReadAdresssuche" ) );
      return;
    }

    if ( reader.isEndElement() && lowerName( reader ) == QLatin1String( "adressen" ) )
      return;
    if ( reader.isStartElement() )
    {
      const QString key = lowerName( reader );
      const QString value = reader.readElementText();
      if ( reader.hasError() )
      {
        reportParseError( reader, QStringLiteral( "ReadAdresssuche" ) );
        return;
      }
      // Keys only: the section holds the database password.
      qDebug() << "Adresssuche" << key;
      settings.insert( key, value );
    }
  }
}

void Config::ReadALBInfo( QXmlStreamReader &reader )
{
  if ( !skipSection( reader, QLatin1String( "albinfo" ) ) )
    reportParseError( reader, QStringLiteral( "ReadALBInfo" ) );
}

void Config::ReadRasterKataloge( QXmlStreamReader &reader )
{
  if ( !skipSection( reader, QLatin1String( "rasterdaten" ) ) )
    reportParseError( reader, QStringLiteral( "ReadRasterKataloge" ) );
}

// A matching env_user makes the configuration read-only and returns at once; the rest of the
// section is then met by ReadUser's loop.
void Config::ReadAdministration( QXmlStreamReader &reader )
{
  const QString winUser = getUserName().toLower();
  while ( !reader.atEnd() )
  {
    reader.readNext();
    if ( reader.hasError() )
    {
      reportParseError( reader, QStringLiteral( "ReadAdministration" ) );
      return;
    }
    if ( reader.isEndElement() && lowerName( reader ) == QLatin1String( "administration" ) )
      return;
    if ( !reader.isStartElement() )
      continue;

    qDebug() << reader.name();
    if ( lowerName( reader ) == QLatin1String( "env_user" ) )
    {
      const QString text = reader.readElementText();
      if ( reader.hasError() )
      {
        reportParseError( reader, QStringLiteral( "ReadAdministration" ) );
        return;
      }
      // Compared without case, and an empty user name never matches.
      if ( !winUser.isEmpty() && text.toLower() == winUser )
      {
        cfgReadOnly = true;
        return;
      }
    }
  }
}

void Config::ReadZooms( QXmlStreamReader &reader )
{
  while ( !reader.atEnd() )
  {
    reader.readNext();
    if ( reader.hasError() )
    {
      reportParseError( reader, QStringLiteral( "ReadZooms" ) );
      return;
    }
    if ( reader.isEndElement() && lowerName( reader ) == QLatin1String( "zooms" ) )
      return;
    if ( !reader.isStartElement() )
      continue;

    qDebug() << reader.name();
    // The first zoom with a given name wins; a zoom without a name is skipped, and a missing path
    // is stored as empty.
    if ( lowerName( reader ) == QLatin1String( "zoom" ) )
    {
      const QXmlStreamAttributes attributes = reader.attributes();
      const QString name = attributes.value( QStringLiteral( "name" ) ).toString();
      if ( !name.isEmpty() && !zooms.contains( name ) )
        zooms.insert( name, attributes.value( QStringLiteral( "path" ) ).toString() );
    }
  }
}

void Config::ReadGroups( QXmlStreamReader &reader )
{
  while ( !reader.atEnd() )
  {
    reader.readNext();
    if ( reader.hasError() )
    {
      reportParseError( reader, QStringLiteral( "ReadGroups" ) );
      return;
    }

    // Groups are collected until </groups>; an error inside a group stops reading at once.
    if ( reader.isStartElement() && lowerName( reader ) == QLatin1String( "group" ) )
    {
      ReadGroup( reader );
      if ( reader.hasError() )
        return;
      if ( groups.isEmpty() )
        qDebug() << "ReadGroups_isEmpty";
    }
    else if ( reader.isEndElement() && lowerName( reader ) == QLatin1String( "groups" ) )
    {
      const QString winUser = getUserName();
      // Same default as in computeRights, applied when the section lists no group.
      if ( groups.isEmpty() && !mReadFailed && !winUser.isEmpty() )
        groups.insert( sAdminGroup, QStringList() << winUser );
      return;
    }
  }
}

void Config::ReadGroup( QXmlStreamReader &reader )
{
  // The name comes from the start element the caller has just read.
  const QString groupName = reader.attributes().value( QStringLiteral( "name" ) ).toString();
  QStringList members;
  while ( !reader.atEnd() )
  {
    reader.readNext();
    if ( reader.hasError() )
    {
      reportParseError( reader, QStringLiteral( "ReadGroup" ) );
      return;
    }

    if ( reader.isStartElement() && lowerName( reader ) == QLatin1String( "user" ) )
    {
      const QString member = reader.readElementText();
      if ( reader.hasError() )
      {
        reportParseError( reader, QStringLiteral( "ReadGroup" ) );
        return;
      }
      // Members are kept as written, and computeRights compares them case-sensitively.
      members << member;
    }
    else if ( reader.isEndElement() && lowerName( reader ) == QLatin1String( "group" ) )
    {
      // A group is stored only at its end tag, so a group cut off by an error is left out.
      groups.insert( groupName, members );
      qDebug() << "group inserted" << groupName;
      for ( const QString &member : members )
        qDebug() << member;
      qDebug() << "-----";
      if ( groups.isEmpty() )
        qDebug() << "isEmpty";
      return;
    }
  }
}

bool Config::WriteConfig( int op, const QString &value, const QVariant &data )
{
  try
  {
    // Every change goes through ConfigWriter; op, value and data are passed on unchanged, and any
    // exception becomes a message and false.
    ConfigWriter writer( *this );
    return writer.write( op, value, data );
  }
  catch ( ... )
  {
    UserMessage::critical( nullptr, sTitle, ConfigWriter::failureMessage() );
    return false;
  }
}
