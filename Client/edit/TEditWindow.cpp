/*
 * Opens a record read-only in a window of its own. OpenEditWindow creates the form, whose
 * constructor fills the request's body; ShowStep then loads the record, takes the title from the
 * view's caption and builds the content through DoOnFormShow. The request must exist by then,
 * since ShowStep refuses a null one.
 */
#include "Client/edit/TEditWindow.h"

#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Exception.h"
#include "Platform/xml/XMLDocument.h"

TEditWindow::TEditWindow(int ksViewId, int Id, bool isInsert, QObject *SenderForm, const QString &SetFieldValues,
                         QWidget *parent)
    : TClientEdit(parent), viewId(ksViewId), recordId(Id), insert(isInsert), senderForm(SenderForm),
      fieldValues(SetFieldValues)
{
    setWindowFlag(Qt::Window);
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("ClientEdit"));
    // The parameter hides the inherited member of the same name, hence this->; the private
    // senderForm is a guarded pointer that turns null when the sender is destroyed.
    this->SenderForm = SenderForm;
    const QString record = isInsert ? QStringLiteral("nov zapis") : QStringLiteral("zapis %1").arg(Id);
    setWindowTitle(QStringLiteral("Pogled %1, %2").arg(ksViewId).arg(record));
    if (ksDM)
        Request = ksDM->GetNullRequest(*RequestDoc);
    if (!Request.IsNull()) {
        const IXMLBody body = Request.Body();
        body.Set_Master_ksViewId(ksViewId);
        body.Set_MasterViewPosition(Id);
        body.Set_MasterViewIsInsert(isInsert);
    }
    // Until editing comes, the form only shows the record.
    EditIsDisabled = true;
    resize(360, 120);
}

bool TEditWindow::ShowStep()
{
    // The tests run left to right, so LoadRecord is reached only with a data module and a request.
    if (!ksDM || Request.IsNull() || !LoadRecord())
        return false;
    TksDM &dm = *ksDM;
    if (dm.LocateView(viewId, false)) {
        const TField *caption = dm.ksViewCDS->FindField(QStringLiteral("Caption"));
        ViewCaption = caption ? caption->AsString() : QString();
        if (!ViewCaption.isEmpty())
            setWindowTitle(ViewCaption + QStringLiteral(" - ") +
                           (insert ? QStringLiteral("nov zapis") : QStringLiteral("zapis %1").arg(recordId)));
    }
    DoOnFormShow(this, false);
    return true;
}

int OpenEditWindow(TksDM &dm, TOpenEditCall &call)
{
    dm._ClientLog(QStringLiteral("OpenEdit: view %1, record %2").arg(call.ksViewId).arg(call.Id));
    auto *form = new TEditWindow(call.ksViewId, call.Id, call.isInsert, call.SenderKept ? call.Sender : nullptr,
                                 call.SetFieldValues);
    bool loaded = false;
    try {
        loaded = form->ShowStep();
    } catch (...) {
        // The form has no parent, so closing it is what frees it, through WA_DeleteOnClose.
        form->close();
        throw;
    }
    // With kuaSessionId at -1, a form that did not load is shown all the same.
    if (!loaded && dm.kuaSessionId != -1) {
        // The server said why; an empty form would show nothing.
        form->close();
        return 0;
    }
    form->show();
    form->EditActivated = true;
    return 0;
}
