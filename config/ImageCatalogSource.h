#ifndef IMAGECATALOGSOURCE_H
#define IMAGECATALOGSOURCE_H

#include "ImageSource.h"

//! An image catalogue: file is the catalogue's index table.
class ImageCatalogSource : public ImageSource
{
  public:
    ImageCatalogSource() { isImageCatalog = true; }

    QString catalogField;
};

#endif // IMAGECATALOGSOURCE_H
