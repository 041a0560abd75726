#pragma once

#include <QString>

// The office add-ins, the link dispatcher and the mobile synchronisation add-in: finding the installed
// office generation and its add-in package, installed versions (the product store), load and prerequisite
// checks (the registry store), fetching a package from the server and installing it. No office suite runs
// here, so on a real machine no office add-in is offered; the keys are those an office installation writes.
// The installers return "OK", "" when the user declined, else what failed and the installer's error text.

// Upgrade codes of the packages kept on the server; a setting that must match those packages.
struct TAddinPackage
{
    const char *Name;
    const char *UpgradeCode;
};
const TAddinPackage *AddinPackages(int &count);
inline constexpr const char *LinkDispatcherUpgradeCode = "{5D0C5B1E-7A3B-4E0D-9C61-2B8F4E7A9D10}";
inline constexpr const char *MobileSyncUpgradeCode = "{9A4E2C71-3B5D-4F68-8E1A-6C2D7B9F0E43}";
inline constexpr const char *MobileSyncPackageName = "dvDbSyncAddIn";

// The program file an office installation registers ("winword.exe", ...), or "" when none exists.
QString OfficeProgramPath(const QString &executable);
// The major version of the program's file version (its first part), 0 without one.
int OfficeMajorVersion(const QString &programPath);

void WordAddinName(QString &name);
void ExcelAddinName(QString &name);
void OutlookAddinName(QString &name);
bool IsWordAddinLoaded();
bool IsExcelAddinLoaded();
void InstalledAddinVersion(const QString &packageNameOrUpgradeCode, QString &version);
// "2010", "2005", "v3" or "v3sp1"; any other raises.
bool IsVstoRuntimeInstalled(const QString &generation);

void InstallAddinPrerequisites(const QString &packageName, QString &result);
void InstallOutlookAddin(const QString &packageName, bool useMsiexec, QString &result);
void InstallWordAddin(const QString &packageName, bool useMsiexec, QString &result);
void InstallExcelAddin(const QString &packageName, bool useMsiexec, QString &result);
void InstallLinkDispatcher(bool useMsiexec, QString &result);
void InstallMobileSyncAddin(bool useMsiexec, QString &result);
// The server's "name=version" list joined by ";", "" on failure (which is logged).
void GetServerAddinVersions(QString &versions);
// The same, false when the fetch failed, with Error the reason.
bool GetServerAddinVersions(QString &versions, QString &error);
int RunProgramAndWait(const QString &program, const QString &parameters, bool elevated);
// The installer program beside the executable ("dalvenor-install"); UseMsiexec runs it with "/i FILE".
QString InstallerProgramPath();
