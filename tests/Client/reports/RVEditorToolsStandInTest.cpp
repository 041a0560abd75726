// The editor's template tools against the stand-in server: template texts (152) with their fields filled
// from the editor's record, the tables box (34, purpose 7) and the table templates generated from it, and
// preview and print of a document's sections (152, the section choice, 34 and the report runner).

#include "Client/reports/RVARibbonFrm.h"
#include "Client/reports/TksDMRichText.h"
#include "Client/reports/kReportGen.h"
#include "Client/reports/kReportRunner.h"
#include "Client/session/kInputDispatcher.h"
#include "Platform/richtext/RichViewEdit.h"
#include "tests/Client/session/CacheTestUtil.h"
#include "tests/support/StandInSession.h"

#include <QAction>
#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QMenu>
#include <QPdfWriter>
#include <QPainter>
#include <QScopeGuard>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

namespace {

QByteArray EditorDoc(const QString &text)
{
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><rvxml><style units=\"twips\">"
                           "<font name=\"Normal\" unicode=\"1\"/><para name=\"Left\"/></style><document>"
                           "<utext textstyleno=\"0\" parastyleno=\"0\">") +
            text + QStringLiteral("</utext></document></rvxml>"))
            .toUtf8();
}

int TablesIn(QTextDocument *doc)
{
    int n = 0;
    for (auto it = doc->rootFrame()->begin(); !it.atEnd(); ++it)
        n += qobject_cast<QTextTable *>(it.currentFrame()) ? 1 : 0;
    return n;
}

class RVEditorToolsStandIn : public StandInSessionTest
{
protected:
    RVEditorToolsStandIn() : saved(ReportRunnerSteps()) {}
    ~RVEditorToolsStandIn() override
    {
        ReportRunnerSteps() = saved;
        RichTextFieldWizard() = nullptr;
    }

    // An editor of a value in a stream, shown, for the server's view.
    std::unique_ptr<TRVEditor> ValueEditor(int viewId, const QString &text)
    {
        stream.setData(EditorDoc(text));
        stream.open(QIODevice::ReadWrite);
        auto e = std::make_unique<TRVEditor>();
        e->EditorType = 1;
        e->ValueInStream = &stream;
        e->ksViewId = viewId;
        e->show();
        return e;
    }

    // The last print request of that type the server kept: "view|position|purpose|mode|ids".
    QString LastKept(int requestType)
    {
        return QueryText("SELECT view_id || '|' || position || '|' || COALESCE(report_purpose, '') || '|' || "
                         "COALESCE(print_mode, '') || '|' || COALESCE(print_ids, '') FROM dv_print_request "
                         "WHERE request_type = ?1 ORDER BY id DESC LIMIT 1",
                         requestType);
    }

    TReportRunnerSteps saved;
    QBuffer stream;
};

TEST_F(RVEditorToolsStandIn, TemplateTextsComeFromTheServerWithTheirFieldsFilledFromTheRecord)
{
    CreatedSession();
    TClientDataSet partner;
    partner.SetData(TestPacket(QStringLiteral("PartnerId:i;Naziv:s"), {{7, "Kovina d.o.o."}}));
    partner.Open();
    auto e = ValueEditor(1, QStringLiteral("Začetek "));
    e->CDS = &partner;
    e->LoadTemplateTexts();
    QStringList items;
    for (QAction *a : e->InsertTextMenu->actions())
        items << a->text() + u'|' + a->data().toString();
    EXPECT_EQ(items, (QStringList{QStringLiteral("Nagovor|1"), QStringLiteral("Pozdrav|2")}));
    EXPECT_TRUE(e->Command(QStringLiteral("actInsertText"))->isVisible());

    QTextCursor end(e->RichViewEdit1->document());
    end.movePosition(QTextCursor::End);
    e->RichViewEdit1->setTextCursor(end);
    e->InsertTemplateText(1);
    EXPECT_TRUE(e->RichViewEdit1->RawText().contains(QStringLiteral("Spoštovani Kovina d.o.o.,")))
            << e->RichViewEdit1->RawText().toStdString();
    EXPECT_EQ(LastKept(152), QStringLiteral("1|7|||")) << "the record's key as the position";

    // Without a record the field is empty; a view without texts hides the command.
    e->CDS = nullptr;
    e->InsertTemplateText(1);
    EXPECT_TRUE(e->RichViewEdit1->RawText().contains(QStringLiteral("Spoštovani ,")));
    EXPECT_EQ(LastKept(152), QStringLiteral("1|-1|||"));
    e->ksViewId = 2;
    e->LoadTemplateTexts();
    EXPECT_TRUE(e->InsertTextMenu->actions().isEmpty());
    EXPECT_FALSE(e->Command(QStringLiteral("actInsertText"))->isVisible());
}

TEST_F(RVEditorToolsStandIn, ATableGeneratedAfterATemplateTextUsesTheTableChosenInTheBox)
{
    CreatedSession();
    auto e = ValueEditor(30, QStringLiteral("Postavke:"));
    e->ksReportId = 6;
    EXPECT_FALSE(e->Command(QStringLiteral("actInsertTemplateTable"))->isEnabled());
    e->FillTablesBox();
    ASSERT_EQ(e->TablesBox->count(), 2);
    EXPECT_EQ(e->TablesBox->itemText(0), QStringLiteral("Postavke"));
    EXPECT_EQ(e->TablesBox->itemText(1), QStringLiteral("PostavkePoSkupinah"));
    EXPECT_TRUE(e->Command(QStringLiteral("actInsertTemplateTable"))->isEnabled());
    EXPECT_EQ(LastKept(34), QStringLiteral("30|1|7|4|0"));

    // A template text asks the server in between; the table still comes from the box's reply.
    e->TablesBox->setCurrentIndex(1);
    e->InsertTemplateText(3);
    EXPECT_TRUE(e->RichViewEdit1->RawText().contains(QStringLiteral("Račun  plačajte v osmih dneh.")));
    QTextCursor end(e->RichViewEdit1->document());
    end.movePosition(QTextCursor::End);
    e->RichViewEdit1->setTextCursor(end);
    e->GenerateTemplateTable(true, false);
    QTextDocument *doc = e->RichViewEdit1->document();
    ASSERT_EQ(TablesIn(doc), 1);
    // The grouped lines' layout names its columns and groups them by item group.
    const QString text = e->RichViewEdit1->RawText();
    EXPECT_TRUE(text.contains(QStringLiteral("Naziv artikla"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("{groupBy_header_Skupina_row}"))) << text.toStdString();

    e->TablesBox->setCurrentIndex(0);
    e->GenerateTemplateTable(false, true);
    EXPECT_EQ(TablesIn(doc), 2);

    // A read-only editor generates nothing.
    e->IsReadOnly = true;
    e->GenerateTemplateTable(true, false);
    EXPECT_EQ(TablesIn(doc), 2);
}

TEST_F(RVEditorToolsStandIn, PreviewAndPrintOfTheDocumentsSections)
{
    TksDM &m = CreatedSession();
    const QString file = env.Path(QStringLiteral("dokument.xml"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?><rvxml><documents><Body><style units=\"twips\"><font name=\"Normal\" "
            "unicode=\"1\"/><para name=\"Left\"/></style><document><utext textstyleno=\"0\" parastyleno=\"0\">Telo "
            "pogodbe</utext></document></Body></documents><options><kdsDocumentVersionId>501</kdsDocumentVersionId>"
            "</options></rvxml>");
    f.close();
    TRVEditor e;
    e.EditorType = 2;
    e.FileName = file;
    e.kdsDocumentVersionId = 501;
    e.show();

    QString printedFile, printedName, excluded, question;
    int runs = 0;
    ReportRunnerSteps().PrepareGenerator = [&](TkReportGenerator &g) {
        g.Builders.RichTextReport = [&](TkReportGenerator &gen) {
            ++runs;
            printedName = gen.RVXMLFileName;
            QFile printed(gen.RVXMLFileName);
            printed.open(QIODevice::ReadOnly);
            printedFile = QString::fromUtf8(printed.readAll());
            excluded = gen.DisabledPrintSections;
            gen.FGeneratedFileName = env.Path(QStringLiteral("porocilo.pdf"));
            QPdfWriter pdf(gen.FGeneratedFileName);
            QPainter(&pdf).drawText(100, 100, QStringLiteral("Pogodba"));
        };
    };
    QStringList previewed;
    ReportRunnerSteps().PdfProgram = [] { return QString(); };
    ReportRunnerSteps().OwnPdfPreview = [&previewed](const QString &pdf, bool) { previewed << pdf; };
    QString answer;
    RichTextFieldWizard() = [&](TInputValueRequest &r) {
        question = r.Title + u'|' + QString::number(r.Sfk) + u'|' + r.PickValues + u'|' + r.PickList + u'|' + r.Value;
        if (answer == u"#cancel")
            return 2;
        r.Value = answer;
        return 1;
    };
    const auto reports = [&m](const QString &body, const QString &header, const QString &footer) {
        m.ksReportCDS->SetData(TestPacket(
                QStringLiteral("ksReportId:i;ksViewId:i;Code:s;Caption:s;FOrder:i;SystemReport:s;ReportType:s;RT_Summary:m;"
                               "RT_PageHeader:m;RT_PageFooter:m;RV_Header_Print:s;RV_Body_Print:s"),
                {{1120, 30, "RACUN_DOKUMENT", "Račun (dokument)", 90, "0", "8", body, header, footer, "0", "1"}}));
        m.ksReportCDS->Open();
    };
    const QString allButBody = QStringLiteral("FirstPageHeader=1;Header=1;Footer=1;FirstPageFooter=1;SecondPageFooter=1;"
                                              "LayerHeader=1;LayerFooter=1");
    const struct
    {
        const char *Name;
        QString Body, Header, Footer;
        int Purpose, Mode;
        QString Answer;
        QString Question; // "" for none
        int Runs;
        QString Excluded;
    } cases[] = {
            {"a Body-only report previews without asking", "x", "", "", 1, 1, "", "", 1, allButBody},
            {"a report without sections previews the document whole", "", "", "", 1, 1, "", "", 1, ""},
            {"print pre-selects the flagged sections and those without a flag", "x", "h", "f", 2, 2, "#cancel",
             "Izberite polja za izpis|87|1;2;3|Glava;Telo;Noga|2;3", 0, ""},
            {"preview pre-selects every offered section", "x", "h", "f", 1, 1, "1;2",
             "Izberite polja za izpis|87|1;2;3|Glava;Telo;Noga|1;2;3", 1,
             "FirstPageHeader=1;Footer=1;FirstPageFooter=1;SecondPageFooter=1;LayerHeader=1;LayerFooter=1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        reports(c.Body, c.Header, c.Footer);
        question.clear();
        excluded.clear();
        printedFile.clear();
        runs = 0;
        answer = c.Answer;
        const int before = ReceivedCount(34);
        e.CustomPrintOrPreview(c.Purpose, c.Mode);
        EXPECT_EQ(question, c.Question);
        EXPECT_EQ(runs, c.Runs);
        EXPECT_EQ(ReceivedCount(34), before + c.Runs) << "no print request after a cancelled choice";
        if (c.Runs == 0)
            continue;
        EXPECT_EQ(excluded, c.Excluded);
        EXPECT_TRUE(printedFile.contains(QStringLiteral("Telo pogodbe"))) << "the editor's content as it stands";
        EXPECT_EQ(LastKept(34), QStringLiteral("30|-1|%1|4|1").arg(c.Purpose)) << "the document's record";
        EXPECT_TRUE(printedName.endsWith(QStringLiteral(".xml")));
        EXPECT_FALSE(QFile::exists(printedName)) << "the temporary copy goes when the run ends";
    }
    EXPECT_EQ(previewed.size(), 3);
}

} // namespace
