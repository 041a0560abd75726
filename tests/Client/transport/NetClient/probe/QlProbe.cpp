// Probe exports of a test build of the library: they raise the client object's events and the host's
// notification callback on a thread of the library, as its later parts do, and report what came back.

#include "Quellith/QlNetClient.h"

#include <mutex>
#include <thread>

namespace {

struct TProbe
{
    std::mutex lock;
    std::thread thread;
    bool done = false;
    QlStatus status = QL_S_OK;
    QString error;
    std::vector<Variant> values;
    ~TProbe() { Join(); }
    void Join()
    {
        if (thread.joinable())
            thread.join();
    }
};

TProbe &Probe()
{
    static TProbe probe;
    return probe;
}

void Raise(TQlNetClient *client, int32_t dispId, std::vector<Variant> args)
{
    std::vector<bool> byRef;
    switch (dispId) {
    case NetClientEventsDisp::GetUserNameAndPass: byRef = {true, true}; break;
    case NetClientEventsDisp::OnComPortDataReceived: byRef = {true}; break;
    case NetClientEventsDisp::GetFromUserRegistry: byRef = {false, true}; break;
    default: byRef = {false, false}; break;
    }
    args.resize(byRef.size());
    QlStatus status = QL_S_OK;
    QString error;
    try {
        if (!client->RaiseEvent(dispId, args, byRef)) {
            status = QL_CONNECT_E_NOCONNECTION;
            error = QStringLiteral("no sink");
        }
    } catch (const Exception &e) {
        status = QL_DISP_E_EXCEPTION;
        error = e.Message();
    }
    TProbe &p = Probe();
    std::lock_guard<std::mutex> g(p.lock);
    p.status = status;
    p.error = error;
    p.values = args;
    p.done = true;
}

void PutText(IQlValueSink *sink, const QString &text)
{
    if (!sink)
        return;
    TQlValueStore store;
    sink->Put(QlTextValue(text, store));
}

} // namespace

// mode 0: on the calling thread; 1: on a library thread, returning at once (QlProbeResult tells the
// outcome); 2: on a library thread that the calling thread waits for.
QL_EXPORT QlStatus QlProbeRaiseClientEvent(INetClient *client, int32_t dispId, int32_t mode, QlText a1, QlText a2) noexcept
{
    auto *impl = dynamic_cast<TQlNetClient *>(client);
    if (!impl)
        return QL_E_POINTER;
    TProbe &p = Probe();
    p.Join();
    {
        std::lock_guard<std::mutex> g(p.lock);
        p.done = false;
    }
    std::vector<Variant> args{QlTextOf(a1), QlTextOf(a2)};
    impl->AddRef();
    auto run = [impl, dispId, args] {
        Raise(impl, dispId, args);
        impl->Release();
    };
    if (mode == 0)
        run();
    else
        p.thread = std::thread(run);
    if (mode == 2)
        p.Join();
    return QL_S_OK;
}

// 1 when the last raised event has come back; its status, error and the by-reference values.
QL_EXPORT int32_t QlProbeResult(QlStatus *status, IQlValueSink *error, IQlValueSink *value1, IQlValueSink *value2) noexcept
{
    TProbe &p = Probe();
    std::lock_guard<std::mutex> g(p.lock);
    if (!p.done)
        return 0;
    if (status)
        *status = p.status;
    PutText(error, p.error);
    PutText(value1, p.values.size() > 0 ? p.values[0].ToString() : QString());
    PutText(value2, p.values.size() > 1 ? p.values[1].ToString() : QString());
    return 1;
}

// Calls the host's notification callback from a library thread (or on this one with onThisThread).
QL_EXPORT void QlProbeNotify(QlText eventId, QlText data, int32_t onThisThread) noexcept
{
    const QString id = QlTextOf(eventId), text = QlTextOf(data);
    TProbe &p = Probe();
    p.Join();
    if (onThisThread)
        QlNotify(id, text);
    else
        p.thread = std::thread([id, text] { QlNotify(id, text); });
}

QL_EXPORT void QlProbeJoin() noexcept { Probe().Join(); }

QL_EXPORT int32_t QlProbeLiveObjects() noexcept { return TQlComObject::LiveObjects(); }
