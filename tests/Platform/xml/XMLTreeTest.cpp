/*
 * Drives TXMLTree and TXMLTag from both ends: text is parsed into tags that the tests reach by
 * index or name, and tags built or moved by hand are written back with XML() or SaveToString().
 * Comparing the written text checks escaping, attribute order and child order in one go. Ownership
 * runs through the editing tests: children leave and enter a tag as std::unique_ptr, and Parent()
 * and Count() show who holds them. The tests share no state, so each can run alone.
 */
#include "Platform/xml/XMLErrors.h"
#include "Platform/xml/XMLTree.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

TEST(XMLTree, LoadsTagsAttributesInOrderAndText)
{
    TXMLTree tree;
    tree.LoadFromString(QStringLiteral(
        "<?xml version=\"1.0\"?>\n<root id=\"9\">\n  <f FieldName=\"A\" Value=\"x &amp; y\" FilterType=\"2\"/>\n"
        "  <f FieldName=\"B\">text č</f>\n</root>"));
    TXMLTag *root = tree.DocumentElement();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->Name(), QStringLiteral("root"));
    EXPECT_EQ(root->Value(), QString()); // blanks between tags are no text
    ASSERT_EQ(root->Count(), 2);
    const TXMLTag *f = root->Items(0);
    ASSERT_EQ(f->Params().Count(), 3);
    EXPECT_EQ(f->Params().Name(0), QStringLiteral("FieldName"));
    EXPECT_EQ(f->Params().Name(2), QStringLiteral("FilterType"));
    EXPECT_EQ(f->Params().GetValueByName(QStringLiteral("Value")), QStringLiteral("x & y"));
    // An attribute that is not there reads as an empty string and does not throw. QString compares
    // null and empty as equal, so this does not tell the two apart.
    EXPECT_EQ(f->Params().GetValueByName(QStringLiteral("Source")), QString());
    EXPECT_EQ(root->Items(1)->Value(), QStringLiteral("text č"));
    // Both children are named f; comparing the pointers pins that the first one is found.
    EXPECT_EQ(root->GetTagByName(QStringLiteral("f")), f);
    EXPECT_EQ(f->Parent(), root);
    EXPECT_THROW(root->Items(2), EListError);
}

TEST(XMLTree, IndexedInsertDeleteCloneAndSave)
{
    TXMLTree tree;
    TXMLTag *root = tree.AddTag(QStringLiteral("ctx"));
    root->AddTag(QStringLiteral("b"));
    root->InsertTag(0, QStringLiteral("a"))->Params().Add(QStringLiteral("v"), QStringLiteral("1\"<&>\n"));
    // An index equal to the count appends: a and b are there, so 2 puts c last. With three
    // children 4 is past that end and throws.
    root->InsertTag(2, QStringLiteral("c"))->SetValue(QStringLiteral("x<y"));
    EXPECT_THROW(root->InsertTag(4, QStringLiteral("z")), EListError);
    root->Items(0)->Params().Insert(0, QStringLiteral("first"), QStringLiteral("0"));
    // Setting by name changes the attribute where it stands: it stays before v, and no second one
    // appears in the saved text.
    root->Items(0)->Params().SetValueByName(QStringLiteral("first"), QStringLiteral("00"));

    const QString saved = tree.SaveToString();
    // The line break in the value has to be written as &#10;, because an XML parser turns a bare
    // one inside an attribute into a blank and the reload below would lose it.
    EXPECT_EQ(saved, QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                    "<ctx><a first=\"00\" v=\"1&quot;&lt;&amp;&gt;&#10;\"/><b/><c>x&lt;y</c></ctx>"));

    TXMLTree back;
    back.LoadFromString(saved);
    EXPECT_EQ(back.SaveToString(), saved);
    EXPECT_EQ(back.DocumentElement()->Items(0)->Params().Value(1), QStringLiteral("1\"<&>\n"));

    std::unique_ptr<TXMLTag> copy = root->Clone();
    root->DeleteTag(1);
    EXPECT_EQ(root->XML(), QStringLiteral("<ctx><a first=\"00\" v=\"1&quot;&lt;&amp;&gt;&#10;\"/><c>x&lt;y</c></ctx>"));
    EXPECT_EQ(copy->Count(), 3); // the copy is deep
    // Deleting b moved c from index 2 to 1. Extracting hands over ownership and clears the parent,
    // so the tag can be added again.
    std::unique_ptr<TXMLTag> c = root->ExtractTag(1);
    EXPECT_EQ(c->Parent(), nullptr);
    EXPECT_EQ(root->Count(), 1);
    root->AddTag(std::move(c));
    EXPECT_EQ(root->Items(1)->Value(), QStringLiteral("x<y"));
}

// Taken out, the children stay their tag's; put back, a new tag becomes its child and another tree's tag is
// refused with nothing changed.
TEST(XMLTree, ChildrenTakenOutComeBackWithNewOnesAndNoStrangers)
{
    TXMLTag root(QStringLiteral("r"));
    root.AddTag(QStringLiteral("a"));
    root.AddTag(QStringLiteral("b"));
    std::vector<std::unique_ptr<TXMLTag>> tags = root.TakeTags();
    EXPECT_EQ(root.Count(), 0);
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0]->Parent(), &root);
    tags.push_back(std::make_unique<TXMLTag>(QStringLiteral("c")));
    root.PutTags(std::move(tags));
    EXPECT_EQ(root.XML(), QStringLiteral("<r><a/><b/><c/></r>"));
    EXPECT_EQ(root.Items(2)->Parent(), &root);

    TXMLTag other(QStringLiteral("o"));
    other.AddTag(QStringLiteral("d"));
    std::vector<std::unique_ptr<TXMLTag>> stranger = other.TakeTags(); // still the other tag's
    EXPECT_THROW(root.PutTags(std::move(stranger)), EXMLDocError);
    std::vector<std::unique_ptr<TXMLTag>> none;
    none.push_back(nullptr);
    EXPECT_THROW(root.PutTags(std::move(none)), EXMLDocError);
    EXPECT_EQ(root.XML(), QStringLiteral("<r><a/><b/><c/></r>"));
}

// The tree is built as the parser reads: each case's text read back as the tree writes it.
TEST(XMLTree, ReadsNamespacesReferencesAndMixedContent)
{
    // References are replaced once: &amp;#38; becomes the text &#38; and is written as &amp;#38;
    // again, where a second pass would leave a bare ampersand. Text around a child is joined, so
    // x<a/>y is written as xy before the child.
    const std::pair<QByteArray, QString> cases[] = {
        {"<r xmlns=\"u\" xmlns:p=\"v\" p:a=\"1\" b=\"2\"><p:c xml:lang=\"sl\"/></r>",
         QStringLiteral("<r xmlns=\"u\" xmlns:p=\"v\" p:a=\"1\" b=\"2\"><p:c xml:lang=\"sl\"/></r>")},
        {"<r>a<![CDATA[<b>]]><!--x-->c<?pi d?></r>", QStringLiteral("<r>a&lt;b&gt;c</r>")},
        {"<r v=\"x &amp; y &amp;#38; &lt;&#10;&#x10D;\" w='&quot;'/>",
         QStringLiteral("<r v=\"x &amp; y &amp;#38; &lt;&#10;č\" w=\"&quot;\"/>")},
        {"<r>\n <a> </a>\n</r>", QStringLiteral("<r><a> </a></r>")}, // blanks between tags are no text
        {"<r>x<a/>y</r>", QStringLiteral("<r>xy<a/></r>")},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?><r a=\"\xE8\">\xB9</r>", QStringLiteral("<r a=\"č\">š</r>")},
    };
    for (const auto &[text, xml] : cases) {
        TXMLTree tree;
        // Loading bytes leaves the encoding to the XML declaration; in the ISO-8859-2 case the
        // single bytes E8 and B9 must come out as č and š.
        tree.LoadFromBytes(text);
        ASSERT_TRUE(tree.DocumentElement()) << text.constData();
        EXPECT_EQ(tree.DocumentElement()->XML(), xml) << text.constData();
    }
    // A text the parser hands over in many pieces, cut anywhere in its characters.
    QString longText;
    // One round is 10 bytes in UTF-8 (three letters of two, the euro sign of three, a blank), so
    // the text is 30000 bytes long.
    for (int i = 0; i < 3000; ++i)
        longText += QStringLiteral("čšž€ ");
    TXMLTree tree;
    tree.LoadFromString(QStringLiteral("<r><a>%1</a></r>").arg(longText));
    EXPECT_EQ(tree.DocumentElement()->Items(0)->Value(), longText);
    // A text that does not parse leaves nothing of the tree read before.
    EXPECT_THROW(tree.LoadFromString(QStringLiteral("<r><a>x</a>")), EDOMParseError);
    EXPECT_EQ(tree.Count(), 0);
}
