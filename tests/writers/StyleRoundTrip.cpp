/*
 * Runs a style round trip for tests and reports what changed. The renderer of a source layer is
 * written through RendererWriter into a theme XML document and an SLD document, and both are
 * saved. ThemeStyleReader then applies them to a target layer. The comparison helpers walk the
 * written and read renderers, their symbols and symbol layers, or two DOM trees, and collect each
 * mismatch as one readable line in Differences. Before symbols are compared, both sides are
 * reduced to the layers the format carries. rendererDifferences sets the file-wide paper scale
 * while it runs, which changes the lengths and units expected back.
 */
#include "StyleRoundTrip.h"

#include "KvplusThema.h"
#include "RendererWriter.h"
#include "ThemeFormat.h"
#include "ThemeLayer.h"
#include "ThemeStyleReader.h"

#include <QDomAttr>
#include <QDomNamedNodeMap>
#include <QFile>
#include <QScopedValueRollback>
#include <QTextStream>

#include <cmath>
#include <memory>
#include <vector>

#include <qgscategorizedsymbolrenderer.h>
#include <qgsclassificationmethod.h>
#include <qgsfillsymbol.h>
#include <qgsfillsymbollayer.h>
#include <qgsgraduatedsymbolrenderer.h>
#include <qgslinesymbol.h>
#include <qgslinesymbollayer.h>
#include <qgsmarkersymbol.h>
#include <qgsmarkersymbollayer.h>
#include <qgsrasterdataprovider.h>
#include <qgsrasterlayer.h>
#include <qgssinglesymbolrenderer.h>
#include <qgsvectorlayer.h>

using namespace ThemeFormat;

namespace
{
  // The same name is written into both documents and given to the record that apply passes to the
  // reader.
  const QString LAYER_ID = QStringLiteral( "L001" );

  // Eight significant digits keep messages short but still show any difference beyond the 1 %
  // tolerance of near, e.g. 0.123456789 prints as 0.12345679.
  QString text( double value )
  {
    return QString::number( value, 'g', 8 );
  }

  //! Within 1 %.
  bool near( double expected, double actual )
  {
    // The tolerance is 1 % of the larger magnitude plus 1e-9, so two zeros match. For example,
    // expected 2.0 and actual 2.015 differ by 0.015, which is within 0.02015; 2.03 differs by 0.03
    // and is not.
    return std::abs( expected - actual ) <= 0.01 * std::max( std::abs( expected ), std::abs( actual ) ) + 1e-9;
  }

  // Maps any angle into [0, 360) so that equivalent directions compare equal.
  double normalAngle( double angle )
  {
    // fmod keeps the sign of the dividend, so -90 gives -90 here and 270 after the correction
    // below.
    double result = std::fmod( angle, 360.0 );
    if ( result < 0 )
      result += 360.0;
    // A tiny negative input such as -1e-9 becomes almost 360 after the correction; folding it to 0
    // lets it match an angle of 0.
    return qgsDoubleNear( result, 360.0, 1e-6 ) ? 0.0 : result;
  }

  // True for units measured on the map rather than on paper.
  bool isOnTheGround( QgsUnitTypes::RenderUnit unit )
  {
    return unit == QgsUnitTypes::RenderMapUnits || unit == QgsUnitTypes::RenderMetersInMapUnits;
  }

  /**
   * The reference scale of the renderer that was read back when the written
   * renderer had none: lengths on the ground (in a map in metres) then come
   * back on paper at that scale, the same drawing. 0 while comparing as they stand.
   */
  double sPaperScale = 0;

  //! \a unit as the format brings it back.
  QgsUnitTypes::RenderUnit carriedUnit( QgsUnitTypes::RenderUnit unit )
  {
    // Without a paper scale, both ground units fold to metres in map units, so plain map units and
    // metres compare equal. With a paper scale, ground lengths are expected back in millimetres.
    if ( isOnTheGround( unit ) )
      return sPaperScale > 0 ? QgsUnitTypes::RenderMillimeters : QgsUnitTypes::RenderMetersInMapUnits;
    return unit;
  }

  //! \a value in \a unit as the format brings it back.
  double carriedLength( double value, QgsUnitTypes::RenderUnit unit )
  {
    // Metres on the ground become millimetres on paper at scale 1:sPaperScale. For example, 10 m
    // at 1:5000 gives 10 * 1000 / 5000 = 2 mm. Values in paper units pass through unchanged.
    return sPaperScale > 0 && isOnTheGround( unit ) ? value * 1000.0 / sPaperScale : value;
  }

  // Collects mismatch messages that all share one location prefix. Each check adds at most one
  // line, and nothing when the values agree.
  class Differences
  {
    public:
      explicit Differences( const QString &where ) : mWhere( where ) {}

      // Plain lengths are compared with the relative tolerance of near, and no unit conversion is
      // applied.
      void length( const QString &what, double expected, double actual )
      {
        if ( !near( expected, actual ) )
          add( what, text( expected ), text( actual ) );
      }
      //! A length of the expected symbol in \a expectedUnit, as the format brings it back.
      void length( const QString &what, double expected, QgsUnitTypes::RenderUnit expectedUnit, double actual )
      {
        // Only the expected value is converted, so the actual value is taken to be in the unit the
        // format already returns.
        length( what, carriedLength( expected, expectedUnit ), actual );
      }
      void angle( const QString &what, double expected, double actual )
      {
        // Both angles are normalized before the 0.05 degree comparison, so 350 and -10 count as
        // the same angle.
        if ( !qgsDoubleNear( normalAngle( expected ), normalAngle( actual ), 0.05 ) )
          add( what, text( expected ), text( actual ) );
      }
      //! Plain map units and metres on the ground draw the same in a map in metres.
      void unit( const QString &what, QgsUnitTypes::RenderUnit expected, QgsUnitTypes::RenderUnit actual )
      {
        // Both units pass through carriedUnit. A map-unit width read back in millimetres under a
        // paper scale therefore passes.
        same( what, int( carriedUnit( expected ) ), int( carriedUnit( actual ) ) );
      }
      // Compares with operator== and formats both values for the message through QVariant.
      template<typename T>
      void same( const QString &what, const T &expected, const T &actual )
      {
        if ( !( expected == actual ) )
          add( what, QVariant::fromValue( expected ).toString(), QVariant::fromValue( actual ).toString() );
      }
      void color( const QString &what, const QColor &expected, const QColor &actual )
      {
        // Compares the full ARGB value, so a change in alpha alone is reported; the message shows
        // #AARRGGBB.
        if ( expected.rgba() != actual.rgba() )
          add( what, expected.name( QColor::HexArgb ), actual.name( QColor::HexArgb ) );
      }
      void add( const QString &what, const QString &expected, const QString &actual )
      {
        // Every entry has this one form, e.g. "Symbol[0]: Breite erwartet 0.26, gelesen 0.3".
        mList << QStringLiteral( "%1: %2 erwartet %3, gelesen %4" ).arg( mWhere, what, expected, actual );
      }
      // Takes the entries of a nested comparison, which already carry their own location prefix.
      void append( const QStringList &more ) { mList << more; }
      QStringList list() const { return mList; }
      QString where() const { return mWhere; }

    private:
      QString mWhere;
      QStringList mList;
  };

  //! A fill layer whose fill draws nothing (its stroke, if any, is compared as a line of its own).
  bool isClearFill( const QgsSymbolLayer *layer )
  {
    // A transparent colour or no brush counts as clear. The stroke of the fill is not considered
    // here.
    const QgsSimpleFillSymbolLayer *fill = dynamic_cast<const QgsSimpleFillSymbolLayer *>( layer );
    return fill && ( fill->color().alpha() == 0 || fill->brushStyle() == Qt::NoBrush );
  }

  bool isClearLine( const QgsSymbolLayer *layer )
  {
    // A transparent colour or no pen makes a simple line draw nothing.
    const QgsSimpleLineSymbolLayer *line = dynamic_cast<const QgsSimpleLineSymbolLayer *>( layer );
    return line && ( line->color().alpha() == 0 || line->penStyle() == Qt::NoPen );
  }

  bool strokeIsVisible( const QgsSimpleFillSymbolLayer *fill )
  {
    // A stroke is visible only when it has both a drawn pen style and non-zero alpha.
    return fill->strokeStyle() != Qt::NoPen && fill->strokeColor().alpha() > 0;
  }

  using LayerList = std::vector<std::unique_ptr<QgsSymbolLayer>>;

  /**
   * The layers of \a symbol as the format brings them back, bottom first:
   * a simple fill's stroke as a line directly above it; layers that draw
   * nothing are left out.
   */
  LayerList carriedLayers( const QgsSymbol *symbol )
  {
    LayerList layers;
    // A null symbol yields no layers.
    if ( !symbol )
      return layers;
    for ( int i = 0; i < symbol->symbolLayerCount(); ++i )
    {
      // symbolLayer is non-const, hence the cast. The layer itself is only read and cloned.
      const QgsSymbolLayer *layer = const_cast<QgsSymbol *>( symbol )->symbolLayer( i );
      if ( const QgsSimpleFillSymbolLayer *fill = dynamic_cast<const QgsSimpleFillSymbolLayer *>( layer ) )
      {
        // The fill part and the stroke part of one simple fill are judged separately. A clear fill
        // with a visible stroke therefore yields only the line.
        if ( !isClearFill( fill ) )
          layers.emplace_back( fill->clone() );
        if ( strokeIsVisible( fill ) )
        {
          // The stroke copy takes the colour, width, pen style, width unit, join style and enabled
          // state. Every other line property keeps the defaults of a new line layer, so
          // compareLine sees those defaults for offset and cap style.
          QgsSimpleLineSymbolLayer *stroke = new QgsSimpleLineSymbolLayer( fill->strokeColor(), fill->strokeWidth(), fill->strokeStyle() );
          stroke->setWidthUnit( fill->strokeWidthUnit() );
          stroke->setPenJoinStyle( fill->penJoinStyle() );
          stroke->setEnabled( fill->enabled() );
          layers.emplace_back( stroke );
        }
        // Simple fills are fully handled above and are never cloned as a whole.
        continue;
      }
      // Clear fills and lines of other classes are dropped. Every other layer is kept as a clone,
      // because the list owns its layers.
      if ( isClearFill( layer ) || isClearLine( layer ) )
        continue;
      layers.emplace_back( layer->clone() );
    }
    return layers;
  }

  QStringList nestedDifferences( const QgsSymbolLayer *expected, const QgsSymbolLayer *actual, const QString &where )
  {
    // subSymbol is non-const, hence the casts. The sub-symbols are compared like top-level symbols
    // under the extended location.
    return StyleRoundTrip::symbolDifferences( const_cast<QgsSymbolLayer *>( expected )->subSymbol(),
           const_cast<QgsSymbolLayer *>( actual )->subSymbol(), where );
  }

  // Widths, offsets and dash entries are converted from the expected unit; the units themselves
  // are compared after ground units are folded.
  void compareLine( Differences &d, const QgsSimpleLineSymbolLayer *e, const QgsSimpleLineSymbolLayer *a )
  {
    d.color( QStringLiteral( "Farbe" ), e->color(), a->color() );
    d.length( QStringLiteral( "Breite" ), e->width(), e->widthUnit(), a->width() );
    d.unit( QStringLiteral( "Breiteneinheit" ), e->widthUnit(), a->widthUnit() );
    d.length( QStringLiteral( "Versatz" ), e->offset(), e->offsetUnit(), a->offset() );
    d.same( QStringLiteral( "Linienende" ), int( e->penCapStyle() ), int( a->penCapStyle() ) );
    d.same( QStringLiteral( "Linienverbindung" ), int( e->penJoinStyle() ), int( a->penJoinStyle() ) );
    d.same( QStringLiteral( "eigenes Strichmuster" ), e->useCustomDashPattern(), a->useCustomDashPattern() );
    if ( e->useCustomDashPattern() )
    {
      const QVector<qreal> expected = e->customDashVector();
      const QVector<qreal> actual = a->customDashVector();
      // An odd-length dash vector is expected back without its last entry; for example, 5 entries
      // are expected as 5 / 2 * 2 = 4.
      d.same( QStringLiteral( "Strichmuster-Länge" ), expected.size() / 2 * 2, actual.size() );
      // Entries are compared only up to the shorter vector, because a length mismatch is already
      // recorded above.
      for ( int i = 0; i < std::min( expected.size(), actual.size() ); ++i )
        d.length( QStringLiteral( "Strichmuster[%1]" ).arg( i ), expected.at( i ), e->customDashPatternUnit(), actual.at( i ) );
    }
    else
    {
      d.same( QStringLiteral( "Linienstil" ), int( e->penStyle() ), int( a->penStyle() ) );
    }
  }

  // Holds the properties shared by the simple, font and SVG marker branches. The x and y offsets
  // are converted separately, both with the single offset unit.
  void compareMarker( Differences &d, const QgsMarkerSymbolLayer *e, const QgsMarkerSymbolLayer *a )
  {
    d.color( QStringLiteral( "Farbe" ), e->color(), a->color() );
    d.length( QStringLiteral( "Größe" ), e->size(), e->sizeUnit(), a->size() );
    d.unit( QStringLiteral( "Größeneinheit" ), e->sizeUnit(), a->sizeUnit() );
    d.angle( QStringLiteral( "Winkel" ), e->angle(), a->angle() );
    d.length( QStringLiteral( "Versatz x" ), e->offset().x(), e->offsetUnit(), a->offset().x() );
    d.length( QStringLiteral( "Versatz y" ), e->offset().y(), e->offsetUnit(), a->offset().y() );
  }

  QStringList layerDifferences( const QgsSymbolLayer *expected, const QgsSymbolLayer *actual, const QString &where )
  {
    Differences d( where );
    // A differing layer type ends the comparison. This is what lets each branch below static_cast
    // actual to the class found for expected.
    d.same( QStringLiteral( "Klasse" ), expected->layerType(), actual->layerType() );
    if ( expected->layerType() != actual->layerType() )
      return d.list();
    d.same( QStringLiteral( "gesperrt" ), expected->isLocked(), actual->isLocked() );
    d.same( QStringLiteral( "sichtbar" ), expected->enabled(), actual->enabled() );

    // Branches are tried in this order and the first class that matches wins. Any layer class not
    // listed here is compared only by type, lock state and enabled state.
    if ( const QgsSimpleLineSymbolLayer *e = dynamic_cast<const QgsSimpleLineSymbolLayer *>( expected ) )
    {
      compareLine( d, e, static_cast<const QgsSimpleLineSymbolLayer *>( actual ) );
    }
    else if ( dynamic_cast<const QgsMarkerLineSymbolLayer *>( expected ) )
    {
      // For a marker line, only the marker sub-symbol is compared, not the line layer's own
      // settings.
      d.append( nestedDifferences( expected, actual, where + QStringLiteral( "/Marker" ) ) );
    }
    else if ( const QgsSimpleMarkerSymbolLayer *e = dynamic_cast<const QgsSimpleMarkerSymbolLayer *>( expected ) )
    {
      const QgsSimpleMarkerSymbolLayer *a = static_cast<const QgsSimpleMarkerSymbolLayer *>( actual );
      compareMarker( d, e, a );
      d.same( QStringLiteral( "Form" ), int( e->shape() ), int( a->shape() ) );
      // Expected has an outline when its stroke is drawn and not transparent. Actual is checked on
      // alpha only, so a read-back stroke with NoPen but an opaque colour still counts as an
      // outline.
      const bool outline = e->strokeColor().alpha() > 0 && e->strokeStyle() != Qt::NoPen;
      d.same( QStringLiteral( "Umriss" ), outline, a->strokeColor().alpha() > 0 );
      // Outline colour and width are compared only when expected has an outline, so leftover
      // values on a hidden outline do not matter.
      if ( outline )
      {
        d.color( QStringLiteral( "Umrissfarbe" ), e->strokeColor(), a->strokeColor() );
        d.length( QStringLiteral( "Umrissbreite" ), e->strokeWidth(), e->strokeWidthUnit(), a->strokeWidth() );
      }
    }
    else if ( const QgsFontMarkerSymbolLayer *e = dynamic_cast<const QgsFontMarkerSymbolLayer *>( expected ) )
    {
      const QgsFontMarkerSymbolLayer *a = static_cast<const QgsFontMarkerSymbolLayer *>( actual );
      compareMarker( d, e, a );
      d.same( QStringLiteral( "Schriftart" ), e->fontFamily(), a->fontFamily() );
      d.same( QStringLiteral( "Zeichen" ), e->character(), a->character() );
    }
    else if ( const QgsSvgMarkerSymbolLayer *e = dynamic_cast<const QgsSvgMarkerSymbolLayer *>( expected ) )
    {
      const QgsSvgMarkerSymbolLayer *a = static_cast<const QgsSvgMarkerSymbolLayer *>( actual );
      compareMarker( d, e, a );
      d.same( QStringLiteral( "SVG-Pfad" ), e->path(), a->path() );
    }
    else if ( const QgsSimpleFillSymbolLayer *e = dynamic_cast<const QgsSimpleFillSymbolLayer *>( expected ) )
    {
      const QgsSimpleFillSymbolLayer *a = static_cast<const QgsSimpleFillSymbolLayer *>( actual );
      // Only colour and brush style are compared here. The stroke of a simple fill is compared as
      // the separate line layer made by carriedLayers.
      d.color( QStringLiteral( "Füllfarbe" ), e->color(), a->color() );
      d.same( QStringLiteral( "Füllstil" ), int( e->brushStyle() ), int( a->brushStyle() ) );
    }
    else if ( const QgsLinePatternFillSymbolLayer *e = dynamic_cast<const QgsLinePatternFillSymbolLayer *>( expected ) )
    {
      const QgsLinePatternFillSymbolLayer *a = static_cast<const QgsLinePatternFillSymbolLayer *>( actual );
      d.angle( QStringLiteral( "Linienwinkel" ), e->lineAngle(), a->lineAngle() );
      d.length( QStringLiteral( "Abstand" ), e->distance(), e->distanceUnit(), a->distance() );
      d.length( QStringLiteral( "Versatz" ), e->offset(), e->offsetUnit(), a->offset() );
      // The pattern's line sub-symbol is compared recursively under "/Linie".
      d.append( nestedDifferences( expected, actual, where + QStringLiteral( "/Linie" ) ) );
    }
    else if ( const QgsPointPatternFillSymbolLayer *e = dynamic_cast<const QgsPointPatternFillSymbolLayer *>( expected ) )
    {
      const QgsPointPatternFillSymbolLayer *a = static_cast<const QgsPointPatternFillSymbolLayer *>( actual );
      // Each spacing and displacement axis is converted with its own unit.
      d.length( QStringLiteral( "Abstand x" ), e->distanceX(), e->distanceXUnit(), a->distanceX() );
      d.length( QStringLiteral( "Abstand y" ), e->distanceY(), e->distanceYUnit(), a->distanceY() );
      d.length( QStringLiteral( "Verschiebung x" ), e->displacementX(), e->displacementXUnit(), a->displacementX() );
      d.length( QStringLiteral( "Verschiebung y" ), e->displacementY(), e->displacementYUnit(), a->displacementY() );
      d.append( nestedDifferences( expected, actual, where + QStringLiteral( "/Marker" ) ) );
    }
    return d.list();
  }

  // Adds a child element that holds only text; an empty value yields an empty element.
  void appendLayer( QDomDocument &doc, QDomElement parent, const QString &tag, const QString &value )
  {
    QDomElement element = doc.createElement( tag );
    element.appendChild( doc.createTextNode( value ) );
    parent.appendChild( element );
  }

  // Writes with four-space indentation, taking UTF-8 from the text stream. Returns false when the
  // file cannot be opened or reports an error.
  bool save( const QDomDocument &doc, const QString &path )
  {
    QFile file( path );
    // Truncate replaces any earlier output at the same path.
    if ( !file.open( QIODevice::WriteOnly | QIODevice::Truncate ) )
      return false;
    QTextStream stream( &file );
    stream.setCodec( "UTF-8" );
    doc.save( stream, 4, QDomNode::EncodingFromTextStream );
    return file.error() == QFile::NoError;
  }
}

namespace StyleRoundTrip
{
  // Raster layers are checked first. A null layer, a layer that is neither raster nor vector, or a
  // vector without point, line or polygon geometry gives an empty string.
  QString semanticTypeOf( const QgsMapLayer *layer )
  {
    if ( qobject_cast<const QgsRasterLayer *>( layer ) )
      return Value::GenericRaster;
    const QgsVectorLayer *vector = qobject_cast<const QgsVectorLayer *>( layer );
    switch ( vector ? vector->geometryType() : QgsWkbTypes::UnknownGeometry )
    {
      case QgsWkbTypes::PointGeometry:
        return Value::GenericPoint;
      case QgsWkbTypes::LineGeometry:
        return Value::GenericLine;
      case QgsWkbTypes::PolygonGeometry:
        return Value::GenericPolygon;
      default:
        return QString();
    }
  }

  void writeDocuments( QgsMapLayer *source, QDomDocument &themeDoc, QDomDocument &sldDoc )
  {
    ThemeLayer record;
    record.name = LAYER_ID;
    record.mapLayer = source;
    record.semanticType = semanticTypeOf( source );

    // Both documents are reset first, so earlier content in the passed documents is discarded.
    themeDoc = QDomDocument();
    themeDoc.appendChild( themeDoc.createProcessingInstruction( QStringLiteral( "xml" ), QStringLiteral( "version='1.0' encoding='UTF-8'" ) ) );
    QDomElement group = themeDoc.createElement( Tag::LayerGroup );
    themeDoc.appendChild( group );
    QDomElement namedLayer = themeDoc.createElement( Tag::NamedLayer );
    group.appendChild( namedLayer );
    appendLayer( themeDoc, namedLayer, Tag::Name, LAYER_ID );
    QDomElement gis = themeDoc.createElement( Tag::GIS );
    namedLayer.appendChild( gis );
    appendLayer( themeDoc, gis, Tag::ArcView3, QString() );
    // The ArcGIS node stays detached during the writer call. It is then placed inside GIS between
    // ArcView3 and Geomedia.
    QDomNode arcGis = themeDoc.createElement( Tag::ArcGIS );

    sldDoc = QDomDocument();
    sldDoc.appendChild( sldDoc.createProcessingInstruction( QStringLiteral( "xml" ), QStringLiteral( "version='1.0' encoding='UTF-8'" ) ) );
    QDomElement root = sldDoc.createElement( Sld::StyledLayerDescriptor );
    root.setAttribute( Sld::AttrVersion, Sld::VersionValue );
    root.setAttribute( Sld::AttrXmlns, Sld::SldNamespace );
    root.setAttribute( Sld::AttrXmlnsOgc, Sld::OgcNamespace );
    root.setAttribute( Sld::AttrXmlnsXlink, Sld::XlinkNamespace );
    sldDoc.appendChild( root );
    QDomElement sldLayer = sldDoc.createElement( Sld::NamedLayer );
    sldLayer.setAttribute( Sld::AttrXmlns, QString() );
    root.appendChild( sldLayer );
    appendLayer( sldDoc, sldLayer, Sld::Name, LAYER_ID );
    QDomElement userStyle = sldDoc.createElement( Sld::UserStyle );
    sldLayer.appendChild( userStyle );
    appendLayer( sldDoc, userStyle, Sld::Title, QString() );
    // FeatureTypeStyle gets its Name and SemanticTypeIdentifier children before the writer call.
    // It joins UserStyle only afterwards.
    QDomNode featureTypeStyle = sldDoc.createElement( Sld::FeatureTypeStyle );
    appendLayer( sldDoc, featureTypeStyle.toElement(), Sld::Name, QString() );
    appendLayer( sldDoc, featureTypeStyle.toElement(), Sld::SemanticTypeIdentifier, record.semanticType );

    // The writer receives both documents, the record and the two detached nodes.
    RendererWriter::write( themeDoc, sldDoc, &record, arcGis, featureTypeStyle );

    // Appending in this order keeps ArcView3, ArcGIS and Geomedia in sequence inside GIS.
    gis.appendChild( arcGis );
    appendLayer( themeDoc, gis, Tag::Geomedia, QString() );
    userStyle.appendChild( featureTypeStyle );
  }

  // Returns false only when saving fails; the outcome of the reader is not reported. The theme
  // holds only the address of the caller's record while the style is read.
  bool apply( QgsMapLayer *source, QgsMapLayer *target, const QString &directory, ThemeLayer &record )
  {
    QDomDocument themeDoc;
    QDomDocument sldDoc;
    writeDocuments( source, themeDoc, sldDoc );
    const QString xmlPath = directory + QStringLiteral( "/th_1112026101010.xml" );
    // Saving short-circuits: if the theme file fails, the SLD is not written. The SLD path comes
    // from sldPathFor applied to the XML path.
    if ( !save( themeDoc, xmlPath ) || !save( sldDoc, sldPathFor( xmlPath ) ) )
      return false;

    // The record now points at the target layer, under the same name that was written into both
    // documents.
    record.name = LAYER_ID;
    record.mapLayer = target;
    KvplusThema theme;
    theme.filePath = xmlPath;
    theme.layers << &record;
    ThemeStyleReader::applyThemeStyle( theme );
    return true;
  }

  // Creates a 4 x 4 Byte GeoTIFF in EPSG:25832. Returns the path on success, or an empty string if
  // creating or writing fails; the provider is released on every return.
  QString createRaster( const QString &path, int bands, std::optional<double> noData )
  {
    // Uses the GDAL geotransform order: origin x, pixel width, row rotation, origin y, column
    // rotation, pixel height. The negative height makes rows run southward from the top-left
    // corner.
    double geoTransform[] = { 500000, 10, 0, 5701000, 0, -10 };
    std::unique_ptr<QgsRasterDataProvider> provider( QgsRasterDataProvider::create( QStringLiteral( "gdal" ), path, QStringLiteral( "GTiff" ), bands,
        Qgis::DataType::Byte, 4, 4, geoTransform, QgsCoordinateReferenceSystem( QStringLiteral( "EPSG:25832" ) ) ) );
    if ( !provider )
      return QString();
    QByteArray values;
    // Row-major order means every row reads 0 1 2 3, so each column holds one value and four
    // distinct values occur.
    for ( int i = 0; i < 16; ++i )
      values.append( char( i % 4 ) );
    for ( int band = 1; band <= bands; ++band )
    {
      // Every band gets the same pixel values.
      if ( !provider->write( values.data(), band, 4, 4, 0, 0 ) )
        return QString();
      // No-data is set on each band only when a value is given. For example, 0 would mark the
      // whole first column as no-data.
      if ( noData )
        provider->setNoDataValue( band, *noData );
    }
    return path;
  }

  QStringList symbolDifferences( const QgsSymbol *expected, const QgsSymbol *actual, const QString &where )
  {
    Differences d( where );
    // Two null symbols agree. Exactly one null symbol gives one entry saying which side has a
    // symbol.
    if ( !expected || !actual )
    {
      if ( expected || actual )
        d.add( QStringLiteral( "Symbol" ), expected ? QStringLiteral( "vorhanden" ) : QStringLiteral( "keins" ),
               actual ? QStringLiteral( "vorhanden" ) : QStringLiteral( "keins" ) );
      return d.list();
    }
    d.same( QStringLiteral( "Symbolart" ), int( expected->type() ), int( actual->type() ) );
    // Both sides go through carriedLayers, so only what the format can carry is compared.
    const LayerList expectedLayers = carriedLayers( expected );
    const LayerList actualLayers = carriedLayers( actual );
    QStringList expectedTypes;
    QStringList actualTypes;
    for ( const auto &layer : expectedLayers )
      expectedTypes << layer->layerType();
    for ( const auto &layer : actualLayers )
      actualTypes << layer->layerType();
    // Layer types are compared as one joined list, e.g. "SimpleFill,SimpleLine" against
    // "SimpleFill". Any difference in order or count stops here, because layers can only be paired
    // by index when the lists agree.
    d.same( QStringLiteral( "Symbolebenen" ), expectedTypes.join( ',' ), actualTypes.join( ',' ) );
    if ( expectedTypes != actualTypes )
      return d.list();
    for ( size_t i = 0; i < expectedLayers.size(); ++i )
      d.append( layerDifferences( expectedLayers[i].get(), actualLayers[i].get(), where + QStringLiteral( "[%1]" ).arg( i ) ) );
    return d.list();
  }

  QStringList rendererDifferences( const QgsFeatureRenderer *expected, const QgsFeatureRenderer *actual )
  {
    Differences d( QStringLiteral( "Renderer" ) );
    if ( !expected || !actual )
    {
      // When either renderer is missing, one entry gives the presence of each side as 1 or 0, and
      // nothing further is compared.
      d.add( QStringLiteral( "vorhanden" ), QString::number( expected != nullptr ), QString::number( actual != nullptr ) );
      return d.list();
    }
    d.same( QStringLiteral( "Art" ), expected->type(), actual->type() );
    // Equal types are what let the branches below static_cast actual.
    if ( expected->type() != actual->type() )
      return d.list();
    // If expected had no reference scale but actual has one, the reader moved ground lengths onto
    // paper. In that case the scales are not compared and lengths are converted instead.
    const bool readBackOnPaper = expected->referenceScale() <= 0 && actual->referenceScale() > 0;
    if ( !readBackOnPaper )
      d.same( QStringLiteral( "Bezugsmaßstab" ), std::max( expected->referenceScale(), 0.0 ), std::max( actual->referenceScale(), 0.0 ) );
    // sPaperScale holds this value for the rest of the call, and the rollback restores the
    // previous value when the function returns.
    const QScopedValueRollback<double> paperScale( sPaperScale, readBackOnPaper ? actual->referenceScale() : 0.0 );

    // Renderer kinds other than these three are compared only by type and reference scale.
    if ( const QgsSingleSymbolRenderer *e = dynamic_cast<const QgsSingleSymbolRenderer *>( expected ) )
    {
      d.append( symbolDifferences( e->symbol(), static_cast<const QgsSingleSymbolRenderer *>( actual )->symbol(), QStringLiteral( "Symbol" ) ) );
    }
    else if ( const QgsCategorizedSymbolRenderer *e = dynamic_cast<const QgsCategorizedSymbolRenderer *>( expected ) )
    {
      const QgsCategorizedSymbolRenderer *a = static_cast<const QgsCategorizedSymbolRenderer *>( actual );
      d.same( QStringLiteral( "Klassenfeld" ), e->classAttribute(), a->classAttribute() );
      // A count mismatch is recorded, and then the pairs are compared up to the shorter list.
      d.same( QStringLiteral( "Klassenzahl" ), e->categories().size(), a->categories().size() );
      for ( int i = 0; i < std::min( e->categories().size(), a->categories().size() ); ++i )
      {
        const QgsRendererCategory &ec = e->categories().at( i );
        const QgsRendererCategory &ac = a->categories().at( i );
        const QString where = QStringLiteral( "Klasse %1" ).arg( i );
        // Values are compared as strings, so the number 1 and the text "1" count as equal.
        d.same( where + QStringLiteral( " Wert" ), ec.value().toString(), ac.value().toString() );
        d.same( where + QStringLiteral( " Beschriftung" ), ec.label(), ac.label() );
        d.same( where + QStringLiteral( " an" ), ec.renderState(), ac.renderState() );
        d.append( symbolDifferences( ec.symbol(), ac.symbol(), where ) );
      }
    }
    else if ( const QgsGraduatedSymbolRenderer *e = dynamic_cast<const QgsGraduatedSymbolRenderer *>( expected ) )
    {
      const QgsGraduatedSymbolRenderer *a = static_cast<const QgsGraduatedSymbolRenderer *>( actual );
      d.same( QStringLiteral( "Klassenfeld" ), e->classAttribute(), a->classAttribute() );
      d.same( QStringLiteral( "Klassenzahl" ), e->ranges().size(), a->ranges().size() );
      for ( int i = 0; i < std::min( e->ranges().size(), a->ranges().size() ); ++i )
      {
        const QgsRendererRange &er = e->ranges().at( i );
        const QgsRendererRange &ar = a->ranges().at( i );
        const QString where = QStringLiteral( "Klasse %1" ).arg( i );
        // Class bounds are compared with exact ==, not with the 1 % tolerance used for lengths.
        d.same( where + QStringLiteral( " unten" ), er.lowerValue(), ar.lowerValue() );
        d.same( where + QStringLiteral( " oben" ), er.upperValue(), ar.upperValue() );
        d.same( where + QStringLiteral( " Beschriftung" ), er.label(), ar.label() );
        d.append( symbolDifferences( er.symbol(), ar.symbol(), where ) );
      }
    }
    return d.list();
  }

  QStringList domDifferences( const QDomElement &expected, const QDomElement &actual, const QString &where )
  {
    // The location defaults to the tag name. Nested calls append "/tag" at each level, e.g.
    // "Root/Child/Leaf".
    Differences d( where.isEmpty() ? expected.tagName() : where );
    d.same( QStringLiteral( "Element" ), expected.tagName(), actual.tagName() );
    // A differing tag stops the comparison of this element and its children.
    if ( expected.tagName() != actual.tagName() )
      return d.list();
    // Attributes go into maps keyed by name, so their order does not matter. An attribute missing
    // on actual is shown as "(fehlt)", and one extra on actual is shown with "(keins)" as the
    // expected value.
    QMap<QString, QString> expectedAttributes;
    QMap<QString, QString> actualAttributes;
    for ( int i = 0; i < expected.attributes().count(); ++i )
      expectedAttributes.insert( expected.attributes().item( i ).nodeName(), expected.attributes().item( i ).nodeValue() );
    for ( int i = 0; i < actual.attributes().count(); ++i )
      actualAttributes.insert( actual.attributes().item( i ).nodeName(), actual.attributes().item( i ).nodeValue() );
    for ( auto it = expectedAttributes.constBegin(); it != expectedAttributes.constEnd(); ++it )
      d.same( QStringLiteral( "@" ) + it.key(), it.value(), actualAttributes.value( it.key(), QStringLiteral( "(fehlt)" ) ) );
    for ( auto it = actualAttributes.constBegin(); it != actualAttributes.constEnd(); ++it )
    {
      if ( !expectedAttributes.contains( it.key() ) )
        d.add( QStringLiteral( "@" ) + it.key(), QStringLiteral( "(keins)" ), it.value() );
    }

    QList<QDomElement> expectedChildren;
    QList<QDomElement> actualChildren;
    // Only element children are collected; text and comment nodes between elements are ignored.
    for ( QDomElement child = expected.firstChildElement(); !child.isNull(); child = child.nextSiblingElement() )
      expectedChildren << child;
    for ( QDomElement child = actual.firstChildElement(); !child.isNull(); child = child.nextSiblingElement() )
      actualChildren << child;
    // Text is compared only for two leaf elements, because text() of an element with children
    // includes the text of all its descendants.
    if ( expectedChildren.isEmpty() && actualChildren.isEmpty() )
      d.same( QStringLiteral( "Text" ), expected.text(), actual.text() );
    d.same( QStringLiteral( "Kinder" ), expectedChildren.size(), actualChildren.size() );
    // Children are paired by position, so one inserted element shifts every later pair.
    for ( int i = 0; i < std::min( expectedChildren.size(), actualChildren.size() ); ++i )
      d.append( domDifferences( expectedChildren.at( i ), actualChildren.at( i ), d.where() + QLatin1Char( '/' ) + expectedChildren.at( i ).tagName() ) );
    return d.list();
  }
}
