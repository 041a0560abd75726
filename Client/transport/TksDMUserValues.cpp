// Per-user values in the registry store, under the server, database, user and language of the session,
// and the document synchronisation folder.
#include "Client/session/TksDM.h"

#include "Client/helpers/kLocalization.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kOtherHelpers.h"
#include "Client/helpers/kProjectFolders.h"
#include "Client/helpers/kSystemVariables.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/os/Registry.h"
#include "Platform/rtl/Exception.h"

#include <QDir>
#include <QThread>

#include <mutex>

// The key of the user's values as the main thread last built it; other threads (the embedded browser's
// registry calls) use it without reading the session's texts, which the main thread may be changing.
struct TUserValueKeyState
{
    // Guards Key, which the main thread writes while other threads copy it.
    std::mutex Lock;
    // Empty until the main thread has built the key for the first time; readers and writers then
    // do nothing.
    QString Key;
};

namespace {

const char *const kGeometryValues[] = {"Height", "Left", "Top", "Width", "WindowState", "MonitorNum"};
const char *const kLayoutValues[] = {"TreeViewWidth", "DezaDizuPosition", "DezaDizuFrame_Height",
                                     "PanelSpodnjaStran_Height"};
// Matched as beginnings of value names, unlike the two lists above, which hold complete names.
const char *const kLayoutPrefixes[] = {"MasterTabControlProc_",   "DetailTabControlProc_",
                                       "SubDetailTabControlProc_", "RightTabControlProc_",
                                       "MasterTabControlHeight_", "DetailTabControlHeight_",
                                       "SubDetailTabControlHeight_", "RightTabControlWidth_"};

QString Rooted(const QString &key) { return QLatin1Char('\\') + key; }

} // namespace

// Must run before any other method here, as CurrentUserKey uses the state without a null check.
void TksDM::InitUserValues() { UserValueKeyState = std::make_shared<TUserValueKeyState>(); }

// Builds the path from the session's fields and stores a copy for other threads. Server SRV,
// database DB, user U1 and language SL give the fixed part followed by SRV\DB\U1\SL; an empty
// server or language drops its level.
QString TksDM::CurrentUserKey()
{
    TUserValueKeyState &state = *UserValueKeyState;
    // Another thread gets the last stored key, which after a change of user stays the old one
    // until the main thread calls this method again.
    if (QThread::currentThread() != thread()) {
        std::lock_guard guard(state.Lock);
        return state.Key;
    }
    QString key = QStringLiteral("SOFTWARE\\Sorvel\\dv\\Client\\");
    if (!PlainSQLServerName.isEmpty())
        key += PlainSQLServerName + QLatin1Char('\\');
    key += SQLDatabaseName + QLatin1Char('\\') + UserName;
    if (!Language.isEmpty())
        key += QLatin1Char('\\') + Language;
    std::lock_guard guard(state.Lock);
    state.Key = key;
    return key;
}

// An empty result can mean a missing key, a failed read or a value that is empty; the caller
// cannot tell them apart.
QString TksDM::GetFromCurrentUser(const QString &VariableName)
{
    const QString key = CurrentUserKey();
    if (key.isEmpty())
        return QString();
    try {
        TRegistry reg(HKEY_CURRENT_USER);
        if (!reg.OpenKeyReadOnly(Rooted(key)))
            return QString();
        return reg.ReadString(VariableName);
    } catch (const ERegistryException &) {
        return QString();
    }
}

// Creates the key when needed. Unlike reading, a failure to open it throws.
void TksDM::SetToCurrentUser(const QString &VariableName, const QString &VariableValue)
{
    const QString key = CurrentUserKey();
    if (key.isEmpty())
        return;
    TRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKey(Rooted(key), true))
        throw ERegistryException(QStringLiteral("The user's settings cannot be written."));
    reg.WriteString(VariableName, VariableValue);
}

// Type 1 removes the whole key, 2 the window geometry, 3 the layout, 4 this computer's report
// values; other numbers remove nothing. Errors end in a message box and do not reach the caller.
void TksDM::DeleteCurrentUser(int DeleteType)
{
    try {
        const QString key = Rooted(CurrentUserKey());
        TRegistry reg(HKEY_CURRENT_USER);
        if (DeleteType == 1) {
            if (reg.KeyExists(key) && !reg.DeleteKey(key))
                throw Exception(QStringLiteral("User registry could not be deleted."));
            return;
        }
        if (!reg.KeyExists(key) || !reg.OpenKey(key, false))
            return;
        // A failure is only noted, so one stubborn value does not keep the rest from being
        // deleted; it is reported once at the end.
        bool failed = false;
        auto remove = [&](const QString &name) {
            if (!reg.DeleteValue(name))
                failed = true;
        };
        // Checks first, so that a value never saved does not count as a failed deletion.
        auto removeExisting = [&](const char *name) {
            if (reg.ValueExists(QString::fromLatin1(name)))
                remove(QString::fromLatin1(name));
        };
        switch (DeleteType) {
        case 2:
            for (const char *name : kGeometryValues)
                removeExisting(name);
            break;
        case 3:
            for (const char *name : kLayoutValues)
                removeExisting(name);
            for (const QString &name : reg.GetValueNames()) {
                for (const char *prefix : kLayoutPrefixes) {
                    if (name.startsWith(QLatin1String(prefix))) {
                        remove(name);
                        // One match is enough: a second attempt on the same name would find it
                        // gone and could be noted as a failure.
                        break;
                    }
                }
            }
            break;
        case 4: {
            // Report values whose names carry another computer's name stay in place.
            const QString computer = GetWindowsComputerName();
            for (const QString &name : reg.GetValueNames())
                if (name.startsWith(QLatin1String("ksReport_")) && name.contains(computer))
                    remove(name);
            break;
        }
        default: break;
        }
        reg.CloseKey();
        if (failed)
            throw Exception(QStringLiteral("Some registry values could not be deleted."));
    } catch (const std::exception &e) {
        const auto *own = dynamic_cast<const Exception *>(&e);
        ShowErrorBox(QStringLiteral("Delete user registry:") + (own ? own->Message() : QString::fromUtf8(e.what())));
    }
}

