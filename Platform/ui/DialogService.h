#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QDialog;
class QWidget;

// Every modal message box and file or folder dialog of the program goes through the current dialog
// service: the Qt one in the program, a scripted one in tests (TScriptedDialogService).

// Flag words and results of the system message box; the server's message types carry these numbers, so
// the boxes of the client pass them as they stand.
enum : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_ICONHAND = 0x10,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONWARNING = 0x30,
    MB_ICONASTERISK = 0x40,
    MB_ICONINFORMATION = 0x40,
    MB_DEFBUTTON1 = 0x0,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

enum class TMessageIcon { None, Error, Question, Warning, Information };

struct TMessageBoxRequest
{
    QWidget *Owner = nullptr; // none: the application window
    QString Caption;
    QString Text;
    unsigned Flags = MB_OK;

    TMessageIcon Icon() const;
    // The buttons' results in the order they stand, left to right.
    std::vector<int> Buttons() const;
    int DefaultButton() const; // the result of the preselected button
    int EscapeButton() const;  // what closing the box gives; 0 when it cannot be closed so
};

// The message dialog, with captions of one's own and an optional link under the text.
enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum class TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp, mbClose };
enum : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7,
             mrAll = 8, mrNoToAll = 9, mrYesToAll = 10, mrClose = 11 };

int ModalResultOf(TMsgDlgBtn button);
QString DefaultButtonCaption(TMsgDlgBtn button);
QString DefaultDialogCaption(TMsgDlgType type);

struct TMessageDialogRequest
{
    QWidget *Owner = nullptr;
    TMsgDlgType Type = TMsgDlgType::mtInformation;
    QString Caption; // empty: the type's caption
    QString Text;
    std::vector<TMsgDlgBtn> Buttons;   // in the order they stand
    QStringList ButtonCaptions;        // one per button; an empty one keeps the standard caption
    QString LinkText;                  // empty: no link
    std::function<void()> OnLinkClick;
    TMsgDlgBtn DefaultButton = TMsgDlgBtn::mbOK;
    TMsgDlgBtn CancelButton = TMsgDlgBtn::mbCancel;
};

struct TFileDialogRequest
{
    QWidget *Owner = nullptr;
    QString Title;
    QString Filter;     // as the server sends it: "Text files|*.txt;*.csv|All|*.*"
    int FilterIndex = 1; // from 1, as the server counts
    QString InitialDir;
    QString FileName;
    QStringList Files;  // open dialog: a preset list of chosen files (in place of FileName)
    QString DefaultExt;
    bool MultiSelect = false;
    bool OverwritePrompt = true;
    // When set, SaveFile gives here the filter the user left chosen (from 1).
    int *ChosenFilterIndex = nullptr;
};

struct TFolderDialogRequest
{
    QWidget *Owner = nullptr;
    QString Title;
    QString InitialFolder;
    bool AllowNewFolder = false;
};

// The print dialog: the printer, copies and paper bin; the chosen ones come back in the request.
struct TPrintDialogRequest
{
    QWidget *Owner = nullptr;
    QStringList Printers; // the system's printers, as printer indexes count them
    int PrinterIndex = -1; // preselected; -1 the default printer
    int Copies = 1;
    int BinCode = -1;      // -1: the printer's own
};

// The colour dialog: Color (0x00BBGGRR) is where it starts and what the user chose; FullOpen shows the
// custom-colour part at once.
struct TColorDialogRequest
{
    QWidget *Owner = nullptr;
    int Color = 0;
    bool FullOpen = false;
};

class TDialogService
{
public:
    virtual ~TDialogService();
    // The pressed button's result (IDOK ...).
    virtual int MessageBox(const TMessageBoxRequest &request) = 0;
    // The modal result (mrOk ...).
    virtual int MessageDialog(const TMessageDialogRequest &request) = 0;
    // False when cancelled; files then stay as they were.
    virtual bool OpenFile(const TFileDialogRequest &request, QStringList &files) = 0;
    virtual bool SaveFile(const TFileDialogRequest &request, QString &file) = 0;
    virtual bool BrowseFolder(const TFolderDialogRequest &request, QString &folder) = 0;
    // False when cancelled.
    virtual bool PrintDialog(TPrintDialogRequest &request) = 0;
    // One of the program's own modal forms: shows it and gives the modal result it then holds.
    virtual int ExecModalForm(QDialog *form) = 0;
    // False when cancelled; the colour then stays as it was.
    virtual bool ChooseColor(TColorDialogRequest &request) = 0;
};

// The service in use; the Qt one unless another was set.
TDialogService &Dialogs();
// Sets the service in use and gives the previous one (nullptr stands for the Qt one).
TDialogService *SetDialogService(TDialogService *service);

// "Text files|*.txt;*.csv" → "Text files (*.txt *.csv)", one entry per filter; "," separates masks as ";" does.
QStringList QtFileFilters(const QString &filter);

// Qt dialogs, modal, owned by the request's window.
class TQtDialogService : public TDialogService
{
public:
    int MessageBox(const TMessageBoxRequest &request) override;
    int MessageDialog(const TMessageDialogRequest &request) override;
    bool OpenFile(const TFileDialogRequest &request, QStringList &files) override;
    bool SaveFile(const TFileDialogRequest &request, QString &file) override;
    bool BrowseFolder(const TFolderDialogRequest &request, QString &folder) override;
    bool PrintDialog(TPrintDialogRequest &request) override;
    int ExecModalForm(QDialog *form) override;
    bool ChooseColor(TColorDialogRequest &request) override;
};
