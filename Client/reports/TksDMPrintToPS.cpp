// Documents printed to PostScript for the server: a PDF as it is, any other document as its text, through
// a PDF of the session turned into PostScript by pdftops.
#include "Client/session/TksDM.h"

#include "Client/helpers/kOtherHelpers.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"

#include <QFile>
#include <QFileInfo>
#include <QPageSize>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTextDocument>

namespace {

// pdftops of a few pages takes well under a second; a stuck one must not hold the session.
constexpr int kPdfToPsTimeoutMs = 60000;

void WriteTextPdf(const QString &text, const QString &pdf, const QString &title)
{
    QPdfWriter writer(pdf);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(300);
    writer.setTitle(title);
    QTextDocument document;
    document.setPlainText(text);
    document.print(&writer);
}

} // namespace

bool TksDM::PrintToPS(const QString &Document, const QString &PrinterName, QString &PsFileName)
{
    PsFileName.clear();
    const QString pdftops = QStandardPaths::findExecutable(QStringLiteral("pdftops"));
    if (pdftops.isEmpty()) {
        _ClientLog(QStringLiteral("PrintToPS: pdftops is not installed; \"%1\" is not printed").arg(Document), false, true);
        return false;
    }
    QFile in(Document);
    if (!in.open(QIODevice::ReadOnly)) {
        _ClientLog(QStringLiteral("PrintToPS: \"%1\" cannot be read").arg(Document), false, true);
        return false;
    }
    const bool isPdf = in.read(5) == "%PDF-";
    in.close();
    QString pdf = Document;
    auto removePdf = ScopeGuard([&] {
        if (pdf != Document)
            QFile::remove(pdf);
    });
    if (!isPdf) {
        pdf = CreateTempFile(QStringLiteral(".pdf"));
        WriteTextPdf(ReadTextFile(Document), pdf, QFileInfo(Document).fileName());
    }
    const QString ps = CreateTempFile(QStringLiteral(".ps"));
    QProcess process;
    process.start(pdftops, {pdf, ps});
    const bool done = process.waitForFinished(kPdfToPsTimeoutMs);
    if (!done)
        process.kill();
    if (!done || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 ||
        QFileInfo(ps).size() == 0) {
        _ClientLog(QStringLiteral("PrintToPS: \"%1\" on %2 failed: %3")
                           .arg(Document, PrinterName, QString::fromLocal8Bit(process.readAllStandardError())),
                   false, true);
        QFile::remove(ps);
        return false;
    }
    PsFileName = ps;
    return true;
}
