#pragma once

#include "Platform/ui/DialogService.h"

#include <QString>

// What a command-line run of the session needs in place of windows.

// Message boxes written to standard error and answered with their default button; no file dialogs.
class TConsoleDialogService : public TDialogService
{
public:
    int MessageBox(const TMessageBoxRequest &request) override;
    int MessageDialog(const TMessageDialogRequest &request) override;
    bool OpenFile(const TFileDialogRequest &, QStringList &) override { return false; }
    bool SaveFile(const TFileDialogRequest &, QString &) override { return false; }
    bool BrowseFolder(const TFolderDialogRequest &, QString &) override { return false; }
    bool PrintDialog(TPrintDialogRequest &) override { return false; }
    // No window on a console: a form counts as closed.
    int ExecModalForm(QDialog *) override { return mrCancel; }
    bool ChooseColor(TColorDialogRequest &) override { return false; }
};

// The language a console run speaks: the profile's language setting when there is one, else the user's
// locale (LC_ALL, LC_MESSAGES, LANG) where it names a language with texts of its own, else English.
QString ConsoleLanguage(const QString &setting = QString());
// Makes the texts of the run speak that language until a session brings its own.
void UseConsoleLanguage(const QString &setting = QString());

// DV_PASSWORD when set, else asked for on standard input without echo.
QString ReadConsolePassword();

// The offscreen platform notes every tool window it cannot raise; a console run has no use for that.
void InstallConsoleMessageFilter();
