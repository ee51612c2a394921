#ifndef IMAGESOURCE_H
#define IMAGESOURCE_H

#include "ThemeSource.h"

//! A raster image.
class ImageSource : public ThemeSource
{
  public:
    ImageSource() { isImage = true; }

    //! The colour shown transparent (element TransparentColor).
    QString transparentColor;
    //! Element ColorDepth.
    int colorDepth = 0;
};

#endif // IMAGESOURCE_H
