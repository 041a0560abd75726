// Opening and closing groups in the grouped displays and the grouping tree: every row carries its state in
// grp__Visible (1 shown, 2 shown open, 3 hidden and shown again as 1, 4 hidden open header, 0 hidden, -1 a
// footer hidden by opening a whole level), and the table's filter shows the values 1 and 2.
#include "Client/grid/TGridFrame.h"

#include "Client/session/TNameValueList.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/ScopeGuard.h"

#include <optional>
#include <vector>

namespace {

const QString kGroupVisible = QStringLiteral("grp__Visible");
const QString kGroupLevel = QStringLiteral("grp__Level");
const QString kGroupIsLeaf = QStringLiteral("grp__IsLeaf");

int GroupNumber(const TField *f) { return f && !f->IsNull() ? f->AsInteger() : 0; }

// The common frame of the four operations: no change-log entries, no after-scroll, no screen updates and
// the filter off while the rows are walked; all back on the way out, also after an exception.
class TGroupWalk
{
public:
    explicit TGroupWalk(TClientDataSet *ds)
        : ds(ds), logChanges(ds->LogChanges()), afterScroll(std::move(ds->AfterScroll)),
          afterPost(std::move(ds->AfterPost))
    {
        ds->AfterScroll = nullptr;
        ds->AfterPost = nullptr;
        ds->DisableControls();
        ds->SetLogChanges(false);
        ds->SetFiltered(false);
        visible = ds->FindField(kGroupVisible);
    }
    ~TGroupWalk()
    {
        // Nothing may leave a destructor: what a step raises is shown and the rest goes on.
        RunClosingStep([&] {
            if (ds->State() == dsEdit || ds->State() == dsInsert) {
                try {
                    ds->Post();
                } catch (...) {
                    ds->Cancel();
                }
            }
            const TBookmark at = ds->GetBookmark();
            ds->SetFiltered(true);
            try {
                if (!at.isEmpty() && ds->BookmarkValid(at))
                    ds->GotoBookmark(at);
            } catch (...) {
                // The row is hidden now; the table stays where the filter put it.
            }
            ds->SetLogChanges(logChanges);
            ds->EnableControls();
            ds->AfterScroll = std::move(afterScroll);
            ds->AfterPost = std::move(afterPost);
        });
    }
    TGroupWalk(const TGroupWalk &) = delete;
    TGroupWalk &operator=(const TGroupWalk &) = delete;

    int Visible() const { return GroupNumber(visible); }
    // The current row gets the value, posted at once.
    void SetVisible(int value)
    {
        if (!visible || (!visible->IsNull() && visible->AsInteger() == value))
            return;
        ds->Edit();
        visible->SetAsInteger(value);
        ds->Post();
    }

private:
    TClientDataSet *ds;
    bool logChanges;
    TDataSetNotifyEvent afterScroll, afterPost;
    TField *visible = nullptr;
};

// The role fields of a group-by entry ("__O": -1 header, 1 footer, 0 inside; "__G": the group's number).
struct TLevelFields
{
    TField *Role = nullptr, *Group = nullptr;
    bool Exists() const { return Role != nullptr; }
    int RoleValue() const { return GroupNumber(Role); }
};

TLevelFields LevelFields(TDataSet *ds, const QString &entry)
{
    TLevelFields f;
    if (entry.isEmpty())
        return f;
    f.Role = ds->FindField(entry + QStringLiteral("__O"));
    f.Group = ds->FindField(entry + QStringLiteral("__G"));
    return f;
}

// The rule of a row when a group opens: headers and rows of the next level come back as they were.
int OpenedValue(const TLevelFields &next, int value, bool fromTwoToo)
{
    const bool open = value == 4 || (fromTwoToo && value == 2);
    if (!next.Exists())
        return open ? 2 : 1;
    const int role = next.RoleValue();
    if (role == -1)
        return open ? 2 : 1;
    if (role == 0)
        return open ? 2 : value == 3 ? 1 : value;
    return value;
}

// The rule of a row inside a group that closes: shown rows remember how they were shown.
int ClosedValue(const TLevelFields &next, int value)
{
    if (value == 1) {
        if (!next.Exists())
            return 0;
        return next.RoleValue() == -1 ? 0 : 3;
    }
    return value == 2 ? 4 : value;
}

// What a full open or close of one grouping level reads: its position in the group-by list (1 the first),
// its own role fields and those of the level below.
struct TFullWalkLevels
{
    int L = 0;
    TLevelFields Own, Next;
};

// None when the table is closed or not grouped.
std::optional<TFullWalkLevels> FullWalkLevels(TClientDataSet *ds, const TNameValueList &groupBy, const QString &FieldName)
{
    if (!ds->Active() || !ds->FindField(kGroupVisible))
        return std::nullopt;
    TFullWalkLevels levels;
    levels.L = groupBy.IndexOfName(FieldName) + 1;
    levels.Own = LevelFields(ds, FieldName);
    if (levels.L > 0 && levels.L < groupBy.Count())
        levels.Next = LevelFields(ds, groupBy.Name(levels.L));
    return levels;
}

// Every row of the table once under the walk's frame, the cursor on the first row afterwards.
template <class Step>
void WalkEveryRow(TClientDataSet *ds, Step step)
{
    {
        TGroupWalk walk(ds);
        for (ds->First(); !ds->Eof(); ds->Next())
            step(walk);
    }
    ds->First();
}

} // namespace

QString TGridFrame::GetCurrentGroupByColumn() const
{
    TClientDataSet *ds = ClientDataSet.get();
    if (!ds->Active() || ds->IsEmpty())
        return QString();
    for (int i = 0; i < Current_Diff_FGroupBy->Count(); ++i) {
        const QString entry = Current_Diff_FGroupBy->Name(i);
        if (!ds->FindField(entry))
            continue;
        if (const TField *role = ds->FindField(entry + QStringLiteral("__O")); role && GroupNumber(role) == -1)
            return entry;
    }
    return QString();
}

namespace {

// The entry after ColName in the group-by list; empty when ColName is the last or not listed.
QString NextEntry(const TNameValueList &groupBy, const QString &colName)
{
    const int at = groupBy.IndexOfName(colName);
    return at >= 0 && at + 1 < groupBy.Count() ? groupBy.Name(at + 1) : QString();
}

} // namespace

// Shared by opening and closing one group: the walk over the group's rows (grouped displays) or the node's
// descendants (grouping tree), then the cursor back on the header and the opened rows in view.
static void WalkOneGroup(TGridFrame &frame, const QString &ColName, bool open)
{
    TClientDataSet *ds = frame.ClientDataSet.get();
    if (!ds->Active() || ds->IsEmpty() || !ds->FindField(kGroupVisible))
        return;
    const bool grouped = frame.DisplayType == 3 || frame.DisplayType == 5;
    const TLevelFields own = LevelFields(ds, ColName);
    if (grouped && !own.Exists())
        return;
    TField *keyField = ds->FindField(ColName);
    TField *levelField = ds->FindField(kGroupLevel);
    TField *leafField = ds->FindField(kGroupIsLeaf);
    if (!grouped && (!keyField || !levelField))
        return;
    const int rememberedTop = frame.Grid->TopRow();
    const int groupNumber = grouped ? GroupNumber(own.Group) : 0;
    const int nodeLevel = GroupNumber(levelField);
    const TLevelFields next = grouped ? LevelFields(ds, NextEntry(*frame.Current_Diff_FGroupBy, ColName)) : TLevelFields();
    const TBookmark header = ds->GetBookmark();
    int shown = 0;
    {
        TGroupWalk walk(ds);
        ds->GotoBookmark(header);
        walk.SetVisible(open ? 2 : 1);
        if (grouped) {
            // From the header for as long as the rows carry the group's number.
            for (; !ds->Eof() && GroupNumber(own.Group) == groupNumber; ds->Next()) {
                if (own.RoleValue() != 0)
                    continue;
                const int value = walk.Visible();
                walk.SetVisible(open ? OpenedValue(next, value, false) : ClosedValue(next, value));
                shown += walk.Visible() == 1 || walk.Visible() == 2 ? 1 : 0;
            }
        } else {
            // The node's descendants: up to the first row not deeper than the node.
            for (ds->Next(); !ds->Eof() && GroupNumber(levelField) > nodeLevel; ds->Next()) {
                const int value = walk.Visible();
                const bool child = GroupNumber(levelField) == nodeLevel + 1;
                const bool leaf = GroupNumber(leafField) == 1;
                int to = value;
                if (open)
                    to = child ? (value == 4 ? 2 : 1) : value == 4 ? 2 : value == 3 ? 1 : value;
                else if (child)
                    to = leaf ? 0 : value == 2 ? 4 : 0;
                else
                    to = leaf ? (value == 1 ? 3 : 0) : value == 2 ? 4 : value == 1 ? 3 : 0;
                walk.SetVisible(to);
                shown += to == 1 || to == 2 ? 1 : 0;
            }
        }
        ds->GotoBookmark(header);
    }
    // The opened group comes into view below its header.
    if (open && frame.Grid) {
        const int headerRow = ds->RecNo() - 1;
        const int rows = frame.Grid->VisibleRowCount();
        frame.Grid->SetTopRow(rememberedTop);
        if (headerRow + shown >= rememberedTop + rows)
            frame.Grid->SetTopRow(std::min(headerRow, headerRow + shown - rows + 1));
    }
}

void TGridFrame::ExpandCDS(const QString &ColName) { WalkOneGroup(*this, ColName, true); }

void TGridFrame::CollapsCDS(const QString &ColName) { WalkOneGroup(*this, ColName, false); }

void TGridFrame::FullExpandCDS(const QString &FieldName)
{
    TClientDataSet *ds = ClientDataSet.get();
    const std::optional<TFullWalkLevels> levels = FullWalkLevels(ds, *Current_Diff_FGroupBy, FieldName);
    if (!levels)
        return;
    const TNameValueList &groupBy = *Current_Diff_FGroupBy;
    const TLevelFields &own = levels->Own, &next = levels->Next;
    std::vector<TLevelFields> outer;
    for (int i = 0; i < levels->L; ++i)
        outer.push_back(LevelFields(ds, groupBy.Name(i)));
    TField *leafField = ds->FindField(kGroupIsLeaf);
    WalkEveryRow(ds, [&](TGroupWalk &walk) {
        if (DisplayType == 5) {
            // The level's own footers keep their value until the outer step hides them.
            int to = walk.Visible();
            if (!own.Exists() || own.RoleValue() != 1)
                to = OpenedValue(next, to, true);
            for (const TLevelFields &o : outer) {
                if (!o.Exists())
                    continue;
                if (o.RoleValue() == -1)
                    to = 2;
                else if (o.RoleValue() == 1)
                    to = -1;
            }
            walk.SetVisible(to);
        } else if (DisplayType == 4) {
            const int leaf = GroupNumber(leafField);
            walk.SetVisible(leaf == 0 || leaf == -1 ? 2 : 1);
        }
    });
}

void TGridFrame::FullCollapsCDS(const QString &FieldName)
{
    TClientDataSet *ds = ClientDataSet.get();
    const std::optional<TFullWalkLevels> levels = FullWalkLevels(ds, *Current_Diff_FGroupBy, FieldName);
    if (!levels)
        return;
    const int L = levels->L;
    const TLevelFields &own = levels->Own, &next = levels->Next;
    TField *total = ds->FindField(QStringLiteral("Total_Ord"));
    TField *dataOrd = ds->FindField(QStringLiteral("Data_Ord"));
    TField *levelField = ds->FindField(kGroupLevel);
    WalkEveryRow(ds, [&](TGroupWalk &walk) {
        if (DisplayType == 5) {
            if (GroupNumber(total) == 1 || !own.Exists())
                return;
            const int role = own.RoleValue();
            const int data = GroupNumber(dataOrd);
            if (role == -1)
                walk.SetVisible(1);
            else if (role == 0 && (data == 0 || data <= -L))
                walk.SetVisible(ClosedValue(next, walk.Visible()));
        } else if (DisplayType == 4) {
            walk.SetVisible(GroupNumber(levelField) == 0 ? 1 : 0);
        }
    });
}
