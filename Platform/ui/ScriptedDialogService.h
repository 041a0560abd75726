#pragma once

#include "Platform/ui/DialogService.h"

#include <deque>
#include <functional>
#include <vector>

// The dialog service of tests: it records every dialog that would have been shown and answers with what
// the test queued, in order. A dialog with no answer queued, or of another kind than the next answer, is
// a failure: the failure handler is called (by default the process stops with the description, so no
// test can pass over it; a test framework installs its own) and the dialog is answered as if closed.
// Answers still queued when the object goes are a failure too.
//
// Constructing one makes it the current service; destroying it restores the previous one.
enum class TDialogKind { MessageBox, MessageDialog, OpenFile, SaveFile, BrowseFolder, PrintDialog, ModalForm, ChooseColor };

struct TShownDialog
{
    TDialogKind Kind = TDialogKind::MessageBox;
    QWidget *Owner = nullptr;
    QString Caption; // the box's caption or the file dialog's title
    QString Text;
    unsigned Flags = 0;          // message boxes
    TMessageIcon Icon = TMessageIcon::None;
    std::vector<int> Buttons;    // results, in order
    int DefaultButton = 0;
    QStringList ButtonCaptions;  // message dialogs: the captions as shown
    QString LinkText;
    TMsgDlgType DialogType = TMsgDlgType::mtInformation;
    QString Filter, InitialDir, FileName; // file and folder dialogs
    QStringList Files;                    // the open dialog's preset list
    int FilterIndex = 0;                  // the filter it started on
    QString DefaultExt;
    int PrinterIndex = -1, Copies = 0;    // print dialogs: what was preselected
    int Color = 0;                        // colour dialogs: where it started
    bool FullOpen = false;
    bool AllowNewFolder = false;
    int Result = 0;
};

class TScriptedDialogService : public TDialogService
{
public:
    TScriptedDialogService();
    ~TScriptedDialogService() override;
    TScriptedDialogService(const TScriptedDialogService &) = delete;
    TScriptedDialogService &operator=(const TScriptedDialogService &) = delete;

    // Answers, taken in the order queued.
    void AnswerMessageBox(int result);
    void AnswerMessageBoxDefault(); // the user presses Enter
    void AnswerMessageBoxEscape();  // the user presses Escape
    void AnswerMessageDialog(int modalResult, bool clickLinkFirst = false);
    void AnswerOpenFile(const QStringList &files); // empty: cancelled
    // empty: cancelled; filterIndex 0 keeps the request's filter
    void AnswerSaveFile(const QString &file, int filterIndex = 0);
    void AnswerBrowseFolder(const QString &folder); // empty: cancelled
    // The chosen printer (-1: cancelled); copies and bin -1 keep what the dialog was given.
    void AnswerPrintDialog(int printerIndex, int copies = -1, int binCode = -1);
    // A modal form: the action gets the form (it fills it in, presses its buttons) and the form's result
    // is the answer.
    void AnswerModalForm(std::function<void(QDialog *form)> action);
    // The chosen colour (0x00BBGGRR); -1: cancelled.
    void AnswerChooseColor(int color);

    const std::vector<TShownDialog> &Shown() const { return shown; }
    const TShownDialog &Last() const;
    void ClearShown() { shown.clear(); }
    int PendingAnswers() const { return int(answers.size()); }

    void SetFailureHandler(std::function<void(const QString &)> handler) { onFailure = std::move(handler); }

    int MessageBox(const TMessageBoxRequest &request) override;
    int MessageDialog(const TMessageDialogRequest &request) override;
    bool OpenFile(const TFileDialogRequest &request, QStringList &files) override;
    bool SaveFile(const TFileDialogRequest &request, QString &file) override;
    bool BrowseFolder(const TFolderDialogRequest &request, QString &folder) override;
    bool PrintDialog(TPrintDialogRequest &request) override;
    int ExecModalForm(QDialog *form) override;
    bool ChooseColor(TColorDialogRequest &request) override;

private:
    enum class Press { Result, Default, Escape };
    struct Answer
    {
        TDialogKind Kind;
        Press How = Press::Result;
        int Result = 0;
        bool ClickLink = false;
        QStringList Files;
        int Copies = -1, BinCode = -1;
    };
    // The next answer when it is of this kind; otherwise reports the failure and gives none.
    bool Take(TDialogKind kind, const TShownDialog &d, Answer &answer);
    // Records a file or folder dialog and gives its chosen paths; false when cancelled or given none.
    bool TakePaths(TShownDialog &d, QStringList &paths, int *answerResult = nullptr);
    void Fail(const QString &message);

    std::deque<Answer> answers;
    std::deque<std::function<void(QDialog *)>> formActions; // one per queued modal-form answer
    std::vector<TShownDialog> shown;
    std::function<void(const QString &)> onFailure;
    TDialogService *previous = nullptr;
};

QString DialogKindName(TDialogKind kind);
