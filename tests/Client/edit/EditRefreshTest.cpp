// What a save refreshes: the lookup that opened the form, the parent form of a grid on an edit tab (a
// re-show or its calculated fields), a grid showing layouts, the grids of the screen window behind the
// opener (by the view asked for when the server answered with another); a form in wizard mode refreshes nothing. The grids and the parent form record what they are asked.
#include "tests/Client/edit/EditFormFixture.h"

#include "Client/controls/kSQLLookup.h"
#include "Client/grid/GridHost.h"
#include "Client/grid/TGridFrame.h"
#include "Client/helpers/Request.h"
#include "Client/session/kSessionControls.h"
#include "Platform/data/Field.h"

#include <QTabBar>

namespace {

class TRefreshFrame : public TGridFrame
{
public:
    struct TCall
    {
        int TreeParent, OnlyThisId;
        bool OnlyCurrentRecord;
    };
    std::vector<TCall> Refreshes;
    std::vector<bool> Arranges; // CompleteReset of each call

    // The row change of an arranged grid (details, report buttons) is not what these cases move.
    TRefreshFrame() { ClientDataSet->AfterScroll = nullptr; }

    bool xDoRefreshDataSet(bool, int ActAsTreeExpandId, bool, int TryRefreshOnlyThisId, bool TryRefreshOnlyCurrentRecord,
                           bool, bool, int, bool, bool, PContextInfo *, int) override
    {
        Refreshes.push_back({ActAsTreeExpandId, TryRefreshOnlyThisId, TryRefreshOnlyCurrentRecord});
        return true;
    }
    void DoArrange(TXMLDocument *, bool CompleteReset, bool, bool, PContextInfo *, int, bool, bool) override
    {
        Arranges.push_back(CompleteReset);
    }
    int Key() const
    {
        return ClientDataSet->Active() ? ClientDataSet->FieldByName(QStringLiteral("Id"))->AsInteger() : -1;
    }
};

// A screen window with a master and a detail grid.
class TRefreshScreen : public QWidget, public IksScreenWindow, public TGridScreenHost
{
public:
    TClientDataSet *MasterDataSet() const override { return nullptr; }
    QString MasterPrimaryIndexFields() const override { return QString(); }
    PNodeInfo NodeInfo() const override { return PNodeInfo(); }
    QWidget *GridHostWidget() override { return this; }
    IXMLRequest *GridHostRequest() override { return nullptr; }
    bool TabControlVisible(const QTabBar *) const override { return true; }
    bool TabControlVisible(const TGridFrame *) const override { return true; }
    QTabBar *TabControlOf(const TGridFrame *) const override { return nullptr; }
    TTabAlign Align(const TGridFrame *) const override { return taClient; }
    void SetAlign(const TGridFrame *, TTabAlign) override {}
    int TabControlHeight(const TGridFrame *) const override { return 0; }
    void SetTabControlHeight(const TGridFrame *, int) override {}
    int MinimizedHeightOf(const TGridFrame *) const override { return 0; }
    void PostimajTabControle() override {}
    bool RefreshDetailTabs(bool, int, int, PContextInfo *, bool) override { return false; }
    void ShowRootFilterCaption(const QString &) override {}
    void PrintGridFrames(TGridPrintJob &) override {}

protected:
    void HoldPainting() override {}
    void ResumePainting() override {}
};

// The edit form that holds a grid on one of its tabs.
class TRefreshParent : public TClientEdit
{
public:
    int Shows = 0;
    struct TRequest
    {
        int Type;
        QString ServerData;
        bool NewDataExpected;
        int DetailId;
    };
    std::vector<TRequest> Requests;

    bool DoOnFormShow(QObject *, bool) override
    {
        ++Shows;
        return false;
    }
    bool DoDataRequest(int RequestTypeId, bool, const QString &OptionalServerData, bool DoNotExpectNewData, bool,
                       bool &NewData, int DetailFrame_TryRefreshOnlyThisId) override
    {
        Requests.push_back({RequestTypeId, OptionalServerData, !DoNotExpectNewData, DetailFrame_TryRefreshOnlyThisId});
        NewData = false;
        return true;
    }
};

class EditRefresh : public EditFormTest
{
};

TEST_F(EditRefresh, TheSavedRecordIsShownAgainByWhatOpenedTheForm)
{
    enum TOpener { Lookup, TabGrid, LayoutGrid, Detail };
    struct TCase
    {
        const char *name;
        TOpener opener;
        int view;
        QString calcFields;
        bool wizard;
        int original; // the view the form asked for when the server answered with another
        int lookups, parentShows, requests;
        // the grid on the tab, the master and the detail: refreshes; the detail's key after
        size_t tabGrid, master, detail;
        int arranges, detailKey;
    };
    const TCase cases[] = {
            {"a lookup: its text only", Lookup, 1, {}, false, -1, 1, 0, 0, 0, 0, 0, 0, 41},
            {"a tab grid with WHOLEEDIT: the parent shown again", TabGrid, 1, QStringLiteral("WHOLEEDIT"), false, -1, 0, 1, 0,
             0, 0, 0, 0, 41},
            {"a tab grid with a field list: 142 of the parent", TabGrid, 1, QStringLiteral("Znesek;Davek"), false, -1, 0, 0, 1,
             0, 0, 0, 0, 41},
            {"a tab grid without a list: the saved row", TabGrid, 1, {}, false, -1, 0, 0, 0, 1, 0, 0, 0, 41},
            {"a layout the grid shows: arranged again", LayoutGrid, 41, {}, false, -1, 0, 0, 0, 0, 0, 0, 1, 41},
            {"a detail of a screen: the master's row, the detail on the key", Detail, 1, {}, false, -1, 0, 0, 0, 0, 1, 0,
             0, 42},
            {"answered with another view: the row of the grid showing the one asked for", Detail, 1, {}, false, 10, 0, 0,
             0, 0, 1, 0, 0, 41},
            {"wizard mode: nothing", Lookup, 1, {}, true, -1, 0, 0, 0, 0, 0, 0, 0, 41},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        FillTable(dm->ksEditTabCDS.get(), QStringLiteral("ksEditTabId:i;UpdateMasterCalcFields:s"),
                  {{Variant(5), Variant(c.calcFields)}});
        TRefreshScreen screen;
        TRefreshFrame master, detail, tabGrid;
        screen.MasterFrame = &master;
        screen.DetailFrame = &detail;
        master.Owner = detail.Owner = &screen;
        master.Current_ksViewId = 10;
        detail.Current_ksViewId = 1;
        detail.Current_ksLayoutId = c.opener == LayoutGrid ? 42 : -1;
        detail.PrimaryIndexFields = QStringLiteral("Id");
        detail.ClientDataSet->SetData(TestPacket(QStringLiteral("Id:i"), {{Variant(41)}, {Variant(42)}}));
        detail.ClientDataSet->First();
        TRefreshParent parent;
        parent.FormWasShown = true;
        tabGrid.ParentEdit = &parent;
        tabGrid.IsIndependentOnEdit = true;
        tabGrid.Current_ksViewId = 1;
        tabGrid.Current_ksEditTabId = 5;
        TkSQLLookup lookup;
        lookup.LookupKeyField = QStringLiteral("Sifra");
        lookup.KeyValue = QStringLiteral("P001");
        int lookups = 0;
        lookup.OnGetLookupValue = [&lookups](QObject *, TkSQLLookup *, int, int, int, int, int, int, int, int, int,
                                             const QString &, int, const QString &, bool, TDateTime, QString &Key,
                                             QString &, QString &Text, QString &) {
            ++lookups;
            Key = QStringLiteral("P001");
            Text = QStringLiteral("Kovinarstvo Kranj d.o.o.");
        };

        // The record's key under the view asked for is A.
        TClientEdit &f = Form(QStringLiteral("A"), false, {QStringLiteral("42")});
        f.Original_ksViewId = c.original;
        f.Original_PrimaryIndexFields = QStringLiteral("A");
        f.Request.Body().Set_Master_ksViewId(c.view);
        f.Request.Body().Set_MasterViewPosition(42);
        f.LikeWizard = c.wizard;
        f.SenderForm = &detail;
        if (c.opener == Lookup)
            f.SenderComponent = &lookup;
        else if (c.opener == TabGrid)
            f.SenderComponent = &tabGrid;
        f.RefreshUnderlayingGrid();

        EXPECT_EQ(lookups, c.lookups);
        EXPECT_EQ(parent.Shows, c.parentShows);
        ASSERT_EQ(int(parent.Requests.size()), c.requests);
        if (c.requests) {
            EXPECT_EQ(parent.Requests[0].Type, 142);
            EXPECT_EQ(parent.Requests[0].ServerData, c.calcFields);
            EXPECT_TRUE(parent.Requests[0].NewDataExpected);
            EXPECT_EQ(parent.Requests[0].DetailId, 42);
        }
        ASSERT_EQ(tabGrid.Refreshes.size(), c.tabGrid);
        if (c.tabGrid) {
            EXPECT_EQ(tabGrid.Refreshes[0].OnlyThisId, 42);
            EXPECT_FALSE(tabGrid.Refreshes[0].OnlyCurrentRecord);
        }
        ASSERT_EQ(master.Refreshes.size(), c.master);
        if (c.master) {
            // The row itself when the master shows the view asked for, else its current record.
            EXPECT_EQ(master.Refreshes[0].OnlyThisId, c.original == 10 ? 42 : -1);
            EXPECT_EQ(master.Refreshes[0].OnlyCurrentRecord, c.original != 10);
        }
        EXPECT_EQ(detail.Refreshes.size(), c.detail);
        EXPECT_EQ(int(detail.Arranges.size()), c.arranges);
        if (c.arranges) {
            EXPECT_TRUE(detail.Arranges[0]);
        }
        EXPECT_EQ(detail.Key(), c.detailKey);
        form.reset();
    }
}

} // namespace
