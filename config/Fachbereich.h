#ifndef FACHBEREICH_H
#define FACHBEREICH_H

#include "GroupRights.h"

#include <QList>
#include <QMetaType>
#include <QString>

//! A department (Fachbereich) with its permission groups and the current user's rights.
class Fachbereich
{
  public:
    //! The department's name; departments are found by it, case-sensitively.
    QString name;

    //! Where new themes of the department are written; "/" separators, lower case.
    QString stdDir;

    //! Written back as the attribute "export"; read from the file so that it survives.
    bool exportFlag = false;

    //! The permission groups in file order.
    QList<GroupRights> permissions;

    //! The current user's effective rights, computed from the groups.
    bool canRead = false;
    bool canWrite = false;
    bool canRename = false;
    bool canDelete = false;

    /**
     * True when the department was read from the configuration file.
     * Departments that only theme files name are shown in the dock but never
     * written to the configuration.
     */
    bool fromConfiguration = false;
};

Q_DECLARE_METATYPE( Fachbereich )

#endif // FACHBEREICH_H
