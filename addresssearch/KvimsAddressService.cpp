/*
 * Builds the request addresses of the address web service and turns its XML replies into lists of
 * addresses, places, streets and house numbers. Each reader gives readReply the element names it
 * wants and a callback that reads one such element's attributes and text into a record. readReply
 * walks the reply once, and a callback that returns false ends the walk without counting as an
 * error. Attribute numbers go through number(), so a decimal comma reads like a point, and a value
 * that does not convert becomes 0.
 */
#include "KvimsAddressService.h"
#include "QuickSearch.h"

#include <QDebug>
#include <QStringList>
#include <QUrl>
#include <QXmlStreamReader>

#include <functional>

namespace
{
  /**
   * Reads \a body and calls \a onElement for every start element whose
   * lower-cased name is one of \a elements, until it returns false.
   * False at an XML error.
   */
  bool readReply( const QByteArray &body, const QStringList &elements,
                  const std::function<bool( QXmlStreamReader &, const QString & )> &onElement )
  {
    // The whole body is taken as UTF-8 text before parsing starts.
    QXmlStreamReader reader( QString::fromUtf8( body ) );
    while ( !reader.atEnd() )
    {
      reader.readNext();
      if ( reader.isStartElement() )
      {
        // Lower-casing here lets "Adresse" match "adresse", so callers must pass the wanted names
        // in lower case.
        const QString name = reader.name().toString().toLower();
        // A false from the callback ends reading at once and still returns true, whatever follows
        // in the body.
        if ( elements.contains( name ) && !onElement( reader, name ) )
          return true;
      }
      else if ( reader.isEndElement() )
        qDebug() << reader.name().toString().toLower();
    }
    // A body that stops before the document is complete also ends with an error here, so a cut-off
    // reply returns false while the entries read before it stay in the caller's list.
    if ( reader.hasError() )
    {
      qDebug() << "KVIMS-Antwort:" << reader.errorString() << reader.lineNumber() << reader.columnNumber();
      return false;
    }
    return true;
  }

  double attribute( const QXmlStreamReader &reader, const QString &name, bool *ok = nullptr )
  {
    return KvimsAddressService::number( reader.attributes().value( name ).toString(), ok );
  }

  //! The element's text; false when the reply ends inside it.
  bool elementText( QXmlStreamReader &reader, QString &text )
  {
    // Text of nested elements is skipped. Reading the text moves the reader past the element's
    // end, so the loop in readReply goes on at the next sibling.
    text = reader.readElementText( QXmlStreamReader::SkipChildElements );
    return !reader.hasError();
  }
}

// Letters and digits are encoded too: "Aß" is the UTF-8 bytes 41 C3 9F and becomes "%41%C3%9F".
QString KvimsAddressService::percentEncodeAll( const QString &text )
{
  static const char sHex[] = "0123456789ABCDEF";
  const QByteArray bytes = text.toUtf8();
  QString result;
  // Each byte turns into exactly three characters.
  result.reserve( bytes.size() * 3 );
  for ( const char byte : bytes )
  {
    const unsigned char value = static_cast<unsigned char>( byte );
    result += QLatin1Char( '%' );
    // The high nibble comes first: byte 0x9F gives '9', then 'F'.
    result += QLatin1Char( sHex[value >> 4] );
    result += QLatin1Char( sHex[value & 0x0f] );
  }
  return result;
}

// The encoding differs per request: the search text has every byte encoded, a street id goes
// through QUrl::toPercentEncoding, which leaves unreserved characters as they are, a place id is
// appended as given, and the place and test requests take no argument.
QString KvimsAddressService::requestUrl( Request request, const QString &service, const QString &argument )
{
  switch ( request )
  {
    case Test:
      return service + QStringLiteral( "?request=" );
    case Adressen:
      return service + QStringLiteral( "?request=GetAdressen&text=" ) + percentEncodeAll( argument );
    case Orte:
      return service + QStringLiteral( "?request=GetOrte&text=" );
    case Strassen:
      return service + QStringLiteral( "?request=GetStrassen&id=" ) + argument;
    case Hausnummern:
      return service + QStringLiteral( "?request=GetHausnr&id=" )
             + QString::fromLatin1( QUrl::toPercentEncoding( argument ) );
  }
  // Reached only for a value outside the enum.
  return QString();
}

QString KvimsAddressService::parseErrorText( Request request )
{
  switch ( request )
  {
    case Adressen:
      return QStringLiteral( "Parse-Fehler bei Schnellsuche von KVIMS" );
    case Orte:
      return QStringLiteral( "Parse-Fehler bei Abrufen der Orte vom KVIMS" );
    case Strassen:
      return QStringLiteral( "Parse-Fehler bei Abrufen der Strassennamen vom KVIMS" );
    case Hausnummern:
      return QStringLiteral( "Parse-Fehler bei Abrufen der Hausnummern vom KVIMS" );
    case Test:
      break;
  }
  return QString();
}

double KvimsAddressService::number( const QString &text, bool *ok )
{
  QString value = text;
  // "12,5" becomes "12.5" and gives 12.5; "1,234,5" becomes "1.234.5", which does not convert and
  // gives 0 with ok false.
  value.replace( QLatin1Char( ',' ), QLatin1Char( '.' ) );
  bool converted = false;
  const double result = value.toDouble( &converted );
  if ( ok )
    *ok = converted;
  return converted ? result : 0.0;
}

bool KvimsAddressService::readAdressen( const QByteArray &body, QList<KvimsAdresse> &adressen, bool *truncated )
{
  // Reset first, so a caller sees false unless the limit is reached below.
  if ( truncated )
    *truncated = false;
  // Holds the code of the latest "adresse" element; it applies to every "adr" after it until the
  // next "adresse".
  int epsg = DefaultEpsg;
  int count = 0;
  return readReply( body, { QStringLiteral( "adresse" ), QStringLiteral( "adr" ) },
                    [&adressen, &epsg, &count, truncated]( QXmlStreamReader &reader, const QString &name )
  {
    if ( name == QLatin1String( "adresse" ) )
    {
      bool converted = false;
      const int code = reader.attributes().value( QStringLiteral( "EPSG" ) ).toInt( &converted );
      // A missing, non-numeric, zero or negative code falls back to DefaultEpsg.
      epsg = converted && code > 0 ? code : DefaultEpsg;
      return true;
    }
    // With MaxHits 500, the 501st "adr" sets truncated and stops reading; readReply then returns
    // true with 500 entries.
    if ( count == QuickSearch::MaxHits )
    {
      if ( truncated )
        *truncated = true;
      return false;
    }
    // Counted before the text is read, so an entry whose text fails still uses up one place; the
    // reader's error ends the walk anyway.
    ++count;
    KvimsAdresse adresse;
    // A missing or unreadable x or y gives 0.
    adresse.x = attribute( reader, QStringLiteral( "x" ) );
    adresse.y = attribute( reader, QStringLiteral( "y" ) );
    adresse.epsg = epsg;
    // Only an entry whose text was read completely is appended.
    if ( elementText( reader, adresse.text ) )
      adressen << adresse;
    return true;
  } );
}

bool KvimsAddressService::readOrte( const QByteArray &body, bool byPlz, QList<Ort> &orte )
{
  return readReply( body, { QStringLiteral( "ort" ) }, [&orte, byPlz]( QXmlStreamReader &reader, const QString & )
  {
    // All attributes are taken before elementText, because reading the text moves the reader off
    // the start element and its attributes.
    const QString plz = reader.attributes().value( QStringLiteral( "plz" ) ).toString();
    bool idOk = false;
    const qint64 id = reader.attributes().value( QStringLiteral( "id" ) ).toLongLong( &idOk, 10 );
    Ort ort;
    // An id that is not a decimal number gives 0.
    ort.id = idOk ? id : 0;
    ort.minx = attribute( reader, QStringLiteral( "xmin" ) );
    ort.miny = attribute( reader, QStringLiteral( "ymin" ) );
    ort.maxx = attribute( reader, QStringLiteral( "xmax" ) );
    ort.maxy = attribute( reader, QStringLiteral( "ymax" ) );
    QString name;
    // Returning true here does not hide the error: the reader's error ends the loop and readReply
    // returns false.
    if ( !elementText( reader, name ) )
      return true;
    qDebug() << "fromUtf8 " << name << "toLatin1 " << name.toLatin1() << "toUtf8 " << name.toUtf8();
    // With postcode order, plz "12345" and name "X" give "12345, X".
    ort.text = byPlz ? plz + QStringLiteral( ", " ) + name : name;
    orte << ort;
    return true;
  } );
}

bool KvimsAddressService::readStrassen( const QByteArray &body, QList<StrasseZEV> &strassen )
{
  return readReply( body, { QStringLiteral( "strasse" ) }, [&strassen]( QXmlStreamReader &reader, const QString & )
  {
    StrasseZEV strasse;
    // Kept as text; it later becomes the argument of the house-number request.
    strasse.id = reader.attributes().value( QStringLiteral( "id" ) ).toString();
    strasse.minx = attribute( reader, QStringLiteral( "xmin" ) );
    strasse.miny = attribute( reader, QStringLiteral( "ymin" ) );
    strasse.maxx = attribute( reader, QStringLiteral( "xmax" ) );
    strasse.maxy = attribute( reader, QStringLiteral( "ymax" ) );
    if ( elementText( reader, strasse.text ) )
      strassen << strasse;
    return true;
  } );
}

bool KvimsAddressService::readHausnummern( const QByteArray &body, QList<HausNr> &hausnummern )
{
  return readReply( body, { QStringLiteral( "hausnr" ) }, [&hausnummern]( QXmlStreamReader &reader, const QString & )
  {
    HausNr hausnr;
    // The service id is the key shown and copied to the clipboard when the house number is chosen.
    hausnr.key = reader.attributes().value( QStringLiteral( "id" ) ).toString();
    // The point is the centre of the box: xmin 10 and xmax 20 give x 15. A missing bound counts as
    // 0 and shifts the centre.
    hausnr.x = ( attribute( reader, QStringLiteral( "xmin" ) ) + attribute( reader, QStringLiteral( "xmax" ) ) ) * 0.5;
    hausnr.y = ( attribute( reader, QStringLiteral( "ymin" ) ) + attribute( reader, QStringLiteral( "ymax" ) ) ) * 0.5;
    if ( elementText( reader, hausnr.text ) )
      hausnummern << hausnr;
    return true;
  } );
}
