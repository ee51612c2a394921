#ifndef KVIMSCONNECTGUI_H
#define KVIMSCONNECTGUI_H

#include "Kvims.h"
#include "ui_KVIMSConnectGUI.h"

#include <QDialog>

/**
 * "KVIMS einbinden": alias, server, user and password of a KVIMS server to
 * add. The dock connects "Einbinden" to its add-server slot, which closes
 * the dialog only when it took the server, so that a refused one can be
 * corrected. The check boxes are shown but not read.
 *
 * Deleted when it is closed, and when the plugin is unloaded.
 */
class KVIMSConnectGUI : public QDialog, public Ui_Dialog
{
    Q_OBJECT

  public:
    explicit KVIMSConnectGUI( QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags() );
    ~KVIMSConnectGUI() override;

    //! The server as typed, not trimmed.
    Kvims server() const;
};

#endif // KVIMSCONNECTGUI_H
