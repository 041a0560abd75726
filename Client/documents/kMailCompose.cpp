/*
 * Connects the mail sender to a compose window and to the SMTP settings of the current log-in
 * profile. InstallMailComposeWindow sets two static steps of TkSendMail: one reads the profile
 * from the registry and its password from the system keyring, the other shows the dialog and
 * sends. It has to run before a mail is to use them.
 */
#include "Client/documents/kMailCompose.h"

#include "Client/documents/TkMailDialog.h"
#include "Client/helpers/TkSendMail.h"
#include "Client/session/TksDM.h"
#include "Platform/os/Registry.h"
#include "Platform/rtl/Exception.h"

#include <QEventLoop>

#include <qt6keychain/keychain.h>

namespace {

const QString kSmtpKeyringService = QStringLiteral("Dalvenor SMTP password");

// Turns the keyring's asynchronous answer into a plain return value by waiting in a local event
// loop. A missing entry gives an empty password, while other errors throw.
QString KeyringPassword(const QString &profile)
{
    QKeychain::ReadPasswordJob job(kSmtpKeyringService);
    // The job lives on the stack, so it must not delete itself when it finishes.
    job.setAutoDelete(false);
    job.setKey(profile);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    // User input is held back while waiting, so no second command can start in the middle of this
    // one.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (job.error() == QKeychain::EntryNotFound)
        return QString();
    if (job.error() != QKeychain::NoError)
        throw Exception(QStringLiteral("The system keyring did not answer: %1").arg(job.errorString()));
    return job.textData();
}

// Lets the user edit the mail, then sends it by SMTP or hands it to the desktop's mail program. A
// cancelled dialog returns false and leaves mail unchanged.
bool ComposeAndSend(TkSendMail &mail, const TSmtpProfile &profile)
{
    TkMailDialog dialog;
    dialog.Language = ksDM ? ksDM->Language : QString();
    dialog.VisibleComps = kFrom | kTo | kCc | kBcc;
    dialog.CCReadOnly = false;
    dialog.PlainText = mail.PlainText;
    dialog.Body = mail.Body;
    dialog.Subject = mail.Subject;
    dialog.Attachments = mail.Attachments;
    dialog.Recipients = mail.Recipients;
    dialog.CcList = mail.CcList;
    dialog.Bcclist = mail.BccList;
    dialog.From.Address = profile.FromAddress;
    if (!dialog.Execute())
        return false;
    TkSendMail smtp;
    // The sender gets the dialog's content and not mail's, so the user's edits are what is sent.
    smtp.SetkMailDialog(&dialog);
    if (dialog.MAPI) {
        // The user asked for the desktop's own mail program after all.
        mail.Recipients = dialog.Recipients;
        mail.CcList = dialog.CcList;
        mail.BccList = dialog.Bcclist;
        mail.Subject = dialog.Subject;
        mail.Body = dialog.Body;
        mail.PlainText = dialog.PlainText;
        mail.Attachments = dialog.Attachments;
        return mail.SendToDesktopProgram();
    }
    smtp.MAPI = false;
    smtp.Host = profile.Host;
    smtp.Port = qint16(profile.Port);
    smtp.SetSMTPSSL(profile.SSL);
    smtp.CAFile = profile.CAFile;
    smtp.Username = profile.Username;
    smtp.Password = profile.Password;
    smtp.SetAuthentication(!profile.Username.isEmpty());
    smtp.InlineFolders = mail.InlineFolders;
    return smtp.Send(30000);
}

} // namespace

// Looks under the current user first, then the machine. The first key with a host supplies all
// values; the two are not mixed. Returns false with profile untouched when neither has a host.
bool ReadSmtpProfile(const QString &profileName, TSmtpProfile &profile)
{
    if (profileName.isEmpty())
        return false;
    const QString key = QStringLiteral("\\SOFTWARE\\Sorvel\\dv\\Client\\Applications\\") + profileName;
    for (TRegRoot root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        TRegistry reg(root);
        if (!reg.OpenKeyReadOnly(key) || reg.ReadString(QStringLiteral("SMTPHost")).trimmed().isEmpty())
            continue;
        profile.Host = reg.ReadString(QStringLiteral("SMTPHost")).trimmed();
        bool ok = false;
        const int port = reg.ReadString(QStringLiteral("SMTPPort")).toInt(&ok);
        // Text that is no number, 0 or 70000 gives port 25; 587 is kept.
        profile.Port = ok && port > 0 && port < 65536 ? port : 25;
        profile.SSL = reg.ReadString(QStringLiteral("SMTPSSL")).trimmed() == QLatin1String("1");
        profile.Username = reg.ReadString(QStringLiteral("SMTPUser"));
        profile.CAFile = reg.ReadString(QStringLiteral("SMTPCAFile"));
        profile.FromAddress = reg.ReadString(QStringLiteral("SMTPFrom"));
        // Without a user name there is no log-in, so the keyring is not asked.
        if (!profile.Username.isEmpty())
            profile.Password = KeyringPassword(profileName);
        return true;
    }
    return false;
}

// The profile the log-in used: the one the login form leaves as the default.
QString CurrentProfileName()
{
    TRegistry reg(HKEY_CURRENT_USER);
    if (reg.OpenKeyReadOnly(QStringLiteral("\\SOFTWARE\\Sorvel\\dv\\Client\\Applications")))
        return reg.ReadString(QStringLiteral("DefaultApplication"));
    return QString();
}

void InstallMailComposeWindow()
{
    // The profile is looked up at each call, so a changed default counts for the next mail.
    // Without a data module the registry is not read.
    TkSendMail::SmtpProfileStep = [](TSmtpProfile &profile) { return ksDM && ReadSmtpProfile(CurrentProfileName(), profile); };
    TkSendMail::ComposeWindowStep = &ComposeAndSend;
}
