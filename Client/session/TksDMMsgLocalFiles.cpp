// Reply messages for local files, import and package sending: choose a file to import (48), move a file
// (52), return a checked-out file and carry out the download list (54), send a report package to the
// central bank's B2B service (57).
#include "Client/session/TksDM.h"
#include "Client/session/TksDMMsgFilesRoots.h"
#include "Client/session/TksDMReplySteps.h"

#include "Client/helpers/kBase64Files.h"
#include "Client/helpers/kClientTextIds.h"
#include "Client/helpers/kFileHelpers.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/session/kInputDispatcher.h"
#include "Client/helpers/kOfficeChecks.h"
#include "Client/helpers/kOtherHelpers.h"
#include "Client/helpers/kSystemVariables.h"
#include "Client/session/kNetClientCalls.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/ui/DialogService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Carries out the server replies that pick, move, return or send local files, one handler per
// message type. Each handler reads its inputs from the message's texts, works through the data
// module and writes its result back into message fields, then calls Repeat where the server is to
// hear of it or NoRepeat where the exchange ends. A file picked for import joins the data module's
// picked files, which the root check accepts for later messages. The move handler puts both its
// paths through that check before it touches the disk.
QString VariableText(TksDM &dm, const char *code)
{
    // With a null or closed variables data set the text is empty, so flags read as false and the
    // receive interval as not a number.
    if (!dm.ksVariableCDS || !dm.ksVariableCDS->Active())
        return QString();
    TClientDataSetRecords variables(dm.ksVariableCDS.get());
    return GetVariableValue(QString::fromLatin1(code), &variables, false).ToString();
}

// Only the exact text "1" is true; "01", "true" or an empty value is false.
bool VariableFlag(TksDM &dm, const char *code) { return VariableText(dm, code) == QLatin1String("1"); }

// Ends the step with a box alone: no answer code is set and nothing is repeated, unlike
// RefusePath, which reports its refusal to the server.
TStepEnd Refuse(TReplyWalk &w, int textId, const char *text)
{
    ShowErrorBox(w.DM.DoLocalize(textId, QString::fromUtf8(text)));
    w.NoRepeat();
    w.Result = false;
    return TStepEnd::Stopped;
}

// Type 48: the workbook readers of this program (.xlsx through libzip, .xls through libfreexl) are always
// built in, so no spreadsheet program is needed for the conversion.
TStepEnd ImportFileStep(TReplyWalk &w)
{
    TksDM &dm = w.DM;
    TInputValueRequest r;
    r.Sender = w.Sender;
    r.Title = dm.DoLocalize(594, QStringLiteral("Izberite datoteko"));
    r.Sfk = 83;
    r.ksViewSpecId = -1;
    r.FieldCaption = dm.DoLocalize(393, QStringLiteral("Datoteka:"));
    r.DisplayWidth = 50;
    r.MemoLines = 5;
    r.PickList = QStringLiteral("Excel files|*.XLS;*.XLSX;*.CSV");
    r.Value = QStringLiteral("USER_REGISTRY:IS_LAST_IMPORTED_FILE");
    const int result = InputValueWizard(r);
    // A dialog result other than the four tested below leaves this empty, and the extension check
    // then refuses it.
    QString file;
    if (result == mrOk || result == mrYes) {
        // Only the part before the first "|" is the file: "/tmp/a.xlsx|x" gives "/tmp/a.xlsx".
        file = r.Value.section(QLatin1Char('|'), 0, 0);
    } else if (result == mrCancel || result == mrNo) {
        w.NoRepeat();
        w.Result = false;
        return TStepEnd::Stopped;
    }
    // The last suffix decides, in upper case: "a.b.xlsx" gives ".XLSX". A name without a suffix
    // gives "." and is refused below.
    const QString extension = file.isEmpty() ? QString() : QLatin1Char('.') + QFileInfo(file).suffix().toUpper();
    if (extension != QLatin1String(".XLS") && extension != QLatin1String(".XLSX") &&
        extension != QLatin1String(".CSV"))
        return Refuse(w, 1158, "Nepravilna vrsta datoteke!");
    // The picked file becomes a root of its own, so a later message may name it even outside the
    // usual folders. It is kept in canonical form because the root check compares canonical paths.
    const QString canonical = CanonicalClientPath(file);
    if (!dm.UserPickedFiles.contains(canonical))
        dm.UserPickedFiles << canonical;
    // The answer code is the path the next step works on: a CSV as it was picked, a workbook as
    // the temporary CSV converted from it.
    if (extension == QLatin1String(".CSV")) {
        w.Msg.Set_AnswerCode(file);
    } else {
        const QString csv = dm.CreateTempFile(QStringLiteral(".csv"));
        ConvertExcelFileToCsv(file, csv);
        w.Msg.Set_AnswerCode(csv);
    }
    w.Msg.Set_Handled(true);
    w.Repeat();
    return TStepEnd::Normal;
}

// Type 52.
TStepEnd MoveFileStep(TReplyWalk &w)
{
    TksDM &dm = w.DM;
    const QString sourceText = ServerPath(dm, w.Text("MsgCaption"));
    // The result is canonical, and empty when the path lies outside the roots. A root folder
    // itself gives an empty result too, so it cannot be moved.
    const QString source = AllowedClientPath(dm, sourceText);
    if (source.isEmpty()) {
        RefusePath(w, w.Text("MsgCaption"));
        return TStepEnd::Normal;
    }
    QString targetText = w.Text("MsgCode");
    targetText.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The target is resolved against the source's folder and made canonical before the comparison,
    // so no ".." is left in it when the roots are matched.
    const QString target = CanonicalClientPath(ResolveRelativePath(QFileInfo(source).path(), targetText));
    // Here a root itself is good enough, unlike for the source: a file may be moved directly into
    // a root folder.
    if (MatchClientRoots(dm, target) == TRootMatch::Outside) {
        RefusePath(w, w.Text("MsgCode"));
        return TStepEnd::Normal;
    }
    // The file keeps its name: "/r/a/x.pdf" moved to "/r/b" becomes "/r/b/x.pdf".
    const QString moved = target + QLatin1Char('/') + QFileInfo(source).fileName();
    // The target must not exist yet: a file already there is not overwritten.
    if (!QDir().mkpath(target) || QFileInfo::exists(moved) || !QFile::rename(source, moved)) {
        const QString text = dm.DoLocalize(kMoveFailedTextId,
                                           QStringLiteral("Datoteke \"%s1%\" ni bilo moč premakniti v \"%s2%\"."),
                                           {sourceText, target});
        if (!w.HandleSilenty)
            ShowErrorBox(text);
        w.Msg.Set_AnswerCode(text);
    }
    // Reached after a failed move as well; the failure then stands in the answer code.
    w.NoRepeat();
    w.Mark();
    w.FailureCheck();
    w.ClearSentTexts({TSentText::MsgCaption});
    return TStepEnd::Normal;
}

// Type 54.
TStepEnd ReturnCheckedOutStep(TReplyWalk &w)
{
    TksDM &dm = w.DM;
    w.Mark();
    const IXMLDownloadFileListList list = w.Request.Body().DownloadFileList();
    if (dm.ForceCheckOut && QFileInfo::exists(dm.ForceCheckedOutFullFile)) {
        // Both names are compared in upper case, so a difference in case alone does not hide the
        // item.
        const QString name = dm.ForceCheckedOutFileName.toUpper();
        for (int i = 0; i < list.Count(); ++i) {
            const IXMLDownloadFileList item = list[i];
            if (item.FileName().toUpper() == name)
                item.Set_FileContent(FileToBase64(dm.ForceCheckedOutFullFile, true));
        }
        if (!QFile::remove(dm.ForceCheckedOutFullFile))
            dm._ClientLog(QStringLiteral("The checked-out file stays: ") + dm.ForceCheckedOutFullFile);
    }
    // The contents set above are in the request's own list, so they must be in place before this
    // call and before Repeat.
    dm.DownloadFileList(&dm, list);
    w.Repeat();
    return TStepEnd::Normal;
}

// Type 57.
TStepEnd SendPackageStep(TReplyWalk &w)
{
    TksDM &dm = w.DM;
    // The server's path is used only for its name and extension; no file is opened there.
    const QFileInfo named(ServerPath(dm, w.Text("MsgCode")));
    // The dot stays with the extension so that the package id goes in front of it: "Report.xml"
    // with id "P17" becomes "Report, Id paketa P17.xml".
    const QString extension = named.suffix().isEmpty() ? QString() : QLatin1Char('.') + named.suffix();
    const QString stamp = w.Text("HashNowISO");
    // The id is the part before "#": "P17#abc" gives "P17", and a text without "#" gives an empty
    // id.
    const qsizetype hash = stamp.indexOf(QLatin1Char('#'));
    const QString packageId = hash < 0 ? QString() : stamp.left(hash);
    w.Msg.Set_HashNowISO(packageId);
    // The package lives in the session's folder only while it is sent; the name holds nothing that
    // could lead it elsewhere.
    const QString fileName =
            dm.SessionTempFolder() +
            SafeFileName((extension.isEmpty() ? named.fileName() : named.completeBaseName()) +
                                 QStringLiteral(", Id paketa ") + packageId + extension,
                         true);
    // Set before the file is written, so the package is removed on every way out, including the
    // exceptions below.
    auto removeFile = ScopeGuard([&fileName] {
        if (QFileInfo::exists(fileName))
            QFile::remove(fileName);
    });
    if (QFileInfo::exists(fileName) && !QFile::remove(fileName))
        throw Exception(QStringLiteral("Cannot delete file \"%1\".").arg(fileName));
    Base64ToFile(w.Text("MsgCaption"), fileName, true);
    w.Msg.Set_MsgCaption(QString());

    QString certificate = dm.SelectedCertificateThumbprint;
    if (certificate.isEmpty())
        certificate = dm.SelectUserCert(QString(), 0, nullptr);
    if (certificate.isEmpty())
        throw Exception(QStringLiteral("Pošiljanje ni možno. Digitalno potrdilo ni izbrano."));

    // Read before sending, because the same field carries the outcome back to the server.
    const QString subjectArea = w.Text("HashToSign");
    QString outcome;
    dm.ShowWaitMessage(QStringLiteral("Oddajanje v teku ..."), nullptr, 2000);
    {
        auto clear = ScopeGuard([&dm] { dm.ClearWaitMessage(nullptr); });
        // A failure to send becomes the outcome text, so the server gets it as an answer and the
        // step still ends normally.
        try {
            QString proxy;
            dm.GetProxySettings(proxy);
            NetClientSendB2BPackage(VariableText(dm, "RendalB2B_WSLocation") + proxy, fileName, subjectArea, packageId,
                                    VariableFlag(dm, "Velmora_SignRequired"), VariableFlag(dm, "Velmora_CryptRequired"),
                                    VariableFlag(dm, "Velmora_CompressRequired"), certificate, QString(), outcome);
        } catch (const Exception &e) {
            outcome = e.Message();
        } catch (const std::exception &e) {
            outcome = QString::fromUtf8(e.what());
        }
    }
    w.Msg.Set_HashToSign(outcome);
    w.Msg.Set_MsgCaption(QString());
    w.Repeat();
    w.Msg.Set_Handled(true);
    if (outcome == QLatin1String("OK")) {
        bool isNumber = false;
        // "30" arms the next receive after 30000 ms; zero or a text that is not a number arms
        // nothing.
        const int seconds = VariableText(dm, "ReceiveAfterSendInterval").trimmed().toInt(&isNumber);
        if (isNumber && seconds != 0 && dm.ArmMainReceive)
            dm.ArmMainReceive(subjectArea, seconds * 1000);
    }
    return TStepEnd::Normal;
}

} // namespace

// For a type not handled here it returns false and leaves end untouched.
bool RunLocalFileStep(TReplyWalk &walk, int type, TStepEnd &end)
{
    switch (type) {
    case 48: end = ImportFileStep(walk); return true;
    case 52: end = MoveFileStep(walk); return true;
    case 54: end = ReturnCheckedOutStep(walk); return true;
    case 57: end = SendPackageStep(walk); return true;
    default: return false;
    }
}
