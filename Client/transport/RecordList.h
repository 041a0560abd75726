#pragma once

#include "Client/helpers/Request.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

class TDataSet;
class TXMLDocument;

// Record list documents: records as they travel between grids, the clipboard and the server. A list has
// the root ObjectList; a single record is a document whose root is Objects.

enum TRecordListType { rltCut = 1, rltCopy = 2 };

// What a producer knows of one record.
struct TRecordListEntry
{
    int ksViewId = -1;
    QString KeyValue; // the view's primary index field; a text that is no integer gives ID -1
    QString Caption;
    // The data packet of a data set holding this record alone; unset when the complete record is not
    // asked for. Called once, while the item is written.
    std::function<QByteArray()> CompleteRecordPacket;
};

// The data packet of a data set holding only the current record of dataSet: its whole packet when it
// holds one record or none, otherwise the record and its nested rows copied into an empty table of the
// same structure, without change log. Raises "Not a custom client dataset!" for any other data set.
QByteArray CompleteRecordPacket(TDataSet *dataSet);

// Makes doc a record list of the entries, in order: ListType, then one Objects item each.
IXMLObjectList BuildRecordList(TXMLDocument &doc, TRecordListType listType, const QList<TRecordListEntry> &entries,
                               const QString &sqlDatabaseName);
// Appends one item: ksViewId, ksObjectId -1, ID, Caption, CompleteData (Base64 of the packet) when asked
// for, SQLDatabaseName.
IXMLObjects AddRecordListItem(const IXMLObjectList &list, const TRecordListEntry &entry,
                              const QString &sqlDatabaseName);
// The record text of a single record: the first item alone, a document whose root is Objects; "" when
// the list is empty.
QString RecordListItemText(const IXMLObjectList &list);

enum class TRecordListText { None, ObjectList, Objects };
// How a pasted text is taken: "<ObjectList>" first, then "<Objects>", otherwise not at all.
TRecordListText RecognizeRecordListText(const QString &text);
// Loads a pasted record text into doc and returns its records (the list's items, or the single root);
// a text that is no record list gives none and leaves doc alone. Malformed XML raises EDOMParseError.
QList<IXMLObjects> LoadRecordListText(TXMLDocument &doc, const QString &text);

// Hands pasted records to the server: clears body.ObjectList.Objects and adds one item per record,
// ksViewId, ksObjectId, ID and Caption typed (absent ones raise), CompleteData and SQLDatabaseName only
// when the record has them.
void PutRecordsIntoRequest(const IXMLBody &body, const QList<IXMLObjects> &records);
