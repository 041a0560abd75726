// Running a document activity from outside an edit form: files dropped or chosen, links, web pages and the
// rich-text editor hand the server request 102 with the activity's parameter lines.
#include "Client/session/TksDM.h"

#include "Client/actions/ExecuteAction.h"

#include "Client/grid/TGridFrame.h"
#include "Client/helpers/Request.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kOfficeDocuments.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kOtherHelpers.h"
#include "Client/helpers/kShellHelpers.h"
#include "Client/helpers/kWizardLaunchers.h"
#include "Client/screens/TGlavni.h"
#include "Client/session/kServerPrinting.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/xml/XMLDocument.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

namespace {

// Activities the client itself knows: the screen grid's file store, the document check-in and the two
// document activities that stamp the file's properties.
constexpr int kStoreFilesActivity = 3309;
// For this activity only the bare file name goes to the server. ExecuteAction keeps the full path
// aside so it can still open the file if the server refuses.
constexpr int kCheckInActivity = 1021;
// These two activities, when refused, write the custom properties from the parameters into an
// Office file before it is opened.
constexpr int kDocumentActivity = 1022;
constexpr int kDocumentActivity2 = 3911;

// The views that share their activities: an activity of one refreshes a grid on any of them.
bool SharesActivities(int ksViewId)
{
    // ExecuteAction asks this of both the activity's view and the grid's view, so an activity of
    // 709 also refreshes a grid showing 716, while 709 and 720 have nothing in common.
    return ksViewId == 708 || ksViewId == 709 || ksViewId == 710 || ksViewId == 716 || ksViewId == 717;
}

bool RefreshesAfter(const QString &DoAfterExecute)
{
    // The codes are compared as text, so the caller trims the column value first. An empty or
    // unlisted code means no refresh.
    static const QStringList codes{"1", "2", "3", "5", "9", "10", "13", "14"};
    return codes.contains(DoAfterExecute);
}

// A folder's files replace it; a ";"-list is split. Empty names are dropped.
QStringList ActionFiles(const QString &FileName, bool &EmptyFolder)
{
    // EmptyFolder separates two kinds of empty result: a folder without files, which stops the
    // activity, and no file name at all, which lets it run without files.
    EmptyFolder = false;
    if (FileName.isEmpty())
        return {};
    const QFileInfo info(FileName);
    // The folder test comes before the split, so a folder whose own path contains a semicolon is
    // still read as one folder.
    if (info.isDir()) {
        QStringList files;
        const QDir folder(FileName);
        // Hidden files are included and subfolders are not entered. Sorting by name gives the
        // confirmation list a stable order.
        for (const QString &name : folder.entryList({QStringLiteral("*")}, QDir::Files | QDir::Hidden, QDir::Name))
            files << folder.filePath(name);
        EmptyFolder = files.isEmpty();
        return files;
    }
    return FileName.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

// The user ticks which of several files go with the activity; false unless confirmed.
bool ConfirmFileChoice(TksDM &dm, QStringList &Files)
{
    // Without an installed wizard the choice can't be confirmed, so this counts as a refusal and
    // the activity doesn't run.
    if (!WizardWindows().InputWizard) {
        NotYetAvailable(QStringLiteral("TInputWizard"));
        return false;
    }
    const std::unique_ptr<IInputWizard> w = WizardWindows().InputWizard(DialogOwnerForm());
    w->Wizard.Title = dm.DoLocalize(854, QStringLiteral("Potrditev izbora datotek"));
    w->Wizard.SubTitle = dm.DoLocalize(856, QStringLiteral("Potrdite izbor datotek, ki jih želite pripeti."));
    w->FieldCaption = dm.DoLocalize(855, QStringLiteral("Datoteke"));
    w->Sfk = 87;
    QStringList names;
    for (const QString &file : Files)
        names << QFileInfo(file).fileName();
    // The names shown and the full paths behind them are two parallel lists. Both must keep the
    // order of Files, or a tick would select another file's path.
    w->PickList = names.join(QLatin1Char(';'));
    w->PickValues = Files.join(QLatin1Char(';'));
    // The value starts with all paths, so the proposal is the complete list.
    w->Value = w->PickValues;
    if (w->ShowModal() != 1)
        return false;
    // Files changes only after confirmation. An empty value leaves an empty list and still returns
    // true, so the activity then goes on without files.
    Files = w->Value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    return true;
}

} // namespace

// Returns a reference to one shared function object, so assigning to the result installs a
// replacement for the server call. An installed step has to leave its reply in the request it
// gets, because ExecuteAction reads the body from there afterwards. While it is empty,
// DoServerRequest is used.
std::function<bool(IXMLRequest &Request)> &ExecuteActionStep()
{
    static std::function<bool(IXMLRequest &Request)> step;
    return step;
}

// Turns the packed property text into "name=value" entries. For example, A:1\DVOPICJE\2?B:3
// becomes A=1:2 and B=3.
QStringList DecodeCustomProperties(QString Value)
{
    // The separators must be replaced before the escapes are resolved. In the other order a colon
    // or question mark restored from an escape would itself be turned into a separator.
    Value.replace(QLatin1Char(':'), QLatin1Char('='));
    Value.replace(QLatin1Char('?'), QLatin1Char(';'));
    Value.replace(QStringLiteral("\\DVOPICJE\\"), QStringLiteral(":"));
    Value.replace(QStringLiteral("\\VPRASAJ\\"), QStringLiteral("?"));
    return Value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

namespace {

// A rich-text template goes into the editor, any other file to the desktop's program for it.
void OpenActionDocument(TksDM &dm, const QString &File, bool CheckedOut, int VersionId, QObject *Sender)
{
    // CheckedOut and VersionId matter only to the editor. The other two routes get just the file,
    // and ShellOpen is called directly when no ShellOpenStep is installed.
    if (IsRvxmlFile(File) && dm.OpenRVEditorStep)
        dm.OpenRVEditorStep(File, VersionId, CheckedOut, Sender);
    else if (dm.ShellOpenStep)
        dm.ShellOpenStep(File, QString());
    else
        ShellOpen(File, QString(), QString(), SW_SHOWNORMAL, true);
}

} // namespace

// Builds the parameter text, one name=value per line. With ActionType 5, view 708, Params
// "a=1;b=2", PositionId "12" and the rest -1 or empty, the lines are a=1, b=2, ActionType=5,
// Report_ksViewId=708 and PositionId=12.
QString ExecuteActionParams(int ActionType, int ksReportId, int ksViewId, int ksProgramModuleId,
                            const QString &FileName, const QString &Params, const QString &PositionId)
{
    QString text = Params;
    if (!text.isEmpty())
        text = text.replace(QLatin1Char(';'), QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    // The value -1 means "not given", and such a line is left out altogether instead of being sent
    // as -1.
    const auto line = [&text](const char *name, int value) {
        if (value != -1)
            text += QLatin1String(name) + QString::number(value) + QStringLiteral("\r\n");
    };
    line("ActionType=", ActionType);
    line("ksReportId=", ksReportId);
    line("Report_ksViewId=", ksViewId);
    // Written even when the position is empty, unlike the numeric lines around it.
    text += QStringLiteral("PositionId=") + PositionId + QStringLiteral("\r\n");
    line("ksProgramModuleId=", ksProgramModuleId);
    // FileName comes last and has no line break after it. Several files stay on this single line,
    // joined by semicolons.
    if (!FileName.isEmpty())
        text += QStringLiteral("FileName=") + FileName;
    return text;
}

// Runs one activity and returns true only when the server call succeeds. An empty folder, a
// cancelled choice, an unknown activity and a refusal all give false, the first three before any
// request is sent. The call moves the current row of ksObjectActivityCDS and may move that of
// ksViewCDS, so callers can't rely on those positions afterwards.
bool TksDM::ExecuteAction(QObject *Sender, int ActionType, int ksObjectActivityId, int ksReportId, int ksViewId,
                          int ksProgramModuleId, const QString &FileName, const QString &Params,
                          const QString &PositionId, bool UseSavedParams)
{
    // 1.
    IksScreenWindow *screenWindow = GetGlavniFromSender(Sender);
    // Null when the sender belongs to another kind of window. The request still runs, but no grid
    // is refreshed.
    auto *screen = dynamic_cast<TGlavni *>(screenWindow);
    // 2.
    bool emptyFolder = false;
    QStringList files = ActionFiles(FileName, emptyFolder);
    if (emptyFolder) {
        ShowErrorBox(DoLocalize(861, QStringLiteral("V mapi \"%s1%\" ni nobene datoteke."), {FileName}));
        return false;
    }
    // A single file needs no confirmation; the question is asked from two files on.
    if (files.size() > 1 && !ConfirmFileChoice(*this, files))
        return false;
    QString fileName = files.join(QLatin1Char(';'));

    // 3.
    TXMLDocument doc;
    IXMLRequest request = GetNullRequest(doc);
    TClientDataSet *acts = ksObjectActivityCDS.get();
    // Besides checking that the activity is available, this places the dataset on its row, which
    // the text lambda below reads from.
    if (!acts || !acts->Active() ||
        !kLocate(acts, QStringLiteral("ksObjectActivityId"), {Variant(ksObjectActivityId)})) {
        ShowErrorBox(DoLocalize(847,
                                QStringLiteral("Akcije \"Dokument V dv\" (Id = %s1%) ni moč najti ali pa nimate vseh "
                                               "potrebnih pristojnosti za izvedbo te akcije."),
                                {QString::number(ksObjectActivityId)}));
        return false;
    }
    // The three texts go in through one arg call, so a percent sign with a digit inside a file
    // name or parameter isn't taken for another placeholder.
    ExecutedActions << QStringLiteral("%1:%2 report %3 view %4 module %5 files [%6] params [%7] position [%8]")
                               .arg(ActionType)
                               .arg(ksObjectActivityId)
                               .arg(ksReportId)
                               .arg(ksViewId)
                               .arg(ksProgramModuleId)
                               .arg(fileName, Params, PositionId);
    _ClientLog(QStringLiteral("ExecuteAction: ") + ExecutedActions.last());
    // A column missing from the dataset reads as empty text, which later means no refresh code and
    // no view.
    const auto text = [acts](const char *name) {
        const TField *f = acts->FindField(QLatin1String(name));
        return f ? f->AsString() : QString();
    };
    const QString doAfterExecute = text("DoAfterExecute").trimmed();
    bool isNumber = false;
    int activityView = text("ksViewId").toInt(&isNumber);
    if (!isNumber)
        activityView = -1;

    // 4.
    const bool refreshScreenGrid = ksObjectActivityId == kStoreFilesActivity;
    QString checkInPath;
    // The path is saved before fileName is cut down to its last part; in the other order the file
    // could no longer be found for opening.
    if (ksObjectActivityId == kCheckInActivity && !fileName.isEmpty()) {
        checkInPath = fileName;
        fileName = QFileInfo(fileName).fileName();
    }
    const bool stampsProperties = ksObjectActivityId == kDocumentActivity || ksObjectActivityId == kDocumentActivity2;

    // 5.
    const int view = ksViewId != -1 ? ksViewId : activityView;
    // A module given by the caller wins. Otherwise it comes from the view's row, and stays -1 when
    // the view isn't found or has no module.
    int module = ksProgramModuleId;
    if (module == -1 && LocateView(view, false))
        if (const TField *f = ksViewCDS->FindField(QStringLiteral("ksProgramModuleId")))
            module = f->IsNull() ? -1 : f->AsInteger();
    // A position that isn't a number becomes -1 in the numeric request fields, while the
    // PositionId parameter line still carries the original text.
    const int position = PositionId.trimmed().toInt(&isNumber);
    const int positionNumber = isNumber ? position : -1;
    IXMLBody body = request.Body();
    body.Set_ksProgramModuleId(module);
    SetToRequest(request, 102, view, positionNumber);
    body.CurObject().Set_ksObjectActivityId(ksObjectActivityId);
    body.CurObject().Set_ksViewId(view);
    body.CurObject().Set_kuaObjectInstanceId(positionNumber);
    body.DownloadFileList().Clear();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The guard restores the cursor on every way out, including an exception from the server call.
    const auto restoreCursor = ScopeGuard([] { QApplication::restoreOverrideCursor(); });

    // 6.
    QString params = ExecuteActionParams(ActionType, ksReportId, ksViewId, ksProgramModuleId, fileName, Params, PositionId);
    // ParamsStr receives the parameters of the reply after each successful call below, so this
    // option carries values over from an earlier activity.
    if (UseSavedParams)
        params = MergeNameValueText(ParamsStr, params, false);
    // The parameter lines were built from the caller's own view and module. A view of -1 is
    // therefore missing there even though the body carries the activity's view.
    body.CurObject().Set_Params(params);

    // 7.
    auto *requestSender = dynamic_cast<QObject *>(screenWindow);
    const auto &step = ExecuteActionStep();
    const bool ok = step ? step(request)
                                      : DoServerRequest(request, QString(), requestSender ? requestSender : Sender);
    // The body is fetched again because the call may have put the reply into the request.
    body = request.Body();
    if (ok) {
        // 8.
        try {
            // A failed download is only shown. The server has already carried out the activity, so
            // the result stays true.
            if (body.DownloadFileList().Count() > 0)
                DownloadFileList(requestSender ? requestSender : Sender, body.DownloadFileList());
        } catch (const std::exception &e) {
            ShowErrorBox(QString::fromUtf8(e.what()));
        }
        ParamsStr = body.CurObject().Params();
        // 9.
        if ((RefreshesAfter(doAfterExecute) || refreshScreenGrid) && screen)
            for (TGridFrame *frame : {screen->MasterFrame, screen->DetailFrame, screen->SubDetailFrame}) {
                // Grids are tried from master to sub-detail, hidden ones are skipped, and the loop
                // ends after the first one refreshed.
                if (!frame || !screen->TabControlVisible(frame))
                    continue;
                const int shown = frame->Current_ksViewId;
                if (refreshScreenGrid || shown == activityView || (SharesActivities(activityView) && SharesActivities(shown))) {
                    frame->DoRefreshDataSet(false, true, -1, true, false, false, -1, false, nullptr, -1);
                    break;
                }
            }
        return true;
    }
    // 10. The server refused: the document is opened for the user as it stands.
    if (stampsProperties && !fileName.isEmpty() && QFileInfo::exists(fileName)) {
        // Reads the caller's original text, still separated by semicolons, and uses only the first
        // prm_CustomProperties entry.
        for (const QString &line : Params.split(QLatin1Char(';'))) {
            if (!line.startsWith(QLatin1String("prm_CustomProperties="), Qt::CaseInsensitive))
                continue;
            const QString suffix = QFileInfo(fileName).suffix().toLower();
            const bool word = suffix == QLatin1String("doc") || suffix == QLatin1String("docx");
            // Only Word and Excel files are stamped; the last argument tells the two apart.
            // Everything after the first equals sign is the packed property text.
            if (word || suffix == QLatin1String("xls") || suffix == QLatin1String("xlsx"))
                SetOfficeDocumentProperties(fileName, DecodeCustomProperties(line.section(QLatin1Char('='), 1)), false, word);
            break;
        }
        OpenActionDocument(*this, fileName, true, positionNumber, Sender);
    } else if (!checkInPath.isEmpty() && QFileInfo::exists(checkInPath)) {
        // The saved full path is used here, since fileName holds only the last part by now.
        OpenActionDocument(*this, checkInPath, false, positionNumber, Sender);
    }
    return false;
}
