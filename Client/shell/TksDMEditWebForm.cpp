// The web form the newer server defines for a view, opened by the edit opening in a tab of the main window.
#include "Client/session/TksDM.h"

#include "Client/shell/AppPageFrm.h"
#include "Client/shell/Mainp.h"
#include "Client/shell/TMultiTabBar.h"

#include <QLayout>

// Loads the form before a tab is requested, so a failed load leaves no empty tab behind. With no
// main window or no right-hand panel, the page opens as a window of its own.
void TksDM::ShowEditWebForm(QObject *SenderForm, int ksFormId, const QString &Context, const QString &Caption)
{
    TMain *main = TMain::MainWindow();
    auto *page = new TAppPage(nullptr);
    page->setAttribute(Qt::WA_DeleteOnClose);
    try {
        page->LoadFormWithDataSet(ksFormId, Context, nullptr, nullptr, nullptr);
    } catch (...) {
        // The page has no parent yet and was never shown, so nothing else would free it.
        delete page;
        throw;
    }
    page->setWindowTitle(Caption);
    page->SenderForm = SenderForm;
    if (!main || !main->PanelDesnaStran) {
        page->show();
        return;
    }
    page->MultiTabIndex = main->GetNewMultiTab();
    page->setParent(main->PanelDesnaStran);
    page->setWindowFlags(Qt::Widget);
    page->setContentsMargins(0, 0, 0, 0);
    if (main->PanelDesnaStran->layout())
        main->PanelDesnaStran->layout()->addWidget(page);
    page->resize(main->PanelDesnaStran->size());
    // The index is checked against the row first, since the page is shown even when it has no
    // matching tab.
    if (main->MultiTabControl && page->MultiTabIndex >= 0 && page->MultiTabIndex < main->MultiTabControl->count())
        main->MultiTabControl->setCurrentIndex(page->MultiTabIndex);
    page->show();
    main->ActivateForm(page, false, nullptr, false);
}
