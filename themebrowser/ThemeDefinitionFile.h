#ifndef THEMEDEFINITIONFILE_H
#define THEMEDEFINITIONFILE_H

#include <QList>
#include <QSharedPointer>
#include <QString>

class FileTransaction;
class KvplusThema;
class QDomDocument;

/**
 * Changes existing theme definitions in place: names, tree paths and
 * positions in the theme XML's root, deleting a theme XML with its SLD, and
 * carrying the metadata of a file that is about to be replaced.
 *
 * Each change of a list of themes is made to all files or to none: a theme
 * XML that cannot be read or is not a well-formed theme definition stops the
 * change before anything is written, and a file that cannot be written puts
 * back the ones already changed. Failures are shown; theme files that do not
 * exist are passed over. Rewritten files are UTF-8, as their declaration says.
 *
 * Given a \a transaction, an operation only adds its changes to it (the
 * caller commits); without one it commits them itself. The result is false
 * when the change was refused or failed.
 */
namespace ThemeDefinitionFile
{
  //! Gives the themes \a themes the department \a newName (records and files).
  bool renameDepartment( const QList<KvplusThema *> &themes, const QString &newName,
                         FileTransaction *transaction = nullptr );

  /**
   * Gives \a theme the new name \a newName at \a level of its tree path:
   * -1 for the entry itself (also its Name), n >= 1 for the n-th part of the
   * tree path (the department is part 1). A null \a theme does nothing.
   */
  bool renameEntry( KvplusThema *theme, const QString &newName, int level,
                    FileTransaction *transaction = nullptr );

  //! Writes the Position of each of \a themes from its record.
  bool writePositions( const QList<KvplusThema *> &themes, FileTransaction *transaction = nullptr );

  /**
   * Deletes the theme XML and SLD of each of \a themes; the XML path of the
   * last one ("" for none). The SLD is looked for in the theme XML's own
   * directory only.
   */
  QString remove( const QList<KvplusThema *> &themes, FileTransaction *transaction = nullptr );

  //! As remove(), with the dock's wording of a failure.
  void deleteThemeFiles( const QList<KvplusThema *> &themes, FileTransaction *transaction = nullptr );

  /**
   * The metadata element ("md_metadata" or "gmd:md_metadata", any case) of
   * the theme XML at \a themeXmlPath as the document element of a document
   * of its own; null when the file has none or cannot be read. The namespace
   * declarations above it in the file that it or its children use are
   * declared on the copy.
   */
  QSharedPointer<QDomDocument> readMetadataNode( const QString &themeXmlPath );
}

#endif // THEMEDEFINITIONFILE_H
