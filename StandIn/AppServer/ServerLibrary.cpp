#include "Client/transport/wire/kServerLibrary.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/Variant.h"
#include "StandIn/AppServer/AppServer.h"

#include <QDir>
#include <QStandardPaths>
#include <QString>

#include <memory>
#include <mutex>

// The server as a library for the "DLL" connection. Its database is the file named by
// DV_APPSERVER_DB, else "appserver.db" in the user's data folder, so that it does not depend on the folder
// the program was started from.

namespace {

class TFactory : public IServerClassFactory
{
public:
    std::shared_ptr<IDispatch> CreateInstance() override
    {
        std::call_once(once, [this] {
            QString file = qEnvironmentVariable("DV_APPSERVER_DB");
            if (file.isEmpty()) {
                const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                                       QStringLiteral("/dalvenor-appserver");
                if (!QDir().mkpath(folder))
                    throw Exception(QStringLiteral("Cannot create the server's data folder \"%1\"").arg(folder));
                file = folder + QStringLiteral("/appserver.db");
            }
            server = std::make_unique<TAppServer>(file);
        });
        return server->CreateObject(QString::fromLatin1(TAppServer::ProgID));
    }

private:
    std::once_flag once;
    std::unique_ptr<TAppServer> server;
};

TFactory factory;

} // namespace

extern "C" __attribute__((visibility("default"))) int DllGetClassObject(const char16_t *classId,
                                                                         IServerClassFactory **out)
{
    if (!out)
        return kServerLibraryClassNotAvailable;
    *out = nullptr;
    const QString id = classId ? QString::fromUtf16(classId) : QString();
    if (!TAppServer::IsServerClassId(id))
        return kServerLibraryClassNotAvailable;
    *out = &factory;
    return kServerLibraryOk;
}
