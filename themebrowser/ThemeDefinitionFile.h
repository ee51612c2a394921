#ifndef THEMEDEFINITIONFILE_H
#define THEMEDEFINITIONFILE_H

#include <QList>
#include <QSharedPointer>
#include <QString>

class KvplusThema;
class QDomDocument;

/**
 * Changes existing theme definitions in place: names, tree paths and
 * positions in the theme XML's root, deleting a theme XML with its SLD, and
 * carrying the metadata of a file that is about to be replaced.
 */
namespace ThemeDefinitionFile
{
  //! Gives the themes \a themes the department \a newName (records and files).
  void renameDepartment( const QList<KvplusThema *> &themes, const QString &newName );

  /**
   * Gives \a theme the new name \a newName at \a level of its tree path:
   * -1 for the entry itself (also its Name), n >= 1 for the n-th part of the
   * tree path (the department is part 1). A null \a theme does nothing.
   */
  void renameEntry( KvplusThema *theme, const QString &newName, int level );

  //! Writes the Position of each of \a themes from its record.
  void writePositions( const QList<KvplusThema *> &themes );

  //! Deletes the theme XML and SLD of each of \a themes; the XML path of the last one ("" for none).
  QString remove( const QList<KvplusThema *> &themes );

  /**
   * The metadata element ("md_metadata" or "gmd:md_metadata", any case) of
   * the theme XML at \a themeXmlPath as the document element of a document
   * of its own; null when the file has none or cannot be read.
   */
  QSharedPointer<QDomDocument> readMetadataNode( const QString &themeXmlPath );
}

#endif // THEMEDEFINITIONFILE_H
