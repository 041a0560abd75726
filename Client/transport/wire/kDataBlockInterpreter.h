#pragma once

#include "Platform/rtl/Exception.h"
#include "Platform/rtl/Variant.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TkDataBlock;
class TkDataDispatch;

using HRESULT = qint32;
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001u);
constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = HRESULT(0x80020003u);
constexpr HRESULT DISP_E_UNKNOWNNAME = HRESULT(0x80020006u);
constexpr HRESULT DISP_E_EXCEPTION = HRESULT(0x80020009u);
constexpr HRESULT DISP_E_BADPARAMCOUNT = HRESULT(0x8002000Eu);

constexpr quint16 DISPATCH_METHOD = 1;
constexpr quint16 DISPATCH_PROPERTYGET = 2;
constexpr quint16 DISPATCH_PROPERTYPUT = 4;

// "Unsupported variant type: %s"
class kEInterpreterError : public Exception
{
public:
    using Exception::Exception;
};

// A failed late-bound call: the server's description and its error code.
class EOleException : public Exception
{
public:
    EOleException(const QString &message, HRESULT code) : Exception(message), errorCode(code) {}
    HRESULT ErrorCode() const { return errorCode; }

private:
    HRESULT errorCode;
};

struct TExcepInfo
{
    qint32 scode = 0;
    QString Description;
};

// The connection's side of sending: the result block, or none when none was awaited or none came.
class ISendDataBlock
{
public:
    virtual ~ISendDataBlock() = default;
    virtual std::unique_ptr<TkDataBlock> Send(TkDataBlock &data, bool waitForResult) = 0;
};

class TkCustomDataBlockInterpreter
{
public:
    virtual ~TkCustomDataBlockInterpreter() = default;
    virtual Variant CallCreateObject(const QString &name) = 0;
    virtual void CallFreeRemoteObject(int dispatchIndex) = 0;
    virtual HRESULT CallGetDispIDs(int dispatchIndex, const QStringList &names, std::vector<int> &dispIds) = 0;
    virtual HRESULT CallRemoteInvoke(int dispatchIndex, int dispId, quint16 flags, std::vector<Variant> &params,
                                     Variant *result, TExcepInfo *excepInfo) = 0;
    virtual std::unique_ptr<TkDataBlock> InterpretData(TkDataBlock &data) = 0;
};

// Makes the server object for a class id or ProgID; null when the name is unknown.
using TkObjectFactory = std::function<std::shared_ptr<IDispatch>(const QString &className)>;

// Writes and reads serialized variants and carries both sides of the protocol: the client's calls and the
// gateway's handlers that answer them.
class TkDataBlockInterpreter : public TkCustomDataBlockInterpreter
{
public:
    TkDataBlockInterpreter(ISendDataBlock *sendDataBlock, const QString &checkRegValue);
    ~TkDataBlockInterpreter() override;
    TkDataBlockInterpreter(const TkDataBlockInterpreter &) = delete;
    TkDataBlockInterpreter &operator=(const TkDataBlockInterpreter &) = delete;

    Variant CallCreateObject(const QString &name) override;
    void CallFreeRemoteObject(int dispatchIndex) override;
    HRESULT CallGetDispIDs(int dispatchIndex, const QStringList &names, std::vector<int> &dispIds) override;
    // params in dispatch order (the last source argument first); by-reference entries are Variant::Ref.
    HRESULT CallRemoteInvoke(int dispatchIndex, int dispId, quint16 flags, std::vector<Variant> &params,
                             Variant *result, TExcepInfo *excepInfo) override;
    // Answers a call block (the gateway side); none for free-object. A failure becomes an error block.
    std::unique_ptr<TkDataBlock> InterpretData(TkDataBlock &data) override;

    Variant ReadVariant(TkDataBlock &data, bool &isByRef);
    void WriteVariant(const Variant &value, TkDataBlock &data);

    void SetObjectFactory(TkObjectFactory factory) { objectFactory = std::move(factory); }
    const QString &CheckRegValue() const { return checkRegValue; }

    // Live proxies in the order they were made.
    const std::vector<TkDataDispatch *> &DispatchList() const { return dispatchList; }
    void AddDispatch(TkDataDispatch *proxy);
    void RemoveDispatch(TkDataDispatch *proxy);
    // Objects handed to the other side and not yet freed.
    int LocalObjectCount() const;

private:
    // How deep a read is: all nesting, arrays within arrays, and the bytes that the elements still unread
    // in the enclosing arrays need at the least (so no array is made larger than what is left for it).
    struct TReadDepth
    {
        int Depth = 0;
        int Arrays = 0;
        qint64 Owed = 0;
    };
    Variant ReadVariantAt(TkDataBlock &data, bool &isByRef, TReadDepth at);
    void WriteVariantAt(const Variant &value, TkDataBlock &data, int depth);
    Variant ReadArray(TkDataBlock &data, quint32 type, TReadDepth at);
    void WriteArray(const Variant &value, TkDataBlock &data, int depth);
    int StoreObject(const std::shared_ptr<IDispatch> &object);
    std::shared_ptr<IDispatch> LockObject(int index) const;
    void ReleaseObject(int index);
    std::unique_ptr<TkDataBlock> SendCall(TkDataBlock &data, bool waitForResult);

    void DoCreateObject(TkDataBlock &data, TkDataBlock &reply);
    void DoGetIDsOfNames(TkDataBlock &data, TkDataBlock &reply);
    void DoInvoke(TkDataBlock &data, TkDataBlock &reply);
    void DoFreeObject(TkDataBlock &data);

    ISendDataBlock *sendDataBlock;
    QString checkRegValue;
    TkObjectFactory objectFactory;
    std::vector<TkDataDispatch *> dispatchList;
    // Slots 0 .. high bound; a free slot is null.
    std::vector<std::shared_ptr<IDispatch>> localObjects;
};

// Stands in for one remote object: late-bound calls travel as data blocks.
class TkDataDispatch : public IDispatch
{
public:
    TkDataDispatch(TkDataBlockInterpreter *interpreter, int dispatchIndex);
    ~TkDataDispatch() override;

    int DispatchIndex() const { return dispatchIndex; }
    // The interpreter has gone, or freed this object already; nothing more is sent.
    void Detach();

    int GetTypeInfoCount() const { return 0; }
    HRESULT GetTypeInfo() const { return E_NOTIMPL; }
    int GetIDsOfName(const QString &name) override;
    // A method call that wants its result.
    Variant Invoke(int dispId, const std::vector<Variant> &args) override;
    // args in source order; by-reference arguments as Variant::Ref. Raises EOleException on failure.
    Variant Call(int dispId, const std::vector<Variant> &args, quint16 flags, bool resultWanted);

private:
    TkDataBlockInterpreter *interpreter;
    int dispatchIndex;
};

// Looks the name up and calls it as a method; raises "Unknown name." when the server has no such member.
Variant DispatchCall(IDispatch &object, const QString &name, const std::vector<Variant> &args,
                     bool resultWanted = false);
// The text the late-bound machinery shows for a failed status.
QString OleErrorText(HRESULT status);
