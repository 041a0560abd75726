/*
 * Builds the password page of a wizard and runs the exchange with the server behind its forward
 * button. The constructor lays out four rows, FormShow fills in the user and the localised texts,
 * and NextBtnClick checks for a user name and a session before SendChange fills the request and
 * reads the answer. The modal result carries the outcome: mrOk after a successful request,
 * mrCancel once the server's count is high enough, and 0 to leave the wizard open for another try.
 * ShowChangePasswordWizard wraps this in one modal call.
 */
#include "Client/shell/ChPwdWiz.h"

#include "Client/actions/TActionWizards.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kStringCipher.h"
#include "Client/session/TksDM.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/ui/DialogService.h"
#include "Platform/ui/Screen.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

QString Enciphered(const QString &plain)
{
    QString cipher;
    EncryptText(plain, cipher);
    return cipher;
}

} // namespace

TChangePasswordWizard::TChangePasswordWizard(QWidget *parent) : TWizardForm(parent)
{
    setObjectName(QStringLiteral("ChangePasswordWizard"));
    setWindowTitle(QStringLiteral("Zamenjava gesla"));
    resize(503, 322);
    PriorBtn->setEnabled(false);
    auto *grid = new QGridLayout(ContentArea());
    grid->setContentsMargins(24, 16, 24, 8);
    // Label and edit come in as references to pointers, so each call below fills the members
    // passed to it.
    auto row = [&](int r, QLabel *&label, const char16_t *text, QLineEdit *&edit) {
        label = new QLabel(QString::fromUtf16(text), ContentArea());
        edit = new QLineEdit(ContentArea());
        grid->addWidget(label, r, 0);
        grid->addWidget(edit, r, 1);
    };
    row(0, UsernameL, u"Uporabniško ime:", UserNameE);
    row(1, OldPasswordL, u"Staro geslo:", OldPasswordE);
    row(2, NewPasswordL, u"Novo geslo:", NewPasswordE);
    row(3, NewPassword2L, u"Novo geslo - znova:", NewPasswordE2);
    grid->setRowStretch(4, 1);
    UserNameE->setReadOnly(true);
    for (QLineEdit *e : {OldPasswordE, NewPasswordE, NewPasswordE2})
        e->setEchoMode(QLineEdit::Password);
    ActControl = OldPasswordE;
    // Before a session (and in it) the forward caption is the base form's, localised.
    LocalizeWizardButtons(PriorBtn, NextBtn, CancelBtn);
    FormCreate();
}

void TChangePasswordWizard::FormCreate() { NumWrongPwd = 0; }

void TChangePasswordWizard::FormShow()
{
    TWizardForm::FormShow();
    // The session's PasswordUserName takes precedence; the UserName given by the caller counts
    // only without a session.
    UserNameE->setText(ksDM ? ksDM->PasswordUserName : UserName);
    const QString caption = ::DoLocalize(161, QStringLiteral("Zamenjava gesla"));
    setWindowTitle(caption);
    Title->setText(caption);
    UsernameL->setText(::DoLocalize(29, QStringLiteral("Uporabniško ime:")));
    OldPasswordL->setText(::DoLocalize(180, QStringLiteral("Staro geslo:")));
    NewPasswordL->setText(::DoLocalize(163, QStringLiteral("Novo geslo:")));
    NewPassword2L->setText(::DoLocalize(181, QStringLiteral("Novo geslo - znova:")));
    SubtitleM->setPlainText(::DoLocalize(162, QStringLiteral("Zamenjava gesla za \"%s1%\""), {UserDisplayText}));
    UpdateHeaderHeight();
}

void TChangePasswordWizard::NextBtnClick()
{
    TWizardForm::NextBtnClick();
    // Zero keeps the dialog running. SendChange sets another value only when the wizard is to end,
    // so a refused attempt returns to the same page.
    SetModalResult(0);
    if (UserNameE->text().isEmpty()) {
        ShowInfoBox(::DoLocalize(3, QStringLiteral("Uporabniško ime ni vpisano.")));
        UserNameE->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (!ksDM) {
        ShowErrorBox(QStringLiteral("The password can only be changed in a session."));
        return;
    }
    TksDM &dm = *ksDM;
    try {
        SendChange(dm);
    } catch (const std::exception &e) {
        // The click handler is the last stop: the data module's handler shows and logs the failure.
        dm.AppException(this, e);
    }
}

void TChangePasswordWizard::SendChange(TksDM &dm)
{
    dm.SetToWorkRequest(105, -1, -1);
    // This handle is taken before the exchange because dm.WorkRequest is read again afterwards as
    // the reply.
    const IXMLRequest sent = dm.WorkRequest;
    // No password stays in the module's working request, whatever the exchange did: the document sent and
    // the reply are both cleared.
    auto clear = [](const IXMLRequest &request) {
        const IXMLBody body = request.Body();
        body.Set_LoginPassword(QString());
        body.Set_ClientData(QString());
        body.Set_ServerData(QString());
        body.Set_SubDetailViewSelectedRows(QString());
        body.Set_SubDetailViewPosition(-1);
    };
    // The guard runs on each way out, an exception included, and so only after the reply's fields
    // have been read below.
    auto wipe = ScopeGuard([&] {
        clear(sent);
        if (!dm.WorkRequest.IsNull())
            clear(dm.WorkRequest);
    });
    {
        const IXMLBody body = sent.Body();
        body.Set_LoginPassword(Enciphered(OldPasswordE->text()));
        body.Set_ClientData(Enciphered(NewPasswordE->text()));
        body.Set_SubDetailViewSelectedRows(Enciphered(NewPasswordE2->text()));
        body.Set_ServerData(UserNameE->text());
        // The count so far travels with the attempt and the reply's count replaces it: with 2 sent
        // and 3 returned, the next attempt sends 3.
        body.Set_SubDetailViewPosition(NumWrongPwd);
    }
    const bool ok = dm.DoServerRequest(dm.WorkRequest, QString(), ApplicationMainForm());
    const IXMLBody reply = dm.WorkRequest.Body();
    if (ok) {
        // The session's password follows the change. It is copied from the reply as it stands,
        // before the guard empties that body.
        dm.Password = reply.ChildValue("LoginPassword");
        SetModalResult(mrOk);
        return;
    }
    NumWrongPwd = reply.ChildValueAsInteger("SubDetailViewPosition", 0);
    if (NumWrongPwd >= 99)
        SetModalResult(mrCancel);
}

bool ShowChangePasswordWizard(const QString &UserName)
{
    TChangePasswordWizard wizard(DialogOwnerForm());
    wizard.UserName = UserName;
    wizard.UserDisplayText = UserName;
    return Dialogs().ExecModalForm(&wizard) == mrOk;
}
