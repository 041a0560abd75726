// The show step of the record edit form, as far as construction needs it: the metrics once, the record
// from the server (request 4), the builder, every field read-only until editing comes.
#include "Client/edit/TClientEdit.h"

#include "Client/helpers/kBase64Texts.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/rtl/Compression.h"
#include "Platform/rtl/Exception.h"
#include "Platform/xml/XMLDocument.h"

#include <QScopeGuard>
#include <QTabWidget>

bool TClientEdit::DoOnFormShow(QObject *Sender, bool DoExecConstraintFields)
{
    if (!metricsSet) {
        SetDefaultMetrics();
        metricsSet = true;
    }
    const bool wasInShow = IsInFormShow;
    IsInFormShow = true;
    const auto done = qScopeGuard([this, wasInShow] { IsInFormShow = wasInShow; });
    DoAfterCreate(Sender, DoExecConstraintFields);
    // The active tabs are shown as a change would show them: detail grids, stretching, focus. The
    // lifecycle's show step adds the status constraints (CheckStatusConstraints) and the memo texts
    // (SetMemoText) when it comes.
    if (EditCreated) {
        DoOnePageControlChange(nullptr, true, false, true, -1);
        if (HeaderPageControl->currentWidget())
            DoHeaderPageControlChange(false);
    }
    return true;
}

bool TClientEdit::LoadRecord()
{
    TksDM &dm = *ksDM;
    Request.Body().Set_kuaRequestTypeId(4);
    if (!dm.DoServerRequest(Request, QString(), this, nullptr, false, false))
        return false;
    // The reply stands in the request's place: its body is read anew.
    const IXMLBody reply = Request.Body();
    QString data = reply.ClientData();
    reply.Set_ClientData(QString());
    if (data.contains(QStringLiteral("§§")))
        throw Exception(data);
    if (data.trimmed().isEmpty())
        throw Exception(dm.DoLocalize(100310, QStringLiteral("Strežnik ni poslal podatkov.")));
    // Base64 is four characters for three bytes; the reply's own cap bounds the text already.
    if (data.size() / 4 * 3 > kMaxInflatedSize)
        throw Exception(dm.DoLocalize(100311, QStringLiteral("Podatki strežnika so preobsežni.")));
    ClientDataSet->Close();
    ClientDataSet->SetData(Base64DecodeSkipping(data.toLatin1()));
    if (!ClientDataSet->Active())
        throw Exception(dm.DoLocalize(100310, QStringLiteral("Strežnik ni poslal podatkov.")));
    ClientDataSet->First();
    return true;
}
