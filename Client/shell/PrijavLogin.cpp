// The login form's forward button: the log-in through the session layer, the self-update, the redirect to
// the web application server, the metadata update and the main window.
#include "Client/shell/PrijavForm.h"
#include "Client/actions/TActionWizards.h"
#include "Client/shell/ChPwdWiz.h"

#include "Client/ClientVersion.h"
#include "Client/helpers/TWaitMessage.h"
#include "Client/helpers/kBase64Texts.h"
#include "Client/helpers/kDocumentFolders.h"
#include "Client/helpers/kInstallerPackages.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kProjectFolders.h"
#include "Client/helpers/kQtTranslations.h"
#include "Client/helpers/kSelfUpdate.h"
#include "Client/helpers/kShellHelpers.h"
#include "Client/helpers/kSystemVariables.h"
#include "Client/session/TksDM.h"
#include "Client/session/kNetClientFiles.h"
#include "Client/shell/ChPwdWiz.h"
#include "Client/shell/kAppMsgH.h"
#include "Client/shell/kConnectionProfiles.h"
#include "Client/shell/kMainWindowOpener.h"
#include "Client/shell/kStartup.h"
#include "Client/transport/TDCOMConnection.h"
#include "Client/transport/TNetClient.h"
#include "Client/transport/TNtfThread.h"
#include "Client/session/kSessionLogin.h"
#include "Client/transport/kWebConnection.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/Variant.h"
#include "Platform/ui/Colors.h"
#include "Platform/ui/DialogService.h"
#include "Platform/xml/XMLDocument.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Redirects one log-in follows before it gives up on a server that keeps answering with one.
constexpr int kMaxRedirects = 3;

// Only the last suffix is exchanged: "client.v2.exe" becomes "client.v2.map", and a name without a
// suffix simply gets ".map". The result is an absolute path beside the given file.
QString WithMapExtension(const QString &path)
{
    const QFileInfo fi(path);
    return fi.absolutePath() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".map");
}

// Reads one server variable as text. Before the variables' data set exists or is open the answer
// is an empty string, so callers treat empty as "not set" and need no check of their own.
QString VariableText(TksDM &dm, const char *code)
{
    if (!dm.ksVariableCDS || !dm.ksVariableCDS->Active())
        return QString();
    TClientDataSetRecords variables(dm.ksVariableCDS.get());
    return GetVariableValue(QString::fromLatin1(code), &variables, false).ToString();
}

} // namespace

// The part up to "//" is cut off first, since otherwise the colon of the scheme would be taken for
// the one before the port. "https:" followed by "//host:8443/app" is cut to "host:8443/app" and
// gives "host"; a text without colon or slash comes back whole.
QString HostFromUrl(const QString &url)
{
    QString host = url;
    const qsizetype slashes = host.indexOf(QLatin1String("//"));
    if (slashes >= 0)
        host = host.mid(slashes + 2);
    const qsizetype colon = host.indexOf(QLatin1Char(':'));
    if (colon >= 0)
        return host.left(colon);
    const qsizetype slash = host.indexOf(QLatin1Char('/'));
    return slash >= 0 ? host.left(slash) : host;
}

QString UserDomain(const QString &userName, const QString &defaultDomain)
{
    const qsizetype backslash = userName.indexOf(QLatin1Char('\\'));
    if (backslash >= 0)
        return userName.left(backslash);
    const qsizetype at = userName.indexOf(QLatin1Char('@'));
    if (at >= 0)
        return userName.mid(at + 1);
    return defaultDomain;
}

// With the argument "Test", the profile word "Test" and the chosen profile "Prod", the result is
// "Prod" in quotes after a blank. With an empty profile word the same call keeps "Test" and
// appends "Prod" as a further argument. A choice that differs only in case leaves the arguments as
// they were.
QString SelfUpdateCommandLine(const QStringList &arguments, const QString &chosenProfile,
                              const QString &defaultApplication)
{
    QString text;
    for (const QString &argument : arguments)
        text += QStringLiteral(" \"") + argument + QLatin1Char('"');
    if (chosenProfile.compare(defaultApplication, Qt::CaseInsensitive) != 0) {
        if (!defaultApplication.isEmpty() && text.contains(defaultApplication))
            text.replace(defaultApplication, chosenProfile);
        else
            text += QStringLiteral(" \"") + chosenProfile + QLatin1Char('"');
    }
    return text;
}

// Turns the typed address into the one the web connection calls and, on a first log-in, also
// decides whether the session uses the new server, so it changes the data module besides returning
// a text. With the scheme "https", "host/app/dvnet" loses its ending, gains "/httpsrvr.dll", then
// the leading "//", and last "https:". An address that already names its scheme keeps it, whatever
// Scheme says.
QString TPrijavaForm::NormalizeServerUrl(const QString &Url, const QString &Scheme)
{
    QString url = Url;
    // A repeated log-in skips this block, so CallNewSrv, ServerURL and BackupServerURL stay as the
    // session already holds them.
    if (!RepeatedLogin && ksDM) {
        TksDM &dm = *ksDM;
        if (ConnectionTypeIndex() == 3) {
            // The web application's address is used exactly as typed; the library name and the
            // scheme added further down are not for it.
            dm.CallNewSrv = dm.CallNewSrvReq = true;
            dm.ServerURL = url;
            dm.BackupServerURL = WebAppBackupURL;
            return url;
        }
        dm.CallNewSrv = dm.CallNewSrvReq = url.endsWith(QLatin1String("/dvnet"), Qt::CaseInsensitive);
        if (dm.CallNewSrv) {
            // ServerURL must be taken before the cut below, because it keeps the "/dvnet" ending
            // while the returned address loses those six characters.
            dm.ServerURL = url;
            dm.BackupServerURL = WebAppBackupURL;
            url.chop(6);
        }
    }
    // The library name may stand anywhere in the address, so one that has something after the name
    // is not extended a second time.
    if (!url.contains(QLatin1String("HTTPSRVR.DLL"), Qt::CaseInsensitive)) {
        if (!url.endsWith(QLatin1Char('/')))
            url += QLatin1Char('/');
        url += QStringLiteral("httpsrvr.dll");
    }
    if (!url.startsWith(QLatin1String("HTTP"), Qt::CaseInsensitive)) {
        if (!url.startsWith(QLatin1String("//")))
            url.prepend(QStringLiteral("//"));
        url.prepend(Scheme + QLatin1Char(':'));
    }
    return url;
}

// Writes the redirect into the form's own controls, because the next LoginAttempt reads its
// connection from there. The profile is saved only when a value really differs, so a second call
// with the same values writes nothing and returns false.
bool TPrijavaForm::ApplyWebAppRedirect(const QString &Address, const QString &Address2, const QString &Application)
{
    bool changed = false;
    if (ConnectionTypeIndex() != 3) {
        ConnectionTypeE->setCurrentIndex(3);
        changed = true;
    }
    if (WEBServerSUrlE->text() != Address) {
        WEBServerSUrlE->setText(Address);
        changed = true;
    }
    if (ApplicationIdE->text() != Application) {
        ApplicationIdE->setText(Application);
        changed = true;
    }
    // An empty second address means that none was given; the backup address already known is then
    // kept.
    if (!Address2.isEmpty() && WebAppBackupURL != Address2) {
        WebAppBackupURL = Address2;
        changed = true;
    }
    if (changed) {
        SaveConnectionProfile(false, true, true, false, true, false);
        UpdateFieldVisibility();
    }
    return changed;
}

// Goes through the button so that its state counts: Qt ignores click() on a disabled button.
void TPrijavaForm::RunLogin() { NextBtn->click(); }

bool ShowRepeatedLoginForm()
{
    // Without a data module there is no session to renew, which counts as not logged in.
    if (!ksDM)
        return false;
    TPrijavaForm form;
    form.RepeatedLogin = true;
    // A new form starts with ShowAllCerts off, so the session's setting is carried over before the
    // form is shown.
    form.ShowAllCerts = ksDM->ShowAllCerts;
    return Dialogs().ExecModalForm(&form) == mrOk;
}

// Checks the entries, then runs attempts until one ends for good. The modal result tells the
// outcome: mrOk after a log-in, mrCancel when the form must close without one, and 0 when it stays
// open for another try.
void TPrijavaForm::NextBtnClick()
{
    TWizardForm::NextBtnClick();
    // The base class left no result, so the step forward was not accepted and no log-in starts.
    if (ModalResult() == 0)
        return;
    // The base class's result would close the form at once. It is taken back here, and
    // LoginAttempt sets a new one when the form may really close.
    SetModalResult(0);
    showFailure = true;
    failurePrefix = true;
    if (Shown(UserNameE) && UserNameE->text().trimmed().isEmpty()) {
        ShowInfoBox(Localize(3, QStringLiteral("Uporabniško ime ni vpisano.")));
        SafeSetFocus(UserNameE);
        return;
    }
    if (Shown(ClientCertE) && (ClientCertE->count() == 0 || ClientCertE->currentIndex() < 0)) {
        ShowInfoBox(Localize(4, QStringLiteral("Uporabnikovo digitalno potrdilo ni izbrano.")));
        SafeSetFocus(ClientCertE);
        return;
    }
    // The count starts anew with each click and is shared by the attempts of that click, which is
    // what makes the redirect limit work across them.
    int redirects = 0;
    passwordRefused = false;
    // The body is empty because the attempt does all the work. Again comes back only after a
    // redirect, and the redirect limit ends the loop.
    while (LoginAttempt(redirects) == TAttemptEnd::Again) {
    }
    // The typed password is not kept once the log-in is over, nor when the server refused it. An attempt
    // that the user's own answer stopped (a question of the server answered No) keeps it for the next try.
    if (ModalResult() != 0 || passwordRefused)
        PasswordE->clear();
    if (ksDM)
        ksDM->_ClientLog(QStringLiteral("Finished Vstop - prijava"));
}

// Runs one complete log-in: settings into the data module, request, update check, redirect, then
// the session's start. Done means only that no further attempt follows, not that the user is
// logged in; the modal result tells that. Failures are caught at the end, so that the form can be
// used again.
TPrijavaForm::TAttemptEnd TPrijavaForm::LoginAttempt(int &redirects)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Override cursors are stacked in Qt, so each set needs its restore; the guard does it on
    // every return and exception.
    auto cursor = ScopeGuard([] { QApplication::restoreOverrideCursor(); });
    try {
        // Locked for the whole attempt, since events are processed while it runs. Paths that let
        // the user try again must unlock the controls themselves.
        EnableControls(false);
        if (!ksDM) {
            // The data module lives as long as the application; the program entry takes it over.
            auto *created = new TksDM(QCoreApplication::instance());
            // The windows the server's messages open for the session.
            created->ChangePasswordForm = ShowChangePasswordWizard;
            created->InputValueWizard = AskOneValue;
            // Copied only when the data module is created. Later attempts, also those after a
            // redirect, find it in place and leave both values alone.
            if (!RepeatedLogin) {
                created->TLS = TLS;
                created->ShowAllCerts = ShowAllCerts;
            }
        }
        // Relies on the constructor above having set ksDM when there was none.
        TksDM &dm = *ksDM;
        // Set anew for each attempt, so that the server's question reaches the form that is
        // logging in now.
        dm.LoginFormAskPassword = [this](const QString &userName) { GetPwdForUser = userName; };
        if (!dm.RepeatLoginForm)
            dm.RepeatLoginForm = ShowRepeatedLoginForm;
        // Step 6: the session's settings from the form.
        const QString nativeProject = NativeProjectName(VersionTypeCombo->currentText());
        dm.ProjectName = nativeProject;
        dm.DebugMode = DebugModeCB->isChecked();
        dm.DoSign = UsesCertificate();
        // A combo box with nothing selected has index -1, which counts as 0, no certificate.
        dm.CertLoginType = qMax(0, CmbCert->currentIndex());
        dm.TranslateMode = PrevajanjeCB->isChecked();
        if (dm.TranslateMode)
            dm.ClientMode = 2;
        // Step 7: the connection of the chosen type.
        const int type = ConnectionTypeIndex();
        // Types 1 to 3 share the web connection: 1 reads the HTTP address field, while 2 and 3
        // read the HTTPS one.
        if (type >= 1 && type <= 3) {
            TkWebConnection &web = *dm.WebConnection;
            web.ServerGUID = ProjectServerGuid(nativeProject);
            // Must come before the proxy settings, because the bypass takes its host from
            // web.URL(). NormalizeServerUrl also sets the CallNewSrv flags that are read further
            // down.
            web.SetURL(type == 1 ? NormalizeServerUrl(WEBServerUrlE->text().trimmed(), QStringLiteral("http"))
                                 : NormalizeServerUrl(WEBServerSUrlE->text().trimmed(), QStringLiteral("https")));
            // The connection object outlives the attempt, so a proxy or password of an earlier try
            // would stay in force unless cleared. Choices other than 1 and 2 leave all four empty.
            web.Proxy.clear();
            web.ProxyByPass.clear();
            web.ProxyUserName.clear();
            web.ProxyPassword.clear();
            switch (ProxyTypeE->currentIndex()) {
            case 1:
                // Bypass: the server is reached directly, whatever proxy the environment names.
                web.ProxyByPass = HostFromUrl(web.URL());
                break;
            case 2:
                web.Proxy = ProxyE->text().trimmed();
                if (Proxy_Auth) {
                    web.ProxyUserName = Proxy_Username;
                    web.ProxyPassword = Proxy_Password;
                }
                break;
            default:
                break;
            }
            dm.ActiveConnection = &web;
        } else if (type == 0 || type == 4) {
            TDCOMConnection &dcom = *dm.DCOMConnection;
            if (type == 4) {
                dcom.DllPath = DCOMServerNameE->text().trimmed();
                dcom.SQLServerName = SQLServerNameE->text().trimmed();
                dcom.SQLDatabaseName = SQLDatabaseNameE->text().trimmed();
            } else {
                dcom.ComputerName = DCOMServerNameE->text().trimmed();
            }
            dcom.ServerGUID = ProjectServerGuid(nativeProject);
            dm.ActiveConnection = &dcom;
        } else {
            throw Exception(QStringLiteral("No connection type is chosen."));
        }
        // Step 8.
        dm.ConnectionType = ConnectionTypeE->currentText();
        dm.ProxyType = ProxyTypeE->currentText();
        // A first log-in to the web application names no SQL server or database; in all other
        // cases the fields' texts count.
        if (!RepeatedLogin && type == 3) {
            dm.SQLServerName.clear();
            dm.SQLDatabaseName.clear();
        } else {
            dm.SQLServerName = SQLServerNameE->text().trimmed();
            dm.SQLDatabaseName = SQLDatabaseNameE->text().trimmed();
        }
        dm.PlainSQLServerName = dm.SQLServerName;
        dm.LoginUserName = UserNameE->text().trimmed();
        dm.UseWebApp = type == 3;
        dm.ApplicationId = ApplicationIdE->text();
        // Step 9.
        dm.Language = SelectedLanguageCode();
        FallbackLanguage = dm.Language;
        if (!RepeatedLogin)
            dm.ApplicationFriendlyName = ApplicationE->currentText();
        // Step 10.
        if (Shown(ClientCertE))
            dm.SelectedCertificateThumbprint = SelectedThumbprint();
        if (UsesCertificate())
            dm.SelectedCertificateSubject = ClientCertE->currentText();
        dm.LinkToProcess = LinkToProcess;
        // Has to run before the version comparison below and the one that leads to the web
        // application switch, since both read Quellith_Version.
        NetClientFileVersion(dm.Quellith_Version);
        // CallNewSrvReq keeps what the address asked for, while CallNewSrv may be turned off here
        // by the version. Without the request the version is not looked at.
        if (dm.CallNewSrvReq)
            dm.CallNewSrv = IsNewerVersion(QStringLiteral("1.12.0.0"), dm.Quellith_Version);
        // The disabled form and the log-in's wait text are painted together, once, as the events run: the
        // text the request shows again is already there, so that the form is not laid out and painted a
        // second time.
        ShowWaitLabel(MSGLabel, LoginWaitText(), true);
        QCoreApplication::processEvents();
        // Step 11.
        if (!IsNet48Installed()) {
            ShowErrorBox(::DoLocalize(1097, QStringLiteral("Za delovanje morate imeti nameščen .Net Framework 4.8 ali več.")));
            TerminateApplication();
            return TAttemptEnd::Done;
        }
        // Steps 12 and 13: the request and its reply.
        TLoginInput input;
        input.UserName = UserNameE->text();
        input.Password = PasswordE->text();
        input.NumWrongPwd = NumWrongPwd;
        input.Repeated = RepeatedLogin;
        input.CertChoice = qMax(0, CmbCert->currentIndex());
        input.UserNameShown = Shown(UserNameE);
        input.PasswordAsked = !GetPwdForUser.isEmpty();
        dm._ClientLog(QStringLiteral("ClientVersion: ") + ClientVersion::VersionDigits());
        dm._ClientLog(QStringLiteral("SQL: ") + dm.SQLServerName + QLatin1Char('/') + dm.SQLDatabaseName);
        const TLoginResult result = LogInToServer(dm, *LoginRequestDoc, input, false, MSGLabel, false);
        input.Password.fill(QLatin1Char(' '));
        if (dm.NetClient)
            dm.NetClient->LoginWasSuccessful();
        // The order of the checks below matters: too many wrong passwords, then a server this
        // client cannot use, then an abandoned log-in. What is left is an ordinary failure that
        // the user may try to correct.
        if (!result.Ok) {
            // Compared before the new count is stored. A rise from 1 to 2 marks the password as
            // refused, and NextBtnClick then clears the field; a count that stays at 1 lets the
            // typed password stand.
            passwordRefused = result.NumWrongPwd > NumWrongPwd;
            NumWrongPwd = result.NumWrongPwd;
            if (NumWrongPwd >= 99) {
                SetModalResult(mrCancel);
                return TAttemptEnd::Done;
            }
            if (result.ReplyRequestType == 50 || result.ReplyRequestType == 51) {
                // The controls stay disabled: this client cannot log in to that server at all.
                ShowErrorBox(result.ErrorText);
                return TAttemptEnd::Done;
            }
            if (result.Abandoned) {
                SetModalResult(mrCancel);
                return TAttemptEnd::Done;
            }
            EnableControls(true);
            MSGLabel->hide();
            // When no password field is shown, the certificate list is the control left to
            // correct.
            SafeSetFocus(Shown(PasswordE) ? static_cast<QWidget *>(PasswordE) : ClientCertE);
            return TAttemptEnd::Done;
        }
        // Step 14: what the reply adds to the session.
        dm.DefaultColor = ColorToQColor(StringToColor(ColorBoxValue().isEmpty() ? QStringLiteral("clWindow") : ColorBoxValue()));
        // Left out while other instances run, as their temporary files may still be in use.
        // Without a message handler no other instance is known and the purge runs.
        if (!RepeatedLogin && !(AppMsgHandler && AppMsgHandler->MultipleInstances()))
            PurgeOldTempFoldersAside(dm.ApplicationId, dm.kuaSessionId);
        ServerSupportedLanguages = result.Values.SupportedLanguages;
        if (dm.CallNewSrv && dm.NetClient)
            dm.NetClient->SetUserAdminLevel(dm.UserIsAdmin);
        // Taken once more after the reply, so that a language changed during the log-in is
        // followed by the fallback texts and by Qt's own.
        FallbackLanguage = dm.Language;
        UseQtTranslationsFor(dm.Language);
        GetPwdForUser.clear();
        // Step 15.
        if (!RepeatedLogin)
            dm.DoOnCreate(this);
        else if (dm.NtfThread)
            dm.NtfThread->SetSessionId(QString::number(dm.kuaSessionId));
        // Step 16: the log-in's values of the profile.
        SaveConnectionProfile(true, false, false, false, false, false);
        // Step 17 fetches nothing: the libraries it names are the system's own here.
        const bool redirect = result.Values.RedirectPending();
        // On a redirect the file downloads below name the database they are meant for; otherwise
        // the catalog is empty.
        const QString catalog = redirect ? dm.SQLDatabaseName : QString();
        // Step 19: a newer client on the server replaces this one.
        const QString product = ClientVersion::VersionDigits();
        // Any difference counts, not just a higher number. If ClientVersion matches but the
        // server's product version is "5.2" against "5.1" here, the update is due; an empty
        // product version on either side is not compared.
        const bool updateDue = product != dm.ClientVersion ||
                               (!product.isEmpty() && !dm.ClientProductVersion.isEmpty() &&
                                product != dm.ClientProductVersion);
        dm._ClientLog(QStringLiteral("Version: ") + product + QStringLiteral(" / ") + dm.ClientVersion);
        // Stands before the redirect, so a client that differs is replaced first and the redirect
        // is not followed in this run.
        if (updateDue) {
            SelfUpdate(catalog);
            return TAttemptEnd::Done;
        }
        // Step 20: the program's map file.
        const QString mapFile = WithMapExtension(ProgramPath);
        // Fetched only when absent. A folder that cannot be written to is passed over silently,
        // and the log-in goes on without the file.
        if (!QFileInfo::exists(mapFile) && IsFolderWritable(QFileInfo(ProgramPath).absolutePath())) {
            MSGLabel->setText(LocalizeWithArgs(644, QStringLiteral("Poteka usklajevanje datoteke %s1% ..."),
                                               {QFileInfo(mapFile).fileName()}));
            MSGLabel->show();
            WriteFilePackage(dm.GetFileFromServer(QStringLiteral("DalvenorMap"), catalog), mapFile);
            MSGLabel->hide();
        }
        // Step 21.
        if (RepeatedLogin) {
            // A repeated log-in ends here: the redirect, the session's start and the main window
            // below belong to the first log-in alone.
            dm.UpdateLocalTables(false, MSGLabel);
            SetModalResult(mrOk);
            return TAttemptEnd::Done;
        }
        // Step 22.
        if (redirect) {
            // Three redirects are followed; the fourth makes the count 4 and ends the log-in with
            // an error.
            if (++redirects > kMaxRedirects)
                throw Exception(QStringLiteral("The server redirected the log-in more than %1 times; the last address "
                                               "was \"%2\".")
                                        .arg(kMaxRedirects)
                                        .arg(result.Values.RedirAddress));
            // The return value is not needed: the next attempt runs even when the form already
            // held these values, and the limit above stops a server that repeats itself.
            ApplyWebAppRedirect(result.Values.RedirAddress, result.Values.RedirAddress2, result.Values.RedirApplication);
            return TAttemptEnd::Again;
        }
        // Step 23.
        if (PosodobiChk->isChecked())
            dm.DeleteCurrentUser(2);
        dm._ClientLog(QStringLiteral("DoAfterCreate"));
        // A refusal here ends the attempt without a message: EAbort leads to the handler that only
        // unlocks the form and hides the wait text.
        if (!dm.DoAfterCreate(PosodobiChk->isChecked(), MSGLabel)) {
            showFailure = false;
            throw EAbort();
        }
        // Step 24.
        if (LoginAddinOffers)
            LoginAddinOffers(*this);
        // Step 25.
        if (dm.CallNewSrv) {
            const QString install = VariableText(dm, "InstallChromium");
            if (install == QLatin1String("1") || install == QLatin1String("2")) {
                // Has its own handler so that a failed installation is reported but does not undo
                // the log-in; UseChromiumBrowser is then not set here.
                try {
                    UpgradeChromium();
                    dm.UseChromiumBrowser = true;
                } catch (const std::exception &e) {
                    ShowErrorBox(QStringLiteral("Chromium installation error: ") + QString::fromUtf8(e.what()));
                }
            }
        }
        // Step 26.
        if (!redirect && type != 0 && type != 4 && IsNewerVersion(QStringLiteral("1.22.0.0"), dm.Quellith_Version))
            WebApplicationSwitch();
        // Step 27.
        dm.ApplicationTitle = result.Values.ApplicationTitle;
        dm._ClientLog(QStringLiteral("Main window"));
        if (OpenMainWindow)
            OpenMainWindow();
        // Set only after the main window was opened, so an exception from opening it leaves the
        // log-in form on the screen.
        SetModalResult(mrOk);
        return TAttemptEnd::Done;
    } catch (const EAbort &) {
        // This handler must stay before the general one, which could otherwise catch EAbort and
        // show a message for a silent stop.
        EnableControls(true);
        MSGLabel->hide();
    } catch (const std::exception &e) {
        EnableControls(true);
        MSGLabel->hide();
        if (showFailure) {
            const QString text = QString::fromUtf8(e.what());
            // The prefix puts the reason into the text "log-in did not succeed"; SelfUpdate turns
            // it off for messages that are complete in themselves.
            ShowServerMessage(failurePrefix ? LocalizeWithArgs(15, QStringLiteral("Prijava v ") + dvAppName +
                                                                       QStringLiteral(" ni uspela: %s1%."),
                                                               {text})
                                            : text);
        }
        SafeSetFocus(Shown(PasswordE) ? static_cast<QWidget *>(PasswordE) : ClientCertE);
    }
    return TAttemptEnd::Done;
}

// Replaces the running program with the server's and restarts it. The conditions are checked first
// and both files are fetched before anything is replaced, so a failure up to then leaves the
// installed program as it was. Failures are thrown and shown by LoginAttempt.
void TPrijavaForm::SelfUpdate(const QString &catalog)
{
    TksDM &dm = *ksDM;
    const QString folder = QFileInfo(ProgramPath).absolutePath();
    if (!IsFolderWritable(folder)) {
        // Without the prefix the message type marker stays at the very start of the text that
        // ShowServerMessage receives.
        failurePrefix = false;
        throw Exception(QStringLiteral("!MSGTYPE_WARNING!") +
                        Localize(1605, QStringLiteral("Obstaja nova verzija sistema, vendar avtomatska posodobitev "
                                                      "odjemalca ni predvidena.")) +
                        QStringLiteral("\r\nObrnite se na vzdrževalca sistema."));
    }
    // Asks again after each OK until no other instance is left. Cancel is the preselected button,
    // and any answer but OK stops the log-in.
    while (AppMsgHandler && AppMsgHandler->MultipleInstances()) {
        TMessageBoxRequest box;
        box.Owner = DialogOwnerHandle();
        box.Text = Localize(16, QStringLiteral("Zaradi uskladitve odjemalca in strežnika je potrebno zapreti vse "
                                               "pojavitve programa.")) +
                   QStringLiteral("\r\nZaprite vse pojavitve programa.");
        box.Flags = MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2;
        if (Dialogs().MessageBox(box) != IDOK) {
            failurePrefix = false;
            throw Exception(Localize(17, QStringLiteral("Odjemalec in strežnik nista usklajena. Nadaljevanje ni možno.")));
        }
    }
    const QString newExe = CreateTempFileName(dm.ApplicationId, dm.kuaSessionId);
    const QString newMap = CreateTempFileName(dm.ApplicationId, dm.kuaSessionId);
    // Covers both files on every way out, including a download that fails halfway. Removing a file
    // that is no longer there does no harm.
    auto removeTemporary = ScopeGuard([&] {
        QFile::remove(newExe);
        QFile::remove(newMap);
    });
    MSGLabel->setText(Localize(2, QStringLiteral("Poteka usklajevanje odjemalca in strežnika...")));
    MSGLabel->show();
    WriteFilePackage(dm.GetFileFromServer(QStringLiteral("Dalvenor"), catalog), newExe);
    WriteFilePackage(dm.GetFileFromServer(QStringLiteral("DalvenorMap"), catalog), newMap);
    MSGLabel->hide();
    // The new program's signature is checked before anything moves; a refused file is deleted there.
    TSelfUpdateSeams seams;
    seams.Publishers = UpdatePublishers;
    // The restarted program gets the profile chosen in the form, even when this one was started
    // with another.
    const QString arguments = SelfUpdateCommandLine(ProgramArguments, ApplicationE->currentText(), DefaultApplication);
    dm._ClientLog(QStringLiteral("Self-update"));
    ReplaceExecutableAndRestart(ProgramPath, newExe, newMap, arguments, seams);
    // Closes the form without a log-in, as the restarted program takes over. It is not reached
    // when the replacement throws.
    SetModalResult(mrCancel);
}

// Moves the saved profile to the web application when the server's variables ask for it. Nothing
// happens unless both an address and an application are given.
void TPrijavaForm::WebApplicationSwitch()
{
    TksDM &dm = *ksDM;
    QString address = VariableText(dm, "WebAppAddress");
    const QString address2 = VariableText(dm, "WebAppAddress2");
    const QString application = VariableText(dm, "WebAppApplication");
    // With the user name hidden the domain stays empty, even if the server names a default one.
    const QString domain = Shown(UserNameE) ? UserDomain(UserNameE->text(), VariableText(dm, "LogOnToDomain")) : QString();
    if (!domain.isEmpty()) {
        // An address given for domain users goes before the general one, which remains in use when
        // the special one is empty.
        const QString domainAddress = VariableText(dm, "Domain_WebAppAddress");
        if (!domainAddress.isEmpty())
            address = domainAddress;
    }
    if (address.isEmpty() || application.isEmpty())
        return;
    bool ok = false;
    int push = VariableText(dm, "WebAppAddressPushType").toInt(&ok);
    // A missing variable or one that is not a number counts as 1, the switch for everybody.
    if (!ok)
        push = 1;
    const bool allowed = push == 1 || (push == 2 && !domain.isEmpty()) || (push == 3 && domain.isEmpty());
    // This log-in goes on as it is; the changed profile serves the next start.
    if (allowed)
        ApplyWebAppRedirect(address, address2, application);
}
