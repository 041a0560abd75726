#pragma once

// The text of a PDF as poppler's pdftotext reads it: Qt PDF's text extraction splits longer pages into single
// letters, so tests that look for words read the file this way.

#include <QProcess>
#include <QString>
#include <QStringList>

// The text of each page of a PDF file (one form feed ends a page).
inline QStringList PdfPages(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), file, QStringLiteral("-")});
    p.waitForFinished(30000);
    QStringList out = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'));
    if (!out.isEmpty() && out.last().trimmed().isEmpty())
        out.removeLast();
    return out;
}
