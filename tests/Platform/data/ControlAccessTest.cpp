#include "DataTestUtil.h"

#include "Platform/data/DataSource.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"

#include <gtest/gtest.h>

#include <vector>

using namespace DataTest;

namespace {

// What a grid reads of the rows it paints: any row of the view, by position, while the cursor stays.
TEST(ReadViewRow, ReadsAnyRowOfTheViewWithoutMovingOrEvents)
{
    auto ds = MakeTable({"1:Ana:10", "2:Bor:20", "3:Cene:30", "4:Dana:40"});
    ds->AddIndex("byName", "Name", ixDescending);
    ds->SetIndexName("byName");
    ds->SetFilter("Amount > 10");
    ds->SetFiltered(true);
    ds->First(); // Dana, Cene, Bor
    ds->Next();
    int scrolls = 0;
    ds->AfterScroll = [&](TDataSet *) { ++scrolls; };
    TDataSource src;
    src.SetDataSet(ds.get());
    int changes = 0;
    src.OnDataChange = [&](TDataSource *, TField *) { ++changes; };
    TField *name = ds->FieldByName("Name");
    QStringList seen;
    for (int pos = 0; pos < 4; ++pos)
        if (!ds->ReadViewRow(pos, [&] { seen << name->AsString() + "/" + ds->GetBookmark().toHex(); }))
            seen << "-";
    EXPECT_EQ(seen.size(), 4);
    EXPECT_TRUE(seen[0].startsWith("Dana/"));
    EXPECT_TRUE(seen[1].startsWith("Cene/"));
    EXPECT_TRUE(seen[2].startsWith("Bor/"));
    EXPECT_EQ(seen[3], "-");
    EXPECT_NE(seen[0].section('/', 1), seen[2].section('/', 1)); // each row's own bookmark
    EXPECT_EQ(name->AsString(), "Cene");
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(scrolls, 0);
    EXPECT_EQ(changes, 0);

    // The current row under edit reads its edit buffer; an error inside leaves the state as it was.
    ds->Edit();
    name->SetAsString("Cvetka");
    QString edited;
    ds->ReadViewRow(1, [&] { edited = name->AsString(); });
    EXPECT_EQ(edited, "Cvetka");
    EXPECT_THROW(ds->ReadViewRow(0, [] { throw Exception("x"); }), Exception);
    EXPECT_EQ(ds->State(), dsEdit);
    EXPECT_EQ(name->AsString(), "Cvetka");
    ds->Cancel();
    EXPECT_FALSE(ds->ReadViewRow(-1, [] {}));
}

TEST(FieldChars, IsValidCharFollowsTheFieldType)
{
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs()->Add("I", ftInteger);
    ds->FieldDefs()->Add("F", ftFloat);
    ds->FieldDefs()->Add("B", ftFMTBcd, 4);
    ds->FieldDefs()->Add("S", ftString, 10);
    ds->CreateDataSet();
    struct Case { const char *field; const char *valid; const char *invalid; };
    const Case cases[] = {
        {"I", "09+-", ",.eEa: "}, {"F", "09+-,eE", ".a: "}, {"B", "09+-,", "eE.a"}, {"S", "a9:, .", ""},
    };
    for (const Case &c : cases) {
        TField *f = ds->FieldByName(c.field);
        for (const char *p = c.valid; *p; ++p)
            EXPECT_TRUE(f->IsValidChar(QLatin1Char(*p))) << c.field << " " << *p;
        for (const char *p = c.invalid; *p; ++p)
            EXPECT_FALSE(f->IsValidChar(QLatin1Char(*p))) << c.field << " " << *p;
    }
}

TEST(FieldDataLink, CanModifyAndAFailedWriteStillSeesLaterChanges)
{
    auto ds = MakeTable({"1:Ana:10", "2:Bor:20"});
    TDataSource src;
    src.SetDataSet(ds.get());
    TFieldDataLink link;
    link.SetDataSource(&src);
    link.SetFieldName("Name");
    EXPECT_TRUE(link.CanModify());
    ds->FieldByName("Name")->ReadOnly = true;
    EXPECT_FALSE(link.CanModify());
    ds->FieldByName("Name")->ReadOnly = false;
    link.ReadOnly = true;
    EXPECT_FALSE(link.CanModify());
    link.ReadOnly = false;

    int shown = 0;
    link.OnDataChange = [&] { ++shown; };
    link.OnUpdateData = [] { throw Exception("refused"); };
    ds->Edit();
    link.Modify();
    EXPECT_THROW(ds->Post(), Exception);
    EXPECT_TRUE(link.Modified()); // the text is still to be written
    link.OnUpdateData = nullptr;
    ds->Cancel();
    const int before = shown;
    ds->Edit();
    ds->FieldByName("Name")->SetAsString("Zala");
    EXPECT_GT(shown, before) << "a failed write must not leave the link deaf to changes";
    ds->Cancel();

    // A destroyed data source leaves the link unbound.
    {
        TDataSource dying;
        dying.SetDataSet(ds.get());
        link.SetDataSource(&dying);
        EXPECT_NE(link.Field(), nullptr);
    }
    EXPECT_EQ(link.DataSource(), nullptr);
    EXPECT_EQ(link.Field(), nullptr);
}

// A control that fails as its record's data set goes away (its document cannot be cleared) does not end
// the program: the failure is reported, every other control is still let go, and the link is unbound.
TEST(FieldDataLink, AControlFailingAsItsDataSetIsDestroyedIsReportedAndTheOthersLetGo)
{
    std::vector<QString> reported;
    SetScopeGuardFailureHandler([&](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const Exception &e) {
            reported.push_back(e.Message());
        }
    });
    TDataSource failing, other;
    TFieldDataLink failingLink, otherLink;
    failingLink.SetDataSource(&failing);
    failingLink.SetFieldName("Name");
    otherLink.SetDataSource(&other);
    otherLink.SetFieldName("Name");
    {
        auto ds = MakeTable({"1:Ana:10"});
        failing.SetDataSet(ds.get());
        other.SetDataSet(ds.get());
        failingLink.OnDataChange = [&] {
            if (!failingLink.Field())
                throw Exception("Dokument ni odgovoril v 10000 ms.");
        };
    }
    SetScopeGuardFailureHandler(nullptr);
    EXPECT_EQ(reported, std::vector<QString>{QStringLiteral("Dokument ni odgovoril v 10000 ms.")});
    EXPECT_EQ(failing.DataSet(), nullptr);
    EXPECT_EQ(other.DataSet(), nullptr);
    EXPECT_EQ(otherLink.Field(), nullptr);
}

} // namespace
