#pragma once

// A client object of the library's interface that the test provides in place of the library's: it records
// every call and answers from tables by dispatch id (tests of the bridge and of the windows that use it).

#include "Client/transport/TNetClient.h"
#include "Client/transport/kManagedBridge.h"
#include "Quellith/include/QuellithVariant.h"
#include "Platform/rtl/Variant.h"

#include <QString>
#include <QStringList>

#include <map>
#include <vector>

// One call as the stand-in client object received it: its dispatch id, its flags and each argument's
// type (with "&" for a by-reference one).
struct TRecordedCall
{
    int32_t DispId = 0;
    uint16_t Flags = 0;
    QString Types;
    std::vector<Variant> Values;
};

inline QString QlTypeName(uint16_t t)
{
    switch (t) {
    case qlEmpty: return QStringLiteral("empty");
    case qlNull: return QStringLiteral("null");
    case qlI4: return QStringLiteral("i4");
    case qlI8: return QStringLiteral("i8");
    case qlR8: return QStringLiteral("r8");
    case qlDate: return QStringLiteral("date");
    case qlBStr: return QStringLiteral("bstr");
    case qlBool: return QStringLiteral("bool");
    case qlBytes: return QStringLiteral("bytes");
    case qlDispatch: return QStringLiteral("disp");
    default: return QStringLiteral("0x%1").arg(t, 0, 16);
    }
}

// A client object of the program's own: it records every call, answers from a table of results by
// dispatch id and writes "out:" plus the argument's position into every by-reference argument (the
// position itself into a number).
class TRecordingClient final : public INetClient
{
public:
    QlStatus QueryInterface(const QlGuid &iid, void **object) noexcept override
    {
        if (!object)
            return QL_E_POINTER;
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
    QlStatus Invoke(int32_t dispId, uint16_t flags, const QlArg *args, int32_t argCount, IQlValueSink *result,
                    IQlValueSink *errorText) noexcept override
    {
        TRecordedCall call;
        call.DispId = dispId;
        call.Flags = flags;
        QStringList types;
        for (int32_t i = 0; i < argCount; ++i) {
            types << QlTypeName(args[i].Value.Type) + (args[i].ByRef ? QStringLiteral("&") : QString());
            call.Values.push_back(args[i].Value.Type == qlDispatch ? Variant(QStringLiteral("(interface)"))
                                                                   : QlVariantOf(args[i].Value));
            if (args[i].Value.Type == qlDispatch && args[i].Value.Interface)
                passedInterfaces.push_back(args[i].Value.Interface);
        }
        call.Types = types.join(QLatin1Char(','));
        calls.push_back(call);
        TQlValueStore store;
        if (auto f = failures.find(dispId); f != failures.end()) {
            errorText->Put(QlTextValue(f->second, store));
            return QL_DISP_E_EXCEPTION;
        }
        for (int32_t i = 0; i < argCount; ++i)
            if (args[i].ByRef)
                args[i].ByRef->Put(outs.count(dispId)           ? QlValueOf(outs[dispId], store)
                                   : args[i].Value.Type == qlI4 ? QlIntValue(i)
                                                                : QlTextValue(QStringLiteral("out:%1").arg(i), store));
        if (result) {
            if (auto r = interfaceResults.find(dispId); r != interfaceResults.end())
                result->Put(QlInterfaceValue(r->second));
            else if (auto v = results.find(dispId); v != results.end())
                result->Put(QlValueOf(v->second, store));
        }
        return QL_S_OK;
    }

    std::vector<TRecordedCall> calls;
    std::map<int32_t, Variant> results;
    std::map<int32_t, Variant> outs;
    std::map<int32_t, IQlUnknown *> interfaceResults;
    std::map<int32_t, QString> failures;
    std::vector<IQlUnknown *> passedInterfaces;

    const TRecordedCall *Last(int32_t dispId) const
    {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->DispId == dispId)
                return &*it;
        return nullptr;
    }

private:
    ~TRecordingClient() = default;
    std::atomic<uint32_t> refs{1};
};

// A bridge object connected to a recording client (the pointer stays valid while the bridge holds it).
inline TRecordingClient *ConnectRecording(TNetClient &bridge)
{
    auto *fake = new TRecordingClient;
    bridge.ConnectTo(TQlPtr<INetClient>(fake, nullptr, false));
    return fake;
}
