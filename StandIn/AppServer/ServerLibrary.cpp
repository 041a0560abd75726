#include "Client/transport/wire/kServerLibrary.h"
#include "Platform/rtl/Variant.h"
#include "StandIn/AppServer/AppServer.h"

#include <QString>

#include <memory>
#include <mutex>

// The server as a library for the "DLL" connection. Its database is the file named by
// DV_APPSERVER_DB, else "appserver.db" in the working folder.

namespace {

class TFactory : public IServerClassFactory
{
public:
    std::shared_ptr<IDispatch> CreateInstance() override
    {
        std::call_once(once, [this] {
            const QString file = qEnvironmentVariableIsSet("DV_APPSERVER_DB")
                                         ? qEnvironmentVariable("DV_APPSERVER_DB")
                                         : QStringLiteral("appserver.db");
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
    if (id.compare(QLatin1String(TAppServer::ProgID), Qt::CaseInsensitive) != 0 &&
        id.compare(QLatin1String(TAppServer::DemoClassId), Qt::CaseInsensitive) != 0)
        return kServerLibraryClassNotAvailable;
    *out = &factory;
    return kServerLibraryOk;
}
