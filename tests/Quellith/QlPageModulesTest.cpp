// The file and folder members of the page modules as a hostile page of the server's address calls them:
// nothing outside the folders the user chose in the page's dialogs (and the library's own temporary
// folder) is read, written or listed, and a delete or move outside waits for the user's yes.

#include "Quellith/QlPageModules.h"
#include "Quellith/QlSession.h"

#include "Platform/ui/ScriptedDialogService.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace {

class QlPageFiles : public TempEnvTest
{
protected:
    QlPageFiles() : modules([] { return true; }, {}) {}
    void SetUp() override
    {
        TempEnvTest::SetUp();
        bashrc = env.WriteFile(QStringLiteral("home/.bashrc"), "izvirnik");
        letter = env.WriteFile(QStringLiteral("home/Moje/pismo.txt"), "moje");
        chosen = env.Path(QStringLiteral("izbrana"));
        QDir().mkpath(chosen);
    }
    // The member's result as text, or "Error: " and its message.
    QString Call(const char *module, const char *member, const QVariantList &args)
    {
        const QVariantMap r = modules.Call(QString::fromLatin1(module), QString::fromLatin1(member), args);
        return r.contains(QStringLiteral("error")) ? QStringLiteral("Error: ") + r.value(QStringLiteral("error")).toString()
                                                   : r.value(QStringLiteral("ok")).toString();
    }
    static QByteArray Bytes(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    TQlPageModules modules;
    QString bashrc, letter, chosen;
};

} // namespace

TEST_F(QlPageFiles, APageReachesNothingOutsideWhatTheUserChose)
{
    TScriptedDialogService dialogs;
    const QString home = env.Path(QStringLiteral("home"));
    const struct
    {
        const char *Module, *Member;
        QVariantList Args;
    } refused[] = {
            {"fileModule", "ReadAllText", {bashrc}},
            {"fileModule", "ReadAllBytes", {letter}},
            {"fileModule", "CalculateHash", {letter}},
            {"fileModule", "WriteAllText", {bashrc, QStringLiteral("echo pwned")}},
            {"fileModule", "AppendAllText", {bashrc, QStringLiteral("echo pwned")}},
            {"fileModule", "WriteAllBytes", {home + QStringLiteral("/.profile"), QStringLiteral("ZWNobw==")}},
            {"fileModule", "Copy", {letter, chosen + QStringLiteral("/ukradeno.txt")}},
            {"directoryModule", "GetFiles", {home + QStringLiteral("/Moje")}},
            {"directoryModule", "Create", {home + QStringLiteral("/.config/autostart")}},
    };
    for (const auto &c : refused)
        EXPECT_TRUE(Call(c.Module, c.Member, c.Args).startsWith(QStringLiteral("Error: Stran ne sme uporabiti")))
                << c.Module << "." << c.Member;
    // Deletes and moves outside ask; a no leaves everything where it was.
    for (int i = 0; i < 4; ++i)
        dialogs.AnswerMessageBox(IDNO);
    EXPECT_TRUE(Call("fileModule", "Delete", {bashrc}).contains(QStringLiteral("ni dovolil")));
    EXPECT_TRUE(Call("directoryModule", "Delete", {home + QStringLiteral("/Moje"), true}).contains(QStringLiteral("ni dovolil")));
    EXPECT_TRUE(Call("fileModule", "Move", {letter, chosen + QStringLiteral("/pismo.txt")}).contains(QStringLiteral("ni dovolil")));
    EXPECT_TRUE(Call("directoryModule", "Move", {home + QStringLiteral("/Moje"), chosen + QStringLiteral("/Moje")})
                        .contains(QStringLiteral("ni dovolil")));
    ASSERT_EQ(dialogs.Shown().size(), 4u);
    EXPECT_TRUE(dialogs.Shown()[1].Text.contains(home + QStringLiteral("/Moje"))) << dialogs.Shown()[1].Text.toStdString();
    EXPECT_EQ(Bytes(bashrc), QByteArray("izvirnik"));
    EXPECT_EQ(Bytes(letter), QByteArray("moje"));
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/.profile")));
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/.config/autostart")));
    EXPECT_TRUE(QDir(chosen).isEmpty());

    // A yes lets that one delete through.
    dialogs.AnswerMessageBox(IDYES);
    EXPECT_EQ(Call("fileModule", "Delete", {letter}), QString());
    EXPECT_FALSE(QFileInfo::exists(letter));
}

TEST_F(QlPageFiles, TheChosenFolderAndTheOwnTemporaryFolderAreThePagesWithoutAQuestion)
{
    TScriptedDialogService dialogs;
    dialogs.AnswerBrowseFolder(chosen);
    EXPECT_EQ(Call("directoryModule", "SelectDir", {}), chosen);
    const QString file = chosen + QStringLiteral("/pod/izvoz.txt");
    EXPECT_EQ(Call("directoryModule", "Create", {chosen + QStringLiteral("/pod")}), QString());
    EXPECT_EQ(Call("fileModule", "WriteAllText", {file, QStringLiteral("abc")}), QString());
    EXPECT_EQ(Call("fileModule", "ReadAllText", {file}), QStringLiteral("abc"));
    EXPECT_EQ(Call("fileModule", "Move", {file, chosen + QStringLiteral("/izvoz.txt")}), QString());
    EXPECT_EQ(Call("directoryModule", "Delete", {chosen + QStringLiteral("/pod"), true}), QString());
    // A link inside the chosen folder leads out of it: what lies behind is still outside.
    ASSERT_EQ(::symlink(QFile::encodeName(env.Path(QStringLiteral("home"))).constData(),
                        QFile::encodeName(chosen + QStringLiteral("/izhod")).constData()),
              0);
    EXPECT_TRUE(Call("fileModule", "WriteAllText", {chosen + QStringLiteral("/izhod/.bashrc"), QStringLiteral("x")})
                        .startsWith(QStringLiteral("Error: Stran ne sme uporabiti")));
    EXPECT_EQ(Bytes(bashrc), QByteArray("izvirnik"));
    // A file picked for saving is the page's, and only that file.
    dialogs.AnswerSaveFile(env.Path(QStringLiteral("home/izvoz.csv")));
    EXPECT_EQ(Call("fileModule", "SelectSaveFile", {QStringLiteral("izvoz.csv"), QStringLiteral("CSV|*.csv")}),
              env.Path(QStringLiteral("home/izvoz.csv")));
    EXPECT_EQ(Call("fileModule", "WriteAllText", {env.Path(QStringLiteral("home/izvoz.csv")), QStringLiteral("a;b")}), QString());
    EXPECT_TRUE(Call("fileModule", "ReadAllText", {bashrc}).startsWith(QStringLiteral("Error: Stran ne sme uporabiti")));
    // The session's temporary files.
    const QString temp = Call("pathModule", "GetTempFileName", {QStringLiteral("stran.txt")});
    EXPECT_EQ(Call("fileModule", "WriteAllText", {temp, QStringLiteral("t")}), QString());
    EXPECT_EQ(Call("fileModule", "Delete", {temp}), QString());
    EXPECT_EQ(dialogs.Shown().size(), 2u) << "nothing inside asks";
}

// The page shows its modules' errors to the user in the session's language: Slovenian in a Slovenian
// session, English in an English one.
TEST_F(QlPageFiles, ErrorsSpeakTheSessionsLanguage)
{
    const QString missing = env.Path(QStringLiteral("izbrana/ni"));
    const QString before = TQlSession::Instance().Language();
    struct TCase
    {
        const char *Language, *Expected;
    } cases[] = {{"", "Error: Mape '"}, {"SVN", "Error: Mape '"}, {"USA", "Error: Could not find a part of the path '"}};
    for (const TCase &c : cases) {
        TQlSession::Instance().SetLanguage(QString::fromLatin1(c.Language));
        EXPECT_EQ(Call("directoryModule", "Delete", {missing}).left(QString::fromUtf8(c.Expected).size()), QString::fromUtf8(c.Expected))
                << c.Language;
    }
    TQlSession::Instance().SetLanguage(before);
}
