/*
 * Exercises ThemeDefinitionFile on real files in a temporary directory. It covers rewriting the
 * LayerGroup root's attributes for a department rename, an entry rename at some tree level or new
 * positions; removing theme XML files together with their SLD; and copying the metadata node with
 * the namespace declarations it needs. Each test starts with a fresh directory and MessageRecorder
 * from init, and most end by checking which message texts were recorded. treeHash snapshots show
 * that failed or rolled-back edits leave every file as before. FileTransaction groups edits,
 * removals and creations that commit or roll back together.
 */
#include "EditTestSupport.h"
#include "FileTransaction.h"
#include "KvplusThema.h"
#include "MessageRecorder.h"
#include "ThemeDefinitionFile.h"
#include "ThemeFixture.h"

#include <QDomDocument>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <memory>

using namespace EditTestSupport;

namespace
{
  // Builds a theme record pointing at a file, with its folder positions and its own position; by
  // default there are no folders and the position is 0.
  KvplusThema record( const QString &filePath, const QVector<int> &positions = {}, int position = 0 )
  {
    KvplusThema theme;
    theme.filePath = filePath;
    theme.positions = positions;
    theme.position = position;
    return theme;
  }

  QByteArray contentOf( const QString &path )
  {
    QFile file( path );
    // A file that cannot be opened reads as empty, so content checks cannot tell a missing file
    // from an empty one.
    return file.open( QIODevice::ReadOnly ) ? file.readAll() : QByteArray();
  }
}

class TestThemeDefinitionFile : public QObject
{
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void rewriteRoot_data();
    void rewriteRoot();
    void rewrittenFileIsUtf8();
    void brokenFilesAreNotWritten_data();
    void brokenFilesAreNotWritten();
    void missingFilesArePassedOver();
    void removeWithSld_data();
    void removeWithSld();
    void oneFileFailsNoneChanges();
    void rollbackPutsBackEveryFile();
    void newFilesReplaceNothing();
    void metadataKeepsItsNamespaces_data();
    void metadataKeepsItsNamespaces();

  private:
    QString writeTheme( const QString &fileName, const ThemeFixture::Theme &theme );

    // Made anew for each test; resetting it deletes the directory and every file in it.
    std::unique_ptr<QTemporaryDir> mDir;
    // Collects the messages the code reports during one test. It is created after the directory
    // and reset before it.
    std::unique_ptr<MessageRecorder> mMessages;
};

void TestThemeDefinitionFile::init()
{
  mDir = std::make_unique<QTemporaryDir>();
  mMessages = std::make_unique<MessageRecorder>();
}

void TestThemeDefinitionFile::cleanup()
{
  // Recorder first, then the directory, the reverse of init.
  mMessages.reset();
  mDir.reset();
}

QString TestThemeDefinitionFile::writeTheme( const QString &fileName, const ThemeFixture::Theme &theme )
{
  // Writes the fixture theme into this test's directory and returns its path.
  return ThemeFixture::write( mDir->path(), fileName, theme );
}

void TestThemeDefinitionFile::rewriteRoot_data()
{
  QTest::addColumn<QString>( "rootAttributes" ); // raw attributes of LayerGroup
  QTest::addColumn<QString>( "operation" ); // department, entry <level>, positions
  QTest::addColumn<QString>( "newName" );
  QTest::addColumn<QString>( "expected" ); // the root's attributes afterwards, by name as written

  // Three-level tree path with a two-part position; most rows start from it.
  const QString pegel = QStringLiteral( "Name=\"Pegel\" Fachbereich=\"Umwelt\" TreePath=\"Umwelt\\Wasser\\Pegel\" Position=\"2\\5\"" );
  // A department rename replaces Fachbereich and the first tree-path part.
  QTest::newRow( "department" ) << pegel << "department" << "Natur" << "Name=Pegel Fachbereich=Natur TreePath=Natur\\Wasser\\Pegel Position=2\\5";
  QTest::newRow( "department, no tree path" ) << "Name=\"Pegel\" Fachbereich=\"Umwelt\"" << "department" << "Natur" << "Name=Pegel Fachbereich=Natur";
  // Level 2 is the second tree-path part: Umwelt\Wasser\Pegel becomes Umwelt\Flüsse\Pegel, while
  // Name and Position stay.
  QTest::newRow( "folder at level 2" ) << pegel << "entry 2" << "Flüsse" << "Name=Pegel Fachbereich=Umwelt TreePath=Umwelt\\Flüsse\\Pegel Position=2\\5";
  // Level -1 renames the entry itself: Name and the last tree-path part.
  QTest::newRow( "entry itself" ) << pegel << "entry -1" << "Messstellen" << "Name=Messstellen Fachbereich=Umwelt TreePath=Umwelt\\Wasser\\Messstellen Position=2\\5";
  // Level 4 lies past the three parts, so the call still succeeds and nothing changes.
  QTest::newRow( "level beyond the tree path" ) << pegel << "entry 4" << "X" << "Name=Pegel Fachbereich=Umwelt TreePath=Umwelt\\Wasser\\Pegel Position=2\\5";
  // With a single part only Name changes; the tree path keeps Pegel.
  QTest::newRow( "tree path of one part" ) << "Name=\"Pegel\" TreePath=\"Pegel\"" << "entry -1" << "Neu" << "Name=Neu TreePath=Pegel";
  // Attribute names are matched regardless of case and written back as they were.
  QTest::newRow( "attribute names in capitals" ) << "NAME=\"Pegel\" TREEPATH=\"Umwelt\\Wasser\\Pegel\"" << "entry -1" << "Neu"
                                                 << "NAME=Neu TREEPATH=Umwelt\\Wasser\\Neu";
  // All numbers but the last become folder positions, so 2,5,1 gives Position 2\5\1; a single
  // number leaves no folders.
  QTest::newRow( "positions with folders" ) << pegel << "positions 2,5,1" << "" << "Name=Pegel Fachbereich=Umwelt TreePath=Umwelt\\Wasser\\Pegel Position=2\\5\\1";
  QTest::newRow( "positions without folders" ) << pegel << "positions 3" << "" << "Name=Pegel Fachbereich=Umwelt TreePath=Umwelt\\Wasser\\Pegel Position=3";
}

void TestThemeDefinitionFile::rewriteRoot()
{
  QFETCH( QString, rootAttributes );
  QFETCH( QString, operation );
  QFETCH( QString, newName );
  QFETCH( QString, expected );

  const QString path = mDir->filePath( QStringLiteral( "th_1.xml" ) );
  // The root gets the row's raw attributes and one metadata child, which must survive the rewrite.
  QVERIFY( ThemeFixture::writeFile( path, QStringLiteral( "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<LayerGroup %1>\n"
                                                          "    <md_metadata><titel>Pegel</titel></md_metadata>\n</LayerGroup>\n" )
                                    .arg( rootAttributes ).toUtf8() ) );
  KvplusThema theme = record( path );
  // Text after the first space: the level for entry rows, the comma list for positions rows, and
  // empty for department rows.
  const QString argument = operation.section( QLatin1Char( ' ' ), 1 );
  if ( operation.startsWith( QLatin1String( "department" ) ) )
  {
    QVERIFY( ThemeDefinitionFile::renameDepartment( { &theme }, newName ) );
    // The record is updated along with the file.
    QCOMPARE( theme.fachbereich, newName );
  }
  else if ( operation.startsWith( QLatin1String( "entry" ) ) )
  {
    QVERIFY( ThemeDefinitionFile::renameEntry( &theme, newName, argument.toInt() ) );
  }
  else
  {
    const QStringList numbers = argument.split( QLatin1Char( ',' ) );
    // All numbers but the last are folder positions; the last is the theme's own position.
    for ( int i = 0; i + 1 < numbers.size(); ++i )
      theme.positions << numbers.at( i ).toInt();
    theme.position = numbers.last().toInt();
    QVERIFY( ThemeDefinitionFile::writePositions( { &theme } ) );
  }

  QDomDocument doc;
  QVERIFY( doc.setContent( contentOf( path ) ) );
  QStringList attributes;
  const QDomNamedNodeMap map = doc.documentElement().attributes();
  for ( int i = 0; i < map.count(); ++i )
    attributes << map.item( i ).nodeName() + QLatin1Char( '=' ) + map.item( i ).nodeValue();
  // Attribute order in the file is free, so both sides are compared as sorted name=value lists.
  attributes.sort();
  QStringList expectedAttributes = expected.split( QLatin1Char( ' ' ) );
  expectedAttributes.sort();
  QCOMPARE( attributes, expectedAttributes );
  // The rest of the file stays.
  QCOMPARE( doc.documentElement().firstChildElement().text(), QStringLiteral( "Pegel" ) );
  // A successful rewrite reports nothing.
  QVERIFY( mMessages->texts().isEmpty() );
  // The rewritten file must still yield its metadata node.
  QVERIFY( ThemeDefinitionFile::readMetadataNode( path ) );
}

void TestThemeDefinitionFile::rewrittenFileIsUtf8()
{
  ThemeFixture::Theme theme;
  theme.treePathText = QStringLiteral( "Umwelt\\Grünflächen" );
  theme.positionText = QStringLiteral( "4" );
  theme.name = QStringLiteral( "Grünflächen" );
  // The fixture writes this file in a single-byte encoding, which the next check confirms; the
  // rename must then write UTF-8.
  theme.encoding = QStringLiteral( "windows-1252" );
  theme.layers = { ThemeFixture::shapeLayer( QStringLiteral( "generic:polygon" ) ) };
  const QString path = writeTheme( QStringLiteral( "th_1.xml" ), theme );
  QVERIFY( contentOf( path ).contains( "Gr\xfcnfl\xe4" "chen" ) );

  KvplusThema rec = record( path, {}, 0 );
  // Level -1 renames the entry, which is also the last tree-path part.
  QVERIFY( ThemeDefinitionFile::renameEntry( &rec, QStringLiteral( "Straßenbäume" ), -1 ) );

  const QByteArray content = contentOf( path );
  // Exactly one UTF-8 declaration, line feeds only, and four-space indentation are required after
  // the rewrite.
  QVERIFY( content.startsWith( "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<LayerGroup" ) );
  QCOMPARE( content.count( "<?xml" ), 1 );
  QVERIFY( !content.contains( '\r' ) );
  QVERIFY( content.contains( "\n    <NamedLayer>" ) );
  QCOMPARE( rootAttributes( path ), QStringLiteral( "Straßenbäume|Umwelt|Umwelt\\Straßenbäume|4" ) );
  QVERIFY( content.contains( QStringLiteral( "Straßenbäume" ).toUtf8() ) );
}

void TestThemeDefinitionFile::brokenFilesAreNotWritten_data()
{
  QTest::addColumn<QByteArray>( "content" );
  QTest::addColumn<QString>( "reason" );

  // Each row gives broken content and the reason the message must name: an unclosed document, an
  // empty file, or a well-formed file whose root is not LayerGroup.
  QTest::newRow( "not well-formed" ) << QByteArray( "<LayerGroup Name=\"A\" TreePath=\"U\\A\"><NamedLayer>" ) << "Parse-Fehler";
  QTest::newRow( "empty" ) << QByteArray() << "Parse-Fehler";
  QTest::newRow( "not a theme definition" ) << QByteArray( "<configuration Name=\"A\" TreePath=\"U\\A\"/>" ) << "keine Themendefinition";
}

void TestThemeDefinitionFile::brokenFilesAreNotWritten()
{
  QFETCH( QByteArray, content );
  QFETCH( QString, reason );

  ThemeFixture::Theme good;
  good.treePathText = QStringLiteral( "Umwelt\\Gut" );
  const QString goodPath = writeTheme( QStringLiteral( "th_1.xml" ), good );
  const QString brokenPath = mDir->filePath( QStringLiteral( "th_2.xml" ) );
  QVERIFY( ThemeFixture::writeFile( brokenPath, content ) );
  // Snapshot of every file before the call, compared afterwards.
  const QByteArray before = treeHash( mDir->path() );

  KvplusThema first = record( goodPath );
  KvplusThema second = record( brokenPath );
  // The good file comes first, so failing on the second must also leave the first one unwritten.
  QVERIFY( !ThemeDefinitionFile::renameDepartment( { &first, &second }, QStringLiteral( "Natur" ) ) );

  QCOMPARE( treeHash( mDir->path() ), before );
  QCOMPARE( mMessages->count(), 1 );
  QCOMPARE( mMessages->last().title, QStringLiteral( "Kartavia" ) );
  // Message lines are separated by CR LF: the file path, the action, then the reason.
  QVERIFY( mMessages->last().text.startsWith( QStringLiteral( "Datei: %1\r\nFehler beim Ändern des Fachbereichnamens\r\n%2" ).arg( brokenPath, reason ) ) );
  // The good record keeps its old department as well.
  QCOMPARE( first.fachbereich, QString() );
}

void TestThemeDefinitionFile::missingFilesArePassedOver()
{
  KvplusThema missing = record( mDir->filePath( QStringLiteral( "th_9.xml" ) ) );
  // A record with no file path at all.
  KvplusThema withoutFile = record( QString() );
  // A missing file counts as success and is not created.
  QVERIFY( ThemeDefinitionFile::renameEntry( &missing, QStringLiteral( "A" ), -1 ) );
  QVERIFY( ThemeDefinitionFile::writePositions( { &missing, &withoutFile } ) );
  // remove returns the record's path even though there was nothing to delete.
  QCOMPARE( ThemeDefinitionFile::remove( { &missing } ), missing.filePath );
  // Only a null record fails.
  QVERIFY( !ThemeDefinitionFile::renameEntry( nullptr, QStringLiteral( "A" ), -1 ) );
  QVERIFY( mMessages->texts().isEmpty() );
  // Nothing was written; the directory is still empty.
  QVERIFY( QDir( mDir->path() ).entryList( QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot ).isEmpty() );
}

void TestThemeDefinitionFile::removeWithSld_data()
{
  QTest::addColumn<QStringList>( "existing" ); // files made first
  QTest::addColumn<QStringList>( "themes" ); // theme XML paths removed, in order
  QTest::addColumn<QString>( "result" );
  QTest::addColumn<QStringList>( "remaining" );

  // An empty list removes nothing and returns a null string.
  QTest::newRow( "empty list" ) << QStringList { "th_1.xml", "th_1.sld" } << QStringList() << "" << QStringList { "th_1.sld", "th_1.xml" };
  QTest::newRow( "xml and sld" ) << QStringList { "th_1.xml", "th_1.sld", "th_2.xml" } << QStringList { "th_1.xml" } << "th_1.xml"
                                 << QStringList { "th_2.xml" };
  // The result is the path of the last theme handled, whether or not it had an SLD.
  QTest::newRow( "last without sld" ) << QStringList { "th_1.xml", "th_1.sld", "th_2.xml" } << QStringList { "th_1.xml", "th_2.xml" }
                                      << "th_2.xml" << QStringList();
  // Case of the extension does not matter: TH_1.XML takes TH_1.sld with it.
  QTest::newRow( "extension in capitals" ) << QStringList { "TH_1.XML", "TH_1.sld" } << QStringList { "TH_1.XML" } << "TH_1.XML" << QStringList();
  // Only the SLD in the same directory is removed; one with the same name elsewhere stays.
  // Directories are never removed, and the next row checks that only the last suffix is replaced.
  QTest::newRow( "sld only beside its xml" ) << QStringList { "a.xml/th_1.xml", "a.xml/th_1.sld", "a.sld/th_1.sld" } << QStringList { "a.xml/th_1.xml" }
                                             << "a.xml/th_1.xml" << QStringList { "a.sld", "a.sld/th_1.sld", "a.xml" };
  // The SLD that saving writes and loading reads: the file name's own suffix replaced.
  QTest::newRow( ".xml inside the file name" ) << QStringList { "th_1.xml.xml", "th_1.xml.sld", "th_1.sld.sld" } << QStringList { "th_1.xml.xml" }
                                               << "th_1.xml.xml" << QStringList { "th_1.sld.sld" };
}

void TestThemeDefinitionFile::removeWithSld()
{
  QFETCH( QStringList, existing );
  QFETCH( QStringList, themes );
  QFETCH( QString, result );
  QFETCH( QStringList, remaining );

  for ( const QString &file : existing )
    QVERIFY( ThemeFixture::writeFile( mDir->filePath( file ), "<LayerGroup/>" ) );
  // Records are filled completely before any pointer is taken, since appending to the list may
  // move its elements.
  QList<KvplusThema> records;
  for ( const QString &theme : themes )
    records << record( mDir->filePath( theme ) );
  QList<KvplusThema *> pointers;
  for ( KvplusThema &theme : records )
    pointers << &theme;

  // An empty expected result stands for a null string, not a path.
  QCOMPARE( ThemeDefinitionFile::remove( pointers ), result.isEmpty() ? QString() : mDir->filePath( result ) );
  QStringList found;
  // Walks subdirectories too and lists directories as well as files, relative to the test
  // directory.
  QDirIterator it( mDir->path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories );
  while ( it.hasNext() )
    found << QDir( mDir->path() ).relativeFilePath( it.next() );
  found.sort();
  QCOMPARE( found, remaining );
  QVERIFY( mMessages->texts().isEmpty() );
}

void TestThemeDefinitionFile::oneFileFailsNoneChanges()
{
  // The first file fits below the limit, the second does not: neither changes.
  ThemeFixture::Theme small;
  small.treePathText = QStringLiteral( "Umwelt\\Klein" );
  ThemeFixture::Theme large = small;
  large.treePathText = QStringLiteral( "Umwelt\\Groß" );
  // 20000 characters of metadata make the second file far larger than the first.
  large.metadataXml = QStringLiteral( "<md_metadata>%1</md_metadata>" ).arg( QString( 20000, QLatin1Char( 'x' ) ) );
  KvplusThema first = record( writeTheme( QStringLiteral( "th_1.xml" ), small ) );
  KvplusThema second = record( writeTheme( QStringLiteral( "th_2.xml" ), large ) );
  const QByteArray before = treeHash( mDir->path() );
  // 4096 bytes of room let the first file be rewritten under the limit; the next check makes sure
  // the second exceeds it.
  const qint64 limit = QFileInfo( first.filePath ).size() + 4096;
  QVERIFY( limit < QFileInfo( second.filePath ).size() );

  bool renamed = true;
  {
    // The limit lasts only for this block, so later file operations are not limited.
    const FileSizeLimit fileSizeLimit( limit );
    renamed = ThemeDefinitionFile::renameDepartment( { &first, &second }, QStringLiteral( "Natur" ) );
  }
  QVERIFY( !renamed );
  QCOMPARE( treeHash( mDir->path() ), before );
  QCOMPARE( mMessages->count(), 1 );
  // Unlike a parse failure, this message has no reason line after the action.
  QCOMPARE( mMessages->last().text, QStringLiteral( "Datei: %1\r\nFehler beim Ändern des Fachbereichnamens" ).arg( second.filePath ) );
}

void TestThemeDefinitionFile::rollbackPutsBackEveryFile()
{
  ThemeFixture::Theme theme;
  theme.treePathText = QStringLiteral( "Umwelt\\Wasser\\Pegel" );
  // With a layer the fixture also writes an SLD beside each XML, as the final file list shows.
  theme.layers = { ThemeFixture::shapeLayer( QStringLiteral( "generic:point" ) ) };
  KvplusThema first = record( writeTheme( QStringLiteral( "th_1.xml" ), theme ) );
  KvplusThema second = record( writeTheme( QStringLiteral( "th_2.xml" ), theme ) );
  const QByteArray before = treeHash( mDir->path() );

  const QString made = mDir->filePath( QStringLiteral( "th_3.xml" ) );
  {
    // The rename, the removal and the creation all go through one transaction.
    FileTransaction transaction;
    QVERIFY( ThemeDefinitionFile::renameEntry( &first, QStringLiteral( "Neu" ), -1, &transaction ) );
    ThemeDefinitionFile::remove( { &second }, &transaction );
    transaction.create( made, "<LayerGroup/>", { QStringLiteral( "Kartavia" ), QStringLiteral( "neu" ) } );
    QVERIFY( transaction.commit() );
    QCOMPARE( rootAttributes( first.filePath ).section( QLatin1Char( '|' ), 0, 0 ), QStringLiteral( "Neu" ) );
    QVERIFY( !QFileInfo::exists( second.filePath ) );
    QCOMPARE( contentOf( made ), QByteArray( "<LayerGroup/>" ) );
    // Rollback after a successful commit must undo all three: the first file's old root returns,
    // the second's files return, and th_3.xml is gone.
    transaction.rollback();
  }
  QCOMPARE( treeHash( mDir->path() ), before );

  // Committed and kept: the old files are gone, nothing is left beside the themes.
  {
    FileTransaction transaction;
    ThemeDefinitionFile::remove( { &second }, &transaction );
    // Committed this time and kept, without a rollback.
    QVERIFY( transaction.commit() );
  }
  QCOMPARE( QDir( mDir->path() ).entryList( QDir::Files | QDir::Hidden ), QStringList( { "th_1.sld", "th_1.xml" } ) );
  QVERIFY( mMessages->texts().isEmpty() );
}

void TestThemeDefinitionFile::newFilesReplaceNothing()
{
  const QString taken = mDir->filePath( QStringLiteral( "th_1.xml" ) );
  QVERIFY( ThemeFixture::writeFile( taken, "<LayerGroup Name=\"Alt\"/>" ) );
  const QString made = mDir->filePath( QStringLiteral( "th_2.xml" ) );
  const QByteArray before = treeHash( mDir->path() );

  // A file that is there already is not made new: neither change is made.
  {
    FileTransaction transaction;
    // The pair after the content is the title and text of the message reported if this creation
    // fails.
    transaction.create( made, "<LayerGroup Name=\"Neu\"/>", { QStringLiteral( "Kartavia" ), QStringLiteral( "Datei 2" ) } );
    // Targets a file that exists, so the whole commit must fail and th_2.xml must not be made
    // either.
    transaction.create( taken, "<LayerGroup Name=\"Neu\"/>", { QStringLiteral( "Kartavia" ), QStringLiteral( "Datei 1" ) } );
    QVERIFY( !transaction.commit() );
  }
  QCOMPARE( treeHash( mDir->path() ), before );
  // Only the failing creation's message is reported.
  QCOMPARE( mMessages->texts(), QStringList( { "Datei 1" } ) );

  // A file made new has the access rights of any new file.
  {
    FileTransaction transaction;
    transaction.create( made, "<LayerGroup Name=\"Neu\"/>", { QStringLiteral( "Kartavia" ), QStringLiteral( "Datei 2" ) } );
    QVERIFY( transaction.commit() );
  }
  const QString plain = mDir->filePath( QStringLiteral( "plain" ) );
  // A file written the ordinary way supplies the permissions to compare against.
  QVERIFY( ThemeFixture::writeFile( plain, QByteArray() ) );
  QCOMPARE( QFileInfo( made ).permissions(), QFileInfo( plain ).permissions() );
  QCOMPARE( contentOf( made ), QByteArray( "<LayerGroup Name=\"Neu\"/>" ) );
  // Besides the created file and the comparison file, nothing else is left in the directory.
  QCOMPARE( QDir( mDir->path() ).entryList( QDir::Files | QDir::Hidden ), QStringList( { "plain", "th_1.xml", "th_2.xml" } ) );
}

void TestThemeDefinitionFile::metadataKeepsItsNamespaces_data()
{
  QTest::addColumn<QString>( "rootDeclarations" ); // raw attributes of LayerGroup
  QTest::addColumn<QString>( "metadata" );
  QTest::addColumn<QString>( "declarations" ); // on the copied element afterwards, sorted

  // Declarations as written on the root, with quotes.
  const QString gmd = QStringLiteral( "xmlns:gmd=\"http://www.isotc211.org/2005/gmd\"" );
  const QString gco = QStringLiteral( "xmlns:gco=\"http://www.isotc211.org/2005/gco\"" );
  // The same declarations as the copy must show them: name=value without quotes.
  const QString gmdDeclared = QStringLiteral( "xmlns:gmd=http://www.isotc211.org/2005/gmd" );
  const QString gcoDeclared = QStringLiteral( "xmlns:gco=http://www.isotc211.org/2005/gco" );
  const QString identifier = QStringLiteral( "<gmd:fileIdentifier><gco:CharacterString>7</gco:CharacterString></gmd:fileIdentifier>" );

  // The unused srv declaration on the root is not copied.
  QTest::newRow( "declared on the root" ) << gmd + " " + gco + " xmlns:srv=\"http://www.isotc211.org/2005/srv\""
                                          << "<gmd:MD_Metadata>" + identifier + "</gmd:MD_Metadata>"
                                          << gcoDeclared + " " + gmdDeclared;
  QTest::newRow( "declared on the element" ) << QString()
                                             << "<gmd:MD_Metadata " + gmd + " " + gco + ">" + identifier + "</gmd:MD_Metadata>"
                                             << gcoDeclared + " " + gmdDeclared;
  // The gml declaration inside the metadata stays where it is. The root's other gml binding is not
  // copied, since nothing outside that inner element uses it.
  QTest::newRow( "declared inside, and otherwise on the root" ) << gmd + " xmlns:gml=\"urn:anders\""
      << "<gmd:MD_Metadata><gmd:extent xmlns:gml=\"http://www.opengis.net/gml\"><gml:Point/></gmd:extent></gmd:MD_Metadata>"
      << gmdDeclared;
  // A prefix used only by an attribute must be declared as well.
  QTest::newRow( "prefix of an attribute" ) << gmd + " xmlns:xlink=\"http://www.w3.org/1999/xlink\""
                                            << "<gmd:MD_Metadata><gmd:onLine xlink:href=\"http://geo.example/\"/></gmd:MD_Metadata>"
                                            << gmdDeclared + " xmlns:xlink=http://www.w3.org/1999/xlink";
  // The root's default namespace is carried over to the unprefixed metadata.
  QTest::newRow( "default namespace of the root" ) << "xmlns=\"http://www.isotc211.org/2005/gmd\""
                                                   << "<MD_Metadata><fileIdentifier>7</fileIdentifier></MD_Metadata>"
                                                   << "xmlns=http://www.isotc211.org/2005/gmd";
  // The xml prefix is bound by XML itself and needs no declaration on the copy.
  QTest::newRow( "the xml prefix needs none" ) << gmd << "<gmd:MD_Metadata xml:lang=\"de\"/>" << gmdDeclared;
}

void TestThemeDefinitionFile::metadataKeepsItsNamespaces()
{
  QFETCH( QString, rootDeclarations );
  QFETCH( QString, metadata );
  QFETCH( QString, declarations );

  const QString path = mDir->filePath( QStringLiteral( "th_1.xml" ) );
  QVERIFY( ThemeFixture::writeFile( path, QStringLiteral( "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                                          "<LayerGroup Name=\"Pegel\" TreePath=\"Umwelt\\Pegel\" %1>%2</LayerGroup>\n" )
                                    .arg( rootDeclarations, metadata ).toUtf8() ) );
  // The metadata element comes back as a document of its own; a null result fails the next check.
  const QSharedPointer<QDomDocument> copy = ThemeDefinitionFile::readMetadataNode( path );
  QVERIFY( copy );

  QStringList declared;
  const QDomNamedNodeMap attributes = copy->documentElement().attributes();
  for ( int i = 0; i < attributes.count(); ++i )
  {
    // Only namespace declarations are compared; other attributes of the element are ignored.
    if ( attributes.item( i ).nodeName().startsWith( QLatin1String( "xmlns" ) ) )
      declared << attributes.item( i ).nodeName() + QLatin1Char( '=' ) + attributes.item( i ).nodeValue();
  }
  declared.sort();
  QCOMPARE( declared.join( QLatin1Char( ' ' ) ), declarations );

  // The copy alone means what it meant in its file.
  QXmlStreamReader reader( copy->toByteArray() );
  // QXmlStreamReader processes namespaces by default, so an undeclared prefix in the copy would
  // end in an error here.
  while ( !reader.atEnd() )
    reader.readNext();
  QCOMPARE( reader.errorString(), QString() );
}

QTEST_MAIN( TestThemeDefinitionFile )
#include "TestThemeDefinitionFile.moc"
