// The newer server's grid navigator: a grid on a record edit form tells the newer server of its deleted
// rows ("deleteRecords?&id=" with one Row per deleted row); every other button, and the deletion elsewhere,
// goes as on the base frame through the application server.
#include "Client/grid/TGridFrameNew.h"

#include "Client/grid/GridHost.h"
#include "Client/session/TksDM.h"
#include "Platform/rtl/Exception.h"

void TGridFrameNew::NavigatorBeforeAction(QObject *Sender, TNavigateBtn Button)
{
    // A refresh keeps the user's row.
    if (ksDM && Button == nbRefresh && !(Current_NavBtnActions && !Current_NavBtnActions->Value(NavigateBtnName(Button)).isEmpty())) {
        ksDM->_ClientLog(QStringLiteral("NavigatorBeforeAction"));
        DoRefreshDataSet(false, true, -1, true, false, false, -1, false, nullptr, -1);
        Abort();
    }
    TGridFrame::NavigatorBeforeAction(Sender, Button);
}

bool TGridFrameNew::SendEditFormDeletion(const QStringList &DeletedKeys)
{
    QString answer;
    bool sent = false;
    try {
        sent = ksDM->DoNewServerRequest(QStringLiteral("deleteRecords?&id=") + GridId,
                                        DeleteRecordsData(PrimaryIndexFields, DeletedKeys), answer);
    } catch (const EAbort &) {
        sent = false;
    }
    // The form shows its record as the server has it now.
    if (ParentEdit)
        ParentEdit->ShowRecordAfterActivity(false);
    return sent;
}

QString TGridFrameNew::DeleteRecordsData(const QString &KeyField, const QStringList &Keys)
{
    QString data = QStringLiteral("<Data>");
    for (const QString &key : Keys)
        data += QStringLiteral("<Row ") + KeyField + QStringLiteral("=\"") + key.toHtmlEscaped() + QStringLiteral("\" />");
    return data + QStringLiteral(" </Data>");
}
