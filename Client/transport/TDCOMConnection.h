#pragma once

#include "Client/transport/TCustomRemoteServer.h"

#include <QString>

#include <memory>

class IDispatch;

// The DCOM connection component with its local-library mode. With DllPath set ("DLL" connection type) the
// server library is loaded into this process once, and every open creates a new server object from its
// class factory and initialises it with the SQL names. DCOM itself does not exist here: opening without a
// DllPath raises a clear error.
class TDCOMConnection : public TCustomRemoteServer
{
public:
    static constexpr const char *DefaultServerName = "SorvelMTSServer.SorvelMTS";

    explicit TDCOMConnection(const QString &name = QStringLiteral("DCOMConnection"));
    ~TDCOMConnection() override;

    // The DCOM server computer; kept for the profile, never contacted.
    QString ComputerName;
    // The server library: a file name in the program folder, or a path inside it.
    QString DllPath;
    QString SQLServerName;
    QString SQLDatabaseName;
    // The folder libraries may come from; empty means the program's folder. Tests point it at the folder
    // that stands in for the program's.
    QString ProgramFolder;

    bool Connected() const override { return serverObject != nullptr; }
    void Open() override;
    void Close() override;
    Variant AppServer() const override;

    // The library file DllPath names, checked to lie in the program folder; raises the "Loading ... failed!"
    // text when it does not.
    QString ResolveLibraryPath() const;
    // Whether a library has been loaded (it stays loaded for the life of the process: server objects and
    // factories live in it).
    bool LibraryLoaded() const { return libraryHandle != nullptr; }

private:
    [[noreturn]] void Fail(const QString &path, const QString &reason) const;

    void *libraryHandle = nullptr;
    QString loadedPath;
    std::shared_ptr<IDispatch> serverObject;
};
