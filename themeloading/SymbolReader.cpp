/*
 * Turns the class symbols of the theme XML into QGIS symbols. readClassSymbol walks one
 * ClassSymbol, creates a marker, line or fill symbol from the SLD symbolizer name and hands each
 * SLayer to the matching layer reader, which builds one QgsSymbolLayer from the SLayer's Allgemein
 * and Spezifisch attributes. Layer readers call readClassSymbol again for nested symbols such as
 * line markers, outlines and pattern symbols, and a shared nesting counter limits that recursion;
 * halos and colour ramps have readers of their own. All readers share one QXmlStreamReader, move
 * it only through advance(), and stop on an end tag that their caller then examines. Sizes pass
 * through convertSize from points to millimetres, and a layer reader that builds nothing returns a
 * default layer instead of null.
 */
#include "SymbolReader.h"

#include "ModuleState.h"
#include "Platform.h"
#include "SymbologyLog.h"
#include "ThemeFormat.h"
#include "ThemeStyleReader.h"
#include "ThemeSymbolCodes.h"
#include "UserMessage.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <optional>

#include <qgsapplication.h>
#include <qgscolorramp.h>
#include <qgseffectstack.h>
#include <qgsfillsymbol.h>
#include <qgsfillsymbollayer.h>
#include <qgsgloweffect.h>
#include <qgslinesymbol.h>
#include <qgslinesymbollayer.h>
#include <qgsmapunitscale.h>
#include <qgsmarkersymbol.h>
#include <qgsmarkersymbollayer.h>
#include <qgspainteffectregistry.h>
#include <qgspathresolver.h>
#include <qgssymbollayerutils.h>

namespace
{
  namespace Tag = ThemeFormat::Tag;
  namespace Sld = ThemeFormat::Sld;

  // Texts of the critical and warning boxes shown by the readers below; each catch block picks one
  // of them.
  const QString ERROR_READING_SLD = QStringLiteral( "Es ist ein Fehler beim Lesen der sld aufgetreten." );
  const QString ERROR_READING_XML = QStringLiteral( "Es ist ein Fehler beim Lesen der xml aufgetreten." );
  const QString ERROR_READING_HALO = QStringLiteral( "Es ist ein Fehler beim Lesen des HALO in der XML aufgetreten." );
  const QString MULTIPART_RAMP = QStringLiteral( "QGis unterstützt keinen Multipart-ColorRamp. Es wird lediglich der erste Teil verwendet." );

  // Element names of the symbol elements in the theme XML.
  const QLatin1String E_SLAYER = ThemeSymbolCodes::Tag::SLayer;
  const QLatin1String E_ALLGEMEIN = ThemeSymbolCodes::Tag::Allgemein;
  const QLatin1String E_SPEZIFISCH = ThemeSymbolCodes::Tag::Spezifisch;
  const QLatin1String E_STYPE = ThemeSymbolCodes::Tag::SType;
  const QLatin1String E_HALO = ThemeSymbolCodes::Tag::Halo;
  const QLatin1String E_LINE_MARKER = ThemeSymbolCodes::Tag::LineMarker;
  const QLatin1String E_DEKO_MARKER = ThemeSymbolCodes::Tag::DekoMarker;
  const QLatin1String E_HASH_LINE = ThemeSymbolCodes::Tag::HashLine;
  const QLatin1String E_MARKER_SYMBOL = ThemeSymbolCodes::Tag::MarkerSymbol;
  const QLatin1String E_LINE_SYMBOL = ThemeSymbolCodes::Tag::LineSymbol;
  const QLatin1String E_OUTLINE = ThemeSymbolCodes::Tag::OutLine;
  const QLatin1String E_TEMPLATE = ThemeSymbolCodes::Tag::Template;
  const QLatin1String E_PATTERN_ELT = ThemeSymbolCodes::Tag::PatternElt;
  const QLatin1String E_COLOR_RAMP = ThemeSymbolCodes::Tag::ColorRamp;
  const QLatin1String E_RTYPE = ThemeSymbolCodes::Tag::RType;
  const QLatin1String E_RPART = ThemeSymbolCodes::Tag::RPart;
  const QLatin1String E_ROTATION = ThemeSymbolCodes::Tag::Rotation;


  //! A real-valued attribute; a decimal comma counts as a point.
  double realAttribute( const QXmlStreamAttributes &attributes, const QString &name, bool *ok = nullptr )
  {
    // Callers that pass no \a ok use the returned value whether or not the attribute was present
    // or numeric, as readMarkerGeneral does for Size and the offsets.
    return ThemeFormat::parseReal( attributes.value( name ).toString(), ok );
  }

  int intAttribute( const QXmlStreamAttributes &attributes, const QString &name, bool *ok )
  {
    // Base 10 only, so a text such as 0x1F fails and \a ok turns false; Qt's toInt then returns 0.
    return attributes.value( name ).toString().toInt( ok, 10 );
  }

  //! The attribute's value when it is a number.
  std::optional<double> optionalReal( const QXmlStreamAttributes &attributes, const QString &name )
  {
    bool ok = false;
    const double value = realAttribute( attributes, name, &ok );
    // Presence is decided by the ok flag, not by the value, so an attribute holding 0 still counts
    // as given.
    return ok ? std::optional<double>( value ) : std::nullopt;
  }

  //! The attribute's value when it is a finite number: an angle of "inf" or "nan" is read as none.
  std::optional<double> optionalAngle( const QXmlStreamAttributes &attributes, const QString &name )
  {
    const std::optional<double> value = optionalReal( attributes, name );
    // A missing attribute and a non-finite one both give nullopt, so each caller needs only one
    // value_or fallback for both cases.
    return value && std::isfinite( *value ) ? value : std::nullopt;
  }

  //! The attribute's value when it is an integer.
  std::optional<int> optionalInt( const QXmlStreamAttributes &attributes, const QString &name )
  {
    bool ok = false;
    const int value = intAttribute( attributes, name, &ok );
    return ok ? std::optional<int>( value ) : std::nullopt;
  }

  //! Sets \a color from the packed colour in attribute \a name, if there is one.
  void readColor( const QXmlStreamAttributes &attributes, const QString &name, QColor &color )
  {
    // A missing or non-integer attribute leaves \a color untouched, so a caller's preset colour
    // survives, such as white for lines or black for marker outlines.
    if ( const std::optional<int> packed = optionalInt( attributes, name ) )
      color = SymbolReader::colorFromInt( *packed );
  }

  //! Sets the alpha of \a color from the attribute Transparency, if there is one.
  void readAlpha( const QXmlStreamAttributes &attributes, QColor &color )
  {
    // The stored integer is used as the alpha itself, not inverted: Transparency="0" makes the
    // colour fully transparent.
    if ( const std::optional<int> alpha = optionalInt( attributes, QStringLiteral( "Transparency" ) ) )
      color.setAlpha( *alpha );
  }

  //! The next token; whoever advances the reader reports its error, once.
  void advance( QXmlStreamReader &xml )
  {
    // Returning early keeps a reader that already failed from being reported again by every nested
    // reader that shares it.
    if ( xml.hasError() )
      return;
    xml.readNext();
    // Only the readNext that caused the error reports it, since the check above stops every later
    // call from reaching here.
    if ( xml.hasError() )
      ThemeStyleReader::showXmlParseError( xml );
  }

  //! Loops that examine the current token first run while this holds.
  bool canContinue( const QXmlStreamReader &xml )
  {
    // Loops also stop on an error because advance() then no longer moves the reader, and a loop
    // that kept running would examine the same token forever.
    return !xml.atEnd() && !xml.hasError();
  }

  /**
   * Symbols nest through their layers (line marker, outline, halo, pattern
   * symbols), and every level is read by a recursive call. Writers produce a
   * handful of levels; a file nesting deeper is refused as a parse error
   * before the reader's recursion could overflow the stack.
   */
  constexpr int MAX_SYMBOL_NESTING = 32;
  // Current depth of readClassSymbol calls; only SymbolNesting changes it.
  int sSymbolNesting = 0;

  // The constructor raises the depth and the destructor lowers it, so every exit from
  // readClassSymbol, by return or by exception, keeps the count balanced.
  class SymbolNesting
  {
    public:
      SymbolNesting() { ++sSymbolNesting; }
      ~SymbolNesting() { --sSymbolNesting; }
      SymbolNesting( const SymbolNesting & ) = delete;
      SymbolNesting &operator=( const SymbolNesting & ) = delete;

      //! False, after raising and showing the reader's error, when the symbol nests too deep.
      bool allowed( QXmlStreamReader &xml ) const
      {
        // The guard has already counted itself, so the 32nd nested symbol is still allowed and the
        // 33rd is refused.
        if ( sSymbolNesting <= MAX_SYMBOL_NESTING )
          return true;
        // An error on the reader also makes atEnd() true, so every loop sharing it ends and the
        // whole read unwinds, not just this level; it is shown here because advance() reports only
        // errors its own readNext caused.
        xml.raiseError( QStringLiteral( "Symbole sind tiefer als %1 Ebenen verschachtelt" ).arg( MAX_SYMBOL_NESTING ) );
        ThemeStyleReader::showXmlParseError( xml );
        return false;
      }
  };

  /**
   * Symbol sizes beyond this many points (some 35 m on paper) come from
   * broken files; they are clamped so that no later arithmetic overflows.
   */
  constexpr double MAX_SIZE_POINTS = 100000.0;

  QgsSimpleMarkerSymbolLayerBase::Shape markerShape( int style )
  {
    return ThemeSymbolCodes::decodeMarkerShape( style );
  }

  Qt::PenStyle penStyle( int style )
  {
    return ThemeSymbolCodes::decodePenStyle( style );
  }

  //! A Cap that is no integer takes the table's fallback row.
  Qt::PenCapStyle capStyle( const QXmlStreamAttributes &attributes )
  {
    bool ok = false;
    const int code = intAttribute( attributes, QStringLiteral( "Cap" ), &ok );
    // A Cap such as "round" fails toInt, so -1 goes to the table and its fallback row applies;
    // joinStyle below follows the same rule.
    return ThemeSymbolCodes::decodeCapStyle( ok ? code : -1 );
  }

  Qt::PenJoinStyle joinStyle( const QXmlStreamAttributes &attributes )
  {
    bool ok = false;
    const int code = intAttribute( attributes, QStringLiteral( "Join" ), &ok );
    return ThemeSymbolCodes::decodeJoinStyle( ok ? code : -1 );
  }

  Qt::BrushStyle brushStyle( int style )
  {
    return ThemeSymbolCodes::decodeBrushStyle( style );
  }

  /**
   * What a line's Template says of the markers of a marker line: they stand
   * the pattern's length (marks and gaps, in points) times its Interval
   * apart, divided among the marks.
   */
  struct MarkerTemplate
  {
    // Set by a Template start tag; without one spacing() yields nothing and the marker line keeps
    // the interval it was constructed with.
    bool present = false;
    //! The Template's Interval: points per unit of the pattern.
    double factor = 1.0;
    // Sum of every Mark and Gap read since the last Template, in pattern units before the factor
    // is applied.
    double length = 0.0;
    // Only positive marks are counted; zero marks and gaps add length but do not divide it.
    int marks = 0;

    //! Points from one marker to the next; nothing without a pattern of positive length.
    std::optional<double> spacing() const
    {
      if ( !present )
        return std::nullopt;
      // Example: two PatternElts with Mark 1 and Gap 3 and an Interval of 3 give length 8, times 3
      // is 24 points, divided by 2 marks is 12 points; a pattern with no positive mark divides by
      // 1.
      const double points = length * factor / std::max( marks, 1 );
      // Covers a zero length, a negative total and an overflowing product alike.
      if ( !std::isfinite( points ) || points <= 0 )
        return std::nullopt;
      return points;
    }
  };

  //! What a marker SLayer says before its Spezifisch.
  struct MarkerValues
  {
    // The SLayer's MarkerTyp: Character and Svg pick those layers, any other value or none a
    // simple marker.
    QString type;
    QColor fillColor;
    // Already turned into QGIS's rotation by readMarkerGeneral, not the file's own angle.
    double angle = 0;
    // In millimetres, after convertSize.
    double size = 0;
    // Millimetres, with the sign of YOffset reversed.
    QPointF offset;
  };

  void readMarkerGeneral( const QXmlStreamAttributes &attributes, MarkerValues &values )
  {
    // Colour first and alpha second, so Transparency overrides whatever alpha the packed colour
    // carries.
    readColor( attributes, QStringLiteral( "RGBColor" ), values.fillColor );
    readAlpha( attributes, values.fillColor );
    // A missing angle gives 360.
    values.angle = 360 - optionalAngle( attributes, QStringLiteral( "Angle" ) ).value_or( 0.0 );
    // convertSize turns non-finite and very large values into bounded ones before the unit change,
    // so size and offsets are always finite millimetres.
    values.size = SymbolReader::convertSize( realAttribute( attributes, QStringLiteral( "Size" ) ) );
    values.offset.setX( SymbolReader::convertSize( realAttribute( attributes, QStringLiteral( "XOffset" ) ) ) );
    // The y offset's sign is reversed while x keeps its own; the point pattern fill below treats
    // YOffset the same way.
    values.offset.setY( -SymbolReader::convertSize( realAttribute( attributes, QStringLiteral( "YOffset" ) ) ) );
  }

  QString markerCharacter( const QXmlStreamAttributes &attributes )
  {
    bool ok = false;
    const int code = intAttribute( attributes, QStringLiteral( "Index" ), &ok );
    // A missing, non-integer, negative or out-of-Unicode index falls back to the letter A.
    if ( !ok || code < 0 || code > 0x10FFFF )
      return QStringLiteral( "A" );
    // Code points above 0xFFFF need a surrogate pair, which one QChar cannot hold, so they go
    // through fromUcs4; 0x1F600, for one, becomes two QChars.
    if ( code > 0xFFFF )
    {
      const uint ucs4 = static_cast<uint>( code );
      return QString::fromUcs4( &ucs4, 1 );
    }
    return QString( QChar( code ) );
  }

  //! Missing fonts are left to Qt's substitution; each is logged once.
  void noteMissingFont( const QString &family )
  {
    // Kept for the life of the process, so each family is looked up in the font database at most
    // once.
    static QSet<QString> sChecked;
    if ( family.isEmpty() || sChecked.contains( family ) )
      return;
    sChecked.insert( family );
    // QgsFontUtils::fontFamilyOnSystem() compares the requested family with itself under Qt 5.
    if ( !QFontDatabase().families().contains( family, Qt::CaseInsensitive ) )
      qCDebug( lcSymbology ) << "Schriftart nicht vorhanden:" << family;
  }

  QgsMarkerSymbolLayer *createMarkerLayer( const QXmlStreamAttributes &attributes, const MarkerValues &values )
  {
    QgsMarkerSymbolLayer *layer = nullptr;
    // Character markers take a font name and glyph index, Svg markers a resolved file path, and
    // every other MarkerTyp a simple shape from Style.
    if ( values.type == QLatin1String( "Character" ) )
    {
      const QString family = attributes.value( QStringLiteral( "FontName" ) ).toString();
      noteMissingFont( family );
      layer = new QgsFontMarkerSymbolLayer( family, markerCharacter( attributes ), values.size, values.fillColor, values.angle );
    }
    else if ( values.type == QLatin1String( "Svg" ) )
    {
      const QString path = SymbolReader::resolveSvgPath( attributes.value( QStringLiteral( "Path" ) ).toString() );
      // SVG markers scale by diameter, while the simple markers below scale by area.
      QgsSvgMarkerSymbolLayer *svg = new QgsSvgMarkerSymbolLayer( path, values.size, values.angle, Qgis::ScaleMethod::ScaleDiameter );
      svg->setFillColor( values.fillColor );
      layer = svg;
    }
    else
    {
      // A missing or non-integer Style is passed to the shape table as code 0.
      const int style = optionalInt( attributes, QStringLiteral( "Style" ) ).value_or( 0 );
      // Without Outline="True" the stroke stays fully transparent; with it the stroke is black
      // unless OutlineRGBColor gives a colour.
      QColor stroke( 0, 0, 0, 0 );
      const bool outline = attributes.value( QStringLiteral( "Outline" ) ) == QLatin1String( "True" );
      if ( outline )
      {
        stroke = QColor( Qt::black );
        readColor( attributes, QStringLiteral( "OutlineRGBColor" ), stroke );
      }
      QgsSimpleMarkerSymbolLayer *simple = new QgsSimpleMarkerSymbolLayer( markerShape( style ),
          values.size, values.angle, Qgis::ScaleMethod::ScaleArea,
          values.fillColor, stroke, Qt::BevelJoin );
      const std::optional<double> width = optionalReal( attributes, QStringLiteral( "OutlineSize" ) );
      // The stroke width is set only when there is an outline and OutlineSize is numeric;
      // otherwise the layer keeps the width it was built with.
      if ( outline && width )
      {
        simple->setStrokeWidth( SymbolReader::convertSize( *width ) );
        simple->setStrokeWidthUnit( QgsUnitTypes::RenderMillimeters );
      }
      layer = simple;
    }
    // Units are set after the branches so every marker type shares them; the sizes already passed
    // to the constructors are millimetres.
    layer->setSizeUnit( QgsUnitTypes::RenderMillimeters );
    layer->setOffsetUnit( QgsUnitTypes::RenderMillimeters );
    layer->setOffset( values.offset );
    return layer;
  }

  QgsSimpleFillSymbolLayer *fallbackFill()
  {
    // What readFillLayer returns when no Spezifisch produced a known fill type.
    return new QgsSimpleFillSymbolLayer( QColor( 0, 0, 255 ), Qt::SolidPattern, QColor( 35, 35, 35 ), Qt::SolidLine, 0.26, Qt::BevelJoin );
  }

  QgsPointPatternFillSymbolLayer *createPointPatternFill( const QXmlStreamAttributes &attributes )
  {
    QgsPointPatternFillSymbolLayer *fill = new QgsPointPatternFillSymbolLayer();
    // Each distance and displacement is set only when given, while the units below are set in
    // every case, so a layer default left in place is then read as millimetres.
    if ( const std::optional<double> value = optionalReal( attributes, QStringLiteral( "YSeparation" ) ) )
      fill->setDistanceY( SymbolReader::convertSize( *value ) );
    if ( const std::optional<double> value = optionalReal( attributes, QStringLiteral( "XSeparation" ) ) )
      fill->setDistanceX( SymbolReader::convertSize( *value ) );
    if ( const std::optional<double> value = optionalReal( attributes, QStringLiteral( "YOffset" ) ) )
      fill->setDisplacementY( -SymbolReader::convertSize( *value ) );
    if ( const std::optional<double> value = optionalReal( attributes, QStringLiteral( "XOffset" ) ) )
      fill->setDisplacementX( SymbolReader::convertSize( *value ) );
    fill->setDistanceXUnit( QgsUnitTypes::RenderMillimeters );
    fill->setDistanceYUnit( QgsUnitTypes::RenderMillimeters );
    fill->setDisplacementXUnit( QgsUnitTypes::RenderMillimeters );
    fill->setDisplacementYUnit( QgsUnitTypes::RenderMillimeters );
    return fill;
  }

  QgsLinePatternFillSymbolLayer *createLinePatternFill( const QXmlStreamAttributes &attributes )
  {
    QgsLinePatternFillSymbolLayer *fill = new QgsLinePatternFillSymbolLayer();
    if ( const std::optional<double> value = optionalReal( attributes, QStringLiteral( "Offset" ) ) )
      fill->setOffset( SymbolReader::convertSize( *value ) );
    // The line angle keeps the file's value as it is, unlike marker angles, which
    // readMarkerGeneral subtracts from 360.
    if ( const std::optional<double> value = optionalAngle( attributes, QStringLiteral( "Angle" ) ) )
      fill->setLineAngle( *value );
    if ( const std::optional<double> value = optionalReal( attributes, QStringLiteral( "Separation" ) ) )
      fill->setDistance( SymbolReader::convertSize( *value ) );
    fill->setOffsetUnit( QgsUnitTypes::RenderMillimeters );
    fill->setDistanceUnit( QgsUnitTypes::RenderMillimeters );
    return fill;
  }

  /**
   * The fill of a border-line SLayer: a simple fill of a fully transparent
   * colour without a visible stroke, which draws nothing beside its outline.
   */
  bool isClearFill( const QgsSymbolLayer *layer )
  {
    const QgsSimpleFillSymbolLayer *fill = dynamic_cast<const QgsSimpleFillSymbolLayer *>( layer );
    // Example: a fill of alpha 0 whose stroke uses NoPen counts as clear; a fill of alpha 0 with a
    // visible opaque stroke does not, since that stroke would be drawn.
    return fill && fill->color().alpha() == 0 && ( fill->strokeColor().alpha() == 0 || fill->strokeStyle() == Qt::NoPen );
  }

  //! Moves every layer of \a symbol (deleted afterwards) to \a layers.
  void takeAllLayers( QgsSymbol *symbol, QList<QgsSymbolLayer *> &layers )
  {
    // A null symbol, as readClassSymbol returns at a section end, adds nothing.
    if ( !symbol )
      return;
    // Taking index 0 each time keeps the layers in their order and moves their ownership to \a
    // layers before the emptied symbol is deleted.
    while ( symbol->symbolLayerCount() > 0 )
      layers.append( symbol->takeSymbolLayer( 0 ) );
    delete symbol;
  }

  /**
   * End tags at which a layer reader returns: its SLayer, and unless the
   * symbol is a multi-layer one, its ClassSymbol or one of \a symbolEnds.
   */
  bool endsSymbolLayer( const QXmlStreamReader &xml, bool multi, std::initializer_list<QLatin1String> symbolEnds = {} )
  {
    const QStringRef name = xml.name();
    if ( name == E_SLAYER )
      return true;
    // In a multi-layer symbol several SLayers follow each other inside one ClassSymbol, so only an
    // SLayer end ends a layer; otherwise the end tags of the enclosing symbol stop the reader too.
    if ( multi )
      return false;
    return name == Tag::ClassSymbol || std::find( symbolEnds.begin(), symbolEnds.end(), name ) != symbolEnds.end();
  }

  //! End tags at which a class-symbol reader returns.
  bool endsClassSymbol( const QXmlStreamReader &xml )
  {
    const QStringRef name = xml.name();
    // The nested-symbol tags are here because readClassSymbol is also called from inside
    // LineMarker, OutLine, Halo and the like, and their end tag ends that inner symbol; a section
    // end stops it at the end of a classification or layer.
    return name == Tag::ClassSymbol || name == E_HASH_LINE || name == E_LINE_MARKER || name == E_DEKO_MARKER
           || name == E_OUTLINE || name == E_MARKER_SYMBOL || name == E_LINE_SYMBOL || name == E_HALO
           || SymbolReader::isAtSectionEnd( xml );
  }

  QgsSymbol *createSymbol( const QString &symbolizerName )
  {
    QgsSymbol *symbol = nullptr;
    // Only the three SLD symbolizer names give a symbol; any other name leaves null, and
    // readClassSymbol then skips the SLayer.
    if ( symbolizerName == Sld::PointSymbolizer )
      symbol = new QgsMarkerSymbol( QgsSymbolLayerList() );
    else if ( symbolizerName == Sld::LineSymbolizer )
      symbol = new QgsLineSymbol( QgsSymbolLayerList() );
    else if ( symbolizerName == Sld::PolygonSymbolizer )
      symbol = new QgsFillSymbol( QgsSymbolLayerList() );
    // QGIS gives a symbol without layers a default layer.
    while ( symbol && symbol->symbolLayerCount() > 0 )
      symbol->deleteSymbolLayer( 0 );
    return symbol;
  }

  /**
   * Adds the layer read from one SLayer to \a symbol, with the layers of its
   * OutLine directly above it in their own order: a border is drawn on its
   * fill. In a multi-layer symbol the SLayers come from the top layer down,
   * so the group goes in at the bottom, otherwise on top. A border line's
   * clear fill is left out and its outline takes its place.
   */
  void addLayerWithOutlines( QgsSymbol *symbol, QgsSymbolLayer *layer, const QList<QgsSymbolLayer *> &outlines,
                             bool multi, bool locked, bool visible )
  {
    // The layer and its outlines are gathered first so they go in as one contiguous block.
    QList<QgsSymbolLayer *> group;
    // A border line is its outline alone: a clear fill beside it would be saved as a layer of its own.
    if ( !outlines.isEmpty() && isClearFill( layer ) )
    {
      // The clear fill is freed here; every other layer in the group passes to \a symbol.
      delete layer;
    }
    else
    {
      // Lock and visibility from LColLock and LVisible apply to the main layer only, not to its
      // outlines.
      layer->setLocked( locked );
      layer->setEnabled( visible );
      group.append( layer );
    }
    group.append( outlines );

    // Example: a multi symbol already holding A gets fill F and outline O at 0 and 1, giving F, O,
    // A; a single-layer symbol gets A, F, O. The index grows, so the outline follows its fill in
    // both cases.
    int index = multi ? 0 : symbol->symbolLayerCount();
    for ( QgsSymbolLayer *member : std::as_const( group ) )
      symbol->insertSymbolLayer( index++, member );
  }

  /**
   * Puts \a halo into a default effect stack on the symbol's first layer.
   * The halo is deleted when it finds no place.
   */
  void installHalo( QgsSymbol *symbol, QgsOuterGlowEffect *halo, bool esriHalo )
  {
    // The caller hands the halo over, so it is freed when there is no first layer to carry it.
    if ( !symbol || symbol->symbolLayerCount() == 0 )
    {
      delete halo;
      return;
    }
    // The registry creates a new stack each time; it ends up owned by the symbol's first layer
    // below.
    QgsEffectStack *stack = dynamic_cast<QgsEffectStack *>( QgsPaintEffectRegistry::defaultStack() );
    if ( !stack )
    {
      delete halo;
      return;
    }
    qCDebug( lcSymbology ) << "stackEffect->count" << stack->count();
    // Only the first outer glow is replaced; changeEffect gives the halo to the stack in place of
    // the effect it held.
    bool placed = false;
    for ( int i = 0; i < stack->count(); ++i )
    {
      QgsPaintEffect *effect = stack->effect( i );
      if ( effect->type() == QLatin1String( "outerGlow" ) && !placed )
      {
        halo->setDrawMode( QgsPaintEffect::Render );
        stack->changeEffect( i, halo );
        placed = true;
      }
      else if ( effect->type() == QLatin1String( "drawSource" ) )
      {
        // drawSource effects are switched to Render so the symbol itself is still drawn along with
        // the glow.
        effect->setDrawMode( QgsPaintEffect::Render );
      }
    }
    // A stack without an outer glow has no slot for the halo, which is then freed.
    if ( !placed )
      delete halo;
    // The stack is enabled only for the esriMSHalo style; otherwise it is attached in the state
    // the registry created it.
    if ( esriHalo )
      stack->setEnabled( true );
    // The effect goes on layer 0 only; any further layers keep their own effects.
    symbol->symbolLayer( 0 )->setPaintEffect( stack );
  }
}

QColor SymbolReader::colorFromInt( int packed )
{
  // The unpacking itself is ThemeFormat's; this wrapper only adds a debug log of the colour's
  // name.
  const QColor color = ThemeFormat::colorFromInt( packed );
  qCDebug( lcSymbology ) << color.name();
  return color;
}

double SymbolReader::convertSize( double points )
{
  // NaN or infinity becomes 0, and a magnitude beyond MAX_SIZE_POINTS keeps its sign at the limit:
  // -250000 becomes -100000 before the unit change.
  if ( !std::isfinite( points ) )
  {
    qCDebug( lcSymbology ) << "Symbolgröße ungültig, 0 verwendet:" << points;
    points = 0;
  }
  else if ( std::fabs( points ) > MAX_SIZE_POINTS )
  {
    qCDebug( lcSymbology ) << "Symbolgröße außerhalb des Bereichs, begrenzt:" << points;
    points = std::clamp( points, -MAX_SIZE_POINTS, MAX_SIZE_POINTS );
  }
  return ThemeSymbolCodes::millimetresFromPoints( points );
}

bool SymbolReader::isAtSectionEnd( const QXmlStreamReader &xml )
{
  // Only end tags count; a start tag of the same name opens a section rather than closing it.
  if ( !xml.isEndElement() )
    return false;
  const QStringRef name = xml.name();
  // Classification matches in any letter case, the other three names exactly.
  return name.compare( Tag::Classification, Qt::CaseInsensitive ) == 0 || name == Tag::ArcGIS || name == Tag::GIS
         || name == Tag::NamedLayer;
}

QString SymbolReader::resolveSvgPath( const QString &storedPath )
{
  // An empty path comes back unchanged, with no lookup and no cache entry.
  if ( storedPath.isEmpty() )
    return storedPath;
  // The path in the platform's local form is tried first; a file that exists there is used at once
  // and is not cached.
  const QString local = Platform::localPath( storedPath );
  if ( QFileInfo::exists( local ) )
    return local;

  // Cache keyed by bare file name for the whole process: a hit returns the path found earlier, and
  // a recorded miss, stored as empty, returns the local path without searching again.
  static QHash<QString, QString> sFound;
  const QString fileName = QFileInfo( local ).fileName();
  const auto cached = sFound.constFind( fileName );
  if ( cached != sFound.constEnd() )
    return cached->isEmpty() ? local : *cached;

  // QGIS's own name lookup runs first; only when it yields no existing file are the SVG search
  // paths walked.
  QString found = QgsSymbolLayerUtils::svgSymbolNameToPath( local, QgsPathResolver() );
  if ( !QFileInfo::exists( found ) )
  {
    found.clear();
    const QStringList svgPaths = QgsApplication::svgPaths();
    for ( const QString &svgPath : svgPaths )
    {
      // Subdirectories are searched too; the first match of the first search path that has one
      // wins.
      QDirIterator it( svgPath, QStringList() << fileName, QDir::Files, QDirIterator::Subdirectories );
      if ( it.hasNext() )
      {
        found = it.next();
        break;
      }
    }
  }
  if ( found.isEmpty() )
    qCDebug( lcSymbology ) << "SVG-Datei nicht gefunden:" << storedPath;
  // Misses are cached as well, so a missing SVG is searched for and logged only once.
  sFound.insert( fileName, found );
  return found.isEmpty() ? local : found;
}

// Reads from the SLayer start tag through Allgemein and Spezifisch and leaves the reader on the
// end tag that stopped the loop, which readClassSymbol examines next.
QgsSymbolLayer *SymbolReader::readMarkerLayer( QXmlStreamReader &xml, bool multi )
{
  MarkerValues values;
  QgsMarkerSymbolLayer *layer = nullptr;
  try
  {
    while ( canContinue( xml ) )
    {
      if ( xml.isStartElement() )
      {
        const QStringRef name = xml.name();
        if ( name == E_SLAYER )
        {
          // The type must come before Spezifisch, which builds the layer from it.
          values.type = xml.attributes().value( QStringLiteral( "MarkerTyp" ) ).toString();
        }
        else if ( name == E_ALLGEMEIN )
        {
          readMarkerGeneral( xml.attributes(), values );
        }
        else if ( name == E_SPEZIFISCH )
        {
          // A second Spezifisch replaces the first layer; the earlier one is freed, so only the
          // last survives.
          delete layer;
          layer = nullptr;
          layer = createMarkerLayer( xml.attributes(), values );
        }
      }
      else if ( xml.isEndElement() && endsSymbolLayer( xml, multi, { E_LINE_MARKER, E_DEKO_MARKER, E_MARKER_SYMBOL } ) )
      {
        // Breaking before advance() leaves the reader on this end tag, which the caller needs to
        // judge whether its own symbol ended too.
        break;
      }
      // Advancing at the end of the loop means the first pass examines the SLayer start tag the
      // caller stopped on.
      advance( xml );
    }
  }
  catch ( ... )
  {
    // The exception is swallowed; the layer built so far, or the fallback below, is still
    // returned.
    UserMessage::critical( nullptr, messageTitle(), ERROR_READING_SLD );
  }

  // A fallback circle stands for an SLayer that produced no layer, so the symbol never misses one.
  if ( !layer )
  {
    layer = new QgsSimpleMarkerSymbolLayer( QgsSimpleMarkerSymbolLayerBase::Circle, 2.0, 0, Qgis::ScaleMethod::ScaleDiameter,
                                            QColor( 255, 0, 0 ), QColor( 35, 35, 35 ), Qt::BevelJoin );
  }
  return layer;
}

QgsSymbolLayer *SymbolReader::readLineLayer( QXmlStreamReader &xml, bool multi )
{
  QString lineType;
  QString underlayType;
  // The colour a line keeps when Allgemein has no Color, and in every case for Picture lines.
  QColor color( Qt::white );
  double width = 0;
  // Read from the Cartographic SLayer tag, before the Spezifisch that builds the line, so it is
  // held until then.
  double offset = 0;
  // Mark and gap values in the order read; they become the custom dash vector of a cartographic
  // line.
  QVector<qreal> dashes;
  MarkerTemplate markerTemplate;
  QgsLineSymbolLayer *layer = nullptr;
  // The simple line of a cartographic layer, while it is the layer built.
  QgsSimpleLineSymbolLayer *cartographic = nullptr;

  // Each new layer frees the previous one and clears the cartographic pointer, so dash settings
  // never reach a marker line that took its place.
  auto replaceLayer = [&layer, &cartographic]( QgsLineSymbolLayer * newLayer )
  {
    delete layer;
    layer = newLayer;
    cartographic = nullptr;
  };

  try
  {
    while ( canContinue( xml ) )
    {
      if ( xml.isStartElement() )
      {
        const QStringRef name = xml.name();
        const QXmlStreamAttributes attributes = xml.attributes();
        if ( name == E_SLAYER )
        {
          lineType = attributes.value( QStringLiteral( "LineTyp" ) ).toString();
          if ( lineType == QLatin1String( "Cartographic" ) )
          {
            if ( const std::optional<double> value = optionalReal( attributes, QStringLiteral( "Offset" ) ) )
              offset = convertSize( *value );
            // The underlay type is kept only in multi symbols; when it is set, the line's cap and
            // join are not read.
            if ( multi && attributes.hasAttribute( QStringLiteral( "LineUTyp" ) ) )
              underlayType = attributes.value( QStringLiteral( "LineUTyp" ) ).toString();
          }
        }
        else if ( name == E_ALLGEMEIN )
        {
          // Picture lines keep white, but their Width is still read.
          if ( lineType != QLatin1String( "Picture" ) )
          {
            readColor( attributes, QStringLiteral( "Color" ), color );
            readAlpha( attributes, color );
          }
          width = convertSize( realAttribute( attributes, QStringLiteral( "Width" ) ) );
        }
        else if ( name == E_SPEZIFISCH )
        {
          // Only Simple and Cartographic build a line here; other types keep the previous layer,
          // or the fallback at the end.
          if ( lineType == QLatin1String( "Simple" ) || lineType == QLatin1String( "Cartographic" ) )
          {
            const int style = optionalInt( attributes, QStringLiteral( "Style" ) ).value_or( 0 );
            QgsSimpleLineSymbolLayer *line = new QgsSimpleLineSymbolLayer( color, width, penStyle( style ) );
            line->setWidthUnit( QgsUnitTypes::RenderMillimeters );
            replaceLayer( line );
            if ( lineType == QLatin1String( "Cartographic" ) )
            {
              // Offset, cartographic pointer, cap and join apply only to the Cartographic form.
              line->setOffset( offset );
              line->setOffsetUnit( QgsUnitTypes::RenderMillimeters );
              cartographic = line;
              if ( underlayType.isEmpty() )
              {
                line->setPenCapStyle( capStyle( attributes ) );
                line->setPenJoinStyle( joinStyle( attributes ) );
              }
            }
          }
        }
        else if ( name == E_LINE_MARKER )
        {
          // The nested marker is read by a recursive readClassSymbol, which stops on the
          // LineMarker end tag; the nesting guard limits this recursion.
          QgsSymbol *marker = readClassSymbol( Sld::PointSymbolizer, xml, nullptr );
          // Built with rotating markers and interval 3; the end of this function replaces the
          // interval when a Template gives one.
          QgsMarkerLineSymbolLayer *markerLine = new QgsMarkerLineSymbolLayer( true, 3.0 );
          // Without a marker the marker line keeps the sub-symbol it was constructed with.
          if ( marker )
            markerLine->setSubSymbol( marker );
          replaceLayer( markerLine );
        }
        else if ( name == E_HASH_LINE )
        {
          // Hatching is not built; its symbol is passed over.
          delete readClassSymbol( Sld::LineSymbolizer, xml, nullptr );
        }
        else if ( name == E_DEKO_MARKER )
        {
          // Line decorations are not built; the marker is passed over.
          delete readClassSymbol( Sld::PointSymbolizer, xml, nullptr );
        }
        else if ( name == E_TEMPLATE )
        {
          // The dash unit is set only while the cartographic line is the current layer; the
          // pattern itself is installed at the Template end tag.
          if ( cartographic && layer == cartographic )
            cartographic->setCustomDashPatternUnit( QgsUnitTypes::RenderMillimeters );
          // A new Template discards the marker pattern measured from an earlier one.
          markerTemplate = MarkerTemplate();
          markerTemplate.present = true;
          // A missing Interval gives factor 1.
          markerTemplate.factor = optionalReal( attributes, ThemeSymbolCodes::Attr::Interval ).value_or( 1.0 );
        }
        else if ( name == E_PATTERN_ELT )
        {
          // Gap is appended whether or not it parsed, while a Mark is appended only when numeric,
          // so a missing Mark adds just the gap.
          const double gap = realAttribute( attributes, QStringLiteral( "Gap" ) );
          if ( const std::optional<double> mark = optionalReal( attributes, QStringLiteral( "Mark" ) ) )
          {
            dashes.append( *mark );
            markerTemplate.length += *mark;
            // Zero marks add length but do not count as marks.
            if ( *mark > 0 )
              ++markerTemplate.marks;
          }
          dashes.append( gap );
          markerTemplate.length += gap;
        }
      }
      else if ( xml.isEndElement() )
      {
        // Besides its SLayer, the end of an enclosing nested symbol also ends this layer.
        if ( endsSymbolLayer( xml, multi, { E_HASH_LINE, E_LINE_MARKER, E_OUTLINE, E_LINE_SYMBOL } ) )
          break;
        // At the Template end tag the collected dashes become the line's custom pattern, but only
        // while the cartographic line is still the current layer.
        if ( xml.name() == E_TEMPLATE && cartographic && layer == cartographic )
        {
          cartographic->setUseCustomDashPattern( true );
          cartographic->setCustomDashVector( dashes );
        }
      }
      advance( xml );
    }

    // The Template may stand before or after the LineMarker.
    QgsMarkerLineSymbolLayer *markerLine = dynamic_cast<QgsMarkerLineSymbolLayer *>( layer );
    // A MarkerTemplate spacing of 12 points is converted once here; a result of 0 or less leaves
    // the constructor's interval in place.
    const std::optional<double> spacing = markerTemplate.spacing();
    if ( markerLine && spacing )
    {
      const double interval = convertSize( *spacing );
      if ( interval > 0 )
      {
        markerLine->setInterval( interval );
        markerLine->setIntervalUnit( QgsUnitTypes::RenderMillimeters );
      }
    }
  }
  catch ( ... )
  {
    UserMessage::critical( nullptr, messageTitle(), ERROR_READING_XML );
  }

  // Fallback when no Spezifisch built a line layer.
  if ( !layer )
    layer = new QgsSimpleLineSymbolLayer( QColor( 35, 35, 35 ), 0.26, Qt::SolidLine );
  return layer;
}

QgsSymbolLayer *SymbolReader::readFillLayer( QXmlStreamReader &xml, bool multi, QList<QgsSymbolLayer *> &outlineLayers )
{
  QString fillType;
  // Starts as an invalid QColor, which a fill keeps when Allgemein has no Color.
  QColor color;
  QgsFillSymbolLayer *layer = nullptr;
  try
  {
    while ( canContinue( xml ) )
    {
      if ( xml.isStartElement() )
      {
        const QStringRef name = xml.name();
        const QXmlStreamAttributes attributes = xml.attributes();
        if ( name == E_SLAYER )
        {
          fillType = attributes.value( QStringLiteral( "FillTyp" ) ).toString();
        }
        else if ( name == E_ALLGEMEIN )
        {
          // Picture fills read no colour; only Simple fills read Transparency, so a Gradient keeps
          // the alpha of the packed colour.
          if ( fillType != QLatin1String( "Picture" ) )
            readColor( attributes, QStringLiteral( "Color" ), color );
          if ( fillType == QLatin1String( "Simple" ) )
            readAlpha( attributes, color );
        }
        else if ( name == E_OUTLINE )
        {
          // The OutLine's line symbol is read recursively, and its layers go back to the caller
          // through \a outlineLayers to be placed above this fill.
          takeAllLayers( readClassSymbol( Sld::LineSymbolizer, xml, nullptr ), outlineLayers );
        }
        else if ( name == E_SPEZIFISCH )
        {
          QgsFillSymbolLayer *newLayer = nullptr;
          // Simple and Gradient both become a simple fill with a fully transparent stroke, so a
          // visible border comes only from OutLine.
          if ( fillType == QLatin1String( "Simple" ) || fillType == QLatin1String( "Gradient" ) )
          {
            const int style = optionalInt( attributes, QStringLiteral( "Style" ) ).value_or( 0 );
            // The colour has to be read already, since Allgemein comes before Spezifisch.
            QgsSimpleFillSymbolLayer *simple = new QgsSimpleFillSymbolLayer( color, brushStyle( style ), QColor( 0, 0, 0, 0 ),
                Qt::SolidLine, 0.26, Qt::BevelJoin );
            simple->setStrokeWidthUnit( QgsUnitTypes::RenderMillimeters );
            newLayer = simple;
          }
          else if ( fillType == QLatin1String( "Marker" ) )
          {
            newLayer = createPointPatternFill( attributes );
          }
          else if ( fillType == QLatin1String( "Line" ) )
          {
            newLayer = createLinePatternFill( attributes );
          }
          // An unknown FillTyp builds nothing and keeps the earlier layer, if any.
          if ( newLayer )
          {
            delete layer;
            layer = newLayer;
          }
        }
        else if ( name == E_MARKER_SYMBOL )
        {
          QgsSymbol *marker = readClassSymbol( Sld::PointSymbolizer, xml, nullptr );
          // A marker symbol is attached only to a point pattern fill, which then owns it;
          // otherwise it is freed.
          if ( marker && dynamic_cast<QgsPointPatternFillSymbolLayer *>( layer ) )
            layer->setSubSymbol( marker );
          else
            delete marker;
        }
        else if ( name == E_LINE_SYMBOL )
        {
          QgsSymbol *line = readClassSymbol( Sld::LineSymbolizer, xml, nullptr );
          // Likewise a line symbol belongs only to a line pattern fill.
          if ( line && dynamic_cast<QgsLinePatternFillSymbolLayer *>( layer ) )
            layer->setSubSymbol( line );
          else
            delete line;
        }
        else if ( name == E_COLOR_RAMP )
        {
          // A ramp is read but no fill uses it.
          delete readColorRamp( xml );
        }
      }
      else if ( xml.isEndElement() && endsSymbolLayer( xml, multi ) )
      {
        // Stops on the end tag and leaves it current for the caller.
        break;
      }
      advance( xml );
    }
  }
  catch ( ... )
  {
    // The exception is swallowed; the layer built so far, or the fallback below, is returned.
    UserMessage::critical( nullptr, messageTitle(), ERROR_READING_SLD );
  }

  // A fill is always returned, so callers such as readHalo can use it without a null check.
  if ( !layer )
    layer = fallbackFill();
  return layer;
}

// Reads from the Halo start tag to its end tag and returns a glow the caller owns, even when
// reading fails.
QgsOuterGlowEffect *SymbolReader::readHalo( QXmlStreamReader &xml )
{
  QgsOuterGlowEffect *glow = new QgsOuterGlowEffect();
  try
  {
    while ( canContinue( xml ) )
    {
      if ( xml.isStartElement() )
      {
        if ( xml.name() == E_HALO )
        {
          // A Halo without a numeric Size keeps the glow's default spread, which is then read as
          // millimetres.
          glow->setSpreadUnit( QgsUnitTypes::RenderMillimeters );
          if ( const std::optional<double> size = optionalReal( xml.attributes(), QStringLiteral( "Size" ) ) )
            glow->setSpread( convertSize( *size ) );
        }
        else if ( xml.name() == E_SLAYER )
        {
          QList<QgsSymbolLayer *> outlines;
          // The halo's SLayer is read as a multi fill, so only its SLayer end tag stops it; just
          // the fill colour is used, and a failed read gives fallbackFill's colour.
          QgsSymbolLayer *fill = readFillLayer( xml, true, outlines );
          glow->setColor( fill->fillColor() );
          // Opacity is set to 1 whatever the fill's alpha.
          glow->setOpacity( 1.0 );
          delete fill;
          // The outlines and fill are freed, since only their colour was needed.
          qDeleteAll( outlines );
        }
      }
      else if ( xml.isEndElement() && xml.name() == E_HALO )
      {
        // Stops on the Halo end tag and leaves it current for readClassSymbol.
        break;
      }
      advance( xml );
    }
  }
  catch ( ... )
  {
    UserMessage::critical( nullptr, messageTitle(), ERROR_READING_HALO );
  }
  return glow;
}

QgsColorRamp *SymbolReader::readColorRamp( QXmlStreamReader &xml )
{
  QgsLimitedRandomColorRamp *ramp = nullptr;
  QString partType;
  try
  {
    while ( canContinue( xml ) )
    {
      if ( xml.isStartElement() )
      {
        const QStringRef name = xml.name();
        const QXmlStreamAttributes attributes = xml.attributes();
        if ( name == E_RTYPE )
        {
          // A Multi ramp only warns; its parts are still read.
          if ( attributes.value( QStringLiteral( "Name" ) ) == QLatin1String( "Multi" ) )
            UserMessage::warning( nullptr, messageTitle(), MULTIPART_RAMP );
        }
        else if ( name == E_RPART )
        {
          // The type of the current part decides whether its Spezifisch builds a ramp.
          partType = attributes.value( QStringLiteral( "PartTyp" ) ).toString();
        }
        else if ( name == E_SPEZIFISCH && partType == QLatin1String( "Random" ) && !ramp )
        {
          // A missing or non-integer attribute takes the fallback given, so no EndHue gives 359.
          auto valueOr = [&attributes]( const char *attribute, int fallback )
          {
            return optionalInt( attributes, QString::fromLatin1( attribute ) ).value_or( fallback );
          };
          // Only the first Random part builds a ramp, of 10 colours; later parts are passed over.
          ramp = new QgsLimitedRandomColorRamp( 10, valueOr( "StartHue", 0 ), valueOr( "EndHue", 359 ),
                                                valueOr( "MinSaturation", 100 ), valueOr( "MaxSaturation", 240 ),
                                                valueOr( "MinValue", 200 ), valueOr( "MaxValue", 240 ) );
        }
      }
      else if ( xml.isEndElement() && xml.name() == E_COLOR_RAMP )
      {
        break;
      }
      advance( xml );
    }
  }
  catch ( ... )
  {
    UserMessage::critical( nullptr, messageTitle(), ERROR_READING_XML );
    // A ramp built before the failure is discarded, so the default below is returned.
    delete ramp;
    ramp = nullptr;
  }
  // A ramp without a Random part, or a failed read, gives a default limited random ramp of 10
  // colours.
  if ( !ramp )
    ramp = new QgsLimitedRandomColorRamp( 10 );
  return ramp;
}

// Looks at the next start tag after the current position: only a Rotation there yields a property,
// and any other start tag or a section end gives an empty one, with the reader left on that token.
QgsProperty SymbolReader::readRotation( QXmlStreamReader &xml )
{
  if ( isAtSectionEnd( xml ) )
    return QgsProperty();
  while ( !xml.atEnd() )
  {
    advance( xml );
    // After an error atEnd() is true, so this continue ends the loop.
    if ( xml.hasError() )
      continue;
    if ( xml.isStartElement() )
    {
      if ( xml.name() != E_ROTATION )
        return QgsProperty();
      const QXmlStreamAttributes attributes = xml.attributes();
      const QString field = attributes.value( ThemeSymbolCodes::Attr::RotationField ).toString();
      // A Rotation without a field name has nothing to bind to.
      if ( field.isEmpty() )
        return QgsProperty();
      // Arithmetic angles run counter-clockwise from east, QGIS's clockwise from north.
      const QString type = attributes.value( ThemeSymbolCodes::Attr::RotationType ).toString();
      // decodeRotation builds the expression from the field and RotationType; true makes the
      // property active.
      return QgsProperty::fromExpression( ThemeSymbolCodes::decodeRotation( field, type ), true );
    }
    if ( isAtSectionEnd( xml ) )
      return QgsProperty();
  }
  return QgsProperty();
}

// Returns a new symbol owned by the caller, or null at a section end, on too deep nesting, or when
// the symbol ended before any SLayer.
QgsSymbol *SymbolReader::readClassSymbol( const QString &symbolizerName, QXmlStreamReader &xml,
    QMap<QString, QString> *classProperties )
{
  // A classification or layer that has ended has no more class symbols.
  if ( isAtSectionEnd( xml ) )
    return nullptr;
  // The guard lives until this function returns, so each recursive call from a layer reader counts
  // one level.
  const SymbolNesting nesting;
  if ( !nesting.allowed( xml ) )
    return nullptr;

  QgsSymbol *symbol = nullptr;
  bool multi = false;

  // Any Andere value other than the format's true value is recorded as "false" in \a
  // classProperties; a missing attribute or a missing map records nothing.
  auto noteSwitchedOff = [&xml, classProperties]()
  {
    if ( !classProperties )
      return;
    const QXmlStreamAttributes attributes = xml.attributes();
    if ( attributes.hasAttribute( ThemeFormat::Attr::Andere )
         && attributes.value( ThemeFormat::Attr::Andere ) != ThemeFormat::Value::BoolTrue )
      classProperties->insert( ThemeFormat::Attr::Andere, QStringLiteral( "false" ) );
  };

  // The classification reader stops on the first ClassSymbol's start tag.
  if ( xml.isStartElement() && xml.name() == Tag::ClassSymbol )
    noteSwitchedOff();

  try
  {
    // Unlike the layer readers, this loop advances first, so the start tag it was called on is not
    // read as its own content.
    while ( !xml.atEnd() )
    {
      advance( xml );
      // On an error atEnd() turns true and the loop ends.
      if ( xml.hasError() )
        continue;
      if ( xml.isStartElement() )
      {
        const QStringRef name = xml.name();
        qCDebug( lcSymbology ) << name;
        if ( name == E_STYPE )
        {
          // SType has to come before the SLayers; it decides where each layer is inserted and
          // which end tags end it.
          multi = xml.attributes().value( QStringLiteral( "Name" ) ) == QLatin1String( "Multi" );
        }
        else if ( name == E_SLAYER )
        {
          // The symbol is created at the first SLayer, so a ClassSymbol without one returns null.
          if ( !symbol )
            symbol = createSymbol( symbolizerName );
          if ( !symbol )
          {
            // An unknown symbolizer skips the SLayer whole, and the loop continues after its end
            // tag.
            xml.skipCurrentElement();
            if ( xml.hasError() )
              ThemeStyleReader::showXmlParseError( xml );
            continue;
          }
          const QXmlStreamAttributes attributes = xml.attributes();
          const bool locked = attributes.value( QStringLiteral( "LColLock" ) ) == QLatin1String( "True" );
          // Only a case-insensitive "false" hides the layer; a missing LVisible keeps it visible.
          const bool visible = attributes.value( QStringLiteral( "LVisible" ) ).compare( QLatin1String( "false" ), Qt::CaseInsensitive ) != 0;

          QList<QgsSymbolLayer *> outlines;
          QgsSymbolLayer *layer = nullptr;
          // A symbol exists here only for the three symbolizers createSymbol knows, so the final
          // branch reads polygon fills.
          if ( symbolizerName == Sld::PointSymbolizer )
            layer = readMarkerLayer( xml, multi );
          else if ( symbolizerName == Sld::LineSymbolizer )
            layer = readLineLayer( xml, multi );
          else
            layer = readFillLayer( xml, multi, outlines );
          // The layer reader left an end tag current; the check below uses it, and the next
          // advance moves past it.
          addLayerWithOutlines( symbol, layer, outlines, multi, locked, visible );
          qCDebug( lcSymbology ).noquote() << symbol->dump();

          // A layer reader that stopped on an end tag of this symbol ends it too.
          if ( xml.isEndElement() && xml.name() != E_SLAYER && endsClassSymbol( xml ) )
            break;
        }
        else if ( name == Tag::ClassSymbol )
        {
          // A nested ClassSymbol start tag is checked for Andere too.
          noteSwitchedOff();
        }
        else if ( name == E_HALO )
        {
          // Only the esriMSHalo style enables the effect stack; the halo is read to its end tag
          // either way.
          const bool esriHalo = xml.attributes().value( QStringLiteral( "Style" ) ) == QLatin1String( "esriMSHalo" );
          // installHalo needs a symbol with layers, so a Halo before the first SLayer is read and
          // then freed.
          installHalo( symbol, readHalo( xml ), esriHalo );
        }
      }
      else if ( xml.isEndElement() )
      {
        // A nested symbol's end tag, the ClassSymbol end or a section end ends this symbol.
        if ( endsClassSymbol( xml ) )
          break;
        // A single-layer symbol ends with its first SLayer's end tag; a multi one goes on to
        // further SLayers.
        if ( !multi && xml.name() == E_SLAYER )
          break;
      }
    }
  }
  catch ( ... )
  {
    // On an exception the symbol built so far is still returned.
    UserMessage::critical( nullptr, messageTitle(), ERROR_READING_SLD );
  }
  return symbol;
}
