// The template items of a record's rich-text templates over hand-filled metadata: the fixed items in
// their order with their captions, and the view's fields, filters and tables with their layouts.
#include "tests/Client/edit/EditFormFixture.h"

#include "Client/edit/TemplateItems.h"
#include "Client/helpers/kRichTextMarkers.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"

namespace {

// A test calls Views to fill the metadata tables and then Items, which builds a form over one
// record and returns what TemplateItemList makes of it. The list therefore depends on the tables
// as they stand at that moment, not on anything a database holds.
class TemplateItems : public EditFormTest
{
protected:
    // View 1 with two fields; with tabs, a tab showing view 2, which has the given number of layouts.
    void Views(bool withTab, int layouts)
    {
        // The rows differ in ksSfkId and IsLeaf. LOGO with 2001 is expected as a picture item,
        // FIRMA with 1 as a system item, and SKUPINA with IsLeaf 0 gives no item.
        FillTable(dm->ksVariableCDS.get(), QStringLiteral("ksVariableId:i;Code:s;Caption:s;IsLeaf:s;ksSfkId:s"),
                  {{Variant(1), Variant(QStringLiteral("LOGO")), Variant(QStringLiteral("Logotip")), Variant(QStringLiteral("1")),
                    Variant(QStringLiteral("2001"))},
                   {Variant(2), Variant(QStringLiteral("FIRMA")), Variant(QStringLiteral("Firma")), Variant(QStringLiteral("1")),
                    Variant(QStringLiteral("1"))},
                   {Variant(3), Variant(QStringLiteral("SKUPINA")), Variant(QStringLiteral("Skupina")), Variant(QStringLiteral("0")),
                    Variant(QStringLiteral("1"))}});
        FillTable(dm->ksViewCDS.get(), QStringLiteral("ksViewId:i;Caption:s;MasterTable:s"),
                  {{Variant(1), Variant(QStringLiteral("Računi")), Variant(QStringLiteral("Racun"))},
                   {Variant(2), Variant(QStringLiteral("Postavke")), Variant(QStringLiteral("Postavka"))}});
        // Interno has VisibleAllowed 0. It still counts among the filter items, so the tests
        // expect two filters, but it gives no data field item, so they expect one field at the
        // most.
        FillTable(dm->ksViewSpecCDS.get(), QStringLiteral("ksViewSpecId:i;ksViewId:i;FieldName:s;Caption:s;VisibleAllowed:s;FOrder:i"),
                  {{Variant(11), Variant(1), Variant(QStringLiteral("Stevilka")), Variant(QStringLiteral("Številka")),
                    Variant(QStringLiteral("1")), Variant(1)},
                   {Variant(12), Variant(1), Variant(QStringLiteral("Interno")), Variant(QStringLiteral("Interno")),
                    Variant(QStringLiteral("0")), Variant(2)}});
        // Left empty without a tab, so that ksEditTabCDS has its columns but no rows.
        std::vector<std::vector<Variant>> tabs;
        if (withTab)
            tabs.push_back({Variant(21), Variant(1), Variant(QStringLiteral("P")), Variant(QStringLiteral("Postavke")), Variant(1),
                            Variant(QStringLiteral("2"))});
        FillTable(dm->ksEditTabCDS.get(), QStringLiteral("ksEditTabId:i;ksViewId:i;Code:s;Caption:s;FOrder:i;Tab_ksViewId:s"), tabs);
        std::vector<std::vector<Variant>> rows;
        // The layouts belong to view 2, the one the tab shows, not to the record's view 1. For a
        // count of 3 the codes run from L1 to L3, and the last caption is "Pogled 3".
        for (int i = 1; i <= layouts; ++i)
            rows.push_back({Variant(30 + i), Variant(2), Variant(QStringLiteral("L%1").arg(i)), Variant(QStringLiteral("Pogled %1").arg(i))});
        FillTable(dm->ksLayoutCDS.get(), QStringLiteral("ksLayoutId:i;ksViewId:i;Code:s;Caption:s"), rows);
    }

    QStringList Items(bool report, const QString &view = QStringLiteral("1"))
    {
        // Both values are passed in either case. The 5 belongs to ksReportId and has no field to
        // go to when only ksViewId is named.
        TClientEdit &f = Form(report ? QStringLiteral("ksViewId;ksReportId") : QStringLiteral("ksViewId"), false,
                              {view, QStringLiteral("5")});
        return TemplateItemList(f);
    }
};

TEST_F(TemplateItems, TheFixedItemsComeInOrderWithTheirCaptions)
{
    Views(false, 0);
    // An empty view id adds no item of a view, so the whole list can be compared, order included.
    const QStringList items = Items(false, QString());
    QStringList expected{QStringLiteral("Slika: Logotip=§picture:LOGO§"), QStringLiteral("Sistemska nastavitev Firma=§system:FIRMA§")};
    for (const TMacro &m : DateMacros)
        expected << QStringLiteral("Sistemski datum ") + QString::fromUtf16(m.Caption) + QLatin1Char('=') + QString::fromUtf16(m.Marker);
    // An entry with a negative Id is expected under the fixed caption "Uporabnik (telefon)" in
    // place of its own Caption.
    for (const TMacro &m : UserMacros)
        expected << QStringLiteral("Sistemska nastavitev ") +
                            (m.Id < 0 ? QStringLiteral("Uporabnik (telefon)") : QString::fromUtf16(m.Caption)) + QLatin1Char('=') +
                            QString::fromUtf16(m.Marker);
    expected << QStringLiteral("Tiskanje: Številčenje strani=§PageNumber:Stran: &P/&C§")
             << QStringLiteral("Tiskanje: Prelom strani=§PageBreak§");
    EXPECT_EQ(items, expected);
    // Index 2 is the first date item, right after the picture and the system variable. The literal
    // text checks what the loop above took from the same table the code uses.
    EXPECT_EQ(items.at(2), QStringLiteral("Sistemski datum Ura=§CTIME§"));
    // The expected list is built from these tables, so an entry lost from one would go unnoticed
    // there. The sizes pin them: 2 + 25 + 8 + 2 makes 37 items.
    EXPECT_EQ(int(std::size(DateMacros)), 25);
    EXPECT_EQ(int(std::size(UserMacros)), 8);
}

TEST_F(TemplateItems, FieldsFiltersAndTablesFollowTheRecordsView)
{
    struct
    {
        const char *Name;
        bool Report, Tab;
        int Layouts;
        // Tables is one item for the tab's basic view plus one for each layout: three layouts give
        // 1 + 3 = 4. Without a tab the same three layouts give 0.
        int Fields, Filters, Tables;
    } cases[] = {{"no report definition", false, true, 0, 0, 2, 1},
                 {"a report definition", true, true, 0, 1, 2, 1},
                 {"a view without edit tabs", true, false, 3, 1, 2, 0},
                 {"a tab view with three layouts", false, true, 3, 0, 2, 4}};
    for (const auto &c : cases) {
        Views(c.Tab, c.Layouts);
        const QStringList items = Items(c.Report);
        EXPECT_EQ(items.filter(QStringLiteral("=§field:")).size(), c.Fields) << c.Name;
        EXPECT_EQ(items.filter(QStringLiteral("=§filter:")).size(), c.Filters) << c.Name;
        const QStringList tables = items.filter(QStringLiteral("=§table:"));
        // A wrong count ends the test here, because first() and last() below need a list that is
        // not empty.
        ASSERT_EQ(tables.size(), c.Tables) << c.Name;
        if (c.Tables) {
            EXPECT_EQ(tables.first(), QStringLiteral("Tabela: Postavke (osnovni pogled)=§table:Postavka§")) << c.Name;
        }
        if (c.Tables == 4) {
            EXPECT_EQ(tables.last(), QStringLiteral("Tabela: Postavke (pogled: Pogled 3)=§table:Postavka-L3§")) << c.Name;
        }
        if (c.Fields) {
            EXPECT_EQ(items.filter(QStringLiteral("=§field:")).first(), QStringLiteral("Podatkovno polje: Številka=§field:Stevilka§"));
        }
    }
    // A record naming no view (-1) keeps the fixed items only.
    Views(true, 3);
    // The record has a report and the view tables hold a tab and three layouts, so the missing
    // filters can come from the -1 alone.
    EXPECT_TRUE(Items(true, QStringLiteral("-1")).filter(QStringLiteral("=§filter:")).isEmpty());
}

} // namespace
