// The grid's data request and the loading of its reply: the frame writes its part of the host's request
// document, sends it through the data module, loads the reply's data packet into its table, keeps the
// user's row and shows any failure in its error panel instead of the grid.
#include "Client/grid/TGridFrame.h"

#include "Client/helpers/kClientTextIds.h"
#include "Client/helpers/kLocalization.h"
#include "Client/transport/TChart.h"
#include "Client/transport/TScheduler.h"

#include "Client/controls/kCSFooterControl.h"
#include "Client/grid/GridHost.h"
#include "Client/grid/GridMetadata.h"
#include "Client/grid/PContextInfo.h"
#include "Client/helpers/kBase64Texts.h"
#include "Client/helpers/kDataSetHelpers.h"
#include "Client/helpers/kDateHelpers.h"
#include "Client/helpers/kFileHelpers.h"
#include "Client/helpers/kFilterInfo.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kNewRequest.h"
#include "Client/helpers/kOtherHelpers.h"
#include "Client/helpers/kShellHelpers.h"
#include "Client/helpers/kSmallHelpers.h"
#include "Client/session/TNameValueList.h"
#include "Client/session/TksDM.h"
#include "Platform/data/Aggregates.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/IndexDefs.h"
#include "Platform/rtl/Compression.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/ui/Sound.h"
#include "Platform/xml/XMLNodeBytes.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

// The marker of a text that stands for the server's collected messages.
const QString kCollectedMessages = QStringLiteral("§§");

// A word at a time and without an early way out: the text is the reply's Base64, tens of megabytes, and
// almost always plain ASCII, so the loop that ORs words together is the one worth making fast.
bool IsAsciiText(QByteArrayView bytes)
{
    // The words are copied with memcpy, so the text needs no alignment. A text of 45 bytes takes
    // one block of 32, one word of 8 and five single bytes. The mask then looks at the top bit of
    // each byte, which UTF-8 sets in the bytes of characters beyond ASCII. An empty text counts as
    // ASCII.
    const char *at = bytes.data();
    qsizetype left = bytes.size();
    quint64 any = 0;
    for (; left >= 32; at += 32, left -= 32) {
        quint64 w[4];
        std::memcpy(w, at, sizeof w);
        any |= w[0] | w[1] | w[2] | w[3];
    }
    for (; left >= 8; at += 8, left -= 8) {
        quint64 w;
        std::memcpy(&w, at, sizeof w);
        any |= w;
    }
    for (; left > 0; ++at, --left)
        any |= quint8(*at);
    return (any & 0x8080808080808080ULL) == 0;
}

// Base64 is four characters for three bytes; the reply's own cap bounds the text already.
// The local indexes outlive a load, but those of fields the new rows lack (the grouping fields of a
// grouped layout's rows after a plain one) index nothing: kept, the next sort would look for them.
void DropIndexesOfMissingFields(TClientDataSet *ds)
{
    TIndexDefs *defs = ds->IndexDefs();
    // The walk goes backwards because deleting an index moves the later ones down.
    for (int i = defs->Count() - 1; i >= 0; --i) {
        const TIndexDef *def = defs->Items(i);
        // A compound index needs all its fields: one on "A;B" goes as soon as B is missing. An
        // index without field names is kept.
        bool present = true;
        for (const QString &name : def->Fields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            present = present && ds->FindField(name.trimmed());
        if (!present)
            defs->Delete(i);
    }
}

void CheckClientDataSize(TksDM &dm, qsizetype characters)
{
    // The decoded size is worked out from the length, 8000 characters giving 6000 bytes, so a text
    // that is too large is refused before anything is decoded. Dividing first keeps the product
    // from overflowing.
    if (characters / 4 * 3 > kMaxInflatedSize)
        throw Exception(dm.DoLocalize(100311, QStringLiteral("Podatki strežnika so preobsežni.")));
}

bool IsField(const TClientDataSet *ds, const QString &name)
{
    // The tests run from left to right, so the field is looked up just for a given name in an open
    // table. Callers can pass names from the metadata that may be empty.
    return !name.isEmpty() && ds->Active() && ds->FindField(name) != nullptr;
}

// The key of the current row as a number; -1 when it is none.
int CurrentKey(const TClientDataSet *ds, const QString &keyField)
{
    // A missing field, an empty table and a key that is no number all give -1, which the refresh
    // also uses for "no row to return to".
    if (!IsField(ds, keyField) || ds->IsEmpty())
        return -1;
    return StrToIntDef(ds->FindField(keyField)->AsString().trimmed(), -1);
}

void GoToRowOrLast(TClientDataSet *ds, int rowNumber)
{
    // Row numbers start at 1, and a smaller one leaves the cursor alone. A number past the end
    // goes to the last row: row 12 of 9 becomes row 9.
    if (ds->IsEmpty() || rowNumber < 1)
        return;
    ds->SetRecNo(std::min(rowNumber, ds->RecordCount()));
}

// The field of a kept alias's value "[Field]"; null for any other value or a field the table lacks.
TField *AliasField(TClientDataSet *ds, const QString &aliasValue)
{
    // The value "[Date]" gives the field Date. A value without both brackets is no field
    // reference, and "[]" gives an empty name, which IsField turns down.
    const QString value = aliasValue.trimmed();
    if (!value.startsWith(QLatin1Char('[')) || !value.endsWith(QLatin1Char(']')))
        return nullptr;
    const QString fieldName = value.mid(1, value.size() - 2);
    return IsField(ds, fieldName) ? ds->FindField(fieldName) : nullptr;
}

bool LocateKey(TClientDataSet *ds, const QString &keyField, int key)
{
    return IsField(ds, keyField) && ds->Locate(keyField, Variant(key), {});
}

} // namespace

int TGridFrame::LevelRequestType() const
{
    // The info desk is tested before the level, so its own type wins whatever level flag is set.
    // The refresh uses this number when the caller gave no request type.
    if (IsOnDezaDizu)
        return 116;
    if (IsMasterView)
        return 2;
    if (IsSubDetailView)
        return 131;
    return 3;
}

bool TGridFrame::DoRefreshDataSet(bool CreateFilters, bool RefreshedByUser, int ActAsTreeExpandId, bool TrySavePosition,
                                  bool ResetFilters, bool SortFieldsReseted, int kuaRequestTypeId,
                                  bool ResetFiltersWithSQL, PContextInfo *ContextInfo, int TryRefreshOnlyThisId)
{
    // The arguments are in another order here than in the method called, so a change to either
    // list has to be checked against the other by position. This way in never asks for the current
    // record only, nor for a row to return to.
    return xDoRefreshDataSet(CreateFilters, ActAsTreeExpandId, TrySavePosition, TryRefreshOnlyThisId, false,
                             ResetFilters, SortFieldsReseted, kuaRequestTypeId, RefreshedByUser, ResetFiltersWithSQL,
                             ContextInfo, -1);
}

bool TGridFrame::DoRefreshDataSet(bool CreateFilters, bool RefreshedByUser)
{
    // The short form refreshes without a tree node, a kept position, a filter reset or a single
    // row.
    return DoRefreshDataSet(CreateFilters, RefreshedByUser, -1, false, false, false, -1, false, nullptr, -1);
}

void TGridFrame::SimpleFilterBtnClick()
{
    // The refresh also returns true after a failure that it has shown itself. The grid's
    // visibility is therefore tested too, so the focus does not go to a grid hidden behind the
    // error panel.
    AddToSearchedValues(SimpleFilter->currentText());
    if (DoRefreshDataSet(false, true, -1, true, false, false, -1, false, nullptr, -1) && Grid->isVisible())
        Grid->setFocus();
}

// ---- the request's texts ---------------------------------------------------------------------------------

QString TGridFrame::SortFieldsText()
{
    // Groupings come before plain sort fields, so rows are ordered by group first. The number
    // after the equals sign is 1 for a grouping, 2 for one that is not in effect and 0 for a sort
    // field. Customer grouped with code 1 and Date sorted with value 1 give "Customer=1;Date
    // DESC=0".
    QStringList parts;
    for (int i = 0; i < Current_Diff_FGroupBy->Count(); ++i) {
        const QString field = Current_Diff_FGroupBy->Name(i);
        const QString code = Current_Diff_FGroupBy->ValueFromIndex(i);
        if (field.isEmpty())
            continue;
        // This is asked for codes 1 and 2 only, as codes 3 and 4 are written with 2 in any case. A
        // code containing "5=" is passed on whole behind the field's name.
        const auto disabled = [&] {
            return TGridScreenHost::DisabledGroupBy(Current_ksViewId, field, Filters, Current_Diff_FGroupBy.get(),
                                            Current_Diff_FSum.get());
        };
        if (code == QLatin1String("1"))
            parts << field + (disabled() ? QStringLiteral("=2") : QStringLiteral("=1"));
        else if (code == QLatin1String("2"))
            parts << field + QStringLiteral(" DESC") + (disabled() ? QStringLiteral("=2") : QStringLiteral("=1"));
        else if (code == QLatin1String("3"))
            parts << field + QStringLiteral("=2");
        else if (code == QLatin1String("4"))
            parts << field + QStringLiteral(" DESC=2");
        else if (code.contains(QLatin1String("5=")))
            parts << field + QLatin1Char('=') + code;
    }
    // The value 1 sorts downwards; other values sort upwards. Entries without a field name are
    // left out.
    for (int i = 0; i < Current_Diff_SortFields->Count(); ++i) {
        const QString field = Current_Diff_SortFields->Name(i);
        if (field.isEmpty())
            continue;
        parts << field + (Current_Diff_SortFields->ValueFromIndex(i) == QLatin1String("1") ? QStringLiteral(" DESC=0")
                                                                                             : QStringLiteral("=0"));
    }
    return parts.join(QLatin1Char(';'));
}

QString TGridFrame::VisibleFieldsText() const
{
    // A field is left out just when the visibility list names it with 0. One that the list does
    // not mention counts as visible.
    QStringList lines;
    for (int i = 0; i < Current_Diff_DisplayLabel->Count(); ++i) {
        const QString name = Current_Diff_DisplayLabel->Name(i);
        if (Current_SVL_Diff_Visible->IndexOfName(name) < 0 || Current_SVL_Diff_Visible->Value(name) != QLatin1String("0"))
            lines << name + QStringLiteral("=1");
    }
    return lines.join(QStringLiteral("\r\n"));
}

void TGridFrame::ReadLayoutDifferences(bool CreateFilters, bool ResetFilters)
{
    // The sort is the arrangement's; the layout lists are read around it.
    const QString sort = Current_Diff_SortFields->Text();
    // The id is compared with -1 first, so no layout is looked up for a view that has none.
    const bool layoutFound = Current_ksLayoutId != -1 && ksDM->ksLayoutCDS->Active() && ksDM->LocateLayout(Current_ksLayoutId);
    if ((CreateFilters || ResetFilters) && layoutFound) {
        // When only the filters are reset, the layout is found but its lists stay as they are. A
        // layout without its own footer or summary text gets the localized default.
        if (CreateFilters) {
            FillLayoutDifferences(Current_ksLayoutId, Current_ksScreenViewLayoutId);
            if (Current_Print_GroupByFooterText.isEmpty())
                Current_Print_GroupByFooterText = ksDM->DoLocalize(kPrintGroupByFooterTextId, QStringLiteral("Skupaj"));
            if (Current_Print_SummaryText.isEmpty())
                Current_Print_SummaryText = ksDM->DoLocalize(kPrintSummaryTextId, QStringLiteral("Skupaj"));
        }
    } else if (CreateFilters) {
        // Without a layout the lists are emptied and then filled from the view's specifications.
        // When a layout id is set but its row was not found, they stay empty.
        ClearLayoutDifferences();
        if (Current_ksLayoutId == -1)
            FillLayoutDifferencesFromViewSpecs(Current_ksViewId);
    }
    // Filling the lists can overwrite the sort, so the one saved at the start is put back in every
    // case.
    Current_Diff_SortFields->SetText(sort);
}

// ---- the refresh ---------------------------------------------------------------------------------------------

bool TGridFrame::LoadEndsAtOpening(bool &Result)
{
    // A true return ends the refresh, and Result is then what the refresh gives back. Having
    // nothing to send counts as success.
    IXMLRequest *slot = RequestSlot();
    if (!ksDM || !slot || slot->IsNull()) {
        LastRefreshOutcome = TRefreshOutcome::NothingSent;
        Result = true;
        return true;
    }
    if (FrameType != 0) {
        // A special frame shows no grid: its content follows the parent's row.
        LastRefreshOutcome = TRefreshOutcome::NothingSent;
        Result = RefreshSpecialFrame();
        return true;
    }
    return false;
}

bool TGridFrame::xDoRefreshDataSet(bool CreateFilters, int ActAsTreeExpandId, bool TrySavePosition,
                                   int TryRefreshOnlyThisId, bool TryRefreshOnlyCurrentRecord, bool ResetFilters,
                                   bool SortFieldsReseted, int kuaRequestTypeId, bool RefreshedByUser,
                                   bool ResetFiltersWithSQL, PContextInfo *ContextInfo, int TrySavePosition_UseThisId)
{
    // The call is noted before the early exits, so refreshes that send nothing are in the list
    // too.
    RefreshCalls.push_back({CreateFilters, kuaRequestTypeId, RefreshedByUser, ResetFiltersWithSQL, SortFieldsReseted});
    // 1
    LastSearchedValue.clear();
    LastSearchedField.clear();
    if (bool done = true; LoadEndsAtOpening(done))
        return done;
    // LoadEndsAtOpening has ruled out a missing data module, request slot and document, so they
    // are used below without a test.
    IXMLRequest *slot = RequestSlot();
    TksDM &dm = *ksDM;
    TClientDataSet *ds = ClientDataSet.get();

    // 2-3
    if (DisplayType == 2 && ActAsTreeExpandId == RootPositionId)
        ActAsTreeExpandId = -1;
    // This flag and the hourglass cursor are taken back by the guard below, whichever way the
    // refresh ends.
    Refreshing = true;
    // -2: the request carries no tree position.
    int treePositionValue = -2;
    // The first flag that holds chooses the text, so the place of the grid goes before its level.
    // When none holds, nothing is logged.
    const char *startText = IsOnEdit               ? "Začetek osveževanja DETAIL EDIT GRIDa"
                            : IsOnWizard           ? "Začetek osveževanja WIZARD GRIDa"
                            : IsOnDezaDizu         ? "Začetek osveževanja INFO DESK GRIDa"
                            : IsIndependentOnEdit  ? "Začetek osveževanja GRID ON DEMANDa"
                            : IsSubDetailView      ? "Začetek osveževanja SUBDETAIL GRIDa"
                            : IsDetailView         ? "Začetek osveževanja DETAIL GRIDa"
                            : IsMasterView         ? "Začetek osveževanja MASTER GRIDa"
                                                   : nullptr;
    if (startText)
        dm._ClientTimeLog(QString::fromUtf8(startText), IsOnEdit ? 2 : 1);

    // 4: from here on every error ends in the error panel.
    SetHourglassCursor();
    // These variables stand before the guard because it reads them at the end. An id of -1 means
    // there is no override to cancel, and the code below sets it back to -1 as soon as it has
    // cancelled one itself.
    bool detached = false;
    int viewOverrides = -1;
    int viewSpecOverrides = -1;
    // The guard runs on the early returns and on an abort as well. Without it an exit in the
    // middle would leave the overrides in the shared metadata and the grid frozen.
    auto finish = ScopeGuard([&] {
        if (viewOverrides != -1)
            dm.CancelViewOverrides(viewOverrides);
        if (viewSpecOverrides != -1)
            dm.CancelViewSpecOverrides(viewSpecOverrides);
        if (detached) {
            Grid->setUpdatesEnabled(true);
            ds->EnableControls();
        }
        Refreshing = false;
        SetDefaultCursor();
    });

    bool keepPosition = false;
    bool singleRow = false;
    bool layoutSave = false;
    int restoreKey = -1, restoreRow = -1;
    QByteArray bookmark;
    std::optional<QHash<QString, int>> previous; // the tree's rows before the refresh: key -> grp__Visible
    QString treePositionField;
    // The rows shown before this refresh, as long as nothing has replaced them: a refresh that fails on
    // the way keeps them, marked as not current.
    bool earlierRowsShown = ds->Active() && !ds->IsEmpty();
    try {
        // The formula fields are collected again from the view specifications further down, so
        // those of the previous refresh have to go first.
        const IXMLBody body = slot->Body();
        // 5-8
        body.Lookup().Clear();
        GridConvertFields.clear();
        nnFormulaFields->Clear();
        // A position can be kept when the caller names a row or when there are rows to take it
        // from. The info desk keeps none, as its table is replaced from its own store.
        keepPosition = TrySavePosition && !IsOnDezaDizu &&
                       (TrySavePosition_UseThisId != -1 || (ds->Active() && !ds->IsEmpty()));
        // A refresh of the current record becomes one by id, with the id read before the table is
        // changed.
        if (TryRefreshOnlyCurrentRecord && IsField(ds, PrimaryIndexFields))
            TryRefreshOnlyThisId = CurrentKey(ds, PrimaryIndexFields);
        singleRow = SingleRowRefreshAllowed(TryRefreshOnlyThisId, 7);
        layoutSave = IsSaveLayoutRequest(kuaRequestTypeId);
        // 9
        ResetForLoad(CreateFilters, layoutSave);

        // 10: the position to restore, taken before anything is asked
        ds->DisableControls();
        // The flag is set once both the table's controls and the grid's painting are off, and
        // tells the guard to switch them on again.
        Grid->setUpdatesEnabled(false);
        detached = true;
        Grid->SelectedRows().Clear();
        // The row to return to comes from the context, else from the id the caller gave, else from
        // the single row asked for, else from the current row. A table without the key field is
        // remembered by bookmark. Except with a context, the row number is noted too, as the
        // fallback when the key is no longer there.
        if (ContextInfo) {
            ContextPosition(*ContextInfo, restoreKey, restoreRow);
            keepPosition = keepPosition || restoreKey != -1;
        } else if (TrySavePosition_UseThisId != -1) {
            restoreKey = TrySavePosition_UseThisId;
            restoreRow = ds->Active() ? ds->RecNo() : -1;
        } else if (keepPosition) {
            if (TryRefreshOnlyThisId == -1) {
                if (IsField(ds, PrimaryIndexFields))
                    restoreKey = CurrentKey(ds, PrimaryIndexFields);
                else
                    bookmark = ds->GetBookmark();
                restoreRow = ds->RecNo();
            } else {
                restoreKey = TryRefreshOnlyThisId;
                restoreRow = ds->RecNo();
            }
        }
        // The filter is dropped after the row number is read, and with it off the loop below also
        // reaches rows it had hidden. A filter set again on the way is switched on near the end of
        // the loading.
        if (DisplayType != 5) {
            ds->SetFiltered(false);
            ds->SetFilter(QString());
        }
        if (DisplayType == 4 && ds->Active() && IsField(ds, QStringLiteral("grp__Visible")) && IsField(ds, PrimaryIndexFields)) {
            // Only each row's open or closed state goes over to the new rows, read without moving the cursor.
            previous.emplace();
            // The field objects are looked up once, before the loop, as it may run over many rows.
            // Where two rows share a key, the later one's state stays.
            const TField *prevKey = ds->FindField(PrimaryIndexFields);
            const TField *prevVisible = ds->FindField(QStringLiteral("grp__Visible"));
            previous->reserve(ds->RecordCount());
            for (int r = 0, n = ds->RecordCount(); r < n; ++r)
                ds->ReadViewRow(r, [&] { previous->insert(prevKey->AsString(), prevVisible->AsInteger()); });
        }

        // 11-15: the view with the layout's overrides
        dm.LocateView(Current_ksViewId, true);
        // The layout's overrides change what the view's metadata says until they are cancelled
        // below, so the tree fields and the master connections have to be read in between.
        if (dm.ksLayoutCDS->Active())
            viewOverrides = dm.ApplyViewOverrides(Current_ksLayoutId);
        // The view is located again after the overrides were applied, so that the fields below are
        // read from its row.
        dm.LocateView(Current_ksViewId, true);
        DecideEmptyResult(singleRow, RefreshedByUser, CreateFilters, SortFieldsReseted, ContextInfo);
        treePositionField = MetaText(dm.ksViewCDS.get(), "TreePositionField");
        // The grouping tree asks from its root node; the filter items that choose another node write theirs.
        if (DisplayType == 4 && !treePositionField.isEmpty())
            treePositionValue = RootPositionId;
        TreeImageIndexField = MetaText(dm.ksViewCDS.get(), "TreeImageIndexField");
        TreeSelectedIndexField = MetaText(dm.ksViewCDS.get(), "TreeSelectedIndexField");
        const QString treeMemberIdField = MetaText(dm.ksViewCDS.get(), "TreeMemberIdField");
        // 15: the master connections of a dependent grid
        TMasterConnections connections;
        if (DependsOnMaster())
            ResolveMasterConnections(connections);
        // The load goes on as usual for a hidden detail; the empty panel is put over it at the
        // very end.
        HiddenDetail = connections.HideDetail;
        // The id is reset to -1 after this, so the guard does not cancel the same overrides a
        // second time.
        if (viewOverrides != -1)
            dm.CancelViewOverrides(viewOverrides);
        viewOverrides = -1;

        // 16-17
        if (dm.ksViewSpecCDS->Active())
            viewSpecOverrides = dm.ApplyViewSpecOverrides(*slot);
        // The specification overrides are in force here, so lists filled from the view's
        // specifications include them.
        ReadLayoutDifferences(CreateFilters, ResetFilters);

        // 18
        if (!IsOnEdit && !SimpleFilter->currentText().isEmpty() && SimpleFilterL->currentIndex() < 0) {
            // A quick-filter text without a chosen column cannot be applied, so nothing is sent.
            // The false result tells the caller that the refresh stopped and the rows are still
            // the earlier ones.
            ShowInfoBox(dm.DoLocalize(516, QStringLiteral("Označiti morate polje, po katerem želite filtrirati podatke.")));
            LastRefreshOutcome = TRefreshOutcome::Stopped;
            return false;
        }

        // 19-21: the filter items
        TFilterItemsPass items;
        // The pass object carries the caller's wishes into WriteFilterItems and brings back the
        // tree node a filter item has chosen. A false result stops the refresh before anything is
        // sent.
        items.CreateFilters = CreateFilters;
        items.ResetFilters = ResetFilters;
        items.ResetFiltersWithSQL = ResetFiltersWithSQL;
        items.LayoutSave = layoutSave;
        items.RefreshedByUser = RefreshedByUser;
        items.ActAsTreeExpandId = ActAsTreeExpandId;
        items.ContextInfo = ContextInfo;
        items.TreePositionField = treePositionField;
        items.TreeMemberIdField = treeMemberIdField;
        items.Connections = connections.Lines;
        items.CompoundConnections = connections.Compound;
        items.ConnectionText = connections.Text;
        if (!WriteFilterItems(items)) {
            LastRefreshOutcome = TRefreshOutcome::Stopped;
            return false;
        }
        // The value -2 means that no filter item chose a node, and then the root set above stays.
        // A node 17 from a filter item replaces it.
        if (items.TreePositionValue != -2)
            treePositionValue = items.TreePositionValue;
        TClientDataSet *specs = dm.ksViewSpecCDS.get();
        if (specs->Active()) {
            const QStringList iconFields = IconFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
            // The table holds the specifications of more than one view, so rows of other views are
            // skipped.
            for (specs->First(); !specs->Eof(); specs->Next()) {
                if (MetaNumber(specs, "ksViewId", -1) != Current_ksViewId)
                    continue;
                const QString name = MetaText(specs, "FieldName");
                const QString images = MetaText(specs, "PickImageIndexes");
                const QString values = MetaText(specs, "PickValues");
                if (!images.isEmpty() && !values.isEmpty() && iconFields.contains(name, Qt::CaseInsensitive)) {
                    // Values and images are paired by position. For a field Status, the values
                    // "A;B;C" and the images "4;7" give Status_A=4 and Status_B=7, and C gets no
                    // icon because the shorter list ends the loop.
                    const QStringList i = images.split(QLatin1Char(';')), v = values.split(QLatin1Char(';'));
                    for (qsizetype k = 0; k < std::min(i.size(), v.size()); ++k)
                        nnIconValues->Add(name + QLatin1Char('_') + v.at(k), i.at(k));
                }
                const QString sqlField = MetaText(specs, "SQLFieldName");
                // An SQL field name that begins with an equals sign is a formula and is kept under
                // the field's name.
                if (sqlField.startsWith(QLatin1Char('=')))
                    nnFormulaFields->Add(name, sqlField);
            }
        }

        // 22-24: the body settings and the level's texts
        if (singleRow)
            GetEmptyResult = false;
        // For a single row the flag was just cleared, since an empty answer would lose the row
        // being refreshed.
        body.Set_DMxGetEmptyResultSet(GetEmptyResult);
        if (layoutSave) {
            body.Set_ExecuteSQLOnStartup(ExecuteSQLOnStartUp);
            body.Set_ApplyFilterValues(ApplyFilterValues);
        }
        body.Set_IgnoreRequiredFields(IgnoreRequiredFields);
        body.Set_Print_Landscape(Print_Landscape);
        body.Set_Diff_FilterCaption(layoutSave ? Current_Diff_Caption->Text() : QString());
        // Saving a layout sends the full label list, hidden fields included. An ordinary load
        // sends just the names of the visible ones.
        const QString visible = layoutSave ? Current_Diff_DisplayLabel->Text() : VisibleFieldsText();
        if (viewSpecOverrides != -1)
            dm.CancelViewSpecOverrides(viewSpecOverrides);
        viewSpecOverrides = -1;
        const QString sort = SortFieldsText();
        // The three levels have the same settings under different setter names, so the setters are
        // passed in as member pointers. Their order in the calls below must match this list, as
        // swapped setters would still compile. Widths are written for a saved layout alone.
        const auto writeLevel = [&](auto setVisible, auto setFunctions, auto setRequired, auto setSort, auto setType,
                                    auto setSum, auto setWidths) {
            (body.*setVisible)(visible);
            (body.*setFunctions)(Current_Diff_AgregateFunction->Text());
            (body.*setRequired)(Current_Diff_RequiredFields->Text());
            (body.*setSort)(sort);
            (body.*setType)(DisplayType);
            (body.*setSum)(Current_Diff_FSum->Text());
            if (layoutSave)
                (body.*setWidths)(Current_Diff_DisplayWidth->Text());
        };
        // Anything that is neither master nor subdetail is written as a detail, in line with the
        // last case of LevelRequestType.
        if (IsMasterView)
            writeLevel(&TXMLBody::Set_Master_VisibleFields, &TXMLBody::Set_Master_AgregateFunctionFields,
                       &TXMLBody::Set_Master_RequiredFields, &TXMLBody::Set_Master_SortFields,
                       &TXMLBody::Set_Master_DisplayType, &TXMLBody::Set_Master_FSum, &TXMLBody::Set_Master_DisplayWidths);
        else if (IsSubDetailView)
            writeLevel(&TXMLBody::Set_SubDetail_VisibleFields, &TXMLBody::Set_SubDetail_AgregateFunctionFields,
                       &TXMLBody::Set_SubDetail_RequiredFields, &TXMLBody::Set_SubDetail_SortFields,
                       &TXMLBody::Set_SubDetail_DisplayType, &TXMLBody::Set_SubDetail_FSum,
                       &TXMLBody::Set_SubDetail_DisplayWidths);
        else
            writeLevel(&TXMLBody::Set_Detail_VisibleFields, &TXMLBody::Set_Detail_AgregateFunctionFields,
                       &TXMLBody::Set_Detail_RequiredFields, &TXMLBody::Set_Detail_SortFields,
                       &TXMLBody::Set_Detail_DisplayType, &TXMLBody::Set_Detail_FSum, &TXMLBody::Set_Detail_DisplayWidths);

        // 25
        if (!singleRow && !layoutSave && !GetEmptyResult && !body.DMxGetEmptyResultSet() && !IsOnEdit &&
            !IsIndependentOnEdit)
            CheckRequiredFilters(CreateFilters || ResetFilters);
        // 26: a wizard asked outside its arrangement closes as a retry, and the data module repeats the
        // server's question.
        if (IsOnWizard && !ArrangingFrame && !layoutSave) {
            if (ParentWizard)
                ParentWizard->Retry();
            LastRefreshOutcome = TRefreshOutcome::NothingSent;
            return false;
        }

        // 27-28: sending
        dm._ClientTimeLog(QStringLiteral("Priprava requesta za server"), 2);
        // Grids on edit forms and wizards get their rows from the host, so they skip the sending
        // and go on with the loading below. Saving a layout is the exception and does send.
        const bool hostLoads = (IsOnEdit || IsOnWizard) && !layoutSave;
        if (!hostLoads) {
            if (singleRow) {
                // The old copy of the row is removed before the request goes out, and the log is
                // merged so the removal does not count as a user's change. A row the server no
                // longer returns is thus gone afterwards.
                if (LocateKey(ds, PrimaryIndexFields, TryRefreshOnlyThisId)) {
                    ds->Delete();
                    ds->MergeChangeLog();
                }
                AddSingleRowFilterItem(body, TryRefreshOnlyThisId);
            } else {
                // Messages of an earlier request are cleared, because the error branch below reads
                // its captions from this same list.
                body.Set_ReconcileLevel(0);
                body.ReconcileMessages().Clear();
            }
            // A request type given by the caller goes before the one that belongs to the level.
            body.Set_kuaRequestTypeId(kuaRequestTypeId != -1 ? kuaRequestTypeId : LevelRequestType());
            body.Set_ksProgramModuleId(Current_ksProgramModuleId);
            // Offline the table is opened by the data module, and the refresh ends before any of
            // the loading steps below.
            if (!singleRow && dm.OffLine) {
                dm.OffLineOpenClientDataSet(ds, body.Master_ksViewId());
                LastRefreshOutcome = TRefreshOutcome::NothingSent;
                return true;
            }
            // A detail has nothing to ask for while its master is closed. The exception with an
            // empty text is a jump to the error branch, which shows no message of its own for it.
            if ((IsDetailView || IsSubDetailView) && ParentFrame && ParentFrame->FrameType == 0 &&
                !ParentFrame->ClientDataSet->Active())
                throw Exception(QString());
            // A false return means the sending has ended the refresh by itself, and its own result
            // is passed on to the caller.
            if (bool result = false; !SendLoadRequest(*slot, layoutSave, result))
                return result;
            // The reply's data, read as the document's own bytes; emptied on every way out, once read.
            const IXMLBody reply = slot->Body();
            QByteArray packet;
            {
                // The guard sits in a block of its own, so the large text leaves the document
                // before the rows are loaded and also when decoding fails.
                const auto empty = ScopeGuard([&] { reply.Set_ClientData(QString()); });
                const QByteArray clientData = XmlChildValueBytes(reply, "ClientData");
                // The plain path works on the bytes and does not build a second, wider copy of the
                // text. It cannot miss collected messages, because their marker consists of
                // characters beyond ASCII.
                if (IsAsciiText(clientData)) {
                    if (QByteArrayView(clientData).trimmed().isEmpty())
                        throw Exception(dm.DoLocalize(100310, QStringLiteral("Strežnik ni poslal podatkov.")));
                    CheckClientDataSize(dm, clientData.size());
                    packet = Base64DecodeSkipping(clientData);
                } else {
                    // Letters beyond ASCII: collected messages or a damaged packet, read as text.
                    const QString text = QString::fromUtf8(clientData);
                    // The text itself is thrown, marker included: the error branch looks for the
                    // marker and has the messages resolved there.
                    if (text.contains(kCollectedMessages))
                        throw Exception(text);
                    if (text.trimmed().isEmpty())
                        throw Exception(dm.DoLocalize(100310, QStringLiteral("Strežnik ni poslal podatkov.")));
                    CheckClientDataSize(dm, text.size());
                    packet = Base64DecodeSkipping(text.toLatin1());
                }
            }
            if (singleRow) {
                // The mark is cleared before the merge, unlike in the full load, because the old
                // row has been deleted already. A failure here therefore closes the table and
                // shows the error panel.
                earlierRowsShown = false;
                MergeSingleRow(packet);
            } else {
                // The packet is read before the rows shown are given up: a damaged one leaves them.
                ds->SetData(packet);
                earlierRowsShown = false;
                if (!ds->Active())
                    throw Exception(dm.DoLocalize(100310, QStringLiteral("Strežnik ni poslal podatkov.")));
                // The indexes are checked now that the new fields are known and before
                // ApplySortIndex chooses one.
                DropIndexesOfMissingFields(ds);
                if (DisplayType == 2)
                    LoadLinearTree(ActAsTreeExpandId, body.ksProgTreeId(), treeMemberIdField, restoreKey, restoreRow,
                                   ContextInfo);
            }
        }

        // ---- loading (the table as the reply or the host filled it) ----
        const IXMLRequest request = *slot;
        const IXMLBody reply = request.Body();
        if (!singleRow) {
            // This reopens just the tables of edit forms and wizards. For other grids an inactive
            // table was already refused above.
            if (!ds->Active() && (IsOnEdit || IsOnWizard)) {
                // An edit tab's grid on the record's own detail rows takes them from the record again: the
                // arrangement closed the table it had.
                const QString nestedName = property("NestedDataField").toString();
                // The nested field is looked for in the edited record. Without a record, a
                // configured name or a field of that type, the table is simply opened again.
                TDataSet *record = IsOnEdit && ParentEdit ? ParentEdit->EditDataSet() : nullptr;
                auto *nested = record && !nestedName.isEmpty() ? dynamic_cast<TDataSetField *>(record->FindField(nestedName))
                                                              : nullptr;
                // A cloned cursor works on the record's own rows and not on a copy, so changes
                // made in the grid belong to the record.
                if (nested)
                    ds->CloneCursor(nested->NestedDataSet(), false);
                else
                    ds->Open();
            }
            if (!IsOnEdit && !IsIndependentOnEdit && !IsOnWizard) {
                // The server can lock the whole frame through this entry: a value other than 0
                // disables updating, inserting and deleting together. Without the entry they are
                // enabled again, so a lock does not outlast the load that brought it.
                const int item = FindViewSpecOverride(request, Current_ksViewId, QString(), QStringLiteral("##FrameDisabled##"));
                const bool disabled = item >= 0 && reply.ViewSpecOverrides()[item].Value() != QLatin1String("0");
                FrameUpdDisabled = FrameInsDisabled = FrameDelDisabled = disabled;
            }
        }
        if (DisplayType == 4)
            CarryGroupStates(previous ? &*previous : nullptr, treePositionValue, treePositionField);
        // The new root is stored after CarryGroupStates, which compares against the old one. The
        // other way round the two would match at every load.
        if (DisplayType == 4)
            LastRootPositionId = treePositionValue;
        ApplyGroupedRows();
        // The index comes after the steps that change the rows, and the positions below are then
        // taken in the sorted order.
        ApplySortIndex(false, keepPosition);
        if (!singleRow) {
            RefreshRootFilters();
            // The info desk replaces the table with its collected rows, so this has to happen
            // before the fields are set up and the position is taken.
            if (IsOnDezaDizu)
                AccumulateInfoDesk();
            // The overrides are applied a second time, now from the document as the server
            // returned it, for the time the fields are being set up.
            if (dm.ksViewSpecCDS->Active())
                viewSpecOverrides = dm.ApplyViewSpecOverrides(request);
            SetupDataSet(ds, CreateFilters, false, false);
            // The position and the no-row flag go into the part of the body that belongs to this
            // grid's level. A closed table gives -1 and counts as having no row.
            const int position = ds->Active() ? dm.GetCurentPosition(ds, PrimaryIndexFields, false, true) : -1;
            const bool noRow = !ds->Active() || ds->IsEmpty();
            if (IsMasterView) {
                reply.Set_MasterViewPosition(position);
                reply.Set_MasterViewIsInsert(noRow);
            } else if (IsSubDetailView) {
                reply.Set_SubDetailViewPosition(position);
                reply.Set_SubDetailViewIsInsert(noRow);
            } else {
                reply.Set_DetailViewPosition(position);
                reply.Set_DetailViewIsInsert(noRow);
            }
            if (viewSpecOverrides != -1)
                dm.CancelViewSpecOverrides(viewSpecOverrides);
            viewSpecOverrides = -1;
        }
        if (DisplayType == 6)
            LoadSchedulerData(ds);
        else if (DisplayType == 7)
            LoadChartData();
        else
            GridBottomPanel->show();
        // The error display of an earlier refresh is removed here, after the steps that most often
        // fail.
        ErrorLabel->hide();
        ErrButton->hide();
        // The filters lose their changed mark after a successful load only, so after a failure
        // they still count as changed.
        for (PCustomFilterInfo *f : std::as_const(Filters))
            f->Changed = false;
        TakeFilterValuesFromReply();
        RefreshFilterPanel();
        if (!ds->Filter().isEmpty())
            ds->SetFiltered(true);
        if (ds->Active()) {
            // The metadata can name fields the rows do not have. Such names are emptied here, so
            // later code can take a filled name as an existing field.
            PrimaryIndexFields_Obstaja = IsField(ds, PrimaryIndexFields);
            if (!IsField(ds, TreeImageIndexField))
                TreeImageIndexField.clear();
            if (!IsField(ds, TreeSelectedIndexField))
                TreeSelectedIndexField.clear();
            // The row is restored while the controls are still off, so the grid does not show the
            // rows in between.
            RestoreRow(ContextInfo, keepPosition, restoreKey, restoreRow, bookmark);
        }
        // The controls are switched on here and the flag cleared, because the guard would
        // otherwise enable them a second time and upset the count of disabling calls.
        Grid->setUpdatesEnabled(true);
        ds->EnableControls();
        detached = false;
        RebuildQuickSearchLists(CreateFilters);
        SetGridColor();
        if (DisplayType != 6 && DisplayType != 7) {
            // A deliberately empty result does not count as having opened the grid.
            if (!GetEmptyResult && !reply.DMxGetEmptyResultSet())
                GridWasAlreadyOpened = true;
            Grid->show();
        }
        // The values are taken from the row just restored. Storing them earlier would overwrite
        // those that RestoreRow may still search by.
        if (ds->Active())
            StoreFilterAliasValues(false);
        if ((CreateFilters || ResetFilters) && !GetEmptyResult && !reply.DMxGetEmptyResultSet())
            OpenMissingRequiredFilter();
        LastRefreshOutcome = TRefreshOutcome::Loaded;
        if (HiddenDetail)
            // The detail is not shown for this master row: the empty panel stands in its place.
            ShowErrorPanel(QString());
        dm._ClientTimeLog(QStringLiteral("Konec osveževanja GRIDa"), 2);
    } catch (const EAbort &) {
        // An abort goes on to the caller without a panel. The guard still puts everything back,
        // but the outcome is left as it was.
        throw;
    } catch (const std::exception &e) {
        if (dynamic_cast<const EDataPacketError *>(&e))
            qWarning("The grid's packet could not be read: %s", e.what());
        QString text = FileFailureText(e);
        // A marked text is replaced by the messages the server collected. When that gives nothing,
        // or the marker again, the captions are put together from the reply, one to a line.
        if (text.contains(kCollectedMessages)) {
            IXMLRequest request = *slot;
            text = dm.kGetAllHandleErrors(text, request);
            if (text.isEmpty() || text.contains(kCollectedMessages)) {
                // Every message was shown already: the panel repeats them.
                QStringList captions;
                const IXMLReconcileMessagesList messages = slot->Body().ReconcileMessages();
                for (int i = 0; i < messages.Count(); ++i)
                    captions << dm.DoLocalizeFromEnc(messages[i].ChildValue("MsgCaption"));
                text = captions.join(QStringLiteral("\r\n"));
            }
        }
        // Rows from before that are still whole stay visible with a note under them. Edit forms
        // and wizards, and tables already changed, get the panel, which closes the table.
        if (earlierRowsShown && ds->Active() && !IsOnEdit && !IsOnWizard) {
            ShowNotCurrent(text);
            LastRefreshOutcome = TRefreshOutcome::NotCurrent;
        } else {
            ShowErrorPanel(text);
            LastRefreshOutcome = TRefreshOutcome::ErrorShown;
        }
    }
    // The row step runs once for the loaded rows (the next level follows them).
    if (LastRefreshOutcome == TRefreshOutcome::Loaded && ds->Active() && ds->AfterScroll)
        DoCurrentRecordChange(ds, CreateFilters, TrySavePosition, false, ContextInfo);
    // 18 of the load: what follows every refresh that got this far
    RefreshColumnTitles();
    if (CSFooterControl->isVisible())
        Grid->UpdateFooterSections(true, true);
    ArrangeCommonToolPanel();
    GridBottomPanelResize();
    // A failure that was shown also returns true. Callers that need to know more look at
    // LastRefreshOutcome or at what is visible.
    return true;
}

// ---- merging one row -----------------------------------------------------------------------------------------

void TGridFrame::MergeSingleRow(const QByteArray &Packet)
{
    // The packet is read into a table of its own, so a damaged one adds nothing to the grid's
    // table. The caller has deleted the old row already, so appending replaces it; an empty packet
    // leaves the row out.
    TClientDataSet temporary;
    temporary.SetData(Packet);
    if (!temporary.Active())
        throw Exception(ksDM->DoLocalize(100310, QStringLiteral("Strežnik ni poslal podatkov.")));
    TClientDataSet *ds = ClientDataSet.get();
    for (temporary.First(); !temporary.Eof(); temporary.Next()) {
        ds->Append();
        // Values are copied between matching fields, which lets the two tables differ in their
        // other fields.
        CopyMatchingFieldValues(&temporary, ds);
        ds->Post();
    }
    // The merged log makes the appended rows count as loaded data, not as insertions waiting to be
    // sent.
    ds->MergeChangeLog();
}

// ---- the grouping tree's open groups -----------------------------------------------------------------------

void TGridFrame::CarryGroupStates(const QHash<QString, int> *Previous, int TreePositionValue,
                                  const QString &TreePositionField)
{
    TClientDataSet *ds = ClientDataSet.get();
    // States are carried over just when the same root is loaded again. Under another root, or
    // without a tree position, the states the server sent remain.
    if (!Previous || TreePositionValue == -2 || TreePositionValue != LastRootPositionId ||
        !IsField(ds, QStringLiteral("grp__Visible")) || !IsField(ds, PrimaryIndexFields))
        return;
    // The previous rows by key, hashed once, so the walk is linear.
    const QHash<QString, int> &before = *Previous;
    // Logging is off during the walk, so opening and closing groups does not look like a user's
    // edit. The guard restores the earlier setting even when a post fails.
    const bool logged = ds->LogChanges();
    ds->SetLogChanges(false);
    auto back = ScopeGuard([ds, logged] { ds->SetLogChanges(logged); });
    TField *key = ds->FindField(PrimaryIndexFields);
    TField *visible = ds->FindField(QStringLiteral("grp__Visible"));
    // The leaf and level fields may be missing: without the first each row counts as a leaf, and
    // without the second new rows keep the state they came with.
    TField *isLeaf = ds->FindField(QStringLiteral("grp__IsLeaf"));
    TField *level = ds->FindField(QStringLiteral("grp__Level"));
    TField *position = TreePositionField.isEmpty() ? nullptr : ds->FindField(TreePositionField);
    // These two remember the last group row met, so the walk relies on rows following their group
    // in the table's order.
    int groupState = 0;
    QString groupKey;
    // Rows that already have the wanted state are not edited, which spares most of the posts in a
    // large tree.
    const auto setVisible = [&](int value) {
        if (visible->AsInteger() == value)
            return;
        ds->Edit();
        visible->SetAsInteger(value);
        ds->Post();
    };
    for (ds->First(); !ds->Eof(); ds->Next()) {
        const auto found = before.constFind(key->AsString());
        const int previousState = found != before.constEnd() ? *found : 0;
        const int leaf = isLeaf ? isLeaf->AsInteger() : 1;
        // A row belongs to the remembered group when its tree position equals the group's key.
        const bool inGroup = position && !groupKey.isEmpty() && position->AsString() == groupKey;
        if (found != before.constEnd()) {
            // Leaf values 0 and -1 mark group rows. Their state from before the refresh, not the
            // one just sent, decides about the rows that follow.
            if (leaf == 0 || leaf == -1) {
                groupState = previousState;
                groupKey = key->AsString();
            }
            // State 2 stands for an open group. A leaf whose state differs becomes 1 under a group
            // that had 2, and 0 under a group that had another state. A row outside the remembered
            // group, or a group row itself, gets its own earlier state back.
            if (visible->AsInteger() != previousState) {
                if (leaf == 1 && inGroup)
                    setVisible(groupState == 2 ? 1 : 0);
                else
                    setVisible(previousState);
            }
        } else if (inGroup && level && level->AsInteger() > 0) {
            // A row that was not there before has no state of its own and follows its group. New
            // rows at level 0 keep what the server sent.
            setVisible(groupState == 2 ? 1 : 0);
        }
    }
}

// ---- the info desk -------------------------------------------------------------------------------------------

void TGridFrame::AccumulateInfoDesk()
{
    TClientDataSet *ds = ClientDataSet.get();
    // This is read first, because the table is overwritten below with the collected rows and would
    // then hardly be empty.
    const bool brought = ds->Active() && !ds->IsEmpty();
    // GridClientDataSet collects the rows of the session. The reply is added to it, and the whole
    // collection is then loaded back into the grid's table.
    if (GridClientDataSet->Active()) {
        GridClientDataSet->AppendData(ds->Data(), true);
    } else {
        GridClientDataSet->SetData(ds->Data());
        GridClientDataSet->SetLogChanges(false);
    }
    // The newest rows stay; the desk does not grow all session.
    const int limit = std::max(1, InfoDeskRowLimit);
    if (GridClientDataSet->RecordCount() > limit) {
        GridClientDataSet->First();
        // New rows are added at the end, so the oldest stand first. With a limit of 500 and 520
        // rows the first 20 go; deleting moves on to the next row, so the cursor needs no step.
        for (int surplus = GridClientDataSet->RecordCount() - limit; surplus > 0; --surplus)
            GridClientDataSet->Delete();
        GridClientDataSet->MergeChangeLog();
    }
    if (brought) {
        // Played after the refresh returns, never inside it.
        QTimer::singleShot(0, this, [] {
            PlaySound(QStringLiteral("DeviceFail"));
            PlaySound(QStringLiteral("MailBeep"));
        });
    }
    // The index name is read before the data is replaced and set afterwards, so the desk keeps its
    // sort.
    const QString index = ds->IndexName();
    ds->SetData(GridClientDataSet->Data());
    if (!index.isEmpty())
        ds->SetIndexName(index);
}

// ---- the row and the kept aliases ----------------------------------------------------------------------------

void TGridFrame::RestoreRow(PContextInfo *ContextInfo, bool KeepPosition, int KeyValue, int RowNumber,
                            const QByteArray &Bookmark)
{
    TClientDataSet *ds = ClientDataSet.get();
    if (ContextInfo) {
        // With a context the row number goes before the key, and the key is used when no number
        // was given. Without a context it is the other way round.
        if (RowNumber < 1) {
            if (KeyValue != -1)
                LocateKey(ds, PrimaryIndexFields, KeyValue);
        } else {
            GoToRowOrLast(ds, RowNumber);
        }
    } else if (KeepPosition && KeyValue != -1 && IsField(ds, PrimaryIndexFields)) {
        // Display type 2 goes by row number even when the key is known. Elsewhere the row number
        // steps in when the key is no longer among the rows.
        if (DisplayType == 2 || !LocateKey(ds, PrimaryIndexFields, KeyValue))
            GoToRowOrLast(ds, RowNumber);
    } else if (KeepPosition && !Bookmark.isEmpty() && ds->BookmarkValid(Bookmark)) {
        ds->GotoBookmark(Bookmark);
    } else if (KeepPosition) {
        GoToRowOrLast(ds, RowNumber);
    } else if (!(IsOnEdit && !IsIndependentOnEdit) && !IsOnWizard && DisplayType != 2) {
        // A load that keeps no position looks for a row matching the kept aliases, else goes to
        // the first one. Edit forms, wizards and display type 2 leave the cursor where the load
        // has put it.
        if (!LocateByFilterAliasValues())
            ds->First();
    }
}

void TGridFrame::StoreFilterAliasValues(bool Clear)
{
    if (Clear)
        FilterAliasValues->Clear();
    // Only values in brackets refer to a field, so without a bracket in the list there is nothing
    // to store.
    if (!KeepFilterAliases->Text().contains(QLatin1Char('[')))
        return;
    TClientDataSet *ds = ClientDataSet.get();
    for (int i = 0; i < KeepFilterAliases->Count(); ++i) {
        TField *field = AliasField(ds, KeepFilterAliases->ValueFromIndex(i));
        if (!field || ds->IsEmpty())
            continue;
        // Dates are stored in a text form that LocateByFilterAliasValues reads back with
        // YmdTextToDate. Changing one side needs the same change on the other.
        FilterAliasValues->SetValue(KeepFilterAliases->Name(i), dynamic_cast<TDateTimeField *>(field)
                                                                        ? DateTimeToStoredText(true, true, field->AsDateTime())
                                                                        : field->AsString());
    }
}

bool TGridFrame::LocateByFilterAliasValues()
{
    if (!KeepFilterAliases->Text().contains(QLatin1Char('[')))
        return false;
    TClientDataSet *ds = ClientDataSet.get();
    // The aliases are tried in their order and the first that finds a row ends the search, so the
    // row need not match the others. Aliases without a stored value or a field are skipped.
    for (int i = 0; i < KeepFilterAliases->Count(); ++i) {
        const QString kept = FilterAliasValues->Value(KeepFilterAliases->Name(i));
        TField *field = AliasField(ds, KeepFilterAliases->ValueFromIndex(i));
        if (!field || kept.isEmpty())
            continue;
        const Variant wanted = dynamic_cast<TDateTimeField *>(field) ? Variant(YmdTextToDate(kept)) : Variant(kept);
        if (ds->Locate(field->FieldName(), wanted, {}))
            return true;
    }
    return false;
}

// ---- the error panel and the quick-search lists ---------------------------------------------------------------

void TGridFrame::ShowNotCurrent(const QString &Text)
{
    // The automatic refresh stops with the failure, so the timer does not repeat it.
    AutoRefreshTimer->stop();
    // The rows stay as they were, the grid with them; the note under them says they are not current.
    ErrorLabel->setText(LocalizeText(kNotCurrentTextId, QStringLiteral("Podatki niso osveženi: %s1%"), {Text}));
    ErrorLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The label serves for this note and for the full panel, and this property tells them apart.
    // ShowErrorPanel sets it back to false.
    ErrorLabel->setProperty("NotCurrent", true);
    ErrorLabel->show();
    ErrButton->setText(LocalizeText(86, QStringLiteral("Osveži")) + QStringLiteral(" ..."));
    ErrButton->setVisible(!IsOnEdit && !IsOnWizard);
}

void TGridFrame::ClearDetailFrames()
{
    QWidget *top = window();
    if (!top)
        return;
    // Details are looked for in the whole window, since they need not lie inside this frame.
    // Clearing one through ShowErrorPanel clears its own details in turn, and skipping closed
    // tables keeps that from repeating.
    for (TGridFrame *detail : top->findChildren<TGridFrame *>())
        if (detail != this && detail->ParentFrame == this && detail->ClientDataSet->Active())
            detail->ShowErrorPanel(QString());
}

void TGridFrame::ShowErrorPanel(const QString &Text)
{
    AutoRefreshTimer->stop();
    // Closing the table runs ClientDataSetBeforeClose, which also drops the aggregates and the
    // index, so no earlier row is left behind the panel.
    ClientDataSet->Close();
    ErrorLabel->setProperty("NotCurrent", false);
    ErrButton->setText(LocalizeText(86, QStringLiteral("Osveži")) + QStringLiteral(" ..."));
    // A detail shows nothing of a master row that is no longer shown.
    ClearDetailFrames();
    // The parts are tested one by one, so a frame that was built without some of them can show the
    // panel too.
    for (QWidget *w : std::initializer_list<QWidget *>{Grid, Scheduler, Chart, FilterFPanel, ButtonsPanel,
                                                        CSFooterControl, GridBottomPanel})
        if (w)
            w->hide();
    ErrorLabel->setText(Text);
    ErrorLabel->setAlignment(Qt::AlignCenter);
    ErrorLabel->show();
    // The label and the button are raised so that no other widget of the frame covers them.
    ErrorLabel->raise();
    ErrButton->setVisible(!IsOnEdit && !IsOnWizard);
    ErrButton->raise();
}

void TGridFrame::RebuildQuickSearchLists(bool CreateFilters)
{
    // The chosen columns are read before the lists are cleared, as clearing loses them. They are
    // kept by field name, because the positions can change with the new columns.
    const QString filterField = SimpleFilterL->currentData().toString();
    const QString findField = SimpleFindL->currentData().toString();
    const bool remember = !CreateFilters || IsOnWizard;
    SimpleFilterL->clear();
    SimpleFindL->clear();
    QStringList captions;
    for (int i = 0; i < Grid->DataColumnCount(); ++i) {
        TField *field = Grid->ColumnField(i);
        if (!field)
            continue;
        const QString name = StripQualifier(field->FieldName());
        const QString title = field->DisplayLabel();
        // A column with an aggregate function is offered for finding but not for filtering.
        if (StrToIntDef(Current_Diff_AgregateFunction->Value(name), 0) == 0) {
            SimpleFilterL->addItem(title, name);
            captions << title;
        }
        SimpleFindL->addItem(title, name);
        // A title on two lines would make the column as wide as both; the layout's width holds.
        if (title.contains(QLatin1String("/NL/")))
            field->SetDisplayWidth(ListedDisplayWidth(Current_Diff_DisplayWidth->Value(name)));
    }
    // Both lists get the same width: the widest filter caption plus the button, but at least 60. A
    // caption of 90 and a button of 20 give 110, while 25 and 20 give 60.
    const int width = std::max(60, MaxTextWidth(QFontMetrics(SimpleFilterL->font()), captions, true) + SimpleFilterBtn->width());
    SimpleFilterL->setFixedWidth(width);
    SimpleFindL->setFixedWidth(width);
    if (remember) {
        // A field that is no longer among the columns is not found, which gives -1 and leaves the
        // list without a choice.
        SimpleFilterL->setCurrentIndex(SimpleFilterL->findData(filterField));
        SimpleFindL->setCurrentIndex(SimpleFindL->findData(findField));
    } else {
        SimpleFilterL->setCurrentIndex(-1);
        SimpleFindL->setCurrentIndex(-1);
    }
    if (Current_Diff_SortFields->IsEmpty()) {
        SimpleFilterKindBtnClick(nullptr);
    } else {
        // The last sort field is offered as the default column. In display type 2 a sort by the
        // caption is shown as the tree's own caption field. Types other than 1 and 2 can also fall
        // back on the first caption field and the code field.
        const QString last = Current_Diff_SortFields->Name(Current_Diff_SortFields->Count() - 1);
        QStringList candidates{last};
        if (DisplayType == 2 && last.compare(CaptionFields, Qt::CaseInsensitive) == 0)
            candidates = {QStringLiteral("trv__Caption")};
        else if (DisplayType != 1 && DisplayType != 2)
            candidates << CaptionFields.section(QLatin1Char(';'), 0, 0) << CodeField;
        // The candidates are tried in order until one is found, and a list that has a choice
        // already is left alone, so a remembered column goes before the sort.
        for (QComboBox *list : {SimpleFilterL, SimpleFindL})
            for (const QString &c : candidates)
                if (list->currentIndex() < 0 && !c.isEmpty())
                    list->setCurrentIndex(list->findData(StripQualifier(c)));
        SimpleFilterKindBtnClick(nullptr);
    }
    // A quick search without a chosen column keeps no text.
    if (SimpleFilterL->currentIndex() < 0)
        SimpleFilter->setCurrentText(QString());
    if (SimpleFindL->currentIndex() < 0)
        SimpleFind->setCurrentText(QString());
}

// ---- the table's events --------------------------------------------------------------------------------------

void TGridFrame::ClientDataSetBeforeGetRecords()
{
    const IXMLRequest request = GetRequest();
    if (request.IsNull())
        return;
    const IXMLBody body = request.Body();
    // These numbers are those of LevelRequestType without the info desk's own type. They are
    // written again because the request document is shared and may still hold the type of another
    // call.
    body.Set_kuaRequestTypeId(IsMasterView ? 2 : IsSubDetailView ? 131 : 3);
    body.Set_ksProgramModuleId(Current_ksProgramModuleId);
    body.ViewSpecOverrides().Clear();
}

void TGridFrame::ClientDataSetBeforeApplyUpdates()
{
    const IXMLRequest request = GetRequest();
    // The overrides belong to a load, so an update is sent without them.
    if (!request.IsNull())
        request.Body().ViewSpecOverrides().Clear();
}

void TGridFrame::ClientDataSetBeforeClose()
{
    TClientDataSet *ds = ClientDataSet.get();
    // The aggregates are switched off before their list is cleared, and the index name is taken
    // away, as both refer to fields of the rows being closed. The next load sets up its own.
    ds->SetAggregatesActive(false);
    ds->Aggregates()->Clear();
    ds->SetIndexName(QString());
    // Offline the index definitions go as well. Online they outlive the close, and
    // DropIndexesOfMissingFields removes those that no longer fit.
    if (ksDM && ksDM->OffLine)
        ds->IndexDefs()->Clear();
    Grid->SetCustomAggregates({});
}

// The handler is taken off with the closed table, so it does not run on the next rows before it
// has been set for them.
void TGridFrame::ClientDataSetAfterClose() { ClientDataSet->OnCalcFields = nullptr; }
