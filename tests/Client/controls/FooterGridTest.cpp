/*
 * Puts a grid and its footer over a ten-row table and checks the footer's texts, its painting and
 * the row selection. Sums come from the table's aggregates, while a custom aggregate calls a
 * handler that walks the table itself, so the grid has to bring the record and the scroll position
 * back afterwards. Footer sections follow the grid's visible columns, with the indicator as
 * section 0. The helpers read the outcome from outside: texts from the sections, colours from a
 * grabbed image, and the selection by visiting each record.
 */
#include "Client/controls/kCSDBGrid.h"
#include "Client/controls/kCSFooterControl.h"
#include "Platform/data/Aggregates.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/Variant.h"
#include "Platform/ui/ExitVeto.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A grid over ten rows: Amount (sum, display format), Hours (tag 9) and Secs (tag 10) with sums, Name
// without an aggregate, Last with a custom one, Look holding footer settings per row.
class FooterGrid : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ds = std::make_unique<TClientDataSet>();
        ds->FieldDefs()->Add("Amount", ftFloat);
        ds->FieldDefs()->Add("Hours", ftInteger);
        ds->FieldDefs()->Add("Secs", ftInteger);
        ds->FieldDefs()->Add("Name", ftString, 10);
        ds->FieldDefs()->Add("Last", ftInteger);
        ds->FieldDefs()->Add("Look", ftString, 60);
        ds->CreateDataSet();
        static_cast<TNumericField *>(ds->FieldByName("Amount"))->DisplayFormat = "#,##0.00";
        ds->FieldByName("Hours")->Tag = 9;
        ds->FieldByName("Secs")->Tag = 10;
        for (int i = 1; i <= 10; ++i)
            ds->AppendRecord({Variant(i * 100.5), Variant(1800), Variant(45), Variant(QString("N%1").arg(i)), Variant(i),
                              Variant(i == 1 ? "FOOTERFONTCOLOR=clRed" : "FOOTERFONTSIZE=8")});
        // Each aggregate bears the name of its field. Name and Last get none, so their sections
        // show the empty and the custom case.
        for (const char *f : {"Amount", "Hours", "Secs"}) {
            TAggregate *a = ds->Aggregates()->Add();
            a->AggregateName = f;
            a->Expression = QString("SUM(%1)").arg(f);
            a->Active = true;
        }
        ds->SetAggregatesActive(true);
        ds->MergeChangeLog();
        ds->First();
        src.SetDataSet(ds.get());
        auto *layout = new QVBoxLayout(&window);
        grid = new TkCSDBGrid;
        footer = new TkCSFooterControl;
        layout->addWidget(grid);
        layout->addWidget(footer);
        grid->SetFooterComponent(footer);
        grid->SetOptions(grid->Options() | dgMultiSelect);
        grid->SetCustomAggregates({"Last=LAST"});
        // Moves to the last record and does not go back, so that a lost position would show. The
        // counter tells how often the aggregate was really worked out.
        grid->OnGetCustomAggregateValue = [this](TDataSet *d, const QString &, const QString &, QString &value) {
            ++customCalls;
            d->Last();
            value = d->FieldByName("Last")->AsString();
        };
        grid->SetDataSource(&src);
        window.resize(280, 300);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        grid->UpdateFooterSections();
    }

    QStringList Texts() const
    {
        QStringList out;
        for (const auto &s : footer->Sections)
            out << s.Text;
        return out;
    }
    // Asking whether a row is selected works on the current record, so this visits every record
    // and returns by bookmark.
    QString Selected()
    {
        QStringList rows;
        const TBookmark here = ds->GetBookmark();
        for (int r = 1; r <= ds->RecordCount(); ++r) {
            ds->SetRecNo(r);
            if (grid->CurrentRowSelected())
                rows << QString::number(r);
        }
        ds->GotoBookmark(here);
        return rows.join(',');
    }
    // Rows count from 0, so row 6 is record 7. The grid is scrolled to the top first so that index
    // and record keep that relation.
    void Click(int row, Qt::KeyboardModifiers mods)
    {
        grid->SetTopRow(0);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, mods, grid->visualRect(grid->Model()->index(row, 0)).center());
    }
    // Adds up the widths of the sections before the wanted one to find its left edge. The colour
    // limits are loose because smoothed letters blend with the background.
    bool HasRed(int section)
    {
        const QImage img = footer->grab().toImage();
        int x = 0;
        for (int k = 0; k < section; ++k)
            x += footer->Sections[size_t(k)].Width;
        for (int px = x; px < x + footer->Sections[size_t(section)].Width && px < img.width(); ++px)
            for (int py = 0; py < img.height(); ++py) {
                const QColor c = img.pixelColor(px, py);
                if (c.red() > 180 && c.green() < 80 && c.blue() < 80)
                    return true;
            }
        return false;
    }

    std::unique_ptr<TClientDataSet> ds;
    TDataSource src;
    QWidget window;
    TkCSDBGrid *grid = nullptr;
    TkCSFooterControl *footer = nullptr;
    int customCalls = 0;
};

// Amount is 100.5 times 55, or 5527.5. The tags turn seconds into times: ten times 1800 is 18000
// seconds, shown as 5:00, and ten times 45 is 450, shown as 0:07:30.
TEST_F(FooterGrid, SectionsFollowTheColumnsAndShowEachKindOfAggregate)
{
    // Indicator, six columns, filler.
    EXPECT_EQ(Texts(), QStringList({"", "5.527,50", "5:00", "0:07:30", "", "10", "", ""}));
    EXPECT_EQ(ds->RecNo(), 1) << "the custom handler's walk is undone";

    grid->SetLeftCol(3); // scrolled right by two columns
    ASSERT_EQ(grid->LeftCol(), 3);
    EXPECT_EQ(Texts().mid(0, 3), QStringList({"", "0:07:30", ""}));
    // Columns count from 1 on the grid and from 0 as data columns, so the first visible column, 3,
    // is data column 2.
    EXPECT_EQ(footer->Sections[1].DataColumn, 2);
    grid->SetLeftCol(1);

    // Too narrow: the text loses characters at its end until it and a "0" fit.
    grid->setColumnWidth(0, footer->fontMetrics().horizontalAdvance("5.527,0") + 1);
    // The column holds "5.527,0" plus one pixel. "5.527,5" with a "0" behind it is still too wide,
    // so a second character goes and "5.527," is left.
    grid->UpdateFooterSections();
    EXPECT_EQ(Texts()[1], "5.527,");

    // Custom aggregates once per change of the table, not per scroll.
    const int calls = customCalls;
    grid->SetTopRow(3);
    grid->SetTopRow(0);
    EXPECT_EQ(customCalls, calls);
    ds->Edit();
    ds->FieldByName("Last")->SetAsInteger(99);
    ds->Post();
    grid->RefreshAggregates();
    EXPECT_EQ(customCalls, calls + 1);

    ds->EmptyDataSet();
    // With no rows the sums still appear, as zeros in each column's own format.
    grid->UpdateFooterSections();
    EXPECT_EQ(Texts().mid(1, 3), QStringList({"0,00", "0:00", "0:00:00"}));
}

TEST_F(FooterGrid, AThrowingCustomHandlerRestoresPositionAndLeftCol)
{
    int scrolls = 0;
    ds->AfterScroll = [&](TDataSet *) { ++scrolls; };
    ds->SetRecNo(4);
    // Going to record 4 has itself called the handler, so the count starts again here.
    scrolls = 0;
    grid->SetLeftCol(2);
    grid->SetCustomAggregates({"Last=LAST"});
    grid->OnGetCustomAggregateValue = [](TDataSet *d, const QString &, const QString &, QString &) {
        // Leaves record 4 before failing, so the position must be restored on the way out of an
        // exception as well.
        d->First();
        throw Exception("formula failed");
    };
    EXPECT_THROW(grid->RefreshAggregates(), Exception);
    EXPECT_EQ(ds->RecNo(), 4);
    EXPECT_EQ(grid->LeftCol(), 2);
    EXPECT_FALSE(ds->ControlsDisabled());
    EXPECT_EQ(scrolls, 0) << "the return to the record comes before the handler, which sees nothing";
    EXPECT_TRUE(bool(ds->AfterScroll)) << "the handler is back";
}

TEST_F(FooterGrid, FooterSettingsPaintRedAndFollowTheCurrentRecord)
{
    // The part after the first "=" is either the settings themselves, as for Amount, or the name
    // of a field holding them for the current record, as for Hours.
    footer->ExtraLayoutSettingsField = QStringList{"Amount=FOOTERFONTCOLOR=clRed;FOOTERFONTSTYLE=BOLD", "Hours=Look"};
    EXPECT_TRUE(HasRed(1));
    EXPECT_TRUE(footer->ExtraLayoutSettings.contains("FOOTERFONTCOLOR=clRed") || HasRed(2));
    EXPECT_TRUE(HasRed(2)) << "row 1's Look is red";
    ds->Next();
    EXPECT_FALSE(HasRed(2)) << "row 2's Look is not";
    // A setting naming a missing field reaches the application's handler; the footer still paints.
    QStringList errors;
    SetUiErrorHandler([&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception &x) {
            errors << x.what();
        }
    });
    footer->ExtraLayoutSettingsField = QStringList{"Hours=NoSuchField"};
    footer->grab();
    // The handler refers to the local list, so it is removed before that list goes out of scope.
    SetUiErrorHandler(nullptr);
    EXPECT_EQ(errors, QStringList{"Field 'NoSuchField' not found"});
}

TEST_F(FooterGrid, ShiftRangesPlainClicksAndKeysKeepTheSelection)
{
    // Selected before: 2 (directly above the range), 1 (joined to 2), 8 (directly below), 10 (apart).
    for (int r : {1, 2, 8, 10}) {
        ds->SetRecNo(r);
        grid->SetCurrentRowSelected(true);
    }
    ds->SetRecNo(3);
    int positions = 0;
    grid->OnUpdateRecordPosition = [&] { ++positions; };
    // The range runs from the current record, 3, to 7. Selected rows touching it are dropped along
    // with those joined to them, 2 with 1 and also 8, while 10 stays because 9 was not selected.
    Click(6, Qt::ShiftModifier); // row 7
    EXPECT_EQ(Selected(), "3,4,5,6,7,10");
    EXPECT_EQ(ds->RecNo(), 3) << "Shift+click does not move";

    Click(8, Qt::NoModifier); // row 9: moves, keeps the selection
    EXPECT_EQ(ds->RecNo(), 9);
    EXPECT_EQ(Selected(), "3,4,5,6,7,10");
    EXPECT_EQ(positions, 1);
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(ds->RecNo(), 10);
    EXPECT_EQ(Selected(), "3,4,5,6,7,10");
    QTest::keyClick(grid, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(positions, 2);
    // Row 9 in the final list comes from Shift+Up, which started at 10; Ctrl+click then adds row 1
    // and leaves the others selected.
    Click(0, Qt::ControlModifier);
    EXPECT_EQ(Selected(), "1,3,4,5,6,7,9,10");
}

} // namespace
