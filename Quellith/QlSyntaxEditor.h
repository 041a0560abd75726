#pragma once

// The syntax editor window: a modal text editor for SQL with template markers, XML or JavaScript, with
// highlighting, line numbers, end-of-line marks, bracket matching, completion from the metadata tables
// beside the host's view table, search, line commands and its settings kept through the host.

#include "Quellith/QlSyntaxCompletion.h"

#include <QDialog>
#include <QPlainTextEdit>
#include <QSyntaxHighlighter>

#include <memory>

class QAction;
class QListWidget;
class QTimer;

struct TQlSyntaxEditorArgs
{
    int EditorType = 0;
    QString Text;
    QString Path; // any file inside the metadata folder
    int ksViewId = -1;
    bool Syntax = false, ReadOnly = false, UseInReport = false;
    QString OtherViews; // view ids, each followed by ";"
};

// The metadata tables of a folder, kept for the process so that an unchanged file is not read again.
std::shared_ptr<TQlSyntaxMetadata> QlSyntaxMetadataOf(const QString &folder);

// A highlighting definition: its name, file extension and rules.
struct TQlHighlightRule;
struct TQlHighlightDefinition
{
    QString Name, Extension;
    std::vector<TQlHighlightRule> Rules;
    // Block comments: the start and end texts (empty: none).
    QString BlockStart, BlockEnd;
};
// The definition of a mode ("Sorvel/SQL" ".sql", "Xml" ".xml", "Js" ".js"), registered on first use.
const TQlHighlightDefinition &QlHighlightDefinition(SyntaxEditorTypes mode);
const TQlHighlightDefinition *QlHighlightDefinitionByExtension(const QString &extension);

class TQlSyntaxHighlighter : public QSyntaxHighlighter
{
public:
    TQlSyntaxHighlighter(QTextDocument *document, const TQlHighlightDefinition &definition);

protected:
    void highlightBlock(const QString &text) override;

private:
    const TQlHighlightDefinition &definition;
};

// The XML element spans worth folding: (first line, last line), lines from 0, nested spans included.
std::vector<std::pair<int, int>> QlXmlFoldings(const QString &text);

class TQlCodeEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit TQlCodeEdit(QWidget *parent = nullptr);
    bool ShowLineNumbers = true;
    bool ShowEndOfLines = false;
    int LineNumberWidth() const;
    void PaintLineNumbers(QPaintEvent *event);
    void UpdateGutter();
    // The bracket pair drawn at the caret (positions), or none.
    std::optional<std::pair<int, int>> Brackets;
    // Keys the window handles first (completion, search); true when taken.
    std::function<bool(QKeyEvent *)> KeyFilter;
    std::vector<std::pair<int, int>> Foldings;
    void ToggleFoldAt(int line);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *gutter;
};

class TQlSyntaxEditorForm : public QDialog
{
    Q_OBJECT
public:
    TQlSyntaxEditorForm(const TQlSyntaxEditorArgs &args, const TQlSyntaxEditorSettings &settings,
                        QWidget *parent = nullptr);
    ~TQlSyntaxEditorForm() override;

    // The edited text once the user confirmed, else "".
    QString Result() const { return result; }
    TQlSyntaxEditorSettings Settings;
    TQlCodeEdit *Editor = nullptr;
    TQlSyntaxCompletion Completion;
    QListWidget *CompletionList = nullptr;
    // The save question at a close that is no OK: QMessageBox::Yes, No or Cancel.
    std::function<int()> AskSave;
    // Set once the metadata tables are in (tests wait for it).
    bool MetadataReady = false;
    QStringList OtherViewTables;

    // The list after typed text, opened at the caret when not empty.
    void Typed(const QString &typed);
    void OpenCompletion(TQlCompletionList list, int start);
    void CloseCompletion();
    void ChooseCompletion();
    void CompleteAll(bool withSystem);
    void FindNext(bool backwards);
    void Search();
    void ApplyLineCommand(TQlLineCommand command);
    void ConvertKeywords();
    void Confirm();

protected:
    void closeEvent(QCloseEvent *event) override;
    void done(int r) override;

private:
    bool EditorKey(QKeyEvent *event);
    void UpdateBrackets();
    void RefreshFoldings();
    void MetadataLoaded();
    void SaveSettings();
    void BuildToolbar(class QToolBar *bar);

    TQlSyntaxEditorArgs args;
    QString initial, result;
    bool confirmed = false;
    std::shared_ptr<TQlSyntaxMetadata> metadata;
    TQlCompletionList shownList;
    int listStart = -1;
    std::vector<int> matches;
    bool matchesStale = true;
    bool converting = false;
    QTimer *foldTimer = nullptr;
    std::unique_ptr<TQlSyntaxHighlighter> highlighter;
    QString currentFile;
    QAction *upperAction = nullptr;
};

// The search dialog "Search text": the entered text, or none when cancelled.
std::optional<QString> frmSearchString(QWidget *parent, const QString &last);
// "dv Syntax help".
void frmHelp(QWidget *parent);

// Opens the window modally and gives its result; get and set read and write the user settings.
QString QlOpenSyntaxEditor(const TQlSyntaxEditorArgs &args,
                           const std::function<std::optional<QString>(const QString &)> &get,
                           const std::function<void(const QString &, const QString &)> &set);
