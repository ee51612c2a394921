#ifndef MESSAGERECORDER_H
#define MESSAGERECORDER_H

#include "UserMessage.h"

#include <QList>
#include <QQueue>
#include <QString>

/**
 * Replaces the message boxes while it lives: records every box and answers
 * questions from a script (default: the box's default button).
 */
class MessageRecorder : public UserMessage::Handler
{
  public:
    struct Message
    {
      UserMessage::Kind kind;
      QString title;
      QString text;
      QMessageBox::StandardButton defaultButton;
    };

    MessageRecorder();
    ~MessageRecorder() override;

    MessageRecorder( const MessageRecorder & ) = delete;
    MessageRecorder &operator=( const MessageRecorder & ) = delete;

    //! The next question is answered with \a answer.
    void enqueueAnswer( QMessageBox::StandardButton answer );

    QList<Message> messages() const { return mMessages; }
    int count() const { return mMessages.size(); }
    Message last() const { return mMessages.isEmpty() ? Message {} : mMessages.last(); }
    QStringList texts() const;
    void clear() { mMessages.clear(); }

    QMessageBox::StandardButton show( UserMessage::Kind kind, QWidget *parent, const QString &title, const QString &text,
                                      QMessageBox::StandardButtons buttons,
                                      QMessageBox::StandardButton defaultButton ) override;

  private:
    UserMessage::Handler *mPrevious = nullptr;
    QList<Message> mMessages;
    QQueue<QMessageBox::StandardButton> mAnswers;
};

#endif // MESSAGERECORDER_H
