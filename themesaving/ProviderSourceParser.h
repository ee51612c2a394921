#ifndef PROVIDERSOURCEPARSER_H
#define PROVIDERSOURCEPARSER_H

#include <QChar>
#include <QString>
#include <QStringList>

class DatabaseSource;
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
 *
 * Reading a source asks nothing; only completing a database source's
 * connection may ask the user (completeConnection()), so that a caller can
 * first learn which sources a theme can hold at all.
 */
class ProviderSourceParser
{
  public:
    //! The source of a vector layer's \a provider, a database source with its connection completed.
    static ThemeSource *parseVectorSource( QgsVectorDataProvider *provider );

    //! The source of a raster layer's \a provider.
    static ThemeSource *parseRasterSource( QgsRasterDataProvider *provider );

    /**
     * The source of the vector provider \a providerKey with the source text
     * \a source and definition query \a subset, a database source with its
     * connection completed. A connection that cannot be completed gives a
     * record without kind.
     */
    static ThemeSource *vectorSource( const QString &providerKey, const QString &source, const QString &subset );

    /**
     * As vectorSource(), but asks nothing: a database source is returned
     * without its connection, which completeConnection() sets.
     */
    static ThemeSource *readVectorSource( const QString &providerKey, const QString &source, const QString &subset );

    /**
     * Sets the connection of \a database, read by readVectorSource() from
     * \a source. Asks whether the credentials of a stored login may be
     * written into the theme, and for user name and password when one of
     * them is still missing. False, after a message, when the credentials
     * cannot be carried by the connection text or reading fails; the
     * connection then stays empty.
     */
    static bool completeConnection( DatabaseSource &database, const QString &source );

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
    static bool fillConnection( DatabaseSource &database, const QString &source );
    static ThemeSource *gdalSource( const QString &source, const QString &subset );
    static ThemeSource *wmsSource( const QString &source );
};

#endif // PROVIDERSOURCEPARSER_H
