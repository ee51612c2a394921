/*
 * Reads one TextSymbol element of a theme's label section into QGIS label settings. readTextSymbol
 * copies the settings' text format and font into a TextSymbolState, then walks the child elements
 * with a pull-parser loop, passing each known tag to a helper that edits that state. The state is
 * written back only when the loop stops on an end tag. A halo spans three steps: the Halo start
 * tag prepares a buffer, a nested SLayer supplies its colour, and the Halo end tag commits it.
 * Shadow, halo and data-defined steps log their own failures and reading goes on; any other
 * exception stops the symbol and shows a message.
 */
#include "TextSymbolReader.h"

#include "LabelSectionXml.h"
#include "ModuleState.h"
#include "SymbolReader.h"
#include "ThemeFormat.h"
#include "ThemeLabelCodes.h"
#include "UserMessage.h"

#include <QDebug>
#include <QtMath>
#include <QXmlStreamReader>

#include <cmath>
#include <memory>

#include <qgspallabeling.h>
#include <qgspropertycollection.h>
#include <qgssymbollayer.h>
#include <qgstextformat.h>

namespace
{
  namespace LTag = ThemeLabelCodes::Tag;
  namespace LAttr = ThemeLabelCodes::Attr;
  using ThemeFormat::isNamed;

  // Shown to the user when an exception escapes the reading of a text symbol.
  const QString ERROR_READING_LABELS = QStringLiteral( "Es ist ein Fehler beim Lesen der Beschriftungen aufgetreten." );
  // Inside a Halo, a start tag with this name holds the fill whose colour becomes the halo colour.
  const QLatin1String E_SLAYER( "SLayer" );

  //! Halo and shadow sizes, as every symbol length; a reference scale is the renderer's.
  constexpr QgsUnitTypes::RenderUnit LENGTH_UNIT = QgsUnitTypes::RenderMillimeters;

  //! What a text symbol builds until its end tag applies it.
  struct TextSymbolState
  {
    // Starts as the settings' format, so attributes the XML leaves out keep their current values.
    QgsTextFormat format;
    // Changed piecemeal and put into the format only after the loop.
    QFont font;
    // Replaces the settings' whole data-defined collection when the state is applied.
    QgsPropertyCollection properties { QStringLiteral( "gpc" ) };
    //! The buffer of a Halo with a valid size, until the Halo ends.
    std::unique_ptr<QgsTextBufferSettings> halo;
    // Only while this is set is an SLayer read as the halo colour.
    bool inHalo = false;
  };

  // Size and colour change only when present, but weight, italic, underline and strike-out are
  // always set from their decoders, so an absent attribute still overwrites them with the
  // decoders' result for an empty string; alignment goes straight into the settings.
  void readGeneral( const QXmlStreamAttributes &attributes, TextSymbolState &state, QgsPalLayerSettings &settings )
  {
    if ( const std::optional<double> size = LabelSectionXml::real( attributes, LAttr::Size ) )
      state.format.setSize( *size );
    // A text symbol without a colour keeps the one the settings have.
    if ( const std::optional<int> packed = LabelSectionXml::whole( attributes, LAttr::RGBColor ) )
      state.format.setColor( SymbolReader::colorFromInt( *packed ) );
    if ( attributes.hasAttribute( LAttr::Font ) )
      state.font.setFamily( attributes.value( LAttr::Font ).toString() );
    state.font.setWeight( ThemeLabelCodes::decodeFontWeight( attributes.value( LAttr::Bold ).toString() ) );
    state.font.setItalic( ThemeLabelCodes::decodeFontFlag( attributes.value( LAttr::Italic ).toString() ) );
    state.font.setUnderline( ThemeLabelCodes::decodeFontFlag( attributes.value( LAttr::Underline ).toString() ) );
    state.font.setStrikeOut( ThemeLabelCodes::decodeFontFlag( attributes.value( LAttr::Strikethrough ).toString() ) );
    if ( const auto align = ThemeLabelCodes::decodeHorizontalAlignment( attributes.value( LAttr::HorizontalAlignment ).toString() ) )
      settings.multilineAlign = *align;
  }

  void readFormatted( const QXmlStreamAttributes &attributes, TextSymbolState &state )
  {
    if ( const std::optional<double> spacing = LabelSectionXml::real( attributes, LAttr::CharacterSpacing ) )
      state.font.setLetterSpacing( QFont::AbsoluteSpacing, *spacing );
    if ( const std::optional<double> spacing = LabelSectionXml::real( attributes, LAttr::WordSpacing ) )
      state.font.setWordSpacing( *spacing );
  }

  // The shadow is enabled exactly when a colour is given, so a Shadow without one turns off a
  // shadow the settings had.
  void readShadow( const QXmlStreamAttributes &attributes, TextSymbolState &state )
  {
    QgsTextShadowSettings shadow = state.format.shadow();
    const std::optional<int> packed = LabelSectionXml::whole( attributes, LAttr::RGBColor );
    if ( packed )
      shadow.setColor( SymbolReader::colorFromInt( *packed ) );
    shadow.setEnabled( packed.has_value() );

    const std::optional<double> x = LabelSectionXml::real( attributes, LAttr::XOffset );
    const std::optional<double> y = LabelSectionXml::real( attributes, LAttr::YOffset );
    if ( x && y )
    {
      // Clockwise from north, as QGIS counts it; no offset gives 0.
      const int degrees = static_cast<int>( qRadiansToDegrees( std::atan2( *x, *y ) ) );
      // For example x = -1, y = 0 gives atan2 = -90, truncated to -90, and (-90 + 360) % 360 =
      // 270; x = 3, y = 4 gives 36 degrees and a distance of hypot 5 points.
      shadow.setOffsetAngle( ( degrees + 360 ) % 360 );
      shadow.setOffsetDistance( SymbolReader::convertSize( std::hypot( *x, *y ) ) );
      shadow.setOffsetUnit( LENGTH_UNIT );
    }
    const int transparency = LabelSectionXml::whole( attributes, LAttr::Transparency ).value_or( 0 );
    // A transparency of 30 gives opacity 0.7; 150 would give -0.5 and is clamped to 0.
    shadow.setOpacity( qBound( 0.0, ( 100 - transparency ) / 100.0, 1.0 ) );
    state.format.setShadow( shadow );
  }

  void startHalo( const QXmlStreamAttributes &attributes, TextSymbolState &state )
  {
    state.inHalo = true;
    // Without a Size, halo stays null, so the following colour and end tag leave the buffer
    // unchanged.
    state.halo.reset();
    const std::optional<double> size = LabelSectionXml::real( attributes, LAttr::Size );
    if ( !size )
      return;
    // Copies the current buffer so its other settings survive.
    state.halo = std::make_unique<QgsTextBufferSettings>( state.format.buffer() );
    state.halo->setEnabled( true );
    state.halo->setSize( SymbolReader::convertSize( *size ) );
    state.halo->setSizeUnit( LENGTH_UNIT );
  }

  //! The colour of the halo's fill layer, whose SLayer start tag the reader stands on.
  void readHaloColor( QXmlStreamReader &xml, TextSymbolState &state )
  {
    QList<QgsSymbolLayer *> outlines;
    // The fill layer is read even with no pending halo so that the reader moves past its end tag;
    // its outline layers are not needed and are deleted.
    std::unique_ptr<QgsSymbolLayer> fill( SymbolReader::readFillLayer( xml, true, outlines ) );
    qDeleteAll( outlines );
    if ( !state.halo )
      return;
    qDebug() << "Halo:" << fill->color().name();
    state.halo->setColor( fill->color() );
  }

  void endHalo( TextSymbolState &state )
  {
    state.inHalo = false;
    // Only now does the halo reach the format.
    if ( state.halo )
      state.format.setBuffer( *state.halo );
    state.halo.reset();
  }

  //! The key of the label property named \a name; the deprecated rotation becomes the one QGIS draws.
  std::optional<int> labelPropertyKey( const QString &name )
  {
    const QgsPropertiesDefinition &definitions = QgsPalLayerSettings::propertyDefinitions();
    // Linear search by display name; an unknown name gives no key and the DD element is ignored.
    for ( auto it = definitions.constBegin(); it != definitions.constEnd(); ++it )
    {
      if ( it.value().name() != name )
        continue;
      if ( it.key() == QgsPalLayerSettings::Rotation )
        return ThemeLabelCodes::ROTATION_PROPERTY;
      return it.key();
    }
    return std::nullopt;
  }

  void readDataDefined( QXmlStreamReader &xml, TextSymbolState &state )
  {
    const QXmlStreamAttributes attributes = xml.attributes();
    // Attributes are taken while the reader still stands on the start tag, before the element text
    // is read.
    const QString name = attributes.value( LAttr::Name ).toString();
    const bool useExpression = ThemeFormat::isTrue( attributes.value( LAttr::UseExpression ).toString() );
    const QString text = LabelSectionXml::elementText( xml );
    const std::optional<int> key = labelPropertyKey( name );
    if ( !key )
      return;
    // An expression is set even when empty, a field only when named; both properties are active.
    if ( useExpression )
      state.properties.setProperty( *key, QgsProperty::fromExpression( text, true ) );
    else if ( !text.isEmpty() )
      state.properties.setProperty( *key, QgsProperty::fromField( text, true ) );
  }

  /**
   * Runs one step of an element whose failure only costs that element:
   * it is logged with \a line and reading goes on.
   */
  template <typename Step>
  void guarded( const char *line, Step step )
  {
    try
    {
      step();
    }
    catch ( ... )
    {
      qDebug() << "Fehler in Zeile" << line;
    }
  }
}

bool TextSymbolReader::isAtEnd( const QXmlStreamReader &xml )
{
  // The end tag of the text symbol being read.
  return xml.isEndElement() && isNamed( xml, LTag::TextSymbol );
}

void TextSymbolReader::readTextSymbol( QXmlStreamReader &xml, QgsPalLayerSettings &settings )
{
  try
  {
    TextSymbolState state;
    state.format = settings.format();
    state.font = state.format.font();

    while ( LabelSectionXml::next( xml ) )
    {
      if ( xml.isStartElement() )
      {
        // A classification start tag returns at once, so nothing gathered so far is applied,
        // unlike the end tags below.
        if ( LabelSectionXml::isAtClassification( xml ) )
          return;
        const QXmlStreamAttributes attributes = xml.attributes();
        if ( isNamed( xml, LTag::Allgemein ) )
          readGeneral( attributes, state, settings );
        else if ( isNamed( xml, LTag::Formatted ) )
          readFormatted( attributes, state );
        else if ( isNamed( xml, LTag::Shadow ) )
          guarded( "982", [&] { readShadow( attributes, state ); } );
        else if ( isNamed( xml, LTag::Halo ) )
          guarded( "1013", [&] { startHalo( attributes, state ); } );
        else if ( state.inHalo && xml.name() == E_SLAYER )
          guarded( "1013", [&] { readHaloColor( xml, state ); } );
        else if ( isNamed( xml, LTag::DD ) )
          guarded( "1036", [&] { readDataDefined( xml, state ); } );
      }
      else if ( xml.isEndElement() )
      {
        if ( isNamed( xml, LTag::Halo ) )
          endHalo( state );
        else if ( isAtEnd( xml ) || LabelSectionXml::isAtLabelSectionEnd( xml ) )
          break;
      }
    }

    // The font goes into the format first, or setFormat would store the old font.
    state.format.setFont( state.font );
    settings.setFormat( state.format );
    settings.setDataDefinedProperties( state.properties );
  }
  catch ( ... )
  {
    // Reached when an exception escapes any unguarded step; the state is not applied, though
    // readGeneral may already have set the alignment.
    UserMessage::critical( nullptr, messageTitle(), ERROR_READING_LABELS );
  }
}
