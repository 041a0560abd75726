// The partners' screen in the main window after the log-in: its layout list dropped down from the layout
// button, and a quick find that moved to a partner by name.
#include "tools/WindowShot.h"

#include "Client/grid/TGridFrame.h"
#include "Client/screens/TGlavni.h"
#include "Client/shell/Mainp.h"
#include "Platform/data/ClientDataSet.h"

#include <QComboBox>
#include <QToolButton>
#include <QTimer>

// Opens the partners' screen in a main window and lets the caller act on its master grid once that
// holds rows. PartnersScreen returns the window at once; the link and the polling in
// WhenScreenLoaded run later from the event loop. LayoutShots passes in the action for each
// picture.
std::unique_ptr<QWidget> PartnersScreen(const QString &language, std::function<void(TGridFrame *)> then)
{
    static TStandInLogOn logOn;
    std::unique_ptr<QWidget> window = logOn.MainWindow(ShotUser(language), 2);
    auto *m = static_cast<TMain *>(window.get());
    QTimer::singleShot(300, m, [m] { m->ProcessUrl(QStringLiteral("dv:?ActionType=2&ksProgTreeId=101&ksScreenId=11&ksDMxId=11"), false, false); });
    WhenScreenLoaded(m, 11, [then](TGlavni *screen) { then(screen->MasterFrame); });
    return window;
}

// Polls without a time limit; the timer is a child of main, so it ends with that window at the
// latest.
void WhenScreenLoaded(TMain *main, int ksScreenId, std::function<void(TGlavni *)> then)
{
    auto *poll = new QTimer(main);
    poll->setInterval(250);
    QObject::connect(poll, &QTimer::timeout, main, [main, poll, ksScreenId, then] {
        const auto loaded = [](TGridFrame *f) { return f && f->ClientDataSet->Active() && !f->ClientDataSet->IsEmpty(); };
        for (TGlavni *screen : main->findChildren<TGlavni *>()) {
            // The loaded check comes first because it also rejects a null master frame before its
            // screen id is read.
            if (!screen->isVisible() || !loaded(screen->MasterFrame) ||
                screen->MasterFrame->Current_ksScreenId != ksScreenId)
                continue;
            // A visible detail grid without rows keeps the wait going; a hidden one is ignored.
            if (screen->DetailFrame && screen->DetailFrame->isVisible() && !loaded(screen->DetailFrame))
                continue;
            // Stopped before the 600 ms delay, since ticks at 250 and 500 ms would otherwise
            // schedule the callback again.
            poll->stop();
            poll->deleteLater();
            // The screen's deferred row change settles first.
            QTimer::singleShot(600, main, [screen, then] { then(screen); });
            return;
        }
    });
    poll->start();
}

std::vector<TShot> LayoutShots()
{
    return {
        {"screen-layout-menu",
         [](const QString &language) { return PartnersScreen(language, [](TGridFrame *f) { f->LayoutBtnClick(); }); }},
        {"screen-quickfind",
         [](const QString &language) {
             return PartnersScreen(language, [](TGridFrame *f) {
                 // Found by the item's data, so the displayed caption doesn't matter.
                 f->SimpleFindL->setCurrentIndex(f->SimpleFindL->findData(QStringLiteral("Naziv")));
                 f->SimpleFind->setEditText(QStringLiteral("Gradbeništvo 150"));
                 f->SimpleFindBtnClick(f->SimpleFindBtn);
             });
         }},
    };
}
