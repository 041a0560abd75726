#pragma once

// Calls into the library's objects by dispatch id, as the host does, for the library's own tests.

#include "Quellith/QlCom.h"

#include <gtest/gtest.h>

#include <string>

// A result as it came back: the status, the value, an interface (one reference held) and the error text.
struct TQlTestResult
{
    QlStatus Status = QL_S_OK;
    Variant Value;
    QString Error;
    IQlUnknown *Interface = nullptr;
    TQlTestResult() = default;
    TQlTestResult(const TQlTestResult &) = delete;
    TQlTestResult(TQlTestResult &&o) noexcept
        : Status(o.Status), Value(std::move(o.Value)), Error(std::move(o.Error)), Interface(o.Interface)
    {
        o.Interface = nullptr;
    }
    ~TQlTestResult()
    {
        if (Interface)
            Interface->Release();
    }
    IQlDispatch *Dispatch() const
    {
        void *p = nullptr;
        if (!Interface || QlFailed(Interface->QueryInterface(IID_IQlDispatch, &p)))
            return nullptr;
        static_cast<IQlDispatch *>(p)->Release(); // the result keeps its own reference
        return static_cast<IQlDispatch *>(p);
    }
};

class TQlCaptureSink final : public IQlValueSink
{
public:
    void Put(const QlValue &v) noexcept override
    {
        put = true;
        if ((v.Type == qlDispatch || v.Type == qlUnknown) && v.Interface) {
            v.Interface->AddRef();
            if (intf)
                intf->Release();
            intf = v.Interface;
            value = Variant();
            return;
        }
        try {
            value = QlVariantOf(v);
        } catch (...) {
            value = Variant();
        }
    }
    Variant value;
    IQlUnknown *intf = nullptr;
    bool put = false;
};

// Arguments in order; those with refs[i] set go by reference and come back there.
inline TQlTestResult QlTestInvoke(IQlDispatch *target, int32_t dispId, const std::vector<Variant> &args = {},
                                  uint16_t flags = QL_DISPATCH_METHOD | QL_DISPATCH_PROPERTYGET,
                                  std::vector<Variant *> refs = {}, std::vector<IQlUnknown *> interfaces = {})
{
    TQlValueStore store;
    std::vector<QlArg> qlArgs(args.size());
    std::vector<TQlCaptureSink> outs(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
        qlArgs[i].Value = QlValueOf(args[i], store);
        if (i < interfaces.size() && interfaces[i])
            qlArgs[i].Value = QlInterfaceValue(interfaces[i]);
        if (i < refs.size() && refs[i])
            qlArgs[i].ByRef = &outs[i];
    }
    TQlCaptureSink result;
    TQlTextSink error;
    TQlTestResult r;
    r.Status = target->Invoke(dispId, flags, qlArgs.data(), int32_t(qlArgs.size()), &result, &error);
    r.Value = result.value;
    r.Interface = result.intf;
    r.Error = error.text;
    for (size_t i = 0; i < refs.size() && i < args.size(); ++i)
        if (refs[i] && outs[i].put)
            *refs[i] = outs[i].value;
    return r;
}

// The value of a call that must succeed.
inline Variant QlTestValue(IQlDispatch *target, int32_t dispId, const std::vector<Variant> &args = {})
{
    TQlTestResult r = QlTestInvoke(target, dispId, args);
    EXPECT_EQ(r.Status, QL_S_OK) << "dispatch id " << dispId << ": " << r.Error.toStdString();
    return r.Value;
}

inline void QlTestPut(IQlDispatch *target, int32_t dispId, const Variant &value)
{
    TQlTestResult r = QlTestInvoke(target, dispId, {value}, QL_DISPATCH_PROPERTYPUT);
    EXPECT_EQ(r.Status, QL_S_OK) << "put " << dispId << ": " << r.Error.toStdString();
}
