// The filter dialog on its own: one case per page and mode, built over a view-specification row, the
// entry typed into its editors and accepted or cleared; what the filter holds afterwards and which box
// the user saw.
#include "Client/controls/kDBComboBox.h"
#include "Client/controls/kDBDuration.h"
#include "Client/controls/kDateDD.h"
#include "Client/controls/kDateTimeDE.h"
#include "Client/controls/kMaskEdit.h"
#include "Client/controls/kNumEditNew.h"
#include "Client/grid/EditFltr.h"
#include "Client/session/PFilterInfo.h"
#include "tests/Client/session/SessionTablesFixture.h"

#include <QGuiApplication>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

namespace {

// No case looks the view up by this id; it only fills the ksViewId column of the single
// specification row.
constexpr int kDialogView = 40;

// Each case fills the shared filter, opens a dialog over it and reads the outcome back from the
// same object. The click handlers are called directly, so a dialog normally needs neither an event
// loop nor a visible window; the single-choice pick list is the exception. Dialogs opened one
// after another in a case see what the earlier ones left in the filter.
class FilterDialogTest : public SessionTablesTest
{
protected:
    FilterDialogTest()
    {
        // Columns are given as name:type pairs and each row lists its values in that order. Every
        // kind a case passes to Filter needs a row here.
        FillTable(dm->ksSfkCDS.get(), QStringLiteral("ksSfkId:i;EditMask:s"), {{1, ""}, {3, ""}, {4, ""}, {5, ""}, {2099, ""}, {77777, ""}});
        FillTable(dm->ksViewSpecCDS.get(),
                  QStringLiteral("ksViewSpecId:i;ksViewId:i;FieldName:s;ksSfkId:i;EditDisplayWidth:s;EditMask:s;"
                                 "DisplayFormat:s;EditFormat:s;AlphaSort:s"),
                  {{1, kDialogView, "Naziv", 1, "20", "", "", "", "0"}});
        // Leaves the table on its only row, so that code reading the current record finds the
        // specification of "Naziv".
        dm->ksViewSpecCDS->First();
    }

    // The filter of one field kind; the caller sets the rest.
    void Filter(int kind, const QString &value, const QString &display = QString())
    {
        // Flags are the texts "1" and "0", not booleans. The defaults are the permissive ones, so
        // a case that needs a required or disabled filter must override the flag after this call
        // and before Open. PickList and PickValues are not touched here and survive from an
        // earlier step of the same case.
        filter.ksSfkId = kind;
        filter.FieldName = QStringLiteral("Naziv");
        filter.Caption = QStringLiteral("Naziv");
        filter.FValue = value;
        filter.DisplayText = display;
        filter.NegationAllowed = QStringLiteral("1");
        filter.Negation = QStringLiteral("0");
        filter.EmptyAllowed = QStringLiteral("1");
        filter.Enabled = QStringLiteral("1");
    }
    // The range and multi-value modes have to be in place before DoCreateComps, which builds the
    // editors from them. In these cases multi "1" gives check boxes on a pick list and multi "2"
    // the list with add and remove.
    std::unique_ptr<TEditFilter> Open(const QString &range = QStringLiteral("0"), const QString &multi = QStringLiteral("0"))
    {
        auto dialog = std::make_unique<TEditFilter>();
        dialog->FilterInfo = &filter;
        dialog->RangeValueAllowed = range;
        dialog->MultiValueAllowed = multi;
        // The rectangle of the button the dialog belongs to, 80 by 20 at (100, 100). The placement
        // check needs other numbers and therefore builds its dialog by hand.
        dialog->FilterX = 100;
        dialog->FilterY = 100;
        dialog->FilterW = 80;
        dialog->FilterH = 20;
        dialog->DoCreateComps(dialog.get());
        return dialog;
    }
    // Counts every box shown so far with exactly this text, not just the latest. An expected 1
    // thus also means that the box did not come twice, and a case that expects the same text again
    // must call ClearShown first.
    int LastBoxText(const QString &text) const
    {
        int n = 0;
        for (const TShownDialog &d : dialogs.Shown())
            n += d.Text == text;
        return n;
    }

    // The dialogs keep this object's address. As a member it outlives them, since they are locals
    // of the test bodies.
    PFilterInfo filter;
};

TEST_F(FilterDialogTest, SystemValuesAndRangesOfDates)
{
    // "@NOTEMPTY@" is not edited as text: empty editors, and an unchanged accept keeps it.
    Filter(1, QStringLiteral("@NOTEMPTY@"), QStringLiteral("<Izpolnjeno>"));
    auto dialog = Open();
    EXPECT_EQ(dialog->CurrentPage(), dialog->Text);
    EXPECT_TRUE(dialog->TextEOd->Text().isEmpty());
    dialog->ButtonVReduClick();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(filter.Value(), QStringLiteral("@NOTEMPTY@"));

    // A TDateTime of 0 means that the bound is not entered. A range is stored as "from;to" and the
    // separator stays when one side is open, so an upper bound alone gives ";20240131"; with both
    // sides open the value is empty, not ";".
    struct Case
    {
        const char *name;
        TDateTime from, to;
        const char *value;
    } cases[] = {
            {"upper bound only", TDateTime(0), EncodeDate(2024, 1, 31), ";20240131"},
            {"lower bound only", EncodeDate(2024, 1, 1), TDateTime(0), "20240101;"},
            {"both", EncodeDate(2024, 1, 1), EncodeDate(2024, 1, 31), "20240101;20240131"},
            {"neither", TDateTime(0), TDateTime(0), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Filter(3, QStringLiteral("20230101;20231231"));
        auto d = Open(QStringLiteral("1"));
        EXPECT_EQ(d->CurrentPage(), d->Datum);
        // isHidden() reports whether the widget itself was hidden. isVisible() would be false for
        // every editor here, because the dialog is never shown.
        EXPECT_FALSE(d->DatumEDo->isHidden());
        // Both editors start with the 2023 bounds and SetDatum runs only for the bounds a case
        // has. Without this clearing, "upper bound only" would still carry its old lower bound and
        // give "20230101;20240131".
        d->DatumEOd->SetText(QString());
        d->DatumEDo->SetText(QString());
        if (c.from.Value() != 0)
            d->DatumGOd->SetDatum(c.from);
        if (c.to.Value() != 0)
            d->DatumGDo->SetDatum(c.to);
        d->ButtonVReduClick();
        EXPECT_EQ(d->result(), QDialog::Accepted);
        EXPECT_EQ(filter.Value(), QString::fromLatin1(c.value));
    }
}

TEST_F(FilterDialogTest, RefusalsKeepTheDialogOpenAndTheFilterUnchanged)
{
    // A required value.
    Filter(3, QString());
    // Must follow Filter, which sets the flag back to "1".
    filter.EmptyAllowed = QStringLiteral("0");
    auto dialog = Open(QStringLiteral("1"));
    // A value that may not be empty cannot be cleared either, so the button is off from the start.
    EXPECT_FALSE(dialog->ButtonIzbrisi->isEnabled());
    // The answer is queued before the click because the box opens inside ButtonVReduClick.
    dialogs.AnswerMessageBox(IDOK);
    dialog->ButtonVReduClick();
    EXPECT_NE(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(LastBoxText(QStringLiteral("Vrednost filtra ne sme biti prazna.")), 1);

    // Reversed ranges: dates say period, numbers and texts say range.
    struct Case
    {
        // The kind decides how the bounds are compared. "10;2" is reversed only as numbers;
        // compared as texts, "10" sorts before "2" and the range would pass.
        int kind;
        const char *value;
        const char *box;
    } cases[] = {
            {3, "20240201;20240101", "Nepravilno obdobje!"},
            {5, "10;2", "Nepravilno območje!"},
            {1, "b;a", "Nepravilno območje!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        // Two of the cases expect the same text, so without this the last one would count 2 boxes.
        dialogs.ClearShown();
        Filter(c.kind, QString::fromLatin1(c.value));
        // Nothing is typed: the reversed range comes from the filter into the editors and is
        // refused when accepted unchanged.
        auto d = Open(QStringLiteral("1"));
        dialogs.AnswerMessageBox(IDOK);
        d->ButtonVReduClick();
        EXPECT_NE(d->result(), QDialog::Accepted);
        // The expected text holds a letter outside ASCII and needs fromUtf8; the values are plain
        // ASCII, for which fromLatin1 is enough.
        EXPECT_EQ(LastBoxText(QString::fromUtf8(c.box)), 1);
        EXPECT_EQ(filter.Value(), QString::fromLatin1(c.value));
    }
}

TEST_F(FilterDialogTest, MultiValueListAddsOnceAndRemovesTheSelection)
{
    Filter(1, QString());
    auto dialog = Open(QStringLiteral("2"));
    ASSERT_FALSE(dialog->MSList->isHidden());
    // Items of the list are single values, so the upper-bound editor has no use in this mode.
    EXPECT_TRUE(dialog->TextEDo->isHidden());
    dialog->TextEOd->SetText(QStringLiteral("Kranj"));
    dialog->MSDodajClick();
    dialog->TextEOd->SetText(QStringLiteral("Kranj"));
    dialog->MSDodajClick();
    // Typed but not added. The list still has one row, which shows both that the second "Kranj"
    // was refused as a duplicate and that typing alone adds nothing.
    dialog->TextEOd->SetText(QStringLiteral("Celje"));
    EXPECT_EQ(dialog->ListRows(), QStringList{QStringLiteral("Kranj")});

    // No row is selected yet, so removing only brings the message.
    dialogs.AnswerMessageBox(IDOK);
    dialog->MSBrisiClick();
    EXPECT_EQ(LastBoxText(QStringLiteral("V seznamu morate označite polja, ki jih želite odstraniti.")), 1);

    // Accepting adds the entry still in the editor.
    dialog->ButtonVReduClick();
    EXPECT_EQ(filter.Value(), QStringLiteral("Kranj;Celje"));
    EXPECT_EQ(filter.DisplayText, QStringLiteral("Kranj;Celje"));

    // Opened again: the rows come back; a selected row goes with its value.
    auto again = Open(QStringLiteral("2"));
    EXPECT_EQ(again->ListRows(), (QStringList{QStringLiteral("Kranj"), QStringLiteral("Celje")}));
    // Row 0 is "Kranj"; after its removal the accepted value must be "Celje" alone, so the value
    // goes together with its row.
    again->MSList->item(0)->setSelected(true);
    again->MSBrisiClick();
    again->ButtonVReduClick();
    EXPECT_EQ(filter.Value(), QStringLiteral("Celje"));

    // A ";" in a text would become two items.
    dialogs.AnswerMessageBox(IDOK);
    auto third = Open(QStringLiteral("2"));
    // ";" separates the items of a stored list. The entry is refused as a whole and the filter
    // keeps "Celje" from the previous accept.
    third->TextEOd->SetText(QStringLiteral("a;b"));
    third->ButtonVReduClick();
    EXPECT_NE(third->result(), QDialog::Accepted);
    EXPECT_EQ(filter.Value(), QStringLiteral("Celje"));
}

TEST_F(FilterDialogTest, PickListsReadOnlyDurationsAndPlacement)
{
    // Multi mode: check boxes in the order of the pick list, no add and remove list.
    Filter(77777, QStringLiteral("Z"));
    // The two lists run in parallel: the entry at an index shows the PickList text and stores the
    // PickValues text. The stored "Z" is at index 1 and therefore checks "Zaprt".
    filter.PickList = QStringLiteral("Odprt;Zaprt;Storniran");
    filter.PickValues = QStringLiteral("O;Z;S");
    auto dialog = Open(QStringLiteral("0"), QStringLiteral("1"));
    EXPECT_EQ(dialog->CurrentPage(), dialog->ListBox);
    EXPECT_TRUE(dialog->CheckBoxes);
    EXPECT_TRUE(dialog->MSList->isHidden());
    EXPECT_FALSE(dialog->MSIzberiVse->isHidden());
    EXPECT_EQ(dialog->ListE->item(1)->checkState(), Qt::Checked);
    dialog->ListE->item(2)->setCheckState(Qt::Checked);
    dialog->ButtonVReduClick();
    EXPECT_EQ(filter.Value(), QStringLiteral("Z;S"));
    EXPECT_EQ(filter.DisplayText, QStringLiteral("Zaprt;Storniran"));

    // Single mode: a click on an entry accepts it at once.
    auto single = Open();
    EXPECT_FALSE(single->CheckBoxes);
    // Shown for real, because the click is delivered as a mouse event and needs laid-out items.
    // visualItemRect gives viewport coordinates, so the event goes to the viewport and not to the
    // list itself.
    single->show();
    const QRect rect = single->ListE->visualItemRect(single->ListE->item(0));
    QTest::mouseClick(single->ListE->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(single->result(), QDialog::Accepted);
    EXPECT_EQ(filter.Value(), QStringLiteral("O"));
    EXPECT_EQ(filter.DisplayText, QStringLiteral("Odprt"));

    // Read-only: only "Zapri".
    Filter(1, QStringLiteral("x"));
    filter.Enabled = QStringLiteral("0");
    auto closed = Open();
    EXPECT_TRUE(closed->ButtonVRedu->isHidden());
    EXPECT_TRUE(closed->ButtonIzbrisi->isHidden());
    EXPECT_EQ(closed->ButtonPreklici->text(), QStringLiteral("Zapri"));
    EXPECT_FALSE(closed->Book->isEnabled());

    // Seconds for kind 2099; 5400 s shows an hour and a half.
    Filter(2099, QStringLiteral("5400;"));
    auto duration = Open(QStringLiteral("1"));
    EXPECT_EQ(duration->CurrentPage(), duration->Trajanje);
    EXPECT_TRUE(duration->TrajEOd->ShowSeconds());
    EXPECT_TRUE(duration->TrajEDo->ShowSeconds());
    duration->ButtonVReduClick();
    // The value stays in seconds while the display text is hours, minutes and seconds. The
    // trailing ";" in both marks the open upper bound.
    EXPECT_EQ(filter.Value(), QStringLiteral("5400;"));
    EXPECT_EQ(filter.DisplayText, QStringLiteral("1:30:00;"));

    // Near the lower edge: above the button.
    const QSize area = QGuiApplication::primaryScreen()->size();
    Filter(1, QString());
    auto low = std::make_unique<TEditFilter>();
    low->FilterInfo = &filter;
    // Ten pixels from the right edge and thirty from the bottom, so the dialog fits neither to the
    // right nor below and must move both ways.
    low->FilterX = area.width() - 10;
    low->FilterY = area.height() - 30;
    low->FilterH = 20;
    low->DoCreateComps(low.get());
    // The button's top is at height - 30, and the dialog may reach that line but not pass it. On a
    // screen 600 high the button starts at 570 and the dialog must end at 570 or higher.
    EXPECT_LT(low->y() + low->height(), area.height() - 29);
    EXPECT_LE(low->x() + low->width(), area.width());

    // Negation and clearing.
    Filter(1, QStringLiteral("a"));
    auto negated = Open();
    ASSERT_FALSE(negated->Negacija->isHidden());
    negated->NegacijaClick();
    negated->ButtonVReduClick();
    EXPECT_EQ(filter.Negation, QStringLiteral("1"));
    auto cleared = Open();
    EXPECT_EQ(cleared->Negacija->text(), QStringLiteral("Razen"));
    // Clearing writes to the filter by itself, with no accept after it, and takes the negation off
    // along with the value.
    cleared->ButtonIzbrisiClick();
    EXPECT_EQ(filter.Value(), QString());
    EXPECT_EQ(filter.Negation, QStringLiteral("0"));
}

} // namespace
