#ifndef GROUPRIGHTS_H
#define GROUPRIGHTS_H

#include <QMap>
#include <QString>

//! One permission group of a department: its name and the four rights.
class GroupRights
{
  public:
    //! A group with the rights "read", "write", "rename" and "delete", all false.
    explicit GroupRights( const QString &name = QString() )
      : name( name )
    {
      rights.insert( QStringLiteral( "read" ), false );
      rights.insert( QStringLiteral( "write" ), false );
      rights.insert( QStringLiteral( "rename" ), false );
      rights.insert( QStringLiteral( "delete" ), false );
    }

    //! The group's name as the configuration writes it; compared case-sensitively.
    QString name;

    //! "read", "write", "rename", "delete"; a missing key counts as false.
    QMap<QString, bool> rights;
};

#endif // GROUPRIGHTS_H
