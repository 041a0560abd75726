// The partners' grid painted by the frame: grouped by town spread out and compressed, and sorted by two
// columns with two rows marked.
#include "tools/WindowShot.h"

#include "Client/grid/TGridFrame.h"
#include "Platform/data/ClientDataSet.h"

#include <QToolButton>
#include <QWidget>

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
