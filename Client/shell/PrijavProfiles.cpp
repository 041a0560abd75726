// The login form's connection profiles: listing, loading, saving, the default and deleting.
#include "Client/shell/PrijavForm.h"

#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kProjectFolders.h"
#include "Client/helpers/kShellHelpers.h"
#include "Client/shell/kConnectionProfiles.h"
#include "Platform/os/Registry.h"
#include "Platform/ui/DialogService.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QToolButton>

namespace {

// Switches are stored as the text "1" or "0". The loader tests each for equality with "1", so a
// missing value reads as off.
QString Flag(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

// The hourglass while the registry is written, whatever ends the save.
struct TWaitCursor
{
    // Qt stacks override cursors, so each set needs exactly one restore. Tying the pair to the
    // object's lifetime also covers the early return when the profile key cannot be opened.
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

// The code travels as item data behind the caption, so a loaded profile's language is found by
// code, whatever the caption says.
void TPrijavaForm::AddLanguageChoice(const QString &Code, const QString &Caption) { LanguageE->addItem(Caption, Code); }

// NameToSelect works both ways: the caller passes a wanted name, or passes it empty with
// TakeRegistryDefault set and gets the registry's default back. The user's root is read before the
// machine's, so the user's default wins and a name found in both is listed once. The combo's
// signals are blocked throughout; the explicit SelectProfile call at the end does the loading,
// once, after the list is complete.
void TPrijavaForm::FillProfileList(QString &NameToSelect, bool TakeRegistryDefault, const QString &Filter)
{
    QStringList listed;
    bool first = true;
    for (TRegRoot root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        // A fixed list of allowed applications is looked up among the user's own profiles only.
        if (root == HKEY_LOCAL_MACHINE && !AllowedApplications.isEmpty())
            break;
        TRegistry reg(root);
        if (!reg.OpenKeyReadOnly(QLatin1String(ProfilesKey)))
            continue;
        if (reg.ReadString(QStringLiteral("AdvancedAllowed")) == QLatin1String("1"))
            AdvancedAllowed = true;
        // The old entries are cleared once, at the first root that opens, so the second root adds
        // to the list instead of replacing it.
        if (first) {
            const QSignalBlocker block(ApplicationE);
            ApplicationE->clear();
            first = false;
        }
        // Names from the allowed list may have no profile behind them. The ConnectionType test
        // below drops these, along with keys that hold no usable profile.
        const QStringList candidates = AllowedApplications.isEmpty() ? reg.GetKeyNames() : AllowedApplications;
        if (TakeRegistryDefault && NameToSelect.isEmpty())
            NameToSelect = reg.ReadString(QStringLiteral("DefaultApplication"));
        for (const QString &name : candidates) {
            TRegistry profile(root);
            if (!profile.OpenKeyReadOnly(ProfileKey(name)) ||
                profile.ReadString(QStringLiteral("ConnectionType")).isEmpty() || listed.contains(name))
                continue;
            if (!Filter.isEmpty() &&
                profile.ReadString(QStringLiteral("ProjectName")).compare(Filter, Qt::CaseInsensitive) != 0)
                continue;
            listed << name;
            // Adding the first item to an empty combo makes it current, which would signal a
            // selection before the wanted one is set.
            const QSignalBlocker block(ApplicationE);
            ApplicationE->addItem(name);
        }
    }
    {
        const QSignalBlocker block(ApplicationE);
        // A name that is not in the list gives index -1, which leaves nothing selected.
        ApplicationE->setCurrentIndex(ApplicationE->findText(NameToSelect, Qt::MatchExactly));
    }
    Old_ApplicationE_ItemIndex = ApplicationE->currentIndex();
    SelectProfile(ApplicationE->currentText());
}

// Shows the named profile, taking the user's copy before a machine-wide one. A name with no stored
// profile keeps the field values and only refreshes visibility. Captions are localized last,
// because loading may change the selected language.
void TPrijavaForm::SelectProfile(const QString &Name)
{
    if (Name.isEmpty()) {
        UpdateFieldVisibility();
        return;
    }
    const TProfilePlace place = ProfileExists(Name);
    TRegistry reg(place.InUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE);
    if ((place.InUser || place.InMachine) && reg.OpenKeyReadOnly(ProfileKey(Name)))
        LoadConnectionProfile(reg, Name);
    else
        UpdateFieldVisibility();
    LocalizeCaptions(SelectedLanguageCode());
}

// Fills the form from an open profile key. Values that a user may override are first held in local
// strings, then overlaid from the user's key if the profile is machine-wide, and only then put
// into the controls. Field visibility is worked out at the end, when all the values it may depend
// on are in place.
void TPrijavaForm::LoadConnectionProfile(TRegistry &Key, const QString &ProfileName)
{
    auto read = [&](const char *name) { return Key.ReadString(QString::fromLatin1(name)); };
    DCOMServerNameE->setText(read("DCOMServerName"));
    WEBServerUrlE->setText(read("WEBServerUrl"));
    WEBServerSUrlE->setText(read("WEBServerSUrl"));
    {
        const QSignalBlocker block(ConnectionTypeE);
        ConnectionTypeE->setCurrentIndex(ConnectionTypeE->findText(read("ConnectionType"), Qt::MatchExactly));
    }
    QString language = read("Language");
    SQLServerNameE->setText(read("SQLServerName"));
    SQLDatabaseNameE->setText(read("SQLDatabaseName"));
    ApplicationIdE->setText(read("ApplicationId"));
    WebAppBackupURL = read("WebAppBackupURL");
    QString color = read("DefaultColor");
    QString project = read("ProjectName");
    // Profiles without a ProjectName fall back on the numeric value: "0" gives PRODUKCIJA, "2"
    // gives TEST, and anything else, such as "1" or an empty text, gives RAZVOJ. With neither
    // value present, the environment selection stays as it was.
    if (project.isEmpty() && Key.ValueExists(QStringLiteral("TestEnviromnent"))) {
        const QString test = read("TestEnviromnent");
        project = test == QLatin1String("0") ? QStringLiteral("PRODUKCIJA")
                  : test == QLatin1String("2") ? QStringLiteral("TEST")
                                               : QStringLiteral("RAZVOJ");
    }
    if (!project.isEmpty())
        SelectEnvironment(project);
    {
        const QSignalBlocker block(ProxyTypeE);
        ProxyTypeE->setCurrentIndex(ProxyTypeIndex(read("ProxyType")));
    }
    ProxyE->setText(read("Proxy"));
    Proxy_Auth = read("Proxy_Auth") == QLatin1String("1");
    Proxy_Username = read("Proxy_Username");
    Proxy_Password.clear();
    // Records which profile may have a password in the keyring, so that saving or deleting it
    // later knows to remove the entry. It is set before the password is read, so it holds even
    // when that read throws.
    keyringProfile.clear();
    if (Proxy_Auth || Key.ValueExists(QStringLiteral("Proxy_Password")))
        keyringProfile = ProfileName;
    // A password that cannot be read does not stop the load: the message is shown, Proxy_Password
    // stays empty as cleared above, and the remaining fields are still filled.
    try {
        Proxy_Password = ReadProxyPassword(Key, ProfileName);
    } catch (const EProxyPasswordFormat &) {
        ShowInfoBox(QStringLiteral("Proxy password is not in right (crypted) format."));
    } catch (const std::exception &e) {
        ShowInfoBox(QString::fromUtf8(e.what()));
    }
    QString supported = read("SupportedLanguages");
    UseWindowsUserCB->setChecked(read("UseWindowsUser") == QLatin1String("1"));
    PrevajanjeCB->setChecked(read("TranslateMode") == QLatin1String("1"));
    QString doSign = read("DoSign");
    DocumentImportDefaultCB->setChecked(read("DocumentImportDefault") == QLatin1String("1"));
    QString disableAddins = read("DisableAddins");

    // A machine-wide profile takes the user's own values where the user has them.
    TRegistry user(HKEY_CURRENT_USER);
    // Points to the key for the personal values: certificate, login names and system version. For
    // a machine-wide profile this is the user's key alone, with no fallback to the machine's
    // values; if the user has no such key, they read as empty.
    TRegistry *rest = &Key;
    if (Key.RootKey() == HKEY_LOCAL_MACHINE) {
        user.OpenKeyReadOnly(QLatin1Char('\\') + Key.CurrentPath());
        rest = &user;
        auto over = [&](const char *name, QString &value) {
            // Only a non-empty user value replaces the machine's. A user key without Language, for
            // example, leaves the machine's language in force.
            const QString mine = user.HasCurrentKey() ? user.ReadString(QString::fromLatin1(name)) : QString();
            if (!mine.isEmpty())
                value = mine;
        };
        over("DisableAddins", disableAddins);
        over("DoSign", doSign);
        over("SupportedLanguages", supported);
        over("DefaultColor", color);
        over("Language", language);
    }
    auto readRest = [&](const char *name) {
        return rest->HasCurrentKey() ? rest->ReadString(QString::fromLatin1(name)) : QString();
    };
    DisableAddinsCB->setChecked(disableAddins == QLatin1String("1"));
    bool ok = false;
    // Only 0 to 2 are accepted as an index: "2" selects entry 2, while "7", "-1" or an empty text,
    // for which ok is false, select entry 0.
    const int sign = doSign.trimmed().toInt(&ok);
    {
        const QSignalBlocker block(CmbCert);
        CmbCert->setCurrentIndex(ok && sign >= 0 && sign <= 2 ? sign : 0);
    }
    SetColorBoxValue(color);
    {
        const QSignalBlocker block(LanguageE);
        LanguageE->clear();
        // The language list is rebuilt for each profile. An empty list of supported languages
        // means no restriction, so every known language is offered.
        for (const auto &[code, caption] : LanguageChoices())
            if (supported.isEmpty() || LanguageListHas(supported, QString::fromLatin1(code)))
                AddLanguageChoice(QString::fromLatin1(code), QString::fromUtf16(caption));
        // A language that is not offered falls back to the first entry, while keptLanguage below
        // still holds the code the profile asked for.
        const int index = LanguageE->findData(language);
        LanguageE->setCurrentIndex(index >= 0 ? index : 0);
    }
    keptLanguage = language;
    // A single available certificate is selected whatever the profile stores.
    if (ClientCertE->count() == 1) {
        ClientCertE->setCurrentIndex(0);
    } else {
        const QString id = readRest("ClientCertId");
        // The stored id may carry more text after an equals sign, so only the part before it
        // counts, without spaces: "AB 12=x" becomes "AB12". It is compared with the same part of
        // each item's data. An empty thumbprint matches nothing and leaves no certificate
        // selected.
        const qsizetype eq = id.indexOf(QLatin1Char('='));
        QString thumbprint = eq > 0 ? id.left(eq) : id;
        thumbprint.remove(QLatin1Char(' '));
        int index = -1;
        for (int i = 0; i < ClientCertE->count() && index < 0; ++i)
            if (!thumbprint.isEmpty() &&
                ClientCertE->itemData(i).toString().section(QLatin1Char('='), 0, 0) == thumbprint)
                index = i;
        ClientCertE->setCurrentIndex(index);
    }
    UpdateCertificateHint();
    if (UseWindowsUserCB->isChecked())
        UserNameE->setText(GetWindowsUserName());
    else
        UserNameE->setText(readRest("LastLogin"));
    // Username is the fallback when no last login is recorded, or when the Windows user name came
    // back empty.
    if (UserNameE->text().isEmpty())
        UserNameE->setText(readRest("Username"));
    SystemVersion = readRest("SystemVersion");
    UpdateFieldVisibility();
}

// Saves the form under the current name, in the user's root. F narrows the save to language and
// colour and overrides A. A leaves out the connection fields, and E then still has DoSign written.
// B reports an empty name or one with a semicolon; without it an empty name returns silently and
// the semicolon is not checked. C refills the list and D confirms with a message.
void TPrijavaForm::SaveConnectionProfile(bool A, bool B, bool C, bool D, bool E, bool F)
{
    // Copied up front, because refilling the list below can change the combo's current text before
    // the confirmation is shown.
    const QString name = ApplicationE->currentText();
    if (B) {
        if (name.isEmpty()) {
            ShowInfoBox(Localize(7, QStringLiteral("Naziv aplikacije ni vpisan.")));
            SafeSetFocus(ApplicationE);
            return;
        }
        if (name.contains(QLatin1Char(';'))) {
            ShowInfoBox(LocalizeWithArgs(838, QStringLiteral("Naziv aplikacije ne sme vsebovati črke %s1%."),
                                         {QStringLiteral(";")}));
            SafeSetFocus(ApplicationE);
            return;
        }
    } else if (name.isEmpty()) {
        return;
    }
    {
        TWaitCursor wait;
        TRegistry reg(HKEY_CURRENT_USER);
        // The key is created if missing. Saving a profile that was loaded from the machine's root
        // thus makes a user copy, which SelectProfile prefers from then on.
        if (!reg.OpenKey(ProfileKey(name), true)) {
            ShowInfoBox(Localize(8, QStringLiteral("Nastavitve ni moč shraniti. Verjetno nimate potrebnih pristojnosti.")));
            return;
        }
        // The profile's values go to the file in one write; a keyring fault is shown once it is done.
        TRegistryBatch batch(HKEY_CURRENT_USER);
        QString keyringError;
        // Hands on whether the field is shown along with its text, so the outcome depends on
        // visibility as well as content.
        auto put = [&](const char *value, const QString &text, bool shown) {
            WriteOrDeleteValue(reg, QString::fromLatin1(value), text, shown);
        };
        auto shown = [](QWidget *w) { return Shown(w); };
        if (F) {
            reg.WriteString(QStringLiteral("Language"), SelectedLanguageCode());
            reg.WriteString(QStringLiteral("DefaultColor"), ColorBoxValue());
        } else if (!A) {
            const bool proxyShown = shown(ProxyE);
            put("DCOMServerName", DCOMServerNameE->text(), shown(DCOMServerNameE));
            put("WEBServerUrl", WEBServerUrlE->text(), shown(WEBServerUrlE));
            put("WEBServerSUrl", WEBServerSUrlE->text(), shown(WEBServerSUrlE));
            reg.WriteString(QStringLiteral("ConnectionType"), ConnectionTypeE->currentText());
            reg.WriteString(QStringLiteral("Language"), SelectedLanguageCode());
            put("SQLServerName", SQLServerNameE->text(), shown(SQLServerNameE));
            put("SQLDatabaseName", SQLDatabaseNameE->text(), shown(SQLDatabaseNameE));
            reg.WriteString(QStringLiteral("DefaultColor"), ColorBoxValue());
            put("Username", UserNameE->text(), shown(UserNameE));
            put("ProjectName", NativeProjectName(VersionTypeCombo->currentText()), shown(VersionTypeCombo));
            // The mode as its code: every language reads it back the same.
            put("ProxyType", QString::number(qMax(0, ProxyTypeE->currentIndex())), shown(ProxyTypeE));
            put("Proxy", ProxyE->text(), proxyShown);
            put("Proxy_Auth", Flag(Proxy_Auth), proxyShown);
            put("Proxy_Username", Proxy_Username, proxyShown);
            // The password goes to the keyring; the registry keeps none, not even an old enciphered one.
            if (reg.ValueExists(QStringLiteral("Proxy_Password")))
                reg.DeleteValue(QStringLiteral("Proxy_Password"));
            // The keyring is asked only for a proxy with credentials, now or as the profile was loaded.
            try {
                // A shown proxy with credentials and a password writes the keyring entry.
                // Otherwise the entry is removed, but only if it belongs to this same profile:
                // loading "A" and saving as "B" without a password leaves A's entry alone.
                if (proxyShown && Proxy_Auth && !Proxy_Password.isEmpty()) {
                    ProxyPasswordStore().Write(name, Proxy_Password);
                    keyringProfile = name;
                } else if (keyringProfile.compare(name, Qt::CaseInsensitive) == 0) {
                    ProxyPasswordStore().Remove(name);
                    // Cleared only after the removal succeeded; if it throws, the record stays and
                    // a later save tries again.
                    keyringProfile.clear();
                }
            } catch (const std::exception &e) {
                keyringError = QString::fromUtf8(e.what());
            }
            reg.WriteString(QStringLiteral("ExePath"), ProgramPath);
            put("ApplicationId", ApplicationIdE->text(), shown(ApplicationIdE));
            // This value has no field of its own, so being non-empty takes the place of being
            // shown.
            put("WebAppBackupURL", WebAppBackupURL, !WebAppBackupURL.isEmpty());
            reg.WriteString(QStringLiteral("DebugMode"), Flag(DebugModeCB->isChecked()));
            reg.WriteString(QStringLiteral("TranslateMode"), Flag(PrevajanjeCB->isChecked()));
            reg.WriteString(QStringLiteral("DoSign"), QString::number(qMax(0, CmbCert->currentIndex())));
            put("UseWindowsUser", Flag(UseWindowsUserCB->isChecked()), shown(UseWindowsUserCB));
            reg.WriteString(QStringLiteral("DocumentImportDefault"), Flag(DocumentImportDefaultCB->isChecked()));
            reg.WriteString(QStringLiteral("DisableAddins"), Flag(DisableAddinsCB->isChecked()));
        }
        if (!F) {
            if (E || !A)
                reg.WriteString(QStringLiteral("DoSign"), QString::number(qMax(0, CmbCert->currentIndex())));
            // A save that skipped the connection fields fills in the program path only where none
            // is stored.
            if (!reg.ValueExists(QStringLiteral("ExePath")))
                reg.WriteString(QStringLiteral("ExePath"), ProgramPath);
            const QString certificate = ClientCertE->currentIndex() >= 0 ? ClientCertE->currentData().toString() : QString();
            put("ClientCertId", certificate, ClientCertE->currentIndex() >= 0 || shown(ClientCertE));
            // Without a list from the server, the stored one is left as it is.
            if (!ServerSupportedLanguages.isEmpty())
                reg.WriteString(QStringLiteral("SupportedLanguages"), ServerSupportedLanguages);
            if (!shown(ClientCertE))
                put("LastLogin", UserNameE->text().trimmed(), shown(UserNameE));
        }
        reg.CloseKey();
        batch.Commit();
        if (!keyringError.isEmpty())
            ShowErrorBox(keyringError);
        if (!F && DocumentImportDefaultCB->isChecked()) {
            // One profile alone is the default for document import.
            for (TRegRoot root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
                TRegistry list(root);
                if (!list.OpenKeyReadOnly(QLatin1String(ProfilesKey)))
                    continue;
                for (const QString &other : list.GetKeyNames()) {
                    // Registry key names ignore case, so the comparison does too. The machine's
                    // profile of the same name is also passed over.
                    if (other.compare(name, Qt::CaseInsensitive) == 0)
                        continue;
                    TRegistry profile(root);
                    // Opened without creating, so a profile that cannot be opened for writing is
                    // passed over.
                    if (profile.OpenKey(ProfileKey(other), false) &&
                        profile.ReadString(QStringLiteral("DocumentImportDefault")) == QLatin1String("1"))
                        profile.WriteString(QStringLiteral("DocumentImportDefault"), QStringLiteral("0"));
                }
            }
        }
    }
    if (C) {
        // FillProfileList takes its name by reference, so it gets a copy. The refill also loads
        // the saved profile back into the form, provided it passes the OnlyServerType filter.
        QString selected = name;
        FillProfileList(selected, false, OnlyServerType);
    }
    if (D)
        ShowInfoBox(LocalizeWithArgs(9, QStringLiteral("Nastavitve shranjene pod nazivom \"%s1%\"."), {name}));
    if (F)
        SaveToRegistryBtn->setEnabled(false);
}

void TPrijavaForm::SaveToRegistryBtnClick()
{
    // With ApplicationEnabled the whole profile is saved and the list refilled; otherwise only
    // language and colour are written and the button is then disabled. Both ways check the name
    // and confirm the save.
    if (ApplicationEnabled)
        SaveConnectionProfile(false, true, true, true, true, false);
    else
        SaveConnectionProfile(false, true, false, true, false, true);
}

void TPrijavaForm::SetAsDefaultBtnClick()
{
    const QString name = ApplicationE->currentText();
    if (name.isEmpty()) {
        ShowInfoBox(Localize(7, QStringLiteral("Naziv aplikacije ni vpisan.")));
        SafeSetFocus(ApplicationE);
        return;
    }
    TRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKey(QLatin1String(ProfilesKey), true)) {
        ShowInfoBox(Localize(8, QStringLiteral("Nastavitve ni moč shraniti. Verjetno nimate potrebnih pristojnosti.")));
        return;
    }
    // Written to the user's root, which FillProfileList reads first, so it takes precedence over a
    // machine-wide default.
    reg.WriteString(QStringLiteral("DefaultApplication"), name);
    ShowInfoBox(LocalizeWithArgs(10, QStringLiteral("\"%s1%\" nastavljena kot privzeta."), {name}));
}

// Deletes the user's copy of the profile after confirmation, then its keyring entry, then the
// default if it named this profile. A machine-wide profile of the same name is not touched and can
// appear in the refilled list.
void TPrijavaForm::DeleteBtnClick()
{
    const QString name = ApplicationE->currentText();
    if (name.isEmpty()) {
        ShowInfoBox(Localize(7, QStringLiteral("Naziv aplikacije ni vpisan.")));
        return;
    }
    if (ConfirmDelete(LocalizeWithArgs(11, QStringLiteral("Ali res želite brisati \"%s1%\"?"), {name})) != IDYES)
        return;
    // Proxy_Auth has to be read before the key is deleted, since afterwards nothing in the
    // registry tells whether a password was kept.
    TRegistry reg(HKEY_CURRENT_USER);
    bool hadProxyPassword = false;
    // The keyring holds the profile's password when its proxy asks for one, or when its old value moved there.
    if (reg.OpenKeyReadOnly(ProfileKey(name)))
        hadProxyPassword = reg.ReadString(QStringLiteral("Proxy_Auth")) == QLatin1String("1");
    hadProxyPassword = hadProxyPassword || keyringProfile.compare(name, Qt::CaseInsensitive) == 0;
    reg.CloseKey();
    if (!reg.DeleteKey(ProfileKey(name)) || !reg.OpenKey(QLatin1String(ProfilesKey), false)) {
        ShowInfoBox(Localize(8, QStringLiteral("Nastavitve ni moč shraniti. Verjetno nimate potrebnih pristojnosti.")));
        return;
    }
    // The keyring is touched only once the registry key is gone, so a failed deletion leaves the
    // profile with its password. A keyring fault is shown but does not stop the default and the
    // list from being updated.
    if (hadProxyPassword) {
        try {
            ProxyPasswordStore().Remove(name);
        } catch (const std::exception &e) {
            ShowErrorBox(QString::fromUtf8(e.what()));
        }
    }
    QString def = reg.ReadString(QStringLiteral("DefaultApplication"));
    // A default that names the deleted profile would point to nothing. With def emptied, the
    // refill below looks for another default, such as the machine's; a default naming another
    // profile is kept and selected.
    if (def.compare(name, Qt::CaseInsensitive) == 0) {
        reg.DeleteValue(QStringLiteral("DefaultApplication"));
        def.clear();
    }
    reg.CloseKey();
    FillProfileList(def, true, OnlyServerType);
}
