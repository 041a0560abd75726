// The login form's log-in against the stand-in server in this process.
#include "Client/helpers/Request.h"
#include "Client/shell/PrijavForm.h"
#include "Client/shell/kConnectionProfiles.h"
#include "Client/shell/kMainWindowOpener.h"
#include "Platform/os/Registry.h"
#include "Platform/rtl/Variant.h"
#include "tests/support/StandInSession.h"
#include "tests/support/TestPublisher.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <sqlite3.h>

namespace {

// Runs the login form against the in-process server and checks the result it closes with, the
// session it leaves behind, and what it writes to the profile and to disk. The constructor starts
// the server and writes the files and the Demo profile. A test then sets a login fault if it wants
// one, opens a form with NewForm, queues the answers to message boxes and calls LogIn. The form
// leaves its data module in ksDM, and TakeDataModule moves it into dm, which outlives the form.
// SelfUpdateTest builds on this with two more profiles and a signed program.
class LoginSequenceTest : public StandInSessionTest
{
protected:
    LoginSequenceTest()
    {
        // The server must run before WriteProfile, because the profile stores BaseUrl() and that
        // needs the port.
        StartServer();
        server->SetLoginDelays(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
        server->SetFilesFolder(env.Path(QStringLiteral("files")));
        // A successful log-in fetches this file and stores it as Dalvenor.map beside the program.
        env.WriteFile(QStringLiteral("files/DalvenorMap"), "map of the test build");
        // A script that exits at once is enough as the installed program; the update tests compare
        // its bytes before and after.
        programPath = env.WriteFile(QStringLiteral("program/Dalvenor"), "#!/bin/sh\nexit 0\n");
        WriteProfile(QStringLiteral("Demo"));
        // No managed library here: no certificates, also for the forms the session opens itself.
        TPrijavaForm::DefaultInstalledCertificates = [](bool) { return QList<TCertificateEntry>(); };
    }

    ~LoginSequenceTest() override
    {
        // The hook is static and would otherwise stay set for later tests that use the form.
        TPrijavaForm::DefaultInstalledCertificates = nullptr;
        // Null when no log-in succeeded, and deleting null does nothing.
        delete MainPlaceholderWindow();
        // Last, so that a module made without LogIn, or left after a failed assertion, still ends
        // up owned by dm.
        TakeDataModule();
    }

    // Writes a connection profile that points at the in-process server. A failed ASSERT returns
    // from this method alone, so the caller goes on without the values.
    void WriteProfile(const QString &name)
    {
        TRegistry reg(HKEY_CURRENT_USER);
        // The second argument creates the key when the profile does not exist yet.
        ASSERT_TRUE(reg.OpenKey(ProfileKey(name), true));
        reg.WriteString(QStringLiteral("ConnectionType"), QStringLiteral("HTTP"));
        reg.WriteString(QStringLiteral("WEBServerUrl"), BaseUrl());
        reg.WriteString(QStringLiteral("SQLServerName"), kStandInSqlServer);
        reg.WriteString(QStringLiteral("SQLDatabaseName"), kStandInDatabase);
        reg.WriteString(QStringLiteral("ProjectName"), QStringLiteral("PRODUKCIJA"));
        reg.WriteString(QStringLiteral("Language"), QStringLiteral("SVN"));
    }

    // Valid only after StartServer has set the port. The connection's final address is this plus
    // /httpsrvr.dll, as the first test checks.
    QString BaseUrl() const { return QStringLiteral("http://127.0.0.1:%1/scripts").arg(port); }

    // Returns an open form whose command line names the profile. The caller owns it, and
    // destroying it leaves a module already taken by TakeDataModule alive.
    std::unique_ptr<TPrijavaForm> NewForm(const QStringList &commandLine = {QStringLiteral("Demo")})
    {
        auto form = std::make_unique<TPrijavaForm>();
        // Set before show(), after which the tests find the named profile in place: Demo in
        // ApplicationE, or Purchasing in DefaultApplication for -U ana Purchasing.
        form->CommandLine = commandLine;
        form->ProgramPath = programPath;
        form->ProgramArguments = commandLine;
        form->InstalledCertificates = nullptr;
        // Shown and active, as a user meets it: the forward button's check moves the focus.
        form->show();
        form->activateWindow();
        // EXPECT and not ASSERT, since a fatal assertion returns without a value and does not
        // compile in a function that has to return one.
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        return form;
    }

    // The form logs in with what is typed; the data module it made belongs to the test from then on.
    void LogIn(TPrijavaForm &form, const QString &user, const QString &password)
    {
        form.UserNameE->setText(user);
        form.PasswordE->setText(password);
        // click() runs the connected handler before it returns, so the tests can read the result
        // right after LogIn. For the same reason the answer to a message box has to be queued
        // before this call.
        form.NextBtn->click();
        TakeDataModule();
    }

    // Makes dm the owner of the module in ksDM. A null ksDM, as when no module was made, leaves dm
    // as it was; a newer module replaces and deletes the one held before.
    void TakeDataModule()
    {
        // Without the second test, reset() with the pointer it already holds would delete the
        // module and keep a dangling pointer.
        if (ksDM && ksDM != dm.get()) {
            // Detached from its Qt parent first, or the parent would delete the module a second
            // time.
            ksDM->setParent(nullptr);
            dm.reset(ksDM);
        }
    }

    // Sets the server's count for demo directly, so that a test can reach a high count without
    // that many attempts. It works whether or not a failed attempt has already made the row; an
    // existing row keeps its last_failed.
    void SetWrongPasswords(int count)
    {
        // Held to the end of the method, so the statement does not run in the middle of the
        // server's own work on the same database.
        std::lock_guard<std::mutex> lock(server->Lock());
        // The server counts wrong passwords per name, users and unknown names alike.
        const QByteArray sql = "INSERT INTO dv_login_failure (user_name, wrong_passwords, last_failed) VALUES ('demo', " +
                               QByteArray::number(count) + ", 0) ON CONFLICT (user_name) DO UPDATE SET wrong_passwords = " +
                               QByteArray::number(count);
        ASSERT_EQ(sqlite3_exec(server->Db(), sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    }

    // Given to each form as ProgramPath, the file a self-update replaces.
    QString programPath;
};

TEST_F(LoginSequenceTest, DemoUserReachesThePlaceholderMainWindow)
{
    auto form = NewForm();
    // Checked before logging in, because every later value depends on the Demo profile being the
    // chosen one.
    ASSERT_EQ(form->ApplicationE->currentText(), QStringLiteral("Demo"));
    LogIn(*form, QStringLiteral("demo"), QStringLiteral("demo"));
    ASSERT_EQ(form->ModalResult(), mrOk);
    ASSERT_TRUE(dm);
    EXPECT_GT(dm->kuaSessionId, 0);
    EXPECT_EQ(dm->UserName, QStringLiteral("demo"));
    EXPECT_EQ(dm->SQLDatabaseName, kStandInDatabase);
    EXPECT_EQ(dm->ConnectionType, QStringLiteral("HTTP"));
    // The profile holds the address up to /scripts; the library's name is added by the log-in.
    EXPECT_EQ(dm->WebConnection->URL(), BaseUrl() + QStringLiteral("/httpsrvr.dll"));
    EXPECT_TRUE(form->PasswordE->text().isEmpty()) << "the typed password is not kept";
    // The successful log-in opens this window itself; the test never asks for it.
    QWidget *main = MainPlaceholderWindow();
    ASSERT_NE(main, nullptr);
    const QLabel *user = main->findChild<QLabel *>(QStringLiteral("UserValue"));
    ASSERT_NE(user, nullptr);
    EXPECT_TRUE(user->text().contains(QStringLiteral("demo")));
    EXPECT_EQ(main->findChild<QLabel *>(QStringLiteral("DatabaseValue"))->text(),
              kStandInSqlServer + QLatin1Char('/') + kStandInDatabase);
    EXPECT_EQ(main->findChild<QLabel *>(QStringLiteral("LanguageValue"))->text(), dm->Language);
    // The log-in's values went into the profile, and the map file beside the program.
    TRegistry reg(HKEY_CURRENT_USER);
    // Opened only after the log-in, to read what the form stored; WriteProfile wrote neither of
    // the two values checked next.
    ASSERT_TRUE(reg.OpenKeyReadOnly(ProfileKey(QStringLiteral("Demo"))));
    EXPECT_EQ(reg.ReadString(QStringLiteral("LastLogin")), QStringLiteral("demo"));
    EXPECT_FALSE(reg.ReadString(QStringLiteral("SupportedLanguages")).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(env.Path(QStringLiteral("program/Dalvenor.map"))));
}

// The form's number follows the server's count and not its own attempts: after one wrong password
// it is 1, the server is then set to 98, and the second wrong password gives 99, not 2. At 99 the
// form closes with mrCancel.
TEST_F(LoginSequenceTest, WrongPasswordsAreCountedAndTheNinetyNinthCloses)
{
    auto form = NewForm();
    // One answer for each wrong attempt, queued before it; the second attempt needs its own.
    dialogs.AnswerMessageBox(IDOK);
    LogIn(*form, QStringLiteral("demo"), QStringLiteral("napačno"));
    EXPECT_EQ(form->ModalResult(), 0) << "the form stays open";
    EXPECT_EQ(form->NumWrongPwd, 1);
    // The button is enabled again and the password cleared, so the user can simply type again.
    EXPECT_TRUE(form->NextBtn->isEnabled());
    EXPECT_TRUE(form->PasswordE->text().isEmpty());
    SetWrongPasswords(98);
    dialogs.AnswerMessageBox(IDOK);
    LogIn(*form, QStringLiteral("demo"), QStringLiteral("napačno"));
    EXPECT_EQ(form->NumWrongPwd, 99);
    EXPECT_EQ(form->ModalResult(), mrCancel);
    EXPECT_EQ(MainPlaceholderWindow(), nullptr);
}

// Differs from a wrong password in that trying again cannot help: the form stays open with result
// 0, but neither the password nor the button comes back.
TEST_F(LoginSequenceTest, ApplicationCertificateDemandLeavesTheControlsDisabled)
{
    ASSERT_TRUE(server->SetLoginFault(QStringLiteral("appcert")));
    auto form = NewForm();
    dialogs.AnswerMessageBox(IDOK);
    LogIn(*form, QStringLiteral("demo"), QStringLiteral("demo"));
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Client and server are not compatible. Server forces application certificate."));
    EXPECT_EQ(form->ModalResult(), 0);
    EXPECT_FALSE(form->NextBtn->isEnabled());
    EXPECT_FALSE(form->PasswordE->isEnabled());
}

TEST_F(LoginSequenceTest, AbandonedLogInClosesWithCancel)
{
    // With this fault the form closes by itself, while after a wrong password or a certificate
    // demand it stays open.
    ASSERT_TRUE(server->SetLoginFault(QStringLiteral("abandon")));
    auto form = NewForm();
    LogIn(*form, QStringLiteral("demo"), QStringLiteral("demo"));
    EXPECT_EQ(form->ModalResult(), mrCancel);
}

// The first attempt goes out without a password and the server asks for one. The form then locks
// the name, profile and language, so that the second attempt can only be for the same user.
TEST_F(LoginSequenceTest, PasswordRequestLeavesOnlyThePasswordAndTheNextAttemptLogsIn)
{
    ASSERT_TRUE(server->SetLoginFault(QStringLiteral("askpassword")));
    auto form = NewForm();
    LogIn(*form, QStringLiteral("demo"), QString());
    EXPECT_EQ(form->ModalResult(), 0);
    // Remembers whom the password is asked for; it is empty again once the log-in succeeds.
    EXPECT_EQ(form->GetPwdForUser, QStringLiteral("demo"));
    EXPECT_TRUE(form->PasswordE->isEnabled());
    EXPECT_TRUE(form->NextBtn->isEnabled());
    EXPECT_FALSE(form->UserNameE->isEnabled());
    EXPECT_FALSE(form->ApplicationE->isEnabled());
    EXPECT_FALSE(form->LanguageE->isEnabled());
    EXPECT_EQ(form->SubtitleM->toPlainText(), QStringLiteral("Vpišite še vaše geslo in kliknite gumb \"Vstopi >\"."));
    // Typed directly and not through LogIn, which would also set the name in the field that is now
    // disabled.
    form->PasswordE->setText(QStringLiteral("demo"));
    // The fault is not reset in between, yet this attempt gets through.
    form->NextBtn->click();
    TakeDataModule();
    EXPECT_EQ(form->ModalResult(), mrOk);
    EXPECT_TRUE(form->GetPwdForUser.isEmpty());
}

TEST_F(LoginSequenceTest, RedirectSwitchesTheProfileToTheWebApplication)
{
    // The address after the equals sign is the one the profile must hold in WEBServerSUrl
    // afterwards.
    ASSERT_TRUE(server->SetLoginFault(QStringLiteral("redirect=") + Url()));
    auto form = NewForm();
    LogIn(*form, QStringLiteral("demo"), QStringLiteral("demo"));
    ASSERT_EQ(form->ModalResult(), mrOk);
    // Index 3 is the connection type stored as dvWeb; the profile started out as HTTP.
    EXPECT_EQ(form->ConnectionTypeIndex(), 3);
    TRegistry reg(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKeyReadOnly(ProfileKey(QStringLiteral("Demo"))));
    EXPECT_EQ(reg.ReadString(QStringLiteral("ConnectionType")), QStringLiteral("dvWeb"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("WEBServerSUrl")), Url());
    EXPECT_EQ(reg.ReadString(QStringLiteral("ApplicationId")), QStringLiteral("SorvelDemoWeb"));
    EXPECT_TRUE(dm->UseWebApp);
}

// Here the server answers each attempt with another redirect. The form gives up with a message
// that names the address, and the button stays enabled for a new try.
TEST_F(LoginSequenceTest, EndlessRedirectStopsAfterThree)
{
    ASSERT_TRUE(server->SetLoginFault(QStringLiteral("redirect-always=") + Url()));
    auto form = NewForm();
    dialogs.AnswerMessageBox(IDOK);
    LogIn(*form, QStringLiteral("demo"), QStringLiteral("demo"));
    EXPECT_EQ(form->ModalResult(), 0);
    EXPECT_TRUE(dialogs.Last().Text.contains(QStringLiteral("more than 3 times"))) << dialogs.Last().Text.toStdString();
    EXPECT_TRUE(dialogs.Last().Text.contains(Url()));
    EXPECT_TRUE(form->NextBtn->isEnabled());
}

TEST_F(LoginSequenceTest, RepeatedLogInEditsOnlyThePasswordAndRenewsThePendingRequest)
{
    {
        auto form = NewForm();
        LogIn(*form, QStringLiteral("demo"), QStringLiteral("demo"));
        ASSERT_EQ(form->ModalResult(), mrOk);
    }
    const int oldSession = dm->kuaSessionId;
    TXMLDocument pendingDoc;
    IXMLRequest pending = dm->GetNullRequest(pendingDoc);
    // The request carries the old session's number, as one would that was waiting when the session
    // ended.
    pending.Body().Set_kuaSessionId(oldSession);
    // Queued before RepeatLogin, which opens the form itself and returns only when that form is
    // done.
    dialogs.AnswerModalForm([](QDialog *dialog) {
        auto *form = qobject_cast<TPrijavaForm *>(dialog);
        // Leaves only the lambda when it fails, not the test.
        ASSERT_NE(form, nullptr);
        // Needed before the checks: isVisible() is false for every child of a form that is not
        // shown, so the check on ApplicationE would prove nothing.
        form->show();
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form));
        EXPECT_FALSE(form->ApplicationE->isVisible());
        EXPECT_FALSE(form->UserNameE->isEnabled());
        EXPECT_EQ(form->UserNameE->text(), QStringLiteral("demo"));
        EXPECT_FALSE(form->ConnectionTypeE->isEnabled());
        EXPECT_FALSE(form->CmbCert->isEnabled());
        EXPECT_FALSE(form->LanguageE->isEnabled());
        EXPECT_TRUE(form->PasswordE->isEnabled());
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Ponovna prijava"));
        form->PasswordE->setText(QStringLiteral("demo"));
        form->NextBtn->click();
    });
    ASSERT_TRUE(dm->RepeatLogin(&pending));
    EXPECT_NE(dm->kuaSessionId, oldSession);
    // The log-in writes the new session's number into the waiting request so that it can be sent
    // again. The default of -1 makes a missing element fail the comparison.
    EXPECT_EQ(pending.Body().ChildValueAsInteger("kuaSessionId", -1), dm->kuaSessionId);
}

// The self-update: what the server holds must be signed by the pinned publisher, or nothing moves.
class SelfUpdateTest : public LoginSequenceTest
{
protected:
    // The base constructor has run by now, so the server and the Demo profile exist. EXPECT is
    // used because a fatal assertion cannot return from a constructor.
    SelfUpdateTest()
    {
        EXPECT_TRUE(server->SetLoginFault(QStringLiteral("update")));
        for (const char *name : {"Sales", "Purchasing"})
            WriteProfile(QString::fromLatin1(name));
    }

    // Logs in as ana with the profile Sales chosen, the program started with -U ana Purchasing.
    std::unique_ptr<TPrijavaForm> UpdateLogIn()
    {
        auto form = NewForm({QStringLiteral("-U"), QStringLiteral("ana"), QStringLiteral("Purchasing")});
        // Pins the test's own publisher as the only accepted one; a file signed by another must be
        // refused.
        form->UpdatePublishers = {publisher.CertificatePem};
        EXPECT_EQ(form->DefaultApplication, QStringLiteral("Purchasing"));
        // Setting the index from code does not emit activated(), which QComboBox keeps for the
        // user's choices, so SelectProfile is called as well.
        form->ApplicationE->setCurrentIndex(form->ApplicationE->findText(QStringLiteral("Sales")));
        form->SelectProfile(QStringLiteral("Sales"));
        LogIn(*form, QStringLiteral("ana"), QStringLiteral("demo"));
        return form;
    }

    // Reads the file anew on each call; a file that cannot be opened gives empty bytes, which
    // match neither program.
    QByteArray ProgramBytes() const
    {
        QFile f(programPath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Run as a program, this writes its arguments one to a line into args.txt in its own folder,
    // which shows both that it started and with what.
    const QByteArray newProgram = "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.txt\"\n";
    TTestPublisher publisher;
};

TEST_F(SelfUpdateTest, RefusedFilesChangeNothing)
{
    const QByteArray before = ProgramBytes();
    TTestPublisher other(QStringLiteral("Someone Else"));
    // The carried program changed after signing: one byte of its text inside the envelope.
    QByteArray altered = publisher.Sign(newProgram);
    // The signed envelope holds the program's text unencoded, so it can be searched. Not found
    // gives -1, and 0 would mean nothing stands before the script's first line.
    const qsizetype at = altered.indexOf(QByteArray("printf"));
    ASSERT_GT(at, 0);
    // Replacing one byte by another keeps the length, so the envelope stays well formed and only
    // its content no longer fits the signature.
    altered[at] = 'P';
    const std::pair<const char *, QByteArray> cases[] = {
            {"unsigned", newProgram}, {"foreign", other.Sign(newProgram)}, {"altered", altered}};
    // The cases share one fixture, so each overwrites the offered file and must leave the program
    // as it was before the first.
    for (const auto &[name, bytes] : cases) {
        env.WriteFile(QStringLiteral("files/Dalvenor"), bytes);
        dialogs.AnswerMessageBox(IDOK);
        auto form = UpdateLogIn();
        EXPECT_EQ(form->ModalResult(), 0) << name;
        EXPECT_TRUE(dialogs.Last().Text.contains(QStringLiteral("Upgrade failed!"))) << name << ": "
                                                                                     << dialogs.Last().Text.toStdString();
        EXPECT_EQ(ProgramBytes(), before) << name;
        EXPECT_FALSE(QFileInfo::exists(env.Path(QStringLiteral("program/Old/Dalvenor")))) << name;
        EXPECT_FALSE(QFileInfo::exists(env.Path(QStringLiteral("program/args.txt")))) << name;
        EXPECT_EQ(MainPlaceholderWindow(), nullptr) << name;
    }
}

TEST_F(SelfUpdateTest, SignedProgramReplacesThisOneAndStartsWithTheChosenProfile)
{
    env.WriteFile(QStringLiteral("files/Dalvenor"), publisher.Sign(newProgram));
    auto form = UpdateLogIn();
    EXPECT_EQ(form->ModalResult(), mrCancel) << "this program ends";
    EXPECT_EQ(ProgramBytes(), newProgram);
    // The replaced program is kept under Old; a refused file must not get that far.
    EXPECT_TRUE(QFileInfo::exists(env.Path(QStringLiteral("program/Old/Dalvenor"))));
    const QString args = env.Path(QStringLiteral("program/args.txt"));
    QElapsedTimer timer;
    timer.start();
    // The new program is a separate process, so its file is waited for, at most ten seconds in
    // steps of 20 ms.
    while (!QFileInfo::exists(args) && timer.elapsed() < 10000)
        QThread::msleep(20);
    // The shell creates args.txt when it opens the redirection, before printf writes, so an
    // existing file may still be empty for a moment.
    QThread::msleep(50);
    QFile f(args);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "the new program did not start";
    // The profile chosen in the form, Sales, takes the place of Purchasing from the command line;
    // -U and the user name are passed on unchanged.
    EXPECT_EQ(QString::fromUtf8(f.readAll()), QStringLiteral("-U\nana\nSales\n"));
}

} // namespace
