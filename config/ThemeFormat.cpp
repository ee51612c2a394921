/*
 * Holds stateless helpers that theme files are read and written with. They cover how XML bytes
 * reach a stream reader and how theme XML names, SLD names and layer ids are formed. They also
 * join tree paths and positions into separator-delimited text and split them again, and turn
 * numbers, booleans and colours into text and back. The join and split pairs mirror each other
 * around PathSeparator, as colorToInt() and colorFromInt() do for colour values. No call order is
 * needed.
 */
#include "ThemeFormat.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <QTextCodec>
#include <QXmlStreamReader>

#include <cmath>

namespace
{
  //! True when \a qualified is "ogc:" followed by \a local; keeps each pair of filter names alike.
  constexpr bool isOgcName( QLatin1String qualified, QLatin1String local )
  {
    constexpr const char *prefix = "ogc:";
    constexpr int prefixSize = 4;
    // Length first: "ogc:Filter" can match "Filter" only with exactly four more characters, and
    // then each character is compared in order.
    if ( qualified.size() != prefixSize + local.size() )
      return false;
    for ( int i = 0; i < qualified.size(); ++i )
    {
      const char expected = i < prefixSize ? prefix[i] : local.data()[i - prefixSize];
      if ( qualified.data()[i] != expected )
        return false;
    }
    return true;
  }

  namespace Sld = ThemeFormat::Sld;
  // Checked at compile time, so a qualified name that drifts from its local name stops the build.
  static_assert( isOgcName( Sld::OgcFilter, Sld::Filter ) );
  static_assert( isOgcName( Sld::OgcAnd, Sld::And ) );
  static_assert( isOgcName( Sld::OgcOr, Sld::Or ) );
  static_assert( isOgcName( Sld::OgcPropertyIsEqualTo, Sld::PropertyIsEqualTo ) );
  static_assert( isOgcName( Sld::OgcPropertyIsGreaterThanOrEqualTo, Sld::PropertyIsGreaterThanOrEqualTo ) );
  static_assert( isOgcName( Sld::OgcPropertyIsLessThanOrEqualTo, Sld::PropertyIsLessThanOrEqualTo ) );
  static_assert( isOgcName( Sld::OgcPropertyName, Sld::PropertyName ) );
  static_assert( isOgcName( Sld::OgcLiteral, Sld::Literal ) );

  const QRegularExpression &encodingPattern()
  {
    // Captures the quoted value of encoding=, used to cut that attribute out of a declaration once
    // the bytes are decoded.
    static const QRegularExpression sEncoding( QStringLiteral( "\\sencoding\\s*=\\s*[\"']([^\"']*)[\"']" ) );
    return sEncoding;
  }

  bool isDeclarationSpace( char c )
  {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  }

  /**
   * The encoding named by the XML declaration at the start of \a data; "" when
   * none is named. Read by hand, without copies: every theme file passes here.
   */
  QByteArray declaredEncoding( const QByteArray &data )
  {
    int start = 0;
    // A UTF-8 byte order mark is skipped; without "<?xml" right after it there is no declaration
    // and so no encoding.
    if ( data.startsWith( "\xEF\xBB\xBF" ) )
      start = 3;
    if ( data.size() < start + 5 || qstrncmp( data.constData() + start, "<?xml", 5 ) != 0 )
      return QByteArray();
    const int end = data.indexOf( "?>", start );
    if ( end < 0 )
      return QByteArray();

    // The first "encoding" after white space, then "=" and a quoted value.
    const QByteArray key( "encoding" );
    for ( int at = data.indexOf( key, start ); at >= 0 && at < end; at = data.indexOf( key, at + 1 ) )
    {
      // The key must follow white space, so a longer name ending in "encoding" is passed over and
      // the search goes on.
      if ( at == 0 || !isDeclarationSpace( data.at( at - 1 ) ) )
        continue;
      int i = at + key.size();
      while ( i < end && isDeclarationSpace( data.at( i ) ) )
        ++i;
      if ( i >= end || data.at( i ) != '=' )
        continue;
      ++i;
      while ( i < end && isDeclarationSpace( data.at( i ) ) )
        ++i;
      // Any step that does not fit, such as a missing "=" or an unquoted value, moves on to the
      // next occurrence before "?>".
      if ( i >= end || ( data.at( i ) != '"' && data.at( i ) != '\'' ) )
        continue;
      const int valueStart = ++i;
      while ( i < end && data.at( i ) != '"' && data.at( i ) != '\'' )
        ++i;
      if ( i < end )
        return data.mid( valueStart, i - valueStart );
    }
    return QByteArray();
  }
}

namespace ThemeFormat
{
  void setReaderData( QXmlStreamReader &reader, const QByteArray &data )
  {
    // Only a named encoding that is neither UTF-8 nor known to QTextCodec takes the fallback path;
    // bytes with no declared encoding or a known one go to the reader, which decodes them.
    const QByteArray encoding = declaredEncoding( data );
    // UTF-8, the writer's encoding, needs no look-up.
    if ( !encoding.isEmpty() && qstricmp( encoding.constData(), "UTF-8" ) != 0 && !QTextCodec::codecForName( encoding ) )
    {
      // The bytes are decoded as windows-1252 and the encoding attribute is removed, so the reader
      // takes the text as already decoded; without that codec the bytes go to the reader
      // unchanged.
      QTextCodec *fallback = QTextCodec::codecForName( "windows-1252" );
      if ( fallback )
      {
        // The reader rejects an encoding name it does not know, also when reading text.
        QString text = fallback->toUnicode( data );
        const int declarationEnd = text.indexOf( QLatin1String( "?>" ) );
        const QRegularExpressionMatch match = encodingPattern().match( text.left( declarationEnd ) );
        if ( match.hasMatch() )
          text.remove( match.capturedStart(), match.capturedLength() );
        reader.addData( text );
        return;
      }
    }
    reader.addData( data );
  }

  bool isThemeXmlFileName( const QString &fileName )
  {
    return fileName.startsWith( ThemeFilePrefix, Qt::CaseInsensitive )
           && fileName.endsWith( ThemeXmlSuffix, Qt::CaseInsensitive );
  }

  QString sldPathFor( const QString &themeXmlPath )
  {
    // A path without the theme XML suffix keeps its whole name and gets the SLD suffix appended.
    if ( !themeXmlPath.endsWith( ThemeXmlSuffix, Qt::CaseInsensitive ) )
      return themeXmlPath + ThemeSldSuffix;
    return themeXmlPath.left( themeXmlPath.size() - ThemeXmlSuffix.size() ) + ThemeSldSuffix;
  }

  QString themeXmlFileName( const QDateTime &firstSaving )
  {
    const QDate date = firstSaving.date();
    const QTime time = firstSaving.time();
    // The day, month, year, hour, minute and second are joined as plain numbers, none padded to a
    // fixed width.
    return ThemeFilePrefix + QString::number( date.day() ) + QString::number( date.month() )
           + QString::number( date.year() ) + QString::number( time.hour() ) + QString::number( time.minute() )
           + QString::number( time.second() ) + ThemeXmlSuffix;
  }

  QString layerId( int oneBasedIndex )
  {
    // Padded to at least three digits: 7 gives "L007", 42 gives "L042" and 1234 gives "L1234".
    return QStringLiteral( "L" ) + QStringLiteral( "%1" ).arg( oneBasedIndex, 3, 10, QLatin1Char( '0' ) );
  }

  QString joinTreePath( const QString &fachbereich, const QVector<QString> &folders, const QString &name )
  {
    // The department, each folder and the name are joined with one separator between each: "A",
    // ["B","C"] and "n" give A, B, C and n in that order.
    QString result = fachbereich + PathSeparator;
    for ( const QString &folder : folders )
      result += folder + PathSeparator;
    return result + name;
  }

  QString joinPosition( const QVector<int> &positions, int position )
  {
    QString result;
    // Each folder index is followed by the separator, then the entry's own index: [2, 5] and 3
    // give 2, 5 and 3 separated.
    for ( int folderPosition : positions )
      result += QString::number( folderPosition ) + PathSeparator;
    return result + QString::number( position );
  }

  TreePathParts splitTreePath( const QString &treePath )
  {
    TreePathParts result;
    const QStringList parts = treePath.split( PathSeparator );
    // Fewer than two parts leave valid false, because a path needs at least a department and a
    // name; the first part is the department, the last the name, and all between are folders.
    if ( parts.size() < 2 )
      return result;
    result.valid = true;
    result.fachbereich = parts.first();
    result.name = parts.last();
    for ( int i = 1; i < parts.size() - 1; ++i )
      result.folders.append( parts.at( i ) );
    return result;
  }

  void splitPosition( const QString &positionText, QVector<int> &positions, int &position )
  {
    positions.clear();
    position = 0;
    const QStringList parts = positionText.split( PathSeparator );
    // With a trailing backslash the own position is the second-last part.
    const int ownIndex = parts.last().isEmpty() ? parts.size() - 2 : parts.size() - 1;
    if ( ownIndex < 0 )
      return;
    position = parts.at( ownIndex ).toInt();
    for ( int i = 0; i < ownIndex; ++i )
      positions.append( parts.at( i ).toInt() );
  }

  QString formatCoordinate( double value )
  {
    // The shortest fixed-point text that reads back as the same double.
    return QString::number( value, 'f', QLocale::FloatingPointShortest );
  }

  QString formatWhole( double value )
  {
    // NaN and infinities are written as "0".
    if ( !std::isfinite( value ) )
      return QStringLiteral( "0" );
    // Beyond 2^53 every double is whole already, and qRound64 cannot hold them all.
    if ( std::fabs( value ) >= 9007199254740992.0 )
      return QString::number( value, 'f', 0 );
    return QString::number( qRound64( value ) );
  }

  QString formatScale( double value )
  {
    // Six significant digits: 25000 stays "25000" and 1234567 becomes "1.23457e+06".
    return QString::number( value, 'g', 6 );
  }

  QString formatBool( bool value )
  {
    return value ? Value::BoolTrue : Value::BoolFalse;
  }

  bool isTrue( const QString &text )
  {
    // Only "true" in any case counts; "1", "yes" and an empty text are false.
    return text.compare( QLatin1String( "true" ), Qt::CaseInsensitive ) == 0;
  }

  bool isNamed( const QXmlStreamReader &reader, QLatin1String name )
  {
    return reader.name().compare( name, Qt::CaseInsensitive ) == 0;
  }

  QString parseErrorText( const QXmlStreamReader &reader, const QString &fileName )
  {
    return QStringLiteral( "Parse-Fehler: %1 in Datei %2 in Zeile %3, Zeichen %4.\n" )
      .arg( reader.errorString(), fileName )
      .arg( reader.lineNumber() )
      .arg( reader.columnNumber() );
  }

  double parseReal( QString text, bool *ok )
  {
    // Decimal commas are accepted, so "3,5" reads as 3.5; \a ok reports whether the text was a
    // number.
    text.replace( QLatin1Char( ',' ), QLatin1Char( '.' ) );
    return text.toDouble( ok );
  }

  int colorToInt( const QColor &color )
  {
    // Blue goes in the high byte and red in the low: pure red gives 255 and pure blue 16711680,
    // and colorFromInt() reverses it.
    return color.blue() * 65536 + color.green() * 256 + color.red();
  }

  QColor colorFromInt( int value )
  {
    // Only the low 24 bits are used, and higher bits are dropped.
    return QColor( value & 0xff, ( value >> 8 ) & 0xff, ( value >> 16 ) & 0xff );
  }

  QString colorToSldHex( const QColor &color )
  {
    // Always "#rrggbb" in lower case, without alpha.
    return color.name( QColor::HexRgb ).toLower();
  }

  QColor colorFromSldHex( const QString &text )
  {
    static const QRegularExpression sHex( QStringLiteral( "^#[0-9a-fA-F]{6}$" ) );
    // Only "#" followed by exactly six hex digits, after trimming, is accepted; anything else, a
    // colour name or "#rgb" too, gives an invalid QColor.
    if ( !sHex.match( text.trimmed() ).hasMatch() )
      return QColor();
    return QColor( text.trimmed() );
  }
}
