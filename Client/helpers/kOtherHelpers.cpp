/*
 * Helpers for text, files, archives and numeric ids that keep no state between calls. Merging of
 * name=value text rests on the small line functions at the top, and placeholder cleaning strips
 * tags before it decodes entities. Positions returned by LastPos and FirstPosOfAny count from 1
 * with 0 for "not found", while the internal indexes count from 0 with -1. The id classifiers are
 * fixed lists with a default for any other number. Reading a text file raises when it cannot be
 * opened; size and date queries on a missing file return a marker value.
 */
#include "Client/helpers/kOtherHelpers.h"

#include "Client/helpers/kFileHelpers.h"
#include "Client/helpers/kProjectFolders.h"
#include "Client/helpers/kTextHelpers.h"
#include "Platform/data/DataSet.h"
#include "Platform/os/ZipArchive.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/Variant.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QSysInfo>

#include <algorithm>

namespace {

// Characters 0x80-0xFF as the repair maps them.
const char16_t fixIso88592High[128] = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021,
    0x0088, 0x2030, 0x00A9, 0x2039, 0x015A, 0x0164, 0x00AE, 0x0179,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0105, 0x203A, 0x015B, 0x0165, 0x013E, 0x017A,
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

// Breaks the text at CR LF, CR or LF and drops one final break: "a\r\nb\r\n" gives a and b, while
// "a\n\n" gives a and an empty line.
QStringList TextLines(const QString &text)
{
    QString t = text;
    // CR LF must be replaced before the single CR, or each pair would turn into two breaks.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Splitting an empty text would give one empty line instead of none.
    if (t.isEmpty())
        return {};
    if (t.endsWith(QLatin1Char('\n')))
        t.chop(1);
    return t.split(QLatin1Char('\n'));
}

// A line without "=" comes back whole.
QString NamePart(const QString &line) { return line.section(QLatin1Char('='), 0, 0); }

int IndexOfName(const QStringList &lines, const QString &name)
{
    // Lines without "=" are passed over, so a bare word is not taken for a name. With repeated
    // names the first line counts.
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].contains(QLatin1Char('=')) && NamePart(lines[i]).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Takes the -1 of IndexOfName and answers it with an empty text, so the two can be nested without
// a check between them.
QString ValueAt(const QStringList &lines, int index)
{
    return index < 0 ? QString() : lines[index].mid(lines[index].indexOf(QLatin1Char('=')) + 1);
}

// The tag goes before the extension: "a.htm" with ".htm" and "_HTML" gives "a_HTML.htm". The
// comparison minds case, so "a.HTM" has the tag put at its end.
QString VariantFileName(const QString &fileName, const QString &extension, const QString &tag)
{
    if (fileName.endsWith(extension))
        return fileName.left(fileName.size() - extension.size()) + tag + extension;
    return fileName + tag;
}

} // namespace

int LastPos(const QString &subText, const QString &text)
{
    // An empty search text would otherwise be found at the end of the text.
    if (subText.isEmpty())
        return 0;
    // Adding 1 turns the index into a position from 1 and the -1 of a miss into 0: "bc" in
    // "abcabc" gives 5.
    return int(text.lastIndexOf(subText)) + 1;
}

QString ConcatText(const QString &a, const QString &b) { return a + b; }

QString JoinWithUnderscore(const QString &a, const QString &b) { return b.isEmpty() ? a : a + QLatin1Char('_') + b; }

// The result is a position in text, not in characters: "=:" in "ab:c=" gives 3.
int FirstPosOfAny(const QString &characters, const QString &text)
{
    for (int i = 0; i < text.size(); ++i)
        if (characters.contains(text[i]))
            return i + 1;
    return 0;
}

// Only the first separator splits: "a=b=c" at "=" gives "a" and "b=c". left must not be the same
// object as text, because it is written before the right part is cut out.
void SplitAtFirst(const QString &text, QChar separator, QString &left, QString &right)
{
    const int at = int(text.indexOf(separator));
    if (at < 0) {
        left = text;
        right.clear();
        return;
    }
    left = text.left(at);
    right = text.mid(at + 1);
}

// Ends at whichever of ":" and "=" comes first: "a:b=c" and "a=b:c" both give "a".
QString LeadingName(const QString &text) { return text.section(QLatin1Char(':'), 0, 0).section(QLatin1Char('='), 0, 0); }

QString TextBeforeSemicolon(const QString &text) { return text.section(QLatin1Char(';'), 0, 0); }

bool IsNumberListed(int number, const QString &text)
{
    const int colon = int(text.indexOf(QLatin1Char(':')));
    // Without a colon there is no list and thus no restriction, so any number passes. With one,
    // the items are compared as text: "x:1,12" lists 1 and 12 but not 2, and "x:" lists none.
    if (colon < 0)
        return true;
    return text.mid(colon + 1).split(QLatin1Char(',')).contains(QString::number(number));
}

bool IsPositiveNumberText(const QString &text)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    // toInt also reports failure for numbers beyond int, so "2147483648" is refused like "0" and
    // "abc".
    return ok && v > 0;
}

bool IsGroupByKind5(const QString &text) { return text.contains(QStringLiteral("5=")); }

QString IntToBitText(qint32 value)
{
    QString out;
    // The highest bit comes first and there are always 32 digits. The cast to unsigned makes the
    // shift bring in zeros, so -1 gives 32 ones and 5 ends in "101".
    for (int bit = 31; bit >= 0; --bit)
        out += (quint32(value) >> bit) & 1 ? QLatin1Char('1') : QLatin1Char('0');
    return out;
}

// Counts CR LF pairs only. A final break counts as the start of another line, so "a\r\n" gives 2,
// where TextLines would give one line.
int LineCount(const QString &text) { return text.isEmpty() ? 0 : 1 + int(text.count(QStringLiteral("\r\n"))); }

QString ExtractPlaceholderOffset(QString &text, bool keepLast)
{
    // A "+" anywhere is preferred to a "-", even one that stands earlier. The offset runs from the
    // sign to the end and is cut out of text: "§D+3§" with keepLast returns "+3" and leaves "§D§".
    int at = int(text.indexOf(QLatin1Char('+')));
    if (at < 0)
        at = int(text.indexOf(QLatin1Char('-')));
    if (at < 0)
        return QString();
    const int end = keepLast ? int(text.size()) - 1 : int(text.size());
    const int length = std::max(0, end - at);
    const QString offset = text.mid(at, length);
    text.remove(at, length);
    return offset;
}

QString MergeNameValueText(const QString &base, const QString &override, bool clearWithEmpty)
{
    // With one side empty the other is returned untouched, with its own line breaks; a real merge
    // ends each line in CR LF.
    if (base.isEmpty() || override.isEmpty())
        return base.isEmpty() ? override : base;
    QStringList lines = TextLines(base);
    const QStringList over = TextLines(override);
    for (const QString &line : over) {
        const QString name = NamePart(line);
        // The value is looked up by name instead of being taken from this line, so for a name that
        // occurs twice in the override the first value is used both times.
        const QString value = ValueAt(over, IndexOfName(over, name));
        const int at = IndexOfName(lines, name);
        // A value replaces the base's line in place or is added at the end. The line is rebuilt
        // with the override's spelling of the name: "a=1" under "A=2" becomes "A=2".
        if (!value.isEmpty()) {
            if (at >= 0)
                lines[at] = name + QLatin1Char('=') + value;
            else
                lines << name + QLatin1Char('=') + value;
        } else if (at < 0) {
            lines << name + QLatin1Char('=');
        } else if (clearWithEmpty || ValueAt(lines, at).startsWith(QLatin1Char('$'))) {
            // An empty override empties the base's value only when clearWithEmpty is set or that
            // value starts with "$"; otherwise the base's value stands. "A=$x" under "A=" becomes
            // "A=", while "A=5" stays without the flag.
            lines[at] = name + QLatin1Char('=');
        }
    }
    QString out;
    for (const QString &l : lines)
        out += l + QStringLiteral("\r\n");
    return out;
}

void ReplaceFileNameChars(QString &text, QChar replacement, bool keepBackslash)
{
    // keepBackslash serves texts that hold a path with backslashes; the forward slash is replaced
    // in either case.
    if (!keepBackslash)
        text.replace(QLatin1Char('\\'), replacement);
    for (QChar c : QStringLiteral("/:*?\"<>|"))
        text.replace(c, replacement);
}

QString StripHtmlTags(const QString &text)
{
    QString out;
    int i = 0;
    while (i < text.size()) {
        if (text[i] == QLatin1Char('<')) {
            // A "<" with no ">" after it is kept as text, so "a < b" comes through whole while
            // "a<b>c</b>" gives "ac".
            const int close = int(text.indexOf(QLatin1Char('>'), i + 1));
            if (close >= 0) {
                i = close + 1;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

QString CleanPlaceholderHtml(const QString &text)
{
    QString t = ReplaceAllTextOnce(text, QStringLiteral("&#167;"), QStringLiteral("§"));
    int from = 0;
    for (;;) {
        const int open = int(t.indexOf(QChar(0x00A7), from));
        if (open < 0)
            break;
        const int close = int(t.indexOf(QChar(0x00A7), open + 1));
        if (close < 0)
            break; // a placeholder without its end is left as it is
        // The span holds the opening sign but not the closing one. For "§<b>Na</b>me§" it is
        // "§<b>Na</b>me", which is stripped to "§Name" and leaves "§Name§".
        const QString span = t.mid(open, close - open);
        const QString stripped = StripHtmlTags(span);
        from = close + 1;
        if (stripped != span) {
            // Replaces the span wherever it occurs, so a later copy of the same placeholder is
            // shortened here too.
            t = ReplaceAllText(t, span, stripped);
            // Go on after this placeholder's end in the shortened text, so no later one is passed over.
            const int end = int(t.indexOf(QChar(0x00A7), open + 1));
            from = end < 0 ? int(t.size()) : end + 1;
        }
    }
    // Entities are decoded last: a "&lt;" turned into "<" earlier could be taken for the start of
    // a tag and stripped.
    return DecodeHtmlEntities(t);
}

// One pass from left to right in which decoded characters are not looked at again, so "&amp;lt;"
// gives "&lt;" and not "<".
QString DecodeHtmlEntities(const QString &text)
{
    static const struct
    {
        const char *entity;
        char16_t c;
    } named[] = {{"&amp;", u'&'}, {"&lt;", u'<'}, {"&gt;", u'>'}, {"&quot;", u'"'}};
    QString out;
    out.reserve(text.size());
    int i = 0;
    while (i < text.size()) {
        if (text[i] != QLatin1Char('&')) {
            out += text[i++];
            continue;
        }
        bool done = false;
        for (const auto &n : named) {
            const QLatin1String e(n.entity);
            if (QStringView(text).mid(i).startsWith(e)) {
                out += QChar(n.c);
                i += int(e.size());
                done = true;
                break;
            }
        }
        if (!done && i + 2 < text.size() && text[i + 1] == QLatin1Char('#')) {
            int j = i + 2;
            // Takes at most ten digits, enough for any uint; a longer run then has no ";" at j and
            // stays as text.
            while (j < text.size() && text[j].isDigit() && j - i < 12)
                ++j;
            bool ok = false;
            const uint code = text.mid(i + 2, j - i - 2).toUInt(&ok);
            // Zero, surrogates, codes above U+10FFFF and a missing ";" are refused, and the text
            // then stays as written. "&#65;" becomes "A", but "&#x41;" stays because only decimal
            // digits are read.
            if (ok && j < text.size() && text[j] == QLatin1Char(';') && code > 0 && code <= 0x10FFFF
                && !(code >= 0xD800 && code <= 0xDFFF)) {
                out += QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
                i = j + 1;
                done = true;
            }
        }
        if (!done)
            out += text[i++]; // "&nbsp;" and any other "&" stay
    }
    return out;
}

bool IsIso88592Xml(const QString &text)
{
    const QString up = text.toUpper();
    const int at = int(up.indexOf(QStringLiteral("<?XML")));
    const int end = int(up.indexOf(QStringLiteral("?>")));
    // This also covers a missing "?>", whose -1 is less than any valid start. Only the declaration
    // is searched, so the encoding's name further down in the document does not count.
    if (at < 0 || end < at)
        return false;
    return up.mid(at, end - at).contains(QStringLiteral("ISO-8859-2"));
}

void FixIso88592Chars(QString &text)
{
    // The code less 0x80 is the table index, so the table needs all 128 entries. ASCII and
    // characters above U+00FF are left alone.
    for (QChar &c : text)
        if (c.unicode() >= 0x80 && c.unicode() <= 0xFF)
            c = QChar(fixIso88592High[c.unicode() - 0x80]);
}

QString PlainVariantFileName(const QString &fileName, const QString &extension)
{
    return VariantFileName(fileName, extension, QStringLiteral("_Plain"));
}

QString HtmlVariantFileName(const QString &fileName, const QString &extension)
{
    return VariantFileName(fileName, extension, QStringLiteral("_HTML"));
}

QString ResolveRelativePath(const QString &base, const QString &path)
{
    // Only paths that begin with a dot form are joined to base, and the dots are kept: "/a" and
    // "../b" give "/a/../b". "b.txt" and absolute paths come back unchanged.
    for (const char *lead : {"./", ".\\", "../", "..\\"})
        if (path.startsWith(QLatin1String(lead)))
            return (base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/')) + path;
    return path;
}

// Returns the number of all matches, while path gets only the first in the order FindFiles lists
// them, or is emptied when there are none.
int FindFirstMatchingFile(const QString &folder, const QString &mask, QString &path, bool recursive)
{
    QStringList files;
    FindFiles(folder, mask, files, ffFullPaths | (recursive ? unsigned(ffRecursive) : 0u));
    path = files.isEmpty() ? QString() : files.front();
    return int(files.size());
}

bool IsDirectory(const QString &path) { return QFileInfo(path).isDir(); }

qint64 FileSize64(const QString &fileName)
{
    const QFileInfo fi(fileName);
    // -1 marks a missing file, as 0 is the size of an empty one.
    return fi.exists() ? fi.size() : -1;
}

QString FileDateStampText(const QString &fileName)
{
    const QFileInfo fi(fileName);
    // Local time with the year first, so stamps taken in the same time zone sort as text in order
    // of time. A missing file gives an empty text.
    return fi.exists() ? fi.lastModified().toLocalTime().toString(QStringLiteral("yyyyMMdd HH:mm:ss")) : QString();
}

QString ReadTextFile(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, f.errorString()));
    // The bytes are read in the system's encoding, not assumed to be UTF-8.
    QStringDecoder decoder(QStringDecoder::System);
    const QString text = decoder.decode(f.readAll());
    // Any kind of line break becomes CR LF and a final one is lost: "a\nb\n" gives "a\r\nb".
    return TextLines(text).join(QStringLiteral("\r\n"));
}

QString ExtractZipArchive(const QString &targetFolder, const QString &zipFile, bool restorePaths)
{
    const TZipExtractResult r = ExtractZip(zipFile, targetFolder, restorePaths);
    if (r.FirstEntryName.isEmpty())
        return QString();
    QString name = r.FirstEntryName;
    // Backslashes are turned first so that the last part of the name is found with either
    // separator.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.section(QLatin1Char('/'), -1);
    // A dot name would make the result point at the folder or its parent; cleared, it gives the
    // target folder with its slash.
    if (name == QLatin1String("..") || name == QLatin1String("."))
        name.clear();
    return (targetFolder.endsWith(QLatin1Char('/')) ? targetFolder : targetFolder + QLatin1Char('/')) + name;
}

QString AddictDictionaryFolder() { return GetLocalAppDataFolder() + QStringLiteral("/Sorvel/Addict/"); }

QString GetWindowsComputerName() { return QSysInfo::machineHostName().left(100); }

int WindowsVersionKindOf(bool ntPlatform, int major, int minor, const QString &servicePack)
{
    if (!ntPlatform) {
        if (major != 4)
            return 4;
        if (minor == 90)
            return 5;
        if (minor == 10)
            return servicePack.contains(QLatin1Char('A')) ? 3 : 2;
        return servicePack.contains(QLatin1Char('B')) || servicePack.contains(QLatin1Char('C')) ? 1 : 0;
    }
    if (major <= 4)
        return 6;
    if (major == 5)
        return minor == 0 ? 7 : minor == 1 ? 8 : 9;
    if (major == 6 && minor == 0)
        return 10;
    return 11;
}

// A constant equal to the highest kind above; no system call is made.
int GetWindowsVersionKind() { return 11; }

// Leaves out kinds 0, 8, 10 and 11, so UseFlatBorders is false as long as GetWindowsVersionKind
// returns 11.
bool UseFlatBordersOfKind(int kind) { return (kind >= 1 && kind <= 7) || kind == 9; }

bool UseFlatBorders() { return UseFlatBordersOfKind(GetWindowsVersionKind()); }

TFieldType FieldTypeOfKind(int sfkId)
{
    switch (sfkId) {
    case 2: case 32: case 89: case 2056: case 2073: case 2074: case 3200:
        return ftWideMemo;
    case 3: case 24: case 30: case 31: case 45: case 48: case 91: case 92: case 115:
    case 2018: case 2019: case 2020: case 2021: case 2031: case 2095: case 2107: case 2108:
        return ftDateTime;
    case 5: case 2098: case 2099:
        return ftFloat;
    default:
        // Any kind not listed is treated as text, so a new date, number or memo kind must be added
        // to its group above.
        return ftWideString;
    }
}

bool IsSaveLayoutRequest(int requestType)
{
    switch (requestType) {
    // Not one range: 127 to 134 lie between the listed types and give false.
    case 123: case 124: case 125: case 126: case 135: case 136: return true;
    default: return false;
    }
}

bool IsLocalTableView(int viewId, bool withLanguage)
{
    // The same ids as the Tables rows in kOptionTables.cpp; both lists must be changed together.
    // The localisation view 2033 is left out and counts only with a language.
    static const int views[] = {2, 3, 4, 6, 9, 11, 12, 35, 36, 37, 38, 39, 41, 55, 56, 59, 72, 73, 1008, 2097};
    if (std::find(std::begin(views), std::end(views), viewId) != std::end(views))
        return true;
    return withLanguage && viewId == 2033;
}

bool IsActionSharingView(int viewId)
{
    return viewId == 708 || viewId == 709 || viewId == 710 || viewId == 716 || viewId == 717;
}

QString ReportBandTypeName(const QString &bandName)
{
    QString key = bandName;
    // Blanks and case do not matter: "First Page Header" becomes "FIRSTPAGEHEADER" and gives
    // "RT_FirstPageHeader". The match is on the whole key, and an unknown band gives an empty
    // text.
    key.remove(QLatin1Char(' '));
    key = key.toUpper();
    static const struct
    {
        const char *band, *type;
    } bands[] = {
        {"HEADER", "RT_PageHeader"},     {"FIRSTPAGEHEADER", "RT_FirstPageHeader"}, {"FOOTER", "RT_PageFooter"},
        {"FIRSTPAGEFOOTER", "RT_Address"}, {"SECONDPAGEFOOTER", "SecondPageFooter"}, {"BODY", "RT_Summary"},
        {"LAYERHEADER", "RT_LayerHeader"}, {"LAYERFOOTER", "RT_LayerFooter"},
    };
    for (const auto &b : bands)
        if (key == QLatin1String(b.band))
            return QLatin1String(b.type);
    return QString();
}

// Success leaves Reports on the found record, so the caller reads the report from the current row.
// The given id is tried first, and the default code only when UseDefault allows it.
bool LocateReport(TDataSet *Reports, int ReportId, bool UseDefault, TDataSet *DataSet, const QStringList &GroupFields,
                  const QString &CodeSuffix)
{
    if (!Reports || !Reports->Active())
        return false;
    if (Reports->Locate(QStringLiteral("ksReportId"), Variant(ReportId), 0))
        return true;
    if (!UseDefault)
        return false;
    // Grouped means that there are group fields and the data has no Total_Ord field; a null
    // DataSet counts as having none. Grouped with the suffix "X" looks for "DEFAULT_REPORT_X",
    // ungrouped without a suffix for "DEFAULT_REPORT_RV".
    const bool grouped = !GroupFields.isEmpty() && !(DataSet && DataSet->FindField(QStringLiteral("Total_Ord")));
    const QString code = JoinWithUnderscore(grouped ? QStringLiteral("DEFAULT_REPORT") : QStringLiteral("DEFAULT_REPORT_RV"),
                                            CodeSuffix);
    return Reports->Locate(QStringLiteral("Code"), Variant(code), 0);
}
