// Rich-text template reports: the sections of a definition loaded and evaluated, laid out on pages with
// first-page and second-page headers and footers, layers and flipped pages, and drawn on the printer or into
// a PDF file; the mail body of such a report; evaluated rvxml content printed through the same machinery.
#include "Client/reports/kReportGen.h"

#include "Client/helpers/kPlainTextPrint.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kOtherHelpers.h"
#include "Client/helpers/kProjectFolders.h"
#include "Client/reports/kRVXMLParser.h"
#include "Client/reports/kReportRunner.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/pdf/PdfPostProcess.h"
#include "Platform/richtext/RVReportHelper.h"
#include "Platform/richtext/RvNative.h"
#include "Platform/richtext/RvXhtml.h"
#include "Platform/richtext/Rvxml.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/WholeFile.h"
#include "Platform/ui/LongJob.h"
#include "Platform/xml/XMLTree.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QRandomGenerator>
#include <QTextDocument>

#include <cmath>
#include <map>

namespace {

QString DefText(const TDataSet *ds, const char *name) { return TkReportGenerator::DefinitionText(ds, name); }

// A switch of the definition that may be missing: missing counts as not "1".
bool DefIs1(const TDataSet *ds, const char *name) { return DefText(ds, name) == QLatin1String("1"); }

QByteArray DefBlob(const TDataSet *ds, const char *name) { return TkReportGenerator::DefinitionBlob(ds, name); }

// A missing field, an empty text or one that is not a whole number all count as 0, so a bad margin
// in the definition becomes no margin and raises no error. " 12 " gives 12, while "12,5" gives 0.
int DefInt(const TDataSet *ds, const char *name)
{
    bool ok = false;
    const int v = DefText(ds, name).trimmed().toInt(&ok);
    return ok ? v : 0;
}

// Gives null both when the tree has no rvxml element and when that element has no document in it;
// callers test this one result before they evaluate anything.
TXMLTag *DocumentOfTree(TXMLTree &tree)
{
    TXMLTag *root = TkReportGenerator::RvxmlOf(tree);
    return root ? root->GetTagByName(QStringLiteral("document")) : nullptr;
}

// Loads a stored section (native, rvxml or RTF); an empty blob leaves the section empty.
void LoadSectionBlob(TRVReportHelper &section, const QByteArray &blob)
{
    // The section is cleared before the blob is looked at, so content from the previous copy
    // cannot remain when this copy's blob is empty or only white space.
    section.Clear();
    if (!blob.trimmed().isEmpty())
        LoadRvDocument(blob, section.Document(), section.Style());
}

bool IsFlipMarker(const TXMLTag *item)
{
    // The value must equal the marker exactly: a text item that merely contains it among other
    // words does not start or end a flipped region.
    return (item->Name() == u"text" || item->Name() == u"utext") && item->Value() == u"§flippage§";
}

} // namespace

// Accepts a tree whose top element is rvxml itself as well as one where rvxml sits inside a
// wrapper. The result is null for an empty tree or when neither is found, and it points into Tree,
// so it is valid only as long as the tree is.
TXMLTag *TkReportGenerator::RvxmlOf(TXMLTree &Tree)
{
    TXMLTag *root = Tree.DocumentElement();
    if (root && root->Name() != u"rvxml")
        root = root->GetTagByName(QStringLiteral("rvxml"));
    return root;
}

// The section goes through its rvxml text and is parsed again, so Tree is a separate copy. Changes
// made to it reach the section only when a caller reads it back with ReadFrom.
void TkReportGenerator::SectionToTree(TRVReportHelper &Section, TXMLTree &Tree, bool DeleteUnusedStyles)
{
    Tree.LoadFromBytes(SaveRvxml(Section.Document(), Section.Style()));
    if (DeleteUnusedStyles)
        if (TXMLTag *root = RvxmlOf(Tree))
            RvDeleteUnusedStyles(*root);
}

// What one run of the page machinery draws on and how.
struct TkReportGenerator::TDrawRun
{
    bool Pdf = true;
    bool Flipped = false;        // the body has flipped regions
    // When false, the layer switches of the definition are ignored, because printed content
    // arrives without a report definition to read them from.
    bool LayerPageRules = true;  // RV_Layer…_PrintPages apply (the content printers draw layers on every page)
    QStringList Disabled;        // "Section=value" entries
    bool TemplateView = false;
    QPdfWriter *Writer = nullptr;
    QPainter *Painter = nullptr;
    std::map<int, int> NormalList, FlippedList;
    qint64 Total = 0;           // the laid-out height of all pages
    bool ExtraPage = false;     // the template view's page of the normal header and footer
    // StartLandscape is the orientation every copy begins with and stays fixed for the run.
    // JobLandscape follows the print job now open, and comparing the two tells whether a new page
    // is enough or a new job has to be started.
    bool StartLandscape = false, JobLandscape = false;
    // True while FPageInfo.Doc has its sides swapped for a flipped page. It keeps the swap from
    // being done twice on neighbouring flipped pages, and lets DrawSections undo it at the end.
    bool Turned = false;
    bool Off(const char *name) const { return PrintSectionDisabled(Disabled, QLatin1String(name)); }
};

// ---- sections ----------------------------------------------------------------------------------------------

bool TkReportGenerator::PrintSectionDisabled(const QStringList &Disabled, const QString &Section)
{
    // The first entry with the section's name decides and later ones are not read. Names match
    // without regard to case and blanks are trimmed, so "header = 1" turns off Header, while
    // "Header=0" or "Header=yes" leaves it on. Entries without "=" are passed over.
    for (const QString &entry : Disabled) {
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        if (eq < 0 || QStringView(entry).left(eq).trimmed().compare(Section, Qt::CaseInsensitive) != 0)
            continue;
        return QStringView(entry).mid(eq + 1).trimmed() == u"1";
    }
    return false;
}

QString TkReportGenerator::DefinitionText(const TDataSet *Definition, const char *Name)
{
    // A null dataset and a missing field both give an empty string, so definitions that lack a
    // newer field behave as if it were blank.
    const TField *f = Definition ? Definition->FindField(QLatin1String(Name)) : nullptr;
    return f ? f->AsString() : QString();
}

QByteArray TkReportGenerator::DefinitionBlob(const TDataSet *Definition, const char *Name)
{
    const TField *f = Definition ? Definition->FindField(QLatin1String(Name)) : nullptr;
    if (!f || f->IsNull())
        return {};
    const QByteArray raw = f->AsBytes();
    // When a field that is not null yields no raw bytes, its text is taken as UTF-8 instead, so
    // sections kept in a text field load the same way as those in a blob field.
    return raw.isEmpty() ? f->AsString().toUtf8() : raw;
}

void TkReportGenerator::DebugLogReportStart()
{
    if (!DebugMode)
        return;
    DebugLog(QString(), QString());
    DebugLog(QString(), QString());
    DebugLog(QString(), QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
    DebugLog(QString(), QString(55, QLatin1Char('*')));
    DebugLog(QString(), QStringLiteral("Inicializacija spremenljivk ..."));
}

void TkReportGenerator::CreateSections()
{
    // The list must name the same helpers as the one in FreeSections: one that is added here only
    // would keep its content after the run. Each call replaces the old helpers, so pointers got
    // from HeaderOfPage or FooterOfPage before it are no longer valid.
    for (auto *slot : {&rvhHeader, &rvhBody, &rvhBodyFlipped, &rvhFooter, &rvhHeaderFirstPage, &rvhFooterFirstPage,
                       &rvhFooterSecondPage, &rvhLayerHeader, &rvhLayerFooter}) {
        *slot = std::make_unique<TRVReportHelper>();
        InitRichView(**slot);
    }
}

void TkReportGenerator::FreeSections()
{
    for (auto *slot : {&rvhHeader, &rvhBody, &rvhBodyFlipped, &rvhFooter, &rvhHeaderFirstPage, &rvhFooterFirstPage,
                       &rvhFooterSecondPage, &rvhLayerHeader, &rvhLayerFooter})
        slot->reset();
    // The texts go together with the helpers because HeaderOfPage and FooterOfPage choose by the
    // texts. A text left over from one report would select a section that the next report does not
    // have.
    for (QString *text : {&xmlHeader, &xmlHeaderFirstPage, &xmlFooter, &xmlFooterFirstPage, &xmlFooterSecondPage, &xmlBody})
        text->clear();
}

QString TkReportGenerator::SectionToXmlText(TRVReportHelper &Section)
{
    return QString::fromUtf8(SaveRvxml(Section.Document(), Section.Style()));
}

void TkReportGenerator::PrepareSectionForDrawing(TRVReportHelper &Section)
{
    // The handlers capture this generator, so a prepared section must not be drawn after the
    // generator is gone. Preparing also overwrites UnitsAreTwips with the section's own units;
    // callers that still need the body's units save the value first and put it back.
    Section.OnDrawTableBorder = [this](TRvTableBorderArgs &a) { DrawTableBorder(a); };
    Section.OnControlPicture = [this](const QTextFormat &f, const QSize &s) { return DrawControlPicture(f, s); };
    UnitsAreTwips = Section.Style().Twips();
}

// The choice is made by the evaluated text and not by the content of the helper. Page 1 falls back
// to the normal header when there is no first-page header, and null means the page has no header,
// which SectionHeight counts as height 0.
TRVReportHelper *TkReportGenerator::HeaderOfPage(int Page) const
{
    if (Page == 1 && !xmlHeaderFirstPage.isEmpty())
        return rvhHeaderFirstPage.get();
    return xmlHeader.isEmpty() ? nullptr : rvhHeader.get();
}

// Pages 1 and 2 can each have a footer of their own, and page 2 does not inherit the one of page
// 1. With only a first-page footer and a normal footer, page 1 gets the first and all later pages
// the second.
TRVReportHelper *TkReportGenerator::FooterOfPage(int Page) const
{
    if (Page == 1 && !xmlFooterFirstPage.isEmpty())
        return rvhFooterFirstPage.get();
    if (Page == 2 && !xmlFooterSecondPage.isEmpty())
        return rvhFooterSecondPage.get();
    return xmlFooter.isEmpty() ? nullptr : rvhFooter.get();
}

int TkReportGenerator::SectionHeight(TRVReportHelper *Section, int AreaWidth, int AreaHeight)
{
    if (!Section)
        return 0;
    // PrepareSectionForDrawing sets UnitsAreTwips from this section, so the value is restored at
    // once; measuring a header must not change the units in which the body's tables are handled.
    const bool twips = UnitsAreTwips;
    PrepareSectionForDrawing(*Section);
    UnitsAreTwips = twips;
    // The section is formatted afresh on every call, since its text can differ from page to page
    // through the page numbers. Only its first page is measured, and the draw calls also use page
    // 1, so content beyond AreaHeight does not appear. The call also leaves the section formatted
    // and ready for DrawPageAt.
    Section->Init(DPI, AreaWidth);
    Section->FormatNextPage(AreaHeight);
    return Section->PageHeight(1);
}

void TkReportGenerator::CollectTableAliases(const QString &Text, bool WithTabledef)
{
    QStringList prefixes;
    // Definitions are collected before plain uses. An alias already present is not added again, so
    // when both kinds of marker name the same alias, the one from "§tabledef:" wins.
    if (WithTabledef)
        prefixes << QStringLiteral("§tabledef:");
    prefixes << QStringLiteral("§table:");
    for (const QString &prefix : prefixes) {
        qsizetype at = Text.indexOf(prefix);
        while (at >= 0) {
            const qsizetype from = at + prefix.size();
            // A marker without its closing sign ends the search for this prefix, because nothing
            // after it could be told apart from its own text.
            const qsizetype end = Text.indexOf(QChar(u'§'), from);
            if (end < 0)
                break;
            const QString body = Text.mid(from, end - from);
            // The part before the first colon is the alias and the rest is the table name; a
            // marker with an empty alias is skipped. For "§table:T1:Orders§" the alias is "T1" and
            // the name "Orders", and if that table stands at index 2 the entry "T1=2" is added.
            const qsizetype colon = body.indexOf(QLatin1Char(':'));
            if (colon > 0) {
                const QString alias = body.left(colon);
                QString name = body.mid(colon + 1);
                // A name may carry a prefix between two exclamation marks, which is cut off before
                // the lookup: "!x!Orders" becomes "Orders". With no second mark the name is kept
                // whole.
                if (name.startsWith(QLatin1Char('!'))) {
                    const qsizetype bang = name.indexOf(QLatin1Char('!'), 1);
                    if (bang > 0)
                        name = name.mid(bang + 1);
                }
                // The table is looked up by its field name without regard to case, and the first
                // match is taken. An alias whose table is not found is left out silently, and
                // without a print processor none is added at all.
                if (PrintTableIndexOfAlias(alias) < 0 && !PrintProcessor.IsNull()) {
                    const TXMLPrintTableList tables = PrintProcessor.PrintTable();
                    for (int i = 0; i < tables.Count(); ++i)
                        if (tables.Items(i).FieldName().compare(name, Qt::CaseInsensitive) == 0) {
                            TableAliases << alias + QLatin1Char('=') + QString::number(i);
                            break;
                        }
                }
            }
            at = Text.indexOf(prefix, end + 1);
        }
    }
}

bool TkReportGenerator::EvaluateSectionTree(TXMLTree &Tree, bool Body, bool Aliases)
{
    TXMLTag *document = DocumentOfTree(Tree);
    if (!document)
        return false;
    // The "report" markers come first, so that whatever they put into the document is still seen
    // by the alias search and the passes below.
    RVParser->FindAndEvaluate_XmlTag(document, QStringLiteral("report"), nullptr, -1, -1, QString(), false);
    // The template view stops here: fields, conditions and tables stay visible as markers, and
    // only the links are highlighted.
    if (PrintMode == 6) {
        TkRVXMLParser::HighLightHyperlinks(Tree);
        return true;
    }
    // The aliases are read from the document's text before the field passes change it, and they
    // must be complete before GenerateTemplateTables runs.
    if (Aliases)
        CollectTableAliases(TkRVXMLParser::GetNodeTexts(document), true);
    if (Body && DMx_Print && ClientDataSet && ksLayoutId != -1 && LayoutValue(ksLayoutId, QStringLiteral("DisplayType")) == u"7")
        PlaceChartPlaceholder(document);
    // The order of this list is the order of evaluation, one full pass over the document for each
    // kind, so text that one pass inserts can still be evaluated by a later one.
    for (const char *kind : {"field", "condition_begin", "system", "filter", "doc", "param", "§"})
        RVParser->FindAndEvaluate_XmlTag(document, QString::fromUtf8(kind), nullptr, -1, -1, QString(), false);
    // The units must be known before the tables are generated. Only the body sets them; headers,
    // footers and layers use the value it left behind.
    if (Body)
        if (TXMLTag *style = RvxmlOf(Tree)->GetTagByName(QStringLiteral("style")))
            UnitsAreTwips = style->Params().GetValueByName(QStringLiteral("units")) == u"twips";
    GenerateTemplateTables(Tree, false, nullptr, false, 0, nullptr);
    TkRVXMLParser::SetMargins(Tree, 0, 0);
    RVParser->ClearConditions(RvxmlOf(Tree));
    return true;
}

// Splits the body at its flip markers. Given the items A, §, x, B, C, §, y, D, the body keeps A,
// §, x, D and the flipped part receives B, C, §, y. Each side thus holds a marker where the other
// has to take over, and LayoutSections switches on these. Body is changed, so anything that needs
// the whole body, such as the export, must use it earlier.
bool TkReportGenerator::BuildFlippedBody(TXMLTree &Body, TRVReportHelper &Flipped)
{
    TXMLTag *root = RvxmlOf(Body);
    TXMLTag *document = root ? root->GetTagByName(QStringLiteral("document")) : nullptr;
    if (!document)
        return false;
    bool any = false;
    for (int i = 0; i < document->Count() && !any; ++i)
        any = IsFlipMarker(document->Items(i));
    if (!any)
        return false;
    TXMLTree flipped;
    TXMLTag *froot = flipped.AddTag(QStringLiteral("rvxml"));
    // The styles are cloned because both parts refer to them, and the document's own attributes
    // are copied for the same reason; the items themselves are moved.
    if (TXMLTag *style = root->GetTagByName(QStringLiteral("style")))
        froot->AddTag(style->Clone());
    TXMLTag *fdoc = froot->AddTag(QStringLiteral("document"));
    for (int a = 0; a < document->Params().Count(); ++a)
        fdoc->Params().Add(document->Params().Name(a), document->Params().Value(a));
    int i = 0;
    while (i < document->Count()) {
        if (!IsFlipMarker(document->Items(i))) {
            ++i;
            continue;
        }
        i += 2; // the start marker and the item after it stay
        // ExtractTag takes the item out of the list, so i stays where it is and already points to
        // the next one. Advancing it here would skip every second item.
        while (i < document->Count() && !IsFlipMarker(document->Items(i)))
            fdoc->AddTag(document->ExtractTag(i));
        // The closing marker and the item after it move as well, which gives the flipped part the
        // marker that sends the layout back to the normal body. A region that is still open at the
        // end of the document simply has nothing more to move.
        for (int moved = 0; moved < 2 && i < document->Count(); ++moved)
            fdoc->AddTag(document->ExtractTag(i));
    }
    Flipped.ReadFrom(*froot);
    return true;
}

// ---- geometry -----------------------------------------------------------------------------------------------

bool TkReportGenerator::IsDefaultReport() const
{
    if (!DMx_Print)
        return false;
    const QString code = DefText(ksReportCDS, "Code");
    // The code only has to contain one of the two names with the report's language, so codes with
    // more text around them count as default reports too.
    return code.contains(JoinWithUnderscore(QStringLiteral("DEFAULT_REPORT"), Report_Language)) ||
           code.contains(JoinWithUnderscore(QStringLiteral("DEFAULT_REPORT_RV"), Report_Language));
}

bool TkReportGenerator::PreparePrinterPage(const QString &Title)
{
    Q_UNUSED(Title)
    if (!Printer)
        return false;
    // The resolution is set before anything is measured, because the page size and the page's
    // rectangle are calculated in the printer's own pixels.
    DPI = Printer->logicalDpiY();
    const QString paper = DefText(ksReportCDS, "PaperSize").toUpper();
    if (paper.contains(QLatin1String("CUSTOM"))) {
        int w = 0, h = 0;
        GetPageSize(w, h, DPI, DefText(ksReportCDS, "PaperSize"), DefText(ksReportCDS, "Landscape"));
        // OldPageDelta is read only after StorePageScale. A value not above zero leaves the
        // printer's paper as it is, which also keeps the two divisions below from dividing by
        // zero.
        StorePageScale(w);
        if (OldPageDelta > 0)
            SetPrinterPaper(int(std::lround(h / OldPageDelta)), int(std::lround(w / OldPageDelta)), 256);
    }
    ComputePageInfo(DefInt(ksReportCDS, "LeftMargin"), DefInt(ksReportCDS, "TopMargin"), PageWidth, PageHeight,
                    DefInt(ksReportCDS, "BottomMargin"), DefInt(ksReportCDS, "RightMargin"));
    const bool autoPaper = paper.contains(QLatin1String("AUTO"));
    if (autoPaper) {
        // A roll has no page end while the layout runs: with the bottom at 9999999 the content
        // does not break into pages. The true length is set afterwards from the height that was
        // laid out, and the returned true tells the caller to do so.
        PageHeight = 9999999;
        FPageInfo.Doc.Bottom = 9999999;
    }
    DeviceResolutionOverride = 0;
    return autoPaper;
}

void TkReportGenerator::PreparePDFPage()
{
    // PageWidth and PageHeight must already hold the paper size at 600 dpi. The right and bottom
    // margins are subtracted from them, so Doc holds edges measured from the paper's corner and
    // not a width and height. A margin of 10 mm is about 236 pixels here.
    DPI = 600;
    FPageInfo.Doc.Left = MMToPixels(DefInt(ksReportCDS, "LeftMargin"), DPI);
    FPageInfo.Doc.Top = MMToPixels(DefInt(ksReportCDS, "TopMargin"), DPI);
    FPageInfo.Doc.Right = PageWidth - MMToPixels(DefInt(ksReportCDS, "RightMargin"), DPI);
    FPageInfo.Doc.Bottom = PageHeight - MMToPixels(DefInt(ksReportCDS, "BottomMargin"), DPI);
    DeviceResolutionOverride = 600;
}

QString TkReportGenerator::PdfFileNameOfTitle()
{
    // A name chosen earlier is kept, so generating the report again writes to the same file and
    // does not count up to a new one.
    if (!FGeneratedFileName.isEmpty())
        return FGeneratedFileName;
    QString title = FReportTitle;
    ReplaceFileNameChars(title, QLatin1Char(' '), false);
    const QString folder = TempFolderPath(CallFromClient ? ApplicationId : SQLDatabaseName, kuaSessionId, true, false, false);
    // Success means the name is free afterwards: a file that is already gone also counts as
    // removed. A step registered with the report runner replaces this rule entirely.
    const auto remove = [](const QString &f) {
        const auto step = ReportRunnerSteps().RemoveFile;
        return step ? step(f) : (QFile::remove(f) || !QFile::exists(f));
    };
    const QString plain = folder + title + QStringLiteral(".pdf");
    if (!QFile::exists(plain) || remove(plain))
        return plain;
    // A file that exists and cannot be removed, for example because a viewer holds it open, pushes
    // the report to the next name: "Title.pdf", then "Title(1).pdf", up to "Title(99).pdf".
    for (int n = 1; n <= 99; ++n) {
        const QString numbered = folder + title + QStringLiteral("(%1).pdf").arg(n);
        if (!QFile::exists(numbered) || remove(numbered))
            return numbered;
    }
    // Every name taken: a fresh name of the session's own.
    return jiGetTempFileName(CallFromClient ? ApplicationId : SQLDatabaseName, kuaSessionId, QStringLiteral(".pdf"), QString());
}

std::unique_ptr<QPdfWriter> TkReportGenerator::NewPdfWriter(const QString &FileName, bool PdfA)
{
    auto writer = std::make_unique<QPdfWriter>(FileName);
    writer->setResolution(600);
    writer->setTitle(FReportTitle);
    writer->setCreator(QStringLiteral("Dalvenor"));
    // The writer's margins are zero because FPageInfo.Doc already contains them; margins set here
    // would shift everything a second time.
    writer->setPageMargins(QMarginsF(0, 0, 0, 0));
    // The size goes from pixels at 600 dpi back to millimetres: a width of 4961 gives 4961 * 25.4
    // / 600, about 210 mm. ExactMatch keeps Qt from replacing a size that is merely close to a
    // standard one.
    writer->setPageSize(QPageSize(QSizeF(PageWidth * 25.4 / 600.0, PageHeight * 25.4 / 600.0), QPageSize::Millimeter,
                                  QString(), QPageSize::ExactMatch));
    if (PdfA) {
        // Level A needs a tagged document, which the writer does not make: both modes give level B.
        const QString mode = DefText(ksReportCDS, "PDFMode");
        const QString direct = DefText(ksReportCDS, "DirectPrintUnavailable");
        const bool watermarkedPreview = PrintMode == 1 && (direct == u"2" || direct == u"3");
        // PDF/A is chosen only for the modes "1" and "2", and not when PrintMode is 1 and
        // DirectPrintUnavailable is "2" or "3". With mode "1" and value "2", PrintMode 1 therefore
        // gives an ordinary PDF.
        if ((mode == u"1" || mode == u"2") && !watermarkedPreview)
            writer->setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);
    }
    return writer;
}

void TkReportGenerator::FinishPdf(std::unique_ptr<QPdfWriter> &Writer, const QString &WrittenName, const QString &FileName)
{
    // Destroying the writer completes the file on disk, which has to happen before the steps below
    // open it again by name. The painter must have ended before this call.
    Writer.reset();
    WPPDFPrinter1Global = nullptr;
    QString error;
    if (!LinkAreas.empty()) {
        std::vector<PdfPostProcess::TPdfUriLink> links;
        // Link areas are collected in pixels at 600 dpi while PDF measures in points of 1/72 inch:
        // an offset of 1200 pixels becomes 1200 * 72 / 600 = 144 points.
        for (const TLinkArea &a : LinkAreas)
            links.push_back({a.Page, QRectF(a.Left * 72.0 / 600, a.Top * 72.0 / 600, a.Width * 72.0 / 600, a.Height * 72.0 / 600),
                             a.Tag});
        if (!PdfPostProcess::AddUriLinks(WrittenName, links, &error))
            throw Exception(error);
    }
    // Encryption comes after the links, since adding links has to read and rewrite the plain file.
    if (!PDFPassword.isEmpty()) {
        PdfPostProcess::TPdfPermissions only;
        only.Print = true;
        only.Modify = only.Copy = only.Annotate = false;
        // The reader's password opens the file for printing; the owner's lifts every restriction, so it
        // is one nobody knows.
        QByteArray owner(32, Qt::Uninitialized);
        // The 32 bytes are filled as eight 32-bit numbers, so the length has to stay a multiple of
        // four for the whole buffer to be filled.
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(owner.data()), owner.size() / 4);
        if (!PdfPostProcess::Encrypt(WrittenName, PDFPassword, QString::fromLatin1(owner.toBase64()), only, &error))
            throw Exception(error);
    }
    // The finished file takes the name in one step: an earlier document of that name stays when it cannot.
    MoveFileOver(WrittenName, FileName);
}

void TkReportGenerator::AddSignatureLinkArea(int Page, const QRect &Rect, const QString &Tag)
{
    Q_UNUSED(Page)
    if (!Tag.contains(QStringLiteral("http://sign:")))
        return;
    // The rectangle is relative to the body, so the page margins and the height of the current
    // header are added. The page comes from PdfPageIndex and not from the formatter's number,
    // because that number starts again with each copy while the PDF goes on.
    LinkAreas.push_back({PdfPageIndex, Rect.left() + FPageInfo.Doc.Left, Rect.top() + FPageInfo.Doc.Top + HeaderHeightGlobal,
                         Rect.width(), Rect.height(), Tag});
}

// ---- the layout and drawing passes ---------------------------------------------------------------------

void TkReportGenerator::LayoutSections(TDrawRun &Run)
{
    const int areaW = FPageInfo.Doc.Right - FPageInfo.Doc.Left, areaH = FPageInfo.Doc.Bottom - FPageInfo.Doc.Top;
    if (!Run.TemplateView)
        ApplyPageNumbers();
    const bool twips = UnitsAreTwips;
    // Both body parts are prepared before any page is formatted, and UnitsAreTwips is put back
    // afterwards because preparing overwrites it.
    PrepareSectionForDrawing(*rvhBody);
    rvhBody->Init(DPI, areaW);
    if (Run.Flipped) {
        PrepareSectionForDrawing(*rvhBodyFlipped);
        // On a turned page the height of the area becomes its width, so the flipped part is
        // wrapped to areaH.
        rvhBodyFlipped->Init(DPI, areaH);
    }
    UnitsAreTwips = twips;
    Run.NormalList.clear();
    Run.FlippedList.clear();
    Run.Total = 0;
    bool flippedMode = false;
    int normalIndex = 0, flippedIndex = 0;
    int i = 1;
    const auto isMarker = [](TRVReportHelper &h, int page) { return h.FirstItemOfPage(page).Text == u"§flippage§"; };
    for (;;) {
        // A later copy is laid out with the printer's job under way, which goes whole.
        LongJobStep(Run.Pdf || !PrnCanvas);
        // Header and footer are measured for each page, as pages 1 and 2 may have their own. With
        // an area of 6000, a header of 500 and a footer of 300, the body gets 5200 on this page.
        const int H = SectionHeight(HeaderOfPage(i), areaW, areaH);
        const int F = SectionHeight(FooterOfPage(i), areaW, areaH);
        HeaderHeightGlobal = H;
        bool finished = false;
        if (!Run.Flipped) {
            rvhBody->FormatNextPage(areaH - H - F);
            // Total adds the height really used by the body and not the room offered. This matters
            // for roll paper, where the room is almost unlimited and Total becomes the paper
            // length.
            Run.Total += rvhBody->PageHeight(rvhBody->PagesCount()) + H + F;
            finished = rvhBody->Finished();
        } else {
            TRVReportHelper &current = flippedMode ? *rvhBodyFlipped : *rvhBody;
            const int room = flippedMode ? areaW - H - F : areaH - H - F;
            // No page came out, so the number i was counted in advance for a page that does not
            // exist; it is taken back before the loop ends.
            if (!current.FormatNextPage(room)) {
                --i;
                break;
            }
            // Each formatter counts its own pages, marker pages included, so index can differ from
            // i. Suppose pages 1 and 3 are normal and page 2 is flipped: page 2 of rvhBody starts
            // with the marker, the first page of rvhBodyFlipped takes its place, and its second
            // page, again a marker, hands page 3 of the document back to page 3 of rvhBody.
            int &index = flippedMode ? flippedIndex : normalIndex;
            ++index;
            if (!isMarker(current, index)) {
                (flippedMode ? Run.FlippedList : Run.NormalList)[i] = index;
                finished = current.Finished();
            } else {
                // The marker's page is never drawn: the other formatter gives this page.
                flippedMode = !flippedMode;
                TRVReportHelper &other = flippedMode ? *rvhBodyFlipped : *rvhBody;
                const int otherRoom = flippedMode ? areaW - H - F : areaH - H - F;
                if (!other.FormatNextPage(otherRoom)) {
                    --i;
                    break;
                }
                int &otherIndex = flippedMode ? flippedIndex : normalIndex;
                ++otherIndex;
                (flippedMode ? Run.FlippedList : Run.NormalList)[i] = otherIndex;
                finished = other.Finished() && (flippedMode ? rvhBody->Finished() : true);
            }
            // Coming to the end of the flipped part does not end the report as long as the normal
            // body still has content after it.
            if (finished && flippedMode && !rvhBody->Finished())
                finished = false;
        }
        if (finished)
            break;
        ++i;
    }
    Run.ExtraPage = false;
    if (Run.TemplateView && i == 1 && (!xmlHeader.isEmpty() || !xmlFooter.isEmpty()) &&
        (!xmlHeaderFirstPage.isEmpty() || !xmlFooterFirstPage.isEmpty())) {
        // A template whose body fits on one page would show only its first-page header and footer.
        // The second page is added so that the normal ones can be seen as well.
        Run.ExtraPage = true;
        i = 2;
    }
    // The page count is fixed before drawing starts, so that the texts put in by ApplyPageNumbers
    // during drawing can rely on the total. Even an empty report counts as one page.
    AllPageNo = std::max(1, i);
    CurrentPageNo = 1;
}

void TkReportGenerator::DrawSectionPage(TDrawRun &Run, int Page)
{
    QPainter &p = *Run.Painter;
    // The page is flipped when LayoutSections gave it to the flipped formatter. The edges are
    // swapped only when this differs from the page before: Left 100, Top 200, Right 4860, Bottom
    // 6816 becomes Left 200, Top 100, Right 6816, Bottom 4860, and the area is then 6616 wide, the
    // width the flipped body was formatted to.
    const bool flipped = Run.Flipped && Run.FlippedList.count(Page);
    if (flipped != Run.Turned) {
        std::swap(FPageInfo.Doc.Left, FPageInfo.Doc.Top);
        std::swap(FPageInfo.Doc.Right, FPageInfo.Doc.Bottom);
        Run.Turned = flipped;
    }
    const TPageRect &d = FPageInfo.Doc;
    const int areaW = d.Right - d.Left, areaH = d.Bottom - d.Top;
    const bool twips = UnitsAreTwips;
    // Layers take no room from the body: they are drawn first, so the header, footer and body come
    // on top of them. With the definition's switch set to "1" a layer appears on page 1 only.
    const auto layer = [&](TRVReportHelper *h, const char *pagesSwitch, const char *name, bool atBottom) {
        if (!h || !h->HasItems())
            return;
        if (Run.LayerPageRules && DefIs1(ksReportCDS, pagesSwitch) && Page > 1)
            return;
        const int height = SectionHeight(h, areaW, areaH);
        if (!Run.Off(name))
            h->DrawPageAt(d.Left, atBottom ? d.Bottom - height : d.Top, 1, p, height);
    };
    layer(rvhLayerHeader.get(), "RV_LayerHeader_PrintPages", "LayerHeader", false);
    layer(rvhLayerFooter.get(), "RV_LayerFooter_PrintPages", "LayerFooter", true);
    TRVReportHelper *header = HeaderOfPage(Page), *footer = FooterOfPage(Page);
    const int H = SectionHeight(header, areaW, areaH), F = SectionHeight(footer, areaW, areaH);
    UnitsAreTwips = twips;
    // AddSignatureLinkArea reads this height while the body is being drawn, so it has to be that
    // of the current page.
    HeaderHeightGlobal = H;
    const auto nameOf = [this](TRVReportHelper *h) -> const char * {
        return h == rvhHeaderFirstPage.get() ? "FirstPageHeader"
               : h == rvhHeader.get()        ? "Header"
               : h == rvhFooterFirstPage.get() ? "FirstPageFooter"
               : h == rvhFooterSecondPage.get() ? "SecondPageFooter"
                                                : "Footer";
    };
    // A section that is switched off is still measured and keeps its space, so the body stays in
    // the same place, as needed for instance with preprinted paper.
    if (header && !Run.Off(nameOf(header)))
        header->DrawPageAt(d.Left, d.Top, 1, p, H);
    if (footer && !Run.Off(nameOf(footer)))
        footer->DrawPageAt(d.Left, d.Bottom - F, 1, p, F);
    // The added page of the template view shows only the normal header and footer; the body has no
    // second page to draw there.
    if (Run.ExtraPage && Page == 2)
        return;
    if (Run.Off("Body"))
        return;
    TRVReportHelper &body = flipped ? *rvhBodyFlipped : *rvhBody;
    int index = Page;
    // With flipped regions the page of the document is not the page of the formatter, so it is
    // looked up. A page in neither list has no body content and is left with its header and
    // footer.
    if (Run.Flipped) {
        const auto &list = flipped ? Run.FlippedList : Run.NormalList;
        const auto at = list.find(Page);
        if (at == list.end())
            return;
        index = at->second;
    }
    // Link areas are only needed for a PDF. The handler is removed right after the page so that it
    // is in place only during this one draw call.
    if (Run.Pdf)
        body.OnDrawHyperlink = [this](int pg, const QRect &r, const QString &tag) { AddSignatureLinkArea(pg, r, tag); };
    body.DrawPageAt(d.Left, d.Top + H, index, p, areaH - H - F);
    body.OnDrawHyperlink = nullptr;
}

void TkReportGenerator::DrawSections(TDrawRun &Run)
{
    // The caller has the first page of this copy open.
    for (int j = 1; j <= AllPageNo; ++j) {
        LongJobStep(Run.Pdf);
        const bool flipped = Run.Flipped && Run.FlippedList.count(j);
        if (j > 1) {
            if (Run.Pdf) {
                // Width and height change places for a flipped page. The new size is set before
                // newPage because the writer applies it to the page that follows.
                const int w = flipped ? PageHeight : PageWidth, h = flipped ? PageWidth : PageHeight;
                Run.Writer->setPageSize(QPageSize(QSizeF(w * 25.4 / 600.0, h * 25.4 / 600.0), QPageSize::Millimeter, QString(),
                                                  QPageSize::ExactMatch));
                Run.Writer->newPage();
                // The index counts from 0 over the whole file and does not start again with a new
                // copy; the link areas rely on that.
                ++PdfPageIndex;
            } else {
                // Flipping is relative to the orientation the copy started with: a flipped page is
                // landscape in a portrait report and portrait in a landscape one.
                const bool landscape = Run.StartLandscape != flipped;
                if (landscape == Run.JobLandscape) {
                    Printer->newPage();
                } else {
                    // Another orientation is another print job.
                    Run.Painter->end();
                    Printer->setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
                    if (ksDM && ksDM->PreparePrinter)
                        ksDM->PreparePrinter(*Printer, Printer->printerName());
                    if (!Run.Painter->begin(Printer))
                        RaisePrinterNotAvailable();
                    Run.JobLandscape = landscape;
                }
            }
        }
        // The page number is set before ApplyPageNumbers and the drawing, so that the headers and
        // footers of this page are filled with its own number.
        CurrentPageNo = j;
        if (!Run.TemplateView)
            ApplyPageNumbers();
        DrawSectionPage(Run, j);
    }
    // When the last page was flipped the edges are still swapped. They are put back here, because
    // the layout of the next copy starts from the unturned area.
    if (Run.Turned) {
        std::swap(FPageInfo.Doc.Left, FPageInfo.Doc.Top);
        std::swap(FPageInfo.Doc.Right, FPageInfo.Doc.Bottom);
        Run.Turned = false;
    }
}

// ---- the report ------------------------------------------------------------------------------------------

void TkReportGenerator::GenerateRichTextReport()
{
    DebugLogReportStart();
    RVParser->DSSelectedRows = DSSelectedRows;
    RVParser->nnDDListValues = &nnDDListValues;
    RVParser->ksViewId = ksViewId;
    RVParser->HTMLMode = false;
    // State left by an earlier run is reset before anything is evaluated; old aliases would point
    // to tables of another report and old link areas to pages of another file.
    OldPageHeight = 0;
    TableAliases.clear();
    LinkAreas.clear();
    PdfPageIndex = 0;
    const QStringList disabled = DisabledPrintSections.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    const bool printer = PrintMode == 2;
    const bool templateView = PrintMode == 6;

    // The sections' source: an evaluated export, or the definition's fields.
    PreEvaluated = false;
    TXMLTree preTree;
    TXMLTag *preDocuments = nullptr;
    if (!RVXMLFileName.isEmpty()) {
        QFile f(RVXMLFileName);
        if (!f.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("Datoteke \"%1\" ni mogoče odpreti.").arg(RVXMLFileName));
        preTree.LoadFromBytes(f.readAll());
        TkRVXMLParser::SetMargins(preTree, 0, 0);
        PreEvaluated = true;
        TXMLTag *root = RvxmlOf(preTree);
        // A file without an rvxml element is treated as an empty export, so preDocuments is not
        // null whenever PreEvaluated is true and sectionBlob can use it without a test.
        if (!root) {
            preTree.ClearTags();
            root = preTree.AddTag(QStringLiteral("rvxml"));
        }
        preDocuments = root->GetTagByName(QStringLiteral("documents"));
        if (!preDocuments)
            preDocuments = root->AddTag(QStringLiteral("documents"));
    }
    // Gives both sources the same form. For an export, the children of the section's element are
    // cloned into an rvxml root of their own, which LoadSectionBlob reads like a stored section. A
    // missing element gives an empty blob and so an empty section.
    const auto sectionBlob = [&](const char *field, const char *element) -> QByteArray {
        if (!PreEvaluated)
            return DefBlob(ksReportCDS, field);
        TXMLTag *e = preDocuments->GetTagByName(QLatin1String(element));
        if (!e)
            return {};
        TXMLTree t;
        TXMLTag *r = t.AddTag(QStringLiteral("rvxml"));
        for (int i = 0; i < e->Count(); ++i)
            r->AddTag(e->Items(i)->Clone());
        return t.SaveToBytes();
    };

    CreateSections();
    std::unique_ptr<QPrinter> ownPrinter;
    std::unique_ptr<QPdfWriter> writer;
    QPainter painter;
    QString fileName, writtenName;
    int viewSP = -1, specSP = -1;
    // Takes the layout out of the two view datasets again. The numbers are savepoints, with -1 for
    // none, and are reset afterwards, so the call can be made early and once more from the cleanup
    // without reverting twice.
    const auto revert = [&] {
        if (viewSP >= 0)
            RevertViewLayout(dynamic_cast<TClientDataSet *>(ksViewCDS), viewSP);
        if (specSP >= 0)
            RevertViewSpecLayout(ksViewSpecCDS, specSP);
        viewSP = specSP = -1;
    };
    // Runs on every way out, exceptions included, and before the painter, writer and printer
    // declared above it are destroyed. The painter ends first because it must not outlive the
    // device it paints on. A writer that still exists here means the PDF was not finished.
    const auto cleanup = ScopeGuard([&] {
        revert();
        if (painter.isActive())
            painter.end();
        PrnCanvas = nullptr;
        if (writer) {
            writer.reset();
            if (!writtenName.isEmpty() && QFile::exists(writtenName))
                QFile::remove(writtenName); // an unfinished file is not left under any name
        }
        WPPDFPrinter1Global = nullptr;
        if (!fileName.isEmpty())
            FGeneratedFileName = fileName;
        if (Printer) {
            RestorePrinterPaper();
            Printer = nullptr;
        }
        DeviceResolutionOverride = 0;
        FreeSections();
    });

    // Title and the default report's layout.
    FReportTitle = ReportTitleByRules();
    RVParser->FieldFor_SQL_GRUPIRANJE_DREVO = DefText(ksViewCDS, "CaptionFields").section(QLatin1Char(';'), 0, 0);
    const bool defaultReport = IsDefaultReport();
    if (defaultReport && ksLayoutId != -1) {
        specSP = MergeLayoutIntoViewSpec(ksLayoutId, ksViewSpecCDS, ksLayoutCDS);
        viewSP = MergeLayoutIntoView(ksLayoutId, dynamic_cast<TClientDataSet *>(ksViewCDS), ksLayoutCDS);
        ApplyOverwritesApplied = true;
        // The title is worked out again because the merged layout may have changed the fields it
        // is built from.
        FReportTitle = ReportTitleByRules();
    }

    TDrawRun run;
    run.Pdf = !printer;
    run.Disabled = disabled;
    run.TemplateView = templateView;
    bool autoPaper = false;
    if (printer) {
        // From here on the printer path needs only the report definition, so the layout is taken
        // out of the view datasets before the printer is prepared.
        revert();
        ownPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
        Printer = ownPrinter.get();
        if (ksDM) {
            const QStringList printers = ksDM->AvailablePrinters();
            if (PrIndex >= 0 && PrIndex < printers.size())
                Printer->setPrinterName(printers[PrIndex]);
        }
        Printer->setDocName(FReportTitle);
        if (ksDM && ksDM->PreparePrinter)
            ksDM->PreparePrinter(*Printer, Printer->printerName());
        run.StartLandscape = Printer->pageLayout().orientation() == QPageLayout::Landscape;
        run.JobLandscape = run.StartLandscape;
        autoPaper = PreparePrinterPage(FReportTitle);
    } else {
        DPI = 600;
        QString landscape = DefText(ksReportCDS, "Landscape");
        QString paper = DefText(ksReportCDS, "PaperSize");
        // A default report ignores the paper size and orientation of its definition and takes the
        // orientation from Print_Landscape. That field is read while the layout is still merged
        // into the view, which is why revert comes only after it. A value already set in
        // Print_Landscape wins.
        if (defaultReport) {
            if (Print_Landscape.isEmpty())
                Print_Landscape = DefText(ksViewCDS, "Print_Landscape");
            landscape = Print_Landscape == u"1" ? QStringLiteral("1") : QString();
            paper.clear();
        }
        GetPageSize(PageWidth, PageHeight, DPI, paper, landscape);
        revert();
        fileName = PdfFileNameOfTitle();
        // The PDF is written under a name of its own, and FinishPdf moves it to the final name. A
        // run that fails while drawing leaves an earlier document untouched.
        writtenName = fileName + QStringLiteral(".part");
        QFile::remove(writtenName);
        writer = NewPdfWriter(writtenName, true);
        WPPDFPrinter1Global = writer.get();
        PreparePDFPage();
    }
    // Pixels become millimetres: 127 / (DPI * 5) is 25.4 / DPI. An area 4488 pixels wide at 600
    // dpi gives 4488 * 127 / 3000, about 190 mm.
    CreateTableTemplate_PageWidth = AvailablePageWidthMM =
            int(std::lround((FPageInfo.Doc.Right - FPageInfo.Doc.Left) * 127.0 / (DPI * 5.0)));

    // One copy is made for each entry of Print_Id, and one when there is no print processor or its
    // list is empty.
    int copies = 1;
    if (!(templateView && PrintProcessor.IsNull()) && !PrintProcessor.IsNull())
        copies = std::max(1, PrintProcessor.Print_Id().Count());
    DebugLog(QString(), QStringLiteral("Začetek izpisovanja ..."));

    TXMLTree exportTree;
    TXMLTag *exportDocuments = nullptr;
    if (ExportRVXMLToFile)
        exportDocuments = exportTree.AddTag(QStringLiteral("rvxml"))->AddTag(QStringLiteral("documents"));
    const auto exportSection = [&](TXMLTree &tree, const char *element) {
        if (!exportDocuments)
            return;
        TXMLTag *e = exportDocuments->GetTagByName(QLatin1String(element));
        if (!e)
            e = exportDocuments->AddTag(QLatin1String(element));
        // The element is emptied first, so a further copy replaces the section in the export and
        // is not appended to it.
        e->ClearTags();
        if (TXMLTag *root = RvxmlOf(tree))
            for (int i = 0; i < root->Count(); ++i)
                e->AddTag(root->Items(i)->Clone());
    };
    const auto nr = [](int n) { return QString::number(n) + QStringLiteral(") ..."); };

    for (int copy = 0; copy < copies; ++copy) {
        ReportNumber = copy;
        // Body.
        DebugLog(QString(), QStringLiteral("Nalaganje body (") + nr(copy));
        // A "1" in this field leaves the body out on the printer only; a PDF still contains it. An
        // evaluated export ignores the switch.
        const bool skipBody = !PreEvaluated && DefIs1(ksReportCDS, "RV_Body_Print") && printer;
        LoadSectionBlob(*rvhBody, skipBody ? QByteArray() : sectionBlob("RT_Summary", "Body"));
        bool flipped = false;
        if (rvhBody->HasItems()) {
            TXMLTree tree;
            SectionToTree(*rvhBody, tree);
            if (!PreEvaluated) {
                DebugLog(QString(), QStringLiteral("Iskanje za 'TableAliases' (") + nr(copy));
                DebugLog(QString(), QStringLiteral("Vrednotenje polj (body) (") + nr(copy));
                DebugLog(QString(), QStringLiteral("Vrednotenje tabel (body) (") + nr(copy));
                EvaluateSectionTree(tree, true, true);
            }
            DebugDumpXml(tree.SaveToString(), QStringLiteral("xmlBody"));
            // The export has to be taken before BuildFlippedBody, which moves the flipped items
            // out of this same tree.
            exportSection(tree, "Body");
            if (!PreEvaluated && !templateView && BuildFlippedBody(tree, *rvhBodyFlipped)) {
                flipped = true;
                DebugDumpXml(tree.SaveToString(), QStringLiteral("xmlBody"));
            }
            DebugLog(QString(), QStringLiteral("Nalaganje body v XML (") + nr(copy));
            rvhBody->ReadFrom(*RvxmlOf(tree));
        }
        // A caller that passes RVFExportedBody wants only the evaluated body of the first copy.
        // The file name is cleared so that the cleanup does not publish a name for a document that
        // was not made; the unfinished file is removed there as well.
        if (RVFExportedBody) {
            *RVFExportedBody = SaveRvNative(rvhBody->Document(), rvhBody->Style());
            fileName.clear();
            return;
        }
        run.Flipped = flipped;

        // Layers, then headers and footers.
        const struct
        {
            const char *field, *element, *loadSwitch, *words, *dump;
            std::unique_ptr<TRVReportHelper> *view;
            QString *text;
        } sections[] = {
            {"RT_LayerHeader", "LayerHeader", "RV_LayerHeader_Print", "layer header", "xmlLayerHeader", &rvhLayerHeader, nullptr},
            {"RT_LayerFooter", "LayerFooter", "RV_LayerFooter_Print", "layer footer", "xmlLayerFooter", &rvhLayerFooter, nullptr},
            {"RT_PageHeader", "Header", "RV_Header_Print", "header", "xmlHeader", &rvhHeader, &xmlHeader},
            {"RT_FirstPageHeader", "FirstPageHeader", "RV_FirstPageHeader_Print", "first page header", "xmlHeaderFirstPage",
             &rvhHeaderFirstPage, &xmlHeaderFirstPage},
            {"RT_PageFooter", "Footer", "RV_Footer_Print", "footer", "xmlFooter", &rvhFooter, &xmlFooter},
            {"RT_Address", "FirstPageFooter", "RV_FirstPageFooter_Print", "first page footer", "xmlFooterFirstPage",
             &rvhFooterFirstPage, &xmlFooterFirstPage},
            {"SecondPageFooter", "SecondPageFooter", "RV_SecondPageFooter_Print", "second page footer", "xmlFooterSecondPage",
             &rvhFooterSecondPage, &xmlFooterSecondPage},
        };
        // The layers are loaded only with the value "2". Otherwise their views stay empty, and
        // DrawSectionPage skips a layer without items.
        const bool layers = DefText(ksReportCDS, "AddLayerOnDocument") == u"2";
        for (const auto &s : sections) {
            TRVReportHelper &view = **s.view;
            // Text and view are emptied before anything can skip the section, so a header of the
            // previous copy does not show up when this copy has none.
            if (s.text)
                s.text->clear();
            view.Clear();
            if (!s.text && !layers)
                continue;
            const QString words = QString::fromUtf8(s.words);
            DebugLog(QString(), QStringLiteral("Nalaganje ") + words + QStringLiteral(" (") + nr(copy));
            const bool skip = !PreEvaluated && DefIs1(ksReportCDS, s.loadSwitch) && printer;
            LoadSectionBlob(view, skip ? QByteArray() : sectionBlob(s.field, s.element));
            if (!view.HasItems())
                continue;
            TXMLTree tree;
            SectionToTree(view, tree);
            if (!PreEvaluated) {
                DebugLog(QString(), QStringLiteral("Vrednotenje polj (") + words + QStringLiteral(") (") + nr(copy));
                DebugLog(QString(), QStringLiteral("Vrednotenje tabel (") + words + QStringLiteral(") (") + nr(copy));
                const bool twips = UnitsAreTwips; // every section measures its tables in the body's units
                EvaluateSectionTree(tree, false, false);
                UnitsAreTwips = twips;
            }
            DebugDumpXml(tree.SaveToString(), QString::fromUtf8(s.dump));
            exportSection(tree, s.element);
            // A header or footer with content keeps its evaluated xml as text, and this text is
            // what HeaderOfPage and FooterOfPage test. Only the template view, which skips
            // ApplyPageNumbers, reads it back into the view here. Layers have no text and are
            // always read back.
            if (s.text) {
                *s.text = QString::fromUtf8(tree.SaveToBytes());
                if (templateView)
                    view.ReadFrom(*RvxmlOf(tree));
            } else {
                view.ReadFrom(*RvxmlOf(tree));
            }
        }

        // The export beside the PDF.
        if (exportDocuments) {
            TXMLTag *root = RvxmlOf(exportTree);
            TXMLTag *options = root->GetTagByName(QStringLiteral("options"));
            if (!options)
                options = root->AddTag(QStringLiteral("options"));
            // The parameters are cleared because this block runs for every copy; otherwise each
            // copy would add the same names again.
            options->Params().Clear();
            options->Params().Add(QStringLiteral("PaperSize"), DefText(ksReportCDS, "PaperSize").trimmed());
            options->Params().Add(QStringLiteral("LandScape"), DefText(ksReportCDS, "Landscape"));
            for (const char *m : {"LeftMargin", "RightMargin", "TopMargin", "BottomMargin", "ksReportId"})
                options->Params().Add(QLatin1String(m), DefText(ksReportCDS, m));
            // The xml lies beside the PDF under the same name: the last four characters, ".pdf",
            // are replaced, so "Title.pdf" gives "Title.xml". On the printer fileName is empty and
            // nothing is written.
            if (!fileName.isEmpty()) {
                const QString xmlName = fileName.left(fileName.size() - 4) + QStringLiteral(".xml");
                WriteWholeFile(xmlName, exportTree.SaveToBytes());
            }
        }

        // Layout.
        DebugLog(QString(), QStringLiteral("Formatiranje polj (") + nr(copy));
        // The layout must be finished before the painter is opened: it gives the number of pages
        // and, for roll paper, the length the paper has to be set to before the print job starts.
        LayoutSections(run);

        // Drawing.
        DebugLog(QString(), QStringLiteral("Printanje (") + nr(copy));
        if (printer) {
            if (copy == 0) {
                if (autoPaper) {
                    StorePageScale(PageWidth);
                    const int dpiY = Printer->logicalDpiY();
                    // The roll's length is top margin, laid-out height and bottom margin. At 300
                    // dpi with margins of 10 mm and a height of 3000 this is about 118 + 3000 +
                    // 118 = 3236 pixels. The paper's width stays as it was.
                    const qint64 length = MMToPixels(DefInt(ksReportCDS, "TopMargin"), dpiY) + run.Total +
                                          MMToPixels(DefInt(ksReportCDS, "BottomMargin"), dpiY);
                    const QRect paperRect = Printer->paperRect(QPrinter::DevicePixel).toRect();
                    if (OldPageDelta > 0)
                        SetPrinterPaper(int(std::lround(length / OldPageDelta)), int(std::lround(paperRect.width() / OldPageDelta)), 256);
                    // The page area is worked out again for the new paper. The bottom edge is
                    // still 9999999 from the layout, and footers are placed upwards from that
                    // edge.
                    ComputePageInfo(DefInt(ksReportCDS, "LeftMargin"), DefInt(ksReportCDS, "TopMargin"), PageWidth, PageHeight,
                                    DefInt(ksReportCDS, "BottomMargin"), DefInt(ksReportCDS, "RightMargin"));
                }
                if (!painter.begin(Printer))
                    RaisePrinterNotAvailable();
            } else if (run.JobLandscape == run.StartLandscape) {
                Printer->newPage();
            } else {
                painter.end();
                Printer->setPageOrientation(run.StartLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
                if (ksDM && ksDM->PreparePrinter)
                    ksDM->PreparePrinter(*Printer, Printer->printerName());
                if (!painter.begin(Printer))
                    RaisePrinterNotAvailable();
                run.JobLandscape = run.StartLandscape;
            }
        } else {
            if (copy == 0) {
                if (!painter.begin(writer.get()))
                    throw Exception(QStringLiteral("Datoteke \"%1\" ni mogoče zapisati.").arg(fileName));
            } else {
                // If the previous copy ended on a flipped page, the writer still has the turned
                // size, so the normal size is set again before the new page.
                writer->setPageSize(QPageSize(QSizeF(PageWidth * 25.4 / 600.0, PageHeight * 25.4 / 600.0), QPageSize::Millimeter,
                                              QString(), QPageSize::ExactMatch));
                writer->newPage();
                ++PdfPageIndex;
            }
            run.Writer = writer.get();
        }
        // LayoutSections tests this pointer: while it is null no drawing has begun, and from the
        // second copy on it is set.
        PrnCanvas = &painter;
        run.Painter = &painter;
        DrawSections(run);
        DebugLog(QString(), QStringLiteral("Konec printanja (") + nr(copy));
    }
    DebugLog(QString(), QStringLiteral("Konec izpisovanja ..."));
    // The painter is ended before FinishPdf destroys the writer it paints on. FinishPdf also
    // empties writer, so the cleanup no longer treats the file as unfinished.
    painter.end();
    if (writer)
        FinishPdf(writer, writtenName, fileName);
    FReportGenerated = true;
}

// ---- evaluated content through the same pages ----------------------------------------------------------------

void TkReportGenerator::LoadXmlContent(const QString &Content)
{
    TXMLTree tree;
    tree.LoadFromBytes(Content.toUtf8());
    TkRVXMLParser::SetMargins(tree, 0, 0);
    TXMLTag *root = RvxmlOf(tree);
    if (!root) {
        tree.ClearTags();
        root = tree.AddTag(QStringLiteral("rvxml"));
    }
    TXMLTag *options = root->GetTagByName(QStringLiteral("options"));
    if (!options)
        options = root->AddTag(QStringLiteral("options"));
    TXMLTag *documents = root->GetTagByName(QStringLiteral("documents"));
    if (!documents)
        documents = root->AddTag(QStringLiteral("documents"));
    contentOptions.clear();
    // Only paper size and orientation get a default. A margin missing from the content has no
    // entry in contentOptions and is read later as 0.
    contentOptions[QStringLiteral("PaperSize")] = QStringLiteral("A4");
    contentOptions[QStringLiteral("LandScape")] = QString();
    for (const char *name : {"PaperSize", "LandScape", "LeftMargin", "RightMargin", "TopMargin", "BottomMargin"})
        if (options->Params().Has(QLatin1String(name)))
            contentOptions[QLatin1String(name)] = options->Params().GetValueByName(QLatin1String(name));
    const auto load = [&](const char *element, TRVReportHelper &view) {
        view.Clear();
        if (TXMLTag *e = documents->GetTagByName(QLatin1String(element))) {
            TXMLTree t;
            TXMLTag *r = t.AddTag(QStringLiteral("rvxml"));
            for (int i = 0; i < e->Count(); ++i)
                r->AddTag(e->Items(i)->Clone());
            view.ReadFrom(*r);
        }
    };
    load("Body", *rvhBody);
    load("Body", *rvhBodyFlipped);
    load("LayerHeader", *rvhLayerHeader);
    load("LayerFooter", *rvhLayerFooter);
    const struct
    {
        const char *element;
        std::unique_ptr<TRVReportHelper> *view;
        QString *text;
    } texts[] = {{"Header", &rvhHeader, &xmlHeader},
                 {"FirstPageHeader", &rvhHeaderFirstPage, &xmlHeaderFirstPage},
                 {"Footer", &rvhFooter, &xmlFooter},
                 {"FirstPageFooter", &rvhFooterFirstPage, &xmlFooterFirstPage},
                 {"SecondPageFooter", &rvhFooterSecondPage, &xmlFooterSecondPage}};
    // The texts are built from the loaded views because HeaderOfPage and FooterOfPage decide by
    // them. A section without items gets an empty text and counts as absent.
    for (const auto &t : texts) {
        load(t.element, **t.view);
        *t.text = (*t.view)->HasItems() ? SectionToXmlText(**t.view) : QString();
    }
}

// Printer must be set, the sections loaded and the page area computed before this call. The layout
// runs before the painter begins, as roll paper needs its total height first.
void TkReportGenerator::PrintSectionsToPrinter(const QStringList &Disabled, bool Auto)
{
    TDrawRun run;
    run.Pdf = false;
    run.LayerPageRules = false;
    run.Disabled = Disabled;
    run.StartLandscape = run.JobLandscape = Printer->pageLayout().orientation() == QPageLayout::Landscape;
    LayoutSections(run);
    // On roll paper the length is the laid-out height plus the two margins, and the page area is
    // then computed again, because its bottom edge still has the placeholder value used for the
    // layout.
    if (Auto) {
        StorePageScale(PageWidth);
        const int dpiY = Printer->logicalDpiY();
        const qint64 length = MMToPixels(contentOptions.value(QStringLiteral("TopMargin")).toInt(), dpiY) + run.Total +
                              MMToPixels(contentOptions.value(QStringLiteral("BottomMargin")).toInt(), dpiY);
        if (OldPageDelta > 0)
            SetPrinterPaper(int(std::lround(length / OldPageDelta)),
                            int(std::lround(Printer->paperRect(QPrinter::DevicePixel).width() / OldPageDelta)), 256);
        ComputePageInfo(contentOptions.value(QStringLiteral("LeftMargin")).toInt(),
                        contentOptions.value(QStringLiteral("TopMargin")).toInt(), PageWidth, PageHeight,
                        contentOptions.value(QStringLiteral("BottomMargin")).toInt(),
                        contentOptions.value(QStringLiteral("RightMargin")).toInt());
    }
    QPainter painter;
    if (!painter.begin(Printer))
        RaisePrinterNotAvailable();
    run.Painter = &painter;
    PrnCanvas = &painter;
    DrawSections(run);
    painter.end();
    PrnCanvas = nullptr;
}

void TkReportGenerator::PrintSectionsToPDF(const QString &FileName, const QStringList &Disabled)
{
    // As with reports, the file is written under a temporary name first and takes its final name
    // only in FinishPdf.
    const QString written = FileName + QStringLiteral(".part");
    QFile::remove(written);
    std::unique_ptr<QPdfWriter> writer = NewPdfWriter(written, false);
    WPPDFPrinter1Global = writer.get();
    // The link areas and the page index belong to one file, so both start afresh here; otherwise
    // FinishPdf would add links of an earlier document.
    LinkAreas.clear();
    PdfPageIndex = 0;
    TDrawRun run;
    run.Pdf = true;
    run.LayerPageRules = false;
    run.Disabled = Disabled;
    run.Writer = writer.get();
    LayoutSections(run);
    QPainter painter;
    if (!painter.begin(writer.get()))
        throw Exception(QStringLiteral("Datoteke \"%1\" ni mogoče zapisati.").arg(FileName));
    run.Painter = &painter;
    PrnCanvas = &painter;
    try {
        DrawSections(run);
    } catch (...) {
        // The order matters: the painter lets go of the writer, the writer then closes the file,
        // and only after that can the file be removed on platforms that do not delete open files.
        // The exception goes on to the caller.
        painter.end();
        writer.reset();
        QFile::remove(written);
        throw;
    }
    painter.end();
    PrnCanvas = nullptr;
    FinishPdf(writer, written, FileName);
}

void TkReportGenerator::PrintXmlContentToPrinter(const QString &Title, const QString &Content)
{
    CreateSections();
    std::unique_ptr<QPrinter> own = std::make_unique<QPrinter>(QPrinter::HighResolution);
    Printer = own.get();
    // Declared after the printer, so it runs before the printer is destroyed: the paper is
    // restored while Printer still points to it, and the pointer is cleared before it could
    // dangle.
    const auto cleanup = ScopeGuard([&] {
        RestorePrinterPaper();
        Printer = nullptr;
        DeviceResolutionOverride = 0;
        FreeSections();
    });
    LoadXmlContent(Content);
    if (ksDM) {
        const QStringList printers = ksDM->AvailablePrinters();
        if (PrIndex >= 0 && PrIndex < printers.size())
            Printer->setPrinterName(printers[PrIndex]);
    }
    Printer->setDocName(Title);
    if (ksDM && ksDM->PreparePrinter)
        ksDM->PreparePrinter(*Printer, Printer->printerName());
    DPI = Printer->logicalDpiY();
    const QString paper = contentOptions.value(QStringLiteral("PaperSize")).toUpper();
    if (paper.contains(QLatin1String("CUSTOM"))) {
        int w = 0, h = 0;
        GetPageSize(w, h, DPI, contentOptions.value(QStringLiteral("PaperSize")), contentOptions.value(QStringLiteral("LandScape")));
        StorePageScale(w);
        if (OldPageDelta > 0)
            SetPrinterPaper(int(std::lround(h / OldPageDelta)), int(std::lround(w / OldPageDelta)), 256);
    }
    ComputePageInfo(contentOptions.value(QStringLiteral("LeftMargin")).toInt(), contentOptions.value(QStringLiteral("TopMargin")).toInt(),
                    PageWidth, PageHeight, contentOptions.value(QStringLiteral("BottomMargin")).toInt(),
                    contentOptions.value(QStringLiteral("RightMargin")).toInt());
    // For roll paper the bottom edge is moved so far down that the content does not break into
    // pages; PrintSectionsToPrinter then sets the real length.
    const bool autoPaper = paper.contains(QLatin1String("AUTO"));
    if (autoPaper)
        PageHeight = FPageInfo.Doc.Bottom = 9999999;
    PrintSectionsToPrinter({}, autoPaper);
}

void TkReportGenerator::PrintXmlContentToPDF(const QString &FileName, const QString &Content)
{
    CreateSections();
    const auto cleanup = ScopeGuard([&] {
        WPPDFPrinter1Global = nullptr;
        DeviceResolutionOverride = 0;
        FreeSections();
    });
    // The content is loaded first because the page size and the margins below come from its
    // options. The page area is then set in the same way as in PreparePDFPage, but from
    // contentOptions and not from a definition.
    LoadXmlContent(Content);
    DPI = 600;
    GetPageSize(PageWidth, PageHeight, DPI, contentOptions.value(QStringLiteral("PaperSize")),
                contentOptions.value(QStringLiteral("LandScape")));
    FPageInfo.Doc.Left = MMToPixels(contentOptions.value(QStringLiteral("LeftMargin")).toInt(), DPI);
    FPageInfo.Doc.Top = MMToPixels(contentOptions.value(QStringLiteral("TopMargin")).toInt(), DPI);
    FPageInfo.Doc.Right = PageWidth - MMToPixels(contentOptions.value(QStringLiteral("RightMargin")).toInt(), DPI);
    FPageInfo.Doc.Bottom = PageHeight - MMToPixels(contentOptions.value(QStringLiteral("BottomMargin")).toInt(), DPI);
    DeviceResolutionOverride = 600;
    PrintSectionsToPDF(FileName, {});
}

// ---- the mail body ------------------------------------------------------------------------------------------------

void TkReportGenerator::GenerateMailBody()
{
    RVParser->DSSelectedRows = DSSelectedRows;
    RVParser->nnDDListValues = &nnDDListValues;
    RVParser->ksViewId = ksViewId;
    RVParser->HTMLMode = false;
    RVParser->EvaluateLinksSeperatly = true;
    // The parser outlives this call, so the switch is turned back on every way out, the early
    // returns and exceptions included; a later report would otherwise evaluate its links
    // differently.
    const auto restore = ScopeGuard([this] { RVParser->EvaluateLinksSeperatly = false; });
    TableAliases.clear();
    TRVReportHelper body;
    InitRichView(body);
    LoadSectionBlob(body, DefBlob(ksReportCDS, "RT_Summary"));
    // The title is set before the test for an empty body, so it is available even when the method
    // returns without making any HTML.
    FReportTitle = ReportTitleByRules();
    if (!body.HasItems())
        return;
    TXMLTree tree;
    // Unlike for the printed sections, unused styles are kept in the tree here.
    SectionToTree(body, tree, false);
    TXMLTag *document = DocumentOfTree(tree);
    if (!document)
        return;
    CollectTableAliases(TkRVXMLParser::GetNodeTexts(document), false);
    // A mail body has no pages, headers or layers, so it does not use EvaluateSectionTree. The
    // passes run one after the other in this order; unlike there, "link" is a kind of its own,
    // evaluated after the conditions' start markers and before the system values.
    for (const char *kind : {"report", "field", "condition_begin", "link", "system", "filter", "doc", "param", "§"})
        RVParser->FindAndEvaluate_XmlTag(document, QString::fromUtf8(kind), nullptr, -1, -1, QString(), false);
    // There is no page to take the width from, so a fixed 210 mm is set. Both this and the units
    // must be in place before the tables are generated.
    AvailablePageWidthMM = 210;
    if (TXMLTag *style = RvxmlOf(tree)->GetTagByName(QStringLiteral("style")))
        UnitsAreTwips = style->Params().GetValueByName(QStringLiteral("units")) == u"twips";
    GenerateTemplateTables(tree, false, nullptr, false, 0, nullptr);
    TkRVXMLParser::SetMargins(tree, 0, 0);
    RVParser->ClearConditions(RvxmlOf(tree));
    DebugDumpXml(tree.SaveToString(), QStringLiteral("xmlBody"));
    body.ReadFrom(*RvxmlOf(tree));
    int pictureNo = 0;
    const QString imagePath = HTMLImgPath;
    const QString prefix = HTMLImgPrefix;
    const QString tempFolder =
            imagePath.isEmpty() ? TempFolderPath(CallFromClient ? ApplicationId : SQLDatabaseName, kuaSessionId, true, false, false)
                                : QString();
    // Pictures go to files the mail carries: under the image path as the prefix and their number, named in the
    // HTML through the attachment folder's placeholder.
    const TRvPictureHook saveMailImage = [&](const QByteArray &bytes, const QString &cls, int, int) -> QString {
        // The number goes up with each picture, so the names are unique within one mail. With the
        // prefix "img", a JPEG as second picture becomes "img2.jpg"; classes other than the two
        // tested get "png".
        ++pictureNo;
        const QString ext = cls == u"TJPEGImage" ? QStringLiteral("jpg") : cls == u"TMetafile" ? QStringLiteral("wmf") : QStringLiteral("png");
        const QString name = prefix + QString::number(pictureNo) + QLatin1Char('.') + ext;
        const QString folder = imagePath.isEmpty() ? tempFolder : QDir(imagePath).absolutePath() + QLatin1Char('/');
        QDir().mkpath(folder);
        WriteWholeFile(folder + name, bytes);
        // Without an image path the HTML names the file by its full path in the temporary folder;
        // with one, it holds the placeholder and the bare file name.
        return imagePath.isEmpty() ? folder + name : QStringLiteral("#kntMsgAttachmentFolder#") + name;
    };
    // The hook is called during this conversion, so when it returns the pictures are already on
    // disk and the HTML refers to them.
    const QByteArray html = RvToXhtml(body.Document(), body.Style(), saveMailImage);
    if (RVFExportedBody)
        *RVFExportedBody = SaveRvNative(body.Document(), body.Style());
    HTMLContent = QString::fromUtf8(html);
    DebugDumpXml(HTMLContent, QStringLiteral("htmlBody"));
}
