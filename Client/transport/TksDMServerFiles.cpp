#include "Client/session/TksDM.h"

#include "Client/transport/TCustomRemoteServer.h"
#include "Client/transport/TNetClient.h"
#include "Client/transport/wire/kDataBlockInterpreter.h"
#include "Platform/rtl/Exception.h"
#include "Platform/xml/XMLDocument.h"

#include <QCoreApplication>
#include <QScopeGuard>

Variant TksDM::GetFileFromServer(const QString &FileName, const QString &Redirekt_CatalogName)
{
    if (CallNewSrv) {
        // Through the managed library, which repeats the fetch once after a re-login on an expired session.
        TXMLDocument doc;
        IXMLRequest none = GetNullRequest(doc);
        QString signature;
        return ExecHttpServerRequest(none, FileName, false, signature);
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
