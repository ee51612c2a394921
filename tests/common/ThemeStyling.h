#ifndef THEMESTYLING_H
#define THEMESTYLING_H

#include "KvplusThema.h"
#include "ThemeFixture.h"
#include "ThemeLayer.h"
#include "ThemeStyleReader.h"

#include <QTemporaryDir>

class QgsMapLayer;

/**
 * The style step on a single layer, for tests that link the theme loader:
 * a theme of one layer L001 is written and its styles are applied as a
 * double-click on the theme applies them.
 */
namespace ThemeStyling
{
  /**
   * Styles \a layer with the theme layer of \a arcGisXml (the children of
   * its ArcGIS element) and \a rulesXml (its SLD rules). Returns the layer
   * record as the style step left it, without the layer.
   */
  inline ThemeLayer styleLayer( QgsMapLayer *layer, const QString &semanticType, const QString &arcGisXml, const QString &rulesXml )
  {
    QTemporaryDir dir;
    ThemeFixture::Theme theme;
    ThemeFixture::Layer fixture = ThemeFixture::shapeLayer( semanticType, QStringLiteral( "daten.shp" ) );
    fixture.id = QStringLiteral( "L001" );
    fixture.arcGisXml = arcGisXml;
    fixture.sldRulesXml = rulesXml;
    theme.layers << fixture;

    ThemeLayer record;
    record.name = fixture.id;
    record.mapLayer = layer;
    KvplusThema styledTheme;
    styledTheme.filePath = ThemeFixture::write( dir.path(), QStringLiteral( "th_1012202612000.xml" ), theme );
    styledTheme.layers << &record;
    ThemeStyleReader::applyThemeStyle( styledTheme );
    record.mapLayer = nullptr;
    return record;
  }
}

#endif // THEMESTYLING_H
