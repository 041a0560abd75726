/*
 * Extends a text editor with paragraph and font attributes measured in points and with loading and
 * saving as RTF or plain text. The attribute getters read the caret's paragraph or the current
 * character format. Indents and numbering are set through EachBlock, paragraph by paragraph, while
 * alignment and font changes are merged into what is there. File loading and saving pass through
 * LoadFromBytes and SaveToBytes, where PlainText decides the format, and OnSelectionChange is held
 * back while a text loads.
 */
#include "Platform/richtext/RichEdit.h"

#include "Platform/richtext/Rtf.h"
#include "Platform/rtl/AnsiText.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/WholeFile.h"

#include <QFile>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <cmath>

namespace {

// Cuts to whole points after a nudge of 1e-6 away from zero. A value that comes back from pixels
// as 6.9999999 would otherwise lose a point on each round trip; with the nudge it gives 7, and
// -6.9999999 gives -7.
int Points(double pixels) { return int(std::trunc(PixelsToPoints(pixels) + (pixels >= 0 ? 1e-6 : -1e-6))); }

// Runs the change on every paragraph of the selection (the caret's alone when nothing is selected).
template <class Change>
void EachBlock(QTextEdit *edit, Change change)
{
    const QTextCursor c = edit->textCursor();
    QTextDocument *doc = edit->document();
    QTextBlock block = doc->findBlock(c.selectionStart());
    const QTextBlock last = doc->findBlock(c.selectionEnd());
    // Editing through a cursor of its own leaves the user's selection in place, and the edit block
    // makes the whole run one undo step.
    QTextCursor editing(doc);
    editing.beginEditBlock();
    for (; block.isValid(); block = block.next()) {
        change(editing, block);
        // The paragraph holding the selection's end is changed too, even when the selection stops
        // at its very start.
        if (block == last)
            break;
    }
    editing.endEditBlock();
}

// Here first is where the first line starts and left is how much further in the following lines
// start, so the left margin is first + left and the text indent is -left. A margin of 30 points
// with an indent of -10 reads as first 20, left 10; setting first to 40 gives margin 50, indent
// still -10. The three are read and written together because changing one of them can move the
// margin.
void SetIndents(QTextEdit *edit, const std::function<void(int &first, int &left, int &right)> &set)
{
    EachBlock(edit, [&](QTextCursor &c, const QTextBlock &block) {
        QTextBlockFormat f = block.blockFormat();
        int left = -Points(f.textIndent());
        int first = Points(f.leftMargin()) - left;
        int right = Points(f.rightMargin());
        set(first, left, right);
        f.setLeftMargin(PointsToPixels(first + left));
        f.setTextIndent(PointsToPixels(-left));
        f.setRightMargin(PointsToPixels(right));
        c.setPosition(block.position());
        // This replaces the paragraph's whole format, so f has to start as a copy of the old one
        // to keep alignment and spacing.
        c.setBlockFormat(f);
    });
}

QTextBlockFormat CaretBlock(const TRichEdit *edit) { return edit->textCursor().blockFormat(); }

} // namespace

int TParaAttributes::FirstIndent() const
{
    const QTextBlockFormat f = CaretBlock(edit);
    return Points(f.leftMargin() + f.textIndent());
}
void TParaAttributes::SetFirstIndent(int points)
{
    SetIndents(edit, [points](int &first, int &, int &) { first = points; });
}
int TParaAttributes::LeftIndent() const { return -Points(CaretBlock(edit).textIndent()); }
void TParaAttributes::SetLeftIndent(int points)
{
    SetIndents(edit, [points](int &, int &left, int &) { left = points; });
}
int TParaAttributes::RightIndent() const { return Points(CaretBlock(edit).rightMargin()); }
void TParaAttributes::SetRightIndent(int points)
{
    SetIndents(edit, [points](int &, int &, int &right) { right = points; });
}

TAlignment TParaAttributes::Alignment() const
{
    const Qt::Alignment a = CaretBlock(edit).alignment();
    if (a & Qt::AlignHCenter)
        return taCenter;
    if (a & Qt::AlignRight)
        return taRightJustify;
    // Justified text is reported as left aligned.
    return taLeftJustify;
}

void TParaAttributes::SetAlignment(TAlignment value)
{
    // Holds nothing but the alignment, so the merge leaves the indents of the selected paragraphs
    // alone.
    QTextBlockFormat f;
    f.setAlignment(value == taCenter ? Qt::AlignHCenter : value == taRightJustify ? Qt::AlignRight : Qt::AlignLeft);
    QTextCursor c = edit->textCursor();
    c.mergeBlockFormat(f);
}

TNumberingStyle TParaAttributes::Numbering() const { return edit->textCursor().block().textList() ? nsBullet : nsNone; }

void TParaAttributes::SetNumbering(TNumberingStyle value)
{
    EachBlock(edit, [value](QTextCursor &c, const QTextBlock &block) {
        QTextList *list = block.textList();
        if (value == nsNone) {
            if (list)
                list->remove(block);
            return;
        }
        if (list)
            return;
        const QTextBlock previous = block.previous();
        // Paragraphs are visited from top to bottom, so the first of a selection may start a list
        // and the next ones join it: three selected paragraphs end up in one list, not three.
        if (previous.isValid() && previous.textList()) {
            previous.textList()->add(block);
            return;
        }
        c.setPosition(block.position());
        QTextListFormat lf;
        lf.setStyle(QTextListFormat::ListDisc);
        lf.setIndent(1);
        c.createList(lf);
    });
}

TFontStyles TTextAttributes::Style() const
{
    const QTextCharFormat f = edit->currentCharFormat();
    TFontStyles s = 0;
    if (f.fontWeight() >= QFont::Bold)
        s |= fsBold;
    if (f.fontItalic())
        s |= fsItalic;
    if (f.fontUnderline())
        s |= fsUnderline;
    if (f.fontStrikeOut())
        s |= fsStrikeOut;
    return s;
}

void TTextAttributes::SetStyle(TFontStyles value)
{
    // Sets the four flags together: a style missing from value is switched off, while font name,
    // size and colour stay.
    QTextCharFormat f;
    f.setFontWeight(value & fsBold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(value & fsItalic);
    f.setFontUnderline(value & fsUnderline);
    f.setFontStrikeOut(value & fsStrikeOut);
    edit->mergeCurrentCharFormat(f);
}

QString TTextAttributes::Name() const { return Font().family(); }
void TTextAttributes::SetName(const QString &value)
{
    QTextCharFormat f;
    f.setFontFamilies({value});
    edit->mergeCurrentCharFormat(f);
}
int TTextAttributes::Size() const { return int(std::lround(Font().pointSizeF())); }
void TTextAttributes::SetSize(int points)
{
    QTextCharFormat f;
    f.setFontPointSize(points);
    edit->mergeCurrentCharFormat(f);
}
QColor TTextAttributes::Color() const
{
    const QTextCharFormat f = edit->currentCharFormat();
    return f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color() : edit->palette().text().color();
}
void TTextAttributes::SetColor(const QColor &value)
{
    QTextCharFormat f;
    f.setForeground(value);
    edit->mergeCurrentCharFormat(f);
}

QFont TTextAttributes::Font() const
{
    // The document's default font supplies the family and size where the current format sets none;
    // the flags come from the current format alone.
    QFont font = edit->document()->defaultFont();
    const QTextCharFormat f = edit->currentCharFormat();
    const QStringList families = f.fontFamilies().toStringList();
    if (!families.isEmpty())
        font.setFamilies(families);
    if (f.fontPointSize() > 0)
        font.setPointSizeF(f.fontPointSize());
    font.setBold(f.fontWeight() >= QFont::Bold);
    font.setItalic(f.fontItalic());
    font.setUnderline(f.fontUnderline());
    font.setStrikeOut(f.fontStrikeOut());
    return font;
}

void TTextAttributes::Assign(const QFont &font)
{
    QTextCharFormat f;
    f.setFontFamilies({font.family()});
    // A font sized in pixels reports a point size of -1, in which case the document's default size
    // is used.
    f.setFontPointSize(font.pointSizeF() > 0 ? font.pointSizeF() : edit->document()->defaultFont().pointSizeF());
    f.setFontWeight(font.bold() ? QFont::Bold : QFont::Normal);
    f.setFontItalic(font.italic());
    f.setFontUnderline(font.underline());
    f.setFontStrikeOut(font.strikeOut());
    edit->mergeCurrentCharFormat(f);
}

TRichEdit::TRichEdit(QWidget *parent)
    : QTextEdit(parent)
{
    // One user action can raise both signals, so a handler has to expect two calls for it.
    connect(this, &QTextEdit::cursorPositionChanged, this, [this] {
        if (OnSelectionChange && !loading)
            OnSelectionChange(this);
    });
    connect(this, &QTextEdit::selectionChanged, this, [this] {
        if (OnSelectionChange && !loading)
            OnSelectionChange(this);
    });
}

TRichEdit::~TRichEdit() = default;

void TRichEdit::LoadFromBytes(const QByteArray &bytes)
{
    loading = true;
    // Lowers the flag on leaving the function, also when ReadRtf throws; otherwise
    // OnSelectionChange would stay silent for good.
    struct Done { bool &flag; ~Done() { flag = false; } } done{loading};
    if (!PlainText && IsRtf(bytes)) {
        // A text that does not read leaves the shown one as it was: it is read aside first.
        QTextDocument check;
        ReadRtf(bytes, check);
        ReadRtf(bytes, *document());
    } else {
        QStringDecoder utf8(QStringDecoder::Utf8);
        QString text = utf8(bytes);
        // The error state is known only after the conversion above. Bytes that are not valid UTF-8
        // are decoded again from the start as ANSI.
        if (utf8.hasError())
            text = FromAnsi(bytes);
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        setPlainText(text);
    }
    // Must follow the loading, which itself counts as a modification.
    document()->setModified(false);
    moveCursor(QTextCursor::Start);
}

QByteArray TRichEdit::PlainBytes() const { return toPlainText().toUtf8(); }

QByteArray TRichEdit::SaveToBytes() const { return PlainText ? PlainBytes() : WriteRtf(*document()); }

void TRichEdit::LoadFromFile(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, f.errorString()));
    LoadFromBytes(f.readAll());
}

void TRichEdit::SaveToFile(const QString &fileName) const
{
    // The bytes are produced before the write begins, so a failure in converting the text leaves
    // the file untouched.
    WriteWholeFile(fileName, SaveToBytes());
}

bool TRichEdit::Modified() const { return document()->isModified(); }
void TRichEdit::SetModified(bool value) { document()->setModified(value); }

void TRichEdit::focusInEvent(QFocusEvent *event)
{
    // The base class handles the focus first, so OnEnter runs with the editor already updated.
    QTextEdit::focusInEvent(event);
    if (OnEnter)
        OnEnter(this);
}
