// The drop-down input of a value from a field kind's lookup. It needs the lookup chooser of the main
// window in drop-down mode, which later parts of the program bring; until then the user is told so and
// nothing is answered.
#include "Client/session/TksDM.h"

#include "Client/helpers/kWizardLaunchers.h"

int TksDM::UserDropDownInput(QObject *, const QString &, const QString &, bool, int, int, const QString &, int,
                             const QString &, int, const QString &, const QString &, const QString &, QString &Value,
                             bool, const QString &)
{
    Value.clear();
    NotYetAvailable(QStringLiteral("UserDropDownInput"));
    return 0;
}
