// The add-in menu: one item per add-in with its installed version, its install or update and its removal.
#include "Client/helpers/TWaitMessage.h"
#include "Client/helpers/kClientTextIds.h"
#include "Client/helpers/kInstallerPackages.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/session/kAddinInstall.h"
#include "Client/session/TksDM.h"
#include "Client/session/kNetClientFiles.h"
#include "Client/shell/Mainp.h"
#include "Client/shell/MainpCommandRules.h"
#include "Client/shell/kAddins.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/ui/DialogService.h"

#include <QAction>
#include <QMenu>

namespace {

// The rows are reached by position: SetAddinsMenu casts the same index to TAddinKind for the
// add-in's data, so their order must match the enum's values and their number AddinKindCount. Id
// and Caption go to DoLocalize together as text id and default text.
const struct
{
    const char *Menu;
    int Id;
    const char16_t *Caption;
} kAddinItems[AddinKindCount] = {{"dvDispatcherPup", 877, u"Podpora za dv bližnjice"},
                                 {"OutlookAddinPup", 878, u"Dodatek za MS Outlook"},
                                 {"ExcelAddinPup", 880, u"Dodatek za MS Excel"},
                                 {"WordAddinPup", 879, u"Dodatek za MS Word"},
                                 {"dvDbSyncPup", 881, u"SQL Compact sinhronizacija"}};

bool IsOffice(TAddinKind kind) { return kind == TAddinKind::Outlook || kind == TAddinKind::Excel || kind == TAddinKind::Word; }

} // namespace

// Redraws the menu from the Visible and Version fields that AddinFields points to in ksDM. The
// install and removal handlers change Version first and then call this, so the caption and both
// sub-items follow the stored value. It does nothing until both ksDM and the menu exist.
void TMain::SetAddinsMenu()
{
    if (!ksDM || !InfoAddinsMenu)
        return;
    for (int i = 0; i < AddinKindCount; ++i) {
        const TAddinFields f = AddinFields(*ksDM, TAddinKind(i));
        const QString base = QString::fromLatin1(kAddinItems[i].Menu);
        // The three actions of an add-in share a base name: OutlookAddinPup,
        // OutlookAddinPup_posodobi and OutlookAddinPup_odstrani. All of them must be in
        // CommandActions before this runs, because the pointers are used directly.
        QAction *menu = CommandActions.value(base);
        menu->setVisible(*f.Visible);
        menu->setText(AddinMenuCaption(::DoLocalize(kAddinItems[i].Id, QString::fromUtf16(kAddinItems[i].Caption)), *f.Version,
                                       ::DoLocalize(891, QStringLiteral("ni nameščeno"))));
        // An empty Version means not installed. The same action then offers the install instead of
        // the update, and the removal item is hidden.
        CommandActions.value(base + QStringLiteral("_posodobi"))
                ->setText(f.Version->isEmpty() ? ::DoLocalize(890, QStringLiteral("Namesti")) : ::DoLocalize(75, QStringLiteral("Posodobi")));
        CommandActions.value(base + QStringLiteral("_odstrani"))->setText(::DoLocalize(888, QStringLiteral("Odstrani")));
        CommandActions.value(base + QStringLiteral("_odstrani"))->setVisible(!f.Version->isEmpty());
    }
}

// Installs or updates one add-in: runtime check, server list, version comparison, removal of older
// products if needed, install, then menu refresh. Each step can end the click with its own
// message, and the stored version changes only after an install that answers "OK".
void TMain::AddinPosodobiClick(int Addin)
{
    if (!ksDM || Addin < 0 || Addin >= AddinKindCount)
        return;
    const TAddinKind kind = TAddinKind(Addin);
    // An empty text means the check found nothing to report. Otherwise the text is shown and the
    // click ends before the server is asked for its list.
    const QString runtime = CheckAddinsNetFramework();
    if (!runtime.isEmpty()) {
        ShowInfoBox(runtime);
        return;
    }
    try {
        QString versions, error;
        if (!GetServerAddinVersions(versions, error)) {
            ShowErrorBox(::DoLocalize(kAddinListFailedTextId, QStringLiteral("Seznama dodatkov ni bilo mogoče dobiti s strežnika: %s1%"), {error}));
            return;
        }
        // The list is pairs such as "A=1.0;B=2.1". Splitting at the semicolons gives the lines in
        // which AddinPackage picks the package and AddinListVersion finds its version.
        const QStringList lines = versions.split(QLatin1Char(';'));
        const QString package = AddinPackage(kind, lines);
        const QString installed = AddinInstalledVersion(kind, package);
        // Without a package there is nothing to look up, so the server version stays empty and
        // AddinUpdateAction returns None.
        const QString server = package.isEmpty() ? QString() : AddinListVersion(lines, package);
        const TAddinUpdate action = AddinUpdateAction(!package.isEmpty(), installed, server);
        if (action == TAddinUpdate::None) {
            ShowInfoBox(::DoLocalize(886, QStringLiteral("Na voljo ni nobenega novega paketa!")));
            return;
        }
        // A failed removal is only logged; the install is still tried, and its own result decides
        // what the user is told.
        if (action == TAddinUpdate::RemoveThenInstall && !UninstallRelatedProducts(AddinUpgradeCode(kind, package)))
            ksDM->_ClientLog(QStringLiteral("The older products of ") + package + QStringLiteral(" were not all removed."), false, true);
        // The first attempt passes false and a failed one is repeated once with true. An empty
        // result counts as neither success nor failure: there is no second attempt, no error box
        // and no change to the stored version.
        QString result = InstallAddin(kind, package, false);
        if (!result.isEmpty() && result != QLatin1String("OK"))
            result = InstallAddin(kind, package, true);
        if (!result.isEmpty() && result != QLatin1String("OK")) {
            ShowErrorBox(::DoLocalize(868, QStringLiteral("Prišlo je do napake pri namestitvi paketa: %s1%"), {result}));
            return;
        }
        if (result == QLatin1String("OK")) {
            *AddinFields(*ksDM, kind).Version = server;
            SetAddinsMenu();
        }
    } catch (const EAbort &) {
        // This handler stands before the general one, so an abort leaves the method without a log
        // entry or an error box.
        throw;
    } catch (const std::exception &e) {
        // The menu stays as it was; the failure is told, not dropped.
        ksDM->_ClientLog(QStringLiteral("Add-in install: ") + QString::fromUtf8(e.what()), false, true);
        ShowErrorBox(::DoLocalize(868, QStringLiteral("Prišlo je do napake pri namestitvi paketa: %s1%"), {QString::fromUtf8(e.what())}));
    }
}

// Removes an add-in after the user confirms. The package comes from the kind alone, so unlike the
// install this needs no list from the server. Success empties the stored version and refreshes the
// menu; failure leaves both as they were.
void TMain::AddinOdstraniClick(int Addin)
{
    if (!ksDM || Addin < 0 || Addin >= AddinKindCount)
        return;
    const TAddinKind kind = TAddinKind(Addin);
    const QString question =
            IsOffice(kind)
                    ? ::DoLocalize(885, QStringLiteral("Ali ste prepričani da želite odstraniti programski dodatek za %s1% ?"),
                                   {kind == TAddinKind::Outlook ? QStringLiteral("Micoroft Outlook") : AddinProgramText(kind)})
                    : ::DoLocalize(885, QStringLiteral("Ali ste prepričani da želite odstraniti programski dodatek %s1% ?"),
                                   {kind == TAddinKind::Dispatcher ? QStringLiteral("\"dvDispather\"") : AddinProgramText(kind)});
    if (ConfirmDelete(question) != IDYES)
        return;
    TWaitMessage *wait = OpenWaitMessage(::DoLocalize(882, QStringLiteral("Odstranitev je v teku...")), nullptr);
    // Closes the wait window and restores the cursor on every way out, an exception included. The
    // paths that show a message box dismiss it and do the same work by hand, so that the wait
    // window is gone before the box opens and is not closed twice.
    auto close = ScopeGuard([&wait] {
        CloseWaitMessage(wait, nullptr);
        SetDefaultCursor();
    });
    const QString package = OfficeAddinPackage(kind);
    const bool removed = UninstallRelatedProducts(AddinUpgradeCode(kind, package));
    if (removed) {
        AddinFields(*ksDM, kind).Version->clear();
        SetAddinsMenu();
        close.dismiss();
        CloseWaitMessage(wait, nullptr);
        SetDefaultCursor();
        ShowInfoBox(::DoLocalize(884, QStringLiteral("Paket uspešno odstranjen!")));
        return;
    }
    // The log entry is written for each kind, while the error box appears only for the Office
    // add-ins. For the other kinds the guard closes the wait window on return.
    ksDM->_ClientLog(QStringLiteral("The add-in's products were not removed: ") + AddinUpgradeCode(kind, package), false, true);
    if (IsOffice(kind)) {
        close.dismiss();
        CloseWaitMessage(wait, nullptr);
        SetDefaultCursor();
        ShowErrorBox(::DoLocalize(883, QStringLiteral("Napaka pri odstranjevanju paketa!")));
    }
}
