/*
 * Tests the per-user values that the data module keeps in the registry, and the folder it gives
 * for documents. The registry key is built from the server, database, user and language fields, so
 * changing one of them on the main thread leads to another set of values. The tests set these
 * fields directly, without a login, then write, read and delete values through the data module and
 * look at the registry itself to confirm the result. Scripted dialogs stand in for message boxes,
 * so an answer must be queued before the call that asks for it.
 */
#include "Client/helpers/kOtherHelpers.h"
#include "Client/session/TksDM.h"
#include "Platform/os/Registry.h"
#include "Platform/ui/ScriptedDialogService.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <thread>

namespace {

class UserValuesTest : public TempEnvTest
{
protected:
    UserValuesTest()
    {
        // Whatever the scripted dialogs report as a failure becomes a failure of the running test.
        dialogs.SetFailureHandler([](const QString &message) { ADD_FAILURE() << message.toStdString(); });
        dm.SQLServerName = QStringLiteral("srv01\\SQL");
        dm.PlainSQLServerName = QStringLiteral("srv01");
        dm.SQLDatabaseName = QStringLiteral("SorvelDemo");
        dm.UserName = QStringLiteral("ana");
    }

    // Reads the names straight from the registry, not through the data module, and sorts them so
    // that they can be compared as lists. A key that cannot be opened gives an empty list.
    QStringList ValueNames()
    {
        TRegistry reg(HKEY_CURRENT_USER);
        if (!reg.OpenKeyReadOnly(QLatin1Char('\\') + dm.CurrentUserKey()))
            return {};
        QStringList names = reg.GetValueNames();
        names.sort();
        return names;
    }

    TScriptedDialogService dialogs;
    TksDM dm;
};

} // namespace

TEST_F(UserValuesTest, KeyFollowsServerDatabaseUserAndLanguage)
{
    // An empty server or language drops out of the key together with its backslash. SQLServerName
    // stays "srv01\SQL" throughout and does not show up in any key, since the plain name is the
    // one used.
    const struct
    {
        QString server, language, key;
    } cases[] = {
            {QString(), QString(), QStringLiteral("SOFTWARE\\Sorvel\\dv\\Client\\SorvelDemo\\ana")},
            {QStringLiteral("srv01"), QString(), QStringLiteral("SOFTWARE\\Sorvel\\dv\\Client\\srv01\\SorvelDemo\\ana")},
            {QString(), QStringLiteral("USA"), QStringLiteral("SOFTWARE\\Sorvel\\dv\\Client\\SorvelDemo\\ana\\USA")},
    };
    for (const auto &c : cases) {
        dm.PlainSQLServerName = c.server;
        dm.Language = c.language;
        EXPECT_EQ(dm.CurrentUserKey(), c.key);
    }
}

TEST_F(UserValuesTest, ReadWriteAndUnwrittenValues)
{
    TRegistry reg(HKEY_CURRENT_USER);
    EXPECT_EQ(dm.GetFromCurrentUser(QStringLiteral("Width")), QString());
    EXPECT_FALSE(reg.KeyExists(QLatin1Char('\\') + dm.CurrentUserKey())); // reading creates nothing
    dm.SetToCurrentUser(QStringLiteral("Width"), QStringLiteral("1024"));
    EXPECT_EQ(dm.GetFromCurrentUser(QStringLiteral("Width")), QStringLiteral("1024"));
    // another language is another key
    dm.Language = QStringLiteral("USA");
    EXPECT_EQ(dm.GetFromCurrentUser(QStringLiteral("Width")), QString());
}

TEST_F(UserValuesTest, DeleteGroups)
{
    const QString computer = GetWindowsComputerName();
    // Ten names, some of them near misses: "xMasterTabControlProc_12" has the wrong start and
    // "ksReport_7_OTHERPC" ends in another computer's name, so no group may remove them.
    const QStringList all = {QStringLiteral("Height"), QStringLiteral("Left"), QStringLiteral("MonitorNum"),
                             QStringLiteral("TreeViewWidth"), QStringLiteral("MasterTabControlProc_12"),
                             QStringLiteral("RightTabControlWidth_3"), QStringLiteral("xMasterTabControlProc_12"),
                             QStringLiteral("ksReport_7_") + computer, QStringLiteral("ksReport_7_OTHERPC"),
                             QStringLiteral("Other")};
    const struct
    {
        int type;
        QStringList gone;
    } cases[] = {
            {2, {QStringLiteral("Height"), QStringLiteral("Left"), QStringLiteral("MonitorNum")}},
            {3, {QStringLiteral("TreeViewWidth"), QStringLiteral("MasterTabControlProc_12"), QStringLiteral("RightTabControlWidth_3")}},
            {4, {QStringLiteral("ksReport_7_") + computer}},
            {9, {}},
    };
    // The values are written anew for each type because the round before deleted some of them.
    // Type 3, for example, removes three of the ten names and leaves seven; type 9 matches no
    // group and leaves all ten.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        for (const QString &name : all)
            dm.SetToCurrentUser(name, QStringLiteral("1"));
        dm.DeleteCurrentUser(c.type);
        QStringList expected = all;
        for (const QString &name : c.gone)
            expected.removeAll(name);
        expected.sort();
        EXPECT_EQ(ValueNames(), expected);
    }
    // Type 1 removes the user's whole key and not just values in it, but the database key above it
    // stays.
    dm.DeleteCurrentUser(1);
    TRegistry reg(HKEY_CURRENT_USER);
    EXPECT_FALSE(reg.KeyExists(QLatin1Char('\\') + dm.CurrentUserKey()));
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("\\SOFTWARE\\Sorvel\\dv\\Client\\srv01\\SorvelDemo")));
    dm.DeleteCurrentUser(1); // a key that is gone: nothing happens
    dm.DeleteCurrentUser(2);
    EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_F(UserValuesTest, AnotherThreadUsesTheKeyTheMainThreadBuilt)
{
    // Writing here first makes the main thread build the key before the other thread starts, and
    // that is the key the other thread must go on using.
    dm.SetToCurrentUser(QStringLiteral("Shared"), QStringLiteral("main"));
    std::atomic<bool> stop = false;
    // Mismatches are counted in an atomic and checked after the join, so the assertion itself runs
    // on the main thread.
    std::atomic<int> wrong = 0;
    // the main thread changes the session texts meanwhile; the browser's thread keeps its key
    std::thread browser([&] {
        for (int i = 0; i < 200 && !stop; ++i) {
            if (dm.GetFromCurrentUser(QStringLiteral("Shared")) != QLatin1String("main"))
                ++wrong;
            dm.SetToCurrentUser(QStringLiteral("FromBrowser"), QString::number(i));
        }
    });
    // Odd rounds set user "x" with no database, even rounds the real names. The last round, 199,
    // is odd, so both fields must be put back before the final read.
    for (int i = 0; i < 200; ++i) {
        dm.UserName = (i % 2) ? QStringLiteral("x") : QStringLiteral("ana");
        dm.SQLDatabaseName = (i % 2) ? QString() : QStringLiteral("SorvelDemo");
    }
    dm.UserName = QStringLiteral("ana");
    dm.SQLDatabaseName = QStringLiteral("SorvelDemo");
    browser.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(dm.GetFromCurrentUser(QStringLiteral("FromBrowser")), QStringLiteral("199"));
}

TEST_F(UserValuesTest, DocumentFolder)
{
    dm.SQLDatabaseName = QStringLiteral("SorvelDemo");
    const QString path = dm.GetDocSyncPath();
    EXPECT_TRUE(path.endsWith(QStringLiteral("/Dokumenti SorvelDemo/"))) << path.toStdString();
    EXPECT_TRUE(QDir(path).exists());
    // Folders below the documents folder are the server's to name without a question.
    const QString documents = QDir::cleanPath(path + QStringLiteral("/.."));
    // The preference is given without a closing slash, and the path comes back with one.
    dm.UserPreferences.SetValue(QStringLiteral("DocSyncPath"), documents + QStringLiteral("/sync"));
    EXPECT_EQ(dm.GetDocSyncPath(), documents + QStringLiteral("/sync/"));
    // a folder that cannot be made: the error is shown, the folder still given
    QFile blocker(documents + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.write("x");
    blocker.close();
    // "file" is an ordinary file, so no folder "sub" can be created below it.
    dm.UserPreferences.SetValue(QStringLiteral("DocSyncPath"), documents + QStringLiteral("/file/sub"));
    dialogs.AnswerMessageBox(IDOK);
    EXPECT_EQ(dm.GetDocSyncPath(), documents + QStringLiteral("/file/sub/"));
    // Only the start of the message is compared, as the error text after the colon is not fixed
    // here.
    EXPECT_TRUE(dialogs.Last().Text.startsWith(QStringLiteral("Prišlo do napake pri ustvarjanju mape (") +
                                               documents + QStringLiteral("/file/sub/): ")))
            << dialogs.Last().Text.toStdString();
}
