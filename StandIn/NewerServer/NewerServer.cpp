/*
 * Answers screen, grid, filter, deletion and edit requests with XML text built from an SQLite
 * database. Handle logs the action, applies the two switches, matches the action's prefix and
 * passes the rest to a private method, which fills Answer and returns the HTTP status. Expected
 * refusals, such as an unknown grid, come back as an error element with status 200, while an
 * Exception thrown on the way becomes a 500. The grid methods begin with GridColumns, which
 * settles those refusals for them, and GetGrid then builds its query, its rows and its schema from
 * the view's field list.
 */
#include "StandIn/NewerServer/NewerServer.h"

#include "Platform/rtl/Exception.h"
#include "Platform/xml/XMLTree.h"
#include "StandIn/AppServer/Statement.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QUrl>

#include <sqlite3.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

QString Escaped(const QString &Text) { return Text.toHtmlEscaped(); }

QString ErrorAnswer(const QString &Text) { return QStringLiteral("<Error>") + Escaped(Text) + QStringLiteral("</Error>"); }

// The field names of the context's filters, lower-cased; an unreadable context names none.
QSet<QString> ContextFields(const QString &Context)
{
    QSet<QString> fields;
    if (Context.trimmed().isEmpty())
        return fields;
    TXMLTree tree;
    try {
        tree.LoadFromString(Context);
    } catch (const Exception &) {
        // A broken stored context offers every filter of the view; the client's context is its own.
        return fields;
    }
    const TXMLTag *root = tree.DocumentElement();
    // Each child of the root stands for one filter. Its attributes are walked rather than looked
    // up because the attribute name is matched without regard to case.
    for (int i = 0; root && i < root->Count(); ++i) {
        const TXMLParams &params = root->Items(i)->Params();
        for (int k = 0; k < params.Count(); ++k)
            if (params.Name(k).compare(QLatin1String("FieldName"), Qt::CaseInsensitive) == 0)
                fields.insert(params.Value(k).toLower());
    }
    return fields;
}

// The grid's columns (the stand-in's own names, never the client's); false, with the "<Error>" answer, for
// a grid that is not there or whose Failure is set.
bool GridColumns(sqlite3 *db, const QString &GridId, const char *columns, QStringList &values, QString &Answer)
{
    // The columns text is spliced into the SQL as it stands, so callers pass literals; the grid id
    // is bound. Failure comes first, as column 0, and is tested before the caller's columns are
    // read.
    TStatement grid(db, QByteArray("SELECT COALESCE(Failure, ''), ") + columns + " FROM ns_grid WHERE GridId = ?");
    grid.Bind(1, GridId);
    if (!grid.Step()) {
        Answer = ErrorAnswer(QStringLiteral("Mreža ne obstaja"));
        return false;
    }
    if (!grid.Text(0).isEmpty()) {
        Answer = ErrorAnswer(grid.Text(0));
        return false;
    }
    values.clear();
    // Starting at 1 leaves Failure out, so values.at(0) is the caller's first column. Every column
    // adds one entry, which keeps the positions fixed for the callers' at() calls.
    for (int c = 1; c < sqlite3_column_count(grid.Handle()); ++c)
        values << grid.Text(c);
    return true;
}

} // namespace

TNewerServer::TNewerServer(sqlite3 *db) : db(db) {}

int TNewerServer::Handle(const QString &Action, const QString &Data, QString &Answer)
{
    // The action and its data are noted before the switches are looked at, so a request that is
    // made to fail still shows up in Actions() and LastData().
    actions.append(Action);
    lastData = Data;
    Answer.clear();
    // The exchange uses the forced status up: after SetNextStatus(503) one call returns 503 and
    // the following call its own status again. It replaces just the number returned, so the action
    // still runs and a deletion still deletes.
    const int forced = std::exchange(nextStatus, 0);
    const auto status = [forced](int own) { return forced ? forced : own; };
    if (!failure.isEmpty()) {
        Answer = ErrorAnswer(failure);
        return status(200);
    }
    // Actions are matched as text up to and including the equals sign, not parsed as a URL query,
    // so deleteRecords is known only with the "&" before its id. What follows the prefix is the
    // id.
    static const QString addFilters = QStringLiteral("addFilters?id=");
    static const QString getGrid = QStringLiteral("getGrid?id=");
    static const QString getScreen = QStringLiteral("getScreen?ksScreenId=");
    static const QString deleteRecords = QStringLiteral("deleteRecords?&id=");
    try {
        if (Action.startsWith(addFilters))
            return status(AddFilters(Action.mid(addFilters.size()), Answer));
        if (Action.startsWith(getGrid))
            return status(GetGrid(Action.mid(getGrid.size()), Data, Answer));
        if (Action.startsWith(getScreen))
            return status(GetScreen(Action.mid(getScreen.size()), Answer));
        if (Action.startsWith(deleteRecords))
            return status(DeleteRecords(Action.mid(deleteRecords.size()), Data, Answer));
        // The edit containers; their ids travel percent-encoded.
        const auto id = [&Action](const QString &prefix) {
            return QUrl::fromPercentEncoding(Action.mid(prefix.size()).toUtf8());
        };
        static const QString getEdit = QStringLiteral("getEdit?");
        static const QString updateEdit = QStringLiteral("updateEdit?&id=");
        static const QString saveEdit = QStringLiteral("saveEdit?id=");
        static const QString saveDetailEdit = QStringLiteral("saveEdit?&id=");
        static const QString undoEdit = QStringLiteral("undoEdit?id=");
        static const QString closeContainer = QStringLiteral("closeContainer?id=");
        if (Action.startsWith(getEdit))
            return status(GetEdit(Action.mid(getEdit.size()), Data, Answer));
        if (Action.startsWith(updateEdit))
            return status(UpdateEdit(id(updateEdit), Data, Answer));
        // Both spellings save an edit. Neither is a prefix of the other, so the one that matched
        // also decides how many characters are cut off before the id: 12 for "saveEdit?id=" and 13
        // for "saveEdit?&id=".
        if (Action.startsWith(saveEdit) || Action.startsWith(saveDetailEdit)) {
            if (!Data.isEmpty()) {
                Answer = ErrorAnswer(QStringLiteral("saveEdit takes no data"));
                return status(400);
            }
            return status(SaveEdit(id(Action.startsWith(saveEdit) ? saveEdit : saveDetailEdit), Answer));
        }
        if (Action.startsWith(undoEdit))
            return status(CloseEdit(id(undoEdit), false, Answer));
        if (Action.startsWith(closeContainer))
            return status(CloseEdit(id(closeContainer), true, Answer));
    } catch (const Exception &e) {
        // The methods throw for what they cannot answer, such as a view without a query or a
        // context that does not parse. The message replaces whatever Answer held.
        Answer = ErrorAnswer(e.Message());
        return status(500);
    }
    Answer = ErrorAnswer(QStringLiteral("Unknown action"));
    return status(400);
}

int TNewerServer::AddFilters(const QString &GridId, QString &Answer)
{
    QStringList grid;
    // GridColumns has already written the error element when it returns false, so the method has
    // nothing to add and reports 200.
    if (!GridColumns(db, GridId, "ksViewId, Context", grid, Answer))
        return 200;
    const qint64 viewId = grid.at(0).toLongLong();
    const QSet<QString> present = ContextFields(grid.at(1));
    // An empty Caption counts as missing, so the label falls back to DisplayLabel and then to the
    // field name. FOrder alone may tie; ksViewSpecId keeps the order stable.
    TStatement specs(db, "SELECT FieldName, COALESCE(NULLIF(Caption, ''), DisplayLabel, FieldName) FROM ksViewSpec "
                         "WHERE ksViewId = ? AND IsFilter = '1' ORDER BY FOrder, ksViewSpecId");
    specs.Bind(1, viewId);
    QString fields;
    while (specs.Step()) {
        const QString name = specs.Text(0);
        // ContextFields holds lower-cased names, so the view's name has to be lowered for the
        // comparison. A filter already in the grid's context is not offered a second time.
        if (present.contains(name.toLower()))
            continue;
        fields += QStringLiteral("<Field FieldName=\"") + Escaped(name) + QStringLiteral("\" Label=\"") +
                  Escaped(specs.Text(1)) + QStringLiteral("\"/>");
    }
    Answer = QStringLiteral("<Filters><Fields>") + fields + QStringLiteral("</Fields></Filters>");
    return 200;
}

// ---- the screen's tabs ---------------------------------------------------------------------------------------

int TNewerServer::GetScreen(const QString &ScreenId, QString &Answer)
{
    // Only an id that is no number is refused. A number without tabs in ksScreenView gets a Screen
    // element with an empty ScreenTab.
    bool ok = false;
    const qint64 screen = ScreenId.trimmed().toLongLong(&ok);
    if (!ok) {
        Answer = ErrorAnswer(QStringLiteral("Zaslon ne obstaja"));
        return 200;
    }
    // The columns are matched to names[] by position, 19 in both, so a column added here needs its
    // name at the same place there. The left join keeps a tab without a grid; its GridId and
    // GridContext are then NULL.
    TStatement tabs(db, "SELECT v.ksScreenViewId, v.Caption, v.ksViewId, v.Master_ksScreenViewId, v.ksLayoutId, "
                        "v.ScreenViewType, v.Detail_ksViewId, v.Visible, v.ShowTabWhenAlone, v.FrameMinimized, "
                        "v.AlwaysShowOnLayer, v.AlwaysShowDetailTabs, v.Detail_ksLayoutId, "
                        "v.DetailsFrom_ksScreenViewId, v.isDetail, v.isSubDetail, v.DisplayType, g.GridId, g.Context "
                        "FROM ksScreenView v LEFT JOIN ns_grid g ON g.ksScreenViewId = v.ksScreenViewId "
                        "WHERE v.ksScreenId = ? ORDER BY v.FOrder, v.ksScreenViewId");
    tabs.Bind(1, screen);
    static const char *const names[] = {"ksScreenViewId", "Caption", "ksViewId", "Master_ksScreenViewId", "ksLayoutId",
                                        "ScreenViewType", "Detail_ksViewid", "Visible", "ShowTabWhenAlone",
                                        "FrameMinimized", "AlwaysShowOnLayer", "AlwaysShowDetailTabs",
                                        "Detail_ksLayoutId", "DetailsFrom_ksScreenViewId", "isDetail", "isSubDetail",
                                        "DisplayType", "GridId", "GridContext"};
    QString rows;
    while (tabs.Step()) {
        rows += QStringLiteral("<Tab");
        // A NULL column leaves its attribute out, while an empty text is written as an empty
        // attribute, so the reader can tell the two apart.
        for (int c = 0; c < int(std::size(names)); ++c)
            if (sqlite3_column_type(tabs.Handle(), c) != SQLITE_NULL)
                rows += QLatin1Char(' ') + QLatin1String(names[c]) + QStringLiteral("=\"") + Escaped(tabs.Text(c)) +
                        QLatin1Char('"');
        rows += QStringLiteral("/>");
    }
    // arg() runs on the literal before rows is appended, so a percent sign in a caption is not
    // taken for a placeholder.
    Answer = QStringLiteral("<Screen Id=\"%1\"><Tabs><ScreenTab>").arg(screen) + rows +
             QStringLiteral("</ScreenTab></Tabs></Screen>");
    return 200;
}

// ---- the grid's rows -----------------------------------------------------------------------------------------

namespace {

// GetGrid fills this by position in braces: the six texts in their declared order, then SpecId and
// Order. Moving a member means changing that list too.
struct TGridField
{
    QString Name, Label, Sfk, Visible, Width, DisplayFormat;
    qint64 SpecId = 0;
    int Order = 0;
};

// The filters of a context with a value: field name (as the view spells it) -> value and negation.
struct TContextFilter
{
    QString Field, Value;
    bool Negation = false;
};

// Turns the children of the context's root into filters for GetGrid's WHERE clause. The field name
// returned is the view's own spelling, not the one in the context, because GetGrid puts it into
// the SQL as a quoted column name, where it cannot be bound.
std::vector<TContextFilter> ContextFilters(const TXMLTag *root, const std::vector<TGridField> &fields)
{
    std::vector<TContextFilter> filters;
    for (int i = 0; root && i < root->Count(); ++i) {
        const TXMLParams &p = root->Items(i)->Params();
        QString name, value, negation;
        for (int k = 0; k < p.Count(); ++k) {
            if (p.Name(k).compare(QLatin1String("FieldName"), Qt::CaseInsensitive) == 0)
                name = p.Value(k);
            else if (p.Name(k).compare(QLatin1String("Value"), Qt::CaseInsensitive) == 0)
                value = p.Value(k);
            else if (p.Name(k).compare(QLatin1String("Negation"), Qt::CaseInsensitive) == 0)
                negation = p.Value(k);
        }
        // A filter without a value is passed over before its name is checked, so an unknown field
        // raises the exception only when it carries a value.
        if (value.isEmpty())
            continue;
        // Only the view's own fields filter; a name it lacks is the client's mistake.
        const auto field = std::find_if(fields.begin(), fields.end(), [&](const TGridField &f) {
            return f.Name.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (field == fields.end())
            throw Exception(QStringLiteral("The context filters by \"%1\", which the grid does not have.").arg(name));
        filters.push_back({field->Name, value, negation == QLatin1String("1")});
    }
    return filters;
}

// Maps the storage class of a value to the type named in the schema. NULL, which stands for a
// column without a value in the rows read, ends in the default together with text and blobs.
QString DataTypeOf(int sqliteType)
{
    switch (sqliteType) {
    case SQLITE_INTEGER: return QStringLiteral("System.Int32");
    case SQLITE_FLOAT: return QStringLiteral("System.Double");
    default: return QStringLiteral("System.String");
    }
}

// The type a field kind gives its values (the stand-in keeps dates as "yyyymmdd" text); "" when the kind
// says nothing or the database has no kinds.
QString KindDataType(sqlite3 *db, const QString &sfk)
{
    // An empty result tells GetGrid to type the column by the values it reads instead.
    if (sfk.isEmpty())
        return QString();
    try {
        TStatement kind(db, "SELECT UPPER(COALESCE(Code, '')) FROM ksSfk WHERE ksSfkId = ?");
        kind.Bind(1, sfk.toLongLong());
        if (!kind.Step())
            return QString();
        const QString code = kind.Text(0);
        if (code == QLatin1String("DATE") || code == QLatin1String("DATETIME"))
            return QStringLiteral("System.DateTime");
        if (code == QLatin1String("MONEY") || code == QLatin1String("FLOAT"))
            return QStringLiteral("System.Double");
        if (code == QLatin1String("INTEGER"))
            return QStringLiteral("System.Int32");
    } catch (const Exception &) {
        // A database without field kinds types its values by what they hold.
    }
    return QString();
}

// "yyyymmdd", "yyyymmdd hh:nn" or "yyyymmdd hh:nn:ss" as the answer writes a date: yyyy-MM-ddThh:mm:ss.
QString AnswerDate(const QString &stored)
{
    // Text too short for a date goes out unchanged. Otherwise mid(9) skips the eight digits and
    // the separator: "20240307 14:30" leaves "14:30", which grows to "14:30:00" and gives
    // 2024-03-07T14:30:00. "20240307" leaves nothing and gets midnight.
    if (stored.size() < 8)
        return stored;
    QString time = stored.mid(9);
    if (time.size() == 5)
        time += QStringLiteral(":00");
    if (time.size() != 8)
        time = QStringLiteral("00:00:00");
    return stored.left(4) + QLatin1Char('-') + stored.mid(4, 2) + QLatin1Char('-') + stored.mid(6, 2) + QLatin1Char('T') + time;
}

QString ValueText(sqlite3_stmt *st, int col)
{
    switch (sqlite3_column_type(st, col)) {
    case SQLITE_NULL: return QString();
    case SQLITE_INTEGER: return QString::number(sqlite3_column_int64(st, col));
    // Fifteen significant digits keep 0.1 as "0.1"; seventeen would write 0.10000000000000001.
    case SQLITE_FLOAT: return QString::number(sqlite3_column_double(st, col), 'g', 15);
    default: return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, col)));
    }
}

} // namespace

// Wraps the view's stored query in a SELECT with the context's filters, then reads the rows before
// it writes the schema, since a column's type may depend on its values. The parts are joined at
// the end with the context in front.
int TNewerServer::GetGrid(const QString &GridId, const QString &Context, QString &Answer)
{
    QStringList grid;
    if (!GridColumns(db, GridId,
                     "ksViewId, Context, (SELECT sql FROM dv_view_query q WHERE q.ksViewId = ns_grid.ksViewId), "
                     "(SELECT PrimaryIndexFields FROM ksView v WHERE v.ksViewId = ns_grid.ksViewId)",
                     grid, Answer))
        return 200;
    const qint64 viewId = grid.at(0).toLongLong();
    const QString query = grid.at(2);
    // PrimaryIndexFields may list several fields with semicolons; the first one serves as the key,
    // so "OrderId;LineNo" gives "OrderId".
    const QString key = grid.at(3).section(QLatin1Char(';'), 0, 0);
    if (query.isEmpty())
        throw Exception(QStringLiteral("View %1 has no query.").arg(viewId));

    std::vector<TGridField> fields;
    {
        // Fields whose SQLFieldName begins with "=" are left out, so they neither show nor filter.
        // The enclosing block ends this statement before the grid's own query is prepared.
        TStatement specs(db, "SELECT FieldName, COALESCE(NULLIF(DisplayLabel, ''), FieldName), ksViewSpecId, "
                             "COALESCE(FOrder, 0), COALESCE(ksSfkId, ''), COALESCE(Visible, '1'), "
                             "COALESCE(DisplayWidth, ''), COALESCE(DisplayFormat, '') FROM ksViewSpec "
                             "WHERE ksViewId = ? AND COALESCE(SQLFieldName, '') NOT LIKE '=%' ORDER BY FOrder, ksViewSpecId");
        specs.Bind(1, viewId);
        // The columns are read out of their order in the SELECT to fit the members of TGridField.
        while (specs.Step())
            fields.push_back({specs.Text(0), specs.Text(1), specs.Text(4), specs.Text(5), specs.Text(6), specs.Text(7),
                              specs.Int(2), int(specs.Int(3))});
    }
    // The client's context, with its values; the grid's own when it sent none.
    const QString contextText = Context.trimmed().isEmpty() ? grid.at(1) : Context;
    // The tree serves twice, for the filters here and for the context written back at the end, so
    // it lives as long as the method. Unlike in ContextFields, a context that does not parse is
    // not caught here and ends as a 500.
    TXMLTree context;
    if (!contextText.trimmed().isEmpty())
        context.LoadFromString(contextText);
    const std::vector<TContextFilter> filters = ContextFilters(context.DocumentElement(), fields);

    QString where;
    for (const TContextFilter &f : filters) {
        // A percent sign in the value picks LIKE, so "12%" finds what begins with 12 while "12"
        // has to match whole. A row whose field is NULL passes neither the plain test nor the
        // negated one, as NOT of NULL is still NULL in SQL.
        const QString test = f.Value.contains(QLatin1Char('%')) ? QStringLiteral("q.\"%1\" LIKE ?").arg(f.Field)
                                                                : QStringLiteral("q.\"%1\" = ?").arg(f.Field);
        where += (where.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) +
                 (f.Negation ? QStringLiteral("NOT (") + test + QLatin1Char(')') : test);
    }
    // As a subquery the stored query can hold any clauses of its own, and the filters can name its
    // result columns, aliases included.
    QString select = QStringLiteral("SELECT * FROM (") + query + QStringLiteral(") q") + where;
    // The rows are sorted by the key only when the view has a field spelled exactly like it.
    if (!key.isEmpty() && std::any_of(fields.begin(), fields.end(), [&](const TGridField &f) { return f.Name == key; }))
        select += QStringLiteral(" ORDER BY q.\"%1\"").arg(key);
    TStatement rows(db, select.toUtf8());
    // The placeholders were written in the order of filters, so filter i belongs to parameter i +
    // 1; SQLite counts parameters from 1.
    for (int i = 0; i < int(filters.size()); ++i)
        rows.Bind(i + 1, filters[size_t(i)].Value);

    // The columns of the query that the view names, in the view's order.
    sqlite3_stmt *st = rows.Handle();
    QHash<QString, int> columnOf;
    for (int c = 0; c < sqlite3_column_count(st); ++c)
        columnOf.insert(QString::fromUtf8(sqlite3_column_name(st, c)).toLower(), c);
    // Holds pointers into fields, which must not grow from here on. The index into shown is also
    // the index into kindTypes and types.
    std::vector<std::pair<const TGridField *, int>> shown;
    for (const TGridField &f : fields)
        if (const auto at = columnOf.constFind(f.Name.toLower()); at != columnOf.constEnd())
            shown.emplace_back(&f, *at);

    // Looked up once per column ahead of the row loop, not again for each value.
    std::vector<QString> kindTypes;
    for (const auto &[field, column] : shown)
        kindTypes.push_back(KindDataType(db, field->Sfk));
    QString data;
    std::vector<int> types(shown.size(), SQLITE_NULL);
    while (rows.Step()) {
        data += QStringLiteral("<Row");
        for (size_t i = 0; i < shown.size(); ++i) {
            const int type = sqlite3_column_type(st, shown[i].second);
            // The first value that is not NULL settles the column's storage class: NULL, 7, 8
            // gives SQLITE_INTEGER.
            if (types[i] == SQLITE_NULL)
                types[i] = type;
            if (type == SQLITE_NULL)
                continue;
            const QString value = ValueText(st, shown[i].second);
            data += QLatin1Char(' ') + shown[i].first->Name + QStringLiteral("=\"") +
                    Escaped(kindTypes[i] == QLatin1String("System.DateTime") ? AnswerDate(value) : value) +
                    QLatin1Char('"');
        }
        data += QStringLiteral("/>");
    }
    QString schema;
    for (size_t i = 0; i < shown.size(); ++i) {
        const TGridField &f = *shown[i].first;
        // The key is declared as System.Int32 and read-only whatever its kind or values say. For
        // other fields the kind wins, and the storage class found in the rows is used when the
        // kind gives no type.
        const int type = f.Name == key ? SQLITE_INTEGER : types[i];
        const QString dataType = f.Name == key || kindTypes[i].isEmpty() ? DataTypeOf(type) : kindTypes[i];
        schema += QStringLiteral("<Field FieldName=\"%1\" DataType=\"%2\" Size=\"%3\" Scale=\"0\" ReadOnly=\"%4\" "
                                 "ksViewSpecId=\"%5\" Label=\"%6\" Order=\"%7\" Visible=\"%8\"")
                          .arg(Escaped(f.Name), dataType, dataType == QLatin1String("System.String") ? QStringLiteral("200") : QStringLiteral("0"),
                               f.Name == key ? QStringLiteral("1") : QStringLiteral("0"))
                          .arg(f.SpecId)
                          .arg(Escaped(f.Label))
                          .arg(f.Order)
                          .arg(Escaped(f.Visible));
        if (!f.Sfk.isEmpty())
            schema += QStringLiteral(" ksSfkId=\"") + Escaped(f.Sfk) + QLatin1Char('"');
        if (!f.Width.isEmpty())
            schema += QStringLiteral(" Width=\"") + Escaped(f.Width) + QLatin1Char('"');
        if (!f.DisplayFormat.isEmpty())
            schema += QStringLiteral(" DisplayFormat=\"") + Escaped(f.DisplayFormat) + QLatin1Char('"');
        schema += QStringLiteral("/>");
    }
    // The context goes back as the client sent it, its values filled.
    QString contextOut;
    // The context is rebuilt from the children's names and attributes under a root named
    // "context". When the client sent none, this is the grid's own context. The values were
    // unescaped by parsing and so are escaped again.
    if (const TXMLTag *root = context.DocumentElement()) {
        contextOut = QStringLiteral("<context>");
        for (int i = 0; i < root->Count(); ++i) {
            const TXMLTag *filter = root->Items(i);
            contextOut += QLatin1Char('<') + filter->Name();
            for (int k = 0; k < filter->Params().Count(); ++k)
                contextOut += QLatin1Char(' ') + filter->Params().Name(k) + QStringLiteral("=\"") +
                              Escaped(filter->Params().Value(k)) + QLatin1Char('"');
            contextOut += QStringLiteral("/>");
        }
        contextOut += QStringLiteral("</context>");
    }
    // arg() applies to the middle literal alone, before schema and data are joined on, so a value
    // such as "50%1" in a row stays as it is.
    Answer = QStringLiteral("<Grid Id=\"") + Escaped(GridId) + QStringLiteral("\"><Info>") + contextOut +
             QStringLiteral("<objectactivity/><report/></Info><schema ksViewId=\"%1\">").arg(viewId) + schema +
             QStringLiteral("</schema><data>") + data + QStringLiteral("</data></Grid>");
    return 200;
}

// ---- deletion ------------------------------------------------------------------------------------------------

int TNewerServer::DeleteRecords(const QString &GridId, const QString &Data, QString &Answer)
{
    QStringList grid;
    if (!GridColumns(db, GridId, "DeleteTable, DeleteKey", grid, Answer))
        return 200;
    // A grid without a table or key to delete by refuses the deletion before the request's data is
    // parsed.
    if (grid.at(0).isEmpty() || grid.at(1).isEmpty()) {
        Answer = ErrorAnswer(QStringLiteral("Brisanje zapisov ni možno."));
        return 200;
    }
    TXMLTree tree;
    tree.LoadFromString(Data);
    const TXMLTag *root = tree.DocumentElement();
    QStringList keys;
    // The keys are gathered completely before the first DELETE runs, so a malformed row throws
    // while the table is still untouched. The key is the value of a row's first attribute,
    // whatever that attribute is called.
    for (int i = 0; root && i < root->Count(); ++i) {
        const TXMLTag *row = root->Items(i);
        if (row->Name() != QLatin1String("Row") || row->Params().Count() == 0)
            throw Exception(QStringLiteral("A deletion names its rows as Row elements with their key."));
        keys << row->Params().Value(0);
    }
    // The table and key are the grid's own, never the client's.
    const QString sql = QStringLiteral("DELETE FROM \"%1\" WHERE \"%2\" = ?").arg(grid.at(0), grid.at(1));
    int deleted = 0;
    for (const QString &key : std::as_const(keys)) {
        TStatement remove(db, sql.toUtf8());
        remove.Bind(1, key);
        remove.Step();
        // sqlite3_changes() tells the rows of the latest statement, so it is added up after each
        // key. With one row per key, the keys 7, 7 and 9 give 1 + 0 + 1 = 2.
        deleted += sqlite3_changes(db);
    }
    Answer = QStringLiteral("<Result Deleted=\"%1\"/>").arg(deleted);
    return 200;
}
