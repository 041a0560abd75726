/*
 * Drives the login form against a registry, a proxy password store and dialogs that belong to the
 * test, and checks what it shows and what it leaves behind. A test writes profiles into the user's
 * or the machine's root, shows the form with a command line, and then compares controls, registry
 * values and store entries after loading, saving, setting a default or deleting. Where a step
 * opens a message box, its answer is queued before that step, because the box is answered while
 * the call is still running. One case leaves the fixture aside and exercises the system keyring in
 * a second run of this same test program.
 */
#include "Client/helpers/kStringCipher.h"
#include "Client/shell/PrijavForm.h"
#include "Client/shell/kConnectionProfiles.h"
#include "Platform/os/Registry.h"
#include "Platform/ui/DialogService.h"
#include "Platform/ui/ScriptedDialogService.h"
#include "tests/support/TestEnvironment.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QToolButton>

#include <gtest/gtest.h>

#include <map>

namespace {

// The keyring as a map, so that tests see what the form keeps there.
class TFakePasswordStore : public IProxyPasswordStore
{
public:
    // A missing profile gives false and leaves the caller's password as it was, so a missing entry
    // can be told from a stored empty password.
    bool Read(const QString &profile, QString &password) override
    {
        const auto it = entries.find(profile);
        if (it == entries.end())
            return false;
        password = it->second;
        return true;
    }
    // Assignment through the index adds or overwrites, so a profile has at most one password and a
    // second save replaces the first.
    void Write(const QString &profile, const QString &password) override { entries[profile] = password; }
    // Erasing by key does nothing when the profile has no entry, so removing twice is harmless.
    void Remove(const QString &profile) override { entries.erase(profile); }
    // Public so that tests can both seed and inspect it. Indexing with a missing profile inserts
    // an empty entry, which is why the checks that an entry is gone use count() instead.
    std::map<QString, QString> entries;
};

// Gives each test its own registry folder, password store and scripted dialogs, and the helpers to
// fill and read them.
class ConnectionProfilesTest : public TempEnvTest
{
protected:
    ConnectionProfilesTest()
    {
        // Must come before the test opens its first TRegistry, since the helpers and the form are
        // both meant to work below this folder.
        env.SetEnv("DV_REGISTRY_ROOT", QFile::encodeName(env.Path(QStringLiteral("registry"))));
        // Set here because some tests encipher a password themselves and then let the form
        // decipher it: both sides have to run under the same key.
        env.SetEnv("DV_STRING_CIPHER_KEY", "profiles test key");
        // ADD_FAILURE marks the test as failed but lets it run on, so a dialog problem is reported
        // beside the checks that follow it.
        dialogs.SetFailureHandler([](const QString &message) { ADD_FAILURE() << message.toStdString(); });
        // The form reaches the store through this registered pointer, so it has to be in place
        // before a form is created or shown.
        SetProxyPasswordStore(&store);
    }
    // The destructor's body runs before the members are destroyed, so the pointer is withdrawn
    // while the store still exists.
    ~ConnectionProfilesTest() override { SetProxyPasswordStore(nullptr); }

    // Adds to whatever the key already holds and clears nothing, which lets a test change one
    // value of a profile later and keep the rest. The assertion inside ends this helper alone: the
    // calling test goes on, with its failure recorded.
    static void Write(TRegRoot root, const QString &key, const QList<std::pair<QString, QString>> &values)
    {
        TRegistry reg(root);
        ASSERT_TRUE(reg.OpenKey(key, true));
        for (const auto &[value, data] : values)
            reg.WriteString(value, data);
    }
    static QString Read(const QString &profile, const QString &value)
    {
        TRegistry reg(HKEY_CURRENT_USER);
        if (!reg.OpenKeyReadOnly(ProfileKey(profile)))
            return QStringLiteral("<no key>");
        return reg.ValueExists(value) ? reg.ReadString(value) : QStringLiteral("<none>");
    }

    // The command line and the certificate source are set before show(), because the profile is
    // picked and loaded during it: the tests read the filled controls as soon as this returns,
    // without running the event loop.
    std::unique_ptr<TPrijavaForm> Shown(const QStringList &commandLine, const QList<TCertificateEntry> &certs = {})
    {
        auto form = std::make_unique<TPrijavaForm>();
        form->CommandLine = commandLine;
        // The list is captured by value, since the form keeps this function after the reference
        // parameter is gone. The flag it is called with makes no difference here.
        form->InstalledCertificates = [certs](bool) { return certs; };
        form->show();
        return form;
    }

    // Returns the shown captions in list order, not the language codes, so comparing the result
    // checks the order as well.
    static QStringList Languages(const TPrijavaForm &form)
    {
        QStringList list;
        for (int i = 0; i < form.LanguageE->count(); ++i)
            list << form.LanguageE->itemText(i);
        return list;
    }

    // The forms are locals of the test bodies and therefore end before these two members, which
    // they use.
    TScriptedDialogService dialogs;
    TFakePasswordStore store;
};

const QString kHttp = QStringLiteral("HTTP");

// Two ways of meeting the same name in both roots: a full profile of the user replaces the
// machine's one, while a user's key without ConnectionType is laid over it value by value. For
// Company the URL stays the machine's, Language goes from SVN to USA and LastLogin from
// machine-user to ana.
TEST_F(ConnectionProfilesTest, UserProfileWinsAndMachineProfileTakesTheUsersOwnValues)
{
    Write(HKEY_LOCAL_MACHINE, ProfileKey(QStringLiteral("Both")),
          {{QStringLiteral("ConnectionType"), kHttp}, {QStringLiteral("WEBServerUrl"), QStringLiteral("http://machine")}});
    Write(HKEY_CURRENT_USER, ProfileKey(QStringLiteral("Both")),
          {{QStringLiteral("ConnectionType"), kHttp}, {QStringLiteral("WEBServerUrl"), QStringLiteral("http://user")}});
    Write(HKEY_LOCAL_MACHINE, ProfileKey(QStringLiteral("Company")),
          {{QStringLiteral("ConnectionType"), kHttp},
           {QStringLiteral("WEBServerUrl"), QStringLiteral("http://company")},
           {QStringLiteral("Language"), QStringLiteral("SVN")},
           {QStringLiteral("DoSign"), QStringLiteral("0")},
           {QStringLiteral("LastLogin"), QStringLiteral("machine-user")}});
    // Only a user's key, no ConnectionType: it holds the user's own values of the machine profile.
    Write(HKEY_CURRENT_USER, ProfileKey(QStringLiteral("Company")),
          {{QStringLiteral("Language"), QStringLiteral("USA")},
           {QStringLiteral("LastLogin"), QStringLiteral("ana")},
           {QStringLiteral("DisableAddins"), QStringLiteral("1")},
           {QStringLiteral("SystemVersion"), QStringLiteral("7.4")}});
    auto form = Shown({QStringLiteral("Both")});
    EXPECT_EQ(form->WEBServerUrlE->text(), QStringLiteral("http://user"));
    EXPECT_TRUE(ProfileExists(QStringLiteral("Both")).InUser);
    const TProfilePlace company = ProfileExists(QStringLiteral("Company"));
    // The user's root does hold a key of this name, but without ConnectionType it does not count
    // as a profile of the user.
    EXPECT_FALSE(company.InUser);
    EXPECT_TRUE(company.InMachine);

    // Selecting in a form that already shows Both also proves that the values of the earlier
    // profile are replaced.
    form->SelectProfile(QStringLiteral("Company"));
    EXPECT_EQ(form->WEBServerUrlE->text(), QStringLiteral("http://company"));
    EXPECT_EQ(form->SelectedLanguageCode(), QStringLiteral("USA"));
    EXPECT_EQ(form->UserNameE->text(), QStringLiteral("ana"));
    EXPECT_TRUE(form->DisableAddinsCB->isChecked());
    EXPECT_EQ(form->SystemVersion, QStringLiteral("7.4"));
    // Just the start of the label is compared: the part after the bracket is not set by this test.
    EXPECT_TRUE(form->ClientVersionL->text().startsWith(QStringLiteral("ver. 7.4 (")));
}

// SupportedLanguages narrows the list, and a profile without it gets the full list back.
TEST_F(ConnectionProfilesTest, ServerLanguagesRestrictTheLanguageList)
{
    Write(HKEY_CURRENT_USER, ProfileKey(QStringLiteral("Sales")),
          {{QStringLiteral("ConnectionType"), kHttp}, {QStringLiteral("SupportedLanguages"), QStringLiteral("SVN;USA")}});
    Write(HKEY_CURRENT_USER, ProfileKey(QStringLiteral("All")), {{QStringLiteral("ConnectionType"), kHttp}});
    auto form = Shown({QStringLiteral("Sales")});
    // The captions keep the form's own order: the value names SVN first, yet English comes before
    // Slovensko. The "<Privzeto>" entry is gone too.
    EXPECT_EQ(Languages(*form), QStringList({QStringLiteral("English"), QStringLiteral("Slovensko")}));
    // The profile has no Language value, and the selection is the first language still on offer.
    EXPECT_EQ(form->SelectedLanguageCode(), QStringLiteral("USA"));
    form->SelectProfile(QStringLiteral("All"));
    EXPECT_EQ(Languages(*form).size(), 9);
    EXPECT_EQ(Languages(*form).first(), QStringLiteral("<Privzeto>"));
}

// Covers stored data in older or looser spellings: the environment under a differently spelt value
// name, and a thumbprint with blanks followed by the owner's name.
TEST_F(ConnectionProfilesTest, OlderEnvironmentValueAndCertificateThumbprintWithBlanks)
{
    // The name TestEnviromnent has to stay spelt like this, because it is the name under which
    // such a profile keeps the value. A corrected name would no longer test the older one.
    Write(HKEY_CURRENT_USER, ProfileKey(QStringLiteral("Old")),
          {{QStringLiteral("ConnectionType"), QStringLiteral("HTTPS")},
           {QStringLiteral("TestEnviromnent"), QStringLiteral("0")},
           {QStringLiteral("DoSign"), QStringLiteral("1")},
           {QStringLiteral("ClientCertId"), QStringLiteral("AB 12 CD=Ana Novak")}});
    // The profile name follows a switch here, so the form has to pass over "-SU" to find it. The
    // matching certificate is put second on purpose of the check: index 1 cannot come from a
    // default choice of the first row. "AB 12 CD=Ana Novak" is cut at the equals sign and loses
    // its blanks, which gives AB12CD.
    auto form = Shown({QStringLiteral("-SU"), QStringLiteral("Old")},
                      {{QStringLiteral("FFFF"), QStringLiteral("Other")}, {QStringLiteral("AB12CD"), QStringLiteral("Ana Novak")}});
    EXPECT_EQ(form->VersionTypeCombo->currentText(), QStringLiteral("PRODUKCIJA"));
    EXPECT_EQ(form->CmbCert->currentIndex(), 1);
    EXPECT_EQ(form->ClientCertE->currentIndex(), 1);
    EXPECT_EQ(form->ClientCertE->toolTip(), QStringLiteral("Ana Novak"));
}

// The mode is saved as an index, so a profile written under one language is understood under
// another: BYPASS is saved as 1 and comes back as ZAOBIDI.
TEST_F(ConnectionProfilesTest, SavedProxyModeReadsTheSameInEveryLanguage)
{
    // Each test here that saves or deletes through the form writes this value first, before the
    // form is shown.
    Write(HKEY_CURRENT_USER, QLatin1String(ProfilesKey), {{QStringLiteral("AdvancedAllowed"), QStringLiteral("1")}});
    Write(HKEY_CURRENT_USER, ProfileKey(QStringLiteral("Sales")),
          {{QStringLiteral("ConnectionType"), kHttp}, {QStringLiteral("Language"), QStringLiteral("USA")}});
    {
        // The inner block ends the first form before the profile is changed and loaded by a second
        // one, so nothing can be carried over in the controls.
        auto form = Shown({QStringLiteral("Sales")});
        ASSERT_EQ(form->ProxyTypeE->currentText(), QStringLiteral("DEFAULT"));
        form->ProxyTypeE->setCurrentIndex(1);
        ASSERT_EQ(form->ProxyTypeE->currentText(), QStringLiteral("BYPASS"));
        // Queued before the click, since the save shows its confirmation before it returns.
        dialogs.AnswerMessageBox(IDOK);
        form->SaveToRegistryBtnClick();
        EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Settings saved under Sales."));
    }
    EXPECT_EQ(Read(QStringLiteral("Sales"), QStringLiteral("ProxyType")), QStringLiteral("1"));
    // Changes the language alone; the ProxyType saved above stays in the key.
    Write(HKEY_CURRENT_USER, ProfileKey(QStringLiteral("Sales")), {{QStringLiteral("Language"), QStringLiteral("SVN")}});
    auto form = Shown({QStringLiteral("Sales")});
    EXPECT_EQ(form->ProxyTypeE->currentIndex(), 1);
    EXPECT_EQ(form->ProxyTypeE->currentText(), QStringLiteral("ZAOBIDI"));
    // A profile of an older version holds the shown text of its language, Croatian included.
    Write(HKEY_CURRENT_USER, ProfileKey(QStringLiteral("Sales")), {{QStringLiteral("ProxyType"), QStringLiteral("UPOTREBI")}});
    // The form already stands on Sales, so this also relies on a repeated selection reading the
    // registry again.
    form->SelectProfile(QStringLiteral("Sales"));
    EXPECT_EQ(form->ProxyTypeE->currentIndex(), 2);
}

// Follows one password through its life: enciphered in the registry, moved to the keyring on the
// first load, replaced by a save, and removed when the proxy mode no longer uses it.
TEST_F(ConnectionProfilesTest, ProxyPasswordLivesInTheKeyringAndAnOldOneMovesThere)
{
    QString old;
    // Enciphered with the fixture's key, so that the registry holds the password in the form the
    // loading code expects.
    EncryptText(QStringLiteral("staro geslo"), old);
    Write(HKEY_CURRENT_USER, QLatin1String(ProfilesKey), {{QStringLiteral("AdvancedAllowed"), QStringLiteral("1")}});
    // ProxyType is given as shown text instead of an index, as an older profile would have it,
    // together with the other proxy values that go with a password.
    Write(HKEY_CURRENT_USER, ProfileKey(QStringLiteral("Sales")),
          {{QStringLiteral("ConnectionType"), kHttp}, {QStringLiteral("ProxyType"), QStringLiteral("UPORABI")},
           {QStringLiteral("Proxy"), QStringLiteral("proxy:3128")}, {QStringLiteral("Proxy_Auth"), QStringLiteral("1")},
           {QStringLiteral("Proxy_Username"), QStringLiteral("ana")}, {QStringLiteral("Proxy_Password"), old}});
    auto form = Shown({QStringLiteral("Sales")});
    EXPECT_EQ(form->Proxy_Password, QStringLiteral("staro geslo"));
    EXPECT_EQ(store.entries[QStringLiteral("Sales")], QStringLiteral("staro geslo"));
    // The move has two halves, and this is the second: once the keyring has the password, its
    // registry value is deleted and no copy stays behind.
    EXPECT_EQ(Read(QStringLiteral("Sales"), QStringLiteral("Proxy_Password")), QStringLiteral("<none>"));
    // Read again, it comes from the keyring alone.
    form->SelectProfile(QStringLiteral("Sales"));
    EXPECT_EQ(form->Proxy_Password, QStringLiteral("staro geslo"));
    // A save writes the new one there and none into the registry.
    form->Proxy_Password = QStringLiteral("novo geslo");
    dialogs.AnswerMessageBox(IDOK);
    form->SaveToRegistryBtnClick();
    EXPECT_EQ(store.entries[QStringLiteral("Sales")], QStringLiteral("novo geslo"));
    EXPECT_EQ(Read(QStringLiteral("Sales"), QStringLiteral("Proxy_Password")), QStringLiteral("<none>"));
    // The password alone moves to the keyring; the user name remains an ordinary registry value.
    EXPECT_EQ(Read(QStringLiteral("Sales"), QStringLiteral("Proxy_Username")), QStringLiteral("ana"));
    // The default mode hides the proxy address: its values and the keyring entry go.
    form->ProxyTypeE->setCurrentIndex(0);
    dialogs.AnswerMessageBox(IDOK);
    form->SaveToRegistryBtnClick();
    // The text after the check names the value, as the loop would otherwise not tell which of the
    // four was left.
    for (const char *value : {"Proxy", "Proxy_Auth", "Proxy_Username", "Proxy_Password"})
        EXPECT_EQ(Read(QStringLiteral("Sales"), QString::fromLatin1(value)), QStringLiteral("<none>")) << value;
    // Counted and not indexed, because indexing would create the very entry that must be missing.
    EXPECT_EQ(store.entries.count(QStringLiteral("Sales")), 0u);
    // The mode itself is still written, as 0, so the next load finds an explicit choice.
    EXPECT_EQ(Read(QStringLiteral("Sales"), QStringLiteral("ProxyType")), QStringLiteral("0"));
}

// A password that cannot be deciphered costs one message and the password, not the rest of the
// profile.
TEST_F(ConnectionProfilesTest, AnUnreadableOldProxyPasswordIsDroppedAndTheProfileLoads)
{
    Write(HKEY_CURRENT_USER, ProfileKey(QStringLiteral("Sales")),
          {{QStringLiteral("ConnectionType"), kHttp}, {QStringLiteral("WEBServerUrl"), QStringLiteral("http://srv")},
           {QStringLiteral("Proxy_Password"), QStringLiteral("not enciphered")}});
    // The message appears while the form is being shown, so its answer has to be queued before
    // Shown().
    dialogs.AnswerMessageBox(IDOK);
    auto form = Shown({QStringLiteral("Sales")});
    EXPECT_TRUE(dialogs.Last().Text.startsWith(QStringLiteral("Proxy password is not in right (crypted) format.")));
    EXPECT_TRUE(form->Proxy_Password.isEmpty());
    // Shows that loading went on after the message with the profile's other values.
    EXPECT_EQ(form->WEBServerUrlE->text(), QStringLiteral("http://srv"));
}

// A refused name is reported and corrected in the same form, and a successful save then takes the
// document import default away from the profile that had it.
TEST_F(ConnectionProfilesTest, SaveChecksTheNameAndKeepsOneDocumentImportDefault)
{
    Write(HKEY_CURRENT_USER, QLatin1String(ProfilesKey), {{QStringLiteral("AdvancedAllowed"), QStringLiteral("1")}});
    Write(HKEY_CURRENT_USER, ProfileKey(QStringLiteral("Other")),
          {{QStringLiteral("ConnectionType"), kHttp}, {QStringLiteral("DocumentImportDefault"), QStringLiteral("1")}});
    // An empty command line names no profile, so the name is typed in below.
    auto form = Shown({});
    // The semicolon is the one character the message complains about; the empty name that follows
    // gets a message of its own.
    form->ApplicationE->setEditText(QStringLiteral("a;b"));
    dialogs.AnswerMessageBox(IDOK);
    form->SaveToRegistryBtnClick();
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Naziv aplikacije ne sme vsebovati črke ;."));
    form->ApplicationE->setEditText(QString());
    dialogs.AnswerMessageBox(IDOK);
    form->SaveToRegistryBtnClick();
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Naziv aplikacije ni vpisan."));

    form->ApplicationE->setEditText(QStringLiteral("Nova"));
    // Index 1 is HTTP, as the saved ConnectionType confirms further down.
    form->ConnectionTypeE->setCurrentIndex(1);
    form->WEBServerUrlE->setText(QStringLiteral("http://srv/scripts"));
    // This field does not belong to the HTTP type. It is filled all the same, to prove that a save
    // leaves out what the chosen type does not use.
    form->DCOMServerNameE->setText(QStringLiteral("hidden"));
    form->DocumentImportDefaultCB->setChecked(true);
    dialogs.AnswerMessageBox(IDOK);
    form->SaveToRegistryBtnClick();
    EXPECT_EQ(Read(QStringLiteral("Nova"), QStringLiteral("WEBServerUrl")), QStringLiteral("http://srv/scripts"));
    EXPECT_EQ(Read(QStringLiteral("Nova"), QStringLiteral("DCOMServerName")), QStringLiteral("<none>"));
    EXPECT_EQ(Read(QStringLiteral("Nova"), QStringLiteral("ConnectionType")), kHttp);
    EXPECT_FALSE(Read(QStringLiteral("Nova"), QStringLiteral("ExePath")).isEmpty());
    EXPECT_EQ(Read(QStringLiteral("Nova"), QStringLiteral("DocumentImportDefault")), QStringLiteral("1"));
    // The earlier holder is set to 0 instead of losing the value, and this happens in a profile
    // the form was not showing.
    EXPECT_EQ(Read(QStringLiteral("Other"), QStringLiteral("DocumentImportDefault")), QStringLiteral("0"));
    // The list is read again and holds the new profile, selected.
    EXPECT_EQ(form->ApplicationE->currentText(), QStringLiteral("Nova"));
}

// Setting a default, refusing a deletion and confirming it, in that order, so that the confirmed
// deletion also has a default and a keyring entry to clear away.
TEST_F(ConnectionProfilesTest, DefaultAndDelete)
{
    Write(HKEY_CURRENT_USER, QLatin1String(ProfilesKey), {{QStringLiteral("AdvancedAllowed"), QStringLiteral("1")}});
    for (const char *name : {"Sales", "Purchasing"})
        Write(HKEY_CURRENT_USER, ProfileKey(QString::fromLatin1(name)),
              {{QStringLiteral("ConnectionType"), kHttp}, {QStringLiteral("Proxy_Auth"), QStringLiteral("1")}});
    // Present in the machine's root alone, so that the list at the end can show a profile of each
    // root.
    Write(HKEY_LOCAL_MACHINE, ProfileKey(QStringLiteral("Company")), {{QStringLiteral("ConnectionType"), kHttp}});
    auto form = Shown({QStringLiteral("Sales")});
    dialogs.AnswerMessageBox(IDOK);
    form->SetAsDefaultBtnClick();
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("\"Sales\" nastavljena kot privzeta."));
    // Seeded directly into the store, since the profile was loaded without a password.
    store.entries[QStringLiteral("Sales")] = QStringLiteral("x");
    dialogs.AnswerMessageBox(IDNO);
    form->DeleteBtnClick();
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Ali res želite brisati \"Sales\"?"));
    EXPECT_TRUE(dialogs.Last().Flags & MB_DEFBUTTON2) << "No is preselected";
    // After the answer No the key is still whole.
    EXPECT_EQ(Read(QStringLiteral("Sales"), QStringLiteral("ConnectionType")), kHttp);
    dialogs.AnswerMessageBox(IDYES);
    form->DeleteBtnClick();
    // The marker for a missing key, not a missing value: the deletion takes the whole key.
    EXPECT_EQ(Read(QStringLiteral("Sales"), QStringLiteral("ConnectionType")), QStringLiteral("<no key>"));
    EXPECT_EQ(store.entries.count(QStringLiteral("Sales")), 0u);
    TRegistry reg(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKeyReadOnly(QLatin1String(ProfilesKey)));
    // Sales was the default, so deleting it must also drop the value that names it. The parent key
    // itself has to survive, which the assertion before this checks.
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("DefaultApplication")));
    QStringList offered;
    for (int i = 0; i < form->ApplicationE->count(); ++i)
        offered << form->ApplicationE->itemText(i);
    // The user's profile comes before the machine's, though by the alphabet Company would be
    // first.
    EXPECT_EQ(offered, QStringList({QStringLiteral("Purchasing"), QStringLiteral("Company")}));
}

// The system keyring itself: the Secret Service of gnome-keyring on a private session bus. The outer case
// starts the inner one under dbus-run-session with an unlocked keyring.
TEST(SystemKeyring, StoresReadsAndRemovesAProxyPassword)
{
    // The variable tells the two runs apart. Without this branch and its return, the inner run
    // would start yet another one.
    if (qEnvironmentVariableIsSet("DV_KEYRING_INNER")) {
        IProxyPasswordStore &keyring = SystemKeyringStore();
        // The process number keeps the entry of this run apart from others. The first Read must
        // fail, which proves that the later success comes from this Write.
        const QString profile = QStringLiteral("dv-test-%1").arg(QCoreApplication::applicationPid());
        QString password;
        EXPECT_FALSE(keyring.Read(profile, password));
        keyring.Write(profile, QStringLiteral("geslo proksija"));
        ASSERT_TRUE(keyring.Read(profile, password));
        EXPECT_EQ(password, QStringLiteral("geslo proksija"));
        keyring.Remove(profile);
        EXPECT_FALSE(keyring.Read(profile, password));
        return;
    }
    const QString session = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    // findExecutable gives an empty string for a program that is not on the path; the case is then
    // skipped and not failed.
    if (session.isEmpty() || daemon.isEmpty())
        GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon is not installed";
    // This is a plain TEST without the fixture, so it makes its own temporary folders. Declared
    // before the process, they also outlive it.
    TestEnvironment env;
    QProcess inner;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DV_KEYRING_INNER"), QStringLiteral("1"));
    // HOME and the XDG folders point into the temporary folder, so the keyring daemon keeps its
    // files there and leaves the user's own keyring alone.
    environment.insert(QStringLiteral("HOME"), env.Path(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), env.Path(QStringLiteral("home/.local/share")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), env.Path(QStringLiteral("runtime")));
    QDir().mkpath(env.Path(QStringLiteral("runtime")));
    // The runtime folder has to belong to its user with access for nobody else, as the XDG base
    // directory rules ask, hence the owner bits alone.
    QFile::setPermissions(env.Path(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    inner.setProcessEnvironment(environment);
    inner.setProcessChannelMode(QProcess::MergedChannels);
    // The text piped in is the password that unlocks the keyring. The daemon's own output is
    // thrown away, exec makes the test program's exit code that of the shell, and the filter names
    // this very case: rename the test and the filter has to follow. Both paths are filled in by
    // one arg() call, so a percent sign in the first is not taken for a placeholder.
    const QString script = QStringLiteral("echo -n dv | \"%1\" --unlock --components=secrets >/dev/null && "
                                          "exec \"%2\" --gtest_filter=SystemKeyring.StoresReadsAndRemovesAProxyPassword")
                                   .arg(daemon, QCoreApplication::applicationFilePath());
    // The double dash ends the options of dbus-run-session; what follows is the command to run on
    // the private bus.
    inner.start(session, {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), script});
    ASSERT_TRUE(inner.waitForFinished(60000)) << "the keyring run did not end";
    const QString output = QString::fromLocal8Bit(inner.readAll());
    EXPECT_EQ(inner.exitCode(), 0) << output.toStdString();
    // An exit code of 0 is not enough, because a filter that matches nothing also ends with 0. The
    // text proves that one test did run and pass.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

} // namespace

// The machine's defaults carry no profile name: an old proxy password there is read, never moved under an
// empty keyring name; a profile whose old password moved to the keyring takes the entry along when deleted,
// whether or not its proxy asks for credentials.
TEST_F(ConnectionProfilesTest, KeyringEntriesBelongToNamedProfilesOnly)
{
    // The variable is used twice, first for the machine's password and then for the profile's;
    // each Write stores the text before it is replaced.
    QString old;
    EncryptText(QStringLiteral("strojno geslo"), old);
    Write(HKEY_LOCAL_MACHINE, QLatin1String(ClientSettingsKey),
          {{QStringLiteral("Proxy_Auth"), QStringLiteral("1")}, {QStringLiteral("Proxy_Password"), old}});
    EncryptText(QStringLiteral("staro geslo"), old);
    Write(HKEY_CURRENT_USER, QLatin1String(ProfilesKey), {{QStringLiteral("AdvancedAllowed"), QStringLiteral("1")}});
    // No Proxy_Auth here, unlike in the machine's settings, so the deletion below has to clear the
    // keyring without relying on that value.
    Write(HKEY_CURRENT_USER, ProfileKey(QStringLiteral("Sales")),
          {{QStringLiteral("ConnectionType"), kHttp}, {QStringLiteral("Proxy_Password"), old}});
    auto form = Shown({QStringLiteral("Sales")});
    // An empty QString is the name that the nameless machine settings would have been stored
    // under.
    EXPECT_EQ(store.entries.count(QString()), 0u);
    TRegistry machine(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(machine.OpenKeyReadOnly(QLatin1String(ClientSettingsKey)));
    // Still in the registry, because a password that was not moved must not be deleted either.
    EXPECT_TRUE(machine.ValueExists(QStringLiteral("Proxy_Password")));
    EXPECT_EQ(store.entries[QStringLiteral("Sales")], QStringLiteral("staro geslo"));
    dialogs.AnswerMessageBox(IDYES);
    form->DeleteBtnClick();
    EXPECT_EQ(store.entries.count(QStringLiteral("Sales")), 0u);
}
