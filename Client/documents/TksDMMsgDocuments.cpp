// Reply messages about the server's documents: the preview or print of a PDF document or a picture (24),
// the offline documents folder kept in step over several requests (32) and the delivery of documents in
// batches into a folder or a mail (34).
#include "Client/session/TksDM.h"
#include "Client/session/TksDMReplySteps.h"

#include "Client/documents/TPDFPreviewFrm.h"
#include "Client/helpers/kDocumentFolders.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/session/kPdfKit.h"
#include "Platform/rtl/Exception.h"
#include "Platform/ui/DialogService.h"

#include <QDir>

namespace {

// Shows or prints what the message carries. A ksViewId of 0 opens the form maximized and waits
// until it is closed; other values go to printing, which handles PDF documents, while a picture
// only gets a notice.
TStepEnd PreviewStep(TReplyWalk &w)
{
    TksDM &dm = w.DM;
    if (!EnsurePdfKitLibrary())
        throw Exception(dm.DoLocalize(913, QStringLiteral("Prenos knjižnice za predogled PDF-ov ni uspel.")));
    TPDFPreviewFrm form(DialogOwnerForm());
    try {
        const int id = w.Msg.ChildValueAsInteger("ID", 0);
        const QString data = w.Text("MsgCaption");
        if (w.Msg.ChildValueAsInteger("ksViewId", 0) == 0) {
            if (id == 2)
                form.ShowImage(data);
            else if (id == 4)
                form.LoadData(data, w.Msg.ReadBoolean("MsgCode"));
            form.setWindowState(Qt::WindowMaximized);
            form.raise();
            Dialogs().ExecModalForm(&form);
        } else if (id == 2) {
            ShowInfoBox(dm.DoLocalize(627, QStringLiteral("Tiskanje slik še ni podprto.")));
        } else if (id == 4) {
            form.LoadData(data, false);
            bool isNumber = false;
            int reportId = w.Text("AnswerCode").trimmed().toInt(&isNumber);
            // An AnswerCode that is empty or not a whole number gives -1, so "7" prints with
            // report 7 and "abc" with -1.
            if (!isNumber)
                reportId = -1;
            form.PrintData(reportId, w.Msg.ChildValueAsInteger("ksViewId", 0) == 2);
            // AnswerCode served as input here, so it is emptied once the printing call has
            // returned and the number does not stay behind as an answer.
            w.Msg.Set_AnswerCode(QString());
        }
    } catch (const std::exception &e) {
        // This always throws, so after a failure the message is neither marked nor taken out of
        // the repeat below.
        RaisePreviewError(dm, e);
    }
    w.NoRepeat();
    w.Mark();
    return TStepEnd::Normal;
}

// The debug lines of a received package: what goes and what comes, by name.
void LogPackage(TksDM &dm, const QString &package)
{
    dm._ClientLog(QStringLiteral("Sprejem offline dokumentov."));
    QString newFiles = package;
    // The new files stand before the dollar sign and the names to delete after it, both parted by
    // #. For "12//a.pdf|x#13//b.pdf|y$c.pdf#d.pdf" the log names c.pdf and d.pdf for deletion and
    // counts two new files.
    const qsizetype dollar = package.indexOf(QLatin1Char('$'));
    if (dollar >= 0) {
        const QStringList deleted = package.mid(dollar + 1).split(QLatin1Char('#'));
        dm._ClientLog(QStringLiteral("Za brisanje ") + QString::number(deleted.size()) + QStringLiteral(" datotek: ") +
                      deleted.join(QStringLiteral(", ")));
        newFiles = package.left(dollar);
    }
    const QStringList items = newFiles.split(QLatin1Char('#'));
    dm._ClientLog(QStringLiteral("Zapis ") + QString::number(items.size()) + QStringLiteral(" novih datotek: "));
    QStringList cut, named;
    for (const QString &item : items) {
        // What follows the last bar is left out of the log. The item "12//a.pdf|x" is logged first
        // as "12//a.pdf" and then, without the part up to the slashes, as "a.pdf".
        const qsizetype bar = item.lastIndexOf(QLatin1Char('|'));
        cut << (bar >= 0 ? item.left(bar) : item);
        const qsizetype slashes = cut.last().indexOf(QStringLiteral("//"));
        named << (slashes >= 0 ? cut.last().mid(slashes + 2) : cut.last());
    }
    dm._ClientLog(cut.join(QStringLiteral(", ")));
    dm._ClientLog(named.join(QStringLiteral(", ")));
}

// One round of a dialogue with the server. GETLIST answers with the ids found in the folder; the
// SENDLIST commands apply a package and report the ids that the folder holds afterwards. Each
// round asks for another request until the server stops or the same list comes back twice.
TStepEnd OfflineDocumentsStep(TReplyWalk &w)
{
    TksDM &dm = w.DM;
    const QString folder = dm.GetDocSyncPath();
    if (folder.isEmpty() || !QDir(folder).exists()) {
        // GetDocSyncPath has shown why the folder could not be made or may not be used.
        w.NoRepeat();
        return TStepEnd::Ended;
    }
    if (dm.DebugMode)
        dm._ClientLog(QStringLiteral("Offline documents folder: \"") + folder + QLatin1Char('"'));
    // The check comes before any command is looked at, so on an unsuitable file system nothing is
    // written and the dialogue ends with the message marked as handled.
    if (!DriveSupportsAcls(folder)) {
        ShowInfoBox(dm.DoLocalize(623, QStringLiteral("Sinhronizacija ni mogoča.\r\nVaš datotečni sistem ni NTFS.")));
        w.NoRepeat();
        w.Mark();
        return TStepEnd::Normal;
    }
    const QString command = w.Text("MsgCode");
    const IXMLBody body = w.Request.Body();
    if (command == QLatin1String("GETLIST")) {
        w.Msg.Set_AnswerCode(FolderCommentIds(folder));
        w.Repeat();
    } else if (command == QLatin1String("SENDLIST") || command == QLatin1String("SENDLIST_LOGIN") ||
               command == QLatin1String("SENDLIST_LOGIN1")) {
        const QString package = w.Text("MsgCaption");
        if (dm.DebugMode)
            LogPackage(dm, package);
        QString errors;
        // Two kinds of failure are kept apart: an Exception ends the handling of this package,
        // while problems returned in errors are only logged and the round goes on.
        try {
            SyncDocumentFolder(package, folder, errors);
        } catch (const Exception &e) {
            // A package that cannot be applied (a name that leaves the folder, bad content) is shown once
            // and goes back to the server in the answer; the dialogue ends here.
            ShowErrorBox(e.Message());
            w.Msg.Set_AnswerCode(e.Message());
            if (w.RequestSendType != 2)
                w.Msg.Set_MsgCaption(QString());
            w.Mark();
            w.Repeat();
            return TStepEnd::Normal;
        }
        if (!errors.isEmpty())
            dm._ClientLog(errors);
        if (w.RequestSendType != 2)
            w.Msg.Set_MsgCaption(QString());
        // The ids are read after the package was applied, so they describe the folder as it is now
        // and not what the server meant it to hold.
        const QString ids = FolderCommentIds(folder);
        body.Set_DetailViewSelectedRows(QStringLiteral("1"));
        // SENDLIST puts the ids into the first GETLIST message of the request, as that message's
        // answer. The two login commands put them into MasterViewSelectedRows instead.
        if (command == QLatin1String("SENDLIST")) {
            const IXMLReconcileMessagesList messages = body.ReconcileMessages();
            for (int i = 0; i < messages.Count(); ++i)
                if (messages[i].ChildValue("MsgCode") == QLatin1String("GETLIST")) {
                    messages[i].Set_AnswerCode(ids);
                    break;
                }
        } else {
            body.Set_MasterViewSelectedRows(ids);
        }
        // Detail_VisibleFields carries the list of the previous round, which keeps the dialogue
        // from running forever. If one round leaves the ids A and the next leaves A again, the
        // transfer is broken off. An empty list never counts as a repetition.
        if (!ids.isEmpty() && ids == body.ChildValue("Detail_VisibleFields")) {
            dm._ClientLog(QStringLiteral("Drugič zapored se je ponovil isti seznam: ") + ids);
            w.NoRepeat();
            w.Mark();
            ShowInfoBox(dm.DoLocalize(1173, QStringLiteral("Prišlo je do napake pri prenosu, zato je bil prekinjen.")));
            return TStepEnd::Ended;
        }
        // The new list must be stored after the comparison above; stored earlier, it would match
        // itself and stop the first round that has ids.
        body.Set_Detail_VisibleFields(ids);
        w.Repeat();
    }
    w.Mark();
    return TStepEnd::Normal;
}

// Saves one batch. The parameters come from the request's CurObject and are looked at again after
// SaveEmailDocs.
TStepEnd DeliveryStep(TReplyWalk &w)
{
    const IXMLCurObject current = w.Request.Body().CurObject();
    TNameValueList prm;
    prm.SetText(current.ChildValue("Params"));
    w.DM.SaveEmailDocs(w.Text("MsgCode"), w.Text("MsgCaption"), prm);
    w.Msg.Set_MsgCaption(QString());
    // A LastVerId present after saving means that there is more to fetch. The parameters are then
    // written back into the request, so that the next round starts from them; without it the
    // delivery is finished.
    if (!prm.Value(QStringLiteral("LastVerId")).isEmpty()) {
        w.Repeat();
        current.Set_Params(prm.Text());
    } else {
        w.NoRepeat();
    }
    w.Mark();
    return TStepEnd::Normal;
}

} // namespace

QString ExceptionText(const std::exception &e)
{
    // The platform's Exception gives its message as a QString directly; the text of other
    // exceptions is read as UTF-8.
    if (const auto *own = dynamic_cast<const Exception *>(&e))
        return own->Message();
    return QString::fromUtf8(e.what());
}

void RaisePreviewError(TksDM &dm, const std::exception &e)
{
    // The general text comes first and the original error on a line of its own, so the cause stays
    // visible to the user.
    throw Exception(dm.DoLocalize(914, QStringLiteral("Napaka pri prikazovanju predogleda.")) + QStringLiteral("\r\n") +
                    dm.DoLocalize(629, QStringLiteral("Originalna napaka:")) + QLatin1Char(' ') + ExceptionText(e));
}

// A result of false means that the type is not handled here, and end is then left untouched.
// Exceptions from the steps pass through to the caller.
bool RunDocumentStep(TReplyWalk &walk, int type, TStepEnd &end)
{
    switch (type) {
    case 24: end = PreviewStep(walk); return true;
    case 32: end = OfflineDocumentsStep(walk); return true;
    case 34: end = DeliveryStep(walk); return true;
    default: return false;
    }
}
