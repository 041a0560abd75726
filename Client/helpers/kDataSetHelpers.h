#pragma once

#include "Platform/data/DB.h"
#include "Platform/rtl/DateTime.h"

#include <QString>
#include <QStringList>

class QBuffer;
class QIODevice;
class TClientDataSet;
class TDataSet;
class TField;
class Variant;

// Index, change-packet, copy, clipboard and edit-mask helpers shared by grids and forms.

// Tag of a client data set that holds a change packet (delta).
constexpr int DeltaDataSetTag = 719;

// Finds or adds the index on fields ("F1;F2") and, with select, makes it current. Gives the index's
// name, "" when the data set is closed or a field is missing.
QString EnsureDataSetIndex(TClientDataSet *dataSet, const QString &indexName, const QString &fields,
                           bool descending, bool select, bool keepPosition);
QString EnsureDataSetIndexEx(TClientDataSet *dataSet, const QString &indexName, const QString &fields,
                             const QString &descFields, bool select, int groupingLevel, bool keepPosition);

// Unassigned, empty or null.
bool VarIsBlank(const Variant &value);

// Equally named field values of source's current record into target's.
void CopyMatchingFieldValues(TDataSet *source, TDataSet *target);

// In a change packet the new value, or the old one when the field did not change; otherwise the
// field's own value.
QString FieldCurrentText(const TField *field);
double FieldCurrentFloat(const TField *field);
TDateTime FieldCurrentDateTime(const TField *field);
double DataSetFieldCurrentFloat(const TDataSet *dataSet, const QString &fieldName);
TDateTime DataSetFieldCurrentDateTime(const TDataSet *dataSet, const QString &fieldName);

// Raw clipboard transfer under a MIME format. The reader leaves the stream alone when the clipboard
// has nothing in that format; otherwise it writes the bytes and rewinds the stream.
void ClipboardFormatToStream(QIODevice *stream, const QString &format);
void StreamToClipboardFormat(const QBuffer *stream, const QString &format);

// The metadata's mask text as a three-part edit mask; "" for a plain length, "" and "*" as they are.
QString NormalizeEditMask(const QString &maskText);
// The plain maximum length of a mask text; 0 for masks and anything that is not a number.
int LengthFromEditMask(const QString &maskText);

// The names of the data set's nested-table fields, into list (emptied first).
void ListNestedDataSetFields(TDataSet *dataSet, QStringList &list);
// True when one of the listed nested tables of the current row has rows.
bool AnyNestedDataSetHasRecords(TDataSet *dataSet, const QStringList &list);
// Deletes every row of the listed nested tables of the current row.
void ClearNestedDataSets(TDataSet *dataSet, const QStringList &list);
