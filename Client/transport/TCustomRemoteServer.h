#pragma once

#include <QString>

class Variant;

// A connection to the application server as the request pipeline uses it: opened for one exchange, the
// server object called late-bound while it is open, closed again. The web connection and the DCOM / server
// library connection are the two kinds.
class TCustomRemoteServer
{
public:
    explicit TCustomRemoteServer(const QString &name) : Name(name) {}
    virtual ~TCustomRemoteServer();
    TCustomRemoteServer(const TCustomRemoteServer &) = delete;
    TCustomRemoteServer &operator=(const TCustomRemoteServer &) = delete;

    QString Name;
    // The server class: its class id when set, else its ProgID.
    QString ServerGUID;
    QString ServerName;

    virtual bool Connected() const = 0;
    // Creates the server object; raises when it cannot.
    virtual void Open() = 0;
    // Frees the server object; never raises.
    virtual void Close() = 0;
    // The server object (a dispatch variant) while connected; empty otherwise.
    virtual Variant AppServer() const = 0;

    // The class the server object is created from.
    QString ServerClass() const { return !ServerGUID.isEmpty() ? ServerGUID : ServerName; }
};
