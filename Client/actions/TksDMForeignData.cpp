/*
 * Asks the server for the data of one view at a given position and returns it as a table the
 * caller owns, or null when the request fails or brings no data.
 */
#include "Client/session/TksDM.h"

#include "Client/helpers/kBase64Texts.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/ui/Screen.h"


std::unique_ptr<TClientDataSet> TksDM::GetForeignData(int ksViewId, int ViewPosition, QObject *SenderForm)
{
    const int savedCursor = ScreenCursor();
    // Puts the earlier cursor back on each return path, the null ones included.
    const auto restore = ScopeGuard([savedCursor] { SetScreenCursor(savedCursor); });
    SetScreenCursor(crHourGlass);
    SetToWorkRequest(4, ksViewId, ViewPosition);
    WorkRequest.Body().Set_MasterViewIsInsert(false);
    if (!DoServerRequest(WorkRequest, QString(), SenderForm))
        return nullptr;
    const IXMLBody reply = WorkRequest.Body();
    const QString data = reply.ClientData();
    reply.Set_ClientData(QString());
    if (data.trimmed().isEmpty())
        return nullptr;
    auto table = std::make_unique<TClientDataSet>();
    table->SetData(Base64DecodeSkipping(data.toLatin1()));
    return table;
}
