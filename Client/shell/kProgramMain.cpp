// The program's start: the checks before the application object, the log-in form and the message loop.
#include "Client/shell/kProgramMain.h"

#include "Client/ClientVersion.h"
#include "Client/actions/TActionWizards.h"
#include "Client/documents/kMailCompose.h"
#include "Client/helpers/kDateHelpers.h"
#include "Client/session/TksDM.h"
#include "Client/shell/Mainp.h"
#include "Client/shell/kAddins.h"
#include "Client/shell/kAppMsgH.h"
#include "Client/shell/PrijavForm.h"
#include "Client/shell/kMainWindowOpener.h"
#include "Client/shell/kStartup.h"
#include "Client/transport/kAppExceptionHandler.h"
#include "Client/transport/kConsoleSession.h"
#include "Client/transport/kUiErrorHandler.h"
#include "Client/transport/kWebConnection.h"
#include "Client/session/kSessionLogin.h"
#include "Platform/os/PrivateFiles.h"
#include "Platform/os/Registry.h"
#include "Platform/report/QRFonts.h"
#include "Platform/rtl/Exception.h"
#include "Platform/ui/DialogService.h"
#include "Platform/web/WebEngine.h"
#include "Platform/xml/XMLDocument.h"

#include <QApplication>

#include <QStringList>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace {

// Every exception that leaves an event handler goes to the application's handler instead of ending the
// program.
class TDalvenorApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        return DeliverGuarded(receiver, [&] { return QApplication::notify(receiver, event); });
    }
};

// A connection profile as the login form would read it: the user's, else the machine's.
bool ReadProfile(const QString &name, TksDM &dm, QString &address, QString &error)
{
    for (TRegRoot root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        TRegistry reg(root);
        if (!reg.OpenKeyReadOnly(QStringLiteral("\\SOFTWARE\\Sorvel\\dv\\Client\\Applications\\") + name))
            continue;
        const QString type = reg.ReadString(QStringLiteral("ConnectionType"));
        if (type.isEmpty())
            continue;
        dm.SQLServerName = reg.ReadString(QStringLiteral("SQLServerName"));
        dm.SQLDatabaseName = reg.ReadString(QStringLiteral("SQLDatabaseName"));
        dm.Language = reg.ReadString(QStringLiteral("Language"));
        dm.ProjectName = reg.ReadString(QStringLiteral("ProjectName"));
        if (type == QLatin1String("HTTP"))
            address = reg.ReadString(QStringLiteral("WEBServerUrl"));
        else if (type == QLatin1String("HTTPS"))
            address = reg.ReadString(QStringLiteral("WEBServerSUrl"));
        else if (type == QLatin1String("DLL"))
            address = QStringLiteral("dll:") + reg.ReadString(QStringLiteral("DCOMServerName"));
        else {
            error = QStringLiteral("The connection type \"%1\" of profile \"%2\" cannot be checked from the command line.")
                            .arg(type, name);
            return false;
        }
        return true;
    }
    error = QStringLiteral("There is no connection profile \"%1\".").arg(name);
    return false;
}

// Dalvenor --login-check PROFILE-OR-URL USER: logs in, prints the session id and logs off again.
int LoginCheck(const QString &target, const QString &user)
{
    InstallConsoleMessageFilter();
    TConsoleDialogService console;
    SetDialogService(&console);
    int rc = 1;
    try {
        TksDM dm;
        QString address = target;
        QString error;
        const bool isAddress = target.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
                               target.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) ||
                               target.startsWith(QLatin1String("dll:"), Qt::CaseInsensitive);
        if (!isAddress && !ReadProfile(target, dm, address, error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
        } else {
            UseConsoleLanguage(dm.Language);
            UseServerAddress(dm, address);
            TLoginInput input;
            input.UserName = user;
            input.Password = ReadConsolePassword();
            TXMLDocument doc;
            const TLoginResult result = LogInToServer(dm, doc, input, true);
            input.Password.fill(QLatin1Char(' '));
            if (result.Ok) {
                std::printf("%d\n", dm.kuaSessionId);
                rc = 0;
            } else {
                std::fprintf(stderr, "%s\n", qPrintable(result.ErrorText));
            }
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    SetDialogService(nullptr);
    return rc;
}

// Without a display Qt aborts with a text about platform plugins; say what is missing and what works instead.
bool DisplayMissing()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb") && !platform.startsWith("wayland"))
        return false;
    if (platform.startsWith("wayland"))
        return qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (platform.startsWith("xcb"))
        return qEnvironmentVariableIsEmpty("DISPLAY");
    return qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// The files named on the command line, as the start-up scan will forward them; read before the
// application object exists, to choose a platform.
bool NamesFilesToForward(int argc, char *argv[])
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return !ScanCommandLine(args).FileArgs.isEmpty();
}

// The steps after the application object, up to the end of the message loop.
int RunProgram(TDalvenorApplication &app)
{
    // Files on the command line go to the link dispatcher, and the program ends without a log-in.
    if (ProcessCommandLine())
        return 0;
    // The login form writes the managed library beside the program, creates the data module and opens
    // the main window; Cancel (or a restart after a self-update) ends the program.
    int result = mrCancel;
    OpenMainWindow = [] { TMain::ShowLoggedInMainWindow(false); };
    LoginAddinOffers = LoginAddinStep;
    {
        TPrijavaForm form;
        result = Dialogs().ExecModalForm(&form);
    }
    // The data module the form created lives until the message loop ends.
    std::unique_ptr<TksDM> dataModule;
    if (ksDM) {
        ksDM->setParent(nullptr);
        dataModule.reset(ksDM);
    }
    if (result != mrOk || ApplicationTerminated())
        return 0;
    // EXIT ends the loop as soon as it runs.
    const int rc = app.exec();
    delete TMain::MainWindow();
    return rc;
}

} // namespace

std::function<void()> ProgramStartedHook;

int DalvenorMain(int argc, char *argv[])
{
    InstallTerminateHandler();
    // Everything the program writes (settings, the metadata cache, logs, temporary files) is the user's alone.
    UsePrivateFileModes();
    NormalizeShortDateFormat();
    // The command-line check shows no window: it runs without a display.
    bool console = false;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--login-check") {
            console = true;
            if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
        }
    // Handing files to the dispatcher shows no window either; its errors then go to standard error.
    bool forwardOnly = false;
    if (!console && DisplayMissing() && NamesFilesToForward(argc, argv)) {
        forwardOnly = true;
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (!console && DisplayMissing()) {
        std::fputs("Dalvenor needs a display (X11 or Wayland) and none is set (DISPLAY and WAYLAND_DISPLAY are empty).\n"
                   "Start it in a desktop session, or run ./run shot to see its window as a screenshot under Xvfb;\n"
                   "Dalvenor --login-check checks a log-in without a display.\n",
                   stderr);
        return 1;
    }
    // The embedded browsers' engine is set up before the application object exists.
    PrepareWebEngine();
    // The form fonts' names resolve through the program's own font configuration.
    InstallReportFontConfig();
    TDalvenorApplication app(argc, argv);
    QApplication::setApplicationName(ClientVersion::ProgramName());
    QApplication::setApplicationVersion(ClientVersion::Version());

    const QStringList args = QApplication::arguments();
    const qsizetype check = args.indexOf(QStringLiteral("--login-check"));
    if (check >= 0) {
        if (check + 2 >= args.size()) {
            std::fputs("usage: Dalvenor --login-check PROFILE-OR-URL USER\n"
                       "  the password comes from DV_PASSWORD or is asked for on standard input\n",
                       stderr);
            return 2;
        }
        return LoginCheck(args[check + 1], args[check + 2]);
    }

    if (ProgramStartedHook)
        ProgramStartedHook();
    // A control's event that fails shows its box and goes to the log, from the log-in form on.
    InstallUiErrorHandler();
    // The window keeps painting while the server works, and a wait window with Cancel shows after half a
    // second.
    TkWebConnection::ExchangesOffGuiThread = true;
    RegisterActionWizards();
    InstallMailComposeWindow();
    TConsoleDialogService consoleDialogs;
    if (forwardOnly)
        SetDialogService(&consoleDialogs);
    // The instance messages live from right after the application object to the very end.
    auto handler = std::make_unique<kTAppMsgHandler>();
    AppMsgHandler = handler.get();
    int rc = 1;
    try {
        rc = RunProgram(app);
    } catch (const std::exception &e) {
        // The top-level handler: the text is shown and the program ends without a log-in. On a console the
        // box itself goes to standard error.
        if (!forwardOnly)
            std::fprintf(stderr, "%s\n", e.what());
        TMessageBoxRequest box;
        box.Caption = ClientVersion::ProgramName();
        box.Text = QString::fromUtf8(e.what());
        box.Flags = MB_OK | MB_ICONERROR;
        Dialogs().MessageBox(box);
    }
    AppMsgHandler = nullptr;
    handler.reset();
    SetDialogService(nullptr);
    return rc;
}
