// The proxy credentials of the library's session: kept in the system keyring (the Secret Service through
// qtkeychain) under the proxy's host, and asked of the user in a dialog of user, password, domain and
// "save". The session uses these unless a test gives its own.

#include "Quellith/QlSession.h"

#include "Quellith/QlCom.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>

#include <qt6keychain/keychain.h>

namespace {

const QString kService = QStringLiteral("dv proxy credentials");

void RunJob(QKeychain::Job &job)
{
    job.setAutoDelete(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

bool LoadStored(const QString &target, TQlProxyCredentials &c)
{
    QKeychain::ReadPasswordJob job(kService);
    job.setKey(target);
    RunJob(job);
    if (job.error() != QKeychain::NoError)
        return false;
    const QJsonObject o = QJsonDocument::fromJson(job.textData().toUtf8()).object();
    c.User = o.value(QStringLiteral("user")).toString();
    c.Password = o.value(QStringLiteral("password")).toString();
    return !c.User.isEmpty();
}

void SaveStored(const QString &target, const TQlProxyCredentials &c)
{
    QKeychain::WritePasswordJob job(kService);
    job.setKey(target);
    job.setTextData(QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("user"), c.User},
                                                                {QStringLiteral("password"), c.Password}})
                                              .toJson(QJsonDocument::Compact)));
    RunJob(job);
}

void DeleteStored(const QString &target)
{
    QKeychain::DeletePasswordJob job(kService);
    job.setKey(target);
    RunJob(job);
}

bool AskCredentials(const QString &target, TQlProxyCredentials &c)
{
    // Only the host's GUI thread may show it; elsewhere the prompt is as good as cancelled.
    if (!QlOnGuiThread())
        return false;
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Prijava na posredniški strežnik"));
    auto *form = new QFormLayout(&dialog);
    form->addRow(new QLabel(QStringLiteral("Posredniški strežnik %1 zahteva prijavo.").arg(target)));
    auto *user = new QLineEdit;
    auto *password = new QLineEdit;
    password->setEchoMode(QLineEdit::Password);
    auto *domain = new QLineEdit;
    auto *save = new QCheckBox(QStringLiteral("Shrani geslo"));
    form->addRow(QStringLiteral("Uporabnik:"), user);
    form->addRow(QStringLiteral("Geslo:"), password);
    form->addRow(QStringLiteral("Domena:"), domain);
    form->addRow(save);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    c.User = user->text();
    c.Password = password->text();
    c.Domain = domain->text();
    c.Save = save->isChecked();
    password->clear();
    return true;
}

} // namespace

TQlSession::TCredentialStore QlSystemCredentialStore() { return {LoadStored, SaveStored, DeleteStored}; }

TQlSession::TProxyPrompt QlProxyCredentialsDialog() { return AskCredentials; }
