#ifndef SAVINGTESTSUPPORT_H
#define SAVINGTESTSUPPORT_H

#include "CredentialPrompt.h"
#include "DebugLogCapture.h"

#include <QByteArray>
#include <QDomDocument>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPointF>
#include <QQueue>
#include <QString>
#include <QStringList>


class KvplusThema;
class MessageRecorder;
class QgsLayerTreeView;
class QgsLayerTreeNode;
class QgsMapLayer;
class QTreeWidgetItem;

namespace SaveTest
{
  /**
   * Writes \a geoJson (a FeatureCollection in EPSG:25832) as the shape file
   * \a shpPath with a ".cpg" naming \a encoding; false (with a warning) on failure.
   */
  bool writeShapefile( const QString &shpPath, const QByteArray &geoJson, const QString &encoding = QStringLiteral( "UTF-8" ) );

  //! Writes \a geoJson as the feature class \a layerName of the File Geodatabase \a gdbPath.
  bool writeFileGdb( const QString &gdbPath, const QString &layerName, const QByteArray &geoJson );

  /**
   * A GeoTIFF of 20 x 10 cells of \a dataType (GDAL name) over
   * 480000,5600000 - 480200,5600100 in EPSG:25832; with \a noData unless it is empty.
   */
  bool writeGeoTiff( const QString &path, const QString &dataType, const QString &noData );

  //! A FeatureCollection of points (x, y and a "name") in EPSG:25832.
  QByteArray pointCollection( const QList<QPair<QPointF, QString>> &points );

  //! Selects exactly \a nodes in \a view (in this order).
  void selectNodes( QgsLayerTreeView *view, const QList<QgsLayerTreeNode *> &nodes );

  //! The ids of the nodes selected in \a view, in the view's order.
  QStringList selectedNodeNames( QgsLayerTreeView *view );

  //! The child of \a parent (may be null) whose text is \a text; null when there is none.
  QTreeWidgetItem *childNamed( QTreeWidgetItem *parent, const QString &text );

  //! A new entry "neuer Untereintrag" below \a parent that holds an empty theme without file, as the dock makes it.
  QTreeWidgetItem *newEntry( QTreeWidgetItem *parent );

  //! The only theme of the theme XML \a path as the dock's tree reader reads it.
  KvplusThema readTheme( const QString &path );

  //! Deletes the layer and source records of \a theme.
  void deleteRecords( KvplusThema &theme );

  /**
   * Every field in which \a actual differs from \a expected: the theme, each
   * layer with its fields, and each source with the fields of its kind
   * (empty when none). Connection texts and passwords are named, not shown.
   */
  QStringList recordDifferences( const KvplusThema &expected, const KvplusThema &actual );

  /**
   * The difference between \a expected and \a actual ("" when none):
   * element names, attributes by name (an expected value "*" matches any)
   * and content in order; whitespace-only text is ignored.
   */
  QString domDifference( const QDomNode &expected, const QDomNode &actual, const QString &where = QString() );

  /**
   * Drops what the style writers add to a written theme: every child of an
   * ArcGIS element but Definition and Display, and every SLD Rule. The
   * expected documents of the writer tests describe the rest.
   */
  void dropStyleParts( QDomDocument &themeOrSld );

  //! The document in \a path; null (with a warning) when it does not parse.
  QDomDocument readDocument( const QString &path );

  //! Writes \a bytes to \a path (directories are made).
  bool writeFileBytes( const QString &path, const QByteArray &bytes );

  //! The bytes of \a path; null when it cannot be read.
  QByteArray fileBytes( const QString &path );

  //! File names and contents of the files directly in \a directory.
  QMap<QString, QByteArray> directorySnapshot( const QString &directory );
}

/**
 * Answers the credential dialog while it lives: from a queue (default:
 * cancelled), counting the questions. Given a MessageRecorder, it also notes
 * how many message boxes had been shown before each dialog.
 */
class CredentialAnswers : public CredentialPrompt::Handler
{
  public:
    explicit CredentialAnswers( const MessageRecorder *messages = nullptr );
    ~CredentialAnswers() override;

    CredentialAnswers( const CredentialAnswers & ) = delete;
    CredentialAnswers &operator=( const CredentialAnswers & ) = delete;

    void enqueueAccepted( const QString &user, const QString &password );
    void enqueueCancelled();
    int count() const { return mCount; }
    //! Per dialog, in order: the number of boxes the recorder held when it was shown.
    QList<int> boxesBefore() const { return mBoxesBefore; }

    CredentialPrompt::Answer ask() override;

  private:
    CredentialPrompt::Handler *mPrevious = nullptr;
    const MessageRecorder *mMessages = nullptr;
    QQueue<CredentialPrompt::Answer> mAnswers;
    QList<int> mBoxesBefore;
    int mCount = 0;
};

#endif // SAVINGTESTSUPPORT_H
