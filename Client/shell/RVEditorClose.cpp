#include "Client/shell/RVEditorClose.h"

#include "Client/reports/RVARibbonFrm.h"
#include "Client/session/TksDM.h"
#include "Client/session/kServerPrinting.h"
#include "Client/shell/Mainp.h"

#include <exception>

void RVEditor_OnClose(TRVEditor *Sender)
{
    if (!Sender)
        return;
    Sender->PrepareForClose();
    if (Sender->MultiTabIndex >= 0) {
        const int index = Sender->MultiTabIndex;
        Sender->MultiTabIndex = -1;
        if (TMain *main = TMain::MainWindow())
            main->DeleteMultiTab(index, Sender->SenderForm.data(), false);
    }
    // The editor goes once its close is over, also when the activity fails.
    Sender->deleteLater();
    TksDM *dm = ksDM;
    if (!dm || Sender->CheckInOutAction == -1)
        return;
    QString files = Sender->FileName;
    if (Sender->CheckInOutAction == 1022 || Sender->CheckInOutAction == 3911) {
        const QString rendered = PrintRvxmlDocument(3, Sender->kdsDocumentVersionId, Sender->FileName, 4, -1);
        if (!rendered.isEmpty()) {
            dm->AddToTempFiles(rendered);
            files += QLatin1Char('#') + rendered;
        }
    }
    // The close runs inside the window's close event: a failure goes to the application's handler.
    try {
        dm->ExecuteAction(TMain::MainWindow(), 4, Sender->CheckInOutAction, -1, -1, -1, files, QString(),
                          QString::number(Sender->kdsDocumentVersionId), false);
    } catch (const std::exception &e) {
        dm->AppException(Sender, e);
    }
}
