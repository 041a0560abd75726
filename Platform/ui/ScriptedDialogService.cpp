/*
 * Stands in for real dialogs by matching each request against a queue of prepared answers. A
 * dialog call fills a TShownDialog from its request, lets Take compare the kind with the front of
 * the queue, works out the result and appends the record to the shown list. File and folder
 * dialogs share that path through TakePaths. Modal forms use a second queue of actions, which has
 * to stay in step with the answers.
 */
#include "Platform/ui/ScriptedDialogService.h"

#include <QDialog>

#include <QtGlobal>

QString DialogKindName(TDialogKind kind)
{
    switch (kind) {
    case TDialogKind::MessageBox: return QStringLiteral("message box");
    case TDialogKind::MessageDialog: return QStringLiteral("message dialog");
    case TDialogKind::OpenFile: return QStringLiteral("file-open dialog");
    case TDialogKind::SaveFile: return QStringLiteral("file-save dialog");
    case TDialogKind::BrowseFolder: return QStringLiteral("folder dialog");
    case TDialogKind::PrintDialog: return QStringLiteral("print dialog");
    case TDialogKind::ModalForm: return QStringLiteral("modal form");
    case TDialogKind::ChooseColor: return QStringLiteral("colour dialog");
    }
    // Reached only by a value outside the enumeration, since each kind returns above.
    return QString();
}

// The message goes through "%s" because captions and texts in it may hold percent signs, which
// qFatal would otherwise read as format directives.
TScriptedDialogService::TScriptedDialogService()
    : onFailure([](const QString &message) { qFatal("%s", qPrintable(message)); })
    , previous(SetDialogService(this))
{
}

TScriptedDialogService::~TScriptedDialogService()
{
    // Restored before the check, so a failure handler that opens a dialog reaches the previous
    // service and not this half-destroyed one.
    SetDialogService(previous);
    if (!answers.empty())
        Fail(QStringLiteral("%1 queued dialog answer(s) were never asked for; the first is for a %2")
                 .arg(answers.size())
                 .arg(DialogKindName(answers.front().Kind)));
}

void TScriptedDialogService::AnswerMessageBox(int result) { answers.push_back({TDialogKind::MessageBox, Press::Result, result, false, {}}); }
void TScriptedDialogService::AnswerMessageBoxDefault() { answers.push_back({TDialogKind::MessageBox, Press::Default, 0, false, {}}); }
void TScriptedDialogService::AnswerMessageBoxEscape() { answers.push_back({TDialogKind::MessageBox, Press::Escape, 0, false, {}}); }

void TScriptedDialogService::AnswerMessageDialog(int modalResult, bool clickLinkFirst)
{
    answers.push_back({TDialogKind::MessageDialog, Press::Result, modalResult, clickLinkFirst, {}});
}

void TScriptedDialogService::AnswerOpenFile(const QStringList &files) { answers.push_back({TDialogKind::OpenFile, Press::Result, 0, false, files}); }
void TScriptedDialogService::AnswerSaveFile(const QString &file, int filterIndex)
{
    // The filter index travels in Result, and an empty file list is what TakePaths reads as
    // cancelled.
    answers.push_back({TDialogKind::SaveFile, Press::Result, filterIndex, false,
                       file.isEmpty() ? QStringList() : QStringList{file}});
}
void TScriptedDialogService::AnswerModalForm(std::function<void(QDialog *)> action)
{
    // Both queues grow together: the n-th ModalForm answer belongs to the n-th action, and
    // ExecModalForm removes one of each.
    answers.push_back({TDialogKind::ModalForm, Press::Result, 0, false, {}});
    formActions.push_back(std::move(action));
}

void TScriptedDialogService::AnswerBrowseFolder(const QString &folder)
{
    answers.push_back({TDialogKind::BrowseFolder, Press::Result, 0, false, folder.isEmpty() ? QStringList() : QStringList{folder}});
}

void TScriptedDialogService::AnswerPrintDialog(int printerIndex, int copies, int binCode)
{
    answers.push_back({TDialogKind::PrintDialog, Press::Result, printerIndex, false, {}, copies, binCode});
}

void TScriptedDialogService::AnswerChooseColor(int color)
{
    answers.push_back({TDialogKind::ChooseColor, Press::Result, color, false, {}});
}

bool TScriptedDialogService::ChooseColor(TColorDialogRequest &request)
{
    TShownDialog d;
    d.Kind = TDialogKind::ChooseColor;
    d.Owner = request.Owner;
    d.Color = request.Color;
    d.FullOpen = request.FullOpen;
    Answer a{};
    // Take runs first, so a cancelling answer is still used up. Colour 0 is a valid choice; a
    // negative one cancels and leaves request.Color as it was.
    const bool ok = Take(d.Kind, d, a) && a.Result >= 0;
    d.Result = ok ? 1 : 0;
    shown.push_back(d);
    if (ok)
        request.Color = a.Result;
    return ok;
}

const TShownDialog &TScriptedDialogService::Last() const
{
    // Gives callers an empty record to read before any dialog was shown. A reference into the list
    // holds only until the next dialog is recorded or ClearShown is called.
    static const TShownDialog none;
    return shown.empty() ? none : shown.back();
}

void TScriptedDialogService::Fail(const QString &message)
{
    if (onFailure)
        onFailure(message);
}

bool TScriptedDialogService::Take(TDialogKind kind, const TShownDialog &d, Answer &answer)
{
    // A mismatch leaves the queue untouched. With an OpenFile answer in front, an unexpected
    // message box is reported, and the OpenFile answer still serves the next file dialog if the
    // handler returns.
    if (answers.empty() || answers.front().Kind != kind) {
        QString message = QStringLiteral("Unexpected %1 \"%2\": \"%3\"").arg(DialogKindName(kind), d.Caption, d.Text);
        if (!answers.empty())
            message += QStringLiteral(" (the next answer is for a %1)").arg(DialogKindName(answers.front().Kind));
        Fail(message);
        return false;
    }
    answer = answers.front();
    answers.pop_front();
    return true;
}

int TScriptedDialogService::MessageBox(const TMessageBoxRequest &request)
{
    TShownDialog d;
    d.Kind = TDialogKind::MessageBox;
    d.Owner = request.Owner;
    d.Caption = request.Caption;
    d.Text = request.Text;
    d.Flags = request.Flags;
    d.Icon = request.Icon();
    d.Buttons = request.Buttons();
    d.DefaultButton = request.DefaultButton();
    Answer a{};
    // Without a matching answer the box counts as dismissed, giving the same result as a queued
    // Escape.
    if (!Take(d.Kind, d, a))
        d.Result = request.EscapeButton();
    else if (a.How == Press::Default)
        d.Result = d.DefaultButton;
    else if (a.How == Press::Escape)
        d.Result = request.EscapeButton();
    else
        d.Result = a.Result;
    shown.push_back(d);
    return d.Result;
}

int TScriptedDialogService::MessageDialog(const TMessageDialogRequest &request)
{
    TShownDialog d;
    d.Kind = TDialogKind::MessageDialog;
    d.Owner = request.Owner;
    d.DialogType = request.Type;
    d.Caption = request.Caption.isEmpty() ? DefaultDialogCaption(request.Type) : request.Caption;
    d.Text = request.Text;
    d.LinkText = request.LinkText;
    for (size_t i = 0; i < request.Buttons.size(); ++i) {
        d.Buttons.push_back(ModalResultOf(request.Buttons[i]));
        // Captions pair with buttons by position, and a missing or empty one falls back to the
        // standard caption. Three buttons with the single caption "Save" show "Save" and two
        // standard captions.
        const QString own = int(i) < request.ButtonCaptions.size() ? request.ButtonCaptions[int(i)] : QString();
        d.ButtonCaptions << (own.isEmpty() ? DefaultButtonCaption(request.Buttons[i]) : own);
    }
    d.DefaultButton = ModalResultOf(request.DefaultButton);
    Answer a{};
    if (!Take(d.Kind, d, a)) {
        d.Result = ModalResultOf(request.CancelButton);
    } else {
        // Runs before this dialog is recorded, so a dialog opened by the link handler takes the
        // next answer and comes earlier in the shown list.
        if (a.ClickLink && request.OnLinkClick && !request.LinkText.isEmpty())
            request.OnLinkClick();
        d.Result = a.Result;
    }
    shown.push_back(d);
    return d.Result;
}

namespace {

// What an open or save dialog shows, as the recorder keeps it.
TShownDialog FileDialogRecord(TDialogKind kind, const TFileDialogRequest &request)
{
    TShownDialog d;
    d.Kind = kind;
    d.Owner = request.Owner;
    d.Caption = request.Title;
    d.Filter = request.Filter;
    d.InitialDir = request.InitialDir;
    d.FileName = request.FileName;
    d.Files = request.Files;
    d.FilterIndex = request.FilterIndex;
    d.DefaultExt = request.DefaultExt;
    return d;
}

} // namespace

bool TScriptedDialogService::OpenFile(const TFileDialogRequest &request, QStringList &files)
{
    TShownDialog d = FileDialogRecord(TDialogKind::OpenFile, request);
    QStringList paths;
    const bool ok = TakePaths(d, paths);
    // A true result from TakePaths guarantees at least one path, so front() is valid. Without
    // MultiSelect, further queued paths are dropped.
    if (ok)
        files = request.MultiSelect ? paths : QStringList{paths.front()};
    return ok;
}

bool TScriptedDialogService::SaveFile(const TFileDialogRequest &request, QString &file)
{
    TShownDialog d = FileDialogRecord(TDialogKind::SaveFile, request);
    QStringList paths;
    int filterIndex = 0;
    const bool ok = TakePaths(d, paths, &filterIndex);
    if (ok) {
        file = paths.front();
        // With request.FilterIndex 2, an answer of 0 reports 2 and an answer of 3 reports 3.
        if (request.ChosenFilterIndex)
            *request.ChosenFilterIndex = filterIndex > 0 ? filterIndex : request.FilterIndex;
    }
    return ok;
}

bool TScriptedDialogService::BrowseFolder(const TFolderDialogRequest &request, QString &folder)
{
    TShownDialog d;
    d.Kind = TDialogKind::BrowseFolder;
    d.Owner = request.Owner;
    d.Caption = request.Title;
    d.InitialDir = request.InitialFolder;
    d.AllowNewFolder = request.AllowNewFolder;
    QStringList paths;
    const bool ok = TakePaths(d, paths);
    if (ok)
        folder = paths.front();
    return ok;
}

bool TScriptedDialogService::PrintDialog(TPrintDialogRequest &request)
{
    TShownDialog d;
    d.Kind = TDialogKind::PrintDialog;
    d.Owner = request.Owner;
    // The printer names go into Text so that the message for an unexpected print dialog lists
    // them.
    d.Text = request.Printers.join(QLatin1Char(';'));
    d.PrinterIndex = request.PrinterIndex;
    d.Copies = request.Copies;
    Answer a{};
    const bool ok = Take(d.Kind, d, a) && a.Result >= 0;
    d.Result = ok ? 1 : 0;
    shown.push_back(d);
    if (!ok)
        return false;
    request.PrinterIndex = a.Result;
    // Only negative values keep the request's own setting; a queued 0 is passed on.
    if (a.Copies >= 0)
        request.Copies = a.Copies;
    if (a.BinCode >= 0)
        request.BinCode = a.BinCode;
    return true;
}

bool TScriptedDialogService::TakePaths(TShownDialog &d, QStringList &paths, int *answerResult)
{
    Answer a{};
    // An answer without files is consumed too, but counts as cancelled and leaves the caller's
    // paths alone.
    const bool ok = Take(d.Kind, d, a) && !a.Files.isEmpty();
    d.Result = ok ? 1 : 0;
    shown.push_back(d);
    if (ok)
        paths = a.Files;
    if (ok && answerResult)
        *answerResult = a.Result;
    return ok;
}

int TScriptedDialogService::ExecModalForm(QDialog *form)
{
    TShownDialog d;
    d.Kind = TDialogKind::ModalForm;
    if (form) {
        d.Owner = form->parentWidget();
        d.Caption = form->windowTitle();
    }
    Answer a{};
    if (Take(d.Kind, d, a)) {
        // Taken off the queue before it runs, so that a modal form opened inside the action finds
        // its own action in front.
        const std::function<void(QDialog *)> action = std::move(formActions.front());
        formActions.pop_front();
        if (form) {
            // Clears a result left from earlier use; an action that never closes the form
            // therefore yields mrNone.
            form->setResult(mrNone);
            if (action)
                action(form);
            // Read after the action returns, so the action must not delete the form.
            d.Result = form->result();
        }
    }
    shown.push_back(d);
    return d.Result;
}
