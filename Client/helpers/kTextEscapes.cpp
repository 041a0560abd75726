/*
 * Translates between plain text and the marked forms it travels in, working on strings alone and
 * keeping no state between calls. The two escape functions first note in one scan which
 * conversions can apply, then run a replacing pass for each one that is both present and switched
 * on. The date, time and float expanders share one marker walker and differ only in the conversion
 * they hand to it. Message tags are cut out of a text by one function and looked up in a fixed
 * table by another.
 */
#include "Client/helpers/kTextEscapes.h"

#include "Client/helpers/kDateHelpers.h"
#include "Client/helpers/kTextHelpers.h"
#include "Platform/rtl/DateFormat.h"
#include "Platform/rtl/NumberFormat.h"

namespace {

// Shared by decoding and encoding, so both directions agree on what a line break is.
const QString CrLf = QStringLiteral("\r\n");

// Tag must be written in capitals, because the lookup raises its input to upper case before
// comparing. Several tags may share a Kind, as those with 2 do, so a kind does not lead back to
// one tag.
struct TagKind
{
    const char *Tag;
    int Kind;
};

// In the order they are compared; the kinds are the server's message types.
const TagKind MessageTags[] = {
    {"!MSGTYPE_ERROR!", 1},
    {"!MSGTYPE_MESSAGE!", 2},
    {"!MSGTYPE_RETURNMESSAGE!", 2},
    {"!MSGTYPE_ABORTMESSAGE!", 2},
    {"!MSGTYPE_WARNING!", 3},
    {"!MSGTYPE_SECURITYERROR!", 4},
    {"!MSGTYPE_DOCONTINUEQUESTION!", 5},
    {"!MSGTYPE_DOCONTINUEQUESTION_YES!", 64},
    {"!MSGTYPE_YNQUESTION!", 6},
    {"!MSGTYPE_YNQUESTION_DEFAULT_YES!", 35},
    {"!MSGTYPE_SILENT!", 7},
    {"!MSGTYPE_USERINPUT!", 8},
    {"!MSGTYPE_DISPLAYSTRINGS!", 9},
    {"!MSGTYPE_ABORTDISPLAYSTRINGS!", 9},
    {"!MSGTYPE_SHOWEDIT!", 10},
    {"!MSGTYPE_DISPLAYSTRINGSCONFIRMATION!", 11},
    {"!MSGTYPE_YNCQUESTION!", 12},
    {"!MSGTYPE_CHANGEPASSWORD!", 13},
    {"!MSGTYPE_SESSION_CLOSED!", 14},
    {"!MSGTYPE_DROPDOWNINPUT!", 15},
    {"!MSGTYPE_SELECTINPUT!", 16},
    {"!MSGTYPE_SILENTRETURN!", 17},
    {"!MSGTYPE_REFRESHMASTERGRID!", 18},
    {"!MSGTYPE_REFRESHDETAILGRID!", 19},
    {"!MSGTYPE_SHELLEXECUTE!", 20},
    {"!MSGTYPE_SHOWEDITDATA!", 21},
    {"!MSGTYPE_UPLOADCLIENTFILES!", 22},
    {"!MSGTYPE_UPLOADDOCFILES!", 23},
    {"!MSGTYPE_PSPREVIEW!", 24},
    {"!MSGTYPE_HANDLEFILE!", 25},
    {"!MSGTYPE_SHOWDATASET!", 26},
    {"!MSGTYPE_SHOWDATASET_NOBTNS!", 51},
    {"!MSGTYPE_SHOWEDITDATAMODAL!", 27},
    {"!MSGTYPE_SHOWEDITDATAWIZARD!", 40},
    {"!MSGTYPE_UPLOADDIR!", 28},
    {"!MSGTYPE_UPLOADDIRSILENT!", 44},
    {"!MSGTYPE_DOWNLOADFILE!", 30},
    {"!MSGTYPE_DOWNLOADFILE_AND_RETURN!", 41},
    {"!MSGTYPE_SEND_B2BWS!", 57},
    {"!MSGTYPE_DOCDLFILES!", 34},
    {"!MSGTYPE_DELETEFILES!", 29},
    {"!MSGTYPE_TAPICALL_TXT!", 31},
    {"!MSGTYPE_DOCSYNC_TXT!", 32},
    {"!MSGTYPE_DOWNLOADFILE_SILENT!", 39},
    {"!MSGTYPE_CLOSE_EDIT!", 46},
    {"!MSGTYPE_SILENT_CONTINUE!", 49},
    {"!MSGTYPE_OKCQUESTION!", 50},
    {"!MSGTYPE_REFRESHGRID!", 56},
    {"!MSGTYPE_SIGN_CONFIRMATION!", 58},
};

// Bits of a presence mask, so each value must stay a separate power of two.
enum Escape { NL = 1, TAB = 2, SPC = 4, EXCLM = 8, AT = 16, SMCLN = 32 };

// Which escape words the text holds.
int EscapesIn(const QString &text)
{
    const QStringView t(text);
    // Near the end of the text mid() yields a shorter view, which simply compares unequal.
    auto at = [&](qsizetype i, QStringView word) { return t.mid(i, word.size()) == word; };
    int present = 0;
    // The scan moves on by one slash, not by a whole word, since a closing slash can also open the
    // next word: "/NL/TAB/" sets both NL and TAB. A bit too many only costs a search, while a
    // missing one would leave an escape undecoded.
    for (qsizetype i = t.indexOf(QLatin1Char('/')); i >= 0 && i + 1 < t.size(); i = t.indexOf(QLatin1Char('/'), i + 1)) {
        switch (t[i + 1].unicode()) {
        case 'N': present |= at(i, u"/NL/") ? NL : 0; break;
        case 'T': present |= at(i, u"/TAB/") ? TAB : 0; break;
        case 'S': present |= at(i, u"/SPC/") ? SPC : at(i, u"/SMCLN/") ? SMCLN : 0; break;
        case 'E': present |= at(i, u"/EXCLM/") ? EXCLM : 0; break;
        case 'A': present |= at(i, u"/AT/") ? AT : 0; break;
        default: break;
        }
    }
    return present;
}

// One pass from left to right: each opening marker pairs with the first closing marker after it, and
// converted values are not searched again, so a malformed text cannot make the expansion loop. An
// opening marker without a closing one stays as it is, with the rest of the text.
template <class Convert>
QString ExpandMarkers(const QString &text, QLatin1String open, QLatin1String close, Convert convert)
{
    qsizetype at = text.indexOf(open);
    if (at < 0)
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    while (at >= 0) {
        const qsizetype content = at + open.size();
        // The search starts behind the opening marker. In "a/DTSD/x/DTED/b" at is 1, content 7 and
        // end 8, so "x" is converted and from becomes 14, the position of "b".
        const qsizetype end = text.indexOf(close, content);
        if (end < 0)
            break;
        out += QStringView(text).mid(from, at - from);
        out += convert(text.mid(content, end - content));
        from = end + close.size();
        at = text.indexOf(open, from);
    }
    // After a break, from still stands behind the last converted section, so this also copies the
    // unpaired opening marker.
    out += QStringView(text).mid(from);
    return out;
}

} // namespace

QString DecodeTextEscapes(const QString &text, bool lineBreaks, bool tabs, bool blanks, bool exclamations,
                          bool ats, const QString &indent, bool semicolons)
{
    // Decoding writes no "/", so an escape that neither the text nor the inserted indent holds cannot
    // appear in a later pass: one scan spares those passes their search of the whole text.
    int present = EscapesIn(text);
    // The indent enters the text only when a line break is replaced, so its escapes count only
    // then.
    if (lineBreaks && (present & NL))
        present |= EscapesIn(indent);
    QString r = text;
    // This pass comes first so that the later ones also decode escapes brought in by the indent.
    // It also takes a slash shared with the next word: "/NL/TAB/" becomes a line break, the indent
    // and "TAB/".
    if (lineBreaks && (present & NL))
        r = ReplaceAllText(r, QStringLiteral("/NL/"), CrLf + indent);
    if (tabs && (present & TAB))
        r = ReplaceAllText(r, QStringLiteral("/TAB/"), QStringLiteral("\t"));
    if (blanks && (present & SPC))
        r = ReplaceAllText(r, QStringLiteral("/SPC/"), QString(8, QLatin1Char(' ')));
    if (exclamations && (present & EXCLM))
        r = ReplaceAllText(r, QStringLiteral("/EXCLM/"), QStringLiteral("!"));
    if (ats && (present & AT))
        r = ReplaceAllText(r, QStringLiteral("/AT/"), QStringLiteral("@"));
    if (semicolons && (present & SMCLN))
        r = ReplaceAllText(r, QStringLiteral("/SMCLN/"), QStringLiteral(";"));
    return r;
}

QString EncodeTextEscapes(const QString &text, bool lineBreaks, bool tabs, bool blanks, bool exclamations,
                          bool ats, bool semicolons)
{
    // The escape words hold only "/" and capitals, so no pass makes work for a later one.
    int present = 0;
    // One character is only a hint here: a lone CR or a single blank sets its bit, and the pass
    // then finds nothing to replace.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\r': present |= NL; break;
        case '\t': present |= TAB; break;
        case ' ': present |= SPC; break;
        case '!': present |= EXCLM; break;
        case '@': present |= AT; break;
        case ';': present |= SMCLN; break;
        default: break;
        }
    }
    QString r = text;
    if (lineBreaks && (present & NL))
        r = ReplaceAllText(r, CrLf, QStringLiteral("/NL/"));
    if (tabs && (present & TAB))
        r = ReplaceAllText(r, QStringLiteral("\t"), QStringLiteral("/TAB/"));
    // A run of 20 blanks becomes two "/SPC/" followed by the four blanks left over.
    if (blanks && (present & SPC))
        r = ReplaceAllText(r, QString(8, QLatin1Char(' ')), QStringLiteral("/SPC/"));
    if (exclamations && (present & EXCLM))
        r = ReplaceAllText(r, QStringLiteral("!"), QStringLiteral("/EXCLM/"));
    if (ats && (present & AT))
        r = ReplaceAllText(r, QStringLiteral("@"), QStringLiteral("/AT/"));
    if (semicolons && (present & SMCLN))
        r = ReplaceAllText(r, QStringLiteral(";"), QStringLiteral("/SMCLN/"));
    return r;
}

int MessageTypeTag(const QString &tag, int defaultKind)
{
    // The whole tag must match, both exclamation marks included, so a tag that was cut out without
    // its closing one gets defaultKind.
    const QString upper = tag.toUpper();
    for (const TagKind &t : MessageTags) {
        if (upper == QLatin1String(t.Tag))
            return t.Kind;
    }
    return defaultKind;
}

void TakeMessageTypeTag(QString &text, QString &tag)
{
    static const QLatin1String Opening("!MSGTYPE_");
    const qsizetype at = text.indexOf(Opening);
    if (at < 0)
        return;
    // Opening itself begins with "!", so the search for the closing one starts behind it. For "Hi
    // !MSGTYPE_ERROR!there" at is 3, close 17 and length 15, which leaves "Hi there".
    const qsizetype close = text.indexOf(QLatin1Char('!'), at + Opening.size());
    const qsizetype length = close < 0 ? text.size() - at : close - at + 1;
    tag = text.mid(at, length);
    text.remove(at, length);
}

QString EncodeLocalizableMessage(int id, const QString &defaultText, const QStringList &params)
{
    // Id 7 with the text "Not found" and the parameter "a.txt" gives "/LCSD/7/LCCD/Not
    // found/LCPD/a.txt/LCED/". Without parameters the end marker follows the default text
    // directly.
    QString r = QStringLiteral("/LCSD/") + QString::number(id) + QStringLiteral("/LCCD/") + defaultText;
    for (const QString &p : params)
        r += QStringLiteral("/LCPD/") + p;
    r += QStringLiteral("/LCED/");
    return r;
}

QString ExpandDateMarkers(const QString &text)
{
    return ExpandMarkers(text, QLatin1String("/DTSD/"), QLatin1String("/DTED/"), [](const QString &content) {
        // An empty content is the empty date, shown as nothing rather than as 30.12.1899.
        const TDateTime v = ParseStoredDateTime(content);
        // The parsed value is tested, so any content that reads as the empty date shows as
        // nothing.
        return v.IsEmpty() ? QString() : DateTimeToStr(v);
    });
}

QString ExpandTimeMarkers(const QString &text)
{
    return ExpandMarkers(text, QLatin1String("/TTSD/"), QLatin1String("/TTED/"), [](const QString &content) {
        const TDateTime v = ParseTimeText(content);
        // Here the content is tested and not the value, because midnight is a real time that has
        // to be shown.
        return content.isEmpty() ? QString() : TimeToStr(v);
    });
}

QString ExpandFloatMarkers(const QString &text)
{
    return ExpandMarkers(text, QLatin1String("/FLSD/"), QLatin1String("/FLED/"), [](const QString &content) {
        // Only the first colon separates, so a pattern may hold further ones: "1234,5:0.00" splits
        // into "1234,5" and "0.00".
        const qsizetype colon = content.indexOf(QLatin1Char(':'));
        QString number = colon < 0 ? content : content.left(colon);
        const TFormatSettings &fs = FormatSettings();
        // The user's separator may differ from the comma, and the number is read with the user's
        // settings. The pattern is taken from content later and keeps its commas.
        number.replace(QLatin1Char(','), fs.DecimalSeparator);
        double v = 0;
        // Resets whatever a failed conversion may have left in v.
        if (!TryStrToFloat(number, v, fs))
            v = 0;
        return colon < 0 ? FloatToStr(v, fs) : FormatFloat(content.mid(colon + 1), v, fs);
    });
}

QString StripExtraMarkers(const QString &text)
{
    const qsizetype open = text.indexOf(QLatin1String("/EXSD"));
    if (open < 0)
        return text;
    // The closing marker counts six characters, as "/EXED/". One before the opening marker is no
    // closing of this section.
    const qsizetype close = text.indexOf(QLatin1String("/EXED"), open);
    // For "ab/EXSD/x/EXED/cd" open is 2 and close 9, so the rest starts at 15 and the result is
    // "abcd". With no closing marker only six characters from the opening one go: "ab/EXSD/x"
    // becomes "abx".
    return text.left(open) + text.mid((close < 0 ? open : close) + 6);
}
