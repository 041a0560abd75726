// Object activities whose program code runs client-side work: an example print, the web application's
// parameters, the B2B receive, two batch imports of files from a folder the user picks (one signs each PDF
// first) and a document made from the report the row names.
#include "Client/grid/TGridFrame.h"

#include "Client/controls/kPDFViewer.h"
#include "Client/grid/GridHost.h"
#include "Client/grid/GridMetadata.h"
#include "Client/helpers/kDateHelpers.h"
#include "Client/helpers/kFileHelpers.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/session/kInputDispatcher.h"
#include "Client/session/kNetClientCalls.h"
#include "Client/helpers/kShellHelpers.h"
#include "Client/session/TNameValueList.h"
#include "Client/session/TksDM.h"
#include "Client/session/kServerPrinting.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/DateTime.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/ui/DialogService.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThread>
#include <QVBoxLayout>

namespace {

// Upper limit in milliseconds for BatchRetry, which tries a file move or delete again until this
// much time has passed.
constexpr int kViewerWaitMs = 5000;

// The program's own viewer windows of the batch imports, by file.
QHash<QString, QPointer<QWidget>> &OpenViewers()
{
    // Keys are absolute file paths, so ShowInViewer and CloseViewer must build them the same way.
    // The guarded pointers turn null when the user closes a window by hand, since that deletes the
    // window.
    static QHash<QString, QPointer<QWidget>> viewers;
    return viewers;
}

void ShowInViewer(TGridFrame &, const QString &file)
{
    // The case-insensitive test lets "SCAN.PDF" use the program's own viewer as well. Files sent
    // to the desktop are not entered in OpenViewers, so a later CloseViewer call for them does
    // nothing.
    if (QFileInfo(file).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0) {
        // Another kind of document opens in the program the desktop gives it.
        ShellOpen(file, QString(), QString(), 1, true);
        return;
    }
    auto *window = new QWidget(nullptr, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QFileInfo(file).fileName());
    auto *box = new QVBoxLayout(window);
    box->setContentsMargins(0, 0, 0, 0);
    auto *viewer = new TkPDFViewer(window);
    box->addWidget(viewer);
    viewer->LoadComponents();
    viewer->SetLanguage(ksDM ? ksDM->Language : QString());
    viewer->LoadPDFData(QString(), true, file);
    window->resize(700, 900);
    window->show();
    OpenViewers().insert(QFileInfo(file).absoluteFilePath(), window);
}

void CloseViewer(TGridFrame &, const QString &file)
{
    // Taking the entry out of the map keeps it from growing over a long batch. A path that was
    // never entered yields a null pointer, as does a window already closed, and both are skipped.
    const QPointer<QWidget> window = OpenViewers().take(QFileInfo(file).absoluteFilePath());
    if (window)
        window->close();
}

// Waits at least ms milliseconds while events keep being handled, so a viewer opened just before
// can load and paint. The short sleep in each round keeps the loop from using a whole processor
// core. A value of zero or less returns at once.
void PauseProcessing(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
}

// The stem of a name without any occurrence of its extension, as the import numbers its clashes.
QString ClashFreeName(const QString &folder, const QString &fileName)
{
    const QString ext = QFileInfo(fileName).suffix().isEmpty() ? QString() : QLatin1Char('.') + QFileInfo(fileName).suffix();
    QString stem = fileName;
    if (!ext.isEmpty())
        stem.remove(ext);
    // Counts up from 0 until a name is free in the folder: "invoice.pdf" becomes "invoice_0.pdf",
    // or "invoice_1.pdf" if that exists too. A name without an extension, such as "README",
    // becomes "README_0".
    for (int n = 0;; ++n) {
        const QString candidate = stem + QLatin1Char('_') + QString::number(n) + ext;
        if (!QFileInfo::exists(QDir(folder).filePath(candidate)))
            return candidate;
    }
}

// Tries to move or delete for up to five seconds while the program's messages are handled.
bool BatchRetry(const std::function<bool()> &work, const TGridFrame::TProgramCodeSteps &steps)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        // The work comes before the time check, so it runs at least once, and a last time after
        // the final pause even if the limit has passed by then. The pause goes through the
        // replaceable step, so its length depends on what is installed there.
        if (work())
            return true;
        if (t.elapsed() >= kViewerWaitMs)
            return false;
        steps.Pause(100);
    }
}

// The screen windows and edit forms of the main window's tabs hidden and the main window minimised, for
// as long as a batch import runs; everything comes back however the run ends.
class TBatchWindows
{
public:
    TBatchWindows()
    {
        // The parameter text kept in the shared data module is emptied before the run and again
        // after it, so values from one import do not reach the next action.
        if (ksDM)
            ksDM->ParamsStr.clear();
        QCoreApplication::processEvents();
        main = IksGridMainHost::Application();
        if (!main)
            return;
        // Only forms that are visible now are hidden and remembered, so a form that was already
        // hidden stays hidden when the run ends.
        for (QWidget *form : main->MultiTabForms())
            if (form->isVisible()) {
                form->hide();
                hidden << form;
            }
        if (QWidget *w = main->GridHostWidget()) {
            window = w->window();
            // The state must be read before minimising, otherwise the destructor would restore the
            // minimised state instead of, say, the maximised one.
            state = window->windowState();
            window->showMinimized();
        }
    }
    ~TBatchWindows()
    {
        // Nothing may leave a destructor: what a step raises is shown and the rest goes on.
        RunClosingStep([&] {
            if (ksDM)
                ksDM->ParamsStr.clear();
            if (window) {
                window->setWindowState(state);
                window->show();
            }
            // A form may have been destroyed while the batch was handling events, so each guarded
            // pointer is tested before use.
            for (const QPointer<QWidget> &form : std::as_const(hidden))
                if (form)
                    form->show();
        });
    }

private:
    IksGridMainHost *main = nullptr;
    QPointer<QWidget> window;
    Qt::WindowStates state;
    QList<QPointer<QWidget>> hidden;
};

} // namespace

// Hands out one shared, changeable set of steps, so a replaced entry applies to every later run.
// The initialisers are positional and must keep the order in which TProgramCodeSteps declares its
// members. Without a data module the certificate step returns an empty text, which the signing
// import treats as no choice made.
TGridFrame::TProgramCodeSteps &TGridFrame::ProgramCodeSteps()
{
    static TProgramCodeSteps steps{
        ShowInViewer,
        CloseViewer,
        [] { return ksDM ? ksDM->SelectUserCert(QString(), -1, nullptr) : QString(); },
        [](const QString &in, const QString &out, const QString &thumbprint) {
            return NetClientSignPdfOutcome(in, out, thumbprint, false, 0, 0);
        },
        PauseProcessing,
        [](TGridFrame &frame, const TRowDocumentCall &call) {
            frame.GenerateRowDocument(call.ReportPurpose, call.ReportId, call.Language, call.VisibleFields, call.ViewId,
                                      call.FieldName, call.ReadyFile);
        },
    };
    return steps;
}

// Compares the program code with the ones known here and runs the matching branch. GoOn is
// returned for an unknown code, when there is no data module, after a row document is made and
// when the B2B receive gives a nonzero result. The other outcomes return EndRun, including
// refusals by the user and batches that stop early.
TGridFrame::TKindResult TGridFrame::RunActivityProgramCode(TActivityRun &Run, const QString &ProgCode)
{
    if (!ksDM)
        return TKindResult::GoOn;
    TksDM &dm = *ksDM;
    TClientDataSet *ds = ClientDataSet.get();
    const TProgramCodeSteps &steps = ProgramCodeSteps();
    const int activityView = StrToIntDef(ActivityText("ksViewId").trimmed(), -1);
    const QString params = ActivityText("Params");

    if (ProgCode == QLatin1String("EXAMPLEPRINT")) {
        TRunReportRequest r;
        // The checks run from left to right, so the field is read only if the dataset is open and
        // has it. A closed dataset, a missing field or text that is not a number gives -1.
        r.ksReportId = ds->Active() && ds->FindField(QStringLiteral("ksReportId"))
                               ? StrToIntDef(ds->FieldByName(QStringLiteral("ksReportId"))->AsString().trimmed(), -1)
                               : -1;
        r.ForceDirectPrint = true;
        r.PrintMode = 6;
        RunReport(r);
        return TKindResult::EndRun;
    }
    if (ProgCode == QLatin1String("SET_WEBAPP_PARAMS")) {
        if (IksGridMainHost *main = IksGridMainHost::Application())
            main->ShowWebAppParameters();
        xDoRefreshDataSet(false, -1, true, -1, false, false, false, -1, false, false, nullptr, -1);
        return TKindResult::EndRun;
    }
    if (ProgCode == QLatin1String("B2BWSRECEIVE")) {
        // The whole text, evaluated: the report group is usually a constant, and keeping only the evaluated
        // lines would drop it and receive for no group.
        TNameValueList lines;
        lines.SetText(dm.OvrednotiParametreAkcije(this, params, false, nullptr));
        return dm.ReceiveAndConfirmDataFromB2BWS(lines.Value(QStringLiteral("PARAM_REPORTGROUPTYPE")), true) == 0
                       ? TKindResult::EndRun
                       : TKindResult::GoOn;
    }
    if (ProgCode == QLatin1String("IWFCREATEDOC")) {
        TField *reportField = ds->Active() ? ds->FindField(QStringLiteral("DocCreate_ksReportId")) : nullptr;
        if (!reportField) {
            ShowInfoBox(QStringLiteral("Field \"DocCreate_ksReportId\" not found in data."));
            return TKindResult::EndRun;
        }
        const int reportId = StrToIntDef(reportField->AsString().trimmed(), -1);
        TClientDataSet *reports = dm.ksReportCDS.get();
        // The lookup also places the shared report list on the found row, which the MetaText reads
        // below rely on. Nothing may move that list in between.
        if (!reports->Active() || !kLocate(reports, QStringLiteral("ksReportId"), {Variant(reportId)})) {
            ShowInfoBox(dm.DoLocalize(1175, QStringLiteral("Poročila navedenega v kontrolni točki med seznamom poročil na "
                                                           "odjemalcu podatki ni moč najti.")));
            return TKindResult::EndRun;
        }
        if (MetaText(reports, "GenerateDocument") != QLatin1String("1")) {
            ShowInfoBox(dm.DoLocalize(1176, QStringLiteral("Poročilo navedeno v kontrolni točki nima označene izdelave dokumenta.")));
            return TKindResult::EndRun;
        }
        if (ConfirmDelete(dm.DoLocalize(1177, QStringLiteral("Ali res želite izdelati dokument?"))) != IDYES)
            return TKindResult::EndRun;
        const QString form = MetaText(reports, "ExcelFormPrint");
        TRowDocumentCall call;
        call.ReportId = reportId;
        call.Language = dm.Language;
        call.VisibleFields = QStringLiteral("kdsDocumentId");
        call.ViewId = activityView;
        // Forms 3 and 6 use purpose 4 and name no field. Every other form uses purpose 3 together
        // with the field Instance_PositionId.
        if (form == QLatin1String("3") || form == QLatin1String("6")) {
            call.ReportPurpose = 4;
        } else {
            call.ReportPurpose = 3;
            call.FieldName = QStringLiteral("Instance_PositionId");
        }
        steps.GenerateDocument(*this, call);
        return TKindResult::GoOn;
    }

    // From here on just the two batch imports are left. This flag separates them in everything
    // below, and any other code leaves at the next test.
    const bool sign = ProgCode == QLatin1String("IMPORTANDSIGNPFD");
    if (!sign && ProgCode != QLatin1String("GENIMPDOCS"))
        return TKindResult::GoOn;

    // The batch imports.
    TDateTime mailDate;
    if (!sign) {
        TInputValueRequest r;
        r.Sender = this;
        r.Title = QStringLiteral("Datum prejete pošte");
        r.SubTitle = QStringLiteral("Izberite želeni datum prejete pošte.");
        r.FieldCaption = QStringLiteral("Datum:");
        r.Sfk = 3;
        // The dialog starts with today's date as stored text, and its answer comes back in the
        // same member, from which it is parsed below. The signing import skips this question and
        // never uses mailDate.
        r.Value = DateTimeToStoredText(false, false, Date());
        if (InputValueWizard(r) != 1)
            return TKindResult::EndRun;
        mailDate = YmdTextToDate(r.Value);
    }
    QString folder;
    BrowseForFolder(QStringLiteral("Izbor mape za uvoz datotek"), dm.GetFromCurrentUser(QStringLiteral("MULTIIMPORTDOCSPATH")),
                    true, folder);
    if (folder.isEmpty())
        return TKindResult::EndRun;
    // Remembered for the user as soon as a folder is picked, so the next run starts there even if
    // this one ends early.
    dm.SetToCurrentUser(QStringLiteral("MULTIIMPORTDOCSPATH"), folder);
    QString text = dm.CalcStringFormula(this, ds, params, false, -1, QString(), QString(), &Filters, nullptr);
    // The separator is needed only when something precedes the appended pairs: "A=1" grows to
    // "A=1;MultiImport=1;...", while an empty text starts directly with "MultiImport=1".
    if (!text.isEmpty())
        text += QLatin1Char(';');
    int reportId = -1;
    if (sign) {
        TNameValueList lines;
        // The name and value list reads one pair per line, so "ksReportId=12;X=1" is split into
        // two lines first. A value that itself contains a semicolon would be cut there.
        lines.SetText(text.split(QLatin1Char(';')).join(QLatin1Char('\n')));
        if (lines.Value(QStringLiteral("ksReportId")).isEmpty()) {
            ShowErrorBox(QStringLiteral("Parameter \"ksReportId\" not entered!"));
            return TKindResult::EndRun;
        }
        reportId = StrToIntDef(lines.Value(QStringLiteral("ksReportId")).trimmed(), -1);
    } else {
        text += QStringLiteral("MultiImport=1;Current_ksScreenViewId=") + QString::number(Current_ksScreenViewId) +
                QStringLiteral(";Report_ksViewId=") + QString::number(activityView) +
                QStringLiteral(";PRM_Rec_MailDate=") + DateTimeToStoredText(false, false, mailDate);
    }
    QStringList files;
    // The list is taken once, before the work folders are created, so files moved or written
    // during the run are not picked up by the loop.
    FindFiles(folder, QStringLiteral("*.*"), files, 0);
    files.sort();
    // The closing slash lets the code below build paths by plain joining, as in folder + name.
    folder = QDir(folder).absolutePath() + QLatin1Char('/');
    if (files.isEmpty()) {
        ShowInfoBox(dm.DoLocalize(1166, QStringLiteral("Na izbrani mapi ni datotek.")));
        dm.ParamsStr.clear();
        return TKindResult::EndRun;
    }
    // The signature is made with the certificate the user chooses, once for the run.
    QString thumbprint;
    if (sign) {
        thumbprint = steps.SelectCert();
        if (thumbprint.isEmpty())
            return TKindResult::EndRun;
    }
    // Created after the last early return, so the windows are hidden only when there are files to
    // work on. They come back when the function returns, after the folder clean-up, or when an
    // exception leaves it.
    const TBatchWindows windows;
    const QString imported = folder + QStringLiteral("Imported/"), signedFolder = folder + QStringLiteral("Signed/");
    QDir().mkpath(imported);
    if (sign)
        QDir().mkpath(signedFolder);
    const auto moveFailed = [&](const QString &name) {
        ShowInfoBox(dm.DoLocalize(1168, QStringLiteral("Premikanje datoteke \"%s1%\" v mapo %s2% ni uspelo."),
                                  {name, QStringLiteral("Imported")}));
    };
    for (const QString &entry : std::as_const(files)) {
        const QString name = QFileInfo(entry).fileName();
        const QString path = folder + name;
        if (sign) {
            // The list may be out of date, because the user can change the folder while questions
            // are open. Files other than PDFs are passed over and stay where they are.
            if (!QFileInfo::exists(path) || QFileInfo(name).suffix().toLower() != QLatin1String("pdf"))
                continue;
            steps.ShowFile(*this, path);
            // Gives the viewer a second of event handling to show the document before the user is
            // asked about it.
            steps.Pause(1000);
            const int answer = AskYesNoCancel(
                    dm.DoLocalize(1167, QStringLiteral("Ali želite podpisati in uvoziti dokument \"%s1%\"?"), {name}));
            if (answer == IDNO) {
                steps.CloseFile(*this, path);
                continue;
            }
            // Any answer other than yes or no, such as cancel, ends the whole batch, whereas no
            // skips just this file. Files handled earlier stay handled.
            if (answer != IDYES) {
                steps.CloseFile(*this, path);
                break;
            }
            const QString signedFile = signedFolder + name;
            const QString outcome = steps.SignPdf(path, signedFile, thumbprint);
            // Closed before the outcome is looked at, so the viewer goes away on failure too and
            // is no longer showing the file when it is moved below.
            steps.CloseFile(*this, path);
            if (outcome != QLatin1String("OK")) {
                ShowErrorBox(outcome);
                break;
            }
            TRowDocumentCall call;
            call.ReportPurpose = 4;
            call.ReportId = reportId;
            call.Language = dm.Language;
            call.ViewId = activityView;
            // The document is made from the signed copy, not from the picked file. That copy is
            // only needed for this call and is deleted right after it.
            call.ReadyFile = signedFile;
            steps.GenerateDocument(*this, call);
            QFile::remove(signedFile);
            // QFile::rename does not overwrite, so an earlier file of the same name is moved aside
            // first. With "a.pdf" already in Imported, the old one becomes "a_0.pdf" and the new
            // one keeps the plain name.
            if (QFileInfo::exists(imported + name))
                QFile::rename(imported + name, imported + ClashFreeName(imported, name));
            if (!QFile::rename(path, imported + name)) {
                moveFailed(name);
                break;
            }
            continue;
        }
        // The thumbnail cache that Windows leaves in folders is deleted instead of imported.
        if (name.toLower() == QLatin1String("thumbs.db")) {
            QFile::remove(path);
            continue;
        }
        if (!QFileInfo::exists(path))
            continue;
        const QString moved = imported + name;
        // Here the file is moved first and imported from its new place. The rename also fails if
        // Imported already holds that name, which ends the batch with the message.
        if (!QFile::rename(path, moved)) {
            moveFailed(name);
            break;
        }
        steps.ShowFile(*this, moved);
        // Stays false if the import throws, so an exception takes the same path as a refused
        // import: the viewer is closed, the file goes back and the batch stops. EAbort does this
        // without a message.
        bool ok = false;
        try {
            ok = dm.ExecuteAction(this, 4, 3309, -1, -1, -1, moved, text, QStringLiteral("-1"), true);
        } catch (const EAbort &) {
        } catch (const std::exception &e) {
            ShowErrorBox(QString::fromUtf8(e.what()));
        }
        steps.CloseFile(*this, moved);
        if (!ok) {
            // The file may still be held for a moment by the program that showed it, so the move
            // back to the picked folder is retried while events are handled.
            BatchRetry([&] { return QFile::rename(moved, path); }, steps);
            break;
        }
        // After a successful import the file is deleted, not kept in Imported as the signing
        // import does.
        BatchRetry([&] { return QFile::remove(moved); }, steps);
        QFile::remove(moved);
    }
    // Empty work folders go; one that still holds files, at any depth (the user's own Imported/2023/...),
    // stays as it is.
    if (sign)
        RemoveFolderIfEmpty(signedFolder);
    else
        RemoveFolderIfEmpty(imported);
    return TKindResult::EndRun;
}
