/*
 * Installs the Office add-ins and the link dispatcher from packages kept on the server, and tells
 * what is installed. The registry gives an Office program's path, its file version the generation,
 * and the generation the package name. An add-in install then runs in order: missing
 * prerequisites, download into the session's temporary folder, installer, report. The result text
 * carries the outcome: "OK", empty when the user declined the prerequisites, otherwise the name of
 * what failed, with the error's words where there are any. Downloads need the global session ksDM
 * and throw without it.
 */
#include "Client/session/kAddinInstall.h"

#include "Client/helpers/TWaitMessage.h"
#include "Client/helpers/kFileHelpers.h"
#include "Client/helpers/kInstallerPackages.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kProjectFolders.h"
#include "Client/session/TksDM.h"
#include "Client/session/kServerFiles.h"
#include "Platform/os/CodeSignature.h"
#include "Platform/os/Installer.h"
#include "Platform/os/Registry.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/Variant.h"
#include "Platform/ui/DialogService.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <vector>

namespace {

// Each name must equal what PackageFor builds, "dv" + family + "AddIn" + generation, because
// InstalledAddinVersion finds the upgrade code by an exact match.
const TAddinPackage kPackages[] = {
        {"dvWordAddIn003", "{3C1F6A20-8E4B-4D7A-9B15-0A6E2F4C8D31}"},
        {"dvWordAddIn007", "{3C1F6A20-8E4B-4D7A-9B15-0A6E2F4C8D32}"},
        {"dvWordAddIn010", "{3C1F6A20-8E4B-4D7A-9B15-0A6E2F4C8D33}"},
        {"dvExcelAddIn003", "{7B2E9D41-1C6A-4F3E-8D27-5E9A0B3C6F41}"},
        {"dvExcelAddIn007", "{7B2E9D41-1C6A-4F3E-8D27-5E9A0B3C6F42}"},
        {"dvExcelAddIn010", "{7B2E9D41-1C6A-4F3E-8D27-5E9A0B3C6F43}"},
        {"dvOutlookAddIn003", "{A5D83F62-4B7C-4E19-A638-7F0B1D4E9A51}"},
        {"dvOutlookAddIn007", "{A5D83F62-4B7C-4E19-A638-7F0B1D4E9A52}"},
        {"dvOutlookAddIn010", "{A5D83F62-4B7C-4E19-A638-7F0B1D4E9A53}"},
};

const QString kAppPaths = QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\");

// The default value of a key, the user's tree first, then the machine's.
QString UserThenMachineDefault(const QString &key)
{
    // An empty value counts as missing, so a user's key without a default value does not hide the
    // machine's.
    for (TRegRoot root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        TRegistry reg(root);
        if (reg.OpenKeyReadOnly(key)) {
            const QString value = reg.ReadString(QString());
            if (!value.isEmpty())
                return value;
        }
    }
    return QString();
}

// The package of a generation: 11 "003", 12 "007", 14 to 16 "010".
QString GenerationSuffix(int major)
{
    // A major version of 0, given when the program or its version was not found, falls to the
    // default like any unknown generation; the empty suffix means that there is no package.
    switch (major) {
    case 11: return QStringLiteral("003");
    case 12: return QStringLiteral("007");
    case 14: case 15: case 16: return QStringLiteral("010");
    default: return QString();
    }
}

// Version 16 of winword.exe with the family "Word" gives "dvWordAddIn010"; a program that is not
// installed gives an empty name.
QString PackageFor(const char *executable, const char *family)
{
    const int major = OfficeMajorVersion(OfficeProgramPath(QLatin1String(executable)));
    const QString suffix = GenerationSuffix(major);
    return suffix.isEmpty() ? QString() : QStringLiteral("dv%1AddIn%2").arg(QLatin1String(family), suffix);
}

bool IsLoadedBehavior(int value) { return value == 3 || value == 8 || value == 9 || value == 16; }

QString AddinsKey(const char *program) { return QStringLiteral("\\Software\\Microsoft\\Office\\%1\\Addins\\").arg(QLatin1String(program)); }

bool IsAddinLoaded(const char *executable, const char *program, const char *name2007, const char *name2010,
                   const char *name2003)
{
    const int major = OfficeMajorVersion(OfficeProgramPath(QLatin1String(executable)));
    QString name;
    if (major == 11)
        name = QLatin1String(name2003);
    else if (major == 12)
        name = QLatin1String(name2007);
    else if (major >= 14 && major <= 16)
        name = QLatin1String(name2010);
    else
        return false;
    try {
        for (TRegRoot root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
            TRegistry reg(root);
            // The first tree that has the value decides: a user's 2 makes the answer false even
            // when the machine's value is 3.
            if (reg.OpenKeyReadOnly(AddinsKey(program) + name) && reg.ValueExists(QStringLiteral("LoadBehavior")))
                return IsLoadedBehavior(reg.ReadInteger(QStringLiteral("LoadBehavior")));
        }
    } catch (const std::exception &) {
        return false; // a value of another type: Office would not load the add-in either
    }
    return false;
}

struct TPrerequisite
{
    // Shown in the question to the user, and given back as the result when this prerequisite
    // fails.
    QString Name;
    QString ServerFile;
    QString LocalFile;
    bool ThroughInstaller; // "msiexec /i": the installer program with the package
};

std::vector<TPrerequisite> NeededPrerequisites(const QString &packageName)
{
    std::vector<TPrerequisite> needed;
    // The package name's ending selects the list: "003" and "007" can each need a runtime and the
    // interop assemblies, while "010" adds nothing, so its install goes straight on. The list is
    // installed in the order built here, the runtime first.
    if (packageName.endsWith(QLatin1String("003"))) {
        if (!IsVstoRuntimeInstalled(QStringLiteral("2005")))
            needed.push_back({QStringLiteral("Visual Studio 2005 Tools for the Office system Runtime"),
                              QStringLiteral("vstor"), QStringLiteral("vstor.exe"), false});
        if (!MsiComponentHasClients(QStringLiteral("{14D3E42A-A318-4D77-9895-A7EE585EFC3B}")))
            needed.push_back({QStringLiteral("Microsoft Office 2003 Primary Interop Assemblies"), QStringLiteral("o2003pia"),
                              QStringLiteral("o2003pia.msi"), true});
    } else if (packageName.endsWith(QLatin1String("007"))) {
        if (!IsVstoRuntimeInstalled(QStringLiteral("2010")))
            needed.push_back({QStringLiteral("Microsoft Visual Studio 2010 Tools for Office Runtime"),
                              QStringLiteral("vstor40_x64"), QStringLiteral("vstor40_setup.exe"), false});
        if (!MsiComponentHasClients(QStringLiteral("{ED569DB3-58C4-4463-971F-4AAABB6440BD}")))
            needed.push_back({QStringLiteral("Microsoft Office 2007 Primary Interop Assemblies"), QStringLiteral("o2007pia"),
                              QStringLiteral("o2007pia.msi"), true});
    }
    return needed;
}

// The session's temporary folder, where downloads go.
QString DownloadPath(const QString &localFile)
{
    // InstallDownloaded uses ksDM without a check of its own and relies on this one having run
    // before it.
    if (!ksDM)
        throw Exception(QStringLiteral("There is no session to download \"%1\" with.").arg(localFile));
    // localFile is joined on without a separator, so the folder path has to end in one.
    const QString path = TempFolderPath(ksDM->ApplicationId, ksDM->kuaSessionId, true, false, false).trimmed() + localFile;
    // A leftover of an earlier try must not be taken for the new download.
    if (QFileInfo::exists(path))
        QFile::remove(path);
    return path;
}

// Runs a downloaded package through the installer; true on success, errorText the installer's words.
bool InstallDownloaded(const QString &localPath, bool useMsiexec, QString &errorText)
{
    errorText.clear();
    // This way leaves errorText empty, so a failure is reported with the package name alone.
    if (useMsiexec)
        return ShellExecuteAndWait(InstallerProgramPath(), QStringList{QStringLiteral("/i"), localPath},
                                   DialogOwnerHandle(), false) == 0;
    return InstallMsiPackage(ksDM->SQLDatabaseName, ksDM->kuaSessionId, localPath, errorText, true, QString());
}

// Steps of every package install: the wait window, the download, the install and its report. beforeInstall
// runs once the package is here, afterInstall after a successful install.
void InstallPackage(const QString &packageName, const QString &serverFile, const QString &localFile, bool useMsiexec,
                    QString &result, const std::function<void()> &beforeInstall = {},
                    const std::function<void()> &afterInstall = {})
{
    TWaitMessage *wait = OpenInstallWaitMessage();
    // Covers the early return below and any exception; without it the wait window and the wait
    // cursor would stay.
    auto closeWait = ScopeGuard([&wait] {
        CloseWaitMessage(wait, nullptr);
        SetDefaultCursor();
    });
    bool ok = false;
    QString errorText;
    const QString localPath = DownloadPath(localFile);
    try {
        // Only a failed signature check is turned into a result here; other exceptions go on to
        // the caller.
        FetchSignedServerFile(serverFile, localPath, true);
    } catch (const ECodeSignature &e) {
        // A file that fails the check is gone already; it counts as a failed install of the package.
        errorText = e.Message();
        result = packageName + QStringLiteral("\r\n\r\nError: ") + errorText;
        return;
    }
    // Runs after the download, so a failed download skips it, and before the install, which could
    // change the state it reads.
    if (beforeInstall)
        beforeInstall();
    ok = InstallDownloaded(localPath, useMsiexec, errorText);
    if (ok && afterInstall)
        afterInstall();
    // The guard is switched off and its work done by hand, so that the window is gone before the
    // message box appears and is not closed twice.
    closeWait.dismiss();
    CloseWaitMessage(wait, nullptr);
    SetDefaultCursor();
    if (ok) {
        result = QStringLiteral("OK");
        ShowInfoBox(DoLocalize(852, QStringLiteral("Namestitev je uspešno zaključena.")));
    } else {
        result = packageName;
        if (!errorText.isEmpty())
            result += QStringLiteral("\r\n\r\nError: ") + errorText;
    }
}

// An add-in that Office switched off gets LoadBehavior 2, so that Office loads it at its next start.
void ReenableSwitchedOffAddin(const char *program, const QString &packageName)
{
    TRegistry reg(HKEY_CURRENT_USER);
    // The key is opened without being created, and a missing LoadBehavior is not added: an add-in
    // without these entries in the user's tree is left alone.
    if (!reg.OpenKey(AddinsKey(program) + packageName, false) || !reg.ValueExists(QStringLiteral("LoadBehavior")))
        return;
    try {
        if (!IsLoadedBehavior(reg.ReadInteger(QStringLiteral("LoadBehavior"))))
            reg.WriteInteger(QStringLiteral("LoadBehavior"), 2);
    } catch (const ERegistryException &) {
        reg.WriteInteger(QStringLiteral("LoadBehavior"), 2); // not a number: Office ignores it as switched off
    }
}

void InstallOfficeAddin(const char *program, const QString &packageName, bool useMsiexec, QString &result,
                        bool (*isLoaded)(), int restartTextId, const QString &restartText)
{
    result.clear();
    QString pre;
    InstallAddinPrerequisites(packageName, pre);
    // Empty means that the user declined the prerequisites; result stays empty too, so the caller
    // can tell this from a failure.
    if (pre.isEmpty())
        return;
    if (pre != QLatin1String("OK")) {
        result = pre;
        return;
    }
    ReenableSwitchedOffAddin(program, packageName);
    // True means that no restart is asked for; it becomes false only if the check before the
    // install finds the add-in not loaded.
    bool wasLoaded = true;
    InstallPackage(
            packageName, packageName, packageName + QStringLiteral("_setup.msi"), useMsiexec, result,
            [&] { wasLoaded = isLoaded ? isLoaded() : true; },
            [&] {
                // No automation object tells here whether the program runs: the user is asked to restart it.
                if (!wasLoaded)
                    ShowInfoBox(DoLocalize(restartTextId, restartText));
            });
}

} // namespace

const TAddinPackage *AddinPackages(int &count)
{
    count = int(std::size(kPackages));
    return kPackages;
}

QString OfficeProgramPath(const QString &executable)
{
    const QString path = UserThenMachineDefault(kAppPaths + executable).trimmed();
    // A registered path whose file is gone counts as not installed, which leads on to version 0
    // and no package.
    return !path.isEmpty() && QFileInfo(path).isFile() ? path : QString();
}

int OfficeMajorVersion(const QString &programPath)
{
    quint16 parts[4] = {};
    if (programPath.isEmpty() || !ReadFileVersion(programPath, false, parts))
        return 0;
    return parts[0];
}

void WordAddinName(QString &name) { name = PackageFor("winword.exe", "Word"); }
void ExcelAddinName(QString &name) { name = PackageFor("excel.exe", "Excel"); }

void OutlookAddinName(QString &name)
{
    name.clear();
    // Outlook gets a package only when it is the registered mail program, compared without regard
    // to case; otherwise the name stays empty even if Outlook is installed.
    if (UserThenMachineDefault(QStringLiteral("\\Software\\Clients\\mail")).trimmed().toUpper() == QLatin1String("MICROSOFT OUTLOOK"))
        name = PackageFor("outlook.exe", "Outlook");
}

bool IsWordAddinLoaded() { return IsAddinLoaded("winword.exe", "Word", "dvWord2007AddIn", "dvWord2010AddIn", "dvWordAddIn003"); }
bool IsExcelAddinLoaded()
{
    return IsAddinLoaded("excel.exe", "Excel", "dvExcel2007AddIn", "dvExcel2010AddIn", "dvExcelAddIn003");
}

void InstalledAddinVersion(const QString &packageNameOrUpgradeCode, QString &version)
{
    QString code = packageNameOrUpgradeCode;
    // A text that is no package name is used as the upgrade code itself.
    for (const TAddinPackage &p : kPackages)
        if (packageNameOrUpgradeCode == QLatin1String(p.Name))
            code = QLatin1String(p.UpgradeCode);
    try {
        TInstaller installer;
        // With several related products the last one's version stays; with none, version keeps
        // what the caller passed in.
        for (const QString &product : installer.RelatedProducts(code))
            version = installer.ProductInfo(product, QStringLiteral("VersionString"));
    } catch (const std::exception &e) {
        ShowInfoBox(QString::fromUtf8(e.what()));
    }
}

bool IsVstoRuntimeInstalled(const QString &generation)
{
    QString sub, value1, value2;
    // For this generation there are two values and either one is enough; the others are read from
    // the single value "Install".
    if (generation == QLatin1String("2010")) {
        sub = QStringLiteral("v4R");
        value1 = QStringLiteral("VSTORFeature_CLR35");
        value2 = QStringLiteral("VSTORFeature_CLR40");
    } else if (generation == QLatin1String("2005")) {
        sub = QStringLiteral("v2.0.50727");
    } else if (generation == QLatin1String("v3")) {
        sub = QStringLiteral("v9.0.21022");
    } else if (generation == QLatin1String("v3sp1")) {
        sub = QStringLiteral("v9.0.30729");
    } else {
        throw Exception(QStringLiteral("Internal error!"));
    }
    if (value1.isEmpty())
        value1 = QStringLiteral("Install");
    TRegistry reg(HKEY_LOCAL_MACHINE);
    QString base = QStringLiteral("\\SOFTWARE\\Microsoft\\vsto runtime Setup");
    // Only a missing base key leads to the Wow6432Node tree; a base key without the wanted subkey
    // gives false.
    if (!reg.KeyExists(base))
        base = QStringLiteral("\\SOFTWARE\\Wow6432Node\\Microsoft\\vsto runtime Setup");
    if (!reg.OpenKeyReadOnly(base + QLatin1Char('\\') + sub))
        return false;
    // The type is tested before reading because ReadInteger fails on a value of another type. The
    // empty name test covers value2, which only "2010" fills.
    auto isOne = [&reg](const QString &name) {
        return !name.isEmpty() && reg.GetDataType(name) == TRegDataType::rdInteger && reg.ReadInteger(name) == 1;
    };
    return isOne(value1) || isOne(value2);
}

void InstallAddinPrerequisites(const QString &packageName, QString &result)
{
    result.clear();
    const std::vector<TPrerequisite> needed = NeededPrerequisites(packageName);
    if (!needed.empty()) {
        QString list = QStringLiteral("\r\n");
        for (const TPrerequisite &p : needed)
            list += QStringLiteral("\r\n   - ") + p.Name;
        if (ConfirmDelete(DoLocalize(859,
                                     QStringLiteral("Program je zaznal, da na sistemu manjkajo sledeci paketi: %s1%\r\n\r\n"
                                                    "Namestitev teh paketov zahteva administratorske pristojnosti. Ali "
                                                    "jih želite namestiti sedaj?"),
                                     {list})) != IDYES)
            return;
        // The first failure stops the list. What was installed before it stays, and a new try
        // finds it present and leaves it out.
        for (const TPrerequisite &p : needed) {
            const QString path = DownloadPath(p.LocalFile);
            try {
                FetchSignedServerFile(p.ServerFile, path, p.ThroughInstaller);
                // A prerequisite that is run directly must be executable, which a downloaded file
                // need not be; an .msi is only read by the installer program.
                if (!p.ThroughInstaller)
                    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
            } catch (const ECodeSignature &) {
                result = p.Name; // deleted already; a failed install of this prerequisite
                return;
            }
            // The parameters travel as one text, so the path is quoted in case the temporary
            // folder's name contains spaces.
            const int code = p.ThroughInstaller
                                     ? RunProgramAndWait(InstallerProgramPath(), QStringLiteral("/i \"%1\"").arg(path), true)
                                     : RunProgramAndWait(path, QString(), true);
            if (code != 0) {
                result = p.Name;
                return;
            }
        }
    }
    result = QStringLiteral("OK");
}

void InstallOutlookAddin(const QString &packageName, bool useMsiexec, QString &result)
{
    // With no check for a loaded add-in the restart box cannot appear, so the text number 0 and
    // the empty text are never used.
    InstallOfficeAddin("Outlook", packageName, useMsiexec, result, nullptr, 0, QString());
}

void InstallWordAddin(const QString &packageName, bool useMsiexec, QString &result)
{
    InstallOfficeAddin("Word", packageName, useMsiexec, result, &IsWordAddinLoaded, 871,
                       QStringLiteral("Zaprite in ponovno zaženite Microsoft Word."));
}

void InstallExcelAddin(const QString &packageName, bool useMsiexec, QString &result)
{
    InstallOfficeAddin("Excel", packageName, useMsiexec, result, &IsExcelAddinLoaded, 870,
                       QStringLiteral("Zaprite in ponovno zaženite Microsoft Excel."));
}

void InstallLinkDispatcher(bool useMsiexec, QString &result)
{
    result.clear();
    // No prerequisites are checked here, so the user is asked nothing and the result is either
    // "OK" or a failure.
    InstallPackage(QStringLiteral("dvDispatcher"), QStringLiteral("dvDispatcherSetup"),
                   QStringLiteral("dvDispatcher_setup.msi"), useMsiexec, result);
}

void InstallMobileSyncAddin(bool, QString &result)
{
    // Its prerequisites (a device-synchronisation service and an embedded database engine) have no
    // counterpart on this system, so the add-in cannot work here.
    result = QLatin1String(MobileSyncPackageName) + QStringLiteral("\r\n\r\nError: not available on this system");
}

void GetServerAddinVersions(QString &versions)
{
    QString error;
    GetServerAddinVersions(versions, error);
}

bool GetServerAddinVersions(QString &versions, QString &error)
{
    versions.clear();
    error.clear();
    // Has to come before the try, since the catch block logs through ksDM as well.
    if (!ksDM) {
        error = QStringLiteral("There is no session.");
        return false;
    }
    try {
        const Variant data = ksDM->GetFileFromServer(QStringLiteral("check:AddIns")).Deref();
        // An answer that is not text leaves versions empty and still counts as success.
        if (data.Type() == varOleStr || data.Type() == varString || data.Type() == varUString)
            versions = data.ToString();
        ksDM->_ClientLog(QStringLiteral("GetAddInsVersions=") + versions);
        return true;
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
        ksDM->_ClientLog(QStringLiteral("GetAddInsVersions Exception=") + error, false, true);
        // A text received before the failure, for example when the logging throws, must not be
        // passed off as a good answer.
        versions.clear();
        return false;
    }
}

int RunProgramAndWait(const QString &program, const QString &parameters, bool elevated)
{
    return ShellExecuteAndWait(program, parameters, DialogOwnerHandle(), elevated);
}

// Takes the place of msiexec and is looked for beside the client's own executable.
QString InstallerProgramPath() { return QCoreApplication::applicationDirPath() + QStringLiteral("/dalvenor-install"); }
