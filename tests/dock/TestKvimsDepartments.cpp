// The KVIMS servers of the dock against KVIMS stubs on 127.0.0.1: the
// departments request, the tree built from the reply (also from plain bytes),
// broken and late replies, loading a KVIMS theme, and adding a server through
// "KVIMS einbinden".

#include "Config.h"
#include "ConfigWriter.h"
#include "KV4QGisGui.h"
#include "KVIMSConnectGUI.h"
#include "KvimsDepartmentsClient.h"
#include "KvimsDepartmentsReader.h"
#include "KvimsFixture.h"
#include "KvimsLayer.h"
#include "KvimsServerCommand.h"
#include "KvimsStubServer.h"
#include "KvimsThema.h"
#include "MessageRecorder.h"
#include "Platform.h"
#include "PluginWindows.h"
#include "QgisTestApp.h"
#include "TestQgisInterface.h"
#include "TestWorkspace.h"
#include "ThemeLoader.h"
#include "WmsSource.h"

#include <QAbstractNetworkCache>
#include <QTcpServer>
#include <QDomDocument>
#include <QFile>
#include <QTreeWidgetItem>
#include <QUrlQuery>
#include <QtTest>

#include <qgsnetworkaccessmanager.h>
#include <qgsproject.h>
#include <qgsrasterlayer.h>

#include <algorithm>
#include <memory>

namespace
{
  // One kvims entry that configuration() turns into an element; the default password holds a '+',
  // so every test that keeps it also puts an encoding-sensitive character into the request.
  struct Server
  {
    QString alias;
    QString name;
    QString user = QStringLiteral( "gast" );
    QString pwd = QStringLiteral( "Kenn+Wort" );
  };

  // Builds the configuration file the dock reads: one user section "arbeitsplatz7" with an empty
  // fachbereiche element and one kvims element per server in list order, then a kvadmin group. The
  // group holds the current platform user name when admin is true and "jemand-anderes" otherwise;
  // that decides whether the dock treats the user as administrator.
  QByteArray configuration( const QList<Server> &servers, bool admin )
  {
    QString text = QStringLiteral( "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<configuration>\n<user name=\"arbeitsplatz7\">\n<fachbereiche/>\n" );
    for ( const Server &server : servers )
    {
      // toHtmlEscaped turns quotes, '&', '<' and '>' into entities, so a value such as "p&w\"<1>"
      // stays inside its attribute and reads back unchanged.
      text += QStringLiteral( "<kvims alias=\"%1\" name=\"%2\" user=\"%3\" pwd=\"%4\"/>\n" )
              .arg( server.alias.toHtmlEscaped(), server.name.toHtmlEscaped(), server.user.toHtmlEscaped(), server.pwd.toHtmlEscaped() );
    }
    text += QStringLiteral( "</user>\n<groups><group name=\"kvadmin\"><user>%1</user></group></groups>\n</configuration>\n" )
            .arg( admin ? Platform::userName() : QStringLiteral( "jemand-anderes" ) );
    return text.toUtf8();
  }

  //! "127.0.0.1:<port>" where nothing listens: requests fail at once.
  QString deadServer()
  {
    // Port 0 lets the system pick a free port. The QTcpServer is destroyed on return, so the port
    // number is known but nothing is bound to it afterwards.
    QTcpServer server;
    server.listen( QHostAddress::LocalHost, 0 );
    return QStringLiteral( "127.0.0.1:%1" ).arg( server.serverPort() );
  }

  // An unreadable or missing file yields an empty array, so it compares equal to an empty file.
  QByteArray contentOf( const QString &path )
  {
    QFile file( path );
    return file.open( QIODevice::ReadOnly ) ? file.readAll() : QByteArray();
  }

  // Finds the table key whose icon has the same cache key as the item's first-column icon. It
  // returns -1 when none matches, for example when the item has no icon or one from another table.
  int iconKey( const QTreeWidgetItem *item, const QHash<int, QIcon> &icons )
  {
    for ( auto it = icons.constBegin(); it != icons.constEnd(); ++it )
    {
      if ( it.value().cacheKey() == item->icon( 0 ).cacheKey() )
        return it.key();
    }
    return -1;
  }

  QString layerText( const QString &type, const QString &name, const QString &title, bool visible, const QString &layers,
                     const QString &url, const QString &format, const QString &crs )
  {
    return QStringList { type, name, title, visible ? QStringLiteral( "sichtbar" ) : QStringLiteral( "verborgen" ), layers, url, format, crs }
           .join( QLatin1Char( '|' ) );
  }

  // Renders a theme record as " {department positions layers}". The folder positions come first
  // and the theme's own position last, joined by '/': folders {1} and own 2 give "1/2". Layers are
  // joined by "; ". A layer without a source shows "-" in each of its four source fields.
  QString themeText( const KvimsThema &theme )
  {
    QStringList positions;
    for ( int position : theme.positions )
      positions << QString::number( position );
    positions << QString::number( theme.position );
    QStringList layers;
    for ( const KvimsLayer *layer : theme.layers )
    {
      const WmsSource *source = layer->source;
      layers << layerText( layer->type, layer->name, layer->title, layer->visible, source ? source->layers : QStringLiteral( "-" ),
                           source ? source->url : QStringLiteral( "-" ), source ? source->format : QStringLiteral( "-" ),
                           source ? source->crs : QStringLiteral( "-" ) );
    }
    return QStringLiteral( " {%1 %2 %3}" ).arg( theme.fachbereich, positions.join( QLatin1Char( '/' ) ), layers.join( QStringLiteral( "; " ) ) );
  }

  /**
   * The items below \a item, one line each: indentation, text, "#" and the
   * icon key, and for a theme its record.
   */
  QStringList builtTree( const QTreeWidgetItem *item, const QHash<int, QIcon> &icons, int depth = 0 )
  {
    QStringList lines;
    for ( int i = 0; i < item->childCount(); ++i )
    {
      const QTreeWidgetItem *child = item->child( i );
      // Two blanks per depth level, then the text and the icon key, e.g. a menu at depth 1 with
      // icon 0 gives "  Wasser #0".
      QString line = QString( depth * 2, QLatin1Char( ' ' ) ) + child->text( 0 ) + QStringLiteral( " #" ) + QString::number( iconKey( child, icons ) );
      const QVariant data = child->data( 0, Qt::UserRole );
      // Only themes may carry user data; any other valid value is marked "{unerwartet}" so that a
      // department or menu with data fails the comparison.
      if ( data.userType() == qMetaTypeId<KvimsThema>() )
        line += themeText( data.value<KvimsThema>() );
      else if ( data.isValid() )
        line += QStringLiteral( " {unerwartet}" );
      // Pre-order: each child's line comes directly before the lines of its own subtree.
      lines << line << builtTree( child, icons, depth + 1 );
    }
    return lines;
  }

  //! What the tree must show of a served node: shown themes sit in a menu or submenu.
  void servedLines( const KvimsFixture::Node &node, const QString &department, const QString &capUrl, int depth, QStringList &lines )
  {
    const QString indent( depth * 2, QLatin1Char( ' ' ) );
    // Departments, menus and submenus each give one "#0" line and recurse into their children. The
    // department title is passed down unchanged, so every nested theme reports the department it
    // sits in.
    if ( node.kind != KvimsFixture::Node::Theme )
    {
      lines << indent + node.title + QStringLiteral( " #0" );
      for ( const KvimsFixture::Node &child : node.children )
        servedLines( child, department, capUrl, depth + 1, lines );
      return;
    }
    QStringList layers;
    for ( const KvimsFixture::Layer &layer : node.layers )
    {
      // The same rewrite the reader is expected to do: trim the map URL and, when the reply has a
      // CAPURL, replace each "/cgi-bin/mapserv.exe" case-insensitively.
      QString url = layer.mapUrl.trimmed();
      if ( !capUrl.isEmpty() )
        url.replace( QStringLiteral( "/cgi-bin/mapserv.exe" ), capUrl, Qt::CaseInsensitive );
      // A layer is hidden only when its visible text, after trimming, is exactly "0"; a missing
      // element counts as visible.
      const bool visible = !layer.visible || layer.visible->trimmed() != QLatin1String( "0" );
      layers << layerText( layer.type, layer.name.trimmed(), layer.title, visible, layer.name.trimmed(), url,
                           QStringLiteral( "image/" ) + layer.format.trimmed(), layer.srs );
    }
    // Positions are checked by the reader's own table; here the served ones are copied.
    QStringList positions = node.position.value_or( QString() ).split( QLatin1Char( '\\' ), Qt::SkipEmptyParts );
    // Icon key 2 marks a theme without layers and 9 one with layers. These are the same keys
    // distinctIcons() creates.
    lines << indent + node.title + QStringLiteral( " #" ) + QString::number( node.layers.isEmpty() ? 2 : 9 )
          + QStringLiteral( " {%1 %2 %3}" ).arg( department, positions.join( QLatin1Char( '/' ) ), layers.join( QStringLiteral( "; " ) ) );
  }

  // The expected builtTree() lines for a whole reply, one department after another, in the order
  // they are served.
  QStringList servedTree( const KvimsFixture::Reply &reply )
  {
    QStringList lines;
    for ( const KvimsFixture::Node &department : reply.departments )
      servedLines( department, department.title, reply.capUrl, 0, lines );
    return lines;
  }

  // Three 4x4 solid pixmaps with hues 0, 60 and 270 (key times 30), so each icon has its own cache
  // key and iconKey() can tell them apart.
  QHash<int, QIcon> distinctIcons()
  {
    QHash<int, QIcon> icons;
    for ( int key : { 0, 2, 9 } )
    {
      QPixmap pixmap( 4, 4 );
      pixmap.fill( QColor::fromHsv( key * 30, 255, 255 ) );
      icons.insert( key, QIcon( pixmap ) );
    }
    return icons;
  }

  //! Collects the debug log while it lives.
  class LogCapture
  {
    public:
      // Points the static pointer at this instance and keeps the previous handler. Only one
      // capture can be live at a time, because a second one would overwrite the pointer.
      LogCapture()
      {
        sLines = &mLines;
        mPrevious = qInstallMessageHandler( &LogCapture::handler );
      }
      ~LogCapture()
      {
        // Restores the earlier handler before clearing the pointer, so no message arrives while
        // the pointer is null.
        qInstallMessageHandler( mPrevious );
        sLines = nullptr;
      }
      QStringList lines() const { return mLines; }

    private:
      // Keeps only the message text. Type and context are dropped, and the message is not passed
      // on to the previous handler while capturing.
      static void handler( QtMsgType, const QMessageLogContext &, const QString &message )
      {
        if ( sLines )
          sLines->append( message );
      }
      static QStringList *sLines;
      QStringList mLines;
      QtMessageHandler mPrevious = nullptr;
  };
  // Null while no capture is live; the handler then drops messages.
  QStringList *LogCapture::sLines = nullptr;
}

// Data-driven Qt test: each slot with a matching _data slot runs once per row. init() and
// cleanup() give every test a fresh workspace and message recorder.
class TestKvimsDepartments : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void readerBuildsTheServedGrammar_data();
    void readerBuildsTheServedGrammar();
    void positions_data();
    void positions();
    void serverAddresses_data();
    void serverAddresses();

    void servedTreeInEveryEncoding_data();
    void servedTreeInEveryEncoding();
    void requestUrlCarriesEncodedCredentials();
    void passwordNeverReachesTheLog_data();
    void passwordNeverReachesTheLog();
    void brokenReplies_data();
    void brokenReplies();
    void repliesFillTheirOwnServerInAnyOrder();
    void lateReplyAfterReloadAndAfterTheDockIsGone();
    void doubleClickLoadsKvimsTheme();

    void connectDialogForm();
    void administratorAddsServer();
    void addingServerRefused_data();
    void addingServerRefused();
    void oneDialogThatGoesWithTheDockAndAtUnload();
    void noDialogForUsers();

  private:
    std::unique_ptr<KV4QGisGui> dockWith( const QList<Server> &servers, bool admin = false );
    //! Waits until every request of \a dock has been answered.
    bool waitForReplies( const KV4QGisGui &dock );

    // Created once in initTestCase() and kept for all tests, because ThemeLoader holds its
    // pointer.
    std::unique_ptr<TestQgisInterface> mIface;
    // Recreated in init() and dropped in cleanup(), so each test writes its own configuration.
    std::unique_ptr<TestWorkspace> mWorkspace;
    // Records the messages shown to the user; tests check its count and texts.
    std::unique_ptr<MessageRecorder> mMessages;
};

void TestKvimsDepartments::initTestCase()
{
  mIface = std::make_unique<TestQgisInterface>();
  // Registers the test interface with ThemeLoader before any dock is built, since theme loading
  // goes through it.
  ThemeLoader::setInterface( mIface.get(), QStringLiteral( "1.0" ) );
}

void TestKvimsDepartments::init()
{
  // A stub may get the port of an earlier one; its capabilities must not come from the cache.
  if ( QAbstractNetworkCache *cache = QgsNetworkAccessManager::instance()->cache() )
    cache->clear();
  // Each test starts with a new installation and user key; dockWith() then writes that test's
  // configuration into it.
  mWorkspace = std::make_unique<TestWorkspace>();
  mWorkspace->createInstallation();
  mWorkspace->setUserKey( QStringLiteral( "Arbeitsplatz7" ) );
  mMessages = std::make_unique<MessageRecorder>();
}

void TestKvimsDepartments::cleanup()
{
  // Plugin windows are deleted first, then the project is cleared. This keeps layers loaded in one
  // test out of the next test's layer count.
  PluginWindows::deleteAll();
  QgsProject::instance()->clear();
  mMessages.reset();
  mWorkspace.reset();
}

// The configuration is written before the dock is constructed, because the dock reads it and sends
// its department requests during construction.
std::unique_ptr<KV4QGisGui> TestKvimsDepartments::dockWith( const QList<Server> &servers, bool admin )
{
  mWorkspace->writeConfig( configuration( servers, admin ) );
  return std::make_unique<KV4QGisGui>( nullptr, Qt::WindowFlags() );
}

// Treats a null entry in pendingReplies as answered. An empty list passes at once. After 10 s
// without success it returns false, so callers wrap it in QVERIFY.
bool TestKvimsDepartments::waitForReplies( const KV4QGisGui &dock )
{
  return QTest::qWaitFor( [&dock] {
    return std::all_of( dock.pendingReplies.cbegin(), dock.pendingReplies.cend(), []( QNetworkReply * reply ) { return !reply; } );
  }, 10000 );
}

void TestKvimsDepartments::readerBuildsTheServedGrammar_data()
{
  QTest::addColumn<QByteArray>( "body" );
  QTest::addColumn<bool>( "wellFormed" );
  QTest::addColumn<QStringList>( "tree" );

  // The record expected for the thema below: the name " a " is trimmed to "a", and the format
  // "png" gains the prefix "image/".
  const QString layer = QStringLiteral( "WMS|a|A|sichtbar|a|http://h/wms|image/png|EPSG:25832" );
  const QByteArray thema = "<thema Type=\"WMS\"><name> a </name><title>A</title><visible>1</visible>"
                           "<mapurl>http://h/wms</mapurl><format>png</format><bbox SRS=\"EPSG:25832\"/></thema>";

  // "Pegel" sits inside menu "Wasser" and is shown with positions "1\2" as "1/2". The themen
  // directly under the fb and the one outside every fb produce no line.
  QTest::newRow( "themes in a menu are shown, outside every menu not" )
      << QByteArray( "<fbs><fb Title=\"Umwelt\"><menu Title=\"Wasser\"><themen Title=\"Pegel\" Position=\"1\\2\">" ) + thema
      + "</themen></menu><themen Title=\"ohne Menü\"/></fb><themen Title=\"ganz außen\"/></fbs>"
      << true
      << QStringList { "Umwelt #0", "  Wasser #0", "    Pegel #9 {Umwelt 1/2 " + layer + "}" };
  // "nach S" still belongs to M after S ends and shows "1 " (own position 1, no layers). "nach M",
  // the second submenu, the menu outside any fb and "vor N" before its menu all produce nothing.
  QTest::newRow( "an ended submenu or menu takes nothing more" )
      << QByteArray( "<fbs><fb Title=\"A\"><menu Title=\"M\"><submenu Title=\"S\"/><themen Title=\"nach S\" Position=\"1\"/></menu>"
                     "<themen Title=\"nach M\"/><submenu Title=\"nach M\"/></fb><menu Title=\"nach A\"/>"
                     "<fb Title=\"B\"><themen Title=\"vor N\"/><menu Title=\"N\"/></fb></fbs>" )
      << true
      << QStringList { "A #0", "  M #0", "    S #0", "    nach S #2 {A 1 }", "B #0", "  N #0" };
  // The stray thema and name after "eins" are dropped, and a name inside themen but outside a
  // thema creates no layer, so "zwei" gets icon 2. A missing Position gives own position 0.
  QTest::newRow( "layers belong to their own theme only" )
      << QByteArray( "<fbs><fb Title=\"A\"><menu Title=\"M\"><themen Title=\"eins\">" ) + thema + "</themen>"
      + "<thema Type=\"verloren\"/><name>verloren</name><themen Title=\"zwei\"><name>nicht im Layer</name></themen></menu></fb></fbs>"
      << true
      << QStringList { "A #0", "  M #0", "    eins #9 {A 0 " + layer + "}", "    zwei #2 {A 0 }" };
  // The inner themen is skipped, and the thema after it is not given to "aussen" either, which
  // therefore has no layers.
  QTest::newRow( "a themen inside a themen is skipped" )
      << QByteArray( "<fbs><fb Title=\"A\"><menu Title=\"M\"><themen Title=\"aussen\"><themen Title=\"innen\"/>" ) + thema
      + "</themen></menu></fb></fbs>"
      << true
      << QStringList { "A #0", "  M #0", "    aussen #2 {A 0 }" };
  // Element names match regardless of case, but the attribute "title" in lower case is not read,
  // so that theme line has empty text: four blanks, then " #2".
  QTest::newRow( "element names in any case, attribute names exactly" )
      << QByteArray( "<FBS><Fb Title=\"A\"><MENU Title=\"M\"><Themen title=\"klein\"/><SUBMENU Title=\"S\"><THEMEN Title=\"T\">"
                     "<Thema Type=\"WMS\"><NAME>a</NAME><Title>A</Title><MapUrl>http://h/wms</MapUrl><FORMAT>png</FORMAT>"
                     "<BBox SRS=\"EPSG:25832\"/></Thema></THEMEN></SUBMENU></MENU></Fb></FBS>" )
      << true
      << QStringList { "A #0", "  M #0", "     #2 {A 0 }", "    S #0", "      T #9 {A 0 " + layer + "}" };
  // " 0 " hides the layer after trimming, "false" does not, and a missing visible shows it.
  // Missing title, map URL, format and SRS leave their fields empty, with the format reduced to
  // "image/".
  QTest::newRow( "hidden only by 0; without visible shown" )
      << QByteArray( "<fbs><fb Title=\"A\"><menu Title=\"M\"><themen Title=\"T\">"
                     "<thema Type=\"W\"><name>n1</name><visible> 0 </visible></thema>"
                     "<thema Type=\"W\"><name>n2</name><visible>false</visible></thema>"
                     "<thema Type=\"W\"><name>n3</name></thema></themen></menu></fb></fbs>" )
      << true
      << QStringList { "A #0", "  M #0", "    T #9 {A 0 W|n1||verborgen|n1||image/|; W|n2||sichtbar|n2||image/|; W|n3||sichtbar|n3||image/|}" };
  // The map URL is trimmed, and both occurrences of the map server path are replaced although they
  // differ in case.
  QTest::newRow( "CAPURL replaces the map server in any case, wherever it stands" )
      << QByteArray( "<fbs CAPURL=\"/wms/qgis\"><fb Title=\"A\"><menu Title=\"M\"><themen Title=\"T\">"
                     "<thema><mapurl> http://h/CGI-BIN/MapServ.exe?map=/cgi-bin/mapserv.exe </mapurl></thema></themen></menu></fb></fbs>" )
      << true
      << QStringList { "A #0", "  M #0", "    T #9 {A 0 |||sichtbar||http://h/wms/qgis?map=/wms/qgis|image/|}" };
  QTest::newRow( "an empty CAPURL replaces nothing" )
      << QByteArray( "<fbs CAPURL=\"\"><fb Title=\"A\"><menu Title=\"M\"><themen Title=\"T\">"
                     "<thema><mapurl>http://h/cgi-bin/mapserv.exe?map=x</mapurl></thema></themen></menu></fb></fbs>" )
      << true
      << QStringList { "A #0", "  M #0", "    T #9 {A 0 |||sichtbar||http://h/cgi-bin/mapserv.exe?map=x|image/|}" };
  // Without an encoding declaration each byte is taken as one Latin-1 character.
  QTest::newRow( "without declaration one Latin-1 byte per character" )
      << QByteArray( "<fbs><fb Title=\"Gew\xe4sser \xdf\"/></fbs>" )
      << true
      << QStringList { "Gewässer ß #0" };
  QTest::newRow( "declared ISO-8859-15" )
      << QByteArray( "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?><fbs><fb Title=\"\xa4 Gr\xfcnfl\xe4" "chen\"/></fbs>" )
      << true
      << QStringList { "€ Grünflächen #0" };
  QTest::newRow( "declared UTF-8" )
      << QByteArray( "<?xml version=\"1.0\" encoding=\"UTF-8\"?><fbs><fb Title=\"Gr\xc3\xbcnfl\xc3\xa4" "chen\"/></fbs>" )
      << true
      << QStringList { "Grünflächen #0" };
  // An encoding the reader cannot use fails the whole read and builds no items.
  QTest::newRow( "declared encoding unknown here" )
      << QByteArray( "<?xml version=\"1.0\" encoding=\"x-unbekannt\"?><fbs><fb Title=\"Gr\xfcn\"/></fbs>" )
      << false
      << QStringList();
  // A byte that is not valid UTF-8 under a UTF-8 declaration fails the read with an empty tree.
  QTest::newRow( "wrongly encoded UTF-8" )
      << QByteArray( "<?xml version=\"1.0\" encoding=\"UTF-8\"?><fbs><fb Title=\"Gr\xfcn\"/></fbs>" )
      << false
      << QStringList();
  // The body stops 40 bytes into the second thema: the read fails, but "ganz", which was complete,
  // stays in the tree.
  QTest::newRow( "cut off inside a theme: the theme goes, the rest stays" )
      << QByteArray( "<fbs><fb Title=\"A\"><menu Title=\"M\"><themen Title=\"ganz\">" ) + thema + "</themen><themen Title=\"halb\">" + thema.left( 40 )
      << false
      << QStringList { "A #0", "  M #0", "    ganz #9 {A 0 " + layer + "}" };
  QTest::newRow( "not XML" ) << QByteArray( "Internal Server Error" ) << false << QStringList();
  QTest::newRow( "empty" ) << QByteArray() << false << QStringList();
}

// The root item "Server" is not itself part of builtTree(), which lists only its descendants.
// errorString() must be empty exactly when read() succeeds.
void TestKvimsDepartments::readerBuildsTheServedGrammar()
{
  QFETCH( QByteArray, body );
  QFETCH( bool, wellFormed );
  QFETCH( QStringList, tree );

  const QHash<int, QIcon> icons = distinctIcons();
  QTreeWidgetItem server( QStringList( QStringLiteral( "Server" ) ) );
  KvimsDepartmentsReader reader( icons );
  QCOMPARE( reader.read( body, &server ), wellFormed );
  QCOMPARE( reader.errorString().isEmpty(), wellFormed );
  QCOMPARE( builtTree( &server, icons ), tree );
}

// Expected split of a Position text into folder numbers and the theme's own number.
void TestKvimsDepartments::positions_data()
{
  QTest::addColumn<QString>( "position" );
  QTest::addColumn<QVector<int>>( "folders" );
  QTest::addColumn<int>( "own" );

  // A trailing backslash is ignored, so "3\1\" splits like "3\1".
  QTest::newRow( "3\\1\\" ) << "3\\1\\" << QVector<int> { 3 } << 1;
  QTest::newRow( "3\\1" ) << "3\\1" << QVector<int> { 3 } << 1;
  QTest::newRow( "1\\2\\3" ) << "1\\2\\3" << QVector<int> { 1, 2 } << 3;
  QTest::newRow( "7" ) << "7" << QVector<int>() << 7;
  QTest::newRow( "missing" ) << QString() << QVector<int>() << 0;
  QTest::newRow( "\\" ) << "\\" << QVector<int>() << 0;
  // Parts that are not numbers become 0: "x\2a" gives folder 0 and own position 0.
  QTest::newRow( "not numbers" ) << "x\\2a" << QVector<int> { 0 } << 0;
  // The C literal is "\\4": two empty parts before the last, each counted as folder 0, then own
  // position 4.
  QTest::newRow( "empty folder" ) << "\\\\4" << QVector<int> { 0, 0 } << 4;
}

void TestKvimsDepartments::positions()
{
  QFETCH( QString, position );
  QFETCH( QVector<int>, folders );
  QFETCH( int, own );

  // Seeded with 99 and -1 so the test sees splitPosition replace both values rather than append to
  // or keep them.
  QVector<int> readFolders { 99 };
  int readOwn = -1;
  KvimsDepartmentsReader::splitPosition( position, readFolders, readOwn );
  QCOMPARE( readFolders, folders );
  QCOMPARE( readOwn, own );

  // The same through a reply, and without the attribute at all.
  const QByteArray attribute = position.isNull() ? QByteArray() : " Position=\"" + position.toUtf8() + '"';
  const QHash<int, QIcon> icons = distinctIcons();
  QTreeWidgetItem server;
  KvimsDepartmentsReader reader( icons );
  QVERIFY( reader.read( "<fbs><fb Title=\"A\"><menu Title=\"M\"><themen Title=\"T\"" + attribute + "/></menu></fb></fbs>", &server ) );
  // Department A, then menu M, then theme T: the first child at each of three levels.
  const KvimsThema theme = server.child( 0 )->child( 0 )->child( 0 )->data( 0, Qt::UserRole ).value<KvimsThema>();
  QCOMPARE( theme.positions, folders );
  QCOMPARE( theme.position, own );
}

// Accepted are host names, IPv4 addresses and bracketed IPv6 addresses, each with an optional
// port, including underscores and non-ASCII letters. Rejected are empty text, scheme, path, query,
// user info, port 0 or above 65535, an empty port, blanks, a fragment, two ports and an unclosed
// bracket.
void TestKvimsDepartments::serverAddresses_data()
{
  QTest::addColumn<QString>( "server" );
  QTest::addColumn<bool>( "valid" );

  for ( const char *valid : { "kvims", "kvims.example.org", "kvims.example.org:8080", "127.0.0.1", "127.0.0.1:80", "[::1]:8080", "KV_SERVER01", "wiesbrück-gis" } )
    QTest::newRow( valid ) << QString::fromUtf8( valid ) << true;
  for ( const char *invalid : { "", "http://kvims", "kvims/cgi-bin", "kvims?request=x", "user@kvims", "kvims:0", "kvims:70000",
                                "kvims:", " kvims", "kvims#x", "kv ims", "kvims:80:81", "[::1" } )
    QTest::newRow( invalid[0] ? invalid : "empty" ) << QString::fromUtf8( invalid ) << false;
}

void TestKvimsDepartments::serverAddresses()
{
  QFETCH( QString, server );
  QFETCH( bool, valid );

  // The address check and the URL builder must agree: an invalid address gives an empty URL.
  QCOMPARE( KvimsDepartmentsClient::isServerAddress( server ), valid );
  Kvims record;
  record.name = server;
  const QUrl url = KvimsDepartmentsClient::departmentsUrl( record );
  QCOMPARE( url.isEmpty(), !valid );
  if ( valid )
  {
    QCOMPARE( url.scheme(), QStringLiteral( "http" ) );
    QCOMPARE( url.path(), QStringLiteral( "/cgi-bin/morvaneumn.exe" ) );
    // The server record has no credentials set, and none may appear as URL user info.
    QVERIFY( url.userInfo().isEmpty() );
    QCOMPARE( url.port(), server.contains( QStringLiteral( "]:" ) ) || ( !server.startsWith( QLatin1Char( '[' ) ) && server.contains( QLatin1Char( ':' ) ) )
              ? server.section( QLatin1Char( ':' ), -1 ).toInt() : -1 );
  }
}

void TestKvimsDepartments::servedTreeInEveryEncoding_data()
{
  QTest::addColumn<QByteArray>( "encoding" );
  QTest::newRow( "UTF-8" ) << QByteArray( "UTF-8" );
  QTest::newRow( "ISO-8859-1" ) << QByteArray( "ISO-8859-1" );
  QTest::newRow( "windows-1252" ) << QByteArray( "windows-1252" );
  QTest::newRow( "no declaration (Latin-1)" ) << QByteArray();
}

void TestKvimsDepartments::servedTreeInEveryEncoding()
{
  QFETCH( QByteArray, encoding );

  KvimsStubServer stub;
  // The demo reply points its layers at this stub; the "/wms" CAPURL is also what servedTree()
  // applies.
  const KvimsFixture::Reply served = KvimsFixture::demoReply( stub.hostAndPort(), QStringLiteral( "/wms" ) );
  stub.setReply( QStringLiteral( "getfachbereiche" ), 200, KvimsFixture::toXml( served, encoding ) );

  std::unique_ptr<KV4QGisGui> dock = dockWith( { Server { QStringLiteral( "Stadtplan" ), stub.hostAndPort() } } );
  // The request goes out during construction: one server item and one pending reply exist before
  // any event is processed.
  QCOMPARE( dock->serverItems.size(), 1 );
  QCOMPARE( dock->pendingReplies.size(), 1 );
  QVERIFY( waitForReplies( *dock ) );

  QTreeWidgetItem *server = dock->serverItems.first();
  // The server item is the second top-level item of the tree.
  QCOMPARE( dock->treeWidget->indexOfTopLevelItem( server ), 1 );
  QCOMPARE( server->text( 0 ), QStringLiteral( "Stadtplan" ) );
  QCOMPARE( builtTree( server, dock->icons ), servedTree( served ) );
  // A reply served in any of these encodings must not produce a user message.
  QCOMPARE( mMessages->count(), 0 );
}

void TestKvimsDepartments::requestUrlCarriesEncodedCredentials()
{
  KvimsStubServer stub;
  stub.setReply( QStringLiteral( "getfachbereiche" ), 200, "<fbs/>" );
  Server server { QStringLiteral( "Stadtplan" ), stub.hostAndPort() };
  // User and password mix '&', '+', blanks, "%20", '#', a fake "&pwd=" and non-ASCII letters. Sent
  // unencoded, any of these would split or change the query.
  server.user = QStringLiteral( "Müller & Söhne" );
  server.pwd = QStringLiteral( "a+b %20&pwd=x#ä" );
  std::unique_ptr<KV4QGisGui> dock = dockWith( { server } );
  QVERIFY( stub.waitForRequests( 1 ) );

  const QString target = stub.targets().first();
  QCOMPARE( target.section( QLatin1Char( '?' ), 0, 0 ), QStringLiteral( "/cgi-bin/morvaneumn.exe" ) );
  const QString query = target.section( QLatin1Char( '?' ), 1 );
  // Only the separators of the query stand in clear; a CGI program reads "+" as a blank.
  QVERIFY2( !query.contains( QLatin1Char( '+' ) ) && !query.contains( QLatin1Char( ' ' ) ) && !query.contains( QLatin1Char( '#' ) ), qPrintable( query ) );
  // Exactly two '&' and three '=' remain, the separators of request, user and pwd, so none came
  // from the credentials.
  QCOMPARE( query.count( QLatin1Char( '&' ) ), 2 );
  QCOMPARE( query.count( QLatin1Char( '=' ) ), 3 );

  // Fully decoded, the three items come back in order and equal the original values character for
  // character.
  const QList<QPair<QString, QString>> items = QUrlQuery( query ).queryItems( QUrl::FullyDecoded );
  QCOMPARE( items.size(), 3 );
  QCOMPARE( items.at( 0 ), qMakePair( QStringLiteral( "request" ), QStringLiteral( "getfachbereiche" ) ) );
  QCOMPARE( items.at( 1 ), qMakePair( QStringLiteral( "user" ), server.user ) );
  QCOMPARE( items.at( 2 ), qMakePair( QStringLiteral( "pwd" ), server.pwd ) );
}

void TestKvimsDepartments::passwordNeverReachesTheLog_data()
{
  QTest::addColumn<int>( "status" );
  QTest::addColumn<int>( "cutAfter" );
  QTest::addColumn<bool>( "validServer" );

  // Only the "connection cut" row has the stub stop after 10 bytes; the others pass -1.
  QTest::newRow( "answered" ) << 200 << -1 << true;
  QTest::newRow( "not found" ) << 404 << -1 << true;
  QTest::newRow( "server error" ) << 500 << -1 << true;
  QTest::newRow( "connection cut" ) << 200 << 10 << true;
  QTest::newRow( "no server address" ) << 200 << -1 << false;
}

void TestKvimsDepartments::passwordNeverReachesTheLog()
{
  QFETCH( int, status );
  QFETCH( int, cutAfter );
  QFETCH( bool, validServer );

  const QString password = QStringLiteral( "Geheim+42" );
  KvimsStubServer stub;
  KvimsStubServer::Reply reply;
  reply.status = status;
  reply.cutAfter = cutAfter;
  reply.body = KvimsFixture::toXml( KvimsFixture::demoReply( stub.hostAndPort(), QString() ) );
  stub.setReply( QStringLiteral( "getfachbereiche" ), reply );

  // Appending "/x" makes the address invalid, so no request reaches the stub; that row checks the
  // log of the refusal path.
  Server server { QStringLiteral( "Stadtplan" ), validServer ? stub.hostAndPort() : stub.hostAndPort() + QStringLiteral( "/x" ) };
  server.pwd = password;
  // Installed before the dock exists, and the dock lives in the inner scope, so messages logged
  // during construction and destruction are both captured.
  LogCapture log;
  {
    std::unique_ptr<KV4QGisGui> dock = dockWith( { server } );
    QVERIFY( waitForReplies( *dock ) );
    QCOMPARE( stub.targets().size(), validServer ? 1 : 0 );
  }
  // An empty log would let the check below pass without testing anything.
  QVERIFY( !log.lines().isEmpty() );
  // The percent-encoded form and a fragment of the password are searched as well as the plain
  // text.
  const QString encoded = QString::fromLatin1( QUrl::toPercentEncoding( password ) );
  for ( const QString &line : log.lines() )
  {
    QVERIFY2( !line.contains( password ) && !line.contains( encoded ) && !line.contains( QLatin1String( "Geheim" ) ), qPrintable( line ) );
  }
}

void TestKvimsDepartments::brokenReplies_data()
{
  QTest::addColumn<int>( "status" );
  QTest::addColumn<int>( "cutAt" );
  QTest::addColumn<bool>( "cutConnection" );
  QTest::addColumn<QStringList>( "messages" );
  QTest::addColumn<QStringList>( "departments" );

  // cutAt 0 replaces the body with non-XML; cutAt 1 cuts it just before the "<thema" that follows
  // the first "Gew".
  const QStringList parseError { KvimsDepartmentsClient::parseErrorMessage() };
  // The demo reply is cut inside its second theme, "Gewässernetz".
  QTest::newRow( "XML cut off" ) << 200 << 1 << false << parseError << QStringList { "Umwelt" };
  // A dropped connection ends with no user message and no departments.
  QTest::newRow( "connection cut" ) << 200 << 1 << true << QStringList() << QStringList();
  QTest::newRow( "not found" ) << 404 << -1 << false << QStringList() << QStringList();
  QTest::newRow( "not XML" ) << 200 << 0 << false << parseError << QStringList();
}

void TestKvimsDepartments::brokenReplies()
{
  QFETCH( int, status );
  QFETCH( int, cutAt );
  QFETCH( bool, cutConnection );
  QFETCH( QStringList, messages );
  QFETCH( QStringList, departments );

  KvimsStubServer stub;
  QByteArray body = KvimsFixture::toXml( KvimsFixture::demoReply( stub.hostAndPort(), QString() ) );
  // The search for "<thema" starts at the first "Gew", which the comment above places in the
  // second theme.
  const int cut = cutAt == 0 ? 0 : body.indexOf( "<thema", body.indexOf( "Gew" ) );
  QVERIFY( cut >= 0 );
  KvimsStubServer::Reply reply;
  reply.status = status;
  reply.body = cutAt == 0 ? QByteArray( "Internal Server Error" ) : body;
  // The same cut point either drops the connection mid-reply or serves a shorter but complete HTTP
  // body.
  if ( cutAt > 0 && cutConnection )
    reply.cutAfter = cut;
  else if ( cutAt > 0 )
    reply.body = body.left( cut );
  stub.setReply( QStringLiteral( "getfachbereiche" ), reply );

  std::unique_ptr<KV4QGisGui> dock = dockWith( { Server { QStringLiteral( "Stadtplan" ), stub.hostAndPort() } } );
  QVERIFY( waitForReplies( *dock ) );
  // Lets messages queued after the reply finished reach the recorder before they are compared.
  QCoreApplication::processEvents();
  QCOMPARE( mMessages->texts(), messages );

  QTreeWidgetItem *server = dock->serverItems.first();
  QStringList shown;
  for ( int i = 0; i < server->childCount(); ++i )
    shown << server->child( i )->text( 0 );
  QCOMPARE( shown, departments );
  if ( !departments.isEmpty() )
  {
    // What was read before the break stays, the theme it broke off is gone.
    const QStringList lines = builtTree( server, dock->icons );
    QVERIFY( lines.filter( QStringLiteral( "Pegelstände #9" ) ).size() == 1 );
    QVERIFY( lines.filter( QStringLiteral( "Gewässernetz" ) ).isEmpty() );
  }
  // The server item stays as it was: its record, in its place.
  QCOMPARE( dock->treeWidget->indexOfTopLevelItem( server ), 1 );
  // The server item keeps its Kvims record after a failed or partial reply.
  QCOMPARE( server->data( 0, Qt::UserRole ).value<Kvims>().name, stub.hostAndPort() );
}

void TestKvimsDepartments::repliesFillTheirOwnServerInAnyOrder()
{
  KvimsStubServer first;
  KvimsStubServer second;
  KvimsFixture::Reply firstReply;
  firstReply.departments = { KvimsFixture::Node { KvimsFixture::Node::Department, QStringLiteral( "Erster" ), {}, {}, {} } };
  KvimsFixture::Reply secondReply;
  secondReply.departments = { KvimsFixture::Node { KvimsFixture::Node::Department, QStringLiteral( "Zweiter" ), {}, {}, {} } };
  KvimsStubServer::Reply held;
  held.body = KvimsFixture::toXml( firstReply );
  // Held: the stub keeps the first reply back until releaseHeld(), so the second server answers
  // first.
  held.hold = true;
  first.setReply( QStringLiteral( "getfachbereiche" ), held );
  second.setReply( QStringLiteral( "getfachbereiche" ), 200, KvimsFixture::toXml( secondReply ) );

  std::unique_ptr<KV4QGisGui> dock = dockWith( { Server { QStringLiteral( "Eins" ), first.hostAndPort() },
    Server { QStringLiteral( "Zwei" ), second.hostAndPort() } } );
  QCOMPARE( dock->serverItems.size(), 2 );
  // Waits only for the second server's entry to become null.
  QVERIFY( QTest::qWaitFor( [&dock] { return !dock->pendingReplies.at( 1 ); }, 10000 ) );
  // The first request is still pending, and its server item is still empty.
  QVERIFY( dock->pendingReplies.at( 0 ) );
  QCOMPARE( dock->serverItems.at( 0 )->childCount(), 0 );
  QCOMPARE( builtTree( dock->serverItems.at( 1 ), dock->icons ), QStringList { "Zweiter #0" } );

  first.releaseHeld();
  QVERIFY( waitForReplies( *dock ) );
  // Each reply fills the item of its own server whatever order they arrive in, and the earlier
  // result stays.
  QCOMPARE( builtTree( dock->serverItems.at( 0 ), dock->icons ), QStringList { "Erster #0" } );
  QCOMPARE( builtTree( dock->serverItems.at( 1 ), dock->icons ), QStringList { "Zweiter #0" } );
}

void TestKvimsDepartments::lateReplyAfterReloadAndAfterTheDockIsGone()
{
  KvimsStubServer stub;
  KvimsStubServer::Reply held;
  held.body = KvimsFixture::toXml( KvimsFixture::demoReply( stub.hostAndPort(), QString() ) );
  held.hold = true;
  stub.setReply( QStringLiteral( "getfachbereiche" ), held );

  std::unique_ptr<KV4QGisGui> dock = dockWith( { Server { QStringLiteral( "Stadtplan" ), stub.hostAndPort() } } );
  QVERIFY( stub.waitForRequests( 1 ) );
  // Reloads the tree while the request is still held. The released reply must still land in the
  // current server item, which then has two children.
  dock->reloadLocalTree();
  stub.releaseHeld();
  QVERIFY( waitForReplies( *dock ) );
  QCOMPARE( dock->serverItems.first()->childCount(), 2 );

  // A reply still on its way when the dock is closed finds no dock.
  std::unique_ptr<KV4QGisGui> closed = dockWith( { Server { QStringLiteral( "Stadtplan" ), stub.hostAndPort() } } );
  QVERIFY( stub.waitForRequests( 2 ) );
  closed.reset();
  stub.releaseHeld();
  // Gives the late reply time to arrive; no message may result from it.
  QTest::qWait( 200 );
  QCOMPARE( mMessages->count(), 0 );
}

void TestKvimsDepartments::doubleClickLoadsKvimsTheme()
{
  KvimsStubServer stub;
  // serveDemo() sets up the stub to answer the department request and, as the check below shows,
  // the GetCapabilities request.
  KvimsFixture::serveDemo( stub );
  std::unique_ptr<KV4QGisGui> dock = dockWith( { Server { QStringLiteral( "Stadtplan" ), stub.hostAndPort() } } );
  QVERIFY( waitForReplies( *dock ) );

  const QList<QTreeWidgetItem *> found = dock->treeWidget->findItems( QStringLiteral( "Straßen" ), Qt::MatchExactly | Qt::MatchRecursive );
  QCOMPARE( found.size(), 1 );
  // Emits the signal directly rather than simulating a mouse double click.
  emit dock->treeWidget->itemDoubleClicked( found.first(), 0 );

  const QList<QgsMapLayer *> layers = QgsProject::instance()->mapLayersByName( QStringLiteral( "Straßen" ) );
  QCOMPARE( layers.size(), 1 );
  QgsRasterLayer *layer = qobject_cast<QgsRasterLayer *>( layers.first() );
  QVERIFY( layer && layer->isValid() );
  QCOMPARE( layer->providerType(), QStringLiteral( "wms" ) );
  const QString source = layer->source();
  QVERIFY2( source.contains( QStringLiteral( "layers=stadtplan" ) ), qPrintable( source ) );
  // The map parameter may appear percent-encoded or plain in the layer source; either is accepted.
  QVERIFY2( source.contains( QStringLiteral( "http://%1/wms?map%3Dwiesbrueck" ).arg( stub.hostAndPort() ) )
            || source.contains( QStringLiteral( "http://%1/wms?map=wiesbrueck" ).arg( stub.hostAndPort() ) ), qPrintable( source ) );
  // Loading the layer must have asked this stub for its capabilities.
  QVERIFY( !stub.targets().filter( QStringLiteral( "GetCapabilities" ), Qt::CaseInsensitive ).isEmpty() );
  QCOMPARE( mMessages->count(), 0 );

  // A theme without layers loads nothing.
  const QList<QTreeWidgetItem *> empty = dock->treeWidget->findItems( QStringLiteral( "Bebauungspläne" ), Qt::MatchExactly | Qt::MatchRecursive );
  QCOMPARE( empty.size(), 1 );
  emit dock->treeWidget->itemDoubleClicked( empty.first(), 0 );
  // The project still holds only the "Straßen" layer.
  QCOMPARE( QgsProject::instance()->count(), 1 );
}

// Checks the dialog's form as constructed: titles, labels, password echo, the enabled and disabled
// check boxes, button texts, spacing and delete-on-close.
void TestKvimsDepartments::connectDialogForm()
{
  KVIMSConnectGUI dialog;
  QCOMPARE( dialog.objectName(), QStringLiteral( "Dialog" ) );
  QCOMPARE( dialog.windowTitle(), QStringLiteral( "KVIMS einbinden" ) );
  QCOMPARE( dialog.size(), QSize( 400, 300 ) );
  QVERIFY( !dialog.parent() );
  QCOMPARE( dialog.label->text(), QStringLiteral( "Alias" ) );
  QCOMPARE( dialog.label_2->text(), QStringLiteral( "Server" ) );
  QCOMPARE( dialog.label_3->text(), QStringLiteral( "Benutzer" ) );
  QCOMPARE( dialog.label_4->text(), QStringLiteral( "Passwort" ) );
  QCOMPARE( dialog.tbPasswort->echoMode(), QLineEdit::Password );
  QCOMPARE( dialog.groupBox->title(), QStringLiteral( "zu übermittelnde Informationen" ) );
  QCOMPARE( dialog.cbFachbereiche->text(), QStringLiteral( "Fachbereiche" ) );
  QVERIFY( dialog.cbFachbereiche->isEnabled() );
  QCOMPARE( dialog.cbServer->text(), QStringLiteral( "eingebundene Server" ) );
  QVERIFY( !dialog.cbServer->isEnabled() );
  QCOMPARE( dialog.okButton->text(), QStringLiteral( "Einbinden" ) );
  QCOMPARE( dialog.cancelButton->text(), QStringLiteral( "Abbrechen" ) );
  QCOMPARE( dialog.hboxLayout->spacing(), 6 );
  QVERIFY( dialog.testAttribute( Qt::WA_DeleteOnClose ) );
}

void TestKvimsDepartments::administratorAddsServer()
{
  KvimsStubServer stub;
  KvimsFixture::serveDemo( stub );
  // The existing server points at a closed port, so its request fails quickly and no stub is
  // needed for it.
  std::unique_ptr<KV4QGisGui> dock = dockWith( { Server { QStringLiteral( "Alt" ), deadServer() } }, true );
  // Two top-level items: one other item and the "Alt" server.
  QCOMPARE( dock->treeWidget->topLevelItemCount(), 2 );

  dock->pbAddKVIMS->click();
  QPointer<KVIMSConnectGUI> dialog = dock->kvimsConnectDialog;
  QVERIFY( dialog );
  QVERIFY( dialog->isVisible() );
  QVERIFY( !dialog->parent() );
  dialog->tbAlias->setText( QStringLiteral( "Neuer Server" ) );
  dialog->tbServer->setText( stub.hostAndPort() );
  dialog->tbBenutzer->setText( QStringLiteral( "gis" ) );
  // The password holds XML special characters so that the written file's escaping is checked when
  // it is read back.
  dialog->tbPasswort->setText( QStringLiteral( "p&w\"<1>" ) );
  dialog->okButton->click();

  // Shown at once, at the end of the top level, and asked at once.
  QCOMPARE( dock->treeWidget->topLevelItemCount(), 3 );
  QTreeWidgetItem *item = dock->treeWidget->topLevelItem( 2 );
  QCOMPARE( dock->serverItems.last(), item );
  QCOMPARE( item->text( 0 ), QStringLiteral( "Neuer Server" ) );
  // Key 4 of the dock's own icon table marks a server item.
  QCOMPARE( item->icon( 0 ).cacheKey(), dock->icons.value( 4 ).cacheKey() );
  const Kvims record = item->data( 0, Qt::UserRole ).value<Kvims>();
  QCOMPARE( record.name, stub.hostAndPort() );
  QCOMPARE( record.pwd, QStringLiteral( "p&w\"<1>" ) );
  // The configuration in memory now lists both servers, and a request for the new one is already
  // pending.
  QCOMPARE( dock->config.servers.size(), 2 );
  QCOMPARE( dock->pendingReplies.size(), 2 );
  QVERIFY( stub.waitForRequests( 1 ) );
  QVERIFY( waitForReplies( *dock ) );
  QCOMPARE( builtTree( item, dock->icons ), servedTree( KvimsFixture::demoReply( stub.hostAndPort(), QStringLiteral( "/wms" ) ) ) );

  // The dialog is gone once the event loop has run.
  QTRY_VERIFY( !dialog );
  QVERIFY( !dock->kvimsConnectDialog );

  // Written into the user's section, where a new configuration finds it.
  QDomDocument document;
  // The written file must still parse, and its second kvims element must be a direct child of the
  // user section.
  QVERIFY( document.setContent( contentOf( mWorkspace->configPath() ) ) );
  const QDomElement section = document.documentElement().firstChildElement( QStringLiteral( "user" ) );
  const QDomNodeList servers = section.elementsByTagName( QStringLiteral( "kvims" ) );
  QCOMPARE( servers.size(), 2 );
  const QDomElement written = servers.at( 1 ).toElement();
  QCOMPARE( written.parentNode().toElement(), section );
  QCOMPARE( written.attribute( QStringLiteral( "alias" ) ), QStringLiteral( "Neuer Server" ) );
  QCOMPARE( written.attribute( QStringLiteral( "pwd" ) ), QStringLiteral( "p&w\"<1>" ) );
  // A server added through the dialog is written with getFBs set to "true".
  QCOMPARE( written.attribute( QStringLiteral( "getFBs" ) ), QStringLiteral( "true" ) );
  // A Config built after the write reads the file again and finds the new server last, with its
  // user.
  Config reread;
  QCOMPARE( reread.servers.size(), 2 );
  QCOMPARE( reread.servers.last()->name, stub.hostAndPort() );
  QCOMPARE( reread.servers.last()->user, QStringLiteral( "gis" ) );
  QCOMPARE( mMessages->count(), 0 );
}

void TestKvimsDepartments::addingServerRefused_data()
{
  QTest::addColumn<QString>( "server" );
  QTest::addColumn<QByteArray>( "fileAfterwards" );
  QTest::addColumn<bool>( "shown" );
  QTest::addColumn<QString>( "message" );

  // Address errors: the dialog stays open for correction, no server is added and the file stays as
  // it was.
  QTest::newRow( "server text that is no address" ) << "kvims.example/cgi-bin?request=x" << QByteArray() << false
      << KvimsServerCommand::invalidServerMessage( QStringLiteral( "kvims.example/cgi-bin?request=x" ) );
  QTest::newRow( "server with user name" ) << "gast@kvims.example" << QByteArray() << false
      << KvimsServerCommand::invalidServerMessage( QStringLiteral( "gast@kvims.example" ) );
  // The writer refuses; the server stays in this dock, as the configuration in memory holds it.
  QTest::newRow( "file lost the user's section" ) << deadServer()
      << QByteArray( "<?xml version=\"1.0\"?>\n<configuration>\n<user name=\"anderer\"/>\n</configuration>\n" ) << true
      << ConfigWriter::failureMessage();
  QTest::newRow( "file no longer well-formed" ) << deadServer() << QByteArray( "<configuration><user name=\"arbeitsplatz7\">" ) << true
      << ConfigWriter::failureMessage();
}

void TestKvimsDepartments::addingServerRefused()
{
  QFETCH( QString, server );
  QFETCH( QByteArray, fileAfterwards );
  QFETCH( bool, shown );
  QFETCH( QString, message );

  std::unique_ptr<KV4QGisGui> dock = dockWith( {}, true );
  // Written after the dock is built, so only ConfigWriter sees the changed file.
  if ( !fileAfterwards.isEmpty() )
    mWorkspace->writeConfig( fileAfterwards );
  // Snapshot taken before the dialog runs; the file must be unchanged afterwards in every row.
  const QByteArray before = contentOf( mWorkspace->configPath() );

  dock->pbAddKVIMS->click();
  QPointer<KVIMSConnectGUI> dialog = dock->kvimsConnectDialog;
  QVERIFY( dialog );
  dialog->tbAlias->setText( QStringLiteral( "Neu" ) );
  dialog->tbServer->setText( server );
  dialog->tbBenutzer->setText( QStringLiteral( "gis" ) );
  dialog->tbPasswort->setText( QStringLiteral( "geheim" ) );
  dialog->okButton->click();
  // Runs pending deferred deletes now, so a dialog that closed itself is already gone when the
  // QPointer is checked.
  QCoreApplication::sendPostedEvents( nullptr, QEvent::DeferredDelete );

  if ( shown )
  {
    // The server was taken; only the file could not be written.
    QVERIFY( !dialog );
  }
  else
  {
    // A refused server can be corrected in place.
    QVERIFY( dialog );
    QVERIFY( dialog->isVisible() );
    QVERIFY( dock->kvimsConnectDialog == dialog.data() );
    QCOMPARE( dialog->tbAlias->text(), QStringLiteral( "Neu" ) );
    QCOMPARE( dialog->tbServer->text(), server );
    QCOMPARE( dialog->tbBenutzer->text(), QStringLiteral( "gis" ) );
    QCOMPARE( dialog->tbPasswort->text(), QStringLiteral( "geheim" ) );
    // Focus returns to the server field, whose text was refused.
    QVERIFY( dialog->focusWidget() == dialog->tbServer );
  }
  QCOMPARE( contentOf( mWorkspace->configPath() ), before );
  // Exactly one message in every row, whose text begins with the expected one and whose title is
  // "Kartavia".
  QCOMPARE( mMessages->count(), 1 );
  QVERIFY2( mMessages->last().text.startsWith( message ), qPrintable( mMessages->last().text ) );
  QCOMPARE( mMessages->last().title, QStringLiteral( "Kartavia" ) );
  // A shown server adds one top-level item, one server item, one configuration entry and one
  // pending request; a refused one adds none.
  QCOMPARE( dock->treeWidget->topLevelItemCount(), shown ? 2 : 1 );
  QCOMPARE( dock->serverItems.size(), shown ? 1 : 0 );
  QCOMPARE( dock->config.servers.size(), shown ? 1 : 0 );
  QCOMPARE( dock->pendingReplies.size(), shown ? 1 : 0 );
}

void TestKvimsDepartments::oneDialogThatGoesWithTheDockAndAtUnload()
{
  std::unique_ptr<KV4QGisGui> dock = dockWith( {}, true );
  dock->pbAddKVIMS->click();
  QPointer<KVIMSConnectGUI> first = dock->kvimsConnectDialog;
  QVERIFY( first );
  // A second click reuses the open dialog instead of creating another, so only one plugin window
  // exists.
  dock->pbAddKVIMS->click();
  QVERIFY( dock->kvimsConnectDialog == first );
  QCOMPARE( PluginWindows::count(), 1 );

  // Cancel closes and deletes it; the next click opens a new one.
  first->cancelButton->click();
  // Cancel closes the dialog, and the deferred delete then clears the QPointer.
  QTRY_VERIFY( !first );
  dock->pbAddKVIMS->click();
  QPointer<KVIMSConnectGUI> second = dock->kvimsConnectDialog;
  QVERIFY( second );

  // Unloading the plugin deletes it.
  PluginWindows::deleteAll();
  QVERIFY( !second );
  QVERIFY( !dock->kvimsConnectDialog );

  // So does closing the dock.
  dock->pbAddKVIMS->click();
  QPointer<KVIMSConnectGUI> third = dock->kvimsConnectDialog;
  QVERIFY( third );
  // Destroying the dock deletes its dialog at once, leaving no plugin window.
  dock.reset();
  QVERIFY( !third );
  QCOMPARE( PluginWindows::count(), 0 );
}

void TestKvimsDepartments::noDialogForUsers()
{
  // Without administrator rights neither the button nor a direct call to KVIMSConnect() opens a
  // dialog or adds an item.
  std::unique_ptr<KV4QGisGui> dock = dockWith( {}, false );
  dock->pbAddKVIMS->click();
  QVERIFY( !dock->kvimsConnectDialog );
  dock->KVIMSConnect();
  QCOMPARE( dock->treeWidget->topLevelItemCount(), 1 );
  QCOMPARE( PluginWindows::count(), 0 );
}

KV_QGIS_TEST_MAIN( TestKvimsDepartments )
#include "TestKvimsDepartments.moc"
