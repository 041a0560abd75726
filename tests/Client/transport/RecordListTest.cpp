/*
 * Checks the text form of record lists: building them, telling pasted text apart, loading it and
 * handing the records to a request. BuildRecordList fills a document from entries;
 * LoadRecordListText turns pasted text back into records that PutRecordsIntoRequest writes into a
 * request body. The later part builds small in-memory data sets and checks that
 * CompleteRecordPacket packs just the current row. Tests compare whole XML strings where element
 * order matters, so a reordered or extra element makes them fail.
 */
#include "Client/transport/RecordList.h"

#include "Platform/rtl/Base64.h"
#include "Platform/xml/XMLDocument.h"
#include "Platform/xml/XMLErrors.h"

#include <gtest/gtest.h>

namespace {

// Key and caption are decoded differently on purpose: the captions hold letters such as "Š" that
// take two bytes in UTF-8 and would become two characters if read as Latin-1. CompleteRecordPacket
// is not set here, so a test that wants complete data assigns it.
TRecordListEntry Entry(int view, const char *key, const char *caption)
{
    TRecordListEntry e;
    e.ksViewId = view;
    e.KeyValue = QString::fromLatin1(key);
    e.Caption = QString::fromUtf8(caption);
    return e;
}

} // namespace

TEST(RecordList, CopyOfTwoRecordsInSelectionOrder)
{
    TXMLDocument doc;
    // The keys 17 and 3 are out of numeric order, which shows that the list keeps the order of the
    // entries and does not sort.
    const IXMLObjectList list =
        BuildRecordList(doc, rltCopy, {Entry(20, "17", "Šolar d.o.o."), Entry(20, "3", "Kovač")},
                        QStringLiteral("Demo"));
    // ksObjectId is -1 although the entries set no object id, and no CompleteData element appears
    // because neither entry supplies a packet.
    EXPECT_EQ(doc.XML(), QStringLiteral("<ObjectList><ListType>2</ListType>"
                                        "<Objects><ksViewId>20</ksViewId><ksObjectId>-1</ksObjectId><ID>17</ID>"
                                        "<Caption>Šolar d.o.o.</Caption><SQLDatabaseName>Demo</SQLDatabaseName></Objects>"
                                        "<Objects><ksViewId>20</ksViewId><ksObjectId>-1</ksObjectId><ID>3</ID>"
                                        "<Caption>Kovač</Caption><SQLDatabaseName>Demo</SQLDatabaseName></Objects>"
                                        "</ObjectList>"));
    EXPECT_EQ(list.Objects().Count(), 2);
}

TEST(RecordList, CutKeyThatIsNoNumberAndCompleteData)
{
    // The length has to be given: the packet holds zero bytes, and without it QByteArray would
    // stop at the first one and keep 5 bytes instead of 8 + 10 = 18.
    const QByteArray packet("\x96\x19\xE0\xBD\x01\x00\x00\x00one record", 18);
    TRecordListEntry e = Entry(7, "ABC-1", "x");
    // The lambda refers to the local packet, so it may be called only while this test is running.
    e.CompleteRecordPacket = [&] { return packet; };
    TXMLDocument doc;
    const IXMLObjectList list = BuildRecordList(doc, rltCut, {e}, QString());
    EXPECT_EQ(list.ListType(), 1);
    const IXMLObjects item = list.Objects().Items(0);
    // "ABC-1" cannot be read as a number, so the ID is written as -1 and the build goes on without
    // an exception.
    EXPECT_EQ(item.ID(), -1);
    EXPECT_EQ(item.CompleteData().toLatin1(), Base64Encode(packet));
    EXPECT_EQ(Base64Decode(item.CompleteData().toLatin1(), TBase64Mode::Strict), packet);
}

TEST(RecordList, RecognitionOfPastedTexts)
{
    // The outermost element decides the kind: an ObjectList that contains Objects is still an
    // ObjectList.
    const std::pair<const char *, TRecordListText> cases[] = {
        {"<ObjectList><ListType>2</ListType></ObjectList>", TRecordListText::ObjectList},
        {"<Objects><ID>1</ID></Objects>", TRecordListText::Objects},
        {"<ObjectList><Objects><ID>1</ID></Objects></ObjectList>", TRecordListText::ObjectList},
        {"plain text", TRecordListText::None},
        {"<ObjectList attr=\"1\"></ObjectList>", TRecordListText::None}, // start tags as written
        {"", TRecordListText::None},
    };
    for (const auto &[text, kind] : cases)
        EXPECT_EQ(RecognizeRecordListText(QString::fromLatin1(text)), kind) << text;

    TXMLDocument doc;
    // Two outcomes for bad input: text that is not recognised gives an empty list, while text that
    // looks like a list but is not well-formed XML throws.
    EXPECT_TRUE(LoadRecordListText(doc, QStringLiteral("no records")).isEmpty());
    EXPECT_THROW(LoadRecordListText(doc, QStringLiteral("<ObjectList><Objects></ObjectList>")), EDOMParseError);
}

TEST(RecordList, RecordTextIsAnObjectsDocumentAndPastesAsOne)
{
    TXMLDocument doc;
    const IXMLObjectList list =
        BuildRecordList(doc, rltCopy, {Entry(20, "17", "A"), Entry(20, "18", "B")}, QStringLiteral("Demo"));
    // Only the first record is turned into text. Of 17 and 18, the paste below yields the single
    // record 17.
    const QString text = RecordListItemText(list);
    EXPECT_TRUE(text.startsWith(QStringLiteral("<Objects>")));
    EXPECT_EQ(RecognizeRecordListText(text), TRecordListText::Objects);

    TXMLDocument pasted;
    const QList<IXMLObjects> records = LoadRecordListText(pasted, text);
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].ID(), 17);

    TXMLDocument empty;
    // A list without records gives an empty text and does not throw.
    EXPECT_EQ(RecordListItemText(GetObjectList(empty)), QString());
}

TEST(RecordList, PastedRecordsGoIntoTheRequestWithAbsentElementsLeftOut)
{
    TXMLDocument clip;
    const QList<IXMLObjects> records = LoadRecordListText(
        clip, QStringLiteral("<ObjectList><ListType>2</ListType>"
                             "<Objects><ksViewId>20</ksViewId><ksObjectId>-1</ksObjectId><ID>5</ID>"
                             "<Caption>A</Caption><IsLeaf>1</IsLeaf></Objects>"
                             "<Objects><ksViewId>20</ksViewId><ksObjectId>-1</ksObjectId><ID>6</ID>"
                             "<Caption>B</Caption><CompleteData>UEs=</CompleteData>"
                             "<SQLDatabaseName>Demo</SQLDatabaseName></Objects></ObjectList>"));
    ASSERT_EQ(records.size(), 2);

    TXMLDocument requestDoc;
    const IXMLBody body = GetRequest(requestDoc).Body();
    // This item must disappear: the count of 2 below would be 3 if the records were appended to
    // what the body already holds.
    body.ObjectList().Objects().Add().Set_ID(99); // left from an earlier paste
    PutRecordsIntoRequest(body, records);
    const IXMLObjectsList items = body.ObjectList().Objects();
    ASSERT_EQ(items.Count(), 2);
    // IsLeaf was in the pasted record but is not carried over, and the missing CompleteData and
    // SQLDatabaseName are not written as empty elements.
    EXPECT_EQ(items.Items(0).XML(), QStringLiteral("<Objects><ksViewId>20</ksViewId><ksObjectId>-1</ksObjectId>"
                                                   "<ID>5</ID><Caption>A</Caption></Objects>"));
    EXPECT_EQ(items.Items(1).CompleteData(), QStringLiteral("UEs="));
    EXPECT_EQ(items.Items(1).SQLDatabaseName(), QStringLiteral("Demo"));

    // A record whose key element is missing cannot be handed on.
    TXMLDocument bad;
    const QList<IXMLObjects> noId =
        LoadRecordListText(bad, QStringLiteral("<Objects><ksViewId>1</ksViewId><ksObjectId>-1</ksObjectId></Objects>"));
    EXPECT_THROW(PutRecordsIntoRequest(body, noId), EConvertError);
}

#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/Exception.h"

namespace {

std::unique_ptr<TClientDataSet> Partners(int count)
{
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs()->Add(QStringLiteral("Id"), ftInteger);
    ds->FieldDefs()->Add(QStringLiteral("Name"), ftString, 20);
    ds->CreateDataSet();
    for (int i = 1; i <= count; ++i) {
        ds->Append();
        ds->FieldByName(QStringLiteral("Id"))->SetAsInteger(i);
        ds->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("P%1").arg(i));
        ds->Post();
    }
    // Appended rows stay in the change log as inserts until they are merged. Merging makes them
    // plain base data, so the source starts without pending changes.
    ds->MergeChangeLog();
    return ds;
}

} // namespace

TEST(CompleteRecordPacket, HoldsOnlyTheCurrentRecord)
{
    auto five = Partners(5);
    // The descending index separates the current record from the storage position: the order is 5,
    // 4, 3, 2, 1, so the second row is 4, whereas the second stored row is 2.
    five->AddIndex(QStringLiteral("ByIdDesc"), QStringLiteral("Id"), ixDescending);
    five->SetIndexName(QStringLiteral("ByIdDesc"));
    five->First();
    five->Next(); // Id 4 in descending order
    TClientDataSet copy;
    copy.SetData(CompleteRecordPacket(five.get()));
    ASSERT_EQ(copy.RecordCount(), 1);
    copy.First();
    EXPECT_EQ(copy.FieldByName(QStringLiteral("Id"))->AsInteger(), 4);
    EXPECT_EQ(copy.ChangeCount(), 0);
    EXPECT_EQ(five->RecordCount(), 5); // the source is untouched

    auto one = Partners(1);
    // With a single row there is nothing to leave out, so the packet equals the whole data of the
    // set.
    EXPECT_EQ(CompleteRecordPacket(one.get()), one->Data());
    EXPECT_THROW(CompleteRecordPacket(nullptr), Exception);
}
