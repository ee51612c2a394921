// The small section readers of the theme XML: display, map tips, hot links.

#include "ThemeStyleReader.h"

#include "ModuleState.h"
#include "ThemeFormat.h"
#include "UserMessage.h"

#include "ThemeLayer.h"

#include <QDebug>
#include <QSet>
#include <QXmlStreamReader>

#include <qgsaction.h>
#include <qgsactionmanager.h>
#include <qgsexpression.h>
#include <qgsvectorlayer.h>

namespace
{
  // Null when the layer has no map layer or its map layer is not a vector layer.
  QgsVectorLayer *vectorLayerOf( const ThemeLayer &layer )
  {
    return qobject_cast<QgsVectorLayer *>( layer.mapLayer.data() );
  }

  double numberWithPoint( const QString &text, bool *ok )
  {
    return ThemeFormat::parseReal( text.trimmed(), ok );
  }

  //! Steps the reader; false at its end or after a parse error (shown).
  bool next( QXmlStreamReader &xml )
  {
    if ( xml.hasError() )
    {
      // A read of element text inside the loop failed.
      ThemeStyleReader::showXmlParseError( xml );
      return false;
    }
    if ( xml.atEnd() )
      return false;
    xml.readNext();
    if ( xml.hasError() )
    {
      ThemeStyleReader::showXmlParseError( xml );
      return false;
    }
    // True means the reader stands on a new token that the caller can examine.
    return true;
  }

  /**
   * True when the annotation classes of a text layer gave it a reference
   * scale: they hold for the annotations over a display section, which
   * speaks of the layer's symbols.
   */
  bool hasAnnotationScale( const ThemeLayer &layer )
  {
    // All three conditions are needed: a text layer, scaling switched on, and a reference scale
    // that isReferenceScaled accepts.
    return layer.semanticType == ThemeFormat::Value::GenericText && layer.scaleSymbols && isReferenceScaled( layer.referenceScale );
  }

  void readDisplayAttributes( const QXmlStreamReader &xml, ThemeLayer &layer )
  {
    // In that case the display's attributes are ignored entirely, including ScaleSymbols.
    if ( hasAnnotationScale( layer ) )
    {
      qDebug() << "Display: Referenzmaßstab der Annotationklassen bleibt" << layer.referenceScale;
      return;
    }
    const QXmlStreamAttributes attributes = xml.attributes();
    try
    {
      // A display that says nothing about scaling leaves it as it is.
      if ( attributes.hasAttribute( ThemeFormat::Attr::ScaleSymbols ) )
        layer.scaleSymbols = ThemeFormat::isTrue( attributes.value( ThemeFormat::Attr::ScaleSymbols ).toString() );
    }
    catch ( ... )
    {
      qDebug() << "Fehler in Zeile 1396";
    }
    try
    {
      bool ok = false;
      // When the text does not parse, the earlier reference scale stays and nothing is logged.
      const double referenceScale = numberWithPoint( attributes.value( ThemeFormat::Attr::ReferenceScale ).toString(), &ok );
      if ( ok && isReadableReferenceScale( referenceScale ) )
        layer.referenceScale = referenceScale;
      else if ( ok )
        qDebug() << "Display: Referenzmaßstab ungültig, nicht verwendet:" << referenceScale;
    }
    catch ( ... )
    {
      qDebug() << "Fehler in Zeile 1404";
    }
    // This runs whatever the attributes said. For example, ScaleSymbols true combined with a
    // reference scale that isReferenceScaled rejects still ends as false.
    if ( !isReferenceScaled( layer.referenceScale ) )
      layer.scaleSymbols = false;
  }

  void readTransparency( QXmlStreamReader &xml, ThemeLayer &layer )
  {
    const QString text = xml.readElementText();
    qDebug() << "Transparency:" << text;
    bool ok = false;
    // Unreadable text counts as 0 percent transparency, that is, fully opaque.
    double transparency = numberWithPoint( text, &ok );
    if ( !ok )
      transparency = 0;
    qDebug() << transparency;
    if ( QgsVectorLayer *vectorLayer = vectorLayerOf( layer ) )
      vectorLayer->setOpacity( qBound( 0.0, ( 100.0 - transparency ) / 100.0, 1.0 ) );
  }

  void addHotlinkAction( QgsVectorLayer *layer, const QString &fieldName )
  {
    // The field name comes from the file: quoted, it can only name a field.
    const QString reference = fieldName.isEmpty() ? QString() : QgsExpression::quotedColumnRef( fieldName );
    // For example, the field URL gives the command [% "URL" %], which is evaluated for each
    // feature to produce the address to open.
    const QString command = QStringLiteral( "[% " ) + reference + QStringLiteral( " %]" );
    const QSet<QString> scopes { QStringLiteral( "Feature" ), QStringLiteral( "Canvas" ) };
    const QgsAction action( QgsAction::OpenUrl, ThemeStyleReader::hotlinkActionName(), command, QString(), true,
                            QString(), scopes, QString(), false );
    layer->actions()->addAction( action );
    // Each call adds another action, and the Feature default points to the newest one.
    layer->actions()->setDefaultAction( QStringLiteral( "Feature" ), action.id() );
  }
}

namespace ThemeStyleReader
{
  QString hotlinkActionName()
  {
    return QStringLiteral( "Link im Webbrowser öffnen" );
  }

  QString mapTipTemplate( const QString &expression )
  {
    QString result = expression;
    result.replace( QLatin1String( "[" ), QLatin1String( "[%" ) );
    result.replace( QLatin1String( "]" ), QLatin1String( "%]" ) );
    // A map tip is shown as HTML.
    result.replace( QLatin1String( "&vbNewLine" ), QLatin1String( "<br>" ) );
    // This runs after the vbNewLine replacement, which needs its "&". For example, [NAME]
    // &vbNewLine& [ORT] becomes [%NAME%] <br> [%ORT%]. Every other "&" and every double quote is
    // dropped.
    result.remove( QLatin1Char( '&' ) );
    result.remove( QLatin1Char( '"' ) );
    return result;
  }

  void readDisplay( QXmlStreamReader &xml, ThemeLayer &layer )
  {
    try
    {
      // The first pass examines the token the reader already stands on, the display start tag,
      // before stepping on.
      bool first = true;
      while ( first || next( xml ) )
      {
        first = false;
        if ( xml.isStartElement() )
        {
          if ( ThemeFormat::isNamed( xml, QLatin1String( "display" ) ) )
            readDisplayAttributes( xml, layer );
          else if ( xml.name() == ThemeFormat::Tag::Transparency && layer.mapLayer )
            readTransparency( xml, layer );
        }
        else if ( xml.isEndElement() && ThemeFormat::isNamed( xml, QLatin1String( "display" ) ) )
        {
          // Stops on the display end tag, so the caller continues right after the section.
          return;
        }
      }
    }
    catch ( ... )
    {
      UserMessage::critical( nullptr, messageTitle(), QStringLiteral( "Es ist ein Fehler beim Lesen der Display-Eigenschaften aufgetreten." ) );
    }
  }

  void readMapTips( QXmlStreamReader &xml, ThemeLayer &layer )
  {
    try
    {
      // Steps before looking, so the token the reader stands on when called is not examined.
      while ( next( xml ) )
      {
        if ( xml.isStartElement() && xml.name() == QLatin1String( "Expression" ) )
        {
          QgsVectorLayer *vectorLayer = vectorLayerOf( layer );
          if ( vectorLayer )
            vectorLayer->setMapTipTemplate( mapTipTemplate( xml.readElementText() ) );
        }
        else if ( xml.isEndElement() && ThemeFormat::isNamed( xml, QLatin1String( "maptips" ) ) )
        {
          return;
        }
      }
    }
    catch ( ... )
    {
      UserMessage::critical( nullptr, messageTitle(), QStringLiteral( "Es ist ein Fehler beim Setzen der Maptips aufgetreten." ) );
    }
  }

  void readHotlink( QXmlStreamReader &xml, ThemeLayer &layer )
  {
    try
    {
      QString fieldName;
      while ( next( xml ) )
      {
        if ( xml.isStartElement() && xml.name() == QLatin1String( "HotlinkField" ) )
        {
          // A later HotlinkField replaces an earlier one, so only the last is used.
          fieldName = xml.readElementText().trimmed();
        }
        else if ( xml.isEndElement() && ThemeFormat::isNamed( xml, QLatin1String( "hotlink" ) ) )
        {
          // The action is added only at the hotlink end tag, so a section cut short by a parse
          // error or by the reader's end adds none.
          if ( QgsVectorLayer *vectorLayer = vectorLayerOf( layer ) )
            addHotlinkAction( vectorLayer, fieldName );
          return;
        }
      }
    }
    catch ( ... )
    {
      UserMessage::critical( nullptr, messageTitle(), QStringLiteral( "Der Hotlink konnte nicht gesetzt werden." ) );
    }
  }
}
