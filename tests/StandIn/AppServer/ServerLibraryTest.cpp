/*
 * Loads the server as a shared library and talks to it as a client would: entry point, class
 * factory, object, then encoded requests through late-bound calls. LoadEntryPoint supplies the
 * function and the handle, and LoadError turns a failed load into its message for comparison. The
 * log-in test depends on order, because the database path must be in the environment before the
 * first object is created. Later objects share that one server, so a second object is expected to
 * give a new session and not a new server.
 */
#include "Client/helpers/kStringCipher.h"
#include "Client/transport/wire/kDataBlockInterpreter.h"
#include "Client/transport/wire/kPayload.h"
#include "Client/transport/wire/kServerLibrary.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/Variant.h"
#include "StandIn/AppServer/AppServer.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Opens a server library and finds its entry point the way a "DLL" connection does; the message names
// the file and the missing piece.
TDllGetClassObject LoadEntryPoint(const QString &file, void *&handle)
{
    // RTLD_NOW resolves the library's symbols here, so an unresolved one fails at the load and not
    // in the middle of a later call.
    handle = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw Exception(QStringLiteral("Cannot load the server library %1: %2").arg(file, QString::fromLocal8Bit(dlerror())));
    dlerror();
    auto entry = reinterpret_cast<TDllGetClassObject>(dlsym(handle, kDllGetClassObjectName));
    // The handle is closed and set to null before the throw, so a caller that looks at it
    // afterwards does not close it a second time.
    if (!entry) {
        dlclose(handle);
        handle = nullptr;
        throw Exception(QStringLiteral("The server library %1 does not export %2")
                                .arg(file, QString::fromLatin1(kDllGetClassObjectName)));
    }
    return entry;
}

// Gives the message of a failed load, or a marker text that matches none of the expected messages
// when the load works. The library is not needed after that and is closed again.
QString LoadError(const QString &file)
{
    void *handle = nullptr;
    try {
        LoadEntryPoint(file, handle);
    } catch (const Exception &e) {
        return e.Message();
    }
    if (handle)
        dlclose(handle);
    return QStringLiteral("<no error>");
}

// The path comes from a macro that the build defines.
const QString kLibrary = QStringLiteral(DV_SERVER_LIBRARY);

} // namespace

// The library stays loaded for the rest of the process: its server is created once, on the first object.
TEST(ServerLibraryTest, LogInThroughTheLoadedLibrary)
{
    TestEnvironment env;
    const QString db = env.Path(QStringLiteral("fresh/library.db"));
    // Only the folder is made, so the database file found after CreateInstance must be the
    // server's own work.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(db).absolutePath()));
    // This has to come before CreateInstance: the server is created once, with the first object,
    // and a later change would not move its database.
    env.SetEnv("DV_APPSERVER_DB", QFile::encodeName(db));

    void *handle = nullptr;
    TDllGetClassObject entry = LoadEntryPoint(kLibrary, handle);
    ASSERT_NE(entry, nullptr);

    // The pointer starts as a non-null dummy that is never dereferenced, so the null check below
    // proves that the entry point itself cleared it.
    IServerClassFactory *factory = reinterpret_cast<IServerClassFactory *>(1);
    // unknown class: no factory, a status the caller can report
    EXPECT_EQ(entry(u"Nobody.Here", &factory), kServerLibraryClassNotAvailable);
    EXPECT_EQ(factory, nullptr);
    EXPECT_EQ(entry(nullptr, &factory), kServerLibraryClassNotAvailable);
    // With no place to put the factory the call must still return its status.
    EXPECT_EQ(entry(u"Nobody.Here", nullptr), kServerLibraryClassNotAvailable);
    // the class id is accepted in any case, as is the ProgID
    const std::u16string classId = QString::fromLatin1(TAppServer::DemoClassId).toLower().toStdU16String();
    ASSERT_EQ(entry(classId.c_str(), &factory), kServerLibraryOk);
    ASSERT_NE(factory, nullptr);
    const std::u16string progId = QString::fromLatin1(TAppServer::ProgID).toStdU16String();
    IServerClassFactory *again = nullptr;
    ASSERT_EQ(entry(progId.c_str(), &again), kServerLibraryOk);
    // Both spellings of the class lead to the same factory object, not to two equal ones.
    EXPECT_EQ(again, factory);

    std::shared_ptr<IDispatch> server = factory->CreateInstance();
    ASSERT_TRUE(server);
    EXPECT_TRUE(QFileInfo::exists(db)) << db.toStdString();
    DispatchCall(*server, QStringLiteral("SetDllDirectCall"),
                 {Variant(1), Variant(QStringLiteral("127.0.0.1")), Variant(db)});
    // The same method with one argument instead of three must throw.
    EXPECT_THROW(DispatchCall(*server, QStringLiteral("SetDllDirectCall"), {Variant(1)}), Exception);

    // The library runs in this process and sees the same environment, so both sides of the
    // exchange have the same key.
    env.SetEnv("DV_STRING_CIPHER_KEY", "library test key");
    // Makes one complete log-in: encrypts the password, encodes the request with kind 5, receives
    // the reply through a Variant reference and decodes it. It captures server by reference, so it
    // talks to whichever object that variable holds at the time of the call.
    auto exchange = [&](const QString &plainPassword) {
        QString password;
        EncryptText(plainPassword, password);
        const QString request = QStringLiteral(
                "<Request><Header/><Body><kuaRequestTypeId>101</kuaRequestTypeId><kuaSessionId>-1</kuaSessionId>"
                "<LoginUsername>demo</LoginUsername><LoginPassword>%1</LoginPassword></Body></Request>")
                                        .arg(password);
        Variant reply;
        DispatchCall(*server, QStringLiteral("ServerRequest"),
                     {EncodePayload(request, false, false, true, nullptr, 5), Variant::Ref(reply)});
        QString text;
        bool compressed = false, encrypted = false;
        quint8 kind = 0;
        EXPECT_EQ(DecodePayload(reply, text, 0, nullptr, compressed, encrypted, kind), DECODE_OK);
        EXPECT_EQ(kind, 5);
        return text;
    };
    // session numbers are drawn at random from the positive 32-bit range
    auto session = [](const QString &reply) {
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("<kuaSessionId>(-?\\d+)</kuaSessionId>")).match(reply);
        // A reply without the element gives 0, which fails the "greater than 1" checks just as the
        // -1 of a refused log-in does.
        return m.hasMatch() ? m.captured(1).toLongLong() : 0;
    };
    const QString accepted = exchange(QStringLiteral("demo"));
    const qint64 first = session(accepted);
    EXPECT_GT(first, 1) << accepted.toStdString();
    EXPECT_LE(first, 0x7FFFFFFF);
    EXPECT_FALSE(accepted.contains(QStringLiteral("<MsgType>")));
    const QString refused = exchange(QStringLiteral("wrong"));
    EXPECT_TRUE(refused.contains(QStringLiteral("<kuaSessionId>-1</kuaSessionId>"))) << refused.toStdString();
    EXPECT_TRUE(refused.contains(QStringLiteral("<MsgType>1</MsgType>")));
    // a second object of the same library shares the server and its sessions
    std::shared_ptr<IDispatch> second = factory->CreateInstance();
    ASSERT_TRUE(second);
    // From here on exchange goes through the second object, and this variable no longer holds the
    // first.
    server = second;
    const qint64 next = session(exchange(QStringLiteral("demo")));
    EXPECT_GT(next, 1);
    // A server made anew could repeat a number by chance only; a shared one keeps the first
    // session and must give another.
    EXPECT_NE(next, first);
}

TEST(ServerLibraryTest, LoadFailuresAreClear)
{
    // The start of each message is the test's own wording with the file name; the mentioned part
    // shows that the cause, such as the loader's "No such file", is passed on too.
    const struct
    {
        QString file;
        QString startsWith;
        QString mentions;
    } cases[] = {
            {QStringLiteral("/nonexistent/libdv_nothing.so"),
             QStringLiteral("Cannot load the server library /nonexistent/libdv_nothing.so: "),
             QStringLiteral("No such file")},
            // a real library without the entry point
            {QStringLiteral("libz.so.1"), QStringLiteral("The server library libz.so.1 does not export "),
             QStringLiteral("DllGetClassObject")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const QString message = LoadError(c.file);
        EXPECT_TRUE(message.startsWith(c.startsWith)) << message.toStdString();
        EXPECT_TRUE(message.contains(c.mentions)) << message.toStdString();
    }
}
