// The documents a PDF viewer shows: a document version, or the current version of a record's document,
// fetched by request 154.
#include "Client/session/TksDM.h"

#include "Client/helpers/kBase64Texts.h"
#include "Client/helpers/Request.h"

QByteArray TksDM::FetchViewerPdf(int ksDocumentVersionId, int Instance_ksViewId, int Instance_PositionId,
                                 int ksReportId, const QList<PCustomFilterInfo *> &Filters, int ksViewId,
                                 int Original_ksProgTreeId, int &ShownVersionId)
{
    Q_UNUSED(Filters);
    Q_UNUSED(ksViewId);
    Q_UNUSED(Original_ksProgTreeId);
    ShownVersionId = -1;
    const bool ofRecord = ksDocumentVersionId < 0 && Instance_ksViewId >= 0 && Instance_PositionId >= 0;
    if (ksDocumentVersionId < 0 && !ofRecord) {
        // A report of a record is made by the report runner, which this client does not have.
        if (ksReportId >= 0)
            _ClientLog(QStringLiteral("PDF viewer: report %1 is not shown (no report runner).").arg(ksReportId));
        return QByteArray();
    }
    SetToWorkRequest(154, ofRecord ? Instance_ksViewId : -1, ofRecord ? Instance_PositionId : -1);
    TXMLBody body = WorkRequest.Body();
    body.Set_ServerData(QString::number(ksDocumentVersionId));
    if (!DoServerRequest(WorkRequest))
        return QByteArray();
    TXMLBody reply = WorkRequest.Body();
    QByteArray pdf;
    UnpackBase64ToStream(reply.ClientData(), pdf);
    bool ok = false;
    const int version = reply.ServerData().trimmed().toInt(&ok);
    ShownVersionId = ok ? version : ksDocumentVersionId;
    reply.Set_ClientData(QString());
    return pdf;
}
