/*
 * Reads a layer's annotation classes from the theme XML into rule-based labeling.
 * readAnnotationClasses steps through the XML. The annoclasses start tag supplies the reference
 * scale, and each textsymbol start tag becomes a child rule under a root that is created on the
 * first class. A single QgsPalLayerSettings object runs through all the classes, starting from the
 * layer's current labeling, so each class inherits whatever its own text symbol does not set. The
 * root is handed to the layer when the annoclasses or NamedLayer element ends or when the reader
 * has no more to give.
 */
#include "AnnotationClassReader.h"

#include "LabelSectionXml.h"
#include "ModuleState.h"
#include "TextSymbolReader.h"
#include "ThemeFormat.h"
#include "ThemeLabelCodes.h"
#include "UserMessage.h"

#include "ThemeLayer.h"

#include <QDebug>
#include <QXmlStreamReader>

#include <memory>

#include <qgspallabeling.h>
#include <qgsrulebasedlabeling.h>
#include <qgsvectorlayer.h>
#include <qgsvectorlayerlabeling.h>

namespace
{
  namespace Tag = ThemeFormat::Tag;
  namespace LTag = ThemeLabelCodes::Tag;
  namespace LAttr = ThemeLabelCodes::Attr;
  namespace LValue = ThemeLabelCodes::Value;
  using ThemeFormat::isNamed;

  const QString ERROR_READING_ANNOTATIONS = QStringLiteral( "Es ist ein Fehler beim Lesen der Annotationklassen aufgetreten." );

  //! The settings of the layer's labeling, or QGIS's defaults.
  QgsPalLayerSettings initialSettings( const QgsVectorLayer &layer )
  {
    // The first class starts from the labeling the layer already has; an unlabelled layer starts
    // from QGIS defaults.
    if ( layer.labeling() )
      return layer.labeling()->settings();
    return QgsPalLayerSettings();
  }

  void readReferenceScale( const QXmlStreamAttributes &attributes, ThemeLayer &layer )
  {
    // Symbol scaling is switched on even when the reference scale is missing or unusable, and in
    // that case the layer's earlier referenceScale stays.
    layer.scaleSymbols = true;
    const std::optional<double> scale = LabelSectionXml::real( attributes, LAttr::ReferenceScale );
    if ( scale && isReadableReferenceScale( *scale ) )
      layer.referenceScale = *scale;
    else if ( scale )
      qDebug() << "annoclasses: Referenzmaßstab ungültig, nicht verwendet:" << *scale;
  }

  //! An annotation is rotated by its ANGLE and nothing else.
  QgsPropertyCollection annotationProperties()
  {
    QgsPropertyCollection properties;
    // The true argument makes the property active. The collection replaces whatever data-defined
    // properties the previous class left in the shared settings.
    properties.setProperty( ThemeLabelCodes::ROTATION_PROPERTY,
                            QgsProperty::fromExpression( ThemeLabelCodes::annotationRotationExpression(), true ) );
    return properties;
  }

  /**
   * Reads one class from its "textsymbol" start tag into a rule under \a root;
   * \a settings carry over to the next class what its text symbol does not set.
   */
  void readClass( QXmlStreamReader &xml, QgsPalLayerSettings &settings, std::unique_ptr<QgsRuleBasedLabeling::Rule> &root )
  {
    QString description;
    QString filter;
    try
    {
      const QXmlStreamAttributes attributes = xml.attributes();
      // The lower-cased name becomes the rule's description, and the index becomes its filter.
      description = attributes.value( LAttr::Name ).toString().toLower();
      filter = ThemeLabelCodes::annotationFilter( attributes.value( LAttr::Index ).toString() );
    }
    catch ( ... )
    {
      qDebug() << "Fehler in Zeile 825";
    }

    TextSymbolReader::readTextSymbol( xml, settings );
    // Field, rotation and drawLabels are set after the text symbol is read, so no class's symbol
    // can override them.
    settings.fieldName = LValue::AnnotationTextField;
    settings.setDataDefinedProperties( annotationProperties() );
    settings.drawLabels = true;

    if ( !root )
      root = std::make_unique<QgsRuleBasedLabeling::Rule>( nullptr );
    // Each rule gets its own copy of the settings, so later changes to the shared settings leave
    // earlier rules unchanged. Both scale bounds are given as 0.
    root->appendChild( new QgsRuleBasedLabeling::Rule( new QgsPalLayerSettings( settings ), 0, 0, filter, description ) );
  }

  void applyRules( QgsVectorLayer &layer, std::unique_ptr<QgsRuleBasedLabeling::Rule> &root )
  {
    if ( !root )
      return;
    layer.removeCustomProperty( QStringLiteral( "labeling" ) );
    // release hands the root over to the new labeling and leaves root null, so a second call here
    // does nothing.
    layer.setLabeling( new QgsRuleBasedLabeling( root.release() ) );
    layer.setOpacity( 1.0 );
  }

  bool isAtEndOfAnnotations( const QXmlStreamReader &xml )
  {
    // A NamedLayer end also stops reading, so a layer without annotation classes is not read past
    // its end.
    return xml.isEndElement() && ( isNamed( xml, LTag::AnnoClasses ) || xml.name() == Tag::NamedLayer );
  }
}

void AnnotationClassReader::readAnnotationClasses( QXmlStreamReader &xml, ThemeLayer &layer )
{
  // Only a loaded vector layer can take labels; in any other case the reader is left where it is.
  if ( !layer.mapLayer )
    return;
  QgsVectorLayer *vectorLayer = qobject_cast<QgsVectorLayer *>( layer.mapLayer.data() );
  if ( !vectorLayer )
    return;
  try
  {
    QgsPalLayerSettings settings = initialSettings( *vectorLayer );
    std::unique_ptr<QgsRuleBasedLabeling::Rule> root;
    bool more = LabelSectionXml::next( xml );
    while ( more )
    {
      // If the text symbol reader stopped on something other than its end, that token is examined
      // in the next pass without stepping on, so a following textsymbol or end tag is not skipped.
      bool lookAgain = false;
      if ( xml.isStartElement() )
      {
        if ( isNamed( xml, LTag::AnnoClasses ) )
        {
          readReferenceScale( xml.attributes(), layer );
        }
        else if ( isNamed( xml, LTag::TextSymbol ) )
        {
          readClass( xml, settings, root );
          // Labels are enabled as soon as a class is read, before the rules reach the layer.
          vectorLayer->setLabelsEnabled( true );
          lookAgain = !TextSymbolReader::isAtEnd( xml ) && !xml.atEnd();
        }
      }
      else if ( isAtEndOfAnnotations( xml ) )
      {
        applyRules( *vectorLayer, root );
        return;
      }
      more = lookAgain || LabelSectionXml::next( xml );
    }
    // Reached when the reader has nothing more to give; the classes read so far are still applied.
    applyRules( *vectorLayer, root );
  }
  catch ( ... )
  {
    // Any exception discards the rules built so far, because root is destroyed without being
    // applied.
    UserMessage::critical( nullptr, messageTitle(), ERROR_READING_ANNOTATIONS );
  }
}
