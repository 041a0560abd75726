/*
 * Fills a Word or Excel template with a report's values and leaves the result in an output file; a
 * PDF template is only written out. GenerateOfficeTemplateReport finds the template's kind, picks
 * a free file name, writes the template there, converts the old binary kinds and hands the file to
 * FillWordDocument or FillExcelWorkbook. Both split each template name at its dots, let
 * TOfficeFiller find the value or table behind it, and do the writing themselves. The generator
 * carries shared state: ReportNumber picks the copy, while CurrentSheet and WBk serve the sheet
 * lookups during an Excel fill. A table's data set stays prepared only while a TPreparedTable
 * lives.
 */
#include "Client/reports/kReportGen.h"

#include "Client/helpers/Request.h"
#include "Client/helpers/kDateHelpers.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kSmallHelpers.h"
#include "Client/helpers/kSystemVariables.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/office/ExcelWorkbook.h"
#include "Platform/office/WordDocument.h"
#include "Platform/richtext/Rtf.h"
#include "Platform/rtl/DateFormat.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/FormatSettings.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/Variant.h"
#include "Platform/rtl/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextDocument>

#include <libxml/tree.h>

#include <map>
#include <memory>
#include <vector>

namespace {

const QString kOfficeNull = QStringLiteral("@NULLSTRING@");
const QString kOfficeInvalidKind =
        QStringLiteral("The template does not contain a valid extension (xls, xlsx, xlsm, doc, docx, lbl, pdf).");
const QString kOfficeNoApplication = QStringLiteral("No valid application for creating a report.");

// Reads the current record, so a kLocate has to come first where a certain row is meant. A null
// data set and a missing column both read as empty, which lets callers compare the result without
// checks of their own.
QString OfficeCol(const TDataSet *ds, const char *name)
{
    const TField *f = ds ? ds->FindField(QLatin1String(name)) : nullptr;
    return f ? f->AsString() : QString();
}

// The first value of a list, or of the copy, with "@NULLSTRING@" read as empty.
QString OfficeListValue(const TXMLString_List &values, int copy)
{
    // An index outside the list gives an empty text, so a copy number beyond the stored values
    // leaves a blank instead of failing.
    const QString v = copy >= 0 && copy < values.Count() ? values.Items(copy) : QString();
    return v == kOfficeNull ? QString() : v;
}

// Lost from a title on its way to a file name: nothing of it may lead out of the output folder.
QString OfficeFileNameOfTitle(QString title)
{
    // The loop runs over its own literal, so removing characters from the title does not disturb
    // it. "Sales: Q1/Q2" becomes "Sales Q1Q2".
    for (const QChar c : QStringLiteral("\\/:*?\"<>|"))
        title.remove(c);
    return title;
}

// A file another program holds open: its office lock file lies beside it, or it cannot be removed.
bool OfficeFileTaken(const QString &fileName)
{
    if (!QFileInfo::exists(fileName))
        return false;
    const QFileInfo info(fileName);
    const QString dir = info.absolutePath() + QLatin1Char('/');
    // For Report.docx the two names looked for are ".~lock.Report.docx#" and "~$port.docx", the
    // second with the first two characters of the name replaced.
    if (QFileInfo::exists(dir + QStringLiteral(".~lock.") + info.fileName() + QLatin1Char('#')) ||
        QFileInfo::exists(dir + QStringLiteral("~$") + info.fileName().mid(2)))
        return true;
    // The test has a side effect: when the answer is false for a file that existed, that file has
    // just been deleted and its name is free.
    return !QFile::remove(fileName);
}

// These types become numeric cells in Excel. Null is not considered here, so the caller has to
// test for it.
bool OfficeIsNumber(const TField *f)
{
    switch (f->DataType()) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD: case ftAutoInc:
    case ftLargeint: case ftFMTBcd:
        return true;
    default:
        return false;
    }
}

// Fields that hold only a time count as dates too, and so are written as date values rather than
// as text.
bool OfficeIsDate(const TField *f)
{
    return f->DataType() == ftDate || f->DataType() == ftTime || f->DataType() == ftDateTime ||
           f->DataType() == ftTimeStamp;
}

// An RTF text as WordprocessingML paragraphs: one w:p per paragraph, runs with the character formats
// Word shows (bold, italic, underline, strike-out, size, colour, font).
QByteArray OfficeRtfToParagraphs(const QString &rtf)
{
    QTextDocument document;
    ReadRtf(rtf.toUtf8(), document);
    QByteArray out;
    // toHtmlEscaped replaces <, >, & and the double quote with entities that XML also predefines,
    // so the result fits both element text and double-quoted attributes.
    auto esc = [](const QString &s) { return s.toHtmlEscaped().toUtf8(); };
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        out += "<w:p>";
        // Left-aligned and justified paragraphs get no w:jc and so follow the paragraph style in
        // effect.
        if (block.blockFormat().alignment() & Qt::AlignHCenter)
            out += "<w:pPr><w:jc w:val=\"center\"/></w:pPr>";
        else if (block.blockFormat().alignment() & Qt::AlignRight)
            out += "<w:pPr><w:jc w:val=\"right\"/></w:pPr>";
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat f = fragment.charFormat();
            out += "<w:r><w:rPr>";
            // The run properties are appended in the order of the WordprocessingML schema: font,
            // bold, italic, strike, colour, size, underline. A new property belongs at its schema
            // position, not simply at the end.
            if (!f.fontFamilies().toStringList().isEmpty())
                out += "<w:rFonts w:ascii=\"" + esc(f.fontFamilies().toStringList().first()) + "\" w:hAnsi=\"" +
                       esc(f.fontFamilies().toStringList().first()) + "\"/>";
            if (f.fontWeight() >= QFont::Bold)
                out += "<w:b/>";
            if (f.fontItalic())
                out += "<w:i/>";
            if (f.fontStrikeOut())
                out += "<w:strike/>";
            // Without a brush the text has no colour of its own and none is written. Otherwise
            // "#ff0000" loses its hash sign and becomes "FF0000", the form w:color takes.
            if (f.foreground().style() != Qt::NoBrush)
                out += "<w:color w:val=\"" + f.foreground().color().name().mid(1).toUpper().toLatin1() + "\"/>";
            // w:sz counts half points, so 10.5 points are written as 21. A size of zero means the
            // fragment sets none.
            if (f.fontPointSize() > 0)
                out += "<w:sz w:val=\"" + QByteArray::number(qRound(f.fontPointSize() * 2)) + "\"/>";
            if (f.fontUnderline())
                out += "<w:u w:val=\"single\"/>";
            out += "</w:rPr>";
            // A line break inside a paragraph arrives as a separator character in the text. It has
            // to become a w:br element between two w:t elements to show as a break in Word.
            const QStringList lines = fragment.text().split(QChar::LineSeparator);
            for (int i = 0; i < lines.size(); ++i) {
                if (i > 0)
                    out += "<w:br/>";
                // Without xml:space Word may drop blanks at the ends of a text, and a run that
                // stops where the format changes often ends in one, as "Total " does before a bold
                // number.
                out += "<w:t xml:space=\"preserve\">" + esc(lines[i]) + "</w:t>";
            }
            out += "</w:r>";
        }
        out += "</w:p>";
    }
    return out;
}

// The value a template field's tokens select: Found tells that the name means something; an empty Value
// then writes nothing (Write false) or an empty text.
struct TOfficeValue
{
    // A value is written only when Found and Write are both set; otherwise the template's own
    // content stays in place. Rich marks a value to be read as RTF and is set only for Word.
    bool Found = false, Write = false, Rich = false;
    Variant Value;
    // In Word, the values of the later print fields of the same name, for the form fields that follow.
    std::vector<TOfficeValue> More;
};

// A table's data while the template is filled: the data set, its view and layout, and whether it is
// the generator's own (freed afterwards).
struct TOfficeTable
{
    // Points at the caller's data set or at the one in Own. Moving the struct keeps it valid,
    // because the unique_ptr hands over the pointer and the data set itself stays where it is.
    TClientDataSet *Data = nullptr;
    std::unique_ptr<TClientDataSet> Own;
    int ViewId = -1, LayoutId = -1;
};

// Turns template names into values and tables for both targets; the word flag selects the few
// differences between them. The methods are const but still act on the generator through the
// reference, for example when they load pick lists or set up a data set.
class TOfficeFiller
{
public:
    TOfficeFiller(TkReportGenerator &g, bool word) : g(g), word(word) {}

    // Takes a template name split at its dots. A name that matches nothing comes back with Found
    // false.
    TOfficeValue Value(const QStringList &tokens) const;
    // One print field's value for the current copy.
    TOfficeValue FieldValue(const TXMLPrintField &f) const;
    // The data of a table named by its template: the caller's records, or the first print table whose
    // name begins with Name. Null Data: the table has no data.
    TOfficeTable TableData(const QString &name, bool callersWhenEmpty) const;
    // Called by TPreparedTable, whose destructor undoes the layout overrides again; a direct call
    // would leave them in force.
    void Prepare(TOfficeTable &t) const;

    TkReportGenerator &g;
    bool word;
};

TOfficeValue TOfficeFiller::FieldValue(const TXMLPrintField &f) const
{
    TOfficeValue r;
    r.Found = true;
    const int type = f.DataType();
    // Type 1, and in Word also 2 and 3, takes the text from Value() as it is. The other cases go
    // through kValue() and a conversion, so that Excel can receive typed values instead of text.
    if (type == 1 || (word && (type == 2 || type == 3))) {
        r.Write = true;
        r.Value = Variant(OfficeListValue(f.Value(), g.ReportNumber));
        // The order of the conditions matters: kLocate moves the view specification to the row of
        // this view and field, and the OfficeCol calls then read that row.
        r.Rich = word && g.ksViewSpecCDS &&
                 kLocate(g.ksViewSpecCDS, QStringLiteral("ksViewId;FieldName"), {Variant(g.ksViewId), Variant(f.FieldName())}) &&
                 (OfficeCol(g.ksViewSpecCDS, "ksSfkId") == QLatin1String("22") ||
                  OfficeCol(g.ksViewSpecCDS, "ksSfkId") == QLatin1String("2049"));
        return r;
    }
    const TXMLString_List typed = f.kValue();
    // A copy beyond the end of the typed list is converted from this marker text instead of from
    // an item that does not exist.
    const QString raw = g.ReportNumber < typed.Count() ? typed.Items(g.ReportNumber) : QStringLiteral("@EMPTYSTRING@");
    Variant v;
    try {
        v = TextToVariantOfType(raw, type);
    } catch (const Exception &) {
        // A text that cannot be converted to its declared type is still written, as plain text,
        // rather than stopping the report.
        v = Variant(raw);
    }
    // An empty variant leaves Write false and the template untouched, whereas a null blanks the
    // target. Word gets the null as an empty text here; for Excel it stays null and
    // WriteExcelValue clears the cell.
    if (v.Type() != varEmpty) {
        r.Write = true;
        r.Value = v.Type() == varNull && word ? Variant(QString()) : v;
    }
    return r;
}

// The search runs from the fixed tokens over the date placeholders to the kinds field, system, doc
// or param, and filter. The fixed tokens and dates look at the first part only, so "Title.x" gives
// the title as well. The kind is compared in lower case, so "Field" and "FIELD" mean the same.
TOfficeValue TOfficeFiller::Value(const QStringList &tokens) const
{
    TOfficeValue r;
    if (tokens.isEmpty())
        return r;
    const QString first = tokens[0];
    // Fills r and returns it in one step, so that a match can end the search with a single return.
    auto text = [&](const QString &s) {
        r.Found = r.Write = true;
        r.Value = Variant(s);
        return r;
    };
    // The user's and the report's own texts, by their tokens (compared case-sensitively).
    static const struct
    {
        const char *token;
        // Pointers to members let one static table serve every generator, with the texts read from
        // the instance at hand. The two columns differ only for CUSRUSERNAME.
        QString TkReportGenerator::*word, TkReportGenerator::*excel;
    } own[] = {
            {"CUSR", &TkReportGenerator::UserName, &TkReportGenerator::UserName},
            {"Title", &TkReportGenerator::FReportTitle, &TkReportGenerator::FReportTitle},
            {"Filters", &TkReportGenerator::Filters, &TkReportGenerator::Filters},
            {"CUSRNAME", &TkReportGenerator::UserLongName, &TkReportGenerator::UserLongName},
            {"CUSRUSERNAME", &TkReportGenerator::UserLongName, &TkReportGenerator::UserUserName},
            {"CUSRINITIALS", &TkReportGenerator::UserInitials, &TkReportGenerator::UserInitials},
            {"CUSRINITIALSLF", &TkReportGenerator::UserInitialsLF, &TkReportGenerator::UserInitialsLF},
            {"FULLCUSRNAME", &TkReportGenerator::FullUserLongName, &TkReportGenerator::FullUserLongName},
            {"CUSREMAIL", &TkReportGenerator::UserEMAIL, &TkReportGenerator::UserEMAIL},
            {"CUSRPHONE", &TkReportGenerator::UserPHONE, &TkReportGenerator::UserPHONE},
    };
    for (const auto &o : own)
        if (first == QLatin1String(o.token))
            return text(g.*(word ? o.word : o.excel));
    // The date helpers expect the name between section signs, so "CTIME" is passed on as
    // "§CTIME§".
    const QString placeholder = QChar(u'§') + first + QChar(u'§');
    if (IsDatePlaceholder(placeholder)) {
        const TDateTime date = EvaluateDatePlaceholder(placeholder);
        // The dates leave here as formatted text for Excel too, so the cell receives a string and
        // not a date value.
        const TFormatSettings &fs = FormatSettings();
        if (first == QLatin1String("CTIME") || first == QLatin1String("CTIME_MIN"))
            return text(FormatDateTime(fs.LongTimeFormat, date));
        // With this token Word shows date and time, while Excel shows only the time.
        if (first == QLatin1String("CDAYTIME") || first == QLatin1String("CDAYTIME_MIN"))
            return text(word ? FormatDateTime(fs.ShortDateFormat + QLatin1Char(' ') + fs.LongTimeFormat, date)
                             : FormatDateTime(fs.LongTimeFormat, date));
        return text(FormatDateTime(fs.ShortDateFormat, date));
    }
    if (IsFormattedDatePlaceholder(placeholder))
        return text(FormatDatePlaceholder(placeholder));
    const QString kind = first.toLower();
    const QString second = tokens.value(1);
    if (kind == QLatin1String("field") && tokens.size() >= 2) {
        // With three or more parts the second goes into brackets before the third: "field.2.Name"
        // looks for "[2]Name", while "field.Name" looks for "Name".
        const QString name = tokens.size() >= 3 ? QLatin1Char('[') + second + QLatin1Char(']') + tokens[2] : second;
        if (name.isEmpty() || g.PrintProcessor.IsNull())
            return r;
        const TXMLPrintFieldList fields = g.PrintProcessor.PrintField();
        for (int i = 0; i < fields.Count(); ++i) {
            const TXMLPrintField f = fields.Items(i);
            if (f.FieldName().compare(name, Qt::CaseInsensitive) != 0 && f.FieldAlias().compare(name, Qt::CaseInsensitive) != 0)
                continue;
            // Word writes every one, each into a form field of its own: the first that wrote keeps its
            // place, the later ones go to the form fields after it.
            if (word && r.Found && r.Write) {
                // A later print field that has nothing to write is left out and takes up no form
                // field. With the values A, nothing and C, the first form field gets A and the
                // next one C.
                TOfficeValue next = FieldValue(f);
                if (next.Write)
                    r.More.push_back(std::move(next));
                continue;
            }
            // In Word this also runs again after a match that had nothing to write, so the first
            // place goes to the first field that does write.
            r = FieldValue(f);
            // Excel writes them all into the same cells, the last staying.
        }
        return r;
    }
    if (kind == QLatin1String("system") && tokens.size() >= 2) {
        QString v;
        // A system variable takes precedence over a print field of the same name, which is looked
        // up only when the variable is unknown.
        if (g.VariableValue(second, v))
            return text(v);
        if (!g.PrintProcessor.IsNull()) {
            const TXMLPrintFieldList fields = g.PrintProcessor.PrintField();
            for (int i = 0; i < fields.Count(); ++i) {
                const TXMLPrintField f = fields.Items(i);
                // Index 0 is used instead of ReportNumber, so a system value is the same for every
                // copy.
                if (f.FieldName().compare(second, Qt::CaseInsensitive) == 0 || f.FieldAlias().compare(second, Qt::CaseInsensitive) == 0)
                    return text(OfficeListValue(f.Value(), 0));
            }
        }
        return r;
    }
    if ((kind == QLatin1String("doc") || kind == QLatin1String("param")) && tokens.size() >= 2) {
        // The data has the form "Name=Value;Name=Value". Each entry is split at its first equals
        // sign, so "Order=A=1;Lang=en" gives "A=1" for "param.Order"; a semicolon cannot be part
        // of a value. Names are case-sensitive here, unlike those of the filter kind.
        for (const QString &entry : g.DocumentData.split(QLatin1Char(';'))) {
            const qsizetype eq = entry.indexOf(QLatin1Char('='));
            if (eq > 0 && entry.left(eq) == second)
                return text(entry.mid(eq + 1));
        }
        // The kind is known but has no such entry: Found without Write leaves the template's
        // content as it stands.
        r.Found = true;
        return r;
    }
    if (kind == QLatin1String("filter") && tokens.size() >= 2) {
        for (const QString &entry : g.FilterDisplayTexts) {
            const qsizetype eq = entry.indexOf(QLatin1Char('='));
            if (eq > 0 && entry.left(eq).compare(second, Qt::CaseInsensitive) == 0) {
                const QString caption = entry.mid(eq + 1);
                // The part up to the first colon is dropped and the rest kept unchanged, leading
                // blank included: "Period=Range: May" gives " May".
                const qsizetype colon = caption.indexOf(QLatin1Char(':'));
                return text(colon >= 0 ? caption.mid(colon + 1) : caption);
            }
        }
        r.Found = true;
    }
    return r;
}

TOfficeTable TOfficeFiller::TableData(const QString &name, bool callersWhenEmpty) const
{
    TOfficeTable t;
    // With DMx_Print set, the caller's records serve whatever table the template names. Otherwise
    // they serve only a table without a name, and only if the caller of this method allows it.
    if (g.ClientDataSet && (g.DMx_Print || (callersWhenEmpty && name.isEmpty()))) {
        g.LoadPickLists(g.ClientDataSet);
        // Own stays empty on this path, so the caller's data set is not freed together with the
        // result.
        t.Data = g.ClientDataSet;
        t.ViewId = g.ksViewId;
        t.LayoutId = g.ksLayoutId;
        return t;
    }
    if (g.PrintProcessor.IsNull())
        return t;
    const TXMLPrintTableList tables = g.PrintProcessor.PrintTable();
    for (int i = 0; i < tables.Count(); ++i) {
        const TXMLPrintTable pt = tables.Items(i);
        // Only the beginning has to match: "Lines" also finds "LinesDetail", and an empty name
        // takes the first print table.
        if (!pt.FieldName().startsWith(name, Qt::CaseInsensitive))
            continue;
        t.ViewId = pt.Master_ksViewId();
        t.LayoutId = pt.Master_ksLayoutId();
        const QString packet = OfficeListValue(pt.Value(), g.ReportNumber);
        // A blank packet leaves Data null although the view and layout are already set, so callers
        // must test Data and not the ids.
        if (!packet.trimmed().isEmpty()) {
            t.Own = std::make_unique<TClientDataSet>();
            // The packet is stored as base64 text and has to be in the data set before Open, which
            // then opens on these records.
            t.Own->SetData(QByteArray::fromBase64(packet.toLatin1()));
            t.Own->Open();
            t.Data = t.Own.get();
        }
        // The first match decides even when it had no packet for this copy; later tables are not
        // tried.
        break;
    }
    return t;
}

void TOfficeFiller::Prepare(TOfficeTable &t) const
{
    // With DMx_Print set, the data set is used as it stands and no view or layout is applied to
    // it.
    if (!g.DMx_Print)
        g.SetupReportDataSet(t.Data, t.ViewId, t.LayoutId);
}

// A table's data set prepared for its view and layout while a table fills; afterwards the layout's
// overrides go back and the data set returns to where it stood (its controls on again when Quiet).
class TPreparedTable
{
public:
    // Keeps only a plain pointer to the data set, so the TOfficeTable must outlive this object.
    TPreparedTable(const TOfficeFiller &filler, TOfficeTable &t, bool quiet)
        : g(filler.g), data(t.Data), quiet(quiet)
    {
        if (quiet)
            data->DisableControls();
        // The position is remembered before Prepare runs, so the destructor goes back to where the
        // caller stood and not to where the preparation left the data set.
        kept = data->GetBookmark();
        filler.Prepare(t);
    }
    ~TPreparedTable()
    {
        // Nothing may leave a destructor: what a step raises is shown and the rest goes on.
        RunClosingStep([&] {
            g.UndoLayoutOverrides();
            // The bookmark is checked first, because its record may no longer be there after the
            // work in between.
            if (data->BookmarkValid(kept))
                data->GotoBookmark(kept);
            if (quiet)
                data->EnableControls();
        });
    }
    // A copy would undo the overrides and switch the controls on a second time when destroyed.
    TPreparedTable(const TPreparedTable &) = delete;
    TPreparedTable &operator=(const TPreparedTable &) = delete;

private:
    TkReportGenerator &g;
    TClientDataSet *data;
    TBookmark kept;
    bool quiet;
};

// ---- Word ---------------------------------------------------------------------------------------------

QString WordFieldName(const TWordDocument::TField &f, bool inTable)
{
    // Inside a table only the format text counts as a name, so a field that has just a bookmark
    // comes back empty and is skipped there. In the body the bookmark stands in when the format is
    // empty.
    return inTable || !f.Format.isEmpty() ? f.Format : f.Bookmark;
}

void WriteWordValue(TWordDocument &doc, const TWordDocument::TField &field, const TOfficeValue &v)
{
    // An empty rich value takes the plain path below, which replaces the field with an empty text
    // instead of passing on an RTF without content.
    if (v.Rich && !v.Value.ToString().isEmpty()) {
        try {
            doc.ReplaceFieldWithParagraphs(field, OfficeRtfToParagraphs(v.Value.ToString()));
            return;
        } catch (const Exception &) {
            // A value that is no readable RTF goes in as its text.
        }
    }
    const Variant &value = v.Value;
    QString text;
    // Only the day is shown, in the short date format; a time within the value is dropped. A null
    // leaves the text empty.
    if (value.Type() == varDate)
        text = FormatDateTime(FormatSettings().ShortDateFormat, value.ToDateTime());
    else if (value.Type() != varNull)
        text = value.ToString();
    doc.ReplaceField(field, text);
}

// The form fields of one row's cells filled from the record: data set fields by their display text,
// RECORDNO by the record number, every other named field deleted.
void FillWordRow(TWordDocument &doc, _xmlNode *row, TDataSet *data, int recordNo, bool firstCellOnly)
{
    // Group headers are filled with firstCellOnly set: the cells after the first keep their
    // template content, RECORDNO is looked up like any data set field, and no cell text is
    // trimmed.
    const std::vector<_xmlNode *> cells = TWordDocument::Cells(row);
    for (size_t c = 0; c < cells.size(); ++c) {
        if (firstCellOnly && c > 0)
            break;
        for (const TWordDocument::TField &f : doc.FormFields(cells[c])) {
            const QString name = WordFieldName(f, true);
            if (name.isEmpty())
                continue;
            if (!firstCellOnly && name.compare(QLatin1String("RECORDNO"), Qt::CaseInsensitive) == 0) {
                // The number is padded to four places so that the periods line up: 7 becomes "
                // 7." and 12345 keeps its digits.
                doc.ReplaceField(f, QString::number(recordNo).rightJustified(4, QLatin1Char(' ')) + QLatin1Char('.'));
            } else if (const TField *df = data->FindField(name)) {
                doc.ReplaceField(f, df->DisplayText());
            } else {
                doc.DeleteField(f);
            }
        }
        if (!firstCellOnly)
            TWordDocument::TrimCellText(cells[c]);
    }
}

// A table is a block only if the first cell of its first row holds a form field; its format names
// the source. With two group levels the rows are 0 the source, 1 and 2 the headers, 3 the row
// repeated after the headers and 4 the record. Without groups they are 0 the source, 1 a row that
// stays and 2 the record.
void FillWordTables(TkReportGenerator &g, TOfficeFiller &filler, TWordDocument &doc)
{
    std::vector<_xmlNode *> emptyTables;
    for (_xmlNode *table : doc.Tables()) {
        std::vector<_xmlNode *> rows = TWordDocument::Rows(table);
        if (rows.empty())
            continue;
        const std::vector<_xmlNode *> firstCells = TWordDocument::Cells(rows[0]);
        const std::vector<TWordDocument::TField> sourceFields =
                firstCells.empty() ? std::vector<TWordDocument::TField>() : doc.FormFields(firstCells[0]);
        if (sourceFields.empty())
            continue;
        // The name may be empty. TableData then gives the caller's records or, without them, the
        // first print table.
        const QString source = sourceFields[0].Format;
        TOfficeTable t = filler.TableData(source, true);
        if (!t.Data)
            continue;
        // A table whose data has no records is removed from the document, whereas one without any
        // data above stays as the template has it.
        if (t.Data->RecordCount() == 0) {
            emptyTables.push_back(table);
            continue;
        }
        TClientDataSet *data = t.Data;
        // Declared after t and so destroyed before it, while the data set that t may own still
        // exists. This also holds for each continue below.
        const TPreparedTable prepared(filler, t, true);
        // Group levels: the data set's fields whose view specification groups by them.
        std::vector<std::pair<TField *, QString>> levels;
        // The levels follow the order of the fields in the data set, not that of the view
        // specification, and the first one found is the outermost group.
        for (int i = 0; i < data->FieldCount() && g.ksViewSpecCDS; ++i) {
            TField *f = data->Fields(i);
            if (kLocate(g.ksViewSpecCDS, QStringLiteral("ksViewId;FieldName"), {Variant(g.ksViewId), Variant(f->FieldName())})) {
                const QString groupBy = OfficeCol(g.ksViewSpecCDS, "FGroupBy").trimmed();
                if (groupBy == QLatin1String("1") || groupBy == QLatin1String("2"))
                    levels.emplace_back(f, QStringLiteral("NULL"));
            }
        }
        const int groups = int(levels.size());
        // The block needs its source row, one header per level, the row after them and the record
        // row. A table with fewer rows stays unchanged.
        if (int(rows.size()) < groups + 3)
            continue;
        // Rows by position (0-based here): the source row, the group headers, the row after them, the record.
        std::vector<_xmlNode *> order = rows;
        // Inserts into the document and into order at the same place, so that z means the same row
        // in both. Insertions happen at groups + 2 or later, which keeps the indexes of the
        // source, header and following rows valid through the whole fill.
        auto insertAt = [&](int z, _xmlNode *templateRow) {
            _xmlNode *before = z < int(order.size()) ? order[size_t(z)] : nullptr;
            _xmlNode *copy = TWordDocument::InsertRowCopy(table, templateRow, before);
            order.insert(order.begin() + z, copy);
            return copy;
        };
        // The record row as slots: each of its named form fields gives way to an empty text of the field's
        // style (a field the data set does not have is deleted), so that a record's row is a light copy
        // whose texts are set. The rows come out as the template's copies filled field by field would.
        _xmlNode *recordTemplate = order[size_t(groups + 2)];
        // The copy goes into the table first so that its form fields can be replaced there. It
        // does not enter order, because it is taken out again before the first record is written.
        _xmlNode *slotRow = TWordDocument::InsertRowCopy(table, recordTemplate, recordTemplate);
        std::vector<const TField *> slotFields; // null: RECORDNO
        for (_xmlNode *cell : TWordDocument::Cells(slotRow))
            for (const TWordDocument::TField &f : doc.FormFields(cell)) {
                const QString name = WordFieldName(f, true);
                if (name.isEmpty())
                    continue;
                // RECORDNO is recognised before the data set is asked, so a field of that name in
                // the data does not replace the counter.
                const bool recordNumber = name.compare(QLatin1String("RECORDNO"), Qt::CaseInsensitive) == 0;
                const TField *df = recordNumber ? nullptr : data->FindField(name);
                if (!recordNumber && !df) {
                    doc.DeleteField(f);
                    continue;
                }
                _xmlNode *t = doc.ReplaceFieldWithSlot(f);
                // The attribute marks the text so that it can be found again in every copy of the
                // row. The texts are later paired with slotFields by position, so both have to
                // keep the order in which the fields stand in the row.
                xmlSetProp(t, reinterpret_cast<const xmlChar *>("dvslot"),
                           reinterpret_cast<const xmlChar *>(QByteArray::number(qsizetype(slotFields.size())).constData()));
                slotFields.push_back(df);
            }
        xmlUnlinkNode(slotRow);
        // Once unlinked, the row is no longer freed with the document. The guard frees it at the
        // end of the table, also when an exception ends the filling.
        const auto freeSlots = ScopeGuard([slotRow] { xmlFreeNode(slotRow); });
        // z is the place of the next row and starts where the record template stands. Each
        // insertion pushes that template further down, which is why it is deleted by its pointer
        // at the end.
        int z = groups + 2, recordNo = 1;
        data->First();
        // With one group level and records in the groups A, A, B, z starts at 3 and seven rows go
        // in: header, following row, record 1, record 2, then header, following row, record 1. z
        // ends at 10.
        while (!data->Eof()) {
            bool started = false;
            for (int level = 0; level < groups; ++level) {
                const QString value = levels[size_t(level)].first->AsString().trimmed();
                // Once a level has changed, every level below it gets a new header too, even with
                // an equal value: going from North/Paris to South/Paris repeats the Paris header
                // under South.
                if (started || value != levels[size_t(level)].second) {
                    _xmlNode *header = insertAt(z, order[size_t(level + 1)]);
                    levels[size_t(level)].second = value.isEmpty() ? QStringLiteral(" ") : value;
                    FillWordRow(doc, header, data, recordNo, true);
                    ++z;
                    started = true;
                }
            }
            // The row after the headers is repeated once for the whole set of new headers, and the
            // record numbers start again at 1.
            if (started) {
                insertAt(z, order[size_t(groups + 1)]);
                ++z;
                recordNo = 1;
            }
            _xmlNode *row = insertAt(z, slotRow);
            const std::vector<_xmlNode *> texts = TWordDocument::MarkedTexts(row, "dvslot");
            for (size_t i = 0; i < texts.size() && i < slotFields.size(); ++i) {
                const TField *df = slotFields[i];
                TWordDocument::SetText(texts[i], df ? df->DisplayText()
                                                    : QString::number(recordNo).rightJustified(4, QLatin1Char(' ')) + QLatin1Char('.'));
                // The marker is no part of the Word format, so it must be gone from each row
                // before the document is saved.
                xmlUnsetProp(texts[i], reinterpret_cast<const xmlChar *>("dvslot"));
            }
            for (_xmlNode *cell : TWordDocument::Cells(row))
                TWordDocument::TrimCellText(cell);
            ++z;
            ++recordNo;
            data->Next();
        }
        // The source row, the group header templates and, with groups, the row that followed them.
        TWordDocument::DeleteNode(order[0]);
        // order keeps its entries when nodes are deleted from the document, so the indexes still
        // name the right template rows here.
        for (int level = groups; level >= 1; --level)
            TWordDocument::DeleteNode(order[size_t(level)]);
        // Without groups this index is the row between source and record. It was not repeated, so
        // it stays in the table.
        if (groups > 0)
            TWordDocument::DeleteNode(order[size_t(groups + 1)]);
        // The record template itself: every record has its own copy.
        TWordDocument::DeleteNode(recordTemplate);
    }
    // The deletion waits until the walk over the tables is over. Going backwards removes a nested
    // table before the outer one if the outer one was listed first, so no pointer into an already
    // deleted table is used.
    for (auto it = emptyTables.rbegin(); it != emptyTables.rend(); ++it)
        TWordDocument::DeleteNode(*it);
}

void FillWordDocument(TkReportGenerator &g, const QString &fileName)
{
    TWordDocument doc(fileName);
    TOfficeFiller filler(g, true);
    // The tables come first: filling them removes their template rows, so the list of form fields
    // taken below does not point into rows that are about to be deleted.
    FillWordTables(g, filler, doc);
    // Without print data only the tables are filled; even a field such as Title then keeps its
    // template content.
    if (!g.PrintProcessor.IsNull()) {
        const std::vector<TWordDocument::TField> fields = doc.FormFields(doc.Body());
        // Marks the form fields that already received a value, so that one filled on behalf of an
        // earlier name is not resolved again under its own.
        std::vector<bool> filled(fields.size(), false);
        for (size_t i = 0; i < fields.size(); ++i) {
            if (filled[i])
                continue;
            const QString name = WordFieldName(fields[i], false);
            const QStringList tokens = name.split(QLatin1Char('.'));
            if (tokens.value(0).compare(QLatin1String("table"), Qt::CaseInsensitive) == 0)
                continue; // table blocks are Excel's
            const TOfficeValue v = filler.Value(tokens);
            if (!v.Found || !v.Write)
                continue;
            WriteWordValue(doc, fields[i], v);
            filled[i] = true;
            // The later print fields of the name fill the form fields that follow, in order.
            size_t next = i + 1;
            // The further values go to the next form fields that are still free, whatever these
            // are called. Three print fields of one name therefore need the named form field and
            // two free ones after it.
            for (const TOfficeValue &more : v.More) {
                while (next < fields.size() && filled[next])
                    ++next;
                // The exception comes before Save, so none of the values filled in so far reach
                // the file.
                if (next >= fields.size())
                    throw Exception(QStringLiteral("Inconsistency in field: ") + name +
                                    QStringLiteral(". The report will not be created."));
                WriteWordValue(doc, fields[next], more);
                filled[next] = true;
            }
        }
    }
    doc.Save();
}

// ---- Excel --------------------------------------------------------------------------------------------

void WriteExcelValue(TExcelWorkbook &wb, int sheet, int column, int row, const Variant &v)
{
    // Numbers and dates keep their type, so the template's formulas and cell formats can work with
    // them. Null and empty clear the cell, and any other type goes in as its text.
    switch (v.Type()) {
    case varSmallint: case varInteger: case varSingle: case varDouble: case varCurrency: case varShortInt:
    case varByte: case varWord: case varLongWord: case varInt64:
        wb.SetNumber(sheet, column, row, v.ToDouble());
        break;
    case varDate:
        wb.SetDate(sheet, column, row, v.ToDateTime().Value());
        break;
    case varNull: case varEmpty:
        wb.SetText(sheet, column, row, QString());
        break;
    default:
        wb.SetText(sheet, column, row, v.ToString());
    }
}

void WriteExcelField(TExcelWorkbook &wb, int sheet, int column, int row, const TField *f)
{
    // The order of the tests matters: a null date is blanked before the date branch could write it
    // as a real day, and a null number falls through to the last branch as its display text.
    if (f->IsNull() && OfficeIsDate(f))
        wb.SetText(sheet, column, row, QString());
    else if (OfficeIsNumber(f) && !f->IsNull())
        wb.SetNumber(sheet, column, row, f->AsFloat());
    else if (OfficeIsDate(f))
        wb.SetDate(sheet, column, row, f->AsDateTime().Value());
    else
        wb.SetText(sheet, column, row, f->DisplayText());
}

struct TExcelRange
{
    // Both ends belong to the range. A first row or column of 0 means the address could not be
    // read, and callers then skip the name.
    int FirstColumn = 0, FirstRow = 0, LastColumn = 0, LastRow = 0;
};

TExcelRange ExcelRangeOf(const QString &address)
{
    // "$B$3:$D$5" gives columns B to D and rows 3 to 5; a single cell such as "$B$3" is a range
    // that ends where it begins.
    TExcelRange r;
    const QStringList ends = address.split(QLatin1Char(':'));
    QString column;
    TkReportGenerator::SplitCellAddress(ends.value(0), column, r.FirstRow);
    r.FirstColumn = TExcelWorkbook::ColumnNumber(column);
    if (ends.size() > 1) {
        TkReportGenerator::SplitCellAddress(ends[1], column, r.LastRow);
        r.LastColumn = TExcelWorkbook::ColumnNumber(column);
    } else {
        r.LastColumn = r.FirstColumn;
        r.LastRow = r.FirstRow;
    }
    return r;
}

// Writes one column of a table downwards from the named cell. In
// "table.Lines.Sheet.TRANSPOSE.Amount" the table is Lines, the field Sheet names each record's
// worksheet, and TRANSPOSE spreads the numbered Amount fields to the right. The sheet field and
// TRANSPOSE may be left out.
void WriteExcelTableBlock(TkReportGenerator &g, TOfficeFiller &filler, TExcelWorkbook &wb, QStringList tokens,
                          const QString &reference, std::map<QString, TOfficeTable> &tables)
{
    if (tokens.size() < 3)
        return;
    QString tableName = tokens[1];
    // A defined name in Excel may contain a backslash but no hyphen, so the template writes one
    // for the other.
    tableName.replace(QLatin1Char('\\'), QLatin1Char('-'));
    bool numeric = false;
    // A number before the last part belongs to the column: "table.Lines.2.Amount" reads the field
    // "2.Amount". Four parts are required for this, so in "table.5.Amount" the 5 remains the
    // table's name.
    tokens[tokens.size() - 2].toInt(&numeric);
    QString columnField;
    QStringList middle = tokens.mid(2);
    if (numeric && tokens.size() >= 4) {
        columnField = tokens[tokens.size() - 2] + QLatin1Char('.') + tokens.last();
        middle = tokens.mid(2, tokens.size() - 4);
    } else {
        columnField = tokens.last();
        middle.removeLast();
    }
    const bool transpose = !middle.isEmpty() && middle.last().compare(QLatin1String("TRANSPOSE"), Qt::CaseInsensitive) == 0;
    if (transpose)
        middle.removeLast();
    const QString sheetField = middle.value(0);

    const QString key = tableName.isEmpty() ? QStringLiteral("table") : tableName.toLower();
    // Each column of a table has a defined name of its own, so the table is loaded for the first
    // one and shared by the rest. A table without data is remembered as well and not searched for
    // again.
    auto found = tables.find(key);
    if (found == tables.end())
        found = tables.emplace(key, filler.TableData(tableName, true)).first;
    TOfficeTable &t = found->second;
    if (!t.Data)
        return;
    TClientDataSet *data = t.Data;
    // The leading equals sign is needed because SplitSheetReference skips one character before the
    // sheet name. The call also selects the sheet, so CurrentSheet must be read after it.
    const QString address = g.SplitSheetReference(QLatin1Char('=') + reference);
    const int homeSheet = g.CurrentSheet;
    const TExcelRange range = ExcelRangeOf(address);
    if (range.FirstColumn <= 0 || range.FirstRow <= 0)
        return;
    const TPreparedTable prepared(filler, t, false);
    // The fields of one row, column by column.
    std::vector<const TField *> fields;
    if (transpose) {
        // Transposed fields are numbered from 1, as in "1.Amount" and "2.Amount", and the first
        // missing number ends the row.
        for (int n = 1;; ++n) {
            const TField *f = data->FindField(QString::number(n) + QLatin1Char('.') + columnField);
            if (!f)
                break;
            fields.push_back(f);
        }
    } else if (const TField *f = data->FindField(columnField)) {
        fields.push_back(f);
    }
    if (fields.empty())
        return;
    // Without a sheet field, or with one the data set lacks, every record goes to the sheet the
    // name refers to.
    const TField *sheetOf = sheetField.isEmpty() ? nullptr : data->FindField(sheetField);
    int row = range.FirstRow;
    QString lastSheet;
    bool first = true;
    data->First();
    while (!data->Eof()) {
        int sheet = homeSheet;
        if (sheetOf) {
            const QString name = sheetOf->AsString();
            // Each change of the sheet name starts again at the top row, so records of one sheet
            // have to stand together. A name that comes back later would write over its earlier
            // rows.
            if (first || name != lastSheet)
                row = range.FirstRow;
            first = false;
            lastSheet = name;
            // A name that matches no worksheet leaves -1, and the record is passed over rather
            // than written to the sheet used last.
            sheet = -1;
            if (g.SelectWorksheet(name))
                sheet = g.CurrentSheet;
        }
        if (sheet >= 0) {
            // With a sheet field the value is repeated across the columns of the named range,
            // otherwise each field gets one column. The range's last row is not used; the number
            // of records decides how far down the block goes.
            if (sheetOf && !transpose) {
                for (int column = range.FirstColumn; column <= qMax(range.FirstColumn, range.LastColumn); ++column)
                    WriteExcelField(wb, sheet, column, row, fields[0]);
            } else {
                for (size_t i = 0; i < fields.size(); ++i)
                    WriteExcelField(wb, sheet, range.FirstColumn + int(i), row, fields[i]);
            }
        }
        ++row;
        data->Next();
    }
    // SelectWorksheet has moved the current sheet along with the records, so it goes back before
    // the next name is handled.
    g.CurrentSheet = homeSheet;
}

void FillExcelWorkbook(TkReportGenerator &g, const QString &fileName)
{
    TExcelWorkbook wb(fileName);
    // SelectWorksheet searches the workbook through this pointer. The guard below is destroyed
    // before wb, so the generator does not keep the address of a dead object, even after an
    // exception.
    g.WBk = &wb;
    const auto forget = ScopeGuard([&g] { g.WBk = nullptr; });
    // A reference without a sheet name does not select one, so there has to be a valid current
    // sheet from the start.
    g.CurrentSheet = wb.ActiveSheet();
    TOfficeFiller filler(g, false);
    std::map<QString, TOfficeTable> tables;
    if (!g.PrintProcessor.IsNull()) {
        for (const TExcelWorkbook::TDefinedName &name : wb.Names()) {
            const QStringList tokens = name.Name.split(QLatin1Char('.'));
            if (tokens.value(0).compare(QLatin1String("table"), Qt::CaseInsensitive) == 0) {
                WriteExcelTableBlock(g, filler, wb, tokens, name.Reference, tables);
                continue;
            }
            const TOfficeValue v = filler.Value(tokens);
            if (!v.Found || !v.Write)
                continue;
            // The call also switches CurrentSheet to the sheet of the reference, and the writing
            // below relies on that.
            const TExcelRange range = ExcelRangeOf(g.SplitSheetReference(QLatin1Char('=') + name.Reference));
            if (range.FirstColumn <= 0 || range.FirstRow <= 0)
                continue;
            // Each cell of the range gets the same value. If the end lies before the start, qMax
            // still leaves the first row and column to be written.
            for (int row = range.FirstRow; row <= qMax(range.FirstRow, range.LastRow); ++row)
                for (int column = range.FirstColumn; column <= qMax(range.FirstColumn, range.LastColumn); ++column)
                    WriteExcelValue(wb, g.CurrentSheet, column, row, v.Value);
        }
    }
    wb.Save();
}

// The legacy binary documents become their package form through the office suite, when it is here.
QString ConvertLegacyOffice(const QString &fileName, const QString &toKind)
{
    const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (office.isEmpty())
        throw Exception(kOfficeNoApplication);
    const QFileInfo info(fileName);
    QProcess p;
    // The arguments are passed as a list and not through a shell, so paths with blanks need no
    // quoting.
    p.start(office, {QStringLiteral("--headless"), QStringLiteral("--convert-to"), toKind, QStringLiteral("--outdir"),
                     info.absolutePath(), info.absoluteFilePath()});
    // The converter keeps all but the last extension, so "Report.v2.doc" becomes "Report.v2.docx";
    // completeBaseName cuts the name in the same way.
    const QString converted = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QLatin1Char('.') + toKind;
    // The wait ends after two minutes. A clean exit code alone is not enough: the new file must
    // also exist, or the report stops here. The kill below matters when time ran out and the
    // process is still running.
    if (!p.waitForFinished(120000) || p.exitCode() != 0 || !QFileInfo::exists(converted)) {
        p.kill();
        throw Exception(kOfficeNoApplication);
    }
    // The binary file goes only after its converted form is known to exist.
    QFile::remove(fileName);
    return converted;
}

} // namespace

bool TkReportGenerator::VariableValue(const QString &Code, QString &Value, const char *Column)
{
    // A missing variable set, or one of another class, gives null here and counts as an unknown
    // variable.
    auto *variables = dynamic_cast<TClientDataSet *>(ksVariableCDS);
    if (!variables || !variables->Active())
        return false;
    TClientDataSetRecords records(variables);
    if (!LocateVariable(Code, &records))
        return false;
    const TField *f = variables->FindField(QLatin1String(Column));
    // Binary columns are returned as base64, because raw bytes would not survive as text. A
    // missing column gives an empty Value but still true, since the variable itself was found; on
    // false, Value keeps what it held.
    Value = f ? (f->DataType() == ftBlob || f->DataType() == ftGraphic ? QString::fromLatin1(f->AsBytes().toBase64()) : f->AsString())
              : QString();
    return true;
}

bool TkReportGenerator::SelectWorksheet(const QString &SheetName)
{
    if (!WBk)
        return false;
    const QStringList &names = WBk->SheetNames();
    QString bare = SheetName;
    // References put names with blanks in apostrophes, so "'Sales 2'" has to match the sheet Sales
    // 2. If nothing matches, CurrentSheet stays as it was.
    bare.remove(QLatin1Char('\''));
    for (int i = 0; i < names.size(); ++i)
        if (names[i] == SheetName || names[i] == bare) {
            CurrentSheet = i;
            return true;
        }
    return false;
}

// Selects the sheet as a side effect and returns only the cell part: "='Sales'!$B$3" selects Sales
// and gives "$B$3". Without an exclamation mark the sheet stays and just the equals sign is
// dropped.
QString TkReportGenerator::SplitSheetReference(const QString &Reference)
{
    const qsizetype bang = Reference.indexOf(QLatin1Char('!'));
    if (bang < 0)
        return Reference.startsWith(QLatin1Char('=')) ? Reference.mid(1) : Reference;
    SelectWorksheet(Reference.mid(1, bang - 1));
    return Reference.mid(bang + 1);
}

// "$AB$12" gives the column AB and the row 12. An address without a readable number, such as "$B",
// gives row 0, which callers treat as no cell.
void TkReportGenerator::SplitCellAddress(const QString &Address, QString &Column, int &Row)
{
    Column.clear();
    Row = 0;
    const QString a = QString(Address).remove(QLatin1Char('$')).trimmed();
    int i = 0;
    while (i < a.size() && a[i].isLetter())
        Column += a[i++];
    Row = a.mid(i).toInt();
}

QString TkReportGenerator::OfficeTemplateKind(const QStringList &ValidKinds, const QString &InvalidText, bool &FromDefinition)
{
    bool numeric = false;
    // A missing or non-numeric form value counts as 0, which leads to the template stored with the
    // report definition.
    int form = ksReportCDS && ksReportCDS->FindField(QStringLiteral("ExcelFormPrint"))
                       ? ksReportCDS->FindField(QStringLiteral("ExcelFormPrint"))->AsString().toInt(&numeric) : 0;
    if (!numeric)
        form = 0;
    QString kind;
    // For the forms 2 and 5, or when the definition has no template column, the template comes
    // with the print data. The answer is passed on to WriteOfficeTemplateContent, which has to
    // read from the same source.
    FromDefinition = form != 2 && form != 5 && ksReportCDS->FindField(QStringLiteral("TemplateFile"));
    if (FromDefinition) {
        if (ksReportCDS->FindField(QStringLiteral("TemplateFile"))->AsBytes().isEmpty())
            throw Exception(QStringLiteral("Report's template is not defined."));
        const QString name = OfficeCol(ksReportCDS, "TemplateFileName");
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        // A name without a dot gives an empty kind, which the check against the valid kinds then
        // rejects.
        kind = dot >= 0 ? name.mid(dot + 1) : QString();
    } else {
        QString name;
        if (!PrintProcessor.IsNull()) {
            const TXMLPrintFieldList fields = PrintProcessor.PrintField();
            for (int i = 0; i < fields.Count(); ++i)
                if (fields.Items(i).FieldName() == QLatin1String("i$$DocFormFileName"))
                    name = OfficeListValue(fields.Items(i).Value(), 0);
        }
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot < 0)
            throw Exception(QStringLiteral("The report is not valid. Template could not be found."));
        kind = name.mid(dot + 1);
    }
    // The comparison ignores case, but the kind is returned as it was written, so callers have to
    // adjust the case themselves.
    if (!ValidKinds.contains(kind.toUpper()))
        throw Exception(InvalidText);
    return kind;
}

void TkReportGenerator::WriteOfficeTemplateContent(const QString &FileName, bool FromDefinition)
{
    // The template's copy replaces an earlier one only once it is whole.
    if (FromDefinition) {
        WriteWholeFile(FileName, ksReportCDS->FindField(QStringLiteral("TemplateFile"))->AsBytes());
    } else {
        QString content;
        const TXMLPrintFieldList fields = PrintProcessor.PrintField();
        for (int i = 0; i < fields.Count(); ++i)
            if (fields.Items(i).FieldName() == QLatin1String("i$$DocFormContent"))
                content = OfficeListValue(fields.Items(i).Value(), 0);
        // The name may have been present without the content, so this is checked again before an
        // empty file could be written.
        if (content.isEmpty())
            throw Exception(QStringLiteral("The report is not valid. Template could not be found."));
        WriteWholeFile(FileName, QByteArray::fromBase64(content.toLatin1()));
    }
    if (!QFileInfo::exists(FileName))
        throw Exception(QStringLiteral("File \"") + FileName + QStringLiteral("\" does not exist."));
}

void TkReportGenerator::RunOfficeTemplateReport()
{
    // The first copy's values are used, since ReportNumber is the index into the value lists.
    ReportNumber = 0;
    GenerateOfficeTemplateReport();
}

void TkReportGenerator::GenerateOfficeTemplateReport()
{
    bool fromDefinition = false;
    const QString kind = OfficeTemplateKind({QStringLiteral("XLS"), QStringLiteral("XLSX"), QStringLiteral("XLSM"),
                                             QStringLiteral("DOC"), QStringLiteral("LBL"), QStringLiteral("DOCX"),
                                             QStringLiteral("PDF")},
                                            kOfficeInvalidKind, fromDefinition);
    const QString upper = kind.toUpper();
    // Must be set before the file name and the filling, because both the name and the Title token
    // use it.
    FReportTitle = ReportFileTitle();

    // A file name set beforehand is used as it is, without the output folders and without the
    // search for a free name.
    QString output = FGeneratedFileName;
    if (output.isEmpty()) {
        QString folder = upper == QLatin1String("PDF") ? PDF_OutputFilePath
                       : upper == QLatin1String("LBL") ? NiceLabel_OutputFilePath
                       : upper.startsWith(QLatin1String("XL")) ? Excel_OutputFilePath
                                                                 : Word_OutputFilePath;
        if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        QDir().mkpath(folder.isEmpty() ? QStringLiteral(".") : folder);
        const QString base = OfficeFileNameOfTitle(FReportTitle);
        const QString ext = kind.toLower();
        output = folder + base + QLatin1Char('.') + ext;
        // If Report.xlsx is held open, Report(1).xlsx is tried next, and so on up to 99. An
        // earlier file that nobody holds is deleted by the test and its name used again.
        for (int n = 1; OfficeFileTaken(output) && n <= 99; ++n)
            output = folder + base + QLatin1Char('(') + QString::number(n) + QStringLiteral(").") + ext;
    }
    FGeneratedFileName = output;
    WriteOfficeTemplateContent(output, fromDefinition);

    // A PDF has no fields to fill here, so the written template already is the finished report.
    if (upper == QLatin1String("PDF")) {
        FReportType = rtFile;
        return;
    }
    if (upper == QLatin1String("LBL")) {
        if (!ClientDataSet)
            return;
        FReportType = rtLabel;
        // No label program runs here.
        throw Exception(kOfficeNoApplication);
    }
    QString file = output;
    // Only the package forms can be filled. The conversion changes the extension, so the generated
    // file name has to follow or it would point to the deleted binary file.
    if (upper == QLatin1String("DOC") || upper == QLatin1String("XLS")) {
        file = ConvertLegacyOffice(output, upper == QLatin1String("DOC") ? QStringLiteral("docx") : QStringLiteral("xlsx"));
        FGeneratedFileName = file;
    }
    // Matches DOC and DOCX. PDF and LBL have left the method by now, so what remains is one of the
    // Excel kinds.
    const bool word = upper.startsWith(QLatin1String("DOC"));
    FReportType = word ? rtWord : rtExcel;
    if (word)
        FillWordDocument(*this, file);
    else
        FillExcelWorkbook(*this, file);
}
