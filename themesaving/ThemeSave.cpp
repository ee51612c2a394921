/*
 * Entry points for saving: collectThemeLayers runs a ThemeLayerCollector on gSaveInterface, and
 * the other three forward to ProviderSourceParser.
 */
#include "ThemeSave.h"

#include "ProviderSourceParser.h"
#include "SaveState.h"
#include "ThemeLayerCollector.h"

bool ThemeSave::collectThemeLayers( KvplusThema &theme )
{
  // A new collector is made for each call; it holds nothing but the interface pointer.
  return ThemeLayerCollector( gSaveInterface ).collectThemeLayers( theme );
}

ThemeSource *ThemeSave::parseVectorSource( QgsVectorDataProvider *provider )
{
  return ProviderSourceParser::parseVectorSource( provider );
}

ThemeSource *ThemeSave::parseRasterSource( QgsRasterDataProvider *provider )
{
  return ProviderSourceParser::parseRasterSource( provider );
}

QStringList ThemeSave::splitOutsideQuotes( const QString &text, QChar quote )
{
  return ProviderSourceParser::splitOutsideQuotes( text, quote );
}
