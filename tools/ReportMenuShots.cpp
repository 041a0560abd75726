// The issued invoices with the print button's menu open: the screen view's reports, the separator and the
// table printouts of the invoices alone and with their items.
#include "tools/WindowShot.h"

#include "Client/grid/TGridFrame.h"
#include "Client/screens/TGlavni.h"
#include "Client/shell/Mainp.h"

#include <QTimer>
#include <QToolButton>

std::vector<TShot> ReportMenuShots()
{
    return {
        {"report-menu",
         [](const QString &language) {
             static TStandInLogOn logOn;
             std::unique_ptr<QWidget> window = logOn.MainWindow(ShotUser(language), 2);
             auto *m = static_cast<TMain *>(window.get());
             QTimer::singleShot(300, m, [m] {
                 m->ProcessUrl(QStringLiteral("dv:?ActionType=2&ksProgTreeId=201&ksScreenId=13&ksDMxId=13"), false, false);
             });
             WhenScreenLoaded(m, 13, [](TGlavni *screen) {
                 TGridFrame *f = screen->MasterFrame;
                 f->PrintBtnClick(f->PrintBtn);
             });
             return window;
         }},
    };
}
