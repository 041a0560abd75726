#include "Platform/xml/XMLErrors.h"
#include "Platform/xml/XMLTree.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// Notes each row as "name=value;..." and what the head held when the list began.
struct TRecordingSink : TXMLRowSink
{
    bool take = true;
    int throwAtRow = -1;
    QString head;
    QStringList rows;
    bool TakeRows(const TXMLTree &tree) override
    {
        head = tree.DocumentElement()->XML();
        return take;
    }
    void Row(const TXMLRowAttribute *attributes, int count) override
    {
        if (rows.size() == throwAtRow)
            throw std::runtime_error("row refused");
        QStringList cells;
        for (int i = 0; i < count; ++i)
            cells << QString::fromUtf8(attributes[i].Name, attributes[i].NameSize) + QLatin1Char('=') +
                             QString::fromUtf8(attributes[i].Value, attributes[i].ValueSize);
        rows << cells.join(QLatin1Char(';'));
    }
};

const char *const kAnswer =
        "<g id=\"1\"><info><c a=\"1\"/></info><data n=\"2\">\n"
        "  <Row A=\"x &amp; y\" B=\"&lt;&#65;&gt; &amp;amp; &#38;\" C=\"\"/>\n"
        "  <!-- between rows --><Row p:A=\"č\" xmlns:p=\"urn:p\"><inner deep=\"1\"/>text</Row>\n"
        "</data><data n=\"second\"><Row A=\"kept\"/></data><after/></g>";

TEST(XMLRowStream, RowsOfTheFirstListGoToTheSinkWithTheirReferencesReplaced)
{
    TRecordingSink sink;
    TXMLTree tree;
    tree.LoadStreamingRows(QByteArray(kAnswer), QStringLiteral("data"), sink);
    // The head: what was closed before the list, and the list with its attributes.
    EXPECT_EQ(sink.head, "<g id=\"1\"><info><c a=\"1\"/></info><data n=\"2\"/></g>");
    EXPECT_EQ(sink.rows, QStringList({QStringLiteral("A=x & y;B=<A> &amp; &;C="), QString::fromUtf8("p:A=č")}));
    // The streamed list stays empty in the tree; the second list of that name is read as usual.
    const TXMLTag *root = tree.DocumentElement();
    ASSERT_EQ(root->Count(), 4);
    EXPECT_EQ(root->Items(1)->XML(), "<data n=\"2\"/>");
    EXPECT_EQ(root->Items(2)->XML(), "<data n=\"second\"><Row A=\"kept\"/></data>");
    EXPECT_EQ(root->Items(3)->Name(), "after");
}

TEST(XMLRowStream, ADeclinedListIsReadIntoTheTree)
{
    TRecordingSink sink;
    sink.take = false;
    TXMLTree streamed, plain;
    streamed.LoadStreamingRows(QByteArray(kAnswer), QStringLiteral("data"), sink);
    plain.LoadFromString(QString::fromUtf8(kAnswer));
    EXPECT_TRUE(sink.rows.isEmpty());
    EXPECT_EQ(streamed.SaveToString(), plain.SaveToString());
    // A list deeper than the document element's children is no list to stream.
    TRecordingSink nested;
    TXMLTree tree;
    tree.LoadStreamingRows(QByteArray("<g><x><data><Row A=\"1\"/></data></x></g>"), QStringLiteral("data"), nested);
    EXPECT_TRUE(nested.head.isEmpty());
    EXPECT_EQ(tree.DocumentElement()->XML(), "<g><x><data><Row A=\"1\"/></data></x></g>");
}

TEST(XMLRowStream, RefusalsAndFailuresStopTheLoad)
{
    const struct
    {
        std::string text;
        int throwAtRow;
        const char *why; // part of the message
    } cases[] = {
        {"<!DOCTYPE g [<!ENTITY e \"x\">]><g><data><Row A=\"&e;\"/></data></g>", -1, "Document type"},
        {"<g><data><Row A=\"1\"/><Row A=\"2\"", -1, ""},                   // cut off inside the rows
        {"<g><data><Row A=\"1\"/><Row A=\"2\"/></data></g>", 1, "row refused"}, // the sink's own failure
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        TRecordingSink sink;
        sink.throwAtRow = c.throwAtRow;
        TXMLTree tree;
        QString message = QStringLiteral("loaded");
        try {
            tree.LoadStreamingRows(QByteArray::fromStdString(c.text), QStringLiteral("data"), sink);
        } catch (const EDOMParseError &e) {
            message = e.Reason();
        } catch (const std::runtime_error &e) {
            message = QString::fromUtf8(e.what());
        }
        EXPECT_NE(message, "loaded");
        EXPECT_TRUE(message.contains(QLatin1String(c.why))) << message.toStdString();
    }
    // Elements inside a row count towards the depth limit although the tree never holds them.
    std::string deep = "<g><data><Row>";
    for (int i = 0; i < 300; ++i)
        deep += "<i>";
    TRecordingSink sink;
    TXMLTree tree;
    try {
        tree.LoadStreamingRows(QByteArray::fromStdString(deep), QStringLiteral("data"), sink);
        ADD_FAILURE() << "loaded";
    } catch (const EDOMParseError &e) {
        EXPECT_TRUE(e.Reason().contains(QLatin1String("nested deeper"))) << e.Reason().toStdString();
    }
}

} // namespace
