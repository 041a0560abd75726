#include "Platform/richtext/Rtf.h"
#include "Platform/richtext/RichEdit.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextList>

#include <gtest/gtest.h>

namespace {

// One paragraph as a short string: alignment, indents in points, bullet, then its runs with their
// styles, e.g. "C li=20 fi=-10 * [b:Bold][:, plain]".
std::string Describe(const QTextDocument &doc)
{
    std::string out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const QTextBlockFormat f = b.blockFormat();
        const Qt::Alignment a = f.alignment();
        out += a & Qt::AlignHCenter ? "C" : a & Qt::AlignRight ? "R" : a & Qt::AlignJustify ? "J" : "L";
        auto points = [](double px) { return int(std::lround(PixelsToPoints(px))); };
        if (const int li = points(f.leftMargin()))
            out += " li=" + std::to_string(li);
        if (const int ri = points(f.rightMargin()))
            out += " ri=" + std::to_string(ri);
        if (const int fi = points(f.textIndent()))
            out += " fi=" + std::to_string(fi);
        if (b.textList())
            out += " *";
        out += " ";
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat c = it.fragment().charFormat();
            std::string style;
            if (c.fontWeight() >= QFont::Bold)
                style += "b";
            if (c.fontItalic())
                style += "i";
            if (c.fontUnderline())
                style += "u";
            out += "[" + style + ":" + it.fragment().text().toStdString() + "]";
        }
        out += "\n";
    }
    return out;
}

QTextDocument *Read(const QByteArray &rtf, QTextDocument &doc)
{
    ReadRtf(rtf, doc);
    return &doc;
}

// What an editor writes: a Central European font table, "\'" letters, a bullet list and indents.
const QByteArray EditorFixture =
    "{\\rtf1\\ansi\\ansicpg1250\\deff0\\deflang1060{\\fonttbl{\\f0\\fnil\\fcharset238 Tahoma;}{\\f1\\fnil\\fcharset2 Symbol;}}\r\n"
    "{\\colortbl ;\\red255\\green0\\blue0;}\r\n"
    "{\\*\\generator Riched20 5.50.99.2014;}\\viewkind4\\uc1\\pard\\qc\\b\\f0\\fs20 Naslov\\b0\\par\r\n"
    "\\pard{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'B7}}\\fi-200\\li200 prva \\'e8\\'9a\\'9e\\par\r\n"
    "{\\pntext\\f1\\'B7\\tab}druga \\cf1\\i rde\\u269?a\\cf0\\i0\\par\r\n"
    "\\pard\\li600\\ri400\\ul Konec\\ulnone\\par\r\n"
    "}\r\n";

TEST(RtfReader, ReadsWhatAnEditorWrites)
{
    QTextDocument doc;
    Read(EditorFixture, doc);
    EXPECT_EQ(Describe(doc), "C [b:Naslov]\n"
                             "L li=10 fi=-10 * [:prva čšž]\n"
                             "L li=10 fi=-10 * [:druga ][i:rdeča]\n"
                             "L li=30 ri=20 [u:Konec]\n");
    // Both bullets belong to one list; the red run keeps its colour and the font its name.
    EXPECT_EQ(doc.begin().next().textList(), doc.begin().next().next().textList());
    const QTextBlock second = doc.begin().next().next();
    auto it = second.begin();
    ++it;
    EXPECT_EQ(it.fragment().charFormat().foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(doc.begin().begin().fragment().charFormat().fontFamilies().toStringList(), QStringList{"Tahoma"});
    EXPECT_EQ(doc.begin().begin().fragment().charFormat().fontPointSize(), 10.0);
}

TEST(RtfReader, SurvivesWriteAndReadAgain)
{
    QTextDocument first;
    Read(EditorFixture, first);
    const QByteArray written = WriteRtf(first);
    // Only 7-bit text: letters outside ASCII go as "\u" with a Windows-1250 stand-in.
    for (const char c : written)
        ASSERT_LT(static_cast<unsigned char>(c), 0x80);
    EXPECT_TRUE(written.contains("\\u269\\'e8"));
    QTextDocument second;
    Read(written, second);
    EXPECT_EQ(Describe(second), Describe(first));
    EXPECT_EQ(second.toPlainText(), first.toPlainText());
}

TEST(RtfReader, PassesOverWhatTheEditShowsNot)
{
    struct Case
    {
        const char *name;
        QByteArray rtf;
        QString text;
    };
    const Case cases[] = {
        {"an embedded object and a picture",
         "{\\rtf1 a{\\object\\objemb{\\*\\objdata 0102ff}{\\result{\\pict\\pngblip 89504e47}}}b}", "ab"},
        {"binary bytes that look like groups", "{\\rtf1 a{\\pict\\bin4 }}{{}c}", "ac"},
        {"an unknown ignorable destination", "{\\rtf1 x{\\*\\unknowndest {nested} text}y}", "xy"},
        {"a field shows its result", "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}}}", "link"},
        {"escaped specials and a line break", "{\\rtf1 \\{a\\}\\\\\\line b\\tab c}", "{a}\\\nb\tc"},
        {"a letter beyond 32767 and a skip of two", "{\\rtf1\\uc2 \\u-3913??a}", QString(QChar(0xF0B7)) + "a"},
    };
    for (const Case &c : cases) {
        QTextDocument doc;
        Read(c.rtf, doc);
        EXPECT_EQ(doc.toPlainText(), c.text) << c.name;
    }
}

TEST(RtfReader, RefusesWhatCannotBeRead)
{
    struct Case
    {
        const char *name;
        QByteArray rtf;
        const char *message;
    };
    const Case cases[] = {
        {"not RTF", "plain text", "not RTF"},
        {"a group never closed", "{\\rtf1 {\\b bold}", "ends inside a group"},
        {"a binary count past the end", "{\\rtf1 {\\pict\\bin999 abc}}", "runs past its end"},
        {"nesting past the bound", "{\\rtf1 " + QByteArray(MaxRtfGroupDepth + 1, '{') + "x" +
                                       QByteArray(MaxRtfGroupDepth + 1, '}') + "}",
         "deeper than"},
        {"a broken hex escape", "{\\rtf1 \\'zz}", "broken"},
    };
    for (const Case &c : cases) {
        QTextDocument doc;
        try {
            ReadRtf(c.rtf, doc);
            ADD_FAILURE() << c.name << ": read";
        } catch (const ERtfError &e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.message))) << c.name << ": " << e.what();
        }
    }
    // Nesting at the bound itself reads.
    QTextDocument doc;
    const int inner = MaxRtfGroupDepth - 1;
    Read("{\\rtf1 " + QByteArray(inner, '{') + "x" + QByteArray(inner, '}') + "}", doc);
    EXPECT_EQ(doc.toPlainText(), "x");
}

} // namespace
