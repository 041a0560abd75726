#pragma once

// The library's side of the automation binding: reference-counted objects, the member tables that
// Invoke dispatches through, the guard every member runs in, and the event connection points.

#include "Quellith/include/QuellithVariant.h"

#include <QList>
#include <QPair>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#define QL_EXPORT extern "C" __attribute__((visibility("default")))

// A failure inside the library: the message is what the host shows; the named values go to the log.
class EQlFailure : public Exception
{
public:
    explicit EQlFailure(const QString &message, int httpStatus = 0, const QString &httpBody = QString());
    QList<QPair<QString, QString>> Context;
    int HttpStatus = 0;
    QString HttpBody;
};

// Base of every object handed to the host: one reference when made, freed at the last Release.
class TQlComObject
{
public:
    TQlComObject();
    virtual ~TQlComObject();
    TQlComObject(const TQlComObject &) = delete;
    TQlComObject &operator=(const TQlComObject &) = delete;

    uint32_t DoAddRef() noexcept;
    uint32_t DoRelease() noexcept;

    // Objects alive in the process, for the unload check.
    static int LiveObjects();

private:
    std::atomic<uint32_t> refs{1};
};

// The three entries of IQlUnknown for a class that defines QueryInterfaceImpl.
#define QL_UNKNOWN_MEMBERS                                                                                 \
    QlStatus QueryInterface(const QlGuid &iid, void **object) noexcept override                            \
    {                                                                                                      \
        if (!object)                                                                                       \
            return QL_E_POINTER;                                                                           \
        *object = QueryInterfaceImpl(iid);                                                                 \
        if (!*object)                                                                                      \
            return QL_E_NOINTERFACE;                                                                       \
        DoAddRef();                                                                                        \
        return QL_S_OK;                                                                                    \
    }                                                                                                      \
    uint32_t AddRef() noexcept override { return DoAddRef(); }                                             \
    uint32_t Release() noexcept override { return DoRelease(); }

// The dispatch members of an object whose calls are served by its member table `members`; no type
// information is offered.
#define QL_DISPATCH_MEMBERS                                                                                \
    QlStatus GetTypeInfoCount(uint32_t *count) noexcept override                                           \
    {                                                                                                      \
        if (!count)                                                                                        \
            return QL_E_POINTER;                                                                           \
        *count = 0;                                                                                        \
        return QL_S_OK;                                                                                    \
    }                                                                                                      \
    QlStatus GetTypeInfo(uint32_t, void **) noexcept override { return QL_E_NOTIMPL; }                     \
    QlStatus GetIDsOfNames(QlText name, int32_t *dispId) noexcept override                                 \
    {                                                                                                      \
        return members.IdOfName(name, dispId);                                                             \
    }                                                                                                      \
    QlStatus Invoke(int32_t dispId, uint16_t flags, const QlArg *args, int32_t argCount, IQlValueSink *result, \
                    IQlValueSink *errorText) noexcept override                                             \
    {                                                                                                      \
        return members.Invoke(dispId, flags, args, argCount, result, errorText);                           \
    }

// Kinds of arguments a member takes; an argument of another kind is refused as a type mismatch.
enum class TQlArgKind { Text, Int, Bool, Double, Date, Int64, Any, Dispatch };

struct TQlParam
{
    const char *Name;
    TQlArgKind Kind;
    bool ByRef = false;
    // Kept out of the failure's named values.
    bool Secret = false;
};

class TQlCall
{
public:
    // Arguments converted to this side; by-reference ones are written back after the member returns.
    std::vector<Variant> Args;
    // Interfaces passed as Dispatch arguments, borrowed for the call (null for an empty one).
    std::vector<IQlUnknown *> Interfaces;
    Variant Result;
    // When set, the result is this interface; the call owns one reference to it.
    IQlUnknown *ResultInterface = nullptr;

    QString Text(size_t i) const { return Args.at(i).ToString(); }
    int Int(size_t i) const { return Args.at(i).ToInt(); }
    qint64 Int64(size_t i) const { return Args.at(i).ToInt64(); }
    bool Bool(size_t i) const { return Args.at(i).ToBool(); }
    double Double(size_t i) const { return Args.at(i).ToDouble(); }
    void SetResultInterface(IQlUnknown *intf);
    ~TQlCall();
};

using TQlHandler = std::function<void(TQlCall &call)>;

struct TQlMember
{
    int32_t DispId = 0;
    QString Name;
    std::vector<TQlParam> Params;
    TQlHandler Method;
    TQlHandler Get;
    // Receives Params and then the new value as its last argument.
    TQlHandler Put;
    TQlArgKind PropertyKind = TQlArgKind::Any;
    bool LogFailures = true;
};

class TQlMemberTable
{
public:
    explicit TQlMemberTable(QString className) : className(std::move(className)) {}

    TQlMember &Method(int32_t dispId, const char *name, std::vector<TQlParam> params, TQlHandler handler);
    TQlMember &Property(int32_t dispId, const char *name, TQlArgKind kind, TQlHandler get, TQlHandler put = {});

    const TQlMember *Find(int32_t dispId) const;
    QlStatus IdOfName(QlText name, int32_t *dispId) const noexcept;
    QlStatus Invoke(int32_t dispId, uint16_t flags, const QlArg *args, int32_t argCount, IQlValueSink *result,
                    IQlValueSink *errorText) const noexcept;
    const QString &ClassName() const { return className; }

private:
    QString className;
    std::vector<TQlMember> members;
};

// Runs work inside the guard of a member: a failure gets the context, goes to the log and becomes the
// status and text the host sees. Used by entries that are not dispatched (the control interfaces).
QlStatus QlGuarded(const QString &what, const std::function<void()> &work, IQlValueSink *errorText,
                   bool logFailure = true) noexcept;

// The sinks of one event interface of an object. The list's lock is never held while a sink runs, so a
// sink may call back into the object.
class TQlEventPoint
{
public:
    explicit TQlEventPoint(const QlGuid &eventsIid) : iid(eventsIid) {}
    ~TQlEventPoint();
    TQlEventPoint(const TQlEventPoint &) = delete;
    TQlEventPoint &operator=(const TQlEventPoint &) = delete;

    bool Serves(const QlGuid &eventsIid) const { return QlSameGuid(iid, eventsIid); }
    QlStatus Advise(IQlDispatch *sink, uint32_t *cookie);
    QlStatus Unadvise(uint32_t cookie);
    bool HasSinks();
    // Calls each sink in turn; by-reference arguments (byRef[i]) come back in args. False when there is
    // no sink. A sink's failure is raised as EQlFailure with its text.
    bool Raise(int32_t dispId, std::vector<Variant> &args, const std::vector<bool> &byRef);

private:
    QlGuid iid;
    std::mutex lock;
    std::vector<std::pair<uint32_t, IQlDispatch *>> sinks;
    uint32_t nextCookie = 1;
};

// Whether the calling thread is the host's GUI thread (widgets may be made only there).
bool QlOnGuiThread();
