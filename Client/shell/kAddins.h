#pragma once

// The add-ins the log-in offers and the add-in menu manages, one table: their fields in the data module,
// the package for this machine, the upgrade code, the installed version and the installer.

#include <QString>
#include <QStringList>

class TksDM;

enum class TAddinKind { Dispatcher = 0, Outlook = 1, Excel = 2, Word = 3, DbSync = 4 };
inline constexpr int AddinKindCount = 5;

struct TAddinFields
{
    QString *Version;
    bool *Visible;
};
TAddinFields AddinFields(TksDM &dm, TAddinKind kind);

// The kind a package name of the server's list belongs to; false for any other name.
bool AddinKindOfPackage(const QString &name, TAddinKind &kind);
// The package of the kind on this machine: an office add-in's only when the list has a non-empty value
// for any of its three packages, and then the one for the installed office program ("" without one).
QString AddinPackage(TAddinKind kind, const QStringList &lines);
// The office add-in's package for the installed office program; "" without one or for another kind.
QString OfficeAddinPackage(TAddinKind kind);
// The upgrade code of the kind's package; a package name that has none is given back unchanged.
QString AddinUpgradeCode(TAddinKind kind, const QString &package);
// The installed version: by package for an office add-in, by upgrade code for the other two.
QString AddinInstalledVersion(TAddinKind kind, const QString &package);
// Installs the package in mode 0 (the installer layer) or 1 (the installer program): "OK", "" when the
// user declined, else what failed.
QString InstallAddin(TAddinKind kind, const QString &package, bool useMsiexec);
// The server variable with the install mode of the kind.
QString AddinInstallModeVariable(TAddinKind kind);
// "Microsoft Outlook", ... for the office add-ins; the package between double quotes for the others.
QString AddinProgramText(TAddinKind kind);

class TPrijavaForm;
// The log-in's add-in step after the metadata update: the spell-check dictionaries, the offers to install
// or update the add-ins, the managed library's components; the data module's add-in fields are filled.
void LoginAddinStep(TPrijavaForm &Form);
// Asks whether add-ins should no longer be installed: the text, or with IsError message 868 with it; Yes
// ticks the form's switch and stores it in the chosen profile.
void OfferDisableAddins(TPrijavaForm &Form, const QString &Text, bool IsError);
// The date stamp of a file as the server names dictionary versions ("yyyymmdd hh:nn:ss"); "" when missing.
QString DictionaryStamp(const QString &fileName);
