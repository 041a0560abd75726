// The layout engine over fixed metrics (letter 7, row 21, label 13, margins 19, rows 4 apart): where
// rows, columns, headings and captions go, which anchor and stretch lists a field joins, and the two
// directive helpers.
#include "tests/Client/edit/EditFormFixture.h"
#include "Platform/ui/AnchorLayout.h"

namespace {

using EditLayout = EditFormTest;

TEST_F(EditLayout, FieldsGoWhereTheirLayoutColumnsPutThem)
{
    struct TCase
    {
        const char *name;
        std::vector<TSpecRow> specs;
        // "field=x,y,w,h" for each field checked.
        std::vector<std::pair<const char *, const char *>> expected;
    };
    // Captions "Aa" (14 px), "Bbbb" (28), "Cc", "Dd"; controls (10 + 2) x 7 = 84 wide, one row high.
    auto A = [] { return TSpecRow(1, QStringLiteral("A")).Caption(QStringLiteral("Aa")); };
    auto B = [] { return TSpecRow(2, QStringLiteral("B")).Caption(QStringLiteral("Bbbb")); };
    auto C = [] { return TSpecRow(3, QStringLiteral("C")).Caption(QStringLiteral("Cc")); };
    auto D = [] { return TSpecRow(4, QStringLiteral("D")).Caption(QStringLiteral("Dd")); };
    const std::vector<TCase> cases = {
        // One column: first row at TopMargin + Offset, captions ending at one edge, controls from it.
        {"no directives", {A(), B()}, {{"A", "47,25,84,21"}, {"B", "47,50,84,21"}}},
        // The same row: LeftMargin after the previous control, the caption before the control.
        {"same row", {A(), B().InsertLine(QStringLiteral("0"))}, {{"A", "33,25,84,21"}, {"B", "171,25,84,21"}}},
        {"same row with a gap of two", {A(), B().InsertLine(QStringLiteral("0")).EditGap(QStringLiteral("2"))},
         {{"B", "190,25,84,21"}}},
        {"three rows", {A(), B().InsertLine(QStringLiteral("3"))}, {{"B", "47,100,84,21"}}},
        {"a heading of two lines", {A(), B().InsertLine(QStringLiteral("Glava/NL/računa"))}, {{"B", "47,100,84,21"}}},
        {"a hidden field's two rows carried",
         {A(), C().InsertLine(QStringLiteral("2")).EditVisible(QStringLiteral("2")),
          B().InsertLine(QStringLiteral("1"))},
         {{"B", "47,75,84,21"}, {"C", "none"}}},
        {"a hidden field's heading carried",
         {A(), C().EditVisible(QStringLiteral("2")).InsertLine(QStringLiteral("Naslov")), B()},
         {{"B", "47,75,84,21"}}},
        // Beside the widest control so far (B: 32 letters), at the top of the band.
        {"new column", {A(), B().DisplayWidth(QStringLiteral("30")), C().InsertLine(QStringLiteral("NEWCOLUMN!"))},
         {{"C", "323,25,84,21"}}},
        {"new column at a placed field's recorded top",
         {A(), B(), C().InsertLine(QStringLiteral("NEWCOLUMN!NEXTTO_B!"))},
         // The building sweep counts its first row from the top the measuring sweep's directive took.
         {{"A", "47,29,84,21"}, {"C", "183,79,84,21"}}},
        {"new column next to a field not placed yet is a plain row",
         {A(), B(), C().InsertLine(QStringLiteral("NEWCOLUMN!NEXTTO_D!")), D()},
         {{"C", "47,75,84,21"}, {"D", "47,100,84,21"}}},
        {"first column below everything",
         {A(), B(), C().InsertLine(QStringLiteral("NEWCOLUMN!")), D().InsertLine(QStringLiteral("FIRSTCOLUMN!"))},
         {{"C", "183,25,84,21"}, {"D", "47,96,84,21"}}},
        // A three-line control (52 high) that does not push the next row down.
        {"height ignored for the next row",
         {A().OfKind(2).MemoLines(QStringLiteral("3")).AlignedTo(QStringLiteral("IGNOREHEIGHTFORNEWROW!")), B()},
         {{"A", "47,25,84,52"}, {"B", "47,50,84,21"}}},
        {"a tall control pushes the next row", {A().OfKind(2).MemoLines(QStringLiteral("3")), B()}, {{"B", "47,81,84,21"}}},
        // A check box sits at the control edge, its caption after it.
        {"check box", {A(), B().OfKind(2004)}, {{"A", "33,25,84,21"}, {"B", "33,50,10,21"}}},
        // Its caption after the box widens the row: the box takes "A" and a letter (14), its caption "Aa" 14
        // more, so B's caption starts a margin past 19 + 28.
        {"check box caption widens its row", {A().OfKind(2004), B().InsertLine(QStringLiteral("0"))},
         {{"A", "19,25,10,21"}, {"B", "101,25,84,21"}}},
        {"no caption of its own", {A(), B().EditColumn(QStringLiteral("0"))}, {{"B", "47,50,84,21"}}},
        {"text before widens the column", {A().TextBefore(QStringLiteral("Od")), B()},
         {{"A", "75,25,84,21"}, {"B", "75,50,84,21"}}},
    };
    for (const TCase &c : cases) {
        Metadata(OneTab, c.specs);
        TClientEdit &f = Form(QStringLiteral("A;B;C;D"));
        f.DoAfterCreate(&f);
        for (const auto &[field, geometry] : c.expected)
            EXPECT_EQ(Geometry(QString::fromLatin1(field)), QString::fromLatin1(geometry)) << c.name << ": " << field;
    }
}

TEST_F(EditLayout, CaptionsEndAtOneEdgeAndACheckBoxCaptionFollowsItsBox)
{
    Metadata(OneTab, {TSpecRow(1, QStringLiteral("A")).Caption(QStringLiteral("Aa")),
                      TSpecRow(2, QStringLiteral("B")).Caption(QStringLiteral("Bbbb")),
                      TSpecRow(3, QStringLiteral("C")).Caption(QStringLiteral("Cc")).OfKind(2004)});
    TClientEdit &f = Form(QStringLiteral("A;B;C"));
    f.DoAfterCreate(&f);
    EXPECT_EQ(CaptionOf("A")->x() + CaptionOf("A")->width(), 40);
    EXPECT_EQ(CaptionOf("B")->x() + CaptionOf("B")->width(), 40);
    // The box at the control edge, its caption MaxLetterWidth + "A" after the box's left.
    EXPECT_EQ(Control("C")->x(), 47);
    EXPECT_EQ(CaptionOf("C")->x(), 47 + 7 + 7);
    // Each caption centred on its row.
    EXPECT_EQ(CaptionOf("A")->y(), 25 + 5);
}

TEST_F(EditLayout, HeadingsAreBoldNavyLinesTaggedWithTheirField)
{
    Metadata(OneTab, {TSpecRow(1, QStringLiteral("A")),
                      TSpecRow(2, QStringLiteral("B")).InsertLine(QStringLiteral("Glava/NL/računa")),
                      TSpecRow(3, QStringLiteral("C")).EditVisible(QStringLiteral("2")).InsertLine(QStringLiteral("Naslov")),
                      TSpecRow(4, QStringLiteral("D"))});
    TClientEdit &f = Form(QStringLiteral("A;B;C;D"));
    f.DoAfterCreate(&f);
    const std::vector<QLabel *> two = Labels(kHeadingMarker, 2);
    ASSERT_EQ(two.size(), 1u);
    EXPECT_EQ(two[0]->text(), QStringLiteral("  Glava\r\n  računa"));
    EXPECT_TRUE(two[0]->font().bold());
    EXPECT_EQ(two[0]->height(), 13 + 13);
    EXPECT_EQ(two[0]->x(), 0);
    // The hidden field's heading goes before the next visible field and carries the hidden field's id.
    const std::vector<QLabel *> carried = Labels(kHeadingMarker, 3);
    ASSERT_EQ(carried.size(), 1u);
    EXPECT_EQ(carried[0]->text(), QStringLiteral("  Naslov"));
    EXPECT_FALSE(carried[0]->isHidden());
    EXPECT_EQ(Control("D")->y(), 150);
}

TEST_F(EditLayout, StretchingAndGrowingControlsGetTheirAnchorsWhenTheTabIsShown)
{
    Metadata(OneTab, {TSpecRow(1, QStringLiteral("A")).DisplayWidth(QStringLiteral("-30")),
                      TSpecRow(2, QStringLiteral("B")).InsertLine(QStringLiteral("0")),
                      TSpecRow(3, QStringLiteral("C")).MemoLines(QStringLiteral("-5")),
                      TSpecRow(4, QStringLiteral("D")),
                      TSpecRow(5, QStringLiteral("E")).DisplayWidth(QStringLiteral("0")).MemoLines(QStringLiteral("0"))});
    TClientEdit &f = Form(QStringLiteral("A;B;C;D;E"));
    f.DoAfterCreate(&f);
    const TAnchorLayout *anchors = TAnchorLayout::Find(Control("A")->parentWidget());
    ASSERT_NE(anchors, nullptr);
    // A stretches with the right edge; B and its caption, right of it in the row, move with it.
    EXPECT_EQ(anchors->Anchors(Control("A")), TAnchors(akLeft | akTop | akRight));
    EXPECT_EQ(anchors->Anchors(Control("B")), TAnchors(akTop | akRight));
    EXPECT_EQ(anchors->Anchors(CaptionOf("B")), TAnchors(akTop | akRight));
    // C grows with the bottom edge; D and its caption, in the row below, move with it.
    EXPECT_EQ(anchors->Anchors(Control("C")), TAnchors(akLeft | akTop | akBottom));
    EXPECT_EQ(anchors->Anchors(Control("D")), TAnchors(akLeft | akBottom));
    EXPECT_EQ(anchors->Anchors(CaptionOf("D")), TAnchors(akLeft | akBottom));
    EXPECT_EQ(anchors->Anchors(CaptionOf("A")), kDefaultAnchors);
    // Taken over once: the lists are spent until the next building sweep.
    EXPECT_FALSE(f.RightAnchors.contains(Token("A")));
    EXPECT_FALSE(f.BottomAnchors.contains(Token("C")));
    // E fills the width and the height.
    EXPECT_EQ(f.JustifyWidthComps, QStringList{QString::number(f.ComponentIndex(Control("E")))});
    EXPECT_EQ(f.JustifyHeightComps, QStringList{QString::number(f.ComponentIndex(Control("E")))});
    // A re-arrangement adds the tokens again.
    f.DoAfterCreate(nullptr);
    EXPECT_EQ(anchors->Anchors(Control("B")), TAnchors(akTop | akRight));
}

TEST_F(EditLayout, ALargerFontMakesItsFieldsRowsTaller)
{
    Metadata(OneTab, {TSpecRow(1, QStringLiteral("A")).Settings(QStringLiteral("FontSize=28")), TSpecRow(2, QStringLiteral("B"))});
    TClientEdit &f = Form(QStringLiteral("A;B"));
    f.DoAfterCreate(&f);
    EXPECT_GT(Control("A")->height(), 21);
    EXPECT_EQ(Control("A")->font().pointSize(), 28);
    EXPECT_EQ(Control("B")->y(), 25 + Control("A")->height() + 4);
    EXPECT_EQ(Control("B")->height(), 21);
    // The next field is back on the form's metrics.
    EXPECT_EQ(f.CompHeight, 21);
}

TEST_F(EditLayout, TextsAboveAndAfterSitAroundTheControl)
{
    Metadata(OneTab, {TSpecRow(1, QStringLiteral("A")).TextAbove(QStringLiteral("Zgoraj")).TextAfter(QStringLiteral("EUR"))});
    TClientEdit &f = Form(QStringLiteral("A"));
    f.DoAfterCreate(&f);
    const std::vector<QLabel *> above = Labels(kTextAboveMarker, 1);
    ASSERT_EQ(above.size(), 1u);
    // Centred over the 84-pixel control, just above its row.
    EXPECT_EQ(above[0]->x(), Control("A")->x() + (84 - 42) / 2);
    EXPECT_EQ(above[0]->y(), 25 - 13 - 5);
    const std::vector<QLabel *> after = Labels(kTextAfterMarker, 1);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0]->text(), QStringLiteral("  EUR"));
    EXPECT_EQ(after[0]->x(), Control("A")->x() + 84);
    EXPECT_EQ(f.TabList[0].second->MinWidth, after[0]->x() + after[0]->width());
}

TEST_F(EditLayout, DirectivesComeOutOfTheTextAndTheNextToNameIsRead)
{
    const struct
    {
        const char *text, *removed, *nextTo;
    } cases[] = {
            {"BREAK!Glava", "Glava", ""},
            {"NEWCOLUMN!FIRSTCOLUMN!IFVISIBLE!2", "2", ""},
            {"!Tag!NEWCOLUMN!Naslov", "Naslov", ""},
            {"NEWCOLUMN!NEXTTO_Naziv!Podatki", "Podatki", "Naziv"},
            {"NEXTTO_A!NEXTTO_B!x", "NEXTTO_B!x", "A"},
            {"NEXTTO_Konec", "Konec", "Konec"},
            {"newcolumn!", "newcolumn!", ""},
            {"", "", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TClientEdit::RemoveLayoutDirectives(QString::fromUtf8(c.text)), QString::fromUtf8(c.removed)) << c.text;
        EXPECT_EQ(TClientEdit::GetNextToName(QString::fromUtf8(c.text)), QString::fromUtf8(c.nextTo)) << c.text;
    }
}

TEST_F(EditLayout, RefreshTabFieldsNameEachConditionsFieldOnce)
{
    TClientEdit f;
    f.AddRefreshTabFields(QStringLiteral("A=1;B >2"));
    EXPECT_EQ(f.RefreshTabFields, QStringLiteral("A;B"));
    f.AddRefreshTabFields(QStringLiteral("a=3"));
    EXPECT_EQ(f.RefreshTabFields, QStringLiteral("A;B"));
    f.AddRefreshTabFields(QStringLiteral("NOT Stanje=1|Tip<>2"));
    EXPECT_EQ(f.RefreshTabFields, QStringLiteral("A;B;Stanje;Tip"));
}

} // namespace
