// Screen windows in the main window after the log-in: a screen with three master tabs, the partners over
// their invoices and the invoices' lines (also with the invoices folded), and a tree node that shows a file
// of the server as text; the invoices with their right tabs (the invoice's document, its partner's page).
#include "tools/WindowShot.h"

#include "Client/grid/TGridFrame.h"
#include "Client/screens/TGlavni.h"
#include "Client/shell/Mainp.h"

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

// The link's screen with one tab of a level's tab row selected once the screen is loaded.
std::unique_ptr<QWidget> ScreenOnTab(const QString &language, const QString &link, int screenId,
                                     QTabBar *TGridScreenHost::*tabs, int index)
{
    std::unique_ptr<QWidget> window = MainWindowWithLink(language, link);
    // The level's tabs come with the screen's row change, once its rows are in.
    QWidget *main = window.get();
    auto *poll = new QTimer(main);
    poll->setInterval(250);
    QObject::connect(poll, &QTimer::timeout, main, [main, poll, screenId, tabs, index] {
        for (TGlavni *g : main->findChildren<TGlavni *>()) {
            QTabBar *bar = g->*tabs;
            if (!g->isVisible() || g->FNodeInfo.ksScreenId != screenId || !bar || bar->count() <= index)
                continue;
            poll->stop();
            poll->deleteLater();
            bar->setCurrentIndex(index);
            return;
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
        {"serverfile",
         [](const QString &language) {
             return MainWindowWithLink(language, QStringLiteral("dv:?ActionType=2&ksProgTreeId=310&ksDMxId=1"));
         }},
    };
}
