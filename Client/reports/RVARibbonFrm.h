#pragma once

#include "Client/edit/TActionManager.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QAction;
class QBuffer;
class QComboBox;
class QEventLoop;
class QFontComboBox;
class QMenu;
class QTabWidget;
class QTimer;
class QToolBar;
class TClientDataSet;
class TRVSpelling;
class TRichViewEdit;
class TXMLDocument;
class TXMLTag;
class TXMLTree;

// The rich-text document editor: a value of a record field (native form or rvxml, in a stream) or a
// section of an rvxml file, loaded when the form is first shown and written back by the save steps. Its
// ribbon holds the editing commands, the template tools, check-in and check-out and spelling; it runs
// modally for field values and in a tab of the main window for documents.
class TRVEditor : public QWidget
{
    Q_OBJECT

public:
    explicit TRVEditor(QWidget *parent = nullptr);
    ~TRVEditor() override;
    TRVEditor(const TRVEditor &) = delete;
    TRVEditor &operator=(const TRVEditor &) = delete;

    // The editor's tab in the main window's tab row; -1 while it has none.
    int MultiTabIndex = -1;
    TActionManager ActionManager1;
    // Its document's Modified flag is the flag the editor saves by.
    TRichViewEdit *RichViewEdit1 = nullptr;

    // 0: a native value in ValueInStream; 1: an rvxml value in ValueInStream; 2: a section of FileName.
    int EditorType = 2;
    QBuffer *ValueInStream = nullptr; // the caller's
    // The document the editor works on and the check-in activity its close runs (-1: none), with the
    // document's version and the form it was opened for.
    QString FileName;
    int CheckInOutAction = -1;
    int kdsDocumentVersionId = -1;
    QPointer<QObject> SenderForm;
    // The whole rvxml file while it is open.
    std::unique_ptr<TXMLTree> MainXMLTree;
    QString RVXMLContent = QStringLiteral("Body");
    // Page of the editing view: margins in millimetres, paper name, "1" for landscape.
    int LeftMargin = 20;
    int RightMargin = 20;
    QString PaperSize = QStringLiteral("A4");
    QString IsLandscape = QStringLiteral("0");
    // Plain text of the whole document, set on every save.
    QString RawText;
    // The report the edited template belongs to; -1 for a text that is no template.
    int ksReportId = -1;

    // Set by the opener before the first show.
    QString Title, SubTitle;
    QString ksViewIdPath;     // the local view table; its folder holds the syntax editor's metadata
    QString MasterConnection; // fields that identify the master record for template texts
    QString DefaultSettings;  // FONTNAME=..;FONTSIZE=..;FONTCOLOR=..;FONTSTYLE=..
    bool IsReadOnly = false;
    bool AllowInsertingTemplates = false;
    bool CheckedOut = false;
    int ksViewSpecId = -1, ksViewId = -1;
    TClientDataSet *CDS = nullptr;
    // After a modal run: 1 (OK) when saved or left unchanged, 2 (Cancel) when the changes were dropped.
    int ModalResult = 0;

    // Relabels the form; "Invalid language: " for a language the command texts do not know.
    void SetLanguage(const QString &language);
    QString Language = QStringLiteral("Slovenian");
    // The spelling language ("Slovenian" or "English") and whether the Slovenian dictionary is there.
    QString SelectedLanguage = QStringLiteral("Slovenian");
    bool SpellEnabled = false;
    TRVSpelling *Spelling() const { return spelling.get(); }

    // Shows the form as a window of its own and returns ModalResult when it closes.
    int ShowModal();
    // A command of the ribbon by its name ("actSave", "actCheckIn" ...).
    QAction *Command(const QString &name) const;
    QComboBox *TablesBox = nullptr;
    QFontComboBox *FontBox = nullptr;
    QComboBox *SizeBox = nullptr;
    QTabWidget *Ribbon = nullptr;
    QMenu *InsertTextMenu = nullptr;

    // The default font of DefaultSettings as text style 0; the text already there keeps its look.
    void ApplyDefaultFont();
    // Hyperlink highlighting (silver behind every hyperlink) and the view of hyperlinks' targets.
    void SetHighlighted(bool on);
    bool Highlighted() const { return highlighted; }
    void SetShowHyperlinkContent(bool on);
    // The picture placeholders: 0 barcode, 1 QR code, 2 chart, 3 signature; the check box.
    void InsertPlaceholder(int kind);
    void InsertCheckBox();
    // The row-type hyperlinks 0..7 (header, n, footer, group header, group footer, first, odd, even).
    void InsertRowType(int kind);
    // A hyperlink at the caret (over the selection, when there is one) to target.
    void InsertDvHyperlink(const QString &text, const QString &target);
    void ShowAll();
    void CopyAsXML();
    void PasteAsXML();
    void CopyPlain();
    void CheckOut();
    void CheckIn();
    // The Save command: the syntax question for templates, the value saved, a field value's form closed.
    void Save();
    // The marker syntax check; true when the document has none. With showError its outcome is told.
    bool CheckDvSyntax(bool showError);
    QString LastSyntaxMessage; // what the last check found ("Ni napak." when clean)
    // Text typed at the caret as typing does it: typographic quotes, auto-correct, URLs into hyperlinks.
    void TypeText(const QString &text);
    // The field editor at the caret's hyperlink: the target edited in the syntax editor.
    void EditField();
    // Asks for a new hyperlink's target (the field editor when unset); false: nothing is inserted.
    std::function<bool(QString &target)> OnAskHyperlink;
    // The syntax editor of the field editor: (text, view, other views) gives the edited text or "".
    std::function<QString(const QString &text, int ksViewId, const QString &otherViews)> OpenSyntaxEditorStep;
    // The template tools that talk to the server (RVARibbonFrmTools.cpp).
    void LoadTemplateTexts();
    void InsertTemplateText(int textId);
    void FillTablesBox();
    void GenerateTemplateTable(bool SimpleTable, bool ForEmail);
    void CustomPrintOrPreview(int ReportPurpose, int PrintMode);
    // The tables of the box with their view and layout.
    struct TTableEntry
    {
        QString Name;
        int ksViewId = -1, ksLayoutId = -1;
    };
    std::vector<TTableEntry> Tables;
    void SetTables(const std::vector<TTableEntry> &tables);
    // The reply that filled the tables box: its print processor holds the tables' definitions, which a
    // generated table template reads, whatever the working request was used for since.
    std::unique_ptr<TXMLDocument> TablesReply;
    int Source_PositionId = -1;

    void SetData(int tEditorType, int tLeftMargin, int tRightMargin, const QString &tPaperSize,
                 const QString &_IsLandscape);
    // Loads the file into MainXMLTree and its section RVXMLContent into the editor; a single-document
    // file becomes the section; a version id that differs from the editor's is stored and written at once.
    void LoadRVXML(const QString &fileName);
    // The editor's content into the section RVXMLContent; the whole tree to fileName (UTF-8).
    void SaveRVXML(const QString &fileName);
    // Millimetres to pixels at ppi pixels per inch, rounded half to even.
    static int MMToPixels(double mm, int ppi);
    // The version id a single-document file carries in its "comments" attribute; -1 when none.
    static int CommentsDocumentVersionId(const QString &fileText);

    // What showing the form loads (by EditorType), then the page width and margins.
    void LoadOnFirstShow();
    // The value-saving steps of the Save command (saveCommand) and of the close question.
    void SaveValue(bool saveCommand);
    // The page width in pixels at the screen's resolution for PaperSize and IsLandscape.
    int PageWidthPixels() const;

    // Ends the editing before the window goes (the document's pending input is taken).
    virtual void PrepareForClose();
    // The close handler its opener gives it; without one the close only gives up its tab.
    std::function<void(TRVEditor *)> OnClose;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool shown = false;
    void ApplyPage();
    void BuildRibbon();
    void Relabel();
    void FirstShow();
    void SetUpSpelling();
    void RepaintHighlight();
    void UpdateFontBoxes();
    void ShowContextMenu(const QPoint &pos);
    QAction *AddCommand(QToolBar *bar, const QString &name, const QString &caption, std::function<void()> run);
    bool CloseQuery();
    bool SwapHyperlinkTexts();
    std::map<QString, QAction *> commands;
    std::unique_ptr<TRVSpelling> spelling;
    QTimer *timer = nullptr;
    bool highlighted = false, showingContent = false;
    bool SkipFormCloseQuery = false;
    bool updatingCombos = false;
    QEventLoop *modalLoop = nullptr;
};

// The editor as the input wizard's rich-text window (WizardWindows().RVEditor).
void InstallRVEditor();
