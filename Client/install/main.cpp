// dalvenor-install: the installer program of the client's companion packages (docs/installer-package.md).
//   dalvenor-install /i FILE [NAME=value ...]   install a signed package
//   dalvenor-install /x CODE                    remove a product
//   dalvenor-install --list                     the installed products
//   dalvenor-install --trust-publisher PEM      pins a publisher for this machine (the machine tree)
// Exit codes as installers give them: 0 done, 1603 the install or removal failed, 1605 no such product,
// 1639 wrong arguments.

#include "Platform/os/CodeSignature.h"
#include "Platform/os/Installer.h"
#include "Platform/os/Registry.h"

#include <QFileInfo>

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

constexpr int kFailed = 1603;
constexpr int kUnknownProduct = 1605;
constexpr int kBadArguments = 1639;

// The temporary byte array lives until the end of the full expression, so the pointer given to
// fputs stays valid. Text goes out in the local 8-bit encoding.
void Print(FILE *out, const QString &text) { std::fputs((text + QLatin1Char('\n')).toLocal8Bit().constData(), out); }

// Gives back the exit code, so main can leave with one return statement.
int Usage()
{
    Print(stderr, QStringLiteral("usage: dalvenor-install /i FILE [NAME=value ...] | /x PRODUCTCODE | --list | --trust-publisher PEM\n"
                                 "  /qn (no user interface) and /l FILE (log, UTF-16) may come before the action."));
    return kBadArguments;
}

} // namespace

// Reads the whole command line before acting on it, so a wrong argument anywhere ends with 1639
// before anything is installed, removed or pinned. At most one action is accepted, since each
// action branch requires that none has been set yet.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    TInstaller installer;
    QString action, target, logFile;
    QStringList properties;
    // An option whose operand is missing matches no branch: "/i" as the last argument falls
    // through to Usage. The slash options ignore case, the double-dash ones do not.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString a = args[i];
        if (a.compare(QLatin1String("/qn"), Qt::CaseInsensitive) == 0)
            installer.UILevel = 2;
        else if (a.compare(QLatin1String("/l"), Qt::CaseInsensitive) == 0 && i + 1 < args.size())
            logFile = args[++i];
        else if ((a.compare(QLatin1String("/i"), Qt::CaseInsensitive) == 0 || a.compare(QLatin1String("/x"), Qt::CaseInsensitive) == 0) &&
                 action.isEmpty() && i + 1 < args.size()) {
            // Lower-cased because the later comparisons are exact: "/I" has to be stored as "/i"
            // to be recognised.
            action = a.toLower();
            target = args[++i];
        } else if (a == QLatin1String("--list") && action.isEmpty()) {
            action = a;
        } else if (a == QLatin1String("--trust-publisher") && action.isEmpty() && i + 1 < args.size()) {
            action = a;
            target = args[++i];
        } else if (action == QLatin1String("/i") && a.contains(QLatin1Char('=')) && !a.startsWith(QLatin1Char('='))) {
            // Properties count only after "/i FILE". "NAME=" is accepted as an empty value, while
            // "=value", or a property before the action, gives the usage text.
            properties << a;
        } else {
            return Usage();
        }
    }
    // Reached with no arguments, or with only "/qn" or "/l FILE".
    if (action.isEmpty())
        return Usage();
    if (!logFile.isEmpty())
        installer.EnableLog(QStringLiteral("emo"), logFile);
    // Failures raised inside become exit code 1603 with their text on stderr; normal results go to
    // stdout, so the two can be redirected apart.
    try {
        if (action == QLatin1String("--list")) {
            for (const QString &code : installer.Products())
                Print(stdout, QStringLiteral("%1\t%2\t%3\tupgrade code %4")
                                      .arg(code, installer.ProductInfo(code, QStringLiteral("ProductName")),
                                           installer.ProductInfo(code, QStringLiteral("VersionString")),
                                           installer.ProductInfo(code, QStringLiteral("UpgradeCode"))));
            return 0;
        }
        if (action == QLatin1String("--trust-publisher")) {
            // The file must hold a certificate; it is named by its full path, so the check finds it from anywhere.
            QFile pem(target);
            if (!pem.open(QIODevice::ReadOnly))
                throw Exception(QStringLiteral("%1: %2").arg(target, pem.errorString()));
            // The result is not used; the call is here for its check. It runs before the registry
            // is opened, so an exception from it leaves the list of publishers as it was.
            PublisherCertificatesFromPem(pem.readAll());
            const QString path = QFileInfo(target).absoluteFilePath();
            TRegistry machine(HKEY_LOCAL_MACHINE);
            if (!machine.OpenKey(QString::fromLatin1(CodeSigningSettingsKey), true))
                throw Exception(QStringLiteral("The machine's settings (%1) may not be changed by this user").arg(RegistryMachineFolder()));
            // Skipping empty parts matters for a value not yet set: splitting an empty text would
            // otherwise give one empty entry, and the joined list would begin with ";".
            QStringList named = machine.ReadString(QString::fromLatin1(CodeSigningPublishersValue)).split(QLatin1Char(';'), Qt::SkipEmptyParts);
            if (!named.contains(path))
                named << path;
            // Writes the complete list back, so publishers pinned earlier stay; a path already
            // listed is not added twice.
            machine.WriteString(QString::fromLatin1(CodeSigningPublishersValue), named.join(QLatin1Char(';')));
            Print(stdout, QStringLiteral("Trusted publisher %1").arg(path));
            return 0;
        }
        if (action == QLatin1String("/x")) {
            // The code is upper-cased for the lookup, so it may be typed in lower case. In the
            // return below, the comma operator runs Print first and then yields 1605 as the exit
            // code.
            if (!installer.Products().contains(target.toUpper()))
                return Print(stderr, QStringLiteral("dalvenor-install: no product %1 is installed").arg(target)), kUnknownProduct;
            installer.ConfigureProduct(target, 0, 2);
            Print(stdout, QStringLiteral("Removed %1").arg(target.toUpper()));
            return 0;
        }
        // The properties are handed over as one text with blanks between them: "A=1" and "B=2"
        // become "A=1 B=2". The returned manifest supplies the name, version and code reported
        // next.
        const TPackageManifest m = installer.InstallProduct(target, properties.join(QLatin1Char(' ')));
        Print(stdout, QStringLiteral("Installed %1 %2 (%3)").arg(m.ProductName, m.Version, m.ProductCode));
        return 0;
    } catch (const std::exception &e) {
        Print(stderr, QStringLiteral("dalvenor-install: ") + QString::fromUtf8(e.what()));
        return kFailed;
    }
}
