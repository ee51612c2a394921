#ifndef THEMERECORDS_H
#define THEMERECORDS_H

#include "KvplusThema.h"
#include "ThemeFormat.h"
#include "ThemeLayer.h"
#include "ThemeSource.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <vector>

/**
 * Owns the layer and source records of a test theme (the records themselves
 * are never deleted by the system) and hands out the theme record.
 */
class ThemeRecords
{
  public:
    //! The theme gets a theme XML and a theme SLD without named layers.
    ThemeRecords()
    {
      mTheme.filePath = mDir.filePath( QStringLiteral( "th_1012024101010.xml" ) );
      setThemeFiles( "<LayerGroup Name=\"Test\"/>\n", "<StyledLayerDescriptor version=\"1.0.0\"/>\n" );
    }

    //! Replaces the content of the theme XML and the theme SLD.
    void setThemeFiles( const QByteArray &xml, const QByteArray &sld )
    {
      const QString sldPath = ThemeFormat::sldPathFor( mTheme.filePath );
      for ( const auto &file : { std::make_pair( mTheme.filePath, xml ), std::make_pair( sldPath, sld ) } )
      {
        QFile out( file.first );
        if ( out.open( QIODevice::WriteOnly | QIODevice::Truncate ) )
          out.write( file.second );
      }
    }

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
    QTemporaryDir mDir;
    std::vector<std::unique_ptr<ThemeSource>> mSources;
    std::vector<std::unique_ptr<ThemeLayer>> mLayers;
    KvplusThema mTheme;
};

#endif // THEMERECORDS_H
