// The report items of the grids' menus: the view's reports that fit a purpose, and the module's table
// printouts.
#include "Client/grid/GridMetadata.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kOtherHelpers.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/Variant.h"

#include <QAction>
#include <QMenu>

namespace {

bool IsOneOf(const QString &Value, std::initializer_list<const char *> Values)
{
    for (const char *v : Values)
        if (Value == QLatin1String(v))
            return true;
    return false;
}

class TReportFill
{
public:
    TReportFill(TksDM &dm, TksDM::TAddReports &args, TClientDataSet *table = nullptr)
        : dm(dm), a(args), Table(table ? table : dm.ksReportCDS.get())
    {
    }

    void Clear()
    {
        a.Added = 0;
        if (a.Menu && a.DoClear)
            a.Menu->clear();
    }

    // A separator before the first new item of a menu that already has items.
    void Item(const QString &Caption, int Tag, const std::function<void(QObject *)> &Click)
    {
        if (!a.Menu)
            return;
        if (a.Added == 0 && !a.Menu->isEmpty() && !a.DoClear) {
            QAction *line = a.Menu->addSeparator();
            line->setProperty("Tag", -1);
        }
        QAction *item = a.Menu->addAction(Caption);
        item->setObjectName(QStringLiteral("ReportItem%1").arg(Tag));
        item->setProperty("Tag", Tag);
        QObject::connect(item, &QAction::triggered, item, [item, Click] {
            if (Click)
                Click(item);
        });
        ++a.Added;
    }

    // The report rules of the current report row; Locked: the record's documents are locked.
    bool Fits(bool Locked) const
    {
        TClientDataSet *r = Table;
        if (a.ForEdit && MetaText(r, "ShowOnEdit") == QLatin1String("0"))
            return false;
        const QString object = MetaText(r, "View_ksObjectId").trimmed();
        if (!object.isEmpty() && StrToIntDef(object, -2) != a.ksObjectId)
            return false;
        const QString source = MetaText(r, "DataSourceType");
        if ((source == QLatin1String("1") && !a.AddCurrentRowSourceTypeReports) ||
            (source == QLatin1String("2") && !a.AddDataSetSourceTypeReports))
            return false;
        if (MetaText(r, "ReportType") == QLatin1String("9") || MetaText(r, "Visible") == QLatin1String("0"))
            return false;
        const int p = a.ReportPurpose;
        const QString excel = MetaText(r, "ExcelFormPrint");
        const bool lockedOut = Locked && MetaText(r, "LockDocFromRefObject") != QLatin1String("0");
        if (p == 3 && (!MetaHas(r, "GenerateDocument") || MetaText(r, "GenerateDocument") != QLatin1String("1") ||
                       IsOneOf(excel, {"3", "6", "4"}) || lockedOut))
            return false;
        if (p == 4 && (!MetaHas(r, "GenerateDocument") || MetaText(r, "GenerateDocument") != QLatin1String("1") ||
                       lockedOut || !IsOneOf(excel, {"3", "6", "4"})))
            return false;
        if (MetaHas(r, "DirectPrintUnavailable")) {
            const QString d = MetaText(r, "DirectPrintUnavailable");
            if ((d == QLatin1String("1") && p != 3 && p != 4 && p != 5) ||
                (d == QLatin1String("3") && (p == 3 || p == 4 || p == 5)) ||
                (d == QLatin1String("4") && p != 3))
                return false;
        }
        if (p == 5 && MetaHas(r, "SendByEmail") && !IsOneOf(MetaText(r, "SendByEmail"), {"1", "2"}))
            return false;
        if (a.DataSet && MetaHas(r, "VisConstraintFields") && !MetaText(r, "VisConstraintFields").trimmed().isEmpty() &&
            !dm.ZapisIzpolnjujePogoje(a.DataSet, MetaText(r, "VisConstraintFields"), true, a.Filters, nullptr, p))
            return false;
        return true;
    }

    void AddReportRow()
    {
        TClientDataSet *r = Table;
        const bool grid = MetaText(r, "DataSourceType") == QLatin1String("2") && a.AddDataSetSourceTypeReports;
        Item(a.AddCaption + MetaText(r, "Caption"), MetaNumber(r, "ksReportId", -1), grid ? a.GridOnClick : a.OnClick);
    }

    TksDM &dm;
    TksDM::TAddReports &a;
    TClientDataSet *Table;
};

} // namespace

void TksDM::AddEditReports(TAddReports &Args)
{
    TReportFill fill(*this, Args);
    fill.Clear();
    TClientDataSet *reports = ksReportCDS.get();
    if (!reports->Active() || !LocateView(Args.ksViewId, false))
        return;
    bool locked = false;
    // A view table without the status column locks nothing.
    const QString statusField = MetaHas(ksViewCDS.get(), "StatusField") ? MetaText(ksViewCDS.get(), "StatusField") : QString();
    if (!statusField.isEmpty() && Args.DataSet && Args.DataSet->Active() && !Args.DataSet->IsEmpty()) {
        const int status = GetRealObjectStatusId(Args.DataSet, Args.ksObjectId, statusField, false);
        if (status != -1 && kLocate(ksObjectStatusCDS.get(), QStringLiteral("ksObjectStatusId"), {Variant(status)}))
            locked = MetaText(ksObjectStatusCDS.get(), "LockDocumentation") == QLatin1String("1");
    }
    int available = 1;
    TClientDataSet *screenViews = ksScreenViewCDS.get();
    if (Args.ksScreenViewId != -1 && screenViews->Active() && MetaHas(screenViews, "AvailableReports") &&
        kLocate(screenViews, QStringLiteral("ksScreenViewId"), {Variant(Args.ksScreenViewId)}))
        available = MetaNumber(screenViews, "AvailableReports", 1);
    if (available == 0)
        return;
    std::vector<int> candidates;
    if (available == 2) {
        TClientDataSet *links = ksScreenViewReportCDS.get();
        bool more = links->Active() && kLocate(links, QStringLiteral("ksScreenViewId"), {Variant(Args.ksScreenViewId)});
        for (; more && !links->Eof() && MetaNumber(links, "ksScreenViewId", -1) == Args.ksScreenViewId; links->Next())
            candidates.push_back(MetaNumber(links, "ksReportId", -1));
    } else {
        bool more = kLocate(reports, QStringLiteral("ksViewId"), {Variant(Args.ksViewId)});
        for (; more && !reports->Eof() && MetaNumber(reports, "ksViewId", -1) == Args.ksViewId; reports->Next())
            candidates.push_back(MetaNumber(reports, "ksReportId", -1));
    }
    for (int id : candidates)
        if (kLocate(reports, QStringLiteral("ksReportId"), {Variant(id)}) &&
            MetaNumber(reports, "ksViewId", -1) == Args.ksViewId && fill.Fits(locked))
            fill.AddReportRow();
}

void TksDM::AddEditReportsNew(TAddReports &Args, TClientDataSet *reportsCDS)
{
    TReportFill fill(*this, Args, reportsCDS);
    fill.Clear();
    if (!reportsCDS || !reportsCDS->Active())
        return;
    // The edit's own reports, as the server listed them for its record.
    const bool byView = MetaHas(reportsCDS, "ksViewId");
    for (reportsCDS->First(); !reportsCDS->Eof(); reportsCDS->Next()) {
        const int view = byView ? MetaNumber(reportsCDS, "ksViewId", -1) : -1;
        if (view != -1 && view != Args.ksViewId)
            continue;
        if (fill.Fits(false))
            fill.AddReportRow();
    }
}

void TksDM::AddDMxReports(TAddReports &Args)
{
    TReportFill fill(*this, Args);
    fill.Clear();
    int availability = 0;
    if (Args.AddDefaultReports) {
        availability = 1;
        TClientDataSet *screenViews = ksScreenViewCDS.get();
        if (Args.ksScreenViewId != -1 && screenViews->Active() && MetaHas(screenViews, "DefaultReportAvail") &&
            kLocate(screenViews, QStringLiteral("ksScreenViewId"), {Variant(Args.ksScreenViewId)}))
            availability = MetaNumber(screenViews, "DefaultReportAvail", 1);
        TClientDataSet *tabs = ksEditTabCDS.get();
        if (Args.ksEditTabId != -1 && tabs->Active() && MetaHas(tabs, "DefaultReportAvail") &&
            LocateEditTab(-1, Args.ksEditTabId))
            availability = MetaNumber(tabs, "DefaultReportAvail", 1);
    }
    if (!LocateView(Args.ksViewId, false))
        return;
    TClientDataSet *reports = ksReportCDS.get();
    QString caption = DoLocalize(567, QStringLiteral("Izpis tabele"));
    int layoutReport = -1;
    if (Args.ksLayoutId != -1 && MetaHas(ksLayoutCDS.get(), "Default_ksReportId") && LocateLayout(Args.ksLayoutId)) {
        layoutReport = MetaNumber(ksLayoutCDS.get(), "Default_ksReportId", -1);
        if (layoutReport != -1 && reports->Active() &&
            kLocate(reports, QStringLiteral("ksReportId"), {Variant(layoutReport)}))
            caption = MetaText(reports, "Caption");
        else
            layoutReport = -1;
    }
    if (Args.ReportPurpose == 5) {
        // Mail needs a report that can be mailed.
        bool found = false;
        if (layoutReport != -1) {
            found = kLocate(reports, QStringLiteral("ksReportId"), {Variant(layoutReport)});
        } else if (reports->Active()) {
            const bool grouped = !Args.FGroupBy.trimmed().isEmpty() &&
                                 !(Args.DataSet && Args.DataSet->FindField(QStringLiteral("Total_Ord")));
            const QString code = JoinWithUnderscore(QString::fromLatin1(grouped ? "DEFAULT_REPORT" : "DEFAULT_REPORT_RV"),
                                                    Language);
            found = kLocate(reports, QStringLiteral("Code"), {Variant(code)});
        }
        if (!found || MetaText(reports, "ReportType") != QLatin1String("8") ||
            !IsOneOf(MetaText(reports, "SendByEmail"), {"1", "2"}))
            return;
    }
    if (availability == 1 || availability == 2)
        fill.Item(caption, Args.IsMaster ? -2 : -3, Args.GridOnClick);
    if (Args.AddMasterDetailPrint && availability == 2)
        fill.Item(DoLocalize(568, QStringLiteral("Izpis glavne in podrejene tabele")), -4, Args.GridOnClick);
}
