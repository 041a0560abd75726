#pragma once

#include "Client/shell/WizForm.h"

class QLabel;
class QLineEdit;
class TksDM;

// The change of a user's password by request 105: the old password, the new one and its repetition. The
// server checks them and reports by its messages; after each attempt the module's working request holds
// no password. The server's count of wrong attempts closes the wizard at 99.
class TChangePasswordWizard : public TWizardForm
{
    Q_OBJECT

public:
    explicit TChangePasswordWizard(QWidget *parent = nullptr);

    QLabel *UsernameL = nullptr;
    QLabel *OldPasswordL = nullptr;
    QLabel *NewPasswordL = nullptr;
    QLabel *NewPassword2L = nullptr;
    QLineEdit *UserNameE = nullptr;
    QLineEdit *OldPasswordE = nullptr;
    QLineEdit *NewPasswordE = nullptr;
    QLineEdit *NewPasswordE2 = nullptr;
    QString UserName;
    QString UserDisplayText;

    int WrongAttempts() const { return NumWrongPwd; }

protected:
    void FormShow() override;
    void NextBtnClick() override;

private:
    void FormCreate();
    void SendChange(TksDM &dm);
    int NumWrongPwd = 0;
};

// The wizard for the session's user, shown modally; true when the password was changed. The data
// module's ChangePasswordForm hook calls it.
bool ShowChangePasswordWizard(const QString &UserName);
