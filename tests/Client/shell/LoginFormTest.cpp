/*
 * Checks the login form and the free functions beside it: which fields are shown and enabled, the
 * captions per language, the command line, and the request and server address built from the
 * input. The fixture tests work on a registry folder of their own and answer message boxes through
 * a scripted service. They write any profiles first, build the form with NewForm, then either call
 * its update methods directly or call show(), which applies the command line and the profiles.
 * Several tests run a table of cases against one form or data module, so state carries over from
 * row to row. The fallback language and the terminated flag outlive a form, so they are put back
 * by hand.
 */
#include "Client/helpers/Request.h"
#include "Client/helpers/kProjectFolders.h"
#include "Client/session/TksDM.h"
#include "Client/session/kSessionLogin.h"
#include "Client/shell/PrijavForm.h"
#include "Client/shell/kConnectionProfiles.h"
#include "Client/shell/kStartup.h"
#include "Platform/os/Registry.h"
#include "Platform/ui/DialogService.h"
#include "Platform/ui/ScriptedDialogService.h"
#include "Platform/xml/XMLDocument.h"
#include "tests/support/TestEnvironment.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// A login form over a registry of the test's own, its certificates and command line given.
class LoginFormTest : public TempEnvTest
{
protected:
    // The registry root is set in the constructor so that it is in place before a test writes a
    // profile or builds a form.
    LoginFormTest()
    {
        env.SetEnv("DV_REGISTRY_ROOT", QFile::encodeName(env.Path(QStringLiteral("registry"))));
        // Whatever the scripted service reports as a failure becomes a failure of the running
        // test. ADD_FAILURE does not stop the test, so the checks after it still run.
        dialogs.SetFailureHandler([](const QString &message) { ADD_FAILURE() << message.toStdString(); });
    }

    // Command line and certificates are set between construction and show(), because show() is
    // where the form acts on them. A test that needs other inputs has to set them before showing
    // the form.
    std::unique_ptr<TPrijavaForm> NewForm(const QStringList &commandLine = {}, const QList<TCertificateEntry> &certs = {})
    {
        auto form = std::make_unique<TPrijavaForm>();
        form->CommandLine = commandLine;
        // The list is captured by value, so the callback stays valid after this function has
        // returned and its arguments are gone. The bool argument is ignored: the form gets the
        // same certificates whatever it asks for.
        form->InstalledCertificates = [certs](bool) { return certs; };
        return form;
    }

    // Must run before the form is shown, since the profiles are read then. A failing ASSERT_TRUE
    // leaves only this helper, not the test that called it.
    static void WriteProfile(TRegRoot root, const QString &name, const QList<std::pair<QString, QString>> &values)
    {
        TRegistry reg(root);
        ASSERT_TRUE(reg.OpenKey(ProfileKey(name), true));
        for (const auto &[value, data] : values)
            reg.WriteString(value, data);
    }

    static QString Read(TRegRoot root, const QString &key, const QString &value)
    {
        TRegistry reg(root);
        return reg.OpenKeyReadOnly(key) ? reg.ReadString(value) : QStringLiteral("<no key>");
    }

    // An answer is queued with AnswerMessageBox before the action that opens the box, because
    // show() and click() do not return until the box has been dealt with. Last() then gives the
    // text that was displayed.
    TScriptedDialogService dialogs;
};

// Visible flags as one string, for the tables below: each control's letter when shown, "." when hidden.
QString Shown(std::initializer_list<QWidget *> controls)
{
    QString s;
    // Position in the string equals position in the argument list, so the expected strings depend
    // on the order of the controls at the call. TPrijavaForm::Shown also answers for a form that
    // was never shown, where QWidget::isVisible() would be false for every child.
    for (QWidget *w : controls)
        s += TPrijavaForm::Shown(w) ? QLatin1Char('x') : QLatin1Char('.');
    return s;
}

TEST_F(LoginFormTest, FieldVisibilityByConnectionTypeAndCertificateChoice)
{
    auto form = NewForm();
    // The environment combo is shown only with this flag set, so without it column 14 would be a
    // dot in every row.
    form->AdvancedAllowed = true;
    // Columns: cert combo, user name, windows user, password, unlock, DCOM, HTTP, HTTPS, browser, proxy type,
    // proxy, application id, server label, environment, SQL server, SQL database.
    struct Case
    {
        int Type, Cert, Proxy;
        const char *Expected;
        const char *SqlLabel;
        const char *DcomLabel;
    };
    // Certificate choice 0 shows the user name and password, 1 the certificate combo alone, 2 the
    // combo with the password. The proxy address needs proxy type 2: rows two and three differ
    // only in that, and only column 11 changes. Row four, type 2 with choice 1, reads: combo
    // shown, six fields hidden, then HTTPS, browser and proxy type shown, proxy and application id
    // hidden, and the last four shown. Type 4 reuses the DCOM field under the caption "Server Dll
    // Location".
    const Case cases[] = {
            {0, 0, 0, ".xxxxx.......xxx", "SQL Server Name", "Server Name"},
            {1, 0, 0, ".xxxx.x..x..xxxx", "SQL Server Name", "Server Name"},
            {1, 0, 2, ".xxxx.x..xx.xxxx", "SQL Server Name", "Server Name"},
            {2, 1, 0, "x......xxx..xxxx", "SQL Server Name", "Server Name"},
            {2, 2, 2, "x..xx..xxxx.xxxx", "SQL Server Name", "Server Name"},
            {3, 0, 0, ".xxxx..xxx.xx...", "Application", "Server Name"},
            {4, 2, 0, "x..xxx.......xxx", "SQL Server Name", "Server Dll Location"},
    };
    for (const Case &c : cases) {
        form->ConnectionTypeE->setCurrentIndex(c.Type);
        form->CmbCert->setCurrentIndex(c.Cert);
        form->ProxyTypeE->setCurrentIndex(c.Proxy);
        // Called directly because a combo box sends no change signal when it is set to the index
        // it already has. As the form is reused, the call has to hide what the previous row showed
        // as well as show what this row needs.
        form->UpdateFieldVisibility();
        EXPECT_EQ(Shown({form->ClientCertE, form->UserNameE, form->UseWindowsUserCB, form->PasswordE,
                         form->BtnUnlockGeslo, form->DCOMServerNameE, form->WEBServerUrlE, form->WEBServerSUrlE,
                         form->OpenInBrowserBtn, form->ProxyTypeE, form->ProxyE,
                         form->ApplicationIdE, form->LabelHTTP, form->VersionTypeCombo, form->SQLServerNameE,
                         form->SQLDatabaseNameE}),
                  QString::fromLatin1(c.Expected))
                << "type " << c.Type << " cert " << c.Cert << " proxy " << c.Proxy;
        EXPECT_EQ(form->SQLServerNameL->text(), QString::fromLatin1(c.SqlLabel));
        EXPECT_EQ(form->LabelDCOM->text(), QString::fromLatin1(c.DcomLabel));
        EXPECT_FALSE(TPrijavaForm::Shown(form->CertDetailsL));
    }
    // The web application takes the environment "STANDARD".
    form->ConnectionTypeE->setCurrentIndex(3);
    form->UpdateFieldVisibility();
    EXPECT_EQ(form->VersionTypeCombo->currentIndex(), 3);
    // EnableControls also sets the visibility of the environment combo from AdvancedAllowed, which
    // is true here. The connection type has to win, or the combo would come back for the web
    // application.
    form->EnableControls(true);
    EXPECT_FALSE(TPrijavaForm::Shown(form->VersionTypeCombo)) << "enabling does not show it again";
}

TEST_F(LoginFormTest, EnabledControlsByRepeatedAdvancedProfileAndPasswordRequest)
{
    auto form = NewForm();
    // Columns: password, next, user-name label, profile, user name, language, DCOM, connection type,
    // certificate choice, save, windows user.
    struct Case
    {
        // R is a repeated log-in, V is AdvancedAllowed, P is ApplicationEnabled, and G says that
        // only the password of a named user is being asked for.
        bool Enable, R, V, P, G;
        const char *Expected;
    };
    // The second row is the full set, and the others show what each flag takes away. Without V the
    // connection fields, the certificate choice and the windows user are off. Without P the
    // profile, save and windows user are off. A repeated log-in leaves the first four columns, a
    // password request only password and next, and Enable false nothing.
    const Case cases[] = {
            {true, false, false, true, false, "xxxxxx...x."},
            {true, false, true, true, false, "xxxxxxxxxxx"},
            {true, false, true, false, false, "xxx.xxxxx.."},
            {true, true, true, true, false, "xxxx......."},
            {true, false, true, true, true, "xx........."},
            {false, false, true, true, false, "..........."},
    };
    for (const Case &c : cases) {
        form->RepeatedLogin = c.R;
        form->AdvancedAllowed = c.V;
        form->ApplicationEnabled = c.P;
        form->GetPwdForUser = c.G ? QStringLiteral("ana") : QString();
        form->EnableControls(c.Enable);
        QString enabled;
        for (QWidget *w : {static_cast<QWidget *>(form->PasswordE), static_cast<QWidget *>(form->NextBtn),
                           static_cast<QWidget *>(form->UsernameL), static_cast<QWidget *>(form->ApplicationE),
                           static_cast<QWidget *>(form->UserNameE), static_cast<QWidget *>(form->LanguageE),
                           static_cast<QWidget *>(form->DCOMServerNameE), static_cast<QWidget *>(form->ConnectionTypeE),
                           static_cast<QWidget *>(form->CmbCert), static_cast<QWidget *>(form->SaveToRegistryBtn),
                           static_cast<QWidget *>(form->UseWindowsUserCB)})
            enabled += w->isEnabled() ? QLatin1Char('x') : QLatin1Char('.');
        EXPECT_EQ(enabled, QString::fromLatin1(c.Expected))
                << "enable " << c.Enable << " R " << c.R << " V " << c.V << " P " << c.P << " G " << c.G;
        // Visibility of the environment combo follows V alone: it stays shown in the last row,
        // where the controls are all disabled.
        EXPECT_EQ(TPrijavaForm::Shown(form->VersionTypeCombo), c.V);
    }
    // A request for the password shows the field even for a certificate log-in without one, and says so.
    form->CmbCert->setCurrentIndex(1);
    form->UpdateFieldVisibility();
    // The field has to be hidden at this point, otherwise the check after EnableControls would
    // prove nothing. The last table row left GetPwdForUser empty, so no request is pending yet.
    ASSERT_FALSE(TPrijavaForm::Shown(form->PasswordE));
    form->GetPwdForUser = QStringLiteral("ana");
    form->EnableControls(true);
    EXPECT_TRUE(TPrijavaForm::Shown(form->PasswordE));
    EXPECT_EQ(form->SubtitleM->toPlainText(), QStringLiteral("Vpišite še vaše geslo in kliknite gumb \"Vstopi >\"."));
}

TEST_F(LoginFormTest, CaptionsInTheFormsOwnLanguage)
{
    auto form = NewForm();
    struct Case
    {
        const char *Language;
        // UTF-16 literals, because letters such as "š" and "č" do not exist in Latin-1 and
        // fromLatin1 would garble them.
        const char16_t *Title, *Next, *ProxyItems, *Subtitle;
        int CertWidth;
    };
    // ARB has no captions of its own and gets the English ones, including the wider certificate
    // choice of 104 instead of 89.
    const Case cases[] = {
            {"SVN", u"Prijava v Dalvenor", u"Vstopi  >", u"PRIVZETO;ZAOBIDI;UPORABI",
             u"Vpišite uporabniško ime in geslo in kliknite gumb \"Vstopi >\".", 89},
            {"USA", u"Log on to Dalvenor", u"Enter >", u"DEFAULT;BYPASS;SET",
             u"Enter your username and password and click \"Enter >\".", 104},
            {"HRV", u"Prijava u Dalvenor", u"Ulaz  >", u"DEFAULT;BYPASS;UPOTREBI",
             u"Upišite korisničko ime i lozinku i kliknite \"Ulaz >\".", 89},
            {"ARB", u"Log on to Dalvenor", u"Enter >", u"DEFAULT;BYPASS;SET",
             u"Enter your username and password and click \"Enter >\".", 104},
    };
    // Index 2 is chosen before the loop so that each language change has a selection other than
    // the default to preserve while the item texts are replaced.
    form->ProxyTypeE->setCurrentIndex(2);
    for (const Case &c : cases) {
        form->LocalizeCaptions(QString::fromLatin1(c.Language));
        EXPECT_EQ(form->Title->text(), QString::fromUtf16(c.Title)) << c.Language;
        EXPECT_EQ(form->windowTitle(), QString::fromUtf16(c.Title)) << c.Language;
        if (QLatin1String(c.Language) != QLatin1String("HRV")) {
            EXPECT_EQ(form->NextBtn->text(), QString::fromUtf16(c.Next)) << c.Language;
        }
        QStringList items;
        for (int i = 0; i < form->ProxyTypeE->count(); ++i)
            items << form->ProxyTypeE->itemText(i);
        EXPECT_EQ(items.join(QLatin1Char(';')), QString::fromUtf16(c.ProxyItems)) << c.Language;
        EXPECT_EQ(form->ProxyTypeE->currentIndex(), 2) << "the selection stays";
        EXPECT_EQ(form->SubtitleM->toPlainText(), QString::fromUtf16(c.Subtitle)) << c.Language;
        EXPECT_EQ(form->CmbCert->width(), c.CertWidth) << c.Language;
        // The requested code is stored as it was given, so after ARB the value is "ARB" even
        // though the captions are English.
        EXPECT_EQ(FallbackLanguage, QString::fromLatin1(c.Language));
    }
    // The environment keeps its meaning across languages.
    form->VersionTypeCombo->setCurrentIndex(2);
    form->LocalizeCaptions(QStringLiteral("USA"));
    EXPECT_EQ(form->VersionTypeCombo->currentText(), QStringLiteral("PRODUCTION"));
    form->LocalizeCaptions(QStringLiteral("SVN"));
    EXPECT_EQ(form->VersionTypeCombo->currentText(), QStringLiteral("PRODUKCIJA"));
    // For a repeated log-in the window title drops the program name while the heading on the form
    // keeps it.
    form->RepeatedLogin = true;
    form->LocalizeCaptions(QStringLiteral("SVN"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Ponovna prijava"));
    EXPECT_EQ(form->Title->text(), QStringLiteral("Ponovna prijava v Dalvenor"));
    // This is a global that LocalizeCaptions writes. Left set, it would carry the last language
    // into later tests, several of which expect the Slovenian default texts.
    FallbackLanguage.clear();
}

TEST_F(LoginFormTest, BadCommandLineOptionsAreNamedAndTheProgramEnds)
{
    struct Case
    {
        QStringList Args;
        const char16_t *Text;
    };
    // An option that needs a value is bad when it is last or when another option follows it. In
    // "-SRV -HTTP" the second word is not swallowed as the server name: SRV is reported and -HTTP
    // still counts as an option. The message names the bad options in order and then lists all
    // parameters, numbered from 1.
    const Case cases[] = {
            {{QStringLiteral("-U")}, u"Sledeči parametri niso pravilno vnešeni: U.\r\n\r\nParam1=-U"},
            {{QStringLiteral("-SRV"), QStringLiteral("-HTTP")},
             u"Sledeči parametri niso pravilno vnešeni: SRV.\r\n\r\nParam1=-SRV\r\nParam2=-HTTP"},
            {{QStringLiteral("-U"), QStringLiteral("-SRV")},
             u"Sledeči parametri niso pravilno vnešeni: U, SRV.\r\n\r\nParam1=-U\r\nParam2=-SRV"},
    };
    // One profile exists, so an empty list later on means that filling was skipped, not that there
    // was nothing to offer.
    WriteProfile(HKEY_CURRENT_USER, QStringLiteral("Sales"), {{QStringLiteral("ConnectionType"), QStringLiteral("HTTP")}});
    for (const Case &c : cases) {
        auto form = NewForm(c.Args);
        dialogs.AnswerMessageBox(IDOK);
        form->show();
        ASSERT_FALSE(dialogs.Shown().empty());
        EXPECT_EQ(dialogs.Last().Text, QString::fromUtf16(c.Text));
        EXPECT_TRUE(ApplicationTerminated());
        // The flag belongs to the process, not to the form. Without the reset the next row would
        // find it already set, and so would later tests.
        ResetApplicationTerminated();
        EXPECT_EQ(form->ApplicationE->count(), 0) << "no profile list is filled";
        // Connection type 1 is HTTP, which shows that the valid option was applied although the
        // one before it was rejected.
        if (c.Args.contains(QStringLiteral("-HTTP"))) {
            EXPECT_EQ(form->ConnectionTypeIndex(), 1);
        }
        form->hide();
    }
}

TEST_F(LoginFormTest, CommandLineSetsTheFields)
{
    // "Stock" has a profile but is not named on the command line, so it must not be offered.
    // "Nobody" is the reverse: named, but without a profile.
    for (const char *name : {"Sales", "Purchasing", "Stock"})
        WriteProfile(HKEY_CURRENT_USER, QString::fromLatin1(name), {{QStringLiteral("ConnectionType"), QStringLiteral("HTTP")}});
    WriteProfile(HKEY_LOCAL_MACHINE, QStringLiteral("Machine"), {{QStringLiteral("ConnectionType"), QStringLiteral("HTTP")}});
    auto form = NewForm({QStringLiteral("Sales; ;Purchasing;Nobody"), QStringLiteral("-PROJ"), QStringLiteral("Prod"),
                         QStringLiteral("-LINK"), QStringLiteral("dv:?ActionType=1"), QStringLiteral("-DEBUG"),
                         QStringLiteral("-FIXED")});
    form->show();
    QStringList offered;
    for (int i = 0; i < form->ApplicationE->count(); ++i)
        offered << form->ApplicationE->itemText(i);
    // The blank entry is dropped, a name without a profile too, and machine-wide profiles are not listed.
    EXPECT_EQ(offered, QStringList({QStringLiteral("Sales"), QStringLiteral("Purchasing")}));
    EXPECT_EQ(form->ApplicationE->currentText(), QStringLiteral("Sales"));
    // "Prod" is none of the known words (they compare case-sensitively): it becomes an environment of its own.
    EXPECT_GE(form->VersionTypeCombo->findText(QStringLiteral("Prod")), 4);
    // The combo keeps the spelling that was typed, and only the converted name is in capitals.
    EXPECT_EQ(NativeProjectName(form->VersionTypeCombo->currentText()), QStringLiteral("PROD"));
    EXPECT_EQ(form->LinkToProcess, QStringLiteral("dv:?ActionType=1"));
    EXPECT_TRUE(form->DebugModeCB->isChecked());
    // -FIXED clears the flag that column P of the enabled-controls table stands for, and the same
    // two controls, profile choice and save, are off as a result.
    EXPECT_FALSE(form->ApplicationEnabled);
    EXPECT_FALSE(form->ApplicationE->isEnabled());
    EXPECT_FALSE(form->SaveToRegistryBtn->isEnabled());
}

TEST_F(LoginFormTest, OneInstalledCertificateIsSelectedWhateverTheProfileNames)
{
    // The profile names certificate FFFF, while the only one installed is AB12. With a single
    // certificate there is nothing to choose, so the stored id is overruled instead of leaving the
    // combo without a selection.
    WriteProfile(HKEY_CURRENT_USER, QStringLiteral("Sales"),
                 {{QStringLiteral("ConnectionType"), QStringLiteral("HTTPS")}, {QStringLiteral("DoSign"), QStringLiteral("1")},
                  {QStringLiteral("ClientCertId"), QStringLiteral("FFFF=Someone else")}});
    auto form = NewForm({QStringLiteral("Sales")}, {{QStringLiteral("AB12"), QStringLiteral("Ana Novak")}});
    form->show();
    EXPECT_EQ(form->ClientCertE->currentIndex(), 0);
    EXPECT_EQ(form->ClientCertE->toolTip(), QStringLiteral("Ana Novak"));
    EXPECT_TRUE(TPrijavaForm::Shown(form->ClientCertE));
    EXPECT_FALSE(TPrijavaForm::Shown(form->UserNameE));
    EXPECT_EQ(form->SubtitleM->toPlainText(), QStringLiteral("Izberite vaše digitalno potrdilo in kliknite gumb \"Vstopi >\"."));
}

TEST_F(LoginFormTest, PasswordShownAndHidden)
{
    auto form = NewForm();
    // The form must really be shown here, since isVisible() is true only when the parents are
    // visible too. The two buttons take turns, so exactly one of them can be seen.
    form->show();
    form->PasswordE->setText(QStringLiteral("skrito"));
    EXPECT_EQ(form->PasswordE->echoMode(), QLineEdit::Password);
    form->BtnUnlockGeslo->click();
    EXPECT_EQ(form->PasswordE->echoMode(), QLineEdit::Normal);
    EXPECT_TRUE(form->BtnLockGeslo->isVisible());
    EXPECT_FALSE(form->BtnUnlockGeslo->isVisible());
    form->BtnLockGeslo->click();
    EXPECT_EQ(form->PasswordE->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(form->BtnLockGeslo->isVisible());
    EXPECT_TRUE(form->BtnUnlockGeslo->isVisible());
}

TEST_F(LoginFormTest, AdvancedPageGrowsAndShrinksTheForm)
{
    auto form = NewForm();
    form->show();
    // The height is measured rather than written as a number, because it can vary with style and
    // font. Collapsing must return to exactly this value, so that repeated opening and closing
    // does not make the form creep.
    const int collapsed = form->height();
    EXPECT_FALSE(form->AdvancedShown());
    form->ShowAdvancedBtn->click();
    EXPECT_TRUE(form->AdvancedShown());
    EXPECT_GT(form->height(), collapsed);
    EXPECT_TRUE(form->HideAdvancedBtn->isVisible());
    EXPECT_FALSE(form->ShowAdvancedBtn->isVisible());
    form->HideAdvancedBtn->click();
    EXPECT_EQ(form->height(), collapsed);
}

TEST_F(LoginFormTest, MissingUserNameOrCertificateStopsBeforeTheServer)
{
    auto form = NewForm();
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    dialogs.AnswerMessageBox(IDOK);
    form->NextBtn->click();
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Uporabniško ime ni vpisano."));
    // A modal result of 0 means that the dialog has not been ended, so the user can correct the
    // input.
    EXPECT_EQ(form->ModalResult(), 0);
    EXPECT_EQ(ksDM, nullptr) << "no data module before the input is complete";
    // Choice 1 moves the check from the user name to the certificate. The name is still empty but
    // no longer matters, and NewForm supplied no certificates, so none can be selected.
    form->CmbCert->setCurrentIndex(1);
    dialogs.AnswerMessageBox(IDOK);
    form->NextBtn->click();
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Uporabnikovo digitalno potrdilo ni izbrano."));
}

TEST_F(LoginFormTest, OpenInBrowserOpensWebAddressesOnly)
{
    auto form = NewForm();
    // Handed to the system, a file address would open something on the local machine. The form
    // must answer with a message instead of passing it on.
    form->WEBServerSUrlE->setText(QStringLiteral("file:///etc/passwd"));
    dialogs.AnswerMessageBox(IDOK);
    form->OpenInBrowserBtnClick();
    EXPECT_TRUE(dialogs.Last().Text.contains(QStringLiteral("is not a web address")));
}

// What the log-in request carries for the user name and the password, by the certificate choice.
TEST_F(LoginFormTest, LogInRequestByCertificateChoice)
{
    // Set before the data module and the request exist, so that it is in place by the time the
    // password is encoded.
    env.SetEnv("DV_STRING_CIPHER_KEY", "login form test key");
    TksDM dm;
    struct Case
    {
        bool UserShown;
        int Cert;
        bool Asked;
        const char *User;
        bool PasswordSent, SessionKeepsIt;
    };
    // The user name is sent only when its field is shown, and is trimmed: " ana " becomes "ana".
    // The password is sent with choices 0 and 2, and with 1 only when it was asked for. In that
    // third row it goes into the request, but the session does not keep it.
    const Case cases[] = {
            {true, 0, false, "ana", true, true},
            {false, 1, false, "", false, false},
            {false, 1, true, "", true, false},
            {false, 2, false, "", true, true},
    };
    for (const Case &c : cases) {
        // A known marker, restored for each row, makes it possible to tell "left alone" from
        // "replaced" without knowing the stored form of the password.
        dm.Password = QStringLiteral("before");
        // A new document per row keeps elements of an earlier request out of this one.
        TXMLDocument doc;
        IXMLRequest request = dm.GetNullRequest(doc);
        TLoginInput input;
        input.UserName = QStringLiteral(" ana ");
        input.Password = QStringLiteral("geslo");
        input.UserNameShown = c.UserShown;
        input.CertChoice = c.Cert;
        input.PasswordAsked = c.Asked;
        FillLoginRequest(dm, request, input);
        const IXMLBody body = request.Body();
        EXPECT_EQ(body.ChildValue("LoginUsername"), QString::fromLatin1(c.User)) << "cert " << c.Cert;
        EXPECT_EQ(!body.ChildValue("LoginPassword").isEmpty(), c.PasswordSent) << "cert " << c.Cert;
        EXPECT_NE(body.ChildValue("LoginPassword"), QStringLiteral("geslo")) << "never in clear";
        EXPECT_EQ(dm.Password != QStringLiteral("before"), c.SessionKeepsIt) << "cert " << c.Cert;
        // The version has a fixed width of 12 characters, whichever certificate choice is made.
        EXPECT_EQ(body.ChildValue("ClientProductVersion").size(), 12);
    }
}

TEST(LoginHelpers, NormalizeServerUrlForAFirstLogIn)
{
    // The form is not handed this object, yet its calls change it, so the data module has to exist
    // before the form is used. Being declared first, it is also destroyed last.
    TksDM dm;
    TPrijavaForm form;
    struct Case
    {
        int Type;
        const char *Url, *Scheme, *Expected;
        bool NewServer;
        const char *ServerUrl;
    };
    // For types 1 and 2 the address must end in the server library: a trailing slash is not
    // doubled, and a name already there is recognised in any case and kept as typed. A missing
    // scheme is added, also in front of "//srv". A last part "DVNET" is replaced by the library
    // name, while ServerURL keeps the original address. Type 3 leaves the address as it is.
    const Case cases[] = {
            {1, "http://srv/scripts", "http", "http://srv/scripts/httpsrvr.dll", false, ""},
            {1, "http://srv/scripts/", "http", "http://srv/scripts/httpsrvr.dll", false, ""},
            {1, "http://srv/scripts/HttpSrvr.dll", "http", "http://srv/scripts/HttpSrvr.dll", false, ""},
            {1, "srv/scripts", "http", "http://srv/scripts/httpsrvr.dll", false, ""},
            {2, "//srv/scripts", "https", "https://srv/scripts/httpsrvr.dll", false, ""},
            {2, "https://srv/app/DVNET", "https", "https://srv/app/httpsrvr.dll", true, "https://srv/app/DVNET"},
            {3, "https://web/dvnet", "https", "https://web/dvnet", true, "https://web/dvnet"},
    };
    form.WebAppBackupURL = QStringLiteral("https://backup");
    for (const Case &c : cases) {
        // Only ServerURL is cleared between rows. The two flags carry over, which is why the rows
        // expecting false stand before those expecting true.
        dm.ServerURL.clear();
        form.ConnectionTypeE->setCurrentIndex(c.Type);
        EXPECT_EQ(form.NormalizeServerUrl(QString::fromLatin1(c.Url), QString::fromLatin1(c.Scheme)),
                  QString::fromLatin1(c.Expected))
                << c.Url;
        EXPECT_EQ(dm.CallNewSrv, c.NewServer) << c.Url;
        EXPECT_EQ(dm.CallNewSrvReq, c.NewServer) << c.Url;
        EXPECT_EQ(dm.ServerURL, QString::fromLatin1(c.ServerUrl)) << c.Url;
        if (c.NewServer) {
            EXPECT_EQ(dm.BackupServerURL, QStringLiteral("https://backup"));
        }
    }
}

TEST(LoginHelpers, HostsDomainsAndProxyModes)
{
    // Scheme, path and port are cut off, but a user part before "@" stays in the result.
    const std::pair<const char *, const char *> hosts[] = {
            {"http://srv.example.com:8080/scripts", "srv.example.com"}, {"https://srv/scripts/httpsrvr.dll", "srv"},
            {"srv/x", "srv"}, {"http://srv", "srv"}, {"user@srv:1", "user@srv"}};
    for (const auto &[url, host] : hosts)
        EXPECT_EQ(HostFromUrl(QString::fromLatin1(url)), QString::fromLatin1(host)) << url;
    // The domain is the part before a backslash or after "@". The default is used only when the
    // name has neither.
    const std::tuple<const char *, const char *, const char *> domains[] = {
            {"SORVEL\\ana", "", "SORVEL"}, {"ana@sorvel.si", "", "sorvel.si"}, {"ana", "DEFAULT", "DEFAULT"}};
    for (const auto &[user, def, domain] : domains)
        EXPECT_EQ(UserDomain(QString::fromLatin1(user), QString::fromLatin1(def)), QString::fromLatin1(domain)) << user;
    // Digits count only from 0 to 2, so "3" falls back to 0. The words of the different caption
    // languages map to the same index, compared case-sensitively: "BYPASS" gives 1, "bypass" gives
    // 0. Empty or unknown text also means 0.
    const std::pair<const char *, int> modes[] = {{"0", 0}, {"1", 1}, {"2", 2}, {"3", 0},     {"BYPASS", 1},
                                                   {"ZAOBIDI", 1}, {"SET", 2}, {"UPORABI", 2}, {"UPOTREBI", 2},
                                                   {"bypass", 0}, {"PRIVZETO", 0}, {"", 0}};
    for (const auto &[text, index] : modes)
        EXPECT_EQ(ProxyTypeIndex(QString::fromLatin1(text)), index) << text;
}

TEST(LoginHelpers, SelfUpdateCommandLineCarriesTheChosenProfile)
{
    const QStringList args{QStringLiteral("-U"), QStringLiteral("ana"), QStringLiteral("Purchasing")};
    // The old profile word, given as the last argument, is left out and the chosen profile put at
    // the end. Each argument is quoted and preceded by a space, so the result can follow a program
    // path directly.
    EXPECT_EQ(SelfUpdateCommandLine(args, QStringLiteral("Sales"), QStringLiteral("Purchasing")),
              QStringLiteral(" \"-U\" \"ana\" \"Sales\""));
    EXPECT_EQ(SelfUpdateCommandLine(args.mid(0, 2), QStringLiteral("Sales"), QString()),
              QStringLiteral(" \"-U\" \"ana\" \"Sales\""));
    // Here the chosen name differs from the old word only in case, and the spelling already on the
    // command line is kept.
    EXPECT_EQ(SelfUpdateCommandLine(args, QStringLiteral("purchasing"), QStringLiteral("Purchasing")),
              QStringLiteral(" \"-U\" \"ana\" \"Purchasing\""));
}

TEST(LoginHelpers, ProfileWordSplitsIntoAllowedProfiles)
{
    EXPECT_EQ(SplitProfileWord(QStringLiteral("Sales; ;Purchasing")),
              QStringList({QStringLiteral("Sales"), QStringLiteral("Purchasing")}));
    // Blank parts are dropped after trimming, so a word made of separators alone yields an empty
    // list, not a list of empty names.
    EXPECT_TRUE(SplitProfileWord(QStringLiteral("; ;")).isEmpty());
    EXPECT_TRUE(LanguageListHas(QStringLiteral("SVN;USA"), QStringLiteral("USA")));
    // Whole entries are compared, so "US" is not found inside "USA", and an empty code matches
    // nothing.
    EXPECT_FALSE(LanguageListHas(QStringLiteral("SVN;USA"), QStringLiteral("US")));
    EXPECT_FALSE(LanguageListHas(QStringLiteral("SVN;USA"), QString()));
}

} // namespace
