// dv_helpers_check COMMAND ARGS...
//
// Runs one service of the helper library on files, for checks by hand: a data set exported, a document
// folder synchronised, an office document stamped, a workbook converted. Message boxes go to standard
// error. Each command is a row of the table below.

#include "Commands.h"

#include "Client/transport/kConsoleSession.h"
#include "Platform/rtl/Exception.h"
#include "Platform/ui/DialogService.h"

#include <QApplication>

#include <cstdio>

namespace {

struct TCommand
{
    const char *Name;
    int (*Run)(const QStringList &args);
    const char *Usage;
};

const TCommand Commands[] = {
    {"export", RunExport, "export DATASET.is KIND OUT   kinds 1-9 as the export dialog numbers them (4: xlsx)"},
    {"docsync", RunDocSync, "docsync PACKAGE DIR          applies a synchronisation package (a text file) to DIR"},
    {"docprops", RunDocProps, "docprops FILE [NAME=VALUE...] stamps custom properties into a .docx/.xlsx and lists them"},
    {"tocsv", RunToCsv, "tocsv WORKBOOK OUT.csv        the first sheet of an .xlsx or .xls as CSV"},
    {"upload", RunUpload, "upload [--kind K] [--split N] FILE... the upload text of files, its parts and length"},
    {"verify", RunVerify, "verify SIGNED OUT CERT.pem   checks a signed file against CERT.pem, writes its content"},
};

int Usage()
{
    std::fputs("usage: dv_helpers_check COMMAND ARGS...\n", stderr);
    for (const TCommand &c : Commands)
        std::fprintf(stderr, "  %s\n", c.Usage);
    return UsageError;
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallConsoleMessageFilter();
    UseConsoleLanguage();
    TConsoleDialogService console;
    SetDialogService(&console);
    const QStringList args = QApplication::arguments().mid(1);
    if (args.isEmpty())
        return Usage();
    for (const TCommand &c : Commands) {
        if (args.front() != QLatin1String(c.Name))
            continue;
        try {
            const int status = c.Run(args.mid(1));
            if (status == UsageError)
                std::fprintf(stderr, "usage: dv_helpers_check %s\n", c.Usage);
            return status;
        } catch (const Exception &e) {
            std::fprintf(stderr, "dv_helpers_check %s: %s\n", c.Name, e.Message().toLocal8Bit().constData());
            return 1;
        } catch (const std::exception &e) {
            std::fprintf(stderr, "dv_helpers_check %s: %s\n", c.Name, e.what());
            return 1;
        }
    }
    return Usage();
}
