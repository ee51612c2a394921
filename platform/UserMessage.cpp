/*
 * Routes each message box through one private show(), so that tests can answer boxes without any
 * window opening. The public helpers only fix the icon kind and the buttons: Ok for the three
 * notices, Yes and No for a question. show() passes the call to the installed Handler when there
 * is one, and otherwise runs a modal QMessageBox. The handler pointer is the only state; it is
 * shared by the whole process and is changed only through setHandler.
 */
#include "UserMessage.h"

namespace
{
  // Not owned here; nullptr means real message boxes are shown.
  UserMessage::Handler *sHandler = nullptr;

  QMessageBox::Icon iconOf( UserMessage::Kind kind )
  {
    switch ( kind )
    {
      case UserMessage::Critical:
        return QMessageBox::Critical;
      case UserMessage::Information:
        return QMessageBox::Information;
      case UserMessage::Warning:
        return QMessageBox::Warning;
      case UserMessage::Question:
        return QMessageBox::Question;
    }
    // Reached only for a value outside the enum, because each listed kind returns above.
    return QMessageBox::NoIcon;
  }
}

void UserMessage::critical( QWidget *parent, const QString &title, const QString &text )
{
  show( Critical, parent, title, text, QMessageBox::Ok, QMessageBox::Ok );
}

void UserMessage::information( QWidget *parent, const QString &title, const QString &text )
{
  show( Information, parent, title, text, QMessageBox::Ok, QMessageBox::Ok );
}

void UserMessage::warning( QWidget *parent, const QString &title, const QString &text )
{
  show( Warning, parent, title, text, QMessageBox::Ok, QMessageBox::Ok );
}

QMessageBox::StandardButton UserMessage::question( QWidget *parent, const QString &title, const QString &text,
                                                   QMessageBox::StandardButton defaultButton )
{
  // Only a question offers two buttons, and the caller's default decides what Enter picks.
  return show( Question, parent, title, text, QMessageBox::Yes | QMessageBox::No, defaultButton );
}

UserMessage::Handler *UserMessage::setHandler( Handler *handler )
{
  Handler *previous = sHandler;
  sHandler = handler;
  // Returning the old pointer lets a test put back whatever was installed before it, so handlers
  // can nest.
  return previous;
}

QMessageBox::StandardButton UserMessage::show( Kind kind, QWidget *parent, const QString &title, const QString &text,
                                               QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton defaultButton )
{
  // A handler replaces the box entirely: nothing modal is created, and its return value is handed
  // back as the answer.
  if ( sHandler )
    return sHandler->show( kind, parent, title, text, buttons, defaultButton );

  // Reached only while no handler is installed; the Kind is mapped to the matching QMessageBox
  // icon.
  QMessageBox box( iconOf( kind ), title, text, buttons, parent );
  box.setDefaultButton( defaultButton );
  // exec() blocks until the box closes; for standard buttons its int result is the clicked
  // button's value, hence the cast.
  return static_cast<QMessageBox::StandardButton>( box.exec() );
}
