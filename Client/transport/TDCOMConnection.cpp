/*
 * Opens a connection by loading a server library into this process and creating the server object
 * from it. Open resolves DllPath to a real file in the program folder, finds or makes the
 * process-wide handle for it, gets the object from the library's class factory and makes a first
 * call with the database names. Failures leave as exceptions. Close drops the object but not the
 * library, so a later Open can use the handle again.
 */
#include "Client/transport/TDCOMConnection.h"

#include "Client/transport/wire/kDataBlockInterpreter.h"
#include "Client/transport/wire/kServerLibrary.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/Variant.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

#include <string>
#include <vector>

namespace {

// dlopen hands out one handle per file however often it is asked; keeping the handles here means a
// library is opened once per process and never unloaded while objects made by it may live.
struct TLoadedLibrary
{
    // The canonical path from ResolveLibraryPath, so different spellings of one file, or links to
    // it, share an entry.
    QString Path;
    void *Handle;
};
std::vector<TLoadedLibrary> &LoadedLibraries()
{
    static std::vector<TLoadedLibrary> list;
    return list;
}

bool IsInside(const QString &folder, const QString &file)
{
    // The closing slash keeps /opt/dv from matching /opt/dvold/a.so. The test is on text alone, so
    // callers pass cleaned paths.
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return file.startsWith(prefix);
}

} // namespace

TDCOMConnection::TDCOMConnection(const QString &name) : TCustomRemoteServer(name)
{
    ServerName = QString::fromLatin1(DefaultServerName);
}

TDCOMConnection::~TDCOMConnection()
{
    RunClosingStep([&] { Close(); });
}

// Always throws; callers rely on that and go straight on to use what they have just checked.
void TDCOMConnection::Fail(const QString &path, const QString &reason) const
{
    throw Exception(QStringLiteral("Loading ") + path + QStringLiteral(" failed!\r\n\r\n") + reason);
}

QString TDCOMConnection::ResolveLibraryPath() const
{
    const QString folderText =
            QDir::cleanPath(QDir().absoluteFilePath(ProgramFolder.isEmpty() ? QCoreApplication::applicationDirPath()
                                                                             : ProgramFolder));
    // The folder with its links resolved, empty when it does not exist. DllPath may be given
    // through either form of the folder, so both are kept.
    const QString folder = QFileInfo(folderText).canonicalFilePath();
    const QString given = QDir::fromNativeSeparators(DllPath);
    const QString refused = QStringLiteral("A server library is loaded only from the program folder.");
    // Checked before cleanPath, which would fold the ".." away; even lib/../a.so, which stays
    // inside, is refused.
    if (given.split(QLatin1Char('/')).contains(QLatin1String("..")))
        Fail(DllPath, refused);
    const QString candidate = QDir::cleanPath(QFileInfo(given).isAbsolute() ? given : folderText + QLatin1Char('/') + given);
    if (!IsInside(folderText, candidate) && !(!folder.isEmpty() && IsInside(folder, candidate)))
        Fail(DllPath, refused);
    const QFileInfo info(candidate);
    if (!info.exists())
        Fail(DllPath, QStringLiteral("The file does not exist."));
    // Links resolved: the file itself must lie in the program folder.
    const QString canonical = info.canonicalFilePath();
    if (folder.isEmpty() || !IsInside(folder, canonical))
        Fail(DllPath, refused);
    return canonical;
}

void TDCOMConnection::Open()
{
    // Every open starts from a new server object.
    serverObject.reset();
    if (DllPath.isEmpty())
        throw Exception(QStringLiteral("DCOM connections are not available on this system. Use the connection "
                                       "type HTTP, HTTPS or DLL."));
    const QString path = ResolveLibraryPath();
    if (!libraryHandle || loadedPath != path) {
        void *handle = nullptr;
        for (const TLoadedLibrary &l : LoadedLibraries())
            if (l.Path == path)
                handle = l.Handle;
        if (!handle) {
            // RTLD_NOW makes a missing symbol fail here and not in a later call; RTLD_LOCAL keeps
            // the library's symbols from those loaded after it.
            handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
            if (!handle)
                Fail(DllPath, QString::fromLocal8Bit(dlerror()));
            LoadedLibraries().push_back({path, handle});
        }
        libraryHandle = handle;
        loadedPath = path;
    }
    dlerror();
    auto entry = reinterpret_cast<TDllGetClassObject>(dlsym(libraryHandle, kDllGetClassObjectName));
    if (!entry)
        Fail(DllPath, QStringLiteral("DllGetClassObject method not found!"));
    IServerClassFactory *factory = nullptr;
    const std::u16string classId = ServerClass().toStdU16String();
    std::shared_ptr<IDispatch> object;
    if (entry(classId.c_str(), &factory) == kServerLibraryOk && factory)
        object = factory->CreateInstance();
    if (!object)
        Fail(DllPath, QStringLiteral("Invalid CLSID specified"));
    try {
        DispatchCall(*object, QStringLiteral("SetDllDirectCall"),
                     {Variant(4), Variant(SQLServerName), Variant(SQLDatabaseName)});
    } catch (const std::exception &) {
        Fail(DllPath, QStringLiteral("Initial call to server failed"));
    }
    // Stored only after the first call has succeeded, so a failed Open leaves AppServer empty.
    serverObject = std::move(object);
}

void TDCOMConnection::Close() { serverObject.reset(); }

Variant TDCOMConnection::AppServer() const { return serverObject ? Variant(serverObject) : Variant(); }
