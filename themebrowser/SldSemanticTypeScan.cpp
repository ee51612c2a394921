#include "SldSemanticTypeScan.h"

#include "PlainXmlScanner.h"
#include "ThemeFormat.h"

namespace
{
  /**
   * Follows the start elements as the pull-parser scan does: a Name directly
   * after a NamedLayer names the layer, a SemanticTypeIdentifier while a
   * layer is named answers for it; each text is the element's whole content.
   */
  class SemanticTypeHandler : public PlainXmlScanner::Handler
  {
    public:
      explicit SemanticTypeHandler( QHash<QString, QString> &semanticTypes )
        : mSemanticTypes( semanticTypes )
      {
      }

      bool text( PlainXmlScanner::Span run, bool plain ) override
      {
        mText = run;
        mTextIsPlain = plain;
        return true;
      }

      bool startTag( const PlainXmlScanner::Tag &tag ) override
      {
        // An element inside a text that is an answer: the parser reports it.
        if ( mCapture != Capture::None )
          return false;

        const bool afterNamedLayer = mAfterNamedLayer;
        mAfterNamedLayer = tag.localName.equalsIgnoringCase( ThemeFormat::Sld::NamedLayer );
        Capture capture = Capture::None;
        if ( afterNamedLayer && tag.localName.equalsIgnoringCase( ThemeFormat::Sld::Name ) )
          capture = Capture::LayerId;
        else if ( mHasLayerId && tag.localName.equalsIgnoringCase( ThemeFormat::Sld::SemanticTypeIdentifier ) )
          capture = Capture::SemanticType;

        if ( tag.empty )
        {
          if ( capture != Capture::None )
            takeAnswer( capture, QString() );
        }
        else
        {
          mCapture = capture;
        }
        return true;
      }

      bool endTag( const PlainXmlScanner::Tag & ) override
      {
        if ( mCapture == Capture::None )
          return true;
        // The parser resolves references and line ends; such texts are left to it.
        if ( !mTextIsPlain )
          return false;
        takeAnswer( mCapture, QString::fromUtf8( mText.data, mText.size ) );
        mCapture = Capture::None;
        return true;
      }

    private:
      enum class Capture
      {
        None,
        LayerId,
        SemanticType,
      };

      void takeAnswer( Capture capture, const QString &text )
      {
        if ( capture == Capture::LayerId )
        {
          mLayerId = text;
          mHasLayerId = true;
        }
        else if ( !mSemanticTypes.contains( mLayerId ) )
        {
          mSemanticTypes.insert( mLayerId, text );
        }
      }

      QHash<QString, QString> &mSemanticTypes;
      PlainXmlScanner::Span mText;
      bool mTextIsPlain = true;
      bool mAfterNamedLayer = false;
      bool mHasLayerId = false;
      QString mLayerId;
      Capture mCapture = Capture::None;
  };
}

bool SldSemanticTypeScan::scan( const QByteArray &data, QHash<QString, QString> &semanticTypes )
{
  SemanticTypeHandler handler( semanticTypes );
  return PlainXmlScanner::scan( data, handler );
}
