/*
 * Answers, for one kind of add-in at a time, which data module fields, package, upgrade code,
 * installed version, installer and texts belong to it. Dispatcher and DbSync have one fixed
 * package each, while Outlook, Excel and Word have three names apiece that differ in a suffix. The
 * name from AddinPackage is the one that AddinUpgradeCode, AddinInstalledVersion and InstallAddin
 * take.
 */
#include "Client/shell/kAddins.h"

#include "Client/session/TksDM.h"
#include "Client/session/kAddinInstall.h"
#include "Client/shell/MainpCommandRules.h"

// Gives pointers into dm itself, so writing through them changes the data module, and they are
// valid only as long as it lives.
TAddinFields AddinFields(TksDM &dm, TAddinKind kind)
{
    switch (kind) {
    case TAddinKind::Dispatcher: return {&dm.dvDispatcher_Version, &dm.dvDispatcher_Visible};
    case TAddinKind::Outlook: return {&dm.Outlook_Version, &dm.Outlook_Visible};
    case TAddinKind::Excel: return {&dm.Excel_Version, &dm.Excel_Visible};
    case TAddinKind::Word: return {&dm.Word_Version, &dm.Word_Visible};
    case TAddinKind::DbSync: break;
    }
    return {&dm.dvDbSync_Version, &dm.dvDbSync_Visible};
}

namespace {

// Null for the kinds that are not office programs; callers settle those before they build a name
// with it.
const char *OfficeFamily(TAddinKind kind)
{
    switch (kind) {
    case TAddinKind::Outlook: return "Outlook";
    case TAddinKind::Excel: return "Excel";
    case TAddinKind::Word: return "Word";
    default: return nullptr;
    }
}

} // namespace

// Names must match exactly, case included. When nothing matches, kind keeps the value the caller
// had in it.
bool AddinKindOfPackage(const QString &name, TAddinKind &kind)
{
    if (name == QLatin1String("dvDispatcher")) {
        kind = TAddinKind::Dispatcher;
        return true;
    }
    if (name == QLatin1String(MobileSyncPackageName)) {
        kind = TAddinKind::DbSync;
        return true;
    }
    // Tries nine names, three per program: Outlook with "007" gives "dvOutlookAddIn007".
    for (TAddinKind k : {TAddinKind::Outlook, TAddinKind::Excel, TAddinKind::Word})
        for (const char *generation : {"003", "007", "010"})
            if (name == QStringLiteral("dv%1AddIn%2").arg(QLatin1String(OfficeFamily(k)), QLatin1String(generation))) {
                kind = k;
                return true;
            }
    return false;
}

QString AddinPackage(TAddinKind kind, const QStringList &lines)
{
    switch (kind) {
    case TAddinKind::Dispatcher: return QStringLiteral("dvDispatcher");
    case TAddinKind::DbSync: return QLatin1String(MobileSyncPackageName);
    default: break;
    }
    // One listed package of the three is enough, and the lookups stop at the first hit. The list
    // only decides whether there is an offer: the name returned comes from OfficeAddinPackage, so
    // its suffix need not be the listed one.
    bool listed = false;
    for (const char *generation : {"003", "007", "010"})
        listed = listed || !AddinListVersion(lines, QStringLiteral("dv%1AddIn%2").arg(QLatin1String(OfficeFamily(kind)),
                                                                                      QLatin1String(generation)))
                                    .isEmpty();
    return listed ? OfficeAddinPackage(kind) : QString();
}

QString OfficeAddinPackage(TAddinKind kind)
{
    QString name;
    if (kind == TAddinKind::Outlook)
        OutlookAddinName(name);
    else if (kind == TAddinKind::Excel)
        ExcelAddinName(name);
    else if (kind == TAddinKind::Word)
        WordAddinName(name);
    return name;
}

QString AddinUpgradeCode(TAddinKind kind, const QString &package)
{
    // The two fixed kinds ignore package, so it may be empty for them.
    if (kind == TAddinKind::Dispatcher)
        return QLatin1String(LinkDispatcherUpgradeCode);
    if (kind == TAddinKind::DbSync)
        return QLatin1String(MobileSyncUpgradeCode);
    // AddinPackages hands out the table and sets count to its length.
    int count = 0;
    const TAddinPackage *packages = AddinPackages(count);
    for (int i = 0; i < count; ++i)
        if (package == QLatin1String(packages[i].Name))
            return QLatin1String(packages[i].UpgradeCode);
    return package;
}

QString AddinInstalledVersion(TAddinKind kind, const QString &package)
{
    QString version;
    // These two are looked up by upgrade code, the office add-ins by package name. An empty office
    // package skips the lookup and leaves the version empty.
    if (kind == TAddinKind::Dispatcher || kind == TAddinKind::DbSync)
        InstalledAddinVersion(AddinUpgradeCode(kind, package), version);
    else if (!package.isEmpty())
        InstalledAddinVersion(package, version);
    return version;
}

QString InstallAddin(TAddinKind kind, const QString &package, bool useMsiexec)
{
    // Each installer reports through this string. The package matters only to the three office
    // installers.
    QString result;
    switch (kind) {
    case TAddinKind::Dispatcher: InstallLinkDispatcher(useMsiexec, result); break;
    case TAddinKind::Outlook: InstallOutlookAddin(package, useMsiexec, result); break;
    case TAddinKind::Excel: InstallExcelAddin(package, useMsiexec, result); break;
    case TAddinKind::Word: InstallWordAddin(package, useMsiexec, result); break;
    case TAddinKind::DbSync: InstallMobileSyncAddin(useMsiexec, result); break;
    }
    return result;
}

QString AddinInstallModeVariable(TAddinKind kind)
{
    switch (kind) {
    case TAddinKind::Dispatcher: return QStringLiteral("InstallDvDispatcher");
    case TAddinKind::Outlook: return QStringLiteral("InstallOAddIn");
    // Excel and Word share one variable, so a single setting governs both.
    case TAddinKind::Excel:
    case TAddinKind::Word: return QStringLiteral("InstallWEAddIn");
    case TAddinKind::DbSync: break;
    }
    // A setting of this implementation: the synchronisation add-in has no variable of the server's own.
    return QStringLiteral("InstallDbSyncAddIn");
}

QString AddinProgramText(TAddinKind kind)
{
    switch (kind) {
    case TAddinKind::Outlook: return QStringLiteral("Microsoft Outlook");
    case TAddinKind::Excel: return QStringLiteral("Microsoft Excel");
    case TAddinKind::Word: return QStringLiteral("Microsoft Word");
    // The quotes are part of the text, setting a package name apart from a program's name.
    case TAddinKind::Dispatcher: return QStringLiteral("\"dvDispatcher\"");
    case TAddinKind::DbSync: break;
    }
    return QLatin1Char('"') + QLatin1String(MobileSyncPackageName) + QLatin1Char('"');
}
