/*
 * Keeps the managed library's files beside the executable in step with the copies carried by the
 * program, maintains the library's class keys in the registry and checks the installed runtime.
 * When a version differs, the old file is moved to "Old" and the new one copied whole; for the
 * first file of the list the missing class keys are then written. PrepareNetClientComRegistration
 * aligns existing keys with the library on disk and returns the values it replaced as one text,
 * which RestoreNetClientComRegistration parses and writes back. The component package from the
 * server goes through the same move and copy after download and extraction.
 */
#include "Client/session/kNetClientFiles.h"

#include "Client/helpers/TWaitMessage.h"
#include "Client/helpers/kDocumentFolders.h"
#include "Client/helpers/kFileHelpers.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kProjectFolders.h"
#include "Client/helpers/kShellHelpers.h"
#include "Client/session/TksDM.h"
#include "Client/session/kServerFiles.h"
#include "Client/transport/TNetClient.h"
#include "Client/transport/kQuellithResource.h"
#include "Platform/os/Registry.h"
#include "Platform/os/ZipArchive.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// ClassId is kept with its braces because it is used as a registry key name exactly as it stands.
struct TComClass
{
    const char *ProgId;
    const char *ClassId;
};
const TComClass kNetClientClass{"Quellith.NetClient", "{BB73996C-73E1-428B-9927-8EE7605A41BF}"};
const TComClass kSchedulerClass{"Quellith.Scheduler", "{04DC0C13-FC47-46EF-B1A5-48ADDFE967B6}"};
const TComClass kChartClass{"Quellith.Chart", "{BA81A365-F4A0-48F1-BC96-5F7185A6E292}"};
const QString kRuntimeVersion = QStringLiteral("v4.0.30319");
// The public-key token of the strong name the library is signed with.
const char *const kPublicKeyToken = "3f9a1c5e7b2d4086";

// The result ends with a slash, so callers can append a file name directly: "/opt/app" becomes
// "/opt/app/". An empty argument means the executable's folder.
QString Folder(const QString &folder)
{
    const QString dir = folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder;
    return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

QString Text1606(const QString &fileName)
{
    return DoLocalize(1606,
                      QStringLiteral("Uskladitev datoteke \"%s1%\" ni možna, ker nimate ustreznih pravic v mapi.\r\n"
                                     "Obrnite se na vaš IT oddelek."),
                      {fileName});
}

QString InprocKey(const TComClass &c)
{
    return NetClientClassRoot() + QLatin1Char('\\') + QLatin1String(c.ClassId) + QStringLiteral("\\InprocServer32");
}

// Puts a file into "Old" beside it (replacing an older copy there); raises the upgrade failure texts.
void MoveToOld(const QString &target)
{
    // On a first installation there is nothing to keep, and no "Old" folder is made.
    if (!QFileInfo::exists(target))
        return;
    const QFileInfo info(target);
    const QString oldFolder = info.absolutePath() + QStringLiteral("/Old");
    QDir().mkpath(oldFolder);
    const QString old = oldFolder + QLatin1Char('/') + info.fileName();
    // QFile::rename does not overwrite an existing file, so the copy from the previous upgrade has
    // to go first. One generation is kept.
    if (QFileInfo::exists(old)) {
        QFile f(old);
        if (!f.remove())
            throw Exception(QStringLiteral("Upgrade failed!\r\nDelete file \"%1\" failed: %2").arg(old, f.errorString()));
    }
    QFile f(target);
    if (!f.rename(old))
        throw Exception(QStringLiteral("Upgrade failed!\r\nRenaming file \"%1\" to \"%2\" failed: %3").arg(target, old, f.errorString()));
}

// Copies source to target through a temporary file renamed over it, so the name never holds a partial file.
void CopyWhole(const QString &source, const QString &target)
{
    QFile in(source);
    QSaveFile out(target);
    // Every failure path goes through here: the temporary file is discarded before the exception
    // leaves, and the target keeps what it had.
    const auto fail = [&](const QString &why) {
        out.cancelWriting();
        throw Exception(QStringLiteral("Upgrade failed!\r\nCopy file \"%1\" to \"%2\" failed: %3").arg(source, target, why));
    };
    if (!in.open(QIODevice::ReadOnly))
        fail(in.errorString());
    if (!out.open(QIODevice::WriteOnly))
        fail(out.errorString());
    // Copies in pieces of 1 << 20 = 1048576 bytes, so memory use does not grow with the file. An
    // empty piece before the end counts as a failure, which also keeps the loop from running
    // forever.
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty() || out.write(chunk) != chunk.size())
            fail(out.errorString());
    }
    // A carried resource reads as read-only; the copy beside the program is the owner's to replace and
    // may be loaded, as the landed library is.
    if (source.startsWith(QLatin1Char(':')))
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                           | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
    else
        out.setPermissions(in.permissions());
    // The permissions were set on the temporary file, so the target gets them in the same step as
    // its contents.
    if (!out.commit())
        fail(out.errorString());
}

// The key worked in by the registration adjustment: the class's InprocServer32, or its version sub-key.
struct TWorkKey
{
    QString Path;
    // True when Path names a version sub-key. Only then are CodeBase and the old Assembly recorded
    // for a later restore.
    bool SubKeys = false;
};

TWorkKey NetClientWorkKey()
{
    TRegistry reg(HKEY_CURRENT_USER);
    TWorkKey key{InprocKey(kNetClientClass), false};
    if (reg.OpenKeyReadOnly(key.Path)) {
        // The last name in the order GetKeyNames gives is taken; the names are not compared as
        // versions here. A key that cannot be opened or has no sub-keys leaves the InprocServer32
        // path itself.
        const QStringList names = reg.GetKeyNames();
        if (!names.isEmpty()) {
            key.Path += QLatin1Char('\\') + names.last();
            key.SubKeys = true;
        }
    }
    return key;
}

// Picks the sub-key by the same rule as NetClientWorkKey, but gives its name alone, because the
// other classes use that name under their own keys. Empty when there is none.
QString LastVersionSubKey()
{
    TRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKeyReadOnly(InprocKey(kNetClientClass)))
        return QString();
    const QStringList names = reg.GetKeyNames();
    return names.isEmpty() ? QString() : names.last();
}

// Writes Assembly and RuntimeVersion where they differ; gives what was there before when record.
void AlignKey(const QString &path, const QString &assembly, QString *recorded, bool recordAssembly)
{
    TRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKey(path, true))
        return; // registry failures are not reported: the control is then created as registered
    // Values are written only where they differ, so aligned keys are neither rewritten nor
    // recorded.
    const QString oldAssembly = reg.ReadString(QStringLiteral("Assembly"));
    if (oldAssembly != assembly) {
        // Each entry starts with ";", so it can follow a CodeBase entry or stand first; the
        // restore skips the empty part this leaves at the front.
        if (recorded && recordAssembly)
            *recorded += QStringLiteral(";Assembly=") + oldAssembly;
        reg.WriteString(QStringLiteral("Assembly"), assembly);
    }
    const QString oldRuntime = reg.ReadString(QStringLiteral("RuntimeVersion"));
    if (oldRuntime != kRuntimeVersion) {
        if (recorded)
            *recorded += QStringLiteral(";RuntimeVersion=") + oldRuntime;
        reg.WriteString(QStringLiteral("RuntimeVersion"), kRuntimeVersion);
    }
}

} // namespace

const QList<TCarriedFile> &ProgramCarriedFiles()
{
    // The order carries meaning: SyncEmbeddedNetClientFiles registers the classes after writing
    // entry 0, and the entries marked true belong to the nearest unmarked entry before them.
    // Entries without a file name are passed over.
    static const QList<TCarriedFile> files = {
            {QString::fromLatin1(kQuellithResource), QString::fromLatin1(kQuellithFileName), false},
            {QStringLiteral(":/quellith/libQuellith.so.debug"), QStringLiteral("libQuellith.so.debug"), true},
            {QStringLiteral(":/quellith/Quellith.config"), QStringLiteral("Quellith.config"), true},
            {QStringLiteral(":/quellith/CredentialManagement"), QString(), false},
            {QStringLiteral(":/quellith/NewtonsoftJson"), QString(), false},
            {QStringLiteral(":/quellith/NLogDll"), QString(), false},
    };
    return files;
}

void SaveResourceReplacingFile(const QString &resource, const QString &fileName)
{
    // Moving comes first because CopyWhole would otherwise replace the file and no previous copy
    // would remain.
    MoveToOld(fileName);
    CopyWhole(resource, fileName);
}

void SyncEmbeddedNetClientFiles(const QList<TCarriedFile> &files, const QString &folder)
{
    const QString dir = Folder(folder);
    for (qsizetype i = 0; i < files.size(); ++i) {
        const TCarriedFile &head = files[i];
        // Only files that are version-checked on their own start a round. Companions are written
        // with their head, and a resource this build does not carry is skipped.
        if (head.WithPrevious || head.FileName.isEmpty() || !QFileInfo::exists(head.Resource))
            continue;
        const QString carried = FileVersionText(head.Resource);
        const QString target = dir + head.FileName;
        // A missing file has the version "", so it differs from any carried version text and gets
        // written.
        const QString present = QFileInfo::exists(target) ? FileVersionText(target) : QString();
        // This tests for equality, not for newer or older: a carried file also replaces one with a
        // higher version.
        if (carried == present)
            continue;
        // Checked only once a difference is found, so a read-only folder with matching files
        // raises nothing.
        if (!IsFolderWritable(dir))
            throw Exception(Text1606(head.FileName));
        SaveResourceReplacingFile(head.Resource, target);
        // Companions follow their head without a version check of their own. For i = 0 in the
        // program's list, entries 1 and 2 are written and the loop stops at 3, which is not
        // marked.
        for (qsizetype j = i + 1; j < files.size() && files[j].WithPrevious; ++j)
            if (!files[j].FileName.isEmpty() && QFileInfo::exists(files[j].Resource))
                SaveResourceReplacingFile(files[j].Resource, dir + files[j].FileName);
        if (i == 0)
            RegisterNetClientComClasses(carried);
    }
}

QString NetClientClassRoot()
{
    // The path is meant for HKEY_CURRENT_USER. A 32-bit process on 64-bit Windows works in the
    // Wow6432Node branch.
    return QStringLiteral("\\Software\\Classes\\") + (IsWow64() ? QStringLiteral("Wow6432Node\\CLSID") : QStringLiteral("CLSID"));
}

QString NetClientAssemblyText(const QString &version)
{
    return QStringLiteral("Quellith, Version=%1, Culture=neutral, PublicKeyToken=%2").arg(version, QLatin1String(kPublicKeyToken));
}

void RegisterNetClientComClasses(const QString &version)
{
    // An empty name addresses a key's default value. A value already there is kept, so registering
    // again does not disturb an existing registration.
    auto writeDefaultWhenEmpty = [](const QString &key, const QString &value) {
        TRegistry reg(HKEY_CURRENT_USER);
        if (reg.OpenKey(key, true) && reg.ReadString(QString()).isEmpty())
            reg.WriteString(QString(), value);
    };
    // The first loop leads from the program name to the class id; the second leads from the class
    // id back to the name and to the entry that loads the class.
    for (const TComClass &c : {kNetClientClass, kSchedulerClass, kChartClass}) {
        const QString progKey = QStringLiteral("\\Software\\Classes\\") + QLatin1String(c.ProgId);
        writeDefaultWhenEmpty(progKey, QLatin1String(c.ProgId));
        writeDefaultWhenEmpty(progKey + QStringLiteral("\\CLSID"), QLatin1String(c.ClassId));
    }
    for (const TComClass &c : {kChartClass, kSchedulerClass, kNetClientClass}) {
        const QString key = NetClientClassRoot() + QLatin1Char('\\') + QLatin1String(c.ClassId);
        writeDefaultWhenEmpty(key, QLatin1String(c.ProgId));
        TRegistry reg(HKEY_CURRENT_USER);
        // Opened only so that the key exists; it gets no value.
        reg.OpenKey(key + QStringLiteral("\\Implemented Categories\\{62C8FE65-4EBB-45E7-B440-6E39B2CDBF29}"), true);
        writeDefaultWhenEmpty(key + QStringLiteral("\\ProgId"), QLatin1String(c.ProgId));
        // The default value stands for the whole group: when it is set, none of the five values is
        // touched, even if Assembly names another version. PrepareNetClientComRegistration
        // corrects that one through AlignKey. The server entry is mscoree.dll, the runtime's
        // loader, which finds the managed class through the Assembly and Class values.
        if (reg.OpenKey(key + QStringLiteral("\\InprocServer32"), true) && reg.ReadString(QString()).isEmpty()) {
            reg.WriteString(QString(), QStringLiteral("mscoree.dll"));
            reg.WriteString(QStringLiteral("Assembly"), NetClientAssemblyText(version));
            reg.WriteString(QStringLiteral("Class"), QLatin1String(c.ProgId));
            reg.WriteString(QStringLiteral("RuntimeVersion"), kRuntimeVersion);
            reg.WriteString(QStringLiteral("ThreadingModel"), QStringLiteral("Both"));
        }
    }
}

QString PrepareNetClientComRegistration(const QString &folder)
{
    const QString library = Folder(folder) + QString::fromLatin1(kQuellithFileName);
    const QString version = QFileInfo::exists(library) ? FileVersionText(library) : QString();
    // Without a readable version no assembly name can be formed, so the registry stays as it is.
    // The empty result tells the restore to do nothing.
    if (version.isEmpty() || version == QLatin1String("0"))
        return QString();
    // A library that was put beside the program by its installation (not written from the program's own
    // copy) has never had its classes registered: the controls on it would answer "Class not registered".
    RegisterNetClientComClasses(version);
    const QString assembly = NetClientAssemblyText(version);
    QString recorded;
    // Looked up after the registration above, so the class's key has been written by then if it
    // was missing.
    const TWorkKey work = NetClientWorkKey();
    if (work.SubKeys) {
        TRegistry reg(HKEY_CURRENT_USER);
        // CodeBase ties the class to one file location, so it is taken out and remembered. With
        // all three values changed, recorded reads like
        // "CodeBase=C:/x/Quellith.dll;Assembly=Quellith, Version=1.0;RuntimeVersion=v4.0".
        if (reg.OpenKey(work.Path, false) && reg.ValueExists(QStringLiteral("CodeBase"))) {
            recorded += QStringLiteral("CodeBase=") + reg.ReadString(QStringLiteral("CodeBase"));
            reg.DeleteValue(QStringLiteral("CodeBase"));
        }
    }
    // Without sub-keys the old Assembly is not recorded, but a changed RuntimeVersion is.
    AlignKey(work.Path, assembly, &recorded, work.SubKeys);
    QString scheduler = InprocKey(kSchedulerClass);
    if (work.SubKeys) {
        // The sub-key's name comes from the NetClient class, so both classes are aligned under the
        // same version.
        scheduler += QLatin1Char('\\') + LastVersionSubKey();
        TRegistry reg(HKEY_CURRENT_USER);
        if (reg.OpenKey(scheduler, false))
            reg.DeleteValue(QStringLiteral("CodeBase"));
    }
    AlignKey(scheduler, assembly, nullptr, false);
    {
        TRegistry reg(HKEY_CURRENT_USER);
        // The chart class is kept without version sub-keys: they are removed here, and the
        // alignment below works on its InprocServer32 key.
        if (reg.OpenKey(InprocKey(kChartClass), false))
            for (const QString &sub : reg.GetKeyNames())
                reg.DeleteKey(sub);
    }
    AlignKey(InprocKey(kChartClass), assembly, nullptr, false);
    return recorded;
}

void RestoreNetClientComRegistration(const QString &saved)
{
    if (saved.isEmpty())
        return;
    // Collects the recorded pairs first, because the same set is written for each of the three
    // classes.
    QList<std::pair<QString, QString>> values;
    QString runtime;
    for (const QString &entry : saved.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // Only the first "=" separates name and value, as an assembly text contains more of them:
        // "Assembly=Quellith, Version=1.0" gives the value "Quellith, Version=1.0".
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        const QString name = entry.left(eq), value = eq < 0 ? QString() : entry.mid(eq + 1);
        if (name == QLatin1String("Assembly") || name == QLatin1String("CodeBase"))
            values.append({name, value});
        else if (name == QLatin1String("RuntimeVersion")) {
            values.append({name, value});
            runtime = value;
        }
    }
    // These values go under the version sub-key. When the NetClient class has none, this loop
    // writes nothing.
    const QString sub = LastVersionSubKey();
    for (const TComClass &c : {kNetClientClass, kSchedulerClass, kChartClass}) {
        TRegistry reg(HKEY_CURRENT_USER);
        if (!sub.isEmpty() && reg.OpenKey(InprocKey(c) + QLatin1Char('\\') + sub, true))
            for (const auto &[name, value] : values)
                reg.WriteString(name, value);
    }
    // The runtime version also goes back to the main keys. The saved text is searched instead of
    // testing runtime, so a recorded empty value is written back too.
    if (saved.contains(QLatin1String("RuntimeVersion=")))
        for (const TComClass &c : {kNetClientClass, kSchedulerClass, kChartClass}) {
            TRegistry reg(HKEY_CURRENT_USER);
            if (reg.OpenKey(InprocKey(c), true))
                reg.WriteString(QStringLiteral("RuntimeVersion"), runtime);
        }
}

QString NetClientComponentsVersion(const QString &folder)
{
    const QString dir = Folder(folder);
    // The first line holds the version, the others the files that belong to it. From
    // "5\r\nA.dll\r\nB.dll\r\n" the result is "5" when both files exist beside it, and empty when
    // either is missing.
    QFile f(dir + QStringLiteral("QuellithComponentsVersion.txt"));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    QString text = QString::fromUtf8(f.readAll());
    // Without this a file holding only "5\r\n" would split into two lines and pass the size test
    // below, although it lists no files.
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() < 2)
        return QString();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString name = lines[i].trimmed();
        if (!name.isEmpty() && !QFileInfo::exists(dir + name))
            return QString();
    }
    return lines.first().trimmed();
}

void UpdateNetClientComponents(const QString &folder)
{
    const QString dir = Folder(folder);
    // Checked before the wait window opens and the download starts, so a folder without rights
    // costs the user no waiting.
    if (!IsFolderWritable(dir))
        throw Exception(QStringLiteral("!MSGTYPE_WARNING!") + Text1606(QStringLiteral("QuellithComponents")));
    TWaitMessage *wait = OpenInstallWaitMessage();
    const QString zip = TempFolderPath(ksDM ? ksDM->ApplicationId : QString(), ksDM ? ksDM->kuaSessionId : -1, true, false,
                                       false) +
                        QStringLiteral("QuellithComponents.zip");
    const QString extracted = dir + QStringLiteral("QuellithComponents");
    // Runs on success and failure alike. It captures by reference, so wait, zip and extracted must
    // be declared before it.
    auto cleanUp = ScopeGuard([&] {
        DeleteFolderTree(extracted);
        QFile::remove(zip);
        CloseWaitMessage(wait, nullptr);
        SetDefaultCursor();
    });
    // The package is one signed file: its whole zip is checked before anything of it is extracted.
    FetchSignedServerFile(QStringLiteral("QuellithComponents"), zip, false);
    // Leftovers of an interrupted run must go, because every file found in this folder is copied
    // beside the program below.
    DeleteFolderTree(extracted);
    ExtractZip(zip, extracted, true);
    // Takes the top-level files, hidden ones included, in name order; sub-folders are not copied.
    const QStringList names = QDir(extracted).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &name : names) {
        MoveToOld(dir + name);
        CopyWhole(extracted + QLatin1Char('/') + name, dir + name);
    }
}

QString InstalledNetFrameworks()
{
    TRegistry reg(HKEY_LOCAL_MACHINE);
    const QString ndp = QStringLiteral("\\SOFTWARE\\Microsoft\\NET Framework Setup\\NDP");
    if (!reg.OpenKeyReadOnly(ndp))
        return QString();
    QStringList entries;
    for (const QString &name : reg.GetKeyNames()) {
        // Other keys live under the same parent; the runtime versions are the ones whose names
        // start with "v".
        if (!name.startsWith(QLatin1Char('v')))
            continue;
        TRegistry sub(HKEY_LOCAL_MACHINE);
        // Version 4 keeps its Version value under "Client" and "Full" instead of on its own key,
        // so it can give two entries, such as "4.8 (client);4.8 (full)".
        if (name == QLatin1String("v4")) {
            for (const auto &[kind, suffix] : {std::pair{"Client", " (client)"}, std::pair{"Full", " (full)"}})
                if (sub.OpenKeyReadOnly(ndp + QStringLiteral("\\v4\\") + QLatin1String(kind)) &&
                    sub.ValueExists(QStringLiteral("Version")))
                    entries << sub.ReadString(QStringLiteral("Version")) + QLatin1String(suffix);
        } else if (sub.OpenKeyReadOnly(ndp + QLatin1Char('\\') + name) && sub.ValueExists(QStringLiteral("Version"))) {
            entries << sub.ReadString(QStringLiteral("Version"));
        }
    }
    return entries.join(QLatin1Char(';'));
}

QString Net4ReleaseVersion()
{
    TRegistry reg(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKeyReadOnly(QStringLiteral("\\SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4\\Full")))
        return QString();
    const QString version = reg.ValueExists(QStringLiteral("Version")) ? reg.ReadString(QStringLiteral("Version")) : QString();
    // Without a numeric Release value the plain Version text is the best answer there is.
    if (reg.GetDataType(QStringLiteral("Release")) != TRegDataType::rdInteger)
        return version;
    const int release = reg.ReadInteger(QStringLiteral("Release"));
    static const std::pair<int, const char *> exact[] = {
            {378389, "4.5"},   {378675, "4.5.1"}, {378758, "4.5.1"}, {379893, "4.5.2"}, {393295, "4.6"},
            {393297, "4.6"},   {394254, "4.6.1"}, {394271, "4.6.1"}, {394802, "4.6.2"}, {394806, "4.6.2"},
            {460798, "4.7"},   {460805, "4.7"},   {461308, "4.7.1"}, {461310, "4.7.1"}, {461808, "4.7.2"},
            {461814, "4.7.2"}};
    // Two release numbers can stand for one version, so the listed ones are matched exactly before
    // the ranges below are tried.
    for (const auto &[value, text] : exact)
        if (release == value)
            return QLatin1String(text);
    // The higher limit is tested first, or 4.8.1 would be reported as 4.8. Release 533320 gives
    // "4.8.1", 528040 to 533319 give "4.8", and an unlisted number up to 528039 falls back to the
    // Version text.
    if (release > 533319)
        return QStringLiteral("4.8.1");
    if (release > 528039)
        return QStringLiteral("4.8");
    return version;
}

bool IsNet48Installed()
{
    TRegistry reg(HKEY_LOCAL_MACHINE);
    if (!reg.KeyExists(QStringLiteral("\\SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4\\Full")))
        return true; // no such runtime on this system, and the library needs none
    // Comparing two texts is enough, since every release above 528039 is reported as one of them.
    const QString v = Net4ReleaseVersion();
    return v == QLatin1String("4.8") || v == QLatin1String("4.8.1");
}

QString CheckAddinsNetFramework()
{
    // An empty text means the requirement is met; otherwise the result is the message for the
    // user.
    return IsNet48Installed() ? QString()
                              : DoLocalize(867, QStringLiteral("Za dv dodatke morate imeti nameščen .Net Framework 4.8 (ali več)."));
}

void UpgradeChromium()
{
    TWaitMessage *wait = OpenInstallWaitMessage();
    // Set before the session test, so the wait window also closes when that test throws.
    auto cleanUp = ScopeGuard([&] {
        CloseWaitMessage(wait, nullptr);
        SetDefaultCursor();
    });
    if (!ksDM)
        throw Exception(QStringLiteral("There is no session whose managed client could check the browser."));
    ksDM->SessionNetClient().CheckChromiumUpgrade();
}
