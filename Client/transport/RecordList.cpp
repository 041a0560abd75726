#include "Client/transport/RecordList.h"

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
