/*
 * Prints through the report function when one is set, and otherwise draws the lines itself with
 * QPainter on a QPrinter. PlainTextPrintFile and PlainTextReport return references to
 * function-local statics, so a caller sets them by assignment before calling PrintPlainText, and
 * the setting holds for later jobs until it is assigned again.
 */
#include "Client/helpers/kPlainTextPrint.h"

#include "Platform/rtl/Exception.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>

QString &PlainTextPrintFile()
{
    static QString file;
    return file;
}

TPlainTextReport &PlainTextReport()
{
    static TPlainTextReport report;
    return report;
}

void PrintPlainText(const QStringList &Lines, const QString &Title, const QString &SubTitle, const QFont &Font,
                    bool Landscape, const QString &PrinterName)
{
    if (PlainTextReport()) {
        PlainTextReport()(Lines, Title, SubTitle, Font, Landscape, PrinterName);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    if (!PlainTextPrintFile().isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(PlainTextPrintFile());
    } else if (!PrinterName.isEmpty()) {
        printer.setPrinterName(PrinterName);
    }
    printer.setDocName(Title);
    printer.setPageOrientation(Landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    QPainter painter;
    if (!painter.begin(&printer))
        RaisePrinterNotAvailable();
    const QRect page = painter.viewport();
    QFont titleFont = Font;
    titleFont.setBold(true);
    // pointSizeF gives -1 for a font sized in pixels, and the title then takes 12 points; a 10
    // point font gives a 13 point title.
    titleFont.setPointSizeF(Font.pointSizeF() > 0 ? Font.pointSizeF() * 1.3 : 12);
    // Draws the title and subtitle from the top of the current page and returns where the body
    // starts, one blank line below them.
    const auto header = [&]() {
        int y = 0;
        painter.setFont(titleFont);
        const QFontMetrics tm(titleFont, &printer);
        if (!Title.isEmpty()) {
            painter.drawText(0, y + tm.ascent(), Title);
            y += tm.lineSpacing();
        }
        painter.setFont(Font);
        const QFontMetrics fm(Font, &printer);
        for (const QString &line : SubTitle.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            painter.drawText(0, y + fm.ascent(), line.trimmed());
            y += fm.lineSpacing();
        }
        return y + fm.lineSpacing();
    };
    int y = header();
    const QFontMetrics fm(Font, &printer);
    painter.setFont(Font);
    for (const QString &line : Lines) {
        // A line that would cross the lower edge goes to a new page, under a repeated header.
        if (y + fm.lineSpacing() > page.height()) {
            printer.newPage();
            y = header();
            painter.setFont(Font);
        }
        painter.drawText(0, y + fm.ascent(), line);
        y += fm.lineSpacing();
    }
    painter.end();
}

void RaisePrinterNotAvailable() { throw Exception(QStringLiteral("Tiskanje ni mogoče: tiskalnik ni na voljo.")); }
