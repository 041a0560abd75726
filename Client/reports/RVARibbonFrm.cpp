/*
 * Implements a rich-text editor widget that loads a document from a caller's stream or from an XML
 * file, lays it out at page width and writes it back to the same place. EditorType selects the
 * route: 0 and 1 use ValueInStream, 2 uses FileName with the parsed file kept in MainXMLTree
 * between load and save. SetData supplies the page settings first, a file may override them while
 * loading, and ApplyPage then puts them on the document. Closing asks CloseQuery, then ends the
 * modal loop or tells the host.
 */
#include "Client/reports/RVARibbonFrm.h"

#include "Client/helpers/kMessageBoxes.h"
#include "Client/reports/RVSpelling.h"
#include "Client/shell/Mainp.h"
#include "Platform/richtext/RichViewEdit.h"
#include "Platform/richtext/RvNative.h"
#include "Platform/rtl/WholeFile.h"
#include "Platform/xml/XMLDocument.h"
#include "Platform/xml/XMLTree.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFile>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>
#include <QTextFrame>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString kDocuments = QStringLiteral("documents"), kOptions = QStringLiteral("options"),
              kVersion = QStringLiteral("kdsDocumentVersionId");

QByteArray ReadWholeFile(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, f.errorString()));
    return f.readAll();
}

// Leaves out untouched when the text is no number, so callers can keep a default in it: " 12 "
// stores 12, "12px" stores nothing and gives false.
bool ReadInt(const QString &text, int &out)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (ok)
        out = v;
    return ok;
}

} // namespace

TRVEditor::TRVEditor(QWidget *parent) : QWidget(parent), MainXMLTree(std::make_unique<TXMLTree>())
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    RichViewEdit1 = new TRichViewEdit(this);
    RichViewEdit1->setObjectName(QStringLiteral("RichViewEdit1"));
    BuildRibbon();
    layout->addWidget(Ribbon);
    layout->addWidget(RichViewEdit1, 1);
}

// Defined in this file, where TXMLTree is a complete type, as deleting the owned tree requires.
TRVEditor::~TRVEditor() = default;

void TRVEditor::SetData(int tEditorType, int tLeftMargin, int tRightMargin, const QString &tPaperSize,
                        const QString &_IsLandscape)
{
    EditorType = tEditorType;
    LeftMargin = tLeftMargin;
    RightMargin = tRightMargin;
    PaperSize = tPaperSize;
    IsLandscape = _IsLandscape;
}

// The factor 5/127 is 1/25.4, millimetres to inches without a rounded constant. For 210 mm at 96
// ppi: 210 * 96 * 5 / 127 = 793.7, giving 794.
int TRVEditor::MMToPixels(double mm, int ppi) { return int(std::nearbyint(mm * ppi * 5 / 127)); }

// Searches the plain text for the first comments="..." without parsing the XML. comments="42"
// gives 42; a missing key, an empty value, no closing quote or a value that is no number gives -1.
int TRVEditor::CommentsDocumentVersionId(const QString &fileText)
{
    const QString key = QStringLiteral("comments=\"");
    const qsizetype at = fileText.indexOf(key);
    if (at < 0)
        return -1;
    const qsizetype from = at + key.size();
    const qsizetype to = fileText.indexOf(u'"', from);
    int id = -1;
    return to > from && ReadInt(fileText.mid(from, to - from), id) ? id : -1;
}

// Fills both the tree and the edit control from one read of the file. Afterwards the tree has an
// rvxml root with the documents, options and version tags, which the later save builds on.
void TRVEditor::LoadRVXML(const QString &fileName)
{
    const QByteArray bytes = ReadWholeFile(fileName);
    MainXMLTree->LoadFromBytes(bytes);
    TXMLTag *root = MainXMLTree->DocumentElement();
    // A file with another root, or none, gets a fresh tree; its bytes still reach the edit control
    // through the single-document branch below.
    if (!root || root->Name() != u"rvxml") {
        MainXMLTree->ClearTags();
        root = MainXMLTree->AddTag(QStringLiteral("rvxml"));
    }
    if (TXMLTag *sections = root->GetTagByName(kDocuments)) {
        // RVXMLContent names the section to edit, so it must be set before this call. A file
        // without that section opens as an empty document.
        if (const TXMLTag *section = sections->GetTagByName(RVXMLContent))
            RichViewEdit1->LoadRVXML(*section);
        else
            RichViewEdit1->Clear();
    } else {
        // The whole single document becomes the section's content.
        root->ClearTags();
        // The old content must leave the tree, or the next save would write it beside the new
        // section under the documents tag.
        root->SetValue(QString());
        RichViewEdit1->LoadFromBytes(bytes);
    }
    RichViewEdit1->DeleteUnusedStyles();
    if (!root->GetTagByName(kDocuments))
        root->AddTag(kDocuments);
    TXMLTag *options = root->GetTagByName(kOptions);
    if (!options)
        options = root->AddTag(kOptions);
    TXMLTag *version = options->GetTagByName(kVersion);
    if (!version)
        version = options->AddTag(kVersion);
    // Options in the file take precedence over the values from SetData; a missing tag or an
    // unreadable margin keeps those values.
    if (const TXMLTag *t = options->GetTagByName(QStringLiteral("LeftMargin")))
        ReadInt(t->Value(), LeftMargin);
    if (const TXMLTag *t = options->GetTagByName(QStringLiteral("RightMargin")))
        ReadInt(t->Value(), RightMargin);
    if (const TXMLTag *t = options->GetTagByName(QStringLiteral("PaperSize")))
        PaperSize = t->Value();
    if (const TXMLTag *t = options->GetTagByName(QStringLiteral("LandScape")))
        IsLandscape = t->Value();
    int stored = -1;
    if (!ReadInt(version->Value(), stored))
        stored = -1;
    // A missing or unreadable version counts as -1. On a difference the file is rewritten at once,
    // so merely opening a document can change it on disk; when the editor's own id is also -1,
    // nothing is written.
    if (stored != kdsDocumentVersionId) {
        version->SetValue(QString::number(kdsDocumentVersionId));
        SaveRVXML(fileName);
    }
    // Loading is not an edit by the user, so the document starts out as unmodified.
    RichViewEdit1->document()->setModified(false);
    // Live spelling starts with the editor form's spelling checker.
}

// Replaces only the section named by RVXMLContent and creates missing tags on the way; other
// sections and the options stay in the tree and are written back with it.
void TRVEditor::SaveRVXML(const QString &fileName)
{
    TXMLTag *root = MainXMLTree->DocumentElement();
    if (!root)
        root = MainXMLTree->AddTag(QStringLiteral("rvxml"));
    TXMLTag *sections = root->GetTagByName(kDocuments);
    if (!sections)
        sections = root->AddTag(kDocuments);
    TXMLTag *section = sections->GetTagByName(RVXMLContent);
    if (!section)
        section = sections->AddTag(RVXMLContent);
    // Emptied first so that the content being saved does not mix with what was loaded or saved
    // before.
    section->ClearTags();
    section->SetValue(QString());
    RichViewEdit1->SaveRVXML(*section);
    WriteWholeFile(fileName, MainXMLTree->SaveToBytes());
}

int TRVEditor::PageWidthPixels() const
{
    // A4 until the report generator's page sizes are here: 210 by 297 millimetres.
    const double widthMM = IsLandscape == u"1" ? 297 : 210;
    const QScreen *screen = this->screen();
    // 96 stands in when the widget has no screen. ApplyPage computes the same value, which keeps
    // margins and page width on one scale.
    const int ppi = screen ? qRound(screen->logicalDotsPerInchX()) : 96;
    return MMToPixels(widthMM, ppi);
}

void TRVEditor::ApplyPage()
{
    const QScreen *screen = this->screen();
    const int ppi = screen ? qRound(screen->logicalDotsPerInchX()) : 96;
    QTextDocument *doc = RichViewEdit1->document();
    QTextFrameFormat rf = doc->rootFrame()->frameFormat();
    rf.setLeftMargin(MMToPixels(LeftMargin, ppi));
    rf.setRightMargin(MMToPixels(RightMargin, ppi));
    // Changing the frame format marks a document as modified; the flag is put back so that layout
    // alone does not look like an edit.
    const bool modified = doc->isModified();
    doc->rootFrame()->setFrameFormat(rf);
    doc->setModified(modified);
    RichViewEdit1->setLineWrapMode(QTextEdit::FixedPixelWidth);
    RichViewEdit1->setLineWrapColumnOrWidth(PageWidthPixels());
    // The cap limits only the minimum size, not the wrap width: a landscape page at 144 ppi wraps
    // at 1684 pixels while the control may shrink to 1200.
    RichViewEdit1->setMinimumWidth(
        qMin(PageWidthPixels() + style()->pixelMetric(QStyle::PM_ScrollBarExtent), 1200));
}

void TRVEditor::LoadOnFirstShow()
{
    if (ValueInStream && (EditorType == 0 || EditorType == 1)) {
        const QByteArray bytes = ValueInStream->data();
        // The XML declaration may stand anywhere in the bytes, so something in front of it does no
        // harm. Type 1 content without it takes the general loader below, and an empty stream
        // loads nothing.
        if (EditorType == 1 && bytes.contains("<?xml")) {
            QTextDocument *doc = RichViewEdit1->document();
            LoadRvxml(bytes, *doc, RichViewEdit1->Style);
            doc->setModified(false);
        } else if (!bytes.isEmpty()) {
            RichViewEdit1->LoadFromBytes(bytes);
        }
        RichViewEdit1->DeleteUnusedStyles();
    } else if (EditorType == 2 && !ValueInStream) {
        // Set before LoadRVXML, which looks up the section by this name, as does every later save.
        RVXMLContent = QStringLiteral("Body");
        LoadRVXML(FileName);
    }
    // Comes last because loading a file can change the margins and the orientation used here.
    ApplyPage();
}

namespace {

// The caller's stream, its content replaced, left at its start.
void ReplaceStream(QBuffer &stream, const QByteArray &bytes)
{
    // QBuffer ignores setData while it is open, so without closing first the old content would
    // remain.
    if (stream.isOpen())
        stream.close();
    stream.setData(bytes);
    stream.open(QIODevice::ReadWrite);
    stream.seek(0);
}

} // namespace

// Writes the document back by EditorType. RawText is refreshed for every type, even when no stream
// is there to receive the content.
void TRVEditor::SaveValue(bool saveCommand)
{
    RichViewEdit1->DeleteUnusedStyles();
    // Applies only to an explicit save of a report's template; the styles are changed in place, so
    // the open document keeps the new settings too.
    if (saveCommand && ksReportId != -1) {
        // Templates are written as Unicode text with the default character set.
        TRVStyle &style = RichViewEdit1->Style;
        for (int i = 0; i < style.Count(TRVStyle::skText); ++i) {
            TXMLParams &p = style.Style(TRVStyle::skText, i)->Params();
            if (p.GetValueByName(QStringLiteral("unicode")) != u"1")
                p.SetValueByName(QStringLiteral("unicode"), QStringLiteral("1"));
            // Only a charset that is already present is set to 1; a style without one is not given
            // the parameter.
            if (p.Has(QStringLiteral("charset")) && p.GetValueByName(QStringLiteral("charset")) != u"1")
                p.SetValueByName(QStringLiteral("charset"), QStringLiteral("1"));
        }
    }
    RawText = RichViewEdit1->RawText();
    if (EditorType == 1 && ValueInStream) {
        ReplaceStream(*ValueInStream, RichViewEdit1->SaveRvxmlBytes());
    } else if (EditorType == 0 && ValueInStream) {
        ReplaceStream(*ValueInStream, RichViewEdit1->SaveNative());
    } else if (EditorType == 2) {
        SaveRVXML(FileName);
        // Cleared after the save has returned, so an exception from it leaves the document marked
        // as modified.
        RichViewEdit1->document()->setModified(false);
    }
}

void TRVEditor::PrepareForClose()
{
    // The edit control keeps no input apart from its document; the highlight stops.
    if (timer)
        timer->stop();
}

void TRVEditor::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!shown) {
        // Show events come again whenever the widget is hidden and shown. The flag is set before
        // the work, so a failed load is reported once and not repeated at the next show.
        shown = true;
        // A document that cannot be read is told, not thrown through the event loop.
        try {
            FirstShow();
        } catch (const Exception &e) {
            ShowErrorBox(e.Message());
        }
    }
}

void TRVEditor::closeEvent(QCloseEvent *event)
{
    // A refusal stops here, before the base class or any host hears of the close.
    if (!CloseQuery()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
    if (!event->isAccepted())
        return;
    // In a modal run only the loop is ended; control returns to the code that started it, and
    // neither OnClose nor the main window is told.
    if (modalLoop) {
        modalLoop->exit();
        return;
    }
    // Outside a modal run exactly one side is told: the OnClose callback if set, otherwise the
    // main window through the tab index.
    if (OnClose)
        OnClose(this);
    else
        TMain::FormClosed(MultiTabIndex);
}
