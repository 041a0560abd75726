// The windows of the application shell: the wizard frame, the login form, the main window and its dialogs.
#include "tools/WindowShot.h"

#include "Client/session/TksDM.h"
#include "Client/shell/ChPwdWiz.h"
#include "Client/shell/Mainp.h"
#include "Client/shell/PrijavForm.h"
#include "Client/shell/SEdit.h"
#include "Client/shell/WizForm.h"
#include "Client/shell/kConnectionProfiles.h"
#include "Client/transport/kWebConnection.h"
#include "Platform/os/Registry.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A wizard step as a descendant builds one: its own texts in its language, a field on the content area.
class TSampleWizard : public TWizardForm
{
public:
    // The picture program only shows the widget it is handed, so the constructor leaves the wizard
    // step complete: captions, title, explanation and content.
    explicit TSampleWizard(const QString &language)
    {
        CurLanguage = language;
        // Called here because a virtual call made while the base class is still being constructed
        // cannot reach this class's override. Without it the three buttons would not get the
        // captions set below.
        LocalizeCaptions();
        Title->setText(TText{u"Izvoz prometa za obdobje", u"Export of the period's transactions"}.In(language));
        SubtitleM->setPlainText(
                TText{u"Izberite mapo, v katero naj se zapišejo datoteke izvoza.\n"
                      u"Obstoječe datoteke z istim imenom bodo prepisane.\n"
                      u"Izvoz lahko prekinete s tipko Prekliči.",
                      u"Choose the folder the export files are written to.\n"
                      u"Existing files of the same name are overwritten.\n"
                      u"You can stop the export with Cancel."}
                        .In(language));
        // Passing ContentArea() to the layout installs it there, and the widgets added to it
        // become children of that area. That is why the label and the field are created without a
        // parent and never deleted here.
        auto *layout = new QVBoxLayout(ContentArea());
        layout->setContentsMargins(86, 16, 16, 16);
        layout->addWidget(new QLabel(TText{u"Mapa izvoza:", u"Export folder:"}.In(language)));
        auto *folder = new QLineEdit(QStringLiteral("/home/ana/Izvoz/2026-11"));
        layout->addWidget(folder);
        // The stretch takes up the spare height, so the label and field stay together at the top.
        layout->addStretch();
        ActControl = folder;
    }

protected:
    // Before a session the form speaks its own language.
    void LocalizeCaptions() override
    {
        // The numbers do not follow the order of the buttons: 177 goes with the back button and
        // 176 with the forward one. Swapping them would pair each Slovenian text with the wrong
        // number.
        PriorBtn->setText(DoLocalize(177, QStringLiteral("< Nazaj")));
        NextBtn->setText(DoLocalize(176, QStringLiteral("Naprej >")));
        CancelBtn->setText(DoLocalize(126, QStringLiteral("Prekliči")));
    }
};

std::unique_ptr<QWidget> MainWindowShot(const QString &language, int treeMode)
{
    // Static because the returned window goes on using the session and its server after this
    // function has returned. A local object would delete the session and kill the server on the
    // way out.
    static TStandInLogOn logOn;
    // Mode 2 is the tree as the window comes up; 3 and 5 are switched to by a timer once the event
    // loop runs.
    return logOn.MainWindow(ShotUser(language), treeMode);
}

// The login form over a registry of its own that holds the demo's profile in the language of the picture.
QTemporaryDir &ShotRegistry()
{
    // One temporary folder serves the whole run, and callers get a reference to it. A folder made
    // per call would be removed again while the environment variable still pointed at it.
    static QTemporaryDir dir;
    return dir;
}

// Fills the profile "Demo" that the login form is to find, so it has to run before the form is
// constructed. The type is the only connection setting that differs between the two login
// pictures.
void WriteDemoProfile(const QString &language, const QString &type)
{
    // Set before the TRegistry object is made, so that the values land in the temporary folder and
    // not among the settings of whoever takes the picture.
    qputenv("DV_REGISTRY_ROOT", QFile::encodeName(ShotRegistry().path()));
    TRegistry reg(HKEY_CURRENT_USER);
    reg.OpenKey(ProfileKey(QStringLiteral("Demo")), true);
    reg.WriteString(QStringLiteral("ConnectionType"), type);
    reg.WriteString(QStringLiteral("WEBServerUrl"), QStringLiteral("http://127.0.0.1:8080/scripts"));
    reg.WriteString(QStringLiteral("WEBServerSUrl"), QStringLiteral("https://webapp.example.com/dvnet"));
    reg.WriteString(QStringLiteral("ApplicationId"), QStringLiteral("SorvelDemoWeb"));
    reg.WriteString(QStringLiteral("SQLServerName"), QStringLiteral("localhost"));
    reg.WriteString(QStringLiteral("SQLDatabaseName"), QStringLiteral("SorvelDemo"));
    reg.WriteString(QStringLiteral("ProjectName"), QStringLiteral("PRODUKCIJA"));
    reg.WriteString(QStringLiteral("Language"), language);
    reg.WriteString(QStringLiteral("LastLogin"), QStringLiteral("ana"));
    reg.CloseKey();
    // These two values belong to the key above the single profiles, hence the close and second
    // open. DefaultApplication has to repeat the name given to ProfileKey, here "Demo".
    reg.OpenKey(QLatin1String(ProfilesKey), true);
    reg.WriteString(QStringLiteral("DefaultApplication"), QStringLiteral("Demo"));
    reg.WriteString(QStringLiteral("AdvancedAllowed"), QStringLiteral("1"));
}

// The plain picture uses an "HTTP" profile; the advanced one uses "dvWeb" and also has its
// advanced part opened.
std::unique_ptr<QWidget> LoginShot(const QString &language, bool advanced)
{
    WriteDemoProfile(language, advanced ? QStringLiteral("dvWeb") : QStringLiteral("HTTP"));
    auto form = std::make_unique<TPrijavaForm>();
    form->CommandLine.clear();
    form->InstalledCertificates = nullptr;
    // The zero delay puts the click off until the event loop runs, which is after main has shown
    // the form. The form is also the timer's context, so the click is dropped if the form goes
    // first.
    if (advanced)
        QTimer::singleShot(0, form.get(), [f = form.get()] { f->ShowAdvancedBtnClick(); });
    return form;
}

// The repeated log-in of a running session.
std::unique_ptr<QWidget> RepeatedLoginShot(const QString &language)
{
    // No profile is written for this picture. What the profile would supply is set directly on the
    // session object below, which therefore has to be filled before the form is made.
    qputenv("DV_REGISTRY_ROOT", QFile::encodeName(ShotRegistry().path()));
    auto &dm = *new TksDM(qApp); // the application ends it
    dm.Language = language;
    dm.LoginUserName = QStringLiteral("ana");
    dm.ConnectionType = QStringLiteral("HTTP");
    dm.ProjectName = QStringLiteral("PRODUKCIJA");
    dm.SQLServerName = QStringLiteral("localhost");
    dm.SQLDatabaseName = QStringLiteral("SorvelDemo");
    dm.WebConnection->SetURL(QStringLiteral("http://127.0.0.1:8080/scripts/httpsrvr.dll"));
    auto form = std::make_unique<TPrijavaForm>();
    form->RepeatedLogin = true;
    form->InstalledCertificates = nullptr;
    return form;
}

// Its texts are the server's and stay as they are in every language.
int WebAppParametersShot(const QString &)
{
    TSmallEdit dialog;
    // Shown before the fields are filled, so nothing the dialog does to them on being shown can
    // replace the sample texts.
    dialog.show();
    dialog.txtApplication->setText(QStringLiteral("SorvelWeb"));
    dialog.txtPrimaryURL->setText(QStringLiteral("https://web.sorvel.si/app"));
    dialog.txtSecondaryURL->setText(QStringLiteral("https://web2.sorvel.si/app"));
    dialog.txtInternalURL->setText(QStringLiteral("http://10.0.0.12/app"));
    // Runs its own event loop and blocks until the dialog closes. Main returns this result as the
    // exit code and does not enter app.exec() for such a picture.
    return dialog.exec();
}

} // namespace

// Main compares its first argument with these names exactly and takes the first match. An entry
// gives either a function that makes a window for main to show, or, after a nullptr, one that runs
// a dialog itself.
std::vector<TShot> ShellShots()
{
    return {
        {"wizard", [](const QString &language) { return std::make_unique<TSampleWizard>(language); }},
        {"main", [](const QString &language) { return MainWindowShot(language, 2); }},
        {"main-mode3", [](const QString &language) { return MainWindowShot(language, 3); }},
        {"main-mode5", [](const QString &language) { return MainWindowShot(language, 5); }},
        {"main-newer",
         [](const QString &language) {
             // A log-on of its own, apart from the one in MainWindowShot. NewerServer has to be
             // set before MainWindow is called, because the log-in inside it chooses the server
             // program by that flag.
             static TStandInLogOn logOn;
             logOn.NewerServer = true;
             return logOn.MainWindow(ShotUser(language), 2);
         }},
        {"chpwd",
         [](const QString &) {
             // This picture needs no server or session log-in; the user's name and display text
             // are filled in by hand.
             auto w = std::make_unique<TChangePasswordWizard>();
             w->UserName = QStringLiteral("ana");
             w->UserDisplayText = QStringLiteral("Ana Novak");
             return w;
         }},
        {"webapp-params", nullptr, WebAppParametersShot},
        {"login", [](const QString &language) { return LoginShot(language, false); }},
        {"login-advanced", [](const QString &language) { return LoginShot(language, true); }},
        {"login-repeated", [](const QString &language) { return RepeatedLoginShot(language); }},
    };
}
