// The edited record's way in over hand-filled metadata: the request framed for the record's level, the
// attempts of the first load (a repeat, a refusal, a packet given, offline), a switched view, and the keys
// and hashes a row of another form's grid is saved by.
#include "tests/Client/edit/EditFormFixture.h"

#include "Client/helpers/Request.h"
#include "Client/helpers/kFilterInfo.h"
#include "Client/helpers/kRecordKeys.h"
#include "Client/transport/TCustomRemoteServer.h"
#include "Client/transport/wire/kPayload.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Exception.h"
#include "Platform/ui/DialogService.h"

#include <QScopeGuard>

#include <deque>
#include <functional>

namespace {

// A form whose refetch answers from a script: "repeat", "abort", "view 2" (the record under another
// view) or anything else (the record as it is).
class TScriptedLoad : public TClientEdit
{
public:
    // One entry is taken from the front per refetch. An empty queue acts like an empty answer: the
    // record is loaded as it is.
    std::deque<QString> Answers;
    int Refetches = 0;
    QString Packet;

    void EditRefetch_ServerRequest(TClientDataSet *DataSet) override
    {
        // Counted before the answer is read, so a refetch that ends in an exception counts too.
        ++Refetches;
        const QString a = Answers.empty() ? QString() : Answers.front();
        if (!Answers.empty())
            Answers.pop_front();
        // Thrown before the data set is touched, so it stays closed until a later refetch fills
        // it.
        if (a == QLatin1String("repeat"))
            throw Exception(QStringLiteral("§REPEAT"));
        if (a == QLatin1String("abort")) {
            // The message has to be in the request before the throw, because the exception carries
            // nothing but the marker. Its caption is the text the refusal's box is expected to
            // show.
            IXMLReconcileMessages m = Request.Body().ReconcileMessages().Add();
            m.Set_MsgType(1);
            m.Set_MsgCaption(QStringLiteral("Zapis je zaklenjen."));
            throw Exception(QStringLiteral("§ABORT"));
        }
        // No return here: the reply names view 2 and the record is still loaded below.
        if (a == QLatin1String("view 2"))
            Request.Body().Set_Master_ksViewId(2);
        DataSet->SetData(QByteArray::fromBase64(Packet.toLatin1()));
        DataSet->First();
    }
};

class EditLoad : public EditFormTest
{
protected:
    // Builds a form whose next load starts from a closed data set. The record the fixture made
    // becomes the script's packet, and with keepPacket it also stays in the form as data already
    // given.
    TScriptedLoad &Scripted(std::deque<QString> answers, bool keepPacket = false)
    {
        Metadata({TTabRow(1, QStringLiteral("Osnovno"))}, {TSpecRow(1, QStringLiteral("A"))});
        // The two views differ in PrimaryIndexFields, A against B, so a test can tell which view's
        // row the form used.
        FillTable(dm->ksViewCDS.get(), QStringLiteral("ksViewId:i;Caption:s;PrimaryIndexFields:s"),
                  {{Variant(1), Variant(QStringLiteral("Partnerji")), Variant(QStringLiteral("A"))},
                   {Variant(2), Variant(QStringLiteral("Partnerji (kratko)")), Variant(QStringLiteral("B"))}});
        auto made = std::make_unique<TScriptedLoad>();
        // Taken before the move below, which leaves made empty.
        TScriptedLoad *f = made.get();
        Form(QStringLiteral("A"), false, {QStringLiteral("a")}, std::move(made));
        // Copied before the clear below, otherwise the script would have no record to answer with.
        f->Packet = f->ClientDataSetBase64Data;
        if (!keepPacket)
            f->ClientDataSetBase64Data.clear();
        f->ClientDataSet->Close();
        f->Answers = std::move(answers);
        return *f;
    }
};

TEST_F(EditLoad, TheFirstLoadRepeatsOnceIsRefusedOrTakesTheGivenPacket)
{
    struct TCase
    {
        const char *name;
        std::deque<QString> answers;
        bool packet, offline;
        bool shown;
        int refetches, boxes;
    };
    // In the second row the first refetch throws the repeat and the next one finds the empty
    // answer and loads: two refetches, no box. In the third the refusal ends the load after one
    // refetch, with one box and a false result.
    const TCase cases[] = {
            {"an answer", {QString()}, false, false, true, 1, 0},
            {"a repeat, then the answer", {QStringLiteral("repeat"), QString()}, false, false, true, 2, 0},
            {"refused without data: one box", {QStringLiteral("abort")}, false, false, false, 1, 1},
            {"a packet: no request", {}, true, false, true, 0, 0},
            {"offline: no request", {}, false, true, true, 0, 0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        TScriptedLoad &f = Scripted(c.answers, c.packet);
        dm->OffLine = c.offline;
        // The offline case is set up as an insert: with neither a packet nor a server answer, the
        // form is still expected to show.
        f.Request.Body().Set_MasterViewIsInsert(c.offline);
        // The dialog list grows over the cases, so a case is judged by the difference from this
        // count.
        const size_t boxes = dialogs.Shown().size();
        // The reply is queued before the form is shown, because the box comes up inside
        // DoOnFormShow.
        if (c.boxes)
            dialogs.AnswerMessageBox(IDOK);
        EXPECT_EQ(f.DoOnFormShow(&f, false), c.shown);
        EXPECT_EQ(f.Refetches, c.refetches);
        EXPECT_EQ(dialogs.Shown().size(), boxes + c.boxes);
        if (c.boxes) {
            EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Zapis je zaklenjen."));
        }
        // A given packet is used up by the load. In the other cases Scripted had already cleared
        // it.
        EXPECT_TRUE(f.ClientDataSetBase64Data.isEmpty());
        // Put back so that the next form is built, and the one after the loop loads, online.
        dm->OffLine = false;
    }
    // A form that had its packet asks the server when it loads again.
    TScriptedLoad &g = Scripted({QString()}, true);
    ASSERT_TRUE(g.DoOnFormShow(&g, false));
    // The first show used the packet and left the queued answer alone, so this second load makes
    // the one refetch counted below.
    g.LoadInitialRecord();
    EXPECT_EQ(g.Refetches, 1);
}

TEST_F(EditLoad, AServerThatAnswersWithAnotherViewKeepsTheOneAskedFor)
{
    TScriptedLoad &f = Scripted({QStringLiteral("view 2")});
    f.PrimaryIndexFields = QStringLiteral("A");
    f.LoadInitialRecord();
    // The Original_ fields keep view 1 and its key A, while the form's current PrimaryIndexFields
    // follow the answered view 2 and become B.
    EXPECT_EQ(f.Original_ksViewId, 1);
    EXPECT_EQ(f.Original_PrimaryIndexFields, QStringLiteral("A"));
    EXPECT_EQ(f.PrimaryIndexFields, QStringLiteral("B"));
}

TEST_F(EditLoad, ADetailRecordIsSentAsTheMasterWithItsContextKept)
{
    TScriptedLoad &f = Scripted({});
    const IXMLBody body = f.Request.Body();
    // All six numbers differ, so a value copied to the wrong place shows up in the checks below.
    body.Set_Master_ksViewId(3);
    body.Set_MasterViewPosition(17);
    body.Set_Detail_ksViewId(4);
    body.Set_DetailViewPosition(170);
    body.Set_Detail_ksScreenViewId(5);
    body.Set_Detail_ksEditTabId(9);
    f.TakeDetailView = true;
    auto *filter = new PCustomFilterInfo;
    filter->FieldName = QStringLiteral("Datum");
    filter->SetValue(QStringLiteral("§CDAY§"));
    f.Filters << filter;
    f.FrameRequest();
    // Detail 4 at position 170 moves into the master's place and the detail is emptied to -1. The
    // former master, 3 at 17, survives in the edit context together with the source's screen view
    // 5 and tab 9.
    EXPECT_EQ(body.Master_ksViewId(), 4);
    EXPECT_EQ(body.MasterViewPosition(), 170);
    EXPECT_EQ(body.Detail_ksViewId(), -1);
    EXPECT_EQ(body.DetailViewPosition(), -1);
    EXPECT_EQ(body.EditContext().Master_ksViewId(), 3);
    EXPECT_EQ(body.EditContext().MasterViewPosition(), 17);
    EXPECT_EQ(body.EditContext().Source_ksScreenViewId(), 5);
    EXPECT_EQ(body.EditContext().Source_ksEditTabId(), 9);
    EXPECT_EQ(f.MD_Master_ksViewId, 3);
    ASSERT_EQ(body.FilterValues().Count(), 1);
    // The filter is sent in both forms: the marker as it was entered, and a converted text that is
    // checked just for being different and not empty.
    EXPECT_EQ(body.FilterValues()[0].NonconvertedValue(), QStringLiteral("§CDAY§"));
    EXPECT_NE(body.FilterValues()[0].Value(), QStringLiteral("§CDAY§"));
    EXPECT_FALSE(body.FilterValues()[0].Value().isEmpty());
    EXPECT_TRUE(f.Converted);
}

TEST_F(EditLoad, ANewNestedRowTakesTheNextNegativeKeyAndTheHashIsOfBytesOnly)
{
    TClientDataSet rows;
    rows.SetData(TestPacket(QStringLiteral("Id:i;Naziv:s"), {{Variant(4), Variant(QStringLiteral("a"))},
                                                           {Variant(-3), Variant(QStringLiteral("b"))}}));
    // The lowest key present is -3, so the next is -4. The second call gives -5 although no row
    // was added, so the keys given out are remembered between calls.
    EXPECT_EQ(NextClientAutoIncValue(&rows, QStringLiteral("Id")), -4);
    EXPECT_EQ(NextClientAutoIncValue(&rows, QStringLiteral("Id")), -5);
    EXPECT_EQ(NextClientAutoIncValue(nullptr, QStringLiteral("Id")), -2);
    // The first key of a table is found by its key field.
    TClientDataSet fresh;
    fresh.SetData(TestPacket(QStringLiteral("Id:i"), {}));
    // With no rows to count down from, the first key is -1.
    EXPECT_EQ(NextClientAutoIncValue(&fresh, QStringLiteral("Id")), -1);
    TClientDataSet other;
    other.SetData(TestPacket(QStringLiteral("Id:i"), {}));
    // A new data set is used because the ones above have already given out keys. A key field that
    // doesn't exist raises an exception.
    EXPECT_THROW(NextClientAutoIncValue(&other, QStringLiteral("Ni")), Exception);
    // The published SHA-1 test value for the three bytes "abc", in lower-case hex.
    EXPECT_EQ(Sha1HexOfByteArray(VarArrayFromBytes(QByteArray("abc"))), QStringLiteral("a9993e364706816aba3e25717850c26c9cd0d89d"));
    try {
        Sha1HexOfByteArray(Variant(5));
        // Reached if nothing was thrown; without it the test would pass silently in that case.
        ADD_FAILURE() << "hashed a number";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Not supported. Only OleVariant of type ByteArray is currently allowed."));
    }
}

// A server that answers every request with the request itself, changed by the test's Answer; it keeps the
// texts it was sent.
class TEchoServer : public IDispatch
{
public:
    std::vector<QString> Received;
    // Changes the reply in place before it is encoded. When unset, the request goes back as it
    // came.
    std::function<void(const IXMLRequest &)> Answer;
    int GetIDsOfName(const QString &name) override { return name == QLatin1String("ServerRequest") ? 1 : -1; }
    // The first argument is the encoded request and the second refers to the caller's variable for
    // the reply. The result itself is empty.
    Variant Invoke(int, const std::vector<Variant> &args) override
    {
        QByteArray utf8;
        bool compressed = false, encrypted = false;
        quint8 kind = 0;
        DecodePayloadUtf8(args.at(0), utf8, 0, nullptr, compressed, encrypted, kind);
        Received.push_back(QString::fromUtf8(utf8));
        TXMLDocument doc;
        doc.LoadFromBytes(utf8);
        // The reply is a view into doc, so it has to be encoded before doc goes out of scope.
        const IXMLRequest reply = GetRequest(doc);
        if (Answer)
            Answer(reply);
        // The arguments are const, so a copy of the reference is taken and the reply is written
        // through it to the caller's variable.
        Variant out = args.at(1);
        out.AssignThrough(EncodePayloadUtf8(reply.XMLBytes(), false, false, true, nullptr, 5));
        return Variant();
    }
};

class TEchoConnection : public TCustomRemoteServer
{
public:
    TEchoConnection() : TCustomRemoteServer(QStringLiteral("Echo")) {}
    bool Connected() const override { return open; }
    void Open() override { open = true; }
    void Close() override { open = false; }
    // The server can be reached just while the connection is open; a closed one gives an empty
    // Variant.
    Variant AppServer() const override { return open ? Variant(std::shared_ptr<IDispatch>(server)) : Variant(); }
    std::shared_ptr<TEchoServer> server = std::make_shared<TEchoServer>();

private:
    bool open = false;
};

// A form that counts its show steps.
class TCountedShow : public TClientEdit
{
public:
    int Shows = 0;
    bool DoOnFormShow(QObject *Sender, bool DoExecConstraintFields) override
    {
        ++Shows;
        return TClientEdit::DoOnFormShow(Sender, DoExecConstraintFields);
    }
};

// The form's requests go to the echo server.
class EditServerLoad : public EditFormTest
{
protected:
    EditServerLoad()
    {
        dm->kuaSessionId = 1;
        dm->ActiveConnection = &connection;
    }
    // The connection member is destroyed right after this body, before the base fixture, so the
    // pointer to it must be cleared here.
    ~EditServerLoad() override { dm->ActiveConnection = nullptr; }

    TCountedShow &Shown()
    {
        Metadata({TTabRow(1, QStringLiteral("Osnovno"))},
                 {TSpecRow(1, QStringLiteral("A")).With(QStringLiteral("EditEnabled"), QStringLiteral("1"))});
        FillTable(dm->ksViewCDS.get(), QStringLiteral("ksViewId:i;Caption:s;PrimaryIndexFields:s"),
                  {{Variant(1), Variant(QStringLiteral("Partnerji")), Variant(QStringLiteral("A"))}});
        auto made = std::make_unique<TCountedShow>();
        TCountedShow *f = made.get();
        Form(QStringLiteral("A"), false, {QStringLiteral("a")}, std::move(made));
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_TRUE(f->DoOnFormShow(f, false));
        f->EditCreated = true;
        // The show above is part of the setup; tests count from zero after it.
        f->Shows = 0;
        return *f;
    }

    static void SetOverride(const IXMLRequest &Request, const QString &Value)
    {
        // Cleared first so that exactly one override is left, which Override relies on.
        Request.Body().ViewSpecOverrides().Clear();
        const IXMLViewSpecOverrides o = Request.Body().ViewSpecOverrides().Add();
        o.Set_ksViewId(1);
        o.Set_FieldName(QStringLiteral("A"));
        o.Set_PropertyName(QStringLiteral("EditEnabled"));
        o.Set_Value(Value);
    }

    static QString Override(const IXMLRequest &Request)
    {
        const IXMLViewSpecOverridesList list = Request.Body().ViewSpecOverrides();
        // Any count other than one comes back as text, so a failed comparison tells how many there
        // were.
        return list.Count() == 1 ? list[0].Value() : QStringLiteral("%1 overrides").arg(list.Count());
    }

    TEchoConnection connection;
};

TEST_F(EditServerLoad, ARefetchCarriesTheFixedFieldValuesOnlyWhenAskedForOnce)
{
    TCountedShow &f = Shown();
    f.ClientDataSet->SetOptionalParam(QStringLiteral("FIXEDFIELDVALUES"), Variant(QStringLiteral("A=a")));
    const QString fixed = QStringLiteral("<Detail_RequiredFields>A=a</Detail_RequiredFields>");
    for (const bool refetch : {true, false}) {
        SCOPED_TRACE(refetch ? "a grid's refetch" : "the next load");
        // Set for the first pass alone. The second pass uses the same form without touching the
        // flag, which shows that the first refetch used it up.
        if (refetch)
            f.IsRefetch = true;
        f.EditRefetch_ServerRequest(f.ClientDataSet.get());
        ASSERT_FALSE(connection.server->Received.empty());
        EXPECT_EQ(connection.server->Received.back().contains(fixed), refetch);
        // The values were in the text sent but don't stay in the form's request, where the next
        // load would send them again.
        EXPECT_TRUE(f.Request.Body().Detail_RequiredFields().isEmpty());
        EXPECT_FALSE(f.IsRefetch);
    }
    EXPECT_EQ(connection.server->Received.size(), 2u);
}

TEST_F(EditServerLoad, ARequestThatExpectsNoDataNeverShowsAgainAndKeepsItsOverrides)
{
    struct TCase
    {
        const char *name;
        int type;
        bool noData;
        bool newData;
        QString value;
        int shows;
        QString override_;
    };
    const TCase cases[] = {
            {"no data expected", 6, true, false, QStringLiteral("a"), 0, QStringLiteral("0")},
            {"no data expected, type 15", 15, true, false, QStringLiteral("a"), 0, QStringLiteral("0")},
            {"data expected: taken and shown, the reply's overrides", 6, false, true, QStringLiteral("server"), 1,
             QStringLiteral("1")},
            {"type 15 of a top-level form: the overrides it had", 15, false, true, QStringLiteral("server"), 1,
             QStringLiteral("0")},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        TCountedShow &f = Shown();
        // The form holds "0" and the reply brings "1", so the value left at the end tells whose
        // overrides were kept.
        SetOverride(f.Request, QStringLiteral("0"));
        const QByteArray packet = TestPacket(QStringLiteral("A:s"), {{Variant(QStringLiteral("server"))}});
        connection.server->Answer = [&](const IXMLRequest &reply) {
            // The reply carries data in all the cases, so a field still holding "a" means the form
            // passed over data it had in hand.
            reply.Body().Set_ClientData(QString::fromLatin1(packet.toBase64()));
            SetOverride(reply, QStringLiteral("1"));
        };
        const int builds = f.ActivityMenuBuilds;
        // Starts as the opposite of what is expected, so the check fails if the call leaves it
        // unset.
        bool newData = !c.newData;
        EXPECT_TRUE(f.DoDataRequest(c.type, true, QString(), c.noData, false, newData, -1));
        EXPECT_EQ(newData, c.newData);
        EXPECT_EQ(f.ClientDataSet->FieldByName(QStringLiteral("A"))->AsString(), c.value);
        EXPECT_EQ(f.Shows, c.shows);
        // The activity menu is rebuilt exactly when the form is shown again.
        EXPECT_EQ(f.ActivityMenuBuilds > builds, c.shows > 0);
        EXPECT_EQ(Override(f.Request), c.override_);
        // The reply's packet must not stay in the request, whether it was taken or not.
        EXPECT_TRUE(f.Request.Body().ClientData().isEmpty());
    }
}

} // namespace
