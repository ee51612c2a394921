// Configuration files and user keys made to break the reader and the writer:
// each gives a clear message or a clean result, quickly and in bounded memory.

#include "Config.h"
#include "ConfigTestSupport.h"
#include "MessageRecorder.h"
#include "PeakMemory.h"
#include "TestWorkspace.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace ConfigTestSupport;

namespace
{
  // The single department "Umwelt", expected whenever a file is accepted.
  const QString sDepartments = QStringLiteral( "<fachbereiche><fb name=\"Umwelt\"/></fachbereiche>" );

  // nested(3) gives "<x><x><x></x></x></x>", adding three levels of depth.
  QString nested( int levels )
  {
    return QString( "<x>" ).repeated( levels ) + QString( "</x>" ).repeated( levels );
  }

  //! Entities that each expand to ten of the one before: 10^9 "lol" at the end.
  QByteArray billionLaughs( const QByteArray &body )
  {
    // The DTD comes before the root, so the body can reference &lol9;.
    QByteArray dtd = "<!DOCTYPE configuration [\n<!ENTITY lol0 \"lol\">\n";
    for ( int i = 1; i <= 9; ++i )
    {
      dtd += "<!ENTITY lol" + QByteArray::number( i ) + " \"";
      for ( int j = 0; j < 10; ++j )
        dtd += "&lol" + QByteArray::number( i - 1 ) + ";";
      dtd += "\">\n";
    }
    dtd += "]>\n";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + dtd + "<configuration>" + body + "</configuration>\n";
  }
}

class TestConfigHostileInputs : public QObject
{
    Q_OBJECT

  private slots:
    void hostileFiles_data();
    void hostileFiles();
    void writerRefusesWhatTheReaderRefuses();
    void userKeyStaysAValue_data();
    void userKeyStaysAValue();
};

void TestConfigHostileInputs::hostileFiles_data()
{
  QTest::addColumn<QByteArray>( "content" );
  QTest::addColumn<QString>( "message" ); // "" none; "%C" the file; "*" at the end: prefix
  QTest::addColumn<QStringList>( "departments" );

  const QString tooDeep = QStringLiteral( "Parse-Fehler: Elemente sind tiefer als 64 Ebenen verschachtelt in Datei %C in Zeile *" );
  // The section is level 2, so 62 more levels reach the limit of 64.
  QTest::newRow( "64 levels" ) << configFile( userSection( "u", sDepartments + nested( 62 ) ) ) << QString() << QStringList { "Umwelt" };
  // 63 more levels reach 65, one over the limit.
  QTest::newRow( "65 levels" ) << configFile( userSection( "u", sDepartments + nested( 63 ) ) ) << tooDeep << QStringList();
  QTest::newRow( "100,000 levels" ) << configFile( userSection( "u", sDepartments + nested( 100000 ) ) ) << tooDeep << QStringList();
  // The depth limit covers the whole document, not only the user's section.
  QTest::newRow( "100,000 levels outside the section" ) << configFile( userSection( "u", sDepartments ) + nested( 100000 ) )
      << tooDeep << QStringList();

  // The parser's own text is not fixed, so only the surrounding message is matched.
  QTest::newRow( "entity expansion" ) << billionLaughs( userSection( "u", "<fachbereiche><fb name=\"&lol9;\"/></fachbereiche>" ).toUtf8() )
                                      << QStringLiteral( "Parse-Fehler: * in Datei %C in Zeile *" ) << QStringList();

  // The lone byte is not valid UTF-8. Without a declaration the file is read as UTF-8 too, and
  // only the ISO-8859-1 declaration yields "Straßenbau".
  const QByteArray latin1Section = "<user name=\"u\"><fachbereiche><fb name=\"Stra\xdf" "enbau\"/></fachbereiche></user>";
  QTest::newRow( "Latin-1 bytes declared as UTF-8" )
      << QByteArray( "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<configuration>" + latin1Section + "</configuration>\n" )
      << QStringLiteral( "Parse-Fehler: Encountered incorrectly encoded content. in Datei %C in Zeile 1, Zeichen *" ) << QStringList();
  QTest::newRow( "Latin-1 bytes without a declaration" )
      << QByteArray( "<configuration>" + latin1Section + "</configuration>\n" )
      << QStringLiteral( "Parse-Fehler: Encountered incorrectly encoded content. in Datei %C in Zeile 1, Zeichen *" ) << QStringList();
  QTest::newRow( "Latin-1 bytes declared as ISO-8859-1" )
      << QByteArray( "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<configuration>" + latin1Section + "</configuration>\n" )
      << QString() << QStringList { QStringLiteral( "Straßenbau" ) };
  QTest::newRow( "an encoding no one knows" )
      << QByteArray( "<?xml version=\"1.0\" encoding=\"x-unbekannt\"?>\n<configuration>" + latin1Section + "</configuration>\n" )
      << QStringLiteral( "Parse-Fehler: * in Datei %C in Zeile *" ) << QStringList();
  QTest::newRow( "zero bytes" ) << QByteArray( "<configuration><user name=\"u\">" ) + QByteArray( 2, '\0' ) + "</user></configuration>"
                                << QStringLiteral( "Parse-Fehler: * in Datei %C in Zeile *" ) << QStringList();
  QTest::newRow( "empty file" ) << QByteArray() << QStringLiteral( "Parse-Fehler: Premature end of document. in Datei %C in Zeile *" )
                                << QStringList();
}

// Resets the peak, reads once, then checks the time taken, the memory taken, the departments and
// the one message.
void TestConfigHostileInputs::hostileFiles()
{
  QFETCH( QByteArray, content );
  QFETCH( QString, message );
  QFETCH( QStringList, departments );

  TestWorkspace workspace;
  MessageRecorder messages;
  QVERIFY( PeakMemory::reset() );
  QElapsedTimer timer;
  timer.start();
  const auto config = readConfig( workspace, content, QStringLiteral( "u" ) );
  const qint64 elapsed = timer.elapsed();
  // The peak minus the current size is the memory taken during reading and given back afterwards.
  const qint64 peakGrowth = PeakMemory::peakMiB() - PeakMemory::currentMiB();

  QVERIFY2( elapsed < 5000, qPrintable( QStringLiteral( "%1 ms" ).arg( elapsed ) ) );
  QVERIFY2( peakGrowth < 200, qPrintable( QStringLiteral( "%1 MiB" ).arg( peakGrowth ) ) );

  QStringList names;
  for ( const Fachbereich &fb : config->fachbereiche )
    names << fb.name;
  QCOMPARE( names, departments );

  if ( message.isEmpty() )
  {
    QCOMPARE( messages.texts(), QStringList() );
    return;
  }
  // A refused file gives exactly one critical message titled "Kartavia".
  QCOMPARE( messages.count(), 1 );
  QCOMPARE( messages.last().title, QStringLiteral( "Kartavia" ) );
  QCOMPARE( messages.last().kind, UserMessage::Critical );
  message.replace( QLatin1String( "%C" ), workspace.configPath() );
  // The pattern splits at '*'. Each piece must occur after the one before, and the first must
  // start the text. "Parse-Fehler: * in Datei P in Zeile *" gives "Parse-Fehler: ", " in Datei P
  // in Zeile " and a trailing "" that always matches.
  const QStringList pieces = message.split( QLatin1Char( '*' ) );
  int from = 0;
  for ( const QString &piece : pieces )
  {
    const int at = messages.last().text.indexOf( piece, from );
    QVERIFY2( at >= 0 && ( from > 0 || at == 0 ), qPrintable( messages.last().text ) );
    from = at + piece.size();
  }
  // A file that could not be read makes no one administrator.
  QVERIFY( !config->isKvAdmin );
}

void TestConfigHostileInputs::writerRefusesWhatTheReaderRefuses()
{
  // Read while the file was sound; then someone nests it 100,000 levels deep.
  TestWorkspace workspace;
  MessageRecorder messages;
  const auto config = readConfig( workspace, configFile( userSection( "u", sDepartments ) ), QStringLiteral( "u" ) );
  QCOMPARE( messages.count(), 0 );
  const QByteArray deep = configFile( userSection( "u", sDepartments + nested( 100000 ) ) );
  // The file on disk is replaced while config still holds what it read from the sound file.
  workspace.writeConfig( deep );

  // Tries each operation value from WriteFachbereiche to AddKvims, inclusive.
  for ( int op = Config::WriteFachbereiche; op <= Config::AddKvims; ++op )
  {
    messages.clear();
    QElapsedTimer timer;
    timer.start();
    // Each write must be refused within 5 s with one depth message, and the file's bytes must stay
    // exactly as they were.
    QVERIFY( !config->WriteConfig( op, QStringLiteral( "Umwelt" ), QVariant::fromValue( Kvims() ) ) );
    QVERIFY( timer.elapsed() < 5000 );
    QCOMPARE( messages.count(), 1 );
    QVERIFY2( messages.last().text.contains( QStringLiteral( "Elemente sind tiefer als 64 Ebenen verschachtelt" ) ),
              qPrintable( messages.last().text ) );
    QCOMPARE( fileContent( workspace.configPath() ), deep );
  }
}

void TestConfigHostileInputs::userKeyStaysAValue_data()
{
  QTest::addColumn<QString>( "key" );
  QTest::addColumn<QString>( "sectionName" );
  QTest::addColumn<bool>( "matches" );

  // The key is bound to the query, never part of its text.
  QTest::newRow( "quote closing the comparison" ) << "x' or '1'='1" << "anderer" << false;
  QTest::newRow( "double quote" ) << "x\" or \"1\"=\"1" << "anderer" << false;
  QTest::newRow( "path expression" ) << "x')]//user[('1'='1" << "anderer" << false;
  QTest::newRow( "variable name" ) << "$userKey" << "anderer" << false;
  QTest::newRow( "braces" ) << "{doc('/etc/passwd')}" << "anderer" << false;
  // The upper-case key finds the lower-case section, so the lookup ignores case while the quotes
  // remain plain characters.
  QTest::newRow( "a name with quotes is still found" ) << "O'Neil\"s" << "o'neil\"s" << true;
}

void TestConfigHostileInputs::userKeyStaysAValue()
{
  QFETCH( QString, key );
  QFETCH( QString, sectionName );
  QFETCH( bool, matches );

  TestWorkspace workspace;
  MessageRecorder messages;
  // Escapes the name so it survives inside the attribute: toHtmlEscaped covers &, <, > and ", and
  // the apostrophe becomes &apos;.
  const QString escapedName = sectionName.toHtmlEscaped().replace( QLatin1Char( '\'' ), QLatin1String( "&apos;" ) );
  const auto config = readConfig( workspace, configFile( userSection( escapedName, sDepartments ) ), key );
  // The key is kept exactly as given, whatever it contains.
  QCOMPARE( config->userKey, key );
  QCOMPARE( config->fachbereiche.size(), matches ? 1 : 0 );
  QCOMPARE( messages.texts(), QStringList() );
}

QTEST_GUILESS_MAIN( TestConfigHostileInputs )
#include "TestConfigHostileInputs.moc"
