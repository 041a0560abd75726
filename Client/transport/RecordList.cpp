/*
 * Builds, reads and copies record list documents, and packs single records for them. On the way
 * out, BuildRecordList writes one item per entry, and AddRecordListItem calls the entry's packet
 * callback, for which CompleteRecordPacket can do the work. On the way in, LoadRecordListText
 * recognises a pasted text, loads it and returns its records, which PutRecordsIntoRequest copies
 * into a request body. The caller supplies the XML document in both directions.
 */
#include "Client/transport/RecordList.h"

#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/Variant.h"

#include "Platform/rtl/Base64.h"
#include "Platform/xml/XMLDocument.h"

IXMLObjects AddRecordListItem(const IXMLObjectList &list, const TRecordListEntry &entry,
                              const QString &sqlDatabaseName)
{
    const IXMLObjects item = list.Objects().Add();
    item.Set_ksViewId(entry.ksViewId);
    item.Set_ksObjectId(-1);
    int id;
    // The text "17" gives 17 and "A17" gives -1; id has no value of its own until the conversion
    // succeeds.
    item.Set_ID(TryXmlTextToInteger(entry.KeyValue, id) ? id : -1);
    item.Set_Caption(entry.Caption);
    // An entry without a callback gets no CompleteData at all. Base64 text is plain ASCII, so the
    // Latin-1 conversion loses nothing.
    if (entry.CompleteRecordPacket)
        item.Set_CompleteData(QString::fromLatin1(Base64Encode(entry.CompleteRecordPacket())));
    item.Set_SQLDatabaseName(sqlDatabaseName);
    return item;
}

IXMLObjectList BuildRecordList(TXMLDocument &doc, TRecordListType listType, const QList<TRecordListEntry> &entries,
                               const QString &sqlDatabaseName)
{
    doc.SetActive(false);
    const IXMLObjectList list = GetObjectList(doc);
    list.Set_ListType(listType);
    for (const TRecordListEntry &e : entries)
        AddRecordListItem(list, e, sqlDatabaseName);
    return list;
}

QString RecordListItemText(const IXMLObjectList &list)
{
    const IXMLObjectsList items = list.Objects();
    return items.Count() ? items.Items(0).XML() : QString();
}

TRecordListText RecognizeRecordListText(const QString &text)
{
    // Tested first because a list also holds "<Objects>" items and would otherwise pass for a
    // single record. The search is for the bare tag, so one with attributes is not recognised.
    if (text.contains(QLatin1String("<ObjectList>")))
        return TRecordListText::ObjectList;
    if (text.contains(QLatin1String("<Objects>")))
        return TRecordListText::Objects;
    return TRecordListText::None;
}

QList<IXMLObjects> LoadRecordListText(TXMLDocument &doc, const QString &text)
{
    QList<IXMLObjects> records;
    switch (RecognizeRecordListText(text)) {
    case TRecordListText::None:
        break;
    case TRecordListText::ObjectList: {
        doc.LoadFromXML(text);
        const IXMLObjectsList items = GetObjectList(doc).Objects();
        const int n = items.Count();
        records.reserve(n);
        for (int i = 0; i < n; ++i)
            records.append(items.Items(i));
        break;
    }
    case TRecordListText::Objects:
        doc.LoadFromXML(text);
        records.append(GetObjects(doc));
        break;
    }
    return records;
}

void PutRecordsIntoRequest(const IXMLBody &body, const QList<IXMLObjects> &records)
{
    const IXMLObjectsList items = body.ObjectList().Objects();
    items.Clear();
    for (const IXMLObjects &from : records) {
        const IXMLObjects to = items.Add();
        to.Set_ksViewId(from.ksViewId());
        to.Set_ksObjectId(from.ksObjectId());
        to.Set_ID(from.ID());
        to.Set_Caption(from.Caption());
        for (const char *name : {"CompleteData", "SQLDatabaseName"}) {
            const QString value = from.ChildValue(name);
            // Tests for null, not for empty: a value that is empty but not null is still copied.
            if (!value.isNull())
                to.SetChildValue(name, value);
        }
    }
}

namespace {

// Calculated and lookup fields fail this test, so the copy's structure holds only fields with data
// of their own.
bool IsStoredField(const TField *f) { return f->FieldKind() == fkData; }

// The definitions of the stored fields of from, nested tables with theirs.
void DefineLike(TDataSet &from, TFieldDefs &defs)
{
    for (int i = 0; i < from.FieldCount(); ++i) {
        TField *f = from.Fields(i);
        if (!IsStoredField(f))
            continue;
        if (auto *nested = dynamic_cast<TDataSetField *>(f)) {
            // The nested table's own fields go into the child definitions by recursion, so tables
            // within nested tables keep their structure too.
            TFieldDef *def = defs.AddFieldDef();
            def->Name = f->FieldName();
            def->DataType = ftDataSet;
            if (TClientDataSet *inner = nested->NestedDataSet())
                DefineLike(*inner, *def->ChildDefs());
            continue;
        }
        defs.Add(f->FieldName(), f->DataType(), f->Size(), f->Required);
    }
}

void CopyCurrentRow(TDataSet &from, TClientDataSet &to);

// Every row of a nested table of from into the same nested table of to's row being appended. The rows are
// read in place: moving the nested cursor would write the nested table back into its owner's row.
void CopyNestedRows(TClientDataSet &from, TClientDataSet &to)
{
    const int count = from.RecordCount();
    for (int pos = 0; pos < count; ++pos)
        from.ReadViewRow(pos, [&from, &to] { CopyCurrentRow(from, to); });
}

void CopyCurrentRow(TDataSet &from, TClientDataSet &to)
{
    // The row must be open before the nested rows are copied, since they belong to the row being
    // appended, and Post comes only after the last field.
    to.Append();
    for (int i = 0; i < to.FieldCount(); ++i) {
        TField *target = to.Fields(i);
        // Matched by name and led by the fields of the copy; a field that the source lacks stays
        // as Append left it.
        TField *source = from.FindField(target->FieldName());
        if (!source)
            continue;
        if (auto *nested = dynamic_cast<TDataSetField *>(target)) {
            auto *sourceNested = dynamic_cast<TDataSetField *>(source);
            TClientDataSet *inner = sourceNested ? sourceNested->NestedDataSet() : nullptr;
            if (inner && inner->Active() && nested->NestedDataSet())
                CopyNestedRows(*inner, *nested->NestedDataSet());
            continue;
        }
        if (!source->IsNull())
            target->SetValue(source->Value());
    }
    to.Post();
}

} // namespace

QByteArray CompleteRecordPacket(TDataSet *dataSet)
{
    // A null dataSet also ends in the exception, because the cast of a null pointer gives null.
    auto *cds = dynamic_cast<TClientDataSet *>(dataSet);
    if (!cds)
        throw Exception(QStringLiteral("Not a custom client dataset!"));
    if (cds->RecordCount() <= 1)
        return cds->Data();
    // The record and its nested rows copied into an empty table of the same structure: the cost is the
    // record's, not the whole table's.
    TClientDataSet copy;
    // The order matters: the definitions must be complete before CreateDataSet makes the table
    // from them, and logging goes off before the row is copied, so that the row does not enter the
    // change log as an insertion.
    DefineLike(*cds, *copy.FieldDefs());
    copy.CreateDataSet();
    copy.SetLogChanges(false);
    CopyCurrentRow(*cds, copy);
    return copy.Data();
}
