// The partners' grid painted by the frame: grouped by town spread out and compressed (also with one town
// open), sorted by two columns with two rows marked; and the item groups' tree with two levels open.
#include "tools/WindowShot.h"

#include "Client/grid/TGridFrame.h"
#include "Client/screens/TGlavni.h"
#include "Client/shell/Mainp.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/rtl/Variant.h"

#include <QTimer>
#include <QToolButton>
#include <QWidget>

namespace {

// The item groups' tree screen in the main window, loaded from the stand-in.
std::unique_ptr<QWidget> ItemGroupsScreen(const QString &language, std::function<void(TGridFrame *)> then)
{
    static TStandInLogOn logOn;
    std::unique_ptr<QWidget> window = logOn.MainWindow(ShotUser(language), 2);
    auto *m = static_cast<TMain *>(window.get());
    QTimer::singleShot(300, m, [m] { m->ProcessUrl(QStringLiteral("dv:?ActionType=2&ksProgTreeId=560&ksScreenId=21&ksDMxId=21"), false, false); });
    WhenScreenLoaded(m, 21, [then](TGlavni *screen) { then(screen->MasterFrame); });
    return window;
}

} // namespace

std::vector<TShot> GridViewShots()
{
    return {
        {"screen-grouped",
         [](const QString &language) {
             return PartnersScreen(language, [](TGridFrame *f) { f->ChooseLayout(QStringLiteral("Partnerji po krajih"), 2, -1); });
         }},
        {"screen-compressed",
         [](const QString &language) {
             return PartnersScreen(language, [](TGridFrame *f) {
                 f->ChooseLayout(QStringLiteral("Partnerji po krajih - stisnjeno"), 2701, -1);
             });
         }},
        {"screen-grouped-open",
         [](const QString &language) {
             return PartnersScreen(language, [](TGridFrame *f) {
                 f->ChooseLayout(QStringLiteral("Partnerji po krajih - stisnjeno"), 2701, -1);
                 f->ClientDataSet->First();
                 f->ExpandCDS(QStringLiteral("Kraj"));
             });
         }},
        {"screen-tree-open",
         [](const QString &language) {
             return ItemGroupsScreen(language, [](TGridFrame *f) {
                 // "Blago" and its "Vijačno blago" open.
                 for (int id : {1, 11})
                     if (f->ClientDataSet->Locate(QStringLiteral("SkupinaId"), Variant(id), {}))
                         f->ExpandOrCollapse(true, false);
             });
         }},
        {"screen-sorted",
         [](const QString &language) {
             return PartnersScreen(language, [](TGridFrame *f) {
                 // A click on "Kraj", a Ctrl+click on "Naziv" turned descending, two rows marked, the third current.
                 const auto click = [f](const char *field, bool ctrl) {
                     f->JeBilMouseDown = true;
                     f->GridShiftState = ctrl ? Qt::ControlModifier : Qt::NoModifier;
                     f->GridTitleClick(f->ColumnIndexOfField(QString::fromLatin1(field)));
                 };
                 click("Kraj", false);
                 click("Naziv", true);
                 click("Naziv", true);
                 f->GridShiftState = Qt::NoModifier;
                 TClientDataSet *ds = f->ClientDataSet.get();
                 for (int row : {2, 4}) {
                     ds->SetRecNo(row);
                     f->SelectBtnClick(f->SelectBtn);
                 }
                 ds->SetRecNo(3);
             });
         }},
    };
}
