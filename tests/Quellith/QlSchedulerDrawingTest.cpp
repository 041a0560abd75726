// The scheduler's own drawing: hour-timeline lanes and widths, day-view rectangles, box outlines, cell
// colours, the status mark on grabbed pixels, titles, texts and tooltips.

#include "Quellith/QlSchedulerWindow.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

// Gives the moment as a day count from 30.12.1899, with the time of day as the fraction. At(6, 10)
// is 45357 whole days plus 600 / 1440, about 45357.4167. At(7, 0) is therefore exactly the
// midnight that ends the 6th.
double At(int d, int hour, int minute = 0) // March 2024
{
    return double(QDate(1899, 12, 30).daysTo(QDate(2024, 3, d))) + (hour * 60 + minute) / 1440.0;
}

// Stands in for the host: open, select and action calls are appended to one list in the order they
// arrive, so a test can compare order and content at once. Focused() records nothing, so focus
// changes while a window is shown do not disturb that list.
struct Events : IQlSchedulerEvents
{
    std::vector<QString> seen;
    // Returned unchanged for whichever id is asked, so a test must set it before it sends the
    // right click.
    QString menu;
    void ItemOpen(int id) override { seen.push_back(QStringLiteral("open %1").arg(id)); }
    void ItemSelected(int id) override { seen.push_back(QStringLiteral("selected %1").arg(id)); }
    void Focused() override {}
    QString ContextMenu(int id) override { return menu; }
    void ExecuteAction(int positionId, int actionId) override
    {
        seen.push_back(QStringLiteral("action %1 %2").arg(positionId).arg(actionId));
    }
};

// Model with a fixed clock and two groups. Ana is group 0 and Bojan group 1, and these are the
// numbers Add takes; -1 puts an appointment in no group.
struct Timeline : TQlSchedulerModel
{
    Timeline()
    {
        // Pinned to 6.3.2024 09:00, so nothing that asks for the current time depends on the day
        // the test runs.
        Now = [] { return QlSecsOf(QDate(2024, 3, 6)) + 9 * 3600; };
        AddGroup(QStringLiteral("Ana"));
        AddGroup(QStringLiteral("Bojan"));
    }
    // Passes "0" for both side texts, which marks start and end as closed, and -1 for no status.
    // The subject is built from the id: 4 becomes S4.
    void Add(int id, double from, double to, int group)
    {
        AddItem(id, from, to, QStringLiteral("S%1").arg(id), QString(), group, QString(), false, -1, QStringLiteral("0"),
                QStringLiteral("0"));
    }
    // Looks up by id, so the expectations do not depend on where the layout leaves an appointment
    // in Items. A missing id throws and fails the test, since there would be nothing to return a
    // reference to.
    const dvAppointment &Item(int id) const
    {
        for (const dvAppointment &a : Items)
            if (a.Id == id)
                return a;
        throw std::runtime_error("no such item");
    }
};

// Delivers the event synchronously, so the canvas has already handled it when the next expectation
// runs. A move carries no button, neither as the cause nor as held down; otherwise it would look
// like a drag.
void Send(QWidget *w, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), type == QEvent::MouseMove ? Qt::NoButton : button,
                  type == QEvent::MouseMove ? Qt::NoButton : button, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace

TEST(QlSchedulerDrawing, HourTimelineLanesAndWidths)
{
    // Every expectation here rests on 50 pixels an hour and a 70-pixel resource header. The view
    // begins at midnight of the 6th, so the hour of day is also the column index for that day.
    Timeline m;
    m.Add(1, At(6, 10), At(6, 12), 0);
    m.Add(2, At(6, 10), At(6, 12), 0);
    m.Add(3, At(6, 10), At(6, 12), 1);
    m.Add(4, At(6, 12), At(6, 13), 0);          // touches 1 and 2
    m.Add(5, At(6, 14, 10), At(6, 14, 40), 0);  // within one hour
    m.Add(6, At(6, 2), At(7, 8), 1);            // 30 hours
    m.Add(7, At(5, 20), At(6, 1, 30), 1);        // starts before the view
    m.EndUpdate(At(6, 0), At(8, 0), QStringLiteral("HOUR"), QString(), QString(), 10, -1, -1, QString(), true, 0, 24);
    ASSERT_TRUE(m.OwnDrawing());
    // The width has to be set before the columns are read: 2070 - 70 leaves 2000 pixels, which is
    // 40 columns of 50.
    m.SetControlSize(70 + 40 * 50, 400); // a 40-hour view beside the resource header
    ASSERT_EQ(m.TimelineColumns(), 40);
    m.LayoutHourTimeline(70 + 40 * 50);
    const int P = m.PixelsPerHour();
    ASSERT_EQ(P, 50);
    EXPECT_EQ(m.Item(1).Level, 1);
    EXPECT_EQ(m.Item(2).Level, 2);
    // Lanes step down by 14 pixels, so the second one starts at 1 + 14 = 15, although each element
    // is 25 high.
    EXPECT_EQ(m.Item(2).LocationOffset.y() - m.Item(1).LocationOffset.y(), 14);
    EXPECT_EQ(m.Item(1).LocationOffset.y(), 1);
    EXPECT_EQ(m.Item(3).Level, 1) << "another group starts again";
    EXPECT_EQ(m.Item(4).Level, 1) << "touching appointments share a lane";
    // Both ends are scaled within the hour and cut to whole pixels before subtracting: 10 minutes
    // is 8.33, so 8, and 40 minutes is 33.33, so 33. That leaves 25 pixels.
    EXPECT_EQ(m.Item(5).ElementSize.width(), 33 - 8) << "e - s within one hour";
    // The x offset counts from the left of the appointment's own hour cell, not from the view
    // start; 14 hours of columns would otherwise add 700.
    EXPECT_EQ(m.Item(5).LocationOffset.x(), 8);
    EXPECT_EQ(m.Item(6).ElementSize.width(), 30 * P) << "hours are counted across days";
    EXPECT_EQ(m.Item(1).ElementSize, QSize(2 * P, 25));
    // Begins at 20:00 the day before, but the part before midnight is cut off. From 0:00 to 1:30
    // is 1.5 hours, so 75 pixels at offset 0.
    EXPECT_EQ(m.Item(7).ElementSize.width(), P + P / 2) << "from the view start";
    EXPECT_EQ(m.Item(7).LocationOffset.x(), 0);

    // A minute-long appointment is still one pixel wide.
    Timeline one;
    // Start and end are passed as the same moment, so the expected single pixel is a minimum width
    // and not a scaled time.
    one.Add(1, At(6, 10, 0), At(6, 10, 0), 0);
    one.EndUpdate(At(6, 0), At(8, 0), QStringLiteral("HOUR"), QString(), QString(), 10, -1, -1, QString(), true, 0, 24);
    // 270 is the 70-pixel header plus four columns of 50.
    one.SetControlSize(270, 300);
    one.LayoutHourTimeline(270);
    EXPECT_EQ(one.Item(1).ElementSize.width(), 1);
}

TEST(QlSchedulerDrawing, DayViewRectanglesOnlyForOneDay)
{
    Timeline m;
    m.Add(1, At(6, 10), At(6, 11), -1);
    m.Add(2, At(6, 23), At(7, 1), -1);
    m.Add(3, At(6, 23), At(7, 0), -1); // ends at midnight: still one day
    m.EndUpdate(At(6, 0), At(20, 0), QStringLiteral("DAYVIEW"), QString(), QString(), 10, -1, -1, QString(), true, 0, 24);
    // One header cell is one day column. The rectangles are inset from it: x is 50 + 3, and the
    // width is 200 - 8 = 192.
    const QList<QRect> cells{QRect(50, 0, 200, 30)};
    m.LayoutDayView(cells, 41, 30, 0);
    // Rows advance by 40 although 41 is passed. With 0 as the first hour, 10:00 lies ten rows
    // below the 30-pixel header, at 30 + 400 = 430.
    EXPECT_EQ(m.Item(1).CalculatedRect, QRect(53, 30 + 10 * 40, 192, 40));
    // Running from 23:00 to 01:00 it touches two days, so it gets no rectangle, whereas number 3
    // stops exactly at midnight and keeps one.
    EXPECT_TRUE(m.Item(2).CalculatedRect.isNull());
    EXPECT_EQ(m.Item(3).CalculatedRect, QRect(53, 30 + 23 * 40, 192, 40));

    Timeline narrow;
    narrow.Add(1, At(6, 8, 10), At(6, 8, 40), -1);
    // Same kind of appointment as before, lying wholly in the visible hour; the difference is the
    // 8 to 9 window, which leaves a single row.
    narrow.EndUpdate(At(6, 0), At(20, 0), QStringLiteral("DAYVIEW"), QString(), QString(), 10, -1, -1, QString(), true, 8, 9);
    narrow.LayoutDayView(cells, 41, 30, 0);
    EXPECT_TRUE(narrow.Item(1).CalculatedRect.isNull()) << "one hour shown: no rectangle";
}

TEST(QlSchedulerDrawing, OpenEdgesAreTeethBetweenRoundedCorners)
{
    // Depths of the points along an edge, between its corners (low..high on the other axis).
    auto depths = [](const QPainterPath &p, bool xAxis, double edge, double low, double high) {
        // A set, because the number of teeth depends on the edge's length while the two depths do
        // not. {3, 6} means both the outer and the inner points of the teeth were found.
        QSet<int> d;
        for (int i = 0; i < p.elementCount(); ++i) {
            const QPainterPath::Element e = p.elementAt(i);
            const double v = xAxis ? e.x : e.y, along = xAxis ? e.y : e.x;
            // Rounded corners are curve elements and drop out here, as do points at or beyond the
            // corner ends. The 0.01 margin keeps a straight edge's own end points from being
            // counted.
            if (!e.isLineTo() || along <= low + 0.01 || along >= high - 0.01)
                continue;
            const double depth = std::abs(v - edge);
            // Other depths are ignored, so points of the opposite edge, 100 pixels away, do not
            // get into the set.
            if (std::abs(depth - 3) < 0.01 || std::abs(depth - 6) < 0.01)
                d << int(std::lround(depth));
        }
        return d;
    };
    // The two flags open the start and the end side; the last one says whether time runs sideways.
    // When true, the teeth sit on the left and right edges, when false on the top and bottom.
    const QPainterPath timeline = QlBoxPath(QRectF(10, 0, 100, 25), 6, true, true, true);
    EXPECT_EQ(depths(timeline, true, 10, 3, 22), (QSet<int>{3, 6})) << "left edge";
    EXPECT_EQ(depths(timeline, true, 110, 3, 22), (QSet<int>{3, 6})) << "right edge";
    EXPECT_TRUE(depths(timeline, false, 0, 13, 107).isEmpty()) << "the top edge stays straight";
    // Same box with both sides closed: the teeth must come from the flags and not from the shape
    // itself.
    const QPainterPath closed = QlBoxPath(QRectF(10, 0, 100, 25), 6, false, false, true);
    EXPECT_TRUE(depths(closed, true, 10, 3, 22).isEmpty());
    const QPainterPath day = QlBoxPath(QRectF(0, 10, 60, 100), 6, true, true, false);
    EXPECT_EQ(depths(day, false, 10, 3, 57), (QSet<int>{3, 6})) << "top edge";
    EXPECT_EQ(depths(day, false, 110, 3, 57), (QSet<int>{3, 6})) << "bottom edge";
    EXPECT_TRUE(depths(day, true, 0, 13, 107).isEmpty()) << "the left edge stays straight";
    // Centred: the row's first and last points lie equally far from the corners' arc ends (x 3 and 57).
    double first = 1e9, last = -1e9;
    for (int i = 0; i < day.elementCount(); ++i) {
        const auto e = day.elementAt(i);
        // The top edge is at y 10, so teeth of depth 3 and 6 have their points at y 13 and 16. The
        // window from 12 to 17 takes both rows and leaves out the edge itself and the bottom teeth
        // near 110.
        if (e.isLineTo() && e.y > 12 && e.y < 17 && e.x > 3.01 && e.x < 56.99) {
            first = std::min(first, e.x);
            last = std::max(last, e.x);
        }
    }
    // Equal gaps on both sides prove the centring: whatever the teeth do not fill of the 54 pixels
    // between 3 and 57 must be split evenly.
    EXPECT_NEAR(first - 3, 57 - last, 0.01);
}

TEST(QlSchedulerDrawing, SpecialDaysAreTintedWhenSelectedAndRestored)
{
    Timeline m;
    m.ClearItems();
    // The colour text is a Windows colour number whose lowest byte is red, so 255 gives pure red.
    m.AddSpecialDay(At(6, 0), QStringLiteral("Praznik"), QStringLiteral("255"));
    m.EndUpdate(At(6, 0), At(20, 0), QStringLiteral("WEEKVIEW"), QString(), QString(), 10, -1, -1, QStringLiteral("20240306"),
                true, 8, 18);
    Events events;
    TQlSchedulerWindow window(nullptr, m, events);
    window.resize(900, 600);
    window.show();
    // Layout and painting follow from queued events; header cells and rectangles are read after
    // these have run.
    QApplication::processEvents();
    TQlSchedulerCanvas *canvas = window.Canvas();
    ASSERT_EQ(canvas->HeaderCells().size(), 7);
    // The week starts on Monday 11.3; its Wednesday 13.3 is no special day, so look at 6.3 via the day view.
    m.ChangeView(TQlView::Day);
    m.SetViewStart(QlSecsOf(QDate(2024, 3, 6)));
    // The model was changed directly, behind the window's back, so the window is rebuilt before
    // its header cells and heights are read.
    window.Rebuild();
    const TQlSecs cell = QlSecsOf(QDate(2024, 3, 6)) + 10 * 3600;
    QColor c = canvas->CellColor(cell, false);
    EXPECT_EQ(c.rgb(), QColor(255, 0, 0).rgb());
    // The special day's colour is laid on partly transparent, with alpha 100 of 255, where the
    // selected and out-of-range colours replace it.
    EXPECT_EQ(c.alpha(), 100);
    // The first row is 8:00, so two rows down is 10:00, the same moment as cell. The extra 5
    // pixels keep the point off the row's border.
    const QPoint inCell(canvas->HeaderCells()[0].center().x(), canvas->HeaderHeight() + 2 * canvas->HourRowHeight() + 5);
    Send(canvas, QEvent::MouseButtonPress, inCell);
    EXPECT_EQ(canvas->SelectedCell, cell);
    EXPECT_EQ(canvas->CellColor(cell, false).rgb(), QColor(194, 86, 110).rgb());
    // One row lower is 11:00. Selecting it deselects 10:00, which must get its tint back.
    Send(canvas, QEvent::MouseButtonPress, inCell + QPoint(0, canvas->HourRowHeight()));
    EXPECT_EQ(canvas->CellColor(cell, false).rgb(), QColor(255, 0, 0).rgb()) << "back when deselected";
    // Out of the range: the view's colour.
    EXPECT_EQ(canvas->CellColor(QlSecsOf(QDate(2024, 3, 5)) + 10 * 3600, false), QColor(235, 241, 246));
}

TEST(QlSchedulerDrawing, StatusNineShowsAWhiteCrossInTheStripe)
{
    // Status 2 is the counter-check: without it, any white in the stripe, such as a background
    // showing through, would pass as the cross.
    for (int status : {9, 2}) {
        Timeline m;
        m.AddItem(1, At(6, 10), At(6, 14), QStringLiteral("Sestanek"), QString(), -1, QStringLiteral("Blue"), false, status,
                  QStringLiteral("0"), QStringLiteral("0"));
        m.EndUpdate(At(6, 0), At(20, 0), QStringLiteral("DAYVIEW"), QString(), QString(), 10, -1, -1, QString(), true, 8, 18);
        Events events;
        TQlSchedulerWindow window(nullptr, m, events);
        window.resize(600, 600);
        window.show();
        QApplication::processEvents();
        const QImage image = window.Canvas()->grab().toImage();
        const QRect r = window.Canvas()->DrawnRect(1);
        ASSERT_FALSE(r.isEmpty());
        // What the canvas reports as drawn must agree with the model's rectangle, because other
        // tests aim their clicks at CalculatedRect.
        EXPECT_EQ(r, m.Items[0].CalculatedRect);
        int white = 0;
        // Scans ten columns at the left of the box, 5 pixels in from the edges so that border and
        // rounded corners are not counted. The threshold of 245 out of 255 accepts slightly
        // blended whites.
        for (int x = r.x() + 5; x < r.x() + 15; ++x)
            for (int y = r.y() + 5; y < r.bottom() - 5; ++y)
                if (image.pixelColor(x, y).lightness() > 245)
                    ++white;
        if (status == 9)
            EXPECT_GT(white, 5);
        else
            EXPECT_EQ(white, 0) << "no mark for status 2";
    }
}

TEST(QlSchedulerDrawing, TitlesPerViewAndScale)
{
    Timeline m;
    m.Add(1, At(6, 10), At(6, 12, 30), -1);
    m.EndUpdate(At(6, 0), At(20, 0), QStringLiteral("DAY"), QString(), QString(), 10, -1, -1, QString(), false, 0, 24);
    // At the day scale a column does not show the hours, so the title carries them itself. {2}
    // stays in the text as a placeholder to be filled later.
    EXPECT_EQ(m.Title(m.Items[0]), QStringLiteral("<size=-1><color=#707E8D>10:00 - 12:30<size=+1><color=black> <b>{2}</b>"));
    // Switching scale changes what Title returns for the same appointment; nothing is cached from
    // the day scale.
    m.SwitchScale(TQlScale::Hour);
    EXPECT_EQ(m.Title(m.Items[0]), QStringLiteral("<b>{2}</b>"));
    m.ChangeView(TQlView::Day);
    EXPECT_EQ(m.Title(m.Items[0]), QStringLiteral("<color=black><b>{2}</b>"));
    // Tags vanish but the blank between them stays, which keeps the time and the subject apart.
    EXPECT_EQ(QlMarkupPlainText(QStringLiteral("<size=-1><color=#707E8D>10:00 - 12:30<size=+1><color=black> <b>S</b>")),
              QStringLiteral("10:00 - 12:30 S"));
    EXPECT_EQ(QlSchedulerLocalizedCount(), 117);
    // QString compares null and empty as equal, so this entry and the unknown id below give the
    // same answer to a caller.
    EXPECT_EQ(QlSchedulerLocalizedText(QStringLiteral("Next Appointment")), QString());
    EXPECT_EQ(QlSchedulerLocalizedText(QStringLiteral("AppointmentDialogStatus")), QStringLiteral("Show time as:"));
    EXPECT_EQ(QlSchedulerLocalizedText(QStringLiteral("15minutes")), QStringLiteral("15 minutes"));
    EXPECT_EQ(QlSchedulerLocalizedText(QStringLiteral("NoSuchId")), QString());
}

TEST(QlSchedulerDrawing, MouseSelectsOpensAndRunsTheMenu)
{
    Timeline m;
    m.Add(1, At(6, 10), At(6, 12), -1);
    m.EndUpdate(At(6, 0), At(20, 0), QStringLiteral("DAYVIEW"), QString(), QString(), 10, -1, -1, QString(), true, 8, 18);
    // Model and events are declared before the window and so are destroyed after it; keep that
    // order.
    Events events;
    // Two entries joined by the section sign. The second has no number before its semicolon and
    // must not reach the menu.
    events.menu = QStringLiteral("5;Odpri") + QChar(0x00A7) + QStringLiteral("x;Bad");
    TQlSchedulerWindow window(nullptr, m, events);
    std::vector<TQlMenuItem> offered;
    // Replaces the popup, which would wait for a user. It has to be set before the right click,
    // because Send runs the whole menu handling before it returns.
    window.RunMenu = [&](const std::vector<TQlMenuItem> &items, const QPoint &) {
        offered = items;
        return items.front().ActionId;
    };
    window.resize(600, 600);
    window.show();
    QApplication::processEvents();
    TQlSchedulerCanvas *canvas = window.Canvas();
    const QPoint inside = m.Items[0].CalculatedRect.center();
    EXPECT_EQ(canvas->HitTest(inside), 1);
    Send(canvas, QEvent::MouseButtonPress, inside, Qt::RightButton);
    ASSERT_EQ(offered.size(), 1u);
    Send(canvas, QEvent::MouseButtonDblClick, inside);
    // The right click selects first and then runs action 5 on the appointment; the double click
    // adds an open but no second selection.
    EXPECT_EQ(events.seen, (std::vector<QString>{QStringLiteral("selected 1"), QStringLiteral("action 1 5"), QStringLiteral("open 1")}));
}

TEST(QlSchedulerDrawing, ASpecialDayTooltipStaysOverTheSameDay)
{
    Timeline m;
    m.ClearItems();
    m.AddSpecialDay(At(13, 0), QStringLiteral("Praznik"), QStringLiteral("Yellow"));
    m.EndUpdate(At(6, 0), At(20, 0), QStringLiteral("WEEKVIEW"), QString(), QString(), 10, -1, -1, QString(), true, 8, 18);
    Events events;
    TQlSchedulerWindow window(nullptr, m, events);
    window.resize(900, 600);
    window.show();
    QApplication::processEvents();
    TQlSchedulerCanvas *canvas = window.Canvas();
    ASSERT_EQ(canvas->HeaderCells().size(), 7);
    // The week shown starts on Monday 11.3, so header cell 2 is Wednesday 13.3, the special day,
    // and cell 3 is the ordinary Thursday.
    const int wednesday = canvas->HeaderCells()[2].center().x(), thursday = canvas->HeaderCells()[3].center().x();
    const int row = canvas->HeaderHeight() + canvas->HourRowHeight() / 2;
    Send(canvas, QEvent::MouseMove, QPoint(wednesday, row));
    // Ticks are called by hand, so the test needs neither a running timer nor any waiting.
    for (int i = 0; i < 20; ++i)
        canvas->TooltipTick();
    ASSERT_TRUE(canvas->Tooltip && canvas->Tooltip->isVisible());
    EXPECT_EQ(canvas->Tooltip->text(), QStringLiteral("Praznik"));
    // The tag tells what the tooltip belongs to. A special day uses its negated day of month, so
    // 13.3 gives -13 and cannot be mistaken for an appointment with a positive id.
    EXPECT_EQ(canvas->TooltipTag, -13);
    Send(canvas, QEvent::MouseMove, QPoint(wednesday, row + 3 * canvas->HourRowHeight()));
    EXPECT_TRUE(canvas->Tooltip->isVisible()) << "another cell of the same day";
    // Hiding happens on the move itself, without another tick.
    Send(canvas, QEvent::MouseMove, QPoint(thursday, row));
    EXPECT_FALSE(canvas->Tooltip->isVisible());
}

TEST(QlSchedulerDrawing, AnAppointmentTooltipShowsItsDescriptionAfterTheCountdown)
{
    Timeline m;
    m.AddItem(9, At(6, 10), At(6, 12), QStringLiteral("Kolegij"), QStringLiteral("Sejna soba"), -1, QString(), false, -1,
              QStringLiteral("0"), QStringLiteral("0"));
    m.EndUpdate(At(6, 0), At(20, 0), QStringLiteral("DAYVIEW"), QString(), QString(), 10, -1, -1, QString(), true, 8, 18);
    Events events;
    TQlSchedulerWindow window(nullptr, m, events);
    window.resize(600, 600);
    window.show();
    QApplication::processEvents();
    TQlSchedulerCanvas *canvas = window.Canvas();
    const QPoint over = m.Items[0].CalculatedRect.center();
    Send(canvas, QEvent::MouseMove, over);
    // Nineteen ticks come one short of the limit; the tooltip object does not even exist yet, so
    // the pointer itself is tested.
    for (int i = 0; i < 19; ++i)
        canvas->TooltipTick();
    EXPECT_FALSE(canvas->Tooltip) << "not before 20 ticks";
    canvas->TooltipTick();
    ASSERT_TRUE(canvas->Tooltip && canvas->Tooltip->isVisible());
    // The description is shown, not the subject Kolegij.
    EXPECT_EQ(canvas->Tooltip->text(), QStringLiteral("Sejna soba"));
    EXPECT_EQ(canvas->TooltipTag, 9);
    // The appointment is two hours tall, so 5 pixels below its centre is still inside it.
    Send(canvas, QEvent::MouseMove, over + QPoint(0, 5));
    EXPECT_TRUE(canvas->Tooltip->isVisible()) << "still over the same appointment";
    Send(canvas, QEvent::MouseButtonDblClick, over);
    EXPECT_FALSE(canvas->Tooltip->isVisible()) << "opening hides it first";
}

TEST(QlSchedulerDrawing, ArrowKeysStayInsideTheRange)
{
    Timeline m;
    m.ClearItems();
    m.EndUpdate(At(6, 0), At(8, 0), QStringLiteral("WEEKVIEW"), QString(), QString(), 10, -1, -1, QString(), false, 8, 18);
    Events events;
    TQlSchedulerWindow window(nullptr, m, events);
    window.resize(900, 600);
    window.show();
    QApplication::processEvents();
    TQlSchedulerCanvas *canvas = window.Canvas();
    const TQlSecs first = QlSecsOf(QDate(2024, 3, 6)), last = QlSecsOf(QDate(2024, 3, 8));
    // The usual rule, the first Monday on or after the start, would give 11.3, which lies past the
    // range end of 8.3. So the view begins on the 4th, and two days before the range are visible.
    EXPECT_EQ(m.ViewStart(), QlSecsOf(QDate(2024, 3, 4))) << "a range inside one week shows that week";
    const struct
    {
        TQlSecs from;
        Qt::Key key;
        TQlSecs to;
    } cases[] = {
            {last + 10 * 3600, Qt::Key_Right, last + 10 * 3600},  // the range's last day
            {last + 17 * 3600, Qt::Key_Down, last + 17 * 3600},   // its last hour shown
            {first + 10 * 3600, Qt::Key_Left, first + 10 * 3600}, // the range's first day
            {first + 8 * 3600, Qt::Key_Up, first + 8 * 3600},     // the minimum hour
            {first + 10 * 3600, Qt::Key_Right, first + kQlDay + 10 * 3600},
            {first + 10 * 3600, Qt::Key_Down, first + 11 * 3600},
    };
    for (const auto &c : cases) {
        // Set directly, so each case starts from its own cell whatever the previous key did.
        canvas->SelectedCell = c.from;
        QKeyEvent key(QEvent::KeyPress, c.key, Qt::NoModifier);
        QApplication::sendEvent(canvas, &key);
        EXPECT_EQ(canvas->SelectedCell, c.to) << c.key << " from " << QlDateTimeOf(c.from).toString().toStdString();
    }
}
