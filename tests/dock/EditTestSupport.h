#ifndef EDITTESTSUPPORT_H
#define EDITTESTSUPPORT_H

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "TestWorkspace.h"

#include <memory>

#include <sys/resource.h>
#include <csignal>

class QTreeWidgetItem;

/**
 * What the editing tests share: a fingerprint of a whole directory tree, and
 * the two ways in which writing really fails for a test that may run as root.
 */
namespace EditTestSupport
{
  /**
   * Names, contents, link targets and permissions of everything at and below
   * \a root, hidden entries included; equal fingerprints mean nothing changed.
   */
  QByteArray treeHash( const QString &root );

  //! Lets every user read and traverse \a root and below, and no one (but root) write there.
  void makeReadableByAll( const QString &root );

  //! Gives the owner the right to write at and below \a root again.
  void makeWritableByOwner( const QString &root );

  //! Lets every user write the directory \a path and the files in it.
  void makeWritableByAll( const QString &path );

  //! "Umwelt[Wasser[Pegel,Brunnen],Luft]": children in brackets, leaves bare.
  QString outline( const QTreeWidgetItem *item );

  //! The child of \a root reached through the texts \a path; null when there is none.
  QTreeWidgetItem *itemAt( QTreeWidgetItem *root, const QStringList &path );

  //! The root attributes Name, Fachbereich, TreePath and Position of a theme XML: "Name|Fachbereich|TreePath|Position".
  QString rootAttributes( const QString &themeXmlPath );

  //! Sets the root attributes of a theme XML from \a attributes, written as rootAttributes() gives them.
  bool setRootAttributes( const QString &themeXmlPath, const QString &attributes );

  /**
   * Runs as the user "nobody" while it lives (real and effective id; the
   * saved id stays root, so the destructor can return). Without root it
   * does nothing: the permissions then apply to the user running the test.
   */
  class AsNobody
  {
    public:
      AsNobody();
      ~AsNobody();
      AsNobody( const AsNobody & ) = delete;
      AsNobody &operator=( const AsNobody & ) = delete;

    private:
      bool mSwitched = false;
  };

  /**
   * Limits the size of files this process writes to \a bytes while it lives;
   * SIGXFSZ is ignored, so a write beyond it fails with EFBIG, as on a full disk.
   */
  class FileSizeLimit
  {
    public:
      explicit FileSizeLimit( rlim_t bytes );
      ~FileSizeLimit();
      FileSizeLimit( const FileSizeLimit & ) = delete;
      FileSizeLimit &operator=( const FileSizeLimit & ) = delete;

    private:
      struct rlimit mOld;
      void ( *mOldHandler )( int ) = nullptr;
  };
}

/**
 * A theme catalogue for the editing tests, in a TestWorkspace:
 *
 *   Umwelt    (Themen/umwelt)   Wasser[Pegel th_1, Brunnen th_2], Luft th_3 (with metadata), Leer th_4 (no layers)
 *   Planung   (Themen/planung)  Verkehr[Strassen th_5]; read right only
 *
 * The user is in the groups "pflege" (Umwelt: read and the rights given),
 * "leser" (read on both) and, when asked, "kvadmin".
 */
class EditWorkspace
{
  public:
    EditWorkspace();

    TestWorkspace &workspace() { return *mWorkspace; }
    QString rootPath() const { return mWorkspace->rootPath(); }
    QString themeDir() const;
    //! The theme XML "th_<n>.xml" of the catalogue.
    QString themeXml( int number ) const;
    QString themeSld( int number ) const;

    /**
     * Writes the configuration; \a umweltRights holds "w", "n" (rename) and
     * "d" (delete) for the group "pflege" on Umwelt.
     */
    void writeConfig( const QString &umweltRights, bool admin = true );

    QByteArray configContent() const;

  private:
    std::unique_ptr<TestWorkspace> mWorkspace;
};

#endif // EDITTESTSUPPORT_H
