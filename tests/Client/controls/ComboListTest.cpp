/*
 * Checks list controls that keep what the user sees apart from what is stored: texts in the
 * control, values in a parallel list with the same positions. The field-bound combo is tested in
 * both directions, from record to selection and from choice to record. The SQL combo gets its
 * lists from an event and has to hold on to the selected value across refills. Sorting and moving
 * must carry text, value and check mark together, so helpers print the entries as one string and a
 * slipped pair shows up in the comparison.
 */
#include "Client/controls/kDBComboBox.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/Variant.h"
#include "tests/support/TestTexts.h"

#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The entries of a combo as "text=value|..." and the selection's position.
std::string Entries(const TkDBComboBox &c)
{
    QStringList parts;
    // Values may be shorter than the list of texts; value(i) then gives an empty string, and the
    // entry prints as "A=".
    for (int i = 0; i < c.count(); ++i)
        parts.append(c.itemText(i) + QLatin1Char('=') + c.Values.value(i));
    return Text(parts.join(QLatin1Char('|')));
}

// A combo over one string field of a one-row table.
class DBComboTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ds = std::make_unique<TClientDataSet>();
        ds->FieldDefs()->Add("Vrsta", ftString, 10);
        ds->CreateDataSet();
        ds->AppendRecord({Variant("2")});
        // The merge turns the appended row into original data, so tests start without a pending
        // change.
        ds->MergeChangeLog();
        src = std::make_unique<TDataSource>();
        src->SetDataSet(ds.get());
        combo = std::make_unique<TkDBComboBox>();
    }
    // The field name comes last, when both lists are filled, so the first display can already find
    // the stored "2" at position 1.
    void Bind(const QStringList &texts, const QStringList &values)
    {
        combo->Values = values;
        combo->SetItems(texts);
        combo->SetDataSource(src.get());
        combo->SetDataField("Vrsta");
    }
    // Changes the record behind the combo's back, which has to follow through the data source.
    void SetField(const QString &value)
    {
        ds->Edit();
        ds->FieldByName("Vrsta")->SetAsString(value);
        ds->Post();
    }
    // The user picks entry i, as from the list; the record is written.
    QString Choose(int i)
    {
        // Qt does not emit activated for a selection made in code, so it is raised by hand.
        // Nothing here calls Edit(); putting the record into edit state is left to the combo.
        combo->setCurrentIndex(i);
        emit combo->activated(i);
        ds->Post();
        return ds->FieldByName("Vrsta")->AsString();
    }
    TField *FieldOf() const { return ds->FieldByName("Vrsta"); }

    // Members are destroyed in reverse order: the combo first, then the source, then the data set,
    // so none is freed while a later one still points at it.
    std::unique_ptr<TClientDataSet> ds;
    std::unique_ptr<TDataSource> src;
    std::unique_ptr<TkDBComboBox> combo;
};

TEST_F(DBComboTest, ShowsTheTextOfTheStoredValueAndWritesTheValueOfTheChosenText)
{
    Bind({"A", "B"}, {"1", "2"});
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(Text(combo->Text()), "B");
    EXPECT_EQ(Text(combo->toolTip()), "B");
    // Picking "A" stores its value "1", not the text.
    EXPECT_EQ(Text(Choose(0)), "1");
    EXPECT_EQ(combo->currentIndex(), 0);
}

TEST_F(DBComboTest, AValueNotListedShowsNoSelectionAndWritesAnEmptyText)
{
    Bind({"A", "B"}, {"1", "2"});
    SetField("3");
    // "3" is not among the values, so nothing is selected, and the text to store is empty rather
    // than the old "3".
    EXPECT_EQ(combo->currentIndex(), -1);
    EXPECT_EQ(Text(combo->toolTip()), "");
    EXPECT_EQ(Text(combo->TextToStore()), "");
}

TEST_F(DBComboTest, WithoutValuesTheShownTextIsStored)
{
    ds->Edit();
    FieldOf()->SetAsString("B");
    ds->Post();
    // With no values the text stands for itself: the stored "B" is found among the texts, and
    // choosing the first entry writes "A".
    Bind({"A", "B"}, {});
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(Text(Choose(0)), "A");
}

TEST_F(DBComboTest, ReadOnlyShowsTheSimpleStyleAndOffRestoresTheLastOther)
{
    Bind({"A", "B"}, {"1", "2"});
    EXPECT_EQ(combo->Style(), csDropDownList);
    // Read-only borrows the simple style, which has an edit part. The style before it is
    // remembered, and the selection of "2" survives the way there and back.
    combo->SetReadOnly(true);
    EXPECT_EQ(combo->Style(), csSimple);
    EXPECT_TRUE(combo->isEditable());
    combo->SetReadOnly(false);
    EXPECT_EQ(combo->Style(), csDropDownList);
    EXPECT_FALSE(combo->isEditable());
    EXPECT_EQ(combo->currentIndex(), 1);
}

TEST_F(DBComboTest, EditableStylesKeepAnUnlistedTextInTheEditPart)
{
    // A drop-down list would show nothing for an unlisted value; these two styles have an edit
    // part that can hold it.
    combo->SetStyle(csDropDown);
    Bind({"A", "B"}, {"1", "2"});
    EXPECT_EQ(Text(combo->Text()), "2"); // csDropDown shows the field's text as it stands
    combo->SetStyle(csSimple);
    SetField("7");
    EXPECT_EQ(Text(combo->Text()), "7");
    SetField("1");
    EXPECT_EQ(Text(combo->Text()), "A"); // csSimple looks the entry up first
}

TEST_F(DBComboTest, SortKeepsValuesWithTheirTextsAndTheSelection)
{
    // The stored "2" selects "b" at position 0. The order ignores case, as "C" would otherwise
    // come before "b", and the selection follows "b" to position 1.
    Bind({"b", "C", "a/VL/x"}, {"2", "3", "1"});
    ASSERT_EQ(combo->currentIndex(), 0);
    combo->DoSort();
    // the marker inside a text cuts it there and the rest goes into the value
    EXPECT_EQ(Entries(*combo), "a=x/VL/1|b=2|C=3");
    EXPECT_EQ(combo->currentIndex(), 1);
}

TEST(SplitComboList, KeepsEmptyEntries)
{
    const struct
    {
        const char *text;
        int count;
        const char *last;
    } cases[] = {{"", 0, ""}, {"1;2;3", 3, "3"}, {"1;2;", 3, ""}, {";", 2, ""}, {"x", 1, "x"}};
    for (const auto &c : cases) {
        const QStringList parts = SplitComboList(QString::fromLatin1(c.text));
        EXPECT_EQ(parts.size(), c.count) << c.text;
        if (!parts.isEmpty()) {
            EXPECT_EQ(Text(parts.last()), c.last) << c.text;
        }
    }
}

// An SQL combo whose event answers the given keys and texts.
struct SQLCombo
{
    TkSQLDBComboBox combo;
    QString keys, texts;
    int calls = 0;
    QString prefix;
    SQLCombo(QString k, QString t)
        : keys(std::move(k))
        , texts(std::move(t))
    {
        // The event captures this, so the struct must stay where it was built. Keys and texts are
        // read when the event runs, so a test can change them between two fills.
        combo.OnGetComboValues = [this](TkSQLDBComboBox *, int, int, int, int, int, int, int, int, int,
                                        const QString &PrefixKey, int, QString &KeyValue, QString &, QString &TextValue,
                                        QString &) {
            ++calls;
            prefix = PrefixKey;
            KeyValue = keys;
            TextValue = texts;
        };
    }
};

TEST(SQLDBComboTest, RefillSplitsTheListsAndKeepsTheSelectedValue)
{
    const struct
    {
        const char *keys, *texts;
        bool addEmpty, alphaSort;
        const char *entries;
    } cases[] = {
        {"1;2;3", "A;B;C", false, false, "A=1|B=2|C=3"},
        {"1;2;3;", "A;B;C;", false, false, "A=1|B=2|C=3|="},
        {"1;2;3", "A;B;C", true, false, "=|A=1|B=2|C=3"},
        {"3;1;2", "c;A;b", false, true, "A=1|b=2|c=3"},
        {"", "", false, false, ""},
    };
    for (const auto &c : cases) {
        SQLCombo s(QString::fromLatin1(c.keys), QString::fromLatin1(c.texts));
        s.combo.AddEmptyRow = c.addEmpty;
        s.combo.AlphaSort = c.alphaSort;
        s.combo.LookupPrefixKey = QStringLiteral("PK");
        s.combo.GetComboValues(nullptr);
        EXPECT_EQ(Entries(s.combo), c.entries) << c.keys;
        EXPECT_EQ(Text(s.prefix), "PK");
    }
    SQLCombo s(QStringLiteral("1;2;3"), QStringLiteral("A;B;C"));
    s.combo.GetComboValues(nullptr);
    // Position 1 holds value "2". After the refill that value stands at position 2, so keeping the
    // position would wrongly select "A".
    s.combo.setCurrentIndex(1);
    s.keys = QStringLiteral("0;1;2");
    s.texts = QStringLiteral("Z;A;B");
    s.combo.GetComboValues(nullptr);
    EXPECT_EQ(s.combo.currentIndex(), 2); // "2" again
    EXPECT_EQ(Text(s.combo.toolTip()), "B");
    s.keys = QStringLiteral("5");
    s.texts = QStringLiteral("E");
    s.combo.GetComboValues(nullptr);
    EXPECT_EQ(s.combo.currentIndex(), -1); // the value is gone
}

TEST(SQLDBComboTest, SetValueAddsAMissingKeyAndOnlySelectsAPresentOne)
{
    SQLCombo s(QStringLiteral("1;2"), QStringLiteral("A;B"));
    s.combo.GetComboValues(nullptr);
    // Key "2" is listed, so its entry keeps the text "B" and the passed "X" and "Y" are not used.
    // Below, the missing "7" is appended as "07 - Sedem", and "8", with an empty third argument,
    // as plain "Osem".
    s.combo.SetValue("P1", "2", "X", "Y", "", true);
    EXPECT_EQ(Entries(s.combo), "A=1|B=2");
    EXPECT_EQ(s.combo.currentIndex(), 1);
    EXPECT_EQ(Text(s.combo.LookupPrefixKey), "P1");
    s.combo.SetValue("P1", "7", "07", "Sedem", "", true);
    s.combo.SetValue("P1", "8", "", "Osem", "", true);
    EXPECT_EQ(Entries(s.combo), "A=1|B=2|07 - Sedem=7|Osem=8");
    EXPECT_EQ(s.combo.currentIndex(), 3);
    // Key "1" is in the list, yet this call, with a false last argument, leaves nothing selected.
    s.combo.SetValue("P2", "1", "", "", "", false);
    EXPECT_EQ(s.combo.currentIndex(), -1);
    EXPECT_EQ(Text(s.combo.toolTip()), "");
}

TEST(CheckListTest, CheckedValuesSkipTheSeparatorAfterAnEmptyFirstValue)
{
    TkCheckListBox list;
    // The first checked value is empty, and the result must be "1;3", not ";1;3". Without an
    // argument the separator is a line break.
    list.AddItem("prazno", "", true);
    list.AddItem("ena", "1", true);
    list.AddItem("dva", "2", false);
    list.AddItem("tri", "3", true);
    EXPECT_EQ(Text(list.GetCheckedValues(";")), "1;3");
    EXPECT_EQ(Text(list.GetCheckedValues()), "1\r\n3");
    list.SetChecked(0, false);
    list.SetChecked(1, false);
    EXPECT_EQ(Text(list.GetCheckedValues()), "3");
}

// The list as "text=value*" (the star for a checked entry) and the selected row.
std::string ListState(const TkCheckListBox &list)
{
    QStringList parts;
    for (int i = 0; i < list.count(); ++i)
        parts.append(list.item(i)->text() + QLatin1Char('=') + list.Values.value(i)
                     + (list.Checked(i) ? QStringLiteral("*") : QString()));
    return Text(parts.join(QLatin1Char('|'))) + " @" + std::to_string(list.currentRow());
}

TEST(UpDownSortListTest, MovesTheSelectedEntryWithItsValueAndCheck)
{
    const struct
    {
        int row;
        TUDBtnType button;
        const char *after;
    } cases[] = {
        {0, btNext, "A=1*|B=2|C=3 @0"}, // the first entry up: nothing
        {2, btPrev, "A=1*|B=2|C=3 @2"}, // the last entry down: nothing
        {0, btPrev, "B=2|A=1*|C=3 @1"},
        {2, btNext, "A=1*|C=3|B=2 @1"},
        {-1, btPrev, "A=1*|B=2|C=3 @-1"},
    };
    for (const auto &c : cases) {
        QWidget form;
        auto *list = new TkCheckListBox(&form);
        list->AddItem("A", "1", true);
        list->AddItem("B", "2");
        list->AddItem("C", "3");
        list->setGeometry(10, 20, 100, 80);
        TUpDownSortList upDown(&form);
        upDown.SetAssociate(list);
        int clicks = 0;
        upDown.OnClick = [&](TUpDownSortList *, TUDBtnType) { ++clicks; };
        list->setCurrentRow(c.row);
        upDown.Click(c.button);
        EXPECT_EQ(ListState(*list), c.after) << c.row;
        // The click is reported even when the entry could not move.
        EXPECT_EQ(clicks, 1);
        // Qt's right() is the last column inside the widget, 10 + 100 - 1 = 109, so the buttons
        // start at 110, touching the list and sharing its top and height.
        EXPECT_EQ(upDown.geometry().left(), list->geometry().right() + 1);
        EXPECT_EQ(upDown.geometry().top(), 20);
        EXPECT_EQ(upDown.height(), 80);
    }
}

TEST(UpDownSortListTest, APlainListMovesAndTheButtonsClick)
{
    QWidget form;
    auto *list = new QListWidget(&form);
    list->addItems({"A", "B"});
    TUpDownSortList upDown(&form);
    EXPECT_EQ(upDown.Min, -10000);
    EXPECT_EQ(upDown.Max, 10000);
    upDown.SetAssociate(list);
    list->setCurrentRow(0);
    // A plain QListWidget has no values or checks to carry. The moved entry stays selected, so the
    // second click brings the same "A" back up.
    upDown.DownButton()->click();
    EXPECT_EQ(Text(list->item(0)->text()), "B");
    EXPECT_EQ(list->currentRow(), 1);
    upDown.UpButton()->click();
    EXPECT_EQ(Text(list->item(0)->text()), "A");
}

} // namespace
