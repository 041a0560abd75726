/*
 * Exercises a registry of keys and typed values kept in JSON files, one for the user and one for
 * the machine. DV_REGISTRY_ROOT decides where the files lie, so the fixture sets it before each
 * test and later turns it to copies or to damaged files. Tests write through TRegistry and check
 * the outcome through a second object, the raw bytes of the file, or a copy opened afresh, so that
 * state held in memory cannot hide a wrong file. TRegistryBatch puts off the writing and keeps
 * other threads out until it ends. HKEY_CLASSES_ROOT is tested as a view over both trees.
 */
#include "Platform/os/Registry.h"

#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Gives each test an empty store of its own. Objects made with a plain TRegistry work on
// HKEY_CURRENT_USER.
class RegistryTest : public TempEnvTest
{
protected:
    // The name "reg" is also the folder that ReopenFromDisk copies from, so the two must stay the
    // same.
    void SetUp() override { MoveTo(QStringLiteral("reg")); }

    // Only the variable changes; no folder is made and no file is moved. It takes effect because
    // the file's path is worked out anew from the variable on later calls.
    void MoveTo(const QString &sub) { env.SetEnv("DV_REGISTRY_ROOT", QFile::encodeName(env.Path(sub))); }

    // A file that cannot be opened gives an empty array, so a missing file and an empty one look
    // the same here.
    static QByteArray FileBytes(TRegRoot root)
    {
        QFile f(RegistryFilePath(root));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Copies the files to a fresh folder and points the store there, so that what follows reads what
    // was written to disk rather than what the process kept in memory.
    void ReopenFromDisk()
    {
        // The counter lives on across the tests of one process. Each call thus gets a name the
        // process has not read before, and QFile::copy, which does not overwrite, finds no file in
        // its way.
        static int n = 0;
        const QString to = QStringLiteral("copy%1").arg(++n);
        // These are the two subfolders the store uses below DV_REGISTRY_ROOT. A tree that was not
        // written has no source folder, and its copy is simply left empty.
        for (const char *sub : {"user", "machine"}) {
            const QString from = env.Path(QStringLiteral("reg/") + QLatin1String(sub));
            QDir().mkpath(env.Path(to + QLatin1Char('/') + QLatin1String(sub)));
            for (const QString &f : QDir(from).entryList(QDir::Files))
                QFile::copy(from + QLatin1Char('/') + f, env.Path(to + QLatin1Char('/') + QLatin1String(sub) + QLatin1Char('/') + f));
        }
        // The switch comes last, after both folders are complete. The source is still "reg", so a
        // second call would copy the first store and not this copy.
        MoveTo(to);
    }
};

TEST_F(RegistryTest, FilesLieInTheConfigFolderUnlessMoved)
{
    // An empty variable counts as unset, which brings back the default places.
    env.SetEnv("DV_REGISTRY_ROOT", QByteArray());
    // This folder applies to the machine's file only while no common root is set.
    env.SetEnv("DV_REGISTRY_MACHINE_DIR", QFile::encodeName(env.Path(QStringLiteral("etc"))));
    EXPECT_EQ(RegistryFilePath(HKEY_CURRENT_USER), env.ConfigHome() + QStringLiteral("/dv/HKEY_CURRENT_USER.json"));
    EXPECT_EQ(RegistryFilePath(HKEY_LOCAL_MACHINE), env.Path(QStringLiteral("etc/HKEY_LOCAL_MACHINE.json")));
    // The classes root has no file of its own; its path is that of the user's file, where its
    // writes go.
    EXPECT_EQ(RegistryFilePath(HKEY_CLASSES_ROOT), RegistryFilePath(HKEY_CURRENT_USER));
    MoveTo(QStringLiteral("moved"));
    EXPECT_EQ(RegistryFilePath(HKEY_CURRENT_USER), env.Path(QStringLiteral("moved/user/HKEY_CURRENT_USER.json")));
    // DV_REGISTRY_MACHINE_DIR is still set here, so this also shows that the common root wins over
    // it.
    EXPECT_EQ(RegistryFilePath(HKEY_LOCAL_MACHINE), env.Path(QStringLiteral("moved/machine/HKEY_LOCAL_MACHINE.json")));
}

TEST_F(RegistryTest, EveryValueTypeRoundTripsThroughTheFile)
{
    // The length is given because the data begins with a zero byte. The bytes FF and 80 are not
    // valid UTF-8, so they could not stand in the JSON file as plain text.
    const QByteArray blob("\x00\x01\xff\x80z", 5);
    for (TRegRoot root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        SCOPED_TRACE(RegRootName(root).toStdString());
        TRegistry reg(root);
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("SOFTWARE\\Sorvel\\dv\\Client"), true));
        // The empty name stands for the key's default value.
        reg.WriteString(QString(), QStringLiteral("privzeto"));
        // Quotes, backslashes and line breaks all need escaping in JSON, and the accented letters
        // check the encoding.
        reg.WriteString(QStringLiteral("Text"), QStringLiteral("Čšž \"q\" \\ /NL/\r\n"));
        reg.WriteString(QStringLiteral("Empty"), QString());
        reg.WriteExpandString(QStringLiteral("Path"), QStringLiteral("%HOME%/x"));
        // The two ends of the int range show that integers are not cut or rounded on their way
        // through JSON.
        reg.WriteInteger(QStringLiteral("Min"), INT_MIN);
        reg.WriteInteger(QStringLiteral("Max"), INT_MAX);
        reg.WriteBool(QStringLiteral("Flag"), true);
        reg.WriteBinaryData(QStringLiteral("Blob"), blob);
        reg.WriteBinaryData(QStringLiteral("NoBytes"), QByteArray());
    }
    // From here on the values come from the copied files, not from what the writing objects left
    // in memory.
    ReopenFromDisk();
    for (TRegRoot root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        SCOPED_TRACE(RegRootName(root).toStdString());
        TRegistry reg(root);
        // Another spelling of the same path must open the same key: key names ignore case, and so
        // do value names, as "text" for "Text" shows below.
        ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("software\\SORVEL\\dv\\client")));
        EXPECT_EQ(reg.ReadString(QString()), QStringLiteral("privzeto"));
        EXPECT_EQ(reg.ReadString(QStringLiteral("text")), QStringLiteral("Čšž \"q\" \\ /NL/\r\n"));
        // ReadString gives an empty string for a missing value too, so only ValueExists tells the
        // two apart.
        EXPECT_TRUE(reg.ValueExists(QStringLiteral("Empty")));
        EXPECT_EQ(reg.ReadString(QStringLiteral("Empty")), QString());
        EXPECT_EQ(reg.GetDataType(QStringLiteral("Path")), TRegDataType::rdExpandString);
        // The text comes back as written; reading does not expand %HOME%.
        EXPECT_EQ(reg.ReadString(QStringLiteral("Path")), QStringLiteral("%HOME%/x"));
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("Min")), INT_MIN);
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("Max")), INT_MAX);
        EXPECT_TRUE(reg.ReadBool(QStringLiteral("Flag")));
        EXPECT_EQ(reg.GetDataType(QStringLiteral("Blob")), TRegDataType::rdBinary);
        EXPECT_EQ(reg.ReadBinaryData(QStringLiteral("Blob")), blob);
        EXPECT_EQ(reg.GetDataSize(QStringLiteral("Blob")), 5);
        EXPECT_TRUE(reg.ValueExists(QStringLiteral("NoBytes")));
        // Zero is the size of an existing value without bytes; a missing value gives -1.
        EXPECT_EQ(reg.GetDataSize(QStringLiteral("NoBytes")), 0);
    }
}

TEST_F(RegistryTest, MissingValuesAndWrongTypes)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("K"), true));
    reg.WriteInteger(QStringLiteral("N"), 5);
    reg.WriteString(QStringLiteral("S"), QStringLiteral("5"));
    // A missing string reads as empty, while a missing integer throws, since any number returned
    // could be a real value.
    EXPECT_EQ(reg.ReadString(QStringLiteral("Missing")), QString());
    EXPECT_EQ(reg.GetDataType(QStringLiteral("Missing")), TRegDataType::rdUnknown);
    EXPECT_EQ(reg.GetDataSize(QStringLiteral("Missing")), -1);
    EXPECT_THROW(reg.ReadInteger(QStringLiteral("Missing")), ERegistryException);
    // The text "5" is not turned into the number 5; the stored type must fit the reading method.
    EXPECT_THROW(reg.ReadInteger(QStringLiteral("S")), ERegistryException);
    EXPECT_THROW(reg.ReadString(QStringLiteral("N")), ERegistryException);
    EXPECT_THROW(reg.ReadBinaryData(QStringLiteral("N")), ERegistryException);
    // A new type replaces the old value in its place.
    reg.WriteString(QStringLiteral("n"), QStringLiteral("x"));
    // Writing "n" over "N" changes type and content but keeps the first spelling and the first
    // position.
    EXPECT_EQ(reg.GetValueNames(), QStringList({QStringLiteral("N"), QStringLiteral("S")}));
    EXPECT_EQ(reg.ReadString(QStringLiteral("N")), QStringLiteral("x"));
}

TEST_F(RegistryTest, ReadingCreatesNothing)
{
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKeyReadOnly(QStringLiteral("SOFTWARE\\Nothing")));
    EXPECT_FALSE(reg.OpenKey(QStringLiteral("SOFTWARE\\Nothing"), false));
    // Not even the parent of the requested path may appear after the two failed openings.
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("SOFTWARE")));
    // The file comes into being with the first change, so a program that only reads leaves no
    // trace on disk.
    EXPECT_FALSE(QFile::exists(RegistryFilePath(HKEY_CURRENT_USER)));
    EXPECT_THROW(reg.WriteString(QStringLiteral("x"), QStringLiteral("y")), ERegistryException); // no key open
}

TEST_F(RegistryTest, KeysOpenRelativeToTheOpenKeyOrFromTheRoot)
{
    TRegistry reg;
    // A leading backslash starts at the root and a trailing one is dropped, so the current path
    // reads A\B.
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\A\\B\\"), true));
    EXPECT_EQ(reg.CurrentPath(), QStringLiteral("A\\B"));
    // Without a leading backslash the path continues from the open key, here A\B.
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("C"), true));
    EXPECT_EQ(reg.CurrentPath(), QStringLiteral("A\\B\\C"));
    // The open key is A\B\C, yet the leading backslash makes the lookup start at the root.
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("\\a\\b")));
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\A"), false));
    EXPECT_EQ(reg.CurrentPath(), QStringLiteral("A"));
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("B\\C")));
    EXPECT_TRUE(reg.HasSubKeys());
    // With no key open, relative paths start at the root again.
    reg.CloseKey();
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("A\\B\\C")));
}

TEST_F(RegistryTest, EnumerationIsStableAndSurvivesTheFile)
{
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("Order"), true));
        // The empty name is written last, so the joined list below ends with a comma.
        for (const char *v : {"zeta", "Alpha", "mid", ""})
            reg.WriteString(QString::fromLatin1(v), QStringLiteral("1"));
        // Temporary objects create the keys so that reg keeps "Order" open. Compared in upper
        // case, "_" (0x5F) comes after "Z" (0x5A), which puts _x last; compared in lower case it
        // would come before "a" (0x61). B precedes B2 as the shorter of two names with the same
        // beginning.
        for (const char *k : {"b", "C", "a", "B2", "_x"})
            ASSERT_TRUE(TRegistry().OpenKey(QStringLiteral("\\Order\\") + QLatin1String(k), true));
    }
    ReopenFromDisk();
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("Order")));
    // Values in the order first written; keys sorted by their upper-cased names.
    EXPECT_EQ(reg.GetValueNames().join(QLatin1Char(',')), QStringLiteral("zeta,Alpha,mid,"));
    EXPECT_EQ(reg.GetKeyNames().join(QLatin1Char(',')), QStringLiteral("a,b,B2,C,_x"));
}

TEST_F(RegistryTest, DeletesValuesAndWholeTrees)
{
    TRegistry reg;
    // One call creates T, Sub and Deep together.
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("T\\Sub\\Deep"), true));
    reg.WriteString(QStringLiteral("v"), QStringLiteral("1"));
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\T"), false));
    reg.WriteString(QStringLiteral("keep"), QStringLiteral("1"));
    reg.WriteString(QStringLiteral("drop"), QStringLiteral("1"));
    EXPECT_TRUE(reg.DeleteValue(QStringLiteral("DROP")));
    // The value went with the call before, so the second deletion reports false and does not
    // throw.
    EXPECT_FALSE(reg.DeleteValue(QStringLiteral("drop")));
    // Sub still has the key Deep below it; deletion takes the whole branch without asking for it
    // to be emptied first.
    EXPECT_TRUE(reg.DeleteKey(QStringLiteral("Sub")));
    EXPECT_FALSE(reg.DeleteKey(QStringLiteral("Sub")));
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("\\T\\Sub\\Deep")));
    EXPECT_EQ(reg.GetValueNames(), QStringList{QStringLiteral("keep")});

    // A key deleted while another object holds it open takes no more values.
    TRegistry other;
    ASSERT_TRUE(other.OpenKey(QStringLiteral("T"), false));
    EXPECT_TRUE(reg.DeleteKey(QStringLiteral("\\T")));
    // The write has to fail and not bring the key back, or an object left open would undo a
    // deletion made elsewhere. The next line checks that the key stays away.
    EXPECT_THROW(other.WriteString(QStringLiteral("x"), QStringLiteral("y")), ERegistryException);
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("\\T")));
}

TEST_F(RegistryTest, RefusedMachineWriteLeavesTheTreeAlone)
{
    {
        // The key is written while the machine's tree still accepts writes; the variable that
        // locks it is set afterwards.
        TRegistry seed(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(seed.OpenKey(QStringLiteral("SOFTWARE\\Sorvel\\dv\\Client"), true));
        seed.WriteString(QStringLiteral("ConnectionType"), QStringLiteral("HTTP"));
    }
    // Kept to compare byte for byte at the end, which would show even a rewrite with the same
    // meaning but another layout.
    const QByteArray before = FileBytes(HKEY_LOCAL_MACHINE);
    env.SetEnv("DV_REGISTRY_MACHINE_READONLY", "1");
    EXPECT_FALSE(RegistryMachineWritable());

    TRegistry reg(HKEY_LOCAL_MACHINE);
    // Opening for writing fails here although the key exists and nothing would be created. On a
    // locked tree only OpenKeyReadOnly succeeds.
    EXPECT_FALSE(reg.OpenKey(QStringLiteral("SOFTWARE\\Sorvel\\dv\\Client"), false));
    EXPECT_FALSE(reg.OpenKey(QStringLiteral("SOFTWARE\\Sorvel\\dv\\New"), true));
    EXPECT_FALSE(reg.DeleteKey(QStringLiteral("SOFTWARE")));
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("SOFTWARE\\Sorvel\\dv\\Client")));
    EXPECT_EQ(reg.ReadString(QStringLiteral("ConnectionType")), QStringLiteral("HTTP"));
    // The two kinds of refusal differ: writing a value throws, deleting one returns false. Callers
    // that ignore the result of DeleteValue get no sign of the refusal.
    EXPECT_THROW(reg.WriteString(QStringLiteral("ConnectionType"), QStringLiteral("DLL")), ERegistryException);
    EXPECT_FALSE(reg.DeleteValue(QStringLiteral("ConnectionType")));
    EXPECT_EQ(FileBytes(HKEY_LOCAL_MACHINE), before);

    // The user's tree is not affected.
    TRegistry user(HKEY_CURRENT_USER);
    // The lock covers the machine's tree alone, so the same path can still be created for the
    // user.
    EXPECT_TRUE(user.OpenKey(QStringLiteral("SOFTWARE\\Sorvel\\dv\\Client"), true));
}

// A file that cannot be understood must not be taken for an empty registry, because the next write
// would then replace it and lose its content. An existing file of zero bytes counts as damaged,
// unlike a missing file, which is a normal start.
TEST_F(RegistryTest, DamagedFileIsReportedAndKeptAsItIs)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    // Some entries are valid JSON and break only the store's rules. 4294967296 is 2^32 and does
    // not fit an int. "A" and "a" are one key, since names ignore case. The path of the last case
    // holds two backslashes once C++ and JSON have undone their escaping, which leaves an empty
    // name between A and B.
    const Case cases[] = {
        {"truncated", QByteArray("{\"format\":\"dv-registry\",\"version\":1,\"keys\":[{\"path\":\"A\",\"val")},
        {"empty", QByteArray()},
        {"foreign", QByteArray("[1,2,3]")},
        {"newer version", QByteArray("{\"format\":\"dv-registry\",\"version\":2,\"keys\":[]}")},
        {"bad integer",
         QByteArray("{\"format\":\"dv-registry\",\"version\":1,\"keys\":[{\"path\":\"A\",\"values\":"
                    "[{\"name\":\"n\",\"type\":\"integer\",\"data\":4294967296}]}]}")},
        {"bad base64",
         QByteArray("{\"format\":\"dv-registry\",\"version\":1,\"keys\":[{\"path\":\"A\",\"values\":"
                    "[{\"name\":\"n\",\"type\":\"binary\",\"data\":\"@@@\"}]}]}")},
        {"twice",
         QByteArray("{\"format\":\"dv-registry\",\"version\":1,\"keys\":[{\"path\":\"A\",\"values\":[]},"
                    "{\"path\":\"a\",\"values\":[]}]}")},
        {"bad path", QByteArray("{\"format\":\"dv-registry\",\"version\":1,\"keys\":[{\"path\":\"A\\\\\\\\B\",\"values\":[]}]}")},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each case keeps the result of an earlier one out of the way.
        MoveTo(QStringLiteral("damaged%1").arg(++n));
        const QString file = RegistryFilePath(HKEY_CURRENT_USER);
        env.WriteFile(QDir(env.Root()).relativeFilePath(file), c.bytes);
        TRegistry reg;
        try {
            // True asks for the key to be created, the call most likely to write over the damaged
            // file.
            reg.OpenKey(QStringLiteral("A"), true);
            ADD_FAILURE() << "no report";
        } catch (const ERegistryException &e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("damaged"))) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(file));
        }
        // The second attempt must fail as well; the first failure may not leave an empty tree in
        // memory that later calls would accept.
        EXPECT_THROW(reg.OpenKeyReadOnly(QStringLiteral("A")), ERegistryException);
        EXPECT_EQ(FileBytes(HKEY_CURRENT_USER), c.bytes);
    }
}

TEST_F(RegistryTest, ChangesOnDiskAreSeen)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("A"), true));
    reg.WriteString(QStringLiteral("v"), QStringLiteral("old"));
    // Another program rewrites the file (by rename, as the store does).
    QByteArray bytes = FileBytes(HKEY_CURRENT_USER);
    // Both words have three letters, so the file keeps its length and a check of its size alone
    // would miss the change.
    bytes.replace("\"old\"", "\"new\"");
    // The temporary file lies in the same folder, so the rename stays within one file system and
    // replaces the old file in one step.
    const QString tmp = RegistryFilePath(HKEY_CURRENT_USER) + QStringLiteral(".other");
    QFile f(tmp);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    // Closing flushes the buffered bytes; the rename must not put an unfinished file in place.
    f.close();
    ASSERT_EQ(::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(RegistryFilePath(HKEY_CURRENT_USER)).constData()), 0);
    // reg has had its key open since before the exchange and must still see the new value without
    // being reopened.
    EXPECT_EQ(reg.ReadString(QStringLiteral("v")), QStringLiteral("new"));
}

TEST_F(RegistryTest, ConcurrentWritersLoseNothing)
{
    constexpr int perThread = 150;
    // Every round makes new objects, so the threads keep changing the same file in turn. A write
    // based on a stale tree would drop what the other thread had just added.
    auto writer = [](const QString &tag) {
        for (int i = 0; i < perThread; ++i) {
            TRegistry reg;
            // A failed opening ends the thread quietly; the count of values below then comes out
            // too small.
            if (!reg.OpenKey(QStringLiteral("Shared"), true))
                return;
            reg.WriteInteger(tag + QString::number(i), i);
            TRegistry own;
            // i % 7 gives the keys 0 to 6 for each tag, so two threads create 7 + 7 = 14 keys
            // under Own and rewrite their value again and again.
            if (own.OpenKey(QStringLiteral("Own\\") + tag + QString::number(i % 7), true))
                own.WriteString(QStringLiteral("last"), QString::number(i));
        }
    };
    std::thread a(writer, QStringLiteral("a"));
    std::thread b(writer, QStringLiteral("b"));
    a.join();
    b.join();
    ReopenFromDisk();
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("Shared")));
    // The names run from a0 to a149 and b0 to b149, none shared between the threads, so 300 values
    // must remain.
    EXPECT_EQ(reg.GetValueNames().size(), 2 * perThread);
    for (int i = 0; i < perThread; ++i) {
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("a") + QString::number(i)), i);
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("b") + QString::number(i)), i);
    }
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\Own")));
    EXPECT_EQ(reg.GetKeyNames().size(), 14);
}

TEST_F(RegistryTest, ABatchWritesTheFileOnceAtItsEnd)
{
    {
        // This first write gives the file a known content, so that "before" is not empty and the
        // batch has a value to delete.
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("Profiles\\Old"), true));
        reg.WriteString(QStringLiteral("Gone"), QStringLiteral("x"));
    }
    const QByteArray before = FileBytes(HKEY_CURRENT_USER);
    {
        TRegistryBatch batch(HKEY_CURRENT_USER);
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("Profiles\\Demo"), true));
        for (int i = 0; i < 20; ++i)
            reg.WriteString(QStringLiteral("V%1").arg(i), QString::number(i));
        // The batch mixes strings, an integer and a deletion in another key, all of which must
        // reach the file together.
        reg.WriteInteger(QStringLiteral("N"), 7);
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Profiles\\Old"), false));
        EXPECT_TRUE(reg.DeleteValue(QStringLiteral("Gone")));
        // The batch reads its own changes; the file has none of them yet.
        ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\Profiles\\Demo")));
        EXPECT_EQ(reg.ReadString(QStringLiteral("V19")), QStringLiteral("19"));
        // The raw bytes are compared because reading through TRegistry would show the pending
        // changes.
        EXPECT_EQ(FileBytes(HKEY_CURRENT_USER), before);
        batch.Commit();
    }
    // A batch whose end comes through an exception still keeps what it wrote.
    try {
        // There is no Commit here. The batch's destructor runs while the exception unwinds the
        // block and writes out the pending value; Late is checked at the end.
        TRegistryBatch batch(HKEY_CURRENT_USER);
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("Profiles\\Demo"), false));
        reg.WriteString(QStringLiteral("Late"), QStringLiteral("1"));
        throw ERegistryException(QStringLiteral("cancelled"));
    } catch (const ERegistryException &) {
    }
    // The same values again leave the file as it is, not even rewritten.
    const auto inode = [] {
        // The store replaces its file by a rename, so a rewrite would give the path a new inode
        // even if the bytes were equal. A file that cannot be examined gives 0.
        struct stat st {};
        return ::stat(QFile::encodeName(RegistryFilePath(HKEY_CURRENT_USER)).constData(), &st) == 0 ? st.st_ino : 0;
    };
    const auto written = inode();
    {
        TRegistryBatch batch(HKEY_CURRENT_USER);
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("Profiles\\Demo"), false));
        // "v0" names the existing V0 and carries the same text, so neither the other spelling nor
        // the repeated value counts as a change.
        reg.WriteString(QStringLiteral("v0"), QStringLiteral("0"));
        reg.WriteInteger(QStringLiteral("N"), 7);
        batch.Commit();
    }
    EXPECT_EQ(inode(), written);
    ReopenFromDisk();
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("Profiles\\Demo")));
    // V0 to V19 make 20, and N and Late bring the count to 22.
    EXPECT_EQ(reg.GetValueNames().size(), 22);
    EXPECT_EQ(reg.ReadString(QStringLiteral("V0")), QStringLiteral("0"));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("N")), 7);
    EXPECT_EQ(reg.ReadString(QStringLiteral("Late")), QStringLiteral("1"));
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\Profiles\\Old")));
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("Gone")));
}

TEST_F(RegistryTest, ABatchHoldsOffOtherThreadsUntilItEnds)
{
    std::atomic<bool> written{false};
    // Declared outside the block so that it can be joined after the batch is gone. Joining while
    // the batch still holds the store would wait forever.
    std::thread other;
    {
        TRegistryBatch batch(HKEY_CURRENT_USER);
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("A"), true));
        reg.WriteString(QStringLiteral("v"), QStringLiteral("batch"));
        // From here to the join only EXPECT checks are used: a failed ASSERT would leave the
        // function, and destroying a thread that is still joinable ends the program.
        other = std::thread([&] {
            TRegistry r;
            if (r.OpenKey(QStringLiteral("A"), true))
                r.WriteString(QStringLiteral("v"), QStringLiteral("thread"));
            written = true;
        });
        // Gives the thread time to reach the store and be held there. A thread that starts late
        // makes the next check pass by itself but cannot make it fail.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(written.load());
        batch.Commit();
    }
    other.join();
    ReopenFromDisk();
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("A")));
    // The thread was let in only after the batch had ended, so its value is the last one written.
    EXPECT_EQ(reg.ReadString(QStringLiteral("v")), QStringLiteral("thread"));
}

TEST_F(RegistryTest, ClassesRootShowsTheUserOverTheMachine)
{
    {
        // Both trees get Word.Application below their Software\Classes, with different default
        // values; "Only" and the dv key exist for the machine alone.
        TRegistry machine(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(machine.OpenKey(QStringLiteral("SOFTWARE\\Classes\\Word.Application"), true));
        machine.WriteString(QString(), QStringLiteral("Machine Word"));
        machine.WriteString(QStringLiteral("Only"), QStringLiteral("m"));
        ASSERT_TRUE(machine.OpenKey(QStringLiteral("\\SOFTWARE\\Classes\\dv\\shell"), true));
        TRegistry user(HKEY_CURRENT_USER);
        ASSERT_TRUE(user.OpenKey(QStringLiteral("Software\\Classes\\Word.Application"), true));
        user.WriteString(QString(), QStringLiteral("User Word"));
        ASSERT_TRUE(user.OpenKey(QStringLiteral("\\Software\\Classes\\CLSID"), true));
    }
    // With the machine's tree locked, the write further down can succeed only in the user's tree.
    env.SetEnv("DV_REGISTRY_MACHINE_READONLY", "1");
    TRegistry reg(HKEY_CLASSES_ROOT);
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("Word.Application")));
    // Where both trees have the value, the user's wins. The merging goes by single values, not
    // whole keys, so "Only" still shows through from the machine.
    EXPECT_EQ(reg.ReadString(QString()), QStringLiteral("User Word"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Only")), QStringLiteral("m"));
    reg.CloseKey();
    // Names from both trees appear in one sorted list, and Word.Application, which is in both,
    // appears once.
    EXPECT_EQ(reg.GetKeyNames(), QStringList({QStringLiteral("CLSID"), QStringLiteral("dv"), QStringLiteral("Word.Application")}));
    // Writes go to the user's classes, also for a key that only the machine has.
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("dv\\shell\\open\\command"), true));
    reg.WriteString(QString(), QStringLiteral("\"/opt/dv/dispatch\" \"%1\""));
    TRegistry user(HKEY_CURRENT_USER);
    // Opening the full path in the user's tree shows where the write really went, including the
    // parents dv and shell that the user did not have before.
    ASSERT_TRUE(user.OpenKeyReadOnly(QStringLiteral("Software\\Classes\\dv\\shell\\open\\command")));
    EXPECT_EQ(user.ReadString(QString()), QStringLiteral("\"/opt/dv/dispatch\" \"%1\""));
}

} // namespace
