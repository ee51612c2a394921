#ifndef KVIMSDEPARTMENTSCLIENT_H
#define KVIMSDEPARTMENTSCLIENT_H

#include <QHash>
#include <QIcon>
#include <QString>
#include <QUrl>

class Kvims;
class QNetworkAccessManager;
class QNetworkReply;
class QTreeWidgetItem;

/**
 * The departments request to a KVIMS server and the handling of its reply.
 *
 * The request is an HTTP GET of
 * "http://<server>/cgi-bin/morvaneumn.exe?request=getfachbereiche&user=<user>&pwd=<password>";
 * user and password are percent-encoded. Its URL carries the password and is
 * never written to the log, nor is a reply's error text (it repeats the URL).
 */
class KvimsDepartmentsClient
{
  public:
    //! True when \a server is a host name or address with an optional port ("host" or "host:port").
    static bool isServerAddress( const QString &server );

    //! The departments request of \a server; an empty URL when its name is no server address.
    static QUrl departmentsUrl( const Kvims &server );

    /**
     * Sends the departments request of \a server on \a manager.
     * \returns the reply, or null when the server's name is no server address
     */
    static QNetworkReply *requestDepartments( QNetworkAccessManager &manager, const Kvims &server );

    /**
     * Reads the finished \a reply into \a serverItem and releases the reply.
     * A network error leaves the item as it is; an XML error is reported once
     * and keeps what was read before it. With a null \a serverItem (a reply
     * that belongs to no server item) nothing is read.
     */
    static void readReply( QNetworkReply *reply, QTreeWidgetItem *serverItem, const QHash<int, QIcon> &icons );

    //! The message for a reply that is not well-formed.
    static QString parseErrorMessage();
};

#endif // KVIMSDEPARTMENTSCLIENT_H
