/*
 * Runs the modal syntax editor: a text control with a line gutter, coloured by mode, with a
 * completion popup, search, bracket marks and XML folding. QlOpenSyntaxEditor reads the settings,
 * shows the form and writes the settings back, and the form's done() decides what happens to the
 * text. A key reaches the form's EditorKey before the control handles it; from there it drives the
 * popup, the search or plain typing, and typing asks the completion object for a new list. The
 * metadata behind those lists is shared per folder and loaded on a background thread under one
 * mutex, then handed to the form through the event loop. Foldings are computed from the text by a
 * timer and read by the gutter for painting and clicking.
 */
#include "Quellith/QlSyntaxEditor.h"

#include "Platform/rtl/WholeFile.h"
#include "Platform/ui/DialogService.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMutex>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <map>
#include <mutex>
#include <thread>

// One colouring step: each match of Pattern within a line gets Format. The place in the rule list
// matters, because a later rule overwrites the format set by an earlier one.
struct TQlHighlightRule
{
    QRegularExpression Pattern;
    QTextCharFormat Format;
};

namespace {

QTextCharFormat Colour(const QColor &c, bool bold = false, bool italic = false)
{
    QTextCharFormat f;
    f.setForeground(c);
    if (bold)
        f.setFontWeight(QFont::Bold);
    f.setFontItalic(italic);
    return f;
}

// The keyword rule joins the word list into one alternation between word boundaries, so ADD is
// coloured as a word of its own but not inside ADDRESS. The comment rule stands last so that
// keywords and numbers after "--" take the comment's format: in "-- add 5" the word and the number
// are first coloured by their own rules, then painted over.
TQlHighlightDefinition SqlDefinition()
{
    TQlHighlightDefinition d{QStringLiteral("Sorvel/SQL"), QStringLiteral(".sql"), {}, QStringLiteral("/*"),
                             QStringLiteral("*/")};
    d.Rules.push_back({QRegularExpression(QStringLiteral("\\b(%1)\\b").arg(QlSqlKeywords().join(u'|')),
                                          QRegularExpression::CaseInsensitiveOption),
                       Colour(Qt::blue, true)});
    d.Rules.push_back({QRegularExpression(QStringLiteral("\\b\\d+(\\.\\d+)?\\b")), Colour(Qt::darkRed)});
    // Text between two § signs is matched within one line, as are the braces and quotes below; an
    // unpaired sign colours nothing.
    d.Rules.push_back({QRegularExpression(QStringLiteral("§[^§\\n]*§")), Colour(QColor(128, 0, 128), true)});
    d.Rules.push_back({QRegularExpression(QStringLiteral("\\{[^}\\n]*\\}")), Colour(QColor(128, 0, 128))});
    d.Rules.push_back({QRegularExpression(QStringLiteral("'[^'\\n]*'")), Colour(Qt::darkRed)});
    d.Rules.push_back({QRegularExpression(QStringLiteral("--[^\\n]*")), Colour(Qt::darkGreen, false, true)});
    return d;
}

TQlHighlightDefinition XmlDefinition()
{
    TQlHighlightDefinition d{QStringLiteral("Xml"), QStringLiteral(".xml"), {}, QStringLiteral("<!--"),
                             QStringLiteral("-->")};
    // Matches the start of a tag with its name, such as "<item" or "</item", and separately the
    // closing ">" or "/>", so the attributes in between stay free for the rules that follow.
    d.Rules.push_back({QRegularExpression(QStringLiteral("</?[A-Za-z_][\\w:.-]*|/?>")), Colour(Qt::darkBlue, true)});
    // The lookahead requires "=" directly after the name but leaves it out of the match, so in
    // id="1" just "id" turns red.
    d.Rules.push_back({QRegularExpression(QStringLiteral("\\b[A-Za-z_][\\w:.-]*(?==)")), Colour(Qt::red)});
    d.Rules.push_back({QRegularExpression(QStringLiteral("\"[^\"]*\"|'[^']*'")), Colour(Qt::blue)});
    d.Rules.push_back({QRegularExpression(QStringLiteral("&[#\\w]+;")), Colour(Qt::darkCyan)});
    return d;
}

TQlHighlightDefinition JsDefinition()
{
    TQlHighlightDefinition d{QStringLiteral("Js"), QStringLiteral(".js"), {}, QStringLiteral("/*"), QStringLiteral("*/")};
    d.Rules.push_back({QRegularExpression(QStringLiteral(
                               "\\b(break|case|catch|class|const|continue|debugger|default|delete|do|else|export|"
                               "extends|finally|for|function|if|import|in|instanceof|let|new|return|super|switch|"
                               "this|throw|try|typeof|var|void|while|with|yield|async|await|true|false|null|"
                               "undefined)\\b")),
                       Colour(Qt::blue, true)});
    d.Rules.push_back({QRegularExpression(QStringLiteral("\\b\\d+(\\.\\d+)?\\b")), Colour(Qt::darkRed)});
    // A backslash consumes the character after it, so an escaped quote does not end the string:
    // "a\"b" is one match.
    d.Rules.push_back({QRegularExpression(QStringLiteral("\"(\\\\.|[^\"\\\\])*\"|'(\\\\.|[^'\\\\])*'|`[^`]*`")),
                       Colour(Qt::darkRed)});
    d.Rules.push_back({QRegularExpression(QStringLiteral("//[^\\n]*")), Colour(Qt::darkGreen, false, true)});
    return d;
}

// The definitions by name and by extension, made once.
struct TQlDefinitions
{
    // The order is fixed: QlHighlightDefinition picks SQL, XML and JavaScript by the indexes 0, 1
    // and 2. A new definition belongs at the end.
    std::vector<TQlHighlightDefinition> All{SqlDefinition(), XmlDefinition(), JsDefinition()};
};
// Built on first use and kept until the process ends, so the references and pointers handed out by
// the two lookups below stay valid.
const TQlDefinitions &Definitions()
{
    static const TQlDefinitions d;
    return d;
}

} // namespace

const TQlHighlightDefinition &QlHighlightDefinition(SyntaxEditorTypes mode)
{
    const auto &all = Definitions().All;
    switch (mode) {
    case SyntaxEditorTypes::Xml:
        return all[1];
    case SyntaxEditorTypes::Javascript:
        return all[2];
    default:
        return all[0];
    }
}

// The comparison ignores case but includes the dot: ".SQL" finds the SQL definition, "sql" gives
// null.
const TQlHighlightDefinition *QlHighlightDefinitionByExtension(const QString &extension)
{
    for (const TQlHighlightDefinition &d : Definitions().All)
        if (d.Extension.compare(extension, Qt::CaseInsensitive) == 0)
            return &d;
    return nullptr;
}

TQlSyntaxHighlighter::TQlSyntaxHighlighter(QTextDocument *document, const TQlHighlightDefinition &definition)
    : QSyntaxHighlighter(document), definition(definition)
{
}

// Colours one line in two passes: first the rules in order, then the block comments, which
// therefore overwrite whatever the rules painted inside them. The block state carries an open
// comment to the next line: 1 means the line ended inside one, 0 that it did not. When that state
// changes, Qt highlights the following line again, so opening or closing a comment recolours the
// lines after it.
void TQlSyntaxHighlighter::highlightBlock(const QString &text)
{
    for (const TQlHighlightRule &rule : definition.Rules)
        for (auto it = rule.Pattern.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            setFormat(int(m.capturedStart()), int(m.capturedLength()), rule.Format);
        }
    if (definition.BlockStart.isEmpty())
        return;
    const QTextCharFormat comment = Colour(Qt::darkGreen, false, true);
    setCurrentBlockState(0);
    // A line that follows an open comment begins inside it, at column 0, without a start mark of
    // its own.
    qsizetype start = previousBlockState() == 1 ? 0 : text.indexOf(definition.BlockStart);
    while (start >= 0) {
        const qsizetype end = text.indexOf(definition.BlockEnd, start + (previousBlockState() == 1 && start == 0 ? 0 : definition.BlockStart.size()));
        qsizetype length;
        if (end < 0) {
            setCurrentBlockState(1);
            length = text.size() - start;
        } else {
            length = end - start + definition.BlockEnd.size();
        }
        setFormat(int(start), int(length), comment);
        start = text.indexOf(definition.BlockStart, start + length);
    }
}

// Finds the elements that span lines, as pairs of first and last line counted from 0. It scans tag
// by tag with a stack of open elements and needs no well-formed text: "<a>\n<b>\n</a>" gives the
// pair (0, 2), and the unclosed b is dropped with its parent. The result is sorted by first line,
// then by last line.
std::vector<std::pair<int, int>> QlXmlFoldings(const QString &text)
{
    std::vector<std::pair<int, int>> out;
    std::vector<std::pair<QString, int>> open; // element name, line
    int line = 0;
    const int n = int(text.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == u'\n') {
            ++line;
            continue;
        }
        if (c != u'<')
            continue;
        // Comments are stepped over whole, because tags inside them must not reach the stack;
        // their line breaks still count. A comment without an end runs to the end of the text.
        if (text.mid(i, 4) == QLatin1String("<!--")) {
            const qsizetype end = text.indexOf(QLatin1String("-->"), i + 4);
            const int to = end < 0 ? n : int(end) + 3;
            line += int(text.mid(i, to - i).count(u'\n'));
            // One less than the next position to read, since the loop adds one.
            i = to - 1;
            continue;
        }
        // A "<" without a closing ">", as while a tag is being typed, ends the scan; the pairs
        // found so far are kept.
        const qsizetype close = text.indexOf(u'>', i);
        if (close < 0)
            break;
        const QString tag = text.mid(i + 1, close - i - 1);
        const int linesInTag = int(tag.count(u'\n'));
        // Declarations and processing instructions open no element, but the line breaks inside
        // them are still counted below.
        if (tag.startsWith(u'?') || tag.startsWith(u'!')) {
        } else if (tag.startsWith(u'/')) {
            const QString name = tag.mid(1).trimmed();
            // The search runs from the innermost open element outwards. A closing tag whose name
            // is not on the stack changes nothing.
            for (int k = int(open.size()) - 1; k >= 0; --k)
                if (open[size_t(k)].first == name) {
                    // An element that opens and closes on the same line has nothing to hide, so it
                    // leaves the stack without a pair.
                    if (line > open[size_t(k)].second)
                        out.emplace_back(open[size_t(k)].second, line);
                    open.resize(size_t(k));
                    break;
                }
        } else if (!tag.endsWith(u'/')) {
            // The name ends at the first white space, so "item id=..." is stored as "item" and
            // matches the later "/item".
            open.emplace_back(tag.section(QRegularExpression(QStringLiteral("\\s")), 0, 0), line);
        }
        // Added after the tag is handled, so a tag written over several lines is recorded at the
        // line of its "<".
        line += linesInTag;
        i = int(close);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// ---- the edit control ------------------------------------------------------------------------------------

namespace {

// The strip left of the text. It holds no state of its own: width, painting and folding are all
// asked of the edit control, whose child it is.
class TQlGutter : public QWidget
{
public:
    explicit TQlGutter(TQlCodeEdit *edit) : QWidget(edit), edit(edit) {}
    QSize sizeHint() const override { return QSize(edit->LineNumberWidth(), 0); }

protected:
    void paintEvent(QPaintEvent *event) override { edit->PaintLineNumbers(event); }
    void mousePressEvent(QMouseEvent *event) override
    {
        // The click's height is mapped to a text line through the control, so a click anywhere
        // across the strip counts, on the number as well as on the fold mark.
        const QTextCursor c = edit->cursorForPosition(QPoint(0, int(event->position().y())));
        edit->ToggleFoldAt(c.blockNumber());
    }

private:
    TQlCodeEdit *edit;
};

} // namespace

TQlCodeEdit::TQlCodeEdit(QWidget *parent) : QPlainTextEdit(parent), gutter(new TQlGutter(this))
{
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { UpdateGutter(); });
    // The control reports scrolling as a distance and other repaints as a rectangle; the strip
    // follows both, otherwise the numbers would stand still while the text moves.
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect &rect, int dy) {
        if (dy)
            gutter->scroll(0, dy);
        else
            gutter->update(0, rect.y(), gutter->width(), rect.height());
    });
    UpdateGutter();
}

// Computes the strip's width from the number of digits of the last line number: 250 lines are
// divided down 250, 25, 2, which gives 3 digits and a width of 16 plus three times the width of a
// "9".
int TQlCodeEdit::LineNumberWidth() const
{
    if (!ShowLineNumbers)
        return 12; // room for the fold marks
    int digits = 1;
    for (int max = qMax(1, blockCount()); max >= 10; max /= 10)
        ++digits;
    return 16 + fontMetrics().horizontalAdvance(u'9') * digits;
}

// Must run after each change that can alter the width: the line count, the numbers' visibility or
// the size of the control. The viewport margin and the strip's geometry use the same width, so the
// text starts where the strip ends.
void TQlCodeEdit::UpdateGutter()
{
    setViewportMargins(LineNumberWidth(), 0, 0, 0);
    const QRect cr = contentsRect();
    gutter->setGeometry(QRect(cr.left(), cr.top(), LineNumberWidth(), cr.height()));
    gutter->update();
}

void TQlCodeEdit::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    UpdateGutter();
}

void TQlCodeEdit::PaintLineNumbers(QPaintEvent *event)
{
    QPainter p(gutter);
    p.fillRect(event->rect(), QColor(240, 240, 240));
    QTextBlock block = firstVisibleBlock();
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    int bottom = top + qRound(blockBoundingRect(block).height());
    while (block.isValid() && top <= event->rect().bottom()) {
        if (block.isVisible() && bottom >= event->rect().top()) {
            const int line = block.blockNumber();
            if (ShowLineNumbers) {
                p.setPen(Qt::gray);
                p.drawText(0, top, gutter->width() - 12, fontMetrics().height(), Qt::AlignRight,
                           QString::number(line + 1));
            }
            for (const auto &f : Foldings)
                if (f.first == line) {
                    // No flag records a fold; an element counts as folded when the line after its
                    // first one is hidden. ToggleFoldAt uses the same test, so mark and click
                    // agree.
                    const bool folded = !document()->findBlockByNumber(line + 1).isVisible();
                    p.setPen(Qt::darkGray);
                    const int y = top + fontMetrics().height() / 2;
                    p.drawRect(gutter->width() - 10, y - 4, 8, 8);
                    p.drawLine(gutter->width() - 8, y, gutter->width() - 4, y);
                    // The upright stroke turns the minus into a plus, the sign that the element
                    // can be opened.
                    if (folded)
                        p.drawLine(gutter->width() - 6, y - 2, gutter->width() - 6, y + 2);
                    break;
                }
        }
        block = block.next();
        top = bottom;
        bottom = top + qRound(blockBoundingRect(block).height());
    }
}

// Hides or shows the lines after the first one up to and including the last line of the element.
// Opening shows them all, so elements folded inside it open as well. When two elements start on
// the same line, the sorted list puts the shorter one first and that one is toggled. A line
// without a folding is left alone.
void TQlCodeEdit::ToggleFoldAt(int line)
{
    for (const auto &f : Foldings) {
        if (f.first != line)
            continue;
        const bool show = !document()->findBlockByNumber(line + 1).isVisible();
        for (int l = f.first + 1; l <= f.second; ++l) {
            QTextBlock b = document()->findBlockByNumber(l);
            b.setVisible(show);
        }
        // Changing a block's visibility does not lay out the text again by itself; marking the
        // whole document dirty does, and without it the hidden lines would keep their space.
        document()->markContentsDirty(0, document()->characterCount());
        viewport()->update();
        UpdateGutter();
        return;
    }
}

// The base class paints the text first, then the end-of-line marks are drawn over it for the lines
// within the repainted area.
void TQlCodeEdit::paintEvent(QPaintEvent *event)
{
    QPlainTextEdit::paintEvent(event);
    if (!ShowEndOfLines)
        return;
    QPainter p(viewport());
    p.setPen(Qt::lightGray);
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        if (!block.isVisible())
            continue;
        const QRectF r = blockBoundingGeometry(block).translated(contentOffset());
        if (r.top() > event->rect().bottom())
            break;
        // A wrapped line has several layout rows; the mark belongs behind the last of them. A
        // block not laid out yet has no rows and is skipped.
        const QTextLine last = block.layout()->lineAt(block.layout()->lineCount() - 1);
        if (!last.isValid())
            continue;
        p.drawText(QPointF(r.left() + last.naturalTextWidth() + 2 + document()->documentMargin(),
                           r.top() + last.y() + last.ascent()),
                   QStringLiteral("¶"));
    }
}

// KeyFilter sees the key first; when it returns true the key is used up and the control does
// nothing more with it.
void TQlCodeEdit::keyPressEvent(QKeyEvent *event)
{
    if (KeyFilter && KeyFilter(event))
        return;
    QPlainTextEdit::keyPressEvent(event);
}

// ---- metadata kept for the process ---------------------------------------------------------------------

namespace {

// One mutex guards both the map of folders and the loading of the tables, so a second window's
// load waits for the first.
std::mutex &MetadataMutex()
{
    static std::mutex m;
    return m;
}

} // namespace

// Gives each folder one metadata object that lives as long as the process, so a later window on
// the same folder starts with the tables already read. The object is created empty; filling it is
// left to the form's loader thread.
std::shared_ptr<TQlSyntaxMetadata> QlSyntaxMetadataOf(const QString &folder)
{
    static std::map<QString, std::shared_ptr<TQlSyntaxMetadata>> byFolder;
    std::lock_guard<std::mutex> lock(MetadataMutex());
    auto &m = byFolder[folder];
    if (!m)
        m = std::make_shared<TQlSyntaxMetadata>();
    return m;
}

// ---- the window ------------------------------------------------------------------------------------------

TQlSyntaxEditorForm::TQlSyntaxEditorForm(const TQlSyntaxEditorArgs &a, const TQlSyntaxEditorSettings &settings,
                                         QWidget *parent)
    : QDialog(parent), Settings(settings), args(a), initial(a.Text)
{
    setWindowTitle(QStringLiteral("dv Syntax editor"));
    setObjectName(QStringLiteral("frmSyntaxEditor"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QToolBar(this);
    layout->addWidget(bar);
    Editor = new TQlCodeEdit(this);
    layout->addWidget(Editor);
    CompletionList = new QListWidget(Editor);
    CompletionList->hide();
    CompletionList->setFocusPolicy(Qt::NoFocus);
    CompletionList->setMinimumWidth(260);
    connect(CompletionList, &QListWidget::itemDoubleClicked, this, [this] { ChooseCompletion(); });

    // Any number other than 1 and 2 is coloured as SQL.
    const SyntaxEditorTypes mode = a.EditorType == 1   ? SyntaxEditorTypes::Xml
                                   : a.EditorType == 2 ? SyntaxEditorTypes::Javascript
                                                       : SyntaxEditorTypes::dvSQLCustom;
    // Settings: position and size on the primary screen, font and toggles.
    if (const QScreen *s = QGuiApplication::primaryScreen()) {
        const QRect g = s->availableGeometry();
        Settings.FitTo(g.left(), g.top(), g.width(), g.height());
    } else {
        // Without a screen a square of 1048576 pixels stands in, so that ordinary stored positions
        // count as inside it.
        Settings.FitTo(0, 0, 1 << 20, 1 << 20);
    }
    // X holds the top and Y the left edge, which is why they are passed in this order.
    // SaveSettings writes them the same way; changing one place alone would swap the window's
    // position at every opening.
    setGeometry(Settings.Y, Settings.X, Settings.Width, Settings.Height);
    Editor->document()->setDocumentMargin(10);
    QFont font(QStringLiteral("Consolas"));
    font.setStyleHint(QFont::Monospace);
    // Turns a size of 13.3 pixels at 96 dots per inch into points: 13.3 * 72 / 96 = 9.975.
    font.setPointSizeF(13.3 * 72 / 96);
    Editor->setFont(font);
    if (a.Syntax)
        highlighter = std::make_unique<TQlSyntaxHighlighter>(Editor->document(), QlHighlightDefinition(mode));
    Editor->ShowLineNumbers = Settings.ShowLinesNumber;
    Editor->ShowEndOfLines = Settings.ShowEndOfLines;
    Editor->setLineWrapMode(Settings.WordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    Editor->setReadOnly(a.ReadOnly);
    // The text is set before the change handlers below are connected, so loading it neither marks
    // the matches as stale nor starts a keyword conversion.
    Editor->setPlainText(a.Text);
    Editor->UpdateGutter();
    if (!Settings.LastSearch.isEmpty())
        matches = QlFindAll(Editor->toPlainText(), Settings.LastSearch), matchesStale = false;
    BuildToolbar(bar);

    Editor->KeyFilter = [this](QKeyEvent *e) { return EditorKey(e); };
    connect(Editor, &QPlainTextEdit::cursorPositionChanged, this, [this] { UpdateBrackets(); });
    // The matches become stale with each change, even when no conversion follows. Conversion runs
    // when a word has ended with a space or a line break, or when more than one character came in
    // at once, as with a paste.
    connect(Editor->document(), &QTextDocument::contentsChange, this, [this](int pos, int removed, int added) {
        matchesStale = true;
        if (converting || !Settings.ConvertToUpper || args.EditorType != 0)
            return;
        const QString inserted = Editor->document()->toPlainText().mid(pos, added);
        if (added > 1 || inserted == QLatin1String(" ") || inserted == QLatin1String("\n") ||
            inserted == QStringLiteral("\u2029"))
            QTimer::singleShot(0, this, [this] { ConvertKeywords(); });
        Q_UNUSED(removed);
    });

    if (mode == SyntaxEditorTypes::Xml) {
        foldTimer = new QTimer(this);
        // The foldings are recomputed every two seconds instead of at each key, so they can trail
        // the text for that long.
        foldTimer->setInterval(2000);
        connect(foldTimer, &QTimer::timeout, this, [this] { RefreshFoldings(); });
        foldTimer->start();
        RefreshFoldings();
    }

    // The tables load in the background; the lists are filled on this thread once they are in.
    Completion.ksViewId = a.ksViewId;
    Completion.UseInReport = a.UseInReport;
    const QString folder = a.Path.isEmpty() ? QString() : QFileInfo(a.Path).absolutePath();
    metadata = QlSyntaxMetadataOf(folder);
    // The window may be closed before the load ends. The thread holds the tables by their own
    // shared pointer and touches the form only in the queued call, which runs on the main thread
    // and first checks that the form still exists.
    QPointer<TQlSyntaxEditorForm> self(this);
    std::shared_ptr<TQlSyntaxMetadata> meta = metadata;
    std::thread([self, meta, folder] {
        {
            std::lock_guard<std::mutex> lock(MetadataMutex());
            try {
                if (!folder.isEmpty())
                    meta->Load(folder);
            } catch (...) {
                // An unreadable table leaves its lists empty.
            }
        }
        QMetaObject::invokeMethod(qApp, [self] {
            if (self)
                self->MetadataLoaded();
        }, Qt::QueuedConnection);
    }).detach();

    // The caret and the view settle with one Down key once the editor is up.
    QTimer::singleShot(0, this, [this] {
        QTextCursor c = Editor->textCursor();
        c.movePosition(QTextCursor::Down);
        Editor->setTextCursor(c);
    });
    Editor->setFocus();
}

TQlSyntaxEditorForm::~TQlSyntaxEditorForm() = default;

// Runs on the main thread after the load and connects the tables to the completion. It takes the
// mutex because another window's thread may be loading the same shared tables. In a list such as
// "12; 7;x" the ids 12 and 7 are looked up and "x" is skipped as no number; a view without a
// master table adds nothing.
void TQlSyntaxEditorForm::MetadataLoaded()
{
    std::lock_guard<std::mutex> lock(MetadataMutex());
    Completion.Meta = metadata.get();
    Completion.LocalTable = metadata->MasterTableOf(args.ksViewId);
    OtherViewTables.clear();
    for (const QString &id : args.OtherViews.split(u';', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int view = id.trimmed().toInt(&ok);
        const QString table = ok ? metadata->MasterTableOf(view) : QString();
        if (!table.isEmpty())
            OtherViewTables << table;
    }
    MetadataReady = true;
}

void TQlSyntaxEditorForm::BuildToolbar(QToolBar *bar)
{
    // The actions are connected to triggered, which reports the user's click but not setChecked.
    // The initial check marks set below therefore run none of the slots, and a slot with a bool
    // parameter receives the new state.
    auto add = [&](const QString &caption, const QString &tip, auto slot) {
        QAction *a = bar->addAction(caption);
        a->setToolTip(tip);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    QAction *ok = add(QStringLiteral("OK"), QStringLiteral("OK"), [this] { Confirm(); });
    add(QStringLiteral("Cancel"), QStringLiteral("Cancel"), [this] { close(); });
    bar->addSeparator();
    add(QStringLiteral("Open file"), QStringLiteral("Open file"), [this] {
        const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Open file"));
        QFile f(file);
        // A cancelled dialog or a file that does not open leaves both the text and currentFile
        // unchanged.
        if (!file.isEmpty() && f.open(QIODevice::ReadOnly)) {
            Editor->setPlainText(QString::fromUtf8(f.readAll()));
            currentFile = file;
        }
    });
    add(QStringLiteral("Save to file"), QStringLiteral("Save to file"), [this] {
        QString file = currentFile;
        if (file.isEmpty())
            file = QFileDialog::getSaveFileName(this, QStringLiteral("Save to file"), QString(),
                                                QStringLiteral("*.txt"));
        if (file.isEmpty())
            return;
        // A name without an extension gets one: "query" is saved as "query.txt", while "query.sql"
        // stays as it is.
        if (QFileInfo(file).suffix().isEmpty())
            file += QStringLiteral(".txt");
        try {
            WriteWholeFile(file, Editor->toPlainText().toUtf8());
            // Remembered only after the write succeeded, so a failed attempt asks for a name again
            // if none was known. Saving to a file does not count as confirming: the text is still
            // compared with the initial one when the window closes.
            currentFile = file;
        } catch (const EFileWrite &e) {
            TMessageBoxRequest box;
            box.Owner = this;
            box.Caption = QStringLiteral("Save to file");
            box.Text = e.Message();
            box.Flags = MB_OK | MB_ICONERROR;
            Dialogs().MessageBox(box);
        }
    });
    bar->addSeparator();
    QAction *cut = add(QStringLiteral("Cut"), QStringLiteral("Cut"), [this] { Editor->cut(); });
    add(QStringLiteral("Copy"), QStringLiteral("Copy"), [this] { Editor->copy(); });
    QAction *paste = add(QStringLiteral("Paste"), QStringLiteral("Paste"), [this] { Editor->paste(); });
    QAction *del = add(QStringLiteral("Delete"), QStringLiteral("Delete"),
                       [this] { Editor->textCursor().removeSelectedText(); });
    QAction *undo = add(QStringLiteral("Undo"), QStringLiteral("Undo"), [this] { Editor->undo(); });
    QAction *redo = add(QStringLiteral("Redo"), QStringLiteral("Redo"), [this] { Editor->redo(); });
    // The signals report changes of state only, so the buttons start disabled to match the empty
    // undo history.
    undo->setEnabled(false);
    redo->setEnabled(false);
    connect(Editor, &QPlainTextEdit::undoAvailable, undo, &QAction::setEnabled);
    connect(Editor, &QPlainTextEdit::redoAvailable, redo, &QAction::setEnabled);
    bar->addSeparator();
    add(QStringLiteral("--"), QStringLiteral("Comment"), [this] { ApplyLineCommand(TQlLineCommand::Comment); });
    add(QStringLiteral("-"), QStringLiteral("Uncomment"), [this] { ApplyLineCommand(TQlLineCommand::Uncomment); });
    add(QStringLiteral("<<"), QStringLiteral("Unindent"), [this] { ApplyLineCommand(TQlLineCommand::Unindent); });
    add(QStringLiteral(">>"), QStringLiteral("Indent"), [this] { ApplyLineCommand(TQlLineCommand::Indent); });
    bar->addSeparator();
    QAction *wrap = add(QStringLiteral("WordWrap"), QStringLiteral("WordWrap"), [this](bool on) {
        Settings.WordWrap = on;
        Editor->setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    });
    wrap->setCheckable(true);
    wrap->setChecked(Settings.WordWrap);
    QAction *numbers = add(QStringLiteral("#"), QStringLiteral("Show line numbers"), [this](bool on) {
        Settings.ShowLinesNumber = Editor->ShowLineNumbers = on;
        Editor->UpdateGutter();
    });
    numbers->setCheckable(true);
    numbers->setChecked(Settings.ShowLinesNumber);
    QAction *eol = add(QStringLiteral("¶"), QStringLiteral("Show end of line"), [this](bool on) {
        Settings.ShowEndOfLines = Editor->ShowEndOfLines = on;
        Editor->viewport()->update();
    });
    eol->setCheckable(true);
    eol->setChecked(Settings.ShowEndOfLines);
    upperAction = add(QStringLiteral("A"), QStringLiteral("Convert to uppercase"), [this](bool on) {
        Settings.ConvertToUpper = on;
        if (on)
            ConvertKeywords();
    });
    upperAction->setCheckable(true);
    upperAction->setChecked(Settings.ConvertToUpper);
    add(QStringLiteral("F"), QStringLiteral("Find text (Ctrl + F)\nF3 next, Shift + F3 previous"), [this] { Search(); });
    add(QStringLiteral("I"), QStringLiteral("Intellisense (Ctrl + Space)"), [this] { CompleteAll(false); });
    add(QStringLiteral("?"), QStringLiteral("Help"), [this] { frmHelp(this); });
    // Delete edits through a text cursor, which pays no heed to the control's read-only flag, so
    // the disabled button is what keeps it from changing the text.
    if (args.ReadOnly)
        for (QAction *a : {ok, del, cut, paste, upperAction})
            a->setEnabled(false);
}

// Marks the bracket pair at the caret by two one-character selections. Positions in the plain text
// can be used as document positions because a line break counts as one character in both. Without
// a pair the empty list clears the earlier marks.
void TQlSyntaxEditorForm::UpdateBrackets()
{
    if (args.EditorType == 1) // XML has no bracket matching
        return;
    Editor->Brackets = QlFindBracketPair(Editor->toPlainText(), Editor->textCursor().position());
    QList<QTextEdit::ExtraSelection> marks;
    if (Editor->Brackets) {
        for (int pos : {Editor->Brackets->first, Editor->Brackets->second}) {
            QTextEdit::ExtraSelection s;
            s.cursor = QTextCursor(Editor->document());
            s.cursor.setPosition(pos);
            s.cursor.setPosition(pos + 1, QTextCursor::KeepAnchor);
            s.format.setBackground(QColor(220, 230, 255));
            s.format.setProperty(QTextFormat::OutlinePen, QPen(QColor(80, 80, 200)));
            marks << s;
        }
    }
    Editor->setExtraSelections(marks);
}

// Replaces the list of foldings only. Whether a line is hidden is kept in its text block, so a
// refresh does not open what is folded.
void TQlSyntaxEditorForm::RefreshFoldings()
{
    Editor->Foldings = QlXmlFoldings(Editor->toPlainText());
    Editor->UpdateGutter();
}

// Shows a list whose chosen entry will replace the text from start up to the caret; an empty list
// closes the popup. The full list is kept in shownList so that EditorKey can filter it again while
// the user types.
void TQlSyntaxEditorForm::OpenCompletion(TQlCompletionList list, int start)
{
    if (list.empty()) {
        CloseCompletion();
        return;
    }
    shownList = std::move(list);
    listStart = start;
    CompletionList->clear();
    for (const MyCompletionData &d : shownList) {
        auto *item = new QListWidgetItem(d.Text, CompletionList);
        item->setToolTip(d.Description);
    }
    CompletionList->setCurrentRow(0);
    const QRect r = Editor->cursorRect();
    // The caret's rectangle is relative to the viewport but the popup is a child of the control,
    // so the strip's width is added.
    CompletionList->setGeometry(r.left() + Editor->LineNumberWidth(), r.bottom() + 2, 300, 180);
    CompletionList->show();
    CompletionList->raise();
}

void TQlSyntaxEditorForm::CloseCompletion()
{
    CompletionList->hide();
    shownList.clear();
    listStart = -1;
}

// Replaces the text between listStart and the caret with the current entry. After an entry that
// ends with a colon the next list opens at once, as if the colon had been typed.
void TQlSyntaxEditorForm::ChooseCompletion()
{
    if (!CompletionList->isVisible() || !CompletionList->currentItem())
        return;
    const QString text = CompletionList->currentItem()->text();
    QTextCursor c = Editor->textCursor();
    c.setPosition(qMin(listStart, c.position()), QTextCursor::KeepAnchor);
    c.insertText(text);
    Editor->setTextCursor(c);
    CloseCompletion();
    if (text.endsWith(u':') && args.Syntax && args.EditorType == 0)
        OpenCompletion(Completion.AfterTyping(Editor->toPlainText(), c.position(), QStringLiteral(":")),
                       c.position());
}

// Opens the general list for the word at the caret. With "sel" before the caret the list is cut to
// the entries beginning with "sel" and the replaced part starts at the "s"; without a word the
// whole list is shown and nothing is replaced.
void TQlSyntaxEditorForm::CompleteAll(bool withSystem)
{
    const QString text = Editor->toPlainText();
    const int caret = Editor->textCursor().position();
    const int start = TQlSyntaxCompletion::WordStart(text, caret);
    TQlCompletionList list = Completion.Everything(withSystem);
    const QString typed = text.mid(start, caret - start);
    OpenCompletion(typed.isEmpty() ? std::move(list) : QlFilterCompletion(list, typed), start);
}

// Asks for the list that belongs to the text just typed, which must already be in the document.
// The list starts at the caret, so what was typed stays when an entry is chosen. When no list
// fits, an open one closes.
void TQlSyntaxEditorForm::Typed(const QString &typed)
{
    if (args.EditorType != 0 || !args.Syntax)
        return;
    try {
        const int caret = Editor->textCursor().position();
        OpenCompletion(Completion.AfterTyping(Editor->toPlainText(), caret, typed), caret);
    } catch (...) {
        // A list that cannot be built does not open.
        CloseCompletion();
    }
}

// Returns true when the key has been dealt with. The shortcuts come first, then the keys that
// steer an open popup, then printable text; keys without printable text, such as the arrows and
// Enter with no popup, return false and go on to the control.
bool TQlSyntaxEditorForm::EditorKey(QKeyEvent *e)
{
    const Qt::KeyboardModifiers mods = e->modifiers();
    if (e->key() == Qt::Key_Space && (mods & Qt::ControlModifier)) {
        if (args.EditorType == 0 && args.Syntax)
            CompleteAll(true);
        return true;
    }
    // Ctrl together with Alt is let through, because Windows reports AltGr as that combination.
    if (e->key() == Qt::Key_F && (mods & Qt::ControlModifier) && !(mods & Qt::AltModifier)) {
        Search();
        return true;
    }
    if (e->key() == Qt::Key_F3) {
        FindNext(mods & Qt::ShiftModifier);
        return true;
    }
    if (CompletionList->isVisible()) {
        switch (e->key()) {
        case Qt::Key_Escape:
            CloseCompletion();
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down: {
            const int row = CompletionList->currentRow() + (e->key() == Qt::Key_Up ? -1 : 1);
            // Kept within the list: Up on row 0 gives -1, which is bound back to 0.
            CompletionList->setCurrentRow(qBound(0, row, CompletionList->count() - 1));
            return true;
        }
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Tab:
            ChooseCompletion();
            return true;
        default:
            break;
        }
        const QString t = e->text();
        if (t.size() == 1 && t.at(0).isLetterOrNumber()) {
            // Letters and digits filter the list.
            Editor->QPlainTextEdit::insertPlainText(t);
            const int caret = Editor->textCursor().position();
            // The filter is everything between the start of the list and the caret, and it is
            // applied to the full list, not to the entries last shown. The popup is only hidden
            // when nothing fits.
            const QString filter = Editor->toPlainText().mid(listStart, caret - listStart);
            TQlCompletionList all = shownList;
            const TQlCompletionList filtered = QlFilterCompletion(all, filter);
            CompletionList->clear();
            for (const MyCompletionData &d : filtered)
                new QListWidgetItem(d.Text, CompletionList);
            CompletionList->setCurrentRow(0);
            if (filtered.empty())
                CompletionList->hide();
            return true;
        }
        // Another character takes the current entry and is then typed after it: with a table name
        // selected, "." inserts the name, then the full stop, and Typed can open the next list
        // from there. Backspace closes the popup and goes on to the control.
        if (!t.isEmpty() && e->key() != Qt::Key_Backspace)
            ChooseCompletion();
        else if (e->key() == Qt::Key_Backspace)
            CloseCompletion();
    }
    const QString t = e->text();
    if (t.isEmpty() || !t.at(0).isPrint() || (mods & Qt::ControlModifier))
        return false;
    Editor->QPlainTextEdit::insertPlainText(t);
    Typed(t);
    return true;
}

// Rewrites only the words whose spelling differs. A keyword has the same length in either case, so
// the positions collected beforehand stay right while the loop replaces one after another. The
// read-only check is needed because a text cursor would edit the document regardless.
void TQlSyntaxEditorForm::ConvertKeywords()
{
    if (!Settings.ConvertToUpper || Editor->isReadOnly())
        return;
    QString text = Editor->toPlainText();
    std::vector<std::pair<int, QString>> edits;
    if (!QlUppercaseKeywords(text, &edits))
        return;
    // Keeps the change handler from scheduling another conversion for these edits. The flag is
    // cleared after the edit block has ended, since the document reports the change at that point.
    converting = true;
    QTextCursor c(Editor->document());
    // One edit block makes the whole conversion a single undo step.
    c.beginEditBlock();
    for (const auto &[pos, word] : edits) {
        c.setPosition(pos);
        c.setPosition(pos + int(word.size()), QTextCursor::KeepAnchor);
        c.insertText(word);
    }
    c.endEditBlock();
    converting = false;
}

// Selects the next or previous match. The positions are searched again only when the text or the
// search string has changed since the last time.
void TQlSyntaxEditorForm::FindNext(bool backwards)
{
    if (Settings.LastSearch.isEmpty()) {
        Search();
        return;
    }
    if (matchesStale) {
        matches = QlFindAll(Editor->toPlainText(), Settings.LastSearch);
        matchesStale = false;
    }
    QTextCursor c = Editor->textCursor();
    // Starts from the far side of the selection in the search direction. After a match at 4 to 6
    // was selected, F3 goes on from 6 and Shift+F3 from 4.
    const int caret = backwards ? c.selectionStart() : c.selectionEnd();
    const int at = QlNextMatch(matches, caret, backwards, 0);
    if (at < 0)
        return;
    c.setPosition(at);
    c.setPosition(at + int(Settings.LastSearch.size()), QTextCursor::KeepAnchor);
    Editor->setTextCursor(c);
    Editor->ensureCursorVisible();
}

// A cancelled dialog keeps the last search string. The matches are marked stale by hand, since a
// new string changes the result without changing the text.
void TQlSyntaxEditorForm::Search()
{
    const std::optional<QString> what = frmSearchString(this, Settings.LastSearch);
    if (!what)
        return;
    Settings.LastSearch = *what;
    matchesStale = true;
    FindNext(false);
}

void TQlSyntaxEditorForm::ApplyLineCommand(TQlLineCommand command)
{
    // The line command buttons stay enabled in a read-only window, so this check is what leaves
    // its text alone.
    if (Editor->isReadOnly())
        return;
    QTextCursor c = Editor->textCursor();
    const int from = c.selectionStart(), to = c.selectionEnd();
    QTextCursor lines(Editor->document());
    lines.setPosition(from);
    lines.movePosition(QTextCursor::StartOfBlock);
    const int start = lines.position();
    lines.setPosition(to, QTextCursor::KeepAnchor);
    if (!(to > from && QTextCursor(Editor->document()->findBlock(to)).atBlockStart()))
        lines.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    const QString text = lines.selection().toPlainText();
    const QString changed = QlApplyLineCommand(text, command);
    lines.insertText(changed);
    // The changed text stays selected from the start of its first line, so the same command can be
    // given again at once, for example to indent twice.
    lines.setPosition(start);
    lines.setPosition(start + int(changed.size()), QTextCursor::KeepAnchor);
    Editor->setTextCursor(lines);
}

// Takes the text and sets confirmed before accept(), which leads to done(); with the flag set,
// done() asks no question.
void TQlSyntaxEditorForm::Confirm()
{
    if (args.ReadOnly)
        return;
    result = Editor->toPlainText();
    confirmed = true;
    accept();
}

void TQlSyntaxEditorForm::SaveSettings()
{
    Settings.X = geometry().top();
    Settings.Y = geometry().left();
    Settings.Width = width();
    Settings.Height = height();
}

// Each way of closing ends here. Unconfirmed changes bring up the question: Yes takes the text and
// turns the result into Accepted, No empties the result, and Cancel returns early, so the window
// stays open with its popup and timer untouched. AskSave, when set, answers in place of the
// message box.
void TQlSyntaxEditorForm::done(int r)
{
    if (!confirmed) {
        // Esc and the window's close come here too: the same question as a close.
        if (!args.ReadOnly && Editor->toPlainText() != initial) {
            const int answer = AskSave ? AskSave()
                                       : QMessageBox::question(this, QStringLiteral("Shrani"),
                                                               QStringLiteral("Ali želite shraniti spremembe?"),
                                                               QMessageBox::Yes | QMessageBox::No |
                                                                       QMessageBox::Cancel);
            if (answer == QMessageBox::Cancel)
                return;
            if (answer == QMessageBox::Yes) {
                result = Editor->toPlainText();
                confirmed = true;
                r = QDialog::Accepted;
            } else {
                result.clear();
            }
        }
    }
    CloseCompletion();
    SaveSettings();
    // The timer exists only in XML mode.
    if (foldTimer)
        foldTimer->stop();
    QDialog::done(r);
}

// The event is ignored and closing is left to done(), because accepting it would close the window
// even when the user answers Cancel.
void TQlSyntaxEditorForm::closeEvent(QCloseEvent *event)
{
    event->ignore();
    done(confirmed ? QDialog::Accepted : QDialog::Rejected);
}

// Returns no value when the dialog is cancelled, which differs from an accepted empty text. The
// last search is selected, so typing replaces it.
std::optional<QString> frmSearchString(QWidget *parent, const QString &last)
{
    QDialog d(parent);
    d.setObjectName(QStringLiteral("frmSearchString"));
    d.setWindowTitle(QStringLiteral("Search text"));
    auto *layout = new QVBoxLayout(&d);
    layout->addWidget(new QLabel(QStringLiteral("Search text:"), &d));
    auto *edit = new QLineEdit(last, &d);
    layout->addWidget(edit);
    auto *buttons = new QDialogButtonBox(&d);
    buttons->addButton(QStringLiteral("Search"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    edit->selectAll();
    if (d.exec() != QDialog::Accepted)
        return std::nullopt;
    return edit->text();
}

void frmHelp(QWidget *parent)
{
    QDialog d(parent);
    d.setObjectName(QStringLiteral("frmHelp"));
    d.setWindowTitle(QStringLiteral("dv Syntax help"));
    auto *layout = new QVBoxLayout(&d);
    auto *text = new QPlainTextEdit(QlSyntaxHelpText(), &d);
    text->setReadOnly(true);
    QFont font(QStringLiteral("Consolas"));
    font.setStyleHint(QFont::Monospace);
    text->setFont(font);
    layout->addWidget(text);
    d.resize(700, 600);
    d.exec();
}

// Runs the editor modally and returns the form's result. Either function may be empty: without get
// the defaults apply, without set nothing is stored. The settings are written whatever the user
// decided about the text, so window position, toggles and last search survive a cancelled edit.
QString QlOpenSyntaxEditor(const TQlSyntaxEditorArgs &args,
                           const std::function<std::optional<QString>(const QString &)> &get,
                           const std::function<void(const QString &, const QString &)> &set)
{
    TQlSyntaxEditorSettings settings;
    if (get)
        settings.Read(get);
    TQlSyntaxEditorForm form(args, settings, QApplication::activeWindow());
    form.exec();
    if (set)
        form.Settings.Write(set);
    return form.Result();
}
