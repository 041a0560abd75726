/*
 * Checks how a request document is filled with its standard elements, filled again for the next
 * call, searched for view overrides and replaced by a server's reply. Most tests start from one
 * filled document and work through typed handles on its nodes. Refilling works in place, so
 * earlier handles see the change, whereas reloading the document from a reply leaves old handles
 * on the old content. The reply may come as a variant text or as UTF-8 bytes, and both ways have
 * to agree.
 */
#include "Client/helpers/kNewRequest.h"
#include "Platform/rtl/Variant.h"
#include "Platform/xml/XMLDocument.h"
#include "Platform/xml/XMLErrors.h"
#include "Platform/xml/XMLNodeBytes.h"

#include <gtest/gtest.h>

namespace {

// Fills with fixed values that the tests read back, such as session 12 and computer "PC1". Calling
// it twice on one document is how a refill is tested.
IXMLRequest Fill(TXMLDocument &doc)
{
    return FillNewRequest(doc, QStringLiteral("srv"), QStringLiteral("db"), QStringLiteral("ana"), QString(),
                          QStringLiteral("DOM"), QStringLiteral("SVN"), 12, 1, QStringLiteral("PC1"),
                          QStringLiteral("000001000000"));
}

// Collects element names in document order, so comparing the list checks presence, order and the
// absence of extras at once.
QStringList ChildNames(const TXMLNode &node)
{
    QStringList names;
    for (const TXMLNode &child : node.ChildElements())
        names << child.NodeName();
    return names;
}

// Adds the override at the end of the list, so the order of calls in a test fixes the index that a
// later search returns.
void AddOverride(const IXMLRequest &r, int view, const char *field, const char *property)
{
    const IXMLViewSpecOverrides item = r.Body().ViewSpecOverrides().Add();
    item.Set_ksViewId(view);
    item.Set_FieldName(QString::fromLatin1(field));
    item.Set_PropertyName(QString::fromLatin1(property));
    item.Set_Value(QStringLiteral("1"));
}

} // namespace

TEST(NewRequestTest, FreshDocumentListsTheElementsInOrder)
{
    TXMLDocument doc;
    const IXMLRequest r = Fill(doc);
    // The list holds neither ClientData nor the lists such as FilterValues and Lookup: a fresh
    // request does not contain these elements until they are used.
    const QStringList expected = {
            "kuaRequestTypeId", "SQLServerName", "SQLDatabaseName", "LoginUsername", "LoginPassword",
            "LoginComputerName", "LoginDomain", "LoginLanguage", "ClientVersion", "ClientApp", "kuaSessionId",
            "DebugMode", "ksProgramModuleId", "ProgramModule_Modified", "ksDMxId", "Parent_ksDMxId", "ksScreenId",
            "ksProgTreeId", "Master_ksViewId", "Master_ksLayoutId", "MasterViewPosition", "MasterViewIsInsert",
            "MasterViewInsertIsLeaf", "MasterViewSelectedRows", "Detail_ksViewId", "Detail_ksLayoutId",
            "Detail_ksEditTabId", "DetailViewPosition", "DetailViewIsInsert", "DetailViewSelectedRows",
            "SubDetail_ksViewId", "SubDetail_ksLayoutId", "SubDetail_ksEditTabId", "SubDetailViewPosition",
            "SubDetailViewIsInsert", "SubDetailViewSelectedRows", "DMxGetEmptyResultSet", "CurObject", "ServerData",
            "ReconcileLevel"};
    EXPECT_EQ(ChildNames(r.Body()), expected);
    EXPECT_EQ(ChildNames(r.Body().CurObject()),
              QStringList({"ksViewId", "ksObjectId", "ksObjectStatusId", "ksObjectActivityId"}));
    const IXMLBody b = r.Body();
    // The request type starts as -1, and a refill sets it back to that, so the caller has to set
    // the real type after filling.
    EXPECT_EQ(b.kuaRequestTypeId(), -1);
    EXPECT_EQ(b.ClientApp(), QStringLiteral("dv"));
    EXPECT_EQ(b.kuaSessionId(), 12);
    EXPECT_EQ(b.DebugMode(), 1);
    EXPECT_FALSE(b.MasterViewIsInsert());
    EXPECT_EQ(b.ReconcileLevel(), -1);
    EXPECT_EQ(b.LoginComputerName(), QStringLiteral("PC1"));
}

TEST(NewRequestTest, RefillEmptiesTheListsAndKeepsClientData)
{
    TXMLDocument doc;
    IXMLRequest r = Fill(doc);
    // This handle is taken before the refill and read after it. The checks below therefore also
    // prove that the second fill keeps the same Body node.
    const IXMLBody b = r.Body();
    b.FilterValues().Add().Set_FieldName(QStringLiteral("Naziv"));
    AddOverride(r, 5, "A", "ReadOnly");
    b.ReconcileMessages().Add().Set_MsgCaption(QStringLiteral("x"));
    b.Lookup().Add().Set_FieldName(QStringLiteral("L"));
    b.UserPreferences().Add().Set_FieldName(QStringLiteral("P"));
    b.Set_ServerData(QStringLiteral("sd"));
    // Of the two data texts only this one survives a refill; ServerData is emptied.
    b.Set_ClientData(QStringLiteral("cd"));
    b.Set_kuaRequestTypeId(2);
    r = Fill(doc);
    EXPECT_EQ(b.FilterValues().Count(), 0);
    EXPECT_EQ(b.ViewSpecOverrides().Count(), 0);
    EXPECT_EQ(b.ReconcileMessages().Count(), 0);
    EXPECT_EQ(b.Lookup().Count(), 0);
    EXPECT_EQ(b.UserPreferences().Count(), 0);
    EXPECT_EQ(b.ServerData(), QString());
    EXPECT_EQ(b.ClientData(), QStringLiteral("cd"));
    EXPECT_EQ(b.kuaRequestTypeId(), -1);
}

TEST(NewRequestTest, ViewSpecOverrideLookups)
{
    TXMLDocument doc;
    const IXMLRequest r = Fill(doc);
    AddOverride(r, 5, "A", "ReadOnly");
    AddOverride(r, 5, "Naziv", "Visible");
    AddOverride(r, 5, "C", "ReadOnly");
    AddOverride(r, 6, "D", "ReadOnly");
    // The index counts from 0, so the second override added is 1. The field name matches without
    // regard to case, but the property name must match exactly, as the next check shows.
    EXPECT_EQ(FindViewSpecOverride(r, 5, QStringLiteral("NAZIV"), QStringLiteral("Visible")), 1);
    EXPECT_EQ(FindViewSpecOverride(r, 5, QStringLiteral("Naziv"), QStringLiteral("visible")), -1);
    // Field "A" has this override in view 5 only, so asking for view 6 finds nothing and gives -1.
    EXPECT_EQ(FindViewSpecOverride(r, 6, QStringLiteral("A"), QStringLiteral("ReadOnly")), -1);
    // Names are joined with ";" in list order. "Naziv" is left out because its property is
    // Visible, and "D" because it belongs to view 6.
    EXPECT_EQ(ViewSpecOverrideFieldNames(r, 5, QStringLiteral("ReadOnly")), QStringLiteral("A;C"));
    EXPECT_EQ(ViewSpecOverrideFieldNames(r, 5, QStringLiteral("Caption")), QString());
}

TEST(NewRequestTest, ReloadFromXml)
{
    TXMLDocument doc;
    const IXMLRequest r = Fill(doc);
    // unassigned, null or the request's own text: the same request
    EXPECT_TRUE(ReloadRequestFromXml(r, Variant()) == r);
    EXPECT_TRUE(ReloadRequestFromXml(r, Variant::Null()) == r);
    EXPECT_TRUE(ReloadRequestFromXml(r, Variant(r.XML())) == r);
    // The overload that takes the document also returns the same request when the text is the
    // request's own.
    EXPECT_TRUE(ReloadRequestFromXml(doc, r, Variant(r.XML())) == r);
    const QString reply = QStringLiteral("<Request><Body><kuaSessionId>99</kuaSessionId></Body></Request>");
    // a request of its own, the owner document unchanged
    const IXMLRequest own = ReloadRequestFromXml(r, Variant(reply));
    EXPECT_EQ(own.Body().kuaSessionId(), 99);
    // The overload without the document builds the reply separately, so the session stays 12 here
    // and in the owner document.
    EXPECT_EQ(r.Body().kuaSessionId(), 12);
    EXPECT_EQ(GetRequest(doc).Body().kuaSessionId(), 12);
    // the owner document reloaded; the old handle keeps the old content
    const IXMLRequest reloaded = ReloadRequestFromXml(doc, r, Variant(reply));
    EXPECT_EQ(reloaded.Body().kuaSessionId(), 99);
    EXPECT_EQ(GetRequest(doc).Body().kuaSessionId(), 99);
    EXPECT_EQ(r.Body().kuaSessionId(), 12);
    // outside input: not XML, another root, a document type
    for (const QString &bad : {QStringLiteral("<Request><Body>"), QStringLiteral("<Other/>"),
                               QStringLiteral("<!DOCTYPE Request [<!ENTITY x 'y'>]><Request>&x;</Request>")}) {
        SCOPED_TRACE(bad.toStdString());
        // The throw is required for the unclosed text, the wrong root and the document type alike,
        // so a caller needs a handler around the reload.
        EXPECT_THROW(ReloadRequestFromXml(own, Variant(bad)), Exception);
    }
}

// A reply in UTF-8 reads as the same reply as text; bytes that are no UTF-8 as their text would.
TEST(NewRequestTest, ReloadFromUtf8)
{
    TXMLDocument doc;
    const IXMLRequest r = Fill(doc);
    // The request's own bytes are recognised just as its own text is, and the same request comes
    // back.
    EXPECT_TRUE(ReloadRequestFromUtf8(r, r.XMLBytes()) == r);
    const QString reply = QStringLiteral("<Request><Body><kuaSessionId>77</kuaSessionId><ClientData>Čšž §§</ClientData>"
                                         "</Body></Request>");
    // The reply contains letters that take two bytes in UTF-8, so reading the bytes as a one-byte
    // encoding would make the two results differ.
    const IXMLRequest bytes = ReloadRequestFromUtf8(r, reply.toUtf8());
    const IXMLRequest text = ReloadRequestFromXml(r, Variant(reply));
    EXPECT_EQ(bytes.Body().kuaSessionId(), 77);
    EXPECT_EQ(bytes.XML(), text.XML());
    // The value can also be fetched as bytes, and must equal the UTF-8 form of the text that went
    // in.
    EXPECT_EQ(XmlChildValueBytes(bytes.Body(), "ClientData"), QStringLiteral("Čšž §§").toUtf8());
    // The literal is split before "b" because b is a hex digit and would otherwise be read as part
    // of the escape. 0xFF never occurs in UTF-8, and 0xC3 opens a two-byte character that "b" does
    // not continue.
    const QByteArray broken = QByteArrayLiteral("<Request><Body><ClientData>a\xFF\xC3" "b</ClientData></Body></Request>");
    EXPECT_EQ(ReloadRequestFromUtf8(r, broken).Body().ClientData(),
              ReloadRequestFromXml(r, Variant(QString::fromUtf8(broken))).Body().ClientData());
    // The byte route has to refuse the same kinds of input as the text route, here an unclosed
    // document and a foreign root.
    for (const QByteArray &bad : {QByteArrayLiteral("<Request><Body>"), QByteArrayLiteral("<Other/>")}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_THROW(ReloadRequestFromUtf8(r, bad), Exception);
    }
}
