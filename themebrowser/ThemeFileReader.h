#ifndef THEMEFILEREADER_H
#define THEMEFILEREADER_H

#include "KvplusThema.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QXmlStreamReader>

#include <memory>
#include <optional>

class ThemeLayer;
class ThemeRecords;
class ThemeSource;

/**
 * Reads the definition part of theme XML files for the tree: the theme with
 * its place in the department tree, its layers and their data sources, and
 * each data layer's semantic type from the theme SLD. Styles are not read.
 *
 * Problems are shown as message boxes ("Kartavia"); reading goes on.
 * The records of a theme belong to the theme (KvplusThema::records), also
 * while it is read, so a theme that is dropped takes them with it.
 *
 * The theme SLD of the file being read is scanned lazily: each layer's
 * lookup reads on from where the last one stopped, only until its answer,
 * and remembers the answers passed on the way. So the SLD is read at most
 * once, and not beyond the last layer's answer. A plain SLD is answered
 * whole by a quick pass over its bytes instead (SldSemanticTypeScan): it
 * has no parse error that the lazy scan could meet.
 *
 * A plain theme XML is read without the parts the reading passes over
 * (ThemeXmlReduction). Where that copy fails - only where an element stands
 * in place of a text - the file is read again as it stands, so that the
 * message gives the file's own line and column.
 */
class ThemeFileReader
{
  public:
    ThemeFileReader();
    ~ThemeFileReader();

    /**
     * Reads the theme XML at \a path and appends its themes whose
     * LayerGroup was complete to \a themes.
     * \returns false when the file could not be opened (after the message)
     */
    bool readThemeFile( const QString &path, QList<KvplusThema> &themes );

    /**
     * Reads \a xml as the theme XML at \a path would be read, with \a sld
     * as its theme SLD (none: the file beside it), and appends its themes
     * whose LayerGroup was complete to \a themes. Shows nothing.
     * \returns false after a parse error, whose message text is then in \a parseError
     */
    bool readThemeBytes( const QString &path, const QByteArray &xml, const std::optional<QByteArray> &sld,
                         QList<KvplusThema> &themes, QString &parseError );

    /**
     * Reads one NamedLayer element; the reader stands on its start tag.
     * The layer and its source records go to \a records.
     */
    ThemeLayer *readNamedLayer( QXmlStreamReader &reader, const QString &themeXmlPath, ThemeRecords &records );

    /**
     * Reads one Source element, or the WMS elements that begin with MapUrl;
     * the reader stands on that start tag. The result is of the kind found;
     * a base ThemeSource without kind when there is none; for a WMS layer
     * without MapUrl data it may be null.
     */
    std::unique_ptr<ThemeSource> readLayerSource( QXmlStreamReader &reader );

    //! Reads past a relationship element; the reader stands on its start tag.
    void skipRelationship( QXmlStreamReader &reader );

    //! The SemanticTypeIdentifier of the layer \a layerId in the theme SLD \a sldPath; "" when there is none.
    QString readSldSemanticType( const QString &sldPath, const QString &layerId );

  private:
    /**
     * Reads the themes of the theme XML \a data (of the file \a path) into \a themes.
     * \returns false after a parse error, with its message text in \a parseError
     */
    bool readThemes( const QByteArray &data, const QString &path, QList<KvplusThema> &themes, QString &parseError );
    //! Starts the lazy scan of the theme SLD \a sldPath.
    void openSld( const QString &sldPath );
    //! Scans on until the answer for \a layerId; false at the end or at a parse error.
    bool scanSldFor( const QString &layerId, QString &semanticType );

    //! The theme XML whose SLD path is held, and that path.
    QString mSldOfXmlPath;
    QString mSldPathOfXml;
    //! A theme SLD given as bytes, and the path it stands for.
    std::optional<QByteArray> mGivenSld;
    QString mGivenSldPath;
    //! The theme SLD being scanned.
    QString mSldPath;
    QByteArray mSldData;
    QXmlStreamReader mSld;
    bool mSldAtEnd = true;
    //! Layer id to semantic type, the first one found for the id, for the part scanned so far.
    QHash<QString, QString> mSemanticTypes;
    //! The layer id of the NamedLayer being scanned, once its Name was read.
    QString mSldLayerId;
    bool mSldHasLayerId = false;
    bool mSldAfterNamedLayer = false;
    //! The message for every lookup that the SLD cannot answer: open error, or parse error once met.
    QString mSldError;
    //! False while a file is read a second time, after its SLD messages were shown.
    bool mShowSldMessages = true;
};

#endif // THEMEFILEREADER_H
