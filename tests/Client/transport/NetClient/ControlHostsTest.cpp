// The chart and scheduler hosts: the control made from its registered class, its interface fetched once,
// its events by dispatch id, and the library's own controls in a window of the program.

#include "Client/session/kNetClientFiles.h"
#include "Client/transport/TChart.h"
#include "Client/transport/TScheduler.h"
#include "Client/transport/kOleClasses.h"
#include "NetClientSupport.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

namespace {

// A scheduler control of the program's own that counts how often its control interface is asked for,
// records the entries called and raises events when the test says so.
class TFakeScheduler final : public AxScheduler, public IQlEventSource
{
public:
    // The result is nulled first, so a refused interface leaves no stray pointer. The casts
    // matter: the object has two interface bases at different addresses, and the caller must get
    // the one it asked for. Unknown and dispatch are both answered through AxScheduler, which
    // keeps the object's identity the same for each request.
    QlStatus QueryInterface(const QlGuid &iid, void **object) noexcept override
    {
        *object = nullptr;
        // Counts requests for the control interface alone; asking for the unknown, dispatch or
        // event source interface leaves the number as it is.
        if (QlSameGuid(iid, IID_AxScheduler))
            ++schedulerQueries;
        if (QlSameGuid(iid, IID_IQlUnknown) || QlSameGuid(iid, IID_IQlDispatch) || QlSameGuid(iid, IID_AxScheduler))
            *object = static_cast<AxScheduler *>(this);
        else if (QlSameGuid(iid, IID_IQlEventSource))
            *object = static_cast<IQlEventSource *>(this);
        else
            return QL_E_NOINTERFACE;
        // The reference handed to the caller, who gives it back with Release.
        AddRef();
        return QL_S_OK;
    }
    uint32_t AddRef() noexcept override { return ++refs; }
    uint32_t Release() noexcept override
    {
        // The new count is kept in a local because refs is gone once the object has deleted
        // itself.
        const uint32_t left = --refs;
        if (!left)
            delete this;
        return left;
    }
    QlStatus GetTypeInfoCount(uint32_t *c) noexcept override
    {
        *c = 0;
        return QL_S_OK;
    }
    QlStatus GetTypeInfo(uint32_t, void **) noexcept override { return QL_E_NOTIMPL; }
    // No name resolves and Invoke knows no member, so a host that called the control by name would
    // fail; calls have to go through the interface's own entries.
    QlStatus GetIDsOfNames(QlText, int32_t *) noexcept override { return QL_DISP_E_UNKNOWNNAME; }
    QlStatus Invoke(int32_t, uint16_t, const QlArg *, int32_t, IQlValueSink *, IQlValueSink *) noexcept override
    {
        return QL_DISP_E_MEMBERNOTFOUND;
    }
    QlStatus get_Visible(int16_t *) noexcept override { return QL_E_NOTIMPL; }
    QlStatus put_Visible(int16_t) noexcept override { return QL_E_NOTIMPL; }
    QlStatus get_Enabled(int16_t *) noexcept override { return QL_E_NOTIMPL; }
    QlStatus put_Enabled(int16_t) noexcept override { return QL_E_NOTIMPL; }
    QlStatus get_ForeColor(int32_t *) noexcept override { return QL_E_NOTIMPL; }
    QlStatus put_ForeColor(int32_t) noexcept override { return QL_E_NOTIMPL; }
    QlStatus get_FloatProperty(float *) noexcept override { return QL_E_NOTIMPL; }
    QlStatus put_FloatProperty(float) noexcept override { return QL_E_NOTIMPL; }
    QlStatus Refresh() noexcept override { return Log("Refresh"); }
    QlStatus SelectItem(int32_t id) noexcept override { return Log(QStringLiteral("SelectItem %1").arg(id)); }
    QlStatus ClearItems() noexcept override { return Log("ClearItems"); }
    // Writes the arguments into one line that a test can compare, for example "AddItem 7
    // 45000.5-45001 Visit g41 255 -1 s3 1". The unnamed text parameters are not recorded, so a
    // wrong value there goes unnoticed.
    QlStatus AddItem(int32_t id, double from, double to, QlText summary, QlText, int32_t group, QlText color,
                     int16_t allDay, int32_t status, QlText, QlText endUnfinshed) noexcept override
    {
        return Log(QStringLiteral("AddItem %1 %2-%3 %4 g%5 %6 %7 s%8 %9")
                           .arg(id)
                           .arg(from)
                           .arg(to)
                           .arg(QlTextOf(summary))
                           .arg(group)
                           .arg(QlTextOf(color))
                           .arg(allDay)
                           .arg(status)
                           .arg(QlTextOf(endUnfinshed)));
    }
    // A fixed, unlikely number, so a test can tell that the host returns the control's answer and
    // not a count of its own.
    QlStatus AddGroup(QlText name, int32_t *number) noexcept override
    {
        *number = 41;
        return Log(QStringLiteral("AddGroup ") + QlTextOf(name));
    }
    QlStatus BeginUpdate() noexcept override { return Log("BeginUpdate"); }
    QlStatus EndUpdate(double, double, QlText view, QlText, QlText, int32_t, int32_t, int32_t, QlText, int16_t custom,
                       int32_t minHour, int32_t maxHour) noexcept override
    {
        return Log(QStringLiteral("EndUpdate %1 %2 %3-%4").arg(QlTextOf(view)).arg(custom).arg(minHour).arg(maxHour));
    }
    // Fails on purpose and records nothing; it serves the check that a failure status turns into
    // an exception.
    QlStatus ClearSpecialDays() noexcept override { return QL_E_FAIL; }
    QlStatus AddSpecialDay(double, QlText, QlText) noexcept override { return Log("AddSpecialDay"); }
    QlStatus DisposeComponent() noexcept override { return Log("DisposeComponent"); }
    // Accepts the scheduler's event interface and refuses others. The sink is kept with a
    // reference of its own until Unadvise; the cookie is a constant because Unadvise does not look
    // at it.
    QlStatus Advise(const QlGuid &iid, IQlDispatch *s, uint32_t *cookie) noexcept override
    {
        if (!QlSameGuid(iid, IID_AxSchedulerEvents))
            return QL_CONNECT_E_NOCONNECTION;
        s->AddRef();
        sink = s;
        *cookie = 1;
        return QL_S_OK;
    }
    QlStatus Unadvise(uint32_t) noexcept override
    {
        // The check makes a call without a connected sink harmless, and clearing the pointer
        // afterwards prevents a second release.
        if (sink)
            sink->Release();
        sink = nullptr;
        return QL_S_OK;
    }

    // Raises an event; by-reference arguments come back in args.
    QlStatus Raise(int32_t dispId, std::vector<Variant> &args, const std::vector<bool> &byRef)
    {
        TQlValueStore store;
        std::vector<QlArg> q(args.size());
        // Sized in full before the loop, so the addresses stored in ByRef stay valid during the
        // call.
        std::vector<TQlVariantSink> outs(args.size());
        for (size_t i = 0; i < args.size(); ++i) {
            q[i].Value = QlValueOf(args[i], store);
            // byRef may be shorter than args; positions beyond its end count as by value, so {}
            // means no outputs.
            if (i < byRef.size() && byRef[i])
                q[i].ByRef = &outs[i];
        }
        const QlStatus s = sink->Invoke(dispId, QL_DISPATCH_METHOD, q.data(), int32_t(q.size()), nullptr, nullptr);
        for (size_t i = 0; i < args.size(); ++i)
            if (q[i].ByRef)
                args[i] = outs[i].value;
        return s;
    }

    int schedulerQueries = 0;
    QStringList entries;
    // Null until a host connects; from Advise to Unadvise it holds one reference.
    IQlDispatch *sink = nullptr;

private:
    // Returns success so that an entry can record itself and answer in one statement.
    QlStatus Log(const QString &entry)
    {
        entries << entry;
        return QL_S_OK;
    }
    // Starts at one for whoever created the object. ServeFake hands that reference to keep.
    std::atomic<uint32_t> refs{1};
};

class ControlHosts : public TempEnvTest
{
protected:
    // Runs before the members are destroyed, so the class registration, whose function holds a
    // bare pointer to the fake, is gone before keep releases it. frame is declared after keep and
    // is therefore destroyed before it.
    ~ControlHosts() override
    {
        if (cookie)
            RevokeClassObject(cookie);
    }
    // Serves the scheduler class from a fake the test keeps.
    TFakeScheduler *ServeFake()
    {
        // The fake starts with one reference, which keep releases at the end, and every control
        // made from the class takes another through QueryInterface. The test can therefore still
        // read the fake after the host has let go. All hosts made from this registration share the
        // same object.
        auto *fake = new TFakeScheduler;
        cookie = RegisterClassObject(CLSID_Scheduler, [fake](const QlGuid &iid, void **object) {
            return fake->QueryInterface(iid, object);
        });
        keep.reset(fake, [](TFakeScheduler *f) { f->Release(); });
        return fake;
    }
    // Zero means that no class was registered, and the destructor then has nothing to revoke.
    int cookie = 0;
    std::shared_ptr<TFakeScheduler> keep;
    QWidget frame;
};

} // namespace

TEST_F(ControlHosts, TheControlInterfaceIsFetchedOnceAndItsEntriesCalledInOrder)
{
    // Must come before the host is built, because the host's constructor already creates the
    // control.
    TFakeScheduler *fake = ServeFake();
    TScheduler scheduler(&frame);
    // Building the host creates the control without asking for its scheduler interface; that waits
    // for the first call.
    EXPECT_EQ(fake->schedulerQueries, 0);
    scheduler.BeginUpdate();
    scheduler.ClearItems();
    EXPECT_EQ(scheduler.AddGroup(QStringLiteral("Team")), 41);
    // The values are chosen to be told apart in the log: half a day in 45000.5, the group number
    // 41 just returned, and true, which arrives at the control as -1, the OLE form of true.
    scheduler.AddItem(7, 45000.5, 45001, QStringLiteral("Visit"), QStringLiteral("d"), 41, QStringLiteral("255"), true, 3,
                      QString(), QStringLiteral("1"));
    scheduler.EndUpdate(45000, 45030, QStringLiteral("Week"), QStringLiteral("Day,Week"), QStringLiteral("T"), 100, 50, 20,
                        QString(), true, 7, 18);
    scheduler.SelectItem(7);
    // Six calls went through the host, yet the interface was requested once, so the host keeps the
    // pointer.
    EXPECT_EQ(fake->schedulerQueries, 1);
    EXPECT_EQ(fake->entries.join(QLatin1Char('|')),
              QStringLiteral("BeginUpdate|ClearItems|AddGroup Team|AddItem 7 45000.5-45001 Visit g41 255 -1 s3 1|"
                             "EndUpdate Week -1 7-18|SelectItem 7"));
    // A failure status becomes the OLE exception of the caller.
    EXPECT_THROW(scheduler.ClearSpecialDays(), EOleException);
}

TEST_F(ControlHosts, EventsReachTheirHandlersAndUnassignedOnesAreIgnored)
{
    TFakeScheduler *fake = ServeFake();
    TScheduler scheduler(&frame);
    // The host connects its event sink while it is being built; Raise would otherwise call through
    // a null pointer.
    ASSERT_NE(fake->sink, nullptr);
    std::vector<Variant> one{5};
    EXPECT_EQ(fake->Raise(AxSchedulerEventsDisp::ItemOpen, one, {}), QL_S_OK); // no handler yet
    QStringList seen;
    // Assigned after the connection was made and still found, because the handler is looked up
    // when the event arrives.
    scheduler.OnItemOpen = [&](QObject *sender, int id) {
        EXPECT_EQ(sender, &scheduler);
        seen << QStringLiteral("open %1").arg(id);
    };
    scheduler.OnItemSelected = [&](QObject *, int id) { seen << QStringLiteral("selected %1").arg(id); };
    scheduler.OnControlFocused = [&](QObject *) { seen << QStringLiteral("focused"); };
    scheduler.OnContextMenu = [&](QObject *, int id, QString &values) {
        seen << QStringLiteral("menu %1").arg(id);
        values = QStringLiteral("1=Odpri;2=Natisni");
    };
    scheduler.OnExecuteAction = [&](QObject *, int position, int action) {
        seen << QStringLiteral("action %1 %2").arg(position).arg(action);
    };
    fake->Raise(AxSchedulerEventsDisp::ItemOpen, one, {});
    fake->Raise(AxSchedulerEventsDisp::ItemSelected, one, {});
    std::vector<Variant> none;
    fake->Raise(AxSchedulerEventsDisp::ControlFocused, none, {});
    // The second element is the place for the answer: it goes in empty, the flag marks it as by
    // reference, and the text set by the handler comes back in it.
    std::vector<Variant> menu{5, QString()};
    fake->Raise(AxSchedulerEventsDisp::ContextMenu, menu, {false, true});
    std::vector<Variant> action{5, 2};
    fake->Raise(AxSchedulerEventsDisp::ExecuteAction, action, {});
    std::vector<Variant> other{1};
    // An id that matches no event must not reach any handler; the comparison of seen below would
    // show an extra entry.
    fake->Raise(99, other, {});
    EXPECT_EQ(seen.join(QLatin1Char('|')), QStringLiteral("open 5|selected 5|focused|menu 5|action 5 2"));
    EXPECT_EQ(menu[1].ToString(), QStringLiteral("1=Odpri;2=Natisni")); // back to the control
}

TEST_F(ControlHosts, TheLibrarysControlsThroughTheirRegisteredClasses)
{
    // Has to stand before the registrations below. It shows that a missing class already fails in
    // the constructor, with a system error.
    EXPECT_THROW(TChart chart(&frame), EOleSysError); // not registered yet
    const QString library = QuellithDir() + QStringLiteral("/libQuellith.so");
    RegisterInprocServer(CLSID_Scheduler, QString::fromLatin1(kSchedulerProgId), library);
    RegisterInprocServer(CLSID_Chart, QString::fromLatin1(kChartProgId), library);
    frame.show();
    {
        TScheduler scheduler(&frame);
        ASSERT_NE(scheduler.ControlWindow(), nullptr);
        EXPECT_EQ(scheduler.ControlWindow()->parentWidget(), &scheduler);
        scheduler.show();
        scheduler.resize(300, 200);
        // The control's window takes the host's new size at once, without the event loop having to
        // run.
        EXPECT_EQ(scheduler.ControlWindow()->size(), QSize(300, 200));
        // The colour is an OLE colour with red in the lowest byte, so 0x0000FF must come out as
        // QColor(255, 0, 0) and not as blue.
        scheduler.SetForeColor(0x0000FF);
        EXPECT_EQ(scheduler.ForeColor(), 0x0000FF);
        EXPECT_EQ(scheduler.ControlWindow()->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        scheduler.SetEnabled(false);
        EXPECT_FALSE(scheduler.Enabled());
        EXPECT_FALSE(scheduler.ControlWindow()->isEnabled());
        scheduler.SetFloatProperty(1.5f);
        // 1.5 has an exact binary form, so it can be compared without a tolerance.
        EXPECT_EQ(scheduler.FloatProperty(), 1.5f);
        scheduler.Refresh();
        // The library's control keeps what it is given; a group gets the next number.
        scheduler.BeginUpdate();
        scheduler.AddItem(1, 0, 0, QString(), QString(), 0, QString(), false, 0, QString(), QString());
        // The library numbers groups from zero, in contrast to the fixed 41 of the fake.
        EXPECT_EQ(scheduler.AddGroup(QStringLiteral("A")), 0);
        EXPECT_EQ(scheduler.AddGroup(QStringLiteral("B")), 1);
        // Disposal drops the control's window while the host itself lives on, so ControlWindow
        // must then give null and not a dangling pointer.
        scheduler.DisposeComponent();
        EXPECT_EQ(scheduler.ControlWindow(), nullptr);
    }
    {
        TChart chart(&frame);
        ASSERT_NE(chart.ControlWindow(), nullptr);
        // -2 is a value the chart does not send here: 0 and up are rows and -1 means that nothing
        // is selected, so any event at all would change it.
        int selected = -2;
        chart.OnRowSelected = [&](QObject *, int index) { selected = index; };
        chart.BeginUpdate();
        // The text breaks off inside a tag. The failure has to reach the caller as an exception,
        // and the chart must still accept Refresh and disposal afterwards.
        EXPECT_THROW(chart.SetData(QStringLiteral("<Root><Row")), EOleException) << "a broken document";
        chart.Refresh();
        chart.DisposeComponent();
        EXPECT_EQ(selected, -2);
    }
}

namespace {

// sendEvent delivers at once, so the handlers the event sets off have run when this returns. The
// position is given in the widget's own coordinates; the global one is worked out from it.
void SendMouse(QWidget *w, QEvent::Type type, QPoint at, Qt::MouseButton button)
{
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, button, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Turns a date into an OLE day number, counted from 30 December 1899. For 6 March 2024 this gives
// 45357.
double DaysOf(const QDate &d) { return double(QDate(1899, 12, 30).daysTo(d)); }

} // namespace

// The built library's scheduler and chart answer mouse work in their windows with the host's events.
TEST_F(ControlHosts, TheLibrarysControlsRaiseTheirEventsInTheHost)
{
    const QString library = QuellithDir() + QStringLiteral("/libQuellith.so");
    RegisterInprocServer(CLSID_Scheduler, QString::fromLatin1(kSchedulerProgId), library);
    RegisterInprocServer(CLSID_Chart, QString::fromLatin1(kChartProgId), library);
    frame.resize(820, 520);
    frame.show();
    QStringList seen;
    {
        TScheduler scheduler(&frame);
        scheduler.resize(800, 400);
        scheduler.show();
        scheduler.OnItemOpen = [&](QObject *, int id) { seen << QStringLiteral("open %1").arg(id); };
        scheduler.OnItemSelected = [&](QObject *, int id) { seen << QStringLiteral("selected %1").arg(id); };
        scheduler.OnContextMenu = [&](QObject *, int id, QString &values) {
            seen << QStringLiteral("menu %1").arg(id);
            // Two entries parted by U+00A7, each an action number and a caption parted by ";". The
            // first carries number 7, which has to come back in OnExecuteAction; the second has
            // "x" where the number belongs.
            values = QStringLiteral("7;Odpri") + QChar(0x00A7) + QStringLiteral("x;Bad");
        };
        scheduler.OnExecuteAction = [&](QObject *, int position, int action) {
            seen << QStringLiteral("action %1 %2").arg(position).arg(action);
        };
        const double day = DaysOf(QDate(2024, 3, 6));
        scheduler.BeginUpdate();
        scheduler.ClearItems();
        scheduler.AddItem(42, day, day + 1, QStringLiteral("Sestanek"), QString(), -1, QStringLiteral("255"), false, 3,
                          QStringLiteral("0"), QStringLiteral("0"));
        scheduler.ClearSpecialDays();
        scheduler.EndUpdate(day, day + 1, QStringLiteral("DAY"), QStringLiteral("DAY"), QString(), 10, -1, -1, QString(),
                            false, 0, 24);
        // Lets pending layout and paint events run, so that the item has its place before the
        // mouse is used.
        QApplication::processEvents();
        // The mouse work goes to a child of the control's window, found by its object name.
        auto *canvas = scheduler.ControlWindow()->findChild<QWidget *>(QStringLiteral("SchedulerCanvas"));
        ASSERT_NE(canvas, nullptr);
        // One day of a 16-day view: the first 50 pixels of the row below the header.
        const QPoint on(20, 40);
        // 800 pixels for 16 days make 50 per day, so x = 20 falls within the item's day. The press
        // selects the item and the double click opens it.
        SendMouse(canvas, QEvent::MouseButtonPress, on, Qt::LeftButton);
        SendMouse(canvas, QEvent::MouseButtonDblClick, on, Qt::LeftButton);
        // The menu is answered with the keyboard once it is up.
        QTimer answer;
        answer.setInterval(20);
        // The right press below does not return while the menu is open, so the answer has to come
        // from a timer. Until a popup exists a tick does nothing; then Down moves to the first
        // entry, Return picks it, and the timer stops.
        QObject::connect(&answer, &QTimer::timeout, [&answer] {
            if (QWidget *popup = QApplication::activePopupWidget()) {
                QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
                QApplication::sendEvent(popup, &down);
                QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QApplication::sendEvent(popup, &enter);
                answer.stop();
            }
        });
        // Must be running before the right press, or nothing would close the menu and the test
        // would hang.
        answer.start();
        SendMouse(canvas, QEvent::MouseButtonPress, on, Qt::RightButton);
        // The right press selects the item again before it asks for the menu. The chosen action
        // then carries the item's id, 42, and the number from the menu text, 7.
        EXPECT_EQ(seen, (QStringList{QStringLiteral("selected 42"), QStringLiteral("open 42"), QStringLiteral("selected 42"),
                                     QStringLiteral("menu 42"), QStringLiteral("action 42 7")}));
        scheduler.DisposeComponent();
    }
    {
        TChart chart(&frame);
        chart.resize(600, 400);
        chart.show();
        std::vector<int> rows;
        chart.OnRowSelected = [&](QObject *, int index) { rows.push_back(index); };
        chart.BeginUpdate();
        chart.SetupChart(QStringLiteral("ChartType=1\nSelectable=1\nSeries=V\nLabelColumn=N"));
        // Row A holds 100 of 101 parts, about 356 of the 360 degrees, which is what makes the
        // click position below dependable.
        chart.SetData(QStringLiteral("<Root><Schema><Field FieldName=\"N\" Visible=\"1\" DataType=\"System.String\" />"
                                     "<Field FieldName=\"V\" Visible=\"1\" DataType=\"System.Int32\" /></Schema>"
                                     "<Data><Row N=\"A\" V=\"100\" /><Row N=\"B\" V=\"1\" /></Data></Root>"));
        chart.EndUpdate();
        QApplication::processEvents();
        // For the chart the control's window is itself the chart view, so no child has to be
        // searched for.
        auto *view = qobject_cast<QChartView *>(chart.ControlWindow());
        ASSERT_NE(view, nullptr);
        // The first slice covers all but a sliver of the pie: a point below and right of its centre.
        const QPointF centre = view->chart()->plotArea().center();
        // The point goes from chart to scene to view coordinates. mapFromScene answers in
        // coordinates of the viewport, which is why the mouse events are sent there and not to the
        // view.
        const QPoint at = view->mapFromScene(view->chart()->mapToScene(centre + QPointF(15, 15)));
        SendMouse(view->viewport(), QEvent::MouseButtonPress, at, Qt::LeftButton);
        SendMouse(view->viewport(), QEvent::MouseButtonRelease, at, Qt::LeftButton);
        SendMouse(view->viewport(), QEvent::MouseButtonPress, at, Qt::LeftButton);
        SendMouse(view->viewport(), QEvent::MouseButtonRelease, at, Qt::LeftButton);
        // The first click selects row 0; the second, on the same slice, clears the selection,
        // which is reported as -1.
        EXPECT_EQ(rows, (std::vector<int>{0, -1}));
        chart.DisposeComponent();
    }
}

TEST(ManagedHost, AssemblyToLibrary)
{
    // The name is the text before the first comma, trimmed, and becomes "lib" + name + ".so" in
    // the given folder: "  Quellith  " gives /opt/dv/libQuellith.so. A single dot is part of the
    // name, as in Other.Lib. An empty name, one with a slash or one with ".." gives an empty path,
    // so a registration cannot point outside the folder.
    const struct
    {
        const char *assembly, *library;
    } cases[] = {
        {"Quellith, Version=3.0.0.0, Culture=neutral, PublicKeyToken=abc", "/opt/dv/libQuellith.so"},
        {"  Quellith  ", "/opt/dv/libQuellith.so"},
        {"Other.Lib", "/opt/dv/libOther.Lib.so"},
        {"", ""},
        {"../../etc/x, Version=1", ""},
        {"sub/Quellith", ""},
        {"a..b", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ManagedHostLibrary(QString::fromLatin1(c.assembly), QStringLiteral("/opt/dv")), QString::fromLatin1(c.library))
            << c.assembly;
}

// The log-in registers the library's classes for the managed runtime host, which loads them from beside
// the executable: the grid's scheduler and chart are made from that registration.
TEST_F(ControlHosts, TheLogInsManagedRegistrationMakesTheControls)
{
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/libQuellith.so");
    // True only when this test made the copy, so the cleanup does not delete a library that was
    // already beside the executable.
    const bool copied = !QFile::exists(beside) && QFile::copy(QuellithDir() + QStringLiteral("/libQuellith.so"), beside);
    RegisterNetClientComClasses(QStringLiteral("3.0.0.0"));
    frame.show();
    // Exceptions are caught here and the checks inside do not return early, so the copied library
    // is removed at the end even when a control cannot be made.
    EXPECT_NO_THROW({
        TScheduler scheduler(&frame);
        EXPECT_NE(scheduler.ControlWindow(), nullptr);
        scheduler.DisposeComponent();
    });
    EXPECT_NO_THROW({
        TChart chart(&frame);
        EXPECT_NE(chart.ControlWindow(), nullptr);
        chart.DisposeComponent();
    });
    if (copied)
        QFile::remove(beside);
}
