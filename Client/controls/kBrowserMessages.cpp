/*
 * Answers the messages that pages in an embedded browser send to the client, and keeps a few
 * settings in the registry. HandleBrowserMessage is the entry: it first serves the messages open
 * to any page, then lets the session messages through only when IsSessionOrigin has matched the
 * page's address with the session's server. Calls into the browser library go through
 * BrowserMessageSeams, one shared table of replaceable functions. Session state comes from the
 * global ksDM, which may be null. The settings functions at the end do not depend on the messages.
 */
#include "Client/controls/kBrowserMessages.h"

#include "Client/controls/TChromiumBrowser.h"
#include "Client/helpers/kSystemVariables.h"
#include "Client/session/TksDM.h"
#include "Client/session/kInputDispatcher.h"
#include "Client/transport/TNetClient.h"
#include "Client/transport/kWebConnection.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/os/Registry.h"
#include "Platform/os/ZipArchive.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/Variant.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

const QString kEmulationKey =
        QStringLiteral("\\Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION");

// Without ksDM the application's name is left out and the path ends at the Applications level, so
// callers need no null test of their own.
QString ProfileKey()
{
    return QStringLiteral("\\SOFTWARE\\Sorvel\\dv\\Client\\Applications\\") + (ksDM ? ksDM->ApplicationFriendlyName : QString());
}

// ServerURL wins over the connection's own address. An empty result makes IsSessionOrigin refuse
// the page, because an empty QUrl is not valid.
QString SessionServerUrl()
{
    if (!ksDM)
        return QString();
    if (!ksDM->ServerURL.isEmpty())
        return ksDM->ServerURL;
    return ksDM->WebConnection ? ksDM->WebConnection->URL() : QString();
}

// The fallback posts quit to the event loop instead of calling it, so the message handler that led
// here can still return its reply first.
void EndApplication()
{
    if (ksDM && ksDM->TerminateApplication)
        ksDM->TerminateApplication();
    else if (QCoreApplication::instance())
        QMetaObject::invokeMethod(QCoreApplication::instance(), "quit", Qt::QueuedConnection);
}

// Needs a non-null ksDM, which HandleBrowserMessage has checked. The wizard opens only while
// changes are tracked and the page did not send "silent"; any wizard result other than 1 is
// answered with "-1".
QString CollectionValue(const QString &data)
{
    if (ksDM->TrackChangesEnabled && data != QLatin1String("silent")) {
        TInputValueRequest r;
        r.Title = QStringLiteral("Sledenje spremembam");
        r.SubTitle = QStringLiteral("Izberite zbirko pod katero želite beležiti spremembe.");
        r.FieldCaption = QStringLiteral("Zbirka:");
        r.Sfk = 2059;
        r.LookupTag = QStringLiteral("SELECT_METADATA_KSCOLLECTIONID");
        // An id of -1 means no collection is set, so the wizard then starts with an empty field
        // instead of showing "-1".
        r.Value = ksDM->TrackChanges_ksCollectionId == -1 ? QString() : QString::number(ksDM->TrackChanges_ksCollectionId);
        if (InputValueWizard(r) != 1)
            return QStringLiteral("-1");
    }
    return QString::number(ksDM->TrackChanges_ksCollectionId);
}

} // namespace

TBrowserMessageSeams &BrowserMessageSeams()
{
    // The lambdas fill the struct by position, so their order must follow its fields. They look at
    // ksDM when called, not when the table is built, so the table can exist before there is a
    // session.
    static TBrowserMessageSeams seams{
            [](int instance) {
                if (ksDM && ksDM->NetClient)
                    ksDM->NetClient->ChromiumSetFocus(instance);
            },
            [](int instance) {
                if (ksDM && ksDM->NetClient)
                    ksDM->NetClient->FreeChromium(instance);
            },
            [] {
                if (ksDM && ksDM->NetClient && ksDM->UseChromiumBrowser)
                    ksDM->DefaultChromiumBrowserHandler =
                            quintptr(ksDM->NetClient->GetChromium(ksDM->NetClient->GetDefaultFormAppPage()));
            },
    };
    return seams;
}

bool IsSessionOrigin(const QString &pageUrl)
{
    // A page without a host, such as about:blank, is refused even though its address is valid.
    const QUrl page(pageUrl), server(SessionServerUrl());
    if (!page.isValid() || !server.isValid() || page.host().isEmpty())
        return false;
    // A missing port is replaced by the scheme's default before comparing: an https address
    // without a port and the same one with port 443 both count as 443 and agree.
    const auto defaultPort = [](const QUrl &u) { return u.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80; };
    return page.scheme().compare(server.scheme(), Qt::CaseInsensitive) == 0 &&
           page.host().compare(server.host(), Qt::CaseInsensitive) == 0 &&
           page.port(defaultPort(page)) == server.port(defaultPort(server));
}

// False means only that the Id is unknown here. A refused session message or a failed login still
// returns true, with the outcome in ReplyData. ReplyId is written for GetSystemVariable alone;
// otherwise it keeps the caller's value.
bool HandleBrowserMessage(TChromiumBrowser *Browser, const QString &Id, const QString &Data, QString &ReplyId,
                          QString &ReplyData)
{
    const bool sessionMessage = Id == QLatin1String("DoRelogin") || Id == QLatin1String("GetSystemVariable") ||
                                Id == QLatin1String("GetIsCollectionValue");
    if (Id == QLatin1String("SetFocus")) {
        if (Browser && BrowserMessageSeams().ChromiumSetFocus)
            BrowserMessageSeams().ChromiumSetFocus(Browser->ChromiumHandle);
        return true;
    }
    if (Id == QLatin1String("GetDatabaseType")) {
        ReplyData = ksDM && ksDM->SQLServerName.toUpper().contains(QLatin1String("ORACLE")) ? QStringLiteral("2")
                                                                                            : QStringLiteral("1");
        return true;
    }
    if (!sessionMessage)
        return false;
    const QString page = Browser ? Browser->MessageUrl() : QString();
    // With no Browser the page address is empty and fails the origin test too. The logged address
    // is cut of user info, query and fragment, since these can carry credentials.
    if (!ksDM || !IsSessionOrigin(page)) {
        // Only the session server's own pages may log in again or read the session's values.
        if (ksDM)
            ksDM->_ClientLog(QStringLiteral("Page message \"%1\" refused for a page of another origin: %2")
                                     .arg(Id, QUrl(page).adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery |
                                                                  QUrl::RemoveFragment)
                                                      .toString()),
                             false, true);
        ReplyData = QStringLiteral("Error");
        return true;
    }
    if (Id == QLatin1String("DoRelogin")) {
        ksDM->SQLDatabaseName.clear();
        if (ksDM->RepeatLogin(nullptr)) {
            ReplyData = QStringLiteral("1");
            // The old browser is freed and its handle zeroed before the loader runs. The loader
            // stores a new handle in the same field, so loading first would lose the old one and
            // free the new one.
            if (ksDM->DefaultChromiumBrowserHandler != 0 && BrowserMessageSeams().FreeChromium)
                BrowserMessageSeams().FreeChromium(int(ksDM->DefaultChromiumBrowserHandler));
            ksDM->DefaultChromiumBrowserHandler = 0;
            if (BrowserMessageSeams().LoadDefaultChromiumBrowser)
                BrowserMessageSeams().LoadDefaultChromiumBrowser();
        } else {
            ReplyData = QStringLiteral("0");
            EndApplication();
        }
    } else if (Id == QLatin1String("GetSystemVariable")) {
        ReplyId = Id;
        ReplyData.clear();
        // Without an open variables table the reply stays empty, which is not an "Error" answer.
        if (ksDM->ksVariableCDS && ksDM->ksVariableCDS->Active()) {
            TClientDataSetRecords variables(ksDM->ksVariableCDS.get());
            ReplyData = GetVariableValue(Data, &variables, false).ToString();
        }
    } else {
        ReplyData = CollectionValue(Data);
    }
    return true;
}

void SaveSystemVersion(const QString &Version)
{
    // A setting that cannot be written is not worth a message to the user; the log has it.
    try {
        TRegistry reg(HKEY_CURRENT_USER);
        if (reg.OpenKey(ProfileKey(), true))
            reg.WriteString(QStringLiteral("SystemVersion"), Version);
    } catch (const ERegistryException &e) {
        if (ksDM)
            ksDM->_ClientLog(QStringLiteral("SaveSystemVersion: ") + e.Message());
    }
}

// The zoom is stored as text, as SetDefaultPdfPreviewZoom writes it: "125" gives 125, while a
// missing value, another registry type or text such as "abc" gives 100.
int GetDefaultPdfPreviewZoom()
{
    TRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKey(ProfileKey(), true) || reg.GetDataType(QStringLiteral("DefaultPDFPreviewZoom")) != TRegDataType::rdString)
        return 100;
    bool ok = false;
    const int zoom = reg.ReadString(QStringLiteral("DefaultPDFPreviewZoom")).trimmed().toInt(&ok);
    return ok ? zoom : 100;
}

void SetDefaultPdfPreviewZoom(int Zoom)
{
    // A setting that cannot be written is not worth a message to the user; the log has it.
    try {
        TRegistry reg(HKEY_CURRENT_USER);
        if (reg.OpenKey(ProfileKey(), true))
            reg.WriteString(QStringLiteral("DefaultPDFPreviewZoom"), QString::number(Zoom));
    } catch (const ERegistryException &e) {
        if (ksDM)
            ksDM->_ClientLog(QStringLiteral("SetDefaultPdfPreviewZoom: ") + e.Message());
    }
}

// svcVersion is preferred because newer Internet Explorer versions keep a 9 at the front of
// Version: "9.11.9600" with svcVersion "11.0.9600" gives major "11" and so 11001. Version
// "9.0.8112" alone gives 9999. Empty or unlisted versions also end at 11001.
int BrowserEmulationFor(const QString &version, const QString &svcVersion)
{
    const QString major = (svcVersion.isEmpty() ? version : svcVersion).section(QLatin1Char('.'), 0, 0);
    if (major == QLatin1String("10"))
        return 10001;
    if (major == QLatin1String("9"))
        return 9999;
    if (major == QLatin1String("8"))
        return 8888;
    return 11001;
}

void SetBrowserEmulation()
{
    try {
        QString version, svcVersion;
        {
            TRegistry machine(HKEY_LOCAL_MACHINE);
            if (machine.OpenKeyReadOnly(QStringLiteral("\\Software\\Microsoft\\Internet Explorer"))) {
                version = machine.ReadString(QStringLiteral("Version"));
                if (machine.ValueExists(QStringLiteral("svcVersion")))
                    svcVersion = machine.ReadString(QStringLiteral("svcVersion"));
            }
        }
        const int wanted = BrowserEmulationFor(version, svcVersion);
        const QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        TRegistry user(HKEY_CURRENT_USER);
        int current = 0;
        // A missing value or one of another type leaves current at 0, which never equals a wanted
        // value, so it is written below.
        if (user.OpenKeyReadOnly(kEmulationKey) && user.GetDataType(name) == TRegDataType::rdInteger)
            current = user.ReadInteger(name);
        // The key is opened for writing only when the value differs, so a normal start changes
        // nothing in the registry.
        if (current != wanted && user.OpenKey(kEmulationKey, true))
            user.WriteInteger(name, wanted);
    } catch (const std::exception &e) {
        // The log-in goes on without it: nothing here reads the value.
        if (ksDM)
            ksDM->_ClientLog(QStringLiteral("SetBrowserEmulation: ") + QString::fromUtf8(e.what()));
    }
}

void UnzipToFolder(const QString &ZipFileName, const QString &Folder)
{
    // mkpath also succeeds when the folder already exists, so only a real failure raises here.
    if (!QDir().mkpath(Folder))
        throw Exception(QStringLiteral("Cannot create the folder \"%1\".").arg(Folder));
    ExtractZip(ZipFileName, Folder, true);
}
