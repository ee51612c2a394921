#ifndef THEMERECORDS_H
#define THEMERECORDS_H

#include "KvplusThema.h"
#include "ThemeLayer.h"
#include "ThemeSource.h"

#include <memory>
#include <vector>

/**
 * Owns the layer and source records of a test theme (the records themselves
 * are never deleted by the system) and hands out the theme record.
 */
class ThemeRecords
{
  public:
    //! Adds a layer record for \a source (taken over) and returns it.
    template <class Source>
    ThemeLayer *add( Source *source, const QString &title, const QString &name = QString() )
    {
      mSources.emplace_back( source );
      mLayers.emplace_back( new ThemeLayer );
      ThemeLayer *layer = mLayers.back().get();
      layer->source = source;
      layer->title = title;
      layer->name = name;
      mTheme.layers << layer;
      return layer;
    }

    KvplusThema &theme() { return mTheme; }

  private:
    std::vector<std::unique_ptr<ThemeSource>> mSources;
    std::vector<std::unique_ptr<ThemeLayer>> mLayers;
    KvplusThema mTheme;
};

#endif // THEMERECORDS_H
