#pragma once

// Records as XML attribute texts, as stored texts and as rows of the managed library's data set: the
// escapes, the value texts, the mapping between field types and the library's type names and provider
// type codes, the copies between a data set and a managed data set, and compressed Base64 portions.

#include "Platform/data/DB.h"
#include "Platform/rtl/DateTime.h"

#include <QString>

class TDataSet;
class TField;
class TNetDataSet;
class Variant;

// Ordinals of two field types beyond the platform's enumeration, as the type table counts them.
inline constexpr TFieldType ftExtended = static_cast<TFieldType>(45);
inline constexpr TFieldType ftSingle = static_cast<TFieldType>(51);

// "&" "<" ">" "'" '"' CR LF, in this order.
QString XmlEscape(const QString &text);
// "&lt;" "&gt;" "&apos;" "&amp;" "&quot;", in this order; "&#13;" and "&#10;" stay.
QString XmlUnescape(const QString &text);

// "" for a null value, else ' name="value"' (the name prefixed "_XMLPREFIX_" when it starts with a digit
// or with "XML" in any case).
QString FieldToXmlAttribute(const QString &attributeName, const TField *field, bool useOldValue);
// A field name as an XML attribute name: one starting with a digit or "XML" gets the prefix "_XMLPREFIX_".
QString XmlAttributeName(const QString &name);
// yyyy-mm-ddThh:nn:ss.zzz
QString DateTimeToIsoText(TDateTime value);
// 15 significant digits, no exponent (at most eight decimals then), "." as the decimal separator.
QString FloatToXmlText(double value);
// The general float text with "." as the decimal separator (an exponent stays).
QString FloatToDotString(double value);
// The field's current text; date-times as stored texts, floats and currencies with ".".
QString FieldToStoredText(const TField *field);

// Raise an Exception naming the type that is not supported.
QString NetTypeNameOfFieldType(TFieldType fieldType);
int NetTypeCodeOfFieldType(TFieldType fieldType);
TFieldType FieldTypeOfNetTypeName(const QString &netTypeName, int size);

// Replaces the managed data set's columns and rows by the data set's (nested data sets left out).
void CopyDataSetToNetDataSet(TDataSet *dataSet, TNetDataSet *netDataSet);
// Writes the changed values of the managed data set's current row into the data set's current record.
void CopyNetChangesToDataSet(TNetDataSet *netDataSet, TDataSet *dataSet);

// Null for "", else the inflated bytes of Base64 of a zlib stream, as a byte array.
Variant InflateBase64ToByteArray(const QString &text);
