// The quick search's tokenizer, house-number parser and statement, and the
// service request made of the same text. Input: the typed text (UTF-8).

#include "FuzzSupport.h"

#include "KvimsAddressService.h"
#include "QuickSearch.h"

#include <QUrl>

#include <cstdlib>

namespace
{
  void check( bool condition )
  {
    if ( !condition )
      std::abort();
  }
}

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
  FuzzSupport::initialize( FuzzSupport::Application::Core );
  const QString typed = QString::fromUtf8( FuzzSupport::bytes( data, size ) );

  const QString text = QuickSearch::normalize( typed );
  const QuickSearchTerms terms = QuickSearch::tokenize( text );
  const QuickSearchStatement statement = QuickSearch::statement( terms );

  // Every value is bound: one placeholder per value, and no typed text in the query.
  check( statement.sql.count( QLatin1Char( '?' ) ) == statement.values.size() );
  for ( const QVariant &value : statement.values )
    check( !value.toString().isEmpty() );
  check( statement.isEmpty() || statement.sql.startsWith( QLatin1String( "SELECT " ) ) );

  for ( const QString &token : text.split( QLatin1Char( ' ' ) ) )
  {
    const QMap<QString, QString> parts = QuickSearch::parseHausnr( token );
    check( !parts.isEmpty() );
    QString joined;
    for ( const QString &part : parts )
      joined += part;
    // The parser only ever cuts a token into pieces.
    check( joined == token );
  }

  // The service gets the whole text, every byte encoded: nothing of it can change the query.
  const QString url = KvimsAddressService::requestUrl( KvimsAddressService::Adressen, QStringLiteral( "http://127.0.0.1/kvims" ), typed );
  const QString encoded = url.mid( url.indexOf( QLatin1String( "&text=" ) ) + 6 );
  check( encoded.size() == typed.toUtf8().size() * 3 );
  check( QUrl::fromPercentEncoding( encoded.toLatin1() ) == QString::fromUtf8( typed.toUtf8() ) );
  return 0;
}
