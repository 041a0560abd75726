/*
 * Prints the master and detail grids of a screen window as a list or as a report. PrintGridFrames
 * and both PrintIt methods end in PrintFrames, which applies the layouts' overrides, lets
 * GatherInput collect title, filters, sums and groupings for each printed frame, reloads the
 * frames, and then fills one printout record for ksDM to run. The Printing flag admits one print
 * at a time, and a scope guard clears it and cancels the overrides on every way out. The Sync
 * methods carry the position of a printed copy back to the frame's own dataset.
 */
#include "Client/screens/TGlavni.h"

#include "Client/grid/GridClipboard.h"
#include "Client/grid/GridMetadata.h"
#include "Client/grid/GridPrintHost.h"
#include "Client/grid/TGridFrame.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kOtherHelpers.h"
#include "Client/session/PFilterInfo.h"
#include "Client/session/TNameValueList.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/Variant.h"

#include <QComboBox>
#include <QTabBar>

#include <map>

namespace {

// What one printed frame contributes.
struct TFrameInput
{
    // Pairs of field name and grouping mode.
    TNameValueList GroupBy;
    QString Sums, Title, IconFields, FirstGroupField, QuickFilter;
    QStringList Filters;
    // Stays -1 for a frame that is not gathered.
    int ReportId = -1;
};

// Padding makes the text order of the map keys equal the numeric order: without it "10" would sort
// before "9".
QString IntToZeroPadded(int Value, int Digits) { return QStringLiteral("%1").arg(Value, Digits, 10, QLatin1Char('0')); }

// Collects what one frame adds to the printout. It moves the current rows of ksDM's view, layout
// and report tables, so callers must locate again before they read from those tables.
void GatherInput(TksDM &dm, TGridFrame *f, TFrameInput &in, int ksReportId, bool rightToLeft)
{
    in.GroupBy.SetText(f->Current_Diff_FGroupBy ? f->Current_Diff_FGroupBy->Text() : QString());
    dm.LocateView(f->Current_ksViewId, true);
    TClientDataSet *views = dm.ksViewCDS.get();
    in.IconFields = MetaText(views, "IconFields");
    // The title: the screen-view layout's caption, the layout's print caption, the view's caption.
    if (f->Current_ksScreenViewLayoutId != -1 && dm.ksScreenViewLayoutCDS->Active() &&
        kLocate(dm.ksScreenViewLayoutCDS.get(), QStringLiteral("ksScreenViewLayoutId"), {Variant(f->Current_ksScreenViewLayoutId)}))
        in.Title = MetaText(dm.ksScreenViewLayoutCDS.get(), "Caption");
    // Each later source is asked just when the title is still empty, so the first caption with
    // text wins.
    if (in.Title.isEmpty() && f->Current_ksLayoutId != -1 && dm.LocateLayout(f->Current_ksLayoutId))
        in.Title = MetaText(dm.ksLayoutCDS.get(), "Print_Caption");
    // Puts the view table on the frame's view for the Caption and Default_ksReportId reads that
    // follow.
    dm.LocateView(f->Current_ksViewId, true);
    if (in.Title.isEmpty())
        in.Title = MetaText(views, "Caption");
    // The report: the view's default one when it prints from the server's rows.
    in.ReportId = ksReportId;
    // The default report replaces the caller's id just when its row exists with DataSourceType
    // "1". PrintFrames still tests the caller's own id for the negative codes, so this cannot
    // change which frames are printed.
    const int byDefault = MetaNumber(views, "Default_ksReportId", -1);
    TClientDataSet *reports = dm.ksReportCDS.get();
    if (byDefault > 0 && reports->Active() && kLocate(reports, QStringLiteral("ksReportId"), {Variant(byDefault)}) &&
        MetaText(reports, "DataSourceType") == QLatin1String("1"))
        in.ReportId = byDefault;
    // Gives the chosen field and the typed text, as in "Name: abc".
    if (f->SimpleFilter && !f->SimpleFilter->currentText().isEmpty())
        in.QuickFilter = (f->SimpleFilterL ? f->SimpleFilterL->currentText() : QString()) + QStringLiteral(": ") +
                         f->SimpleFilter->currentText();
    // The visible filters with a value, by their index and then their view specification.
    std::map<QString, QString> described;
    for (PCustomFilterInfo *filter : std::as_const(f->Filters)) {
        // A filter that stands for the user's preference of its field describes that preference.
        QString value = filter->Value();
        if (value == QStringLiteral("§USERPREFERENCE§") || value == QStringLiteral("§USERPREFERENCEFIXED§"))
            value = dm.GetUserPreference(filter->FieldName);
        if (filter->Visible != QLatin1String("1") || value.isEmpty())
            continue;
        QString text;
        if (!rightToLeft)
            text = filter->Caption + QStringLiteral(": ");
        // The negation word goes between caption and value, and both the permission and the
        // setting must be "1".
        if (filter->NegationAllowed == QLatin1String("1") && filter->Negation == QLatin1String("1"))
            text += dm.DoLocalize(565, QStringLiteral("Razen")) + QLatin1Char(' ');
        // A typed value has no display text of its own: the value describes itself.
        const QString display = filter->ExecutedDisplayText.isEmpty() ? value : filter->ExecutedDisplayText;
        text += dm.TvoriFilterCaption(filter->FilterValueType, value, display);
        if (rightToLeft)
            text += QStringLiteral(" :") + filter->Caption;
        // Index 3 with specification 120 gives the key "000300000120", so the map sorts by index
        // first and by specification within it. Two filters with the same pair share a key, and
        // the later one replaces the earlier text.
        described[IntToZeroPadded(filter->FilterIndex, 4) + IntToZeroPadded(filter->ksViewSpecId, 8)] = text;
    }
    for (const auto &[key, text] : described)
        in.Filters << text;
    // The sums and the first grouping of the view's fields.
    QStringList sums;
    // Sums over fields the dataset does not hold are left out; the others are passed on as whole
    // name=value lines.
    if (f->Current_Diff_FSum)
        for (int i = 0; i < f->Current_Diff_FSum->Count(); ++i)
            if (f->ClientDataSet->FindField(f->Current_Diff_FSum->Name(i)))
                sums << f->Current_Diff_FSum->Lines().at(i);
    in.Sums = sums.join(QLatin1Char(';'));
    // Stops at the first field grouped with mode "1" or "2"; other modes are passed over.
    for (int i = 0; i < in.GroupBy.Count() && in.FirstGroupField.isEmpty(); ++i) {
        const QString mode = in.GroupBy.ValueFromIndex(i);
        if (mode == QLatin1String("1") || mode == QLatin1String("2"))
            in.FirstGroupField = in.GroupBy.Name(i);
    }
    // A grouping the filters make pointless is sent as mode "9".
    for (int i = 0; i < in.GroupBy.Count(); ++i)
        if (TGridScreenHost::DisabledGroupBy(f->Current_ksViewId, in.GroupBy.Name(i), f->Filters, f->Current_Diff_FGroupBy.get(),
                                             f->Current_Diff_FSum.get()))
            in.GroupBy.SetValue(in.GroupBy.Name(i), QStringLiteral("9"));
}

// Puts the quick filter first and the described filters after it in their sorted order. A frame
// without filters gives an empty text.
QString Description(const TFrameInput &in)
{
    QStringList parts;
    if (!in.QuickFilter.isEmpty())
        parts << in.QuickFilter;
    parts << in.Filters;
    return parts.join(QStringLiteral(", "));
}

} // namespace

void TGlavni::PrintGridFrames(TGridPrintJob &Job)
{
    // ReportFileName is handed over by reference, so the produced file name ends up in the job.
    PrintFrames(this, Job.ReportPurpose, Job.PrintMode, Job.ksReportId, Job.MasterFrame, Job.DetailFrame,
                Job.Language, Job.ReportFileName, Job.DocData);
}

void TGlavni::PrintIt(int ReportPurpose, int PrintMode, int ksReportId, TGridFrame *MasterFrame, TGridFrame *DetailFrame,
                      const QString &Language, QString &ReportFileName, const QString &DocData)
{
    PrintFrames(this, ReportPurpose, PrintMode, ksReportId, MasterFrame, DetailFrame, Language, ReportFileName, DocData);
}

void TGlavni::PrintIt(int ReportPurpose, bool Preview, int ksReportId, TGridFrame *MasterFrame, TGridFrame *DetailFrame,
                      const QString &Language)
{
    QString discarded;
    // A preview is print mode 1 and a direct print is 2. This form has no use for the file name,
    // so it is dropped.
    PrintIt(ReportPurpose, Preview ? 1 : 2, ksReportId, MasterFrame, DetailFrame, Language, discarded, QString());
}

// The one path behind the print entry points. Besides real report ids, ksReportId carries codes:
// -2 leaves the detail out, -3 leaves the master out, and -4 prints the master row by row with its
// details. Window may be null; the title fallback, the remembered values and the tab test are then
// skipped.
void TGlavni::PrintFrames(TGlavni *Window, int ReportPurpose, int PrintMode, int ksReportId, TGridFrame *MasterFrame,
                          TGridFrame *DetailFrame, const QString &Language, QString &ReportFileName,
                          const QString &DocData)
{
    if (!ksDM)
        return;
    TksDM &dm = *ksDM;
    // 1
    if (dm.Printing)
        return;
    // Set before any work, so a print requested while this one runs returns at the test above.
    dm.Printing = true;
    std::vector<std::pair<int, int>> savePoints; // (view overrides, layout overrides) per frame, master first
    // Runs on early returns and exceptions too. The overrides are undone in reverse, detail before
    // master and layout before view, because they were applied one on top of the other.
    const auto done = ScopeGuard([&dm, &savePoints] {
        dm.Printing = false;
        for (auto it = savePoints.rbegin(); it != savePoints.rend(); ++it) {
            try {
                dm.CancelViewSpecOverrides(it->second);
                dm.CancelViewOverrides(it->first);
            } catch (const std::exception &e) {
                // Nothing may leave the guard; a table closed meanwhile holds no overrides any more.
                dm._ClientLog(QStringLiteral("Print overrides not cancelled: ") + QString::fromUtf8(e.what()));
            }
        }
    });
    // 2
    const bool rightToLeft = dm.VariableText(QStringLiteral("BiDiMode")) == QLatin1String("2");
    const auto applyOverrides = [&dm, &savePoints](TGridFrame *f) {
        if (!dm.ksViewCDS->Active() || !dm.ksViewSpecCDS->Active())
            return;
        // The returned numbers are the marks the guard hands back to cancel just what this frame
        // added.
        const int views = dm.ApplyViewOverrides(f->Current_ksLayoutId);
        const int specs = dm.ApplyLayoutOverrides(f->Current_ksViewId, f->Current_ksLayoutId);
        savePoints.emplace_back(views, specs);
    };
    const auto refresh = [](TGridFrame *f) {
        // Frames with display types 2 to 5 or with edit fields keep their present rows; the others
        // are loaded again before printing.
        if ((f->DisplayType >= 2 && f->DisplayType <= 5) || !f->GridEditFields.isEmpty())
            return;
        f->DoRefreshDataSet(false, true, -1, true, false, false, -1, false, nullptr, -1);
    };
    // 3
    TFrameInput master, detail;
    const bool withMaster = MasterFrame && ksReportId != -3;
    if (withMaster) {
        applyOverrides(MasterFrame);
        // Comes after the overrides, so the view table is read with them in place.
        GatherInput(dm, MasterFrame, master, ksReportId, rightToLeft);
        refresh(MasterFrame);
    }
    int reportId = withMaster ? master.ReportId : ksReportId;
    // 4: a form the server prints.
    TClientDataSet *reports = dm.ksReportCDS.get();
    // This branch needs a report row with a nonzero ExcelFormPrint and a table without a
    // TemplateFile column.
    if (reportId > 0 && reports->Active() && kLocate(reports, QStringLiteral("ksReportId"), {Variant(reportId)}) &&
        !reports->FindField(QStringLiteral("TemplateFile")) && StrToIntDef(MetaText(reports, "ExcelFormPrint"), 0) != 0) {
        TGridFrame *printed = withMaster ? MasterFrame : DetailFrame;
        dm.SetToWorkRequest(34, printed ? printed->Current_ksViewId : -1, 1);
        const TXMLBody body = dm.WorkRequest.Body();
        const IXMLPrintProcessor pp = body.PrintProcessor();
        pp.Set_ksReportId(reportId);
        pp.Set_PrintMode(PrintMode);
        pp.Set_ReportPurpose(ReportPurpose);
        pp.Set_Language(Language);
        body.Set_ksProgramModuleId(printed ? printed->Current_ksProgramModuleId : -1);
        // A failed request ends the print here; the guard still clears the flag and cancels the
        // master's overrides. After a successful one the steps below go on.
        if (!dm.DoServerRequest(dm.WorkRequest, QString(), Window))
            return;
    }
    // 7
    const bool detailTabs = Window && Window->TabControlVisible(Window->DetailTabControl);
    const bool withDetail = DetailFrame && ksReportId != -2;
    if (withDetail) {
        applyOverrides(DetailFrame);
        GatherInput(dm, DetailFrame, detail, ksReportId, rightToLeft);
        refresh(DetailFrame);
        // The detail's own report counts just when the detail is printed alone.
        if (!withMaster)
            reportId = detail.ReportId;
    }
    QString filterDescription = withMaster ? Description(master) : QString();
    if (withDetail) {
        // Next to a master the detail adds its quick filter alone; printed by itself it gives its
        // full description.
        const QString d = withMaster ? detail.QuickFilter : Description(detail);
        if (!d.isEmpty())
            filterDescription += (filterDescription.isEmpty() ? QString() : QStringLiteral(", ")) + d;
    }
    // 8
    QString title = withMaster ? master.Title : QString();
    if (title.isEmpty() && withDetail)
        title = detail.Title;
    if (title.isEmpty() && Window)
        title = Window->NodeText;
    TksDM::TListPrintout p;
    p.PrintMode = PrintMode;
    p.Language = Language;
    p.Title = title;
    p.FilterDescription = filterDescription;
    p.RightToLeft = rightToLeft;
    p.MasterSums = master.Sums;
    p.DetailSums = detail.Sums;
    p.MasterIconFields = master.IconFields;
    p.DetailIconFields = detail.IconFields;
    p.FirstGroupField = withMaster ? master.FirstGroupField : detail.FirstGroupField;
    {
        // 6: font and orientation of the master's view.
        TGridFrame *first = withMaster ? MasterFrame : DetailFrame;
        // Located again because gathering the detail moved the view table to the detail's view.
        if (first && dm.LocateView(first->Current_ksViewId, false)) {
            p.FontName = MetaText(dm.ksViewCDS.get(), "Print_FontName");
            p.FontSize = MetaNumber(dm.ksViewCDS.get(), "Print_FontSize", 0);
        }
        p.Landscape = first && first->Print_Landscape == 1;
    }
    if (Window) {
        // The window keeps the values of its last print, taken from the frame that leads the
        // printout.
        Window->LastPrintGroupBy = (withMaster ? master : detail).GroupBy.Text();
        Window->LastPrintFilterDescription = filterDescription;
        Window->LastPrintTitle = title;
    }
    // 9
    if (ksReportId == -4 && MasterFrame) {
        // Stays on while the copy is printed; the guard below turns it off.
        MasterFrame->ForceUpdateDetail = true;
        TClientDataSet copy;
        copy.setObjectName(QStringLiteral("MasterClientDataSet"));
        // The clone shares the master's records but has its own position, so the printout can walk
        // it while the handler below decides how the frame's dataset follows.
        copy.CloneCursor(MasterFrame->ClientDataSet.get(), false, true);
        MasterFrame->SetupDataSet(&copy, false, false, false);
        // Declared after the copy and so run before the copy is destroyed, which keeps the handler
        // from outliving the dataset it hangs on.
        const auto back = ScopeGuard([MasterFrame, &copy] {
            copy.AfterScroll = nullptr;
            MasterFrame->ForceUpdateDetail = false;
        });
        // The frame passed as master can be the window's detail frame; its position must then go
        // to the detail's dataset.
        const bool isDetail = Window && MasterFrame == Window->DetailFrame;
        copy.AfterScroll = [Window, MasterFrame, isDetail](TDataSet *ds) {
            if (Window) {
                if (isDetail)
                    Window->SyncDetailRecNo(ds);
                else
                    Window->SyncMasterRecNo(ds);
                return;
            }
            TClientDataSet *real = MasterFrame->ClientDataSet.get();
            // The position is capped at the record count: with the copy on record 12 and 10 real
            // records, record 10 is taken.
            if (real->RecordCount() > 0)
                real->SetRecNo(qMin(ds->RecNo(), real->RecordCount()));
        };
        p.MasterDataSet = &copy;
        p.DetailDataSet = DetailFrame ? DetailFrame->ClientDataSet.get() : nullptr;
        p.DetailsPerMasterRow = true;
        ReportFileName = dm.VrstaDokPrint(p);
        return;
    }
    const auto runFor = [&](TGridFrame *printed, TGridFrame *withDetailFrame, int id, const QString &reportTitle) {
        p.Title = reportTitle;
        p.MasterDataSet = printed->ClientDataSet.get();
        p.DetailDataSet = withDetailFrame ? withDetailFrame->ClientDataSet.get() : nullptr;
        TClientDataSet *ds = printed->ClientDataSet.get();
        p.MasterLayoutId = printed->Current_ksLayoutId;
        p.FilterList = &printed->Filters;
        // The groupings must come from the frame being printed, which is the detail when that is
        // printed in the master's place.
        const TFrameInput &in = printed == MasterFrame ? master : detail;
        p.GroupBy.clear();
        for (int i = 0; i < in.GroupBy.Count(); ++i)
            p.GroupBy << in.GroupBy.Name(i);
        // The report walks through the rows, and the frame's scroll handler would otherwise run
        // for each of them. The guard puts the handler back even when the report raises.
        const TDataSetNotifyEvent afterScroll = ds->AfterScroll;
        ds->AfterScroll = nullptr;
        const auto attach = ScopeGuard([ds, afterScroll] { ds->AfterScroll = afterScroll; });
        const QString produced = dm.RunScreenReport(p, id, printed->Current_ksViewId, DocData);
        // An empty result leaves the caller's file name as it was.
        if (!produced.isEmpty())
            ReportFileName = produced;
    };
    // Code -2 and a positive id with a master go to the master, -3 and a positive id without one
    // to the detail. An id such as -1 matches neither and falls through to the plain list, master
    // first.
    const bool masterReport = ksReportId == -2 || (ksReportId > 0 && withMaster);
    const bool detailReport = ksReportId == -3 || (ksReportId > 0 && !withMaster);
    if (masterReport && MasterFrame) {
        runFor(MasterFrame, detailTabs ? DetailFrame : nullptr, reportId, title);
    } else if (detailReport && DetailFrame) {
        // The detail is printed in the master's place here, so its sums must stand in the master's
        // slot.
        p.MasterSums = detail.Sums;
        runFor(DetailFrame, nullptr, reportId, title);
    } else if (MasterFrame) {
        runFor(MasterFrame, detailTabs ? DetailFrame : nullptr, -1, title);
    } else if (DetailFrame) {
        p.MasterSums = detail.Sums;
        runFor(DetailFrame, nullptr, -1, title);
    }
}

// Moves the master's dataset to the record number of the given one, capped at the last record. A
// closed or empty dataset is left alone.
void TGlavni::SyncMasterRecNo(TDataSet *DataSet)
{
    if (!MasterFrame)
        return;
    TClientDataSet *real = MasterFrame->ClientDataSet.get();
    if (real->Active() && real->RecordCount() > 0)
        real->SetRecNo(qMin(DataSet->RecNo(), real->RecordCount()));
}

void TGlavni::SyncDetailRecNo(TDataSet *DataSet)
{
    // Follows the same rule as the master's version, for the detail frame.
    if (!DetailFrame)
        return;
    TClientDataSet *real = DetailFrame->ClientDataSet.get();
    if (real->Active() && real->RecordCount() > 0)
        real->SetRecNo(qMin(DataSet->RecNo(), real->RecordCount()));
}

// The leading colons pick the free function; without them the method would call itself.
void TGlavni::AddRecordToXML(const IXMLObjectList &ObjectList, TDataSet *DataSet, int ViewId, bool GetCompleteData)
{
    ::AddRecordToXML(ObjectList, DataSet, ViewId, GetCompleteData);
}
