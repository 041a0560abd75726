// The scheduler and chart views of the demo, as the user opens them.
#include "tests/walk/Walk.h"

#include <QImage>
#include <QSet>
#include <QTabBar>
#include <QWidget>

using namespace std::chrono_literals;

namespace {

// How many colours the screen's work area shows: a drawn scheduler or chart has many, an empty screen few.
int ScreenColours(TWalkUser &user)
{
    QWidget *area = user.MainWindow()->findChild<QWidget *>(QStringLiteral("PanelDesnaStran"));
    if (!area)
        return 0;
    const QImage image = area->grab().toImage();
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

QTabBar *TabBarWith(TWalkUser &user, const QString &caption)
{
    for (QTabBar *bar : user.MainWindow()->findChildren<QTabBar *>())
        for (int i = 0; i < bar->count(); ++i)
            if (bar->isVisible() && bar->tabText(i) == caption)
                return bar;
    return nullptr;
}

QPoint TabCentre(TWalkUser &user, const QString &caption)
{
    QTabBar *bar = TabBarWith(user, caption);
    for (int i = 0; bar && i < bar->count(); ++i)
        if (bar->tabText(i) == caption)
            return bar->tabRect(i).center();
    return QPoint();
}

} // namespace

// ""Sestanki in grafikon" under "Pripomočki" shows the week's meetings ... and the invoices' sums by month"
TEST_F(Walk, MeetingsAndChartShowTheWeeksMeetingsAndTheSums)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        user.OpenTreeNode(QStringLiteral("Pripomočki/Sestanki in grafikon"));
        user.WaitMainTab(QStringLiteral("Sestanki in grafikon"));
        // The meetings are drawn in the week's timeline: boxes in their statuses' colours.
        user.WaitUntil(QStringLiteral("the week's meetings drawn in the scheduler"), [&] { return ScreenColours(user) > 40; }, 30000ms);
        // The second tab's chart: the invoices' sums by month as bars.
        user.Click(user.Look([&] { return TabBarWith(user, QStringLiteral("Računi po mesecih")); }),
                   user.Look([&] { return TabCentre(user, QStringLiteral("Računi po mesecih")); }));
        user.WaitUntil(QStringLiteral("the chart of the invoices' sums"), [&] {
            QTabBar *bar = TabBarWith(user, QStringLiteral("Računi po mesecih"));
            return bar && bar->tabText(bar->currentIndex()) == QStringLiteral("Računi po mesecih") && ScreenColours(user) > 20;
        }, 30000ms);
        user.Shot(QStringLiteral("chart"));
    });
}
