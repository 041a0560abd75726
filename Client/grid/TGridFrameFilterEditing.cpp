// Editing a filter from its buttons on the filter panel and passing the change on: the filter dialog,
// the negation toggle, the copies to the synchronised grids of the screen window, the refresh-now rule and
// the screen window's caption from its root filters.
#include "Client/grid/EditFltr.h"
#include "Client/grid/GridHost.h"
#include "Client/grid/GridMetadata.h"
#include "Client/grid/TGridFrame.h"
#include "Client/grid/kFilterValueText.h"
#include "Client/controls/kSQLLookup.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/session/PFilterInfo.h"
#include "Client/session/TNameValueList.h"
#include "Client/session/TksDM.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/ui/DialogService.h"

#include <QApplication>
#include <QScrollArea>
#include <QTabBar>
#include <QVariant>
#include <QWidget>

#include <cstdlib>

namespace {

// Marker compared with a filter's SistemskaVrednost. It locks the filter only together with a
// non-empty user preference for the field, see FixedByUserPreference.
const QString FilterUserPreferenceFixed = QStringLiteral("\u00A7USERPREFERENCEFIXED\u00A7");

// Gives 0 both without a sender and for a sender without the property; CheckFilterViewSpec takes 0
// as "nothing to check".
int TagOf(const QObject *Sender)
{
    return Sender ? Sender->property("Tag").toInt() : 0;
}

// Changes are copied between the grids of a screen window when a grid synchronises 1 or 3.
bool CopiesChanges(const TGridFrame *frame) { return frame && (frame->SynchronizeFilters == 1 || frame->SynchronizeFilters == 3); }

bool FixedByUserPreference(const PCustomFilterInfo *filter)
{
    return filter->SistemskaVrednost == FilterUserPreferenceFixed && ksDM &&
           !ksDM->GetUserPreference(filter->FieldName).isEmpty();
}

// The view-specification row of the view and field (names compared ignoring case); false when there is none.
bool LocateViewSpecOfField(int ksViewId, const QString &FieldName)
{
    // On success the dataset stays on the row found, and CopyFilterDown reads its values from
    // there. The search walks the rows itself so that it can ignore the case of the names.
    TClientDataSet *spec = ksDM ? ksDM->ksViewSpecCDS.get() : nullptr;
    if (!spec || !spec->Active())
        return false;
    for (spec->First(); !spec->Eof(); spec->Next())
        if (MetaNumber(spec, "ksViewId", -1) == ksViewId &&
            MetaText(spec, "FieldName").compare(FieldName, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

// Returns true or throws, but does not return false. Besides checking, it moves the specification
// dataset to the filter's row, which EditFilterValue then reads.
bool TGridFrame::CheckFilterViewSpec(QObject *Sender)
{
    const int tag = TagOf(Sender);
    if (tag == 0)
        return true;
    TClientDataSet *spec = ksDM ? ksDM->ksViewSpecCDS.get() : nullptr;
    // The sign of the tag does not matter: 17 and -17 both look for row 17. A missing or closed
    // dataset ends in the exception, like an unknown id.
    if (spec && spec->Active() && spec->Locate(QStringLiteral("ksViewSpecId"), Variant(std::abs(tag)), 0))
        return true;
    throw Exception(DoLocalize(656, QStringLiteral("Filter ne obstaja v ksViewSpecId.")));
}

// Shows the dialog for one filter and, if value or negation changed, passes the change to the
// dependent filters and then to DoFilterChanged. A cancelled dialog or an unchanged value leaves
// without a refresh.
void TGridFrame::EditFilterValue(QObject *Sender)
{
    if (ksDM)
        ksDM->LocateView(Current_ksViewId, true);
    PFilterInfo *filter = FilterOfControl(Sender);
    // Called before the test for a missing filter, so an unknown tag is reported by the exception
    // instead of being passed over quietly.
    CheckFilterViewSpec(Sender);
    if (!filter || filter->Enabled == QLatin1String("0"))
        return;
    // These two kinds choose from the pick list, so with an empty one the dialog is not opened.
    if ((filter->ksSfkId == 4 || filter->ksSfkId == 8) && filter->PickList.isEmpty()) {
        ShowInfoBox(DoLocalize(655, QStringLiteral("Filter nima na voljo nobene vrednosti.")));
        return;
    }
    TClientDataSet *spec = ksDM ? ksDM->ksViewSpecCDS.get() : nullptr;
    // Read now, while the dataset stands on this filter's row; the dialog may move it before the
    // children are updated.
    const QStringList childFields = MetaText(spec, "ChildFields").split(QLatin1Char(';'), Qt::SkipEmptyParts);

    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct TCursorBack
    {
        // Qt keeps override cursors on a stack. The flag pairs the one set above with one restore,
        // although Restore runs both by hand and from the destructor; a second call would remove
        // somebody else's cursor.
        bool set = true;
        void Restore()
        {
            if (set)
                QApplication::restoreOverrideCursor();
            set = false;
        }
        // Covers an exception thrown while the dialog is being prepared, which would otherwise
        // leave the wait cursor on.
        ~TCursorBack()
        {
    RunClosingStep([&] { Restore(); });
}
    } cursor;
    TEditFilter dialog(this);
    dialog.Sender = this;
    dialog.FilterInfo = filter;
    dialog.ksViewSpecId = MetaNumber(spec, "ksViewSpecId", filter->ksViewSpecId);
    dialog.ksScreenViewId = Current_ksScreenViewId;
    dialog.ksScreenViewLayoutId = Current_ksScreenViewLayoutId;
    dialog.ksLayoutId = Current_ksLayoutId;
    const QString column = LayoutColumnName(filter->FieldName);
    // A column listed here wins even if its value is empty; Current_Diff_RangeValueAllowed is
    // asked only when it is not listed.
    if (Current_SVL_Diff_RangeValueAllowed && Current_SVL_Diff_RangeValueAllowed->IndexOfName(column) >= 0)
        dialog.RangeValueAllowed = Current_SVL_Diff_RangeValueAllowed->Value(column);
    else if (Current_Diff_RangeValueAllowed)
        dialog.RangeValueAllowed = Current_Diff_RangeValueAllowed->Value(column);
    // With nothing set for the layout both permissions come from the view specification.
    // MultiValueAllowed is filled only in this case.
    if (dialog.RangeValueAllowed.isEmpty()) {
        dialog.RangeValueAllowed = MetaText(spec, "RangeValueAllowed");
        dialog.MultiValueAllowed = MetaText(spec, "MultiValueAllowed");
    }
    // Negation and value are joined so that one comparison after the dialog notices a change in
    // either.
    const QString before = filter->Negation + filter->Value();
    if (auto *button = qobject_cast<QWidget *>(Sender)) {
        const QPoint corner = button->mapToGlobal(QPoint(0, 0));
        dialog.FilterX = corner.x();
        dialog.FilterY = corner.y();
        dialog.FilterW = button->width();
        dialog.FilterH = button->height();
    }
    // The normal cursor returns before the list or dialog appears, not at the end of the method.
    cursor.Restore();
    dialog.DoCreateComps(&dialog);

    // A single-value lookup without a key to type opens its list at once; the pick is accepted as chosen.
    // Without a list to open the dialog shows, so that the key can be typed.
    if (dialog.CurrentPage() == dialog.DropDown && !dialog.AllowRangeValue && !dialog.AllowMultiValue &&
        dialog.DropEOd->KeyLength == 0 && dialog.DropEOd->isEnabled() && dialog.DropEOd->OnDropDown) {
        // Leaving the list without a new choice does no harm: the comparison with the earlier
        // value below then ends the method.
        dialog.DropEOd->OnDropDown(dialog.DropEOd);
        dialog.ButtonVReduClick();
    } else if (Dialogs().ExecModalForm(&dialog) != QDialog::Accepted) {
        return;
    }
    if (filter->Negation + filter->Value() == before)
        return;
    // A user's choice replaces an emptiness marker. It is cleared before the test further down, so
    // the change then counts as a change of the layout.
    if (IsEmptinessFilterValue(filter->SistemskaVrednost))
        filter->SistemskaVrednost.clear();
    // Children that are not on this frame, or already hold this master value, are skipped.
    for (const QString &name : childFields) {
        PCustomFilterInfo *child = FindFilterInfoByFieldName(Filters, name);
        if (!child || child->MasterValue == filter->Value())
            continue;
        // Set before the value and the display text are worked out, because the display text is
        // looked up with the new master value. A child without SQL keeps its value and gets just a
        // new display text.
        child->MasterValue = filter->Value();
        if (!child->SQL.isEmpty())
            child->SetValue(child->SQL);
        if (ksDM)
            child->DisplayText = ksDM->FilterGetDisplayTextForValue(
                    this, child->FieldName, child->ksSfkId, child->ksViewSpecId, child->MasterValue, child->Value(),
                    child->PickValues, child->PickList, child->EditMask, child->DisplayFormat);
    }
    // A filter that still carries a system value does not mark the layout as changed.
    if (filter->SistemskaVrednost.isEmpty())
        SetLayoutChanged(true);
    DoFilterChanged(filter);
}

void TGridFrame::NegationBtnClick(QObject *Sender)
{
    PFilterInfo *filter = FilterOfControl(Sender);
    if (!filter || filter->Enabled == QLatin1String("0") || FixedByUserPreference(filter))
        return;
    // Anything other than "1" turns into "1", so an empty negation counts as not negated.
    filter->Negation = filter->Negation == QLatin1String("1") ? QStringLiteral("0") : QStringLiteral("1");
    SetLayoutChanged(true);
    DoFilterChanged(filter);
}

// Brings the target's filter for the same field to the source's value, creating it if needed. It
// does not call DoFilterChanged on the target, so a copy does not set off further copies or a
// reload there.
void TGridFrame::CopyFilterDown(const PFilterInfo *FilterInfo, TGridFrame *Target)
{
    auto *target = static_cast<PFilterInfo *>(FindFilterInfoByFieldName(Target->Filters, FilterInfo->FieldName));
    // A missing filter is created only if the target's view knows the field; otherwise the change
    // is dropped for that grid. The successful search also proves that ksDM is set.
    if (!target && LocateViewSpecOfField(Target->Current_ksViewId, FilterInfo->FieldName)) {
        TClientDataSet *spec = ksDM->ksViewSpecCDS.get();
        ksDM->LocateSfk(MetaNumber(spec, "ksSfkId", -1));
        // The source's override values go along, while visibility, enabling and permission to be
        // empty come from the target's own specification row.
        TFilterOverrides overrides;
        overrides.VrednostIzOverridov = FilterInfo->VrednostIzOverridov;
        overrides.EmptyAllowedIzOverridov = FilterInfo->EmptyAllowedIzOverridov;
        overrides.EnabledIzOverridov = FilterInfo->EnabledIzOverridov;
        overrides.VisibleIzOverridov = FilterInfo->VisibleIzOverridov;
        overrides.NegationIzOverridov = FilterInfo->NegationIzOverridov;
        overrides.VrednostBrezOverrida = FilterInfo->VrednostBrezOverrida;
        overrides.EmptyAllowedBrezOverrida = FilterInfo->EmptyAllowedBrezOverrida;
        overrides.EnabledBrezOverrida = FilterInfo->EnabledBrezOverrida;
        overrides.VisibleBrezOverrida = FilterInfo->VisibleBrezOverrida;
        overrides.NegationBrezOverrida = FilterInfo->NegationBrezOverrida;
        target = Target->CreateFilter(MetaNumber(spec, "ksViewSpecId", -1), false, Target->FilterFPanel,
                                      FilterInfo->Value(), FilterInfo->Negation, MetaText(spec, "FilterVisible"),
                                      MetaText(spec, "FilterEnabled"), MetaText(spec, "EmptyAllowed"), false, nullptr,
                                      nullptr, efNone, overrides);
    }
    if (!target)
        return;
    // Applied to a filter just created as well, because the display text is not among the
    // arguments of CreateFilter.
    target->SetValue(FilterInfo->Value());
    target->Negation = FilterInfo->Negation;
    target->DisplayText = FilterInfo->DisplayText;
    Target->RefreshFilterPanel();
}

// Common end of both edits: records the change, copies it to the related grids and refreshes this
// one. The branches exclude each other, so a change goes down or up, not both ways.
void TGridFrame::DoFilterChanged(PFilterInfo *FilterInfo)
{
    FilterInfo->ModifiedByUser = true;
    // The list maps a field to an alias, and the value is stored under the alias.
    // FilterAliasValues must exist whenever KeepFilterAliases does.
    if (KeepFilterAliases && KeepFilterAliases->IndexOfName(FilterInfo->FieldName) >= 0)
        FilterAliasValues->SetValue(KeepFilterAliases->Value(FilterInfo->FieldName), FilterInfo->Value());

    auto *screen = dynamic_cast<TGridScreenHost *>(Owner);
    if (IsMasterView && screen && CopiesChanges(screen->DetailFrame)) {
        CopyFilterDown(FilterInfo, screen->DetailFrame);
        // The sub-detail is reached only if the detail takes copies too and the sub-detail's tabs
        // are visible.
        if (screen->TabControlVisible(screen->SubDetailTabControl) &&
            CopiesChanges(screen->SubDetailFrame))
            CopyFilterDown(FilterInfo, screen->SubDetailFrame);
    } else if (IsDetailView && !IsOnEdit && !IsIndependentOnEdit && !IsOnWizard && screen &&
               CopiesChanges(screen->SubDetailFrame)) {
        CopyFilterDown(FilterInfo, screen->SubDetailFrame);
    } else if (!IsMasterView && CopiesChanges(this) && ParentFrame) {
        // Up to the parent: value and display text; the parent keeps its own negation.
        if (PCustomFilterInfo *parentFilter = FindFilterInfoByFieldName(ParentFrame->Filters, FilterInfo->FieldName)) {
            // Set directly, so the parent redraws its panel but does not reload its rows.
            parentFilter->SetValue(FilterInfo->Value());
            parentFilter->DisplayText = FilterInfo->DisplayText;
            ParentFrame->RefreshFilterPanel();
        }
    }

    RefreshAfterFilterChange();
}

void TGridFrame::RefreshAfterFilterChange()
{
    int shown = 0;
    // Counts filters that are visible and not disabled. Without ksDM the count stays 0, which
    // leads to an immediate refresh.
    for (const PCustomFilterInfo *f : Filters)
        if (ksDM && ksDM->FilterJeVisible(f, GetOwnerDDMode()) && f->Enabled != QLatin1String("0"))
            ++shown;
    // With several filters on the panel the user sets them all and refreshes once; the changed value stays
    // red until then.
    const bool now = shown <= 1 || (ExecuteSQLOnStartUp != 0 && ExecuteSQLOnStartUp != 3 &&
                                    (ExecuteSQLOnStartUp != 2 || GridWasAlreadyOpened));
    // With two filters shown, an ExecuteSQLOnStartUp of 1 refreshes at once, 0 and 3 wait for the
    // user, and 2 refreshes once the grid has been opened before.
    if (now)
        DoRefreshDataSet(false, true, -1, false, false, false, -1, false, nullptr, -1);
    else
        RefreshFilterPanel();
    if (IsMasterView)
        RefreshRootFilters();
}

void TGridFrame::RefreshRootFilters()
{
    auto *screen = dynamic_cast<TGridScreenHost *>(Owner);
    if (!IsMasterView || !screen || screen->Root_FilterValues.isEmpty())
        return;
    // The caption belongs to the first tab; on a later one it is left as it is.
    if (screen->MasterTabControl && screen->MasterTabControl->currentIndex() > 0)
        return;
    QString caption;
    for (const QString &line : screen->Root_FilterValues) {
        // Only the part before "=" is used, as the field name; value and label come from the live
        // filter, giving for example "Year: 2020, Store: Main".
        const PCustomFilterInfo *f = FindFilterInfoByFieldName(Filters, line.section(QLatin1Char('='), 0, 0));
        if (!f)
            continue;
        if (!caption.isEmpty())
            caption += QStringLiteral(", ");
        caption += f->Caption + QStringLiteral(": ") + f->DisplayText;
    }
    // Also called when no filter matched, and then with an empty caption.
    screen->ShowRootFilterCaption(caption);
}
