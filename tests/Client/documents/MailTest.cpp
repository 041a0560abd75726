/*
 * Checks TkSendMail at two levels: the MIME text it composes, and the delivery of that text over
 * SMTP. MimeCompose writes a mail to a file, has it parsed, and compares the shape, headers and
 * bodies of the tree. SmtpSend starts a sink that knows one user and compares what it stored with
 * the client's own message file. SetSMTPSSL fixes the TLS mode from the port set at that moment,
 * so the order of the two settings matters throughout.
 */
#include "Client/helpers/TkSendMail.h"
#include "Platform/rtl/Exception.h"
#include "Platform/ui/DialogService.h"
#include "Platform/ui/ScriptedDialogService.h"

#include "tests/Client/documents/MailFixtures.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

namespace {

using namespace MailFixtures;

// Composes without any server. HtmlMail fills in a minimal HTML mail whose InlineFolders names
// only the temp folder, so a test decides by a file's place whether it may be embedded.
class MimeCompose : public TempEnvTest
{
protected:
    // The message composed into a file and read back by Python's email package.
    QJsonObject Parsed(TkSendMail &mail)
    {
        // The same file is truncated and rewritten on each call, so one test can compose
        // repeatedly.
        const QString file = env.Path(QStringLiteral("out.eml"));
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        mail.ComposeTo(out);
        // Closing flushes the buffered data; without it the parser, a separate process, could read
        // a shortened file.
        out.close();
        return ParseMime(file);
    }
    QString Folder() { return env.Path(QStringLiteral("temp")); }
    // The bytes only have to be recognisable, as the expected type follows the file's extension.
    // The escape ends at P because that is no hex digit.
    QString Image(const QString &name) { return env.WriteFile(QStringLiteral("temp/") + name, "\x89PNG-bytes"); }
    void HtmlMail(TkSendMail &mail, const QString &html)
    {
        mail.From.Address = QStringLiteral("ana@demo.si");
        mail.Recipients.Add().Address = QStringLiteral("bor@demo.si");
        mail.Subject = QStringLiteral("Račun");
        mail.Body = QStringList{html};
        mail.InlineFolders = {Folder()};
    }
};

TEST_F(MimeCompose, HtmlMessageHasTheRelatedAlternativeShape)
{
    const QString local = Image(QStringLiteral("b.png"));
    TkSendMail mail;
    mail.From.Address = QStringLiteral("ana@demo.si");
    mail.Recipients.Add().Address = QStringLiteral("bor@demo.si");
    // The first image is remote and the second local. The remote one keeps its URL but still takes
    // a number, which is why the embedded image is expected as Element2 and not Element1.
    mail.Body = {QStringLiteral("<html><body><p>Pozdravljeni,</p><p>račun <b>je</b> priložen.</p>"
                                "<img src=\"http://x.si/a.png\"><img src=\"") +
                 local + QStringLiteral("\"></body></html>")};
    mail.InlineFolders = {Folder()};
    mail.Attachments << env.WriteFile(QStringLiteral("docs/Račun 1.pdf"), "%PDF-1.4 x");
    const QJsonObject m = Parsed(mail);
    EXPECT_TRUE(m[QStringLiteral("defects")].toArray().isEmpty()) << Json(m);
    EXPECT_EQ(Shape(m), QStringLiteral("multipart/related(multipart/alternative(text/plain,text/html),"
                                       "image/png#Element2,application/octet-stream@Račun 1.pdf)"));
    // The type parameter of multipart/related names the type of its root part, here the
    // alternative that holds the text and the HTML.
    EXPECT_EQ(m[QStringLiteral("param_type")].toString(), QStringLiteral("multipart/alternative"));
    const QJsonArray alt = m[QStringLiteral("parts")].toArray()[0].toObject()[QStringLiteral("parts")].toArray();
    // The plain text is derived from the HTML: tags are dropped, the paragraph end becomes a line
    // break, and the images leave nothing behind.
    EXPECT_EQ(alt[0].toObject()[QStringLiteral("text")].toString(), QStringLiteral("Pozdravljeni,\nračun je priložen."));
    EXPECT_EQ(alt[0].toObject()[QStringLiteral("Content-Transfer-Encoding")].toString(), QStringLiteral("quoted-printable"));
    const QString html = alt[1].toObject()[QStringLiteral("text")].toString();
    EXPECT_TRUE(html.contains(QStringLiteral("src=\"http://x.si/a.png\""))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("src=\"cid:Element2\""))) << html.toStdString();
    const QJsonObject image = m[QStringLiteral("parts")].toArray()[1].toObject();
    EXPECT_EQ(image[QStringLiteral("disposition")].toString(), QStringLiteral("inline"));
    // The comparison is made in hex because the bytes are not valid text.
    EXPECT_EQ(image[QStringLiteral("hex")].toString(), QString::fromLatin1(QByteArray("\x89PNG-bytes").toHex()));
    const QJsonObject attachment = m[QStringLiteral("parts")].toArray()[2].toObject();
    EXPECT_EQ(attachment[QStringLiteral("disposition")].toString(), QStringLiteral("attachment"));
    EXPECT_EQ(attachment[QStringLiteral("Content-Transfer-Encoding")].toString(), QStringLiteral("base64"));
    // The component keeps the rewritten HTML as its body.
    EXPECT_TRUE(mail.Body.join(QString()).contains(QStringLiteral("cid:Element2")));
}

TEST_F(MimeCompose, InlineElements)
{
    // The folder name contains a space so that the file URL case has a %20 to decode before the
    // file can be found.
    const QString spaced = env.WriteFile(QStringLiteral("temp/a b/c.png"), "png");
    const QString jpg = Image(QStringLiteral("p.jpg"));
    const QString bare = Image(QStringLiteral("noext"));
    const QString s1 = Image(QStringLiteral("s1.wav")), s2 = Image(QStringLiteral("s2.mid")),
                  bg = Image(QStringLiteral("bg.gif"));
    // This file lies beside the temp folder, not in it, and so falls outside InlineFolders.
    const QString secret = env.WriteFile(QStringLiteral("private/id_rsa.png"), "secret");
    // The expected type is image/ plus the extension, even for sounds, and
    // application/octet-stream when there is none. Images count up from Element1, sounds down from
    // Element-1, and the background has the fixed name Element-BGIMG and follows the sounds.
    struct Case
    {
        const char *name;
        QString body;
        QString shape;
    } cases[] = {
            {"a file URL with %20", QStringLiteral("<img src=\"file://") + QString(spaced).replace(QLatin1Char(' '), QStringLiteral("%20")) + QStringLiteral("\">"),
             QStringLiteral("multipart/related(multipart/alternative(text/plain,text/html),image/png#Element1)")},
            {".jpg", QStringLiteral("<img src=\"") + jpg + QStringLiteral("\">"),
             QStringLiteral("multipart/related(multipart/alternative(text/plain,text/html),image/jpg#Element1)")},
            {"no extension", QStringLiteral("<p>x</p><img src=\"") + bare + QStringLiteral("\">"),
             QStringLiteral("multipart/related(multipart/alternative(text/plain,text/html),"
                            "application/octet-stream#Element1)")},
            {"sounds and background",
             QStringLiteral("<html><body background=\"") + bg + QStringLiteral("\"><bgsound src=\"") + s1 +
                     QStringLiteral("\"><bgsound src=\"") + s2 + QStringLiteral("\">x</body></html>"),
             QStringLiteral("multipart/related(multipart/alternative(text/plain,text/html),image/wav#Element-1,"
                            "image/mid#Element-2,image/gif#Element-BGIMG)")},
            {"a private file", QStringLiteral("<img src=\"") + secret + QStringLiteral("\">"),
             QStringLiteral("multipart/related(multipart/alternative(text/plain,text/html))")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Composing rewrites the body and the HTML differs by case, so each case starts with a
        // fresh mail.
        TkSendMail mail;
        HtmlMail(mail, c.body);
        const QJsonObject m = Parsed(mail);
        EXPECT_EQ(Shape(m), c.shape) << Json(m);
        // The first part of the related message is the alternative, and its second part is the
        // HTML.
        const QString html = m[QStringLiteral("parts")].toArray()[0].toObject()[QStringLiteral("parts")]
                                     .toArray()[1].toObject()[QStringLiteral("text")].toString();
        if (QString(c.name) == QLatin1String("a private file")) {
            // The shape already shows that no part carries the file. The path must also remain in
            // the HTML as written, not replaced by a cid link.
            EXPECT_TRUE(html.contains(secret)) << html.toStdString();
        }
    }
}

TEST_F(MimeCompose, SenderReceiptAndPriority)
{
    TkSendMail mail;
    HtmlMail(mail, QStringLiteral("<p>x</p>"));
    // Composing lowers the case of the address both in the header and in the component itself, so
    // mail.From is changed after the first Parsed call. The name keeps its capitals.
    mail.From.Address = QStringLiteral("Ana@Demo.SI");
    mail.From.Name = QStringLiteral("Ana Novak");
    mail.ReceiptConfirmation = true;
    mail.Priority = mpHigh;
    QJsonObject h = Parsed(mail)[QStringLiteral("headers")].toObject();
    EXPECT_EQ(h[QStringLiteral("From")].toString(), QStringLiteral("Ana Novak <ana@demo.si>"));
    EXPECT_EQ(mail.From.Address, QStringLiteral("ana@demo.si"));
    EXPECT_EQ(h[QStringLiteral("Disposition-Notification-To")].toString(), QStringLiteral("ana@demo.si"));
    EXPECT_TRUE(h[QStringLiteral("X-Priority")].toString().startsWith(QLatin1Char('2')));
    EXPECT_EQ(h[QStringLiteral("Subject")].toString(), QStringLiteral("Račun"));
    EXPECT_FALSE(h.contains(QStringLiteral("Bcc")));

    // A receipt recipient alone must not produce the header. Only with ReceiptConfirmation on does
    // it appear, and then the recipient takes the place of the sender used above.
    mail.ReceiptRecipient.Address = QStringLiteral("potrdila@demo.si");
    mail.ReceiptConfirmation = false;
    h = Parsed(mail)[QStringLiteral("headers")].toObject();
    EXPECT_FALSE(h.contains(QStringLiteral("Disposition-Notification-To")));
    mail.ReceiptConfirmation = true;
    h = Parsed(mail)[QStringLiteral("headers")].toObject();
    EXPECT_EQ(h[QStringLiteral("Disposition-Notification-To")].toString(), QStringLiteral("potrdila@demo.si"));
}

TEST_F(MimeCompose, PlainTextAndItsAttachments)
{
    TkSendMail mail;
    mail.PlainText = true;
    mail.From.Address = QStringLiteral("ana@demo.si");
    // The line is longer than the 76 characters quoted-printable allows, so it must be folded and
    // joined again. It also holds an equals sign, a letter outside ASCII and a trailing space,
    // which an encoder has to escape to preserve.
    const QString longLine = QString(100, QLatin1Char('x')) + QStringLiteral(" = č ");
    mail.Body = {QStringLiteral(".začetek"), longLine};
    QJsonObject m = Parsed(mail);
    EXPECT_EQ(Shape(m), QStringLiteral("text/plain"));
    // Each body line ends with a line break, the last one included.
    EXPECT_EQ(m[QStringLiteral("text")].toString(), QStringLiteral(".začetek\n") + longLine + QStringLiteral("\n"));
    mail.Attachments << env.WriteFile(QStringLiteral("a.bin"), QByteArray(1000, '\x01'));
    m = Parsed(mail);
    EXPECT_EQ(Shape(m), QStringLiteral("multipart/mixed(text/plain,application/octet-stream@a.bin)"));
    // The size is that of the decoded content, so the 1000 bytes written must come back as 1000.
    EXPECT_EQ(m[QStringLiteral("parts")].toArray()[1].toObject()[QStringLiteral("size")].toInt(), 1000);
    // A file that cannot be read stops the composition.
    mail.Attachments << env.Path(QStringLiteral("missing.bin"));
    QFile out(env.Path(QStringLiteral("x.eml")));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    EXPECT_THROW(mail.ComposeTo(out), Exception);
}

TEST_F(MimeCompose, SaveToFileWritesTheChosenEml)
{
    TScriptedDialogService dialogs;
    const QString target = env.Path(QStringLiteral("kopija.eml"));
    // The answer has to be queued before SaveToFile, which asks for the file name while it runs.
    dialogs.AnswerSaveFile(target);
    TkSendMail mail;
    HtmlMail(mail, QStringLiteral("<p>x</p>"));
    mail.SaveToFile();
    EXPECT_EQ(dialogs.Last().Caption, QStringLiteral("Shrani kot..."));
    EXPECT_EQ(dialogs.Last().Filter, QStringLiteral("Sporočilo (*.eml)|*.eml"));
    EXPECT_EQ(Shape(ParseMime(target)), QStringLiteral("multipart/related(multipart/alternative(text/plain,text/html))"));
    // With no file name given, the call only has to return without throwing; nothing is checked
    // after it.
    dialogs.AnswerSaveFile(QString());
    mail.SaveToFile();
}

// Changing the port alone does not change the mode. It is set at port 25, so moving to 465 leaves
// ImplicitTLS false until SetSMTPSSL is called again; passing false clears it even at 465.
TEST(SmtpModes, TheTlsModeFollowsThePortWhenSet)
{
    TkSendMail mail;
    mail.Port = 25;
    mail.SetSMTPSSL(true);
    mail.Port = 465;
    EXPECT_FALSE(mail.ImplicitTLS());
    mail.SetSMTPSSL(true);
    EXPECT_TRUE(mail.ImplicitTLS());
    mail.SetSMTPSSL(false);
    EXPECT_FALSE(mail.ImplicitTLS());
}

// Sends over real connections to a sink started with a user and password. Mail fills in everything
// but the port and the TLS mode, which a test sets itself, port first.
class SmtpSend : public TempEnvTest
{
protected:
    void SetUp() override
    {
        certs = env.Path(QStringLiteral("certs"));
        MakeCertificates(certs);
        sink = std::make_unique<TMailSinkProcess>(env.Path(QStringLiteral("mail")), certs, QStringLiteral("demo"),
                                                  QStringLiteral("geslo-123"));
        ASSERT_TRUE(sink->Started()) << sink->Output().toStdString();
    }
    void Mail(TkSendMail &mail)
    {
        mail.Host = QStringLiteral("localhost");
        mail.CAFile = certs + QStringLiteral("/ca.pem");
        mail.Username = QStringLiteral("demo");
        mail.Password = QStringLiteral("geslo-123");
        mail.SetAuthentication(true);
        mail.From.Address = QStringLiteral("ana@demo.si");
        mail.Recipients.Add().Address = QStringLiteral("bor@demo.si");
        mail.Subject = QStringLiteral("Poskus");
        // In SMTP a line holding only a dot ends the message data. The body contains such a line,
        // so a client that did not escape it would have its message cut short.
        mail.Body = {QStringLiteral("<p>.</p>\r\n.\r\n<p>Pozdrav</p>")};
        mail.InlineFolders = {env.Path(QStringLiteral("temp"))};
    }
    // The one message the sink holds, which must equal what the client composed.
    void ExpectDelivered(const TkSendMail &mail)
    {
        const QStringList files = sink->Messages();
        // This must stop the function, since the next line takes the first element of the list.
        ASSERT_EQ(files.size(), 1) << sink->Output().toStdString();
        QFile got(files.first()), sent(mail.MessageFile());
        ASSERT_TRUE(got.open(QIODevice::ReadOnly));
        ASSERT_TRUE(sent.open(QIODevice::ReadOnly));
        // Comparing whole files byte for byte also catches altered line endings and dots that were
        // added for transport but not removed.
        EXPECT_EQ(got.readAll(), sent.readAll());
    }
    QString certs;
    std::unique_ptr<TMailSinkProcess> sink;
};

TEST_F(SmtpSend, StartTlsDelivers)
{
    TkSendMail mail;
    Mail(mail);
    // The large attachment makes the message far longer than a single network packet.
    mail.Attachments << env.WriteFile(QStringLiteral("a.bin"), QByteArray(300000, 'a'));
    mail.Port = qint16(sink->Port());
    mail.SetSMTPSSL(true);
    EXPECT_FALSE(mail.ImplicitTLS());
    EXPECT_TRUE(mail.Send(10000));
    ExpectDelivered(mail);
}

// With implicit TLS the handshake comes before any SMTP command, so the connection must go to the
// sink's separate TLS port and not to the one that expects STARTTLS.
TEST_F(SmtpSend, ImplicitTlsDelivers)
{
    TkSendMail mail;
    Mail(mail);
    mail.Port = 465;
    mail.SetSMTPSSL(true);
    // The mode was fixed while the port was 465; the sink's own port is another.
    mail.Port = qint16(sink->TlsPort());
    EXPECT_TRUE(mail.Send(10000));
    ExpectDelivered(mail);
}

TEST_F(SmtpSend, KeptConnectionSendsTwice)
{
    TkSendMail mail;
    Mail(mail);
    // Send leaves the session open, so the second Send can go out on it and the test has to call
    // Disconnect itself.
    mail.DoDisconnect = false;
    mail.Port = qint16(sink->Port());
    mail.SetSMTPSSL(true);
    EXPECT_TRUE(mail.Send(10000));
    EXPECT_TRUE(mail.Send(10000));
    mail.Disconnect();
    EXPECT_EQ(sink->Messages().size(), 2);
}

TEST_F(SmtpSend, AWrongAuthorityCannotConnect)
{
    const QString other = env.Path(QStringLiteral("other"));
    // A second run makes another authority, which did not sign the certificate the running sink
    // presents. Trusting only that one must make the TLS handshake fail.
    MakeCertificates(other);
    TScriptedDialogService dialogs;
    // One answer is enough: the first Send reports the failure in a message box and returns false,
    // while the second, with Silent set, throws instead.
    dialogs.AnswerMessageBox(IDOK);
    TkSendMail mail;
    Mail(mail);
    mail.CAFile = other + QStringLiteral("/ca.pem");
    mail.Port = qint16(sink->Port());
    mail.SetSMTPSSL(true);
    EXPECT_FALSE(mail.Send(10000));
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Unable to connect!"));
    mail.Silent = true;
    EXPECT_THROW(mail.Send(10000), Exception);
    EXPECT_TRUE(sink->Messages().isEmpty());
}

TEST_F(SmtpSend, RefusedLogInAndPlainTextRaise)
{
    TkSendMail mail;
    Mail(mail);
    // Unlike a failed connection, a refused log-in raises an exception even though Silent is not
    // set.
    mail.Password = QStringLiteral("napačno");
    mail.Port = qint16(sink->Port());
    mail.SetSMTPSSL(true);
    EXPECT_THROW(mail.Send(10000), Exception);
    // Without TLS the sink refuses MAIL, and the client would not send a password to another host.
    TkSendMail plain;
    Mail(plain);
    plain.Port = qint16(sink->Port());
    EXPECT_THROW(plain.Send(10000), Exception);
    plain.Host = QStringLiteral("mail.example.invalid");
    EXPECT_THROW(plain.Send(10000), Exception);
    EXPECT_TRUE(sink->Messages().isEmpty());
    // The sink's log must show that the wrong password got as far as the log-in, but must not
    // repeat the password itself.
    EXPECT_TRUE(sink->Output().contains(QStringLiteral("AUTH refused"))) << sink->Output().toStdString();
    EXPECT_FALSE(sink->Output().contains(QStringLiteral("napačno")));
}

} // namespace
