/*
 * Caches the QCommandLinkButton size hint, so that the back-to-back sizeHint() calls of one layout
 * pass measure the text only once. sizeHint() stores the hint together with a snapshot of
 * everything it depends on. The next call reuses the hint only if that snapshot still matches, and
 * any event clears the reuse flag.
 */
#include "AddressResultButton.h"

#include <utility>

AddressResultButton::AddressResultButton( const QString &text, QWidget *parent )
  : QCommandLinkButton( text, parent )
{
}

bool AddressResultButton::HintSource::operator==( const HintSource &other ) const
{
  return text == other.text && description == other.description && font == other.font && iconSize == other.iconSize
         && iconKey == other.iconKey && style == other.style && autoDefault == other.autoDefault;
}

AddressResultButton::HintSource AddressResultButton::currentHintSource() const
{
  HintSource source;
  source.text = text();
  source.description = description();
  source.font = font();
  source.iconSize = iconSize();
  source.iconKey = icon().cacheKey();
  source.style = style();
  source.autoDefault = autoDefault();
  return source;
}

QSize AddressResultButton::sizeHint() const
{
  HintSource source = currentHintSource();
  // Clearing the flag limits reuse to one time, so a third call measures again even when nothing
  // changed.
  if ( mHintReusable && source == mHintSource )
  {
    // The second question of the same layout pass (minimumSizeHint).
    mHintReusable = false;
    return mHint;
  }
  mHint = QCommandLinkButton::sizeHint();
  mHintSource = std::move( source );
  mHintReusable = true;
  return mHint;
}

bool AddressResultButton::event( QEvent *event )
{
  // Screen, style and font changes come as events; the hint is measured anew after any.
  mHintReusable = false;
  return QCommandLinkButton::event( event );
}
