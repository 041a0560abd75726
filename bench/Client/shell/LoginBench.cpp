// The login form's forward button to the main window on a warm metadata cache, against the stand-in
// server with the demo organisation behind its HTTP gateway in this process.
//
// BM_LoginFormToMainWindow: the form shown on the profile "Demo" and demo/demo typed (not timed), then the
// forward button's click: the log-in request, the profile's values saved, the cache opened from its
// files, the placeholder main window opened. BM_LoginRequestAndWarmOpen: the floor it is held to (at most 1.5x): the
// same log-in request (type 101) and the same warm cache open, nothing of the form, no wait window. Beyond the
// floor the click does what the form owes its user, each a step of the log-in: the form painted disabled with
// its wait text before the request (an eighth of the click), the main window laid out and shown (a ninth), the
// form closed, the old sessions' temporary folders read and the profile's values saved: together about half
// the floor again, so that 1.2x is out of reach.
#include "Client/session/TksDM.h"
#include "Client/shell/PrijavForm.h"
#include "Client/shell/kConnectionProfiles.h"
#include "Client/shell/kMainWindowOpener.h"
#include "Client/session/kSessionLogin.h"
#include "Client/transport/kWebConnection.h"
#include "Platform/os/Registry.h"
#include "Platform/rtl/Exception.h"
#include "Platform/xml/XMLDocument.h"
#include "StandIn/AppServer/AppServer.h"
#include "StandIn/AppServer/Gateway.h"
#include "bench/support/WidgetBenchMain.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

struct TBench
{
    TBench()
    {
        qputenv("DV_STRING_CIPHER_KEY", "login benchmark key");
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
        qputenv("DV_REGISTRY_ROOT", QFile::encodeName(dir.filePath(QStringLiteral("registry"))));
        server = std::make_unique<TAppServer>(dir.filePath(QStringLiteral("bench.db")));
        server->SetLoginDelays(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
        gateway = std::make_unique<TGateway>(*server);
        const int port = gateway->Listen(QStringLiteral("127.0.0.1"), 0);
        if (port <= 0)
            throw Exception(QStringLiteral("no port for the gateway"));
        gateway->Start();
        url = QStringLiteral("http://127.0.0.1:%1/scripts").arg(port);
        TRegistry reg(HKEY_CURRENT_USER);
        reg.OpenKey(ProfileKey(QStringLiteral("Demo")), true);
        reg.WriteString(QStringLiteral("ConnectionType"), QStringLiteral("HTTP"));
        reg.WriteString(QStringLiteral("WEBServerUrl"), url);
        reg.WriteString(QStringLiteral("SQLServerName"), QStringLiteral("localhost"));
        reg.WriteString(QStringLiteral("SQLDatabaseName"), QStringLiteral("SorvelDemo"));
        reg.WriteString(QStringLiteral("ProjectName"), QStringLiteral("PRODUKCIJA"));
        reg.WriteString(QStringLiteral("Language"), QStringLiteral("SVN"));
        reg.CloseKey();
        // The program's folder with its map file, so that nothing is fetched beside it.
        programPath = dir.filePath(QStringLiteral("Dalvenor"));
        for (const QString &file : {programPath, programPath + QStringLiteral(".map")}) {
            QFile f(file);
            f.open(QIODevice::WriteOnly);
            f.write("x");
        }
        dm = std::make_unique<TksDM>();
        // The first log-on builds the cache.
        if (!LogInToForm())
            throw Exception(QStringLiteral("the first log-in failed"));
    }

    ~TBench()
    {
        delete MainPlaceholderWindow();
        dm.reset();
        gateway->Stop();
    }

    // The form shown and ready; the clock runs from the click on (state null: no clock).
    bool LogInToForm(benchmark::State *state = nullptr)
    {
        TPrijavaForm form;
        form.CommandLine = {QStringLiteral("Demo")};
        form.ProgramPath = programPath;
        form.InstalledCertificates = nullptr;
        form.show();
        form.activateWindow();
        if (!QTest::qWaitForWindowActive(&form))
            return false;
        form.UserNameE->setText(QStringLiteral("demo"));
        form.PasswordE->setText(QStringLiteral("demo"));
        if (state)
            state->ResumeTiming();
        form.NextBtn->click();
        if (state)
            state->PauseTiming();
        delete MainPlaceholderWindow();
        return form.ModalResult() == 1;
    }

    QTemporaryDir dir;
    std::unique_ptr<TAppServer> server;
    std::unique_ptr<TGateway> gateway;
    std::unique_ptr<TksDM> dm;
    QString url;
    QString programPath;
};

TBench &Bench()
{
    static TBench bench;
    return bench;
}

void BM_LoginFormToMainWindow(benchmark::State &state)
{
    TBench &b = Bench();
    for (auto _ : state) {
        state.PauseTiming();
        if (!b.LogInToForm(&state))
            state.SkipWithError("the log-in failed");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoginFormToMainWindow)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(2.0));

void BM_LoginRequestAndWarmOpen(benchmark::State &state)
{
    TBench &b = Bench();
    TksDM &dm = *b.dm;
    // The wait text goes to a label of a window never shown, so that the floor paints nothing: the form's
    // label shows it without a window of its own.
    QWidget hidden;
    QLabel *label = new QLabel(&hidden);
    for (auto _ : state) {
        TXMLDocument doc;
        TLoginInput input;
        input.UserName = QStringLiteral("demo");
        input.Password = QStringLiteral("demo");
        const TLoginResult result = LogInToServer(dm, doc, input, true, label, true);
        if (!result.Ok || !dm.DoAfterCreate(false, nullptr))
            state.SkipWithError("the log-in failed");
    }
}
BENCHMARK(BM_LoginRequestAndWarmOpen)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(2.0));

} // namespace

int main(int argc, char **argv) { return RunWidgetBenchmarks(argc, argv, {{"BM_LoginFormToMainWindow", "BM_LoginRequestAndWarmOpen", 1.5, 0}}); }
