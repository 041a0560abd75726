/*
 * Lets the session run on a command line: dialogs are printed and answered at once, the language
 * comes from a setting or the environment, and the password from a variable or standard input.
 * Prompts and messages go to standard error, so standard output stays free of them.
 */
#include "Client/transport/kConsoleSession.h"

#include "Client/helpers/kLocalization.h"

#include <QtGlobal>

#include <cstdio>
#include <iostream>
#include <string>
#include <utility>
#include <termios.h>
#include <unistd.h>

int TConsoleDialogService::MessageBox(const TMessageBoxRequest &request)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(request.Caption), qPrintable(request.Text));
    return request.DefaultButton();
}

int TConsoleDialogService::MessageDialog(const TMessageDialogRequest &request)
{
    std::fprintf(stderr, "%s\n", qPrintable(request.Text));
    return ModalResultOf(request.DefaultButton);
}

QString ConsoleLanguage(const QString &setting)
{
    if (!setting.trimmed().isEmpty())
        return setting.trimmed().toUpper();
    // Matched as prefixes: sl_SI.UTF-8 begins with sl and gives SVN.
    static const std::pair<const char *, const char *> locales[] = {
            {"sl", "SVN"}, {"hr", "HRV"}, {"sr", "SRB"}, {"bs", "BIH"}, {"mk", "MKD"}};
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(name);
        if (value.isEmpty())
            continue;
        for (const auto &[prefix, code] : locales) {
            if (value.startsWith(QLatin1String(prefix)))
                return QString::fromLatin1(code);
        }
        // The first variable that is not empty decides, even when no prefix fits: LC_ALL=C with
        // LANG=hr_HR gives ENG, not HRV.
        break;
    }
    return QStringLiteral("ENG");
}

void UseConsoleLanguage(const QString &setting) { SetLocalizationSource(ConsoleLanguage(setting), nullptr); }

QString ReadConsolePassword()
{
    if (qEnvironmentVariableIsSet("DV_PASSWORD"))
        return qEnvironmentVariable("DV_PASSWORD");
    std::fputs(qPrintable(LocalizeText(30, QStringLiteral("Geslo")) + QStringLiteral(": ")), stderr);
    std::fflush(stderr);
    termios saved{};
    // Piped input is no terminal, so there are no settings to change and the line is read as it
    // comes.
    const bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        // The user's Enter was not echoed either, so the line is ended here.
        std::fputs("\n", stderr);
    }
    return QString::fromStdString(line);
}

namespace {

QtMessageHandler previousHandler = nullptr;

void ConsoleMessageFilter(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message == QLatin1String("This plugin does not support raise()"))
        return;
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

void InstallConsoleMessageFilter()
{
    // Installing twice would make previousHandler the filter itself, and a message passed on would
    // recurse without end.
    if (!previousHandler)
        previousHandler = qInstallMessageHandler(ConsoleMessageFilter);
}
