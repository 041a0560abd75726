// Page services of the rich-text template reports: the printer's paper and the page area, page numbers in
// headers and footers, the border and control painters of printed sections, and chart pictures.
#include "Client/reports/kReportGen.h"

#include "Client/helpers/kFilterValueTexts.h"
#include "Client/session/kNetClientCalls.h"
#include "Client/reports/kRVXMLParser.h"
#include "Client/transport/TNetClient.h"
#include "Client/transport/kNewServerDocuments.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/richtext/RVReportHelper.h"
#include "Platform/richtext/Rvxml.h"
#include "Platform/rtl/Variant.h"
#include "Platform/xml/XMLTree.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPageLayout>
#include <QPrinter>
#include <QRegularExpression>
#include <QTextFormat>

#include <cmath>

namespace {

// A null dataset and a missing field both give an empty string, so a caller cannot tell either
// from a field that is really empty.
QString FieldOf(const TDataSet *ds, const char *name)
{
    const TField *f = ds ? ds->FindField(QLatin1String(name)) : nullptr;
    return f ? f->AsString() : QString();
}

// Creates the folder when needed and overwrites the file, so only the latest text stays. A file
// that cannot be opened is skipped silently, which keeps debug output from stopping a report.
void WriteDebugFile(const QString &folder, const QString &name, const QString &text)
{
    QString path = folder;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QDir().mkpath(path);
    QFile f(QDir(path).filePath(name));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(text.toUtf8());
}

} // namespace

// ---- the printer's paper and the page area -------------------------------------------------------------

void TkReportGenerator::StorePageScale(int Width)
{
    if (!Printer)
        return;
    // The full paper width in tenths of a millimetre, following the current orientation.
    // OldPageDelta is then units of Width per tenth: a Width of 4200 on 210 mm paper gives 4200 /
    // 2100 = 2.0.
    const double tenths = Printer->pageLayout().fullRect(QPageLayout::Millimeter).width() * 10.0;
    if (tenths > 0)
        OldPageDelta = float(Width / tenths);
}

// Both measures are tenths of a millimetre, and the length is the height of the sheet.
// RestorePrinterPaper puts back what is saved here.
void TkReportGenerator::SetPrinterPaper(int PaperLength, int PaperWidth, int PaperSize)
{
    Q_UNUSED(PaperSize) // the custom size is given by its measures
    if (!Printer)
        return;
    const QPageLayout layout = Printer->pageLayout();
    // Only the first change records the old paper. A second call before RestorePrinterPaper would
    // otherwise save the custom size as if it were the original.
    if (!OldPaperSet) {
        const QSizeF mm = layout.pageSize().size(QPageSize::Millimeter);
        OldPaperSize = int(layout.pageSize().id());
        OldPageHeight = int(std::lround(mm.height() * 10));
        OldPageWidth = int(std::lround(mm.width() * 10));
    }
    // Width goes first in QSizeF although the parameters have length first: 2970 and 2100 give a
    // sheet of 210 by 297 mm. ExactMatch keeps Qt from snapping a nearly standard size to the
    // standard one.
    const QPageSize custom(QSizeF(PaperWidth / 10.0, PaperLength / 10.0), QPageSize::Millimeter, QStringLiteral("Custom"),
                           QPageSize::ExactMatch);
    Printer->setPageSize(custom);
    OldPaperSet = true;
}

void TkReportGenerator::RestorePrinterPaper()
{
    if (!Printer || !OldPaperSet)
        return;
    // A standard id is enough to rebuild its size, but the custom id carries no measures. That
    // case uses the saved width and height, which were rounded to a tenth of a millimetre.
    const auto id = QPageSize::PageSizeId(OldPaperSize);
    if (id != QPageSize::Custom)
        Printer->setPageSize(QPageSize(id));
    else
        Printer->setPageSize(QPageSize(QSizeF(OldPageWidth / 10.0, OldPageHeight / 10.0), QPageSize::Millimeter));
    // With the flag cleared, the next SetPrinterPaper records the current paper afresh.
    OldPaperSet = false;
}

// Width and Height are results only, the full paper in device pixels, and they keep the caller's
// values when there is no printer. The margins go to FPageInfo.Doc, measured from the corner of
// the printable area and not of the sheet.
void TkReportGenerator::ComputePageInfo(int Left, int Top, int &Width, int &Height, int Bottom, int Right)
{
    if (!Printer)
        return;
    const int dpiX = Printer->logicalDpiX(), dpiY = Printer->logicalDpiY();
    const QRect paper = Printer->paperRect(QPrinter::DevicePixel).toRect();
    const QRect printable = Printer->pageRect(QPrinter::DevicePixel).toRect();
    // The strip at the left and top that the printer cannot reach. With a margin of 100 pixels and
    // a strip of 20, Doc.Left becomes 80; a margin smaller than the strip gives a negative value.
    const int offX = printable.left() - paper.left(), offY = printable.top() - paper.top();
    const int physW = paper.width(), physH = paper.height();
    FPageInfo.Doc.Left = MMToPixels(Left, dpiX) - offX;
    FPageInfo.Doc.Top = MMToPixels(Top, dpiY) - offY;
    // The right and bottom edges are counted back from the far side of the paper and then moved to
    // the same origin. With 2480 pixels of paper, a margin of 118 and an offset of 50, the edge is
    // at 2312.
    FPageInfo.Doc.Right = physW - MMToPixels(Right, dpiX) - offX;
    FPageInfo.Doc.Bottom = physH - MMToPixels(Bottom, dpiY) - offY;
    Width = physW;
    Height = physH;
}

// ---- page numbers ----------------------------------------------------------------------------------------

QString TkReportGenerator::SubstitutePageNumber(const QString &Xml, int PageNo, int PageCount)
{
    static const QString open = QStringLiteral("§PageNumber:");
    const qsizetype at = Xml.indexOf(open);
    if (at < 0)
        return Xml;
    // Only the first page number marker of the text is handled. One without a closing sign leaves
    // the text as it was.
    const qsizetype end = Xml.indexOf(QChar(u'§'), at + open.size());
    if (end < 0)
        return Xml;
    QString text = Xml.mid(at + open.size(), end - at - open.size());
    // The rvxml text holds the ampersand escaped.
    text.replace(QStringLiteral("&amp;C"), QString::number(PageCount), Qt::CaseInsensitive);
    // On page 2 of 7, a marker holding "&amp;P / &amp;C" becomes "2 / 7".
    text.replace(QStringLiteral("&amp;P"), QString::number(PageNo), Qt::CaseInsensitive);
    QString out = Xml;
    // The extra one takes in the closing sign, so neither delimiter stays in the output.
    out.replace(at, end - at + 1, text);
    return out;
}

// Reloads each section from its stored XML, which is never overwritten, so the marker is still
// there for the next page. CurrentPageNo and AllPageNo must be set before the call.
void TkReportGenerator::ApplyPageNumbers()
{
    const struct
    {
        const QString *text;
        std::unique_ptr<TRVReportHelper> *view;
    } sections[] = {
        {&xmlHeader, &rvhHeader},
        {&xmlHeaderFirstPage, &rvhHeaderFirstPage},
        {&xmlFooter, &rvhFooter},
        {&xmlFooterFirstPage, &rvhFooterFirstPage},
        {&xmlFooterSecondPage, &rvhFooterSecondPage},
    };
    for (const auto &s : sections) {
        // A section without text or without a helper object is left alone.
        if (s.text->isEmpty() || !*s.view)
            continue;
        (*s.view)->LoadRvxml(SubstitutePageNumber(*s.text, CurrentPageNo, AllPageNo).toUtf8());
    }
}

// ---- painters of printed sections ------------------------------------------------------------------------

void TkReportGenerator::DrawTableBorder(TRvTableBorderArgs &Args)
{
    // Cleared before the early return, so a border of zero width suppresses the default drawing
    // too.
    Args.DoDefault = false;
    if (Args.Width <= 0 || !Args.Painter)
        return;
    // Converts the width to device pixels from 1440 twips or 96 pixels to the inch. At 600 dpi, 15
    // twips and 1 pixel both give 6.25, which rounds to 6.
    const double exact = UnitsAreTwips ? Args.Width / 1440.0 * Args.Resolution : Args.Width * double(Args.Resolution) / 96.0;
    // A thin border must not round down to nothing at low resolution.
    const int w = std::max(1, int(std::lround(exact)));
    QPainter &p = *Args.Painter;
    p.save();
    p.setPen(QPen(Args.Color, 1, Qt::SolidLine));
    p.setBrush(QBrush(Args.Color, Qt::SolidPattern));
    const QRect r = Args.Rect;
    // An index of -1 means the frame of the whole table, which gets all four sides whatever the
    // side flags say. A cell follows its flags.
    const bool table = Args.Row == -1 || Args.Col == -1;
    // One pixel is drawn as a line along the edge, anything wider as a filled bar. The filled bars
    // lie inside the rectangle, so a thick border does not spill over its neighbours.
    const auto bar = [&](bool show, const QRect &line, const QRect &filled) {
        if (!show)
            return;
        if (w == 1) {
            p.setPen(QPen(Args.Color, 1, Qt::SolidLine));
            p.drawLine(line.topLeft(), line.bottomRight());
        } else {
            p.fillRect(filled, QBrush(Args.Color, Qt::SolidPattern));
        }
    };
    const bool top = table || Args.Top, right = table || Args.Right, bottom = table || Args.Bottom, left = table || Args.Left;
    bar(top, QRect(r.topLeft(), r.topRight()), QRect(r.left(), r.top(), r.width(), w));
    // QRect::right() is the last column inside the rectangle, hence the + 1. For a left of 0, a
    // width of 100 and w of 6, the bar starts at 94 and covers 94 to 99.
    bar(right, QRect(r.topRight(), r.bottomRight()), QRect(r.right() - w + 1, r.top(), w, r.height()));
    bar(bottom, QRect(r.bottomLeft(), r.bottomRight()), QRect(r.left(), r.bottom() - w + 1, r.width(), w));
    bar(left, QRect(r.topLeft(), r.bottomLeft()), QRect(r.left(), r.top(), w, r.height()));
    p.restore();
}

// Paints check boxes only; another control type or an empty size gives a null image.
QImage TkReportGenerator::DrawControlPicture(const QTextFormat &Control, const QSize &Size)
{
    if (Control.objectType() != RvCheckBoxObject || Size.isEmpty())
        return {};
    QImage picture(Size, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    QPainter p(&picture);
    // The box is a square as high as the picture, so a wider picture stays white on its right.
    const int side = Size.height();
    const QRectF box(0.5, 0.5, side - 1.0, side - 1.0);
    // The line grows with the box but stays at least one pixel: a side of 28 gives 2, and the tick
    // is drawn at twice that.
    const double pen = std::max(1.0, side / 14.0);
    p.setPen(QPen(Qt::black, pen));
    p.drawRect(box);
    if (Control.boolProperty(RvProp::Checked)) {
        p.setPen(QPen(Qt::black, pen * 2));
        p.drawLine(QPointF(side * 0.2, side * 0.5), QPointF(side * 0.42, side * 0.78));
        p.drawLine(QPointF(side * 0.42, side * 0.78), QPointF(side * 0.82, side * 0.2));
    }
    return picture;
}

void TkReportGenerator::InitRichView(TRVReportHelper &RV)
{
    // A report object starts empty, without a margin of its own; the painters are the generator's.
    RV.Clear();
    // Handlers assigned before this call are lost, so painters have to be attached after it.
    RV.OnDrawHyperlink = nullptr;
    RV.OnDrawTableBorder = nullptr;
    RV.OnControlPicture = nullptr;
}

// ---- charts ----------------------------------------------------------------------------------------------

void TkReportGenerator::PlaceChartPlaceholder(TXMLTag *DocumentNode)
{
    if (!DocumentNode)
        return;
    // The units of the document's own style tag win over UnitsAreTwips, which counts only when no
    // such tag is found beside the node.
    bool twips = UnitsAreTwips;
    if (TXMLTag *parent = DocumentNode->Parent())
        if (TXMLTag *style = parent->GetTagByName(QStringLiteral("style")))
            twips = style->Params().GetValueByName(QStringLiteral("units")) == u"twips";
    for (int i = 0; i < DocumentNode->Count(); ++i) {
        TXMLTag *item = DocumentNode->Items(i);
        if (item->Name() != u"text" && item->Name() != u"utext")
            continue;
        // The marker may be the text itself or sit in the item's tag attribute.
        if (item->Value() != u"§table:§" && item->Params().GetValueByName(QStringLiteral("tag")) != u"§table:§")
            continue;
        // 127 mm is five inches, which is 7200 twips or 480 pixels at 96 dpi. A usable width of
        // 190.5 mm gives 10800 twips or 720 pixels.
        const int width = int(std::lround(AvailablePageWidthMM * (twips ? 7200.0 : 480.0) / 127.0));
        const bool landscape = LayoutValue(ksLayoutId, QStringLiteral("Print_Landscape")) == u"1";
        const int height = landscape ? 7000 : width * 3 / 4;
        auto picture = std::make_unique<TXMLTag>(QStringLiteral("hotimage"));
        TXMLParams &p = picture->Params();
        // The paragraph attributes move to the picture so that it keeps its place in the text
        // flow; one the item lacks is not added.
        for (const char *keep : {"parastyleno", "br"})
            if (item->Params().Has(QLatin1String(keep)))
                p.Add(QLatin1String(keep), item->Params().GetValueByName(QLatin1String(keep)));
        p.Add(QStringLiteral("tag"), QStringLiteral("§table:§"));
        p.Add(QStringLiteral("width"), QString::number(width));
        p.Add(QStringLiteral("height"), QString::number(height));
        p.Add(QStringLiteral("class"), QStringLiteral("TPngImage"));
        p.Add(QStringLiteral("spacing"), twips ? QStringLiteral("15") : QStringLiteral("1"));
        p.Add(QStringLiteral("img"), QString());
        // The attributes have to be copied from the item before it is deleted. The picture takes
        // the same index, so the order of the items holds, and the return leaves later markers
        // untouched.
        DocumentNode->DeleteTag(i);
        DocumentNode->InsertTag(i, std::move(picture));
        return;
    }
}

// Builds the chart's data and settings, either from the live ClientDataSet or from a stored print
// table, and has the server draw the picture. The result is hex text, or empty when the layout or
// table cannot be found.
QString TkReportGenerator::BuildChartImage(const QString &Spec, int Width, int Height)
{
    // The marker's text may still carry its kind: "table:" and the name.
    QString spec = Spec;
    spec.remove(QChar(u'§'));
    if (spec.startsWith(QStringLiteral("table:")))
        spec = spec.mid(6);
    QString settings, data;
    auto *layouts = ksLayoutCDS;
    if (DMx_Print && ClientDataSet) {
        // What follows the first dash is a layout code: "a-b-1" looks up "b-1". Without a dash,
        // the settings come from the layout row that is current.
        if (spec.contains(QLatin1Char('-'))) {
            const QString code = spec.mid(spec.indexOf(QLatin1Char('-')) + 1);
            if (!layouts || !layouts->Locate(QStringLiteral("Code"), Variant(code), {}))
                return {};
        }
        if (layouts && layouts->FindField(QStringLiteral("SchedulerSettings")))
            settings = FieldOf(layouts, "SchedulerSettings");
        const QString transposed = TransposeFieldNames(&TransposeFields);
        data = QStringLiteral("<Root>") + BuildSchemaXml(ClientDataSet, transposed, QString()) +
               BuildDataChangeXml(ClientDataSet, QString(), QString(), true) + QStringLiteral("</Root>");
    } else {
        if (PrintProcessor.IsNull())
            return {};
        const TXMLPrintTableList tables = PrintProcessor.PrintTable();
        int entry = -1;
        // The first print table whose field name equals the marker's name is used, ignoring case.
        for (int i = 0; i < tables.Count() && entry < 0; ++i)
            if (tables.Items(i).FieldName().compare(spec, Qt::CaseInsensitive) == 0)
                entry = i;
        if (entry < 0)
            return {};
        std::unique_ptr<TClientDataSet> ds(LoadPrintTable(entry, spec));
        if (!ds)
            return {};
        ds->SetName(QStringLiteral("CDS_0"));
        const int layoutId = tables.Items(entry).Master_ksLayoutId();
        const int viewId = tables.Items(entry).Master_ksViewId();
        QByteArray keep;
        // The layout dataset is shared, so its row is remembered before the lookup below moves it.
        if (layouts && layouts->Active())
            keep = layouts->GetBookmark();
        QString fieldList;
        if (layouts && layouts->Locate(QStringLiteral("ksLayoutId"), Variant(layoutId), {})) {
            if (layouts->FindField(QStringLiteral("SchedulerSettings")))
                settings = FieldOf(layouts, "SchedulerSettings");
            // The chart's fields: the first entry of an aggregate of kinds 11, 12, 22 or 23 names the group.
            QString group;
            QStringList names;
            const QStringList lines = FieldOf(layouts, "Diff_AgregateFunction").split(QRegularExpression(QStringLiteral("[\r\n]+")),
                                                                                     Qt::SkipEmptyParts);
            for (const QString &line : lines) {
                // Each line reads name=kind. From "Sum=1", "Region=11" and "City=12" the group is
                // Region and the field list is "Region". A kind that is not a number reads as 0
                // and matches none.
                const QStringList parts = line.split(QLatin1Char('='));
                if (parts.size() < 2)
                    continue;
                const int kind = parts[1].trimmed().toInt();
                const QString name = parts[0].trimmed();
                if (group.isEmpty() && (kind == 11 || kind == 12 || kind == 22 || kind == 23))
                    group = name;
                if (!group.isEmpty() && name == group)
                    names << name;
            }
            fieldList = names.join(QLatin1Char(';'));
        }
        // The dataset is set up with the view and layout of its print table entry before the XML
        // is built from it.
        SetupReportDataSet(ds.get(), viewId, layoutId);
        UndoLayoutOverrides();
        data = QStringLiteral("<Root>") + BuildSchemaXml(ds.get(), QString(), fieldList) +
               BuildDataChangeXml(ds.get(), QString(), fieldList, true) + QStringLiteral("</Root>");
        // A bookmark is taken only from an existing, active dataset, so a filled one also proves
        // that layouts is not null.
        if (!keep.isEmpty() && layouts->BookmarkValid(keep))
            layouts->GotoBookmark(keep);
    }
    if (DebugMode && !DebugLogPath.isEmpty()) {
        WriteDebugFile(DebugLogPath, QStringLiteral("chartData.xml"), data);
        WriteDebugFile(DebugLogPath, QStringLiteral("chartSettings.txt"), settings);
    }
    if (data.isEmpty())
        return {};
    const std::unique_ptr<TNetClient> client = NewShortLivedNetClient();
    // The picture is requested at one and a half times the given size: 600 by 400 asks for 900 by
    // 600.
    const QString png = client->GetChart(settings, data, int(std::lround(Width * 1.5)), int(std::lround(Height * 1.5)));
    return PictureValueToHex(png);
}
