/*
 * Checks how XML nodes are read, written and listed, mostly by loading a small document, changing
 * it through node handles and comparing the children or the written text afterwards. Handles are
 * taken as const, yet calls on them change the tree they point to. Node collections are views of
 * one element's children with a given name, so a change through a collection shows in the element
 * and the other way round. The codec tests need no document.
 */
#include "Platform/xml/XMLDocument.h"
#include "Platform/xml/XMLErrors.h"
#include "Platform/xml/XMLNodeCollection.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Children of an element as "name=text" joined by ",", text nodes as "#".
QString Shape(const TXMLNode &n)
{
    QStringList parts;
    // Gives "A=1,C=" for a filled and an empty child; an element with child elements shows "(...)"
    // instead of its text, so nested content does not blur the comparison.
    for (const TXMLNode &c : n.ChildElements())
        parts << c.NodeName() + (c.HasChildElements() ? QStringLiteral("(...)") : QLatin1String("=") + c.Text());
    return parts.join(u',');
}

} // namespace

// Child() adds a missing element, even when the caller only reads from it, whereas FindChild()
// returns a null node and leaves the tree alone. Code that must not change the document has to use
// the second.
TEST(XMLNode, ChildLookupCreatesOnAccessFindsFirstAndKeepsOrder)
{
    TXMLDocument doc;
    doc.LoadFromXML(QStringLiteral("<R><A>1</A><B>2</B><A>3</A></R>"));
    const TXMLNode r = doc.DocumentElement();
    EXPECT_EQ(r.Child("A").Text(), QStringLiteral("1")); // first occurrence
    EXPECT_TRUE(r.FindChild("C").IsNull());
    EXPECT_EQ(Shape(r), QStringLiteral("A=1,B=2,A=3")); // FindChild created nothing
    EXPECT_EQ(r.Child("C").Text(), QString());
    EXPECT_EQ(Shape(r), QStringLiteral("A=1,B=2,A=3,C=")); // reading created C as the last child
    EXPECT_TRUE(r.FindChild("a").IsNull());                 // names are case-sensitive
}

TEST(XMLNode, UntypedChildValueIsNullForAbsentAndEmpty)
{
    TXMLDocument doc;
    doc.LoadFromXML(QStringLiteral("<R><E></E><F/><G>7</G><H>x</H></R>"));
    const TXMLNode r = doc.DocumentElement();
    for (const char *name : {"E", "F", "Missing"})
        EXPECT_TRUE(r.ChildValue(name).isNull()) << name;
    // Reading the value of a missing child has not created it, unlike Child().
    EXPECT_TRUE(r.FindChild("Missing").IsNull());
    EXPECT_EQ(r.ChildValue("G"), QStringLiteral("7"));
    EXPECT_EQ(r.ChildValueAsInteger("G", -1), 7);
    // Text that is no integer gives the default here, where XmlTextToInteger would throw.
    EXPECT_EQ(r.ChildValueAsInteger("H", -1), -1);
    EXPECT_EQ(r.ChildValueAsInteger("Missing", -1), -1);
    EXPECT_TRUE(r.ChildValueAsBoolean("Missing", true));
}

// Decimal text must fit a signed 32-bit integer, so 2147483648 is refused, but hexadecimal text is
// taken as the bit pattern, so $FFFFFFFF is -1. Blanks and line ends around the number are
// dropped; a blank inside it, as in "1 2", is an error.
TEST(XMLNode, IntegerCodec)
{
    const std::pair<const char *, int> good[] = {
        {"0", 0}, {"-1", -1}, {"+5", 5}, {"2147483647", INT_MAX}, {"-2147483648", INT_MIN},
        {" 12 ", 12}, {"\n12\n", 12}, {"$FF", 255}, {"0x10", 16}, {"$FFFFFFFF", -1},
    };
    for (const auto &[text, value] : good)
        EXPECT_EQ(XmlTextToInteger(QString::fromLatin1(text), "E"), value) << text;
    for (const char *bad : {"", " ", "abc", "1.5", "2147483648", "-2147483649", "12a", "--1", "$", "1 2"})
        EXPECT_THROW(XmlTextToInteger(QString::fromLatin1(bad), "E"), EConvertError) << bad;
}

// The words are read in any case, and a number is true unless it is zero: "0.0" is false, "1.5"
// and "-1" are true. "inf" and "nan" are refused although they could pass as floating-point text.
// Writing gives only the two lower-case words.
TEST(XMLNode, BooleanCodec)
{
    const std::pair<const char *, bool> good[] = {
        {"true", true}, {"True", true}, {"TRUE", true}, {"false", false}, {"FaLsE", false},
        {"1", true}, {"0", false}, {"-1", true}, {"2", true}, {"0.0", false}, {"1.5", true},
    };
    for (const auto &[text, value] : good)
        EXPECT_EQ(XmlTextToBoolean(QString::fromLatin1(text), "E"), value) << text;
    for (const char *bad : {"", "yes", "t", "inf", "nan", "truex"})
        EXPECT_THROW(XmlTextToBoolean(QString::fromLatin1(bad), "E"), EConvertError) << bad;
    EXPECT_EQ(BooleanToXmlText(true), QStringLiteral("true"));
    EXPECT_EQ(BooleanToXmlText(false), QStringLiteral("false"));
}

TEST(XMLNode, WriteReplacesWholeContentAndTextFormHasNoDeclaration)
{
    TXMLDocument doc;
    doc.LoadFromXML(QStringLiteral("<R><A>old<X>1</X>tail</A></R>"));
    const TXMLNode r = doc.DocumentElement();
    // The carriage return is the hard part: an XML parser turns a plain CR LF into LF, so the text
    // equals itself after reloading only if the writer escapes the CR.
    const QString tricky = QStringLiteral("a<b>&c\"d' \r\n\tČŠŽ ćđ Ωж 日本 😀");
    r.WriteString("A", tricky);
    EXPECT_EQ(r.ReadString("A"), tricky);
    EXPECT_FALSE(r.Child("A").HasChildElements());

    const QString text = doc.XML();
    EXPECT_TRUE(text.startsWith(QStringLiteral("<R><A>a&lt;b&gt;&amp;c"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("<?xml")));
    EXPECT_TRUE(text.contains(QStringLiteral("ČŠŽ ćđ Ωж 日本 😀"))); // letters as they are, no references

    TXMLDocument again;
    again.LoadFromXML(text);
    EXPECT_EQ(again.DocumentElement().ReadString("A"), tricky);
    EXPECT_EQ(again.XML(), text);

    // An empty string leaves no text node behind, so the element is written as <A/>.
    r.WriteString("A", QString());
    EXPECT_EQ(r.Child("A").ChildNodeCount(), 0);
    EXPECT_EQ(doc.XML(), QStringLiteral("<R><A/></R>"));
}

// A handle keeps the tree it came from alive. Loading again or deactivating the document gives the
// document other content or none, but never redirects or invalidates a handle already taken.
TEST(XMLNode, ReloadLeavesOldHandlesOnOldContent)
{
    TXMLDocument doc;
    doc.LoadFromXML(QStringLiteral("<R><A>before</A></R>"));
    const TXMLNode oldA = doc.DocumentElement().Child("A");
    doc.LoadFromXML(QStringLiteral("<R><A>after</A></R>"));
    EXPECT_EQ(oldA.Text(), QStringLiteral("before"));
    EXPECT_EQ(doc.DocumentElement().Child("A").Text(), QStringLiteral("after"));
    doc.SetActive(false);
    EXPECT_EQ(oldA.Text(), QStringLiteral("before"));
    EXPECT_TRUE(doc.DocumentElement().IsNull());
}

TEST(XMLNodeCollection, ItemsInterleavedWithOtherChildren)
{
    TXMLDocument doc;
    // The blank before <M/> is a text node. Shape() does not show it, but positions among all
    // child nodes count it.
    doc.LoadFromXML(QStringLiteral("<B><L>1</L><K>k</K><L>2</L> <M/><L>3</L></B>"));
    const TXMLNode b = doc.DocumentElement();
    const TXMLNodeCollection list(b, "L");
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Node(1).Text(), QStringLiteral("2"));
    EXPECT_THROW(list.Node(3), EListError);
    EXPECT_THROW(list.Node(-1), EListError);
    EXPECT_THROW(list.Delete(3), EListError);

    list.AddNode().SetText(QStringLiteral("4")); // after all children, not beside the other items
    EXPECT_EQ(Shape(b), QStringLiteral("L=1,K=k,L=2,M=,L=3,L=4"));
    list.Delete(0);
    EXPECT_EQ(Shape(b), QStringLiteral("K=k,L=2,M=,L=3,L=4"));
    // The list now holds the texts 2, 3 and 4, so Node(1) is the one with 3, and Remove() returns
    // the index it had.
    EXPECT_EQ(list.Remove(list.Node(1)), 1);
    EXPECT_EQ(list.Remove(b.Child("K")), -1); // not an item of this list
    EXPECT_EQ(Shape(b), QStringLiteral("K=k,L=2,M=,L=4"));
    list.InsertNode(0).SetText(QStringLiteral("0")); // position among all child nodes
    EXPECT_EQ(Shape(b), QStringLiteral("L=0,K=k,L=2,M=,L=4"));
    // A position equal to the child count is still valid and means the end; one more is an error.
    EXPECT_THROW(list.InsertNode(b.ChildNodeCount() + 1), EListError);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(Shape(b), QStringLiteral("K=k,M="));
}

// The child index must agree with a plain walk of the children through any mix of changes.
TEST(XMLNodeCollection, IndexAgreesWithTheTreeUnderRandomChanges)
{
    TXMLDocument doc;
    const TXMLNode root = doc.CreateDocumentElement("R");
    const char *tags[] = {"A", "B", "C"};
    // The fixed seed gives the same sequence in every run, so a failing step can be repeated.
    std::mt19937 rng(7);
    // Each written text is a new number, so an item that is missing, doubled or out of order shows
    // in the comparison.
    int serial = 0;
    for (int step = 0; step < 3000; ++step) {
        const char *tag = tags[rng() % 3];
        const TXMLNodeCollection list(root, tag);
        // Additions outweigh deletions, and Clear() runs in only one of twenty of its turns, so
        // the lists get long enough to test the index. The Count() checks also keep the remainder
        // from dividing by zero.
        switch (rng() % 8) {
        case 0: case 1: case 2: list.AddNode().SetText(QString::number(serial++)); break;
        case 3: if (list.Count()) list.Delete(int(rng() % list.Count())); break;
        case 4: list.InsertNode(int(rng() % (root.ChildNodeCount() + 1))).SetText(QString::number(serial++)); break;
        case 5: if (rng() % 20 == 0) list.Clear(); break;
        case 6: root.WriteString(tag, QString::number(serial++)); break; // first match, create on access
        case 7: if (list.Count()) list.Node(int(rng() % list.Count())).Child("Sub").SetText(QStringLiteral("s")); break;
        }
        // Checks every fiftieth step, so that changes pile up between checks, and then each of the
        // last fifty.
        if (step % 50 == 0 || step > 2950) {
            for (const char *t : tags) {
                QStringList expected;
                // The expected list comes from walking the children and comparing names, without
                // using a collection.
                for (const TXMLNode &c : root.ChildElements())
                    if (c.NodeName() == QLatin1String(t))
                        expected << c.Text();
                const TXMLNodeCollection l(root, t);
                QStringList seen;
                for (int i = 0; i < l.Count(); ++i)
                    seen << l.Node(i).Text();
                ASSERT_EQ(seen, expected) << "step " << step << " tag " << t;
            }
        }
    }
}

TEST(XMLNode, BytesEqualAnswersAsTheWrittenBytesCompare)
{
    TXMLDocument doc;
    // Long enough that libxml2 writes it in several pieces.
    doc.LoadFromXML(QStringLiteral("<R><A>%1</A><B>ČŠŽ</B></R>").arg(QString(20000, u'x')));
    const TXMLNode r = doc.DocumentElement();
    const QByteArray bytes = r.XMLBytes();
    EXPECT_TRUE(r.XMLBytesEqual(bytes));
    QByteArray late = bytes;
    // The sixth byte from the end is the B of the closing </B>, so the difference comes only after
    // the long text has matched.
    late[late.size() - 6] = 'y';
    QByteArray early = bytes;
    // Changes the root's name in the opening tag, a difference right at the start. Both changed
    // copies keep the length, while the other three differ in it.
    early[1] = 'Q';
    for (const QByteArray &other : {QByteArray(), bytes.chopped(1), bytes + ' ', late, early})
        EXPECT_FALSE(r.XMLBytesEqual(other)) << other.size();
}
