/*
 * Checks the request and reply services of TksDM: cutting data portions out of a text, filling
 * requests, and turning the messages of a reply into dialogs, collected text and results. A
 * fixture holds one data module, one request and a dialog service with scripted answers. Tests put
 * messages into the request as if a reply had brought them, queue the button answers, call the
 * handler and then compare what was shown and returned. The work request needs DoOnCreate first,
 * and the last test follows it through the data set's fetch handlers.
 */
#include "Client/helpers/kBase64Texts.h"
#include "Client/session/TksDM.h"
#include "Platform/rtl/Base64.h"
#include "Platform/rtl/Variant.h"
#include "Platform/ui/ScriptedDialogService.h"
#include "Platform/xml/XMLDocument.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/ZlibCompress.h"

namespace {

// Members are destroyed in reverse order, so the request goes before the document it was made in;
// keep doc declared ahead of request.
class RequestServicesTest : public TempEnvTest
{
protected:
    RequestServicesTest()
    {
        // ADD_FAILURE records a failure without ending the test, so problems reported by the
        // scripted dialogs show up together with the later checks.
        dialogs.SetFailureHandler([](const QString &message) { ADD_FAILURE() << message.toStdString(); });
        request = dm.GetNullRequest(doc);
    }

    // A reply with messages (type, error level, caption).
    void AddMessages(std::initializer_list<std::tuple<int, int, const char *>> messages)
    {
        // Messages are appended to those already in the request. A test that needs an empty list
        // calls SetToRequest first.
        for (const auto &[type, level, caption] : messages) {
            const IXMLReconcileMessages m = request.Body().ReconcileMessages().Add();
            m.Set_MsgType(type);
            m.Set_ErrLevel(level);
            m.Set_MsgCaption(QString::fromUtf8(caption));
        }
    }

    TScriptedDialogService dialogs;
    TksDM dm;
    TXMLDocument doc;
    IXMLRequest request;
};

// Latin-1 maps each byte to one character, so decoded data can be compared with a string literal
// without loss.
QString Bytes(const Variant &v) { return QString::fromLatin1(v.ToBytes()); }

} // namespace

TEST_F(RequestServicesTest, PortionsOfData)
{
    const QString a = QString::fromLatin1(Base64Encode("first"));
    const QString b = QString::fromLatin1(Base64Encode("second"));
    QString text = a + QLatin1Char('@') + b;
    // The text is an in-out argument: the block up to "@" is returned and cut off together with
    // the separator, so repeated calls walk through the blocks. The last block needs no "@" and
    // leaves the text empty.
    EXPECT_EQ(Bytes(dm.GetNextPortionOfData(text, true)), QStringLiteral("first"));
    EXPECT_EQ(text, b);
    EXPECT_EQ(Bytes(dm.GetNextPortionOfData(text, true)), QStringLiteral("second"));
    EXPECT_EQ(text, QString());
    // a leading "@" gives null and loses only itself; an empty text gives null and stays empty
    text = QLatin1Char('@') + a;
    EXPECT_EQ(dm.GetNextPortionOfData(text, true).Type(), varNull);
    EXPECT_EQ(text, a);
    text.clear();
    EXPECT_EQ(dm.GetNextPortionOfData(text, true).Type(), varNull);
    EXPECT_TRUE(text.isEmpty());
    // without Base64DecodeOnly each block is a zlib stream
    text = QString::fromLatin1(Base64Encode(ZlibCompress("packed rows"))) + QLatin1Char('@');
    // The "@" at the end goes with its block, so it does not leave a further empty portion behind.
    EXPECT_EQ(Bytes(dm.GetNextPortionOfData(text, false)), QStringLiteral("packed rows"));
    EXPECT_TRUE(text.isEmpty());
    // a block that fails to inflate is gone from the text all the same
    text = b + QLatin1Char('@') + a;
    // Block b is valid Base64 but its bytes, "second", are no zlib stream. Because the block is
    // cut off even so, a caller that catches the exception can go on with the next one.
    EXPECT_THROW(dm.GetNextPortionOfData(text, false), Exception);
    EXPECT_EQ(text, a);
}

TEST_F(RequestServicesTest, NullRequestCarriesTheSessionButNoPassword)
{
    dm.UserName = QStringLiteral("ana");
    dm.Password = QStringLiteral("ENCIPHERED==");
    dm.SQLDatabaseName = QStringLiteral("SorvelDemo");
    dm.kuaSessionId = 17;
    dm.DebugMode = true;
    TXMLDocument fresh;
    const IXMLBody body = dm.GetNullRequest(fresh).Body();
    EXPECT_EQ(body.LoginUsername(), QStringLiteral("ana"));
    // The password is set in the module above, yet the new request must come out without it, while
    // the user name and session id are copied.
    EXPECT_EQ(body.LoginPassword(), QString());
    EXPECT_EQ(body.SQLDatabaseName(), QStringLiteral("SorvelDemo"));
    EXPECT_EQ(body.kuaSessionId(), 17);
    EXPECT_EQ(body.DebugMode(), 1);
    EXPECT_EQ(body.ClientApp(), QStringLiteral("dv"));
    dm.DebugMode = false;
}

TEST_F(RequestServicesTest, SetToRequestResetsTheMessages)
{
    AddMessages({{1, 1, "stara napaka"}});
    request.Body().Set_ReconcileLevel(5);
    // The arguments land in request type, master view and view position. The level of 5 and the
    // old message are reset in the same call, so a reused request carries nothing over from its
    // last reply.
    dm.SetToRequest(request, 2, 44, 7);
    const IXMLBody body = request.Body();
    EXPECT_EQ(body.kuaRequestTypeId(), 2);
    EXPECT_EQ(body.Master_ksViewId(), 44);
    EXPECT_EQ(body.MasterViewPosition(), 7);
    EXPECT_EQ(body.ReconcileLevel(), 0);
    EXPECT_EQ(body.ReconcileMessages().Count(), 0);
    // the work request exists only after the log-in
    EXPECT_THROW(dm.SetToWorkRequest(2, 1, 1), Exception);
    dm.DoOnCreate(nullptr);
    dm.SetToWorkRequest(2, 1, 1);
    EXPECT_EQ(dm.WorkRequest.Body().kuaRequestTypeId(), 2);
}

TEST_F(RequestServicesTest, AddedReconcileMessages)
{
    request.Body().Set_ReconcileLevel(2);
    dm.AddReconcileMessage(request, 4, 1, QStringLiteral("C1"), QString());
    dm.AddReconcileMessage(request, 7, 1, QString(), QString());
    const IXMLReconcileMessagesList list = request.Body().ReconcileMessages();
    ASSERT_EQ(list.Count(), 2);
    // A missing caption is replaced by a placeholder text for type 4, but not for type 7.
    EXPECT_EQ(list[0].MsgCaption(), QStringLiteral("<Neznana napaka> "));
    EXPECT_EQ(list[0].MsgCode(), QStringLiteral("C1"));
    // One above the request's own level of 2.
    EXPECT_EQ(list[0].ReconcileLevel(), 3);
    EXPECT_FALSE(list[0].Handled());
    EXPECT_EQ(list[1].MsgCaption(), QString()); // the silent result keeps its empty caption
}

TEST_F(RequestServicesTest, ReplyMessagesShownCollectedAndRepeated)
{
    // Each row gives the messages, the silent flag, the icons expected in order, the two results
    // and the joined captions. In these rows an error level of 1 makes the result false, level 2
    // asks for a repeat, and type 7 shows no box and adds no caption. Silent drops the box but
    // changes neither result nor text. The unlisted types 68 and -1 are shown as errors.
    const struct
    {
        std::vector<std::tuple<int, int, const char *>> messages;
        bool silent;
        std::vector<TMessageIcon> boxes;
        bool result, repeat;
        const char *all;
    } cases[] = {
            {{{2, 2, "Prvo"}, {3, 0, "Drugo"}}, false, {TMessageIcon::Information, TMessageIcon::Warning}, true, true,
             "Prvo\r\nDrugo"},
            {{{1, 1, "Napaka"}}, false, {TMessageIcon::Error}, false, false, "Napaka"},
            {{{1, 1, "Napaka"}}, true, {}, false, false, "Napaka"},
            {{{4, 0, "Opozorilo"}, {7, 1, "tiho"}}, false, {TMessageIcon::Warning}, false, false, "Opozorilo"},
            {{{68, 0, "neznan tip"}, {-1, 0, "negativen"}}, false, {TMessageIcon::Error, TMessageIcon::Error}, true, false,
             "neznan tip\r\nnegativen"},
            {{}, false, {}, true, false, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.all);
        // The request is shared by all rows. Without this reset, messages of earlier rows would
        // remain and the level would start at 1 after the first row.
        dm.SetToRequest(request, 2, -1, -1);
        for (const auto &[type, level, caption] : c.messages)
            AddMessages({{type, level, caption}});
        dialogs.ClearShown();
        // One answer per expected box, queued before the call because the handler shows its boxes
        // while it runs.
        for (size_t i = 0; i < c.boxes.size(); ++i)
            dialogs.AnswerMessageBox(IDOK);
        // Both outputs start with wrong values, so a row whose result is false or empty proves
        // that the handler overwrites them.
        QString all = QStringLiteral("stale");
        bool repeat = true;
        EXPECT_EQ(dm.kHandleError(nullptr, QStringLiteral("§§"), request, c.silent, all, repeat), c.result);
        EXPECT_EQ(repeat, c.repeat);
        EXPECT_EQ(all, QString::fromUtf8(c.all));
        // Must be an ASSERT: the loop below indexes the shown boxes and would run past the end if
        // fewer had appeared.
        ASSERT_EQ(dialogs.Shown().size(), c.boxes.size());
        for (size_t i = 0; i < c.boxes.size(); ++i)
            EXPECT_EQ(dialogs.Shown()[i].Icon, c.boxes[i]);
        // SetToRequest put the level at 0; only a repeat raises it, here to 1.
        EXPECT_EQ(request.Body().ReconcileLevel(), c.repeat ? 1 : 0);
        EXPECT_FALSE(dm.AutoRefreshForbidden);
    }
}

TEST_F(RequestServicesTest, HandledMessagesAreSkippedAndSilentOnesCollectedLater)
{
    AddMessages({{1, 0, "Ena"}, {2, 0, "Dve"}});
    QString all;
    bool repeat = false;
    EXPECT_TRUE(dm.kHandleError(nullptr, QStringLiteral("§§"), request, true, all, repeat));
    EXPECT_EQ(all, QStringLiteral("Ena\r\nDve"));
    // silent: nothing handled, the captions stay for whoever collects them
    EXPECT_EQ(dm.kGetAllHandleErrors(QStringLiteral("§§"), request), QStringLiteral("Ena\r\nDve"));
    // The first collection uses the captions up, so a second gives nothing, and the handler call
    // that follows shows no box although it is not silent.
    EXPECT_EQ(dm.kGetAllHandleErrors(QStringLiteral("§§"), request), QString());
    EXPECT_TRUE(dm.kHandleError(nullptr, QStringLiteral("§§"), request, false, all, repeat));
    EXPECT_TRUE(all.isEmpty());
    EXPECT_TRUE(dialogs.Shown().empty());
    // a plain error text is shown (localised) and never fails the call
    dialogs.AnswerMessageBox(IDOK);
    // With a text other than "§§" that text itself is the error. The markup around it is stripped
    // before it is shown and returned.
    EXPECT_TRUE(dm.kHandleError(nullptr, QStringLiteral("/LCSD/5/LCCD/Ni pravic/LCED/"), request, false, all, repeat));
    EXPECT_EQ(all, QStringLiteral("Ni pravic"));
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Ni pravic"));
    EXPECT_EQ(dm.kGetAllHandleErrors(QStringLiteral("plain"), request), QStringLiteral("plain"));
}

TEST_F(RequestServicesTest, WorkDataSetRepliesRaiseForTheFetchLoop)
{
    // Creates the work request, which the fetch handlers below rely on.
    dm.DoOnCreate(nullptr);
    // Builds a reply with one message and returns it as XML text, so the local document can go out
    // of scope.
    auto reply = [&](int type, int level) {
        TXMLDocument d;
        IXMLRequest r = GetRequest(d);
        const IXMLReconcileMessages m = r.Body().ReconcileMessages().Add();
        m.Set_MsgType(type);
        m.Set_ErrLevel(level);
        m.Set_MsgCaption(QStringLiteral("x"));
        return Variant(r.XML());
    };
    // Returns the exception's message, since EXPECT_THROW would check only its type. If nothing is
    // raised the result is an empty string, which fails both comparisons below.
    auto raised = [&](Variant ownerData) {
        try {
            dm.WorkCDSAfterGetRecords(nullptr, ownerData);
        } catch (const Exception &e) {
            return e.Message();
        }
        return QString();
    };
    dialogs.AnswerMessageBox(IDOK);
    // Both outcomes arrive as exceptions, and here the message tells them apart: error level 1
    // ends the fetch, level 2 asks for it to be repeated.
    EXPECT_EQ(raised(reply(1, 1)), QStringLiteral("§ABORT"));
    dialogs.AnswerMessageBox(IDOK);
    EXPECT_EQ(raised(reply(2, 2)), QStringLiteral("§REPEAT"));
    EXPECT_EQ(dm.WorkRequest.Body().ReconcileLevel(), 1); // the repeat raised it
    Variant out;
    // The handler puts the XML of the work request into the owner data, so the level raised by the
    // repeat travels with the next fetch.
    dm.WorkCDSBeforeGetRecords(nullptr, out);
    EXPECT_EQ(out.ToString(), dm.WorkRequest.XML());
}
