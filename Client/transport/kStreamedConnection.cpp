#include "Client/transport/kStreamedConnection.h"

#include "Client/transport/wire/kDataBlock.h"

TkStreamedConnection::TkStreamedConnection(const QString &name) : TCustomRemoteServer(name) {}

TkStreamedConnection::~TkStreamedConnection() = default;

void TkStreamedConnection::CreateInterpreter(const QString &checkRegValue)
{
    interpreter = std::make_unique<TkDataBlockInterpreter>(this, checkRegValue);
}

void TkStreamedConnection::SetConnected(bool value)
{
    if (value == connected)
        return;
    if (value) {
        DoConnect();
        connected = true;
    } else {
        connected = false;
        DoDisconnect();
    }
}

void TkStreamedConnection::DoConnect()
{
    const QString name = ServerClass();
    if (name.isEmpty())
        throw Exception(QStringLiteral("Cannot connect, %1 must contain a valid ServerName or ServerGUID").arg(Name));
    ITransport &transport = GetTransport();
    try {
        transport.SetConnected(true);
        appServer = interpreter->CallCreateObject(name);
    } catch (...) {
        appServer = Variant();
        transport.SetConnected(false);
        throw;
    }
}

void TkStreamedConnection::DoDisconnect()
{
    // Free from the last proxy to the first. The gateway drops what it still holds when the peer goes, so
    // a failure here must not hide the failure that made the caller close.
    ITransport &transport = GetTransport();
    auto &list = interpreter->DispatchList();
    while (!list.empty()) {
        TkDataDispatch *proxy = list.back();
        const int index = proxy->DispatchIndex();
        proxy->Detach();
        interpreter->RemoveDispatch(proxy);
        if (transport.GetConnected()) {
            try {
                interpreter->CallFreeRemoteObject(index);
            } catch (const std::exception &) {
                // Safe to drop: the gateway frees what a departing peer left (see above).
            }
        }
    }
    appServer = Variant();
    transport.SetConnected(false);
}

std::unique_ptr<TkDataBlock> TkStreamedConnection::Send(TkDataBlock &data, bool waitForResult)
{
    ITransport &transport = GetTransport();
    const quintptr context = transport.Send(data);
    std::unique_ptr<TkDataBlock> reply = transport.Receive(true, context);
    if (reply && reply->Action() == asError) {
        bool byRef = false;
        throw Exception(interpreter->ReadVariant(*reply, byRef).ToString());
    }
    return reply;
}
