#include "Client/session/TksDM.h"

#include "Client/transport/TCustomRemoteServer.h"
#include "Client/transport/TNetClient.h"
#include "Client/transport/wire/kDataBlockInterpreter.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/xml/XMLDocument.h"

#include <QCoreApplication>
#include <QDateTime>

namespace {

// The newer server hands out a file's content alone; the callers write a file package (content, creation,
// access and write times as 100-ns steps since 1601 in two halves each, attributes): the file gets the
// time it arrived.
Variant ContentAsFilePackage(const Variant &content)
{
    constexpr qint64 epochOffset = 116444736000000000LL;
    const quint64 now = quint64(QDateTime::currentMSecsSinceEpoch() * 10000 + epochOffset);
    std::vector<Variant> items{content};
    for (int i = 0; i < 3; ++i) {
        items.push_back(Variant(qint32(quint32(now >> 32))));
        items.push_back(Variant(qint32(quint32(now))));
    }
    items.push_back(Variant(qint32(0x20))); // archive
    return VarArrayOf(items);
}

} // namespace

Variant TksDM::GetFileFromServer(const QString &FileName, const QString &Redirekt_CatalogName)
{
    if (CallNewSrv) {
        // Through the managed library, which repeats the fetch once after a re-login on an expired session.
        TXMLDocument doc;
        IXMLRequest none = GetNullRequest(doc);
        QString signature;
        const Variant reply = ExecHttpServerRequest(none, FileName, false, signature);
        return reply.Deref().Type() == (varArray | varByte) ? ContentAsFilePackage(reply.Deref()) : reply;
    }
    if (!ActiveConnection)
        throw Exception(QStringLiteral("No connection to the application server has been chosen."));
    TCustomRemoteServer *connection = ActiveConnection;
    auto close = ScopeGuard([connection] { connection->Close(); });
    connection->Open();
    Variant data;
    std::vector<Variant> args{Variant::Ref(data), Variant(FileName)};
    if (!Redirekt_CatalogName.isEmpty())
        args.push_back(Variant(Redirekt_CatalogName));
    const Variant server = connection->AppServer();
    DispatchCall(*server.ToDispatch(), QStringLiteral("GetFile"), args);
    return data;
}
