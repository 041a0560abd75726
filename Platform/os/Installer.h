#pragma once

#include "Platform/rtl/Exception.h"

#include <QList>
#include <QString>
#include <QStringList>

// The installer of the client's companion programs and add-ins. A package is a signed zip
// (docs/installer-package.md): a CMS signed-data file of a pinned publisher whose content is a zip
// archive with "package.json" (product and upgrade codes, version, components, commands) and the
// product's files. Installed products are kept in the product store: one key per product code under
// ProductStoreKey in the user's tree of the registry store; their files in "Products/<code>/" of the
// user's data folder.

class EInstallerError : public Exception
{
public:
    using Exception::Exception;
};

inline constexpr const char *ProductStoreKey = "\\Software\\Sorvel\\dv\\Installer\\Products";
inline constexpr const char *PackageManifestName = "package.json";

// One command of a package: a program inside the product's folder and its arguments, run with the
// product's folder as the working folder, never through a shell.
struct TPackageCommand
{
    QString Program;
    QStringList Arguments;
};

struct TPackageManifest
{
    QString ProductCode; // "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}", upper case
    QString UpgradeCode;
    QString ProductName;
    QString Version; // dotted numbers
    QStringList Components;
    QList<TPackageCommand> AfterInstall;
    QList<TPackageCommand> BeforeRemove;
};

// Reads and checks a manifest's JSON; raises EInstallerError naming what is wrong.
TPackageManifest ParsePackageManifest(const QByteArray &json);
QByteArray PackageManifestJson(const TPackageManifest &manifest);
// "{...}" with 8-4-4-4-12 hexadecimal digits: the only form a code may take, since it names a key and
// a folder.
bool IsProductCode(const QString &code);
// The folder of the installed products' files (created when missing); DV_PRODUCTS_DIR moves it.
QString ProductsFolder();

// What the installer object offers its callers, after the automation object it stands in for.
class TInstaller
{
public:
    TInstaller();

    // 2 no user interface, 5 full; this installer shows none either way and keeps it for the log.
    int UILevel = 5;
    // Every later call writes its messages into logFile (UTF-16LE with a byte-order mark, each call
    // between "=== ... ===" lines); mode letters as the callers pass them ("emo"). An empty name ends it.
    void EnableLog(const QString &mode, const QString &logFile);

    // Checks the package's signature against the trusted publishers, unpacks it and installs it: a
    // product of the same code is replaced, older products of the same upgrade code are removed
    // afterwards, and a newer one already installed refuses the package. Properties: "NAME=value" pairs
    // separated by blanks, which arguments of the package's commands may name as "[NAME]" ("[INSTALLDIR]"
    // is the product's folder). Gives the installed package's manifest. Raises EInstallerError; nothing of a
    // failed install stays.
    TPackageManifest InstallProduct(const QString &packagePath, const QString &properties);
    // The product codes installed with this upgrade code, in the order they were installed.
    QStringList RelatedProducts(const QString &upgradeCode);
    // The products that installed the component.
    QStringList ComponentClients(const QString &componentCode);
    // installState 2 (absent) removes the product: its commands before removal, its files, its key.
    // Any other state raises, as does an unknown product.
    void ConfigureProduct(const QString &productCode, int installLevel, int installState);
    // "VersionString", "ProductName", "UpgradeCode", "InstallLocation"; raises for an unknown product.
    QString ProductInfo(const QString &productCode, const QString &attribute);
    // Every installed product code, in the order installed.
    QStringList Products();
    QString Version() const;

    // The publishers a package must be signed by; TrustedPublishers() unless set (tests).
    QList<QByteArray> Publishers;

private:
    void Log(const QString &line);
    void RunCommands(const QList<TPackageCommand> &commands, const QString &folder, const QString &properties);
    void RemoveProduct(const QString &productCode);

    QString logFile;
    bool logStarted = false;
};

// The installer's version text.
inline constexpr const char *InstallerVersion = "5.0.1";
