// Report definitions of the band and Word kinds made rich-text reports (kind "8"): the bands through the
// rich-text engine into new sections of a copy of the record, or a Word template's form fields as
// hyperlinked markers; and the sections of a converted twin brought back into the old definition.
#include "Client/edit/TClientEdit.h"
#include "Client/edit/TReportConversion.h"
#include "Client/edit/TEditRecord.h"

#include "Client/grid/GridMetadata.h"
#include "Client/helpers/kClientTextIds.h"
#include "Client/helpers/kLocalization.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/session/TksDM.h"
#include "Client/session/kInputDispatcher.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/DataSet.h"
#include "Platform/data/Field.h"
#include "Platform/os/ZipBytes.h"
#include "Platform/richtext/RVStyle.h"
#include "Platform/richtext/RvNative.h"
#include "Platform/richtext/Rvxml.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/xml/XMLTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <libxml/parser.h>
#include <libxml/tree.h>

namespace {

const QString kLineBreak = QStringLiteral("\r\n");

TField *FieldOf(TDataSet *record, const char *name) { return record->FindField(QString::fromLatin1(name)); }

QString TextOf(TDataSet *record, const char *name)
{
    const TField *f = FieldOf(record, name);
    return f ? f->AsString() : QString();
}

QByteArray BytesOf(TDataSet *record, const char *name)
{
    const TField *f = FieldOf(record, name);
    return f && !f->IsNull() ? f->AsBytes() : QByteArray();
}

void SetText(TDataSet *record, const char *name, const QString &value)
{
    if (TField *f = FieldOf(record, name))
        f->SetAsString(value);
}

void SetBytes(TDataSet *record, const char *name, const QByteArray &value)
{
    if (TField *f = FieldOf(record, name)) {
        f->Clear();
        if (!value.isEmpty())
            f->SetAsBytes(value);
    }
}

void ClearField(TDataSet *record, const char *name)
{
    if (TField *f = FieldOf(record, name))
        f->Clear();
}

const char *const kOldBands[] = {"Address", "PageHeader", "PageFooter", "FirstPageHeader", "Body"};
const char *const kOldPlain[] = {"Address_Plain", "PageHeader_Plain", "PageFooter_Plain", "FirstPageHeader_Plain",
                                 "Body_Plain"};

void ClearOldBands(TDataSet *record)
{
    for (const char *name : kOldBands)
        ClearField(record, name);
    for (const char *name : kOldPlain)
        SetText(record, name, QString());
}

// ---- documents as rvxml trees -----------------------------------------------------------------------------------

// A stored band (RTF, rvxml or native) as an rvxml text; an empty band an empty document.
QByteArray BandAsRvxml(const QByteArray &band)
{
    QTextDocument document;
    TRVStyle style;
    if (!band.trimmed().isEmpty()) {
        if (band.trimmed().startsWith("{\\rtf"))
            RvFromRtf(band, document, style);
        else
            LoadRvDocument(band, document, style);
    }
    return SaveRvxml(document, style);
}

std::unique_ptr<TXMLTree> TreeOf(const QByteArray &rvxml)
{
    auto tree = std::make_unique<TXMLTree>();
    tree->LoadFromBytes(rvxml);
    return tree;
}

QByteArray InTwips(const QByteArray &rvxml)
{
    auto tree = TreeOf(rvxml);
    if (TXMLTag *root = tree->DocumentElement())
        RvConvertUnits(*root, true);
    return tree->SaveToBytes();
}

// The syntax check and the Unicode styles on an rvxml text; the finding is kept for the form.
QByteArray Checked(const QByteArray &rvxml, QString &finding, bool check = true)
{
    auto tree = TreeOf(rvxml);
    TXMLTag *root = tree->DocumentElement();
    if (!root)
        return rvxml;
    if (check) {
        const TTemplateSyntaxFinding f = CheckTemplateSyntax(*root);
        if (finding.isEmpty() && f.Found())
            finding = f.Broken.isEmpty() ? QStringLiteral("Podvojene hiperpovezave: \"") + f.Duplicate + QStringLiteral("\".")
                                         : QStringLiteral("Napačna sintaksa: \"") + f.Broken + QStringLiteral("\".");
    }
    ForceUnicodeStyles(*root);
    return tree->SaveToBytes();
}

QByteArray Native(const QByteArray &rvxml)
{
    QTextDocument document;
    TRVStyle style;
    LoadRvxml(rvxml, document, style);
    return SaveRvNative(document, style);
}

// A section (an rvxml text) as the field keeps documents: a blob field in the native form, a text field as
// the rvxml text itself.
void SetSection(TDataSet *record, const char *name, const QByteArray &rvxml)
{
    TField *f = FieldOf(record, name);
    if (!f)
        return;
    f->Clear();
    if (rvxml.isEmpty())
        return;
    if (f->DataType() == ftBlob || f->DataType() == ftGraphic)
        f->SetAsBytes(Native(rvxml));
    else
        f->SetAsString(QString::fromUtf8(rvxml));
}

// An rvxml root in twips with its style sheet: a normal text style, with Link a hyperlink style after it,
// and one paragraph style.
TXMLTag *NewRvxmlRoot(TXMLTree &tree, bool Link)
{
    TXMLTag *root = tree.AddTag(QStringLiteral("rvxml"));
    TXMLTag *style = root->AddTag(QStringLiteral("style"));
    style->Params().Add(QStringLiteral("units"), QStringLiteral("twips"));
    TXMLTag *font = style->AddTag(QStringLiteral("font"));
    font->Params().Add(QStringLiteral("name"), QStringLiteral("Normal"));
    font->Params().Add(QStringLiteral("unicode"), QStringLiteral("1"));
    font->Params().Add(QStringLiteral("charset"), QStringLiteral("1"));
    if (Link) {
        TXMLTag *link = style->AddTag(QStringLiteral("font"));
        link->Params().Add(QStringLiteral("name"), QStringLiteral("Hyperlink"));
        link->Params().Add(QStringLiteral("jump"), QStringLiteral("1"));
        link->Params().Add(QStringLiteral("underline"), QStringLiteral("1"));
        link->Params().Add(QStringLiteral("color"), QStringLiteral("clBlue"));
    }
    style->AddTag(QStringLiteral("para"))->Params().Add(QStringLiteral("name"), QStringLiteral("Left"));
    return root;
}

// A document of one text.
QByteArray SingleText(const QString &text)
{
    TXMLTree tree;
    TXMLTag *root = NewRvxmlRoot(tree, false);
    root->AddTag(QStringLiteral("document"))->AddTag(QStringLiteral("text"))->SetValue(text);
    return tree.SaveToBytes();
}

// The letter head: the address on the left (45 %), the first page's header on the right (55 %), then three
// empty paragraphs.
const char kLetterHead[] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rvxml><style units=\"twips\">"
        "<font name=\"Normal\" unicode=\"1\" charset=\"1\"/><para name=\"Left\"/></style><document>"
        "<table rows=\"1\" cols=\"2\" width=\"-100\" cellborderwidth=\"0\" leftbordervisible=\"0\" topbordervisible=\"0\" "
        "rightbordervisible=\"0\" bottombordervisible=\"0\"><row>"
        "<cell valign=\"middle\" bestwidth=\"-45\"><text>{item1}</text></cell>"
        "<cell valign=\"middle\" bestwidth=\"-55\"><text>{item2}</text></cell></row></table>"
        "<text></text><text></text><text></text></document></rvxml>";

void ReplacePlaceholder(QTextDocument &document, TRVStyle &style, const QString &placeholder, const QByteArray &rvxml)
{
    QTextCursor at = document.find(placeholder);
    if (at.isNull())
        return;
    at.removeSelectedText();
    InsertRvxml(at, style, rvxml);
}

QByteArray LetterHead(const QByteArray &address, const QByteArray &firstPageHeader)
{
    QTextDocument document;
    TRVStyle style;
    LoadRvxml(QByteArray(kLetterHead), document, style);
    ReplacePlaceholder(document, style, QStringLiteral("{item1}"), address);
    ReplacePlaceholder(document, style, QStringLiteral("{item2}"), firstPageHeader);
    return SaveRvxml(document, style);
}

// The letter head, the body and, after an empty line, the former summary.
QByteArray Summary(const QByteArray &letterHead, const QByteArray &body, const QByteArray &summary)
{
    QTextDocument document;
    TRVStyle style;
    LoadRvxml(SingleText(QString()), document, style);
    QTextCursor cursor(&document);
    InsertRvxml(cursor, style, letterHead);
    cursor.movePosition(QTextCursor::End);
    InsertRvxml(cursor, style, body);
    cursor.movePosition(QTextCursor::End);
    cursor.insertBlock();
    cursor.insertBlock();
    InsertRvxml(cursor, style, summary);
    return SaveRvxml(document, style);
}

// ---- Word templates ---------------------------------------------------------------------------------------------

QString XmlAttr(xmlNode *node, const char *name)
{
    xmlChar *value = xmlGetNsProp(node, reinterpret_cast<const xmlChar *>(name),
                                  reinterpret_cast<const xmlChar *>("http://schemas.openxmlformats.org/wordprocessingml/2006/main"));
    if (!value)
        value = xmlGetProp(node, reinterpret_cast<const xmlChar *>(name));
    const QString text = value ? QString::fromUtf8(reinterpret_cast<const char *>(value)) : QString();
    xmlFree(value);
    return text;
}

bool Is(xmlNode *node, const char *name)
{
    return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, reinterpret_cast<const xmlChar *>(name)) == 0;
}

xmlNode *Child(xmlNode *node, const char *name)
{
    for (xmlNode *c = node ? node->children : nullptr; c; c = c->next)
        if (Is(c, name))
            return c;
    return nullptr;
}

// Reads a Word document's paragraphs: plain runs as text, each text-input form field as a hyperlink over its
// result ("dv:§format§", or "dv:§field.result§" without a format).
struct TWordReader
{
    TXMLTag *Document = nullptr;
    bool NewParagraph = true;
    int FieldDepth = 0;
    bool InResult = false, TextInput = false;
    QString Format, Result;

    void Add(const QString &text, const QString &tag)
    {
        if (text.isEmpty() && tag.isEmpty())
            return;
        TXMLTag *item = Document->AddTag(QStringLiteral("text"));
        if (!tag.isEmpty()) {
            item->Params().Add(QStringLiteral("textstyleno"), QStringLiteral("1"));
            item->Params().Add(QStringLiteral("tag"), tag);
        }
        if (!NewParagraph)
            item->Params().Add(QStringLiteral("br"), QStringLiteral("0"));
        item->SetValue(text);
        NewParagraph = false;
    }

    void Run(xmlNode *run)
    {
        for (xmlNode *c = run->children; c; c = c->next) {
            if (Is(c, "fldChar")) {
                const QString type = XmlAttr(c, "fldCharType");
                if (type == QLatin1String("begin")) {
                    if (++FieldDepth == 1) {
                        InResult = false;
                        Result.clear();
                        Format.clear();
                        xmlNode *input = Child(Child(c, "ffData"), "textInput");
                        TextInput = input != nullptr;
                        if (xmlNode *format = Child(input, "format"))
                            Format = XmlAttr(format, "val");
                    }
                } else if (type == QLatin1String("separate")) {
                    InResult = FieldDepth == 1;
                } else if (type == QLatin1String("end") && FieldDepth > 0 && --FieldDepth == 0) {
                    if (TextInput) {
                        const QString result = Result.isEmpty() ? Format : Result;
                        Add(result, Format.isEmpty() ? QStringLiteral("dv:§field.") + result + QStringLiteral("§")
                                                     : QStringLiteral("dv:§") + Format + QStringLiteral("§"));
                    } else {
                        Add(Result, QString());
                    }
                    InResult = TextInput = false;
                }
            } else if (Is(c, "t")) {
                xmlChar *content = xmlNodeGetContent(c);
                const QString text = QString::fromUtf8(reinterpret_cast<const char *>(content));
                xmlFree(content);
                if (FieldDepth == 0)
                    Add(text, QString());
                else if (InResult)
                    Result += text;
            } else if (Is(c, "tab") && FieldDepth == 0) {
                Document->AddTag(QStringLiteral("tab"));
            }
        }
    }

    void Walk(xmlNode *node)
    {
        for (xmlNode *c = node->children; c; c = c->next) {
            if (Is(c, "p")) {
                NewParagraph = true;
                Walk(c);
                // An empty paragraph keeps its line.
                if (NewParagraph)
                    Document->AddTag(QStringLiteral("text"));
            } else if (Is(c, "r")) {
                Run(c);
            } else if (c->type == XML_ELEMENT_NODE) {
                Walk(c);
            }
        }
    }
};

} // namespace

QByteArray WordDocumentAsRvxml(const QByteArray &documentXml)
{
    xmlDoc *doc = xmlReadMemory(documentXml.constData(), int(documentXml.size()), "document.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOBLANKS);
    if (!doc)
        throw Exception(QStringLiteral("The Word document cannot be read."));
    const auto free = ScopeGuard([doc] { xmlFreeDoc(doc); });
    TXMLTree tree;
    TXMLTag *root = NewRvxmlRoot(tree, true);
    TWordReader reader;
    reader.Document = root->AddTag(QStringLiteral("document"));
    if (xmlNode *body = Child(xmlDocGetRootElement(doc), "body"))
        reader.Walk(body);
    return tree.SaveToBytes();
}

namespace {

// LibreOffice's conversion, with a private profile in the session's folder and a time-out.
bool SofficeToDocx(TksDM &dm, const QString &doc, const QString &docx)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        return false;
    const QString folder = QFileInfo(doc).absolutePath();
    const QString profile = dm.SessionTempFolder() + QStringLiteral("soffice-profile");
    QDir().mkpath(profile);
    dm.AddToTempFiles(profile);
    QProcess process;
    process.setProgram(soffice);
    process.setArguments({QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(),
                          QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("docx"),
                          QStringLiteral("--outdir"), folder, doc});
    process.start();
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished(5000);
        return false;
    }
    const QString made = QDir(folder).filePath(QFileInfo(doc).completeBaseName() + QStringLiteral(".docx"));
    if (made != docx && QFile::exists(made)) {
        QFile::remove(docx);
        QFile::rename(made, docx);
    }
    return process.exitStatus() == QProcess::NormalExit && QFile::exists(docx);
}

} // namespace

// ---- the conversions ----------------------------------------------------------------------------------------

void TClientEdit::ConvertReportToNewRVReport(int ObjectActivityId)
{
    TksDM &dm = *ksDM;
    if (!ciTestExit() || CheckAndTrySave(true, false, true, false, false) == 0)
        return;
    TClientDataSet *record = ClientDataSet.get();
    if (!record || !record->Active())
        return;
    ConversionSyntaxFinding.clear();
    const QString code = TextOf(record, "Code"), caption = TextOf(record, "Caption");
    const bool word = TextOf(record, "ExcelFormPrint") == QLatin1String("1");
    const auto relocate = ScopeGuard([&] {
        InternalClipBoard.clear();
        dm.LocateView(Request.Body().Master_ksViewId(), false);
        if (TClientDataSet *acts = dm.ksObjectActivityCDS.get(); acts && acts->Active())
            kLocate(acts, QStringLiteral("ksObjectActivityId"), {Variant(ObjectActivityId)});
    });
    const QString oldSummaryPlain = TextOf(record, "RT_Summary_Plain");
    const QString bodyPlain = TextOf(record, "Body_Plain"), addressPlain = TextOf(record, "Address_Plain");
    const QString headerPlain = TextOf(record, "PageHeader_Plain"), footerPlain = TextOf(record, "PageFooter_Plain");
    const QString firstPlain = TextOf(record, "FirstPageHeader_Plain");

    if (word) {
        const QString fileName = TextOf(record, "TemplateFileName");
        if (!fileName.right(4).toUpper().endsWith(QLatin1String(".DOC")))
            return;
        const bool haveConverter = WordToDocxStep || !QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty();
        if (!haveConverter) {
            ShowInfoBox(LocalizeText(kWordConversionNeedsOfficeTextId,
                                     QStringLiteral("Pretvorba predloge Word ni mogoča: LibreOffice (soffice) ni nameščen.")));
            return;
        }
        const QString doc = dm.CreateTempFile(QStringLiteral(".doc"));
        const QString docx = QFileInfo(doc).path() + QLatin1Char('/') + QFileInfo(doc).completeBaseName() + QStringLiteral(".docx");
        const auto removeFiles = ScopeGuard([&] {
            QFile::remove(doc);
            QFile::remove(docx);
        });
        {
            QFile out(doc);
            if (!out.open(QIODevice::WriteOnly) || out.write(BytesOf(record, "TemplateFile")) < 0)
                return;
        }
        if (!(WordToDocxStep ? WordToDocxStep(doc, docx) : SofficeToDocx(dm, doc, docx)))
            return;
        QFile in(docx);
        if (!in.open(QIODevice::ReadOnly))
            return;
        QByteArray documentXml;
        for (const TZipBytesEntry &e : UnzipEntries(in.readAll(), 64 * 1024 * 1024))
            if (e.Name == QLatin1String("word/document.xml"))
                documentXml = e.Data;
        if (documentXml.isEmpty())
            return;
        // The fields as hyperlinks, checked, their tags made markers.
        QByteArray rvxml = Checked(WordDocumentAsRvxml(documentXml), ConversionSyntaxFinding);
        auto tree = TreeOf(rvxml);
        const TLayoutGroupFields groups = [&dm](const QString &layoutCode) {
            QStringList fields;
            TClientDataSet *layouts = dm.ksLayoutCDS.get();
            if (layouts && layouts->Active() && layouts->FindField(QStringLiteral("Diff_FGroupBy")) &&
                kLocate(layouts, QStringLiteral("Code"), {Variant(layoutCode)}))
                fields = layouts->FieldByName(QStringLiteral("Diff_FGroupBy"))
                                 ->AsString()
                                 .split(QRegularExpression(QStringLiteral("\r\n|\r|\n")), Qt::SkipEmptyParts);
            return fields;
        };
        ConvertTemplateXml(*tree->DocumentElement(), bodyPlain, groups);
        ForceUnicodeStyles(*tree->DocumentElement());
        const QByteArray summary = tree->SaveToBytes();
        ShowCopyAsNewRecord(ObjectActivityId, [&] {
            TClientDataSet *made = ClientDataSet.get();
            EnsureRecordEditing(made);
            SetText(made, "Code", code + QStringLiteral("_RV"));
            SetText(made, "Caption", caption + QStringLiteral(" (RV)"));
            SetText(made, "ReportType", QStringLiteral("8"));
            SetSection(made, "RT_Summary", summary);
            for (const char *name : kOldBands)
                ClearField(made, name);
            SetText(made, "RT_PageHeader_Plain", headerPlain);
            SetText(made, "RT_FirstPageHeader_Plain", addressPlain + kLineBreak + firstPlain);
            SetText(made, "RT_PageFooter_Plain", footerPlain);
            SetText(made, "RT_Summary_Plain", oldSummaryPlain + kLineBreak + bodyPlain);
            for (const char *name : kOldPlain)
                SetText(made, name, QString());
            ClearField(made, "TemplateFile");
            SetText(made, "TemplateFileName", QString());
            SetText(made, "ExcelFormPrint", QStringLiteral("0"));
            praviFormShow(nullptr, false, false, false, false, -1, false);
        });
        return;
    }

    // The band path: where the page header and footer go.
    TInputValueRequest ask;
    ask.Sender = this;
    ask.Title = QStringLiteral("Izdelaj RV izpis");
    ask.FieldCaption = QStringLiteral("Dodatno obdelovanje?");
    ask.Sfk = 4;
    ask.PickList = QStringLiteral("Ne;Prestavi na glave in noge splošnega seznama;Prestavi na glave in noge splošne predloge");
    ask.PickValues = QStringLiteral("0;1;2");
    ask.Value = QStringLiteral("0");
    if (InputValueWizard(ask) != 1)
        return;
    const QString answer = ask.Value.trimmed();
    const QString templateCode = answer == QLatin1String("1")   ? QStringLiteral("DEFAULT_REPORT_RV")
                                 : answer == QLatin1String("2") ? QStringLiteral("TemplateReport_00")
                                                                : QString();
    const QString report = QStringLiteral("§report:") + templateCode;
    QByteArray summary, header, footer;
    try {
        const QByteArray address = InTwips(BandAsRvxml(BytesOf(record, "Address")));
        const QByteArray firstPage = InTwips(BandAsRvxml(BytesOf(record, "FirstPageHeader")));
        const QByteArray letterHead = Checked(LetterHead(address, firstPage), ConversionSyntaxFinding);
        summary = Checked(Summary(letterHead, InTwips(BandAsRvxml(BytesOf(record, "Body"))),
                                         BandAsRvxml(BytesOf(record, "RT_Summary"))),
                                 ConversionSyntaxFinding);
        header = templateCode.isEmpty()
                         ? Checked(InTwips(BandAsRvxml(BytesOf(record, "PageHeader"))), ConversionSyntaxFinding, false)
                         : SingleText(report + QStringLiteral("-Header§"));
        footer = templateCode.isEmpty() ? Checked(BandAsRvxml(BytesOf(record, "PageFooter")), ConversionSyntaxFinding, false)
                                        : SingleText(report + QStringLiteral("-Footer§"));
    } catch (const Exception &e) {
        ShowErrorBox(e.Message());
        return;
    }
    ShowCopyAsNewRecord(ObjectActivityId, [&] {
        TClientDataSet *made = ClientDataSet.get();
        EnsureRecordEditing(made);
        SetText(made, "Code", code + QStringLiteral("_RV"));
        SetText(made, "Caption", caption + QStringLiteral(" (RV)"));
        SetText(made, "ReportType", QStringLiteral("8"));
        SetSection(made, "RT_Summary", summary);
        SetSection(made, "RT_PageHeader", header);
        SetSection(made, "RT_PageFooter", footer);
        if (!templateCode.isEmpty()) {
            SetSection(made, "RT_FirstPageHeader", SingleText(report + QStringLiteral("-FirstPageHeader§")));
            SetSection(made, "RT_Address", SingleText(report + QStringLiteral("-FirstPageFooter§")));
        } else {
            ClearField(made, "RT_FirstPageHeader");
        }
        for (const char *name : kOldBands)
            ClearField(made, name);
        if (!templateCode.isEmpty()) {
            SetText(made, "RT_PageHeader_Plain", report + QStringLiteral("-Header§"));
            SetText(made, "RT_FirstPageHeader_Plain",
                    report + QStringLiteral("-FirstPageHeader§") + kLineBreak + addressPlain + kLineBreak + firstPlain);
            SetText(made, "RT_PageFooter_Plain", report + QStringLiteral("-Footer§"));
            SetText(made, "RT_Address_Plain", report + QStringLiteral("-FirstPageFooter§"));
            SetText(made, "RT_Summary_Plain", oldSummaryPlain + kLineBreak + bodyPlain);
        } else {
            SetText(made, "RT_PageHeader_Plain", headerPlain);
            SetText(made, "RT_FirstPageHeader_Plain", QString());
            SetText(made, "RT_PageFooter_Plain", footerPlain);
            SetText(made, "RT_Summary_Plain",
                    QStringList{oldSummaryPlain, bodyPlain, addressPlain, firstPlain}.join(kLineBreak));
        }
        for (const char *name : kOldPlain)
            SetText(made, name, QString());
        praviFormShow(nullptr, false, false, false, false, -1, false);
    });
}

void TClientEdit::UpdateExistingReportNewRVReport(int ObjectActivityId)
{
    TksDM &dm = *ksDM;
    TClientDataSet *record = ClientDataSet.get();
    TClientDataSet *reports = dm.ksReportCDS.get();
    if (!record || !record->Active())
        return;
    const QString code = TextOf(record, "Code");
    const auto relocate = ScopeGuard([&] {
        dm.LocateView(Request.Body().Master_ksViewId(), false);
        if (TClientDataSet *acts = dm.ksObjectActivityCDS.get(); acts && acts->Active())
            kLocate(acts, QStringLiteral("ksObjectActivityId"), {Variant(ObjectActivityId)});
    });
    if (!reports || !reports->Active() || !kLocate(reports, QStringLiteral("Code"), {Variant(code + QStringLiteral("_RV"))})) {
        ShowInfoBox(QStringLiteral("Report: \"") + code + QStringLiteral("_RV\" can't be found!"));
        return;
    }
    EnsureRecordEditing(record);
    for (const char *name : {"RT_Summary", "RT_PageHeader", "RT_FirstPageHeader", "RT_PageFooter", "SecondPageFooter",
                             "RT_Address"})
        if (FieldOf(reports, name))
            SetBytes(record, name, BytesOf(reports, name));
    for (const char *name : {"RT_Summary_Plain", "RT_PageHeader_Plain", "RT_FirstPageHeader_Plain", "RT_PageFooter_Plain",
                             "RT_Address_Plain"})
        if (FieldOf(reports, name))
            SetText(record, name, TextOf(reports, name));
    SetText(record, "SecondPageFooter_Plain", QString());
    SetText(record, "ReportType", QStringLiteral("8"));
    ClearOldBands(record);
    for (const char *name : {"LandScape", "FontName", "FontSize", "NoOfCopies", "GroupByFooterText", "SummaryText",
                             "TopMargin", "BottomMargin", "LeftMargin", "RightMargin"})
        if (FieldOf(reports, name))
            SetText(record, name, TextOf(reports, name));
    ClearField(record, "TemplateFile");
    SetText(record, "TemplateFileName", QString());
    SetText(record, "ExcelFormPrint", QStringLiteral("0"));
    praviFormShow(nullptr, false, false, false, false, -1, false);
}
