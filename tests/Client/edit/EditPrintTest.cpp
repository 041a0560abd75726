// The edit form's report menus against the stand-in: one report runs without the menu, a report the
// server prints goes as 153 from the print menu and previews from the preview menu, a foreign record is
// fetched only when it is not the edited one and its item prints it, a report missing from the cache sends
// nothing, and the data module's work request is left without the report on every path.
#include "Client/edit/TClientEdit.h"
#include "Client/grid/TGridFrame.h"
#include "Client/screens/TGlavni.h"
#include "Client/session/kServerPrinting.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Variant.h"
#include "StandIn/AppServer/Statement.h"
#include "tests/Client/edit/EditFormsSession.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>

#include <functional>

namespace {

constexpr int kPrintInvoicesScreen = 13;
constexpr int kPrintInvoicesView = 30, kPrintPartnersView = 1;

class EditPrint : public EditFormsSessionTest
{
protected:
    void SetUp() override
    {
        EditFormsSessionTest::SetUp();
        ReportRunner().RunReportById = [this](const TRunReportRequest &r) {
            runs << QStringLiteral("%1/%2").arg(r.ksReportId).arg(r.PrintMode);
            return QString();
        };
    }
    void TearDown() override
    {
        ReportRunner() = TReportRunner();
        EditFormsSessionTest::TearDown();
    }
    // The first invoice's form, opened from its row.
    TClientEdit *InvoiceForm()
    {
        screen = OpenDemoScreen(kPrintInvoicesScreen);
        TGridFrame *frame = screen->MasterFrame;
        frame->ClientDataSet->First();
        invoice = frame->ClientDataSet->FieldByName(QStringLiteral("RacunId"))->AsInteger();
        partner = frame->ClientDataSet->FieldByName(QStringLiteral("PartnerId"))->AsInteger();
        dm->OpenEdit(frame, frame, kPrintInvoicesView, invoice, false, QString(), QString(), QString(), false, false, -1,
                     false, -1, -1, -1, -1, false, -1, QString());
        return OpenedForm(kPrintInvoicesView, invoice);
    }
    static QStringList Items(const TClientEdit *form)
    {
        QStringList out;
        for (QAction *a : form->PrintPopup->actions())
            if (!a->isSeparator())
                out << QStringLiteral("%1:%2").arg(a->property("Tag").toInt()).arg(a->text());
        return out;
    }
    static QAction *Item(const TClientEdit *form, int reportId)
    {
        for (QAction *a : form->PrintPopup->actions())
            if (a->property("Tag").toInt() == reportId)
                return a;
        return nullptr;
    }
    QString LastPrint(const char *column)
    {
        std::lock_guard guard(server->Lock());
        TStatement st(server->Db(), QStringLiteral("SELECT %1 FROM dv_print_request ORDER BY id DESC LIMIT 1")
                                            .arg(QString::fromLatin1(column))
                                            .toUtf8());
        return st.Step() ? st.Text(0) : QString();
    }
    // The work request as every report leaves it.
    void ExpectWorkRequestReset()
    {
        const IXMLBody body = dm->WorkRequest.Body();
        const IXMLPrintProcessor pp = body.PrintProcessor();
        EXPECT_EQ(pp.ksReportId(), -1);
        EXPECT_EQ(pp.Print_Id().Count(), 0);
        EXPECT_EQ(pp.PrintField().Count(), 0);
        EXPECT_EQ(pp.PrintTable().Count(), 0);
        EXPECT_EQ(body.Original_ksProgTreeId(), -1);
        EXPECT_EQ(body.GlobalFilterValues().Count(), 0);
    }
    QStringList runs;
    TGlavni *screen = nullptr;
    int invoice = -1, partner = -1;
};

TEST_F(EditPrint, TheMenusOfferTheInvoicesReportsAndRunTheChosenOne)
{
    TClientEdit *form = InvoiceForm();
    ASSERT_NE(form, nullptr);
    form->PreviewBtnClick(form->ToolbarButton(QStringLiteral("PreviewBtn")));
    ASSERT_GT(Items(form).size(), 1) << Items(form).join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(runs.isEmpty()) << "several reports pop the menu up";
    // The own record: the menu's target is the form's view and position.
    EXPECT_EQ(form->PrintPopup->property("DesignInfo").toInt(), kPrintInvoicesView);
    EXPECT_EQ(form->PrintPopup->property("Tag").toInt(), invoice);
    EXPECT_EQ(form->ForeignFetches, 0);

    struct Case
    {
        const char *Name;
        bool Print;
        int Report;
        int RequestType; // the request that carries it
        const char *Run;  // the runner's call, empty when nothing runs here
        const char *Direct = nullptr; // the report's DirectPrintUnavailable set in the cache, or as served
    };
    const Case cases[] = {
            {"the invoice previews", false, 1, 34, "1/1"},
            {"the invoice prints", true, 1, 34, "1/2"},
            {"the server's report previews here", false, 37, 34, "37/1"},
            {"the server's report prints on the server", true, 37, 153, ""},
            {"a report marked 3 previews here", false, 1, 34, "1/1", "3"},
            {"a report marked 3 prints on the server", true, 1, 153, "", "3"},
    };
    TClientDataSet *reports = dm->ksReportCDS.get();
    // Sets the cached report's DirectPrintUnavailable and gives back the one it had, for the next case.
    const auto setDirect = [reports](int Report, const QString &Value) {
        EXPECT_TRUE(reports->Locate(QStringLiteral("ksReportId"), Variant(Report), 0));
        const QString served = reports->FieldByName(QStringLiteral("DirectPrintUnavailable"))->AsString();
        reports->Edit();
        reports->FieldByName(QStringLiteral("DirectPrintUnavailable"))->SetAsString(Value);
        reports->Post();
        return served;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        runs.clear();
        const QString served = c.Direct ? setDirect(c.Report, QString::fromLatin1(c.Direct)) : QString();
        if (c.Print)
            form->PrintBtnClick(form->ToolbarButton(QStringLiteral("PrintBtn")));
        else
            form->PreviewBtnClick(form->ToolbarButton(QStringLiteral("PreviewBtn")));
        QAction *item = Item(form, c.Report);
        ASSERT_NE(item, nullptr) << Items(form).join(QLatin1Char(',')).toStdString();
        const int before = ReceivedCount(c.RequestType);
        if (c.RequestType == 153)
            dialogs.AnswerMessageBox(IDOK); // the server's word that it prints
        item->trigger();
        EXPECT_EQ(ReceivedCount(c.RequestType), before + 1);
        EXPECT_EQ(runs.join(QLatin1Char(',')), QLatin1String(c.Run));
        EXPECT_EQ(LastPrint("print_ids"), QString::number(invoice));
        ExpectWorkRequestReset();
        if (c.Direct)
            setDirect(c.Report, served);
    }
}

TEST_F(EditPrint, AForeignRecordIsFetchedOnlyWhenItIsNotTheEditedOneAndItsItemPrintsIt)
{
    TClientEdit *form = InvoiceForm();
    ASSERT_NE(form, nullptr);
    // The edited record named as a foreign one: the form's own data set serves the menu.
    form->ShowPrintMenu(form, QPoint(), false, kPrintInvoicesView, invoice);
    EXPECT_EQ(form->ForeignFetches, 0);
    // Another invoice: fetched, and its item prints that invoice.
    TGridFrame *frame = screen->MasterFrame;
    frame->ClientDataSet->Last();
    const int other = frame->ClientDataSet->FieldByName(QStringLiteral("RacunId"))->AsInteger();
    ASSERT_NE(other, invoice);
    const int loads = ReceivedCount(4);
    form->ShowPrintMenu(form, QPoint(), false, kPrintInvoicesView, other);
    EXPECT_EQ(form->ForeignFetches, 1);
    EXPECT_EQ(ReceivedCount(4), loads + 1);
    EXPECT_EQ(form->PrintPopup->property("Tag").toInt(), other);
    QAction *item = Item(form, 1);
    ASSERT_NE(item, nullptr);
    runs.clear();
    item->trigger();
    EXPECT_EQ(LastPrint("print_ids"), QString::number(other));
    EXPECT_EQ(runs.join(QLatin1Char(',')), QStringLiteral("1/2"));
    ExpectWorkRequestReset();
}

TEST_F(EditPrint, OneReportRunsAtOnceAndAViewWithoutOneSaysSo)
{
    TClientEdit *form = InvoiceForm();
    ASSERT_NE(form, nullptr);
    // The invoice's partner with one report (the others hidden): it runs without the menu, for that partner.
    TClientDataSet *reports = dm->ksReportCDS.get();
    const auto hide = [reports](const std::function<bool(int View, int Report)> &Which) {
        for (reports->First(); !reports->Eof(); reports->Next())
            if (Which(reports->FieldByName(QStringLiteral("ksViewId"))->AsInteger(),
                      reports->FieldByName(QStringLiteral("ksReportId"))->AsInteger())) {
                reports->Edit();
                reports->FieldByName(QStringLiteral("Visible"))->SetAsString(QStringLiteral("0"));
                reports->Post();
            }
    };
    hide([](int View, int Report) { return View == kPrintPartnersView && Report != 3; });
    // The demo's report 3 prints the grid's rows; here it stands for a report of the record.
    for (reports->First(); !reports->Eof(); reports->Next())
        if (reports->FieldByName(QStringLiteral("ksReportId"))->AsInteger() == 3) {
            reports->Edit();
            reports->FieldByName(QStringLiteral("DataSourceType"))->SetAsString(QStringLiteral("0"));
            reports->Post();
        }
    for (const auto &[print, run] : {std::pair{true, "3/2"}, std::pair{false, "3/1"}}) {
        runs.clear();
        if (print)
            form->ShowPrintMenu(form, QPoint(), false, kPrintPartnersView, partner);
        else
            form->ShowPreviewMenu(form, QPoint(), false, kPrintPartnersView, partner);
        EXPECT_EQ(runs.join(QLatin1Char(',')), QLatin1String(run));
        EXPECT_FALSE(form->PrintPopup->isVisible());
        EXPECT_EQ(LastPrint("print_ids"), QString::number(partner));
    }
    // Without a report for the record: the box 749 (print) or 752 (preview).
    hide([](int View, int) { return View == kPrintInvoicesView; });
    runs.clear();
    for (const bool print : {true, false}) {
        dialogs.AnswerMessageBox(IDOK);
        if (print)
            form->PrintBtnClick(form->ToolbarButton(QStringLiteral("PrintBtn")));
        else
            form->PreviewBtnClick(form->ToolbarButton(QStringLiteral("PreviewBtn")));
        EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Izpis ni možen."));
    }
    EXPECT_TRUE(runs.isEmpty());
}

TEST_F(EditPrint, AReportMissingFromTheCacheSendsNothing)
{
    TClientEdit *form = InvoiceForm();
    ASSERT_NE(form, nullptr);
    const int before = ReceivedCount(34) + ReceivedCount(153);
    form->PrintReport(2, 2, 99999, kPrintInvoicesView, invoice, dm->Language);
    EXPECT_EQ(ReceivedCount(34) + ReceivedCount(153), before);
    EXPECT_TRUE(runs.isEmpty());
    ExpectWorkRequestReset();
}

} // namespace
