#pragma once

// The program's side of the binding to the managed library: the loaded library, counted references to
// its objects (which keep it loaded), calls by dispatch id, the OLE exceptions, the floating-point
// control word and the hand-over of callbacks to the thread that owns their handlers.

#include "Client/transport/wire/kDataBlockInterpreter.h" // EOleException: a failure an automation object reports
#include "Quellith/include/Quellith.h"

#include "Platform/rtl/Variant.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QObject;

// A failure of the binding itself: a class not registered, an interface not offered.
class EOleSysError : public Exception
{
public:
    EOleSysError(const QString &message, QlStatus errorCode);
    QlStatus ErrorCode;
};

// The system's text of a status.
QString OleStatusText(QlStatus status);

// A library loaded with dlopen; unloaded when its last holder goes.
class TQlModule
{
public:
    // Raises Exception("Loading <file name> failed!" CR LF CR LF <the loader's message>).
    static std::shared_ptr<TQlModule> Load(const QString &fileName);
    ~TQlModule();
    TQlModule(const TQlModule &) = delete;
    TQlModule &operator=(const TQlModule &) = delete;

    void *Symbol(const char *name) const;
    const QString &FileName() const { return fileName; }

private:
    TQlModule(void *handle, QString fileName) : handle(handle), fileName(std::move(fileName)) {}
    void *handle;
    QString fileName;
};

// A counted reference to an interface of an object; the module it came from stays loaded while the
// reference lives (the reference is released first).
template <class I>
class TQlPtr
{
public:
    TQlPtr() = default;
    // Takes over one reference, or adds one with addRef.
    TQlPtr(I *intf, std::shared_ptr<TQlModule> module, bool addRef) : module(std::move(module)), ptr(intf)
    {
        if (ptr && addRef)
            ptr->AddRef();
    }
    TQlPtr(const TQlPtr &o) : module(o.module), ptr(o.ptr)
    {
        if (ptr)
            ptr->AddRef();
    }
    TQlPtr(TQlPtr &&o) noexcept : module(std::move(o.module)), ptr(o.ptr) { o.ptr = nullptr; }
    // A reference to a derived interface as one to its base.
    template <class U>
        requires(std::is_convertible_v<U *, I *> && !std::is_same_v<U, I>)
    TQlPtr(const TQlPtr<U> &o) : module(o.Module()), ptr(o.get())
    {
        if (ptr)
            ptr->AddRef();
    }
    TQlPtr &operator=(TQlPtr o) noexcept
    {
        std::swap(ptr, o.ptr);
        std::swap(module, o.module);
        return *this;
    }
    ~TQlPtr() { reset(); }

    void reset()
    {
        if (ptr)
            ptr->Release();
        ptr = nullptr;
        module.reset();
    }
    I *get() const { return ptr; }
    I *operator->() const { return ptr; }
    explicit operator bool() const { return ptr != nullptr; }
    const std::shared_ptr<TQlModule> &Module() const { return module; }

    // Another interface of the same object; empty when it offers none.
    template <class T>
    TQlPtr<T> Query(const QlGuid &iid) const
    {
        void *p = nullptr;
        if (!ptr || QlFailed(ptr->QueryInterface(iid, &p)) || !p)
            return TQlPtr<T>();
        return TQlPtr<T>(static_cast<T *>(p), module, false);
    }

private:
    std::shared_ptr<TQlModule> module; // declared first: goes after the reference is released
    I *ptr = nullptr;
};

// A library object held inside a Variant (varDispatch), so that it can travel as an automation value.
class TQlDispatchProxy : public IDispatch
{
public:
    explicit TQlDispatchProxy(TQlPtr<IQlDispatch> target) : target(std::move(target)) {}
    int GetIDsOfName(const QString &name) override;
    Variant Invoke(int dispId, const std::vector<Variant> &args) override;
    const TQlPtr<IQlDispatch> &Target() const { return target; }

private:
    TQlPtr<IQlDispatch> target;
};

// The library object inside a Variant; empty when it holds none.
TQlPtr<IQlDispatch> QlDispatchOf(const Variant &value);

// Calls a member by dispatch id with the arguments in declaration order (a by-reference argument is a
// Variant::Ref to the caller's variable, written back after the call). Raises EOleException with the
// object's text when it fails; interfaces in the result arrive as TQlDispatchProxy values.
Variant QlInvoke(const TQlPtr<IQlDispatch> &target, int32_t dispId, uint16_t flags, const std::vector<Variant> &args);
inline Variant QlCall(const TQlPtr<IQlDispatch> &target, int32_t dispId, const std::vector<Variant> &args = {})
{
    return QlInvoke(target, dispId, QL_DISPATCH_METHOD | QL_DISPATCH_PROPERTYGET, args);
}
inline void QlPut(const TQlPtr<IQlDispatch> &target, int32_t dispId, const Variant &value)
{
    QlInvoke(target, dispId, QL_DISPATCH_PROPERTYPUT, {value});
}
// Raises the failure of a control entry, with the text the object keeps for it.
void QlCheckStatus(QlStatus status, IQlUnknown *object, const std::shared_ptr<TQlModule> &module);

// The floating-point control word (x87); 0x133F masks all six exceptions with 64-bit precision.
constexpr quint16 kManagedFpuControlWord = 0x133F;
quint16 Get8087CW();
void Set8087CW(quint16 word);
// The program's default control word, which a connected bridge object changes.
quint16 Default8087CW();
void SetDefault8087CW(quint16 word);

// Runs work on the thread of context and waits for it at most timeoutMs (directly when already on
// that thread). False when it did not run in time or cancel was set while waiting: the work may still
// run later, or never when context goes first, so it must hold what it needs by value.
//
// Lock order: a thread that hands work over holds no lock of the library or of the program while it
// waits, and the work itself takes no lock the waiting thread holds; the bounded wait is the last
// guard against a main thread that is itself waiting on the library.
bool QlRunOnThreadOf(QObject *context, std::function<void()> work, int timeoutMs,
                     const std::atomic<bool> *cancel = nullptr);

// How long a library thread waits for the main thread to take a callback.
constexpr int kCallbackWaitMs = 5000;

// A sink of one event interface of a library object. The library calls it on whichever thread raises
// the event; the handler runs on the thread of context (handed over there and waited for, boundedly:
// that thread may itself be waiting on the library). By-reference arguments go back to the library.
class TQlEventSink final : public IQlDispatch
{
public:
    using THandler = std::function<void(int32_t dispId, std::vector<Variant> &args)>;
    TQlEventSink(const QlGuid &eventsIid, QObject *context, THandler handler);

    QlStatus QueryInterface(const QlGuid &iid, void **object) noexcept override;
    uint32_t AddRef() noexcept override;
    uint32_t Release() noexcept override;
    QlStatus GetTypeInfoCount(uint32_t *count) noexcept override;
    QlStatus GetTypeInfo(uint32_t index, void **typeInfo) noexcept override;
    QlStatus GetIDsOfNames(QlText name, int32_t *dispId) noexcept override;
    QlStatus Invoke(int32_t dispId, uint16_t flags, const QlArg *args, int32_t argCount, IQlValueSink *result,
                    IQlValueSink *errorText) noexcept override;

    // On the context's thread only (where the handler runs too), before the context goes: later events
    // find no handler, and a library thread waiting for the hand-over stops waiting.
    void Detach();

private:
    ~TQlEventSink() = default;
    std::atomic<uint32_t> refs{1};
    QlGuid eventsIid;
    // The library may still call a sink it was told to drop (it holds a reference while raising), so
    // the context is read and posted to under this lock, and Detach clears it under the same lock.
    std::mutex contextLock;
    QObject *context;
    std::atomic<bool> detached{false};
    THandler handler;
};

// Detaches the sink, tells the source to drop it and releases it; the source reference goes too.
void DisconnectEventSink(TQlEventSink *&sink, TQlPtr<IQlEventSource> &source, uint32_t cookie);
