// Styles built with the QGIS API, written in the theme vocabulary and read
// back with the style step: they must come back the same, within what the
// format carries.

#include "KvplusThema.h"
#include "MapPixels.h"
#include "MessageRecorder.h"
#include "QgisTestApp.h"
#include "StyleRoundTrip.h"
#include "TestQgisInterface.h"
#include "ThemeFixture.h"
#include "ThemeLabelCodes.h"

#include "SaveState.h"
#include "ThemeLayer.h"
#include "ThemeStyleReader.h"

#include <QDomDocument>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

#include <qgsapplication.h>
#include <qgscategorizedsymbolrenderer.h>
#include <qgsclassificationmethodregistry.h>
#include <qgsfeature.h>
#include <qgsfillsymbol.h>
#include <qgsfillsymbollayer.h>
#include <qgsgeometry.h>
#include <qgsgraduatedsymbolrenderer.h>
#include <qgslinesymbol.h>
#include <qgslinesymbollayer.h>
#include <qgsmapcanvas.h>
#include <qgsmaprenderersequentialjob.h>
#include <qgsmapsettings.h>
#include <qgsmarkersymbol.h>
#include <qgsmarkersymbollayer.h>
#include <qgsproject.h>
#include <qgsexpression.h>
#include <qgscolorrampshader.h>
#include <qgsmultibandcolorrenderer.h>
#include <qgspalettedrasterrenderer.h>
#include <qgsrasterlayer.h>
#include <qgsrastershader.h>
#include <qgsrulebasedlabeling.h>
#include <qgssinglebandpseudocolorrenderer.h>
#include <qgsrulebasedrenderer.h>
#include <qgstextbuffersettings.h>
#include <qgstextformat.h>
#include <qgsvectorlayerlabeling.h>
#include <qgssinglesymbolrenderer.h>
#include <qgsvectordataprovider.h>
#include <qgsvectorlayer.h>

namespace
{
  using Style = std::function<void( QgsVectorLayer * )>;

  // One data row of the style tests: name becomes the row's tag, geometry picks the memory layer
  // kind and style puts renderer, opacity, visibility or labels on that layer.
  struct Row
  {
    const char *name;
    QgsWkbTypes::GeometryType geometry;
    Style style;
  };

  // Path of the SVG written in initTestCase; svgMarker reads it when a row's style runs inside a
  // test, after it has been set.
  QString sSvgPath;

  // The caller owns the returned layer. Any geometry other than point or line gives a polygon
  // layer; the fields art and wert are those the categorized and graduated renderers and the
  // labels use.
  QgsVectorLayer *memoryLayer( QgsWkbTypes::GeometryType geometry )
  {
    const QString kind = geometry == QgsWkbTypes::PointGeometry ? QStringLiteral( "Point" )
                         : geometry == QgsWkbTypes::LineGeometry ? QStringLiteral( "LineString" ) : QStringLiteral( "Polygon" );
    return new QgsVectorLayer( kind + QStringLiteral( "?crs=EPSG:25832&field=art:string&field=wert:double" ), QStringLiteral( "Stil" ),
                               QStringLiteral( "memory" ) );
  }

  // Symbol layers

  QgsSimpleMarkerSymbolLayer *simpleMarker( QgsSimpleMarkerSymbolLayerBase::Shape shape = QgsSimpleMarkerSymbolLayerBase::Square )
  {
    // Size 3, angle 30, red fill and blue stroke 0.5 wide, offset (1, 2), so every row using it
    // carries angle, offset and outline through the round trip.
    QgsSimpleMarkerSymbolLayer *marker = new QgsSimpleMarkerSymbolLayer( shape, 3.0, 30.0, Qgis::ScaleMethod::ScaleArea,
        QColor( 255, 0, 0 ), QColor( 0, 0, 255 ) );
    marker->setStrokeWidth( 0.5 );
    marker->setOffset( QPointF( 1.0, 2.0 ) );
    return marker;
  }

  QgsFontMarkerSymbolLayer *fontMarker()
  {
    // The character "#" of DejaVu Sans, size 4, green, turned 45 degrees and offset by (0.5, -1).
    QgsFontMarkerSymbolLayer *marker = new QgsFontMarkerSymbolLayer( QStringLiteral( "DejaVu Sans" ), QStringLiteral( "#" ), 4.0,
        QColor( 0, 128, 0 ), 45.0 );
    marker->setOffset( QPointF( 0.5, -1.0 ) );
    return marker;
  }

  QgsSvgMarkerSymbolLayer *svgMarker()
  {
    // Size 5, angle 90; the fill colour replaces param(fill) in the SVG written by initTestCase.
    QgsSvgMarkerSymbolLayer *marker = new QgsSvgMarkerSymbolLayer( sSvgPath, 5.0, 90.0 );
    marker->setFillColor( QColor( 10, 20, 30 ) );
    return marker;
  }

  QgsSimpleLineSymbolLayer *simpleLine( Qt::PenStyle style, const QColor &color = QColor( 200, 100, 50 ), double width = 0.5 )
  {
    // Colour (200, 100, 50) and width 0.5 unless given.
    return new QgsSimpleLineSymbolLayer( color, width, style );
  }

  QgsSimpleLineSymbolLayer *cartographicLine()
  {
    // Black, width 1, with the custom dash pattern 5, 2, 1, 2, round caps, mitred joins and an
    // offset of 1: the cartographic line attributes the format carries.
    QgsSimpleLineSymbolLayer *line = simpleLine( Qt::SolidLine, QColor( 0, 0, 0 ), 1.0 );
    line->setUseCustomDashPattern( true );
    line->setCustomDashVector( { 5, 2, 1, 2 } );
    line->setPenCapStyle( Qt::RoundCap );
    line->setPenJoinStyle( Qt::MiterJoin );
    line->setOffset( 1.0 );
    return line;
  }

  QgsMarkerLineSymbolLayer *markerLine()
  {
    // Default interval and placement; a marker symbol of one red circle becomes the line's
    // sub-symbol.
    QgsMarkerLineSymbolLayer *line = new QgsMarkerLineSymbolLayer();
    line->setSubSymbol( new QgsMarkerSymbol( QgsSymbolLayerList() << simpleMarker( QgsSimpleMarkerSymbolLayerBase::Circle ) ) );
    return line;
  }

  QgsSimpleFillSymbolLayer *simpleFill( Qt::BrushStyle brush, Qt::PenStyle stroke = Qt::SolidLine )
  {
    // Blue-grey brush in the given style and a dark stroke 0.8 wide in the given pen style; the
    // NoBrush and NoPen rows test an empty brush or border.
    QgsSimpleFillSymbolLayer *fill = new QgsSimpleFillSymbolLayer( QColor( 100, 150, 200 ), brush, QColor( 20, 40, 60 ), stroke, 0.8 );
    return fill;
  }

  QgsLinePatternFillSymbolLayer *linePatternFill()
  {
    QgsLinePatternFillSymbolLayer *fill = new QgsLinePatternFillSymbolLayer();
    fill->setLineAngle( 45.0 );
    fill->setDistance( 3.0 );
    fill->setOffset( 0.5 );
    fill->setSubSymbol( new QgsLineSymbol( QgsSymbolLayerList() << simpleLine( Qt::SolidLine, QColor( 0, 0, 255 ), 0.3 ) ) );
    return fill;
  }

  QgsPointPatternFillSymbolLayer *pointPatternFill()
  {
    // Squares 4 apart across and 3 down, with displacements of 1 and 2.
    QgsPointPatternFillSymbolLayer *fill = new QgsPointPatternFillSymbolLayer();
    fill->setDistanceX( 4.0 );
    fill->setDistanceY( 3.0 );
    fill->setDisplacementX( 1.0 );
    fill->setDisplacementY( 2.0 );
    fill->setSubSymbol( new QgsMarkerSymbol( QgsSymbolLayerList() << simpleMarker() ) );
    return fill;
  }

  // Renderers

  Style single( std::function<QgsSymbol *()> symbol )
  {
    // The symbol factory runs on every call, so each layer styled with this Style gets a symbol of
    // its own; metresWrittenAsMapUnitsInAMapInMetres styles two layers from one row.
    return [symbol]( QgsVectorLayer * layer )
    {
      layer->setRenderer( new QgsSingleSymbolRenderer( symbol() ) );
    };
  }

  Style markers( std::function<QgsSymbolLayerList()> layers )
  {
    // Wraps the row's layer list in a marker symbol; lines and fills below do the same for their
    // kinds.
    return single( [layers] { return new QgsMarkerSymbol( layers() ); } );
  }

  Style lines( std::function<QgsSymbolLayerList()> layers )
  {
    return single( [layers] { return new QgsLineSymbol( layers() ); } );
  }

  Style fills( std::function<QgsSymbolLayerList()> layers )
  {
    return single( [layers] { return new QgsFillSymbol( layers() ); } );
  }

  QgsSymbol *scaledSymbol( QgsSymbol *symbol, QgsUnitTypes::RenderUnit unit = QgsUnitTypes::RenderMapUnits )
  {
    // Map units unless a unit is given; every row built with it must come back with scaled
    // symbols.
    symbol->setOutputUnit( unit );
    // The minimum scale 1000 of the map-unit scale is the 1:1000 that vectorStyles and
    // scaledStylesFromAMapInDegrees expect back as the reference scale.
    symbol->setMapUnitScale( QgsMapUnitScale( 1000, 0 ) );
    return symbol;
  }

  Style categorized()
  {
    return []( QgsVectorLayer * layer )
    {
      // Four classes: A labelled Acker, B labelled Bach but switched off, C without a label, and
      // the empty value as the class for all other values.
      QgsCategoryList categories;
      categories << QgsRendererCategory( QStringLiteral( "A" ), new QgsFillSymbol( QgsSymbolLayerList() << simpleFill( Qt::SolidPattern ) ), QStringLiteral( "Acker" ) );
      categories << QgsRendererCategory( QStringLiteral( "B" ), new QgsFillSymbol( QgsSymbolLayerList() << simpleFill( Qt::CrossPattern ) ), QStringLiteral( "Bach" ), false );
      categories << QgsRendererCategory( QStringLiteral( "C" ), new QgsFillSymbol( QgsSymbolLayerList() << simpleFill( Qt::VerPattern ) ), QString() );
      categories << QgsRendererCategory( QString(), new QgsFillSymbol( QgsSymbolLayerList() << simpleFill( Qt::HorPattern ) ), QString() );
      QgsCategorizedSymbolRenderer *renderer = new QgsCategorizedSymbolRenderer( QStringLiteral( "art" ), categories );
      // The source symbol is a plain solid fill, separate from the class symbols.
      renderer->setSourceSymbol( new QgsFillSymbol( QgsSymbolLayerList() << simpleFill( Qt::SolidPattern ) ) );
      layer->setRenderer( renderer );
    };
  }

  Style graduated( const QString &methodId )
  {
    return [methodId]( QgsVectorLayer * layer )
    {
      QgsRangeList ranges;
      // Four ranges from five bounds, e.g. i = 2 gives 20 to 30.5, a red of 100 and a width of
      // 2.5, labelled Stufe 3; the bounds 30.5 and 100.25 test that decimals are kept.
      const double bounds[] = { 0, 10, 20, 30.5, 100.25 };
      for ( int i = 0; i < 4; ++i )
      {
        QgsLineSymbol *symbol = new QgsLineSymbol( QgsSymbolLayerList() << simpleLine( Qt::SolidLine, QColor( 50 * i, 0, 0 ), 0.5 + i ) );
        ranges << QgsRendererRange( bounds[i], bounds[i + 1], symbol, QStringLiteral( "Stufe %1" ).arg( i + 1 ) );
      }
      QgsGraduatedSymbolRenderer *renderer = new QgsGraduatedSymbolRenderer( QStringLiteral( "wert" ), ranges );
      // The method is looked up by its registry id; vectorStyles compares that id after the round
      // trip through methodIdOf.
      renderer->setClassificationMethod( QgsApplication::classificationMethodRegistry()->method( methodId ) );
      renderer->setSourceSymbol( new QgsLineSymbol( QgsSymbolLayerList() << simpleLine( Qt::SolidLine ) ) );
      layer->setRenderer( renderer );
    };
  }

  const std::vector<Row> &rows()
  {
    // Built once on first use, so the _data slot and the test see the same vector and the index
    // from QFETCH points at the same row.
    static const std::vector<Row> sRows
    {
      { "einfacher Marker mit Winkel, Versatz und Umriss", QgsWkbTypes::PointGeometry, markers( [] { return QgsSymbolLayerList() << simpleMarker(); } ) },
      { "Marker Kreuz, Kreuz2, Raute", QgsWkbTypes::PointGeometry, markers( [] { return QgsSymbolLayerList() << simpleMarker( QgsSimpleMarkerSymbolLayerBase::Cross ) << simpleMarker( QgsSimpleMarkerSymbolLayerBase::Cross2 ) << simpleMarker( QgsSimpleMarkerSymbolLayerBase::Diamond ); } ) },
      { "Schriftmarker", QgsWkbTypes::PointGeometry, markers( [] { return QgsSymbolLayerList() << fontMarker(); } ) },
      { "SVG-Marker", QgsWkbTypes::PointGeometry, markers( [] { return QgsSymbolLayerList() << svgMarker(); } ) },
      { "Marker halbtransparent, gesperrt, ausgeschaltet", QgsWkbTypes::PointGeometry, markers( []
        {
          QgsSimpleMarkerSymbolLayer *marker = simpleMarker();
          // Half transparent red fill and a locked layer; the font marker after it is switched
          // off.
          marker->setColor( QColor( 255, 0, 0, 128 ) );
          marker->setLocked( true );
          QgsFontMarkerSymbolLayer *font = fontMarker();
          font->setEnabled( false );
          return QgsSymbolLayerList() << marker << font;
        } ) },
      { "Marker mehrschichtig in Reihenfolge", QgsWkbTypes::PointGeometry, markers( [] { return QgsSymbolLayerList() << simpleMarker( QgsSimpleMarkerSymbolLayerBase::Circle ) << fontMarker() << svgMarker(); } ) },
      { "einfache Linien aller Stile", QgsWkbTypes::LineGeometry, lines( []
        {
          // Every Qt pen style, one layer each; the DashDotDot layer is half transparent black and
          // the NoPen layer draws nothing.
          return QgsSymbolLayerList() << simpleLine( Qt::SolidLine ) << simpleLine( Qt::DashLine ) << simpleLine( Qt::DotLine )
          << simpleLine( Qt::DashDotLine ) << simpleLine( Qt::DashDotDotLine, QColor( 0, 0, 0, 128 ) ) << simpleLine( Qt::NoPen );
        } ) },
      { "kartografische Linie mit Muster, Ende, Verbindung und Versatz", QgsWkbTypes::LineGeometry, lines( [] { return QgsSymbolLayerList() << cartographicLine(); } ) },
      { "Linie mit Ende und Verbindung ohne Muster", QgsWkbTypes::LineGeometry, lines( []
        {
          QgsSimpleLineSymbolLayer *line = simpleLine( Qt::DashLine );
          // Cap and join set on a dashed line without a custom pattern, so they are carried on
          // their own.
          line->setPenCapStyle( Qt::FlatCap );
          line->setPenJoinStyle( Qt::RoundJoin );
          return QgsSymbolLayerList() << line;
        } ) },
      { "Markerlinie über einfacher Linie", QgsWkbTypes::LineGeometry, lines( [] { return QgsSymbolLayerList() << simpleLine( Qt::SolidLine ) << markerLine(); } ) },
      { "Fläche voll", QgsWkbTypes::PolygonGeometry, fills( [] { return QgsSymbolLayerList() << simpleFill( Qt::SolidPattern ); } ) },
      { "Fläche ohne Füllung", QgsWkbTypes::PolygonGeometry, fills( [] { return QgsSymbolLayerList() << simpleFill( Qt::NoBrush ); } ) },
      { "Fläche waagrecht", QgsWkbTypes::PolygonGeometry, fills( [] { return QgsSymbolLayerList() << simpleFill( Qt::HorPattern ); } ) },
      { "Fläche senkrecht", QgsWkbTypes::PolygonGeometry, fills( [] { return QgsSymbolLayerList() << simpleFill( Qt::VerPattern ); } ) },
      { "Fläche schräg vorwärts", QgsWkbTypes::PolygonGeometry, fills( [] { return QgsSymbolLayerList() << simpleFill( Qt::FDiagPattern ); } ) },
      { "Fläche schräg rückwärts", QgsWkbTypes::PolygonGeometry, fills( [] { return QgsSymbolLayerList() << simpleFill( Qt::BDiagPattern ); } ) },
      { "Fläche Kreuz", QgsWkbTypes::PolygonGeometry, fills( [] { return QgsSymbolLayerList() << simpleFill( Qt::CrossPattern ); } ) },
      { "Fläche Schrägkreuz", QgsWkbTypes::PolygonGeometry, fills( [] { return QgsSymbolLayerList() << simpleFill( Qt::DiagCrossPattern ); } ) },
      { "Fläche ohne Umriss", QgsWkbTypes::PolygonGeometry, fills( [] { return QgsSymbolLayerList() << simpleFill( Qt::SolidPattern, Qt::NoPen ); } ) },
      { "Fläche gestrichelter Umriss", QgsWkbTypes::PolygonGeometry, fills( [] { return QgsSymbolLayerList() << simpleFill( Qt::SolidPattern, Qt::DashLine ); } ) },
      { "Linienmusterfüllung", QgsWkbTypes::PolygonGeometry, fills( [] { return QgsSymbolLayerList() << linePatternFill(); } ) },
      { "Punktmusterfüllung", QgsWkbTypes::PolygonGeometry, fills( [] { return QgsSymbolLayerList() << pointPatternFill(); } ) },
      { "Fläche mehrschichtig mit Randlinie", QgsWkbTypes::PolygonGeometry, fills( []
        {
          // Three layers in order: a fill without border, a line pattern over it and a dashed
          // black border 1 wide on top.
          return QgsSymbolLayerList() << simpleFill( Qt::SolidPattern, Qt::NoPen ) << linePatternFill() << simpleLine( Qt::DashLine, QColor( 0, 0, 0 ), 1.0 );
        } ) },
      { "skalierte Marker", QgsWkbTypes::PointGeometry, single( []
        {
          QgsSimpleMarkerSymbolLayer *marker = simpleMarker();
          // Larger than the paper rows: size 10, stroke 2 and offset (2, 4), all in map units at
          // 1:1000 through scaledSymbol.
          marker->setSize( 10.0 );
          marker->setStrokeWidth( 2.0 );
          marker->setOffset( QPointF( 2.0, 4.0 ) );
          return scaledSymbol( new QgsMarkerSymbol( QgsSymbolLayerList() << marker ) );
        } ) },
      { "skalierte Linien", QgsWkbTypes::LineGeometry, single( []
        {
          QgsSimpleLineSymbolLayer *line = cartographicLine();
          // Width 5, offset 2 and dashes of 20 and 10, in map units.
          line->setWidth( 5.0 );
          line->setOffset( 2.0 );
          line->setCustomDashVector( { 20, 10 } );
          return scaledSymbol( new QgsLineSymbol( QgsSymbolLayerList() << line ) );
        } ) },
      { "Einzelwerte mit ausgeschalteter, unbeschrifteter und Sammelklasse", QgsWkbTypes::PolygonGeometry, categorized() },
      { "abgestuft gleiche Intervalle", QgsWkbTypes::LineGeometry, graduated( QStringLiteral( "EqualInterval" ) ) },
      { "abgestuft Quantile", QgsWkbTypes::LineGeometry, graduated( QStringLiteral( "Quantile" ) ) },
      { "abgestuft natürliche Brüche", QgsWkbTypes::LineGeometry, graduated( QStringLiteral( "Jenks" ) ) },
      { "abgestuft Standardabweichung", QgsWkbTypes::LineGeometry, graduated( QStringLiteral( "StdDev" ) ) },
      { "abgestuft eigene Klassen", QgsWkbTypes::LineGeometry, graduated( QStringLiteral( "Custom" ) ) },
      { "Deckkraft und Maßstabsbereich", QgsWkbTypes::PointGeometry, []( QgsVectorLayer * layer )
        {
          layer->setRenderer( new QgsSingleSymbolRenderer( new QgsMarkerSymbol( QgsSymbolLayerList() << simpleMarker() ) ) );
          // Opacity 0.7 and visibility between 1:25000 and 1:500; vectorStyles compares both on
          // the target layer.
          layer->setOpacity( 0.7 );
          layer->setScaleBasedVisibility( true );
          layer->setMinimumScale( 25000 );
          layer->setMaximumScale( 500 );
        } },
    };
    return sRows;
  }

  // Styles of a map in degrees

  //! A user's symbols in QGIS's metres on the ground, given at the reference scale 1:1000 of their map-unit scale.
  QgsSymbol *metreSymbol( QgsSymbol *symbol )
  {
    // Like scaledSymbol but in metres on the ground, the unit QGIS offers for a map in degrees.
    return scaledSymbol( symbol, QgsUnitTypes::RenderMetersInMapUnits );
  }

  QgsLineSymbol *dashedMetreLine()
  {
    QgsSimpleLineSymbolLayer *line = cartographicLine();
    line->setWidth( 5.0 );
    line->setOffset( 2.0 );
    line->setCustomDashVector( { 20, 10 } );
    // The cast holds because scaledSymbol returns the symbol it was given.
    return static_cast<QgsLineSymbol *>( metreSymbol( new QgsLineSymbol( QgsSymbolLayerList() << line ) ) );
  }

  const std::vector<Row> &metreRows()
  {
    // Shared by scaledStylesFromAMapInDegrees and metresWrittenAsMapUnitsInAMapInMetres, whose
    // data slot reuses the former's.
    static const std::vector<Row> sRows
    {
      { "Marker mit Umriss und Versatz", QgsWkbTypes::PointGeometry, single( []
        {
          QgsSimpleMarkerSymbolLayer *marker = simpleMarker();
          marker->setSize( 10.0 );
          marker->setStrokeWidth( 2.0 );
          marker->setOffset( QPointF( 2.0, 4.0 ) );
          return metreSymbol( new QgsMarkerSymbol( QgsSymbolLayerList() << marker ) );
        } ) },
      { "kartografische Linie mit Muster und Versatz", QgsWkbTypes::LineGeometry, single( [] { return dashedMetreLine(); } ) },
      { "Fläche mit Randlinie", QgsWkbTypes::PolygonGeometry, single( []
        {
          // A fill without border and a dashed black border 3 m wide on top.
          return metreSymbol( new QgsFillSymbol( QgsSymbolLayerList() << simpleFill( Qt::SolidPattern, Qt::NoPen )
                                                 << simpleLine( Qt::DashLine, QColor( 0, 0, 0 ), 3.0 ) ) );
        } ) },
      { "Linie mit Beschriftung, Freistellung und Abstand", QgsWkbTypes::LineGeometry, []( QgsVectorLayer * layer )
        {
          layer->setRenderer( new QgsSingleSymbolRenderer( dashedMetreLine() ) );
          QgsPalLayerSettings settings;
          settings.fieldName = QStringLiteral( "art" );
          settings.placement = QgsPalLayerSettings::Line;
          // Label 5 m off the line and a halo of 2 m, both on the ground; the degrees test expects
          // the distance kept in metres and the halo turned into 2 mm at 1:1000.
          settings.dist = 5.0;
          settings.distUnits = QgsUnitTypes::RenderMetersInMapUnits;
          QgsTextFormat format;
          QgsTextBufferSettings buffer;
          buffer.setEnabled( true );
          buffer.setSize( 2.0 );
          buffer.setSizeUnit( QgsUnitTypes::RenderMetersInMapUnits );
          format.setBuffer( buffer );
          settings.setFormat( format );
          layer->setLabeling( new QgsVectorLayerSimpleLabeling( settings ) );
          layer->setLabelsEnabled( true );
        } },
    };
    return sRows;
  }

  // Saved and loaded again and again

  //! A simple fill without stroke (bottom) and a simple line above it, as a loaded theme gives a polygon symbol.
  QgsFillSymbol *fillWithLineLayer( const QColor &fill )
  {
    // The fill's stroke colour is fully transparent, so only the line layer above draws the
    // border.
    return new QgsFillSymbol( QgsSymbolLayerList() << new QgsSimpleFillSymbolLayer( fill, Qt::SolidPattern, QColor( 0, 0, 0, 0 ) )
                              << simpleLine( Qt::SolidLine, QColor( 20, 40, 60 ), 0.6 ) );
  }

  const std::vector<Row> &cycleRows()
  {
    // Polygon styles shaped as a loaded theme gives them, saved again and again in
    // savedAgainKeepsTheLayersOfOneSave.
    static const std::vector<Row> sRows
    {
      { "Füllung mit Linienebene", QgsWkbTypes::PolygonGeometry, single( [] { return fillWithLineLayer( QColor( 100, 150, 200 ) ); } ) },
      { "Fläche nur aus einer Linienebene", QgsWkbTypes::PolygonGeometry, fills( [] { return QgsSymbolLayerList() << simpleLine( Qt::DashLine, QColor( 0, 0, 0 ), 1.0 ); } ) },
      { "Klassensymbole von Einzelwerten", QgsWkbTypes::PolygonGeometry, []( QgsVectorLayer * layer )
        {
          QgsCategoryList categories;
          categories << QgsRendererCategory( QStringLiteral( "A" ), fillWithLineLayer( QColor( 200, 100, 50 ) ), QStringLiteral( "Acker" ) );
          // Class B's symbol is a polygon symbol made only of a blue line layer 2 wide.
          categories << QgsRendererCategory( QStringLiteral( "B" ), new QgsFillSymbol( QgsSymbolLayerList() << simpleLine( Qt::SolidLine, QColor( 0, 0, 255 ), 2.0 ) ),
                                             QStringLiteral( "Bach" ) );
          layer->setRenderer( new QgsCategorizedSymbolRenderer( QStringLiteral( "art" ), categories ) );
        } },
    };
    return sRows;
  }

  //! Every layer of every class symbol: its class, colours and widths.
  QStringList layerList( const QgsFeatureRenderer *renderer )
  {
    // One string per symbol of the renderer, its layers joined by " | "; e.g. a line layer of
    // colour (20, 40, 60) and width 0.6 reads "SimpleLine #ff14283c 0.6".
    QStringList list;
    QgsRenderContext context;
    const QgsSymbolList symbols = renderer->symbols( context );
    for ( QgsSymbol *symbol : symbols )
    {
      QStringList layers;
      for ( int i = 0; i < symbol->symbolLayerCount(); ++i )
      {
        const QgsSymbolLayer *layer = symbol->symbolLayer( i );
        // Class and ARGB colour, so a change of transparency shows as well.
        QString text = layer->layerType() + QLatin1Char( ' ' ) + layer->color().name( QColor::HexArgb );
        if ( const QgsSimpleLineSymbolLayer *line = dynamic_cast<const QgsSimpleLineSymbolLayer *>( layer ) )
          text += QStringLiteral( " %1" ).arg( line->width() );
        if ( const QgsSimpleFillSymbolLayer *fill = dynamic_cast<const QgsSimpleFillSymbolLayer *>( layer ) )
          text += QStringLiteral( " Rand %1 %2" ).arg( fill->strokeColor().name( QColor::HexArgb ) ).arg( fill->strokeWidth() );
        layers << text;
      }
      list << layers.join( QStringLiteral( " | " ) );
    }
    return list;
  }

  //! Two squares of the classes A and B drawn with \a renderer.
  QImage drawnSquares( const QgsFeatureRenderer *renderer )
  {
    // Square A spans x 500100 to 500400, square B 500600 to 500900, both y 5700100 to 5700400;
    // 1000 by 500 m drawn into 200 by 100 px gives 5 m per pixel, so each square is 60 px wide.
    std::unique_ptr<QgsVectorLayer> layer( memoryLayer( QgsWkbTypes::PolygonGeometry ) );
    for ( const char *art : { "A", "B" } )
    {
      // art[0] - 'A' is 0 for A and 1 for B, shifting B 500 m east.
      const double x = 500000 + ( art[0] - 'A' ) * 500;
      QgsFeature feature( layer->fields() );
      feature.setAttribute( QStringLiteral( "art" ), QString::fromLatin1( art ) );
      feature.setGeometry( QgsGeometry::fromRect( QgsRectangle( x + 100, 5700100, x + 400, 5700400 ) ) );
      layer->dataProvider()->addFeature( feature );
    }
    // A clone, so the renderer stays with the layer it came from.
    layer->setRenderer( renderer->clone() );
    QgsMapSettings settings;
    settings.setLayers( { layer.get() } );
    settings.setDestinationCrs( layer->crs() );
    settings.setOutputSize( QSize( 200, 100 ) );
    settings.setBackgroundColor( Qt::white );
    settings.setExtent( QgsRectangle( 500000, 5700000, 501000, 5700500 ) );
    QgsMapRendererSequentialJob job( settings );
    // A sequential job waited on, so the image is complete when returned.
    job.start();
    job.waitForFinished();
    return job.renderedImage();
  }

  // Labels

  QgsPalLayerSettings labelSettings( const QString &field, bool isExpression )
  {
    // Bold DejaVu Sans, 10 points, red, with a white halo of 1 mm; isExpression tells whether
    // field holds a field name or an expression.
    QgsPalLayerSettings settings;
    settings.fieldName = field;
    settings.isExpression = isExpression;
    QgsTextFormat format;
    QFont font( QStringLiteral( "DejaVu Sans" ) );
    font.setBold( true );
    format.setFont( font );
    format.setSize( 10 );
    format.setSizeUnit( QgsUnitTypes::RenderPoints );
    format.setColor( QColor( 200, 0, 0 ) );
    QgsTextBufferSettings buffer;
    buffer.setEnabled( true );
    buffer.setSize( 1.0 );
    buffer.setSizeUnit( QgsUnitTypes::RenderMillimeters );
    buffer.setColor( QColor( 255, 255, 255 ) );
    format.setBuffer( buffer );
    settings.setFormat( format );
    return settings;
  }

  //! The label expression as QGIS evaluates it: a field becomes its quoted reference.
  QString labelExpression( const QgsPalLayerSettings &settings )
  {
    // E.g. the field art gives "art" in double quotes, so a field read back as an expression of
    // that reference compares equal.
    return settings.isExpression ? settings.fieldName : QgsExpression::quotedColumnRef( settings.fieldName );
  }

  QStringList labelDifferences( const QgsPalLayerSettings &e, const QgsPalLayerSettings &a, const QString &where, QgsWkbTypes::GeometryType geometry )
  {
    QStringList d;
    // Compares as QVariant and records what differs, prefixed with where.
    auto check = [&d, &where]( const QString & what, const QVariant & expected, const QVariant & actual )
    {
      if ( expected != actual )
        d << QStringLiteral( "%1: %2 erwartet %3, gelesen %4" ).arg( where, what, expected.toString(), actual.toString() );
    };
    check( QStringLiteral( "Ausdruck" ), labelExpression( e ), labelExpression( a ) );
    check( QStringLiteral( "Schriftart" ), e.format().font().family(), a.format().font().family() );
    check( QStringLiteral( "fett" ), e.format().font().bold(), a.format().font().bold() );
    check( QStringLiteral( "kursiv" ), e.format().font().italic(), a.format().font().italic() );
    check( QStringLiteral( "Größe" ), e.format().size(), a.format().size() );
    check( QStringLiteral( "Farbe" ), e.format().color().name(), a.format().color().name() );
    check( QStringLiteral( "Freistellung" ), e.format().buffer().enabled(), a.format().buffer().enabled() );
    // Halo colour and size matter only when the expected halo is on.
    if ( e.format().buffer().enabled() )
    {
      check( QStringLiteral( "Freistellung Farbe" ), e.format().buffer().color().name(), a.format().buffer().color().name() );
      check( QStringLiteral( "Freistellung Größe" ), e.format().buffer().size(), a.format().buffer().size() );
    }
    check( QStringLiteral( "Platzierung" ), int( e.placement ), int( a.placement ) );
    // The quadrant is compared only for placement over the point.
    if ( e.placement == QgsPalLayerSettings::OverPoint )
      check( QStringLiteral( "Quadrant" ), int( e.quadOffset ), int( a.quadOffset ) );
    if ( geometry == QgsWkbTypes::LineGeometry )
    {
      // The label readers add the flags read to QGIS's default flags.
      const QgsLabeling::LinePlacementFlags defaults = QgsPalLayerSettings().lineSettings().placementFlags();
      // E.g. an expected OnLine must come back as OnLine together with every default flag.
      check( QStringLiteral( "Linienplatzierung" ), int( e.lineSettings().placementFlags() | defaults ), int( a.lineSettings().placementFlags() ) );
      check( QStringLiteral( "Abstand" ), e.dist, a.dist );
    }
    if ( geometry == QgsWkbTypes::PolygonGeometry )
      check( QStringLiteral( "nur innen" ), e.centroidInside, a.centroidInside );
    return d;
  }

  QStringList labelingDifferences( const QgsVectorLayer *expected, const QgsVectorLayer *actual )
  {
    QStringList d;
    // Stops here because every check below reads the target's labeling.
    if ( !actual->labeling() )
      return { QStringLiteral( "keine Beschriftung gelesen" ) };
    // A type mismatch ends the comparison before the rule-based casts below.
    if ( expected->labeling()->type() != actual->labeling()->type() )
      return { QStringLiteral( "Beschriftungsart %1 erwartet, %2 gelesen" ).arg( expected->labeling()->type(), actual->labeling()->type() ) };
    if ( expected->labelsEnabled() != actual->labelsEnabled() )
      d << QStringLiteral( "Beschriftung an: %1 erwartet" ).arg( expected->labelsEnabled() );
    // Simple labeling has one settings object to compare, labelled Beschriftung.
    if ( expected->labeling()->type() == QLatin1String( "simple" ) )
      return d << labelDifferences( expected->labeling()->settings(), actual->labeling()->settings(), QStringLiteral( "Beschriftung" ), expected->geometryType() );

    // Only the root's direct children are compared, in order.
    const QgsRuleBasedLabeling::RuleList e = static_cast<const QgsRuleBasedLabeling *>( expected->labeling() )->rootRule()->children();
    const QgsRuleBasedLabeling::RuleList a = static_cast<const QgsRuleBasedLabeling *>( actual->labeling() )->rootRule()->children();
    // Different rule counts end the comparison, as the pairs below would not line up.
    if ( e.size() != a.size() )
      return d << QStringLiteral( "%1 Regeln erwartet, %2 gelesen" ).arg( e.size() ).arg( a.size() );
    for ( int i = 0; i < e.size(); ++i )
    {
      const QString where = QStringLiteral( "Regel %1" ).arg( i );
      // A rule for all features is written with the filter TRUE.
      const QString filter = e.at( i )->filterExpression().isEmpty() ? QStringLiteral( "TRUE" ) : e.at( i )->filterExpression();
      if ( filter != a.at( i )->filterExpression() )
        d << where + QStringLiteral( ": Filter " ) + a.at( i )->filterExpression();
      // The label readers take the class name in lower case.
      if ( e.at( i )->description().toLower() != a.at( i )->description() )
        d << where + QStringLiteral( ": Beschreibung " ) + a.at( i )->description();
      // Scale limits must come back exactly.
      if ( e.at( i )->minimumScale() != a.at( i )->minimumScale() || e.at( i )->maximumScale() != a.at( i )->maximumScale() )
        d << where + QStringLiteral( ": Maßstab %1 bis %2" ).arg( a.at( i )->minimumScale() ).arg( a.at( i )->maximumScale() );
      // Each rule's label settings are compared like simple labeling, labelled with the rule's
      // index.
      d << labelDifferences( *e.at( i )->settings(), *a.at( i )->settings(), where, expected->geometryType() );
    }
    return d;
  }

  // A label test row: name and geometry as in Row, and a function that sets labeling and its
  // on/off state on the layer.
  struct LabelRow
  {
    const char *name;
    QgsWkbTypes::GeometryType geometry;
    std::function<void( QgsVectorLayer * )> label;
  };

  const std::vector<LabelRow> &labelRows()
  {
    static const std::vector<LabelRow> sRows
    {
      { "einfach, Feld, fester Platz oben rechts", QgsWkbTypes::PointGeometry, []( QgsVectorLayer * layer )
        {
          QgsPalLayerSettings settings = labelSettings( QStringLiteral( "art" ), false );
          // Fixed over the point in the upper right quadrant, so labelDifferences also compares
          // the quadrant.
          settings.placement = QgsPalLayerSettings::OverPoint;
          settings.quadOffset = QgsPalLayerSettings::QuadrantAboveRight;
          layer->setLabeling( new QgsVectorLayerSimpleLabeling( settings ) );
          layer->setLabelsEnabled( true );
        } },
      { "einfach, Punkt um den Punkt", QgsWkbTypes::PointGeometry, []( QgsVectorLayer * layer )
        {
          // Placement left as the settings give it.
          layer->setLabeling( new QgsVectorLayerSimpleLabeling( labelSettings( QStringLiteral( "art" ), false ) ) );
          layer->setLabelsEnabled( true );
        } },
      { "einfach, Ausdruck, Linie gekrümmt auf der Linie", QgsWkbTypes::LineGeometry, []( QgsVectorLayer * layer )
        {
          // An expression joining art and wert, curved on the line, 5 map units away.
          QgsPalLayerSettings settings = labelSettings( QStringLiteral( "\"art\" || ' ' || \"wert\"" ), true );
          settings.placement = QgsPalLayerSettings::Curved;
          settings.lineSettings().setPlacementFlags( QgsLabeling::OnLine );
          settings.dist = 5;
          settings.distUnits = QgsUnitTypes::RenderMapUnits;
          layer->setLabeling( new QgsVectorLayerSimpleLabeling( settings ) );
          layer->setLabelsEnabled( true );
        } },
      { "einfach, ausgeschaltet", QgsWkbTypes::PointGeometry, []( QgsVectorLayer * layer )
        {
          layer->setLabeling( new QgsVectorLayerSimpleLabeling( labelSettings( QStringLiteral( "art" ), false ) ) );
          // Labeling is set but switched off, so labelsEnabled must come back false with the
          // settings still read.
          layer->setLabelsEnabled( false );
        } },
      { "regelbasiert mit Maßstabsbereich, Fläche waagrecht innen", QgsWkbTypes::PolygonGeometry, []( QgsVectorLayer * layer )
        {
          // The root rule has no settings; only its children carry labels.
          QgsRuleBasedLabeling::Rule *root = new QgsRuleBasedLabeling::Rule( nullptr );
          QgsPalLayerSettings first = labelSettings( QStringLiteral( "art" ), false );
          first.placement = QgsPalLayerSettings::Horizontal;
          first.centroidInside = true;
          // Rule A: visible from 1:25000 down to 1:500, horizontal and inside the polygon,
          // described Acker, which must come back as acker.
          root->appendChild( new QgsRuleBasedLabeling::Rule( new QgsPalLayerSettings( first ), 500, 25000, QStringLiteral( "\"art\" = 'A'" ), QStringLiteral( "Acker" ) ) );
          // Rule B uses an expression and an italic, not bold, font of 8, so font style and size
          // differ between the rules.
          QgsPalLayerSettings second = labelSettings( QStringLiteral( "upper(\"art\")" ), true );
          QgsTextFormat format = second.format();
          QFont font = format.font();
          font.setBold( false );
          font.setItalic( true );
          format.setFont( font );
          format.setSize( 8 );
          second.setFormat( format );
          // No scale limits (0, 0) for rule B.
          root->appendChild( new QgsRuleBasedLabeling::Rule( new QgsPalLayerSettings( second ), 0, 0, QStringLiteral( "\"art\" = 'B'" ), QStringLiteral( "Bach" ) ) );
          layer->setLabeling( new QgsRuleBasedLabeling( root ) );
          layer->setLabelsEnabled( true );
        } },
      { "regelbasiert mit einer Regel für alle", QgsWkbTypes::PointGeometry, []( QgsVectorLayer * layer )
        {
          QgsRuleBasedLabeling::Rule *root = new QgsRuleBasedLabeling::Rule( nullptr );
          // A rule without filter, for all features; it must come back with the filter TRUE.
          root->appendChild( new QgsRuleBasedLabeling::Rule( new QgsPalLayerSettings( labelSettings( QStringLiteral( "art" ), false ) ) ) );
          // A second rule for features whose wert exceeds 10, described gross.
          root->appendChild( new QgsRuleBasedLabeling::Rule( new QgsPalLayerSettings( labelSettings( QStringLiteral( "wert" ), false ) ), 0, 0,
                             QStringLiteral( "\"wert\" > 10" ), QStringLiteral( "gross" ) ) );
          layer->setLabeling( new QgsRuleBasedLabeling( root ) );
          layer->setLabelsEnabled( true );
        } },
    };
    return sRows;
  }

  //! A new layer of \a style's geometry with its style.
  std::unique_ptr<QgsVectorLayer> styledLayer( const Row &style )
  {
    // The caller owns the layer; the row's style runs on it once.
    std::unique_ptr<QgsVectorLayer> layer( memoryLayer( style.geometry ) );
    style.style( layer.get() );
    return layer;
  }

  //! A column "row" with one row per entry of \a styles, named after it.
  template<typename Styles>
  void addRowColumn( const Styles &styles )
  {
    // Works for Row and LabelRow alike, as both have a name.
    QTest::addColumn<int>( "row" );
    for ( size_t i = 0; i < styles.size(); ++i )
      QTest::newRow( styles[i].name ) << int( i );
  }

  QString methodIdOf( const QgsFeatureRenderer *renderer )
  {
    const QgsGraduatedSymbolRenderer *graduated = dynamic_cast<const QgsGraduatedSymbolRenderer *>( renderer );
    // Empty for every renderer that is not graduated or has no method, so such renderers compare
    // equal here.
    return graduated && graduated->classificationMethod() ? graduated->classificationMethod()->id() : QString();
  }

  // Drawn by QGIS

  bool isDark( QRgb pixel )
  {
    // Dark means a grey value below 128 of 255, e.g. black marks but not the white background.
    return qGray( pixel ) < 128;
  }

  //! Pixels dark in one image only.
  int darkInOneOnly( const QImage &a, const QImage &b )
  {
    // Every caller renders both images at the same size, so pixels are compared position by
    // position.
    int count = 0;
    for ( int y = 0; y < a.height(); ++y )
    {
      for ( int x = 0; x < a.width(); ++x )
        count += isDark( a.pixel( x, y ) ) != isDark( b.pixel( x, y ) ) ? 1 : 0;
    }
    return count;
  }

  //! "" when \a actual draws what \a expected draws, give or take the edges of a few marks; else why not.
  QString drawingDifference( const QImage &expected, const QImage &actual )
  {
    const int dark = MapPixels::countDark( expected );
    const int differing = darkInOneOnly( expected, actual );
    // Passes when at most one in fifty of the expected dark pixels differs, e.g. 1000 dark pixels
    // allow 20; with fewer than 50 none may differ, and an expected image without dark pixels
    // never passes.
    if ( dark > 0 && differing <= dark / 50 )
      return QString();
    return QStringLiteral( "%1 dunkle Pixel erwartet, %2 gezeichnet, %3 an anderer Stelle" ).arg( dark ).arg( MapPixels::countDark( actual ) ).arg( differing );
  }

  // Fixed at 96 dpi and on white, so millimetre sizes become the same pixel counts in every call
  // and isDark counts only marks.
  QImage render( QgsVectorLayer *layer, const QgsRectangle &extent, const QSize &size )
  {
    QgsMapSettings settings;
    settings.setLayers( { layer } );
    settings.setDestinationCrs( layer->crs() );
    settings.setOutputSize( size );
    settings.setOutputDpi( 96 );
    settings.setBackgroundColor( Qt::white );
    settings.setExtent( extent );
    QgsMapRendererSequentialJob job( settings );
    job.start();
    job.waitForFinished();
    return job.renderedImage();
  }

  // Marker lines

  //! Squares of 2 mm on a line, every \a interval millimetres.
  QgsLineSymbol *squaresEvery( double interval )
  {
    // Black squares 2 mm wide with a transparent stroke of width 0, so their pixels are all of one
    // colour.
    QgsSimpleMarkerSymbolLayer *square = new QgsSimpleMarkerSymbolLayer( QgsSimpleMarkerSymbolLayerBase::Square, 2.0, 0, Qgis::ScaleMethod::ScaleArea,
        QColor( 0, 0, 0 ), QColor( 0, 0, 0, 0 ) );
    // Markers placed every interval millimetres along the line and turned with it.
    QgsMarkerLineSymbolLayer *line = new QgsMarkerLineSymbolLayer( true, interval );
    line->setSubSymbol( new QgsMarkerSymbol( QgsSymbolLayerList() << square ) );
    return new QgsLineSymbol( QgsSymbolLayerList() << line );
  }

  //! A straight line of 100 m, drawn 400 px wide at 1:1134 (10 cm on paper).
  QImage drawnLine( const QgsFeatureRenderer *renderer )
  {
    std::unique_ptr<QgsVectorLayer> layer( memoryLayer( QgsWkbTypes::LineGeometry ) );
    QgsFeature feature( layer->fields() );
    feature.setGeometry( QgsGeometry::fromPolylineXY( { QgsPointXY( 500010, 5700020 ), QgsPointXY( 500110, 5700020 ) } ) );
    layer->dataProvider()->addFeature( feature );
    layer->setRenderer( renderer->clone() );
    // The line covers 100 of the 120 m, about 333 of the 400 px or 88 mm, so squares 8 mm apart
    // give about eleven marks and 3 mm apart about 29.
    return render( layer.get(), QgsRectangle( 500000, 5700000, 500120, 5700040 ), QSize( 400, 133 ) );
  }

  /**
   * A marker line of squares of 5.7 points (2 mm) as another producer
   * writes it, with \a spezifisch (its Template and LineMarker) in its Spezifisch.
   */
  QString producerMarkerLine( const QString &spezifisch )
  {
    // Unscaled, no labels, a single marker-line layer; the argument is placed inside its
    // Spezifisch element.
    return QStringLiteral( "<Display ScaleSymbols=\"False\" ReferenceScale=\"0\"><Transparency>0</Transparency></Display>"
                           "<AutoLabel DisplayLabels=\"False\"/><Classification><LegendType>SimpleRenderer</LegendType>"
                           "<ClassSymbol><Name/><SType Name=\"Multi\" SLayerCount=\"1\"/>"
                           "<SLayer LineTyp=\"Cartographic\" LineUTyp=\"MarkerLine\" Offset=\"0\" LColLock=\"False\" LVisible=\"True\" Index=\"0\">"
                           "<Allgemein Color=\"0\" Width=\"1\"/><Spezifisch Style=\"0\">%1</Spezifisch></SLayer></ClassSymbol></Classification>" )
           .arg( spezifisch );
  }

  // 5.7 points are 5.7 × 25.4 / 72 = 2.01 mm, the same 2 mm square as squaresEvery.
  const QString PRODUCER_SQUARE = QStringLiteral( "<LineMarker><Name/><SType Name=\"Multi\" SLayerCount=\"1\"/>"
                                  "<SLayer MarkerTyp=\"Simple\" Index=\"0\"><Allgemein Angle=\"0\" RGBColor=\"0\" Size=\"5.7\"/>"
                                  "<Spezifisch Style=\"1\" Outline=\"False\"/></SLayer></LineMarker>" );

  // Marker angles

  //! Points whose field WERT turns their markers, each a class A or B.
  QgsVectorLayer *turnedPoints()
  {
    // The caller owns the layer. Eight points 20 m apart along one row, even indices in class A
    // and odd in B, each with its angle in WERT; the field name is upper case here, unlike wert in
    // memoryLayer.
    QgsVectorLayer *layer = new QgsVectorLayer( QStringLiteral( "Point?crs=EPSG:25832&field=art:string&field=WERT:double" ), QStringLiteral( "Punkte" ),
        QStringLiteral( "memory" ) );
    const double angles[] = { 0, 30, 45, 90, 135, 200, 270, 333 };
    for ( int i = 0; i < 8; ++i )
    {
      QgsFeature feature( layer->fields() );
      feature.setAttribute( QStringLiteral( "art" ), i % 2 ? QStringLiteral( "B" ) : QStringLiteral( "A" ) );
      feature.setAttribute( QStringLiteral( "WERT" ), angles[i] );
      feature.setGeometry( QgsGeometry::fromPointXY( QgsPointXY( 500010 + 20 * i, 5700020 ) ) );
      layer->dataProvider()->addFeature( feature );
    }
    return layer;
  }

  QImage drawnPoints( QgsVectorLayer *layer )
  {
    // 160 by 40 m into 480 by 120 px: 3 px per metre, so neighbouring points lie 60 px apart.
    return render( layer, QgsRectangle( 500000, 5700000, 500160, 5700040 ), QSize( 480, 120 ) );
  }

  //! The marker symbol of the offset square, its angle bound to \a angle.
  QgsMarkerSymbol *turnedMarker( const QgsProperty &angle )
  {
    // The caller owns the symbol; an empty QgsProperty leaves the angle without an active binding,
    // as the upright comparisons need.
    QgsMarkerSymbol *symbol = new QgsMarkerSymbol( QgsSymbolLayerList() << simpleMarker() );
    symbol->setDataDefinedAngle( angle );
    return symbol;
  }
}

// Each test writes a style built with the QGIS API as theme XML and SLD, reads it back with the
// style step and compares renderers, labels, written documents or drawings.
class TestStyleRoundTrip : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void vectorStyles_data();
    void vectorStyles();
    void scaledStylesFromAMapInDegrees_data();
    void scaledStylesFromAMapInDegrees();
    void metresWrittenAsMapUnitsInAMapInMetres_data();
    void metresWrittenAsMapUnitsInAMapInMetres();
    void savedAgainKeepsTheLayersOfOneSave_data();
    void savedAgainKeepsTheLayersOfOneSave();
    void mergedCategoriesBecomeRules();
    void prettyBreaksAndRuleRenderersNotCarried();
    void markerLinesDrawnAtTheirInterval_data();
    void markerLinesDrawnAtTheirInterval();
    void markerAngleBoundToAField_data();
    void markerAngleBoundToAField();
    void labels_data();
    void labels();
    void rasters_data();
    void rasters();

  private:
    //! Writes \a source and reads it back onto a new layer of the same kind.
    std::unique_ptr<QgsVectorLayer> roundTrip( QgsVectorLayer *source, ThemeLayer &record );

    // Published through gSaveInterface for the whole run; its canvas is the map the writers see.
    std::unique_ptr<TestQgisInterface> mIface;
    // One directory for the whole run, holding the SVG and every written theme; rows write into it
    // one after another.
    QTemporaryDir mDir;
};

void TestStyleRoundTrip::initTestCase()
{
  // Checked first, since the SVG and all themes go into it.
  QVERIFY( mDir.isValid() );
  mIface = std::make_unique<TestQgisInterface>();
  gSaveInterface = mIface.get();

  sSvgPath = mDir.filePath( QStringLiteral( "stern.svg" ) );
  QFile svg( sSvgPath );
  QVERIFY( svg.open( QIODevice::WriteOnly ) );
  // A circle filled with param(fill), so svgMarker's fill colour is what the marker shows.
  svg.write( "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><circle cx=\"5\" cy=\"5\" r=\"4\" fill=\"param(fill)\"/></svg>" );
}

void TestStyleRoundTrip::cleanupTestCase()
{
  // Cleared before the interface is destroyed, so the global never points at a deleted object.
  gSaveInterface = nullptr;
  mIface.reset();
}

void TestStyleRoundTrip::init()
{
  // Reset for each row, since scaledStylesFromAMapInDegrees switches the canvas to degrees.
  mIface->mapCanvas()->setDestinationCrs( QgsCoordinateReferenceSystem( QStringLiteral( "EPSG:25832" ) ) );
  mIface->mapCanvas()->setExtent( QgsRectangle( 500000, 5700000, 501000, 5701000 ) );
}

std::unique_ptr<QgsVectorLayer> TestStyleRoundTrip::roundTrip( QgsVectorLayer *source, ThemeLayer &record )
{
  // Same geometry type and fields as the source, from memoryLayer.
  std::unique_ptr<QgsVectorLayer> target( memoryLayer( source->geometryType() ) );
  // Null when the files could not be written.
  if ( !StyleRoundTrip::apply( source, target.get(), mDir.path(), record ) )
    return nullptr;
  return target;
}

void TestStyleRoundTrip::vectorStyles_data()
{
  addRowColumn( rows() );
}

void TestStyleRoundTrip::vectorStyles()
{
  QFETCH( int, row );
  const Row &style = rows()[row];
  // A fresh source per row, styled by the row.
  std::unique_ptr<QgsVectorLayer> source = styledLayer( style );

  // Created before the round trip, so it covers reading as well as writing.
  MessageRecorder messages;
  ThemeLayer record;
  const std::unique_ptr<QgsVectorLayer> target = roundTrip( source.get(), record );
  QVERIFY( target );
  QVERIFY2( messages.count() == 0, qPrintable( messages.texts().join( '\n' ) ) );

  // rendererDifferences covers kind, classes and symbols; method id, opacity and visibility are
  // compared below.
  const QStringList differences = StyleRoundTrip::rendererDifferences( source->renderer(), target->renderer() );
  QVERIFY2( differences.isEmpty(), qPrintable( differences.join( '\n' ) ) );
  const QString method = methodIdOf( source->renderer() );
  QCOMPARE( methodIdOf( target->renderer() ), method );

  QCOMPARE( target->opacity(), source->opacity() );
  QCOMPARE( target->hasScaleBasedVisibility(), source->hasScaleBasedVisibility() );
  // The scale limits matter only when visibility depends on scale.
  if ( source->hasScaleBasedVisibility() )
  {
    QCOMPARE( target->minimumScale(), source->minimumScale() );
    QCOMPARE( target->maximumScale(), source->maximumScale() );
  }

  // Symbols in map units are given at their reference scale, paper units are not scaled.
  QgsRenderContext context;
  const QgsSymbolList symbols = source->renderer()->symbols( context );
  // The first symbol's unit decides whether the row expects scaled symbols.
  const QgsUnitTypes::RenderUnit unit = symbols.first()->outputUnit();
  const bool scaled = unit == QgsUnitTypes::RenderMapUnits || unit == QgsUnitTypes::RenderMetersInMapUnits;
  // E.g. the scaled markers in map units at 1:1000 must come back scaled at 1:1000, while a
  // paper-unit row must come back unscaled.
  QCOMPARE( record.scaleSymbols, scaled );
  if ( scaled )
    QCOMPARE( record.referenceScale, 1000.0 );
}

void TestStyleRoundTrip::scaledStylesFromAMapInDegrees_data()
{
  addRowColumn( metreRows() );
}

void TestStyleRoundTrip::scaledStylesFromAMapInDegrees()
{
  QFETCH( int, row );
  // As after a theme in WGS 84 was loaded into a new project.
  mIface->mapCanvas()->setDestinationCrs( QgsCoordinateReferenceSystem( QStringLiteral( "EPSG:4326" ) ) );
  mIface->mapCanvas()->setExtent( QgsRectangle( 9.0, 50.5, 9.05, 50.53 ) );
  const Row &style = metreRows()[row];
  std::unique_ptr<QgsVectorLayer> source = styledLayer( style );

  MessageRecorder messages;
  ThemeLayer record;
  const std::unique_ptr<QgsVectorLayer> target = roundTrip( source.get(), record );
  QVERIFY( target );
  QVERIFY2( messages.count() == 0, qPrintable( messages.texts().join( '\n' ) ) );
  // Metre symbols are written scaled, at the 1:1000 of their map-unit scale.
  QVERIFY( record.scaleSymbols );
  QCOMPARE( record.referenceScale, 1000.0 );
  // Read back on paper, drawn at the reference scale by the renderer.
  QgsRenderContext context;
  // Read back in millimetres: a marker of 10 m at 1:1000 becomes 10 mm, drawn at the renderer's
  // reference scale.
  QCOMPARE( target->renderer()->symbols( context ).first()->outputUnit(), QgsUnitTypes::RenderMillimeters );
  QCOMPARE( target->renderer()->referenceScale(), 1000.0 );
  // Compared on paper at that reference scale, since only the target renderer has one.
  const QStringList differences = StyleRoundTrip::rendererDifferences( source->renderer(), target->renderer() );
  QVERIFY2( differences.isEmpty(), qPrintable( differences.join( '\n' ) ) );

  // Only the label row goes on.
  if ( !source->labeling() )
    return;
  QVERIFY( target->labeling() );
  const QgsPalLayerSettings expected = source->labeling()->settings();
  const QgsPalLayerSettings actual = target->labeling()->settings();
  // The label distance stays on the ground, also under the renderer's reference scale; the halo is on paper,
  // 2 m at 1:1000 are 2 mm.
  QCOMPARE( actual.distUnits, expected.distUnits );
  QCOMPARE( actual.dist, expected.dist );
  // The distance also comes back as an active data-defined expression built from the 5 m and the
  // reference scale 1000.
  const QgsProperty distance = actual.dataDefinedProperties().property( QgsPalLayerSettings::LabelDistance );
  QVERIFY( distance.isActive() );
  QCOMPARE( distance.expressionString(), ThemeLabelCodes::encodeGroundDistance( expected.dist, 1000 ) );
  // The halo is on paper, in millimetres.
  QCOMPARE( actual.format().buffer().sizeUnit(), QgsUnitTypes::RenderMillimeters );
  // Within 1 %, as the format writes points with one decimal.
  const double bufferMillimetres = expected.format().buffer().size() * 1000.0 / 1000.0;
  QVERIFY2( qgsDoubleNear( actual.format().buffer().size(), bufferMillimetres, bufferMillimetres / 100 ),
            qPrintable( QString::number( actual.format().buffer().size() ) ) );
}

void TestStyleRoundTrip::metresWrittenAsMapUnitsInAMapInMetres_data()
{
  scaledStylesFromAMapInDegrees_data();
}

void TestStyleRoundTrip::metresWrittenAsMapUnitsInAMapInMetres()
{
  QFETCH( int, row );
  const Row &style = metreRows()[row];
  // Styled twice from the same row, so each layer has its own symbols.
  std::unique_ptr<QgsVectorLayer> inMetres = styledLayer( style );
  // The same style in QGIS's plain map units.
  std::unique_ptr<QgsVectorLayer> inMapUnits = styledLayer( style );
  QgsRenderContext context;
  const QgsSymbolList symbols = inMapUnits->renderer()->symbols( context );
  // symbols() hands out the renderer's own symbols, so the loop changes them in place.
  for ( QgsSymbol *symbol : symbols )
    symbol->setOutputUnit( QgsUnitTypes::RenderMapUnits );
  if ( inMapUnits->labeling() )
  {
    // settings() gives a copy, so the changed settings are set back as a new simple labeling.
    QgsPalLayerSettings settings = inMapUnits->labeling()->settings();
    settings.distUnits = QgsUnitTypes::RenderMapUnits;
    QgsTextFormat format = settings.format();
    QgsTextBufferSettings buffer = format.buffer();
    buffer.setSizeUnit( QgsUnitTypes::RenderMapUnits );
    format.setBuffer( buffer );
    settings.setFormat( format );
    inMapUnits->setLabeling( new QgsVectorLayerSimpleLabeling( settings ) );
  }

  QDomDocument metresXml;
  QDomDocument metresSld;
  // Both are written with the canvas in metres as init set it, where map units and metres draw the
  // same.
  StyleRoundTrip::writeDocuments( inMetres.get(), metresXml, metresSld );
  QDomDocument mapUnitsXml;
  QDomDocument mapUnitsSld;
  StyleRoundTrip::writeDocuments( inMapUnits.get(), mapUnitsXml, mapUnitsSld );
  // Map units are the expected side; XML and SLD must agree node by node.
  const QStringList differences = StyleRoundTrip::domDifferences( mapUnitsXml.documentElement(), metresXml.documentElement() )
                                  + StyleRoundTrip::domDifferences( mapUnitsSld.documentElement(), metresSld.documentElement() );
  QVERIFY2( differences.isEmpty(), qPrintable( differences.join( '\n' ) ) );
}

void TestStyleRoundTrip::savedAgainKeepsTheLayersOfOneSave_data()
{
  addRowColumn( cycleRows() );
}

void TestStyleRoundTrip::savedAgainKeepsTheLayersOfOneSave()
{
  QFETCH( int, row );
  const Row &style = cycleRows()[row];
  std::unique_ptr<QgsVectorLayer> source = styledLayer( style );

  // Each cycle saves the layer the cycle before loaded.
  MessageRecorder messages;
  // Kept alive to the end: toSave points into it and every loaded layer is compared below.
  std::vector<std::unique_ptr<QgsVectorLayer>> loaded;
  // The theme XML and SLD of each cycle's save, in cycle order.
  std::vector<std::pair<QDomDocument, QDomDocument>> saved;
  QgsVectorLayer *toSave = source.get();
  for ( int cycle = 1; cycle <= 3; ++cycle )
  {
    saved.emplace_back();
    // These documents are kept; roundTrip saves the same layer once more to load it onto the next
    // one.
    StyleRoundTrip::writeDocuments( toSave, saved.back().first, saved.back().second );
    ThemeLayer record;
    loaded.push_back( roundTrip( toSave, record ) );
    QVERIFY( loaded.back() );
    toSave = loaded.back().get();
  }
  QVERIFY2( messages.count() == 0, qPrintable( messages.texts().join( '\n' ) ) );

  // The first loaded layer is the reference: cycles two and three must repeat it, layer by layer
  // and pixel by pixel.
  const QImage drawnOnce = drawnSquares( loaded.at( 0 )->renderer() );
  for ( size_t cycle = 1; cycle < loaded.size(); ++cycle )
  {
    // cycle counts from 1 here, so the messages read Zyklus 2 and Zyklus 3.
    const QString which = QStringLiteral( "Zyklus %1: " ).arg( cycle + 1 );
    QCOMPARE( layerList( loaded.at( cycle )->renderer() ), layerList( loaded.at( 0 )->renderer() ) );
    // Exact image equality, not the tolerance of drawingDifference.
    QVERIFY2( drawnSquares( loaded.at( cycle )->renderer() ) == drawnOnce, qPrintable( which + QStringLiteral( "anders gezeichnet" ) ) );
    // Theme XML and theme SLD stay as the first save wrote them.
    const QStringList differences = StyleRoundTrip::domDifferences( saved.at( 0 ).first.documentElement(), saved.at( cycle ).first.documentElement() )
                                    + StyleRoundTrip::domDifferences( saved.at( 0 ).second.documentElement(), saved.at( cycle ).second.documentElement() );
    QVERIFY2( differences.isEmpty(), qPrintable( which + differences.join( '\n' ) ) );
  }
}

void TestStyleRoundTrip::mergedCategoriesBecomeRules()
{
  std::unique_ptr<QgsVectorLayer> source( memoryLayer( QgsWkbTypes::PointGeometry ) );
  QgsCategoryList categories;
  // One class of the two values A and B with a square marker, then class C with a font marker.
  categories << QgsRendererCategory( QVariantList { QStringLiteral( "A" ), QStringLiteral( "B" ) },
                                     new QgsMarkerSymbol( QgsSymbolLayerList() << simpleMarker() ), QStringLiteral( "A und B" ) );
  categories << QgsRendererCategory( QStringLiteral( "C" ), new QgsMarkerSymbol( QgsSymbolLayerList() << fontMarker() ), QStringLiteral( "C" ) );
  source->setRenderer( new QgsCategorizedSymbolRenderer( QStringLiteral( "art" ), categories ) );

  ThemeLayer record;
  const std::unique_ptr<QgsVectorLayer> target = roundTrip( source.get(), record );
  QVERIFY( target );

  // The readers turn a class of several values into a rule that tests each of them.
  QgsRuleBasedRenderer *rules = dynamic_cast<QgsRuleBasedRenderer *>( target->renderer() );
  QVERIFY( rules );
  const QgsRuleBasedRenderer::RuleList children = rules->rootRule()->children();
  // Both classes come back as rules, C too, in the order written.
  QCOMPARE( children.size(), 2 );
  QCOMPARE( children.at( 0 )->filterExpression(), QStringLiteral( "\"art\" = 'A' OR \"art\" = 'B'" ) );
  QCOMPARE( children.at( 0 )->label(), QStringLiteral( "A und B" ) );
  // The rule symbols are compared against the original category symbols.
  QStringList differences = StyleRoundTrip::symbolDifferences( categories.at( 0 ).symbol(), children.at( 0 )->symbol(), QStringLiteral( "A und B" ) );
  differences << StyleRoundTrip::symbolDifferences( categories.at( 1 ).symbol(), children.at( 1 )->symbol(), QStringLiteral( "C" ) );
  QVERIFY2( differences.isEmpty(), qPrintable( differences.join( '\n' ) ) );
}

void TestStyleRoundTrip::prettyBreaksAndRuleRenderersNotCarried()
{
  // Pretty breaks have no class type of their own: they come back as classes without a mode.
  std::unique_ptr<QgsVectorLayer> pretty( memoryLayer( QgsWkbTypes::LineGeometry ) );
  // The same four ranges, classified as pretty breaks.
  graduated( QStringLiteral( "Pretty" ) )( pretty.get() );
  ThemeLayer record;
  std::unique_ptr<QgsVectorLayer> target = roundTrip( pretty.get(), record );
  QVERIFY( target );
  QCOMPARE( target->renderer()->type(), QStringLiteral( "graduatedSymbol" ) );
  // The ranges survive although their mode does not.
  QCOMPARE( static_cast<QgsGraduatedSymbolRenderer *>( target->renderer() )->ranges().size(), 4 );
  QVERIFY( methodIdOf( target->renderer() ) != QLatin1String( "Pretty" ) );

  // Rule-based renderers have no form in the vocabulary: no classes are written.
  std::unique_ptr<QgsVectorLayer> ruled( memoryLayer( QgsWkbTypes::PointGeometry ) );
  QgsRuleBasedRenderer::Rule *root = new QgsRuleBasedRenderer::Rule( nullptr );
  // A single rule for art = 'A' between 1:25000 and 1:500.
  root->appendChild( new QgsRuleBasedRenderer::Rule( new QgsMarkerSymbol( QgsSymbolLayerList() << simpleMarker() ), 500, 25000, QStringLiteral( "\"art\" = 'A'" ) ) );
  ruled->setRenderer( new QgsRuleBasedRenderer( root ) );
  QDomDocument themeDoc;
  QDomDocument sldDoc;
  StyleRoundTrip::writeDocuments( ruled.get(), themeDoc, sldDoc );
  // The Classification element holds no children and the SLD holds no Rule.
  QVERIFY( themeDoc.elementsByTagName( QStringLiteral( "Classification" ) ).at( 0 ).childNodes().isEmpty() );
  QCOMPARE( sldDoc.elementsByTagName( QStringLiteral( "Rule" ) ).count(), 0 );
}

void TestStyleRoundTrip::markerLinesDrawnAtTheirInterval_data()
{
  QTest::addColumn<double>( "interval" );
  //! The theme XML of another producer; a save and load of squares every "interval" mm when empty.
  QTest::addColumn<QString>( "producerXml" );

  // Empty producer XML: squares at this interval are saved and loaded through roundTrip.
  QTest::newRow( "gespeichert und geladen, alle 8 mm" ) << 8.0 << QString();
  QTest::newRow( "gespeichert und geladen, alle 3 mm" ) << 3.0 << QString();
  QTest::newRow( "gespeichert und geladen, alle 15,5 mm" ) << 15.5 << QString();
  // (1 + 3 + 1 + 3) x 3 points shared by two marks: 12 points.
  QTest::newRow( "anderer Hersteller, Template vor dem Marker" ) << 4.2
      << producerMarkerLine( QStringLiteral( "<Template PatternElts=\"2\" Interval=\"3\"><Geometry/><PatternElt Index=\"0\" Mark=\"1\" Gap=\"3\"/>"
                                             "<PatternElt Index=\"1\" Mark=\"1\" Gap=\"3\"/></Template>" ) + PRODUCER_SQUARE );
  // (2 + 9.4) x 2 = 22.8 points.
  QTest::newRow( "anderer Hersteller, Template nach dem Marker" ) << 8.0
      << producerMarkerLine( PRODUCER_SQUARE + QStringLiteral( "<Template PatternElts=\"1\" Interval=\"2\"><Geometry/>"
                             "<PatternElt Index=\"0\" Mark=\"2\" Gap=\"9,4\"/></Template>" ) );
  // Without Template the reader falls back to 3 mm, the expected interval here.
  QTest::newRow( "anderer Hersteller, ohne Template" ) << 3.0 << producerMarkerLine( PRODUCER_SQUARE );
}

void TestStyleRoundTrip::markerLinesDrawnAtTheirInterval()
{
  QFETCH( double, interval );
  QFETCH( QString, producerXml );

  // The renderer owns the symbol; it is both the source style and the reference drawing.
  const QgsSingleSymbolRenderer expected( squaresEvery( interval ) );
  std::unique_ptr<QgsVectorLayer> target( memoryLayer( QgsWkbTypes::LineGeometry ) );
  MessageRecorder messages;
  if ( producerXml.isEmpty() )
  {
    std::unique_ptr<QgsVectorLayer> source( memoryLayer( QgsWkbTypes::LineGeometry ) );
    // A clone, since expected is still drawn below.
    source->setRenderer( expected.clone() );
    ThemeLayer record;
    target = roundTrip( source.get(), record );
    QVERIFY( target );
  }
  else
  {
    ThemeFixture::Theme theme;
    // A shape layer of the line type whose id L001 is also given to the record below as its name.
    ThemeFixture::Layer layer = ThemeFixture::shapeLayer( QStringLiteral( "generic:line" ), QStringLiteral( "wege.shp" ) );
    layer.id = QStringLiteral( "L001" );
    layer.arcGisXml = producerXml;
    // One SLD rule without scale limits and an empty LineSymbolizer.
    layer.sldRulesXml = QStringLiteral( "<Rule><Name/><MinScaleDenominator>0</MinScaleDenominator><MaxScaleDenominator>0</MaxScaleDenominator>"
                                        "<LineSymbolizer><Geometry/></LineSymbolizer></Rule>" );
    theme.layers << layer;
    const QString xmlPath = ThemeFixture::write( mDir.path(), QStringLiteral( "th_1212026101010.xml" ), theme );
    QVERIFY( !xmlPath.isEmpty() );
    ThemeLayer record;
    record.name = layer.id;
    // The reader styles target through this raw pointer; target outlives the call.
    record.mapLayer = target.get();
    KvplusThema styled;
    styled.filePath = xmlPath;
    styled.layers << &record;
    // Reads the theme file written above and applies its styling to the one record.
    ThemeStyleReader::applyThemeStyle( styled );
  }
  QVERIFY2( messages.count() == 0, qPrintable( messages.texts().join( '\n' ) ) );

  const QImage drawn = drawnLine( target->renderer() );
  // The reloaded line against squares at the expected interval, drawn the same way.
  const QString difference = drawingDifference( drawnLine( &expected ), drawn );
  QVERIFY2( difference.isEmpty(), qPrintable( difference ) );
  // Markers 3 mm apart, as the reader's default, would not pass for another interval.
  if ( !qgsDoubleNear( interval, 3.0 ) )
  {
    // A check of the check: at any other interval, squares 3 mm apart must be told apart, or the
    // comparison above would prove nothing.
    const QgsSingleSymbolRenderer threeMillimetres( squaresEvery( 3.0 ) );
    QVERIFY( !drawingDifference( drawnLine( &threeMillimetres ), drawn ).isEmpty() );
  }
}

void TestStyleRoundTrip::markerAngleBoundToAField_data()
{
  QTest::addColumn<QString>( "field" );
  QTest::addColumn<QString>( "expression" );
  QTest::addColumn<bool>( "categorized" );
  //! The Type of the Rotation written; none written when empty.
  QTest::addColumn<QString>( "type" );

  // Type esriRotateSymbolGeographic for a plain field or an expression of only that field,
  // esriRotateSymbolArithmetic for 90 minus it, none for other expressions or when only one class
  // turns.
  QTest::newRow( "Feld" ) << QStringLiteral( "WERT" ) << QString() << false << QStringLiteral( "esriRotateSymbolGeographic" );
  QTest::newRow( "Ausdruck nur aus dem Feld" ) << QString() << QStringLiteral( "\"WERT\"" ) << false << QStringLiteral( "esriRotateSymbolGeographic" );
  QTest::newRow( "90 minus Feld" ) << QString() << QStringLiteral( "90 - \"WERT\"" ) << false << QStringLiteral( "esriRotateSymbolArithmetic" );
  QTest::newRow( "Einzelwerte, jede Klasse am Feld" ) << QStringLiteral( "WERT" ) << QString() << true << QStringLiteral( "esriRotateSymbolGeographic" );
  QTest::newRow( "anderer Ausdruck" ) << QString() << QStringLiteral( "\"WERT\" * 2" ) << false << QString();
  QTest::newRow( "Einzelwerte, nur eine Klasse am Feld" ) << QStringLiteral( "WERT" ) << QString() << true << QString();
}

void TestStyleRoundTrip::markerAngleBoundToAField()
{
  QFETCH( QString, field );
  QFETCH( QString, expression );
  QFETCH( bool, categorized );
  QFETCH( QString, type );

  // A field binding or an expression binding, whichever the row gives.
  const QgsProperty angle = field.isEmpty() ? QgsProperty::fromExpression( expression ) : QgsProperty::fromField( field );
  std::unique_ptr<QgsVectorLayer> source( turnedPoints() );
  if ( categorized )
  {
    QgsCategoryList categories;
    // Class A always turns.
    categories << QgsRendererCategory( QStringLiteral( "A" ), turnedMarker( angle ), QStringLiteral( "A" ) );
    // Unless every class turns, the B class stays upright.
    categories << QgsRendererCategory( QStringLiteral( "B" ), turnedMarker( type.isEmpty() ? QgsProperty() : angle ), QStringLiteral( "B" ) );
    source->setRenderer( new QgsCategorizedSymbolRenderer( QStringLiteral( "art" ), categories ) );
  }
  else
  {
    // One symbol for all points.
    source->setRenderer( new QgsSingleSymbolRenderer( turnedMarker( angle ) ) );
  }

  QDomDocument themeDoc;
  QDomDocument sldDoc;
  StyleRoundTrip::writeDocuments( source.get(), themeDoc, sldDoc );
  const QDomNodeList rotations = themeDoc.elementsByTagName( QStringLiteral( "Rotation" ) );
  // Exactly one Rotation when the row expects a type, none otherwise.
  QCOMPARE( rotations.count(), type.isEmpty() ? 0 : 1 );
  if ( !type.isEmpty() )
  {
    // Where the readers look for it: right after the last class symbol.
    QCOMPARE( rotations.at( 0 ).previousSiblingElement().tagName(), QStringLiteral( "ClassSymbol" ) );
    // The field is written as WERT also when the binding was an expression.
    QCOMPARE( rotations.at( 0 ).toElement().attribute( QStringLiteral( "Field" ) ), QStringLiteral( "WERT" ) );
    QCOMPARE( rotations.at( 0 ).toElement().attribute( QStringLiteral( "Type" ) ), type );
  }

  MessageRecorder messages;
  std::unique_ptr<QgsVectorLayer> target( turnedPoints() );
  ThemeLayer record;
  // apply saves the style once more and reads it onto fresh points with the same WERT values.
  QVERIFY( StyleRoundTrip::apply( source.get(), target.get(), mDir.path(), record ) );
  QVERIFY2( messages.count() == 0, qPrintable( messages.texts().join( '\n' ) ) );
  QgsRenderContext context;
  const QgsSymbolList symbols = target->renderer()->symbols( context );
  QVERIFY( !symbols.isEmpty() );
  for ( QgsSymbol *symbol : symbols )
    QCOMPARE( static_cast<QgsMarkerSymbol *>( symbol )->dataDefinedAngle().isActive(), !type.isEmpty() );
  if ( type.isEmpty() )
    return;

  // Drawn only when the angle should come back.
  const QImage original = drawnPoints( source.get() );
  const QString difference = drawingDifference( original, drawnPoints( target.get() ) );
  QVERIFY2( difference.isEmpty(), qPrintable( difference ) );
  // The same squares upright would not pass.
  std::unique_ptr<QgsVectorLayer> upright( turnedPoints() );
  // The same squares with the angle unbound.
  upright->setRenderer( new QgsSingleSymbolRenderer( turnedMarker( QgsProperty() ) ) );
  // Must fail, which shows the turned squares differ enough to be seen.
  QVERIFY( !drawingDifference( original, drawnPoints( upright.get() ) ).isEmpty() );
}

void TestStyleRoundTrip::labels_data()
{
  addRowColumn( labelRows() );
}

void TestStyleRoundTrip::labels()
{
  QFETCH( int, row );
  const LabelRow &style = labelRows()[row];
  std::unique_ptr<QgsVectorLayer> source( memoryLayer( style.geometry ) );
  // A default renderer for the geometry, so the layer has a symbol to write besides its labels.
  source->setRenderer( QgsFeatureRenderer::defaultRenderer( style.geometry ) );
  style.label( source.get() );

  MessageRecorder messages;
  ThemeLayer record;
  const std::unique_ptr<QgsVectorLayer> target = roundTrip( source.get(), record );
  QVERIFY( target );
  QVERIFY2( messages.count() == 0, qPrintable( messages.texts().join( '\n' ) ) );
  // Compares kind, on/off state and the settings, rule by rule for rule-based labeling.
  const QStringList differences = labelingDifferences( source.get(), target.get() );
  QVERIFY2( differences.isEmpty(), qPrintable( differences.join( '\n' ) ) );
}

void TestStyleRoundTrip::rasters_data()
{
  QTest::addColumn<QString>( "kind" );
  QTest::newRow( "Palette mit Maßstabsbereich" ) << QStringLiteral( "paletted" );
  QTest::newRow( "Mehrkanal 3, 2, 1" ) << QStringLiteral( "multibandcolor" );
  QTest::newRow( "Pseudofarben" ) << QStringLiteral( "singlebandpseudocolor" );
}

void TestStyleRoundTrip::rasters()
{
  QFETCH( QString, kind );
  // Three bands only for the multiband renderer, which reads bands 3, 2 and 1.
  const int bands = kind == QLatin1String( "multibandcolor" ) ? 3 : 1;
  // 4 × 4 byte pixels valued 0 to 3 without a no-data value; one file per kind in the shared
  // directory.
  const QString path = StyleRoundTrip::createRaster( mDir.filePath( kind + QStringLiteral( ".tif" ) ), bands, std::nullopt );
  QVERIFY( !path.isEmpty() );
  // Two layers on the same file: one styled here, one left for the style step.
  QgsRasterLayer source( path, QStringLiteral( "Quelle" ), QStringLiteral( "gdal" ) );
  QgsRasterLayer target( path, QStringLiteral( "Ziel" ), QStringLiteral( "gdal" ) );
  QVERIFY( source.isValid() && target.isValid() );

  if ( kind == QLatin1String( "paletted" ) )
  {
    QgsPalettedRasterRenderer::ClassData classes;
    // One colour per pixel value 0 to 3.
    classes << QgsPalettedRasterRenderer::Class( 0, QColor( 255, 0, 0 ) ) << QgsPalettedRasterRenderer::Class( 1, QColor( 0, 255, 0 ) )
            << QgsPalettedRasterRenderer::Class( 2, QColor( 0, 0, 255 ) ) << QgsPalettedRasterRenderer::Class( 3, QColor( 255, 255, 255 ) );
    source.setRenderer( new QgsPalettedRasterRenderer( source.dataProvider(), 1, classes ) );
    // Visible between 1:25000 and 1:500, compared on the target below.
    source.setScaleBasedVisibility( true );
    source.setMinimumScale( 25000 );
    source.setMaximumScale( 500 );
  }
  else if ( kind == QLatin1String( "multibandcolor" ) )
  {
    // Red from band 3, green from 2, blue from 1, so the band order must survive.
    source.setRenderer( new QgsMultiBandColorRenderer( source.dataProvider(), 3, 2, 1 ) );
  }
  else
  {
    // A ramp from 0 to 255 with items at 0, 10 and 20, the middle one half transparent and each
    // labelled.
    QgsColorRampShader *ramp = new QgsColorRampShader( 0, 255 );
    ramp->setColorRampItemList( { QgsColorRampShader::ColorRampItem( 0, QColor( 0, 0, 0 ), QStringLiteral( "tief" ) ),
                                  QgsColorRampShader::ColorRampItem( 10, QColor( 128, 128, 128, 128 ), QStringLiteral( "mittel" ) ),
                                  QgsColorRampShader::ColorRampItem( 20, QColor( 255, 255, 255 ), QStringLiteral( "hoch" ) ) } );
    QgsRasterShader *shader = new QgsRasterShader( 0, 255 );
    // The shader takes the ramp and the renderer takes the shader.
    shader->setRasterShaderFunction( ramp );
    source.setRenderer( new QgsSingleBandPseudoColorRenderer( source.dataProvider(), 1, shader ) );
  }

  MessageRecorder messages;
  ThemeLayer record;
  QVERIFY( StyleRoundTrip::apply( &source, &target, mDir.path(), record ) );
  QVERIFY2( messages.count() == 0, qPrintable( messages.texts().join( '\n' ) ) );
  QVERIFY( target.renderer() );
  // The same renderer type, which the static casts below rely on.
  QCOMPARE( target.renderer()->type(), source.renderer()->type() );
  QCOMPARE( target.hasScaleBasedVisibility(), source.hasScaleBasedVisibility() );
  if ( source.hasScaleBasedVisibility() )
  {
    QCOMPARE( target.minimumScale(), source.minimumScale() );
    QCOMPARE( target.maximumScale(), source.maximumScale() );
  }

  if ( const QgsPalettedRasterRenderer *expected = dynamic_cast<const QgsPalettedRasterRenderer *>( source.renderer() ) )
  {
    const QgsPalettedRasterRenderer::ClassData actual = static_cast<const QgsPalettedRasterRenderer *>( target.renderer() )->classes();
    QCOMPARE( actual.size(), expected->classes().size() );
    for ( int i = 0; i < actual.size(); ++i )
    {
      // Values and colours in class order.
      QCOMPARE( actual.at( i ).value, expected->classes().at( i ).value );
      QCOMPARE( actual.at( i ).color, expected->classes().at( i ).color );
    }
  }
  else if ( const QgsMultiBandColorRenderer *expected = dynamic_cast<const QgsMultiBandColorRenderer *>( source.renderer() ) )
  {
    const QgsMultiBandColorRenderer *actual = static_cast<const QgsMultiBandColorRenderer *>( target.renderer() );
    QCOMPARE( actual->redBand(), expected->redBand() );
    QCOMPARE( actual->greenBand(), expected->greenBand() );
    QCOMPARE( actual->blueBand(), expected->blueBand() );
  }
  else
  {
    // Reads the item list of the pseudocolour renderer's colour ramp, the shader function built
    // above.
    auto itemsOf = []( const QgsRasterRenderer * renderer )
    {
      const QgsRasterShader *shader = static_cast<const QgsSingleBandPseudoColorRenderer *>( renderer )->shader();
      return static_cast<const QgsColorRampShader *>( shader->rasterShaderFunction() )->colorRampItemList();
    };
    const QList<QgsColorRampShader::ColorRampItem> expectedItems = itemsOf( source.renderer() );
    const QList<QgsColorRampShader::ColorRampItem> actualItems = itemsOf( target.renderer() );
    QCOMPARE( actualItems.size(), expectedItems.size() );
    for ( int i = 0; i < actualItems.size(); ++i )
    {
      // Value, colour with alpha, and label of each item, in order.
      QCOMPARE( actualItems.at( i ).value, expectedItems.at( i ).value );
      QCOMPARE( actualItems.at( i ).color, expectedItems.at( i ).color );
      QCOMPARE( actualItems.at( i ).label, expectedItems.at( i ).label );
    }
  }
}

KV_QGIS_TEST_MAIN( TestStyleRoundTrip )
#include "TestStyleRoundTrip.moc"
