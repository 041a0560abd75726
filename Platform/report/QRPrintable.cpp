/*
 * Measures, wraps and draws the text of a report's controls, with fonts turned into whole pixels
 * and measured on a fixed 96-dpi image. A control's height, its break points and its drawing all
 * take their lines from one cache of wrapped texts, so they agree on where lines fall as long as
 * they ask with the same width and wrap setting. The cache and the font metrics are filled inside
 * const methods and renewed when the public Font has changed since the last use.
 */
#include "Platform/report/QRPrintable.h"

#include "Platform/report/QRBand.h"
#include "Platform/report/QRPageDrawing.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <memory>

namespace QRText {

const QPaintDevice *MeasureDevice()
{
    // Built once, on first use, and only ever asked for its metrics, so its 4 x 4 size does not
    // matter.
    static const QImage image = [] {
        QImage i(4, 4, QImage::Format_RGB32);
        i.setDotsPerMeterX(3780); // 96 per inch
        i.setDotsPerMeterY(3780);
        return i;
    }();
    return &image;
}

QFont ReportFont(const QFont &font)
{
    QFont f(font);
    // Unhinted advances: the same widths on the 96-dpi page, the printer and in the PDF's font.
    f.setHintingPreference(QFont::PreferNoHinting);
    // A font already sized in pixels keeps its size, so passing a result through this function
    // again changes nothing.
    if (font.pixelSize() > 0)
        return f;
    // A 10-point font gives 13.33 and so 13 pixels; a font with no usable size counts as 8 points,
    // which gives 11.
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : 8;
    // Whole pixels of a 96-dpi page, the same on every device the pages are played on.
    f.setPixelSize(std::max(1, qRound(points * 96.0 / 72.0)));
    return f;
}

double LineHeight(const QFont &font)
{
    return QFontMetricsF(ReportFont(font), const_cast<QPaintDevice *>(MeasureDevice())).height();
}

double TextWidth(const QFont &font, const QString &text)
{
    return QFontMetricsF(ReportFont(font), const_cast<QPaintDevice *>(MeasureDevice())).horizontalAdvance(text);
}

QStringList Wrap(const QFont &font, const QString &text, double width, bool wordWrap)
{
    QStringList lines;
    QString normalised = text;
    // The pair goes first: replacing single carriage returns before it would turn each "\r\n" into
    // two line breaks.
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList paragraphs = normalised.split(QLatin1Char('\n'));
    // Without wrapping, or with no width to wrap in, the paragraphs are the lines, with their
    // outer spaces kept. An empty text still gives one empty line.
    if (!wordWrap || width <= 0)
        return paragraphs;
    const QFont f = ReportFont(font);
    for (const QString &paragraph : paragraphs) {
        // A blank paragraph keeps its place as a line: "a\n\nb" gives three lines.
        if (paragraph.isEmpty()) {
            lines << QString();
            continue;
        }
        QTextLayout layout(paragraph, f, const_cast<QPaintDevice *>(MeasureDevice()));
        QTextOption option;
        // Breaks fall between words where they can; a word wider than the whole width is broken
        // inside, so no text is lost.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            // Trimming drops the space left at a break, which would otherwise shift right-aligned
            // and centred lines. It takes a paragraph's leading spaces too.
            lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
    }
    return lines;
}

} // namespace QRText

TQRPrintable::TQRPrintable(TQRBand *parent) : QObject(parent), band(parent)
{
    Font = QFont(QStringLiteral("Arial"));
    Font.setPointSize(10);
    if (parent)
        parent->AddControl(this);
}

TQRPrintable::~TQRPrintable()
{
    if (band)
        band->RemoveControl(this);
}

TQuickRep *TQRPrintable::ParentReport() const { return band ? band->ParentReport() : nullptr; }

void TQRPrintable::SetBounds(double left, double top, double width, double height)
{
    Left = left;
    Top = top;
    Width = width;
    Height = height;
}

const TQRPrintable::TMetrics &TQRPrintable::Metrics() const
{
    // Font is a public field that can change without notice, so the copy is compared on each call.
    // A change also resets the advances, which belong to the old font.
    if (!metrics.valid || !(metrics.font == Font)) {
        metrics.font = Font;
        metrics.reportFont = QRText::ReportFont(Font);
        const QFontMetricsF fm(metrics.reportFont, const_cast<QPaintDevice *>(QRText::MeasureDevice()));
        metrics.lineHeight = fm.height();
        metrics.ascent = fm.ascent();
        metrics.advances.assign(0x300, -1.0f);
        metrics.valid = true;
    }
    return metrics;
}

// The reference points into the cache and holds only until the next call, which may clear the
// table or move its entries. Only the text is the key within the table; a different width, wrap
// setting or font empties it first.
const QStringList &TQRPrintable::Wrapped(const QString &text, double width, bool wordWrap) const
{
    // Bounded: a control prints as many texts as the report has records.
    if (wrapped.width != width || wrapped.wordWrap != wordWrap || !(wrapped.font == Font) || wrapped.lines.size() >= 20000) {
        wrapped.lines.clear();
        wrapped.width = width;
        wrapped.wordWrap = wordWrap;
        wrapped.font = Font;
    }
    auto at = wrapped.lines.find(text);
    // The short cut trims as Wrap does, so both ways give the same line. A text it cannot vouch
    // for goes through the full layout.
    if (at == wrapped.lines.end())
        at = wrapped.lines.insert(text, wordWrap && width > 0 && FitsOnOneLine(text, width)
                                                ? QStringList{text.trimmed()}
                                                : QRText::Wrap(Font, text, width, wordWrap));
    return *at;
}

// Answers true only when sure; false merely sends the text to the full wrap. Line breaks and other
// control characters fall below 0x20 and so are refused, which leaves splitting into paragraphs to
// Wrap. At a width of 200, the sum of the advances may reach 180.
bool TQRPrintable::FitsOnOneLine(const QString &text, double width) const
{
    const TMetrics &m = Metrics();
    std::unique_ptr<QFontMetricsF> fm;
    double sum = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u >= 0x300)
            return false;
        float &advance = metrics.advances[u];
        // The font metrics object is made only when an advance is missing, so once a font's
        // characters are known a text costs just additions.
        if (advance < 0) {
            if (!fm)
                fm = std::make_unique<QFontMetricsF>(m.reportFont, const_cast<QPaintDevice *>(QRText::MeasureDevice()));
            advance = float(fm->horizontalAdvance(c));
        }
        sum += advance;
        if (sum > width * 0.9)
            return false;
    }
    return true;
}

double TQRPrintable::TextHeight(const QString &text) const
{
    return Wrapped(text, Width, WordWrap).size() * Metrics().lineHeight;
}

double TQRPrintable::NeededHeight(const QString &text) const
{
    if (!AutoStretch)
        return Height;
    return std::max(Height, TextHeight(text));
}

std::vector<double> TQRPrintable::BreakPoints(const QString &text) const
{
    // A control that does not stretch offers no break points. Otherwise each line's bottom is one:
    // three lines of 15 pixels give 15, 30 and 45.
    std::vector<double> points;
    if (!AutoStretch)
        return points;
    const double line = Metrics().lineHeight;
    const qsizetype count = Wrapped(text, Width, WordWrap).size();
    for (qsizetype i = 1; i <= count; ++i)
        points.push_back(double(i) * line);
    return points;
}

void TQRPrintable::FillBackground(QPainter &painter, const QRectF &rect) const
{
    if (!Transparent)
        painter.fillRect(rect, Color);
}

void TQRPrintable::DrawText(QPainter &painter, const QRectF &rect, const QString &text) const
{
    const TMetrics &m = Metrics();
    painter.setFont(m.reportFont);
    painter.setPen(Qt::black);
    const double line = m.lineHeight;
    // A fixed box too low for a second line is not wrapped, so its text runs on instead of losing
    // the words after the first break. With a line height of 15, wrapping needs a stretching
    // control or a box higher than 22.5.
    const QStringList &lines = Wrapped(text, rect.width(), WordWrap && (AutoStretch || rect.height() > line * 1.5));
    const Qt::Alignment horizontal = Alignment == taRightJustifyQR ? Qt::AlignRight
                                     : Alignment == taCenterQR    ? Qt::AlignHCenter
                                                                  : Qt::AlignLeft;
    double y = rect.top();
    // A band split over pages is painted once per page under a clip: only the lines of this page go in.
    const QRectF visible = painter.hasClipping() ? painter.clipBoundingRect() : QRectF();
    // On a report page a plain line is kept as the run it is.
    auto *page = dynamic_cast<TQRPageDrawing *>(painter.device());
    for (const QString &l : lines) {
        // A line is drawn whole if it starts more than half a pixel above the bottom; later ones
        // are dropped.
        if (y >= rect.bottom() - 0.5)
            break;
        // Skipped lines still move y on, so the rest keep their places. With lines of 15 and a
        // page break at 30, the line from 15 to 30 goes only to the first page and the one
        // starting at 30 only to the second; the half pixel absorbs rounding at the break.
        if (!visible.isNull() && (y + line <= visible.top() + 0.5 || y >= visible.bottom() - 0.5)) {
            y += line;
            continue;
        }
        // A wrapped line is one run of plain text: it goes in at its baseline, where a text box with the
        // same alignment would put it, without laying it out once more. A tab or a control character
        // keeps the text box's own handling.
        const bool plain = std::none_of(l.begin(), l.end(), [](QChar c) { return c.unicode() < 32; });
        if (plain && !l.isEmpty()) {
            double x = rect.left();
            if (horizontal != Qt::AlignLeft) {
                // The advance is measured on the device being painted, so the right edge or centre
                // fits the text as it comes out there.
                const double advance = QFontMetricsF(m.reportFont, painter.device()).horizontalAdvance(l);
                x += horizontal == Qt::AlignRight ? rect.width() - advance : (rect.width() - advance) / 2;
            }
            if (page)
                page->DrawPlainText(painter, QPointF(x, y + m.ascent), l);
            else
                painter.drawText(QPointF(x, y + m.ascent), l);
        } else if (!l.isEmpty()) {
            // Unclipped horizontally: a label wider than its box shows whole, as the band's painter clips it.
            painter.drawText(QRectF(rect.left(), y, rect.width(), line), horizontal | Qt::AlignTop | Qt::TextDontClip, l);
        }
        y += line;
    }
}

void TQRPrintable::Draw(QPainter &painter, const QRectF &rect, const QString &text) const
{
    FillBackground(painter, rect);
    DrawText(painter, rect, text);
}
