// What the generator makes of rich text in marker values, sections of other report definitions, variables
// and dates, unit conversion of templates, and RTF appended to a rich edit.
#include "Client/reports/kReportGen.h"

#include "Client/helpers/kDateHelpers.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/richtext/RVStyle.h"
#include "Platform/richtext/RichEdit.h"
#include "Platform/richtext/RvNative.h"
#include "Platform/richtext/Rvxml.h"
#include "Platform/rtl/DateFormat.h"
#include "Platform/rtl/Exception.h"
#include "Platform/xml/XMLTree.h"

#include <QTemporaryDir>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Two paragraphs with a bold word in the first. The closing \par adds no third line to the plain
// text the tests expect.
const char kRtf[] = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Prva {\\b krepka} vrstica\\par Druga\\par}";

// Loads the document into a scratch text document and returns its text, with a newline between
// paragraphs. Formatting is dropped, so comparisons through this helper say nothing about the bold
// word.
QString PlainOf(const QString &rvxml)
{
    QTextDocument d;
    TRVStyle s;
    LoadRvxml(rvxml.toUtf8(), d, s);
    return d.toPlainText();
}

TEST(ReportGenRichText, RtfAndNativeValuesBecomeRvxml)
{
    TkReportGenerator gen;
    const QString fromRtf = gen.RichTextToRvxml(QString::fromLatin1(kRtf), false);
    // A fatal check, because PlainOf only makes sense on an rvxml document.
    ASSERT_TRUE(fromRtf.contains(QStringLiteral("<rvxml"))) << fromRtf.toStdString();
    EXPECT_EQ(PlainOf(fromRtf), QStringLiteral("Prva krepka vrstica\nDruga"));

    // The native form as a blob field gives it: "{\rvf\" and Base64.
    QTextDocument doc;
    TRVStyle style;
    RvFromRtf(QByteArray(kRtf), doc, style);
    // Base64 is plain ASCII, so the binary document passes through a QString unchanged. The call
    // below passes true for this form, where the RTF calls pass false.
    const QString native = QStringLiteral("{\\rvf\\") + QString::fromLatin1(SaveRvNative(doc, style).toBase64());
    EXPECT_EQ(PlainOf(gen.RichTextToRvxml(native, true)), QStringLiteral("Prva krepka vrstica\nDruga"));
    EXPECT_EQ(gen.RichTextToRvxml(QStringLiteral("{\\rtf1\\ansi}"), false), QString()) << "no lines, no document";

    // A field's value holding RTF reaches the template as rvxml.
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs()->Add(QStringLiteral("Opis"), ftMemo);
    ds->CreateDataSet();
    ds->Append();
    ds->FieldByName(QStringLiteral("Opis"))->SetAsString(QString::fromLatin1(kRtf));
    ds->Post();
    gen.ClientDataSet = ds.get();
    // The print field's own value is only the @NULLSTRING@ marker; the text expected below comes
    // from the data set's field of the same name.
    gen.PrintFields = {{QStringLiteral("Opis"), QString(), QStringLiteral("S"), {QStringLiteral("@NULLSTRING@")}}};
    QString value;
    // The result comes back through the last argument, already converted, without a separate call
    // to RichTextToRvxml.
    gen.GetMarkerValue(nullptr, QStringLiteral("field"), QStringLiteral("§field:Opis§"), value);
    EXPECT_EQ(PlainOf(value), QStringLiteral("Prva krepka vrstica\nDruga"));
}

// The marker names a report code and a section: in "§report:GLAVA-Header§" the code is GLAVA, and
// Header leads to the field RT_PageHeader.
TEST(ReportGenRichText, SectionOfAnotherReportByItsCode)
{
    TkReportGenerator gen;
    auto reports = std::make_unique<TClientDataSet>();
    reports->FieldDefs()->Add(QStringLiteral("Code"), ftString, 20);
    reports->FieldDefs()->Add(QStringLiteral("RT_PageHeader"), ftMemo);
    reports->CreateDataSet();
    // The wanted code is in the middle, so taking the first, the last or the current row would
    // give a wrong text.
    for (const char *code : {"PRVI", "GLAVA", "TRETJI"}) {
        reports->Append();
        reports->FieldByName(QStringLiteral("Code"))->SetAsString(QString::fromLatin1(code));
        reports->FieldByName(QStringLiteral("RT_PageHeader"))->SetAsString(QStringLiteral("glava ") + QString::fromLatin1(code));
        reports->Post();
    }
    gen.ksReportCDS = reports.get();
    // Puts the table on TRETJI, so finding GLAVA has to move away from row 3 and come back.
    reports->SetRecNo(3);
    // The incoming value "kept" tells a value left alone from one that was cleared: a marker that
    // cannot be resolved must not change it.
    const struct { const char *name, *in, *out; } cases[] = {
        {"§report:GLAVA-Header§", "", "glava GLAVA"},
        {"§report:NIHCE-Header§", "kept", "kept"},  // no such report
        {"§report:GLAVA§", "kept", "kept"},         // no section named
    };
    for (const auto &c : cases) {
        QString value = QString::fromLatin1(c.in);
        // The names go through fromUtf8 because "§" takes two bytes in UTF-8; fromLatin1 would
        // make two characters of it.
        gen.GetMarkerValue(nullptr, QStringLiteral("report"), QString::fromUtf8(c.name), value);
        EXPECT_EQ(value.toStdString(), c.out) << c.name;
        EXPECT_EQ(reports->RecNo(), 3) << "the report table keeps its row";
    }
}

TEST(ReportGenRichText, SystemVariablesAndDates)
{
    TkReportGenerator gen;
    auto variables = std::make_unique<TClientDataSet>();
    variables->FieldDefs()->Add(QStringLiteral("Code"), ftString, 40);
    variables->FieldDefs()->Add(QStringLiteral("ValidSince"), ftDateTime);
    variables->FieldDefs()->Add(QStringLiteral("ValidThru"), ftDateTime);
    variables->FieldDefs()->Add(QStringLiteral("ksSfkId"), ftInteger);
    variables->FieldDefs()->Add(QStringLiteral("FValue"), ftString, 40);
    variables->FieldDefs()->Add(QStringLiteral("DateValue"), ftDateTime);
    variables->FieldDefs()->Add(QStringLiteral("ImageValue"), ftString, 40);
    variables->CreateDataSet();
    // The only variable has no validity dates and is still expected to be found; its text comes
    // from FValue.
    variables->Append();
    variables->FieldByName(QStringLiteral("Code"))->SetAsString(QStringLiteral("Company_Name"));
    variables->FieldByName(QStringLiteral("ksSfkId"))->SetAsInteger(1);
    variables->FieldByName(QStringLiteral("FValue"))->SetAsString(QStringLiteral("Dalvenor d.o.o."));
    variables->Post();
    gen.ksVariableCDS = variables.get();
    // The first entry's name has a colon of its own, so "system:a:b" must be matched whole and not
    // cut at the second colon. The second entry is reached by its second text, Firma, which the
    // marker gives after "->".
    gen.PrintFields = {{QStringLiteral("system:a:b"), QString(), QStringLiteral("S"), {QStringLiteral("ab")}},
                       {QStringLiteral("X"), QStringLiteral("Firma"), QStringLiteral("S"), {QStringLiteral("po vzdevku")}}};
    gen.UserName = QStringLiteral("ana");
    // An unknown variable returns the marker's name without its "§" signs, so "§system:Ni_je§"
    // gives "system:Ni_je" and not an empty text.
    const struct { const char *kind, *name, *value; } cases[] = {
        {"system", "§system:Company_Name§", "Dalvenor d.o.o."},
        {"system", "§system:Ni_je§", "system:Ni_je"},
        {"system", "§system:a:b§", "ab"},
        {"system", "§system:x->Firma§", "po vzdevku"},
        {"§", "§CUSR§", "ana"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(gen.EvaluateMarkerValue(QString::fromUtf8(c.kind), QString::fromUtf8(c.name)).toStdString(), c.value)
                << c.name;
    // Today's date in the short date format, the time in the long time format.
    EXPECT_EQ(gen.EvaluateMarkerValue(QStringLiteral("§"), QStringLiteral("§CDAY§")),
              DateToStr(EvaluateDatePlaceholder(QStringLiteral("§CDAY§"))));
    // Only the colon is checked, because the exact text depends on the second in which the call
    // runs.
    EXPECT_TRUE(gen.EvaluateMarkerValue(QStringLiteral("§"), QStringLiteral("§CTIME§")).contains(QLatin1Char(':')));
}

// Converts a tree to twips and back. A twip is 1/1440 inch, and at 96 pixels to the inch one pixel
// is 15 twips, so the indent of 10 becomes 150 and then 10 again.
TEST(ReportGenRichText, TemplateTreesChangeUnits)
{
    QTemporaryDir dir;
    TkReportGenerator gen;
    // In debug mode the converted tree is also written to the log path. The temporary directory is
    // declared before the generator, so it is removed only after the generator is gone.
    gen.DebugMode = true;
    gen.DebugLogPath = dir.path();
    TXMLTree tree;
    tree.LoadFromString(QStringLiteral("<rvxml><style><para name=\"P\" leftindent=\"10\"/></style><document/></rvxml>"));
    gen.ConvertXmlTreeUnits(nullptr, tree, false);
    // This points into the tree and is read again after the second conversion, so the test also
    // relies on the conversion changing the tags in place.
    const TXMLTag *style = tree.DocumentElement()->GetTagByName(QStringLiteral("style"));
    EXPECT_EQ(style->Params().GetValueByName(QStringLiteral("units")), QStringLiteral("twips"));
    EXPECT_EQ(style->Items(0)->Params().GetValueByName(QStringLiteral("leftindent")), QStringLiteral("150"));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("ConvertedXML_0.xml"))));
    // The last argument gives the direction: false converts to twips, true converts back.
    gen.ConvertXmlTreeUnits(nullptr, tree, true);
    EXPECT_EQ(style->Items(0)->Params().GetValueByName(QStringLiteral("leftindent")), QStringLiteral("10"));
}

TEST(ReportGenRichText, RtfAppendedAtTheSelection)
{
    TRichEdit edit;
    edit.setPlainText(QStringLiteral("Začetek "));
    // setPlainText leaves the cursor at the start, where the RTF would land before "Začetek".
    // textCursor returns a copy, so the moved cursor has to be set back on the edit.
    QTextCursor cursor = edit.textCursor();
    cursor.movePosition(QTextCursor::End);
    edit.setTextCursor(cursor);
    // Longer than one piece of the stream.
    QString rtf = QStringLiteral("{\\rtf1\\ansi ");
    // 600 words of seven characters make 4200 characters.
    for (int i = 0; i < 600; ++i)
        rtf += QStringLiteral("beseda ");
    rtf += QStringLiteral("konec}");
    TkReportGenerator::AppendRtfToSelection(&edit, rtf);
    const QString text = edit.toPlainText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Začetek beseda beseda"))) << text.left(40).toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("konec")));
    // The exact count shows that no word was lost, doubled or torn where one piece of the stream
    // ends and the next begins.
    EXPECT_EQ(text.count(QStringLiteral("beseda")), 600);
    // Caught by hand rather than with EXPECT_THROW because the message is compared too. FAIL ends
    // the test if the unclosed groups raise nothing.
    try {
        TkReportGenerator::AppendRtfToSelection(&edit, QStringLiteral("{\\rtf1 {{{ never closed"));
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Error appending RTF data."));
    }
}

} // namespace
