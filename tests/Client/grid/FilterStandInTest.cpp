// Filters against the stand-in server in this process: the rows each kind of filter value selects, the
// lookup texts the reply brings, a partner's invoices below the partners, the tree screen's top level, and
// the switches of the filter replies.
#include "Client/grid/TGridFrame.h"
#include "Client/screens/TGlavni.h"
#include "Client/session/PFilterInfo.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "StandIn/AppServer/Statement.h"
#include "tests/Client/grid/GridStandIn.h"

#include <QLabel>
#include <QTabBar>

#include <mutex>

namespace {

constexpr int kFilterPartnersScreen = 11;
constexpr int kFilterInvoicesScreen = 13;
constexpr int kItemGroupsScreen = 21;

// Refresh drives the frame as a user would and returns the row count, which the tests compare with
// a count taken straight from the server's database. Switch puts a row into that database to
// change how the server answers the next filter.
class FilterStandIn : public GridStandInTest
{
protected:
    // Sets the values (field, value, negation), refreshes as the user does and gives the rows loaded.
    static int Refresh(TGridFrame *f, std::initializer_list<std::tuple<const char *, const char *, const char *>> values)
    {
        // Values do not add up from one call to the next, except the status filter, which keeps
        // what the screen opened with. Negations are not reset here, so a field's negation lasts
        // until the field is named again.
        for (PCustomFilterInfo *filter : std::as_const(f->Filters))
            if (filter->FieldName != QLatin1String("ksObjectStatusId"))
                filter->SetValue(QString());
        for (const auto &[field, value, negation] : values) {
            PFilterInfo *filter = Filter(f, field);
            // ASSERT_NE cannot be used in a function that returns a value, so a missing filter is
            // reported and then skipped before it is dereferenced.
            EXPECT_NE(filter, nullptr) << field;
            if (!filter)
                continue;
            filter->SetValue(QString::fromUtf8(value));
            filter->Negation = QString::fromUtf8(negation);
        }
        f->DoRefreshDataSet(false, true);
        EXPECT_EQ(f->LastRefreshOutcome, TGridFrame::TRefreshOutcome::Loaded) << f->ErrorLabel->text().toStdString();
        // -1 keeps a data set that is not open apart from one that loaded no rows.
        return f->ClientDataSet->Active() ? f->ClientDataSet->RecordCount() : -1;
    }

    void Switch(const char *kind, const char *field, const QString &value)
    {
        // The lock covers the insert and is released on return, so the server can take it for the
        // refresh that follows. The statement is declared later and is therefore gone before the
        // lock is.
        std::lock_guard guard(server->Lock());
        TStatement st(server->Db(), "INSERT INTO dv_filter_switch (kind, field_name, value, times) VALUES (?1, ?2, ?3, 1)");
        st.Bind(1, QString::fromLatin1(kind));
        st.Bind(2, QString::fromLatin1(field));
        st.Bind(3, value);
        st.Step();
    }
};

TEST_F(FilterStandIn, InvoicesOpenOnOpenInvoicesAndEachValueSelectsItsRows)
{
    TGlavni *g = OpenScreen(kFilterInvoicesScreen);
    TGridFrame *f = g->MasterFrame;
    ASSERT_EQ(f->LastRefreshOutcome, TGridFrame::TRefreshOutcome::Loaded) << f->ErrorLabel->text().toStdString();
    // The expected numbers are counted in the database, so the test still holds when the sample
    // invoices change.
    const int open = Count("SELECT COUNT(*) FROM invoice WHERE status_id = 2");
    EXPECT_EQ(f->ClientDataSet->RecordCount(), open);
    PFilterInfo *status = Filter(f, "ksObjectStatusId");
    ASSERT_NE(status, nullptr);
    // Refresh leaves this value alone, which is why the counting statements below all ask for
    // status 2.
    EXPECT_EQ(status->Value(), QStringLiteral("2"));
    EXPECT_EQ(status->DisplayText, QStringLiteral("POTRJEN - Potrjen")) << "the lookup's text came with the rows";
    EXPECT_TRUE(f->FilterPanel->isVisibleTo(g));

    EXPECT_EQ(Refresh(f, {{"Stevilka", "2024-0010", "0"}}), Count("SELECT COUNT(*) FROM invoice WHERE status_id = 2 "
                                                                   "AND number = '2024-0010'"));
    // Both bounds belong to the range, so invoices of 1 and of 31 January are counted.
    EXPECT_EQ(Refresh(f, {{"DatumIzdaje", "20240101;20240131", "0"}}),
              Count("SELECT COUNT(*) FROM invoice WHERE status_id = 2 AND issued BETWEEN '20240101' AND '20240131'"));
    // "20241201;" has no upper bound and means from 1 December on. Negated, it selects the
    // invoices issued before that day.
    EXPECT_EQ(Refresh(f, {{"DatumIzdaje", "20241201;", "1"}}),
              Count("SELECT COUNT(*) FROM invoice WHERE status_id = 2 AND issued < '20241201'"));
    // The two sentinels split the open invoices: none lacks a number, so one gives 0 and the other
    // gives them all.
    EXPECT_EQ(Refresh(f, {{"Stevilka", "@EMPTY@", "0"}}), 0);
    EXPECT_EQ(Refresh(f, {{"Stevilka", "@NOTEMPTY@", "0"}}), open);
    // The star stands for any ending, as % does in LIKE.
    EXPECT_EQ(Refresh(f, {{"Stevilka", "2024-00*", "0"}}),
              Count("SELECT COUNT(*) FROM invoice WHERE status_id = 2 AND number LIKE '2024-00%'"));

    // A partner filter reads its code and name from the reply.
    PFilterInfo *partner = Filter(f, "PartnerId");
    ASSERT_NE(partner, nullptr);
    // The flag is raised before the refresh whose reply brings the text: key 1 comes back as code
    // P001 and the partner's name, joined by " - ".
    partner->Changed = true;
    EXPECT_EQ(Refresh(f, {{"PartnerId", "1", "0"}}),
              Count("SELECT COUNT(*) FROM invoice WHERE status_id = 2 AND partner_id = 1"));
    EXPECT_EQ(partner->DisplayText, QStringLiteral("P001 - Kovinarstvo Kranj d.o.o."));
}

TEST_F(FilterStandIn, SqlTextTheMetadataDoesNotHoldIsRefused)
{
    TGlavni *g = OpenScreen(kFilterInvoicesScreen);
    TGridFrame *f = g->MasterFrame;
    Filter(f, "Stevilka")->SetValue(QStringLiteral("SELECT number FROM invoice"));
    // The server's refusal is the exchange's error, shown to the user; no rows are loaded.
    dialogs.AnswerMessageBox(1);
    // Taken before the refused refresh, to show that the rows already loaded stay in place.
    const int rows = f->ClientDataSet->RecordCount();
    f->DoRefreshDataSet(false, true);
    EXPECT_NE(f->LastRefreshOutcome, TGridFrame::TRefreshOutcome::Loaded);
    // The message may reach the user in a dialog or in the frame's error label, and either one is
    // accepted.
    bool told = false;
    for (const TShownDialog &d : dialogs.Shown())
        told = told || d.Text.contains(QStringLiteral("not the view's own"));
    EXPECT_TRUE(told || f->ErrorLabel->text().contains(QStringLiteral("not the view's own")));
    EXPECT_EQ(f->ClientDataSet->RecordCount(), rows);
}

TEST_F(FilterStandIn, TheServerChangesAValueAndAnswersALookupInParts)
{
    TGlavni *g = OpenScreen(kFilterInvoicesScreen);
    TGridFrame *f = g->MasterFrame;
    // The switch must be in the database before the refresh. The frame sends 0001, and both the
    // value and its display text become the 0002 from the reply.
    Switch("new-value", "Stevilka", QStringLiteral("2024-0002"));
    Refresh(f, {{"Stevilka", "2024-0001", "0"}});
    EXPECT_EQ(Filter(f, "Stevilka")->Value(), QStringLiteral("2024-0002"));
    EXPECT_EQ(Filter(f, "Stevilka")->DisplayText, QStringLiteral("2024-0002"));

    // The three parts between the bars are keys, codes and names, matched by position: key 3 goes
    // with P003 and Tretji. The filter joins code and name with " - " and the entries with a
    // semicolon.
    Switch("lookup-parts", "PartnerId", QStringLiteral("1;3|P001;P003|Kovinarstvo Kranj d.o.o.;Tretji"));
    Filter(f, "PartnerId")->Changed = true;
    Refresh(f, {{"PartnerId", "1", "0"}});
    EXPECT_EQ(Filter(f, "PartnerId")->DisplayText, QStringLiteral("P001 - Kovinarstvo Kranj d.o.o.;P003 - Tretji"));
}

TEST_F(FilterStandIn, APartnersInvoicesFollowThePartnerRow)
{
    TGlavni *g = OpenScreen(kFilterPartnersScreen);
    TGridFrame *master = g->MasterFrame;
    TGridFrame *detail = g->DetailFrame;
    ASSERT_EQ(master->LastRefreshOutcome, TGridFrame::TRefreshOutcome::Loaded);
    ASSERT_EQ(g->DetailTabs.size(), 1);
    EXPECT_TRUE(detail->isVisibleTo(g));
    ASSERT_TRUE(detail->ClientDataSet->Active()) << detail->ErrorLabel->text().toStdString();
    // The lock is held just for the count. The -1 cannot equal a record count, so a statement
    // without a row makes the comparison fail.
    const auto invoicesOf = [&](int partner) {
        std::lock_guard guard(server->Lock());
        TStatement st(server->Db(), "SELECT COUNT(*) FROM invoice WHERE partner_id = ?1");
        st.Bind(1, qint64(partner));
        return st.Step() ? int(st.Int(0)) : -1;
    };
    // Reads the current row on each call, so after Next it gives the new partner.
    const auto partner = [&] { return master->ClientDataSet->FieldByName(QStringLiteral("PartnerId"))->AsInteger(); };
    EXPECT_EQ(detail->ClientDataSet->RecordCount(), invoicesOf(partner()));
    // The detail follows once the row stays: the timer's pass runs the change.
    const size_t refreshes = detail->RefreshCalls.size();
    master->ClientDataSet->Next();
    // The timer's handler is called directly, so the test does not wait for the delay.
    master->ShowDetailTimerTimer();
    EXPECT_EQ(detail->RefreshCalls.size(), refreshes + 1);
    EXPECT_EQ(detail->ClientDataSet->RecordCount(), invoicesOf(partner()));
}

TEST_F(FilterStandIn, TheTreeScreenShowsItsTopLevel)
{
    TGlavni *g = OpenScreen(kItemGroupsScreen);
    TGridFrame *f = g->MasterFrame;
    ASSERT_EQ(f->LastRefreshOutcome, TGridFrame::TRefreshOutcome::Loaded) << f->ErrorLabel->text().toStdString();
    TClientDataSet *ds = f->ClientDataSet.get();
    QStringList rows;
    for (ds->First(); !ds->Eof(); ds->Next())
        rows << ds->FieldByName(QStringLiteral("trv__Caption"))->AsString() +
                        QStringLiteral(" %1").arg(ds->FieldByName(QStringLiteral("trv__Level"))->AsInteger());
    // Sorting makes the comparison independent of the order in which the rows arrive.
    rows.sort();
    EXPECT_EQ(rows, QStringList({"BLAGO Blago 0", "MATERIAL Potrošni material 0", "STORITVE Storitve 0"}));
    // Expanding a group brings its children right after it.
    ds->Locate(QStringLiteral("SkupinaId"), Variant(1), 0);
    f->DoRefreshDataSet(false, true, 1, false, false, false, -1, false, nullptr, -1);
    ASSERT_EQ(f->LastRefreshOutcome, TGridFrame::TRefreshOutcome::Loaded) << f->ErrorLabel->text().toStdString();
    // The three top groups stay and two children join them: this refresh adds to the rows and does
    // not replace them.
    EXPECT_EQ(ds->RecordCount(), 5);
}

} // namespace
