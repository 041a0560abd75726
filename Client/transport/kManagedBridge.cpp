/*
 * Carries calls between the program's Variants and the managed library's counted interfaces, in
 * both directions. Outward, QlInvoke converts the arguments, calls by dispatch id and turns
 * results and failures back into Variants and exceptions; an interface in a result becomes a proxy
 * whose own Invoke leads to QlInvoke again. Inward, TQlEventSink::Invoke may arrive on any thread,
 * and PostTo and WaitFor take it to the handler's thread and wait there for a bounded time.
 * References carry their TQlModule along, so the library is not unloaded under a living object.
 */
#include "Client/transport/kManagedBridge.h"

#include "Quellith/include/QuellithVariant.h"

#include <QFile>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <dlfcn.h>

namespace {

// Zero stands for not set yet; Default8087CW then answers with the calling thread's current word.
std::atomic<quint16> defaultControlWord{0};

Variant WrapResult(IQlUnknown *intf, const std::shared_ptr<TQlModule> &module)
{
    void *p = nullptr;
    if (QlFailed(intf->QueryInterface(IID_IQlDispatch, &p)) || !p)
        throw EVariantBadVarTypeError(QStringLiteral("Invalid variant type"));
    // QueryInterface has already counted this reference, so TQlPtr takes it over without adding
    // one; a second count would never be released.
    return Variant(std::make_shared<TQlDispatchProxy>(TQlPtr<IQlDispatch>(static_cast<IQlDispatch *>(p), module, false)));
}

} // namespace

EOleSysError::EOleSysError(const QString &message, QlStatus errorCode) : Exception(message), ErrorCode(errorCode) {}

QString OleStatusText(QlStatus status)
{
    switch (status) {
    case QL_E_NOTIMPL: return QStringLiteral("Not implemented");
    case QL_E_NOINTERFACE: return QStringLiteral("Interface not supported");
    case QL_E_POINTER: return QStringLiteral("Invalid pointer");
    case QL_E_FAIL: return QStringLiteral("Unspecified error");
    case QL_E_UNEXPECTED: return QStringLiteral("Catastrophic failure");
    case QL_E_OUTOFMEMORY: return QStringLiteral("Out of memory");
    case QL_E_TIMEOUT: return QStringLiteral("This operation returned because the timeout period expired");
    case QL_DISP_E_MEMBERNOTFOUND: return QStringLiteral("Member not found");
    case QL_DISP_E_TYPEMISMATCH: return QStringLiteral("Type mismatch");
    case QL_DISP_E_UNKNOWNNAME: return QStringLiteral("Unknown name");
    case QL_DISP_E_EXCEPTION: return QStringLiteral("Exception occurred");
    case QL_DISP_E_BADPARAMCOUNT: return QStringLiteral("Invalid number of parameters");
    case QL_CONNECT_E_NOCONNECTION: return QStringLiteral("Not connected");
    case QL_CLASS_E_CLASSNOTAVAILABLE: return QStringLiteral("ClassFactory cannot supply requested class");
    case QL_REGDB_E_CLASSNOTREG: return QStringLiteral("Class not registered");
    default: return QStringLiteral("OLE error %1").arg(static_cast<quint32>(status), 8, 16, QLatin1Char('0')).toUpper();
    }
}

std::shared_ptr<TQlModule> TQlModule::Load(const QString &fileName)
{
    // Clears an older error, so that the text read after a failed dlopen belongs to this call.
    dlerror();
    // RTLD_NOW makes an unresolved function fail here, with a message, rather than at its first
    // call; RTLD_LOCAL keeps the library's symbols from resolving those of libraries loaded later.
    void *handle = dlopen(QFile::encodeName(fileName).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *why = dlerror();
        const QString name = fileName.section(QLatin1Char('/'), -1);
        throw Exception(QStringLiteral("Loading %1 failed!\r\n\r\n%2").arg(name, why ? QString::fromLocal8Bit(why) : QString()));
    }
    return std::shared_ptr<TQlModule>(new TQlModule(handle, fileName));
}

TQlModule::~TQlModule() { dlclose(handle); }

void *TQlModule::Symbol(const char *name) const
{
    dlerror();
    return dlsym(handle, name);
}

int TQlDispatchProxy::GetIDsOfName(const QString &name)
{
    int32_t id = -1;
    if (QlFailed(target->GetIDsOfNames(QlTextFor(name), &id)))
        return -1;
    return id;
}

// QlCall sets both the method and the property-get flag, so the same path serves calls and
// property reads.
Variant TQlDispatchProxy::Invoke(int dispId, const std::vector<Variant> &args)
{
    return QlCall(target, dispId, args);
}

TQlPtr<IQlDispatch> QlDispatchOf(const Variant &value)
{
    const Variant v = value.Deref();
    if (VarType(v) != varDispatch)
        return TQlPtr<IQlDispatch>();
    // A dispatch object of another kind fails the cast and gives an empty reference, as a value
    // without any object does.
    const auto proxy = std::dynamic_pointer_cast<TQlDispatchProxy>(v.ToDispatch());
    return proxy ? proxy->Target() : TQlPtr<IQlDispatch>();
}

Variant QlInvoke(const TQlPtr<IQlDispatch> &target, int32_t dispId, uint16_t flags, const std::vector<Variant> &args)
{
    if (!target)
        throw EOleSysError(OleStatusText(QL_E_POINTER), QL_E_POINTER);
    // The wrap function holds its own share of the module and passes it to each proxy it makes, so
    // a returned object keeps the library loaded after target is gone.
    const std::shared_ptr<TQlModule> module = target.Module();
    const TQlWrap wrap = [module](IQlUnknown *intf, bool) { return WrapResult(intf, module); };
    // Hands out a bare pointer although p gives its count back on return: the proxy inside the
    // argument still holds the object for the length of the call.
    const TQlUnwrap unwrap = [](const Variant &v) -> IQlUnknown * {
        const TQlPtr<IQlDispatch> p = QlDispatchOf(v);
        return p.get();
    };

    TQlValueStore store;
    std::vector<QlArg> qlArgs(args.size());
    std::vector<std::unique_ptr<TQlVariantSink>> outs(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
        qlArgs[i].Value = QlValueOf(args[i], store, unwrap);
        if (args[i].IsByRef()) {
            // outs runs parallel to args; a by-value argument leaves its entry null, which the
            // write-back below uses to skip it.
            outs[i] = std::make_unique<TQlVariantSink>(wrap);
            qlArgs[i].ByRef = outs[i].get();
        }
    }
    TQlVariantSink result(wrap);
    TQlTextSink error;
    const QlStatus status = target->Invoke(dispId, flags, qlArgs.data(), static_cast<int32_t>(qlArgs.size()), &result, &error);
    if (QlFailed(status))
        throw EOleException(error.text.isEmpty() ? OleStatusText(status) : error.text, status);
    // Reached only after success, so a failed call leaves the caller's by-reference variables as
    // they were.
    for (size_t i = 0; i < args.size(); ++i)
        if (outs[i]) {
            // args is const, so the assignment goes through a copy of the reference, which still
            // leads to the caller's variable.
            Variant target = args[i];
            target.AssignThrough(outs[i]->value);
        }
    return result.value;
}

void QlCheckStatus(QlStatus status, IQlUnknown *object, const std::shared_ptr<TQlModule> &module)
{
    if (!QlFailed(status))
        return;
    QString text;
    void *p = nullptr;
    // The error interface is optional: without an object, without the interface or with an empty
    // text, OleStatusText supplies the words.
    if (object && !QlFailed(object->QueryInterface(IID_IQlErrorInfo, &p)) && p) {
        TQlPtr<IQlErrorInfo> info(static_cast<IQlErrorInfo *>(p), module, false);
        TQlTextSink sink;
        if (!QlFailed(info->GetErrorText(&sink)))
            text = sink.text;
    }
    throw EOleException(text.isEmpty() ? OleStatusText(status) : text, status);
}

// Reads the calling thread's word; a raw 0x037F comes back as 0x033F once bit 6 is cleared. On
// other processors the managed constant is returned and Set8087CW does nothing.
quint16 Get8087CW()
{
#if defined(__x86_64__) || defined(__i386__)
    quint16 word = 0;
    asm volatile("fnstcw %0" : "=m"(word));
    // Bit 6 is reserved and reads as set; it is no part of the setting.
    return word & ~quint16(0x40);
#else
    return kManagedFpuControlWord;
#endif
}

void Set8087CW(quint16 word)
{
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("fldcw %0" : : "m"(word));
#else
    (void)word;
#endif
}

quint16 Default8087CW()
{
    const quint16 w = defaultControlWord.load();
    return w ? w : Get8087CW();
}

// The stored default is shared by the program, but the x87 register belongs to a thread: only the
// calling thread changes at once.
void SetDefault8087CW(quint16 word)
{
    defaultControlWord = word;
    Set8087CW(word);
}

namespace {

// Shared by the waiting thread and the queued work, so whichever finishes last frees it; a waiter
// that gave up leaves nothing dangling.
struct THandOver
{
    std::mutex lock;
    std::condition_variable ran;
    bool done = false;
};

// Queues work on the thread of context; null when it cannot be queued.
std::shared_ptr<THandOver> PostTo(QObject *context, std::function<void()> work)
{
    auto state = std::make_shared<THandOver>();
    const bool posted = QMetaObject::invokeMethod(
            context,
            [state, work = std::move(work)]() {
                // An exception must not escape into the event loop, and catching it here lets done
                // be set, so the waiter does not sit out its whole time.
                try {
                    work();
                } catch (const std::exception &e) {
                    qWarning("A handed-over callback failed: %s", e.what());
                } catch (...) {
                    qWarning("A handed-over callback failed.");
                }
                {
                    // Set under the lock, so the change cannot fall between the waiter's test of
                    // done and its going to sleep.
                    std::lock_guard<std::mutex> g(state->lock);
                    state->done = true;
                }
                state->ran.notify_all();
            },
            Qt::QueuedConnection);
    return posted ? state : nullptr;
}

bool WaitFor(THandOver &state, int timeoutMs, const std::atomic<bool> *cancel)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> g(state.lock);
    while (!state.done) {
        if (cancel && cancel->load())
            return false;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        // Nobody signals ran when cancel is set, so the wait is cut into slices of 50 ms to look
        // at it again. With timeoutMs 120 the waits end at about 50, 100 and 120 ms.
        state.ran.wait_until(g, std::min(deadline, now + std::chrono::milliseconds(50)));
    }
    return true;
}

} // namespace

bool QlRunOnThreadOf(QObject *context, std::function<void()> work, int timeoutMs, const std::atomic<bool> *cancel)
{
    if (!context)
        return false;
    // Queued work could never run while its own thread waits for it, so it is called directly. An
    // exception then reaches the caller, whereas on the queued path it is only logged.
    if (QThread::currentThread() == context->thread()) {
        work();
        return true;
    }
    const auto state = PostTo(context, std::move(work));
    return state && WaitFor(*state, timeoutMs, cancel);
}

namespace {

void FailText(IQlValueSink *errorText, const QString &text)
{
    if (!errorText)
        return;
    TQlValueStore store;
    errorText->Put(QlTextValue(text, store));
}

} // namespace

// The count starts at one, which belongs to the creator; DisconnectEventSink gives it back.
TQlEventSink::TQlEventSink(const QlGuid &eventsIid, QObject *context, THandler handler)
    : eventsIid(eventsIid), context(context), handler(std::move(handler))
{
}

QlStatus TQlEventSink::QueryInterface(const QlGuid &iid, void **object) noexcept
{
    if (!object)
        return QL_E_POINTER;
    *object = nullptr;
    if (!QlSameGuid(iid, IID_IQlUnknown) && !QlSameGuid(iid, IID_IQlDispatch) && !QlSameGuid(iid, eventsIid))
        return QL_E_NOINTERFACE;
    AddRef();
    *object = static_cast<IQlDispatch *>(this);
    return QL_S_OK;
}

// Work that is already queued still runs later, but finds the handler empty and does nothing.
void TQlEventSink::Detach()
{
    detached = true;
    std::lock_guard<std::mutex> g(contextLock);
    handler = nullptr;
    context = nullptr;
}

uint32_t TQlEventSink::AddRef() noexcept { return ++refs; }

uint32_t TQlEventSink::Release() noexcept
{
    // The count is kept in a local because the object may be gone after the next statement.
    const uint32_t left = --refs;
    if (!left)
        delete this;
    return left;
}

QlStatus TQlEventSink::GetTypeInfoCount(uint32_t *count) noexcept
{
    if (!count)
        return QL_E_POINTER;
    *count = 0;
    return QL_S_OK;
}

QlStatus TQlEventSink::GetTypeInfo(uint32_t, void **) noexcept { return QL_E_NOTIMPL; }

QlStatus TQlEventSink::GetIDsOfNames(QlText, int32_t *dispId) noexcept
{
    if (dispId)
        *dispId = -1;
    return QL_DISP_E_UNKNOWNNAME;
}

// Being noexcept, it must turn failures into a status and an error text; an exception that got out
// would end the program.
QlStatus TQlEventSink::Invoke(int32_t dispId, uint16_t, const QlArg *args, int32_t argCount, IQlValueSink *,
                              IQlValueSink *errorText) noexcept
{
    try {
        if (argCount < 0 || (argCount > 0 && !args))
            return QL_DISP_E_BADPARAMCOUNT;
        // Everything the handler needs is held by value: after a time-out the call may still run.
        struct TCall
        {
            std::vector<Variant> values;
            QString failure;
        };
        auto call = std::make_shared<TCall>();
        for (int32_t i = 0; i < argCount; ++i)
            call->values.push_back(QlVariantOf(args[i].Value));
        AddRef();
        // Takes a count for the work itself, given back when the last copy of the work is
        // destroyed, so a late run still finds the sink alive.
        std::shared_ptr<TQlEventSink> self(this, [](TQlEventSink *s) { s->Release(); });
        auto work = [self, call, dispId] {
            try {
                // A failure is stored rather than thrown on, because PostTo would only log it and
                // the library would never learn of it.
                if (self->handler)
                    self->handler(dispId, call->values);
            } catch (const Exception &e) {
                call->failure = e.Message();
            } catch (const std::exception &e) {
                call->failure = QString::fromUtf8(e.what());
            }
        };
        bool direct = false;
        std::shared_ptr<THandOver> posted;
        {
            // Keeps Detach from clearing the context between the test and the post.
            std::lock_guard<std::mutex> g(contextLock);
            if (!context)
                return QL_S_OK; // detached: nobody listens any more
            direct = QThread::currentThread() == context->thread();
            if (!direct)
                posted = PostTo(context, work);
        }
        // Not under the lock: the handler may detach this sink.
        if (direct)
            work();
        else if (!posted || !WaitFor(*posted, kCallbackWaitMs, &detached)) {
            // Detaching during the wait is an ordinary end, not a time-out, so the library gets
            // success.
            if (detached)
                return QL_S_OK;
            FailText(errorText, QStringLiteral("The program did not take the event %1 in time.").arg(dispId));
            return QL_E_TIMEOUT;
        }
        if (!call->failure.isEmpty()) {
            FailText(errorText, call->failure);
            return QL_DISP_E_EXCEPTION;
        }
        // Changed values go back here, on the library's thread, and not from the work, because
        // args may be gone once a time-out has returned. They are read by index, so a handler
        // changes elements in place and keeps their number.
        TQlValueStore store;
        for (int32_t i = 0; i < argCount; ++i)
            if (args[i].ByRef)
                args[i].ByRef->Put(QlValueOf(call->values[size_t(i)], store));
        return QL_S_OK;
    } catch (const Exception &e) {
        FailText(errorText, e.Message());
    } catch (const std::exception &e) {
        FailText(errorText, QString::fromUtf8(e.what()));
    } catch (...) {
        FailText(errorText, QStringLiteral("The event handler failed."));
    }
    return QL_DISP_E_EXCEPTION;
}

// The sink is detached first, so an event raised while Unadvise runs finds no handler; its own
// count goes last. Both references end up empty, which makes a second call do nothing.
void DisconnectEventSink(TQlEventSink *&sink, TQlPtr<IQlEventSource> &source, uint32_t cookie)
{
    if (sink) {
        sink->Detach();
        if (source)
            source->Unadvise(cookie);
        sink->Release();
        sink = nullptr;
    }
    source.reset();
}
