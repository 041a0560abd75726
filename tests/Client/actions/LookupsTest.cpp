// Lookups and drop-downs against the stand-in: the lookup's configuration from its kind, the choice among
// several matches, the whole code list through the work request, the drop-down's chooser and what it
// leaves in the lookup, and the free-standing pick.
#include "Client/actions/kDropDownChooser.h"
#include "Client/controls/kDBComboBox.h"
#include "Client/controls/kSQLLookup.h"
#include "Client/edit/TClientEdit.h"
#include "Client/grid/TGridFrame.h"
#include "Client/helpers/kFilterInfo.h"
#include "Client/screens/TGlavni.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/dbctrls/DBGrid.h"
#include "Platform/rtl/DateTime.h"
#include "Platform/xml/XMLDocument.h"
#include "tests/Client/edit/EditFormsSession.h"
#include "tests/Client/helpers/WizardFakes.h"
#include "Client/shell/Mainp.h"

#include <QApplication>
#include <QPushButton>
#include <QDate>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Drives the client's lookups, combo and free-standing pick through the data module and checks
// what ends up in the control, in the outgoing request and in the output arguments. A case adds
// its rows by Sql, calls Open, lets CustomizeSQLLookup fill a lookup for a kind, and then calls
// the data module as a form would. The chooser is either a fake installed in the factory, which
// records its root and answers at once, or the real main window in drop-down mode, worked by a
// timer while the call waits. The timer's object must therefore exist before ShowDropDown is
// called. Modal results are 1 for confirmed and 2 for cancelled.
constexpr int kPartners = 1001;

// A chooser that records its root and answers as the test says, without a window.
class TFakeChooser : public IksDropDownChooser
{
public:
    // The default is the cancelled result, so a chooser nobody configured picks nothing.
    int Result = 2;
    TGridFrame *Frame = nullptr;
    // Answers at once and runs no event loop, so ShowDropDown comes back within the same call.
    int ShowModal() override { return Result; }
    TGridFrame *ChosenFrame() const override { return Frame; }
};

// Picks the rows in the chooser once it shows (the last one the current row) and confirms; a chooser that
// shows no rows or takes no pick is closed, so that the case ends.
class TChooserPick
{
public:
    // Polling starts on construction, and the ticks arrive through the event loop that runs while
    // the chooser is open. The order of the ids matters, because the last one ends as the current
    // row.
    explicit TChooserPick(QList<int> Ids, QString KeyField = QStringLiteral("PartnerId")) : ids(std::move(Ids)), keyField(std::move(KeyField))
    {
        QObject::connect(&poll, &QTimer::timeout, [this] { Tick(); });
        poll.start(50);
    }
    bool Shown = false;
    // Looks at the chooser's master grid before the pick.
    std::function<void(TGridFrame &)> Seen;

private:
    // Searches the top-level windows for the chooser on every tick, since the test holds no
    // pointer to it. Once it is found the timer stops first, so that events processed during Seen
    // or ConfirmPick cannot start a second pick.
    void Tick()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *chooser = dynamic_cast<TMain *>(w);
            // An ordinary main window is a TMain too, and only DDMode tells the chooser from it. A
            // hidden one has already been answered.
            if (!chooser || !chooser->DDMode || chooser->isHidden())
                continue;
            poll.stop();
            Shown = true;
            // Without a current screen there is no grid; frame stays null and the chooser is
            // merely closed below.
            TGridFrame *frame = chooser->CurGlavni ? chooser->CurGlavni->MasterFrame : nullptr;
            if (frame && Seen)
                Seen(*frame);
            if (frame && frame->ClientDataSet->Active()) {
                TClientDataSet *rows = frame->ClientDataSet.get();
                // Locate moves the cursor and the bookmark is taken from where it stands. With ids
                // 2 and 3 both rows are selected and the cursor rests on 3.
                for (int id : std::as_const(ids)) {
                    rows->Locate(keyField, Variant(id), {});
                    frame->Grid->SelectedRows().Add(rows->GetBookmark());
                }
                chooser->ConfirmPick();
            }
            // A chooser still visible here would keep the modal call waiting, so it is closed
            // without a pick.
            if (!chooser->isHidden())
                chooser->close();
            // The list of windows was taken before the chooser was answered and may name a window
            // that is gone by now, so the loop must not go on.
            return;
        }
        // At 50 ms a tick, 600 ticks give the chooser about 30 seconds to appear. After that Shown
        // stays false and the test reports it.
        if (++ticks > 600)
            poll.stop();
    }
    QList<int> ids;
    QString keyField;
    QTimer poll;
    int ticks = 0;
};

class Lookups : public EditFormsSessionTest
{
protected:
    void TearDown() override
    {
        // The factory outlives the fixture, while the fake one captures this, so it has to be
        // replaced before the fixture is gone.
        DropDownChooserFactory() = saved;
        EditFormsSessionTest::TearDown();
    }

    // A lookup of the kind on a widget of the test, as an edit form's builder configures it.
    std::unique_ptr<TkSQLLookup> Configured(int kind)
    {
        // The holder is the Qt parent, but the returned pointer owns the lookup. It is destroyed
        // at the end of the test body, before the holder, and so is not deleted twice.
        auto lookup = std::make_unique<TkSQLLookup>(&holder);
        // An ASSERT cannot be used here because the function returns a value; a failed
        // configuration is reported and the test goes on.
        EXPECT_TRUE(dm->CustomizeSQLLookup(nullptr, lookup.get(), kind, -1, -1, -1, -1, QStringLiteral("Partner"), false,
                                           -1, -1));
        return lookup;
    }

    // The fake chooser becomes the factory's; roots handed to it are kept.
    void FakeChooser(int result, TGridFrame *frame = nullptr)
    {
        // Call this once in a case: a second call would save the fake factory as the one to
        // restore.
        saved = DropDownChooserFactory();
        DropDownChooserFactory() = [this, result, frame](TDropDownRoot &root) -> std::unique_ptr<IksDropDownChooser> {
            // The values are copied while the root is at hand, before the chooser is shown. Their
            // order must follow the fields of TRoot, which is filled as an aggregate.
            roots.push_back({root.ksProgTreeId, root.ksScreenId, root.ksDMxId, root.SQLFilter_ksSfkId, root.TreeView,
                             root.SQLFilterType, root.Text});
            auto chooser = std::make_unique<TFakeChooser>();
            chooser->Result = result;
            chooser->Frame = frame;
            return chooser;
        };
    }

    // The part of a drop-down root the tests compare. ksSfkId takes the root's SQLFilter_ksSfkId.
    struct TRoot
    {
        int ksProgTreeId, ksScreenId, ksDMxId, ksSfkId, TreeView, SQLFilterType;
        QString Text;
    };
    std::vector<TRoot> roots;
    TDropDownChooserFactory saved;
    QWidget holder;
};

TEST_F(Lookups, TheKindsRowConfiguresTheLookup)
{
    // Lookups with each form of history date and tree, copied from the partners' lookup.
    Sql("ALTER TABLE ksSfk ADD COLUMN HistoryDate VARCHAR(100)");
    Sql("INSERT INTO ksSfk (ksSfkId, Code, Caption, TableName, KeyField, AliasField, CaptionFields, KeyLength, TextLength, "
        "ksViewId, ksProgramModuleId, ksDMxId, ksScreenId, HasChildren, HistoryDate, KeyValueNotAlwaysExists) VALUES "
        "(1901, 'H1', 'H1', 'partner', 'PartnerId', 'Sifra;Naziv', 'Naziv', 5, 20, 1, 15, 11, 11, '', '20240131', '1'), "
        "(1902, 'H2', 'H2', 'partner', 'PartnerId', 'Sifra', 'Naziv', 5, 20, 1, 15, 11, 11, '0', 'DatumIzdaje', '0'), "
        "(1903, 'H3', 'H3', 'partner', 'PartnerId', 'Sifra', 'Naziv', 5, 20, 1, 15, 11, 11, '3', '§CDAY§', NULL)");
    Open();
    struct TCase
    {
        int Kind;
        TDateTime Date;
        QString DateField;
        bool HasChildren;
        int Tree;
        bool KeyNotAlwaysExists;
    };
    // The same HistoryDate column ends in one of two places. '20240131' reads as a date and leaves
    // the field name empty, 'DatumIzdaje' is no date and becomes the field name with date 0, and
    // '§CDAY§' turns into today. HasChildren '' and '0' both give false with tree 1, while '3'
    // gives true with tree 3. A NULL KeyValueNotAlwaysExists counts as false, like '0'.
    const TCase cases[] = {
            {1901, EncodeDate(2024, 1, 31), {}, false, 1, true},
            {1902, TDateTime(0), QStringLiteral("DatumIzdaje"), false, 1, false},
            // Variables are put in first, and never name a field.
            {1903, Date(), {}, true, 3, false},
    };
    for (const TCase &c : cases) {
        const auto lookup = Configured(c.Kind);
        EXPECT_EQ(lookup->HistoryDateValue.Value(), c.Date.Value()) << c.Kind;
        EXPECT_EQ(lookup->HistoryDateField, c.DateField) << c.Kind;
        EXPECT_EQ(lookup->HasChildren, c.HasChildren) << c.Kind;
        EXPECT_EQ(lookup->ShowTreeInDropDown, c.Tree) << c.Kind;
        EXPECT_EQ(lookup->KeyValueNotAlwaysExists, c.KeyNotAlwaysExists) << c.Kind;
        // The alias field is its first part; the chooser's screen and the handlers come along.
        EXPECT_EQ(lookup->LookupAliasField, QStringLiteral("Sifra")) << c.Kind;
        EXPECT_EQ(lookup->ksScreenId, 11) << c.Kind;
        EXPECT_EQ(lookup->ksDMxId, 11) << c.Kind;
        EXPECT_EQ(lookup->Caption, QStringLiteral("Partner")) << c.Kind;
        EXPECT_TRUE(lookup->OnDropDown && lookup->OnEdit && lookup->OnGetLookupValue) << c.Kind;
    }
}

// The typed alias "P00" fits nine partners, so GetLookupValue has to ask through the input wizard,
// and the answer decides what comes back in the four output arguments.
TEST_F(Lookups, SeveralMatchesAreOfferedForAChoice)
{
    Open();
    const auto lookup = Configured(kPartners);
    struct TCase
    {
        const char *Name;
        int Result;
        QString Chosen;
        QString Key, Alias, Text;
    };
    // Result and Chosen are the wizard's answer, the last three fields the expected output. Only a
    // confirmed key from the offered list fills them. Confirming 99 ends like cancelling, and in
    // both cases even the typed "P00" is cleared from the alias.
    const TCase cases[] = {
            {"the second", 1, QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("P002"),
             QStringLiteral("Mlinarstvo Žalec s.p.")},
            {"cancelled", 2, QStringLiteral("2"), {}, {}, {}},
            {"a key not offered", 1, QStringLiteral("99"), {}, {}, {}},
    };
    for (const TCase &c : cases) {
        // Registered anew for each case, so that Made counts from zero and the answer belongs to
        // this case alone.
        TRegisteredWindow<IInputWizard> window(&TWizardWindows::InputWizard, [&](TFakeWindow<IInputWizard> &w) {
            w.Value = c.Chosen;
            return c.Result;
        });
        QString key, alias = QStringLiteral("P00"), text, image;
        dm->GetLookupValue(lookup.get(), true, key, alias, text, image);
        // Stops here when no wizard was made, since the checks below read what that wizard was
        // given.
        ASSERT_EQ(window.Made, 1) << c.Name;
        const IInputWizard &seen = window.Seen;
        EXPECT_EQ(seen.Wizard.Title, QStringLiteral("Izbor")) << c.Name;
        EXPECT_EQ(seen.Wizard.SubTitle,
                  QStringLiteral("Za vrednost \"P00\" je na voljo več rezultatov. Izberite pravega.")) << c.Name;
        EXPECT_EQ(seen.FieldCaption, QStringLiteral("Možni rezultati")) << c.Name;
        EXPECT_EQ(seen.Sfk, 4) << c.Name;
        EXPECT_EQ(seen.DisplayWidth, 40) << c.Name;
        EXPECT_TRUE(seen.EmptyOk) << c.Name;
        // P001 ... P009: every code that begins so.
        const QStringList picks = seen.PickList.split(QLatin1Char(';'));
        ASSERT_EQ(picks.size(), 9) << c.Name;
        EXPECT_EQ(picks.at(0), QStringLiteral("P001 - Kovinarstvo Kranj d.o.o.")) << c.Name;
        // PickList and PickValues run in parallel, separated by semicolons: the text at position 0
        // belongs to key 1, the one at position 1 to key 2.
        EXPECT_EQ(seen.PickValues.section(QLatin1Char(';'), 0, 2), QStringLiteral("1;2;3")) << c.Name;
        EXPECT_EQ(key, c.Key) << c.Name;
        EXPECT_EQ(alias, c.Alias) << c.Name;
        EXPECT_EQ(text, c.Text) << c.Name;
        // An image comes back exactly when a key does.
        EXPECT_EQ(image.isEmpty(), c.Key.isEmpty()) << c.Name;
    }
}

// Both rows share the key 7 and have neither code nor name. They still count as two matches, so
// the question is asked, and each entry shows its key in place of an empty text.
TEST_F(Lookups, MatchesWithoutTextsOfferTheirKeys)
{
    Sql("CREATE TABLE bare_code (grp TEXT, code TEXT, name TEXT)");
    Sql("INSERT INTO bare_code VALUES ('7', '', ''), ('7', '', '')");
    // Ties kind 1999 to the table and to its key, alias and text columns, in that order.
    Sql("INSERT INTO dv_lookup_source VALUES (1999, 'bare_code', 'grp', 'code', 'name')");
    Open();
    TkSQLLookup lookup(&holder);
    // The fields are set by hand because the case adds no ksSfk row from which CustomizeSQLLookup
    // could fill them.
    lookup.ksSfkId = 1999;
    lookup.ksViewId = 1;
    TRegisteredWindow<IInputWizard> window(&TWizardWindows::InputWizard, [](TFakeWindow<IInputWizard> &w) {
        return 2;
    });
    QString key = QStringLiteral("7"), alias, text, image;
    // Here the key is the input and the alias is empty, the reverse of the search by a typed
    // alias.
    dm->GetLookupValue(&lookup, false, key, alias, text, image);
    ASSERT_EQ(window.Made, 1);
    EXPECT_EQ(window.Seen.PickList, QStringLiteral("7;7"));
    EXPECT_EQ(window.Seen.Value, QStringLiteral("7"));
}

// The combo borrows the data module's shared work request to fetch its list. Whatever it changes
// there must be put back, whether the server answers or fails, or the next request would carry the
// combo's values.
TEST_F(Lookups, TheWholeCodeListGoesThroughTheWorkRequestAndPutsItBack)
{
    Open();
    TkSQLDBComboBox combo(&holder);
    ASSERT_TRUE(dm->CustomizeSQLDBCombo(nullptr, &combo, kPartners, -1, -1, -1, -1, QString(), false, 5, 6));
    // The failing pass must come second: the server's switch is not reset, and only a combo
    // already filled can show that a failure empties it.
    for (bool failing : {false, true}) {
        if (failing) {
            Sql("UPDATE dv_meta SET value = 'GET_WHOLE_CODE_LIST' WHERE name = 'failing_lookup_value'");
            // The failure brings up a message box, so its answer has to be queued before the call.
            dialogs.AnswerMessageBox(IDOK);
        }
        // 77 and 88 differ from the 5 and 6 given to the combo, so a value left behind would show.
        dm->WorkRequest.Body().Set_ksProgTreeId(77);
        dm->WorkRequest.Body().Set_Original_ksProgTreeId(88);
        // The count runs over the whole session, so only the difference tells what this call sent.
        const int before = ReceivedCount(23);
        combo.GetComboValues(nullptr);
        EXPECT_EQ(ReceivedCount(23), before + 1) << failing;
        // The 300 entries of the first pass are gone after the failed one; old entries are not
        // kept.
        EXPECT_EQ(combo.count(), failing ? 0 : 300) << failing;
        if (!failing) {
            EXPECT_EQ(combo.Values.value(1), QStringLiteral("2"));
            EXPECT_EQ(combo.itemText(1), QStringLiteral("Mlinarstvo Žalec s.p."));
        }
        // What the combo sent, and the work request as it was.
        const QString sent = server->Scenarios().Received().back().Xml;
        EXPECT_TRUE(sent.contains(QStringLiteral("<ksProgTreeId>5</ksProgTreeId>"))) << failing;
        // Read after the call: the ids are the earlier ones again, and no lookup element is left
        // in the body.
        const IXMLBody body = dm->WorkRequest.Body();
        EXPECT_EQ(body.ChildValue("ksProgTreeId"), QStringLiteral("77")) << failing;
        EXPECT_EQ(body.ChildValue("Original_ksProgTreeId"), QStringLiteral("88")) << failing;
        EXPECT_EQ(body.Lookup().Count(), 0) << failing;
    }
}

// The chooser opens at a key. While the edit still shows the stored alias, that key is known and
// nothing is sent; a different text costs one request to find its key.
TEST_F(Lookups, TheDropDownStartsAtTheTypedAliasOrTheKey)
{
    Open();
    FakeChooser(2);
    const auto lookup = Configured(kPartners);
    lookup->SetValues(QString(), QStringLiteral("2"), QStringLiteral("P002"), QStringLiteral("Mlinarstvo Žalec s.p."),
                      QStringLiteral("-1"), true);
    // The shown alias: no question, the chooser at the key.
    int before = ReceivedCount(23);
    dm->ShowDropDown(lookup.get());
    EXPECT_EQ(ReceivedCount(23), before);
    // Another typed alias is looked up first.
    lookup->SetEditText(QStringLiteral("P003"));
    before = ReceivedCount(23);
    dm->ShowDropDown(lookup.get());
    EXPECT_EQ(ReceivedCount(23), before + 1);
    ASSERT_EQ(roots.size(), 2u);
    // The root carries the starting key in ksProgTreeId: 2 from the values set above, then 3,
    // found for the typed P003.
    EXPECT_EQ(roots[0].ksProgTreeId, 2);
    EXPECT_EQ(roots[1].ksProgTreeId, 3);
    for (const TRoot &r : roots) {
        EXPECT_EQ(r.ksScreenId, 11);
        EXPECT_EQ(r.ksDMxId, 11);
        EXPECT_EQ(r.ksSfkId, kPartners);
        EXPECT_EQ(r.TreeView, 1);
        EXPECT_EQ(r.Text, QStringLiteral("Partner"));
    }
    // A cancelled chooser leaves the lookup as it was.
    EXPECT_EQ(lookup->KeyValue, QStringLiteral("2"));
    EXPECT_TRUE(lookup->KeyValues.isEmpty());
}

// Goes through the real chooser window with two rows selected, and follows the pick into the
// lookup and on to the bound record.
TEST_F(Lookups, TheChoosersSelectedRowsBecomeTheLookupsKeys)
{
    Open();
    // A lookup bound to a record of its own: the pick is written there by the lookup's exit.
    TClientDataSet record;
    record.FieldDefs()->Add(QStringLiteral("PartnerId"), ftInteger, 0);
    record.CreateDataSet();
    record.Append();
    // The record starts at partner 1, so the 3 found at the end can only come from the pick.
    record.FieldByName(QStringLiteral("PartnerId"))->SetAsInteger(1);
    record.Post();
    TDataSource source;
    source.SetDataSet(&record);
    // Declared after the record and the source, hence destroyed before them, so the lookup never
    // holds a source that is gone.
    const auto lookup = Configured(kPartners);
    lookup->SetDataSource(&source);
    lookup->SetDataField(QStringLiteral("PartnerId"));
    lookup->DoRefresh();
    int after = 0;
    lookup->AfterDropDown = [&after](QObject *) { ++after; };
    // In the chooser: the partners' screen; partners 2 and 3 selected, 3 the current row.
    TChooserPick pick({2, 3});
    // Returns only when the chooser is closed; the pick happens in between, from the timer.
    dm->ShowDropDown(lookup.get());
    ASSERT_TRUE(pick.Shown);
    EXPECT_EQ(after, 1);
    // All the selected keys are joined in KeyValues, but KeyValue and the bound field hold a
    // single key, that of the current row, 3.
    EXPECT_EQ(lookup->KeyValues, QStringLiteral("2;3"));
    EXPECT_EQ(lookup->KeyValue, QStringLiteral("3"));
    EXPECT_EQ(record.FieldByName(QStringLiteral("PartnerId"))->AsString(), QStringLiteral("3"));
    EXPECT_EQ(lookup->GetDisplayText(), QStringLiteral("P003 - Trgovina Čebelica d.d."));
    // The chooser is gone.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *chooser = dynamic_cast<TMain *>(w)) {
            EXPECT_FALSE(chooser->DDMode);
        }
    }
}

// Opens the article chooser twice on the same invoice line, once with the field that has the
// mapping and once without, so the difference in rows comes from the mapping alone.
TEST_F(Lookups, TheFieldsFilterMappingsFilterTheChoosersGrid)
{
    Open();
    // An invoice line's article (field 26 of view 4) maps the line's article name onto the articles' name
    // filter.
    TClientDataSet line;
    line.FieldDefs()->Add(QStringLiteral("ArtikelId"), ftInteger, 0);
    line.FieldDefs()->Add(QStringLiteral("NazivArtikla"), ftString, 60);
    line.CreateDataSet();
    line.Append();
    line.FieldByName(QStringLiteral("NazivArtikla"))->SetAsString(QStringLiteral("Moka tip 500"));
    line.Post();
    TDataSource source;
    source.SetDataSet(&line);
    TkSQLLookup lookup(&holder);
    // The 26 names the field whose mappings apply; the lookup below passes -1 there and gets none.
    ASSERT_TRUE(dm->CustomizeSQLLookup(nullptr, &lookup, 1002, 26, -1, -1, -1, QStringLiteral("Artikel"), false, -1, -1));
    lookup.SetDataSource(&source);
    lookup.SetDataField(QStringLiteral("ArtikelId"));
    QString filtered;
    // -1 stands for a grid never seen or not open, which no row count can equal.
    int rows = -1;
    TChooserPick pick({2}, QStringLiteral("ArtikelId"));
    // Runs while the chooser is open and before the pick. It copies the values out, because the
    // frame may not be used once ShowDropDown has returned.
    pick.Seen = [&](TGridFrame &frame) {
        if (const PCustomFilterInfo *f = FindFilterInfoByFieldName(frame.Filters, QStringLiteral("Naziv")))
            filtered = f->Value();
        rows = frame.ClientDataSet->Active() ? frame.ClientDataSet->RecordCount() : -1;
    };
    dm->ShowDropDown(&lookup);
    ASSERT_TRUE(pick.Shown);
    EXPECT_EQ(filtered, QStringLiteral("Moka tip 500"));
    // One of the three articles bears the name "Moka tip 500".
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(lookup.KeyValue, QStringLiteral("2"));

    // Without the mapping the chooser offers every article.
    TkSQLLookup plain(&holder);
    ASSERT_TRUE(dm->CustomizeSQLLookup(nullptr, &plain, 1002, -1, -1, -1, -1, QStringLiteral("Artikel"), false, -1, -1));
    plain.SetDataSource(&source);
    plain.SetDataField(QStringLiteral("ArtikelId"));
    // The mark survives if the grid has no Naziv filter; a filter without a value gives an empty
    // text. Both mean that nothing was filtered.
    filtered = QStringLiteral("?");
    TChooserPick all({1}, QStringLiteral("ArtikelId"));
    // The copied function still writes to the same filtered and rows, so rows has to go from 1 to
    // 3.
    all.Seen = pick.Seen;
    dm->ShowDropDown(&plain);
    ASSERT_TRUE(all.Shown);
    EXPECT_TRUE(filtered.isEmpty() || filtered == QStringLiteral("?"));
    EXPECT_EQ(rows, 3);
}

// The pick on an edit form loads another record into the same form: it opens on partner 1 and
// stands on partner 4 afterwards.
TEST_F(Lookups, TheFormsPickLoadsTheChosenRecord)
{
    Open();
    dm->OpenEdit(nullptr, nullptr, 1, 1, false, QString(), QString(), QString(), false, false, -1, false, -1, -1, -1, -1,
                 false, -1, QString());
    TClientEdit *form = OpenedForm(1, 1);
    ASSERT_NE(form, nullptr);
    ASSERT_NE(form->PickBtn, nullptr);
    TChooserPick pick({4});
    // The handler is called directly with the button as its sender. The call lasts until the
    // chooser is closed, so the form can be checked right after it.
    form->UpBtnClick(form->PickBtn);
    ASSERT_TRUE(pick.Shown);
    EXPECT_EQ(form->EditRecordId(), 4);
    EXPECT_EQ(form->ClientDataSet->FieldByName(QStringLiteral("Sifra"))->AsString(), QStringLiteral("P004"));
}

// The pick without a lookup control returns the chooser's modal result. Cancelling gives 2 and
// clears the value passed in, so a caller must look at the result before using it.
TEST_F(Lookups, TheFreeStandingPickAnswersTheKeysOrNothing)
{
    Open();
    FakeChooser(2);
    QString value = QStringLiteral("old");
    EXPECT_EQ(dm->UserDropDownInput(&holder, QString(), QString(), false, kPartners, -1, QStringLiteral("Partner"), 0,
                                    QString(), 0, QString(), QString(), QString(), value, false, QString()),
              2);
    EXPECT_TRUE(value.isEmpty());
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0].SQLFilterType, 0);
    // Without a key to start from, the root carries -1.
    EXPECT_EQ(roots[0].ksProgTreeId, -1);
}

} // namespace
