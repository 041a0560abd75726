// Report definitions made rich-text reports: the syntax check over fixture documents (split markers,
// table markers, duplicate links), the tag conversion, template tables, a Word template's form fields,
// and the conversions on a report definition's form.
#include "tests/Client/edit/EditFormFixture.h"

#include "Client/edit/TReportConversion.h"
#include "Client/helpers/kWizardLaunchers.h"
#include "Client/session/kInputDispatcher.h"
#include "Platform/data/Field.h"
#include "Platform/os/ZipBytes.h"
#include "Platform/richtext/RVStyle.h"
#include "Platform/richtext/RvNative.h"
#include "Platform/richtext/Rvxml.h"
#include "Platform/xml/XMLTree.h"
#include "tests/Client/helpers/WizardFakes.h"

#include <QFile>
#include <QTextDocument>

namespace {

// An rvxml document of text items: each "|" starts a new item of the same paragraph, each "\n" a paragraph.
std::unique_ptr<TXMLTree> Doc(const QString &body)
{
    auto tree = std::make_unique<TXMLTree>();
    tree->LoadFromString(QStringLiteral("<rvxml><style><font name=\"Normal\" charset=\"238\"/><font name=\"Link\" jump=\"1\" "
                                        "underline=\"1\" color=\"clBlue\"/><para name=\"Left\"/></style><document>") +
                         body + QStringLiteral("</document></rvxml>"));
    return tree;
}

QString T(const QString &text, const QString &attrs = QString())
{
    return QStringLiteral("<text") + (attrs.isEmpty() ? QString() : QLatin1Char(' ') + attrs) + QLatin1Char('>') + text +
           QStringLiteral("</text>");
}

// The texts of the document's items, a paragraph start marked "¶".
QString Texts(TXMLTag &root)
{
    QStringList out;
    TXMLTag *document = RvDocumentOf(root);
    for (int i = 0; i < document->Count(); ++i) {
        const TXMLTag *item = document->Items(i);
        out << (item->Params().Has(QStringLiteral("br")) ? QString() : QStringLiteral("¶")) + item->Value();
    }
    return out.join(QLatin1Char('|'));
}

TEST(TemplateSyntax, SplitMarkersAreJoinedIntoOneItem)
{
    struct
    {
        const char *Name;
        QString Body, Items;
        bool Broken;
    } cases[] = {
            {"two pieces", T(QStringLiteral("Znesek: §fie")) + T(QStringLiteral("ld:Amount§"), QStringLiteral("br=\"0\"")),
             QStringLiteral("¶Znesek: §field:Amount§"), false},
            {"three pieces",
             T(QStringLiteral("§fi")) + T(QStringLiteral("eld:Am"), QStringLiteral("br=\"0\"")) +
                     T(QStringLiteral("ount§ EUR"), QStringLiteral("br=\"0\"")),
             QStringLiteral("¶§field:Amount§ EUR"), false},
            {"whole", T(QStringLiteral("§field:A§")) + T(QStringLiteral("x")), QStringLiteral("¶§field:A§|¶x"), false},
            {"broken", T(QStringLiteral("§field:A")) + T(QStringLiteral("x")) + T(QStringLiteral("y")),
             QStringLiteral("¶§field:A|¶x|¶y"), true},
            // The third piece of one marker is followed at once by the two pieces of the next.
            {"three pieces then two",
             T(QStringLiteral("a §fi")) + T(QStringLiteral("eld:A")) + T(QStringLiteral("§ b")) + T(QStringLiteral("§fie")) +
                     T(QStringLiteral("ld:B§ c")),
             QStringLiteral("¶a §field:A§ b|¶§field:B§ c"), false},
            {"two pieces then three",
             T(QStringLiteral("§a")) + T(QStringLiteral("b§")) + T(QStringLiteral("§c")) + T(QStringLiteral("d")) +
                     T(QStringLiteral("e§")),
             QStringLiteral("¶§ab§|¶§cde§"), false},
            {"unicode pieces", QStringLiteral("<utext>§fi</utext><utext>eld:Č§</utext>"), QStringLiteral("¶§field:Č§"), false},
            // A piece of no text between the two halves of a marker is no part of it.
            {"picture between", T(QStringLiteral("§a")) + QStringLiteral("<image/>") + T(QStringLiteral("b§")),
             QStringLiteral("¶§a|¶|¶b§"), true},
            // After the broken item the rest stays as it was, split markers too.
            {"split after broken",
             T(QStringLiteral("§a§")) + T(QStringLiteral("§b")) + T(QStringLiteral("x")) + T(QStringLiteral("y")) +
                     T(QStringLiteral("§c")) + T(QStringLiteral("d§")),
             QStringLiteral("¶§a§|¶§b|¶x|¶y|¶§c|¶d§"), true},
    };
    for (const auto &c : cases) {
        auto tree = Doc(c.Body);
        const TTemplateSyntaxFinding f = CheckTemplateSyntax(*tree->DocumentElement());
        EXPECT_EQ(Texts(*tree->DocumentElement()), c.Items) << c.Name;
        EXPECT_EQ(!f.Broken.isEmpty(), c.Broken) << c.Name;
        // Every text style takes the default character set.
        EXPECT_EQ(tree->DocumentElement()->GetTagByName(QStringLiteral("style"))->Items(0)->Params().GetValueByName(
                          QStringLiteral("charset")),
                  QStringLiteral("1"))
                << c.Name;
    }
}

TEST(TemplateSyntax, TableMarkersGetTheirConditionalLinesAndNumbers)
{
    auto tree = Doc(T(QStringLiteral("Postavke: §table:Ima vrstice:Ni vrstic:Postavke§")) + T(QStringLiteral("vmes")) +
                    T(QStringLiteral("§table:Samo vrstice:Druga§")) + T(QStringLiteral("§table:Tretja§")));
    const TTemplateSyntaxFinding f = CheckTemplateSyntax(*tree->DocumentElement());
    EXPECT_FALSE(f.Found());
    EXPECT_EQ(Texts(*tree->DocumentElement()),
              QStringLiteral("¶Postavke: §text:cl:![rowcount(table_1)]>0!Ima vrstice§"
                             "|¶§text:cl:![rowcount(table_1)]=0!Ni vrstic§"
                             "|¶§table:table_1:Postavke§"
                             "|¶vmes"
                             "|¶§text:cl:![rowcount(table_2)]>0!Samo vrstice§"
                             "|¶§table:table_2:Druga§"
                             "|¶§table:Tretja§"));
}

TEST(TemplateSyntax, ASplitTableMarkerIsJoinedThenRewritten)
{
    auto tree = Doc(T(QStringLiteral("§table:Ima vr")) + T(QStringLiteral("stice:Postavke§"), QStringLiteral("br=\"0\"")) +
                    T(QStringLiteral("§fi")) + T(QStringLiteral("eld:A")) + T(QStringLiteral("§ in §table:Druga:Ni:Zadnja§")));
    EXPECT_FALSE(CheckTemplateSyntax(*tree->DocumentElement()).Found());
    EXPECT_EQ(Texts(*tree->DocumentElement()),
              QStringLiteral("¶§text:cl:![rowcount(table_1)]>0!Ima vrstice§"
                             "|¶§table:table_1:Postavke§"
                             "|¶§field:A§ in §text:cl:![rowcount(table_2)]>0!Druga§"
                             "|¶§text:cl:![rowcount(table_2)]=0!Ni§"
                             "|¶§table:table_2:Zadnja§"));
}

TEST(TemplateSyntax, CellsAreCheckedAndDuplicateLinksFound)
{
    auto cells = Doc(QStringLiteral("<table rows=\"1\" cols=\"1\"><row><cell>") + T(QStringLiteral("{Amount} §a")) +
                     T(QStringLiteral("b§"), QStringLiteral("br=\"0\"")) + T(QStringLiteral("{index}"), QStringLiteral("br=\"0\"")) +
                     QStringLiteral("</cell></row></table>"));
    EXPECT_FALSE(CheckTemplateSyntax(*cells->DocumentElement()).Found());
    const TXMLTag *cell = RvDocumentOf(*cells->DocumentElement())->Items(0)->Items(0)->Items(0);
    ASSERT_EQ(cell->Count(), 2);
    EXPECT_EQ(cell->Items(0)->Value(), QStringLiteral("{Amount} §ab§"));

    auto links = Doc(T(QStringLiteral("a"), QStringLiteral("tag=\"dv:§field.A§\"")) +
                     T(QStringLiteral("b"), QStringLiteral("tag=\"dv:§field.A§\" br=\"0\"")));
    EXPECT_EQ(CheckTemplateSyntax(*links->DocumentElement()).Duplicate, QStringLiteral("dv:§field.A§"));
}

// What the check finds over the document and its cells: the items as they stand after the joins count, and
// the first finding ends the check.
TEST(TemplateSyntax, FindingsFollowTheItemsAsJoined)
{
    const QString a = QStringLiteral("tag=\"dv:§field.A§\""), b = QStringLiteral("tag=\"dv:§field.B§\"");
    const auto table = [](const QString &cell) {
        return QStringLiteral("<table rows=\"1\" cols=\"1\"><row><cell>") + cell + QStringLiteral("</cell></row></table>");
    };
    struct
    {
        const char *Name;
        QString Body, Broken, Duplicate;
    } cases[] = {
            // The joined piece goes: the links on either side of it become neighbours.
            {"links around a joined piece", T(QStringLiteral("§x"), a) + T(QStringLiteral("y§"), b) + T(QStringLiteral("z"), a),
             QString(), QStringLiteral("dv:§field.A§")},
            {"a table marker's lines part two links",
             T(QStringLiteral("§table:Ima:T§"), a) + T(QStringLiteral("z"), a), QString(), QString()},
            {"links in different cells", table(T(QStringLiteral("a"), a)) + table(T(QStringLiteral("b"), a)), QString(), QString()},
            {"a link twice in a cell", table(T(QStringLiteral("a"), a) + T(QStringLiteral("b"), a)), QString(),
             QStringLiteral("dv:§field.A§")},
            // A cell joins a piece with the next one only.
            {"three pieces in a cell", table(T(QStringLiteral("§fi")) + T(QStringLiteral("eld:A")) + T(QStringLiteral("§"))),
             QStringLiteral("§fi"), QString()},
            {"a broken cell before the document's links",
             table(T(QStringLiteral("§a"))) + T(QStringLiteral("a"), a) + T(QStringLiteral("b"), a), QStringLiteral("§a"), QString()},
            {"the first table's cell first",
             table(T(QStringLiteral("x"), b) + T(QStringLiteral("y"), b)) + table(T(QStringLiteral("§b"))), QString(),
             QStringLiteral("dv:§field.B§")},
            {"a broken marker before the cells", table(T(QStringLiteral("§a"))) + T(QStringLiteral("§c")), QStringLiteral("§c"),
             QString()},
    };
    for (const auto &c : cases) {
        auto tree = Doc(c.Body);
        const TTemplateSyntaxFinding f = CheckTemplateSyntax(*tree->DocumentElement());
        EXPECT_EQ(f.Broken, c.Broken) << c.Name;
        EXPECT_EQ(f.Duplicate, c.Duplicate) << c.Name;
    }

    // A table marker in a cell stays as it is, and the cell's own split marker is joined.
    auto cells = Doc(table(T(QStringLiteral("§table:Ima:T§")) + T(QStringLiteral("§a")) + T(QStringLiteral("b§"))));
    EXPECT_FALSE(CheckTemplateSyntax(*cells->DocumentElement()).Found());
    const TXMLTag *cell = RvDocumentOf(*cells->DocumentElement())->Items(0)->Items(0)->Items(0);
    ASSERT_EQ(cell->Count(), 2);
    EXPECT_EQ(cell->Items(0)->Value(), QStringLiteral("§table:Ima:T§"));
    EXPECT_EQ(cell->Items(1)->Value(), QStringLiteral("§ab§"));
}

TEST(TemplateSyntax, HyperlinkTagsBecomeMarkers)
{
    const std::pair<const char *, const char *> cases[] = {
            {"dv:§field.Amount§", "§field:Amount§"},
            {"dv:§Field.Invoice.Amount§", "§field:[Invoice]Amount§"},
            {"dv:§Field.A.B.Amount§", "§field:[A\\B]Amount§"},
            {"dv:§format§", "§format§"},
            {"{RecordNo}", "{index}."},
            {"{index}.", "{index}."},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(ConvertHyperlinkTag(QString::fromUtf8(in), QString(), QString(), true), QString::fromUtf8(out)) << in;
    EXPECT_EQ(ConvertHyperlinkTag(QStringLiteral("a§b§"), QStringLiteral("§"), QStringLiteral("#"), false),
              QStringLiteral("a#b#"));
    EXPECT_EQ(CountChar(QStringLiteral("§a§b§"), QChar(u'§')), 3);
    EXPECT_EQ(TemplateTableNames(QStringLiteral("x §table:Postavke-L1§ y §field:A§ §table:Druga§")),
              QStringList({QStringLiteral("Postavke-L1"), QStringLiteral("Druga")}));
}

TEST(TemplateSyntax, ATemplateTableGetsItsRowMarkersAndGroupRows)
{
    // A naming row, one group row, the header and the data row.
    auto tree = Doc(QStringLiteral("<table rows=\"4\" cols=\"1\">"
                                   "<row><cell>") +
                    T(QStringLiteral("x"), QStringLiteral("tag=\"dv:§Postavke-L1.Naziv§\"")) +
                    QStringLiteral("</cell></row><row><cell>") + T(QStringLiteral("g"), QStringLiteral("tag=\"dv:§field.Partner§\"")) +
                    QStringLiteral("</cell></row><row><cell>") + T(QStringLiteral("Naziv")) +
                    QStringLiteral("</cell></row><row><cell>") + T(QStringLiteral("v"), QStringLiteral("tag=\"dv:§field.Naziv§\"")) +
                    QStringLiteral("</cell></row></table>"));
    ConvertTemplateXml(*tree->DocumentElement(), QStringLiteral("§table:Postavke-L1§ §Znesek->Amount§"),
                       [](const QString &layout) {
                           return layout == QLatin1String("L1") ? QStringList{QStringLiteral("Partner")} : QStringList();
                       });
    TXMLTag *document = RvDocumentOf(*tree->DocumentElement());
    ASSERT_EQ(document->Count(), 2);
    EXPECT_EQ(document->Items(0)->Value(), QStringLiteral("§table:Postavke-L1§"));
    TXMLTag *table = document->Items(1);
    EXPECT_EQ(table->Params().GetValueByName(QStringLiteral("rows")), QStringLiteral("3"));
    ASSERT_EQ(table->Count(), 3);
    const auto cell = [&](int row, int item) { return table->Items(row)->Items(0)->Items(item); };
    EXPECT_EQ(cell(0, 0)->Value(), QStringLiteral("GROUPBY"));
    EXPECT_EQ(cell(0, 0)->Params().GetValueByName(QStringLiteral("tag")), QStringLiteral("{groupBy_header_Partner_row}{text:cl:}"));
    EXPECT_EQ(cell(0, 0)->Params().GetValueByName(QStringLiteral("textstyleno")), QStringLiteral("1"));
    EXPECT_EQ(cell(0, 1)->Params().GetValueByName(QStringLiteral("tag")), QStringLiteral("{next:field:Partner}{text:prev:}"));
    EXPECT_EQ(cell(1, 0)->Params().GetValueByName(QStringLiteral("tag")), QStringLiteral("{groupBy_header_Partner_row}{text:cl:}"));
    EXPECT_EQ(cell(2, 0)->Value(), QStringLiteral("NROW"));
    EXPECT_EQ(cell(2, 1)->Params().GetValueByName(QStringLiteral("tag")), QStringLiteral("{field:Naziv}"));
    // The hyperlink style loses its underline and colour.
    const TXMLTag *link = tree->DocumentElement()->GetTagByName(QStringLiteral("style"))->Items(1);
    EXPECT_FALSE(link->Params().Has(QStringLiteral("underline")));
    EXPECT_FALSE(link->Params().Has(QStringLiteral("color")));
}

TEST(TemplateSyntax, WordFormFieldsBecomeHyperlinkedMarkers)
{
    const QByteArray xml = R"(<?xml version="1.0"?>
<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>
<w:p><w:r><w:t xml:space="preserve">Kupec: </w:t></w:r>
<w:r><w:fldChar w:fldCharType="begin"><w:ffData><w:textInput><w:format w:val="field.Partner.Naziv"/></w:textInput></w:ffData></w:fldChar></w:r>
<w:r><w:instrText> FORMTEXT </w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r>
<w:r><w:t>Naziv</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r></w:p>
<w:p><w:r><w:fldChar w:fldCharType="begin"><w:ffData><w:textInput/></w:ffData></w:fldChar></w:r>
<w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>Amount</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r></w:p>
</w:body></w:document>)";
    TXMLTree tree;
    tree.LoadFromBytes(WordDocumentAsRvxml(xml));
    TXMLTag *document = RvDocumentOf(*tree.DocumentElement());
    ASSERT_EQ(document->Count(), 3);
    EXPECT_EQ(document->Items(0)->Value(), QStringLiteral("Kupec: "));
    EXPECT_EQ(document->Items(1)->Value(), QStringLiteral("Naziv"));
    EXPECT_EQ(document->Items(1)->Params().GetValueByName(QStringLiteral("tag")), QStringLiteral("dv:§field.Partner.Naziv§"));
    EXPECT_TRUE(document->Items(1)->Params().Has(QStringLiteral("br")));
    EXPECT_EQ(document->Items(2)->Params().GetValueByName(QStringLiteral("tag")), QStringLiteral("dv:§field.Amount§"));
    ConvertTemplateXml(*tree.DocumentElement(), QString(), {});
    EXPECT_EQ(document->Items(1)->Params().GetValueByName(QStringLiteral("tag")), QStringLiteral("§field:[Partner]Naziv§"));
    EXPECT_EQ(document->Items(2)->Params().GetValueByName(QStringLiteral("tag")), QStringLiteral("§field:Amount§"));
}

// ---- on the form -----------------------------------------------------------------------------------------------

// The plain text of a stored section.
QString SectionText(const QByteArray &stored)
{
    QTextDocument document;
    TRVStyle style;
    LoadRvDocument(stored, document, style);
    return document.toPlainText();
}

class ReportConversion : public EditFormTest
{
protected:
    TClientEdit &ReportForm(const QString &excelFormPrint, const QString &templateName = QString())
    {
        Metadata(OneTab, {TSpecRow(1, QStringLiteral("Code"))});
        TClientEdit &f = Form(QString());
        TClientDataSet cds;
        const QStringList texts{QStringLiteral("Code"), QStringLiteral("Caption"), QStringLiteral("ReportType"),
                                QStringLiteral("ExcelFormPrint"), QStringLiteral("TemplateFileName")};
        for (const QString &name : texts)
            cds.FieldDefs()->Add(name, ftWideString, 100);
        for (const char *name : {"Address", "PageHeader", "PageFooter", "FirstPageHeader", "Body", "TemplateFile",
                                 "RT_Summary", "RT_PageHeader", "RT_FirstPageHeader", "RT_PageFooter", "RT_Address",
                                 "SecondPageFooter"})
            cds.FieldDefs()->Add(QString::fromLatin1(name), ftBlob, 0);
        for (const char *name : {"Address_Plain", "PageHeader_Plain", "PageFooter_Plain", "FirstPageHeader_Plain",
                                 "Body_Plain", "RT_Summary_Plain", "RT_PageHeader_Plain", "RT_FirstPageHeader_Plain",
                                 "RT_PageFooter_Plain", "RT_Address_Plain", "SecondPageFooter_Plain"})
            cds.FieldDefs()->Add(QString::fromLatin1(name), ftWideMemo, 0);
        cds.CreateDataSet();
        cds.Append();
        const auto set = [&](const char *name, const QString &v) { cds.FieldByName(QString::fromLatin1(name))->SetAsString(v); };
        set("Code", QStringLiteral("R1"));
        set("Caption", QStringLiteral("Račun"));
        set("ReportType", QStringLiteral("1"));
        set("ExcelFormPrint", excelFormPrint);
        set("TemplateFileName", templateName);
        const auto band = [&](const char *name, const char *rtf) {
            cds.FieldByName(QString::fromLatin1(name))->SetAsBytes(QByteArray(rtf));
        };
        band("Address", "{\\rtf1 Naslov}");
        band("FirstPageHeader", "{\\rtf1 Glava prve strani}");
        band("Body", "{\\rtf1 Telo \\'a7fie}");
        band("PageHeader", "{\\rtf1 Glava}");
        band("PageFooter", "{\\rtf1 Noga}");
        set("Body_Plain", QStringLiteral("Telo"));
        set("PageHeader_Plain", QStringLiteral("Glava"));
        set("PageFooter_Plain", QStringLiteral("Noga"));
        cds.Post();
        cds.MergeChangeLog();
        f.ClientDataSet->Close();
        f.ClientDataSet->SetData(cds.Data());
        f.ClientDataSet->First();
        f.DoAfterCreate(&f);
        return f;
    }
    QString Text(const char *name) const { return form->ClientDataSet->FieldByName(QString::fromLatin1(name))->AsString(); }
    QByteArray Bytes(const char *name) const { return form->ClientDataSet->FieldByName(QString::fromLatin1(name))->AsBytes(); }
};

TEST_F(ReportConversion, TheBandPathKeepsOrReferencesHeaderAndFooter)
{
    for (const char *answer : {"0", "1"}) {
        TClientEdit &f = ReportForm(QStringLiteral("0"));
        bool copied = false;
        f.ShowCopyAsNewRecordStep = [&](const std::function<void()> &fill) {
            copied = true;
            fill();
            return true;
        };
        TRegisteredWindow<IInputWizard> window(&TWizardWindows::InputWizard, [&](TFakeWindow<IInputWizard> &w) {
            w.Value = QString::fromLatin1(answer);
            return 1;
        });
        f.ConvertReportToNewRVReport(7);
        ASSERT_EQ(window.Made, 1) << answer;
        EXPECT_EQ(window.Seen.Wizard.Title, QStringLiteral("Izdelaj RV izpis"));
        ASSERT_TRUE(copied) << answer;
        EXPECT_EQ(Text("Code"), QStringLiteral("R1_RV"));
        EXPECT_EQ(Text("Caption"), QStringLiteral("Račun (RV)"));
        EXPECT_EQ(Text("ReportType"), QStringLiteral("8"));
        EXPECT_TRUE(Bytes("Body").isEmpty());
        EXPECT_TRUE(Text("Body_Plain").isEmpty());
        const QString summary = SectionText(Bytes("RT_Summary"));
        EXPECT_TRUE(summary.contains(QStringLiteral("Naslov"))) << summary.toStdString();
        EXPECT_TRUE(summary.contains(QStringLiteral("Glava prve strani"))) << summary.toStdString();
        EXPECT_TRUE(summary.contains(QStringLiteral("Telo"))) << summary.toStdString();
        if (*answer == '0') {
            EXPECT_EQ(SectionText(Bytes("RT_PageHeader")), QStringLiteral("Glava"));
            EXPECT_EQ(SectionText(Bytes("RT_PageFooter")), QStringLiteral("Noga"));
            EXPECT_EQ(Text("RT_PageHeader_Plain"), QStringLiteral("Glava"));
        } else {
            EXPECT_EQ(SectionText(Bytes("RT_PageHeader")), QStringLiteral("§report:DEFAULT_REPORT_RV-Header§"));
            EXPECT_EQ(SectionText(Bytes("RT_PageFooter")), QStringLiteral("§report:DEFAULT_REPORT_RV-Footer§"));
            EXPECT_EQ(SectionText(Bytes("RT_Address")), QStringLiteral("§report:DEFAULT_REPORT_RV-FirstPageFooter§"));
            EXPECT_EQ(Text("RT_PageFooter_Plain"), QStringLiteral("§report:DEFAULT_REPORT_RV-Footer§"));
        }
    }
}

TEST_F(ReportConversion, AMissingTwinIsNamedAndNothingChanges)
{
    TClientEdit &f = ReportForm(QStringLiteral("0"));
    FillTable(dm->ksReportCDS.get(), QStringLiteral("ksReportId:i;Code:s;RT_Summary_Plain:s"),
              {{Variant(5), Variant(QStringLiteral("R2_RV")), Variant(QStringLiteral("povzetek"))}});
    dialogs.AnswerMessageBox(IDOK);
    f.UpdateExistingReportNewRVReport(8);
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Report: \"R1_RV\" can't be found!"));
    EXPECT_EQ(Text("ReportType"), QStringLiteral("1"));
    EXPECT_EQ(f.ClientDataSet->State(), dsBrowse);

    FillTable(dm->ksReportCDS.get(), QStringLiteral("ksReportId:i;Code:s;RT_Summary_Plain:s;FontSize:s"),
              {{Variant(5), Variant(QStringLiteral("R1_RV")), Variant(QStringLiteral("povzetek")), Variant(QStringLiteral("11"))}});
    f.UpdateExistingReportNewRVReport(8);
    EXPECT_EQ(Text("ReportType"), QStringLiteral("8"));
    EXPECT_EQ(Text("RT_Summary_Plain"), QStringLiteral("povzetek"));
    EXPECT_TRUE(Bytes("Body").isEmpty());
    EXPECT_EQ(Text("ExcelFormPrint"), QStringLiteral("0"));
}

TEST_F(ReportConversion, AWordTemplateNeedsLibreOfficeAndConvertsItsFields)
{
    // Without soffice on the path: the box, nothing changed.
    TClientEdit &f = ReportForm(QStringLiteral("1"), QStringLiteral("predloga.DOC"));
    env.SetEnv("PATH", env.Path(QStringLiteral("nobin")).toLocal8Bit());
    dialogs.AnswerMessageBox(IDOK);
    f.ConvertReportToNewRVReport(7);
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Pretvorba predloge Word ni mogoča: LibreOffice (soffice) ni nameščen."));
    EXPECT_EQ(Text("Code"), QStringLiteral("R1"));

    // A converter giving a fixture .docx: its fields converted into the new summary.
    const QByteArray documentXml = R"(<?xml version="1.0"?>
<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body><w:p>
<w:r><w:fldChar w:fldCharType="begin"><w:ffData><w:textInput/></w:ffData></w:fldChar></w:r>
<w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>Amount</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r>
</w:p></w:body></w:document>)";
    QStringList converted;
    f.WordToDocxStep = [&](const QString &doc, const QString &docx) {
        converted << doc;
        QFile out(docx);
        return out.open(QIODevice::WriteOnly) && out.write(ZipOneEntry(QStringLiteral("word/document.xml"), documentXml)) > 0;
    };
    f.ShowCopyAsNewRecordStep = [](const std::function<void()> &fill) {
        fill();
        return true;
    };
    f.ConvertReportToNewRVReport(7);
    ASSERT_EQ(converted.size(), 1);
    EXPECT_TRUE(converted.first().endsWith(QStringLiteral(".doc")));
    EXPECT_FALSE(QFile::exists(converted.first()));
    EXPECT_EQ(Text("Code"), QStringLiteral("R1_RV"));
    EXPECT_EQ(Text("ExcelFormPrint"), QStringLiteral("0"));
    QTextDocument document;
    TRVStyle style;
    LoadRvDocument(Bytes("RT_Summary"), document, style);
    TXMLTree tree;
    tree.LoadFromBytes(SaveRvxml(document, style));
    TXMLTag *items = RvDocumentOf(*tree.DocumentElement());
    ASSERT_GE(items->Count(), 1);
    EXPECT_EQ(items->Items(0)->Params().GetValueByName(QStringLiteral("tag")), QStringLiteral("§field:Amount§"));
}

} // namespace
