/*
 * Drives the configuration reader through a temporary workspace and checks what Config ends up
 * holding. It covers which user section is chosen for the KVPLUSUSER key or for the computer_user
 * fallback, and how groups turn into department rights and the administrator flag. It also covers
 * which critical messages each failure to locate or parse the file produces, and how each section
 * element is read. Each test writes a file with ConfigTestSupport, constructs a Config, and
 * compares its fields with the texts a MessageRecorder captured during construction.
 * Config::isInSubdirectory and indexOfFachbereich are checked on their own.
 */
#include "Config.h"
#include "ConfigTestSupport.h"
#include "MessageRecorder.h"
#include "Platform.h"
#include "TestWorkspace.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace ConfigTestSupport;

namespace
{
  //! A department section: one fb named \a name with the given permissions XML.
  QString departments( const QString &name, const QString &permissions = QString() )
  {
    // The permissions text goes inside the fb element, so the empty default gives a department
    // with no explicit groups.
    return QStringLiteral( "<fachbereiche><fb name=\"%1\">%2</fb></fachbereiche>" ).arg( name, permissions );
  }

  // Names are collected in file order, so duplicates and ordering show up in comparisons.
  QStringList departmentNames( const Config &config )
  {
    QStringList names;
    for ( const Fachbereich &fb : config.fachbereiche )
      names << fb.name;
    return names;
  }

  // Raises only a to z and leaves umlauts as they are. For example, "pc_müller" becomes
  // "PC_MüLLER", which keeps the name matchable by a section comparison that folds only A to Z.
  QString asciiUpper( const QString &text )
  {
    QString result = text;
    for ( QChar &c : result )
    {
      if ( c >= QLatin1Char( 'a' ) && c <= QLatin1Char( 'z' ) )
        c = QChar( c.unicode() - 'a' + 'A' );
    }
    return result;
  }

  // Filled by captureLog while that handler is installed. It is file-global, so it is cleared
  // before each use.
  QStringList sCapturedLog;

  // The message type and context are ignored; only the text is kept for searching.
  void captureLog( QtMsgType, const QMessageLogContext &, const QString &message )
  {
    sCapturedLog << message;
  }
}

// Each slot builds its own TestWorkspace, so the files and key of one test or row do not reach the
// next.
class TestConfigReader : public QObject
{
    Q_OBJECT

  private slots:
    void sectionMatching_data();
    void sectionMatching();
    void groupsAndRights_data();
    void groupsAndRights();
    void failures_data();
    void failures();
    void sectionReaders();
    void serverSetting_data();
    void serverSetting();
    void readOnlyMark_data();
    void readOnlyMark();
    void parseErrorInStdDir();
    void userTagInsideSection_data();
    void userTagInsideSection();
    void passwordsStayOutOfTheLog();
    void isInSubdirectory_data();
    void isInSubdirectory();
    void indexOfFachbereich();
};

// The expected text is the department of the section that was read, and empty means no section
// matched. The rows cover case-insensitive matching, the earliest match winning, and folding
// limited to a to z.
void TestConfigReader::sectionMatching_data()
{
  QTest::addColumn<QString>( "key" );
  QTest::addColumn<QStringList>( "sectionNames" );
  QTest::addColumn<QString>( "matched" );

  // Each section i holds one department "s<i>"; a null key means no KVPLUSUSER.
  QTest::newRow( "capitals" ) << "Arbeitsplatz7" << QStringList { "ARBEITSPLATZ7" } << "s0";
  QTest::newRow( "lower case" ) << "Arbeitsplatz7" << QStringList { "arbeitsplatz7" } << "s0";
  // A different key matches no section, which is a silent, empty result.
  QTest::newRow( "other key" ) << "Arbeitsplatz7" << QStringList { "Arbeitsplatz8" } << "";
  // "other" is at index 0, and PC1 at index 1 comes before pc1 at index 2, so s1 is read.
  QTest::newRow( "first of two wins" ) << "pc1" << QStringList { "other", "PC1", "pc1" } << "s1";
  // The Ä in the file is not lowered to ä, so Bärbel finds no section.
  QTest::newRow( "capital umlaut in file" ) << QStringLiteral( "Bärbel" ) << QStringList { QStringLiteral( "BÄRBEL" ) } << "";
  // Unlike the row above, this one matches. Together the two rows show that only A to Z fold in
  // the section name, while the key's Ä meets the file's ä.
  QTest::newRow( "umlaut written lower" ) << QStringLiteral( "BÄRBEL" ) << QStringList { QStringLiteral( "bärbel" ) } << "s0";
  // A key holding quotes and an always-true clause must still match no section and be reported
  // unchanged as userKey.
  QTest::newRow( "key is no query text" ) << "x' or '1'='1" << QStringList { "other" } << "";
  // With no key, the section looked for is computer_user. asciiUpper writes it with A to Z
  // capitals only, so it is found at index 1.
  QTest::newRow( "computer_user" ) << QString() << QStringList { "other", asciiUpper( Platform::computerName() + '_' + winUser() ) } << "s1";
}

void TestConfigReader::sectionMatching()
{
  QFETCH( QString, key );
  QFETCH( QStringList, sectionNames );
  QFETCH( QString, matched );

  QString body;
  for ( int i = 0; i < sectionNames.size(); ++i )
    body += userSection( sectionNames.at( i ), departments( QStringLiteral( "s%1" ).arg( i ) ) );
  // Giving kvadmin a member other than the user prevents the user from forming kvadmin alone,
  // which happens when no groups are listed.
  body += groupsSection( { QStringLiteral( "kvadmin:nobody-here" ) } );

  TestWorkspace workspace;
  MessageRecorder messages;
  const auto config = readConfig( workspace, configFile( body ), key );

  // No row may produce a message; not finding a section is not an error.
  QCOMPARE( messages.texts(), QStringList() );
  // A null key turns into computer_user, and rootText repeats the key in both cases.
  const QString expectedKey = key.isNull() ? Platform::computerName() + '_' + winUser() : key;
  QCOMPARE( config->userKey, expectedKey );
  QCOMPARE( config->rootText, expectedKey );
  QCOMPARE( departmentNames( *config ), matched.isEmpty() ? QStringList() : QStringList { matched } );
  // True only when a section was found and read to its end.
  QCOMPARE( config->userSectionComplete, !matched.isEmpty() );
}

// Each row puts one department D in section u and varies its permissions and the groups section.
// The letters map to canRead, canWrite, canRename and canDelete, with n standing for rename.
void TestConfigReader::groupsAndRights_data()
{
  QTest::addColumn<QString>( "permissions" );
  QTest::addColumn<QString>( "groups" );
  QTest::addColumn<bool>( "isKvAdmin" );
  QTest::addColumn<QString>( "rights" ); // "rwnd" letters granted on the department

  const QString all = QStringLiteral( "read=\"true\" write=\"true\" rename=\"true\" delete=\"true\"" );
  const QString upperUser = winUser().toUpper();

  // A department without permissions gets an implicit kvadmin group with all four rights, so a
  // kvadmin member gets rwnd.
  QTest::newRow( "kvadmin member, implicit group" ) << "" << groupsSection( { "kvadmin:%W" } ) << true << "rwnd";
  // Membership compares exact text, so the upper-cased logon name does not count as the user.
  QTest::newRow( "membership is case-sensitive" ) << "" << groupsSection( { "kvadmin:" + upperUser } ) << false << "";
  // Spaces around the member name are kept, so " %W " is not the logon name.
  QTest::newRow( "member text kept exactly" ) << "" << groupsSection( { "kvadmin: %W " } ) << false << "";
  // Rights from all of the user's groups combine: g1 grants read, and g2 grants write spelled
  // TRUE, which gives rw.
  QTest::newRow( "rights are OR-ed" )
      << "<permissions><group name=\"g1\" read=\"true\" write=\"false\"/><group name=\"g2\" read=\"false\" write=\"TRUE\"/></permissions>"
      << groupsSection( { "g1:%W", "g2:other,%W" } ) << false << "rw";
  QTest::newRow( "group names are case-sensitive" )
      << "<permissions><group name=\"lesen\" " + all + "/></permissions>" << groupsSection( { "Lesen:%W" } ) << false << "";
  // Only "true", in any case, grants a right. Here yes, 1 and the empty value deny, and True
  // grants rename, so only n remains.
  QTest::newRow( "yes and 1 deny" )
      << "<permissions><group name=\"g\" read=\"yes\" write=\"1\" rename=\"True\" delete=\"\"/></permissions>"
      << groupsSection( { "g:%W" } ) << false << "n";
  // Once the department lists its own groups, kvadmin gets no implicit rights on it, even though
  // the user is administrator.
  QTest::newRow( "explicit group, no implicit kvadmin" )
      << "<permissions><group name=\"g\" read=\"true\"/></permissions>" << groupsSection( { "kvadmin:%W" } ) << true << "";
  // With no groups at all, the user alone forms kvadmin and gets every right.
  QTest::newRow( "no groups section" ) << "" << QString() << true << "rwnd";
  // An empty groups section behaves like no section.
  QTest::newRow( "empty groups section" ) << "" << QStringLiteral( "<groups/>" ) << true << "rwnd";
  // A kvadmin group of other users keeps the user out.
  QTest::newRow( "groups of others only" ) << "" << groupsSection( { "kvadmin:other" } ) << false << "";
  // A later group of the same name replaces the earlier one, so the user listed only in the first
  // kvadmin is lost.
  QTest::newRow( "second kvadmin replaces first" ) << "" << groupsSection( { "kvadmin:%W", "kvadmin:other" } ) << false << "";
  // The reverse order: the later kvadmin holds the user and wins.
  QTest::newRow( "second kvadmin has the user" ) << "" << groupsSection( { "kvadmin:other", "kvadmin:%W" } ) << true << "rwnd";
  // An empty user element matches no one, so this kvadmin has no real member.
  QTest::newRow( "empty member never matches" ) << "" << QStringLiteral( "<groups><group name=\"kvadmin\"><user></user></group></groups>" ) << false << "";
}

void TestConfigReader::groupsAndRights()
{
  QFETCH( QString, permissions );
  QFETCH( QString, groups );
  QFETCH( bool, isKvAdmin );
  QFETCH( QString, rights );

  TestWorkspace workspace;
  MessageRecorder messages;
  // The groups text goes at top level after the user section, the way configFile() lays out the
  // body.
  const auto config = readConfig( workspace, configFile( userSection( "u", departments( "D", permissions ) ) + groups ), "u" );

  QCOMPARE( messages.texts(), QStringList() );
  QCOMPARE( config->isKvAdmin, isKvAdmin );
  // The department is listed even when no right is granted.
  QCOMPARE( config->fachbereiche.size(), 1 );
  const Fachbereich &fb = config->fachbereiche.first();
  QCOMPARE( fb.canRead, rights.contains( 'r' ) );
  QCOMPARE( fb.canWrite, rights.contains( 'w' ) );
  QCOMPARE( fb.canRename, rights.contains( 'n' ) );
  QCOMPARE( fb.canDelete, rights.contains( 'd' ) );
}

// Each row names a setup that breaks one step of finding or reading the file, and lists the
// critical messages in the order they are expected.
void TestConfigReader::failures_data()
{
  QTest::addColumn<QString>( "setup" );
  QTest::addColumn<QStringList>( "expectedMessages" ); // %L shortcut path, %C cfg path; "*" at the end: prefix
  QTest::addColumn<bool>( "isKvAdmin" );

  const QString registry = QStringLiteral( "Es ist ein Fehler beim Lesen der Registry aufgetreten:\r\nKV für QGIS wurde nicht gefunden." );
  const QString noShortcut = QStringLiteral( "Kann Verknüpfung zur Konfigurationsdatei nicht finden:" );

  // Nothing found: the user alone forms "kvadmin".
  QTest::newRow( "no installation key" ) << "noIni" << QStringList { registry, noShortcut } << true;
  // An empty install path still leads to a shortcut lookup, so the message path is just
  // /WorkDir.lnk.
  QTest::newRow( "empty InstallPath" ) << "emptyInstallPath" << QStringList { noShortcut + "/WorkDir.lnk" } << true;
  // The shortcut path is filled in for %L at compare time.
  QTest::newRow( "missing shortcut" ) << "noLink" << QStringList { noShortcut + "%L" } << true;
  // A regular file where the shortcut should be gives a read error for the shortcut, not a
  // not-found message.
  QTest::newRow( "shortcut is a plain file" ) << "plainFile"
      << QStringList { QStringLiteral( "Fehler beim Lesen der Verknüpfung zur Konfigurationsdatei:%L" ) } << true;
  // For a dangling link, the message names a path under the link's target; see cfgPath below.
  QTest::newRow( "shortcut target gone" ) << "danglingLink" << QStringList { "Kann Konfigurationsdatei %C nicht finden!" } << true;
  QTest::newRow( "missing file" ) << "noCfg" << QStringList { "Kann Konfigurationsdatei %C nicht finden!" } << true;
  // A file without the user's section raises no message, and the user counts as kvadmin.
  QTest::newRow( "no section for the user" ) << "noSection" << QStringList() << true;
  // The file is there but could not be read: no one becomes administrator.
  QTest::newRow( "unreadable file" ) << "unreadable" << QStringList { QStringLiteral( "Kann Konfigurationsdatei %C nicht öffnen!\r\n *" ) } << false;
  // The parser's reason is followed by a line number that varies, so only the prefix is compared.
  QTest::newRow( "not well-formed" ) << "malformed"
      << QStringList { QStringLiteral( "Parse-Fehler: Extra content at end of document. in Datei %C in Zeile *" ) } << false;
  QTest::newRow( "bytes not in the declared encoding" ) << "wrongEncoding"
      << QStringList { QStringLiteral( "Parse-Fehler: Encountered incorrectly encoded content. in Datei %C in Zeile *" ) } << false;
  // Sixty-four elements nested inside configuration and user exceed the 64-level limit named in
  // the message.
  QTest::newRow( "nested deeper than any real file" ) << "tooDeep"
      << QStringList { QStringLiteral( "Parse-Fehler: Elemente sind tiefer als 64 Ebenen verschachtelt in Datei %C in Zeile *" ) } << false;
  // Errors inside the user section use the section reader's prefix, and the text after it is not
  // fixed.
  QTest::newRow( "parse error in the section" ) << "sectionError" << QStringList { "Parse-Fehler-ReadFachbereiche: *" } << false;
  // Group errors have their own prefix and are raised after the section was read.
  QTest::newRow( "parse error in a group" ) << "groupError" << QStringList { "Parse-Fehler-ReadGroup: *" } << false;
}

void TestConfigReader::failures()
{
  QFETCH( QString, setup );
  QFETCH( QStringList, expectedMessages );
  QFETCH( bool, isKvAdmin );

  TestWorkspace workspace;
  // Installation and key come first, so each setup removes or replaces exactly one piece of a
  // working setup.
  workspace.createInstallation();
  workspace.setUserKey( QStringLiteral( "u" ) );
  // The kvims element lets the group-error row show that servers read before the failing groups
  // are kept.
  QString body = userSection( "u", departments( "D" ) + "<kvims alias=\"a\" name=\"h\"/>" );

  if ( setup == QLatin1String( "noIni" ) )
    QFile::remove( QDir( workspace.xdgConfigDir() ).filePath( QStringLiteral( "Morvane/KV4QGIS.ini" ) ) );
  else if ( setup == QLatin1String( "emptyInstallPath" ) )
    workspace.writeInstallSettings( QString() );
  else if ( setup == QLatin1String( "noLink" ) )
    QFile::remove( workspace.shortcutPath() );
  else if ( setup == QLatin1String( "plainFile" ) )
  {
    QFile::remove( workspace.shortcutPath() );
    // Opening for writing creates an empty regular file where the shortcut should be.
    QFile file( workspace.shortcutPath() );
    QVERIFY( file.open( QIODevice::WriteOnly ) );
  }
  else if ( setup == QLatin1String( "danglingLink" ) )
  {
    QFile::remove( workspace.shortcutPath() );
    // The link points at a path that does not exist, so the reader looks for the configuration
    // file under a missing target.
    QVERIFY( QFile::link( workspace.path( QStringLiteral( "gone" ) ), workspace.shortcutPath() ) );
  }
  else if ( setup == QLatin1String( "noSection" ) )
    body = userSection( "other", departments( "D" ) );
  else if ( setup == QLatin1String( "sectionError" ) )
    body = userSection( "u", "<fachbereiche><fb name=\"A\"/><fb name=\"B\"><StdDir>x<b/></StdDir></fb></fachbereiche>" );
  else if ( setup == QLatin1String( "groupError" ) )
    body += QStringLiteral( "<groups><group name=\"kvadmin\"><user>a<b/></user></group></groups>" );

  // This chain decides how the file is written, or whether it is written at all. For malformed, a
  // second root element is appended after the closing tag. For wrongEncoding, a raw byte in the
  // attribute does not form valid UTF-8 on its own. For tooDeep, the nesting sits inside the user
  // section. For noCfg and danglingLink, no file is written.
  if ( setup == QLatin1String( "malformed" ) )
    workspace.writeConfig( configFile( body ) + "<configuration>" );
  else if ( setup == QLatin1String( "wrongEncoding" ) )
    workspace.writeConfig( configFile( body ).replace( "name=\"u\"", "name=\"u\" ort=\"M\xfcnchen\"" ) );
  else if ( setup == QLatin1String( "tooDeep" ) )
    workspace.writeConfig( configFile( body + QString( "<x>" ).repeated( 64 ) + QString( "</x>" ).repeated( 64 ) ) );
  else if ( setup == QLatin1String( "unreadable" ) )
    QVERIFY( QDir().mkpath( workspace.configPath() ) ); // a directory cannot be opened as the file
  else if ( setup != QLatin1String( "noCfg" ) && setup != QLatin1String( "danglingLink" ) )
    workspace.writeConfig( configFile( body ) );

  MessageRecorder messages;
  // Constructing Config performs the whole read, so the recorder holds every message right after
  // this line.
  Config config;

  // With a dangling shortcut, the reader looks beneath the link's target, so %C stands for that
  // path in this row.
  const QString cfgPath = setup == QLatin1String( "danglingLink" ) ? workspace.path( "gone/KVatArcGIS.cfg" ) : workspace.configPath();
  const QStringList texts = messages.texts();
  QCOMPARE( texts.size(), expectedMessages.size() );
  for ( int i = 0; i < texts.size(); ++i )
  {
    QString expected = expectedMessages.at( i );
    expected.replace( QLatin1String( "%L" ), workspace.shortcutPath() ).replace( QLatin1String( "%C" ), cfgPath );
    // An entry ending in * is a prefix check, since a line number or a system reason follows.
    if ( expected.endsWith( QLatin1Char( '*' ) ) )
      QVERIFY2( texts.at( i ).startsWith( expected.chopped( 1 ) ), qPrintable( texts.at( i ) ) );
    else
      QCOMPARE( texts.at( i ), expected );
    QCOMPARE( messages.messages().at( i ).title, QStringLiteral( "Kartavia" ) );
    QCOMPARE( messages.messages().at( i ).kind, UserMessage::Critical );
  }
  QCOMPARE( config.isKvAdmin, isKvAdmin );
  // groups is empty exactly when the user is not administrator: only the administrator rows form
  // the implicit kvadmin group.
  QCOMPARE( config.groups.isEmpty(), !isKvAdmin );
  // Only the group error counts as complete, because the user section had been read to its end
  // before the groups failed.
  QCOMPARE( config.userSectionComplete, setup == QLatin1String( "groupError" ) );
  if ( setup == QLatin1String( "sectionError" ) )
    QCOMPARE( departmentNames( config ), QStringList { "A" } );
  else if ( setup == QLatin1String( "groupError" ) )
    QCOMPARE( config.servers.size(), 1 );
  else
    QVERIFY( config.fachbereiche.isEmpty() && config.servers.isEmpty() );
  // Whatever fails, serverSetting still returns its built-in default server.
  QCOMPARE( config.serverSetting( "server" ), QStringLiteral( "127.0.0.1" ) );
}

void TestConfigReader::sectionReaders()
{
  // A single section that exercises every reader: unnamed and duplicate departments, a group
  // outside permissions, mixed-case tags, directories at several depths, servers inside and
  // outside tree, address settings, ignored sections and duplicate zoom names.
  const QString section = QStringLiteral(
                            "<fachbereiche>"
                            "<fb export=\"False\"><StdDir>\\\\unnamed\\dir</StdDir><permissions><group name=\"x\" read=\"true\"/></permissions></fb>"
                            "<fb name=\"Umwelt\" export=\"true\"><StdDir>\\\\SRV\\Geo\\Umwelt</StdDir></fb>"
                            "<FB name=\"Straßen\"><stddir>//srv/geo/Straße</stddir><group name=\"outside\" read=\"true\"/>"
                            "<Permissions><group name=\"g\" read=\"true\" write=\"true\"/></Permissions></FB>"
                            "<fb name=\"\"><StdDir>x</StdDir></fb>"
                            "<fb name=\"Umwelt\"/>"
                            "</fachbereiche>"
                            "<tree><kvims alias=\"inTree\" name=\"no\"/><dirs><dir>\\\\SRV\\Geo\\Themen</dir><dir>//srv/geo/themen</dir>"
                            "<dir>\\\\srv\\geo\\Wasser</dir></dirs><dir>//srv/direct</dir></tree>"
                            "<kvims alias=\"Karte\" name=\"kvims.example\" user=\"gast\" pwd=\"pw\"/>"
                            "<kvims name=\"nur-host\"/>"
                            "<adressen><PORT>6543</PORT><UseKvims>true</UseKvims><Service>http://a/b</Service></adressen>"
                            "<albinfo><x/></albinfo><rasterdaten><kvims alias=\"raster\"/></rasterdaten>"
                            "<zooms><zoom name=\"Stadt\" path=\"z1.xml\"/><zoom name=\"Stadt\" path=\"z2.xml\"/>"
                            "<zoom name=\"\" path=\"z3.xml\"/><zoom name=\"Land\" path=\"z4.xml\"/></zooms>" );

  TestWorkspace workspace;
  MessageRecorder messages;
  const auto config = readConfig( workspace, configFile( userSection( "u", section ) + groupsSection( { "g:%W" } ) ), "u" );
  QCOMPARE( messages.texts(), QStringList() );
  QVERIFY( config->userSectionComplete );

  // Departments: unnamed ones dropped with their contents, same names kept, implicit "kvadmin".
  QCOMPARE( departmentNames( *config ), ( QStringList { "Umwelt", QStringLiteral( "Straßen" ), "Umwelt" } ) );
  const Fachbereich umwelt = config->fachbereiche.at( 0 );
  // StdDir is converted to forward slashes and lowered; \\SRV\Geo\Umwelt becomes //srv/geo/umwelt.
  QCOMPARE( umwelt.stdDir, QStringLiteral( "//srv/geo/umwelt" ) );
  // export="true" sets the flag, while the unnamed first department is dropped together with its
  // export value and permissions.
  QVERIFY( umwelt.exportFlag );
  QVERIFY( umwelt.fromConfiguration );
  // Without permissions in the file, Umwelt gets one implicit kvadmin group with all four rights,
  // even though this user is not administrator.
  QCOMPARE( umwelt.permissions.size(), 1 );
  QCOMPARE( umwelt.permissions.first().name, QStringLiteral( "kvadmin" ) );
  for ( const char *right : { "read", "write", "rename", "delete" } )
    QVERIFY( umwelt.permissions.first().rights.value( right ) );

  const Fachbereich strassen = config->fachbereiche.at( 1 );
  // Lower-case stddir inside an FB tag is read too, and ß stays as it is when the path is lowered.
  QCOMPARE( strassen.stdDir, QStringLiteral( "//srv/geo/straße" ) );
  QVERIFY( !strassen.exportFlag );
  // The group placed outside Permissions is ignored; only g counts, granting read and write.
  QCOMPARE( strassen.permissions.size(), 1 );
  QCOMPARE( strassen.permissions.first().name, QStringLiteral( "g" ) );
  QVERIFY( strassen.canRead && strassen.canWrite && !strassen.canRename && !strassen.canDelete );
  // The second Umwelt is kept with an empty StdDir rather than merged into the first.
  QVERIFY( config->fachbereiche.at( 2 ).stdDir.isEmpty() );

  // Directories: converted, stored once, at any depth below "tree".
  QCOMPARE( config->dirs, ( QStringList { "//srv/geo/themen", "//srv/geo/wasser", "//srv/direct" } ) );

  // Servers: only direct children of the section.
  QCOMPARE( config->servers.size(), 2 );
  QCOMPARE( config->servers.at( 0 )->alias, QStringLiteral( "Karte" ) );
  QCOMPARE( config->servers.at( 0 )->name, QStringLiteral( "kvims.example" ) );
  QCOMPARE( config->servers.at( 0 )->user, QStringLiteral( "gast" ) );
  QCOMPARE( config->servers.at( 0 )->pwd, QStringLiteral( "pw" ) );
  // A missing alias attribute reads as empty.
  QCOMPARE( config->servers.at( 1 )->alias, QString( "" ) );
  QCOMPARE( config->servers.at( 1 )->name, QStringLiteral( "nur-host" ) );

  // Zoom sets: the first of a name wins, empty names are skipped.
  QCOMPARE( config->zooms.size(), 2 );
  // z2.xml is dropped because Stadt was already set, and the unnamed z3.xml is skipped.
  QCOMPARE( config->zooms.value( "Stadt" ), QStringLiteral( "z1.xml" ) );
  QCOMPARE( config->zooms.value( "Land" ), QStringLiteral( "z4.xml" ) );

  // The groups section defines only g, so the user is not administrator.
  QVERIFY( !config->isKvAdmin );
  QVERIFY( !config->cfgReadOnly );
  // cfgPath records the file that was actually read.
  QCOMPARE( config->cfgPath, workspace.configPath() );
  QVERIFY( config->themeFiles.isEmpty() );
}

// Rows check the built-in defaults against an empty adressen text, and case-insensitive lookup
// against a section with capitalised element names.
void TestConfigReader::serverSetting_data()
{
  QTest::addColumn<QString>( "adressen" );
  QTest::addColumn<QString>( "key" );
  QTest::addColumn<QString>( "value" );

  const QString section = QStringLiteral( "<adressen><PORT>6543</PORT><UseKvims>true</UseKvims><extra>e</extra></adressen>" );
  QTest::newRow( "default server" ) << "" << "server" << "127.0.0.1";
  QTest::newRow( "default port" ) << "" << "port" << "5432";
  QTest::newRow( "default database" ) << "" << "database" << "";
  QTest::newRow( "default user" ) << "" << "user" << "postgres";
  QTest::newRow( "default password" ) << "" << "password" << "";
  QTest::newRow( "default useKvims" ) << "" << "useKvims" << "false";
  QTest::newRow( "default service" ) << "" << "service" << "";
  QTest::newRow( "unknown key" ) << "" << "nothing" << "";
  // Element names in the file and the requested key are both matched without case, so PORT in the
  // file answers port.
  QTest::newRow( "element in capitals" ) << section << "port" << "6543";
  // The key's case does not matter either.
  QTest::newRow( "key with a capital" ) << section << "Port" << "6543";
  // UseKvims in the file answers useKvims.
  QTest::newRow( "useKvims any case" ) << section << "useKvims" << "true";
  // Settings with unknown names are kept and can be asked for in any case.
  QTest::newRow( "extra setting" ) << section << "EXTRA" << "e";
  // Keys the section does not set keep their defaults.
  QTest::newRow( "default kept" ) << section << "user" << "postgres";
}

void TestConfigReader::serverSetting()
{
  QFETCH( QString, adressen );
  QFETCH( QString, key );
  QFETCH( QString, value );

  TestWorkspace workspace;
  MessageRecorder messages;
  // The adressen text is the whole user section; the empty row still produces a section.
  const auto config = readConfig( workspace, configFile( userSection( "u", adressen ) ), "u" );
  QCOMPARE( config->serverSetting( key ), value );
}

// The administration section lists env_user names. Listing the logon name in any case marks the
// configuration read-only.
void TestConfigReader::readOnlyMark_data()
{
  QTest::addColumn<QString>( "administration" );
  QTest::addColumn<bool>( "readOnly" );

  QTest::newRow( "listed in other case" ) << "<env_user>other</env_user><ENV_USER>" + winUser().toUpper() + "</ENV_USER>" << true;
  QTest::newRow( "not listed" ) << "<env_user>other</env_user>" << false;
  // An empty entry does not match the logon name.
  QTest::newRow( "empty entry" ) << "<env_user></env_user>" << false;
}

void TestConfigReader::readOnlyMark()
{
  QFETCH( QString, administration );
  QFETCH( bool, readOnly );

  TestWorkspace workspace;
  MessageRecorder messages;
  const QString inner = "<administration>" + administration + "</administration>" + departments( "after" );
  const auto config = readConfig( workspace, configFile( userSection( "u", inner ) ), "u" );
  QCOMPARE( config->cfgReadOnly, readOnly );
  // The department after administration is still read, so reading continues past that section.
  QCOMPARE( departmentNames( *config ), QStringList { "after" } );
}

void TestConfigReader::parseErrorInStdDir()
{
  TestWorkspace workspace;
  MessageRecorder messages;
  const QString inner = QStringLiteral( "<fachbereiche><fb name=\"A\"><StdDir>a</StdDir></fb>"
                                        "<fb name=\"B\"><StdDir>b<i>x</i></StdDir></fb></fachbereiche>"
                                        "<tree><dirs><dir>//srv/after</dir></dirs></tree>" );
  const auto config = readConfig( workspace, configFile( userSection( "u", inner ) ), "u" );

  // Line and column are those of the selected section as the query serialises it, indented.
  QCOMPARE( messages.texts(), QStringList { QStringLiteral( "Parse-Fehler-ReadFachbereiche: Expected character data. in Konfigurationsdatei in Zeile 7, Zeichen 24.\n" ) } );
  // A was stored before B failed. The tree after the failure is never read, so dirs stays empty.
  QCOMPARE( departmentNames( *config ), QStringList { "A" } );
  QVERIFY( config->dirs.isEmpty() );
  QVERIFY( !config->userSectionComplete );
}

// The section is either read on past an unknown element that holds a user child, or it stops at a
// later error.
void TestConfigReader::userTagInsideSection_data()
{
  QTest::addColumn<QString>( "lastDepartment" );
  QTest::addColumn<bool>( "complete" );

  QTest::newRow( "read on" ) << "<fb name=\"B\"/>" << true;
  QTest::newRow( "error after it" ) << "<fb name=\"B\"><StdDir>b<i/></StdDir></fb>" << false;
}

void TestConfigReader::userTagInsideSection()
{
  QFETCH( QString, lastDepartment );
  QFETCH( bool, complete );

  // An unknown element holding a "user" element does not end the section.
  TestWorkspace workspace;
  MessageRecorder messages;
  const QString inner = "<extra><user>x</user></extra><fachbereiche><fb name=\"A\"/>" + lastDepartment + "</fachbereiche>";
  const auto config = readConfig( workspace, configFile( userSection( "u", inner ) ), "u" );
  // A failure yields exactly one message.
  QCOMPARE( messages.count(), complete ? 0 : 1 );
  QCOMPARE( departmentNames( *config ), complete ? ( QStringList { "A", "B" } ) : QStringList { "A" } );
  QCOMPARE( config->userSectionComplete, complete );
}

void TestConfigReader::passwordsStayOutOfTheLog()
{
  TestWorkspace workspace;
  MessageRecorder messages;
  const QString inner = QStringLiteral( "<kvims alias=\"k\" name=\"h\" user=\"u\" pwd=\"geheim-kvims\"/>"
                                        "<adressen><password>geheim-db</password><user>dbuser</user></adressen>" );
  sCapturedLog.clear();
  // The handler is swapped only around the read and restored before any check can return early, so
  // QtTest's own output is unaffected.
  const QtMessageHandler previous = qInstallMessageHandler( captureLog );
  const auto config = readConfig( workspace, configFile( userSection( "u", inner ) ), "u" );
  qInstallMessageHandler( previous );

  QCOMPARE( config->serverSetting( "password" ), QStringLiteral( "geheim-db" ) );
  QCOMPARE( config->servers.first()->pwd, QStringLiteral( "geheim-kvims" ) );
  // Finding the key shows that the handler caught the reader's log output, which gives the absence
  // checks below their meaning.
  QVERIFY( sCapturedLog.join( '\n' ).contains( QStringLiteral( "KVPLUSUSER=" ) ) );
  // Neither password may appear in the log, although both values are read correctly above.
  QVERIFY2( !sCapturedLog.join( '\n' ).contains( QStringLiteral( "geheim" ) ), qPrintable( sCapturedLog.join( '\n' ) ) );
  // The database user name is kept out of the log as well.
  QVERIFY( !sCapturedLog.join( '\n' ).contains( QStringLiteral( "dbuser" ) ) );
}

void TestConfigReader::isInSubdirectory_data()
{
  QTest::addColumn<QString>( "path" );
  QTest::addColumn<QStringList>( "dirs" );
  QTest::addColumn<bool>( "inside" );

  QTest::newRow( "below" ) << "//srv/themen/wasser" << QStringList { "//a", "//srv/themen" } << true;
  // The directory must be followed by a slash in the path, so //srv/them is not a parent of
  // //srv/themen.
  QTest::newRow( "prefix without slash" ) << "//srv/themen/wasser" << QStringList { "//srv/them" } << false;
  // Directories are compared with case.
  QTest::newRow( "case-sensitive" ) << "//srv/themen/wasser" << QStringList { "//SRV/themen" } << false;
  // A path does not count as inside itself.
  QTest::newRow( "itself" ) << "//srv/themen/wasser" << QStringList { "//srv/themen/wasser" } << false;
  QTest::newRow( "deeper" ) << "//srv/themen/wasser/x" << QStringList { "//srv/themen" } << true;
  // An empty list contains nothing.
  QTest::newRow( "empty list" ) << "//srv/themen" << QStringList() << false;
}

void TestConfigReader::isInSubdirectory()
{
  QFETCH( QString, path );
  QFETCH( QStringList, dirs );
  QFETCH( bool, inside );
  QCOMPARE( Config::isInSubdirectory( path, dirs ), inside );
}

void TestConfigReader::indexOfFachbereich()
{
  TestWorkspace workspace;
  MessageRecorder messages;
  const QString inner = QStringLiteral( "<fachbereiche><fb name=\"Wasser\"/><fb name=\"Umwelt\"/><fb name=\"Umwelt\"/></fachbereiche>" );
  const auto config = readConfig( workspace, configFile( userSection( "u", inner ) ), "u" );
  // The first of duplicate names is returned, matching is case-sensitive, and an empty name finds
  // nothing.
  QCOMPARE( config->indexOfFachbereich( "Umwelt" ), 1 );
  QCOMPARE( config->indexOfFachbereich( "Wasser" ), 0 );
  QCOMPARE( config->indexOfFachbereich( "umwelt" ), -1 );
  QCOMPARE( config->indexOfFachbereich( "" ), -1 );
}

QTEST_MAIN( TestConfigReader )
#include "TestConfigReader.moc"
