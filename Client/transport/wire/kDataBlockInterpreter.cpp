/*
 * Turns variants into block bytes and back, and carries object calls over them in both directions.
 * Outgoing calls start at a TkDataDispatch proxy, whose interpreter writes the arguments, sends
 * the block through SendCall and reads the reply in the order the other side wrote it. Incoming
 * blocks enter at InterpretData, which picks a Do method by action and works on the localObjects
 * table. An object is written as its slot number in that table and read as a proxy holding the
 * number. Proxies and interpreter know each other by plain pointers, so whichever goes first must
 * unregister from the other.
 */
#include "Client/transport/wire/kDataBlockInterpreter.h"

#include "Client/transport/wire/kDataBlock.h"

#include <QtEndian>

#include <cstring>
#include <limits>

namespace {

// These limits bound what a received packet can make the reader allocate or how deep it can
// recurse.
constexpr int kMaxDims = 8;
constexpr int kMaxDepth = 32;
// Arrays of arrays as deep as any call of the system passes, with room to spare; deeper is refused.
constexpr int kMaxArrayNesting = 8;
constexpr int kMaxArgs = 64;
// Objects the gateway keeps for one peer; a peer that never frees them is refused beyond this.
constexpr int kMaxLocalObjects = 4096;
// The highest index, not a count: the table starts with 11 slots and grows by 11.
constexpr int kInitialHighBound = 10;

[[noreturn]] void InvalidInterpretedPacket() { throw Exception(QStringLiteral("Invalid data packet")); }

[[noreturn]] void Unsupported(quint32 type)
{
    // Shows the low 16 bits as four hex digits, so a reference to an object reads "4009".
    throw kEInterpreterError(
            QStringLiteral("Unsupported variant type: %1")
                    .arg(QStringLiteral("%1").arg(type & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper()));
}

// Element types whose arrays travel as raw data, with the size of one element; 0 for the others.
int RawSize(quint32 type)
{
    switch (type) {
    case varSmallint: return 2;
    case varInteger: return 4;
    case varSingle: return 4;
    case varDouble: return 8;
    case varCurrency: return 8;
    case varDate: return 8;
    case varBoolean: return 2;
    case varShortInt: return 1;
    case varByte: return 1;
    case varWord: return 2;
    case varLongWord: return 4;
    default: return 0;
    }
}

// Elements of these types are written one by one as complete variants, each with its own type
// code, because their length varies.
bool IsVariantElementType(quint32 type) { return type == varOleStr || type == varVariant; }

// Writes the value in exactly ScalarSize(type) bytes; out needs room for up to eight. GetRaw is
// the mirror image, so a type added to one must be added to the other and to RawSize.
void PutRaw(const Variant &v, quint32 type, char *out)
{
    switch (type) {
    case varSmallint: qToLittleEndian<qint16>(qint16(v.ToInt()), out); break;
    case varInteger: qToLittleEndian<qint32>(qint32(v.ToInt()), out); break;
    case varSingle: {
        const float f = float(v.ToDouble());
        std::memcpy(out, &f, 4);
        break;
    }
    case varDouble: {
        const double d = v.ToDouble();
        std::memcpy(out, &d, 8);
        break;
    }
    case varDate: {
        const double d = v.ToDateTime().Value();
        std::memcpy(out, &d, 8);
        break;
    }
    // The raw 64-bit integer travels, so no rounding through a double can creep in.
    case varCurrency: qToLittleEndian<qint64>(v.ToCurrency().Raw(), out); break;
    // True is written as -1, all bits set, but GetRaw takes any nonzero value as true.
    case varBoolean: qToLittleEndian<qint16>(v.ToBool() ? qint16(-1) : qint16(0), out); break;
    case varShortInt: *out = char(qint8(v.ToInt())); break;
    case varByte: *out = char(quint8(v.ToInt())); break;
    case varWord: qToLittleEndian<quint16>(quint16(v.ToInt()), out); break;
    // Goes through 64 bits because the upper half of the range, from 2147483648 on, does not fit a
    // signed int.
    case varLongWord: qToLittleEndian<quint32>(quint32(v.ToInt64()), out); break;
    case varError: qToLittleEndian<qint32>(v.ErrorCode(), out); break;
    default: Unsupported(type);
    }
}

Variant GetRaw(quint32 type, const char *in)
{
    switch (type) {
    case varSmallint: return Variant(qFromLittleEndian<qint16>(in));
    case varInteger: return Variant(int(qFromLittleEndian<qint32>(in)));
    case varSingle: {
        float f;
        std::memcpy(&f, in, 4);
        return Variant(f);
    }
    case varDouble: {
        double d;
        std::memcpy(&d, in, 8);
        return Variant(d);
    }
    case varDate: {
        double d;
        std::memcpy(&d, in, 8);
        return Variant(TDateTime(d));
    }
    case varCurrency: return Variant(Currency::FromRaw(qFromLittleEndian<qint64>(in)));
    case varBoolean: return Variant(qFromLittleEndian<qint16>(in) != 0);
    case varShortInt: return Variant(qint8(*in));
    case varByte: return Variant(quint8(*in));
    case varWord: return Variant(qFromLittleEndian<quint16>(in));
    case varLongWord: return Variant(qFromLittleEndian<quint32>(in));
    case varError: return Variant::Error(qFromLittleEndian<qint32>(in));
    default: Unsupported(type);
    }
}

// Error codes travel as single values but not as array elements, which is why they are sized here
// and not in RawSize.
int ScalarSize(quint32 type) { return type == varError ? 4 : RawSize(type); }

void WriteInt32(TkDataBlock &data, qint32 value)
{
    char b[4];
    qToLittleEndian<qint32>(value, b);
    data.Write(b, 4);
}

qint32 ReadInt32(TkDataBlock &data)
{
    char b[4];
    data.Read(b, 4);
    return qFromLittleEndian<qint32>(b);
}

// Visits every index of the bounds, the last index running fastest.
template <class F>
void ForEachIndex(const std::vector<VarArrayBound> &bounds, F &&f)
{
    std::vector<int> idx(bounds.size());
    for (size_t i = 0; i < bounds.size(); ++i) {
        if (bounds[i].High < bounds[i].Low)
            return;
        idx[i] = bounds[i].Low;
    }
    for (;;) {
        f(std::span<const int>(idx));
        size_t d = bounds.size();
        // Works like an odometer: the last index steps first, and one that passes its high bound
        // returns to its low bound and carries to the index before it. A carry out of the first
        // index ends the walk.
        while (d > 0) {
            --d;
            if (++idx[d] <= bounds[d].High)
                break;
            idx[d] = bounds[d].Low;
            if (d == 0)
                return;
        }
        if (bounds.empty())
            return;
    }
}

// The reply holds a single string variant, which SendCall on the other side reads and raises as an
// exception.
std::unique_ptr<TkDataBlock> ErrorBlock(const QString &message, TkDataBlockInterpreter &interpreter)
{
    auto reply = std::make_unique<TkDataBlock>();
    reply->SetSignature(ResultSig | asError);
    interpreter.WriteVariant(Variant(message), *reply);
    return reply;
}

} // namespace

TkDataBlockInterpreter::TkDataBlockInterpreter(ISendDataBlock *sendDataBlock, const QString &checkRegValue)
    : sendDataBlock(sendDataBlock), checkRegValue(checkRegValue), localObjects(kInitialHighBound + 1)
{
}

TkDataBlockInterpreter::~TkDataBlockInterpreter()
{
    // The list is moved out first because Detach calls RemoveDispatch, which would otherwise erase
    // from the vector being walked. Detached proxies outlive the interpreter: their calls raise
    // "Not connected" and their destructors send nothing.
    const std::vector<TkDataDispatch *> proxies = std::move(dispatchList);
    dispatchList.clear();
    for (TkDataDispatch *proxy : proxies)
        proxy->Detach();
}

void TkDataBlockInterpreter::AddDispatch(TkDataDispatch *proxy) { dispatchList.push_back(proxy); }

void TkDataBlockInterpreter::RemoveDispatch(TkDataDispatch *proxy)
{
    std::erase(dispatchList, proxy);
}

int TkDataBlockInterpreter::LocalObjectCount() const
{
    int n = 0;
    for (const auto &o : localObjects)
        n += o ? 1 : 0;
    return n;
}

// Puts the object in the first free slot and returns the slot number the peer will use for it.
// Storing the same object twice gives two slots, and each has to be freed separately.
int TkDataBlockInterpreter::StoreObject(const std::shared_ptr<IDispatch> &object)
{
    for (size_t i = 0; i < localObjects.size(); ++i) {
        if (!localObjects[i]) {
            localObjects[i] = object;
            return int(i);
        }
    }
    // Tested only when no slot is free. As the table grows in steps of 11, one of 4092 slots may
    // still grow to 4103, and after that a full table is refused.
    if (int(localObjects.size()) >= kMaxLocalObjects)
        throw Exception(QStringLiteral("Too many objects"));
    const int slot = int(localObjects.size());
    localObjects.resize(size_t(slot) + kInitialHighBound + 1);
    localObjects[size_t(slot)] = object;
    return slot;
}

// Hands out shared ownership, so an object stays alive during a call even if its slot is released
// meanwhile.
std::shared_ptr<IDispatch> TkDataBlockInterpreter::LockObject(int index) const
{
    if (index < 0 || size_t(index) >= localObjects.size() || !localObjects[size_t(index)])
        throw Exception(QStringLiteral("Invalid object index %1").arg(index));
    return localObjects[size_t(index)];
}

// Unknown indexes and slots already empty are ignored, so freeing twice does no harm. The slot
// becomes available to the next StoreObject, and its number may then mean another object.
void TkDataBlockInterpreter::ReleaseObject(int index)
{
    if (index >= 0 && size_t(index) < localObjects.size())
        localObjects[size_t(index)].reset();
}

Variant TkDataBlockInterpreter::ReadVariant(TkDataBlock &data, bool &isByRef)
{
    isByRef = false;
    return ReadVariantAt(data, isByRef, TReadDepth());
}

// Reads a type code and then the value it announces. The depth record is passed by value, so each
// nested value counts its own ancestors and siblings do not add up. Its Owed member is the number
// of bytes that later elements of the enclosing arrays still need at the least.
Variant TkDataBlockInterpreter::ReadVariantAt(TkDataBlock &data, bool &isByRef, TReadDepth at)
{
    if (at.Depth > kMaxDepth)
        InvalidInterpretedPacket();
    quint32 type = quint32(ReadInt32(data));
    if (type & varByRef) {
        isByRef = true;
        // A bare by-reference code is a wrapper: a complete variant with its own type code
        // follows, and a by-reference flag on that one is dropped. Combined with a type, the flag
        // is just stripped and the value read as usual.
        if (type == varByRef) {
            bool inner = false;
            ++at.Depth;
            return ReadVariantAt(data, inner, at);
        }
        type &= ~quint32(varByRef);
    }
    if (type & varArray)
        return ReadArray(data, type, at);
    switch (type) {
    case varEmpty: return Variant();
    case varNull: return Variant::Null();
    case varOleStr: {
        const qint32 length = ReadInt32(data);
        // The length counts UTF-16 units, two bytes each. Checking it before the string is made
        // keeps a false length from causing a huge allocation; the product is taken in 64 bits so
        // it cannot wrap.
        if (length < 0 || qint64(length) * 2 + at.Owed > data.Remaining())
            InvalidInterpretedPacket();
        QString text(length, Qt::Uninitialized);
        data.Read(text.data(), qsizetype(length) * 2);
        return Variant(std::move(text));
    }
    case varDispatch: {
        const qint32 index = ReadInt32(data);
        // A proxy needs a way to send its calls, so an interpreter without a sender refuses
        // objects.
        if (!sendDataBlock)
            Unsupported(type);
        auto proxy = std::make_shared<TkDataDispatch>(this, index);
        return Variant(std::shared_ptr<IDispatch>(std::move(proxy)));
    }
    default: {
        const int size = ScalarSize(type);
        if (size == 0)
            Unsupported(type);
        // Eight bytes hold the largest scalar, so size never exceeds the buffer.
        char b[8];
        data.Read(b, size);
        return GetRaw(type, b);
    }
    }
}

// The layout is the number of dimensions, all low bounds, all high bounds, then the elements.
// Sizes are checked against the bytes really present before the array is created.
Variant TkDataBlockInterpreter::ReadArray(TkDataBlock &data, quint32 type, TReadDepth at)
{
    const quint32 elementType = type & varTypeMask;
    // Flags other than the array bit are refused; a by-reference flag was already removed by
    // ReadVariantAt.
    if (type & ~quint32(varArray | varTypeMask))
        Unsupported(type);
    const int rawSize = RawSize(elementType);
    if (rawSize == 0 && !IsVariantElementType(elementType))
        Unsupported(type);
    if (++at.Arrays > kMaxArrayNesting)
        throw Exception(QStringLiteral("Invalid data packet: variant arrays nested deeper than %1 levels")
                                .arg(kMaxArrayNesting));
    const qint32 dims = ReadInt32(data);
    if (dims < 1 || dims > kMaxDims)
        InvalidInterpretedPacket();
    std::vector<VarArrayBound> bounds(static_cast<size_t>(dims));
    for (auto &b : bounds)
        b.Low = ReadInt32(data);
    qint64 count = 1;
    for (auto &b : bounds) {
        b.High = ReadInt32(data);
        const qint64 n = qint64(b.High) - b.Low + 1;
        // A high bound one below the low one gives zero elements and is valid; anything lower is
        // not.
        if (n < 0)
            InvalidInterpretedPacket();
        // Cannot overflow: count is below 2^31 from the previous round and n is at most 2^32, so
        // the product stays under 2^63.
        count *= n;
        if (count > std::numeric_limits<qint32>::max())
            InvalidInterpretedPacket();
    }
    if (rawSize > 0) {
        const qint32 byteSize = ReadInt32(data);
        // The byte size is redundant and must agree with the bounds: six integers need exactly 24.
        if (byteSize < 0 || qint64(byteSize) != count * rawSize || byteSize + at.Owed > data.Remaining())
            InvalidInterpretedPacket();
        // A plain zero-based byte array takes its bytes in one piece, and when it ends the block
        // ReadBytes gives up the buffer without copying. Other shapes take the element loop below,
        // which keeps their bounds.
        if (elementType == varByte && dims == 1 && bounds[0].Low == 0)
            return VarArrayFromBytes(data.ReadBytes(byteSize));
        Variant result = VarArrayCreate(bounds, TVarType(elementType));
        char b[8];
        for (qsizetype i = 0; i < qsizetype(count); ++i) {
            data.Read(b, rawSize);
            result.PutElementAt(i, GetRaw(elementType, b));
        }
        return result;
    }
    // Every serialized element takes at least its four type bytes, beside what the enclosing arrays'
    // elements still need: the elements made up front never outnumber the bytes left for them.
    if (count * 4 + at.Owed > data.Remaining())
        InvalidInterpretedPacket();
    Variant result = VarArrayCreate(bounds, TVarType(elementType));
    qint64 left = count;
    ++at.Depth;
    const qint64 owed = at.Owed;
    ForEachIndex(bounds, [&](std::span<const int> idx) {
        bool byRef = false;
        // In an outer array of three, the first element is read with 8 bytes owed to the two after
        // it. An inner array therefore cannot claim those bytes as room for its own elements, and
        // nesting cannot multiply the allocations.
        at.Owed = owed + (--left) * 4;
        result.PutElement(idx, ReadVariantAt(data, byRef, at));
    });
    return result;
}

void TkDataBlockInterpreter::WriteVariant(const Variant &value, TkDataBlock &data) { WriteVariantAt(value, data, 0); }

void TkDataBlockInterpreter::WriteVariantAt(const Variant &value, TkDataBlock &data, int depth)
{
    // Counting starts at 0, so 32 levels of nesting pass and the next one is refused. The reader
    // applies the same limit.
    if (depth > kMaxDepth)
        throw Exception(QStringLiteral("Variant nested too deeply"));
    if (value.IsByRef()) {
        const Variant target = value.Deref();
        // A reference to an object is refused before anything is written for it.
        if (VarType(target) == varDispatch)
            Unsupported(varByRef | varDispatch);
        // The marker stands alone and the target follows with its own type code, the form
        // ReadVariantAt recognises as a wrapper.
        WriteInt32(data, varByRef);
        WriteVariantAt(target, data, depth + 1);
        return;
    }
    const quint32 type = value.Type();
    if (type & varArray) {
        WriteArray(value, data, depth);
        return;
    }
    switch (type) {
    case varEmpty:
    case varNull:
        WriteInt32(data, qint32(type));
        return;
    case varOleStr: {
        const QString text = value.ToString();
        WriteInt32(data, qint32(type));
        // Length in UTF-16 units: "abc" takes 4 bytes of type, 4 of length and 6 of text.
        WriteInt32(data, qint32(text.size()));
        data.Write(text.utf16(), text.size() * 2);
        return;
    }
    case varDispatch: {
        // Writing an object has a side effect: it occupies a slot that keeps the object alive
        // until the peer frees it or the interpreter goes away.
        const int slot = StoreObject(value.ToDispatch());
        WriteInt32(data, qint32(type));
        WriteInt32(data, slot);
        return;
    }
    default: {
        const int size = ScalarSize(type);
        if (size == 0)
            Unsupported(type);
        char b[8];
        PutRaw(value, type, b);
        WriteInt32(data, qint32(type));
        data.Write(b, size);
    }
    }
}

void TkDataBlockInterpreter::WriteArray(const Variant &value, TkDataBlock &data, int depth)
{
    const quint32 type = value.Type();
    const quint32 elementType = type & varTypeMask;
    const int rawSize = RawSize(elementType);
    if (rawSize == 0 && !IsVariantElementType(elementType))
        Unsupported(type);
    const int dims = VarArrayDimCount(value);
    std::vector<VarArrayBound> bounds(static_cast<size_t>(dims));
    for (int d = 0; d < dims; ++d)
        bounds[size_t(d)] = {VarArrayLowBound(value, d + 1), VarArrayHighBound(value, d + 1)};
    WriteInt32(data, qint32(type));
    WriteInt32(data, dims);
    // All low bounds precede all high bounds, as ReadArray expects. For 0..1 by 0..2 that is 0, 0,
    // 1, 2.
    for (const auto &b : bounds)
        WriteInt32(data, b.Low);
    for (const auto &b : bounds)
        WriteInt32(data, b.High);
    if (rawSize > 0) {
        const qsizetype count = value.ElementCount();
        WriteInt32(data, qint32(count * rawSize));
        // Byte arrays go out as one block instead of element by element; the bytes on the wire
        // have the same layout.
        if (elementType == varByte) {
            const QByteArray bytes = value.ToBytes();
            data.Write(bytes.constData(), bytes.size());
            return;
        }
        char b[8];
        for (qsizetype i = 0; i < count; ++i) {
            PutRaw(value.ElementAt(i), elementType, b);
            data.Write(b, rawSize);
        }
        return;
    }
    ForEachIndex(bounds, [&](std::span<const int> idx) { WriteVariantAt(value.GetElement(idx), data, depth + 1); });
}

// Sends the request and turns an error reply into an exception, so callers that wait get a reply
// whose action is not asError. Without waiting, the result is whatever the sender returns and may
// be null.
std::unique_ptr<TkDataBlock> TkDataBlockInterpreter::SendCall(TkDataBlock &data, bool waitForResult)
{
    if (!sendDataBlock)
        throw Exception(QStringLiteral("No connection to send to"));
    std::unique_ptr<TkDataBlock> reply = sendDataBlock->Send(data, waitForResult);
    if (!waitForResult)
        return reply;
    if (!reply)
        InvalidInterpretedPacket();
    if (reply->Action() == asError) {
        bool byRef = false;
        throw Exception(ReadVariant(*reply, byRef).ToString());
    }
    return reply;
}

// The reply's object index has already become a proxy by the time ReadVariant returns, so the
// variant handed back owns the remote object.
Variant TkDataBlockInterpreter::CallCreateObject(const QString &name)
{
    TkDataBlock data;
    WriteVariant(Variant(name), data);
    data.SetSignature(CallSig | asCreateObject);
    auto reply = SendCall(data, true);
    bool byRef = false;
    const Variant result = ReadVariant(*reply, byRef);
    if (VarType(result) != varDispatch)
        InvalidInterpretedPacket();
    return result;
}

// Does not wait, matching InterpretData, which gives no reply block when a free succeeds.
void TkDataBlockInterpreter::CallFreeRemoteObject(int dispatchIndex)
{
    TkDataBlock data;
    WriteVariant(Variant(dispatchIndex), data);
    data.SetSignature(CallSig | asFreeObject);
    SendCall(data, false);
}

HRESULT TkDataBlockInterpreter::CallGetDispIDs(int dispatchIndex, const QStringList &names, std::vector<int> &dispIds)
{
    // The request carries one name; more than one, or none, is turned down without sending.
    if (names.size() != 1)
        return E_NOTIMPL;
    TkDataBlock data;
    WriteVariant(Variant(dispatchIndex), data);
    WriteVariant(Variant(names.front()), data);
    data.SetSignature(CallSig | asGetID);
    auto reply = SendCall(data, true);
    bool byRef = false;
    const HRESULT status = ReadVariant(*reply, byRef).ToInt();
    // The id follows only after S_OK; for an unknown name DoGetIDsOfNames writes the status alone.
    if (status == S_OK)
        dispIds.assign(1, ReadVariant(*reply, byRef).ToInt());
    return status;
}

// The request is object index, member id, flags, whether a result is wanted, argument count, named
// count and the arguments. The reply is the status, then error code and text if the call raised,
// then the by-reference values, then the result. DoInvoke reads and writes the same sequence, so
// both must change together.
HRESULT TkDataBlockInterpreter::CallRemoteInvoke(int dispatchIndex, int dispId, quint16 flags,
                                                 std::vector<Variant> &params, Variant *result, TExcepInfo *excepInfo)
{
    TkDataBlock data;
    WriteVariant(Variant(dispatchIndex), data);
    WriteVariant(Variant(dispId), data);
    WriteVariant(Variant(flags), data);
    WriteVariant(Variant(result != nullptr), data);
    WriteVariant(Variant(int(params.size())), data);
    WriteVariant(Variant(0), data); // no named arguments
    for (const Variant &p : params)
        WriteVariant(p, data);
    data.SetSignature(CallSig | asInvoke);
    auto reply = SendCall(data, true);
    bool byRef = false;
    const HRESULT status = ReadVariant(*reply, byRef).ToInt();
    if (status == DISP_E_EXCEPTION) {
        // Read even when the caller passes no excepInfo, since the by-reference values come after
        // it in the block.
        TExcepInfo info;
        info.scode = ReadVariant(*reply, byRef).ToInt();
        info.Description = ReadVariant(*reply, byRef).ToString();
        if (excepInfo)
            *excepInfo = info;
    }
    // Only by-reference arguments come back, in the order they were sent, and each is stored into
    // the variable the caller's reference points to.
    for (Variant &p : params) {
        if (p.IsByRef())
            p.AssignThrough(ReadVariant(*reply, byRef));
    }
    if (result && reply->Remaining() > 0)
        *result = ReadVariant(*reply, byRef);
    return status;
}

// Every exception raised while handling a request, a wrong signature included, becomes an error
// block, so the peer learns the reason. A half-written reply is dropped with it, as ErrorBlock
// starts a new one. Null means there is nothing to send back.
std::unique_ptr<TkDataBlock> TkDataBlockInterpreter::InterpretData(TkDataBlock &data)
{
    const int action = data.Action();
    try {
        if ((data.GetSignature() & 0xFF00) != CallSig)
            InvalidInterpretedPacket();
        auto reply = std::make_unique<TkDataBlock>();
        reply->SetSignature(ResultSig | action);
        switch (action) {
        case asCreateObject: DoCreateObject(data, *reply); break;
        case asGetID: DoGetIDsOfNames(data, *reply); break;
        case asInvoke: DoInvoke(data, *reply); break;
        case asFreeObject: DoFreeObject(data); return nullptr;
        case asGetServers:
        // No server list is kept here, so the answer is an empty array: bounds 0 to -1 hold no
        // elements.
        case asGetAppServers: WriteVariant(VarArrayCreate(0, -1, varVariant), *reply); break;
        default: throw Exception(QStringLiteral("Invalid data packet"));
        }
        return reply;
    } catch (const std::exception &e) {
        return ErrorBlock(QString::fromUtf8(e.what()), *this);
    }
}

void TkDataBlockInterpreter::DoCreateObject(TkDataBlock &data, TkDataBlock &reply)
{
    bool byRef = false;
    const QString name = ReadVariant(data, byRef).ToString();
    std::shared_ptr<IDispatch> object = objectFactory ? objectFactory(name) : nullptr;
    if (!object)
        throw Exception(QStringLiteral("Class not registered: %1").arg(name));
    // Writing the variant stores the object in localObjects; the slot number in the reply is what
    // later calls name it by.
    WriteVariant(Variant(object), reply);
}

void TkDataBlockInterpreter::DoGetIDsOfNames(TkDataBlock &data, TkDataBlock &reply)
{
    bool byRef = false;
    const int index = ReadVariant(data, byRef).ToInt();
    const QString name = ReadVariant(data, byRef).ToString();
    const int id = LockObject(index)->GetIDsOfName(name);
    if (id < 0) {
        WriteVariant(Variant(DISP_E_UNKNOWNNAME), reply);
        return;
    }
    WriteVariant(Variant(S_OK), reply);
    WriteVariant(Variant(id), reply);
}

void TkDataBlockInterpreter::DoInvoke(TkDataBlock &data, TkDataBlock &reply)
{
    bool byRef = false;
    const int index = ReadVariant(data, byRef).ToInt();
    const int dispId = ReadVariant(data, byRef).ToInt();
    ReadVariant(data, byRef); // flags: every member is a method here
    const bool resultWanted = ReadVariant(data, byRef).ToBool();
    const int argCount = ReadVariant(data, byRef).ToInt();
    const int namedCount = ReadVariant(data, byRef).ToInt();
    // Checked before the vectors below are sized from argCount.
    if (argCount < 0 || argCount > kMaxArgs || namedCount < 0 || namedCount > argCount)
        InvalidInterpretedPacket();
    // Read only to move past them to the arguments, which are handled by position.
    for (int i = 0; i < namedCount; ++i)
        ReadVariant(data, byRef);
    // Storage in dispatch order, handed to the object in source order.
    std::vector<Variant> values(static_cast<size_t>(argCount));
    // Remembers which arguments came by reference, because only those may be written back; the
    // caller reads exactly that many.
    std::vector<bool> refs(static_cast<size_t>(argCount));
    for (int i = 0; i < argCount; ++i) {
        bool isRef = false;
        values[size_t(i)] = ReadVariant(data, isRef);
        refs[size_t(i)] = isRef;
    }
    std::shared_ptr<IDispatch> object = LockObject(index);
    std::vector<Variant> args;
    args.reserve(size_t(argCount));
    // The last received argument is the first in source order: f(a, b) arrives as b, a and is
    // passed on as a, b. References point into values, which must therefore keep its size until
    // the call is over.
    for (int i = argCount - 1; i >= 0; --i)
        args.push_back(refs[size_t(i)] ? Variant::Ref(values[size_t(i)]) : values[size_t(i)]);
    Variant result;
    HRESULT status = S_OK;
    QString description;
    // An exception from the object itself becomes a status instead of an error block, so
    // by-reference values changed before it still travel back.
    try {
        result = object->Invoke(dispId, args);
    } catch (const std::exception &e) {
        status = DISP_E_EXCEPTION;
        description = QString::fromUtf8(e.what());
    }
    args.clear();
    WriteVariant(Variant(status), reply);
    if (status == DISP_E_EXCEPTION) {
        WriteVariant(Variant(E_FAIL), reply);
        WriteVariant(Variant(description), reply);
    }
    for (int i = 0; i < argCount; ++i) {
        if (refs[size_t(i)])
            WriteVariant(values[size_t(i)], reply);
    }
    // Written after a failed call too, then as an empty variant, since the caller takes whatever
    // remains as the result.
    if (resultWanted)
        WriteVariant(result, reply);
}

void TkDataBlockInterpreter::DoFreeObject(TkDataBlock &data)
{
    bool byRef = false;
    ReleaseObject(ReadVariant(data, byRef).ToInt());
}

// Registers itself so that the interpreter can detach it; from then on the proxy owns the remote
// object and frees it when destroyed.
TkDataDispatch::TkDataDispatch(TkDataBlockInterpreter *interpreter, int dispatchIndex)
    : interpreter(interpreter), dispatchIndex(dispatchIndex)
{
    interpreter->AddDispatch(this);
}

TkDataDispatch::~TkDataDispatch()
{
    // A detached proxy has no connection left to send the free request over.
    if (!interpreter)
        return;
    interpreter->RemoveDispatch(this);
    try {
        interpreter->CallFreeRemoteObject(dispatchIndex);
    } catch (const std::exception &) {
        // Safe to drop: a destructor cannot report, and the gateway drops the object with the connection.
    }
}

void TkDataDispatch::Detach()
{
    if (interpreter)
        interpreter->RemoveDispatch(this);
    interpreter = nullptr;
}

int TkDataDispatch::GetIDsOfName(const QString &name)
{
    if (!interpreter)
        throw Exception(QStringLiteral("Not connected"));
    std::vector<int> ids;
    const HRESULT status = interpreter->CallGetDispIDs(dispatchIndex, QStringList{name}, ids);
    // Gives -1 for any failure status, the same sign for "not found" that DispatchCall and
    // DoGetIDsOfNames test for.
    return status == S_OK && !ids.empty() ? ids.front() : -1;
}

Variant TkDataDispatch::Invoke(int dispId, const std::vector<Variant> &args)
{
    return Call(dispId, args, DISPATCH_METHOD | DISPATCH_PROPERTYGET, true);
}

Variant TkDataDispatch::Call(int dispId, const std::vector<Variant> &args, quint16 flags, bool resultWanted)
{
    if (!interpreter)
        throw Exception(QStringLiteral("Not connected"));
    // Arguments travel last first, so the list is reversed here and DoInvoke turns it round again.
    std::vector<Variant> params(args.rbegin(), args.rend());
    Variant result;
    TExcepInfo info;
    const HRESULT status =
            interpreter->CallRemoteInvoke(dispatchIndex, dispId, flags, params, resultWanted ? &result : nullptr, &info);
    // A raised exception carries the remote text; other failures have only a status, for which
    // OleErrorText supplies the words.
    if (status == DISP_E_EXCEPTION)
        throw EOleException(info.Description, info.scode);
    if (status != S_OK)
        throw EOleException(OleErrorText(status), status);
    return result;
}

QString OleErrorText(HRESULT status)
{
    switch (status) {
    case DISP_E_UNKNOWNNAME: return QStringLiteral("Unknown name.");
    case DISP_E_MEMBERNOTFOUND: return QStringLiteral("Member not found.");
    case DISP_E_BADPARAMCOUNT: return QStringLiteral("Invalid number of parameters.");
    case E_NOTIMPL: return QStringLiteral("Not implemented");
    // The cast to unsigned prints a negative status as its bit pattern, for example "OLE error
    // 80004005" for E_FAIL.
    default: return QStringLiteral("OLE error %1")
                .arg(QStringLiteral("%1").arg(quint32(status), 8, 16, QLatin1Char('0')).toUpper());
    }
}

// Looks the member up by name and then calls it, so on a proxy one call costs two exchanges.
Variant DispatchCall(IDispatch &object, const QString &name, const std::vector<Variant> &args, bool resultWanted)
{
    const int dispId = object.GetIDsOfName(name);
    if (dispId < 0)
        throw EOleException(OleErrorText(DISP_E_UNKNOWNNAME), DISP_E_UNKNOWNNAME);
    // A proxy can tell the other side that no result is wanted, which saves sending it back; the
    // plain Invoke of other objects has no such option.
    if (auto *proxy = dynamic_cast<TkDataDispatch *>(&object))
        return proxy->Call(dispId, args, resultWanted ? DISPATCH_METHOD | DISPATCH_PROPERTYGET : DISPATCH_METHOD,
                           resultWanted);
    return object.Invoke(dispId, args);
}
