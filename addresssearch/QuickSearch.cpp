/*
 * Turns one line of typed text into a parameterised query on "aenderungen" and formats the found
 * rows as result-button texts. normalize runs first; tokenize then splits the text at spaces into
 * postcode, house number, addition and street words, using parseHausnr for tokens that mix digits
 * and letters. statement joins one bound condition per term with AND and asks for MaxHits + 1
 * rows, so that a cut list can be told.
 */
#include "QuickSearch.h"

#include <QRegularExpression>

namespace
{
  bool isDigitsOnly( const QString &token )
  {
    // Anchored, so the whole token must be ASCII digits; an empty token does not match.
    static const QRegularExpression sDigits( QStringLiteral( "^[0-9]+$" ) );
    return sDigits.match( token ).hasMatch();
  }

  bool isAsciiDigit( QChar c )
  {
    return c >= QLatin1Char( '0' ) && c <= QLatin1Char( '9' );
  }

  bool isBlank( const QString &value )
  {
    return value.trimmed().isEmpty();
  }
}

QString QuickSearch::normalize( const QString &text )
{
  QString result = text.toLower();
  // "Straße" becomes "strasse".
  result.replace( QStringLiteral( "ß" ), QStringLiteral( "ss" ), Qt::CaseSensitive );
  return result;
}

QuickSearchTerms QuickSearch::tokenize( const QString &text )
{
  QuickSearchTerms terms;
  // Two spaces in a row give an empty token; it ends up as an empty street word, which statement
  // skips.
  const QStringList tokens = text.split( QLatin1Char( ' ' ), Qt::KeepEmptyParts );
  for ( const QString &token : tokens )
  {
    if ( isDigitsOnly( token ) )
    {
      // The first five-digit token is the postcode, the first shorter one the house number, and
      // any other digit token becomes the addition, the last one winning: "12345 10 3" gives plz
      // 12345, hausnr 10, zusatz 3.
      if ( token.length() == 5 && terms.plz.isEmpty() )
        terms.plz = token;
      else if ( terms.hausnr.isEmpty() && token.length() < 5 )
        terms.hausnr = token;
      else
        terms.zusatz = token;
      continue;
    }

    // A token ending in "." such as "str." stays one street word, even when it starts with digits.
    if ( token.endsWith( QLatin1Char( '.' ) ) )
    {
      terms.strassenWorte << token;
      continue;
    }

    const QMap<QString, QString> parts = parseHausnr( token );
    // QMap iterates by key, so "hnr" comes before "hnrzs". For "10a" with no house number yet,
    // hausnr is "10" and zusatz "a"; once both are set, such parts go to the street words.
    for ( auto it = parts.constBegin(); it != parts.constEnd(); ++it )
    {
      if ( it.key() == QLatin1String( "hnr" ) && terms.hausnr.isEmpty() )
        terms.hausnr = it.value();
      else if ( it.key() == QLatin1String( "hnrzs" ) && terms.zusatz.isEmpty() )
        terms.zusatz = it.value();
      else
        terms.strassenWorte << it.value();
    }
  }
  return terms;
}

QMap<QString, QString> QuickSearch::parseHausnr( const QString &token )
{
  QMap<QString, QString> result;
  // "12b" gives hnr "12" and hnrzs "b".
  if ( !token.isEmpty() && isAsciiDigit( token.at( 0 ) ) )
  {
    int digits = 0;
    while ( digits < token.length() && isAsciiDigit( token.at( digits ) ) )
      ++digits;
    result.insert( QStringLiteral( "hnr" ), token.left( digits ) );
    result.insert( QStringLiteral( "hnrzs" ), token.mid( digits ) );
    return result;
  }
  // "/2" is an addition as a whole; "/" alone or "/a" is a street word.
  if ( token.startsWith( QLatin1Char( '/' ) ) && isDigitsOnly( token.mid( 1 ) ) )
  {
    result.insert( QStringLiteral( "hnrzs" ), token );
    return result;
  }
  result.insert( QStringLiteral( "str" ), token );
  return result;
}

QString QuickSearch::appendCondition( const QString &conditions, const QString &condition )
{
  if ( conditions.isEmpty() )
    return condition;
  return conditions + QStringLiteral( " AND " ) + condition;
}

QuickSearchStatement QuickSearch::statement( const QuickSearchTerms &terms )
{
  QString conditions;
  QVariantList values;
  // Values are bound by position, so each value must be appended right after its condition, in the
  // same order.
  if ( !terms.plz.isEmpty() )
  {
    conditions = appendCondition( conditions, QStringLiteral( "plz = ?" ) );
    values << terms.plz;
  }
  if ( !terms.hausnr.isEmpty() )
  {
    conditions = appendCondition( conditions, QStringLiteral( "hausnr = ?" ) );
    values << terms.hausnr;
  }
  if ( !terms.zusatz.isEmpty() )
  {
    conditions = appendCondition( conditions, QStringLiteral( "zusatz = ?" ) );
    values << terms.zusatz;
  }
  for ( QString word : terms.strassenWorte )
  {
    // The word is a copy, so the terms stay unchanged; "hauptstrasse" is searched as "hauptstr".
    word.replace( QStringLiteral( "strasse" ), QStringLiteral( "str" ) );
    // An empty word would match every address; "ot" (Ortsteil) says nothing.
    if ( word.isEmpty() || word == QLatin1String( "ot" ) )
      continue;
    // "~" matches the bound word as a regular expression against strasse_ort.
    conditions = appendCondition( conditions, QStringLiteral( "strasse_ort ~ ?" ) );
    values << word;
  }

  QuickSearchStatement result;
  // A text such as "ot" gives no condition and so an empty statement.
  if ( conditions.isEmpty() )
    return result;
  // LIMIT is 501 for MaxHits 500: a 501st row tells that more addresses exist.
  result.sql = QStringLiteral( "SELECT adr_id, strasse, hausnr, zusatz, plz, ort, ort_zusatz, ortsteil, rw, hw, "
                               "ST_SRID(geo) AS epsg, ST_AsText(geo) AS geom FROM aenderungen WHERE " )
               + conditions
               + QStringLiteral( " ORDER BY plz, strasse_ort, hausnr, zusatz LIMIT %1" ).arg( MaxHits + 1 );
  result.values = values;
  return result;
}

QString QuickSearch::truncatedNote()
{
  return QStringLiteral( "Es wurden mehr als %1 Adressen gefunden; nur die ersten %1 "
                         "werden angezeigt. Bitte die Suche genauer fassen." ).arg( MaxHits );
}

QString QuickSearch::buttonText( const QuickSearchHit &hit )
{
  // Blank parts become empty, but the spaces around them stay, so missing parts leave double
  // spaces in the text.
  const QString ortZusatz = isBlank( hit.ortZusatz ) ? QString() : hit.ortZusatz;
  QString district;
  // The district is shown only when it differs from the place name after trimming.
  if ( !isBlank( hit.ortsteil ) && hit.ortsteil.trimmed() != hit.ort.trimmed() )
    district = QStringLiteral( "OT " ) + hit.ortsteil;
  return hit.plz + ' ' + hit.ort + ' ' + ortZusatz + ' ' + district + QStringLiteral( ", " ) + hit.strasse + ' '
         + hit.hausnr + ' ' + hit.zusatz;
}
