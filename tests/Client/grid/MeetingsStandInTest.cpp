// "Sestanki in grafikon" against the stand-in: the week's meetings become the scheduler's appointments
// (by the rows' keys) with the calendar's holidays as special days (157), and the invoices' sums by month
// reach the chart as one "<Root>" document with the layout's settings. The controls are recording fakes
// served as the library's classes.
#include "Client/screens/TGlavni.h"
#include "Platform/data/ClientDataSet.h"
#include "tests/Client/grid/GridStandIn.h"
#include "tests/Client/grid/SchedulerFakes.h"

#include <QLabel>
#include <QTabBar>

namespace {

constexpr int kMeetingsScreen = 4401;

class MeetingsStandIn : public GridStandInTest
{
protected:
    TServedControl<TRecordingScheduler> scheduler{CLSID_Scheduler};
    TServedControl<TRecordingChart> chart{CLSID_Chart};
};

TEST_F(MeetingsStandIn, TheMeetingsFillTheSchedulerAndTheSumsTheChart)
{
    const int specialDays = ReceivedCount(157);
    TGlavni *g = OpenScreen(kMeetingsScreen);
    TGridFrame *f = g->MasterFrame;
    ASSERT_EQ(f->LastRefreshOutcome, TGridFrame::TRefreshOutcome::Loaded) << f->ErrorLabel->text().toStdString();
    EXPECT_EQ(f->DisplayType, 6);
    ASSERT_NE(f->Scheduler, nullptr);
    EXPECT_TRUE(f->Grid->isHidden());

    const QStringList items = scheduler->Calls.filter(QStringLiteral("AddItem "));
    EXPECT_EQ(items.size(), Count("SELECT COUNT(*) FROM demo_meeting"));
    ASSERT_FALSE(items.isEmpty());
    EXPECT_TRUE(items.first().startsWith(QStringLiteral("AddItem 4400 "))) << items.first().toStdString();
    EXPECT_TRUE(items.first().contains(QStringLiteral("[Kolegij] [Sejna soba ali pisarna"))) << items.first().toStdString();
    EXPECT_TRUE(items.first().contains(QStringLiteral("$00F0D8B0"))) << items.first().toStdString();
    // The holidays of the three years around today.
    EXPECT_EQ(ReceivedCount(157), specialDays + 1);
    EXPECT_TRUE(server->Scenarios().LastReceived(157).contains(QStringLiteral("<MasterViewNextCode>SI</MasterViewNextCode>")));
    // The holidays and the two marked days of the meetings' week (one of them may fall on a holiday).
    EXPECT_EQ(scheduler->Calls.filter(QStringLiteral("AddSpecialDay ")).size(),
              30 + Count("SELECT COUNT(*) FROM dv_special_day WHERE caption IN ('Revizija blagajne', 'Inventura skladišča')"));
    const QString end = scheduler->Calls.filter(QStringLiteral("EndUpdate")).value(0);
    EXPECT_TRUE(end.contains(QStringLiteral(" Week "))) << end.toStdString();

    // The second master tab: the chart.
    ASSERT_EQ(g->MasterTabControl->count(), 2);
    g->MasterTabControl->setCurrentIndex(1);
    EXPECT_EQ(f->DisplayType, 7);
    ASSERT_NE(f->Chart, nullptr);
    const QString setup = chart->Calls.filter(QStringLiteral("SetupChart ")).value(0);
    EXPECT_TRUE(setup.contains(QStringLiteral("Series=Znesek"))) << setup.toStdString();
    const QString data = chart->Calls.filter(QStringLiteral("SetData ")).value(0);
    EXPECT_TRUE(data.startsWith(QStringLiteral("SetData <Root>")) && data.endsWith(QStringLiteral("</Root>")))
            << data.left(200).toStdString();
    EXPECT_EQ(f->ClientDataSet->RecordCount(),
              Count("SELECT COUNT(DISTINCT substr(issued, 1, 6)) FROM invoice"));
}

} // namespace
