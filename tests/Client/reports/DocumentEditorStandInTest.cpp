// The document editor against the stand-in server, end to end: a document version opened in an editor tab,
// edited, previewed through its template texts, the report's tables and the report runner, and checked in
// with its printout; and a report template edited on "Predloge poročil" and printed for a partner.
#include "Client/edit/TClientEdit.h"
#include "Client/grid/TGridFrame.h"
#include "Client/screens/TGlavni.h"
#include "Client/reports/RVARibbonFrm.h"
#include "Client/reports/TksDMRichText.h"
#include "Client/reports/kReportGen.h"
#include "Client/reports/kReportRunner.h"
#include "Client/session/kInputDispatcher.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/richtext/RichViewEdit.h"
#include "tests/Client/edit/EditFormsSession.h"
#include "tests/support/PdfText.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QTextCursor>
#include <QTimer>

namespace document_editor_stand_in_test {

QByteArray SectionedDocument(int versionId, const QString &body)
{
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><rvxml><documents><Body><style units=\"twips\">"
                           "<font name=\"Normal\" fontname=\"Arial\" size=\"10\" unicode=\"1\"/><para name=\"Left\"/></style>"
                           "<document><utext textstyleno=\"0\" parastyleno=\"0\">") +
            body +
            QStringLiteral("</utext></document></Body></documents><options><kdsDocumentVersionId>%1</kdsDocumentVersionId>"
                           "</options></rvxml>")
                    .arg(versionId))
            .toUtf8();
}

class DocumentEditorStandIn : public EditFormsSessionTest
{
protected:
    DocumentEditorStandIn() : saved(ReportRunnerSteps()) {}
    ~DocumentEditorStandIn() override
    {
        ReportRunnerSteps() = saved;
        RichTextFieldWizard() = nullptr;
    }

    // "files|position" of the last run of a document activity the server recorded; "" when none.
    QString LastActivityRun(int activityId)
    {
        return QueryText("SELECT COALESCE(file_names, '') || '|' || COALESCE(position, '') FROM dv_document_activity_run "
                         "WHERE ksObjectActivityId = ?1 ORDER BY id DESC LIMIT 1",
                         activityId);
    }

    static void TypeAtEnd(TRVEditor &e, const QString &text)
    {
        QTextCursor end(e.RichViewEdit1->document());
        end.movePosition(QTextCursor::End);
        e.RichViewEdit1->setTextCursor(end);
        e.RichViewEdit1->textCursor().insertText(text);
    }

    TReportRunnerSteps saved;
};

TEST_F(DocumentEditorStandIn, AVersionEditedInItsTabIsPreviewedAndItsCheckInPrintsAndRunsTheActivity)
{
    TMain &m = Open();
    ASSERT_TRUE(dm->ksObjectActivityCDS->Active());
    const QString file = QDir(dm->SessionTempFolder()).filePath(QStringLiteral("Pogodba-501.xml"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(SectionedDocument(501, QStringLiteral("Pogodba za račun 2024-0001.")));
    }
    // The previews are recorded (their text, as the viewer would show it), nothing is shown.
    QStringList previewed;
    ReportRunnerSteps().PdfProgram = [] { return QString(); };
    ReportRunnerSteps().OwnPdfPreview = [&previewed](const QString &pdf, bool) {
        previewed << PdfPages(pdf).join(QLatin1Char(' ')).simplified();
    };
    RichTextFieldWizard() = [](TInputValueRequest &) {
        ADD_FAILURE() << "a Body-only document previews without asking";
        return 2;
    };

    m.show();
    OpenRVEditor(file, 501, true, nullptr);
    QCoreApplication::processEvents();
    auto *e = m.findChild<TRVEditor *>();
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->isVisible());
    ASSERT_GE(e->MultiTabIndex, 0) << "a tab of the main window";
    EXPECT_EQ(m.MultiTabCaption(e->MultiTabIndex), QStringLiteral("Pogodba-501.xml"));
    EXPECT_FALSE(e->RichViewEdit1->isReadOnly());
    EXPECT_TRUE(e->Command(QStringLiteral("actCheckIn"))->isEnabled());
    EXPECT_FALSE(e->Command(QStringLiteral("actCheckOut"))->isEnabled());
    EXPECT_TRUE(e->RichViewEdit1->toPlainText().contains(QStringLiteral("Pogodba za račun 2024-0001.")));

    // The invoice's template texts come through 152 of the document's version.
    const int texts = ReceivedCount(152);
    e->LoadTemplateTexts();
    EXPECT_GT(ReceivedCount(152), texts);
    QStringList items;
    for (QAction *a : e->InsertTextMenu->actions())
        items << a->text();
    EXPECT_EQ(items, QStringList{QStringLiteral("Plačilni pogoji")});
    QTextCursor end(e->RichViewEdit1->document());
    end.movePosition(QTextCursor::End);
    e->RichViewEdit1->setTextCursor(end);
    e->InsertTemplateText(3);
    EXPECT_TRUE(e->RichViewEdit1->toPlainText().contains(QStringLiteral("plačajte v osmih dneh.")));
    TypeAtEnd(*e, QStringLiteral(" Dodan odstavek o dobavi."));

    // The preview: the version's report (152), its data (34) and the runner's PDF of the editor's content.
    const int prints = ReceivedCount(34);
    e->CustomPrintOrPreview(1, 1);
    EXPECT_EQ(ReceivedCount(34), prints + 1);
    ASSERT_EQ(previewed.size(), 1);
    EXPECT_TRUE(previewed.first().contains(QStringLiteral("Dodan odstavek o dobavi."))) << previewed.first().toStdString();
    EXPECT_TRUE(previewed.first().contains(QStringLiteral("plačajte v osmih dneh.")));

    // The check-in saves the file, prints it into the session's folder and hands both to activity 1022.
    QPointer<TRVEditor> alive(e);
    const int tab = e->MultiTabIndex;
    e->Command(QStringLiteral("actCheckIn"))->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
    EXPECT_NE(m.MultiTabCaption(tab), QStringLiteral("Pogodba-501.xml")) << "the tab goes with the editor";
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.readAll().contains("Dodan odstavek o dobavi."));
    }
    const QString run = LastActivityRun(1022);
    ASSERT_FALSE(run.isEmpty()) << "the server ran the check-in";
    EXPECT_TRUE(run.endsWith(QStringLiteral("|501"))) << run.toStdString();
    const QStringList files = run.section(u'|', 0, 0).split(u'#');
    ASSERT_EQ(files.size(), 2) << run.toStdString();
    EXPECT_EQ(files[0], file);
    EXPECT_TRUE(files[1].endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) << files[1].toStdString();
    EXPECT_EQ(QFileInfo(files[1]).absolutePath(), QDir::cleanPath(dm->SessionTempFolder()))
            << "printed only into the session's folder";
    EXPECT_TRUE(PdfPages(files[1]).join(QLatin1Char(' ')).contains(QStringLiteral("Dodan odstavek o dobavi.")));
}

TEST_F(DocumentEditorStandIn, AVersionNotCheckedOutOpensReadOnlyWithItsCheckOutCommand)
{
    TMain &m = Open();
    m.show();
    const QString file = QDir(dm->SessionTempFolder()).filePath(QStringLiteral("Racun-502.xml"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(SectionedDocument(502, QStringLiteral("Račun 2024-0002.")));
    }
    OpenRVEditor(file, 502, false, nullptr);
    QCoreApplication::processEvents();
    auto *e = m.findChild<TRVEditor *>();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(m.MultiTabCaption(e->MultiTabIndex), QStringLiteral("Racun-502.xml"));
    EXPECT_TRUE(e->RichViewEdit1->isReadOnly());
    EXPECT_TRUE(e->Command(QStringLiteral("actCheckOut"))->isEnabled());
    EXPECT_FALSE(e->Command(QStringLiteral("actCheckIn"))->isEnabled());
    EXPECT_FALSE(e->Command(QStringLiteral("actSave"))->isEnabled());
    // Closed without a command: no activity runs.
    const int activities = ReceivedCount(102);
    QPointer<TRVEditor> alive(e);
    e->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(ReceivedCount(102), activities);
}

TEST_F(DocumentEditorStandIn, ATemplateEditedOnItsScreenPrintsForAPartnerAfterTheSave)
{
    Open();
    InstallRVEditor();
    // The screen lists the template reports; "Pogodba" opens from its row.
    TGridFrame *frame = OpenDemoScreen(11101)->MasterFrame;
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->Current_ksViewId, 56);
    EXPECT_EQ(frame->ClientDataSet->RecordCount(), 7) << "the template reports only, the table printout's too";
    ASSERT_TRUE(frame->ClientDataSet->Locate(QStringLiteral("Code"), Variant(QStringLiteral("POGODBA")), {}));
    dm->OpenEdit(frame, nullptr, 56, 970, false, QString(), QString(), QString(), false, false, -1, false, -1, -1, -1,
                 -1, false, -1, QString());
    TClientEdit *form = OpenedForm(56, 970);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->ClientDataSet->FieldByName(QStringLiteral("Caption"))->AsString(), QStringLiteral("Pogodba"));
    auto *body = form->findChild<QPushButton *>(QStringLiteral("Uredi_RT_Summary"));
    ASSERT_NE(body, nullptr) << "the body is a document field with its button";
    ASSERT_TRUE(body->isEnabled());

    // The editor opens modally on the body; a sentence with the partner's name goes in front, Ctrl+S saves.
    bool edited = false;
    QTimer::singleShot(0, [&edited] {
        auto *e = qobject_cast<TRVEditor *>(QApplication::activeModalWidget());
        if (!e) {
            ADD_FAILURE() << "no editor";
            return;
        }
        EXPECT_EQ(e->ksReportId, 970);
        EXPECT_EQ(e->ksViewId, 1) << "the report's view for its fields and texts";
        EXPECT_TRUE(e->RichViewEdit1->toPlainText().contains(QStringLiteral("POGODBA O POSLOVNEM SODELOVANJU")));
        QTextCursor start(e->RichViewEdit1->document());
        e->RichViewEdit1->setTextCursor(start);
        e->RichViewEdit1->textCursor().insertText(QStringLiteral("Stranka §field:Naziv§ potrjuje nove pogoje. "));
        edited = true;
        e->Command(QStringLiteral("actSave"))->trigger();
    });
    body->click();
    ASSERT_TRUE(edited);
    EXPECT_EQ(form->ClientDataSet->State(), dsEdit);

    // The save writes the section into the server's definition; the cache refresh after it brings it along.
    const int before = ReceivedCount(26);
    ASSERT_TRUE(form->SaveData(-1, false, false, -1, false, false));
    EXPECT_GT(ReceivedCount(26), before) << "the local tables were brought up to date";
    ASSERT_TRUE(dm->ksReportCDS->Locate(QStringLiteral("ksReportId"), Variant(970), {}));
    const QByteArray cached = dm->ksReportCDS->FieldByName(QStringLiteral("RT_Summary"))->AsBytes();
    EXPECT_EQ(QueryText("SELECT hex(RT_Summary) FROM ksReport WHERE ksReportId = ?1", 970),
              QString::fromLatin1(cached.toHex().toUpper()));
    EXPECT_TRUE(QueryText("SELECT hex(RT_PageHeader) FROM ksReport WHERE ksReportId = ?1", 970)
                        .contains(QString::fromLatin1(QByteArray("Pogodba o poslovnem sodelovanju").toHex().toUpper())))
            << "the other sections stay as they were";

    // On "Partnerji" the contract of a partner: the edited template filled with the partner's data.
    TXMLDocument reply;
    IXMLRequest request = dm->GetNullRequest(reply);
    request.Body().Set_kuaRequestTypeId(34);
    request.Body().PrintProcessor().Set_ksReportId(970);
    request.Body().PrintProcessor().Set_PrintMode(4);
    request.Body().PrintProcessor().Print_Id().Add(1);
    ASSERT_TRUE(dm->DoServerRequest(request));
    TRunReportArgs a;
    a.ViewId = 1;
    a.ReportId = 970;
    a.PrintMode = 4;
    a.PrintProcessor = request.Body().PrintProcessor();
    QString generated;
    ReportRunnerSteps().PrepareGenerator = [&](TkReportGenerator &g) {
        g.FGeneratedFileName = env.Path(QStringLiteral("pogodba.pdf"));
        generated = g.FGeneratedFileName;
    };
    RunReport(a);
    const QStringList pages = PdfPages(generated);
    ASSERT_FALSE(pages.isEmpty());
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Stranka Kovinarstvo Kranj d.o.o. potrjuje nove pogoje."))) << pages[0].toStdString();
    EXPECT_TRUE(pages[0].contains(QStringLiteral("2024-0001"))) << "the template table still fills";
    EXPECT_FALSE(pages.join(QLatin1Char(' ')).contains(QStringLiteral("§")));
}

} // namespace document_editor_stand_in_test
