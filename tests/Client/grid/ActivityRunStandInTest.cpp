// Object activities of the invoices against the stand-in server: confirming a draft, the server's refusal of
// a zero invoice, a cancellation under the four-eyes principle left pending, payment orders from invoices,
// the cycle that runs until the server says it is done (and the question when it never does), the request
// put back after each run, the kinds the client carries out, and the lines' tick cells on a detail, a
// subdetail and an edit form.
#include "Client/edit/TClientEdit.h"
#include "Client/helpers/TkSendMail.h"
#include "Client/screens/TGlavni.h"
#include "Client/session/TksDM.h"
#include "Client/transport/kUiErrorHandler.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Variant.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/ui/DialogService.h"
#include "Platform/ui/ExitVeto.h"
#include "tests/Client/grid/GridStandIn.h"
#include "tests/support/B2BServiceFake.h"

#include <sqlite3.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QTabWidget>

namespace {

// Runs activities from opened screens against a server inside the test and checks both ends. A
// test opens the invoices, picks a row with Row and Current, and lets Run click the activity as a
// menu item would. The outcome is then read from the server's database, from the last request
// received under a type number, and from the frame's rows, boxes and request. The same kind of
// click goes out as 102 from the master grid, 103 from a detail, 143 from a subdetail and 107 from
// an edit form. Box answers are queued before the run, which would otherwise meet an unanswered
// box.
constexpr int kActivityInvoicesScreen = 13, kPartnersAndInvoicesScreen = 26;
// These are activity ids, compared with ksObjectActivityId, and not kinds: 346 is of kind 18 and
// 348 of kind 7.
constexpr int kConfirm = 1, kCancel = 2, kPaymentOrder = 3, kCycle = 345, kGridSummary = 346;
constexpr int kEditPartner = 348, kPreviewInvoice = 349, kPreviewButton = 350, kReceiveLine = 351;

// The grid column that shows the field; -1 when none does.
int ColumnOf(TGridFrame *f, const char *field)
{
    // A grid column may have no field behind it, so the pointer is tested before the name; the
    // first match wins.
    for (int c = 0; c < f->Grid->DataColumnCount(); ++c)
        if (const TField *shown = f->Grid->ColumnField(c); shown && shown->FieldName() == QLatin1String(field))
            return c;
    return -1;
}

class ActivityRunStandIn : public GridStandInTest
{
protected:
    TGridFrame *Invoices()
    {
        TGlavni *g = OpenScreen(kActivityInvoicesScreen);
        TGridFrame *f = g->MasterFrame;
        // This has to be an EXPECT, since an ASSERT cannot stand in a function that returns a
        // value. A failed load is reported and the frame is handed back all the same.
        EXPECT_EQ(f->LastRefreshOutcome, TGridFrame::TRefreshOutcome::Loaded) << f->ErrorLabel->text().toStdString();
        return f;
    }
    // Makes the loaded invoice current in the frame.
    void Current(TGridFrame *f, int id)
    {
        // A failed ASSERT leaves just this helper; the calling test runs on with another row
        // current.
        ASSERT_TRUE(f->ClientDataSet->Locate(QStringLiteral("RacunId"), Variant(id), {}));
    }
    // The key of the loaded rows' n-th row (from 1).
    int Row(TGridFrame *f, int n)
    {
        // Reading a key moves the cursor to that row, so a test that needs a different row calls
        // Current afterwards.
        f->ClientDataSet->SetRecNo(n);
        return f->ClientDataSet->FieldByName(QStringLiteral("RacunId"))->AsInteger();
    }
    void SqlText(const QString &sql) { Sql(sql.toUtf8().constData()); }
    // The cached activity's column, changed on the client only.
    void SetActivityColumn(int activity, const char *column, const QString &value)
    {
        // Edits the client's cached row alone. The server keeps its own value, and the change
        // stays in force for the later runs of the test.
        TClientDataSet *acts = dm->ksObjectActivityCDS.get();
        ASSERT_TRUE(acts->Locate(QStringLiteral("ksObjectActivityId"), Variant(activity), {}));
        acts->Edit();
        acts->FieldByName(QLatin1String(column))->SetAsString(value);
        acts->Post();
    }
    int Status(int id) { return Count(QStringLiteral("SELECT status_id FROM invoice WHERE id = %1").arg(id).toUtf8()); }
    double Received(int line)
    {
        // The lock is held while the server's database is read directly. A NULL quantity gives -1
        // and a line that does not exist -2, so neither can pass for a received quantity of 0.
        std::lock_guard guard(server->Lock());
        TStatement st(server->Db(), QStringLiteral("SELECT COALESCE(received, -1) FROM invoice_line WHERE id = %1").arg(line).toUtf8());
        return st.Step() ? sqlite3_column_double(st.Handle(), 0) : -2;
    }
    // The activity as its menu item runs it.
    void Run(TGridFrame *f, int activity)
    {
        // The click handler finds the activity id in the sender's dynamic "Tag" property; the
        // action itself is needed just for the call.
        QAction item;
        item.setProperty("Tag", activity);
        f->ObjectActivityClick(&item);
    }
};

TEST_F(ActivityRunStandIn, ConfirmingADraftInvoiceMakesItConfirmedAndTheGridShowsIt)
{
    TGridFrame *f = Invoices();
    const int id = Row(f, 1);
    // Changed behind the client's back: the database now holds status 1, the draft, while the
    // loaded row still has 2.
    SqlText(QStringLiteral("UPDATE invoice SET status_id = 1 WHERE id = %1").arg(id));
    Current(f, id);
    // The status is a stored field: the status activities are offered for the row.
    const TGridFrame::TActivityContext context = f->CurrentActivityContext();
    ASSERT_FALSE(context.ObjectStatusIds.isEmpty());
    EXPECT_EQ(context.ObjectStatusIds[0], 2) << "the row as loaded";

    // Kept for the comparison after the run, which sends the activity under its own request type
    // and then has to restore this one.
    const QString before = f->GetRequest().Body().ChildValue("kuaRequestTypeId");
    Run(f, kConfirm);
    EXPECT_EQ(Status(id), 2);
    EXPECT_EQ(f->ClientDataSet->FieldByName(QStringLiteral("RacunId"))->AsInteger(), id);
    EXPECT_EQ(f->ClientDataSet->FieldByName(QStringLiteral("ksObjectStatusId"))->AsInteger(), 2);

    const QString sent = server->Scenarios().LastReceived(102);
    // Nothing selected: the position alone names the row.
    EXPECT_TRUE(sent.contains(QLatin1String("<MasterViewSelectedRows/>"))) << sent.toStdString();
    EXPECT_TRUE(sent.contains(QStringLiteral("<MasterViewPosition>%1</MasterViewPosition>").arg(id)));
    EXPECT_TRUE(sent.contains(QLatin1String("<RequestSendType>1</RequestSendType>")));
    // The request is put back.
    const TXMLBody body = f->GetRequest().Body();
    EXPECT_EQ(body.ChildValue("kuaRequestTypeId"), before);
    // -1 stands for no activity in an idle request.
    EXPECT_EQ(body.CurObject().ChildValue("ksObjectActivityId"), QStringLiteral("-1"));
    EXPECT_TRUE(body.ChildValue("MasterViewSelectedRows").isEmpty());
    EXPECT_TRUE(body.ChildValue("ClientData").isEmpty());
}

TEST_F(ActivityRunStandIn, AZeroInvoiceIsRefusedWithTheServersMessageAndNothingChanges)
{
    TGridFrame *f = Invoices();
    const int id = Row(f, 2);
    // One arg call fills both %1 markers, so the two statements hit the same invoice: its line
    // prices become 0 and its status goes back to draft, ready to be confirmed.
    SqlText(QStringLiteral("UPDATE invoice_line SET price = 0 WHERE invoice_id = %1; UPDATE invoice SET status_id = 1 WHERE id = %1").arg(id));
    Current(f, id);
    dialogs.AnswerMessageBox(IDOK);
    Run(f, kConfirm);
    EXPECT_TRUE(dialogs.Last().Text.contains(QStringLiteral("Račun brez zneska ni mogoče potrditi."))) << dialogs.Last().Text.toStdString();
    EXPECT_EQ(Status(id), 1);
    // The request is put back after a refusal just as after a success.
    EXPECT_EQ(f->GetRequest().Body().CurObject().ChildValue("ksObjectActivityId"), QStringLiteral("-1"));
}

TEST_F(ActivityRunStandIn, CancellingUnderTheFourEyesPrincipleStaysPending)
{
    TGridFrame *f = Invoices();
    const int id = Row(f, 1);
    // The setting is needed on both sides: the variable row turns it on at the server for user 1,
    // the flag below turns it on in the client, which then sends type 2 and not 1.
    SqlText(QStringLiteral("UPDATE invoice SET status_id = 2 WHERE id = %1; "
                           "INSERT INTO dv_user_variable (user_id, name, value) VALUES (1, '§FourEyesPrinciple§', '1')").arg(id));
    dm->FourEyesPrinciple = true;
    Current(f, id);
    dialogs.AnswerMessageBox(IDOK);
    Run(f, kCancel);
    EXPECT_TRUE(server->Scenarios().LastReceived(102).contains(QLatin1String("<RequestSendType>2</RequestSendType>")));
    // The invoice keeps its status 2, and the cancellation exists just as a row waiting for
    // approval.
    EXPECT_EQ(Status(id), 2);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM dv_pending_approval WHERE ksObjectActivityId = 2 AND row_id = %1").arg(id).toUtf8()), 1);

    // Sent without it, the server refuses.
    dm->FourEyesPrinciple = false;
    dialogs.AnswerMessageBox(IDOK);
    Run(f, kCancel);
    // The client's flag is off while the server's variable is still on, so the cancellation sent
    // without approval is turned down and the status does not move.
    EXPECT_TRUE(dialogs.Last().Text.contains(QLatin1String("druga oseba"))) << dialogs.Last().Text.toStdString();
    EXPECT_EQ(Status(id), 2);
}

TEST_F(ActivityRunStandIn, PreparingPaymentOrdersAddsOnePerSelectedInvoice)
{
    TGridFrame *f = Invoices();
    const int first = Row(f, 1), second = Row(f, 2);
    SqlText(QStringLiteral("UPDATE invoice SET status_id = 2 WHERE id IN (%1, %2)").arg(first).arg(second));
    // The statuses were changed in the database, so the rows are loaded again before any are
    // selected; the bookmarks then belong to the new data.
    f->DoRefreshDataSet(false, false);
    TClientDataSet *ds = f->ClientDataSet.get();
    for (int id : {first, second}) {
        // GetBookmark describes the current row, so each invoice is located before it joins the
        // selection.
        ASSERT_TRUE(ds->Locate(QStringLiteral("RacunId"), Variant(id), {}));
        f->Grid->SelectedRows().Add(ds->GetBookmark());
    }
    const int orders = Count("SELECT COUNT(*) FROM payment_order");
    Run(f, kPaymentOrder);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM payment_order"), orders + 2);
    // The order is matched to its invoice through the purpose text, which ends in the invoice
    // number, and is expected in status 5.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM payment_order o JOIN invoice i ON o.purpose = 'Plačilo računa ' || i.number "
                                   "WHERE i.id = %1 AND o.status_id = 5").arg(first).toUtf8()), 1);
}

// One click makes three passes. Each pass is a 102 request of its own, so the server's counter and
// the number of requests received have to agree.
TEST_F(ActivityRunStandIn, TheCycleRunsUntilTheServerMarksItDone)
{
    TGridFrame *f = Invoices();
    Current(f, Row(f, 1));
    const int sentBefore = ReceivedCount(102);
    Run(f, kCycle);
    EXPECT_EQ(Count("SELECT passes FROM dv_activity_cycle"), 3);
    EXPECT_EQ(ReceivedCount(102) - sentBefore, 3);
}

TEST_F(ActivityRunStandIn, TheGridsWholeDataGoesWithKind18AndAPrivateRequestLeavesTheHostsAlone)
{
    TGridFrame *f = Invoices();
    // The server's message has to repeat this count, which shows that all the loaded rows arrived
    // and not just the current one.
    const int rows = f->ClientDataSet->RecordCount();
    Current(f, Row(f, 1));
    dialogs.AnswerMessageBox(IDOK);
    Run(f, kGridSummary);
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Prejetih vrstic mreže: %1.").arg(rows));
    EXPECT_FALSE(server->Scenarios().LastReceived(114).contains(QLatin1String("<ClientData/>")));

    // On a private copy the host's document stays byte for byte as it was.
    SetActivityColumn(kGridSummary, "GenerateNewRequest", QStringLiteral("1"));
    // Taken after the first run, so it is the restored request that the second run must leave
    // untouched.
    const QString host = f->GetRequest().XML();
    dialogs.AnswerMessageBox(IDOK);
    Run(f, kGridSummary);
    EXPECT_EQ(f->GetRequest().XML(), host);
    // Both runs went out as 114; a private request changes whose document is used, not the type.
    EXPECT_EQ(ReceivedCount(114), 2);

    // The detail grid sends the same activity as 115.
    TGridFrame *detail = static_cast<TGlavni *>(f->Owner)->DetailFrame;
    ASSERT_TRUE(detail && detail->ClientDataSet->Active());
    dialogs.AnswerMessageBox(IDOK);
    // The detail is both sender and frame here, which turns the same activity 346 into a 115.
    detail->xObjectActivityClick(detail, kGridSummary, false, QString(), false);
    EXPECT_EQ(ReceivedCount(115), 1);
}

TEST_F(ActivityRunStandIn, AfterExecute13MovesToTheNextRowAnd5OnADetailRefreshesTheMastersRow)
{
    TGridFrame *f = Invoices();
    SetActivityColumn(kGridSummary, "DoAfterExecute", QStringLiteral("13"));
    // Row moves the cursor, so the second key is read first and the first row made current after
    // it. A step to the next row then ends on this key.
    const int next = Row(f, 2);
    Current(f, Row(f, 1));
    dialogs.AnswerMessageBox(IDOK);
    Run(f, kGridSummary);
    EXPECT_EQ(f->ClientDataSet->FieldByName(QStringLiteral("RacunId"))->AsInteger(), next);

    // Overwrites the 13 in the cached activity, so the next run follows the other rule.
    SetActivityColumn(kGridSummary, "DoAfterExecute", QStringLiteral("5"));
    TGridFrame *detail = static_cast<TGlavni *>(f->Owner)->DetailFrame;
    ASSERT_TRUE(detail && detail->ClientDataSet->Active());
    // Counted on the master although the activity runs on the detail: one call more means that the
    // master was refreshed exactly once.
    const size_t masterRefreshes = f->RefreshCalls.size();
    dialogs.AnswerMessageBox(IDOK);
    detail->xObjectActivityClick(detail, kGridSummary, false, QString(), false);
    EXPECT_EQ(f->RefreshCalls.size(), masterRefreshes + 1) << "the master's current record, not the detail";
}

TEST_F(ActivityRunStandIn, ACycleTheServerNeverEndsAsksEveryFiftyPassesAndNoEndsIt)
{
    TGridFrame *f = Invoices();
    Current(f, Row(f, 1));
    // Under another code the server carries the activity out and never marks it done.
    Sql("UPDATE ksObjectActivity SET Code = 'BREZ_KONCA' WHERE ksObjectActivityId = 345");
    const int sentBefore = ReceivedCount(102);
    // The first question comes after pass 50, where Yes lets the cycle go on; the second comes
    // after pass 100, where No ends it. That makes exactly 100 requests.
    dialogs.AnswerMessageBox(IDYES);
    dialogs.AnswerMessageBox(IDNO);
    Run(f, kCycle);
    EXPECT_EQ(ReceivedCount(102) - sentBefore, 100);
    QStringList questions;
    // Shown keeps every box, so the questions are picked out by a word of their text.
    for (const auto &shown : dialogs.Shown())
        if (shown.Text.contains(QLatin1String("ponavljati")))
            questions << shown.Text;
    EXPECT_EQ(questions, (QStringList{QStringLiteral("Aktivnost se je ponovila že 50-krat. Jo želite ponavljati še naprej?"),
                                      QStringLiteral("Aktivnost se je ponovila že 100-krat. Jo želite ponavljati še naprej?")}));
    // The closing steps ran: the request is back.
    EXPECT_EQ(f->GetRequest().Body().CurObject().ChildValue("ksObjectActivityId"), QStringLiteral("-1"));
}

TEST_F(ActivityRunStandIn, TheInvoicesEditTheirPartnerAndPreviewFromTheirButtons)
{
    TGridFrame *f = Invoices();
    const int id = Row(f, 1);
    Current(f, id);
    const int partner = f->ClientDataSet->FieldByName(QStringLiteral("PartnerId"))->AsInteger();

    // Kind 7 with a position field: the partner's own form.
    std::vector<TOpenEditCall> opened;
    // Takes the place of opening the form: it copies the call for the checks below and returns 1
    // as the form's result.
    dm->OpenEditStep = [&](TOpenEditCall &call) {
        opened.push_back(call);
        return 1;
    };
    // Baseline for the last check of this test: the edit, the preview and the button kind may not
    // add a 102.
    const int sent = ReceivedCount(102);
    Run(f, kEditPartner);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].ksViewId, 1);
    // The record is the invoice's PartnerId and not its own key, because the form belongs to the
    // partner's view.
    EXPECT_EQ(opened[0].Id, partner);
    EXPECT_FALSE(opened[0].isInsert);
    EXPECT_TRUE(f->Init_SetFieldNames.isEmpty());

    // Kind 14 with a report id: the invoice's own document, previewed through the print request.
    const int printed = ReceivedCount(34);
    const size_t shown = dialogs.Shown().size();
    Run(f, kPreviewInvoice);
    EXPECT_EQ(ReceivedCount(34), printed + 1);
    EXPECT_EQ(dialogs.Shown().size(), shown) << "a barcode sheet without rows to print makes nothing";

    // Kind 23 from its button: the button's preview menu; the button's tag is the activity's again afterwards.
    auto *button = f->ButtonsPanel->findChild<QAbstractButton *>(QStringLiteral("ObjectActivity%1").arg(kPreviewButton));
    // The button is searched by its object name, here ObjectActivity350, and the pointer is null
    // when the panel has none.
    ASSERT_NE(button, nullptr);
    // The invoices have no document reports: the button's menu says so.
    dialogs.AnswerMessageBox(IDOK);
    button->click();
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Za izbrani zapis akcija ni mogoča."));
    // The tag has to be the activity id again, or the next click on this button would ask for
    // another activity.
    EXPECT_EQ(button->property("Tag").toInt(), kPreviewButton);
    // From a menu item it refuses.
    dialogs.AnswerMessageBox(IDOK);
    Run(f, kPreviewButton);
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("This type of action is supported only on button!"));
    EXPECT_EQ(ReceivedCount(102), sent) << "the client carries these kinds out without the activity request";
}

TEST_F(ActivityRunStandIn, TickingALineOnTheScreenReceivesItAsADetailActivity)
{
    TGridFrame *f = Invoices();
    Current(f, Row(f, 1));
    TGridFrame *lines = static_cast<TGlavni *>(f->Owner)->DetailFrame;
    ASSERT_TRUE(lines && lines->ClientDataSet->Active() && !lines->ClientDataSet->IsEmpty());
    // The column is found by its field, since its position depends on how the view's columns are
    // laid out.
    const int column = ColumnOf(lines, "Prevzeto");
    ASSERT_GE(column, 0);
    TClientDataSet *ds = lines->ClientDataSet.get();
    ds->First();
    const int line = ds->FieldByName(QStringLiteral("PostavkaId"))->AsInteger();
    // Read before the click, because the activity refreshes the lines.
    const double quantity = ds->FieldByName(QStringLiteral("Kolicina"))->AsFloat();

    lines->GridCellClick(column);
    // Clicking the tick cell is enough to send the activity, under 103 because the line is on a
    // detail grid.
    EXPECT_EQ(ReceivedCount(103), 1);
    const QString sent = server->Scenarios().LastReceived(103);
    EXPECT_TRUE(sent.contains(QStringLiteral("<DetailViewPosition>%1</DetailViewPosition>").arg(line))) << sent.toStdString();
    EXPECT_EQ(Received(line), quantity);
    // The activity refreshed the lines: the row shows the tick and the received quantity.
    ASSERT_TRUE(ds->Locate(QStringLiteral("PostavkaId"), Variant(line), {}));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("Prevzeto"))->AsString(), QStringLiteral("1"));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("PrevzetaKolicina"))->AsFloat(), quantity);

    // Ticked again, the server takes it back.
    lines->GridCellClick(column);
    // -1 is what Received gives for NULL: taking the tick away empties the received quantity and
    // does not set it to 0.
    EXPECT_EQ(Received(line), -1);
    ASSERT_TRUE(ds->Locate(QStringLiteral("PostavkaId"), Variant(line), {}));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("Prevzeto"))->AsString(), QStringLiteral("0"));

    // The marked tick fills the marked quantity from the line's quantity on the client, and sets it back to
    // 0 when it goes; nothing is sent.
    const int marked = ColumnOf(lines, "Oznaceno");
    ASSERT_GE(marked, 0);
    // Taken after the two receiving clicks, so that the two marking clicks below can be shown to
    // send nothing.
    const int sent103 = ReceivedCount(103);
    lines->GridCellClick(marked);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("Oznaceno"))->AsString(), QStringLiteral("1"));
    // The client copies the line's quantity into the marked quantity, with no request in between.
    EXPECT_EQ(ds->FieldByName(QStringLiteral("OznacenaKolicina"))->AsFloat(), quantity);
    lines->GridCellClick(marked);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("Oznaceno"))->AsString(), QStringLiteral("0"));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("OznacenaKolicina"))->AsFloat(), 0.0);
    EXPECT_EQ(ReceivedCount(103), sent103);
}

TEST_F(ActivityRunStandIn, ALineOnASubdetailIsSentAs143)
{
    TGlavni *g = OpenScreen(kPartnersAndInvoicesScreen);
    ASSERT_TRUE(g->SubDetailFrame && g->SubDetailFrame->ClientDataSet->Active());
    TGridFrame *lines = g->SubDetailFrame;
    ASSERT_FALSE(lines->ClientDataSet->IsEmpty());
    const int line = lines->ClientDataSet->FieldByName(QStringLiteral("PostavkaId"))->AsInteger();
    // The same receiving activity as on a detail. It goes out as 143 because of the frame it is
    // run on, and the line is named in SubDetailViewPosition.
    lines->xObjectActivityClick(lines, kReceiveLine, true, QString(), false);
    EXPECT_EQ(ReceivedCount(143), 1);
    EXPECT_TRUE(server->Scenarios().LastReceived(143).contains(QStringLiteral("<SubDetailViewPosition>%1</SubDetailViewPosition>").arg(line)));
    EXPECT_GT(Received(line), 0);
}

TEST_F(ActivityRunStandIn, AnEditFormsLinesSendTheOwningRecordAs107)
{
    Open();
    dm->OpenEdit(nullptr, nullptr, 30, 1, false, QString(), QString(), QString(), false, false, -1, false, -1, -1, -1,
                 -1, false, -1, QString());
    // The form is looked up among all widgets by its view and record. QPointer turns null if the
    // form is deleted elsewhere, and the guard's delete then does nothing.
    QPointer<TClientEdit> form;
    for (QWidget *w : QApplication::allWidgets())
        if (auto *e = qobject_cast<TClientEdit *>(w); e && e->EditViewId() == 30 && e->EditRecordId() == 1)
            form = e;
    ASSERT_TRUE(form);
    const auto closeForm = qScopeGuard([&] { delete form.data(); });
    const TTabInfo *tab = form->TabInfo(QStringLiteral("5"));
    ASSERT_NE(tab, nullptr);
    // The tab is brought to the front before DetailFrame is read, so that the frame taken is the
    // one with the lines of tab 5.
    form->ePageControl->setCurrentWidget(tab->TabSheet);
    TGridFrame *lines = form->DetailFrame;
    ASSERT_TRUE(lines && lines->ClientDataSet->Active() && !lines->ClientDataSet->IsEmpty());
    // The line's activity goes as 107 with the owning record and the tab it came from.
    TClientDataSet *ds = lines->ClientDataSet.get();
    ds->First();
    const int line = ds->FieldByName(QStringLiteral("PostavkaId"))->AsInteger();
    lines->xObjectActivityClick(lines, kReceiveLine, true, QString(), false);
    EXPECT_EQ(ReceivedCount(107), 1);
    const QString sent = server->Scenarios().LastReceived(107);
    EXPECT_TRUE(sent.contains(QLatin1String("<Source_Detail_ksEditTabId>5</Source_Detail_ksEditTabId>"))) << sent.toStdString();
    // The owning record travels in ClientData, so the element must not be the empty one.
    EXPECT_FALSE(sent.contains(QLatin1String("<ClientData/>")));
    EXPECT_GT(Received(line), 0);
}

} // namespace

namespace {

// The B2B receive by its program code: the two packages waiting are taken and the activity goes on to the
// server; the next receive finds nothing, says so and ends the run without sending it.
TEST_F(ActivityRunStandIn, TheB2BReceiveTakesTheTwoWaitingPackagesOnce)
{
    constexpr int kB2BReceive = 490;
    TB2BServiceInstall service(env.Path(QStringLiteral("b2b")));
    // Both packages belong to one round, which the first receive uses up.
    service->rounds[QStringLiteral("SMO2")] = {{"<odgovor/>", QStringLiteral("S1"), 1}, {"<odgovor/>", QStringLiteral("S2"), 0}};
    TGridFrame *f = Invoices();
    dm->SelectedCertificateThumbprint = QStringLiteral("AB12");
    Current(f, Row(f, 1));
    const int sent = ReceivedCount(102);
    dialogs.AnswerMessageBox(IDOK);
    Run(f, kB2BReceive);
    EXPECT_TRUE(dialogs.Last().Text.startsWith(QStringLiteral("SMO2: Število prevzetih sporočil: 2"))) << dialogs.Last().Text.toStdString();
    EXPECT_EQ(ReceivedCount(102), sent + 1);
    // Each package is confirmed to the service, in the order in which it was taken.
    EXPECT_EQ(service->confirmed, (QStringList{QStringLiteral("S1"), QStringLiteral("S2")}));

    dialogs.AnswerMessageBox(IDOK);
    Run(f, kB2BReceive);
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Na Rendal na vas ne čaka nobeno sporočilo."));
    // Same count as after the first receive: with nothing received the activity request is not
    // sent at all.
    EXPECT_EQ(ReceivedCount(102), sent + 1);
}

TEST_F(ActivityRunStandIn, TheDemosFileActivitiesStoreAndOpenOrSaveAndUnpackTheirFiles)
{
    constexpr int kOpenPdf = 690, kSaveZip = 691;
    TGridFrame *f = Invoices();
    Current(f, Row(f, 1));
    QStringList opened;
    // Takes the place of opening a file with its program and keeps the path, which tells an opened
    // file from one that was just stored.
    dm->ShellOpenStep = [&opened](const QString &file, const QString &) {
        opened << file;
        return 42;
    };
    Run(f, kOpenPdf);
    // The name holds a space and a letter outside ASCII, and both have to survive into the
    // client's data folder.
    const QString pdf = dm->GetClientDataLocalAppDataPath() + QStringLiteral("Račun 2024-0001.pdf");
    QFile stored(pdf);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly)) << pdf.toStdString();
    EXPECT_TRUE(stored.readAll().startsWith("%PDF-"));
    EXPECT_EQ(opened, QStringList{pdf});

    // The zip goes where the user saves it and is unpacked into a folder beside it.
    const QString zip = env.Path(QStringLiteral("izvoz/racuni-2024.zip"));
    // The folder has to exist before the zip is written to the path that the save dialog answers
    // with.
    QDir().mkpath(env.Path(QStringLiteral("izvoz")));
    dialogs.AnswerSaveFile(zip);
    dialogs.AnswerMessageBox(IDOK);
    Run(f, kSaveZip);
    // The folder is the chosen path without its extension: izvoz/racuni-2024.zip is unpacked into
    // izvoz/racuni-2024, and the zip itself is gone afterwards.
    const QString folder = env.Path(QStringLiteral("izvoz/racuni-2024"));
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Podatki shranjeni v mapo \"%1\".").arg(folder));
    EXPECT_FALSE(QFile::exists(zip));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("preberi.txt"), QStringLiteral("racuni-2024.csv")}));
    // Still 1 from the pdf: the zip is unpacked but not opened.
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(ActivityRunStandIn, ADocumentActivityIsRecordedAndAnswersItsParametersAndAReceipt)
{
    TGridFrame *f = Invoices();
    const QString file = env.WriteFile(QStringLiteral("spusceno/pogodba.pdf"), "%PDF");
    // Goes straight to ExecuteAction, without a menu item or a grid row. Action type 4, activity
    // 3309 and the full file path are then found in the server's record, with -1 for the view and
    // the position.
    EXPECT_TRUE(dm->ExecuteAction(f, 4, 3309, -1, -1, -1, file, QStringLiteral("Opomba=prejeto"), QStringLiteral("-1"), false));
    {
        // The block gives up the lock and the statement before the reply is checked. Result
        // columns count from 0 in the order of the SELECT, so 1 is user_id and 7 is params.
        std::lock_guard guard(server->Lock());
        TStatement run(server->Db(), "SELECT id, user_id, ksObjectActivityId, view_id, position, action_type, file_names, "
                                     "params FROM dv_document_activity_run");
        ASSERT_TRUE(run.Step());
        EXPECT_EQ(run.Int(1), 1);
        EXPECT_EQ(run.Int(2), 3309);
        EXPECT_EQ(run.Text(3), QStringLiteral("-1"));
        EXPECT_EQ(run.Text(4), QStringLiteral("-1"));
        EXPECT_EQ(run.Text(5), QStringLiteral("4"));
        EXPECT_EQ(run.Text(6), file);
        EXPECT_TRUE(run.Text(7).contains(QStringLiteral("Opomba=prejeto"))) << run.Text(7).toStdString();
        EXPECT_FALSE(run.Step()) << "one run";
    }
    // The reply's parameters are kept for the next activity; its receipt is in the session's folder.
    EXPECT_TRUE(dm->ParamsStr.contains(QStringLiteral("Izvedeno=DATOTEKE"))) << dm->ParamsStr.toStdString();
    // The receipt's file name ends in this same run number.
    EXPECT_TRUE(dm->ParamsStr.contains(QStringLiteral("DocumentActivityRunId=1")));
    QFile receipt(dm->SessionTempFolder() + QStringLiteral("potrdilo-datotek-1.txt"));
    ASSERT_TRUE(receipt.open(QIODevice::ReadOnly)) << receipt.fileName().toStdString();
    const QString text = QString::fromUtf8(receipt.readAll());
    // The receipt names the file without its folder, although the server was given the full path.
    EXPECT_TRUE(text.contains(QStringLiteral("Datoteka: pogodba.pdf"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Aktivnost: Shrani datoteke v dokumente")));
}

} // namespace

// The invoice's mail fails to go out after the activity has run: the box says why and the program, the
// grid and the next activity go on.
TEST_F(ActivityRunStandIn, AFailedMailSendAfterTheActivityShowsItsBoxAndTheProgramGoesOn)
{
    constexpr int kMailInvoice = 692, kOpenPdf = 690;
    // The exception thrown below has to end in a message box, so the handler is installed before
    // the run.
    InstallUiErrorHandler();
    // Supplies a mail profile, so that the run gets as far as the compose window.
    TkSendMail::SmtpProfileStep = [](TSmtpProfile &profile) {
        profile.Host = QStringLiteral("127.0.0.1");
        return true;
    };
    // Throws at the point where the compose window would open.
    TkSendMail::ComposeWindowStep = [](TkSendMail &, const TSmtpProfile &) -> bool {
        throw Exception(QStringLiteral("Strežnik za pošto ni dosegljiv."));
    };
    // The hooks are static and the handlers global, so they outlive the test. The guard clears
    // them on every way out, a failed ASSERT included, and keeps them from acting in later tests.
    const auto reset = ScopeGuard([] {
        TkSendMail::SmtpProfileStep = nullptr;
        TkSendMail::ComposeWindowStep = nullptr;
        SetUiErrorHandler(nullptr);
        SetScopeGuardFailureHandler(nullptr);
    });
    TGridFrame *f = Invoices();
    Current(f, Row(f, 1));
    dialogs.AnswerMessageBox(IDOK);
    Run(f, kMailInvoice);
    ASSERT_FALSE(dialogs.Shown().empty());
    EXPECT_TRUE(dialogs.Last().Text.contains(QStringLiteral("Strežnik za pošto ni dosegljiv."))) << dialogs.Last().Text.toStdString();
    EXPECT_TRUE(f->ClientDataSet->Active());
    int opened = 0;
    dm->ShellOpenStep = [&opened](const QString &, const QString &) {
        ++opened;
        return 42;
    };
    // Another activity on the same frame and row has to run through as if the failed one had not
    // happened.
    Run(f, kOpenPdf);
    EXPECT_EQ(opened, 1);
}
