// The newer server's edit: its activity menu from the edit's own activities, its report menus from the
// edit's own reports (nothing saved before the menu), one report printed after a save, and the class's own
// activity procedure, whose server-executed kinds the newer server does not take.
#include "Client/edit/CEditNew.h"

#include "Client/grid/GridMetadata.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/session/TksDM.h"
#include "Client/session/TksDMActivityFill.h"
#include "Client/session/kServerPrinting.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/Variant.h"

#include <QAction>
#include <QCursor>
#include <QMenu>

// ---- the activity menu -------------------------------------------------------------------------------------------

void TClientEditNew::BuildActivityMenu()
{
    // An edit that is not XML based takes its whole menu from the base class, so ObjectActionsCDS
    // is read only past this check.
    if (!XMLBasedEdit) {
        TClientEdit::BuildActivityMenu();
        return;
    }
    // The edit's own activities, as the newer server evaluated them.
    FillActivityMenu(ObjectActionsCDS.get(), AddActivitiesNew, true);
}

// ---- the class's own activity procedure --------------------------------------------------------------------------

bool TClientEditNew::DoObjectActivityClick(QObject *Sender, int ksObjectActivityId, bool DoFormShow,
                                           bool ExecuteTestExit)
{
    Q_UNUSED(DoFormShow);
    TksDM &dm = *ksDM;
    TClientDataSet *acts = dm.ksObjectActivityCDS.get();
    TClientDataSet *ds = ClientDataSet.get();
    // The exit test comes before any lookup: when it fails, no activity row is located and nothing
    // is saved.
    if (ExecuteTestExit && !ciTestExit())
        return false;
    // All later reads of acts take its current row, so the row is located first. A missing or
    // closed table or an unknown id ends with false.
    if (!acts || !acts->Active() || !kLocate(acts, QStringLiteral("ksObjectActivityId"), {Variant(ksObjectActivityId)}))
        return false;
    const int kind = MetaNumber(acts, "ksActivityId", -1);
    const QString before = MetaText(acts, "DoBeforeExecute").trimmed();
    const QString progCode = MetaText(acts, "ProgCode").trimmed();
    // Kind 22 returns ahead of the save below, so a screen opens from the record as it stands in
    // the form, with its filter values evaluated from ds.
    if (kind == 22) {
        QStringList filters;
        dm.EveluateRootFilterValues(this, MetaText(acts, "Init_SetFieldNames"), filters, ds, &Filters);
        if (ActivityScreenOpener)
            ActivityScreenOpener(this, MetaNumber(acts, "ksScreenId", -1), filters);
        return true;
    }
    // A DoBeforeExecute of 3 skips the save and the status check; any other value must pass both
    // before the activity runs.
    if (before != QLatin1String("3")) {
        // The status is read before the save because the save can bring back a changed one, and
        // the comparison below needs the old value.
        const int statusBefore = ObjectStatusId();
        const bool hasSource = MetaNumber(acts, "Src_ksObjectStatusId", -1) != -1;
        if (!SaveData(-1, true, false, 0, false, true))
            return false;
        // The activity is located again after the save, since the RunAs fields below come from the
        // current row. The kind, the program code and the DoBeforeExecute value were copied
        // earlier and do not depend on it.
        kLocate(acts, QStringLiteral("ksObjectActivityId"), {Variant(ksObjectActivityId)});
        // Only an activity tied to a source status can be refused here. With status 3 before the
        // save and 5 after it the message appears; an activity whose Src_ksObjectStatusId is -1
        // goes on.
        if (hasSource && ObjectStatusId() != statusBefore) {
            ShowInfoBox(dm.DoLocalize(747, QStringLiteral("Podatki so se med tem časom spremenili. Izbrana aktivnost ni več veljavna.")));
            return false;
        }
    }
    // Program codes are compared before the remaining kinds, so a row with this code opens the map
    // whatever its kind, except 22, which has already returned.
    if (progCode == QLatin1String("GOOGLEMAPS")) {
        OpenGoogleMaps();
        return true;
    }
    // These steps belong to the ActivityKindStep callback; when none is set the result is false.
    if (progCode == QLatin1String("CREATENEWREPORT") || progCode == QLatin1String("UPGRADEOLDREPORT") || kind == 23)
        return ActivityKindStep && ActivityKindStep(progCode, kind, Sender);
    // Kind 13 prints and kind 14 previews. A row with an action code runs that one report
    // directly, and a row without one opens the report menu.
    if (kind == 13 || kind == 14) {
        const IXMLBody body = Request.Body();
        const QString code = MetaText(acts, "RunAs_ActionCode").trimmed();
        if (!code.isEmpty()) {
            // The code is looked up among this edit's own reports, and the located row then
            // supplies ksReportId for the call below.
            if (!ReportsCDS->Active() || !kLocate(ReportsCDS.get(), QStringLiteral("Code"), {Variant(code)}))
                return false;
            // Kind 13 gives purpose 2 and kind 14 gives 1, the same numbers that ShowPrintMenu and
            // ShowPreviewMenu pass on.
            const int purpose = kind == 13 ? 2 : 1;
            return DoPrintReport(purpose, purpose, dm.Language, body.MasterViewPosition(), body.Master_ksViewId(),
                                 MetaNumber(ReportsCDS.get(), "ksReportId", -1));
        }
        const QPoint at = QCursor::pos();
        if (kind == 13)
            ShowPrintMenu(at, body.MasterViewPosition(), body.Master_ksViewId(), true);
        else
            ShowPreviewMenu(at, body.MasterViewPosition(), body.Master_ksViewId(), true);
        // The menus return nothing, so true says only that the menu step was reached, not that a
        // report was printed.
        return true;
    }
    if (kind == 10) {
        TActivityRunState run;
        // The run state needs its sender and its form activity filled in before CopyIntoNewRecord
        // receives it.
        run.Sender = Sender;
        LocateFormActivity(ksObjectActivityId, run);
        return CopyIntoNewRecord(ksObjectActivityId, run);
    }
    if (kind == 7 && before == QLatin1String("4")) {
        const QString positionField = MetaText(acts, "RunAs_PositionField").trimmed();
        // The position comes from the record field named in the activity row: a field holding " 42
        // " opens position 42. An empty name, a closed data set, an unknown field or text that is
        // no number gives -1.
        const TField *f = !positionField.isEmpty() && ds && ds->Active() ? ds->FindField(positionField) : nullptr;
        OpenActivityEdit(f ? StrToIntDef(f->AsString().trimmed(), -1) : -1, false);
        return true;
    }
    if (kind == 24) {
        const QString positionField = MetaText(acts, "RunAs_PositionField").trimmed();
        if (const TField *f = !positionField.isEmpty() && ds && ds->Active() ? ds->FindField(positionField) : nullptr)
            dm.Show_VerifyXMLSigForm(this, false, f->AsString());
        return true;
    }
    // Kind 7 asks request 142 first, the others 11 or 12: none has an action on the newer server.
    throw Exception(QStringLiteral("This request is not supported yet."));
}

// ---- report menus and printing -----------------------------------------------------------------------------------

void TClientEditNew::ShowReportMenu(int Purpose, const QPoint &PopupPoint, int ViewPosition, int ksViewId,
                                    bool UseFormRecord)
{
    TksDM &dm = *ksDM;
    // 1: no save before the menu.
    if (!ciTestExit())
        return;
    // 2: always this edit's reports.
    if (UseFormRecord) {
        ksViewId = Request.Body().Master_ksViewId();
        ViewPosition = Request.Body().MasterViewPosition();
    }
    // 3.
    if (!PrintPopup) {
        // The menu is made once, as a child of the form, and used again by later calls.
        PrintPopup = new QMenu(this);
        PrintPopup->setObjectName(QStringLiteral("PrintPopup"));
    }
    // Tag and DesignInfo carry the position and the view id to the click handler. They stay 0
    // until the menu is about to open.
    PrintPopup->setProperty("Tag", 0);
    PrintPopup->setProperty("DesignInfo", 0);
    TksDM::TAddReports a;
    a.ksViewId = ksViewId;
    a.ksObjectId = ObjectId();
    a.ReportPurpose = Purpose;
    // The server listed this edit's own reports: no ShowOnEdit choice among them.
    a.ForEdit = false;
    a.Menu = PrintPopup;
    a.DataSet = ClientDataSet.get();
    a.Filters = &Filters;
    // Purpose is captured by value because the handler outlives this call. Tag and DesignInfo are
    // read at the click, so the handler sees the values set just before the popup.
    a.OnClick = [this, Purpose](QObject *Item) {
        DoPrintReport(Purpose, Purpose, ksDM->Language, PrintPopup->property("Tag").toInt(),
                      PrintPopup->property("DesignInfo").toInt(), Item->property("Tag").toInt());
    };
    a.GridOnClick = a.OnClick;
    dm.AddEditReportsNew(a, ReportsCDS.get());
    PrintMenuItems.clear();
    QAction *only = nullptr;
    for (QAction *item : PrintPopup->actions())
        if (!item->isSeparator()) {
            PrintMenuItems.append({item->text(), item->property("Tag").toInt()});
            // This ends as the last entry that is no separator. It is used only when exactly one
            // was counted, so it is then that entry and not null.
            only = item;
        }
    // 4.
    if (PrintMenuItems.isEmpty()) {
        ShowInfoBox(Purpose == 1 ? dm.DoLocalize(752, QStringLiteral("Izpis ni možen."))
                                 : dm.DoLocalize(749, QStringLiteral("Izpis ni možen.")));
        return;
    }
    // A single report runs at once with the position and view from the parameters, because Tag and
    // DesignInfo are still 0 at this point.
    if (PrintMenuItems.size() == 1) {
        DoPrintReport(Purpose, Purpose, dm.Language, ViewPosition, ksViewId, only->property("Tag").toInt());
        return;
    }
    PrintPopup->setProperty("DesignInfo", ksViewId);
    PrintPopup->setProperty("Tag", ViewPosition);
    PrintPopup->popup(PopupPoint);
}

void TClientEditNew::ShowPreviewMenu(const QPoint &PopupPoint, int ViewPosition, int ksViewId, bool UseFormRecord)
{
    ShowReportMenu(1, PopupPoint, ViewPosition, ksViewId, UseFormRecord);
}

void TClientEditNew::ShowPrintMenu(const QPoint &PopupPoint, int ViewPosition, int ksViewId, bool UseFormRecord)
{
    ShowReportMenu(2, PopupPoint, ViewPosition, ksViewId, UseFormRecord);
}

void TClientEditNew::PrintBtnClick(QObject *Sender)
{
    if (!XMLBasedEdit) {
        TClientEdit::PrintBtnClick(Sender);
        return;
    }
    // The menu opens at the lower left corner of the pressed button, or at the mouse when the
    // sender is no widget.
    auto *w = qobject_cast<QWidget *>(Sender);
    ShowPrintMenu(w ? w->mapToGlobal(QPoint(0, w->height())) : QCursor::pos(), -1, -1, true);
}

void TClientEditNew::PreviewBtnClick(QObject *Sender)
{
    if (!XMLBasedEdit) {
        TClientEdit::PreviewBtnClick(Sender);
        return;
    }
    auto *w = qobject_cast<QWidget *>(Sender);
    ShowPreviewMenu(w ? w->mapToGlobal(QPoint(0, w->height())) : QCursor::pos(), -1, -1, true);
}

bool TClientEditNew::DoPrintReport(int PrintMode, int Purpose, const QString &Language, int Position, int ksViewId,
                                   int ksReportId)
{
    TksDM &dm = *ksDM;
    // 1.
    if (!SaveData(-1, true, true, 0, false, true))
        return false;
    // 2.
    dm.SetToWorkRequest(34, ksViewId, Position);
    // This is a reference to the work request shared through dm: the fields set below are the ones
    // sent, and the answer is read from the same object.
    IXMLRequest &request = dm.WorkRequest;
    const IXMLBody body = request.Body();
    IXMLPrintProcessor pp = body.PrintProcessor();
    pp.Set_ksReportId(ksReportId);
    pp.Set_ReportPurpose(Purpose);
    pp.Set_PrintMode(PrintMode);
    pp.Set_Language(Language);
    // The list is cleared first so that it names only this record and no position left by an
    // earlier print.
    pp.Print_Id().Clear();
    pp.Print_Id().Add(Position);
    dm.AddAllGlobalFilters(request);
    // 3: a report the server prints runs nothing here.
    TClientDataSet *reports = dm.ksReportCDS.get();
    if (!reports || !reports->Active() || !kLocate(reports, QStringLiteral("ksReportId"), {Variant(ksReportId)}))
        return false;
    const QString direct = MetaText(reports, "DirectPrintUnavailable");
    // Only printing, purpose 2, can move to the server; a preview of the same report keeps request
    // 34 and runs here.
    if ((direct == QLatin1String("2") || direct == QLatin1String("3")) && Purpose == 2) {
        // The server reads the print mode of its own printing, as the grids send it.
        body.Set_kuaRequestTypeId(153);
        pp.Set_ReportPurpose(7);
        pp.Set_PrintMode(7);
        // The local Purpose remembers the switch, so the method stops after the server's answer
        // instead of running the report here as well.
        Purpose = 7;
    }
    // 4.
    if (!dm.DoServerRequest(request))
        return false;
    if (Purpose == 7)
        return true;
    TRunReportRequest run;
    run.ksViewId = ksViewId;
    run.ksReportId = ksReportId;
    run.PrintMode = PrintMode;
    // The print processor is fetched again from the request after the server call, so the run gets
    // what the request holds at that point.
    run.PrintProcessor = request.Body().PrintProcessor();
    run.Language = Language;
    RunReportById(run);
    return true;
}
