/*
 * Opens the registered wizard windows modally for callers that know only their interfaces. Each
 * launcher looks up its factory in the table shared through WizardWindows(), creates the window,
 * copies the arguments into its fields, runs ShowModal and reads back what the window left there.
 * The factory has to be registered before the launcher is called; otherwise NotYetAvailable
 * answers with 2, which callers see as a cancel. The window lives only for the call, so results
 * are copied out before it is destroyed.
 */
#include "Client/helpers/kWizardLaunchers.h"

#include "Client/helpers/kBase64Texts.h"
#include "Client/helpers/kLocalization.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kStyleSettings.h"
#include "Platform/rtl/Base64.h"
#include "Platform/rtl/ScopeGuard.h"


// Defined out of line so that both classes have one home for their virtual tables; being virtual,
// they let a unique_ptr to the interface destroy the real window.
IWizardWindow::~IWizardWindow() = default;
IRVEditor::~IRVEditor() = default;

TWizardWindows &WizardWindows()
{
    // Built on the first call, so a factory can be registered from any start-up code whatever the
    // order of static initialisation.
    static TWizardWindows windows;
    return windows;
}

int NotYetAvailable(const QString &name)
{
    ShowInfoBox(QStringLiteral("Za \"%1\" v programu ni prijavljenega okna ali storitve.").arg(name));
    return 2;
}

int ShowSelectWizard(const QString &Title, const QString &SubTitle, const QString &PickList, const QString &PickValues,
                     const QString &DefaultValue, const QString &Extra_Settings, int ShowOnMonitor, QString &Result)
{
    // Emptied before the lookup, so an unregistered or cancelled window never leaves the caller's
    // previous value in place.
    Result.clear();
    if (!WizardWindows().SelectWizard)
        return NotYetAvailable(QStringLiteral("TSelectWizard"));
    const std::unique_ptr<ISelectWizard> w = WizardWindows().SelectWizard(DialogOwnerForm());
    w->Wizard.Title = Title;
    w->Wizard.SubTitle = SubTitle;
    w->PickList = PickList;
    w->PickValues = PickValues;
    w->DefaultValue = DefaultValue;
    w->Wizard.Extra_Settings = Extra_Settings;
    w->Wizard.ShowOnMonitor = ShowOnMonitor;
    // Any monitor number but 0 turns on the window's own placement.
    w->Wizard.DesignedPosition = ShowOnMonitor != 0;
    const int result = w->ShowModal();
    if (result == 1)
        Result = w->ResultPickValue;
    return result;
}

int ShowDataSetWizard(const TDataSetWizardRequest &Request, QString &DataPacket, QString &SelectedRows,
                      QString &AppliedFilters)
{
    // Only SelectedRows is reset this early: with no window registered, DataPacket and
    // AppliedFilters go back to the caller unchanged.
    SelectedRows.clear();
    if (!WizardWindows().DataSetWizardForm)
        return NotYetAvailable(QStringLiteral("TDataSetWizardForm"));
    const std::unique_ptr<IDataSetWizardForm> w = WizardWindows().DataSetWizardForm(Request.Owner);
    TWizardSettings &s = w->Wizard;
    s.FormCaption = Request.FormCaption;
    s.Title = Request.Title;
    s.SubTitle = Request.SubTitle;
    s.PriorBtnEnabled = Request.PriorBtnEnabled;
    w->NoBtns = Request.NoBtns;
    w->SimpleFilterVisible = Request.SimpleFilterVisible;
    w->CommonPanelVisible = Request.CommonPanelVisible;
    s.CancelVisible = Request.CancelVisible;
    s.SystemMenu = Request.CancelVisible; // no close box where the user may not cancel
    w->ksViewId = Request.ksViewId;
    w->ksLayoutId = Request.ksLayoutId;
    w->CustomData = Request.CustomData;
    w->CheckMaxValue = Request.CheckMaxValue;
    w->CheckMaxValueFieldName = Request.CheckMaxValueFieldName;
    w->MaxValueCalc = Request.MaxValueCalc;
    w->AppliedFilters = AppliedFilters;
    bool ok = false;
    // Text that is no number falls back to type 1, while a valid "0" is passed on as 0.
    const int multiSelectType = Request.MultiSelectType.trimmed().toInt(&ok);
    w->SetFrameData(Base64DecodeSkipping(DataPacket.toLatin1()), ok ? multiSelectType : 1);
    // From here a cancelled run returns an empty packet; only results 1 and 6 fill it again.
    DataPacket.clear();
    if (Request.Width != 0)
        w->Width = ScaleToScreenDpi(Request.Width, 96);
    if (Request.Height != 0)
        w->Height = ScaleToScreenDpi(Request.Height, 96);
    if (Request.IsLastStep)
        s.NextCaption = LocalizeText(330, QStringLiteral("Dokončaj"));
    const int result = w->ShowModal();
    if (result == 1 || result == 6) {
        DataPacket = QString::fromLatin1(Base64Encode(w->FrameData()));
        if (w->FramePrimaryIndexFieldsExist())
            SelectedRows = w->FrameSelectedRows();
    }
    AppliedFilters = w->AppliedFilters;
    return result;
}

int ShowMemoWizard(const QString &Title, const QString &SubTitle, const QString &Text, bool PriorBtnEnabled,
                   bool SaveVisible, bool PrintVisible, bool CancelVisible, const QString &PriorCaption,
                   const QString &NextCaption, int Print_Layout)
{
    // With nothing to show, the caller gets the cancelled result and no message.
    if (Text.isEmpty())
        return 2;
    if (!WizardWindows().MemoWizard)
        return NotYetAvailable(QStringLiteral("TMemoWizard"));
    SetHourglassCursor();
    // Restores the cursor if creating or filling the window throws; the explicit call before
    // ShowModal is still needed, since the guard runs only after the window has closed.
    auto cursor = ScopeGuard([] { SetDefaultCursor(); });
    const std::unique_ptr<IMemoWizard> w = WizardWindows().MemoWizard(DialogOwnerForm());
    TWizardSettings &s = w->Wizard;
    s.Title = Title;
    s.SubTitle = SubTitle;
    w->MemoTakesSampleFont = true;
    w->Text = Text;
    w->SaveVisible = SaveVisible;
    w->SaveCaption = LocalizeText(786, QStringLiteral("Shrani"));
    w->PrintVisible = PrintVisible;
    w->PrintCaption = LocalizeText(78, QStringLiteral("Natisni"));
    s.PriorBtnEnabled = PriorBtnEnabled;
    s.PriorCaption = PriorCaption;
    // An empty caption hides its button here, so the window's own caption is never used for Back
    // or Next.
    s.PriorBtnVisible = !PriorCaption.isEmpty();
    s.NextCaption = NextCaption;
    s.NextBtnVisible = !NextCaption.isEmpty();
    s.CancelVisible = CancelVisible;
    w->Print_Layout = Print_Layout;
    SetDefaultCursor();
    return w->ShowModal();
}
