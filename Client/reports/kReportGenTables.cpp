/*
 * Replaces the table markers of an rvxml document with tables filled from client datasets.
 * GenerateTemplateTables looks for a marker, picks its dataset, takes the table next to the marker
 * as template or has one generated, and copies template rows for the records through
 * AppendTableRow into a new table that goes in at the marker. A cell that holds a marker of its
 * own makes AppendTableRow call back into GenerateTemplateTables, with the current record as
 * master. The two share the members tablesTree and tablesMaster, and detail tables and row counts
 * are cached for one outermost run. Once no marker is left, that outermost run drops blank clear
 * lines, shrinks fonts to fit cells and splits tables at excluded rows, in that order.
 */
#include "Client/reports/kReportGen.h"

#include "Client/helpers/Request.h"
#include "Client/helpers/kOtherHelpers.h"
#include "Client/helpers/kRecordConditions.h"
#include "Client/helpers/kSqlFieldReferences.h"
#include "Client/reports/kRVXMLParser.h"
#include "Platform/data/Aggregates.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/IndexDefs.h"
#include "Platform/richtext/RVStyle.h"
#include "Platform/richtext/Rvxml.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/Variant.h"
#include "Platform/xml/XMLTree.h"

#include <QAbstractTextDocumentLayout>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTextOption>

#include <algorithm>

namespace {

// Stands for a null in the print data: LoadPrintTable treats it as no table, and a condition
// parameter that holds it becomes empty text.
const QString kNullString = QStringLiteral("@NULLSTRING@");
// The tag of a detail table the engine has dressed from its view.
constexpr int DressedDetailTag = 0x7462;

// Gives null for an empty tree and for a root other than rvxml, so callers must test the result
// before they use it.
TXMLTag *DocumentOf(TXMLTree &tree)
{
    TXMLTag *root = tree.DocumentElement();
    return root && root->Name() == u"rvxml" ? root->GetTagByName(QStringLiteral("document")) : nullptr;
}

// Climbs from the node through its parents until it meets the rvxml tag. Null means the node hangs
// in no rvxml document, as with a table that is still being built.
TXMLTag *RvxmlRootOf(TXMLTag *node)
{
    for (TXMLTag *t = node; t; t = t->Parent()) {
        if (t->Name() == u"rvxml")
            return t;
        // Only a node without a parent gets this far. If it is the tree object itself, its
        // document element is looked at instead, so the search also works when it starts at the
        // tree.
        if (!t->Parent())
            if (auto *tree = dynamic_cast<TXMLTree *>(t); tree && tree->DocumentElement() &&
                                                         tree->DocumentElement()->Name() == u"rvxml")
                return tree->DocumentElement();
    }
    return nullptr;
}

// A field the dataset lacks reads as empty text, the same as an empty value, so a test such as
// "not equal to 0" also holds for datasets without that field.
QString FieldText(TDataSet *ds, const char *name)
{
    TField *f = ds->FindField(QLatin1String(name));
    return f ? f->AsString() : QString();
}

// The spec of a table marker's text: what stands between "§table:" and the closing "§".
QString MarkerSpec(const QString &text)
{
    const qsizetype at = text.indexOf(u"§table:");
    if (at < 0)
        return {};
    // Seven is the length of "§table:". From "§table:a:b§" the result is "a:b"; without a closing
    // sign the rest of the text is taken.
    const qsizetype from = at + 7;
    const qsizetype end = text.indexOf(u'§', from);
    return end < 0 ? text.mid(from) : text.mid(from, end - from);
}

// Blank means only whitespace texts and tabs, at whatever depth of tables. An item of another
// kind, such as a page break, counts as content; a node without children is blank.
bool IsBlankItemTree(const TXMLTag *node)
{
    for (int i = 0; i < node->Count(); ++i) {
        const TXMLTag *item = node->Items(i);
        const QString &name = item->Name();
        if (name == u"text" || name == u"utext") {
            if (!item->Value().trimmed().isEmpty())
                return false;
        } else if (name == u"table" || name == u"row" || name == u"cell") {
            if (!IsBlankItemTree(item))
                return false;
        } else if (name != u"tab") {
            return false;
        }
    }
    return true;
}

// Stricter than IsBlankItemTree: a tab or a nested table in a cell already makes the row count as
// filled, even if that table is blank. A row without cells is blank.
bool RowCellsBlank(const TXMLTag *row)
{
    for (int c = 0; c < row->Count(); ++c) {
        const TXMLTag *cell = row->Items(c);
        for (int i = 0; i < cell->Count(); ++i) {
            const TXMLTag *item = cell->Items(i);
            if ((item->Name() != u"text" && item->Name() != u"utext") || !item->Value().trimmed().isEmpty())
                return false;
        }
    }
    return true;
}

// Compares addresses and never reads through the wanted pointer, so it can be asked about an item
// that has already been deleted from the tree.
bool ContainsTag(const TXMLTag *node, const TXMLTag *wanted)
{
    if (node == wanted)
        return true;
    for (int i = 0; i < node->Count(); ++i)
        if (ContainsTag(node->Items(i), wanted))
            return true;
    return false;
}

// A detail filter of one equality ("InvoiceId='12'") as a range on an index that begins with its field and
// keeps the table's own order after it: every master row then reads its lines without a scan of all the
// lines. False for any other filter, which the table's filter applies.
bool ApplyDetailKey(TClientDataSet *ds, const QString &filter)
{
    // The pattern must cover the whole filter, so a second condition or another operator does not
    // match. Inside the literal a quote has to be doubled.
    static const QRegularExpression equality(QStringLiteral("^\\s*([A-Za-z_][A-Za-z0-9_]*)\\s*=\\s*'((?:[^']|'')*)'\\s*$"));
    const QRegularExpressionMatch m = equality.match(filter);
    if (!m.hasMatch())
        return false;
    TField *field = ds->FindField(m.captured(1));
    QString text = m.captured(2);
    // Undoes the doubling done by BuildDetailFilter: the filter text 'O''Brien' gives the key
    // O'Brien.
    text.replace(QStringLiteral("''"), QStringLiteral("'"));
    // A trailing "*" asks the filter for a prefix.
    if (!field || text.endsWith(QLatin1Char('*')) || field->FieldKind() != fkData)
        return false;
    Variant key;
    // The key must have the type of the field for the index to find it. Types outside these two
    // groups, such as dates and floats, are left to the filter.
    switch (field->DataType()) {
    case ftString: case ftWideString: case ftFixedChar: case ftFixedWideChar:
        key = Variant(text);
        break;
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint: {
        bool ok = false;
        const qint64 v = text.trimmed().toLongLong(&ok);
        // Text that is no whole number, the empty text of a null master value included, cannot be
        // a key here, so the caller falls back to the filter.
        if (!ok)
            return false;
        key = Variant(v);
        break;
    }
    default:
        return false;
    }
    // The field is part of the index name, so the next master row can tell from the name alone
    // that the right index is already active.
    const QString name = QStringLiteral("dvDetailKey_") + field->FieldName();
    // The usual case from the second master row on: the index is in place and only the range moves
    // to the new key.
    if (ds->IndexName() == name) {
        ds->SetFiltered(false);
        ds->SetRange({key}, {key});
        return true;
    }
    // The detail is keyed on another field already: its filter reads it as it stands.
    if (ds->IndexName().startsWith(QLatin1String("dvDetailKey_")))
        return false;
    QString order, desc;
    // The order in force comes either from a named index, with its descending fields, or from a
    // plain field list. It must be read before SetIndexName below replaces it.
    if (!ds->IndexName().isEmpty() && ds->GetIndexNames().contains(ds->IndexName())) {
        const TIndexDef *def = ds->IndexDefs()->Find(ds->IndexName());
        order = def->Fields;
        desc = def->DescFields;
    } else {
        order = ds->IndexFieldNames();
    }
    // With an order of "LineNo" and the field "InvoiceId" the index runs over "InvoiceId;LineNo",
    // so the lines of one invoice stay sorted by LineNo.
    const QString fields = field->FieldName() + (order.isEmpty() ? QString() : QLatin1Char(';') + order);
    if (!ds->GetIndexNames().contains(name))
        ds->AddIndex(name, fields, 0, desc);
    if (ds->IndexName() != name)
        ds->SetIndexName(name);
    // An earlier marker on the same cached table may have left a filter switched on, which would
    // cut down the range further.
    ds->SetFiltered(false);
    // Equal bounds on the first index field alone select the records with exactly this key,
    // whatever the fields after it hold.
    ds->SetRange({key}, {key});
    return true;
}

} // namespace

// ---- markers and template rows ---------------------------------------------------------------------------

TXMLTag *TkReportGenerator::FindTableMarker(TXMLTag *node, int &index, bool &TabledefMarker)
{
    // Searches depth first from index on; a negative index starts at 0. The result is the marker
    // item, and index becomes its position in its own parent. When nothing is found, index and
    // TabledefMarker keep their values.
    for (int i = std::max(0, index); node && i < node->Count(); ++i) {
        TXMLTag *item = node->Items(i);
        if (item->Name() == u"text" || item->Name() == u"utext") {
            // The shorter text also matches "§tabledef", which the next test tells apart.
            if (item->Value().contains(u"§table")) {
                index = i;
                TabledefMarker = item->Value().contains(u"§tabledef");
                return item;
            }
        } else if (item->Name() == u"table") {
            for (int r = 0; r < item->Count(); ++r)
                for (int c = 0; c < item->Items(r)->Count(); ++c) {
                    // Each cell is searched from its start, since the caller's index counts the
                    // children of the outer node only.
                    int inner = 0;
                    if (TXMLTag *found = FindTableMarker(item->Items(r)->Items(c), inner, TabledefMarker)) {
                        index = inner;
                        return found;
                    }
                }
        }
    }
    return nullptr;
}

// Finds the child number n, counted from 0, whose attribute has the value, and returns the child
// of Rows at the same position. With a separate AttributeSource the types marked on one row choose
// cells in another: if cell 2 of the source is "last", cell 2 of Rows is returned, or null if Rows
// is shorter.
TXMLTag *TkReportGenerator::FindTemplateRow(const QString &AttributeName, const QString &Value, int n,
                                            TXMLTag *AttributeSource, TXMLTag *Rows)
{
    TXMLTag *source = AttributeSource ? AttributeSource : Rows;
    if (!source || !Rows)
        return nullptr;
    int seen = 0;
    for (int i = 0; i < source->Count(); ++i)
        if (source->Items(i)->Params().Has(AttributeName) && source->Items(i)->Params().GetValueByName(AttributeName) == Value) {
            if (seen++ == n)
                return i < Rows->Count() ? Rows->Items(i) : nullptr;
        }
    return nullptr;
}

// Goes with FindTemplateRow: each n from 0 to this count less one finds a row there. Null Rows
// count as 0.
int TkReportGenerator::CountRowsOfType(const QString &AttributeName, const QString &Value, TXMLTag *Rows)
{
    int n = 0;
    for (int i = 0; Rows && i < Rows->Count(); ++i)
        if (Rows->Items(i)->Params().Has(AttributeName) && Rows->Items(i)->Params().GetValueByName(AttributeName) == Value)
            ++n;
    return n;
}

// ---- conditions and detail filters -----------------------------------------------------------------------

int TkReportGenerator::PrintTableIndexOfAlias(const QString &Alias) const
{
    // Each line reads "alias=number". With "lines=3" the alias "Lines" gives 3, as case and outer
    // spaces are ignored. An unknown alias or a number that cannot be read gives -1, which
    // LoadPrintTable answers with null.
    for (const QString &line : TableAliases) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && line.left(eq).trimmed().compare(Alias.trimmed(), Qt::CaseInsensitive) == 0) {
            bool ok = false;
            const int n = line.mid(eq + 1).trimmed().toInt(&ok);
            return ok ? n : -1;
        }
    }
    return -1;
}

// Builds a new dataset from the base64 text stored for the current ReportNumber and hands its
// ownership to the caller. Null stands for a wrong entry, a report without a value and blank data
// alike, so callers need only one test.
TClientDataSet *TkReportGenerator::LoadPrintTable(int Entry, const QString &Name)
{
    if (PrintProcessor.IsNull() || Entry < 0)
        return nullptr;
    const TXMLPrintTableList tables = PrintProcessor.PrintTable();
    if (Entry >= tables.Count())
        return nullptr;
    const TXMLString_List values = tables.Items(Entry).Value();
    const QString data = ReportNumber >= 0 && ReportNumber < values.Count() ? values.Items(ReportNumber) : kNullString;
    if (data == kNullString || data.trimmed().isEmpty())
        return nullptr;
    // The counter goes into the dataset's name, so tables loaded one after another get different
    // names.
    ++CDS_Count;
    DebugLog(QString(), QStringLiteral("Nalaganje tabele: ") + Name);
    // Held by the smart pointer until Open has succeeded, so an exception from SetData or Open
    // does not leak the dataset.
    auto ds = std::make_unique<TClientDataSet>();
    ds->SetName(QStringLiteral("CDS_") + QString::number(CDS_Count));
    ds->SetData(QByteArray::fromBase64(data.toLatin1()));
    ds->Open();
    return ds.release();
}

// Turns the condition into plain text step by step (report variables, row counts, entities, row
// index, field references, print parameters) and only then evaluates it. An empty condition is
// met; one that raises an Exception is logged and counts as not met.
bool TkReportGenerator::EvaluateTemplateCondition(TClientDataSet *DataSet, const QString &Condition,
                                                  TClientDataSet *MasterSet, int ReportNo)
{
    if (Condition.trimmed().isEmpty())
        return true;
    try {
        QString text = ExpandReportVariables(Condition);
        static const QRegularExpression rowCount(QStringLiteral("\\[rowcount\\(([^)\\]]*)\\)\\]"), QRegularExpression::CaseInsensitiveOption);
        QString out;
        qsizetype last = 0;
        // Copies the text between the matches and puts the count in place of each match:
        // "[rowcount(lines)] > 0" becomes "3 > 0" for a table of three records.
        for (auto it = rowCount.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            out += text.mid(last, m.capturedStart() - last);
            last = m.capturedEnd();
            const QString alias = m.captured(1).trimmed();
            auto known = rowCounts.find(alias.toLower());
            if (known == rowCounts.end()) {
                // LoadPrintTable reads the report from the member, so the requested number is put
                // there for the call and the old one set back.
                const int saved = ReportNumber;
                ReportNumber = ReportNo;
                std::unique_ptr<TClientDataSet> ds(LoadPrintTable(PrintTableIndexOfAlias(alias), alias));
                ReportNumber = saved;
                // A table that cannot be loaded is remembered as -1, so it is not tried again for
                // the next row that has the condition.
                known = rowCounts.emplace(alias.toLower(), ds ? ds->RecordCount() : -1).first;
            }
            // For an unknown table the reference stays in the text as it was written.
            out += known->second >= 0 ? QString::number(known->second) : m.captured(0);
        }
        text = out + text.mid(last);
        text = DecodeHtmlEntities(text);
        // Needs a current record, so without a dataset the reference is left alone. It must come
        // before the next step, which would take the brackets for a field reference.
        if (DataSet)
            text.replace(QStringLiteral("[rowindex()]"), QString::number(DataSet->RecNo()), Qt::CaseInsensitive);
        if (text.contains(QLatin1Char('[')))
            text = ExpandSqlFieldReferences(text, DataSet, QLatin1Char('['), QLatin1Char(']'), PrintProcessor.IsNull() ? nullptr : &PrintProcessor, ReportNo, MasterSet);
        if (!PrintProcessor.IsNull()) {
            const TXMLPrintFieldList params = PrintProcessor.PrintParam();
            for (int i = 0; i < params.Count(); ++i) {
                const TXMLPrintField p = params.Items(i);
                // An empty name has to be skipped, because every text contains it.
                if (p.FieldName().isEmpty() || !text.contains(p.FieldName()))
                    continue;
                // The first value of a parameter is used. A parameter without values and one with
                // the null mark both become empty text.
                QString v = p.Value().Count() > 0 ? p.Value().Items(0) : QString();
                if (v == kNullString)
                    v.clear();
                text.replace(p.FieldName(), v);
            }
        }
        return DataSet ? ZapisIzpolnjujePogoje(DataSet, text, true) : ZapisIzpolnjujePogoje(nullptr, text, true);
    } catch (const Exception &e) {
        DebugLog(QString(), QStringLiteral("Pogoja ni mogoče izračunati: ") + Condition + QStringLiteral(": ") + e.Message());
        return false;
    }
}

// Answers the parser's question with the state of the table being filled. During a nested table
// tablesMaster is the dataset of the enclosing row, so a condition can refer to the master record
// as well.
void TkReportGenerator::ValidateMarkerCondition(TkRVXMLParser *Sender, TClientDataSet *CDS, const QString &Pogoji, bool &IsOK)
{
    Q_UNUSED(Sender)
    IsOK = EvaluateTemplateCondition(CDS, Pogoji, tablesMaster, ReportNumber);
}

// Puts the master's current values in place of the braces: "InvoiceId={m.Id}" with an Id of 12
// gives "InvoiceId='12'", the form ApplyDetailKey can turn into a range. A field the master lacks,
// or no master at all, raises an exception.
QString TkReportGenerator::BuildDetailFilter(TClientDataSet *MasterSet, const QString &Text)
{
    const QString text = ExpandReportVariables(Text);
    QString out;
    qsizetype from = 0;
    for (;;) {
        const qsizetype open = text.indexOf(QLatin1Char('{'), from);
        const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char('}'), open);
        const qsizetype dot = close < 0 ? -1 : text.indexOf(QLatin1Char('.'), open);
        // An opening brace that is never closed ends the search, and the rest of the text is
        // copied unchanged.
        if (open < 0 || close < 0) {
            out += text.mid(from);
            break;
        }
        out += text.mid(from, open - from);
        // What stands before the dot is dropped, so {m.Id} and {Id} read the same field. A dot
        // after the closing brace belongs to later text and does not count.
        const QString fieldName = dot >= 0 && dot < close ? text.mid(dot + 1, close - dot - 1) : text.mid(open + 1, close - open - 1);
        TField *f = MasterSet ? MasterSet->FindField(fieldName.trimmed()) : nullptr;
        if (!f)
            throw Exception(QStringLiteral("Field '%1' not found").arg(fieldName.trimmed()));
        // The master's value is one literal of the filter, whatever it holds.
        QString v = f->AsString();
        // Without the doubling a quote in the value would end the literal early: O'Brien has to
        // become 'O''Brien'.
        v.replace(QLatin1Char('\''), QStringLiteral("''"));
        out += QLatin1Char('\'') + v + QLatin1Char('\'');
        from = close + 1;
    }
    return out;
}

// ---- the engine --------------------------------------------------------------------------------------------

void TkReportGenerator::AppendTableRow(TXMLTag *TemplateRow, TXMLTag *ColumnTypeRow, const QString &IDFieldName,
                                       TClientDataSet *DataSet, int RowIndex, int ColumnCount, TXMLTag *Target)
{
    if (!TemplateRow || !Target)
        return;
    // With -1 the author's row is copied cell by cell as it stands. Otherwise the row is built
    // below with one cell for each printed field, and ColumnCount tells which of them is the last.
    if (ColumnCount == -1) {
        TXMLTag *row = Target->AddTag(TemplateRow->Clone());
        unsigned bits = 0;
        // The bits come from the record, so the header, called with a RowIndex of -1, takes none.
        // A value of 10 is 2 + 8: bold text and a visible top border.
        if (TField *type = DataSet->FindField(QStringLiteral("ksRecordTypeId")); type && !type->IsNull() && RowIndex != -1)
            bits = unsigned(type->AsInteger());
        const bool bold = bits & 2;
        // Only the text "0" switches nested tables off; a dataset without the Data_Ord field has
        // them on.
        const bool nestedData = FieldText(DataSet, "Data_Ord") != u"0";
        for (int c = 0; c < row->Count(); ++c) {
            TXMLTag *cell = row->Items(c);
            if (bits) {
                if (bits & 8)
                    cell->Params().SetValueByName(QStringLiteral("topbordervisible"), QStringLiteral("1"));
                if (bits & 16)
                    cell->Params().SetValueByName(QStringLiteral("bottombordervisible"), QStringLiteral("1"));
                if (bits & 4)
                    cell->AddTag(QStringLiteral("utext"));
                // The highest bit wins, so a value of 96 (64 + 32) gives clMedGray.
                const char *color = bits & 128 ? "clGray" : bits & 64 ? "clMedGray" : bits & 32 ? "clBtnFace" : nullptr;
                if (color)
                    cell->Params().SetValueByName(QStringLiteral("color"), QLatin1String(color));
            }
            if (nestedData && tablesTree) {
                int index = 0;
                bool tabledef = false;
                // The loop ends only when no marker is left in the cell, so each nested call has
                // to take its marker away. The search starts again at 0 because the insert has
                // moved the items.
                while (TXMLTag *marker = FindTableMarker(cell, index, tabledef)) {
                    // Conditions inside the nested table must see this record as their master, and
                    // the cells after it the former one again.
                    TClientDataSet *keptMaster = tablesMaster;
                    tablesMaster = DataSet;
                    GenerateTemplateTables(*tablesTree, true, DataSet, tabledef, index, marker);
                    tablesMaster = keptMaster;
                    index = 0;
                }
            }
            // Comes after the nested tables, so the parser meets the cell with those tables
            // already in place of their markers.
            RVParser->FindAndEvaluate_XmlTag(cell, QString(), DataSet, RowIndex, -1, IDFieldName, bold);
        }
        return;
    }
    TXMLTag *row = Target->AddTag(QStringLiteral("row"));
    for (int i = 0; i < TemplateRow->Params().Count(); ++i)
        row->Params().Add(TemplateRow->Params().Name(i), TemplateRow->Params().Value(i));
    // Counts printed columns, whereas i counts all the fields, hidden ones included.
    int f = 0;
    for (int i = 0; i < DataSet->FieldCount(); ++i) {
        TField *field = DataSet->Fields(i);
        if (!IsPrintedColumn(field))
            continue;
        // Four printed columns take the cell types first, n, n, last. A single column is "first",
        // as that is tested before "last".
        const QString type = f == 0 ? QStringLiteral("first") : f == ColumnCount - 1 ? QStringLiteral("last") : QStringLiteral("n");
        TXMLTag *source = FindTemplateRow(QStringLiteral("columnType"), type, 0, ColumnTypeRow, TemplateRow);
        if (!source)
            source = FindTemplateRow(QStringLiteral("columnType"), QStringLiteral("n"), 0, ColumnTypeRow, TemplateRow);
        // Counted before the skip below, so a column without a template cell does not shift the
        // types of the columns after it.
        ++f;
        if (!source)
            continue;
        TXMLTag *cell = row->AddTag(source->Clone());
        // The width follows the field, since one "n" cell serves as template for columns of
        // different widths.
        cell->Params().SetValueByName(QStringLiteral("width"), QString::number(ColumnWidthFromDisplayWidth(field->DisplayWidth())));
        RVParser->FindAndEvaluate_XmlTag(cell, QString(), DataSet, RowIndex, i, IDFieldName, false);
    }
}

// The outermost call works through the document's markers until none is left and then tidies it. A
// nested call handles only the marker it is given, with MasterSet on the record that encloses it.
// The tree changes on each pass, so positions are looked up again and not kept.
void TkReportGenerator::GenerateTemplateTables(TXMLTree &tree, bool nested, TClientDataSet *MasterSet,
                                               bool TabledefMarker, int nodeIndex, TXMLTag *node)
{
    TXMLTag *mainRoot = tree.DocumentElement();
    TXMLTag *document = DocumentOf(tree);
    if (!document)
        return;
    TXMLTree *keptTree = tablesTree;
    tablesTree = &tree;
    // Each table's layout overwrites both lists. They are set back at the end, so a nested table
    // does not leave its grouping to the table around it.
    const QStringList keptSum = FSum, keptGroupBy = FGroupBy;
    if (!nested) {
        // Both caches last for one outermost run. A nested call must not clear them, or a detail
        // table would be loaded again for each master row.
        nestedTables.clear();
        rowCounts.clear();
    }

    int index = nodeIndex;
    bool tabledef = TabledefMarker;
    TXMLTag *marker = node;
    if (!nested) {
        index = 0;
        marker = FindTableMarker(document, index, tabledef);
    }
    while (marker) {
        TXMLTag *parent = marker->Parent();
        // A nested call is done after its one marker. The outer one searches again from the top,
        // because inserting and deleting have changed the tree.
        const auto nextMarker = [&] {
            if (nested) {
                marker = nullptr;
                return;
            }
            index = 0;
            marker = FindTableMarker(document, index, tabledef);
        };
        // The template table is the element right after the marker item.
        const auto templateAfter = [&]() -> TXMLTag * {
            const int at = parent->IndexOf(marker);
            TXMLTag *next = at >= 0 && at + 1 < parent->Count() ? parent->Items(at + 1) : nullptr;
            return next && next->Name() == u"table" ? next : nullptr;
        };
        const auto dropMarkerAndTemplate = [&] {
            // The template goes first: it is found through the marker, which must still be in
            // place.
            if (TXMLTag *t = templateAfter())
                parent->DeleteTag(parent->IndexOf(t));
            parent->DeleteTag(parent->IndexOf(marker));
        };
        // Such a marker is only taken out; a table that follows it stays in the document.
        if (tabledef) {
            parent->DeleteTag(parent->IndexOf(marker));
            nextMarker();
            continue;
        }
        const QString spec = MarkerSpec(marker->Value());
        QString alias, name = spec;
        // "a:b:Lines" gives the alias "a" and the name "Lines", with the middle part dropped;
        // "a:Lines" gives the same two. Colons after the second one stay in the name, which for a
        // detail table is its filter.
        if (const qsizetype c1 = spec.indexOf(QLatin1Char(':')); c1 >= 0) {
            alias = spec.left(c1);
            const qsizetype c2 = spec.indexOf(QLatin1Char(':'), c1 + 1);
            name = c2 >= 0 ? spec.mid(c2 + 1) : spec.mid(c1 + 1);
        }

        TClientDataSet *ds = nullptr;
        std::unique_ptr<TClientDataSet> loaded;
        bool callers = false;
        int view = -1, layout = -1;
        // The caller's own dataset is used for an unnamed marker, or for whatever marker when
        // DMx_Print is set. It belongs to the caller, so it is neither set up nor freed here.
        if (ClientDataSet && (DMx_Print || name.isEmpty())) {
            ds = ClientDataSet;
            callers = true;
            LoadPickLists(ds);
            view = ksViewId;
        } else {
            if (name.isEmpty())
                name = QStringLiteral("table");
            int entry = -1;
            // A top level table is found by its name, a detail table by the number its alias has
            // in TableAliases, as its name holds the filter.
            if (!nested && !PrintProcessor.IsNull()) {
                const TXMLPrintTableList tables = PrintProcessor.PrintTable();
                for (int i = 0; i < tables.Count() && entry < 0; ++i)
                    if (tables.Items(i).FieldName().compare(name, Qt::CaseInsensitive) == 0)
                        entry = i;
            } else if (nested) {
                entry = PrintTableIndexOfAlias(alias);
                // An exclamation mark at either end is no part of the filter and would spoil it.
                if (name.startsWith(QLatin1Char('!')))
                    name.remove(0, 1);
                if (name.endsWith(QLatin1Char('!')))
                    name.chop(1);
            }
            if (entry >= 0 && !PrintProcessor.IsNull() && entry < PrintProcessor.PrintTable().Count()) {
                const TXMLPrintTable table = PrintProcessor.PrintTable().Items(entry);
                view = table.Master_ksViewId();
                layout = table.Master_ksLayoutId();
                if (nested) {
                    // A detail table is read once and filtered for every master row.
                    auto &cached = nestedTables[entry];
                    // A load that gave null leaves the slot empty, so it is tried again for the
                    // next master row.
                    if (!cached)
                        cached.reset(LoadPrintTable(entry, name));
                    ds = cached.get();
                } else {
                    loaded.reset(LoadPrintTable(entry, name));
                    ds = loaded.get();
                }
            }
            // The cached dataset still carries the range or filter of the previous master row, so
            // it has to be narrowed anew on each call.
            if (nested && ds) {
                if (!name.isEmpty()) {
                    const QString filter = BuildDetailFilter(MasterSet, name);
                    try {
                        if (!ApplyDetailKey(ds, filter)) {
                            // A range set earlier by ApplyDetailKey would stay in force under the
                            // filter and hide records that match it.
                            ds->CancelRange();
                            ds->SetFilter(filter);
                            ds->SetFiltered(true);
                        }
                    } catch (const Exception &e) {
                        // Raised again with the filter and the alias in the text, as the filter is
                        // built at run time and cannot be read off the template.
                        throw Exception(QStringLiteral("Error when setting filter:\r\n\r\n") + filter +
                                        QStringLiteral("\r\n\r\non detail dataset with alias \"") + alias +
                                        QStringLiteral("\": \r\n\r\n") + e.Message());
                    }
                } else {
                    ds->CancelRange();
                    ds->SetFiltered(false);
                }
            }
        }
        // Nothing to print: marker and template both go, so neither shows in the report. A master
        // record without lines ends here too.
        if (!ds || !ds->Active() || ds->IsEmpty()) {
            DebugLog(QString(), QStringLiteral("Tabele: ") + name + QStringLiteral(" nismo našli ali je prazna"));
            dropMarkerAndTemplate();
            nextMarker();
            continue;
        }

        DebugLog(QString(), QStringLiteral("SetupDataSet"));
        // A detail table read once is dressed once, not again for every master row.
        const bool dressed = nested && ds->Tag == DressedDetailTag;
        if (!callers) {
            if (!dressed)
                SetupReportDataSet(ds, view, layout);
            // The mark stays with the dataset in nestedTables, so the next master row skips the
            // setup.
            if (nested)
                ds->Tag = DressedDetailTag;
            // Read again even for a table that is already set up, because the end of the previous
            // nested call has put the caller's lists back. Without a layout the present lists stay
            // in use.
            if (layout != -1) {
                const auto lines = [&](const char *column) {
                    QString text = LayoutValue(layout, QLatin1String(column));
                    // Lines may end in CR LF; a CR left behind would become part of the text after
                    // the equals sign.
                    text.remove(QLatin1Char('\r'));
                    QStringList out = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                    return out;
                };
                FSum = lines("Diff_FSum");
                FGroupBy = lines("Diff_FGroupBy");
            }
        }
        DebugLog(QString(), QStringLiteral("Konec SetupDataSet"));
        const QString displayType = ViewValue(view, QStringLiteral("DisplayType")).trimmed();
        RVParser->ksViewId = view;
        RVParser->nnDDListValues = &nnDDListValues;

        if ((displayType == u"5" || displayType == u"3") && !FGroupBy.isEmpty()) {
            bool totals = false;
            for (const QString &line : FSum) {
                // Takes the first character after the equals sign: "Amount=1" gives 1. A line
                // without the sign is read from its start.
                const QString kind = line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed().left(1);
                totals = totals || kind == u"1" || kind == u"2";
            }
            // With totals, a single record is taken to be the total row alone, so the table counts
            // as empty and is dropped.
            if (totals && ds->RecordCount() == 1) {
                UndoLayoutOverrides();
                DebugLog(QString(), QStringLiteral("Tabela: ") + name + QStringLiteral(" je prazna"));
                dropMarkerAndTemplate();
                nextMarker();
                continue;
            }
        }

        TXMLTag *templ = templateAfter();
        TXMLTree generated;
        const bool isGenerated = templ == nullptr;
        if (isGenerated) {
            GeneratedTableIndent = 0;
            if (TXMLTag *style = mainRoot ? mainRoot->GetTagByName(QStringLiteral("style")) : nullptr) {
                // The number counts only the para tags among the styles: 2 means the third one. An
                // unreadable number reads as 0, the first.
                const int paraNo = marker->Params().GetValueByName(QStringLiteral("parastyleno")).toInt();
                int seen = 0;
                for (int i = 0; i < style->Count(); ++i)
                    if (style->Items(i)->Name() == u"para" && seen++ == paraNo)
                        GeneratedTableIndent = style->Items(i)->Params().GetValueByName(QStringLiteral("leftindent")).toInt();
            }
            DebugLog(QString(), QStringLiteral("Generiranje tabele ..."));
            const QString sendByEmail = ksReportCDS ? FieldText(ksReportCDS, "SendByEmail") : QString();
            GenerateTableTemplate(0, ds, true, PrintMode == 5 && sendByEmail != u"2");
            DebugLog(QString(), QStringLiteral("Konec generiranje tabele ..."));
            try {
                // FGeneratedFileName is read as the XML text itself, not as a path.
                generated.LoadFromString(FGeneratedFileName);
                TXMLTag *doc = DocumentOf(generated);
                // Points into the tree generated, which therefore has to live until the table has
                // been filled and its styles copied.
                templ = doc && doc->Count() > 0 && doc->Items(0)->Name() == u"table" ? doc->Items(0) : nullptr;
            } catch (const Exception &) {
                templ = nullptr;
            }
            // A generated template that cannot be used costs only this table: its marker is
            // removed and the run goes on.
            if (!templ) {
                UndoLayoutOverrides();
                parent->DeleteTag(parent->IndexOf(marker));
                nextMarker();
                continue;
            }
        }
        // Runs once on each path past the setup: here, and before the two early exits above.
        UndoLayoutOverrides();

        DebugLog(QString(), QStringLiteral("Iščemo atribute vrstic in stolpcev ..."));
        static const QRegularExpression rowMarker(QStringLiteral("\\{([^{}]*)_row\\}"));
        static const QRegularExpression braced(QStringLiteral("\\{([^{}]*)\\}"));
        bool columnTypes = false;
        QStringList aggregateTexts;
        for (int r = 0; r < templ->Count(); ++r) {
            TXMLTag *row = templ->Items(r);
            const QString texts = TkRVXMLParser::GetNodeTexts(row);
            // "{header_row}" gives the type "header" and "{groupBy_header_City_row}" gives
            // "groupBy_header_City". The first mark in a row decides.
            if (const QRegularExpressionMatch m = rowMarker.match(texts); m.hasMatch())
                row->Params().SetValueByName(QStringLiteral("rowType"), m.captured(1));
            for (int c = 0; c < row->Count(); ++c) {
                const QString cellTexts = TkRVXMLParser::GetNodeTexts(row->Items(c));
                for (const char *type : {"first", "n", "last"})
                    if (cellTexts.contains(QStringLiteral("{%1_column}").arg(QLatin1String(type)))) {
                        row->Items(c)->Params().SetValueByName(QStringLiteral("columnType"), QLatin1String(type));
                        // One marked cell is enough to have the whole table built column by column
                        // from the dataset's fields.
                        columnTypes = true;
                        break;
                    }
            }
            // From "{SUM(Amount)}" comes the aggregate "SUM(Amount)". A text that occurs in
            // several cells is taken once.
            for (auto it = braced.globalMatch(texts); it.hasNext();) {
                const QString inner = it.next().captured(1);
                for (const char *fn : {"SUM(", "AVG(", "MIN(", "MAX(", "COUNT("})
                    if (inner.startsWith(QLatin1String(fn), Qt::CaseInsensitive) && !aggregateTexts.contains(inner))
                        aggregateTexts << inner;
            }
        }
        TAggregates *aggs = ds->Aggregates();
        const auto addAggregate = [&](const QString &aggName, const QString &expression, int level) {
            // A cached detail table comes through here for each master row and already has its
            // aggregates from the first.
            if (aggs->Find(aggName))
                return;
            TAggregate *a = aggs->Add();
            a->AggregateName = aggName;
            a->Expression = expression;
            a->GroupingLevel = level;
            // A grouping level counts fields of an index, so it needs the current one; level 0
            // covers the whole dataset and needs none.
            a->IndexName = level > 0 ? ds->IndexName() : QString();
            a->Active = !ReporterWillCollectData;
        };
        for (const QString &text : aggregateTexts)
            addAggregate(text, text, 0);
        if (displayType == u"3") {
            addAggregate(QStringLiteral("GROUPING_Total_Ord"), QStringLiteral("COUNT(*)"), 1);
            int i = 0;
            for (const QString &line : FGroupBy) {
                const QString f = line.left(line.indexOf(QLatin1Char('='))).trimmed();
                // Level 1 is Total_Ord, and each group field adds two: the first has levels 2 and
                // 3, the second 4 and 5.
                addAggregate(QStringLiteral("GROUPING_") + f + QStringLiteral("__G"), QStringLiteral("COUNT(*)"), 2 * i + 2);
                addAggregate(QStringLiteral("GROUPING_") + f + QStringLiteral("__O"), QStringLiteral("COUNT(*)"), 2 * i + 3);
                ++i;
            }
        }
        if (!ReporterWillCollectData)
            ds->SetAggregatesActive(true);

        auto target = std::make_unique<TXMLTag>(QStringLiteral("table"));
        for (int i = 0; i < templ->Params().Count(); ++i)
            target->Params().Add(templ->Params().Name(i), templ->Params().Value(i));
        // Stays -1 for templates that are copied row by row; otherwise it is the number of printed
        // columns, which AppendTableRow needs to find the last one.
        int j = -1;
        if (columnTypes) {
            j = 0;
            for (int i = 0; i < ds->FieldCount(); ++i)
                j += IsPrintedColumn(ds->Fields(i)) ? 1 : 0;
        }
        // The loop below moves through a dataset that may be shown on screen, so its position is
        // noted first and restored, with the controls, after the last row.
        if (!ReporterWillCollectData) {
            ds->DisableControls();
            CDSBookM = ds->GetBookmark();
        }
        ds->First();
        DebugLog(QString(), QStringLiteral("Začetek sestavljanja končne tabele ..."));
        const QString rowType = QStringLiteral("rowType");
        TXMLTag *columnTypeRow = nullptr;
        DebugLog(QString(), QStringLiteral("Header vrstica"));
        const QString idField = callers && !DSSelectedRows.isEmpty() ? ViewValue(view, QStringLiteral("PrimaryIndexFields")) : QString();
        // Appends the template rows of one type in their order and returns their number; a type
        // the template lacks adds nothing.
        const auto appendType = [&](const QString &type, int rowIndex) {
            const int count = CountRowsOfType(rowType, type, templ);
            for (int n = 0; n < count; ++n) {
                TXMLTag *row = FindTemplateRow(rowType, type, n, nullptr, templ);
                // The first row appended, usually the header, supplies the column types for all
                // later rows, which then need no column marks of their own.
                if (!columnTypeRow)
                    columnTypeRow = row;
                AppendTableRow(row, columnTypeRow, idField, ds, rowIndex, j, target.get());
            }
            return count;
        };
        appendType(QStringLiteral("header"), -1);
        DebugLog(QString(), QStringLiteral("Ostale vrstice"));
        const QStringList selected = DSSelectedRows.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        // If the dataset lacks the key field there is nothing to compare with the selection, and
        // all records are printed.
        TField *idFieldPtr = idField.isEmpty() ? nullptr : ds->FindField(idField);
        // State of one grouping level during the pass. The field o tells a group's header record
        // (-1) from its footer record (1) and plain data (0); g holds the group's value.
        struct TGroupField
        {
            QString name, kind;
            TField *o, *g;
            QString previousKey;
            bool seen = false;
        };
        std::vector<TGroupField> groups;
        for (const QString &line : FGroupBy) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            const QString f = line.left(eq).trimmed();
            TField *o = ds->FindField(f + QStringLiteral("__O"));
            // A line without an equals sign or without an "__O" field in the dataset takes no part
            // in the grouping.
            if (eq > 0 && o)
                groups.push_back({f, line.mid(eq + 1).trimmed(), o, ds->FindField(f + QStringLiteral("__G")), QString(), false});
        }
        TField *totalOrd = ds->FindField(QStringLiteral("Total_Ord"));
        TField *recordType = ds->FindField(QStringLiteral("ksRecordTypeId"));
        // Position within the current group, which picks the row type. With all three types in the
        // template, rows 1, 2, 3 and 4 are "first", "odd", "even" and "odd"; without a "first"
        // row, row 1 is "even".
        int k = 1;
        bool footerWritten = false, stop = false;
        for (; !ds->Eof() && !stop; ds->Next()) {
            if (idFieldPtr && !selected.contains(idFieldPtr->AsString(), Qt::CaseInsensitive))
                continue;
            const bool total = totalOrd && totalOrd->AsString() == u"1";
            QString type;
            bool skip = false;
            // Collects the values of all outer levels too, so an inner group starts anew when only
            // the outer value changes: "Main Street" in the next city is a new group. The
            // separator keeps "ab" + "c" apart from "a" + "bc".
            QString groupKey = totalOrd ? totalOrd->AsString() : QString();
            for (TGroupField &g : groups) {
                const int o = g.o->AsInteger();
                const QString gv = g.g ? g.g->AsString() : QString();
                groupKey += QChar(0x1F) + gv;
                // A group's own header row (-1) opens it; a data row opens it when its values change. The
                // grand total's row opens no group.
                const bool groupStart = o == 0 && !total && (!g.seen || g.previousKey != groupKey) && !gv.isEmpty();
                // Noted for a header record as well, so the first data row after it does not open
                // the same group twice.
                if (o == -1 || groupStart) {
                    g.seen = true;
                    g.previousKey = groupKey;
                }
                if (o == -1) {
                    // Kind 9 prints neither the header nor the footer records of its group.
                    if (g.kind == u"9") {
                        skip = true;
                        break;
                    }
                    type = QStringLiteral("groupBy_header_") + g.name;
                    // Raised to 1 at the end of the pass, so the record after the group header is
                    // again a "first" row.
                    k = 0;
                    break;
                }
                if (groupStart) {
                    // Data without header records of their own: the header rows are put in ahead
                    // of this record, which is then printed as the first row of the group.
                    if (g.kind == u"1" || g.kind == u"2")
                        appendType(QStringLiteral("groupBy_header_") + g.name, 0);
                    k = 1;
                }
                if (o == 1) {
                    if (g.kind == u"9") {
                        skip = true;
                        break;
                    }
                    // Without a footer row in the template the record is passed on to the inner
                    // levels and may end up as an ordinary row.
                    if (CountRowsOfType(rowType, QStringLiteral("groupBy_footer_") + g.name, templ) > 0) {
                        type = QStringLiteral("groupBy_footer_") + g.name;
                        k = 0;
                        break;
                    }
                }
            }
            if (skip)
                continue;
            if (type.isEmpty()) {
                const auto has = [&](const char *t) { return CountRowsOfType(rowType, QLatin1String(t), templ) > 0; };
                if (total) {
                    // A total record the template has no row for ends the pass; records after it
                    // are not printed.
                    if (!has("footer"))
                        break;
                    type = QStringLiteral("footer");
                    footerWritten = true;
                } else if (k == 1 && has("first")) {
                    type = QStringLiteral("first");
                } else if (k % 2 == 1 && has("even")) {
                    type = QStringLiteral("even");
                } else if (k % 2 == 0 && has("odd")) {
                    type = QStringLiteral("odd");
                } else if (has("n")) {
                    type = QStringLiteral("n");
                }
            }
            // Bit 1 keeps the record out of the table. The counter is not raised for it.
            if (recordType && !recordType->IsNull() && (recordType->AsInteger() & 1))
                continue;
            if (type.isEmpty()) {
                // An author's table without row types repeats its first row.
                if (templ->Count() == 0 || templ->Items(0)->Params().Has(rowType)) {
                    // The template has typed rows but none for this record, so the table ends
                    // here.
                    stop = true;
                    continue;
                }
                if (!columnTypeRow)
                    columnTypeRow = templ->Items(0);
                AppendTableRow(templ->Items(0), columnTypeRow, idField, ds, k, j, target.get());
            } else {
                appendType(type, k);
            }
            ++k;
        }
        // Covers tables without a total record; the flag keeps the footer from being printed
        // twice.
        if (!footerWritten) {
            DebugLog(QString(), QStringLiteral("Footer vrstice"));
            appendType(QStringLiteral("footer"), k);
        }
        if (!ReporterWillCollectData) {
            // The position is restored before the controls come back, so they do not show the end
            // of the dataset.
            if (!CDSBookM.isEmpty() && ds->BookmarkValid(CDSBookM))
                ds->GotoBookmark(CDSBookM);
            ds->EnableControls();
        }
        DebugLog(QString(), QStringLiteral("Končni popravki v tabeli ..."));
        // The column count is known only for tables built by column; otherwise the value copied
        // from the template stays.
        if (j != -1)
            target->Params().SetValueByName(QStringLiteral("cols"), QString::number(j));
        target->Params().SetValueByName(QStringLiteral("rows"), QString::number(target->Count()));
        // The types have done their work, so they do not go into the finished document.
        for (int r = 0; r < target->Count(); ++r)
            target->Items(r)->Params().Remove(rowType);

        DebugLog(QString(), QStringLiteral("Vstavimo tabelo v main XML..."));
        if (isGenerated) {
            // Has to run while the filled table is still separate, before it is moved into the
            // tree to be inserted.
            AlignNodesToTable(alias, target.get());
        }
        // The template stands after the marker, so deleting it does not change this position.
        const int markerIndex = parent->IndexOf(marker);
        if (!isGenerated)
            parent->DeleteTag(parent->IndexOf(templ));
        // The insert takes a whole rvxml document, so the table is wrapped in one. A generated
        // table brings its own styles along, as its style numbers refer to them.
        TXMLTree sub;
        TXMLTag *subRoot = sub.AddTag(QStringLiteral("rvxml"));
        if (isGenerated) {
            TXMLTag *genRoot = generated.DocumentElement();
            if (TXMLTag *style = genRoot->GetTagByName(QStringLiteral("style")))
                subRoot->AddTag(style->Clone());
        }
        TXMLTag *subDoc = subRoot->AddTag(QStringLiteral("document"));
        subDoc->AddTag(std::move(target));
        // An author's template already speaks the document's styles: only its content goes in.
        RVParser->InsertXMLinMainDocument_XmlTag(tree, sub, marker, markerIndex, !isGenerated, !isGenerated, false);
        if (DebugMode)
            DebugDumpXml(sub.SaveToString(), isGenerated ? QStringLiteral("generatedTree") : QStringLiteral("subTree"));
        DebugLog(QString(), QStringLiteral("Zgrajena tabela je OK"));
        // Frees a top level dataset as soon as its table is in the document; ds must not be used
        // after this.
        loaded.reset();
        nextMarker();
    }

    // Only the outermost call sees the complete document. Removal comes first, so that the later
    // passes do not measure or split rows that are about to go.
    if (!nested) {
        RemoveEmptyClearTables(document);
        RemoveEmptyClearRows(document);
        FitTextToCells(document);
        SplitTablesAtExcludedRows(document);
        nestedTables.clear();
        FSum = keptSum;
        FGroupBy = keptGroupBy;
    } else {
        FSum = keptSum;
        FGroupBy = keptGroupBy;
    }
    tablesTree = keptTree;
}

// ---- tidying the filled document ---------------------------------------------------------------------------

bool TkReportGenerator::RemoveEmptyClearTables(TXMLTag *node)
{
    if (!node)
        return true;
    // Runs backwards, so a deletion does not shift the children still to be visited.
    for (int i = node->Count() - 1; i >= 0; --i) {
        TXMLTag *child = node->Items(i);
        if (child->Name() != u"table")
            continue;
        // Tested before going into the cells: a table that is blank at every depth goes as a
        // whole. Without the clearline attribute a blank table stays, but its cells are searched.
        if (child->Params().Has(QStringLiteral("clearline")) && IsBlankItemTree(child)) {
            node->DeleteTag(i);
            continue;
        }
        for (int r = 0; r < child->Count(); ++r)
            for (int c = 0; c < child->Items(r)->Count(); ++c)
                RemoveEmptyClearTables(child->Items(r)->Items(c));
    }
    return IsBlankItemTree(node);
}

// Takes out blank rows that carry the clearline attribute, at each depth. A table that loses all
// its rows this way stays in the document.
void TkReportGenerator::RemoveEmptyClearRows(TXMLTag *node)
{
    for (int i = 0; node && i < node->Count(); ++i) {
        TXMLTag *table = node->Items(i);
        if (table->Name() != u"table")
            continue;
        for (int r = table->Count() - 1; r >= 0; --r) {
            TXMLTag *row = table->Items(r);
            if (row->Params().Has(QStringLiteral("clearline")) && RowCellsBlank(row)) {
                table->DeleteTag(r);
                const int rows = table->Params().GetValueByName(QStringLiteral("rows")).toInt();
                // The attribute is kept in step with each deleted row and does not fall below 0,
                // even if it was missing or too small.
                table->Params().SetValueByName(QStringLiteral("rows"), QString::number(std::max(0, rows - 1)));
            }
        }
        for (int r = 0; r < table->Count(); ++r)
            for (int c = 0; c < table->Items(r)->Count(); ++c)
                RemoveEmptyClearRows(table->Items(r)->Items(c));
    }
}

// Answers true whenever it cannot tell, as for a cell outside a table or without a width, so that
// the font is then left alone.
bool TkReportGenerator::CellContentFits(TXMLTag *cell)
{
    TXMLTag *row = cell ? cell->Parent() : nullptr;
    TXMLTag *table = row ? row->Parent() : nullptr;
    if (!table)
        return true;
    bool ok = false;
    const int width = cell->Params().GetValueByName(QStringLiteral("width")).toInt(&ok);
    if (!ok || width <= 0)
        return true;
    TXMLTag *root = RvxmlRootOf(table);
    TXMLTag *style = root ? root->GetTagByName(QStringLiteral("style")) : nullptr;
    const bool twips = style && style->Params().GetValueByName(QStringLiteral("units")) == u"twips";
    const QString padText = table->Params().GetValueByName(QStringLiteral("cellhpadding"));
    const double padding = padText.isEmpty() ? 1.0 : padText.toDouble() / (twips ? 15.0 : 1.0);
    // One pixel is 15 twips at 96 dpi. A cell of 3000 twips with a padding of 15 has 200 - 2 * 1 =
    // 198 pixels for its text. A missing padding counts as 1.
    const double inner = width / (twips ? 15.0 : 1.0) - 2 * padding;
    // The cell's items laid out by the engine at the cell's inner width and without a bound: more height
    // at the width means a line had to wrap, so the text does not fit. Equal contents give equal answers.
    QString key = QString::number(inner) + QLatin1Char('|');
    // The items' XML holds their style numbers, not the fonts. Answers stay right because
    // FitTextToCells adds new fonts only behind the last one, so a number keeps its meaning during
    // the pass.
    for (int i = 0; i < cell->Count(); ++i)
        key += cell->Items(i)->XML();
    const auto known = fitAnswers.constFind(key);
    if (known != fitAnswers.constEnd())
        return known.value();
    // The cell's items are copied with the styles into a document of their own, so that measuring
    // leaves the report tree untouched.
    TXMLTag container;
    if (style)
        container.AddTag(style->Clone());
    TXMLTag *doc = container.AddTag(QStringLiteral("document"));
    for (int i = 0; i < cell->Count(); ++i)
        doc->AddTag(cell->Items(i)->Clone());
    QTextDocument document;
    QTextOption option = document.defaultTextOption();
    // Breaks inside a word that is wider than the cell, so that such a word adds height too and is
    // noticed below.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document.setDefaultTextOption(option);
    // The padding is already subtracted from the width; a margin would count it twice.
    document.setDocumentMargin(0);
    TRVStyle rvStyle;
    bool fits = true;
    try {
        ReadRvxml(container, document, rvStyle);
        // Padding can use up the whole width, and a negative text width would mean no bound at
        // all.
        document.setTextWidth(std::max(1.0, inner));
        const double atWidth = document.size().height();
        document.setTextWidth(-1);
        const double unbounded = document.size().height();
        // Text that wraps once into two lines of 14 pixels is 28 high at the width and 14 without
        // a bound, so it does not fit.
        fits = unbounded >= atWidth;
    } catch (const Exception &) {
        fits = true;
    }
    fitAnswers.insert(key, fits);
    return fits;
}

// Shrinks the text of cells marked fittocell until it no longer wraps. The answers are cleared
// only at the document node, so the calls for nested cells share them.
void TkReportGenerator::FitTextToCells(TXMLTag *node)
{
    if (node && node->Name() == u"document")
        fitAnswers.clear();
    TXMLTag *root = RvxmlRootOf(node);
    TXMLTag *style = root ? root->GetTagByName(QStringLiteral("style")) : nullptr;
    for (int i = 0; node && i < node->Count(); ++i) {
        TXMLTag *table = node->Items(i);
        if (table->Name() != u"table")
            continue;
        for (int r = 0; r < table->Count(); ++r)
            for (int c = 0; c < table->Items(r)->Count(); ++c) {
                TXMLTag *cell = table->Items(r)->Items(c);
                if (cell->Params().GetValueByName(QStringLiteral("fittocell")) == u"1" && style)
                    for (int round = 0; round < 6 && !CellContentFits(cell); ++round)
                        for (int k = 0; k < cell->Count(); ++k) {
                            TXMLTag *item = cell->Items(k);
                            if (item->Name() != u"text" && item->Name() != u"utext")
                                continue;
                            // Collected anew for each item, since the item before may have added a
                            // font.
                            std::vector<TXMLTag *> fonts;
                            for (int s = 0; s < style->Count(); ++s)
                                if (style->Items(s)->Name() == u"font")
                                    fonts.push_back(style->Items(s));
                            const int no = item->Params().GetValueByName(QStringLiteral("textstyleno")).toInt();
                            if (no < 0 || no >= int(fonts.size()))
                                continue;
                            TXMLTag *font = fonts[size_t(no)];
                            bool ok = false;
                            int size = font->Params().GetValueByName(QStringLiteral("size")).toInt(&ok);
                            if (!ok)
                                size = 10;
                            // A size of -1 goes straight to 8, and an unreadable one was set to 10
                            // above, so it becomes 9.
                            const int smaller = size == -1 ? 8 : size - 1;
                            if (smaller < 1)
                                continue;
                            // Other items may use the same font, so it is copied and not changed.
                            auto wanted = font->Clone();
                            wanted->Params().SetValueByName(QStringLiteral("size"), QString::number(smaller));
                            int found = -1;
                            for (int f = 0; f < int(fonts.size()) && found < 0; ++f)
                                if (RvTagsEqual(*fonts[size_t(f)], *wanted))
                                    found = f;
                            // A new font goes behind the last one and takes the next number: with
                            // fonts 0 to 4 it is number 5, and the numbers in use stay valid.
                            if (found < 0) {
                                style->InsertTag(style->IndexOf(fonts.back()) + 1, std::move(wanted));
                                found = int(fonts.size());
                            }
                            item->Params().SetValueByName(QStringLiteral("textstyleno"), QString::number(found));
                        }
                FitTextToCells(cell);
            }
    }
}

// Lifts the content of rows marked excluderow out of their table. With five rows and row 2 marked,
// the result is a table of rows 0 and 1, the content of row 2, and the old table with rows 3 and
// 4.
void TkReportGenerator::SplitTablesAtExcludedRows(TXMLTag *node)
{
    for (int i = 0; node && i < node->Count(); ++i) {
        TXMLTag *table = node->Items(i);
        if (table->Name() != u"table") {
            if (table->Name() != u"text" && table->Name() != u"utext")
                SplitTablesAtExcludedRows(table);
            continue;
        }
        bool again = true;
        while (again) {
            again = false;
            for (int r = 0; r < table->Count(); ++r) {
                TXMLTag *row = table->Items(r);
                if (row->Params().GetValueByName(QStringLiteral("excluderow")) != u"1" || row->Count() == 0)
                    continue;
                row->Params().SetValueByName(QStringLiteral("excluderow"), QStringLiteral("0"));
                // The table stands at this position, and each insert pushes it one further;
                // raising the position with each insert keeps it on the table.
                int at = node->IndexOf(table);
                if (r > 0) {
                    auto before = std::make_unique<TXMLTag>(QStringLiteral("table"));
                    for (int p = 0; p < table->Params().Count(); ++p)
                        before->Params().Add(table->Params().Name(p), table->Params().Value(p));
                    for (int k = 0; k < r; ++k)
                        before->AddTag(table->Items(k)->Clone());
                    before->Params().SetValueByName(QStringLiteral("rows"), QString::number(r));
                    node->InsertTag(at++, std::move(before));
                }
                if (row->Params().GetValueByName(QStringLiteral("breakpage")) == u"1") {
                    row->Params().SetValueByName(QStringLiteral("breakpage"), QStringLiteral("0"));
                    node->InsertTag(at++, QStringLiteral("pagebreak"));
                }
                // Only the content of the first cell is kept; further cells go with the row.
                TXMLTag *cell = row->Items(0);
                for (int k = 0; k < cell->Count(); ++k)
                    node->InsertTag(at++, cell->Items(k)->Clone());
                // Rows before the marked one are already copied into the new table, so they leave
                // this one together with it, last first to keep the indexes valid.
                for (int k = r; k >= 0; --k)
                    table->DeleteTag(k);
                table->Params().SetValueByName(QStringLiteral("rows"), QString::number(table->Count()));
                i = at;
                if (table->Count() == 0) {
                    // Nothing was left behind the marked row. Stepping back lets the outer loop go
                    // on with the item that follows the deleted table.
                    node->DeleteTag(at);
                    --i;
                } else {
                    // The rest is searched from its first row again, as the row numbers have
                    // changed.
                    again = true;
                }
                break;
            }
        }
        // Compares the address only: if the table was deleted above, another item stands here and
        // the pointer must not be read.
        if (i < node->Count() && node->Items(i) == table)
            for (int r = 0; r < table->Count(); ++r)
                for (int c = 0; c < table->Items(r)->Count(); ++c)
                    SplitTablesAtExcludedRows(table->Items(r)->Items(c));
    }
}

// Moves the items registered under this name into a borderless table of one cell, which copies the
// generated table's attributes and so its placing. Their entries leave the parser's list whether
// or not they can be moved.
void TkReportGenerator::AlignNodesToTable(const QString &AlignName, TXMLTag *GeneratedTable)
{
    std::vector<TXMLTag *> items;
    auto &registered = RVParser->nodesToAlignToTabel;
    for (auto it = registered.begin(); it != registered.end();) {
        if (it->first == AlignName) {
            // Items a cleared line took away are no longer in the table.
            if (GeneratedTable && ContainsTag(GeneratedTable, it->second))
                items.push_back(it->second);
            it = registered.erase(it);
        } else {
            ++it;
        }
    }
    // Also the way out when GeneratedTable is null, since no item is collected then; below this
    // point it can be read.
    if (items.empty())
        return;
    // Parent and position are noted before the items are taken out, as the first one then has a
    // new parent.
    TXMLTag *parent = items.front()->Parent();
    const int at = parent->IndexOf(items.front());
    auto box = std::make_unique<TXMLTag>(QStringLiteral("table"));
    for (int p = 0; p < GeneratedTable->Params().Count(); ++p)
        box->Params().Add(GeneratedTable->Params().Name(p), GeneratedTable->Params().Value(p));
    // These replace the values just copied from the generated table.
    box->Params().SetValueByName(QStringLiteral("rows"), QStringLiteral("1"));
    box->Params().SetValueByName(QStringLiteral("cols"), QStringLiteral("1"));
    for (const char *b : {"leftbordervisible", "topbordervisible", "rightbordervisible", "bottombordervisible"})
        box->Params().SetValueByName(QLatin1String(b), QStringLiteral("0"));
    TXMLTag *cell = box->AddTag(QStringLiteral("row"))->AddTag(QStringLiteral("cell"));
    for (TXMLTag *item : items) {
        TXMLTag *from = item->Parent();
        // Taking the tag out hands its ownership over to the cell, so the item itself moves and
        // pointers to it stay valid.
        cell->AddTag(from->ExtractTag(from->IndexOf(item)));
    }
    // Items taken from the same parent may have left fewer children than the noted position, so it
    // is limited to the end.
    parent->InsertTag(std::min(at, parent->Count()), std::move(box));
}
