#pragma once

#include <QByteArray>
#include <QString>

class QPrinter;

// A PDF sent to a print queue as it is: the queue (CUPS) receives the file itself, its text and drawing
// untouched, the job named as given, with the printer's copies and sides.
enum class TPdfJobResult
{
    Sent,
    NoQueue, // the printer is no print queue of the machine (a file, an unknown name): draw the pages instead
    Failed,  // the queue did not take the job; nothing was printed
};

TPdfJobResult SendPdfToQueue(const QPrinter &Printer, const QByteArray &Pdf, const QString &Title, QString *Error = nullptr);
