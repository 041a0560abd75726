/*
 * Handles the parts of a connection profile that need no form: where its key lies, how its stored
 * texts are read and where its proxy password is kept. Password access goes through
 * ProxyPasswordStore, which gives the store set by SetProxyPasswordStore or else the keyring one,
 * whose asynchronous jobs RunJob turns into blocking calls. ReadProxyPassword joins the two sides,
 * taking an open profile key and moving an old registry value into that store.
 */
#include "Client/shell/kConnectionProfiles.h"

#include "Client/helpers/kLocalization.h"
#include "Client/helpers/kStringCipher.h"
#include "Platform/os/Registry.h"
#include "Platform/rtl/Exception.h"

#include <QEventLoop>

#include <qt6keychain/keychain.h>

QString ProfileKey(const QString &name) { return QLatin1String(ProfilesKey) + QLatin1Char('\\') + name; }

int ProxyTypeIndex(const QString &text)
{
    if (text.size() == 1 && text[0] >= QLatin1Char('0') && text[0] <= QLatin1Char('2'))
        return text[0].unicode() - '0';
    // The shown texts: the Slovenian items, then those of each built-in language.
    QStringList lists{QStringLiteral("PRIVZETO;ZAOBIDI;UPORABI")};
    for (const char *language : {"USA", "HRV", "SRB"}) {
        QString items;
        if (FindBuiltInText(QString::fromLatin1(language), 243, items))
            lists << items;
    }
    for (const QString &list : lists) {
        const QStringList items = list.split(QLatin1Char(';'));
        // Item 0 is not compared, as its answer equals the fallback; in the first list "ZAOBIDI"
        // gives 1 and "UPORABI" gives 2.
        for (int i = 1; i < items.size() && i <= 2; ++i)
            if (items[i] == text)
                return i;
    }
    return 0;
}

TProfilePlace ProfileExists(const QString &name)
{
    TProfilePlace place;
    auto exists = [&](TRegRoot root) {
        TRegistry reg(root);
        // A key without a ConnectionType counts as absent, so a leftover user key does not hide a
        // machine-wide profile.
        return reg.OpenKeyReadOnly(ProfileKey(name)) && !reg.ReadString(QStringLiteral("ConnectionType")).isEmpty();
    };
    place.InUser = exists(HKEY_CURRENT_USER);
    if (!place.InUser)
        place.InMachine = exists(HKEY_LOCAL_MACHINE);
    return place;
}

void WriteOrDeleteValue(TRegistry &reg, const QString &name, const QString &text, bool write)
{
    if (write)
        reg.WriteString(name, text);
    else if (reg.ValueExists(name))
        reg.DeleteValue(name);
}

std::span<const TLanguageChoice> LanguageChoices()
{
    static const TLanguageChoice choices[] = {
            {"", u"<Privzeto>"}, {"USA", u"English"},  {"SVN", u"Slovensko"}, {"SRB", u"Srpski"},   {"PRT", u"Portuguese"},
            {"ARB", u"Arabic"},  {"HRV", u"Hrvatski"}, {"BIH", u"Bosanski"},  {"MKD", u"Makedonski"}};
    return choices;
}

bool LanguageListHas(const QString &list, const QString &code)
{
    // The added separators make only whole codes match: "USA;HRV" becomes ";USA;HRV;", which
    // contains ";HRV;" but not ";HR;".
    return (QLatin1Char(';') + list + QLatin1Char(';')).contains(QLatin1Char(';') + code + QLatin1Char(';'));
}

QStringList SplitProfileWord(const QString &word)
{
    QStringList entries;
    for (const QString &part : word.split(QLatin1Char(';')))
        if (!part.trimmed().isEmpty())
            entries << part.trimmed();
    return entries;
}

namespace {

const QString kKeyringService = QStringLiteral("Dalvenor proxy password");

// Runs one keyring job to its end; the Secret Service answers over D-Bus, so the loop waits for it.
void RunJob(QKeychain::Job &job)
{
    // The jobs here are local variables of the callers, so the library must not delete them itself
    // once they finish.
    job.setAutoDelete(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    // User input is held back during the wait, so no click or key press re-enters the caller;
    // other events are still delivered.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

[[noreturn]] void KeyringFailed(const QKeychain::Job &job)
{
    throw Exception(QStringLiteral("The system keyring did not answer: %1").arg(job.errorString()));
}

class TSystemKeyringStore : public IProxyPasswordStore
{
public:
    bool Read(const QString &profile, QString &password) override
    {
        QKeychain::ReadPasswordJob job(kKeyringService);
        job.setKey(profile);
        RunJob(job);
        if (job.error() == QKeychain::EntryNotFound)
            return false;
        if (job.error() != QKeychain::NoError)
            KeyringFailed(job);
        password = job.textData();
        return true;
    }

    void Write(const QString &profile, const QString &password) override
    {
        QKeychain::WritePasswordJob job(kKeyringService);
        job.setKey(profile);
        job.setTextData(password);
        RunJob(job);
        if (job.error() != QKeychain::NoError)
            KeyringFailed(job);
    }

    void Remove(const QString &profile) override
    {
        QKeychain::DeletePasswordJob job(kKeyringService);
        job.setKey(profile);
        RunJob(job);
        // Removing an entry that does not exist counts as success.
        if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound)
            KeyringFailed(job);
    }
};

// Not owned: a store set here must stay alive until it is replaced or reset to null.
IProxyPasswordStore *currentStore = nullptr;

} // namespace

IProxyPasswordStore &SystemKeyringStore()
{
    static TSystemKeyringStore store;
    return store;
}

IProxyPasswordStore &ProxyPasswordStore() { return currentStore ? *currentStore : SystemKeyringStore(); }

void SetProxyPasswordStore(IProxyPasswordStore *store) { currentStore = store; }

QString ReadProxyPassword(TRegistry &reg, const QString &profile)
{
    const QString old = reg.ReadString(QStringLiteral("Proxy_Password"));
    if (!old.isEmpty()) {
        QString plain;
        try {
            DecryptText(old, plain);
        } catch (const Exception &e) {
            // The separate type lets a caller tell an undecipherable value from a keyring failure,
            // which raises a plain Exception.
            throw EProxyPasswordFormat(e.Message());
        }
        // The machine's defaults have no profile to keep a keyring entry under: their old value is only read.
        if (profile.isEmpty())
            return plain;
        // The enciphered value moves into the keyring; the key keeps it only when it may not be written.
        ProxyPasswordStore().Write(profile, plain);
        // Runs only after the store has taken the password, since a failed keyring write raises
        // first and leaves the old value in place. A second TRegistry does the delete, so it does
        // not depend on how reg was opened.
        TRegistry writable(reg.RootKey());
        if (writable.OpenKey(QLatin1Char('\\') + reg.CurrentPath(), false))
            writable.DeleteValue(QStringLiteral("Proxy_Password"));
        return plain;
    }
    QString password;
    // The result of Read is not checked: when the keyring has no entry, password stays empty and
    // is returned that way.
    if (!profile.isEmpty() && reg.ReadString(QStringLiteral("Proxy_Auth")) == QLatin1String("1"))
        ProxyPasswordStore().Read(profile, password);
    return password;
}
