// The newer server's grid frame: filters from the grid context and from the server's offer, editing a
// filter, the column set-up from the load's schema and the arrangement. Filters print as
// "field=value|neg|vis|en|display".
#include "Client/controls/kCSFooterControl.h"
#include "Client/controls/kMaskEdit.h"
#include "Client/grid/EditFltr.h"
#include "Client/grid/TGridFrameNew.h"
#include "Client/session/PFilterInfo.h"
#include "Client/session/TNameValueList.h"
#include "Platform/data/Aggregates.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/FormatSettings.h"
#include "Platform/xml/XMLTree.h"
#include "StandIn/NewerServer/NewerServer.h"
#include "tests/Client/grid/GridMenuFixture.h"
#include "tests/Client/grid/GridViewFixture.h"

#include <QScrollArea>
#include <QToolButton>

#include <sqlite3.h>

namespace {

constexpr int kNewFrameView = 7;

class GridFrameNewTest : public SessionTablesTest
{
protected:
    GridFrameNewTest()
    {
        // The factory is global and captures this fixture, so the destructor has to clear it. A
        // wizard made by it draws on the same answers queue and the same asked log, which lets a
        // test script several questions in a row.
        WizardWindows().InputWizard = [this](QWidget *) {
            return std::unique_ptr<IInputWizard>(new TScriptedInputWizard(answers, asked));
        };
        // The two views differ where the arrangement test looks: the first has a descending and an
        // ascending sort field and the buttons "Insert;Edit", the second has "View" alone.
        FillTable(dm->ksViewCDS.get(),
                  QStringLiteral("ksViewId:i;CaptionFields:s;TreeIsLeafField:s;Caption:s;NavigatorButtons:s;"
                                 "SortFieldActive:s;SortFieldDescending:s;ExecuteSQLOnStartUp:i"),
                  {{kNewFrameView, "Sifra;Naziv", "", "Partnerji", "Insert;Edit", "A desc;B", "0", 1},
                   {kNewFrameView + 1, "", "", "Artikli", "View", "C", "0", 1}});
        // The kinds that the schema rows in these tests refer to, with empty masks and pick lists.
        // A new kind used in a schema row needs its row here too.
        FillTable(dm->ksSfkCDS.get(), QStringLiteral("ksSfkId:i;EditMask:s;PickValues:s;PickList:s"),
                  {{1, "", "", ""}, {4, "", "", ""}, {9, "", "", ""}, {91, "", "", ""}, {92, "", "", ""},
                   {3, "", "", ""}});
        // The ids and field names match the default schema below, so button Tag 1 stands for Naziv
        // and 4 for Status in the editing test.
        FillTable(dm->ksViewSpecCDS.get(), QStringLiteral("ksViewSpecId:i;ksViewId:i;FieldName:s;ChildFields:s"),
                  {{1, kNewFrameView, "Naziv", ""}, {2, kNewFrameView, "Kraj", ""}, {3, kNewFrameView, "Sifra", ""}, {4, kNewFrameView, "Status", ""}});
        screen.Request = dm->GetNullRequest(screenDoc);
        frame = std::make_unique<TGridFrameNew>();
        frame->Owner = &screen;
        frame->IsMasterView = true;
        frame->AfterCreate(&screen);
        frame->Current_ksViewId = kNewFrameView;
        frame->GridId = QStringLiteral("039-partnerji");
        // Kraj has kind 0 on purpose: the context test expects a filter made from it to end with
        // kind 1. Drzava has no row, which is what the refusal cases rely on.
        Schema({{1, "Naziv", 1, "Ime partnerja", "", "", "", 10},
                {2, "Kraj", 0, "", "", "", "", 20},
                {3, "Sifra", 1, "", "", "", "", 5},
                {4, "Status", 4, "", "", "", "", 30}});
    }
    ~GridFrameNewTest() override
    {
        // The frame goes while the screen it names as Owner still exists. The wizard hooks are
        // emptied afterwards, because their lambda would otherwise keep a pointer to a destroyed
        // fixture.
        frame.reset();
        WizardWindows() = TWizardWindows();
    }

    // One schema row, filled by position, so a new member belongs at the end with a default or the
    // existing initialisers shift. A kind of -1 or a negative width means that the field is not
    // written at all.
    struct TRow
    {
        int Id;
        const char *Field;
        int Sfk;
        const char *Description, *Visible, *PickList, *PickValues;
        int Order;
        const char *Label = "";
        int Width = -1;
        const char *GridEdit = "";
        const char *DisplayFormat = "";
    };
    // Replaces the whole schema: the data set is closed and created again, so rows of an earlier
    // call do not linger. Tests can call it in a loop with a different table each time.
    void Schema(const std::vector<TRow> &rows)
    {
        TClientDataSet &s = *frame->DSchemaCDS;
        if (s.Active())
            s.Close();
        s.CreateDataSet();
        for (const TRow &r : rows) {
            s.Append();
            s.FieldByName(QStringLiteral("ksViewSpecId"))->SetAsInteger(r.Id);
            s.FieldByName(QStringLiteral("ksViewId"))->SetAsInteger(kNewFrameView);
            s.FieldByName(QStringLiteral("FieldName"))->SetAsString(QString::fromUtf8(r.Field));
            // 0 is written as a real kind and differs from -1, which leaves the field null.
            if (r.Sfk != -1)
                s.FieldByName(QStringLiteral("ksSfkId"))->SetAsInteger(r.Sfk);
            s.FieldByName(QStringLiteral("Description"))->SetAsString(QString::fromUtf8(r.Description));
            // An empty text counts as visible here, so a row that should hide its column must say
            // "0".
            s.FieldByName(QStringLiteral("Visible"))->SetAsString(QString::fromUtf8(r.Visible).isEmpty() ? "1" : r.Visible);
            s.FieldByName(QStringLiteral("PickList"))->SetAsString(QString::fromUtf8(r.PickList));
            s.FieldByName(QStringLiteral("PickValues"))->SetAsString(QString::fromUtf8(r.PickValues));
            s.FieldByName(QStringLiteral("Order"))->SetAsInteger(r.Order);
            s.FieldByName(QStringLiteral("Label"))->SetAsString(QString::fromUtf8(r.Label));
            if (r.Width >= 0)
                s.FieldByName(QStringLiteral("Width"))->SetAsInteger(r.Width);
            s.FieldByName(QStringLiteral("GridEditAllowed"))->SetAsString(QString::fromUtf8(r.GridEdit));
            s.FieldByName(QStringLiteral("DisplayFormat"))->SetAsString(QString::fromUtf8(r.DisplayFormat));
            s.Post();
        }
    }
    // Keeps the order of the list, so it also shows where a filter was added. A filter without
    // display text ends in a bare bar, as in "Naziv=A|0|1|1|". The six texts go into one arg call,
    // so a percent sign inside a value is not taken for a placeholder.
    QString Filters() const
    {
        QStringList out;
        for (const PCustomFilterInfo *f : frame->Filters)
            out << QStringLiteral("%1=%2|%3|%4|%5|%6")
                           .arg(f->FieldName, f->Value(), f->Negation, f->Visible, f->Enabled, f->DisplayText);
        return out.join(QLatin1Char(','));
    }
    // The tree dies when this returns, and the expectations run after that, so the filters must
    // hold their own texts by then.
    void Apply(const QString &xml)
    {
        TXMLTree tree;
        tree.LoadFromString(xml);
        frame->ApplyContextFilters(&tree);
    }
    // Makes a filter that prints as "field=value|0|1|1|". The field needs a schema row, otherwise
    // the result is null and callers that use it directly would crash. The frame's list holds the
    // filter, so the pointer is of no use after the filters are cleared.
    PFilterInfo *Existing(const char *field, const char *value = "")
    {
        return frame->CreateContextFilter(QString::fromLatin1(field), QString::fromLatin1(field), 0, nullptr, false,
                                          "1", "1", "1", "0", QString(), QString::fromUtf8(value),
                                          frame->FilterFPanel, QString());
    }
    // Queues the reply before the click that opens the wizard, since the question is answered
    // inside that call.
    void Answer(int result, const QString &value)
    {
        TWizardAnswer a;
        a.Result = result;
        a.Value = value;
        answers.push_back(a);
    }

    TXMLDocument screenDoc;
    TGlavni screen;
    std::unique_ptr<TGridFrameNew> frame;
    std::deque<TWizardAnswer> answers;
    std::vector<TWizardAnswer> asked;
};

TEST_F(GridFrameNewTest, TheContextBringsTheFiltersInLine)
{
    // The user's own value for Kraj. A filter created from the context resolves the global marker
    // to it, while a filter that already exists takes the marker as plain text.
    dm->Put_GlobalFilter(QStringLiteral("Kraj"), QStringLiteral("Bled"));
    struct TCase
    {
        const char *name;
        QString context;
        QString expected;
        // Set for the case whose filter shows the resolved value but must still remember the
        // marker, so that both can be checked.
        bool globalKept = false;
    } cases[] = {
            {"a root without children changes nothing", "<Context/>", "Naziv=A|0|1|1|"},
            {"a field in another case updates its filter",
             "<Context><Filter fieldname=\"naziv\" value=\"B\" Negation=\"1\" Visible=\"1\" Enabled=\"0\" "
             "DisplayText=\"Bee\"/></Context>",
             "Naziv=B|1|1|0|Bee"},
            {"a new field is appended", "<Context><Filter FieldName=\"Sifra\" Value=\"7\" Negation=\"\"/></Context>",
             "Naziv=A|0|1|1|,Sifra=7|0|||"},
            {"a created global filter shows the user's value",
             "<Context><Filter FieldName=\"Kraj\" Value=\"§GLOBAL§\" Visible=\"1\"/></Context>",
             "Naziv=A|0|1|1|,Kraj=Bled|0|1||", true},
            {"an existing filter takes the text as it stands",
             "<Context><Filter FieldName=\"Naziv\" Value=\"§GLOBAL§\"/></Context>", "Naziv=§GLOBAL§|0|1|1|"},
            {"a field without a schema row makes no filter", "<Context><Filter FieldName=\"Drzava\" Value=\"SI\"/></Context>",
             "Naziv=A|0|1|1|"},
    };
    // Each case starts again from Naziv=A. Attributes that the context leaves out behave
    // differently by case: an existing Naziv keeps its 1 for visible and enabled, while a new
    // Sifra prints "7|0|||", where an empty Negation has become 0 and the other two stay empty.
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        frame->ClearFiltersKeepingChanged(true);
        Existing("Naziv", "A");
        Apply(c.context);
        EXPECT_EQ(Filters(), c.expected);
        if (c.globalKept) {
            const PCustomFilterInfo *kraj = FindFilterInfoByFieldName(frame->Filters, QStringLiteral("Kraj"));
            ASSERT_TRUE(kraj);
            EXPECT_EQ(kraj->SistemskaVrednost, QStringLiteral("§GLOBAL§"));
            // Kind 0 counts as 1.
            EXPECT_EQ(kraj->ksSfkId, 1);
        }
        // None of the contexts gives EmptyAllowed, and a filter that a context names must then end
        // with an empty one, whether it was updated or created. The name search ignores case
        // because one context writes "naziv".
        for (const PCustomFilterInfo *f : frame->Filters)
            if (c.context.contains(f->FieldName, Qt::CaseInsensitive)) {
                EXPECT_TRUE(f->EmptyAllowed.isEmpty()) << f->FieldName.toStdString();
            }
    }
}

TEST_F(GridFrameNewTest, ACreatedFilterTakesItsSettingsFromTheSchema)
{
    // These rows replace the defaults. The Order of 12 must come back as FilterIndex, and the two
    // descriptions test both sides of the hint rule.
    Schema({{5, "Naziv", 1, "PARSE:x", "", "", "", 12}, {6, "Opis", 1, "Opis partnerja", "", "", "", 3}});
    // The SELECT text is passed where a plain value would go and is expected in SQL instead. The
    // last argument, "2", sets both IzvorPickValues as a number and Purpose as a character. The
    // negation comes out as "0" although no "0" is passed.
    PFilterInfo *select = frame->CreateContextFilter("Naziv", "Naziv", 0, nullptr, false, "", "1", "1", "", "shown",
                                                     "SELECT Id FROM P", frame->FilterFPanel, "2");
    ASSERT_TRUE(select);
    EXPECT_EQ(select->SQL, QStringLiteral("SELECT Id FROM P"));
    EXPECT_EQ(select->Negation, QStringLiteral("0"));
    EXPECT_EQ(select->FilterIndex, 12);
    EXPECT_EQ(select->IzvorPickValues, 2);
    EXPECT_EQ(select->Purpose, QChar('2'));
    EXPECT_EQ(select->DisplayText, QStringLiteral("shown"));
    PFilterInfo *plain = frame->CreateContextFilter("Opis", "Opis", 0, nullptr, false, "", "1", "1", "1", "", "",
                                                    frame->FilterFPanel, "");
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->DisplayText.isEmpty());
    // The caption buttons: the hint unless it is a "PARSE:" description.
    QStringList hints;
    // Caption buttons carry the view spec id as a positive Tag, so the test for greater than zero
    // leaves the other buttons out. Row 5 yields "5:Naziv:" with an empty hint, row 6 yields
    // "6:Opis:Opis partnerja".
    for (QToolButton *b : frame->FilterFPanel->findChildren<QToolButton *>())
        if (b->property("Tag").toInt() > 0)
            hints << QStringLiteral("%1:%2:%3").arg(b->property("Tag").toInt()).arg(b->text(), b->toolTip());
    EXPECT_EQ(hints.join(','), QStringLiteral("5:Naziv:,6:Opis:Opis partnerja"));
    // Without a schema row there is nothing to take the settings from, so the result is null and a
    // caller has to check it.
    EXPECT_FALSE(frame->CreateContextFilter("Drzava", "Drzava", 0, nullptr, false, "", "", "", "", "", "",
                                            frame->FilterFPanel, ""));
}

TEST_F(GridFrameNewTest, EditingAFilter)
{
    struct TCase
    {
        const char *name;
        int shown;
        // 0 in both cases, so the different number of loads comes from the number of visible
        // filters alone.
        int executeOnStartUp;
        size_t loads;
    } cases[] = {{"two filters, the user refreshes", 2, 0, 0}, {"one filter loads at once", 1, 0, 1}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        frame->ClearFiltersKeepingChanged(true);
        frame->RefreshCalls.clear();
        PFilterInfo *naziv = Existing("Naziv");
        PFilterInfo *kraj = Existing("Kraj");
        // Hiding Kraj leaves it in the list but makes Naziv the one visible filter, which is the
        // condition for loading at once.
        kraj->Visible = c.shown == 2 ? QStringLiteral("1") : QStringLiteral("0");
        frame->ExecuteSQLOnStartUp = c.executeOnStartUp;
        // Has to be registered before the edit starts, because the dialog is modal and runs inside
        // EditFilterValue. The cast holds as long as a filter without a list of values opens
        // TEditFilter.
        dialogs.AnswerModalForm([](QDialog *form) {
            auto *dialog = static_cast<TEditFilter *>(form);
            dialog->TextEOd->SetText(QStringLiteral("Kovina"));
            dialog->ButtonVReduClick();
        });
        QToolButton value;
        // The sign tells the value button from the caption button, the number is the view spec id.
        // -1 here and 1 further down both lead to the Naziv filter.
        value.setProperty("Tag", -1);
        frame->EditFilterValue(&value);
        EXPECT_EQ(naziv->Value(), QStringLiteral("Kovina"));
        // The arrangement depends on this mark: it is what the tests below set on a filter that is
        // to be kept across a change of layout or view.
        EXPECT_TRUE(naziv->ModifiedByUser);
        EXPECT_EQ(frame->RefreshCalls.size(), c.loads);
    }
    // Cancel changes nothing.
    frame->RefreshCalls.clear();
    dialogs.AnswerModalForm([](QDialog *form) { form->reject(); });
    QToolButton caption;
    caption.setProperty("Tag", 1);
    frame->EditFilterValue(&caption);
    EXPECT_TRUE(frame->RefreshCalls.empty());
    // A list filter without values.
    Existing("Status");
    QToolButton status;
    // Status has kind 4 and empty pick lists, so a message appears in place of the edit form. Its
    // reply is queued first for the same reason as the modal answers.
    status.setProperty("Tag", 4);
    dialogs.AnswerMessageBox(IDOK);
    frame->EditFilterValue(&status);
    ASSERT_FALSE(dialogs.Shown().empty());
    EXPECT_EQ(dialogs.Shown().back().Text, QStringLiteral("Filter nima na voljo nobene vrednosti."));
}

// The newer server's stand-in over its own grid table.
class GridFrameNewServerTest : public GridFrameNewTest
{
protected:
    GridFrameNewServerTest()
    {
        sqlite3_open(":memory:", &db);
        // The offer is made of the fields with IsFilter '1' that the grid's context does not name
        // yet. For 039-partnerji that leaves Kraj, Sifra and Drzava, for 039-prazna nothing. Sifra
        // has an empty Caption, so its label comes from DisplayLabel. Drzava is known to the
        // server but not to the frame's schema, which the test of a refused field needs.
        Exec("CREATE TABLE ksViewSpec (ksViewSpecId INTEGER, ksViewId INTEGER, FieldName TEXT, Caption TEXT, "
             "DisplayLabel TEXT, FOrder INTEGER, IsFilter TEXT);"
             "CREATE TABLE ns_grid (GridId TEXT, ksViewId INTEGER, Context TEXT, Failure TEXT);"
             "INSERT INTO ksViewSpec VALUES (1, 7, 'Naziv', 'Naziv', '', 1, '1'), (2, 7, 'Kraj', 'Kraj', '', 2, '1'),"
             " (3, 7, 'Sifra', '', 'Šifra', 3, '1'), (9, 7, 'Drzava', 'Država', '', 4, '1'),"
             " (4, 7, 'Status', 'Status', '', 5, '0');"
             "INSERT INTO ns_grid VALUES ('039-partnerji', 7, '<Context><Filter FieldName=\"Naziv\"/></Context>', NULL),"
             " ('039-prazna', 7, '<Context><Filter FieldName=\"Naziv\"/><Filter FieldName=\"Kraj\"/>"
             "<Filter FieldName=\"Sifra\"/><Filter FieldName=\"Drzava\"/></Context>', NULL);");
        server = std::make_unique<TNewerServer>(db);
        dm->NewServerRequestStep = [this](const QString &action, const QString &data, QString &out) {
            return server->Handle(action, data, out);
        };
    }
    ~GridFrameNewServerTest() override
    {
        // The order matters: first no request may reach the server any more, then the server goes,
        // and last the connection it was given. The base destructor releases the frame after that,
        // with no server step left to call.
        dm->NewServerRequestStep = nullptr;
        server.reset();
        sqlite3_close(db);
    }
    // A function of its own because ASSERT_EQ returns from where it stands and cannot be used in a
    // constructor. sqlite3_exec runs the statements of one string in turn and stops at the first
    // error.
    void Exec(const char *sql) { ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK); }

    sqlite3 *db = nullptr;
    std::unique_ptr<TNewerServer> server;
};

TEST_F(GridFrameNewServerTest, TheServersOfferOfFilters)
{
    // Setting the context makes no filters by itself, so it is applied as well. Naziv gets neither
    // Visible nor Enabled and therefore prints as "Naziv=|0|||".
    frame->SetGridContext(QStringLiteral("<Context><Filter FieldName=\"Naziv\" Value=\"\"/></Context>"));
    frame->ApplyContextFilters(frame->GridContext());
    // Two offered with their labels, one chosen: shown, no load.
    Answer(1, QStringLiteral("Kraj"));
    // Cleared so that the check for no load covers this click alone.
    frame->RefreshCalls.clear();
    frame->ShowFilterPupClick(nullptr);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Title, QStringLiteral("Pokaži filtre"));
    EXPECT_EQ(asked[0].Sfk, 87);
    EXPECT_EQ(asked[0].PickList, QStringLiteral("Kraj;Šifra;Država"));
    EXPECT_EQ(asked[0].PickValues, QStringLiteral("Kraj;Sifra;Drzava"));
    // The chosen filter comes in visible and enabled, unlike Naziv, whose two flags the context
    // left empty.
    EXPECT_EQ(Filters(), QStringLiteral("Naziv=|0|||,Kraj=|0|1|1|"));
    EXPECT_EQ(FindFilterInfoByFieldName(frame->Filters, QStringLiteral("Kraj"))->Caption, QStringLiteral("Kraj"));
    EXPECT_TRUE(frame->RefreshCalls.empty());
    EXPECT_EQ(server->Actions().back(), QStringLiteral("addFilters?id=039-partnerji"));

    // A chosen field without a schema row ends the adding there.
    Answer(1, QStringLiteral("Drzava;Sifra"));
    // Drzava comes first in the answer and cannot be created. Sifra has a schema row and would
    // work on its own, yet it is not added either.
    frame->ShowFilterPupClick(nullptr);
    EXPECT_EQ(Filters(), QStringLiteral("Naziv=|0|||,Kraj=|0|1|1|"));

    // Nothing to offer: nothing asked.
    frame->GridId = QStringLiteral("039-prazna");
    // The count of questions stays at two, one from each earlier click, so this click opened no
    // wizard.
    frame->ShowFilterPupClick(nullptr);
    EXPECT_EQ(asked.size(), 2u);

    // The server's error: told, the filters stay.
    server->SetFailure(QStringLiteral("Mreža ni na voljo"));
    // The error text comes up in a message box during the click, so its reply must be waiting
    // beforehand.
    dialogs.AnswerMessageBoxDefault();
    frame->ShowFilterPupClick(nullptr);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(Filters(), QStringLiteral("Naziv=|0|||,Kraj=|0|1|1|"));
}

TEST_F(GridFrameNewServerTest, AnAnswerTheSafeParseRefusesLeavesTheFilters)
{
    // Status 200 and a well-formed offer of Kraj: without the document type part this would lead
    // to a question. What stops it is the parse, not a failed request. The fixture's destructor
    // removes this step again.
    dm->NewServerRequestStep = [](const QString &, const QString &, QString &out) {
        out = QStringLiteral("<!DOCTYPE x [<!ENTITY e \"v\">]><Filters><Fields><Field FieldName=\"Kraj\"/></Fields></Filters>");
        return 200;
    };
    Existing("Naziv");
    frame->ShowFilterPupClick(nullptr);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(Filters(), QStringLiteral("Naziv=|0|1|1|"));
}

// "<Context/>" has a root and counts, even though it is empty. Blank text and a lone XML
// declaration have none and also drop the context set before. Applying the resulting null context
// is allowed and makes no filters, while an unclosed element throws.
TEST_F(GridFrameNewTest, AContextWithoutARootIsNoContext)
{
    frame->SetGridContext(QStringLiteral("<Context/>"));
    ASSERT_TRUE(frame->GridContext());
    frame->SetGridContext(QStringLiteral("  "));
    EXPECT_FALSE(frame->GridContext());
    frame->SetGridContext(QStringLiteral("<?xml version=\"1.0\"?>"));
    EXPECT_FALSE(frame->GridContext());
    frame->ApplyContextFilters(frame->GridContext());
    EXPECT_TRUE(frame->Filters.isEmpty());
    EXPECT_THROW(frame->SetGridContext(QStringLiteral("<Context>")), Exception);
}

// ---- the set-up -------------------------------------------------------------------------------------------

QString Columns(TClientDataSet &cds)
{
    // Goes through the fields in their present order, so a column that was moved shows up too. A
    // visible one prints as "name:label:width", a hidden one as "-name".
    QStringList out;
    for (int i = 0; i < cds.FieldCount(); ++i) {
        const TField *f = cds.Fields(i);
        out << (f->Visible ? QStringLiteral("%1:%2:%3").arg(f->FieldName(), f->DisplayLabel()).arg(f->DisplayWidth())
                           : QLatin1Char('-') + f->FieldName());
    }
    return out.join(QLatin1Char(','));
}

// The table of a load: the fields of the schema test, no rows.
void MakeTable(TClientDataSet &cds, const QString &fields) { MakeViewTable(cds, fields, {}); }

TEST_F(GridFrameNewTest, ColumnsFromTheSchema)
{
    struct TCase
    {
        const char *name;
        QString fields;
        std::vector<TRow> schema;
        // Lists of "field=value" lines for the frame's layout differences; a name ending in *
        // stands for a whole prefix.
        QString labels, widths;
        int displayType = 0;
        QString expected;
    } cases[] = {
            {"Visible 0 hides; __C is always hidden; a field without a row keeps its name",
             "A;B;B__C;C",
             {{1, "A", 1, "", "0", "", "", 1, "Aa", 5}, {2, "B", 1, "", "1", "", "", 2, "Bb", 6},
              {3, "B__C", 1, "", "1", "", "", 3, "Cc", 7}},
             "", "", 0, "-A,B:Bb:6,-B__C,C:C:60"},
            {"a group shows every field of its prefix under the rest of its name",
             "ZNESEK1:f;Znesek2:f;Opis", {{1, "Opis", 1, "", "0", "", "", 1, "Opis", 5}},
             "ZNESEK*=LEAVEORIGINAL", "ZNESEK*=9", 0, "ZNESEK1:1:9,Znesek2:2:9,-Opis"},
            {"a linear tree's caption of widths 8 and 12 is 30 wide",
             "Sifra;Naziv;trv__Caption", {{1, "Sifra", 1, "", "1", "", "", 1, "Šifra", 8}, {2, "Naziv", 1, "", "1", "", "", 2, "Naziv", 12}},
             "Sifra=Šifra\r\nNaziv=Naziv", "Sifra=8\r\nNaziv=12", 2, "trv__Caption:Šifra, Naziv :30,-Sifra,-Naziv"},
    };
    // In the group case "ZNESEK*" also catches Znesek2, since case does not matter. Cutting off
    // the prefix leaves the labels 1 and 2, and both take the width 9. In the tree case the
    // caption column moves to the front, joins the two labels, and its source columns are hidden.
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        MakeTable(*frame->ClientDataSet, c.fields);
        Schema(c.schema);
        // One frame serves all the cases, so labels, widths and display type are set in each of
        // them, also when empty. They must be in place before SetupDataSet reads them.
        frame->Current_Diff_DisplayLabel->SetText(c.labels);
        frame->Current_Diff_DisplayWidth->SetText(c.widths);
        frame->DisplayType = c.displayType;
        frame->SetupDataSet(frame->ClientDataSet.get(), true, false, false);
        EXPECT_EQ(Columns(*frame->ClientDataSet), c.expected);
    }
}

TEST_F(GridFrameNewTest, FormatsEditingAndTotalsFromTheSchema)
{
    // The names with a number and a dot share the one schema row of Znesek, which has to give all
    // three its format, editing right and sum. "Zne]sek" has no row and serves the failure case at
    // the end.
    MakeTable(*frame->ClientDataSet, "1.Znesek:f;2.Znesek:f;999.Znesek:f;Ura:d;Cas:d;Ime;Kljukica;Zne]sek:f");
    Schema({{1, "Znesek", 3, "", "1", "", "", 1, "Znesek", 10, "2", "#,##0.00"},
            {2, "Ura", 91, "", "1", "", "", 2, "Ura", 5},
            {3, "Cas", 92, "", "1", "", "", 3, "Čas", 5},
            {4, "Ime", 1, "", "1", "", "", 4, "Ime", 5, "1"},
            {5, "Kljukica", 9, "", "1", "", "", 5, "K", 1, "3"}});
    // One entry for Znesek, but three aggregates are expected below, one for each numbered column.
    frame->Current_Diff_FSum->SetText("Znesek=1");
    frame->SetupDataSet(frame->ClientDataSet.get(), true, false, false);
    TClientDataSet &cds = *frame->ClientDataSet;
    for (const char *name : {"1.Znesek", "2.Znesek", "999.Znesek"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(static_cast<TNumericField *>(cds.FieldByName(name))->DisplayFormat, QStringLiteral("#,##0.00"));
        EXPECT_EQ(cds.FieldByName(name)->Alignment, taRightJustify);
    }
    // Taken from the running settings, so the expected formats hold whatever separator is in
    // force.
    const QString sep(FormatSettings().TimeSeparator);
    EXPECT_EQ(static_cast<TDateTimeField *>(cds.FieldByName("Ura"))->DisplayFormat, "hh" + sep + "nn");
    EXPECT_EQ(static_cast<TDateTimeField *>(cds.FieldByName("Cas"))->DisplayFormat, "hh" + sep + "nn" + sep + "ss");
    // "2" on a screen grid, "3" anywhere; "1" only on an edit form.
    EXPECT_EQ(frame->GridEditFields, QStringLiteral("1.Znesek;2.Znesek;999.Znesek;Kljukica;"));
    EXPECT_EQ(frame->GridCheckBoxField, QStringLiteral("Kljukica"));
    EXPECT_TRUE(frame->Grid->AllowGridEditing);
    EXPECT_EQ(cds.Aggregates()->Count(), 3);
    // This switch overrides the schema: the same rows now give no editable field at all. The list
    // must come back empty, so SetupDataSet may not add to the result of its last run.
    frame->FrameUpdDisabled = true;
    frame->SetupDataSet(frame->ClientDataSet.get(), true, false, false);
    EXPECT_TRUE(frame->GridEditFields.isEmpty());
    EXPECT_FALSE(frame->Grid->AllowGridEditing);
    // On an edit form "1" and "3" are editable, "2" is not.
    frame->FrameUpdDisabled = false;
    frame->IsOnEdit = true;
    frame->SetupDataSet(frame->ClientDataSet.get(), true, false, false);
    EXPECT_EQ(frame->GridEditFields, QStringLiteral("Ime;Kljukica;"));
    frame->IsOnEdit = false;
    // A sum in a grouped display: only the footer entry.
    frame->FrameUpdDisabled = false;
    frame->DisplayType = 3;
    frame->SetupDataSet(frame->ClientDataSet.get(), true, false, false);
    // The same data set held three aggregates after the first set-up, so a new set-up has to
    // remove the old ones.
    EXPECT_EQ(cds.Aggregates()->Count(), 0);
    EXPECT_EQ(frame->Grid->CustomAggregates().join(','),
              QStringLiteral("1.Znesek=KRNEKI,2.Znesek=KRNEKI,999.Znesek=KRNEKI"));
    // A sum that cannot be built names its field and cause.
    frame->DisplayType = 0;
    struct TFailure
    {
        const char *fsum, *start;
    } failures[] = {{"Zne]sek=1", "Pri nastavljanju SUM agregata na polju \"Zne]sek\" se je zgodila napaka: "}};
    for (const TFailure &c : failures) {
        SCOPED_TRACE(c.fsum);
        frame->Current_Diff_FSum->SetText(c.fsum);
        try {
            // The field does exist in the table, so the failure comes from building the sum and
            // not from a missing column. Only the start of the message is compared, since the
            // cause follows it.
            frame->SetupDataSet(frame->ClientDataSet.get(), true, false, false);
            ADD_FAILURE() << "no failure";
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().startsWith(QString::fromUtf8(c.start))) << e.Message().toStdString();
        }
    }
}

TEST_F(GridFrameNewTest, AFieldWithoutARowTakesNothingOfAnotherRow)
{
    MakeTable(*frame->ClientDataSet, "Znesek:f;Ostanek:f");
    Schema({{1, "Znesek", 3, "", "1", "", "", 1, "Znesek", 10, "", "0.00"}});
    // Ostanek gets its format from this list alone. If the row found for Znesek before it were
    // still in use, its "0.00" or its label would show up on Ostanek.
    frame->Current_Diff_DisplayFormat->SetText("Ostanek=0.0");
    frame->SetupDataSet(frame->ClientDataSet.get(), true, false, false);
    auto *rest = static_cast<TNumericField *>(frame->ClientDataSet->FieldByName("Ostanek"));
    EXPECT_EQ(rest->DisplayFormat, QStringLiteral("0.0"));
    EXPECT_TRUE(rest->EditFormat.isEmpty());
    EXPECT_EQ(rest->DisplayLabel(), QStringLiteral("Ostanek"));
}

// ---- the arrangement --------------------------------------------------------------------------------------

TEST_F(GridFrameNewTest, Arrangement)
{
    // Both layouts belong to the first view, so switching between them changes the layout but not
    // the view.
    FillTable(dm->ksLayoutCDS.get(), QStringLiteral("ksLayoutId:i;ksViewId:i;Caption:s;ApplyFilterValues:i"),
              {{20, kNewFrameView, "Osnovna", 0}, {21, kNewFrameView, "Druga", 0}});
    // The keep mode belongs to the screen view, which is why the frame needs its id set to 50
    // before it is arranged.
    FillTable(dm->ksScreenViewCDS.get(), QStringLiteral("ksScreenViewId:i;KeepFilters:s"), {{50, "1"}});
    frame->Current_ksScreenViewId = 50;
    frame->CommonPanelAvailable = true;
    // The fixture has already set the view. Going back to -1 makes the first arrangement a change
    // of view, which is what resets the sort fields.
    frame->Current_ksViewId = -1;
    const TXMLBody body = screen.Request.Body();
    body.Set_Master_ksViewId(kNewFrameView);
    // No layout has this id. The arrangement settles on -1 and writes that back into the request
    // as well.
    body.Set_Master_ksLayoutId(-715);
    frame->DoArrange(nullptr, false, false, false, nullptr, -1, false, false);
    EXPECT_EQ(frame->Current_ksLayoutId, -1);
    EXPECT_EQ(body.Master_ksLayoutId(), -1);
    // "A desc;B" becomes one line per field, with 1 for descending and 0 for ascending.
    EXPECT_EQ(frame->Current_Diff_SortFields->Text(), QStringLiteral("A=1\r\nB=0\r\n"));
    ASSERT_EQ(frame->RefreshCalls.size(), 1u);
    EXPECT_TRUE(frame->RefreshCalls.back().CreateFilters);
    EXPECT_TRUE(frame->RefreshCalls.back().SortFieldsReseted);
    EXPECT_FALSE(frame->ArrangingFrame);
    const TNavButtonSet shown = frame->Navigator->VisibleButtons();
    EXPECT_EQ(shown, NavButton(nbInsert) | NavButton(nbEdit));

    // The same view and layout again: the sort is kept, the filters are made anew by the load.
    frame->Current_Diff_SortFields->SetText("X=0");
    Existing("Naziv", "A");
    frame->DoArrange(nullptr, false, false, false, nullptr, -1, false, false);
    EXPECT_EQ(frame->Current_Diff_SortFields->Text(), QStringLiteral("X=0\r\n"));
    EXPECT_TRUE(frame->Filters.isEmpty());
    EXPECT_FALSE(frame->RefreshCalls.back().SortFieldsReseted);

    // "KeepFilters" 1 keeps a changed filter across a change of layout.
    body.Set_Master_ksLayoutId(20);
    frame->DoArrange(nullptr, false, false, false, nullptr, -1, false, false);
    EXPECT_EQ(frame->Old_KeepFilters, 1);
    // The filter is made after the arrangement with layout 20, because arranging empties the list.
    // The mark matters: keeping is meant for filters the user has changed.
    Existing("Naziv", "B")->ModifiedByUser = true;
    body.Set_Master_ksLayoutId(21);
    frame->DoArrange(nullptr, false, false, false, nullptr, -1, false, false);
    EXPECT_EQ(frame->KeepFilters, 1);
    // The kept filter waits in a list of its own, apart from Filters.
    ASSERT_EQ(frame->KeepFilters_Filters.size(), 1);
    EXPECT_EQ(frame->KeepFilters_Filters[0]->Value(), QStringLiteral("B"));

    // "View" alone shows the edit button.
    body.Set_Master_ksViewId(kNewFrameView + 1);
    frame->DoArrange(nullptr, false, false, false, nullptr, -1, false, false);
    EXPECT_EQ(frame->Navigator->VisibleButtons(), NavButton(nbEdit));
    EXPECT_TRUE(frame->KeepFilters_Filters.isEmpty());
}

TEST_F(GridFrameNewTest, KeepFiltersTwoKeepsAChangedFilterAcrossAChangeOfView)
{
    FillTable(dm->ksLayoutCDS.get(), QStringLiteral("ksLayoutId:i;ksViewId:i;Caption:s;ApplyFilterValues:i"),
              {{20, kNewFrameView, "Osnovna", 0}, {22, kNewFrameView + 1, "Artikli", 0}});
    // The counterpart of mode 1 above: with 2 the changed filter also survives when the view
    // itself changes.
    FillTable(dm->ksScreenViewCDS.get(), QStringLiteral("ksScreenViewId:i;KeepFilters:s"), {{50, "2"}});
    frame->Current_ksScreenViewId = 50;
    frame->CommonPanelAvailable = true;
    const TXMLBody body = screen.Request.Body();
    body.Set_Master_ksViewId(kNewFrameView);
    body.Set_Master_ksLayoutId(20);
    frame->DoArrange(nullptr, false, false, false, nullptr, -1, false, false);
    EXPECT_EQ(frame->Old_KeepFilters, 2);
    Existing("Naziv", "B")->ModifiedByUser = true;
    // View and layout are both written before the one call, because layout 22 belongs to the
    // second view.
    body.Set_Master_ksViewId(kNewFrameView + 1);
    body.Set_Master_ksLayoutId(22);
    frame->DoArrange(nullptr, false, false, false, nullptr, -1, false, false);
    EXPECT_EQ(frame->KeepFilters, 2);
    ASSERT_EQ(frame->KeepFilters_Filters.size(), 1);
    EXPECT_EQ(frame->KeepFilters_Filters[0]->Value(), QStringLiteral("B"));
}

TEST_F(GridFrameNewTest, AMissingViewStopsTheArrangementCleanly)
{
    screen.Request.Body().Set_Master_ksViewId(999);
    EXPECT_THROW(frame->DoArrange(nullptr, false, false, false, nullptr, -1, false, false), Exception);
    // The mark must be taken back on the way out of a failure too, or the frame would go on
    // looking as if it were being arranged.
    EXPECT_FALSE(frame->ArrangingFrame);
    EXPECT_TRUE(frame->RefreshCalls.empty());
}

} // namespace
