// The partners' screen with the print button's report menu open, the partners' list printout in the print
// preview, and the issued invoices' print menu: the screen view's reports, separators and both table
// printouts.
#include "tools/WindowShot.h"

#include "Client/grid/TGridFrame.h"
#include "Client/helpers/kFilterInfo.h"
#include "Client/screens/TGlavni.h"
#include "Client/shell/Mainp.h"
#include "Client/session/PFilterInfo.h"

#include <QTimer>
#include <QToolButton>

std::vector<TShot> PrintShots()
{
    return {
        {"screen-print-menu",
         [](const QString &language) { return PartnersScreen(language, [](TGridFrame *f) { f->PrintBtnClick(f->PrintBtn); }); }},
        {"screen-report-menu",
         [](const QString &language) {
             static TStandInLogOn logOn;
             std::unique_ptr<QWidget> window = logOn.MainWindow(ShotUser(language), 2);
             auto *m = static_cast<TMain *>(window.get());
             QTimer::singleShot(300, m, [m] {
                 m->ProcessUrl(QStringLiteral("dv:?ActionType=2&ksProgTreeId=201&ksScreenId=13&ksDMxId=13"), false, false);
             });
             WhenScreenLoaded(m, 13, [](TGlavni *screen) { screen->MasterFrame->PrintBtnClick(screen->MasterFrame->PrintBtn); });
             return window;
         }},
        {"print-preview",
         [](const QString &language) {
             return PartnersScreen(language, [](TGridFrame *f) {
                 // The partners from Ljubljana on, previewed as the preview button's table printout does it.
                 if (auto *town = static_cast<PFilterInfo *>(FindFilterInfoByFieldName(f->Filters, QStringLiteral("Kraj")))) {
                     town->SetValue(QStringLiteral("Ljubljana"));
                     f->DoRefreshDataSet(false, true);
                 }
                 // The preview runs modally: it starts once the window is up, and the picture holds it.
                 QTimer::singleShot(0, f, [f] { f->RunGridReport(1, true, -2); });
             });
         }},
    };
}
