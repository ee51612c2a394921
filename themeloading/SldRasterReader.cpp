/*
 * Reads the raster parts of a theme SLD from a QXmlStreamReader and sets the renderer, scale range
 * and transparency of the layer's QgsRasterLayer. readRule dispatches on the start tags of one
 * rule. A ChannelSelection gives a multiband renderer, a ColorMap a paletted one, a Filter starts
 * a classification into a pseudo-colour renderer, and scale denominators set the visible range.
 * All readers share the one stream, each advancing it to its own end tag, so the caller goes on
 * after what was consumed. Parse errors are reported through ThemeStyleReader; exceptions end in a
 * message box.
 */
#include "SldRasterReader.h"

#include "ModuleState.h"
#include "SldRuleReader.h"
#include "ThemeFormat.h"
#include "ThemeStyleReader.h"
#include "UserMessage.h"

#include "ImageSource.h"
#include "ThemeLayer.h"

#include <QDebug>
#include <QMap>
#include <QXmlStreamReader>

#include <algorithm>

#include <qgscolorrampshader.h>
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
  namespace Sld = ThemeFormat::Sld;
  using ThemeFormat::isNamed;

  const QString KEY_LOWER_LITERAL = QStringLiteral( "LLiteral" );

  const QString ERROR_READING_SLD = QStringLiteral( "Es ist ein Fehler beim Lesen der sld aufgetreten." );

  //! Advances; false at the end or on a reader error, which is shown.
  bool next( QXmlStreamReader &sld )
  {
    if ( sld.atEnd() || sld.hasError() )
      return false;
    sld.readNext();
    if ( sld.hasError() )
    {
      ThemeStyleReader::showParseError( sld, QStringLiteral( "sld" ) );
      return false;
    }
    return !sld.atEnd();
  }

  // readElementText leaves the reader on the element's end tag, so callers continue after it.
  QString elementText( QXmlStreamReader &sld )
  {
    const QString text = sld.readElementText().trimmed();
    if ( sld.hasError() )
      ThemeStyleReader::showParseError( sld, QStringLiteral( "sld" ) );
    return text;
  }

  QgsRasterLayer *rasterLayerOf( const ThemeLayer &layer )
  {
    return qobject_cast<QgsRasterLayer *>( layer.mapLayer.data() );
  }

  // A rule also ends when the enclosing FeatureTypeStyle or UserStyle closes. This covers a
  // classification that has read on to those tags.
  bool isRuleEnd( const QXmlStreamReader &sld )
  {
    if ( !sld.isEndElement() )
      return false;
    const QStringRef name = sld.name();
    return name == Sld::Rule || name == Sld::FeatureTypeStyle || name == Sld::UserStyle;
  }

  //! The transparent colour or no-data value of an image source; empty for other sources.
  QString transparentColorOf( const ThemeLayer &layer )
  {
    // Only image sources carry a transparent colour. The flag is tested first, and the cast still
    // guards against another source type.
    if ( !layer.source || !layer.source->isImage )
      return QString();
    const ImageSource *image = dynamic_cast<const ImageSource *>( layer.source );
    return image ? image->transparentColor.trimmed() : QString();
  }

  /**
   * A transparent colour that is a number is the image's no-data value: its
   * pixels are transparent whatever the renderer. True when it was one.
   */
  bool applyNoDataValue( const QString &transparentColor, QgsRasterLayer &raster )
  {
    // A text that parses as a number, such as "0", becomes the user no-data value of every band
    // from 1 to bandCount. A number also returns true when there is no provider, so it is never
    // taken as a colour; a text that does not parse returns false.
    bool isNumber = false;
    const double value = ThemeFormat::parseReal( transparentColor, &isNumber );
    if ( !isNumber || !raster.dataProvider() )
      return isNumber;
    QgsRasterDataProvider *provider = raster.dataProvider();
    for ( int band = 1; band <= provider->bandCount(); ++band )
      provider->setUserNoDataValue( band, QgsRasterRangeList() << QgsRasterRange( value, value ) );
    return true;
  }

  //! The transparent colour of an image source as the renderer's transparent pixel.
  void applyTransparentColor( const ThemeLayer &layer, QgsRasterLayer &raster, QgsMultiBandColorRenderer &renderer )
  {
    const QString text = transparentColorOf( layer );
    if ( text.isEmpty() || applyNoDataValue( text, raster ) )
      return;
    // QColor accepts names such as "white" or "#rrggbb". Any other text gives an invalid colour,
    // which is only logged.
    const QColor color( text );
    if ( !color.isValid() )
    {
      qDebug() << "Keine Farbe:" << text;
      return;
    }
    QgsRasterTransparency *transparency = new QgsRasterTransparency();
    // One RGB triple at 100 percent transparency: white becomes 255, 255, 255 fully transparent.
    transparency->setTransparentThreeValuePixelList( { { static_cast<double>( color.red() ), static_cast<double>( color.green() ),
                                                         static_cast<double>( color.blue() ), 100.0 } } );
    renderer.setRasterTransparency( transparency );
  }

  bool isBandOf( const QgsRasterDataProvider &provider, int band )
  {
    return band >= 1 && band <= provider.bandCount();
  }

  //! Images of more than 8 bits keep QGIS's stretch; 8-bit images are shown as stored.
  void applyContrastEnhancement( QgsRasterLayer &raster, int red, int green, int blue )
  {
    // The caller has already checked that the provider exists. A band outside 1..bandCount leaves
    // the enhancement untouched. Three byte bands get no stretch; any wider band type gets the
    // layer's default contrast enhancement.
    const QgsRasterDataProvider *provider = raster.dataProvider();
    if ( !isBandOf( *provider, red ) || !isBandOf( *provider, green ) || !isBandOf( *provider, blue ) )
      return;
    if ( provider->dataType( red ) == Qgis::DataType::Byte && provider->dataType( green ) == Qgis::DataType::Byte
         && provider->dataType( blue ) == Qgis::DataType::Byte )
      return;
    raster.setDefaultContrastEnhancement();
  }

  void setMultiBandRenderer( const ThemeLayer &layer, int red, int green, int blue )
  {
    QgsRasterLayer *raster = rasterLayerOf( layer );
    if ( !raster || !raster->dataProvider() )
      return;
    QgsMultiBandColorRenderer *renderer = new QgsMultiBandColorRenderer( raster->dataProvider(), red, green, blue );
    qDebug() << "Rastertyp:" << raster->rasterType() << "räumlich:" << raster->isSpatial() << "Renderer:" << renderer->type();
    // The renderer is installed first, because the contrast enhancement acts on the layer's
    // current renderer and the transparency is set on this renderer.
    raster->setRenderer( renderer );
    applyContrastEnhancement( *raster, red, green, blue );
    applyTransparentColor( layer, *raster, *renderer );
  }

  void readChannelSelectionRule( QXmlStreamReader &sld, const ThemeLayer &layer )
  {
    // Starts from QGIS's default band settings, 1, 2 and 3 when unset. A ChannelSelection that
    // names only red keeps green and blue from the settings.
    const QgsSettings settings;
    int red = settings.value( QStringLiteral( "/Raster/defaultRedBand" ), 1 ).toInt();
    int green = settings.value( QStringLiteral( "/Raster/defaultGreenBand" ), 2 ).toInt();
    int blue = settings.value( QStringLiteral( "/Raster/defaultBlueBand" ), 3 ).toInt();
    SldRasterReader::readChannelSelection( sld, red, green, blue );
    try
    {
      setMultiBandRenderer( layer, red, green, blue );
    }
    catch ( ... )
    {
      qDebug() << "Fehler in Zeile 1745";
    }
  }

  void readScaleDenominator( QXmlStreamReader &sld, const ThemeLayer &layer, bool isMinimum )
  {
    bool ok = false;
    const double value = ThemeFormat::parseReal( elementText( sld ), &ok );
    if ( !ok || !layer.mapLayer )
      return;
    // SLD's smallest denominator is QGIS's maximum (most zoomed-in) scale.
    if ( isMinimum )
      layer.mapLayer->setMaximumScale( value );
    else
      layer.mapLayer->setMinimumScale( value );
    // Any positive value switches on scale-based visibility. Zero or a negative value is still
    // stored but does not switch it on.
    if ( value > 0 )
      layer.mapLayer->setScaleBasedVisibility( true );
  }

  void setPalettedRenderer( const ThemeLayer &layer, const QMap<int, QColor> &colors )
  {
    QgsRasterLayer *raster = rasterLayerOf( layer );
    if ( !raster || !raster->dataProvider() )
      return;
    QgsRasterDataProvider *provider = raster->dataProvider();
    // The classes come from band 1's colour table and are empty when the raster has none.
    QgsPalettedRasterRenderer::ClassData classes = QgsPalettedRasterRenderer::colorTableToClassData( provider->colorTable( 1 ) );
    QList<QgsRasterTransparency::TransparentSingleValuePixel> transparent;
    if ( classes.isEmpty() )
    {
      // Without a colour table the map's pairs are the classes.
      for ( auto it = colors.constBegin(); it != colors.constEnd(); ++it )
        classes << QgsPalettedRasterRenderer::Class( it.key(), it.value() );
    }
    else
    {
      // The list position i is taken as the pixel value. With colors {0: red, 3: blue} over a
      // five-entry table, classes 0 and 3 get the new colours and values 1, 2 and 4 become fully
      // transparent.
      for ( int i = 0; i < classes.size(); ++i )
      {
        if ( colors.contains( i ) )
          classes[i] = QgsPalettedRasterRenderer::Class( i, colors.value( i ) );
        else
          transparent << QgsRasterTransparency::TransparentSingleValuePixel { static_cast<double>( i ), static_cast<double>( i ), 100.0 };
      }
    }

    QgsPalettedRasterRenderer *renderer = new QgsPalettedRasterRenderer( provider, 1, classes );
    QgsRasterTransparency *transparency = new QgsRasterTransparency();
    transparency->setTransparentSingleValuePixelList( transparent );
    renderer->setRasterTransparency( transparency );
    raster->setRenderer( renderer );
    // Only a numeric transparent colour has an effect here, as no-data; a colour name does nothing
    // for this renderer.
    applyNoDataValue( transparentColorOf( layer ), *raster );
  }

  // items is taken by value, so sorting does not touch the caller's list.
  void setPseudoColorRenderer( const ThemeLayer &layer, QList<QgsColorRampShader::ColorRampItem> items )
  {
    QgsRasterLayer *raster = rasterLayerOf( layer );
    if ( !raster || !raster->dataProvider() )
      return;
    // The shader looks values up in ascending order.
    std::stable_sort( items.begin(), items.end(), []( const QgsColorRampShader::ColorRampItem & a, const QgsColorRampShader::ColorRampItem & b )
    {
      return a.value < b.value;
    } );
    // The shader range is fixed at 0 to 255, with colours interpolated between items, so a value
    // between two class bounds blends the neighbouring colours.
    QgsColorRampShader *function = new QgsColorRampShader( 0, 255, nullptr, QgsColorRampShader::Interpolated, QgsColorRampShader::Continuous );
    function->setColorRampItemList( items );
    QgsRasterShader *shader = new QgsRasterShader( 0, 255 );
    shader->setRasterShaderFunction( function );
    raster->setRenderer( new QgsSingleBandPseudoColorRenderer( raster->dataProvider(), 1, shader ) );
    applyNoDataValue( transparentColorOf( layer ), *raster );
  }

  //! The lower bound of the Filter the reader stands on, when it is a number.
  void readClassValue( QXmlStreamReader &sld, double &value )
  {
    QMap<QString, QString> filter;
    SldRuleReader::readFilter( sld, filter );
    bool ok = false;
    const double lower = ThemeFormat::parseReal( filter.value( KEY_LOWER_LITERAL ).trimmed(), &ok );
    if ( ok )
      value = lower;
  }
}

// title keeps the rule's Title, so a Filter that starts a classification can use it for its first
// class. A Title that comes after the Filter is not passed along.
void SldRasterReader::readRule( QXmlStreamReader &sld, ThemeLayer &layer )
{
  QString title;
  try
  {
    while ( next( sld ) )
    {
      qDebug() << sld.tokenString() << sld.name();
      if ( sld.isStartElement() )
      {
        const QStringRef name = sld.name();
        if ( name == Sld::MinScaleDenominator || name == Sld::MaxScaleDenominator )
          readScaleDenominator( sld, layer, name == Sld::MinScaleDenominator );
        else if ( isNamed( sld, Sld::ColorMap ) )
          readColorMap( sld, layer );
        else if ( name == Sld::Title )
          title = elementText( sld );
        else if ( name == Sld::Filter )
          readRasterClassification( sld, layer, title );
        else if ( isNamed( sld, Sld::ChannelSelection ) )
          readChannelSelectionRule( sld, layer );
      }
      // The test also runs on the token a sub-reader left the stream on, so a classification that
      // stopped on the FeatureTypeStyle end tag ends this rule too.
      if ( isRuleEnd( sld ) )
        return;
    }
  }
  catch ( ... )
  {
    UserMessage::critical( nullptr, messageTitle(), ERROR_READING_SLD );
  }
}

void SldRasterReader::readChannelSelection( QXmlStreamReader &sld, int &red, int &green, int &blue )
{
  try
  {
    // channel points at the colour whose SourceChannelName comes next. A SourceChannelName before
    // any colour tag, or one that is not an integer, is ignored.
    int *channel = nullptr;
    while ( next( sld ) )
    {
      if ( sld.isStartElement() )
      {
        if ( isNamed( sld, Sld::RedChannel ) )
          channel = &red;
        else if ( isNamed( sld, Sld::GreenChannel ) )
          channel = &green;
        else if ( isNamed( sld, Sld::BlueChannel ) )
          channel = &blue;
        else if ( isNamed( sld, Sld::SourceChannelName ) )
        {
          bool ok = false;
          const int band = elementText( sld ).toInt( &ok );
          if ( ok && channel )
            *channel = band;
        }
      }
      else if ( sld.isEndElement() && isNamed( sld, Sld::ChannelSelection ) )
      {
        return;
      }
    }
  }
  catch ( ... )
  {
    UserMessage::critical( nullptr, messageTitle(), QStringLiteral( "Es ist ein Fehler beim Lesen der sld/ChannelSelection aufgetreten." ) );
  }
}

// Each Value sets the current colour and each Threshold files it under that index, so order
// matters: Value "#ff0000" then Threshold "2" maps class 2 to red. A Threshold before any Value
// gets an invalid colour, and a repeated index keeps the later colour. The renderer is set only
// when the ColorMap end tag is reached.
void SldRasterReader::readColorMap( QXmlStreamReader &sld, ThemeLayer &layer )
{
  try
  {
    QMap<int, QColor> colors;
    QColor current;
    while ( next( sld ) )
    {
      if ( sld.isStartElement() )
      {
        if ( isNamed( sld, Sld::Value ) )
        {
          current = QColor( elementText( sld ) );
        }
        else if ( isNamed( sld, Sld::Threshold ) )
        {
          bool ok = false;
          const int index = elementText( sld ).toInt( &ok );
          if ( ok )
            colors.insert( index, current );
        }
      }
      else if ( sld.isEndElement() && isNamed( sld, Sld::ColorMap ) )
      {
        setPalettedRenderer( layer, colors );
        return;
      }
    }
  }
  catch ( ... )
  {
    UserMessage::critical( nullptr, messageTitle(), QStringLiteral( "Es ist ein Fehler beim Lesen der sld/Colormap aufgetreten." ) );
  }
}

// value and color carry over between rules, so a rule without a readable lower bound or without a
// RasterSymbolizer reuses the previous rule's. The renderer is built only at the FeatureTypeStyle
// end tag; a stream that ends earlier sets none.
void SldRasterReader::readRasterClassification( QXmlStreamReader &sld, ThemeLayer &layer, QString title )
{
  try
  {
    QList<QgsColorRampShader::ColorRampItem> items;
    double value = 0;
    QColor color;
    bool elseRule = false;
    // The reader stands on the first rule's Filter start tag, so that bound is read before the
    // loop.
    readClassValue( sld, value );
    while ( next( sld ) )
    {
      if ( sld.isStartElement() )
      {
        const QStringRef name = sld.name();
        if ( name == Sld::Filter )
          readClassValue( sld, value );
        else if ( isNamed( sld, Sld::ElseFilter ) )
          elseRule = true;
        else if ( isNamed( sld, Sld::RasterSymbolizer ) )
          color = readRasterColor( sld );
        else if ( name == Sld::Title )
          title = elementText( sld );
      }
      else if ( sld.isEndElement() )
      {
        if ( isNamed( sld, Sld::Rule ) && !elseRule )
        {
          // Once an ElseFilter has been seen, elseRule stays true, so no later Rule end adds an
          // item.
          items << QgsColorRampShader::ColorRampItem( value, color, title );
        }
        else if ( sld.name() == Sld::FeatureTypeStyle )
        {
          setPseudoColorRenderer( layer, items );
          return;
        }
      }
    }
  }
  catch ( ... )
  {
    UserMessage::critical( nullptr, messageTitle(), QStringLiteral( "Es ist ein Fehler beim Lesen der sld/Rasterklassifikation aufgetreten." ) );
  }
}

// Opacity must be an integer and is clamped to 0 to 255: "300" gives 255, while "0.5" is ignored.
// An Opacity that comes before the Value is lost, because the new QColor replaces the alpha.
QColor SldRasterReader::readRasterColor( QXmlStreamReader &sld )
{
  QColor color;
  try
  {
    while ( next( sld ) )
    {
      if ( sld.isStartElement() )
      {
        if ( isNamed( sld, Sld::Value ) )
        {
          color = QColor( elementText( sld ) );
        }
        else if ( isNamed( sld, Sld::Opacity ) )
        {
          bool ok = false;
          const int alpha = elementText( sld ).toInt( &ok );
          if ( ok )
            color.setAlpha( qBound( 0, alpha, 255 ) );
        }
      }
      else if ( sld.isEndElement() && isNamed( sld, Sld::RasterSymbolizer ) )
      {
        break;
      }
    }
  }
  catch ( ... )
  {
    UserMessage::critical( nullptr, messageTitle(), QStringLiteral( "Es ist ein Fehler beim Lesen der sld/Rasterfarbe aufgetreten." ) );
  }
  return color;
}
