/*
 * Checks the repeating elements of a request body, which are read and changed through typed list
 * objects. The items of a list have no container element; they sit directly among the other
 * children of their parent, and a list picks out those with its own name. The tests therefore look
 * at both sides: count and index within one list, and the order of all siblings. Several of them
 * write a document to text and load it into a second one, so that the lists are also read from
 * parsed XML.
 */
#include "Client/helpers/Request.h"

#include "Platform/xml/XMLDocument.h"
#include "Platform/xml/XMLErrors.h"

#include <gtest/gtest.h>

namespace {

// Joins the names of the direct child elements in document order, so one string comparison covers
// presence, number and order of siblings.
QString Names(const TXMLNode &n)
{
    QStringList names;
    for (const TXMLNode &c : n.ChildElements())
        names << c.NodeName();
    return names.join(u',');
}

} // namespace

TEST(RequestLists, AddedItemGoesAfterAllChildrenOfTheBody)
{
    TXMLDocument doc;
    const IXMLBody body = GetRequest(doc).Body();
    body.Set_kuaRequestTypeId(2);
    // Asking an absent list for its count adds no element; the name check below finds just the one
    // FilterValues that Add creates.
    EXPECT_EQ(body.FilterValues().Count(), 0);
    body.Set_ClientData(QString());
    const IXMLFilterValues f = body.FilterValues().Add();
    f.Set_FieldName(QStringLiteral("Naziv"));
    f.Set_AndRelation(true);
    // Set after the list item, so it must come behind it: new children go to the end, whether they
    // are list items or single values.
    body.Set_ServerData(QStringLiteral("x"));
    EXPECT_EQ(Names(body), QStringLiteral("kuaRequestTypeId,ClientData,FilterValues,ServerData"));
    EXPECT_EQ(body.FilterValues().Count(), 1);
    EXPECT_EQ(body.FilterValues().Items(0).FieldName(), QStringLiteral("Naziv"));
    EXPECT_TRUE(body.FilterValues()[0].AndRelation());
    // Negation was never set, and a typed read of a missing element throws instead of giving
    // false. An index equal to the count throws a different type, EListError.
    EXPECT_THROW(body.FilterValues().Items(0).Negation(), EConvertError);
    EXPECT_THROW(body.FilterValues().Items(1), EListError);
}

TEST(RequestLists, ItemsInterleavedWithOtherChildrenKeepDocumentOrder)
{
    TXMLDocument doc;
    // The two lists are mixed with each other and with single values, so the position in a list
    // differs from the position in the body: ReconcileMessages item 1 is the fifth child.
    doc.LoadFromXML(QStringLiteral(
        "<Request><Body><Lookup><FieldName>A</FieldName></Lookup><kuaRequestTypeId>23</kuaRequestTypeId>"
        "<ReconcileMessages><MsgType>1</MsgType></ReconcileMessages>"
        "<Lookup><FieldName>B</FieldName></Lookup><ReconcileMessages><MsgType>2</MsgType></ReconcileMessages>"
        "<ServerData>s</ServerData></Body></Request>"));
    const IXMLBody body = GetRequest(doc).Body();
    const IXMLLookupList lookups = body.Lookup();
    ASSERT_EQ(lookups.Count(), 2);
    EXPECT_EQ(lookups.Items(0).FieldName(), QStringLiteral("A"));
    EXPECT_EQ(lookups.Items(1).FieldName(), QStringLiteral("B"));
    EXPECT_EQ(body.ReconcileMessages().Items(1).MsgType(), 2);

    // Clear removes both messages but leaves the Lookup elements between them where they are.
    body.ReconcileMessages().Clear();
    EXPECT_EQ(Names(body), QStringLiteral("Lookup,kuaRequestTypeId,Lookup,ServerData"));
    EXPECT_EQ(body.ReconcileMessages().Count(), 0);
    // Index 0 is the Lookup ahead of kuaRequestTypeId, the one with "A". The one with "B" stays in
    // its place.
    body.Lookup().Delete(0);
    EXPECT_EQ(Names(body), QStringLiteral("kuaRequestTypeId,Lookup,ServerData"));
    EXPECT_EQ(body.kuaRequestTypeId(), 23);
}

TEST(RequestLists, PrintProcessorValueLists)
{
    TXMLDocument doc;
    const IXMLPrintProcessor pp = GetRequest(doc).Body().PrintProcessor();
    pp.Print_Id().Add(7);
    // The items of this list are plain numbers: Add(7) writes an element whose text is "7", and
    // Items gives back the integer.
    EXPECT_EQ(pp.ChildValue("Print_Id"), QStringLiteral("7"));
    EXPECT_EQ(pp.Print_Id().Items(0), 7);

    const IXMLPrintField field = pp.PrintField().Add();
    field.Set_FieldName(QStringLiteral("i$$DocFormFileName"));
    // Value and kValue are added in turn, yet each list counts only its own elements: "b.rvf" is
    // the third value added but index 1 of Value.
    field.Value().Add(QStringLiteral("a.rvf"));
    field.kValue().Add(QStringLiteral("@NULLSTRING@"));
    field.Value().Add(QStringLiteral("b.rvf"));
    pp.PrintParam().Add().Value().Add(QStringLiteral("p"));
    const IXMLPrintTable table = pp.PrintTable().Add();
    table.Set_FieldName(QStringLiteral("T"));
    table.Value().Add(QStringLiteral("QkFTRTY0"));

    TXMLDocument reply;
    reply.LoadFromXML(doc.XML());
    const IXMLPrintProcessor back = GetRequest(reply).Body().PrintProcessor();
    ASSERT_EQ(back.PrintField().Count(), 1); // PrintParam items are no PrintField items
    const IXMLPrintField f = back.PrintField().Items(0);
    EXPECT_EQ(f.Value().Count(), 2);
    EXPECT_EQ(f.kValue().Count(), 1);
    EXPECT_EQ(f.Value().Items(1), QStringLiteral("b.rvf"));
    EXPECT_EQ(back.PrintParam().Items(0).Value().Items(0), QStringLiteral("p"));
    EXPECT_EQ(back.PrintTable().Items(0).Value().Items(0), QStringLiteral("QkFTRTY0"));
    EXPECT_THROW(back.Print_Id().Items(1), EListError);

    back.Print_Id().Insert(0, 5); // before the first child node of PrintProcessor
    EXPECT_EQ(back.Print_Id().Items(0), 5);
    // The inserted 5 takes index 0 and moves the existing 7 to index 1.
    EXPECT_EQ(back.Print_Id().Items(1), 7);
}

TEST(RequestLists, ItemsOfEveryBodyListAndTheirChildren)
{
    TXMLDocument doc;
    const IXMLBody body = GetRequest(doc).Body();
    body.UserPreferences().Add().Set_Value(QStringLiteral("1"));
    body.GlobalFilterValues().Add().Set_FieldName(QStringLiteral("G"));
    body.MasterFieldValues().Add().Set_Value(QStringLiteral("-1"));
    body.TransposeFields().Add().Set_FieldName(QStringLiteral("T.F"));
    body.ViewSpecOverrides().Add().Set_PropertyName(QStringLiteral("Visible"));
    body.SenderField().Add().Set_OldValue(QStringLiteral("o"));
    body.ModuleVersions().Add().Set_ProgramModule_ModifiedStructure(3);
    const IXMLReconcileMessages m = body.ReconcileMessages().Add();
    // The setter works on a nested element that did not exist before; UserInputSpec then appears
    // as the first child of the message.
    m.UserInputSpec().Set_EmptyOk(true);
    m.Set_HashToSign(QStringLiteral("h"));
    body.DownloadFileList().Add().Set_PGP(false);
    body.Lookup().Add().Set_ksImageIndexId(QStringLiteral("12"));
    EXPECT_EQ(Names(body), QStringLiteral("UserPreferences,GlobalFilterValues,MasterFieldValues,TransposeFields,"
                                          "ViewSpecOverrides,SenderField,ModuleVersions,ReconcileMessages,"
                                          "DownloadFileList,Lookup"));
    EXPECT_EQ(Names(body.ReconcileMessages().Items(0)), QStringLiteral("UserInputSpec,HashToSign"));

    // A ServerOnly flag that a reply leaves out reads as false through the tolerant read.
    const IXMLViewSpecOverrides o = body.ViewSpecOverrides().Items(0);
    // The given default is returned for the missing flag, and the read creates nothing: FindChild
    // still finds no element afterwards.
    EXPECT_FALSE(o.ChildValueAsBoolean("ServerOnly", false));
    EXPECT_TRUE(o.FindChild("ServerOnly").IsNull());
}

TEST(RequestLists, TenThousandItemsRoundTrip)
{
    TXMLDocument doc;
    const IXMLBody body = GetRequest(doc).Body();
    for (int i = 0; i < 10000; ++i) {
        const IXMLFilterValues f = body.FilterValues().Add();
        f.Set_FieldName(QStringLiteral("F%1").arg(i));
        // The first pass creates this element behind the first list item; later passes overwrite
        // the same one, so it lies between items as the list grows and ends at 9999.
        body.Set_ReconcileLevel(i); // a scalar beside the growing list
    }
    TXMLDocument reply;
    reply.LoadFromXML(doc.XML());
    const IXMLFilterValuesList list = GetRequest(reply).Body().FilterValues();
    ASSERT_EQ(list.Count(), 10000);
    // Steps of 997 sample eleven items, from 0 to 9970, without checking all of them.
    for (int i = 0; i < list.Count(); i += 997)
        EXPECT_EQ(list.Items(i).FieldName(), QStringLiteral("F%1").arg(i));
    EXPECT_EQ(GetRequest(reply).Body().ReconcileLevel(), 9999);
    list.Clear();
    EXPECT_EQ(Names(GetRequest(reply).Body()), QStringLiteral("ReconcileLevel"));
}
