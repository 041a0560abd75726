// The partners' screen with the print button's report menu open, and the partners' list printout in the
// print preview.
#include "tools/WindowShot.h"

#include "Client/grid/TGridFrame.h"
#include "Client/helpers/kFilterInfo.h"
#include "Client/session/PFilterInfo.h"

#include <QTimer>
#include <QToolButton>

std::vector<TShot> PrintShots()
{
    return {
        {"screen-print-menu",
         [](const QString &language) { return PartnersScreen(language, [](TGridFrame *f) { f->PrintBtnClick(f->PrintBtn); }); }},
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
