// "Nastavi vsem", "Izprazni vsem" and "Zamenjaj vsem" without a server: the fields offered, the dialogs
// and their Back and Cancel, the question, and what an edit form's grid writes into its rows.
#include "tests/Client/grid/GridMenuFixture.h"

#include "Platform/ui/DialogService.h"

namespace {

// Sets, empties or replaces one field in the selected rows through the grid's menu items and
// checks what was offered, asked and written. The constructor builds the view's metadata and three
// data rows; a test then picks the kind of grid, selects rows and queues its answers. Run fires
// the menu handler, which uses up the answers in order, so they must be queued beforehand. The
// dialogs shown are recorded in asked, and Column reads the rows back.
class MassSettingTest : public GridMenuTest
{
protected:
    MassSettingTest()
    {
        FillTable(dm->ksViewCDS.get(), QStringLiteral("ksViewId:i;PrimaryIndexFields:s"), {{kView, "Sifra"}});
        // Four of the seven rows are each ruled out by one property: 1 is read-only, 4 has no SQL
        // name, 5 has no caption and 7 belongs to view 99. That leaves 2, 3 and 6 to be offered.
        FillTable(dm->ksViewSpecCDS.get(),
                  QStringLiteral("ksViewSpecId:i;ksViewId:i;FieldName:s;SQLFieldName:s;Caption:s;ReadOnlyField:s;"
                                 "ksSfkId:i;PickValues:s;PickList:s;DefaultValue:s;EditDisplayWidth:s;MemoLines:i"),
                  {{1, kView, "Sifra", "Sifra", "Šifra", "1", 1, "", "", "", "", 0},
                   {2, kView, "Naziv", "Naziv", "Naziv", "0", 1, "", "", "", "30", 0},
                   {3, kView, "Znesek", "Znesek", "Znesek", "0", 4, "", "", "", "", 0},
                   {4, kView, "Opomba", "", "Opomba", "0", 1, "", "", "", "", 0},
                   {5, kView, "Skrito", "Skrito", "", "0", 1, "", "", "", "", 0},
                   {6, kView, "Vrsta", "Vrsta", "Vrsta", "0", 9, "", "", "", "", 0},
                   {7, 99, "Drugo", "Drugo", "Drugo", "0", 1, "", "", "", "", 0}});
        // Kind 9 carries the pick lists for Vrsta, whose own lists in the row above are empty.
        FillTable(dm->ksSfkCDS.get(), QStringLiteral("ksSfkId:i;PickValues:s;PickList:s"),
                  {{1, "", ""}, {4, "", ""}, {9, "A;B", "Prva;Druga"}});
        // The first data row is given with the columns and two more are appended, so the table
        // starts as Naziv Ena,Dva,Tri, Znesek 1,2,3 and Vrsta A,B,A.
        MakeColumns(QStringLiteral("Sifra:Šifra,Naziv:Naziv,Znesek:Znesek:f,Vrsta:Vrsta"),
                    {QStringLiteral("A1"), QStringLiteral("Ena"), QStringLiteral("1"), QStringLiteral("A")});
        TClientDataSet *ds = frame->ClientDataSet.get();
        ds->AppendRecord({Variant("A2"), Variant("Dva"), Variant(2.0), Variant("B")});
        ds->AppendRecord({Variant("A3"), Variant("Tri"), Variant(3.0), Variant("A")});
        frame->PrimaryIndexFields = QStringLiteral("Sifra");
        dm->UserIsAdmin = QStringLiteral("1");
    }

    // Makes the frame an edit form's grid, where the new values land in the client's own rows.
    // Tests that do not call it work on a screen grid.
    void OnEditForm()
    {
        frame->IsMasterView = false;
        frame->IsOnEdit = true;
    }
    // Takes record numbers counted from 1 and adds to whatever is already selected. It ends on the
    // first row, so a test that needs another current row must move there afterwards.
    void Select(std::initializer_list<int> recNos)
    {
        TClientDataSet *ds = frame->ClientDataSet.get();
        for (int r : recNos) {
            ds->SetRecNo(r);
            frame->Grid->SelectedRows().Add(ds->GetBookmark());
        }
        ds->First();
    }
    // Walks the table to its end, so the current row is lost. A null is written as "null" to tell
    // it from an empty text.
    QString Column(const char *field)
    {
        QStringList out;
        TClientDataSet *ds = frame->ClientDataSet.get();
        for (ds->First(); !ds->Eof(); ds->Next())
            out << (ds->FieldByName(QString::fromLatin1(field))->IsNull() ? QStringLiteral("null")
                                                                          : ds->FieldByName(QString::fromLatin1(field))->AsString());
        return out.join(QLatin1Char(','));
    }
    void Run(const char *item) { frame->NastaviPupClick(frame->MenuItem(QString::fromLatin1(item))); }
};

TEST_F(MassSettingTest, OnlyCaptionedSqlNamedWritableFieldsOfTheViewAreOffered)
{
    // The answer 2 ends the run at the field list, so just one dialog is recorded.
    Answer(2, QString());
    Run("NastaviPup");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Title, QStringLiteral("Nastavitev polja"));
    EXPECT_EQ(asked[0].SubTitle, QStringLiteral("Izberite polje, ki mu želite nastaviti vrednost:"));
    EXPECT_EQ(asked[0].FieldCaption, QStringLiteral("Polje:"));
    QStringList values = asked[0].PickValues.split(';'), captions = asked[0].PickList.split(';');
    // Values and captions are sorted because the order in which the fields are offered is not part
    // of this check.
    std::sort(values.begin(), values.end());
    std::sort(captions.begin(), captions.end());
    EXPECT_EQ(values.join(';'), QStringLiteral("2;3;6"));
    EXPECT_EQ(captions.join(';'), QStringLiteral("Naziv;Vrsta;Znesek"));
}

TEST_F(MassSettingTest, OnAnEditFormEachSelectedRowGetsTheValueWithItsOwnTextForPercent)
{
    OnEditForm();
    Select({1, 3});
    // The field is chosen by its ksViewSpecId, here 2 for Naziv. The % in the next answer becomes
    // each row's old text: row 1 turns "Ena" into "Ena (staro)", while row 2 is not selected and
    // keeps "Dva".
    Answer(1, QStringLiteral("2"));
    Answer(1, QStringLiteral("% (staro)"));
    dialogs.AnswerMessageBox(IDYES);
    Run("NastaviPup");
    EXPECT_EQ(Column("Naziv"), QStringLiteral("Ena (staro),Dva,Tri (staro)"));
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].SubTitle, QStringLiteral("Vpišite vrednost za polje \"Naziv\":"));
    // The width comes from EditDisplayWidth "30" in the field's specification row.
    EXPECT_EQ(asked[1].DisplayWidth, 30);
    EXPECT_EQ(dialogs.Last().Text,
              QStringLiteral("Ali res želite nastaviti vsem označenim zapisom polje \"Naziv\" na vrednost % (staro) ?"));
    EXPECT_EQ(dialogs.Last().DefaultButton, IDNO);
}

// A field whose values depend on another one is asked with the current row's value of that field.
TEST_F(MassSettingTest, TheParentFieldsValueOfTheCurrentRowNarrowsTheValue)
{
    // Naziv now depends on Vrsta through ParentField, and Znesek depends on nothing.
    FillTable(dm->ksViewSpecCDS.get(),
              QStringLiteral("ksViewSpecId:i;ksViewId:i;FieldName:s;SQLFieldName:s;Caption:s;ReadOnlyField:s;ksSfkId:i;"
                             "ParentField:s"),
              {{2, kView, "Naziv", "Naziv", "Naziv", "0", 1, "Vrsta"}, {3, kView, "Znesek", "Znesek", "Znesek", "0", 4, ""}});
    OnEditForm();
    Select({1, 2});
    // Select has left the cursor on row 1, where Vrsta is A. Moving to row 2 makes the expected
    // value B, which shows that the current row decides and not the first selected one.
    frame->ClientDataSet->SetRecNo(2);
    for (const auto &[spec, parent] : {std::pair{"2", "B"}, std::pair{"3", ""}}) {
        SCOPED_TRACE(spec);
        asked.clear();
        Answer(1, QString::fromLatin1(spec));
        // Leaving at the value dialog keeps the rows unchanged for the second case.
        Answer(2, QString());
        Run("NastaviPup");
        ASSERT_EQ(asked.size(), 2u);
        EXPECT_EQ(asked[1].PrefixKey, QString::fromLatin1(parent));
    }
}

TEST_F(MassSettingTest, EmptyingANumberLeavesItNullAndAPickFieldShowsTheKindsList)
{
    OnEditForm();
    Select({2});
    Answer(1, QStringLiteral("3"));
    dialogs.AnswerMessageBox(IDYES);
    Run("IzprazniPup");
    // The emptied number has to read as null and not as 0. The run needs no value dialog, so just
    // the field list was asked.
    EXPECT_EQ(Column("Znesek"), QStringLiteral("1,null,3"));
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Ali res želite vsem označenim zapisom izprazniti polje \"Znesek\"?"));
    EXPECT_EQ(asked.size(), 1u);

    asked.clear();
    Answer(1, QStringLiteral("6"));
    Answer(1, QStringLiteral("B"));
    dialogs.AnswerMessageBox(IDYES);
    Run("NastaviPup");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].PickValues, QStringLiteral("A;B"));
    EXPECT_EQ(asked[1].PickList, QStringLiteral("Prva;Druga"));
    EXPECT_EQ(Column("Vrsta"), QStringLiteral("A,B,A"));
}

TEST_F(MassSettingTest, ReplaceScansForwardOnAnEditFormAndIsRefusedElsewhere)
{
    OnEditForm();
    Select({1, 2});
    Answer(1, QStringLiteral("2"));
    // The scan must continue behind the text it has inserted: "Ena" becomes "Enaa" after one
    // replacement, whereas a search that started again from the beginning would keep finding an
    // "a".
    Answer(1, QStringLiteral("a"));
    Answer(1, QStringLiteral("aa"));
    dialogs.AnswerMessageBox(IDYES);
    Run("ReplacePup");
    EXPECT_EQ(Column("Naziv"), QStringLiteral("Enaa,Dvaa,Tri"));
    EXPECT_EQ(asked[1].Start, QStringLiteral("Ena"));
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Ali res želite vsem označenim zapisom zamenjati del vsebine polja "
                                                  "\"Naziv\" (\"a\"  -->  \"aa\")?"));

    // Back to a screen grid for the refusal. Two boxes come up, the question and then the message,
    // so two answers are queued in that order.
    frame->IsOnEdit = false;
    frame->IsMasterView = true;
    asked.clear();
    Answer(1, QStringLiteral("2"));
    Answer(1, QStringLiteral("x"));
    Answer(1, QStringLiteral("y"));
    dialogs.AnswerMessageBox(IDYES);
    dialogs.AnswerMessageBox(IDOK);
    Run("ReplacePup");
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Replace je zaenkrat podprt le v detail grid-ih."));
}

TEST_F(MassSettingTest, BackReturnsToTheFieldsAndEnterOnTheQuestionChangesNothing)
{
    OnEditForm();
    Select({1, 2, 3});
    // Field 3 is chosen, 7 goes back from its value dialog, then field 2 gets "Novo". This makes
    // four dialogs, and the third is the field list again.
    Answer(1, QStringLiteral("3"));
    Answer(7, QString());
    Answer(1, QStringLiteral("2"));
    Answer(1, QStringLiteral("Novo"));
    // Takes the box's default button, which is No for this question, so neither field may change.
    dialogs.AnswerMessageBoxDefault();
    Run("NastaviPup");
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[2].Title, QStringLiteral("Nastavitev polja"));
    EXPECT_EQ(Column("Naziv"), QStringLiteral("Ena,Dva,Tri"));
    EXPECT_EQ(Column("Znesek"), QStringLiteral("1,2,3"));
}

TEST_F(MassSettingTest, AScreenGridWithoutSelectedRowsSendsNothing)
{
    Answer(1, QStringLiteral("2"));
    Answer(1, QStringLiteral("x"));
    dialogs.AnswerMessageBox(IDYES);
    Run("NastaviPup");
    // No request went out: the work request names no field.
    EXPECT_TRUE(dm->WorkRequest.IsNull() || dm->WorkRequest.Body().ChildValue("MasterViewNextCode").isEmpty());
    // The queued Yes was used, so the run did get past the question before it stopped for want of
    // selected rows.
    EXPECT_EQ(dialogs.PendingAnswers(), 0);
}

} // namespace
