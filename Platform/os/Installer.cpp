/*
 * Installs, lists and removes products that arrive as signed zip packages. InstallProduct checks
 * the signature, unpacks the signed content into a staging folder, reads the manifest there,
 * renames the folder into its final place, runs the package's commands and then writes the
 * registry key that makes the product known. Products, ProductInfo, RelatedProducts and
 * ComponentClients read those keys anew on each call, so nothing is cached between calls.
 * RemoveProduct serves both ConfigureProduct and the clearing of older products during an install,
 * and works from the commands and properties saved in the key. EnableLog has to come before the
 * calls it should record.
 */
#include "Platform/os/Installer.h"

#include "Platform/os/CodeSignature.h"
#include "Platform/os/Registry.h"
#include "Platform/os/ZipArchive.h"
#include "Platform/rtl/ScopeGuard.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUuid>

#include <algorithm>

namespace {

// A package's command may run at most this long; a hanging one fails the install instead of holding it.
constexpr int kCommandTimeoutMs = 10 * 60 * 1000;

// The code is joined as it stands, so a backslash in it would name a deeper key. ProductInfo and
// RemoveProduct therefore test a caller's code with IsProductCode first.
QString ProductKey(const QString &code) { return QString::fromLatin1(ProductStoreKey) + QLatin1Char('\\') + code; }

// A missing or null member counts as an empty list, which makes lists optional in the manifest. A
// single text in place of a list raises, as does one element of another type. The name in what
// only serves the message.
QStringList JsonTexts(const QJsonValue &value, const char *what)
{
    QStringList out;
    if (value.isUndefined() || value.isNull())
        return out;
    if (!value.isArray())
        throw EInstallerError(QStringLiteral("package.json: \"%1\" must be a list of texts").arg(QLatin1String(what)));
    for (const QJsonValue &v : value.toArray()) {
        if (!v.isString())
            throw EInstallerError(QStringLiteral("package.json: \"%1\" must be a list of texts").arg(QLatin1String(what)));
        out << v.toString();
    }
    return out;
}

// A program named inside the product's folder: a relative path without ".." levels.
bool IsInsideProgram(const QString &program)
{
    // "bin/setup" passes, while "/bin/setup", "../setup" and "bin/../setup" do not. Empty levels
    // are refused too, so "bin//setup" and "bin/" fail.
    if (program.isEmpty() || program.startsWith(QLatin1Char('/')) || program.contains(QLatin1Char('\\')))
        return false;
    for (const QString &level : program.split(QLatin1Char('/')))
        if (level == QLatin1String("..") || level.isEmpty())
            return false;
    return true;
}

// Each command is itself a list of texts: ["bin/setup", "-q"] becomes the program "bin/setup" with
// the one argument "-q". RemoveProduct reads the stored commands through here as well, so they
// pass the same checks again before they run.
QList<TPackageCommand> JsonCommands(const QJsonValue &value, const char *what)
{
    QList<TPackageCommand> out;
    if (value.isUndefined() || value.isNull())
        return out;
    if (!value.isArray())
        throw EInstallerError(QStringLiteral("package.json: \"%1\" must be a list of commands").arg(QLatin1String(what)));
    for (const QJsonValue &c : value.toArray()) {
        const QStringList parts = JsonTexts(c, what);
        // The test for an empty list must come first, since first() may not be called on one.
        if (parts.isEmpty() || !IsInsideProgram(parts.first()))
            throw EInstallerError(QStringLiteral("package.json: a command of \"%1\" must name a program inside the "
                                                 "product's folder")
                                          .arg(QLatin1String(what)));
        out << TPackageCommand{parts.first(), parts.mid(1)};
    }
    return out;
}

// The reverse of JsonCommands: program and arguments go back into one list. InstallProduct stores
// the commands before removal in this form.
QJsonArray CommandsJson(const QList<TPackageCommand> &commands)
{
    QJsonArray out;
    for (const TPackageCommand &c : commands)
        out.append(QJsonArray::fromStringList(QStringList{c.Program} + c.Arguments));
    return out;
}

QString Now() { return QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")); }

// "NAME=value" pairs separated by blanks.
QString ExpandProperties(QString text, const QString &folder, const QString &properties)
{
    // The folder goes in first, then the pairs in their order, so a value that holds the bracketed
    // name of a later pair is expanded in turn. With "MODE=quiet", the argument "--mode=[MODE]"
    // becomes "--mode=quiet". Names match by exact letter case, and a name without a pair stays in
    // the text.
    text.replace(QLatin1String("[INSTALLDIR]"), folder);
    for (const QString &pair : properties.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // Only the first "=" divides, so "OPT=a=b" sets OPT to "a=b". A pair without "=" gives -1
        // and one without a name gives 0; both are skipped.
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        if (eq > 0)
            text.replace(QLatin1Char('[') + pair.left(eq) + QLatin1Char(']'), pair.mid(eq + 1));
    }
    return text;
}

// A missing folder is no error, so cleanup code can call this without checking. isDir follows
// links, so without the isSymLink test a link to a folder would have its target's contents
// deleted.
void RemoveTree(const QString &folder)
{
    if (!folder.isEmpty() && QFileInfo(folder).isDir() && !QFileInfo(folder).isSymLink())
        QDir(folder).removeRecursively();
}

} // namespace

bool IsProductCode(const QString &code)
{
    // Either letter case passes; ParsePackageManifest and RemoveProduct turn the code into upper
    // case themselves, so that one product has one key name and one folder name.
    static const QRegularExpression re(
            QStringLiteral("^\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}$"));
    return re.match(code).hasMatch();
}

// toString gives an empty text for a member that is missing or of another type, so such a code,
// version or name fails the form checks below and needs no test of its own.
TPackageManifest ParsePackageManifest(const QByteArray &json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw EInstallerError(QStringLiteral("package.json is not a JSON object: %1").arg(error.errorString()));
    const QJsonObject o = doc.object();
    TPackageManifest m;
    // Upper case from the start lets InstallProduct compare codes with a plain == and use them as
    // folder names.
    m.ProductCode = o.value(QLatin1String("ProductCode")).toString().toUpper();
    m.UpgradeCode = o.value(QLatin1String("UpgradeCode")).toString().toUpper();
    m.ProductName = o.value(QLatin1String("ProductName")).toString();
    m.Version = o.value(QLatin1String("Version")).toString();
    if (!IsProductCode(m.ProductCode))
        throw EInstallerError(QStringLiteral("package.json: ProductCode \"%1\" is not a code of the form {8-4-4-4-12}")
                                      .arg(m.ProductCode));
    if (!IsProductCode(m.UpgradeCode))
        throw EInstallerError(QStringLiteral("package.json: UpgradeCode \"%1\" is not a code of the form {8-4-4-4-12}")
                                      .arg(m.UpgradeCode));
    // One to four groups of one to five digits: "7" and "1.20.3" pass, "1.2.3.4.5" and "1.2-beta"
    // do not. InstallProduct pads each group to five digits to compare versions, so a longer group
    // would break its ordering.
    static const QRegularExpression version(QStringLiteral("^[0-9]{1,5}(\\.[0-9]{1,5}){0,3}$"));
    if (!version.match(m.Version).hasMatch())
        throw EInstallerError(QStringLiteral("package.json: Version \"%1\" is not of the form a.b.c.d").arg(m.Version));
    if (m.ProductName.trimmed().isEmpty())
        throw EInstallerError(QStringLiteral("package.json: ProductName is missing"));
    for (const QString &c : JsonTexts(o.value(QLatin1String("Components")), "Components")) {
        if (!IsProductCode(c.toUpper()))
            throw EInstallerError(QStringLiteral("package.json: component \"%1\" is not a code of the form {8-4-4-4-12}").arg(c));
        // A checked code holds no ";", which lets InstallProduct join the components with that
        // character and ComponentClients split them again.
        m.Components << c.toUpper();
    }
    m.AfterInstall = JsonCommands(o.value(QLatin1String("AfterInstall")), "AfterInstall");
    m.BeforeRemove = JsonCommands(o.value(QLatin1String("BeforeRemove")), "BeforeRemove");
    return m;
}

// Writes the members under the names ParsePackageManifest reads, so a valid manifest with
// upper-case codes comes back equal when parsed. The two must change together.
QByteArray PackageManifestJson(const TPackageManifest &m)
{
    QJsonObject o;
    o.insert(QLatin1String("ProductCode"), m.ProductCode);
    o.insert(QLatin1String("UpgradeCode"), m.UpgradeCode);
    o.insert(QLatin1String("ProductName"), m.ProductName);
    o.insert(QLatin1String("Version"), m.Version);
    o.insert(QLatin1String("Components"), QJsonArray::fromStringList(m.Components));
    o.insert(QLatin1String("AfterInstall"), CommandsJson(m.AfterInstall));
    o.insert(QLatin1String("BeforeRemove"), CommandsJson(m.BeforeRemove));
    return QJsonDocument(o).toJson();
}

// The variable is read on each call, and the product keys hold no path. Moving the folder
// therefore changes where installed products are looked for as well.
QString ProductsFolder()
{
    QString folder = qEnvironmentVariable("DV_PRODUCTS_DIR");
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Sorvel/Products");
    QDir().mkpath(folder);
    return folder;
}

TInstaller::TInstaller() = default;

QString TInstaller::Version() const { return QString::fromLatin1(InstallerVersion); }

// Only the name is kept here. Log opens the file for each line, so a path that cannot be written
// raises neither here nor later.
void TInstaller::EnableLog(const QString &, const QString &file)
{
    logFile = file;
    logStarted = false;
}

void TInstaller::Log(const QString &line)
{
    if (logFile.isEmpty())
        return;
    QFile f(logFile);
    // A missing or empty file gets the byte-order mark first. A file with content is only appended
    // to, so several calls can share one log without a second mark in the middle.
    const bool fresh = !f.exists() || f.size() == 0;
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return; // the log is a help for the user; an install does not fail for it
    QByteArray bytes;
    if (fresh)
        bytes.append("\xFF\xFE", 2);
    const QString text = line + QStringLiteral("\r\n");
    // The low byte goes first: "A" (0x0041) is written as 41 00. A character beyond 0xFFFF is
    // already held as two QChars, which are written one after the other.
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    f.write(bytes);
}

// Without the store key there are no products, which is an empty list and not an error.
QStringList TInstaller::Products()
{
    TRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKeyReadOnly(QString::fromLatin1(ProductStoreKey)))
        return {};
    QList<std::pair<int, QString>> ordered;
    for (const QString &code : reg.GetKeyNames()) {
        TRegistry p(HKEY_CURRENT_USER);
        // A product without an integer Sequence keeps 0 and so comes before the numbered ones,
        // whose numbers start at 1. The stable sort leaves products of equal number in the order
        // the registry gave them.
        int sequence = 0;
        if (p.OpenKeyReadOnly(ProductKey(code)) && p.GetDataType(QStringLiteral("Sequence")) == TRegDataType::rdInteger)
            sequence = p.ReadInteger(QStringLiteral("Sequence"));
        ordered.append({sequence, code});
    }
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList out;
    for (const auto &entry : ordered)
        out << entry.second;
    return out;
}

QString TInstaller::ProductInfo(const QString &productCode, const QString &attribute)
{
    TRegistry reg(HKEY_CURRENT_USER);
    if (!IsProductCode(productCode) || !reg.OpenKeyReadOnly(ProductKey(productCode)))
        throw EInstallerError(QStringLiteral("Unknown product %1").arg(productCode));
    // The location is worked out from the code, not read from the key.
    if (attribute == QLatin1String("InstallLocation"))
        return ProductsFolder() + QLatin1Char('/') + productCode.toUpper();
    // The key holds further values, such as BeforeRemove and Properties; asking for those raises
    // as for any unknown name.
    static const QStringList known = {QStringLiteral("VersionString"), QStringLiteral("ProductName"),
                                      QStringLiteral("UpgradeCode")};
    if (!known.contains(attribute))
        throw EInstallerError(QStringLiteral("Unknown product property %1").arg(attribute));
    return reg.ReadString(attribute);
}

// The result can include the very product that is being installed again, which is why
// InstallProduct passes over its own code.
QStringList TInstaller::RelatedProducts(const QString &upgradeCode)
{
    QStringList out;
    for (const QString &code : Products())
        if (ProductInfo(code, QStringLiteral("UpgradeCode")).compare(upgradeCode, Qt::CaseInsensitive) == 0)
            out << code;
    return out;
}

QStringList TInstaller::ComponentClients(const QString &componentCode)
{
    QStringList out;
    for (const QString &code : Products()) {
        TRegistry reg(HKEY_CURRENT_USER);
        // A key that cannot be opened, for instance because the product went away after the
        // listing, is passed over.
        if (!reg.OpenKeyReadOnly(ProductKey(code)))
            continue;
        const QStringList components = reg.ReadString(QStringLiteral("Components")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        // The text is split before the search, so a component matches as a whole code and not as
        // part of the joined text.
        if (components.contains(componentCode, Qt::CaseInsensitive))
            out << code;
    }
    return out;
}

// Runs the commands one after another. The first that cannot start, exceeds the time limit,
// crashes or ends with a code other than 0 raises, and the ones after it do not run. Properties
// are expanded within each argument, so a folder name with blanks still arrives as one argument.
void TInstaller::RunCommands(const QList<TPackageCommand> &commands, const QString &folder, const QString &properties)
{
    for (const TPackageCommand &c : commands) {
        const QString program = folder + QLatin1Char('/') + c.Program;
        QStringList arguments;
        for (const QString &a : c.Arguments)
            arguments << ExpandProperties(a, folder, properties);
        Log(QStringLiteral("Running %1 %2").arg(c.Program, arguments.join(QLatin1Char(' '))));
        // A package names its commands' programs, which are executables of the product whatever mode the
        // zip entry had.
        QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
        QProcess process;
        process.setWorkingDirectory(folder);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Standard output is discarded, while the error channel is passed on to this process's own
        // standard error.
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(program, arguments);
        if (!process.waitForStarted())
            throw EInstallerError(QStringLiteral("The command %1 could not be started: %2").arg(c.Program, process.errorString()));
        if (!process.waitForFinished(kCommandTimeoutMs)) {
            // The second wait gives the killed process time to end before the exception reaches
            // InstallProduct, which then deletes the folder the program ran in.
            process.kill();
            process.waitForFinished();
            throw EInstallerError(QStringLiteral("The command %1 did not end in time").arg(c.Program));
        }
        // An exit code means something only after a normal exit, so a crash is reported as -1.
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            throw EInstallerError(QStringLiteral("The command %1 failed with exit code %2")
                                          .arg(c.Program)
                                          .arg(process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1));
    }
}

// The order of steps carries the rollback. Until the first rename, no installed product's files
// are touched and the staging guard does the cleaning up. From then until the commands have
// succeeded, the replaced files wait in ".previous" and can be put back. The registry key is
// written after the commands, and older products are removed last.
TPackageManifest TInstaller::InstallProduct(const QString &packagePath, const QString &properties)
{
    Log(QStringLiteral("=== Logging started: %1 ===").arg(Now()));
    // Declared outside the try, so the closing line also follows the error lines that the catch
    // block writes.
    auto stopped = ScopeGuard([this] { Log(QStringLiteral("=== Logging stopped: %1 ===").arg(Now())); });
    try {
        Log(QStringLiteral("Installing package %1 (UI level %2)").arg(packagePath).arg(UILevel));
        TCodeSignatureResult signature;
        try {
            signature = CheckSignedFile(packagePath, Publishers.isEmpty() ? TrustedPublishers() : Publishers);
        } catch (const ECodeSignature &e) {
            throw EInstallerError(QStringLiteral("The package \"%1\" is not signed by a trusted publisher: %2")
                                          .arg(packagePath, e.Message()));
        } catch (const Exception &e) {
            throw EInstallerError(e.Message());
        }
        Log(QStringLiteral("Signed by %1").arg(signature.SignerName));

        const QString products = ProductsFolder();
        // Staging lies in the products folder so that the later rename stays within one file
        // system and needs no copying. The random id keeps two installs running at once apart.
        const QString staging = products + QStringLiteral("/.staging-") + QUuid::createUuid().toString(QUuid::Id128);
        auto dropStaging = ScopeGuard([&] { RemoveTree(staging); });
        {
            // The zip is written from the content the signature check returned, not from a second
            // reading of the package, which might have changed meanwhile. ExtractZip opens the
            // file by name, so the bytes must be flushed first. The block ends the temporary
            // file's life, and so deletes it, as soon as the content is unpacked.
            QTemporaryFile zip(products + QStringLiteral("/.package-XXXXXX.zip"));
            if (!zip.open() || zip.write(signature.Content) != signature.Content.size() || !zip.flush())
                throw EInstallerError(QStringLiteral("The package cannot be unpacked: %1").arg(zip.errorString()));
            const TZipExtractResult extracted = ExtractZip(zip.fileName(), staging, true);
            // One skipped entry fails the whole package; what was already unpacked goes with the
            // staging folder.
            if (!extracted.Skipped.isEmpty())
                throw EInstallerError(QStringLiteral("The package holds entries outside its folder: %1")
                                              .arg(extracted.Skipped.join(QStringLiteral(", "))));
        }
        QFile manifestFile(staging + QLatin1Char('/') + QLatin1String(PackageManifestName));
        if (!manifestFile.open(QIODevice::ReadOnly))
            throw EInstallerError(QStringLiteral("The package \"%1\" holds no package.json").arg(packagePath));
        const TPackageManifest m = ParsePackageManifest(manifestFile.readAll());
        manifestFile.close();
        Log(QStringLiteral("Product %1 %2 (%3), upgrade code %4").arg(m.ProductName, m.Version, m.ProductCode, m.UpgradeCode));

        // A newer product of the same family stays; an older one goes once this one is in place.
        QStringList older;
        for (const QString &code : RelatedProducts(m.UpgradeCode)) {
            // A product of the same code is replaced whatever its version, so it takes no part in
            // the version check.
            if (code == m.ProductCode)
                continue;
            const QString installed = ProductInfo(code, QStringLiteral("VersionString"));
            // Padding makes the text order match the number order: for 1.9 against 1.10 the second
            // groups are "00009" and "00010", so 1.9 is the older. A missing group counts as 0,
            // which makes 1.2 equal to 1.2.0.0. A cmp above 0 means that the installed version is
            // the newer one.
            const QStringList a = installed.split(QLatin1Char('.')), b = m.Version.split(QLatin1Char('.'));
            int cmp = 0;
            for (int i = 0; i < 4 && cmp == 0; ++i)
                cmp = QString::compare(QStringLiteral("%1").arg(a.value(i).toInt(), 5, 10, QLatin1Char('0')),
                                       QStringLiteral("%1").arg(b.value(i).toInt(), 5, 10, QLatin1Char('0')));
            if (cmp > 0)
                throw EInstallerError(QStringLiteral("A newer version of %1 (%2) is already installed")
                                              .arg(m.ProductName, installed));
            // Equal versions end up here too, so two products of one upgrade code and one version
            // do not stay side by side.
            older << code;
        }

        const QString target = products + QLatin1Char('/') + m.ProductCode;
        const QString previous = target + QStringLiteral(".previous");
        // A folder left by an interrupted install would make the rename to this name fail.
        RemoveTree(previous);
        const bool replacing = QFileInfo(target).isDir();
        if (replacing && !QDir().rename(target, previous))
            throw EInstallerError(QStringLiteral("The installed files of %1 cannot be replaced").arg(m.ProductName));
        // When the new files cannot take their place, the old ones get their name back before the
        // error is raised.
        if (!QDir().rename(staging, target)) {
            if (replacing)
                QDir().rename(previous, target);
            throw EInstallerError(QStringLiteral("The files of %1 cannot be put in place").arg(m.ProductName));
        }
        // The unpacked files now live under target, where the catch block below takes over their
        // cleanup.
        dropStaging.dismiss();
        // The commands need the final folder, since [INSTALLDIR] has to name a place that lasts.
        // If one fails, the new files go and the replaced ones return; the key has not been
        // written yet, so a replaced product still has its old one.
        try {
            RunCommands(m.AfterInstall, target, properties);
        } catch (...) {
            RemoveTree(target);
            if (replacing)
                QDir().rename(previous, target);
            throw;
        }
        // The old files are kept until this point because the catch block above needs them.
        RemoveTree(previous);

        const QStringList existing = Products();
        // The new number is one above the highest in use. With 1, 2 and 5 present it is 6;
        // counting the products would give 4 and place the new one before the last.
        int sequence = 0;
        for (const QString &code : existing) {
            TRegistry p(HKEY_CURRENT_USER);
            if (p.OpenKeyReadOnly(ProductKey(code)) && p.GetDataType(QStringLiteral("Sequence")) == TRegDataType::rdInteger)
                sequence = std::max(sequence, p.ReadInteger(QStringLiteral("Sequence")));
        }
        TRegistry reg(HKEY_CURRENT_USER);
        if (!reg.OpenKey(ProductKey(m.ProductCode), true))
            throw EInstallerError(QStringLiteral("The product store cannot be written"));
        reg.WriteString(QStringLiteral("ProductName"), m.ProductName);
        reg.WriteString(QStringLiteral("VersionString"), m.Version);
        reg.WriteString(QStringLiteral("UpgradeCode"), m.UpgradeCode);
        reg.WriteString(QStringLiteral("Components"), m.Components.join(QLatin1Char(';')));
        // The commands and properties are saved because RemoveProduct has only the key to work
        // from, not the package.
        reg.WriteString(QStringLiteral("BeforeRemove"), QString::fromUtf8(QJsonDocument(CommandsJson(m.BeforeRemove)).toJson(QJsonDocument::Compact)));
        reg.WriteString(QStringLiteral("Properties"), properties);
        reg.WriteString(QStringLiteral("InstallDate"), QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
        // A replaced product keeps its number and with it its place in the order; it gets a new
        // one only if it had no integer there.
        if (!replacing || reg.GetDataType(QStringLiteral("Sequence")) != TRegDataType::rdInteger)
            reg.WriteInteger(QStringLiteral("Sequence"), sequence + 1);
        reg.CloseKey();

        // Removing these before the new product was in place would leave the user with neither if
        // the install failed. RemoveProduct is called directly, so no second pair of "===" lines
        // appears within this log section.
        for (const QString &code : older) {
            Log(QStringLiteral("Removing the older product %1").arg(code));
            RemoveProduct(code);
        }
        Log(QStringLiteral("Installation of %1 %2 completed successfully").arg(m.ProductName, m.Version));
        return m;
    } catch (const std::exception &e) {
        Log(QStringLiteral("Error: %1").arg(QString::fromUtf8(e.what())));
        Log(QStringLiteral("Installation failed"));
        throw;
    }
}

// The commands run while the files they belong to are still there. If one fails, the exception
// leaves before anything is deleted, so the product stays listed and its removal can be tried
// again. The key goes last.
void TInstaller::RemoveProduct(const QString &productCode)
{
    const QString code = productCode.toUpper();
    TRegistry reg(HKEY_CURRENT_USER);
    if (!IsProductCode(code) || !reg.OpenKeyReadOnly(ProductKey(code)))
        throw EInstallerError(QStringLiteral("Unknown product %1").arg(productCode));
    const QString folder = ProductsFolder() + QLatin1Char('/') + code;
    const QByteArray commands = reg.ReadString(QStringLiteral("BeforeRemove")).toUtf8();
    const QString properties = reg.ReadString(QStringLiteral("Properties"));
    reg.CloseKey();
    // When the folder is gone, so are the programs, and the removal goes on to drop the key. A
    // stored text that is not a JSON list gives an empty array and so no commands.
    if (!commands.isEmpty() && QFileInfo(folder).isDir())
        RunCommands(JsonCommands(QJsonDocument::fromJson(commands).array(), "BeforeRemove"), folder, properties);
    RemoveTree(folder);
    TRegistry store(HKEY_CURRENT_USER);
    if (store.OpenKey(QString::fromLatin1(ProductStoreKey), false))
        store.DeleteKey(code);
    Log(QStringLiteral("Product %1 removed").arg(code));
}

void TInstaller::ConfigureProduct(const QString &productCode, int, int installState)
{
    Log(QStringLiteral("=== Logging started: %1 ===").arg(Now()));
    auto stopped = ScopeGuard([this] { Log(QStringLiteral("=== Logging stopped: %1 ===").arg(Now())); });
    try {
        // Checked inside the try, so that a refused state is written to the log as well.
        if (installState != 2)
            throw EInstallerError(QStringLiteral("Install state %1 is not supported; only 2 (absent) is").arg(installState));
        RemoveProduct(productCode);
    } catch (const std::exception &e) {
        Log(QStringLiteral("Error: %1").arg(QString::fromUtf8(e.what())));
        throw;
    }
}
