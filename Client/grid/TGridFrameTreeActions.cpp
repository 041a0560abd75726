// Tree nodes of the linear tree and the grouping tree: opening (a load of the node's children), closing
// (on the client), all at once, the parent node of the current row, and moving rows in the order field.
#include "Client/grid/TGridFrame.h"

#include "Client/grid/GridHost.h"
#include "Client/grid/GridMetadata.h"
#include "Client/grid/GridRowMoves.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kOtherHelpers.h"
#include "Client/session/TNameValueList.h"
#include "Client/session/TksDM.h"
#include "Client/session/kInputDispatcher.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Base64.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/Variant.h"

#include <QHash>

namespace {

// These column names must match the table exactly: ExpandOrCollapse, CollapseTreeNode and the row
// moves find their fields only by this text.
const QString kTreeLevel = QStringLiteral("trv__Level");
const QString kTreeExpanded = QStringLiteral("trv__Expanded");
const QString kTreeIsLeaf = QStringLiteral("trv__IsLeaf");
// Written with a single underscore, unlike the three names above.
const QString kTreeImageIndex = QStringLiteral("trv_ImageIndex");

// Runs its step when the scope ends, also when an exception passes; what the step raises is reported.
struct TScopeExit
{
    std::function<void()> Step;
    // Guards in one scope run in reverse order of declaration. In CollapseTreeNode the scroll
    // handler is therefore back before the shown table's controls are enabled, and painting
    // resumes last.
    ~TScopeExit()
    {
        // What the step raises is shown, not dropped.
        RunClosingStep([&] {
            // Calling an empty std::function would throw, so a guard without a step does nothing.
            if (Step)
                Step();
        });
    }
};

// A key text as the key field's value, so that a numeric key is found as a number.
Variant KeyValue(const TField *keyField, const QString &key)
{
    // Both the field type and the text decide: "12" for an integer field becomes the number 12,
    // while "A12", or "007" for a text field, stays text, so leading zeros survive.
    bool ok = false;
    const qint64 n = key.toLongLong(&ok);
    const TFieldType t = keyField->DataType();
    const bool numeric = t == ftInteger || t == ftSmallint || t == ftLargeint || t == ftWord || t == ftAutoInc;
    return numeric && ok ? Variant(n) : Variant(key);
}

// A missing or null column counts as false, so a table without tree columns has neither leaves nor
// open nodes.
bool TreeFlag(const TField *f) { return f && !f->IsNull() && f->AsBoolean(); }
// Missing, null or non-numeric content gives 0. Negative values are kept, and GetParentNode relies
// on that when it tests grp__IsLeaf for -1.
int TreeNumber(const TField *f) { return f && !f->IsNull() ? StrToIntDef(f->AsString().trimmed(), 0) : 0; }

} // namespace

// ---- opening and closing nodes ---------------------------------------------------------------------------------

void TGridFrame::ExpandOrCollapse(bool CanExpand, bool CanCollapse)
{
    // The old value is put back rather than false, so a caller that had already set Refreshing
    // still finds it set afterwards.
    const bool wasRefreshing = Refreshing;
    Refreshing = true;
    TScopeExit back{[this, wasRefreshing] { Refreshing = wasRefreshing; }};
    TClientDataSet *ds = ClientDataSet.get();
    if (!ds->Active() || ds->IsEmpty() || TreeFlag(ds->FindField(kTreeIsLeaf)))
        return;
    // An open node ends here in either case. With only CanExpand an open node stays as it is, and
    // with only CanCollapse a closed node stops at the next test, so a walk over all rows never
    // toggles a node the wrong way.
    if (TreeFlag(ds->FindField(kTreeExpanded))) {
        if (CanCollapse)
            CollapseTreeNode();
        return;
    }
    if (!CanExpand)
        return;
    TksDM &dm = *ksDM;
    // MetaText reads from the current record of ksViewCDS, so the view has to be located first.
    dm.LocateView(Current_ksViewId, true);
    const QString memberField = MetaText(dm.ksViewCDS.get(), "TreeMemberIdField");
    int id = -1;
    // The node is identified by the view's member field when one is configured, otherwise by the
    // row's primary key. A configured field that the table lacks cancels the opening; a value that
    // is not a number gives -1.
    if (!memberField.isEmpty()) {
        const TField *member = ds->FindField(memberField);
        if (!member)
            return;
        id = StrToIntDef(member->AsString().trimmed(), -1);
    } else {
        id = dm.GetCurentPosition(ds, PrimaryIndexFields, true, true);
    }
    DoRefreshDataSet(false, true, id, true, false, false, -1, false, nullptr, -1);
}

// The cut is made in GridClientDataSet, and ClientDataSet is then refilled from it. The same
// record number is used in both tables, so they must list their rows in the same order.
void TGridFrame::CollapseTreeNode()
{
    TClientDataSet *ds = ClientDataSet.get();
    TClientDataSet *tree = GridClientDataSet.get();
    if (!ds->Active() || ds->IsEmpty() || !tree->Active())
        return;
    TksDM &dm = *ksDM;
    dm.LocateView(Current_ksViewId, true);
    const int nodeImage = StrToIntDef(MetaText(dm.ksViewCDS.get(), "TreeNodeImgIndex").trimmed(), -1);
    // Position and level are read before any change, because the steps below move the cursor and
    // reload the shown table.
    const int n = ds->RecNo();
    const int level = TreeNumber(ds->FindField(kTreeLevel));
    setUpdatesEnabled(false);
    tree->DisableControls();
    TScopeExit unlock{[this, tree] {
        tree->EnableControls();
        setUpdatesEnabled(true);
    }};
    // 2: the node closed in the tree's table
    tree->SetRecNo(std::min(n, tree->RecordCount()));
    tree->Edit();
    tree->FindField(kTreeExpanded)->SetAsBoolean(false);
    // The row's own image column wins when the view names one and the table has it; otherwise the
    // view's node image is used. Either gives -1 when its text is not a number.
    const TField *ownImage = TreeImageIndexField.isEmpty() ? nullptr : tree->FindField(TreeImageIndexField);
    tree->FindField(kTreeImageIndex)->SetAsInteger(ownImage ? StrToIntDef(ownImage->AsString().trimmed(), -1) : nodeImage);
    tree->Post();
    // 3: its descendants cut
    const int node = tree->RecNo();
    tree->Next();
    // Descendants are the deeper rows that follow directly. With levels 1, 2, 3, 2, 1 and the
    // first row closed, the rows of levels 2, 3 and 2 go and the last row stops the loop. Delete
    // leaves the cursor on the following row, so there is no Next here.
    while (!tree->Eof() && TreeNumber(tree->FindField(kTreeLevel)) > level)
        tree->Delete();
    tree->SetRecNo(node);
    // 4: the shown table takes the tree again
    ds->DisableControls();
    TScopeExit enable{[ds] { ds->EnableControls(); }};
    const TDataSetNotifyEvent afterScroll = ds->AfterScroll;
    // Closing, refilling and repositioning would otherwise fire the handler for moves the user
    // never made. Called from ExpandAllPupClick, the handler is already off, and the guard puts
    // that empty one back.
    ds->AfterScroll = nullptr;
    TScopeExit scroll{[ds, afterScroll] { ds->AfterScroll = afterScroll; }};
    // The sort order is noted before the table is closed and set again after the new data is in.
    // Only one of the two is restored, as an index name and index field names exclude each other.
    const QString indexName = ds->IndexName();
    const QString indexFields = ds->IndexFieldNames();
    ds->Close();
    ds->SetData(tree->Data());
    if (!indexName.isEmpty())
        ds->SetIndexName(indexName);
    else if (!indexFields.isEmpty())
        ds->SetIndexFieldNames(indexFields);
    // Only rows after the node were cut, so it keeps its record number, and the walk in
    // ExpandAllPupClick can go on from it with Next.
    ds->SetRecNo(std::min(n, ds->RecordCount()));
    SetupDataSet(ds, false, true, false);
}

void TGridFrame::ExpandAllPupClick(QObject *Sender)
{
    TClientDataSet *ds = ClientDataSet.get();
    if (!ds->Active() || ds->IsEmpty())
        return;
    // One handler serves both directions: the sender named ExpandAllPup opens, while any other
    // sender, or none, closes.
    const bool expand = Sender && Sender->objectName() == QLatin1String("ExpandAllPup");
    {
        const TDataSetNotifyEvent afterScroll = ds->AfterScroll;
        ds->AfterScroll = nullptr;
        Grid->setUpdatesEnabled(false);
        TScopeExit back{[this, ds, afterScroll] {
            ds->AfterScroll = afterScroll;
            Grid->setUpdatesEnabled(true);
        }};
        // Each opened node brings its children right after it, which the walk then reaches too.
        for (ds->First(); !ds->Eof(); ds->Next())
            ExpandOrCollapse(expand, !expand);
    }
    // The block above has ended, so the scroll handler and painting are back and this move to the
    // first row is handled as usual.
    ds->First();
}

// ---- the parent node -------------------------------------------------------------------------------------------

int TGridFrame::WindowParentNode(QString &Caption) const
{
    // The node id in the request comes first; RootPositionId is used only when the request is null
    // or carries -1. The caption is set separately, so it can be filled even when the id is -1.
    const IXMLRequest request = GetRequest();
    int id = request.IsNull() ? -1 : request.Body().ksProgTreeId();
    if (id == -1 && RootPositionId != -1)
        id = RootPositionId;
    const auto *window = dynamic_cast<const IksScreenWindow *>(HostObject());
    Caption = window ? window->TreeNodeText() : QString();
    return id;
}

// Returns the id of the parent node, or -1 when there is none, and fills the caption where it can
// be found. The sources are tried in order: the open row itself, the row's position field, then
// the window or the parent frame. With ObveznoVrniStarsa set, an open row is not its own answer
// and its parent is looked up.
int TGridFrame::GetParentNode(bool CanIncludeFromMaster, QString &ParentNodeCaption, bool ObveznoVrniStarsa)
{
    ParentNodeCaption.clear();
    TksDM &dm = *ksDM;
    TClientDataSet *ds = ClientDataSet.get();
    const bool hasRow = ds->Active() && !ds->IsEmpty();
    if (DisplayType == 1 && IsMasterView)
        return WindowParentNode(ParentNodeCaption);
    // Only display types 2 and 4 are handled from here on, 2 by the trv_ columns and 4 by the grp_
    // columns.
    if (DisplayType != 2 && DisplayType != 4)
        return -1;
    // A table without the key field gives -1 just like an empty one, so both take the path for no
    // current row.
    const int key = hasRow && ds->FindField(PrimaryIndexFields) ? dm.GetCurentPosition(ds, PrimaryIndexFields, false, true) : -1;
    dm.LocateView(Current_ksViewId, true);
    const TClientDataSet *view = dm.ksViewCDS.get();
    const QString memberField = MetaText(view, "TreeMemberIdField");
    const QString positionField = MetaText(view, "TreePositionField");
    const QString leafField = MetaText(view, "TreeIsLeafField");
    // The id passes through unchanged; only the caption is taken from the current row of the
    // parent frame, and it stays empty when that frame is missing or has no rows.
    const auto fromParentFrame = [&](int id) {
        if (!ParentFrame)
            return id;
        TClientDataSet *master = ParentFrame->ClientDataSet.get();
        if (master->Active() && !master->IsEmpty())
            ParentNodeCaption = dm.GetCurentCaption(master, ParentFrame->CaptionFields);
        return id;
    };
    const auto parentFrameKey = [&] { return ParentFrame ? ParentFrame->CurrentRowKey(false) : -1; };
    // Takes over the window's caption but drops its id, for callers that already have an id to
    // return.
    const auto windowCaption = [&] {
        QString caption;
        WindowParentNode(caption);
        ParentNodeCaption = caption;
    };

    // 2.1: no current row
    if (key == -1) {
        if (IsMasterView)
            return WindowParentNode(ParentNodeCaption);
        if (CanIncludeFromMaster && !memberField.isEmpty())
            return fromParentFrame(parentFrameKey());
        return -1;
    }
    // 2.2: an open node is its own parent
    if (!ObveznoVrniStarsa) {
        const TField *leaf = leafField.isEmpty() ? nullptr : ds->FindField(leafField);
        bool open = false;
        // In type 2 an open node needs the leaf field to read "0" and the expanded flag to be set.
        // In type 4 it needs "0", a grp__IsLeaf of 0 and a grp__Visible of 2, or simply a
        // grp__IsLeaf of -1. A missing leaf field rules out all but that last case.
        if (DisplayType == 2) {
            open = leaf && leaf->AsString() == QLatin1String("0") && TreeFlag(ds->FindField(kTreeExpanded));
        } else {
            const int groupLeaf = TreeNumber(ds->FindField(QStringLiteral("grp__IsLeaf")));
            open = (leaf && leaf->AsString() == QLatin1String("0") && groupLeaf == 0
                    && TreeNumber(ds->FindField(QStringLiteral("grp__Visible"))) == 2)
                   || groupLeaf == -1;
        }
        if (open) {
            const TField *member = memberField.isEmpty() ? nullptr : ds->FindField(memberField);
            ParentNodeCaption = dm.GetCurentCaption(ds, CaptionFields);
            return member ? StrToIntDef(member->AsString().trimmed(), -1) : key;
        }
    }
    // 2.3: the row's parent
    const TField *position = positionField.isEmpty() ? nullptr : ds->FindField(positionField);
    const int parent = position ? StrToIntDef(position->AsString().trimmed(), -1) : -1;
    // In type 2 a parent equal to RootPositionId counts as the top level, like -1. A master view
    // then takes only the window's caption, while a detail view may answer with the current row of
    // its parent frame instead.
    if (parent == -1 || (DisplayType == 2 && parent == RootPositionId)) {
        if (IsMasterView)
            windowCaption();
        else if (CanIncludeFromMaster && !memberField.isEmpty())
            return fromParentFrame(parentFrameKey());
        return parent;
    }
    // 2.4: the parent's row in the same table; the cursor stays where it is
    const QString searchField = memberField.isEmpty() ? PrimaryIndexFields : memberField;
    TClientDataSet rows;
    rows.CloneCursor(ds, false, false);
    if (rows.FindField(searchField) && rows.Locate(searchField, Variant(parent), TLocateOptions())) {
        ParentNodeCaption = dm.GetCurentCaption(&rows, CaptionFields);
        return parent;
    }
    // Without a member field the window's caption is used only if the ids agree: for parent 12
    // under window node 15 the method returns 12 and leaves the caption empty.
    if (IsMasterView) {
        QString caption;
        const int windowId = WindowParentNode(caption);
        if (!memberField.isEmpty() || parent == windowId)
            ParentNodeCaption = caption;
        return parent;
    }
    // With a member field, a parent not among the rows is given up as -1, unless the caller allows
    // the parent frame to supply the caption.
    if (!memberField.isEmpty() && !CanIncludeFromMaster)
        return -1;
    if (CanIncludeFromMaster)
        return fromParentFrame(parent);
    return parent;
}

// ---- moving rows -----------------------------------------------------------------------------------------------

void TGridFrame::MoveUpBtnClick(QObject *Sender)
{
    TksDM &dm = *ksDM;
    TClientDataSet *ds = ClientDataSet.get();
    if (!ds->Active() || ds->IsEmpty())
        return;
    // 1-3
    if (Current_Diff_SortFields->IsEmpty()) {
        ShowInfoBox(dm.DoLocalize(689, QStringLiteral("Sortiranje ni vključeno.")));
        return;
    }
    // The last sort field is the one that gets renumbered: sorted by A and then B, the moves write
    // to B.
    const QString orderName = Current_Diff_SortFields->Name(Current_Diff_SortFields->Count() - 1);
    if (dm.ClientMode != 1 && dm.IsProgramTreeView(Current_ksViewId)) {
        ShowInfoBox(dm.DoLocalize(657, QStringLiteral("Urejanje drevesa ni možno. V opciji Pogled --> \"Urejanje drevesa\" "
                                                      "najprej označite svojo namero.")));
        return;
    }
    // Rows are numbered upwards from 1 below, which fits only an ascending field, so the value "1"
    // on this field refuses the move.
    if (Current_Diff_SortFields->ValueFromIndex(Current_Diff_SortFields->Count() - 1) == QLatin1String("1")) {
        ShowInfoBox(dm.DoLocalize(690, QStringLiteral("Sortiranje pri padajočem indeksu zaenkrat ni možno.")));
        return;
    }
    TField *order = ds->FindField(orderName);
    TField *keyField = ds->FindField(PrimaryIndexFields);
    if (!order || !keyField)
        return;
    // Any sender other than the two named buttons, or none, moves the rows up.
    TRowMove kind = TRowMove::Up;
    const QString button = Sender ? Sender->objectName() : QString();
    if (button == QLatin1String("MoveDownBtn"))
        kind = TRowMove::Down;
    else if (button == QLatin1String("MoveUpDownBtn"))
        kind = TRowMove::ToPlace;

    // 4
    setUpdatesEnabled(false);
    ds->DisableControls();
    const TDataSetNotifyEvent afterScroll = ds->AfterScroll;
    ds->AfterScroll = nullptr;
    // This guard also covers the early returns below, such as a cancelled input dialog.
    TScopeExit unlock{[this, ds, afterScroll] {
        ds->AfterScroll = afterScroll;
        ds->EnableControls();
        setUpdatesEnabled(true);
    }};

    // 5
    const QStringList keys = GetSelectedRows(1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (keys.isEmpty())
        return;
    // Remembered so that step 10 selects the rows again only if there was a selection before the
    // move.
    const bool hadSelection = Grid->SelectedRows().Count() > 0;
    if (hadSelection)
        Grid->SelectedRows().Clear();
    const QSet<QString> toMove(keys.begin(), keys.end());

    // 6: the run, each key with its record. Siblings are the rows of the current row's level between its
    // nearest shallower rows; deeper rows (an open sibling's children) belong to no run here.
    QStringList run;
    // Records are reached by bookmark later, because the new order no longer matches the order of
    // the walk.
    QHash<QString, TBookmark> records;
    const TBookmark current = ds->GetBookmark();
    const auto take = [&] {
        const QString key = keyField->AsString();
        run << key;
        records.insert(key, ds->GetBookmark());
    };
    // With levels 1, 2, 3, 2, 1 and the cursor on the fourth row, the walk back stops at the first
    // row and steps on to the second. The run then takes rows two and four, skips the deeper third
    // and ends at the fifth.
    if (DisplayType == 2 || DisplayType == 4) {
        const QString levelName = DisplayType == 2 ? kTreeLevel : QStringLiteral("grp__Level");
        TField *levelField = ds->FindField(levelName);
        if (!levelField)
            return;
        const int level = TreeNumber(levelField);
        while (!ds->Bof()) {
            ds->Prior();
            if (ds->Bof())
                break;
            if (TreeNumber(levelField) < level) {
                ds->Next();
                break;
            }
        }
        // Bof means that no shallower row was met, so the run starts at the top of the table.
        if (ds->Bof())
            ds->First();
        for (; !ds->Eof(); ds->Next()) {
            const int l = TreeNumber(levelField);
            if (l < level)
                break;
            if (l == level)
                take();
        }
    } else {
        for (ds->First(); !ds->Eof(); ds->Next())
            take();
    }
    // The user's row is current again before the dialog opens, so cancelling leaves the cursor
    // where it was.
    ds->GotoBookmark(current);

    // 7
    int place = 0;
    if (kind == TRowMove::ToPlace) {
        TInputValueRequest ask;
        ask.Sender = this;
        ask.Title = dm.DoLocalize(445, QStringLiteral("Premakni na:"));
        ask.FieldCaption = ask.Title;
        ask.Sfk = 2;
        if (InputValueWizard(ask) != 1)
            return;
        // The typed place counts from 1 and the run from 0: "3" gives 2, while blank text, "0" or
        // a word gives 0, the first place.
        place = std::max(StrToIntDef(ask.Value.trimmed(), 0) - 1, 0);
    }
    QString firstMoved;
    const QStringList moved = MoveRunRows(run, toMove, kind, place, firstMoved);

    // 8
    for (int i = 0; i < moved.size(); ++i) {
        // A posted order value can shift its row in a sorted table, so each record is reached by
        // its bookmark and not by stepping on.
        ds->GotoBookmark(records.value(moved[i]));
        bool isNumber = false;
        const int now = order->AsString().trimmed().toInt(&isNumber);
        // Rows that already hold their number are left alone and stay out of the change log. If A,
        // B, C hold 1, 2, 3 and the new order is A, C, B, only C and B are written.
        if (isNumber && now == i + 1)
            continue;
        ds->Edit();
        order->SetAsInteger(i + 1);
        ds->Post();
    }

    // 9
    if (ds->ChangeCount() > 0) {
        IXMLRequest *slot = RequestSlot();
        if (slot && !slot->IsNull()) {
            const TXMLBody body = slot->Body();
            body.Set_kuaRequestTypeId(IsMasterView ? 16 : IsSubDetailView ? 134 : 17);
            body.Set_ksProgramModuleId(Current_ksProgramModuleId);
        }
        // On an edit form the changes travel with the record when it is saved.
        if (IsOnEdit && ParentEdit)
            ParentEdit->UpdateChanged();
        // Outside an edit form or wizard the change log is sent at once. ReconcileLevel and the
        // messages are reset first, so nothing from an earlier use of this request goes along.
        if (!IsOnEdit && !IsOnWizard && slot && !slot->IsNull()) {
            const TXMLBody body = slot->Body();
            body.Set_ReconcileLevel(0);
            body.ReconcileMessages().Clear();
            body.Set_ClientData(QString::fromLatin1(Base64Encode(ds->Delta())));
            bool sent = false;
            try {
                sent = dm.DoServerRequest(*slot, QString(), this, nullptr, false, false);
            } catch (const EAbort &) {
                // An abort counts as a failed send and leads to the undo below; other exceptions
                // pass on to the caller.
                sent = false;
            }
            // Merging makes the new numbers the baseline, so the next Delta does not send them
            // again. After a failure CancelUpdates brings back the old order.
            if (sent)
                ds->MergeChangeLog();
            else
                ds->CancelUpdates();
            if (DisplayType == 2) {
                dm.LocateView(Current_ksViewId, true);
                // GetParentNode works from the current row, so the cursor must stand on a moved
                // row before the parent to reload is asked for.
                if (ds->Active() && !firstMoved.isEmpty())
                    ds->Locate(PrimaryIndexFields, KeyValue(ds->FindField(PrimaryIndexFields), firstMoved),
                               TLocateOptions());
                QString caption;
                const int parent = GetParentNode(false, caption, false);
                DoRefreshDataSet(false, true, parent, false, false, false, -1, false, nullptr, -1);
            } else if (DisplayType == 4) {
                DoRefreshDataSet(false, true, -1, true, false, false, -1, false, nullptr, -1);
            }
            if (IsLocalTableView(Current_ksViewId, true))
                dm.LateUpdateLocalTables();
        }
    }

    // 10
    if (!ds->Active())
        return;
    // Looked up again instead of using keyField, because the refreshes above may have rebuilt the
    // table's fields.
    const TField *key = ds->FindField(PrimaryIndexFields);
    if (!key)
        return;
    // The selection is rebuilt by key, as bookmarks from before a refresh may no longer hold. Keys
    // no longer present are skipped.
    if (hadSelection)
        for (const QString &k : keys)
            if (ds->Locate(PrimaryIndexFields, KeyValue(key, k), TLocateOptions()))
                Grid->SelectedRows().Add(ds->GetBookmark());
    // Comes last because the Locate calls for the selection move the cursor too; the user ends on
    // the first moved row.
    if (!firstMoved.isEmpty())
        ds->Locate(PrimaryIndexFields, KeyValue(key, firstMoved), TLocateOptions());
}
