/*
 * Walks the document bytes once with a pointer pair, checking each construct as it passes and
 * stopping at the first thing outside the accepted subset. The Scanner keeps the read position, a
 * stack of open elements and a stack of declared namespace prefixes. run() checks the declaration,
 * then alternates text runs and tags, handing each to the handler as soon as it is checked.
 * Byte-class and name-character tables built at compile time let the hot loops classify a byte
 * with one lookup. A false from any step or from the handler ends the pass.
 */
#include "PlainXmlScanner.h"

#include <QVarLengthArray>

#include <cstring>

using Span = PlainXmlScanner::Span;
using Tag = PlainXmlScanner::Tag;

namespace
{
  // The four XML white-space bytes, the same set the byte table marks as Space and CarriageReturn.
  bool isSpace( char c )
  {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
  }

  // Folds only A-Z; bytes from 0x80 up compare unchanged.
  char foldAsciiLetter( char c )
  {
    return c >= 'A' && c <= 'Z' ? static_cast<char>( c + ( 'a' - 'A' ) ) : c;
  }
}

// Bytewise comparison, used for end tags against their start tag, for namespace prefixes and for
// attribute local names.
bool PlainXmlScanner::Span::operator==( Span other ) const
{
  return size == other.size && std::memcmp( data, other.data, static_cast<size_t>( size ) ) == 0;
}

bool PlainXmlScanner::Span::equals( QLatin1String text ) const
{
  return size == text.size() && std::memcmp( data, text.data(), static_cast<size_t>( size ) ) == 0;
}

// Sizes must match first; then each byte is folded on both sides, so "utf-8" matches "UTF-8".
bool PlainXmlScanner::Span::equalsIgnoringCase( QLatin1String name ) const
{
  if ( size != name.size() )
    return false;
  for ( int i = 0; i < size; ++i )
  {
    if ( foldAsciiLetter( data[i] ) != foldAsciiLetter( name.data()[i] ) )
      return false;
  }
  return true;
}

// Also true for an empty span, so an empty run before the root's tag passes the outside-the-root
// check.
bool PlainXmlScanner::Span::isOnlySpace() const
{
  for ( int i = 0; i < size; ++i )
  {
    if ( !isSpace( data[i] ) )
      return false;
  }
  return true;
}

PlainXmlScanner::Handler::~Handler() = default;

namespace
{
  //! What a byte means inside text and attribute values; the first two need no look.
  enum ByteClass : unsigned char
  {
    // Ordinary and Space must stay the two lowest values, because the fast loops pass every byte
    // whose class is at most Space.
    Ordinary,
    Space,
    CarriageReturn,
    LessThan,
    Ampersand,
    Bracket,
    //! The first byte of a UTF-8 sequence, or a stray one.
    High,
    //! Control characters: no XML character, or none this pass accepts.
    Refused,
  };

  struct ByteClasses
  {
    ByteClass of[256];

    // Bytes from 0x80 up become High, the C0 controls and 0x7f Refused, the rest Ordinary. The
    // assignments below then override white space and the markup bytes, which takes tab, newline
    // and carriage return out of Refused.
    constexpr ByteClasses()
      : of()
    {
      for ( int c = 0; c < 256; ++c )
        of[c] = c >= 0x80 ? High : c < 0x20 || c == 0x7f ? Refused : Ordinary;
      of[int( ' ' )] = Space;
      of[int( '\t' )] = Space;
      of[int( '\n' )] = Space;
      of[int( '\r' )] = CarriageReturn;
      of[int( '<' )] = LessThan;
      of[int( '&' )] = Ampersand;
      of[int( ']' )] = Bracket;
    }
  };

  // Built at compile time, so the table costs no start-up work.
  constexpr ByteClasses sByteClasses;

  bool isAsciiLetter( char c )
  {
    return ( c >= 'a' && c <= 'z' ) || ( c >= 'A' && c <= 'Z' );
  }

  //! The ASCII characters of names: 1 may begin a name, 2 only continue one.
  struct NameCharacters
  {
    unsigned char of[256];

    // Bytes not listed stay 0, including ':', which qualifiedName handles itself, and every byte
    // from 0x80 up, so names with non-ASCII characters end the pass.
    constexpr NameCharacters()
      : of()
    {
      for ( int c = 'a'; c <= 'z'; ++c )
        of[c] = 1;
      for ( int c = 'A'; c <= 'Z'; ++c )
        of[c] = 1;
      of[int( '_' )] = 1;
      for ( int c = '0'; c <= '9'; ++c )
        of[c] = 2;
      of[int( '.' )] = 2;
      of[int( '-' )] = 2;
    }
  };

  constexpr NameCharacters sNameCharacters;

  bool isNameStart( char c )
  {
    return sNameCharacters.of[static_cast<unsigned char>( c )] == 1;
  }

  bool isNameChar( char c )
  {
    return sNameCharacters.of[static_cast<unsigned char>( c )] != 0;
  }

  /**
   * A character this pass lets through: an XML character that is neither a
   * C1 control, a byte-order mark nor a non-character, where parsers differ.
   */
  bool isAcceptedCharacter( uint code )
  {
    // Tab, newline and carriage return are the only accepted codes below 0x20.
    if ( code == 0x9 || code == 0xa || code == 0xd )
      return true;
    if ( code < 0x20 || ( code >= 0x7f && code <= 0x9f ) )
      return false;
    if ( code >= 0xd800 && code <= 0xdfff )
      return false;
    // The mask test catches the last two code points of every plane, e.g. 0x1fffe & 0xfffe =
    // 0xfffe.
    if ( code == 0xfeff || ( code >= 0xfdd0 && code <= 0xfdef ) || ( code & 0xfffe ) == 0xfffe )
      return false;
    // Nothing above 0x10ffff is a Unicode code point; this bounds the values that character
    // references produce.
    return code <= 0x10ffff;
  }

  //! Namespace names that only the xml and xmlns prefixes may carry.
  bool isReservedNamespace( Span value )
  {
    return value.equals( QLatin1String( "http://www.w3.org/XML/1998/namespace" ) )
           || value.equals( QLatin1String( "http://www.w3.org/2000/xmlns/" ) );
  }

  class Scanner
  {
    public:
      // Reads the data in place; every span handed to the handler points into it, so the data must
      // outlive their use.
      Scanner( const QByteArray &data, PlainXmlScanner::Handler &handler )
        : mAt( data.constData() )
        , mEnd( data.constData() + data.size() )
        , mHandler( handler )
      {
      }

      // Each round reads one text run, hands it over even when empty, then reads one tag. Example:
      // "<?xml version="1.0"?><a>x</a>\n" gives run "", start a, run "x", end a, run "\n", and
      // then the data ends with nothing open.
      bool run()
      {
        // A UTF-8 byte-order mark is skipped. The declaration must follow directly, so a document
        // without one ends the pass.
        if ( mEnd - mAt >= 3 && std::memcmp( mAt, "\xEF\xBB\xBF", 3 ) == 0 )
          mAt += 3;
        if ( !declaration() )
          return false;

        bool rootSeen = false;
        for ( ;; )
        {
          const char *textStart = mAt;
          bool plain = true;
          if ( !text( plain ) )
            return false;
          const Span run { textStart, int( mAt - textStart ) };
          // Outside the root only white space.
          if ( mOpen.isEmpty() && !run.isOnlySpace() )
            return false;
          if ( !mHandler.text( run, plain ) )
            return false;
          if ( mAt == mEnd )
            break;

          // At a '<'.
          if ( mEnd - mAt < 2 )
            return false;
          const char next = mAt[1];
          if ( next == '/' )
          {
            if ( !endTag() )
              return false;
          }
          else if ( next == '!' || next == '?' )
          {
            // Comments, CDATA, DOCTYPE and processing instructions are outside the accepted
            // subset.
            return false;
          }
          else
          {
            // A second root.
            if ( rootSeen && mOpen.isEmpty() )
              return false;
            rootSeen = true;
            if ( !startTag() )
              return false;
          }
        }
        // Data that ends inside an open element, or holds no element at all, is refused.
        return rootSeen && mOpen.isEmpty();
      }

    private:
      // Kept on a stack; an end tag is checked against name, and mPrefixes is cut back to
      // outerPrefixes when the element closes.
      struct OpenElement
      {
        Span name;
        //! The number of declared prefixes outside this element.
        int outerPrefixes = 0;
      };

      // colon is the colon's offset within name, or -1 without one.
      struct Attribute
      {
        Span name;
        int colon = -1;
      };

      // The size check keeps the comparison from reading past mEnd.
      bool atText( const char *text ) const
      {
        const size_t size = qstrlen( text );
        return size_t( mEnd - mAt ) >= size && std::memcmp( mAt, text, size ) == 0;
      }

      // Reports whether any white space was passed, for the places where space is required, e.g.
      // before an attribute.
      bool skipSpace()
      {
        const char *start = mAt;
        while ( mAt < mEnd && isSpace( *mAt ) )
          ++mAt;
        return mAt != start;
      }

      //! The declaration: version 1.0, then optionally encoding UTF-8 and standalone.
      bool declaration()
      {
        if ( !atText( "<?xml" ) )
          return false;
        mAt += 5;
        // At least one space must follow "<?xml", so "<?xmlversion" is refused.
        if ( !skipSpace() )
          return false;
        Span value;
        if ( !pseudoAttribute( "version", value ) || !value.equals( QLatin1String( "1.0" ) ) )
          return false;
        // The optional parts are tried only after white space, and only in the order encoding,
        // standalone.
        bool space = skipSpace();
        if ( space && atText( "encoding" ) )
        {
          if ( !pseudoAttribute( "encoding", value ) || !value.equalsIgnoringCase( QLatin1String( "UTF-8" ) ) )
            return false;
          space = skipSpace();
        }
        if ( space && atText( "standalone" ) )
        {
          if ( !pseudoAttribute( "standalone", value )
               || !( value.equals( QLatin1String( "yes" ) ) || value.equals( QLatin1String( "no" ) ) ) )
            return false;
          skipSpace();
        }
        // Anything else before "?>", such as another order or an unknown name, ends the pass.
        if ( !atText( "?>" ) )
          return false;
        mAt += 2;
        return true;
      }

      // Reads name = quoted value. The value may hold only name characters, so "1.0", "UTF-8" and
      // "yes" pass but a space or a colon does not.
      bool pseudoAttribute( const char *name, Span &value )
      {
        if ( !atText( name ) )
          return false;
        mAt += qstrlen( name );
        skipSpace();
        if ( mAt == mEnd || *mAt != '=' )
          return false;
        ++mAt;
        skipSpace();
        if ( mAt == mEnd || ( *mAt != '"' && *mAt != '\'' ) )
          return false;
        const char quote = *mAt++;
        const char *start = mAt;
        while ( mAt < mEnd && *mAt != quote )
        {
          if ( !isNameChar( *mAt ) )
            return false;
          ++mAt;
        }
        if ( mAt == mEnd )
          return false;
        value = Span { start, int( mAt - start ) };
        ++mAt;
        return true;
      }

      //! Text up to the next '<' or the end; \a plain stays true without references and carriage returns.
      bool text( bool &plain )
      {
        while ( mAt < mEnd )
        {
          // Most bytes are plain: passed in one tight loop.
          while ( mAt < mEnd && sByteClasses.of[static_cast<unsigned char>( *mAt )] <= Space )
            ++mAt;
          if ( mAt == mEnd )
            break;
          switch ( sByteClasses.of[static_cast<unsigned char>( *mAt )] )
          {
            case Ordinary:
            case Space:
              break;
            // A carriage return is valid, but a parser turns it into a newline, so the run is no
            // longer plain.
            case CarriageReturn:
              plain = false;
              ++mAt;
              break;
            case LessThan:
              return true;
            // A parser replaces the reference, so the run is marked not plain and the reference is
            // checked here.
            case Ampersand:
              plain = false;
              if ( !reference() )
                return false;
              break;
            // A lone ']' is text, but "]]>" may not appear in content.
            case Bracket:
              if ( mEnd - mAt >= 3 && mAt[1] == ']' && mAt[2] == '>' )
                return false;
              ++mAt;
              break;
            // Multi-byte characters are checked strictly, so only well-formed UTF-8 of accepted
            // characters passes.
            case High:
              if ( !utf8Character() )
                return false;
              break;
            case Refused:
              return false;
          }
        }
        return true;
      }

      //! One UTF-8 sequence, checked strictly.
      bool utf8Character()
      {
        const unsigned char first = static_cast<unsigned char>( *mAt );
        int continuation = 0;
        uint code = 0;
        uint lowest = 0;
        // Lead bytes 0xc0, 0xc1 and 0xf5 upward fall to the else branch and are refused.
        if ( first >= 0xc2 && first <= 0xdf )
        {
          continuation = 1;
          code = first & 0x1f;
          lowest = 0x80;
        }
        else if ( first >= 0xe0 && first <= 0xef )
        {
          continuation = 2;
          code = first & 0x0f;
          lowest = 0x800;
        }
        else if ( first >= 0xf0 && first <= 0xf4 )
        {
          continuation = 3;
          code = first & 0x07;
          lowest = 0x10000;
        }
        else
        {
          return false;
        }
        // All continuation bytes must lie inside the data: for a three-byte sequence, mEnd - mAt
        // must be at least 3.
        if ( mEnd - mAt <= continuation )
          return false;
        for ( int i = 1; i <= continuation; ++i )
        {
          const unsigned char byte = static_cast<unsigned char>( mAt[i] );
          if ( ( byte & 0xc0 ) != 0x80 )
            return false;
          // Worked example: E2 82 AC starts with code 0x2, then 0x2 << 6 | 0x02 = 0x82, then 0x82
          // << 6 | 0x2c = 0x20ac.
          code = ( code << 6 ) | ( byte & 0x3f );
        }
        // Overlong forms fall below lowest, e.g. E0 80 80 gives 0 < 0x800. Surrogates and other
        // refused codes fail isAcceptedCharacter.
        if ( code < lowest || !isAcceptedCharacter( code ) )
          return false;
        mAt += continuation + 1;
        return true;
      }

      //! A predefined entity or a character reference; the pass stands on '&'.
      bool reference()
      {
        ++mAt;
        if ( mAt < mEnd && *mAt == '#' )
        {
          ++mAt;
          // Only a lower-case x starts a hexadecimal reference.
          const bool hex = mAt < mEnd && *mAt == 'x';
          if ( hex )
            ++mAt;
          uint code = 0;
          int digits = 0;
          for ( ; mAt < mEnd && *mAt != ';'; ++mAt, ++digits )
          {
            const char c = *mAt;
            int digit = -1;
            if ( c >= '0' && c <= '9' )
              digit = c - '0';
            else if ( hex && ( c | 0x20 ) >= 'a' && ( c | 0x20 ) <= 'f' )
              digit = ( c | 0x20 ) - 'a' + 10;
            // At most seven digits are read, which keeps code within a uint. An eighth digit ends
            // the pass, as does a non-digit such as 'g' in a hex reference.
            if ( digit < 0 || digits >= 7 )
              return false;
            code = code * ( hex ? 16 : 10 ) + uint( digit );
          }
          // Refuses "&#;", "&#x;" and a reference cut off by the end of the data.
          if ( mAt == mEnd || digits == 0 )
            return false;
          ++mAt;
          return isAcceptedCharacter( code );
        }

        const char *start = mAt;
        // At most five letters are read. A longer name then meets a letter instead of ';' and is
        // refused, and only the five predefined names pass.
        while ( mAt < mEnd && isAsciiLetter( *mAt ) && mAt - start < 5 )
          ++mAt;
        if ( mAt == mEnd || *mAt != ';' )
          return false;
        const Span name { start, int( mAt - start ) };
        ++mAt;
        return name.equals( QLatin1String( "lt" ) ) || name.equals( QLatin1String( "gt" ) )
               || name.equals( QLatin1String( "amp" ) ) || name.equals( QLatin1String( "quot" ) )
               || name.equals( QLatin1String( "apos" ) );
      }

      //! An ASCII name with at most one colon, not at either end; \a colon is its offset or -1.
      bool qualifiedName( Span &name, int &colon )
      {
        const char *start = mAt;
        colon = -1;
        if ( mAt == mEnd || !isNameStart( *mAt ) )
          return false;
        ++mAt;
        for ( ;; )
        {
          while ( mAt < mEnd && isNameChar( *mAt ) )
            ++mAt;
          if ( mAt == mEnd || *mAt != ':' )
            break;
          if ( colon >= 0 )
            return false;
          // The offset counts from the start of the name, e.g. 3 for "gml:Point".
          colon = int( mAt - start );
          ++mAt;
          // The local part must begin like a name, so "a:" and "a:1" are refused; a leading colon
          // already fails the first check.
          if ( mAt == mEnd || !isNameStart( *mAt ) )
            return false;
        }
        // A name that goes on with other characters is left to the parser.
        if ( mAt < mEnd && static_cast<unsigned char>( *mAt ) >= 0x80 )
          return false;
        name = Span { start, int( mAt - start ) };
        return true;
      }

      static Span prefixOf( Span name, int colon )
      {
        return Span { name.data, colon };
      }

      static Span localPartOf( Span name, int colon )
      {
        return colon < 0 ? name : Span { name.data + colon + 1, name.size - colon - 1 };
      }

      // Searches from the innermost declaration outward; only whether the prefix is bound matters,
      // not its namespace.
      bool isDeclared( Span prefix ) const
      {
        for ( int i = mPrefixes.size() - 1; i >= 0; --i )
        {
          if ( mPrefixes.at( i ) == prefix )
            return true;
        }
        return false;
      }

      bool attributeValue( Span &value, bool &hasReference )
      {
        if ( mAt == mEnd || ( *mAt != '"' && *mAt != '\'' ) )
          return false;
        const char quote = *mAt++;
        const char *start = mAt;
        while ( mAt < mEnd )
        {
          // Passes plain bytes up to the closing quote; the other quote character is Ordinary and
          // stays in the value.
          while ( mAt < mEnd && *mAt != quote && sByteClasses.of[static_cast<unsigned char>( *mAt )] <= Space )
            ++mAt;
          if ( mAt == mEnd )
            break;
          const char c = *mAt;
          if ( c == quote )
          {
            value = Span { start, int( mAt - start ) };
            ++mAt;
            return true;
          }
          switch ( sByteClasses.of[static_cast<unsigned char>( c )] )
          {
            // A '<' and the refused control bytes may not appear in a value.
            case LessThan:
            case Refused:
              return false;
            case Ampersand:
              // Flagged so that startTag can refuse a namespace declaration whose value holds a
              // reference.
              hasReference = true;
              if ( !reference() )
                return false;
              break;
            case High:
              if ( !utf8Character() )
                return false;
              break;
            default:
              ++mAt;
              break;
          }
        }
        // Reaching the end of the data without the closing quote refuses the tag.
        return false;
      }

      //! A start tag or an empty-element tag; the pass stands on '<'.
      bool startTag()
      {
        const char *tagStart = mAt++;
        Span name;
        int colon = -1;
        if ( !qualifiedName( name, colon ) )
          return false;

        // Prefixes declared on this tag are appended above this mark and dropped again when the
        // element ends.
        const int outerPrefixes = mPrefixes.size();
        QVarLengthArray<Attribute, 16> attributes;
        bool empty = false;
        for ( ;; )
        {
          const bool space = skipSpace();
          if ( mAt == mEnd )
            return false;
          if ( *mAt == '>' )
          {
            ++mAt;
            break;
          }
          if ( *mAt == '/' )
          {
            if ( mEnd - mAt < 2 || mAt[1] != '>' )
              return false;
            mAt += 2;
            empty = true;
            break;
          }
          // An attribute must be separated by white space from the name or from the attribute
          // before it.
          if ( !space )
            return false;

          Attribute attribute;
          if ( !qualifiedName( attribute.name, attribute.colon ) )
            return false;
          skipSpace();
          if ( mAt == mEnd || *mAt != '=' )
            return false;
          ++mAt;
          skipSpace();
          Span value;
          bool hasReference = false;
          if ( !attributeValue( value, hasReference ) )
            return false;

          // Equal local names are left to the parser, which compares them with their namespaces.
          const Span localPart = localPartOf( attribute.name, attribute.colon );
          for ( const Attribute &other : attributes )
          {
            if ( localPartOf( other.name, other.colon ) == localPart )
              return false;
          }

          // "xmlns" alone sets the default namespace; "xmlns:p" declares the prefix p.
          const bool isDefaultDeclaration = attribute.colon < 0 && attribute.name.equals( QLatin1String( "xmlns" ) );
          const bool isPrefixDeclaration = attribute.colon >= 0
                                           && prefixOf( attribute.name, attribute.colon ).equals( QLatin1String( "xmlns" ) );
          if ( isDefaultDeclaration || isPrefixDeclaration )
          {
            // Namespace values are compared as written, so one with a reference is refused, as are
            // the two reserved names.
            if ( hasReference || isReservedNamespace( value ) )
              return false;
          }
          if ( isPrefixDeclaration )
          {
            // An empty value cannot be bound to a prefix, and xml and xmlns may not be declared
            // this way.
            if ( value.size == 0 || localPart.equals( QLatin1String( "xml" ) )
                 || localPart.equals( QLatin1String( "xmlns" ) ) )
              return false;
            // The span points into the data, so the prefix is kept without copying.
            mPrefixes.append( localPart );
          }
          attributes.append( attribute );
        }

        // Every prefix must be declared here or above (xml and xmlns are left to the parser).
        if ( colon >= 0 && !isDeclared( prefixOf( name, colon ) ) )
          return false;
        // Prefixes are checked after the whole tag is read, so a declaration later in the same tag
        // counts, e.g. <p:a p:b="1" xmlns:p="u">.
        for ( const Attribute &attribute : attributes )
        {
          if ( attribute.colon < 0 )
            continue;
          const Span prefix = prefixOf( attribute.name, attribute.colon );
          if ( !prefix.equals( QLatin1String( "xmlns" ) ) && !isDeclared( prefix ) )
            return false;
        }

        Tag tag;
        tag.bytes = Span { tagStart, int( mAt - tagStart ) };
        tag.name = name;
        tag.localName = localPartOf( name, colon );
        tag.empty = empty;
        // An empty-element tag closes at once, so its declarations are dropped now and nothing
        // goes onto the open stack.
        if ( empty )
          mPrefixes.resize( outerPrefixes );
        else
          mOpen.append( OpenElement { name, outerPrefixes } );
        return mHandler.startTag( tag );
      }

      //! An end tag; the pass stands on "</".
      bool endTag()
      {
        if ( mOpen.isEmpty() )
          return false;
        const char *tagStart = mAt;
        mAt += 2;
        Span name;
        int colon = -1;
        if ( !qualifiedName( name, colon ) )
          return false;
        skipSpace();
        if ( mAt == mEnd || *mAt != '>' )
          return false;
        ++mAt;
        const OpenElement open = mOpen.last();
        // Names are compared byte for byte with their prefixes, so <p:a> must be closed by </p:a>.
        if ( !( open.name == name ) )
          return false;
        mOpen.removeLast();
        // Restores the prefix stack to what was declared outside the closed element.
        mPrefixes.resize( open.outerPrefixes );

        Tag tag;
        tag.bytes = Span { tagStart, int( mAt - tagStart ) };
        tag.name = name;
        tag.localName = localPartOf( name, colon );
        return mHandler.endTag( tag );
      }

      const char *mAt = nullptr;
      const char *mEnd = nullptr;
      PlainXmlScanner::Handler &mHandler;
      // Open elements, innermost last; 32 fit inline before the array allocates.
      QVarLengthArray<OpenElement, 32> mOpen;
      // Declared prefixes in document order; the entries above an element's outerPrefixes belong
      // to it.
      QVarLengthArray<Span, 8> mPrefixes;
  };
}

// A fresh Scanner is made for each call, so no state carries over between documents.
bool PlainXmlScanner::scan( const QByteArray &data, Handler &handler )
{
  return Scanner( data, handler ).run();
}
