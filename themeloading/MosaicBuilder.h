#ifndef MOSAICBUILDER_H
#define MOSAICBUILDER_H

#include <QString>
#include <QStringList>

class ImageCatalogSource;

/**
 * The mosaic (".vrt") of an image catalogue, built by "gdalbuildvrt" from
 * the images that the catalogue's ".dbf" index lists in its field "IMAGE".
 */
class MosaicBuilder
{
  public:
    //! How long the program may take to start and to finish.
    static const int TIMEOUT_MS = 30000;

    /**
     * \param timeoutMs how long the program may take to start, and then to
     * finish, before it is given up (and killed)
     */
    explicit MosaicBuilder( const ImageCatalogSource &source, int timeoutMs = TIMEOUT_MS );

    //! The local path of the catalogue's index table.
    QString indexPath() const { return mIndexPath; }

    //! The mosaic beside the index: its name with ".vrt" for ".dbf".
    QString mosaicPath() const { return mMosaicPath; }

    //! The mosaic is missing or older than the index.
    bool needsBuild() const;

    /**
     * Reads the index: the images for the mosaic, and the entries that are
     * mosaics themselves (".vrt"), which are shown as layers of their own.
     * A drive letter at the start of an entry is replaced by the UNC path
     * of its share (kept in sDriveUncCache); other entries stay as written.
     */
    void readIndex();

    QStringList images() const { return mImages; }
    QStringList nestedMosaics() const { return mNestedMosaics; }

    /**
     * Runs "gdalbuildvrt" on the images into a temporary file beside the
     * index and puts it in place only when the program succeeds. Returns
     * false with errorMessage() set otherwise; the old mosaic then stays.
     */
    bool build();

    QString errorMessage() const { return mError; }

    //! The image path of one index entry, before local path resolution.
    static QString entryPath( const QString &entry );

  private:
    QString mIndexPath;
    QString mMosaicPath;
    QStringList mImages;
    QStringList mNestedMosaics;
    QString mError;
    int mTimeoutMs = TIMEOUT_MS;
};

#endif // MOSAICBUILDER_H
