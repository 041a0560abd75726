// dv_sync_check [--force] URL USER
//
// Logs in to an application server ("http://host:port/scripts/httpsrvr.dll", or "dll:<library>" beside the
// program), brings the user's local metadata cache up to date as a log-on does, prints the cache folder and
// the row count of every cached table, and logs off. --force fetches everything again (the login form's
// "update local data"). The password comes from DV_PASSWORD or is asked for on standard input.

#include "Client/session/TksDM.h"
#include "Client/transport/kConsoleSession.h"
#include "Client/session/kSessionLogin.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/ui/DialogService.h"
#include "Platform/xml/XMLDocument.h"

#include <QApplication>

#include <cstdio>

namespace {

int Usage()
{
    std::fputs("usage: dv_sync_check [--force] URL USER\n"
               "  URL: http(s)://host:port/scripts/httpsrvr.dll or dll:<server library>\n"
               "  the password comes from DV_PASSWORD or is asked for on standard input\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    // The image list needs a GUI application, though nothing is shown.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = QApplication::arguments().mid(1);
    const bool force = args.removeAll(QStringLiteral("--force")) > 0;
    if (args.size() != 2)
        return Usage();

    InstallConsoleMessageFilter();
    TConsoleDialogService console;
    SetDialogService(&console);
    int rc = 1;
    try {
        TksDM dm;
        UseConsoleLanguage();
        UseServerAddress(dm, args[0]);
        TLoginInput input;
        input.UserName = args[1];
        input.Password = ReadConsolePassword();
        TXMLDocument doc;
        const TLoginResult login = LogInToServer(dm, doc, input, true);
        input.Password.fill(QLatin1Char(' '));
        if (!login.Ok) {
            std::fprintf(stderr, "%s\n", qPrintable(login.ErrorText));
        } else {
            dm.DoOnCreate(nullptr);
            if (dm.DoAfterCreate(force, nullptr)) {
                std::printf("%s\n", qPrintable(dm.LocalTablesPath));
                auto print = [&](const TksDM::TLocalTable &t) {
                    TClientDataSet *table = (dm.*t.Table).get();
                    if (table->Active())
                        std::printf("%-20s %d\n", t.Name, table->RecordCount());
                    else
                        std::printf("%-20s -\n", t.Name);
                };
                for (const TksDM::TLocalTable &t : TksDM::LocalTableList())
                    print(t);
                if (!dm.Language.isEmpty())
                    print(TksDM::LocalizationTableEntry());
                rc = 0;
            }
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    SetDialogService(nullptr);
    return rc;
}
