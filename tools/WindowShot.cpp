// Shows one of the client's windows with sample content, for a screenshot of how it looks in a language:
//   dv_window_shot NAME LANGUAGE      (./run shot NAME takes one picture per language)
// The window stays up until the program is ended. A new window gets a line in Shots() below.
#include "Client/actions/TActionWizards.h"
#include "Client/controls/kScheduler.h"
#include "Client/controls/kSchedulerForm.h"
#include "Client/session/TksDM.h"
#include "Client/shell/ChPwdWiz.h"
#include "Client/shell/Mainp.h"
#include "Client/shell/PrijavForm.h"
#include "Client/shell/SEdit.h"
#include "Client/shell/WizForm.h"
#include "Client/shell/kConnectionProfiles.h"
#include "Client/transport/kSessionLogin.h"
#include "Client/transport/kWebConnection.h"
#include "Platform/os/Registry.h"
#include "Platform/rtl/Exception.h"
#include "Platform/xml/XMLDocument.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <sys/prctl.h>

namespace {

struct TText
{
    const char16_t *Svn;
    const char16_t *Usa;
    QString In(const QString &language) const
    {
        return QString::fromUtf16(language == QLatin1String("SVN") ? Svn : Usa);
    }
};

// A wizard step as a descendant builds one: its own texts in its language, a field on the content area.
class TSampleWizard : public TWizardForm
{
public:
    explicit TSampleWizard(const QString &language)
    {
        CurLanguage = language;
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
        auto *layout = new QVBoxLayout(ContentArea());
        layout->setContentsMargins(86, 16, 16, 16);
        layout->addWidget(new QLabel(TText{u"Mapa izvoza:", u"Export folder:"}.In(language)));
        auto *folder = new QLineEdit(QStringLiteral("/home/ana/Izvoz/2026-11"));
        layout->addWidget(folder);
        layout->addStretch();
        ActControl = folder;
    }

protected:
    // Before a session the form speaks its own language.
    void LocalizeCaptions() override
    {
        PriorBtn->setText(DoLocalize(177, QStringLiteral("< Nazaj")));
        NextBtn->setText(DoLocalize(176, QStringLiteral("Naprej >")));
        CancelBtn->setText(DoLocalize(126, QStringLiteral("Prekliči")));
    }
};

// The schedule dialog as a click opens it: a weekly schedule in Slovenian, a monthly one with its
// repetition in English.
std::unique_ptr<QWidget> ScheduleDialog(const QString &language)
{
    TkScheduler button;
    const bool slovenian = language == QLatin1String("SVN");
    button.SetLanguage(slovenian ? QStringLiteral("SVN") : QStringLiteral("ENG"));
    button.SetSchedulerString(slovenian ? QStringLiteral("-W 1 -S 07:30:00 -SD 20260105 -WWD 135")
                                        : QStringLiteral("-M 1 -S 08:00:00 -SD 20260101 -E 1 1 -R 30 N -U 16:00:00 "
                                                         "-ET 20261231 18:00:00"));
    return button.MakeDialog();
}

// The main window after a log-in against a fresh stand-in server: the server program from beside this one
// on a free port with a new database, the user's folders and registry in a private folder; all of it goes
// when the program ends.
class TStandInLogOn
{
public:
    ~TStandInLogOn()
    {
        delete ksDM;
        server.kill();
        server.waitForFinished(5000);
    }

    std::unique_ptr<QWidget> MainWindow(const QString &user, int treeMode)
    {
        for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "DV_REGISTRY_MACHINE_DIR"})
            qputenv(name, QFile::encodeName(dir.filePath(QString::fromLatin1(name))));
        if (qEnvironmentVariableIsEmpty("DV_STRING_CIPHER_KEY"))
            qputenv("DV_STRING_CIPHER_KEY", "dv_window_shot stand-in key");
        const int port = FreePort();
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The server ends with this program, however this one is ended.
        server.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        server.start(QApplication::applicationDirPath() + QStringLiteral("/dalvenor-appserver"),
                     {QStringLiteral("--port"), QString::number(port), QStringLiteral("--db"),
                      dir.filePath(QStringLiteral("appserver.db"))});
        if (!server.waitForStarted(10000) || !WaitForPort(port))
            throw Exception(QStringLiteral("The stand-in server did not start"));
        auto *dm = new TksDM;
        dm->SQLServerName = dm->PlainSQLServerName = QStringLiteral("localhost");
        dm->SQLDatabaseName = QStringLiteral("SorvelDemo");
        UseServerAddress(*dm, QStringLiteral("http://127.0.0.1:%1/scripts/httpsrvr.dll").arg(port));
        TLoginInput input;
        input.UserName = user;
        input.Password = QStringLiteral("demo");
        const TLoginResult result = LogInToServer(*dm, doc, input, true);
        if (!result.Ok)
            throw Exception(QStringLiteral("The log-in failed: ") + result.ErrorText);
        dm->DoOnCreate(nullptr);
        if (!dm->DoAfterCreate(false, nullptr))
            throw Exception(QStringLiteral("The metadata did not come"));
        dm->TreeViewLookType = 2;
        auto window = std::make_unique<TMain>(false);
        window->AfterFormShow(window.get());
        window->setWindowState(Qt::WindowNoState);
        window->resize(1100, 680);
        TMain *m = window.get();
        if (treeMode != 2)
            QTimer::singleShot(200, m, [m, treeMode] {
                m->NastaviDrevo(treeMode == 5 ? 3 : treeMode);
                if (treeMode == 5)
                    m->TreeTabControlMouseUp();
            });
        return window;
    }

private:
    static int FreePort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }
    static bool WaitForPort(int port)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000) {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, quint16(port));
            if (s.waitForConnected(200))
                return true;
            QThread::msleep(100);
        }
        return false;
    }

    QTemporaryDir dir;
    QProcess server;
    TXMLDocument doc;
};

std::unique_ptr<QWidget> MainWindowShot(const QString &language, int treeMode)
{
    static TStandInLogOn logOn;
    return logOn.MainWindow(language == QLatin1String("USA") ? QStringLiteral("john") : QStringLiteral("demo"), treeMode);
}

// The login form over a registry of its own that holds the demo's profile in the language of the picture.
QTemporaryDir &ShotRegistry()
{
    static QTemporaryDir dir;
    return dir;
}

void WriteDemoProfile(const QString &language, const QString &type)
{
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
    reg.OpenKey(QLatin1String(ProfilesKey), true);
    reg.WriteString(QStringLiteral("DefaultApplication"), QStringLiteral("Demo"));
    reg.WriteString(QStringLiteral("AdvancedAllowed"), QStringLiteral("1"));
}

std::unique_ptr<QWidget> LoginShot(const QString &language, bool advanced)
{
    WriteDemoProfile(language, advanced ? QStringLiteral("dvWeb") : QStringLiteral("HTTP"));
    auto form = std::make_unique<TPrijavaForm>();
    form->CommandLine.clear();
    form->InstalledCertificates = nullptr;
    if (advanced)
        QTimer::singleShot(0, form.get(), [f = form.get()] { f->ShowAdvancedBtnClick(); });
    return form;
}

// The repeated log-in of a running session.
std::unique_ptr<QWidget> RepeatedLoginShot(const QString &language)
{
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

struct TShot
{
    const char *Name;
    std::function<std::unique_ptr<QWidget>(const QString &language)> Make;
    // A window the program shows modally: it runs it (the picture is taken meanwhile).
    std::function<int(const QString &language)> Run = nullptr;
};

int ShowInputWizard(const QString &language)
{
    TInputWizard w(nullptr);
    w.Wizard.Title = TText{u"Datum dobave", u"Delivery date"}.In(language);
    w.Wizard.SubTitle = TText{u"Vpišite datum, ko bo blago dobavljeno.\nDatum mora biti v tekočem letu.",
                              u"Enter the date the goods are delivered.\nThe date must be in the current year."}
                                .In(language);
    w.Wizard.PriorBtnEnabled = true;
    w.FieldCaption = TText{u"Datum dobave:", u"Delivery date:"}.In(language);
    w.Value = QStringLiteral("20261218 00:00");
    w.TextAfter = TText{u"(llllmmdd uu:mm)", u"(yyyymmdd hh:nn)"}.In(language);
    w.Description = TText{u"Račun 2026-0142 za Trgovino Čebelica d.d.", u"Invoice 2026-0142 for Trgovina Čebelica d.d."}
                            .In(language);
    return w.ShowModal();
}

int ShowMemoWizard(const QString &language)
{
    TMemoWizard w(nullptr);
    w.Wizard.Title = TText{u"Povzetek knjiženja", u"Posting summary"}.In(language);
    w.Wizard.SubTitle = TText{u"Preverite povzetek in potrdite knjiženje.", u"Check the summary and confirm the posting."}
                                .In(language);
    w.Wizard.PriorBtnEnabled = true;
    w.Wizard.PriorCaption = ::DoLocalize(177, QStringLiteral("< Nazaj"));
    w.Wizard.NextCaption = ::DoLocalize(176, QStringLiteral("Naprej >"));
    w.MemoTakesSampleFont = true;
    w.Text = TText{u"Račun        Partner                      Znesek\r\n"
                   u"2026-0142    Trgovina Čebelica d.d.      1.250,00\r\n"
                   u"2026-0143    Mlin Kranj d.o.o.             384,20\r\n"
                   u"----------------------------------------------\r\n"
                   u"Skupaj                                   1.634,20",
                   u"Invoice      Partner                      Amount\r\n"
                   u"2026-0142    Trgovina Čebelica d.d.      1,250.00\r\n"
                   u"2026-0143    Mlin Kranj d.o.o.             384.20\r\n"
                   u"----------------------------------------------\r\n"
                   u"Total                                    1,634.20"}
                     .In(language);
    w.SaveVisible = w.PrintVisible = true;
    w.SaveCaption = ::DoLocalize(786, QStringLiteral("Shrani"));
    w.PrintCaption = ::DoLocalize(78, QStringLiteral("Natisni"));
    return w.ShowModal();
}

// Its texts are the server's and stay as they are in every language.
int ShowWebAppParameters(const QString &)
{
    TSmallEdit dialog;
    dialog.show();
    dialog.txtApplication->setText(QStringLiteral("SorvelWeb"));
    dialog.txtPrimaryURL->setText(QStringLiteral("https://web.sorvel.si/app"));
    dialog.txtSecondaryURL->setText(QStringLiteral("https://web2.sorvel.si/app"));
    dialog.txtInternalURL->setText(QStringLiteral("http://10.0.0.12/app"));
    return dialog.exec();
}

const std::vector<TShot> &Shots()
{
    static const std::vector<TShot> shots = {
        {"wizard", [](const QString &language) { return std::make_unique<TSampleWizard>(language); }},
        {"dialog-schedule", ScheduleDialog},
        {"main", [](const QString &language) { return MainWindowShot(language, 2); }},
        {"main-mode3", [](const QString &language) { return MainWindowShot(language, 3); }},
        {"main-mode5", [](const QString &language) { return MainWindowShot(language, 5); }},
        {"chpwd",
         [](const QString &) {
             auto w = std::make_unique<TChangePasswordWizard>();
             w->UserName = QStringLiteral("ana");
             w->UserDisplayText = QStringLiteral("Ana Novak");
             return w;
         }},
        {"input-wizard", nullptr, ShowInputWizard},
        {"memo-wizard", nullptr, ShowMemoWizard},
        {"webapp-params", nullptr, ShowWebAppParameters},
        {"login", [](const QString &language) { return LoginShot(language, false); }},
        {"login-advanced", [](const QString &language) { return LoginShot(language, true); }},
        {"login-repeated", [](const QString &language) { return RepeatedLoginShot(language); }},
    };
    return shots;
}

void Usage()
{
    std::fputs("usage: dv_window_shot NAME LANGUAGE   (LANGUAGE: SVN, USA, ...)\n  names:", stderr);
    for (const TShot &s : Shots())
        std::fprintf(stderr, " %s", s.Name);
    std::fputs("\n", stderr);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 3) {
        Usage();
        return 2;
    }
    const QString name = QString::fromLocal8Bit(argv[1]);
    const QString language = QString::fromLocal8Bit(argv[2]).toUpper();
    // The program's own texts before a session come in this language.
    FallbackLanguage = language;
    for (const TShot &s : Shots()) {
        if (name == QLatin1String(s.Name)) {
            if (s.Run)
                return s.Run(language);
            std::unique_ptr<QWidget> window = s.Make(language);
            window->show();
            return app.exec();
        }
    }
    Usage();
    return 2;
}
