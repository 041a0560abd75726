// Tick cells and the dependent field rules of a column: every tick and every typed value of an editable
// grid goes through here.
#include "Client/grid/TGridFrame.h"

#include "Client/controls/kDataSetWalk.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kWizardLaunchers.h"
#include "Client/session/TksDM.h"
#include "Platform/data/Aggregates.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/Variant.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// Reads from the row ksViewSpecCDS stands on at the moment, so the caller must have the right
// column's row current. A missing column gives the same empty text as an empty one.
QString ViewSpecText(const char *column)
{
    const TField *f = ksDM->ksViewSpecCDS->FindField(QLatin1String(column));
    return f ? f->AsString() : QString();
}

bool IsNumericField(const TField *f)
{
    switch (f->DataType()) {
    case ftSmallint: case ftInteger: case ftWord: case ftLargeint: case ftAutoInc: case ftFloat: case ftCurrency:
    case ftBCD: case ftFMTBcd:
        return true;
    default:
        return false;
    }
}

// A number in the general format of the user's locale, at most 15 significant digits.
QString NumberText(double value)
{
    return FloatToStr(value);
}

double FieldNumber(TDataSet *ds, const char *name)
{
    return ds->FieldByName(QLatin1String(name))->AsFloat();
}

// The maintained aggregate of that name; null when there is none or it has no value.
Variant AggregateValue(TClientDataSet *ds, const QString &name)
{
    TAggregates *aggregates = ds->Aggregates();
    TAggregate *a = aggregates ? aggregates->Find(name) : nullptr;
    return a ? a->Value() : Variant();
}

} // namespace

// An empty Value asks for a toggle here; storing empty text takes the overload with HasValue set
// to true.
void TGridFrame::SetCheckCellValue(int Column, const QString &Value)
{
    SetCheckCellValue(Column, !Value.isEmpty(), Value);
}

// Changes the current row, then runs the dependent rules: evaluated if the field ends up as "1",
// reset for any other text. An activity settles that text itself, since neither HasValue nor Value
// reaches it.
void TGridFrame::ApplyTickToRow(TField *Field, bool HasValue, const QString &Value)
{
    TClientDataSet *ds = ClientDataSet.get();
    const QString activity = ViewSpecText("Execute_ksObjectActivityId").trimmed();
    if (!activity.isEmpty()) {
        // The column's activity runs in place of the tick; the column's row comes back afterwards.
        TClientDataSet *specs = ksDM->ksViewSpecCDS.get();
        const TBookmark here = specs->GetBookmark();
        // The guard fires on leaving this block, also by the early return. The column's row has to
        // be back before ApplyEditSetNullFields reads its rules from it.
        const auto back = ScopeGuard([&] {
            if (specs->BookmarkValid(here))
                specs->GotoBookmark(here);
        });
        const QString name = Field->FieldName();
        xObjectActivityClick(this, StrToIntDef(activity, -1), true, QString(), false);
        // The activity's refresh may have loaded the rows into new fields.
        Field = ds->Active() ? ds->FindField(name) : nullptr;
        if (!Field)
            return;
    } else {
        ds->Edit();
        // Without a value, "1" becomes "0" and any other text, empty included, becomes "1".
        if (HasValue)
            Field->SetAsString(Value);
        else
            Field->SetAsString(Field->AsString() == QLatin1String("1") ? QStringLiteral("0") : QStringLiteral("1"));
        ds->Post();
    }
    ApplyEditSetNullFields(Field->AsString() != QLatin1String("1"));
}

void TGridFrame::SetCheckCellValue(int Column, bool HasValue, const QString &Value)
{
    const TField *columnField = Grid->ColumnField(Column);
    TClientDataSet *ds = ClientDataSet.get();
    TField *field = columnField && ds->Active() ? ds->FindField(columnField->FieldName()) : nullptr;
    if (!field)
        return;
    const QString name = field->FieldName();
    ApplyTickToRow(field, HasValue, Value);
    // ApplyTickToRow worked on its own copy of the pointer, so a field replaced by the activity
    // must be looked up again here.
    field = ds->Active() ? ds->FindField(name) : nullptr;
    // The cell editor closes.
    Grid->closePersistentEditor(Grid->currentIndex());
    if (!field)
        return;
    // Going on needs a row that is now ticked; clearing a tick leaves the other rows alone.
    if (AllowGridEdit_MultiSelectType != 2 || field->AsString() != QLatin1String("1"))
        return;
    // Single-tick mode: every other ticked row goes through the same step.
    const int here = ds->RecNo();
    TDataSetWalk walk(ds);
    for (ds->First(); !ds->Eof() && field; ds->Next())
        if (ds->RecNo() != here && field->AsString() == QLatin1String("1")) {
            ApplyTickToRow(field, HasValue, Value);
            field = ds->FindField(name);
        }
    ds->SetRecNo(here);
}

// Knows a fixed set of formulas, compared as whole text, so other spacing or factor order is not
// recognised. What is left is a bracketed field or a literal: "[Quantity]*[CashValue]" with 3 and
// 20 gives "60", while "5" gives "5".
QString TGridFrame::EvaluateRuleAlternative(const QString &Alternative, bool &MakeNonNegative)
{
    TClientDataSet *ds = ClientDataSet.get();
    const auto product = [&](const char *quantity) {
        return NumberText(FieldNumber(ds, quantity) * FieldNumber(ds, "CashValue"));
    };
    if (Alternative == QLatin1String("[QuantityUnPacked]*[CashValue]"))
        return product("QuantityUnPacked");
    if (Alternative == QLatin1String("[QuantityPacked]*[CashValue]"))
        return product("QuantityPacked");
    if (Alternative == QLatin1String("[Quantity]*[CashValue]"))
        return product("Quantity");
    if (Alternative == QLatin1String("[QuantityRest]*[CashValue]"))
        return product("QuantityRest");
    if (Alternative ==
        QLatin1String("[PARENT.BNPackedAmountEUR]-[PARENT.AvtoSortAmount]-[PARENT.RejectAmount]-[PARENT.SuspectAmount]")) {
        // The parent amounts need a nested dataset; elsewhere the empty result lets the next
        // alternative have its turn.
        TDataSetField *owner = ds->DataSetField();
        if (!owner)
            return QString();
        TDataSet *parent = owner->DataSet();
        return NumberText(FieldNumber(parent, "BNPackedAmountEUR") - FieldNumber(parent, "AvtoSortAmount") -
                          FieldNumber(parent, "RejectAmount") - FieldNumber(parent, "SuspectAmount"));
    }
    if (Alternative == QLatin1String("SUM([UnPackedAmount])")) {
        const Variant sum = AggregateValue(ds, QStringLiteral("UnPackedAmount"));
        return VarIsNull(sum) ? QStringLiteral("0") : VarToStr(sum);
    }
    QString rest = Alternative;
    // ABS merely sets a flag: "ABS[Amount]" returns Amount's text with its sign, and the caller
    // drops the sign once a numeric target holds the value.
    if (rest.startsWith(QLatin1String("ABS"))) {
        MakeNonNegative = true;
        rest = rest.mid(3);
    }
    // Everything between the outer brackets is one field name. An unmatched formula such as
    // "[A]*[B]" is looked up as "A]*[B" and gives empty text when no such field exists.
    if (rest.size() >= 2 && rest.startsWith(QLatin1Char('[')) && rest.endsWith(QLatin1Char(']'))) {
        const TField *f = ds->FindField(rest.mid(1, rest.size() - 2));
        return f ? f->AsString() : QString();
    }
    return rest;
}

// Works through the rules on the current row, one per line, in the form
// "!condition!Field=first|second". The condition and the part from the equals sign on are
// optional. A rule whose target field is not found is skipped.
void TGridFrame::ApplyEditSetNullFields(bool Reset)
{
    TClientDataSet *ds = ClientDataSet.get();
    const QString rules = ViewSpecText("EditSetNullFields");
    if (rules.isEmpty() || !ds->Active())
        return;
    static const QRegularExpression lineBreaks(QStringLiteral("\r\n|\r|\n"));
    // Stays null outside a wizard or when the owner lacks this interface, which turns steps 5 and
    // 9 off.
    auto *wizard = IsOnWizard ? dynamic_cast<IDataSetWizardForm *>(Owner) : nullptr;
    for (QString line : rules.split(lineBreaks)) {
        // 2
        if (line.startsWith(QLatin1Char('!'))) {
            // For "!Status=1!Qty=0" the second mark is at 9: the condition is "Status=1" and
            // "Qty=0" remains. With no second mark nothing remains and the line is skipped below;
            // an empty condition, as in "!!Qty=0", is not tested.
            const int close = line.indexOf(QLatin1Char('!'), 1);
            const QString condition = close < 0 ? line.mid(1) : line.mid(1, close - 1);
            line = close < 0 ? QString() : line.mid(close + 1);
            if (!condition.isEmpty() && !ksDM->ZapisIzpolnjujePogoje(ds, condition, true, nullptr, nullptr, 2))
                continue;
        }
        if (line.isEmpty())
            continue;
        // 3
        TField *target = nullptr;
        TDataSet *owner = nullptr;
        QString raw;
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) {
            target = ds->FindField(line);
            if (!target)
                continue;
            // A bare field name brings its own default: "0" for a size of 1, otherwise empty text,
            // which clears the field. Resetting a numeric field writes "0" regardless.
            raw = target->Size() == 1 ? QStringLiteral("0") : QString();
        } else {
            QString name = line.left(eq);
            raw = line.mid(eq + 1);
            if (name.startsWith(QLatin1String("MASTER.")) || name.startsWith(QLatin1String("PARENT."))) {
                // Both prefixes are 7 characters long. The rest names a field of the dataset that
                // contains this nested one.
                name = name.mid(7);
                TDataSetField *nested = ds->DataSetField();
                owner = nested ? nested->DataSet() : nullptr;
                target = owner ? owner->FindField(name) : nullptr;
            } else {
                target = ds->FindField(name);
            }
            if (!target)
                continue;
        }
        const bool numeric = IsNumericField(target);
        // 4
        bool makeNonNegative = false;
        QString value;
        if (Reset) {
            value = numeric ? QStringLiteral("0") : raw;
        } else {
            const QStringList alternatives = raw.split(QLatin1Char('|'));
            // The first result that is neither empty nor "0" wins; if none qualifies, the last one
            // stands. With "[Quantity]|5" and Quantity at "0" the value is "5". The flag is
            // cleared on each turn so that ABS on a rejected alternative does not carry over.
            for (const QString &alternative : alternatives) {
                makeNonNegative = false;
                value = EvaluateRuleAlternative(alternative, makeNonNegative);
                if (!value.isEmpty() && value != QLatin1String("0"))
                    break;
            }
        }
        // 5
        if (value == QLatin1String("MaxValue") && wizard && !wizard->CustomData.isEmpty())
            value = wizard->CustomData;
        // 6
        if (target->AsString() == value)
            continue;
        // 7
        ds->Edit();
        if (value.isEmpty())
            target->Clear();
        else
            target->SetAsString(value);
        // 8
        if (numeric && makeNonNegative && !target->IsNull() && target->AsFloat() < 0)
            target->SetAsFloat(std::fabs(target->AsFloat()));
        // 9
        if (numeric && wizard && !target->IsNull() && target->AsFloat() > 0 && wizard->MaxValueCalc == 1 &&
            (wizard->CheckMaxValueFieldName.isEmpty() ||
             wizard->CheckMaxValueFieldName.compare(target->FieldName(), Qt::CaseInsensitive) == 0) &&
            !wizard->CustomData.isEmpty()) {
            const Variant total = AggregateValue(ds, target->FieldName());
            if (!VarIsNull(total)) {
                const double s = VarToStr(total).isEmpty() ? 0 : StrToFloat(VarToStr(total));
                const double v = target->AsFloat();
                const double m = StrToFloat(wizard->CustomData);
                // Cuts the value to what the wizard's maximum leaves, but not below 0: with m 100
                // and s 80, a v of 30 makes 110 and becomes 20; with s 120 it becomes 0.
                if (v + s > m)
                    target->SetAsFloat(std::max(m - s, 0.0));
            }
        }
        // 10
        ds->Post();
    }
}
