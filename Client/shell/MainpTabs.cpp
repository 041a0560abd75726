// The main window's tab row: the tabs of the forms, pinned tabs and the new-tab tab.
#include "Client/shell/Mainp.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"

#include <QTabBar>

int TMain::GetNewMultiTab()
{
    if (!MultiTabControl)
        return -1;
    if ((ksDM && ksDM->OffLine) || UseCurrentMultiTabIndex)
        return MultiTabControl->currentIndex();
    // The new-tab tab goes to the new form; a fresh one stands behind it.
    const int index = MultiTabControl->count() - 1;
    MultiTabControl->addTab(::DoLocalize(244, QStringLiteral("Nov ...")));
    return index;
}

void TMain::SetMultiTabCaption(int MultiTabIndex, const QString &SetCaption)
{
    if (MultiTabIndex >= 0 && MultiTabControl && MultiTabIndex < MultiTabControl->count())
        MultiTabControl->setTabText(MultiTabIndex, SetCaption);
}

bool TMain::IsPinnedTab(int TabIndex) const { return TabIndex >= 0 && TabIndex < PinedTabs.size(); }

void TMain::ActivateForm(QWidget *Form, bool Reset, const QString &Context)
{
    Q_UNUSED(Reset);
    Q_UNUSED(Context);
    if (!Form)
        return;
    ActiveForm = Form;
    Form->show();
    Form->raise();
}

void TMain::ActivateTab(int TabIndex)
{
    if (TabIndex < 0 || TabIndex >= PinedTabs.size() || !ksDM)
        return;
    TClientDataSet *prefs = ksDM->kusUserPreferenceCDS.get();
    if (!prefs->Active() ||
        !prefs->Locate(QStringLiteral("kusUserPreferenceId"), Variant(PinedTabs.at(TabIndex).toInt()), {}))
        return;
    MultiTabControl->setCurrentIndex(TabIndex);
    ProcessUrl(prefs->FieldByName(QStringLiteral("Context"))->AsString(), false);
}
