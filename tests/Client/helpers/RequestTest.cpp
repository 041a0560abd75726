/*
 * Exercises the typed binding over a request's XML document: what gets created on access, how
 * values turn into text and back, and which reads fail. GetRequest binds to the document's root,
 * and header, body and their children are reached from there. Typed accessors add a missing
 * element, whereas reads through ChildValue and ChildValueAsInteger leave the document as it is.
 * Several tests load the written text into a second document, so that values are proved to survive
 * the XML and not just the memory.
 */
#include "Client/helpers/Request.h"

#include "Platform/xml/XMLDocument.h"
#include "Platform/xml/XMLErrors.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Names of the body's child elements in document order.
QString ChildElementNames(const TXMLNode &n)
{
    // Joining lets one comparison check names, order and duplicates together; a node without
    // children gives an empty text.
    QStringList names;
    for (const TXMLNode &c : n.ChildElements())
        names << c.NodeName();
    return names.join(u',');
}

// One scalar of the body in a form a loop can handle. The kind says which sample write stores and
// which text read must return, so the samples in the macros and the expected texts in the
// round-trip test must change together.
struct Accessor
{
    const char *name;
    char kind;
    std::function<void(const IXMLBody &)> write; // writes the kind's sample value
    std::function<QString(const IXMLBody &)> read; // reads it back as text
};

// Every scalar accessor of the body, from the binding's own table.
std::vector<Accessor> BodyAccessors()
{
    std::vector<Accessor> all;
// #n turns the accessor's name into the element name, so the test can also look the value up
// without the accessor.
#define S(n) all.push_back({#n, 'S', [](const IXMLBody &b) { b.Set_##n(QStringLiteral("<&> ž")); }, \
                            [](const IXMLBody &b) { return b.n(); }});
#define I(n) all.push_back({#n, 'I', [](const IXMLBody &b) { b.Set_##n(-1); }, \
                            [](const IXMLBody &b) { return QString::number(b.n()); }});
#define B(n) all.push_back({#n, 'B', [](const IXMLBody &b) { b.Set_##n(true); }, \
                            [](const IXMLBody &b) { return BooleanToXmlText(b.n()); }});
// Entries of these two kinds expand to nothing, since only scalars are gathered.
#define C(n, T)
#define L(n, T)
    // The table calls one macro per entry, so a scalar added to it is tested without a change
    // here.
    DV_XML_BODY(S, I, B, C, L)
#undef S
#undef I
#undef B
#undef C
#undef L
    return all;
}

} // namespace

TEST(Request, EmptyDocumentGetsRootAndBodyOnAccess)
{
    TXMLDocument doc;
    // Binding creates the root alone; the Body element appears only when it is asked for.
    const IXMLRequest request = GetRequest(doc);
    EXPECT_EQ(doc.XML(), QStringLiteral("<Request/>"));
    const IXMLBody body = request.Body();
    EXPECT_EQ(doc.XML(), QStringLiteral("<Request><Body/></Request>"));
    // The failed read still leaves a trace: the element is created empty first, and the empty text
    // then does not convert to a number.
    EXPECT_THROW(body.kuaRequestTypeId(), EConvertError);
    EXPECT_EQ(doc.XML(), QStringLiteral("<Request><Body><kuaRequestTypeId/></Body></Request>"));
    EXPECT_EQ(request.Signature(), QString());
    EXPECT_EQ(request.Header().Certificate(), QString());

    TXMLDocument other;
    other.LoadFromXML(QStringLiteral("<Reply/>"));
    // A document that already has a root of another name is refused and not given a new one.
    EXPECT_THROW(GetRequest(other), EXMLDocError);
}

TEST(Request, EveryScalarOfTheBodyRoundTripsUnderItsOwnName)
{
    TXMLDocument doc;
    const IXMLBody body = GetRequest(doc).Body();
    const std::vector<Accessor> accessors = BodyAccessors();
    for (const Accessor &a : accessors)
        a.write(body);
    TXMLDocument reply;
    reply.LoadFromXML(doc.XML());
    const IXMLBody back = GetRequest(reply).Body();
    for (const Accessor &a : accessors) {
        // The text sample holds characters that XML must escape and a letter outside ASCII.
        const QString expected = a.kind == 'S' ? QStringLiteral("<&> ž") : a.kind == 'I' ? QStringLiteral("-1")
                                                                                          : QStringLiteral("true");
        EXPECT_EQ(a.read(back), expected) << a.name;
        // The read above would pass even if an accessor wrote and read under a wrong name; the
        // lookup by name catches that.
        EXPECT_EQ(back.ChildValue(a.name), expected) << a.name;
    }
    EXPECT_EQ(int(back.ChildElements().size()), int(accessors.size())); // one element each, none shared
}

TEST(Request, TypedReadsOfEmptyOrBadTextFail)
{
    TXMLDocument doc;
    doc.LoadFromXML(QStringLiteral("<Request><Body><MasterViewPosition>abc</MasterViewPosition>"
                                   "<MasterViewIsInsert>yes</MasterViewIsInsert><DebugMode></DebugMode>"
                                   "<DetailViewIsInsert>0</DetailViewIsInsert></Body></Request>"));
    const IXMLBody body = GetRequest(doc).Body();
    EXPECT_THROW(body.MasterViewPosition(), EConvertError);
    EXPECT_THROW(body.MasterViewIsInsert(), EConvertError);
    EXPECT_THROW(body.DebugMode(), EConvertError);
    EXPECT_THROW(body.SubDetailViewIsInsert(), EConvertError); // absent: created empty, then fails
    // 0 is a valid boolean text, unlike yes or an empty element.
    EXPECT_FALSE(body.DetailViewIsInsert());
    EXPECT_EQ(body.ChildValue("MasterViewPosition"), QStringLiteral("abc")); // nothing else changed
    EXPECT_TRUE(body.FindChild("SubDetailViewIsInsert"));
}

TEST(Request, BooleanTextsOfAReply)
{
    const std::pair<const char *, bool> cases[] = {
        {"true", true}, {"True", true}, {"TRUE", true}, {"1", true}, {"0", false}, {"false", false},
    };
    // Each text gets its own document, so no value is left over from the case before.
    for (const auto &[text, value] : cases) {
        TXMLDocument doc;
        doc.LoadFromXML(QStringLiteral("<Request><Body><MasterViewIsInsert>%1</MasterViewIsInsert></Body></Request>")
                            .arg(QLatin1String(text)));
        EXPECT_EQ(GetRequest(doc).Body().MasterViewIsInsert(), value) << text;
    }
    TXMLDocument doc;
    const IXMLBody body = GetRequest(doc).Body();
    // Reading accepts several spellings, but writing gives lower-case true or false. The second
    // write replaces the text of the same element.
    body.Set_MasterViewIsInsert(true);
    EXPECT_EQ(body.ChildValue("MasterViewIsInsert"), QStringLiteral("true"));
    body.Set_MasterViewIsInsert(false);
    EXPECT_EQ(body.ChildValue("MasterViewIsInsert"), QStringLiteral("false"));
}

TEST(Request, ReplyInAnotherOrderWithDuplicatesReadsTheSame)
{
    TXMLDocument doc;
    const IXMLRequest request = GetRequest(doc);
    // Elements stand in the order in which they are first written, which is why the text starts
    // with Body and kuaRequestTypeId, and Header follows.
    request.Body().Set_kuaRequestTypeId(2);
    request.Body().Set_MasterViewPosition(-1);
    request.Body().Set_ServerData(QStringLiteral("a < b && c > d"));
    request.Header().Set_SignCertificate(QStringLiteral("CN=Žiga"));
    const QString text = request.XML();
    EXPECT_TRUE(text.startsWith(QStringLiteral("<Request><Body><kuaRequestTypeId>2</kuaRequestTypeId>")));
    EXPECT_TRUE(text.contains(QStringLiteral("<ServerData>a &lt; b &amp;&amp; c &gt; d</ServerData>")));
    EXPECT_TRUE(text.contains(QStringLiteral("<MasterViewPosition>-1</MasterViewPosition>")));
    EXPECT_FALSE(text.contains(QStringLiteral("<?xml")));

    TXMLDocument reply;
    // The reply differs in ways that must not matter: Header comes first, blanks and line breaks
    // stand between elements, and kuaRequestTypeId occurs twice.
    reply.LoadFromXML(QStringLiteral(
        "<Request><Header><SignCertificate>CN=Žiga</SignCertificate></Header>\n"
        "<Body>\n <ServerData>a &lt; b &amp;&amp; c &gt; d</ServerData>\n <MasterViewPosition>-1</MasterViewPosition>\n"
        " <kuaRequestTypeId>2</kuaRequestTypeId><kuaRequestTypeId>99</kuaRequestTypeId></Body></Request>"));
    const IXMLRequest r = GetRequest(reply);
    EXPECT_EQ(r.Body().kuaRequestTypeId(), 2); // the first occurrence
    EXPECT_EQ(r.Body().MasterViewPosition(), -1);
    EXPECT_EQ(r.Body().ServerData(), QStringLiteral("a < b && c > d"));
    EXPECT_EQ(r.Header().SignCertificate(), QStringLiteral("CN=Žiga"));
}

TEST(Request, UntypedValueOfAnAbsentElementCreatesNothing)
{
    TXMLDocument doc;
    const IXMLBody body = GetRequest(doc).Body();
    // A null text tells an absent element from an empty one, and the integer read falls back on
    // the given default.
    EXPECT_TRUE(body.ChildValue("DebugMode").isNull());
    EXPECT_EQ(body.ChildValueAsInteger("DebugMode", 0), 0);
    EXPECT_EQ(ChildElementNames(body), QString());
}

TEST(Request, SingleChildrenAreCreatedOnAccess)
{
    TXMLDocument doc;
    const IXMLBody body = GetRequest(doc).Body();
    // Each child is created by its first access and found again by later ones, so the names below
    // follow the order of these calls without repeats.
    body.CurObject().Set_Params(QStringLiteral("A=1\r\nB=2"));
    body.EditContext().Set_Source_DD_ksViewSpecId(-1);
    body.PrintProcessor().Set_Language(QStringLiteral("SVN"));
    body.ObjectList().Set_ListType(2);
    EXPECT_EQ(ChildElementNames(body), QStringLiteral("CurObject,EditContext,PrintProcessor,ObjectList"));
    EXPECT_EQ(body.CurObject().Params(), QStringLiteral("A=1\r\nB=2"));
    EXPECT_EQ(body.EditContext().ChildValueAsInteger("Source_EDT_ksViewSpecId", -1), -1); // tolerant read

    // Reloaded with CR LF intact, the parameter lines come back as written.
    TXMLDocument reply;
    // XML parsers turn a plain CR LF into LF, so the comparison fails unless the CR is protected
    // in the written text.
    reply.LoadFromXML(doc.XML());
    EXPECT_EQ(GetRequest(reply).Body().CurObject().Params(), QStringLiteral("A=1\r\nB=2"));
}

TEST(Request, ReloadedDocumentRebindsAndOldBindingsSeeOldContent)
{
    TXMLDocument doc;
    // Not const, because the binding must be fetched again after the document is reloaded.
    IXMLRequest request = GetRequest(doc);
    const IXMLBody oldBody = request.Body();
    oldBody.Set_kuaRequestTypeId(2);
    doc.LoadFromXML(QStringLiteral("<Request><Body><kuaRequestTypeId>3</kuaRequestTypeId></Body></Request>"));
    request = GetRequest(doc);
    EXPECT_EQ(request.Body().kuaRequestTypeId(), 3);
    // The old binding keeps its own content: it still reads 2 while the document now holds 3, so
    // code must rebind after a load to see the new values.
    EXPECT_EQ(oldBody.kuaRequestTypeId(), 2);
    EXPECT_THROW(doc.LoadFromXML(QStringLiteral("<Request><Body></Request>")), EDOMParseError);
}
