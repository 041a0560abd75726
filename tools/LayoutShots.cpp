// The partners' screen in the main window after the log-in: its layout list dropped down from the layout
// button, and a quick find that moved to a partner by name.
#include "tools/WindowShot.h"

#include "Client/grid/TGridFrame.h"
#include "Client/screens/TGlavni.h"
#include "Client/shell/Mainp.h"

#include <QComboBox>
#include <QToolButton>
#include <QTimer>

std::unique_ptr<QWidget> PartnersScreen(const QString &language, std::function<void(TGridFrame *)> then)
{
    static TStandInLogOn logOn;
    std::unique_ptr<QWidget> window = logOn.MainWindow(ShotUser(language), 2);
    auto *m = static_cast<TMain *>(window.get());
    QTimer::singleShot(300, m, [m] { m->ProcessUrl(QStringLiteral("dv:?ActionType=2&ksProgTreeId=101&ksScreenId=11&ksDMxId=11"), false, false); });
    QTimer::singleShot(2500, m, [m, then] {
        for (TGlavni *screen : m->findChildren<TGlavni *>())
            if (screen->MasterFrame && screen->MasterFrame->isVisible()) {
                then(screen->MasterFrame);
                return;
            }
    });
    return window;
}

std::vector<TShot> LayoutShots()
{
    return {
        {"screen-layout-menu",
         [](const QString &language) { return PartnersScreen(language, [](TGridFrame *f) { f->LayoutBtnClick(); }); }},
        {"screen-quickfind",
         [](const QString &language) {
             return PartnersScreen(language, [](TGridFrame *f) {
                 f->SimpleFindL->setCurrentIndex(f->SimpleFindL->findData(QStringLiteral("Naziv")));
                 f->SimpleFind->setEditText(QStringLiteral("Gradbeništvo 150"));
                 f->SimpleFindBtnClick(f->SimpleFindBtn);
             });
         }},
    };
}
