#pragma once

#include "Client/transport/TCustomRemoteServer.h"
#include "Client/transport/wire/kDataBlockInterpreter.h"

#include <QString>

#include <memory>

class TkDataBlock;

// Carries data blocks to the gateway and back.
class ITransport
{
public:
    virtual ~ITransport() = default;
    // Callback mode only; none here.
    virtual void *GetWaitEvent() { return nullptr; }
    virtual bool GetConnected() const = 0;
    virtual void SetConnected(bool value) = 0;
    // Gives the context that Receive takes.
    virtual quintptr Send(TkDataBlock &data) = 0;
    // The reply block; none for an empty reply.
    virtual std::unique_ptr<TkDataBlock> Receive(bool waitForInput, quintptr context) = 0;
};

// A remote-server connection that talks in data blocks: it creates the server object on connect and frees
// every live proxy on disconnect.
class TkStreamedConnection : public TCustomRemoteServer, public ISendDataBlock
{
public:
    explicit TkStreamedConnection(const QString &name);
    ~TkStreamedConnection() override;
    TkStreamedConnection(const TkStreamedConnection &) = delete;
    TkStreamedConnection &operator=(const TkStreamedConnection &) = delete;

    bool Connected() const override { return connected; }
    void SetConnected(bool value);
    void Open() override { SetConnected(true); }
    void Close() override { SetConnected(false); }
    // The application-server object while connected.
    Variant AppServer() const override { return appServer; }
    TkDataBlockInterpreter &Interpreter() { return *interpreter; }
    bool SupportCallbacks() const { return supportCallbacks; }

    std::unique_ptr<TkDataBlock> Send(TkDataBlock &data, bool waitForResult) override;

protected:
    virtual ITransport &GetTransport() = 0;
    virtual void DoConnect();
    virtual void DoDisconnect();
    void CreateInterpreter(const QString &checkRegValue);

    std::unique_ptr<TkDataBlockInterpreter> interpreter;
    bool supportCallbacks = false;

private:
    Variant appServer;
    bool connected = false;
};
