// The user's preference rows (pinned tabs, settings) saved to the server.
#include "Client/helpers/kBase64Texts.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/rtl/ScopeGuard.h"


bool TksDM::SaveUserPreferences(QObject *SenderForm)
{
    TClientDataSet *prefs = kusUserPreferenceCDS.get();
    if (!prefs->Active() || prefs->ChangeCount() == 0)
        return true;
    SetToWorkRequest(156, -1, -1);
    WorkRequest.Body().Set_ServerData(QStringLiteral("kusUserPreference"));
    WorkRequest.Body().Set_ClientData(PackStreamToBase64(prefs->Delta()));
    auto clear = ScopeGuard([this] {
        WorkRequest.Body().Set_ServerData(QString());
        WorkRequest.Body().Set_ClientData(QString());
    });
    const bool ok = DoServerRequest(WorkRequest, QString(), SenderForm);
    // A refused save keeps the user's pending rows (pins, settings) for the next try; a saved one takes
    // the server's version.
    if (ok) {
        prefs->CancelUpdates();
        UpdateLocalTables(true, nullptr);
    }
    return ok;
}
