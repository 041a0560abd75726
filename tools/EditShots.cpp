// Record edit forms of the demo organisation as the stand-in answers them: the partner P001's form and
// an invoice's form, each opened with its record (request 4) and laid out on its tabs.
#include "tools/WindowShot.h"

#include "Client/edit/TEditWindow.h"
#include "Client/session/TksDM.h"

namespace {

std::unique_ptr<QWidget> RecordForm(const QString &language, int viewId, int id)
{
    static TStandInLogOn logOn;
    logOn.LogIn(ShotUser(language));
    auto form = std::make_unique<TEditWindow>(viewId, id, false, nullptr, QString());
    // The picture's program owns the window.
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    form->ShowStep();
    form->EditActivated = true;
    return form;
}

} // namespace

std::vector<TShot> EditShots()
{
    return {
        {"edit-partner-construction", [](const QString &language) { return RecordForm(language, 1, 1); }},
        {"edit-layout", [](const QString &language) { return RecordForm(language, 3, 1); }},
    };
}
