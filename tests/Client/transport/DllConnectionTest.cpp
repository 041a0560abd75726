/*
 * Opens connections to a server library through TDCOMConnection and compares the complete error
 * text of each refusal. One test varies where the library lies, the other what is wrong with it:
 * no library named, an unreadable file, a missing entry point or an unknown class. OpenError
 * reduces every attempt to a string, so success and failure can be checked alike. ProgramFolder
 * and DllPath have to be set before opening, as they decide what is loaded.
 */
#include "Client/transport/TDCOMConnection.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/Variant.h"
#include "tests/support/StandInSession.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Success gives a marker that is not empty, so it can't be confused with an exception whose
// message is blank. Other exception types pass through and fail the test.
QString OpenError(TDCOMConnection &c)
{
    try {
        c.Open();
    } catch (const Exception &e) {
        return e.Message();
    }
    return QStringLiteral("<opened>");
}

} // namespace

TEST(DllConnectionTest, LibrariesComeOnlyFromTheProgramFolder)
{
    TestEnvironment env;
    UseStandInLibraryDatabase();
    const QString library = StandInServerLibrary();
    ASSERT_FALSE(library.isEmpty());
    const QString programFolder = QFileInfo(library).absolutePath();
    // a folder outside the program's holding a copy of the library, and a link to it from inside
    const QString outside = env.Path(QStringLiteral("elsewhere/libdv_appserver.so"));
    // QFile::copy does not create folders, so the target's folder has to exist first.
    QDir().mkpath(env.Path(QStringLiteral("elsewhere")));
    ASSERT_TRUE(QFile::copy(library, outside));
    // The bare name and the full path both lead to the library in the program folder and open. The
    // copy elsewhere has the same bytes, so its refusal shows that the place decides, not the
    // content. A missing file gets a reason of its own.
    const struct
    {
        QString dllPath;
        QString reason; // "" when it opens
    } cases[] = {
            {QFileInfo(library).fileName(), QString()},
            {library, QString()},
            {QStringLiteral("../bin/") + QFileInfo(library).fileName(),
             QStringLiteral("A server library is loaded only from the program folder.")},
            {outside, QStringLiteral("A server library is loaded only from the program folder.")},
            {QStringLiteral("libdv_missing.so"), QStringLiteral("The file does not exist.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dllPath.toStdString());
        // A new connection for each case, so nothing from an earlier opening can influence the
        // next.
        TDCOMConnection connection;
        connection.ProgramFolder = programFolder;
        connection.DllPath = c.dllPath;
        const QString message = OpenError(connection);
        if (c.reason.isEmpty()) {
            EXPECT_EQ(message, QStringLiteral("<opened>"));
            EXPECT_TRUE(connection.Connected());
            EXPECT_EQ(connection.AppServer().Type(), varDispatch);
            connection.Close();
            EXPECT_FALSE(connection.Connected());
        } else {
            // The message repeats the path as it was set, not a resolved one, and separates the
            // reason with two CR LF pairs.
            EXPECT_EQ(message, QStringLiteral("Loading ") + c.dllPath + QStringLiteral(" failed!\r\n\r\n") + c.reason);
        }
    }
}

TEST(DllConnectionTest, FailuresNameTheLibraryAndTheStep)
{
    TestEnvironment env;
    // the program folder of this test: a library without the entry point, and one that is no library
    const QString folder = env.Path(QStringLiteral("program"));
    QDir().mkpath(folder);
    // The system keeps zlib in one of these places; once a copy exists, the second is skipped. If
    // neither is there, the check that needs it is left out below.
    for (const char *system : {"/lib/x86_64-linux-gnu/libz.so.1", "/usr/lib/x86_64-linux-gnu/libz.so.1"})
        if (QFileInfo::exists(QString::fromLatin1(system)) && !QFileInfo::exists(folder + QStringLiteral("/libz.so.1")))
            QFile::copy(QString::fromLatin1(system), folder + QStringLiteral("/libz.so.1"));
    env.WriteFile(QStringLiteral("program/broken.so"), "not a library");

    TDCOMConnection connection;
    connection.ProgramFolder = folder;
    // DllPath is still empty, which means a DCOM connection, so this check has to come before a
    // library is named.
    EXPECT_EQ(OpenError(connection), QStringLiteral("DCOM connections are not available on this system. Use the "
                                                    "connection type HTTP, HTTPS or DLL."));
    connection.DllPath = QStringLiteral("broken.so");
    const QString broken = OpenError(connection);
    EXPECT_TRUE(broken.startsWith(QStringLiteral("Loading broken.so failed!\r\n\r\n"))) << broken.toStdString();
    // The text after the heading comes from the system's loader and can differ between systems, so
    // only its presence is checked.
    EXPECT_GT(broken.size(), QStringLiteral("Loading broken.so failed!\r\n\r\n").size()); // the system's text
    if (QFileInfo::exists(folder + QStringLiteral("/libz.so.1"))) {
        connection.DllPath = QStringLiteral("libz.so.1");
        // This one is a genuine library and loads, so the failure comes a step later, when its
        // entry point is looked up.
        EXPECT_EQ(OpenError(connection), QStringLiteral("Loading libz.so.1 failed!\r\n\r\nDllGetClassObject method not found!"));
    }
    // a class the library does not serve
    UseStandInLibraryDatabase();
    // The library opens in the other test, so what fails here is asking it for the class in
    // ServerGUID.
    TDCOMConnection stranger;
    stranger.ProgramFolder = QFileInfo(StandInServerLibrary()).absolutePath();
    stranger.DllPath = QFileInfo(StandInServerLibrary()).fileName();
    stranger.ServerGUID = QStringLiteral("{00000000-0000-0000-0000-000000000000}");
    EXPECT_EQ(OpenError(stranger), QStringLiteral("Loading ") + stranger.DllPath +
                                           QStringLiteral(" failed!\r\n\r\nInvalid CLSID specified"));
}
