#pragma once

#include <QHash>
#include <QString>
#include <QVariant>
#include <QWebEnginePage>

#include <functional>

class QWebChannel;

// What the page last told about one editing command.
struct TWebCommandState
{
    bool Enabled = false;
    bool State = false;
    QVariant Value; // null when the command has no value here
};

// The document's ready state, in the numbers the editing controls compare with.
enum TWebReadyState { READYSTATE_UNINITIALIZED = 0, READYSTATE_LOADING = 1, READYSTATE_LOADED = 2,
                      READYSTATE_INTERACTIVE = 3, READYSTATE_COMPLETE = 4 };

// A page whose document is always in design mode. Page scripts are off; the editing layer's own script
// runs in the application world and pushes, over the web channel, after every selection change, input
// and command, what the toolbar reads synchronously: the ready state, the selection's type, each
// command's enabled state, state and value, the current block and the element that holds the selection.
// Commands go the other way with their editing names and values ("Bold", "FormatBlock" "Heading 2",
// "ForeColor" 0x0000FF); a command sent before the editing layer is ready waits for it.
class TWebEditPage : public QWebEnginePage
{
    Q_OBJECT
public:
    explicit TWebEditPage(QObject *parent = nullptr);
    ~TWebEditPage() override;

    // The mirror.
    int ReadyState() const { return readyState; }
    bool Busy() const { return busy; }
    bool EditorReady() const { return editorReady; }
    QString SelectionType() const { return selectionType; }  // "None", "Text" or "Control"
    QString CurrentBlock() const { return currentBlock; }    // a block name ("Heading 1"), empty outside blocks
    QString SelectionElement() const { return selectionElement; } // tag of the element holding the selection
    QString SelectionElementClass() const { return selectionElementClass; } // its class attribute
    bool QueryCommandEnabled(const QString &command) const;
    bool QueryCommandState(const QString &command) const;
    QVariant QueryCommandValue(const QString &command) const;

    // Runs an editing command. showUI lets "SaveAs", "CreateLink" and "InsertImage" ask the user.
    void ExecCommand(const QString &command, bool showUI = false, const QVariant &value = QVariant());
    // Puts html in place of the selection.
    void PasteHtml(const QString &html);
    // Replaces the whole document; script elements and "on…" attributes are removed first.
    void WriteDocument(const QString &html);
    void FocusDocument();
    // Input events in the page (paste, drop, typing that reaches the page) are refused while read-only.
    void SetReadOnly(bool value);

    // The document's outer HTML; waits for the page, admitting no user input, at most timeoutMs.
    QString DocumentHtml(int timeoutMs = 10000);
    // Runs a script in the editing layer's world and waits for its result in the same way.
    QVariant EvaluateAndWait(const QString &script, int timeoutMs = 10000);
    // Runs a script there without waiting for it; before the editing layer is ready it waits its turn.
    void RunInEditor(const QString &script);
    // Whether such a wait is under way (an answer waited for inside another one may not come).
    bool Waiting() const { return waitDepth > 0; }

    // Called by the channel's bridge with the page's state as JSON.
    void TakeState(const QString &json);

signals:
    // A command's enabled state, state or value may have changed.
    void CommandStateChanged();

private:
    void WaitForEditor(int timeoutMs);

    QWebChannel *channel = nullptr;
    QObject *bridge = nullptr;
    int readyState = READYSTATE_UNINITIALIZED;
    bool busy = true; // until the first document has loaded
    bool editorReady = false;
    bool readOnly = false;
    QString selectionType = QStringLiteral("None");
    QString currentBlock;
    QString selectionElement;
    QString selectionElementClass;
    QHash<QString, TWebCommandState> commands; // by lower-case command name
    QStringList pending;
    int waitDepth = 0;
};

// The sixteen block formats of the toolbar and the HTML elements they stand for.
const QStringList &BlockFormatNames();
QString BlockFormatTag(const QString &name); // "Heading 2" → "h2"; empty for an unknown name
QString BlockFormatName(const QString &tag); // "h2" → "Heading 2", "p" → "Normal"; empty when none

// A CSS colour ("rgb(255, 0, 0)", "#ff0000") as a colour number with red in the lowest byte; -1 when
// it does not read.
int CssColorToNumber(const QString &css);
QString NumberToCssColor(int color);

// A text as a JavaScript string literal, for scripts that carry the document's or the user's texts.
QString JsStringLiteral(const QString &text);
