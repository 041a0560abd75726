#pragma once

#include "Platform/rtl/Currency.h"
#include "Platform/rtl/DateTime.h"
#include "Platform/rtl/Exception.h"

#include <QByteArray>
#include <QString>

#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

// The OLE automation value: a tagged value whose type codes are the OLE codes, because the transport
// writes variants into its binary stream by these codes.
using TVarType = quint16;

constexpr TVarType varEmpty = 0x0000;
constexpr TVarType varNull = 0x0001;
constexpr TVarType varSmallint = 0x0002;
constexpr TVarType varInteger = 0x0003;
constexpr TVarType varSingle = 0x0004;
constexpr TVarType varDouble = 0x0005;
constexpr TVarType varCurrency = 0x0006;
constexpr TVarType varDate = 0x0007;
constexpr TVarType varOleStr = 0x0008;
constexpr TVarType varDispatch = 0x0009;
constexpr TVarType varError = 0x000A;
constexpr TVarType varBoolean = 0x000B;
constexpr TVarType varVariant = 0x000C;
constexpr TVarType varUnknown = 0x000D;
constexpr TVarType varShortInt = 0x0010;
constexpr TVarType varByte = 0x0011;
constexpr TVarType varWord = 0x0012;
constexpr TVarType varLongWord = 0x0013;
constexpr TVarType varInt64 = 0x0014;
constexpr TVarType varUInt64 = 0x0015;
constexpr TVarType varString = 0x0100;
constexpr TVarType varUString = 0x0102;
constexpr TVarType varTypeMask = 0x0FFF;
constexpr TVarType varArray = 0x2000;
constexpr TVarType varByRef = 0x4000;

class EVariantError : public Exception
{
public:
    using Exception::Exception;
};
// "Could not convert variant of type (X) into type (Y)"
class EVariantTypeCastError : public EVariantError
{
public:
    using EVariantError::EVariantError;
};
// "Variant overflow while converting variant of type (X) into type (Y)"
class EVariantOverflowError : public EVariantError
{
public:
    using EVariantError::EVariantError;
};
// "Variant or safe array index out of bounds"
class EVariantBadIndexError : public EVariantError
{
public:
    using EVariantError::EVariantError;
};
// "Invalid variant type"
class EVariantBadVarTypeError : public EVariantError
{
public:
    using EVariantError::EVariantError;
};
// "Error creating variant or safe array"
class EVariantArrayCreateError : public EVariantError
{
public:
    using EVariantError::EVariantError;
};
// "Variant is not an array"
class EVariantNotAnArrayError : public EVariantError
{
public:
    using EVariantError::EVariantError;
};
// "Invalid argument"
class EVariantInvalidArgError : public EVariantError
{
public:
    using EVariantError::EVariantError;
};

class Variant;

// An opaque interface reference (varUnknown). Lifetime is shared through std::shared_ptr.
class IUnknown
{
public:
    virtual ~IUnknown() = default;
};

// A late-bound object (varDispatch): members are looked up by name and called by number.
class IDispatch : public IUnknown
{
public:
    // -1 when the object has no member of that name.
    virtual int GetIDsOfName(const QString &name) = 0;
    // Out parameters arrive as Variant::Ref and are written with AssignThrough.
    virtual Variant Invoke(int dispId, const std::vector<Variant> &args) = 0;
};

struct VarArrayBound
{
    int Low = 0;
    int High = -1; // Low - 1 gives an empty dimension
};

struct VarArrayData;

class Variant
{
public:
    Variant() noexcept : vt(varEmpty), i64(0) {}
    Variant(bool value) noexcept : vt(varBoolean), i64(0) { b = value; }
    Variant(qint8 value) noexcept : vt(varShortInt), i64(value) {}
    Variant(quint8 value) noexcept : vt(varByte), i64(value) {}
    Variant(qint16 value) noexcept : vt(varSmallint), i64(value) {}
    Variant(quint16 value) noexcept : vt(varWord), i64(value) {}
    Variant(int value) noexcept : vt(varInteger), i64(value) {}
    Variant(quint32 value) noexcept : vt(varLongWord), i64(value) {}
    Variant(long value) noexcept : vt(varInt64), i64(value) {}
    Variant(unsigned long value) noexcept : vt(varUInt64) { u64 = value; }
    Variant(long long value) noexcept : vt(varInt64), i64(value) {}
    Variant(unsigned long long value) noexcept : vt(varUInt64) { u64 = value; }
    Variant(float value) noexcept : vt(varSingle), i64(0) { f = value; }
    Variant(double value) noexcept : vt(varDouble) { d = value; }
    Variant(Currency value) noexcept : vt(varCurrency), i64(value.Raw()) {}
    Variant(TDateTime value) noexcept : vt(varDate) { d = value.Value(); }
    Variant(const QString &value) : vt(varOleStr), s(value) {}
    Variant(QString &&value) noexcept : vt(varOleStr), s(std::move(value)) {}
    Variant(QLatin1String value) : vt(varOleStr), s(value) {}
    Variant(const char *utf8) : vt(varOleStr), s(QString::fromUtf8(utf8)) {}
    Variant(char *utf8) : Variant(static_cast<const char *>(utf8)) {}
    // A byte array varArray | varByte, bounds 0 .. size - 1, sharing the bytes.
    Variant(const QByteArray &bytes);
    // varDispatch when T is an IDispatch, varUnknown otherwise.
    template <class T>
        requires std::is_base_of_v<IUnknown, T>
    Variant(std::shared_ptr<T> intf) : vt(varEmpty), i64(0)
    {
        if constexpr (std::is_base_of_v<IDispatch, T>)
            InitInterface(varDispatch, std::shared_ptr<IUnknown>(std::move(intf)));
        else
            InitInterface(varUnknown, std::shared_ptr<IUnknown>(std::move(intf)));
    }
    // No implicit bool from a stray pointer, no guessing what a char or nullptr means.
    template <class T>
    Variant(T *) = delete;
    Variant(std::nullptr_t) = delete;
    Variant(char) = delete;

    Variant(const Variant &other);
    Variant(Variant &&other) noexcept;
    Variant &operator=(const Variant &other);
    Variant &operator=(Variant &&other) noexcept;
    ~Variant();

    static Variant Null();
    static Variant Error(qint32 code);
    // varByRef | the target's type: reads and AssignThrough go to the target, which must outlive the
    // reference. Copies of a reference refer to the same target.
    static Variant Ref(Variant &target);

    // The type code with the varArray and varByRef bits, as VarType.
    TVarType Type() const;
    bool IsByRef() const { return vt == varByRef; }
    // The value itself, without the reference.
    Variant Deref() const;
    // Writes the referred target, or this variant when it is not a reference.
    void AssignThrough(const Variant &value);

    // Conversions by the OLE rules that the server's values follow: see VarToStr and VarAsType.
    QString ToString() const;
    int ToInt() const;
    qint64 ToInt64() const;
    quint64 ToUInt64() const;
    double ToDouble() const;
    Currency ToCurrency() const;
    bool ToBool() const;
    TDateTime ToDateTime() const;
    // The bytes of a varArray | varByte, shared rather than copied.
    QByteArray ToBytes() const;
    // The interface of a varDispatch or varUnknown (an unknown that is not a dispatch gives an error).
    std::shared_ptr<IDispatch> ToDispatch() const;
    std::shared_ptr<IUnknown> ToUnknown() const;
    qint32 ErrorCode() const;

    // Array elements by one index per dimension; a typed array converts a put value to its element type.
    Variant GetElement(std::initializer_list<int> indices) const;
    Variant GetElement(std::span<const int> indices) const;
    void PutElement(std::initializer_list<int> indices, const Variant &value);
    void PutElement(std::span<const int> indices, const Variant &value);
    // Elements in storage order (the first index runs fastest), for streaming whole arrays.
    qsizetype ElementCount() const;
    Variant ElementAt(qsizetype flat) const;
    void PutElementAt(qsizetype flat, const Variant &value);

    // "Integer(5)", "OleStr(\"a\")", "Array Byte[0..2](01 02 03)": for tests and logs.
    QString DebugString() const;

    void swap(Variant &other) noexcept;

private:
    friend struct VariantAccess;

    void InitInterface(TVarType type, std::shared_ptr<IUnknown> intf);
    void Clear() noexcept;
    void CopyFrom(const Variant &other);
    void MoveFrom(Variant &&other) noexcept;

    TVarType vt;
    union {
        bool b;
        qint64 i64; // every integer type, currency's raw value and the error code
        quint64 u64;
        float f;
        double d; // double and date
        QString s;
        std::shared_ptr<IUnknown> intf;
        std::shared_ptr<VarArrayData> arr;
        Variant *ref;
    };
    // Numbers compare by value across types, texts as texts, a number with a text by the text's value.
    // Null equals only Null and orders before every value. Equality never throws (values that cannot be
    // compared are unequal); ordering them throws EVariantTypeCastError. Found through the arguments
    // only, so that unrelated types never try to convert to Variant for them.
    friend bool operator==(const Variant &a, const Variant &b);
    friend bool operator<(const Variant &a, const Variant &b);
    friend bool operator<=(const Variant &a, const Variant &b);
    friend bool operator>(const Variant &a, const Variant &b);
    friend bool operator>=(const Variant &a, const Variant &b);
};

inline void swap(Variant &a, Variant &b) noexcept { a.swap(b); }

TVarType VarType(const Variant &v);
// "Integer", "Array Byte", "ByRef OleStr"
QString VarTypeName(TVarType type);

bool VarIsNull(const Variant &v);
bool VarIsEmpty(const Variant &v);
// Empty, or an interface reference to nothing.
bool VarIsClear(const Variant &v);
bool VarIsArray(const Variant &v);
bool VarIsStr(const Variant &v);
// Integer types and Boolean: the values that compare and convert as whole numbers.
bool VarIsOrdinal(const Variant &v);
// Single, Double and Currency.
bool VarIsFloat(const Variant &v);
bool VarIsNumeric(const Variant &v);

// Null and Empty give "", Boolean "True"/"False", numbers and dates with the current format settings.
QString VarToStr(const Variant &v);
// The default for Null, VarToStr otherwise.
QString VarToStrDef(const Variant &v, const QString &defaultText);
// The value converted to another type; varEmpty and varNull give those values. Throws
// EVariantTypeCastError, EVariantOverflowError or EVariantBadVarTypeError.
Variant VarAsType(const Variant &v, TVarType type);

enum TVariantRelationship { vrEqual, vrLessThan, vrGreaterThan, vrNotEqual };
// Null and Empty equal only themselves; other values compare as the operators do.
TVariantRelationship VarCompareValue(const Variant &a, const Variant &b);
// Equality in which Null equals Null and differs from everything else.
bool VarSameValue(const Variant &a, const Variant &b);

// Arrays. Dimensions are counted from 1.
Variant VarArrayCreate(const std::vector<VarArrayBound> &bounds, TVarType elementType);
Variant VarArrayCreate(int low, int high, TVarType elementType);
// varArray | varVariant, bounds 0 .. count - 1.
Variant VarArrayOf(const std::vector<Variant> &values);
int VarArrayDimCount(const Variant &v); // 0 when not an array
int VarArrayLowBound(const Variant &v, int dim);
int VarArrayHighBound(const Variant &v, int dim);
// Changes the high bound of the last dimension, keeping the elements that remain.
void VarArrayRedim(Variant &v, int highBound);
Variant VarArrayFromBytes(const QByteArray &bytes);
QByteArray VarArrayToBytes(const Variant &v);

// For test output.
void PrintTo(const Variant &v, std::ostream *os);
