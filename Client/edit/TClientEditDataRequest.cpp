// The record edit form's data requests as the grids on its tabs use them.
#include "Client/edit/TClientEdit.h"

#include "Client/session/TksDM.h"

// Puts the request type, and any server data, into the form's request and sends it through the
// session module, while the save check below ignores its flags and always answers 1.
bool TClientEdit::DoDataRequest(int RequestTypeId, bool DoFormShow, const QString &OptionalServerData)
{
    Q_UNUSED(DoFormShow);
    // Recorded before the guard, so a request type is listed even when nothing is sent.
    DataRequestTypes.push_back(RequestTypeId);
    if (!ksDM || Request.IsNull())
        return false;
    const TXMLBody body = Request.Body();
    body.Set_kuaRequestTypeId(RequestTypeId);
    if (!OptionalServerData.isEmpty())
        body.Set_ServerData(OptionalServerData);
    return ksDM->DoServerRequest(Request, QString(), this, nullptr, false, false);
}

int TClientEdit::CheckAndTrySave(bool DoSaveOrCancel, bool Cancelling, bool RefetchDataAfterApply,
                                 bool IzvediFormShowOnSave, bool ImplicitParentSave)
{
    Q_UNUSED(DoSaveOrCancel);
    Q_UNUSED(Cancelling);
    Q_UNUSED(RefetchDataAfterApply);
    Q_UNUSED(IzvediFormShowOnSave);
    Q_UNUSED(ImplicitParentSave);
    return 1;
}
