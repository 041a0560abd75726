// The editor's commands that reach beyond the form: the marker syntax check, the field editor, template
// texts (request 152), the tables box (34), generated table templates, preview and print of the sections.

#include "Client/reports/RVARibbonFrm.h"

#include "Client/helpers/kLocalization.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kOtherHelpers.h"
#include "Client/helpers/kProjectFolders.h"
#include "Client/reports/TksDMRichText.h"
#include "Client/session/kNetClientCalls.h"
#include "Client/helpers/kWizardLaunchers.h"
#include "Client/session/kInputDispatcher.h"
#include "Client/reports/kRVXMLParser.h"
#include "Client/reports/kReportGen.h"
#include "Client/reports/kReportRunner.h"
#include "Client/session/TksDM.h"
#include "Client/session/kServerPrinting.h"
#include "Client/transport/TNetClient.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/richtext/RichViewEdit.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/Variant.h"
#include "Platform/ui/DialogService.h"
#include "Platform/xml/XMLDocument.h"
#include "Platform/xml/XMLTree.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QMenu>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

namespace {

// The reader keeps the item of an empty paragraph in its block format: attributes (with its tag) first.
constexpr int kRVEmptyParagraphItem = RvProp::Filler + 0x41;

// One item of a flow as the check sees it.
struct TRVCheckItem
{
    // Pos and Len are document positions, so Pos to Pos + Len can be selected directly; a table
    // and an empty paragraph keep Len 0.
    int Pos = 0, Len = 0;
    QString Text, Target;
    QTextCharFormat Format;
    QTextTable *Table = nullptr;
    QTextBlock EmptyBlock; // valid for an empty paragraph
};

// The attribute list alternates names and values, hence the steps of two: a list of style, 1, tag,
// X gives X. Without a tag, the anchor of the paragraph's own character format is the target.
QString EmptyParagraphTarget(const QTextBlock &b)
{
    const QStringList attrs = b.blockFormat().property(kRVEmptyParagraphItem).toStringList();
    for (int i = 0; i + 1 < attrs.size(); i += 2)
        if (attrs[i] == u"tag")
            return attrs[i + 1];
    return b.charFormat().anchorHref();
}

// Flattens one level of a frame into items in document order. A table becomes a single item and is
// not entered here; TableCells calls this again for each of its cells. The result is a snapshot:
// its positions no longer hold once text is moved.
std::vector<TRVCheckItem> FlowItems(QTextFrame::iterator it, QTextFrame::iterator end)
{
    std::vector<TRVCheckItem> out;
    for (; it != end; ++it) {
        if (auto *table = qobject_cast<QTextTable *>(it.currentFrame())) {
            TRVCheckItem t;
            t.Table = table;
            t.Pos = table->firstPosition();
            out.push_back(t);
            continue;
        }
        // At a frame that is no table the current block is invalid, so such a frame is passed over
        // together with the filler paragraphs.
        const QTextBlock b = it.currentBlock();
        if (!b.isValid() || b.blockFormat().boolProperty(RvProp::Filler))
            continue;
        // A block's length includes its paragraph separator, so an empty paragraph has length 1.
        // It has no fragments, and without this branch it would yield no item and its target would
        // go unseen.
        if (b.length() <= 1) {
            TRVCheckItem e;
            e.Pos = b.position();
            e.EmptyBlock = b;
            e.Target = EmptyParagraphTarget(b);
            out.push_back(e);
            continue;
        }
        // Starts anew for each paragraph, so an item never runs across a paragraph break even when
        // both sides have the same format.
        int lastFormat = -1;
        for (auto f = b.begin(); !f.atEnd(); ++f) {
            const QTextFragment fr = f.fragment();
            const QTextCharFormat cf = fr.charFormat();
            // Neighbouring fragments with one format index are one item. A marker therefore counts
            // as split only where the formatting or the paragraph changes inside it.
            if (!out.empty() && fr.charFormatIndex() == lastFormat && !out.back().Table) {
                out.back().Len += fr.length();
                out.back().Text += fr.text();
            } else {
                TRVCheckItem item;
                item.Pos = fr.position();
                item.Len = fr.length();
                item.Format = cf;
                item.Target = cf.anchorHref();
                // Images and other objects start with no text, since their placeholder character
                // says nothing about markers. They remain items, so their link target is still
                // compared with the neighbours'.
                if (!cf.isImageFormat() && cf.objectType() == QTextFormat::NoObject)
                    item.Text = fr.text();
                out.push_back(item);
            }
            lastFormat = fr.charFormatIndex();
        }
    }
    return out;
}

// Counts the "§" signs. Markers are taken to open and close with one, so an item holding whole
// markers has an even count.
int Signs(const QString &text) { return int(text.count(QChar(0xA7))); }

// Checks one flow at a time, the signs first and then the neighbouring links. It is not a pure
// reader: SignsOf moves split markers together and DropTarget clears targets, so the document may
// have changed even when Run returns false.
class TRVSyntaxCheck
{
public:
    TRVSyntaxCheck(TRichViewEdit *e, bool english) : doc(e->document()), english(english) {}
    // Set by Fail at the first error, which also ends the run; CheckDvSyntax turns the position
    // and length into a selection.
    QString Error;
    int ErrorPos = -1, ErrorLen = 0;

    bool Run()
    {
        QTextFrame *root = doc->rootFrame();
        auto top = [root] { return FlowItems(root->begin(), root->end()); };
        // Has to come before the items are collected for the link check, because joining a split
        // marker shifts the positions behind it.
        if (!SignsOf(top))
            return false;
        std::vector<TRVCheckItem> items = top();
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i].Table) {
                // SignsOf passes over tables, so the signs inside the cells are checked only from
                // here on, in the same pass as the top level's links.
                if (!TableCells(items[i].Table))
                    return false;
                continue;
            }
            // The last item has no neighbour to be compared with, so LinkOf is not called for it.
            if (i + 1 < items.size() && !LinkOf(items, i))
                return false;
        }
        return true;
    }

private:
    // Odd "§" counts: a marker split over two items is joined, else the item is the error.
    bool SignsOf(const std::function<std::vector<TRVCheckItem>()> &collect)
    {
        // The items are collected again in each round, because a join changes both their number
        // and their positions. The loop ends when the index passes the current end of the list.
        for (size_t i = 0;; ++i) {
            const std::vector<TRVCheckItem> items = collect();
            if (i >= items.size())
                return true;
            const TRVCheckItem &it = items[i];
            if (it.Table || Signs(it.Text) % 2 == 0)
                continue;
            // Both halves must be odd for a join. With "§fie" and "ld§" the counts are 1 and 1,
            // and the joined "§field§" has 2. If the next item is even, joining would leave the
            // sum odd, so the current item is reported.
            if (i + 1 < items.size() && !items[i + 1].Table && Signs(items[i + 1].Text) % 2 == 1) {
                const TRVCheckItem &next = items[i + 1];
                QTextCursor c(doc);
                // The second half is cut before it is inserted behind the first. It lies after the
                // first half, so the cut leaves it.Pos + it.Len correct.
                c.setPosition(next.Pos);
                c.setPosition(next.Pos + next.Len, QTextCursor::KeepAnchor);
                const QString moved = c.selectedText();
                c.removeSelectedText();
                c.setPosition(it.Pos + it.Len);
                // Inserted with the first half's format, so the next collection sees both halves
                // as one item; the second half loses its own formatting.
                c.insertText(moved, it.Format);
                continue; // after the pair: the joined item is i
            }
            Fail(it, (english ? QStringLiteral("Syntax error: \"") : QStringLiteral("Napačna sintaksa: \"")) + it.Text +
                             QStringLiteral("\"."));
            return false;
        }
    }

    // Two neighbours with one target; an empty item's target is dropped.
    bool LinkOf(std::vector<TRVCheckItem> &items, size_t i)
    {
        TRVCheckItem &it = items[i];
        QString target = it.Target;
        // An empty paragraph shows no text to click, so its target is cleared instead of reported.
        // An empty paragraph with target X followed by a link to X therefore passes. Only formats
        // change here, so the positions in items stay valid.
        if (it.EmptyBlock.isValid() && !target.isEmpty()) {
            DropTarget(it.EmptyBlock);
            target.clear();
        }
        // Two neighbours can share a target only when their formats differ or a paragraph break
        // parts them, since FlowItems has merged the rest.
        if (!target.isEmpty() && items[i + 1].Target == target) {
            Fail(it, (english ? QStringLiteral("Doubled hyperlinks: \"") : QStringLiteral("Podvojene hiperpovezave: \"")) +
                             target + QStringLiteral("\"."));
            return false;
        }
        return true;
    }

    // Runs the same two checks on each cell's flow and calls itself for nested tables. It stops at
    // the first error, which Fail has already stored.
    bool TableCells(QTextTable *table)
    {
        for (int r = 0; r < table->rows(); ++r)
            for (int c = 0; c < table->columns(); ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                // A merged cell is returned for each grid place it covers, but reports its top
                // left one. With a cell over columns 0 and 1, cellAt(0, 1) gives column 0 and is
                // skipped, so the cell is checked once.
                if (cell.row() != r || cell.column() != c)
                    continue;
                // Looks the cell up at each call, so that SignsOf gets the bounds as they are
                // after its own edits.
                auto collect = [table, r, c] {
                    const QTextTableCell now = table->cellAt(r, c);
                    return FlowItems(now.begin(), now.end());
                };
                if (!SignsOf(collect))
                    return false;
                std::vector<TRVCheckItem> items = collect();
                for (size_t i = 0; i < items.size(); ++i) {
                    if (items[i].Table) {
                        if (!TableCells(items[i].Table))
                            return false;
                    } else if (i + 1 < items.size() && !LinkOf(items, i)) {
                        return false;
                    }
                }
            }
        return true;
    }

    // Clears both places that EmptyParagraphTarget reads: the tag in the block format and the
    // anchor in the character format. Clearing just the tag would let the anchor take its place.
    void DropTarget(const QTextBlock &b)
    {
        QTextCursor c(b);
        QTextBlockFormat bf = b.blockFormat();
        QStringList attrs = bf.property(kRVEmptyParagraphItem).toStringList();
        for (int i = 0; i + 1 < attrs.size(); i += 2)
            if (attrs[i] == u"tag") {
                // Removes the name and its value together, which keeps the rest of the list in
                // pairs.
                attrs.remove(i, 2);
                break;
            }
        if (bf.hasProperty(kRVEmptyParagraphItem)) {
            bf.setProperty(kRVEmptyParagraphItem, attrs);
            c.setBlockFormat(bf);
        }
        QTextCharFormat cf = b.charFormat();
        cf.setAnchor(false);
        cf.setAnchorHref(QString());
        c.setBlockCharFormat(cf);
    }

    void Fail(const TRVCheckItem &it, const QString &message)
    {
        Error = message;
        ErrorPos = it.Pos;
        ErrorLen = it.Len;
    }

    QTextDocument *doc;
    bool english;
};

// An empty language counts as Slovenian; a name other than "Slovenian" gives the English messages.
bool RVEnglishUI(const QString &language) { return !language.isEmpty() && language != u"Slovenian"; }

} // namespace

// Runs the check and returns whether it passed. After success the caret goes back to where it was;
// after an error the faulty item is selected, so that the user sees what the message refers to. A
// read-only editor gets false without a message.
bool TRVEditor::CheckDvSyntax(bool showError)
{
    if (IsReadOnly)
        return false;
    // A text cursor is adjusted by the document when text moves, so this one still marks the
    // user's place after split markers were joined; a plain number would not.
    const QTextCursor remembered = RichViewEdit1->textCursor();
    QTextCursor start(RichViewEdit1->document());
    RichViewEdit1->setTextCursor(start);
    TRVSyntaxCheck check(RichViewEdit1, RVEnglishUI(Language));
    bool ok = false;
    try {
        ok = check.Run();
    } catch (const std::exception &e) {
        if (showError) {
            TMessageBoxRequest r;
            r.Owner = this;
            r.Caption = LocalizeText(442, QStringLiteral("Obvestilo"));
            r.Text = QString::fromUtf8(e.what());
            r.Flags = MB_OK | MB_ICONINFORMATION;
            Dialogs().MessageBox(r);
        }
        return false;
    }
    TMessageBoxRequest r;
    r.Owner = this;
    if (ok) {
        RichViewEdit1->setTextCursor(remembered);
        r.Caption = LocalizeText(442, QStringLiteral("Obvestilo"));
        r.Text = RVEnglishUI(Language) ? QStringLiteral("No errors.") : QStringLiteral("Ni napak.");
        r.Flags = MB_OK | MB_ICONINFORMATION;
    } else {
        QTextCursor c(RichViewEdit1->document());
        c.setPosition(check.ErrorPos);
        // Selects the item from its start to its end: position 12 with length 7 selects 12 to 19.
        c.setPosition(check.ErrorPos + check.ErrorLen, QTextCursor::KeepAnchor);
        RichViewEdit1->setTextCursor(c);
        r.Caption = LocalizeText(443, QStringLiteral("Pozor"));
        r.Text = check.Error;
        r.Flags = MB_OK | MB_ICONWARNING;
    }
    // Stored even when showError is false, so that a caller who suppressed the box can still get
    // at the result text.
    LastSyntaxMessage = r.Text;
    if (showError)
        Dialogs().MessageBox(r);
    return ok;
}

// ---- the field editor ------------------------------------------------------------------------------------

void TRVEditor::EditField()
{
    if (IsReadOnly)
        return;
    try {
        // The hyperlink at the caret: its whole run and target.
        QTextCursor c = RichViewEdit1->textCursor();
        const QTextBlock b = c.block();
        int from = -1, to = -1;
        QString target;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            // Both ends count as inside, so a caret just behind a link still edits it. Where two
            // links meet, as 10 to 15 and 15 to 20 with the caret at 15, the first one wins.
            if (c.position() >= f.position() && c.position() <= f.position() + f.length() &&
                !f.charFormat().anchorHref().isEmpty()) {
                from = f.position();
                to = f.position() + f.length();
                target = f.charFormat().anchorHref();
                break;
            }
        }
        // Each id is followed by a semicolon, the last one too: views 12 and 34 give "12;34;".
        QString otherViews;
        for (const TTableEntry &t : Tables)
            otherViews += QString::number(t.ksViewId) + u';';
        QString edited;
        // When this step is set it replaces the call to the syntax editor, and neither the
        // metadata refresh nor the client is needed.
        if (OpenSyntaxEditorStep) {
            edited = OpenSyntaxEditorStep(target, ksViewId, otherViews);
        } else {
            RefreshSyntaxEditorMetadata();
            const std::unique_ptr<TNetClient> client = NewShortLivedNetClient();
            // Without a view (-1) the call leaves out the list of the other tables' views.
            edited = ksViewId == -1 ? client->OpenSyntaxEditor(0, target, ksViewIdPath, -1, false, false)
                                    : client->OpenSyntaxEditor(0, target, ksViewIdPath, ksViewId, true, false, true,
                                                               otherViews);
        }
        // An empty answer changes nothing, so a target cannot be emptied this way.
        if (edited.isEmpty())
            return;
        if (from >= 0) {
            QTextCursor link(RichViewEdit1->document());
            link.setPosition(from);
            link.setPosition(to, QTextCursor::KeepAnchor);
            // Only the target is set in this format, so the merge keeps the font, colour and
            // visible text of the link.
            QTextCharFormat f;
            f.setAnchorHref(edited);
            link.mergeCharFormat(f);
        } else {
            InsertDvHyperlink(edited, edited);
        }
    } catch (...) {
        // The hyperlink stays as it was.
    }
}

// ---- template texts (152) ------------------------------------------------------------------------------------

void TRVEditor::LoadTemplateTexts()
{
    InsertTextMenu->clear();
    TksDM *dm = ksDM;
    bool any = false;
    if (dm) {
        if (EditorType == 2) {
            dm->SetToWorkRequest(152, 710, kdsDocumentVersionId);
            dm->WorkRequest.Body().Set_Master_ksLayoutId(-1);
            dm->WorkRequest.Body().Set_Master_RequiredFields(QString());
        } else {
            dm->SetToWorkRequest(152, ksViewId, -1);
            dm->WorkRequest.Body().Set_Master_ksLayoutId(-1);
            dm->WorkRequest.Body().Set_Master_RequiredFields(MasterConnection);
            dm->WorkRequest.Body().Set_DetailViewPosition(ksViewSpecId);
        }
        if (dm->DoServerRequest(dm->WorkRequest) && EditorType == 2) {
            // For this editor type the view and record come from the answer. InsertTemplateText
            // sends both back, so this method has to run before it.
            ksViewId = dm->WorkRequest.Body().Master_ksViewId();
            Source_PositionId = dm->WorkRequest.Body().MasterViewPosition();
        }
        const IXMLPrintFieldList fields = dm->WorkRequest.Body().PrintProcessor().PrintField();
        for (int i = 0; i < fields.Count(); ++i) {
            const QString caption = fields[i].FieldName();
            // DataType carries the id of the text here, and FieldName its caption. The id is
            // captured by value and so outlives the request.
            const int id = fields[i].DataType();
            QAction *a = InsertTextMenu->addAction(caption, this, [this, id] { InsertTemplateText(id); });
            a->setData(id);
            any = true;
        }
        fields.Clear();
    }
    // Without a session or without texts the command is hidden.
    Command(QStringLiteral("actInsertText"))->setVisible(any);
}

namespace {

// The "field" markers of an inserted text filled from the editor's record; other markers stay.
void EvaluateTemplateFields(TXMLTag &document, TClientDataSet *cds, int ksViewId, int position)
{
    // The parser walks the tags and asks the callback for each value; the callback reads the
    // current record of cds. A field that is not found, or a missing cds, gives an empty value.
    TkRVXMLParser parser;
    parser.ksViewId = ksViewId;
    parser.PositionId = position;
    parser.OnGetValue = [cds](TkRVXMLParser *Sender, const QString &FieldKind, const QString &FieldName, QString &Value) {
        Value.clear();
        if (!cds || FieldKind.compare(QLatin1String("field"), Qt::CaseInsensitive) != 0)
            return;
        // Strips the marker down to the bare field name: "§field:cl:Name§" becomes "§cl:Name§",
        // then "cl:Name", then "Name".
        QString name = FieldName;
        name.remove(QStringLiteral("field:"));
        name.remove(QChar(0xA7));
        name.remove(QStringLiteral("cl:"));
        if (TField *field = cds->FindField(name))
            Value = Sender->GetFieldText(cds, field, Variant());
    };
    parser.FindAndEvaluate_XmlTag(&document, QStringLiteral("field"), nullptr, -1, -1, QString(), false);
}

} // namespace

// Fetches one text by its id, fills its fields from the current record and inserts it. The
// position -1 stands for no record.
void TRVEditor::InsertTemplateText(int textId)
{
    TksDM *dm = ksDM;
    if (IsReadOnly || !dm)
        return;
    int position = -1;
    if (EditorType == 2) {
        position = Source_PositionId;
    } else if (CDS && dm->ksViewCDS && dm->LocateView(ksViewId, false)) {
        // The located view's row names the key field, and that field's value in the editor's data
        // is the record id. LocateView must come first, since it puts ksViewCDS on the right row.
        const TField *key = dm->ksViewCDS->FindField(QStringLiteral("PrimaryIndexFields"));
        const TField *field = key ? CDS->FindField(key->AsString()) : nullptr;
        bool ok = false;
        position = field ? field->AsString().toInt(&ok) : -1;
        // A failed conversion yields 0, which could pass for a record id, so it is turned into -1.
        if (!ok)
            position = -1;
    }
    dm->SetToWorkRequest(152, ksViewId, position);
    const IXMLBody body = dm->WorkRequest.Body();
    body.Set_Master_ksLayoutId(textId);
    body.Set_Master_RequiredFields(QString());
    body.Set_DetailViewPosition(-1);
    body.Set_MasterViewIsInsert(EditorType == 2 ? 0 : 1);
    if (!dm->DoServerRequest(dm->WorkRequest))
        return;
    // The text comes back in the same body field that was emptied for the request.
    const QString text = dm->WorkRequest.Body().Master_RequiredFields();
    TXMLTree tree;
    tree.LoadFromBytes(text.toUtf8());
    TXMLTag *root = tree.DocumentElement();
    // An answer that is no rvxml document is dropped, and nothing is inserted.
    if (!root || root->Name() != u"rvxml")
        return;
    if (TXMLTag *document = root->GetTagByName(QStringLiteral("document")))
        EvaluateTemplateFields(*document, CDS, ksViewId, position);
    // Saved from the tree and not from the received text, because the evaluated fields exist only
    // in the tree.
    RichViewEdit1->InsertRvxml(tree.SaveToBytes());
}

// ---- tables (34) and generated table templates ------------------------------------------------------------

void TRVEditor::SetTables(const std::vector<TTableEntry> &tables)
{
    Tables = tables;
    TablesBox->clear();
    for (const TTableEntry &t : tables)
        TablesBox->addItem(t.Name);
    Command(QStringLiteral("actInsertTemplateTable"))->setEnabled(TablesBox->count() > 0);
}

// Asks the server for the tables of the current report. Report and view must be located first: the
// view id is read from the report's row and the module id from the view's row.
void TRVEditor::FillTablesBox()
{
    TksDM *dm = ksDM;
    if (IsReadOnly || !dm || !dm->ksReportCDS)
        return;
    if (!LocateReport(dm->ksReportCDS.get(), ksReportId, false, nullptr, {}, QString()))
        return;
    const TField *viewField = dm->ksReportCDS->FindField(QStringLiteral("ksViewId"));
    const int view = viewField ? viewField->AsString().toInt() : -1;
    if (!dm->LocateView(view, false))
        return;
    dm->SetToWorkRequest(34, view, 1);
    const IXMLBody body = dm->WorkRequest.Body();
    const IXMLPrintProcessor pp = body.PrintProcessor();
    pp.Set_ksReportId(ksReportId);
    pp.Set_PrintMode(4);
    pp.Set_ReportPurpose(7);
    pp.Set_Language(dm->Language);
    const TField *module = dm->ksViewCDS->FindField(QStringLiteral("ksProgramModuleId"));
    body.Set_ksProgramModuleId(module ? module->AsString().toInt() : -1);
    body.FilterValues().Clear();
    dm->AddAllGlobalFilters(dm->WorkRequest);
    pp.Print_Id().Clear();
    pp.Print_Id().Add(0);
    if (!dm->DoServerRequest(dm->WorkRequest))
        return;
    // WorkRequest is reused by later requests, so the reply is copied for GenerateTemplateTable,
    // which may run much later.
    TablesReply = std::make_unique<TXMLDocument>();
    TablesReply->LoadFromXML(dm->WorkRequest.XML());
    std::vector<TTableEntry> tables;
    const IXMLPrintTableList list = dm->WorkRequest.Body().PrintProcessor().PrintTable();
    for (int i = 0; i < list.Count(); ++i)
        tables.push_back({list[i].FieldName(), list[i].Master_ksViewId(), list[i].Master_ksLayoutId()});
    SetTables(tables);
}

// Generates the table chosen in the box as a template and inserts it at the caret.
void TRVEditor::GenerateTemplateTable(bool SimpleTable, bool ForEmail)
{
    TksDM *dm = ksDM;
    const int index = TablesBox->currentIndex();
    // An empty box has index -1. The upper bound guards the access to Tables below.
    if (IsReadOnly || !dm || index < 0 || index >= int(Tables.size()))
        return;
    const TTableEntry &table = Tables[size_t(index)];
    TkReportGenerator generator(dm);
    // The table is picked by its place in the reply, which works because FillTablesBox kept the
    // order of the reply's list.
    generator.PrIndex = index;
    generator.UserBinCode = -1;
    generator.ksViewId = table.ksViewId;
    generator.ksLayoutId = table.ksLayoutId;
    generator.ksReportId = ksReportId;
    generator.Report_Language = dm->Language;
    generator.DefaultTotalColumnCaption = dm->DoLocalize(1145, QStringLiteral("Skupaj"));
    generator.DefaultSubTotalColumnsCaptions = dm->DoLocalize(1146, QStringLiteral("Skupaj"));
    generator.PrintMode = 4;
    generator.DMx_Print = false;
    // The tables' definitions as the tables box got them.
    const IXMLRequest reply = TablesReply ? GetRequest(*TablesReply) : dm->WorkRequest;
    generator.PrintProcessor = reply.Body().PrintProcessor();
    generator.TransposeFields = reply.Body().TransposeFields();
    GiveGeneratorSessionData(generator, *dm);
    generator.CreateTableTemplate = true;
    generator.CreateTableTemplate_PageWidth = 10000;
    generator.CreateTableTemplate_UnitsAreTweeps = RichViewEdit1->Style.Twips();
    generator.CreateTableTemplate_Simple = SimpleTable;
    generator.CreateTableTemplate_ForEmail = ForEmail;
    const QTextBlockFormat paragraph = RichViewEdit1->textCursor().blockFormat();
    // The left margin of the caret's paragraph goes along as text, converted from pixels to the
    // unit of the editor's style and rounded.
    generator.DocumentData = QString::number(qRound(RichViewEdit1->Style.FromPixels(paragraph.leftMargin())));
    generator.GenerateReport();
    // Despite its name this member holds the generated rvxml itself, not a path; it is passed on
    // as content. When it is empty nothing is inserted.
    if (!generator.FGeneratedFileName.isEmpty())
        RichViewEdit1->InsertRvxml(generator.FGeneratedFileName.toUtf8());
}

// ---- preview and print of the sections -------------------------------------------------------------------

void TRVEditor::CustomPrintOrPreview(int ReportPurpose, int PrintMode)
{
    TksDM *dm = ksDM;
    if (!dm || EditorType != 2)
        return;
    // The document's record and report.
    dm->SetToWorkRequest(152, 710, kdsDocumentVersionId);
    dm->WorkRequest.Body().Set_Master_ksLayoutId(-1);
    dm->WorkRequest.Body().Set_Master_RequiredFields(QString());
    if (!dm->DoServerRequest(dm->WorkRequest))
        return;
    const IXMLBody answer = dm->WorkRequest.Body();
    // The ids are copied out now, because the second request overwrites WorkRequest.
    const int viewId = answer.Master_ksViewId();
    const int recordId = answer.MasterViewPosition();
    const int reportId = answer.PrintProcessor().ksReportId();
    TClientDataSet *reports = dm->ksReportCDS.get();
    if (!reports || !LocateReport(reports, reportId, false, nullptr, {}, QString()))
        return;
    dm->LocateView(viewId, false);

    // The sections the report has; print pre-selects those it prints by default, preview all of them.
    QStringList offered, captions, chosen;
    for (int i = 0; i < kRvxmlSectionCount; ++i) {
        const TRvxmlSection &section = kRvxmlSections[i];
        const TField *field = reports->FindField(QLatin1String(section.ReportField));
        // A section whose report field is missing or empty is not offered.
        if (!field || field->AsString().isEmpty())
            continue;
        offered << QString::number(i);
        captions << QString::fromUtf8(section.Caption);
        const TField *flag = reports->FindField(QLatin1String(section.Flag));
        // A missing flag counts as set. With sections 0, 2 and 3 offered and only the flag of 2
        // off, PrintMode 2 starts with "0;3" and other modes with "0;2;3".
        if (!flag || flag->AsString() == u"1" || PrintMode != 2)
            chosen << QString::number(i);
    }
    // With a single section there is nothing to choose, so it is taken even if its flag is off.
    if (offered.size() > 1) {
        TInputValueRequest ask;
        ask.Sender = this;
        ask.Title = QStringLiteral("Izberite polja za izpis");
        ask.SubTitle = QStringLiteral("Polja");
        ask.PriorBtnEnabled = false;
        ask.Sfk = 87;
        ask.ksViewSpecId = -1;
        ask.Value = chosen.join(u';');
        ask.DisplayWidth = 150;
        ask.MemoLines = 10;
        ask.PickValues = offered.join(u';');
        ask.PickList = captions.join(u';');
        ask.EmptyOk = true;
        ask.Sizable = false;
        ask.DoConvertOverVariables = true;
        ask.FixedValue = false;
        const int answered = RichTextFieldWizard() ? RichTextFieldWizard()(ask) : InputValueWizard(ask);
        // Anything but 1 ends the command before the print data is requested. The choice itself
        // comes back in ask.Value.
        if (answered != 1)
            return;
        chosen = ask.Value.split(u';', Qt::SkipEmptyParts);
    } else {
        chosen = offered;
    }
    // A report without sections of its own leaves the document whole: excluding all would print it blank.
    QString excluded;
    for (int i = 0; i < kRvxmlSectionCount && !offered.isEmpty(); ++i)
        if (!chosen.contains(QString::number(i)))
            AppendPrintSection(excluded, QString::fromUtf8(kRvxmlSections[i].Section));

    dm->SetToWorkRequest(34, viewId, -1);
    const IXMLBody body = dm->WorkRequest.Body();
    const IXMLPrintProcessor pp = body.PrintProcessor();
    pp.Set_ksReportId(reportId);
    pp.Set_PrintMode(4);
    pp.Set_ReportPurpose(ReportPurpose);
    pp.Set_Language(dm->Language);
    const TField *module = dm->ksViewCDS ? dm->ksViewCDS->FindField(QStringLiteral("ksProgramModuleId")) : nullptr;
    body.Set_ksProgramModuleId(module ? module->AsString().toInt() : -1);
    body.FilterValues().Clear();
    dm->AddAllGlobalFilters(dm->WorkRequest);
    pp.Print_Id().Clear();
    pp.Print_Id().Add(recordId);
    if (!dm->DoServerRequest(dm->WorkRequest))
        return;

    // The editor's content as it stands, in the session's temporary folder.
    const QString unique = CreateTempFileName(dm->ApplicationId, dm->kuaSessionId);
    const QString temp = unique + QStringLiteral(".xml");
    // Removes both the reserved name and the .xml file on leaving the method, also after an
    // exception. RunReport must therefore be done with the file when it returns.
    const auto removeTemp = ScopeGuard([unique, temp] {
        QFile::remove(temp);
        QFile::remove(unique);
    });
    SaveRVXML(temp);
    TRunReportArgs run;
    run.ViewId = viewId;
    run.LayoutId = -1;
    run.ReportId = reportId;
    // The caller's mode is used here, while the request for the data was sent with mode 4.
    run.PrintMode = PrintMode;
    run.TransposeFields = dm->WorkRequest.Body().TransposeFields();
    run.PrintProcessor = dm->WorkRequest.Body().PrintProcessor();
    run.Copies = 1;
    run.PrinterIndex = -1;
    run.UserBinCode = -1;
    run.RVXMLFileName = temp;
    run.DisabledPrintSections = excluded;
    RunReport(run);
}
