// The scheduler's state: appointments, statuses, colours, EndUpdate, SelectItem, navigation, scales and the
// context menu's items.

#include "Quellith/QlSchedulerModel.h"

#include <QDate>
#include <QDateTime>

#include <gtest/gtest.h>

namespace {

// Builds the host's date format, days since 30.12.1899 with the time as a fraction, so 6:00 adds
// 0.25. A plain 0 is thus 30.12.1899 itself, which the scheduler takes as no date.
double Days(int y, int m, int d, int hour = 0, int minute = 0)
{
    return double(QDate(1899, 12, 30).daysTo(QDate(y, m, d))) + (hour * 60 + minute) / 1440.0;
}
// Whole seconds, the unit the model keeps its times in. The hour is widened before multiplying, so
// the product is computed in the model's own type.
TQlSecs Secs(int y, int m, int d, int hour = 0, int minute = 0)
{
    return QlSecsOf(QDate(y, m, d)) + TQlSecs(hour) * 3600 + minute * 60;
}
QString Text(TQlSecs t) { return QlDateTimeOf(t).toString(QStringLiteral("dd.MM.yyyy HH:mm")); }

// Collects error messages instead of reporting them, and fixes the clock at 6.3.2024 09:00. The
// log function holds this object's address, so a copied Model would still write into the
// original's log.
struct Model : TQlSchedulerModel
{
    QStringList log;
    Model()
    {
        LogError = [this](const QString &t) { log << t; };
        Now = [] { return Secs(2024, 3, 6, 9); };
    }
    // The defaults are a closed host call: no view named, all scale buttons, no current date, and
    // drawing not taken over by the scheduler. The header size of 10 and the two -1 values leave
    // the column width at 50.
    void End(double from, double to, const QString &view = QString(), const QString &views = QString(),
             const QString &current = QString(), bool custom = false, int minHour = 0, int maxHour = 24)
    {
        EndUpdate(from, to, view, views, QStringLiteral("Zaposleni"), 10, -1, -1, current, custom, minHour, maxHour);
    }
    void Add(int id, double from, double to, int group = -1, int status = -1, const QString &color = QString())
    {
        AddItem(id, from, to, QStringLiteral("S%1").arg(id), QString(), group, color, false, status, QStringLiteral("0"),
                QStringLiteral("0"));
    }
};

} // namespace

TEST(QlScheduler, AnEmptyEndOpensTheRangeForThirtyDaysAndNextExtendsIt)
{
    Model m;
    // The end of 0 makes this an appointment without an end; number 2 has one and must keep it.
    m.Add(1, Days(2024, 3, 2, 8), 0);
    m.Add(2, Days(2024, 3, 2, 8), Days(2024, 3, 2, 9));
    m.End(Days(2024, 3, 1), 0); // 30.12.1899
    EXPECT_TRUE(m.OpenRange);
    // 1.3. plus 30 days is 31.3., at midnight.
    EXPECT_EQ(Text(m.RangeEnd), "31.03.2024 00:00");
    EXPECT_TRUE(m.Items[0].NotClosedEvent);
    EXPECT_EQ(m.Items[0].End, m.RangeEnd);
    EXPECT_FALSE(m.Items[1].NotClosedEvent);
    // No groups were added, so no resource header takes space: 710 / 50 gives 14 columns and 10
    // pixels are left over.
    m.SetControlSize(710, 400); // 14 day columns of 50
    EXPECT_EQ(m.TimelineColumns(), 14);
    // Each step is one view of 14 days: 1.3., 15.3., 29.3., 12.4. The last two reach past 31.3.,
    // which an open range allows.
    m.NavigateNext();
    m.NavigateNext();
    m.NavigateNext();
    EXPECT_EQ(Text(m.ViewStart()), "12.04.2024 00:00");
    EXPECT_EQ(m.RangeEnd, m.ViewEnd()) << "past the end the range grows";
    // An appointment without an end is tied to the range, so it has to grow along with it.
    EXPECT_EQ(m.Items[0].End, m.RangeEnd);
    m.NavigatePrevious();
    EXPECT_EQ(Text(m.ViewStart()), "29.03.2024 00:00");

    Model closed;
    closed.End(Days(2024, 3, 1), Days(2024, 3, 20));
    EXPECT_FALSE(closed.OpenRange);
    closed.SetControlSize(710, 400);
    // A full step would go to 15.3. and show days up to 28.3. With a closed range the view stops
    // at 7.3., whose fourteenth column is 20.3., the range's last day. The second step changes
    // nothing.
    closed.NavigateNext();
    closed.NavigateNext();
    EXPECT_EQ(Text(closed.ViewStart()), "07.03.2024 00:00") << "the view stops at the range end";
    EXPECT_EQ(Text(closed.RangeEnd), "20.03.2024 00:00");
}

TEST(QlScheduler, HoursAreClampedLikeTheHostExpects)
{
    const struct
    {
        // Each limit is first checked alone and the pair afterwards. In {6, -1} the bad maximum
        // becomes 24 and the minimum 6 survives; in {20, 10} both are valid alone but reversed, so
        // the whole day is shown. {0, 0} is not reversed and stays.
        int minHour, maxHour, wantMin, wantMax;
    } cases[] = {{8, 18, 8, 18}, {20, 10, 0, 24}, {-3, 12, 0, 12}, {6, 25, 6, 24}, {6, -1, 6, 24}, {0, 0, 0, 0}};
    for (const auto &c : cases) {
        Model m;
        m.End(Days(2024, 3, 1), Days(2024, 3, 31), QStringLiteral("DAYVIEW"), QString(), QString(), false, c.minHour, c.maxHour);
        EXPECT_EQ(m.MinHour, c.wantMin) << c.minHour << "-" << c.maxHour;
        EXPECT_EQ(m.MaxHour, c.wantMax) << c.minHour << "-" << c.maxHour;
    }
}

TEST(QlScheduler, ScaleButtonsShowAsListedAndAllHideForOne)
{
    const struct
    {
        // Names are matched without regard to case, and an empty list means no restriction. A
        // single name leaves nothing to switch between, so even its own button goes; the trailing
        // semicolon in "HOUR;" does not count as a second entry.
        const char *views;
        bool hour, day, week, month;
    } cases[] = {
            {"", true, true, true, true},
            {"day;month", false, true, false, true},
            {"WEEK", false, false, false, false},
            {"HOUR;", false, false, false, false},
    };
    for (const auto &c : cases) {
        Model m;
        m.End(Days(2024, 3, 1), Days(2024, 3, 31), QString(), QString::fromLatin1(c.views));
        EXPECT_EQ(m.ScaleButtonVisible(TQlScale::Hour), c.hour) << c.views;
        EXPECT_EQ(m.ScaleButtonVisible(TQlScale::Day), c.day) << c.views;
        EXPECT_EQ(m.ScaleButtonVisible(TQlScale::Week), c.week) << c.views;
        EXPECT_EQ(m.ScaleButtonVisible(TQlScale::Month), c.month) << c.views;
    }
}

TEST(QlScheduler, SizesAndPanelsFromTheHost)
{
    Model m;
    // Groups have to be there before EndUpdate, which derives the header, the title panel and the
    // grouping from them.
    m.AddGroup(QStringLiteral("Ana"));
    m.AddGroup(QStringLiteral("Bojan"));
    m.AddGroup(QStringLiteral("Cvetka"));
    m.EndUpdate(Days(2024, 3, 1), Days(2024, 3, 31), QString(), QStringLiteral("DAY;WEEK"), QStringLiteral("Zaposleni"), 12,
                -1, 80, QString(), false, 0, 24);
    // The header grows with the size passed in: 12 gives 84, where the drawing tests' 10 gives 70.
    EXPECT_EQ(m.ResourceHeaderWidth, 84);
    // The -1 leaves the row height at its default, while the 80 after it replaces the default
    // column width of 50.
    EXPECT_EQ(m.ResourceRowHeight, 50);
    EXPECT_EQ(m.DefaultColumnWidth, 80);
    // Two listed buttons take 2 * 70 = 140, more than the header's 84, so 140 + 10 = 150.
    EXPECT_EQ(m.TitlePanelWidth, 150) << "two buttons of 70 or the header, plus 10";
    EXPECT_TRUE(m.GroupByResource);
    EXPECT_TRUE(m.TodayVisible) << "today (6.3.) lies in the range";
    // The extra 30 and 10 pixels are too little for another column or row and must be dropped, not
    // rounded up. The first 50 of the height belongs to the time header.
    m.SetControlSize(84 + 5 * 80 + 30, 50 + 2 * 50 + 10);
    EXPECT_EQ(m.TimelineColumns(), 5);
    EXPECT_EQ(m.RowsPerView, 2);
    // 2000 pixels would hold 39 rows, but there are just three groups to show.
    m.SetControlSize(84 + 5 * 80, 2000);
    EXPECT_EQ(m.RowsPerView, 3) << "at most the groups";
    // The return value is the new group's index, counted from 0; Add takes the same number as its
    // group.
    EXPECT_EQ(m.AddGroup(QStringLiteral("Dušan")), 3);
}

TEST(QlScheduler, ColourTextsGiveWindowsColoursNamesOrNothing)
{
    EXPECT_EQ(QlSchedulerColor(QStringLiteral("255")), QColor(255, 0, 0));
    // 16711680 is hexadecimal FF0000. The highest of the three bytes is blue in a Windows colour,
    // so this is blue, not red as in web notation. The $ form below is read in the same order.
    EXPECT_EQ(QlSchedulerColor(QStringLiteral("16711680")), QColor(0, 0, 255));
    EXPECT_EQ(QlSchedulerColor(QStringLiteral("$00F0D8B0")), QColor(0xB0, 0xD8, 0xF0));
    // The named green is the dark one with 128, unlike Qt::green, which has 255.
    EXPECT_EQ(QlSchedulerColor(QStringLiteral("Green")), QColor(0, 128, 0));
    EXPECT_FALSE(QlSchedulerColor(QStringLiteral("xyz")).isValid());
    EXPECT_FALSE(QlSchedulerColor(QString()).isValid());
    // Too large for 32 bits, yet a number, so it falls back to red instead of giving an invalid
    // colour as "xyz" does.
    EXPECT_EQ(QlSchedulerColor(QStringLiteral("99999999999")), QColor(255, 0, 0)) << "a number that is no colour";

    // One background per distinct colour, from 101 on.
    Model m;
    m.Add(1, Days(2024, 3, 1), Days(2024, 3, 2), -1, -1, QStringLiteral("255"));
    // Sameness is judged by the resulting colour and not by the text: "255" and "Red" share number
    // 101.
    m.Add(2, Days(2024, 3, 1), Days(2024, 3, 2), -1, -1, QStringLiteral("Red"));
    m.Add(3, Days(2024, 3, 1), Days(2024, 3, 2), -1, -1, QStringLiteral("65280"));
    EXPECT_EQ(m.Items[0].BackgroundId, 101);
    EXPECT_EQ(m.Items[1].BackgroundId, 101);
    EXPECT_EQ(m.Items[2].BackgroundId, 102);
    ASSERT_NE(m.Background(102), nullptr);
    EXPECT_EQ(m.Background(102)->Name, "NewBackground102");
    // Appointment 3 is green, but the fill and border of its background are still pale blue.
    EXPECT_EQ(m.Background(102)->Color1, QColor(239, 246, 255));
    EXPECT_EQ(m.Background(102)->Border, QColor(40, 85, 148, 178));
}

TEST(QlScheduler, AnUnreadableCurrentDateIsLoggedAndChangesNothing)
{
    Model m;
    // Month 13 does not exist, so the eight digits give no date.
    m.End(Days(2024, 3, 1), Days(2024, 3, 31), QString(), QString(), QStringLiteral("20241345"));
    EXPECT_EQ(m.log, QStringList{QStringLiteral("Invalid current datetime: '20241345'!")});
    // The flag has to stay off, otherwise the host's next real selection would be swallowed for a
    // date that was never applied.
    EXPECT_FALSE(m.SkipNextSelect);
    EXPECT_EQ(Text(m.ViewStart()), "01.03.2024 00:00");
}

TEST(QlScheduler, TheFirstSelectAfterACurrentDateIsIgnored)
{
    Model m;
    m.Add(7, Days(2024, 3, 25, 10), Days(2024, 3, 25, 11));
    m.End(Days(2024, 3, 1), Days(2024, 3, 31), QString(), QString(), QStringLiteral("20240305"));
    m.SetControlSize(570, 400); // 11 days
    EXPECT_EQ(Text(m.ViewStart()), "05.03.2024 00:00");
    // The current date has just placed the view, and the host's first selection must not scroll it
    // away. The call returns false and uses up the flag, so the second one works.
    EXPECT_FALSE(m.SelectItem(7));
    EXPECT_EQ(Text(m.ViewStart()), "05.03.2024 00:00");
    EXPECT_TRUE(m.SelectItem(7));
    EXPECT_LE(m.ViewStart(), m.Items[0].Start);
    EXPECT_GE(m.ViewEnd(), m.Items[0].End);
    // The view moves just far enough: with 11 columns, a start on 15.3. makes 25.3. the last day
    // shown.
    EXPECT_EQ(Text(m.ViewStart()), "15.03.2024 00:00") << "it ends the view";

    // A current date outside the range keeps the view but still skips once.
    Model outside;
    outside.End(Days(2024, 3, 1), Days(2024, 3, 31), QString(), QString(), QStringLiteral("20240501"));
    EXPECT_EQ(Text(outside.ViewStart()), "01.03.2024 00:00");
    // Readable is enough to set the flag, even if the date lies outside the range and the view did
    // not move.
    EXPECT_TRUE(outside.SkipNextSelect);
}

TEST(QlScheduler, ContextMenuTextsKeepOnlyValidItems)
{
    const QString s = QString(QChar(0x00A7));
    // Joins the items as number=caption, so one comparison checks count, order and content.
    auto captions = [](const std::vector<TQlMenuItem> &items) {
        QStringList out;
        for (const TQlMenuItem &i : items)
            out << QString::number(i.ActionId) + QLatin1Char('=') + i.Caption;
        return out.join(QLatin1Char(','));
    };
    // x is no number and "2;" has no caption, so both are left out without affecting the item
    // beside them.
    EXPECT_EQ(captions(QlParseContextMenu(QStringLiteral("1;Odpri") + s + QStringLiteral("x;Bad") + s + QStringLiteral("2;"))), "1=Odpri");
    EXPECT_TRUE(QlParseContextMenu(QStringLiteral("x;Bad") + s + QStringLiteral("2;") + s + QStringLiteral("nothing")).empty());
    // The first semicolon separates number and caption; later ones belong to the caption.
    EXPECT_EQ(captions(QlParseContextMenu(QStringLiteral("3;A;B") + s + QStringLiteral("4;C"))), "3=A;B,4=C");
}

TEST(QlScheduler, DayEventsCoverWholeDays)
{
    Model m;
    // The true marks a day event. Its times are widened to midnights: the start goes back to 5.3.
    // 0:00, and the end moves on to 7.3. 0:00, so that all of 6.3. is covered.
    m.AddItem(1, Days(2024, 3, 5, 10), Days(2024, 3, 6, 12), QStringLiteral("S"), QString(), -1, QString(), true, -1,
              QStringLiteral("0"), QString());
    const dvAppointment &a = m.Items[0];
    EXPECT_TRUE(a.AllDay);
    EXPECT_EQ(Text(a.Start), "05.03.2024 00:00");
    EXPECT_EQ(Text(a.End), "07.03.2024 00:00");
    EXPECT_FALSE(a.StartUnfinished) << "the host passes 0 for a closed side";
    EXPECT_TRUE(a.EndUnfinished) << "an empty text marks the side as open";
}

TEST(QlScheduler, StatusesCarryTheirStripeLightenedTwice)
{
    Model m;
    m.Add(1, Days(2024, 3, 5, 10), Days(2024, 3, 5, 12), -1, 3);
    // Status 9 has a stripe of two colours where status 3 has four. Number 11 lies just past the
    // last valid status, 10.
    m.Add(2, Days(2024, 3, 5, 10), Days(2024, 3, 5, 12), -1, 9);
    m.Add(3, Days(2024, 3, 5, 10), Days(2024, 3, 5, 12), -1, 11);
    // Each lightening adds a quarter of the distance to 255 and drops the fraction. For the blue
    // part, 171 + 21 = 192, then 192 + 15 = 207; for green, 219 + 9 = 228, then 228 + 6 = 234.
    // Doing it once with a half would give 213 and 237.
    const dvAppointment &a = m.Items[0];
    EXPECT_EQ(a.StatusTypeId, 3);
    // Offset by 100 from the host's number.
    EXPECT_EQ(a.VendorStatus, 103);
    EXPECT_EQ(a.StatusColorCount, 4);
    EXPECT_FLOAT_EQ(a.StatusOffset2, 0.75f);
    EXPECT_FLOAT_EQ(a.StatusOffset3, 0.80f);
    // (255,219,171) a quarter of the way to white, twice.
    EXPECT_EQ(a.StatusColor1, QColor(255, 234, 207));
    EXPECT_EQ(a.StatusColor3.alpha(), 255);
    EXPECT_EQ(m.Items[1].StatusColorCount, 2);
    // Unused stripe colours are transparent, while those of a four-colour status are opaque.
    EXPECT_EQ(m.Items[1].StatusColor3, QColor(Qt::transparent));
    EXPECT_EQ(m.Items[2].StatusTypeId, -1) << "no status outside 1..10";
    EXPECT_STREQ(QlStatusStyle(10).Name, "Ustavljeno");
}

TEST(QlScheduler, WeeksMoveTheRangeToMondayAndBack)
{
    Model m;
    m.End(Days(2024, 3, 6), Days(2024, 3, 31)); // a Wednesday
    m.SwitchScale(TQlScale::Week);
    // Week columns need a Monday, so the range start moves back two days from Wednesday 6.3., and
    // RememberedDays keeps the 2 for the way back.
    EXPECT_EQ(Text(m.RangeStart), "04.03.2024 00:00");
    EXPECT_EQ(m.RememberedDays, 2);
    EXPECT_EQ(m.ColumnWidth, 150);
    EXPECT_FALSE(m.TodayVisible);
    // Switching to the same scale again must not overwrite the 2 with 0, since 4.3. is already a
    // Monday and the original start would be lost.
    m.SwitchScale(TQlScale::Week);
    EXPECT_EQ(Text(m.RangeStart), "04.03.2024 00:00") << "days already remembered";
    m.SwitchScale(TQlScale::Day);
    // 4.3. plus the two remembered days; the counter then returns to 0, so a later switch cannot
    // add them again.
    EXPECT_EQ(Text(m.RangeStart), "06.03.2024 00:00");
    EXPECT_EQ(m.RememberedDays, 0);
    EXPECT_EQ(m.ColumnWidth, 50);
    EXPECT_TRUE(m.TodayVisible);
    m.SwitchScale(TQlScale::Month);
    EXPECT_EQ(m.ColumnWidth, 150);
    // Above the hour scale appointments of one cell stack, even when their hours do not meet.
    m.Add(1, Days(2024, 3, 11, 8), Days(2024, 3, 11, 9));
    m.Add(2, Days(2024, 3, 13, 8), Days(2024, 3, 13, 9));
    m.Add(3, Days(2024, 3, 18, 8), Days(2024, 3, 18, 9));
    m.SwitchScale(TQlScale::Week);
    // Lanes are computed on request, so they have to be laid out anew after each change of scale
    // before Level is read.
    m.LayoutLanes();
    // 11.3. and 13.3. fall into the same week column and would cover each other, so the second
    // goes to lane 2. 18.3. is the next Monday and starts again at lane 1.
    EXPECT_EQ(m.Items[0].Level, 1);
    EXPECT_EQ(m.Items[1].Level, 2) << "the same week";
    EXPECT_EQ(m.Items[2].Level, 1) << "the next week";
    m.SwitchScale(TQlScale::Hour);
    m.LayoutLanes();
    EXPECT_EQ(m.Items[1].Level, 1) << "by the hour they do not meet";
    // Own drawing only at the hour scale, and only when the host asked for it.
    Model own;
    own.End(Days(2024, 3, 6), Days(2024, 3, 31), QStringLiteral("HOUR"), QString(), QString(), true);
    EXPECT_TRUE(own.OwnDrawing());
    own.SwitchScale(TQlScale::Day, true);
    EXPECT_FALSE(own.OwnDrawing());
}

TEST(QlScheduler, CalendarViewsStayInsideTheRange)
{
    Model m;
    // The view's name is accepted in mixed case here and in capitals elsewhere.
    m.End(Days(2024, 3, 6), Days(2024, 3, 20), QStringLiteral("WeekView"), QString(), QString(), true, 8, 18);
    EXPECT_EQ(m.View, TQlView::Week);
    EXPECT_TRUE(m.OwnDrawing());
    // 6.3. is a Wednesday, so the first full week starts on the 11th.
    EXPECT_EQ(Text(m.ViewStart()), "11.03.2024 00:00") << "the Monday on or after the start";
    EXPECT_EQ(m.PeriodLabel(), QStringLiteral("11. marec 2024 - 17. marec 2024"));
    // The week from 18.3. still contains the range end, 20.3.; one more step would start on 25.3.,
    // beyond it.
    m.NavigateNext();
    EXPECT_EQ(Text(m.ViewStart()), "18.03.2024 00:00");
    m.NavigateNext();
    EXPECT_EQ(Text(m.ViewStart()), "18.03.2024 00:00") << "the next week would end after the range";
    // The first step back gives 11.3.; the second would give 4.3. and is held at 6.3. The limit
    // wins over the Monday rule, so this week view starts on a Wednesday.
    m.NavigatePrevious();
    m.NavigatePrevious();
    EXPECT_EQ(Text(m.ViewStart()), "06.03.2024 00:00") << "not before the range start";

    Model day;
    day.End(Days(2024, 3, 6), Days(2024, 3, 8), QStringLiteral("DAYVIEW"));
    // Three steps over a range of three days: the third is refused, and the range's last day
    // itself can still be shown.
    day.NavigateNext();
    day.NavigateNext();
    day.NavigateNext();
    EXPECT_EQ(Text(day.ViewStart()), "08.03.2024 00:00");

    Model month;
    month.End(Days(2024, 3, 1), Days(2024, 3, 31), QStringLiteral("MONTHVIEW"), QStringLiteral("MONTHVIEW"));
    EXPECT_EQ(month.View, TQlView::Month);
    EXPECT_FALSE(month.OwnDrawing());
    EXPECT_GE(month.ViewEnd(), month.RangeEnd) << "weeks grow until the range end is shown";
    // 1.3.2024 is a Friday and 31.3. a Sunday, so the Monday weeks from 26.2. to 31.3. are five.
    EXPECT_EQ(month.MonthWeeks, 5);
    EXPECT_FALSE(month.ViewButtonVisible(TQlView::Month)) << "one listed view hides the buttons";
}
