/*
 * Asks for a database user name and password in a form dialog; OK accepts and Cancel rejects,
 * after which the caller reads both fields through userName() and password().
 */
#include "CredentialDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

CredentialDialog::CredentialDialog( QWidget *parent )
  : QDialog( parent )
{
  mLayout = new QFormLayout( this );
  mLayout->setObjectName( QStringLiteral( "formLayout" ) );
  mLayout->setSpacing( 6 );
  mLayout->setContentsMargins( 11, 11, 11, 11 );

  mLayout->addRow( new QLabel( QStringLiteral( "Bitte geben Sie die Verbindungsdaten zur Datenbank ein:" ), this ) );

  mUserEdit = new QLineEdit( this );
  mLayout->addRow( new QLabel( QStringLiteral( "Benutzername:" ), this ), mUserEdit );

  mPasswordEdit = new QLineEdit( this );
  // Masks the typed characters on screen; password() still returns the plain text.
  mPasswordEdit->setEchoMode( QLineEdit::Password );
  mLayout->addRow( new QLabel( QStringLiteral( "Passwort:" ), this ), mPasswordEdit );

  mButtonBox = new QDialogButtonBox( QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this );
  mLayout->addRow( mButtonBox );
  // Ties the buttons to accept() and reject(), so exec() returns Accepted or Rejected.
  connect( mButtonBox, &QDialogButtonBox::accepted, this, &QDialog::accept );
  connect( mButtonBox, &QDialogButtonBox::rejected, this, &QDialog::reject );
}

QString CredentialDialog::userName() const
{
  // Returned as typed, which may be empty.
  return mUserEdit->text();
}

QString CredentialDialog::password() const
{
  return mPasswordEdit->text();
}
