#ifndef KVIMS_H
#define KVIMS_H

#include <QMetaType>
#include <QString>

//! A KVIMS map server.
class Kvims
{
  public:
    //! The display name, the text of the server's tree item.
    QString alias;
    //! The host name from which the service requests are built.
    QString name;
    QString user;
    //! The password as the configuration holds it; never logged.
    QString pwd;
};

Q_DECLARE_METATYPE( Kvims )

#endif // KVIMS_H
