#include "Client/session/TksDM.h"

#include "Client/transport/TCustomRemoteServer.h"
#include "Client/transport/TNetClient.h"
#include "Client/transport/wire/kDataBlockInterpreter.h"
#include "Platform/rtl/Exception.h"

#include <QCoreApplication>
#include <QScopeGuard>

Variant TksDM::GetFileFromServer(const QString &FileName, const QString &Redirekt_CatalogName)
{
    if (CallNewSrv) {
        if (!NetClient)
            NetClient = std::make_unique<TNetClient>(nullptr, QCoreApplication::applicationDirPath());
        QString signature;
        return NetClient->dvSrvGetFile(Redirekt_CatalogName.isEmpty() ? FileName
                                                                     : Redirekt_CatalogName + QLatin1Char('/') + FileName,
                                       signature);
    }
    if (!ActiveConnection)
        throw Exception(QStringLiteral("No connection to the application server has been chosen."));
    TCustomRemoteServer *connection = ActiveConnection;
    auto close = qScopeGuard([connection] { connection->Close(); });
    connection->Open();
    Variant data;
    std::vector<Variant> args{Variant::Ref(data), Variant(FileName)};
    if (!Redirekt_CatalogName.isEmpty())
        args.push_back(Variant(Redirekt_CatalogName));
    const Variant server = connection->AppServer();
    DispatchCall(*server.ToDispatch(), QStringLiteral("GetFile"), args);
    return data;
}
