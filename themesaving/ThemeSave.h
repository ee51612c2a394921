#ifndef THEMESAVE_H
#define THEMESAVE_H

#include <QChar>
#include <QString>
#include <QStringList>

class KvplusThema;
class QgsRasterDataProvider;
class QgsVectorDataProvider;
class ThemeSource;

/**
 * Saving the map selection as a theme: what the dock's save command calls
 * before it writes the theme (ThemeXml::serializeTheme() and
 * ThemeXml::replaceThemeFiles()).
 */
namespace ThemeSave
{
  /**
   * Fills \a theme from the selection of the layer tree view of
   * gSaveInterface (ThemeLayerCollector). False when nothing is to be
   * written; the messages have been shown.
   */
  bool collectThemeLayers( KvplusThema &theme );

  //! See ProviderSourceParser::parseVectorSource().
  ThemeSource *parseVectorSource( QgsVectorDataProvider *provider );

  //! See ProviderSourceParser::parseRasterSource().
  ThemeSource *parseRasterSource( QgsRasterDataProvider *provider );

  //! See ProviderSourceParser::splitOutsideQuotes().
  QStringList splitOutsideQuotes( const QString &text, QChar quote );
}

#endif // THEMESAVE_H
