// The frame's report buttons and menus, the print request of the selected rows, the grid's printout
// through its window, export to a file and the script of the selected rows.
#include "Client/grid/GridHost.h"
#include "Client/grid/GridMetadata.h"
#include "Client/grid/GridPrintHost.h"
#include "Client/grid/TGridFrame.h"
#include "Client/helpers/kDataSetExport.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/session/PFilterInfo.h"
#include "Client/session/TksDM.h"
#include "Client/session/kServerPrinting.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/dbctrls/DBGrid.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/Variant.h"

#include <QAbstractButton>
#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QToolButton>

#include <memory>

// Turns the print, preview, send and document buttons into report menus, and a chosen report into
// a grid printout or a server request for the selected rows. ShowPreviewMenu fills the shared
// PrintPopup according to ShowingPrintMenu and the button's Tag; a chosen item's own Tag then
// reaches the handlers as the report id. Grid reports pass through PrintGridReport to the window
// or the main host. Row reports pass through PrintReportForSelectedRows, which fills the shared
// dm.WorkRequest, sends it and then runs the report. Because that request is reused, its users
// empty their parts of it afterwards.
void WriteFrameFilterValues(TGridFrame &Frame, const TXMLBody &Body, bool WithModifiedByUser)
{
    TksDM &dm = *ksDM;
    const IXMLFilterValuesList items = Body.FilterValues();
    // The body may still hold the filters of an earlier request, so the list is emptied before
    // this frame's are added.
    items.Clear();
    for (PCustomFilterInfo *f : std::as_const(Frame.Filters)) {
        if (f->Value().isEmpty())
            continue;
        const IXMLFilterValues item = items.Add();
        item.Set_AndRelation(true);
        item.Set_HasNewValue(false);
        item.Set_Negation(f->Negation == QLatin1String("1"));
        item.Set_ksViewId(Frame.Current_ksViewId);
        item.Set_FieldName(f->FieldName);
        // The converted value is also kept on the filter itself, not just sent; the request
        // carries the raw text beside it.
        f->ConvertedValue = dm.PretvoriPrekoVsehSpremenljivk(&Frame, f->FieldName, nullptr, f->Value(), true);
        item.Set_Value(f->ConvertedValue);
        item.Set_NonconvertedValue(f->Value());
        item.Set_OnForeignTable(f->OnForeignTable == QLatin1String("1"));
        // Both a purpose that was never set and one that is not a number count as 1.
        item.Set_FilterPurpose(f->Purpose.isNull() ? 1 : StrToIntDef(QString(f->Purpose), 1));
        item.Set_FilterType(0);
        item.Set_FilterValueType(f->FilterValueType);
        if (WithModifiedByUser)
            item.Set_ModifiedByUser(f->ModifiedByUser);
    }
}

namespace {

// A missing sender and a sender without a Tag both give 0, which the menu code treats as a
// preview.
int PrintTag(const QObject *Sender)
{
    return Sender ? Sender->property("Tag").toInt() : 0;
}

// A sender that is not a widget, such as a menu action, has no place on the screen, so the mouse
// position is used.
QPoint BelowButton(QObject *Sender)
{
    if (auto *w = qobject_cast<QWidget *>(Sender))
        return w->mapToGlobal(QPoint(0, w->height()));
    return QCursor::pos();
}

// The report items of the popup (separators carry Tag -1 and are not items).
QList<QAction *> ReportItems(QMenu *Popup)
{
    QList<QAction *> items;
    for (QAction *a : Popup->actions())
        if (!a->isSeparator() && !a->menu())
            items << a;
    return items;
}

} // namespace

// ---- the buttons and their menus -------------------------------------------------------------------------------

void TGridFrame::PrintBtnClick(QObject *Sender) { ShowPrintMenu(Sender, BelowButton(Sender), -1, QString()); }

void TGridFrame::PreviewBtnClick(QObject *Sender)
{
    ShowPreviewMenu(Sender, BelowButton(Sender), -1, QString(), false);
}

int TGridFrame::ShowPrintMenu(QObject *Sender, QPoint Point, int ViewId, const QString &FieldName)
{
    // The print menu is the preview menu's pass with the print purpose.
    ShowingPrintMenu = true;
    // The guard also resets the flag when the menu code raises an exception or returns early; left
    // set, it would turn the next preview click into a print menu.
    const auto back = ScopeGuard([this] { ShowingPrintMenu = false; });
    return ShowPreviewMenu(Sender, Point, ViewId, FieldName, false);
}

// Returns the number of report items, 0 when there is nothing to offer or the form's record was
// not saved. ViewId -1 means the frame's own choice of view; another view together with FieldName
// means reports on the record that this field of the current row refers to. FillOnly builds the
// menu without showing it or a message.
int TGridFrame::ShowPreviewMenu(QObject *Sender, QPoint Point, int ViewId, const QString &FieldName, bool FillOnly)
{
    if (!ksDM)
        return 0;
    TksDM &dm = *ksDM;
    // 1: the print menu comes through ShowPrintMenu; any other Tag but 2 and 3 previews.
    const int tag = PrintTag(Sender);
    const bool print = ShowingPrintMenu;
    // 2
    if (IsOnEdit && !print) {
        // Filling alone must not save the form, so the menu gets just a separator and 1 is
        // returned as if it held an item.
        if (FillOnly) {
            PrintPopup->clear();
            PrintPopup->addSeparator()->setProperty("Tag", -1);
            return 1;
        }
        // The form's record is saved before reports on it are offered, and a result of 0 cancels
        // the menu.
        if (ParentEdit && ParentEdit->CheckAndTrySave(true, false, true, false, true) == 0)
            return 0;
    }
    PrintPopup->clear();
    TClientDataSet *ds = ClientDataSet.get();
    auto *screen = dynamic_cast<TGridScreenHost *>(HostObject());
    const bool plainHost = !IsOnEdit && !IsOnWizard && !IsOnDezaDizu && !IsIndependentOnEdit;
    bool withDetails = false, masterFlag = IsMasterView;
    // A detail frame counts as a master here when its sub-detail tabs are visible, since it then
    // has details of its own to print along.
    if (IsDetailView && screen && plainHost && screen->TabControlVisible(screen->SubDetailTabControl)) {
        withDetails = true;
        masterFlag = true;
    } else {
        withDetails = IsMasterView && screen && screen->TabControlVisible(screen->DetailTabControl);
    }
    // 3
    const int passes = OBJECT_INSTANCE_ReportsFrom == 3 && ViewId == -1 ? 2 : 1;
    // Owns the fetched table that used and both menu requests may point to, so it is declared
    // outside the loop and lives until the method returns.
    std::unique_ptr<TClientDataSet> foreign;
    for (int pass = 1; pass <= passes; ++pass) {
        int view = ViewId;
        // Without a given view, a ReportsFrom of 2 takes the object instance's view and 3 takes
        // the frame's view in pass 1 and the object instance's in pass 2; other values take the
        // frame's view.
        if (view == -1)
            view = (OBJECT_INSTANCE_ReportsFrom == 2 || pass == 2) ? GetObjectInstanceViewId() : Current_ksViewId;
        TClientDataSet *used = ds;
        // The field's value is the key of a record in the other view. If it is empty or nothing is
        // fetched, the frame's own table stays in use.
        if (ViewId != -1 && !FieldName.isEmpty() && ds->Active() && ds->FindField(FieldName)) {
            const QString value = ds->FieldByName(FieldName)->AsString();
            if (!value.isEmpty()) {
                foreign = dm.GetForeignData(view, StrToIntDef(value, -1), this);
                if (foreign)
                    used = foreign.get();
            }
        }
        // 4
        QString key;
        if (used->Active() && !used->IsEmpty()) {
            // When the reports belong to the view of the object instance, the row is identified by
            // the instance's id field rather than by the grid's own key.
            const QString keyField = used == ds && !OBJECT_INSTANCE_VIEWID_FIELD.isEmpty() && GetObjectInstanceViewId() == view
                                             ? OBJECT_INSTANCE_ID_FIELD
                                             : PrimaryIndexFields;
            // The key is only tested for being empty, so 1 merely says that a fetched record
            // exists although it lacks the key field.
            if (const TField *f = used->FindField(keyField))
                key = f->AsString();
            else if (used != ds)
                key = QStringLiteral("1");
        }
        const bool currentRow = !key.isEmpty();
        // With ReportsFrom 3 the default reports wait for the second pass, otherwise both passes
        // would add them.
        const bool moduleReports = DefaultPrintingAvailable && (pass == 2 || OBJECT_INSTANCE_ReportsFrom != 3);
        int objectId = -1;
        {
            QString objectField, statusField;
            bool physical = false, statusIsProgCode = false;
            // A cache without the object columns (older metadata) knows no objects.
            const bool objects = MetaHas(dm.ksViewCDS.get(), "ObjectField") && MetaHas(dm.ksViewCDS.get(), "Default_ksObjectId");
            // The call fills objectField and objectId, so it has to come before the tests of
            // objectField in the same condition. If a later test fails, objectId keeps what the
            // call left in it.
            if (objects && dm.GetViewObjectParams(view, objectField, physical, objectId, statusField, statusIsProgCode, false) &&
                !objectField.isEmpty() && used->Active() && !used->IsEmpty() && used->FindField(objectField))
                objectId = dm.GetRealObjectId(used, objectField);
        }
        // 5
        TksDM::TAddReports r;
        r.ksViewId = view;
        r.ksLayoutId = Current_ksLayoutId;
        r.ksScreenViewId = Current_ksScreenViewId;
        r.ksObjectId = objectId;
        r.Filters = &Filters;
        r.DataSet = used;
        r.Menu = PrintPopup;
        // The second pass must add to the menu, not clear away the items of the first.
        r.DoClear = pass == 1;
        r.AddCurrentRowSourceTypeReports = currentRow;
        // A copy taken once the common values are set; changes made to r further down do not reach
        // it. Its DoClear is off because it is added after r and would wipe out r's items.
        TksDM::TAddReports module = r;
        module.DoClear = false;
        module.ksEditTabId = Current_ksEditTabId;
        module.AddDefaultReports = moduleReports;
        module.IsMaster = masterFlag;
        module.AddMasterDetailPrint = withDetails;
        module.ReportPurpose = 1;
        // Wraps a member handler so that it runs inside RunGuarded. The handler pointer is
        // captured by value because the menu item calls it long after this method has returned.
        const auto handler = [this](void (TGridFrame::*h)(QObject *)) {
            return std::function<void(QObject *)>([this, h](QObject *item) { RunGuarded(item, [&] { (this->*h)(item); }); });
        };
        if (print) {
            r.ReportPurpose = 2;
            r.GridOnClick = handler(&TGridFrame::PrintGridReportClick);
            r.OnClick = handler(&TGridFrame::PrintEditReportClick);
            dm.AddEditReports(r);
            module.GridOnClick = handler(&TGridFrame::PrintGridReportClick);
            dm.AddDMxReports(module);
        } else if (tag == 2) {
            r.ReportPurpose = 5;
            // Row reports for sending are offered even when no current row was found.
            r.AddCurrentRowSourceTypeReports = true;
            r.GridOnClick = r.OnClick = handler(&TGridFrame::SendRowReportClick);
            dm.AddEditReports(r);
            module.ReportPurpose = 5;
            module.FGroupBy = Current_Diff_FGroupBy->Text();
            module.AddMasterDetailPrint = false;
            module.IsMaster = IsMasterView;
            // The grid reports work on the grid's own table even when the row reports above use a
            // fetched record.
            module.DataSet = ds;
            module.GridOnClick = handler(&TGridFrame::SendGridReportClick);
            dm.AddDMxReports(module);
        } else if (tag == 3) {
            r.ReportPurpose = 3;
            r.AddCaption = dm.DoLocalize(712, QStringLiteral("Izdelaj")) + QLatin1Char(' ');
            r.GridOnClick = r.OnClick = handler(&TGridFrame::GenerateDocumentClick);
            dm.AddEditReports(r);
            // Tag 3 fills the menu twice from the same values: first the items that generate a
            // document, then, without clearing, those that attach one. The captions' prefixes tell
            // them apart.
            TksDM::TAddReports attach = r;
            attach.ReportPurpose = 4;
            attach.DoClear = false;
            attach.AddCaption = dm.DoLocalize(713, QStringLiteral("Pripni")) + QStringLiteral("  ");
            attach.GridOnClick = attach.OnClick = handler(&TGridFrame::AttachDocumentClick);
            dm.AddEditReports(attach);
        } else {
            r.ReportPurpose = 1;
            r.GridOnClick = handler(&TGridFrame::PreviewGridReportClick);
            r.OnClick = handler(&TGridFrame::PreviewEditReportClick);
            dm.AddEditReports(r);
            module.GridOnClick = handler(&TGridFrame::PreviewGridReportClick);
            dm.AddDMxReports(module);
        }
    }
    // Counted after all passes; FillOnly then leaves before the message and the popup.
    const QList<QAction *> items = ReportItems(PrintPopup);
    // 6
    if (FillOnly)
        return int(items.size());
    if (items.isEmpty()) {
        ShowInfoBox(dm.DoLocalize(716, QStringLiteral("Za izbrani zapis akcija ni mogoča.")));
        return 0;
    }
    // For another view, its id and the field name are left on the popup for PreviewEditReportClick
    // to pick up. They must be set before an item is triggered, because trigger runs the handler
    // at once.
    const bool own = ViewId == -1 || ViewId == Current_ksViewId;
    PrintPopup->setProperty("DesignInfo", own ? 0 : ViewId);
    PrintPopup_PositionFieldId = own ? QString() : FieldName;
    const int onlyTag = items.size() == 1 ? PrintTag(items.first()) : 0;
    // A single report runs without showing a menu. Tags -2, -3 and -4 are excepted, and so is the
    // document menu, whose items are shown even when there is just one.
    if (items.size() == 1 && onlyTag != -2 && onlyTag != -3 && onlyTag != -4 && tag != 3) {
        items.first()->trigger();
    } else {
        PrintPopupPoint = Point;
        // QMenu's popup returns at once, so the count goes back to the caller while the menu is
        // still open.
        PrintPopup->popup(Point);
    }
    return int(items.size());
}

// ---- the report items ------------------------------------------------------------------------------------------

void TGridFrame::PrintGridReportClick(QObject *Sender) { RunGridReport(2, false, PrintTag(Sender)); }

void TGridFrame::PreviewGridReportClick(QObject *Sender) { RunGridReport(1, true, PrintTag(Sender)); }

void TGridFrame::SendGridReportClick(QObject *Sender)
{
    QString file;
    PrintGridReport(5, 5, PrintTag(Sender), file, QString());
}

void TGridFrame::PrintEditReportClick(QObject *Sender)
{
    RunRowReport(2, false, PrintTag(Sender), ksDM ? ksDM->Language : QString(), QString());
}

void TGridFrame::PreviewEditReportClick(QObject *Sender)
{
    const QString language = ksDM ? ksDM->Language : QString();
    // The view left by ShowPreviewMenu counts only for items of the popup itself; a call from
    // elsewhere prints for the frame's own view.
    const int foreignView = Sender && Sender->parent() == PrintPopup ? PrintPopup->property("DesignInfo").toInt() : 0;
    if (foreignView > 0) {
        // Forgets the other view after one use, even if printing raises an exception, so that a
        // later preview does not go to the wrong record.
        const auto reset = ScopeGuard([this] {
            PrintPopup->setProperty("DesignInfo", 0);
            PrintPopup_PositionFieldId.clear();
        });
        QString file;
        PrintReportForSelectedRows(1, 1, PrintTag(Sender), language, file, PrintPopup_PositionFieldId, QString(),
                                   foreignView);
        return;
    }
    RunRowReport(1, true, PrintTag(Sender), language, QString());
}

void TGridFrame::SendRowReportClick(QObject *Sender)
{
    QString file;
    PrintReportForSelectedRows(5, 5, PrintTag(Sender), ksDM ? ksDM->Language : QString(), file, QString(), QString(), -1);
}

void TGridFrame::RunGridReport(int ReportPurpose, bool Preview, int ksReportId)
{
    QString file;
    PrintGridReport(ReportPurpose, Preview ? 1 : 2, ksReportId, file, QString());
}

// Preview becomes print mode 1 and direct printing mode 2. The view is passed as -1, so
// PrintReportForSelectedRows works it out from the report or the object instance.
void TGridFrame::RunRowReport(int ReportPurpose, bool Preview, int ksReportId, const QString &Language,
                              const QString &FieldName)
{
    QString file;
    PrintReportForSelectedRows(ReportPurpose, Preview ? 1 : 2, ksReportId, Language, file, FieldName, QString(), -1);
}

// Works out which frames belong on the printout and hands the job to whoever prints.
// ReportFileName goes in with the job and comes back with what the job holds afterwards.
void TGridFrame::PrintGridReport(int ReportPurpose, int PrintMode, int ksReportId, QString &ReportFileName,
                                 const QString &DocData)
{
    TGridPrintJob job;
    job.ReportPurpose = ReportPurpose;
    job.PrintMode = PrintMode;
    job.ksReportId = ksReportId;
    job.Language = ksDM ? ksDM->Language : QString();
    job.ReportFileName = ReportFileName;
    auto *screen = dynamic_cast<TGridScreenHost *>(HostObject());
    const bool plainHost = !IsOnEdit && !IsOnWizard && !IsOnDezaDizu && !IsIndependentOnEdit;
    bool withDocData = true;
    // This test must come first: a frame on a form or wizard is printed alone as the detail,
    // whatever its master or detail flags say.
    if (IsOnWizard || IsOnEdit) {
        job.DetailFrame = this;
    } else if (IsMasterView && screen && screen->TabControlVisible(screen->DetailTabControl)) {
        job.MasterFrame = this;
        job.DetailFrame = screen->DetailFrame;
        // Document data goes only with the other cases; a master printed together with its detail
        // frame leaves it out.
        withDocData = false;
    } else if (IsMasterView) {
        job.MasterFrame = this;
    } else if (IsDetailView && screen && plainHost && screen->TabControlVisible(screen->SubDetailTabControl)) {
        // With visible sub-detail tabs the levels move up one: the screen's detail frame is
        // printed as the master and the sub-detail frame as the detail.
        job.MasterFrame = screen->DetailFrame;
        job.DetailFrame = screen->SubDetailFrame;
    } else {
        job.DetailFrame = this;
    }
    // Without a window the job goes to the application's main host, so forms and wizards print
    // there even when their host is a grid screen.
    if (!IsOnEdit && !IsOnWizard)
        job.Window = screen;
    job.DocData = withDocData ? DocData : QString();
    if (job.Window)
        job.Window->PrintGridFrames(job);
    else if (IksGridMainHost *main = IksGridMainHost::Application())
        main->PrintGridFrames(job);
    else
        throw Exception(QStringLiteral("Printing of grids is not set up in this program."));
    ReportFileName = job.ReportFileName;
}

// ---- the print request of the selected rows ------------------------------------------------------------------------

void TGridFrame::PrintReportForSelectedRows(int ReportPurpose, int PrintMode, int ksReportId, const QString &Language,
                                            QString &ReportFileName, const QString &FieldName, const QString &DocData,
                                            int ViewId)
{
    if (!ksDM)
        return;
    TksDM &dm = *ksDM;
    TClientDataSet *reports = dm.ksReportCDS.get();
    // 1
    int view = ViewId;
    // A given view goes first, then the view named by the report, and the object instance's view
    // last.
    if (view == -1 && reports->Active() && kLocate(reports, QStringLiteral("ksReportId"), {Variant(ksReportId)}) &&
        !MetaText(reports, "ksViewId").isEmpty())
        view = MetaNumber(reports, "ksViewId", -1);
    if (view == -1)
        view = GetObjectInstanceViewId();
    dm.LocateView(view, false);
    // 2
    QString keyField = FieldName;
    if (keyField.isEmpty())
        keyField = !OBJECT_INSTANCE_VIEWID_FIELD.isEmpty() && GetObjectInstanceViewId() == view ? OBJECT_INSTANCE_ID_FIELD
                                                                                                : PrimaryIndexFields;
    // Empty parts are dropped, so 12;;15 gives two keys. Without a key nothing is sent and the
    // shared request stays as it was.
    const QStringList keys = GetSelectedRowsCode(1, keyField, true).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (keys.isEmpty())
        return;
    // 3
    SetHourglassCursor();
    dm.SetToWorkRequest(34, view, -1);
    IXMLRequest &request = dm.WorkRequest;
    // 10: whatever happens, the print processor and the filters go back to empty.
    const auto reset = ScopeGuard([&dm] {
        // The guard is set right after the work request is taken, so each return below leaves the
        // shared request without this report's ids, tables and filters and puts the normal cursor
        // back.
        if (!dm.WorkRequest.IsNull()) {
            const TXMLBody body = dm.WorkRequest.Body();
            const IXMLPrintProcessor pp = body.PrintProcessor();
            pp.Set_ksReportId(-1);
            pp.Print_Id().Clear();
            pp.PrintField().Clear();
            pp.PrintTable().Clear();
            body.Set_Original_ksProgTreeId(-1);
            body.FilterValues().Clear();
            body.GlobalFilterValues().Clear();
        }
        SetDefaultCursor();
    });
    {
        const TXMLBody body = request.Body();
        const IXMLPrintProcessor pp = body.PrintProcessor();
        pp.Set_ksReportId(ksReportId);
        pp.Set_PrintMode(PrintMode);
        pp.Set_ReportPurpose(ReportPurpose);
        pp.Set_Language(Language);
        body.Set_ksProgramModuleId(Current_ksProgramModuleId);
        const IXMLRequest host = GetRequest();
        // Without a host request, or with blank or unreadable text in it, the program tree id is
        // -1.
        body.Set_Original_ksProgTreeId(
                host.IsNull() ? -1 : StrToIntDef(host.Body().ChildValue("Original_ksProgTreeId").trimmed(), -1));
        // 4
        WriteFrameFilterValues(*this, body, false);
        // AddAllGlobalFilters follows on an emptied list, so filters left from before are not sent
        // along.
        body.GlobalFilterValues().Clear();
        dm.AddAllGlobalFilters(request);
    }
    // 5
    if (!reports->Active() || !kLocate(reports, QStringLiteral("ksReportId"), {Variant(ksReportId)}))
        return;
    const QString direct = MetaText(reports, "DirectPrintUnavailable");
    // Such a report cannot go straight to the printer. Mode 2 becomes 7 both in the request and in
    // the local PrintMode, which then also skips the printer dialog, the packs and the final
    // report run.
    if ((direct == QLatin1String("2") || direct == QLatin1String("3")) && PrintMode == 2) {
        PrintMode = 7;
        request.Body().PrintProcessor().Set_PrintMode(7);
        request.Body().Set_kuaRequestTypeId(153);
    }
    // 6
    const int packSize = StrToIntDef(dm.VariableText(QStringLiteral("PRNPackQty")).trimmed(), -1);
    // 7
    int copies = 1, bin = -1, printer = -1;
    if (PrintMode == 2) {
        // A blank, unreadable, zero or negative number of copies counts as 1.
        copies = qMax(1, StrToIntDef(MetaText(reports, "NoOfCopies").trimmed(), 1));
        dm.PrinterSettings_Landscape = MetaText(reports, "Landscape") == QLatin1String("1");
        // Asked before anything is sent, so that cancelling, which returns -1, costs no server
        // request.
        printer = dm.kPrinterDialog(copies, bin, ksReportId, false);
        if (printer == -1)
            return;
    }
    // Reads the work request when it is called, not here, so it must follow the server request
    // whose data it prints.
    const auto runReport = [&](bool withFilters) {
        TRunReportRequest run;
        run.ksViewId = view;
        run.ksReportId = ksReportId;
        run.PrintMode = PrintMode;
        run.PaperBin = bin;
        run.PrinterIndex = printer;
        run.Copies = copies;
        run.PrintProcessor = dm.WorkRequest.Body().PrintProcessor();
        run.TransposeFields = dm.WorkRequest.Body().TransposeFields();
        run.Language = Language;
        run.DocData = DocData;
        if (withFilters)
            run.Filters = &Filters;
        // An empty result keeps the earlier name, so over several packs the last file named is the
        // one the caller gets.
        const QString produced = RunReportById(run);
        if (!produced.isEmpty())
            ReportFileName = produced;
    };
    // 8
    if (packSize > 1 && keys.size() > packSize && PrintMode == 2) {
        request.Body().Set_IgnoreRequiredFields(IgnoreRequiredFields);
        // The type is remembered and set again before each pack, so a pack does not depend on what
        // the previous exchange left in the request.
        const int requestType = StrToIntDef(request.Body().ChildValue("kuaRequestTypeId"), 34);
        request.Body().PrintProcessor().Print_Id().Clear();
        for (int i = 0; i < keys.size(); ++i) {
            dm.WorkRequest.Body().PrintProcessor().Print_Id().Add(StrToIntDef(keys.at(i), -1));
            // Keys gather until the pack is full or the list ends; the second test sends the last,
            // shorter pack.
            if ((i + 1) % packSize != 0 && i + 1 != keys.size())
                continue;
            dm.WorkRequest.Body().Set_kuaRequestTypeId(requestType);
            // A failed request ends the whole run; packs before it have already been handed to the
            // report.
            if (!dm.DoServerRequest(dm.WorkRequest, QString(), this))
                return;
            runReport(false);
            const IXMLPrintProcessor pp = dm.WorkRequest.Body().PrintProcessor();
            // Without this the next pack would carry the ids of this one again, and its rows would
            // print twice.
            pp.Print_Id().Clear();
            pp.PrintField().Clear();
            pp.PrintTable().Clear();
        }
        return;
    }
    // 9
    {
        const IXMLPrintProcessor pp = request.Body().PrintProcessor();
        pp.Print_Id().Clear();
        for (const QString &k : keys)
            pp.Print_Id().Add(StrToIntDef(k, -1));
    }
    if (!dm.DoServerRequest(dm.WorkRequest, QString(), this))
        return;
    // In mode 7 the server request is the whole job and no report is run here.
    if (PrintMode != 7)
        runReport(true);
}

// ---- export and script -----------------------------------------------------------------------------------------------

QString TGridFrame::GetExportCaption()
{
    if (!ksDM)
        return QString();
    TksDM &dm = *ksDM;
    // A layout goes before the view. If a layout is set but not found, the caption is empty; the
    // view's caption does not step in.
    if (Current_ksLayoutId != -1)
        return dm.LocateLayout(Current_ksLayoutId) ? MetaText(dm.ksLayoutCDS.get(), "Caption") : QString();
    if (Current_ksViewId != -1 && dm.LocateView(Current_ksViewId, false))
        return MetaText(dm.ksViewCDS.get(), "Caption");
    return QString();
}

void TGridFrame::IzvozPupClick(QObject *)
{
    // With no row selected the export gets a null pointer, not an empty list. The bookmarks live
    // in this local vector, so the export must be done with them when it returns.
    TExportSelection selected;
    const TBookmarkList &rows = Grid->SelectedRows();
    for (int i = 0; i < rows.Count(); ++i)
        selected.push_back(rows.Items(i));
    ExportDataSetToFile(ClientDataSet.get(), selected.empty() ? nullptr : &selected, GetExportCaption(), false);
}

void TGridFrame::IzvoziPupAndOpenClick(QObject *)
{
    TExportSelection selected;
    const TBookmarkList &rows = Grid->SelectedRows();
    for (int i = 0; i < rows.Count(); ++i)
        selected.push_back(rows.Items(i));
    ExportDataSetToFile(ClientDataSet.get(), selected.empty() ? nullptr : &selected, GetExportCaption(), true);
}

// Sends the server a request describing this grid, the levels below it and the selected rows. This
// frame's own view goes as the master whichever level it stands on, and the views below it move up
// accordingly.
void TGridFrame::ScriptPupClick(QObject *)
{
    if (!ksDM)
        return;
    TksDM &dm = *ksDM;
    const IXMLRequest host = GetRequest();
    if (host.IsNull())
        return;
    const TXMLBody from = host.Body();
    // Blank or unreadable text gives -1, the mark for no view at that level.
    const auto hostView = [&from](const char *name) { return StrToIntDef(from.ChildValue(name).trimmed(), -1); };
    auto *screen = dynamic_cast<TGridScreenHost *>(HostObject());
    const bool detailTabs = screen && screen->TabControlVisible(screen->DetailTabControl);
    const bool subDetailTabs = screen && screen->TabControlVisible(screen->SubDetailTabControl);
    int master = -1, detail = -1, subDetail = -1;
    if (IsMasterView) {
        master = hostView("Master_ksViewId");
        detail = detailTabs ? hostView("Detail_ksViewId") : -1;
        subDetail = subDetailTabs ? hostView("SubDetail_ksViewId") : -1;
    } else if (IsSubDetailView) {
        master = hostView("SubDetail_ksViewId");
    } else if (IsOnEdit) {
        master = hostView("Detail_ksViewId");
    } else {
        // A detail frame sends its view as the master and the visible sub-detail's view as the
        // detail; the third level stays -1.
        master = hostView("Detail_ksViewId");
        detail = subDetailTabs ? hostView("SubDetail_ksViewId") : -1;
    }
    const int module = StrToIntDef(from.ChildValue("ksProgramModuleId").trimmed(), -1);
    dm.SetToWorkRequest(140, -1, -1);
    const TXMLBody body = dm.WorkRequest.Body();
    body.Set_Master_ksLayoutId(-1);
    body.Set_ksProgramModuleId(module);
    body.Set_Master_ksViewId(master);
    body.Set_Detail_ksViewId(detail);
    body.Set_SubDetail_ksViewId(subDetail);
    const auto connections = [](TGridFrame *f) { return f && f->MasterRecordConnections ? f->MasterRecordConnections->Text() : QString(); };
    // The detail level is the next frame below this one: the detail frame for a master, the
    // sub-detail frame otherwise. Without a view at that level the text is empty.
    body.Set_DetailViewSelectedRows(detail != -1 && screen ? connections(IsMasterView ? screen->DetailFrame : screen->SubDetailFrame)
                                                           : QString());
    body.Set_SubDetailViewSelectedRows(subDetail != -1 && screen ? connections(screen->SubDetailFrame) : QString());
    const TField *key = ClientDataSet->Active() ? ClientDataSet->FindField(PrimaryIndexFields) : nullptr;
    // The position is the current row's key; a closed table, a missing key field or a key that is
    // not a number gives -1.
    body.Set_MasterViewPosition(key ? StrToIntDef(key->AsString(), -1) : -1);
    body.Set_MasterViewSelectedRows(GetSelectedRows(1));
    // The work request is shared, so the selections are emptied even after an exception; otherwise
    // the next request could carry them along.
    const auto clear = ScopeGuard([&dm] {
        const TXMLBody b = dm.WorkRequest.Body();
        b.Set_DetailViewSelectedRows(QString());
        b.Set_SubDetailViewSelectedRows(QString());
        b.Set_MasterViewSelectedRows(QString());
    });
    dm.DoServerRequest(dm.WorkRequest, QString(), nullptr);
}

// ---- wiring ----------------------------------------------------------------------------------------------------------

void TGridFrame::ReportHandlers(int ReportPurpose, std::function<void(QObject *)> &GridOnClick,
                                std::function<void(QObject *)> &OnClick)
{
    const auto handler = [this](void (TGridFrame::*h)(QObject *)) {
        return std::function<void(QObject *)>([this, h](QObject *item) { RunGuarded(item, [&] { (this->*h)(item); }); });
    };
    switch (ReportPurpose) {
    case 1:
        GridOnClick = handler(&TGridFrame::PreviewGridReportClick);
        OnClick = handler(&TGridFrame::PreviewEditReportClick);
        break;
    case 2:
        GridOnClick = handler(&TGridFrame::PrintGridReportClick);
        OnClick = handler(&TGridFrame::PrintEditReportClick);
        break;
    // These purposes produce a document, so grid and row reports share one handler.
    case 3: GridOnClick = OnClick = handler(&TGridFrame::GenerateDocumentClick); break;
    case 4: GridOnClick = OnClick = handler(&TGridFrame::AttachDocumentClick); break;
    case 5:
        GridOnClick = handler(&TGridFrame::SendGridReportClick);
        OnClick = handler(&TGridFrame::SendRowReportClick);
        break;
    case 6: GridOnClick = OnClick = handler(&TGridFrame::SaveReportAsDocumentClick); break;
    default: break;
    }
}

// To be called once: connecting a lambda again adds a second connection, and each click would then
// run its handler twice.
void TGridFrame::ConnectPrintingItems()
{
    const auto connectItem = [this](const char *name, void (TGridFrame::*handler)(QObject *)) {
        // A menu item that is absent is passed over. Having this as the context object ends the
        // connection when the frame is destroyed.
        if (QAction *a = MenuItem(QString::fromLatin1(name)))
            connect(a, &QAction::triggered, this, [this, a, handler] { RunGuarded(a, [&] { (this->*handler)(a); }); });
    };
    connectItem("IzvozPup", &TGridFrame::IzvozPupClick);
    connectItem("IzvoziPupAndOpen", &TGridFrame::IzvoziPupAndOpenClick);
    connectItem("ScriptPup", &TGridFrame::ScriptPupClick);
    // The three buttons share one handler, and the Tag of the one clicked decides which menu is
    // built.
    for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{PreviewBtn, SendEmailBtn, GenDocBtn})
        connect(b, &QAbstractButton::clicked, this, [this, b] { RunGuarded(b, [&] { PreviewBtnClick(b); }); });
    connect(PrintBtn, &QAbstractButton::clicked, this, [this] { RunGuarded(PrintBtn, [&] { PrintBtnClick(PrintBtn); }); });
}
