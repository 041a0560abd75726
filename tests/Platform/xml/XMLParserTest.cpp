#include "Platform/xml/XMLDocument.h"
#include "Platform/xml/XMLErrors.h"
#include "Platform/xml/XMLTree.h"

#include <gtest/gtest.h>

namespace {

QByteArray BillionLaughs()
{
    QByteArray x = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol \"lol\">\n";
    x += "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">\n";
    for (int i = 2; i <= 9; ++i) {
        x += "<!ENTITY lol" + QByteArray::number(i) + " \"";
        for (int k = 0; k < 10; ++k)
            x += "&lol" + QByteArray::number(i - 1) + ";";
        x += "\">\n";
    }
    x += "]>\n<Request><Body><ServerData>&lol9;</ServerData></Body></Request>";
    return x;
}

QByteArray DeepNesting(qint64 bytes)
{
    const qint64 levels = bytes / 7;
    QByteArray x;
    x.reserve(bytes + 16);
    for (qint64 i = 0; i < levels; ++i)
        x += "<a>";
    for (qint64 i = 0; i < levels; ++i)
        x += "</a>";
    return x;
}

} // namespace

TEST(XMLParser, RefusesHostileAndMalformedText)
{
    const std::pair<const char *, QByteArray> cases[] = {
        {"billion laughs", BillionLaughs()},
        {"internal DTD", "<!DOCTYPE Request [<!ELEMENT Request ANY>]><Request/>"},
        {"external DTD", "<!DOCTYPE Request SYSTEM \"http://127.0.0.1:1/x.dtd\"><Request/>"},
        {"external entity",
         "<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><Request><Body>&e;</Body></Request>"},
        {"undeclared entity", "<Request>&nope;</Request>"},
        {"not well-formed", "<Request><Body></Request>"},
        {"two roots", "<Request/><Request/>"},
        {"empty", ""},
        {"50 MB of nesting", DeepNesting(50LL * 1024 * 1024)},
    };
    for (const auto &[name, text] : cases) {
        TXMLDocument doc;
        EXPECT_THROW(doc.LoadFromBytes(text), EDOMParseError) << name;
        EXPECT_TRUE(doc.DocumentElement().IsNull()) << name; // nothing half-loaded stays behind
        TXMLTree tree;
        EXPECT_THROW(tree.LoadFromBytes(text), EDOMParseError) << name;
    }
}

TEST(XMLParser, LimitsAreTheDocumentsOwn)
{
    TXMLDocument doc;
    doc.ParseLimits().MaxDepth = 3;
    EXPECT_NO_THROW(doc.LoadFromXML(QStringLiteral("<a><b><c/></b></a>")));
    EXPECT_THROW(doc.LoadFromXML(QStringLiteral("<a><b><c><d/></c></b></a>")), EDOMParseError);
    doc.ParseLimits() = TXMLParseLimits();
    doc.ParseLimits().MaxBytes = 10;
    EXPECT_THROW(doc.LoadFromXML(QStringLiteral("<Request>0123456789</Request>")), EDOMParseError);
    try {
        doc.LoadFromXML(QStringLiteral("<Request>"));
    } catch (const EDOMParseError &e) {
        EXPECT_FALSE(e.Message().isEmpty());
    }
}

TEST(XMLParser, KeepsWhiteSpaceAndPredefinedEntities)
{
    TXMLDocument doc;
    doc.LoadFromXML(QStringLiteral("<R>\n  <A>  x &amp; &lt;y&gt; &#x10D;  </A>\n  <B><![CDATA[<raw>]]></B>\n</R>"));
    const TXMLNode root = doc.DocumentElement();
    EXPECT_EQ(root.FindChild("A").Text(), QStringLiteral("  x & <y> č  "));
    EXPECT_EQ(root.FindChild("B").Text(), QStringLiteral("<raw>"));
    EXPECT_EQ(root.ChildNodeCount(), 5); // blanks between the elements stay as text nodes
}

TEST(XMLParser, LargeTextNodeIsAccepted)
{
    // Base64 data packets exceed the parser's usual cap on one text node.
    const QString big(12 * 1024 * 1024, QLatin1Char('Q'));
    TXMLDocument doc;
    doc.LoadFromXML(QStringLiteral("<R><ClientData>") + big + QStringLiteral("</ClientData></R>"));
    EXPECT_EQ(doc.DocumentElement().FindChild("ClientData").Text().size(), big.size());
}
