// The log-in's add-in step: the spell-check dictionaries, the add-in offers and the managed library's
// companion components, as the server lists their packages and its variables allow them.
#include "Client/controls/kBrowserMessages.h"
#include "Client/helpers/kClientTextIds.h"
#include "Client/helpers/kInstallerPackages.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/session/kAddinInstall.h"
#include "Client/helpers/kOtherHelpers.h"
#include "Client/session/kNetClientFiles.h"
#include "Client/helpers/kShellHelpers.h"
#include "Client/session/TksDM.h"
#include "Client/session/kServerFiles.h"
#include "Client/shell/MainpCommandRules.h"
#include "Client/shell/PrijavForm.h"
#include "Client/shell/kAddins.h"
#include "Client/shell/kConnectionProfiles.h"
#include "Platform/os/Registry.h"
#include "Platform/rtl/Exception.h"
#include "Platform/ui/DialogService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Modes 1, 2 and 3 make an add-in visible, but only 1 and 2 can lead to an offer in
// LoginAddinStep. Any other text, an empty one included, keeps the add-in hidden.
bool IsInstallMode(const QString &mode)
{
    return mode == QLatin1String("1") || mode == QLatin1String("2") || mode == QLatin1String("3");
}

// The dictionaries are fetched when the server's stamp differs from the zip's; the zip then takes the
// server's stamp as its time, so that the next log-in finds them equal.
void RefreshDictionaries(TksDM &dm, const QString &serverStamp)
{
    if (serverStamp.isEmpty() || serverStamp == QLatin1String("@NULLSTRING@"))
        return;
    const QString folder = AddictDictionaryFolder();
    QDir().mkpath(folder);
    const QString zip = folder + QStringLiteral("Addict_Dict.zip");
    // Both sides are compared as text. With no zip on disk the local stamp is empty and cannot
    // equal the server's, so the first log-in fetches.
    if (DictionaryStamp(zip) == serverStamp)
        return;
    try {
        FetchSignedServerFile(QStringLiteral("Addict_Dict"), zip, false);
        // The pattern has to stay the same as the one in DictionaryStamp, otherwise the two texts
        // would never match and each log-in would fetch again.
        const QDateTime stamp = QDateTime::fromString(serverStamp, QStringLiteral("yyyyMMdd HH:mm:ss"));
        if (stamp.isValid()) {
            QFile f(zip);
            // Qt sets a file time only on an open file. ReadWrite keeps the content, where
            // WriteOnly alone would truncate the zip just fetched. The inner block closes the file
            // before it is unpacked.
            if (f.open(QIODevice::ReadWrite))
                f.setFileTime(stamp, QFileDevice::FileModificationTime);
        }
        UnzipToFolder(zip, folder);
    } catch (const std::exception &e) {
        // The log-in goes on without new dictionaries.
        dm._ClientLog(QStringLiteral("Addict_Dict: ") + QString::fromUtf8(e.what()), false, true);
    }
}

// An installed add-in gets the upgrade question with both versions, any other the first-install
// question with the server's version alone. The %s1%, %s2% and %s3% slots take the list's values
// in order.
QString OfferQuestion(TAddinKind kind, bool installed, const QString &installedVersion, const QString &serverVersion,
                      const QString &package)
{
    const QString twoBreaks = QStringLiteral("\r\n\r\n");
    const bool office = kind == TAddinKind::Outlook || kind == TAddinKind::Excel || kind == TAddinKind::Word;
    if (installed) {
        if (office)
            return ::DoLocalize(922,
                                QStringLiteral("Na voljo je novejša verzija programskega dodatka za %s1%.") + twoBreaks +
                                        QStringLiteral("Ali ga želite nadgraditi (iz verzije %s2% na %s3%)?"),
                                {AddinProgramText(kind), installedVersion, serverVersion});
        // The same text id as for the office programs, so the slots must keep the same order; only
        // the first differs, a package name instead of a program name.
        return ::DoLocalize(922,
                            QStringLiteral("Na voljo je novejša verzija programskega dodatka \"%s1%\".") + twoBreaks +
                                    QStringLiteral("Ali ga želite nadgraditi (iz verzije %s2% na %s3%)?"),
                            {package, installedVersion, serverVersion});
    }
    switch (kind) {
    case TAddinKind::Dispatcher:
        return ::DoLocalize(807,
                            QStringLiteral("Na voljo je nov programski dodatek \"dvDispatcher\".") + twoBreaks +
                                    QStringLiteral("Dodatek obstoječi programski paket razširi s funkcionalnostjo "
                                                   "hiperpovezav. Ali ga želite sedaj namestiti (verzija %s1%)?"),
                            {serverVersion});
    case TAddinKind::Outlook:
        return ::DoLocalize(849,
                            QStringLiteral(" Na voljo je nov programski dodatek za Microsoft Outlook.") + twoBreaks +
                                    QStringLiteral("Dodatek poveže Microsoft Outlook z dv. Ali ga želite sedaj namestiti (verzija %s1%)?"),
                            {serverVersion});
    case TAddinKind::Word:
        return ::DoLocalize(864,
                            QStringLiteral("Na voljo je nov programski dodatek za Microsoft Word.") + twoBreaks +
                                    QStringLiteral("Dodatek poveže Microsoft Word z dv. Ali ga želite sedaj namestiti (verzija %s1%)?"),
                            {serverVersion});
    case TAddinKind::Excel:
        return ::DoLocalize(865,
                            QStringLiteral("Na voljo je nov programski dodatek za Microsoft Excel.") + twoBreaks +
                                    QStringLiteral("Dodatek poveže Microsoft Excel z dv. Ali ga želite sedaj namestiti (verzija %s1%)?"),
                            {serverVersion});
    // This kind has no text of its own and takes the general question below the switch.
    case TAddinKind::DbSync: break;
    }
    // These are plain QString texts with %1 slots, not DoLocalize's %s1%. Each piece fills its own
    // slot before the two are joined.
    return QStringLiteral("Na voljo je nov programski dodatek \"%1\".").arg(package) + twoBreaks +
           QStringLiteral("Ali ga želite sedaj namestiti (verzija %1)?").arg(serverVersion);
}

} // namespace

// Gives the file's modification time to the second, as text, or an empty string when the file is
// missing or is a folder.
QString DictionaryStamp(const QString &fileName)
{
    const QFileInfo info(fileName);
    return info.isFile() ? info.lastModified().toString(QStringLiteral("yyyyMMdd HH:mm:ss")) : QString();
}

// With IsError the text is wrapped into an installation failure message; without it, Text itself
// opens the question. Any answer but yes changes nothing.
void OfferDisableAddins(TPrijavaForm &Form, const QString &Text, bool IsError)
{
    QString question = IsError ? ::DoLocalize(868, QStringLiteral("Prišlo je do napake pri namestitvi paketa: %s1%"), {Text}) : Text;
    question += QStringLiteral("\r\n") + ::DoLocalize(869, QStringLiteral("Ali želite izklopiti nameščanje dv dodatkov?"));
    if (ConfirmDelete(question) != IDYES)
        return;
    Form.DisableAddinsCB->setChecked(true);
    const QString profile = Form.ApplicationE->currentText();
    const TProfilePlace place = ProfileExists(profile);
    // A profile found in neither place gets no key here, so the tick then lasts only in the form.
    if (!place.InUser && !place.InMachine)
        return;
    // The choice goes under the current user even when the profile exists only for the machine;
    // OpenKey with true creates the user's key if needed.
    TRegistry reg(HKEY_CURRENT_USER);
    if (reg.OpenKey(ProfileKey(profile), true))
        reg.WriteString(QStringLiteral("DisableAddins"), QStringLiteral("1"));
}

// Runs the whole step in order: browser setting, server list, dictionaries, reset of the add-in
// fields, then one pass over the list's lines. Failures caught here are logged or shown and do not
// stop the log-in.
void LoginAddinStep(TPrijavaForm &Form)
{
    if (!ksDM)
        return;
    TksDM &dm = *ksDM;
    try {
        SetBrowserEmulation();
    } catch (const std::exception &e) {
        dm._ClientLog(QStringLiteral("SetBrowserEmulation: ") + QString::fromUtf8(e.what()));
    }
    QString versions, error;
    if (!GetServerAddinVersions(versions, error)) {
        // Logged already; the log-in goes on without offers.
        ShowWarningBox(::DoLocalize(kAddinListFailedTextId, QStringLiteral("Seznama dodatkov ni bilo mogoče dobiti s strežnika: %s1%"), {error}));
        return;
    }
    const QStringList lines = versions.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    RefreshDictionaries(dm, AddinListVersion(lines, QStringLiteral("Addict_Dict")));

    // Empty text means the runtime is there. Otherwise it is the message that blocks installing
    // and is shown once at the end.
    const QString runtime = CheckAddinsNetFramework();
    // Everything starts hidden, so an add-in the server no longer lists does not stay visible from
    // an earlier run.
    for (int i = 0; i < AddinKindCount; ++i)
        *AddinFields(dm, TAddinKind(i)).Visible = false;
    dm.Quellith_Visible = false;
    NetClientFileVersion(dm.Quellith_Version);
    // Read once before the loop, so a box ticked through OfferDisableAddins does not alter how the
    // remaining lines are handled.
    const bool disabled = Form.DisableAddinsCB->isChecked();

    bool noted = false;
    for (const QString &line : lines) {
        // The first equals sign splits the line: "Addict_Dict=5" gives the name Addict_Dict and
        // the version 5. A line without one is a name with an empty version.
        const int eq = line.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? line.trimmed() : line.left(eq).trimmed();
        const QString server = eq < 0 ? QString() : line.mid(eq + 1).trimmed();
        if (server == QLatin1String("@NULLSTRING@"))
            continue;
        if (name == QLatin1String("QuellithComponents")) {
            // These components are updated without a question. The test is for a different
            // version, not a newer one, so an older server version is installed too.
            if (runtime.isEmpty() && NetClientComponentsVersion() != server &&
                dm.VariableText(QStringLiteral("InstallQuellith")) != QLatin1String("0")) {
                try {
                    UpdateNetClientComponents();
                } catch (const std::exception &e) {
                    dm._ClientLog(QStringLiteral("QuellithComponents: ") + QString::fromUtf8(e.what()), false, true);
                    ShowWarningBox(QString::fromUtf8(e.what()));
                }
            }
            continue;
        }
        TAddinKind kind;
        if (!AddinKindOfPackage(name, kind))
            continue;
        const QString package = AddinPackage(kind, lines);
        // Office kinds must match the exact package chosen for this computer, so one kind is not
        // offered twice; Dispatcher and DbSync are exempt from the name test.
        if (package.isEmpty() || (kind != TAddinKind::Dispatcher && kind != TAddinKind::DbSync && package != name))
            continue; // no such office program here, or another generation's line
        // The fields are pointers into the data module, so the writes below change its values
        // directly.
        const TAddinFields fields = AddinFields(dm, kind);
        const QString mode = dm.VariableText(AddinInstallModeVariable(kind));
        if (!runtime.isEmpty()) {
            if (disabled)
                continue;
            // Only mode 1 counts towards the closing question; modes 2 and 3 still show the
            // installed version.
            noted = noted || mode == QLatin1String("1");
            if (IsInstallMode(mode)) {
                *fields.Visible = true;
                *fields.Version = AddinInstalledVersion(kind, package);
            }
            continue;
        }
        *fields.Version = AddinInstalledVersion(kind, package);
        if (!IsInstallMode(mode))
            continue;
        *fields.Visible = true;
        const bool installed = !fields.Version->isEmpty();
        // Mode 1 covers upgrades and first installs, mode 2 upgrades only, mode 3 neither. With
        // the disable box ticked, mode 1 still upgrades an installed add-in but does not offer a
        // missing one.
        const bool due = (mode == QLatin1String("1") && (installed || !disabled)) || (mode == QLatin1String("2") && installed);
        if (!due || !IsNewerVersion(*fields.Version, server))
            continue;
        if (ConfirmDelete(OfferQuestion(kind, installed, *fields.Version, server, package)) != IDYES)
            continue;
        // "OK" records the server's version without asking the system again. An empty result
        // passes silently and leaves the field as it was; other text is taken as the error.
        const QString result = InstallAddin(kind, package, false);
        if (result == QLatin1String("OK"))
            *fields.Version = server;
        else if (!result.isEmpty())
            OfferDisableAddins(Form, result, true);
    }
    // Asked after the loop, so several blocked packages lead to one question rather than one each.
    if (noted)
        OfferDisableAddins(Form, runtime, false);
}
