// Server dialogues against the stand-in: its scripted passes ask, the client answers, and the stand-in's
// record of the documents received shows what came back.
#include "Client/helpers/kStringCipher.h"
#include "Client/shell/ChPwdWiz.h"
#include "Client/session/TksDMMsgFilesRoots.h"
#include "tests/support/StandInSession.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

#include <sqlite3.h>

namespace {

class RepliesStandIn : public StandInSessionTest
{
protected:
    // Request 52 of a procedure, sent as the program sends it.
    bool Execute(const QString &procedure)
    {
        TXMLDocument doc;
        IXMLRequest request = dm->GetNullRequest(doc);
        request.Body().Set_kuaRequestTypeId(52);
        request.Body().Set_ServerData(procedure);
        return dm->DoServerRequest(request);
    }

    // Must be called before Execute. Each inner list of downloadFiles describes one file as pairs
    // of name and value.
    void Script(const QString &procedure, int level, std::vector<TScenarioMessage> messages,
                std::vector<QList<QPair<QString, QString>>> downloadFiles = {})
    {
        TScenarioStep step;
        step.RequestType = 52;
        step.Procedure = procedure;
        step.ReconcileLevel = level;
        step.Messages = std::move(messages);
        step.DownloadFiles = std::move(downloadFiles);
        // The step is complete before the lock is taken, so the lock covers just the handing over.
        std::lock_guard guard(server->Lock());
        server->Scenarios().Add(std::move(step));
    }

    // Returns copies, so a test can go on reading them after the lock is released. The record is
    // never emptied here: counts grow over several Execute calls in one test.
    std::vector<TReceivedDocument> Received(int level)
    {
        std::lock_guard guard(server->Lock());
        std::vector<TReceivedDocument> out;
        for (const TReceivedDocument &d : server->Scenarios().Received())
            if (d.RequestType == 52 && d.ReconcileLevel == level)
                out.push_back(d);
        return out;
    }

    // Cuts out the text between the first exact "<name>" and the next "<", so
    // "<AnswerCode>1</AnswerCode>" gives "1". A start tag with attributes is not found, entities
    // stay encoded, and a missing element gives a null string.
    static QString Element(const QString &xml, const char *name)
    {
        const QString open = QStringLiteral("<%1>").arg(QLatin1String(name));
        const qsizetype at = xml.indexOf(open);
        if (at < 0)
            return QString();
        const qsizetype from = at + open.size();
        return xml.mid(from, xml.indexOf(QLatin1Char('<'), from) - from);
    }
};

// Compares the whole label, so "Naprej >" needs its sign too. A missing button is recorded with
// ADD_FAILURE, because the fatal assertions cannot be used in a function that returns a value.
QPushButton *Button(QDialog *form, const QString &text)
{
    for (QPushButton *b : form->findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

} // namespace

TEST_F(RepliesStandIn, AYesGoesBackRaisedByOneLevel)
{
    LoggedIn();
    // Type 5 is a yes/no question, here with ErrLevel 1, which makes a No fail the call.
    Script(QStringLiteral("dv_Vprasanje"), -1,
           {TScenarioMessage::Make(5, 1, QStringLiteral("Q1"), QStringLiteral("Nadaljujem obdelavo?"))});
    // The second pass is closed by a type 7 message, which opens no dialog, so one prepared answer
    // is enough.
    Script(QStringLiteral("dv_Vprasanje"), 0, {TScenarioMessage::Make(7, 0, QString(), QString())});
    dialogs.AnswerMessageBox(IDYES);
    EXPECT_TRUE(Execute(QStringLiteral("dv_Vprasanje")));
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Nadaljujem obdelavo?"));
    ASSERT_EQ(Received(-1).size(), 1u);
    const std::vector<TReceivedDocument> repeated = Received(0);
    // A fatal check, since repeated[0] is read next.
    ASSERT_EQ(repeated.size(), 1u);
    EXPECT_EQ(Element(repeated[0].Xml, "AnswerCode"), QStringLiteral("1"));
    EXPECT_EQ(Element(repeated[0].Xml, "ReconcileLevel"), QStringLiteral("0"));

    // No ends the exchange there: nothing more is sent, and the call failed (ErrLevel 1)
    dialogs.AnswerMessageBox(IDNO);
    EXPECT_FALSE(Execute(QStringLiteral("dv_Vprasanje")));
    // The counts include the first call: two first passes by now, and still the single repeat that
    // the Yes caused.
    EXPECT_EQ(Received(-1).size(), 2u);
    EXPECT_EQ(Received(0).size(), 1u);
}

TEST_F(RepliesStandIn, ALostSessionShowsTheRepeatedLogIn)
{
    LoggedIn();
    int logIns = 0;
    CountRepeatedLogIns(logIns);
    {
        std::lock_guard guard(server->Lock());
        // The session ends on the server alone. The client keeps its session id and learns of the
        // loss from the next request. The guard's block closes before that request is sent.
        server->EndSession(dm->kuaSessionId);
    }
    dialogs.AnswerMessageBox(IDOK); // the procedure's first pass asks for one more
    EXPECT_TRUE(Execute(QStringLiteral("dv_RepeatKeep")));
    EXPECT_EQ(logIns, 1);
}

TEST_F(RepliesStandIn, TheServerAsksForANewPassword)
{
    LoggedIn();
    dm->DoOnCreate(nullptr);
    dm->PasswordUserName = kStandInUser;
    // The data module calls this function when message 13 arrives; here it is the real wizard,
    // which is then driven through the modal form handler.
    dm->ChangePasswordForm = ShowChangePasswordWizard;
    Script(QStringLiteral("dv_Geslo"), -1, {TScenarioMessage::Make(13, 0, QString(), QString())});
    Script(QStringLiteral("dv_Geslo"), 0, {TScenarioMessage::Make(7, 0, QString(), QString())});
    struct TAttempt
    {
        const char *oldPassword, *newPassword, *repeated;
        const char *box; // the server's message, "" on success
    };
    // A wrong old password, then a right one with two different new ones, then a valid change. The
    // first two leave the wizard open, so all three run in the same form.
    const TAttempt attempts[] = {{"narobe", "novo1", "novo1", "Staro geslo ni pravilno."},
                                 {"demo", "novo1", "novo2", "Novo geslo in ponovitev se ne ujemata."},
                                 {"demo", "novo1", "novo1", ""}};
    // -1 means not taken yet. Only the first refused attempt sets it, so the count is not
    // overwritten after the second one.
    int wrongAfterFirst = -1;
    dialogs.AnswerModalForm([&](QDialog *form) {
        auto *wizard = static_cast<TChangePasswordWizard *>(form);
        form->show();
        EXPECT_EQ(wizard->UserNameE->text(), kStandInUser);
        for (const TAttempt &a : attempts) {
            wizard->OldPasswordE->setText(QString::fromUtf8(a.oldPassword));
            wizard->NewPasswordE->setText(QString::fromUtf8(a.newPassword));
            wizard->NewPasswordE2->setText(QString::fromUtf8(a.repeated));
            // Queued before the click, because click() runs the whole attempt, message box
            // included, before it returns.
            if (*a.box)
                dialogs.AnswerMessageBox(IDOK);
            Button(form, QStringLiteral("Naprej >"))->click();
            if (*a.box) {
                EXPECT_EQ(dialogs.Last().Text, QString::fromUtf8(a.box));
                // A refused attempt must not accept the form; the next one is typed into the same
                // fields.
                EXPECT_EQ(form->result(), 0);
                if (wrongAfterFirst < 0)
                    wrongAfterFirst = wizard->WrongAttempts();
            }
            // no password stays in the working request
            const IXMLBody body = dm->WorkRequest.Body();
            EXPECT_TRUE(body.ChildValue("LoginPassword").isEmpty());
            EXPECT_TRUE(body.ChildValue("ClientData").isEmpty());
            EXPECT_TRUE(body.ChildValue("SubDetailViewSelectedRows").isEmpty());
        }
    });
    // Password holds cipher text, so the test compares it with the earlier cipher and then
    // decrypts it to see the new password.
    const QString oldCipher = dm->Password;
    EXPECT_TRUE(Execute(QStringLiteral("dv_Geslo")));
    EXPECT_EQ(wrongAfterFirst, 1);
    EXPECT_NE(dm->Password, oldCipher);
    QString plain;
    DecryptText(dm->Password, plain);
    EXPECT_EQ(plain, QStringLiteral("novo1"));
    // at(0) throws if no repeated request arrived, where an index would read past the end of the
    // vector.
    EXPECT_EQ(Element(Received(0).at(0).Xml, "AnswerCode"), QStringLiteral("1"));
    // the new password logs in
    NewDataModule();
    EXPECT_TRUE(LogIn(kStandInUser, QStringLiteral("novo1")).Ok);
}

TEST_F(RepliesStandIn, NinetyNineWrongAttemptsCloseTheWizard)
{
    LoggedIn();
    {
        std::lock_guard guard(server->Lock());
        // Starts the stored count at 98, so that a single wrong attempt brings it to 99.
        sqlite3_exec(server->Db(), "UPDATE dv_user SET wrong_passwords = 98 WHERE user_name = 'demo'", nullptr, nullptr,
                     nullptr);
    }
    dm->DoOnCreate(nullptr);
    dm->PasswordUserName = kStandInUser;
    // Registered before the wizard is opened, since the call that opens it returns only when the
    // form is closed.
    dialogs.AnswerModalForm([&](QDialog *form) {
        auto *wizard = static_cast<TChangePasswordWizard *>(form);
        form->show();
        wizard->OldPasswordE->setText(QStringLiteral("narobe"));
        wizard->NewPasswordE->setText(QStringLiteral("x"));
        wizard->NewPasswordE2->setText(QStringLiteral("x"));
        dialogs.AnswerMessageBox(IDOK);
        Button(form, QStringLiteral("Naprej >"))->click();
        EXPECT_EQ(wizard->WrongAttempts(), 99);
    });
    // The handler above never closes the form. The 99th wrong attempt does, with mrCancel, and the
    // caller gets false.
    EXPECT_FALSE(ShowChangePasswordWizard(kStandInUser));
    EXPECT_EQ(dialogs.Shown().back().Result, mrCancel);
}

TEST_F(RepliesStandIn, AnaIsAskedAtLogInUntilSheSaysYes)
{
    StartServer();
    server->Scenarios().LoadDatabase(server->Db());
    // Counts the requests of type 101 anew at each call. The total runs on over the three data
    // modules because the server stays the same.
    auto logIns = [&] { return ReceivedCount(101); };
    NewDataModule();
    dialogs.AnswerMessageBox(IDNO);
    EXPECT_FALSE(LogIn(QStringLiteral("ana")).Ok);
    EXPECT_TRUE(dialogs.Last().Text.startsWith(QStringLiteral("Ali ste prebrali")));
    EXPECT_EQ(logIns(), 1); // No sends nothing more

    NewDataModule();
    dialogs.AnswerMessageBox(IDYES);
    EXPECT_TRUE(LogIn(QStringLiteral("ana")).Ok);
    // One request from the refused log-in, plus two for this one: the first pass and its repeat
    // with the Yes.
    EXPECT_EQ(logIns(), 3);

    NewDataModule();
    // The dialog list still holds the two earlier questions, so the check compares its size before
    // and after.
    const size_t shown = dialogs.Shown().size();
    EXPECT_TRUE(LogIn(QStringLiteral("ana")).Ok);
    EXPECT_EQ(dialogs.Shown().size(), shown); // not asked again
}

TEST_F(RepliesStandIn, AListedFileIsWrittenAndSentBack)
{
    LoggedIn();
    // The file content travels as Base64 in the download list.
    const QString content = QString::fromLatin1(QByteArray("Izpisek 2024-03").toBase64());
    // The message names the file with the same %TMPDIRPATH% prefix as the download entry; it
    // stands for the session's temporary folder, where the last check looks.
    Script(QStringLiteral("dv_Datoteke"), -1,
           {TScenarioMessage::Make(23, 0, QStringLiteral("F23"), QStringLiteral("%TMPDIRPATH%izpisek.txt=0"))},
           {{{QStringLiteral("Path"), QStringLiteral("%TMPDIRPATH%")},
             {QStringLiteral("FileName"), QStringLiteral("izpisek.txt")},
             {QStringLiteral("FileContent"), content}}});
    Script(QStringLiteral("dv_Datoteke"), 0, {TScenarioMessage::Make(7, 0, QString(), QString())});
    EXPECT_TRUE(Execute(QStringLiteral("dv_Datoteke")));
    const std::vector<TReceivedDocument> repeated = Received(0);
    ASSERT_EQ(repeated.size(), 1u);
    // Packed Base64: the signature and size byte, then the zlib stream that qUncompress reads after its own
    // four-byte length.
    const QByteArray raw = QByteArray::fromBase64(Element(repeated[0].Xml, "AnswerCode").toLatin1());
    ASSERT_GT(raw.size(), 4);
    // The first four bytes are replaced by the big-endian length that qUncompress expects:
    // 0000000F is 15, the length of "Izpisek 2024-03".
    EXPECT_EQ(qUncompress(QByteArray::fromHex("0000000F") + raw.mid(4)), QByteArray("Izpisek 2024-03"));
    // The written file is gone again once its content has been sent back.
    EXPECT_FALSE(QFileInfo::exists(dm->SessionTempFolder() + QStringLiteral("izpisek.txt")));
}

TEST_F(RepliesStandIn, ARefusedPathIsToldToTheServer)
{
    LoggedIn();
    // An absolute path outside the session folder. The user sees one box, yet the exchange goes
    // on: the repeat carries the refusal as its AnswerCode and the call succeeds.
    Script(QStringLiteral("dv_Datoteke"), -1,
           {TScenarioMessage::Make(22, 0, QStringLiteral("F22"), QStringLiteral("/etc/hostname"))});
    Script(QStringLiteral("dv_Datoteke"), 0, {TScenarioMessage::Make(7, 0, QString(), QString())});
    dialogs.AnswerMessageBox(IDOK);
    EXPECT_TRUE(Execute(QStringLiteral("dv_Datoteke")));
    const std::vector<TReceivedDocument> repeated = Received(0);
    ASSERT_EQ(repeated.size(), 1u);
    EXPECT_EQ(Element(repeated[0].Xml, "AnswerCode"), RefusedAnswer(QStringLiteral("/etc/hostname")));
}
