// Object activities of the invoices against the stand-in server: confirming a draft, the server's refusal of
// a zero invoice, a cancellation under the four-eyes principle left pending, payment orders from invoices,
// the cycle that runs until the server says it is done, and the request put back after each run.
#include "Client/screens/TGlavni.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Variant.h"
#include "Platform/ui/DialogService.h"
#include "tests/Client/grid/GridStandIn.h"

#include <QAction>
#include <QLabel>

namespace {

constexpr int kActivityInvoicesScreen = 13;
constexpr int kConfirm = 1, kCancel = 2, kPaymentOrder = 3, kCycle = 345, kGridSummary = 346;

class ActivityRunStandIn : public GridStandInTest
{
protected:
    TGridFrame *Invoices()
    {
        TGlavni *g = OpenScreen(kActivityInvoicesScreen);
        TGridFrame *f = g->MasterFrame;
        EXPECT_EQ(f->LastRefreshOutcome, TGridFrame::TRefreshOutcome::Loaded) << f->ErrorLabel->text().toStdString();
        return f;
    }
    // Makes the loaded invoice current in the frame.
    void Current(TGridFrame *f, int id)
    {
        ASSERT_TRUE(f->ClientDataSet->Locate(QStringLiteral("RacunId"), Variant(id), {}));
    }
    // The key of the loaded rows' n-th row (from 1).
    int Row(TGridFrame *f, int n)
    {
        f->ClientDataSet->SetRecNo(n);
        return f->ClientDataSet->FieldByName(QStringLiteral("RacunId"))->AsInteger();
    }
    void SqlText(const QString &sql) { Sql(sql.toUtf8().constData()); }
    // The cached activity's column, changed on the client only.
    void SetActivityColumn(int activity, const char *column, const QString &value)
    {
        TClientDataSet *acts = dm->ksObjectActivityCDS.get();
        ASSERT_TRUE(acts->Locate(QStringLiteral("ksObjectActivityId"), Variant(activity), {}));
        acts->Edit();
        acts->FieldByName(QLatin1String(column))->SetAsString(value);
        acts->Post();
    }
    int Status(int id) { return Count(QStringLiteral("SELECT status_id FROM invoice WHERE id = %1").arg(id).toUtf8()); }
    // The activity as its menu item runs it.
    void Run(TGridFrame *f, int activity)
    {
        QAction item;
        item.setProperty("Tag", activity);
        f->ObjectActivityClick(&item);
    }
};

TEST_F(ActivityRunStandIn, ConfirmingADraftInvoiceMakesItConfirmedAndTheGridShowsIt)
{
    TGridFrame *f = Invoices();
    const int id = Row(f, 1);
    SqlText(QStringLiteral("UPDATE invoice SET status_id = 1 WHERE id = %1").arg(id));
    Current(f, id);
    // The status is a stored field: the status activities are offered for the row.
    const TGridFrame::TActivityContext context = f->CurrentActivityContext();
    ASSERT_FALSE(context.ObjectStatusIds.isEmpty());
    EXPECT_EQ(context.ObjectStatusIds[0], 2) << "the row as loaded";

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
    EXPECT_EQ(body.CurObject().ChildValue("ksObjectActivityId"), QStringLiteral("-1"));
    EXPECT_TRUE(body.ChildValue("MasterViewSelectedRows").isEmpty());
    EXPECT_TRUE(body.ChildValue("ClientData").isEmpty());
}

TEST_F(ActivityRunStandIn, AZeroInvoiceIsRefusedWithTheServersMessageAndNothingChanges)
{
    TGridFrame *f = Invoices();
    const int id = Row(f, 2);
    SqlText(QStringLiteral("UPDATE invoice_line SET price = 0 WHERE invoice_id = %1; UPDATE invoice SET status_id = 1 WHERE id = %1").arg(id));
    Current(f, id);
    dialogs.AnswerMessageBox(IDOK);
    Run(f, kConfirm);
    EXPECT_TRUE(dialogs.Last().Text.contains(QStringLiteral("Račun brez zneska ni mogoče potrditi."))) << dialogs.Last().Text.toStdString();
    EXPECT_EQ(Status(id), 1);
    EXPECT_EQ(f->GetRequest().Body().CurObject().ChildValue("ksObjectActivityId"), QStringLiteral("-1"));
}

TEST_F(ActivityRunStandIn, CancellingUnderTheFourEyesPrincipleStaysPending)
{
    TGridFrame *f = Invoices();
    const int id = Row(f, 1);
    SqlText(QStringLiteral("UPDATE invoice SET status_id = 2 WHERE id = %1; "
                           "INSERT INTO dv_user_variable (user_id, name, value) VALUES (1, '§FourEyesPrinciple§', '1')").arg(id));
    dm->FourEyesPrinciple = true;
    Current(f, id);
    dialogs.AnswerMessageBox(IDOK);
    Run(f, kCancel);
    EXPECT_TRUE(server->Scenarios().LastReceived(102).contains(QLatin1String("<RequestSendType>2</RequestSendType>")));
    EXPECT_EQ(Status(id), 2);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM dv_pending_approval WHERE ksObjectActivityId = 2 AND row_id = %1").arg(id).toUtf8()), 1);

    // Sent without it, the server refuses.
    dm->FourEyesPrinciple = false;
    dialogs.AnswerMessageBox(IDOK);
    Run(f, kCancel);
    EXPECT_TRUE(dialogs.Last().Text.contains(QLatin1String("druga oseba"))) << dialogs.Last().Text.toStdString();
    EXPECT_EQ(Status(id), 2);
}

TEST_F(ActivityRunStandIn, PreparingPaymentOrdersAddsOnePerSelectedInvoice)
{
    TGridFrame *f = Invoices();
    const int first = Row(f, 1), second = Row(f, 2);
    SqlText(QStringLiteral("UPDATE invoice SET status_id = 2 WHERE id IN (%1, %2)").arg(first).arg(second));
    f->DoRefreshDataSet(false, false);
    TClientDataSet *ds = f->ClientDataSet.get();
    for (int id : {first, second}) {
        ASSERT_TRUE(ds->Locate(QStringLiteral("RacunId"), Variant(id), {}));
        f->Grid->SelectedRows().Add(ds->GetBookmark());
    }
    const int orders = Count("SELECT COUNT(*) FROM payment_order");
    Run(f, kPaymentOrder);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM payment_order"), orders + 2);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM payment_order o JOIN invoice i ON o.purpose = 'Plačilo računa ' || i.number "
                                   "WHERE i.id = %1 AND o.status_id = 5").arg(first).toUtf8()), 1);
}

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
    const int rows = f->ClientDataSet->RecordCount();
    Current(f, Row(f, 1));
    dialogs.AnswerMessageBox(IDOK);
    Run(f, kGridSummary);
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Prejetih vrstic mreže: %1.").arg(rows));
    EXPECT_FALSE(server->Scenarios().LastReceived(114).contains(QLatin1String("<ClientData/>")));

    // On a private copy the host's document stays byte for byte as it was.
    SetActivityColumn(kGridSummary, "GenerateNewRequest", QStringLiteral("1"));
    const QString host = f->GetRequest().XML();
    dialogs.AnswerMessageBox(IDOK);
    Run(f, kGridSummary);
    EXPECT_EQ(f->GetRequest().XML(), host);
    EXPECT_EQ(ReceivedCount(114), 2);

    // The detail grid sends the same activity as 115.
    TGridFrame *detail = static_cast<TGlavni *>(f->Owner)->DetailFrame;
    ASSERT_TRUE(detail && detail->ClientDataSet->Active());
    dialogs.AnswerMessageBox(IDOK);
    detail->xObjectActivityClick(detail, kGridSummary, false, QString(), false);
    EXPECT_EQ(ReceivedCount(115), 1);
}

TEST_F(ActivityRunStandIn, AfterExecute13MovesToTheNextRowAnd5OnADetailRefreshesTheMastersRow)
{
    TGridFrame *f = Invoices();
    SetActivityColumn(kGridSummary, "DoAfterExecute", QStringLiteral("13"));
    const int next = Row(f, 2);
    Current(f, Row(f, 1));
    dialogs.AnswerMessageBox(IDOK);
    Run(f, kGridSummary);
    EXPECT_EQ(f->ClientDataSet->FieldByName(QStringLiteral("RacunId"))->AsInteger(), next);

    SetActivityColumn(kGridSummary, "DoAfterExecute", QStringLiteral("5"));
    TGridFrame *detail = static_cast<TGlavni *>(f->Owner)->DetailFrame;
    ASSERT_TRUE(detail && detail->ClientDataSet->Active());
    const size_t masterRefreshes = f->RefreshCalls.size();
    dialogs.AnswerMessageBox(IDOK);
    detail->xObjectActivityClick(detail, kGridSummary, false, QString(), false);
    EXPECT_EQ(f->RefreshCalls.size(), masterRefreshes + 1) << "the master's current record, not the detail";
}

} // namespace
