/*
 * Turns a field's value into the text a template shows. The field's Tag picks the conversion, such
 * as value lists, marks, durations, Base64 or schedules; other tags go by data type, display
 * format and mask. A PredefinedValue that is not blank takes the place of the field's own value
 * for durations and for those other tags. When a data set is given, tree captions finally get an
 * indent and branch signs, read from the current row and, for trv__Caption, the row after it.
 */
#include "Client/reports/kRVXMLParser.h"

#include "Client/controls/kDBDuration.h"
#include "Client/controls/kSchedulerString.h"
#include "Client/helpers/kBase64Texts.h"
#include "Client/helpers/kMaskValidation.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/DateFormat.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/Variant.h"

namespace {

bool IsBlankValue(const Variant &v) { return VarIsClear(v) || VarIsNull(v) || VarIsEmpty(v); }

int IntField(TClientDataSet *cds, const char *name)
{
    // A missing or null field reads as 0, so rows without a level count as level 0.
    TField *f = cds->FindField(QLatin1String(name));
    return f && !f->IsNull() ? f->AsInteger() : 0;
}

QString TrimRight(const QString &text)
{
    qsizetype n = text.size();
    while (n > 0 && text[n - 1].isSpace())
        --n;
    return text.left(n);
}

} // namespace

QString TkRVXMLParser::DisplayListText(const QString &fieldName, const QString &value) const
{
    // View id and value stand side by side: field "Status", view 12 and value "3" look for
    // "Status_123=". The first matching line wins, and no match gives an empty text. The caller
    // must have checked nnDDListValues for null.
    const QString key = fieldName + QLatin1Char('_') + QString::number(ksViewId) + value + QLatin1Char('=');
    for (const QString &line : *nnDDListValues)
        if (line.startsWith(key, Qt::CaseInsensitive))
            return line.mid(key.size());
    return {};
}

QString TkRVXMLParser::GetFieldText(TClientDataSet *CDS, TField *Field, const Variant &PredefinedValue)
{
    if (!Field)
        return {};
    QString result = Field->DisplayText();
    switch (Field->Tag) {
    case 3:
    case 7:
        if (nnDDListValues) {
            // A value such as "1;3" is looked up part by part; parts without a text are dropped
            // and the rest joined with ", ".
            if (result.contains(QLatin1Char(';'))) {
                QStringList texts;
                for (const QString &part : result.split(QLatin1Char(';')))
                    if (const QString t = DisplayListText(Field->FieldName(), part); !t.isEmpty())
                        texts << t;
                result = texts.join(QStringLiteral(", "));
            } else {
                result = DisplayListText(Field->FieldName(), result);
            }
        }
        break;
    case 11:
        if (IsBlobType(Field->DataType()))
            result = StreamToBase64(Field->AsBytes());
        break;
    case 9:
    case 10: {
        const Variant v = IsBlankValue(PredefinedValue) ? Field->Value() : PredefinedValue;
        result = DurationToText(v, Field->Tag == 10);
        break;
    }
    case 1: {
        static const char *const marks[] = {"x", "?", "!", "#"};
        bool ok = false;
        // The numbers 0 to 3 become marks, so 2 gives "!". Any other text stays as it is
        // displayed.
        const int v = result.trimmed().toInt(&ok);
        if (ok && v >= 0 && v <= 3)
            result = QString::fromLatin1(marks[v]);
        break;
    }
    case 12: {
        // Made on the first schedule and kept for the parser's later calls.
        if (!schedulerNames)
            schedulerNames = std::make_unique<TSchedulerNames>(TSchedulerNames::FromLocale());
        TSchedulerProperties p;
        QString failure;
        // A schedule that cannot be read keeps its display text.
        if (ReadSchedulerString(Field->AsString(), p, failure))
            result = SchedulerDescription(p, Language, *schedulerNames);
        break;
    }
    default:
        if (!IsBlankValue(PredefinedValue)) {
            // DisplayText knows only the field's own value, so formatting is done again here for
            // the predefined one. EditMask is a date format for date and time types and a
            // character mask for the rest; a number's DisplayFormat comes before it.
            const TFieldType t = Field->DataType();
            if (t == ftDate || t == ftTime || t == ftDateTime || t == ftTimeStamp) {
                const TDateTime dt = PredefinedValue.ToDateTime();
                result = Field->EditMask.isEmpty() ? VarToStr(PredefinedValue) : FormatDateTime(Field->EditMask, dt);
            } else if (auto *n = dynamic_cast<TNumericField *>(Field); n && !n->DisplayFormat.isEmpty()) {
                result = FormatFloat(n->DisplayFormat, PredefinedValue.ToDouble());
            } else if (!Field->EditMask.isEmpty()) {
                result = FormatMaskText(Field->EditMask, VarToStr(PredefinedValue));
            } else {
                result = VarToStr(PredefinedValue);
            }
        } else if (Field->DataType() == ftMemo || Field->DataType() == ftWideMemo || Field->DataType() == ftFmtMemo) {
            result = Field->AsString();
        } else if (!Field->EditMask.isEmpty()) {
            result = TrimRight(result);
        }
        break;
    }
    if (!CDS)
        return result;
    if (Field->FieldName().compare(QLatin1String("trv__Caption"), Qt::CaseInsensitive) == 0) {
        const int level = IntField(CDS, "trv__Level");
        // Level 1 gives 7 blanks; a leaf "Bolts" followed by a row of its level becomes those
        // blanks and "¦---- Bolts".
        QString prefix(4 * level + 3, QLatin1Char(' '));
        bool sameLevelNext = false;
        if (!CDS->Eof()) {
            // The next row decides the branch sign; the bookmark brings the cursor back, since the
            // caller is still working on this row.
            const TBookmark here = CDS->GetBookmark();
            CDS->Next();
            sameLevelNext = !CDS->Eof() && IntField(CDS, "trv__Level") == level;
            CDS->GotoBookmark(here);
        }
        prefix += sameLevelNext ? QStringLiteral("¦---") : QStringLiteral("!---");
        prefix += IntField(CDS, "trv__IsLeaf") != 0    ? QStringLiteral("- ")
                  : IntField(CDS, "trv__Expanded") != 0 ? QStringLiteral("« ")
                                                         : QStringLiteral("» ");
        return prefix + result.trimmed();
    }
    // Grouping rows need both grp__ fields. Here the branch sign depends on the row being a leaf,
    // not on the next row.
    if (!FieldFor_SQL_GRUPIRANJE_DREVO.isEmpty() &&
        Field->FieldName().compare(FieldFor_SQL_GRUPIRANJE_DREVO, Qt::CaseInsensitive) == 0 &&
        CDS->FindField(QStringLiteral("grp__Level")) && CDS->FindField(QStringLiteral("grp__IsLeaf"))) {
        const bool leaf = IntField(CDS, "grp__IsLeaf") == 1;
        QString prefix(4 * IntField(CDS, "grp__Level") + 3, QLatin1Char(' '));
        prefix += leaf ? QStringLiteral("¦---") : QStringLiteral("!---");
        prefix += leaf ? QStringLiteral("- ") : IntField(CDS, "grp__Visible") == 1 ? QStringLiteral("« ") : QStringLiteral("» ");
        return prefix + result.trimmed();
    }
    return result;
}
