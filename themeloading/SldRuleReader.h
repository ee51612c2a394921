#ifndef SLDRULEREADER_H
#define SLDRULEREADER_H

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

class QXmlStreamReader;
class ThemeLayer;

/**
 * Reads the rules of a vector layer's FeatureTypeStyle in the theme SLD
 * and, per symbolizer, the next class symbol of the theme XML; fills the
 * renderer that the classification reader set on the layer.
 */
class SldRuleReader
{
  public:
    //! The comparisons of one filter that make up a grouped class.
    struct FilterTerms
    {
      //! Field and value of each equality directly inside an Or.
      QList<QPair<QString, QString>> orEqualities;
      //! Field and value of each equality inside an And.
      QList<QPair<QString, QString>> andEqualities;

      //! True when the filter joins several comparisons into one class.
      bool isGrouped() const { return !orEqualities.isEmpty() || !andEqualities.isEmpty(); }

      /**
       * The QGIS expression of the grouped class: equalities of an Or joined
       * with OR, those of an And with AND; empty when not grouped.
       */
      QString expression() const;
    };

    /**
     * Reads all rules of one FeatureTypeStyle; called on the start tag of
     * its first Rule. The theme XML reader \a xml stands before the layer's
     * first class symbol.
     */
    static void readRules( QXmlStreamReader &sld, QXmlStreamReader &xml, ThemeLayer &layer );

    /**
     * Reads one Filter element (reader on its start tag) into \a map:
     * "FieldName"/"Literal" of equalities, "LFieldName"/"LLiteral" of lower
     * bounds and of equalities inside an And, "UFieldName"/"ULiteral" of the
     * upper bound.
     */
    static void readFilter( QXmlStreamReader &sld, QMap<QString, QString> &map );

    //! As readFilter(); also collects the grouped comparisons into \a terms.
    static void readFilter( QXmlStreamReader &sld, QMap<QString, QString> &map, FilterTerms &terms );

    //! The text of the next PropertyName inside the current element; empty when none.
    static QString readPropertyName( QXmlStreamReader &sld );

    //! The text of the next Literal inside the current element; empty when none.
    static QString readLiteral( QXmlStreamReader &sld );
};

#endif // SLDRULEREADER_H
