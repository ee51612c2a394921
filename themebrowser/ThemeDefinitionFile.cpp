/*
 * Rewrites and deletes theme definition files through a FileTransaction. Every rename and position
 * change goes through rewriteRoots(): each theme XML is parsed into a DOM after a nesting check, a
 * callback changes its root attributes, and the serialised bytes are collected; the replacements
 * reach the transaction only after every file has been read. Deletions pair each theme XML with
 * its SLD in the same transaction. readMetadataNode() copies the metadata element into a document
 * of its own, together with the namespace declarations it relies on.
 */
#include "ThemeDefinitionFile.h"

#include "FileTransaction.h"
#include "KvplusThema.h"
#include "ModuleState.h"
#include "Platform.h"
#include "ThemeFormat.h"
#include "UserMessage.h"
#include "XmlNestingCheck.h"

#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTextStream>

#include <functional>
#include <memory>

namespace
{
  const QString sLineBreak = QStringLiteral( "\r\n" );

  bool isMetadataElement( const QDomElement &element )
  {
    const QString name = element.tagName().toLower();
    return name == ThemeFormat::Tag::MdMetadata || name == ThemeFormat::Tag::GmdMdMetadata;
  }

  const QString sXmlnsPrefix = QStringLiteral( "xmlns:" );

  //! The attribute that declares \a prefix ("" for the default namespace).
  QString declarationName( const QString &prefix )
  {
    return prefix.isEmpty() ? QStringLiteral( "xmlns" ) : sXmlnsPrefix + prefix;
  }

  //! The prefix of a qualified name; "" for none.
  QString prefixOf( const QString &qualifiedName )
  {
    // A colon at index 0 gives no prefix, so ":x" counts as unprefixed.
    const int colon = qualifiedName.indexOf( QLatin1Char( ':' ) );
    return colon > 0 ? qualifiedName.left( colon ) : QString();
  }

  /**
   * Adds to \a used the prefixes ("" for the default namespace) that
   * \a element and the elements below it use without a declaration of their
   * own; \a declared holds those declared above, inside the copied part.
   */
  void collectUndeclaredPrefixes( const QDomElement &element, QSet<QString> declared, QSet<QString> &used )
  {
    const QDomNamedNodeMap attributes = element.attributes();
    QStringList attributePrefixes;
    for ( int i = 0; i < attributes.count(); ++i )
    {
      const QString name = attributes.item( i ).nodeName();
      // A declaration on this element covers it and everything below it; declared is a copy for
      // each call, so a declaration on one child never counts for its siblings.
      if ( name == declarationName( QString() ) )
        declared << QString();
      else if ( name.startsWith( sXmlnsPrefix ) )
        declared << name.mid( sXmlnsPrefix.size() );
      else if ( !prefixOf( name ).isEmpty() ) // an attribute without prefix has no namespace
        attributePrefixes << prefixOf( name );
    }
    // The xml prefix is bound by XML itself and never needs a declaration.
    const auto use = [&declared, &used]( const QString &prefix )
    {
      if ( prefix != QLatin1String( "xml" ) && !declared.contains( prefix ) )
        used << prefix;
    };
    // An unprefixed element name uses the default namespace, recorded as the empty prefix, whereas
    // unprefixed attributes were skipped above.
    use( prefixOf( element.tagName() ) );
    for ( const QString &prefix : qAsConst( attributePrefixes ) )
      use( prefix );
    for ( QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement() )
      collectUndeclaredPrefixes( child, declared, used );
  }

  /**
   * Declares on \a copy the namespaces that \a original and its children use
   * and that are declared above it in its file, so that the copy means the
   * same in a file of its own.
   */
  void declareOuterNamespaces( const QDomElement &original, QDomElement copy )
  {
    QSet<QString> used;
    // Starts with nothing declared: only declarations inside the copied element are taken as
    // present in the copy.
    collectUndeclaredPrefixes( original, QSet<QString>(), used );
    for ( const QString &prefix : qAsConst( used ) )
    {
      const QString name = declarationName( prefix );
      // Walks up from the parent and stops at the first declaration it finds, the nearest one and
      // so the one in force; a prefix declared nowhere above stays undeclared.
      for ( QDomNode above = original.parentNode(); above.isElement(); above = above.parentNode() )
      {
        const QDomElement element = above.toElement();
        if ( element.hasAttribute( name ) )
        {
          copy.setAttribute( name, element.attribute( name ) );
          break;
        }
      }
    }
  }

  QString fileFailure( const QString &storedPath, const QString &sentence )
  {
    // For example, path "x.xml" and a sentence give "Datei: x.xml", CR LF, then the sentence: a
    // message of two lines.
    return QStringLiteral( "Datei: " ) + storedPath + sLineBreak + sentence;
  }

  /**
   * Reads the theme XML at \a localPath into \a doc; false with the reason in
   * \a error when it cannot be read or is not a theme definition. The
   * declared encoding is honoured.
   */
  bool readThemeDocument( const QString &localPath, QDomDocument &doc, QString &error )
  {
    QFile file( localPath );
    if ( !file.open( QIODevice::ReadOnly ) )
    {
      error = file.errorString();
      return false;
    }
    const QByteArray content = file.readAll();
    // A read error after a successful open is caught here instead of being parsed as a truncated
    // document.
    if ( file.error() != QFileDevice::NoError )
    {
      error = file.errorString();
      return false;
    }
    QString parseError;
    int line = 0;
    int column = 0;
    // The document tree recurses once per level when it is built, written and freed.
    XmlNestingCheck check( ThemeFormat::MaxNesting );
    // A document nested deeper than ThemeFormat::MaxNesting is rejected before the DOM is built;
    // the nesting error takes the place of a parse error, and the short-circuit below then keeps
    // setContent() from running.
    if ( !check.check( content ) )
    {
      parseError = check.errorString();
      line = static_cast<int>( check.lineNumber() );
      column = static_cast<int>( check.columnNumber() );
    }
    if ( !parseError.isEmpty() || !doc.setContent( content, &parseError, &line, &column ) )
    {
      error = QStringLiteral( "Parse-Fehler: %1 in Datei %2 in Zeile %3, Zeichen %4.\n" )
              .arg( parseError, localPath ).arg( line ).arg( column );
      return false;
    }
    // Both sides are lowered, so any case of the LayerGroup tag is accepted as the root.
    if ( doc.documentElement().tagName().toLower() != QString( ThemeFormat::Tag::LayerGroup ).toLower() )
    {
      error = QStringLiteral( "keine Themendefinition" );
      return false;
    }
    return true;
  }

  //! The document as UTF-8 with one declaration naming it, indented by 4.
  QByteArray documentBytes( const QDomDocument &doc )
  {
    QByteArray bytes;
    QTextStream stream( &bytes, QIODevice::WriteOnly );
    stream.setCodec( "UTF-8" );
    // EncodingFromTextStream makes the declaration name the stream's codec, here UTF-8, so the
    // bytes and their declaration agree.
    doc.save( stream, 4, QDomNode::EncodingFromTextStream );
    stream.flush();
    return bytes;
  }

  //! Sets every root attribute named \a lowerName in any case to what \a change makes of its value.
  void changeRootAttribute( QDomElement &root, const QString &lowerName, const std::function<QString( const QString & )> &change )
  {
    const QDomNamedNodeMap attributes = root.attributes();
    for ( int i = 0; i < attributes.count(); ++i )
    {
      // Every attribute whose name matches in any case is changed, so duplicates that differ only
      // in case all get the new value.
      QDomAttr attribute = attributes.item( i ).toAttr();
      if ( attribute.name().toLower() == lowerName )
        attribute.setValue( change( attribute.value() ) );
    }
  }

  QString lower( QLatin1String name )
  {
    // Callers pass names lowered here because changeRootAttribute() compares them against lowered
    // attribute names.
    return QString( name ).toLower();
  }

  using RootChange = std::function<void( QDomElement &root, KvplusThema &theme )>;

  /**
   * Adds the rewritten theme XML of each of \a themes to \a transaction, or
   * commits them itself without one. Every file is read and changed before
   * any is written.
   */
  bool rewriteRoots( const QList<KvplusThema *> &themes, const QString &sentence, const RootChange &change,
                     FileTransaction *transaction )
  {
    struct Rewrite
    {
      QString localPath;
      QString storedPath;
      QByteArray content;
    };
    // First pass: nothing is written yet, so a file that cannot be read stops the operation with a
    // message before any replacement reaches the transaction.
    QList<Rewrite> rewrites;
    const StoredPath resolver = Platform::storedPathResolver();
    for ( KvplusThema *theme : themes )
    {
      // Themes without a path, and further down files that do not exist, are passed over and do
      // not count as failures.
      if ( !theme || theme->filePath.isEmpty() )
        continue;
      const QString localPath = resolver.toLocal( theme->filePath );
      if ( !QFileInfo::exists( localPath ) )
        continue;
      QDomDocument doc;
      QString error;
      if ( !readThemeDocument( localPath, doc, error ) )
      {
        qDebug() << "Themendatei nicht lesbar:" << localPath << error;
        UserMessage::critical( nullptr, messageTitle(), fileFailure( theme->filePath, sentence ) + sLineBreak + error );
        return false;
      }
      QDomElement root = doc.documentElement();
      // The callback changes only the DOM; writePositions() reads its text from the record here.
      change( root, *theme );
      rewrites.append( { localPath, theme->filePath, documentBytes( doc ) } );
    }

    // With a caller's transaction, the replacements are only staged and true is returned;
    // otherwise the local transaction commits them and its result is returned.
    FileTransaction ownTransaction;
    FileTransaction &target = transaction ? *transaction : ownTransaction;
    for ( const Rewrite &rewrite : qAsConst( rewrites ) )
      target.replace( rewrite.localPath, rewrite.content, { messageTitle(), fileFailure( rewrite.storedPath, sentence ) } );
    return transaction ? true : ownTransaction.commit();
  }

  QString replacedTreePathPart( const QString &treePath, const QString &newName, int level )
  {
    // Example: "A\B\C" with level 2 and "X" gives "A\X\C", and level -1 gives "A\B\X"; a path of
    // one part, or a level out of range, comes back unchanged.
    QStringList parts = treePath.split( QLatin1Char( '\\' ) );
    if ( parts.size() < 2 )
      return treePath;
    if ( level == -1 )
      parts.last() = newName;
    else if ( level >= 1 && level <= parts.size() )
      parts[level - 1] = newName;
    return parts.join( QLatin1Char( '\\' ) );
  }

  QString positionText( const KvplusThema &theme )
  {
    // Outer levels come first and the own position last: positions 2 and 0 with position 3 give
    // "2\0\3".
    QString text;
    for ( int position : theme.positions )
      text += QString::number( position ) + QLatin1Char( '\\' );
    return text + QString::number( theme.position );
  }

  QString removeThemes( const QList<KvplusThema *> &themes, FileTransaction *transaction,
                        const std::function<FileTransaction::Failure( const QString & )> &failureOf )
  {
    FileTransaction ownTransaction;
    FileTransaction &target = transaction ? *transaction : ownTransaction;
    const StoredPath resolver = Platform::storedPathResolver();
    QString lastPath;
    for ( const KvplusThema *theme : themes )
    {
      if ( !theme )
        continue;
      // Set before the empty check, so the result is the stored path of the last non-null theme
      // even when that path is empty.
      lastPath = theme->filePath;
      if ( theme->filePath.isEmpty() )
        continue;
      const QString xmlPath = resolver.toLocal( theme->filePath );
      // The local path is the one deleted, while the stored path appears in the failure text; the
      // SLD path is derived from each form in the same way.
      target.remove( xmlPath, failureOf( theme->filePath ) );
      target.remove( ThemeFormat::sldPathFor( xmlPath ), failureOf( ThemeFormat::sldPathFor( theme->filePath ) ) );
    }
    if ( !transaction )
      ownTransaction.commit();
    return lastPath;
  }
}

bool ThemeDefinitionFile::renameDepartment( const QList<KvplusThema *> &themes, const QString &newName,
                                            FileTransaction *transaction )
{
  // The Fachbereich attribute takes the new name and the first part of TreePath is replaced; a
  // TreePath without a backslash is replaced whole.
  const bool staged = rewriteRoots( themes, QStringLiteral( "Fehler beim Ändern des Fachbereichnamens" ),
                                    [&newName]( QDomElement & root, KvplusThema & )
  {
    changeRootAttribute( root, lower( ThemeFormat::Attr::Fachbereich ), [&newName]( const QString & ) { return newName; } );
    changeRootAttribute( root, lower( ThemeFormat::Attr::TreePath ), [&newName]( const QString & treePath )
    {
      QStringList parts = treePath.split( QLatin1Char( '\\' ) );
      parts.first() = newName;
      return parts.join( QLatin1Char( '\\' ) );
    } );
  }, transaction );
  // The records change only once the files are staged or committed; with a caller's transaction,
  // that happens before its commit.
  if ( staged )
  {
    for ( KvplusThema *theme : themes )
    {
      if ( theme )
        theme->fachbereich = newName;
    }
  }
  return staged;
}

bool ThemeDefinitionFile::renameEntry( KvplusThema *theme, const QString &newName, int level,
                                       FileTransaction *transaction )
{
  if ( !theme )
    return false;
  return rewriteRoots( { theme }, QStringLiteral( "Fehler beim Ändern des Eintrags" ),
                       [&newName, level]( QDomElement & root, KvplusThema & )
  {
    // Only the entry itself also gets its Name attribute; a folder level changes TreePath alone.
    if ( level == -1 )
      changeRootAttribute( root, lower( ThemeFormat::Attr::Name ), [&newName]( const QString & ) { return newName; } );
    changeRootAttribute( root, lower( ThemeFormat::Attr::TreePath ), [&newName, level]( const QString & treePath )
    {
      return replacedTreePathPart( treePath, newName, level );
    } );
  }, transaction );
}

bool ThemeDefinitionFile::writePositions( const QList<KvplusThema *> &themes, FileTransaction *transaction )
{
  // The Position attribute is rebuilt wholly from the record, with all levels, rather than
  // patched.
  return rewriteRoots( themes, QStringLiteral( "Fehler beim Ändern der Positionen" ),
                       []( QDomElement & root, KvplusThema & theme )
  {
    const QString position = positionText( theme );
    changeRootAttribute( root, lower( ThemeFormat::Attr::Position ), [&position]( const QString & ) { return position; } );
  }, transaction );
}

QString ThemeDefinitionFile::remove( const QList<KvplusThema *> &themes, FileTransaction *transaction )
{
  // Here the failure title names the deletion and the text names the file; deleteThemeFiles() uses
  // the module's title and puts the sentence inside the text.
  return removeThemes( themes, transaction, []( const QString & path ) -> FileTransaction::Failure
  {
    return { QStringLiteral( "Fehler beim Löschen der Themendefinition" ), QStringLiteral( "Datei: " ) + path };
  } );
}

void ThemeDefinitionFile::deleteThemeFiles( const QList<KvplusThema *> &themes, FileTransaction *transaction )
{
  removeThemes( themes, transaction, []( const QString & path ) -> FileTransaction::Failure
  {
    return { messageTitle(), fileFailure( path, QStringLiteral( "Fehler beim Löschen der Themendefinition" ) ) };
  } );
}

QSharedPointer<QDomDocument> ThemeDefinitionFile::readMetadataNode( const QString &themeXmlPath )
{
  QFile file( Platform::localPath( themeXmlPath ) );
  // A file that cannot be opened gives null, as does a nesting or parse error below.
  if ( !file.open( QIODevice::ReadOnly ) )
    return nullptr;
  const QByteArray content = file.readAll();
  // The document tree recurses once per level when it is built, copied and freed.
  XmlNestingCheck check( ThemeFormat::MaxNesting );
  QDomDocument document;
  if ( !check.check( content ) || !document.setContent( content ) )
  {
    qDebug() << "Fehler in Zeile 3685";
    return nullptr;
  }
  // Only direct children of the root are searched, and the first metadata element wins.
  for ( QDomElement child = document.documentElement().firstChildElement(); !child.isNull();
        child = child.nextSiblingElement() )
  {
    if ( !isMetadataElement( child ) )
      continue;
    QSharedPointer<QDomDocument> metadata( new QDomDocument );
    // importNode() with deep set to true copies the element and everything below it into the new
    // document, leaving the source document as it was.
    metadata->appendChild( metadata->importNode( child, true ) );
    declareOuterNamespaces( child, metadata->documentElement() );
    return metadata;
  }
  return nullptr;
}
