#ifndef THEMA_H
#define THEMA_H

#include <QDomDocument>
#include <QMetaType>
#include <QSharedPointer>
#include <QString>
#include <QVector>

//! A theme as the tree, the loader and the saver pass it around.
class Thema
{
  public:
    //! The record's filePath names the theme definition to write.
    bool hasFile = true;
    QString name;
    //! Full path of the theme XML ("th_....xml"); the theme SLD has ".sld" instead.
    QString filePath;
    //! The folder levels between the department and the entry, top first.
    QVector<QString> folders;
    QString fachbereich;
    //! For each folder level the folder's index among its siblings, top first.
    QVector<int> positions;
    //! The entry's own index among its siblings.
    int position = 0;
    bool isLayer = false;
    bool isWms = false;
    bool isGroup = false;
    QString groupTitle;

    /**
     * A deep copy of the metadata element of a theme file that a save replaces,
     * as the document element of its own document; shared by all copies of the
     * record, null when there is none.
     */
    QSharedPointer<QDomDocument> metadata;
};

Q_DECLARE_METATYPE( Thema )

#endif // THEMA_H
