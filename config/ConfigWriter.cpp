/*
 * Edits the current user's section of the configuration file on a DOM copy of the whole file, then
 * writes the file back. write() first checks that a department write is allowed. readDocument()
 * then loads the file and parses it behind a nesting check, findUserSection() picks the user's
 * element, and one of the four editing methods changes it. saveDocument() serializes the tree and
 * replaces the file in one step. The open file and the edited document are both kept in the
 * Config, which the writer reaches as a friend. Read, parse and save failures go through fail(),
 * which shows one message box, and the caller then returns false.
 */
#include "ConfigWriter.h"
#include "Config.h"
#include "XmlNestingCheck.h"

#include "AtomicFile.h"
#include "UserMessage.h"

#include <QDebug>
#include <QFile>
#include <QTextStream>

#include <memory>

namespace
{
  // A non-element node gives a null element and so an empty tag; tags are lowered so that every
  // tag comparison in this file ignores case.
  QString lowerTag( const QDomNode &node )
  {
    return node.toElement().tagName().toLower();
  }

  // Returns the first child element, in document order, whose tag matches \a lowerName without
  // regard to case; a null element when none does, which callers test with isNull().
  QDomElement firstChildNamed( const QDomElement &parent, const QString &lowerName )
  {
    for ( QDomElement child = parent.firstChildElement(); !child.isNull(); child = child.nextSiblingElement() )
    {
      if ( lowerTag( child ) == lowerName )
        return child;
    }
    return QDomElement();
  }

  //! Letters A to Z lowered, every other character kept, as the reader matches section names.
  QString asciiLowered( QString text )
  {
    // Unlike QString::toLower, letters beyond ASCII stay as they are: "ÄB" becomes "Äb" here but
    // "äb" there.
    for ( QChar &c : text )
    {
      if ( c >= QLatin1Char( 'A' ) && c <= QLatin1Char( 'Z' ) )
        c = QChar( c.unicode() + ( 'a' - 'A' ) );
    }
    return text;
  }

  // The file stores directories with backslashes: "c:/daten/geo" is written as "c:\daten\geo".
  QString backslashed( QString path )
  {
    path.replace( QLatin1Char( '/' ), QLatin1Char( '\\' ) );
    return path;
  }

  QDomElement textElement( QDomDocument doc, const QString &tag, const QString &text )
  {
    QDomElement element = doc.createElement( tag );
    element.appendChild( doc.createTextNode( text ) );
    return element;
  }

  QString boolText( bool value, const QString &trueText, const QString &falseText )
  {
    return value ? trueText : falseText;
  }
}

ConfigWriter::ConfigWriter( Config &config )
  : mConfig( config )
{
}

QString ConfigWriter::failureMessage()
{
  return QStringLiteral( "Es ist ein Fehler beim Speichern von Informationen in der Konfigurationsdatei aufgetreten." );
}

void ConfigWriter::fail( const QString &reason )
{
  QString text = failureMessage();
  // An empty reason shows only the general message; otherwise the reason follows on a new line
  // after CR LF.
  if ( !reason.isEmpty() )
    text += QStringLiteral( "\r\n" ) + reason;
  UserMessage::critical( nullptr, QStringLiteral( "Kartavia" ), text );
}

bool ConfigWriter::write( int op, const QString &value, const QVariant &data )
{
  if ( op == Config::WriteFachbereiche && !mConfig.userSectionComplete )
  {
    // Writing an incompletely read department list would lose departments.
    fail( QStringLiteral( "Die Fachbereiche wurden nicht gespeichert, weil der Abschnitt des Benutzers in der "
                          "Konfigurationsdatei nicht vollständig gelesen werden konnte." ) );
    return false;
  }

  // The file is read afresh on every write, so other users' sections and elements the reader
  // ignores are kept as the file has them.
  QDomDocument doc;
  if ( !readDocument( doc ) )
    return false;

  QDomElement section = findUserSection( doc );
  if ( section.isNull() )
  {
    fail( QStringLiteral( "Die Konfigurationsdatei enthält keinen Abschnitt für %1; sie wurde nicht geändert." ).arg( mConfig.userKey ) );
    return false;
  }

  bool changed = false;
  // An unknown op leaves changed false, so nothing is written and no message is shown.
  switch ( op )
  {
    case Config::WriteFachbereiche:
      changed = writeFachbereiche( section );
      break;
    case Config::AddDir:
      changed = addDir( section, value );
      break;
    case Config::RemoveFachbereich:
      changed = removeFachbereich( section, value );
      break;
    case Config::AddKvims:
      changed = addKvims( section, data );
      break;
    default:
      break;
  }
  // The edited document is kept in the configuration even when nothing is saved below.
  mConfig.writeDoc = doc;
  // No change means no write, and the file stays untouched.
  if ( !changed )
    return false;

  return saveDocument( doc );
}

bool ConfigWriter::readDocument( QDomDocument &doc )
{
  // A new QFile replaces the one of the previous write and stays owned by the configuration.
  mConfig.writeFile = std::make_unique<QFile>( mConfig.cfgPath );
  QFile &file = *mConfig.writeFile;
  if ( mConfig.cfgPath.isEmpty() || !file.open( QIODevice::ReadOnly ) )
  {
    qDebug() << "WriteConfig: cannot open" << mConfig.cfgPath << file.errorString();
    fail( QString() );
    return false;
  }
  const QByteArray content = file.readAll();
  // readAll() reports no error itself, so the device's error state after it decides whether the
  // content is complete.
  const bool readOk = file.error() == QFileDevice::NoError;
  file.close();
  if ( !readOk )
  {
    qDebug() << "WriteConfig: cannot read" << mConfig.cfgPath << file.errorString();
    fail( QString() );
    return false;
  }

  // The document tree recurses once per level when it is built, written and freed.
  XmlNestingCheck check( Config::MaxNesting );
  QString errorText;
  int line = 0;
  int column = 0;
  // A file nested deeper than Config::MaxNesting is refused before QDomDocument sees it; the error
  // text and position come from whichever step failed.
  if ( !check.check( content ) )
  {
    errorText = check.errorString();
    line = static_cast<int>( check.lineNumber() );
    column = static_cast<int>( check.columnNumber() );
  }
  else if ( doc.setContent( content, &errorText, &line, &column ) )
  {
    return true;
  }
  fail( QStringLiteral( "Die Konfigurationsdatei ist fehlerhaft (Parse-Fehler: %1 in Zeile %2, Zeichen %3); "
                        "sie wurde nicht geändert." )
        .arg( errorText ).arg( line ).arg( column ) );
  return false;
}

QDomElement ConfigWriter::findUserSection( const QDomDocument &doc ) const
{
  // Lowered fully, so that both comparisons below are made against the same key.
  const QString key = mConfig.userKey.toLower();
  const QDomElement root = doc.documentElement();
  // The section the reader took (only A to Z lowered) comes before one that
  // matches only when every letter is lowered, so that the departments read
  // from one section never overwrite another.
  QDomElement anyCaseMatch;
  for ( QDomElement child = root.firstChildElement(); !child.isNull(); child = child.nextSiblingElement() )
  {
    // Only direct children of the root tagged "user" in any case and carrying a name attribute
    // count; everything else is skipped.
    if ( lowerTag( child ) != QLatin1String( "user" ) || !child.hasAttribute( QStringLiteral( "name" ) ) )
      continue;
    const QString name = child.attribute( QStringLiteral( "name" ) );
    if ( asciiLowered( name ) == key )
      return child;
    if ( anyCaseMatch.isNull() && name.toLower() == key )
      anyCaseMatch = child;
  }
  return anyCaseMatch;
}

bool ConfigWriter::saveDocument( const QDomDocument &doc )
{
  QByteArray bytes;
  {
    QTextStream stream( &bytes, QIODevice::WriteOnly );
    stream.setCodec( "UTF-8" );
    // Indented by four spaces and encoded with the stream's codec, UTF-8.
    doc.save( stream, 4, QDomNode::EncodingFromTextStream );
    stream.flush();
    // Any stream error stops here, before the file is touched.
    if ( stream.status() != QTextStream::Ok )
    {
      fail( QString() );
      return false;
    }
  }

  // Replaced atomically, never written in place: a write that fails or is
  // cut off must leave the old file whole.
  QString error;
  if ( !AtomicFile::replace( mConfig.cfgPath, bytes, &error ) )
  {
    qDebug() << "WriteConfig: writing failed" << mConfig.cfgPath << error;
    fail( QString() );
    return false;
  }
  return true;
}

QDomElement ConfigWriter::directoryList( QDomElement &section )
{
  // Every "tree" of the section is searched in order; a tree without a "dirs" child is passed
  // over, not filled.
  for ( QDomElement tree = section.firstChildElement(); !tree.isNull(); tree = tree.nextSiblingElement() )
  {
    if ( lowerTag( tree ) != QLatin1String( "tree" ) )
      continue;
    const QDomElement dirs = firstChildNamed( tree, QStringLiteral( "dirs" ) );
    if ( !dirs.isNull() )
      return dirs;
  }

  // Neither found: a new "tree" holding an empty "dirs" is appended at the end of the section.
  QDomDocument doc = section.ownerDocument();
  QDomElement tree = doc.createElement( QStringLiteral( "tree" ) );
  QDomElement dirs = doc.createElement( QStringLiteral( "dirs" ) );
  tree.appendChild( dirs );
  section.appendChild( tree );
  return dirs;
}

bool ConfigWriter::writeFachbereiche( QDomElement &section )
{
  QDomDocument doc = section.ownerDocument();
  // The list is emptied and rebuilt rather than merged, so afterwards it holds exactly those
  // departments of mConfig.fachbereiche that came from the file.
  QDomElement list = firstChildNamed( section, QStringLiteral( "fachbereiche" ) );
  if ( list.isNull() )
  {
    list = doc.createElement( QStringLiteral( "fachbereiche" ) );
    section.appendChild( list );
  }
  else
  {
    while ( list.hasChildNodes() )
      list.removeChild( list.firstChild() );
  }

  QDomElement dirList = directoryList( section );

  int written = 0;
  for ( const Fachbereich &fb : qAsConst( mConfig.fachbereiche ) )
  {
    // Departments that only theme files name are shown, never stored.
    if ( !fb.fromConfiguration )
      continue;

    QDomElement element = doc.createElement( QStringLiteral( "fb" ) );
    // The export flag is written as "True"/"False", the group rights below as "true"/"false".
    element.setAttribute( QStringLiteral( "export" ), boolText( fb.exportFlag, QStringLiteral( "True" ), QStringLiteral( "False" ) ) );
    element.setAttribute( QStringLiteral( "name" ), fb.name );

    if ( !fb.stdDir.isEmpty() )
    {
      const QString stdDir = backslashed( fb.stdDir );
      element.appendChild( textElement( doc, QStringLiteral( "StdDir" ), stdDir ) );

      // The directory is looked up in slash form and lowered: "C:\Daten\Geo" is looked up as
      // "c:/daten/geo". It is added to the directory list only when mConfig.dirs does not already
      // hold it.
      QString listed = fb.stdDir;
      listed.replace( QLatin1Char( '\\' ), QLatin1Char( '/' ) );
      if ( !mConfig.dirs.contains( listed.toLower() ) )
        dirList.appendChild( textElement( doc, QStringLiteral( "dir" ), stdDir ) );
    }

    if ( !fb.permissions.isEmpty() )
    {
      QDomElement permissions = doc.createElement( QStringLiteral( "permissions" ) );
      // Each group gets all four rights as attributes; a right missing from its map is written as
      // false.
      for ( const GroupRights &group : fb.permissions )
      {
        QDomElement groupElement = doc.createElement( QStringLiteral( "group" ) );
        groupElement.setAttribute( QStringLiteral( "name" ), group.name );
        for ( const QString &right : { QStringLiteral( "read" ), QStringLiteral( "write" ), QStringLiteral( "rename" ), QStringLiteral( "delete" ) } )
          groupElement.setAttribute( right, boolText( group.rights.value( right, false ), QStringLiteral( "true" ), QStringLiteral( "false" ) ) );
        permissions.appendChild( groupElement );
      }
      element.appendChild( permissions );
    }

    list.appendChild( element );
    ++written;
  }
  // Zero written departments count as no change, so write() saves nothing and the file keeps its
  // previous list.
  return written > 0;
}

bool ConfigWriter::addDir( QDomElement &section, const QString &dir )
{
  // This always counts as a change, so every call rewrites the file.
  QDomElement dirList = directoryList( section );
  dirList.appendChild( textElement( section.ownerDocument(), QStringLiteral( "dir" ), backslashed( dir ) ) );
  return true;
}

bool ConfigWriter::removeFachbereich( QDomElement &section, const QString &name )
{
  QDomElement list;
  // The first "fachbereiche" child that has child nodes is taken, and an empty one earlier in the
  // section is skipped; with none at all there is nothing to remove and nothing is written.
  for ( QDomElement child = section.firstChildElement(); !child.isNull(); child = child.nextSiblingElement() )
  {
    if ( lowerTag( child ) == QLatin1String( "fachbereiche" ) && child.hasChildNodes() )
    {
      list = child;
      break;
    }
  }
  if ( list.isNull() )
    return false;

  // The attribute's name matches in any case, its value only exactly, since departments are found
  // case-sensitively.
  const auto namesDepartment = [&name]( const QDomElement &element ) {
    const QDomNamedNodeMap attributes = element.attributes();
    for ( int i = 0; i < attributes.count(); ++i )
    {
      const QDomAttr attribute = attributes.item( i ).toAttr();
      if ( attribute.name().toLower() == QLatin1String( "name" ) && attribute.value() == name )
        return true;
    }
    return false;
  };

  QDomNode node = list.firstChild();
  while ( !node.isNull() )
  {
    // The sibling is taken before the removal, which detaches the node; every matching "fb" is
    // removed, duplicates included.
    const QDomNode next = node.nextSibling();
    if ( node.isElement() && lowerTag( node ) == QLatin1String( "fb" ) && namesDepartment( node.toElement() ) )
      list.removeChild( node );
    node = next;
  }
  // Written again even when nothing matched.
  return true;
}

bool ConfigWriter::addKvims( QDomElement &section, const QVariant &data )
{
  // Anything but a Kvims record, including an empty variant, is refused without a message and
  // without writing.
  if ( data.isNull() || data.userType() != qMetaTypeId<Kvims>() )
    return false;
  const Kvims server = data.value<Kvims>();

  QDomElement element = section.ownerDocument().createElement( QStringLiteral( "kvims" ) );
  element.setAttribute( QStringLiteral( "alias" ), server.alias );
  element.setAttribute( QStringLiteral( "name" ), server.name );
  element.setAttribute( QStringLiteral( "user" ), server.user );
  element.setAttribute( QStringLiteral( "pwd" ), server.pwd );
  // The new server is always stored with getFBs true and getServer false, and it goes at the end
  // of the user's section.
  element.setAttribute( QStringLiteral( "getFBs" ), QStringLiteral( "true" ) );
  element.setAttribute( QStringLiteral( "getServer" ), QStringLiteral( "false" ) );
  section.appendChild( element );
  return true;
}
