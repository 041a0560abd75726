/*
 * Builds the program-tree answer from the table dv_prog_tree. ProgramTree reads the node id, the
 * filters and an optional target from the body, Children reads one level of nodes, and RowsPacket
 * turns the collected nodes into a client data set packet. With a target, PathTo first finds its
 * ancestors, and one level is read below the top and below each of them. In memory, -1 stands for
 * the root, which the table stores as a NULL parent. Filter columns are checked against a fixed
 * list before their names are put into SQL.
 */
#include "StandIn/AppServer/ProgramTreeHandlers.h"

#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/Base64.h"
#include "Platform/rtl/Exception.h"
#include "StandIn/AppServer/AppServer.h"
#include "StandIn/AppServer/NewerServerScope.h"
#include "StandIn/AppServer/SessionServiceHandlers.h"
#include "StandIn/AppServer/Statement.h"

#include <libxml/tree.h>

#include <QSet>
#include <QStringList>

#include <vector>

// Request 1 answers the children of one program-tree node as rows of the view PROGRAM_TREE: by the
// body's ksProgTreeId (-1: the root's children), narrowed by the body's filter values on columns of the
// tree table (names checked against the table, values bound), or, for the chooser's target id in
// DetailViewSelectedRows, every level from the root's children down to the level that holds the target,
// each row with its tttLEVEL and tttPARENT_Id.

namespace {

constexpr int kProgramTreeViewId = 100;
// The view id a reply names when the fault switch "program_tree_unknown_view" is set: none the cache has.
constexpr int kUnknownViewId = 99999;

// One node between the query and the packet. The Has flags remember whether a nullable column held
// a value, since the number alone cannot tell NULL from a stored 0.
struct TNodeRow
{
    int Id = -1, Parent = -1, DMx = -1, Screen = -1, Module = -1, RootPositionId = -1;
    QString Caption, IsLeaf, URL, FormId;
    bool HasScreen = false, HasModule = false, HasRootPosition = false;
};

// One condition on the tree. After BodyFilters, Column holds a spelling from FilterColumns and
// Operator is 1 (equal to Value) or 10 (empty, Value unused).
struct TFilter
{
    QString Column;
    int Operator = 1;
    QString Value;
};

// The columns a request may filter on. Their names are joined into the SQL text in Children, so an
// entry must be a real column of dv_prog_tree and a plain identifier.
const QStringList &FilterColumns()
{
    static const QStringList columns{"ksProgTreeId", "Parent_ksProgTreeId", "Caption", "ksDMxId", "ksScreenId",
                                     "ksProgramModuleId", "IsLeaf", "kusUserId"};
    return columns;
}

// The body's filter values; a column the tree does not have, or an operator other than equality (1) and
// emptiness (10), is refused as the server refuses a malformed request.
std::vector<TFilter> BodyFilters(TRequestContext &ctx)
{
    std::vector<TFilter> filters;
    for (xmlNode *n = ctx.BodyNode()->children; n; n = n->next) {
        // Text nodes between the elements, such as white space, are passed over along with the
        // other elements.
        if (n->type != XML_ELEMENT_NODE || xmlStrcmp(n->name, BAD_CAST "FilterValues") != 0)
            continue;
        TFilter f;
        QString op;
        for (xmlNode *c = n->children; c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE)
                continue;
            const QString text = XmlElementText(c);
            if (xmlStrcmp(c->name, BAD_CAST "FieldName") == 0)
                f.Column = text;
            else if (xmlStrcmp(c->name, BAD_CAST "Operator") == 0)
                op = text;
            else if (xmlStrcmp(c->name, BAD_CAST "Value") == 0)
                f.Value = text;
        }
        bool ok = false;
        // A missing or non-numeric operator clears ok and is refused below; the default of 1 in
        // TFilter does not step in for it.
        f.Operator = op.toInt(&ok);
        QString column;
        // The match ignores case, but the list's own spelling is kept, so text from the request
        // does not reach the SQL as a column name. An empty field name matches nothing and is
        // refused.
        for (const QString &known : FilterColumns())
            if (known.compare(f.Column, Qt::CaseInsensitive) == 0)
                column = known;
        if (column.isEmpty())
            throw Exception(QStringLiteral("The program tree has no field \"%1\" to filter on.").arg(f.Column));
        if (!ok || (f.Operator != 1 && f.Operator != 10))
            throw Exception(QStringLiteral("The program tree does not filter with operator \"%1\".").arg(op));
        f.Column = column;
        filters.push_back(f);
    }
    return filters;
}

// Reads one level of the tree: the nodes right below the parent that pass the filters, in display
// order. The SQL text and the bound values are made in two passes over the filters, which must
// agree on order and numbering.
std::vector<TNodeRow> Children(sqlite3 *db, int parent, bool english, const std::vector<TFilter> &filters)
{
    // The English caption falls back to the general one where CaptionUSA is NULL.
    QByteArray sql = english ? "SELECT ksProgTreeId, COALESCE(CaptionUSA, Caption)" : "SELECT ksProgTreeId, Caption";
    sql += ", ksDMxId, ksScreenId, ksProgramModuleId, IsLeaf, URL, ksFormId, RootPositionId FROM dv_prog_tree WHERE ";
    // The root has no row whose id could be compared, so its children are found by a NULL parent
    // and ?1 is then absent from the SQL.
    sql += parent == -1 ? "Parent_ksProgTreeId IS NULL" : "Parent_ksProgTreeId = ?1";
    // The nodes of the newer server's screens are shown only to its sessions.
    if (!ThroughNewerServer())
        sql += " AND (NewerServerOnly IS NULL OR NewerServerOnly <> '1')";
    // Column names come from the fixed list above, values only as bound parameters.
    int index = 2;
    // An emptiness filter takes no number. For ksScreenId equal to 5, Caption empty and IsLeaf
    // equal to 1, the SQL holds ?2 for the screen and ?3 for the leaf mark.
    for (const TFilter &f : filters) {
        const QByteArray column = f.Column.toLatin1();
        if (f.Operator == 10)
            sql += " AND (" + column + " IS NULL OR " + column + " = '')";
        else
            sql += " AND " + column + " = ?" + QByteArray::number(index++);
    }
    // The id settles ties, so nodes with the same FOrder come in the same order each time.
    sql += " ORDER BY FOrder, ksProgTreeId";
    TStatement st(db, sql);
    if (parent != -1)
        st.Bind(1, parent);
    // The count starts again and passes over the same filters as above; otherwise values would
    // land on the wrong parameters.
    index = 2;
    for (const TFilter &f : filters)
        if (f.Operator != 10)
            st.Bind(index++, f.Value);
    std::vector<TNodeRow> rows;
    while (st.Step()) {
        TNodeRow r;
        r.Id = int(st.Int(0));
        // Taken from the argument, not from the table, so the root's children carry -1 where the
        // table has NULL.
        r.Parent = parent;
        r.Caption = st.Text(1);
        r.DMx = int(st.Int(2));
        r.HasScreen = !st.IsNull(3);
        r.Screen = int(st.Int(3));
        r.HasModule = !st.IsNull(4);
        r.Module = int(st.Int(4));
        r.IsLeaf = st.Text(5);
        r.URL = st.Text(6);
        r.FormId = st.Text(7);
        r.HasRootPosition = !st.IsNull(8);
        r.RootPositionId = int(st.Int(8));
        rows.push_back(r);
    }
    return rows;
}

// The node's ancestors from the root's child down to its parent; empty for an unknown id.
std::vector<int> PathTo(sqlite3 *db, int id)
{
    // Climbs from the node to the top, putting each parent in front. If 40 lies under 12, and 12
    // under the root's child 5, the walk meets 12 and then 5 and returns 5, 12. The node itself is
    // not in the path, and a child of the root gives an empty one.
    std::vector<int> path;
    QSet<int> seen;
    TStatement st(db, "SELECT Parent_ksProgTreeId FROM dv_prog_tree WHERE ksProgTreeId = ?1");
    int current = id;
    for (;;) {
        // SQLite refuses to bind to a statement that has been stepped and not reset, so the reset
        // comes before each new id.
        sqlite3_reset(st.Handle());
        st.Bind(1, current);
        // An id without a row ends the walk with an empty path, also when it is met as a parent
        // further up.
        if (!st.Step())
            return {};
        if (st.IsNull(0))
            break;
        current = int(st.Int(0));
        // Without this check, parents that refer to each other would keep the loop running
        // forever.
        if (seen.contains(current))
            throw Exception(QStringLiteral("The program tree holds a cycle at %1.").arg(current));
        seen.insert(current);
        path.insert(path.begin(), current);
    }
    return path;
}

// Packs the nodes into a data set. Levels is null for a plain answer; otherwise it must have one
// entry per row, at the same index, and adds the two ttt columns. With no rows the packet still
// carries the column definitions.
QByteArray RowsPacket(const std::vector<TNodeRow> &rows, const std::vector<int> *levels)
{
    TClientDataSet cds;
    TFieldDefs *defs = cds.FieldDefs();
    defs->Add(QStringLiteral("ksProgTreeId"), ftInteger);
    defs->Add(QStringLiteral("Parent_ksProgTreeId"), ftInteger);
    defs->Add(QStringLiteral("Caption"), ftWideString, 100);
    defs->Add(QStringLiteral("ksDMxId"), ftInteger);
    defs->Add(QStringLiteral("ksScreenId"), ftInteger);
    defs->Add(QStringLiteral("ksProgramModuleId"), ftInteger);
    defs->Add(QStringLiteral("IsLeaf"), ftWideString, 1);
    defs->Add(QStringLiteral("URL"), ftWideString, 500);
    defs->Add(QStringLiteral("ksFormId"), ftWideString, 50);
    defs->Add(QStringLiteral("RootPositionId"), ftInteger);
    // The extra columns have to be defined before CreateDataSet, which fixes the structure.
    if (levels) {
        defs->Add(QStringLiteral("tttLEVEL"), ftInteger);
        defs->Add(QStringLiteral("tttPARENT_Id"), ftInteger);
    }
    cds.CreateDataSet();
    // With logging on, the appended rows would go into the packet as pending inserts instead of
    // plain data.
    cds.SetLogChanges(false);
    for (size_t i = 0; i < rows.size(); ++i) {
        const TNodeRow &r = rows[i];
        cds.Append();
        cds.FieldByName(QStringLiteral("ksProgTreeId"))->SetAsInteger(r.Id);
        cds.FieldByName(QStringLiteral("Parent_ksProgTreeId"))->SetAsInteger(r.Parent);
        cds.FieldByName(QStringLiteral("Caption"))->SetAsString(r.Caption);
        cds.FieldByName(QStringLiteral("ksDMxId"))->SetAsInteger(r.DMx);
        // A field that is not set stays NULL, so the client can tell a node without a screen from
        // one whose screen id is 0.
        if (r.HasScreen)
            cds.FieldByName(QStringLiteral("ksScreenId"))->SetAsInteger(r.Screen);
        if (r.HasModule)
            cds.FieldByName(QStringLiteral("ksProgramModuleId"))->SetAsInteger(r.Module);
        cds.FieldByName(QStringLiteral("IsLeaf"))->SetAsString(r.IsLeaf);
        if (!r.URL.isEmpty())
            cds.FieldByName(QStringLiteral("URL"))->SetAsString(r.URL);
        if (!r.FormId.isEmpty())
            cds.FieldByName(QStringLiteral("ksFormId"))->SetAsString(r.FormId);
        if (r.HasRootPosition)
            cds.FieldByName(QStringLiteral("RootPositionId"))->SetAsInteger(r.RootPositionId);
        if (levels) {
            cds.FieldByName(QStringLiteral("tttLEVEL"))->SetAsInteger((*levels)[i]);
            cds.FieldByName(QStringLiteral("tttPARENT_Id"))->SetAsInteger(r.Parent);
        }
        cds.Post();
    }
    return cds.Data();
}

// Answers with either one level or the whole run of levels down to a target. Everything in the
// body is checked before the tree is read, and a bad value raises instead of giving a partial
// answer.
void ProgramTree(TRequestContext &ctx)
{
    CheckFaultSwitch(ctx);
    sqlite3 *db = ctx.Db();
    const bool english = SessionLanguage(ctx) == QLatin1String("USA");
    bool ok = false;
    // Required in both cases, although with a target the levels start at the root and this id is
    // not used.
    const int parent = ctx.BodyValue("ksProgTreeId").trimmed().toInt(&ok);
    if (!ok)
        throw Exception(QStringLiteral("Request 1 names no program-tree node."));
    const std::vector<TFilter> filters = BodyFilters(ctx);
    const QString target = ctx.BodyValue("DetailViewSelectedRows").trimmed();
    QByteArray packet;
    if (!target.isEmpty()) {
        const int targetId = target.toInt(&ok);
        if (!ok)
            throw Exception(QStringLiteral("The chooser's target \"%1\" is no program-tree id.").arg(target));
        // Each level's parent: the tree's top (the chooser's root stands for it), then the target's
        // ancestors.
        std::vector<int> parents{-1};
        // An unknown target adds nothing here, and the answer is then just the root's children.
        for (int id : PathTo(db, targetId))
            parents.push_back(id);
        std::vector<TNodeRow> rows;
        std::vector<int> levels;
        // For target 40 under 12 under 5, the parents are -1, 5 and 12: level 0 holds 5, level 1
        // holds 12 and level 2 holds 40 with its siblings. The filters narrow level 0 only; the
        // deeper levels come whole.
        for (size_t level = 0; level < parents.size(); ++level)
            for (const TNodeRow &r : Children(db, parents[level], english, level == 0 ? filters : std::vector<TFilter>{})) {
                rows.push_back(r);
                levels.push_back(int(level));
            }
        packet = RowsPacket(rows, &levels);
    } else {
        packet = RowsPacket(Children(db, parent, english, filters), nullptr);
    }
    ctx.SetBodyBytes("ClientData", Base64Encode(packet));
    // Read at each request, so the switch takes effect at once. It changes only the view id named
    // in the reply, not the rows.
    const bool unknownView = Meta(db, "program_tree_unknown_view") == QLatin1String("1");
    ctx.SetBodyValue("Master_ksViewId", QString::number(unknownView ? kUnknownViewId : kProgramTreeViewId));
}

} // namespace

void RegisterProgramTreeHandlers(THandlerRegistry &registry) { registry.Register(1, ProgramTree); }
