// The form's report menus: print, preview and e-mail of the edited record or of a foreign one (another
// view and position), and the report call that asks the server for the data and runs the report.
#include "Client/edit/TClientEdit.h"

#include "Client/grid/GridMetadata.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/session/TksDM.h"
#include "Client/session/kServerPrinting.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/Variant.h"
#include "Platform/ui/ExitVeto.h"
#include "Platform/data/Field.h"

#include <QAbstractButton>
#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QPushButton>

namespace {

// Only the top level of the menu is read, and separators and submenu entries are skipped. The size
// of the result decides what the callers do: none gives a message, one runs at once, more open the
// popup. A null menu yields an empty list.
QList<QAction *> ReportMenuItems(const QMenu *Menu)
{
    QList<QAction *> items;
    if (Menu)
        for (QAction *a : Menu->actions())
            if (!a->isSeparator() && !a->menu())
                items << a;
    return items;
}

// The item's "Tag" property carries the report id that is later sent as ksReportId. A null object
// or an item without that property gives 0.
int ReportItemTag(const QObject *o) { return o ? o->property("Tag").toInt() : 0; }

// A popup's item runs after the menu has closed, outside any caller that could report its error.
void GuardedReportItem(const QObject *Item, const std::function<void()> &Handler)
{
    // Qt does not support exceptions that leave a handler through its event loop, so everything is
    // caught here, including types not derived from std::exception.
    try {
        Handler();
    } catch (...) {
        ReportUiError(std::current_exception(), UiActionText(Item));
    }
}

} // namespace

// Gives the button's lower left corner in screen coordinates. The button's x and y are relative to
// its parent, so the mapping holds for a direct child of ButtonsPanel: a button at (40, 2) with
// height 24 maps the panel point (40, 26). Without the button or the panel, the menu opens at the
// mouse.
QPoint TClientEdit::BelowToolbarButton(const char *Name) const
{
    const QPushButton *b = ToolbarButton(QString::fromLatin1(Name));
    if (!b || !ButtonsPanel)
        return QCursor::pos();
    return ButtonsPanel->mapToGlobal(QPoint(b->x(), b->y() + b->height()));
}

// Creates the menu on first use, with the form as its owner. Print, preview and e-mail share this
// one instance, so each opening has to set its target properties and items anew.
QMenu *TClientEdit::EnsurePrintPopup()
{
    if (!PrintPopup) {
        PrintPopup = new QMenu(this);
        PrintPopup->setObjectName(QStringLiteral("PrintPopup"));
    }
    return PrintPopup;
}

// The two -1 values are placeholders: with OwnRecord true, ShowReportMenu replaces them with the
// request's master view and position.
void TClientEdit::PrintBtnClick(QObject *Sender) { ShowPrintMenu(Sender, BelowToolbarButton("PrintBtn"), true, -1, -1); }

void TClientEdit::PreviewBtnClick(QObject *Sender)
{
    ShowPreviewMenu(Sender, BelowToolbarButton("PreviewBtn"), true, -1, -1);
}

void TClientEdit::ShowPreviewMenu(QObject *Sender, const QPoint &ScreenPoint, bool OwnRecord, int ksViewId,
                                  int ViewPosition)
{
    ShowReportMenu(1, ScreenPoint, OwnRecord, ksViewId, ViewPosition);
}

void TClientEdit::ShowPrintMenu(QObject *Sender, const QPoint &ScreenPoint, bool OwnRecord, int ksViewId,
                                int ViewPosition)
{
    ShowReportMenu(2, ScreenPoint, OwnRecord, ksViewId, ViewPosition);
}

// A false result stops the report. It is asked before a menu is built and again in DoPrintReport,
// because the popup does not block and the record can change before an item is chosen.
bool TClientEdit::SaveBeforeReport() { return SaveData(-1, true, true, -1, false, true); }

void TClientEdit::ShowReportMenu(int ReportPurpose, const QPoint &ScreenPoint, bool OwnRecord, int ksViewId,
                                 int ViewPosition)
{
    if (!ksDM)
        return;
    TksDM &dm = *ksDM;
    // 1, 2
    if (!ciTestExit() || !SaveBeforeReport())
        return;
    // 3: the own record's data set, or the foreign one fetched for the menu's conditions alone.
    const IXMLBody body = Request.Body();
    // Example: with master view 12 and position 500, a call for (12, 500) keeps the form's own
    // data set even when OwnRecord is false, while (12, 501) fetches a foreign one.
    TClientDataSet *used = ClientDataSet.get();
    std::unique_ptr<TClientDataSet> foreign;
    if (OwnRecord) {
        ksViewId = body.Master_ksViewId();
        ViewPosition = body.MasterViewPosition();
    } else if (ksViewId != body.Master_ksViewId() || ViewPosition != body.MasterViewPosition()) {
        foreign = dm.GetForeignData(ksViewId, ViewPosition, this);
        ++ForeignFetches;
        used = foreign.get();
    }
    // 4
    QMenu *menu = EnsurePrintPopup();
    // Clears the target left by the previous opening. A "DesignInfo" of 0 means the own record to
    // RunMenuItem, so a menu that ends up empty does not keep pointing at an earlier foreign
    // record.
    menu->setProperty("Tag", 0);
    menu->setProperty("DesignInfo", 0);
    TksDM::TAddReports a;
    a.ksViewId = ksViewId;
    a.ksLayoutId = -1;
    a.ForEdit = true;
    a.ReportPurpose = ReportPurpose;
    a.ksScreenViewId = -1;
    a.AddDataSetSourceTypeReports = false;
    a.AddCurrentRowSourceTypeReports = true;
    a.DoClear = true;
    a.DataSet = used;
    a.Menu = menu;
    a.ksObjectId = FObjectId;
    // The purpose is captured by value because the menu's items call this after the function has
    // returned.
    const auto click = [this, ReportPurpose](QObject *Item) {
        if (ReportPurpose == 1)
            PreviewItemClick(Item);
        else
            PrintItemClick(Item);
    };
    // Only the popup's items get the guarded wrapper. A single item is run further down through
    // the bare click, so its exception reaches the caller of this method.
    a.OnClick = [click](QObject *Item) { GuardedReportItem(Item, [&] { click(Item); }); };
    if (used)
        dm.AddEditReports(a);
    else
        menu->clear();
    // Without a data set the menu was cleared just before, so items from an earlier opening cannot
    // be taken for current ones.
    const QList<QAction *> items = ReportMenuItems(menu);
    // 5
    if (items.isEmpty()) {
        ShowInfoBox(ReportPurpose == 1 ? dm.DoLocalize(752, QStringLiteral("Izpis ni možen."))
                                       : dm.DoLocalize(749, QStringLiteral("Izpis ni možen.")));
        return;
    }
    // 6; 7: the foreign data set goes with this scope, the menu's items need only its target.
    menu->setProperty("DesignInfo", ksViewId);
    // On the menu itself "Tag" is the view position, while on an item it is the report id. Both
    // menu properties must be set before the single item is run, since RunMenuItem reads them
    // straight away.
    menu->setProperty("Tag", ViewPosition);
    if (items.size() == 1)
        click(items.first());
    else
        menu->popup(ScreenPoint);
}

// The target is read from the menu at click time. With "DesignInfo" 12 and "Tag" 500 the report
// runs for view 12, position 500; a view of 0 or less falls back to the request's master record.
void TClientEdit::RunMenuItem(QObject *Sender, int ReportPurpose, int PrintMode)
{
    const QMenu *menu = EnsurePrintPopup();
    const int view = menu->property("DesignInfo").toInt();
    if (view <= 0)
        PrintOwnRecordReport(ReportPurpose, PrintMode, ksDM->Language, ReportItemTag(Sender));
    else
        PrintReport(ReportPurpose, PrintMode, ReportItemTag(Sender), view, menu->property("Tag").toInt(), ksDM->Language);
}

void TClientEdit::PreviewItemClick(QObject *Sender) { RunMenuItem(Sender, 1, 1); }

void TClientEdit::PrintItemClick(QObject *Sender) { RunMenuItem(Sender, 2, 2); }

// Works on the own record whatever the menu's target properties hold.
void TClientEdit::EmailItemClick(QObject *Sender) { PrintOwnRecordReport(5, 5, ksDM->Language, ReportItemTag(Sender)); }

// Drops the produced file name, which DoPrintReport fills only for print mode 4.
void TClientEdit::PrintReport(int ReportPurpose, int PrintMode, int ksReportId, int ksViewId, int ViewPosition,
                              const QString &Language)
{
    QString dropped;
    DoPrintReport(ReportPurpose, PrintMode, ksReportId, ksViewId, ViewPosition, Language, dropped, QString());
}

void TClientEdit::PrintOwnRecordReport(int ReportPurpose, int PrintMode, const QString &Language, int ksReportId)
{
    const IXMLBody body = Request.Body();
    PrintReport(ReportPurpose, PrintMode, ksReportId, body.Master_ksViewId(), body.MasterViewPosition(), Language);
}

// Saves, fills the shared work request, asks the server and then runs the report. It returns
// without a result when saving fails, the report is not in ksReportCDS or the server request
// fails; ResultFileName then keeps the caller's value.
void TClientEdit::DoPrintReport(int ReportPurpose, int PrintMode, int ksReportId, int ksViewId, int ViewPosition,
                                const QString &Language, QString &ResultFileName, const QString &ClientData)
{
    TksDM &dm = *ksDM;
    // 1
    if (!SaveBeforeReport())
        return;
    // 2
    SetHourglassCursor();
    IXMLRequest &work = dm.WorkRequest;
    // 11: the shared work request is left without this report whatever happens below.
    const auto reset = ScopeGuard([&dm] {
        SetDefaultCursor();
        const IXMLBody body = dm.WorkRequest.Body();
        const IXMLPrintProcessor pp = body.PrintProcessor();
        pp.Set_ksReportId(-1);
        pp.Print_Id().Clear();
        pp.PrintField().Clear();
        pp.PrintTable().Clear();
        body.Set_Original_ksProgTreeId(-1);
        body.GlobalFilterValues().Clear();
    });
    // 3, 4
    dm.SetToWorkRequest(34, ksViewId, 1);
    {
        const IXMLBody body = work.Body();
        const IXMLPrintProcessor pp = body.PrintProcessor();
        pp.Set_ksReportId(ksReportId);
        pp.Set_PrintMode(PrintMode);
        pp.Set_ReportPurpose(ReportPurpose);
        pp.Set_Language(Language);
        pp.Print_Id().Clear();
        // The list was cleared first, so the request names exactly this one position.
        pp.Print_Id().Add(ViewPosition);
        // 5
        dm.AddAllGlobalFilters(work);
        // 6
        body.Set_Original_ksProgTreeId(StrToIntDef(Request.Body().ChildValue("Original_ksProgTreeId").trimmed(), -1));
    }
    // 7
    TClientDataSet *reports = dm.ksReportCDS.get();
    // Besides checking that the report exists, this moves ksReportCDS to its row, which the
    // MetaText call below reads.
    if (!reports || !reports->Active() || !kLocate(reports, QStringLiteral("ksReportId"), {Variant(ksReportId)}))
        return;
    // 8: a report the server must print itself never prints here.
    const QString direct = MetaText(reports, "DirectPrintUnavailable").trimmed();
    // Only print mode 2 is redirected: a report marked "2" goes out as mode 7, while its preview
    // in mode 1 stays as it is. The local PrintMode changes too, so the method ends after the
    // server's reply.
    if ((direct == QLatin1String("2") || direct == QLatin1String("3")) && PrintMode == 2) {
        PrintMode = 7;
        work.Body().Set_kuaRequestTypeId(153);
        work.Body().PrintProcessor().Set_PrintMode(7);
    }
    // 9
    if (!dm.DoServerRequest(work, QString(), this))
        return;
    // 10
    if (PrintMode == 7)
        return;
    TRunReportRequest run;
    run.ksViewId = ksViewId;
    run.ksReportId = ksReportId;
    run.PrintMode = PrintMode;
    run.Language = Language;
    // The reply's body, with its MasterFieldValues, travels with its print processor.
    run.PrintProcessor = work.Body().PrintProcessor();
    run.DocData = ClientData;
    // Runs while the reset guard is still pending, so the print processor is emptied only after
    // the report has finished.
    const QString produced = RunReportById(run);
    if (PrintMode == 4)
        ResultFileName = produced;
}

// Follows the same steps as ShowReportMenu, but for the own record only, with 5 as both purpose
// and print mode.
void TClientEdit::EmailDocBtnClick(QObject *Sender)
{
    if (!ksDM)
        return;
    TksDM &dm = *ksDM;
    // 1
    if (!ciTestExit() || !SaveBeforeReport())
        return;
    // 2
    const QPoint at = BelowToolbarButton("EmailDocBtn");
    QMenu *menu = EnsurePrintPopup();
    menu->setProperty("Tag", 0);
    menu->setProperty("DesignInfo", 0);
    TksDM::TAddReports a;
    a.ksViewId = Request.Body().Master_ksViewId();
    a.ForEdit = true;
    a.ReportPurpose = 5;
    a.AddDataSetSourceTypeReports = false;
    a.AddCurrentRowSourceTypeReports = true;
    a.DataSet = ClientDataSet.get();
    a.Menu = menu;
    a.ksObjectId = FObjectId;
    a.OnClick = [this](QObject *Item) { GuardedReportItem(Item, [&] { EmailItemClick(Item); }); };
    dm.AddEditReports(a);
    const QList<QAction *> items = ReportMenuItems(menu);
    // 3
    if (items.size() == 1)
        PrintOwnRecordReport(5, 5, dm.Language, ReportItemTag(items.first()));
    else if (items.size() > 1)
        menu->popup(at);
    else
        ShowInfoBox(dm.DoLocalize(758, QStringLiteral("Za izbrani zapis akcija ni mogoča.")));
}

// Reads the activity's settings from ksObjectActivityCDS, so that data set must already stand on
// the wanted activity, and ksDM must exist.
void TClientEdit::RunReportActivity(int Kind, QObject *Sender)
{
    // Kind 13 prints, 14 previews: the activity's report for its view and position, or the menu there.
    TksDM &dm = *ksDM;
    TClientDataSet *acts = dm.ksObjectActivityCDS.get();
    TClientDataSet *ds = ClientDataSet.get();
    const IXMLBody body = Request.Body();
    // A number, or the name of a record field holding it; fallback when empty.
    const auto valueOf = [ds](const QString &Text, int Fallback) {
        const QString t = Text.trimmed();
        if (t.isEmpty())
            return Fallback;
        bool number = false;
        const int n = t.toInt(&number);
        if (number)
            return n;
        const TField *f = ds && ds->Active() ? ds->FindField(t) : nullptr;
        return f ? StrToIntDef(f->AsString().trimmed(), Fallback) : Fallback;
    };
    // The view is settled in layers: the request's master view, then the activity's own ksViewId,
    // then the RunAs field if there is one.
    int view = MetaNumber(acts, "ksViewId", body.Master_ksViewId());
    if (MetaHas(acts, "RunAs_ksViewId_Field"))
        view = valueOf(MetaText(acts, "RunAs_ksViewId_Field"), view);
    const int position = valueOf(MetaText(acts, "RunAs_PositionField"), body.MasterViewPosition());
    const QString code = MetaText(acts, "RunAs_ActionCode").trimmed();
    const int purpose = Kind == 13 ? 2 : 1;
    if (!code.isEmpty()) {
        const int report = valueOf(code, -1);
        TClientDataSet *reports = dm.ksReportCDS.get();
        // Looking the report up first means an unknown id ends here, before PrintReport would save
        // the record. A given action code never leads to the menu.
        if (reports && reports->Active() && kLocate(reports, QStringLiteral("ksReportId"), {Variant(report)}))
            PrintReport(purpose, purpose, report, view, position, dm.Language);
        return;
    }
    // An activity's own button opens the menu below itself; a menu item or the toolbar, the toolbar's.
    auto *button = qobject_cast<QAbstractButton *>(Sender);
    if (button && button->parentWidget() != ButtonsPanel) {
        const QPoint at = button->mapToGlobal(QPoint(0, button->height()));
        // Compares the resolved target with the master record, so an activity that points back at
        // the edited record is treated as the own one.
        const bool own = view == body.Master_ksViewId() && position == body.MasterViewPosition();
        if (Kind == 13)
            ShowPrintMenu(Sender, at, own, view, position);
        else
            ShowPreviewMenu(Sender, at, own, view, position);
        return;
    }
    if (Kind == 13)
        PrintBtnClick(Sender);
    else
        PreviewBtnClick(Sender);
}
