/*
 * Lets a test fill a request with reply messages, have the data module interpret them, and read
 * the outcome. Messages go in through Add, Run passes the request to kHandleError, and the results
 * are then found in the messages themselves, in all and repeat, and in jobs, the list of printed
 * files. The constructor replaces the printer steps and the mail program, so printing ends in PDF
 * files and mail in a text file. MakePdf and PdfPageCount are the two ends of a print check: one
 * makes a document of known length, the other counts what came out.
 */
#pragma once

// Reply documents built here for the document, PDF and printing message types: a data module without a
// server, printers that write PDF files into the test's folder, small PDF documents and ZIP packages
// made in the test, and a fake mail program that records what it was given.

#include "Client/session/TksDM.h"
#include "Platform/xml/XMLDocument.h"

#include "tests/Client/session/SessionTablesFixture.h"

#include <QBuffer>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPrinter>
#include <QThread>

inline QByteArray MakePdf(int pages, const QString &text = QStringLiteral("Stran"))
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block destroys the painter and then the writer, which completes the document
        // in the buffer before bytes is returned.
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A6));
        writer.setResolution(72);
        QPainter painter(&writer);
        for (int i = 0; i < pages; ++i) {
            // The writer starts on its first page, so a document of three pages needs two breaks.
            if (i > 0)
                writer.newPage();
            painter.drawText(20, 40, text + QLatin1Char(' ') + QString::number(i + 1));
        }
    }
    return bytes;
}

inline int PdfPageCount(const QString &fileName)
{
    QPdfDocument document;
    document.load(fileName);
    // A file that is absent or unreadable gives -1, which no expected page count equals.
    return document.status() == QPdfDocument::Status::Ready ? document.pageCount() : -1;
}

inline bool IsHandled(const IXMLReconcileMessages &m) { return m.ChildValueAsBoolean("Handled", false); }

class DocumentRepliesTest : public SessionTablesTest
{
protected:
    DocumentRepliesTest()
    {
        request = GetRequest(doc);
        dm->ApplicationId = QStringLiteral("dvtest");
        dm->kuaSessionId = 7;
        dm->PrinterNames = [] { return QStringList{QStringLiteral("Tiskalnik A"), QStringLiteral("Tiskalnik B")}; };
        // Every print job becomes a PDF file "job<n>-<printer>.pdf".
        dm->PreparePrinter = [this](QPrinter &printer, const QString &printerName) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            // The number is taken before the name is added to jobs, so the first job on the second
            // printer is "job1-Tiskalnik B.pdf".
            const QString name = env.Path(QStringLiteral("job%1-%2.pdf").arg(jobs.size() + 1).arg(printerName));
            printer.setOutputFileName(name);
            jobs << name;
        };
        // The script writes one argument per line and "--" after each call. It appends, so several
        // calls stay apart in one file.
        env.WriteFile(QStringLiteral("bin/xdg-email"), "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"$DV_MAIL_RECORD\"\n"
                                                       "echo -- >> \"$DV_MAIL_RECORD\"\n");
        QFile::setPermissions(env.Path(QStringLiteral("bin/xdg-email")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The test's folder stands first in the path, so its xdg-email is found before an
        // installed one.
        env.SetEnv("PATH", env.Path(QStringLiteral("bin")).toUtf8() + ":/usr/bin:/bin");
        env.SetEnv("DV_MAIL_RECORD", env.Path(QStringLiteral("mail.txt")).toUtf8());
    }

    IXMLReconcileMessages Add(int type, const QString &code = QString(), const QString &caption = QString())
    {
        const IXMLReconcileMessages m = request.Body().ReconcileMessages().Add();
        m.Set_MsgType(type);
        m.Set_ErrLevel(0);
        m.Set_MsgCode(code);
        m.Set_MsgCaption(caption);
        return m;
    }
    IXMLReconcileMessages Msg(int i) const { return request.Body().ReconcileMessages()[i]; }
    void ClearMessages() { request.Body().ReconcileMessages().Clear(); }

    bool Run(bool silent = false)
    {
        // The text is emptied for each run, but repeat keeps its earlier value unless the handler
        // sets it.
        all.clear();
        return dm->kHandleError(nullptr, QStringLiteral("§§"), request, silent, all, repeat);
    }

    // The lines a detached program wrote, once it has written them.
    QStringList Recorded(const char *name, int atLeastLines = 1)
    {
        const QString path = env.Path(QLatin1String(name));
        QStringList lines;
        // The program runs on its own, so the file is read again every 20 ms, up to 500 times or
        // about ten seconds. If too few lines arrive, those read last are returned and the
        // caller's comparison fails.
        for (int i = 0; i < 500; ++i) {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly)) {
                lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                if (lines.size() >= atLeastLines)
                    break;
            }
            QThread::msleep(20);
        }
        return lines;
    }

    TXMLDocument doc;
    IXMLRequest request;
    QString all;
    bool repeat = false;
    QStringList jobs;
};
