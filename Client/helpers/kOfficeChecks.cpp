/*
 * Looks for office programs, turns a workbook's first sheet into CSV and hands mails to
 * TkSendMail. The program checks ask the registry first and start xdg-mime only when that finds
 * nothing. The conversion is a stream: ReadFirstSheet delivers rows, CellText renders their cells,
 * and the lines gather in a buffer that is written out in portions, with the target committed
 * last. Both mail functions only fill a TkSendMail object and send it with its dialog switched on.
 */
#include "Client/helpers/kOfficeChecks.h"

#include "Client/helpers/TkSendMail.h"
#include "Client/helpers/kDataSetExport.h"
#include "Client/helpers/kTextHelpers.h"
#include "Platform/office/SheetReader.h"
#include "Platform/os/Registry.h"
#include "Platform/rtl/AnsiText.h"
#include "Platform/rtl/DateFormat.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/WholeFile.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cmath>

namespace {

// The key alone is not enough: the value read from it must hold text as well.
bool ClassRegistered(const QString &className)
{
    TRegistry reg(HKEY_CLASSES_ROOT);
    return reg.OpenKeyReadOnly(className) && !reg.ReadString(QString()).isEmpty();
}

// The desktop's default program for a type, asked of xdg-mime (no shell; a bounded wait).
bool DesktopHasProgramFor(const QString &mimeType)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (program.isEmpty())
        return false;
    QProcess p;
    p.start(program, {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    // waitForFinished also returns false when the program could not be started. After kill a short
    // second wait lets the process end before its QProcess object is destroyed, so the caller is
    // held for about eleven seconds at worst.
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(1000);
        return false;
    }
    // A zero exit code with blank output means that no default program is set, so both are tested.
    return p.exitCode() == 0 && !p.readAllStandardOutput().trimmed().isEmpty();
}

QString NumberText(double v)
{
    // Whole numbers are written without an exponent: 1234567 stays "1234567". The finite test and
    // the 1e15 bound come before the cast, which would be undefined for values qint64 cannot hold.
    // Other values get 15 significant digits, so 0.1 + 0.2 reads "0.3".
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15)
        return QString::number(qint64(v));
    return QString::number(v, 'g', 15);
}

QString CellText(const TSheetCell &cell)
{
    switch (cell.Kind) {
    case TSheetCell::ckText: return cell.Text;
    case TSheetCell::ckNumber: return NumberText(cell.Number);
    case TSheetCell::ckBoolean: return cell.Number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case TSheetCell::ckDate:
        if (!cell.HasSerial)
            return cell.Text;
        // A whole serial is a date alone, a fraction adds the time: 45000.5 ends in "12:00:00". In
        // this format language "nn" is minutes, since "mm" is the month.
        return FormatDateTime(cell.Number == std::floor(cell.Number) ? QStringLiteral("yyyy-mm-dd") : QStringLiteral("yyyy-mm-dd hh:nn:ss"),
                              TDateTime(cell.Number));
    default: return QString();
    }
}

} // namespace

bool IsWordInstalled()
{
    return ClassRegistered(QStringLiteral("Word.Application")) ||
           DesktopHasProgramFor(QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document"));
}

bool IsExcelInstalled()
{
    return ClassRegistered(QStringLiteral("Excel.Application")) ||
           DesktopHasProgramFor(QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"));
}

void ConvertExcelFileToCsv(const QString &sourceFile, const QString &targetFile)
{
    // Commit is the last step, so an exception from reading or writing leaves the function before
    // the target is committed.
    TWholeFile out(targetFile);
    int width = 0;
    int nextRow = 0;
    QByteArray pending;
    auto flush = [&] {
        out.Write(pending);
        pending.clear();
    };
    auto writeLine = [&](const QString &line) {
        pending += ToAnsi(line);
        pending += "\r\n";
        // Writing out from 64 KB on keeps the memory for a large sheet bounded by the buffer and
        // one line.
        if (pending.size() >= 1 << 16)
            flush();
    };
    ReadFirstSheet(
        sourceFile,
        [&](int row, const std::vector<TSheetCell> &cells) {
            // A row wider than the reported column count widens the lines from here on; lines
            // already written keep their width.
            width = qMax(width, int(cells.size()));
            // Rows the sheet leaves out are empty lines, so the lines keep their row numbers.
            for (; nextRow < row; ++nextRow)
                writeLine(QString(qMax(width - 1, 0), QLatin1Char(',')));
            // Short rows are filled with empty fields up to width: two cells a and b at width 4
            // give "a,b,,".
            QString line;
            for (int c = 0; c < width; ++c) {
                if (c > 0)
                    line += QLatin1Char(',');
                if (size_t(c) < cells.size())
                    line += QuotedCsvValue(CellText(cells[size_t(c)]), QLatin1Char(','));
            }
            writeLine(line);
            // The next expected row. If row 5 follows row 2, nextRow is 3 and the loop above first
            // writes lines for rows 3 and 4.
            nextRow = row + 1;
        },
        [&](int columns) { width = columns; });
    // The last lines, too few to reach the 64 KB mark, are still in the buffer and must be written
    // before Commit.
    flush();
    out.Commit();
}

void ComposeMail(const QString &recipient, const QString &subject, const QString &body, const QStringList *attachments,
                 const QString &cc, const QString &bcc)
{
    TkSendMail mail;
    // The recipient is taken as one address and is not split at ";", unlike the two copy lists. A
    // blank one adds no entry, which leaves the choice to the dialog.
    if (!recipient.trimmed().isEmpty()) {
        TkMailAddress &to = mail.Recipients.Add();
        to.Name = recipient;
        to.Address = recipient;
    }
    auto addList = [](TkMailAddressList &list, const QString &text) {
        if (text.trimmed().isEmpty())
            return;
        QStringList parts;
        SplitText(parts, text, QStringLiteral(";"));
        for (const QString &part : parts)
            list.Add().Address = part;
    };
    addList(mail.CcList, cc);
    addList(mail.BccList, bcc);
    // CR LF stands first in the pattern so that it counts as one break; with "\r" first it would
    // give an extra empty line.
    mail.Body = body.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    mail.Subject = subject;
    mail.MAPI = true;
    mail.ShowDialog = true;
    if (attachments)
        mail.Attachments = *attachments;
    mail.Send(-1);
}

void SendLinkByMail(QObject *owner, const QString &link, const QString &caption)
{
    TkSendMail mail(owner);
    mail.MAPI = true;
    mail.ShowDialog = true;
    mail.Subject = caption;
    // The link is the user's own text in the message: escaped, so that it stays one anchor.
    mail.Body = {QStringLiteral("<html><body><p><a href=\"") + link.toHtmlEscaped() + QStringLiteral("\">") +
                 link.toHtmlEscaped() + QStringLiteral("</a></p></body></html>")};
    // The plain body is not HTML, so caption and link go in without escaping.
    mail.AdditionalBodyPlainText = caption + QStringLiteral(" <") + link + QLatin1Char('>');
    mail.Send(-1);
}
