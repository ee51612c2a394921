#ifndef THEMERECORDS_H
#define THEMERECORDS_H

#include <memory>
#include <vector>

class ThemeLayer;
class ThemeSource;

/**
 * Owns the layer and source records read for one theme. The theme's copies
 * share it (KvplusThema::records), so the records live exactly as long as any
 * copy of the theme, and a theme dropped while it is read takes its records
 * with it.
 */
class ThemeRecords
{
  public:
    ThemeRecords();
    ~ThemeRecords();

    ThemeRecords( const ThemeRecords & ) = delete;
    ThemeRecords &operator=( const ThemeRecords & ) = delete;

    //! Takes \a layer; returns it for the theme's layer list.
    ThemeLayer *add( std::unique_ptr<ThemeLayer> layer );

    //! Takes \a source; returns it for a layer's source.
    ThemeSource *add( std::unique_ptr<ThemeSource> source );

    int layerCount() const { return static_cast<int>( mLayers.size() ); }
    int sourceCount() const { return static_cast<int>( mSources.size() ); }

  private:
    std::vector<std::unique_ptr<ThemeLayer>> mLayers;
    std::vector<std::unique_ptr<ThemeSource>> mSources;
};

#endif // THEMERECORDS_H
