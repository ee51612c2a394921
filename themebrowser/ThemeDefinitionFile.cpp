#include "ThemeDefinitionFile.h"

#include "KvplusThema.h"
#include "Platform.h"
#include "ThemeFormat.h"
#include "XmlNestingCheck.h"

#include <QDebug>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>

namespace
{
  bool isMetadataElement( const QDomElement &element )
  {
    const QString name = element.tagName().toLower();
    return name == ThemeFormat::Tag::MdMetadata || name == ThemeFormat::Tag::GmdMdMetadata;
  }
}

void ThemeDefinitionFile::renameDepartment( const QList<KvplusThema *> &themes, const QString &newName )
{
  // Comes with the editing commands of the tree.
  Q_UNUSED( themes )
  Q_UNUSED( newName )
}

void ThemeDefinitionFile::renameEntry( KvplusThema *theme, const QString &newName, int level )
{
  Q_UNUSED( theme )
  Q_UNUSED( newName )
  Q_UNUSED( level )
}

void ThemeDefinitionFile::writePositions( const QList<KvplusThema *> &themes )
{
  Q_UNUSED( themes )
}

QString ThemeDefinitionFile::remove( const QList<KvplusThema *> &themes )
{
  Q_UNUSED( themes )
  return QString();
}

QSharedPointer<QDomDocument> ThemeDefinitionFile::readMetadataNode( const QString &themeXmlPath )
{
  QFile file( Platform::localPath( themeXmlPath ) );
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
  for ( QDomElement child = document.documentElement().firstChildElement(); !child.isNull();
        child = child.nextSiblingElement() )
  {
    if ( !isMetadataElement( child ) )
      continue;
    QSharedPointer<QDomDocument> metadata( new QDomDocument );
    metadata->appendChild( metadata->importNode( child, true ) );
    return metadata;
  }
  return nullptr;
}
