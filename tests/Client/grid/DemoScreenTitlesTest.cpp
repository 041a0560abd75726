// Every demo screen opened as the program tree opens it: each grid's columns are those its view
// specifications show, titled with their labels, and the fields they hide (the keys) stay hidden.
#include "Client/grid/TGridFrame.h"
#include "Client/screens/TGlavni.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "StandIn/AppServer/Statement.h"
#include "tests/Client/grid/SchedulerFakes.h"
#include "tests/Client/shell/MainWindowSession.h"

#include <QHash>

#include <mutex>
#include <vector>

namespace {

class DemoScreenTitles : public MainWindowSessionTest
{
protected:
    // The meetings' scheduler and chart: this session did not register the library's classes as a log-in does.
    TServedControl<TRecordingScheduler> scheduler{CLSID_Scheduler};
    TServedControl<TRecordingChart> chart{CLSID_Chart};

    std::vector<int> ScreensWithViews()
    {
        std::lock_guard guard(server->Lock());
        TStatement st(server->Db(), "SELECT DISTINCT ksScreenId FROM ksScreenView ORDER BY ksScreenId");
        std::vector<int> screens;
        while (st.Step())
            screens.push_back(int(st.Int(0)));
        return screens;
    }
    struct TSpec
    {
        QString Label;
        bool Visible;
    };
    // The view's specifications by field name, lower case.
    QHash<QString, TSpec> Specs(int viewId)
    {
        std::lock_guard guard(server->Lock());
        TStatement st(server->Db(), "SELECT FieldName, COALESCE(DisplayLabel, ''), COALESCE(Visible, '0') FROM ksViewSpec "
                                    "WHERE ksViewId = ?1");
        st.Bind(1, qint64(viewId));
        QHash<QString, TSpec> specs;
        while (st.Step())
            specs.insert(st.Text(0).toLower(), {st.Text(1), st.Text(2) == QLatin1String("1")});
        return specs;
    }
};

TEST_F(DemoScreenTitles, EachGridIsTitledAndHiddenAsItsViewSpecificationsSay)
{
    const std::vector<int> screens = ScreensWithViews();
    ASSERT_FALSE(screens.empty());
    int gridsChecked = 0;
    for (int screen : screens) {
        SCOPED_TRACE("screen " + std::to_string(screen));
        TGlavni *g = OpenDemoScreen(screen);
        for (TGridFrame *f : g->Frames()) {
            if (!f || !f->ClientDataSet->Active() || f->Current_ksViewId == -1)
                continue;
            SCOPED_TRACE("view " + std::to_string(f->Current_ksViewId));
            const QHash<QString, TSpec> specs = Specs(f->Current_ksViewId);
            TClientDataSet *ds = f->ClientDataSet.get();
            for (int i = 0; i < ds->FieldCount(); ++i) {
                const TField *field = ds->Fields(i);
                const auto spec = specs.constFind(field->FieldName().toLower());
                if (spec == specs.constEnd())
                    continue;
                // A tree grid also hides its caption fields, which its nodes show.
                if (!spec->Visible) {
                    EXPECT_FALSE(field->Visible) << field->FieldName().toStdString();
                }
                if (field->Visible) {
                    EXPECT_EQ(field->DisplayLabel().trimmed(), spec->Label) << field->FieldName().toStdString();
                }
            }
            ++gridsChecked;
        }
    }
    // The partners', items', invoices' and payment orders' masters and the details below them at least.
    EXPECT_GE(gridsChecked, 6);
}

} // namespace
