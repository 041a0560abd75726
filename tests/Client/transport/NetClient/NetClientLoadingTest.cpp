// Loading the library from a folder, the class fallback without the export, the floating-point control
// word, and unloading.

#include "Client/transport/kOleClasses.h"
#include "NetClientSupport.h"

#include <QDir>
#include <QFile>

// Checks how TNetClient finds its library, gets its object from it or from a registered class, and
// puts the floating-point control word back when it is destroyed. Construction loads nothing; the
// first operation, or Connect, does the work and reports what went wrong. Where the end of a
// client matters it lives in an inner block, because the control word is compared before, during
// and after its life.
class NetClientLoading : public TempEnvTest
{
};

TEST_F(NetClientLoading, TheFolderWithOrWithoutItsTrailingSlash)
{
    // Both spellings of the folder must lead to one file name, with a single slash before the
    // library's name.
    for (const QString &folder : {QuellithDir(), QuellithDir() + QLatin1Char('/')}) {
        TNetClient client(nullptr, folder);
        EXPECT_EQ(client.LibraryFileName(), QuellithDir() + QStringLiteral("/libQuellith.so"));
        EXPECT_EQ(client.Handle(), nullptr); // nothing is loaded before the first operation
        EXPECT_EQ(client.ParsePath(QStringLiteral("%TEMP%")), QDir::tempPath());
        ASSERT_NE(client.Handle(), nullptr);
        EXPECT_EQ(client.Handle()->FileName(), QuellithDir() + QStringLiteral("/libQuellith.so"));
        EXPECT_TRUE(client.Connected());
    }
    // An empty folder leaves the bare name to the system's search order.
    EXPECT_EQ(TNetClient(nullptr, QString()).LibraryFileName(), QStringLiteral("libQuellith.so"));
}

TEST_F(NetClientLoading, AMissingLibraryFailsAndTheNextOperationTriesAgain)
{
    const QString folder = env.Path(QStringLiteral("program"));
    QDir().mkpath(folder);
    TNetClient client(nullptr, folder);
    try {
        client.PreLoadDlls();
        FAIL() << "loaded a library that is not there";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Loading libQuellith.so failed!\r\n\r\n"))) << e.Message().toStdString();
        // The fixed part is 34 characters long: 8 for "Loading ", 14 for the file name, 8 for "
        // failed!" and 4 for the two line breaks. Anything above that is the reason.
        EXPECT_GT(e.Message().size(), 34); // the loader's own reason follows
    }
    EXPECT_FALSE(client.Connected());
    // The library appears in the folder the client was built with, and the same client then
    // succeeds, so a failed load is not remembered.
    ASSERT_TRUE(QFile::copy(QuellithDir() + QStringLiteral("/libQuellith.so"), folder + QStringLiteral("/libQuellith.so")));
    EXPECT_EQ(client.ParsePath(QStringLiteral("a")), QStringLiteral("a"));
}

TEST_F(NetClientLoading, WithoutTheExportTheRegisteredClassServes)
{
    {
        // No class is registered at this point, so the fallback has nothing to create and raises
        // the system's error with its code.
        TNetClient client(nullptr, NoExportDir());
        try {
            client.ParsePath(QStringLiteral("x"));
            FAIL() << "made an object of a class nobody registered";
        } catch (const EOleSysError &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Class not registered"));
            EXPECT_EQ(e.ErrorCode, QL_REGDB_E_CLASSNOTREG);
        }
    }
    RegisterInprocServer(CLSID_NetClient, QString::fromLatin1(kNetClientProgId), QuellithDir() + QStringLiteral("/libQuellith.so"));
    EXPECT_EQ(InprocServerOf(CLSID_NetClient), QuellithDir() + QStringLiteral("/libQuellith.so"));
    TNetClient client(nullptr, NoExportDir());
    EXPECT_EQ(client.ParsePath(QStringLiteral("%TEMP%")), QDir::tempPath());
    // The object came from the registered library, which its reference keeps loaded.
    EXPECT_EQ(client.Handle()->FileName(), NoExportDir() + QStringLiteral("/libQuellith.so"));
    EXPECT_TRUE(UnregisterInprocServer(CLSID_NetClient, QString::fromLatin1(kNetClientProgId)));
    EXPECT_EQ(InprocServerOf(CLSID_NetClient), QString());
}

TEST_F(NetClientLoading, TheControlWordIsRestoredByTheInstanceThatChangedIt)
{
    const quint16 before = Get8087CW();
    // Without this difference the later comparisons could not tell a changed word from an
    // untouched one.
    ASSERT_NE(before, kManagedFpuControlWord);
    {
        TNetClient idle(nullptr, QuellithDir()); // never connected: nothing changes
    }
    EXPECT_EQ(Get8087CW(), before);
    {
        TNetClient first(nullptr, QuellithDir());
        first.Connect();
        EXPECT_EQ(Get8087CW(), kManagedFpuControlWord);
        // Word8087 holds the value found before the change, which is what the word returns to
        // after the block.
        EXPECT_EQ(first.Word8087, before);
        first.Connect(); // connected already: changes nothing
        EXPECT_EQ(first.Word8087, before);
        {
            TNetClient second(nullptr, QuellithDir());
            second.Connect();
            EXPECT_EQ(second.Word8087, kManagedFpuControlWord);
        }
        EXPECT_EQ(Get8087CW(), kManagedFpuControlWord); // the second found 0x133F and leaves it
    }
    EXPECT_EQ(Get8087CW(), before);
    EXPECT_EQ(Default8087CW(), before);
}

TEST_F(NetClientLoading, AFailedFirstAttemptStillRestoresTheOriginalWord)
{
    const quint16 before = Get8087CW();
    const QString folder = env.Path(QStringLiteral("empty"));
    QDir().mkpath(folder);
    {
        TNetClient client(nullptr, folder);
        EXPECT_THROW(client.Connect(), Exception);
        EXPECT_THROW(client.Connect(), Exception); // the second attempt finds 0x133F already
        // Had the second attempt saved the word it found, 0x133F would be put back at the end and
        // the change would outlast the client.
        EXPECT_EQ(client.Word8087, before);
    }
    EXPECT_EQ(Get8087CW(), before);
}
