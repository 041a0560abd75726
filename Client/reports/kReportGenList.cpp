/*
 * Lays out a set of records as a table on the bands of a printed report, with column titles,
 * nested groups, row numbers and totals. AddListTable drives the work: it picks the data, creates
 * the bands, adds up the column widths in a first pass, places the columns in a second and then
 * adjusts rules, frames and footers. Nearly everything it puts on a band goes through
 * AddPrintControl, which returns the bottom edge of the new control so that the caller can grow
 * the band. The running layout sits in a TListTable that the ListTable member points to while the
 * bands are built; AddGroupLevel needs it, and ColumnPixels takes its scale from it.
 */
#include "Client/reports/kReportGen.h"

#include "Client/helpers/kLocateAndLayout.h"
#include "Client/reports/kQRBarcode.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/report/QRDBText.h"
#include "Platform/report/QRExpr.h"
#include "Platform/report/QRGroup.h"
#include "Platform/report/QRImage.h"
#include "Platform/report/QRLabel.h"
#include "Platform/report/QRRichText.h"
#include "Platform/report/QRRichView.h"
#include "Platform/report/QRShape.h"
#include "Platform/report/QRSubDetail.h"
#include "Platform/report/QRSysData.h"
#include "Platform/report/QuickRep.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/Variant.h"

#include <QTextCharFormat>

#include <algorithm>
#include <cmath>
#include <memory>

// The list table of one AddListTable call: its bands, groups and the running layout.
struct TListTable
{
    TClientDataSet *Data = nullptr;
    // True when the records are those of ClientDataSet, false for a table of the print processor.
    // It decides whether grouping and sums come from the FGroupBy and FSum lists or from the
    // ksViewSpec rows.
    bool Grid = false;
    int ViewId = -1;
    TQRSubDetail *Detail = nullptr;
    std::vector<TQRGroup *> Groups;
    std::vector<TQRBand *> Footers;
    std::vector<QString> GroupFields;
    // Dir is 1 from left to right and -1 from right to left, so one formula, Pos += Dir * step,
    // serves both directions. Pos is the running edge where the next control goes, P the top inset
    // of titles and totals (0 in the fully framed layout, otherwise 1), and DetailWidth the width
    // available.
    int Dir = 1, Pos = 0, P = 1, DetailWidth = 0;
    // V and X are the summed column widths with a smaller and a larger allowance for gaps; Z is
    // the room taken before the first column by the row number or the left margin.
    int V = 0, X = 0, Z = 0;
    // While the first pass adds up the widths they are not scaled: the scale is taken from their sum.
    bool Measuring = false;
};

namespace {

// One ksViewSpec row as the table reads it.
struct LtTListSpec
{
    QString FieldName, DisplayLabel, GroupBy, Sum;
    int DisplayWidth = 0, Order = 0, Aggregate = 0;
    bool Visible = false;
};

// A missing data set or field gives empty text, which the callers' toInt() turns into 0, so an
// absent column reads like a zero setting.
QString LtSpecText(TDataSet *ds, const char *name)
{
    const TField *f = ds ? ds->FindField(QLatin1String(name)) : nullptr;
    return f ? f->AsString() : QString();
}

// Walks all the spec rows, keeps those of one view and puts the data set back on its record. The
// sort is stable, so rows with the same FOrder stay in data set order. An inactive data set gives
// an empty list.
std::vector<LtTListSpec> LtListSpecsOfView(TClientDataSet *specs, int viewId)
{
    std::vector<LtTListSpec> rows;
    if (!specs || !specs->Active())
        return rows;
    const TBookmark here = specs->GetBookmark();
    for (specs->First(); !specs->Eof(); specs->Next()) {
        if (LtSpecText(specs, "ksViewId").toInt() != viewId)
            continue;
        LtTListSpec r;
        r.FieldName = LtSpecText(specs, "FieldName");
        r.DisplayLabel = LtSpecText(specs, "DisplayLabel");
        r.GroupBy = LtSpecText(specs, "FGroupBy").trimmed();
        r.Sum = LtSpecText(specs, "FSum").trimmed();
        r.DisplayWidth = LtSpecText(specs, "DisplayWidth").toInt();
        r.Order = LtSpecText(specs, "FOrder").toInt();
        r.Aggregate = LtSpecText(specs, "ksAgregateFunctionId").toInt();
        r.Visible = LtSpecText(specs, "Visible") == QLatin1String("1");
        rows.push_back(r);
    }
    if (!here.isEmpty() && specs->BookmarkValid(here))
        specs->GotoBookmark(here);
    std::stable_sort(rows.begin(), rows.end(), [](const LtTListSpec &a, const LtTListSpec &b) { return a.Order < b.Order; });
    return rows;
}

// Field names are compared without regard to case and the first match wins. The pointer leads into
// the caller's vector and is valid only while that vector is unchanged.
const LtTListSpec *LtSpecOf(const std::vector<LtTListSpec> &specs, const QString &field)
{
    for (const LtTListSpec &s : specs)
        if (s.FieldName.compare(field, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

// The value of Name in a "name=value" list, empty without one.
QString LtListValue(const QStringList &list, const QString &name)
{
    for (const QString &line : list) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // A line needs at least one character before the "=". The value runs from the first "=" to
        // the end, so "Amount = a=b" gives "a=b" for Amount.
        if (eq > 0 && line.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1).trimmed();
    }
    return {};
}

// The part of FSum that decides: before the first ":" and then before the first "=".
QString LtLeadingName(const QString &sum) { return sum.section(QLatin1Char(':'), 0, 0).section(QLatin1Char('='), 0, 0).trimmed(); }

bool LtIsNumberText(const QString &text, int value)
{
    bool ok = false;
    // The ok flag is needed because toInt() also returns 0 for text that is no number: without it
    // an empty text would pass as 0. Blanks and leading zeros do not matter, so " 06" equals 6.
    return text.trimmed().toInt(&ok) == value && ok;
}

bool LtRightAlignedField(const TField *f)
{
    return dynamic_cast<const TNumericField *>(f) || dynamic_cast<const TDateTimeField *>(f);
}

// The field must not be null: unlike LtRightAlignedField, where a null pointer simply fails both
// casts, this one reads EditMask from it.
QString LtFieldMask(const TField *f)
{
    if (auto *n = dynamic_cast<const TNumericField *>(f))
        return n->DisplayFormat;
    return f->EditMask;
}

// The display label broken greedily at blanks into lines no wider than Width.
int LtWrappedLines(const QString &label, const QFont &font, int width)
{
    const QStringList words = label.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Starts at 1 for an empty label so that the result is never below one line. For "Net unit
    // price" where "Net unit" fits but the whole does not, "price" opens a new line: lines becomes
    // 1, the pending line adds another, and the result is 2. A single word wider than the column
    // is not broken and counts as one line.
    int lines = words.isEmpty() ? 1 : 0;
    QString line;
    for (const QString &w : words) {
        const QString next = line.isEmpty() ? w : line + QLatin1Char(' ') + w;
        if (!line.isEmpty() && QRText::TextWidth(font, next) > width) {
            ++lines;
            line = w;
        } else {
            line = next;
        }
    }
    return lines + (line.isEmpty() ? 0 : 1);
}

TQRShapeType LtShapeKindOf(const QString &name)
{
    static const struct { const char *name; TQRShapeType kind; } kinds[] = {
        {"qrsRectangle", qrsRectangle}, {"qrsCircle", qrsCircle}, {"qrsVertLine", qrsVertLine},
        {"qrsHorLine", qrsHorLine}, {"qrsTopAndBottom", qrsTopAndBottom}, {"qrsRightAndLeft", qrsRightAndLeft},
    };
    for (const auto &k : kinds)
        if (name.compare(QLatin1String(k.name), Qt::CaseInsensitive) == 0)
            return k.kind;
    // An unknown name falls back to a rectangle.
    return qrsRectangle;
}

// A sub-detail brings its own records; any other master, or none, leaves those of the report the
// parent belongs to. The result can be null when the parent has no report.
TDataSet *LtDataSetOfMaster(TQRBand *master, TQRBand *parent)
{
    if (auto *sub = qobject_cast<TQRSubDetail *>(master))
        return sub->DataSet;
    return parent->ParentReport() ? parent->ParentReport()->DataSet : nullptr;
}

int LtBandWidthOf(const TQRBand *band) { return band->ParentReport() ? int(band->ParentReport()->BandWidth()) : 0; }

// Bands start at height 1 and are raised by the bottom edge of each control. A lower control
// cannot shrink what a taller one needed.
void LtGrowTo(TQRBand *band, double bottom) { band->Height = std::max(band->Height, bottom); }

} // namespace

// ---- measuring -------------------------------------------------------------------------------------------

int TkReportGenerator::LineHeight(const QFont &Font) const { return int(QRText::LineHeight(Font)); }

int TkReportGenerator::CaptionWidth(const QString &Text, QFont Font) const
{
    // Column titles are printed bold, so they are measured bold. Font is passed by value, which
    // leaves the caller's font alone. A text 80 wide counts as 40 at zoom 50.
    Font.setBold(true);
    const int zoom = SingleReport ? SingleReport->Zoom : 100;
    return int(QRText::TextWidth(Font, Text) * zoom / 100);
}

void TkReportGenerator::FontFromTextAttributes(const QTextCharFormat &Attributes, QFont &Font)
{
    // Family and size are taken over only when the attributes carry them; the four style flags are
    // overwritten in every case, so bold in the incoming font is lost unless the attributes are
    // bold too.
    const QFont f = Attributes.font();
    if (!f.family().isEmpty())
        Font.setFamily(f.family());
    if (Attributes.fontPointSize() > 0)
        Font.setPointSizeF(Attributes.fontPointSize());
    Font.setBold(Attributes.fontWeight() >= QFont::Bold);
    Font.setItalic(Attributes.fontItalic());
    Font.setUnderline(Attributes.fontUnderline());
    Font.setStrikeOut(Attributes.fontStrikeOut());
}

int TkReportGenerator::ColumnPixels(int Characters)
{
    // A character counts as 7 pixels. Under fit modes 1 and 3 a table wider than the band is
    // shrunk: 10 characters with DetailWidth 700, X 990 and Z 10 become 10 * 700 / 1000 = 7, hence
    // 49 pixels instead of 70. While Measuring is set the scale is left out, because V and X are
    // not complete yet.
    double n = Characters;
    const QString fit = ListOptions.value(QStringLiteral("Print_FitToPage"));
    if (ListTable && !ListTable->Measuring && (fit == QLatin1String("1") || fit == QLatin1String("3")) &&
        ListTable->V > ListTable->DetailWidth &&
        ListTable->X != 0)
        n = n * ListTable->DetailWidth / double(ListTable->X + ListTable->Z);
    return int(7 * n);
}

// ---- controls and bands ------------------------------------------------------------------------------------

int TkReportGenerator::AddPrintControl(TQRBand *Parent, TQRBand *Master, const QString &Caption, const QString &DataField,
                                       const QString &Mask, int Kind, int Left, int Top, int Width, int Height,
                                       bool AutoStretch, bool KeepFont, int Alignment)
{
    Left = std::max(0, Left);
    Top = std::max(0, Top);
    // Right-to-left printing mirrors left (0) and right (1); centred (2) stays as it is.
    if (RightToLeft && (Alignment == 0 || Alignment == 1))
        Alignment = 1 - Alignment;
    const TQRAlignment align = Alignment == 1 ? taRightJustifyQR : Alignment == 2 ? taCenterQR : taLeftJustifyQR;
    const QFont font = KeepFont ? Parent->Font : ReportFont;
    // A data text's records: the parent's own, a grouped sub-detail's, else the master band's.
    const auto dataSetOfText = [&]() -> TDataSet * {
        if (auto *sub = qobject_cast<TQRSubDetail *>(Parent))
            return sub->DataSet;
        if (auto *group = qobject_cast<TQRGroup *>(Parent))
            if (auto *sub = qobject_cast<TQRSubDetail *>(group->Master))
                return sub->DataSet;
        return LtDataSetOfMaster(Master, Parent);
    };
    const auto printHandler = [this](QObject *sender, QString &value) { FormatPrintedValue(sender, value); };
    TQRPrintable *control = nullptr;
    switch (Kind) {
    case 0: {
        auto *label = new TQRLabel(Parent);
        label->Caption = Caption;
        label->Font = font;
        // KeepFont also decides the weight: labels that keep the band's font are bold, those in
        // ReportFont are not.
        label->Font.setBold(KeepFont);
        control = label;
        break;
    }
    case 1: {
        auto *text = new TQRDBText(Parent);
        text->DataSet = dataSetOfText();
        text->DataField = DataField;
        text->Font = font;
        text->Mask = Mask;
        text->OnPrint = printHandler;
        if (qobject_cast<TQRGroup *>(Parent))
            text->Font.setBold(true);
        control = text;
        break;
    }
    // Kinds 2, 3 and 7 take their content from BandStream and not from Caption or DataField, so
    // the stream must hold the right data before the call.
    case 2: {
        auto *rich = new TQRRichText(Parent);
        rich->SetRtf(BandStream);
        control = rich;
        break;
    }
    case 3: {
        auto *image = new TQRImage(Parent);
        jp = QImage::fromData(BandStream);
        image->Picture = jp;
        // The picture is only ever scaled down, with its proportions kept: first to the requested
        // Height, then to the band. An 800 x 400 picture with Height 200 becomes 400 x 200, and on
        // a band 300 wide it ends as 300 x 150 at the top of the band. The alignment is turned
        // into a new Left, which the common code below applies.
        double w = jp.width(), h = jp.height();
        if (Height > 0 && h > Height) {
            w = w * Height / h;
            h = Height;
        }
        const int parentWidth = LtBandWidthOf(Parent);
        if (parentWidth > 0 && w > parentWidth) {
            h = h * parentWidth / w;
            w = parentWidth;
            Top = 0;
        }
        image->Stretch = true;
        image->SetBounds(Left, Top, w, h);
        if (Alignment == 1)
            Left = int(parentWidth - w);
        else if (Alignment == 2)
            Left = parentWidth / 2 - int(w / 2);
        Width = int(w);
        Height = int(h);
        control = image;
        break;
    }
    case 4: {
        auto *sys = new TQRSysData(Parent);
        // The two detail names match in any case, PageNumber only as written here. Any other name
        // prints the time.
        if (DataField.compare(QLatin1String("QRSDETAILNO"), Qt::CaseInsensitive) == 0)
            sys->Data = qrsDetailNo;
        else if (DataField.compare(QLatin1String("QRSDETAILCOUNT"), Qt::CaseInsensitive) == 0)
            sys->Data = qrsDetailCount;
        else if (DataField == QLatin1String("PageNumber"))
            sys->Data = qrsPageNumber;
        else
            sys->Data = qrsTime;
        sys->Text = Caption;
        sys->Font = font;
        sys->OnPrint = printHandler;
        control = sys;
        break;
    }
    case 5: {
        auto *expr = new TQRExpr(Parent);
        // An expression does not print its caption; it serves as the object name, which is how
        // AddListTable attaches the sum code and the field to a total. A caption with a dot is not
        // used.
        if (!Caption.contains(QLatin1Char('.')))
            expr->setObjectName(Caption);
        auto *sub = qobject_cast<TQRSubDetail *>(Master);
        // A plain field name is qualified with the sub-detail's data set, so Amount on a data set
        // named Orders becomes Orders.Amount. Calls and names that already have a dot go through
        // as given, since a prefix in front of SUM(...) would spoil the expression.
        const bool unchanged = !sub || DataField.contains(QLatin1Char('(')) || DataField.contains(QLatin1String("COUNT")) ||
                               DataField.contains(QLatin1String("SUM")) || DataField.contains(QLatin1Char('.'));
        expr->Expression = unchanged || !sub->DataSet || sub->DataSet->Name().isEmpty()
                                   ? DataField
                                   : sub->DataSet->Name() + QLatin1Char('.') + DataField;
        expr->Font = font;
        expr->Master = Master;
        expr->Mask = Mask;
        expr->OnPrint = printHandler;
        // COUNT must keep running from record to record because it serves as the row number. Other
        // expressions start again after they are printed.
        if (DataField != QLatin1String("COUNT")) {
            expr->ResetAfterPrint = true;
            expr->Font.setBold(true);
        }
        control = expr;
        break;
    }
    case 6: {
        auto *shape = new TQRShape(Parent);
        shape->Shape = LtShapeKindOf(DataField);
        // Sent behind the other controls so that a filled shape cannot cover the texts on its
        // band.
        Parent->SendToBack(shape);
        control = shape;
        break;
    }
    case 7: {
        auto *view = new TQRRichView(Parent);
        view->SetDocument(BandStream);
        control = view;
        break;
    }
    case 8: {
        auto *code = new TkQRBarcode(Parent);
        code->Bar_Caption = Caption;
        code->Bar_CodeType = bcCode128;
        code->Bar_CodeSubType = csCodeB;
        if (!DataField.isEmpty()) {
            code->DataSet = dataSetOfText();
            code->DataField = DataField;
        }
        code->Font = QFont(QStringLiteral("Tahoma"));
        code->Font.setPointSize(8);
        code->Bar_FontScaling = 80;
        code->Alignment = taLeftJustifyQR;
        code->AutoSize = false;
        code->AutoStretch = false;
        code->Width = Width;
        // The height follows the width with 70 as the base: Width 105 gives scale 150, so one and
        // a half times the initial height plus 16. The scale does not drop below 20. Width is then
        // cleared so that the common sizing below leaves the barcode's own width in place.
        const int scale = std::max(20, Width * 100 / 70);
        code->Height = int(code->Height * scale / 100) + 16;
        Width = 0;
        control = code;
        break;
    }
    default:
        // No control is added here. Callers that fetch the last control of the band after the call
        // rely on a known kind.
        return Top;
    }
    if (Kind != 8)
        control->AutoStretch = AutoStretch;
    if (Kind != 3 && Kind != 6 && Kind != 8)
        control->Alignment = align;
    const bool labelLike = Kind == 0 || Kind == 1 || Kind == 4 || Kind == 5;
    if (labelLike && Width == 0 && Kind != 8) {
        // Without a width a text is as wide as it is now.
        control->AutoSize = true;
        control->Width = std::ceil(QRText::TextWidth(control->Font, control->PrintText()));
    }
    if (labelLike && Height == 0)
        control->Height = std::ceil(QRText::LineHeight(control->Font));
    // From right to left the callers pass the right edge, so the control is moved back by its
    // width and a gap of 2: edge 500 with width 80 gives Left 418. This has to follow the
    // measuring above, which supplies the width when none was given.
    if (RightToLeft && labelLike)
        Left -= (Width > 0 ? Width : int(control->Width)) + 2;
    control->Left = std::max(0, Left);
    control->Top = Top;
    // A given width or height must switch AutoSize off, otherwise the control would go back to the
    // size of its text. Zero means that the size found above stays.
    if (labelLike && (Width > 0 || Height > 0))
        control->AutoSize = false;
    if (Width > 0)
        control->Width = Width;
    if (Height > 0 && Kind != 3)
        control->Height = Height;
    // Set by AddListTable when the records have a ksRecordTypeId field. Texts then let what lies
    // behind them show through, and a shape runs from its left edge to the right end of the band.
    if (LineAttr) {
        if (labelLike)
            control->Transparent = true;
        if (Kind == 6)
            control->Width = LtBandWidthOf(Parent) - control->Left;
    }
    return int(control->Top + control->Height);
}

void TkReportGenerator::CreateGroupBand(const QString &Expression, TQRBand *Master, bool WithFooter, TQRGroup *&Group,
                                        TQRBand *&Footer)
{
    Group = new TQRGroup(SingleReport);
    Group->Master = Master;
    auto *sub = qobject_cast<TQRSubDetail *>(Master);
    // An empty expression leaves the group without a value to break on; AddListTable uses such a
    // group as the frame that carries the column titles and the summary.
    if (!Expression.isEmpty())
        Group->Expression = sub && sub->DataSet && !sub->DataSet->Name().isEmpty()
                                    ? sub->DataSet->Name() + QLatin1Char('.') + Expression
                                    : Expression;
    Group->Height = 1;
    // Repeats the group header at the top of each new page, which is what brings the column titles
    // back on every page of a long table.
    Group->ReprintOnNewPage = true;
    Group->Font = ReportFont;
    if (Master)
        Master->Font = ReportFont;
    Footer = nullptr;
    if (WithFooter) {
        Footer = new TQRBand(SingleReport, rbGroupFooter);
        Footer->Height = 1;
        Footer->Font = ReportFont;
        Group->FooterBand = Footer;
    }
}

void TkReportGenerator::AddSectionBand(TQRBand *&Band)
{
    // Band is both input and result. No band yet starts a title band, a band that holds controls
    // is continued in its child band, and an empty one is used again. The caller must go on with
    // the returned band.
    if (!Band)
        Band = new TQRBand(SingleReport, rbTitle);
    else if (Band->ControlCount() > 0)
        Band = Band->ChildBand ? Band->ChildBand : new TQRChildBand(SingleReport, Band);
    Band->Height = 1;
    Band->BeforePrint = [this](TQRBand *b, bool &print) { TrackBandBeforePrint(b, print); };
    Band->AfterPrint = [this](TQRBand *b, bool printed) { TrackBandAfterPrint(b, printed); };
}

void TkReportGenerator::AddGroupLevel(const QString &FieldName, const QString &DisplayLabel)
{
    TListTable &t = *ListTable;
    // Only the first word of the label is used: "Customer name" gives "Customer". Each call moves
    // Pos by 10, so the first level is indented by 10 and the second by 20.
    const QString caption = DisplayLabel.section(QLatin1Char(' '), 0, 0);
    t.Pos += t.Dir * 10;
    TQRGroup *group = nullptr;
    TQRBand *footer = nullptr;
    CreateGroupBand(FieldName, t.Detail, true, group, footer);
    t.Groups.push_back(group);
    t.GroupFields.push_back(FieldName);
    const int cw = CaptionWidth(caption, ReportFont) + 10;
    const QString text = RightToLeft ? QStringLiteral(":") + caption : caption + QStringLiteral(":");
    const int labelBottom = AddPrintControl(group, t.Detail, text, QString(), QString(), 0, t.Pos, 5, RightToLeft ? cw : 0, 0,
                                            false, true, 0);
    // A sum code of 7 prints the group value as a barcode instead of text.
    const bool barcode = LtListValue(FSum, FieldName) == QLatin1String("7");
    const int valueLeft = t.Pos + t.Dir * cw;
    const int valueBottom = AddPrintControl(group, t.Detail, QString(), FieldName, QString(), barcode ? 8 : 1, valueLeft, 5,
                                            RightToLeft ? std::max(0, valueLeft) : 0, 0, true, true, 0);
    LtGrowTo(group, std::max(labelBottom, valueBottom));
    footer->BeforePrint = [this](TQRBand *b, bool &print) { GroupBandBeforePrint(b, print); };
    footer->AfterPrint = [this](TQRBand *b, bool printed) { TrackBandAfterPrint(b, printed); };
    footer->Tag = 99;
    t.Footers.push_back(footer);
    QString footerText = ListOptions.value(QStringLiteral("Print_GroupByFooterText"));
    // The footer text comes from the view's option, then from the report's own column, then from
    // the default built on the caption.
    if (footerText.isEmpty() && ksReportCDS)
        footerText = LtSpecText(ksReportCDS, "GroupByFooterText");
    if (footerText.isEmpty())
        footerText = QStringLiteral("Skupaj - ") + caption + QStringLiteral(":");
    // The caption has to be the first control of the footer and the group value the second: the
    // last loop of AddListTable picks them up as Control(0) and Control(1). Sums are added behind
    // them later.
    const int captionBottom = AddPrintControl(footer, t.Detail, footerText, QString(), QString(), 0, t.Pos, t.P, 0, 0, false,
                                              true, 0);
    QString bare = footerText;
    bare.remove(QLatin1Char(':'));
    const int exprBottom = AddPrintControl(footer, t.Detail, QString(), FieldName, QString(), 5,
                                           t.Pos + t.Dir * (CaptionWidth(bare, ReportFont) + 10), t.P, 0, 0, false, false, 0);
    LtGrowTo(footer, std::max(captionBottom, exprBottom));
}

// ---- the list table ----------------------------------------------------------------------------------------

void TkReportGenerator::AddListTable(const QString &TableName, const QString &Caption, const QString &EmptyText,
                                     TQRBand *&SummaryBand)
{
    TListTable t;
    // 1. Data: the grid's records, or a table of the print processor.
    if ((DMx_Print || TableName.isEmpty()) && ClientDataSet) {
        t.Data = ClientDataSet;
        t.Grid = true;
        t.ViewId = ksViewId;
        LoadPickLists(ClientDataSet);
    } else {
        const QString name = TableName.isEmpty() ? QStringLiteral("table") : TableName;
        if (PrintProcessor.IsNull())
            return;
        const TXMLPrintTableList tables = PrintProcessor.PrintTable();
        int entry = -1;
        // Stops at the first table with a matching name; entry stays -1 when there is none, and
        // the call ends without touching SummaryBand.
        for (int i = 0; i < tables.Count() && entry < 0; ++i)
            if (tables.Items(i).FieldName().compare(name, Qt::CaseInsensitive) == 0)
                entry = i;
        if (entry < 0)
            return;
        t.ViewId = tables.Items(entry).Master_ksViewId();
        ksLayoutId = tables.Items(entry).Master_ksLayoutId();
        std::unique_ptr<TClientDataSet> table(LoadPrintTable(entry, name));
        if (!table)
            return;
        // The report becomes the parent and so the owner. The unique_ptr must let go right after
        // that, or the table would be deleted when this block ends, while the bands still read
        // from it.
        table->setParent(SingleReport);
        t.Data = table.release();
    }
    TClientDataSet *data = t.Data;
    // ListOptions is a member that ColumnPixels and AddGroupLevel read too. It is emptied first so
    // that the settings of an earlier table do not apply when this view is not found; missing
    // options then read as empty text.
    ListOptions.clear();
    if (ksViewCDS && ksViewCDS->Locate(QStringLiteral("ksViewId"), Variant(t.ViewId), TLocateOptions()))
        for (const char *option : {"Print_FitToPage", "Print_LinesBetween", "Print_ColumnHeader", "Print_SerialNumber",
                                   "Print_AutoStrechDisabled", "Print_SummaryText", "Print_SumBorder", "Print_NoBorder",
                                   "Print_GroupByFooterText", "IconFields"})
            ListOptions.insert(QLatin1String(option), LtSpecText(ksViewCDS, option));
    const auto opt = [this](const char *name) { return ListOptions.value(QLatin1String(name)); };
    // Mode 1 draws a framed table and both shrinks and spreads its columns to fill the band. Mode
    // 2 keeps the widths and pushes the table to the far side. Mode 3 only shrinks a table that is
    // too wide. Other values leave the natural widths.
    const bool fit1 = opt("Print_FitToPage") == QLatin1String("1");
    const bool fit2 = opt("Print_FitToPage") == QLatin1String("2");
    const bool fit3 = opt("Print_FitToPage") == QLatin1String("3");
    const bool stretch = opt("Print_AutoStrechDisabled") != QLatin1String("1");
    const bool serial = opt("Print_SerialNumber") == QLatin1String("1");
    QString summaryText = opt("Print_SummaryText");
    if (summaryText.isEmpty() && ksReportCDS)
        summaryText = LtSpecText(ksReportCDS, "SummaryText");
    const bool ownSummaryText = !summaryText.isEmpty();
    if (summaryText.isEmpty())
        summaryText = QStringLiteral("Skupaj:");
    const QStringList icons = opt("IconFields").split(QLatin1Char(';'), Qt::SkipEmptyParts);

    // 2. No records: the empty text, or nothing.
    if (data->IsEmpty()) {
        // This exit comes before ListTable is set and before a detail band exists, so there is
        // nothing to undo. Without an empty text SummaryBand stays as the caller passed it.
        if (!EmptyText.isEmpty()) {
            AddSectionBand(SummaryBand);
            const int bottom = AddPrintControl(SummaryBand, SummaryBand, EmptyText, QString(), QString(), 0,
                                               RightToLeft ? LtBandWidthOf(SummaryBand) : 0, 0, 0, 0, false, false, 0);
            SummaryBand->Height = bottom;
        }
        return;
    }

    // 3. Bands.
    t.Dir = RightToLeft ? -1 : 1;
    t.DetailWidth = int(SingleReport->BandWidth());
    t.Pos = RightToLeft ? t.DetailWidth : 0;
    ListTable = &t;
    const bool printTable = !t.Grid;
    // The layout record is a local variable, so the pointer to it must be cleared on every way
    // out. Layout overrides are undone only for a print table and only if they were applied.
    const auto done = ScopeGuard([this, printTable] {
        ListTable = nullptr;
        if (printTable && ApplyOverwritesApplied && ksLayoutId != -1)
            UndoLayoutOverrides();
    });
    auto *detail = new TQRSubDetail(SingleReport);
    t.Detail = detail;
    detail->DataSet = data;
    detail->Master = SingleReport;
    detail->Tag = t.ViewId;
    detail->Height = 1;
    detail->Font = ReportFont;
    detail->BeforePrint = [this](TQRBand *b, bool &print) { SubDetailRecordTypeBeforePrint(b, print); };
    // Cleared before the data set is prepared, so a flag left from an earlier table cannot make
    // the guard above undo anything.
    ApplyOverwritesApplied = false;
    if (printTable)
        SetupReportDataSet(data, t.ViewId, ksLayoutId);
    LineAttr = data->FindField(QStringLiteral("ksRecordTypeId")) != nullptr;
    if (fit1 && opt("Print_LinesBetween") == QLatin1String("1"))
        detail->Frame.DrawBottom = true;
    TQRGroup *headerGroup = nullptr;
    TQRBand *footer = nullptr;
    CreateGroupBand(QString(), detail, true, headerGroup, footer);
    detail->HeaderBand = nullptr;
    SummaryBand = footer;
    footer->BeforePrint = [this](TQRBand *b, bool &print) { TrackBandBeforePrint(b, print); };
    footer->AfterPrint = [this](TQRBand *b, bool printed) { TrackBandAfterPrint(b, printed); };
    TQRBand *header = headerGroup;
    TQRLabel *captionLabel = nullptr;
    // The caption stays on the group band and the column titles move to a child band below it.
    // Switching the column header off therefore hides the titles but not the caption.
    if (!Caption.isEmpty()) {
        const int bottom = AddPrintControl(header, detail, Caption, QString(), QString(), 0, RightToLeft ? t.DetailWidth : 0,
                                           0, 0, 0, false, false, 0);
        captionLabel = qobject_cast<TQRLabel *>(header->Control(header->ControlCount() - 1));
        header->Height = bottom;
        auto *child = new TQRChildBand(SingleReport, header);
        child->Font = header->Font;
        child->Height = 1;
        header = child;
    }
    if (opt("Print_ColumnHeader") == QLatin1String("0"))
        header->Enabled = false;
    if (fit1) {
        header->Frame.DrawTop = header->Frame.DrawBottom = header->Frame.DrawLeft = header->Frame.DrawRight = true;
        t.P = 0;
    } else {
        t.P = 1;
    }

    // 4. First pass: widths and groups.
    const std::vector<LtTListSpec> specs = printTable ? LtListSpecsOfView(ksViewSpecCDS, t.ViewId) : std::vector<LtTListSpec>{};
    // For a display width of 10, mode 3 adds 77 to V and 76 to X; the other modes add 77 and 84.
    // ColumnPixels does not scale here because Measuring is set before the first call.
    const auto addWidth = [&](int displayWidth) {
        if (fit3) {
            t.V += 7 * displayWidth + 7;
            t.X += 7 * displayWidth + 6;
        } else {
            t.V += ColumnPixels(displayWidth + 1);
            t.X += ColumnPixels(displayWidth + 2);
        }
    };
    // Grid sums are looked up by the part after the last dot, so Orders.Amount is found under
    // Amount. A print table without a spec row for the field has no sum.
    const auto sumOf = [&](const QString &fieldName) {
        if (printTable) {
            const LtTListSpec *s = LtSpecOf(specs, fieldName);
            return s ? s->Sum : QString();
        }
        return LtListValue(FSum, fieldName.section(QLatin1Char('.'), -1));
    };
    t.Measuring = true;
    if (t.Grid) {
        for (int i = 0; i < data->FieldCount(); ++i) {
            // Groups nest in the order of the data set's fields, the first being the outermost. A
            // group code of 9 leaves the field out, and a sum code of 6 adds no width because that
            // value goes on a line of its own.
            TField *f = data->Fields(i);
            const QString groupBy = LtListValue(FGroupBy, f->FieldName());
            if (groupBy == QLatin1String("1") || groupBy == QLatin1String("2"))
                AddGroupLevel(f->FieldName(), f->DisplayLabel());
            else if (groupBy != QLatin1String("9") && !LtIsNumberText(sumOf(f->FieldName()), 6) && f->Visible)
                addWidth(f->DisplayWidth());
        }
    } else {
        // The specs are sorted by FOrder, so that order decides how the groups of a print table
        // nest. A grouped spec whose field is absent from the data opens no group.
        for (const LtTListSpec &s : specs) {
            if ((s.GroupBy == QLatin1String("1") || s.GroupBy == QLatin1String("2")) && data->FindField(s.FieldName)) {
                const TField *f = data->FindField(s.FieldName);
                AddGroupLevel(f->FieldName(), s.DisplayLabel.isEmpty() ? f->DisplayLabel() : s.DisplayLabel);
            } else if (!LtIsNumberText(s.Sum, 6) && s.Visible) {
                addWidth(s.DisplayWidth);
            }
        }
    }
    // Must be cleared before the next ColumnPixels call, since from here on the widths are the
    // real, scaled ones.
    t.Measuring = false;
    const int groups = int(t.Groups.size());

    // 5. Start: the row number, or the left edge.
    const int G = ColumnPixels(1);
    int H = 0;
    int rowOffset = 0;
    const int start = RightToLeft ? t.DetailWidth : 0;
    TQRExpr *rowNumber = nullptr;
    TQRLabel *rowNumberHeader = nullptr;
    if (serial) {
        // The row number column is 4 characters wide plus a gap of one. Unscaled that is 28 + 7,
        // so Z is 35 and the first column starts 35 from the edge. The blank title above it keeps
        // the header aligned with the rows.
        const int W = ColumnPixels(4);
        LtGrowTo(header, AddPrintControl(header, detail, QStringLiteral(" "), QString(), QString(), 0,
                                       start + t.Dir * (t.P + G), t.P + rowOffset, W, 0, false, true, 2));
        rowNumberHeader = qobject_cast<TQRLabel *>(header->Control(header->ControlCount() - 1));
        LtGrowTo(detail, AddPrintControl(detail, detail, QStringLiteral("ZapSt"), QStringLiteral("COUNT"),
                                       RightToLeft ? QStringLiteral("###") : QStringLiteral("###\".\""), 5, start, 0, W, 0,
                                       false, false, 1));
        rowNumber = qobject_cast<TQRExpr *>(detail->Control(detail->ControlCount() - 1));
        t.Pos = start + t.Dir * (W + G);
        if (fit1)
            header->Height = std::max(header->Height, 17.0);
        H = int(header->Height);
        t.Z = W + G;
    } else {
        t.Pos = RightToLeft ? t.DetailWidth : 2;
        t.Z = RightToLeft ? 0 : 2;
        H = LineHeight(ReportFont);
    }

    // 6. The far side.
    int R = 0;
    if (fit2) {
        // R is the free room pushed in front of the table. With DetailWidth 700, one group, V 400
        // and Z 35 it is 700 - 10 - 400 - 35 = 255; Pos moves from 35 to 290, and the row number
        // is set back by Z to 255. A table wider than the band gives 0 and is not moved.
        R = std::max(0, t.DetailWidth - 10 * groups - t.V - t.Z);
        t.Pos += t.Dir * R;
        if (captionLabel)
            captionLabel->Left = R;
        if (rowNumber) {
            rowNumber->Left = std::max(0, t.Pos - t.Dir * t.Z);
            if (rowNumberHeader)
                rowNumberHeader->Left = rowNumber->Left;
        }
    }

    // 7. Second pass: the columns.
    const int lineStart = t.Pos;
    int firstSumEdge = RightToLeft ? t.DetailWidth : 0;
    bool anySum = false, summaryCaption = false, wrapped = false;
    // Starts at the near edge and is pushed outwards by each column, so that after a line break
    // the widest line still decides where rules and frames end.
    int tableEnd = RightToLeft ? t.DetailWidth : 0;
    int headerHeight = H;
    TQRBand *ownLine = detail;
    for (int i = 0; i < data->FieldCount(); ++i) {
        // Columns are placed in the order of the data set's fields, for print tables too; the
        // specs supply only width, label and sums.
        TField *f = data->Fields(i);
        const QString name = f->FieldName();
        const LtTListSpec *spec = printTable ? LtSpecOf(specs, name) : nullptr;
        const auto groupedShown = [&] {
            // A grouped field prints as a column only while its group band is off.
            for (size_t g = 0; g < t.GroupFields.size(); ++g)
                if (t.GroupFields[g].compare(name, Qt::CaseInsensitive) == 0)
                    return !t.Groups[g]->Enabled;
            return false;
        };
        bool prints = false;
        if (printTable) {
            prints = spec && spec->GroupBy != QLatin1String("1") && spec->GroupBy != QLatin1String("2") ? true : groupedShown();
        } else {
            const QString groupBy = LtListValue(FGroupBy, name);
            prints = groupBy != QLatin1String("1") && groupBy != QLatin1String("2") && groupBy != QLatin1String("9")
                             ? true
                             : groupBy != QLatin1String("9") && groupedShown();
        }
        bool listed = false;
        // Fields named in IconFields get no column.
        for (const QString &icon : icons)
            listed = listed || icon.trimmed().compare(name, Qt::CaseInsensitive) == 0;
        if (!prints || !f->Visible || listed)
            continue;
        const int displayWidth = spec ? spec->DisplayWidth : f->DisplayWidth();
        const QString label = spec && !spec->DisplayLabel.isEmpty() ? spec->DisplayLabel : f->DisplayLabel();
        int W = ColumnPixels(displayWidth);
        const int C = CaptionWidth(label, ReportFont);
        // A display width of 1 would leave no room for the title, so the column becomes as wide as
        // its caption.
        if (displayWidth == 1)
            W = C;
        const QString sum = sumOf(name);
        const int align = LtRightAlignedField(f) ? 1 : 0;
        if (LtIsNumberText(sum, 6) || LtIsNumberText(sum, 7)) {
            // A value on a line of its own under the row, printed only when it is not blank.
            auto *line = ownLine->ChildBand ? ownLine->ChildBand : new TQRChildBand(SingleReport, ownLine);
            line->Font = ReportFont;
            line->Height = 1;
            line->BeforePrint = [this](TQRBand *b, bool &print) { NonBlankLineBeforePrint(b, print); };
            const bool passes = RightToLeft ? t.Pos - G - W < 0 : t.Pos + G + W > t.DetailWidth;
            LtGrowTo(line, AddPrintControl(line, detail, QString(), name, QString(), LtIsNumberText(sum, 7) ? 8 : 1,
                                         passes ? lineStart : t.Pos, 0, W, 0, stretch, false, align));
            // The next such field hangs below this line. Pos is not moved, so the following column
            // takes this place in the row.
            ownLine = line;
            continue;
        }
        const int L = t.P == 0 ? H - 2 : H;
        int cell = L;
        if (C > W) {
            QFont bold = ReportFont;
            bold.setBold(true);
            // Each further line of a wrapped title adds slightly less than a full line: with L 17
            // and two lines the cell is 17 + 15 = 32 high.
            cell += (LtWrappedLines(label, bold, W - 2) - 1) * (L - 2);
        }
        headerHeight = std::max(headerHeight, cell);
        // Lines are broken only without groups. The last condition keeps a column that is too wide
        // by itself from leaving an empty line in front of it. rowOffset then shifts title, value
        // and totals alike, so they stay in line with each other.
        if (groups == 0 && (RightToLeft ? t.Pos - W - G < 0 : t.Pos + W + G > t.DetailWidth) && t.Pos != lineStart) {
            rowOffset += H;
            t.Pos = lineStart;
            wrapped = true;
        }
        const int aggregate = spec ? spec->Aggregate : 0;
        LtGrowTo(header, AddPrintControl(header, detail, label, QString(), QString(), 0, t.Pos, rowOffset + t.P, W, cell - 1,
                                       true, true, align));
        LtGrowTo(detail, AddPrintControl(detail, detail, QString(), name, QString(), LtIsNumberText(sum, 7) ? 8 : 1, t.Pos,
                                       rowOffset, W, 0, stretch, true, align));
        const QString lead = LtLeadingName(sum);
        if (!sum.isEmpty() && !LtIsNumberText(sum, 0)) {
            // The summary text is placed once, ahead of the first total, which makes it the
            // footer's first control; the framing step below looks for it there.
            if (!summaryCaption) {
                LtGrowTo(footer, AddPrintControl(footer, detail, summaryText, QString(), QString(), 0,
                                                 RightToLeft ? t.DetailWidth + R : R, t.P, 0, 0, false, true, 0));
                summaryCaption = true;
            }
            // The edge of the first summed column limits the captions of the group footers, which
            // must end before it.
            if (!anySum)
                firstSumEdge = t.Pos;
            anySum = true;
            if (fit1)
                footer->Frame.DrawTop = true;
            const QString mask = LtFieldMask(f);
            const QString dsName = data->Name();
            const QString F = dsName.isEmpty() ? name : dsName + QLatin1Char('.') + name;
            // A grid whose data set is not named ClientDataSet uses plain field names in its
            // summary; otherwise the name is qualified, as in ClientDataSet.Amount.
            const bool bare = t.Grid && dsName != QLatin1String("ClientDataSet") && !name.contains(QLatin1Char('.'));
            const QString field = bare ? name : F;
            QString summary;
            // Code 3 shows the field itself and code 5 leaves the summary blank. Without groups,
            // code 2 adds up only rows with IsLeaf set, as in SUM(Orders.IsLeaf * Orders.Amount),
            // and code 4 puts in the constant -1. Everything else is a plain SUM. The group
            // footers below distinguish only code 3.
            if (lead == QLatin1String("3"))
                summary = field;
            else if (lead == QLatin1String("5"))
                summary.clear();
            else if (sum == QLatin1String("2") && groups == 0)
                summary = bare ? QStringLiteral("SUM(IsLeaf * ") + name + QLatin1Char(')')
                               : QStringLiteral("SUM(") + dsName + QStringLiteral(".IsLeaf * ") + F + QLatin1Char(')');
            else if (lead == QLatin1String("4") && groups == 0)
                summary = QStringLiteral("-1");
            else
                summary = QStringLiteral("SUM(") + field + QLatin1Char(')');
            // Builds the object name of a total: sum code, aggregate in two digits, then the level
            // and the field. Code 2 with aggregate 3 on Amount gives FSUMTYPE20399Amount in the
            // summary and FSUMTYPE20300Amount in the first group's footer.
            const QString prefix = QStringLiteral("FSUMTYPE") + sum + QStringLiteral("%1").arg(aggregate, 2, 10, QLatin1Char('0'));
            if (!summary.isEmpty())
                LtGrowTo(footer, AddPrintControl(footer, detail, prefix + QStringLiteral("99") + name, summary, mask, 5,
                                                 t.Pos, rowOffset + t.P, W, 0, false, false, align));
            const QString groupValue = lead == QLatin1String("3") ? F : QStringLiteral("SUM(") + F + QLatin1Char(')');
            for (size_t g = 0; g < t.Footers.size(); ++g) {
                LtGrowTo(t.Footers[g],
                         AddPrintControl(t.Footers[g], detail,
                                         prefix + QStringLiteral("%1").arg(int(g), 2, 10, QLatin1Char('0')) + name, groupValue,
                                         mask, 5, t.Pos, rowOffset + t.P, W, 0, false, false, align));
                if (fit1)
                    t.Footers[g]->Frame.DrawTop = true;
            }
        }
        t.Pos += t.Dir * (W + G);
        // Mode 1 shares the spare room in proportion to the column widths. With DetailWidth 702,
        // no groups, Z 2 and V 350, 350 is left, so a column step of 77 grows by another 77. The
        // control keeps its width; the space behind it grows.
        if (fit1 && t.V > 0 && t.V < t.DetailWidth - 10 * groups - t.Z)
            t.Pos += t.Dir * int(double(t.DetailWidth - 10 * groups - t.Z - t.V) / t.V * (W + G));
        tableEnd = RightToLeft ? std::min(tableEnd, t.Pos) : std::max(tableEnd, t.Pos);
    }

    // 8. Finishing.
    if (!anySum)
        firstSumEdge = tableEnd;
    // Without a row number the rules and the frame start one gap before the first column.
    if (!serial && R > 0)
        R -= G;
    if (fit1)
        header->Height = std::max(header->Height, double(headerHeight));
    const int lineFrom = RightToLeft ? tableEnd : R;
    const int lineTo = RightToLeft ? t.DetailWidth : tableEnd;
    if (anySum) {
        footer->Tag = 99;
        // Just the summary text and no total, for example when all sums have code 5: the footer is
        // not printed.
        if (footer->ControlCount() <= 1)
            footer->Enabled = false;
        if (ownSummaryText && footer->ControlCount() > 0 && qobject_cast<TQRLabel *>(footer->Control(0)) &&
            opt("Print_SumBorder") == QLatin1String("1")) {
            TQRPrintable *label = footer->Control(0);
            // Moves the text next to the first total, leaving a gap as wide as an M.
            label->Left = std::max(0, firstSumEdge - t.Dir * CaptionWidth(summaryText, ReportFont) -
                                              int(QRText::TextWidth(ReportFont, QStringLiteral("M"))));
            TQRExpr *last = nullptr;
            for (int c = footer->ControlCount() - 2; c >= 0 && !last; --c)
                if (auto *e = qobject_cast<TQRExpr *>(footer->Control(c)); e && e->Expression.contains(QLatin1String("SUM")))
                    last = e;
            if (!last && footer->ControlCount() > 0)
                if (auto *e = qobject_cast<TQRExpr *>(footer->Control(footer->ControlCount() - 1));
                    e && e->Expression.contains(QLatin1String("SUM")))
                    last = e;
            if (last) {
                auto *frame = new TQRShape(footer);
                frame->Shape = qrsRectangle;
                frame->PenWidth = 2;
                const double left = last->Left;
                frame->SetBounds(left, 1, (RightToLeft ? t.DetailWidth : tableEnd) - left, last->Height + 7);
                footer->SendToBack(frame);
                LtGrowTo(footer, frame->Top + frame->Height + 4);
                // The total is set in by 3 from the frame's left side and narrowed by as much, so
                // its right edge does not move and stays in line with the column.
                last->Left += 3;
                last->Width -= 3;
                for (TQRPrintable *c : footer->Controls())
                    if (qobject_cast<TQRExpr *>(c) || qobject_cast<TQRLabel *>(c))
                        c->Top += 2;
            }
        }
    }
    if (!fit1) {
        if (anySum) {
            auto *line = new TQRShape(footer);
            line->Shape = qrsHorLine;
            line->SetBounds(lineFrom, 1, lineTo - lineFrom, 1);
            footer->SendToBack(line);
            // Makes room for the rule at the top: the texts move down by 2, and the band must grow
            // or they would be cut off at the bottom.
            footer->Height += 4;
            for (TQRPrintable *c : footer->Controls())
                if (qobject_cast<TQRExpr *>(c) || qobject_cast<TQRLabel *>(c))
                    c->Top += 2;
        }
        header->BeforePrint = [this](TQRBand *b, bool &print) { GroupBandBeforePrint(b, print); };
        header->AfterPrint = [this](TQRBand *b, bool printed) { TrackBandAfterPrint(b, printed); };
        if (wrapped)
            headerHeight = std::max(headerHeight, int(header->Height));
        if (opt("Print_NoBorder") != QLatin1String("1")) {
            auto *frame = new TQRShape(header);
            frame->Shape = qrsRectangle;
            frame->SetBounds(lineFrom, 0, lineTo - lineFrom, headerHeight + rowOffset + 4);
            header->SendToBack(frame);
            LtGrowTo(header, frame->Top + frame->Height + 4);
        }
        if (opt("Print_LinesBetween") == QLatin1String("1")) {
            auto *line = new TQRShape(detail);
            line->Shape = qrsHorLine;
            // The rule between rows starts behind the indentation of the groups, 10 for each
            // level, and lies just below the tallest control of the row.
            const int from = RightToLeft ? tableEnd : 10 * groups + R;
            const int to = RightToLeft ? t.DetailWidth - 10 * groups : tableEnd;
            line->SetBounds(from, detail->Height + 1, to - from, 1);
            detail->Height += 2;
        }
    } else {
        header->Height += 2;
    }
    for (TQRBand *groupFooter : t.Footers) {
        if (groupFooter->ControlCount() < 2)
            continue;
        TQRPrintable *caption = groupFooter->Control(0);
        TQRPrintable *value = groupFooter->Control(1);
        // With no summed column a group footer has nothing to show, so both its caption and its
        // value are switched off.
        if (!anySum) {
            caption->Enabled = value->Enabled = false;
            continue;
        }
        if (!fit1) {
            auto *line = new TQRShape(groupFooter);
            line->Shape = qrsHorLine;
            if (RightToLeft)
                line->SetBounds(tableEnd, 0, std::max(0, int(caption->Left + caption->Width) - tableEnd), 1);
            else
                line->SetBounds(caption->Left + R, 0, std::max(0, tableEnd - int(caption->Left)), 1);
            groupFooter->SendToBack(line);
        }
        auto *label = qobject_cast<TQRLabel *>(caption);
        caption->AutoStretch = true;
        if (RightToLeft)
            caption->Width = std::min(firstSumEdge / 2, CaptionWidth(label ? label->Caption : QString(), ReportFont) + 6);
        const double captionRight = caption->Left + caption->Width;
        if (RightToLeft) {
            // The group value gets the room between the caption and the first sum, with a gap of 6
            // on both sides. From left to right, a caption ending at 100 and a first sum at 250
            // give Left 106 and Width 138. max() keeps the width from going negative when the
            // caption reaches too far.
            value->Left = firstSumEdge;
            value->Width = std::max(0.0, caption->Left - 6 - firstSumEdge);
        } else {
            value->Left = captionRight + 6;
            value->Width = std::max(0.0, firstSumEdge - 6 - value->Left);
        }
        QString ownText = opt("Print_GroupByFooterText");
        if (ownText.isEmpty() && ksReportCDS)
            ownText = LtSpecText(ksReportCDS, "GroupByFooterText");
        // A text of the user's own replaces the group value and may use all the room up to the
        // first sum.
        if (!ownText.isEmpty()) {
            value->Enabled = false;
            caption->Width = std::max(0.0, firstSumEdge - caption->Left);
        } else if (firstSumEdge / 2 < CaptionWidth(QStringLiteral("Skupaj:"), ReportFont) && label) {
            // When half the room before the first sum cannot hold even the short default caption,
            // a shorter one takes all of it and the group value is dropped.
            label->Caption = QStringLiteral("Skup.:");
            caption->Width = firstSumEdge;
            value->Enabled = false;
        }
    }
}
