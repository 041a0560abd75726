// Large-table template reports: a rich-text template whose tables the client fills from SQL on the
// generator's own database, printed into one PDF in parts of at most 30,000 records, each part laid out as
// a document of its own and continuing on the last page of the part before.
#include "Client/reports/kReportGen.h"

#include "Client/helpers/kClientTextIds.h"
#include "Client/helpers/kLocalization.h"
#include "Client/reports/kRVXMLParser.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/richtext/RVReportHelper.h"
#include "Platform/richtext/RvNative.h"
#include "Platform/richtext/Rvxml.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/ui/LongJob.h"
#include "Platform/xml/XMLTree.h"

#include <QCoreApplication>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace {

// Stands for a print table without SQL, which LookUpPrintTable reports as not found.
const QString kNull = QStringLiteral("@NULLSTRING@");

// The test also matches "§tabledef", which PrepareLargeTables therefore has to sort out itself
// before it treats an item as a table marker.
bool IsTableMarker(const TXMLTag *item)
{
    return (item->Name() == u"text" || item->Name() == u"utext") && item->Value().contains(u"§table");
}

// The table's name of a marker "§table:" … "§": the text after the last of at most two ":", "table" when empty.
QString MarkerTableName(const QString &text)
{
    // "§table:Items§" gives "Items", "§table:a:b:c§" gives "b" and "§table§" gives "table".
    // Without a closing sign the rest of the text is taken as the marker's inside.
    const qsizetype at = text.indexOf(u"§table");
    const qsizetype end = text.indexOf(QChar(u'§'), at + 1);
    QString inner = text.mid(at + 1, end < 0 ? -1 : end - at - 1);
    const QStringList parts = inner.split(QLatin1Char(':'));
    QString name = parts.size() > 1 ? parts.mid(0, 3).last() : QString();
    name = name.trimmed();
    return name.isEmpty() ? QStringLiteral("table") : name;
}

// "{" type "_row}" in a row's text, or "_column}" in a cell's: the type, empty without one.
QString TypeMarker(const QString &text, const QString &suffix)
{
    // The first suffix in the text decides, and the search for the brace runs backwards from it:
    // "Total {footer_row}" gives "footer", even with other braces earlier in the text.
    const qsizetype end = text.indexOf(suffix);
    if (end < 0)
        return {};
    const qsizetype open = text.lastIndexOf(QLatin1Char('{'), end);
    return open < 0 ? QString() : text.mid(open + 1, end - open - 1);
}

// Takes the part before the first "=" of a line, so "Price=SUM" gives "Price"; a line without "="
// counts whole and blank lines are dropped.
QStringList NamesOfLines(const QString &lines)
{
    QStringList names;
    for (QString line : lines.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        names << line.section(QLatin1Char('='), 0, 0).trimmed();
    }
    return names;
}

// A part of a large table read into its document and laid out in a thread of its own, while the part
// before it is drawn: reading and laying out a part take longer than drawing it.
class TPartLayout
{
public:
    TPartLayout() = default;
    TPartLayout(const TPartLayout &) = delete;
    TPartLayout &operator=(const TPartLayout &) = delete;
    // The worker holds references to this object and to the caller's document, so it must have
    // ended before either goes away, also when an exception unwinds the caller.
    ~TPartLayout() { Wait(); }

    // Body and Container stay untouched by the caller until Finish. The part's table may have as many as
    // Cells cells: the program made it of a part of records, which is no file from outside.
    void Start(TRVReportHelper &Body, const TXMLTag &Container, int Resolution, int Width, qint64 Cells)
    {
        QThread *caller = QThread::currentThread();
        thread.reset(QThread::create([this, &Body, &Container, Resolution, Width, caller, Cells] {
            try {
                // The allowance has to be in place before ReadFrom, which builds the part's table,
                // and it is made in the worker because the reading happens there.
                TRvTableCellLimit limit;
                limit.Allow(Cells);
                Body.ReadFrom(Container);
                Body.Init(Resolution, Width);
            } catch (...) {
                // An exception that left the thread's function would end the program, so it is
                // kept here for Finish to raise in the caller's thread.
                error = std::current_exception();
            }
            // The layout's own timers (the size it reports once done) run here, so that none is running when
            // the document moves on.
            QCoreApplication::processEvents();
            // Qt lets an object be moved only out of the thread it lives in, so the worker itself
            // has to hand the document back. Standing after the catch, this runs for a failed
            // layout as well.
            Body.MoveToThread(caller);
        }));
        // The document moves before the thread starts, so that the worker finds it as its own from
        // its first line.
        Body.MoveToThread(thread.get());
        thread->start();
    }

    // Waits for the part to be laid out; what failed in its thread is raised here.
    void Finish()
    {
        // The error is read after the thread has ended, so no lock is needed. The exchange below
        // empties it, so one failure is raised once and the object can start another part.
        Wait();
        if (error)
            std::rethrow_exception(std::exchange(error, nullptr));
    }

private:
    void Wait()
    {
        // Without a thread there is nothing to do, so the destructor may follow a Finish.
        if (thread) {
            thread->wait();
            thread.reset();
        }
    }

    std::unique_ptr<QThread> thread;
    // Written by the worker and read by Finish after the wait.
    std::exception_ptr error;
};

} // namespace

// Returns the index of the first print table whose field name matches, ignoring case, or -1. A
// match without SQL ends the search rather than letting a later entry of the same name answer.
// ViewId and LayoutId change on success alone, whereas SQL may hold kNull after a -1.
int TkReportGenerator::LookUpPrintTable(const QString &Name, int &ViewId, int &LayoutId, QString &SQL) const
{
    if (PrintProcessor.IsNull())
        return -1;
    const TXMLPrintTableList tables = PrintProcessor.PrintTable();
    for (int i = 0; i < tables.Count(); ++i) {
        const IXMLPrintTable t = tables.Items(i);
        if (t.FieldName().compare(Name, Qt::CaseInsensitive) != 0)
            continue;
        const TXMLString_List values = t.Value();
        SQL = values.Count() > 0 ? values.Items(0) : kNull;
        if (SQL == kNull)
            return -1;
        ViewId = t.Master_ksViewId();
        LayoutId = t.Master_ksLayoutId();
        return i;
    }
    return -1;
}

// Loads a section, evaluates its fields in an XML tree and returns that tree as text, or empty
// text when there is nothing to show. In print mode 6 the section is read back from the tree; in
// the other modes it keeps the document as loaded, and the evaluated values are in the returned
// text.
QString TkReportGenerator::LoadReportSection(const QByteArray &Blob, TRVReportHelper &Section, const QString &DisplayName)
{
    DebugLog(QString(), QStringLiteral("Nalaganje ") + DisplayName + QStringLiteral(" (") + QString::number(ReportNumber) +
                                QStringLiteral(") ..."));
    // Cleared before the blob is tested, so that an empty definition leaves no content of an
    // earlier load behind.
    Section.Clear();
    if (Blob.trimmed().isEmpty())
        return {};
    LoadRvDocument(Blob, Section.Document(), Section.Style());
    if (!Section.HasItems())
        return {};
    TXMLTree tree;
    SectionToTree(Section, tree);
    TXMLTag *root = RvxmlOf(tree);
    TXMLTag *document = root ? root->GetTagByName(QStringLiteral("document")) : nullptr;
    if (!document || document->Count() == 0)
        return {};
    // This kind is evaluated in both branches, and ahead of the other kinds, so its result is
    // already in the tree when they are looked for.
    RVParser->FindAndEvaluate_XmlTag(document, QStringLiteral("report"), nullptr, -1, -1, QString(), false);
    if (PrintMode == 6) {
        TkRVXMLParser::HighLightHyperlinks(tree);
        TkRVXMLParser::SetMargins(tree, 0, 0);
        Section.ReadFrom(*root);
    } else {
        DebugLog(QString(), QStringLiteral("Vrednotenje polj (") + DisplayName + QStringLiteral(") (") +
                                    QString::number(ReportNumber) + QStringLiteral(") ..."));
        // Each kind is a pass of its own over the whole section; the conditions are cleared after
        // the last pass.
        for (const char *kind : {"field", "condition_begin", "system", "filter", "doc", "param", "§"})
            RVParser->FindAndEvaluate_XmlTag(document, QString::fromUtf8(kind), nullptr, -1, -1, QString(), false);
        TkRVXMLParser::SetMargins(tree, 0, 0);
        RVParser->ClearConditions(root);
    }
    const QString text = QString::fromUtf8(tree.SaveToBytes());
    DebugDumpXml(text, DisplayName);
    return text;
}

// Brings the body to the form PrintLargeTables expects: a marker directly followed by its template
// table, whose rows and cells carry their types as attributes. A marker without a table gets a
// generated one, or is removed when its print table is unknown or generation yields nothing. The
// caller must have checked that the body has a root with a document, as neither is tested here.
void TkReportGenerator::PrepareLargeTables(TXMLTree &Body)
{
    TXMLTag *root = RvxmlOf(Body);
    TXMLTag *document = root->GetTagByName(QStringLiteral("document"));
    int i = 0;
    while (i < document->Count()) {
        TXMLTag *marker = document->Items(i);
        if (!IsTableMarker(marker)) {
            ++i;
            continue;
        }
        if (marker->Value().contains(u"§tabledef")) {
            // The index stays where it is after a deletion, because the next item slides into this
            // place.
            document->DeleteTag(i);
            continue;
        }
        TXMLTag *next = i + 1 < document->Count() ? document->Items(i + 1) : nullptr;
        if (next && next->Name() == u"table") {
            for (int r = 0; r < next->Count(); ++r) {
                TXMLTag *row = next->Items(r);
                // The type is searched in the text of the whole row, so its marker may stand in
                // any cell: "{header_row}" gives rowType "header". FindTemplateRow later picks
                // rows by this attribute.
                const QString rowType = TypeMarker(TkRVXMLParser::GetNodeTexts(row), QStringLiteral("_row}"));
                if (!rowType.isEmpty())
                    row->Params().SetValueByName(QStringLiteral("rowType"), rowType);
                for (int c = 0; c < row->Count(); ++c) {
                    const QString columnType = TypeMarker(TkRVXMLParser::GetNodeTexts(row->Items(c)), QStringLiteral("_column}"));
                    if (!columnType.isEmpty())
                        row->Items(c)->Params().SetValueByName(QStringLiteral("columnType"), columnType);
                }
            }
            ++i;
            continue;
        }
        const QString name = MarkerTableName(marker->Value());
        int viewId = -1, layoutId = -1;
        QString sql;
        if (LookUpPrintTable(name, viewId, layoutId, sql) < 0) {
            document->DeleteTag(i);
            continue;
        }
        DebugLog(QString(), QStringLiteral("Nalaganje prazne tabele: ") + name);
        // Only the structure: the query as a sub-query that gives no record, whatever its text holds.
        TClientDataSet *ds = OpenCollectorQuery(QStringLiteral("SELECT * FROM (") + sql + QStringLiteral(") q WHERE 1=0"));
        // GenerateTableTemplate hands its XML over in FGeneratedFileName, so the name held there
        // is kept and put back.
        const QString keptFile = FGeneratedFileName;
        const QStringList keptSum = FSum, keptGroupBy = FGroupBy;
        // The guard belongs to one pass of the loop: it runs when the pass ends, and also when
        // setting up or generating the table throws.
        const auto restore = ScopeGuard([&] {
            FGeneratedFileName = keptFile;
            UndoLayoutOverrides();
        });
        SetupReportDataSet(ds, viewId, layoutId);
        RVParser->ksViewId = viewId;
        FSum = NamesOfLines(LayoutValue(layoutId, QStringLiteral("Diff_FSum")));
        FGroupBy = NamesOfLines(LayoutValue(layoutId, QStringLiteral("Diff_FGroupBy")));
        // A marker without a style number reads as 0, the first paragraph style.
        const int paraNo = marker->Params().GetValueByName(QStringLiteral("parastyleno")).toInt();
        if (TXMLTag *style = root->GetTagByName(QStringLiteral("style"))) {
            int seen = 0;
            // The count goes up at "para" entries alone, since other entries fail the name test
            // first. For style number 2 the third "para" is taken, whatever stands between them.
            for (int s = 0; s < style->Count(); ++s)
                if (style->Items(s)->Name() == u"para" && seen++ == paraNo) {
                    if (style->Items(s)->Params().Has(QStringLiteral("leftindent")))
                        DocumentData = style->Items(s)->Params().GetValueByName(QStringLiteral("leftindent"));
                    break;
                }
        }
        DebugLog(QString(), QStringLiteral("Generiranje tabele ..."));
        GenerateTableTemplate(0, ds, CreateTableTemplate_Simple, false);
        DebugLog(QString(), QStringLiteral("Konec generiranje tabele ..."));
        // Copied now, because the guard puts the former file name back at the end of the pass.
        const QString generatedText = FGeneratedFileName;
        DebugDumpXml(generatedText, QStringLiteral("generatedTree"));
        TXMLTree generated;
        if (!generatedText.trimmed().isEmpty())
            generated.LoadFromString(generatedText);
        TXMLTag *groot = RvxmlOf(generated);
        TXMLTag *gdoc = groot ? groot->GetTagByName(QStringLiteral("document")) : nullptr;
        if (gdoc && gdoc->Count() > 0) {
            DebugLog(QString(), QStringLiteral("Generirana tabela je OK ..."));
            // The generated table goes in after the marker (in the place of a copy of it), and the walk comes
            // back to the marker to read the table's row and column types.
            document->InsertTag(i + 1, marker->Clone());
            DebugLog(QString(), QStringLiteral("Vstavimo generirano template tabelo v glavni XML ..."));
            RVParser->InsertXMLinMainDocument_XmlTag(Body, generated, document->Items(i + 1), i + 1, false, false, false);
        } else {
            // Without this the walk would meet the same marker again and generate without end, as
            // the index is not advanced here.
            document->DeleteTag(i);
        }
    }
}

// Prints the tables part by part and returns the number of parts drawn; 0 tells the caller to
// print the body as a plain document. The data set is read on this thread, and a finished part
// tree goes to layOut, which has it laid out in a worker while the part before is drawn. The
// helpers rvhBody and next change places at each handover, so one can be drawn while the other is
// filled.
int TkReportGenerator::PrintLargeTables(TXMLTree &Body, QPdfWriter &Writer)
{
    TXMLTag *root = RvxmlOf(Body);
    TXMLTag *document = root->GetTagByName(QStringLiteral("document"));
    TXMLTag *style = root->GetTagByName(QStringLiteral("style"));
    int printed = 0;
    // Each part is laid out in `next` while the part before it, in rvhBody, is drawn. With the debug dumps
    // on, a part is drawn before the next is made, so that its dump shows the part as it is printed.
    const bool ahead = !DebugMode;
    const int areaW = FPageInfo.Doc.Right - FPageInfo.Doc.Left;
    auto next = std::make_unique<TRVReportHelper>();
    std::unique_ptr<TXMLTree> laidTree; // of the part in `next`
    // A laidPart of -1 means that no part is waiting in next.
    int laidPart = -1, laidKind = 0;
    TPartLayout layout; // after what its thread uses, so that it ends first
    const auto drawBody = [&](int kind, int part) {
        PrintTablePartToPDF(Writer, PageWidth, PageHeight, kind);
        rvhBody->Clear();
        DebugLog(QString(), QStringLiteral("Konec printanja dela (%1) ...").arg(part));
        ++printed;
    };
    // Takes the part laid out in `next` into rvhBody: its number, -1 without one.
    const auto takeLaidOut = [&] {
        if (laidPart < 0)
            return -1;
        // Must come first: until the worker has ended it still uses next and reads the tags of
        // laidTree. A failure of the layout is raised here, before anything is swapped.
        layout.Finish();
        std::swap(rvhBody, next);
        laidTree.reset();
        // Marks the part as taken, so that a second call returns -1 instead of drawing it again.
        return std::exchange(laidPart, -1);
    };
    const auto drawLaidOut = [&] {
        const int kind = laidKind, part = takeLaidOut();
        if (part >= 0)
            drawBody(kind, part);
    };
    // Lays a part out, and draws the one before it meanwhile.
    // A part's table: its records, the header and footer rows, as wide as its template's widest row.
    qint64 partCells = 0;
    // The container must be a tag of the given tree, because laidTree is what keeps it alive while
    // the worker reads it.
    const auto layOut = [&](std::unique_ptr<TXMLTree> tree, const TXMLTag &container, int kind, int part) {
        // The waiting part is taken over before its number and kind are overwritten below, and
        // before its helper is needed for the new part.
        const int beforeKind = laidKind, before = takeLaidOut();
        const bool twips = UnitsAreTwips;
        PrepareSectionForDrawing(*next); // the border hook decides how the tables are laid out
        // Preparing a section may not change the units the body was read with, so the flag is put
        // back afterwards.
        UnitsAreTwips = twips;
        laidTree = std::move(tree);
        laidPart = part;
        laidKind = kind;
        layout.Start(*next, container, DPI, areaW, partCells);
        if (before >= 0)
            drawBody(beforeKind, before);
    };
    int i = 0;
    while (i < document->Count()) {
        TXMLTag *marker = document->Items(i);
        if (!IsTableMarker(marker)) {
            ++i;
            continue;
        }
        const QString name = MarkerTableName(marker->Value());
        DebugLog(QString(), QStringLiteral("Najdli smo tabelo: ") + name);
        int viewId = -1, layoutId = -1;
        QString sql;
        TClientDataSet *ds = nullptr;
        if (LookUpPrintTable(name, viewId, layoutId, sql) >= 0) {
            DebugLog(QString(), QStringLiteral("Nalaganje tabele: ") + name);
            ds = OpenCollectorQuery(sql);
        }
        // The template has to stand directly after the marker; a table further on is not taken for
        // it.
        TXMLTag *templ = i + 1 < document->Count() && document->Items(i + 1)->Name() == u"table" ? document->Items(i + 1) : nullptr;
        if (!ds || ds->RecordCount() == 0 || !templ) {
            DebugLog(QString(), QStringLiteral("Tabele: ") + name + QStringLiteral(" nismo našli ali je prazna"));
            // The table goes before the marker, as deleting the marker first would shift the
            // table's index.
            if (templ)
                document->DeleteTag(i + 1);
            document->DeleteTag(i);
            i = 0;
            continue;
        }
        DebugLog(QString(), QStringLiteral("SetupDataSet"));
        const QStringList keptSum = FSum, keptGroupBy = FGroupBy;
        const auto restore = ScopeGuard([&] { UndoLayoutOverrides(); });
        SetupReportDataSet(ds, viewId, layoutId);
        // Without a layout the sums and groups already in force are used for the table.
        if (layoutId != -1) {
            FSum = NamesOfLines(LayoutValue(layoutId, QStringLiteral("Diff_FSum")));
            FGroupBy = NamesOfLines(LayoutValue(layoutId, QStringLiteral("Diff_FGroupBy")));
        }
        const int count = ds->RecordCount();
        // Positions count from 1 and a part's end is exclusive, hence the extra part. With a part
        // size of 30,000, a table of 65,000 records gives 3 parts, and one of exactly 30,000 gives
        // 2, the second holding the last record.
        const int parts = count / LargeTablePartSize + 1;
        qint64 widest = 1;
        for (int r = 0; r < templ->Count(); ++r) {
            qint64 width = 0;
            // A cell without a colspan reads as 0 and counts as 1. Cells with colspan 3, none and
            // none make a row 5 wide.
            for (int c = 0; c < templ->Items(r)->Count(); ++c)
                width += qBound(1, templ->Items(r)->Items(c)->Params().GetValueByName(QStringLiteral("colspan")).toInt(), 1000);
            widest = std::max(widest, width);
        }
        // With 30,000 records and a widest row of 5 this allows 30,002 * 5 = 150,010 cells. It
        // must be set before the first layOut of the table, which reads it through its reference.
        partCells = (qint64(LargeTablePartSize) + 2) * widest;
        int position = 1; // of the record read next, from 1
        // Set by the total record, and keeps the last part from adding a second footer.
        bool footerPrinted = false;
        TXMLTag *typeRows = templ;
        TXMLTag *headerRow = FindTemplateRow(QStringLiteral("rowType"), QStringLiteral("header"), 0, nullptr, typeRows);
        TXMLTag *footerRow = FindTemplateRow(QStringLiteral("rowType"), QStringLiteral("footer"), 0, nullptr, typeRows);
        TXMLTag *firstRow = FindTemplateRow(QStringLiteral("rowType"), QStringLiteral("first"), 0, nullptr, typeRows);
        TXMLTag *evenRow = FindTemplateRow(QStringLiteral("rowType"), QStringLiteral("even"), 0, nullptr, typeRows);
        TXMLTag *oddRow = FindTemplateRow(QStringLiteral("rowType"), QStringLiteral("odd"), 0, nullptr, typeRows);
        TXMLTag *nRow = FindTemplateRow(QStringLiteral("rowType"), QStringLiteral("n"), 0, nullptr, typeRows);
        TXMLTag *plainRow = templ->Count() > 0 ? templ->Items(0) : nullptr;
        TField *totalOrd = ds->FindField(QStringLiteral("Total_Ord"));
        TField *recordType = ds->FindField(QStringLiteral("ksRecordTypeId"));
        std::vector<std::pair<TField *, QString>> groups;
        // Names without a "__O" field are left out. The order of FGroupBy matters: for a record
        // that marks several groups, the first field that finds a template row wins.
        for (const QString &g : FGroupBy)
            if (TField *f = ds->FindField(g + QStringLiteral("__O")))
                groups.emplace_back(f, g);
        ds->First();
        // Both variables live outside the loop over the parts, so alternating rows run on across
        // the border between two parts instead of starting anew.
        int groupCounter = 0;
        bool firstPending = true;
        for (int part = 0; part < parts; ++part) {
            DebugLog(QString(), QStringLiteral("Začetek procesiranja dela (%1/%2) tabele ... ").arg(part).arg(parts));
            if (!ahead)
                drawLaidOut();
            DebugLog(QString(), QStringLiteral("Začetek sestavljanje dela (%1) tabele ... ").arg(part));
            auto partTree = std::make_unique<TXMLTree>();
            TXMLTag *proot = partTree->AddTag(QStringLiteral("rvxml"));
            // The style is copied into each part, because a part is read as a complete document
            // and its paragraphs refer to styles by number.
            if (style)
                proot->AddTag(style->Clone());
            TXMLTag *pdoc = proot->AddTag(QStringLiteral("document"));
            for (int a = 0; a < document->Params().Count(); ++a)
                pdoc->Params().Add(document->Params().Name(a), document->Params().Value(a));
            // What stands before the marker goes into the first part, and what follows the
            // template into the last, so the surrounding text is not repeated in the parts
            // between.
            if (part == 0)
                for (int k = 0; k < i; ++k)
                    pdoc->AddTag(document->Items(k)->Clone());
            TXMLTag *table = pdoc->AddTag(QStringLiteral("table"));
            for (int a = 0; a < templ->Params().Count(); ++a)
                table->Params().Add(templ->Params().Name(a), templ->Params().Value(a));
            // Whether the part goes on in the room the part before leaves: known here only once that part is
            // drawn, so with the debug dumps, which are the attribute's only reader.
            if (!ahead && part > 0 && LastTableHeightAvailable > 0)
                table->Params().SetValueByName(QStringLiteral("printcontinue"), QStringLiteral("1"));
            // The row loop normally leaves the data set on this record already, so it is
            // repositioned only when the two differ.
            if (!ds->Eof() && ds->RecNo() != position)
                ds->SetRecNo(position);
            // The header row is added to every part, not just the first.
            if (headerRow) {
                DebugLog(QString(), QStringLiteral("Header vrstica"));
                AppendTableRow(headerRow, nullptr, QString(), ds, -1, -1, table);
            }
            DebugLog(QString(), QStringLiteral("Ostale vrstice "));
            // The end is exclusive. With a part size of 30,000, part 0 covers positions 1 to
            // 29,999 and part 1 covers 30,000 to 59,999.
            const int partEnd = LargeTablePartSize * (part + 1);
            while (!ds->Eof() && position < partEnd) {
                // Records with an odd type print no row. They still advance the position, which
                // has to stay equal to the record number, but leave the counter of alternating
                // rows alone.
                if (recordType && !recordType->IsNull() && (recordType->AsInteger() & 1)) {
                    ++position;
                    ds->Next();
                    continue;
                }
                TXMLTag *row = nullptr;
                bool groupRow = false;
                // A value of -1 asks for the group's header row and 1 for its footer row. When the
                // template has no such row the next group is tried, and in the end the record is
                // treated like an ordinary one.
                for (const auto &[field, g] : groups) {
                    const QString v = field->AsString();
                    if (v == u"-1")
                        row = FindTemplateRow(QStringLiteral("rowType"), QStringLiteral("groupBy_header_") + g, 0, nullptr, typeRows);
                    else if (v == u"1")
                        row = FindTemplateRow(QStringLiteral("rowType"), QStringLiteral("groupBy_footer_") + g, 0, nullptr, typeRows);
                    if (row) {
                        groupRow = true;
                        break;
                    }
                }
                bool endPart = false;
                // The total record takes the footer row. Without one in the template it prints
                // nothing and ends the part.
                if (!row && totalOrd && totalOrd->AsString() == u"1") {
                    row = footerRow;
                    footerPrinted = true;
                    endPart = !row;
                }
                // Ordinary rows go by first, even, odd, n and then the template's top row, as far
                // as the template has them. With first, even and odd rows, the records after a
                // group row get first, odd, even, odd.
                if (!row && !endPart) {
                    if (firstPending && firstRow)
                        row = firstRow;
                    else if (groupCounter % 2 == 0 && evenRow)
                        row = evenRow;
                    else if (groupCounter % 2 == 1 && oddRow)
                        row = oddRow;
                    else if (nRow)
                        row = nRow;
                    else
                        row = plainRow;
                }
                if (row)
                    AppendTableRow(row, nullptr, QString(), ds, position - 1, -1, table);
                // A group row starts the pattern over, so the next ordinary record counts as a
                // first one again.
                if (groupRow) {
                    groupCounter = 0;
                    firstPending = true;
                } else {
                    ++groupCounter;
                    firstPending = false;
                }
                ++position;
                ds->Next();
                if (endPart)
                    break;
            }
            DebugLog(QString(), QStringLiteral("Del (%1) tabele sestavljen ... ").arg(part));
            if (part == parts - 1) {
                DebugLog(QString(), QStringLiteral("Dodajanje ostalih podatov v dokumentu ... "));
                // When no total record came by, the template's footer closes the table without
                // belonging to a record.
                if (!footerPrinted && footerRow) {
                    DebugLog(QString(), QStringLiteral("Footer vrstice"));
                    AppendTableRow(footerRow, nullptr, QString(), ds, -1, -1, table);
                }
                for (int k = i + 2; k < document->Count(); ++k)
                    pdoc->AddTag(document->Items(k)->Clone());
            }
            DebugLog(QString(), QStringLiteral("Končni popravki v delu (%1) tabele ...").arg(part));
            if (templ->Params().Has(QStringLiteral("cols")))
                table->Params().SetValueByName(QStringLiteral("cols"), templ->Params().GetValueByName(QStringLiteral("cols")));
            // Set once all rows are in, since the template's own count was copied with its
            // attributes and does not fit the part.
            table->Params().SetValueByName(QStringLiteral("rows"), QString::number(table->Count()));
            if (table->Count() == 0)
                pdoc->DeleteTag(pdoc->IndexOf(table)); // a table of no rows is nothing to lay out
            if (DebugMode) // the text of a part is large: made for the dump only
                DebugDumpXml(partTree->SaveToString(), QStringLiteral("bodyTree"));
            DebugLog(QString(), QStringLiteral("Nalaganje dela (%1) v XML ...").arg(part));
            // Of three or more parts the first is kind 0, the last 2 and those between 1. Tables
            // of one or two parts use kind 3, which starts on a new page and leaves no room for a
            // following part.
            const int kind = parts >= 3 ? (part == 0 ? 0 : part == parts - 1 ? 2 : 1) : 3;
            layOut(std::move(partTree), *proot, kind, part);
        }
        // The last part is still waiting in next, as layOut draws the one before it.
        drawLaidOut();
        FSum = keptSum;
        FGroupBy = keptGroupBy;
        i += 2;
    }
    return printed;
}

// Works in two passes. The first formats the part's pages and notes their header and footer
// heights, and the second draws them. LastTableHeightAvailable and LastTableOffset tell the next
// part how much room is left on the last page and where it starts, so parts must be drawn in their
// order.
void TkReportGenerator::PrintTablePartToPDF(QPdfWriter &Writer, int PageWidth_, int PageHeight_, int PartKind)
{
    Q_UNUSED(PageWidth_)
    Q_UNUSED(PageHeight_)
    DebugLog(QString(), QStringLiteral("Formatiranje polj ..."));
    QPainter &p = *PrnCanvas;
    const TPageRect &d = FPageInfo.Doc;
    const int areaW = d.Right - d.Left, areaH = d.Bottom - d.Top;
    const bool continuing = LastTableHeightAvailable > 0 && (PartKind == 1 || PartKind == 2);
    ApplyPageNumbers();
    const bool twips = UnitsAreTwips;
    PrepareSectionForDrawing(*rvhBody);
    UnitsAreTwips = twips;
    rvhBody->Init(DPI, areaW);
    // Layout: the part's pages, the first into the free room of the page before when it continues one.
    std::vector<int> headers, footers;
    // Runs ahead of CurrentPageNo during formatting, because the choice of header and footer
    // depends on the page number, while CurrentPageNo advances in the drawing pass.
    int pageNo = CurrentPageNo;
    for (int k = 1;; ++k) {
        LongJobStep();
        int room = 0, H = 0, F = 0;
        // The shared page already has its header and footer, so their heights stay 0 and the free
        // room is all there is.
        if (k == 1 && continuing) {
            room = LastTableHeightAvailable;
        } else {
            ++pageNo;
            H = SectionHeight(HeaderOfPage(pageNo), areaW, areaH);
            F = SectionHeight(FooterOfPage(pageNo), areaW, areaH);
            // Measuring header and footer may leave other units set; the body has to be formatted
            // with its own.
            UnitsAreTwips = twips;
            room = areaH - H - F;
        }
        if (!rvhBody->FormatNextPage(room))
            break;
        // One entry goes in per formatted page, after the test for a further page, so that the
        // drawing pass can look the heights up by page number less one.
        headers.push_back(H);
        footers.push_back(F);
        if (rvhBody->Finished())
            break;
    }
    AllPageNo = rvhBody->PagesCount();
    DebugLog(QString(), QStringLiteral("Printanje  ..."));
    for (int k = 1; k <= rvhBody->PagesCount(); ++k) {
        const int H = headers[size_t(k - 1)], F = footers[size_t(k - 1)];
        const int bodyHeight = rvhBody->PageHeight(k);
        if (k == 1 && continuing) {
            rvhBody->DrawPageAt(d.Left, LastTableOffset, 1, p, LastTableHeightAvailable);
            // A part that fits the shared page leaves less room for the next: with 5,000 free and
            // a body of 1,200, 3,800 remain and the offset moves down by 1,200.
            LastTableHeightAvailable -= bodyHeight;
            LastTableOffset += bodyHeight;
            continue;
        }
        // A PDF writer begins with one page open, so a new page is asked for from the second page
        // on. The flag holds across parts.
        if (largePageUsed)
            Writer.newPage();
        largePageUsed = true;
        // Counted up before the numbers are applied and the header and footer chosen, as both
        // depend on it.
        ++CurrentPageNo;
        ApplyPageNumbers();
        TRVReportHelper *header = HeaderOfPage(CurrentPageNo), *footer = FooterOfPage(CurrentPageNo);
        if (header) {
            // The returned height is not used here: the body was formatted with H from the first
            // pass, and that value also places it.
            SectionHeight(header, areaW, areaH);
            header->DrawPageAt(d.Left, d.Top, 1, p, H);
        }
        if (footer) {
            SectionHeight(footer, areaW, areaH);
            footer->DrawPageAt(d.Left, d.Bottom - F, 1, p, F);
        }
        UnitsAreTwips = twips;
        rvhBody->DrawPageAt(d.Left, d.Top + H, k, p, areaH - H - F);
        // With an area of 6,000, a header of 400, a footer of 300 and a body of 3,300, 2,000 stay
        // free, starting 3,700 below the top.
        LastTableHeightAvailable = areaH - H - F - bodyHeight;
        LastTableOffset = d.Top + H + bodyHeight;
    }
    // These kinds end a table, so no room is handed on to the next one.
    if (PartKind == 2 || PartKind == 3) {
        LastTableHeightAvailable = 0;
        LastTableOffset = 0;
    }
}

// Runs the whole report: it sets up the page and the writer, evaluates headers and footers, then
// the body, and prints the tables or, failing these, the plain body. The PDF is written under a
// ".part" name until FinishPdf receives it, and the cleanup guard resets the shared state on
// success and failure alike.
void TkReportGenerator::GenerateLargeTableReport()
{
    DebugLogReportStart();
    // No caller hands the generator a connection to its own database: without one the report cannot run.
    if (SQLConnectionString.trimmed().isEmpty())
        throw Exception(LocalizeText(kCollectorConnectionMissingTextId,
                                     QStringLiteral("Poročilo bere podatke iz zbirke, povezava do nje (SQLConnectionString) pa ni nastavljena.")));
    RVParser->DSSelectedRows = DSSelectedRows;
    RVParser->nnDDListValues = &nnDDListValues;
    RVParser->ksViewId = ksViewId;
    RVParser->HTMLMode = false;
    LinkAreas.clear();
    PdfPageIndex = 0;
    CreateSections();
    std::unique_ptr<QPdfWriter> writer;
    QPainter painter;
    QString fileName, writtenName;
    const int keptLayout = ksLayoutId;
    // Declared after the writer and the painter, so it runs before their destructors. The painter
    // has to end before the writer it draws on is destroyed.
    const auto cleanup = ScopeGuard([&] {
        ksLayoutId = keptLayout;
        if (painter.isActive())
            painter.end();
        PrnCanvas = nullptr;
        // A writer still held here has its partial file removed. It is released first, so that the
        // file is closed by then.
        if (writer) {
            writer.reset();
            if (!writtenName.isEmpty())
                QFile::remove(writtenName);
        }
        WPPDFPrinter1Global = nullptr;
        // Table generation uses this member for its XML, so the report's file name is set at the
        // very end, also after a failure once the name is known.
        if (!fileName.isEmpty())
            FGeneratedFileName = fileName;
        DeviceResolutionOverride = 0;
        LastTableHeightAvailable = LastTableOffset = 0;
        FreeSections();
    });

    // Title: the definition's, or its file-name field expanded against the print processor.
    RVParser->FieldFor_SQL_GRUPIRANJE_DREVO = TkReportGenerator::DefinitionText(ksViewCDS, "CaptionFields").section(QLatin1Char(';'), 0, 0);
    // The title is worked out with no layout selected. The former one is put back right after, and
    // by the guard if this throws.
    ksLayoutId = -1;
    FReportTitle = PrintProcessor.IsNull() ? TkReportGenerator::DefinitionText(ksReportCDS, "Caption") : ReportTitleByRules();
    ksLayoutId = keptLayout;

    DPI = 600;
    GetPageSize(PageWidth, PageHeight, DPI, TkReportGenerator::DefinitionText(ksReportCDS, "PaperSize"), TkReportGenerator::DefinitionText(ksReportCDS, "Landscape"));
    fileName = PdfFileNameOfTitle();
    writtenName = fileName + QStringLiteral(".part");
    // Clears away a partial file that an interrupted run may have left under the same name.
    QFile::remove(writtenName);
    writer = NewPdfWriter(writtenName, true);
    WPPDFPrinter1Global = writer.get();
    PreparePDFPage();
    // The factor 127 / 5 is 25.4, the millimetres of an inch. At 600 dots per inch a width of
    // 4,488 gives 189.99, rounded to 190.
    CreateTableTemplate_PageWidth = AvailablePageWidthMM =
            int(std::lround((FPageInfo.Doc.Right - FPageInfo.Doc.Left) * 127.0 / (DPI * 5.0)));
    ReportNumber = 0;
    CurrentPageNo = 0;
    AllPageNo = 1;
    LastTableHeightAvailable = LastTableOffset = 0;
    // Tells the drawing that the writer's first page is still free.
    largePageUsed = false;

    xmlHeader = LoadReportSection(TkReportGenerator::DefinitionBlob(ksReportCDS, "RT_PageHeader"), *rvhHeader, QStringLiteral("Header"));
    xmlHeaderFirstPage =
            LoadReportSection(TkReportGenerator::DefinitionBlob(ksReportCDS, "RT_FirstPageHeader"), *rvhHeaderFirstPage, QStringLiteral("Header first page"));
    xmlFooter = LoadReportSection(TkReportGenerator::DefinitionBlob(ksReportCDS, "RT_PageFooter"), *rvhFooter, QStringLiteral("Footer"));
    xmlFooterFirstPage = LoadReportSection(TkReportGenerator::DefinitionBlob(ksReportCDS, "RT_Address"), *rvhFooterFirstPage, QStringLiteral("Footer first page"));
    xmlFooterSecondPage =
            LoadReportSection(TkReportGenerator::DefinitionBlob(ksReportCDS, "SecondPageFooter"), *rvhFooterSecondPage, QStringLiteral("Footer second page"));

    DebugLog(QString(), QStringLiteral("Nalaganje Body (0) ..."));
    const QByteArray bodyBlob = TkReportGenerator::DefinitionBlob(ksReportCDS, "RT_Summary");
    if (!bodyBlob.trimmed().isEmpty())
        LoadRvDocument(bodyBlob, rvhBody->Document(), rvhBody->Style());
    TXMLTree body;
    // With an empty body the tree gets no root, so the table steps below are skipped and an empty
    // section is printed.
    if (rvhBody->HasItems()) {
        SectionToTree(*rvhBody, body);
        TXMLTag *document = RvxmlOf(body)->GetTagByName(QStringLiteral("document"));
        // Taken before the fields are evaluated, so it holds the texts of the template.
        xmlBody = TkRVXMLParser::GetNodeTexts(document);
        DebugLog(QString(), QStringLiteral("Vrednotenje polj (Body) (0) ..."));
        for (const char *kind : {"report", "field", "condition_begin", "system", "filter", "doc", "param", "§"})
            RVParser->FindAndEvaluate_XmlTag(document, QString::fromUtf8(kind), nullptr, -1, -1, QString(), false);
        TkRVXMLParser::SetMargins(body, 0, 0);
        RVParser->ClearConditions(RvxmlOf(body));
        DebugDumpXml(body.SaveToString(), QStringLiteral("templateBodyTree"));
    }
    // Fails when the file cannot be opened for writing; the guard then clears up.
    if (!painter.begin(writer.get()))
        throw Exception(QStringLiteral("Datoteke \"%1\" ni mogoče zapisati.").arg(fileName));
    PrnCanvas = &painter;
    int printed = 0;
    TXMLTag *root = RvxmlOf(body);
    if (root && root->GetTagByName(QStringLiteral("style")) && root->GetTagByName(QStringLiteral("document"))) {
        // Has to be set before any part is laid out, since the drawing code saves this flag and
        // puts it back around its own steps.
        UnitsAreTwips = root->GetTagByName(QStringLiteral("style"))->Params().GetValueByName(QStringLiteral("units")) == u"twips";
        DebugLog(QString(), QStringLiteral("Priprava tabel (Body) (0) ..."));
        // Preparation comes first, because printing drops a marker that has no table after it.
        PrepareLargeTables(body);
        DebugDumpXml(body.SaveToString(), QStringLiteral("templateBodyTree_WithGeneratedTables"));
        DebugLog(QString(), QStringLiteral("Procesiranje tabel ..."));
        printed = PrintLargeTables(body, *writer);
    }
    // No part was printed, so the body goes out in one piece as kind 3, which neither continues a
    // page nor leaves room for more.
    if (printed == 0) {
        DebugLog(QString(), QStringLiteral("Printanje default body dokumenta ..."));
        DebugDumpXml(body.SaveToString(), QStringLiteral("templateBodyTree_default"));
        if (root)
            rvhBody->ReadFrom(*root);
        else
            rvhBody->Clear();
        PrintTablePartToPDF(*writer, PageWidth, PageHeight, 3);
    }
    DebugLog(QString(), QStringLiteral("Konec izpisovanja ..."));
    // The painter must finish its last page before the writer is handed to FinishPdf.
    painter.end();
    PrnCanvas = nullptr;
    FinishPdf(writer, writtenName, fileName);
    // Reached when no step has thrown, so the flag stands for a completed report.
    FReportGenerated = true;
}
