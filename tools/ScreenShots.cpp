// Screen windows in the main window after the log-in: a screen with three master tabs, the partners over
// their invoices and the invoices' lines (also with the invoices folded), and a tree node that shows a file
// of the server as text; the invoices with their right tabs (the invoice's document, its partner's page);
// the meetings in the scheduler and the invoices' sums as a chart.
#include "tools/WindowShot.h"

#include "Client/grid/TGridFrame.h"
#include "Client/helpers/kFileHelpers.h"
#include "Client/screens/TGlavni.h"
#include "Client/session/kNetClientFiles.h"
#include "Client/shell/Mainp.h"
#include "Quellith/include/Quellith.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTabBar>
#include <QTimer>

namespace {

// The main window of the picture's user with a link opened in it once it is up.
std::unique_ptr<QWidget> MainWindowWithLink(const QString &language, const QString &link,
                                            std::function<void(TGlavni *)> then = nullptr, int thenScreenId = -1)
{
    static TStandInLogOn logOn;
    static QTemporaryDir files;
    QFile text(files.filePath(QStringLiteral("navodila.txt")));
    if (text.open(QIODevice::WriteOnly))
        text.write(language == QLatin1String("USA")
                           ? "Working instructions\n\n1. Confirm the invoices before the end of the month.\n"
                             "2. Send the payment orders to the bank by Friday.\n"
                           : "Navodila za delo\n\n1. Račune potrdite pred koncem meseca.\n"
                             "2. Plačilne naloge pošljite banki do petka.\n");
    text.close();
    logOn.FilesFolder = files.path();
    std::unique_ptr<QWidget> window = logOn.MainWindow(ShotUser(language), 2);
    auto *m = static_cast<TMain *>(window.get());
    QTimer::singleShot(300, m, [m, link] { m->ProcessUrl(link, false, false); });
    if (then)
        WhenScreenLoaded(m, thenScreenId, then);
    return window;
}

const QString kPartnersAndInvoices = QStringLiteral("dv:?ActionType=2&ksProgTreeId=204&ksScreenId=26&ksDMxId=26");
const QString kIssuedInvoices = QStringLiteral("dv:?ActionType=2&ksProgTreeId=201&ksScreenId=13&ksDMxId=13");
constexpr int kIssuedInvoicesScreen = 13;
// The library's scheduler and chart are made from their registered classes, which the login form
// registers beside the program; the picture does the same once its log-in has set up the user's settings.
void RegisterLibraryClasses()
{
    const QString library = QCoreApplication::applicationDirPath() + QLatin1Char('/') + QString::fromLatin1(kQuellithFileName);
    RegisterNetClientComClasses(FileVersionText(library));
}

const QString kMeetingsAndChart = QStringLiteral("dv:?ActionType=2&ksProgTreeId=4401&ksScreenId=4401&ksDMxId=4401");
constexpr int kMeetingsAndChartScreen = 4401;

// The link's screen with one tab of a level's tab row selected once the screen is loaded. The user's pinned
// tabs may hold the same screen in a window opened before the link's: every shown window of the screen gets
// the tab, for as long as the picture waits.
std::unique_ptr<QWidget> ScreenOnTab(const QString &language, const QString &link, int screenId,
                                     QTabBar *TGridScreenHost::*tabs, int index)
{
    std::unique_ptr<QWidget> window = MainWindowWithLink(language, link);
    // The level's tabs come with the screen's row change, once its rows are in.
    QWidget *main = window.get();
    auto *poll = new QTimer(main);
    poll->setInterval(250);
    QObject::connect(poll, &QTimer::timeout, main, [main, screenId, tabs, index] {
        for (TGlavni *g : main->findChildren<TGlavni *>()) {
            QTabBar *bar = g->*tabs;
            if (g->isVisible() && g->FNodeInfo.ksScreenId == screenId && bar && bar->count() > index &&
                bar->currentIndex() != index)
                bar->setCurrentIndex(index);
        }
    });
    poll->start();
    return window;
}

} // namespace

std::vector<TShot> ScreenShots()
{
    return {
        {"screen",
         [](const QString &language) {
             return MainWindowWithLink(language,
                                       QStringLiteral("dv:?ActionType=2&ksProgTreeId=203&ksScreenId=15&ksDMxId=15"));
         }},
        {"screen-window", [](const QString &language) { return MainWindowWithLink(language, kPartnersAndInvoices); }},
        {"screen-minimized",
         [](const QString &language) {
             return MainWindowWithLink(language, kPartnersAndInvoices,
                                       [](TGlavni *g) { g->DetailFrame->ShowHideFrameBtnClick(); }, 26);
         }},
        // The invoices with the current invoice's document beside them, and with its partner's page.
        {"screen-right-pdf", [](const QString &language) { return MainWindowWithLink(language, kIssuedInvoices); }},
        {"screen-right-page",
         [](const QString &language) {
             return ScreenOnTab(language, kIssuedInvoices, kIssuedInvoicesScreen, &TGridScreenHost::RightTabControl, 1);
         }},
        // The week's meetings in the scheduler, and the invoices' sums by month as a chart.
        {"screen-meetings",
         [](const QString &language) {
             std::unique_ptr<QWidget> window = MainWindowWithLink(language, kMeetingsAndChart);
             RegisterLibraryClasses();
             return window;
         }},
        {"screen-chart",
         [](const QString &language) {
             std::unique_ptr<QWidget> window =
                     ScreenOnTab(language, kMeetingsAndChart, kMeetingsAndChartScreen, &TGridScreenHost::MasterTabControl, 1);
             RegisterLibraryClasses();
             return window;
         }},
        {"serverfile",
         [](const QString &language) {
             return MainWindowWithLink(language, QStringLiteral("dv:?ActionType=2&ksProgTreeId=310&ksDMxId=1"));
         }},
    };
}
