/*
 * Checks the XML parser from four sides: what it refuses, which limits apply, how it decodes
 * bytes, and whether its faster paths give what the plain copying parse gives. Inputs are built by
 * small helpers and go either through TXMLDocument and TXMLTree or straight to the parse
 * functions. Those return a raw libxml2 document that the caller owns, so the tests wrap it in a
 * smart pointer or hand it to TXMLDocData. The attribute scan is tested on its own, on whole texts
 * and byte by byte.
 */
#include "Platform/xml/XMLAttributeScan.h"
#include "Platform/xml/XMLDocData.h"
#include "Platform/xml/XMLDocument.h"
#include "Platform/xml/XMLErrors.h"
#include "Platform/xml/XMLNodeBytes.h"
#include "Platform/xml/XMLParser.h"
#include "Platform/xml/XMLTree.h"

#include <QSysInfo>

#include <gtest/gtest.h>
#include <libxml/tree.h>

#include <memory>

namespace {

// Each entity is ten references to the one before, so &lol9; stands for 10 to the 9th copies of
// "lol", about 3 GB, from a text of less than a kilobyte. A limit on the input size alone would
// not stop it.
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

// One level takes seven bytes, "<a>" and "</a>", so 700 bytes give 100 levels. The text is
// well-formed, which means only a limit can refuse it.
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

// Both ways of loading must refuse each text with the same exception type, whether it is malformed
// or merely carries a document type declaration.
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
    // The root counts as level one: a, b and c just fit, and d is the fourth.
    doc.ParseLimits().MaxDepth = 3;
    EXPECT_NO_THROW(doc.LoadFromXML(QStringLiteral("<a><b><c/></b></a>")));
    EXPECT_THROW(doc.LoadFromXML(QStringLiteral("<a><b><c><d/></c></b></a>")), EDOMParseError);
    // Puts the default depth back, so that the next refusal can come only from the byte limit.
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
    // The five are blank, A, blank, B and blank.
    EXPECT_EQ(root.ChildNodeCount(), 5); // blanks between the elements stay as text nodes
}

TEST(XMLParser, LargeTextNodeIsAccepted)
{
    // Base64 data packets exceed the parser's usual cap on one text node.
    const QString big(12 * 1024 * 1024, QLatin1Char('Q'));
    TXMLDocument doc;
    doc.LoadFromXML(QStringLiteral("<R><ClientData>") + big + QStringLiteral("</ClientData></R>"));
    // The text has 12,582,912 characters, more than libxml2's default cap of 10,000,000. Only the
    // sizes are compared, so a failure prints two numbers and not the text.
    EXPECT_EQ(doc.DocumentElement().FindChild("ClientData").Text().size(), big.size());
}

namespace {

// One element with n attributes "a0".."a(n-1)", as a hostile reply would send it.
QByteArray ManyAttributes(int n, const char *element = "Request")
{
    QByteArray x = QByteArray("<") + element;
    // Twelve bytes hold one attribute with an index of up to seven digits, so the array does not
    // grow in the loop.
    x.reserve(qsizetype(n) * 12 + 32);
    for (int i = 0; i < n; ++i)
        x += " a" + QByteArray::number(i) + "=\"\"";
    return x + "/>";
}

enum class Bom { With, Without };

// UTF-16 LE (or BE) bytes of text.
QByteArray Utf16(const QString &text, QSysInfo::Endian order, Bom bom)
{
    QByteArray x;
    // Appends one 16-bit unit in the chosen byte order: U+4E3C becomes 3C 4E in little-endian and
    // 4E 3C in big-endian.
    auto put = [&](char16_t unit) {
        const char lo = char(unit & 0xFF), hi = char(unit >> 8);
        x += order == QSysInfo::LittleEndian ? lo : hi;
        x += order == QSysInfo::LittleEndian ? hi : lo;
    };
    // The mark goes through the same function, so its own bytes show the order: FF FE or FE FF.
    if (bom == Bom::With)
        put(u'\uFEFF');
    for (const QChar ch : text)
        put(ch.unicode());
    return x;
}

} // namespace

TEST(XMLParser, RefusesAnElementWithTooManyAttributes)
{
    // 200,000 attributes would keep the parser's duplicate check busy for minutes.
    for (const QByteArray &text : {ManyAttributes(200000), ManyAttributes(MaxXmlAttributes + 1)}) {
        TXMLDocument doc;
        try {
            doc.LoadFromBytes(text);
            // Reached only if the load did not throw, which the catch block alone would not
            // notice.
            ADD_FAILURE() << "accepted";
        } catch (const EDOMParseError &e) {
            // The message must name the attribute limit; otherwise a refusal for some other reason
            // would pass the test.
            EXPECT_TRUE(e.Message().contains(QStringLiteral("more than %1 attributes").arg(MaxXmlAttributes)))
                << e.Message().toStdString();
        }
        TXMLTree tree;
        EXPECT_THROW(tree.LoadFromBytes(text), EDOMParseError);
    }
    TXMLDocument doc;
    doc.LoadFromBytes(ManyAttributes(MaxXmlAttributes));
    // Names count from zero, so the last attribute of a full element carries the cap minus one.
    EXPECT_TRUE(doc.XML().contains(QStringLiteral("a%1=\"\"").arg(MaxXmlAttributes - 1))) << "the cap itself is accepted";
    doc.ParseLimits().MaxAttributes = 2;
    EXPECT_THROW(doc.LoadFromXML(QStringLiteral("<R a=\"1\" b=\"2\" c=\"3\"/>")), EDOMParseError);
}

TEST(XMLAttributeScan, CountsOnlyTheAttributesOfStartTags)
{
    struct Case { const char *name; QByteArray text; bool accepted; };
    // Fifty equals signs are far above the limit of three, so counting them in text, comments or
    // CDATA would show as a refusal.
    const QByteArray equals(50, '=');
    // The CJK characters stand before the element with four attributes. A scan that looked at
    // single bytes would see a tag and an open quote there and could miss the four.
    const QString four = QStringLiteral("<R>\u4E3C\u4E22\u4E3D<S a=\"1\" b=\"2\" c=\"3\" d=\"4\"/></R>");
    // Here the same characters sit in names, values and text around exactly three attributes, so
    // taking one of their bytes for an equals sign could push the count over the limit.
    const QString three = QStringLiteral("<R\u4E3C\u4E22\u4E3D a=\"\u4E3D\" b='\u4E3C\u4E22' c=\"3\">")
                          + QStringLiteral("\u4E3C\u4E22\u4E3D</R\u4E3C\u4E22\u4E3D>");
    // The limit holds for one element, not for the document: two attributes and then one and three
    // are accepted. Namespace declarations count like other attributes, the parts of an XML
    // declaration do not. "]]" without ">" does not end a CDATA section, and dashes without ">" do
    // not end a comment.
    const Case cases[] = {
        {"three attributes", "<R a=\"1\" b='2' c = \"3\"/>", true},
        {"four attributes", "<R a=\"1\" b='2' c = \"3\" d=\"\"/>", false},
        {"over several elements", "<R a=\"1\" b=\"2\"><S c=\"3\"/><T d=\"4\" e=\"5\" f=\"6\"/></R>", true},
        {"quoted = and >", "<R a=\"x=y>z\" b='\"=\"' c=\"'\"/>", true},
        {"text", "<R a=\"1\">" + equals + "</R>", true},
        {"comment", "<R><!-- <S a=\"1\" b=\"2\" c=\"3\" d=\"4\"/> " + equals + " --></R>", true},
        {"CDATA", "<R><![CDATA[<S a=\"1\" b=\"2\" c=\"3\" d=\"4\"/>]]" + equals + "]]></R>", true},
        {"processing instruction", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" x=\"1\"?><R/>", true},
        {"namespace declarations count", "<R xmlns=\"u\" xmlns:p=\"v\" a=\"1\" p:b=\"2\"/>", false},
        {"after a comment", "<!-- - -- ---><R a=\"1\" b=\"2\" c=\"3\" d=\"4\"/>", false},
        {"end tags", "<R a=\"1\"></R ><R/>", true},
        {"UTF-16", QByteArray("\xff\xfe<\0R\0 \0a\0=\0\"\0\"\0 \0b\0=\0\"\0\"\0 \0c\0=\0\"\0\"\0 \0d\0=\0\"\0\"\0/\0>\0", 46),
         false},
        // U+4E3C, U+4E22 and U+4E3D hold the bytes of "<", '"' and "=".
        {"UTF-16 LE, four after CJK text", Utf16(four, QSysInfo::LittleEndian, Bom::With), false},
        {"UTF-16 BE, four after CJK text", Utf16(four, QSysInfo::BigEndian, Bom::With), false},
        {"UTF-16 LE without BOM, four", Utf16(four, QSysInfo::LittleEndian, Bom::Without), false},
        {"UTF-16 BE without BOM, four", Utf16(four, QSysInfo::BigEndian, Bom::Without), false},
        {"UTF-16 LE, three among CJK", Utf16(three, QSysInfo::LittleEndian, Bom::With), true},
        {"UTF-16 BE, three among CJK", Utf16(three, QSysInfo::BigEndian, Bom::With), true},
        {"UTF-16 LE without BOM, three", Utf16(three, QSysInfo::LittleEndian, Bom::Without), true},
        {"UTF-16 BE without BOM, three", Utf16(three, QSysInfo::BigEndian, Bom::Without), true},
        {"UTF-16 LE, four after long CJK text",
         Utf16(QStringLiteral("<R>") + QString(5000, QChar(0x4E3C)) + four.mid(3), QSysInfo::LittleEndian, Bom::With),
         false},
        {"UTF-16 LE, CJK between dashes ends no comment",
         Utf16(QStringLiteral("<R><!--\u4E3C-\u4E3C-><S a=\"1\" b=\"2\" c=\"3\" d=\"4\"/>--></R>"),
               QSysInfo::LittleEndian, Bom::With),
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // With a limit of three, Feed() returns false when one element has a fourth attribute.
        TXMLAttributeScan whole(3);
        EXPECT_EQ(whole.Feed(c.text.constData(), size_t(c.text.size())), c.accepted);
        // Fed a byte at a time, as chunk edges may fall anywhere.
        TXMLAttributeScan bytes(3);
        bool accepted = true;
        // Stops at the first refusal. Until then the scan must carry its state from call to call,
        // including half of a UTF-16 unit.
        for (qsizetype i = 0; i < c.text.size() && accepted; ++i)
            accepted = bytes.Feed(c.text.constData() + i, 1);
        EXPECT_EQ(accepted, c.accepted);
    }
}

// UTF-8 bytes read as UTF-8 whether the text declares it, declares nothing, starts with a byte-order mark
// or declares another encoding that forced UTF-8 overrides; only the encoding it names reads otherwise.
TEST(XMLParser, ForcedUtf8ReadsEveryDeclarationAlike)
{
    const struct
    {
        const char *name;
        QByteArray head;
        // A null pointer leaves the choice to the declaration. The six UTF-8 bytes of the three
        // letters then read as six ISO-8859-1 characters, which is the expected text of the last
        // case.
        const char *forced;
        QString text;
    } cases[] = {
        {"declared UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "UTF-8", QStringLiteral("čšž")},
        {"declared utf8 in single quotes", "<?xml version='1.0' encoding='utf8'?>", "UTF-8", QStringLiteral("čšž")},
        {"no declaration", "", "UTF-8", QStringLiteral("čšž")},
        {"declaration without encoding", "<?xml version=\"1.0\"?>", "UTF-8", QStringLiteral("čšž")},
        {"byte-order mark", "\xEF\xBB\xBF", "UTF-8", QStringLiteral("čšž")},
        {"other declaration overridden", "<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?>", "UTF-8", QStringLiteral("čšž")},
        {"other declaration read as declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", nullptr,
         QString::fromLatin1("\xC4\x8D\xC5\xA1\xC5\xBE")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The body is UTF-8 in all cases, whatever the declaration in front of it says.
        const QByteArray bytes = c.head + QStringLiteral("<R>čšž</R>").toUtf8();
        std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> doc(
                ParseXmlSafely(bytes.constData(), bytes.size(), TXMLParseLimits(), c.forced), xmlFreeDoc);
        // libxml2 returns the content as a new allocation, which has to be released with xmlFree,
        // apart from the document.
        xmlChar *content = xmlNodeGetContent(xmlDocGetRootElement(doc.get()));
        EXPECT_EQ(QString::fromUtf8(reinterpret_cast<const char *>(content)), c.text);
        xmlFree(content);
    }
}

// A byte array is parsed in place; the answer and the refusals are those of the copying parse, also for
// raw data that does not end where the array does.
TEST(XMLParser, ByteArraysParseInPlaceAsCopies)
{
    // Takes ownership of the parsed document and frees it on return; the text is copied into a
    // QString before that.
    const auto text = [](_xmlDoc *parsed) {
        std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> doc(parsed, xmlFreeDoc);
        xmlChar *content = xmlNodeGetContent(xmlDocGetRootElement(doc.get()));
        const QString out = QString::fromUtf8(reinterpret_cast<const char *>(content));
        xmlFree(content);
        return out;
    };
    // The two-byte letter at the very end shows that the parse reaches the last bytes of a large
    // text and still decodes them as UTF-8.
    const QByteArray big = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><R>" + QByteArray(3 * 1024 * 1024, 'A') + "č</R>";
    EXPECT_EQ(text(ParseXmlSafely(big, TXMLParseLimits())),
              text(ParseXmlSafely(big.constData(), big.size(), TXMLParseLimits())));
    const char raw[] = "<R>raw</R><tail";
    // The first ten bytes are exactly <R>raw</R>. Reading past the given size would run into
    // "<tail" and fail.
    EXPECT_EQ(text(ParseXmlSafely(QByteArray::fromRawData(raw, 10), TXMLParseLimits())), QStringLiteral("raw"));
    EXPECT_THROW(ParseXmlSafely(QByteArray("<R><A></R>"), TXMLParseLimits()), EDOMParseError);
    // A zero byte inside is read as the copying parse reads it, not as the document's end.
    const QByteArray withZero("<R>a</R>\0<x", 11);
    EXPECT_EQ(text(ParseXmlSafely(withZero, TXMLParseLimits())),
              text(ParseXmlSafely(withZero.constData(), withZero.size(), TXMLParseLimits())));
    EXPECT_THROW(ParseXmlSafely(BillionLaughs(), TXMLParseLimits()), EDOMParseError);
    TXMLParseLimits shallow;
    shallow.MaxDepth = 10;
    // 700 bytes make 100 levels against a limit of ten, so the in-place parse has to respect the
    // caller's limits too.
    EXPECT_THROW(ParseXmlSafely(DeepNesting(700), shallow), EDOMParseError);
}

namespace {

// A parse that keeps its long texts in the bytes, as the document's data holds it.
TXMLNode KeptRoot(const QByteArray &bytes, size_t &keptCount)
{
    std::vector<TXMLKeptText> kept;
    // Texts longer than the threshold of 1024 bytes are listed in kept instead of being copied
    // into the tree.
    auto data = std::make_shared<TXMLDocData>(ParseXmlKeepingTexts(bytes, TXMLParseLimits(), 1024, kept));
    // The kept texts lie in the parsed bytes, so the data object must get the array as well as the
    // list. The returned node shares that object, which keeps the document alive after this
    // function ends.
    data->KeepTexts(bytes, kept);
    keptCount = kept.size();
    return TXMLNode(data, xmlDocGetRootElement(data->Doc()));
}

// The reference for the comparisons: the same bytes through the copying parse, with no kept texts.
TXMLNode CopiedRoot(const QByteArray &bytes)
{
    auto data = std::make_shared<TXMLDocData>(ParseXmlSafely(bytes.constData(), bytes.size(), TXMLParseLimits()));
    return TXMLNode(data, xmlDocGetRootElement(data->Doc()));
}

// A reply's shape: hundreds of small elements around one long text.
QByteArray ManyElements(const QByteArray &packet)
{
    // Puts 400 items with seven repeating names before the long text and 400 elements with an
    // attribute after it, so a text attached to the wrong element would change the written bytes.
    QByteArray xml = "<Request><Header><Id>1</Id></Header><Body>";
    for (int i = 0; i < 400; ++i)
        xml += "<Item" + QByteArray::number(i % 7) + ">value " + QByteArray::number(i) + "</Item" + QByteArray::number(i % 7) + ">";
    xml += "<ClientData>" + packet + "</ClientData>";
    for (int i = 0; i < 400; ++i)
        xml += "<After a=\"" + QByteArray::number(i) + "\">x</After>";
    return xml + "</Body></Request>";
}

} // namespace

// Long texts stay in the parsed bytes; what the document reads, writes and changes is what the copying parse
// gives, whatever content comes beside them.
TEST(XMLParser, KeptTextsReadAndWriteAsCopies)
{
    const QByteArray packet(5000, 'Q');
    // Above a megabyte the parser never sees a plain text: it is cut out before and kept.
    QByteArray big;
    // Whole 13-byte pieces are added until the size is 1,100,008 bytes, just above 1,048,576. The
    // pieces contain line feeds but no carriage return, so the text reads exactly as its bytes
    // stand.
    while (big.size() < 1100000)
        big += "QUJD+/9z\nAA==";
    struct Case
    {
        const char *name;
        QByteArray xml;
        size_t kept;
    };
    // A text is kept only if it is long, is the whole content of its element and reads the same as
    // its bytes. An element or comment beside it rules it out, and so do a reference or a CR LF,
    // which the parser changes. Two texts of 5000 and 10,000 bytes give 2, while "short" stays
    // under the threshold and gives 0. A tab or a single bracket does no harm.
    const Case cases[] = {
        {"lone text", "<Request><Body><ClientData>" + packet + "</ClientData><X>1</X></Body></Request>", 1},
        {"text before an element", "<R><D>" + packet + "<E>e</E>tail</D></R>", 0},
        {"text before a comment", "<R><D>" + packet + "<!--c--></D></R>", 0},
        {"text with a reference", "<R><D>" + packet + "&amp;" + packet + "</D></R>", 0},
        {"text with line ends", "<R><D>" + packet + "\r\n" + packet + "</D></R>", 0},
        {"short text", "<R><D>short</D></R>", 0},
        {"two long texts", "<R><D>" + packet + "</D><F>" + packet + packet + "</F></R>", 2},
        {"among many elements", ManyElements(packet), 1},
        {"long Base64 text among many elements", ManyElements(big), 1},
        {"long Base64 texts beside a shorter one", "<R><A>" + big + "</A><B>" + packet + "</B><C>" + big + "</C></R>", 3},
        {"long Base64 text after a comment", "<R><D><!--c-->" + big + "</D></R>", 0},
        {"long Base64 text inside a comment", "<R><!--<a>" + big + "</a>--><D>d</D></R>", 0},
        {"long text with a reference", "<R><D>" + big + "&amp;" + big + "</D></R>", 0},
        {"long text with a tab and a bracket", "<R><D>" + big + "\t]" + big + "</D></R>", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        size_t kept = 0;
        const TXMLNode root = KeptRoot(c.xml, kept);
        const TXMLNode copy = CopiedRoot(c.xml);
        EXPECT_EQ(kept, c.kept);
        // Compared with == inside EXPECT_TRUE, so that a failure does not print megabytes of text.
        EXPECT_TRUE(root.Text() == copy.Text());
        const QList<TXMLNode> elements = root.ChildElements();
        for (const TXMLNode &e : elements) {
            // FindChild() gives the first match, which is enough because the root's children have
            // different names in each case.
            const TXMLNode other = copy.FindChild(e.NodeName().toUtf8().constData());
            EXPECT_TRUE(e.Text() == other.Text());
            EXPECT_TRUE(XmlTextBytes(e) == XmlTextBytes(other));
        }
        // The written form covers the whole tree, including the levels below the children compared
        // above.
        EXPECT_TRUE(root.XMLBytes() == copy.XMLBytes());
    }

    size_t kept = 0;
    const QByteArray lone = "<Request><Body><ClientData>" + packet + "</ClientData></Body></Request>";
    // The kept text is read in place, from the parsed bytes.
    {
        const TXMLNode body = KeptRoot(lone, kept).FindChild("Body");
        const QByteArray bytes = XmlChildValueBytes(body, "ClientData");
        EXPECT_TRUE(bytes == packet);
        // The pointer falls inside the buffer of the source array, which proves that the value was
        // not copied.
        EXPECT_GE(bytes.constData(), lone.constData());
        EXPECT_LT(bytes.constData(), lone.constData() + lone.size());
    }
    // A changed text replaces the kept one; a child added after it keeps the order.
    {
        const TXMLNode body = KeptRoot(lone, kept).FindChild("Body");
        // A null string empties the element: no trace of the kept text may come back in reading or
        // writing.
        body.SetChildValue("ClientData", QString());
        EXPECT_TRUE(body.ChildValue("ClientData").isNull());
        EXPECT_EQ(body.XMLBytes(), QByteArray("<Body><ClientData/></Body>"));
    }
    {
        const TXMLNode data = KeptRoot(lone, kept).FindChild("Body").FindChild("ClientData");
        data.AddChild("After");
        // The kept text still counts as a child node, so the new element is the second one and is
        // written after it.
        EXPECT_EQ(data.ChildNodeCount(), 2);
        EXPECT_TRUE(data.XMLBytes() == "<ClientData>" + packet + "<After/></ClientData>");
    }
    // A removed element takes its kept text along; the rest of the document stays sound.
    {
        const TXMLNode root = KeptRoot(lone, kept);
        root.RemoveChild(root.FindChild("Body"));
        EXPECT_EQ(root.XMLBytes(), QByteArray("<Request/>"));
        // Child() creates a new, empty Body here, which must not find the text of the removed one.
        EXPECT_EQ(root.Child("Body").ChildValue("ClientData"), QString());
    }
    // Raw data that need not end in a zero byte is parsed as a copy, and nothing is kept.
    {
        // Wraps the same memory without owning it, so the parser cannot rely on a zero byte after
        // the end.
        const QByteArray raw = QByteArray::fromRawData(lone.constData(), lone.size());
        const TXMLNode root = KeptRoot(raw, kept);
        EXPECT_EQ(kept, 0u);
        EXPECT_TRUE(root.FindChild("Body").ChildValue("ClientData") == QString::fromLatin1(packet));
    }
    // A document that does not parse keeps nothing.
    std::vector<TXMLKeptText> none;
    // The closing tag of D is missing. The list must be empty after the exception, as its entries
    // would belong to no document.
    EXPECT_THROW(ParseXmlKeepingTexts("<R><D>" + packet + "</R>", TXMLParseLimits(), 1024, none), EDOMParseError);
    EXPECT_TRUE(none.empty());
    // The long text is cut out before libxml2 sees it, so its rules must hold there as well: a
    // missing end tag, "]]>" in plain text and the control character U+0001 are all errors in XML.
    for (const QByteArray &bad : {"<R><D>" + big + "</R>", "<R><D>" + big + "]]>" + big + "</D></R>",
                                  "<R><D>" + big + QByteArray(1, '\x01') + big + "</D></R>"}) {
        EXPECT_THROW(ParseXmlKeepingTexts(bad, TXMLParseLimits(), 1024, none), EDOMParseError);
        EXPECT_TRUE(none.empty());
    }
}
