/*
 * Holds the constant tables of command-line options and local metadata tables, with the lookups
 * over them. An option row ties an enum value to an array of spellings, while a metadata row ties
 * a table name to its pass and view id. The localisation table is a separate constant, so each
 * function decides for itself whether to include it. The tables never change, so the spans and
 * references handed out stay valid, and the lookups are plain scans from the top.
 */
#include "Client/helpers/kOptionTables.h"

namespace {

using O = TCommandLineOption;

// FindCommandLineOption raises only the typed word to upper case, so a spelling with a small
// letter in these arrays would never match. A spelling should also stand in one array only,
// because the first row that has it wins.
const char *const User[] = {"U", "USER", "USERNAME"};
const char *const SuperUser[] = {"SU", "SUPER", "SUPERUSER"};
const char *const Production[] = {"P", "PROD", "PRODUCTION"};
const char *const Development[] = {"D", "DEV", "DEVELOP"};
const char *const Dcom[] = {"DCOM"};
const char *const Dll[] = {"DLL"};
const char *const Http[] = {"HTTP"};
const char *const Https[] = {"HTTPS"};
const char *const Web[] = {"WEB"};
const char *const Server[] = {"SRV", "SERVER", "SERVERNAME"};
const char *const ServerUrl[] = {"URL", "SERVERURL"};
const char *const SecureServerUrl[] = {"SURL", "SERVERSECURL"};
const char *const Application[] = {"APP", "APPLICATION"};
const char *const Database[] = {"SQLDB", "SQLDATABASENAME"};
const char *const DatabaseServer[] = {"SQLSRV", "SQLSERVERNAME"};
const char *const Project[] = {"PROJ", "PROJECT", "PROJECTNAME"};
const char *const Only[] = {"O", "ONLY"};
const char *const InstallAppCert[] = {"INSAPPCERT"};
const char *const InstallRootCACert[] = {"INSROOTCACERT"};
const char *const InstallSubCACert[] = {"INSSUBCACERT"};
const char *const NoProxy[] = {"NOPROXY", "BYPASSPROXY"};
const char *const Proxy[] = {"PROXY"};
const char *const Exit[] = {"EXIT"};
const char *const Language[] = {"LANGUAGE", "LANG", "LNG"};
const char *const WindowsUser[] = {"WINUSER", "WINDOWSUSER"};
const char *const DefaultColor[] = {"DEFCOLOR", "DEFAULTCOLOR"};
const char *const Link[] = {"LINK"};
const char *const Fixed[] = {"FIXED"};
const char *const Tls[] = {"TLS"};
const char *const NoAddinInstall[] = {"NOADDININSTALL", "NOADDINST"};
const char *const NoAddinDowngrade[] = {"NOADDINDOWNGRADE", "NOADDDOWN"};
const char *const ShowAllCerts[] = {"SHOWALLCERTS"};

// A new option needs an enum value, a spelling array and a row here; without the row its words
// give None. The rows follow the enum's order, but the lookups compare the Option field and do not
// index by it. The spans point into the arrays above, which must therefore stay static.
const TCommandLineOptionSpelling Options[] = {
    {O::User, User},
    {O::SuperUser, SuperUser},
    {O::Production, Production},
    {O::Development, Development},
    {O::DCOM, Dcom},
    {O::DLL, Dll},
    {O::HTTP, Http},
    {O::HTTPS, Https},
    {O::Web, Web},
    {O::Server, Server},
    {O::ServerURL, ServerUrl},
    {O::SecureServerURL, SecureServerUrl},
    {O::Application, Application},
    {O::Database, Database},
    {O::DatabaseServer, DatabaseServer},
    {O::Project, Project},
    {O::Only, Only},
    {O::InstallAppCert, InstallAppCert},
    {O::InstallRootCACert, InstallRootCACert},
    {O::InstallSubCACert, InstallSubCACert},
    {O::NoProxy, NoProxy},
    {O::Proxy, Proxy},
    {O::Exit, Exit},
    {O::Language, Language},
    {O::WindowsUser, WindowsUser},
    {O::DefaultColor, DefaultColor},
    {O::Link, Link},
    {O::Fixed, Fixed},
    {O::TLS, Tls},
    {O::NoAddinInstall, NoAddinInstall},
    {O::NoAddinDowngrade, NoAddinDowngrade},
    {O::ShowAllCerts, ShowAllCerts},
};

// Columns are name, pass and view id. Row order is the order in which LocalMetadataTablesOfPass
// lists the names. IsLocalTableView in kOtherHelpers.cpp repeats these view ids in a list of its
// own, so a row added or removed here needs the same change there.
const TLocalMetadataTable Tables[] = {
    {"ksSfk", 1, 12},
    {"ksVariable", 1, 35},
    {"ksDMx", 1, 11},
    {"ksScreen", 1, 6},
    {"ksScreenView", 1, 9},
    {"ksScreenViewReport", 1, 59},
    {"ksScreenViewLayout", 1, 72},
    {"ksScreenViewObjAct", 1, 73},
    {"ksView", 1, 2},
    {"ksLayout", 2, 41},
    {"ksEditTab", 1, 4},
    {"ksEditTabObjAct", 1, 1008},
    {"ksViewSpec", 3, 3},
    {"ksObject", 1, 36},
    {"ksReport", 4, 56},
    {"ksObjectStatus", 1, 37},
    {"ksObjectActivity", 1, 38},
    {"ksProgramModule", 1, 55},
    {"ksImageIndex", 1, 39},
    {"kusUserPreference", 1, 2097},
};

// Kept out of Tables so that code walking LocalMetadataTables does not meet it without asking.
const TLocalMetadataTable Localization = {"ksLocalization", 1, 2033};

} // namespace

std::span<const TCommandLineOptionSpelling> CommandLineOptionTable() { return Options; }

// Whole words only: "lang" gives Language, but "langu" gives None, as does an empty word. The
// leading sign must already be gone, since "-lang" matches no spelling.
TCommandLineOption FindCommandLineOption(const QString &word)
{
    const QString upper = word.toUpper();
    for (const TCommandLineOptionSpelling &o : Options) {
        for (const char *s : o.Spellings) {
            if (upper == QLatin1String(s))
                return o.Option;
        }
    }
    return TCommandLineOption::None;
}

// Gives the spellings in the order of their array. None, or an option without a row, gives an
// empty list.
QStringList CommandLineOptionSpellings(TCommandLineOption option)
{
    QStringList r;
    for (const TCommandLineOptionSpelling &o : Options) {
        if (o.Option == option) {
            for (const char *s : o.Spellings)
                r.append(QLatin1String(s));
        }
    }
    return r;
}

std::span<const TLocalMetadataTable> LocalMetadataTables() { return Tables; }

const TLocalMetadataTable &LocalizationMetadataTable() { return Localization; }

// Pass 2 gives "ksLayout" and pass 3 "ksViewSpec". A pass that no table has gives an empty text,
// so a caller can stop on that. The localisation table belongs to pass 1, so asking for it changes
// nothing in the other passes.
QString LocalMetadataTablesOfPass(int pass, bool withLocalization)
{
    QStringList names;
    for (const TLocalMetadataTable &t : Tables) {
        if (t.Pass == pass)
            names.append(QLatin1String(t.Name));
    }
    if (withLocalization && Localization.Pass == pass)
        names.append(QLatin1String(Localization.Name));
    return names.join(QLatin1Char(';'));
}

bool IsLocalMetadataView(int viewId)
{
    // Counts whether or not the session has a language, while IsLocalTableView makes the same view
    // depend on a flag.
    if (viewId == Localization.ViewId)
        return true;
    for (const TLocalMetadataTable &t : Tables) {
        if (t.ViewId == viewId)
            return true;
    }
    return false;
}

QString LocalTableComponentName(const QString &table) { return table + QStringLiteral("CDS"); }

// Only a file name; the folder is for the caller to add.
QString LocalTableCacheFileName(const QString &table) { return QLatin1Char('_') + table + QStringLiteral(".is"); }
