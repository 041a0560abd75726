// The newer server's edit containers: "getEdit" opens one for a record of a view (or a new one), with the
// record's schema, tabs, activities, reports and data; "updateEdit" takes one changed field and answers
// data and schema again; "saveEdit" writes the record into the database; "undoEdit" and "closeContainer".
#include "StandIn/NewerServer/NewerServer.h"

#include "Platform/rtl/Exception.h"
#include "Platform/xml/XMLTree.h"
#include "StandIn/AppServer/Statement.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>

#include <sqlite3.h>

#include <functional>
#include <vector>

namespace {

// Turns <, >, & and the double quote into entities. The markup in this code puts attribute values
// in double quotes, so the result fits both attributes and element text.
QString EditEscaped(const QString &Text) { return Text.toHtmlEscaped(); }

QString EditError(const QString &Text) { return QStringLiteral("<Error>") + EditEscaped(Text) + QStringLiteral("</Error>"); }

// Reads by the storage class of the value in this row, not by the declared column type, since
// SQLite lets the two differ. NULL becomes a null string, which later isEmpty tests treat like an
// empty one.
QString EditColumnText(sqlite3_stmt *st, int col)
{
    switch (sqlite3_column_type(st, col)) {
    case SQLITE_NULL: return QString();
    case SQLITE_INTEGER: return QString::number(sqlite3_column_int64(st, col));
    // Fifteen significant digits hide binary rounding noise: 0.30000000000000004 comes out as
    // "0.3".
    case SQLITE_FLOAT: return QString::number(sqlite3_column_double(st, col), 'g', 15);
    default: return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, col)));
    }
}

// The attributes of a row of a statement, each column that is not null.
QString EditRowAttributes(TStatement &st, const std::vector<const char *> &names)
{
    QString row;
    // Names are matched to columns by position, so the list must follow the SELECT order. A name
    // may differ from its column, as GridContext does for g.Context. NULL drops the attribute,
    // while an empty string is written as name="".
    for (int c = 0; c < int(names.size()); ++c)
        if (sqlite3_column_type(st.Handle(), c) != SQLITE_NULL)
            row += QLatin1Char(' ') + QLatin1String(names[size_t(c)]) + QStringLiteral("=\"") +
                   EditEscaped(EditColumnText(st.Handle(), c)) + QLatin1Char('"');
    return row;
}

// The client writes an attribute name that is no XML name with this prefix.
QString EditFieldOfAttribute(const QString &name)
{
    static const QString prefix = QStringLiteral("_XMLPREFIX_");
    // "_XMLPREFIX_2nd" gives "2nd"; a name without the prefix comes back unchanged.
    return name.startsWith(prefix) ? name.mid(prefix.size()) : name;
}

struct TEditSpec
{
    // EditSpecs fills these by position from its SELECT, so the member order and the column order
    // must change together.
    QString SpecId, Name, Order, Sfk, Tab, Label, Width, Visible, ReadOnly;
};

// The type a field kind gives its values; text for any other kind.
QString EditKindType(sqlite3 *db, const QString &sfk)
{
    // A field without a kind needs no query. EditAnswer calls this for each field except the key,
    // so every kind that is set costs one lookup per answer.
    if (sfk.isEmpty())
        return QStringLiteral("System.String");
    try {
        TStatement kind(db, "SELECT UPPER(COALESCE(Code, '')) FROM ksSfk WHERE ksSfkId = ?");
        kind.Bind(1, sfk.toLongLong());
        if (kind.Step()) {
            const QString code = kind.Text(0);
            if (code == QLatin1String("DATE") || code == QLatin1String("DATETIME"))
                return QStringLiteral("System.DateTime");
            if (code == QLatin1String("MONEY") || code == QLatin1String("FLOAT"))
                return QStringLiteral("System.Double");
            if (code == QLatin1String("INTEGER"))
                return QStringLiteral("System.Int32");
        }
    } catch (const Exception &) {
        // A database without field kinds gives text.
    }
    return QStringLiteral("System.String");
}

// The database keeps dates as "yyyymmdd" (with " hh:nn" or " hh:nn:ss"); answers carry yyyy-MM-ddThh:mm:ss.
QString EditAnswerDate(const QString &stored)
{
    // Too short to hold a date, or already in the answer form: passed through as it is. This also
    // covers the empty value of a new record.
    if (stored.size() < 8 || stored.contains(QLatin1Char('T')))
        return stored;
    // The time starts after the eight date digits and one separator. "20240315 14:30" yields
    // "14:30", which gains ":00" and ends as 2024-03-15T14:30:00.
    QString time = stored.mid(9);
    if (time.size() == 5)
        time += QStringLiteral(":00");
    // A date alone leaves an empty time here, so "20240315" becomes 2024-03-15T00:00:00. A time of
    // any other length is replaced by midnight too.
    if (time.size() != 8)
        time = QStringLiteral("00:00:00");
    return stored.left(4) + QLatin1Char('-') + stored.mid(4, 2) + QLatin1Char('-') + stored.mid(6, 2) + QLatin1Char('T') + time;
}

// Lists the fields of a view's edit form in form order. EditAnswer builds schema and data from it,
// GetEdit seeds a new record with it, and UpdateEdit accepts only field names found in it.
std::vector<TEditSpec> EditSpecs(sqlite3 *db, qint64 viewId)
{
    std::vector<TEditSpec> specs;
    // Only fields required for load take part, and those whose SQLFieldName begins with "=" are
    // left out. Empty settings fall back: the label to the field name, visibility to '1', the
    // order to FOrder and then 0. Sorting uses the raw EditOrder, so rows where it is NULL come
    // first, with ksViewSpecId settling ties.
    TStatement st(db, "SELECT ksViewSpecId, FieldName, COALESCE(EditOrder, FOrder, 0), COALESCE(ksSfkId, ''), "
                      "COALESCE(ksEditTabId, ''), COALESCE(NULLIF(EditDisplayLabel, ''), FieldName), "
                      "COALESCE(EditDisplayWidth, ''), COALESCE(NULLIF(EditVisible, ''), '1'), COALESCE(ReadOnlyField, '0') "
                      "FROM ksViewSpec WHERE ksViewId = ? AND RequiredForLoad = '1' "
                      "AND COALESCE(SQLFieldName, '') NOT LIKE '=%' ORDER BY EditOrder, ksViewSpecId");
    st.Bind(1, viewId);
    while (st.Step())
        specs.push_back({st.Text(0), st.Text(1), st.Text(2), st.Text(3), st.Text(4), st.Text(5), st.Text(6), st.Text(7),
                         st.Text(8)});
    return specs;
}

// Fields that are disabled while another field is empty (the demo's rule table; none without it).
QStringList DisabledFields(sqlite3 *db, qint64 viewId, const std::function<QString(const QString &)> &value)
{
    // The callback supplies current values, so the result follows unsaved changes. A value of
    // blanks counts as empty. With several rules for one field, a single empty controlling field
    // is enough to disable it.
    QStringList disabled;
    try {
        TStatement st(db, "SELECT FieldName, DisabledWhenEmpty FROM ns_edit_rule WHERE ksViewId = ?");
        st.Bind(1, viewId);
        while (st.Step())
            if (value(st.Text(1)).trimmed().isEmpty())
                disabled << st.Text(0);
    } catch (const Exception &) {
        // A database without rules disables nothing.
    }
    return disabled;
}

} // namespace

// Finds a field without regard to case. A field that was never set and one that is empty both give
// an empty string, so callers can't tell them apart.
QString TNewerServer::TEditContainer::Value(const QString &field) const
{
    for (const auto &v : Values)
        if (v.first.compare(field, Qt::CaseInsensitive) == 0)
            return v.second;
    return QString();
}

// Replaces the value in place, keeping the field's position and first spelling, or appends a new
// pair. Setting "name" after "Name" therefore changes the one entry and adds no second.
void TNewerServer::TEditContainer::SetValue(const QString &field, const QString &value)
{
    for (auto &v : Values)
        if (v.first.compare(field, Qt::CaseInsensitive) == 0) {
            v.second = value;
            return;
        }
    Values.append({field, value});
}

namespace {

// Containers live in the database rather than in memory, so each request loads its container by
// number and stores it back. This is run before the table is read or inserted into, as the first
// request may meet a database without it.
void EnsureEditTable(sqlite3 *db)
{
    // AUTOINCREMENT keeps the number of a deleted container from being given out again, so an old
    // id can't reach a newer edit.
    TStatement create(db, "CREATE TABLE IF NOT EXISTS ns_edit_container (Number INTEGER PRIMARY KEY AUTOINCREMENT, "
                          "ksViewId INTEGER, KeyField TEXT, KeyValue TEXT, IsInsert INTEGER, FieldValues TEXT)");
    create.Step();
}

// The reverse of the id NewEdit builds: "edit-7" gives 7. A wrong prefix or a tail that is no
// integer gives 0, which matches no row because the generated numbers start at 1.
int EditNumber(const QString &Id)
{
    static const QString prefix = QStringLiteral("edit-");
    bool ok = false;
    const int n = Id.startsWith(prefix) ? Id.mid(prefix.size()).toInt(&ok) : 0;
    return ok ? n : 0;
}

// Writes an array of pairs, such as [["Name","Ana"],["City",""]]. A JSON object would sort its
// keys and lose the order of the fields; LoadEdit reads the same form back.
QString EditValuesText(const QList<QPair<QString, QString>> &values)
{
    QJsonArray list;
    for (const auto &v : values)
        list.append(QJsonArray{v.first, v.second});
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

} // namespace

// Ids come in the order the edits were opened, since the numbers only grow.
QStringList TNewerServer::OpenEdits() const
{
    EnsureEditTable(db);
    QStringList ids;
    TStatement st(db, "SELECT Number FROM ns_edit_container ORDER BY Number");
    while (st.Step())
        ids << QStringLiteral("edit-") + st.Text(0);
    return ids;
}

// Fills the caller's container from its stored row. False means no such container, whether the id
// is malformed or its row was deleted, and Edit is then left untouched.
bool TNewerServer::LoadEdit(const QString &Id, TEditContainer &Edit) const
{
    EnsureEditTable(db);
    TStatement st(db, "SELECT ksViewId, KeyField, KeyValue, IsInsert, FieldValues FROM ns_edit_container WHERE Number = ?");
    st.Bind(1, qint64(EditNumber(Id)));
    if (!st.Step())
        return false;
    Edit.ViewId = st.Int(0);
    Edit.KeyField = st.Text(1);
    Edit.Key = st.Text(2);
    Edit.Insert = st.Int(3) != 0;
    // The stored pairs are appended directly, so values already in the caller's container have to
    // go first or they would be found before the loaded ones.
    Edit.Values.clear();
    for (const QJsonValue &v : QJsonDocument::fromJson(st.Text(4).toUtf8()).array())
        Edit.Values.append({v.toArray().at(0).toString(), v.toArray().at(1).toString()});
    return true;
}

// Writes back what may change during an edit: the key and the insert flag, which a save can alter,
// and the values. The view and the key field are fixed when the container is created. An id
// without a row updates nothing.
void TNewerServer::StoreEdit(const QString &Id, const TEditContainer &Edit)
{
    TStatement st(db, "UPDATE ns_edit_container SET KeyValue = ?, IsInsert = ?, FieldValues = ? WHERE Number = ?");
    st.Bind(1, Edit.Key);
    st.Bind(2, qint64(Edit.Insert ? 1 : 0));
    st.Bind(3, EditValuesText(Edit.Values));
    st.Bind(4, qint64(EditNumber(Id)));
    st.Step();
}

QString TNewerServer::NewEdit(const TEditContainer &Edit)
{
    EnsureEditTable(db);
    TStatement st(db, "INSERT INTO ns_edit_container (ksViewId, KeyField, KeyValue, IsInsert, FieldValues) VALUES (?, ?, ?, ?, ?)");
    st.Bind(1, Edit.ViewId);
    st.Bind(2, Edit.KeyField);
    st.Bind(3, Edit.Key);
    st.Bind(4, qint64(Edit.Insert ? 1 : 0));
    st.Bind(5, EditValuesText(Edit.Values));
    st.Step();
    // The row id belongs to the connection's latest insert, so it has to be read before anything
    // else is inserted through db.
    return QStringLiteral("edit-%1").arg(sqlite3_last_insert_rowid(db));
}

// Builds the answer shared by opening, changing and saving. With Update false the Info element
// also carries tabs, activities and reports; with true it holds only the key context. Schema and
// data are made in full both times.
QString TNewerServer::EditAnswer(const QString &Id, const TEditContainer &Edit, bool Update) const
{
    const std::vector<TEditSpec> specs = EditSpecs(db, Edit.ViewId);
    QString lists;
    if (!Update) {
        QString tabs;
        // The left join keeps tabs that have no grid; their Context is NULL, so the GridContext
        // attribute is simply missing.
        TStatement st(db, "SELECT t.ksEditTabId, t.GridStyle, t.Visible, t.FOrder, t.Caption, t.Tab_ksLayoutId, "
                          "t.Tab_ksViewId, t.TabOnDemand, t.GridVisible, t.GridId, g.Context FROM ksEditTab t "
                          "LEFT JOIN ns_grid g ON g.GridId = t.GridId WHERE t.ksViewId = ? ORDER BY t.FOrder, t.ksEditTabId");
        st.Bind(1, Edit.ViewId);
        while (st.Step())
            tabs += QStringLiteral("<Tab") +
                    EditRowAttributes(st, {"ksEditTabId", "GridStyle", "Visible", "FOrder", "Caption", "Tab_ksLayoutId",
                                           "Tab_ksViewId", "TabOnDemand", "GridVisible", "GridId", "GridContext"}) +
                    QStringLiteral("/>");
        QString activities;
        // An activity whose ShowOnEdit is NULL counts as shown; only an explicit '0' removes it.
        TStatement acts(db, "SELECT ksObjectActivityId, Caption, ShowOnEdit, ksImageIndexId, FOrder, Hint, "
                            "DoAfterExecute, Src_ksObjectStatusId, ShowOnEditView, Dest_ksObjectStatusId, ShowOnView, "
                            "ksObjectId, ksViewId, ProgCode, ksActivityId, DoBeforeExecute FROM ksObjectActivity "
                            "WHERE ksViewId = ? AND COALESCE(ShowOnEdit, '1') <> '0' ORDER BY FOrder, ksObjectActivityId");
        acts.Bind(1, Edit.ViewId);
        while (acts.Step())
            activities += QStringLiteral("<Activity") +
                          EditRowAttributes(acts, {"ksObjectActivityId", "Caption", "ShowOnEdit", "ksImageIndexId", "FOrder",
                                                   "Hint", "DoAfterExecute", "Src_ksObjectStatusId", "ShowOnEditView",
                                                   "Dest_ksObjectStatusId", "ShowOnView", "ksObjectId", "ksViewId",
                                                   "ProgCode", "ksActivityId", "DoBeforeExecute"}) +
                          QStringLiteral("/>");
        QString reports;
        // A report without a DataSourceType counts as type '1' and is listed; those of type '2'
        // are not.
        TStatement reps(db, "SELECT ksReportId, Caption, Code, Visible, ksViewId, SendByEmail, GenerateDocument, "
                            "DirectPrintUnavailable, ReportType, ExcelFormPrint, DataSourceType FROM ksReport "
                            "WHERE ksViewId = ? AND COALESCE(DataSourceType, '1') <> '2' ORDER BY FOrder, ksReportId");
        reps.Bind(1, Edit.ViewId);
        while (reps.Step())
            reports += QStringLiteral("<Report") +
                       EditRowAttributes(reps, {"ksReportId", "Caption", "Code", "Visible", "ksViewId", "SendByEmail",
                                                "GenerateDocument", "DirectPrintUnavailable", "ReportType",
                                                "ExcelFormPrint", "DataSourceType"}) +
                       QStringLiteral("/>");
        lists = QStringLiteral("<edittab>") + tabs + QStringLiteral("</edittab><objectactivity>") + activities +
                QStringLiteral("</objectactivity><report>") + reports + QStringLiteral("</report>");
    }
    // Worked out anew for each answer from the container's values, so filling or clearing one
    // field can switch others on or off in the same reply.
    const QStringList disabled =
            DisabledFields(db, Edit.ViewId, [&Edit](const QString &field) { return Edit.Value(field); });
    QString schema, row;
    for (const TEditSpec &s : specs) {
        // The key is recognised by name, whatever its case. It is always typed as an integer,
        // read-only and marked IsKey, regardless of its own settings.
        const bool key = s.Name.compare(Edit.KeyField, Qt::CaseInsensitive) == 0;
        const QString type = key ? QStringLiteral("System.Int32") : EditKindType(db, s.Sfk);
        // The first call fills %1 to %9 together; %10 is then the lowest marker left and takes the
        // Enabled flag from the second call.
        schema += QStringLiteral("<Field ksViewSpecId=\"%1\" FieldName=\"%2\" Order=\"%3\" DataType=\"%4\" Size=\"%5\" "
                                 "Scale=\"0\" IsLong=\"0\" IsAutoIncrement=\"%6\" ReadOnly=\"%7\" Label=\"%8\" "
                                 "Visible=\"%9\" Enabled=\"%10\"")
                          .arg(s.SpecId, EditEscaped(s.Name), s.Order, type,
                               type == QLatin1String("System.String") ? QStringLiteral("200") : QStringLiteral("0"), key ? QStringLiteral("1") : QStringLiteral("0"),
                               key || s.ReadOnly == QLatin1String("1") ? QStringLiteral("1") : QStringLiteral("0"),
                               EditEscaped(s.Label), EditEscaped(s.Visible))
                          .arg(disabled.contains(s.Name, Qt::CaseInsensitive) ? QStringLiteral("0") : QStringLiteral("1"));
        if (key)
            schema += QStringLiteral(" IsKey=\"1\"");
        if (!s.Sfk.isEmpty())
            schema += QStringLiteral(" ksSfkId=\"") + EditEscaped(s.Sfk) + QLatin1Char('"');
        if (!s.Tab.isEmpty())
            schema += QStringLiteral(" ksEditTabId=\"") + EditEscaped(s.Tab) + QLatin1Char('"');
        if (!s.Width.isEmpty())
            schema += QStringLiteral(" Width=\"") + EditEscaped(s.Width) + QLatin1Char('"');
        schema += QStringLiteral("/>");
        // The key comes from the container's Key, not its values. A new record has none until it
        // is saved, and the id SaveEdit assigns shows up here without being set as a field value.
        QString value = key ? Edit.Key : Edit.Value(s.Name);
        // Dates are converted only on the way out; the container keeps the form it was given.
        if (type == QLatin1String("System.DateTime"))
            value = EditAnswerDate(value);
        // An empty value gives no attribute at all. The field is still listed in the schema, so
        // its absence from the row means empty, not unknown.
        if (!value.isEmpty())
            row += QLatin1Char(' ') + s.Name + QStringLiteral("=\"") + EditEscaped(value) + QLatin1Char('"');
    }
    const QString context = QStringLiteral("<context><Filter FieldName=\"") + EditEscaped(Edit.KeyField) +
                            QStringLiteral("\" Value=\"") + EditEscaped(Edit.Key) + QStringLiteral("\"/></context>");
    return QStringLiteral("<Edit Id=\"") + EditEscaped(Id) + QStringLiteral("\"><Info>") + context + lists +
           QStringLiteral("</Info><schema ksViewId=\"%1\">").arg(Edit.ViewId) + schema + QStringLiteral("</schema><data><Row") +
           row + QStringLiteral("/></data></Edit>");
}

// Checks the request, reads the record or prepares an empty one, then stores a container and
// answers with it. Requests that break the protocol get 400; a grid, view or record that doesn't
// exist is an Error element with status 200.
int TNewerServer::GetEdit(const QString &Query, const QString &Data, QString &Answer)
{
    const QUrlQuery query(Query);
    bool ok = false;
    const qint64 viewId = query.queryItemValue(QStringLiteral("ksViewId")).toLongLong(&ok);
    if (!ok) {
        Answer = EditError(QStringLiteral("getEdit names no view"));
        return 400;
    }
    const bool insert = query.hasQueryItem(QStringLiteral("isInsert"));
    if (insert && query.queryItemValue(QStringLiteral("isInsert")) != QLatin1String("true")) {
        Answer = EditError(QStringLiteral("isInsert is \"true\" or absent"));
        return 400;
    }
    // An edit from a detail grid names the grid it came from.
    if (query.hasQueryItem(QStringLiteral("id"))) {
        TStatement grid(db, "SELECT 1 FROM ns_grid WHERE GridId = ?");
        grid.Bind(1, query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded));
        if (!grid.Step()) {
            Answer = EditError(QStringLiteral("Mreža ne obstaja"));
            return 200;
        }
    }
    // Fetches the view's key field together with its stored query. A view that has no query is
    // answered like one that doesn't exist, because there would be nothing to read a record from.
    TStatement view(db, "SELECT COALESCE(PrimaryIndexFields, ''), (SELECT sql FROM dv_view_query q WHERE q.ksViewId = v.ksViewId) "
                        "FROM ksView v WHERE ksViewId = ?");
    view.Bind(1, viewId);
    if (!view.Step() || view.Text(1).isEmpty()) {
        Answer = EditError(QStringLiteral("Pogled ne obstaja"));
        return 200;
    }
    TEditContainer edit;
    edit.ViewId = viewId;
    edit.KeyField = view.Text(0);
    edit.Insert = insert;
    const QString sql = view.Text(1);
    if (insert) {
        if (!Data.trimmed().isEmpty()) {
            Answer = EditError(QStringLiteral("A new record's getEdit carries no context."));
            return 400;
        }
        // Each field starts empty. The key is left out because it gets its value only when the row
        // is inserted.
        for (const TEditSpec &s : EditSpecs(db, viewId))
            if (s.Name.compare(edit.KeyField, Qt::CaseInsensitive) != 0)
                edit.SetValue(s.Name, QString());
    } else {
        // The key context: one Filter naming the view's key and the record's id.
        TXMLTree context;
        context.LoadFromString(Data);
        const TXMLTag *root = context.DocumentElement();
        // Requires a Context root with exactly one child; anything else leaves filter null and
        // falls into the error below, which also demands the exact spelling of the key field.
        const TXMLTag *filter = root && root->Name() == QLatin1String("Context") && root->Count() == 1 ? root->Items(0) : nullptr;
        if (!filter || filter->Name() != QLatin1String("Filter") ||
            filter->Params().GetValueByName(QStringLiteral("FieldName")) != edit.KeyField) {
            Answer = EditError(QStringLiteral("The key context names the view's key in one Filter."));
            return 400;
        }
        edit.Key = filter->Params().GetValueByName(QStringLiteral("Value"));
        // Of a list separated by semicolons only the first name is used: "Id;Year" gives "Id".
        const QString keyColumn = edit.KeyField.section(QLatin1Char(';'), 0, 0);
        // Wrapping the stored query as q lets the condition name its output column, whatever joins
        // or conditions it has inside. The query and column name come from the database; the
        // client's key value is bound as a parameter.
        TStatement rows(db, (QStringLiteral("SELECT * FROM (") + sql + QStringLiteral(") q WHERE q.\"%1\" = ?").arg(keyColumn)).toUtf8());
        rows.Bind(1, edit.Key);
        if (!rows.Step()) {
            Answer = EditError(QStringLiteral("Zapis ne obstaja"));
            return 200;
        }
        // Keeps every column of the row, including those no form field shows, so SaveEdit's
        // mapping can use them as well.
        for (int c = 0; c < sqlite3_column_count(rows.Handle()); ++c)
            edit.SetValue(QString::fromUtf8(sqlite3_column_name(rows.Handle(), c)), EditColumnText(rows.Handle(), c));
    }
    // The container is created only after all checks have passed, so a refused request leaves none
    // behind.
    const QString id = NewEdit(edit);
    Answer = EditAnswer(id, edit, false);
    return 200;
}

// Takes one changed field into the container without touching the record itself; that waits for
// SaveEdit. The stored container changes only once every check has passed.
int TNewerServer::UpdateEdit(const QString &Id, const QString &Data, QString &Answer)
{
    TEditContainer edit;
    if (!LoadEdit(Id, edit)) {
        Answer = EditError(QStringLiteral("Vnosna maska ne obstaja"));
        return 200;
    }
    TEditContainer *at = &edit;
    TXMLTree packet;
    packet.LoadFromString(Data);
    const TXMLTag *root = packet.DocumentElement();
    const TXMLTag *schema = root && root->Name() == QLatin1String("Root") ? root->GetTagByName(QStringLiteral("Schema")) : nullptr;
    const TXMLTag *data = root ? root->GetTagByName(QStringLiteral("Data")) : nullptr;
    // A fitting packet has a Root with a Schema holding one element whose FieldName is, say,
    // "City", and a Data holding one element with the single attribute City="Koper".
    if (!schema || !data || schema->Count() != 1 || data->Count() != 1 || data->Items(0)->Params().Count() != 1) {
        Answer = EditError(QStringLiteral("A value change names one field with one value."));
        return 400;
    }
    const QString field = schema->Items(0)->Params().GetValueByName(QStringLiteral("FieldName"));
    const TXMLParams &row = data->Items(0)->Params();
    // The attribute name is stripped of its prefix before comparing, so "_XMLPREFIX_2nd" matches
    // the field "2nd". Case has to agree.
    if (EditFieldOfAttribute(row.Name(0)) != field) {
        Answer = EditError(QStringLiteral("The value is not the named field's."));
        return 400;
    }
    bool known = false;
    for (const TEditSpec &s : EditSpecs(db, at->ViewId))
        known = known || s.Name == field;
    // The key is refused even though it is one of the view's fields, as it decides which row a
    // save updates.
    if (!known || field.compare(at->KeyField, Qt::CaseInsensitive) == 0) {
        Answer = EditError(QStringLiteral("Polje \"%1\" ni del vnosne maske.").arg(field));
        return 200;
    }
    at->SetValue(field, row.Value(0));
    StoreEdit(Id, edit);
    // The whole schema goes back, not just the changed field, because the new value may have
    // enabled or disabled others.
    Answer = EditAnswer(Id, edit, true);
    return 200;
}

// Writes the container's values into the table set for its view: an INSERT for a new record, an
// UPDATE by key otherwise. The container stays open afterwards, so editing and saving can go on.
int TNewerServer::SaveEdit(const QString &Id, QString &Answer)
{
    TEditContainer edit;
    if (!LoadEdit(Id, edit)) {
        Answer = EditError(QStringLiteral("Vnosna maska ne obstaja"));
        return 200;
    }
    // The table and its columns are the server's own, never the client's.
    TStatement table(db, "SELECT TableName, KeyColumn FROM ns_edit_table WHERE ksViewId = ?");
    table.Bind(1, edit.ViewId);
    if (!table.Step()) {
        Answer = EditError(QStringLiteral("Shranjevanje ni možno."));
        return 200;
    }
    const QString tableName = table.Text(0), keyColumn = table.Text(1);
    QStringList columns, values;
    // Only mapped fields are written. The two lists grow in step, so position i in one belongs to
    // position i in the other, which the binding below relies on.
    TStatement mapping(db, "SELECT FieldName, ColumnName FROM ns_edit_column WHERE ksViewId = ? ORDER BY rowid");
    mapping.Bind(1, edit.ViewId);
    while (mapping.Step()) {
        columns << mapping.Text(1);
        values << edit.Value(mapping.Text(0));
    }
    QString sql;
    if (edit.Insert) {
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        // Columns Name and City give INSERT INTO "T" ("Name", "City") VALUES (?, ?). Identifiers
        // can't be bound, so they are put into the text, while the values go in as parameters.
        sql = QStringLiteral("INSERT INTO \"%1\" (\"%2\") VALUES (%3)").arg(tableName, columns.join(QStringLiteral("\", \"")),
                                                                          marks.join(QStringLiteral(", ")));
    } else {
        QStringList sets;
        for (const QString &c : std::as_const(columns))
            sets << QStringLiteral("\"%1\" = ?").arg(c);
        // The same two columns give SET "Name" = ?, "City" = ? WHERE "Id" = ?, so the key is
        // parameter 3, one past the values.
        sql = QStringLiteral("UPDATE \"%1\" SET %2 WHERE \"%3\" = ?").arg(tableName, sets.join(QStringLiteral(", ")), keyColumn);
    }
    TStatement write(db, sql.toUtf8());
    // SQLite counts parameters from 1, hence i + 1. An empty value is saved as NULL, so a cleared
    // field doesn't leave an empty string in the table.
    for (int i = 0; i < values.size(); ++i) {
        if (values[i].isEmpty())
            write.BindNull(i + 1);
        else
            write.Bind(i + 1, values[i]);
    }
    if (!edit.Insert)
        write.Bind(int(values.size()) + 1, edit.Key);
    write.Step();
    // The new row's id becomes the key, and clearing Insert makes the next save update this row
    // instead of adding another. StoreEdit must follow, or the next request would load the old
    // state.
    if (edit.Insert) {
        edit.Key = QString::number(sqlite3_last_insert_rowid(db));
        edit.Insert = false;
    }
    StoreEdit(Id, edit);
    Answer = EditAnswer(Id, edit, true);
    return 200;
}

// With Remove false this only confirms that the container exists and leaves it stored; with true
// its row is deleted. The edited record isn't touched, so unsaved values are lost with the
// container.
int TNewerServer::CloseEdit(const QString &Id, bool Remove, QString &Answer)
{
    // A form that closes before its edit opened names no container: nothing to close.
    TEditContainer edit;
    // The load serves only as a test of existence. Closing the same container twice therefore
    // gives the error the second time.
    if (!Id.isEmpty() && !LoadEdit(Id, edit)) {
        Answer = EditError(QStringLiteral("Vnosna maska ne obstaja"));
        return 200;
    }
    if (Remove && !Id.isEmpty()) {
        TStatement st(db, "DELETE FROM ns_edit_container WHERE Number = ?");
        st.Bind(1, qint64(EditNumber(Id)));
        st.Step();
    }
    Answer = QStringLiteral("<Result/>");
    return 200;
}
