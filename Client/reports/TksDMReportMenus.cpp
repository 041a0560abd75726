// The report items of the grids' and edit forms' menus: the view's reports that fit a purpose, and the
// module's table printouts; and which filter fields are shown.
#include "Client/grid/GridMetadata.h"
#include "Client/grid/kFilterValueText.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kOtherHelpers.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/Variant.h"

#include <QAction>
#include <QMenu>

#include <set>

namespace {

// Compares the whole text, case included, so an empty field matches none of the lists used here.
bool MenuIsOneOf(const QString &Value, std::initializer_list<const char *> Values)
{
    for (const char *v : Values)
        if (Value == QLatin1String(v))
            return true;
    return false;
}

// Shared by the three menu fillers below. Clear must run before the first Item, Fits judges the
// row on which Table stands, and AddReportRow turns that same row into an item. It holds
// references to the data module and the arguments, so it must not outlive them.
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
        if (a.DoClear) {
            if (a.Menu)
                a.Menu->clear();
            if (a.MenuItem)
                a.MenuItem->clear();
        }
        // Taken after the clearing, so a menu just emptied counts as having no items and gets no
        // separator at its top.
        hadItems[0] = a.Menu && !a.Menu->isEmpty();
        hadItems[1] = a.MenuItem && !a.MenuItem->isEmpty();
    }

    // The item in each menu given, a separator before the first new item of a menu that already has items.
    void Item(const QString &Caption, int Tag, const std::function<void(QObject *)> &Click)
    {
        QMenu *menus[2] = {a.Menu, a.MenuItem};
        for (int m = 0; m < 2; ++m) {
            QMenu *menu = menus[m];
            if (!menu)
                continue;
            if (a.Added == 0 && hadItems[m]) {
                QAction *line = menu->addSeparator();
                // The separator carries -1, while reports carry their ksReportId and the table
                // printouts -2 to -4.
                line->setProperty("Tag", -1);
                line->setData(-1);
            }
            QAction *item = menu->addAction(Caption);
            item->setObjectName(QStringLiteral("ReportItem%1").arg(Tag));
            item->setProperty("Tag", Tag);
            item->setData(Tag);
            // The action is its own context object, so the connection ends with it. Click is
            // copied, because the reference passed in is gone by the time the user picks the item.
            QObject::connect(item, &QAction::triggered, item, [item, Click] {
                if (Click)
                    Click(item);
            });
        }
        // Raised once per report and only after both menus are served; raised inside the loop, it
        // would deny the second menu its separator.
        ++a.Added;
    }

    // The item rules of the current report row; Locked: the record's documents are locked.
    bool Fits(bool Locked) const
    {
        // Judges the row that is current now, so the caller locates the report first. The first
        // rule that fails hides the report.
        TClientDataSet *r = Table;
        if (a.ForEdit && MetaText(r, "ShowOnEdit") == QLatin1String("0"))
            return false;
        // The default report has had its turn before the other candidates; this keeps it from
        // appearing a second time.
        if (RememberedDefault != -1 && MetaNumber(r, "ksReportId", -1) == RememberedDefault)
            return false;
        const QString object = MetaText(r, "View_ksObjectId").trimmed();
        // An empty View_ksObjectId fits every object. Text that is no number becomes -2, so it
        // does not match an object id of -1.
        if (!object.isEmpty() && StrToIntDef(object, -2) != a.ksObjectId)
            return false;
        const QString source = MetaText(r, "DataSourceType");
        if ((source == QLatin1String("1") && !a.AddCurrentRowSourceTypeReports) ||
            (source == QLatin1String("2") && !a.AddDataSetSourceTypeReports))
            return false;
        if (MetaText(r, "ReportType") == QLatin1String("9") || MetaText(r, "Visible") == QLatin1String("0"))
            return false;
        if (!FitsPurpose(Locked))
            return false;
        const int p = a.ReportPurpose;
        // Example: for purpose 5 the values 3 and 4 hide the report and 1 lets it through; for
        // purpose 2 the values 1 and 4 hide it and 3 lets it through. A table without this column
        // sets no limit.
        if (MetaHas(r, "DirectPrintUnavailable")) {
            const QString d = MetaText(r, "DirectPrintUnavailable");
            if ((d == QLatin1String("1") && p != 3 && p != 4 && p != 5) ||
                (d == QLatin1String("3") && (p == 3 || p == 4 || p == 5)) ||
                (d == QLatin1String("4") && MenuIsOneOf(QString::number(p), {"1", "2", "4", "5", "6"})))
                return false;
        }
        if (p == 5 && MetaHas(r, "SendByEmail") && !MenuIsOneOf(MetaText(r, "SendByEmail"), {"1", "2"}))
            return false;
        // The conditions are tested on a record, so without a DataSet they do not hide the report.
        if (a.DataSet && MetaHas(r, "VisConstraintFields") && !MetaText(r, "VisConstraintFields").trimmed().isEmpty() &&
            !dm.ZapisIzpolnjujePogoje(a.DataSet, MetaText(r, "VisConstraintFields"), true, a.Filters, nullptr, p))
            return false;
        return true;
    }

    // Purposes 3 (generate a document) and 4 (attach one): reports that generate documents, by their
    // Office kind; locked documents only from reports that ignore the lock.
    bool FitsPurpose(bool Locked) const
    {
        TClientDataSet *r = Table;
        const int p = a.ReportPurpose;
        if (p != 3 && p != 4)
            return true;
        // Here a missing column means no, unlike the optional columns in Fits, where it means no
        // limit.
        if (!MetaHas(r, "GenerateDocument") || MetaText(r, "GenerateDocument") != QLatin1String("1"))
            return false;
        // Only an explicit 0 ignores the lock; an empty field keeps the report hidden for a locked
        // record.
        if (Locked && MetaText(r, "LockDocFromRefObject") != QLatin1String("0"))
            return false;
        const bool attachable = MenuIsOneOf(MetaText(r, "ExcelFormPrint"), {"3", "6", "4"});
        // The two purposes split the generating reports between them, so a given report fits one
        // of them and not the other.
        return p == 3 ? !attachable : attachable;
    }

    // Checks nothing about whether the report is wanted; callers decide that first, with Fits or
    // with rules of their own.
    void AddReportRow()
    {
        TClientDataSet *r = Table;
        // Chooses the click handler: DataSourceType 2 goes to GridOnClick if those reports were
        // asked for and the module structure check passes, everything else to OnClick.
        const bool grid = MetaText(r, "DataSourceType") == QLatin1String("2") && a.AddDataSetSourceTypeReports &&
                          dm.CheckModuleStructure(2, QStringLiteral("001.080"));
        Item(a.AddCaption + MetaText(r, "Caption"), MetaNumber(r, "ksReportId", -1), grid ? a.GridOnClick : a.OnClick);
    }

    TksDM &dm;
    TksDM::TAddReports &a;
    TClientDataSet *Table;
    // Id of the report already handled as the default, which Fits then refuses; -1 while there is
    // none.
    int RememberedDefault = -1;
    // Index 0 belongs to Menu and 1 to MenuItem, the same order as the array in Item.
    bool hadItems[2] = {false, false};
};

} // namespace

bool TksDM::FilterJeVisible(const PCustomFilterInfo *FilterInfo, bool DDMode) const
{
    return FilterIsShown(FilterInfo, DDMode);
}

bool TksDM::FilterJeVisible(const TClientDataSet *VSCDS, bool DDMode) const
{
    if (!VSCDS || !VSCDS->FindField(QStringLiteral("FilterVisible")))
        return false;
    const QString v = MetaText(VSCDS, "FilterVisible");
    // 1 shows the field in both modes, 2 only outside DDMode and 3 only in it; other values, an
    // empty one too, hide it.
    return v == QLatin1String("1") || (v == QLatin1String("2") && !DDMode) || (v == QLatin1String("3") && DDMode);
}

// Starts at the given screen view, follows the screen views that lend it reports and adds what
// fits at each stop. On the way it moves the current rows of the shared view, layout, report and
// screen view tables, so a caller must not count on their positions afterwards.
void TksDM::AddEditReports(TAddReports &Args)
{
    TReportFill fill(*this, Args);
    // Clears before the checks below, so with DoClear set an early return leaves no items of an
    // earlier fill.
    fill.Clear();
    TClientDataSet *reports = ksReportCDS.get();
    // A view outside the cache gets no report items: the grid fills these menus on every row change.
    if (!LocateView(Args.ksViewId, false) || !reports->Active())
        return;
    bool locked = false;
    // A view table without the status column locks nothing.
    const QString statusField = MetaHas(ksViewCDS.get(), "StatusField") ? MetaText(ksViewCDS.get(), "StatusField") : QString();
    // The status is read from a record, so an empty data set leaves locked at false, as does a
    // status of -1.
    if (!statusField.isEmpty() && Args.DataSet && Args.DataSet->Active() && !Args.DataSet->IsEmpty()) {
        const int status = GetRealObjectStatusId(Args.DataSet, Args.ksObjectId, statusField, false);
        if (status != -1 && kLocate(ksObjectStatusCDS.get(), QStringLiteral("ksObjectStatusId"), {Variant(status)}))
            locked = MetaText(ksObjectStatusCDS.get(), "LockDocumentation") == QLatin1String("1");
    }
    // The default report: the layout's, else the view's.
    int defaultReport = -1;
    // A given layout decides alone: when it is not found or names no default, the view's default
    // is not tried.
    if (Args.ksLayoutId != -1) {
        if (MetaHas(ksLayoutCDS.get(), "Default_ksReportId") && LocateLayout(Args.ksLayoutId))
            defaultReport = MetaNumber(ksLayoutCDS.get(), "Default_ksReportId", -1);
    } else {
        defaultReport = MetaNumber(ksViewCDS.get(), "Default_ksReportId", -1);
    }
    const auto locateReport = [reports](int id) {
        return id != -1 && kLocate(reports, QStringLiteral("ksReportId"), {Variant(id)});
    };
    const bool generates = MetaHas(reports, "GenerateDocument");
    TClientDataSet *screenViews = ksScreenViewCDS.get();
    std::set<int> visited;
    // Runs at least once, even for screen view -1: nothing is found then, available stays 1 and
    // the view's own reports are offered.
    for (int screenView = Args.ksScreenViewId;;) {
        visited.insert(screenView);
        const bool found = screenView != -1 && screenViews->Active() &&
                           kLocate(screenViews, QStringLiteral("ksScreenViewId"), {Variant(screenView)});
        int available = 1;
        if (found && MetaHas(screenViews, "AvailableReports"))
            available = MetaNumber(screenViews, "AvailableReports", 1);
        QString next;
        if (found && MetaHas(screenViews, "ReportsFrom_ksScreenViewId"))
            next = MetaText(screenViews, "ReportsFrom_ksScreenViewId").trimmed();
        // The default goes first, ahead of the other candidates, provided it belongs to this view
        // and has DataSourceType 1.
        if (Args.AddCurrentRowSourceTypeReports && locateReport(defaultReport) &&
            MetaNumber(reports, "ksViewId", -1) == Args.ksViewId &&
            MetaText(reports, "DataSourceType") == QLatin1String("1")) {
            if (fill.Fits(locked))
                fill.AddReportRow();
            // Remembered even when Fits refused it. On the next screen view of the chain Fits then
            // rejects it at once, so it is added at most once.
            fill.RememberedDefault = defaultReport;
        }
        // The ids are gathered first and located one by one afterwards. Locating moves the cursor
        // of the report table, which would upset a walk still going on in it.
        std::vector<int> candidates;
        if (available == 2) {
            TClientDataSet *links = ksScreenViewReportCDS.get();
            bool more = links->Active() && kLocate(links, QStringLiteral("ksScreenViewId"), {Variant(screenView)});
            // The walk stops at the first row of another screen view, so it counts on rows with
            // the same id lying next to each other.
            for (; more && !links->Eof() && MetaNumber(links, "ksScreenViewId", -1) == screenView; links->Next())
                candidates.push_back(MetaNumber(links, "ksReportId", -1));
        } else if (available != 0) {
            bool more = kLocate(reports, QStringLiteral("ksViewId"), {Variant(Args.ksViewId)});
            for (; more && !reports->Eof() && MetaNumber(reports, "ksViewId", -1) == Args.ksViewId; reports->Next())
                candidates.push_back(MetaNumber(reports, "ksReportId", -1));
        }
        // The view is tested again because a linked id may name a report of another view.
        for (int id : candidates)
            if (locateReport(id) && MetaNumber(reports, "ksViewId", -1) == Args.ksViewId && fill.Fits(locked))
                fill.AddReportRow();
        // A document is also generated from the default report of another view.
        if (available != 0 && available != 2 && generates && (Args.ReportPurpose == 3 || Args.ReportPurpose == 4) &&
            locateReport(defaultReport) && MetaNumber(reports, "ksViewId", -1) != Args.ksViewId && fill.Fits(locked))
            fill.AddReportRow();
        // The chain of screen views that lend their reports ends at the first one seen twice.
        if (screenView == -1 || next.isEmpty())
            break;
        // Example: if 10 borrows from 20 and 20 from 10, the reports of 10 and then 20 are added,
        // and the walk stops because 10 was visited. Text that is no number becomes -1 and ends it
        // too.
        screenView = StrToIntDef(next, -1);
        if (screenView == -1 || visited.count(screenView))
            break;
    }
}

// Walks the given table itself, where AddEditReports locates ids in the shared one, and leaves it
// at its end. Of the shared rules it applies only FitsPurpose, the others being tested in the
// loop.
void TksDM::AddEditReportsNew(TAddReports &Args, TClientDataSet *reportsCDS)
{
    // A null reportsCDS makes the helper fall back to the shared table, but the check after Clear
    // returns before any row is read.
    TReportFill fill(*this, Args, reportsCDS);
    fill.Clear();
    if (!reportsCDS || !reportsCDS->Active() || reportsCDS->IsEmpty())
        return;
    if (!LocateView(Args.ksViewId, false))
        return;
    // The edit's own reports, as the server listed them for its record.
    for (reportsCDS->First(); !reportsCDS->Eof(); reportsCDS->Next()) {
        // Stricter than Fits: an empty ShowOnEdit leaves the report out here, while Fits rejects
        // only 0.
        if (Args.ForEdit && MetaText(reportsCDS, "ShowOnEdit") != QLatin1String("1"))
            continue;
        if (MetaText(reportsCDS, "DataSourceType") == QLatin1String("1") && !Args.AddCurrentRowSourceTypeReports)
            continue;
        if (MetaText(reportsCDS, "ReportType") == QLatin1String("9") || !fill.FitsPurpose(false))
            continue;
        fill.AddReportRow();
    }
}

// Adds the printout of the table itself and, on request, one of master and detail together. The
// availability decides: 1 allows the first, 2 allows both, and other values neither.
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
        // Comes after the screen view, so a located edit tab overrides the screen view's answer.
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
        // A layout's report that cannot be located is set back to -1, so the mail check below
        // falls back to a default report found by its code.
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
            // A grouped table without a Total_Ord field takes DEFAULT_REPORT, all others
            // DEFAULT_REPORT_RV, each combined with the language.
            const bool grouped = !Args.FGroupBy.trimmed().isEmpty() &&
                                 !(Args.DataSet && Args.DataSet->FindField(QStringLiteral("Total_Ord")));
            const QString code = JoinWithUnderscore(QString::fromLatin1(grouped ? "DEFAULT_REPORT" : "DEFAULT_REPORT_RV"),
                                                    Language);
            found = kLocate(reports, QStringLiteral("Code"), {Variant(code)});
        }
        // found is tested first, because without a hit the fields would be read from an unrelated
        // row.
        if (!found || MetaText(reports, "ReportType") != QLatin1String("8") ||
            !MenuIsOneOf(MetaText(reports, "SendByEmail"), {"1", "2"}))
            return;
    }
    // The Tag tells GridOnClick which table was meant: -2 for the master, -3 for another one and
    // -4 below for both.
    if (availability == 1 || availability == 2)
        fill.Item(caption, Args.IsMaster ? -2 : -3, Args.GridOnClick);
    if (Args.AddMasterDetailPrint && availability == 2)
        fill.Item(DoLocalize(568, QStringLiteral("Izpis glavne in podrejene tabele")), -4, Args.GridOnClick);
}
