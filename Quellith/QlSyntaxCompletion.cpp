/*
 * Supplies the logic of a syntax editor for SQL and report templates: what completion offers,
 * which brackets pair, keyword uppercasing, search, line commands, settings and a help text. The
 * completion lists draw on three metadata tables (views, their fields, variables), which are
 * sorted and indexed as they come in, and on fixed word lists. After a keystroke AfterTyping picks
 * a handler by the typed text; the handler reads the words before the caret backwards to find the
 * table meant, then asks the metadata for its columns. The remaining functions work on plain text
 * and positions and share only the keyword list.
 */
#include "Quellith/QlSyntaxCompletion.h"

#include "Quellith/QlNetDataSet.h"

#include <QCollator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

// Entries must stay in upper case: QlUppercaseKeywords raises a word from the text and looks it up
// here exactly, so an entry in lower case could not match.
const char *const kSqlKeywords[] = {
    "ADD", "ALL", "ALTER", "AND", "ANY", "AS", "ASC", "AUTHORIZATION", "BACKUP", "BEGIN",
    "BETWEEN", "BREAK", "BROWSE", "BULK", "BY", "CASCADE", "CASE", "CHECK", "CHECKPOINT", "CLOSE",
    "CLUSTERED", "COALESCE", "COLLATE", "COLUMN", "COMMIT", "COMPUTE", "CONSTRAINT", "CONTAINS", "CONTAINSTABLE", "CONTINUE",
    "CONVERT", "CREATE", "CROSS", "CURRENT", "CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_USER", "CURSOR", "DATABASE",
    "DBCC", "DEALLOCATE", "DECLARE", "DEFAULT", "DELETE", "DENY", "DESC", "DISK", "DISTINCT", "DISTRIBUTED",
    "DOUBLE", "DROP", "DUMP", "ELSE", "END", "ERRLVL", "ESCAPE", "EXCEPT", "EXEC", "EXECUTE",
    "EXISTS", "EXIT", "EXTERNAL", "FETCH", "FILE", "FILLFACTOR", "FOR", "FOREIGN", "FREETEXT", "FREETEXTTABLE",
    "FROM", "FULL", "FUNCTION", "GOTO", "GRANT", "GROUP", "HAVING", "HOLDLOCK", "IDENTITY", "IDENTITY_INSERT",
    "IDENTITYCOL", "IF", "IN", "INDEX", "INNER", "INSERT", "INTERSECT", "INTO", "IS", "JOIN",
    "KEY", "KILL", "LEFT", "LIKE", "LINENO", "LOAD", "MERGE", "NATIONAL", "NOCHECK", "NONCLUSTERED",
    "NOT", "NULL", "NULLIF", "OF", "OFF", "OFFSETS", "ON", "OPEN", "OPENDATASOURCE", "OPENQUERY",
    "OPENROWSET", "OPENXML", "OPTION", "OR", "ORDER", "OUTER", "OVER", "PERCENT", "PIVOT", "PLAN",
    "PRECISION", "PRIMARY", "PRINT", "PROC", "PROCEDURE", "PUBLIC", "RAISERROR", "READ", "READTEXT", "RECONFIGURE",
    "REFERENCES", "REPLICATION", "RESTORE", "RESTRICT", "RETURN", "REVERT", "REVOKE", "RIGHT", "ROLLBACK", "ROWCOUNT",
    "ROWGUIDCOL", "RULE", "SAVE", "SCHEMA", "SECURITYAUDIT", "SELECT", "SESSION_USER", "SET", "SETUSER", "SHUTDOWN",
    "SOME", "STATISTICS", "SUBSELECT", "SYSTEM_USER", "TABLE", "TABLESAMPLE", "TEXTSIZE", "THEN", "TO", "TOP",
    "TRAN", "TRANSACTION", "TRIGGER", "TRUNCATE", "TSEQUAL", "UNION", "UNIQUE", "UNPIVOT", "UPDATE", "UPDATETEXT",
    "USE", "USER", "VALUES", "VARYING", "VIEW", "WAITFOR", "WHEN", "WHERE", "WHILE", "WITH",
    "WRITETEXT",
};

// The two tests differ only in the underscore. Markers such as "field" or "local" are read without
// it, table names with it, so that a name like Order_Line stays whole.
bool IsWordChar(QChar c) { return c.isLetterOrNumber(); }
bool IsWordCharOrUnderscore(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// The run of word characters ending just before end.
QString WordBefore(const QString &text, int end, bool underscore)
{
    // Walks left from end, which must lie within the text. In "x.b_c" with end 5 the result is
    // "b_c" with underscores and "c" without. It is empty at the start of the text or right after
    // another character.
    int from = end;
    while (from > 0 && (underscore ? IsWordCharOrUnderscore(text.at(from - 1)) : IsWordChar(text.at(from - 1))))
        --from;
    return text.mid(from, end - from);
}

// Ignores case, so "CustomerId" and "CUSTOMERID" both count as a reference to another table.
// Callers cut the two letters off to get that table's name.
bool EndsWithId(const QString &w) { return w.endsWith(QLatin1String("id"), Qt::CaseInsensitive); }

// One table file's rows as column values by name (only the columns asked for).
using TQlRows = std::vector<std::vector<QString>>;

// Each row holds its values in the order of the columns asked for, whatever the order in the file,
// so callers can read r[0], r[1] and so on. A file that can't be opened or read properly gives no
// rows and no error.
TQlRows ReadTableFile(const QString &file, const QStringList &columns)
{
    TQlRows rows;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return rows;
    const QByteArray bytes = f.readAll();
    // The extension alone chooses the format: ".dt" files are inflated and loaded as a data set,
    // anything else is read as XML text.
    if (file.endsWith(QLatin1String(".dt"), Qt::CaseInsensitive)) {
        auto *ds = new TQlNetDataSet;
        try {
            QlLoadTableXml(*ds, QlInflateTableFile(bytes));
            // Column positions are looked up once before the row loop. A column the table lacks
            // has a negative position and yields empty strings below, so a row still has one value
            // for each column asked for.
            std::vector<int> at;
            for (const QString &c : columns)
                at.push_back(ds->ColumnIndex(c));
            for (int i = 0; i < ds->RecordCount(); ++i) {
                ds->SetCurrentPosition(i);
                auto &row = rows.emplace_back();
                for (int c : at)
                    row.push_back(c < 0 ? QString() : ds->CurrentValue(c).ToString());
            }
        } catch (...) {
            // Rows read before the failure are dropped as well, so a damaged file counts as empty
            // instead of as a shortened table.
            rows.clear();
        }
        // Reached on success and on failure alike, because the handler above swallows the
        // exception. An early return inside the try block would leave the data set unreleased.
        ds->Release();
        return rows;
    }
    // A data packet: one ROW element a row, one attribute a column. No DTD is read.
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        // Elements other than ROW are passed over at whatever depth they stand. An attribute
        // missing from a ROW reads as an empty string.
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("ROW"))
            continue;
        const QXmlStreamAttributes attrs = xml.attributes();
        auto &row = rows.emplace_back();
        for (const QString &c : columns)
            row.push_back(attrs.value(c).toString());
    }
    // The reader also stops at malformed XML, so the error has to be checked after the loop; as
    // with the data set, a partial result is thrown away.
    if (xml.hasError())
        rows.clear();
    return rows;
}

// Surrounding blanks are allowed. Empty text or text that is not a whole number gives the
// fallback: Load uses -1 for a missing view id and 0 for a missing ReadOnlyField, which ColumnsOf
// treats as a column to offer.
int ToInt(const QString &text, int fallback)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : fallback;
}

// Takes the first list by value, so a caller that moves its list in has it extended without a
// copy. The second list follows the first; nothing is sorted and duplicates stay.
TQlCompletionList Merge(TQlCompletionList a, const TQlCompletionList &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

// ---- metadata ----------------------------------------------------------------------------------------

void TQlSyntaxMetadata::Load(const QString &folder)
{
    // An empty folder leaves bare file names, which resolve against the current directory.
    const QString base = folder.isEmpty() ? QString() : folder + u'/';
    // The presence of _ksView.dt decides the extension for all three tables, so a folder is read
    // either wholly as .dt or wholly as .is.xml, with no mixing of the two.
    const bool fallback = !QFileInfo::exists(base + QStringLiteral("_ksView.dt"));
    const QString ext = fallback ? QStringLiteral(".is.xml") : QStringLiteral(".dt");
    const QString names[3] = {QStringLiteral("_ksView"), QStringLiteral("_ksViewSpec"), QStringLiteral("_ksVariable")};
    for (int t = 0; t < 3; ++t) {
        const QString file = base + names[t] + ext;
        const QFileInfo info(file);
        // A missing file has a null time. Once that has been noted, the file is passed over until
        // it appears, and a file that disappears is read again, which empties its table.
        const QDateTime time = info.exists() ? info.lastModified() : QDateTime();
        // Both path and time must match, so a switch to another folder or to the other extension
        // rereads a table even when the two files bear the same time.
        if (stamps[t].File == file && stamps[t].Time == time)
            continue;
        stamps[t] = {file, time};
        // SortedColumnsOf compares this count with the one it last saw and drops its cached lists
        // when they differ. Each table reread adds one, so a first Load raises it by three.
        ++Reads;
        if (t == 0) {
            Views.clear();
            for (const auto &r : ReadTableFile(file, {QStringLiteral("ksViewId"), QStringLiteral("MasterTable")}))
                Views.push_back({ToInt(r[0], -1), r[1]});
            // The index holds positions in Views, so it has to be rebuilt whenever the rows are
            // replaced, before the next lookup by table name.
            IndexViews();
        } else if (t == 1) {
            Specs.clear();
            for (const auto &r : ReadTableFile(file, {QStringLiteral("ksViewId"), QStringLiteral("Caption"),
                                                      QStringLiteral("FieldName"), QStringLiteral("SQLFieldName"),
                                                      QStringLiteral("ReadOnlyField")}))
                Specs.push_back({ToInt(r[0], -1), r[1], r[2], r[3], ToInt(r[4], 0)});
            IndexSpecs();
        } else {
            Variables.clear();
            for (const auto &r : ReadTableFile(file, {QStringLiteral("Code"), QStringLiteral("Caption")}))
                Variables.push_back({r[0], r[1]});
            SortVariables();
        }
    }
}

void TQlSyntaxMetadata::SetTables(std::vector<TQlViewRow> views, std::vector<TQlViewSpecRow> specs,
                                  std::vector<TQlVariableRow> variables)
{
    // Takes the tables directly, without files, and then does the same sorting and indexing as
    // Load, since the lookups below rely on both.
    Views = std::move(views);
    Specs = std::move(specs);
    Variables = std::move(variables);
    IndexViews();
    IndexSpecs();
    SortVariables();
}

void TQlSyntaxMetadata::IndexViews()
{
    // The stable sort keeps rows of the same table name in the order they came in, and that order
    // decides which of them the index below keeps.
    std::stable_sort(Views.begin(), Views.end(), [](const TQlViewRow &a, const TQlViewRow &b) {
        return a.MasterTable.compare(b.MasterTable, Qt::CaseInsensitive) < 0;
    });
    // Built after the sort because it stores positions. With rows "Customer" of view 5 and then
    // "CUSTOMER" of view 9, both have the key "CUSTOMER"; the first is entered and the second
    // ignored, so the table resolves to view 5.
    viewByTable.clear();
    for (int i = 0; i < int(Views.size()); ++i)
        if (!viewByTable.contains(Views[size_t(i)].MasterTable.toUpper()))
            viewByTable.insert(Views[size_t(i)].MasterTable.toUpper(), i);
}

void TQlSyntaxMetadata::IndexSpecs()
{
    // Specs are not sorted. The positions collected for a view keep the order of the rows, and
    // SpecsOf passes that order on.
    specsByView.clear();
    for (int i = 0; i < int(Specs.size()); ++i)
        specsByView[Specs[size_t(i)].ksViewId].push_back(i);
}

void TQlSyntaxMetadata::SortVariables()
{
    // Compares codes with case. Among rows of the same code the first to come in stays first, and
    // that is the one SystemVariables shows.
    std::stable_sort(Variables.begin(), Variables.end(),
                     [](const TQlVariableRow &a, const TQlVariableRow &b) { return a.Code < b.Code; });
}

const TQlViewRow *TQlSyntaxMetadata::ViewOfTable(const QString &table) const
{
    // The key is raised to upper case just as in IndexViews, which makes the lookup ignore case.
    // The pointer leads into Views and must not be kept across a later Load or SetTables.
    const auto it = viewByTable.constFind(table.toUpper());
    return it == viewByTable.constEnd() ? nullptr : &Views[size_t(*it)];
}

QString TQlSyntaxMetadata::MasterTableOf(int ksViewId) const
{
    // A plain search, as there is no index by id. If an id occurs more than once, the row whose
    // table name sorts first wins; an unknown id gives an empty string.
    for (const TQlViewRow &v : Views)
        if (v.ksViewId == ksViewId)
            return v.MasterTable;
    return QString();
}

std::vector<const TQlViewSpecRow *> TQlSyntaxMetadata::SpecsOf(int ksViewId) const
{
    // The pointers lead into Specs and hold only until the specs are next replaced. A view without
    // fields gives an empty list.
    std::vector<const TQlViewSpecRow *> out;
    const auto it = specsByView.constFind(ksViewId);
    if (it != specsByView.constEnd())
        for (int i : *it)
            out.push_back(&Specs[size_t(i)]);
    return out;
}

// ---- word lists -----------------------------------------------------------------------------------------

const QStringList &QlSqlKeywords()
{
    // Built on the first call and shared from then on, so callers may keep the reference.
    static const QStringList words = [] {
        QStringList l;
        for (const char *w : kSqlKeywords)
            l << QLatin1String(w);
        return l;
    }();
    return words;
}

const QStringList &QlConditionLines()
{
    // Each line is "text;description", which LinesList cuts at the first semicolon. A line without
    // one, such as "IFEMPTY", serves as its own description.
    static const QStringList lines{
            QStringLiteral("IFEMPTY"), QStringLiteral("EMPTYNOTOK"), QStringLiteral("EMPTYOK"),
            QStringLiteral("[rowcount(AliasTabele)];število vrstic AliasTabele"),
            QStringLiteral("[rowindex()];index trenutne vrstice v tabeli (od 1 naprej)"), QStringLiteral("[FieldName]")};
    return lines;
}

const QStringList &QlTemplateTableLines()
{
    // Same form as the condition lines. A colon belongs to the inserted text: "next:;Template
    // tabela: ..." inserts "next:", and only what follows the semicolon is description.
    static const QStringList lines{
            QStringLiteral("n_row;Template tabela: n-ta vrstica"),
            QStringLiteral("header_row;Template tabela: glava tabele"),
            QStringLiteral("footer_row;Template tabela: noga tabele"),
            QStringLiteral("first_row;Template tabela: prva vrstica"),
            QStringLiteral("even_row;Template tabela: soda vrstica"),
            QStringLiteral("odd_row;Template tabela: liha vrstica"),
            QStringLiteral("groupBy_header_FieldName_row;Template tabela: glava skupine po polju"),
            QStringLiteral("groupBy_footer_FieldName_row;Template tabela: noga skupine po polju"),
            QStringLiteral("fittocell;Template tabela: besedilo se prilagodi celici"),
            QStringLiteral("excluderow;Template tabela: vrstica se ne izpiše"),
            QStringLiteral("breakpage;Template tabela: prelom strani za vrstico"),
            QStringLiteral("index;Template tabela: zaporedna številka vrstice"),
            QStringLiteral("next:;Template tabela: vrednost iz naslednje vrstice"),
            QStringLiteral("prev:;Template tabela: vrednost iz prejšnje vrstice"),
            QStringLiteral("move:index:;Template tabela: vrednost iz vrstice z indeksom"),
            QStringLiteral("first:;Template tabela: vrednost iz prve vrstice"),
            QStringLiteral("last:;Template tabela: vrednost iz zadnje vrstice"),
            QStringLiteral("SUM(FieldName);Template tabela: vsota polja"),
            QStringLiteral("AVG(FieldName);Template tabela: povprečje polja"),
            QStringLiteral("MIN(FieldName);Template tabela: najmanjša vrednost polja"),
            QStringLiteral("MAX(FieldName);Template tabela: največja vrednost polja"),
            QStringLiteral("COUNT(FieldName);Template tabela: število vrstic"),
    };
    return lines;
}

const QStringList &QlOtherVariableLines()
{
    static const QStringList lines = [] {
        const char *const names[] = {
                "CTIME", "CTIME_MIN", "CDAY", "YDAY", "NDAY", "CDAYTIME", "CDAYTIME_MIN", "NEXTM", "CDT_", "FMT_",
                "BOCW", "EOCW", "BOCM", "EOCM", "BOCY", "BOCPY", "EOCY", "BOCT", "EOCT", "BOPW", "EOPW", "BOPM",
                "EOPM", "BOPY", "EOPY", "BOPT", "EOPT", "BONW", "EONW", "BONM", "EONM", "BONY", "EONY", "BONT",
                "EONT", "CUSR", "CTREE", "CTREE_FUNCTION", "CUSRNAME", "CUSREMAIL", "CEMPL", "GLOBAL", "COMPUTER",
                "USERPREFERENCE", "USERISADMIN", "LOGINTIME", "MASTER_ID", "LANGUAGE", "TREE_CAPTION",
                "VIEW_CAPTION", "ISLEAF_CAPTION", "CLIENT_MODE", "PROJECT_NAME", "SELECTED_ROWS",
                "FOR_ALL_DETAILS", "MAX_intRecurrentMessageId", "MAX_ResponseId", "SQLDataBaseType",
                "MetaBaseVersion", "DBSCHEMAPREFIX", "DATABASENAME", "MAX_kRowVersion", "MAX_StructureVersion",
                "RolesModified", "FourEyesPrinciple", "NEXTNUM", "NEXTALPHA", "NEXTINT", "NEXTLOCALNUM",
                "NEXTLOCALALPHA", "NEXTLOCALINT", "TEMPFILENAME"};
        QStringList l;
        for (const char *n : names) {
            // The semicolon is added to each name, with or without a note after it. "CTIME;" thus
            // has an empty description, for which LinesList shows the text itself.
            QString line = QLatin1String(n) + u';';
            if (qstrcmp(n, "CDT_") == 0)
                line += QStringLiteral("// CDT_<DATUMSKI_FORMAT> // Primeri: §CDT_YYYY§ §CDT_YYMM§");
            else if (qstrcmp(n, "FMT_") == 0)
                line += QStringLiteral("// FMT_<DATUM>_<DATUMSKI_FORMAT>// Primeri: §FMT_CDAY_MMMM YYYY§");
            else if (qstrcmp(n, "CUSR") == 0)
                line += QStringLiteral("// Trenutni uporabnik (Current user)");
            l << line;
        }
        return l;
    }();
    return lines;
}

const QStringList &QlReportStarterLines()
{
    // The text before the semicolon is what gets inserted; the part after it is a sample of the
    // whole marker. So "field" is inserted while "§field:!pogoj!polje§" is shown as its
    // description.
    static const QStringList lines{QStringLiteral("field;§field:!pogoj!polje§"),
                                   QStringLiteral("system;§system:!pogoj!sistemska§"),
                                   QStringLiteral("text;§text:!pogoj!text§"), QStringLiteral("table"),
                                   QStringLiteral("PageNumber:&P/&C;§PageNumber:Stran: &P/&C§")};
    return lines;
}

// ---- lists ---------------------------------------------------------------------------------------------

void QlSortCompletion(TQlCompletionList &list)
{
    // Sort keys are computed once for each entry, because a collator comparison on every step of
    // the sort would cost far more on long lists. Each key carries the entry's index, so only the
    // pairs move during the sort.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<std::pair<QCollatorSortKey, size_t>> keys;
    keys.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i)
        keys.emplace_back(collator.sortKey(list[i].Text), i);
    std::stable_sort(keys.begin(), keys.end(), [&](const auto &a, const auto &b) {
        // Entries without text go to the front by this rule, whatever the collator would say.
        // Entries that compare equal keep their earlier order, the sort being stable.
        const bool ea = list[a.second].Text.isEmpty(), eb = list[b.second].Text.isEmpty();
        if (ea != eb)
            return ea;
        return a.first.compare(b.first) < 0;
    });
    // Entries are moved out only now: the comparison above reads their texts from the list, so
    // moving any of them earlier would upset the order.
    TQlCompletionList sorted;
    sorted.reserve(list.size());
    for (const auto &k : keys)
        sorted.push_back(std::move(list[k.second]));
    list = std::move(sorted);
}

TQlCompletionList QlFilterCompletion(const TQlCompletionList &list, const QString &filter)
{
    // Matches the beginning of the text without regard to case and keeps the order of the list. An
    // empty filter lets all entries through.
    TQlCompletionList out;
    for (const MyCompletionData &d : list)
        if (d.Text.startsWith(filter, Qt::CaseInsensitive))
            out.push_back(d);
    return out;
}

TQlCompletionList TQlSyntaxCompletion::TableList() const
{
    TQlCompletionList out;
    if (Meta)
        for (const TQlViewRow &v : Meta->Views)
            out.push_back({v.MasterTable, v.MasterTable, TQlCompletionImage::Table});
    return out;
}

TQlCompletionList TQlSyntaxCompletion::ColumnsOf(const QString &table) const
{
    TQlCompletionList out;
    // Without metadata, or for a table that has no view, the result is empty, which callers treat
    // like any other list.
    const TQlViewRow *view = Meta ? Meta->ViewOfTable(table) : nullptr;
    if (!view)
        return out;
    // Only fields whose ReadOnlyField is 0 or 2 are offered. The inserted text is the SQL name,
    // the caption serves as the description, and the order is that of the metadata rows.
    for (const TQlViewSpecRow *s : Meta->SpecsOf(view->ksViewId))
        if (s->ReadOnlyField == 0 || s->ReadOnlyField == 2)
            out.push_back({s->SQLFieldName, s->Caption, TQlCompletionImage::Column});
    return out;
}

const TQlCompletionList &TQlSyntaxCompletion::SortedColumnsOf(const QString &table) const
{
    // The cached lists belong to one metadata object at one read count. Another object, none at
    // all or a reread table clears them, so lists from replaced files are not shown.
    if (sortedMeta != Meta || !Meta || sortedReads != Meta->Reads) {
        sortedColumns.clear();
        sortedMeta = Meta;
        sortedReads = Meta ? Meta->Reads : -1;
    }
    // Raised to upper case like the key in ViewOfTable, so spellings that find the same view share
    // one cached list. A table not found is cached as an empty list.
    const QString key = table.toUpper();
    auto it = sortedColumns.find(key);
    if (it == sortedColumns.end()) {
        TQlCompletionList list = ColumnsOf(table);
        QlSortCompletion(list);
        it = sortedColumns.insert(key, std::move(list));
    }
    // The reference leads into the cache, which a later call may clear or extend. Callers here
    // copy it at once by returning a list by value.
    return *it;
}

void TQlSyntaxCompletion::AddFieldsOfView(TQlCompletionList &list, int viewId) const
{
    // These field names are offered only in reports; elsewhere the call leaves the list as it was.
    if (!UseInReport || !Meta)
        return;
    // Starts with the texts already in the list, so a field named like an entry there is not added
    // again. The comparison minds case.
    QSet<QString> have;
    for (const MyCompletionData &d : list)
        have.insert(d.Text);
    for (const TQlViewSpecRow *s : Meta->SpecsOf(viewId)) {
        // A field is added only when its own name differs from its SQL name. With FieldName
        // "CustomerName" and SQLFieldName "Name", the entry inserts "CustomerName" and its
        // description has the caption and then "SQLFieldName : Name". Unlike in ColumnsOf,
        // ReadOnlyField plays no part here.
        if (s->FieldName == s->SQLFieldName || have.contains(s->FieldName))
            continue;
        have.insert(s->FieldName);
        list.push_back({s->FieldName, s->Caption + u'\n' + QStringLiteral("SQLFieldName : ") + s->SQLFieldName,
                        TQlCompletionImage::Spec});
    }
}

TQlCompletionList TQlSyntaxCompletion::FieldsOfView(int viewId) const
{
    TQlCompletionList out;
    AddFieldsOfView(out, viewId);
    return out;
}

TQlCompletionList TQlSyntaxCompletion::SystemVariables() const
{
    TQlCompletionList out;
    if (!Meta)
        return out;
    // A code may occur on several rows; the first one in sorted order supplies the caption and the
    // others are skipped.
    QSet<QString> have;
    for (const TQlVariableRow &v : Meta->Variables) {
        if (have.contains(v.Code))
            continue;
        have.insert(v.Code);
        // The closing sign is part of the inserted text, so choosing "CDAY" after "§system:"
        // completes the marker as "§system:CDAY§".
        out.push_back({v.Code + QStringLiteral("§"), v.Caption, TQlCompletionImage::System});
    }
    return out;
}

TQlCompletionList TQlSyntaxCompletion::LinesList(const QStringList &lines, TQlCompletionImage image) const
{
    TQlCompletionList out;
    for (const QString &line : lines) {
        // Only the first semicolon divides, so a description may contain more of them. With none,
        // or with nothing after it, the text doubles as the description.
        const qsizetype semi = line.indexOf(u';');
        const QString text = semi < 0 ? line : line.left(semi);
        const QString description = semi < 0 ? QString() : line.mid(semi + 1);
        out.push_back({text, description.isEmpty() ? text : description, image});
    }
    return out;
}

TQlCompletionList TQlSyntaxCompletion::OtherSystemVariables() const
{
    // The names here get no closing "§", unlike those from SystemVariables.
    TQlCompletionList out = LinesList(QlOtherVariableLines(), TQlCompletionImage::System);
    if (UseInReport)
        out = Merge(std::move(out), LinesList(QlReportStarterLines(), TQlCompletionImage::System));
    return out;
}

TQlCompletionList TQlSyntaxCompletion::KeywordList() const
{
    TQlCompletionList out;
    for (const QString &k : QlSqlKeywords())
        out.push_back({k, k, TQlCompletionImage::Spec});
    return out;
}

int TQlSyntaxCompletion::WordStart(const QString &text, int caret)
{
    // A caret outside the text is clamped to its ends first. In "select cus_na" with the caret at
    // 13 the result is 7, the start of "cus_na"; with no word before the caret the result is the
    // caret itself.
    int from = qBound(0, caret, int(text.size()));
    while (from > 0 && IsWordCharOrUnderscore(text.at(from - 1)))
        --from;
    return from;
}

TQlCompletionList TQlSyntaxCompletion::Everything(bool withSystem) const
{
    // The parts are joined unsorted and sorted together at the end. AddFieldsOfView comes before
    // the keywords, so its check for duplicates sees only the tables and the local columns.
    TQlCompletionList out = Merge(TableList(), ColumnsOf(LocalTable));
    AddFieldsOfView(out, ksViewId);
    out = Merge(std::move(out), KeywordList());
    if (withSystem && UseInReport)
        out = Merge(Merge(std::move(out), SystemVariables()), OtherSystemVariables());
    QlSortCompletion(out);
    return out;
}

TQlCompletionList TQlSyntaxCompletion::Colon(const QString &text, int at) const
{
    // Here at is the position of the colon itself. In "§field:" it is 6 and the word read is
    // "field". The marker names are compared with case, so "Field:" offers nothing.
    const QString w = WordBefore(text, at, false);
    if (w == QLatin1String("system"))
        return SystemVariables();
    if (w == QLatin1String("field")) {
        TQlCompletionList out = ColumnsOf(LocalTable);
        AddFieldsOfView(out, ksViewId);
        QlSortCompletion(out);
        return out;
    }
    return {};
}

namespace {

// The nearest backslash before `before` that is not inside square brackets; an unmatched "[" ends the
// search. -1 when none.
int BackslashBefore(const QString &text, int before)
{
    // Going backwards, a "]" opens a group and its "[" closes it, so depth counts the brackets
    // still to be left. A "[" at depth 0 means the starting point lies inside that bracket, and
    // the search must not leave it.
    int depth = 0;
    for (int i = before - 1; i >= 0; --i) {
        const QChar c = text.at(i);
        if (c == u']')
            ++depth;
        else if (c == u'[') {
            if (depth == 0)
                return -1;
            --depth;
        } else if (c == u'\\' && depth == 0)
            return i;
    }
    return -1;
}

} // namespace

TQlCompletionList TQlSyntaxCompletion::FullStop(const QString &text, int at) const
{
    // Here at is the position of the full stop, or of the start of the typed text when a "]" led
    // here. The word before it decides among three cases: "foreign", "local", or a table,
    // reference or alias.
    const QString w = WordBefore(text, at, false);
    const int wStart = at - int(w.size());
    if (w.compare(QLatin1String("foreign"), Qt::CaseInsensitive) == 0) {
        // "foreign" means the table named just before the nearest backslash: in "Orders\ON
        // foreign." that is Orders.
        const int slash = BackslashBefore(text, wStart);
        if (slash < 0)
            return {};
        return SortedColumnsOf(WordBefore(text, slash, true));
    }
    if (w.compare(QLatin1String("local"), Qt::CaseInsensitive) == 0) {
        const int slash = BackslashBefore(text, wStart);
        if (slash < 0)
            return {};
        // "local" means the table one step further back, before the second backslash. In
        // "CustomerId\Name\ON local." the nearest backslash follows "Name" and the second follows
        // "CustomerId", which loses its "Id" and gives Customer. A bracket met on the way ends the
        // search.
        int second = -1;
        for (int i = slash - 1; i >= 0; --i) {
            const QChar c = text.at(i);
            if (c == u'[' || c == u']')
                break;
            if (c == u'\\') {
                second = i;
                break;
            }
        }
        // With only one backslash there is no step between, so "local" refers to the table the
        // editor was opened for.
        if (second < 0)
            return SortedColumnsOf(LocalTable);
        QString table = WordBefore(text, second, true);
        if (EndsWithId(table))
            table.chop(2);
        return SortedColumnsOf(table);
    }
    QString table;
    // A bare "id" is too short to contain a table name and goes on to the alias search.
    // "CustomerId." gives the columns of Customer.
    if (w.size() > 2 && EndsWithId(w)) {
        table = w.left(w.size() - 2);
    } else {
        // An alias: "Customer c" names Customer for "c".
        table = w;
        const QString needle = u' ' + w;
        // Looks for the word with a space before it and a separator after it. In "from Customer c
        // where c." the match at 13 counts, as a space follows, and the word before it is
        // Customer. The final " c." would not count, as a full stop is no separator. An empty word
        // skips the loop; with no match, the word itself is taken as the table.
        for (qsizetype p = text.indexOf(needle); p >= 0 && !w.isEmpty(); p = text.indexOf(needle, p + 1)) {
            const qsizetype after = p + needle.size();
            if (after == text.size() || text.at(after) == u' ' || text.at(after) == u',' || text.at(after) == u'\n' ||
                text.at(after) == u'\r') {
                // Steps back over extra spaces between the table and its alias, so that WordBefore
                // starts right behind the table's name.
                int end = int(p);
                while (end > 0 && text.at(end - 1) == u' ')
                    --end;
                const QString before = WordBefore(text, end, true);
                if (!before.isEmpty())
                    table = before;
                break;
            }
        }
    }
    return SortedColumnsOf(table);
}

TQlCompletionList TQlSyntaxCompletion::Backslash(const QString &text, int at) const
{
    QString w = WordBefore(text, at, false);
    // Remembered before the letters are cut off, because the choice further down still depends on
    // whether they were there.
    const bool endedInId = EndsWithId(w);
    if (endedInId)
        w.chop(2);
    const int earlier = BackslashBefore(text, at);
    // An earlier backslash followed by "ON " means that a join condition has just been finished,
    // so the columns wanted are those of the table before that earlier backslash. In "Customer\ON
    // foreign.Id=local.CustomerId\" that is Customer, although the last word also ends in "Id".
    if (earlier >= 0) {
        const QString between = text.mid(earlier, at - earlier);
        if (between.contains(QLatin1String("SUBSELECT ON "), Qt::CaseInsensitive) ||
            between.contains(QLatin1String("ON "), Qt::CaseInsensitive)) {
            const QString table = WordBefore(text, earlier, true);
            TQlCompletionList out = ColumnsOf(table);
            if (const TQlViewRow *v = Meta ? Meta->ViewOfTable(table) : nullptr)
                AddFieldsOfView(out, v->ksViewId);
            return out;
        }
    }
    // Without an earlier join condition, a reference names its own table: after "CustomerId\" the
    // columns of Customer are offered.
    if (endedInId) {
        TQlCompletionList out = ColumnsOf(w);
        if (const TQlViewRow *v = Meta ? Meta->ViewOfTable(w) : nullptr)
            AddFieldsOfView(out, v->ksViewId);
        return out;
    }
    // After any other word the backslash starts a join, so the two ways of writing its condition
    // are offered.
    return {{QStringLiteral("ON"), QStringLiteral("ON"), TQlCompletionImage::Spec},
            {QStringLiteral("SUBSELECT ON"), QStringLiteral("SUBSELECT ON"), TQlCompletionImage::Spec}};
}

TQlCompletionList TQlSyntaxCompletion::AfterTyping(const QString &text, int caret, const QString &typed) const
{
    // The text must already contain the typed part, ending at the caret. An empty part or a caret
    // that doesn't fit gives no completion and keeps the position below from going negative.
    if (typed.isEmpty() || caret < int(typed.size()) || caret > int(text.size()))
        return {};
    const int at = caret - int(typed.size()); // where the typed text begins
    // Both signs offer the local table's columns; the template table words are added only for "{"
    // in a report.
    if (typed == QLatin1String("{") || typed == QLatin1String("$")) {
        TQlCompletionList out = ColumnsOf(LocalTable);
        if (UseInReport && typed == QLatin1String("{"))
            out = Merge(std::move(out), LinesList(QlTemplateTableLines(), TQlCompletionImage::Spec));
        AddFieldsOfView(out, ksViewId);
        QlSortCompletion(out);
        return out;
    }
    if (typed == QLatin1String("!"))
        return LinesList(QlConditionLines(), TQlCompletionImage::Spec);
    // The typed part may be longer than one character, so the colon is located within it. For
    // "field:" typed with the caret at 7 in "§field:", at is 1 and the colon is at 6. This test
    // comes before the brackets, so a part with both a colon and a bracket is handled as a colon.
    if (UseInReport && typed.contains(u':'))
        return Colon(text, at + int(typed.indexOf(u':')));
    // Tested before "]", so a pair "[]" typed in one go offers the local columns instead of going
    // to FullStop.
    if (UseInReport && typed.contains(u'[')) {
        TQlCompletionList out = ColumnsOf(LocalTable);
        AddFieldsOfView(out, ksViewId);
        QlSortCompletion(out);
        return out;
    }
    // Variables from the metadata come first and the fixed ones after them. The joined list is not
    // sorted again.
    if (typed == QStringLiteral("§"))
        return Merge(SystemVariables(), OtherSystemVariables());
    if (typed == QLatin1String(".") || (UseInReport && typed.contains(u']')))
        return FullStop(text, at);
    if (typed == QLatin1String("\\"))
        return Backslash(text, at);
    return {};
}

// ---- brackets ------------------------------------------------------------------------------------------

namespace {

// The two strings are parallel: a sign's position in one gives its partner in the other, so both
// must keep the same length and order. The last three signs open and close with the same
// character.
const QString kOpen = QStringLiteral("([{§!$");
const QString kClose = QStringLiteral(")]}§!$");

// These are the characters that can begin a string or comment in CodeMask. A new kind of string or
// comment there needs its first character here too, or the quick scan would run through it.
bool IsLexChar(QChar c) { return c == u'"' || c == u'\'' || c == u'/' || c == u'@'; }

// Marks which characters of [from, to) are code (outside strings and comments), lexing from `from`.
std::vector<bool> CodeMask(const QString &text, int from, int to)
{
    // Starts with nothing marked; only the last branch sets a flag, and only at a position below
    // to. The other branches may push i past the end, which simply ends the loop. In "a "b(" )"
    // the "(" stays unmarked, as do both quotes, and the ")" is code.
    std::vector<bool> code(size_t(to - from), false);
    int i = from;
    while (i < to) {
        const QChar c = text.at(i);
        const QChar n = i + 1 < to ? text.at(i + 1) : QChar();
        if (c == u'/' && n == u'/') {
            while (i < to && text.at(i) != u'\n')
                ++i;
        } else if (c == u'/' && n == u'*') {
            i += 2;
            while (i < to && !(text.at(i) == u'*' && i + 1 < to && text.at(i + 1) == u'/'))
                ++i;
            i += 2;
        } else if (c == u'@' && n == u'"') {
            i += 2;
            while (i < to) {
                // In such a string a doubled quote is a literal quote and doesn't end it, while a
                // backslash has no special meaning and line breaks are allowed.
                if (text.at(i) == u'"') {
                    if (i + 1 < to && text.at(i + 1) == u'"') {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            ++i;
        } else if (c == u'"' || c == u'\'') {
            ++i;
            // A plain string ends at its own quote character or at the end of the line, so an
            // unclosed quote can't swallow the lines below. A backslash takes the next character
            // with it, which keeps an escaped quote from ending the string.
            while (i < to && text.at(i) != c && text.at(i) != u'\n') {
                if (text.at(i) == u'\\')
                    ++i;
                ++i;
            }
            ++i;
        } else {
            code[size_t(i - from)] = true;
            ++i;
        }
    }
    return code;
}

// Forward from the opening bracket at `open`, or backward from the closing one; quick: stop (nullopt
// with *stopped) at a character the lexer would need.
std::optional<int> Scan(const QString &text, int pos, QChar openC, QChar closeC, bool forward,
                        const std::vector<bool> *mask, int maskFrom, bool *stopped)
{
    // Counts the inner pairs still open. In "(a(b)c)", going forward from 0, the "(" at 2 raises
    // it to 1, the ")" at 4 lowers it to 0, and the ")" at 6 is the partner.
    int depth = 0;
    const int step = forward ? 1 : -1;
    for (int i = pos + step; i >= 0 && i < int(text.size()); i += step) {
        // Characters in strings and comments are skipped. The mask begins at maskFrom, so neither
        // direction may step below that position.
        if (mask && !(*mask)[size_t(i - maskFrom)])
            continue;
        const QChar c = text.at(i);
        // Without a mask the scan can't tell code from strings, so it gives up here and leaves the
        // decision to the pass with the mask.
        if (!mask && IsLexChar(c)) {
            *stopped = true;
            return std::nullopt;
        }
        // A sign that opens and closes with the same character can't nest, so the next one in the
        // direction of the search is the partner.
        if (openC == closeC) {
            if (c == openC)
                return i;
            continue;
        }
        if (c == (forward ? openC : closeC))
            ++depth;
        else if (c == (forward ? closeC : openC)) {
            if (depth == 0)
                return i;
            --depth;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::pair<int, int>> QlFindBracketPair(const QString &text, int caret)
{
    if (caret < 0 || caret > int(text.size()))
        return std::nullopt;
    int pos = -1;
    bool forward = true;
    qsizetype kind = -1;
    // An opening sign just before the caret takes precedence over a closing sign just after it. In
    // "(a)" the caret at 1 takes the first way and at 2 the second, both giving 0 and 2; at 3
    // there is no pair. The signs that look alike count as opening before the caret and as closing
    // after it.
    if (caret > 0 && (kind = kOpen.indexOf(text.at(caret - 1))) >= 0) {
        pos = caret - 1;
    } else if (caret < int(text.size()) && (kind = kClose.indexOf(text.at(caret))) >= 0) {
        pos = caret;
        forward = false;
    } else {
        return std::nullopt;
    }
    const QChar openC = kOpen.at(kind), closeC = kClose.at(kind);
    bool stopped = false;
    // The quick pass suffices when no string or comment character lies between the two brackets,
    // and it saves building a mask each time the caret moves.
    std::optional<int> other = Scan(text, pos, openC, closeC, forward, nullptr, 0, &stopped);
    if (stopped) {
        // The full pass lexes from the start of the line (of the text, when searching backward).
        const int from = forward ? int(text.lastIndexOf(u'\n', pos) + 1) : 0;
        // The mask runs to the end of the text even when searching forward, since the partner may
        // stand many lines below.
        const std::vector<bool> mask = CodeMask(text, from, int(text.size()));
        // A bracket that itself stands in a string or comment gets no partner.
        if (!mask[size_t(pos - from)])
            return std::nullopt;
        other = Scan(text, pos, openC, closeC, forward, &mask, from, &stopped);
    }
    if (!other)
        return std::nullopt;
    // The opening position comes first in the result, whichever of the two brackets the caret
    // touched.
    return forward ? std::make_pair(pos, *other) : std::make_pair(*other, pos);
}

// ---- uppercase -----------------------------------------------------------------------------------------

bool QlUppercaseKeywords(QString &text, std::vector<std::pair<int, QString>> *edits)
{
    static const QSet<QString> keywords = [] {
        QSet<QString> s;
        for (const QString &k : QlSqlKeywords())
            s.insert(k);
        return s;
    }();
    // Words longer than any keyword are dismissed by length alone, before anything is copied or
    // looked up.
    static const int longest = [] {
        int n = 0;
        for (const QString &k : QlSqlKeywords())
            n = std::max(n, int(k.size()));
        return n;
    }();
    bool changed = false;
    const int n = int(text.size());
    // Taken once, so a shared string is detached here and all later writes go to this buffer.
    // Characters are replaced one for one, which keeps the length and the positions of the words
    // fixed.
    QChar *data = text.data();
    QString word;
    for (int i = 0; i < n;) {
        if (!data[i].isLetterOrNumber()) {
            ++i;
            continue;
        }
        const int from = i;
        bool lower = false;
        while (i < n && data[i].isLetterOrNumber()) {
            // Notes whether the word has a small letter at all. One already in capitals needs no
            // change, so it is skipped and leads to neither an edit nor a true result.
            lower |= data[i].isLower();
            ++i;
        }
        if (!lower || i - from < 2 || i - from > longest)
            continue;
        word.resize(i - from);
        for (int k = from; k < i; ++k)
            word[k - from] = data[k].toUpper();
        if (!keywords.contains(word))
            continue;
        for (int k = from; k < i; ++k)
            data[k] = word.at(k - from);
        // Each edit holds the start of a word and its new text: "select x from t" gives 0 with
        // "SELECT" and 9 with "FROM". Since no length changes, the positions fit the text both
        // before and after the edits.
        if (edits)
            edits->emplace_back(from, word);
        changed = true;
    }
    return changed;
}

// ---- search and lines ------------------------------------------------------------------------------------

std::vector<int> QlFindAll(const QString &text, const QString &what)
{
    std::vector<int> out;
    // An empty search text would match at each position, so it is answered with no matches.
    if (what.isEmpty())
        return out;
    // Continues one character after the last match, so overlapping matches are found too: "aa" in
    // "aaa" gives 0 and 1. Positions come out ascending, which QlNextMatch relies on.
    for (qsizetype p = text.indexOf(what, 0, Qt::CaseInsensitive); p >= 0;
         p = text.indexOf(what, p + 1, Qt::CaseInsensitive))
        out.push_back(int(p));
    return out;
}

int QlNextMatch(const std::vector<int> &matches, int caret, bool backwards, int length)
{
    if (matches.empty())
        return -1;
    // Going forward, a match starting right at the caret counts. With matches at 0, 10 and 20, a
    // caret at 13 leads to 20, and one at 21 wraps round to 0.
    if (!backwards) {
        for (int m : matches)
            if (m >= caret)
                return m;
        return matches.front();
    }
    // Going backwards, a match must end before the caret, so the one the caret stands right behind
    // is passed over. With matches at 0, 10 and 20 of length 3 and the caret at 13, the result is
    // 0; when none fits, the search wraps round to the last match.
    for (auto it = matches.rbegin(); it != matches.rend(); ++it)
        if (*it + length < caret)
            return *it;
    return matches.back();
}

QString QlApplyLineCommand(const QString &lines, TQlLineCommand command)
{
    // Splitting and joining at the same character keeps the number of lines. An empty text counts
    // as one empty line, and so does the part after a final line break, so these get a prefix too.
    QStringList list = lines.split(u'\n');
    for (QString &line : list) {
        switch (command) {
        case TQlLineCommand::Comment:
            line.prepend(QStringLiteral("--"));
            break;
        case TQlLineCommand::Uncomment: {
            // Leading spaces are stepped over and kept, and only the first pair of dashes goes: "
            // --x" becomes "  x". A line without dashes at that place stays as it is.
            int i = 0;
            while (i < line.size() && line.at(i) == u' ')
                ++i;
            if (line.mid(i, 2) == QLatin1String("--"))
                line.remove(i, 2);
            break;
        }
        case TQlLineCommand::Indent:
            line.prepend(u'\t');
            break;
        case TQlLineCommand::Unindent:
            // Removes a single tab, the reverse of Indent; a line indented with spaces is left
            // alone.
            if (line.startsWith(u'\t'))
                line.remove(0, 1);
            break;
        }
    }
    return list.join(u'\n');
}

// ---- settings ------------------------------------------------------------------------------------------

void TQlSyntaxEditorSettings::Read(const std::function<std::optional<QString>(const QString &)> &get)
{
    // A setting that is missing or is not a whole number leaves the field at its present value, so
    // the defaults survive an incomplete store.
    auto number = [&](const char *name, int &out) {
        const std::optional<QString> v = get(QLatin1String(name));
        bool ok = false;
        const int n = v ? v->trimmed().toInt(&ok) : 0;
        if (ok)
            out = n;
    };
    // Accepts "true" and "false" in either case as well as 1 and 0; any other text leaves the
    // field unchanged.
    auto truth = [&](const char *name, bool &out) {
        const std::optional<QString> v = get(QLatin1String(name));
        if (!v)
            return;
        const QString t = v->trimmed();
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1"))
            out = true;
        else if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || t == QLatin1String("0"))
            out = false;
    };
    number("frmSyntaxEditorX", X);
    number("frmSyntaxEditorY", Y);
    number("frmSyntaxEditorWidth", Width);
    number("frmSyntaxEditorHeight", Height);
    truth("frmSyntaxEditorShowLinesNumber", ShowLinesNumber);
    truth("frmSyntaxEditorWordWrap", WordWrap);
    truth("frmSyntaxEditorShowEndOfLines", ShowEndOfLines);
    truth("frmSyntaxEditorConvertToUpper", ConvertToUpper);
    // Taken as stored, without trimming, because blanks can be part of a search text. A stored
    // empty text clears the last search.
    if (const std::optional<QString> v = get(QStringLiteral("frmSyntaxEditorLastSearch")))
        LastSearch = *v;
}

void TQlSyntaxEditorSettings::Write(const std::function<void(const QString &, const QString &)> &set) const
{
    // Written in words that the reader above accepts. The setting names below must match those in
    // Read, or a saved value would not come back.
    auto b = [](bool v) { return v ? QStringLiteral("True") : QStringLiteral("False"); };
    set(QStringLiteral("frmSyntaxEditorX"), QString::number(X));
    set(QStringLiteral("frmSyntaxEditorY"), QString::number(Y));
    set(QStringLiteral("frmSyntaxEditorWidth"), QString::number(Width));
    set(QStringLiteral("frmSyntaxEditorHeight"), QString::number(Height));
    set(QStringLiteral("frmSyntaxEditorShowLinesNumber"), b(ShowLinesNumber));
    set(QStringLiteral("frmSyntaxEditorWordWrap"), b(WordWrap));
    set(QStringLiteral("frmSyntaxEditorShowEndOfLines"), b(ShowEndOfLines));
    set(QStringLiteral("frmSyntaxEditorConvertToUpper"), b(ConvertToUpper));
    set(QStringLiteral("frmSyntaxEditorLastSearch"), LastSearch);
}

void TQlSyntaxEditorSettings::FitTo(int screenLeft, int screenTop, int screenWidth, int screenHeight)
{
    // X is the window's top, Y its left.
    if (X < screenTop || X >= screenTop + screenHeight)
        X = 0;
    // Each coordinate is checked on its own and goes back to 0 when it lies outside the screen. On
    // a screen of 1920 by 1080 starting at 0, a Y of 2000 becomes 0 while a valid X stays.
    if (Y < screenLeft || Y >= screenLeft + screenWidth)
        Y = 0;
    // A size below 100, including zero or a negative value, is replaced by 600, so the window
    // can't open too small to use. There is no upper limit.
    if (Width < 100)
        Width = 600;
    if (Height < 100)
        Height = 600;
}

// ---- help --------------------------------------------------------------------------------------------

const QString &QlSyntaxHelpText()
{
    // Built once and returned by reference. The columns are aligned with spaces, so they line up
    // only in a fixed-width font.
    static const QString text = QStringLiteral(
            "dv Syntax help\n"
            "==============\n\n"
            "Markers are written between two \"§\" signs; in the cells of template tables between \"{\" and \"}\".\n\n"
            "Fields\n"
            "  §field:FieldName§            the value of a field of the record\n"
            "  §field:cl:FieldName§         as above; an empty value removes the whole line\n"
            "  §field:header:FieldName§     the first word of the field's caption\n"
            "  §field:UPN_OCR_Amount:Amount§ an amount for the payment slip's OCR line\n\n"
            "Texts\n"
            "  §text:Any text§              the text itself (useful with a condition)\n\n"
            "System variables\n"
            "  §system:Code§                the value of a system variable\n"
            "  §CDAY§ §CTIME§ §CDAYTIME§    today, the time, now (also YDAY, NDAY, BOCM, EOCM, ...)\n"
            "  §CDT_YYYY§                   the current date in a format\n"
            "  §FMT_CDAY_MMMM YYYY§         a date token in a format\n"
            "  §CUSR§ §CUSRNAME§            the current user\n\n"
            "Tables\n"
            "  §table:MASTERTABLE-LAYOUT§   a table of the report's data\n"
            "  §tabledef:MASTERTABLE§       the definition of a table\n"
            "  In template tables: {header_row} {n_row} {footer_row} {first_row} {odd_row} {even_row}\n"
            "  {groupBy_header_FieldName_row} {groupBy_footer_FieldName_row}, cells {FieldName}\n"
            "  Features: {fittocell} {excluderow} {breakpage} {index} {cellcolor:clRed}\n"
            "  Moves: {next:Field} {prev:Field} {move:2:Field} {first:Field} {last:Field}\n"
            "  Aggregates: {SUM(FieldName)} {AVG(FieldName)} {MIN(FieldName)} {MAX(FieldName)} {COUNT(FieldName)}\n\n"
            "Conditional sections\n"
            "  §condition_begin:!condition!§ ... §condition_end:§   the part between is kept when the\n"
            "  condition holds; with cl: the lines of the markers go too\n\n"
            "Page rotation\n"
            "  §flippage§                   the page after it turns to the other orientation\n"
            "  §PageNumber:Stran: &P/&C§    page numbers (&P this page, &C the count)\n"
            "  §PageBreak§                  a page break\n\n"
            "Document data\n"
            "  §doc:Name§                   a datum of the document being printed\n"
            "  §param:Name§                 a parameter of the print\n"
            "  §filter:FieldName§           the value of a filter\n\n"
            "Conditions\n"
            "  !condition! inside a marker: the marker is filled only when the condition holds\n"
            "  IFEMPTY, EMPTYOK, EMPTYNOTOK, [FieldName], [rowcount(Alias)], [rowindex()]\n\n"
            "Template reports\n"
            "  §report:CODE-Section§        a section of another report inserted in place\n\n"
            "Attributes and casts\n"
            "  align:Name:                  aligns the item to a table's column\n"
            "  Values are formatted by the field's kind; dates with a format after the field: dd.mm.yyyy\n\n"
            "Barcodes\n"
            "  §field:barcode:128B:Field§   a barcode of that type over a picture placeholder\n"
            "  §field:QRCode§ §field:UPNQRValue§  QR codes over a picture placeholder\n\n"
            "Editor keys\n"
            "  Ctrl+Space completion, Ctrl+F search, F3 / Shift+F3 next / previous match\n");
    return text;
}
