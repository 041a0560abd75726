/*
 * Pins down how a list of field definitions fills in defaults, looks items up, names new items and
 * finds its owner. A list may have no owner, a data set, or a definition of another list; in the
 * last case it reaches the data set through that parent.
 */
#include "Client/helpers/kFieldDefs.h"
#include "Platform/data/ClientDataSet.h"

#include <gtest/gtest.h>

namespace {

TEST(TkFieldDefs, ItemsCarryDefaultsAndFindIgnoresCase)
{
    TkFieldDefs defs; // no owner
    EXPECT_EQ(defs.DataSet(), nullptr);
    EXPECT_EQ(defs.ParentDef(), nullptr);
    // An empty name adds nothing, so Visible still lands at index 0.
    defs.Add(QString(), ftString, 10);
    EXPECT_EQ(defs.Count(), 0);
    defs.Add(QStringLiteral("Visible"), ftString, 1, true);
    TkFieldDef *item = defs.Find(QStringLiteral("VISIBLE"));
    EXPECT_EQ(item, defs.Items(0));
    EXPECT_EQ(item->DataType, ftString);
    EXPECT_EQ(item->Size, 1);
    EXPECT_TRUE(item->Required);
    item->DefaultValue = Variant("1");
    EXPECT_EQ(defs.Find(QStringLiteral("visible"))->DefaultValue, Variant("1"));
    EXPECT_TRUE(VarIsClear(defs.AddFieldDef()->DefaultValue));
    try {
        (void)defs.Find(QStringLiteral("Missing"));
        FAIL() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Not Found"));
    }
}

TEST(TkFieldDefs, OwnersAndNaming)
{
    TClientDataSet ds;
    TkFieldDefs top(&ds);
    EXPECT_EQ(top.DataSet(), &ds);
    TkFieldDef *parent = top.AddFieldDef();
    EXPECT_TRUE(parent->Name.isEmpty()) << "a data set's definitions are not named";
    parent->Name = QStringLiteral("Lines");

    TkFieldDefs children(parent);
    EXPECT_EQ(children.ParentDef(), parent);
    EXPECT_EQ(children.DataSet(), &ds);
    // The made-up name is the parent's name, kFiel and the item's one-based position; Amount takes
    // position 2, so the next unnamed item gets 3.
    EXPECT_EQ(children.AddFieldDef()->Name, QStringLiteral("LineskFiel1"));
    children.Add(QStringLiteral("Amount"), ftFloat);
    EXPECT_EQ(children.Items(1)->Name, QStringLiteral("Amount"));
    EXPECT_EQ(children.AddFieldDef()->Name, QStringLiteral("LineskFiel3"));
}

TEST(TkFieldDefs, HiddenFieldsClearsUpdated)
{
    TkFieldDefs defs;
    // The second true changes nothing in the value, yet Updated must still be cleared.
    for (bool value : {false, true, true}) {
        defs.Updated = true;
        defs.SetHiddenFields(value);
        EXPECT_EQ(defs.HiddenFields(), value);
        EXPECT_FALSE(defs.Updated);
    }
}

} // namespace
