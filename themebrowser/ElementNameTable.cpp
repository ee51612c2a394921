/*
 * Finds a name among a fixed list without regard to ASCII letter case, by keeping the list's
 * indexes in buckets by length. indexOf looks only in the bucket for the probe's length and skips
 * candidates whose first letter differs after folding. It then compares letter by letter with
 * ASCII folding, and falls back to a case-insensitive QString comparison once a non-ASCII
 * character appears.
 */
#include "ElementNameTable.h"

#include <QString>

namespace
{
  char foldAscii( char c )
  {
    return c >= 'A' && c <= 'Z' ? static_cast<char>( c + ( 'a' - 'A' ) ) : c;
  }

  //! Compares \a name with the ASCII \a candidate of the same length; -1 when \a name has other characters.
  int asciiEquals( QStringRef name, QLatin1String candidate )
  {
    const QChar *chars = name.unicode();
    for ( int i = 0; i < candidate.size(); ++i )
    {
      const ushort c = chars[i].unicode();
      if ( c >= 0x80 )
        return -1;
      if ( foldAscii( static_cast<char>( c ) ) != foldAscii( candidate.at( i ).toLatin1() ) )
        return 0;
    }
    return 1;
  }
}

ElementNameTable::ElementNameTable( std::initializer_list<QLatin1String> names )
  : mNames( names )
{
  int longest = 0;
  for ( const QLatin1String &name : names )
    longest = std::max( longest, name.size() );
  // There is one bucket for each length from 0 to the longest, so a length indexes its bucket
  // directly: the names "pen" and "a" give four buckets, with "pen" in bucket 3.
  mByLength.resize( longest + 1 );
  for ( int i = 0; i < mNames.size(); ++i )
    mByLength[mNames.at( i ).size()].append( i );
}

int ElementNameTable::indexOf( QStringRef name ) const
{
  // An empty probe, or one longer than every name, has no bucket and is not found.
  if ( name.isEmpty() || name.size() >= mByLength.size() )
    return -1;
  const ushort first = name.at( 0 ).unicode();
  const char firstFolded = first < 0x80 ? foldAscii( static_cast<char>( first ) ) : 0;
  for ( const int index : mByLength.at( name.size() ) )
  {
    // Most candidates differ in the first letter already.
    if ( firstFolded && firstFolded != foldAscii( mNames.at( index ).at( 0 ).toLatin1() ) )
      continue;
    const int equal = asciiEquals( name, mNames.at( index ) );
    if ( equal == 1 )
      return index;
    if ( equal < 0 && name.compare( mNames.at( index ), Qt::CaseInsensitive ) == 0 )
      return index;
  }
  return -1;
}
