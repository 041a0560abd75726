// The path from the connection profile to the mail sink: the profile's SMTP server read from the registry,
// and a message the program would hand to the desktop's mail program composed in its own window instead
// (a record's link, an HTML mail, in documents/web).
#include "tests/Client/documents/MailComposeFixture.h"

#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

using namespace MailFixtures;

TEST_F(MailProfile, TheProfilesServerPortAndTls)
{
    Write(HKEY_CURRENT_USER, QStringLiteral("Brez"), {{"ServerURL", QStringLiteral("http://localhost/scripts")}});
    Write(HKEY_CURRENT_USER, QStringLiteral("Prazen"), {{"SMTPHost", QStringLiteral("  ")}});
    Write(HKEY_CURRENT_USER, QStringLiteral("Demo"),
          {{"SMTPHost", QStringLiteral(" localhost ")}, {"SMTPPort", QStringLiteral("2587")}, {"SMTPSSL", QStringLiteral("1")},
           {"SMTPCAFile", QStringLiteral("/etc/demo/ca.pem")}, {"SMTPFrom", QStringLiteral("demo@sorvel-demo.si")}});
    Write(HKEY_CURRENT_USER, QStringLiteral("Crke"), {{"SMTPHost", QStringLiteral("mail.demo.si")}, {"SMTPPort", QStringLiteral("x")}});
    Write(HKEY_CURRENT_USER, QStringLiteral("Velik"), {{"SMTPHost", QStringLiteral("mail.demo.si")}, {"SMTPPort", QStringLiteral("70000")}});
    // The machine's profile serves when the user's names no server.
    Write(HKEY_LOCAL_MACHINE, QStringLiteral("Prazen"), {{"SMTPHost", QStringLiteral("smtp.sorvel.si")}, {"SMTPPort", QStringLiteral("465")},
                                                         {"SMTPSSL", QStringLiteral("0")}});
    const struct
    {
        const char *profile;
        bool found;
        const char *host;
        int port;
        bool ssl;
    } cases[] = {{"", false, "", 25, false},
                 {"Nikjer", false, "", 25, false},
                 {"Brez", false, "", 25, false},
                 {"Demo", true, "localhost", 2587, true},
                 {"Crke", true, "mail.demo.si", 25, false},
                 {"Velik", true, "mail.demo.si", 25, false},
                 {"Prazen", true, "smtp.sorvel.si", 465, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.profile);
        TSmtpProfile p;
        ASSERT_EQ(ReadSmtpProfile(QString::fromLatin1(c.profile), p), c.found);
        EXPECT_EQ(p.Host, QString::fromLatin1(c.host));
        EXPECT_EQ(p.Port, c.port);
        EXPECT_EQ(p.SSL, c.ssl);
    }
    TSmtpProfile demo;
    ASSERT_TRUE(ReadSmtpProfile(QStringLiteral("Demo"), demo));
    EXPECT_EQ(demo.CAFile, QStringLiteral("/etc/demo/ca.pem"));
    EXPECT_EQ(demo.FromAddress, QStringLiteral("demo@sorvel-demo.si"));
    // Without a user no password is asked of the keyring.
    EXPECT_TRUE(demo.Username.isEmpty());
    EXPECT_TRUE(demo.Password.isEmpty());
}

TEST_F(MailComposeWindow, AMailForTheDesktopsProgramGoesThroughTheWindowToTheServer)
{
    const QString attachment = env.WriteFile(QStringLiteral("temp/racun.txt"), "Račun 2024-0001");
    QString shownFrom;
    dialogs.AnswerModalForm([&](QDialog *d) {
        auto *form = static_cast<TkMailDialogForm *>(d);
        shownFrom = form->FromEdit->text();
        form->ToMemo->setPlainText(QStringLiteral("bor@demo.si; "));
        form->SubjectEdit->setText(QStringLiteral("Račun za december"));
        form->SendDirect();
    });
    TkSendMail mail;
    mail.MAPI = true;
    mail.ShowDialog = true;
    mail.PlainText = true;
    mail.Body = {QStringLiteral("Pozdravljeni,"), QStringLiteral("v prilogi je račun.")};
    mail.Attachments << attachment;
    EXPECT_TRUE(mail.Send(-1));
    // The window shows the profile's sender; the message carries it in lower case.
    EXPECT_EQ(shownFrom, QStringLiteral("Demo@Sorvel-Demo.SI"));
    const QJsonObject m = Delivered();
    const QJsonObject h = m[QStringLiteral("headers")].toObject();
    EXPECT_EQ(h[QStringLiteral("From")].toString(), QStringLiteral("demo@sorvel-demo.si"));
    EXPECT_EQ(h[QStringLiteral("To")].toString(), QStringLiteral("bor@demo.si"));
    EXPECT_EQ(h[QStringLiteral("Subject")].toString(), QStringLiteral("Račun za december"));
    EXPECT_EQ(Shape(m), QStringLiteral("multipart/mixed(text/plain,application/octet-stream@racun.txt)")) << Json(m);
    EXPECT_TRUE(PartText(m, QStringLiteral("text/plain")).contains(QStringLiteral("v prilogi je račun."))) << Json(m);

    // Cancelled: nothing goes out.
    dialogs.AnswerModalForm([](QDialog *d) { d->reject(); });
    TkSendMail cancelled;
    cancelled.MAPI = true;
    cancelled.PlainText = true;
    cancelled.Body = {QStringLiteral("x")};
    EXPECT_FALSE(cancelled.Send(-1));
    EXPECT_EQ(sink->Messages().size(), 1);
}

} // namespace
