// Dialogs of the controls.
#include "tools/WindowShot.h"

#include "Client/controls/kScheduler.h"
#include "Client/controls/kSchedulerForm.h"

namespace {

// The schedule dialog as a click opens it: a weekly schedule in Slovenian, a monthly one with its
// repetition in English.
std::unique_ptr<QWidget> ScheduleDialog(const QString &language)
{
    TkScheduler button;
    const bool slovenian = language == QLatin1String("SVN");
    button.SetLanguage(slovenian ? QStringLiteral("SVN") : QStringLiteral("ENG"));
    button.SetSchedulerString(slovenian ? QStringLiteral("-W 1 -S 07:30:00 -SD 20260105 -WWD 135")
                                        : QStringLiteral("-M 1 -S 08:00:00 -SD 20260101 -E 1 1 -R 30 N -U 16:00:00 "
                                                         "-ET 20261231 18:00:00"));
    return button.MakeDialog();
}

} // namespace

std::vector<TShot> ControlShots()
{
    return {
        {"dialog-schedule", ScheduleDialog},
    };
}
