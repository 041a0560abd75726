/*
 * Carries calls between a host and the library's objects in both directions. For an incoming call,
 * a member table finds the member by its number, converts the arguments, runs the handler inside a
 * guard that turns exceptions into a status and text, and then writes results back through the
 * host's sinks. For an outgoing event, the event point calls the host's sinks and turns a failing
 * status back into an exception. Reference counts and the list of sinks are protected for use from
 * several threads, but a member table has no lock, so it has to be filled before calls reach it.
 */
#include "Quellith/QlCom.h"

#include "Quellith/QlLog.h"

#include <QApplication>
#include <QThread>

namespace {

std::atomic<int> liveObjects{0};

// A text for the log of any argument; never fails.
QString ArgText(const Variant &v)
{
    try {
        // An array is logged by its type name alone; its elements are left out.
        if (VarIsArray(v))
            return QStringLiteral("(%1)").arg(VarTypeName(VarType(v)));
        return VarToStr(v);
    } catch (...) {
        return QStringLiteral("(%1)").arg(VarTypeName(VarType(v)));
    }
}

// Booleans and currency are deliberately outside this set: TakeArg refuses a boolean for an Int
// member and scales currency itself.
bool IsIntegerType(uint16_t t)
{
    switch (t) {
    case qlI1: case qlI2: case qlI4: case qlI8: case qlUI1: case qlUI2: case qlUI4: case qlUI8: return true;
    default: return false;
    }
}

// The argument as the member's kind takes it; false for a kind that does not fit.
bool TakeArg(const QlArg &arg, TQlArgKind kind, Variant &out, IQlUnknown *&intf)
{
    const QlValue &v = arg.Value;
    intf = nullptr;
    switch (kind) {
    case TQlArgKind::Text:
        // Empty and null both count as empty text. Nothing else is converted, so the number 5
        // passed for a Text parameter is a mismatch.
        if (v.Type == qlEmpty || v.Type == qlNull) {
            out = QString();
            return true;
        }
        if (v.Type != qlBStr)
            return false;
        out = QlVariantOf(v);
        return true;
    case TQlArgKind::Int:
        // The range is checked before the narrowing cast, so 2147483648 is refused instead of
        // wrapping to a negative number.
        if (!IsIntegerType(v.Type) || v.IntValue < INT32_MIN || v.IntValue > INT32_MAX)
            return false;
        out = static_cast<int>(v.IntValue);
        return true;
    case TQlArgKind::Int64:
        if (!IsIntegerType(v.Type))
            return false;
        out = static_cast<long long>(v.IntValue);
        return true;
    case TQlArgKind::Bool:
        if (v.Type != qlBool)
            return false;
        out = v.BoolValue != 0;
        return true;
    case TQlArgKind::Double:
        // Currency is an integer in units of 1/10000, so an IntValue of 12345 becomes 1.2345.
        if (v.Type == qlR4 || v.Type == qlR8)
            out = v.RealValue;
        else if (v.Type == qlCy)
            out = static_cast<double>(v.IntValue) / 10000.0;
        else if (IsIntegerType(v.Type))
            out = static_cast<double>(v.IntValue);
        else
            return false;
        return true;
    case TQlArgKind::Date:
        // A plain double is accepted as well, and is then read as the day number a date holds.
        if (v.Type != qlDate && v.Type != qlR8)
            return false;
        out = TDateTime(v.RealValue);
        return true;
    case TQlArgKind::Dispatch:
        if (v.Type == qlEmpty || v.Type == qlNull) {
            out = Variant();
            return true;
        }
        // The interface is borrowed: no reference is added here, so a handler that keeps it beyond
        // the call has to add its own. The Variant at the same index stays empty.
        if ((v.Type != qlDispatch && v.Type != qlUnknown) || !v.Interface)
            return false;
        intf = v.Interface;
        out = Variant();
        return true;
    case TQlArgKind::Any:
        if (v.Type == qlDispatch || v.Type == qlUnknown)
            return false; // interfaces travel only where a member declares them
        out = QlVariantOf(v);
        return true;
    }
    return false;
}

void PutText(IQlValueSink *sink, const QString &text)
{
    if (!sink)
        return;
    // The store has to outlive Put, because the value passed is built on it.
    TQlValueStore store;
    sink->Put(QlTextValue(text, store));
}

// The failure as the log and the host see it, with the call's named values added.
QlStatus Fail(EQlFailure failure, const TQlMember *member, const TQlCall *call, IQlValueSink *errorText,
              bool log)
{
    if (member && call) {
        // Stopping at the shorter list matters for a property put, where Args has one entry more
        // than Params: the new value has no parameter name and is not logged. By-reference
        // arguments appear as the handler left them.
        for (size_t i = 0; i < member->Params.size() && i < call->Args.size(); ++i) {
            const TQlParam &p = member->Params[i];
            if (p.Secret || p.Kind == TQlArgKind::Dispatch)
                continue;
            failure.Context.append({QString::fromLatin1(p.Name), ArgText(call->Args[i])});
        }
    }
    if (log)
        TQlLog::Instance().WriteError(failure);
    PutText(errorText, failure.Message());
    // All failures share this one status, so the host can tell them apart only by the text.
    return QL_DISP_E_EXCEPTION;
}

// Runs the work and maps whatever it throws to Fail. EQlFailure has to be caught before its base
// Exception, or its HTTP status, body and context would be lost in the rewrapping.
template <class Work>
QlStatus RunGuarded(Work &&work, const TQlMember *member, const TQlCall *call, IQlValueSink *errorText, bool log)
{
    try {
        work();
        return QL_S_OK;
    } catch (const EQlFailure &e) {
        return Fail(e, member, call, errorText, log);
    } catch (const Exception &e) {
        return Fail(EQlFailure(e.Message()), member, call, errorText, log);
    } catch (const std::exception &e) {
        return Fail(EQlFailure(QString::fromUtf8(e.what())), member, call, errorText, log);
    } catch (...) {
        return Fail(EQlFailure(QStringLiteral("Unknown failure.")), member, call, errorText, log);
    }
}

} // namespace

EQlFailure::EQlFailure(const QString &message, int httpStatus, const QString &httpBody)
    : Exception(message), HttpStatus(httpStatus), HttpBody(httpBody)
{
}


TQlComObject::TQlComObject() { ++liveObjects; }
TQlComObject::~TQlComObject() { --liveObjects; }

uint32_t TQlComObject::DoAddRef() noexcept { return ++refs; }

uint32_t TQlComObject::DoRelease() noexcept
{
    // The new count is kept in a local because the object may be gone before the return. With two
    // threads releasing at once, only the one that sees 0 deletes.
    const uint32_t left = --refs;
    if (left == 0)
        delete this;
    return left;
}

int TQlComObject::LiveObjects() { return liveObjects.load(); }

// Takes over the caller's reference without adding one, and gives up the reference held before.
// Each call therefore needs a reference of its own, even for the same interface.
void TQlCall::SetResultInterface(IQlUnknown *intf)
{
    if (ResultInterface)
        ResultInterface->Release();
    ResultInterface = intf;
}

// Runs when Invoke returns, after the result has been put, so a sink that wants to keep the
// interface needs its own reference by then.
TQlCall::~TQlCall()
{
    if (ResultInterface)
        ResultInterface->Release();
}

// The returned reference is for adjusting the new entry at once, such as its LogFailures. Adding
// another member may move the vector and leave the reference dangling.
TQlMember &TQlMemberTable::Method(int32_t dispId, const char *name, std::vector<TQlParam> params,
                                  TQlHandler handler)
{
    TQlMember m;
    m.DispId = dispId;
    m.Name = QString::fromLatin1(name);
    m.Params = std::move(params);
    m.Method = std::move(handler);
    members.push_back(std::move(m));
    return members.back();
}

// Params stays empty, so a get takes no argument and a put exactly one. Without a put handler the
// property is read-only, and Invoke answers a put with member not found.
TQlMember &TQlMemberTable::Property(int32_t dispId, const char *name, TQlArgKind kind, TQlHandler get,
                                    TQlHandler put)
{
    TQlMember m;
    m.DispId = dispId;
    m.Name = QString::fromLatin1(name);
    m.Get = std::move(get);
    m.Put = std::move(put);
    m.PropertyKind = kind;
    members.push_back(std::move(m));
    return members.back();
}

// When a number is registered twice, the first entry wins.
const TQlMember *TQlMemberTable::Find(int32_t dispId) const
{
    for (const TQlMember &m : members)
        if (m.DispId == dispId)
            return &m;
    return nullptr;
}

QlStatus TQlMemberTable::IdOfName(QlText name, int32_t *dispId) const noexcept
{
    if (!dispId)
        return QL_E_POINTER;
    const QString wanted = QlTextOf(name);
    for (const TQlMember &m : members)
        if (m.Name.compare(wanted, Qt::CaseInsensitive) == 0) {
            *dispId = m.DispId;
            return QL_S_OK;
        }
    *dispId = -1;
    return QL_DISP_E_UNKNOWNNAME;
}

// Checks run from cheap to costly, and the handler starts only when every argument has been
// accepted, so a refused call has no side effects.
QlStatus TQlMemberTable::Invoke(int32_t dispId, uint16_t flags, const QlArg *args, int32_t argCount,
                                IQlValueSink *result, IQlValueSink *errorText) const noexcept
{
    const TQlMember *member = Find(dispId);
    if (!member) {
        PutText(errorText, QStringLiteral("Member not found."));
        return QL_DISP_E_MEMBERNOTFOUND;
    }
    // A negative count has to be stopped here, since the cast to size_t below would make it huge.
    if (argCount < 0 || (argCount > 0 && !args)) {
        PutText(errorText, QStringLiteral("Invalid number of parameters."));
        return QL_DISP_E_BADPARAMCOUNT;
    }

    const bool put = (flags & QL_DISPATCH_PROPERTYPUT) != 0;
    const TQlHandler *handler = nullptr;
    // The put flag takes precedence: when it is set together with others, only the Put handler is
    // considered.
    if (put)
        handler = member->Put ? &member->Put : nullptr;
    else if (member->Method && (flags & QL_DISPATCH_METHOD))
        handler = &member->Method;
    else if (member->Get && (flags & QL_DISPATCH_PROPERTYGET))
        handler = &member->Get;
    else if (member->Method && (flags & QL_DISPATCH_PROPERTYGET) && member->Params.empty())
        handler = &member->Method; // a parameterless method read like a property
    if (!handler) {
        PutText(errorText, QStringLiteral("Member not found."));
        return QL_DISP_E_MEMBERNOTFOUND;
    }

    // A put brings the new value after the declared parameters, so a property without parameters
    // expects 0 arguments for a get and 1 for a put.
    const size_t expected = member->Params.size() + (put ? 1 : 0);
    if (static_cast<size_t>(argCount) != expected) {
        PutText(errorText, QStringLiteral("Invalid number of parameters."));
        return QL_DISP_E_BADPARAMCOUNT;
    }

    TQlCall call;
    call.Args.resize(expected);
    call.Interfaces.resize(expected, nullptr);
    for (size_t i = 0; i < expected; ++i) {
        // The new value has no entry in Params, so its kind comes from PropertyKind, and Params
        // must not be indexed at this position.
        const bool isValue = put && i == member->Params.size();
        const TQlArgKind kind = isValue ? member->PropertyKind : member->Params[i].Kind;
        bool ok = false;
        try {
            ok = TakeArg(args[i], kind, call.Args[i], call.Interfaces[i]);
        } catch (...) {
            ok = false;
        }
        if (!ok) {
            PutText(errorText, QStringLiteral("Type mismatch (parameter %1 of %2).").arg(i + 1).arg(member->Name));
            return QL_DISP_E_TYPEMISMATCH;
        }
        // The write-back after the handler uses this sink without testing it, so a missing one has
        // to be refused now.
        if (!isValue && member->Params[i].ByRef && !args[i].ByRef) {
            PutText(errorText, QStringLiteral("Type mismatch (parameter %1 of %2).").arg(i + 1).arg(member->Name));
            return QL_DISP_E_TYPEMISMATCH;
        }
    }

    // On failure the function returns before the write-back, leaving the host's by-reference
    // arguments untouched.
    const QlStatus status = RunGuarded([&] { (*handler)(call); }, member, &call, errorText, member->LogFailures);
    if (QlFailed(status))
        return status;

    try {
        TQlValueStore store;
        for (size_t i = 0; i < member->Params.size(); ++i)
            if (member->Params[i].ByRef)
                args[i].ByRef->Put(QlValueOf(call.Args[i], store));
        if (result) {
            // An interface result takes precedence over anything the handler stored in Result.
            if (call.ResultInterface)
                result->Put(QlInterfaceValue(call.ResultInterface));
            else
                result->Put(QlValueOf(call.Result, store));
        }
    } catch (...) {
        // The handler has already finished here, so its effects stay, and some by-reference
        // arguments may have been written.
        PutText(errorText, QStringLiteral("The result of %1 cannot be passed.").arg(member->Name));
        return QL_DISP_E_TYPEMISMATCH;
    }
    return QL_S_OK;
}

QlStatus QlGuarded(const QString &what, const std::function<void()> &work, IQlValueSink *errorText,
                   bool logFailure) noexcept
{
    (void)what;
    // With no member and no call, Fail has no named values to add.
    return RunGuarded(work, nullptr, nullptr, errorText, logFailure);
}

TQlEventPoint::~TQlEventPoint()
{
    for (auto &s : sinks)
        s.second->Release();
}

QlStatus TQlEventPoint::Advise(IQlDispatch *sink, uint32_t *cookie)
{
    if (!sink || !cookie)
        return QL_E_POINTER;
    // This reference belongs to the list; Unadvise or the destructor gives it back.
    sink->AddRef();
    std::lock_guard<std::mutex> g(lock);
    *cookie = nextCookie++;
    sinks.emplace_back(*cookie, sink);
    return QL_S_OK;
}

QlStatus TQlEventPoint::Unadvise(uint32_t cookie)
{
    // The sink is only taken out under the lock and released after it. A last Release can run host
    // code that calls back into this object, and the mutex is not recursive.
    IQlDispatch *gone = nullptr;
    {
        std::lock_guard<std::mutex> g(lock);
        for (auto it = sinks.begin(); it != sinks.end(); ++it)
            if (it->first == cookie) {
                gone = it->second;
                sinks.erase(it);
                break;
            }
    }
    if (!gone)
        return QL_CONNECT_E_NOCONNECTION;
    gone->Release();
    return QL_S_OK;
}

bool TQlEventPoint::HasSinks()
{
    std::lock_guard<std::mutex> g(lock);
    return !sinks.empty();
}

bool TQlEventPoint::Raise(int32_t dispId, std::vector<Variant> &args, const std::vector<bool> &byRef)
{
    // Works on a copy of the list with a reference per sink, so a sink may unadvise itself or
    // others during the call without being freed under it.
    std::vector<IQlDispatch *> targets;
    {
        std::lock_guard<std::mutex> g(lock);
        for (auto &s : sinks) {
            s.second->AddRef();
            targets.push_back(s.second);
        }
    }
    QString failure;
    for (IQlDispatch *sink : targets) {
        // After the first failure the remaining sinks are not called, but the loop goes on to
        // release their references.
        if (failure.isEmpty()) {
            TQlValueStore store;
            // Sized once and not grown afterwards, because the arguments hold pointers to these
            // elements. Both vectors are rebuilt for each sink, so a second sink receives what the
            // first one wrote to a by-reference argument.
            std::vector<TQlVariantSink> outs(args.size());
            std::vector<QlArg> qlArgs(args.size());
            for (size_t i = 0; i < args.size(); ++i) {
                qlArgs[i].Value = QlValueOf(args[i], store);
                // byRef may be shorter than args; positions beyond its end are passed by value.
                if (i < byRef.size() && byRef[i])
                    qlArgs[i].ByRef = &outs[i];
            }
            TQlTextSink error;
            const QlStatus status = sink->Invoke(dispId, QL_DISPATCH_METHOD, qlArgs.data(),
                                                 static_cast<int32_t>(qlArgs.size()), nullptr, &error);
            if (QlFailed(status))
                failure = error.text.isEmpty() ? QStringLiteral("The event %1 failed.").arg(dispId) : error.text;
            else
                for (size_t i = 0; i < args.size(); ++i)
                    if (qlArgs[i].ByRef)
                        args[i] = outs[i].value;
        }
        sink->Release();
    }
    if (!failure.isEmpty())
        throw EQlFailure(failure);
    return !targets.empty();
}

// Also false when there is no application object, or one that is not a QApplication, since widgets
// need that class.
bool QlOnGuiThread()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance())
           && QThread::currentThread() == QCoreApplication::instance()->thread();
}
