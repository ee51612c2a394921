#ifndef SHAPESOURCE_H
#define SHAPESOURCE_H

#include "ThemeSource.h"

//! A shape file: dir and file of the head.
class ShapeSource : public ThemeSource
{
  public:
    ShapeSource() { isShape = true; }
};

#endif // SHAPESOURCE_H
