#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QFont;

// Prints lines of plain text page by page under a bold title and the subtitle, in the given font, on the
// printer named (the default printer when empty). With a file in PlainTextPrintFile the pages go to that
// PDF instead. Raises when nothing can be printed.
void PrintPlainText(const QStringList &Lines, const QString &Title, const QString &SubTitle, const QFont &Font,
                    bool Landscape, const QString &PrinterName = QString());

// Where PrintPlainText writes a PDF in place of a printer; empty: the printer.
QString &PlainTextPrintFile();
// The error of a print job that the printer did not take.
[[noreturn]] void RaisePrinterNotAvailable();

// The report that prints the lines when the report subsystem has set one (its text printout);
// PrintPlainText then hands every job to it.
using TPlainTextReport = std::function<void(const QStringList &Lines, const QString &Title, const QString &SubTitle,
                                            const QFont &Font, bool Landscape, const QString &PrinterName)>;
TPlainTextReport &PlainTextReport();
