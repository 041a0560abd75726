// The central bank's package receipt over a logged-in stand-in session (which books request 164) and a
// scripted B2B service behind the bridge; and the certificate choice it starts from.

#include "Client/session/TksDM.h"
#include "Client/session/kNetClientCalls.h"

#include "tests/support/B2BServiceFake.h"
#include "tests/support/StandInSession.h"

namespace {

// Each test starts from a running server, a logged-in session, a freshly installed B2B service and
// a chosen certificate. The helpers then look at the two visible results: what the server booked
// and which boxes the user saw.
class B2BReceive : public StandInSessionTest
{
protected:
    void SetUp() override
    {
        StartServer();
        LoggedIn();
        service = std::make_unique<TB2BServiceInstall>(env.Path(QStringLiteral("b2b")));
        // A thumbprint that is already set lets the receipt go straight to fetching. EndsOfTheLoop
        // clears it to reach the certificate choice.
        dm->SelectedCertificateThumbprint = QStringLiteral("AB12");
    }
    // Read straight from the server's database in order of id, so the order of booking is checked
    // too. Package P1 booked under group 1 reads "P1/1".
    QStringList Bookings()
    {
        QStringList out;
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(server->Db(), "SELECT package_id || '/' || report_group FROM dv_b2b_booking ORDER BY id", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return out;
    }
    QStringList Boxes() const
    {
        QStringList out;
        for (const TShownDialog &d : dialogs.Shown())
            out << d.Text;
        return out;
    }

    std::unique_ptr<TB2BServiceInstall> service;
};

// The number closing each round says how many packages still wait after it. With 2, 1 and 0 the
// loop fetches three times and stops at the 0.
TEST_F(B2BReceive, EveryWaitingPackageIsBookedThenConfirmed)
{
    (*service)->rounds[QStringLiteral("SMO2")] = {{"<odgovor>1</odgovor>", QStringLiteral("P1"), 2},
                                                {"<odgovor>2</odgovor>", QStringLiteral("P2"), 1},
                                                {"<odgovor>3</odgovor>", QStringLiteral("P3"), 0}};
    // The answer is queued before the call because the closing summary box opens inside it.
    dialogs.AnswerMessageBox(1);
    EXPECT_EQ(dm->ReceiveAndConfirmDataFromB2BWS(QStringLiteral("1"), false), 3);
    EXPECT_EQ(Bookings(), (QStringList{QStringLiteral("P1/1"), QStringLiteral("P2/1"), QStringLiteral("P3/1")}));
    EXPECT_EQ((*service)->confirmed, (QStringList{QStringLiteral("P1"), QStringLiteral("P2"), QStringLiteral("P3")}));
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_TRUE(Boxes()[0].startsWith(QStringLiteral("SMO2: Število prevzetih sporočil: 3"))) << Boxes()[0].toStdString();
    EXPECT_TRUE(QDir((*service)->folder).isEmpty()); // each received file is gone once booked
}

TEST_F(B2BReceive, EndsOfTheLoop)
{
    struct Case
    {
        const char *Name;
        std::deque<TB2BRound> Rounds;
        // Holds the ordinals of the confirmations to refuse. With {2} package A is confirmed and B
        // refused, so Received is 1 and C is not counted.
        std::set<int> ConfirmFailures;
        bool ShowEmpty;
        int Received;
        // Expected beginnings of the box texts in order; their number is also the number of
        // answers queued for the case.
        QStringList BoxStarts;
    } cases[] = {
        {"empty queue at once, quietly", {{{}, {}, 0, QStringLiteral("Rendal-90853: ni sporočil")}}, {}, false, 0, {}},
        {"empty queue at once, asked", {{{}, {}, 0, QStringLiteral("Rendal-90853: ni sporočil")}}, {}, true, 0,
         {QStringLiteral("Na Rendal na vas ne čaka nobeno sporočilo.")}},
        {"the second confirmation fails",
         {{"<a/>", QStringLiteral("A"), 2}, {"<b/>", QStringLiteral("B"), 1}, {"<c/>", QStringLiteral("C"), 0}}, {2}, false, 1,
         {QStringLiteral("Pri potrditvi prejema je prišlo do napake: Potrditev zavrnjena")}},
        {"no file while two wait", {{{}, {}, 2}}, {}, false, 0, {QStringLiteral("Pri prejemu je prišlo do napake: ")}},
        {"the service fails", {{{}, {}, 0, QStringLiteral("Storitev ne deluje")}}, {}, false, 0,
         {QStringLiteral("Pri prejemu je prišlo do napake: Storitev ne deluje")}},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.Name);
        (*service)->rounds[QStringLiteral("VRP2")] = c.Rounds;
        (*service)->confirmFailures = c.ConfirmFailures;
        (*service)->confirmed.clear();
        (*service)->gets = 0;
        // The cases share one session, so boxes from the case before would otherwise be counted in
        // this one.
        dialogs.ClearShown();
        for (qsizetype i = 0; i < c.BoxStarts.size(); ++i)
            dialogs.AnswerMessageBox(1);
        EXPECT_EQ(dm->ReceiveAndConfirmDataFromB2BWS(QStringLiteral("2"), c.ShowEmpty), c.Received);
        ASSERT_EQ(Boxes().size(), c.BoxStarts.size());
        for (qsizetype i = 0; i < c.BoxStarts.size(); ++i)
            EXPECT_TRUE(Boxes()[i].startsWith(c.BoxStarts[i])) << Boxes()[i].toStdString();
    }
    // Groups 1 and 2 lead to the queues SMO2 and VRP2 above; group 3 is refused with an exception
    // instead of a count of 0.
    EXPECT_ANY_THROW(dm->ReceiveAndConfirmDataFromB2BWS(QStringLiteral("3"), false));
    // Without a certificate and with the choice cancelled nothing is fetched.
    dm->SelectedCertificateThumbprint.clear();
    dm->UserCertsStep = [] { return QStringList{QStringLiteral("CD34=Ana Novak")}; };
    dm->SelectCertStep = [](const QStringList &) { return QString(); };
    (*service)->gets = 0;
    // Even with the empty-queue message asked for, a cancelled choice returns 0 before the service
    // is called.
    EXPECT_EQ(dm->ReceiveAndConfirmDataFromB2BWS(QStringLiteral("1"), true), 0);
    EXPECT_EQ((*service)->gets, 0);
}

TEST_F(B2BReceive, CertificateChoiceExcludesRemembersAndForgets)
{
    dm->UserCertsStep = [] {
        return QStringList{QStringLiteral("AA11=Ana Novak, Sorvel CA"), QStringLiteral("BB22=Bojan Kranjc, Sorvel CA")};
    };
    QStringList offered;
    QString pick;
    // Both variables are captured by reference, so a later change of pick changes the next answer,
    // and offered holds the lines of the latest call.
    dm->SelectCertStep = [&](const QStringList &lines) {
        offered = lines;
        return pick;
    };
    pick = QStringLiteral("BB22");
    EXPECT_EQ(dm->SelectUserCert(QString(), 0, nullptr), QStringLiteral("BB22"));
    EXPECT_EQ(offered.size(), 2);
    EXPECT_EQ(dm->GetFromCurrentUser(QStringLiteral("LastUserSelectedCertificate")), QStringLiteral("BB22"));

    // One entry is a whole line and the other a bare thumbprint in small letters. Both must
    // exclude their certificate, so the match goes by thumbprint and ignores case.
    const QStringList excluded = {QStringLiteral("AA11=Ana Novak, Sorvel CA"), QStringLiteral("bb22")};
    pick.clear();
    EXPECT_EQ(dm->SelectUserCert(QStringLiteral("SMO2"), 0, &excluded), QString());
    EXPECT_TRUE(offered.isEmpty()); // every one excluded: an empty list, no box
    EXPECT_EQ(dm->GetFromCurrentUser(QStringLiteral("LastUserSelectedCertificate")), QString()); // cancel forgets

    dm->UserCertsStep = [] { return QStringList(); };
    dialogs.AnswerMessageBox(1);
    EXPECT_EQ(dm->SelectUserCert(QString(), 0, nullptr), QString());
    // A single box over the whole test shows that the two earlier choices opened none. Having no
    // certificate installed is reported, while having them all excluded is not.
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes()[0], QStringLiteral("Nameščenega nimate nobenega digitalnega potrdila."));
}

} // namespace
