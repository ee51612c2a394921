#ifndef KVIMSDEPARTMENTSREADER_H
#define KVIMSDEPARTMENTSREADER_H

#include "KvimsThema.h"

#include <QByteArray>
#include <QHash>
#include <QIcon>
#include <QString>

#include <optional>

class KvimsLayer;
class QTreeWidgetItem;
class QXmlStreamReader;

/**
 * Reads the reply of a KVIMS server to the departments request
 * ("getfachbereiche") into tree items below the server's item:
 *
 *   fbs (CAPURL) > fb (Title) > menu (Title) > [submenu (Title) >]
 *   themen (Title, Position) > thema (Type) > name, title, visible, mapurl,
 *   format, bbox (SRS)
 *
 * A department, menu or submenu becomes a folder item, a themen a theme item
 * carrying a KvimsThema with one KvimsLayer (and WmsSource) per thema.
 * Element names are compared in lower case, attribute names exactly, other
 * elements are skipped. Every element belongs to the one open around it:
 * when a department, menu, submenu, theme or layer ends it is no longer
 * current, so nothing is attached to an element that has already ended. A
 * themen outside every menu is not shown; a themen inside a themen is skipped.
 *
 * The body is decoded as its XML declaration or byte-order mark says, and as
 * Latin-1 when it declares nothing. The reader needs no network: it works on
 * the bytes of a reply.
 */
class KvimsDepartmentsReader
{
  public:
    //! \a icons: the dock's icon table (folder, theme without and with layers).
    explicit KvimsDepartmentsReader( const QHash<int, QIcon> &icons );

    /**
     * Reads \a body and adds its departments to \a serverItem (false without one).
     * After an XML error the items read before it stay; a theme that the
     * error left open is removed with its records.
     * \returns false on an XML error (errorString() tells which)
     */
    bool read( const QByteArray &body, QTreeWidgetItem *serverItem );

    //! The XML error of the last read with its line and column; empty after success.
    QString errorString() const { return mErrorString; }

    /**
     * Splits a Position attribute ("3\1" or "3\1\") into the folder positions
     * and the own position; parts that are not numbers count 0.
     */
    static void splitPosition( const QString &position, QVector<int> &positions, int &ownPosition );

  private:
    void readStartElement( QXmlStreamReader &reader, const QString &name );
    void readEndElement( const QString &name );
    void readLayerElement( QXmlStreamReader &reader, const QString &name );
    void beginTheme( QXmlStreamReader &reader );
    void endTheme();
    void dropOpenTheme();
    QTreeWidgetItem *newItem( QTreeWidgetItem *parent, const QString &text, int iconKey ) const;

    const QHash<int, QIcon> &mIcons;
    QString mErrorString;

    // What is open while a reply is read.
    QTreeWidgetItem *mServerItem = nullptr;
    QTreeWidgetItem *mDepartment = nullptr;
    QTreeWidgetItem *mMenu = nullptr;
    QTreeWidgetItem *mSubmenu = nullptr;
    std::optional<KvimsThema> mTheme;
    //! The item of the open theme; null when the theme is not shown.
    QTreeWidgetItem *mThemeItem = nullptr;
    KvimsLayer *mLayer = nullptr;
    //! Replaces "/cgi-bin/mapserv.exe" in the layers' addresses when not empty.
    QString mCapUrl;
};

#endif // KVIMSDEPARTMENTSREADER_H
