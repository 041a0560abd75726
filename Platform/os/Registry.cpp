#include "Platform/os/Registry.h"

#include "Platform/os/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// A tree file bigger than this is not read; nothing the client writes comes near it.
constexpr qint64 MaxRegistryFileSize = 64 * 1024 * 1024;

struct RegValue
{
    QString name;
    TRegDataType type = TRegDataType::rdString;
    QString text;
    qint32 number = 0;
    QByteArray bytes;
};

struct RegKey
{
    QString name;
    std::vector<RegValue> values;
    std::map<QString, std::unique_ptr<RegKey>> keys; // by upper-cased name: sorted ignoring case

    RegKey *Child(const QString &n) const
    {
        auto it = keys.find(n.toUpper());
        return it == keys.end() ? nullptr : it->second.get();
    }
    RegKey *AddChild(const QString &n)
    {
        auto &slot = keys[n.toUpper()];
        if (!slot) {
            slot = std::make_unique<RegKey>();
            slot->name = n;
        }
        return slot.get();
    }
    RegValue *Value(const QString &n)
    {
        for (auto &v : values)
            if (v.name.compare(n, Qt::CaseInsensitive) == 0)
                return &v;
        return nullptr;
    }
};

QStringList SplitPath(const QString &path) { return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts); }

RegKey *FindKey(RegKey &root, const QStringList &parts)
{
    RegKey *k = &root;
    for (const QString &p : parts) {
        k = k->Child(p);
        if (!k)
            return nullptr;
    }
    return k;
}

RegKey *MakeKey(RegKey &root, const QStringList &parts)
{
    RegKey *k = &root;
    for (const QString &p : parts)
        k = k->AddChild(p);
    return k;
}

struct FileStamp
{
    bool exists = false;
    qint64 size = 0, ino = 0, mtimeSec = 0, mtimeNsec = 0, ctimeSec = 0, ctimeNsec = 0;
    bool operator==(const FileStamp &) const = default;
};

FileStamp StampOf(const QString &path)
{
    FileStamp s;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return s;
    s.exists = true;
    s.size = st.st_size;
    s.ino = static_cast<qint64>(st.st_ino);
    s.mtimeSec = st.st_mtim.tv_sec;
    s.mtimeNsec = st.st_mtim.tv_nsec;
    s.ctimeSec = st.st_ctim.tv_sec;
    s.ctimeNsec = st.st_ctim.tv_nsec;
    return s;
}

QString TypeName(TRegDataType t)
{
    switch (t) {
    case TRegDataType::rdString: return QStringLiteral("string");
    case TRegDataType::rdExpandString: return QStringLiteral("expand");
    case TRegDataType::rdInteger: return QStringLiteral("integer");
    case TRegDataType::rdBinary: return QStringLiteral("binary");
    case TRegDataType::rdUnknown: break;
    }
    return QString();
}

void WriteKeys(const RegKey &key, const QString &path, QJsonArray &out)
{
    if (!path.isEmpty() || !key.values.empty()) {
        QJsonArray values;
        for (const RegValue &v : key.values) {
            QJsonObject o;
            o.insert(QStringLiteral("name"), v.name);
            o.insert(QStringLiteral("type"), TypeName(v.type));
            switch (v.type) {
            case TRegDataType::rdInteger: o.insert(QStringLiteral("data"), v.number); break;
            case TRegDataType::rdBinary:
                o.insert(QStringLiteral("data"), QString::fromLatin1(v.bytes.toBase64()));
                break;
            default: o.insert(QStringLiteral("data"), v.text); break;
            }
            values.append(o);
        }
        QJsonObject k;
        k.insert(QStringLiteral("path"), path);
        k.insert(QStringLiteral("values"), values);
        out.append(k);
    }
    for (const auto &[upper, child] : key.keys)
        WriteKeys(*child, path.isEmpty() ? child->name : path + QLatin1Char('\\') + child->name, out);
}

QByteArray Serialize(const RegKey &root)
{
    QJsonArray keys;
    WriteKeys(root, QString(), keys);
    QJsonObject doc;
    doc.insert(QStringLiteral("format"), QStringLiteral("dv-registry"));
    doc.insert(QStringLiteral("version"), 1);
    doc.insert(QStringLiteral("keys"), keys);
    return QJsonDocument(doc).toJson(QJsonDocument::Indented);
}

// Reads a tree; on any fault gives false with the reason, and the tree is not to be used.
bool Parse(const QByteArray &bytes, RegKey &root, QString &problem)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError) {
        problem = QStringLiteral("%1 at byte %2").arg(err.errorString()).arg(err.offset);
        return false;
    }
    const QJsonObject top = doc.object();
    if (!doc.isObject() || top.value(QStringLiteral("format")).toString() != QLatin1String("dv-registry")) {
        problem = QStringLiteral("not a registry file");
        return false;
    }
    if (top.value(QStringLiteral("version")).toInt(-1) != 1) {
        problem = QStringLiteral("unknown format version");
        return false;
    }
    const QJsonValue keysValue = top.value(QStringLiteral("keys"));
    if (!keysValue.isArray()) {
        problem = QStringLiteral("no key list");
        return false;
    }
    std::map<QString, bool> seenKeys;
    for (const QJsonValue &kv : keysValue.toArray()) {
        const QJsonObject k = kv.toObject();
        const QJsonValue pathValue = k.value(QStringLiteral("path"));
        const QJsonValue valuesValue = k.value(QStringLiteral("values"));
        if (!kv.isObject() || !pathValue.isString() || !valuesValue.isArray()) {
            problem = QStringLiteral("a key entry is malformed");
            return false;
        }
        const QString path = pathValue.toString();
        const QStringList parts = SplitPath(path);
        if (parts.join(QLatin1Char('\\')) != path) {
            problem = QStringLiteral("the key path \"%1\" is malformed").arg(path);
            return false;
        }
        if (!seenKeys.emplace(path.toUpper(), true).second) {
            problem = QStringLiteral("the key \"%1\" is listed twice").arg(path);
            return false;
        }
        RegKey *key = MakeKey(root, parts);
        for (const QJsonValue &vv : valuesValue.toArray()) {
            const QJsonObject v = vv.toObject();
            const QJsonValue name = v.value(QStringLiteral("name"));
            const QString type = v.value(QStringLiteral("type")).toString();
            const QJsonValue data = v.value(QStringLiteral("data"));
            if (!vv.isObject() || !name.isString()) {
                problem = QStringLiteral("a value of \"%1\" is malformed").arg(path);
                return false;
            }
            if (key->Value(name.toString())) {
                problem = QStringLiteral("the value \"%1\" of \"%2\" is listed twice").arg(name.toString(), path);
                return false;
            }
            RegValue rv;
            rv.name = name.toString();
            bool ok = true;
            if (type == QLatin1String("string") || type == QLatin1String("expand")) {
                rv.type = type == QLatin1String("string") ? TRegDataType::rdString : TRegDataType::rdExpandString;
                ok = data.isString();
                rv.text = data.toString();
            } else if (type == QLatin1String("integer")) {
                rv.type = TRegDataType::rdInteger;
                const double d = data.toDouble(NAN);
                ok = data.isDouble() && d == std::floor(d) && d >= -2147483648.0 && d <= 2147483647.0;
                rv.number = ok ? static_cast<qint32>(d) : 0;
            } else if (type == QLatin1String("binary")) {
                rv.type = TRegDataType::rdBinary;
                auto decoded = QByteArray::fromBase64Encoding(data.toString().toLatin1(),
                                                              QByteArray::AbortOnBase64DecodingErrors);
                ok = data.isString() && decoded.decodingStatus == QByteArray::Base64DecodingStatus::Ok;
                rv.bytes = decoded.decoded;
            } else {
                ok = false;
            }
            if (!ok) {
                problem = QStringLiteral("the value \"%1\" of \"%2\" is malformed").arg(rv.name, path);
                return false;
            }
            key->values.push_back(std::move(rv));
        }
    }
    return true;
}

} // namespace

namespace RegistryDetail {

// One tree file, shared by every registry object of the process.
class TreeFile
{
public:
    explicit TreeFile(QString p) : path(std::move(p)) {}

    template <typename F> auto Read(F f)
    {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        // A batch that changed the tree holds the file's lock: nobody else changed it since.
        if (!batchLock)
            Refresh();
        return f(root);
    }

    // f changes the tree and says whether it did; the file is written only then (in a batch, at its end).
    template <typename F> bool Modify(F f)
    {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        if (batchDepth > 0) {
            // The batch takes the file's lock with its first change and keeps it to its end.
            if (!batchLock) {
                batchLock = LockFile();
                Refresh();
            }
            if (!f(root))
                return false;
            batchChanged = true;
            return true;
        }
        const std::unique_ptr<QLockFile> fileLock = LockFile();
        Refresh();
        if (!f(root))
            return false;
        return Write();
    }

    // From BeginBatch to EndBatch the tree is this thread's; the changes are written once, at the end.
    // EndBatch gives false when that write failed.
    void BeginBatch()
    {
        mutex.lock();
        if (batchDepth++ == 0)
            batchChanged = false;
    }

    bool EndBatch()
    {
        bool ok = true;
        if (--batchDepth == 0) {
            if (batchChanged)
                ok = Write();
            batchChanged = false;
            batchLock.reset();
        }
        mutex.unlock();
        return ok;
    }

private:
    // Other processes use the same files: the lock covers reading, changing and writing.
    std::unique_ptr<QLockFile> LockFile()
    {
        MakePrivatePath(QFileInfo(path).absolutePath());
        auto fileLock = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
        fileLock->setStaleLockTime(10000);
        if (!fileLock->tryLock(10000))
            throw ERegistryException(QStringLiteral("The registry file \"%1\" is locked by another program.").arg(path));
        return fileLock;
    }

    bool Write()
    {
        QSaveFile out(path);
        bool ok = out.open(QIODevice::WriteOnly);
        if (ok) {
            // Settings hold the user's connections and preferences: only the user reads them.
            out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            const QByteArray bytes = Serialize(root);
            ok = out.write(bytes) == bytes.size() && out.commit();
        }
        if (!ok) {
            // What is in memory no longer matches the file: read it again next time.
            stamp = FileStamp();
            stamp.size = -1;
            return false;
        }
        stamp = StampOf(path);
        return true;
    }

    void Refresh()
    {
        const FileStamp now = StampOf(path);
        if (loaded && now == stamp) {
            if (!damage.isEmpty())
                throw ERegistryException(damage);
            return;
        }
        root = RegKey();
        damage.clear();
        stamp = now;
        loaded = true;
        if (!now.exists)
            return;
        QString problem;
        QFile in(path);
        if (now.size > MaxRegistryFileSize)
            problem = QStringLiteral("the file is too big");
        else if (!in.open(QIODevice::ReadOnly))
            problem = in.errorString();
        else if (!Parse(in.readAll(), root, problem))
            root = RegKey();
        if (!problem.isEmpty()) {
            // Never replaced by an empty tree: every use reports it until the file is mended.
            damage = QStringLiteral("The registry file \"%1\" is damaged (%2); it was left as it is.").arg(path, problem);
            throw ERegistryException(damage);
        }
    }

    QString path;
    std::recursive_mutex mutex;
    int batchDepth = 0;
    bool batchChanged = false;
    std::unique_ptr<QLockFile> batchLock;
    RegKey root;
    FileStamp stamp;
    bool loaded = false;
    QString damage;
};

} // namespace RegistryDetail

namespace {

using RegistryDetail::TreeFile;

TreeFile &FileAt(const QString &path)
{
    static std::mutex mapMutex;
    static std::map<QString, std::unique_ptr<TreeFile>> files;
    std::lock_guard<std::mutex> lock(mapMutex);
    auto &slot = files[path];
    if (!slot)
        slot = std::make_unique<TreeFile>(path);
    return *slot;
}

// Where a key of a root lies: the trees to look in, in order, each with the key path prefix there.
struct Location
{
    TreeFile *file;
    QStringList prefix;
};

std::vector<Location> LocationsOf(TRegRoot root)
{
    switch (root) {
    case TRegRoot::CurrentUser: return {{&FileAt(RegistryFilePath(root)), {}}};
    case TRegRoot::LocalMachine: return {{&FileAt(RegistryFilePath(root)), {}}};
    case TRegRoot::ClassesRoot:
        return {{&FileAt(RegistryFilePath(TRegRoot::CurrentUser)), {QStringLiteral("Software"), QStringLiteral("Classes")}},
                {&FileAt(RegistryFilePath(TRegRoot::LocalMachine)), {QStringLiteral("SOFTWARE"), QStringLiteral("Classes")}}};
    }
    return {};
}

bool RootWritable(TRegRoot root) { return root != TRegRoot::LocalMachine || RegistryMachineWritable(); }

bool KeyExistsIn(TRegRoot root, const QStringList &parts)
{
    for (const Location &l : LocationsOf(root))
        if (l.file->Read([&](RegKey &r) { return FindKey(r, l.prefix + parts) != nullptr; }))
            return true;
    return false;
}

// The first value of that name over the locations; f gets it (or nullptr).
template <typename F> auto WithValue(TRegRoot root, const QStringList &parts, const QString &name, F f)
{
    for (const Location &l : LocationsOf(root)) {
        bool found = false;
        RegValue copy;
        l.file->Read([&](RegKey &r) {
            if (RegKey *k = FindKey(r, l.prefix + parts))
                if (RegValue *v = k->Value(name)) {
                    copy = *v;
                    found = true;
                }
            return 0;
        });
        if (found)
            return f(&copy);
    }
    return f(static_cast<RegValue *>(nullptr));
}

QString EnvPath(const char *name) { return QFile::decodeName(qgetenv(name)); }

} // namespace

QString RegistryUserFolder()
{
    const QString moved = EnvPath("DV_REGISTRY_ROOT");
    if (!moved.isEmpty())
        return moved + QStringLiteral("/user");
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/dv");
}

QString RegistryMachineFolder()
{
    const QString moved = EnvPath("DV_REGISTRY_ROOT");
    if (!moved.isEmpty())
        return moved + QStringLiteral("/machine");
    const QString machine = EnvPath("DV_REGISTRY_MACHINE_DIR");
    return machine.isEmpty() ? QStringLiteral("/etc/xdg/dv") : machine;
}

QString RegistryFilePath(TRegRoot root)
{
    if (root == TRegRoot::LocalMachine)
        return RegistryMachineFolder() + QStringLiteral("/HKEY_LOCAL_MACHINE.json");
    return RegistryUserFolder() + QStringLiteral("/HKEY_CURRENT_USER.json");
}

bool RegistryMachineWritable()
{
    if (qgetenv("DV_REGISTRY_MACHINE_READONLY") == "1")
        return false;
    // The folder when it exists, else the nearest existing parent in which it would be made.
    QString dir = RegistryMachineFolder();
    while (!QFileInfo::exists(dir)) {
        const QString up = QFileInfo(dir).absolutePath();
        if (up == dir)
            return false;
        dir = up;
    }
    const QString file = RegistryFilePath(TRegRoot::LocalMachine);
    if (QFileInfo::exists(file) && ::access(QFile::encodeName(file).constData(), W_OK) != 0)
        return false;
    return ::access(QFile::encodeName(dir).constData(), W_OK) == 0;
}

QString RegRootName(TRegRoot root)
{
    switch (root) {
    case TRegRoot::ClassesRoot: return QStringLiteral("HKEY_CLASSES_ROOT");
    case TRegRoot::CurrentUser: return QStringLiteral("HKEY_CURRENT_USER");
    case TRegRoot::LocalMachine: return QStringLiteral("HKEY_LOCAL_MACHINE");
    }
    return QString();
}

TRegistryBatch::TRegistryBatch(TRegRoot root)
{
    TreeFile &tree = *LocationsOf(root).front().file;
    tree.BeginBatch();
    file = &tree;
    path = RegistryFilePath(root);
}

TRegistryBatch::~TRegistryBatch()
{
    if (file)
        file->EndBatch();
}

void TRegistryBatch::Commit()
{
    if (!file)
        return;
    TreeFile *tree = file;
    file = nullptr;
    if (!tree->EndBatch())
        throw ERegistryException(QStringLiteral("The registry file \"%1\" could not be written.").arg(path));
}

TRegistry::TRegistry(TRegRoot r) : root(r) {}

TRegistry::~TRegistry() = default;

void TRegistry::SetRootKey(TRegRoot value)
{
    CloseKey();
    root = value;
}

QString TRegistry::Resolve(const QString &key) const
{
    QStringList parts;
    if (!key.startsWith(QLatin1Char('\\')) && open)
        parts = SplitPath(currentPath);
    parts += SplitPath(key);
    return parts.join(QLatin1Char('\\'));
}

bool TRegistry::OpenKey(const QString &key, bool canCreate)
{
    if (!RootWritable(root))
        return false;
    const QString path = Resolve(key);
    const QStringList parts = SplitPath(path);
    if (!KeyExistsIn(root, parts)) {
        if (!canCreate)
            return false;
        const Location l = LocationsOf(root).front();
        if (!l.file->Modify([&](RegKey &r) {
                if (FindKey(r, l.prefix + parts))
                    return false;
                MakeKey(r, l.prefix + parts);
                return true;
            })
            && !KeyExistsIn(root, parts))
            return false;
    }
    currentPath = path;
    open = true;
    writable = true;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const QString &key)
{
    const QString path = Resolve(key);
    if (!KeyExistsIn(root, SplitPath(path)))
        return false;
    currentPath = path;
    open = true;
    writable = false;
    return true;
}

void TRegistry::CloseKey()
{
    open = false;
    writable = false;
    currentPath.clear();
}

bool TRegistry::KeyExists(const QString &key) { return KeyExistsIn(root, SplitPath(Resolve(key))); }

bool TRegistry::ValueExists(const QString &name)
{
    return WithValue(root, SplitPath(currentPath), name, [](RegValue *v) { return v != nullptr; });
}

bool TRegistry::HasSubKeys() { return !GetKeyNames().isEmpty(); }

TRegDataType TRegistry::GetDataType(const QString &name)
{
    return WithValue(root, SplitPath(currentPath), name,
                     [](RegValue *v) { return v ? v->type : TRegDataType::rdUnknown; });
}

int TRegistry::GetDataSize(const QString &name)
{
    return WithValue(root, SplitPath(currentPath), name, [](RegValue *v) -> int {
        if (!v)
            return -1;
        switch (v->type) {
        case TRegDataType::rdInteger: return 4;
        case TRegDataType::rdBinary: return int(v->bytes.size());
        default: return int(v->text.size() + 1) * 2;
        }
    });
}

static ERegistryException InvalidType(const QString &name)
{
    return ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(name));
}

QString TRegistry::ReadString(const QString &name)
{
    return WithValue(root, SplitPath(currentPath), name, [&](RegValue *v) {
        if (!v)
            return QString();
        if (v->type != TRegDataType::rdString && v->type != TRegDataType::rdExpandString)
            throw InvalidType(name);
        return v->text;
    });
}

int TRegistry::ReadInteger(const QString &name)
{
    return WithValue(root, SplitPath(currentPath), name, [&](RegValue *v) {
        if (!v || v->type != TRegDataType::rdInteger)
            throw InvalidType(name);
        return int(v->number);
    });
}

bool TRegistry::ReadBool(const QString &name) { return ReadInteger(name) != 0; }

QByteArray TRegistry::ReadBinaryData(const QString &name)
{
    return WithValue(root, SplitPath(currentPath), name, [&](RegValue *v) {
        if (!v)
            return QByteArray();
        if (v->type != TRegDataType::rdBinary)
            throw InvalidType(name);
        return v->bytes;
    });
}

static void PutValue(TRegRoot root, bool open, bool writable, const QString &currentPath, RegValue value)
{
    const QString name = value.name;
    auto refuse = [&] { return ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(name)); };
    if (!open || !writable || !RootWritable(root))
        throw refuse();
    const QStringList parts = SplitPath(currentPath);
    // A key deleted since it was opened takes no values: a write must not bring a deleted key back.
    if (!KeyExistsIn(root, parts))
        throw refuse();
    const Location l = LocationsOf(root).front();
    // A value written as it stands changes nothing: the file is left alone (a log-in saves its whole
    // profile, mostly as it was).
    const bool same = l.file->Read([&](RegKey &r) {
        RegKey *k = FindKey(r, l.prefix + parts);
        const RegValue *old = k ? k->Value(name) : nullptr;
        return old && old->type == value.type && old->text == value.text && old->number == value.number &&
               old->bytes == value.bytes;
    });
    if (same)
        return;
    bool wrote = l.file->Modify([&](RegKey &r) {
        RegKey *k = MakeKey(r, l.prefix + parts);
        if (RegValue *old = k->Value(name)) {
            value.name = old->name;
            *old = std::move(value);
        } else {
            k->values.push_back(std::move(value));
        }
        return true;
    });
    if (!wrote)
        throw refuse();
}

void TRegistry::WriteString(const QString &name, const QString &value)
{
    RegValue v;
    v.name = name;
    v.type = TRegDataType::rdString;
    v.text = value;
    PutValue(root, open, writable, currentPath, std::move(v));
}

void TRegistry::WriteExpandString(const QString &name, const QString &value)
{
    RegValue v;
    v.name = name;
    v.type = TRegDataType::rdExpandString;
    v.text = value;
    PutValue(root, open, writable, currentPath, std::move(v));
}

void TRegistry::WriteInteger(const QString &name, int value)
{
    RegValue v;
    v.name = name;
    v.type = TRegDataType::rdInteger;
    v.number = value;
    PutValue(root, open, writable, currentPath, std::move(v));
}

void TRegistry::WriteBool(const QString &name, bool value) { WriteInteger(name, value ? 1 : 0); }

void TRegistry::WriteBinaryData(const QString &name, const QByteArray &value)
{
    RegValue v;
    v.name = name;
    v.type = TRegDataType::rdBinary;
    v.bytes = value;
    PutValue(root, open, writable, currentPath, std::move(v));
}

QStringList TRegistry::GetKeyNames()
{
    const QStringList parts = SplitPath(currentPath);
    std::map<QString, QString> names; // the first location's spelling wins
    for (const Location &l : LocationsOf(root))
        l.file->Read([&](RegKey &r) {
            if (RegKey *k = FindKey(r, l.prefix + parts))
                for (const auto &[upper, child] : k->keys)
                    names.emplace(upper, child->name);
            return 0;
        });
    QStringList out;
    for (const auto &[upper, name] : names)
        out << name;
    return out;
}

QStringList TRegistry::GetValueNames()
{
    const QStringList parts = SplitPath(currentPath);
    QStringList out;
    for (const Location &l : LocationsOf(root))
        l.file->Read([&](RegKey &r) {
            if (RegKey *k = FindKey(r, l.prefix + parts))
                for (const RegValue &v : k->values)
                    if (!out.contains(v.name, Qt::CaseInsensitive))
                        out << v.name;
            return 0;
        });
    return out;
}

bool TRegistry::DeleteValue(const QString &name)
{
    if (!open || !writable || !RootWritable(root))
        return false;
    const QStringList parts = SplitPath(currentPath);
    const Location l = LocationsOf(root).front();
    return l.file->Modify([&](RegKey &r) {
        RegKey *k = FindKey(r, l.prefix + parts);
        if (!k)
            return false;
        for (auto it = k->values.begin(); it != k->values.end(); ++it)
            if (it->name.compare(name, Qt::CaseInsensitive) == 0) {
                k->values.erase(it);
                return true;
            }
        return false;
    });
}

bool TRegistry::DeleteKey(const QString &key)
{
    if (!RootWritable(root))
        return false;
    const QStringList parts = SplitPath(Resolve(key));
    if (parts.isEmpty())
        return false; // the root itself stays
    const Location l = LocationsOf(root).front();
    return l.file->Modify([&](RegKey &r) {
        RegKey *parent = FindKey(r, l.prefix + parts.mid(0, parts.size() - 1));
        return parent && parent->keys.erase(parts.last().toUpper()) > 0;
    });
}
