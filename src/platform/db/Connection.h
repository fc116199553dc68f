#pragma once

// The connection base: a connection opens and closes through DoConnect / DoDisconnect,
// fires its events, and tells its client datasets when it connects or disconnects (a
// disconnect closes them). Single-threaded, like the datasets.

#include "platform/db/DataSet.h"

#include <QObject>

#include <functional>
#include <vector>

class TCustomConnection;

using TConnectionNotifyEvent = std::function<void(TCustomConnection*)>;

class TCustomConnection : public QObject {
public:
    explicit TCustomConnection(QObject* owner = nullptr);
    // Descendants disconnect in their own destructor (their overrides are gone here).
    ~TCustomConnection() override;

    bool Connected() { return GetConnected(); }
    void SetConnected(bool value) { SetConnectedValue(value); }
    void Open() { SetConnected(true); }
    void Close() { SetConnected(false); }

    // Client datasets: registered by the datasets that work through this connection.
    void RegisterClient(TDataSet* client);
    void UnRegisterClient(TDataSet* client);
    int DataSetCount() const { return int(FClients.size()); }
    TDataSet* DataSets(int index) const { return FClients.at(size_t(index)); }

    TConnectionNotifyEvent BeforeConnect, AfterConnect, BeforeDisconnect, AfterDisconnect;

protected:
    virtual bool GetConnected() = 0;
    virtual void SetConnectedValue(bool value);
    virtual void DoConnect() {}
    virtual void DoDisconnect() {}
    // Tells every client that the connection opened or closed; the base closes the
    // clients' datasets on a disconnect.
    virtual void SendConnectEvent(bool connecting);

private:
    std::vector<TDataSet*> FClients;
};
