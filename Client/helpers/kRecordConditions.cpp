/*
 * Decides whether a record meets a condition text and picks or strips texts that carry such
 * conditions between "!" marks. In "A=1;B>2|C=3" the "|" separates groups, of which one must hold,
 * and the ";" separates conditions, which must all hold. Parse turns the text into groups once and
 * keeps the result in a cache shared by all threads; ZapisIzpolnjujePogoje then runs Evaluate over
 * them for the current record. Parsing looks at the text alone, so one parsed result serves every
 * record, filter list and version list.
 */
#include "Client/helpers/kRecordConditions.h"

#include "Client/helpers/kDateHelpers.h"
#include "Client/helpers/kSystemVariables.h"
#include "Client/helpers/kTextHelpers.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/Variant.h"

#include <QHash>
#include <QMutex>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <typeinfo>

namespace {

// Empty is a blank condition or one without a usable operator, and Exists is a left side standing
// alone. SubSelect marks a condition that is recognised but not evaluated here.
enum class TOp {
    Empty, Eq, Ne, Ge, Le, Gt, Lt, Like, Exists, ProgramModule, NotProgramModule, InDetail, SubSelect
};
// On the left a bare name is a field, while on the right a bare word is a literal and a field
// needs brackets: in "A=B" field A is compared with the text "B", in "A=[B]" with field B.
enum class TLeftForm { Literal, Filter, Field };
enum class TAltForm { Literal, Filter, Field };

// One of the comma-separated values on the right side.
struct TAlternative
{
    TAltForm form = TAltForm::Literal;
    QString text;
    // A literal written as an integer's own text ("12", not "012" or "+12"): what an integer field's text
    // equals exactly when the field holds that number.
    bool integerText = false;
    qint64 integer = 0;
};

struct TCondition
{
    QString error; // raised when the condition is reached
    bool negated = false;
    TOp op = TOp::Empty;
    TLeftForm leftForm = TLeftForm::Literal;
    bool changed = false;
    QString left;
    std::vector<TAlternative> alternatives;
};

using TGroup = std::vector<TCondition>;
using TParsed = std::vector<TGroup>;

// Takes the operator already trimmed, hence "LIKE" without blanks. "=>" and "=<" are other
// spellings of ">=" and "<="; a text not in the table gives Empty.
TOp OperatorOf(const QString &op)
{
    static const QHash<QString, TOp> ops = {
        {QStringLiteral("<>"), TOp::Ne}, {QStringLiteral("LIKE"), TOp::Like}, {QStringLiteral("<="), TOp::Le},
        {QStringLiteral(">="), TOp::Ge}, {QStringLiteral("=>"), TOp::Ge},     {QStringLiteral("=<"), TOp::Le},
        {QStringLiteral("="), TOp::Eq},  {QStringLiteral("<"), TOp::Lt},      {QStringLiteral(">"), TOp::Gt},
    };
    return ops.value(op, TOp::Empty);
}

bool IsIntegerText(const QString &text)
{
    qint64 v;
    return TryStrToInt64(text, v);
}

// Turns one condition into its parsed form. SplitSqlCondition cuts it at the operator, then the
// left side is classified by its first characters and the right side is split into alternatives.
// The order of the tests matters, since the first that fits decides.
TCondition ParseCondition(const QString &item)
{
    TCondition c;
    // Blanks after a ";" must not hide a sub-select; trailing ones may belong to " LIKE ".
    const QString text = TrimLeadingBlanks(item);
    if (text.trimmed().isEmpty())
        return c;
    QString left, right, op;
    try {
        SplitSqlCondition(text, c.negated, left, right, op);
    } catch (const Exception &e) {
        // Kept instead of raised, so the error comes only when evaluation gets to this condition;
        // an earlier group that holds or an earlier condition that fails hides it.
        c.error = e.Message();
        return c;
    }
    c.op = OperatorOf(op);
    if (text.startsWith(QLatin1String("(SELECT "))) {
        c.op = TOp::SubSelect;
        return c;
    }
    // "<>" asks for the module's absence; any other operator, or none, asks for its presence. The
    // left side is emptied because the values on the right alone decide.
    if (left == QLatin1String("@PROGRAMMODULE@")) {
        c.op = c.op == TOp::Ne ? TOp::NotProgramModule : TOp::ProgramModule;
        left.clear();
    } else if (left == QLatin1String("@INDETAILONLY@")) {
        c.op = TOp::InDetail;
        left.clear();
    } else if (!left.isEmpty() && c.op == TOp::Empty) {
        // A name with no operator asks whether it is there: "NOT AMOUNT" holds when the record has
        // no field AMOUNT.
        c.op = TOp::Exists;
    }

    // The suffix is cut from the name here and matters later only for a nested data set, where it
    // is passed on to NestedCount.
    if (left.contains(QLatin1String(":CHANGED"))) {
        c.changed = true;
        left.remove(QStringLiteral(":CHANGED"));
    }
    const QChar mark(0x00A7);
    // The suffix makes the left side a literal, even when the rest looks like a field name. It is
    // tested first so that none of the later forms can claim the text.
    if (left.contains(QLatin1String(":FLOAT"))) {
        left.remove(QStringLiteral(":FLOAT"));
    } else if (left.isEmpty()) {
    } else if (left.startsWith(QLatin1Char('{'))) {
        c.leftForm = TLeftForm::Filter;
        left = left.mid(1);
        if (left.endsWith(QLatin1Char('}')))
            left.chop(1);
    } else if (left.startsWith(mark)) {
        left.clear(); // a variable nobody expanded
    } else if (left == QLatin1String("@MSSQLSERVERTYPE@")) {
        // This name stands for the literal "0" in comparisons.
        left = QStringLiteral("0");
    } else if (left.startsWith(QLatin1Char('\'')) || left.startsWith(QLatin1Char('"')) || IsIntegerText(left)
               || left.contains(QLatin1Char(',')) || left.contains(mark)) {
    } else {
        c.leftForm = TLeftForm::Field;
        if (left.size() >= 2 && left.startsWith(QLatin1Char('[')) && left.endsWith(QLatin1Char(']')))
            left = left.mid(1, left.size() - 2);
    }
    c.left = left;

    QStringList parts;
    // With the suffix a comma is part of the number: "1,5:FLOAT" is the single value "1,5", while
    // "1,5" is the two values "1" and "5".
    if (right.contains(QLatin1String(":FLOAT")))
        parts << QString(right).remove(QStringLiteral(":FLOAT"));
    else
        parts = right.split(QLatin1Char(','));
    // An empty right side still gives one part, so "A=" has one empty alternative and asks whether
    // A is empty.
    for (const QString &p : parts) {
        TAlternative a;
        a.text = p;
        if (p.size() >= 2 && p.startsWith(QLatin1Char('{')) && p.endsWith(QLatin1Char('}'))) {
            a.form = TAltForm::Filter;
            a.text = p.mid(1, p.size() - 2);
        } else if (p.size() >= 2 && p.startsWith(QLatin1Char('[')) && p.endsWith(QLatin1Char(']'))) {
            a.form = TAltForm::Field;
            a.text = p.mid(1, p.size() - 2);
        } else {
            bool ok = false;
            a.integer = p.toLongLong(&ok);
            a.integerText = ok && QString::number(a.integer) == p;
        }
        c.alternatives.push_back(a);
    }
    return c;
}

// Gives the parsed form of the text, first from this thread's last call, then from the shared
// cache, and parses only when both miss. The shared pointer keeps a result alive for its user even
// after the cache has been emptied.
std::shared_ptr<const TParsed> Parse(const QString &conditions)
{
    // A grid asks the same text for row after row: the last one is at hand without a lock.
    thread_local QString lastText;
    thread_local std::shared_ptr<const TParsed> lastParsed;
    if (lastParsed && lastText == conditions)
        return lastParsed;
    // Grids ask per row and per paint: keep every text parsed once.
    static QMutex mutex;
    static QHash<QString, std::shared_ptr<const TParsed>> cache;
    {
        QMutexLocker lock(&mutex);
        auto it = cache.constFind(conditions);
        if (it != cache.constEnd()) {
            lastText = conditions;
            lastParsed = it.value();
            return lastParsed;
        }
    }
    // Parsing runs without the lock, so other threads are not held up. Two threads may parse the
    // same text at once; their results are equal and the later one takes the place in the cache.
    auto parsed = std::make_shared<TParsed>();
    // A "|" separates groups wherever it stands, even between quotes; the quoted splitting below
    // applies to ";" alone.
    for (const QString &groupText : conditions.split(QLatin1Char('|'))) {
        TGroup group;
        QStringList items;
        SplitQuotedText(items, groupText, QLatin1Char(';'));
        for (const QString &item : items)
            group.push_back(ParseCondition(item));
        parsed->push_back(std::move(group));
    }
    QMutexLocker lock(&mutex);
    // Bounds the memory when texts are composed with changing values: at 4096 entries the cache
    // starts afresh.
    if (cache.size() >= 4096)
        cache.clear();
    cache.insert(conditions, parsed);
    lastText = conditions;
    lastParsed = parsed;
    return parsed;
}

// One field of the platform's table, found once for the reads of one condition; other sources are read
// by name.
struct TFieldRead
{
    TRecordSource *src = nullptr;
    // Points at the caller's string, so a read by name must happen while that string lives. A
    // direct read uses the field and no longer needs the name.
    const QString *name = nullptr;
    TField *field = nullptr; // when src is the platform's table
    bool direct = false;

    TFieldRead(TRecordSource *source, const QString &fieldName) : src(source), name(&fieldName)
    {
        // Only the adapter itself: a derived one may answer otherwise.
        if (source && typeid(*source) == typeid(TClientDataSetRecords)) {
            if (TClientDataSet *table = static_cast<TClientDataSetRecords *>(source)->DataSet()) {
                // An adapter without a table stays indirect and is asked by name like any other
                // source.
                direct = true;
                field = table->FindField(fieldName);
            }
        }
    }
    // Must come before the reads for a source that is not direct: a null source gives Missing
    // here, while IsNull, Text and DateTime would use the pointer.
    TRecordFieldKind Kind() const
    {
        if (!direct)
            return src ? src->FieldKindOf(*name) : TRecordFieldKind::Missing;
        // As TClientDataSetRecords::FieldKindOf tells them.
        if (!field)
            return TRecordFieldKind::Missing;
        if (field->DataType() == ftDataSet && dynamic_cast<TDataSetField *>(field))
            return TRecordFieldKind::NestedDataSet;
        if (IsDateTimeType(field->DataType()))
            return TRecordFieldKind::DateTime;
        if (IsNumericType(field->DataType()))
            return TRecordFieldKind::Numeric;
        return TRecordFieldKind::Text;
    }
    // In a direct read a field that was not found counts as null.
    bool IsNull() const { return direct ? !field || field->IsNull() : src->FieldIsNull(*name); }
    QString Text() const { return direct ? (field ? field->AsString() : QString()) : src->FieldText(*name); }
    TDateTime DateTime() const
    {
        if (!direct)
            return src->FieldDateTime(*name);
        return field && !field->IsNull() ? field->AsDateTime() : TDateTime(0);
    }
};

// The data set and field a name selects: a parent prefix is honoured only in a nested data set.
TRecordSource *ResolveField(TRecordSource *ds, const QString &name, QString &fieldName)
{
    fieldName = name;
    // A managed source knows no parent: a prefix raises instead of being looked up as part of a
    // field name.
    if (ds->IsManaged()) {
        if (name.startsWith(QLatin1String("MASTERDATASET."), Qt::CaseInsensitive))
            throw Exception(QStringLiteral("TNetDataSet prefix MASTERDATASET. is not supported."));
        if (name.startsWith(QLatin1String("MASTER."), Qt::CaseInsensitive)
            || name.startsWith(QLatin1String("PARENT."), Qt::CaseInsensitive))
            throw Exception(QStringLiteral("TNetDataSet prefix MASTER./PARENT. is not supported."));
        return ds;
    }
    // Outside a nested data set a prefix is left in the name, which is then looked up as written.
    if (!ds->IsNested())
        return ds;
    // In a nested data set "MASTER.CODE" gives "CODE" in the parent. ParentSource may give null,
    // which both callers handle as a missing field.
    for (const char *prefix : {"MASTERDATASET.", "MASTER.", "PARENT."}) {
        const QLatin1String p(prefix);
        if (name.startsWith(p, Qt::CaseInsensitive)) {
            fieldName = name.mid(p.size());
            return ds->ParentSource();
        }
    }
    if (name.size() >= 2 && name.startsWith(QLatin1Char('$')) && name.endsWith(QLatin1Char('$'))) {
        fieldName = name.mid(1, name.size() - 2);
        return ds->ParentSource();
    }
    return ds;
}

const PCustomFilterInfo *FindFilter(const TFilterInfoList *filters, const QString &name)
{
    return filters ? FindFilterInfoByFieldName(*filters, name) : nullptr;
}

bool IsAscii(QStringView s)
{
    for (const QChar c : s)
        if (c.unicode() >= 128)
            return false;
    return true;
}

// ASCII text holds an ASCII part regardless of case; one character (the usual "%7%") is looked for as a
// character, in both its cases.
bool ContainsAscii(const QString &text, QStringView part)
{
    if (part.size() == 1) {
        const char16_t c = part.front().unicode();
        const char16_t lower = (c >= 'A' && c <= 'Z') ? char16_t(c | 0x20) : c;
        // For a digit or a sign both cases are the same character, and the second search is left
        // out.
        const char16_t upper = (c >= 'a' && c <= 'z') ? char16_t(c & ~0x20) : c;
        return text.contains(QChar(lower)) || (upper != lower && text.contains(QChar(upper)));
    }
    return text.contains(part, Qt::CaseInsensitive);
}

// Both ASCII: upper case on both sides compares as no case at all, without upper-case copies.
bool LikeAscii(const QString &l, const QString &r)
{
    constexpr Qt::CaseSensitivity ci = Qt::CaseInsensitive;
    const QChar pc('%');
    // The order of these tests sets the meaning. An empty pattern matches only an empty text, and
    // "%" alone only a text that is not empty, so both must be settled before the general forms;
    // "%%" reaches the next test and matches everything. A "%" inside the text is an ordinary
    // character.
    if (r.isEmpty())
        return l.isEmpty();
    if (r == QStringLiteral("%"))
        return !l.isEmpty();
    if (r.size() >= 2 && r.startsWith(pc) && r.endsWith(pc))
        return ContainsAscii(l, QStringView(r).mid(1, r.size() - 2));
    // The pattern may also stand on the left, and the sides then change roles: "%AB%" LIKE "XABY"
    // holds. The right side's pattern is tried first.
    if (l.size() >= 2 && l.startsWith(pc) && l.endsWith(pc))
        return ContainsAscii(r, QStringView(l).mid(1, l.size() - 2));
    if (r.endsWith(pc))
        return l.startsWith(QStringView(r).left(r.size() - 1), ci);
    if (r.startsWith(pc))
        return l.endsWith(QStringView(r).mid(1), ci);
    if (l.endsWith(pc))
        return r.startsWith(QStringView(l).left(l.size() - 1), ci);
    if (l.startsWith(pc))
        return r.endsWith(QStringView(l).mid(1), ci);
    return l.compare(r, ci) == 0;
}

// Compares without regard to case, with "%" at either end as a wildcard. Text beyond ASCII goes
// through upper-case copies; the tests below must keep the order of those in LikeAscii, or the
// result would depend on whether a letter such as "č" occurs.
bool Like(const QString &left, const QString &right)
{
    if (IsAscii(left) && IsAscii(right))
        return LikeAscii(left, right);
    const QString l = left.toUpper(), r = right.toUpper();
    const QChar pc('%');
    if (r.isEmpty())
        return l.isEmpty();
    if (r == QStringLiteral("%"))
        return !l.isEmpty();
    if (r.size() >= 2 && r.startsWith(pc) && r.endsWith(pc))
        return l.contains(r.mid(1, r.size() - 2));
    if (l.size() >= 2 && l.startsWith(pc) && l.endsWith(pc))
        return r.contains(l.mid(1, l.size() - 2));
    if (r.endsWith(pc))
        return l.startsWith(r.left(r.size() - 1));
    if (r.startsWith(pc))
        return l.endsWith(r.mid(1));
    if (l.endsWith(pc))
        return r.startsWith(l.left(l.size() - 1));
    if (l.startsWith(pc))
        return r.endsWith(l.mid(1));
    return l == r;
}

// Tells whether the list has a line for the number in r; the line "12=3" counts as number 12. A
// value that is no number, or is -1, gives true, so it sets no requirement.
bool InStructureVersions(const QStringList &versions, const QString &r)
{
    const int id = StrToIntDef(r.trimmed(), -1);
    if (id == -1)
        return true;
    for (const QString &line : versions) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // An unreadable line counts as -2, which a number from 0 up does not equal.
        if (StrToIntDef((eq < 0 ? line : line.left(eq)).trimmed(), -2) == id)
            return true;
    }
    return false;
}

// Skipped is a condition that cannot be judged and does not stand in the way: the caller ends a
// group only on Fails, so a group of skipped conditions holds.
enum class TOutcome { Holds, Fails, Skipped };

// The inputs of one call, passed on by reference and pointer, so it must not outlive that call.
// The data set, the filters and the versions may each be null.
struct TContext
{
    TRecordSource *ds;
    const QString &conditions;
    bool okIfFieldMissing;
    const TFilterInfoList *filters;
    const QStringList *versions;
};

QString AlternativeValue(const TContext &ctx, const TAlternative &a)
{
    switch (a.form) {
    case TAltForm::Literal:
        return a.text;
    case TAltForm::Filter: {
        const PCustomFilterInfo *f = FindFilter(ctx.filters, a.text);
        // A filter not found gives its own name as the value, unlike on the left side, where it
        // gives an empty text.
        return f ? f->ConvertedValue : a.text;
    }
    case TAltForm::Field: {
        // A field on the right cannot be left open without a record, so this raises whatever
        // okIfFieldMissing says.
        if (!ctx.ds)
            throw Exception(QStringLiteral("Function \"ZapisIzpolnjujePogoje\": data is not available. Checking \r\n     ")
                            + ctx.conditions + QStringLiteral("\r\nis not possible."));
        QString name;
        TRecordSource *src = ResolveField(ctx.ds, a.text, name);
        // A missing field gives its name, without any parent prefix, as the text to compare with.
        if (!src || !src->HasField(name))
            return name;
        return src->FieldText(name);
    }
    }
    return a.text;
}

bool Compare(TOp op, const QString &l, const QString &r, bool numeric)
{
    // Equality is a matter of text even for numbers: "1.0" and "1" differ.
    if (op == TOp::Eq)
        return l == r;
    if (op == TOp::Ne)
        return l != r;
    if (op == TOp::Like)
        return Like(l, r);
    int cmp;
    double lv, rv;
    // Numbers are ordered by value only when both sides read as one. Otherwise the text decides,
    // and "10" comes before "9".
    if (numeric && TryStrToFloat(l, lv) && TryStrToFloat(r, rv))
        cmp = lv < rv ? -1 : (lv > rv ? 1 : 0);
    else
        cmp = l.compare(r); // UTF-16 code units
    switch (op) {
    case TOp::Ge: return cmp >= 0;
    case TOp::Le: return cmp <= 0;
    case TOp::Gt: return cmp > 0;
    case TOp::Lt: return cmp < 0;
    default: return false;
    }
}

// Judges one condition in three stages: the left side is read according to its form, compared with
// the alternatives, and negated at the end. A numeric field of the platform's table is first
// compared as a number, which spares making its text; where that could differ from the text
// comparison, the text is used.
TOutcome Evaluate(const TContext &ctx, const TCondition &c)
{
    if (!c.error.isEmpty())
        throw Exception(c.error);
    if (c.op == TOp::Empty || c.op == TOp::SubSelect)
        return TOutcome::Skipped;

    bool result = false;
    if (c.op == TOp::InDetail) {
        if (ctx.ds && ctx.ds->IsManaged())
            throw Exception(QStringLiteral("@INDETAILONLY@ for TNetDataSet is not supported."));
        result = ctx.ds && ctx.ds->IsNested();
    } else {
        QString leftValue;
        bool numeric = false;
        bool nested = false;
        // A numeric field read as its number, its text only when that cannot answer.
        bool numberRead = false, integerField = false;
        qint64 integerValue = 0;
        double numberValue = 0;
        std::optional<TFieldRead> readField;
        switch (c.leftForm) {
        case TLeftForm::Literal:
            leftValue = c.left;
            numeric = true;
            if (c.op == TOp::Exists) {
                // A literal exists when it is not empty.
                result = !leftValue.isEmpty();
                return result != c.negated ? TOutcome::Holds : TOutcome::Fails;
            }
            break;
        case TLeftForm::Filter: {
            // Without a filter list the condition is skipped, negated or not. With a list, a
            // filter that is not in it compares as empty text.
            if (!ctx.filters)
                return TOutcome::Skipped;
            const PCustomFilterInfo *f = FindFilter(ctx.filters, c.left);
            if (c.op == TOp::Exists)
                return (f != nullptr) != c.negated ? TOutcome::Holds : TOutcome::Fails;
            leftValue = f ? f->ConvertedValue : QString();
            break;
        }
        case TLeftForm::Field: {
            // Decided before the negation, so NOT does not turn a missing record or field into a
            // condition that holds.
            if (!ctx.ds)
                return ctx.okIfFieldMissing ? TOutcome::Skipped : TOutcome::Fails;
            // A plain source reads the name as written, without a copy.
            QString resolved;
            const bool plain = !ctx.ds->IsManaged() && !ctx.ds->IsNested();
            TRecordSource *src = plain ? ctx.ds : ResolveField(ctx.ds, c.left, resolved);
            const QString &name = plain ? c.left : resolved;
            const TFieldRead &read = readField.emplace(src, name);
            const TRecordFieldKind kind = read.Kind();
            // Must precede the test for a missing field, which would otherwise answer the very
            // question asked here.
            if (c.op == TOp::Exists)
                return (kind != TRecordFieldKind::Missing) != c.negated ? TOutcome::Holds : TOutcome::Fails;
            if (kind == TRecordFieldKind::Missing)
                return ctx.okIfFieldMissing ? TOutcome::Skipped : TOutcome::Fails;
            switch (kind) {
            case TRecordFieldKind::NestedDataSet:
                // A nested data set stands for its number of rows, so "LINES>0" asks whether it
                // has any.
                leftValue = IntToStr(src->NestedCount(name, c.changed));
                numeric = nested = true;
                break;
            case TRecordFieldKind::DateTime:
                // The time of day is cut off: 45000.75 becomes 45000. The date is compared as
                // text, so the value on the right must be written as DateToYmdText writes it; a
                // null date is empty.
                leftValue = read.IsNull() ? QString() : DateToYmdText(TDateTime(std::floor(read.DateTime().Value())));
                break;
            case TRecordFieldKind::Numeric:
                numeric = true;
                // LIKE looks at the characters of the text, so it cannot be answered from the
                // number.
                if (read.direct && c.op != TOp::Like) {
                    // The value read once: its null stands for the text path, as the field's IsNull would.
                    const Variant v = read.field->Value();
                    if (!VarIsNull(v) && !VarIsEmpty(v)) {
                        switch (read.field->DataType()) {
                        case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint:
                            numberRead = integerField = true;
                            integerValue = VarIsStr(v) ? StrToInt64(v.ToString()) : v.ToInt64();
                            break;
                        case ftFloat: case ftCurrency:
                            numberValue = VarIsStr(v) ? StrToFloat(v.ToString()) : v.ToDouble();
                            // Infinity and NaN are left to the text comparison, as are the numeric
                            // types not listed here.
                            numberRead = std::isfinite(numberValue);
                            break;
                        default: break;
                        }
                    }
                }
                if (!numberRead)
                    leftValue = read.Text();
                break;
            default:
                leftValue = read.Text();
                break;
            }
            break;
        }
        }

        // For these operators one matching alternative is enough; for the others every alternative
        // must agree. "A=1,2" holds for 1 or 2, "A<>1,2" only when A is neither, and "A>1,5" only
        // above both.
        const bool any = c.op == TOp::Eq || c.op == TOp::Like || c.op == TOp::ProgramModule;
        if (numberRead) {
            // The number itself stands for its text where the comparison would answer the same.
            result = !any;
            bool answered = true;
            for (const TAlternative &a : c.alternatives) {
                if (a.form != TAltForm::Literal) {
                    answered = false;
                    break;
                }
                bool one = false;
                if (c.op == TOp::Eq || c.op == TOp::Ne) {
                    // How a fractional number is written decides whether its text equals the
                    // alternative, so equality goes to the text. For an integer field the digits
                    // are known.
                    if (!integerField) {
                        answered = false;
                        break;
                    }
                    // A field holding 12 equals "12" but not "012", just as its text would. For
                    // "<>" the answer is turned round by the comparison with the operator.
                    one = (a.integerText && a.integer == integerValue) == (c.op == TOp::Eq);
                } else {
                    double r;
                    const double x = integerField ? double(integerValue) : numberValue;
                    // An integer's own digits read as that number whatever the separators; the text shows
                    // fifteen digits: only values that far apart keep their order in it.
                    const bool plain = a.integerText && a.integer > -(qint64(1) << 53) && a.integer < (qint64(1) << 53);
                    if (plain)
                        r = double(a.integer);
                    // Values too close to tell apart, equal ones included, go to the text: 5
                    // against "5" is left open here, 5 against "6" is not. The margin is relative,
                    // about 0.000001 at a million.
                    if ((!plain && !TryStrToFloat(a.text, r)) || std::fabs(x - r) <= 1e-12 * std::max(std::fabs(x), std::fabs(r))) {
                        answered = false;
                        break;
                    }
                    // Equality was sent to the text above, so the two values differ, and ">=" can
                    // be judged like ">".
                    const int cmp = x < r ? -1 : 1;
                    one = c.op == TOp::Ge || c.op == TOp::Gt ? cmp > 0 : cmp < 0;
                }
                // Stops at the first alternative that settles the result. For "A<>1,2" with A = 2
                // the result starts as true, 1 leaves it so, and 2 makes it false.
                if (one == any) {
                    result = any;
                    break;
                }
            }
            if (answered)
                return result != c.negated ? TOutcome::Holds : TOutcome::Fails;
            // The text path starts over with all alternatives. A number is read only from a direct
            // field, so Text needs the field alone here and not the name, whose local string may
            // be gone.
            leftValue = readField->Text();
        }
        result = !any;
        for (const TAlternative &a : c.alternatives) {
            QString r = AlternativeValue(ctx, a);
            // Brought to the same form as the row count: " 02" becomes "2", and an empty or
            // unreadable value becomes "0", so "LINES=" asks for no rows.
            if (nested)
                r = IntToStr(StrToIntDef(r.trimmed(), 0));
            bool one;
            // Without a version list both module tests give false, before any negation.
            if (c.op == TOp::ProgramModule)
                one = ctx.versions && InStructureVersions(*ctx.versions, r);
            else if (c.op == TOp::NotProgramModule)
                one = ctx.versions && !InStructureVersions(*ctx.versions, r);
            else
                one = Compare(c.op, leftValue, r, numeric);
            if (one == any) {
                result = any;
                break;
            }
        }
    }
    // The negation applies to the combined result: "NOT A=1,2" holds when A is neither 1 nor 2.
    return result != c.negated ? TOutcome::Holds : TOutcome::Fails;
}

} // namespace

// Cuts a condition into left side, operator and right side, with a leading NOT on the left side
// taken off and reported in negated. The result is true whenever it returns; unbalanced brackets
// in a sub-select raise instead.
bool SplitSqlCondition(const QString &condition, bool &negated, QString &left, QString &right, QString &op)
{
    negated = false;
    left.clear();
    right.clear();
    op.clear();
    QString rest = condition;
    bool subSelect = false;
    if (condition.startsWith(QLatin1String("(SELECT "))) {
        int depth = 1;
        // Starts after the eight characters of "(SELECT ", with its bracket already counted. Each
        // bracket counts, also one within quotes.
        qsizetype i = 8;
        for (; i < condition.size(); ++i) {
            if (condition[i] == QLatin1Char('('))
                ++depth;
            else if (condition[i] == QLatin1Char(')') && --depth == 0)
                break;
        }
        if (depth != 0)
            throw Exception(QStringLiteral("Wrong number of brackets in SQL condition:\r\n\r\n") + condition);
        // The outer brackets are dropped and the operator is sought only after them: "(SELECT
        // 1)=1" gives "SELECT 1" on the left and "=1" as the rest.
        left = condition.mid(1, i - 1);
        rest = condition.mid(i + 1);
        subSelect = true;
    }
    // Tried in this order, and the first one found anywhere wins, not the leftmost. The
    // two-character ones must come first, or "A>=5" would be cut at "=". For the same reason
    // "A=x<>y" is cut at "<>". LIKE needs capitals and a blank on both sides.
    static const char *const operators[] = {"<>", " LIKE ", "<=", ">=", "=>", "=<", "=", "<", ">"};
    qsizetype pos = -1;
    QString found;
    for (const char *o : operators) {
        pos = rest.indexOf(QLatin1String(o));
        if (pos >= 0) {
            found = QLatin1String(o);
            break;
        }
    }
    if (pos < 0) {
        // Without an operator the whole text is the left side; a sub-select has its left side
        // already.
        if (!subSelect)
            left = rest.trimmed();
    } else {
        if (!subSelect)
            left = rest.left(pos).trimmed();
        right = rest.mid(pos + found.size()).trimmed();
        op = found.trimmed();
    }
    if (left.toUpper().startsWith(QLatin1String("NOT "))) {
        left.remove(0, 4);
        negated = true;
    }
    return true;
}

// Tells whether the record meets the conditions; an empty text holds for any record, even for
// none. Groups are tried in order and the first that holds ends the search, so a later group's
// error does not surface.
bool ZapisIzpolnjujePogoje(TRecordSource *dataSet, const QString &conditions, bool okIfFieldMissing,
                           const TFilterInfoList *filters, const QStringList *structureVersions)
{
    if (conditions.isEmpty())
        return true;
    const std::shared_ptr<const TParsed> parsed = Parse(conditions);
    const TContext ctx{dataSet, conditions, okIfFieldMissing, filters, structureVersions};
    for (const TGroup &group : *parsed) {
        bool holds = true;
        for (const TCondition &c : group) {
            if (Evaluate(ctx, c) == TOutcome::Fails) {
                holds = false;
                break;
            }
        }
        if (holds)
            return true;
    }
    return false;
}

bool ZapisIzpolnjujePogoje(TClientDataSet *dataSet, const QString &conditions, bool okIfFieldMissing,
                           const TFilterInfoList *filters, const QStringList *structureVersions)
{
    // A missing table becomes a null source, not an adapter around null, so that Evaluate sees
    // there is no record and lets okIfFieldMissing decide.
    if (!dataSet)
        return ZapisIzpolnjujePogoje(static_cast<TRecordSource *>(nullptr), conditions, okIfFieldMissing, filters,
                                     structureVersions);
    TClientDataSetRecords records(dataSet);
    return ZapisIzpolnjujePogoje(&records, conditions, okIfFieldMissing, filters, structureVersions);
}

// Takes a literal nullptr, which would fit both pointer overloads equally and not compile.
bool ZapisIzpolnjujePogoje(std::nullptr_t, const QString &conditions, bool okIfFieldMissing,
                           const TFilterInfoList *filters, const QStringList *structureVersions)
{
    return ZapisIzpolnjujePogoje(static_cast<TRecordSource *>(nullptr), conditions, okIfFieldMissing, filters,
                                 structureVersions);
}

// Picks the first line whose condition holds, or the first without one: "!A=1!x" followed by "y"
// gives "x" when A is 1 and "y" otherwise. When no line fits, value is empty and found is false.
void PickConditionalLine(TRecordSource *dataSet, const QString &text, bool okIfFieldMissing, QString &value,
                         const QStringList *structureVersions, bool &found)
{
    found = false;
    value = text;
    if (text.isEmpty())
        return;
    // A text without any "!" is taken whole, line breaks included.
    if (!text.contains(QLatin1Char('!'))) {
        found = true;
        return;
    }
    value.clear();
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty())
            continue;
        if (!line.startsWith(QLatin1Char('!'))) {
            value = line;
            found = true;
            return;
        }
        // The second "!" ends the condition, so a condition cannot contain that character. A line
        // starting with "!!" has an empty condition and is taken.
        const qsizetype second = line.indexOf(QLatin1Char('!'), 1);
        if (second < 0)
            throw Exception(QStringLiteral("Wrong type of condition: \r\n\r\n") + text);
        // No filter list is passed, so a condition on a "{filter}" is skipped and does not keep
        // the line from being taken.
        if (ZapisIzpolnjujePogoje(dataSet, line.mid(1, second - 1), okIfFieldMissing, nullptr, structureVersions)) {
            value = line.mid(second + 1);
            found = true;
            return;
        }
        value.clear();
    }
}

void TakeLeadingTag(QString &text, bool remove, QString &tag)
{
    tag.clear();
    if (!text.startsWith(QLatin1Char('!')))
        return;
    const qsizetype end = text.indexOf(QLatin1Char('!'), 1);
    // "!abc!rest" gives "abc"; without a closing mark everything after the first one is the tag.
    tag = end < 0 ? text.mid(1) : text.mid(1, end - 1);
    // The tag is removed together with both marks. An unclosed tag stays in the text, which does
    // not contain it in that form.
    if (remove)
        text = ReplaceAllText(text, QLatin1Char('!') + tag + QLatin1Char('!'), QString());
}
