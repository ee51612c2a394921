/*
 * Routes every credential request to an installed handler or, without one, to a modal
 * CredentialDialog whose texts are copied only when the user accepts.
 */
#include "CredentialPrompt.h"

#include "CredentialDialog.h"

namespace
{
  CredentialPrompt::Handler *sHandler = nullptr;
}

CredentialPrompt::Answer CredentialPrompt::ask()
{
  if ( sHandler )
    return sHandler->ask();

  CredentialDialog dialog;
  Answer answer;
  answer.accepted = dialog.exec() == QDialog::Accepted;
  if ( answer.accepted )
  {
    answer.userName = dialog.userName();
    answer.password = dialog.password();
  }
  return answer;
}

// Returning the previous handler lets a caller restore it afterwards.
CredentialPrompt::Handler *CredentialPrompt::setHandler( Handler *handler )
{
  Handler *previous = sHandler;
  sHandler = handler;
  return previous;
}
