/*
 * Gives mail tests a registry they can fill with connection profiles and, on top of it, a running
 * sink that the default profile points at. SetUp makes the certificates first, then starts the
 * sink with them, and writes the profile last because the port is known only once the sink has
 * announced it. A test answers the compose window through dialogs, sends, and reads the result
 * with Delivered and PartText. TearDown clears two static steps of TkSendMail so that they do not
 * outlast the test.
 */
#pragma once

// The connection profile's SMTP server in the test's registry, and a session whose default profile names
// the mail sink (STARTTLS, no log-in), with the program's compose window installed.
#include "Client/documents/TkMailDialog.h"
#include "Client/documents/kMailCompose.h"
#include "Client/helpers/TkSendMail.h"
#include "Client/session/TksDM.h"
#include "Platform/os/Registry.h"
#include "Platform/ui/DialogService.h"
#include "Platform/ui/ScriptedDialogService.h"

#include "tests/Client/documents/MailFixtures.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <memory>
#include <utility>
#include <vector>

namespace MailFixtures {

inline const QString kApplications = QStringLiteral("\\SOFTWARE\\Sorvel\\dv\\Client\\Applications");

class MailProfile : public TempEnvTest
{
protected:
    MailProfile() { env.SetEnv("DV_REGISTRY_MACHINE_DIR", QFile::encodeName(env.Path(QStringLiteral("machine")))); }
    // A failed ASSERT leaves only this function: the failure is recorded, but the calling test or
    // SetUp carries on.
    static void Write(TRegRoot root, const QString &profile, const std::vector<std::pair<const char *, QString>> &values)
    {
        TRegistry reg(root);
        ASSERT_TRUE(reg.OpenKey(kApplications + QLatin1Char('\\') + profile, true));
        for (const auto &[name, value] : values)
            reg.WriteString(QString::fromLatin1(name), value);
    }
};

// The demo's way: the default profile names the sink, whose STARTTLS port takes mail without a log-in.
class MailComposeWindow : public MailProfile
{
protected:
    void SetUp() override
    {
        certs = env.Path(QStringLiteral("certs"));
        MakeCertificates(certs);
        sink = std::make_unique<TMailSinkProcess>(env.Path(QStringLiteral("mail")), certs, QString(), QString());
        ASSERT_TRUE(sink->Started()) << sink->Output().toStdString();
        dm = std::make_unique<TksDM>();
        TRegistry reg(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(kApplications, true));
        reg.WriteString(QStringLiteral("DefaultApplication"), QStringLiteral("Demo"));
        // The sender is in mixed case so that a test can tell the window's text, which keeps the
        // case, from the message, which carries it in lower case.
        Write(HKEY_CURRENT_USER, QStringLiteral("Demo"),
              {{"SMTPHost", QStringLiteral("localhost")}, {"SMTPPort", QString::number(sink->Port())}, {"SMTPSSL", QStringLiteral("1")},
               {"SMTPCAFile", certs + QStringLiteral("/ca.pem")}, {"SMTPFrom", QStringLiteral("Demo@Sorvel-Demo.SI")}});
        InstallMailComposeWindow();
        dialogs.SetFailureHandler([](const QString &message) { ADD_FAILURE() << message.toStdString(); });
    }
    void TearDown() override
    {
        TkSendMail::SmtpProfileStep = nullptr;
        TkSendMail::ComposeWindowStep = nullptr;
    }
    // The one message the sink holds, read by Python's email package.
    QJsonObject Delivered()
    {
        // A wrong count is recorded without stopping; with several files the first one is still
        // parsed.
        const QStringList files = sink->Messages();
        EXPECT_EQ(files.size(), 1) << sink->Output().toStdString();
        return files.isEmpty() ? QJsonObject() : ParseMime(files.first());
    }
    // Searches depth first and returns the text of the first part of the given type. A null string
    // from a child means nothing was found below it, so the search moves on to the next child.
    static QString PartText(const QJsonObject &part, const QString &type)
    {
        if (part[QStringLiteral("type")].toString() == type)
            return part[QStringLiteral("text")].toString();
        for (const QJsonValue &c : part[QStringLiteral("parts")].toArray())
            if (const QString t = PartText(c.toObject(), type); !t.isNull())
                return t;
        return QString();
    }
    QString certs;
    std::unique_ptr<TMailSinkProcess> sink;
    std::unique_ptr<TksDM> dm;
    TScriptedDialogService dialogs;
};

} // namespace MailFixtures
