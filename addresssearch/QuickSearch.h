#ifndef QUICKSEARCH_H
#define QUICKSEARCH_H

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantList>

//! What the tokenizer takes from one quick-search text.
struct QuickSearchTerms
{
  QString plz;
  QString hausnr;
  QString zusatz;
  //! Street words in token order, as typed (lower case, "ß" as "ss").
  QStringList strassenWorte;
};

//! The statement of one quick search; every value is bound, never part of the text.
struct QuickSearchStatement
{
  QString sql;
  QVariantList values;

  //! True when the text gave no condition, so nothing is to be searched.
  bool isEmpty() const { return sql.isEmpty(); }
};

//! One row found by the quick search.
struct QuickSearchHit
{
  QString adrId;
  QString strasse;
  QString hausnr;
  QString zusatz;
  QString plz;
  QString ort;
  QString ortZusatz;
  QString ortsteil;
  double rw = 0.0;
  double hw = 0.0;
  int epsg = 0;
  QString wkt;
};

/**
 * The quick search of the database back end: splits one line of text into
 * postcode, house number, addition and street words, and builds the query on
 * "aenderungen" from them.
 */
class QuickSearch
{
  public:
    //! At most this many addresses are listed.
    static constexpr int MaxHits = 500;

    //! Lower case, every "ß" as "ss".
    static QString normalize( const QString &text );

    //! Splits the normalised \a text at single spaces into the search terms.
    static QuickSearchTerms tokenize( const QString &text );

    /**
     * Splits one token into "hnr" (leading digits) and "hnrzs" (the rest),
     * or "hnrzs" alone for "/" and digits, else "str" (the whole token).
     */
    static QMap<QString, QString> parseHausnr( const QString &token );

    //! \a conditions and \a condition joined with " AND "; \a condition alone when there are none yet.
    static QString appendCondition( const QString &conditions, const QString &condition );

    /**
     * The query for \a terms. Empty street words and the word "ot" give no
     * condition; a text without any condition gives an empty statement.
     * The query asks for one row more than MaxHits, to tell that the list was cut.
     */
    static QuickSearchStatement statement( const QuickSearchTerms &terms );

    //! The line below a result list that was cut at MaxHits.
    static QString truncatedNote();

    //! "plz ort ort_zusatz OT ortsteil, strasse hausnr zusatz" as the result button shows it.
    static QString buttonText( const QuickSearchHit &hit );
};

#endif // QUICKSEARCH_H
