/*
 * Provides the shared helpers of the editing tests: a SHA-256 fingerprint of a directory tree,
 * permission changes that make writes fail, lookup of tree items by their texts, reading and
 * writing the four root attributes of a theme XML, and two guards that switch the user or cap file
 * size while they live. EditWorkspace writes a fixed catalogue of five themes into a TestWorkspace
 * in its constructor, and writeConfig must then be called before a dock can read rights.
 * rootAttributes and setRootAttributes share the pipe-separated format, so the output of one can
 * be fed back into the other.
 */
#include "EditTestSupport.h"

#include "Platform.h"
#include "ThemeFixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QTreeWidgetItem>

#include <unistd.h>

namespace EditTestSupport
{
  // Entries are sorted before hashing, so the iteration order of the file system does not matter.
  // Each entry adds its relative path and its permissions, then its link target for a symlink or
  // its bytes for a regular file. A directory adds only its path and its permissions.
  QByteArray treeHash( const QString &root )
  {
    QStringList entries;
    QDirIterator it( root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories );
    while ( it.hasNext() )
      entries << it.next();
    entries.sort();

    QCryptographicHash hash( QCryptographicHash::Sha256 );
    for ( const QString &entry : qAsConst( entries ) )
    {
      const QFileInfo info( entry );
      hash.addData( QDir( root ).relativeFilePath( entry ).toUtf8() );
      // Permissions go in as a decimal number, so a chmod alone changes the fingerprint even when
      // no content changed.
      hash.addData( QByteArray::number( static_cast<int>( info.permissions() ) ) );
      // Symlinks are tested before regular files, so a link to a file hashes its target path
      // rather than the bytes it reaches.
      if ( info.isSymLink() )
      {
        hash.addData( info.symLinkTarget().toUtf8() );
      }
      else if ( info.isFile() )
      {
        QFile file( entry );
        // A file that cannot be read hashes a fixed marker instead of aborting, so a fingerprint
        // can still be taken of a tree whose files have lost their read rights.
        if ( file.open( QIODevice::ReadOnly ) )
          hash.addData( file.readAll() );
        else
          hash.addData( "<unreadable>" );
      }
    }
    return hash.result().toHex();
  }

  namespace
  {
    // Sets the directory rights on root first and then on every entry below it. Symlinks are
    // skipped because a chmod through a link would act on its target. The directory rights always
    // include owner read and execute, so the iteration can still descend after root itself has
    // been changed.
    void setPermissionsBelow( const QString &root, QFile::Permissions files, QFile::Permissions dirs )
    {
      QFile::setPermissions( root, dirs );
      QDirIterator it( root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories );
      while ( it.hasNext() )
      {
        const QString entry = it.next();
        const QFileInfo info( entry );
        if ( !info.isSymLink() )
          QFile::setPermissions( entry, info.isDir() ? dirs : files );
      }
    }
  }

  // Gives read to everyone, plus traverse on directories, and no write bit anywhere. Creating,
  // renaming or deleting an entry needs write on its directory, so for a user other than root all
  // of these fail.
  void makeReadableByAll( const QString &root )
  {
    const QFile::Permissions files = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    const QFile::Permissions dirs = files | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    setPermissionsBelow( root, files, dirs );
  }

  // Restores owner write on files and directories alike. Group and others keep read, and traverse
  // on directories, but still get no write.
  void makeWritableByOwner( const QString &root )
  {
    const QFile::Permissions files = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    setPermissionsBelow( root, files, files | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther );
  }

  // Acts only on path and the files directly in it, hidden ones included. Subdirectories and their
  // contents keep their rights, and the files get no execute bit.
  void makeWritableByAll( const QString &path )
  {
    const QFile::Permissions all = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup
                                   | QFile::ReadOther | QFile::WriteOther;
    QFile::setPermissions( path, all | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther );
    const QStringList files = QDir( path ).entryList( QDir::Files | QDir::Hidden );
    for ( const QString &file : files )
      QFile::setPermissions( QDir( path ).filePath( file ), all );
  }

  // Recurses depth-first and leaves out the item itself. A child that has children prints as
  // text[...], a leaf prints as its text alone, and siblings are joined by commas. For example,
  // outline of Umwelt with children Wasser (Pegel, Brunnen) and Luft gives
  // "Wasser[Pegel,Brunnen],Luft".
  QString outline( const QTreeWidgetItem *item )
  {
    QStringList children;
    for ( int i = 0; i < item->childCount(); ++i )
    {
      const QTreeWidgetItem *child = item->child( i );
      children << ( child->childCount() ? child->text( 0 ) + QLatin1Char( '[' ) + outline( child ) + QLatin1Char( ']' ) : child->text( 0 ) );
    }
    return children.join( QLatin1Char( ',' ) );
  }

  // Walks down one level per text and takes the first child whose column-0 text matches. Once a
  // level has no match, item stays null and the item check skips the remaining texts. An empty
  // path returns root itself.
  QTreeWidgetItem *itemAt( QTreeWidgetItem *root, const QStringList &path )
  {
    QTreeWidgetItem *item = root;
    for ( const QString &text : path )
    {
      QTreeWidgetItem *next = nullptr;
      for ( int i = 0; item && i < item->childCount() && !next; ++i )
      {
        if ( item->child( i )->text( 0 ) == text )
          next = item->child( i );
      }
      item = next;
    }
    return item;
  }

  // An open or parse failure gives "<unreadable>". It cannot be mistaken for real attributes,
  // because four joined values always contain three '|'. A missing attribute becomes an empty
  // field, for example "Pegel|Umwelt||0".
  QString rootAttributes( const QString &themeXmlPath )
  {
    QFile file( themeXmlPath );
    QDomDocument doc;
    if ( !file.open( QIODevice::ReadOnly ) || !doc.setContent( &file ) )
      return QStringLiteral( "<unreadable>" );
    const QDomElement root = doc.documentElement();
    return QStringList( { root.attribute( QStringLiteral( "Name" ) ), root.attribute( QStringLiteral( "Fachbereich" ) ),
                          root.attribute( QStringLiteral( "TreePath" ) ), root.attribute( QStringLiteral( "Position" ) ) } )
           .join( QLatin1Char( '|' ) );
  }

  // The inner block closes the file before it is rewritten. attributes must split into exactly
  // four parts, so a value that itself contains '|' makes the call return false. An empty part
  // sets the attribute to an empty value rather than removing it.
  bool setRootAttributes( const QString &themeXmlPath, const QString &attributes )
  {
    QDomDocument doc;
    {
      QFile file( themeXmlPath );
      if ( !file.open( QIODevice::ReadOnly ) || !doc.setContent( &file ) )
        return false;
    }
    const QStringList values = attributes.split( QLatin1Char( '|' ) );
    const QStringList names = { QStringLiteral( "Name" ), QStringLiteral( "Fachbereich" ), QStringLiteral( "TreePath" ), QStringLiteral( "Position" ) };
    if ( values.size() != names.size() )
      return false;
    QDomElement root = doc.documentElement();
    for ( int i = 0; i < names.size(); ++i )
      root.setAttribute( names.at( i ), values.at( i ) );
    return ThemeFixture::writeFile( themeXmlPath, doc.toByteArray( 4 ) );
  }

  // Switches only when the effective uid is 0. The real and effective ids become 65534 while the
  // saved id stays 0, and that saved id is what allows the destructor to switch back. mSwitched
  // records whether the call succeeded, so a failed switch leaves the destructor with nothing to
  // do.
  AsNobody::AsNobody()
  {
    if ( geteuid() == 0 )
      mSwitched = setresuid( 65534, 65534, 0 ) == 0;
  }

  AsNobody::~AsNobody()
  {
    // Resets all three ids to 0, which is permitted only because the saved id stayed 0.
    if ( mSwitched )
      ( void )setresuid( 0, 0, 0 );
  }

  // SIGXFSZ is ignored before the limit is lowered, so an oversized write returns an error instead
  // of killing the test process. Only the soft limit changes; the hard limit is copied from the
  // old value.
  FileSizeLimit::FileSizeLimit( rlim_t bytes )
  {
    mOldHandler = std::signal( SIGXFSZ, SIG_IGN );
    getrlimit( RLIMIT_FSIZE, &mOld );
    struct rlimit limit = mOld;
    limit.rlim_cur = bytes;
    setrlimit( RLIMIT_FSIZE, &limit );
  }

  // Restores the limit before the handler, the reverse of construction, so SIGXFSZ stays ignored
  // for as long as the low limit is in force.
  FileSizeLimit::~FileSizeLimit()
  {
    setrlimit( RLIMIT_FSIZE, &mOld );
    std::signal( SIGXFSZ, mOldHandler );
  }
}

namespace
{
  // Takes the name and the department from the backslash-separated tree path. For example,
  // "Umwelt\Wasser\Pegel" gives the name Pegel and the department Umwelt. A one-part path such as
  // "Umwelt" would give both the same value. With withLayer false the theme gets no layers and
  // isLayer is false.
  ThemeFixture::Theme catalogueTheme( const QString &treePath, const QString &position, bool withLayer )
  {
    ThemeFixture::Theme theme;
    theme.treePathText = treePath;
    theme.positionText = position;
    theme.name = treePath.section( QLatin1Char( '\\' ), -1 );
    theme.fachbereich = treePath.section( QLatin1Char( '\\' ), 0, 0 );
    theme.isLayer = withLayer;
    if ( withLayer )
      theme.layers = { ThemeFixture::shapeLayer( QStringLiteral( "generic:point" ) ) };
    return theme;
  }

  // Builds one permission element in which read is always true. write, rename and delete are true
  // when rights contains 'w', 'n' or 'd'. For example, rights "wd" gives write true, rename false
  // and delete true.
  QString group( const QString &name, const QString &rights )
  {
    const auto flag = [&rights]( QChar letter ) { return rights.contains( letter ) ? "true" : "false"; };
    return QStringLiteral( "<group name=\"%1\" read=\"true\" write=\"%2\" rename=\"%3\" delete=\"%4\"/>" )
           .arg( name, QLatin1String( flag( 'w' ) ), QLatin1String( flag( 'n' ) ), QLatin1String( flag( 'd' ) ) );
  }
}

// Themes 1 to 4 go to Themen/umwelt and theme 5 to Themen/planung, which is the layout themeXml
// relies on. Positions are backslash-separated in the same way as the tree paths. No configuration
// is written here.
EditWorkspace::EditWorkspace()
  : mWorkspace( std::make_unique<TestWorkspace>() )
{
  mWorkspace->createInstallation();
  mWorkspace->setUserKey( QStringLiteral( "Arbeitsplatz7" ) );

  const QString umwelt = themeDir() + QStringLiteral( "/umwelt" );
  ThemeFixture::write( umwelt, QStringLiteral( "th_1.xml" ), catalogueTheme( QStringLiteral( "Umwelt\\Wasser\\Pegel" ), QStringLiteral( "0\\0" ), true ) );
  ThemeFixture::write( umwelt, QStringLiteral( "th_2.xml" ), catalogueTheme( QStringLiteral( "Umwelt\\Wasser\\Brunnen" ), QStringLiteral( "0\\1" ), true ) );
  ThemeFixture::Theme luft = catalogueTheme( QStringLiteral( "Umwelt\\Luft" ), QStringLiteral( "1" ), true );
  // Only Luft carries metadata, and its abstract contains non-ASCII characters.
  luft.metadataXml = QStringLiteral( "<gmd:MD_Metadata xmlns:gmd=\"http://www.isotc211.org/2005/gmd\"><gmd:abstract>Luftgüte – Messnetz</gmd:abstract></gmd:MD_Metadata>" );
  ThemeFixture::write( umwelt, QStringLiteral( "th_3.xml" ), luft );
  ThemeFixture::write( umwelt, QStringLiteral( "th_4.xml" ), catalogueTheme( QStringLiteral( "Umwelt\\Leer" ), QStringLiteral( "2" ), false ) );
  ThemeFixture::write( themeDir() + QStringLiteral( "/planung" ), QStringLiteral( "th_5.xml" ),
                       catalogueTheme( QStringLiteral( "Planung\\Verkehr\\Strassen" ), QStringLiteral( "0\\0" ), true ) );
}

QString EditWorkspace::themeDir() const
{
  return mWorkspace->rootPath() + QStringLiteral( "/Themen" );
}

// Only number 5 maps to planung. Any other number, including one outside 1 to 5, is taken as a
// file in umwelt.
QString EditWorkspace::themeXml( int number ) const
{
  return themeDir() + ( number == 5 ? QStringLiteral( "/planung" ) : QStringLiteral( "/umwelt" ) )
         + QStringLiteral( "/th_%1.xml" ).arg( number );
}

// Drops the four characters ".xml" and appends ".sld"; for example, th_3.xml becomes th_3.sld in
// the same directory.
QString EditWorkspace::themeSld( int number ) const
{
  QString path = themeXml( number );
  path.chop( 4 );
  return path + QStringLiteral( ".sld" );
}

// The current system user joins pflege and leser, and joins kvadmin only when admin is set.
// Otherwise kvadmin still exists but holds another name. Only Umwelt carries the pflege rights,
// Planung can only be read through leser, and the tree root is the whole Themen directory.
void EditWorkspace::writeConfig( const QString &umweltRights, bool admin )
{
  const QString user = Platform::userName();
  QString config = QStringLiteral( "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<configuration>\n<user name=\"arbeitsplatz7\">\n<fachbereiche>\n" );
  config += QStringLiteral( "<fb name=\"Umwelt\" export=\"False\"><StdDir>%1</StdDir><permissions>%2%3</permissions></fb>\n" )
              .arg( themeDir() + QStringLiteral( "/umwelt" ), group( QStringLiteral( "pflege" ), umweltRights ), group( QStringLiteral( "leser" ), QString() ) );
  config += QStringLiteral( "<fb name=\"Planung\" export=\"False\"><StdDir>%1</StdDir><permissions>%2</permissions></fb>\n" )
              .arg( themeDir() + QStringLiteral( "/planung" ), group( QStringLiteral( "leser" ), QString() ) );
  config += QStringLiteral( "</fachbereiche>\n<tree><dirs><dir>%1</dir></dirs></tree>\n</user>\n<groups>\n" ).arg( themeDir() );
  config += QStringLiteral( "<group name=\"pflege\"><user>%1</user></group>\n<group name=\"leser\"><user>%1</user></group>\n" ).arg( user );
  config += QStringLiteral( "<group name=\"kvadmin\"><user>%1</user></group>\n" ).arg( admin ? user : QStringLiteral( "jemand-anderes" ) );
  config += QStringLiteral( "</groups>\n</configuration>\n" );
  mWorkspace->writeConfig( config.toUtf8() );
}

// Empty when the configuration cannot be opened, for example before writeConfig has run.
QByteArray EditWorkspace::configContent() const
{
  QFile file( mWorkspace->configPath() );
  return file.open( QIODevice::ReadOnly ) ? file.readAll() : QByteArray();
}
