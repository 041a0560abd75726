// The special frame without a server: the template filled from the parent frame, the content types, the
// application form's page sequence and the page bridge's events.
#include "tests/Client/grid/GridViewFixture.h"

#include "Client/controls/TChromiumBrowser.h"
#include "Client/controls/kPDFViewer.h"
#include "Client/grid/GridHost.h"
#include "Client/session/PFilterInfo.h"
#include "Platform/rtl/DateTime.h"
#include "Platform/rtl/Exception.h"

#include <QPlainTextEdit>
#include <QTabBar>

namespace {

// A frame whose activity run the test decides.
class TBridgeFrame : public TGridFrame
{
public:
    std::function<void(int)> Run;
    // Starts at -2, which is none of the view ids used here, so a test can tell that no run
    // happened; the bridge test sets it back to -2 before its foreign page.
    int ViewDuringRun = -2;
    // Notes the view before calling Run, so the value survives a Run that throws: the bridge test
    // still reads 44 after the exception. An empty Run counts as a successful activity.
    void xObjectActivityClick(QObject *, int ksObjectActivityId, bool, const QString &, bool) override
    {
        ViewDuringRun = Current_ksViewId;
        if (Run)
            Run(ksObjectActivityId);
    }
};

// Sets up a parent frame with two rows and a special frame beside it, and replaces the
// process-wide steps that would touch a browser with lambdas that write to the log. A test then
// compares the log to learn what the frame did and in which order. The steps and the screen's
// frame pointers are shared state, so they are saved here and put back in the destructor.
class SpecialFrameTest : public GridViewTest
{
protected:
    SpecialFrameTest()
    {
        // The host and port match the default page address in Event, which makes that page one of
        // the session's own; a page at another host gets no answer.
        dm->ServerURL = QStringLiteral("http://127.0.0.1:8123/scripts/httpsrvr.dll");
        dm->SQLDatabaseName = QStringLiteral("dvtest");
        // The first row is current after this, so $Id$ gives 5 and $Naziv$ gives the first name
        // until a test moves the cursor.
        NewFrame<TBridgeFrame>(QStringLiteral("Id:i;Naziv:s;Datum:d"),
                               {{5, "Kovač d.o.o.", Variant(EncodeDate(2024, 1, 31))},
                                {6, "Novak s.p.", Variant(EncodeDate(2024, 2, 1))}});
        // The cast holds because NewFrame was just asked for a TBridgeFrame. The pointer does not
        // own the frame.
        parent = static_cast<TBridgeFrame *>(frame.get());
        special = std::make_unique<TBridgeFrame>();
        special->Owner = &screen;
        special->IsDetailView = true;
        special->AfterCreate(&screen);
        special->ParentFrame = frame.get();
        // Must be read before the two assignments below, or the destructor would put back pointers
        // to frames that are about to die.
        savedMaster = screen.MasterFrame;
        savedRight = screen.RightFrame;
        screen.MasterFrame = frame.get();
        screen.RightFrame = special.get();
        // A copy of the whole set, taken before any step is replaced. The accessor returns a
        // reference, so the assignments below change what every frame uses.
        saved = TGridFrame::SpecialFrameSteps();
        TGridFrame::TSpecialFrameSteps &steps = TGridFrame::SpecialFrameSteps();
        // Ids without an entry in pages share form.html. Forms 4 and 6 are therefore on one page,
        // while form 9 gets its own once the test inserts it.
        steps.GetFormAppPage = [this](int id) { return pages.value(id, QStringLiteral("http://127.0.0.1:8123/scripts/pages/form.html")); };
        steps.GetDefaultFormAppPage = [] { return QStringLiteral("http://127.0.0.1:8123/scripts/pages/default.html"); };
        // No page really loads, so the step itself records the address as loaded. The number at
        // the end of the log entry is the form id.
        steps.CreateBrowser = [this](TGridFrame &f, const QString &url, int id) {
            log << QStringLiteral("create %1 %2").arg(url).arg(id);
            auto *b = new TChromiumBrowser(&f);
            b->LoadedUrl = url;
            return b;
        };
        // Leaves LoadedUrl alone, unlike CreateBrowser, so an address found there later was not
        // put there by this step.
        steps.AttachDefaultBrowser = [this](TGridFrame &f) {
            log << QStringLiteral("default");
            return new TChromiumBrowser(&f);
        };
        // Only logs the request; the browser's LoadedUrl is not changed here.
        steps.Navigate = [this](TChromiumBrowser *, const QString &url, int id) { log << QStringLiteral("navigate %1 %2").arg(url).arg(id); };
        // The script goes into the log word for word, which is why tests look for entries
        // beginning with loadForm( or refreshData(.
        steps.Execute = [this](TChromiumBrowser *, const QString &js) { log << js; };
        steps.LoadPage = [this](TGridFrame &, const QString &url) { log << QStringLiteral("page ") + url; };
        steps.EnsureWebBrowser = [](TGridFrame &) {};
    }
    // The steps go back first because their lambdas hold this fixture. The screen's pointers
    // follow, and the special frame is destroyed last, when the screen no longer refers to it
    // through them. The parent belongs to the base fixture and outlives it.
    ~SpecialFrameTest() override
    {
        TGridFrame::SpecialFrameSteps() = saved;
        screen.MasterFrame = savedMaster;
        screen.RightFrame = savedRight;
        special.reset();
    }

    // Adds the filter to the parent's list, because {Name} references in the special frame's
    // template are looked up there. An empty converted value stands for a filter the user has not
    // filled.
    PFilterInfo *AddFilter(const QString &field, const QString &converted)
    {
        auto *f = new PFilterInfo;
        f->Owner = frame.get();
        f->OwnerList = &frame->Filters;
        f->FieldName = field;
        f->SQLFieldName = field;
        f->ConvertedValue = converted;
        frame->Filters.append(f);
        return f;
    }
    // Returns the filled template for the frames' present state. The filters and the current row
    // stay from one call to the next, so a series of cases can share them.
    QString Evaluate(const QString &text)
    {
        special->MasterRecordConnections->SetText(text);
        return special->EvaluateSpecialFrameConnection();
    }
    // The type and the text have to be in place before the call, since arranging also fills the
    // frame: the memo test reads the text right afterwards without a refresh.
    void Arrange(int type, const QString &text)
    {
        special->FrameType = type;
        special->MasterRecordConnections->SetText(text);
        special->ArrangeSpecialFrame();
    }
    // The bridge's answer to an event of a page at the address.
    std::pair<QString, QString> Event(const QString &id, const QString &data,
                                      const QString &page = QStringLiteral("http://127.0.0.1:8123/scripts/pages/form.html"))
    {
        // A new browser per event, so nothing carries over between events except the state of the
        // frames. Both answer strings start empty, and a pair of empty strings therefore means
        // that nothing was answered.
        TChromiumBrowser browser;
        browser.LoadedUrl = page;
        QString tag, answer;
        special->DoBrowserMessage(&browser, id, data, tag, answer);
        return {tag, answer};
    }

    std::unique_ptr<TBridgeFrame> special;
    TBridgeFrame *parent = nullptr;
    TGridFrame *savedMaster = nullptr, *savedRight = nullptr;
    TGridFrame::TSpecialFrameSteps saved;
    QHash<int, QString> pages;
    // Entries stand in the order of the calls. Tests clear it between refreshes, so its size
    // counts the steps of one refresh.
    QStringList log;
};

TEST_F(SpecialFrameTest, TemplateReferencesFillFromTheParentFrame)
{
    // The semicolon separates the values and the index counts from zero: [0] would give 3 and [1]
    // gives 7.
    AddFilter(QStringLiteral("ID"), QStringLiteral("3;7"));
    AddFilter(QStringLiteral("Prazen"), QString());
    struct Case
    {
        const char *name, *text, *expected;
    };
    // The defaults for unknown names differ: a filter falls back to its bare name without the
    // braces, a field keeps its dollar signs. The mode marks, :STRICT in front and :OPTIONAL at
    // the end, turn both into empty text and are themselves removed from the result.
    const Case cases[] = {
        {"indexed filter", "Id={ID}[1]", "Id=7"},
        {"whole filter, any case", "Id={id}", "Id=3;7"},
        {"filter without a value", "x={Prazen}[0]", "x="},
        {"unknown filter keeps its name", "x={NIC}", "x=NIC"},
        {"optional mode empties it", "x={NIC}:OPTIONAL", "x="},
        {"strict mode empties a field", ":STRICTx=$Manjka$", "x="},
        {"unknown field stays", "x=$Manjka$", "x=$Manjka$"},
        {"field", "p=$Naziv$", "p=Kovač d.o.o."},
        {"date field as stored text", "d=$Datum$", "d=20240131"},
        {"compound SQL is no template", "Id IN (SELECT 1)", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The literals are read as UTF-8 because of the č in the partner's name.
        EXPECT_EQ(Evaluate(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected));
    }
    // A master frame takes the window's root pairs: one replaced, one appended.
    special->IsDetailView = false;
    // The root pairs are matched by name: a=9 takes the place of a=1 in the first line, b=2 has no
    // counterpart and stays, and c=3 goes to the end.
    special->IsMasterView = true;
    screen.Root_FilterValues = {QStringLiteral("a=9"), QStringLiteral("c=3")};
    EXPECT_EQ(Evaluate(QStringLiteral("a=1\nb=2")), QStringLiteral("a=9\nb=2\nc=3"));
}

TEST_F(SpecialFrameTest, PageAddressesGetThePrefixOnlyWhenRelative)
{
    // The prefix depends on the type as well: type 3 puts it before a relative address, while type
    // 7 below leaves the same kind of address as it is.
    special->FrameType = 3;
    EXPECT_EQ(special->SpecialFramePageAddress(QStringLiteral("pages/partner.html?id=5")),
              dm->ParsePathConsts(QStringLiteral("%APIPREFIX%pages/partner.html?id=5")));
    // The scheme is recognised in capitals too, so this address counts as absolute.
    EXPECT_EQ(special->SpecialFramePageAddress(QStringLiteral("HTTPS://x")), QStringLiteral("HTTPS://x"));
    special->FrameType = 7;
    EXPECT_EQ(special->SpecialFramePageAddress(QStringLiteral("pages/partner.html")), QStringLiteral("pages/partner.html"));
    // Without the embedded browser a page loads once per address.
    Arrange(7, QStringLiteral("https://banka.example/racun?id=$Id$"));
    // Arranging has already loaded the address with Id 5. This second call finds it unchanged, so
    // the log keeps one entry.
    special->RefreshSpecialFrame();
    EXPECT_EQ(log, QStringList{QStringLiteral("page https://banka.example/racun?id=5")});
}

TEST_F(SpecialFrameTest, TextAndFileTypesFillTheMemo)
{
    Arrange(1, QStringLiteral("Partner $Naziv$"));
    // An assertion, since the next line would follow a null pointer.
    ASSERT_TRUE(special->FileURLMemo);
    EXPECT_EQ(special->FileURLMemo->toPlainText(), QStringLiteral("Partner Kovač d.o.o."));
    // isHidden asks whether the grid itself was hidden. A check of isVisible would say nothing
    // here, because it is also false for a grid in a window that is not shown.
    EXPECT_TRUE(special->Grid->isHidden());

    // A missing local file and a file outside the client's folders leave the memo as it was.
    const QString outside = env.WriteFile(QStringLiteral("elsewhere/secret.txt"), "skrito");
    // The second file exists, so its text staying out of the memo cannot be explained by a missing
    // file.
    for (const QString &path : {QStringLiteral("/nikjer/navodila.txt"), outside}) {
        SCOPED_TRACE(path.toStdString());
        // Set again for both paths, so that neither passes on text left by the step before.
        special->FileURLMemo->setPlainText(QStringLiteral("prej"));
        Arrange(4, path);
        EXPECT_EQ(special->FileURLMemo->toPlainText(), QStringLiteral("prej"));
    }
}

TEST_F(SpecialFrameTest, AMinimizedFrameLoadsOnceWhenRestored)
{
    special->FrameMinimized = true;
    Arrange(7, QStringLiteral("https://x/$Id$"));
    EXPECT_TRUE(log.isEmpty());
    EXPECT_TRUE(special->SpecialFrame_NeedsToBeRefreshed);
    // While minimized the call returns true, and after restoring it returns false whether or not
    // it had to load. The return value does not tell a load from a skip; the log below does.
    EXPECT_TRUE(special->RefreshSpecialFrame());
    special->FrameMinimized = false;
    EXPECT_FALSE(special->RefreshSpecialFrame());
    EXPECT_FALSE(special->RefreshSpecialFrame());
    EXPECT_EQ(log, QStringList{QStringLiteral("page https://x/5")}) << "the same address is not loaded twice";
}

TEST_F(SpecialFrameTest, ApplicationFormsLoadRefreshClearAndNavigate)
{
    // Without Chromium an application form cannot be shown, so even a template with a valid form
    // id throws.
    dm->UseChromiumBrowser = false;
    special->FrameType = 8;
    special->MasterRecordConnections->SetText(QStringLiteral("ksFormId=4\nPartner=$Id$"));
    EXPECT_THROW(special->RefreshSpecialFrame(), Exception);
    special->MasterRecordConnections->SetText(QStringLiteral("Partner=$Id$"));
    // Caught by hand rather than with EXPECT_THROW because the message matters. The browser is
    // still switched off, yet the error names the form id.
    try {
        special->RefreshSpecialFrame();
        ADD_FAILURE() << "no form id";
    } catch (const Exception &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Invalid ksFormId on ksScreenView!"));
    }

    dm->UseChromiumBrowser = true;
    const QString context = QStringLiteral("<Context><Filter FieldName=\"ksFormId\" Value=\"4\"/>"
                                           "<Filter FieldName=\"Partner\" Value=\"5\"/></Context>");
    special->MasterRecordConnections->SetText(QStringLiteral("ksFormId=4\nPartner=$Id$"));
    special->RefreshSpecialFrame();
    // Two entries also show that the refreshes that threw above logged no step. The size is
    // asserted because the next lines index the log.
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0], QStringLiteral("create http://127.0.0.1:8123/scripts/pages/form.html 4"));
    EXPECT_TRUE(log[1].startsWith(QStringLiteral("loadForm(4,\""))) << log[1].toStdString();
    EXPECT_TRUE(log[1].contains(QStringLiteral("Partner"))) << log[1].toStdString();

    // The same form: only its data again.
    log.clear();
    // Form and page are unchanged, so the browser is kept and the form is not loaded a second
    // time.
    special->RefreshSpecialFrame();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("refreshData(\""))) << log[0].toStdString();
    Q_UNUSED(context);

    // Another form on the same page: cleared, then loaded.
    log.clear();
    // Form 6 has no entry in pages and falls back to form.html, the page already open; hence no
    // navigate entry.
    special->MasterRecordConnections->SetText(QStringLiteral("ksFormId=6"));
    special->RefreshSpecialFrame();
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0], QStringLiteral("clearForm()"));
    EXPECT_TRUE(log[1].startsWith(QStringLiteral("loadForm(6,")));
    EXPECT_EQ(special->LoadedKsFormId, 6);

    // A form on another page: navigate, then load.
    log.clear();
    // Has to be inserted before the refresh that asks for the page of form 9. The changed address
    // replaces the clearForm step: the log holds navigate and loadForm, nothing else.
    pages.insert(9, QStringLiteral("http://127.0.0.1:8123/scripts/pages/other.html"));
    special->MasterRecordConnections->SetText(QStringLiteral("ksFormId=9"));
    special->RefreshSpecialFrame();
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0], QStringLiteral("navigate http://127.0.0.1:8123/scripts/pages/other.html 9"));
    EXPECT_TRUE(log[1].startsWith(QStringLiteral("loadForm(9,")));
}

TEST_F(SpecialFrameTest, ABrowserOnTheDefaultPageTakesTheSharedInstance)
{
    dm->UseChromiumBrowser = true;
    // Gives form 4 the same address as GetDefaultFormAppPage returns, and that equality makes the
    // frame attach the default browser instead of creating one.
    pages.insert(4, QStringLiteral("http://127.0.0.1:8123/scripts/pages/default.html"));
    special->FrameType = 8;
    special->MasterRecordConnections->SetText(QStringLiteral("ksFormId=4"));
    special->RefreshSpecialFrame();
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0], QStringLiteral("default"));
    // The stubbed attach step sets no address, so this one was recorded in the course of the
    // refresh.
    EXPECT_EQ(special->ChromiumBrowser->LoadedUrl, QStringLiteral("http://127.0.0.1:8123/scripts/pages/default.html"));
}

TEST_F(SpecialFrameTest, TheBridgeAnswersTheSessionsPagesOnly)
{
    // A floating window has no tab of the main window: the caption is empty.
    screen.MultiTabIndex = -1;
    EXPECT_EQ(Event(QStringLiteral("GetTabCaption"), QString()), std::make_pair(QString(), QString()));

    // The height of a master frame's level, stored; a text that is no number does nothing.
    special->IsDetailView = false;
    // The special frame now takes the master's place on the screen, and the old right frame
    // returns, so that the height is stored for the level the special frame stands on.
    special->IsMasterView = true;
    screen.RightFrame = savedRight;
    screen.MasterFrame = special.get();
    const int before = screen.TabControlHeight(special.get());
    Event(QStringLiteral("SetParentHeight"), QStringLiteral("abc"));
    EXPECT_EQ(screen.TabControlHeight(special.get()), before);
    Event(QStringLiteral("SetParentHeight"), QStringLiteral("300"));
    EXPECT_EQ(screen.TabControlHeight(special.get()), 300);

    // The activity runs on the parent frame's current row (the special frame has none), in the
    // activity's view; a failure answers "Error" with its message and both frames keep their views.
    FillTable(dm->ksObjectActivityCDS.get(), QStringLiteral("ksObjectActivityId:i;ksViewId:i;ksObjectId:i;Code:s"),
              {{12, 44, 1, "POTRDI"}});
    special->ParentFrame = parent;
    // Moves to the row with Id 6. On the first row the check could not tell the current row from
    // the default one.
    parent->ClientDataSet->Next();
    // The three views 3, 8 and 44 all differ, so a view left behind on either frame would show.
    parent->Current_ksViewId = 3;
    special->Current_ksViewId = 8;
    int rowDuringRun = -1;
    // Captures locals by reference, so it must not be called after this test ends. It reads the
    // row during the run and then throws, which exercises the failure path of the bridge.
    parent->Run = [&](int id) {
        EXPECT_EQ(id, 12);
        rowDuringRun = parent->ClientDataSet->FindField(QStringLiteral("Id"))->AsInteger();
        throw Exception(QStringLiteral("Račun je že potrjen."));
    };
    special->Run = [](int) { ADD_FAILURE() << "the special frame has no row to run on"; };
    const QString params = QStringLiteral("<Filters><Filter FieldName=\"Param_ksObjectActivityId\" Value=\"12\"/></Filters>");
    // Activity 12 is looked up in the table filled above, whose row names view 44. The exception
    // does not leave the bridge but becomes the answer.
    EXPECT_EQ(Event(QStringLiteral("ExecuteObjectActivity"), params),
              std::make_pair(QStringLiteral("Error"), QStringLiteral("Račun je že potrjen.")));
    EXPECT_EQ(rowDuringRun, 6) << "the parent's current row";
    EXPECT_EQ(parent->ViewDuringRun, 44) << "the activity runs in its own view";
    EXPECT_EQ(parent->Current_ksViewId, 3);
    EXPECT_EQ(special->Current_ksViewId, 8);
    // With Run empty the same event succeeds, and success is answered with two empty strings.
    parent->Run = nullptr;
    EXPECT_EQ(Event(QStringLiteral("ExecuteObjectActivity"), params), std::make_pair(QString(), QString()));
    EXPECT_EQ(parent->Current_ksViewId, 3);

    // A page of another origin gets no answer and runs nothing.
    parent->ViewDuringRun = -2;
    // Would turn into an "Error" answer if it ran, so the empty pair and the untouched -2 both
    // show that it did not.
    parent->Run = [](int) { throw Exception(QStringLiteral("should not run")); };
    EXPECT_EQ(Event(QStringLiteral("ExecuteObjectActivity"), params, QStringLiteral("https://drugje.example/p.html")),
              std::make_pair(QString(), QString()));
    EXPECT_EQ(parent->ViewDuringRun, -2);
    // Events the frame does not know get no answer.
    EXPECT_EQ(Event(QStringLiteral("Nekaj"), QStringLiteral("x")), std::make_pair(QString(), QString()));
}

} // namespace
