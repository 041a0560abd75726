/*
 * Turns the rows of a data set into a file of one of nine kinds. ExportDataSetToFile asks for the
 * name and the kind, and ExportDataSetAs passes the kind on to the data set's own saving, to
 * ExportText or to the workbook writer. The last two walk the rows through TRowWalk, which
 * silences the data set meanwhile and restores it even when an exception ends the walk. Both write
 * through a whole-file object and commit it as the last step, so an export that breaks off is not
 * committed. Errors travel as Exception until ExportToExcel turns those of the workbook into a box
 * and a false result.
 */
#include "Client/helpers/kDataSetExport.h"

#include "Client/helpers/kFileHelpers.h"
#include "Client/helpers/kLocalization.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kShellHelpers.h"
#include "Client/helpers/kTextHelpers.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/AnsiText.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/WholeFile.h"
#include "Platform/ui/DialogService.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QFileInfo>

#include <xlsxwriter.h>

#include <memory>

namespace {

// The default handed to StrToFloatDef, compared for equality afterwards. It has to be a value that
// real data is not expected to hold, because a text reading as exactly this number would count as
// no number.
constexpr double NotANumber = -717.7178;

bool IsTextField(const TField *field) { return IsStringType(field->DataType()); }

bool ReadsAsNumber(const QString &text) { return StrToFloatDef(text, NotANumber) != NotANumber; }

// A text that a spreadsheet would take for a formula gets a leading apostrophe, so it stays a text.
QString WithoutFormulaStart(const QString &text)
{
    // The empty test must come before text[0]. "-5" becomes "'-5", so callers pass only the values
    // of string fields: a negative amount in a numeric field keeps its form.
    if (!text.isEmpty() && QStringLiteral("=+-@").contains(text[0]))
        return QLatin1Char('\'') + text;
    return text;
}

QString LineBreaksToBlanks(QString text)
{
    // The pair has to go first. Once the single characters were replaced it would no longer be
    // found, and one CR LF would leave two blanks instead of one.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

// While rows are walked: no grid or detail refresh per row, and the user's row restored afterwards.
class TRowWalk
{
public:
    // The handler and the bookmark are taken here, before the body switches anything off; the
    // destructor depends on both.
    explicit TRowWalk(TClientDataSet *ds) : dataSet(ds), afterScroll(ds->AfterScroll), where(ds->GetBookmark())
    {
        dataSet->AfterScroll = nullptr;
        dataSet->DisableControls();
    }
    ~TRowWalk()
    {
        // Nothing may leave a destructor: what a step raises is shown and the rest goes on.
        RunClosingStep([&] {
            // The jump back happens while AfterScroll is still null. The handler is put back after
            // it and called once by hand, so whatever hangs on it follows the final row a single
            // time, even when the bookmark was no longer valid.
            dataSet->EnableControls();
            try {
                if (!where.isEmpty() && dataSet->BookmarkValid(where))
                    dataSet->GotoBookmark(where);
            } catch (const Exception &) {
                // The row is gone (the table changed meanwhile): the cursor stays where the walk left it.
            }
            dataSet->AfterScroll = afterScroll;
            if (afterScroll)
                afterScroll(dataSet);
        });
    }
    TRowWalk(const TRowWalk &) = delete;
    TRowWalk &operator=(const TRowWalk &) = delete;

    // Calls row() on each row of the selection (in its order) or of the table.
    template <class F> void EachRow(const TExportSelection *selection, F row)
    {
        // A null and an empty selection both mean the whole table. WriteWorkbook counts its rows
        // by the same test, so the two must change together.
        if (selection && !selection->empty()) {
            for (const TBookmark &b : *selection) {
                dataSet->GotoBookmark(b);
                row();
            }
            return;
        }
        for (dataSet->First(); !dataSet->Eof(); dataSet->Next())
            row();
    }

private:
    TClientDataSet *dataSet;
    TDataSetNotifyEvent afterScroll;
    TBookmark where;
};

void ExportText(TClientDataSet *dataSet, const TExportSelection *selection, int kind, const QString &fileName)
{
    // Declared before the file object and therefore destroyed after it: the data set gets its row
    // and handler back once the file is dealt with, on success and on an exception alike.
    TRowWalk walk(dataSet);
    // The user's earlier file of that name stays until the whole export is written.
    TWholeFile file(fileName);
    QByteArray pending;
    auto writeLine = [&](const QString &line) {
        pending += ToAnsi(line);
        pending += "\r\n";
        // 1 << 16 is 65536 bytes. Lines gather until that size is reached and then go out in one
        // write; the remainder follows after the walk, before Commit.
        if (pending.size() >= 1 << 16) {
            file.Write(pending);
            pending.clear();
        }
    };
    const int fieldCount = dataSet->FieldCount();
    // Each line starts with first set to true, so the separator logic of WriteExportField begins
    // anew. The header and the rows go through the same function, which keeps their columns in
    // step.
    auto buildLine = [&](bool header, int lineKind) {
        QString line;
        bool first = true;
        for (int i = 0; i < fieldCount; ++i)
            WriteExportField(dataSet->Fields(i), header, lineKind, line, first);
        writeLine(line);
    };
    if (kind != 3 && kind != 6)
        buildLine(true, kind);
    // Kinds 3 and 6 lack only the header, so their rows are built as 2 and 5. For 3 this matters:
    // WriteExportField takes DisplayText for kind 2 alone, and under 3 the values would come out
    // as AsString.
    const int rowKind = kind == 3 ? 2 : kind == 6 ? 5 : kind;
    walk.EachRow(selection, [&] { buildLine(false, rowKind); });
    file.Write(pending);
    file.Commit();
}

// ---- the workbook ----

struct WorkbookCloser
{
    // Reached only when an exception leaves WriteWorkbook with the book still held. The result of
    // the close is dropped here, as the exception already tells of the failure.
    void operator()(lxw_workbook *w) const { workbook_close(w); }
};

// The library reports failure by return codes. Turning each into an exception lets one refused
// cell end the whole export: a text above 32767 characters, for example, is refused by
// worksheet_write_string.
void Check(lxw_error error)
{
    if (error != LXW_NO_ERROR)
        throw Exception(QString::fromUtf8(lxw_strerror(error)));
}

bool IsFloatField(const TField *field) { return dynamic_cast<const TFloatField *>(field) != nullptr; }

const char *DateFormatOf(TFieldType type)
{
    // These are spreadsheet format codes, not Qt ones. Date types other than the pure date and the
    // pure time show both parts.
    switch (type) {
    case ftDate: return "dd.mm.yyyy";
    case ftTime: return "hh:mm:ss";
    default: return "dd.mm.yyyy hh:mm:ss";
    }
}

void WriteWorkbook(TClientDataSet *dataSet, const QString &fileName, const TExportSelection *selection)
{
    const int fieldCount = dataSet->FieldCount();
    const qint64 rows = selection && !selection->empty() ? qint64(selection->size()) : dataSet->RecordCount();
    // The header takes one row of the sheet. With the limit of 1048576 rows, 1048575 records just
    // fit and one more throws, before any file is begun.
    if (rows + 1 > LXW_ROW_MAX)
        throw Exception(QStringLiteral("%1 rows do not fit in one sheet (at most %2).").arg(rows).arg(LXW_ROW_MAX - 1));
    // Held in a variable of its own because options keeps only a pointer into it, which must stay
    // valid until the workbook is opened.
    const QByteArray tempDir = QFile::encodeName(QDir::tempPath());
    lxw_workbook_options options{};
    // In this mode the library keeps just the current row in memory and flushes it when a later
    // one begins. Cells must therefore be written row by row downwards; going back to an earlier
    // row is not possible.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = const_cast<char *>(tempDir.constData());
    options.use_zip64 = LXW_TRUE;
    // The workbook is written beside the target and takes its place only when it is whole.
    TWholeFileByName whole(fileName);
    const QByteArray name = QFile::encodeName(whole.TempName());
    // Declared after the whole-file object, so that on an exception the library closes its file
    // first and the temporary name is given up afterwards.
    std::unique_ptr<lxw_workbook, WorkbookCloser> book(workbook_new_opt(name.constData(), &options));
    if (!book)
        throw Exception(QStringLiteral("\"%1\" cannot be written.").arg(fileName));
    lxw_worksheet *sheet = workbook_add_worksheet(book.get(), nullptr);
    if (!sheet)
        throw Exception(QStringLiteral("\"%1\" cannot be written.").arg(fileName));

    // One slot for each field, visible or not, so that the field index serves as format index and
    // as column number at once. A slot left null means the cell is written without a format.
    std::vector<lxw_format *> formats(size_t(fieldCount), nullptr);
    for (int i = 0; i < fieldCount; ++i) {
        const TField *f = dataSet->Fields(i);
        if (!f->Visible)
            continue;
        if (IsFloatField(f) && !static_cast<const TFloatField *>(f)->DisplayFormat.isEmpty()) {
            // The display format is the workbook's number format as it stands: the file keeps formats
            // in their invariant form, and the spreadsheet shows them with the reader's separators.
            formats[size_t(i)] = workbook_add_format(book.get());
            format_set_num_format(formats[size_t(i)], static_cast<const TFloatField *>(f)->DisplayFormat.toUtf8().constData());
        } else if (IsDateTimeType(f->DataType())) {
            formats[size_t(i)] = workbook_add_format(book.get());
            format_set_num_format(formats[size_t(i)], DateFormatOf(f->DataType()));
        }
        Check(worksheet_set_column(sheet, lxw_col_t(i), lxw_col_t(i), f->DisplayWidth(), formats[size_t(i)]));
        Check(worksheet_write_string(sheet, 0, lxw_col_t(i), f->DisplayName().toUtf8().constData(), nullptr));
    }

    TRowWalk walk(dataSet);
    lxw_row_t row = 0;
    walk.EachRow(selection, [&] {
        // Row 0 holds the headings, so the first record lands in row 1. A null field is skipped
        // and its cell stays empty, which keeps it apart from a real 0 or an empty text.
        ++row;
        for (int i = 0; i < fieldCount; ++i) {
            const TField *f = dataSet->Fields(i);
            if (!f->Visible || f->IsNull())
                continue;
            const lxw_col_t col = lxw_col_t(i);
            const TFieldType type = f->DataType();
            // The boolean test stands first and writes 1 or 0 without a format. Dates go in as
            // plain numbers too, and it is the column's format that makes them show as dates.
            if (type == ftBoolean)
                Check(worksheet_write_number(sheet, row, col, f->AsBoolean() ? 1 : 0, nullptr));
            else if (IsNumericType(type))
                Check(worksheet_write_number(sheet, row, col, f->AsFloat(), formats[size_t(i)]));
            else if (IsDateTimeType(type))
                Check(worksheet_write_number(sheet, row, col, double(f->AsDateTime()), formats[size_t(i)]));
            else
                Check(worksheet_write_string(sheet, row, col, f->AsString().toUtf8().constData(), nullptr));
        }
    });
    // Closing is what assembles the file, so its error counts as much as that of any cell. The
    // book is released first, or the deleter would close it a second time; Commit follows only
    // after a clean result.
    const lxw_error closed = workbook_close(book.release());
    Check(closed);
    whole.Commit();
}

} // namespace

// The first character that needs it decides for the whole value. With ";" as separator, a;"b" has
// its quotes doubled to a;""b"" and is then wrapped, giving "a;""b""". A value without such
// characters is returned unchanged.
QString QuotedCsvValue(const QString &value, QChar separator)
{
    for (QChar c : value)
        if (c == separator || c == QLatin1Char('"') || c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            QString quoted = value;
            quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
            return QLatin1Char('"') + quoted + QLatin1Char('"');
        }
    return value;
}

// Only the last extension is exchanged: "out/report.v2.csv" gives "out/report.v2.xlsx". A name
// that already ends in "xlsx", in whatever case, comes back as typed.
QString WorkbookFileName(const QString &fileName)
{
    const QFileInfo info(fileName);
    if (info.suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0)
        return fileName;
    return info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".xlsx");
}

QString ExportFilterList()
{
    struct Entry
    {
        int id;
        const char *caption;
        const char *tail;
    };
    // The position in this list, counted from 1, is the export kind that ExportDataSetAs receives.
    // Moving or inserting an entry changes the meaning of the user's choice unless the switch
    // there and the preset index 4 move with it.
    static const Entry entries[] = {
        {769, "XML datoteka", " (*.xml)|*.XML|"},
        {770, "Oblikovano besedilo (razdeljeno s presledki)", " (*.txt)|*.txt|"},
        {774, "Oblikovano besedilo (razdeljeno s presledki, brez vodilne vrstice", " (*.txt)|*.txt|"},
        {839, "Excel datoteka", " (*.xlsx)|*.xlsx|"},
        {771, "Besedilo (razdeljeno s podpičji)", " (*.csv)|*.csv|"},
        {1099, "Besedilo (razdeljeno s podpičji, brez vodilne vrstice)", " (*.csv)|*.csv|"},
        {772, "Excel datoteka (razdeljeno s podpičji)", " (*.csv)|*.csv|"},
        {835, "Excel datoteka (razdeljeno s podpičji, z narekovaji)", " (*.csv)|*.csv|"},
        {773, "Binarna datoteka", " (*.is)|*.is|"},
    };
    QString filter;
    for (const Entry &e : entries)
        filter += LocalizeText(e.id, QString::fromUtf8(e.caption)) + QLatin1String(e.tail);
    return filter;
}

// Appends one field to the line. A hidden field returns before firstField is touched, so a hidden
// first column leaves no separator at the start of the line.
void WriteExportField(const TField *field, bool isHeader, int kind, QString &line, bool &firstField)
{
    if (!field->Visible)
        return;
    QString value;
    bool plain = false; // a value as the field gives it, which the text kinds quote
    if (isHeader) {
        value = field->DisplayName();
        plain = true;
    } else if (kind == 2) {
        value = field->DisplayText();
    } else if (kind == 7 && IsTextField(field)) {
        // The second try drops the dots, so that "1.234.567" is also tested as 1234567. A text
        // like "007" becomes ="007" and keeps its zeros in a spreadsheet. The formula check runs
        // last, on the text as it will be written.
        const QString text = field->AsString();
        if (ReadsAsNumber(text) || ReadsAsNumber(QString(text).remove(QLatin1Char('.')))) {
            value = QStringLiteral("=\"") + text + QLatin1Char('"');
        } else {
            value = LineBreaksToBlanks(text);
            value.replace(QLatin1Char(';'), QLatin1Char(' '));
            value.replace(QLatin1Char('"'), QLatin1String("''"));
            value = WithoutFormulaStart(value);
        }
    } else if (kind == 8 && IsTextField(field)) {
        // Quotes, line breaks and semicolons are taken out first, because the text is set between
        // the quotes of a formula and is not passed to QuotedCsvValue, which would wrap the
        // formula itself.
        QString text = field->AsString();
        text.remove(QLatin1Char('\'')).remove(QLatin1Char('"'));
        text = LineBreaksToBlanks(text);
        text.replace(QLatin1Char(';'), QLatin1Char(' '));
        value = QStringLiteral("=\"") + text + QLatin1Char('"');
    } else {
        value = field->AsString();
        if ((kind == 5 || kind == 6) && IsTextField(field))
            value = WithoutFormulaStart(value);
        plain = true;
    }
    if (kind == 2 || kind == 3) {
        const QString name = field->DisplayName();
        // Header and rows compute the same width, so the columns line up without a separator. A
        // field of width 5 named "Quantity" gets 8 places in both.
        const int width = qMax(field->DisplayWidth(), int(name.size()));
        switch (field->Alignment) {
        case taRightJustify: value = PadLeftTo(value, width, QLatin1Char(' ')); break;
        case taCenter: value = PadCenterTo(value, width, QLatin1Char(' ')); break;
        default: value = PadRightTo(value, width, QLatin1Char(' ')); break;
        }
    } else {
        if (plain)
            value = QuotedCsvValue(value, QLatin1Char(';'));
        if (!firstField)
            line += QLatin1Char(';');
    }
    firstField = false;
    line += value;
}

bool ExportDataSetAs(TClientDataSet *dataSet, const TExportSelection *selection, int kind, const QString &fileName)
{
    // Kind 4 alone can answer false, having shown its own error; the other kinds either return
    // true or let the exception through. A number outside 1 to 9 throws and writes nothing.
    switch (kind) {
    case 1: dataSet->SaveToFile(fileName, dfXMLUTF8); break;
    case 9: dataSet->SaveToFile(fileName, dfBinary); break;
    case 4: return ExportToExcel(dataSet, fileName, selection);
    case 2: case 3: case 5: case 6: case 7: case 8: ExportText(dataSet, selection, kind, fileName); break;
    default: throw Exception(QStringLiteral("Unknown export kind %1.").arg(kind));
    }
    return true;
}

bool ExportToExcel(TClientDataSet *dataSet, const QString &fileName, const TExportSelection *selection)
{
    const QString target = WorkbookFileName(fileName);
    try {
        WriteWorkbook(dataSet, target, selection);
        return true;
    } catch (const Exception &e) {
        // Nothing of the failed workbook is left, and an earlier file of that name is as it was.
        ShowErrorBox(LocalizeText(840, QStringLiteral("Pri izvozu je prišlo do napake: ")) + FileFailureText(e));
        return false;
    }
}

void ExportDataSetToFile(TClientDataSet *dataSet, const TExportSelection *selection, const QString &defaultFileName,
                         bool openAfter)
{
    if (!dataSet || !dataSet->Active()) {
        QApplication::beep();
        return;
    }
    TFileDialogRequest request;
    request.Owner = DialogOwnerForm();
    request.Title = LocalizeText(261, QStringLiteral("Izvoz podatkov v datoteko"));
    request.Filter = ExportFilterList();
    request.FilterIndex = 4;
    request.DefaultExt = QStringLiteral("xlsx");
    request.OverwritePrompt = true;
    request.FileName = defaultFileName;
    // The user's files are kept in the documents folder; the program's own folder is no place for them.
    request.InitialDir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Starts at the same kind as FilterIndex above. The dialog writes the chosen entry through the
    // pointer, so the variable must outlive the SaveFile call.
    int kind = 4;
    request.ChosenFilterIndex = &kind;
    QString fileName;
    if (!Dialogs().SaveFile(request, fileName))
        return;
    SetHourglassCursor();
    // The destructor sets the cursor back also when a text or packet export throws past this
    // function.
    struct CursorBack
    {
        ~CursorBack() { SetDefaultCursor(); }
    } cursorBack;
    // A failed workbook has said so in its box; there is nothing to open.
    if (ExportDataSetAs(dataSet, selection, kind, fileName) && openAfter)
        ShellOpen(kind == 4 ? WorkbookFileName(fileName) : fileName, QString(), QString(), SW_SHOWNORMAL, true);
}
