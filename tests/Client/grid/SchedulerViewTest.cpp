// The scheduler and chart views over recording controls: the settings, the appointments and groups, the
// displayed range, the callbacks that move the frame's row, and the chart's data document.
#include "tests/Client/grid/GridViewFixture.h"
#include "tests/Client/grid/SchedulerFakes.h"

#include "Client/helpers/kSmallHelpers.h"
#include "Client/transport/TChart.h"
#include "Client/transport/TScheduler.h"
#include "Platform/rtl/DateTime.h"
#include "Platform/rtl/Exception.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

// Drives one frame whose scheduler control is a recorder. The tests change settings or the
// request, load, and then read Calls, which holds the control's calls as text in the order they
// came. Calls keeps growing until a test clears it.
class SchedulerViewTest : public GridViewTest
{
protected:
    SchedulerViewTest()
    {
        // The range used when no dates are set is worked out from today, so a fixed 15 June 2024
        // gives 1 January 2023 to 31 December 2025 whenever the tests run.
        FixToday(2024, 6, 15);
        // The rooms run A, B, A so that a grouping by Soba changes on each row. The keys 11 to 13
        // differ from the row numbers, so a test can tell one from the other.
        NewFrame(QStringLiteral("Id:i;Od:d;Do:d;Naslov:s;Soba:s;Barva:s"),
                 {{11, Variant(EncodeDate(2024, 3, 1)), Variant(EncodeDate(2024, 3, 2)), "Sestanek", "A", "$00FF00"},
                  {12, Variant(EncodeDate(2024, 3, 3)), Variant(EncodeDate(2024, 3, 4)), "Pregled", "B", ""},
                  {13, Variant(EncodeDate(2024, 3, 5)), Variant(EncodeDate(2024, 3, 6)), "Obisk", "A", ""}});
        frame->PrimaryIndexFields = QStringLiteral("Id");
        frame->PrimaryIndexFields_Obstaja = true;
        frame->DisplayType = 6;
        frame->ShowSchedulerView();
    }
    void Settings(const QString &text) { frame->Current_SchedulerSettings->SetText(text); }
    QStringList Items() const { return scheduler->Calls.filter(QRegularExpression(QStringLiteral("^(AddItem|AddGroup)"))); }
    // Takes the first closing call only, so a test that loads again must clear Calls before it.
    // With no such call value(0) gives an empty text, and the checks fail without reading past the
    // list's end.
    QString EndUpdate() const { return scheduler->Calls.filter(QStringLiteral("EndUpdate")).value(0); }
    static QString Day(int y, int m, int d) { return QString::number(EncodeDate(y, m, d).Value()); }

    // A member is constructed before the constructor's body runs, so the recorder is already in
    // place under CLSID_Scheduler when ShowSchedulerView is called.
    TServedControl<TRecordingScheduler> scheduler{CLSID_Scheduler};
};

TEST_F(SchedulerViewTest, SettingsMakeTheAppointments)
{
    Settings(QStringLiteral("FROM_COLUMN=Od\nSUMMARY_COLUMN=Naslov"));
    EXPECT_THROW(frame->LoadSchedulerData(frame->ClientDataSet.get()), Exception) << "no TO_COLUMN";
    // EXPECT_THROW swallows the exception, so a second load is needed to read its message. If this
    // load did not throw, the text check would be skipped without a failure; the expectation above
    // covers that.
    try {
        frame->LoadSchedulerData(frame->ClientDataSet.get());
    } catch (const Exception &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Invalid data!"));
    }

    // Drops whatever the two failed loads recorded, as the checks below look at the first call and
    // the first EndUpdate.
    scheduler->Calls.clear();
    // Setting names are matched without regard to case, and the spaces around the 1 of
    // ALL_DAY_EVENTS do not matter: the item still gets a1. MIN_HOURS gives 7, while Manjka names
    // no field and gives -1, which makes the ending h7--1.
    Settings(QStringLiteral("from_column=Od\nTO_COLUMN=Do\nSUMMARY_COLUMN=Naslov\nCOLOR_COLUMN=Barva\nDEFAULT_VIEW=Week\n"
                            "ALL_DAY_EVENTS= 1 \nMIN_HOURS=7\nMAX_HOURS=Manjka"));
    frame->LoadSchedulerData(frame->ClientDataSet.get());
    const QStringList items = Items();
    ASSERT_EQ(items.size(), 3);
    // The description repeats the summary; ids are the rows' keys.
    EXPECT_EQ(items[0], QStringLiteral("AddItem 11 %1-%2 [Sestanek] [Sestanek] g-1 $00FF00 a1 s-1 0/0")
                                .arg(Day(2024, 3, 1), Day(2024, 3, 2)));
    EXPECT_TRUE(items[1].startsWith(QStringLiteral("AddItem 12 "))) << items[1].toStdString();
    EXPECT_EQ(scheduler->Calls.first(), QStringLiteral("BeginUpdate"));
    EXPECT_TRUE(EndUpdate().contains(QStringLiteral(" Week "))) << EndUpdate().toStdString();
    EXPECT_TRUE(EndUpdate().endsWith(QStringLiteral("h7--1"))) << "an hour setting that is neither number nor field";
    // Without dates the range runs from the start of last year to the end of next year.
    EXPECT_TRUE(EndUpdate().startsWith(QStringLiteral("EndUpdate %1-%2 ").arg(Day(2023, 1, 1), Day(2025, 12, 31))))
            << EndUpdate().toStdString();
}

TEST_F(SchedulerViewTest, DateSettingsReadFilterReferencesOfTheRequest)
{
    const IXMLFilterValues item = frame->GetRequest().Body().FilterValues().Add();
    item.Set_FieldName(QStringLiteral("DATUM"));
    item.Set_Value(QStringLiteral("20240101;20240131"));
    const IXMLFilterValues single = frame->GetRequest().Body().FilterValues().Add();
    single.Set_FieldName(QStringLiteral("Dan"));
    single.Set_Value(QStringLiteral("20240210"));
    struct Case
    {
        const char *setting, *expected;
    };
    // A reference is a field name in braces and an index, with the name matched without regard to
    // case. For the pair, [0] gives 20240101 and [1] gives 20240131; a lone value is found at [1],
    // and [0] is then empty. An unknown field gives an empty text, and a plain date comes back
    // unchanged.
    const Case cases[] = {
        {"{DATUM}[0]", "20240101"}, {"{datum}[1]", "20240131"}, {"{DAN}[0]", ""},
        {"{DAN}[1]", "20240210"},   {"{NIC}[0]", ""},           {"20240301", "20240301"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setting);
        EXPECT_EQ(frame->SchedulerDateSetting(QString::fromLatin1(c.setting)), QString::fromLatin1(c.expected));
    }
    Settings(QStringLiteral("FROM_COLUMN=Od\nTO_COLUMN=Do\nSTART_DATE={DATUM}[0]\nEND_DATE={DATUM}[1]"));
    frame->LoadSchedulerData(frame->ClientDataSet.get());
    EXPECT_TRUE(EndUpdate().startsWith(QStringLiteral("EndUpdate %1-%2 ").arg(Day(2024, 1, 1), Day(2024, 1, 31))))
            << EndUpdate().toStdString();
    // An end before the start gives the end of the year after the start.
    scheduler->Calls.clear();
    Settings(QStringLiteral("FROM_COLUMN=Od\nTO_COLUMN=Do\nSTART_DATE={DATUM}[1]\nEND_DATE={DATUM}[0]"));
    frame->LoadSchedulerData(frame->ClientDataSet.get());
    EXPECT_TRUE(EndUpdate().startsWith(QStringLiteral("EndUpdate %1-%2 ").arg(Day(2024, 1, 31), Day(2025, 12, 31))))
            << EndUpdate().toStdString();
}

TEST_F(SchedulerViewTest, UnsortedGroupsOpenANewGroupOnEachChange)
{
    frame->Current_Diff_FGroupBy->SetText(QStringLiteral("Soba=1"));
    frame->ClientDataSet->FieldByName(QStringLiteral("Soba"))->SetDisplayLabel(QStringLiteral("Prostor"));
    Settings(QStringLiteral("FROM_COLUMN=Od\nTO_COLUMN=Do\nDESCRIPTION_COLUMN=Naslov"));
    frame->LoadSchedulerData(frame->ClientDataSet.get());
    const QStringList items = Items();
    // Rooms A, B, A give three groups of one item each, so groups and items alternate. The numbers
    // start at 100 and go up with each group opened: the second group A has 102, and its item does
    // not fall back into the first.
    ASSERT_EQ(items.size(), 6);
    EXPECT_EQ(items[0], QStringLiteral("AddGroup A"));
    EXPECT_TRUE(items[1].contains(QStringLiteral(" g100 ")));
    EXPECT_EQ(items[2], QStringLiteral("AddGroup B"));
    EXPECT_EQ(items[4], QStringLiteral("AddGroup A")) << "A again after B";
    EXPECT_TRUE(items[5].contains(QStringLiteral(" g102 ")));
    EXPECT_TRUE(EndUpdate().contains(QStringLiteral("[Prostor]")));
}

TEST_F(SchedulerViewTest, SelectionsFromTheSchedulerAreNotEchoed)
{
    // A frame of no screen level: the row change rebuilds no tabs.
    frame->IsMasterView = false;
    // The rows are objects 1 of the view, whose activity "Potrdi račun" the row menu offers.
    FillTable(dm->ksViewCDS.get(), QStringLiteral("ksViewId:i;ObjectField:s;StatusField:s;Default_ksObjectId:i;PrimaryIndexFields:s"),
              {{7, "", "", 1, "Id"}});
    // The activity's id 12 becomes the tag of its menu entry, and happens to equal the key of an
    // appointment. Its ksObjectId 1 and ksViewId 7 tie it to the view row above and to the ids set
    // on the frame below.
    FillTable(dm->ksObjectActivityCDS.get(),
              QStringLiteral("ksObjectActivityId:i;ksObjectId:i;ksViewId:i;FOrder:i;ShowOnView:s;ShowOnEdit:s;"
                             "ShowOnEditView:s;DoBeforeExecute:s;DoAfterExecute:s;Caption:s;SendByShortCut:s"),
              {{12, 1, 7, 1, "2", "0", "0", "0", "0", "Potrdi račun", "0"}});
    frame->Current_ksViewId = 7;
    frame->xOBJECT_INSTANCE_ActionsFrom = 1;
    // The row changes of the scheduler's own selection do not select it back.
    frame->DoSchedulerItemSelected(nullptr, 13);
    EXPECT_EQ(frame->ClientDataSet->FieldByName(QStringLiteral("Id"))->AsInteger(), 13);
    // At least one record change must be seen, or the lack of a SelectItem call would prove
    // nothing.
    EXPECT_GE(frame->CurrentRecordChanges, 1);
    EXPECT_TRUE(scheduler->Calls.filter(QStringLiteral("SelectItem")).isEmpty());
    // A change of the frame's own is selected in the scheduler.
    frame->SchedulerItemSelected = 0;
    // SchedulerItemSelected is cleared first so that this move counts as the frame's own; it leads
    // to the row with key 11.
    frame->ClientDataSet->First();
    EXPECT_TRUE(scheduler->Calls.contains(QStringLiteral("SelectItem 11"))) << scheduler->Calls.join(QLatin1Char(',')).toStdString();

    // The context menu of no appointment is empty; of one, its items as "tag;caption" joined by "§".
    QString text = QStringLiteral("staro");
    // The text starts out as staro, so an empty result shows that the call clears it and does not
    // merely leave it alone.
    frame->DoSchedulerContextMenu(nullptr, -1, text);
    EXPECT_TRUE(text.isEmpty());
    frame->DoSchedulerContextMenu(nullptr, 12, text);
    EXPECT_EQ(frame->ClientDataSet->FieldByName(QStringLiteral("Id"))->AsInteger(), 12);
    EXPECT_FALSE(frame->SchedulerPopup);
    // Only the items the menu shows: the activity, not the hidden aggregate items (one of them tagged 12 too).
    const QStringList entries = text.split(QStringLiteral("§"), Qt::SkipEmptyParts);
    EXPECT_EQ(entries.filter(QRegularExpression(QStringLiteral("^12;"))), QStringList{QStringLiteral("12;Potrdi račun")})
            << text.toStdString();
    for (const QString &entry : entries)
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^-?\\d+;.+$")).match(entry).hasMatch()) << entry.toStdString();
}

TEST_F(SchedulerViewTest, TheChartGetsTheRowsAsARootDocumentAndLogsThemInDebugMode)
{
    TServedControl<TRecordingChart> chart{CLSID_Chart};
    frame->DisplayType = 7;
    frame->ShowChartView();
    Settings(QStringLiteral("ChartType=1\nSeries=Id"));
    // Must be on before the load, since the load writes the two log files checked below.
    dm->DebugMode = true;
    frame->LoadChartData();
    ASSERT_EQ(chart->Calls.size(), 4);
    EXPECT_EQ(chart->Calls[0], QStringLiteral("BeginUpdate"));
    EXPECT_TRUE(chart->Calls[1].startsWith(QStringLiteral("SetupChart ChartType=1"))) << chart->Calls[1].toStdString();
    EXPECT_TRUE(chart->Calls[2].startsWith(QStringLiteral("SetData <Root>"))) << chart->Calls[2].left(80).toStdString();
    EXPECT_TRUE(chart->Calls[2].endsWith(QStringLiteral("</Root>")));
    EXPECT_TRUE(chart->Calls[2].contains(QStringLiteral("Pregled")));
    const QDir log(QDir(dm->GetClientDataLocalAppDataPath()).filePath(QStringLiteral("Log")));
    EXPECT_TRUE(QFile::exists(log.filePath(QStringLiteral("chartData.xml"))));
    EXPECT_TRUE(QFile::exists(log.filePath(QStringLiteral("chartSettings.txt"))));
    // A chart row moves the grid.
    frame->DoChartRowSelected(nullptr, 2);
    // The chart counts rows from 0 and RecNo from 1, so chart row 2 is record 3.
    EXPECT_EQ(frame->ClientDataSet->RecNo(), 3);
    frame->DoChartRowSelected(nullptr, -1);
    EXPECT_EQ(frame->ClientDataSet->RecNo(), 3);
}

} // namespace
