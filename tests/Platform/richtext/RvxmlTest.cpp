#include "Platform/richtext/Rvxml.h"

#include "Platform/xml/XMLTree.h"

#include <QBuffer>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <gtest/gtest.h>

namespace {

QString PngHex(int w = 3, int h = 2)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toHex().toUpper());
}

const QString kFonts = QStringLiteral(
    "<font name=\"Normal\" fontname=\"Arial\" size=\"10\" unicode=\"1\" charset=\"238\"/>"
    "<font name=\"Bold\" fontname=\"Arial\" size=\"12\" bold=\"1\" color=\"clRed\" underlinecolor=\"clNone\"/>"
    "<font name=\"Link\" fontname=\"Arial\" size=\"10\" underline=\"1\" color=\"clBlue\" jump=\"1\"/>"
    "<font name=\"Italic\" fontname=\"Times New Roman\" size=\"9\" italic=\"1\" strikeout=\"1\" backcolor=\"clYellow\"/>"
    "<para name=\"Left\" borderwidth=\"15\" borderintwidth=\"15\"/>"
    "<para name=\"Centre\" align=\"center\" leftindent=\"700\" rightindent=\"100\" firstindent=\"-200\" spacing=\"30\"/>"
    "<list name=\"Bullets\"><marker markerindent=\"100\" leftindent=\"300\"/></list>");

QString Canonical(const QByteArray &bytes)
{
    TXMLTree t;
    t.LoadFromBytes(bytes);
    return t.DocumentElement() ? t.DocumentElement()->XML() : QString();
}

QByteArray Wrap(const QString &units, const QString &body, const QString &extra = QString())
{
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><rvxml>") + extra + QStringLiteral("<style") +
            units + u'>' + kFonts + QStringLiteral("</style><document leftmargin=\"20\" rightmargin=\"10\">") + body +
            QStringLiteral("</document></rvxml>"))
        .toUtf8();
}

struct RoundTripCase
{
    RoundTripCase(const char *name, const QString &body, const QString &units = QStringLiteral(" units=\"twips\""),
                  const QString &extra = QString())
        : name(name), body(body), units(units), extra(extra)
    {
    }
    const char *name;
    QString body;
    QString units;
    QString extra;
};

class RvxmlRoundTrip : public ::testing::TestWithParam<RoundTripCase>
{
};

TEST_P(RvxmlRoundTrip, GivesTheSameTree)
{
    const RoundTripCase &c = GetParam();
    const QByteArray in = Wrap(c.units, c.body, c.extra);
    QTextDocument doc;
    TRVStyle style;
    LoadRvxml(in, doc, style);
    const QByteArray out = SaveRvxml(doc, style);
    EXPECT_EQ(Canonical(out).toStdString(), Canonical(in).toStdString());
    // The text written straight out is byte for byte what the tree form gives.
    TXMLTree tree;
    WriteRvxml(doc, style, *tree.AddTag(QStringLiteral("rvxml")));
    EXPECT_EQ(out.toStdString(), tree.SaveToBytes().toStdString());
    // And once more from what was written.
    QTextDocument again;
    TRVStyle style2;
    LoadRvxml(out, again, style2);
    EXPECT_EQ(Canonical(SaveRvxml(again, style2)).toStdString(), Canonical(in).toStdString());
}

std::vector<RoundTripCase> RoundTripCases()
{
    const QString png = PngHex();
    return {
        {"FourFontsAndAJump",
         "<text>Plain </text><text br=\"0\" textstyleno=\"1\">bold</text>"
         "<text br=\"0\" textstyleno=\"2\" tag=\"dv:?ActionType=1\">link</text>"
         "<text textstyleno=\"3\" parastyleno=\"1\">italic in a centred paragraph</text>"},
        {"ContinuedParagraphAndEqualNeighbours",
         "<text>one</text><text br=\"0\">two</text><text br=\"0\">three</text><text/><text>after empty</text>"},
        {"TabAndPageBreak", "<text>a</text><tab br=\"0\"/><text br=\"0\">b</text><pagebreak/><text>next page</text>"},
        {"PictureWithFieldTag",
         "<text>QR: </text><hotimage br=\"0\" class=\"TPngImage\" width=\"900\" height=\"600\" spacing=\"15\" "
         "tag=\"§field:UPNQRValue§\" img=\"" + png + "\"/>"},
        {"MetafilePlaceholder",
         "<hotimage class=\"TMetafile\" width=\"150\" height=\"150\" img=\"0100090000037A0000000600\"/>"},
        {"CheckBox", "<checkbox checked=\"1\" width=\"14\"/><text br=\"0\"> agreed</text><checkbox/>"},
        {"TableWithSpansFlagsAndNestedTable",
         "<text>before</text>"
         "<table rows=\"2\" cols=\"3\" width=\"-100\" headerrowcount=\"1\" clearline=\"1\" printcontinue=\"1\" "
         "ignorecontentheight=\"1\" cellborderwidth=\"15\" cellvpadding=\"30\" cellhpadding=\"45\" "
         "leftbordervisible=\"1\" topbordervisible=\"1\" rightbordervisible=\"0\" bottombordervisible=\"1\">"
         "<row clearline=\"1\" breakpage=\"1\"><cell colspan=\"2\" color=\"clSilver\" fittocell=\"1\" wrap=\"1\" "
         "valign=\"middle\"><text>wide</text></cell><cell columnType=\"sum\"><text>c</text></cell></row>"
         "<row excluderow=\"1\" rowType=\"n_row\"><cell><text>x</text><text br=\"0\" textstyleno=\"1\">y</text></cell>"
         "<cell/><cell><table rows=\"1\" cols=\"1\"><row><cell><utext>inner</utext></cell></row></table>"
         "</cell></row></table><text>after</text>"},
        {"TableLast", "<table rows=\"1\" cols=\"2\"><row><cell><text>a</text></cell><cell><text>b</text></cell></row>"
                      "</table>"},
        {"EmptyParagraphsAfterTables",
         "<table rows=\"1\" cols=\"1\"><row><cell><text>a</text></cell></row></table><text/><text>after</text>"
         "<table rows=\"1\" cols=\"1\"><row><cell><table rows=\"1\" cols=\"1\"><row><cell><text>in</text></cell></row>"
         "</table><text/></cell></row></table><table rows=\"1\" cols=\"1\"><row><cell><text/></cell></row></table><text/>"},
        {"RowSpan", "<table rows=\"2\" cols=\"2\"><row><cell rowspan=\"2\"><text>tall</text></cell><cell><text>b"
                    "</text></cell></row><row><cell><text>d</text></cell></row></table>"},
        {"UnknownAttributeAndItem",
         "<text foo=\"1\" textstyleno=\"0\">kept</text><marker br=\"0\" styleno=\"0\" level=\"0\"/><text br=\"0\">x</text>"},
        {"UnicodeText", "<utext>čšž€ŧ</utext>"},
        {"EmptyDocument", ""},
        {"EscapedTextAndAttributes", "<text tag=\"a&amp;b&quot;c\">x &lt; y &amp; z</text>"},
        {"PixelDocument", "<text parastyleno=\"1\">pixels</text>", QString()},
        {"DocParametersKept", "<text>x</text>", QStringLiteral(" units=\"twips\""),
         "<docparameters pageheight=\"11.69\" pagewidth=\"8.27\" units=\"inch\"/>"},
    };
}

INSTANTIATE_TEST_SUITE_P(Cases, RvxmlRoundTrip, ::testing::ValuesIn(RoundTripCases()),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(RvxmlModel, ReadsItemsIntoTheDocumentLook)
{
    QTextDocument doc;
    TRVStyle style;
    LoadRvxml(Wrap(QStringLiteral(" units=\"twips\""),
                   "<text>Plain </text><text br=\"0\" textstyleno=\"1\">bold</text>"
                   "<text br=\"0\" textstyleno=\"2\" tag=\"target\">link</text>"
                   "<text parastyleno=\"1\">centred</text>"
                   "<table rows=\"1\" cols=\"2\"><row><cell><text>a</text></cell><cell><text>b</text></cell></row></table>"),
              doc, style);
    QTextBlock first = doc.begin();
    EXPECT_EQ(first.text().toStdString(), "Plain boldlink");
    QTextBlock::iterator it = first.begin();
    ++it;
    EXPECT_EQ(it.fragment().charFormat().fontWeight(), QFont::Bold);
    EXPECT_DOUBLE_EQ(it.fragment().charFormat().fontPointSize(), 12);
    ++it;
    EXPECT_TRUE(it.fragment().charFormat().isAnchor());
    EXPECT_EQ(it.fragment().charFormat().anchorHref().toStdString(), "target");
    const QTextBlock centred = first.next();
    EXPECT_EQ(centred.blockFormat().alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    EXPECT_DOUBLE_EQ(centred.blockFormat().leftMargin(), 700.0 / 15);
    QTextFrame *root = doc.rootFrame();
    int tables = 0;
    for (QTextFrame *f : root->childFrames())
        if (auto *t = qobject_cast<QTextTable *>(f)) {
            ++tables;
            EXPECT_EQ(t->cellAt(0, 1).firstCursorPosition().block().text().toStdString(), "b");
        }
    EXPECT_EQ(tables, 1);
}

TEST(RvxmlModel, EditsComeBackAsItems)
{
    QTextDocument doc;
    TRVStyle style;
    LoadRvxml(Wrap(QString(), "<text>Hello</text>"), doc, style);
    QTextCursor c(&doc);
    c.movePosition(QTextCursor::End);
    c.insertText(QStringLiteral(" world\tend"));
    c.insertBlock();
    c.insertText(QStringLiteral("second"));
    TXMLTree t;
    t.LoadFromBytes(SaveRvxml(doc, style));
    const TXMLTag *body = t.DocumentElement()->GetTagByName(QStringLiteral("document"));
    ASSERT_TRUE(body);
    QString items;
    for (int i = 0; i < body->Count(); ++i)
        items += body->Items(i)->XML();
    EXPECT_EQ(items.toStdString(), "<text>Hello world</text><tab br=\"0\"/><text br=\"0\">end</text><text>second</text>");
}

TEST(RvxmlModel, PicturesDecodeUnderTheCapAndBadHexKeepsItsText)
{
    QTextDocument doc;
    TRVStyle style;
    const QString body = "<hotimage class=\"TPngImage\" img=\"" + PngHex(5, 4) + "\"/>"
                         "<hotimage class=\"TPngImage\" width=\"20\" height=\"10\" img=\"ABC\"/>";
    const QByteArray in = Wrap(QString(), body);
    LoadRvxml(in, doc, style);
    QTextBlock b = doc.begin();
    QTextBlock::iterator it = b.begin();
    const QTextImageFormat good = it.fragment().charFormat().toImageFormat();
    EXPECT_DOUBLE_EQ(good.width(), 5);
    const QImage decoded = doc.resource(QTextDocument::ImageResource, QUrl(good.name())).value<QImage>();
    EXPECT_EQ(decoded.pixelColor(0, 0), QColor(Qt::red));
    b = b.next();
    const QTextImageFormat bad = b.begin().fragment().charFormat().toImageFormat();
    EXPECT_DOUBLE_EQ(bad.width(), 20);
    EXPECT_EQ(Canonical(SaveRvxml(doc, style)).toStdString(), Canonical(in).toStdString());
}

TEST(RvxmlModel, RefusesTablesNestedTooDeep)
{
    QString body;
    for (int i = 0; i <= MaxRvTableDepth; ++i)
        body += "<table rows=\"1\" cols=\"1\"><row><cell>";
    body += "<text>deep</text>";
    for (int i = 0; i <= MaxRvTableDepth; ++i)
        body += "</cell></row></table>";
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("before"));
    TRVStyle style;
    EXPECT_THROW(LoadRvxml(Wrap(QString(), body), doc, style), ERvxmlError);
    EXPECT_EQ(doc.toPlainText().toStdString(), "before");
}

TEST(RvxmlModel, ATablesSizeComesFromItsCellsAndIsCapped)
{
    // A file of a few hundred bytes that states a million columns for its one cell.
    for (const char *cols : {"100000", "1000000"}) {
        const QByteArray file = QByteArray("<?xml version=\"1.0\"?><rvxml><style><font name=\"N\"/></style><document>"
                                           "<table rows=\"1\" cols=\"") + cols + "\"><row><cell><text>x</text></cell></row>"
                                           "</table></document></rvxml>";
        ASSERT_LT(file.size(), 224);
        QTextDocument doc;
        TRVStyle style;
        LoadRvxml(file, doc, style);
        QTextTable *table = nullptr;
        for (QTextFrame *f : doc.rootFrame()->childFrames())
            table = table ? table : qobject_cast<QTextTable *>(f);
        ASSERT_NE(table, nullptr) << cols;
        EXPECT_EQ(table->rows(), 1) << cols;
        EXPECT_EQ(table->columns(), 1) << cols;
        EXPECT_EQ(doc.toPlainText().trimmed().toStdString(), "x");
    }
    // Spans count too: more cells than a table may lay out are refused, and the document stays as it was.
    QString rows;
    for (int r = 0; r * 1000 <= MaxRvTableCells; ++r)
        rows += QStringLiteral("<row><cell colspan=\"1000\"><text>x</text></cell></row>");
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("before"));
    TRVStyle style;
    EXPECT_THROW(LoadRvxml(Wrap(QString(), QStringLiteral("<table>") + rows + QStringLiteral("</table>")), doc, style), ERvxmlError);
    EXPECT_EQ(doc.toPlainText().toStdString(), "before");
}

// The fragment the editor inserts: one text style, one paragraph style, in twips.
const QByteArray kFragment =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rvxml><style units=\"twips\">"
    "<font underlinecolor=\"clNone\" name=\"Normal\" unicode=\"1\" />"
    "<para borderintwidth=\"15\" borderwidth=\"15\" name=\"Left\" /></style>"
    "<document><text>inserted</text></document></rvxml>";

TEST(RvxmlFragments, InsertedAtTheCaretMergesItsStylesIntoEqualOnes)
{
    // The main document already holds both styles of the fragment, as its numbers 1 and 0.
    const QByteArray main = "<rvxml><style units=\"twips\"><font name=\"Bold\" bold=\"1\"/>"
                            "<font underlinecolor=\"clNone\" name=\"Normal\" unicode=\"1\"/>"
                            "<para borderintwidth=\"15\" borderwidth=\"15\" name=\"Left\"/></style>"
                            "<document><text textstyleno=\"0\">ab</text></document></rvxml>";
    QTextDocument doc;
    TRVStyle style;
    LoadRvxml(main, doc, style);
    QTextCursor c(&doc);
    c.setPosition(1);
    InsertRvxml(c, style, kFragment);
    EXPECT_EQ(style.Count(TRVStyle::skText), 2);
    EXPECT_EQ(style.Count(TRVStyle::skPara), 1);
    EXPECT_EQ(doc.toPlainText().toStdString(), "ainsertedb");
    TXMLTree t;
    t.LoadFromBytes(SaveRvxml(doc, style));
    EXPECT_EQ(t.DocumentElement()->GetTagByName(QStringLiteral("document"))->XML().toStdString(),
              "<document><text textstyleno=\"0\">a</text><text textstyleno=\"1\" br=\"0\">inserted</text>"
              "<text textstyleno=\"0\" br=\"0\">b</text></document>");
}

TEST(RvxmlFragments, SelectionWrittenAndInsertedGivesTextAndStylesBack)
{
    QTextDocument doc;
    TRVStyle style;
    LoadRvxml(Wrap(QString(), "<utext>čšž</utext><utext br=\"0\" textstyleno=\"1\">ŧ€</utext><text>x</text>"), doc,
              style);
    QTextCursor sel(&doc);
    sel.setPosition(1);
    sel.setPosition(5, QTextCursor::KeepAnchor);
    const QByteArray xml = SelectionToRvxml(sel, style);
    QTextDocument target;
    TRVStyle targetStyle;
    LoadRvxml(Wrap(QString(), "<text/>"), target, targetStyle);
    QTextCursor at(&target);
    InsertRvxml(at, targetStyle, xml);
    EXPECT_EQ(target.toPlainText().toStdString(), "šžŧ€");
    TXMLTree t;
    t.LoadFromBytes(SaveRvxml(target, targetStyle));
    EXPECT_EQ(t.DocumentElement()->GetTagByName(QStringLiteral("document"))->XML().toStdString(),
              "<document leftmargin=\"20\" rightmargin=\"10\"><utext>šž</utext><utext br=\"0\" textstyleno=\"1\">ŧ€</utext></document>");
}

TEST(RvxmlUnits, ConvertsLengthsBothWays)
{
    TXMLTree t;
    t.LoadFromString(QStringLiteral("<rvxml><style units=\"twips\"><para leftindent=\"300\" spacing=\"15\"/></style>"
                                    "<document><hotimage width=\"1500\" height=\"750\"/><table width=\"-100\" "
                                    "cellborderwidth=\"15\"/></document></rvxml>"));
    RvConvertUnits(*t.DocumentElement(), false);
    EXPECT_EQ(t.DocumentElement()->XML().toStdString(),
              "<rvxml><style><para leftindent=\"20\" spacing=\"1\"/></style><document><hotimage width=\"100\" "
              "height=\"50\"/><table width=\"-100\" cellborderwidth=\"1\"/></document></rvxml>");
    RvConvertUnits(*t.DocumentElement(), true);
    EXPECT_EQ(t.DocumentElement()->GetTagByName(QStringLiteral("style"))->XML().toStdString(),
              "<style units=\"twips\"><para leftindent=\"300\" spacing=\"15\"/></style>");
}

} // namespace

#include "Platform/richtext/RvNative.h"
#include "Platform/rtl/Compression.h"

namespace {

TEST(RvNativeForm, WrittenAndReadBackGivesTheSameTree)
{
    const QByteArray in = Wrap(QStringLiteral(" units=\"twips\""),
                               "<text>a</text><utext br=\"0\" textstyleno=\"1\">čšž</utext>"
                               "<table rows=\"1\" cols=\"1\"><row><cell><text>c</text></cell></row></table>");
    QTextDocument doc;
    TRVStyle style;
    LoadRvxml(in, doc, style);
    const QByteArray blob = SaveRvNative(doc, style);
    EXPECT_TRUE(blob.startsWith("DVRVF1\x01"));
    QTextDocument back;
    TRVStyle backStyle;
    LoadRvDocument(blob, back, backStyle);
    EXPECT_EQ(Canonical(SaveRvxml(back, backStyle)).toStdString(), Canonical(in).toStdString());
    // rvxml itself is recognised too.
    QTextDocument fromXml;
    LoadRvDocument(in, fromXml, backStyle);
    EXPECT_EQ(Canonical(SaveRvxml(fromXml, backStyle)).toStdString(), Canonical(in).toStdString());
}

TEST(RvNativeForm, DamagedBlobsAreRefusedAndChangeNothing)
{
    const QByteArray tooBig = CompressBytes(QByteArray(64, 'x'));
    const std::vector<std::pair<const char *, QByteArray>> cases{
        {"not deflated", QByteArray("DVRVF1\x01garbage", 14)},
        {"truncated", SaveRvNative(QTextDocument(), TRVStyle()).chopped(4)},
        {"other version", QByteArray("DVRVF1\x07", 7) + tooBig},
        {"no document inside", QByteArray("DVRVF1\x01", 7) + tooBig},
        {"unknown bytes", QByteArray("plain words")},
    };
    for (const auto &[name, blob] : cases) {
        QTextDocument doc;
        TRVStyle style;
        LoadRvxml(Wrap(QString(), "<text>kept</text>"), doc, style);
        EXPECT_THROW(LoadRvDocument(blob, doc, style), Exception) << name;
        EXPECT_EQ(doc.toPlainText().toStdString(), "kept") << name;
        EXPECT_EQ(style.Count(TRVStyle::skText), 4) << name;
    }
}

TEST(RvNativeForm, RtfLoadsIntoStyledText)
{
    const QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1250{\\fonttbl{\\f0 Arial;}}"
                           "\\pard\\qc{\\b Bold}\\par"
                           "\\pard{\\pntext\\'b7\\tab}{\\*\\pn\\pnlvlblt{\\pntxtb\\'b7}}\\fi-360\\li720 one\\par"
                           "\\pard \\u269?\\u353?\\u382?\\par}";
    QTextDocument doc;
    TRVStyle style;
    LoadRvDocument(rtf, doc, style);
    EXPECT_EQ(doc.begin().text().toStdString(), "Bold");
    TXMLTree t;
    t.LoadFromBytes(SaveRvxml(doc, style));
    const TXMLTag *body = t.DocumentElement()->GetTagByName(QStringLiteral("document"));
    ASSERT_TRUE(body);
    QString items;
    for (int i = 0; i < body->Count(); ++i)
        items += body->Items(i)->Name() + u':' + body->Items(i)->Value() + u' ';
    EXPECT_EQ(items.toStdString(), "text:Bold marker: text:one text:čšž ");
    // The bold text's style is bold, its paragraph centred.
    const int no = body->Items(0)->Params().GetValueByName(QStringLiteral("textstyleno")).toInt();
    EXPECT_EQ(style.Style(TRVStyle::skText, no)->Params().GetValueByName(QStringLiteral("bold")).toStdString(), "1");
    const int pno = body->Items(0)->Params().GetValueByName(QStringLiteral("parastyleno")).toInt();
    EXPECT_EQ(style.Style(TRVStyle::skPara, pno)->Params().GetValueByName(QStringLiteral("align")).toStdString(),
              "center");
    // Read back, the bullet paragraph is a list item again.
    QTextDocument again;
    TRVStyle againStyle;
    LoadRvxml(SaveRvxml(doc, style), again, againStyle);
    EXPECT_TRUE(again.begin().next().textList());
}

} // namespace

#include "Platform/richtext/RvXhtml.h"

namespace {

TEST(RvXhtmlExport, WritesStylesLinksTablesAndPicturesAsWellFormedXhtml)
{
    QTextDocument doc;
    TRVStyle style;
    LoadRvxml(Wrap(QStringLiteral(" units=\"twips\""),
                   "<text textstyleno=\"1\" parastyleno=\"1\">Naslov &amp; čšž</text>"
                   "<text>Plain </text><text br=\"0\" textstyleno=\"2\" tag=\"https://dv.si/?a=1&amp;b=2\">link</text>"
                   "<text br=\"0\" tag=\"§field:X§\"> marker</text>"
                   "<hotimage class=\"TPngImage\" width=\"150\" height=\"150\" img=\"" + PngHex() + "\"/>"
                   "<table rows=\"1\" cols=\"2\"><row><cell colspan=\"2\" color=\"clSilver\"><text>cell</text></cell>"
                   "</row></table>"),
              doc, style);
    std::vector<QString> pictures;
    const QByteArray html = RvToXhtml(doc, style, [&](const QByteArray &bytes, const QString &cls, int w, int h) {
        pictures.push_back(cls + u' ' + QString::number(w) + u'x' + QString::number(h) + u' ' +
                           QString::number(bytes.startsWith("\x89PNG")));
        return QStringLiteral("cid:pic1");
    });
    TXMLTree tree;
    ASSERT_NO_THROW(tree.LoadFromBytes(html));
    const QString text = QString::fromUtf8(html);
    EXPECT_TRUE(text.contains(u"text-align:center;")) << text.toStdString();
    EXPECT_TRUE(text.contains(u"font-weight:bold;"));
    EXPECT_TRUE(text.contains(u"Naslov &amp; čšž"));
    EXPECT_TRUE(text.contains(u"<a href=\"https://dv.si/?a=1&amp;b=2\"><span"));
    EXPECT_FALSE(text.contains(u"href=\"§field:X§\"")); // a tag of plain text is no link
    EXPECT_TRUE(text.contains(u"<img src=\"cid:pic1\" width=\"10\" height=\"10\""));
    EXPECT_TRUE(text.contains(u"<td colspan=\"2\" style=\"border:1px solid #000000;background-color:#c0c0c0;\">"));
    EXPECT_EQ(pictures, std::vector<QString>{QStringLiteral("TPngImage 10x10 1")});
}

} // namespace

TEST(RvxmlStyles, UnusedStylesGoAndReferencesFollow)
{
    TXMLTree tree;
    tree.LoadFromString(QStringLiteral("<rvxml><style>") + kFonts +
                        QStringLiteral("<list name=\"Numbers\"><marker/></list></style><document>"
                                       "<text textstyleno=\"3\" parastyleno=\"0\">a</text>"
                                       "<table rows=\"1\" cols=\"1\"><row><cell><text textstyleno=\"1\" parastyleno=\"1\">b</text>"
                                       "</cell></row></table>"
                                       "<marker styleno=\"1\"/><text textstyleno=\"3\">c</text>"
                                       "</document></rvxml>"));
    TXMLTag *root = tree.DocumentElement();
    RvDeleteUnusedStyles(*root);
    const TXMLTag *style = root->GetTagByName(QStringLiteral("style"));
    ASSERT_TRUE(style);
    QStringList names;
    for (int i = 0; i < style->Count(); ++i)
        names << style->Items(i)->Params().GetValueByName(QStringLiteral("name"));
    // Font 2 (Link) is used by nothing; style 0 of each kind stays though only list 1 is used.
    EXPECT_EQ(names, QStringList({"Normal", "Bold", "Italic", "Left", "Centre", "Bullets", "Numbers"}));
    EXPECT_EQ(style, root->Items(0)) << "the style element keeps its place";
    const TXMLTag *doc = root->GetTagByName(QStringLiteral("document"));
    EXPECT_EQ(doc->Items(0)->Params().GetValueByName(QStringLiteral("textstyleno")), QStringLiteral("2"));
    EXPECT_EQ(doc->Items(1)->Items(0)->Items(0)->Items(0)->Params().GetValueByName(QStringLiteral("textstyleno")), QStringLiteral("1"));
    EXPECT_EQ(doc->Items(2)->Params().GetValueByName(QStringLiteral("styleno")), QStringLiteral("1"));
    EXPECT_EQ(doc->Items(3)->Params().GetValueByName(QStringLiteral("textstyleno")), QStringLiteral("2"));

    // Nothing unused: the tree stays as it was.
    const QString before = root->XML();
    RvDeleteUnusedStyles(*root);
    EXPECT_EQ(root->XML(), before);
}
