/*
 * Replaces marked references in a text by values from data set fields, print fields or filters, or
 * lists those values as "key=value" lines. ScanReferences cuts the text into references with
 * optional quoted prefix and suffix, and both ExpandFieldReferences and csGeatherFieldValues work
 * through its result. ExpandFilterValueReferences scans for braces itself and knows no prefix or
 * suffix. The functions differ in what an unknown name gives: the reference as written, an empty
 * text, "NULL" or the key itself.
 */
#include "Client/helpers/kFieldReferences.h"

#include "Client/helpers/Request.h"
#include "Client/helpers/kDataSetHelpers.h"
#include "Client/helpers/kDateHelpers.h"
#include "Client/helpers/kSqlFieldReferences.h"
#include "Client/helpers/kTextHelpers.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Exception.h"

#include <vector>

namespace {

const QString Crlf2 = QStringLiteral("\r\n\r\n");

struct TReference
{
    qsizetype open = 0; // position of the opening marker
    qsizetype end = 0;  // position after the closing marker
    // The inner text stays unparsed because the gathered keys are built from it; the other three
    // are cut out of it.
    QString inner, prefix, name, suffix;
};

QString NotationError(const QString &text)
{
    return QStringLiteral("Error parsing:") + Crlf2 + text + Crlf2 + QStringLiteral("Check the notation.");
}

// All references of the text in order. Raises the notation error for an empty reference and for an
// opening marker without a closing one.
std::vector<TReference> ScanReferences(const QString &text, const QString &openMarker, const QString &closeMarker)
{
    std::vector<TReference> refs;
    const QChar quote('"');
    qsizetype pos = 0;
    for (;;) {
        const qsizetype open = text.indexOf(openMarker, pos);
        if (open < 0)
            break;
        const qsizetype innerStart = open + openMarker.size();
        const qsizetype close = text.indexOf(closeMarker, innerStart);
        // The marker pair must enclose at least one character, and the whole text goes into the
        // message so the user can find the spot.
        if (close < 0 || close == innerStart)
            throw Exception(NotationError(text));
        TReference r;
        r.open = open;
        r.end = close + closeMarker.size();
        r.inner = text.mid(innerStart, close - innerStart);
        r.name = r.inner;
        // A leading quote opens a prefix that runs to the next quote: "AND X="ID gives the prefix
        // AND X= and the name ID. Without a second quote the rest is all prefix and the name is
        // empty.
        if (r.name.startsWith(quote)) {
            const qsizetype q = r.name.indexOf(quote, 1);
            r.prefix = q < 0 ? r.name.mid(1) : r.name.mid(1, q - 1);
            r.name = q < 0 ? QString() : r.name.mid(q + 1);
        }
        // A quote left in the name starts the suffix: ID" kg" gives the name ID and the suffix "
        // kg" without its last character, which is taken to be the closing quote.
        const qsizetype q = r.name.indexOf(quote);
        if (q >= 0) {
            r.suffix = r.name.mid(q + 1);
            r.suffix.chop(1);
            r.name = r.name.left(q);
        }
        refs.push_back(r);
        // The search goes on behind the closing marker, so references never overlap and their
        // positions rise, which the copying in ExpandFieldReferences depends on.
        pos = r.end;
    }
    return refs;
}

bool HasParentPrefix(const QString &name)
{
    // Case matters here. Both prefixes are seven characters long, and the callers strip either one
    // with mid(7), so a prefix of another length would break them.
    return name.startsWith(QLatin1String("PARENT.")) || name.startsWith(QLatin1String("MASTER."));
}

TDataSet *OwnerOfNested(TDataSet *dataSet)
{
    // A null data set or one that is not a TClientDataSet fails the cast and gives null, so
    // callers need not check first.
    auto *cds = dynamic_cast<TClientDataSet *>(dataSet);
    TDataSetField *owner = cds ? cds->DataSetField() : nullptr;
    return owner ? owner->DataSet() : nullptr;
}

const PCustomFilterInfo *FindFilter(const TFilterInfoList *filters, const QString &fieldName)
{
    return filters ? FindFilterInfoByFieldName(*filters, fieldName) : nullptr;
}

// The filter's value, or its index-th ";" part for a name that carries "[index]".
bool FilterValue(const TFilterInfoList *filters, QString name, QString &value)
{
    // Must be read before TakeIndexSuffix, which removes the brackets from the name.
    const bool indexed = name.contains(QLatin1Char('['));
    const int index = TakeIndexSuffix(name);
    const PCustomFilterInfo *f = FindFilter(filters, name);
    if (!f)
        return false;
    // With the converted value "A;B;C", the name CITY[1] gives "B". An index that is no number or
    // out of range gives an empty value, yet the filter still counts as found.
    value = indexed ? ExtractDelimitedPart(f->ConvertedValue, index, QLatin1Char(';')) : f->ConvertedValue;
    return true;
}

bool ListHasKey(const QStringList &list, const QString &key)
{
    // The "=" belongs to the comparison so that the key ID does not match a line starting with
    // "ID2=".
    const QString head = key + QLatin1Char('=');
    for (const QString &line : list) {
        if (line.startsWith(head, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool IsContextName(const QString &name)
{
    // These names stand for themselves when csGeatherFieldValues finds no value for them, where
    // other names become NULL in mode 0.
    return name == QLatin1String("MASTER_ID") || name == QLatin1String("DETAIL_ID") ||
           name == QLatin1String("CONTEXT_ID");
}

} // namespace

// Cuts the bracket part out of the name in place and returns its number: "F[2]" becomes "F" with
// 2. A missing "]" takes everything to the end, so "F[2" gives the same. The result is -1 without
// brackets or when they hold no number, but in the latter case they are removed all the same.
int TakeIndexSuffix(QString &name)
{
    const qsizetype open = name.indexOf(QLatin1Char('['));
    if (open < 0)
        return -1;
    const qsizetype close = name.indexOf(QLatin1Char(']'), open + 1);
    const QString inner = close < 0 ? name.mid(open + 1) : name.mid(open + 1, close - open - 1);
    name.remove(open, close < 0 ? name.size() - open : close - open + 1);
    bool ok = false;
    const int index = inner.toInt(&ok);
    return ok ? index : -1;
}

QString ExtractDelimitedPart(const QString &text, int n, QChar separator)
{
    if (n < 0)
        return QString();
    // Counting starts at 0 and empty parts count too: in "a;;c" part 1 is empty and part 2 is "c".
    const QStringList parts = text.split(separator);
    return n < parts.size() ? parts.at(n) : QString();
}

// Copies the text piece by piece, putting a value in place of each reference that can be resolved.
// The output is built apart and assigned last, so the result is untouched when an exception is
// raised, and it may be the same string as the text.
void ExpandFieldReferences(const QString &text, TDataSet *dataSet, bool emptyAsZero, QString &result,
                           TDataSet *masterDataSet, int rowIndex, const TXMLPrintProcessor *printProcessor,
                           const QString &openMarker, const QString &closeMarker, int mode,
                           TReferenceQuoting quoting)
{
    if (!masterDataSet)
        masterDataSet = OwnerOfNested(dataSet);
    const std::vector<TReference> refs = ScanReferences(text, openMarker, closeMarker);
    QString out;
    qsizetype pos = 0;
    for (const TReference &r : refs) {
        out += QStringView(text).mid(pos, r.open - pos);
        pos = r.end;

        bool found = false;
        bool numeric = false;
        QString value;
        if (printProcessor) {
            // With a print processor the data sets are not consulted: neither the parent prefixes
            // nor ":DT" have a meaning here, and the first print field of that name wins.
            const TXMLPrintFieldList fields = printProcessor->PrintField();
            for (int i = 0; i < fields.Count() && !found; ++i) {
                const TXMLPrintField pf = fields.Items(i);
                if (pf.FieldName().compare(r.name, Qt::CaseInsensitive) != 0)
                    continue;
                found = true;
                const TXMLString_List values = pf.Value();
                // A row outside the field's values counts as found but empty, so the reference is
                // not left standing in the text.
                value = rowIndex >= 0 && rowIndex < values.Count() ? values.Items(rowIndex) : QString();
                if (value == QLatin1String("@NULLSTRING@"))
                    value.clear();
                // The kind matters only for the literal; plain texts need not carry one.
                if (quoting == TReferenceQuoting::SqlLiterals)
                    numeric = pf.DataType() == 2 || pf.DataType() == 3;
            }
        } else {
            QString name = r.name;
            // The ":DT" ending asks for the field's display text, except that dates keep their
            // current text; it must go before the field is looked up.
            const bool display = name.endsWith(QLatin1String(":DT"));
            if (display)
                name.chop(3);
            TField *field = nullptr;
            if (HasParentPrefix(name)) {
                // Without a master data set the field stays null and the reference is kept as
                // written, while a plain name without a data set raises below.
                field = masterDataSet ? masterDataSet->FindField(name.mid(7)) : nullptr;
            } else {
                if (!dataSet)
                    throw Exception(QStringLiteral("Error parsing:") + Crlf2 + text + Crlf2 +
                                    QStringLiteral("Data is not available!"));
                field = dataSet->FindField(name);
            }
            if (field) {
                found = true;
                const TFieldType type = field->DataType();
                const bool isDate = IsDateTimeType(type);
                numeric = IsNumericType(type);
                if (display)
                    value = isDate ? FieldCurrentText(field) : field->DisplayText();
                else if (isDate && mode == 1)
                    value = DateTimeToStoredText(false, false, FieldCurrentDateTime(field));
                else
                    value = FieldCurrentText(field);
                // Server SQL reads numbers with "." whatever the user's locale.
                if (quoting == TReferenceQuoting::SqlLiterals && !display && numeric && !IsIntegerType(type) &&
                    !value.isEmpty())
                    value = FloatToDotText(FieldCurrentFloat(field));
                // Runs after the number conversion, which skips empty values. An empty integer
                // becomes "-1" and another empty number "0"; fields that are not numeric stay
                // empty.
                if (emptyAsZero && value.isEmpty() && numeric)
                    value = IsIntegerType(type) ? QStringLiteral("-1") : QStringLiteral("0");
            }
        }

        if (!found) {
            // An unknown name is copied with its markers, so it remains visible in the output.
            out += QStringView(text).mid(r.open, r.end - r.open);
        } else if (quoting == TReferenceQuoting::AsWritten) {
            // Prefix and suffix vanish along with an empty value: "AND X="ID gives AND X=5 for the
            // value 5 and nothing for an empty one, which makes a condition optional.
            if (!value.isEmpty())
                out += r.prefix + value + r.suffix;
        } else {
            // Looks at the original text, not at the output so far, because the positions of the
            // reference apply only there.
            const QChar contextQuote = QuoteContextAround(text, r.open, r.end);
            // An empty value drops a reference with prefix or suffix whole, and inside the text's quotes
            // leaves the empty literal the quotes make.
            if (value.isEmpty() && (!r.prefix.isEmpty() || !r.suffix.isEmpty() || !contextQuote.isNull()))
                continue;
            // An empty value also arrives here when it has no prefix, suffix or surrounding
            // quotes, so SqlLiteralText has to supply something for it.
            out += r.prefix + SqlLiteralText(value, numeric, contextQuote) + r.suffix;
        }
    }
    out += QStringView(text).mid(pos);
    result = out;
}

// Braces are replaced by filter values in one pass, and inserted values are not searched for
// further braces. Names with a parent prefix are looked up in parentFilters, which must then be
// given.
void ExpandFilterValueReferences(const QString &text, const TFilterInfoList *filters, QString &result,
                                 const TFilterInfoList *parentFilters)
{
    QString out;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype open = text.indexOf(QLatin1Char('{'), pos);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(QLatin1Char('}'), open + 1);
        if (close < 0)
            break; // no closing brace: the rest stays as written
        QString name = text.mid(open + 1, close - open - 1);
        if (name.isEmpty())
            throw Exception(NotationError(text));
        const TFilterInfoList *source = filters;
        if (HasParentPrefix(name)) {
            if (!parentFilters)
                throw Exception(QStringLiteral("Error parsing:") + Crlf2 + text + Crlf2 +
                                QStringLiteral("Parent FilterValues are not available!"));
            name = name.mid(7);
            source = parentFilters;
        }
        QString value;
        // The return value is not needed: for an unknown filter or a null list the value stays
        // empty and the reference disappears from the text.
        FilterValue(source, name, value);
        out += QStringView(text).mid(pos, open - pos);
        out += value;
        pos = close + 1;
    }
    out += QStringView(text).mid(pos);
    result = out;
}

void csGeatherFieldValues(QStringList &list, bool clear, const QString &text, const TFilterInfoList *filters,
                          bool includeFilters, bool keepMarkers, TDataSet *masterDataSet, int rowIndex,
                          const QString &openMarker, const QString &closeMarker, int mode,
                          bool emptyIntegerAsMinusOne, TDataSet *dataSet)
{
    (void)rowIndex; // no print fields here; kept for the callers' common argument list
    // Both scans come before the list is cleared, so a notation error leaves the caller's list as
    // it was.
    const std::vector<TReference> fieldRefs = ScanReferences(text, openMarker, closeMarker);
    const bool filterPass = includeFilters && filters;
    // Without includeFilters or a filter list, text in braces is not scanned at all and cannot
    // raise a notation error.
    const std::vector<TReference> filterRefs =
        filterPass ? ScanReferences(text, QStringLiteral("{"), QStringLiteral("}")) : std::vector<TReference>();
    // When the list is kept, its old lines also take part in the duplicate check, so a key already
    // present keeps its earlier value.
    if (clear)
        list.clear();
    if (!masterDataSet)
        masterDataSet = OwnerOfNested(dataSet);

    // Appends one line for a reference. Without markers, ID with the value 5 gives "ID=5" and with
    // an empty value "ID=", dropping prefix and suffix. In mode 0 an unknown name gives "ID=NULL";
    // a context name, or any unknown name in another mode, gives its own key, as in
    // "MASTER_ID=MASTER_ID".
    const auto add = [&](const TReference &r, const QString &key, bool found, const QString &value) {
        QString line;
        if (found)
            line = value.isEmpty() ? QString() : r.prefix + value + r.suffix;
        else if (mode == 0 && !IsContextName(r.name))
            line = r.prefix + QStringLiteral("NULL") + r.suffix;
        else
            line = key;
        list.append(key + QLatin1Char('=') + line);
    };

    for (const TReference &r : fieldRefs) {
        // The key includes prefix and suffix as written, so one field used with two different
        // prefixes gets two lines.
        const QString key = keepMarkers ? openMarker + r.inner + closeMarker : r.inner;
        if (ListHasKey(list, key))
            continue;
        TField *field = nullptr;
        if (HasParentPrefix(r.name)) {
            // Stricter than ExpandFieldReferences: a parent reference without a master data set
            // raises here instead of being kept as written.
            if (!masterDataSet)
                throw Exception(QStringLiteral("Function \"csGeatherFieldValues\": parent dataset is not available. "
                                               "Parsing \r\n     ") +
                                text + QStringLiteral("\r\nis not possible."));
            field = masterDataSet->FindField(r.name.mid(7));
        } else {
            if (!dataSet)
                throw Exception(QStringLiteral("Function \"csGeatherFieldValues\": dataset is not available. "
                                               "Parsing \r\n     ") +
                                text + QStringLiteral("\r\nis not possible."));
            field = dataSet->FindField(r.name);
        }
        QString value;
        if (field) {
            const TFieldType type = field->DataType();
            // Dates take the stored form in modes 0 and 1, whereas ExpandFieldReferences uses it
            // in mode 1 alone.
            if (IsDateTimeType(type) && (mode == 0 || mode == 1))
                value = DateTimeToStoredText(false, false, FieldCurrentDateTime(field));
            else
                value = FieldCurrentText(field);
            if (emptyIntegerAsMinusOne && value.isEmpty() && IsIntegerType(type))
                value = QStringLiteral("-1");
        }
        // A field that was not found is passed on as such, so that add can choose between NULL and
        // the key.
        add(r, key, field != nullptr, value);
    }

    for (const TReference &r : filterRefs) {
        const QString key = keepMarkers ? QLatin1Char('{') + r.inner + QLatin1Char('}') : r.inner;
        // Field lines are already in the list, so without markers a filter whose key equals a
        // field's is skipped and the field's value stands.
        if (ListHasKey(list, key))
            continue;
        QString value;
        // The name goes in whole, so an "[index]" works here, but a parent prefix is not split off
        // and is looked up as part of the name.
        const bool found = FilterValue(filters, r.name, value);
        add(r, key, found, value);
    }
}

void GatherFieldValuesText(const QString &text, TDataSet *dataSet, bool emptyIntegerAsMinusOne, QString &result,
                           const TFilterInfoList *filters, bool includeFilters, bool keepMarkers,
                           TDataSet *masterDataSet, int rowIndex, const QString &openMarker,
                           const QString &closeMarker, int mode)
{
    QStringList list;
    // The list is local and holds this text's lines alone. Joined, two references give for example
    // "ID=5;NAME=X".
    csGeatherFieldValues(list, true, text, filters, includeFilters, keepMarkers, masterDataSet, rowIndex,
                         openMarker, closeMarker, mode, emptyIntegerAsMinusOne, dataSet);
    result = list.join(QLatin1Char(';'));
}
