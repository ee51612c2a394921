#ifndef USERMESSAGE_H
#define USERMESSAGE_H

#include <QMessageBox>
#include <QString>

class QWidget;

/**
 * The one way both plugins show message boxes.
 *
 * Tests install a Handler that records the boxes and answers questions,
 * so that no test ever waits on a modal box.
 */
class UserMessage
{
  public:
    enum Kind
    {
      Critical,
      Information,
      Warning,
      Question,
    };

    //! Shows the boxes; tests replace it.
    class Handler
    {
      public:
        virtual ~Handler() = default;

        /**
         * Shows one box and returns the button chosen.
         * For the three kinds without a question the result is ignored.
         */
        virtual QMessageBox::StandardButton show( Kind kind, QWidget *parent, const QString &title, const QString &text,
                                                  QMessageBox::StandardButtons buttons,
                                                  QMessageBox::StandardButton defaultButton ) = 0;
    };

    static void critical( QWidget *parent, const QString &title, const QString &text );
    static void information( QWidget *parent, const QString &title, const QString &text );
    static void warning( QWidget *parent, const QString &title, const QString &text );

    /**
     * A Yes/No question; returns QMessageBox::Yes or QMessageBox::No.
     * \a defaultButton is the button that Enter chooses.
     */
    static QMessageBox::StandardButton question( QWidget *parent, const QString &title, const QString &text,
                                                 QMessageBox::StandardButton defaultButton = QMessageBox::No );

    /**
     * Replaces the real boxes with \a handler (not owned); nullptr restores
     * them. Returns the handler that was installed before.
     */
    static Handler *setHandler( Handler *handler );

  private:
    static QMessageBox::StandardButton show( Kind kind, QWidget *parent, const QString &title, const QString &text,
                                             QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton defaultButton );
};

#endif // USERMESSAGE_H
