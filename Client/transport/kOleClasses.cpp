/*
 * Registers classes by id, in the program itself or in the registry, and creates objects from
 * them. CreateComObject asks the factories registered in the program first; if none matches, it
 * finds the library through the registry, loads it and goes through its class factory. A class
 * served by the managed runtime host is redirected to a library derived from its assembly name.
 * The factory list is shared by all threads and is touched only under its lock.
 */
#include "Client/transport/kOleClasses.h"

#include "Quellith/include/QuellithVariant.h"

#include "Platform/os/Registry.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <map>
#include <mutex>

namespace {

// The cookie is the map key and not the class id, so one class can be registered several times.
struct TRegistered
{
    QlGuid ClassId;
    TQlClassObjectFactory Factory;
};

// The lock and the list are function-local statics, built on first use, so registering from a
// static initialiser in another unit finds them ready.
std::mutex &RegisteredLock()
{
    static std::mutex lock;
    return lock;
}

std::map<int, TRegistered> &Registered()
{
    static std::map<int, TRegistered> list;
    return list;
}

// The leading backslash makes the path start at the root key, whichever key the registry object
// had open before.
QString ClassKey(const QlGuid &classId) { return QStringLiteral("\\Software\\Classes\\CLSID\\") + QlGuidText(classId); }

} // namespace

void RegisterInprocServer(const QlGuid &classId, const QString &progId, const QString &libraryFile)
{
    TRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKey(ClassKey(classId), true))
        throw ERegistryException(QStringLiteral("The class %1 cannot be registered.").arg(QlGuidText(classId)));
    // An empty value name addresses the default value of the key.
    reg.WriteString(QString(), progId);
    reg.CloseKey();
    if (!reg.OpenKey(ClassKey(classId) + QStringLiteral("\\InprocServer32"), true))
        throw ERegistryException(QStringLiteral("The class %1 cannot be registered.").arg(QlGuidText(classId)));
    reg.WriteString(QString(), libraryFile);
    reg.WriteString(QStringLiteral("ThreadingModel"), QStringLiteral("Both"));
    reg.CloseKey();
    if (!reg.OpenKey(ClassKey(classId) + QStringLiteral("\\ProgID"), true))
        throw ERegistryException(QStringLiteral("The class %1 cannot be registered.").arg(QlGuidText(classId)));
    reg.WriteString(QString(), progId);
    reg.CloseKey();
    // The reverse entry from ProgID to class id. Creation here goes by class id and does not read
    // it, so failing to open this key raises nothing.
    if (!progId.isEmpty() && reg.OpenKey(QStringLiteral("\\Software\\Classes\\") + progId + QStringLiteral("\\CLSID"), true)) {
        reg.WriteString(QString(), QlGuidText(classId));
        reg.CloseKey();
    }
}

// The result speaks for the class key alone; whether the ProgID key was deleted is not reported.
bool UnregisterInprocServer(const QlGuid &classId, const QString &progId)
{
    TRegistry reg(HKEY_CURRENT_USER);
    const bool removed = reg.DeleteKey(ClassKey(classId));
    if (!progId.isEmpty())
        reg.DeleteKey(QStringLiteral("\\Software\\Classes\\") + progId);
    return removed;
}

QString InprocServerOf(const QlGuid &classId)
{
    // Reads the merged view of the user's and the machine's classes, although RegisterInprocServer
    // writes to the user's part alone.
    TRegistry reg(HKEY_CLASSES_ROOT);
    if (!reg.OpenKeyReadOnly(QStringLiteral("\\CLSID\\") + QlGuidText(classId) + QStringLiteral("\\InprocServer32")))
        return QString();
    return reg.ReadString(QString());
}

int RegisterClassObject(const QlGuid &classId, TQlClassObjectFactory factory)
{
    static int next = 1;
    std::lock_guard<std::mutex> g(RegisteredLock());
    // The counter is advanced under the lock, so two threads cannot get the same cookie. The
    // caller needs it for RevokeClassObject.
    const int cookie = next++;
    Registered().emplace(cookie, TRegistered{classId, std::move(factory)});
    return cookie;
}

// An unknown cookie is ignored. A creation that has already copied the factory can still call it
// after this returns, so whatever the factory captures must live long enough.
void RevokeClassObject(int cookie)
{
    std::lock_guard<std::mutex> g(RegisteredLock());
    Registered().erase(cookie);
}

QString ManagedHostLibrary(const QString &assembly, const QString &folder)
{
    const QString name = assembly.section(QLatin1Char(','), 0, 0).trimmed();
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.-]*$"));
    // The name must start with a letter, digit or underscore and hold no slash or double dot, so
    // the result lies directly in folder. "Quellith, Version=1.0" with folder /opt/app gives
    // /opt/app/libQuellith.so.
    if (!plain.match(name).hasMatch() || name.contains(QLatin1String("..")))
        return QString();
    return folder + (folder.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + QStringLiteral("lib") + name
           + QStringLiteral(".so");
}

namespace {

// The class's library: a managed class names the runtime host, which loads its assembly from the folder
// of the executable that creates the object (a registration writes no code base).
QString ClassLibrary(const QlGuid &classId)
{
    const QString server = InprocServerOf(classId);
    if (server.compare(QLatin1String("mscoree.dll"), Qt::CaseInsensitive) != 0)
        return server;
    TRegistry reg(HKEY_CLASSES_ROOT);
    if (!reg.OpenKeyReadOnly(QStringLiteral("\\CLSID\\") + QlGuidText(classId) + QStringLiteral("\\InprocServer32")))
        return QString();
    // An absent assembly name fails the name pattern and gives an empty text, which
    // CreateComObject reports as a class that is not registered.
    return ManagedHostLibrary(reg.ReadString(QStringLiteral("Assembly")), QCoreApplication::applicationDirPath());
}

} // namespace

TQlPtr<IQlUnknown> CreateComObject(const QlGuid &classId, const QlGuid &iid)
{
    TQlClassObjectFactory factory;
    {
        std::lock_guard<std::mutex> g(RegisteredLock());
        // The search goes on after a match and the map is ordered by cookie, so the latest
        // registration of a class wins.
        for (auto &r : Registered())
            if (QlSameGuid(r.second.ClassId, classId))
                factory = r.second.Factory;
    }
    // The factory was copied and is called after the lock is released: the mutex is not recursive,
    // and a factory that registers or creates a class itself would otherwise deadlock.
    if (factory) {
        void *object = nullptr;
        const QlStatus s = factory(iid, &object);
        // A success status with a null object counts as a failure too and takes the text of
        // QL_E_NOINTERFACE.
        if (QlFailed(s) || !object)
            throw EOleSysError(OleStatusText(QlFailed(s) ? s : QL_E_NOINTERFACE), s);
        return TQlPtr<IQlUnknown>(static_cast<IQlUnknown *>(object), nullptr, false);
    }

    const QString library = ClassLibrary(classId);
    if (library.isEmpty())
        throw EOleSysError(OleStatusText(QL_REGDB_E_CLASSNOTREG), QL_REGDB_E_CLASSNOTREG);
    const std::shared_ptr<TQlModule> module = TQlModule::Load(library);
    auto getClassObject = reinterpret_cast<TQlGetClassObject>(module->Symbol(kQlGetClassObjectName));
    if (!getClassObject)
        throw EOleSysError(OleStatusText(QL_CLASS_E_CLASSNOTAVAILABLE), QL_CLASS_E_CLASSNOTAVAILABLE);
    void *p = nullptr;
    QlStatus s = getClassObject(&classId, &IID_IQlClassFactory, &p);
    if (QlFailed(s) || !p)
        throw EOleSysError(OleStatusText(QlFailed(s) ? s : QL_E_NOINTERFACE), s);
    // The pointer takes over the reference the call returned, hence false, and carries the module,
    // because the object's code lives in the loaded library.
    TQlPtr<IQlClassFactory> classFactory(static_cast<IQlClassFactory *>(p), module, false);
    void *object = nullptr;
    s = classFactory->CreateInstance(iid, &object);
    if (QlFailed(s) || !object)
        throw EOleSysError(OleStatusText(QlFailed(s) ? s : QL_E_NOINTERFACE), s);
    return TQlPtr<IQlUnknown>(static_cast<IQlUnknown *>(object), module, false);
}
