// Dialogs of the HTML field's toolbar.
#include "tools/WindowShot.h"

#include "Client/controls/kHtmlNav.h"
#include "Client/controls/kWebBrow.h"

#include <QLineEdit>

namespace {

// The background sound dialog as the toolbar opens it over a document that plays a sound three times.
std::unique_ptr<QWidget> BackSoundDialog(const QString &)
{
    auto form = std::make_unique<TkBackSoundForm>();
    form->kFileNameEdit->setText(QStringLiteral("/home/ana/Glasba/uvod.wav"));
    form->kUpDown->SetPosition(3);
    return form;
}

} // namespace

std::vector<TShot> HtmlFieldShots()
{
    return {
        {"dialog-backsound", BackSoundDialog},
    };
}
