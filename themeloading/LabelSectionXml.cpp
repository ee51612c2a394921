/*
 * Gives the label readers small shared steps over a QXmlStreamReader: stepping on and reading
 * element text with reader errors shown through ThemeStyleReader, spotting the tags that end a
 * label or layer section, and parsing attribute numbers into optionals that stay empty when the
 * text does not parse.
 */
#include "LabelSectionXml.h"

#include "ThemeFormat.h"
#include "ThemeLabelCodes.h"
#include "ThemeStyleReader.h"

#include <QXmlStreamReader>

#include <cmath>

namespace
{
  namespace Tag = ThemeFormat::Tag;
}

bool LabelSectionXml::next( QXmlStreamReader &xml )
{
  // Stops at once when the reader has already ended or failed, so an error is shown only on the
  // step that causes it.
  if ( xml.atEnd() || xml.hasError() )
    return false;
  xml.readNext();
  if ( xml.hasError() )
  {
    ThemeStyleReader::showXmlParseError( xml );
    return false;
  }
  // Reaching the end of the document on this step also gives false.
  return !xml.atEnd();
}

QString LabelSectionXml::elementText( QXmlStreamReader &xml )
{
  const QString text = xml.readElementText();
  if ( xml.hasError() )
    ThemeStyleReader::showXmlParseError( xml );
  return text;
}

bool LabelSectionXml::isAtLayerEnd( const QXmlStreamReader &xml )
{
  if ( !xml.isEndElement() )
    return false;
  const QStringRef name = xml.name();
  return name == Tag::ArcGIS || name == Tag::GIS || name == Tag::NamedLayer;
}

bool LabelSectionXml::isAtLabelSectionEnd( const QXmlStreamReader &xml )
{
  if ( !xml.isEndElement() )
    return false;
  return ThemeFormat::isNamed( xml, Tag::AutoLabelClass ) || ThemeFormat::isNamed( xml, Tag::AutoLabel )
         || ThemeFormat::isNamed( xml, ThemeLabelCodes::Tag::AnnoClasses ) || isAtLayerEnd( xml );
}

bool LabelSectionXml::isAtClassification( const QXmlStreamReader &xml )
{
  return xml.isStartElement() && xml.name() == Tag::Classification;
}

std::optional<double> LabelSectionXml::real( const QXmlStreamAttributes &attributes, const QString &name )
{
  bool ok = false;
  const double value = ThemeFormat::parseReal( attributes.value( name ).toString().trimmed(), &ok );
  // NaN and infinity give none, so callers see only finite numbers.
  return ok && std::isfinite( value ) ? std::optional<double>( value ) : std::nullopt;
}

std::optional<int> LabelSectionXml::whole( const QXmlStreamAttributes &attributes, const QString &name )
{
  bool ok = false;
  // Parsed in base 10; for example, "2.0" and "" give none.
  const int value = attributes.value( name ).toString().toInt( &ok, 10 );
  return ok ? std::optional<int>( value ) : std::nullopt;
}
