#include "Client/transport/RecordList.h"

#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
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
    item.Set_ID(TryXmlTextToInteger(entry.KeyValue, id) ? id : -1);
    item.Set_Caption(entry.Caption);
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
            if (!value.isNull())
                to.SetChildValue(name, value);
        }
    }
}

QByteArray CompleteRecordPacket(TDataSet *dataSet)
{
    auto *cds = dynamic_cast<TClientDataSet *>(dataSet);
    if (!cds)
        throw Exception(QStringLiteral("Not a custom client dataset!"));
    if (cds->RecordCount() <= 1)
        return cds->Data();

    // The copy holds the rows in their stored order, so the current record is found again by its values.
    auto isStored = [](const TField *f) {
        return f->FieldKind() == fkData && f->DataType() != ftDataSet;
    };
    QList<Variant> current;
    for (int i = 0; i < cds->FieldCount(); ++i)
        if (isStored(cds->Fields(i)))
            current << cds->Fields(i)->Value();

    TClientDataSet copy;
    copy.SetData(cds->Data());
    copy.SetLogChanges(false);
    // Found first, then the others deleted from the end, so that deleting never moves the cursor onto it.
    int keep = 0;
    for (copy.First(); !copy.Eof() && keep == 0; copy.Next()) {
        bool same = true;
        for (int i = 0, k = 0; same && i < copy.FieldCount(); ++i)
            if (isStored(copy.Fields(i)))
                same = VarSameValue(copy.Fields(i)->Value(), current.value(k++));
        if (same)
            keep = copy.RecNo();
    }
    for (int recNo = copy.RecordCount(); recNo >= 1; --recNo) {
        if (recNo == keep)
            continue;
        copy.SetRecNo(recNo);
        for (int i = 0; i < copy.FieldCount(); ++i)
            if (auto *nested = dynamic_cast<TDataSetField *>(copy.Fields(i)))
                if (TClientDataSet *inner = nested->NestedDataSet())
                    inner->EmptyDataSet();
        copy.Delete();
    }
    return copy.Data();
}
