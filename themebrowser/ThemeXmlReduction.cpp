/*
 * Copies a theme XML while leaving out style section contents and space between tags, driven by
 * PlainXmlScanner's callbacks. The handler keeps a pointer to how far the original has been
 * copied; each cut appends the bytes up to the cut and moves the pointer past it, and finish
 * appends the rest, so every byte not cut keeps its order. mDepth counts open elements and tells
 * the root, layer and section levels apart.
 */
#include "ThemeXmlReduction.h"

#include "PlainXmlScanner.h"
#include "ThemeFormat.h"

namespace
{
  using Span = PlainXmlScanner::Span;

  class ReductionHandler : public PlainXmlScanner::Handler
  {
    public:
      ReductionHandler( const QByteArray &data, QByteArray &reduced )
        : mData( data )
        , mCopiedUpTo( data.constData() )
        , mReduced( reduced )
      {
        mReduced.clear();
        mReduced.reserve( data.size() );
      }

      // Only the latest run is kept; the next tag decides whether it is left out.
      bool text( Span run, bool ) override
      {
        mText = run;
        return true;
      }

      bool startTag( const PlainXmlScanner::Tag &tag ) override
      {
        const bool isMapUrl = tag.localName.equalsIgnoringCase( ThemeFormat::Tag::MapUrl );
        const bool readerActsOn = isMapUrl || tag.localName.equalsIgnoringCase( ThemeFormat::Tag::LayerGroup )
                                  || tag.localName.equalsIgnoringCase( ThemeFormat::Tag::NamedLayer );
        // Nothing of the section has been left out yet, so stopping the cut here keeps the section
        // whole.
        if ( mCutting && readerActsOn )
          mCutting = false;

        if ( !mCutting )
        {
          // Space before the root's start tag is kept; inside it "<a>\n  <b>" becomes "<a><b>".
          if ( mDepth > 0 )
            leaveOutSpace( mText );
          if ( !tag.empty )
            startSection( tag );
        }
        mMapUrlSeen = mMapUrlSeen || isMapUrl;
        if ( !tag.empty )
          ++mDepth;
        mAfterClosingTag = tag.empty;
        return true;
      }

      bool endTag( const PlainXmlScanner::Tag &tag ) override
      {
        --mDepth;
        if ( mCutting )
        {
          if ( mDepth == mSectionDepth )
          {
            // The section keeps its start and end tags and loses all between them, so
            // "<GIS><x/></GIS>" becomes "<GIS></GIS>".
            leaveOut( mSectionContent, tag.bytes.data );
            mCutting = false;
          }
        }
        else if ( mAfterClosingTag )
        {
          // Space before an end tag goes only after another closing tag: in "<a> </a>" the space
          // is the element's whole text and stays, in "<a><b/> </a>" it goes.
          leaveOutSpace( mText );
        }
        mAfterClosingTag = true;
        return true;
      }

      void finish()
      {
        mReduced.append( mCopiedUpTo, int( mData.constData() + mData.size() - mCopiedUpTo ) );
      }

    private:
      //! Notes the root and the layer a tag is in, and begins leaving out a style section's content.
      void startSection( const PlainXmlScanner::Tag &tag )
      {
        if ( mDepth == 0 )
          mRootIsLayerGroup = tag.name.equals( ThemeFormat::Tag::LayerGroup );
        else if ( mDepth == 1 )
          mInNamedLayer = tag.name.equals( ThemeFormat::Tag::NamedLayer );
        else if ( mDepth == 2 && mRootIsLayerGroup && mInNamedLayer && !mMapUrlSeen && tag.name.equals( ThemeFormat::Tag::GIS ) )
        {
          mCutting = true;
          mSectionDepth = mDepth;
          mSectionContent = tag.bytes.data + tag.bytes.size;
        }
      }

      void leaveOutSpace( Span run )
      {
        if ( run.size > 0 && run.isOnlySpace() )
          leaveOut( run.data, run.data + run.size );
      }

      void leaveOut( const char *from, const char *to )
      {
        mReduced.append( mCopiedUpTo, int( from - mCopiedUpTo ) );
        mCopiedUpTo = to;
      }

      const QByteArray &mData;
      const char *mCopiedUpTo = nullptr;
      QByteArray &mReduced;
      Span mText;
      int mDepth = 0;
      bool mAfterClosingTag = false;
      bool mRootIsLayerGroup = false;
      bool mInNamedLayer = false;
      bool mMapUrlSeen = false;
      bool mCutting = false;
      int mSectionDepth = 0;
      const char *mSectionContent = nullptr;
  };
}

bool ThemeXmlReduction::reduce( const QByteArray &data, QByteArray &reduced )
{
  ReductionHandler handler( data, reduced );
  if ( !PlainXmlScanner::scan( data, handler ) )
    return false;
  handler.finish();
  return true;
}
