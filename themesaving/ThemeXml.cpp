#include "ThemeXml.h"

#include "RendererWriter.h"
#include "SaveState.h"
#include "ThemeFormat.h"
#include "ThemeSymbolCodes.h"

#include <QColor>
#include <QDebug>
#include <QDomElement>
#include <QDomNamedNodeMap>

#include <qgisinterface.h>
#include <qgsmapcanvas.h>

bool ThemeXml::writeTheme( const KvplusThema &theme )
{
  Q_UNUSED( theme )
  // The document writer comes with the saving of the map selection.
  return false;
}

void ThemeXml::writeRenderer( QDomDocument themeDoc, QDomDocument sldDoc, ThemeLayer *layer, QDomNode &arcGis,
                              QDomNode &featureTypeStyle )
{
  RendererWriter::write( themeDoc, sldDoc, layer, arcGis, featureTypeStyle );
}

void ThemeXml::setAttribute( QDomDocument doc, QDomNode node, const QString &name, const QString &value )
{
  Q_UNUSED( doc )
  QDomElement element = node.toElement();
  if ( !element.isNull() )
    element.setAttribute( name, xmlSafeText( value ) );
}

QDomNode ThemeXml::createTextElement( QDomDocument doc, const QString &tag, const QString &text )
{
  QDomElement element = doc.createElement( tag );
  element.appendChild( doc.createTextNode( xmlSafeText( text ) ) );
  return element;
}

QDomNode ThemeXml::createCssParameter( QDomDocument doc, const QString &name, const QString &value )
{
  QDomElement element = doc.createElement( QStringLiteral( "CssParameter" ) );
  element.setAttribute( QStringLiteral( "name" ), name );
  element.appendChild( doc.createTextNode( xmlSafeText( value ) ) );
  return element;
}

int ThemeXml::colorToInt( const QColor &color )
{
  return ThemeFormat::colorToInt( color );
}

QString ThemeXml::unitName( QgsUnitTypes::RenderUnit unit )
{
  return ThemeSymbolCodes::encodeUnit( unit );
}

double ThemeXml::toPoints( QgsUnitTypes::RenderUnit unit, double value, double scale )
{
  if ( unit == QgsUnitTypes::RenderMillimeters )
    return ThemeSymbolCodes::pointsFromMillimetres( value );
  if ( unit != QgsUnitTypes::RenderMapUnits )
    return value;

  const QgsMapCanvas *canvas = gSaveInterface ? gSaveInterface->mapCanvas() : nullptr;
  if ( !canvas || canvas->mapUnits() != QgsUnitTypes::DistanceMeters )
    return value;
  if ( scale <= 0.0 )
    scale = canvas->scale();
  if ( !( scale > 0.0 ) )
    return value;
  return ThemeSymbolCodes::pointsFromMetres( value, scale );
}

void ThemeXml::removeAllAttributes( QDomNode element )
{
  const QDomNamedNodeMap attributes = element.attributes();
  QStringList names;
  for ( int i = 0; i < attributes.count(); ++i )
    names << attributes.item( i ).nodeName();
  QDomElement asElement = element.toElement();
  for ( const QString &name : qAsConst( names ) )
    asElement.removeAttribute( name );
}

QString ThemeXml::xmlSafeText( const QString &text )
{
  // XML 1.0: tab, line feed, carriage return, U+0020-U+D7FF, U+E000-U+FFFD and
  // the planes above (as valid surrogate pairs).
  QString safe;
  safe.reserve( text.size() );
  for ( int i = 0; i < text.size(); ++i )
  {
    const QChar c = text.at( i );
    const ushort u = c.unicode();
    if ( c.isHighSurrogate() && i + 1 < text.size() && text.at( i + 1 ).isLowSurrogate() )
    {
      safe += c;
      safe += text.at( ++i );
      continue;
    }
    if ( u == 0x9 || u == 0xA || u == 0xD || ( u >= 0x20 && u <= 0xD7FF ) || ( u >= 0xE000 && u <= 0xFFFD ) )
      safe += c;
  }
  return safe;
}
