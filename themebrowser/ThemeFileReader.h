#ifndef THEMEFILEREADER_H
#define THEMEFILEREADER_H

#include "KvplusThema.h"

#include <QHash>
#include <QList>
#include <QString>

class QXmlStreamReader;
class ThemeLayer;
class ThemeSource;

/**
 * Reads the definition part of theme XML files for the tree: the theme with
 * its place in the department tree, its layers and their data sources, and
 * each data layer's semantic type from the theme SLD. Styles are not read.
 *
 * Problems are shown as message boxes ("Kartavia"); reading goes on.
 * One reader may read many files; it keeps the semantic types of the last
 * theme SLD it read, so a theme's SLD is parsed once.
 */
class ThemeFileReader
{
  public:
    /**
     * Reads the theme XML at \a path and appends its themes whose
     * LayerGroup was complete to \a themes.
     * \returns false when the file could not be opened (after the message)
     */
    bool readThemeFile( const QString &path, QList<KvplusThema> &themes );

    //! Reads one NamedLayer element; the reader stands on its start tag.
    ThemeLayer *readNamedLayer( QXmlStreamReader &reader, const QString &themeXmlPath );

    /**
     * Reads one Source element, or the WMS elements that begin with MapUrl;
     * the reader stands on that start tag. The result is of the kind found;
     * a base ThemeSource without kind when there is none; for a WMS layer
     * without MapUrl data it may be null.
     */
    ThemeSource *readLayerSource( QXmlStreamReader &reader );

    //! Reads past a relationship element; the reader stands on its start tag.
    void skipRelationship( QXmlStreamReader &reader );

    //! The SemanticTypeIdentifier of the layer \a layerId in the theme SLD \a sldPath; "" when there is none.
    QString readSldSemanticType( const QString &sldPath, const QString &layerId );

  private:
    void loadSld( const QString &sldPath );

    //! The theme SLD whose semantic types are held.
    QString mSldPath;
    //! Layer id to semantic type, the first one found for the id.
    QHash<QString, QString> mSemanticTypes;
    //! The message for every lookup that the SLD cannot answer: open or parse error.
    QString mSldError;
};

#endif // THEMEFILEREADER_H
