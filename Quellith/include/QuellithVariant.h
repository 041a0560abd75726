/*
 * Turns a Variant into the plain QlValue that crosses the interface, and back. Going out,
 * QlValueOf writes numbers into the QlValue itself and puts texts, byte blocks and array elements
 * into a TQlValueStore, so the value is usable only while that store lives. Coming in, QlVariantOf
 * checks lengths and depth and builds objects of its own. Both recurse for arrays and leave
 * interface references to the unwrap and wrap functions of the caller. The sinks run the inward
 * conversion behind a noexcept Put.
 */
#pragma once

// Conversions between the automation value of both sides (Platform/rtl Variant) and the values that
// cross the interface. Both the program and the library compile these, so each side copies into memory
// of its own: texts and bytes are copied when they arrive, never shared with the other side.

#include "Quellith/include/Quellith.h"

#include "Platform/rtl/Variant.h"

#include <deque>
#include <functional>
#include <memory>
#include <vector>

// Keeps alive what the QlValues made for one call point at.
class TQlValueStore
{
public:
    // The pointer comes from the stored copy, not from the argument, so it outlives the caller's
    // text. Nothing is removed before the store itself goes.
    const char16_t *Text(const QString &text)
    {
        texts.push_back(text);
        return reinterpret_cast<const char16_t *>(texts.back().utf16());
    }
    const void *Bytes(const QByteArray &bytes)
    {
        // The parameter hides the member of the same name, hence this->.
        this->bytes.push_back(bytes);
        return this->bytes.back().constData();
    }
    QlValue *Values(size_t count)
    {
        // The vector gets its full size at once and is not resized later, and a deque does not
        // move its elements on push, so the pointer holds while nested arrays are added.
        arrays.emplace_back(count);
        return arrays.back().data();
    }

private:
    std::deque<QString> texts;
    std::deque<QByteArray> bytes;
    std::deque<std::vector<QlValue>> arrays;
};

// How each side turns its own interface references into crossing ones and back.
using TQlUnwrap = std::function<IQlUnknown *(const Variant &value)>;
using TQlWrap = std::function<Variant(IQlUnknown *intf, bool dispatch)>;

// Limits on values that arrive: nested arrays and element counts.
constexpr int kQlMaxArrayDepth = 8;
// 16,777,216 elements; it bounds the reserve that QlVariantOf makes from a length the other side
// supplied.
constexpr int32_t kQlMaxArrayElements = 1 << 24;

inline QlValue QlTextValue(const QString &text, TQlValueStore &store)
{
    QlValue v;
    v.Type = qlBStr;
    v.Data = store.Text(text);
    // Counted in UTF-16 units, not bytes: "abc" gives 3, a character outside the basic plane
    // counts as 2.
    v.Length = static_cast<int32_t>(text.size());
    return v;
}

inline QlValue QlIntValue(int32_t value)
{
    QlValue v;
    v.Type = qlI4;
    v.IntValue = value;
    return v;
}

inline QlValue QlBoolValue(bool value)
{
    QlValue v;
    v.Type = qlBool;
    // Automation's true has all bits set, hence -1; QlVariantOf accepts any non-zero value.
    v.BoolValue = value ? -1 : 0;
    return v;
}

inline QlValue QlInterfaceValue(IQlUnknown *intf, bool dispatch = true)
{
    QlValue v;
    // A null reference travels as qlEmpty, so the receiver gets an empty Variant and its wrap
    // function is not called.
    v.Type = intf ? (dispatch ? qlDispatch : qlUnknown) : qlEmpty;
    v.Interface = intf;
    return v;
}

inline QString QlTextOf(QlText text)
{
    if (!text.Data || text.Length <= 0)
        return QString();
    return QString(reinterpret_cast<const QChar *>(text.Data), text.Length);
}

// The result borrows the buffer of the text, which must outlive it and stay unchanged; a temporary
// is good only within the expression that uses the result.
inline QlText QlTextFor(const QString &text)
{
    return QlText{reinterpret_cast<const char16_t *>(text.utf16()), static_cast<int32_t>(text.size())};
}

// A Variant as a crossing value; raises EVariantBadVarTypeError for a kind that cannot cross.
inline QlValue QlValueOf(const Variant &value, TQlValueStore &store, const TQlUnwrap &unwrap = {}, int depth = 0)
{
    const Variant v = value.Deref();
    QlValue r;
    const TVarType t = VarType(v);
    // This test must precede the general array test, which a byte array also meets; the bytes then
    // cross as one block instead of one QlValue each.
    if (t == (varArray | varByte)) {
        const QByteArray bytes = v.ToBytes();
        r.Type = qlBytes;
        r.Data = store.Bytes(bytes);
        r.Length = static_cast<int32_t>(bytes.size());
        return r;
    }
    if (t & varArray) {
        // The outermost array has depth 0, so eight nested levels pass and a ninth is refused, as
        // in QlVariantOf.
        if (depth >= kQlMaxArrayDepth || VarArrayDimCount(v) != 1)
            throw EVariantBadVarTypeError(QStringLiteral("Invalid variant type"));
        const qsizetype n = v.ElementCount();
        // Nested calls put their data into the same store, so the whole tree of values lives
        // exactly as long as it does.
        QlValue *items = store.Values(static_cast<size_t>(n));
        for (qsizetype i = 0; i < n; ++i)
            items[i] = QlValueOf(v.ElementAt(i), store, unwrap, depth + 1);
        r.Type = qlArray;
        r.Data = items;
        r.Length = static_cast<int32_t>(n);
        return r;
    }
    switch (t) {
    case varEmpty: r.Type = qlEmpty; break;
    case varNull: r.Type = qlNull; break;
    case varSmallint: r.Type = qlI2; r.IntValue = v.ToInt(); break;
    case varInteger: r.Type = qlI4; r.IntValue = v.ToInt(); break;
    case varShortInt: r.Type = qlI1; r.IntValue = v.ToInt(); break;
    case varByte: r.Type = qlUI1; r.IntValue = v.ToInt(); break;
    case varWord: r.Type = qlUI2; r.IntValue = v.ToInt(); break;
    // Read as 64 bits because 4,000,000,000 is a valid value here and does not fit a signed 32-bit
    // int.
    case varLongWord: r.Type = qlUI4; r.IntValue = v.ToInt64(); break;
    case varInt64: r.Type = qlI8; r.IntValue = v.ToInt64(); break;
    // The bits are kept and the receiver casts them back: 18446744073709551615 travels as -1.
    case varUInt64: r.Type = qlUI8; r.IntValue = static_cast<int64_t>(v.ToUInt64()); break;
    case varSingle: r.Type = qlR4; r.RealValue = v.ToDouble(); break;
    case varDouble: r.Type = qlR8; r.RealValue = v.ToDouble(); break;
    case varDate: r.Type = qlDate; r.RealValue = v.ToDateTime().Value(); break;
    // The raw integer crosses and FromRaw rebuilds the amount, so nothing is rounded through a
    // double.
    case varCurrency: r.Type = qlCy; r.IntValue = v.ToCurrency().Raw(); break;
    case varBoolean: r.Type = qlBool; r.BoolValue = v.ToBool() ? -1 : 0; break;
    case varError: r.Type = qlError; r.IntValue = v.ErrorCode(); break;
    case varOleStr:
    case varString:
    case varUString: return QlTextValue(v.ToString(), store);
    case varDispatch:
    case varUnknown: {
        IQlUnknown *intf = unwrap ? unwrap(v) : nullptr;
        // A null result is accepted only for a Variant that is clear; a reference that unwrap
        // cannot turn, or that comes without an unwrap function, raises instead of silently
        // arriving empty.
        if (!intf && !VarIsClear(v))
            throw EVariantBadVarTypeError(QStringLiteral("An interface of this kind cannot be passed"));
        return QlInterfaceValue(intf, t == varDispatch);
    }
    default: throw EVariantBadVarTypeError(QStringLiteral("Invalid variant type"));
    }
    return r;
}

// A crossing value as a Variant of this side; its texts and bytes are copied. Raises
// EVariantBadVarTypeError for a value that is not well formed.
inline Variant QlVariantOf(const QlValue &v, const TQlWrap &wrap = {}, int depth = 0)
{
    // Null data is well formed with length 0 only. The text, bytes and array cases call this
    // before they touch the pointer.
    auto needData = [&] {
        if (v.Length < 0 || (v.Length > 0 && !v.Data))
            throw EVariantBadVarTypeError(QStringLiteral("Invalid variant type"));
    };
    switch (v.Type) {
    case qlEmpty: return Variant();
    case qlNull: return Variant::Null();
    // The casts pick the Variant constructor, so a qlI2 comes back as a 16-bit value and not as a
    // plain int.
    case qlI2: return Variant(static_cast<qint16>(v.IntValue));
    case qlI4: return Variant(static_cast<int>(v.IntValue));
    case qlI1: return Variant(static_cast<qint8>(v.IntValue));
    case qlUI1: return Variant(static_cast<quint8>(v.IntValue));
    case qlUI2: return Variant(static_cast<quint16>(v.IntValue));
    case qlUI4: return Variant(static_cast<quint32>(v.IntValue));
    case qlI8: return Variant(static_cast<long long>(v.IntValue));
    case qlUI8: return Variant(static_cast<unsigned long long>(v.IntValue));
    case qlR4: return Variant(static_cast<float>(v.RealValue));
    case qlR8: return Variant(v.RealValue);
    case qlDate: return Variant(TDateTime(v.RealValue));
    case qlCy: return Variant(Currency::FromRaw(v.IntValue));
    case qlBool: return Variant(v.BoolValue != 0);
    case qlError: return Variant::Error(static_cast<qint32>(v.IntValue));
    case qlBStr:
        needData();
        return Variant(v.Length ? QString(static_cast<const QChar *>(v.Data), v.Length) : QString());
    case qlBytes:
        needData();
        return Variant(QByteArray(static_cast<const char *>(v.Data), v.Length));
    case qlArray: {
        needData();
        if (depth >= kQlMaxArrayDepth || v.Length > kQlMaxArrayElements)
            throw EVariantBadVarTypeError(QStringLiteral("Invalid variant type"));
        std::vector<Variant> items;
        items.reserve(static_cast<size_t>(v.Length));
        const auto *values = static_cast<const QlValue *>(v.Data);
        for (int32_t i = 0; i < v.Length; ++i)
            items.push_back(QlVariantOf(values[i], wrap, depth + 1));
        return VarArrayOf(items);
    }
    case qlDispatch:
    case qlUnknown:
        // Tested before wrap, so a null reference is accepted even where interfaces cannot be
        // received.
        if (!v.Interface)
            return Variant();
        if (!wrap)
            throw EVariantBadVarTypeError(QStringLiteral("An interface cannot be received here"));
        return wrap(v.Interface, v.Type == qlDispatch);
    default: throw EVariantBadVarTypeError(QStringLiteral("Invalid variant type"));
    }
}

// A sink that keeps what it is given as a Variant of this side.
class TQlVariantSink final : public IQlValueSink
{
public:
    explicit TQlVariantSink(TQlWrap wrap = {}) : wrap(std::move(wrap)) {}
    void Put(const QlValue &v) noexcept override
    {
        // An exception leaving a noexcept method would end the program. The failed flag tells a
        // malformed value from a truly empty one, as value is empty in both cases; the next good
        // Put resets it.
        try {
            value = QlVariantOf(v, wrap);
            failed = false;
        } catch (...) {
            value = Variant();
            failed = true;
        }
    }
    Variant value;
    bool failed = false;

private:
    TQlWrap wrap;
};

// A sink that keeps a text (an error text, for instance).
class TQlTextSink : public IQlValueSink
{
public:
    void Put(const QlValue &v) noexcept override
    {
        try {
            // A value of another kind gives an empty text, not its printed form.
            text = v.Type == qlBStr ? QlVariantOf(v).ToString() : QString();
        } catch (...) {
            text.clear();
        }
    }
    QString text;
};

inline QString QlGuidText(const QlGuid &g)
{
    // Each arg fills the lowest marker left. The widths keep leading zeros: a Data1 of 0x1F prints
    // as 0000001F. The first two bytes of Data4 form the fourth group, the other six the last.
    return QStringLiteral("{%1-%2-%3-%4%5-%6%7%8%9%10%11}")
            .arg(g.Data1, 8, 16, QLatin1Char('0'))
            .arg(g.Data2, 4, 16, QLatin1Char('0'))
            .arg(g.Data3, 4, 16, QLatin1Char('0'))
            .arg(g.Data4[0], 2, 16, QLatin1Char('0'))
            .arg(g.Data4[1], 2, 16, QLatin1Char('0'))
            .arg(g.Data4[2], 2, 16, QLatin1Char('0'))
            .arg(g.Data4[3], 2, 16, QLatin1Char('0'))
            .arg(g.Data4[4], 2, 16, QLatin1Char('0'))
            .arg(g.Data4[5], 2, 16, QLatin1Char('0'))
            .arg(g.Data4[6], 2, 16, QLatin1Char('0'))
            .arg(g.Data4[7], 2, 16, QLatin1Char('0'))
            .toUpper();
}
