#include "Client/reports/kRVXMLParser.h"

#include "Platform/xml/XMLTree.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

std::unique_ptr<TXMLTree> Tree(const QString &xml)
{
    auto t = std::make_unique<TXMLTree>();
    t->LoadFromString(xml);
    return t;
}

std::string Xml(const TXMLTag *tag) { return tag ? tag->XML().toStdString() : std::string("(none)"); }

TXMLTag *Doc(TXMLTree &t) { return t.DocumentElement()->GetTagByName(QStringLiteral("document")); }
TXMLTag *Style(TXMLTree &t) { return t.DocumentElement()->GetTagByName(QStringLiteral("style")); }

TEST(RVXMLParserInsert, RenumbersFontsOnceEachAndReusesEqualStyles)
{
    // The sub-document's fonts equal the main document's fonts 3 and 0.
    auto main = Tree("<rvxml><style><font n=\"a\"/><font n=\"b\"/><font n=\"c\"/><font n=\"d\"/><para/></style>"
                     "<document><text>before</text><text>§sub§</text><text>after</text></document></rvxml>");
    auto sub = Tree("<rvxml><style><font n=\"d\"/><font n=\"a\"/><para/></style><document>"
                    "<text>zero</text><text textstyleno=\"1\">one</text>"
                    "<table><row><cell><text textstyleno=\"0\">in cell</text></cell></row></table></document></rvxml>");
    TkRVXMLParser parser;
    TXMLTag *node = Doc(*main)->Items(1);
    parser.InsertXMLinMainDocument_XmlTag(*main, *sub, node, 1, false, false, false);
    // An absent number counts as 0 on every node but rows and cells, the table's included.
    EXPECT_EQ(Xml(Doc(*main)),
              "<document><text>before</text><text textstyleno=\"3\">zero</text><text textstyleno=\"0\">one</text>"
              "<table textstyleno=\"3\"><row><cell><text textstyleno=\"3\">in cell</text></cell></row></table><text>after</text></document>");
    EXPECT_EQ(Style(*main)->Count(), 5); // nothing appended
}

TEST(RVXMLParserInsert, AppendsNewStylesAndSkipsMergingForContentsOnly)
{
    const QString mainXml = "<rvxml><style><font n=\"a\"/><para/></style><document><text>x</text></document></rvxml>";
    const QString subXml = "<rvxml><style><font n=\"new\"/><font n=\"a\"/><para/></style><document>"
                           "<text>n</text><text textstyleno=\"1\">a</text></document></rvxml>";
    {
        auto main = Tree(mainXml), sub = Tree(subXml);
        TkRVXMLParser().InsertXMLinMainDocument_XmlTag(*main, *sub, Doc(*main)->Items(0), 0, false, false, false);
        EXPECT_EQ(Xml(Style(*main)), "<style><font n=\"a\"/><font n=\"new\"/><para/></style>");
        EXPECT_EQ(Xml(Doc(*main)), "<document><text textstyleno=\"1\">n</text><text textstyleno=\"0\">a</text></document>");
    }
    {
        auto main = Tree(mainXml), sub = Tree(subXml);
        TkRVXMLParser().InsertXMLinMainDocument_XmlTag(*main, *sub, Doc(*main)->Items(0), 0, true, false, false);
        EXPECT_EQ(Xml(Style(*main)), "<style><font n=\"a\"/><para/></style>");
        EXPECT_EQ(Xml(Doc(*main)), "<document><text>n</text><text textstyleno=\"1\">a</text></document>");
    }
}

TEST(RVXMLParserInsert, ConvertsUnitsOnceBeforeComparingStyles)
{
    auto main = Tree("<rvxml><style><font n=\"a\"/><para/></style><document><text>x</text></document></rvxml>");
    auto sub = Tree("<rvxml><style units=\"twips\"><font n=\"a\"/><para leftindent=\"150\"/></style>"
                    "<document><text>t</text></document></rvxml>");
    TkRVXMLParser parser;
    std::vector<std::string> calls;
    parser.OnConvertXMLTree = [&](TkRVXMLParser *, TXMLTree &tree, bool toPixels) {
        calls.push_back(toPixels ? "to pixels" : "to twips");
        // The handler's conversion: what the compare then sees.
        TXMLTag *style = tree.DocumentElement()->GetTagByName(QStringLiteral("style"));
        style->Params().Remove(QStringLiteral("units"));
        style->Items(1)->Params().SetValueByName(QStringLiteral("leftindent"), QStringLiteral("10"));
        EXPECT_EQ(Style(*main)->Count(), 2); // nothing merged yet
    };
    parser.InsertXMLinMainDocument_XmlTag(*main, *sub, Doc(*main)->Items(0), 0, false, false, false);
    EXPECT_EQ(calls, std::vector<std::string>{"to pixels"});
    EXPECT_EQ(Xml(Style(*main)), "<style><font n=\"a\"/><para/><para leftindent=\"10\"/></style>");
    EXPECT_EQ(Xml(Doc(*main)), "<document><text parastyleno=\"1\">t</text></document>");
}

TEST(RVXMLParserInsert, CarriesTheNodesLeftIndentIntoCopiedStyles)
{
    auto main = Tree("<rvxml><style><font/><para/><para align=\"left\" leftindent=\"700\"/></style>"
                     "<document><text parastyleno=\"1\">§marker§</text></document></rvxml>");
    auto sub = Tree("<rvxml><style><font/><para/><para align=\"center\" leftindent=\"50\"/>"
                    "<para align=\"justify\" rightindent=\"1000\"/><list><marker/></list></style><document>"
                    "<text>left</text><text parastyleno=\"1\">centred</text><text parastyleno=\"2\">justified</text>"
                    "<marker styleno=\"0\" parastyleno=\"0\"/></document></rvxml>");
    TkRVXMLParser parser;
    parser.InsertXMLinMainDocument_XmlTag(*main, *sub, Doc(*main)->Items(0), 0, false, false, false);
    // The sub-document's styles and their copies are all merged; the items point at the copies: the left
    // one raised by 700, the centred one as it was (equal to its original), the justified one raised and
    // its right indent reduced.
    EXPECT_EQ(Xml(Style(*main)),
              "<style><font/><para/><para align=\"left\" leftindent=\"700\"/><para align=\"center\" leftindent=\"50\"/>"
              "<para align=\"justify\" rightindent=\"1000\"/><para leftindent=\"700\"/>"
              "<para align=\"justify\" rightindent=\"300\" leftindent=\"700\"/><list><marker/></list>"
              "<list><marker markerindent=\"700\" leftindent=\"700\"/></list></style>");
    EXPECT_EQ(Xml(Doc(*main)),
              "<document><text parastyleno=\"4\">left</text><text parastyleno=\"2\">centred</text>"
              "<text parastyleno=\"5\">justified</text><marker styleno=\"1\" parastyleno=\"4\"/></document>");

    // Without the carry the sub-document's styles are merged as they are.
    auto main2 = Tree("<rvxml><style><font/><para/><para align=\"left\" leftindent=\"700\"/></style>"
                      "<document><text parastyleno=\"1\">§marker§</text></document></rvxml>");
    auto sub2 = Tree("<rvxml><style><font/><para/></style><document><text>left</text></document></rvxml>");
    parser.InsertXMLinMainDocument_XmlTag(*main2, *sub2, Doc(*main2)->Items(0), 0, false, true, false);
    EXPECT_EQ(Xml(Doc(*main2)), "<document><text>left</text></document>");
}

TEST(RVXMLParserTree, MarginsTextsHighlightAndCopy)
{
    auto sectioned = Tree("<rvxml><documents><Body><style/><document/></Body><Header><document leftmargin=\"1\"/>"
                          "</Header><Empty/></documents></rvxml>");
    TkRVXMLParser::SetMargins(*sectioned, 20, 15);
    EXPECT_EQ(Xml(sectioned->DocumentElement()),
              "<rvxml><documents><Body><style/><document leftmargin=\"20\" rightmargin=\"15\"/></Body><Header>"
              "<document leftmargin=\"20\" rightmargin=\"15\"/></Header><Empty/></documents></rvxml>");
    auto single = Tree("<rvxml><document rightmargin=\"3\"/></rvxml>");
    TkRVXMLParser::SetMargins(*single, 5, 6);
    EXPECT_EQ(Xml(single->DocumentElement()), "<rvxml><document rightmargin=\"6\" leftmargin=\"5\"/></rvxml>");

    auto table = Tree("<table><row><cell><text>a</text><utext tag=\"§f§\">b</utext></cell><cell><hotimage tag=\"x\"/>"
                      "<table><row><cell><text>c</text></cell></row></table></cell></row></table>");
    EXPECT_EQ(TkRVXMLParser::GetNodeTexts(table->DocumentElement()).toStdString(), " a b §f§ c");

    auto links = Tree("<rvxml><style><font jump=\"1\"/><font/><font jump=\"1\" backcolor=\"clRed\"/></style></rvxml>");
    TkRVXMLParser::HighLightHyperlinks(*links);
    EXPECT_EQ(Xml(Style(*links)), "<style><font jump=\"1\" backcolor=\"clSilver\"/><font/><font jump=\"1\" "
                                  "backcolor=\"clSilver\"/></style>");

    auto source = Tree("<a x=\"1\" y=\"2\">v<b z=\"3\"><c/></b></a>");
    TXMLTree dest;
    TXMLTag *copy = dest.AddTag(QStringLiteral("a"));
    TkRVXMLParser::CopyXMLTag(source->DocumentElement(), copy);
    EXPECT_EQ(Xml(copy), Xml(source->DocumentElement()));
}

TEST(RVXMLParserTree, CheckAndConvertHTMLQuotesBareValues)
{
    const std::vector<std::pair<QString, QString>> cases{
        {"<p a=b>x=y</p>", "<p a=\"b\">x=y</p>"},
        {"<img src=a.png width=10/>", "<img src=\"a.png\" width=\"10\"/>"},
        {"<td class=\"k\" id=z>", "<td class=\"k\" id=\"z\">"},
        {"<?xml version=\"1.0\"?><p a=b>", "<?xml version=\"1.0\"?><p a=b>"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(TkRVXMLParser::CheckAndConvertHTML(in).toStdString(), out.toStdString());
}

TEST(RVXMLParserTree, DebugLogOnlyInDebugMode)
{
    QTemporaryDir dir;
    TkRVXMLParser parser;
    parser.DebugPath = dir.path();
    parser.WriteDebugLog(QStringLiteral("quiet"));
    EXPECT_FALSE(QFile::exists(QDir(dir.path()).filePath(QStringLiteral("ReportGeneratorLog.log"))));
    parser.DebugMode = true;
    auto main = Tree("<rvxml><style/><document><text>x</text></document></rvxml>");
    auto sub = Tree("<rvxml><style/><document/></rvxml>");
    parser.InsertXMLinMainDocument_XmlTag(*main, *sub, Doc(*main)->Items(0), 0, false, false, false);
    QFile log(QDir(dir.path()).filePath(QStringLiteral("ReportGeneratorLog.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.startsWith(u"InsertXMLinMainDocument_XmlTag start"));
    EXPECT_TRUE(text.contains(u"InsertXMLinMainDocument_XmlTag end"));
}

} // namespace
