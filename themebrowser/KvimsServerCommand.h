#ifndef KVIMSSERVERCOMMAND_H
#define KVIMSSERVERCOMMAND_H

#include <QString>

class Config;
class Kvims;

/**
 * Adding a KVIMS server: the administrator's command behind "KVIMS einbinden".
 */
class KvimsServerCommand
{
  public:
    /**
     * Appends \a server to the configuration's servers and writes it to the
     * configuration file. A server text that is no server address
     * ("host" or "host:port") is refused with a message; then nothing changes.
     * A write that fails is reported by the writer and leaves the file as it
     * was; the server stays in the configuration of this dock.
     * \returns true when the server was taken into the configuration
     */
    static bool addServer( Config &config, const Kvims &server );

    //! The message for a server text that is no server address.
    static QString invalidServerMessage( const QString &server );
};

#endif // KVIMSSERVERCOMMAND_H
