// The central bank's B2B receive and the check of signed documents. The B2B service's client lives in the
// managed library with the signature subsystem; until then the application server stands in for it: it
// hands out the waiting packages of a report group through its file service ("check:B2BReceive:<group>"
// answers how many it booked and confirmed).
#include "Client/helpers/kClientTextIds.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/session/TksDM.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/Variant.h"

int TksDM::ReceiveAndConfirmDataFromB2BWS(const QString &REPORTGROUPTYPE, bool ShowEmptyMessages)
{
    if (REPORTGROUPTYPE != QLatin1String("1") && REPORTGROUPTYPE != QLatin1String("2"))
        return 0;
    int received = 0;
    try {
        const QString answer = GetFileFromServer(QStringLiteral("check:B2BReceive:") + REPORTGROUPTYPE).Deref().ToString();
        bool ok = false;
        received = answer.trimmed().toInt(&ok);
        if (!ok || received < 0)
            throw Exception(QStringLiteral("The B2B service answered \"%1\" in place of a number of packages.").arg(answer.left(80)));
    } catch (const EAbort &) {
        throw;
    } catch (const std::exception &e) {
        const QString text = QStringLiteral("B2B receive of report group %1: %2").arg(REPORTGROUPTYPE, QString::fromUtf8(e.what()));
        _ClientLog(text, false, true);
        ShowErrorBox(text);
        return 0;
    }
    _ClientLog(QStringLiteral("B2B receive of report group %1: %2 packages").arg(REPORTGROUPTYPE).arg(received));
    if (received > 0)
        ShowInfoBox(::DoLocalize(kB2BReceivedTextId, QStringLiteral("Prevzetih sporočil: %s1%"), {QString::number(received)}));
    else if (ShowEmptyMessages)
        ShowInfoBox(::DoLocalize(kB2BNothingWaitingTextId, QStringLiteral("Ni novih sporočil za prevzem.")));
    return received;
}

