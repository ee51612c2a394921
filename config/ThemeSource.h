#ifndef THEMESOURCE_H
#define THEMESOURCE_H

#include <QString>

/**
 * The head of every data-source record. Consumers tell the kind by the flags;
 * an image catalogue carries both isImage and isImageCatalog, so test
 * isImageCatalog first.
 */
class ThemeSource
{
  public:
    virtual ~ThemeSource() = default;

    //! Directory of a file-based source.
    QString dir;
    //! File name inside dir.
    QString file;
    //! Definition query, applied to the layer as its subset string.
    QString definition = QStringLiteral( "" );

    bool isShape = false;
    bool isImage = false;
    bool isImageCatalog = false;
    bool isDatabase = false;
    bool isGdb = false;
    bool isWms = false;
};

#endif // THEMESOURCE_H
