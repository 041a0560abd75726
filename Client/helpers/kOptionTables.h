#pragma once

#include <QString>
#include <QStringList>

#include <span>

// Constant tables kept with the built-in texts: the spellings of the command-line options and the local
// metadata tables with their synchronisation passes.

// In table order; the command-line reader gives each its meaning.
enum class TCommandLineOption {
    None = -1,
    User,
    SuperUser,
    Production,
    Development,
    DCOM,
    DLL,
    HTTP,
    HTTPS,
    Web,
    Server,
    ServerURL,
    SecureServerURL,
    Application,
    Database,
    DatabaseServer,
    Project,
    Only,
    InstallAppCert,
    InstallRootCACert,
    InstallSubCACert,
    NoProxy,
    Proxy,
    Exit,
    Language,
    WindowsUser,
    DefaultColor,
    Link,
    Fixed,
    TLS,
    NoAddinInstall,
    NoAddinDowngrade,
    ShowAllCerts,
};

struct TCommandLineOptionSpelling
{
    TCommandLineOption Option;
    std::span<const char *const> Spellings; // upper case
};

std::span<const TCommandLineOptionSpelling> CommandLineOptionTable();
// The option a word names once its leading "-" or "/" is removed; case does not matter.
TCommandLineOption FindCommandLineOption(const QString &word);
QStringList CommandLineOptionSpellings(TCommandLineOption option);

struct TLocalMetadataTable
{
    const char *Name;
    int Pass;   // the synchronisation pass that requests it
    int ViewId; // the metadata view behind it
};

// The tables the data module opens from its cache and synchronises, in order. The localisation table
// stands apart: only a session with a language uses it.
std::span<const TLocalMetadataTable> LocalMetadataTables();
const TLocalMetadataTable &LocalizationMetadataTable();
// The names requested by one pass, joined by ";"; the localisation table last when asked for and of that
// pass.
QString LocalMetadataTablesOfPass(int pass, bool withLocalization);
// Whether a view is behind one of the local tables (the localisation table included).
bool IsLocalMetadataView(int viewId);
// "ksView" gives "ksViewCDS" and "_ksView.is".
QString LocalTableComponentName(const QString &table);
QString LocalTableCacheFileName(const QString &table);
