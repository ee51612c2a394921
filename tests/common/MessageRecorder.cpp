/*
 * Takes over as the UserMessage handler while it lives, records each box shown and answers
 * questions from a queue of scripted buttons.
 */
#include "MessageRecorder.h"

MessageRecorder::MessageRecorder()
{
  // The previous handler is kept for the destructor, so nested recorders must die in reverse
  // order.
  mPrevious = UserMessage::setHandler( this );
}

MessageRecorder::~MessageRecorder()
{
  UserMessage::setHandler( mPrevious );
}

void MessageRecorder::enqueueAnswer( QMessageBox::StandardButton answer )
{
  mAnswers.enqueue( answer );
}

QStringList MessageRecorder::texts() const
{
  QStringList result;
  for ( const Message &message : mMessages )
    result << message.text;
  return result;
}

QMessageBox::StandardButton MessageRecorder::show( UserMessage::Kind kind, QWidget *parent, const QString &title,
                                                   const QString &text, QMessageBox::StandardButtons buttons,
                                                   QMessageBox::StandardButton defaultButton )
{
  Q_UNUSED( parent )
  Q_UNUSED( buttons )
  mMessages.append( Message { kind, title, text, defaultButton } );
  // Only questions take from the queue; other kinds, and questions once it is empty, get the
  // default button.
  if ( kind == UserMessage::Question && !mAnswers.isEmpty() )
    return mAnswers.dequeue();
  return defaultButton;
}
