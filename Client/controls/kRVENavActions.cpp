// The commands of the document toolbar's actions on its editor: files, editing, search, fonts, paragraphs,
// the document's colours, pictures and tables. An action without a command here is not shown.
#include "Client/controls/kRVENav.h"

#include "Client/helpers/kFileHelpers.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Platform/richtext/RichViewEdit.h"
#include "Platform/richtext/Rtf.h"
#include "Platform/richtext/RvXhtml.h"
#include "Platform/richtext/Rvxml.h"
#include "Platform/rtl/WholeFile.h"
#include "Platform/ui/Colors.h"
#include "Platform/ui/DialogService.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFormLayout>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <algorithm>
#include <functional>

namespace {

// A small modal form of the toolbar: its rows, OK and Cancel; take reads the rows while the accepted form
// still exists. True when accepted.
bool RunNavForm(QWidget *owner, const QString &name, const QString &title, bool slovenian,
                const std::function<void(QFormLayout &, QDialog &)> &rows, const std::function<void()> &take)
{
    // The form lives on the stack and owns the widgets that rows makes with it as parent, so they
    // all die when this function returns. A caller's pointers to its fields are good only up to
    // the end of take.
    QDialog form(owner);
    form.setObjectName(name);
    form.setWindowTitle(title);
    auto *layout = new QFormLayout(&form);
    // Runs before the button box is added, so that the caller's fields come above OK and Cancel.
    rows(*layout, form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &form);
    // Only Cancel gets a Slovenian text; the OK button keeps the one Qt gives it.
    if (slovenian)
        buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Prekliči"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &form, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &form, &QDialog::reject);
    layout->addRow(buttons);
    // Blocks until the form is closed. On Cancel take is never called, so whatever the caller
    // wanted filled keeps its earlier value.
    if (Dialogs().ExecModalForm(&form) != QDialog::Accepted)
        return false;
    take();
    return true;
}

// A number field owned by the form. The range has to be set before the value: a new QSpinBox
// allows 0 to 99, so a value of 150 set first would be cut to 99. A value outside low to high is
// moved to the nearer end.
QSpinBox *NavSpin(QDialog &form, const char *name, int low, int high, int value)
{
    auto *spin = new QSpinBox(&form);
    spin->setObjectName(QString::fromLatin1(name));
    spin->setRange(low, high);
    spin->setValue(value);
    return spin;
}

// The cells the selection covers (the caret's cell without a selection): first row, column and their counts.
bool SelectedCells(const QTextCursor &c, QTextTable *&table, int &row, int &column, int &rows, int &columns)
{
    // Outside a table this is null and the function gives false with the four numbers untouched,
    // so callers must test the result before they use them.
    table = c.currentTable();
    if (!table)
        return false;
    // A complex selection is one that spans several cells. Text selected inside a single cell is
    // not complex and takes the other branch, where the caret's cell counts as a block of 1 by 1.
    if (c.hasComplexSelection()) {
        // Qt takes the first row, the row count, the first column and the column count in that
        // order, which differs from the order of this function's own parameters.
        c.selectedTableCells(&row, &rows, &column, &columns);
    } else {
        const QTextTableCell cell = table->cellAt(c);
        row = cell.row();
        column = cell.column();
        rows = columns = 1;
    }
    // Qt reports -1 for a selection that covers no cells; such a result counts as having none.
    return row >= 0 && column >= 0;
}

// Calls work for each grid position of the selected block, row by row: row 1, column 2 with 2 rows
// and 1 column gives (1,2) and (2,2). A merged cell is met once for every position it spans, so
// work must be harmless when repeated on the same cell. Outside a table nothing is called.
void ForEachSelectedCell(const QTextCursor &c, const std::function<void(QTextTableCell &)> &work)
{
    QTextTable *table = nullptr;
    int row = 0, column = 0, rows = 0, columns = 0;
    if (!SelectedCells(c, table, row, column, rows, columns))
        return;
    for (int r = row; r < row + rows; ++r)
        for (int col = column; col < column + columns; ++col) {
            QTextTableCell cell = table->cellAt(r, col);
            // The cell is only a handle into the document: work changes the table through
            // setFormat on it, not by altering the handle.
            if (cell.isValid())
                work(cell);
        }
}

} // namespace

// The set is refilled by BindEditorActions, so the answer describes the editor bound last and is
// false for every name before the first binding.
bool TkRVENavigator::ActionHandled(const QString &name) const { return handled.count(name) > 0; }

// colour is both the start value and the result; when the dialog is cancelled it keeps what the
// caller passed in.
bool TkRVENavigator::AskColour(QColor &colour)
{
    TColorDialogRequest request;
    request.Owner = this;
    request.Color = colour.isValid() ? QColorToColor(colour) : 0;
    if (!Dialogs().ChooseColor(request))
        return false;
    colour = ColorToQColor(request.Color);
    return true;
}

// Pairs of description and patterns, with all parts separated by "|" and several patterns by ";".
// The patterns and their order are the same in both languages. SaveDocumentAs and OpenDocument
// share this list, so a new kind needs a branch in both of them.
QString TkRVENavigator::DocumentFilter() const
{
    return Resource->Slovenian ? QStringLiteral("Dokument RVF|*.rvf|Dokument XML|*.rvxml|RTF|*.rtf|HTML|*.htm;*.html|"
                                                "Besedilo|*.txt")
                               : QStringLiteral("RVF document|*.rvf|XML document|*.rvxml|RTF|*.rtf|HTML|*.htm;*.html|"
                                                "Text|*.txt");
}

void TkRVENavigator::SaveDocumentAs()
{
    // Needs an attached editor but not an editable one, since saving leaves the document as it is;
    // a read-only document can be exported.
    if (!FRichViewEdit)
        return;
    TFileDialogRequest request;
    request.Owner = this;
    // Act gives null for an unknown name and the result is used at once, so this action has to
    // stay in the resource.
    request.Title = Resource->Act(QStringLiteral("rvActionExport"))->toolTip();
    request.Filter = DocumentFilter();
    request.DefaultExt = QStringLiteral("rvf");
    QString file;
    if (!Dialogs().SaveFile(request, file) || file.isEmpty())
        return;
    // The form of the file follows from the last suffix of the chosen name, not from the filter
    // picked in the dialog: "Report.v2.RTF" gives "rtf". A name without a suffix falls through to
    // the last branch below.
    const QString ext = QFileInfo(file).suffix().toLower();
    QTextDocument *doc = FRichViewEdit->document();
    QByteArray bytes;
    // Without a TRichViewEdit the document is written through Qt's HTML or as RTF instead.
    // OpenDocument can read those back because it tells RTF by the content and takes the rest as
    // HTML when Rich() is null.
    if (ext == u"rtf")
        bytes = WriteRtf(*doc);
    else if (ext == u"htm" || ext == u"html")
        bytes = Rich() ? RvToXhtml(*doc, Rich()->Style) : doc->toHtml().toUtf8();
    else if (ext == u"txt")
        bytes = FRichViewEdit->toPlainText().toUtf8();
    else if (ext == u"rvxml")
        bytes = Rich() ? Rich()->SaveRvxmlBytes() : doc->toHtml().toUtf8();
    else
        bytes = Rich() ? Rich()->SaveNative() : WriteRtf(*doc);
    // The file is written whole or not at all; a full disk is told as such.
    try {
        WriteWholeFile(file, bytes);
    } catch (const EFileWrite &e) {
        ShowErrorBox(FileFailureText(e));
    }
}

// False means either that the dialog was cancelled or that the file could not be opened; the
// second has already been reported here, so callers just return. bytes holds the content only on
// true, while file may be set even when the result is false.
bool TkRVENavigator::ChooseDocumentFile(QByteArray &bytes, QString &file, const QString &filter)
{
    TFileDialogRequest request;
    request.Owner = this;
    request.Filter = filter;
    QStringList files;
    if (!Dialogs().OpenFile(request, files) || files.isEmpty())
        return false;
    // Only the first file counts, even if the dialog hands back several.
    file = files.front();
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        ShowErrorBox((Resource->Slovenian ? QStringLiteral("Datoteke \"%1\" ni mogoče prebrati.")
                                          : QStringLiteral("The file \"%1\" cannot be read."))
                             .arg(file));
        return false;
    }
    bytes = in.readAll();
    return true;
}

// Reads a file in place of the document, or with insert at the caret. Plain text goes in directly;
// a TRichViewEdit loads or inserts through its own methods; what is left is read into a temporary
// document first and then copied over.
void TkRVENavigator::OpenDocument(bool insert)
{
    if (!CanEdit())
        return;
    QByteArray bytes;
    QString file;
    if (!ChooseDocumentFile(bytes, file, DocumentFilter()))
        return;
    const QString ext = QFileInfo(file).suffix().toLower();
    QTextEdit *e = FRichViewEdit;
    // Text is told by the suffix alone, before any look at the content, so an RTF file named
    // "a.txt" shows its raw codes.
    if (ext == u"txt") {
        if (!insert)
            e->clear();
        e->textCursor().insertText(QString::fromUtf8(bytes));
        return;
    }
    // Replacing in a TRichViewEdit hands the raw bytes over whatever their suffix, so telling the
    // formats apart is left to its loader.
    if (!insert && Rich()) {
        Rich()->LoadFromBytes(bytes);
        // Set after the load, so that the opened file counts as a change of this document whatever
        // state the load left the flag in.
        e->document()->setModified(true);
        return;
    }
    // With Rich() set only an insert gets this far, since replacing has returned above. RTF is
    // left to the temporary document below.
    if (Rich() && !IsRtf(bytes)) {
        try {
            Rich()->InsertRvxml(bytes);
        } catch (const std::exception &) {
            ShowErrorBox((Resource->Slovenian ? QStringLiteral("Datoteka \"%1\" ni dokument.")
                                              : QStringLiteral("The file \"%1\" is no document."))
                                 .arg(file));
        }
        return;
    }
    // The fragment takes a copy of the content, so this document may go when the function ends.
    // With Rich() null both replacing and inserting pass through here; with it set, only inserted
    // RTF does.
    QTextDocument read;
    if (IsRtf(bytes))
        ReadRtf(bytes, read);
    else
        read.setHtml(QString::fromUtf8(bytes));
    // Cleared only after the bytes have been parsed; the caret is then at the start of an empty
    // document and the fragment becomes its whole content.
    if (!insert)
        e->clear();
    e->textCursor().insertFragment(QTextDocumentFragment(&read));
}

bool TkRVENavigator::AskFindText(bool withReplace)
{
    const bool sl = Resource->Slovenian;
    // Filled while the form is built and read while it still exists. with stays null when only
    // finding, and the second callback relies on that to skip the replacement.
    QLineEdit *what = nullptr, *with = nullptr;
    QString found, replacement;
    const bool ok = RunNavForm(
        this, withReplace ? QStringLiteral("ReplaceForm") : QStringLiteral("FindForm"),
        withReplace ? (sl ? QStringLiteral("Zamenjaj") : QStringLiteral("Replace")) : (sl ? QStringLiteral("Najdi") : QStringLiteral("Find")),
        sl,
        [&](QFormLayout &rows, QDialog &form) {
            what = new QLineEdit(lastFind, &form);
            what->setObjectName(QStringLiteral("FindText"));
            rows.addRow(sl ? QStringLiteral("Najdi:") : QStringLiteral("Find:"), what);
            if (withReplace) {
                with = new QLineEdit(lastReplace, &form);
                with->setObjectName(QStringLiteral("ReplaceText"));
                rows.addRow(sl ? QStringLiteral("Zamenjaj z:") : QStringLiteral("Replace with:"), with);
            }
        },
        [&] {
            found = what->text();
            if (with)
                replacement = with->text();
        });
    // An empty search text counts as a cancel and leaves the remembered texts alone. An empty
    // replacement is accepted, and ReplaceAll then deletes every match.
    if (!ok || found.isEmpty())
        return false;
    // Remembered for the next form's fields, for FindNext and for ReplaceAll, which take their
    // texts from these members and not from parameters.
    lastFind = found;
    if (withReplace)
        lastReplace = replacement;
    return true;
}

// Selects the next match after the caret and starts again from the top when there is none. With
// the caret behind the only match, the first search fails and the second one finds it. Qt ignores
// case here, as no search flags are given.
bool TkRVENavigator::FindNext()
{
    if (!FRichViewEdit || lastFind.isEmpty())
        return false;
    QTextEdit *e = FRichViewEdit;
    if (e->find(lastFind))
        return true;
    // From the top once more before saying it is not there.
    QTextCursor c = e->textCursor();
    // Moves the anchor too, so the old selection is dropped and the second search covers the
    // document from its first character.
    c.movePosition(QTextCursor::Start);
    e->setTextCursor(c);
    if (e->find(lastFind))
        return true;
    ShowInfoBox((Resource->Slovenian ? QStringLiteral("Besedila \"%1\" ni mogoče najti.")
                                     : QStringLiteral("Cannot find \"%1\"."))
                        .arg(lastFind));
    return false;
}

void TkRVENavigator::ReplaceAll()
{
    // AskFindText must come before the loop: it guarantees a lastFind that is not empty and sets
    // lastReplace.
    if (!CanEdit() || !AskFindText(true))
        return;
    QTextDocument *doc = FRichViewEdit->document();
    int count = 0;
    QTextCursor edit(doc);
    // The edit block belongs to the document and not to this cursor, so it also groups the changes
    // made through the other cursor below. One undo takes back all the replacements.
    edit.beginEditBlock();
    // Each search goes on from behind the text just inserted, so a replacement that contains the
    // search text is not searched again and the loop ends. Replacing "a" by "aa" in "aba" gives
    // "aabaa" with a count of 2.
    for (QTextCursor at = doc->find(lastFind); !at.isNull(); at = doc->find(lastFind, at)) {
        at.insertText(lastReplace);
        ++count;
    }
    // Closed before the message, because the document puts off its layout until the block ends and
    // the message box would otherwise stand over an outdated view.
    edit.endEditBlock();
    ShowInfoBox((Resource->Slovenian ? QStringLiteral("Zamenjav: %1.") : QStringLiteral("Replacements: %1.")).arg(count));
}

void TkRVENavigator::AskFont()
{
    if (!CanEdit())
        return;
    const bool sl = Resource->Slovenian;
    QTextEdit *e = FRichViewEdit;
    const QFont current = e->currentFont();
    QFontComboBox *family = nullptr;
    QSpinBox *size = nullptr;
    RunNavForm(this, QStringLiteral("FontForm"), sl ? QStringLiteral("Pisava") : QStringLiteral("Font"), sl,
                [&](QFormLayout &rows, QDialog &form) {
                    family = new QFontComboBox(&form);
                    family->setObjectName(QStringLiteral("FontFamily"));
                    family->setCurrentFont(current);
                    rows.addRow(sl ? QStringLiteral("Pisava:") : QStringLiteral("Font:"), family);
                    // A font sized in pixels reports a point size of -1, which is raised to 1, the
                    // lowest the field allows. Fractions are rounded for the field: 10.5 is shown
                    // as 11.
                    size = NavSpin(form, "FontSize", 1, 400, std::max(1, qRound(current.pointSizeF())));
                    rows.addRow(sl ? QStringLiteral("Velikost:") : QStringLiteral("Size:"), size);
                },
                [&] {
                    // Carries only family and size, so merging leaves bold, colour and the other
                    // properties of the selected text as they are.
                    QTextCharFormat f;
                    f.setFontFamilies({family->currentFont().family()});
                    f.setFontPointSize(size->value());
                    e->mergeCurrentCharFormat(f);
                });
}

void TkRVENavigator::AskParagraph()
{
    if (!CanEdit())
        return;
    const bool sl = Resource->Slovenian;
    // A copy of the editor's cursor with its selection. The fields start from the paragraph the
    // caret is in, and on OK all selected paragraphs get the four values.
    QTextCursor c = FRichViewEdit->textCursor();
    const QTextBlockFormat current = c.blockFormat();
    QSpinBox *left = nullptr, *first = nullptr, *before = nullptr, *after = nullptr;
    RunNavForm(this, QStringLiteral("ParagraphForm"), sl ? QStringLiteral("Odstavek") : QStringLiteral("Paragraph"), sl,
                [&](QFormLayout &rows, QDialog &form) {
                    left = NavSpin(form, "LeftIndent", 0, 2000, qRound(current.leftMargin()));
                    // May be negative for a hanging first line: a left indent of 40 with -20 here
                    // starts the first line at 20 and the others at 40.
                    first = NavSpin(form, "FirstIndent", -2000, 2000, qRound(current.textIndent()));
                    before = NavSpin(form, "SpaceBefore", 0, 2000, qRound(current.topMargin()));
                    after = NavSpin(form, "SpaceAfter", 0, 2000, qRound(current.bottomMargin()));
                    rows.addRow(sl ? QStringLiteral("Levi zamik:") : QStringLiteral("Left indent:"), left);
                    rows.addRow(sl ? QStringLiteral("Prva vrstica:") : QStringLiteral("First line:"), first);
                    rows.addRow(sl ? QStringLiteral("Razmik pred:") : QStringLiteral("Space before:"), before);
                    rows.addRow(sl ? QStringLiteral("Razmik za:") : QStringLiteral("Space after:"), after);
                },
                [&] {
                    // Only these four properties are merged, so alignment, background and list
                    // membership of the paragraphs stay.
                    QTextBlockFormat f;
                    f.setLeftMargin(left->value());
                    f.setTextIndent(first->value());
                    f.setTopMargin(before->value());
                    f.setBottomMargin(after->value());
                    c.mergeBlockFormat(f);
                });
}

void TkRVENavigator::AskInsertTable()
{
    if (!CanEdit() || !Rich())
        return;
    const bool sl = Resource->Slovenian;
    QSpinBox *rows = nullptr, *columns = nullptr;
    // Takes the numbers out of the form, whose fields are gone by the time the table is inserted.
    std::pair<int, int> size;
    if (!RunNavForm(this, QStringLiteral("InsertTableForm"), sl ? QStringLiteral("Vstavi tabelo") : QStringLiteral("Insert Table"),
                    sl, [&](QFormLayout &layout, QDialog &form) {
                        columns = NavSpin(form, "Columns", 1, 63, 2);
                        rows = NavSpin(form, "Rows", 1, 500, 2);
                        layout.addRow(sl ? QStringLiteral("Stolpcev:") : QStringLiteral("Columns:"), columns);
                        layout.addRow(sl ? QStringLiteral("Vrstic:") : QStringLiteral("Rows:"), rows);
                    },
                    [&] { size = {rows->value(), columns->value()}; }))
        return;
    // Rows go first here, although the form asks for the columns first.
    Rich()->InsertTable(size.first, size.second);
}

void TkRVENavigator::InsertPicture()
{
    if (!CanEdit())
        return;
    QByteArray bytes;
    QString file;
    if (!ChooseDocumentFile(bytes, file, Resource->Slovenian ? QStringLiteral("Slike|*.png;*.jpg;*.jpeg;*.gif;*.bmp")
                                                             : QStringLiteral("Pictures|*.png;*.jpg;*.jpeg;*.gif;*.bmp")))
        return;
    // Reads straight from bytes without a copy, so bytes must stay unchanged and alive until the
    // image is read; the same bytes are stored with the picture further down.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The reader sees only a buffer and no file name, so the format comes from the content: a PNG
    // file named "a.jpg" gives "png".
    const QByteArray format = reader.format().toLower();
    const QImage image = reader.read();
    if (image.isNull()) {
        ShowErrorBox((Resource->Slovenian ? QStringLiteral("Datoteka \"%1\" ni slika.") : QStringLiteral("The file \"%1\" is no picture."))
                             .arg(file));
        return;
    }
    QTextDocument *doc = FRichViewEdit->document();
    // Counted up for each picture, giving "rvimg:inserted1", "rvimg:inserted2" and so on. A
    // repeated name would replace the earlier resource and both places would show the later
    // picture.
    const QString name = QStringLiteral("rvimg:inserted%1").arg(++insertedPictures);
    // The image format below refers to the picture by its name only, so the resource must be in
    // the document before the picture is inserted.
    doc->addResource(QTextDocument::ImageResource, QUrl(name), image);
    QTextImageFormat f;
    f.setName(name);
    f.setWidth(image.width());
    f.setHeight(image.height());
    // The document keeps the file's own bytes, so that its form is saved as it came.
    f.setProperty(RvProp::PictureClass, format == "jpeg" || format == "jpg" ? QStringLiteral("TJPEGImage")
                                        : format == "gif"                     ? QStringLiteral("TGIFImage")
                                                                              : QStringLiteral("TPngImage"));
    f.setProperty(RvProp::PictureBytes, bytes);
    FRichViewEdit->textCursor().insertImage(f);
}

void TkRVENavigator::BindEditorActions(QTextEdit *e)
{
    // The set is built anew by the calls of on below; the loop that shows or hides the actions
    // reads it and so must run after the last of them.
    handled.clear();
    // Binds one command to the action of that name. A name the resource does not have is passed
    // over and does not count as handled.
    const auto on = [this, e](const char *name, std::function<void()> run) {
        QAction *a = Resource->Act(QString::fromLatin1(name));
        if (!a)
            return;
        // Entered under the action's object name but looked up later by its key in
        // Resource->Actions, so the two must be equal or a working action is hidden.
        handled.insert(a->objectName());
        // Drops every receiver of this signal, including the binding to an earlier editor; without
        // it, binding again would run the command twice. Other code that listens to these actions
        // loses its connection here and must connect after this call.
        disconnect(a, &QAction::triggered, nullptr, nullptr);
        // With the editor as context, Qt removes the connection when the editor is destroyed, so
        // the captured pointer is not used after that. The comparison stops the command once
        // another editor, or none, is attached.
        connect(a, &QAction::triggered, e, [this, e, run = std::move(run)] {
            if (FRichViewEdit == e)
                run();
        });
    };
    // Commands that change the document do nothing in a read-only editor.
    const auto edit = [this](std::function<void()> run) {
        // CanEdit is asked at each click and not when binding, so a later switch to read-only
        // takes effect without binding again.
        return [this, run = std::move(run)] {
            if (CanEdit())
                run();
        };
    };
    // Starts from an empty format and merges it, so only what change sets is altered. change runs
    // at the click and can read the state at the caret; its one answer then holds for the whole
    // selection.
    const auto charFormat = [e, edit](std::function<void(QTextCharFormat &)> change) {
        return edit([e, change = std::move(change)] {
            QTextCharFormat f;
            change(f);
            e->mergeCurrentCharFormat(f);
        });
    };
    // The same for paragraphs: the merge reaches each paragraph the selection touches, or the
    // caret's own.
    const auto blockFormat = [e, edit](std::function<void(QTextBlockFormat &)> change) {
        return edit([e, change = std::move(change)] {
            QTextBlockFormat f;
            change(f);
            e->textCursor().mergeBlockFormat(f);
        });
    };
    // by is a factor or a number of points, depending on factor. fontPointSize is 0 when the text
    // has no size of its own, and the size then comes from the font in use. The result never falls
    // below 1: at 1 point, a step of -1 gives 0 and is raised to 1.
    const auto fontSize = [e, edit](double by, bool factor) {
        return edit([e, by, factor] {
            const double size = e->fontPointSize() > 0 ? e->fontPointSize() : e->currentFont().pointSizeF();
            QTextCharFormat f;
            f.setFontPointSize(std::max(1.0, factor ? size * by : size + by));
            e->mergeCurrentCharFormat(f);
        });
    };
    const auto toggleList = [e, edit](QTextListFormat::Style style) {
        return edit([e, style] {
            QTextCursor c = e->textCursor();
            // The same style again takes the caret's paragraph out of its list and keeps its text.
            // Any other case makes a new list, so the numbering command on a bulleted paragraph
            // turns it into a numbered one.
            if (QTextList *l = c.currentList(); l && l->format().style() == style)
                l->remove(c.block());
            else
                c.createList(style);
        });
    };

    // File
    on("rvActionNew", edit([this] { EraseDocument(); }));
    // Not wrapped in edit, because OpenDocument checks CanEdit itself, as do ReplaceAll, AskFont,
    // AskParagraph, AskInsertTable and InsertPicture.
    on("rvActionOpen", [this] { OpenDocument(false); });
    on("rvActionSave", [this] { SaveDocumentAs(); });
    on("rvActionExport", [this] { SaveDocumentAs(); });
    on("rvActionInsertFile", [this] { OpenDocument(true); });
    // Edit
    on("rvActionUndo", edit([e] { e->undo(); }));
    on("rvActionRedo", edit([e] { e->redo(); }));
    on("rvActionCut", edit([e] { e->cut(); }));
    on("rvActionCopy", [e] { e->copy(); });
    on("rvActionPaste", edit([e] { e->paste(); }));
    // Takes only the clipboard's text, so its formatting is lost and the text takes on that at the
    // caret.
    on("rvActionPasteSpecial", edit([e] { e->textCursor().insertText(QApplication::clipboard()->text()); }));
    on("rvActionSelectAll", [e] { e->selectAll(); });
    on("rvActionFind", [this] {
        if (AskFindText(false))
            FindNext();
    });
    on("rvActionFindNext", [this] {
        // Asks only when nothing has been searched for yet; AskFindText then sets lastFind for
        // FindNext.
        if (!lastFind.isEmpty() || AskFindText(false))
            FindNext();
    });
    on("rvActionReplace", [this] { ReplaceAll(); });
    // Text that is all capitals becomes small, anything else becomes capitals: "Hello" gives
    // "HELLO", and the next time "hello".
    on("rvActionCharCase", edit([e] {
        QTextCursor c = e->textCursor();
        if (!c.hasSelection())
            c.select(QTextCursor::WordUnderCursor);
        const QString text = c.selectedText();
        const int start = c.selectionStart();
        c.insertText(text == text.toUpper() ? text.toLower() : text.toUpper());
        // After the insert the cursor stands behind the new text, so going back to start with the
        // anchor kept selects just that text, and repeating the command works on it again. This
        // holds even when the length changes, as with "straße", which becomes "STRASSE".
        c.setPosition(start, QTextCursor::KeepAnchor);
        e->setTextCursor(c);
    }));
    // The break is a property of the paragraph and puts it at the top of a page; no character is
    // inserted, so the command below can take it back by resetting the policy.
    on("rvActionInsertPageBreak", blockFormat([](QTextBlockFormat &f) { f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore); }));
    on("rvActionRemovePageBreak", blockFormat([](QTextBlockFormat &f) { f.setPageBreakPolicy(QTextFormat::PageBreak_Auto); }));
    // Font
    on("rvActionFonts", [this] { AskFont(); });
    // Weights above Bold also count as bold and go back to Normal.
    on("rvActionFontBold", charFormat([e](QTextCharFormat &f) { f.setFontWeight(e->fontWeight() >= QFont::Bold ? QFont::Normal : QFont::Bold); }));
    on("rvActionFontItalic", charFormat([e](QTextCharFormat &f) { f.setFontItalic(!e->fontItalic()); }));
    on("rvActionFontUnderline", charFormat([e](QTextCharFormat &f) { f.setFontUnderline(!e->fontUnderline()); }));
    on("rvActionFontStrikeout", charFormat([e](QTextCharFormat &f) { f.setFontStrikeOut(!e->currentCharFormat().fontStrikeOut()); }));
    on("rvActionFontOverline", charFormat([e](QTextCharFormat &f) { f.setFontOverline(!e->currentCharFormat().fontOverline()); }));
    // Changes only how the letters are drawn; the text itself stays, unlike with rvActionCharCase.
    on("rvActionFontAllCaps", charFormat([e](QTextCharFormat &f) {
        f.setFontCapitalization(e->currentCharFormat().fontCapitalization() == QFont::AllUppercase ? QFont::MixedCase
                                                                                                  : QFont::AllUppercase);
    }));
    // The two factors undo each other: 20 points shrink to 16, and 16 * 1.25 is 20 again.
    on("rvActionFontShrink", fontSize(0.8, true));
    on("rvActionFontGrow", fontSize(1.25, true));
    on("rvActionFontShrinkOnePoint", fontSize(-1, false));
    on("rvActionFontGrowOnePoint", fontSize(1, false));
    on("rvActionFontColor", edit([this, e] {
        QColor c = e->textColor();
        if (AskColour(c))
            e->setTextColor(c);
    }));
    on("rvActionFontBackColor", edit([this, e] {
        QColor c = e->textBackgroundColor();
        if (AskColour(c))
            e->setTextBackgroundColor(c);
    }));
    // Choosing the position the text already has returns it to normal. Both commands set the same
    // property, so text is never subscript and superscript at once.
    const auto script = [e](QTextCharFormat::VerticalAlignment v) {
        return [e, v](QTextCharFormat &f) {
            f.setVerticalAlignment(e->currentCharFormat().verticalAlignment() == v ? QTextCharFormat::AlignNormal : v);
        };
    };
    on("rvActionSubscript", charFormat(script(QTextCharFormat::AlignSubScript)));
    on("rvActionSuperscript", charFormat(script(QTextCharFormat::AlignSuperScript)));
    // Paragraph
    on("rvActionParagraph", [this] { AskParagraph(); });
    const auto align = [e, edit](Qt::Alignment a) { return edit([e, a] { e->setAlignment(a); }); };
    on("rvActionAlignLeft", align(Qt::AlignLeft));
    on("rvActionAlignCenter", align(Qt::AlignHCenter));
    on("rvActionAlignRight", align(Qt::AlignRight));
    on("rvActionJustify", align(Qt::AlignJustify));
    on("rvActionParaList", toggleList(QTextListFormat::ListDisc));
    on("rvActionParaBullets", toggleList(QTextListFormat::ListDisc));
    on("rvActionParaNumbering", toggleList(QTextListFormat::ListDecimal));
    // Switches how the editor shows the text and not the document, so it also works when
    // read-only.
    on("rvActionWordWrap", [e] {
        e->setLineWrapMode(e->lineWrapMode() == QTextEdit::NoWrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    });
    // The new level is worked out from the caret's paragraph and given to all selected ones, so
    // paragraphs with different indents end up alike. Level 0 stays 0.
    on("rvActionIndentDec", blockFormat([e](QTextBlockFormat &f) { f.setIndent(std::max(0, e->textCursor().blockFormat().indent() - 1)); }));
    on("rvActionIndentInc", blockFormat([e](QTextBlockFormat &f) { f.setIndent(e->textCursor().blockFormat().indent() + 1); }));
    // Percent of the natural line height, so 150 gives one and a half lines at any font size.
    const auto spacing = [](int percent) {
        return [percent](QTextBlockFormat &f) { f.setLineHeight(percent, QTextBlockFormat::ProportionalHeight); };
    };
    on("rvActionLineSpacing100", blockFormat(spacing(100)));
    on("rvActionLineSpacing150", blockFormat(spacing(150)));
    on("rvActionLineSpacing200", blockFormat(spacing(200)));
    on("rvActionParaColor", edit([this, e] {
        QColor c = e->textCursor().blockFormat().background().color();
        if (!AskColour(c))
            return;
        QTextBlockFormat f;
        f.setBackground(c);
        e->textCursor().mergeBlockFormat(f);
    }));
    // Format
    on("rvActionColor", edit([this, e] {
        // The root frame holds the whole document, so its background is the page colour.
        // setFrameFormat replaces the format as a whole, which is why the existing one is changed
        // and set back; a fresh one would lose the margins.
        QTextFrame *root = e->document()->rootFrame();
        QTextFrameFormat f = root->frameFormat();
        QColor c = f.background().color();
        if (!AskColour(c))
            return;
        f.setBackground(c);
        root->setFrameFormat(f);
    }));
    on("rvActionFillColor", edit([this, e] {
        QTextCursor c = e->textCursor();
        QColor colour = Qt::white;
        if (!AskColour(colour))
            return;
        // Inside a table the colour goes to the selected cells, elsewhere to the paragraphs.
        if (c.currentTable()) {
            ForEachSelectedCell(c, [&colour](QTextTableCell &cell) {
                // Begins with the cell's own format, because setFormat replaces all of it and
                // would otherwise drop borders and alignment.
                QTextTableCellFormat f = cell.format().toTableCellFormat();
                f.setBackground(colour);
                cell.setFormat(f);
            });
        } else {
            QTextBlockFormat f;
            f.setBackground(colour);
            c.mergeBlockFormat(f);
        }
    }));
    // Insert
    on("rvActionInsertPicture", [this] { InsertPicture(); });
    // The line is an empty paragraph of its own with a ruler across the full width. Text behind
    // the caret moves on to the paragraph after it, where the caret ends up.
    on("rvActionInsertHLine", edit([e] {
        QTextCursor c = e->textCursor();
        c.insertBlock();
        QTextBlockFormat f;
        f.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth, QTextLength(QTextLength::PercentageLength, 100));
        c.setBlockFormat(f);
        // The plain format is passed on purpose: insertBlock without one copies the current
        // paragraph's format and would draw a second line.
        c.insertBlock(QTextBlockFormat());
        e->setTextCursor(c);
    }));
    on("rvActionInsertHyperlink", edit([this] {
        QString target;
        // The callback may be unset, so it is tested before the call. When it gives false the
        // document stays as it is.
        if (OnAskHyperlink && OnAskHyperlink(target))
            InsertDvHyperlink(target);
    }));
    on("rvActionInsertTable", [this] { AskInsertTable(); });
    // Table
    const auto table = [e, edit](std::function<void(QTextTable &, int, int, int, int)> work) {
        // Gives work the table and the selected block as first row, first column, row count and
        // column count; outside a table the command does nothing.
        return edit([e, work = std::move(work)] {
            QTextTable *t = nullptr;
            int row = 0, column = 0, rows = 0, columns = 0;
            if (SelectedCells(e->textCursor(), t, row, column, rows, columns))
                work(*t, row, column, rows, columns);
        });
    };
    on("rvActionTableInsertColLeft", table([](QTextTable &t, int, int column, int, int) { t.insertColumns(column, 1); }));
    // Inserts before the given index, so the index just past the block is used: with columns 1 and
    // 2 selected, the new one becomes column 3, while the command above would insert at 1.
    on("rvActionTableInsertColRight", table([](QTextTable &t, int, int column, int, int columns) { t.insertColumns(column + columns, 1); }));
    on("rvActionTableInsertRowsAbove", table([](QTextTable &t, int row, int, int, int) { t.insertRows(row, 1); }));
    on("rvActionTableInsertRowsBelow", table([](QTextTable &t, int row, int, int rows, int) { t.insertRows(row + rows, 1); }));
    on("rvActionTableDeleteRows", table([](QTextTable &t, int row, int, int rows, int) { t.removeRows(row, rows); }));
    on("rvActionTableDeleteCols", table([](QTextTable &t, int, int column, int, int columns) { t.removeColumns(column, columns); }));
    // Qt removes the table itself once all its rows are removed.
    on("rvActionTableDeleteTable", table([](QTextTable &t, int, int, int, int) { t.removeRows(0, t.rows()); }));
    on("rvActionTableMergeCells", table([](QTextTable &t, int row, int column, int rows, int columns) {
        t.mergeCells(row, column, rows, columns);
    }));
    // Qt splits only cells that were merged: one spanning 2 by 2 becomes four cells again, while
    // an ordinary cell stays as it is.
    on("rvActionTableSplitCells", table([](QTextTable &t, int row, int column, int, int) { t.splitCell(row, column, 1, 1); }));
    // Any border goes to 0 and none goes to 1, so a wider border comes back as 1 after two clicks.
    on("rvActionTableGrid", table([](QTextTable &t, int, int, int, int) {
        QTextTableFormat f = t.format();
        f.setBorder(f.border() > 0 ? 0 : 1);
        t.setFormat(f);
    }));
    // Everything this editor cannot do is not offered.
    for (const auto &[name, action] : Resource->Actions)
        action->setVisible(handled.count(name) > 0 || action == Resource->Action2 || action == Resource->Action3);

    // The table's submenus: selecting, aligning the cells' contents and their borders.
    const QList<QAction *> select = Resource->mitTableSelect->actions();
    // Matched by position to the entries of mitTableSelect: table, column, row, cell. A change of
    // order in that menu must be made here too. Selecting changes nothing in the document, so
    // these are not wrapped in edit.
    const std::function<void()> selectRuns[] = {
        [e] {
            QTextCursor c = e->textCursor();
            if (QTextTable *t = c.currentTable()) {
                c.setPosition(t->firstPosition());
                c.setPosition(t->lastPosition(), QTextCursor::KeepAnchor);
                e->setTextCursor(c);
            }
        },
        [e] {
            QTextCursor c = e->textCursor();
            if (QTextTable *t = c.currentTable()) {
                const int column = t->cellAt(c).column();
                // Runs from the column's top cell to its bottom one. Qt treats a selection across
                // cells as a rectangle, so only this column is selected and not the cells that lie
                // between in the text.
                c.setPosition(t->cellAt(0, column).firstPosition());
                c.setPosition(t->cellAt(t->rows() - 1, column).lastPosition(), QTextCursor::KeepAnchor);
                e->setTextCursor(c);
            }
        },
        [e] {
            QTextCursor c = e->textCursor();
            if (QTextTable *t = c.currentTable()) {
                const int row = t->cellAt(c).row();
                c.setPosition(t->cellAt(row, 0).firstPosition());
                c.setPosition(t->cellAt(row, t->columns() - 1).lastPosition(), QTextCursor::KeepAnchor);
                e->setTextCursor(c);
            }
        },
        [e] {
            QTextCursor c = e->textCursor();
            if (QTextTable *t = c.currentTable()) {
                const QTextTableCell cell = t->cellAt(c);
                c.setPosition(cell.firstPosition());
                c.setPosition(cell.lastPosition(), QTextCursor::KeepAnchor);
                e->setTextCursor(c);
            }
        }};
    // Pairs entries with commands by index and stops at the shorter of the two. Each connection
    // keeps its own copy of the command, since the arrays end with this function. Receivers are
    // dropped and the editor is checked as in on.
    const auto bindMenu = [this, e](const QList<QAction *> &actions, const std::function<void()> *runs, int count) {
        for (int i = 0; i < actions.size() && i < count; ++i) {
            disconnect(actions[i], &QAction::triggered, nullptr, nullptr);
            connect(actions[i], &QAction::triggered, e, [this, e, run = runs[i]] {
                if (FRichViewEdit == e)
                    run();
            });
        }
    };
    bindMenu(select, selectRuns, 4);
    // Changes each selected cell's existing format and writes it back, so that alignment and
    // borders set by separate commands add up.
    const auto cells = [e, edit](std::function<void(QTextTableCellFormat &)> change) {
        return std::function<void()>(edit([e, change = std::move(change)] {
            ForEachSelectedCell(e->textCursor(), [&change](QTextTableCell &cell) {
                QTextTableCellFormat f = cell.format().toTableCellFormat();
                change(f);
                cell.setFormat(f);
            });
        }));
    };
    // In the order of the menu's entries: top, middle, bottom, normal.
    const std::function<void()> alignRuns[] = {
        cells([](QTextTableCellFormat &f) { f.setVerticalAlignment(QTextCharFormat::AlignTop); }),
        cells([](QTextTableCellFormat &f) { f.setVerticalAlignment(QTextCharFormat::AlignMiddle); }),
        cells([](QTextTableCellFormat &f) { f.setVerticalAlignment(QTextCharFormat::AlignBottom); }),
        cells([](QTextTableCellFormat &f) { f.setVerticalAlignment(QTextCharFormat::AlignNormal); })};
    bindMenu(Resource->mitTableAlignCellContents->actions(), alignRuns, 4);
    // In the order of the menu's entries: left, top, right, bottom, all, none. The single sides
    // add up, so left and then top leaves both, while the last one sets all four to 0.
    const std::function<void()> borderRuns[] = {
        cells([](QTextTableCellFormat &f) { f.setLeftBorder(1); }),
        cells([](QTextTableCellFormat &f) { f.setTopBorder(1); }),
        cells([](QTextTableCellFormat &f) { f.setRightBorder(1); }),
        cells([](QTextTableCellFormat &f) { f.setBottomBorder(1); }),
        cells([](QTextTableCellFormat &f) { f.setBorder(1); }),
        cells([](QTextTableCellFormat &f) { f.setBorder(0); })};
    bindMenu(Resource->mitTableCellBorders->actions(), borderRuns, 6);
}
