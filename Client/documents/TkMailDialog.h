#pragma once

#include "Client/helpers/TkSendMail.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QStringList>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QStackedWidget;
class QToolButton;
class QWidget;
class TkHtmlNavigator;
class TkHtmlWebBrowser;

enum TkMailDialogComps { kFrom = 1, kTo = 2, kCc = 4, kBcc = 8 };
using TkMailDialogCompsSet = unsigned;

// The rule of the mail dialog's address rows: "@" and no "..", a domain longer than 3 characters with a
// "." inside it (not first, last or second-last), and only letters A-Z, a-z, digits, "-", "." and "_"
// on both sides.
bool MailDialogAddressValid(const QString &address);

class TkMailDialogForm;

// The compose window "Priprava sporočila" as a component: Execute shows it modally and, when the user
// sends, holds the message; TkSendMail takes it over through its kMailDialog.
class TkMailDialog : public QObject, public IkMailDialogSource
{
    Q_OBJECT
public:
    explicit TkMailDialog(QObject *owner = nullptr);
    ~TkMailDialog() override;

    QStringList Body, Attachments, InsertFields;
    QString Subject;
    bool PlainText = false;
    TkMailAddress From;
    TkMailAddressList Recipients, CcList, Bcclist;
    TkMailDialogCompsSet VisibleComps = 0;
    TIdMessagePriority Priority = mpNormal;
    QString Title;
    bool CCReadOnly = true;
    // "SVN" (or empty): Slovenian texts; any other: English.
    QString Language;
    // The HTML of the last confirmed rich-text dialog.
    QString IHTMLDocument;
    bool MAPI = false;
    bool EqualSend = false;

    // True when the user sent the message.
    bool Execute();
    // The message read-only ("Pregled sporočila"); true when closed with OK.
    bool Show();

    // Builds the window without showing it (pictures and tests).
    TkMailDialogForm *CreateForm(bool readOnly, QWidget *owner = nullptr);

    QString HtmlDocument() const override { return IHTMLDocument; }
    bool DialogPlainText() const override { return PlainText; }
    bool DialogMAPI() const override { return MAPI; }
    QString DialogSubject() const override { return Subject; }
    QStringList DialogAttachments() const override { return Attachments; }
    QStringList DialogBody() const override { return Body; }
    const TkMailAddressList &DialogRecipients() const override { return Recipients; }
    const TkMailAddressList &DialogCcList() const override { return CcList; }
    const TkMailAddressList &DialogBccList() const override { return Bcclist; }
    TkMailAddress DialogFrom() const override { return From; }
    TIdMessagePriority DialogPriority() const override { return Priority; }

private:
    void TakeOver(TkMailDialogForm &form);
};

class TkMailDialogForm : public QDialog
{
    Q_OBJECT
public:
    TkMailDialogForm(const QString &language, QWidget *owner);

    QLabel *FromLabel, *ToLabel, *CcLabel, *BccLabel;
    QLineEdit *FromEdit, *SubjectEdit;
    QPlainTextEdit *ToMemo, *CcMemo, *BccMemo, *PlainEditor;
    QListWidget *AttachmentList;
    QToolButton *SendBtn, *PriorityBtn, *FormatBtn, *FieldsBtn;
    QAction *DirectAction, *DefaultClientAction, *EqualSendAction;
    QAction *HighAction, *NormalAction, *LowAction, *RichAction, *PlainAction;
    QAction *CancelAction, *CutAction, *CopyAction, *PasteAction, *UndoAction, *AttachAction;
    QAction *AttachPopupAdd, *AttachPopupDelete, *AttachPopupClear;
    QComboBox *FieldCombo;
    QMenu *FieldsMenu;
    QWidget *ToolBar, *PlainPanel;
    QStackedWidget *Editors;
    TkHtmlWebBrowser *HtmlEditor = nullptr;
    TkHtmlNavigator *HtmlNavigator = nullptr;
    bool ChoseDefaultClient = false;
    QStringList InsertFields;

    // The "Pošlji" and "Direktno" way: the editable address rows must hold valid addresses.
    void SendDirect();
    void SendByDefaultClient();
    void AddAttachment(const QString &path);
    QStringList AttachmentPaths() const;
    void SetRichMode(bool rich);
    bool RichMode() const;
    // The whole HTML document of the rich editor (empty in plain mode).
    QString DocumentHtml();
    QString Text(const char *slovenian) const;
    void AdjustHeights();

private:
    bool CheckAddressRow(QPlainTextEdit *memo);
    void EnsureHtmlEditor();
    void EditCommand(int which);
    QString language;
};
