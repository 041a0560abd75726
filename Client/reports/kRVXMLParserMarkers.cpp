/*
 * Evaluates the markers in the items of a document tree and rewrites the tree with their values.
 * FindAndEvaluate_XmlTag walks the items, EvaluateText finds the markers of one kind in a text,
 * and EvaluateMarker takes the options off a marker and gets its value from the data set or from
 * OnGetValue. Effects that reach beyond the text, such as cell colours, page breaks or cleared
 * lines, travel back in TMarkerFlags and are applied by the walk. Conditions take two passes:
 * evaluating the kind "condition_begin" writes OK or NO into the markers, and ClearConditions then
 * removes the regions that do not hold, so it has to run second.
 */
#include "Client/reports/kRVXMLParser.h"

#include "Client/controls/kSchedulerString.h"
#include "Platform/data/Aggregates.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/richtext/Rvxml.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/FormatSettings.h"
#include "Platform/rtl/Variant.h"
#include "Platform/xml/XMLTree.h"

#include <QHash>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

const QString kTag = QStringLiteral("tag"), kBr = QStringLiteral("br"), kCell = QStringLiteral("cell"),
              kRow = QStringLiteral("row"), kTable = QStringLiteral("table"), kHotImage = QStringLiteral("hotimage"),
              kText = QStringLiteral("text"), kUText = QStringLiteral("utext"), kTab = QStringLiteral("tab"),
              kSectionSign = QStringLiteral("§"), kConditionBegin = QStringLiteral("condition_begin");

// Takes the first occurrence of option out of marker; true when it was there.
bool TakeOption(QString &marker, const QString &option)
{
    const qsizetype at = marker.indexOf(option);
    if (at < 0)
        return false;
    marker.remove(at, option.size());
    return true;
}

// "name:" up to the next ":" after the option; the option, the name and that ":" are taken out.
bool TakeNamedOption(QString &marker, const QString &option, QString &name)
{
    const qsizetype at = marker.indexOf(option);
    if (at < 0)
        return false;
    const qsizetype from = at + option.size();
    const qsizetype end = marker.indexOf(QLatin1Char(':'), from);
    // An option without its closing colon stays in the marker and counts as not given. With it,
    // "{align:T1:PRICE}" becomes "{PRICE}" and the name is "T1".
    if (end < 0)
        return false;
    name = marker.mid(from, end - from);
    marker.remove(at, end - at + 1);
    return true;
}

QString FirstWord(const QString &text)
{
    const QString t = text.trimmed();
    const qsizetype blank = t.indexOf(QLatin1Char(' '));
    return blank < 0 ? t : t.left(blank);
}

// The amount of a payment slip's OCR line: eleven digits, the last two the cents.
QString UpnOcrAmount(QString value)
{
    const TFormatSettings &fs = FormatSettings();
    // Thousand separators go first, so they take up none of the digits. With "." for thousands and
    // "," for decimals, "1.234,56" becomes "000001234" and "56", together "00000123456".
    value.remove(fs.ThousandSeparator);
    value = value.trimmed();
    const qsizetype dec = value.indexOf(fs.DecimalSeparator);
    // A text without a decimal separator is padded as it stands: "1234" gives "00000001234".
    if (dec < 0)
        return value.rightJustified(11, QLatin1Char('0')).right(11);
    const QString whole = value.left(dec).rightJustified(9, QLatin1Char('0')).right(9);
    return whole + value.mid(dec + 1, 2).rightJustified(2, QLatin1Char('0'));
}

bool HasLineOrTab(QStringView text)
{
    // The lowest character first, in a loop that runs over many characters at once: nearly every text
    // has none below the carriage return. Read as signed, characters from U+8000 on count as low too and
    // are looked at one by one.
    const char16_t *begin = text.utf16(), *end = begin + text.size();
    int16_t lowest = INT16_MAX;
    for (const char16_t *c = begin; c != end; ++c)
        lowest = std::min(lowest, int16_t(*c));
    return lowest <= int16_t(u'\r') && std::any_of(begin, end, [](char16_t c) { return c == u'\r' || c == u'\n' || c == u'\t'; });
}

// A number as QString::toInt reads it: plain digits are read here, any other text by toInt.
int ToInt(const QString &text, bool *ok)
{
    // Nine digits fit an int whatever they are. Longer texts go to toInt, which reports a number
    // that is too large.
    if (text.size() > 0 && text.size() <= 9) {
        int v = 0;
        bool digits = true;
        for (const QChar ch : text) {
            const char16_t c = ch.unicode();
            digits = digits && c >= u'0' && c <= u'9';
            v = v * 10 + int(c - u'0');
        }
        if (digits) {
            *ok = true;
            return v;
        }
    }
    return text.toInt(ok);
}

bool IsEvaluatedItem(const QString &name, bool html)
{
    // An item named here has its own tag and text evaluated, and the walk does not go into its
    // children.
    if (name == kUText || name == kText || name == kHotImage)
        return true;
    return html && (name == u"a" || name == u"div" || name == u"p");
}

// Items that stand inside a paragraph for the clearing of a line.
bool IsParagraphItem(const TXMLTag *item)
{
    return item->Name() == kText || item->Name() == kUText || item->Name() == kTab;
}

// A hot image whose whole tag is one of these is drawn as a QR code without the "qrcode:" option.
const QStringList &QrFieldMarkers()
{
    static const QStringList markers{
        QStringLiteral("§field:QRCode§"),      QStringLiteral("§field:QRWebAddress§"), QStringLiteral("§field:QrCodeText§"),
        QStringLiteral("§field:QRAdroidApp§"), QStringLiteral("§field:FURSQRValue§"),  QStringLiteral("§field:UPNQRValue§"),
        QStringLiteral("§field:kapUPNQRValue§")};
    return markers;
}

// The deepest nesting of tables below node: a table in a cell of another table gives 2. Counting
// stops once the limit is passed, so a larger result says only that the document is too deep.
int TableDepth(const TXMLTag *node)
{
    int deepest = 0;
    for (int i = 0; i < node->Count(); ++i) {
        const TXMLTag *child = node->Items(i);
        const int d = TableDepth(child) + (child->Name() == kTable ? 1 : 0);
        deepest = std::max(deepest, d);
        if (deepest > MaxRvTableDepth)
            break;
    }
    return deepest;
}

int IntAttr(const TXMLTag *tag, const QString &name, int fallback)
{
    const int at = tag->Params().IndexOfName(name);
    if (at < 0)
        return fallback;
    bool ok = false;
    const int v = tag->Params().Value(at).toInt(&ok);
    return ok ? v : fallback;
}

// The state of one walk: the document's style sheet and the bold variant found for each font.
struct TWalk
{
    QString kind;
    bool sectionKind = false; // the kind "§"
    TClientDataSet *cds = nullptr;
    int rowInd = -1, columnIndex = -1;
    QString idField;
    bool bold = false;
    TXMLTree *tree = nullptr;
    TXMLTag *style = nullptr;
    bool twips = false;
    // Font number to the number of its bold font, for fonts that were not bold.
    QHash<int, int> boldOf;
    // FontKey to the number of a bold font with that key, filled on the first need when
    // boldKeysMade is still false.
    QHash<QString, int> boldByKey;
    bool boldKeysMade = false;
    // The style sheet's font tags in order, not owned; an item's textstyleno is an index into this
    // list. It must be collected again after styles are merged into the sheet.
    std::vector<TXMLTag *> fonts;
    // By font number: the bold font's number as text, made once; empty while not known, and for a font
    // that is bold already (boldKnown tells the two apart).
    std::vector<QString> boldText;
    std::vector<char> boldKnown;
};

// Clears what is kept by font number but leaves boldOf and boldByKey alone, so a caller that
// collects a second time has to clear those itself.
void CollectFonts(TWalk &w)
{
    w.fonts.clear();
    w.boldText.clear();
    w.boldKnown.clear();
    for (int i = 0; w.style && i < w.style->Count(); ++i)
        if (w.style->Items(i)->Name() == u"font")
            w.fonts.push_back(w.style->Items(i));
}

// A font's attributes but `bold`, in name order: two fonts with one key differ at most in being bold.
QString FontKey(const TXMLTag *font)
{
    QStringList parts;
    const TXMLParams &p = font->Params();
    for (int i = 0; i < p.Count(); ++i)
        if (p.Name(i) != u"bold")
            parts << p.Name(i) + QLatin1Char('=') + p.Value(i);
    // Sorted, so that the order of the attributes makes no difference. The joining character is
    // not allowed in XML 1.0 text, so neighbouring parts cannot run together.
    parts.sort();
    return parts.join(QChar(0x1F));
}

bool IsBoldFont(const TXMLTag *font)
{
    const int at = font->Params().IndexOfName(QStringLiteral("bold"));
    return at >= 0 && font->Params().Value(at) != u"0";
}

// The bold font's number for font no, appending the bold font when the style sheet has none; -1 when the
// font is bold already.
int BoldFontOf(TWalk &w, int no)
{
    if (w.fonts[size_t(no)]->Params().GetValueByName(QStringLiteral("bold")) == u"1")
        return -1;
    int boldNo = w.boldOf.value(no, -1);
    if (boldNo < 0) {
        if (!w.boldKeysMade) {
            // The bold fonts by key, the first of each key, made once for the walk.
            for (int i = 0; i < int(w.fonts.size()); ++i)
                if (IsBoldFont(w.fonts[size_t(i)]))
                    w.boldByKey.insert(FontKey(w.fonts[size_t(i)]), i);
            w.boldKeysMade = true;
        }
        const TXMLTag *font = w.fonts[size_t(no)];
        const QString key = FontKey(font);
        boldNo = w.boldByKey.value(key, -1);
        if (boldNo < 0) {
            auto copy = font->Clone();
            copy->Params().SetValueByName(QStringLiteral("bold"), QStringLiteral("1"));
            // The bold copy goes in right after the last font tag, so numbers already written in
            // items keep their meaning: with fonts 0 to 4, a bold copy of font 2 becomes number 5.
            const int after = w.style->IndexOf(w.fonts.back()) + 1;
            w.fonts.push_back(w.style->InsertTag(after, std::move(copy)));
            boldNo = int(w.fonts.size()) - 1;
            w.boldByKey.insert(key, boldNo);
        }
        w.boldOf.insert(no, boldNo);
    }
    return boldNo;
}

void MakeItemBold(TWalk &w, TXMLTag *item)
{
    if (!w.style)
        return;
    const QString styleNo = QStringLiteral("textstyleno");
    const int at = item->Params().IndexOfName(styleNo);
    bool ok = at >= 0;
    // An item with no textstyleno, or one that is not a number, counts as using font 0. A number
    // outside the list leaves the item unchanged.
    int no = ok ? ToInt(item->Params().Value(at), &ok) : 0;
    if (!ok)
        no = 0;
    if (no < 0 || no >= int(w.fonts.size()))
        return;
    // Every item of one font takes the same bold font: it is looked up once, its number written once.
    if (w.boldKnown.size() < w.fonts.size()) {
        w.boldKnown.resize(w.fonts.size(), 0);
        w.boldText.resize(w.fonts.size());
    }
    if (!w.boldKnown[size_t(no)]) {
        const int boldNo = BoldFontOf(w, no);
        // BoldFontOf may have appended a font, so both lists are brought to the new size before
        // they are used again.
        w.boldKnown.resize(w.fonts.size(), 0);
        w.boldText.resize(w.fonts.size());
        w.boldKnown[size_t(no)] = 1;
        if (boldNo >= 0)
            w.boldText[size_t(no)] = QString::number(boldNo);
    }
    const QString &bold = w.boldText[size_t(no)];
    if (bold.isEmpty())
        return;
    if (at >= 0)
        item->Params().SetValueAt(at, bold);
    else
        item->Params().Add(styleNo, bold);
}

// Looks at the direct parent only: an item nested deeper inside a cell does not find that cell.
TXMLTag *EnclosingOf(TXMLTag *item, const QString &name)
{
    TXMLTag *p = item ? item->Parent() : nullptr;
    return p && p->Name() == name ? p : nullptr;
}

} // namespace

TkRVXMLParser::TkRVXMLParser() = default;
TkRVXMLParser::~TkRVXMLParser() = default;

bool TkRVXMLParser::ConditionHolds(TClientDataSet *CDS, const QString &condition)
{
    // Without a callback every condition holds.
    bool ok = true;
    if (OnValidateCondition)
        OnValidateCondition(this, CDS, condition, ok);
    return ok;
}

void TkRVXMLParser::MoveInDataSet(TClientDataSet *CDS, int moves, const QString &IDFieldName)
{
    // Moves the raw number of rows first and only then goes on to a selected row. With rows A, B,
    // C, D and the selection "A;D", one step from A lands on B and continues to D. The cursor
    // stays there, so later markers read the new row.
    CDS->MoveBy(moves);
    if (DSSelectedRows.isEmpty() || IDFieldName.isEmpty())
        return;
    TField *key = CDS->FindField(IDFieldName);
    if (!key)
        return;
    const QStringList selected = DSSelectedRows.split(QLatin1Char(';'));
    // The search continues in the direction of the move, so a backward move ends on an earlier
    // selected row.
    const int step = moves > 0 ? 1 : -1;
    // Ends at a selected row or at either end of the data set; the caller tests Eof and Bof to see
    // whether a row was reached.
    while (!CDS->Eof() && !CDS->Bof() && !selected.contains(key->AsString(), Qt::CaseInsensitive)) {
        if (CDS->MoveBy(step) == 0)
            break;
    }
}

// Gives the value of one marker, passed with its signs: braces with a data set, "§" without. The
// order matters: options are cut out of the marker until only the name is left, the condition is
// tested before any move, and the move comes before the value is read. Markers that only set a
// flag return an empty text.
QString TkRVXMLParser::EvaluateMarker(const QString &written, const QString &FieldKind, TClientDataSet *CDS, int CDS_RowInd,
                                      int CDS_ColumnIndex, const QString &IDFieldName, TMarkerFlags &flags)
{
    const QString openSign = CDS ? QStringLiteral("{") : QStringLiteral("§");
    const QString closeSign = CDS ? QStringLiteral("}") : QStringLiteral("§");
    const auto conditionOf = [](const QString &m, qsizetype &from, qsizetype &to) {
        from = m.indexOf(QLatin1Char('!'));
        to = from >= 0 ? m.indexOf(QLatin1Char('!'), from + 1) : -1;
        return from >= 0 && to > from;
    };
    // This pass only records the outcome: "{condition_begin:!A=1!}" becomes "{condition_begin:OK}"
    // or "{condition_begin:NO}", with "cl:" kept in front of it. A marker without a pair of
    // exclamation marks counts as holding.
    if (FieldKind == kConditionBegin) {
        qsizetype from = 0, to = 0;
        const bool holds = !conditionOf(written, from, to) || ConditionHolds(CDS, written.mid(from + 1, to - from - 1));
        return openSign + QStringLiteral("condition_begin:") + (written.contains(u"cl:") ? QStringLiteral("cl:") : QString()) +
               (holds ? QStringLiteral("OK") : QStringLiteral("NO")) + closeSign;
    }
    // Most markers name a value and nothing else: they skip the options.
    const QChar *colon = std::find(written.begin(), written.end(), u':');
    // The name starts after the brace, or without a data set after the first colon. A marker with
    // no colon gets 0 and goes the long way.
    const qsizetype bodyFrom = CDS ? 1 : colon == written.end() ? 0 : colon - written.begin() + 1;
    bool plain = bodyFrom > 0;
    for (qsizetype i = bodyFrom; plain && i < written.size() - 1; ++i) {
        const QChar ch = written.at(i);
        plain = ch != u':' && ch != u'!' && ch != u'{' && ch != u'_';
    }
    // OnGetValue gets the whole marker, signs and kind included, such as "§field:NAME§".
    if (plain && !CDS) {
        QString value;
        if (OnGetValue)
            OnGetValue(this, FieldKind, written, value);
        return value;
    }
    QString marker = written; // the options are taken out of it one by one
    if (marker.contains(u"{fittocell}")) {
        flags.FitToCell = true;
        return {};
    }
    if (marker.contains(u"{excluderow}")) {
        flags.ExcludeRow = true;
        return {};
    }
    const bool upnAmount = TakeOption(marker, QStringLiteral("UPN_OCR_Amount:"));
    // The barcode type between the first and the last colon is dropped as well:
    // "§field:barcode:EAN13:CODE§" loses its option and then becomes "§field:CODE§".
    if (TakeOption(marker, QStringLiteral("barcode:")) && marker.count(QLatin1Char(':')) >= 2) {
        const qsizetype first = marker.indexOf(QLatin1Char(':')), last = marker.lastIndexOf(QLatin1Char(':'));
        marker.replace(first, last - first + 1, QStringLiteral(":"));
    }
    TakeOption(marker, QStringLiteral("qrcode:"));
    // With a data set, the rest of the marker is then the value itself and no field is looked up.
    const bool literal = TakeOption(marker, QStringLiteral("text:"));
    const bool clearLine = TakeOption(marker, QStringLiteral("cl:"));
    QString name;
    if (TakeNamedOption(marker, QStringLiteral("align:"), name))
        flags.AlignName = name;
    const bool first = TakeOption(marker, QStringLiteral("first:"));
    const bool last = TakeOption(marker, QStringLiteral("last:"));
    // The three move options add up: "next:" together with "move:2:" moves three rows, and a
    // negative number moves back. A count that cannot be read adds nothing.
    int moves = 0;
    if (TakeOption(marker, QStringLiteral("next:")))
        ++moves;
    if (TakeOption(marker, QStringLiteral("prev:")))
        --moves;
    if (TakeNamedOption(marker, QStringLiteral("move:"), name)) {
        bool ok = false;
        const int n = name.trimmed().toInt(&ok);
        moves += ok ? n : 0;
    }
    const bool header = TakeOption(marker, QStringLiteral("header:"));
    qsizetype from = 0, to = 0;
    // A false condition ends the marker before the cursor moves. It leaves an empty text, or the
    // marker as it was written when unused fields are to be kept.
    if (conditionOf(marker, from, to)) {
        if (!ConditionHolds(CDS, marker.mid(from + 1, to - from - 1)))
            return DeleteUnusedFields ? QString() : written;
        marker.remove(from, to - from + 1);
    }
    if (marker.contains(u"{breakpage")) {
        flags.BreakPage = true;
        return {};
    }
    if (marker.contains(u"{cellcolor:")) {
        // 11 is the length of "{cellcolor:", and 12 adds the closing sign: "{cellcolor:clRed}"
        // gives "clRed".
        flags.CellColor = marker.mid(11, marker.size() - 12);
        return {};
    }
    bool moved = false, inside = true;
    if (moves != 0 && CDS && CDS->Active()) {
        MoveInDataSet(CDS, moves, IDFieldName);
        moved = true;
        // Remembers whether the move ended on a row, so that a move past either end gives an empty
        // text.
        inside = !CDS->Eof() && !CDS->Bof();
    }

    QString value;
    // The sign and the kind as they open the marker. Taking them and the closing sign away leaves
    // the bare name in body.
    const QString openText = CDS ? QStringLiteral("{") + FieldKind : FieldKind == u"§" ? QStringLiteral("§") : QStringLiteral("§") + FieldKind;
    QString body = marker;
    body.remove(openText);
    body.remove(closeSign);
    if (body.isEmpty() || (CDS && marker.size() <= 2)) {
        value.clear();
    } else if (CDS && marker == u"{index}") {
        value = QString::number(CDS_RowInd);
    } else if (marker.contains(u"_row") || marker.contains(u"_column")) {
        // These markers become empty here, without asking the data set or OnGetValue.
        value.clear();
    } else if (CDS && marker == u"{data}" && CDS_ColumnIndex >= 0) {
        // A column index beyond the last field gives an empty text. Row index -1 stands for a
        // header row and gives the field's label; "header:" shortens the label to its first word,
        // and in a data row gives that word instead of the value.
        if (CDS_ColumnIndex < CDS->FieldCount()) {
            TField *f = CDS->Fields(CDS_ColumnIndex);
            if (CDS_RowInd == -1)
                value = header ? FirstWord(f->DisplayLabel()) : f->DisplayLabel();
            else if (header)
                value = FirstWord(f->DisplayLabel());
            else if (!CDS->Eof())
                value = GetFieldText(CDS, f, Variant());
        }
    } else if (!CDS) {
        // Here the marker arrives with its options already taken out.
        if (OnGetValue)
            OnGetValue(this, FieldKind, marker, value);
    } else {
        TBookmark kept;
        // "first:" and "last:" read another row and come back to this one, unlike a move. With
        // both options the first row is read. An empty data set has no row to go to.
        const bool keep = (first || last) && CDS->Active() && !CDS->IsEmpty();
        if (keep) {
            kept = CDS->GetBookmark();
            if (first)
                CDS->First();
            else
                CDS->Last();
        }
        if (literal) {
            value = body;
        } else if (TField *f = CDS->FindField(body)) {
            // After first or last a row is certain, since the data set was not empty; after a move
            // it depends on where the move ended.
            const bool rowPresent = keep || (moved ? inside : !CDS->Eof());
            if (CDS_RowInd == -1)
                value = header ? FirstWord(f->DisplayLabel()) : f->DisplayLabel();
            else if (header)
                value = FirstWord(f->DisplayLabel());
            else if (rowPresent && CDS->Active())
                value = GetFieldText(CDS, f, Variant());
        } else if (TAggregates *aggs = CDS->Aggregates()) {
            // A name that is no field is looked for among the aggregates, ignoring case; one that
            // is not found there leaves the value empty.
            for (int i = 0; i < aggs->Count(); ++i) {
                TAggregate *a = aggs->Items(i);
                if (a->AggregateName.compare(body, Qt::CaseInsensitive) != 0)
                    continue;
                // Finds the field behind the aggregate, because its format is used for the total:
                // "SUM([IsLeaf]*[PRICE])" is cut down step by step to "[IsLeaf]*[PRICE]",
                // "[PRICE]" and "PRICE".
                QString fieldName = body;
                for (const char *fn : {"SUM(", "COUNT(", "AVG(", "MIN(", "MAX("})
                    fieldName.remove(QLatin1String(fn), Qt::CaseInsensitive);
                fieldName.remove(QLatin1Char(')'));
                if (fieldName.contains(u"[IsLeaf]")) {
                    fieldName.remove(QStringLiteral("[IsLeaf]"));
                    fieldName.remove(QLatin1Char('*'));
                }
                fieldName.remove(QLatin1Char('['));
                const qsizetype close = fieldName.indexOf(QLatin1Char(']'));
                if (close >= 0)
                    fieldName.truncate(close);
                fieldName = fieldName.trimmed();
                const Variant v = a->Value();
                TField *f = CDS->FindField(fieldName);
                const QString plain = VarIsNull(v) || VarIsClear(v) ? QString() : VarToStr(v);
                // A total without a field of that name is shown as plain text, and a null total as
                // an empty one.
                value = f && !plain.isEmpty() ? GetFieldText(CDS, f, v) : plain;
                break;
            }
        }
        if (keep)
            CDS->GotoBookmark(kept);
    }
    if (upnAmount)
        value = UpnOcrAmount(value);
    // Decided on the finished value, so "cl:" clears the line only when nothing at all would be
    // printed.
    if (clearLine && value.isEmpty())
        flags.ClearLine = true;
    return value;
}

// Returns text with its markers replaced, or unchanged when there are none. Flags are only added
// to, so one set of flags can gather the results of a tag and of a text.
QString TkRVXMLParser::EvaluateText(const QString &text, const QString &FieldKind, TClientDataSet *CDS, int CDS_RowInd,
                                    int CDS_ColumnIndex, const QString &IDFieldName, TMarkerFlags &flags)
{
    // A marker opens with its sign and the kind ("{" and the kind with a data set; "§" and the kind, or "§"
    // alone for the kind "§", without).
    const QChar sign = CDS ? QLatin1Char('{') : QChar(u'§');
    const bool sectionKind = !CDS && FieldKind == kSectionSign;
    const QStringView kind = sectionKind ? QStringView() : QStringView(FieldKind);
    const qsizetype openSize = 1 + kind.size();
    const QChar close = CDS ? QLatin1Char('}') : QChar(u'§');
    const QStringView in(text);
    // Finds the next sign that is followed by the kind; markers of other kinds are stepped over
    // and stay in the text for their own pass.
    const auto opening = [&](qsizetype from) {
        for (;;) {
            const qsizetype at = in.indexOf(sign, from);
            if (at < 0 || (in.size() - at - 1 >= kind.size() && in.sliced(at + 1, kind.size()) == kind))
                return at;
            from = at + 1;
        }
    };
    // The text with its values, made only once a marker has one: the text before the marker, the value,
    // and on from after the marker (a value is not searched again).
    QVarLengthArray<QChar, 256> built;
    // A value asked for may evaluate another text with this parser: only the outer text takes the kept buffer.
    QString inner;
    QString &name = evaluating ? inner : markerBuffer;
    // Marks the shared buffer as taken and puts the earlier state back on every way out,
    // exceptions included. It has to follow the choice of buffer above, which reads the state from
    // before this call.
    struct TDepth
    {
        bool &flag, was;
        explicit TDepth(bool &f) : flag(f), was(f) { flag = true; }
        ~TDepth() { flag = was; }
    } depth(evaluating);
    bool replaced = false;
    qsizetype copied = 0, from = 0;
    for (;;) {
        const qsizetype at = opening(from);
        if (at < 0)
            break;
        // The search skips one character after the opening, so a closing sign directly behind it
        // does not count. This matters for "§", which opens and closes alike.
        const qsizetype end = in.indexOf(close, at + openSize + 1);
        if (end < 0)
            break;
        // Set for each complete marker, even one that is left for a later pass below.
        flags.Found = true;
        const QStringView marker = in.sliced(at, end - at + 1);
        if (sectionKind &&
            (marker.contains(u"§table") || marker.contains(u"§PageNumber") || marker.contains(u"§condition_begin") ||
             marker.contains(u"§condition_end"))) {
            // Tables, page numbers and condition regions are the later passes' work.
            from = end + 1;
            continue;
        }
        // The marker's text goes into one buffer that every marker reuses, unless a value's owner kept it.
        name.resize(marker.size());
        std::copy(marker.begin(), marker.end(), name.data());
        const QString value = EvaluateMarker(name, FieldKind, CDS, CDS_RowInd, CDS_ColumnIndex, IDFieldName, flags);
        // A document as value takes the place of the whole text: what stands around the marker is
        // dropped and later markers are not evaluated.
        if (value.contains(u'<') && value.contains(QLatin1StringView("<?xml"))) {
            flags.XmlResult = true;
            return value;
        }
        built.append(in.data() + copied, at - copied);
        built.append(value.constData(), value.size());
        replaced = true;
        copied = from = end + 1;
    }
    if (replaced)
        built.append(in.data() + copied, in.size() - copied);
    QString out = replaced ? QString(built.constData(), built.size()) : text;
    if (FieldKind == kConditionBegin) {
        // The end markers take the one form the condition clearing reads.
        const QString endOpen = CDS ? QStringLiteral("{condition_end") : QStringLiteral("§condition_end");
        from = 0;
        for (;;) {
            const qsizetype at = out.indexOf(endOpen, from);
            if (at < 0)
                break;
            const qsizetype end = out.indexOf(close, at + endOpen.size());
            if (end < 0)
                break;
            // Whatever follows the word is reduced to one of two forms: "{condition_end_cl}"
            // becomes "{condition_end:cl:}" and a plain "{condition_end}" becomes
            // "{condition_end:}".
            const bool cl = out.mid(at, end - at).contains(u"cl");
            const QString norm = endOpen + (cl ? QStringLiteral(":cl:") : QStringLiteral(":")) + close;
            out.replace(at, end - at + 1, norm);
            from = at + norm.size();
            flags.Found = true;
        }
    }
    return out;
}

void TkRVXMLParser::FindAndEvaluate_XmlTag(TXMLTag *node, const QString &FieldKind, TClientDataSet *CDS, int CDS_RowInd,
                                           int CDS_ColumnIndex, const QString &IDFieldName, bool UseBoldFont)
{
    if (!node)
        return;
    TWalk w;
    w.kind = FieldKind;
    w.sectionKind = FieldKind == kSectionSign;
    w.cds = CDS;
    w.rowInd = CDS_RowInd;
    w.columnIndex = CDS_ColumnIndex;
    w.idField = IDFieldName;
    w.bold = UseBoldFont;
    TXMLTag *top = node;
    TXMLTag *root = nullptr;
    // Climbs to the top of the tree and notes the outermost rvxml element on the way; its style
    // sheet serves the whole walk.
    for (TXMLTag *t = node; t; t = t->Parent()) {
        if (t->Name() == u"rvxml")
            root = t;
        top = t;
    }
    // Null when node belongs to no tree; sub-documents are then inserted without their styles.
    w.tree = dynamic_cast<TXMLTree *>(top);
    // Climbing from the tree object itself passes no rvxml element, so the document element is
    // tried from above.
    if (!root && w.tree && w.tree->DocumentElement() && w.tree->DocumentElement()->Name() == u"rvxml")
        root = w.tree->DocumentElement();
    w.style = root ? root->GetTagByName(QStringLiteral("style")) : nullptr;
    w.twips = w.style && w.style->Params().GetValueByName(QStringLiteral("units")) == u"twips";
    if (UseBoldFont)
        CollectFonts(w);

    // The walk over one node's items, by index, while the count changes under it.
    std::function<void(TXMLTag *)> walk = [&](TXMLTag *parent) {
        // The index moves on only past items that stay. After a deletion the next item already
        // stands at i, so those branches continue without adding to it.
        for (int i = 0; i < parent->Count();) {
            TXMLTag *item = parent->Items(i);
            const QString &name = item->Name();
            if (!IsEvaluatedItem(name, HTMLMode)) {
                // Cells are reached through table and row; each cell is walked like a document of
                // its own, which also covers nested tables.
                if (name == kTable) {
                    for (int r = 0; r < item->Count(); ++r) {
                        TXMLTag *row = item->Items(r);
                        for (int c = 0; c < row->Count(); ++c)
                            walk(row->Items(c));
                    }
                } else if (HTMLMode) {
                    walk(item);
                }
                ++i;
                continue;
            }
            // Done before the markers are looked at, so plain text turns bold too and the copies
            // made for further lines below inherit the font.
            if (w.bold)
                MakeItemBold(w, item);
            TMarkerFlags flags;
            const bool hotimage = name == kHotImage;
            // When separately is true, the tag and the text are evaluated each in its place.
            // Otherwise the tag's value becomes the item's text and the tag is removed.
            bool separately = EvaluateLinksSeperatly, flip = false, barcode = false, qr = false, chart = false;
            QString barcodeType;
            QString value;
            const bool hasTag = item->Params().Has(kTag);
            if (hasTag) {
                QString tag = item->Params().GetValueByName(kTag);
                // "§field§" in a tag switches the separate evaluation off for this one item.
                if (tag.contains(u"§field§")) {
                    separately = false;
                    tag.remove(QStringLiteral("§field§"));
                }
                // The page flip sign is taken out before evaluation and put back after the item
                // further down, as an item of its own.
                if (w.sectionKind && tag.contains(u"§flippage§")) {
                    tag.remove(QStringLiteral("§flippage§"));
                    flip = true;
                }
                if (hotimage) {
                    const qsizetype at = tag.indexOf(u"barcode:");
                    if (at >= 0) {
                        barcode = true;
                        // From "§field:barcode:EAN13:CODE§" this takes the type "EAN13" and leaves
                        // "§field:barcode:CODE§". Without a second colon there is no type and the
                        // tag stays as it is.
                        const qsizetype from = at + 8, end = tag.indexOf(QLatin1Char(':'), from);
                        if (end >= 0) {
                            barcodeType = tag.mid(from, end - from);
                            tag.replace(from - 1, end - from + 2, QStringLiteral(":"));
                        }
                    }
                    const QString plain = tag.trimmed();
                    for (const QString &m : QrFieldMarkers())
                        qr = qr || plain.compare(m, Qt::CaseInsensitive) == 0;
                    qr = qr || tag.contains(u"qrcode:");
                    chart = tag.contains(u"table:");
                }
                // A text item with a tag but no text does not have its tag evaluated.
                if (hotimage || !item->Value().isEmpty() || tag.isEmpty()) {
                    value = EvaluateText(tag, w.kind, w.cds, w.rowInd, w.columnIndex, w.idField, flags);
                    if (separately)
                        item->Params().SetValueByName(kTag, value);
                } else {
                    value = tag;
                }
            }
            if (!hasTag || separately) {
                const QString &text = item->Value();
                if (w.sectionKind && text.contains(u"§flippage§")) {
                    QString rest = text;
                    rest.remove(QStringLiteral("§flippage§"));
                    flip = true;
                    value = EvaluateText(rest, w.kind, w.cds, w.rowInd, w.columnIndex, w.idField, flags);
                } else {
                    value = EvaluateText(text, w.kind, w.cds, w.rowInd, w.columnIndex, w.idField, flags);
                }
            }
            // Only items standing directly in a cell pass these effects on. They are applied
            // before the check for markers, as attributes of the cell or of its row.
            if (TXMLTag *cell = EnclosingOf(item, kCell)) {
                if (flags.FitToCell)
                    cell->Params().SetValueByName(QStringLiteral("fittocell"), QStringLiteral("1"));
                if (!flags.CellColor.isEmpty())
                    cell->Params().SetValueByName(QStringLiteral("color"), flags.CellColor);
                if (TXMLTag *row = EnclosingOf(cell, kRow)) {
                    if (flags.BreakPage)
                        row->Params().SetValueByName(QStringLiteral("breakpage"), QStringLiteral("1"));
                    if (flags.ExcludeRow)
                        row->Params().SetValueByName(QStringLiteral("excluderow"), QStringLiteral("1"));
                }
            }
            // An item without a marker keeps its text and tag. A chart goes on regardless, because
            // a "table:" tag is handed to OnGetValue even when it holds no marker.
            if (!flags.Found && !flip && !chart) {
                ++i;
                continue;
            }
            if (hasTag && !separately)
                item->Params().Remove(kTag);
            if (flags.XmlResult) {
                TXMLTree sub;
                TXMLTag *doc = nullptr;
                try {
                    sub.LoadFromString(value);
                    TXMLTag *subRoot = sub.DocumentElement();
                    // Only an rvxml root with a document inside is accepted.
                    doc = subRoot && subRoot->Name() == u"rvxml" ? subRoot->GetTagByName(QStringLiteral("document")) : nullptr;
                    // A value is outside input: a document deeper than the reader takes is no document.
                    if (doc && (doc->Count() == 0 || TableDepth(doc) > MaxRvTableDepth))
                        doc = nullptr;
                } catch (const Exception &) {
                    // Text that cannot be parsed is handled like a missing document: the item is
                    // removed and the walk goes on.
                    doc = nullptr;
                }
                if (!doc) {
                    parent->DeleteTag(i);
                    continue;
                }
                // With a tree the sub-document's styles are merged into it and its references
                // renumbered. Without one there is no style sheet to merge into, so only the
                // content is inserted and none just fills the parameter.
                if (w.tree) {
                    InsertXMLinMainDocument_XmlTag(*w.tree, sub, item, i, false, false, false);
                } else {
                    TXMLTree none;
                    InsertXMLinMainDocument_XmlTag(none, sub, item, i, true, true, true);
                }
                // Merging may have added fonts to the style sheet, so the list and all the bold
                // lookups are made again; old numbers could point to the wrong font.
                if (w.style && w.bold) {
                    CollectFonts(w);
                    w.boldOf.clear();
                    w.boldByKey.clear();
                    w.boldKeysMade = false;
                }
                // Report documents inside report documents are filled too.
                if (w.kind != u"report")
                    ++i;
                continue;
            }
            if (!hotimage) {
                if (flags.ClearLine) {
                    if (TXMLTag *cell = EnclosingOf(item, kCell))
                        if (TXMLTag *row = EnclosingOf(cell, kRow)) {
                            // Row and table are marked as well as the line being deleted here, so
                            // the mark outlives the item.
                            row->Params().SetValueByName(QStringLiteral("clearline"), QStringLiteral("1"));
                            if (TXMLTag *table = EnclosingOf(row, kTable))
                                table->Params().SetValueByName(QStringLiteral("clearline"), QStringLiteral("1"));
                        }
                    // An item with "br" continues the line of the one before it. The line
                    // therefore reaches back while the current item has "br", and forward while
                    // the next one has it.
                    int s = i;
                    while (s > 0 && parent->Items(s)->Params().Has(kBr) && IsParagraphItem(parent->Items(s - 1)))
                        --s;
                    int e = i;
                    while (e + 1 < parent->Count() && parent->Items(e + 1)->Params().Has(kBr) &&
                           IsParagraphItem(parent->Items(e + 1)))
                        ++e;
                    // Deleted from the end, so that the indexes of the items still to go stay
                    // right.
                    for (int k = e; k >= s; --k)
                        parent->DeleteTag(k);
                    // The item after the cleared line now stands where the line began and is read
                    // next.
                    i = s;
                    continue;
                }
                // The list keeps a plain pointer, so it is valid only as long as the item stays in
                // the tree.
                if (!flags.AlignName.isEmpty())
                    nodesToAlignToTabel.emplace_back(flags.AlignName, item);
                int at = i;
                if (value.isEmpty()) {
                    item->SetValue(QString());
                } else if (!HasLineOrTab(value)) {
                    item->SetValue(std::move(value));
                } else {
                    // "\r\n" is tested first because it contains both of the others. One kind of
                    // break is used for the whole value.
                    const QString lineBreak = value.contains(u"\r\n") ? QStringLiteral("\r\n")
                                              : value.contains(u'\r') ? QStringLiteral("\r")
                                                                      : QStringLiteral("\n");
                    const QStringList lines = value.split(lineBreak);
                    // The item itself keeps the first piece and copies of it take the others.
                    // "A\tB\nC" gives the item "A", a tab item, "B" continuing that line and "C"
                    // on a new one.
                    for (int li = 0; li < lines.size(); ++li) {
                        const QStringList parts = lines[li].split(QLatin1Char('\t'));
                        for (int pi = 0; pi < parts.size(); ++pi) {
                            if (li == 0 && pi == 0) {
                                item->SetValue(parts[0]);
                                continue;
                            }
                            // The tab and the text after it get "br" 0 so that they continue the
                            // line; the first piece of a later line loses the attribute and starts
                            // a new one.
                            if (pi > 0)
                                parent->InsertTag(++at, QStringLiteral("tab"))->Params().Add(kBr, QStringLiteral("0"));
                            auto copy = item->Clone();
                            copy->SetValue(parts[pi]);
                            if (pi > 0)
                                copy->Params().SetValueByName(kBr, QStringLiteral("0"));
                            else
                                copy->Params().Remove(kBr);
                            parent->InsertTag(++at, std::move(copy));
                        }
                    }
                }
                // Steps past the items just added, so markers inside a value are not evaluated in
                // this walk.
                i = at;
            } else {
                // A picture without a value is removed, not left as an empty frame.
                if (value.isEmpty()) {
                    parent->DeleteTag(i);
                    continue;
                }
                // The two pairs of defaults are the same size at 15 twips to a pixel: 6000 by 4500
                // twips is 400 by 300 pixels.
                int width = IntAttr(item, QStringLiteral("width"), w.twips ? 6000 : 400);
                int height = IntAttr(item, QStringLiteral("height"), w.twips ? 4500 : 300);
                if (w.twips) {
                    // Twips are rounded to whole pixels and then doubled: a width of 6000 becomes
                    // 400 and then 800.
                    width = int(std::lround(width / 15.0)) * 2;
                    height = int(std::lround(height / 15.0)) * 2;
                }
                const QString size = QStringLiteral("%1;%2").arg(width).arg(height);
                // Goes into OnGetValue holding the value and comes back holding the picture.
                // Without a callback the value itself is written to "img".
                QString picture = value;
                if (OnGetValue) {
                    if (chart)
                        OnGetValue(this, QStringLiteral("CHART"), size, picture);
                    else if (barcode) {
                        // The type goes back in front of the evaluated code, as in
                        // "EAN13:12345670"; without a type the code goes alone.
                        picture = (barcodeType.isEmpty() ? QString() : barcodeType + QLatin1Char(':')) + value;
                        OnGetValue(this, QStringLiteral("barcode"), size + QStringLiteral(";PNG"), picture);
                    } else if (qr)
                        OnGetValue(this, QStringLiteral("qrcode"), size + QStringLiteral(";PNG"), picture);
                    else
                        OnGetValue(this, QStringLiteral("image"), QString(), picture);
                }
                // These two pictures are requested as PNG, so an item that names a class must name
                // the matching one.
                if ((barcode || qr) && item->Params().Has(QStringLiteral("class")))
                    item->Params().SetValueByName(QStringLiteral("class"), QStringLiteral("TPngImage"));
                if (item->Params().Has(QStringLiteral("img")))
                    item->Params().SetValueByName(QStringLiteral("img"), picture);
            }
            if (flip) {
                // The sign is put back between two page breaks. Moving i along with each insertion
                // carries the walk past all three, so it does not meet the sign again.
                parent->InsertTag(++i, QStringLiteral("pagebreak"));
                parent->InsertTag(++i, QStringLiteral("utext"))->SetValue(QStringLiteral("§flippage§"));
                parent->InsertTag(++i, QStringLiteral("pagebreak"));
            }
            ++i;
        }
    };
    walk(node);
}

// ---- condition regions -------------------------------------------------------------------------------

namespace {

// The next condition marker in text from `from`: its start (the opening sign), its end (after the closing
// sign), whether it begins a region and, for a begin, whether it holds.
struct TConditionMarker
{
    // A start of -1 means that no further marker was found.
    qsizetype start = -1, end = -1;
    bool begin = false, ok = false;
};

TConditionMarker NextConditionMarker(const QString &text, qsizetype from)
{
    TConditionMarker m;
    const qsizetype b = text.indexOf(u"condition_begin:", from), e = text.indexOf(u"condition_end:", from);
    if (b < 0 && e < 0)
        return m;
    // Whichever word comes first is taken, so begins and ends are seen in the order of the text.
    m.begin = b >= 0 && (e < 0 || b < e);
    const qsizetype at = m.begin ? b : e;
    // The lengths of "condition_begin:" and "condition_end:", colon included.
    const qsizetype len = m.begin ? 16 : 14;
    // The sign before the word belongs to the marker and is removed with it; it also tells which
    // closing sign to look for. A word at the very start has no sign.
    m.start = at > 0 ? at - 1 : at;
    const QChar open = at > 0 ? text[at - 1] : QChar();
    const QChar close = open == u'{' ? QChar(u'}') : QChar(u'§');
    qsizetype after = at + len;
    if (m.begin) {
        if (text.mid(after, 3) == u"cl:")
            after += 3;
        // Anything but OK counts as not holding, so a begin marker that was not evaluated first
        // hides its region.
        m.ok = text.mid(after, 2) == u"OK";
    }
    const qsizetype c = text.indexOf(close, after);
    // A marker without a closing sign runs to the end of the text.
    m.end = c < 0 ? text.size() : c + 1;
    return m;
}

} // namespace

// Removes the condition markers and everything inside regions that do not hold. A region may begin
// in one item and end in a later one beside it, so the state carries over from item to item, but
// each level of the tree starts outside any region.
void TkRVXMLParser::ClearConditions(TXMLTag *tree)
{
    if (!tree)
        return;
    // Items are scanned marker by marker, so a region that opens and closes within one item ends there.
    bool inside = false;
    // Counts begins only within a hidden region, so that the end of a nested region does not close
    // the outer one. Regions that hold are not counted; their markers are simply left out.
    int depth = 0;
    for (int i = 0; i < tree->Count();) {
        TXMLTag *item = tree->Items(i);
        const QString text = item->Value();
        if (!text.contains(u"condition_begin:") && !text.contains(u"condition_end:")) {
            if (inside)
                tree->DeleteTag(i);
            else
                ++i;
            continue;
        }
        QString kept;
        qsizetype from = 0;
        // Gathers what stands outside hidden regions: "A{condition_begin:NO}B{condition_end:}C"
        // leaves "AC". If the end is missing, the rest of this text and the items after it are
        // hidden.
        for (;;) {
            const TConditionMarker m = NextConditionMarker(text, from);
            if (m.start < 0) {
                if (!inside)
                    kept += text.mid(from);
                break;
            }
            if (!inside) {
                kept += text.mid(from, m.start - from);
                if (m.begin && !m.ok) {
                    inside = true;
                    depth = 1;
                }
            } else if (m.begin) {
                ++depth;
            } else if (--depth == 0) {
                inside = false;
            }
            from = m.end;
        }
        // An item that held only markers or hidden text goes away entirely and leaves no empty
        // line behind.
        if (kept.isEmpty()) {
            tree->DeleteTag(i);
            continue;
        }
        item->SetValue(kept);
        ++i;
    }
    // Done last, so that only the children of items that stayed are visited.
    for (int i = 0; i < tree->Count(); ++i)
        ClearConditions(tree->Items(i));
}
