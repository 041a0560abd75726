// A walk over a table whose controls fail as they come back: the failure reaches the handler, and the
// record, the after-scroll handler, the controls and the cursor come back all the same.
#include "Client/controls/kDataSetWalk.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/Variant.h"
#include "Platform/ui/ExitVeto.h"
#include "Platform/ui/Screen.h"

#include <gtest/gtest.h>

namespace {

// A control whose refresh fails.
class TFailingLink : public TDataLink
{
protected:
    void DataSetChanged() override { throw Exception(QStringLiteral("Polja ni mogoče prikazati.")); }
};

TEST(DataSetWalk, AControlFailingAsItComesBackIsReportedAndTheRestComesBack)
{
    TClientDataSet ds;
    ds.FieldDefs()->Add(QStringLiteral("Id"), ftInteger);
    ds.CreateDataSet();
    for (int i = 1; i <= 3; ++i)
        ds.AppendRecord({Variant(i)});
    ds.First();
    ds.Next();
    int scrolls = 0;
    ds.AfterScroll = [&scrolls](TDataSet *) { ++scrolls; };
    TDataSource source;
    source.SetDataSet(&ds);
    TFailingLink link;
    QStringList reported;
    SetUiErrorHandler([&reported](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const Exception &e) {
            reported << e.Message();
        }
    });
    {
        TDataSetWalk walk(&ds, nullptr, true);
        link.SetDataSource(&source);
        EXPECT_EQ(ScreenCursor(), int(crHourGlass));
        ds.Last();
    }
    SetUiErrorHandler(nullptr);
    link.SetDataSource(nullptr);
    EXPECT_EQ(reported, QStringList{QStringLiteral("Polja ni mogoče prikazati.")});
    EXPECT_EQ(ds.FieldByName(QStringLiteral("Id"))->AsInteger(), 2);
    EXPECT_FALSE(ds.ControlsDisabled());
    EXPECT_EQ(ScreenCursor(), int(crDefault));
    EXPECT_EQ(scrolls, 0);
    ds.Next();
    EXPECT_EQ(scrolls, 1) << "the after-scroll handler is back";
}

} // namespace
