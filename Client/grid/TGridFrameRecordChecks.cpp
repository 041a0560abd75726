// The grid frame's table events that guard and complete rows (open, post, calculated fields), its
// periodic refresh and the grid's background colour.

#include "Client/grid/TGridFrame.h"

#include "Client/grid/GridHost.h"
#include "Client/grid/GridMetadata.h"
#include "Client/helpers/kFilterInfo.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kShellHelpers.h"
#include "Client/session/TNameValueList.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/Currency.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/Variant.h"
#include "Platform/ui/Colors.h"
#include "Platform/ui/ExitVeto.h"
#include "Platform/ui/Sound.h"

#include <QApplication>
#include <QDebug>
#include <QTimer>

namespace {

// The products the client computes itself before a row is posted: the SQL field name, written exactly
// so, and the row's two factors.
struct TPostFormula
{
    const char16_t *Text;
    // Names the first factor's field. The second factor is the field CashValue in every product.
    const char *Quantity;
};
// The comparison is exact, blanks included: "[Quantity] * [CashValue]" is recognised, but the same
// text without the blanks around the asterisk is not.
const TPostFormula kPostFormulas[] = {
    {u"[Quantity] * [CashValue]", "Quantity"},
    {u"[Quantity]*[kdpCashItemId\\kdpCashTypeUnitId\\CashValue]", "Quantity"},
    {u"[QuantityUnPacked]*[kdpCashItemId\\kdpCashTypeUnitId\\CashValue]", "QuantityUnPacked"},
    {u"[QuantityPacked]*[kdpCashItemId\\kdpCashTypeUnitId\\CashValue]", "QuantityPacked"},
};

// The decimals a field keeps: a BCD field's size, none for whole numbers, else those of Currency.
int FieldDecimals(const TField *Field)
{
    // The size is limited to 0 to 4 because Currency has four decimals, and RoundTo cannot keep
    // more than that.
    if (dynamic_cast<const TBCDField *>(Field))
        return std::clamp(Field->Size(), 0, 4);
    switch (Field->DataType()) {
    case ftSmallint: case ftInteger: case ftWord: case ftLargeint: case ftAutoInc: return 0;
    default: return 4;
    }
}

// Rounds to the decimals, halves away from zero.
Currency RoundTo(Currency Value, int Decimals)
{
    // Raw values count ten-thousandths, so the step is 10 for each decimal dropped: 1 for four
    // decimals, 100 for two and 10000 for none.
    qint64 step = 1;
    for (int i = Decimals; i < 4; ++i)
        step *= 10;
    const qint64 raw = Value.Raw();
    const qint64 half = step / 2;
    // Integer division cuts towards zero, so negative values are rounded by magnitude and negated
    // again. With two decimals, 1.2350 is 12350 raw, becomes 12400 and gives 1.24, and -1.2350
    // gives -1.24. With four decimals the step is 1, half is 0 and the value stays as it is.
    const qint64 rounded = raw >= 0 ? (raw + half) / step * step : -((-raw + half) / step * step);
    return Currency::FromRaw(rounded);
}

QString FirstWordOf(const QString &Text)
{
    // Text without a blank is returned whole; text that starts with a blank gives an empty string.
    const qsizetype blank = Text.indexOf(QLatin1Char(' '));
    return blank < 0 ? Text : Text.left(blank);
}

} // namespace

void TGridFrame::ConnectRecordChecks()
{
    // Both data sets share the handlers for opening and posting, but only ClientDataSet gets
    // BeforeOpen, and with it the calculated formula fields. Calling this again merely replaces
    // the data set handlers, whereas the timer would be connected twice.
    ClientDataSet->AfterOpen = [this](TDataSet *ds) { ClientDataSetAfterOpen(ds); };
    ClientDataSet->BeforeOpen = [this](TDataSet *ds) { ClientDataSetBeforeOpen(ds); };
    ClientDataSet->BeforePost = [this](TDataSet *ds) { ClientDataSetBeforePost(ds); };
    GridClientDataSet->AfterOpen = [this](TDataSet *ds) { ClientDataSetAfterOpen(ds); };
    GridClientDataSet->BeforePost = [this](TDataSet *ds) { ClientDataSetBeforePost(ds); };
    connect(AutoRefreshTimer, &QTimer::timeout, this, [this] { AutoRefreshTimerTimer(); });
}

// ---- opening ---------------------------------------------------------------------------------------------

void TGridFrame::ClientDataSetAfterOpen(TDataSet *DataSet)
{
    // The grid's own checks decide what may be edited, not the packet's read-only marks.
    for (int i = 0; i < DataSet->FieldCount(); ++i)
        DataSet->Fields(i)->ReadOnly = false;
}

void TGridFrame::ClientDataSetBeforeOpen(TDataSet *DataSet)
{
    auto *ds = static_cast<TClientDataSet *>(DataSet);
    // Fields and the calculation handler of an earlier opening are removed first, so a table
    // reopened without formulas keeps nothing of them.
    ds->ClearFields();
    ds->OnCalcFields = nullptr;
    if (!nnFormulaFields || nnFormulaFields->IsEmpty())
        return;
    // The definitions have to be current before the formulas are checked against them and the
    // fields are created from them.
    ds->UpdateFieldDefs();
    TFieldDefs *defs = ds->FieldDefs();
    // A formula of a field the reply lacks has nothing to fill.
    TNameValueList kept;
    for (int i = 0; i < nnFormulaFields->Count(); ++i)
        if (defs->IndexOf(nnFormulaFields->Name(i)) >= 0)
            kept.Add(nnFormulaFields->Name(i), nnFormulaFields->ValueFromIndex(i));
    // The shortened list replaces the frame's own, so a formula dropped here is also missing at
    // later openings unless the list is filled again.
    nnFormulaFields->SetText(kept.Text());
    if (nnFormulaFields->IsEmpty())
        return;
    // Once one field is created by hand, the others have to be too, so each definition gets a
    // field. Those with a formula become calculated text fields of 255 characters whatever type
    // the definition has, because the result is written as a string.
    for (int i = 0; i < defs->Count(); ++i) {
        const TFieldDef *def = defs->Items(i);
        if (nnFormulaFields->IndexOfName(def->Name) >= 0) {
            TField *f = new TWideStringField(ds, def->Name, 255);
            f->SetFieldKind(fkCalculated);
        } else {
            CreateFieldOfType(ds, def->Name, def->DataType, def->Size);
        }
    }
    // Set last, when the fields that the handler fills exist.
    ds->OnCalcFields = [this](TDataSet *d) { ClientDataSetCalcFields(d); };
}

void TGridFrame::ClientDataSetCalcFields(TDataSet *DataSet)
{
    if (!ksDM || !nnFormulaFields)
        return;
    auto *ds = static_cast<TClientDataSet *>(DataSet);
    for (int i = 0; i < nnFormulaFields->Count(); ++i) {
        // A formula whose field is not in the data set is skipped, and the remaining ones are
        // still calculated.
        TField *f = ds->FindField(nnFormulaFields->Name(i));
        if (!f)
            continue;
        QString formula = nnFormulaFields->ValueFromIndex(i);
        if (formula.startsWith(QLatin1Char('=')))
            formula.remove(0, 1); // the view specification's marker of a formula
        f->SetAsString(ksDM->CalcStringFormula(this, ds, formula, true, Current_ksViewId, QString(), QString(), &Filters,
                                               nullptr));
    }
}

// ---- posting --------------------------------------------------------------------------------------------

void TGridFrame::ClientDataSetBeforePost(TDataSet *DataSet)
{
    // 1: the products of the read-only amount fields
    if (CalcFields) {
        // The products are computed on each post, whether or not the user is editing in the grid.
        // They come before the checks below, so those already see the new amounts.
        for (int i = 0; i < CalcFields->Count(); ++i) {
            const QString name = CalcFields->Name(i);
            const QString sqlField = CalcFields->ValueFromIndex(i);
            const TPostFormula *formula = nullptr;
            // The texts in the table differ from each other, so at most one entry can match
            // although the loop runs to its end.
            for (const TPostFormula &p : kPostFormulas)
                if (sqlField == QString::fromUtf16(p.Text))
                    formula = &p;
            TField *target = DataSet->FindField(name);
            if (!formula) {
                // A field reference that names none of the products is a formula the server computes;
                // it is noted once, so that a misspelt one can be found.
                if (sqlField.contains(QLatin1Char('[')) && !LoggedFormulaFields.contains(name)) {
                    LoggedFormulaFields.append(name);
                    qWarning().noquote() << QStringLiteral("The formula \"%1\" of field %2 is not computed before posting.")
                                                    .arg(sqlField, name);
                }
                continue;
            }
            if (!target)
                continue;
            const Currency product = DataSet->FieldByName(QString::fromLatin1(formula->Quantity))->AsCurrency() *
                                     DataSet->FieldByName(QStringLiteral("CashValue"))->AsCurrency();
            // The mark has to be off before the write below, since these amount fields may be
            // read-only.
            target->ReadOnly = false;
            // The product is rounded to what the target can hold: 2.5 times 3 is 7.5, which a
            // whole-number field receives as 8 and a field with two decimals as 7.50.
            target->SetAsFloat(RoundTo(product, FieldDecimals(target)).ToDouble());
        }
    }

    // 2: the fields edited in the grid, only while the user edits there
    const bool gridFocused = GridHasFocus ? GridHasFocus() : Grid->hasFocus();
    // NePreverjajDaJeAktivenGrid waives only the focus condition; the grid must still allow
    // editing. When the GridHasFocus callback is set, it decides about the focus in place of the
    // grid widget.
    if (!Grid->AllowGridEditing || !(gridFocused || NePreverjajDaJeAktivenGrid) || !ksDM)
        return;
    TksDM &dm = *ksDM;
    TClientDataSet *specs = dm.ksViewSpecCDS.get();
    if (!specs->Active())
        return;
    // The lookups below move the cursor of the shared specification table. The guard puts it back
    // on every way out, including the EAbort, and mark is declared before the guard because the
    // guard refers to it.
    const TBookmark mark = specs->GetBookmark();
    auto restore = ScopeGuard([specs, &mark] {
        if (specs->BookmarkValid(mark))
            specs->GotoBookmark(mark);
    });
    auto *table = static_cast<TClientDataSet *>(DataSet);
    for (const QString &name : GridEditFields.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        TField *field = table->FindField(name);
        if (!field)
            continue;
        dm.LocateView(Current_ksViewId, false);
        // A field without a specification row for this view is not checked. The call that
        // determines whether the field is obligatory is given no field name, so the specification
        // table has to stand on the right row first.
        if (!kLocate(specs, QStringLiteral("ksViewId;FieldName"), {Variant(Current_ksViewId), Variant(name)}))
            continue;
        const bool required = dm.ViewSpecIsObligatory(table, true);
        QString message;
        if (!dm.CheckFieldConstraints(table, field, FirstWordOf(field->DisplayLabel()), true, true, true, !required, message)) {
            if (Grid->isVisible())
                SafeSetFocus(Grid);
            ShowInfoBox(message);
            // An exception out of BeforePost stops the post, so the row is not stored. The first
            // field that fails ends the loop, and the user sees one message at a time.
            throw EAbort();
        }
    }
}

// ---- auto refresh ---------------------------------------------------------------------------------------

void TGridFrame::AutoRefreshTimerTimer()
{
    // The timer rests while the refresh runs, so a slow refresh is not overtaken by the next tick.
    // The interval starts again only after the work is done.
    AutoRefreshTimer->stop();
    try {
        DoOnAutoRefresh();
    } catch (...) {
        // The timer stays off after a failed refresh; the user sees why through the application's handler.
        ReportUiError(std::current_exception());
        return;
    }
    // A hidden frame leaves its timer stopped, and this handler will not start it again.
    if (isVisible())
        AutoRefreshTimer->start();
}

void TGridFrame::DoOnAutoRefresh()
{
    if (!FrameCreated)
        return;
    if (AutoRefreshing) {
        // A call that arrives during a refresh only leaves a note. However many arrive, they are
        // merged into one repeat.
        OneMoreAutoRefresh = true;
        return;
    }
    {
        AutoRefreshing = true;
        // The guard clears the flag at the end of this inner block, also after an exception. It
        // has to be cleared before the repeat below, which would otherwise only leave another note
        // and refresh nothing.
        auto done = ScopeGuard([this] { AutoRefreshing = false; });
        const bool loading = ksDM && ksDM->LoadingMetadata;
        auto reload = [this] {
            ++AutoRefreshCount;
            DoRefreshDataSet(false, false, -1, true, false, false, -1, false, nullptr, -1);
        };
        if (IsOnDezaDizu) {
            // In this mode neither the active window, the focus, the frame's visibility nor an
            // open table is required, and new rows make no sound.
            if (!loading && !GetEmptyResult && !IsAutoRefreshForbidden() && DisplayType != 2)
                reload();
        } else {
            QWidget *active = QApplication::activeWindow();
            TClientDataSet *ds = ClientDataSet.get();
            if (!loading && dynamic_cast<IksGridMainHost *>(active) && !GetEmptyResult && isVisible() && !IsAutoRefreshForbidden() &&
                ds->Active() && DisplayType != 2 && ValidateActiveControl(active, Grid)) {
                // Only the row counts are compared: going from 10 to 12 rows is announced, but two
                // rows added while two others vanish are not.
                const int before = ds->RecordCount();
                reload();
                // New rows are announced; neither sound holds the refresh up.
                if (ds->Active() && ds->RecordCount() > before) {
                    PlaySound(QStringLiteral("DeviceFail"));
                    PlaySound(QStringLiteral("MailBeep"));
                }
            }
        }
    }
    if (OneMoreAutoRefresh) {
        // The note is cleared before events are processed, so a request that arrives during them
        // is not wiped out.
        OneMoreAutoRefresh = false;
        QCoreApplication::processEvents();
        DoOnAutoRefresh();
    }
}

// ---- the grid's colour ----------------------------------------------------------------------------------

void TGridFrame::SetGridColor()
{
    // The session's colour is used if it is valid, otherwise the window colour. The branches below
    // measure their choices against it.
    const TColor defaultColor = ksDM && ksDM->DefaultColor.isValid() ? QColorToColor(ksDM->DefaultColor) : TColor(clWindow);
    TColor colour = defaultColor;
    // This condition comes first, so an empty result or view mode darkens the grid even in the
    // views that have account colours.
    if (GetEmptyResult || ShowInViewMode) {
        colour = DarkerColor(defaultColor);
    } else if (Current_ksViewId == 801 || Current_ksViewId == 817) {
        const PCustomFilterInfo *filter = FindFilterInfoByFieldName(Filters, QString::fromLatin1(kBankAccountFilterField));
        const QString text = filter ? filter->DisplayText : QString();
        // Each of the two account groups has its own colour, with sky blue as the substitute when
        // that colour is already the default. This way the group always stands out from an
        // ordinary grid.
        if (text.contains(QLatin1String("SI56 0150 2")))
            colour = defaultColor == TColor(clCream) ? TColor(clSkyBlue) : TColor(clCream);
        else if (text.contains(QLatin1String("SI56 0150 3")))
            colour = defaultColor == TColor(clMoneyGreen) ? TColor(clSkyBlue) : TColor(clMoneyGreen);
        else
            colour = clWindow;
    }
    // A copy of the palette is changed and set back, so only the background role differs and the
    // grid's other colours stay.
    QPalette p = Grid->palette();
    p.setColor(QPalette::Base, ColorToQColor(colour));
    Grid->setPalette(p);
    GridColor = colour;
}
