/*
 * Parses RTF in one pass over the bytes and builds the document as it goes. Read sends braces to
 * the group stack, backslashes to ControlWord and other bytes to Byte, and letters meant for the
 * document end in Char. Char collects a run of equally formatted letters that FlushText inserts,
 * so code that changes letter formatting has to flush first. Letter settings live in the group
 * state and return when a group closes; paragraph settings, fonts, colours and the code page
 * belong to the whole read. Paragraph settings are applied when the paragraph ends.
 */
#include "Platform/richtext/Rtf.h"

#include "Platform/rtl/AnsiText.h"

#include <QColor>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <climits>
#include <map>
#include <vector>

bool IsRtf(const QByteArray &bytes) { return bytes.startsWith("{\\rtf"); }

double PointsToPixels(double points) { return points * 4.0 / 3.0; }
double PixelsToPoints(double pixels) { return pixels * 3.0 / 4.0; }

namespace {

// Where the current group's content goes. Letters reach the document only under Text; FontEntry is
// one font inside FontTable, BulletText is the written-out bullet that a real list replaces, and
// Skip drops the content.
enum class Destination { Text, FontTable, FontEntry, ColorTable, BulletText, Bullet, Skip };

// What a group carries and restores when it closes.
struct GroupState
{
    Destination Dest = Destination::Text;
    bool Bold = false, Italic = false, Underline = false;
    int Font = -1;      // font table number; -1: the document's default
    int HalfPoints = 24; // 12 pt, the size of "\plain"
    int Color = 0;      // colour table index; 0: automatic
    int SkipPerUnicode = 1;
    int Charset = -1;   // the font entry's "\fcharset" while reading the font table
};

struct FontEntry
{
    QString Name;
    int Charset = 0;
};

// Paragraph settings last until "\pard", not to the end of a group: editors write them so.
struct ParagraphState
{
    Qt::Alignment Align = Qt::AlignLeft;
    int LeftTwips = 0, RightTwips = 0, FirstTwips = 0;
    bool Bullet = false;
};

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Gives -1 for anything but a hex digit, the same value ControlSymbol uses for a missing one.
int HexValue(char c)
{
    if (IsDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads one text once: position, tables and state are never reset, and the input is held by
// reference, so it must outlive the reader.
class TRtfReader
{
public:
    TRtfReader(const QByteArray &rtf, QTextDocument &document) : in(rtf), doc(document), cursor(&document) {}

    void Read()
    {
        // Checked before the document is cleared, so bytes that are not RTF leave it untouched.
        // Errors found further on are raised after the clearing.
        if (!IsRtf(in))
            throw ERtfError(QStringLiteral("The text is not RTF: it does not start with \"{\\rtf\"."));
        doc.clear();
        cursor = QTextCursor(&doc);
        while (pos < in.size()) {
            const char c = in[pos];
            if (c == '{') {
                ++pos;
                OpenGroup();
            } else if (c == '}') {
                ++pos;
                CloseGroup();
                if (stack.empty())
                    break; // the document's group is closed: what follows is not part of it
            } else if (c == '\\') {
                ++pos;
                ControlWord();
            } else if (c == '\r' || c == '\n') {
                ++pos;
            } else {
                ++pos;
                Byte(static_cast<unsigned char>(c));
            }
        }
        if (!stack.empty())
            throw ERtfError(QStringLiteral("The RTF text ends inside a group."));
        FlushText();
        // The last "\par" ends the last paragraph; it starts no new one.
        if (!pendingBlock)
            FinishBlock();
    }

private:
    void OpenGroup()
    {
        // 128 open groups are accepted; the brace that would open the 129th raises.
        if (int(stack.size()) >= MaxRtfGroupDepth)
            throw ERtfError(QStringLiteral("The RTF text nests its groups deeper than %1.").arg(MaxRtfGroupDepth));
        FlushText();
        // The new group starts with a copy of the outer state, its destination included, so a
        // group nested in a skipped one begins as skipped too.
        stack.push_back(state);
        starIgnorable = false;
        groupStart = true;
    }

    void CloseGroup()
    {
        // Must come before the state is restored: Char takes a format only for the first letter of
        // a run, so letters after the brace would otherwise join the run with the group's format.
        FlushText();
        if (stack.empty())
            throw ERtfError(QStringLiteral("The RTF text closes a group it never opened."));
        // Stores a font whose entry closes without a ";". It needs the group's charset, so it runs
        // before the state is restored. After a ";" the destination is FontTable again and nothing
        // is stored twice.
        if (state.Dest == Destination::FontEntry)
            EndFontEntry();
        state = stack.back();
        stack.pop_back();
        groupStart = false;
    }

    // Splits "\name-123 " into a word, an optional number and one delimiting space, then hands
    // them to Word. A backslash before a non-letter is a control symbol and takes no number.
    void ControlWord()
    {
        if (pos >= in.size())
            return;
        const char c = in[pos];
        if (!IsLetter(c)) {
            ++pos;
            ControlSymbol(c);
            groupStart = false;
            return;
        }
        const qsizetype start = pos;
        while (pos < in.size() && IsLetter(in[pos]) && pos - start < 32)
            ++pos;
        const QByteArray word = in.mid(start, pos - start);
        bool hasParam = false;
        bool negative = false;
        qint64 param = 0;
        // A minus is a sign only with a digit behind it; in "\b-x" it stays in the text.
        if (pos < in.size() && in[pos] == '-' && pos + 1 < in.size() && IsDigit(in[pos + 1])) {
            negative = true;
            ++pos;
        }
        const qsizetype digits = pos;
        // Ten digits fit a qint64, so the sum cannot overflow. 9999999999 is read whole and then
        // limited to INT_MAX in the call of Word.
        while (pos < in.size() && IsDigit(in[pos]) && pos - digits < 10) {
            param = param * 10 + (in[pos] - '0');
            hasParam = true;
            ++pos;
        }
        while (pos < in.size() && IsDigit(in[pos]))
            ++pos; // a number past ten digits is no count of anything here
        if (negative)
            param = -param;
        // One space belongs to the control word. In "\b  x" the second space is text.
        if (pos < in.size() && in[pos] == ' ')
            ++pos;
        const bool first = groupStart;
        groupStart = false;
        Word(word, hasParam, int(qBound(qint64(INT_MIN), param, qint64(INT_MAX))), first);
    }

    void ControlSymbol(char c)
    {
        switch (c) {
        case '\\': case '{': case '}':
            Byte(static_cast<unsigned char>(c), true);
            break;
        case '~':
            Char(QChar(0x00A0));
            break;
        case '_':
            Char(QChar(0x2011));
            break;
        case '-':
            break; // an optional hyphen: shown only where a line breaks
        case '*':
            // Stays set until the next control word, which Word then treats as a destination
            // although it is not the first thing in the group.
            starIgnorable = true;
            break;
        case '\'': {
            // Two hex digits give one byte in the font's code page: "\'e8" is 14 * 16 + 8 = 232.
            // The end of the input counts as a broken escape.
            const int hi = pos < in.size() ? HexValue(in[pos]) : -1;
            const int lo = pos + 1 < in.size() ? HexValue(in[pos + 1]) : -1;
            if (hi < 0 || lo < 0)
                throw ERtfError(QStringLiteral("The RTF text has a broken \\' escape at byte %1.").arg(pos));
            pos += 2;
            Byte(static_cast<unsigned char>(hi * 16 + lo), true);
            break;
        }
        case '\r': case '\n':
            // A backslash before a line break means the same as "\par", unlike a bare line break,
            // which Read drops.
            ParagraphEnd();
            break;
        default:
            break;
        }
    }

    void Word(const QByteArray &w, bool hasParam, int param, bool firstInGroup)
    {
        // A destination is recognised by the word that opens its group.
        if (firstInGroup || starIgnorable) {
            // The star applies to one word only, so it is cleared whatever that word turns out to
            // be.
            const bool star = starIgnorable;
            starIgnorable = false;
            if (w == "fonttbl") { state.Dest = Destination::FontTable; return; }
            if (w == "colortbl") { state.Dest = Destination::ColorTable; colorEntry = QColor(0, 0, 0); colorSet = false; return; }
            // The bullet is noted in the paragraph, which closing the group does not restore, so
            // it lasts after the bullet's own text was dropped.
            if (w == "pntext" || w == "listtext") { state.Dest = Destination::BulletText; paragraph.Bullet = true; return; }
            if (w == "pn") { state.Dest = Destination::Bullet; return; }
            // A field's visible result is read as ordinary text, while its instruction ("fldinst")
            // is skipped below.
            if (w == "fldrslt") { return; }
            static const char *const skipped[] = {"stylesheet", "info", "pict", "object", "objdata", "header", "footer",
                                                  "headerl", "headerr", "headerf", "footerl", "footerr", "footerf",
                                                  "footnote", "fldinst", "listtable", "listoverridetable", "themedata",
                                                  "colorschememapping", "latentstyles", "datastore", "xmlnstbl",
                                                  "rsidtbl", "generator", "filetbl", "revtbl", "nonshppict", "shp",
                                                  "bkmkstart", "bkmkend", "annotation", "atnid", "atnauthor",
                                                  "pgdsctbl", "mmathPr"};
            for (const char *s : skipped)
                if (w == s) { state.Dest = Destination::Skip; return; }
            // An unknown starred destination is dropped whole. Without the star the word may be
            // plain formatting, as in "{\b text}", and goes on to the checks below.
            if (star) { state.Dest = Destination::Skip; return; }
        }
        // Comes before the test for Skip because pictures sit in skipped groups: their raw bytes
        // may contain braces and backslashes, which would upset the group count if they were
        // parsed.
        if (w == "bin") {
            // Raw bytes of a picture or an object: passed over, never past the end of the text.
            const qint64 n = hasParam ? qMax(0, param) : 0;
            if (n > in.size() - pos)
                throw ERtfError(QStringLiteral("The RTF text's \\bin count runs past its end."));
            pos += n;
            return;
        }
        if (state.Dest == Destination::Skip)
            return;
        // "\f" opens an entry and resets its charset, so "\fcharset" counts only after it. Entries
        // may have groups of their own or follow each other directly, since ";" leads back to
        // FontTable.
        if (state.Dest == Destination::FontTable || state.Dest == Destination::FontEntry) {
            if (w == "f") {
                state.Dest = Destination::FontEntry;
                fontNumber = param;
                fontBytes.clear();
                state.Charset = 0;
            } else if (w == "fcharset") {
                state.Charset = param;
            }
            return;
        }
        if (state.Dest == Destination::ColorTable) {
            // Components not named stay 0: "\red255;" gives 255, 0, 0. Any named component makes
            // the entry a real colour instead of the automatic one.
            if (w == "red") { colorEntry.setRed(qBound(0, param, 255)); colorSet = true; }
            else if (w == "green") { colorEntry.setGreen(qBound(0, param, 255)); colorSet = true; }
            else if (w == "blue") { colorEntry.setBlue(qBound(0, param, 255)); colorSet = true; }
            return;
        }
        if (state.Dest == Destination::Bullet) {
            if (w == "pnlvlblt")
                paragraph.Bullet = true;
            return;
        }
        if (w == "u" && hasParam) {
            Char(QChar(char16_t(param < 0 ? param + 65536 : param)));
            skipBytes = state.SkipPerUnicode;
            return;
        }
        if (skipBytes > 0) {
            --skipBytes; // a control word stands in for a letter as well
            return;
        }
        // Limited to 0 to 8, so a wild count cannot swallow the text that follows.
        if (w == "uc") { state.SkipPerUnicode = qBound(0, param, 8); return; }
        if (w == "ansicpg") { codePage = param; return; }
        if (w == "deff") { defaultFont = param; return; }
        if (w == "par" || w == "sect") { ParagraphEnd(); return; }
        // A line break inside the paragraph: no new block, so indents and bullet stay those of the
        // same paragraph.
        if (w == "line") { Char(QChar(QChar::LineSeparator)); return; }
        if (w == "tab") { Char(QLatin1Char('\t')); return; }
        if (w == "bullet") { Char(QChar(0x2022)); return; }
        if (w == "endash") { Char(QChar(0x2013)); return; }
        if (w == "emdash") { Char(QChar(0x2014)); return; }
        if (w == "lquote") { Char(QChar(0x2018)); return; }
        if (w == "rquote") { Char(QChar(0x2019)); return; }
        if (w == "ldblquote") { Char(QChar(0x201C)); return; }
        if (w == "rdblquote") { Char(QChar(0x201D)); return; }
        if (w == "pard") { FlushText(); paragraph = ParagraphState(); return; }
        if (w == "plain") {
            FlushText();
            state.Bold = state.Italic = state.Underline = false;
            state.Font = -1;
            state.HalfPoints = 24;
            state.Color = 0;
            return;
        }
        // "\b" and "\b1" switch on, "\b0" switches off.
        const bool on = !hasParam || param != 0;
        if (w == "b") { SetChar(state.Bold, on); return; }
        if (w == "i") { SetChar(state.Italic, on); return; }
        if (w == "ul" || w == "uld" || w == "uldb" || w == "ulw") { SetChar(state.Underline, on); return; }
        if (w == "ulnone") { SetChar(state.Underline, false); return; }
        if (w == "f") { FlushText(); state.Font = param; return; }
        // Half points: 25 is 12.5 pt. A missing, zero or negative size falls back to 24, which is
        // 12 pt.
        if (w == "fs") { FlushText(); state.HalfPoints = hasParam && param > 0 ? qMin(param, 3276) : 24; return; }
        if (w == "cf") { FlushText(); state.Color = qMax(0, param); return; }
        // The paragraph words below need no flush, since FinishBlock reads their values only at
        // the paragraph's end.
        if (w == "ql") { paragraph.Align = Qt::AlignLeft; return; }
        if (w == "qc") { paragraph.Align = Qt::AlignHCenter; return; }
        if (w == "qr") { paragraph.Align = Qt::AlignRight; return; }
        if (w == "qj") { paragraph.Align = Qt::AlignJustify; return; }
        if (w == "li") { paragraph.LeftTwips = param; return; }
        if (w == "ri") { paragraph.RightTwips = param; return; }
        if (w == "fi") { paragraph.FirstTwips = param; return; }
        // Any list number above 0 shows as a bullet, numbered lists too; "\ls0" takes the bullet
        // away.
        if (w == "ls") { paragraph.Bullet = param > 0; return; }
    }

    void SetChar(bool &flag, bool value)
    {
        FlushText();
        flag = value;
    }

    // A byte of text: an ASCII letter, or a letter of the code page of the font in use.
    void Byte(unsigned char b, bool escaped = false)
    {
        if (!escaped && b < 0x20)
            return; // raw control bytes are layout of the file, not text
        if (skipBytes > 0) {
            --skipBytes;
            return;
        }
        if (state.Dest == Destination::FontEntry || state.Dest == Destination::FontTable) {
            // In the font table ";" ends the name. Other bytes are kept only inside an entry, raw,
            // because the name is decoded as a whole.
            if (b == ';')
                EndFontEntry();
            else if (state.Dest == Destination::FontEntry)
                fontBytes.append(char(b));
            return;
        }
        if (state.Dest == Destination::ColorTable) {
            if (b == ';') {
                // An entry that names no component is stored as an invalid colour, meaning
                // automatic. "{\colortbl;\red255;}" gives index 0 automatic and index 1 red, the
                // one "\cf1" selects.
                colors.push_back(colorSet ? colorEntry : QColor());
                colorEntry = QColor(0, 0, 0);
                colorSet = false;
            }
            return;
        }
        if (state.Dest != Destination::Text)
            return;
        if (b < 0x80) {
            Char(QChar(b));
            return;
        }
        Char(DecodeByte(b));
    }

    // The font's charset decides, and the document's code page only when the charset is 0, 1 or
    // unknown. Byte 232 is "č" with charset 238 or with "\ansicpg1250" and charset 0, and "è" with
    // charset 0 under 1252.
    QChar DecodeByte(unsigned char b) const
    {
        int charset = -1;
        const int f = state.Font >= 0 ? state.Font : defaultFont;
        if (const auto it = fonts.find(f); it != fonts.end())
            charset = it->second.Charset;
        // Central European fonts and documents (Windows-1250); others as Latin-1, which Windows-1252 is
        // apart from its few typographic signs.
        if (charset == 238 || (charset <= 1 && codePage == 1250))
            return FromAnsi(QByteArray(1, char(b))).at(0);
        return QChar(b);
    }

    void EndFontEntry()
    {
        // -1 means that no entry is open, so a stray ";" stores nothing. A font number defined
        // twice keeps the later entry.
        if (fontNumber >= 0) {
            FontEntry e;
            e.Name = FromAnsi(fontBytes).trimmed();
            e.Charset = state.Charset;
            fonts[fontNumber] = e;
        }
        fontNumber = -1;
        fontBytes.clear();
        if (state.Dest == Destination::FontEntry)
            state.Dest = Destination::FontTable;
    }

    void Char(QChar c)
    {
        if (state.Dest != Destination::Text)
            return;
        // The paragraph after a "\par" is created only when a letter arrives for it. It starts
        // from an empty block format, so it takes no indents from the one before.
        if (pendingBlock) {
            FlushText();
            cursor.insertBlock(QTextBlockFormat());
            pendingBlock = false;
        }
        // The run's format is fixed at its first letter, which is why later changes have to flush.
        if (text.isEmpty())
            textFormat = CharFormat();
        text.append(c);
    }

    QTextCharFormat CharFormat() const
    {
        QTextCharFormat f;
        f.setFontWeight(state.Bold ? QFont::Bold : QFont::Normal);
        f.setFontItalic(state.Italic);
        f.setFontUnderline(state.Underline);
        f.setFontPointSize(state.HalfPoints / 2.0);
        // A font number missing from the table sets no family, and a colour index of 0 or past the
        // table sets no colour; the document's defaults then show.
        const int font = state.Font >= 0 ? state.Font : defaultFont;
        if (const auto it = fonts.find(font); it != fonts.end() && !it->second.Name.isEmpty())
            f.setFontFamilies({it->second.Name});
        if (state.Color > 0 && state.Color < int(colors.size()) && colors[size_t(state.Color)].isValid())
            f.setForeground(colors[size_t(state.Color)]);
        return f;
    }

    // Does nothing without collected letters, so callers may flush freely, and no empty run is
    // inserted.
    void FlushText()
    {
        if (text.isEmpty())
            return;
        cursor.insertText(text, textFormat);
        text.clear();
    }

    void ParagraphEnd()
    {
        if (state.Dest != Destination::Text)
            return;
        // A second "\par" with no letter between makes an empty paragraph. "a\par\par b" finishes
        // "a", inserts and finishes an empty block, then inserts the block for "b": three
        // paragraphs.
        if (pendingBlock) {
            FlushText();
            cursor.insertBlock(QTextBlockFormat());
        }
        FlushText();
        FinishBlock();
        pendingBlock = true;
    }

    // Gives the paragraph under construction the settings in force at its end, as RTF has it.
    void FinishBlock()
    {
        QTextBlockFormat f;
        f.setAlignment(paragraph.Align);
        // Twips are twentieths of a point: 720 is 36 pt or 48 pixels. With "\fi-360" the text
        // indent is -24, so the first line starts at 24 pixels and the others at 48.
        f.setLeftMargin(PointsToPixels(paragraph.LeftTwips / 20.0));
        f.setRightMargin(PointsToPixels(paragraph.RightTwips / 20.0));
        f.setTextIndent(PointsToPixels(paragraph.FirstTwips / 20.0));
        cursor.setBlockFormat(f);
        QTextBlock block = cursor.block();
        if (!paragraph.Bullet && block.textList())
            block.textList()->remove(block);
        // Bulleted paragraphs in a row join the list of the one before; after a paragraph without
        // a bullet a new list starts.
        if (paragraph.Bullet && !block.textList()) {
            const QTextBlock previous = block.previous();
            if (previous.isValid() && previous.textList())
                previous.textList()->add(block);
            else {
                QTextListFormat lf;
                lf.setStyle(QTextListFormat::ListDisc);
                lf.setIndent(1);
                cursor.createList(lf);
            }
        }
    }

    const QByteArray &in;
    QTextDocument &doc;
    QTextCursor cursor;
    qsizetype pos = 0;
    GroupState state;
    std::vector<GroupState> stack;
    ParagraphState paragraph;
    bool starIgnorable = false;
    // Set by "{" and cleared by the next control word or symbol, or by a closing brace; while set,
    // a word may name the group's destination.
    bool groupStart = false;
    // A paragraph has ended and the block for the next one is not inserted yet.
    bool pendingBlock = false;
    int skipBytes = 0;
    int codePage = 1252;
    int defaultFont = 0;
    std::map<int, FontEntry> fonts;
    int fontNumber = -1;
    QByteArray fontBytes;
    std::vector<QColor> colors;
    QColor colorEntry;
    // Tells an entry that spells out black from an empty one, as both leave colorEntry black.
    bool colorSet = false;
    QString text;
    QTextCharFormat textFormat;
};

} // namespace

void ReadRtf(const QByteArray &rtf, QTextDocument &document)
{
    TRtfReader(rtf, document).Read();
}
