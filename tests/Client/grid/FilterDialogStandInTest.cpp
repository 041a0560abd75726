// The filter dialog on screens of the stand-in server in this process: a value entered in the dialog is
// sent with the reload and narrows the rows, the negation button turns it round, a date range narrows
// the invoices.
#include "Client/controls/kDateDD.h"
#include "Client/controls/kMaskEdit.h"
#include "Client/grid/EditFltr.h"
#include "Client/grid/TGridFrame.h"
#include "Client/screens/TGlavni.h"
#include "Client/session/PFilterInfo.h"
#include "Platform/data/ClientDataSet.h"
#include "StandIn/AppServer/Statement.h"
#include "tests/Client/grid/GridStandIn.h"

#include <QLabel>
#include <QScrollArea>
#include <QToolButton>

#include <mutex>

namespace {

// Opens a screen, answers its modal filter dialog from code and compares the rows left in the grid
// with a COUNT query for the same condition. The answer has to be registered before
// EditFilterValue is called, because that call opens the dialog. Accepting the dialog puts the
// value into the filter and reloads the frame, so the outcome, the filter's value and the row
// count are checked after it returns.
constexpr int kPartnersScreen = 11;
constexpr int kInvoicesScreen = 13;

class FilterDialogStandIn : public GridStandInTest
{
protected:
    // The filter's buttons in the order they were made: caption, negation, value.
    static std::vector<QToolButton *> Buttons(TGridFrame *f, const PFilterInfo *filter)
    {
        // The sign of the Tag is ignored, so buttons tagged with the plus or the minus of the
        // specification's id both belong to the filter. The tests pick buttons by index, 1 for
        // negation and 2 for value, and so rely on the order.
        std::vector<QToolButton *> found;
        for (QToolButton *b : f->FilterFPanel->findChildren<QToolButton *>())
            if (std::abs(b->property("Tag").toInt()) == filter->ksViewSpecId)
                found.push_back(b);
        return found;
    }
    // A closed data set gives -1, which no COUNT can equal, so a failed load is not mistaken for
    // an empty result.
    int Rows(TGridFrame *f) const { return f->ClientDataSet->Active() ? f->ClientDataSet->RecordCount() : -1; }
};

TEST_F(FilterDialogStandIn, ANameEnteredInTheDialogReloadsThePartners)
{
    TGlavni *g = OpenScreen(kPartnersScreen);
    TGridFrame *f = g->MasterFrame;
    ASSERT_EQ(f->LastRefreshOutcome, TGridFrame::TRefreshOutcome::Loaded) << f->ErrorLabel->text().toStdString();
    PFilterInfo *name = Filter(f, "Naziv");
    ASSERT_NE(name, nullptr);
    const std::vector<QToolButton *> buttons = Buttons(f, name);
    ASSERT_EQ(buttons.size(), 3u);
    f->ExecuteSQLOnStartUp = 1;
    // One value, not the range the view offers.
    f->Current_Diff_RangeValueAllowed->SetValue(QStringLiteral("Naziv"), QStringLiteral("0"));

    dialogs.AnswerModalForm([](QDialog *form) {
        auto *dialog = static_cast<TEditFilter *>(form);
        ASSERT_EQ(dialog->CurrentPage(), dialog->Text);
        // The user's wildcard is a star, which must act like the percent sign in the LIKE of the
        // expected count.
        dialog->TextEOd->SetText(QStringLiteral("Kovin*"));
        dialog->ButtonVReduClick();
    });
    // Opening the screen may already have refreshed the frame, so the one reload is measured
    // against the count before the dialog.
    const size_t before = f->RefreshCalls.size();
    f->EditFilterValue(buttons[2]);
    ASSERT_EQ(f->RefreshCalls.size(), before + 1);
    ASSERT_EQ(f->LastRefreshOutcome, TGridFrame::TRefreshOutcome::Loaded) << f->ErrorLabel->text().toStdString();
    EXPECT_EQ(name->Value(), QStringLiteral("Kovin*"));
    EXPECT_EQ(Rows(f), Count("SELECT COUNT(*) FROM partner WHERE name LIKE 'Kovin%'"));
    // Without this, two counts of zero would agree and prove nothing.
    EXPECT_GT(Rows(f), 0);
    EXPECT_EQ(name->ExecutedValue, name->Value());
    EXPECT_EQ(buttons[2]->palette().color(QPalette::ButtonText), QColor(Qt::blue)) << "the value is applied";

    // The click reloads the frame itself and needs no dialog; the value entered before stays in
    // force and only its sense is reversed.
    f->NegationBtnClick(buttons[1]);
    EXPECT_EQ(name->Negation, QStringLiteral("1"));
    EXPECT_EQ(Rows(f), Count("SELECT COUNT(*) FROM partner WHERE name NOT LIKE 'Kovin%'"));
    EXPECT_EQ(buttons[1]->text(), QStringLiteral("Razen"));
}

TEST_F(FilterDialogStandIn, ADateRangeNarrowsTheInvoices)
{
    TGlavni *g = OpenScreen(kInvoicesScreen);
    TGridFrame *f = g->MasterFrame;
    ASSERT_EQ(f->LastRefreshOutcome, TGridFrame::TRefreshOutcome::Loaded) << f->ErrorLabel->text().toStdString();
    PFilterInfo *issued = Filter(f, "DatumIzdaje");
    ASSERT_NE(issued, nullptr);
    f->ExecuteSQLOnStartUp = 1;
    issued->FilterValueType = 1;
    // With "1" the dialog offers both ends of a range, which the answer below checks through
    // AllowRangeValue before it fills them in.
    f->Current_Diff_RangeValueAllowed->SetValue(QStringLiteral("DatumIzdaje"), QStringLiteral("1"));
    dialogs.AnswerModalForm([](QDialog *form) {
        auto *dialog = static_cast<TEditFilter *>(form);
        ASSERT_EQ(dialog->CurrentPage(), dialog->Datum);
        ASSERT_TRUE(dialog->AllowRangeValue);
        dialog->DatumGOd->SetDatum(EncodeDate(2024, 1, 1));
        dialog->DatumGDo->SetDatum(EncodeDate(2024, 1, 31));
        dialog->ButtonVReduClick();
    });
    f->EditFilterValue(Buttons(f, issued)[2]);
    ASSERT_EQ(f->LastRefreshOutcome, TGridFrame::TRefreshOutcome::Loaded) << f->ErrorLabel->text().toStdString();
    // Both ends are written as year, month, day and joined by a semicolon. In this form text order
    // equals date order, so BETWEEN works on it, with both days included.
    EXPECT_EQ(issued->Value(), QStringLiteral("20240101;20240131"));
    EXPECT_EQ(Rows(f), Count("SELECT COUNT(*) FROM invoice WHERE status_id = 2 AND issued BETWEEN '20240101' AND "
                             "'20240131'"));
    // Strictly fewer rows than without the range shows that the filter really removed some
    // invoices.
    EXPECT_LT(Rows(f), Count("SELECT COUNT(*) FROM invoice WHERE status_id = 2"));
}

} // namespace
