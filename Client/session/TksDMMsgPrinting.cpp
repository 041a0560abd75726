// Reply messages that print or mail for the server: the files of a ZIP package printed (47, also the
// batch printing of a series of documents) or attached to a new mail (59), a report of the server's
// definitions printed or previewed (55), and a new mail in the user's mail program (63).
#include "Client/session/TksDM.h"
#include "Client/session/TksDMReplySteps.h"

#include "Client/helpers/kBase64Texts.h"
#include "Client/helpers/kFileHelpers.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kOfficeChecks.h"
#include "Client/helpers/kProjectFolders.h"
#include "Client/helpers/kTextHelpers.h"
#include "Client/helpers/kTextEscapes.h"
#include "Client/session/kServerPrinting.h"
#include "Platform/os/ZipArchive.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"

#include <QDir>
#include <QFile>

namespace {

// Prints or mails what a server reply carries: the files of an unpacked ZIP package, a report
// named by its fields, or a mail built from name and value lines. Printer choice, batch flag, the
// list of documents still to print and the collected closing texts live on the data module, so
// they last from one reply to the next. The package reply that starts a batch keeps requesting
// documents until that list is empty, and relies on the replies to change it. Printer index -1
// means that none is chosen, and every batch must end with the printer settings and the flag
// reset.
void ResetPrinter(TksDM &dm)
{
    dm.PrinterSettings_PrinterIndex = -1;
    dm.PrinterSettings_Copies = 1;
    dm.PrinterSettings_UserBinCode = 0;
}

// Every file of the folder removed; the folder stays for the next package.
void EmptyFolder(const QString &folder)
{
    QDir dir(folder);
    if (!dir.exists())
        return;
    // Hidden and system files are asked for explicitly; otherwise a dot file of one package would
    // still be there for the next.
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        dir.remove(name);
}

// The part before the first "§" taken off the message's code, which keeps the rest.
bool TakeCodePart(TReplyWalk &w, QString &part)
{
    // Each call takes one part: "12;13§a.pdf;b.pdf§Done" gives "12;13", the next call gives
    // "a.pdf;b.pdf", and "Done" remains. Without a "§" both the part and the code stay as they
    // were.
    const QString code = w.Text("MsgCode");
    const qsizetype at = code.indexOf(QStringLiteral("§"));
    if (at < 0)
        return false;
    part = code.left(at);
    w.Msg.Set_MsgCode(code.mid(at + 1));
    return true;
}

// The code holds up to three things in order: the documents still to print, the print order and a
// closing text. Only the call that finds the batch flag unset starts the batch and runs the loop
// at the end; calls made while the flag is set just print their own package.
TStepEnd PackageStep(TReplyWalk &w, int type)
{
    TksDM &dm = w.DM;
    QString part;
    // An empty first part, as in "§a.pdf", empties the list, and that is what ends a running
    // batch.
    if (TakeCodePart(w, part))
        dm.KdsDocumentVersionsToPrint = part;
    bool startedBatch = false;
    if (!dm.KdsDocumentVersionsToPrint.isEmpty() && !dm.PaketnoPrintanje) {
        startedBatch = true;
        dm.PaketnoPrintanje = true;
        dm.MultiPrintDocMessages.clear();
    }
    // A printer already chosen on the data module goes first; the walk's printer only fills the
    // gap.
    if (dm.PrinterSettings_PrinterIndex == -1 && w.PrinterIndex != -1) {
        dm.PrinterSettings_PrinterIndex = w.PrinterIndex;
        dm.PrinterSettings_Copies = 1;
        dm.PrinterSettings_UserBinCode = 0;
    }
    // Stays false until all the work is done, because the guard below takes it as the sign of
    // success.
    w.Result = false;
    const QString folder = dm.SessionTempFolder() + QStringLiteral("TempFiles");
    QString archive;
    bool cancelled = false;
    {
        // Runs on success, cancel and exception alike. Only a successful package within a batch
        // keeps the printer and the flag, so that the following packages print without asking
        // again; in the other cases clearing startedBatch also keeps the loop below from running.
        auto cleanUp = ScopeGuard([&] {
            if (!(w.Result && dm.PaketnoPrintanje)) {
                ResetPrinter(dm);
                dm.PaketnoPrintanje = false;
                startedBatch = false;
            }
            if (!archive.isEmpty())
                QFile::remove(archive);
            EmptyFolder(folder);
            // The texts are cleared only here because the package content and the mail's fields
            // are read from them inside this block.
            if (w.RequestSendType != 2) {
                w.Msg.Set_MsgCaption(QString());
                w.Msg.Set_HashToSign(QString());
                w.Msg.Set_HashNowISO(QString());
            }
        });
        // The dialog appears for a single package or at the start of a batch, and only when no
        // printer is known; mail packages never ask.
        if (type == 47 && (startedBatch || !dm.PaketnoPrintanje) && dm.PrinterSettings_PrinterIndex == -1) {
            int copies = std::max(1, dm.PrinterSettings_Copies), bin = dm.PrinterSettings_UserBinCode;
            dm.PrinterSettings_PrinterIndex = dm.kPrinterDialog(copies, bin, -1, false);
            // An index still at -1 after the dialog means the user chose no printer: nothing is
            // unpacked and the step stops.
            cancelled = dm.PrinterSettings_PrinterIndex == -1;
        }
        if (!cancelled) {
            // Whatever an earlier package left must go first, since every file found in the folder
            // is printed or attached.
            if (QDir(folder).exists())
                EmptyFolder(folder);
            else if (!QDir().mkpath(folder))
                throw Exception(dm.DoLocalize(848, QStringLiteral("Navedene poti \"%s1%\" ni bilo moč ustvariti."),
                                              {folder}));
            // Named before the file is opened, so the guard also removes an archive that was only
            // partly written.
            archive = CreateTempFileName(dm.ApplicationId, dm.kuaSessionId) + QStringLiteral(".zip");
            QByteArray bytes;
            Base64ToStream(w.Text("MsgCaption"), bytes);
            QFile file(archive);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                throw Exception(QStringLiteral("Napaka pri zapisovanju datoteke \"%1\".").arg(archive));
            // Closed before unpacking so that the buffered bytes are on disk when the archive is
            // read.
            file.close();
            const TZipExtractResult extracted = ExtractZip(archive, folder, false);
            if (!extracted.Skipped.isEmpty()) {
                // Names that would leave the package folder are not written; the user and the server hear
                // of them once.
                const QString refusal = dm.DoLocalize(-1, QStringLiteral("Datoteke paketa z nedovoljenim imenom niso "
                                                                         "bile zapisane: %s1%"),
                                                      {extracted.Skipped.join(QStringLiteral(", "))});
                ShowErrorBox(refusal);
                w.Msg.Set_AnswerCode(refusal);
            }
            QStringList order;
            // This second call finds the print order only because the document list was already
            // taken off at the start of the step.
            const bool hasOrder = TakeCodePart(w, part);
            if (hasOrder)
                SplitText(order, part, QStringLiteral(";"));
            // Empty entries are dropped, so "a.pdf;;b.pdf;" leaves two names and a lone ";" counts
            // as no order.
            order.removeAll(QString());
            QStringList files;
            // A mail needs full paths for its attachments, while printing gets the folder as a
            // separate argument.
            FindFiles(folder, QStringLiteral("*"), files, type == 59 ? TFindFilesOptions(ffFullPaths) : TFindFilesOptions(0));
            files.sort(Qt::CaseInsensitive);
            if (type == 59) {
                ComposeMail(w.Text("HashToSign"), w.Text("HashNowISO"), QString(), &files, QString(), QString());
            } else {
                // Without a print order every file of the package prints, in name order.
                dm.PrintFiles(files, folder, order.isEmpty() ? nullptr : &order);
            }
            // What is left of the code is the closing text. In a batch it is collected, one line
            // per package, and shown at the end, so that no box holds up the printing.
            const QString closing = w.Text("MsgCode");
            if (!closing.isEmpty()) {
                if (dm.PaketnoPrintanje)
                    dm.MultiPrintDocMessages += (dm.MultiPrintDocMessages.isEmpty() ? QString()
                                                                                     : QStringLiteral("\r\n")) +
                                                closing;
                else
                    ShowInfoBox(closing);
            }
            w.NoRepeat();
            w.Msg.Set_Handled(true);
            // Set last: an exception anywhere above leaves it false, and the guard then ends the
            // batch.
            w.Result = true;
        }
    }
    if (cancelled)
        return TStepEnd::Stopped;
    if (startedBatch) {
        bool failed = false;
        // Covers an exception out of a request. On the normal way it is dismissed and the same
        // reset is done by hand, so that it comes before the summary box.
        auto endBatch = ScopeGuard([&] {
            ResetPrinter(dm);
            dm.PaketnoPrintanje = false;
        });
        while (!dm.KdsDocumentVersionsToPrint.isEmpty()) {
            // Kept to see whether the request changed the list: "12;13", then "13", then empty
            // ends the loop after two requests.
            const QString before = dm.KdsDocumentVersionsToPrint;
            if (!SendClientDataRequest(before)) {
                failed = true;
                break;
            }
            // A reply that leaves the list as it was would send the same documents for ever.
            if (dm.KdsDocumentVersionsToPrint == before) {
                ShowErrorBox(dm.DoLocalize(-1, QStringLiteral("Strežnik je vrnil isti seznam dokumentov za tiskanje "
                                                              "(%s1%); paketno tiskanje je prekinjeno."),
                                           {before}));
                dm.KdsDocumentVersionsToPrint.clear();
                failed = true;
                break;
            }
        }
        endBatch.dismiss();
        ResetPrinter(dm);
        dm.PaketnoPrintanje = false;
        // The collected texts are shown only when the batch ran to its end.
        if (!failed && !dm.MultiPrintDocMessages.isEmpty())
            ShowInfoBox(dm.MultiPrintDocMessages);
    }
    return TStepEnd::Normal;
}

TStepEnd ReportStep(TReplyWalk &w)
{
    TksDM &dm = w.DM;
    w.Result = false;
    try {
        const QStringList fields = w.Text("MsgCaption").split(QLatin1Char(';'));
        // Thrown inside the try, so a short description ends as an error box with Result still
        // false.
        if (fields.size() < 4)
            throw Exception(dm.DoLocalize(-1, QStringLiteral("Opis poročila \"%s1%\" nima štirih polj."),
                                          {w.Text("MsgCaption")}));
        // A field that is not a number counts as -1: "12;5;x;1;1" gives 12, 5 and -1, a true
        // fourth value and a preview.
        const auto number = [&fields](int i) {
            bool ok = false;
            const int n = fields[i].trimmed().toInt(&ok);
            return ok ? n : -1;
        };
        const int printer = dm.PrinterSettings_PrinterIndex != -1 ? dm.PrinterSettings_PrinterIndex : w.PrinterIndex;
        const bool preview = fields.size() >= 5 && fields[4] == QLatin1String("1");
        // The fields are split at ";", so the parameters reach only to the next ";", and their
        // escapes are decoded after the split.
        const QString params = fields.size() >= 6 ? DecodeTextEscapes(fields[5], true, false, false, false, false, QString(), true)
                                                  : QString();
        const int used = PrintServerReport(number(0), number(1), number(2), number(3) == 1, printer, preview, params);
        // -1 ends the step before NoRepeat and Mark, with Result still false.
        if (used == -1)
            return TStepEnd::Stopped;
        // A preview chose no printer: a later print of this reply must not go silently to the first one.
        if (!preview)
            w.PrinterIndex = used;
        w.NoRepeat();
        w.Mark();
        w.Result = true;
    } catch (const Exception &e) {
        ShowErrorBox(e.Message());
    }
    return TStepEnd::Normal;
}

TStepEnd MailStep(TReplyWalk &w)
{
    TNameValueList lines;
    lines.SetText(w.Text("MsgCaption"));
    // The null file list means a mail without attachments, where PackageStep passes its unpacked
    // files.
    ComposeMail(lines.Value(QStringLiteral("PARAM_SEND_TO")), lines.Value(QStringLiteral("PARAM_SUBJECT")),
                lines.Value(QStringLiteral("PARAM_BODY")), nullptr, lines.Value(QStringLiteral("PARAM_CC")),
                lines.Value(QStringLiteral("PARAM_BCC")));
    w.Msg.Set_Handled(true);
    w.Result = true;
    w.NoRepeat();
    return TStepEnd::Normal;
}

} // namespace

// Types 47 and 59 share one handler because both unpack a package first; the type then decides on
// the printer dialog, the form of the paths and the last action. For other types end is left
// untouched.
bool RunPrintingStep(TReplyWalk &walk, int type, TStepEnd &end)
{
    switch (type) {
    case 47:
    case 59: end = PackageStep(walk, type); return true;
    case 55: end = ReportStep(walk); return true;
    case 63: end = MailStep(walk); return true;
    default: return false;
    }
}
