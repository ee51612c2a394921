#ifndef THEMESTYLEREADER_H
#define THEMESTYLEREADER_H

#include <QString>

class QXmlStreamReader;
class KvplusThema;
class ThemeLayer;
class StyleSectionReaders;

/**
 * Gives the layers of a loaded theme their appearance: reads the theme SLD
 * and the theme XML side by side, pairs their named layers with the layer
 * records by the layer id, and hands each section to its reader.
 */
namespace ThemeStyleReader
{
  /**
   * Styles the layers of \a theme that have a map layer. Both files are read
   * forward only, so their named layers must stand in the same order.
   */
  void applyThemeStyle( KvplusThema &theme );

  /**
   * Reads a "Display" element: scale settings into the record, the
   * transparency onto a vector layer. \a xml stands on the start element.
   */
  void readDisplay( QXmlStreamReader &xml, ThemeLayer &layer );

  /**
   * Reads the head of a layer's classification and gives its vector layer an
   * empty renderer of the right kind; see ClassificationReader.
   */
  void readClassification( QXmlStreamReader &xml, ThemeLayer &layer );

  //! Reads a "maptips" element into the map tip template of a vector layer.
  void readMapTips( QXmlStreamReader &xml, ThemeLayer &layer );

  //! Reads a "hotlink" element into a default action of a vector layer.
  void readHotlink( QXmlStreamReader &xml, ThemeLayer &layer );

  //! Turns an ArcGIS map-tip expression into a QGIS map tip template.
  QString mapTipTemplate( const QString &expression );

  //! The description of the action that a hot link creates.
  QString hotlinkActionName();

  /**
   * Replaces the readers that convert labels, classification and rules
   * (not owned; nullptr restores the built-in ones). Returns the previous.
   */
  StyleSectionReaders *setSectionReaders( StyleSectionReaders *readers );

  //! The parse error box of a theme file reader; \a fileName names the file.
  void showParseError( const QXmlStreamReader &reader, const QString &fileName );

  //! The parse error box of the section readers of the theme XML.
  void showXmlParseError( const QXmlStreamReader &xml );
}

#endif // THEMESTYLEREADER_H
