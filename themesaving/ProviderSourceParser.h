#ifndef PROVIDERSOURCEPARSER_H
#define PROVIDERSOURCEPARSER_H

#include <QChar>
#include <QString>
#include <QStringList>

class QgsRasterDataProvider;
class QgsVectorDataProvider;
class ThemeSource;

/**
 * Reads a QGIS data provider's source text back into the data-source record
 * of a theme: shape files, geodatabase feature classes, PostGIS and Oracle
 * tables, GDAL images and WMS layers. The loader builds the texts that are
 * taken apart here.
 *
 * A source of no kind that a theme can hold (memory layers, GeoPackages,
 * delimited text, WFS, XYZ and WMTS tiles, service connections) gives a
 * record without kind. Results are never null; the caller owns them.
 * Passwords never reach the debug log.
 */
class ProviderSourceParser
{
  public:
    //! The source of a vector layer's \a provider.
    static ThemeSource *parseVectorSource( QgsVectorDataProvider *provider );

    //! The source of a raster layer's \a provider.
    static ThemeSource *parseRasterSource( QgsRasterDataProvider *provider );

    //! The source of the vector provider \a providerKey with the source text \a source and definition query \a subset.
    static ThemeSource *vectorSource( const QString &providerKey, const QString &source, const QString &subset );

    //! The source of the raster provider \a providerKey with the source text \a source.
    static ThemeSource *rasterSource( const QString &providerKey, const QString &source, const QString &subset );

    /**
     * Splits \a text at blanks outside pairs of \a quote; the quotes stay in
     * the tokens. Two blanks in a row give an empty token, a trailing blank
     * none.
     */
    static QStringList splitOutsideQuotes( const QString &text, QChar quote );

  private:
    static ThemeSource *ogrSource( const QString &source, const QString &subset );
    static ThemeSource *databaseSource( const QString &providerKey, const QString &source );
    static ThemeSource *gdalSource( const QString &source, const QString &subset );
    static ThemeSource *wmsSource( const QString &source );
};

#endif // PROVIDERSOURCEPARSER_H
