#pragma once

#include "Client/shell/WizForm.h"
#include "Client/shell/kAppMsgH.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QToolButton;
class TRegistry;
class TXMLDocument;
struct TLoginReplyValues;

// One installed certificate as the certificate list shows it.
struct TCertificateEntry
{
    QString Thumbprint;
    QString DisplayName;
};

// The login window: the connection profile, the user's name and password or a client certificate, the
// session's language, and an advanced page with the server address, connection type, environment, proxy
// and a few switches. The forward button logs in (PrijavLogin.cpp); profiles are loaded and saved in
// PrijavProfiles.cpp. The program entry shows it for the first log-in; the session layer shows it again
// in its repeated mode after the server ended the session, where only the password can be entered.
//
// Connection types (ConnectionTypeE items): 0 DCOM, 1 HTTP, 2 HTTPS, 3 dvWeb, 4 DLL. Certificate choice
// (CmbCert): 0 none, 1 the certificate, 2 certificate and password.
class TPrijavaForm : public TWizardForm, public IkLoginLinkTarget
{
    Q_OBJECT

public:
    explicit TPrijavaForm(QWidget *parent = nullptr);
    ~TPrijavaForm() override;

    // ---- state ---------------------------------------------------------------------------------------
    int NumWrongPwd = 0;
    bool FlatBorders = false;
    int Old_ApplicationE_ItemIndex = -1;
    bool AdvancedAllowed = false;
    bool ApplicationEnabled = true;
    QString OnlyServerType;
    QString ServerSupportedLanguages;
    bool NoAddinsDownGrade = false;
    QString TLS;
    bool Proxy_Auth = false;
    QString Proxy_Username;
    // In clear only while the form lives; stored in the system keyring (kConnectionProfiles.h).
    QString Proxy_Password;
    QString WebAppBackupURL;
    QString SystemVersion;
    QString DefaultApplication;
    QStringList AllowedApplications;
    bool RepeatedLogin = false;
    bool ShowAllCerts = false;
    QString LinkToProcess;
    QString dvAppName = QStringLiteral("Dalvenor");
    // Set by the server's message 62 to the user whose password it wants; the form then asks for the
    // password alone.
    QString GetPwdForUser;
    // The header picture chosen by screen density: "Image3" above 100 dots per inch, else "Image4".
    QString HeaderImageName;

    // ---- seams for the program's surroundings ----------------------------------------------------------
    // The installed certificates (default: DefaultInstalledCertificates when set, else the managed
    // library's list).
    std::function<QList<TCertificateEntry>(bool ShowAll)> InstalledCertificates;
    static std::function<QList<TCertificateEntry>(bool ShowAll)> DefaultInstalledCertificates;
    // The running program and its arguments, which the self-update replaces and restarts.
    QString ProgramPath;
    QStringList ProgramArguments;
    // The publishers whose signature an update must carry (empty: the program's trusted publishers).
    QList<QByteArray> UpdatePublishers;
    // The command line FormShow scans (default: the program's arguments after its name).
    QStringList CommandLine;

    // The connection type index; 3 is the web application.
    int ConnectionTypeIndex() const;
    QString SelectedLanguageCode() const;
    bool UsesCertificate() const;
    // The modal result that NextBtnClick left.
    using TWizardForm::ModalResult;
    // The forward button's log-in, as a click runs it.
    void RunLogin();

    // ---- the form's operations -------------------------------------------------------------------------
    void UpdateFieldVisibility();
    void EnableControls(bool Enable);
    void LocalizeCaptions(const QString &LanguageCode);
    QString Localize(int Id, const QString &Default);
    QString LocalizeWithArgs(int Id, const QString &Default, const QStringList &Args);
    void FillCertificateList();
    void UpdateCertificateHint();
    void ShowAdvancedBtnClick();
    void HideAdvancedBtnClick();
    void TogglePassword();
    void OpenInBrowserBtnClick();
    void CertDetailsLClick();
    bool AdvancedShown() const;
    // A control's own visibility, whatever its page shows: not hidden on purpose.
    static bool Shown(const QWidget *control);

    // Profiles (PrijavProfiles.cpp).
    void FillProfileList(QString &NameToSelect, bool TakeRegistryDefault, const QString &Filter);
    void SelectProfile(const QString &Name);
    void LoadConnectionProfile(TRegistry &Key, const QString &ProfileName);
    void SaveConnectionProfile(bool A, bool B, bool C, bool D, bool E, bool F);
    void SaveToRegistryBtnClick();
    void SetAsDefaultBtnClick();
    void DeleteBtnClick();
    void AddLanguageChoice(const QString &Code, const QString &Caption);

    // The log-in's helpers (PrijavLogin.cpp).
    QString NormalizeServerUrl(const QString &Url, const QString &Scheme);
    bool ApplyWebAppRedirect(const QString &Address, const QString &Address2, const QString &Application);

    // IkLoginLinkTarget
    void SetLinkToProcess(const QString &Link) override { LinkToProcess = Link; }

    // ---- controls --------------------------------------------------------------------------------------
    QComboBox *ApplicationE = nullptr;
    QLabel *ApplicationL = nullptr;
    QLineEdit *UserNameE = nullptr;
    QLabel *UsernameL = nullptr;
    QLineEdit *PasswordE = nullptr;
    QLabel *PasswordL = nullptr;
    QToolButton *BtnLockGeslo = nullptr;
    QToolButton *BtnUnlockGeslo = nullptr;
    QComboBox *ClientCertE = nullptr;
    QLabel *ClientCertL = nullptr;
    QLabel *CertDetailsL = nullptr;
    QLabel *MSGLabel = nullptr;
    QPushButton *ShowAdvancedBtn = nullptr;
    QPushButton *HideAdvancedBtn = nullptr;
    QWidget *AdvancedPanel = nullptr;
    QTabWidget *AdvancedPageControl = nullptr;
    QWidget *ConnectionTab = nullptr;
    QWidget *BaseTab = nullptr;
    QComboBox *ConnectionTypeE = nullptr;
    QLabel *ConnectionTypeL = nullptr;
    QComboBox *VersionTypeCombo = nullptr;
    QLineEdit *DCOMServerNameE = nullptr;
    QLabel *LabelDCOM = nullptr;
    QLineEdit *WEBServerUrlE = nullptr;
    QLineEdit *WEBServerSUrlE = nullptr;
    QLabel *LabelHTTP = nullptr;
    QToolButton *OpenInBrowserBtn = nullptr;
    QComboBox *ProxyTypeE = nullptr;
    QLabel *ProxyL = nullptr;
    QLineEdit *ProxyE = nullptr;
    QLineEdit *SQLServerNameE = nullptr;
    QLabel *SQLServerNameL = nullptr;
    QLineEdit *SQLDatabaseNameE = nullptr;
    QLabel *SQLDatabaseNameL = nullptr;
    QLineEdit *ApplicationIdE = nullptr;
    QCheckBox *DebugModeCB = nullptr, *UseWindowsUserCB = nullptr, *PosodobiChk = nullptr, *PrevajanjeCB = nullptr,
              *DocumentImportDefaultCB = nullptr, *DisableAddinsCB = nullptr, *DigitalnoPotrdiloCB = nullptr;
    QLabel *DebugModeL = nullptr, *UseWindowsUserL = nullptr, *PosodobiL = nullptr, *PrevajanjeL = nullptr,
           *DocumentImportDefaultL = nullptr, *DisableAddinsL = nullptr, *DigitalnoPotrdiloL = nullptr;
    QComboBox *LanguageE = nullptr;
    QLabel *LanguageL = nullptr;
    QComboBox *ColorBox = nullptr;
    QLabel *DefaultColorL = nullptr;
    QComboBox *CmbCert = nullptr;
    QWidget *CommandPanel = nullptr;
    QToolButton *DeleteBtn = nullptr, *SetAsDefaultBtn = nullptr, *SaveToRegistryBtn = nullptr;
    QLabel *ClientVersionL = nullptr;
    std::unique_ptr<TXMLDocument> LoginRequestDoc;

    // The access the tests and the window pictures need.
    using TWizardForm::CancelBtn;
    using TWizardForm::NextBtn;
    using TWizardForm::PriorBtn;
    using TWizardForm::SubtitleM;
    using TWizardForm::Title;

protected:
    void FormShow() override;
    void FormActivate() override;
    void NextBtnClick() override;
    void LocalizeCaptions() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildControls();
    void ScanCommandLine(QStringList &badOptions);
    void ApplyOption(int option, const QString &value);
    void FocusByRule(bool closeUp = false);
    void ApplicationEExit();
    void ResizeToContent();
    QString ColorBoxValue() const;
    void SetColorBoxValue(const QString &value);
    void SelectEnvironment(const QString &nativeName);
    QString SelectedThumbprint() const;
    // The log-in (PrijavLogin.cpp): one attempt, steps 4 to 27; false when it ended.
    enum class TAttemptEnd { Done, Again };
    TAttemptEnd LoginAttempt(int &redirects);
    void SelfUpdate(const QString &catalog);
    void WebApplicationSwitch();

    bool showFailure = true;
    bool failurePrefix = true;
    // The server counted the attempt's password as wrong: it is typed anew.
    bool passwordRefused = false;
    bool shownOnce = false;
    // The profile whose proxy password the keyring may hold (read or written by this form).
    QString keyringProfile;
    QString keptLanguage;
};

// The self-update's command line: each argument as a blank and the argument in double quotes; when the
// chosen profile differs (ignoring case) from the profile word, that word's occurrences give way to the
// chosen name, or the name is appended when the word is empty or absent.
QString SelfUpdateCommandLine(const QStringList &arguments, const QString &chosenProfile,
                              const QString &defaultApplication);
// The host of a URL: after the first "//", up to the first ":" or else the first "/".
QString HostFromUrl(const QString &url);
// The domain of a user name for the web-application switch: before the first backslash, else after the
// first "@", else the default domain.
QString UserDomain(const QString &userName, const QString &defaultDomain);
// The repeated log-in after the server ended the session: the form in its repeated mode, modally; true
// when the user logged in again. The log-in sets it as the data module's RepeatLoginForm.
bool ShowRepeatedLoginForm();
// The add-in offers after the metadata update (the add-in subsystem sets it; none until then).
extern std::function<void(TPrijavaForm &Form)> LoginAddinOffers;
