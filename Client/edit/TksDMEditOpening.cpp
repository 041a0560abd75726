// Opening a record edit form. Until the edit subsystem brings the form, a placeholder window names the view
// and the record; it stays open without a modal result.
#include "Client/session/TksDM.h"

#include "Client/edit/TEditPlaceholder.h"
#include "Client/helpers/kMessageBoxes.h"

#include <QWidget>

int TksDM::OpenEdit(QObject *Sender, QObject *, int ksViewId, int Id, bool isInsert, const QString &,
                    const QString &, const QString &SetFieldValues, bool, bool, int, bool, int, int, int, int, bool,
                    int, const QString &)
{
    _ClientLog(QStringLiteral("OpenEdit: view %1, record %2 (placeholder form)").arg(ksViewId).arg(Id));
    auto *form = new TEditPlaceholder(ksViewId, Id, isInsert, DoNotSetSender ? nullptr : Sender, SetFieldValues);
    form->show();
    return 0;
}
