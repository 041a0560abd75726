#pragma once

#include "Platform/rtl/Exception.h"

#include <QString>
#include <QStringList>

#include <span>

class TRegistry;

// Connection profiles in the registry store: per user under HKEY_CURRENT_USER, machine-wide under
// HKEY_LOCAL_MACHINE, each a key below ProfilesKey named after the profile, all values strings. The login
// form (PrijavForm) loads and saves them; what is here needs no form.

inline constexpr const char *ProfilesKey = "\\SOFTWARE\\Sorvel\\dv\\Client\\Applications";
// The machine defaults (HKEY_LOCAL_MACHINE) and the user's own values over them.
inline constexpr const char *ClientSettingsKey = "\\SOFTWARE\\Sorvel\\dv\\Client";

QString ProfileKey(const QString &name);

// The proxy mode of a stored or shown text: 0 default, 1 bypass, 2 use. Profiles store the code "0" to
// "2"; older ones hold the shown text of their language, which is read in every built-in language
// (compared exactly, case included). Anything else is 0.
int ProxyTypeIndex(const QString &text);

// Where a profile exists (its ConnectionType is not empty); InMachine is only looked at when not InUser.
struct TProfilePlace
{
    bool InUser = false;
    bool InMachine = false;
};
TProfilePlace ProfileExists(const QString &name);

// Writes the value, or deletes it when it is present.
void WriteOrDeleteValue(TRegistry &reg, const QString &name, const QString &text, bool write);

// The languages a profile may choose, in the order listed: the code ("" the default) and its caption.
struct TLanguageChoice
{
    const char *Code;
    const char16_t *Caption;
};
std::span<const TLanguageChoice> LanguageChoices();

// Whether a ";"-separated language list names the code (the list empty names none).
bool LanguageListHas(const QString &list, const QString &code);

// The profile word of the command line: entries split at ";", blank ones dropped. The first entry is the
// profile to select; a word of ";" and blanks alone leaves neither a list nor a profile.
QStringList SplitProfileWord(const QString &word);

// The proxy password of a profile lives in the system keyring, keyed by the profile's name; the registry
// keeps none. Read gives false when there is none; failures of the keyring raise with its text.
class IProxyPasswordStore
{
public:
    virtual ~IProxyPasswordStore() = default;
    virtual bool Read(const QString &profile, QString &password) = 0;
    virtual void Write(const QString &profile, const QString &password) = 0;
    virtual void Remove(const QString &profile) = 0;
};

// The store in use: the system keyring unless a test set another (null restores the keyring).
IProxyPasswordStore &ProxyPasswordStore();
void SetProxyPasswordStore(IProxyPasswordStore *store);
// The system keyring's store itself (the Secret Service over D-Bus).
IProxyPasswordStore &SystemKeyringStore();

// The proxy password of an open profile key: an old enciphered Proxy_Password value is moved into the
// store once and deleted from the key (a key that may not be written keeps it; its deciphered text is
// used); otherwise the store is asked, but only for a proxy that needs credentials (Proxy_Auth "1").
// Raises for a value that cannot be deciphered and for a keyring that does not answer.
QString ReadProxyPassword(TRegistry &reg, const QString &profile);
class EProxyPasswordFormat : public Exception
{
public:
    using Exception::Exception;
};
