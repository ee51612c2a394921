#ifndef CREDENTIALPROMPT_H
#define CREDENTIALPROMPT_H

#include <QString>

/**
 * The one way the saver asks for database credentials: the modal
 * CredentialDialog. Tests install a Handler that answers instead.
 */
class CredentialPrompt
{
  public:
    struct Answer
    {
      //! False when the dialog was cancelled; the texts are then empty.
      bool accepted = false;
      QString userName;
      QString password;
    };

    class Handler
    {
      public:
        virtual ~Handler() = default;
        virtual Answer ask() = 0;
    };

    //! Shows the credential dialog (or asks the installed handler).
    static Answer ask();

    /**
     * Replaces the dialog with \a handler (not owned); nullptr restores it.
     * Returns the handler installed before.
     */
    static Handler *setHandler( Handler *handler );
};

#endif // CREDENTIALPROMPT_H
