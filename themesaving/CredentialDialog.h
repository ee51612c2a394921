#ifndef CREDENTIALDIALOG_H
#define CREDENTIALDIALOG_H

#include <QDialog>

class QDialogButtonBox;
class QFormLayout;
class QLineEdit;

/**
 * Asks for the user name and password of a database connection whose source
 * text lacks them: two inputs, the password hidden, Ok and Cancel.
 */
class CredentialDialog : public QDialog
{
    Q_OBJECT

  public:
    explicit CredentialDialog( QWidget *parent = nullptr );

    QString userName() const;
    QString password() const;

    QFormLayout *formLayout() const { return mLayout; }
    QLineEdit *userEdit() const { return mUserEdit; }
    QLineEdit *passwordEdit() const { return mPasswordEdit; }
    QDialogButtonBox *buttonBox() const { return mButtonBox; }

  private:
    QFormLayout *mLayout = nullptr;
    QLineEdit *mUserEdit = nullptr;
    QLineEdit *mPasswordEdit = nullptr;
    QDialogButtonBox *mButtonBox = nullptr;
};

#endif // CREDENTIALDIALOG_H
