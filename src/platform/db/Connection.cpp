/*
 * Implements a connection's open/close sequence and the list of client datasets that hear about
 * it. RegisterClient and UnRegisterClient keep a list with no duplicates. SetConnectedValue runs
 * the before/after events around DoConnect or DoDisconnect and reports the change to each client
 * through SendConnectEvent.
 */
#include "platform/db/Connection.h"

#include <algorithm>

TCustomConnection::TCustomConnection(QObject* owner) : QObject(owner) {}

TCustomConnection::~TCustomConnection() = default;

void TCustomConnection::RegisterClient(TDataSet* client) {
    // Null and already-listed clients are ignored, so one destroyed-signal connection is made per
    // client.
    if (client == nullptr || std::find(FClients.begin(), FClients.end(), client) != FClients.end())
        return;
    FClients.push_back(client);
    // A client freed without unregistering must not stay listed.
    QObject::connect(client, &QObject::destroyed, this,
                     [this, client] { UnRegisterClient(client); });
}

void TCustomConnection::UnRegisterClient(TDataSet* client) {
    std::erase(FClients, client);
}

void TCustomConnection::SetConnectedValue(bool value) {
    if (value == GetConnected())
        return;
    if (value) {
        if (BeforeConnect)
            BeforeConnect(this);
        DoConnect();
        SendConnectEvent(true);
        if (AfterConnect)
            AfterConnect(this);
    } else {
        if (BeforeDisconnect)
            BeforeDisconnect(this);
        // Clients are closed and told before DoDisconnect, while the connection can still serve
        // them.
        SendConnectEvent(false);
        DoDisconnect();
        if (AfterDisconnect)
            AfterDisconnect(this);
    }
}

void TCustomConnection::SendConnectEvent(bool connecting) {
    // Iterates a copy because a client's Close or DataEvent may unregister clients; those removed
    // earlier in the loop are skipped.
    const std::vector<TDataSet*> clients = FClients;
    for (TDataSet* client : clients) {
        if (std::find(FClients.begin(), FClients.end(), client) == FClients.end())
            continue;
        if (!connecting)
            client->Close();
        client->DataEvent(deConnectChange, connecting ? 1 : 0);
    }
}
