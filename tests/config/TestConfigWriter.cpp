/*
 * Checks Config::WriteConfig, which changes the current user's section of the configuration file.
 * Most tests read a file holding a comment, two user sections and groups, and apply one numbered
 * operation: write departments, add a directory, remove a department or add a server. They then
 * compare the file part by part in canonical form, and the comment, the other user's section and
 * the groups must come through unchanged. Failure tests change or lock the file after the read and
 * expect one critical message, an unchanged file and no extra file in the directory.
 * WriteProtection removes write permission for the span of one write.
 */
#include "Config.h"
#include "ConfigTestSupport.h"
#include "MessageRecorder.h"
#include "TestWorkspace.h"

#include <QDomDocument>
#include <QFile>
#include <QtTest>

#include <unistd.h>

using namespace ConfigTestSupport;

namespace
{
  // Every write failure starts with this text, and some add a reason after \r\n.
  const QString sFailure = QStringLiteral( "Es ist ein Fehler beim Speichern von Informationen in der Konfigurationsdatei aufgetreten." );

  // The current user's section before the write ("Tester"); backslashes as the file has them.
  const QString sTesterSection = QStringLiteral(
                                   "<fachbereiche>"
                                   "<fb name=\"Umwelt\" export=\"True\"><StdDir>\\\\SRV\\Geo\\Umwelt</StdDir>"
                                   "<permissions><group name=\"kvadmin\" read=\"true\" write=\"true\" rename=\"true\" delete=\"false\"/></permissions></fb>"
                                   "<fb name=\"Straßenbau\" export=\"False\"><StdDir>\\\\srv\\geo\\straße</StdDir></fb>"
                                   "</fachbereiche>"
                                   "<tree><dirs><dir>\\\\srv\\geo\\umwelt</dir></dirs></tree>"
                                   "<kvims alias=\"Karte\" name=\"kvims.local\" user=\"u\" pwd=\"p\" getFBs=\"true\" getServer=\"false\"/>" );

  // The other user's section; every write must leave it as it was.
  const QString sOtherSection = QStringLiteral(
                                  "<fachbereiche><fb name=\"Fremd\" export=\"False\"><StdDir>\\\\srv\\fremd</StdDir></fb></fachbereiche>"
                                  "<tree><dirs><dir>\\\\srv\\fremd</dir></dirs></tree><adressen><port>1</port></adressen>" );

  // Comment, other section, Tester section and groups give four top-level parts, so the Tester
  // section is always part 2.
  QByteArray twoUserFile( const QString &testerSection )
  {
    return configFile( QStringLiteral( "<!-- gemeinsame Konfiguration -->\n" ) + userSection( "Andere", sOtherSection )
                       + userSection( "Tester", testerSection ) + groupsSection( { "kvadmin:%W", QStringLiteral( "Prüfer:a,b" ) } ) );
  }

  //! The elements of the file's document element: the two sections and the groups.
  QStringList canonicalParts( const QByteArray &content )
  {
    QDomDocument doc;
    if ( !doc.setContent( content ) )
      return QStringList { QStringLiteral( "<parse error>" ) };
    QStringList parts;
    for ( QDomNode node = doc.documentElement().firstChild(); !node.isNull(); node = node.nextSibling() )
    {
      // Text nodes between parts are skipped, so indentation does not count as a part.
      if ( node.isElement() )
        parts << canonical( node.toElement() );
      else if ( node.isComment() )
        parts << QStringLiteral( "<!--%1-->" ).arg( node.nodeValue() );
    }
    return parts;
  }

  // Umwelt's group as written back, with delete still false as in the source.
  const QString sUmweltGroup = QStringLiteral( "<group name=\"kvadmin\" read=\"true\" write=\"true\" rename=\"true\" delete=\"false\"/>" );
  // The group written for a department that had no permissions: kvadmin with all four rights.
  const QString sImplicitGroup = QStringLiteral( "<group name=\"kvadmin\" read=\"true\" write=\"true\" rename=\"true\" delete=\"true\"/>" );
  // The server element must come back unchanged after department writes.
  const QString sKarte = QStringLiteral( "<kvims alias=\"Karte\" name=\"kvims.local\" user=\"u\" pwd=\"p\" getFBs=\"true\" getServer=\"false\"/>" );

  /**
   * Takes away write permission from the work directory and/or the file for the
   * time it lives. As root, permissions do not apply, so it also acts as the
   * user "nobody" (real and effective id, the saved id stays root).
   */
  class WriteProtection
  {
    public:
      // The destructor restores everything changed here, so a QVERIFY that returns inside the
      // protected scope still leaves the workspace removable.
      WriteProtection( const TestWorkspace &workspace, bool dirWritable, bool fileWritable )
        : mDir( workspace.workDir() )
        , mFile( workspace.configPath() )
      {
        // Root ignores file modes, so only then are write bits granted to group and others and the
        // user id switched.
        mAsNobody = geteuid() == 0;
        const QFile::Permissions readable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
        const QFile::Permissions traversable = readable | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
        if ( mAsNobody )
        {
          // The unprivileged user must be able to traverse down from the root path to reach the
          // file.
          QFile::setPermissions( workspace.rootPath(), traversable );
          QFile::setPermissions( mDir, dirWritable ? traversable | QFile::WriteGroup | QFile::WriteOther : traversable );
          QFile::setPermissions( mFile, fileWritable ? readable | QFile::WriteGroup | QFile::WriteOther : readable );
          // The saved id stays 0, which lets the destructor switch back; isValid() reports a
          // failed switch.
          mSwitched = setresuid( 65534, 65534, 0 ) == 0;
        }
        else
        {
          // For a normal user, removing the owner's write bit is enough.
          if ( !dirWritable )
            QFile::setPermissions( mDir, traversable & ~QFile::Permissions( QFile::WriteOwner ) );
          if ( !fileWritable )
            QFile::setPermissions( mFile, readable & ~QFile::Permissions( QFile::WriteOwner ) );
        }
      }

      ~WriteProtection()
      {
        // The user id is restored first, so the process again has the right to change the
        // permissions back.
        if ( mSwitched )
          ( void )setresuid( 0, 0, 0 );
        // Both are reset to owner-writable modes whatever they were before.
        QFile::setPermissions( mDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther );
        QFile::setPermissions( mFile, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther );
      }

      // False only when running as root and the switch failed, which would make the protection
      // have no effect.
      bool isValid() const { return !mAsNobody || mSwitched; }

    private:
      QString mDir;
      QString mFile;
      bool mAsNobody = false;
      bool mSwitched = false;
  };
}

class TestConfigWriter : public QObject
{
    Q_OBJECT

  private slots:
    void operations_data();
    void operations();
    void failures_data();
    void failures();
    void restartReadsWhatWasWritten();
    void sectionNameInAnyCase();
    void theSectionThatWasReadIsWritten_data();
    void theSectionThatWasReadIsWritten();
};

// A false result must leave the file untouched, so those rows give a null after.
void TestConfigWriter::operations_data()
{
  QTest::addColumn<QString>( "before" );
  QTest::addColumn<int>( "op" );
  QTest::addColumn<QString>( "value" );
  QTest::addColumn<QVariant>( "data" );
  QTest::addColumn<QString>( "prepare" ); // "rename:<index>:<name>" or "display:<name>"
  QTest::addColumn<bool>( "result" );
  QTest::addColumn<QString>( "after" ); // null: the file keeps every byte

  Kvims server;
  server.alias = QStringLiteral( "Neu" );
  server.name = QStringLiteral( "neu.host" );
  server.user = QStringLiteral( "n" );
  server.pwd = QStringLiteral( "geheim" );

  // A department write rebuilds fachbereiche with export before name, StdDir in backslash form and
  // a permissions element for each department. The dirs list also gains each department's
  // directory.
  const QString departmentsWritten = QStringLiteral(
                                       "<fachbereiche>"
                                       "<fb export=\"True\" name=\"%1\"><StdDir>\\\\srv\\geo\\umwelt</StdDir><permissions>%2</permissions></fb>"
                                       "<fb export=\"False\" name=\"Straßenbau\"><StdDir>\\\\srv\\geo\\straße</StdDir><permissions>%3</permissions></fb>"
                                       "</fachbereiche>"
                                       "<tree><dirs><dir>\\\\srv\\geo\\umwelt</dir><dir>\\\\srv\\geo\\straße</dir></dirs></tree>" );

  // The in-memory rename is written. Umwelt keeps its own group, while Straßenbau had none and
  // gets the implicit one.
  QTest::newRow( "0 rename" ) << sTesterSection << 0 << "" << QVariant() << "rename:0:Umwelt neu" << true
                              << departmentsWritten.arg( "Umwelt neu", sUmweltGroup, sImplicitGroup ) + sKarte;
  // A department appended in memory, not read from the file, is left out of the write.
  QTest::newRow( "0 display-only department" ) << sTesterSection << 0 << "" << QVariant() << "display:Nur im Thema" << true
      << departmentsWritten.arg( "Umwelt", sUmweltGroup, sImplicitGroup ) + sKarte;
  // A dir directly under tree is not a dirs list, so a second tree with dirs is appended. StdDir
  // comes back lowered in backslash form, //srv/A becoming \\srv\a.
  QTest::newRow( "0 dir directly in tree" )
      << "<fachbereiche><fb name=\"A\"><StdDir>//srv/A</StdDir></fb></fachbereiche><tree><dir>//srv/x</dir></tree>"
      << 0 << "" << QVariant() << "" << true
      << "<fachbereiche><fb export=\"False\" name=\"A\"><StdDir>\\\\srv\\a</StdDir><permissions>" + sImplicitGroup + "</permissions></fb></fachbereiche>"
      "<tree><dir>//srv/x</dir></tree><tree><dirs><dir>\\\\srv\\a</dir></dirs></tree>";
  // With no departments read, the department write fails and the file is untouched.
  QTest::newRow( "0 no department" ) << "<tree/>" << 0 << "" << QVariant() << "" << false << QString();

  // The directory is appended to the existing dirs in backslash form.
  QTest::newRow( "1 add dir" ) << sTesterSection << 1 << "//srv/geo/themen" << QVariant() << "" << true
                               << QString( sTesterSection ).replace( "</dir></dirs>", "</dir><dir>\\\\srv\\geo\\themen</dir></dirs>" );
  // Without a tree, a new tree with dirs is appended to the section.
  QTest::newRow( "1 without tree" ) << "<fachbereiche/>" << 1 << "//srv/neu" << QVariant() << "" << true
                                    << "<fachbereiche/><tree><dirs><dir>\\\\srv\\neu</dir></dirs></tree>";
  // Tags are found in any case, and the new dir goes into the existing Dirs with its spelling
  // kept.
  QTest::newRow( "1 empty dirs" ) << "<TREE><Dirs/></TREE>" << 1 << "//srv/neu" << QVariant() << "" << true
                                  << "<TREE><Dirs><dir>\\\\srv\\neu</dir></Dirs></TREE>";

  // Removing a department leaves its directory in tree.
  QTest::newRow( "2 remove" ) << sTesterSection << 2 << "Umwelt" << QVariant() << "" << true
                              << "<fachbereiche><fb name=\"Straßenbau\" export=\"False\"><StdDir>\\\\srv\\geo\\straße</StdDir></fb></fachbereiche>"
                              "<tree><dirs><dir>\\\\srv\\geo\\umwelt</dir></dirs></tree>" + sKarte;
  // Every fb of that name is removed, whatever the case of the tag or attribute name, not only the
  // first.
  QTest::newRow( "2 neighbours" ) << "<fachbereiche><fb name=\"X\"/><FB NAME=\"X\"/><fb name=\"Y\"/><fb name=\"X\"/></fachbereiche>"
                                  << 2 << "X" << QVariant() << "" << true << "<fachbereiche><fb name=\"Y\"/></fachbereiche>";
  // Names compare with case, so nothing is removed, yet the result is true and the section reads
  // the same.
  QTest::newRow( "2 case-sensitive" ) << sTesterSection << 2 << "umwelt" << QVariant() << "" << true << sTesterSection;
  // With no departments in the file, the removal fails.
  QTest::newRow( "2 no departments" ) << "<fachbereiche/><tree/>" << 2 << "X" << QVariant() << "" << false << QString();

  // The server is appended with getFBs true and getServer false.
  QTest::newRow( "3 add server" ) << sTesterSection << 3 << "" << QVariant::fromValue( server ) << "" << true
                                  << sTesterSection + "<kvims alias=\"Neu\" name=\"neu.host\" user=\"n\" pwd=\"geheim\" getFBs=\"true\" getServer=\"false\"/>";
  // Data that is not a Kvims fails and writes nothing.
  QTest::newRow( "3 null" ) << sTesterSection << 3 << "" << QVariant() << "" << false << QString();
  QTest::newRow( "3 not a server" ) << sTesterSection << 3 << "" << QVariant( QStringLiteral( "Neu" ) ) << "" << false << QString();
  // An unknown operation number returns false and leaves the file as it was.
  QTest::newRow( "unknown operation" ) << sTesterSection << 7 << "x" << QVariant() << "" << false << QString();
}

void TestConfigWriter::operations()
{
  QFETCH( QString, before );
  QFETCH( int, op );
  QFETCH( QString, value );
  QFETCH( QVariant, data );
  QFETCH( QString, prepare );
  QFETCH( bool, result );
  QFETCH( QString, after );

  TestWorkspace workspace;
  MessageRecorder messages;
  const QByteArray original = twoUserFile( before );
  const auto config = readConfig( workspace, original, QStringLiteral( "Tester" ) );
  // The read must be complete, because an incomplete read blocks department writes, as the failure
  // tests show.
  QVERIFY( config->userSectionComplete );

  // An empty prepare splits into one empty string, which matches neither branch.
  const QStringList step = prepare.split( ':' );
  if ( step.first() == QLatin1String( "rename" ) )
    config->fachbereiche[step.at( 1 ).toInt()].name = step.at( 2 );
  else if ( step.first() == QLatin1String( "display" ) )
  {
    Fachbereich shown;
    shown.name = step.at( 1 );
    shown.stdDir = QStringLiteral( "//srv/nur/angezeigt" );
    config->fachbereiche.append( shown );
  }

  // No row expects a message, whether the write succeeds or not.
  QCOMPARE( config->WriteConfig( op, value, data ), result );
  QCOMPARE( messages.texts(), QStringList() );

  const QByteArray written = fileContent( workspace.configPath() );
  if ( after.isNull() )
  {
    QCOMPARE( written, original );
    return;
  }

  // A rewritten file gets a fresh declaration and indentation, so user sections start on lines
  // indented by four spaces.
  QVERIFY( written.startsWith( "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" ) );
  QVERIFY( written.contains( "\n    <user" ) );
  const QStringList partsBefore = canonicalParts( original );
  const QStringList partsAfter = canonicalParts( written );
  // The write must neither add nor drop a top-level part.
  QCOMPARE( partsAfter.size(), 4 );
  QCOMPARE( partsAfter.at( 0 ), partsBefore.at( 0 ) ); // comment
  QCOMPARE( partsAfter.at( 1 ), partsBefore.at( 1 ) ); // the other user's section
  QCOMPARE( partsAfter.at( 3 ), partsBefore.at( 3 ) ); // groups
  // Only the Tester part is compared with the expected text, in canonical form, so attribute order
  // and whitespace do not matter.
  QCOMPARE( partsAfter.at( 2 ), canonicalXml( userSection( "Tester", after ) ) );
}

// Most rows add a directory. The last two show that an incomplete read blocks only the department
// write.
void TestConfigWriter::failures_data()
{
  QTest::addColumn<QString>( "setup" );
  QTest::addColumn<int>( "op" );
  QTest::addColumn<bool>( "result" );
  QTest::addColumn<QString>( "message" ); // "*" at the end: the reason follows

  QTest::newRow( "not well-formed" ) << "malformed" << 1 << false << sFailure + "\r\nDie Konfigurationsdatei ist fehlerhaft*";
  QTest::newRow( "no section for the user" ) << "noSection" << 1 << false << sFailure + "\r\nDie Konfigurationsdatei enthält keinen Abschnitt für Tester*";
  QTest::newRow( "file gone" ) << "removed" << 1 << false << sFailure;
  QTest::newRow( "read-only file" ) << "readOnlyFile" << 1 << false << sFailure;
  QTest::newRow( "read-only directory and file" ) << "readOnlyBoth" << 1 << false << sFailure;
  QTest::newRow( "read-only directory, writable file" ) << "readOnlyDir" << 1 << false << sFailure;
  QTest::newRow( "departments after an incomplete read" ) << "incomplete" << 0 << false << sFailure + "\r\nDie Fachbereiche wurden nicht gespeichert*";
  QTest::newRow( "directory after an incomplete read" ) << "incomplete" << 1 << true << QString();
}

void TestConfigWriter::failures()
{
  QFETCH( QString, setup );
  QFETCH( int, op );
  QFETCH( bool, result );
  QFETCH( QString, message );

  TestWorkspace workspace;
  MessageRecorder messages;
  QString tester = sTesterSection;
  // An element inside Straßenbau's StdDir stops the read there, which leaves userSectionComplete
  // false.
  if ( setup == QLatin1String( "incomplete" ) )
    tester.replace( QStringLiteral( "straße</StdDir>" ), QStringLiteral( "straße<b/></StdDir>" ) );
  const auto config = readConfig( workspace, twoUserFile( tester ), QStringLiteral( "Tester" ) );
  QCOMPARE( config->userSectionComplete, setup != QLatin1String( "incomplete" ) );
  // Messages raised while reading are dropped, so only the write's message is counted.
  messages.clear();

  // Changed by someone else after this dock read it.
  if ( setup == QLatin1String( "malformed" ) )
    workspace.writeConfig( twoUserFile( sTesterSection ).replace( "</configuration>", "</configuratio>" ) );
  else if ( setup == QLatin1String( "noSection" ) )
    workspace.writeConfig( configFile( userSection( "Andere", sOtherSection ) ) );
  // The file as it stands before the write attempt; a failure must leave exactly this.
  const QByteArray original = fileContent( workspace.configPath() );
  if ( setup == QLatin1String( "removed" ) )
    QVERIFY( QFile::remove( workspace.configPath() ) );

  // The inner scope ends WriteProtection before the checks, restoring permissions and the user id.
  bool written = false;
  {
    // readOnlyDir leaves the file itself writable, yet the write is still expected to fail.
    const bool dirWritable = setup != QLatin1String( "readOnlyDir" ) && setup != QLatin1String( "readOnlyBoth" );
    const bool fileWritable = setup != QLatin1String( "readOnlyFile" ) && setup != QLatin1String( "readOnlyBoth" );
    WriteProtection protection( workspace, dirWritable, fileWritable );
    QVERIFY( protection.isValid() );
    written = config->WriteConfig( op, QStringLiteral( "//srv/neu" ) );
  }
  QCOMPARE( written, result );

  if ( message.isEmpty() )
  {
    QCOMPARE( messages.texts(), QStringList() );
    // An incomplete read still allows adding a directory, and it lands in the file.
    QVERIFY( fileContent( workspace.configPath() ).contains( "<dir>\\\\srv\\neu</dir>" ) );
    return;
  }
  // Each failure produces exactly one message.
  QCOMPARE( messages.count(), 1 );
  QCOMPARE( messages.last().title, QStringLiteral( "Kartavia" ) );
  QCOMPARE( messages.last().kind, UserMessage::Critical );
  if ( message.endsWith( '*' ) )
    QVERIFY2( messages.last().text.startsWith( message.chopped( 1 ) ), qPrintable( messages.last().text ) );
  else
    QCOMPARE( messages.last().text, message );

  // When the file was removed, a failed write must not create it again.
  if ( setup == QLatin1String( "removed" ) )
  {
    QVERIFY( !QFile::exists( workspace.configPath() ) );
    return;
  }
  // The bytes must be identical, not just equivalent XML.
  QCOMPARE( fileContent( workspace.configPath() ), original );
  // No temporary file left behind.
  QCOMPARE( QDir( workspace.workDir() ).entryList( QDir::Files | QDir::Hidden ), QStringList { "KVatArcGIS.cfg" } );
}

void TestConfigWriter::restartReadsWhatWasWritten()
{
  TestWorkspace workspace;
  MessageRecorder messages;
  const auto config = readConfig( workspace, twoUserFile( sTesterSection ), QStringLiteral( "Tester" ) );

  Kvims server;
  server.alias = QStringLiteral( "Neu" );
  server.name = QStringLiteral( "neu.host" );
  // Adding the same server twice is accepted and both copies are kept, as the three servers after
  // the restart show.
  QVERIFY( config->WriteConfig( Config::AddKvims, QString(), QVariant::fromValue( server ) ) );
  QVERIFY( config->WriteConfig( Config::AddKvims, QString(), QVariant::fromValue( server ) ) );
  // Two renames: each writes the department's directory, which is not in the in-memory list.
  config->fachbereiche[0].name = QStringLiteral( "Umwelt 2" );
  QVERIFY( config->WriteConfig( Config::WriteFachbereiche ) );
  config->fachbereiche[0].name = QStringLiteral( "Umwelt 3" );
  QVERIFY( config->WriteConfig( Config::WriteFachbereiche ) );
  // Two department writes leave two copies of the same dir element.
  QCOMPARE( fileContent( workspace.configPath() ).count( QStringLiteral( "<dir>\\\\srv\\geo\\straße</dir>" ).toUtf8() ), 2 );

  // A new Config rereads the same workspace file, so its fields show what was written.
  Config restarted;
  QCOMPARE( messages.texts(), QStringList() );
  QCOMPARE( restarted.servers.size(), 3 );
  QCOMPARE( restarted.servers.at( 2 )->alias, QStringLiteral( "Neu" ) );
  // Duplicate dir entries are read back only once.
  QCOMPARE( restarted.dirs, ( QStringList { "//srv/geo/umwelt", QStringLiteral( "//srv/geo/straße" ) } ) );
  QCOMPARE( restarted.fachbereiche.size(), 2 );
  QCOMPARE( restarted.fachbereiche.at( 0 ).name, QStringLiteral( "Umwelt 3" ) );
  QVERIFY( restarted.fachbereiche.at( 0 ).exportFlag );
  QVERIFY( !restarted.fachbereiche.at( 1 ).exportFlag );
  QCOMPARE( restarted.fachbereiche.at( 1 ).name, QStringLiteral( "Straßenbau" ) );
  // kvadmin:%W survives the writes, so the user is still administrator.
  QVERIFY( restarted.isKvAdmin );
}

void TestConfigWriter::sectionNameInAnyCase()
{
  TestWorkspace workspace;
  MessageRecorder messages;
  // The reader lowers only A to Z, so it does not find this section; the writer does.
  const auto config = readConfig( workspace, configFile( userSection( QStringLiteral( "BÄRBEL" ), "<tree/>" ) ), QStringLiteral( "Bärbel" ) );
  // No section matched on reading, yet adding a directory finds BÄRBEL and writes into it.
  QVERIFY( !config->userSectionComplete );
  QVERIFY( config->WriteConfig( Config::AddDir, QStringLiteral( "//srv/b" ) ) );
  QCOMPARE( canonicalXml( QString::fromUtf8( fileContent( workspace.configPath() ) ) ),
            canonicalXml( QString::fromUtf8( configFile( userSection( QStringLiteral( "BÄRBEL" ), "<tree/><tree><dirs><dir>\\\\srv\\b</dir></dirs></tree>" ) ) ) ) );
}

// Each row holds two sections whose names fit the key in some case; readSection is the one the
// reader picked.
void TestConfigWriter::theSectionThatWasReadIsWritten_data()
{
  QTest::addColumn<QString>( "key" );
  QTest::addColumn<QString>( "firstName" );
  QTest::addColumn<QString>( "secondName" );
  QTest::addColumn<int>( "readSection" );

  // Both names match Tester, and the first one is read.
  QTest::newRow( "first of two" ) << "Tester" << "Tester" << "TESTER" << 0;
  // Only A to Z compare without case when reading: the second section is the user's.
  QTest::newRow( "capital umlaut first" ) << QStringLiteral( "Bärbel" ) << QStringLiteral( "BÄRBEL" ) << QStringLiteral( "bärbel" ) << 1;
}

void TestConfigWriter::theSectionThatWasReadIsWritten()
{
  QFETCH( QString, key );
  QFETCH( QString, firstName );
  QFETCH( QString, secondName );
  QFETCH( int, readSection );

  TestWorkspace workspace;
  MessageRecorder messages;
  const QStringList names { firstName, secondName };
  const QStringList departments { QStringLiteral( "Erster" ), QStringLiteral( "Zweiter" ) };
  QString body;
  for ( int i = 0; i < 2; ++i )
    body += userSection( names.at( i ), QStringLiteral( "<fachbereiche><fb name=\"%1\"/></fachbereiche>" ).arg( departments.at( i ) ) );
  const auto config = readConfig( workspace, configFile( body ), key );
  // Only the chosen section's single department is read.
  QCOMPARE( config->fachbereiche.size(), 1 );
  QCOMPARE( config->fachbereiche.first().name, departments.at( readSection ) );

  // The departments go back into the section they came from; the other one keeps its own.
  config->fachbereiche[0].name = QStringLiteral( "Neu" );
  QVERIFY( config->WriteConfig( Config::WriteFachbereiche ) );
  QCOMPARE( messages.texts(), QStringList() );

  QString expected;
  for ( int i = 0; i < 2; ++i )
  {
    // The section that was read is rewritten with the renamed department, implicit permissions and
    // an empty dirs list, since the department has no StdDir. The other section is expected
    // unchanged.
    if ( i == readSection )
      expected += userSection( names.at( i ), "<fachbereiche><fb export=\"False\" name=\"Neu\"><permissions>" + sImplicitGroup
                               + "</permissions></fb></fachbereiche><tree><dirs/></tree>" );
    else
      expected += userSection( names.at( i ), QStringLiteral( "<fachbereiche><fb name=\"%1\"/></fachbereiche>" ).arg( departments.at( i ) ) );
  }
  // Canonical forms are compared, so the writer's indentation and attribute order do not matter.
  QCOMPARE( canonicalXml( QString::fromUtf8( fileContent( workspace.configPath() ) ) ), canonicalXml( QString::fromUtf8( configFile( expected ) ) ) );
}

QTEST_MAIN( TestConfigWriter )
#include "TestConfigWriter.moc"
