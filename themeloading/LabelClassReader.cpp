/*
 * Walks one layer's label section token by token and sets the vector layer's labeling from it.
 * readLabelClasses prepares a LabelSection and hands it to readSection, which opens a LabelClass
 * on each class start tag, lets readClassElement fill that class's QgsPalLayerSettings from the
 * child elements, and calls endClass on the class end tag. endClass turns a class with a where
 * clause into a child of a rule tree and a class without one into simple labeling. Once simple
 * labeling is set, later classes are not opened and the rules are dropped; otherwise endSection
 * installs the rule tree when the section closes.
 */
#include "LabelClassReader.h"

#include "LabelSectionXml.h"
#include "ModuleState.h"
#include "TextSymbolReader.h"
#include "ThemeFormat.h"
#include "ThemeLabelCodes.h"
#include "UserMessage.h"

#include "ThemeLayer.h"

#include <QDebug>
#include <QXmlStreamReader>

#include <cmath>
#include <memory>

#include <qgspallabeling.h>
#include <qgsrulebasedlabeling.h>
#include <qgsvectorlayer.h>
#include <qgsvectorlayerlabeling.h>

namespace
{
  namespace Tag = ThemeFormat::Tag;
  namespace Attr = ThemeFormat::Attr;
  namespace LTag = ThemeLabelCodes::Tag;
  namespace LAttr = ThemeLabelCodes::Attr;
  namespace LValue = ThemeLabelCodes::Value;
  using ThemeFormat::isNamed;
  using ThemeFormat::isTrue;

  // Shown by readLabelClasses when any exception leaves the reading of the section.
  const QString ERROR_READING_LABELS = QStringLiteral( "Es ist ein Fehler beim LEsen der Beschriftungen aufgetreten." );

  //! One AutoLabelClass while it is read.
  struct LabelClass
  {
    // Filled by the child elements; endClass copies it into a rule or into the simple labeling.
    QgsPalLayerSettings settings;
    bool display = false;
    QString description;
    QString filter;
    // Scale denominators with the fraction cut off; 0 stands for no limit in scaleRange.
    double minScale = 0;
    double maxScale = 0;
    //! IsSimple of Text, Parser and the raw Expression.
    QString isSimple;
    QString parser;
    QString expression;
    // Set by an Expression element, so an empty expression text still counts; before that,
    // applyLabelText leaves the label text alone.
    bool hasExpression = false;
  };

  // State that the calls of readSection, startClass, endClass and endSection share for one
  // section.
  struct LabelSection
  {
    // The layer whose labeling is set; not owned here.
    QgsVectorLayer *layer = nullptr;
    bool displayLabels = false;
    // The class between its start and end tag; null outside a class and once endClass has taken
    // it.
    std::unique_ptr<LabelClass> current;
    // Root of the rule tree, made with the first class that has a where clause; endSection hands
    // it to the layer, and endClass drops it when simple labeling is set.
    std::unique_ptr<QgsRuleBasedLabeling::Rule> root;
    //! A class whose scale does not convert keeps the one of the class before.
    double lastMinScale = 0;
    double lastMaxScale = 0;
    //! A class without a where clause gave simple labeling; later classes are not read.
    bool simpleLabeling = false;
  };

  // The parsed number truncated toward zero, so a parsed 2500.7 gives 2500; when parseReal reports
  // failure, the previous class's value is kept.
  double scaleAttribute( const QXmlStreamAttributes &attributes, const QString &name, double previous )
  {
    bool ok = false;
    const double value = ThemeFormat::parseReal( attributes.value( name ).toString().trimmed(), &ok );
    return ok ? std::trunc( value ) : previous;
  }

  void startClass( const QXmlStreamReader &xml, LabelSection &section )
  {
    // Replaces any class still open, so a class start without a preceding end tag discards the
    // earlier class.
    section.current = std::make_unique<LabelClass>();
    LabelClass &labelClass = *section.current;
    try
    {
      const QXmlStreamAttributes attributes = xml.attributes();
      labelClass.display = isTrue( attributes.value( Attr::Display ).toString() );
      labelClass.description = attributes.value( Attr::Name ).toString().toLower();
      // Values in a where clause are case-sensitive.
      labelClass.filter = attributes.value( Attr::WhereClause ).toString();
      labelClass.minScale = scaleAttribute( attributes, Attr::MinScale, section.lastMinScale );
      labelClass.maxScale = scaleAttribute( attributes, Attr::MaxScale, section.lastMaxScale );
      // Stored even when inherited, so a run of classes without scales all keep the last scale
      // that was given.
      section.lastMinScale = labelClass.minScale;
      section.lastMaxScale = labelClass.maxScale;
    }
    catch ( ... )
    {
      qDebug() << "Fehler in Zeile 1152";
    }
  }

  // Called after Expression and again after Parser, so a Parser element that follows the
  // Expression still decides how the text is read. IsSimple and Parser choose between taking the
  // text unchanged and converting it from its VBScript form; either way the result is used as an
  // expression.
  void applyLabelText( LabelClass &labelClass )
  {
    if ( !labelClass.hasExpression )
      return;
    labelClass.settings.fieldName = ThemeLabelCodes::isQgisExpression( labelClass.isSimple, labelClass.parser )
                                    ? labelClass.expression
                                    : ThemeLabelCodes::decodeVbScriptExpression( labelClass.expression );
    labelClass.settings.isExpression = true;
  }

  // Sets the point placement from the Method attribute; an unknown method leaves the settings
  // unchanged.
  void readPointPlacement( const QXmlStreamAttributes &attributes, QgsPalLayerSettings &settings )
  {
    const QStringRef method = attributes.value( LAttr::Method );
    if ( method == LValue::AroundPoint )
    {
      // One allowed position is a fixed place beside the point; several leave the choice to QGIS.
      int allowed = 0;
      // The last allowed quadrant seen; it is used only when exactly one quadrant is allowed.
      std::optional<QgsPalLayerSettings::QuadrantPosition> allowedQuadrant;
      // The quadrant with priority 1; when several have it, the last one in quadrantCodes order
      // wins.
      std::optional<QgsPalLayerSettings::QuadrantPosition> firstPriority;
      for ( const ThemeLabelCodes::QuadrantCode &code : ThemeLabelCodes::quadrantCodes() )
      {
        const std::optional<int> priority = LabelSectionXml::whole( attributes, code.attribute );
        // A missing, non-numeric or zero priority marks the quadrant as not allowed.
        if ( !priority || *priority == 0 )
          continue;
        ++allowed;
        allowedQuadrant = code.quadrant;
        if ( *priority == 1 )
          firstPriority = code.quadrant;
      }
      // With a single allowed quadrant, for example one with priority 3, the label sits over the
      // point, offset into that quadrant. With none allowed, the count is 0 and the label goes
      // around the point with its offset unchanged.
      if ( allowed == 1 )
      {
        settings.placement = QgsPalLayerSettings::OverPoint;
        settings.quadOffset = *allowedQuadrant;
        return;
      }
      settings.placement = QgsPalLayerSettings::AroundPoint;
      if ( firstPriority )
        settings.quadOffset = *firstPriority;
    }
    else if ( method == LValue::OnTopPoint )
    {
      settings.placement = QgsPalLayerSettings::OverPoint;
      settings.quadOffset = QgsPalLayerSettings::QuadrantOver;
    }
    else if ( method == LValue::RotationFieldMethod )
    {
      // Rotation comes from this field through a data-defined property; the placement stays as it
      // was.
      const QString field = attributes.value( LAttr::RotationField ).toString();
      if ( field.isEmpty() )
        return;
      // Works on a local copy of the collection and sets it back whole.
      QgsPropertyCollection properties = settings.dataDefinedProperties();
      properties.setProperty( ThemeLabelCodes::ROTATION_PROPERTY, QgsProperty::fromField( field, true ) );
      settings.setDataDefinedProperties( properties );
    }
    else if ( method == LValue::SpecifiedAngles )
    {
      settings.placement = QgsPalLayerSettings::OverPoint;
      // Only the first listed angle is used, for example 30 from a list of 30 and 45.
      const QStringList angles = attributes.value( LAttr::RotationAngles ).toString().split( LValue::AngleSeparator, Qt::SkipEmptyParts );
      if ( angles.isEmpty() )
        return;
      // An angle that is no finite number counts as 0, as one that is no number at all.
      const double angle = ThemeFormat::parseReal( angles.first().trimmed() );
      settings.angleOffset = std::isfinite( angle ) ? angle : 0.0;
      settings.quadOffset = QgsPalLayerSettings::QuadrantAboveRight;
    }
  }

  // Each placement attribute that is true overwrites the one before, so the last true one in
  // linePlacementCodes order wins.
  void readLinePosition( const QXmlStreamAttributes &attributes, QgsPalLayerSettings &settings )
  {
    for ( const ThemeLabelCodes::LinePlacementCode &code : ThemeLabelCodes::linePlacementCodes() )
    {
      if ( isTrue( attributes.value( code.attribute ).toString() ) )
        settings.placement = code.placement;
    }
    // A LineOffset that is missing or no finite number leaves the distance and its unit as they
    // were.
    if ( const std::optional<double> offset = LabelSectionXml::real( attributes, LAttr::LineOffset ) )
    {
      settings.dist = *offset;
      // Metres on the ground, as the writers give it.
      settings.distUnits = QgsUnitTypes::RenderMetersInMapUnits;
    }
    // Starts from the flags already set, so flags are only ever added here, never cleared.
    QgsLabeling::LinePlacementFlags flags = settings.lineSettings().placementFlags();
    for ( const ThemeLabelCodes::LineFlagCode &code : ThemeLabelCodes::lineFlagCodes() )
    {
      if ( isTrue( attributes.value( code.attribute ).toString() ) )
        flags |= code.flag;
    }
    settings.lineSettings().setPlacementFlags( flags );
  }

  void readPolygonPlacement( const QXmlStreamAttributes &attributes, QgsPalLayerSettings &settings )
  {
    // An unknown method keeps the current placement.
    if ( const auto placement = ThemeLabelCodes::decodePolygonMethod( attributes.value( LAttr::Method ).toString() ) )
      settings.placement = *placement;
    // Always assigned: false unless isTrue accepts the attribute.
    settings.centroidInside = isTrue( attributes.value( LAttr::PlaceOnlyInsidePolygon ).toString() );
  }

  void endClass( LabelSection &section )
  {
    // Moving the class out of the section means a second end tag finds nothing and does nothing.
    std::unique_ptr<LabelClass> labelClass = std::move( section.current );
    if ( !labelClass || section.simpleLabeling )
      return;
    QgsPalLayerSettings &settings = labelClass->settings;
    settings.drawLabels = labelClass->display;
    // Every label is drawn, even where labels collide.
    settings.displayAll = true;
    double zoomedOut = 0;
    double zoomedIn = 0;
    // For example, MinScale 50000 and MaxScale 1000 give zoomedOut 50000 and zoomedIn 1000; with
    // the two swapped the result is the same.
    LabelClassReader::scaleRange( labelClass->minScale, labelClass->maxScale, zoomedOut, zoomedIn );

    // Any non-blank where clause makes a rule. QgsRuleBasedLabeling::Rule takes the zoomed-in
    // (maximum) scale before the zoomed-out (minimum) one.
    if ( !labelClass->filter.trimmed().isEmpty() )
    {
      if ( !section.root )
        section.root = std::make_unique<QgsRuleBasedLabeling::Rule>( nullptr );
      section.root->appendChild( new QgsRuleBasedLabeling::Rule( new QgsPalLayerSettings( settings ), zoomedIn, zoomedOut,
                                 labelClass->filter, labelClass->description ) );
      return;
    }

    // Scale limits are switched on only when a bound is set; 0 and 0 show the labels at every
    // scale.
    settings.scaleVisibility = zoomedOut > 0 || zoomedIn > 0;
    settings.minimumScale = zoomedOut;
    settings.maximumScale = zoomedIn;
    // A class without a where clause replaces any labeling on the layer; the rules of earlier
    // classes are dropped with section.root.
    section.layer->setLabeling( new QgsVectorLayerSimpleLabeling( settings ) );
    section.layer->setLabelsEnabled( section.displayLabels );
    section.simpleLabeling = true;
    section.root.reset();
  }

  void endSection( LabelSection &section )
  {
    // Nothing is installed after simple labeling, or when no class produced a rule.
    if ( section.simpleLabeling || !section.root || section.root->children().isEmpty() )
      return;
    section.layer->removeCustomProperty( QStringLiteral( "labeling" ) );
    // release() passes the root to the new labeling, which the layer takes.
    section.layer->setLabeling( new QgsRuleBasedLabeling( section.root.release() ) );
    // Labels switched off keep their classes, as simple labeling does.
    section.layer->setLabelsEnabled( section.displayLabels );
  }

  //! Handles one start tag inside a label class; true when the reader stands on a token still to be looked at.
  bool readClassElement( QXmlStreamReader &xml, LabelClass &labelClass )
  {
    // Taken before elementText moves the reader on to the element's end tag.
    const QXmlStreamAttributes attributes = xml.attributes();
    if ( isNamed( xml, LTag::Text ) )
    {
      labelClass.isSimple = attributes.value( LAttr::IsSimple ).toString();
    }
    else if ( isNamed( xml, LTag::Expression ) )
    {
      labelClass.expression = LabelSectionXml::elementText( xml );
      labelClass.hasExpression = true;
      applyLabelText( labelClass );
    }
    else if ( isNamed( xml, LTag::Parser ) )
    {
      labelClass.parser = LabelSectionXml::elementText( xml );
      applyLabelText( labelClass );
    }
    else if ( isNamed( xml, LTag::TextSymbol ) )
    {
      // The text symbol reader can stop on a token it has not handled; returning true makes
      // readSection look at that token instead of stepping past it, unless
      // TextSymbolReader::isAtEnd reports it done or the document has ended.
      TextSymbolReader::readTextSymbol( xml, labelClass.settings );
      return !TextSymbolReader::isAtEnd( xml ) && !xml.atEnd();
    }
    else if ( isNamed( xml, LTag::Placement ) )
    {
      readPointPlacement( attributes, labelClass.settings );
    }
    else if ( isNamed( xml, LTag::LinePosition ) )
    {
      readLinePosition( attributes, labelClass.settings );
    }
    else if ( isNamed( xml, LTag::PolygonPlacement ) )
    {
      readPolygonPlacement( attributes, labelClass.settings );
    }
    // Other elements are ignored and the reader steps on as usual.
    return false;
  }

  //! Reads to the end of the section, or to a classification or the layer's end that comes first.
  void readSection( QXmlStreamReader &xml, LabelSection &section )
  {
    bool more = LabelSectionXml::next( xml );
    while ( more )
    {
      bool lookAgain = false;
      if ( xml.isStartElement() )
      {
        // A classification ends the label part with the reader left on its start tag; the open
        // class and the collected rules are not applied.
        if ( LabelSectionXml::isAtClassification( xml ) )
          return;
        if ( isNamed( xml, Tag::AutoLabelClass ) )
        {
          // After simple labeling no class is opened, so the child elements of later classes fail
          // the section.current test and are skipped.
          if ( !section.simpleLabeling )
            startClass( xml, section );
        }
        else if ( section.current )
        {
          lookAgain = readClassElement( xml, *section.current );
        }
      }
      else if ( xml.isEndElement() )
      {
        if ( isNamed( xml, Tag::AutoLabelClass ) )
        {
          endClass( section );
        }
        else if ( isNamed( xml, Tag::AutoLabel ) || LabelSectionXml::isAtLayerEnd( xml ) )
        {
          // A class left open ends with its section.
          endClass( section );
          endSection( section );
          return;
        }
      }
      // With lookAgain set, the same token is handled again without a step.
      more = lookAgain || LabelSectionXml::next( xml );
    }
  }
}

// Negative scales count as 0, meaning no limit. When both are positive, the smaller becomes
// zoomedIn: 1000 and 50000 give zoomedIn 1000 and zoomedOut 50000. Otherwise they are taken as
// given: 25000 and 0 give zoomedOut 25000 and zoomedIn 0.
void LabelClassReader::scaleRange( double minScale, double maxScale, double &zoomedOut, double &zoomedIn )
{
  minScale = std::max( minScale, 0.0 );
  maxScale = std::max( maxScale, 0.0 );
  if ( minScale > 0 && maxScale > 0 )
  {
    zoomedIn = std::min( minScale, maxScale );
    zoomedOut = std::max( minScale, maxScale );
    return;
  }
  zoomedOut = minScale;
  zoomedIn = maxScale;
}

// Only providers whose distance is in ground metres, non-zero and not already data-defined get a
// distance expression built from the distance and referenceScale. Each changed settings object
// goes back as a new heap copy through setSettings.
void LabelClassReader::keepDistancesOnTheGround( QgsVectorLayer &layer, double referenceScale )
{
  QgsAbstractVectorLayerLabeling *labeling = layer.labeling();
  if ( !labeling )
    return;
  // One provider for simple labeling, one per rule for rule-based labeling.
  const QStringList providers = labeling->subProviders();
  for ( const QString &provider : providers )
  {
    QgsPalLayerSettings settings = labeling->settings( provider );
    QgsPropertyCollection properties = settings.dataDefinedProperties();
    if ( settings.distUnits != QgsUnitTypes::RenderMetersInMapUnits || qgsDoubleNear( settings.dist, 0.0 )
         || properties.isActive( QgsPalLayerSettings::LabelDistance ) )
      continue;
    properties.setProperty( QgsPalLayerSettings::LabelDistance,
                            QgsProperty::fromExpression( ThemeLabelCodes::encodeGroundDistance( settings.dist, referenceScale ) ) );
    settings.setDataDefinedProperties( properties );
    labeling->setSettings( new QgsPalLayerSettings( settings ), provider );
  }
}

// Returns with the reader unmoved when the layer has no map layer or is no vector layer. An
// exception while reading is shown as one critical message, and any labeling already set stays on
// the layer.
void LabelClassReader::readLabelClasses( QXmlStreamReader &xml, ThemeLayer &layer )
{
  if ( !layer.mapLayer )
    return;
  LabelSection section;
  section.layer = qobject_cast<QgsVectorLayer *>( layer.mapLayer.data() );
  if ( !section.layer )
    return;
  try
  {
    // Read from the AutoLabel tag the reader stands on, before readSection steps away from it.
    section.displayLabels = isTrue( xml.attributes().value( Attr::DisplayLabels ).toString() );
    qDebug() << "DisplayLabels:" << section.displayLabels;
    readSection( xml, section );
  }
  catch ( ... )
  {
    UserMessage::critical( nullptr, messageTitle(), ERROR_READING_LABELS );
  }
}
