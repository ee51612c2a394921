/*
 * Keeps the layer and source records alive in vectors of unique pointers; each add takes ownership
 * and returns a raw pointer that stays valid as long as the ThemeRecords does.
 */
#include "ThemeRecords.h"

#include "ThemeLayer.h"
#include "ThemeSource.h"

ThemeRecords::ThemeRecords() = default;

ThemeRecords::~ThemeRecords() = default;

ThemeLayer *ThemeRecords::add( std::unique_ptr<ThemeLayer> layer )
{
  mLayers.push_back( std::move( layer ) );
  return mLayers.back().get();
}

ThemeSource *ThemeRecords::add( std::unique_ptr<ThemeSource> source )
{
  mSources.push_back( std::move( source ) );
  return mSources.back().get();
}
