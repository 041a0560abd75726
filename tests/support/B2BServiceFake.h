#pragma once

// The central bank's B2B service behind the bridge, scripted per subject area: each fetch takes the next
// round (a received file or none, its id, how many still wait, or the library's error text); every
// confirmation is recorded. Installed as the short-lived bridge of the program while it lives.

#include "Client/session/kNetClientCalls.h"
#include "Client/transport/TNetClient.h"

#include "Quellith/include/QuellithVariant.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <deque>
#include <map>
#include <set>

// One answer of the service.
struct TB2BRound
{
    TB2BRound() = default;
    TB2BRound(QByteArray file, QString id, int waiting, QString error = QString())
        : File(std::move(file)), Id(std::move(id)), Waiting(waiting), Error(std::move(error))
    {
    }
    QByteArray File; // empty: no file
    QString Id;
    int Waiting = 0;
    QString Error; // the library's error text; empty: OK
};

class TB2BService final : public INetClient
{
public:
    QlStatus QueryInterface(const QlGuid &iid, void **object) noexcept override
    {
        *object = nullptr;
        if (!QlSameGuid(iid, IID_IQlUnknown) && !QlSameGuid(iid, IID_IQlDispatch) && !QlSameGuid(iid, IID_INetClient))
            return QL_E_NOINTERFACE;
        AddRef();
        *object = static_cast<INetClient *>(this);
        return QL_S_OK;
    }
    uint32_t AddRef() noexcept override { return ++refs; }
    uint32_t Release() noexcept override
    {
        const uint32_t left = --refs;
        if (!left)
            delete this;
        return left;
    }
    QlStatus GetTypeInfoCount(uint32_t *count) noexcept override
    {
        *count = 0;
        return QL_S_OK;
    }
    QlStatus GetTypeInfo(uint32_t, void **) noexcept override { return QL_E_NOTIMPL; }
    QlStatus GetIDsOfNames(QlText, int32_t *) noexcept override { return QL_DISP_E_UNKNOWNNAME; }
    QlStatus Invoke(int32_t dispId, uint16_t, const QlArg *args, int32_t argCount, IQlValueSink *result,
                    IQlValueSink *errorText) noexcept override
    {
        TQlValueStore store;
        QString error;
        if (dispId == 17 && argCount == 11) {
            ++gets;
            const QString area = QlVariantOf(args[1].Value).ToString();
            areas << area;
            std::deque<TB2BRound> &queue = rounds[area];
            const TB2BRound round = queue.empty() ? TB2BRound(QByteArray(), QString(), 0, QStringLiteral("Rendal-90853: prazno"))
                                                  : queue.front();
            if (!queue.empty())
                queue.pop_front();
            QString file;
            if (!round.File.isEmpty()) {
                file = folder + QStringLiteral("/paket-%1.xml").arg(gets);
                QFile f(file);
                f.open(QIODevice::WriteOnly);
                f.write(round.File);
            }
            args[8].ByRef->Put(QlTextValue(file, store));
            args[9].ByRef->Put(QlTextValue(round.Id, store));
            args[10].ByRef->Put(QlIntValue(round.Waiting));
            locations << QlVariantOf(args[0].Value).ToString();
            error = round.Error;
        } else if (dispId == 18) {
            confirmed << QlVariantOf(args[1].Value).ToString();
            error = confirmFailures.count(int(confirmed.size())) ? QStringLiteral("Potrditev zavrnjena") : QString();
        } else {
            return QL_E_NOTIMPL;
        }
        if (result)
            result->Put(QlTextValue(error, store));
        Q_UNUSED(errorText)
        return QL_S_OK;
    }

    QString folder;
    std::map<QString, std::deque<TB2BRound>> rounds; // by subject area
    std::set<int> confirmFailures; // the confirmations (from 1) that fail
    int gets = 0;
    QStringList confirmed, locations, areas;

private:
    uint32_t refs = 1;
};

// The fake as the program's short-lived bridge, for the scope of the object; received files go to folder.
class TB2BServiceInstall
{
public:
    explicit TB2BServiceInstall(const QString &folder) : service(new TB2BService)
    {
        service->folder = folder;
        QDir().mkpath(folder);
        TB2BService *s = service;
        SetShortLivedNetClientFactory([s] {
            auto client = std::make_unique<TNetClient>(nullptr, QString());
            s->AddRef();
            client->ConnectTo(TQlPtr<INetClient>(s, nullptr, false));
            return client;
        });
    }
    ~TB2BServiceInstall()
    {
        SetShortLivedNetClientFactory({});
        service->Release();
    }
    TB2BServiceInstall(const TB2BServiceInstall &) = delete;
    TB2BServiceInstall &operator=(const TB2BServiceInstall &) = delete;
    TB2BService *operator->() const { return service; }

private:
    TB2BService *service;
};
