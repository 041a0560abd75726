// Names and classes of the field types shared by the data set, its fields and the data packets.

#include "Platform/data/DB.h"

// Looks the name up by the type's ordinal, so the list must keep the order of TFieldType:
// ftLargeint is 25 and finds "Largeint".
QString FieldTypeName(TFieldType type)
{
    static const char *const names[] = {
        "Unknown", "String", "Smallint", "Integer", "Word", "Boolean", "Float", "Currency", "BCD", "Date", "Time",
        "DateTime", "Bytes", "VarBytes", "AutoInc", "Blob", "Memo", "Graphic", "FmtMemo", "ParadoxOle",
        "DBaseOle", "TypedBinary", "Cursor", "FixedChar", "WideString", "Largeint", "ADT", "Array", "Reference",
        "DataSet", "OraBlob", "OraClob", "Variant", "Interface", "IDispatch", "Guid", "TimeStamp", "FMTBcd",
        "FixedWideChar", "WideMemo",
    };
    const int i = int(type);
    // Guards the index against values cast from other integers: -1 or 40 gives "Unknown".
    if (i < 0 || i >= int(sizeof(names) / sizeof(names[0])))
        return QStringLiteral("Unknown");
    return QString::fromLatin1(names[i]);
}

// Memos hold text too but are counted by IsBlobType, not here.
bool IsStringType(TFieldType t)
{
    return t == ftString || t == ftFixedChar || t == ftWideString || t == ftFixedWideChar || t == ftGuid;
}

bool IsBlobType(TFieldType t)
{
    return t == ftBlob || t == ftMemo || t == ftGraphic || t == ftFmtMemo || t == ftTypedBinary || t == ftWideMemo
           || t == ftOraBlob || t == ftOraClob;
}

// ftFMTBcd is both variable-length and numeric, while ftBCD is numeric only, so the two tests do
// not exclude each other.
bool IsVarLengthType(TFieldType t)
{
    return IsStringType(t) || IsBlobType(t) || t == ftBytes || t == ftVarBytes || t == ftDataSet || t == ftFMTBcd;
}

// Booleans and date types are not numeric here. Each type that IsIntegerType accepts must also be
// listed in this switch.
bool IsNumericType(TFieldType t)
{
    switch (t) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint: case ftFloat: case ftCurrency:
    case ftBCD: case ftFMTBcd:
        return true;
    default:
        return false;
    }
}

bool IsIntegerType(TFieldType t)
{
    return t == ftSmallint || t == ftInteger || t == ftWord || t == ftAutoInc || t == ftLargeint;
}

bool IsDateTimeType(TFieldType t) { return t == ftDate || t == ftTime || t == ftDateTime || t == ftTimeStamp; }
