// The raster rules of the theme SLD on raster files made with GDAL:
// the renderer, bands, classes, transparency and scale range they give a
// raster layer, and the pixels QGIS draws with them.

#include "ImageSource.h"
#include "LoaderTestSupport.h"
#include "MessageRecorder.h"
#include "QgisTestApp.h"
#include "SldRasterReader.h"
#include "ThemeLayer.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <memory>

#include <qgscolorrampshader.h>
#include <qgscontrastenhancement.h>
#include <qgsmaprenderersequentialjob.h>
#include <qgsmapsettings.h>
#include <qgsmultibandcolorrenderer.h>
#include <qgspalettedrasterrenderer.h>
#include <qgsrasterdataprovider.h>
#include <qgsrasterlayer.h>
#include <qgsrastershader.h>
#include <qgsrastertransparency.h>
#include <qgssettings.h>
#include <qgssinglebandpseudocolorrenderer.h>

namespace
{
  //! Four columns of 4 x 4 cells with the values \a a, \a b, \a c, \a d.
  QByteArray columnsGrid( int a, int b, int c, int d )
  {
    // ESRI ASCII grid of 4 x 4 cells of size 1 with its lower left corner at the origin, so it
    // spans 0..4 on both axes. Each row repeats a b c d, giving four constant columns:
    // columnsGrid(0, 1, 2, 3) has every cell of column 2 equal to 2.
    QByteArray grid = "ncols 4\nnrows 4\nxllcorner 0\nyllcorner 0\ncellsize 1\n";
    for ( int row = 0; row < 4; ++row )
      grid += QByteArray::number( a ) + ' ' + QByteArray::number( b ) + ' ' + QByteArray::number( c ) + ' ' + QByteArray::number( d ) + '\n';
    return grid;
  }

  //! A one-band raster on \a grid with a palette of four colours (a GeoTIFF's has 256): 0 black, 1 red, 2 green, 3 blue.
  QByteArray paletteVrt( const QString &grid )
  {
    // The VRT exposes the grid's single band as Byte with a palette. GeoTransform 0, 1, 0, 4, 0,
    // -1 puts the top left corner at (0, 4), one unit per pixel with y falling downwards, which is
    // the grid's own extent. %1 is the grid path, taken as given because relativeToVRT is 0.
    return QStringLiteral( "<VRTDataset rasterXSize=\"4\" rasterYSize=\"4\"><SRS>EPSG:25832</SRS><GeoTransform>0, 1, 0, 4, 0, -1</GeoTransform>"
                           "<VRTRasterBand dataType=\"Byte\" band=\"1\">"
                           "<ColorInterp>Palette</ColorInterp><ColorTable><Entry c1=\"0\" c2=\"0\" c3=\"0\" c4=\"255\"/>"
                           "<Entry c1=\"255\" c2=\"0\" c3=\"0\" c4=\"255\"/><Entry c1=\"0\" c2=\"255\" c3=\"0\" c4=\"255\"/>"
                           "<Entry c1=\"0\" c2=\"0\" c3=\"255\" c4=\"255\"/></ColorTable><SimpleSource>"
                           "<SourceFilename relativeToVRT=\"0\">%1</SourceFilename><SourceBand>1</SourceBand></SimpleSource>"
                           "</VRTRasterBand></VRTDataset>" ).arg( grid ).toUtf8();
  }

  // Wraps a RasterSymbolizer body in a Rule with an empty name and title. Both scale denominators
  // are passed through as text, 0 by default; the scale range row passes 500 and 25000.
  QString rule( const QString &content, const QString &minScale = QStringLiteral( "0" ), const QString &maxScale = QStringLiteral( "0" ) )
  {
    return QStringLiteral( "<Rule><Name></Name><MinScaleDenominator>%2</MinScaleDenominator><MaxScaleDenominator>%3</MaxScaleDenominator>"
                           "<Title></Title><RasterSymbolizer>%1</RasterSymbolizer></Rule>" ).arg( content, minScale, maxScale );
  }

  // An empty band name leaves that channel element out entirely; the rows without a blue channel
  // use this to test which band the reader picks instead.
  QString channels( const QString &red, const QString &green, const QString &blue )
  {
    QString result = QStringLiteral( "<ChannelSelection>" );
    if ( !red.isEmpty() )
      result += QStringLiteral( "<RedChannel><SourceChannelName>%1</SourceChannelName></RedChannel>" ).arg( red );
    if ( !green.isEmpty() )
      result += QStringLiteral( "<GreenChannel><SourceChannelName>%1</SourceChannelName></GreenChannel>" ).arg( green );
    if ( !blue.isEmpty() )
      result += QStringLiteral( "<BlueChannel><SourceChannelName>%1</SourceChannelName></BlueChannel>" ).arg( blue );
    return result + QStringLiteral( "</ChannelSelection>" );
  }

  //! The colour map of the theme writer naming the palette indices 0 and 2 (and 9, no index of the palette).
  const QString COLOR_MAP = QStringLiteral( "<ColorMap><Categorize><LookupValue>Rasterdata</LookupValue>"
                            "<Value>#ff00ff</Value><Threshold>0</Threshold><Value>#00ffff</Value><Threshold>2</Threshold>"
                            "<Value>#ffff00</Value><Threshold>9</Threshold></Categorize></ColorMap>" );

  //! A raster classification of other producers: three classes, an else rule and a rule after it.
  const QString CLASSIFICATION = QStringLiteral(
                                   "<Rule><Title>niedrig</Title><ogc:Filter><ogc:And><ogc:PropertyIsGreaterThanOrEqualTo><ogc:PropertyName>Rasterdata</ogc:PropertyName>"
                                   "<ogc:Literal>0</ogc:Literal></ogc:PropertyIsGreaterThanOrEqualTo><ogc:PropertyIsLessThanOrEqualTo><ogc:PropertyName>Rasterdata"
                                   "</ogc:PropertyName><ogc:Literal>10</ogc:Literal></ogc:PropertyIsLessThanOrEqualTo></ogc:And></ogc:Filter>"
                                   "<RasterSymbolizer><ColorMap/><Value>#ff0000</Value></RasterSymbolizer></Rule>"
                                   "<Rule><Title>mittel</Title><ogc:Filter><ogc:And><ogc:PropertyIsGreaterThanOrEqualTo><ogc:PropertyName>Rasterdata</ogc:PropertyName>"
                                   "<ogc:Literal>10,0</ogc:Literal></ogc:PropertyIsGreaterThanOrEqualTo></ogc:And></ogc:Filter>"
                                   "<RasterSymbolizer><Value>#00ff00</Value><Opacity>128</Opacity></RasterSymbolizer></Rule>"
                                   "<Rule><Title>hoch</Title><ogc:Filter><ogc:And><ogc:PropertyIsGreaterThanOrEqualTo><ogc:PropertyName>Rasterdata</ogc:PropertyName>"
                                   "<ogc:Literal>20</ogc:Literal></ogc:PropertyIsGreaterThanOrEqualTo></ogc:And></ogc:Filter>"
                                   "<RasterSymbolizer><Value>#0000ff</Value><Opacity>0.5</Opacity></RasterSymbolizer></Rule>"
                                   "<Rule><Title>sonst</Title><ElseFilter/><RasterSymbolizer><Value>#ffffff</Value></RasterSymbolizer></Rule>"
                                   "<Rule><Title>danach</Title><ogc:Filter><ogc:And><ogc:PropertyIsGreaterThanOrEqualTo><ogc:PropertyName>Rasterdata</ogc:PropertyName>"
                                   "<ogc:Literal>30</ogc:Literal></ogc:PropertyIsGreaterThanOrEqualTo></ogc:And></ogc:Filter>"
                                   "<RasterSymbolizer><Value>#000000</Value></RasterSymbolizer></Rule>" );

  // Null and NoEnhancement both give "keine", so a band with no enhancement object and a band with
  // the no-op algorithm describe alike.
  QString contrastName( const QgsContrastEnhancement *enhancement )
  {
    if ( !enhancement || enhancement->contrastEnhancementAlgorithm() == QgsContrastEnhancement::NoEnhancement )
      return QStringLiteral( "keine" );
    return QgsContrastEnhancement::contrastEnhancementAlgorithmString( enhancement->contrastEnhancementAlgorithm() );
  }

  // Single-value entries print as min-max:percent and three-value entries as r,g,b:percent, joined
  // by ';'; fully transparent white gives 255,255,255:100. A null transparency and an empty one
  // both give an empty string.
  QString transparencyText( const QgsRasterTransparency *transparency )
  {
    if ( !transparency )
      return QString();
    QStringList parts;
    for ( const auto &pixel : transparency->transparentSingleValuePixelList() )
      parts << QStringLiteral( "%1-%2:%3" ).arg( pixel.min ).arg( pixel.max ).arg( pixel.percentTransparent );
    for ( const auto &pixel : transparency->transparentThreeValuePixelList() )
      parts << QStringLiteral( "%1,%2,%3:%4" ).arg( pixel.red ).arg( pixel.green ).arg( pixel.blue ).arg( pixel.percentTransparent );
    return parts.join( QLatin1Char( ';' ) );
  }

  //! What a test compares of a raster layer after its rules were read.
  QVariantMap describe( QgsRasterLayer &layer )
  {
    // Only the entries that fit the renderer's type are added. differences() checks just the keys
    // a row expects, so entries a row does not name never fail it.
    QVariantMap result;
    QgsRasterRenderer *renderer = layer.renderer();
    result.insert( QStringLiteral( "renderer" ), renderer->type() );
    result.insert( QStringLiteral( "transparent" ), transparencyText( renderer->rasterTransparency() ) );
    QStringList noData;
    // Only band 1's user no-data values are listed, by their minimum: 100 for the row whose
    // transparent colour is the number 100.
    for ( const QgsRasterRange &range : layer.dataProvider()->userNoDataValues( 1 ) )
      noData << QString::number( range.min() );
    result.insert( QStringLiteral( "noData" ), noData.join( QLatin1Char( ';' ) ) );
    // Printed as maximumScale-minimumScale, so the smaller denominator comes first: the rule with
    // 500 and 25000 describes as 500-25000.
    result.insert( QStringLiteral( "scale" ), layer.hasScaleBasedVisibility()
                   ? QStringLiteral( "%1-%2" ).arg( layer.maximumScale() ).arg( layer.minimumScale() ) : QStringLiteral( "aus" ) );
    if ( QgsMultiBandColorRenderer *multiBand = dynamic_cast<QgsMultiBandColorRenderer *>( renderer ) )
    {
      result.insert( QStringLiteral( "bands" ), QStringLiteral( "%1,%2,%3" ).arg( multiBand->redBand() ).arg( multiBand->greenBand() ).arg( multiBand->blueBand() ) );
      result.insert( QStringLiteral( "contrast" ), QStringList { contrastName( multiBand->redContrastEnhancement() ),
                     contrastName( multiBand->greenContrastEnhancement() ), contrastName( multiBand->blueContrastEnhancement() ) }.join( ',' ) );
    }
    else if ( QgsPalettedRasterRenderer *paletted = dynamic_cast<QgsPalettedRasterRenderer *>( renderer ) )
    {
      QStringList classes;
      for ( const QgsPalettedRasterRenderer::Class &rasterClass : paletted->classes() )
        classes << QStringLiteral( "%1 %2" ).arg( rasterClass.value ).arg( rasterClass.color.name() );
      result.insert( QStringLiteral( "band" ), paletted->band() );
      result.insert( QStringLiteral( "classes" ), classes.join( QLatin1Char( ';' ) ) );
    }
    else if ( QgsSingleBandPseudoColorRenderer *pseudo = dynamic_cast<QgsSingleBandPseudoColorRenderer *>( renderer ) )
    {
      // Each ramp item prints as value, ARGB colour and label, so the alpha taken from a rule's
      // opacity shows in the first two hex digits, as in 10 #8000ff00 mittel.
      const QgsColorRampShader *ramp = dynamic_cast<const QgsColorRampShader *>( pseudo->shader()->rasterShaderFunction() );
      QStringList items;
      for ( const QgsColorRampShader::ColorRampItem &item : ramp->colorRampItemList() )
        items << QStringLiteral( "%1 %2 %3" ).arg( item.value ).arg( item.color.name( QColor::HexArgb ), item.label );
      result.insert( QStringLiteral( "band" ), pseudo->band() );
      result.insert( QStringLiteral( "classes" ), items.join( QLatin1Char( ';' ) ) );
      result.insert( QStringLiteral( "interpolation" ), ramp->colorRampType() == QgsColorRampShader::Interpolated ? "interpoliert" : "andere" );
    }
    return result;
  }

  // Walks the expected keys only, comparing values as strings: band 1 stored as an int matches the
  // expected "1", and a key missing from actual reads as "". Each mismatch adds one line of the
  // form "key: actual, erwartet expected".
  QString differences( const QVariantMap &expected, const QVariantMap &actual )
  {
    QStringList result;
    for ( auto it = expected.constBegin(); it != expected.constEnd(); ++it )
    {
      if ( actual.value( it.key() ).toString() != it.value().toString() )
        result << QStringLiteral( "%1: %2, erwartet %3" ).arg( it.key(), actual.value( it.key() ).toString(), it.value().toString() );
    }
    return result.join( QLatin1Char( '\n' ) );
  }

  // Turns a data row's brace list of name and text pairs into the map differences() reads. A
  // repeated name keeps its last value, because QMap::insert replaces.
  QVariantMap expect( std::initializer_list<std::pair<const char *, QString>> entries )
  {
    QVariantMap result;
    for ( const auto &entry : entries )
      result.insert( QString::fromLatin1( entry.first ), entry.second );
    return result;
  }
}

class TestRasterRules : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void rules_data();
    void rules();
    void pixels_data();
    void pixels();

  private:
    //! A record of the image \a file with \a transparentColor; its layer is \a layer.
    ThemeLayer *imageRecord( const QString &file, const QString &transparentColor, std::unique_ptr<QgsRasterLayer> &layer );
    //! Hands each Rule of \a featureTypeStyle to the raster rule reader, as the style application does.
    void readRules( const QString &featureTypeStyle, ThemeLayer &record );

    // Holds the test rasters for the whole run; QTemporaryDir removes the directory and its files
    // when the test object is destroyed.
    QTemporaryDir mData;
    std::unique_ptr<ImageSource> mSource;
    // Replaced on each imageRecord call; it points at mSource and at the caller's layer.
    std::unique_ptr<ThemeLayer> mRecord;
    std::unique_ptr<MessageRecorder> mMessages;
};

// Runs once: writes the ASCII grids and the palette VRT, then has gdal_translate turn them into
// georeferenced GeoTIFFs, all inside mData.
void TestRasterRules::initTestCase()
{
  const QString columns = mData.filePath( QStringLiteral( "spalten.asc" ) );
  QVERIFY( LoaderTest::writeFile( columns, columnsGrid( 0, 1, 2, 3 ) ) );
  QVERIFY( LoaderTest::writeFile( mData.filePath( QStringLiteral( "palette.vrt" ) ), paletteVrt( columns ) ) );
  const QString halves = mData.filePath( QStringLiteral( "haelften.asc" ) );
  QVERIFY( LoaderTest::writeFile( halves, columnsGrid( 255, 255, 100, 100 ) ) );
  const QString heights = mData.filePath( QStringLiteral( "hoehen.asc" ) );
  QVERIFY( LoaderTest::writeFile( heights, columnsGrid( 0, 10, 20, 30 ) ) );

  // -a_ullr 0 4 4 0 sets upper left (0, 4) and lower right (4, 0), the same extent as the grids
  // and the VRT, so every file covers the 0..4 square that pixels() renders.
  const QStringList georeference { "-a_srs", "EPSG:25832", "-a_ullr", "0", "4", "4", "0" };
  QVERIFY( LoaderTest::runTool( QStringLiteral( "gdal_translate" ), QStringList { "-q", "-of", "GTiff", "-ot", "Byte" } + georeference
                                + QStringList { columns, mData.filePath( "grau.tif" ) } ) );
  QVERIFY( LoaderTest::runTool( QStringLiteral( "gdal_translate" ), QStringList { "-q", "-of", "GTiff", "-ot", "Byte" } + georeference
                                + QStringList { heights, mData.filePath( "hoehen.tif" ) } ) );
  // The halves grid, columns 255 255 100 100, is copied into bands 1 to 3, once as Byte and once
  // as UInt16. This gives two grey images that differ only in data type, for the 16-bit stretch
  // row.
  for ( const QString &type : { QStringLiteral( "Byte" ), QStringLiteral( "UInt16" ) } )
  {
    QVERIFY( LoaderTest::runTool( QStringLiteral( "gdal_translate" ),
                                  QStringList { "-q", "-of", "GTiff", "-ot", type, "-b", "1", "-b", "1", "-b", "1" } + georeference
                                  + QStringList { halves, mData.filePath( QStringLiteral( "rgb_%1.tif" ).arg( type ) ) } ) );
  }
}

void TestRasterRules::init()
{
  mMessages = std::make_unique<MessageRecorder>();
  // One row sets the default blue band. Removing the setting before and after every test keeps all
  // other rows on the QGIS default.
  QgsSettings().remove( QStringLiteral( "/Raster/defaultBlueBand" ) );
}

void TestRasterRules::cleanup()
{
  QgsSettings().remove( QStringLiteral( "/Raster/defaultBlueBand" ) );
  // The record goes before the source it points to.
  mRecord.reset();
  mSource.reset();
  mMessages.reset();
}

// The layer is handed back through the out parameter, so the caller owns it and the record only
// points at it. The record and source replace those of any earlier call.
ThemeLayer *TestRasterRules::imageRecord( const QString &file, const QString &transparentColor, std::unique_ptr<QgsRasterLayer> &layer )
{
  layer = std::make_unique<QgsRasterLayer>( mData.filePath( file ), file, QStringLiteral( "gdal" ) );
  mSource = std::make_unique<ImageSource>();
  mSource->dir = mData.path();
  mSource->file = file;
  mSource->transparentColor = transparentColor;
  mRecord = std::make_unique<ThemeLayer>();
  mRecord->source = mSource.get();
  mRecord->mapLayer = layer.get();
  mRecord->semanticType = QStringLiteral( "generic:raster" );
  return mRecord.get();
}

void TestRasterRules::readRules( const QString &featureTypeStyle, ThemeLayer &record )
{
  // Wraps the rules in a minimal SLD that declares the ogc prefix, which the classification
  // filters need.
  QXmlStreamReader sld( QStringLiteral( "<StyledLayerDescriptor xmlns:ogc=\"http://www.opengis.net/ogc\"><NamedLayer><Name>L001</Name>"
                                        "<UserStyle><Title/><FeatureTypeStyle><Name/><SemanticTypeIdentifier>generic:raster</SemanticTypeIdentifier>"
                                        "%1</FeatureTypeStyle></UserStyle></NamedLayer></StyledLayerDescriptor>" ).arg( featureTypeStyle ) );
  while ( !sld.atEnd() )
  {
    sld.readNext();
    // Only Rule start elements reach the reader; readNext then continues from wherever readRule
    // left the stream.
    if ( sld.isStartElement() && sld.name() == QLatin1String( "Rule" ) )
      SldRasterReader::readRule( sld, record );
  }
}

void TestRasterRules::rules_data()
{
  QTest::addColumn<QString>( "file" );
  QTest::addColumn<QString>( "transparentColor" );
  QTest::addColumn<int>( "defaultBlueBand" );
  QTest::addColumn<QString>( "featureTypeStyle" );
  QTest::addColumn<QVariantMap>( "expected" );

  QTest::newRow( "channel selection: the bands as written, an 8-bit image as stored" )
      << "rgb_Byte.tif" << QString() << 0 << rule( channels( "3", "2", "1" ) )
      << expect( { { "renderer", "multibandcolor" }, { "bands", "3,2,1" }, { "contrast", "keine,keine,keine" }, { "transparent", "" },
    { "scale", "aus" } } );
  // With blue left out, the QGIS default gives band 3 in this row, and the setting of 1 in the
  // next row gives band 1. Red and green stay as written.
  QTest::newRow( "channel without band: the QGIS default" )
      << "rgb_Byte.tif" << QString() << 0 << rule( channels( "2", "3", QString() ) )
      << expect( { { "bands", "2,3,3" } } );
  QTest::newRow( "channel without band: the QGIS setting" )
      << "rgb_Byte.tif" << QString() << 1 << rule( channels( "2", "3", QString() ) )
      << expect( { { "bands", "2,3,1" } } );
  // Only the 16-bit image keeps StretchToMinimumMaximum on its three bands; the first Byte row
  // expects no enhancement on any of them.
  QTest::newRow( "16-bit image keeps the stretch" )
      << "rgb_UInt16.tif" << QString() << 0 << rule( channels( "1", "2", "3" ) )
      << expect( { { "renderer", "multibandcolor" }, { "contrast", "StretchToMinimumMaximum,StretchToMinimumMaximum,StretchToMinimumMaximum" } } );
  // A colour becomes a three-value transparency entry and a number becomes a no-data value of band
  // 1. Text that names no colour gives neither, and no message either, since rules() expects an
  // empty message list.
  QTest::newRow( "transparent colour" )
      << "rgb_Byte.tif" << "#ffffff" << 0 << rule( channels( "1", "2", "3" ) )
      << expect( { { "transparent", "255,255,255:100" }, { "noData", "" } } );
  QTest::newRow( "transparent colour that is a number: no-data value" )
      << "rgb_Byte.tif" << "100" << 0 << rule( channels( "1", "2", "3" ) )
      << expect( { { "transparent", "" }, { "noData", "100" } } );
  QTest::newRow( "transparent colour that names no colour" )
      << "rgb_Byte.tif" << "keine Farbe" << 0 << rule( channels( "1", "2", "3" ) )
      << expect( { { "renderer", "multibandcolor" }, { "transparent", "" }, { "noData", "" } } );
  QTest::newRow( "scale range" )
      << "rgb_Byte.tif" << QString() << 0 << rule( channels( "1", "2", "3" ), QStringLiteral( "500" ), QStringLiteral( "25000" ) )
      << expect( { { "scale", "500-25000" } } );

  // Palette indices 0 and 2 take COLOR_MAP's colours, while 1 and 3 keep their palette colours but
  // become fully transparent. Threshold 9 is no palette index and adds no class.
  QTest::newRow( "colour map on a palette: named classes recoloured, the others transparent" )
      << "palette.vrt" << QString() << 0 << rule( COLOR_MAP )
      << expect( { { "renderer", "paletted" }, { "band", "1" }, { "classes", "0 #ff00ff;1 #ff0000;2 #00ffff;3 #0000ff" },
    { "transparent", "1-1:100;3-3:100" } } );
  // Here the transparent colour 3 becomes the no-data value 3, and the palette classes come from
  // the colour map's own pairs.
  QTest::newRow( "colour map on a raster without palette: its pairs are the classes" )
      << "grau.tif" << "3" << 0 << rule( COLOR_MAP )
      << expect( { { "renderer", "paletted" }, { "classes", "0 #ff00ff;2 #00ffff;9 #ffff00" }, { "transparent", "" }, { "noData", "3" } } );

  // On hoehen.tif, with columns 0, 10, 20 and 30, the ramp interpolates, and each class's alpha
  // comes from its rule's opacity.
  QTest::newRow( "raster classification" )
      << "hoehen.tif" << QString() << 0 << CLASSIFICATION
      << expect( { { "renderer", "singlebandpseudocolor" }, { "band", "1" }, { "interpolation", "interpoliert" },
    { "classes", "0 #ffff0000 niedrig;10 #8000ff00 mittel;20 #ff0000ff hoch" } } );
}

void TestRasterRules::rules()
{
  QFETCH( QString, file );
  QFETCH( QString, transparentColor );
  QFETCH( int, defaultBlueBand );
  QFETCH( QString, featureTypeStyle );
  QFETCH( QVariantMap, expected );

  // Only rows with a positive value set the setting; init has already removed any earlier value.
  if ( defaultBlueBand > 0 )
    QgsSettings().setValue( QStringLiteral( "/Raster/defaultBlueBand" ), defaultBlueBand );
  std::unique_ptr<QgsRasterLayer> layer;
  ThemeLayer *record = imageRecord( file, transparentColor, layer );
  // A file GDAL cannot open fails here, before any rule is read.
  QVERIFY( layer->isValid() );

  readRules( featureTypeStyle, *record );

  // Any message from the rule reader fails the row, including for the transparent colour that
  // names no colour.
  QCOMPARE( mMessages->texts(), QStringList() );
  const QString found = differences( expected, describe( *layer ) );
  QVERIFY2( found.isEmpty(), qPrintable( found ) );
}

void TestRasterRules::pixels_data()
{
  QTest::addColumn<QString>( "file" );
  QTest::addColumn<QString>( "transparentColor" );
  QTest::addColumn<QString>( "featureTypeStyle" );
  //! The colour drawn in each of the four columns ("" for transparent).
  QTest::addColumn<QStringList>( "columns" );

  // Column 0 shows index 0 as #ff00ff and column 2 shows index 2 as #00ffff; columns 1 and 3 draw
  // nothing.
  QTest::newRow( "paletted raster in its class colours" )
      << "palette.vrt" << QString() << rule( COLOR_MAP ) << QStringList { "#ff00ff", "", "#00ffff", "" };
  // Columns of 255 are white and transparent. Columns of 100 draw as #646464, which is 100 in hex.
  QTest::newRow( "transparent colour" )
      << "rgb_Byte.tif" << "#ffffff" << rule( channels( "1", "2", "3" ) ) << QStringList { "", "", "#646464", "#646464" };
  QTest::newRow( "no-data value" )
      << "rgb_Byte.tif" << "100" << rule( channels( "1", "2", "3" ) ) << QStringList { "#ffffff", "#ffffff", "", "" };
  // Heights 0, 10, 20 and 30 draw in the class colours, and 30 falls into hoch. The names carry no
  // alpha, so the half-opaque mittel column still reads #00ff00.
  QTest::newRow( "raster classification" )
      << "hoehen.tif" << QString() << CLASSIFICATION << QStringList { "#ff0000", "#00ff00", "#0000ff", "#0000ff" };
}

void TestRasterRules::pixels()
{
  QFETCH( QString, file );
  QFETCH( QString, transparentColor );
  QFETCH( QString, featureTypeStyle );
  QFETCH( QStringList, columns );

  std::unique_ptr<QgsRasterLayer> layer;
  ThemeLayer *record = imageRecord( file, transparentColor, layer );
  readRules( featureTypeStyle, *record );
  QCOMPARE( mMessages->texts(), QStringList() );

  QgsMapSettings settings;
  settings.setLayers( { layer.get() } );
  // Rendering in the layer's own CRS means no reprojection takes place.
  settings.setDestinationCrs( layer->crs() );
  // 40 x 40 pixels over a 4 x 4 extent gives 10 pixels per cell.
  settings.setOutputSize( QSize( 40, 40 ) );
  settings.setExtent( QgsRectangle( 0, 0, 4, 4 ) );
  // With a transparent background, alpha 0 in the image means the layer drew nothing at that
  // point.
  settings.setBackgroundColor( Qt::transparent );
  QgsMapRendererSequentialJob job( settings );
  job.start();
  job.waitForFinished();
  const QImage image = job.renderedImage();

  for ( int column = 0; column < 4; ++column )
  {
    // x = column * 10 + 5 is the middle of each 10-pixel column, 25 for column 2; y 20 is mid
    // height, and any row would do because the columns are constant.
    const QColor pixel = image.pixelColor( column * 10 + 5, 20 );
    // A fully transparent pixel becomes "", as in the data rows. Otherwise only #rrggbb is
    // compared, and partial alpha is ignored.
    const QString drawn = pixel.alpha() == 0 ? QString() : pixel.name();
    QVERIFY2( drawn == columns.at( column ), qPrintable( QStringLiteral( "Spalte %1: %2 (Alpha %3), erwartet %4" )
              .arg( column ).arg( pixel.name() ).arg( pixel.alpha() ).arg( columns.at( column ) ) ) );
  }
}

KV_QGIS_TEST_MAIN( TestRasterRules )
#include "TestRasterRules.moc"
